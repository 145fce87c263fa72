/*
 * Handles room actions on the microphone queue and on the anchors' rotation list, two list
 * queries, and test-control calls, all against the per-room live state that core holds. act checks
 * the room, the caller's membership and the target, then routes by action type to micAction or
 * liveAction, or to moderation for kicks, and builds the echoing answer only on Ok. Every change
 * of state is followed by a roomAction broadcast through core. A ticker registered in registerOn
 * ends links and air times that have run out on the simulator clock. endLink then promotes the
 * first Waiting entry, and goOffAir with advance hands the air to the head of liveList.
 */
#include "YSimQueues.h"

#include "YSimBroadcastHub.h"
#include "YSimControl.h"
#include "YSimCore.h"
#include "YSimDispatch.h"
#include "YSimHttp.h"
#include "YSimModeration.h"
#include "YSimRooms.h"
#include "YSimStatus.h"
#include "YSimSwitches.h"

#include "YRoomAction.h"

#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResp.pb.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

using namespace YSimText;

namespace {

// The roomMode value that makes microphone applies and list joins wait for approval instead of
// taking effect at once.
constexpr int kApprovalMode = 6;

// Returns the index of the user's entry in micQueue, or -1 when there is none; Apply refuses a
// second entry, so each user has at most one.
int findMic(const YSimRoomLive &live, const QString &userId)
{
    for (int i = 0; i < live.micQueue.size(); ++i) {
        if (live.micQueue[i].userId == userId)
            return i;
    }
    return -1;
}

// Entries are linked only when this returns -1 (Apply, Accept, promoteWaiting), so at most one
// entry is Linked at a time.
int linkedIndex(const YSimRoomLive &live)
{
    for (int i = 0; i < live.micQueue.size(); ++i) {
        if (live.micQueue[i].status == YSimMicEntry::Linked)
            return i;
    }
    return -1;
}

// Rounds up to whole seconds: 1001 ms left gives 2, and a time already past gives 0.
int secondsLeft(qint64 untilMs, qint64 nowMs)
{
    return int(std::clamp<qint64>((untilMs - nowMs + 999) / 1000, 0, INT_MAX));
}

// Doubles what remains, not the total: with 30 s left the new end is now + 60 s, and an expired
// time comes back as now. The saturated adds keep a far end time from overflowing.
qint64 doubled(qint64 untilMs, qint64 nowMs)
{
    const qint64 left = std::max<qint64>(0, untilMs - nowMs);
    return ySimSaturatedAdd(nowMs, ySimSaturatedAdd(left, left));
}

} // namespace

