/*
 * Carries the member's camera and sound to the relay, and the relay's video and audio back to the
 * application. Camera frames always go to the preview callback. While the link reports that video
 * is published, they also pass through a VP8 encoder into sequenced VideoFrame messages.
 * Microphone and system sound are gain-adjusted, mixed in m_outMix and sent as Opus AudioFrame
 * messages. Incoming senders each get a decoder, capped at kMaxSenders and swept when idle; video
 * goes to the remote callback and audio into m_playMix for the player. A KeyFrameDemand from the
 * relay forces a key frame, and a failed decode sends a KeyFrameRequest upstream.
 */
#include "YLiveMedia.h"

#include "iLive.h"
#include "YAudioMixer.h"
#include "YDeviceCapture.h"
#include "YLiveMediaWire.h"
#include "YLiveSdkLog.h"
#include "YMediaSources.h"
#include "YOpusCodec.h"
#include "YSystemSoundCapture.h"
#include "YVp8Codec.h"

#include <algorithm>
#include <ctime>

namespace {

// Receivers ask again for a key frame only after this long, and a publisher
// makes at most one key frame per this long: a room full of late joiners
// costs one key frame, not one each.
constexpr qint64 kKeyFrameSpacingUs = 250 * 1000;
// A hostile or confused relay cannot make us keep decoders without bound.
constexpr size_t kMaxSenders = 16;
// A short gap in a speaker's audio is concealed; a longer one starts afresh.
constexpr qint64 kMaxConcealedFrames = 5;

// CPU time of the calling thread in microseconds; for example, 2 s plus 500000 ns gives 2000500.
// Callers take the difference around a single encode or decode.
qint64 threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Keys of the two local sources in m_outMix. Closing a source removes its key so that no leftover
// samples are mixed.
const QString kMicKey = QStringLiteral("mic");
const QString kSystemKey = QStringLiteral("system");

} // namespace

// State for one video sender. nextSeq is -1 until the first frame arrives, lastAskUs is 0 until
// the first key-frame request, and lastUseUs drives both the idle sweep and eviction.
struct YLiveMedia::VideoIn
{
    YVp8Decoder decoder;
    qint64 nextSeq = -1;
    qint64 lastAskUs = 0;
    qint64 lastUseUs = 0;
};

// State for one audio sender. nextSeq is -1 until the first frame and is used to spot gaps to
// conceal.
struct YLiveMedia::AudioIn
{
    YOpusDecoder decoder;
    qint64 nextSeq = -1;
};

// Both mixers exist from the start, so push and removeSpeaker never meet a null mixer.
YLiveMedia::YLiveMedia(Link link, YLiveSdkLog *log, QObject *parent)
    : QObject(parent)
    , m_link(std::move(link))
    , m_log(log)
    , m_outMix(std::make_unique<YAudioMixer>())
    , m_playMix(std::make_unique<YAudioMixer>())
{
}

YLiveMedia::~YLiveMedia()
{
    // The capture thread calls back into us: stop it before anything goes.
    if (m_system)
        m_system->stop();
}

void YLiveMedia::setPreviewCallback(ilive::iLiveVideoCallback cb, void *data)
{
    m_previewCb = cb;
    m_previewData = data;
}

void YLiveMedia::setRemoteCallback(ilive::iLiveVideoCallback cb, void *data)
{
    m_remoteCb = cb;
    m_remoteData = data;
}

// Each key logs at most once per object, because the set is never cleared. Keys that include the
// device id make each failing device log once.
void YLiveMedia::logOnce(const QString &key, const QString &line)
{
    if (m_logged.contains(key))
        return;
    m_logged.insert(key);
    if (m_log)
        m_log->write(line);
}

// ---------------------------------------------------------------- camera

