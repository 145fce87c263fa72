/*
 * Turns control-port HTTP requests into calls from a name-to-function table and wraps every
 * outcome as a compact JSON reply. handle() checks each request in a fixed order before looking up
 * the name after "/control/": the peer is loopback, the Host names the loopback endpoint on the
 * port given to setPort(), there is no Origin header, the method is POST, the path is under
 * /control/, and the body is empty or a JSON object. invoke() does the same lookup with no checks.
 * The static helpers build the {"ok": ...} answers and read typed arguments for registered calls.
 */
#include "YSimControl.h"

#include "YSimHttp.h"

#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace {

YSimHttpReply jsonAnswer(int status, const QJsonObject &object)
{
    YSimHttpReply reply;
    reply.status = status;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

// A browser page may post to a loopback port; only our own tools and tests may
// drive the controls, and they name the endpoint itself and send no Origin.
bool hostIsOurs(const QByteArray &host, quint16 port)
{
    // With port 8123 the suffix is ":8123", so "localhost" and "localhost:8123" pass while
    // "localhost:9000" does not.
    const QByteArray suffix = ':' + QByteArray::number(port);
    for (const char *name : {"127.0.0.1", "localhost", "[::1]"}) {
        // The comparison is exact and case-sensitive, so "LOCALHOST" or a trailing dot is refused.
        if (host == name || host == name + suffix)
            return true;
    }
    return false;
}

} // namespace

void YSimControl::addCall(const QString &name, Call call)
{
    // QHash::insert replaces an earlier call of the same name, so the last unit to register a name
    // wins.
    m_calls.insert(name, std::move(call));
}

YSimHttpReply YSimControl::invoke(const QString &name, const QJsonObject &args) const
{
    const auto it = m_calls.constFind(name);
    if (it == m_calls.constEnd())
        return error(404, QStringLiteral("unknown call"));
    return (*it)(args);
}

YSimHttpReply YSimControl::ok(const QJsonObject &extra)
{
    // "ok" is inserted after the copy, so an "ok" key in extra is overwritten with true.
    QJsonObject o = extra;
    o.insert(QStringLiteral("ok"), true);
    return jsonAnswer(200, o);
}

YSimHttpReply YSimControl::error(int httpStatus, const QString &text)
{
    return jsonAnswer(httpStatus, {{"ok", false}, {"error", text}});
}

bool YSimControl::stringArg(const QJsonObject &args, const QString &key, QString *out, QString *error)
{
    const QJsonValue v = args.value(key);
    // A missing or null key succeeds with an empty string, so the caller cannot tell it apart from
    // "".
    if (v.isUndefined() || v.isNull()) {
        out->clear();
        return true;
    }
    if (!v.isString()) {
        *error = QStringLiteral("%1 must be a string").arg(key);
        return false;
    }
    *out = v.toString();
    return true;
}

bool YSimControl::intArg(const QJsonObject &args, const QString &key, qint64 *out, QString *error,
                         qint64 min, qint64 max)
{
    const QJsonValue v = args.value(key);
    // The caller must set *out to its default before the call.
    if (v.isUndefined() || v.isNull())
        return true; // *out keeps its default
    // Non-numbers give NaN, which fails the check. With min 0 and max 100, the value 100 passes,
    // while 100.5, -1 and "5" are refused.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || std::isnan(d) || d != std::floor(d) || d < double(min) || d > double(max)) {
        *error = QStringLiteral("%1 must be a whole number from %2 to %3").arg(key).arg(min).arg(max);
        return false;
    }
    *out = qint64(d);
    return true;
}

YSimHttpReply YSimControl::handle(const YSimHttpRequest &request)
{
    // Every refusal before the method check is 403, so a caller can tell a blocked origin from a
    // wrong method (405) or name (404).
    if (!request.peer.isLoopback())
        return error(403, QStringLiteral("loopback only"));
    if (!hostIsOurs(request.header("host"), m_port))
        return error(403, QStringLiteral("foreign Host"));
    if (request.headers.contains("origin"))
        return error(403, QStringLiteral("requests from web pages are refused"));
    if (request.method != "POST")
        return error(405, QStringLiteral("POST a JSON object"));
    if (!request.path.startsWith("/control/"))
        return error(404, QStringLiteral("unknown call"));
    QJsonObject args;
    // An empty or whitespace-only body means no arguments, so callers need not send {}.
    if (!request.body.trimmed().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        if (!doc.isObject())
            return error(400, QStringLiteral("body is not a JSON object"));
        args = doc.object();
    }
    // Everything after the prefix is the name: "/control/update-publish" gives "update-publish",
    // and any further slashes stay in the name.
    const QString name = QString::fromUtf8(request.path.mid(int(qstrlen("/control/"))));
    const auto it = m_calls.constFind(name);
    if (it == m_calls.constEnd())
        return error(404, QStringLiteral("unknown call"));
    return (*it)(args);
}
