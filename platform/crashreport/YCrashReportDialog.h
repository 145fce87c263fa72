#pragma once

#include "YCrashReportAnswerer.h"

#include <QDialog>

#include <memory>

namespace Ui {
class YCrashReportDialog;
}

// Shows the pending reports with the name, e-mail and description boxes.
class YCrashReportDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YCrashReportDialog)

public:
    explicit YCrashReportDialog(const YCrashReportOffer &offer, QWidget *parent = nullptr);
    ~YCrashReportDialog() override;

    YCrashReportChoice choice() const;

private:
    std::unique_ptr<Ui::YCrashReportDialog> m_ui;
    YCrashReportChoice::Action m_action = YCrashReportChoice::Keep;
};
