// A program that sets the crash reporter up like the client does and then
// crashes in the way its first argument names, or ("start <send|discard>")
// starts again and answers the offer of earlier reports.

#include "MiniDmpSender.h"
#include "YCrashReportAnswerer.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Kept in a volatile global, so the faulting write uses an address loaded at run time.
volatile uintptr_t g_badAddress = 16;

__attribute__((noinline)) void yantoCrashTestFault()
{
    *reinterpret_cast<volatile int *>(g_badAddress) = 42;
    // Reached only if the write did not end the process, so this output shows that the fault did
    // not happen.
    std::puts("still alive");
}

// Answers the reporter's offer of earlier reports with the choice named on the command line, then
// ends the event loop.
class ChildAnswerer final : public YCrashReportAnswerer
{
public:
    explicit ChildAnswerer(bool send) : m_send(send) {}
    YCrashReportChoice ask(const YCrashReportOffer &offer) override
    {
        // Lets the check queued in main tell whether any offer was made.
        asked = true;
        std::printf("offered %d name=%s\n", int(offer.reports.size()), offer.userName.toUtf8().constData());
        YCrashReportChoice c;
        c.action = m_send ? YCrashReportChoice::Send : YCrashReportChoice::Discard;
        c.userName = offer.userName;
        c.userEmail = offer.userEmail;
        c.userDescription = offer.userDescription;
        // With Discard, a queued quit ends the loop after ask returns. With Send, finished ends
        // it.
        if (!m_send)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return c;
    }
    void finished(int sent, int total, const QString &error) override
    {
        std::printf("sent %d of %d %s\n", sent, total, error.toUtf8().constData());
        std::fflush(stdout);
        // Exits with 0 only when every offered report was sent, otherwise with 3.
        QCoreApplication::exit(sent == total ? 0 : 3);
    }

    bool asked = false;

private:
    bool m_send;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Without a mode, exits with 2 before anything is set up.
    if (argc < 2)
        return 2;
    const QByteArray mode = argv[1];
    const std::wstring version = L"1.0.0.7";
    // Set up before the mode is read, so every crash mode below happens with the reporter in
    // place.
    auto sender = std::make_shared<MiniDmpSender>(L"yantolive", L"YantoLive", version.c_str(), nullptr, 0x2010);
    sender->setGuardByteBufferSize(20971520);
    sender->setDefaultUserName(L"名字");
    sender->setDefaultUserEmail(L"邮箱");
    sender->setDefaultUserDescription(L"这个问题是怎么触发的");

    if (mode == "start" && argc >= 4) {
        ChildAnswerer answerer(std::strcmp(argv[2], "send") == 0);
        ySetCrashReportAnswerer(&answerer);
        sender->setCollectorUrl(QUrl(QString::fromLocal8Bit(argv[3])));
        // Runs after the offer the constructor queued: nothing offered, nothing to wait for.
        QTimer::singleShot(0, &app, [&answerer] {
            if (!answerer.asked)
                QCoreApplication::exit(4);
        });
        // Ends a run that never gets an answer with exit code 5.
        QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(5); });
        const int rc = app.exec();
        // Unregisters the answerer before it goes out of scope.
        ySetCrashReportAnswerer(nullptr);
        return rc;
    }
    // "test-report" writes a report without crashing and exits with 0 on success or 1 on failure.
    if (mode == "segv")
        yantoCrashTestFault();
    else if (mode == "abort")
        std::abort();
    else if (mode == "raise-ill")
        std::raise(SIGILL);
    else if (mode == "raise-fpe")
        std::raise(SIGFPE);
    else if (mode == "thread-segv")
        std::thread([] { yantoCrashTestFault(); }).join();
    else if (mode == "test-report")
        return sender->writeTestReport() ? 0 : 1;
    // An unknown mode, or a crash mode that did not end the process, exits with 0.
    return 0;
}
