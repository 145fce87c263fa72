// Waiting on a promise while the application is quitting: every event loop then
// returns at once, so the wait must go on processing events instead of spinning on
// a loop that never runs the handler. Its own program: the quitting state is global.

#include "QPromise.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

class TestQPromiseQuitting final : public QObject
{
    Q_OBJECT

private slots:
    void waitSettlesWhileQuitting();
};

void TestQPromiseQuitting::waitSettlesWhileQuitting()
{
    // A wait that never returns would hang the run: end it with a message instead.
    std::atomic<bool> settled{false};
    std::thread watchdog([&settled] {
        for (int i = 0; i < 200 && !settled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!settled) {
            std::fprintf(stderr, "FAIL: wait() did not return while the application was quitting\n");
            std::_Exit(1);
        }
    });

    QtPromise::QPromise<int> later([](const QtPromise::QPromiseResolve<int> &resolve,
                                      const QtPromise::QPromiseReject<int> &) {
        QTimer::singleShot(100, [resolve] { resolve(5); });
    });
    int value = 0;
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpuBefore = std::clock();
    QCoreApplication::exit(0);
    later.then([&value](int v) { value = v; }).wait();
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    settled = true;
    watchdog.join();
    QCOMPARE(value, 5);
    // It slept until the timer came instead of burning the processor meanwhile.
    QVERIFY2(cpuMs < 0.5 * double(wall.elapsed()), qPrintable(QStringLiteral("cpu %1 ms of %2 ms").arg(cpuMs).arg(wall.elapsed())));

    // Leave the application as it was: exec() clears the quitting state.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

QTEST_GUILESS_MAIN(TestQPromiseQuitting)
#include "tst_qpromise_quitting.moc"
