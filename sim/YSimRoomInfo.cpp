// Opening an anchor's own room, guild channels, and what the client asks about
// a room: its data, members, name and logo, and the summary of a live period.

#include "YSimRooms.h"

#include "YSimBroadcastHub.h"
#include "YSimControl.h"
#include "YSimCore.h"
#include "YSimDispatch.h"
#include "YSimHttp.h"
#include "YSimModeration.h"
#include "YSimStatus.h"

#include <QImage>

#include "ChannelCmd.pb.h"
#include "ChannelResp.pb.h"
#include "LiveResult.pb.h"
#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResp.pb.h"
#include "UserCertificationCmd.pb.h"
#include "UserCertificationResp.pb.h"

#include <algorithm>

using namespace YSimText;

namespace {

// Status reported for certified users; every other user gets 0.
constexpr int kCertified = 2;
constexpr int kOnlineCountType = 4;
// 2 MiB, that is 2097152 bytes, the largest logo accepted.
constexpr int kMaxLogoBytes = 2 * 1024 * 1024;
// Counted in QString units (UTF-16), not bytes.
constexpr int kMaxRoomNameChars = 64;
// Largest number of members returned by one getOnlineMembers call.
constexpr int kMaxMembersWindow = 1000;
// A guild with this job goes into the creates list; any other job goes into joins.
constexpr int kGuildOwnerJob = 1;

// Each anchor has exactly one own room, whose id is the user id with a fixed prefix: user "123"
// owns room "LP123".
QString ownRoomId(const QString &userId)
{
    return QStringLiteral("LP") + userId;
}

} // namespace

