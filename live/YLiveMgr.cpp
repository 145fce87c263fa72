// The engine object, room ids, and the sequences that open, join and leave a room.
#include "YLiveMgr.h"
#include "YSingleton.h"

#include "YDialogs.h"
#include "YLiveRequest.h"
#include "YLiveSdkHandOff.h"
#include "YResponseCheck.h"
#include "YResultCode.h"
#include "YReturnStatus.h"
#include "YantoPromiseError.h"
#include "YantoServerBroadCast.h"

#include "iLive.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

using QtPromise::QPromise;

namespace {

YantoPromiseError goneError()
{
    return YantoPromiseError{QStringLiteral("直播管理对象已释放"), 0};
}

YLiveMgr *alive(const QPointer<YLiveMgr> &self)
{
    if (!self)
        throw goneError();
    return self.data();
}

constexpr qint64 AllRights = -1;     // every bit of the 64-bit mask
constexpr qint64 ChannelRights = 171;
// How long a leave (or the undo of a failed open) waits for the server before the
// room is left here anyway; the server side goes on in the background.
constexpr int ServerWaitMs = 3000;
// The server side of a leave that failed is tried again this often, this many times;
// after that the server lets the stale membership expire.
constexpr int LeaveRetryMs = 5000;
constexpr int LeaveRetries = 5;

// 53: the server no longer had the user in that room.
bool leftOnServer(int status)
{
    return status == YResultCode::Success || status == 53;
}

} // namespace

// What an open or join has done so far, to be undone when a later step fails.
struct YLiveMgr::OpenProgress
{
    QString roomId;
    bool serverSide = false; // the server opened or entered the room
    bool sdkRoom = false;    // the SDK room was created
};

namespace ylive {

std::atomic<YLiveMgr *> &engineForCallbacks()
{
    static std::atomic<YLiveMgr *> engine{nullptr};
    return engine;
}

} // namespace ylive

// What "LiveRoomCmd.getLiveRoomData" tells about a room; applied only when the whole
// sequence has succeeded.
struct YLiveMgr::RoomData
{
    QString micAdminId;
    int roomMode = 0;
    bool hasControlMic = false;
    QString controlMicId;
    bool prankStat = false;
    int prank = 0;
    int rescue = 0;
    QList<QString> prankIds;
    QVector<int> prankNums;
};

YLiveMgr *YLiveMgr::instance()
{
    return YSingleton<YLiveMgr>::instance();
}

void YLiveMgr::destroyInstance()
{
    YSingleton<YLiveMgr>::destroy();
}

YLiveMgr::YLiveMgr()
{
    qRegisterMetaType<YLiveMgr::SendGiftBroadCast>("YLiveMgr::SendGiftBroadCast");
    qRegisterMetaType<YLiveMgr::SendGiftBroadCast>("SendGiftBroadCast");
    qRegisterMetaType<YLiveImMessage>("YLiveImMessage");
    qRegisterMetaType<YProtoMsgPtr>("YProtoMsgPtr");
    connect(YantoServerBroadCast::instance().data(), SIGNAL(sigRecvBroadCast(int, YProtoMsgPtr)), this,
            SLOT(sltRecvBroadCast(int, YProtoMsgPtr)));
    ylive::engineForCallbacks().store(this);
}

YLiveMgr::~YLiveMgr()
{
    YLiveMgr *expected = this;
    ylive::engineForCallbacks().compare_exchange_strong(expected, nullptr);
}

QString YLiveMgr::ownId()
{
    return ylive::config("userid");
}

// ---- room ids

QString YLiveMgr::roomTag(const QString &userId)
{
    const QString root = ylive::config("serverRoot");
    QString prefix = QStringLiteral("LP");
    if (root.contains(QLatin1String("192")) || root.contains(QLatin1String("172")))
        prefix = QStringLiteral("LD");
    else if (root.contains(QLatin1String("test"), Qt::CaseInsensitive))
        prefix = QStringLiteral("LR");
    return prefix + userId;
}

