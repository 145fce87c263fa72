// Requests that act on the room or on the user's account.
#include "YLiveMgr.h"

#include "YLiveRequest.h"
#include "YResponseCheck.h"
#include "YantoPromiseError.h"

#include <QDebug>
#include <QFile>
#include <QPointer>

#include <functional>

using QtPromise::QPromise;
using ylive::send;

namespace {

// The whole logo file, or nothing when it cannot be read.
QByteArray logoBytes(const QString &logoPath)
{
    // An empty path returns at once without trying to open a file, so openLiveRoom and
    // createLiveRoom then send an empty logoBytes field, just as they do when the file cannot be
    // opened.
    if (logoPath.isEmpty())
        return QByteArray();
    QFile file(logoPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Passed as the "type" of MyCmd.getUserOptList by refreshDiamonds. The two balance requests differ
// only in this value and in the field read back from the single list entry.
constexpr qint64 DiamondMask = 0x200000LL;
// Passed as the "type" of MyCmd.getUserOptList by refreshIngots in place of DiamondMask.
constexpr qint64 IngotMask = 0x400000000LL;

// Resolves on any answer; rejects only when the request could not be sent.
QPromise<void> anyAnswer(const QPromise<YantoServerResponse> &sent)
{
    // The continuation ignores the response, so a server error status still resolves the result.
    // Only a rejection of the sent promise itself passes through to the caller.
    return sent.then([](const YantoServerResponse &) {});
}

// The answer's "list" must hold exactly one element; it is wrapped into entry.
void readSingleListEntry(const YProtoMsgPtr &msg, YProtoMsg *entry)
{
    // Any count other than one rejects: zero or two entries both throw. This also happens when the
    // element cannot be fetched or attached. The throw is inside a then handler, so it rejects the
    // caller's chain with status 0 instead of escaping.
    google::protobuf::Message *element = nullptr;
    if (msg->fieldSize(QStringLiteral("list")) != 1
        || !msg->mutableRepeatedMessage(QStringLiteral("list"), 0, &element) || !entry->attach(element))
        throw YantoPromiseError{QStringLiteral("updateDiamondInfo more than one result"), 0};
}

} // namespace

// ---- room entry

QPromise<YantoServerResponse> YLiveMgr::canOpenLive()
{
    // No request body is built; the raw response is handed back for the caller to interpret.
    return send(QStringLiteral("LiveRoomCmd.canOpenLive"));
}

QPromise<YantoServerResponse> YLiveMgr::openLiveRoom(const QString &name, const QString &position,
                                                     const QString &logoPath)
{
    // The live type is read once, before the builder runs. It picks the aspectRatioType field
    // below.
    const int liveType = m_state.liveType;
    return send(QStringLiteral("LiveRoomCmd.openLiveRoom"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("name"), name);
        m.setString(QStringLiteral("position"), position);
        m.setBool(QStringLiteral("isPCMode"), true);
        // Beauty sends 1 and Game sends 2. Any other live type leaves aspectRatioType unset, so
        // the server sees no value for it.
        if (liveType == YLiveType::Beauty)
            m.setInt32(QStringLiteral("aspectRatioType"), 1);
        else if (liveType == YLiveType::Game)
            m.setInt32(QStringLiteral("aspectRatioType"), 2);
        m.setBytes(QStringLiteral("logoBytes"), logoBytes(logoPath));
    });
}

QPromise<QString> YLiveMgr::createLiveRoom(const QString &name, const QString &position,
                                           const QString &logoPath)
{
    return send(QStringLiteral("LiveRoomCmd.createLiveRoom"),
                [&](YProtoMsg &m) {
                    m.setString(QStringLiteral("name"), name);
                    m.setString(QStringLiteral("position"), position);
                    m.setBytes(QStringLiteral("logoBytes"), logoBytes(logoPath));
                })
        .then([](const YantoServerResponse &response) {
            // requireSuccess yields the answer's message. roomId starts empty and is returned as
            // whatever getString leaves in it.
            const YProtoMsgPtr msg = requireSuccess(response);
            QString roomId;
            msg->getString(QStringLiteral("roomId"), &roomId);
            return roomId;
        });
}

QPromise<YantoServerResponse> YLiveMgr::enterRoom(const QString &roomId)
{
    return send(QStringLiteral("RoomCmd.enter"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("roomId"), roomId);
        // The password is always sent empty.
        m.setString(QStringLiteral("password"), QString());
    });
}