int YLiveMedia::openCamera(const QString &id)
{
    // The previous camera is closed first, so a failed open leaves no camera at all.
    closeCamera();
    YMediaDevices::CameraOptions options;
    options.label = m_link.userId ? m_link.userId() : QString();
    options.width = m_cameraFormat.width;
    options.height = m_cameraFormat.height;
    options.fps = m_cameraFormat.fps;
    QString error;
    std::unique_ptr<YVideoSource> camera = YMediaDevices::createCamera(id, options, &error);
    if (camera) {
        // Handlers are installed before start so that no early frame or error is missed. The id is
        // captured by value for the error text.
        camera->setFrameHandler([this](const YVideoFramePtr &frame) { onLocalFrame(frame); });
        camera->setErrorHandler([this, id](const QString &text) {
            logOnce(QStringLiteral("camera-run:") + id, QStringLiteral("camera failed while open: %1").arg(text));
        });
    }
    // Repeated failures of the same device share one log key. Returning ERR_DEVICE leaves m_camera
    // and m_encoder reset.
    if (!camera || !camera->start(&error)) {
        logOnce(QStringLiteral("camera:") + id, QStringLiteral("openCamera %1 failed: %2").arg(id, error));
        return ilive::ERR_DEVICE;
    }
    m_camera = std::move(camera);
    m_encoder = std::make_unique<YVp8Encoder>();
    // A fresh encoder with m_wasPublishing false makes the first published frame a key frame.
    m_wasPublishing = false;
    if (m_log)
        m_log->write(QStringLiteral("openCamera %1").arg(id));
    return ilive::NO_ERR;
}

void YLiveMedia::closeCamera()
{
    if (m_camera)
        m_camera->stop();
    m_camera.reset();
    m_encoder.reset();
    m_wasPublishing = false;
}

void YLiveMedia::onLocalFrame(const std::shared_ptr<const YVideoFrame> &frame)
{
    // Our camera and members' sound keep the clock going when nobody's video arrives.
    dropIdleDecoders(yMediaClockUs());
    const QString self = m_link.userId ? m_link.userId() : QString();
    // The local preview goes on whatever the role.
    deliver(m_previewCb, m_previewData, self, *frame);

    const bool publishing = m_encoder && m_link.publishingVideo && m_link.publishingVideo();
    // Clearing m_wasPublishing here makes publishing resume with a key frame.
    if (!publishing) {
        m_wasPublishing = false;
        return;
    }
    const qint64 now = yMediaClockUs();
    // A key frame is forced when publishing starts, or when one is demanded and at least 250 ms
    // have passed since the last one. Example: last key at 1.00 s and a demand at 1.10 s; frames
    // wait until 1.25 s, and m_keyDemanded stays set until then.
    if (!m_wasPublishing || (m_keyDemanded && now - m_lastKeyUs >= kKeyFrameSpacingUs)) {
        m_encoder->requestKeyFrame();
        m_keyDemanded = false;
    }
    m_wasPublishing = true;
    YEncodedVideo encoded;
    const qint64 cpuBefore = threadCpuUs();
    const bool ok = m_encoder->encode(*frame, &encoded);
    // CPU time is counted even when the encode fails.
    m_encodeCpuUs += threadCpuUs() - cpuBefore;
    if (!ok) {
        logOnce(QStringLiteral("encode"), QStringLiteral("video encoder: %1").arg(m_encoder->lastError()));
        return;
    }
    // An empty output sends nothing and uses up no sequence number.
    if (encoded.data.isEmpty())
        return;
    // The spacing clock restarts only when the encoder actually produced a key frame.
    if (encoded.keyFrame)
        m_lastKeyUs = now;
    YLiveMediaWire::Video video;
    video.payload = encoded.data;
    video.width = frame->width;
    video.height = frame->height;
    video.keyFrame = encoded.keyFrame;
    video.captureTimeUs = frame->captureTimeUs;
    // One sequence number per frame sent; receivers treat a gap as a lost frame.
    video.seq = m_videoSeq++;
    m_link.send(YLiveMediaWire::videoMessage(YLiveWire::VideoFrame, video));
    ++m_videoFramesSent;
    m_videoBytesSent += encoded.data.size();
}