int YLiveMgr::sdkRoomId(const QString &roomId)
{
    const auto number = [&roomId](int from) { return roomId.mid(from).toInt(); };
    if (roomId.startsWith(QLatin1Char('C')))
        return number(1) | 0x20000000;
    if (roomId.startsWith(QLatin1Char('F')))
        return number(1) | 0x60000000;
    if (roomId.startsWith(QLatin1String("LP")))
        return number(2) | 0x50000000;
    if (roomId.startsWith(QLatin1String("LR")))
        return number(2) | 0x40000000;
    if (roomId.startsWith(QLatin1Char('L')))
        return number(2) | 0x30000000;
    if (roomId.startsWith(QLatin1Char('R')))
        return number(1) | 0x10000000;
    if (roomId.startsWith(QLatin1Char('U')))
        return number(2) | 0x70000000;
    return roomId.toInt();
}

// ---- room data

YLiveMgr::RoomData YLiveMgr::readRoomData(const YProtoMsg &msg, bool withControlMic)
{
    RoomData data;
    msg.getString(QStringLiteral("micAdminId"), &data.micAdminId);
    msg.getInt32(QStringLiteral("roomMode"), &data.roomMode);
    if (withControlMic) {
        data.hasControlMic = true;
        msg.getString(QStringLiteral("controlMicId"), &data.controlMicId);
    }
    msg.getBool(QStringLiteral("prankStat"), &data.prankStat);
    msg.getInt32(QStringLiteral("prank"), &data.prank);
    msg.getInt32(QStringLiteral("rescue"), &data.rescue);
    QStringList ids;
    msg.getRepeatedString(QStringLiteral("prankIds"), &ids);
    data.prankIds = ids;
    QList<int> nums;
    msg.getRepeatedInt32(QStringLiteral("prankNums"), &nums);
    data.prankNums = QVector<int>(nums.cbegin(), nums.cend());
    return data;
}

// The snapshot is applied at the end of the sequence; a broadcast handled after the
// request went out is newer than what it says, so its fields stay.
void YLiveMgr::applyRoomData(const RoomData &data, const RoomDataStamps &readAt)
{
    if (m_roomDataStamps.micAdmin == readAt.micAdmin)
        m_state.micAdminId = data.micAdminId;
    if (m_roomDataStamps.roomMode == readAt.roomMode)
        m_state.roomMode = data.roomMode;
    if (data.hasControlMic)
        m_state.controlMicId = data.controlMicId;
    if (m_roomDataStamps.prank == readAt.prank) {
        m_state.prankStat = data.prankStat;
        m_state.prank = data.prank;
        m_state.rescue = data.rescue;
        m_state.prankIds = data.prankIds;
        m_state.prankNums = data.prankNums;
    }
    emit sigPrankDataUpdated();
}

// ---- going live

QPromise<void> YLiveMgr::openIndependentLive(const QString &title, const QString &position,
                                             const QString &logoPath)
{
    closeCamera();
    const QString own = ownId();
    const QString tag = roomTag(own);
    auto roomData = std::make_shared<RoomData>();
    auto readAt = std::make_shared<RoomDataStamps>();
    auto progress = std::make_shared<OpenProgress>();
    progress->roomId = tag;
    QPointer<YLiveMgr> self(this);
    const quint64 serial = beginOpening();
    // Each step checks that the engine is there and the open was not called off.
    const auto step = [self, serial]() { return openingEngine(self, serial); };

    // Each step works on the previous answer; nothing of the engine changes before the
    // last step succeeded, so a failure leaves the state as it was.
    const QPromise<void> sequence =
        canOpenLive()
            .then([step, title, position, logoPath](const YantoServerResponse &response) {
                if (response.status == 244)
                    showInformationBox(YLiveMgr::tr("提示"), logStatus(244));
                requireStatus(response);
                return step()->openLiveRoom(title, position, logoPath);
            })
            .then([step, tag, progress](const YantoServerResponse &response) {
                requireStatus(response);
                progress->serverSide = true;
                return step()->enterRoom(tag);
            })
            .then([step, tag, readAt](const YantoServerResponse &response) {
                if (response.status != 52)
                    requireStatus(response);
                YLiveMgr *engine = step();
                *readAt = engine->m_roomDataStamps;
                return engine->getLiveRoomData(tag);
            })
            .then([step, roomData](const YantoServerResponse &response) {
                *roomData = readRoomData(*requireSuccess(response), false);
                return step()->setMirror(false);
            })
            .then([step, tag, progress](const YantoServerResponse &response) {
                requireStatus(response);
                return step()->createSignedInSdkRoom(sdkRoomId(tag), tag, QStringLiteral("LivePcAnchor"), AllRights,
                                                     progress);
            })
            .then([step, tag, own, roomData, readAt]() {
                YLiveMgr *engine = step();
                engine->applyRoomData(*roomData, *readAt);
                engine->m_state.roomId = tag;
                engine->m_state.inRoom = true;
                engine->m_state.roomKind = YRoomKind::OwnRoom;
                engine->m_state.ownRoomState = YOwnRoomState::OwnRoomOnAir;
                engine->m_state.onAirIds.append(own);
                engine->m_state.liveDuration = 0;
                engine->m_state.pElapsedTimer.reset(new QElapsedTimer);
                engine->m_state.pElapsedTimer->start();
                engine->openCamera(QString());
                // Announced once the state is whole, so listeners read a consistent room.
                emit engine->sigOpenLive();
            });
    return finishOpening(sequence, progress, serial);
}

