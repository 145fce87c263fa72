/*
 * Checks and records mutes and kicks in rooms, keeping both in the store's rooms part. Kick end
 * times are seconds since the epoch on the simulator's clock, so moving that clock on ends a kick
 * early. A kick records a room action, removes the target from the room, and only then calls every
 * kick listener. The order of the checks decides which status a caller gets when several apply.
 */
#include "YSimModeration.h"

#include "YSimControl.h"
#include "YSimCore.h"
#include "YSimDispatch.h"
#include "YSimHttp.h"
#include "YSimRooms.h"
#include "YSimStatus.h"

#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"

using namespace YSimText;

namespace {

constexpr int kKickAct = 18;

} // namespace

bool YSimModeration::isMuted(const QString &userId, const QString &roomId)
{
    return m_core.store().rooms().isMuted(roomId, userId);
}

qint64 YSimModeration::kickedUntil(const QString &userId, const QString &roomId)
{
    const qint64 until = m_core.store().rooms().kickedUntil(roomId, userId);
    // A lapsed end time reads as 0 without deleting the stored row: with the clock at 1000 s and
    // until at 900, the member may enter.
    return until > m_core.nowMs() / 1000 ? until : 0;
}

int YSimModeration::kick(const QString &roomId, const QString &actor, const QString &target, int minutes)
{
    // Any other length is refused before permissions are checked, so even a non-host gets
    // BadRequest for 10 minutes.
    if (minutes != 5 && minutes != 30 && minutes != 1440)
        return YSimState::BadRequest;
    if (!m_core.rooms().isHost(roomId, actor))
        return YSimState::NoPermission;
    if (target == actor)
        return YSimState::NotOnSelf;
    if (m_core.rooms().isHost(roomId, target))
        return YSimState::TargetHigherRank;
    if (!m_core.rooms().isInRoom(target, roomId))
        return YSimState::TargetNotInRoom;
    // The end time is worked out in 64 bits: 30 minutes at a clock of 1000 s stores 2800.
    if (!m_core.store().rooms().setKickedUntil(roomId, target, m_core.nowMs() / 1000 + minutes * 60LL))
        return YSimState::ServerError;
    m_core.roomAction(roomId, kKickAct, actor, target, minutes);
    m_core.rooms().leaveAndTell(roomId, target);
    for (const auto &listener : qAsConst(m_kickListeners))
        listener(target, roomId);
    return YSimState::Ok;
}

void YSimModeration::registerOn(YSimDispatch &dispatch, YSimControl &)
{
    dispatch.on<LiveRoomCmd::forbidMsg>(YSimDispatch::Access::SignedIn, [this](const LiveRoomCmd::forbidMsg &r,
                                                                               YSimCaller &c) {
        const QString roomId = qs(r.roomid());
        const QString userId = qs(r.userid());
        // Room and user existence are checked before the caller's rights, so unknown ids give
        // RoomNotExist or UserNotExist even to a caller without them.
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        if (!isUserId(userId) || !m_core.store().accounts().user(userId))
            return YSimAnswer::withState(YSimState::UserNotExist);
        // Muting needs only mayModerate, unlike kicking, which needs the host; a host target is
        // still refused.
        if (!m_core.rooms().mayModerate(roomId, c.userId))
            return YSimAnswer::withState(YSimState::NoPermission);
        if (userId == c.userId)
            return YSimAnswer::withState(YSimState::NotOnSelf);
        if (m_core.rooms().isHost(roomId, userId))
            return YSimAnswer::withState(YSimState::TargetHigherRank);
        // The request's flag goes straight through, so the same call both mutes and unmutes.
        if (!m_core.store().rooms().setMuted(roomId, userId, r.flag()))
            return YSimAnswer::withState(YSimState::ServerError);
        return YSimAnswer::with(ySimReply<LiveRoomResp::forbidMsgResp>());
    });
}
