// The business requests: one HTTP POST per request, answered with a state and,
// on success, the reply message.

#include "YSimCore.h"

#include "YSimStatus.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrl>

#include "MyCmd.pb.h"
#include "MyResp.pb.h"
#include "HeartBeatResp.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResp.pb.h"
#include "RoomResult.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

namespace {

// Name of the cookie that carries the session id. It is read on every request and set by logon.
const QByteArray kSessionCookie = "YSESSION";
constexpr int kMaxListIds = 500;
constexpr int kMaxLoginParams = 64;
constexpr qint64 kLiveSignatureSecs = 180LL * 24 * 3600;

// Items of the option-list "type" masks.
constexpr qint64 kItemNickName = 0x1;
constexpr qint64 kItemSex = 0x2;
constexpr qint64 kItemLogoTime = 0x4;
constexpr qint64 kItemUnionJob = 0x80;
constexpr qint64 kItemVipLv = 0x20000;
constexpr qint64 kItemFunLevel = 0x80000;
constexpr qint64 kItemLiveDiamond = 0x200000;
constexpr qint64 kItemIngots = 0x400000000LL;
constexpr qint64 kItemLiveLevel = 0x20000000000LL;
constexpr qint64 kItemStampId = 0x400000000000LL;
constexpr qint64 kItemThirdIcon = 0x1000000000000LL;

// Accepts 1 to 20 ASCII digits: "42" passes, while "", "-1" and a 21-digit string fail. Union ids
// are checked with it too.
bool isUserId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,20}$"));
    return re.match(id).hasMatch();
}

// Accepts 1 to 64 letters, digits or underscores: "room_1" passes, "room-1" fails.
bool isRoomId(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return re.match(id).hasMatch();
}

