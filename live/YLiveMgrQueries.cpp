// Queries that fill the engine's lists: members, queues, channels, logo, summary.
#include "YLiveMgr.h"

#include "YDialogs.h"
#include "YFirstLetter.h"
#include "YHttpComm.h"
#include "YLiveRequest.h"
#include "YPathSafety.h"
#include "YPictureGuard.h"
#include "YResponseCheck.h"
#include "YReturnStatus.h"
#include "YUserInfo.h"
#include "YantoPromiseError.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <memory>

using QtPromise::QPromise;
using ylive::send;

namespace {

// Sent as the detail-request type for ordinary rooms. The guild value below differs from it only
// in the 0x80 bit.
constexpr qint64 MemberDetailMask = 0x4200000A0007LL;
constexpr qint64 UnionMemberDetailMask = 0x4200000A0087LL;

// The rejection a chain step raises when the engine was destroyed before that step ran. Its status
// is 0.
YantoPromiseError goneError()
{
    return YantoPromiseError{QStringLiteral("直播管理对象已释放"), 0};
}

// Calls fn for each element of a repeated message field, wrapped for reading.
template <typename F>
void forEachElement(YProtoMsg &msg, const QString &field, F &&fn)
{
    // Elements that can't be fetched or attached are skipped without notice, so fn may be called
    // fewer than count times.
    const int count = msg.fieldSize(field);
    for (int i = 0; i < count; ++i) {
        google::protobuf::Message *element = nullptr;
        YProtoMsg entry;
        if (msg.mutableRepeatedMessage(field, i, &element) && entry.attach(element))
            fn(entry);
    }
}

// Returns a new YUserInfo with no parent, which the caller passes on to the member model. Optional
// fields are set only when the entry has them and they can be read.
YUserInfo *memberFromEntry(const YProtoMsg &entry, bool unionRoom, const QString &userId)
{
    auto *user = new YUserInfo;
    user->setUserId(userId);
    QString nick;
    entry.getString(QStringLiteral("nickName"), &nick);
    // The user directory's decoding: the escapes are UTF-8 bytes.
    if (nick.contains(QLatin1Char('%')))
        nick = decodeNickName(nick);
    int value = 0;
    entry.getInt32(QStringLiteral("logoTime"), &value);
    user->setLogoTime(value);
    if (value == -1)
        qDebug() << "logo time equal to -1";
    // Reset so that a failed "sex" read does not carry over logoTime's value.
    value = 0;
    entry.getInt32(QStringLiteral("sex"), &value);
    user->setSex(value);
    // Plain assignments: the user is not shown yet, nobody listens.
    user->blockSignals(true);
    user->setNikeName(nick);
    user->setFirstLetter(firstLetterOf(nick));
    // From here on, value keeps its previous contents when a read fails, but each setter runs only
    // after a successful read.
    if (entry.hasField(QStringLiteral("vipLv")) && entry.getInt32(QStringLiteral("vipLv"), &value))
        user->setVipLevel(value);
    if (entry.hasField(QStringLiteral("funlevel")) && entry.getInt32(QStringLiteral("funlevel"), &value))
        user->setFunLevel(value);
    if (entry.hasField(QStringLiteral("livelevel")) && entry.getInt32(QStringLiteral("livelevel"), &value))
        user->setLiveLevel(value);
    if (entry.hasField(QStringLiteral("stampId")) && entry.getInt32(QStringLiteral("stampId"), &value))
        user->setStampId(value);
    // The guild job id is read only for guild rooms, even when an ordinary answer happens to carry
    // it.
    if (unionRoom && entry.hasField(QStringLiteral("unionJobId"))
        && entry.getInt32(QStringLiteral("unionJobId"), &value))
        user->setUnionJobId(value);
    // The default picture stands in until the avatar is fetched.
    user->setLogoPath(ylive::config("defautLogo"));
    user->blockSignals(false);
    return user;
}

} // namespace

