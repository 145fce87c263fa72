/*
 * Handles entering and leaving rooms, decides who may host or moderate a room, and registers the
 * room-related control calls. Membership lives in the store's room tables, while host and on-air
 * state come from the live state in m_core. Every membership change goes through the store first,
 * then is broadcast to the room through the hub. registerOn registers this file's handlers and
 * also calls registerInfoOn.
 */
#include "YSimRooms.h"

#include "YSimControl.h"
#include "YSimCore.h"
#include "YSimBroadcastHub.h"
#include "YSimHttp.h"
#include "YSimDispatch.h"
#include "YSimModeration.h"
#include "YSimQueues.h"
#include "YSimStatus.h"

#include <QJsonArray>

#include <algorithm>

#include "RoomCmd.pb.h"
#include "RoomResp.pb.h"
#include "RoomResult.pb.h"

using namespace YSimText;

bool YSimRooms::isInRoom(const QString &userId, const QString &roomId)
{
    // Loads the room's full member list and searches it.
    return m_core.store().rooms().roomMembers(roomId).contains(userId);
}

bool YSimRooms::isHost(const QString &roomId, const QString &userId)
{
    // An empty id is rejected up front so that it never matches an empty hostId.
    if (userId.isEmpty())
        return false;
    const auto room = m_core.store().rooms().room(roomId);
    if (!room)
        return false;
    // The owner of an own room (kind 1) is its host even when no live state exists for the room.
    if (room->kind == 1 && room->ownerId == userId)
        return true;
    const YSimRoomLive *live = m_core.live().find(roomId);
    return live && live->hostId == userId;
}

bool YSimRooms::mayModerate(const QString &roomId, const QString &userId)
{
    if (isHost(roomId, userId))
        return true;
    const YSimRoomLive *live = m_core.live().find(roomId);
    // Besides the host, the user currently on air in the live state may also moderate.
    return live && !userId.isEmpty() && live->onAirId == userId;
}

// Returns a YSimState code: RoomNotExist first, then NoPermission, otherwise Ok.
int YSimRooms::moderatorState(const QString &roomId, const QString &userId)
{
    if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
        return YSimState::RoomNotExist;
    if (!mayModerate(roomId, userId))
        return YSimState::NoPermission;
    return YSimState::Ok;
}

bool YSimRooms::leaveAndTell(const QString &roomId, const QString &userId)
{
    // Nothing is queued or broadcast when the user was not a member.
    if (!m_core.store().rooms().leaveRoom(roomId, userId))
        return false;
    m_core.queues().memberLeft(roomId, userId);
    RoomResult::LeaveRoomBroadcast cast;
    cast.set_userid(utf8(userId));
    // The online count is read after the removal, so it already excludes the user who left.
    cast.set_onlinenum(m_core.store().rooms().roomMembers(roomId).size());
    m_core.hub().send(YSimTarget::room(roomId), cast);
    return true;
}