void YLiveMedia::deliver(ilive::iLiveVideoCallback cb, void *data, const QString &userId, const YVideoFrame &frame)
{
    // Without a callback, the conversion work is skipped.
    if (!cb)
        return;
    const QByteArray id = userId.toUtf8();
    ilive::LiveVideoFrame out;
    out.identifier = ilive::String(id.constData(), size_t(id.size()));
    out.srcType = ilive::VIDEO_SRC_CAMERA;
    out.desc.width = uint32_t(frame.width);
    out.desc.height = uint32_t(frame.height);
    // The capture time in microseconds becomes a millisecond timestamp, with negative values
    // clamped to 0.
    out.timeStamp = uint64_t(std::max<qint64>(0, frame.captureTimeUs / 1000));
    std::vector<uint8_t> rgba;
    if (m_format == ilive::COLOR_FORMAT_RGBA) {
        rgba = yFrameToRgba(frame);
        out.desc.colorFormat = ilive::COLOR_FORMAT_RGBA;
        // The RGBA buffer is local, so out.data is valid only while the callback runs. In the I420
        // case it points straight into the frame's own buffer.
        out.data = rgba.data();
        out.dataSize = uint32_t(rgba.size());
    } else {
        out.desc.colorFormat = ilive::COLOR_FORMAT_I420;
        out.data = frame.data.data();
        out.dataSize = uint32_t(frame.data.size());
    }
    cb(&out, data);
}

// ---------------------------------------------------------------- sound out

int YLiveMedia::openMic(const QString &id)
{
    // The previous microphone is closed first, and the handler is installed before start.
    closeMic();
    QString error;
    std::unique_ptr<YAudioSource> mic = YMediaDevices::createMicrophone(id, &error);
    if (mic)
        mic->setFrameHandler([this](const YAudioFrame &frame) { onCapturedAudio(true, frame); });
    if (!mic || !mic->start(&error)) {
        logOnce(QStringLiteral("mic:") + id, QStringLiteral("openMic %1 failed: %2").arg(id, error));
        return ilive::ERR_DEVICE;
    }
    m_mic = std::move(mic);
    return ilive::NO_ERR;
}

void YLiveMedia::closeMic()
{
    if (m_mic)
        m_mic->stop();
    m_mic.reset();
    m_outMix->removeSpeaker(kMicKey);
}

void YLiveMedia::setMicVolume(int volume)
{
    m_micVolume = std::clamp(volume, 0, 100);
}

int YLiveMedia::openSystemVoiceInput()
{
    closeSystemVoiceInput();
    auto capture = std::make_unique<YSystemSoundCapture>();
    // Frames arrive on the capture's own thread; the encoder lives here.
    capture->setFrameHandler([this](const YAudioFrame &frame) {
        YAudioFrame copy = frame;
        yApplyGain(copy, m_systemVolume.load());
        QMetaObject::invokeMethod(this, [this, copy]() mutable { onCapturedAudio(false, std::move(copy)); },
                                  Qt::QueuedConnection);
    });
    QString error;
    // On failure the capture is destroyed here and m_system stays null.
    if (!capture->start(&error)) {
        logOnce(QStringLiteral("system"), QStringLiteral("openSystemVoiceInput failed: %1").arg(error));
        return ilive::ERR_DEVICE;
    }
    m_system = std::move(capture);
    return ilive::NO_ERR;
}

void YLiveMedia::closeSystemVoiceInput()
{
    if (m_system)
        m_system->stop();
    m_system.reset();
    m_outMix->removeSpeaker(kSystemKey);
}

void YLiveMedia::setSystemVoiceInputVolume(int volume)
{
    m_systemVolume = std::clamp(volume, 0, 100);
}

void YLiveMedia::onCapturedAudio(bool fromMic, YAudioFrame frame)
{
    if (fromMic)
        yApplyGain(frame, m_micVolume);
    else if (!m_system)
        return; // queued from a capture closed since
    // The frame is pushed before mixing, so the mix includes it.
    m_outMix->push(fromMic ? kMicKey : kSystemKey, frame);
    // The microphone sets the pace when open; the system sound otherwise.
    if (!fromMic && m_mic)
        return;
    // One frame of kFrameSamples is mixed before the send check.
    YAudioFrame mixed(static_cast<size_t>(YAudioFormat::kFrameSamples));
    m_outMix->mix(mixed.data(), mixed.size());
    if (!m_link.maySendAudio || !m_link.maySendAudio())
        return;
    // The encoder is created on the first frame that may be sent.
    if (!m_audioEncoder)
        m_audioEncoder = std::make_unique<YOpusEncoder>();
    YLiveMediaWire::Audio audio;
    if (!m_audioEncoder->encode(mixed, &audio.payload)) {
        logOnce(QStringLiteral("opus"), QStringLiteral("audio encoder: %1").arg(m_audioEncoder->lastError()));
        return;
    }
    // The sequence number advances only on a successful encode.
    audio.seq = m_audioSeq++;
    m_link.send(YLiveMediaWire::audioMessage(YLiveWire::AudioFrame, audio));
    ++m_audioFramesSent;
}