// Non-numeric text is never excluded, and both bounds are inclusive. For example, "17529427" is
// excluded, "27522746" is not, and "abc" is not.
bool YLiveMgr::isExcludedMemberId(const QString &userId)
{
    bool ok = false;
    const qlonglong id = userId.toLongLong(&ok);
    return ok && id >= 17529427 && id <= 27522745;
}

// Accepts 1 to 20 ASCII digits only. For example, "00123" passes, while "", "12a", and a 21-digit
// string fail. Digits outside '0'..'9', such as full-width ones, also fail.
bool YLiveMgr::isPlainUserId(const QString &userId)
{
    if (userId.isEmpty() || userId.size() > 20)
        return false;
    for (const QChar c : userId) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Allows one request per gate at a time. A call made while one is in flight only marks the gate
// queued, so any number of calls during a fetch collapse into one rerun.
bool YLiveMgr::enterGate(RefreshGate &gate)
{
    if (gate.inFlight) {
        gate.queued = true;
        return false;
    }
    gate.inFlight = true;
    return true;
}

// Reopens the gate and reports whether calls arrived meanwhile, clearing that mark. For example,
// three refreshMicList calls during one fetch lead to exactly one follow-up fetch.
bool YLiveMgr::leaveGate(RefreshGate &gate)
{
    gate.inFlight = false;
    const bool again = gate.queued;
    gate.queued = false;
    return again;
}

// ---- members

QPromise<void> YLiveMgr::refreshOnlineMembers()
{
    return memberChain(false);
}

QPromise<void> YLiveMgr::refreshUnionOnlineMembers()
{
    return memberChain(true);
}

// Makes three requests in sequence: the online count, the member ids in the range 1..count, and
// the details for those ids. Only ids not yet in the model are added.
QPromise<void> YLiveMgr::memberChain(bool unionRoom)
{
    QPointer<YLiveMgr> self(this);
    // Captured now, so the last step can tell whether the room was left while the chain ran.
    const QString room = m_state.roomId;
    return send(QStringLiteral("RoomCmd.getOnlines"),
                [&](YProtoMsg &m) {
                    m.addString(QStringLiteral("roomIds"), room);
                    m.setInt32(QStringLiteral("type"), 4);
                })
        .then([self, room](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            QList<int> datas;
            msg->getRepeatedInt32(QStringLiteral("datas"), &datas);
            // Checked after the answer is read but before anything is written to m_state.
            if (!self)
                throw goneError();
            // The first number of "datas" is the count; an empty answer gives 0.
            self->m_state.onlineCount = datas.isEmpty() ? 0 : datas.first();
            const int end = self->m_state.onlineCount;
            // The count becomes the upper bound of the member range, so a count of 0 asks for
            // start 1 and end 0.
            return send(QStringLiteral("LiveRoomCmd.getOnlineMembers"), [&](YProtoMsg &m) {
                m.setString(QStringLiteral("roomId"), room);
                m.setInt32(QStringLiteral("start"), 1);
                m.setInt32(QStringLiteral("end"), end);
            });
        })
        .then([self, unionRoom](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            QStringList ids;
            // Ids are collected unfiltered; the checks happen on the detail answer in the last
            // step.
            forEachElement(*msg, QStringLiteral("members"), [&ids](YProtoMsg &entry) {
                QString id;
                entry.getString(QStringLiteral("memberId"), &id);
                ids.append(id);
            });
            if (!self)
                throw goneError();
            // The guild id is read at this step, so a change made while the first two requests ran
            // is picked up here.
            const QString unionId = self->m_state.unionId;
            if (unionRoom)
                return send(QStringLiteral("MyCmd.getUnionUserOptList"), [&](YProtoMsg &m) {
                    for (const QString &id : ids)
                        m.addString(QStringLiteral("userIds"), id);
                    m.setInt64(QStringLiteral("type"), UnionMemberDetailMask);
                    m.setString(QStringLiteral("unionId"), unionId);
                });
            return send(QStringLiteral("MyCmd.getUserOptList"), [&](YProtoMsg &m) {
                for (const QString &id : ids)
                    m.addString(QStringLiteral("userIds"), id);
                m.setInt64(QStringLiteral("type"), MemberDetailMask);
            });
        })
        .then([self, unionRoom, room](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            if (!self)
                throw goneError();
            // The members of a room left meanwhile are nobody's here.
            if (self->m_state.roomId != room)
                return;
            forEachElement(*msg, QStringLiteral("list"), [&](YProtoMsg &entry) {
                QString userId;
                entry.getString(QStringLiteral("userId"), &userId);
                // Skips invalid or excluded ids, and ids the model already has, for example ones
                // fetchMember added while this chain ran.
                if (!isPlainUserId(userId) || isExcludedMemberId(userId) || self->m_state.memberModel.hasUser(userId))
                    return;
                self->m_state.memberModel.addUser(memberFromEntry(entry, unionRoom, userId));
            });
        });
}

// A fetch in progress for one id, shared by the m_memberFetches entry and the promise callbacks.
// Its identity tells whether the map still refers to this fetch.
struct YLiveMgr::MemberFetch
{
    // One caller of fetchMember: its callback, and whether that callback should still run when
    // someone else added the user first.
    struct Waiter
    {
        std::function<void(YLiveMgr *)> onAdded;
        IfAddedMeanwhile meanwhile = IfAddedMeanwhile::Skip;
    };
    QVector<Waiter> waiters;
};

// Fetches one user's details as the room kind asks and adds the user unless the model
// got that id meanwhile. One fetch per id at a time: a burst of entries or lines of one
// user waits for the same answer. The object is freed when the fetch fails or loses
// the race.
void YLiveMgr::fetchMember(const QString &userId, const std::function<void(YLiveMgr *)> &onAdded,
                           IfAddedMeanwhile meanwhile)
{
    // Other room kinds return without calling onAdded, so waiting callers never hear back.
    if (m_state.roomKind != YRoomKind::OwnRoom && m_state.roomKind != YRoomKind::ChannelRoom)
        return;
    // An id that names nobody would be answered with whoever the server takes it for
    // (an empty one with the user's own record).
    if (!isPlainUserId(userId) || isExcludedMemberId(userId)) {
        qDebug().noquote() << "fetch member skipped, not a user id:" << userId.left(64);
        return;
    }
    // Listed already: a new record would only be thrown away.
    if (m_state.memberModel.hasUser(userId)) {
        // A Run waiter is called at once for a user who is already listed; a Skip waiter is never
        // called in that case.
        if (meanwhile == IfAddedMeanwhile::Run && onAdded)
            onAdded(this);
        return;
    }
    // A second caller for the same id joins the fetch in progress instead of sending another
    // request.
    if (const std::shared_ptr<MemberFetch> pending = m_memberFetches.value(userId)) {
        pending->waiters.append({onAdded, meanwhile});
        return;
    }
    auto pending = std::make_shared<MemberFetch>();
    pending->waiters.append({onAdded, meanwhile});
    m_memberFetches.insert(userId, pending);

    struct Holder
    {
        // The record is deleted with deleteLater unless it is released into the model. Because the
        // holder is shared by the callbacks, the deletion happens when the last callback lets go
        // of it, whether the fetch failed or lost the race.
        std::unique_ptr<YUserInfo, void (*)(YUserInfo *)> user{new YUserInfo,
                                                               [](YUserInfo *u) { u->deleteLater(); }};
    };
    auto holder = std::make_shared<Holder>();
    // An own room uses fetchDetail, and a channel room uses fetchUnionDetail with the guild id
    // that is current now.
    QPromise<void> fetch = m_state.roomKind == YRoomKind::OwnRoom ? holder->user->fetchDetail(userId)
                                           : holder->user->fetchUnionDetail(userId, m_state.unionId);

    QPointer<YLiveMgr> self(this);
    fetch
        .then([self, holder, pending, userId]() {
            // Not ours any more when the room was left meanwhile.
            if (!self || self->m_memberFetches.value(userId) != pending)
                return;
            // Removed before the waiters run, so a waiter that calls fetchMember for this id sees
            // the model rather than a finished fetch.
            self->m_memberFetches.remove(userId);
            // memberChain or another path may have added the user while this fetch ran, in which
            // case the new record is dropped.
            const bool add = !self->m_state.memberModel.hasUser(userId);
            if (add) {
                // Ownership passes to the model. Without the release, the holder's deleter would
                // later delete a user that the model still holds.
                YUserInfo *user = holder->user.release();
                // A guild answer may name the user differently; the model keys by what we asked.
                user->setUserId(userId);
                self->m_state.memberModel.addUser(user);
            }
            for (const MemberFetch::Waiter &waiter : qAsConst(pending->waiters)) {
                // The QPointer is checked again for each waiter, so the loop stops calling back
                // once the engine is gone. If the fetch lost the race, only Run waiters are
                // called.
                if (self && waiter.onAdded && (add || waiter.meanwhile == IfAddedMeanwhile::Run))
                    waiter.onAdded(self.data());
            }
        })
        .fail([self, pending, userId](const YantoPromiseError &error) {
            // The entry is removed only if it is still this fetch, so a newer fetch for the same
            // id keeps its entry. On failure, no waiter is called.
            if (self && self->m_memberFetches.value(userId) == pending)
                self->m_memberFetches.remove(userId);
            qDebug().noquote() << "fetch member failed" << userId << error.text << error.status;
        });
}

// ---- microphone queue and rotation list

QPromise<YantoServerResponse> YLiveMgr::getLiveRoomMicList(const QString &roomId)
{
    return send(QStringLiteral("LiveRoomCmd.getLiveRoomMicList"),
                [&](YProtoMsg &m) { m.setString(QStringLiteral("roomId"), roomId); });
}

void YLiveMgr::refreshMicList()
{
    // A call made while a fetch is in flight is folded into one rerun by the gate.
    if (!enterGate(m_micListGate))
        return;
    QPointer<YLiveMgr> self(this);
    // Captured for the room check in the answer handler.
    const QString roomId = m_state.roomId;
    const QPromise<void> refresh = getLiveRoomMicList(roomId)
        .then([self, roomId](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            QVector<MicQueueEntry> queue;
            QSet<QString> seen;
            forEachElement(*msg, QStringLiteral("list"), [&queue, &seen](YProtoMsg &entry) {
                MicQueueEntry item;
                entry.getString(QStringLiteral("userId"), &item.userId);
                entry.getInt32(QStringLiteral("status"), &item.status);
                entry.getInt32(QStringLiteral("micType"), &item.micType);
                entry.getInt32(QStringLiteral("micTime"), &item.micTime);
                // One row per user; an entry naming nobody has none.
                if (!isPlainUserId(item.userId) || seen.contains(item.userId))
                    return;
                seen.insert(item.userId);
                // Negative times are clamped, so -5 is stored as 0.
                item.micTime = qMax(0, item.micTime);
                queue.append(item);
            });
            // An answer about a room left meanwhile says nothing about this one.
            if (!self || self->m_state.roomId != roomId)
                return;
            // The queue is replaced as a whole; the first entry seen for a user wins.
            self->m_state.micQueue = queue;
            qDebug().noquote() << QStringLiteral("麦序列表刷新成功");
            emit self->sigMicListUpdated();
        });
    // finally runs after success and after failure alike, so the gate always reopens and a queued
    // call still reruns.
    logFailure(refresh.finally([self]() {
                   if (self && leaveGate(self->m_micListGate))
                       self->refreshMicList();
               }),
               QStringLiteral("麦序列表刷新失败"), FailureLog::Info);
}

void YLiveMgr::refreshLiveList()
{
    if (!enterGate(m_liveListGate))
        return;
    QPointer<YLiveMgr> self(this);
    // Captured so that an answer for another room leaves m_state alone.
    const QString roomId = m_state.roomId;
    const QPromise<void> refresh =
        send(QStringLiteral("LiveRoomCmd.getLiveRoomLiveList"),
             [&](YProtoMsg &m) { m.setString(QStringLiteral("roomId"), roomId); })
        .then([self, roomId](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            // An answer that arrives after leaving (or for the room left) is that
            // room's: nothing of it is copied.
            if (!self || self->m_state.roomId != roomId)
                return;
            QStringList answered;
            msg->getRepeatedString(QStringLiteral("liveList"), &answered);
            // One row per anchor; an entry naming nobody has none.
            QStringList liveList;
            // Keeps the server's order and drops repeats and non-plain ids. For example,
            // ["7","7","x9","8"] becomes ["7","8"].
            for (const QString &id : qAsConst(answered)) {
                if (isPlainUserId(id) && !liveList.contains(id))
                    liveList.append(id);
            }
            self->m_state.liveList = liveList;
            QString onAir;
            msg->getString(QStringLiteral("liveUserId"), &onAir);
            // An on-air id that is not plain is stored as empty, which means nobody is on air.
            self->m_state.liveUserId = isPlainUserId(onAir) ? onAir : QString();
            int liveTime = 0;
            msg->getInt32(QStringLiteral("liveTime"), &liveTime);
            // A negative live time is clamped to 0.
            self->m_state.liveTime = qMax(0, liveTime);

            // The rotation decides the user's place only in a channel room: the own
            // room stays on air whatever its list says.
            const QString own = ownId();
            // In a channel room, being on air wins over being in the list, and being in neither
            // gives InChannelRoom.
            if (self->m_state.roomKind == YRoomKind::ChannelRoom) {
                if (self->m_state.liveUserId == own)
                    self->m_state.ownRoomState = YOwnRoomState::OnAirInChannel;
                else if (self->m_state.liveList.contains(own))
                    self->m_state.ownRoomState = YOwnRoomState::WaitingInList;
                else
                    self->m_state.ownRoomState = YOwnRoomState::InChannelRoom;
            }

            // Nobody on air comes as an empty id, which names no anchor.
            QStringList seen{self->m_state.liveUserId};
            // onAirIds only grows here: each anchor seen is appended once and never removed. For
            // example, an empty on-air id with the list ["7","8"] appends 7 and 8 if they are new.
            seen += self->m_state.liveList;
            for (const QString &id : qAsConst(seen)) {
                if (!id.isEmpty() && !self->m_state.onAirIds.contains(id))
                    self->m_state.onAirIds.append(id);
            }
            emit self->sigLiveListUpdated();
        });
    // As for the microphone queue, the gate reopens after either outcome. Failures are logged by
    // text only.
    logFailure(refresh.finally([self]() {
                   if (self && leaveGate(self->m_liveListGate))
                       self->refreshLiveList();
               }),
               QStringLiteral("获取排播列表失败"), FailureLog::InfoTextOnly);
}

// ---- guilds and channels

QPromise<YantoServerResponse> YLiveMgr::getUnionChannelInfos()
{
    return send(QStringLiteral("LiveRoomCmd.getUnionChannelInfos"));
}

QPromise<void> YLiveMgr::loadUnionChannels()
{
    // Cleared before the request is sent, so the list stays empty while the request is pending and
    // stays empty after a failure.
    m_state.unionList.clear();
    QPointer<YLiveMgr> self(this);
    return getUnionChannelInfos()
        .then([self](const YantoServerResponse &response) {
            // This status shows a box with logStatus's text before the success check handles the
            // answer.
            if (response.status == 244)
                showInformationBox(YLiveMgr::tr("提示"), logStatus(244));
            const YProtoMsgPtr msg = requireSuccess(response);
            QString familyId;
            msg->getString(QStringLiteral("familyId"), &familyId);
            QVector<UnionInfo> unions;
            forEachElement(*msg, QStringLiteral("list"), [&unions](YProtoMsg &entry) {
                UnionInfo info;
                entry.getString(QStringLiteral("unionId"), &info.unionId);
                entry.getString(QStringLiteral("unionName"), &info.unionName);
                entry.getInt32(QStringLiteral("logoTime"), &info.logoTime);
                entry.getBool(QStringLiteral("isMember"), &info.isMember);
                forEachElement(entry, QStringLiteral("rooms"), [&info](YProtoMsg &room) {
                    UnionChannel channel;
                    room.getString(QStringLiteral("roomName"), &channel.roomName);
                    room.getString(QStringLiteral("roomId"), &channel.roomId);
                    info.channels.append(channel);
                });
                unions.append(info);
            });
            if (!self)
                throw goneError();
            // Appended rather than assigned, so anything added to the list during the wait stays
            // in front of the results.
            self->m_state.unionList += unions;
        })
        .fail([](const YantoPromiseError &error) {
            logFailure(error, QStringLiteral("获取公会开播信息失败"), FailureLog::Info);
            // Logged here and then rethrown, so callers still receive the rejection.
            throw error;
        });
}

// Groups the user joined come before groups the user created. Each group lists its own room first
// and then its sub-channels, and the result replaces unionList.
QPromise<void> YLiveMgr::loadMyChannels()
{
    QPointer<YLiveMgr> self(this);
    return send(QStringLiteral("ChannelCmd.getMyChannelList"),
                [](YProtoMsg &m) {
                    m.setInt32(QStringLiteral("type"), 3);
                    m.setBool(QStringLiteral("subChanel"), true);
                })
        .then([self](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            QVector<UnionInfo> unions;
            const auto readGroup = [&unions](YProtoMsg &group) {
                UnionInfo info;
                group.getString(QStringLiteral("unionId"), &info.unionId);
                group.getString(QStringLiteral("unionName"), &info.unionName);
                UnionChannel own;
                group.getString(QStringLiteral("roomId"), &own.roomId);
                group.getString(QStringLiteral("roomName"), &own.roomName);
                info.channels.append(own);
                forEachElement(group, QStringLiteral("channels"), [&info](YProtoMsg &room) {
                    UnionChannel channel;
                    room.getString(QStringLiteral("roomId"), &channel.roomId);
                    room.getString(QStringLiteral("roomName"), &channel.roomName);
                    info.channels.append(channel);
                });
                unions.append(info);
            };
            forEachElement(*msg, QStringLiteral("joins"), readGroup);
            forEachElement(*msg, QStringLiteral("creates"), readGroup);
            if (!self)
                throw goneError();
            self->m_state.unionList = unions;
        });
}

// ---- name, logo, user info

QPromise<void> YLiveMgr::loadNameAndLogo()
{
    QPointer<YLiveMgr> self(this);
    return send(QStringLiteral("LiveRoomCmd.getNameAndLogo")).then([self](const YantoServerResponse &response) {
        const YProtoMsgPtr msg = requireSuccess(response);
        if (!self)
            throw goneError();
        // Marked before the two fields are read, so the flag is set even if a field is missing.
        self->m_state.hasNameAndLogo = true;
        msg->getString(QStringLiteral("name"), &self->m_state.liveRoomName);
        msg->getInt32(QStringLiteral("logoTime"), &self->m_state.logoTime);
    });
}

QPromise<QString> YLiveMgr::downloadLogo(int logoTime)
{
    const YantoPromiseError logoError{QStringLiteral("yLiveMgr getLogo error"), 0};
    // Both values mean there is no logo, so no request is sent.
    if (logoTime == 0 || logoTime == -1)
        return QPromise<QString>::reject(YantoPromiseError{QStringLiteral("logoTime == 0 or -1"), 0});
    const QString own = ownId();
    const QString tag = roomTag(own);
    // The tag and the id become a folder and a file name: plain tags only.
    if (!isSafeFileId(own) || !isSafeFileId(tag)) {
        qWarning().noquote() << QStringLiteral("房间标识不是合法文件名，不保存logo:") << tag;
        return QPromise<QString>::reject(logoError);
    }
    // For example, logoTime 5 and tag T give cloudRes +
    // "/app/logo/liveroom/T?imageView2/0/w/256/h/256&5". The logo time at the end changes the
    // address whenever the logo changes.
    const QString address = ylive::config("cloudRes") + QStringLiteral("/app/logo/") + QStringLiteral("liveroom/")
        + tag + QStringLiteral("?imageView2/0") + QStringLiteral("/w/") + QString::number(256)
        + QStringLiteral("/h/") + QString::number(256) + QLatin1Char('&') + QString::number(logoTime);
    const QString folder = ylive::config("userPath") + own + QStringLiteral("/logo/liveroom/");
    // Saved as userPath/own/logo/liveroom/T.jpg, overwriting an earlier download of the same
    // room's logo.
    const QString file = folder + tag + QStringLiteral(".jpg");

    QPointer<YLiveMgr> self(this);
    return YHttpComm::instance()
        ->get(QUrl(address))
        .then([self, folder, file, logoError](const QByteArray &body) {
            // Decoded and saved on the picture pool: the answer is outside input and
            // may be no picture, or one far too large to decode on the window's thread.
            return QPromise<QString>([self, body, folder, file, logoError](
                                         const QtPromise::QPromiseResolve<QString> &resolve,
                                         const QtPromise::QPromiseReject<QString> &reject) {
                YPictureGuard::runLater(
                    nullptr,
                    [body, folder, file] {
                        YPictureGuard::Result logo = YPictureGuard::decode(body);
                        // A picture that decodes but can't get its folder or be saved is replaced
                        // by a default Result. The second callback then checks accepted() on it.
                        if (logo.accepted() && (!QDir().mkpath(folder) || !logo.image.save(file)))
                            logo = YPictureGuard::Result();
                        return logo;
                    },
                    [self, file, logoError, resolve, reject](const YPictureGuard::Result &logo) {
                        if (!logo.accepted()) {
                            qWarning().noquote() << QStringLiteral("直播间logo不可用:")
                                                 << YPictureGuard::describe(logo.verdict);
                            reject(logoError);
                            return;
                        }
                        // The path is stored only while the engine exists, but the promise
                        // resolves with the file either way.
                        if (self)
                            self->m_state.logoPath = file;
                        resolve(file);
                    });
            });
        })
        .fail([logoError](const YantoPromiseError &) -> QString { throw logoError; });
}

QPromise<YantoServerResponse> YLiveMgr::getMyLiveUserInfo()
{
    const QString own = ownId();
    // The user's own info is looked up in the room tagged by their own id.
    return getLiveUserInfo(own, roomTag(own));
}

QPromise<YantoServerResponse> YLiveMgr::getLiveUserInfo(const QString &userId, const QString &roomId)
{
    return send(QStringLiteral("LiveRoomCmd.getLiveUserInfo"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("userId"), userId);
        m.setString(QStringLiteral("roomId"), roomId);
    });
}

