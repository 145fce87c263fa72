#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

struct YSimHttpRequest;
struct YSimHttpReply;

// Test controls that make requests slow, fail or vanish. A target is a message
// name ("UserCmd.login"), a URL path prefix ("/app/data/") or "*" for every request.
class YSimFaults final
{
public:
    enum Kind { Delay, Abort, Status };
    // One control's delay, and what all delays of one request add up to; both
    // are bounded so that no sum of controls overflows a timer.
    static constexpr int kMaxDelayMs = 10 * 60 * 1000;
    // Controls in force at once; every request walks them all.
    static constexpr int kMaxFaults = 1000;

    // count -1 (or 0): until cleared. A delay of 0 ms lifts the target's delays.
    // False when kMaxFaults are in force already.
    bool add(const QString &target, Kind kind, int value, int count);
    void clear() { m_faults.clear(); }

    // Applies the matching faults to a request: adds delays to reply->delayMs and
    // returns true when an abort or a failure status answers it instead.
    bool apply(const QString &name, const QByteArray &path, YSimHttpReply *reply);

    // Qt and other HTTP clients send a request again, once or twice, when its
    // connection drops before any answer. An aborted request must fail for the
    // client, so its resends are dropped as well.
    bool abortedBefore(const YSimHttpRequest &request, YSimHttpReply *reply);
    void rememberAbort(const YSimHttpRequest &request, const YSimHttpReply &reply);

    // Everything a front door does before its own work; true when answered.
    bool intercept(const QString &name, const YSimHttpRequest &request, YSimHttpReply *reply);

private:
    struct Fault
    {
        QString target;
        Kind kind = Delay;
        int value = 0;
        int remaining = -1;
    };
    QList<Fault> m_faults;
    QHash<QByteArray, qint64> m_abortedRequests; // request fingerprint, when
};
