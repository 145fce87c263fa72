/*
 * Handles a live room's host seat, its microphone switches, the prank switch and the room mode.
 * The state lives in the core's per-room live data (YSimRoomLive), and each change others must see
 * goes to the whole room through the hub. registerOn binds three business handlers to the
 * dispatcher under SignedIn access and two test calls to the control. The three public setters are
 * shared by those handlers and the control calls.
 */
#include "YSimSwitches.h"

#include "YSimBroadcastHub.h"
#include "YSimControl.h"
#include "YSimCore.h"
#include "YSimDispatch.h"
#include "YSimHttp.h"
#include "YSimPranks.h"
#include "YSimRooms.h"
#include "YSimStatus.h"

#include "LiveResult.pb.h"
#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"

using namespace YSimText;

// A no-op unless userId holds the seat. Control of the microphones is released first, so the room
// gets the control broadcast before the seat broadcast.
void YSimSwitches::leaveHostSeat(const QString &roomId, const QString &userId)
{
    YSimRoomLive &live = m_core.live().room(roomId);
    if (live.hostId != userId)
        return;
    if (live.controlMicId == userId)
        setControlMic(roomId, userId, false);
    live.hostId.clear();
    LiveResult::LiveRoomManagerMicBroadcast cast;
    cast.set_flag(false);
    cast.set_managerid(utf8(userId));
    m_core.hub().send(YSimTarget::room(roomId), cast);
}

// Stores the mode and tells the room. There is no range check here; the control call limits mode
// to 0..100.
void YSimSwitches::setRoomMode(const QString &roomId, int mode)
{
    m_core.live().room(roomId).roomMode = mode;
    LiveResult::UpdateRoomModeBroadcast cast;
    cast.set_roommode(mode);
    m_core.hub().send(YSimTarget::room(roomId), cast);
}

// Turning off clears the holder whatever byUserId is. The broadcast carries only the flag, not who
// holds control.
void YSimSwitches::setControlMic(const QString &roomId, const QString &byUserId, bool on)
{
    m_core.live().room(roomId).controlMicId = on ? byUserId : QString();
    LiveResult::LiveRoomControlMicBroadcast cast;
    cast.set_flag(on);
    m_core.hub().send(YSimTarget::room(roomId), cast);
}

