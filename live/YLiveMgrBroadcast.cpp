// Room events pushed on the broadcast channel, turned into state, requests and signals.
#include "YLiveMgr.h"

#include "YDialogs.h"
#include "YPromiseFailureLog.h"
#include "YProtoIdMap.h"
#include "YUserInfo.h"
#include "YantoPromiseError.h"

#include <QDebug>
#include <QPointer>

namespace {

// Reads one string field by name without checking the getter's result. Callers validate the value
// themselves, for example with isPlainUserId.
QString readString(const YProtoMsg &msg, const char *field)
{
    QString value;
    msg.getString(QLatin1String(field), &value);
    return value;
}

// Starts from 0 and ignores the getter's result, so a caller can't tell an absent count from a
// real 0. onSendGift's range check therefore treats both the same way.
int readInt(const YProtoMsg &msg, const char *field)
{
    int value = 0;
    msg.getInt32(QLatin1String(field), &value);
    return value;
}

// Starts from false and ignores the getter's result, so a missing flag reads as false. In
// onManagerMic that means "down", and in onControlMic it means "released".
bool readBool(const YProtoMsg &msg, const char *field)
{
    bool value = false;
    msg.getBool(QLatin1String(field), &value);
    return value;
}

// Only nicknames that contain '%' go through decodeNickName. Any other nickname is returned
// exactly as it was read.
QString decodedNick(const YProtoMsg &msg, const char *field)
{
    const QString nick = readString(msg, field);
    // Escapes stand for UTF-8 bytes, as in the user directory.
    return nick.contains(QLatin1Char('%')) ? decodeNickName(nick) : nick;
}

} // namespace

// The broadcast table maps names to numeric ids through protoIdMapValue and is rebuilt on each
// call. The room-action table is keyed by fixed YRoomAction values and is filled only the first
// time.
void YLiveMgr::buildDispatchTables()
{
    const QList<QPair<const char *, BroadcastHandler>> broadcasts{
        {"RoomResult.EnterRoomBroadcast", &YLiveMgr::onEnterRoom},
        {"RoomResult.LeaveRoomBroadcast", &YLiveMgr::onLeaveRoom},
        {"RoomResult.RoomActionBroadcast", &YLiveMgr::onRoomAction},
        {"LiveResult.LiveRoomSendGiftBroadcast", &YLiveMgr::onSendGift},
        {"LiveResult.LiveRoomManagerMicBroadcast", &YLiveMgr::onManagerMic},
        {"LiveResult.UpdatePrankDataBroadcast", &YLiveMgr::onUpdatePrankData},
        {"LiveResult.LiveRoomControlMicBroadcast", &YLiveMgr::onControlMic},
        {"LiveResult.UpdateRoomModeBroadcast", &YLiveMgr::onUpdateRoomMode},
    };
    // Cleared so that a retry does not keep ids from an earlier, partial map next to the new ones.
    m_broadcastHandlers.clear();
    bool complete = true;
    for (const auto &entry : broadcasts) {
        bool ok = false;
        // A name that doesn't resolve to an integer gets no handler and marks the table
        // incomplete. For example, if one of the eight names is unmapped, seven handlers are
        // inserted and m_tablesBuilt stays false, so sltRecvBroadCast will call this again.
        const int id = protoIdMapValue(QLatin1String(entry.first)).toInt(&ok);
        if (ok)
            m_broadcastHandlers.insert(id, entry.second);
        else
            complete = false;
    }
    // A map loaded later gets another chance at the next broadcast.
    m_tablesBuilt = complete;

    // The action table needs nothing from the id map, so a retry caused by an incomplete broadcast
    // table leaves it alone.
    if (!m_actionHandlers.isEmpty())
        return;
    // QueueChanged and MicApplied share one handler, because both only re-read the microphone
    // queue.
    m_actionHandlers = {
        {YRoomAction::QueueChanged, &YLiveMgr::actMicListChanged},
        {YRoomAction::MicApplied, &YLiveMgr::actMicListChanged},
        {YRoomAction::AudienceRefuses, &YLiveMgr::actAudienceRefused},
        {YRoomAction::Refuse, &YLiveMgr::actLeftMicQueue},
        {YRoomAction::UpOnMic, &YLiveMgr::actAudienceUpMic},
        {YRoomAction::Disconnect, &YLiveMgr::actAudienceDownMic},
        {YRoomAction::OnAir, &YLiveMgr::actAnchorOnAir},
        {YRoomAction::OffAir, &YLiveMgr::actAnchorOffAir},
        {YRoomAction::JoinList, &YLiveMgr::actJoinedLiveList},
        {YRoomAction::LeaveList, &YLiveMgr::actLeftLiveList},
        {YRoomAction::DoubleLiveTime, &YLiveMgr::actLiveTimeDoubled},
        {YRoomAction::HostOffers, &YLiveMgr::actHostPutsOnAir},
        {YRoomAction::LiveOpened, &YLiveMgr::actLiveOpened},
        {YRoomAction::LiveClosed, &YLiveMgr::actLiveClosed},
        {YRoomAction::ListApplied, &YLiveMgr::actMicApplied},
        {YRoomAction::AgreeApplication, &YLiveMgr::actMicApplyAgreed},
        {YRoomAction::RefuseApplication, &YLiveMgr::actMicApplyRefused},
        {YRoomAction::CloseMic, &YLiveMgr::actUserMicClosed},
        {YRoomAction::ReleaseMic, &YLiveMgr::actUserMicOpened},
        {YRoomAction::DoubleMicTime, &YLiveMgr::actMicTimeDoubled},
    };
}

