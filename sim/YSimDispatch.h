#pragma once

#include "YSimUnit.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class YSimCore;
struct YSimHttpRequest;
struct YSimHttpReply;

// The business front door: one HTTP POST per request, dispatched by message name
// through a table. The session is checked here, once, and requests that do not
// decode are answered here too, so handlers only see well-formed requests of
// callers they may serve.
class YSimDispatch final
{
public:
    enum class Access {
        Anyone,            // sign-in steps
        SignedIn,          // a valid session
        SignedInOrExpired, // signing out of an expired session is still a sign-out
    };
    using Handler = std::function<YSimAnswer(const QByteArray &payload, YSimCaller &caller)>;

    explicit YSimDispatch(YSimCore &core) : m_core(core) {}

    void add(const QString &name, Access access, Handler handler);

    // Registers a handler under its request type's own name ("RoomCmd.enter");
    // a payload that does not decode is answered with state 4.
    template <typename Request, typename F>
    void on(Access access, F handler)
    {
        add(QString::fromStdString(Request::descriptor()->full_name()), access,
            [handler](const QByteArray &payload, YSimCaller &caller) -> YSimAnswer {
                Request request;
                if (!request.ParseFromArray(payload.constData(), payload.size()))
                    return YSimAnswer::withState(4);
                return handler(request, caller);
            });
    }

    bool handles(const QString &name) const { return m_handlers.contains(name); }
    QStringList names() const { return m_handlers.keys(); }
    YSimHttpReply handle(const YSimHttpRequest &request);

    static const QByteArray kSessionCookie;

private:
    struct Entry
    {
        Access access = Access::SignedIn;
        Handler handler;
    };
    YSimAnswer run(const QString &name, const QByteArray &payload, YSimCaller &caller);

    YSimCore &m_core;
    QHash<QString, Entry> m_handlers;
};