void YSimRooms::registerOn(YSimDispatch &dispatch, YSimControl &control)
{
    using Access = YSimDispatch::Access;
    dispatch.on<RoomCmd::enter>(Access::SignedIn, [this](const RoomCmd::enter &request, YSimCaller &caller) {
        YSimStore &store = m_core.store();
        const QString roomId = qs(request.roomid());
        const auto room = isRoomId(roomId) ? store.rooms().room(roomId) : std::nullopt;
        if (!room)
            return YSimAnswer::withState(YSimState::RoomNotExist);
        // The client takes this as "already there" and goes on; its re-entry after
        // a re-logon sends no password, so this comes first.
        if (store.rooms().roomMembers(roomId).contains(caller.userId))
            return YSimAnswer::withState(YSimState::AlreadyInRoom);
        // A room with no password (empty) admits anyone; otherwise the request's password must
        // match exactly.
        if (!room->password.isEmpty() && room->password != qs(request.password()))
            return YSimAnswer::withState(YSimState::RoomPasswordWrong);
        // Any positive value returned by kickedUntil blocks entry.
        if (m_core.moderation().kickedUntil(caller.userId, roomId) > 0)
            return YSimAnswer::withState(YSimState::KickedOut);
        // One room at a time: entering another one leaves the old one.
        const QStringList rooms = store.rooms().roomsOfUser(caller.userId);
        // Each other room the caller is in is left, with a leave broadcast for each, before the
        // new row is added.
        for (const QString &other : rooms) {
            if (other != roomId)
                leaveAndTell(other, caller.userId);
        }
        // When enterRoom reports the caller was already in, the reply still names the room, but no
        // broadcast is sent and maxOnline is not touched.
        if (store.rooms().enterRoom(roomId, caller.userId)) {
            const QString anchor = m_core.live().anchorLiveIn(roomId);
            if (!anchor.isEmpty()) {
                YSimLivePeriod &period = m_core.live().period(anchor);
                // The anchor's peak only ever rises, for example from 5 to 6 when a sixth member
                // enters.
                period.maxOnline = std::max(period.maxOnline, int(store.rooms().roomMembers(roomId).size()));
            }
            const auto user = store.accounts().user(caller.userId);
            RoomResult::EnterRoomBroadcast cast;
            cast.set_userid(utf8(caller.userId));
            // A caller with no account record is broadcast with an empty nickname.
            cast.set_nickname(percent(user ? user->nickName : QString()));
            cast.set_onlinenum(store.rooms().roomMembers(roomId).size());
            m_core.hub().send(YSimTarget::room(roomId), cast);
        }
        auto resp = ySimReply<RoomResp::enterResp>();
        resp->set_roomid(utf8(roomId));
        return YSimAnswer::with(resp);
    });

    dispatch.on<RoomCmd::leave>(Access::SignedIn, [this](const RoomCmd::leave &request, YSimCaller &caller) {
        const QString roomId = qs(request.roomid());
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        if (!leaveAndTell(roomId, caller.userId))
            return YSimAnswer::withState(YSimState::NotInRoom);
        auto resp = ySimReply<RoomResp::leaveResp>();
        resp->set_roomid(utf8(roomId));
        return YSimAnswer::with(resp);
    });

    registerInfoOn(dispatch, control);

    control.addCall(QStringLiteral("room-password"), [this](const QJsonObject &args) {
        QString roomId;
        QString password;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("roomId"), &roomId, &error)
            || !YSimControl::stringArg(args, QStringLiteral("password"), &password, &error))
            return YSimControl::error(400, error);
        // setRoomPassword returns false for an unknown room, which ends up in the same 400 error;
        // an empty password clears the room's password.
        if (!isRoomId(roomId) || password.size() > 64 || !m_core.store().rooms().setRoomPassword(roomId, password))
            return YSimControl::error(400, QStringLiteral("roomId of a room and a password of at most 64 needed"));
        return YSimControl::ok();
    });

    control.addCall(QStringLiteral("room-members"), [this](const QJsonObject &args) {
        QString roomId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("roomId"), &roomId, &error))
            return YSimControl::error(400, error);
        // The id is not checked, so an unknown room gives an empty list.
        const QStringList members = m_core.store().rooms().roomMembers(roomId);
        return YSimControl::ok({{"members", QJsonArray::fromStringList(members)}});
    });

    // Every room somebody is in, with who owns, hosts and is on air: what the demo
    // bots look at to find rooms that opened.
    control.addCall(QStringLiteral("live-rooms"), [this](const QJsonObject &) {
        QJsonArray out;
        const QStringList ids = m_core.store().rooms().occupiedRooms();
        for (const QString &roomId : ids) {
            const auto room = m_core.store().rooms().room(roomId);
            // Member rows whose room id has no rooms row are left out.
            if (!room)
                continue;
            // Rooms without live state report empty host, on-air and live-list values.
            const YSimRoomLive *live = m_core.live().find(roomId);
            out.append(QJsonObject{{"roomId", roomId},
                                   {"kind", room->kind},
                                   {"ownerId", room->ownerId},
                                   {"unionId", room->unionId},
                                   {"hostId", live ? live->hostId : QString()},
                                   {"onAirId", live ? live->onAirId : QString()},
                                   {"liveList", QJsonArray::fromStringList(live ? live->liveList : QStringList())},
                                   {"members",
                                    QJsonArray::fromStringList(m_core.store().rooms().roomMembers(roomId))}});
        }
        return YSimControl::ok({{"rooms", out}});
    });
}