// false on a payload that does not parse; handlers answer that with BadRequest.
template <typename T>
bool parse(const QByteArray &payload, T *message)
{
    return message->ParseFromArray(payload.constData(), payload.size());
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// Handles one POST and gives one answer. It parses the packet, lets the fault settings answer
// first, checks path, method and body, and turns the session cookie into a state. It then calls
// the handler found by message name and frames the reply with its own id, the echoed packet
// number, any cookie and a log note.
YSimHttpReply YSimCore::handleBusiness(const YSimHttpRequest &request)
{
    YSimWire::ClientPacket packet;
    const bool isPacket = YSimWire::parseRequestBody(request.body, &packet);
    // The name is empty when the body is not a packet or its id is unknown.
    const QString name = isPacket ? m_ids.name(packet.protoId) : QString();

    YSimHttpReply faults;
    // A reply that abortedBefore fills in is returned as it is, ahead of every other check.
    if (abortedBefore(request, &faults))
        return faults;
    // Whatever applyFaults answers is returned and recorded with rememberAbort.
    if (applyFaults(name, request.path, &faults)) {
        rememberAbort(request, faults);
        return faults;
    }
    // Plain error replies still carry any delay the fault settings chose.
    auto plain = [&faults](int status, const QByteArray &text) {
        YSimHttpReply r = YSimHttpReply::plain(status, text);
        r.delayMs = faults.delayMs;
        return r;
    };
    // The order is path, then method, then body, so a GET to a wrong path gets 404, not 405.
    if (request.path != m_config.businessPath.toUtf8())
        return plain(404, "not found");
    if (request.method != "POST")
        return plain(405, "POST only");
    if (!isPacket)
        return plain(400, "not a packet");

    Caller caller;
    caller.request = &request;
    const QString sessionId = QString::fromLatin1(request.cookie(kSessionCookie));
    QString sessionUser;
    const auto session = m_store.sessionUser(sessionId, &sessionUser);
    // No session or an ended one gives NotSignedIn, and an expired one gives SessionTimeLimit.
    // Only the Ok case fills caller.userId and caller.sessionId, so handlers check sessionState
    // before using them.
    if (!session || session->ended) {
        caller.sessionState = YSimState::NotSignedIn;
    } else if (session->sessionExpiresMs <= QDateTime::currentMSecsSinceEpoch()) {
        caller.sessionState = YSimState::SessionTimeLimit;
    } else {
        caller.sessionState = YSimState::Ok;
        caller.userId = sessionUser;
        caller.sessionId = sessionId;
    }

    Answer answer;
    const BusinessHandler handler = m_handlers.value(name, nullptr);
    // An unknown name still gets a framed answer with the UnknownProtocol state, not an HTTP
    // error.
    if (!handler)
        answer.state = YSimState::UnknownProtocol;
    else
        answer = (this->*handler)(packet.payload, caller);

    quint16 replyId = 0;
    QByteArray payload;
    if (answer.message) {
        replyId = m_ids.id(qs(answer.message->GetDescriptor()->full_name()));
        payload = QByteArray::fromStdString(answer.message->SerializeAsString());
        // A reply type without a known id is turned into ServerError with an empty payload.
        if (replyId == 0) {
            answer.state = YSimState::ServerError;
            payload.clear();
        }
    }
    YSimHttpReply reply;
    reply.delayMs = faults.delayMs;
    // The request's packet number is echoed so the client can match the answer.
    reply.body = YSimWire::responseBody(packet.packetNumber, replyId, quint16(answer.state), payload);
    if (!answer.setCookie.isEmpty())
        reply.headers.append({"Set-Cookie", kSessionCookie + '=' + answer.setCookie + "; Path=/; HttpOnly"});
    // The note is the name, or "id" and the number when the name is unknown, then the state, then
    // the user when signed in.
    reply.logNote = (name.isEmpty() ? QByteArray("id ") + QByteArray::number(packet.protoId) : name.toUtf8())
                    + " state " + QByteArray::number(answer.state)
                    + (caller.userId.isEmpty() ? QByteArray() : " user " + caller.userId.toLatin1());
    return reply;
}

namespace {

template <typename T>
std::shared_ptr<T> reply()
{
    return std::make_shared<T>();
}

// The member fields both option lists share, each only when the mask asks for it.
template <typename Item>
void fillMemberFields(Item *item, const YSimUser &user, qint64 mask)
{
    if (mask & kItemNickName)
        item->set_nickname(utf8(user.nickName));
    if (mask & kItemSex)
        item->set_sex(user.sex);
    if (mask & kItemLogoTime)
        item->set_logotime(user.logoTime);
    if (mask & kItemVipLv)
        item->set_viplv(user.vipLv);
    if (mask & kItemFunLevel)
        item->set_funlevel(user.funLevel);
    if (mask & kItemLiveLevel)
        item->set_livelevel(user.liveLevel);
    if (mask & kItemStampId)
        item->set_stampid(user.stampId);
}

} // namespace

YSimCore::Answer YSimCore::userLogin(const QByteArray &payload, Caller &)
{
    Answer answer;
    UserCmd::login request;
    // A payload that does not parse is treated like bad pairs.
    if (!parse(payload, &request) || request.paramkey_size() != request.paramvalue_size()
        || request.paramkey_size() > kMaxLoginParams) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    QString account;
    QString password;
    bool haveAccount = false;
    bool havePassword = false;
    // Unknown keys are skipped, and a later duplicate key wins.
    for (int i = 0; i < request.paramkey_size(); ++i) {
        const std::string &key = request.paramkey(i);
        if (key == "phoneNumber") {
            account = qs(request.paramvalue(i));
            haveAccount = true;
        } else if (key == "password") {
            password = qs(request.paramvalue(i));
            havePassword = true;
        }
    }
    // Both keys must be present; the 128 limit counts QString UTF-16 units.
    if (!haveAccount || !havePassword || account.size() > 128 || password.size() > 128) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    // The account is taken exactly as typed, like the phone number.
    const auto user = m_store.userByLogin(account);
    if (!user) {
        answer.state = YSimState::AccountNotExist;
        return answer;
    }
    if (!m_store.checkPassword(user->userId, password)) {
        answer.state = YSimState::WrongPassword;
        return answer;
    }
    const QString ticket = m_store.createSignin(user->userId);
    // An empty ticket means createSignin failed.
    if (ticket.isEmpty()) {
        answer.state = YSimState::ServerError;
        return answer;
    }
    auto resp = reply<UserResp::loginResp>();
    resp->set_userid(utf8(user->userId));
    resp->set_ticktoken(utf8(ticket));
    answer.message = resp;
    return answer;
}

YSimCore::Answer YSimCore::userLogon(const QByteArray &payload, Caller &)
{
    Answer answer;
    UserCmd::logon request;
    if (!parse(payload, &request)) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    const QString userId = qs(request.userid());
    const QString ticket = qs(request.ticktoken());
    // Malformed input gets the same InvalidTicket state as an unknown ticket.
    if (!isUserId(userId) || ticket.isEmpty() || ticket.size() > 128) {
        answer.state = YSimState::InvalidTicket;
        return answer;
    }
    const auto signin = m_store.signin(userId, ticket);
    // A signed-out sign-in cannot be revived.
    if (!signin || signin->ended) {
        answer.state = YSimState::InvalidTicket;
        return answer;
    }
    // A plain logon and a re-logon alike give the sign-in a fresh session.
    const qint64 expires = QDateTime::currentMSecsSinceEpoch() + m_config.sessionLifetimeMs;
    // A clock of 1,000,000 ms with a 600,000 ms lifetime gives an expiry of 1,600,000 ms.
    const QString sessionId = m_store.startSession(ticket, expires);
    if (sessionId.isEmpty()) {
        answer.state = YSimState::ServerError;
        return answer;
    }
    auto resp = reply<UserResp::logonResp>();
    resp->set_serverid("yanto-sim-1");
    resp->set_tlssig(utf8(liveSignature(userId, QDateTime::currentSecsSinceEpoch() + kLiveSignatureSecs)));
    for (int v : m_store.tableVersions())
        resp->add_dataversions(v);
    resp->set_host(utf8(m_advertisedHost));
    // 0 when no broadcast server exists.
    resp->set_port(m_broadcast ? m_broadcast->serverPort() : 0);
    resp->set_roomid(utf8(m_store.roomOfUser(userId)));
    answer.message = resp;
    // The session id goes back only through this cookie.
    answer.setCookie = sessionId.toLatin1();
    return answer;
}

YSimCore::Answer YSimCore::userOffline(const QByteArray &, Caller &caller)
{
    Answer answer;
    // Signing out of an expired session is still a sign-out.
    if (caller.sessionState != YSimState::Ok && caller.sessionState != YSimState::SessionTimeLimit) {
        answer.state = caller.sessionState;
        return answer;
    }
    // The cookie is read again because caller.sessionId is filled only when the session is Ok, not
    // when it has expired.
    const QString sessionId = QString::fromLatin1(caller.request->cookie(kSessionCookie));
    if (!m_store.endSession(sessionId)) {
        answer.state = YSimState::ServerError;
        return answer;
    }
    answer.message = reply<UserResp::offlineResp>();
    return answer;
}

YSimCore::Answer YSimCore::heartBeat(const QByteArray &, Caller &caller)
{
    Answer answer;
    // The session state is passed through; a reply message comes only with Ok.
    answer.state = caller.sessionState;
    if (answer.state == YSimState::Ok)
        answer.message = reply<HeartBeatResp::heartBeatResp>();
    return answer;
}

YSimCore::Answer YSimCore::getUserDetail(const QByteArray &payload, Caller &caller)
{
    Answer answer;
    // Every signed-in handler starts this way and returns the caller's state unchanged.
    if (caller.sessionState != YSimState::Ok) {
        answer.state = caller.sessionState;
        return answer;
    }
    MyCmd::getUserDetail request;
    if (!parse(payload, &request)) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    QString userId = qs(request.userid());
    // An empty id asks about the caller.
    if (userId.isEmpty())
        userId = caller.userId;
    if (!isUserId(userId)) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    const auto user = m_store.user(userId);
    if (!user) {
        answer.state = YSimState::UserNotExist;
        return answer;
    }
    auto resp = reply<MyResp::getUserDetailResp>();
    resp->set_nickname(utf8(user->nickName));
    resp->set_logotime(user->logoTime);
    resp->set_sex(user->sex);
    resp->set_level(user->level);
    resp->set_funlevel(user->funLevel);
    resp->set_livelevel(user->liveLevel);
    resp->set_petlevel(user->petLevel);
    resp->set_petviplv(user->petVipLv);
    resp->set_viplv(user->vipLv);
    resp->set_hotlevel(user->hotLevel);
    resp->set_friends(m_store.friendCount(userId));
    // stampId is always set, to 0 when there is no stamp. The other stamp fields follow only for a
    // nonzero stamp.
    resp->set_stampid(user->stampId);
    if (user->stampId != 0) {
        resp->set_stampuserid(utf8(user->stampUserId));
        if (const auto by = m_store.user(user->stampUserId))
            resp->set_stampnickname(QUrl::toPercentEncoding(by->nickName).toStdString());
        resp->set_stampovertime(user->stampOverTime);
    }
    answer.message = resp;
    return answer;
}

YSimCore::Answer YSimCore::getUserOptList(const QByteArray &payload, Caller &caller)
{
    Answer answer;
    if (caller.sessionState != YSimState::Ok) {
        answer.state = caller.sessionState;
        return answer;
    }
    MyCmd::getUserOptList request;
    if (!parse(payload, &request) || request.userids_size() > kMaxListIds) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    const qint64 mask = request.type();
    auto resp = reply<MyResp::getUserOptListResp>();
    for (const std::string &rawId : request.userids()) {
        const QString userId = qs(rawId);
        // Malformed or unknown ids are left out, so the list can be shorter than the request.
        const auto user = isUserId(userId) ? m_store.user(userId) : std::nullopt;
        if (!user)
            continue; // unknown users are left out of the list
        MyResp::UserOpt *item = resp->add_list();
        // The raw id is echoed as sent; duplicated ids give duplicated items.
        item->set_userid(rawId);
        fillMemberFields(item, *user, mask);
        if (mask & kItemLiveDiamond)
            item->set_livediamond(user->liveDiamond);
        if (mask & kItemIngots)
            item->set_ingots(user->ingots);
        // Only users whose logoTime is -1 get the third-party icon URL.
        if ((mask & kItemThirdIcon) && user->logoTime == -1)
            item->set_thirdiconurl(utf8(resourceBase() + QStringLiteral("/app/logo/third/") + userId));
    }
    answer.message = resp;
    return answer;
}

YSimCore::Answer YSimCore::getUnionUserOptList(const QByteArray &payload, Caller &caller)
{
    Answer answer;
    if (caller.sessionState != YSimState::Ok) {
        answer.state = caller.sessionState;
        return answer;
    }
    MyCmd::getUnionUserOptList request;
    if (!parse(payload, &request) || request.userids_size() > kMaxListIds) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    const QString unionId = qs(request.unionid());
    // The union id must have the user-id format and name an existing guild.
    if (!isUserId(unionId) || !m_store.guildExists(unionId)) {
        answer.state = YSimState::UnionNotExist;
        return answer;
    }
    const qint64 mask = request.type();
    auto resp = reply<MyResp::getUnionUserOptListResp>();
    for (const std::string &rawId : request.userids()) {
        const QString userId = qs(rawId);
        const auto user = isUserId(userId) ? m_store.user(userId) : std::nullopt;
        if (!user)
            continue;
        MyResp::UnionUserOpt *item = resp->add_list();
        item->set_userid(rawId);
        fillMemberFields(item, *user, mask);
        // Only guild members have a job; the client fills in its default otherwise.
        if (mask & kItemUnionJob) {
            // Non-members are still listed, only without a job.
            if (const auto job = m_store.guildJob(unionId, userId))
                item->set_unionjobid(*job);
        }
    }
    answer.message = resp;
    return answer;
}

// Broadcasts only when leaveRoom reports a change. The count is taken after leaving, so 5 members
// with one leaving gives onlinenum 4.
void YSimCore::leaveRoomAndTell(const QString &roomId, const QString &userId)
{
    if (!m_store.leaveRoom(roomId, userId))
        return;
    RoomResult::LeaveRoomBroadcast cast;
    cast.set_userid(utf8(userId));
    cast.set_onlinenum(m_store.roomMembers(roomId).size());
    sendBroadcast(YSimTarget::room(roomId), qs(cast.GetDescriptor()->full_name()),
                  QByteArray::fromStdString(cast.SerializeAsString()));
}

YSimCore::Answer YSimCore::roomEnter(const QByteArray &payload, Caller &caller)
{
    Answer answer;
    if (caller.sessionState != YSimState::Ok) {
        answer.state = caller.sessionState;
        return answer;
    }
    RoomCmd::enter request;
    if (!parse(payload, &request)) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    const QString roomId = qs(request.roomid());
    // An id in the wrong format is reported as RoomNotExist without a lookup.
    const auto room = isRoomId(roomId) ? m_store.room(roomId) : std::nullopt;
    if (!room) {
        answer.state = YSimState::RoomNotExist;
        return answer;
    }
    // An empty room password means the room is open; otherwise the password must match exactly.
    if (!room->password.isEmpty() && room->password != qs(request.password())) {
        answer.state = YSimState::RoomPasswordWrong;
        return answer;
    }
    // One room at a time: entering another one leaves the old one.
    for (const QString &other : m_store.roomsOfUser(caller.userId)) {
        if (other != roomId)
            leaveRoomAndTell(other, caller.userId);
    }
    // Entering again (after a re-logon) is no news to the room.
    if (m_store.enterRoom(roomId, caller.userId)) {
        const auto user = m_store.user(caller.userId);
        RoomResult::EnterRoomBroadcast cast;
        cast.set_userid(utf8(caller.userId));
        // A user missing from the store gets an empty nickname.
        cast.set_nickname(QUrl::toPercentEncoding(user ? user->nickName : QString()).toStdString());
        cast.set_onlinenum(m_store.roomMembers(roomId).size());
        sendBroadcast(YSimTarget::room(roomId), qs(cast.GetDescriptor()->full_name()),
                      QByteArray::fromStdString(cast.SerializeAsString()));
    }
    auto resp = reply<RoomResp::enterResp>();
    resp->set_roomid(utf8(roomId));
    answer.message = resp;
    return answer;
}

YSimCore::Answer YSimCore::roomLeave(const QByteArray &payload, Caller &caller)
{
    Answer answer;
    if (caller.sessionState != YSimState::Ok) {
        answer.state = caller.sessionState;
        return answer;
    }
    RoomCmd::leave request;
    if (!parse(payload, &request)) {
        answer.state = YSimState::BadRequest;
        return answer;
    }
    const QString roomId = qs(request.roomid());
    if (!isRoomId(roomId) || !m_store.room(roomId)) {
        answer.state = YSimState::RoomNotExist;
        return answer;
    }
    // Membership is checked first, so leaving a room one is not in gives NotInRoom rather than
    // silent success.
    if (!m_store.roomMembers(roomId).contains(caller.userId)) {
        answer.state = YSimState::NotInRoom;
        return answer;
    }
    leaveRoomAndTell(roomId, caller.userId);
    auto resp = reply<RoomResp::leaveResp>();
    resp->set_roomid(utf8(roomId));
    answer.message = resp;
    return answer;
}
