/*
 * Reads and sets the default PulseAudio sink's volume on a 0..100 scale. Each call opens a fresh
 * YPulseSession, finds the default sink and reads its current state through readSink. write then
 * sends unmute and volume requests and waits for each with runOperation. g_timeoutMs bounds each
 * wait separately, so one call can take several timeouts in total.
 */
#include "YSystemVolume.h"

#include "YPulseSession.h"

#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Atomic so that setTimeoutMs may change it while another thread is inside read or write.
std::atomic<int> g_timeoutMs{2000};

struct SinkState
{
    bool done = false;
    bool found = false;
    pa_cvolume volume{};
    bool muted = false;
};

bool readSink(YPulseSession &session, const QString &name, SinkState *state)
{
    pa_operation *op = pa_context_get_sink_info_by_name(
        session.context(), name.toUtf8().constData(),
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            auto *s = static_cast<SinkState *>(userdata);
            // A lookup delivers info callbacks followed by one end-of-list callback. Only the
            // end-of-list callback ends the wait, and a name with no matching sink ends with found
            // still false.
            if (eol != 0) {
                s->done = true;
                return;
            }
            if (info) {
                s->found = true;
                s->volume = info->volume;
                s->muted = info->mute != 0;
            }
        },
        state);
    if (!op)
        return false;
    const bool ok = session.runUntil([state] { return state->done; }, g_timeoutMs);
    if (!ok)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return ok && state->found;
}

// Waits until the operation is no longer running, then relies on the flag that onSuccess wrote
// when the server replied.
bool runOperation(YPulseSession &session, pa_operation *op, bool *success)
{
    if (!op)
        return false;
    const bool ok = session.runUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, g_timeoutMs);
    pa_operation_unref(op);
    return ok && *success;
}

void onSuccess(pa_context *, int success, void *userdata)
{
    *static_cast<bool *>(userdata) = success != 0;
}

// Opens the session and finds the default sink; false with a reason otherwise.
bool openDefaultSink(YPulseSession &session, QString *sink, QString *error)
{
    QString why;
    if (!session.connect(g_timeoutMs, &why)) {
        if (error)
            *error = QStringLiteral("无法连接声音服务: %1").arg(why);
        return false;
    }
    *sink = session.defaultSinkName(g_timeoutMs, &why);
    if (sink->isEmpty()) {
        if (error)
            *error = QStringLiteral("没有默认播放设备: %1").arg(why);
        return false;
    }
    return true;
}

} // namespace

void YSystemVolume::setTimeoutMs(int ms)
{
    g_timeoutMs = std::max(1, ms);
}

int YSystemVolume::read(bool *ok, QString *error)
{
    if (ok)
        *ok = false;
    YPulseSession session("YantoLive volume");
    QString sink;
    if (!openDefaultSink(session, &sink, error))
        return 0;
    SinkState state;
    if (!readSink(session, sink, &state)) {
        if (error)
            *error = QStringLiteral("读取系统音量失败: %1").arg(sink);
        return 0;
    }
    if (ok)
        *ok = true;
    // Rounded, so that a level just written reads back unchanged.
    const pa_volume_t avg = pa_cvolume_avg(&state.volume);
    // Example: writing 0.29 stores lround(0.29 × 65536) = 19005. Reading then gives (1900500 +
    // 32768) / 65536 = 29, where plain truncation would give 28.
    return int(std::min<qint64>(100, (qint64(avg) * 100 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM));
}

bool YSystemVolume::write(double level, Mode mode, QString *error)
{
    pa_volume_t target;
    if (mode == Mode::Scalar) {
        if (!std::isfinite(level))
            level = 0.0;
        // NaN or infinity becomes silence. The level is clamped before scaling, so 1.0 maps to
        // exactly the normal volume.
        target = pa_volume_t(std::lround(std::clamp(level, 0.0, 1.0) * PA_VOLUME_NORM));
    } else if (mode == Mode::Decibel) {
        // Decibel levels above 0 dB are capped at the normal volume, as in scalar mode.
        target = std::min<pa_volume_t>(PA_VOLUME_NORM, pa_sw_volume_from_dB(level));
    } else {
        if (error)
            *error = QStringLiteral("未知的音量模式 %1").arg(int(mode));
        return false;
    }
    YPulseSession session("YantoLive volume");
    QString sink;
    if (!openDefaultSink(session, &sink, error))
        return false;
    SinkState state;
    if (!readSink(session, sink, &state)) {
        if (error)
            *error = QStringLiteral("读取系统音量失败: %1").arg(sink);
        return false;
    }
    const QByteArray name = sink.toUtf8();
    bool success = false;
    // Unmuting is sent only when the sink was muted, and a failure returns before the level
    // changes.
    if (state.muted
        && !runOperation(session, pa_context_set_sink_mute_by_name(session.context(), name.constData(), 0, onSuccess, &success),
                         &success)) {
        if (error)
            *error = QStringLiteral("取消静音失败: %1").arg(sink);
        return false;
    }
    pa_cvolume volume = state.volume;
    // Every channel gets the same target. A sink reported with no channels is set as one channel
    // so that the volume stays valid.
    pa_cvolume_set(&volume, volume.channels ? volume.channels : 1, target);
    success = false;
    if (!runOperation(session, pa_context_set_sink_volume_by_name(session.context(), name.constData(), &volume, onSuccess, &success),
                      &success)) {
        if (error)
            *error = QStringLiteral("设置系统音量失败: %1").arg(sink);
        return false;
    }
    return true;
}
