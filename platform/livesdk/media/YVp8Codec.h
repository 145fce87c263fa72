#pragma once

#include "YVideoFrame.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

struct vpx_codec_ctx;

struct YEncodedVideo final
{
    QByteArray data; // empty when the encoder produced nothing for this frame
    bool keyFrame = false;
};

// VP8 in real-time mode: one frame in, at most one compressed frame out, no
// look-ahead. The picture size follows the input; a new size restarts the
// encoder with a key frame.
class YVp8Encoder final
{
public:
    struct Settings
    {
        int bitrateKbps = 900;
        int fps = 30;
        int keyFrameIntervalFrames = 300; // a periodic key frame as a safety net
        int cpuUsed = 8;                  // realtime speed step; higher is faster
    };

    YVp8Encoder();
    explicit YVp8Encoder(const Settings &settings);
    ~YVp8Encoder();
    YVp8Encoder(const YVp8Encoder &) = delete;
    YVp8Encoder &operator=(const YVp8Encoder &) = delete;

    // The next encoded frame is a key frame (a receiver joined or lost its way).
    void requestKeyFrame() { m_forceKey = true; }
    // False with lastError() set when libvpx refuses the frame or its size.
    bool encode(const YVideoFrame &frame, YEncodedVideo *out);
    QString lastError() const { return m_error; }

private:
    bool reopen(int width, int height);
    void close();

    Settings m_settings;
    std::unique_ptr<vpx_codec_ctx> m_ctx;
    bool m_open = false;
    int m_width = 0;
    int m_height = 0;
    qint64 m_pts = 0;
    bool m_forceKey = true;
    QString m_error;
};

// VP8 decoder for one sender. Refuses delta frames until it has seen a key
// frame, so a receiver that joined late or lost packets asks for one instead
// of showing garbage.
class YVp8Decoder final
{
public:
    enum class Result { Picture, NeedKeyFrame, Corrupt };

    // Largest picture accepted from a peer; bigger headers are treated as corrupt
    // so a hostile packet cannot make us allocate without bound.
    static constexpr int kMaxWidth = 3840;
    static constexpr int kMaxHeight = 2160;

    YVp8Decoder();
    ~YVp8Decoder();
    YVp8Decoder(const YVp8Decoder &) = delete;
    YVp8Decoder &operator=(const YVp8Decoder &) = delete;

    Result decode(const QByteArray &packet, std::shared_ptr<YVideoFrame> *picture);
    // Forget the reference picture: only a key frame decodes after this.
    void reset();
    static bool isKeyFrame(const QByteArray &packet);

private:
    bool open();

    std::unique_ptr<vpx_codec_ctx> m_ctx;
    bool m_open = false;
    bool m_haveKey = false;
};
