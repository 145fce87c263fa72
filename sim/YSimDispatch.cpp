/*
 * Turns one HTTP request into one business reply. handle decodes the packet and names its message
 * first, then lets the fault injector take over or set a delay. It then rejects wrong paths,
 * methods and bodies, resolves the session cookie into a caller state and hands off to run, which
 * looks the name up and enforces the handler's access rule. The answer's message is framed with
 * its own id and the request's packet number, and every reply built after the fault check carries
 * the fault delay.
 */
#include "YSimDispatch.h"

#include "YSimCore.h"
#include "YSimFaults.h"
#include "YSimHttp.h"
#include "YSimWire.h"
#include "YSimStatus.h"

#include <QDateTime>

#include <google/protobuf/message.h>

const QByteArray YSimDispatch::kSessionCookie = "YSESSION";

// QHash::insert replaces an entry of the same name, so the last registration wins.
void YSimDispatch::add(const QString &name, Access access, Handler handler)
{
    m_handlers.insert(name, Entry{access, std::move(handler)});
}

YSimAnswer YSimDispatch::run(const QString &name, const QByteArray &payload, YSimCaller &caller)
{
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.constEnd())
        return YSimAnswer::withState(YSimState::UnknownProtocol);
    switch (it->access) {
    case Access::Anyone:
        break;
    case Access::SignedIn:
        // A refused caller gets its own session state as the answer state.
        if (caller.sessionState != YSimState::Ok)
            return YSimAnswer::withState(caller.sessionState);
        break;
    // SessionTimeLimit gets through, but handle fills userId and sessionId only for a live
    // session, so these handlers see both empty.
    case Access::SignedInOrExpired:
        if (caller.sessionState != YSimState::Ok && caller.sessionState != YSimState::SessionTimeLimit)
            return YSimAnswer::withState(caller.sessionState);
        break;
    }
    return it->handler(payload, caller);
}

YSimHttpReply YSimDispatch::handle(const YSimHttpRequest &request)
{
    YSimWire::ClientPacket packet;
    const bool isPacket = YSimWire::parseRequestBody(request.body, &packet);
    // The name is found before the fault check so that faults can match on it; it is empty when
    // the body is not a packet.
    const QString name = isPacket ? m_core.ids().name(packet.protoId) : QString();

    YSimHttpReply faults;
    if (m_core.faults().intercept(name, request, &faults))
        return faults;
    auto plain = [&faults](int status, const QByteArray &text) {
        YSimHttpReply r = YSimHttpReply::plain(status, text);
        r.delayMs = faults.delayMs;
        return r;
    };
    if (request.path != m_core.config().businessPath.toUtf8())
        return plain(404, "not found");
    if (request.method != "POST")
        return plain(405, "POST only");
    if (!isPacket)
        return plain(400, "not a packet");

    YSimCaller caller;
    caller.request = &request;
    const QString sessionId = QString::fromLatin1(request.cookie(kSessionCookie));
    QString sessionUser;
    const auto session = m_core.store().accounts().sessionUser(sessionId, &sessionUser);
    // An expiry equal to the current time already counts as expired.
    if (!session || session->ended) {
        caller.sessionState = YSimState::NotSignedIn;
    } else if (session->sessionExpiresMs <= QDateTime::currentMSecsSinceEpoch()) {
        caller.sessionState = YSimState::SessionTimeLimit;
    } else {
        caller.sessionState = YSimState::Ok;
        caller.userId = sessionUser;
        caller.sessionId = sessionId;
    }

    YSimAnswer answer = run(name, packet.payload, caller);

    quint16 replyId = 0;
    QByteArray payload;
    if (answer.message) {
        replyId = m_core.ids().id(QString::fromStdString(answer.message->GetDescriptor()->full_name()));
        payload = QByteArray::fromStdString(answer.message->SerializeAsString());
        // A reply type without an id is answered as ServerError with no payload, rather than under
        // id 0.
        if (replyId == 0) {
            answer.state = YSimState::ServerError;
            payload.clear();
        }
    }
    YSimHttpReply reply;
    reply.delayMs = faults.delayMs;
    reply.body = YSimWire::responseBody(packet.packetNumber, replyId, quint16(answer.state), payload);
    if (!answer.setCookie.isEmpty())
        reply.headers.append({"Set-Cookie", kSessionCookie + '=' + answer.setCookie + "; Path=/; HttpOnly"});
    // For example, "id 77 state 0" for an id with no name, with " user ..." appended only when a
    // live session set userId.
    reply.logNote = (name.isEmpty() ? QByteArray("id ") + QByteArray::number(packet.protoId) : name.toUtf8())
                    + " state " + QByteArray::number(answer.state)
                    + (caller.userId.isEmpty() ? QByteArray() : " user " + caller.userId.toLatin1());
    return reply;
}
