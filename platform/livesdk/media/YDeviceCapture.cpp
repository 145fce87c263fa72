/*
 * Wraps Qt Multimedia devices for the live SDK. A camera's pictures are resized to the requested
 * size and passed to deliver(), a microphone's bytes are cut into 20 ms frames for deliver(), and
 * a player pulls mixed sound from a YAudioMixer. Each start or open first stops what ran before;
 * on failure it writes a message to the optional error pointer and tears down again, so a failed
 * start leaves nothing running. All audio uses the one format from yLiveAudioFormat.
 */
#include "YDeviceCapture.h"

#include "YAudioMixer.h"

#include <QtCore/QIODevice>
#include <QtMultimedia/QAbstractVideoSurface>
#include <QtMultimedia/QAudioInput>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QVideoSurfaceFormat>

#include <algorithm>
#include <cstring>

QList<QAudioDeviceInfo> yAudioDevices(QAudio::Mode mode)
{
    QList<QAudioDeviceInfo> out;
    for (const QAudioDeviceInfo &info : QAudioDeviceInfo::availableDevices(mode)) {
        const QString name = info.deviceName();
        // Unnamed devices are skipped, since open() matches devices by name.
        if (name.isEmpty())
            continue;
        // ALSA lists every plugin alias; one entry per sound card is what a
        // user can pick from.
        if (info.realm() == QLatin1String("alsa") && !name.startsWith(QLatin1String("sysdefault:CARD=")))
            continue;
        out.push_back(info);
    }
    return out;
}

QAudioFormat yLiveAudioFormat()
{
    // Signed 16-bit little-endian PCM at the shared rate and channel count, matching the int16
    // frames that the mixer and microphone handle.
    QAudioFormat format;
    format.setSampleRate(YAudioFormat::kSampleRate);
    format.setChannelCount(YAudioFormat::kChannels);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    return format;
}

// Receives the camera's pictures and hands them on at the SDK's size.
class YCaptureSurface final : public QAbstractVideoSurface
{
public:
    YCaptureSurface(int width, int height, std::function<void(const YVideoFramePtr &)> sink)
        : m_width(width)
        , m_height(height)
        , m_sink(std::move(sink))
    {
    }
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override
    {
        // Only plain memory buffers are accepted; any handle-backed frame type gets an empty list.
        if (type != QAbstractVideoBuffer::NoHandle)
            return {};
        return {QVideoFrame::Format_RGB32, QVideoFrame::Format_ARGB32, QVideoFrame::Format_YUV420P,
                QVideoFrame::Format_NV12, QVideoFrame::Format_YUYV, QVideoFrame::Format_UYVY,
                QVideoFrame::Format_RGB24, QVideoFrame::Format_Jpeg};
    }
    bool present(const QVideoFrame &frame) override
    {
        // Taken before conversion and scaling, so the timestamp is when the picture arrived.
        const qint64 now = yMediaClockUs();
        QImage image = frame.image();
        if (image.isNull())
            return true; // a format Qt cannot convert: skip the picture, keep capturing
        if (image.width() != m_width || image.height() != m_height) {
            // Fill the SDK's picture and cut the overhang evenly from both sides.
            const QImage scaled = image.scaled(m_width, m_height, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
            // For a 640x480 target and a 1280x720 picture, expanding gives 853x480 and the copy
            // starts at x=106, trimming 106 columns on the left and 107 on the right.
            image = scaled.copy((scaled.width() - m_width) / 2, (scaled.height() - m_height) / 2, m_width, m_height);
        }
        auto out = yFrameFromImage(image);
        // A failed conversion drops only this picture; returning true keeps the surface receiving.
        if (!out)
            return true;
        out->captureTimeUs = now;
        m_sink(out);
        return true;
    }

private:
    int m_width;
    int m_height;
    std::function<void(const YVideoFramePtr &)> m_sink;
};

YDeviceCamera::YDeviceCamera(const QCameraInfo &info, int width, int height)
    : m_info(info)
    , m_width(width)
    , m_height(height)
{
}

YDeviceCamera::~YDeviceCamera()
{
    stop();
}

bool YDeviceCamera::start(QString *error)
{
    stop();
    m_camera = new QCamera(m_info, this);
    if (!m_camera->isAvailable()) {
        if (error)
            *error = QStringLiteral("摄像头不可用 %1: %2").arg(m_info.deviceName(), m_camera->errorString());
        stop();
        return false;
    }
    // The sink captures this. stop() deletes the surface together with the camera, and the
    // destructor calls stop(), so the surface does not outlive this object.
    m_surface = new YCaptureSurface(m_width, m_height, [this](const YVideoFramePtr &f) { deliver(f); });
    m_camera->setViewfinder(m_surface);
    // Errors after a successful start go to fail() rather than to start's return value.
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error) {
        fail(QStringLiteral("摄像头出错 %1: %2").arg(m_info.deviceName(), m_camera ? m_camera->errorString() : QString()));
    });
    m_camera->start();
    // Checking error() right after start() turns an immediate failure into a false return.
    if (m_camera->error() != QCamera::NoError) {
        if (error)
            *error = QStringLiteral("摄像头打开失败 %1: %2").arg(m_info.deviceName(), m_camera->errorString());
        stop();
        return false;
    }
    return true;
}

