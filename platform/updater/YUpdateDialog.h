/*
 * Declares the update offer dialog. Its constructor takes the offer and a one-shot answer
 * callback, setProgress feeds download progress after Install, and closeEvent counts a close as
 * Later.
 */
#pragma once

#include "YUpdateAnswerer.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class YUpdateDialog;
}

// Offers a newer version; after "install" shows the download's progress.
class YUpdateDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YUpdateDialog)

public:
    YUpdateDialog(const YUpdateOffer &offer, std::function<void(YUpdateChoice)> answer, QWidget *parent = nullptr);
    ~YUpdateDialog() override;

    void setProgress(qint64 received, qint64 total);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void choose(YUpdateChoice choice);

    std::unique_ptr<Ui::YUpdateDialog> m_ui;
    std::function<void(YUpdateChoice)> m_answer;
};