void YSimQueues::registerOn(YSimDispatch &dispatch, YSimControl &control)
{
    dispatch.on<RoomCmd::action>(YSimDispatch::Access::SignedIn,
                                 [this](const RoomCmd::action &r, YSimCaller &c) { return act(r, c); });
    // tick runs on each core tick and is what expires linked microphones and air times.
    m_core.addTicker([this] { tick(); });

    dispatch.on<LiveRoomCmd::getLiveRoomMicList>(YSimDispatch::Access::SignedIn,
                                                 [this](const LiveRoomCmd::getLiveRoomMicList &r, YSimCaller &) {
        const QString roomId = qs(r.roomid());
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        const qint64 now = m_core.nowMs();
        auto resp = ySimReply<LiveRoomResp::getLiveRoomMicListResp>();
        for (const YSimMicEntry &e : m_core.live().room(roomId).micQueue) {
            LiveRoomResp::MicInfo *info = resp->add_list();
            info->set_userid(utf8(e.userId));
            info->set_status(e.status);
            info->set_mictype(e.micType);
            // Only a linked member has a countdown; Requested and Waiting entries report 0.
            info->set_mictime(e.status == YSimMicEntry::Linked ? secondsLeft(e.untilMs, now) : 0);
        }
        return YSimAnswer::with(resp);
    });
    dispatch.on<LiveRoomCmd::getLiveRoomLiveList>(YSimDispatch::Access::SignedIn,
                                                  [this](const LiveRoomCmd::getLiveRoomLiveList &r, YSimCaller &) {
        const QString roomId = qs(r.roomid());
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
            return YSimAnswer::withState(YSimState::RoomNotExist);
        const YSimRoomLive &live = m_core.live().room(roomId);
        auto resp = ySimReply<LiveRoomResp::getLiveRoomLiveListResp>();
        for (const QString &id : live.liveList)
            resp->add_livelist(utf8(id));
        resp->set_liveuserid(utf8(live.onAirId));
        // livetime is 0 when nobody is on air.
        resp->set_livetime(live.onAirId.isEmpty() ? 0 : secondsLeft(live.onAirUntilMs, m_core.nowMs()));
        return YSimAnswer::with(resp);
    });

    // Seconds left of the anchor on air or of a linked member's microphone.
    control.addCall(QStringLiteral("remaining-time"), [this](const QJsonObject &args) {
        QString roomId;
        QString userId;
        QString error;
        qint64 seconds = 0;
        if (!YSimControl::stringArg(args, QStringLiteral("roomId"), &roomId, &error)
            || !YSimControl::stringArg(args, QStringLiteral("userId"), &userId, &error)
            || !YSimControl::intArg(args, QStringLiteral("seconds"), &seconds, &error, 0, 24 * 3600))
            return YSimControl::error(400, error);
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
            return YSimControl::error(400, QStringLiteral("unknown room"));
        YSimRoomLive &live = m_core.live().room(roomId);
        // This sets a new end rather than adding to the old one; seconds = 0 makes the link or air
        // time expire on the next tick.
        const qint64 until = m_core.nowMs() + seconds * 1000;
        // The anchor on air is checked first, so the same id on air and in the mic queue changes
        // only the air time.
        if (!userId.isEmpty() && live.onAirId == userId) {
            live.onAirUntilMs = until;
        } else {
            const int i = findMic(live, userId);
            if (i < 0 || live.micQueue[i].status != YSimMicEntry::Linked)
                return YSimControl::error(400, QStringLiteral("nobody of that id is on air or linked"));
            live.micQueue[i].untilMs = until;
        }
        return YSimControl::ok();
    });
    // The microphone queue with what the answer to clients leaves out: whether
    // the host closed a linked member's microphone.
    control.addCall(QStringLiteral("mic-queue"), [this](const QJsonObject &args) {
        QString roomId;
        QString error;
        if (!YSimControl::stringArg(args, QStringLiteral("roomId"), &roomId, &error))
            return YSimControl::error(400, error);
        if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
            return YSimControl::error(400, QStringLiteral("unknown room"));
        const qint64 now = m_core.nowMs();
        QJsonArray queue;
        for (const YSimMicEntry &e : m_core.live().room(roomId).micQueue) {
            const int left = e.status == YSimMicEntry::Linked ? secondsLeft(e.untilMs, now) : 0;
            queue.append(QJsonObject{{"userId", e.userId},
                                     {"status", e.status},
                                     {"micType", e.micType},
                                     {"secondsLeft", left},
                                     {"micClosed", e.micClosed}});
        }
        return YSimControl::ok({{"queue", queue}});
    });
    control.addCall(QStringLiteral("advance-clock"), [this](const QJsonObject &args) {
        qint64 ms = 0;
        QString error;
        // The step is capped at 366 days.
        if (!YSimControl::intArg(args, QStringLiteral("ms"), &ms, &error, 0, 366LL * 24 * 3600 * 1000))
            return YSimControl::error(400, error);
        m_core.advanceClock(ms);
        return YSimControl::ok();
    });
}