// Entry point for every broadcast frame. The table lookup turns the numeric protoId into a
// member-function call, and an id with no handler is silently dropped.
void YLiveMgr::sltRecvBroadCast(int protoId, YProtoMsgPtr pbMsg)
{
    if (!pbMsg || !pbMsg->isValid())
        return;
    // The tables are built lazily on the first valid frame, and again on each frame for as long as
    // the id map was incomplete.
    if (!m_tablesBuilt)
        buildDispatchTables();
    // value() with a nullptr default means an unknown id never inserts an empty entry into the
    // table.
    const BroadcastHandler handler = m_broadcastHandlers.value(protoId, nullptr);
    if (handler)
        (this->*handler)(*pbMsg);
}

// ---- broadcast rows

void YLiveMgr::onEnterRoom(const YProtoMsg &msg)
{
    // Entries are ignored while not in any room, so no member fetch starts outside a room.
    if (m_state.roomKind == YRoomKind::None)
        return;
    const QString userId = readString(msg, "userId");
    // Ids that are not plain digits, or that fall in the excluded range, never reach fetchMember
    // or the member model.
    if (!isPlainUserId(userId) || isExcludedMemberId(userId))
        return;
    // The callback runs only if fetchMember adds the user (or finds them under its meanwhile
    // rule). It looks the user up again, so it logs nothing if the model no longer holds them.
    fetchMember(userId, [userId](YLiveMgr *self) {
        if (YUserInfo *user = self->m_state.memberModel.user(userId))
            qDebug().noquote() << user->nikeName() << QStringLiteral("进入房间");
    });
}

void YLiveMgr::onLeaveRoom(const YProtoMsg &msg)
{
    // Unlike entry, leaving does not check isPlainUserId; only excluded ids are skipped before
    // removal.
    const QString userId = readString(msg, "userId");
    if (isExcludedMemberId(userId))
        return;
    m_state.memberModel.removeUser(userId);
}

void YLiveMgr::onSendGift(const YProtoMsg &msg)
{
    // All fields are copied first, and the whole record is checked only after that.
    SendGiftBroadCast gift;
    gift.fromUserId = readString(msg, "fromUserId");
    gift.fromNickName = decodedNick(msg, "fromNickName");
    gift.toUserId = readString(msg, "toUserId");
    gift.toNickName = decodedNick(msg, "toNickName");
    gift.giftId = readString(msg, "giftId");
    gift.type = readInt(msg, "type");
    gift.giftNum = readInt(msg, "giftNum");
    gift.groupNum = readInt(msg, "groupNum");
    gift.income = readInt(msg, "income");
    // Counts and income below one gift, or below nothing, are no gift at all.
    if (gift.giftNum < 1 || gift.groupNum < 1 || gift.income < 0) {
        // The rejected numbers are logged before the broadcast is dropped. Example: giftNum 0,
        // groupNum 1, income 10 fails the check and emits nothing.
        qWarning().noquote() << QStringLiteral("礼物广播数值无效") << gift.giftNum << gift.groupNum << gift.income;
        return;
    }
    // Emitted only after the check, so listeners always see giftNum and groupNum of at least 1 and
    // income of at least 0.
    emit sigSendGiftBroadCast(gift);
}