QPromise<YantoServerResponse> YLiveMgr::getUserCertification()
{
    // The server reads this request as the post form's fields, so that type is built.
    YProtoMsg request;
    // Built as the post-form type, while the request name sent is the get command.
    request.create(QStringLiteral("UserCertificationCmd.proto"),
                   QStringLiteral("UserCertificationCmd.postUserCertification"));
    return YantoServerComm::instance()->send(QStringLiteral("UserCertificationCmd.getUserCertification"),
                                             &request);
}

QPromise<int> YLiveMgr::certificationStatus()
{
    return getUserCertification().then([](const YantoServerResponse &response) {
        // A failed exchange says why in its own words, not as a refused certification.
        requireStatus(response);
        // Stays 0 when the answer has no message or no status field.
        int status = 0;
        if (response.msg)
            response.msg->getInt32(QStringLiteral("status"), &status);
        return status;
    });
}

QPromise<bool> YLiveMgr::isMemberMuted(const QString &userId)
{
    // Checked against the room currently entered. Any status other than success, or a missing
    // message, rejects with empty text and that status.
    return getLiveUserInfo(userId, m_state.roomId).then([](const YantoServerResponse &response) {
        if (response.status != YResultCode::Success || !response.msg)
            throw YantoPromiseError{QString(), response.status};
        int forbidTime = 0;
        response.msg->getInt32(QStringLiteral("forbidTime"), &forbidTime);
        // Any non-zero forbid time counts as muted.
        return forbidTime != 0;
    });
}

