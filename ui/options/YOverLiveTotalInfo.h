#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class YOverLiveTotalInfo;
}

// The summary shown when an independent live period ends: its length, the
// diamonds received and the most viewers at once. It fills itself when the
// engine's figures of the period arrive.
class YOverLiveTotalInfo final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YOverLiveTotalInfo)

public:
    explicit YOverLiveTotalInfo(QWidget *parent = nullptr);
    ~YOverLiveTotalInfo() override;

    // Length of a period as hours, minutes and seconds; hours run past 24.
    static QString durationText(qint64 milliseconds);

public slots:
    void sltShowOverLiveInfo();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void resetFigures();

    std::unique_ptr<Ui::YOverLiveTotalInfo> m_ui;
};