void YDeviceCamera::stop()
{
    if (m_camera) {
        m_camera->stop();
        delete m_camera;
        m_camera = nullptr;
    }
    // The surface is deleted after the camera, so the camera never presents into a freed surface.
    delete m_surface;
    m_surface = nullptr;
}

YDeviceMicrophone::YDeviceMicrophone(const QAudioDeviceInfo &info)
    : m_info(info)
{
}

YDeviceMicrophone::~YDeviceMicrophone()
{
    stop();
}

bool YDeviceMicrophone::start(QString *error)
{
    stop();
    const QAudioFormat format = yLiveAudioFormat();
    // Checked before any QAudioInput exists, so an unsupported device fails with nothing created.
    if (!m_info.isFormatSupported(format)) {
        if (error)
            *error = QStringLiteral("麦克风不支持48kHz单声道 %1").arg(m_info.deviceName());
        return false;
    }
    m_input = new QAudioInput(m_info, format, this);
    // Four 20 ms frames, 80 ms or 7680 bytes.
    m_input->setBufferSize(YAudioFormat::kFrameBytes * 4);
    // Push mode: the input writes into the returned device, and its readyRead drives
    // readAvailable.
    m_io = m_input->start();
    if (!m_io || m_input->error() != QAudio::NoError) {
        if (error)
            *error = QStringLiteral("麦克风打开失败 %1 (%2)").arg(m_info.deviceName()).arg(int(m_input->error()));
        stop();
        return false;
    }
    connect(m_io, &QIODevice::readyRead, this, &YDeviceMicrophone::readAvailable);
    return true;
}

void YDeviceMicrophone::stop()
{
    if (m_input) {
        m_input->stop();
        delete m_input;
        m_input = nullptr;
    }
    // m_io belonged to the deleted input, so only the pointer is cleared; samples of an unfinished
    // frame are discarded too.
    m_io = nullptr;
    m_pending.clear();
}

void YDeviceMicrophone::readAvailable()
{
    if (!m_io)
        return;
    const QByteArray bytes = m_io->readAll();
    const size_t samples = size_t(bytes.size()) / 2;
    if (samples == 0)
        return; // also keeps memcpy off an empty buffer's null data
    const size_t old = m_pending.size();
    m_pending.resize(old + samples);
    std::memcpy(m_pending.data() + old, bytes.constData(), samples * 2);
    size_t offset = 0;
    // Whole 960-sample frames are cut from the front, and leftovers wait for the next read. 500
    // pending plus 1500 new gives two frames and keeps 80.
    while (m_pending.size() - offset >= size_t(YAudioFormat::kFrameSamples)) {
        YAudioFrame frame(m_pending.begin() + std::ptrdiff_t(offset),
                          m_pending.begin() + std::ptrdiff_t(offset + YAudioFormat::kFrameSamples));
        offset += YAudioFormat::kFrameSamples;
        deliver(frame);
    }
    // One erase after the loop instead of one per frame.
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
}