// ---------------------------------------------------------------- player

int YLiveMedia::openPlayer(const QString &id)
{
    // The player is created once, reads from m_playMix, and is reused when reopened.
    if (!m_player)
        m_player = std::make_unique<YAudioPlayer>(m_playMix.get());
    QString error;
    if (!m_player->open(id, &error)) {
        logOnce(QStringLiteral("player:") + id, QStringLiteral("openPlayer %1 failed: %2").arg(id, error));
        return ilive::ERR_DEVICE;
    }
    return ilive::NO_ERR;
}

// ---------------------------------------------------------------- from the relay

void YLiveMedia::onRelayMedia(const YLiveWire::Message &message)
{
    // Video is dropped unless m_receiveVideo is set, while audio is always handled. A key-frame
    // demand counts only when its message can be read. Every other type is ignored.
    switch (message.type) {
    case YLiveWire::VideoDelivery:
        if (m_receiveVideo)
            onVideo(message);
        return;
    case YLiveWire::AudioDelivery:
        onAudio(message);
        return;
    case YLiveWire::KeyFrameDemand: {
        QString asker, why;
        if (YLiveMediaWire::readKeyFrame(message, &asker, &why))
            m_keyDemanded = true;
        return;
    }
    default:
        return;
    }
}

void YLiveMedia::askKeyFrame(const QString &publisher, VideoIn &in)
{
    const qint64 now = yMediaClockUs();
    // Requests to one sender are throttled to one per 250 ms. The first request always goes out,
    // because lastAskUs starts at 0.
    if (in.lastAskUs != 0 && now - in.lastAskUs < kKeyFrameSpacingUs)
        return;
    in.lastAskUs = now;
    ++m_keyFramesAsked;
    m_link.send(YLiveMediaWire::keyFrameMessage(YLiveWire::KeyFrameRequest, publisher));
}

void YLiveMedia::onVideo(const YLiveWire::Message &message)
{
    YLiveMediaWire::Video video;
    QString why;
    if (!YLiveMediaWire::readVideo(message, &video, &why)) {
        logOnce(QStringLiteral("bad-video"), QStringLiteral("video from the relay dropped: %1").arg(why));
        return;
    }
    const qint64 now = yMediaClockUs();
    dropIdleDecoders(now);
    auto it = m_videoIn.find(video.userId);
    if (it == m_videoIn.end()) {
        // With 16 decoders in use, the least recently used one is evicted, so a new sender always
        // gets a decoder.
        if (m_videoIn.size() >= kMaxSenders) {
            // Make room by forgetting the sender heard from least recently.
            auto oldest = m_videoIn.begin();
            for (auto i = m_videoIn.begin(); i != m_videoIn.end(); ++i)
                if (i->second->lastUseUs < oldest->second->lastUseUs)
                    oldest = i;
            m_videoIn.erase(oldest);
        }
        it = m_videoIn.emplace(video.userId, std::make_unique<VideoIn>()).first;
    }
    VideoIn &in = *it->second;
    in.lastUseUs = now;
    // A frame went missing (dropped by the relay): what follows refers to it,
    // so only the next key frame can be shown.
    if (in.nextSeq >= 0 && video.seq != in.nextSeq && !video.keyFrame)
        in.decoder.reset();
    // nextSeq follows the last frame received, even after a reset.
    in.nextSeq = video.seq + 1;
    std::shared_ptr<YVideoFrame> picture;
    const qint64 cpuBefore = threadCpuUs();
    const YVp8Decoder::Result result = in.decoder.decode(video.payload, &picture);
    m_decodeCpuUs += threadCpuUs() - cpuBefore;
    // Any result other than a picture asks for a key frame, subject to the throttle.
    if (result != YVp8Decoder::Result::Picture) {
        askKeyFrame(video.userId, in);
        return;
    }
    ++m_videoFramesDecoded;
    // The sender's capture time replaces whatever the decoder set.
    picture->captureTimeUs = video.captureTimeUs;
    deliver(m_remoteCb, m_remoteData, video.userId, *picture);
}

