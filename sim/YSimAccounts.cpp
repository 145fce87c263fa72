// Sign-in, sessions and user queries.

#include "YSimAccounts.h"

#include "YSimCore.h"
#include "YSimBroadcastHub.h"
#include "YSimHttp.h"
#include "YSimDispatch.h"
#include "YSimStatus.h"

#include <QDateTime>

#include "HeartBeatCmd.pb.h"
#include "HeartBeatResp.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

using namespace YSimText;

namespace {

// Limit on ids in one option-list request. A request with 501 ids is refused whole with
// BadRequest, not cut short.
constexpr int kMaxListIds = 500;
// Limit on key/value pairs a login may carry. It is checked before any pair is scanned.
constexpr int kMaxLoginParams = 64;
// Added to the current seconds since epoch to give the signature's absolute end: 180 × 24 × 3600 =
// 15,552,000 seconds.
constexpr qint64 kLiveSignatureSecs = 180LL * 24 * 3600;

// Items of the option-list "type" masks.
constexpr qint64 kItemNickName = 0x1;
constexpr qint64 kItemSex = 0x2;
constexpr qint64 kItemLogoTime = 0x4;
// Used only by the union list; kItemLiveDiamond, kItemIngots and kItemThirdIcon are used only by
// the plain list.
constexpr qint64 kItemUnionJob = 0x80;
constexpr qint64 kItemVipLv = 0x20000;
constexpr qint64 kItemFunLevel = 0x80000;
constexpr qint64 kItemLiveDiamond = 0x200000;
constexpr qint64 kItemIngots = 0x400000000LL;
constexpr qint64 kItemLiveLevel = 0x20000000000LL;
constexpr qint64 kItemStampId = 0x400000000000LL;
constexpr qint64 kItemThirdIcon = 0x1000000000000LL;

// The member fields both option lists share, each only when the mask asks for it.
template <typename Item>
void fillMemberFields(Item *item, const YSimUser &user, qint64 mask)
{
    // Each bit is tested on its own, so a mask of 0x3 fills nickname and sex and leaves every
    // other field unset. A zero mask gives items carrying only the user id.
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

// Finds the account, checks the password and only then creates a sign-in. The client later
// presents that sign-in's ticket to "UserCmd.logon". No session is started here.
YSimAnswer userLogin(YSimCore &core, const UserCmd::login &request)
{
    // Keys and values are parallel lists, so lists of unequal length cannot be paired.
    if (request.paramkey_size() != request.paramvalue_size() || request.paramkey_size() > kMaxLoginParams)
        return YSimAnswer::withState(YSimState::BadRequest);
    QString account;
    QString password;
    bool haveAccount = false;
    bool havePassword = false;
    // Unknown keys are skipped, and a repeated key overwrites the earlier value, so phoneNumber=1,
    // password=x, phoneNumber=2 tries account 2.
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
    // Both keys must have appeared, even with empty values. The 128 limit counts QString UTF-16
    // units.
    if (!haveAccount || !havePassword || account.size() > 128 || password.size() > 128)
        return YSimAnswer::withState(YSimState::BadRequest);
    // The account is taken exactly as typed, like the phone number.
    const auto user = core.store().accounts().userByLogin(account);
    if (!user)
        return YSimAnswer::withState(YSimState::AccountNotExist);
    if (!core.store().accounts().checkPassword(user->userId, password))
        return YSimAnswer::withState(YSimState::WrongPassword);
    const QString ticket = core.store().accounts().createSignin(user->userId);
    // An empty ticket is how createSignin reports that it failed.
    if (ticket.isEmpty())
        return YSimAnswer::withState(YSimState::ServerError);
    auto resp = ySimReply<UserResp::loginResp>();
    resp->set_userid(utf8(user->userId));
    resp->set_ticktoken(utf8(ticket));
    return YSimAnswer::with(resp);
}

// Turns a login ticket into a session. It checks that the sign-in is still open and starts a
// session for it. The session id goes back only as a cookie, together with the broadcast host and
// port and the room the user is in.
YSimAnswer userLogon(YSimCore &core, const UserCmd::logon &request)
{
    const QString userId = qs(request.userid());
    const QString ticket = qs(request.ticktoken());
    // Malformed input gets the same InvalidTicket state as an unknown ticket.
    if (!isUserId(userId) || ticket.isEmpty() || ticket.size() > 128)
        return YSimAnswer::withState(YSimState::InvalidTicket);
    const auto signin = core.store().accounts().signin(userId, ticket);
    // A signed-out sign-in cannot be revived; the client must log in again.
    if (!signin || signin->ended)
        return YSimAnswer::withState(YSimState::InvalidTicket);
    // A plain logon and a re-logon alike give the sign-in a fresh session.
    const qint64 expires = ySimSaturatedAdd(QDateTime::currentMSecsSinceEpoch(), core.config().sessionLifetimeMs);
    // With a lifetime of 600,000 ms at a clock of 1,000,000 ms, the session expires at 1,600,000
    // ms.
    const QString sessionId = core.store().accounts().startSession(ticket, expires);
    if (sessionId.isEmpty())
        return YSimAnswer::withState(YSimState::ServerError);
    auto resp = ySimReply<UserResp::logonResp>();
    resp->set_serverid("yanto-sim-1");
    resp->set_tlssig(utf8(core.liveSignature(userId, QDateTime::currentSecsSinceEpoch() + kLiveSignatureSecs)));
    const QVector<int> versions = core.store().economy().tableVersions();
    for (int v : versions)
        resp->add_dataversions(v);
    resp->set_host(utf8(core.advertisedHost()));
    // The client connects to this port and sends "UserCmd.logonTcp" with the same user id and
    // ticket.
    resp->set_port(core.ports().broadcast);
    resp->set_roomid(utf8(core.store().rooms().roomOfUser(userId)));
    YSimAnswer answer = YSimAnswer::with(resp);
    // The session id never travels in the message body; setCookie carries it.
    answer.setCookie = sessionId.toLatin1();
    return answer;
}

// Ends the session named by the cookie, then tells the core which user signed out.
YSimAnswer userOffline(YSimCore &core, const YSimCaller &caller)
{
    const QString sessionId = QString::fromLatin1(caller.request->cookie(YSimDispatch::kSessionCookie));
    QString userId;
    // The user id is looked up before the session is ended, so signedOut can be told who left.
    core.store().accounts().sessionUser(sessionId, &userId);
    if (!core.store().accounts().endSession(sessionId))
        return YSimAnswer::withState(YSimState::ServerError);
    core.signedOut(userId);
    return YSimAnswer::with(ySimReply<UserResp::offlineResp>());
}

YSimAnswer getUserDetail(YSimCore &core, const MyCmd::getUserDetail &request, const YSimCaller &caller)
{
    QString userId = qs(request.userid());
    // An empty user id asks about the caller themself.
    if (userId.isEmpty())
        userId = caller.userId;
    if (!isUserId(userId))
        return YSimAnswer::withState(YSimState::BadRequest);
    const auto user = core.store().accounts().user(userId);
    if (!user)
        return YSimAnswer::withState(YSimState::UserNotExist);
    auto resp = ySimReply<MyResp::getUserDetailResp>();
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
    resp->set_friends(core.store().accounts().friendCount(userId));
    // A stamp shows while it lasts; its time travels as the milliseconds left.
    const qint64 stampLeftMs = user->stampOverTime * 1000 - core.nowMs();
    if (user->stampId != 0 && stampLeftMs > 0) {
        resp->set_stampid(user->stampId);
        resp->set_stampuserid(utf8(user->stampUserId));
        if (const auto by = core.store().accounts().user(user->stampUserId))
            resp->set_stampnickname(percent(by->nickName));
        resp->set_stampovertime(stampLeftMs);
    } else {
        // A stamp that has run out is reported as no stamp at all.
        resp->set_stampid(0);
    }
    return YSimAnswer::with(resp);
}

YSimAnswer getUserOptList(YSimCore &core, const MyCmd::getUserOptList &request)
{
    if (request.userids_size() > kMaxListIds)
        return YSimAnswer::withState(YSimState::BadRequest);
    const qint64 mask = request.type();
    auto resp = ySimReply<MyResp::getUserOptListResp>();
    for (const std::string &rawId : request.userids()) {
        const QString userId = qs(rawId);
        // Ids not in the digit format are skipped without asking the store.
        const auto user = isUserId(userId) ? core.store().accounts().user(userId) : std::nullopt;
        if (!user)
            continue; // unknown users are left out of the list
        MyResp::UserOpt *item = resp->add_list();
        // The id is echoed as the raw bytes sent, so the client can match items. Duplicated ids
        // give duplicated items.
        item->set_userid(rawId);
        fillMemberFields(item, *user, mask);
        if (mask & kItemLiveDiamond)
            item->set_livediamond(user->liveDiamond);
        if (mask & kItemIngots)
            item->set_ingots(user->ingots);
        // Only users whose logoTime is -1 get a third-party icon URL, built from the resource base
        // and the user id.
        if ((mask & kItemThirdIcon) && user->logoTime == -1)
            item->set_thirdiconurl(utf8(core.resourceBase() + QStringLiteral("/app/logo/third/") + userId));
    }
    return YSimAnswer::with(resp);
}

YSimAnswer getUnionUserOptList(YSimCore &core, const MyCmd::getUnionUserOptList &request)
{
    if (request.userids_size() > kMaxListIds)
        return YSimAnswer::withState(YSimState::BadRequest);
    const QString unionId = qs(request.unionid());
    // Union ids use the same digit format as user ids.
    if (!isUserId(unionId) || !core.store().rooms().guildExists(unionId))
        return YSimAnswer::withState(YSimState::UnionNotExist);
    const qint64 mask = request.type();
    auto resp = ySimReply<MyResp::getUnionUserOptListResp>();
    for (const std::string &rawId : request.userids()) {
        const QString userId = qs(rawId);
        const auto user = isUserId(userId) ? core.store().accounts().user(userId) : std::nullopt;
        if (!user)
            continue;
        MyResp::UnionUserOpt *item = resp->add_list();
        item->set_userid(rawId);
        fillMemberFields(item, *user, mask);
        // Only guild members have a job; the client fills in its default otherwise.
        if (mask & kItemUnionJob) {
            // A listed user who is not a member of the guild gets no job field.
            if (const auto job = core.store().rooms().guildJob(unionId, userId))
                item->set_unionjobid(*job);
        }
    }
    return YSimAnswer::with(resp);
}

} // namespace

// Binds each request type to a handler with the access level it needs. The lambdas capture core by
// reference, so the core must outlive the dispatcher's handlers.
void YSimAccounts::registerOn(YSimDispatch &dispatch)
{
    using Access = YSimDispatch::Access;
    YSimCore &core = m_core;
    dispatch.on<UserCmd::login>(Access::Anyone, [&core](const UserCmd::login &r, YSimCaller &) {
        return userLogin(core, r);
    });
    dispatch.on<UserCmd::logon>(Access::Anyone, [&core](const UserCmd::logon &r, YSimCaller &) {
        return userLogon(core, r);
    });
    // SignedInOrExpired lets a client whose session has run out still sign out.
    dispatch.on<UserCmd::offline>(Access::SignedInOrExpired, [&core](const UserCmd::offline &, YSimCaller &c) {
        return userOffline(core, c);
    });
    // The handler only answers; passing the SignedIn check already shows the session is live.
    dispatch.on<HeartBeatCmd::heartBeat>(Access::SignedIn, [](const HeartBeatCmd::heartBeat &, YSimCaller &) {
        return YSimAnswer::with(ySimReply<HeartBeatResp::heartBeatResp>());
    });
    dispatch.on<MyCmd::getUserDetail>(Access::SignedIn, [&core](const MyCmd::getUserDetail &r, YSimCaller &c) {
        return getUserDetail(core, r, c);
    });
    dispatch.on<MyCmd::getUserOptList>(Access::SignedIn, [&core](const MyCmd::getUserOptList &r, YSimCaller &) {
        return getUserOptList(core, r);
    });
    dispatch.on<MyCmd::getUnionUserOptList>(Access::SignedIn,
                                            [&core](const MyCmd::getUnionUserOptList &r, YSimCaller &) {
                                                return getUnionUserOptList(core, r);
                                            });
}
