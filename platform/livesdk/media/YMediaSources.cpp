/*
 * Builds the capture sources the SDK hands out: real cameras and microphones found through Qt
 * Multimedia, plus a synthetic test-pattern camera and test-tone microphone chosen by fixed ids.
 * The test sources drive themselves with a precise QTimer and an elapsed clock. Each tick works
 * out how many frames are due since start() and delivers the missing ones, so the average rate
 * follows the clock rather than the timer. Listing and creation use the same ids, so an id from
 * cameras() or microphones() is what createCamera() or createMicrophone() expect.
 */
#include "YMediaSources.h"

#include "YDeviceCapture.h"
#include "YTestPattern.h"

#include <QtCore/QTimer>
#include <QtMultimedia/QAudioDeviceInfo>
#include <QtMultimedia/QCameraInfo>

const QString YMediaDevices::kTestPatternCameraId = QStringLiteral("yanto-test-pattern");
const QString YMediaDevices::kTestToneMicrophoneId = QStringLiteral("yanto-test-tone");

YTestPatternCamera::YTestPatternCamera(const QString &label, int width, int height, int fps)
    : m_label(label)
    , m_width(width)
    , m_height(height)
    , m_fps(fps)
{
}

bool YTestPatternCamera::start(QString *error)
{
    // Width and height must be even because the chroma planes are indexed at half resolution
    // (row/2, col/2). The fps cap keeps the timer interval 500 / m_fps at 4 ms or more.
    if (m_width <= 0 || m_height <= 0 || (m_width % 2) || (m_height % 2) || m_fps <= 0 || m_fps > 120) {
        if (error)
            *error = QStringLiteral("测试摄像头参数无效 %1x%2@%3").arg(m_width).arg(m_height).arg(m_fps);
        return false;
    }
    // The timer is created once and parented to this object, so a restart reuses it and Qt deletes
    // it along with the camera.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &YTestPatternCamera::tick);
    }
    m_clock.start();
    m_sent = 0;
    // Ticks at twice the frame rate; tick() sends the frames that are due, so
    // timer jitter does not change the average rate.
    m_timer->start(std::max(1, 500 / m_fps));
    // Sending right away means the first frame does not wait a timer period: at elapsed 0 the due
    // count is already 1.
    tick();
    return true;
}

void YTestPatternCamera::stop()
{
    if (m_timer)
        m_timer->stop();
}

void YTestPatternCamera::tick()
{
    const qint64 elapsed = m_clock.elapsed();
    // Frames due so far, counting the one at time zero: at 30 fps and 100 ms elapsed,
    // 100*30/1000+1 = 4.
    const qint64 due = elapsed * m_fps / 1000 + 1;
    // After a long stall send one fresh frame rather than a burst of stale ones.
    if (due - m_sent > 2)
        m_sent = due - 1;
    while (m_sent < due) {
        // m_sent is the frame index, so after a stall skip the moving block jumps ahead instead of
        // replaying the missed positions.
        auto frame = YTestPattern::render(m_width, m_height, m_label, m_sent, elapsed);
        frame->captureTimeUs = yMediaClockUs();
        ++m_sent;
        deliver(frame);
    }
}

YTestToneMicrophone::YTestToneMicrophone(double frequency)
    : m_frequency(frequency)
{
}

YTestToneMicrophone::~YTestToneMicrophone() = default;

bool YTestToneMicrophone::start(QString *)
{
    m_tone = std::make_unique<YToneGenerator>(m_frequency);
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &YTestToneMicrophone::tick);
    }
    m_clock.start();
    m_sent = 0;
    m_timer->start(YAudioFormat::kFrameMs / 2);
    return true;
}

void YTestToneMicrophone::stop()
{
    if (m_timer)
        m_timer->stop();
}

void YTestToneMicrophone::tick()
{
    // Counts whole frame periods since start: with 20 ms frames and 70 ms elapsed, due is 3. The
    // first frame therefore comes one period after start(), and a lag of more than 10 frames is
    // cut down to a single frame.
    const qint64 due = m_clock.elapsed() / YAudioFormat::kFrameMs;
    if (due - m_sent > 10)
        m_sent = due - 1;
    while (m_sent < due) {
        ++m_sent;
        deliver(m_tone->next());
    }
}

namespace YMediaDevices {

QVector<YDeviceEntry> cameras(bool withTestPattern)
{
    QVector<YDeviceEntry> out;
    for (const QCameraInfo &info : QCameraInfo::availableCameras())
        out.push_back({info.deviceName(), info.description()});
    if (withTestPattern)
        out.push_back({kTestPatternCameraId, QStringLiteral("测试图案")});
    return out;
}

QVector<YDeviceEntry> microphones(bool withTestTone)
{
    QVector<YDeviceEntry> out;
    for (const QAudioDeviceInfo &info : yAudioDevices(QAudio::AudioInput))
        out.push_back({info.deviceName(), info.deviceName()});
    if (withTestTone)
        out.push_back({kTestToneMicrophoneId, QStringLiteral("测试音")});
    return out;
}

QVector<YDeviceEntry> players()
{
    QVector<YDeviceEntry> out;
    for (const QAudioDeviceInfo &info : yAudioDevices(QAudio::AudioOutput))
        out.push_back({info.deviceName(), info.deviceName()});
    return out;
}

std::unique_ptr<YVideoSource> createCamera(const QString &id, const CameraOptions &options, QString *error)
{
    // Test ids are checked before the device list, so they win over a real device with the same
    // name.
    if (id == kTestPatternCameraId)
        return std::make_unique<YTestPatternCamera>(options.label, options.width, options.height, options.fps);
    for (const QCameraInfo &info : QCameraInfo::availableCameras())
        if (info.deviceName() == id)
            return std::make_unique<YDeviceCamera>(info, options.width, options.height);
    if (error)
        *error = QStringLiteral("未知的摄像头 %1").arg(id);
    return nullptr;
}

std::unique_ptr<YAudioSource> createMicrophone(const QString &id, QString *error)
{
    if (id == kTestToneMicrophoneId)
        return std::make_unique<YTestToneMicrophone>();
    for (const QAudioDeviceInfo &info : yAudioDevices(QAudio::AudioInput))
        if (info.deviceName() == id)
            return std::make_unique<YDeviceMicrophone>(info);
    if (error)
        *error = QStringLiteral("未知的麦克风 %1").arg(id);
    return nullptr;
}

} // namespace YMediaDevices
