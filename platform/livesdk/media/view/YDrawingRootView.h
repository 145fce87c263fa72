#pragma once

#include "YVideoViewRenderer.h"
#include "iLiveVideo.h"

#include <atomic>

// The live SDK's root view that draws: frames go to a YVideoViewRenderer.
// Linking this library installs it behind iLiveCreateRootView().
class YDrawingRootView final : public ilive::iLiveRootView
{
public:
    YDrawingRootView() = default;

    bool init(uintptr_t windowHandle) override;
    void uninit() override;
    // Drawing stops at once; the object itself goes on the next turn of the
    // GUI event loop, so a frame already on its way into render() finds it
    // alive and is dropped.
    void destroy() override;
    ilive::E_RootViewType type() const override { return ilive::ROOT_VIEW_TYPE_YUV; }
    void setRenderMode(int mode) override;
    bool render(const ilive::LiveVideoFrame *frame) override;
    bool setView(const ilive::String &identifier, ilive::E_VideoSrc srcType, const ilive::iLiveViewRect &rect,
                 bool exclusive) override;
    void removeViews(bool clear) override;

    YVideoViewRenderer &renderer() { return m_renderer; }

private:
    ~YDrawingRootView() override = default;

    YVideoViewRenderer m_renderer;
};

// Makes iLiveCreateRootView() hand out drawing views (also done when the
// library is linked).
void yInstallDrawingRootViews();
