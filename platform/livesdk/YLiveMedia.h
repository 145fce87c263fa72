#pragma once

#include "iLiveVideo.h"
#include "YAudioFormat.h"
#include "YLiveWire.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class YAudioMixer;
class YAudioPlayer;
class YAudioSource;
class YLiveSdkLog;
class YOpusDecoder;
class YOpusEncoder;
class YSystemSoundCapture;
class YVideoSource;
class YVp8Decoder;
class YVp8Encoder;
struct YVideoFrame;

// Figures for benchmarks and tests; safe to read from any thread.
struct YLiveMediaStats
{
    qint64 videoFramesSent = 0;
    qint64 videoBytesSent = 0;
    qint64 encodeCpuUs = 0; // thread CPU time spent in the VP8 encoder
    qint64 videoFramesDecoded = 0;
    qint64 decodeCpuUs = 0;
    qint64 keyFramesAsked = 0;
    qint64 audioFramesSent = 0;
    qint64 audioFramesDecoded = 0;
    int videoDecoders = 0; // one per member whose video arrived lately
};

// The SDK's media path: cameras, microphones, system sound and the player;
// VP8 and Opus in and out through the relay connection. Lives on the SDK's
// network thread like the connection; every method runs there, and the video
// callbacks are called from there.
class YLiveMedia final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveMedia)

public:
    // What the media path needs of the connection.
    struct Link
    {
        std::function<void(const YLiveWire::Message &)> send; // dropped unless online in a room
        std::function<bool()> publishingVideo;                 // the relay has our camera as publishing
        std::function<bool()> maySendAudio;                    // in a room with a role that may publish
        std::function<QString()> userId;
    };
    struct CameraFormat
    {
        int width = 640;
        int height = 360;
        int fps = 30;
    };
    using AudioTap = std::function<void(const QString &speaker, const YAudioFrame &pcm)>;

    YLiveMedia(Link link, YLiveSdkLog *log, QObject *parent = nullptr);
    ~YLiveMedia() override;

    void setPreviewCallback(ilive::iLiveVideoCallback cb, void *data);
    void setRemoteCallback(ilive::iLiveVideoCallback cb, void *data);
    void setVideoFormat(ilive::E_ColorFormat format) { m_format = format; }
    // Off: members' video is dropped unseen (a room joined without receiving
    // camera streams), so a client that never shows video never decodes it.
    void setReceiveVideo(bool on) { m_receiveVideo = on; }
    void setCameraFormat(const CameraFormat &format) { m_cameraFormat = format; }
    // A member's decoder (megabytes of frame buffers) goes after this long
    // without its video; the next picture starts it again from a key frame.
    void setIdleDecoderUs(qint64 us) { m_idleDecoderUs = us; }

    // ilive codes: NO_ERR, or ERR_DEVICE when the device cannot be opened.
    int openCamera(const QString &id);
    void closeCamera();
    int openMic(const QString &id);
    void closeMic();
    void setMicVolume(int volume);
    int openPlayer(const QString &id);
    int openSystemVoiceInput();
    void closeSystemVoiceInput();
    void setSystemVoiceInputVolume(int volume);

    // A media message from the relay.
    void onRelayMedia(const YLiveWire::Message &message);
    // Everything received so far belongs to the room just left.
    void onLeftRoom();

    // Tests hear what the player would play, per speaker.
    void setAudioTap(AudioTap tap) { m_audioTap = std::move(tap); }
    YLiveMediaStats stats() const;

private:
    struct VideoIn;
    struct AudioIn;

    void onLocalFrame(const std::shared_ptr<const YVideoFrame> &frame);
    void onCapturedAudio(bool fromMic, YAudioFrame frame);
    void onVideo(const YLiveWire::Message &message);
    void onAudio(const YLiveWire::Message &message);
    void askKeyFrame(const QString &publisher, VideoIn &in);
    void dropIdleDecoders(qint64 now);
    void deliver(ilive::iLiveVideoCallback cb, void *data, const QString &userId, const YVideoFrame &frame);
    void logOnce(const QString &key, const QString &line);

    Link m_link;
    YLiveSdkLog *m_log;
    QSet<QString> m_logged;

    ilive::iLiveVideoCallback m_previewCb = nullptr;
    void *m_previewData = nullptr;
    ilive::iLiveVideoCallback m_remoteCb = nullptr;
    void *m_remoteData = nullptr;
    bool m_receiveVideo = true;
    ilive::E_ColorFormat m_format = ilive::COLOR_FORMAT_I420;
    CameraFormat m_cameraFormat;
    qint64 m_idleDecoderUs = 10 * 1000 * 1000;
    qint64 m_lastIdleSweepUs = 0;

    std::unique_ptr<YVideoSource> m_camera;
    std::unique_ptr<YVp8Encoder> m_encoder;
    bool m_wasPublishing = false;
    bool m_keyDemanded = false;
    qint64 m_lastKeyUs = 0;
    qint64 m_videoSeq = 0;

    std::unique_ptr<YAudioSource> m_mic;
    std::unique_ptr<YSystemSoundCapture> m_system;
    std::unique_ptr<YAudioMixer> m_outMix; // microphone and system sound, before encoding
    std::unique_ptr<YOpusEncoder> m_audioEncoder;
    int m_micVolume = 100;
    std::atomic<int> m_systemVolume{100};
    qint64 m_audioSeq = 0;

    std::map<QString, std::unique_ptr<VideoIn>> m_videoIn;
    std::map<QString, std::unique_ptr<AudioIn>> m_audioIn;
    std::unique_ptr<YAudioMixer> m_playMix;
    std::unique_ptr<YAudioPlayer> m_player;
    AudioTap m_audioTap;

    std::atomic<qint64> m_videoFramesSent{0};
    std::atomic<qint64> m_videoBytesSent{0};
    std::atomic<qint64> m_encodeCpuUs{0};
    std::atomic<qint64> m_videoFramesDecoded{0};
    std::atomic<qint64> m_decodeCpuUs{0};
    std::atomic<qint64> m_keyFramesAsked{0};
    std::atomic<qint64> m_audioFramesSent{0};
    std::atomic<qint64> m_audioFramesDecoded{0};
};
