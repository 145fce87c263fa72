/*
 * Holds the test controls and applies them to each request before the server's own handler runs.
 * intercept first drops resends of a request aborted within the last two seconds. It then walks
 * the controls in list order: the delays of all matching controls add up, and the first matching
 * abort or status control answers the request. An abort answer is remembered by a fingerprint of
 * the request, so abortedBefore can recognise its resends.
 */
#include "YSimFaults.h"

#include "YSimHttp.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>

namespace {

// Identifies a resend by peer address, method, target, cookies and body. The peer's port is not
// part of it, because a resend arrives on a new connection.
QByteArray fingerprint(const YSimHttpRequest &request)
{
    return QCryptographicHash::hash(request.peer.toString().toUtf8() + '\n' + request.method + ' ' + request.target
                                        + '\n' + request.header("cookie") + '\n' + request.body,
                                    QCryptographicHash::Sha1);
}

// Time allowed since the last sighting of an aborted request for a repeat to count as its resend.
constexpr qint64 kResendWindowMs = 2000;

} // namespace

bool YSimFaults::add(const QString &target, Kind kind, int value, int count)
{
    if (kind == Delay && value <= 0) {
        // A zero delay lifts the delays of that target.
        for (int i = m_faults.size() - 1; i >= 0; --i) {
            if (m_faults[i].kind == Delay && m_faults[i].target == target)
                m_faults.removeAt(i);
        }
        return true;
    }
    // The limit applies only to adding; lifting delays above works even when the list is full.
    if (m_faults.size() >= kMaxFaults)
        return false;
    if (kind == Delay)
        value = std::min(value, kMaxDelayMs);
    // A count of zero or less is stored as -1 and never counts down. A count of 2 answers two
    // requests and then removes itself.
    m_faults.append(Fault{target, kind, value, count <= 0 ? -1 : count});
    return true;
}

bool YSimFaults::apply(const QString &name, const QByteArray &path, YSimHttpReply *reply)
{
    // Matching: * matches everything, a target starting with / is a path prefix, and anything else
    // must equal the message name. An empty name matches only those first two kinds.
    auto matches = [&](const Fault &f) {
        if (f.target == QLatin1String("*"))
            return true;
        if (f.target.startsWith(QLatin1Char('/')))
            return path.startsWith(f.target.toUtf8());
        return !name.isEmpty() && f.target == name;
    };
    bool answered = false;
    for (int i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        if (!matches(f))
            continue;
        if (f.kind == Delay) {
            // Summed in 64 bits and capped: several controls never wrap around.
            reply->delayMs = int(std::min<qint64>(qint64(reply->delayMs) + f.value, kMaxDelayMs));
        } else if (!answered) {
            answered = true;
            if (f.kind == Abort) {
                reply->abort = true;
            } else {
                // A status control replaces the whole reply but keeps the delay summed so far. For
                // example, a 500 after a 300 ms delay still waits 300 ms, and later matching
                // delays keep adding to it.
                const int delay = reply->delayMs;
                *reply = YSimHttpReply::plain(f.value, "simulated failure");
                reply->delayMs = delay;
            }
        } else {
            // Once the request is answered, further abort and status controls are skipped and keep
            // their remaining count.
            continue;
        }
        // Only controls that took effect count down. The i-- makes the loop visit the control that
        // moved into the freed index.
        if (f.remaining > 0 && --f.remaining == 0)
            m_faults.removeAt(i--);
    }
    if (answered)
        reply->logNote = (name.isEmpty() ? QByteArray() : name.toUtf8() + ' ') + "(test control)";
    return answered;
}

bool YSimFaults::abortedBefore(const YSimHttpRequest &request, YSimHttpReply *reply)
{
    // Old entries are pruned first. A match refreshes its time, so a run of resends, each within
    // two seconds of the one before, keeps being dropped.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_abortedRequests.begin(); it != m_abortedRequests.end();) {
        if (now - it.value() > kResendWindowMs)
            it = m_abortedRequests.erase(it);
        else
            ++it;
    }
    const QByteArray key = fingerprint(request);
    if (!m_abortedRequests.contains(key))
        return false;
    m_abortedRequests.insert(key, now);
    reply->abort = true;
    reply->logNote = "(resend of an aborted request)";
    return true;
}

void YSimFaults::rememberAbort(const YSimHttpRequest &request, const YSimHttpReply &reply)
{
    // Only abort answers are remembered; status failures let a resend through to the controls
    // again.
    if (reply.abort)
        m_abortedRequests.insert(fingerprint(request), QDateTime::currentMSecsSinceEpoch());
}

bool YSimFaults::intercept(const QString &name, const YSimHttpRequest &request, YSimHttpReply *reply)
{
    // The resend check runs first, so a resend never consumes a count of the controls.
    if (abortedBefore(request, reply))
        return true;
    if (apply(name, request.path, reply)) {
        rememberAbort(request, *reply);
        return true;
    }
    return false;
}