void YLiveMgr::onManagerMic(const YProtoMsg &msg)
{
    // "flag" true means the host took the seat, and false means they left it. A missing flag reads
    // as leaving.
    const bool up = readBool(msg, "flag");
    const QString managerId = readString(msg, "managerId");
    // A host seat taken by nobody would read as a free seat.
    if (up && !isPlainUserId(managerId)) {
        qWarning().noquote() << QStringLiteral("主持人上麦广播无效");
        return;
    }
    // A "down" broadcast is applied whatever managerId holds, because clearing the seat does not
    // need a valid id.
    applyHostSeat(up, managerId);
}

// Updates the host seat and emits the matching signal. Only when the broadcast names the local
// user does it also switch the local role.
void YLiveMgr::applyHostSeat(bool up, const QString &managerId)
{
    const bool own = managerId == ownId();
    // The stamp counts every seat change, whether up or down, and is bumped before state and
    // signals change.
    ++m_roomDataStamps.micAdmin;
    // Role changes are not awaited; a failure reports through sigChangeRoleFailed.
    if (up) {
        qInfo().noquote() << QStringLiteral("主持人上麦");
        // Set before the signal is emitted, so listeners already see the new holder in m_state.
        m_state.micAdminId = managerId;
        emit sigHosterUpMicSuccess(managerId);
        if (own)
            ignoreFailure(changeRole(QStringLiteral("LivePcAnchor")), "reported by sigChangeRoleFailed");
    } else {
        qInfo().noquote() << QStringLiteral("主持人下麦");
        // Cleared before the signal, so listeners see the seat as free.
        m_state.micAdminId.clear();
        emit sigHosterDownMicSuccess(managerId);
        if (own)
            ignoreFailure(changeRole(QStringLiteral("livePcUser")), "reported by sigChangeRoleFailed");
    }
}

// Each broadcast replaces every prank field with what it carries, rather than merging it into the
// earlier state.
void YLiveMgr::onUpdatePrankData(const YProtoMsg &msg)
{
    qInfo().noquote() << QStringLiteral("整蛊数据更新");
    ++m_roomDataStamps.prank;
    m_state.prankStat = readBool(msg, "prankStat");
    m_state.prank = readInt(msg, "prank");
    m_state.rescue = readInt(msg, "rescue");
    QStringList ids;
    // Read into a local list and then assigned, so the stored ids are replaced as a whole.
    msg.getRepeatedString(QStringLiteral("prankIds"), &ids);
    m_state.prankIds = ids;
    QList<int> nums;
    msg.getRepeatedInt32(QStringLiteral("prankNums"), &nums);
    // Converted from the getter's QList into the QVector that m_state stores.
    m_state.prankNums = QVector<int>(nums.cbegin(), nums.cend());
    emit sigPrankDataUpdated();
}

void YLiveMgr::onControlMic(const YProtoMsg &msg)
{
    // true means an administrator took the microphone, and false means they released it. Either
    // way listeners get the flag through sigLiveRoomControlMic.
    const bool control = readBool(msg, "flag");
    if (control) {
        qInfo().noquote() << QStringLiteral("管理员控麦");
        qDebug().noquote() << QStringLiteral("关闭麦克风");
    } else {
        qInfo().noquote() << QStringLiteral("管理员放麦");
    }
    emit sigLiveRoomControlMic(control);
}

void YLiveMgr::onUpdateRoomMode(const YProtoMsg &msg)
{
    qInfo().noquote() << QStringLiteral("房间模式改变");
    ++m_roomDataStamps.roomMode;
    // Any mode change drops the local pending microphone application flag, before the list is
    // re-read.
    m_state.roomMode = readInt(msg, "roomMode");
    m_state.micApplyPending = false;
    // Posted: a box held open here would keep the channel's later frames unread.
    if (m_state.roomMode == 6)
        postInformationBox(YLiveMgr::tr("提示"), YLiveMgr::tr("房间状态改变为审批模式"));
    else if (m_state.roomMode == 0)
        postInformationBox(YLiveMgr::tr("提示"), YLiveMgr::tr("房间状态改变为自由模式"));
    // The live list is re-read on every mode change, including modes that show no box.
    refreshLiveList();
}

