#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class YConnMicUserAvatars;
}

// The floating column over the video: the host's seat above the seat of the
// audience member linked by microphone. Pressing the host's seat asks the
// window to take or leave it.
class YConnMicUserAvatars final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YConnMicUserAvatars)

public:
    explicit YConnMicUserAvatars(QWidget *parent = nullptr);
    ~YConnMicUserAvatars() override;

    void setHostAvatar(const QString &picturePath);
    void showEmptyHostSeat();
    void hideHostAvatar();
    void setMicConnAvatar(const QString &picturePath);
    void hideMicConnAvatar();
    void hideAll();
    // The host seat shows the free-seat picture.
    bool isEmptyHostSeat() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // A round avatar: the picture scaled to 100 x 100 and cut by the skin's
    // circle mask. A null pixmap when the picture does not load.
    static QPixmap roundAvatar(const QString &picturePath);

signals:
    void sigHosterAvaterClicked();

private:
    void adjustSoon();
    void setSeatVisible(QWidget *avatar, QWidget *tag, bool visible);
    void setEmptySeatLook(bool empty);

    std::unique_ptr<Ui::YConnMicUserAvatars> m_ui;
};
