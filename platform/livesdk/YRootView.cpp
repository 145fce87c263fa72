/*
 * Counts the frames a placed stream would draw, and lets a linked drawing library supply its own
 * views: iLiveCreateRootView asks the registered factory first and falls back to a YRootView.
 * Every method locks the view's mutex.
 */
#include "YRootView.h"

#include <atomic>

namespace {
// Atomic so a factory set on one thread is seen by view creation on another; null means none is
// registered.
std::atomic<YRootViewFactory> g_rootViewFactory{nullptr};
}

void ySetRootViewFactory(YRootViewFactory factory)
{
    g_rootViewFactory = factory;
}

bool YRootView::init(uintptr_t windowHandle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_window = windowHandle;
    return windowHandle != 0;
}

void YRootView::uninit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_window = 0;
    m_placed = false;
}

void YRootView::destroy()
{
    delete this;
}

void YRootView::setRenderMode(int mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_renderMode = mode;
}

bool YRootView::render(const ilive::LiveVideoFrame *frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A frame counts only while a stream is placed and both its source type and identifier match
    // that placement.
    if (!frame || !m_placed || frame->srcType != m_srcType || frame->identifier != m_identifier)
        return false;
    ++m_frames;
    return true;
}

bool YRootView::setView(const ilive::String &identifier, ilive::E_VideoSrc srcType, const ilive::iLiveViewRect &,
                        bool)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identifier = identifier;
    m_srcType = srcType;
    // An empty identifier leaves nothing placed, so render() refuses every frame until a non-empty
    // one is set.
    m_placed = !identifier.empty();
    return m_placed;
}

void YRootView::removeViews(bool)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identifier = ilive::String();
    m_placed = false;
}

int YRootView::framesAccepted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

ilive::iLiveRootView *iLiveCreateRootView()
{
    if (const YRootViewFactory factory = g_rootViewFactory.load())
        return factory();
    return new YRootView;
}