QPromise<void> YLiveMgr::joinChannelRoom(const QString &roomId, const QString &unionId, const QString &,
                                         const QString &, const QString &)
{
    m_state.unionId = unionId;
    closeCamera();
    const QString own = ownId();
    auto roomData = std::make_shared<RoomData>();
    auto readAt = std::make_shared<RoomDataStamps>();
    auto progress = std::make_shared<OpenProgress>();
    progress->roomId = roomId;
    QPointer<YLiveMgr> self(this);
    const quint64 serial = beginOpening();
    const auto step = [self, serial]() { return openingEngine(self, serial); };

    const QPromise<void> sequence =
        enterRoom(roomId)
            .then([step, roomId, readAt, progress](const YantoServerResponse &response) {
                if (response.status != 52)
                    requireStatus(response);
                progress->serverSide = true;
                YLiveMgr *engine = step();
                if (engine->m_state.identity == YIdentity::Anchor)
                    ignoreFailure(engine->enterUnionLiveRoom(roomId), "sent without waiting for its answer");
                *readAt = engine->m_roomDataStamps;
                return engine->getLiveRoomData(roomId);
            })
            .then([step, roomData](const YantoServerResponse &response) {
                *roomData = readRoomData(*requireSuccess(response), true);
                return step()->setMirror(false);
            })
            .then([step, roomId, progress](const YantoServerResponse &response) {
                requireStatus(response);
                return step()->createSignedInSdkRoom(sdkRoomId(roomId), roomId, QStringLiteral("livePcUser"),
                                                     ChannelRights, progress);
            })
            .then([step, roomId, own, roomData, readAt]() {
                YLiveMgr *engine = step();
                engine->applyRoomData(*roomData, *readAt);
                engine->m_state.roomId = roomId;
                engine->m_state.roomKind = YRoomKind::ChannelRoom;
                engine->m_state.ownRoomState = YOwnRoomState::InChannelRoom;
                engine->m_state.inRoom = true;
                engine->m_state.onAirIds.append(own);
                engine->m_state.liveDuration = 0;
                engine->m_state.pElapsedTimer.reset(new QElapsedTimer);
                engine->m_state.pElapsedTimer->start();
                emit engine->sigOpenLive();
            });
    return finishOpening(sequence, progress, serial);
}

// ---- the open under way: calling it off and undoing it

quint64 YLiveMgr::beginOpening()
{
    // A background leave of an earlier room waits while the open runs: leaving
    // that room now could take the user out of the one being entered.
    if (!m_pendingLeaveRoomId.isEmpty())
        m_heldLeaveRoomId = m_pendingLeaveRoomId;
    m_pendingLeaveRoomId.clear();
    m_openCancelled = false;
    return ++m_openSerial;
}

YLiveMgr *YLiveMgr::openingEngine(const QPointer<YLiveMgr> &self, quint64 serial)
{
    YLiveMgr *engine = alive(self);
    if (engine->m_openCancelled && engine->m_openSerial == serial)
        throw YantoPromiseError{YLiveMgr::tr("开播已取消"), 0};
    return engine;
}

