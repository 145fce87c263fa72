#pragma once

// Waits until the client has no request in flight, then lets the answers' signals run.

#include "YHttpComm.h"

#include <QtTest>

inline void drain()
{
    QTRY_COMPARE_WITH_TIMEOUT(YHttpComm::instance()->pendingCount(), 0, 10000);
    QTest::qWait(20);
}