QPromise<YantoServerResponse> YLiveMgr::enterUnionLiveRoom(const QString &roomId)
{
    // The position follows the live type, the same way roomAction treats it: Game sends 3 and
    // every other type sends 2.
    const int position = m_state.liveType == YLiveType::Game ? 3 : 2;
    return send(QStringLiteral("LiveRoomCmd.enterUnionLiveRoom"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("unionLiveRoomId"), roomId);
        m.setInt32(QStringLiteral("position"), position);
    });
}

QPromise<YantoServerResponse> YLiveMgr::getLiveRoomData(const QString &roomId)
{
    return send(QStringLiteral("LiveRoomCmd.getLiveRoomData"),
                [&](YProtoMsg &m) { m.setString(QStringLiteral("roomId"), roomId); });
}

// The early return below resolves with Success and a null message, without a request. Callers that
// read the message must check it before use.
QPromise<YantoServerResponse> YLiveMgr::setMirror(bool flag)
{
    // A host's picture is never mirrored; the server is not asked.
    if (m_state.identity == YIdentity::Host)
        return QPromise<YantoServerResponse>::resolve(YantoServerResponse{YResultCode::Success, YProtoMsgPtr()});
    return send(QStringLiteral("LiveRoomCmd.setMirror"),
                [&](YProtoMsg &m) { m.setBool(QStringLiteral("flag"), flag); });
}

QPromise<YantoServerResponse> YLiveMgr::leaveRoomRequest(const QString &roomId)
{
    return send(QStringLiteral("RoomCmd.leave"),
                [&](YProtoMsg &m) { m.setString(QStringLiteral("roomId"), roomId); });
}

// ---- room actions

QPromise<YantoServerResponse> YLiveMgr::roomAction(const QString &roomId, const QString &targetId,
                                                   int position, int actType)
{
    // Game live puts the anchor's own rotation moves on the game position.
    if (m_state.liveType == YLiveType::Game
        && (actType == YRoomAction::JoinList || actType == YRoomAction::OnAir || actType == YRoomAction::OffAir
            || actType == YRoomAction::Apply))
        position = 3;
    // Example: in Game live, joinLiveList calls roomAction with position 2 and JoinList, so 3 is
    // sent. Accept, Kick and RefuseOffer keep whatever position the caller passed.
    return send(QStringLiteral("RoomCmd.action"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("roomId"), roomId);
        m.setInt32(QStringLiteral("actType"), actType);
        m.setString(QStringLiteral("targetId"), targetId);
        m.setInt32(QStringLiteral("position"), position);
    });
}

// Shared body of the one-shot room actions. userId only appears in the pre-log line, and targetId
// is what the server receives. The action always goes to the current m_state.roomId.
void YLiveMgr::logAction(const QString &preLog, const QString &userId, int actType,
                         const QString &targetId, int position, const QString &success,
                         const QString &failure, void (YLiveMgr::*after)())
{
    if (!preLog.isEmpty())
        qInfo().noquote() << preLog << userId;
    // The guard lets a late answer skip after once the manager is gone. The success log still
    // prints.
    QPointer<YLiveMgr> self(this);
    logFailure(roomAction(m_state.roomId, targetId, position, actType)
                   .then([self, success, after](const YantoServerResponse &response) {
                       // If requireStatus throws, the success log and after are skipped.
                       // logFailure then receives the rejection with the failure text at Info
                       // level.
                       requireStatus(response);
                       qInfo().noquote() << success;
                       if (self && after)
                           (self.data()->*after)();
                   }),
               failure, FailureLog::Info);
}

void YLiveMgr::acceptConnectMic(const QString &userId, int position)
{
    // Accept, refuse and disconnect re-read the mic list after a confirmed success. The remaining
    // actions pass nullptr and refresh nothing.
    logAction(QStringLiteral("接受连麦"), userId, YRoomAction::Accept, userId, position, QStringLiteral("邀请连麦成功"),
              QStringLiteral("邀请连麦失败"), &YLiveMgr::refreshMicList);
}