// All lambdas hold core by reference, so the core must outlive the dispatch and control
// registrations.
void YSimRooms::registerInfoOn(YSimDispatch &dispatch, YSimControl &control)
{
    using Access = YSimDispatch::Access;
    YSimCore &core = m_core;

    // The only check is certification; an uncertified caller gets the NotCertified state instead
    // of a reply.
    dispatch.on<LiveRoomCmd::canOpenLive>(Access::SignedIn, [&core](const LiveRoomCmd::canOpenLive &, YSimCaller &c) {
        if (!core.store().live().certified(c.userId))
            return YSimAnswer::withState(YSimState::NotCertified);
        return YSimAnswer::with(ySimReply<LiveRoomResp::canOpenLiveResp>());
    });

    dispatch.on<UserCertificationCmd::getUserCertification>(
        Access::SignedIn, [&core](const UserCertificationCmd::getUserCertification &, YSimCaller &c) {
            auto resp = ySimReply<UserCertificationResp::getUserCertificationResp>();
            resp->set_status(core.store().live().certified(c.userId) ? kCertified : 0);
            return YSimAnswer::with(resp);
        });

    // Opening and creating both save the title and the logo of the own room;
    // opening also starts a live period.
    auto saveOwn = [&core](const QString &userId, const std::string &name, const std::string &logo,
                           bool open) -> YSimAnswer {
        // Certification is checked before the title and logo are validated.
        if (!core.store().live().certified(userId))
            return YSimAnswer::withState(YSimState::NotCertified);
        const QString title = qs(name);
        const QByteArray logoBytes = QByteArray::fromStdString(logo);
        // An empty title, a title over 64 units or a logo over 2 MiB each give BadRequest before
        // anything is stored.
        if (title.isEmpty() || title.size() > kMaxRoomNameChars || logoBytes.size() > kMaxLogoBytes)
            return YSimAnswer::withState(YSimState::BadRequest);
        // Only pictures are stored and served back to everybody.
        if (!logoBytes.isEmpty() && QImage::fromData(logoBytes).isNull())
            return YSimAnswer::withState(YSimState::BadRequest);
        const QString roomId = ownRoomId(userId);
        // A store failure becomes ServerError, and no live period is started.
        if (!core.store().rooms().saveOwnRoom(roomId, userId, title, logoBytes))
            return YSimAnswer::withState(YSimState::ServerError);
        if (open) {
            YSimLivePeriod &period = core.live().period(userId);
            // Assigning a new period resets every counter from any earlier period before the room
            // id is set.
            period = YSimLivePeriod();
            period.roomId = roomId;
            // The peak starts at the number of members already in the room, not at zero.
            period.maxOnline = core.store().rooms().roomMembers(roomId).size();
            core.roomAction(roomId, 31, userId, userId);
        }
        return YSimAnswer::withState(YSimState::Ok);
    };
    // saveOwn is copied into both handlers; any state other than Ok is passed on unchanged, and
    // the room id is only replied after success.
    dispatch.on<LiveRoomCmd::openLiveRoom>(Access::SignedIn, [saveOwn](const LiveRoomCmd::openLiveRoom &r,
                                                                             YSimCaller &c) {
        YSimAnswer a = saveOwn(c.userId, r.name(), r.logobytes(), true);
        if (a.state != YSimState::Ok)
            return a;
        auto resp = ySimReply<LiveRoomResp::openLiveRoomResp>();
        resp->set_roomid(utf8(ownRoomId(c.userId)));
        return YSimAnswer::with(resp);
    });
    // Same as opening but with open false, so the room is saved without starting a live period.
    dispatch.on<LiveRoomCmd::createLiveRoom>(Access::SignedIn, [saveOwn](const LiveRoomCmd::createLiveRoom &r,
                                                                        YSimCaller &c) {
        YSimAnswer a = saveOwn(c.userId, r.name(), r.logobytes(), false);
        if (a.state != YSimState::Ok)
            return a;
        auto resp = ySimReply<LiveRoomResp::createLiveRoomResp>();
        resp->set_roomid(utf8(ownRoomId(c.userId)));
        return YSimAnswer::with(resp);
    });

    dispatch.on<LiveRoomCmd::getNameAndLogo>(Access::SignedIn, [&core](const LiveRoomCmd::getNameAndLogo &,
                                                                       YSimCaller &c) {
        auto resp = ySimReply<LiveRoomResp::getNameAndLogoResp>();
        // With no own room yet, the reply comes back with default fields instead of an error.
        if (const auto room = core.store().rooms().room(ownRoomId(c.userId))) {
            resp->set_name(utf8(room->name));
            resp->set_logotime(room->logoTime);
        }
        return YSimAnswer::with(resp);
    });

    dispatch.on<LiveRoomCmd::getLiveRoomData>(Access::SignedIn, [&core](const LiveRoomCmd::getLiveRoomData &r,
                                                                        YSimCaller &) {
        const QString roomId = qs(r.roomid());
        // The id format is checked before the store is queried; a failure on either gives
        // RoomNotExist.
        if (!isRoomId(roomId) || !core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        const YSimRoomLive &live = core.live().room(roomId);
        auto resp = ySimReply<LiveRoomResp::getLiveRoomDataResp>();
        resp->set_micadminid(utf8(live.hostId));
        resp->set_roommode(live.roomMode);
        resp->set_controlmicid(utf8(live.controlMicId));
        resp->set_prankstat(live.prankStat);
        resp->set_prank(live.prank);
        resp->set_rescue(live.rescue);
        // prankids and pranknums are parallel lists in prankOrder's order, so index i of one
        // matches index i of the other.
        for (const QString &giftId : live.prankOrder) {
            resp->add_prankids(utf8(giftId));
            resp->add_pranknums(live.prankCounts.value(giftId));
        }
        return YSimAnswer::with(resp);
    });

    dispatch.on<LiveRoomCmd::setMirror>(Access::SignedIn, [&core](const LiveRoomCmd::setMirror &r, YSimCaller &c) {
        // Writes into the live state of the caller's own room whether or not that room is live.
        core.live().room(ownRoomId(c.userId)).mirror = r.flag();
        return YSimAnswer::with(ySimReply<LiveRoomResp::setMirrorResp>());
    });

    dispatch.on<LiveRoomCmd::getLiveUserInfo>(Access::SignedIn, [&core](const LiveRoomCmd::getLiveUserInfo &r,
                                                                        YSimCaller &) {
        const QString userId = qs(r.userid());
        const QString roomId = qs(r.roomid());
        // The user must exist, but the room id is only checked for format, not looked up.
        if (!isUserId(userId) || !core.store().accounts().user(userId))
            return YSimAnswer::withState(YSimState::UserNotExist);
        if (!isRoomId(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        auto resp = ySimReply<LiveRoomResp::getLiveUserInfoResp>();
        resp->set_friends(core.store().accounts().friendCount(userId));
        // The stored contribution is 64-bit; it is capped at INT_MAX to fit the int field.
        resp->set_contribute(int(std::min<qint64>(core.store().economy().contribution(roomId, userId), INT_MAX)));
        // Sends a flag, 1 when muted and 0 otherwise, not a time.
        resp->set_forbidtime(core.moderation().isMuted(userId, roomId) ? 1 : 0);
        return YSimAnswer::with(resp);
    });

    dispatch.on<LiveRoomCmd::getOverLiveTotal>(Access::SignedIn, [&core](const LiveRoomCmd::getOverLiveTotal &,
                                                                         YSimCaller &c) {
        // Reports the caller's current period, which the last open reset.
        const YSimLivePeriod &period = core.live().period(c.userId);
        auto resp = ySimReply<LiveRoomResp::getOverLiveTotalResp>();
        resp->set_maxonlinecount(period.maxOnline);
        resp->set_diamondtotal(int(std::min<qint64>(period.diamonds, INT_MAX)));
        resp->set_newfriendcount(period.newFollowers);
        return YSimAnswer::with(resp);
    });

    dispatch.on<LiveRoomCmd::getUnionChannelInfos>(Access::SignedIn, [&core](const LiveRoomCmd::getUnionChannelInfos &,
                                                                             YSimCaller &c) {
        if (!core.store().live().certified(c.userId))
            return YSimAnswer::withState(YSimState::NotCertified);
        auto resp = ySimReply<LiveRoomResp::getUnionChannelInfosResp>();
        const auto guilds = core.store().rooms().guildChannels(c.userId);
        for (const auto &g : guilds) {
            // familyid is the first guild, in union_id order, in which the caller holds any job.
            if (g.job && resp->familyid().empty())
                resp->set_familyid(utf8(g.unionId));
            LiveRoomResp::UnionInfo *info = resp->add_list();
            info->set_unionid(utf8(g.unionId));
            info->set_unionname(utf8(g.name));
            info->set_logotime(g.logoTime);
            // Guilds the caller has no job in are still listed, with ismember false.
            info->set_ismember(g.job.has_value());
            for (const auto &channel : g.channels) {
                LiveRoomResp::UnionRoom *room = info->add_rooms();
                room->set_roomid(utf8(channel.first));
                room->set_roomname(utf8(channel.second));
            }
        }
        return YSimAnswer::with(resp);
    });

    // The host's channels: guilds joined, then guilds created (job 1), each led
    // by its first channel with the others as sub-channels.
    dispatch.on<ChannelCmd::getMyChannelList>(Access::SignedIn, [&core](const ChannelCmd::getMyChannelList &r,
                                                                        YSimCaller &c) {
        // Only type 3 is accepted; any other type gives BadRequest.
        if (r.type() != 3)
            return YSimAnswer::withState(YSimState::BadRequest);
        auto resp = ySimReply<ChannelResp::getMyChannelListResp>();
        const auto guilds = core.store().rooms().guildChannels(c.userId);
        for (const auto &g : guilds) {
            // Guilds the caller is not in, and guilds with no channels, are left out because a
            // group needs a lead channel.
            if (!g.job || g.channels.isEmpty())
                continue;
            ChannelResp::ChannelGroup *group = *g.job == kGuildOwnerJob ? resp->add_creates() : resp->add_joins();
            group->set_unionid(utf8(g.unionId));
            group->set_unionname(utf8(g.name));
            group->set_jobid(*g.job);
            group->set_roomid(utf8(g.channels.first().first));
            group->set_roomname(utf8(g.channels.first().second));
            // Sub-channels are added only on request, starting at index 1 because index 0 is
            // already the lead.
            if (r.subchanel()) {
                for (int i = 1; i < g.channels.size(); ++i) {
                    ChannelResp::ChannelRoom *sub = group->add_channels();
                    sub->set_roomid(utf8(g.channels[i].first));
                    sub->set_roomname(utf8(g.channels[i].second));
                }
            }
        }
        return YSimAnswer::with(resp);
    });

    dispatch.on<LiveRoomCmd::enterUnionLiveRoom>(Access::SignedIn, [&core](const LiveRoomCmd::enterUnionLiveRoom &r,
                                                                           YSimCaller &c) {
        const QString roomId = qs(r.unionliveroomid());
        // Only kind 2 rooms (guild channels) count; a bad id, an unknown room or an own room all
        // give ChannelNotExist.
        const auto room = isRoomId(roomId) ? core.store().rooms().room(roomId) : std::nullopt;
        if (!room || room->kind != 2)
            return YSimAnswer::withState(YSimState::ChannelNotExist);
        // Membership is checked before certification, so a non-member gets NotUnionMember even
        // when uncertified.
        if (!core.store().rooms().guildJob(room->unionId, c.userId))
            return YSimAnswer::withState(YSimState::NotUnionMember);
        if (!core.store().live().certified(c.userId))
            return YSimAnswer::withState(YSimState::NotCertified);
        return YSimAnswer::with(ySimReply<LiveRoomResp::enterUnionLiveRoomResp>());
    });

    dispatch.on<RoomCmd::getOnlines>(Access::SignedIn, [&core](const RoomCmd::getOnlines &r, YSimCaller &) {
        // At most 100 ids per request, and only the one count type is accepted.
        if (r.type() != kOnlineCountType || r.roomids_size() > 100)
            return YSimAnswer::withState(YSimState::BadRequest);
        auto resp = ySimReply<RoomResp::getOnlinesResp>();
        for (const std::string &id : r.roomids()) {
            const QString roomId = qs(id);
            // An invalid id gives 0, so each position in datas still lines up with the same
            // position in roomids.
            resp->add_datas(isRoomId(roomId) ? core.store().rooms().roomMembers(roomId).size() : 0);
        }
        return YSimAnswer::with(resp);
    });

    // Members start..end, counted from 1, both ends included.
    dispatch.on<LiveRoomCmd::getOnlineMembers>(Access::SignedIn, [&core](const LiveRoomCmd::getOnlineMembers &r,
                                                                         YSimCaller &) {
        const QString roomId = qs(r.roomid());
        if (!isRoomId(roomId) || !core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        const QStringList members = core.store().rooms().roomMembers(roomId);
        auto resp = ySimReply<LiveRoomResp::getOnlineMembersResp>();
        // A start below 1 is raised to 1.
        const qint64 from = std::max<qint64>(1, r.start());
        // The end is capped by the request, the member count and the window; for example start 0,
        // end 5 with 3 members gives 1..3, and an end below the start returns no members.
        const qint64 to = std::min<qint64>({qint64(r.end()), qint64(members.size()), from + kMaxMembersWindow - 1});
        // Positions are counted from 1, so member i is read at index i-1.
        for (qint64 i = from; i <= to; ++i)
            resp->add_members()->set_memberid(utf8(members.at(int(i - 1))));
        return YSimAnswer::with(resp);
    });

    // Shares (type 2) and follows (type 3) of a room, as a viewer's app sends them.
    control.addCall(QStringLiteral("screen"), [&core](const QJsonObject &args) {
        QString roomId;
        QString userId;
        QString error;
        qint64 type = 0;
        // intArg limits type to the range 2..3, so any other value fails with the error it sets.
        if (!YSimControl::stringArg(args, QStringLiteral("roomId"), &roomId, &error)
            || !YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error)
            || !YSimControl::intArg(args, QStringLiteral("type"), &type, &error, 2, 3))
            return YSimControl::error(400, error);
        const auto user = isUserId(userId) ? core.store().accounts().user(userId) : std::nullopt;
        if (!isRoomId(roomId) || !core.store().rooms().room(roomId) || !user)
            return YSimControl::error(400, QStringLiteral("roomId of a room and userId of a user needed"));
        // A follow adds to the period of the anchor currently live in the room; with no live
        // anchor it is only broadcast.
        if (type == 3) {
            const QString anchor = core.live().anchorLiveIn(roomId);
            if (!anchor.isEmpty())
                ++core.live().period(anchor).newFollowers;
        }
        LiveResult::LiveScreenBroadcast cast;
        cast.set_type(int(type));
        cast.set_nickname(percent(user->nickName));
        // Replies with the count that hub().send returns for the room broadcast.
        return YSimControl::ok({{"count", core.hub().send(YSimTarget::room(roomId), cast)}});
    });

    control.addCall(QStringLiteral("certification"), [&core](const QJsonObject &args) {
        QString userId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error))
            return YSimControl::error(400, error);
        // certified must be a JSON boolean; strings and numbers are rejected.
        if (!args.value("certified").isBool())
            return YSimControl::error(400, QStringLiteral("certified must be true or false"));
        if (!isUserId(userId) || !core.store().accounts().user(userId))
            return YSimControl::error(400, QStringLiteral("unknown user"));
        core.store().live().setCertified(userId, args.value("certified").toBool());
        return YSimControl::ok();
    });
}
