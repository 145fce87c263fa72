/*
 * Builds and checks the media messages exchanged with the relay: video frames, audio packets and
 * key-frame requests. The builders add a user id only when one is given, so a client's own frames
 * go out without one and the relay's deliveries carry the publisher. The readers first reject a
 * message of the wrong type, then check each field in turn through the shared helpers. They stop
 * at the first failure, with its reason in *why. When a reader returns false, its output struct
 * may already hold the fields read before the failing one.
 */
#include "YLiveMediaWire.h"

namespace YLiveMediaWire {
namespace {

// Records the reason only when the caller asked for one (why is non-null) and always returns
// false, so each check can end in a single return fail(...).
bool fail(QString *why, const char *text)
{
    if (why)
        *why = QString::fromLatin1(text);
    return false;
}

// A user id must be present in deliveries and key-frame messages and absent from what a client
// sends. When it is not required, the tag's presence is what is refused, not its length. When it
// is required, 1 to kMaxIdBytes bytes are accepted and decoded as UTF-8.
bool readUserId(const YLiveWire::Message &message, bool required, QString *out, QString *why)
{
    const QByteArray id = message.bytes(YLiveWire::TagUserId);
    if (!required) {
        if (message.has(YLiveWire::TagUserId))
            return fail(why, "sender may not name a user");
        return true;
    }
    if (id.isEmpty() || id.size() > YLiveWire::kMaxIdBytes)
        return fail(why, "bad user id");
    *out = QString::fromUtf8(id);
    return true;
}

// An empty payload counts as missing, so every video or audio message must carry frame bytes.
bool readPayload(const YLiveWire::Message &message, QByteArray *out, QString *why)
{
    *out = message.bytes(YLiveWire::TagPayload);
    if (out->isEmpty())
        return fail(why, "media without payload");
    return true;
}

// The counter must be present and non-negative; a sender's first frame is 0.
bool readSeq(const YLiveWire::Message &message, qint64 *out, QString *why)
{
    if (!message.number(TagSeq, out) || *out < 0)
        return fail(why, "bad sequence number");
    return true;
}

} // namespace

// The same builder serves a client's VideoFrame (empty id, no user tag) and the relay's
// VideoDelivery (the publisher's id). The key-frame flag goes on the wire as 0 or 1, the only
// values readVideo accepts.
YLiveWire::Message videoMessage(quint8 type, const Video &video)
{
    YLiveWire::Message message = YLiveWire::make(type);
    if (!video.userId.isEmpty())
        message.add(YLiveWire::TagUserId, video.userId);
    message.add(YLiveWire::TagPayload, video.payload)
        .addNumber(YLiveWire::TagWidth, video.width)
        .addNumber(YLiveWire::TagHeight, video.height)
        .addNumber(YLiveWire::TagKeyFrame, video.keyFrame ? 1 : 0)
        .addNumber(TagCaptureTime, video.captureTimeUs)
        .addNumber(TagSeq, video.seq);
    return message;
}

YLiveWire::Message audioMessage(quint8 type, const Audio &audio)
{
    YLiveWire::Message message = YLiveWire::make(type);
    if (!audio.userId.isEmpty())
        message.add(YLiveWire::TagUserId, audio.userId);
    message.add(YLiveWire::TagPayload, audio.payload).addNumber(TagSeq, audio.seq);
    return message;
}

// The id is always added because readKeyFrame requires it for both key-frame types; an empty id
// builds a message that readKeyFrame refuses as a bad user id.
YLiveWire::Message keyFrameMessage(quint8 type, const QString &userId)
{
    YLiveWire::Message message = YLiveWire::make(type);
    message.add(YLiveWire::TagUserId, userId);
    return message;
}

bool readVideo(const YLiveWire::Message &message, Video *out, QString *why)
{
    if (message.type != YLiveWire::VideoFrame && message.type != YLiveWire::VideoDelivery)
        return fail(why, "not a video message");
    qint64 w = 0, h = 0, key = 0, time = 0;
    // The id is required only for VideoDelivery, so a VideoFrame that names a user is refused.
    if (!readUserId(message, message.type == YLiveWire::VideoDelivery, &out->userId, why)
        || !readPayload(message, &out->payload, why) || !readSeq(message, &out->seq, why))
        return false;
    // Both sides must lie in 1..kMaxPictureSide: a side of 4097 or a height of 0 fails here. This
    // is also why the int casts below cannot truncate.
    if (!message.number(YLiveWire::TagWidth, &w) || !message.number(YLiveWire::TagHeight, &h) || w <= 0 || h <= 0
        || w > kMaxPictureSide || h > kMaxPictureSide)
        return fail(why, "bad picture size");
    if (!message.number(YLiveWire::TagKeyFrame, &key) || (key != 0 && key != 1))
        return fail(why, "bad key-frame flag");
    if (!message.number(TagCaptureTime, &time))
        return fail(why, "video without capture time");
    out->width = int(w);
    out->height = int(h);
    out->keyFrame = key == 1;
    out->captureTimeUs = time;
    return true;
}

bool readAudio(const YLiveWire::Message &message, Audio *out, QString *why)
{
    if (message.type != YLiveWire::AudioFrame && message.type != YLiveWire::AudioDelivery)
        return fail(why, "not an audio message");
    // Short-circuit order decides which reason lands in *why: a bad user id is reported before a
    // missing payload, and a missing payload before a bad sequence number.
    return readUserId(message, message.type == YLiveWire::AudioDelivery, &out->userId, why)
        && readPayload(message, &out->payload, why) && readSeq(message, &out->seq, why);
}

bool readKeyFrame(const YLiveWire::Message &message, QString *userId, QString *why)
{
    // Both types need a user id, though it names the publisher in a request and the asking member
    // in a demand.
    if (message.type != YLiveWire::KeyFrameRequest && message.type != YLiveWire::KeyFrameDemand)
        return fail(why, "not a key-frame message");
    return readUserId(message, true, userId, why);
}

} // namespace YLiveMediaWire