void YLiveMgr::refuseConnectMic(const QString &userId, int position)
{
    logAction(QStringLiteral("拒绝连麦"), userId, YRoomAction::Refuse, userId, position, QStringLiteral("拒绝连麦成功"),
              QStringLiteral("拒绝连麦失败"), &YLiveMgr::refreshMicList);
}

void YLiveMgr::disconnectMic(const QString &userId, int position)
{
    logAction(QStringLiteral("断开连麦"), userId, YRoomAction::Disconnect, userId, position, QStringLiteral("断开连麦成功"),
              QStringLiteral("断开连麦失败"), &YLiveMgr::refreshMicList);
}

void YLiveMgr::closeUserMic(const QString &userId, int position)
{
    // An empty preLog suppresses the pre-request log line, so only the outcome is logged.
    logAction(QString(), userId, YRoomAction::CloseMic, userId, position, QStringLiteral("闭麦"), QStringLiteral("闭麦失败"),
              nullptr);
}

void YLiveMgr::releaseUserMic(const QString &userId, int position)
{
    logAction(QString(), userId, YRoomAction::ReleaseMic, userId, position, QStringLiteral("放麦"), QStringLiteral("放麦失败"),
              nullptr);
}

void YLiveMgr::doubleMicTime(const QString &userId, int position)
{
    logAction(QStringLiteral("时长加倍"), userId, YRoomAction::DoubleMicTime, userId, position, QStringLiteral("时长加倍成功"),
              QStringLiteral("时长加倍失败"), nullptr);
}

void YLiveMgr::doubleLiveTime(const QString &userId, int position)
{
    logAction(QString(), userId, YRoomAction::DoubleLiveTime, userId, position, QStringLiteral("轮播时长加倍"),
              QStringLiteral("轮播时长加倍失败"), nullptr);
}

void YLiveMgr::agreeJoinLiveList(const QString &userId, int position)
{
    logAction(QString(), userId, YRoomAction::AgreeApplication, userId, position, QStringLiteral("同意加入轮播列表"),
              QStringLiteral("同意加入轮播列表失败"), nullptr);
}

void YLiveMgr::refuseJoinLiveList(const QString &userId, int position)
{
    logAction(QString(), userId, YRoomAction::RefuseApplication, userId, position, QStringLiteral("拒绝加入轮播列表"),
              QStringLiteral("拒绝加入轮播列表失败"), nullptr);
}

void YLiveMgr::removeFromLiveList(const QString &userId, int position)
{
    logAction(QString(), userId, YRoomAction::LeaveList, userId, position, QStringLiteral("从轮播列表中移除主播"),
              QStringLiteral("从轮播列表中移除主播失败"), nullptr);
}

void YLiveMgr::putAnchorOnAir(const QString &userId, int position)
{
    logAction(QString(), userId, YRoomAction::HostOffers, userId, position, QStringLiteral("主持人让主播上播"),
              QStringLiteral("主持人让主播上播失败"), nullptr);
}

void YLiveMgr::takeAnchorOffAir(const QString &userId, int position)
{
    logAction(QString(), userId, YRoomAction::OffAir, userId, position, QStringLiteral("主持人让主播下播"),
              QStringLiteral("主持人让主播下播失败"), nullptr);
}

void YLiveMgr::kickOut(const QString &userId, int position)
{
    logAction(QStringLiteral("踢出直播间"), userId, YRoomAction::Kick, userId, position, QStringLiteral("踢出直播间成功"),
              QStringLiteral("踢出直播间失败"), nullptr);
}

void YLiveMgr::agreeHostPutOnAir()
{
    // The manager answers for itself: the target is ownId() at position 2. OnAir is in
    // roomAction's Game list, so Game live sends position 3 instead.
    logAction(QString(), QString(), YRoomAction::OnAir, ownId(), 2, QStringLiteral("同意抱上播"),
              QStringLiteral("同意抱上播失败"), nullptr);
}

void YLiveMgr::refuseHostPutOnAir()
{
    // RefuseOffer is not in roomAction's Game list, so position 2 is sent even in Game live.
    logAction(QString(), QString(), YRoomAction::RefuseOffer, ownId(), 2, QStringLiteral("拒绝抱上播"),
              QStringLiteral("拒绝抱上播失败"), nullptr);
}

QPromise<void> YLiveMgr::joinLiveList(const QString &roomId)
{
    // The own user joins at position 2, which roomAction moves to 3 in Game live. anyAnswer makes
    // a server refusal look like success to the caller.
    return anyAnswer(roomAction(roomId, ownId(), 2, YRoomAction::JoinList));
}