YSimAnswer YSimQueues::act(const RoomCmd::action &request, const YSimCaller &caller)
{
    const QString roomId = qs(request.roomid());
    if (!isRoomId(roomId) || !m_core.store().rooms().room(roomId))
        return YSimAnswer::withState(YSimState::RoomNotExist);
    // The caller must be in the room, even for an action that targets someone else.
    if (!m_core.rooms().isInRoom(caller.userId, roomId))
        return YSimAnswer::withState(YSimState::NotInRoom);
    // An empty target means the caller acts on themselves; the answer echoes this defaulted
    // target.
    QString target = qs(request.targetid());
    if (target.isEmpty())
        target = caller.userId;
    if (!isUserId(target))
        return YSimAnswer::withState(YSimState::BadRequest);
    YSimRoomLive &live = m_core.live().room(roomId);
    const int actType = request.acttype();
    YSimAnswer answer;
    switch (actType) {
    case YRoomAction::Apply:
    case YRoomAction::Accept:
    case YRoomAction::Refuse:
    case YRoomAction::AudienceRefuses:
    case YRoomAction::Disconnect:
    case YRoomAction::CloseMic:
    case YRoomAction::ReleaseMic:
    case YRoomAction::DoubleMicTime:
        answer = micAction(roomId, live, actType, caller.userId, target, request.position());
        break;
    case YRoomAction::JoinList:
    case YRoomAction::LeaveList:
    case YRoomAction::HostOffers:
    case YRoomAction::OnAir:
    case YRoomAction::RefuseOffer:
    case YRoomAction::OffAir:
    case YRoomAction::DoubleLiveTime:
    case YRoomAction::AgreeApplication:
    case YRoomAction::RefuseApplication:
        answer = liveAction(roomId, live, actType, caller.userId, target);
        break;
    case YRoomAction::Kick:
        answer = YSimAnswer::withState(
            m_core.moderation().kick(roomId, caller.userId, target, request.position()));
        break;
    default:
        return YSimAnswer::withState(YSimState::BadRequest);
    }
    // A failure returns only its state; the actionResp is built only on Ok.
    if (answer.state != YSimState::Ok)
        return answer;
    auto resp = ySimReply<RoomResp::actionResp>();
    resp->set_roomid(utf8(roomId));
    resp->set_acttype(actType);
    resp->set_targetid(utf8(target));
    return YSimAnswer::with(resp);
}

