// The engine object, room ids, and the sequences that open, join and leave a room.
#include "YLiveMgr.h"
#include "YSingleton.h"

#include "YDialogs.h"
#include "YLiveRequest.h"
#include "YLiveSdkHandOff.h"
#include "YResponseCheck.h"
#include "YReturnStatus.h"
#include "YantoPromiseError.h"
#include "YantoServerBroadCast.h"

#include "iLive.h"

#include <QDebug>
#include <QPointer>

#include <memory>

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

} // namespace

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
        m_micAdminId = data.micAdminId;
    if (m_roomDataStamps.roomMode == readAt.roomMode)
        m_roomMode = data.roomMode;
    if (data.hasControlMic)
        m_controlMicId = data.controlMicId;
    if (m_roomDataStamps.prank == readAt.prank) {
        m_prankStat = data.prankStat;
        m_prank = data.prank;
        m_rescue = data.rescue;
        m_prankIds = data.prankIds;
        m_prankNums = data.prankNums;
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
    QPointer<YLiveMgr> self(this);

    // Each step works on the previous answer; nothing of the engine changes before the
    // last step succeeded, so a failure leaves the state as it was.
    return canOpenLive()
        .then([self, title, position, logoPath](const YantoServerResponse &response) {
            if (response.status == 244)
                showInformationBox(YLiveMgr::tr("提示"), statusText(244));
            ylive::requireStatus(response);
            return alive(self)->openLiveRoom(title, position, logoPath);
        })
        .then([self, tag](const YantoServerResponse &response) {
            ylive::requireStatus(response);
            return alive(self)->enterRoom(tag);
        })
        .then([self, tag, readAt](const YantoServerResponse &response) {
            if (response.status != 52)
                ylive::requireStatus(response);
            YLiveMgr *engine = alive(self);
            *readAt = engine->m_roomDataStamps;
            return engine->getLiveRoomData(tag);
        })
        .then([self, roomData](const YantoServerResponse &response) {
            *roomData = readRoomData(*requireSuccess(response), false);
            return alive(self)->setMirror(false);
        })
        .then([self, tag](const YantoServerResponse &response) {
            ylive::requireStatus(response);
            return alive(self)->createSdkRoom(sdkRoomId(tag), tag, QStringLiteral("LivePcAnchor"), AllRights);
        })
        .then([self, tag, own, roomData, readAt]() {
            YLiveMgr *engine = alive(self);
            engine->applyRoomData(*roomData, *readAt);
            engine->m_roomId = tag;
            engine->m_inRoom = true;
            engine->m_roomKind = 1;
            engine->m_ownRoomState = 1;
            engine->m_onAirIds.append(own);
            engine->m_liveDuration = 0;
            engine->m_pElapsedTimer.reset(new QElapsedTimer);
            engine->m_pElapsedTimer->start();
            engine->openCamera(QString());
            // Announced once the state is whole, so listeners read a consistent room.
            emit engine->sigOpenLive();
        });
}

QPromise<void> YLiveMgr::joinChannelRoom(const QString &roomId, const QString &unionId, const QString &,
                                         const QString &, const QString &)
{
    m_unionId = unionId;
    closeCamera();
    const QString own = ownId();
    auto roomData = std::make_shared<RoomData>();
    auto readAt = std::make_shared<RoomDataStamps>();
    QPointer<YLiveMgr> self(this);

    return enterRoom(roomId)
        .then([self, roomId, readAt](const YantoServerResponse &response) {
            if (response.status != 52)
                ylive::requireStatus(response);
            YLiveMgr *engine = alive(self);
            if (engine->m_identity == 0)
                engine->enterUnionLiveRoom(roomId).fail([]() { return YantoServerResponse(); });
            *readAt = engine->m_roomDataStamps;
            return engine->getLiveRoomData(roomId);
        })
        .then([self, roomData](const YantoServerResponse &response) {
            *roomData = readRoomData(*requireSuccess(response), true);
            return alive(self)->setMirror(false);
        })
        .then([self, roomId](const YantoServerResponse &response) {
            ylive::requireStatus(response);
            return alive(self)->createSdkRoom(sdkRoomId(roomId), roomId, QStringLiteral("livePcUser"),
                                              ChannelRights);
        })
        .then([self, roomId, own, roomData, readAt]() {
            YLiveMgr *engine = alive(self);
            engine->applyRoomData(*roomData, *readAt);
            engine->m_roomId = roomId;
            engine->m_roomKind = 2;
            engine->m_ownRoomState = 2;
            engine->m_inRoom = true;
            engine->m_onAirIds.append(own);
            engine->m_liveDuration = 0;
            engine->m_pElapsedTimer.reset(new QElapsedTimer);
            engine->m_pElapsedTimer->start();
            emit engine->sigOpenLive();
        });
}

// ---- leaving

void YLiveMgr::resetRoomState()
{
    m_inRoom = false;
    m_memberModel.clear();
    m_micAdminId.clear();
    m_roomMode = -1;
    m_roomKind = 0;
    m_ownRoomState = 0;
    m_onAirIds.clear();
    if (m_pElapsedTimer) {
        m_liveDuration = int(m_pElapsedTimer->elapsed());
        m_pElapsedTimer.reset();
    } else {
        qWarning().noquote() << "m_pElapsedTimer isNull";
    }
}

QPromise<void> YLiveMgr::leaveRoom()
{
    QPointer<YLiveMgr> self(this);
    return leaveRoomRequest(m_roomId)
        .then([self](const YantoServerResponse &response) {
            if (response.status != 53)
                ylive::requireStatus(response);
            return alive(self)->quitSdkRoom();
        })
        .then([self]() {
            YLiveMgr *engine = alive(self);
            engine->resetRoomState();
            engine->getOverLiveTotal();
            engine->closeCamera();
            engine->m_roomId.clear();
        });
}

void YLiveMgr::sltForceQuitYantoLivingRoom()
{
    if (!m_inRoom)
        return;
    qDebug().noquote() << QStringLiteral("强制退出Yanto直播间");
    leaveRoom().fail([](const YantoPromiseError &error) {
        qInfo().noquote() << error.text << error.status;
    });
    emit sigRoomDisconnect();
}

void YLiveMgr::sltLevelLiveRoom(int status, YProtoMsgPtr)
{
    if (status != 1) {
        statusText(status);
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
