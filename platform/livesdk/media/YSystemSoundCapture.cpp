/*
 * Records the sound server's default output through its monitor source on a dedicated thread.
 * start() launches run() and blocks on a promise that run() fulfils exactly once: an empty string
 * when the record stream is ready, a reason otherwise. run() then spins the session loop until
 * stop() raises m_stop and wakes it. onReadable(), called from that loop, collects samples and
 * delivers whole frames on the capture thread.
 */
#include "YSystemSoundCapture.h"

#include "YPulseSession.h"

#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <cstring>

namespace {
// Shared by every instance and read on each capture thread, hence atomic. It bounds each wait on
// the sound server.
std::atomic<int> g_timeoutMs{2000};

QString monitorOfSink(YPulseSession &session, const QString &sink)
{
    struct Result
    {
        bool done = false;
        QString monitor;
    } result;
    pa_operation *op = pa_context_get_sink_info_by_name(
        session.context(), sink.toUtf8().constData(),
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            auto *r = static_cast<Result *>(userdata);
            if (eol != 0)
                r->done = true;
            else if (info && info->monitor_source_name)
                r->monitor = QString::fromUtf8(info->monitor_source_name);
        },
        &result);
    if (!op)
        return {};
    // On timeout the operation is cancelled before returning, so the callback can no longer write
    // into the stack-local result.
    if (!session.runUntil([&result] { return result.done; }, g_timeoutMs))
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return result.monitor;
}
} // namespace

void YSystemSoundCapture::setTimeoutMs(int ms)
{
    g_timeoutMs = std::max(1, ms);
}

YSystemSoundCapture::YSystemSoundCapture() = default;

YSystemSoundCapture::~YSystemSoundCapture()
{
    stop();
}

bool YSystemSoundCapture::start(QString *error)
{
    stop();
    m_stop = false;
    std::promise<QString> started;
    auto result = started.get_future();
    // started lives long enough because result.get() below blocks until run() has set the value,
    // and run() does not touch it after that.
    m_thread = std::thread([this, &started] { run(&started); });
    const QString why = result.get();
    // A failure value means run() has already returned, so this join does not wait.
    if (!why.isEmpty()) {
        m_thread.join();
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void YSystemSoundCapture::stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    {
        // The lock keeps run() from clearing and destroying the session between the check and
        // wakeup(). wakeup() makes iterate() return, so the loop sees m_stop.
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        if (m_session)
            m_session->wakeup();
    }
    m_thread.join();
}

void YSystemSoundCapture::run(std::promise<QString> *started)
{
    YPulseSession session("YantoLive system sound");
    QString why;
    if (!session.connect(g_timeoutMs, &why)) {
        started->set_value(QStringLiteral("无法连接声音服务: %1").arg(why));
        return;
    }
    const QString sink = session.defaultSinkName(g_timeoutMs, &why);
    const QString monitor = sink.isEmpty() ? QString() : monitorOfSink(session, sink);
    if (monitor.isEmpty()) {
        started->set_value(QStringLiteral("找不到系统声音的监听源: %1").arg(sink.isEmpty() ? why : sink));
        return;
    }
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, uint32_t(YAudioFormat::kSampleRate), uint8_t(YAudioFormat::kChannels)};
    pa_stream *stream = pa_stream_new(session.context(), "system sound", &sampleFormat, nullptr);
    if (!stream) {
        started->set_value(QStringLiteral("无法创建录音流: %1").arg(session.lastError()));
        return;
    }
    pa_stream_set_read_callback(
        stream, [](pa_stream *s, size_t, void *self) { static_cast<YSystemSoundCapture *>(self)->onReadable(s); }, this);
    // 20 ms transfers, but no latency adjustment: a low-latency monitor would
    // lower the output's own latency and make every player on it stutter.
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof(attr)); // (uint32_t)-1: server default
    attr.fragsize = uint32_t(YAudioFormat::kFrameBytes * 4);
    const QByteArray source = monitor.toUtf8();
    // Connects, then waits until the stream reaches a final state or the timeout passes, and
    // succeeds only if that state is READY. Each step runs only if the one before it held.
    const bool connected = pa_stream_connect_record(stream, source.constData(), &attr, PA_STREAM_NOFLAGS) >= 0
        && session.runUntil([stream] {
               const pa_stream_state_t st = pa_stream_get_state(stream);
               return st == PA_STREAM_READY || st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED;
           }, g_timeoutMs)
        && pa_stream_get_state(stream) == PA_STREAM_READY;
    if (!connected) {
        pa_stream_unref(stream);
        started->set_value(QStringLiteral("无法录制系统声音: %1").arg(session.lastError()));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        // The session is published before the success value, so a stop() issued right after
        // start() returns can still wake the loop.
        m_session = &session;
    }
    started->set_value(QString());
    while (!m_stop.load() && session.iterate()) {
    }
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        // Cleared before the local session is destroyed at the end of run(), so stop() never wakes
        // a session that no longer exists.
        m_session = nullptr;
    }
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

void YSystemSoundCapture::onReadable(pa_stream *stream)
{
    const void *data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) >= 0 && bytes > 0) {
        // Each 16-bit sample takes two bytes.
        const size_t samples = bytes / 2;
        const size_t old = m_pending.size();
        if (data) {
            m_pending.resize(old + samples);
            std::memcpy(m_pending.data() + old, data, samples * 2);
        } else {
            m_pending.resize(old + samples, 0); // a hole in the stream plays as silence
        }
        pa_stream_drop(stream);
    }
    size_t offset = 0;
    // Slices off whole frames and keeps the remainder for the next call: with 960-sample frames
    // and 2500 samples pending, two frames go out and 580 samples remain.
    while (m_pending.size() - offset >= size_t(YAudioFormat::kFrameSamples)) {
        deliver(YAudioFrame(m_pending.begin() + std::ptrdiff_t(offset),
                            m_pending.begin() + std::ptrdiff_t(offset + YAudioFormat::kFrameSamples)));
        offset += YAudioFormat::kFrameSamples;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
}
