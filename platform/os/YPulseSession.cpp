/*
 * Wraps one PulseAudio context and its own main loop so that callers can wait synchronously for
 * server replies. Construction only allocates. connect() must succeed before defaultSinkName or
 * any other context request. Every wait goes through runUntil, which drives the loop until a
 * condition holds, the connection dies or the time runs out.
 */
#include "YPulseSession.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <QtCore/QElapsedTimer>

YPulseSession::YPulseSession(const char *clientName)
{
    // If either allocation fails, m_context stays null, and connect() reports that case instead of
    // using it.
    m_loop = pa_mainloop_new();
    if (m_loop)
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), clientName);
}

// The context is released before the loop whose API it was created with.
YPulseSession::~YPulseSession()
{
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_mainloop_free(m_loop);
}

QString YPulseSession::lastError() const
{
    return m_context ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context))) : QStringLiteral("no PulseAudio context");
}

bool YPulseSession::connect(int timeoutMs, QString *error)
{
    if (!m_context) {
        if (error)
            *error = QStringLiteral("PulseAudio client could not be created");
        return false;
    }
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (error)
            *error = lastError();
        return false;
    }
    // Connection progress is only observed by running the loop, so the state is polled between
    // iterations.
    const bool ready = runUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }, timeoutMs);
    if (!ready && error)
        *error = pa_context_get_state(m_context) == PA_CONTEXT_FAILED ? lastError()
                                                                      : QStringLiteral("PulseAudio server did not answer");
    return ready;
}

bool YPulseSession::runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            return false;
        // Remaining time in milliseconds. prepare takes microseconds, so 1650 ms left waits at
        // most 1 650 000 µs in this pass.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        if (pa_mainloop_prepare(m_loop, int(left * 1000)) < 0 || pa_mainloop_poll(m_loop) < 0
            || pa_mainloop_dispatch(m_loop) < 0)
            return false;
    }
    return true;
}

// Blocks until at least one event is handled; a negative result means the loop failed or was told
// to quit.
bool YPulseSession::iterate()
{
    return pa_mainloop_iterate(m_loop, 1, nullptr) >= 0;
}

void YPulseSession::wakeup()
{
    pa_mainloop_wakeup(m_loop);
}

QString YPulseSession::defaultSinkName(int timeoutMs, QString *error)
{
    struct Result
    {
        bool done = false;
        QString name;
    } result;
    pa_operation *op = pa_context_get_server_info(
        m_context,
        [](pa_context *, const pa_server_info *info, void *userdata) {
            auto *r = static_cast<Result *>(userdata);
            if (info && info->default_sink_name)
                r->name = QString::fromUtf8(info->default_sink_name);
            r->done = true;
        },
        &result);
    if (!op) {
        if (error)
            *error = lastError();
        return {};
    }
    const bool ok = runUntil([&result] { return result.done; }, timeoutMs);
    // Cancelling stops the callback from later writing into result, which lives on this stack
    // frame.
    if (!ok)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    // A reply without a default sink name counts as answered, so the reason given is the missing
    // device.
    if (error && result.name.isEmpty())
        *error = ok ? QStringLiteral("no default output device") : QStringLiteral("PulseAudio server did not answer");
    return result.name;
}
