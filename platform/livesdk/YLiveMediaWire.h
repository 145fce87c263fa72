#pragma once

// Media messages between the live SDK and the relay (types 20-22, 80-82 of
// YLiveWire), built and checked in one place for both sides.

#include "YLiveWire.h"

namespace YLiveMediaWire {

// Tags beyond YLiveWire's, used by media messages only.
constexpr quint8 TagCaptureTime = 18; // number: capture time, microseconds on the monotonic clock
constexpr quint8 TagSeq = 19;         // number: per-sender frame counter, from 0

constexpr int kMaxPictureSide = 4096;

struct Video
{
    QString userId; // deliveries: the publisher; empty when a client sends
    QByteArray payload; // one VP8 frame
    int width = 0;
    int height = 0;
    bool keyFrame = false;
    qint64 captureTimeUs = 0;
    qint64 seq = 0;
};

struct Audio
{
    QString userId;
    QByteArray payload; // one Opus packet, 20 ms
    qint64 seq = 0;
};

// type: VideoFrame (client) or VideoDelivery (relay, with userId).
YLiveWire::Message videoMessage(quint8 type, const Video &video);
YLiveWire::Message audioMessage(quint8 type, const Audio &audio);
// KeyFrameRequest names the publisher whose key frame is wanted;
// KeyFrameDemand names the member who asked.
YLiveWire::Message keyFrameMessage(quint8 type, const QString &userId);

// Checks fields and ranges; false with *why for anything else. A userId is
// required exactly when the type is a delivery or a key-frame message.
bool readVideo(const YLiveWire::Message &message, Video *out, QString *why);
bool readAudio(const YLiveWire::Message &message, Audio *out, QString *why);
bool readKeyFrame(const YLiveWire::Message &message, QString *userId, QString *why);

} // namespace YLiveMediaWire
