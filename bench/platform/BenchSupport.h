// Shared by the live SDK and relay measuring programs.
#pragma once

#include "YLiveRelay.h"

#include <QThread>

#include <cstdlib>
#include <cstring>

namespace bench {

inline int intArg(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

// The relay on a thread of its own, trusting every signature and room, on a
// free loopback port. port() is 0 when it did not start.
class ThreadedRelay
{
public:
    ThreadedRelay()
    {
        m_thread.start();
        YLiveRelayHooks hooks;
        hooks.verifySignature = [](const QString &, const QString &) { return true; };
        hooks.hasEnteredRoom = [](const QString &, const QString &) { return true; };
        m_relay = new YLiveRelay(hooks);
        m_relay->moveToThread(&m_thread);
        YLiveRelay *relay = m_relay;
        quint16 &port = m_port;
        QMetaObject::invokeMethod(relay, [relay, &port] {
            YLiveRelayConfig config;
            config.port = 0;
            if (relay->start(config, nullptr))
                port = relay->port();
        }, Qt::BlockingQueuedConnection);
    }
    ~ThreadedRelay() { stop(); }
    ThreadedRelay(const ThreadedRelay &) = delete;
    ThreadedRelay &operator=(const ThreadedRelay &) = delete;

    quint16 port() const { return m_port; }

    // The relay is deleted on its own thread.
    void stop()
    {
        if (m_relay) {
            YLiveRelay *relay = m_relay;
            m_relay = nullptr;
            QMetaObject::invokeMethod(relay, [relay] { delete relay; }, Qt::BlockingQueuedConnection);
        }
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    YLiveRelay *m_relay = nullptr;
    quint16 m_port = 0;
};

} // namespace bench