QPromise<void> YLiveMgr::leaveLiveList(const QString &roomId)
{
    return anyAnswer(roomAction(roomId, ownId(), 2, YRoomAction::LeaveList));
}

QPromise<void> YLiveMgr::goOffAir(const QString &roomId)
{
    return anyAnswer(roomAction(roomId, ownId(), 2, YRoomAction::OffAir));
}

// ---- moderation, host microphone, room options

void YLiveMgr::forbidMsg(const QString &userId, const QString &roomId, bool flag)
{
    // Logged before sending, with the user and the flag, so the attempt is recorded even when the
    // send fails.
    qInfo().noquote() << QStringLiteral("禁言直播间用户") << userId << flag;
    logFailure(send(QStringLiteral("LiveRoomCmd.forbidMsg"),
                    [&](YProtoMsg &m) {
                        m.setString(QStringLiteral("userId"), userId);
                        m.setString(QStringLiteral("roomId"), roomId);
                        m.setBool(QStringLiteral("flag"), flag);
                    })
                   .then([](const YantoServerResponse &response) {
                       requireStatus(response);
                       qInfo().noquote() << QStringLiteral("禁言直播间用户成功");
                   }),
               QStringLiteral("禁言直播间用户失败"), FailureLog::Info);
}

namespace {

// Sends the host's own mic change. up chooses both the flag and the two log texts. done runs only
// after requireStatus accepts the answer, and it is never called on failure.
void managerMic(const QString &roomId, bool up, const std::function<void()> &done)
{
    const QString success = up ? QStringLiteral("主持人上麦") : QStringLiteral("主持人下麦");
    const QString failure = up ? QStringLiteral("主持人上麦失败") : QStringLiteral("主持人下麦失败");
    logFailure(send(QStringLiteral("LiveRoomCmd.setLiveRoomManagerMic"),
                    [&](YProtoMsg &m) {
                        m.setString(QStringLiteral("roomId"), roomId);
                        m.setBool(QStringLiteral("flag"), up);
                        // confirm is always false for this request.
                        m.setBool(QStringLiteral("confirm"), false);
                    })
                   .then([success, done](const YantoServerResponse &response) {
                       requireStatus(response);
                       qInfo().noquote() << success;
                       done();
                   }),
               failure, FailureLog::Info);
}

} // namespace

// The server's answer settles the own seat: its broadcast may never come (a
// connection down at that moment), and the queue's controls follow the seat.
// Applied only when the broadcast has not done so already.
void YLiveMgr::hosterUpMic()
{
    QPointer<YLiveMgr> self(this);
    // The room is captured now. An answer arriving after the manager has switched rooms then fails
    // the roomId check below and changes nothing.
    const QString roomId = m_state.roomId;
    managerMic(roomId, true, [self, roomId] {
        // Example: if the broadcast already set micAdminId to ownId(), the check fails and
        // applyHostSeat is not run a second time.
        if (self && self->m_state.roomId == roomId && self->m_state.micAdminId != ownId())
            self->applyHostSeat(true, ownId());
    });
}

void YLiveMgr::hosterDownMic()
{
    QPointer<YLiveMgr> self(this);
    const QString roomId = m_state.roomId;
    managerMic(roomId, false, [self, roomId] {
        // This mirrors hosterUpMic: the seat is released only while micAdminId still names the own
        // user.
        if (self && self->m_state.roomId == roomId && self->m_state.micAdminId == ownId())
            self->applyHostSeat(false, ownId());
    });
}

QPromise<void> YLiveMgr::setLiveRoomOpenMic(const QString &roomId, bool flag)
{
    // Chaining requireStatus turns a failing status into a rejection. Otherwise the promise
    // resolves with no value.
    return send(QStringLiteral("LiveRoomCmd.setLiveRoomOpenMic"),
                [&](YProtoMsg &m) {
                    m.setString(QStringLiteral("roomId"), roomId);
                    m.setBool(QStringLiteral("flag"), flag);
                })
        .then(&requireStatus);
}