// Changes one member's microphone entry by action type, checks permission first, and broadcasts
// each change; position only matters for Apply.
YSimAnswer YSimQueues::micAction(const QString &roomId, YSimRoomLive &live, int actType, const QString &actor,
                                 const QString &target, int position)
{
    const qint64 now = m_core.nowMs();
    const int index = findMic(live, target);
    // The member's own steps; the rest are the host's (or the anchor's on air).
    const bool own = actType == YRoomAction::Apply || actType == YRoomAction::AudienceRefuses || (actType == YRoomAction::Disconnect && target == actor);
    if (!own && !m_core.rooms().mayModerate(roomId, actor))
        return YSimAnswer::withState(YSimState::NoPermission);
    // An own step aimed at someone else is refused, so nobody can apply or withdraw for another
    // member.
    if (own && target != actor)
        return YSimAnswer::withState(YSimState::NoPermission);

    switch (actType) {
    case YRoomAction::Apply: {
        // Applying needs the room's openMic switch, whatever the caller's role.
        if (!live.openMic)
            return YSimAnswer::withState(YSimState::NoPermission);
        if (index >= 0)
            return YSimAnswer::withState(YSimState::Failed);
        YSimMicEntry entry;
        entry.userId = actor;
        // Position 1 gives micType 1; any other position gives 2.
        entry.micType = position == 1 ? 1 : 2;
        // Approval mode waits for the anchor; free mode links at once when the
        // seat is free and queues otherwise.
        if (live.roomMode == kApprovalMode)
            entry.status = YSimMicEntry::Requested;
        else if (linkedIndex(live) < 0)
            entry.status = YSimMicEntry::Linked;
        else
            entry.status = YSimMicEntry::Waiting;
        // Requested and Waiting entries get an end time too, but Accept and promoteWaiting set a
        // fresh one when they link, so only a linked entry's time counts.
        entry.untilMs = now + kMicSeconds * 1000LL;
        live.micQueue.append(entry);
        if (entry.status == YSimMicEntry::Linked)
            m_core.roomAction(roomId, YRoomAction::UpOnMic, actor, actor, entry.micType);
        else
            m_core.roomAction(roomId, YRoomAction::MicApplied, actor, actor, entry.micType);
        return YSimAnswer::withState(YSimState::Ok);
    }
    case YRoomAction::Accept: {
        // Accept works on a Requested or Waiting entry. It broadcasts Accept first, then either
        // links the entry with a fresh 120 s or, while someone else is linked, marks it Waiting
        // and broadcasts QueueChanged.
        if (index < 0 || live.micQueue[index].status == YSimMicEntry::Linked)
            return YSimAnswer::withState(YSimState::MicRequestNotFound);
        YSimMicEntry &entry = live.micQueue[index];
        m_core.roomAction(roomId, YRoomAction::Accept, actor, target, entry.micType);
        if (linkedIndex(live) < 0) {
            entry.status = YSimMicEntry::Linked;
            entry.untilMs = now + kMicSeconds * 1000LL;
            m_core.roomAction(roomId, YRoomAction::UpOnMic, target, target, entry.micType);
        } else {
            entry.status = YSimMicEntry::Waiting;
            m_core.roomAction(roomId, YRoomAction::QueueChanged, actor, target);
        }
        return YSimAnswer::withState(YSimState::Ok);
    }
    case YRoomAction::Refuse:
        if (index < 0 || live.micQueue[index].status == YSimMicEntry::Linked)
            return YSimAnswer::withState(YSimState::MicRequestNotFound);
        // Refuse removes the entry directly rather than through endLink, because the entry is
        // never Linked and so no promotion is due.
        live.micQueue.removeAt(index);
        m_core.roomAction(roomId, YRoomAction::Refuse, actor, target);
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::AudienceRefuses:
        if (index < 0)
            return YSimAnswer::withState(YSimState::MicRequestNotFound);
        // The member can withdraw any of their entries, linked or not; endLink then broadcasts
        // Disconnect or QueueChanged to match.
        m_core.roomAction(roomId, YRoomAction::AudienceRefuses, actor, target);
        endLink(roomId, live, index);
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::Disconnect:
        if (index < 0 || live.micQueue[index].status != YSimMicEntry::Linked)
            return YSimAnswer::withState(YSimState::MicRequestNotFound);
        endLink(roomId, live, index);
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::CloseMic:
    case YRoomAction::ReleaseMic:
        if (index < 0 || live.micQueue[index].status != YSimMicEntry::Linked)
            return YSimAnswer::withState(YSimState::MicRequestNotFound);
        // CloseMic sets micClosed and ReleaseMic clears it. The entry stays Linked and its time
        // keeps running.
        live.micQueue[index].micClosed = actType == YRoomAction::CloseMic;
        m_core.roomAction(roomId, actType, actor, target);
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::DoubleMicTime:
        if (index < 0 || live.micQueue[index].status != YSimMicEntry::Linked)
            return YSimAnswer::withState(YSimState::MicRequestNotFound);
        // The remaining link time doubles, e.g. 40 s left becomes 80 s.
        live.micQueue[index].untilMs = doubled(live.micQueue[index].untilMs, now);
        m_core.roomAction(roomId, YRoomAction::DoubleMicTime, actor, target);
        return YSimAnswer::withState(YSimState::Ok);
    default:
        return YSimAnswer::withState(YSimState::BadRequest);
    }
}

// Takes the entry out of the queue; a link that ends lets the next one up.
void YSimQueues::endLink(const QString &roomId, YSimRoomLive &live, int index)
{
    // The entry is taken out before promotion, so promoteWaiting sees no linked entry and picks
    // the next one.
    const YSimMicEntry entry = live.micQueue.takeAt(index);
    if (entry.status == YSimMicEntry::Linked) {
        m_core.roomAction(roomId, YRoomAction::Disconnect, entry.userId, entry.userId, entry.micType);
        promoteWaiting(roomId, live);
    } else {
        m_core.roomAction(roomId, YRoomAction::QueueChanged, entry.userId, entry.userId);
    }
}

