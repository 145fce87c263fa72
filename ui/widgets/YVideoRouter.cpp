/*
 * Hands each camera frame to the first render slot bound to it, main before auxiliary.
 */
#include "YVideoRouter.h"

#include "iLiveVideo.h"

int YVideoRouter::route(const ilive::LiveVideoFrame *frame) const
{
    if (!frame || frame->srcType != ilive::VIDEO_SRC_CAMERA)
        return 0;
    if (VideoRender::renderIfBound(m_main, frame))
        return 1;
    if (VideoRender::renderIfBound(m_aux, frame))
        return 2;
    return 0;
}

void YVideoRouter::onFrame(const ilive::LiveVideoFrame *frame, void *data)
{
    // With null data the frame is dropped; route's result is unused here.
    if (data)
        static_cast<const YVideoRouter *>(data)->route(frame);
}