// ---- summary of a live period

void YLiveMgr::getOverLiveTotal()
{
    // The figures are zeroed before the request, so a failed request leaves zeros rather than the
    // previous period's figures.
    m_state.maxOnlineCount = 0;
    m_state.diamondTotal = 0;
    m_state.newFriendCount = 0;
    YProtoMsg request;
    request.create(QStringLiteral("LiveRoomCmd.proto"), QStringLiteral("LiveRoomCmd.getOverLiveTotal"));
    // The answer arrives at sltGetOverLiveTotalInfo, named by string, rather than through a
    // promise.
    YantoServerComm::instance()->send(QStringLiteral("LiveRoomCmd.getOverLiveTotal"), &request, this,
                                      QStringLiteral("sltGetOverLiveTotalInfo"));
}

void YLiveMgr::sltGetOverLiveTotalInfo(int status, YProtoMsgPtr pbMsg)
{
    // On failure only the status is logged; no signal is emitted, and the zeroed figures remain.
    if (status != YResultCode::Success || !pbMsg || !pbMsg->isValid()) {
        logStatus(status);
        return;
    }
    pbMsg->getInt32(QStringLiteral("maxOnlineCount"), &m_state.maxOnlineCount);
    pbMsg->getInt32(QStringLiteral("diamondTotal"), &m_state.diamondTotal);
    pbMsg->getInt32(QStringLiteral("newFriendCount"), &m_state.newFriendCount);
    // Emitted once all three figures are stored.
    emit sigGetOverLiveTotalInfoFinished();
}