namespace {
// The player's source. It gives what the speakers have and no more, so a
// large pull does not cut silence into the sound; only when nobody has
// anything does it give a frame of silence, so the output never starves
// into an error state.
class YMixerPull final : public QIODevice
{
public:
    explicit YMixerPull(YAudioMixer *mixer)
        : m_mixer(mixer)
    {
    }
    bool isSequential() const override { return true; }
    // Reports one frame more than is buffered, so the output keeps reading even while the mixer is
    // empty.
    qint64 bytesAvailable() const override { return YAudioFormat::kFrameBytes + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        // Reads no more than the fullest speaker holds; speakers with less come out as silence in
        // mix's zeroed sum. With maxlen 4000 bytes and 960 available, it reads 960 samples.
        size_t samples = std::min(size_t(maxlen / 2), m_mixer->available());
        // With nothing queued, returns at most one frame, which mix fills with zeros.
        if (samples == 0)
            samples = std::min(size_t(maxlen / 2), size_t(YAudioFormat::kFrameSamples));
        if (samples == 0)
            return 0;
        m_mixer->mix(reinterpret_cast<int16_t *>(data), samples);
        return qint64(samples * 2);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Not owned: the mixer must outlive any player reading through this device.
    YAudioMixer *m_mixer;
};
} // namespace

YAudioPlayer::YAudioPlayer(YAudioMixer *mixer, QObject *parent)
    : QObject(parent)
    , m_mixer(mixer)
{
}

YAudioPlayer::~YAudioPlayer()
{
    close();
}

bool YAudioPlayer::open(const QString &deviceId, QString *error)
{
    close();
    QAudioDeviceInfo device;
    bool found = false;
    for (const QAudioDeviceInfo &info : yAudioDevices(QAudio::AudioOutput)) {
        // An empty id picks the system default output among the filtered devices; otherwise the
        // device is matched by name.
        if (deviceId.isEmpty() ? info == QAudioDeviceInfo::defaultOutputDevice() : info.deviceName() == deviceId) {
            device = info;
            found = true;
            break;
        }
    }
    // If the default is not in the filtered list, the first listed device is used; a named id that
    // was not found fails.
    if (!found && deviceId.isEmpty()) {
        const auto all = yAudioDevices(QAudio::AudioOutput);
        if (!all.isEmpty()) {
            device = all.first();
            found = true;
        }
    }
    if (!found) {
        if (error)
            *error = deviceId.isEmpty() ? QStringLiteral("没有可用的播放设备") : QStringLiteral("未知的播放设备 %1").arg(deviceId);
        return false;
    }
    const QAudioFormat format = yLiveAudioFormat();
    if (!device.isFormatSupported(format)) {
        if (error)
            *error = QStringLiteral("播放设备不支持48kHz单声道 %1").arg(device.deviceName());
        return false;
    }
    m_output = new QAudioOutput(device, format, this);
    // 100 ms of buffer keeps playback latency low but survives scheduling hiccups.
    m_output->setBufferSize(YAudioFormat::kFrameBytes * 5);
    m_pull = new YMixerPull(m_mixer);
    // The source must be open for reading before QAudioOutput::start reads from it.
    m_pull->open(QIODevice::ReadOnly);
    m_output->start(m_pull);
    if (m_output->error() != QAudio::NoError) {
        if (error)
            *error = QStringLiteral("播放设备打开失败 %1 (%2)").arg(device.deviceName()).arg(int(m_output->error()));
        close();
        return false;
    }
    return true;
}

void YAudioPlayer::close()
{
    if (m_output) {
        m_output->stop();
        delete m_output;
        m_output = nullptr;
    }
    // Deleted only after the output has stopped, so the output no longer reads from it.
    delete m_pull;
    m_pull = nullptr;
}
