// Media messages from the relay as the SDK's media path takes them: checked,
// then decoded (VP8, Opus) and handed to the callbacks.

#include "YLiveMedia.h"
#include "YLiveWire.h"
#include "../fuzz_accept.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void onFrame(const ilive::LiveVideoFrame *frame, void *)
{
    // A picture handed out is whole: its buffer holds every plane.
    const size_t w = frame->desc.width, h = frame->desc.height;
    if (w == 0 || h == 0 || frame->dataSize < w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2))
        std::abort();
    volatile uint8_t last = frame->data[frame->dataSize - 1];
    (void)last;
    fuzzAccepted();
}

YLiveMedia *media()
{
    static YLiveMedia *instance = [] {
        YLiveMedia::Link link;
        link.send = [](const YLiveWire::Message &) {};
        link.publishingVideo = [] { return false; };
        link.maySendAudio = [] { return false; };
        link.userId = [] { return QStringLiteral("9"); };
        auto *m = new YLiveMedia(std::move(link), nullptr);
        m->setRemoteCallback(&onFrame, nullptr);
        m->setAudioTap([](const QString &speaker, const YAudioFrame &pcm) {
            if (speaker.isEmpty() || pcm.size() > size_t(YAudioFormat::kSampleRate / 1000 * 120))
                std::abort();
            fuzzAccepted();
        });
        return m;
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    YLiveWire::Message message;
    QString why;
    if (YLiveWire::decode(QByteArray(reinterpret_cast<const char *>(data), int(size)), &message, &why))
        media()->onRelayMedia(message);
    return 0;
}