void YLiveMgr::onRoomAction(const YProtoMsg &msg)
{
    // Only the room we are in; an empty room id never matches outside a room.
    if (m_state.roomId.isEmpty() || readString(msg, "roomId") != m_state.roomId)
        return;
    // An actType with no table entry is ignored. Handlers receive the whole message, plus whether
    // targetId is the local user.
    const ActionHandler handler = m_actionHandlers.value(readInt(msg, "actType"), nullptr);
    if (handler)
        (this->*handler)(msg, readString(msg, "targetId") == ownId());
}

// ---- room-action rows

void YLiveMgr::actMicListChanged(const YProtoMsg &, bool)
{
    // The broadcast carries no queue contents, so the whole list is fetched again.
    refreshMicList();
}

void YLiveMgr::actAudienceRefused(const YProtoMsg &, bool)
{
    refreshMicList();
    // The box appears only while the local user is on air, either in their own room or in a
    // channel; everyone still gets the queue refresh.
    if (m_state.ownRoomState == YOwnRoomState::OwnRoomOnAir || m_state.ownRoomState == YOwnRoomState::OnAirInChannel)
        postInformationBox(YLiveMgr::tr("提示"), YLiveMgr::tr("观众拒绝连麦"));
}

void YLiveMgr::actLeftMicQueue(const YProtoMsg &action, bool)
{
    // The target id is logged as it came, even when it is not a plain id.
    qInfo().noquote() << QStringLiteral("观众移出麦序列表") << readString(action, "targetId");
    refreshMicList();
}

void YLiveMgr::actAudienceUpMic(const YProtoMsg &action, bool)
{
    qInfo().noquote() << QStringLiteral("观众上麦成功:");
    // The linked user and position come from "targetId" and "position", while the signal carries
    // the message's "userId" field.
    m_state.linkMicUserId = readString(action, "targetId");
    m_state.linkMicPosition = readInt(action, "position");
    emit sigAudienceUpMicSuccess(readString(action, "userId"));
    refreshMicList();
}

void YLiveMgr::actAudienceDownMic(const YProtoMsg &action, bool)
{
    qInfo().noquote() << QStringLiteral("观众下麦成功:");
    // Both link-mic fields are reset: the user to empty and the position to 0.
    m_state.linkMicUserId.clear();
    m_state.linkMicPosition = 0;
    emit sigAudienceDownMicSuccess(readString(action, "userId"));
    refreshMicList();
}

namespace {

// Returns an empty name for a user not in the model, so the on-air log line then shows no name.
QString nameInModel(const YUserInfoModel &model, const QString &userId)
{
    const YUserInfo *user = model.user(userId);
    return user ? user->nikeName() : QString();
}

} // namespace

void YLiveMgr::actAnchorOnAir(const YProtoMsg &action, bool targetIsOwn)
{
    qDebug().noquote() << QStringLiteral("上播") << nameInModel(m_state.memberModel, readString(action, "targetId"));
    // Every member re-reads the rotation list. Only the target also switches role and opens the
    // camera.
    refreshLiveList();
    if (!targetIsOwn)
        return;
    // The camera opens only after the role change resolves, and only if the engine still exists by
    // then. A rejected role change skips openCamera, and ignoreFailure absorbs the rejection.
    QPointer<YLiveMgr> self(this);
    ignoreFailure(changeRole(QStringLiteral("LivePcAnchor")).then([self]() {
        if (self)
            self->openCamera(QString());
    }),
                  "reported by sigChangeRoleFailed");
}

void YLiveMgr::actAnchorOffAir(const YProtoMsg &action, bool targetIsOwn)
{
    qDebug().noquote() << QStringLiteral("下播") << nameInModel(m_state.memberModel, readString(action, "targetId"));
    // Mirrors actAnchorOnAir: the list refresh happens for everyone, and the role change and
    // camera close happen only for the target.
    refreshLiveList();
    if (!targetIsOwn)
        return;
    // closeCamera waits for the role change, and the QPointer guards against the engine being gone
    // when it resolves.
    QPointer<YLiveMgr> self(this);
    ignoreFailure(changeRole(QStringLiteral("livePcUser")).then([self]() {
        if (self)
            self->closeCamera();
    }),
                  "reported by sigChangeRoleFailed");
}