void YSimSwitches::registerOn(YSimDispatch &dispatch, YSimControl &control)
{
    using Access = YSimDispatch::Access;

    // flag true takes the free host seat, false leaves it; with confirm the
    // seat's holder takes (flag true) or hands back control of the microphones.
    dispatch.on<LiveRoomCmd::setLiveRoomManagerMic>(Access::SignedIn, [this](const LiveRoomCmd::setLiveRoomManagerMic &r,
                                                                            YSimCaller &c) {
        const QString roomId = qs(r.roomid());
        // isRoomId is checked before the store lookup, so a malformed id never reaches the query
        // and gets the same RoomNotExist as an unknown one.
        const auto room = isRoomId(roomId) ? m_core.store().rooms().room(roomId) : std::nullopt;
        if (!room)
            return YSimAnswer::withState(YSimState::RoomNotExist);
        if (!m_core.rooms().isInRoom(c.userId, roomId))
            return YSimAnswer::withState(YSimState::NotInRoom);
        YSimRoomLive &live = m_core.live().room(roomId);
        // Every path needs the caller in the room. Confirm needs the seat already held, and then
        // only switches control of the microphones. Taking and leaving act on the seat itself.
        if (r.confirm()) {
            if (live.hostId != c.userId)
                return YSimAnswer::withState(YSimState::NotHost);
            setControlMic(roomId, c.userId, r.flag());
        } else if (r.flag()) {
            // In a guild channel (kind 2), only a user with a job in that room's guild may take
            // the seat.
            if (room->kind == 2 && !m_core.store().rooms().guildJob(room->unionId, c.userId))
                return YSimAnswer::withState(YSimState::NotUnionMember);
            // Taking the seat again while already holding it succeeds and broadcasts again.
            if (!live.hostId.isEmpty() && live.hostId != c.userId)
                return YSimAnswer::withState(YSimState::HostSeatTaken);
            live.hostId = c.userId;
            LiveResult::LiveRoomManagerMicBroadcast cast;
            cast.set_flag(true);
            cast.set_managerid(utf8(c.userId));
            m_core.hub().send(YSimTarget::room(roomId), cast);
        } else {
            if (live.hostId != c.userId)
                return YSimAnswer::withState(YSimState::NotHost);
            leaveHostSeat(roomId, c.userId);
        }
        return YSimAnswer::with(ySimReply<LiveRoomResp::setLiveRoomManagerMicResp>());
    });

    dispatch.on<LiveRoomCmd::setLiveRoomOpenMic>(Access::SignedIn, [this](const LiveRoomCmd::setLiveRoomOpenMic &r,
                                                                         YSimCaller &c) {
        const QString roomId = qs(r.roomid());
        // moderatorState answers Ok or the state to refuse with, and that state goes back to the
        // caller unchanged.
        const int state = m_core.rooms().moderatorState(roomId, c.userId);
        if (state != YSimState::Ok)
            return YSimAnswer::withState(state);
        // The switch is kept only in live state and is not broadcast; getLiveRoomIsOpenMic reads
        // it back.
        m_core.live().room(roomId).openMic = r.flag();
        return YSimAnswer::with(ySimReply<LiveRoomResp::setLiveRoomOpenMicResp>());
    });

    dispatch.on<LiveRoomCmd::getLiveRoomIsOpenMic>(Access::SignedIn, [this](const LiveRoomCmd::getLiveRoomIsOpenMic &r,
                                                                           YSimCaller &) {
        const QString roomId = qs(r.roomid());
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        auto resp = ySimReply<LiveRoomResp::getLiveRoomIsOpenMicResp>();
        resp->set_flag(m_core.live().room(roomId).openMic);
        return YSimAnswer::with(resp);
    });

    dispatch.on<LiveRoomCmd::modifyLiveRoom>(Access::SignedIn, [this](const LiveRoomCmd::modifyLiveRoom &r,
                                                                     YSimCaller &c) {
        const QString roomId = qs(r.roomid());
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        // Keys and values pair up by index, so their counts must match, and at least one pair is
        // needed.
        if (r.keys_size() != r.values_size() || r.keys_size() == 0)
            return YSimAnswer::withState(YSimState::BadRequest);
        if (!m_core.rooms().mayModerate(roomId, c.userId))
            return YSimAnswer::withState(YSimState::NoPermission);
        // Checked whole before anything changes.
        for (int i = 0; i < r.keys_size(); ++i) {
            if (r.keys(i) != "prankStat" || (r.values(i) != "0" && r.values(i) != "1"))
                return YSimAnswer::withState(YSimState::BadRequest);
        }
        // With the key repeated, the last value wins. broadcastData then sends the room's prank
        // data once, even if the value did not change.
        for (int i = 0; i < r.keys_size(); ++i)
            m_core.live().room(roomId).prankStat = r.values(i) == "1";
        m_core.pranks().broadcastData(roomId);
        return YSimAnswer::with(ySimReply<LiveRoomResp::modifyLiveRoomResp>());
    });

    control.addCall(QStringLiteral("room-mode"), [this](const QJsonObject &args) {
        QString roomId;
        QString error;
        qint64 mode = -1;
        // mode must be an integer from 0 to 100. On failure the helper's error text is the answer;
        // the mode < 0 test below repeats the lower bound.
        if (!YSimControl::stringArg(args, QStringLiteral("roomId"), &roomId, &error)
            || !YSimControl::intArg(args, QStringLiteral("mode"), &mode, &error, 0, 100))
            return YSimControl::error(400, error);
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId) || mode < 0)
            return YSimControl::error(400, QStringLiteral("roomId of a room and mode needed"));
        setRoomMode(roomId, int(mode));
        return YSimControl::ok();
    });
    control.addCall(QStringLiteral("control-mic"), [this](const QJsonObject &args) {
        QString roomId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("roomId"), &roomId, &error))
            return YSimControl::error(400, error);
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId) || !args.value("on").isBool())
            return YSimControl::error(400, QStringLiteral("roomId of a room and on (true or false) needed"));
        // The control acts as the current host. With no host the id is empty, which only matters
        // for the stored holder when turning on.
        setControlMic(roomId, m_core.live().room(roomId).hostId, args.value("on").toBool());
        return YSimControl::ok();
    });
}