QPromise<bool> YLiveMgr::getLiveRoomIsOpenMic(const QString &roomId)
{
    return send(QStringLiteral("LiveRoomCmd.getLiveRoomIsOpenMic"),
                [&](YProtoMsg &m) { m.setString(QStringLiteral("roomId"), roomId); })
        .then([](const YantoServerResponse &response) {
            // Stays false unless getBool fills it from the answer.
            bool flag = false;
            requireSuccess(response)->getBool(QStringLiteral("flag"), &flag);
            return flag;
        });
}

QPromise<void> YLiveMgr::setPrankStat(const QString &roomId, bool on)
{
    return send(QStringLiteral("LiveRoomCmd.modifyLiveRoom"),
                [&](YProtoMsg &m) {
                    m.setString(QStringLiteral("roomId"), roomId);
                    // keys and values are parallel repeated lists. This sends one pair,
                    // "prankStat" with "1" for on and "0" for off.
                    m.addString(QStringLiteral("keys"), QStringLiteral("prankStat"));
                    m.addString(QStringLiteral("values"), on ? QStringLiteral("1") : QStringLiteral("0"));
                })
        .then(&requireStatus);
}

// ---- prank items

QPromise<QStringList> YLiveMgr::getPrankList(const QString &anchorId)
{
    return send(QStringLiteral("LiveRoomCmd.getPrankList"),
                [&](YProtoMsg &m) {
                    // The room comes from the current state, not from a parameter. Calling this
                    // outside a room sends whatever m_state.roomId holds.
                    m.setString(QStringLiteral("roomId"), m_state.roomId);
                    m.setString(QStringLiteral("anchorId"), anchorId);
                })
        .then([](const YantoServerResponse &response) {
            QStringList items;
            requireSuccess(response)->getRepeatedString(QStringLiteral("datas"), &items);
            return items;
        });
}

QPromise<QStringList> YLiveMgr::getMyPrankList()
{
    // This is the same request with the own id as the anchor.
    return getPrankList(ownId());
}

QPromise<YantoServerResponse> YLiveMgr::addPrank(const QString &item)
{
    return send(QStringLiteral("LiveRoomCmd.addPrank"), [&](YProtoMsg &m) {
        // Like addPrank's counterpart, this reads the room from m_state and not from the caller.
        m.setString(QStringLiteral("roomId"), m_state.roomId);
        m.setString(QStringLiteral("item"), item);
    });
}

QPromise<YantoServerResponse> YLiveMgr::delPrank(const QString &item)
{
    return send(QStringLiteral("LiveRoomCmd.delPrank"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("roomId"), m_state.roomId);
        m.setString(QStringLiteral("item"), item);
    });
}

QPromise<void> YLiveMgr::clearPrankStat(const QString &roomId)
{
    return send(QStringLiteral("LiveRoomCmd.clearPrankStat"),
                [&](YProtoMsg &m) { m.setString(QStringLiteral("roomId"), roomId); })
        .then(&requireStatus);
}

// ---- gifts, stamps, bag, balances

QPromise<YantoServerResponse> YLiveMgr::sendGift(const QString &userId, const QString &giftId, int giftNum,
                                                 const QString &roomId)
{
    return send(QStringLiteral("BagCmd.sendGiftNew"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("userId"), userId);
        m.setString(QStringLiteral("giftId"), giftId);
        // This request names its count field giftNum, while sendPackageGift names its field num.
        m.setInt32(QStringLiteral("giftNum"), giftNum);
        m.setString(QStringLiteral("roomId"), roomId);
    });
}

QPromise<YantoServerResponse> YLiveMgr::sendPackageGift(const QString &userId, const QString &giftId,
                                                        int num, const QString &roomId)
{
    return send(QStringLiteral("BagCmd.sendPackageGift"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("userId"), userId);
        m.setString(QStringLiteral("giftId"), giftId);
        m.setInt32(QStringLiteral("num"), num);
        m.setString(QStringLiteral("roomId"), roomId);
    });
}

QPromise<YantoServerResponse> YLiveMgr::sendStamp(const QString &userId, const QString &stampId,
                                                  int stampActionType, const QString &roomId)
{
    return send(QStringLiteral("MyCmd.sendStamp"), [&](YProtoMsg &m) {
        m.setString(QStringLiteral("userId"), userId);
        // The id is sent as an integer. QString::toInt yields 0 for text that is not a number, so
        // such an id goes out as 0.
        m.setInt32(QStringLiteral("stampId"), stampId.toInt());
        m.setInt32(QStringLiteral("stampActionType"), stampActionType);
        m.setString(QStringLiteral("roomId"), roomId);
    });
}

