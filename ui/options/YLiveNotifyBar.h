#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class YLiveNotifyBar;
}

// The grey bar over the preview that says only the user sees it yet.
class YLiveNotifyBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveNotifyBar)

public:
    explicit YLiveNotifyBar(QWidget *parent = nullptr);
    ~YLiveNotifyBar() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::YLiveNotifyBar> m_ui;
};
