/*
 * Turns SIGTERM, SIGINT and SIGHUP into a QCoreApplication::quit call through a self-pipe. The
 * handler writes one byte, and a socket notifier on the read end drains the pipe and quits from
 * the event loop.
 */
#include "YQuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    // Only async-signal-safe work here; the event loop does the rest.
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
}
} // namespace

bool installQuitOnSignals()
{
    auto *app = QCoreApplication::instance();
    // A second call returns false, since the pipe already exists.
    if (!app || g_pipe[0] >= 0)
        return false;
    if (::pipe(g_pipe) != 0)
        return false;
    // Non-blocking ends keep the handler's write and the drain loop from ever stalling.
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char buf[16];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });

    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    return true;
}