QPromise<void> YLiveMgr::createSignedInSdkRoom(int sdkRoom, const QString &roomId, const QString &role,
                                               qint64 authBits, const std::shared_ptr<OpenProgress> &progress)
{
    QPointer<YLiveMgr> self(this);
    const auto create = [self, sdkRoom, roomId, role, authBits, progress]() {
        return alive(self)->createSdkRoom(sdkRoom, roomId, role, authBits).then([progress]() {
            progress->sdkRoom = true;
        });
    };
    // A relay lost earlier took the SDK's sign-in with it; the SDK may still be on its
    // way back, or need the signature of a later logon.
    ilive::iLive *sdk = GetILive();
    QPromise<void> signedIn = QPromise<void>::resolve();
    if (sdk && !sdk->isLogin()) {
        qInfo().noquote() << QStringLiteral("LiveSDK未登录，重新登录");
        signedIn = loginLiveSdk();
    }
    return signedIn.then(create).fail([self, create](const YantoPromiseError &error) {
        // The relay went away between the check and the room: one more sign-in.
        if (error.status != ilive::ERR_NOT_LOGGED_IN || !self)
            throw error;
        return self->loginLiveSdk().then(create);
    });
}

QPromise<void> YLiveMgr::finishOpening(const QPromise<void> &sequence, const std::shared_ptr<OpenProgress> &progress,
                                       quint64 serial)
{
    QPointer<YLiveMgr> self(this);
    const QPromise<void> finished =
        sequence.then([self]() {
            // In a room now: whatever an earlier room still owed the server is moot.
            if (self)
                self->m_heldLeaveRoomId.clear();
        })
        .fail([self, progress](const YantoPromiseError &error) {
            if (!self)
                throw error;
            const QString roomId = progress->roomId;
            // The failed open entered nothing, or another room: the earlier room
            // still has to be left on the server.
            const QString held = std::exchange(self->m_heldLeaveRoomId, QString());
            if (!held.isEmpty() && (!progress->serverSide || held != roomId) && self->m_state.roomId.isEmpty()) {
                self->m_pendingLeaveRoomId = held;
                self->retryServerLeave(held, LeaveRetries);
            }
            // No room may stay open on the server for a window that never showed it.
            if (!progress->serverSide)
                throw error;
            qInfo().noquote() << QStringLiteral("开播未完成，撤销已进入的房间") << roomId;
            QPromise<void> quit = QPromise<void>::resolve();
            if (progress->sdkRoom)
                quit = ylive::settledWithin(self->quitSdkRoom(), ServerWaitMs);
            return quit
                .then([self, roomId]() {
                    return self ? self->leaveServerSide(roomId).then([](int) {}) : QPromise<void>::resolve();
                })
                .then([error]() { throw error; });
        });
    m_opening = finished.fail([]() {});
    return finished.finally([self, serial]() {
        if (self && self->m_openSerial == serial)
            self->m_openCancelled = false;
    });
}

QPromise<void> YLiveMgr::cancelOpening()
{
    if (!m_opening.isPending())
        return QPromise<void>::resolve();
    qInfo().noquote() << QStringLiteral("取消开播");
    m_openCancelled = true;
    return m_opening;
}

// ---- leaving

void YLiveMgr::resetRoomState()
{
    m_state.inRoom = false;
    m_state.memberModel.clear();
    m_state.micAdminId.clear();
    m_state.roomMode = -1;
    m_state.roomKind = YRoomKind::None;
    m_state.ownRoomState = YOwnRoomState::None;
    m_state.onAirIds.clear();
    // The queues were that room's; answers still on their way find them gone.
    m_state.liveList.clear();
    m_state.liveUserId.clear();
    m_state.liveTime = 0;
    m_state.micQueue.clear();
    m_state.micApplicants.clear();
    m_state.micApplyPending = false;
    m_micListGate.queued = false;
    m_liveListGate.queued = false;
    m_memberFetches.clear();
    if (m_state.pElapsedTimer) {
        m_state.liveDuration = int(m_state.pElapsedTimer->elapsed());
        m_state.pElapsedTimer.reset();
    } else {
        qWarning().noquote() << "m_state.pElapsedTimer isNull";
    }
}

QPromise<void> YLiveMgr::leaveRoom()
{
    QPointer<YLiveMgr> self(this);
    return leaveServerSide(m_state.roomId)
        .then([self](int answer) {
            YLiveMgr *engine = alive(self);
            if (!leftOnServer(answer)) {
                qInfo().noquote() << QStringLiteral("退出Yanto直播间未确认，先在本地退出") << answer;
                emit engine->sigRoomLeftLocally(answer);
            }
            // The SDK room goes whatever the relay says: the user asked to leave.
            return ylive::settledWithin(engine->quitSdkRoom().fail([](const YantoPromiseError &error) {
                logFailure(error, QStringLiteral("退出LiveSDK直播间失败"));
            }),
                                        ServerWaitMs);
        })
        .then([self]() {
            YLiveMgr *engine = alive(self);
            engine->resetRoomState();
            engine->getOverLiveTotal();
            engine->closeCamera();
            engine->m_state.roomId.clear();
        });
}

