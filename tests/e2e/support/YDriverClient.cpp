/*
 * Talks to the program's test driver over a local socket. `call` writes one compact JSON object
 * per line, tagged with an op and a fresh id, then reads newline-ended answers into a buffer until
 * one carries that id. The named helpers are thin wrappers that pick one field out of such an
 * answer. `waitUntil` polls a condition while `QTest::qWait` keeps events flowing, and `connectTo`
 * uses it to retry while the program starts. `m_buffer` and `m_nextId` persist across calls, so a
 * late answer to an earlier timed-out call is read and dropped by a later one.
 */
#include "YDriverClient.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPoint>
#include <QSize>
#include <QTest>

bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int stepMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is checked before the clock, so it runs at least once even with timeoutMs 0,
    // and a true after the last wait still counts as success.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(stepMs);
    }
    return true;
}

bool YDriverClient::connectTo(const QString &socketName, int timeoutMs)
{
    return waitUntil([&] {
        // Each try starts from a fresh socket: abort drops a failed or half-open attempt so
        // connectToServer can be called again.
        m_socket.abort();
        m_socket.connectToServer(socketName);
        return m_socket.waitForConnected(500);
    }, timeoutMs, 200);
}

QJsonObject YDriverClient::call(const QString &op, QJsonObject args, int timeoutMs)
{
    // Ids start at 1 and only grow, so each request can be matched to its own answer line.
    const int id = ++m_nextId;
    args.insert("op", op);
    args.insert("id", id);
    m_socket.write(QJsonDocument(args).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Lines already buffered are consumed before any new wait, so data read during an earlier
        // call is looked at first.
        const int end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QJsonObject answer = QJsonDocument::fromJson(m_buffer.left(end)).object();
            // The line is removed before its id is checked, so a stale answer is discarded rather
            // than seen again.
            m_buffer.remove(0, end + 1);
            if (answer.value("id").toInt() != id)
                continue; // an answer to a call that timed out earlier
            // lastError becomes the answer's error field, empty when it has none, so every
            // answered call resets it.
            m_lastError = answer.value("error").toString();
            return answer;
        }
        // A dropped connection ends the wait at once instead of running on to the deadline.
        if (deadline.hasExpired() || m_socket.state() != QLocalSocket::ConnectedState)
            break;
        // The wait is clamped to at least 1 ms so it is never 0 or a negative, endless wait.
        if (m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            m_buffer.append(m_socket.readAll());
    }
    // On a timeout or lost connection the result looks like a driver failure, so the wrappers' ok,
    // found and similar fields read false or empty.
    m_lastError = QStringLiteral("no answer to %1").arg(op);
    return {{"ok", false}, {"error", m_lastError}};
}

bool YDriverClient::exists(const QString &name)
{
    return call("find", {{"name", name}}).value("found").toBool();
}

bool YDriverClient::visible(const QString &name)
{
    const QJsonObject a = call("find", {{"name", name}});
    // Both found and the widget's visible flag must be true; a missing widget object reads as not
    // visible.
    return a.value("found").toBool() && a.value("widget").toObject().value("visible").toBool();
}

bool YDriverClient::click(const QString &name, const QJsonObject &extra)
{
    // extra is copied and name is then set, replacing any name key extra carries.
    QJsonObject args = extra;
    args.insert("name", name);
    return call("click", args).value("ok").toBool();
}

bool YDriverClient::type(const QString &name, const QString &text, bool clear)
{
    return call("type", {{"name", name}, {"text", text}, {"clear", clear}}).value("ok").toBool();
}

bool YDriverClient::key(const QString &name, const QString &keyName)
{
    // The type op is reused with a key instead of text, and clear false keeps the field's content.
    return call("type", {{"name", name}, {"key", keyName}, {"clear", false}}).value("ok").toBool();
}

QString YDriverClient::text(const QString &name)
{
    return call("text", {{"name", name}}).value("text").toString();
}

QStringList YDriverClient::texts(const QString &name)
{
    QStringList out;
    for (const QJsonValue &v : call("texts", {{"name", name}}).value("texts").toArray())
        out << v.toString();
    return out;
}

QJsonArray YDriverClient::items(const QString &name)
{
    return call("items", {{"name", name}}).value("items").toArray();
}

QJsonValue YDriverClient::property(const QString &name, const QString &property)
{
    return call("property", {{"name", name}, {"property", property}}).value("value");
}

QJsonArray YDriverClient::dialogs(bool clear)
{
    return call("dialogs", {{"clear", clear}}).value("dialogs").toArray();
}

QStringList YDriverClient::windowNames()
{
    QStringList out;
    for (const QJsonValue &v : call("windows").value("windows").toArray())
        out << v.toObject().value("name").toString();
    return out;
}

QStringList YDriverClient::menuItems()
{
    QStringList out;
    for (const QJsonValue &v : call("menu").value("items").toArray())
        out << v.toString();
    return out;
}

bool YDriverClient::triggerMenu(const QString &text)
{
    return call("menu", {{"trigger", text}}).value("ok").toBool();
}

QStringList YDriverClient::pixels(const QString &name, const QList<QPoint> &points, QSize *size)
{
    QJsonArray pts;
    // Each point is sent as a two-element [x, y] array.
    for (const QPoint &p : points)
        pts.append(QJsonArray{p.x(), p.y()});
    const QJsonObject a = call("grab", {{"name", name}, {"points", pts}});
    // size becomes 0x0 when the answer lacks width and height, for example after a timeout.
    if (size)
        *size = QSize(a.value("width").toInt(), a.value("height").toInt());
    QStringList out;
    for (const QJsonValue &v : a.value("colors").toArray())
        out << v.toString();
    return out;
}
