#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

struct YSimHttpRequest;
struct YSimHttpReply;

// The test control endpoint: http://127.0.0.1:<port>/control/<call>, POST with a
// JSON object. Calls are looked up in a table; every unit adds its own with
// addCall(), so a new unit plugs in without touching this one.
class YSimControl final
{
public:
    using Call = std::function<YSimHttpReply(const QJsonObject &args)>;

    void addCall(const QString &name, Call call);
    bool hasCall(const QString &name) const { return m_calls.contains(name); }
    QStringList calls() const { return m_calls.keys(); }
    // Runs a call without the HTTP checks: for callers inside the process.
    YSimHttpReply invoke(const QString &name, const QJsonObject &args) const;

    // The port the endpoint listens on; requests naming another Host are refused.
    void setPort(quint16 port) { m_port = port; }
    YSimHttpReply handle(const YSimHttpRequest &request);

    // Answers: {"ok": true, ...extra} or an HTTP error with {"ok": false, "error": text}.
    static YSimHttpReply ok(const QJsonObject &extra = {});
    static YSimHttpReply error(int httpStatus, const QString &text);

    // Argument readers that refuse a value of the wrong JSON type instead of
    // reading it as empty (an empty user id means "everybody" for some calls).
    // False and *error set when the key is present with another type.
    static bool stringArg(const QJsonObject &args, const QString &key, QString *out, QString *error);
    static bool intArg(const QJsonObject &args, const QString &key, qint64 *out, QString *error,
                       qint64 min, qint64 max);

private:
    QHash<QString, Call> m_calls;
    quint16 m_port = 0;
};