void YLiveMgr::actJoinedLiveList(const YProtoMsg &action, bool)
{
    qInfo().noquote() << QStringLiteral("加入轮播列表") << readString(action, "targetId");
    refreshLiveList();
}

void YLiveMgr::actLeftLiveList(const YProtoMsg &action, bool)
{
    qInfo().noquote() << QStringLiteral("离开轮播列表") << readString(action, "targetId");
    refreshLiveList();
}

void YLiveMgr::actLiveTimeDoubled(const YProtoMsg &, bool)
{
    qInfo().noquote() << QStringLiteral("时长加倍");
    refreshLiveList();
}

void YLiveMgr::actHostPutsOnAir(const YProtoMsg &, bool targetIsOwn)
{
    // Only the invited user reacts; for everyone else the action is a no-op.
    if (!targetIsOwn)
        return;
    qInfo().noquote() << QStringLiteral("主持人抱你上播");
    emit sigApplyUpLive();
}

void YLiveMgr::actLiveOpened(const YProtoMsg &action, bool)
{
    // Only logged: this action changes no state and emits nothing.
    qInfo().noquote() << QStringLiteral("开播") << readString(action, "targetId");
}

void YLiveMgr::actLiveClosed(const YProtoMsg &action, bool)
{
    qInfo().noquote() << QStringLiteral("关播") << readString(action, "targetId");
}

void YLiveMgr::actMicApplied(const YProtoMsg &action, bool targetIsOwn)
{
    const QString targetId = readString(action, "targetId");
    // An application that names no plain id is dropped before any state changes.
    if (!isPlainUserId(targetId))
        return;
    qInfo().noquote() << QStringLiteral("申请进入麦序列表") << targetId;
    // The local user's own application sets a flag, while other users go into micApplicants, which
    // is an ordered list without duplicates.
    if (targetIsOwn)
        m_state.micApplyPending = true;
    else if (!m_state.micApplicants.contains(targetId)) // an application repeated is still one
        m_state.micApplicants.append(targetId);
    refreshLiveList();
}

// Shared by agree and refuse, because both end an application the same way. removeAll does nothing
// when the id was never listed.
void YLiveMgr::settleMicApplication(const QString &targetId, bool targetIsOwn)
{
    if (targetIsOwn)
        m_state.micApplyPending = false;
    else
        m_state.micApplicants.removeAll(targetId);
    refreshLiveList();
}

void YLiveMgr::actMicApplyAgreed(const YProtoMsg &action, bool targetIsOwn)
{
    const QString targetId = readString(action, "targetId");
    qInfo().noquote() << QStringLiteral("同意进入麦序列表") << targetId;
    // Goes through the same path as a refusal; the two differ only in the log line.
    settleMicApplication(targetId, targetIsOwn);
}

void YLiveMgr::actMicApplyRefused(const YProtoMsg &action, bool targetIsOwn)
{
    const QString targetId = readString(action, "targetId");
    qInfo().noquote() << QStringLiteral("拒绝进入麦序列表") << targetId;
    settleMicApplication(targetId, targetIsOwn);
}

// Only relays the target id to listeners; no member state is stored.
void YLiveMgr::actUserMicClosed(const YProtoMsg &action, bool)
{
    const QString targetId = readString(action, "targetId");
    qInfo().noquote() << targetId << QStringLiteral("用户闭麦通知");
    emit sigAudienceCloseMicSuccess(targetId);
}

void YLiveMgr::actUserMicOpened(const YProtoMsg &action, bool)
{
    const QString targetId = readString(action, "targetId");
    qInfo().noquote() << targetId << QStringLiteral("用户开麦通知");
    emit sigAudienceOpenMicSuccess(targetId);
}

void YLiveMgr::actMicTimeDoubled(const YProtoMsg &action, bool)
{
    qInfo().noquote() << readString(action, "targetId") << QStringLiteral("麦序时长加倍");
    // Only the queue is re-read here, not the live list.
    refreshMicList();
}
