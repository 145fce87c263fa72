#pragma once

#include <QtCore/QString>

#include <functional>

struct pa_context;
struct pa_mainloop;

// One synchronous connection to the PulseAudio server named by the
// environment (or the user's default). Never spawns a server: without one,
// connect() fails at once with a readable reason.
class YPulseSession final
{
public:
    explicit YPulseSession(const char *clientName);
    ~YPulseSession();
    YPulseSession(const YPulseSession &) = delete;
    YPulseSession &operator=(const YPulseSession &) = delete;

    bool connect(int timeoutMs, QString *error);
    // Iterates the main loop until done() holds. False when the deadline
    // passes or the connection breaks first.
    bool runUntil(const std::function<bool()> &done, int timeoutMs);
    // Iterates once, blocking until something happens or wakeup() is called.
    bool iterate();
    // Thread-safe: makes a blocked iterate() return.
    void wakeup();
    QString defaultSinkName(int timeoutMs, QString *error);
    QString lastError() const;

    pa_context *context() const { return m_context; }
    pa_mainloop *loop() const { return m_loop; }

private:
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};