// Links the first Waiting entry in queue order, with a fresh kMicSeconds, when nobody is linked.
// Requested entries are skipped until the host accepts them.
void YSimQueues::promoteWaiting(const QString &roomId, YSimRoomLive &live)
{
    if (linkedIndex(live) >= 0)
        return;
    for (YSimMicEntry &e : live.micQueue) {
        if (e.status == YSimMicEntry::Waiting) {
            e.status = YSimMicEntry::Linked;
            e.untilMs = m_core.nowMs() + kMicSeconds * 1000LL;
            m_core.roomAction(roomId, YRoomAction::UpOnMic, e.userId, e.userId, e.micType);
            return;
        }
    }
}

// Handles the rotation list, applications and the anchor's air time. host is whether the actor
// holds the room's host seat, which most of these steps require.
YSimAnswer YSimQueues::liveAction(const QString &roomId, YSimRoomLive &live, int actType, const QString &actor,
                                  const QString &target)
{
    const bool host = m_core.rooms().isHost(roomId, actor);
    const qint64 now = m_core.nowMs();
    switch (actType) {
    case YRoomAction::JoinList:
        if (target != actor)
            return YSimAnswer::withState(YSimState::NoPermission);
        if (live.onAirId == actor)
            return YSimAnswer::withState(YSimState::AlreadyOnAir);
        if (live.liveList.contains(actor) || live.applicants.contains(actor))
            return YSimAnswer::withState(YSimState::AlreadyInLiveList);
        // In approval mode the member goes to applicants instead of liveList, and this needs a
        // host to decide; without a host the join fails with NotHost.
        if (live.roomMode == kApprovalMode) {
            // Approval mode: an application the host agrees to or refuses.
            if (live.hostId.isEmpty())
                return YSimAnswer::withState(YSimState::NotHost);
            live.applicants.append(actor);
            m_core.roomAction(roomId, YRoomAction::ListApplied, actor, actor);
            return YSimAnswer::withState(YSimState::Ok);
        }
        live.liveList.append(actor);
        m_core.roomAction(roomId, YRoomAction::JoinList, actor, actor);
        // With no host and nobody on air the list head goes straight on air. With an empty list
        // beforehand that head is the actor, who leaves the list at once.
        if (live.onAirId.isEmpty() && live.hostId.isEmpty())
            goOnAir(roomId, live, live.liveList.takeFirst());
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::LeaveList:
        if (target != actor && !host)
            return YSimAnswer::withState(YSimState::NoPermission);
        // Removes the target from liveList, or else from applicants; members may remove themselves
        // and the host may remove anyone.
        if (!live.liveList.removeOne(target) && !live.applicants.removeOne(target))
            return YSimAnswer::withState(YSimState::NotInLiveList);
        m_core.roomAction(roomId, YRoomAction::LeaveList, actor, target);
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::HostOffers:
        if (!host)
            return YSimAnswer::withState(YSimState::NotHost);
        if (!m_core.rooms().isInRoom(target, roomId))
            return YSimAnswer::withState(YSimState::TargetNotInRoom);
        if (live.onAirId == target)
            return YSimAnswer::withState(YSimState::AlreadyOnAir);
        // Only one offer is pending at a time; a new offer replaces the earlier target.
        live.offeredTo = target;
        m_core.roomAction(roomId, YRoomAction::HostOffers, actor, target);
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::OnAir:
    case YRoomAction::RefuseOffer:
        // Only the offered member can answer, and either answer clears the offer.
        if (target != actor || live.offeredTo != actor)
            return YSimAnswer::withState(YSimState::Failed);
        live.offeredTo.clear();
        if (actType == YRoomAction::RefuseOffer) {
            m_core.roomAction(roomId, YRoomAction::RefuseOffer, actor, actor);
            return YSimAnswer::withState(YSimState::Ok);
        }
        // Accepting replaces any current anchor without advancing the list, and the new anchor
        // gets the full kLiveSeconds.
        live.liveList.removeOne(actor);
        if (!live.onAirId.isEmpty())
            goOffAir(roomId, live, false);
        goOnAir(roomId, live, actor);
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::OffAir:
        if (target != actor && !host)
            return YSimAnswer::withState(YSimState::NoPermission);
        if (live.onAirId != target)
            return YSimAnswer::withState(YSimState::NotOnAir);
        // The list advances by itself only when there is no host; with a host, the air stays empty
        // until an offer is taken.
        goOffAir(roomId, live, live.hostId.isEmpty());
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::DoubleLiveTime:
        if (!host)
            return YSimAnswer::withState(YSimState::NotHost);
        if (live.onAirId.isEmpty())
            return YSimAnswer::withState(YSimState::NotOnAir);
        live.onAirUntilMs = doubled(live.onAirUntilMs, now);
        m_core.roomAction(roomId, YRoomAction::DoubleLiveTime, actor, live.onAirId);
        return YSimAnswer::withState(YSimState::Ok);
    case YRoomAction::AgreeApplication:
    case YRoomAction::RefuseApplication:
        if (!host)
            return YSimAnswer::withState(YSimState::NotHost);
        // An agreed applicant goes to the end of liveList; a refused one is simply dropped. Both
        // broadcast the action type as given.
        if (!live.applicants.removeOne(target))
            return YSimAnswer::withState(YSimState::NotInLiveList);
        if (actType == YRoomAction::AgreeApplication)
            live.liveList.append(target);
        m_core.roomAction(roomId, actType, actor, target);
        return YSimAnswer::withState(YSimState::Ok);
    default:
        return YSimAnswer::withState(YSimState::BadRequest);
    }
}

