#pragma once

#include <QElapsedTimer>
#include <QTest>

// True once value() has kept still for quietMs: what was already on its way
// has arrived, however slow the machine. False if it still changes after
// timeoutMs, as a stream that never stopped would.
template <typename F>
bool yStopsChanging(F value, int quietMs = 400, int timeoutMs = 10000)
{
    QElapsedTimer total;
    total.start();
    auto last = value();
    QElapsedTimer still;
    still.start();
    while (total.elapsed() < timeoutMs) {
        QTest::qWait(20);
        const auto now = value();
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}