void YLiveMedia::dropIdleDecoders(qint64 now)
{
    // Members who linked and stopped would otherwise keep theirs until the room is left.
    if (now - m_lastIdleSweepUs < std::min<qint64>(m_idleDecoderUs, 1000 * 1000))
        return;
    m_lastIdleSweepUs = now;
    for (auto i = m_videoIn.begin(); i != m_videoIn.end();) {
        if (now - i->second->lastUseUs > m_idleDecoderUs)
            i = m_videoIn.erase(i);
        else
            ++i;
    }
}

void YLiveMedia::onAudio(const YLiveWire::Message &message)
{
    YLiveMediaWire::Audio audio;
    QString why;
    if (!YLiveMediaWire::readAudio(message, &audio, &why)) {
        logOnce(QStringLiteral("bad-audio"), QStringLiteral("audio from the relay dropped: %1").arg(why));
        return;
    }
    dropIdleDecoders(yMediaClockUs());
    auto it = m_audioIn.find(audio.userId);
    if (it == m_audioIn.end()) {
        // Audio senders are never evicted; once 16 exist, audio from a new sender is dropped.
        if (m_audioIn.size() >= kMaxSenders)
            return;
        it = m_audioIn.emplace(audio.userId, std::make_unique<AudioIn>()).first;
    }
    AudioIn &in = *it->second;
    YAudioFrame pcm;
    const bool play = m_player && m_player->isOpen();
    // A gap of 1 to 5 frames is filled by decoding an empty payload once per missing frame.
    // Example: nextSeq 20 and seq 23 gives three calls. Larger gaps, and seqs that go backwards,
    // get no filling.
    if (in.nextSeq >= 0 && audio.seq > in.nextSeq && audio.seq - in.nextSeq <= kMaxConcealedFrames) {
        for (qint64 s = in.nextSeq; s < audio.seq; ++s)
            if (in.decoder.decode(QByteArray(), &pcm) && play)
                m_playMix->push(audio.userId, pcm);
    }
    in.nextSeq = audio.seq + 1;
    if (!in.decoder.decode(audio.payload, &pcm)) {
        logOnce(QStringLiteral("bad-opus"), QStringLiteral("undecodable audio from %1").arg(audio.userId));
        return;
    }
    ++m_audioFramesDecoded;
    // The tap receives every decoded frame, whether or not the player is open.
    if (m_audioTap)
        m_audioTap(audio.userId, pcm);
    if (play)
        m_playMix->push(audio.userId, pcm);
}

void YLiveMedia::onLeftRoom()
{
    m_videoIn.clear();
    // Each sender is removed from the play mix before the decoders go. The outgoing mix and open
    // devices are left as they are.
    for (const auto &entry : m_audioIn)
        m_playMix->removeSpeaker(entry.first);
    m_audioIn.clear();
    // The next published frame after rejoining will be a key frame.
    m_wasPublishing = false;
}

YLiveMediaStats YLiveMedia::stats() const
{
    YLiveMediaStats s;
    s.videoFramesSent = m_videoFramesSent;
    s.videoBytesSent = m_videoBytesSent;
    s.encodeCpuUs = m_encodeCpuUs;
    s.videoFramesDecoded = m_videoFramesDecoded;
    s.decodeCpuUs = m_decodeCpuUs;
    s.keyFramesAsked = m_keyFramesAsked;
    s.audioFramesSent = m_audioFramesSent;
    s.audioFramesDecoded = m_audioFramesDecoded;
    // The number of video decoders currently held, not a running total.
    s.videoDecoders = int(m_videoIn.size());
    return s;
}
