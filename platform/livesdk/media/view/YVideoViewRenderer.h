#pragma once

#include "YVideoFrame.h"

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/qwindowdefs.h>

#include <memory>

// Draws the latest frame of one bound user into a window of this process,
// given by its native handle. render() may be called from any thread; every
// other call belongs to the GUI thread. Frames for other users, and frames
// that arrive while nothing is bound or after destroy(), are dropped.
class YVideoViewRenderer final
{
public:
    enum RenderMode { Fit = 0, Fill = 1, Stretch = 2 };

    YVideoViewRenderer();
    ~YVideoViewRenderer();
    YVideoViewRenderer(const YVideoViewRenderer &) = delete;
    YVideoViewRenderer &operator=(const YVideoViewRenderer &) = delete;

    // False when the handle names no window of this process.
    bool attach(WId handle, QString *error = nullptr);
    void detach();
    // An empty rectangle covers the whole window.
    void setView(const QString &identifier, int sourceType, const QRect &rect);
    void removeViews();
    void setRenderMode(int mode);
    bool render(const QString &identifier, int sourceType, const YVideoFramePtr &frame);
    // Whether render() would take a frame of this stream right now.
    bool accepts(const QString &identifier, int sourceType) const;
    // Drops the drawing surface and every frame; later calls do nothing.
    void destroy();

    // For tests: the frame the window would draw next, if any.
    YVideoFramePtr latestFrame() const;
    bool isAttached() const;

    struct State; // shared with the drawing surface

private:
    std::shared_ptr<State> m_state;
};
