#pragma once

// Measures how long the calling thread's event loop stood still at the most while
// a test waits: a window that must stay responsive keeps this short.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class YLoopStall final
{
public:
    YLoopStall()
    {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_longest = qMax(m_longest, m_sinceTick.restart()); });
        m_sinceTick.start();
        m_ticker.start(10);
    }
    // The longest gap between two turns so far, the current one included.
    qint64 longestMs() const { return qMax(m_longest, m_sinceTick.elapsed()); }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
