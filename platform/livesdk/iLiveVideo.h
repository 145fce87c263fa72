#pragma once

// Video frames and the root view that draws them into a window.

#include "iLiveCommon.h"

namespace ilive {

enum E_VideoSrc {
    VIDEO_SRC_NONE = 0,
    VIDEO_SRC_CAMERA = 1,
    VIDEO_SRC_SCREEN = 2,
    VIDEO_SRC_MEDIA_FILE = 3,
};

// Pixel layout of the frames handed to the video callbacks (setVideoFormat).
enum E_ColorFormat {
    COLOR_FORMAT_I420 = 0, // three planes Y, U, V; U and V at half width and height
    COLOR_FORMAT_RGBA = 8, // one plane, 4 bytes per pixel, R G B A in memory order
};

struct VideoFrameDesc
{
    E_ColorFormat colorFormat = COLOR_FORMAT_I420;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rotate = 0; // degrees clockwise: 0, 90, 180, 270
};

// One decoded frame. data stays valid only during the callback that hands it over.
struct LiveVideoFrame
{
    String identifier;                  // user id of the frame's source
    E_VideoSrc srcType = VIDEO_SRC_NONE;
    VideoFrameDesc desc;
    const uint8_t *data = nullptr;
    uint32_t dataSize = 0;
    uint64_t timeStamp = 0;             // capture time, milliseconds
};

// Frame callbacks: setVideoCallback1 receives the local camera's preview,
// setVideoCallback2 the room members' video. Both run on an SDK thread.
using iLiveVideoCallback = void (*)(const LiveVideoFrame *frame, void *data);

enum E_RootViewType {
    ROOT_VIEW_TYPE_RGBA = 0, // draws COLOR_FORMAT_RGBA frames
    ROOT_VIEW_TYPE_YUV = 1,  // draws COLOR_FORMAT_I420 frames
};

// Where a user's stream sits in the root view, in the view's own pixels.
// An empty rectangle fills the whole view.
struct iLiveViewRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A drawing surface inside a native window; created by iLiveCreateRootView().
class iLiveRootView
{
public:
    virtual bool init(uintptr_t windowHandle) = 0;
    virtual void uninit() = 0;
    virtual void destroy() = 0; // deletes the view; do not use it afterwards
    virtual E_RootViewType type() const = 0;
    virtual void setRenderMode(int mode) = 0; // 0 keeps the aspect and fills with black
    // Draws a frame of a stream that setView placed; other frames are ignored.
    virtual bool render(const LiveVideoFrame *frame) = 0;
    virtual bool setView(const String &identifier, E_VideoSrc srcType, const iLiveViewRect &rect,
                         bool exclusive) = 0;
    virtual void removeViews(bool clear) = 0; // clear: also blank the surface

protected:
    virtual ~iLiveRootView() = default;
};

} // namespace ilive

YLIVESDK_API ilive::iLiveRootView *iLiveCreateRootView();
