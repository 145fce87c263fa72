#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class YRoomOptionPanel;
}

// Two switches of the open room, microphone linking and PK counting, saved
// through the engine.
class YRoomOptionPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YRoomOptionPanel)

public:
    explicit YRoomOptionPanel(QWidget *parent = nullptr);
    ~YRoomOptionPanel() override;

    void setConnMicChecked(bool checked);
    void setPkCountChecked(bool checked);

public slots:
    // Sends both switches of the current room, changed or not; the two
    // requests are independent and the panel stays open.
    void sltSave();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::YRoomOptionPanel> m_ui;
};
