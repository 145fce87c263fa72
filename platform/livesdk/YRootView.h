#pragma once

#include "iLiveVideo.h"

#include <mutex>

// The root view until frames are drawn: it keeps its placements and accepts
// frames of placed streams, so callers can bind, feed and unbind it.
class YRootView final : public ilive::iLiveRootView
{
public:
    bool init(uintptr_t windowHandle) override;
    void uninit() override;
    void destroy() override;
    ilive::E_RootViewType type() const override { return ilive::ROOT_VIEW_TYPE_YUV; }
    void setRenderMode(int mode) override;
    bool render(const ilive::LiveVideoFrame *frame) override;
    bool setView(const ilive::String &identifier, ilive::E_VideoSrc srcType, const ilive::iLiveViewRect &rect,
                 bool exclusive) override;
    void removeViews(bool clear) override;

    // Frames accepted since creation (tests).
    int framesAccepted() const;

private:
    ~YRootView() override = default;

    mutable std::mutex m_mutex; // render() runs on an SDK thread
    uintptr_t m_window = 0;
    int m_renderMode = 0;
    ilive::String m_identifier;
    ilive::E_VideoSrc m_srcType = ilive::VIDEO_SRC_NONE;
    bool m_placed = false;
    int m_frames = 0;
};

// A program that links the drawing library gets views that draw; without it
// (headless tests, the core alone) iLiveCreateRootView() makes a YRootView.
using YRootViewFactory = ilive::iLiveRootView *(*)();
void ySetRootViewFactory(YRootViewFactory factory);