QPromise<bool> YLiveMgr::leaveStaleRoom(const QString &roomId)
{
    return leaveServerSide(roomId).then([](int answer) { return leftOnServer(answer); });
}

QPromise<int> YLiveMgr::leaveServerSide(const QString &roomId)
{
    // Left on the server, or told so; anything else (no answer in time, a failed
    // exchange, another state) is tried again in the background.
    QPointer<YLiveMgr> self(this);
    auto answer = std::make_shared<int>(0);
    const QPromise<YantoServerResponse> request = leaveRoomRequest(roomId);
    request.then([answer](const YantoServerResponse &response) { *answer = response.status; },
                 [answer](const YantoPromiseError &error) { *answer = error.status; });
    return ylive::settledWithin(request, ServerWaitMs).then([self, roomId, answer, request]() {
        if (self && !leftOnServer(*answer))
            self->leaveServerLater(roomId, request);
        return *answer;
    });
}

void YLiveMgr::leaveServerLater(const QString &roomId, const QPromise<YantoServerResponse> &pending)
{
    if (roomId.isEmpty())
        return;
    m_pendingLeaveRoomId = roomId;
    QPointer<YLiveMgr> self(this);
    // The request still on its way may yet succeed; only a failure is tried again.
    ignoreFailure(pending
                      .then([self, roomId](const YantoServerResponse &response) {
                          if (self && leftOnServer(response.status) && self->m_pendingLeaveRoomId == roomId)
                              self->m_pendingLeaveRoomId.clear();
                      })
                      .finally([self, roomId]() {
                          if (self)
                              self->retryServerLeave(roomId, LeaveRetries);
                      }),
                  "a failed leave is tried again");
}

void YLiveMgr::retryServerLeave(const QString &roomId, int attemptsLeft)
{
    if (m_pendingLeaveRoomId != roomId)
        return;
    if (attemptsLeft <= 0) {
        qInfo().noquote() << QStringLiteral("退出Yanto直播间多次失败，交由服务器超时处理") << roomId;
        m_pendingLeaveRoomId.clear();
        return;
    }
    QPointer<YLiveMgr> self(this);
    QTimer::singleShot(LeaveRetryMs, this, [self, roomId, attemptsLeft]() {
        // Another room was opened or entered meanwhile: a leave now could end it.
        if (!self || self->m_pendingLeaveRoomId != roomId || !self->m_state.roomId.isEmpty())
            return;
        self->leaveRoomRequest(roomId)
            .then([self, roomId, attemptsLeft](const YantoServerResponse &response) {
                if (!self)
                    return;
                if (leftOnServer(response.status)) {
                    qInfo().noquote() << QStringLiteral("退出Yanto直播间成功") << roomId;
                    if (self->m_pendingLeaveRoomId == roomId)
                        self->m_pendingLeaveRoomId.clear();
                    return;
                }
                self->retryServerLeave(roomId, attemptsLeft - 1);
            })
            .fail([self, roomId, attemptsLeft](const YantoPromiseError &) {
                if (self)
                    self->retryServerLeave(roomId, attemptsLeft - 1);
            });
    });
}

void YLiveMgr::sltForceQuitYantoLivingRoom()
{
    if (!m_state.inRoom)
        return;
    qDebug().noquote() << QStringLiteral("强制退出Yanto直播间");
    logFailure(leaveRoom());
    emit sigRoomDisconnect();
}

void YLiveMgr::sltLevelLiveRoom(int status, YProtoMsgPtr)
{
    if (status != YResultCode::Success) {
        logStatus(status);
        qDebug().noquote() << QStringLiteral("退出Yanto直播间失败");
        return;
    }
    qDebug().noquote() << QStringLiteral("退出Yanto直播间成功");
    if (!GetILive()) {
        const QString text = QStringLiteral("sltLevelLiveRoom GetILive null");
        qWarning().noquote() << text;
        ylive::quitRoomFailed(this, 0, text);
        return;
    }
    ylive::sdkQuitRoom(this);
}
