#pragma once

#include "VideoRender.h"

// Routes the live SDK's frames to the window's two renders: camera frames of
// the main render's user to it, of the auxiliary render's user to that one,
// everything else is dropped. Keeps the renders' slots rather than the
// widgets, so a frame that races with a render going away finds no view and
// is dropped.
class YVideoRouter final
{
public:
    YVideoRouter(const VideoRender &mainRender, const VideoRender &auxRender)
        : m_main(mainRender.slot())
        , m_aux(auxRender.slot())
    {
    }

    // Which render took the frame: 1 main, 2 auxiliary, 0 none.
    int route(const ilive::LiveVideoFrame *frame) const;
    // The SDK's frame callback; data is the router.
    static void onFrame(const ilive::LiveVideoFrame *frame, void *data);

private:
    VideoRender::SlotPtr m_main;
    VideoRender::SlotPtr m_aux;
};
