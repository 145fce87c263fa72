#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

// A strip that drags a frameless window: pressing the left button on it and
// moving the mouse moves the followed widget by the same distance.
class YTitleFollower final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YTitleFollower)

public:
    explicit YTitleFollower(QWidget *parent = nullptr);

    // The widget that dragging moves; the window passes its top-level self.
    void setFollowed(QWidget *widget) { m_followed = widget; }
    QWidget *followed() const { return m_followed; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dragging = false;
    QPoint m_lastGlobal;
    // A guarded pointer: the followed window may go before the strip.
    QPointer<QWidget> m_followed;
};