// Every turn on air starts with the full kLiveSeconds.
void YSimQueues::goOnAir(const QString &roomId, YSimRoomLive &live, const QString &anchorId)
{
    live.onAirId = anchorId;
    live.onAirUntilMs = m_core.nowMs() + kLiveSeconds * 1000LL;
    m_core.roomAction(roomId, YRoomAction::OnAir, anchorId, anchorId);
}

// Off air; with advance the next of the list takes over.
void YSimQueues::goOffAir(const QString &roomId, YSimRoomLive &live, bool advance)
{
    // The id is copied before clearing so the OffAir broadcast can still name the anchor.
    const QString was = live.onAirId;
    live.onAirId.clear();
    live.onAirUntilMs = 0;
    m_core.roomAction(roomId, YRoomAction::OffAir, was, was);
    if (advance && !live.liveList.isEmpty())
        goOnAir(roomId, live, live.liveList.takeFirst());
}

// Ends the one linked microphone whose time has run out, which promotes the next Waiting entry
// with fresh time, and rotates an expired anchor off air.
void YSimQueues::tick()
{
    const qint64 now = m_core.nowMs();
    const QStringList rooms = m_core.live().roomIds();
    for (const QString &roomId : rooms) {
        YSimRoomLive &live = m_core.live().room(roomId);
        const int linked = linkedIndex(live);
        if (linked >= 0 && live.micQueue[linked].untilMs <= now)
            endLink(roomId, live, linked);
        // The rotation goes on by itself when the time is over, host or not.
        if (!live.onAirId.isEmpty() && live.onAirUntilMs <= now)
            goOffAir(roomId, live, true);
    }
}

// Removes a departing member from the live state in order: mic entry (promoting the next), list or
// application, pending offer, air, then the host seat through switches.
void YSimQueues::memberLeft(const QString &roomId, const QString &userId)
{
    // A room with no live state has nothing to undo, so this returns before live().room is used.
    if (!m_core.live().find(roomId))
        return;
    YSimRoomLive &live = m_core.live().room(roomId);
    const int index = findMic(live, userId);
    if (index >= 0)
        endLink(roomId, live, index);
    if (live.liveList.removeOne(userId) || live.applicants.removeOne(userId))
        m_core.roomAction(roomId, YRoomAction::LeaveList, userId, userId);
    if (live.offeredTo == userId)
        live.offeredTo.clear();
    // Same rule as OffAir: the list advances only in a room without a host.
    if (live.onAirId == userId)
        goOffAir(roomId, live, live.hostId.isEmpty());
    if (live.hostId == userId)
        m_core.switches().leaveHostSeat(roomId, userId);
}
