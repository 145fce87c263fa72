/*
 * Drags another widget with the mouse: a left press records the global position, and each move
 * shifts the followed widget by the change since the last event.
 */
#include "YTitleFollower.h"

#include "YStyledBackground.h"

#include <QMouseEvent>

YTitleFollower::YTitleFollower(QWidget *parent)
    : QWidget(parent)
{
}

void YTitleFollower::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Global, not local: the strip moves with the window, so its local positions barely
        // change.
        m_lastGlobal = event->globalPos();
    }
    QWidget::mousePressEvent(event);
}

void YTitleFollower::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button's release ends the drag.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void YTitleFollower::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && m_followed) {
        const QPoint now = event->globalPos();
        // Last (100,50) and now (103,48) move the widget by (3,-2).
        m_followed->move(m_followed->pos() + (now - m_lastGlobal));
        m_lastGlobal = now;
    }
    QWidget::mouseMoveEvent(event);
}

void YTitleFollower::paintEvent(QPaintEvent *)
{
    yPaintStyledBackground(this);
}
