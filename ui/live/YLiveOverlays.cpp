/*
 * Computes where each overlay goes from plain width and height arithmetic, then moves the widgets
 * that are set. Panels are placed against the whole window and the buttons, summary, bar and small
 * render against the video area. Widgets that are windows of their own get screen coordinates, and
 * the prank button gets coordinates inside the feed.
 */
#include "YLiveOverlays.h"

#include <QWidget>

QPoint YLiveOverlays::bottomCentre(QSize outer, QSize inner, int gap)
{
    // An outer 800x600, an inner 200x40 and a gap of 50 give (300, 510).
    return {outer.width() / 2 - inner.width() / 2, outer.height() - inner.height() - gap};
}

QPoint YLiveOverlays::topRight(QSize outer, QSize inner, int gap, int top)
{
    // Only the inner width matters here: an outer width of 800, an inner width of 60 and a gap of
    // 20 give x = 720 at height `top`.
    return {outer.width() - inner.width() - gap, top};
}

QPoint YLiveOverlays::bottomRight(QSize outer, QSize inner, int gap)
{
    return {outer.width() - inner.width() - gap, outer.height() - inner.height() - gap};
}

QPoint YLiveOverlays::centred(QSize outer, QSize inner)
{
    return {outer.width() / 2 - inner.width() / 2, outer.height() / 2 - inner.height() / 2};
}

QPoint YLiveOverlays::prankButtonPos(QSize publicMsg)
{
    // A 300x400 feed gives (236, 346), which leaves a 44x44 button 20 pixels from the right edge
    // and 10 from the bottom.
    return {publicMsg.width() - 64, publicMsg.height() - 54};
}

void YLiveOverlays::place() const
{
    // Every position depends on these two sizes, so nothing moves until both are set.
    if (!window || !container)
        return;
    for (QWidget *panel : windowPanels)
        if (panel)
            panel->move(bottomCentre(window->size(), panel->size(), 50));

    const QSize area = container->size();
    if (openButton)
        openButton->move(bottomCentre(area, openButton->size(), 20));
    if (closeButton)
        closeButton->move(topRight(area, closeButton->size(), 20, 20));
    if (summary)
        summary->move(centred(area, summary->size()));
    if (notifyBar)
        notifyBar->setGeometry(0, 0, area.width(), 30);
    if (auxRender)
        auxRender->move(bottomRight(area, auxRender->size(), 20));
    // The floating widgets are windows of their own: screen coordinates.
    if (avatars) {
        avatars->move(container->mapToGlobal(topRight(area, avatars->size(), 20, 66)));
        avatars->raise();
    }
    if (publicMsg && prankButton)
        prankButton->move(prankButtonPos(publicMsg->size()));
    if (prankCounter) {
        prankCounter->move(container->mapToGlobal(QPoint(10, 10)));
        prankCounter->raise();
    }
}
