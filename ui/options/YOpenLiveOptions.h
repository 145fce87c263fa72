#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class YOpenLiveOptions;
}

// The anchor's options before going live: cover, camera, title, mode and
// picture ratio. The window reads and drives the children by their names.
class YOpenLiveOptions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YOpenLiveOptions)

public:
    explicit YOpenLiveOptions(QWidget *parent = nullptr);
    ~YOpenLiveOptions() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::YOpenLiveOptions> m_ui;
};