QPromise<void> YLiveMgr::refreshBagGoods()
{
    QPointer<YLiveMgr> self(this);
    return send(QStringLiteral("BagCmd.getGiftList"))
        .then([self](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            const int count = msg->fieldSize(QStringLiteral("goods"));
            // An empty bag rejects with status 0 before anything is stored, so the previous
            // m_state.bagGoods stays unchanged.
            if (count == 0)
                throw YantoPromiseError{QStringLiteral("包裹为空"), 0};
            // Read everything first so a bad element cannot leave half a bag.
            QVector<QPair<QString, int>> goods;
            for (int i = 0; i < count; ++i) {
                google::protobuf::Message *element = nullptr;
                YProtoMsg entry;
                // An element that cannot be fetched or attached is skipped. The bag then holds
                // fewer items than count, and no error is raised.
                if (!msg->mutableRepeatedMessage(QStringLiteral("goods"), i, &element)
                    || !entry.attach(element))
                    continue;
                QPair<QString, int> item;
                entry.getString(QStringLiteral("goodsId"), &item.first);
                entry.getInt32(QStringLiteral("num"), &item.second);
                goods.append(item);
            }
            // If the manager is gone, the parsed list is dropped, but the promise still resolves.
            if (!self)
                return;
            self->m_state.bagGoods = goods;
            emit self->sigBagGoodsInfoUpdate();
        })
        .fail([](const YantoPromiseError &error) {
            // The error is logged and rethrown, so callers still see the rejection. Only
            // YantoPromiseError reaches this handler.
            qInfo().noquote() << error.text << error.status;
            throw error;
        });
}

QPromise<void> YLiveMgr::refreshDiamonds()
{
    QPointer<YLiveMgr> self(this);
    // The builder captures nothing; it asks for the own user only, with the diamond type value.
    return send(QStringLiteral("MyCmd.getUserOptList"),
                [](YProtoMsg &m) {
                    m.addString(QStringLiteral("userIds"), ownId());
                    m.setInt64(QStringLiteral("type"), DiamondMask);
                })
        .then([self](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            YProtoMsg entry;
            // Throws unless exactly one entry came back, which skips the update and reaches the
            // fail handler below.
            readSingleListEntry(msg, &entry);
            int diamonds = 0;
            entry.getInt32(QStringLiteral("liveDiamond"), &diamonds);
            if (!self)
                return;
            self->m_state.liveDiamond = diamonds;
            qDebug() << "diamondCount" << diamonds;
            // The signal carries the stored value, which is 0 when the entry had no liveDiamond.
            emit self->sigDiamondCountUpdate(self->m_state.liveDiamond);
        })
        .fail([](const YantoPromiseError &error) {
            qInfo().noquote() << QStringLiteral("更新蓝钻信息失败");
            throw error;
        });
}

QPromise<void> YLiveMgr::refreshIngots()
{
    QPointer<YLiveMgr> self(this);
    return send(QStringLiteral("MyCmd.getUserOptList"),
                [](YProtoMsg &m) {
                    m.addString(QStringLiteral("userIds"), ownId());
                    m.setInt64(QStringLiteral("type"), IngotMask);
                })
        .then([self](const YantoServerResponse &response) {
            const YProtoMsgPtr msg = requireSuccess(response);
            YProtoMsg entry;
            // Same single-entry rule as refreshDiamonds, so a missing or doubled entry leaves
            // m_state.ingots unchanged.
            readSingleListEntry(msg, &entry);
            double ingots = 0;
            entry.getDouble(QStringLiteral("ingots"), &ingots);
            if (!self)
                return;
            self->m_state.ingots = ingots;
            qDebug() << "ingots" << ingots;
            // m_state keeps the double, but the signal truncates it toward zero: 12.9 ingots is
            // emitted as 12.
            emit self->sigIngotsCountUpdate(int(self->m_state.ingots));
        })
        .fail([](const YantoPromiseError &error) {
            // Only the fixed log text is written here. The error's own text and status are not
            // logged before the rethrow.
            qInfo().noquote() << QStringLiteral("更新元宝信息失败");
            throw error;
        });
}