// ---- what the window decides

void YLiveMgr::setIdentity(int identity)
{
    m_state.identity = identity;
}

void YLiveMgr::setLiveType(int liveType)
{
    m_state.liveType = liveType;
}

void YLiveMgr::setLogoPath(const QString &path)
{
    m_state.logoPath = path;
}

void YLiveMgr::addReceiver(const QString &userId)
{
    // New receivers go to the front, unlike refreshLiveList, which appends. An id already present
    // keeps its place.
    if (!m_state.onAirIds.contains(userId))
        m_state.onAirIds.prepend(userId);
}

void YLiveMgr::takeFigures(const YProtoMsg &answer)
{
    // Fields missing from the answer leave the previous figures in place only if the getter does
    // not write on failure.
    answer.getInt32(QStringLiteral("friends"), &m_state.friends);
    answer.getInt32(QStringLiteral("contribute"), &m_state.contribute);
}

void YLiveMgr::clearMembers()
{
    m_state.memberModel.clear();
}

QAbstractItemModel *YLiveMgr::memberItemModel()
{
    return &m_state.memberModel;
}

void YLiveMgr::setMemberStamp(const QString &userId, int stampId)
{
    // An id not in the model is ignored.
    YUserInfo *user = m_state.memberModel.user(userId);
    if (!user)
        return;
    user->setStampId(stampId);
    // The model is told explicitly, so views showing this user redraw the new stamp.
    m_state.memberModel.sltUserDataChanged(userId);
}
