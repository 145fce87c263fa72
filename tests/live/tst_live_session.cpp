// The engine with the real SDK on the simulator's relay: sign-in with the logon's
// signature, SDK rooms, roles, chat with another member, camera events, the relay
// ending the room, and the open / join / leave sequences.
#include "YDialogs.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YTestLogCapture.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YProgramSession.h"
#include "support/YHttpDrain.h"
#include "support/YLivePeer.h"

#include "LiveResult.pb.h"
#include "RoomResult.pb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

const QString OwnId = QStringLiteral("10010001");

} // namespace

class TestLiveSession final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sdkSignIn_data();
    void sdkSignIn();
    void sdkRoomsAndRoles();
    void chatCameraAndDisconnect();
    void openOwnRoomAndLeave();
    void uncertifiedAnchorSeesBox();
    void broadcastsWhileOpeningStay();
    void joinChannel_data();
    void joinChannel();
    void hostSeatWithoutItsBroadcast();
    void relayLostThenOpenAgain_data();
    void relayLostThenOpenAgain();
    void openFailingLateLeavesNoRoom_data();
    void openFailingLateLeavesNoRoom();
    void openCalledOffMidway();
    void leaveWithServerFailing_data();
    void leaveWithServerFailing();
    void serverLeaveOutlivesFailedOpen_data();
    void serverLeaveOutlivesFailedOpen();
    void simulatorRestartMidRoom();

private:
    void enterSdkRoom(const QString &roomId, const QString &role);
    // The engine on air in its own room.
    void openOwnRoom();
    // What the window does once the engine reports a lost room: leave it.
    void leaveAfterLostRoom();
    bool ownRoomOnServer() { return m_fixture.sim().roomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId); }

    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    QTemporaryDir m_sdkDir;
    QUrl m_relay;
};

void TestLiveSession::initTestCase()
{
    QVERIFY(m_fixture.start());
    m_relay = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live));
    // The SDK reads its own settings once, at the first GetILive().
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    QVERIFY(GetILive() && GetILive()->isInited());

    setDialogHandler(&m_dialogs);
    QCOMPARE(settle(m_session.login("anchor01", "anchor123")).status, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(OwnId), 1, 15000);
    drain();
}

void TestLiveSession::init()
{
    m_dialogs.clear();
}

void TestLiveSession::cleanup()
{
    drain();
}

void TestLiveSession::cleanupTestCase()
{
    endSignedInSession(m_session);
}

void TestLiveSession::enterSdkRoom(const QString &roomId, const QString &role)
{
    YLiveMgr *engine = YLiveMgr::instance();
    const int status = settle(engine->enterRoom(roomId).then([](const YantoServerResponse &r) {
                                  if (r.status != 1 && r.status != 52)
                                      throw YantoPromiseError{QString(), r.status};
                              }))
                           .status;
    QCOMPARE(status, 1);
    QCOMPARE(settle(engine->createSdkRoom(YLiveMgr::sdkRoomId(roomId), roomId, role, -1)).status, 1);
}

void TestLiveSession::openOwnRoom()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).identity = 0;
    QCOMPARE(settle(engine->openIndependentLive("故障测试", QString(), QString())).status, 1);
    QVERIFY(engine->m_inRoom);
    QVERIFY(ownRoomOnServer());
}

void TestLiveSession::leaveAfterLostRoom()
{
    YLiveMgr *engine = YLiveMgr::instance();
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    QVERIFY(engine->m_roomId.isEmpty());
    QCOMPARE(engine->m_roomKind, 0);
}

// ---- wrappers on the real SDK

void TestLiveSession::sdkSignIn_data()
{
    QTest::addColumn<bool>("forged");
    QTest::newRow("forged signature") << true;
    QTest::newRow("signature of the logon") << false;
}

void TestLiveSession::sdkSignIn()
{
    QFETCH(bool, forged);
    YLiveMgr *engine = YLiveMgr::instance();
    const QString real = m_session.tlsSig();
    QVERIFY(!real.isEmpty());
    YGlobalConfig::instance()->setValue("tlsSig", forged ? QStringLiteral("AAAA.forged") : real);
    QSignalSpy ok(engine, &YLiveMgr::sigLoginLiveSuccess);
    YTestLogCapture log;

    const YantoPromiseError result = settle(engine->loginLiveSdk());
    YGlobalConfig::instance()->setValue("tlsSig", real);
    if (forged) {
        QCOMPARE(result.status, int(ilive::ERR_BAD_SIGNATURE));
        QVERIFY(!result.text.isEmpty());
        QVERIFY(!GetILive()->isLogin());
    } else {
        QCOMPARE(result.status, 1);
        QCOMPARE(ok.count(), 1);
        QVERIFY(GetILive()->isLogin());
    }
    // The signature is a secret: it reaches no log line.
    QVERIFY(!log.contains(real));
}

void TestLiveSession::sdkRoomsAndRoles()
{
    YLiveMgr *engine = YLiveMgr::instance();
    QVERIFY(GetILive()->isLogin());
    const QString room = QStringLiteral("LP10010002");

    // The relay refuses a room the server was not asked to enter.
    const YantoPromiseError refused =
        settle(engine->createSdkRoom(YLiveMgr::sdkRoomId(room), room, "livePcUser", 171));
    QCOMPARE(refused.status, int(ilive::ERR_ROOM_NOT_ENTERED));
    QVERIFY(engine->m_sdkRole.isEmpty());

    enterSdkRoom(room, QStringLiteral("livePcUser"));
    QCOMPARE(engine->m_sdkRole, QStringLiteral("livePcUser"));

    // The same role twice: one SDK call, the second settles at once.
    QSignalSpy switched(engine, &YLiveMgr::sigChangeRoleSuccess);
    QCOMPARE(settle(engine->changeRole("LivePcAnchor")).status, 1);
    QCOMPARE(settle(engine->changeRole("LivePcAnchor")).status, 1);
    QTest::qWait(50);
    QCOMPARE(switched.count(), 1);
    QCOMPARE(engine->m_sdkRole, QStringLiteral("LivePcAnchor"));

    QSignalSpy quit(engine, &YLiveMgr::sigLiveSdkQuitRoomSuccess);
    QCOMPARE(settle(engine->quitSdkRoom()).status, 1);
    // Not in a room any more: the relay says 8024, which counts as quit.
    QCOMPARE(settle(engine->quitSdkRoom()).status, 1);
    QCOMPARE(quit.count(), 2);

    YProtoMsg leave;
    leave.create("RoomCmd.proto", "RoomCmd.leave");
    leave.setString("roomId", room);
    YantoServerComm::instance()->send("RoomCmd.leave", &leave).wait();
}

void TestLiveSession::chatCameraAndDisconnect()
{
    YLiveMgr *engine = YLiveMgr::instance();
    const QString room = QStringLiteral("LP10010001");
    YLiveMgrTestPeer::state(engine).roomId = room;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    YLiveMgrTestPeer::state(engine).inRoom = true;
    enterSdkRoom(room, QStringLiteral("LivePcAnchor"));

    YLivePeer peer(m_fixture.sim().ports().business, m_relay);
    QVERIFY(peer.signIn("viewer01", "viewer123"));
    QVERIFY(peer.enterRoom(room, YLiveMgr::sdkRoomId(room)));

    // Engine to peer.
    engine->sendGroupMsg(QStringLiteral("大家好"));
    QTRY_COMPARE_WITH_TIMEOUT(peer.received(), QStringList{QStringLiteral("大家好")}, 15000);

    // Peer to engine: the signal reaches the GUI thread although the SDK called back on
    // its own.
    QThread *gui = QThread::currentThread();
    QThread *deliveredOn = nullptr;
    QStringList lines;
    QObject context;
    connect(engine, &YLiveMgr::sigRecvLiveRoomMsg, &context,
            [&](const QString &sender, int, const QString &text, const QString &fans) {
                deliveredOn = QThread::currentThread();
                lines << sender + '|' + text + '|' + fans;
            },
            Qt::DirectConnection);
    QVERIFY(peer.sendText(QStringLiteral("你好主播")));
    QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 1, 15000);
    QCOMPARE(deliveredOn, gui);
    QCOMPARE(lines.first(), peer.userId() + QStringLiteral("|你好主播|"));

    // Custom line from a sender not yet in the member list: fetched, added, delivered.
    QVERIFY(peer.sendCustom(QJsonDocument(QJsonObject{{"text", "我是粉丝"},
                                                      {"userId", peer.userId()},
                                                      {"fansClubName", "燕子团"}})
                                .toJson(QJsonDocument::Compact)));
    QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 2, 15000);
    QCOMPARE(lines.last(), peer.userId() + QStringLiteral("|我是粉丝|燕子团"));
    QVERIFY(engine->m_memberModel.hasUser(peer.userId()));

    // Camera: the peer starts publishing, once it may.
    QSignalSpy started(engine, &YLiveMgr::sigCameraStreamStart);
    QSignalSpy stopped(engine, &YLiveMgr::sigCameraStreamStop);
    peer.sdk()->changeRole(ilive::String("LivePcAnchor"), nullptr, nullptr, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.sim().setLivePublishing(peer.userId(), true), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(started.contains(QVariantList{peer.userId()}), 15000);
    QVERIFY(m_fixture.sim().setLivePublishing(peer.userId(), false));
    QTRY_VERIFY_WITH_TIMEOUT(stopped.contains(QVariantList{peer.userId()}), 15000);

    // The relay ends the engine's room: only the flag drops, the window leaves.
    QSignalSpy disconnected(engine, &YLiveMgr::sigRoomDisconnect);
    QVERIFY(m_fixture.sim().endLiveRoom(OwnId, 8053, "ended"));
    QVERIFY(disconnected.wait(5000));
    QVERIFY(!engine->m_inRoom);
    QCOMPARE(engine->m_roomId, room);

    YLiveMgrTestPeer::state(engine).roomId.clear();
    YLiveMgrTestPeer::state(engine).roomKind = 0;
    YLiveMgrTestPeer::state(engine).memberModel.clear();
    settle(engine->quitSdkRoom());
    YProtoMsg leave;
    leave.create("RoomCmd.proto", "RoomCmd.leave");
    leave.setString("roomId", room);
    YantoServerComm::instance()->send("RoomCmd.leave", &leave).wait();
}

void TestLiveSession::openOwnRoomAndLeave()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).identity = 0;
    YLiveMgrTestPeer::state(engine).liveType = 0;
    QSignalSpy opened(engine, &YLiveMgr::sigOpenLive);
    QElapsedTimer wholeVisit;
    wholeVisit.start();
    QCOMPARE(settle(engine->openIndependentLive("今晚唱歌", QString(), QString())).status, 1);
    // The period starts inside the open and ends inside the leave.
    QElapsedTimer onAir;
    onAir.start();
    const QString tag = YLiveMgr::roomTag(OwnId);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(engine->m_roomId, tag);
    QVERIFY(engine->m_inRoom);
    QCOMPARE(engine->m_roomKind, 1);
    QCOMPARE(engine->m_ownRoomState, 1);
    QCOMPARE(engine->m_onAirIds, QList<QString>{OwnId});
    QCOMPARE(engine->m_sdkRole, QStringLiteral("LivePcAnchor"));
    QVERIFY(engine->m_pElapsedTimer);
    QVERIFY(m_fixture.sim().liveRoomMembers(tag).contains(OwnId));

    // A viewer comes in: the server's broadcast adds them to the members.
    YLivePeer peer(m_fixture.sim().ports().business, m_relay);
    QVERIFY(peer.signIn("viewer02", "viewer123"));
    QVERIFY(peer.enterRoom(tag, YLiveMgr::sdkRoomId(tag)));
    RoomResult::EnterRoomBroadcast enter;
    enter.set_userid(peer.userId().toStdString());
    m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), enter);
    QTRY_VERIFY_WITH_TIMEOUT(engine->m_memberModel.hasUser(peer.userId()), 15000);

    // Chat both ways through the relay.
    QSignalSpy chat(engine, &YLiveMgr::sigRecvLiveRoomMsg);
    engine->sendGroupMsg("欢迎");
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains("欢迎"), 15000);
    QVERIFY(peer.sendText("谢谢"));
    QTRY_COMPARE_WITH_TIMEOUT(chat.count(), 1, 15000);

    QSignalSpy summary(engine, &YLiveMgr::sigGetOverLiveTotalInfoFinished);
    const qint64 leastOnAir = onAir.elapsed();
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    QVERIFY(engine->m_roomId.isEmpty());
    QVERIFY(!engine->m_inRoom);
    QCOMPARE(engine->m_roomKind, 0);
    QCOMPARE(engine->m_ownRoomState, 0);
    QCOMPARE(engine->m_roomMode, -1);
    QCOMPARE(engine->m_memberModel.rowCount(), 0);
    QVERIFY(engine->m_onAirIds.isEmpty());
    QVERIFY(!engine->m_pElapsedTimer);
    QVERIFY2(engine->m_liveDuration >= leastOnAir && engine->m_liveDuration <= wholeVisit.elapsed(),
             qPrintable(QString::number(engine->m_liveDuration)));
    // The answer may already have come while the leave settled.
    QTRY_COMPARE_WITH_TIMEOUT(summary.count(), 1, 15000);
    QVERIFY(engine->m_maxOnlineCount >= 1);
}

void TestLiveSession::uncertifiedAnchorSeesBox()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YantoLoginOut other;
    QCOMPARE(settle(other.login("anchor02", "anchor456")).status, 1);
    drain();
    const YantoPromiseError result = settle(engine->openIndependentLive("t", QString(), QString()));
    QCOMPARE(result.status, 244);
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
    QCOMPARE(m_dialogs.requests().first().text, statusText(244));
    QVERIFY(engine->m_roomId.isEmpty());
    QVERIFY(!engine->m_inRoom);
    settle(other.logout());
    // Back to the anchor of the other tests.
    QCOMPARE(settle(m_session.login("anchor01", "anchor123")).status, 1);
    drain();
}

// The room data is read early in the open; what the host seat, the room mode and the
// prank broadcasts set while the rest of the open runs is newer and stays.
void TestLiveSession::broadcastsWhileOpeningStay()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).identity = 0;
    if (!GetILive()->isLogin())
        QCOMPARE(settle(engine->loginLiveSdk()).status, 1);
    YTestLogCapture log;
    m_fixture.sim().setDelay(QStringLiteral("LiveRoomCmd.setMirror"), 1500, 1);
    const QtPromise::QPromise<void> open = engine->openIndependentLive("t", QString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(YTestLogCapture::matches("Send\\(.*LiveRoomCmd\\.setMirror"), 10000);

    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);
    LiveResult::LiveRoomManagerMicBroadcast host;
    host.set_flag(true);
    host.set_managerid("10010003");
    LiveResult::UpdateRoomModeBroadcast mode;
    mode.set_roommode(6);
    LiveResult::UpdatePrankDataBroadcast prank;
    prank.set_prankstat(true);
    prank.set_prank(3);
    prank.set_rescue(1);
    prank.add_prankids("2001");
    prank.add_pranknums(4);
    for (const google::protobuf::Message *message :
         std::initializer_list<const google::protobuf::Message *>{&host, &mode, &prank})
        QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), *message), 1);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 3, 5000);
    QVERIFY(!engine->m_inRoom); // the open is still on its way

    QCOMPARE(settle(open).status, 1);
    QCOMPARE(engine->m_ownRoomState, 1);
    QCOMPARE(engine->m_micAdminId, QStringLiteral("10010003"));
    QCOMPARE(engine->m_roomMode, 6);
    QVERIFY(engine->m_prankStat);
    QCOMPARE(engine->m_prank, 3);
    QCOMPARE(engine->m_rescue, 1);
    QCOMPARE(engine->m_prankIds, QList<QString>{QStringLiteral("2001")});
    QCOMPARE(engine->m_prankNums, QVector<int>{4});
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    m_fixture.sim().clearFaults();
}

void TestLiveSession::joinChannel_data()
{
    QTest::addColumn<int>("identity");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("anchor") << 0 << "anchor01" << "anchor123";
    QTest::newRow("host") << 1 << "host01" << "host123";
}

void TestLiveSession::joinChannel()
{
    QFETCH(int, identity);
    QFETCH(QString, account);
    QFETCH(QString, password);
    YantoLoginOut session;
    QCOMPARE(settle(session.login(account, password)).status, 1);
    drain();
    YLiveMgr *engine = YLiveMgr::instance();
    // The live SDK signs in as the account just signed in, as the sign-in chain does.
    settle(engine->logoutLiveSdk());
    QCOMPARE(settle(engine->loginLiveSdk()).status, 1);
    YLiveMgrTestPeer::state(engine).identity = identity;
    QCOMPARE(settle(identity == 1 ? engine->loadMyChannels() : engine->loadUnionChannels()).status, 1);
    QVERIFY(!engine->m_unionList.isEmpty());
    QVERIFY(!engine->m_unionList.first().channels.isEmpty());
    const QString unionId = engine->m_unionList.first().unionId;
    const QString roomId = engine->m_unionList.first().channels.first().roomId;

    YTestLogCapture log;
    QCOMPARE(settle(engine->joinChannelRoom(roomId, unionId, "", "", "")).status, 1);
    QCOMPARE(engine->m_roomId, roomId);
    QCOMPARE(engine->m_unionId, unionId);
    QCOMPARE(engine->m_roomKind, 2);
    QCOMPARE(engine->m_ownRoomState, 2);
    QVERIFY(engine->m_inRoom);
    QCOMPARE(engine->m_sdkRole, QStringLiteral("livePcUser"));
    // A host's picture is never mirrored, and only an anchor enters the rotation.
    QCOMPARE(YTestLogCapture::matches("Send\\(.*LiveRoomCmd\\.setMirror"), identity == 0);
    QCOMPARE(YTestLogCapture::matches("Send\\(.*LiveRoomCmd\\.enterUnionLiveRoom"), identity == 0);
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    YLiveMgrTestPeer::state(engine).identity = 0;
    settle(session.logout());
    QCOMPARE(settle(m_session.login("anchor01", "anchor123")).status, 1);
    drain();
    settle(engine->logoutLiveSdk());
    QCOMPARE(settle(engine->loginLiveSdk()).status, 1);
}

// The host seat taken and left while the broadcast connection is down: the
// server's answers alone move the engine into the seat and out of it.
void TestLiveSession::hostSeatWithoutItsBroadcast()
{
    YantoLoginOut session;
    QCOMPARE(settle(session.login("host01", "host123")).status, 1);
    drain();
    YLiveMgr *engine = YLiveMgr::instance();
    settle(engine->logoutLiveSdk());
    QCOMPARE(settle(engine->loginLiveSdk()).status, 1);
    YLiveMgrTestPeer::state(engine).identity = 1;
    QCOMPARE(settle(engine->loadMyChannels()).status, 1);
    QVERIFY(!engine->m_unionList.isEmpty() && !engine->m_unionList.first().channels.isEmpty());
    const QString unionId = engine->m_unionList.first().unionId;
    const QString roomId = engine->m_unionList.first().channels.first().roomId;
    QCOMPARE(settle(engine->joinChannelRoom(roomId, unionId, "", "", "")).status, 1);

    YantoServerBroadCast::instance()->close();
    engine->hosterUpMic();
    QTRY_COMPARE_WITH_TIMEOUT(engine->m_micAdminId, QStringLiteral("10010003"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(engine->m_sdkRole, QStringLiteral("LivePcAnchor"), 5000);
    engine->hosterDownMic();
    QTRY_VERIFY_WITH_TIMEOUT(engine->m_micAdminId.isEmpty(), 5000);

    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    YLiveMgrTestPeer::state(engine).identity = 0;
    settle(session.logout());
    QCOMPARE(settle(m_session.login("anchor01", "anchor123")).status, 1);
    drain();
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(OwnId), 1, 15000);
    settle(engine->logoutLiveSdk());
    QCOMPARE(settle(engine->loginLiveSdk()).status, 1);
}

// ---- faults of the platform

// A lost relay used to leave the SDK signed out for good: every later open failed
// with 8003 while the server kept the room.
void TestLiveSession::relayLostThenOpenAgain_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("relay connection dropped") << "drop";
    QTest::newRow("relay ended the room") << "end";
}

void TestLiveSession::relayLostThenOpenAgain()
{
    QFETCH(QString, fault);
    YLiveMgr *engine = YLiveMgr::instance();
    openOwnRoom();
    QSignalSpy lost(engine, &YLiveMgr::sigRoomDisconnect);
    if (fault == QLatin1String("drop"))
        QVERIFY(m_fixture.sim().control("live-drop", {{"userId", OwnId}}).value("ok").toBool());
    else
        QVERIFY(m_fixture.sim().endLiveRoom(OwnId, 8053, "ended"));
    QVERIFY(lost.wait(5000));
    QVERIFY(!engine->m_inRoom);
    leaveAfterLostRoom();
    QVERIFY(!ownRoomOnServer());

    // At once, whether or not the SDK is back on its own yet.
    QCOMPARE(settle(engine->openIndependentLive("再次开播", QString(), QString())).status, 1);
    QVERIFY(engine->m_inRoom);
    QVERIFY(GetILive()->isLogin());
    QVERIFY(m_fixture.sim().liveRoomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId));
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
}

// A step after the server opened or entered the room fails: the room is left again,
// on the server and in the SDK, and the engine is where it was.
void TestLiveSession::openFailingLateLeavesNoRoom_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<QString>("failing");
    QTest::newRow("own room, room data refused") << false << "LiveRoomCmd.getLiveRoomData";
    QTest::newRow("own room, mirror refused") << false << "LiveRoomCmd.setMirror";
    QTest::newRow("own room, SDK room refused") << false << "sdk";
    QTest::newRow("channel, room data refused") << true << "LiveRoomCmd.getLiveRoomData";
    QTest::newRow("channel, SDK room refused") << true << "sdk";
}

void TestLiveSession::openFailingLateLeavesNoRoom()
{
    QFETCH(bool, join);
    QFETCH(QString, failing);
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).identity = 0;
    QString roomId = YLiveMgr::roomTag(OwnId);
    if (join) {
        QCOMPARE(settle(engine->loadUnionChannels()).status, 1);
        roomId = engine->m_unionList.first().channels.first().roomId;
    }
    const QString elsewhere = QStringLiteral("LP10010002");
    if (failing == QLatin1String("sdk"))
        enterSdkRoom(elsewhere, QStringLiteral("livePcUser")); // the SDK refuses a second room
    else
        m_fixture.sim().failRequests(failing, 500, 1);

    const YantoPromiseError result =
        settle(join ? engine->joinChannelRoom(roomId, engine->m_unionList.first().unionId, "", "", "")
                    : engine->openIndependentLive("t", QString(), QString()));
    QCOMPARE(result.status, failing == QLatin1String("sdk") ? int(ilive::ERR_ALREADY_IN_ROOM) : -200);
    QVERIFY(!m_fixture.sim().roomMembers(roomId).contains(OwnId));
    QVERIFY(!m_fixture.sim().liveRoomMembers(roomId).contains(OwnId));
    QVERIFY(!engine->m_inRoom);
    QVERIFY(engine->m_roomId.isEmpty());
    QCOMPARE(engine->m_roomKind, 0);
    if (failing == QLatin1String("sdk")) {
        QCOMPARE(settle(engine->quitSdkRoom()).status, 1);
        YProtoMsg leave;
        leave.create("RoomCmd.proto", "RoomCmd.leave");
        leave.setString("roomId", elsewhere);
        YantoServerComm::instance()->send("RoomCmd.leave", &leave).wait();
    }
    m_fixture.sim().clearFaults();
}

// The window closes while the open is on its way: the open stops and what the server
// did is undone before the sign-out.
void TestLiveSession::openCalledOffMidway()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).identity = 0;
    QCOMPARE(settle(engine->cancelOpening()).status, 1); // nothing running: at once
    YTestLogCapture log;
    m_fixture.sim().setDelay(QStringLiteral("LiveRoomCmd.setMirror"), 800, 1);
    QSignalSpy opened(engine, &YLiveMgr::sigOpenLive);
    const QtPromise::QPromise<void> open = engine->openIndependentLive("t", QString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(YTestLogCapture::matches("Send\\(.*LiveRoomCmd\\.setMirror"), 10000);
    QVERIFY(ownRoomOnServer());
    QCOMPARE(settle(engine->cancelOpening()).status, 1);
    QVERIFY(!open.isPending());
    QVERIFY(open.isRejected());
    QCOMPARE(opened.count(), 0);
    QVERIFY(!engine->m_inRoom);
    QVERIFY(!ownRoomOnServer());
    QVERIFY(!m_fixture.sim().liveRoomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId));
    m_fixture.sim().clearFaults();
    // Called off once is not called off for good.
    openOwnRoom();
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
}

// With the server failing, the user still leaves: the room goes here at once (with a
// word to the window) and on the server once it answers again.
void TestLiveSession::leaveWithServerFailing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("every request fails") << "fail";
    QTest::newRow("no answer in time") << "delay";
}

void TestLiveSession::leaveWithServerFailing()
{
    QFETCH(QString, fault);
    YLiveMgr *engine = YLiveMgr::instance();
    openOwnRoom();
    if (fault == QLatin1String("fail"))
        m_fixture.sim().failRequests(QStringLiteral("*"), 500);
    else
        m_fixture.sim().setDelay(QStringLiteral("RoomCmd.leave"), 4500, 1);
    QSignalSpy leftLocally(engine, &YLiveMgr::sigRoomLeftLocally);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    QVERIFY2(clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(leftLocally.count(), 1);
    QCOMPARE(leftLocally.first().first().toInt(), fault == QLatin1String("fail") ? -200 : 0);
    QVERIFY(!engine->m_inRoom);
    QVERIFY(engine->m_roomId.isEmpty());
    QCOMPARE(engine->m_ownRoomState, 0);
    QVERIFY(!m_fixture.sim().liveRoomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId));

    // The server side follows: the late answer, or a retry once the server answers.
    m_fixture.sim().clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(!ownRoomOnServer(), 15000);
    drain();
}

// A leave the server refused is tried again in the background; an open of the
// room that fails meanwhile must not drop that, or the server keeps the user in a
// room the window has left. Nor may the undo of an open give up after one refusal.
void TestLiveSession::serverLeaveOutlivesFailedOpen_data()
{
    QTest::addColumn<QString>("failingStep");
    QTest::addColumn<int>("leavesRefused");
    QTest::newRow("open refused before the server side") << "LiveRoomCmd.canOpenLive" << 1;
    QTest::newRow("open fails after the server side, its undo refused too") << "LiveRoomCmd.getLiveRoomData" << 2;
}

void TestLiveSession::serverLeaveOutlivesFailedOpen()
{
    QFETCH(QString, failingStep);
    QFETCH(int, leavesRefused);
    YLiveMgr *engine = YLiveMgr::instance();
    openOwnRoom();
    m_fixture.sim().failRequests(QStringLiteral("RoomCmd.leave"), 500, leavesRefused);
    QSignalSpy leftLocally(engine, &YLiveMgr::sigRoomLeftLocally);
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    QCOMPARE(leftLocally.count(), 1);
    QVERIFY(ownRoomOnServer());

    m_fixture.sim().failRequests(failingStep, 500, 1);
    QCOMPARE(settle(engine->openIndependentLive("t", QString(), QString())).status, -200);
    QVERIFY(!engine->m_inRoom);
    QTRY_VERIFY_WITH_TIMEOUT(!ownRoomOnServer(), 15000);
    m_fixture.sim().clearFaults();
    drain();
}

// The simulator goes away mid-room and comes back with its store: the room is left
// here at once, the server side once it is back, the broadcast channel and the SDK
// sign in again, and the next open works.
void TestLiveSession::simulatorRestartMidRoom()
{
    YLiveMgr *engine = YLiveMgr::instance();
    QTemporaryDir store;
    const YSimPorts ports = m_fixture.sim().ports();
    YSimConfig config;
    config.businessPort = ports.business;
    config.resourcePort = ports.resource;
    config.broadcastPort = ports.broadcast;
    config.livePort = ports.live;
    config.controlEnabled = false;
    config.logRequests = false;
    config.dataDir = store.path();
    config.protoKeyPath = QDir::current().absoluteFilePath(QStringLiteral("Config/Protokey.json"));
    const auto restart = [&]() {
        m_fixture.sim().stop();
        QString error;
        QVERIFY2(m_fixture.sim().start(config, &error), qPrintable(error));
    };
    // From here on the simulator keeps what it knows in a store that outlives it.
    restart();
    // The first request may still go out on a connection to the simulator that went.
    if (settle(m_session.login("anchor01", "anchor123")).status != 1)
        QCOMPARE(settle(m_session.login("anchor01", "anchor123")).status, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(OwnId), 1, 15000);
    settle(engine->logoutLiveSdk());
    QCOMPARE(settle(engine->loginLiveSdk()).status, 1);
    openOwnRoom();

    QSignalSpy lost(engine, &YLiveMgr::sigRoomDisconnect);
    m_fixture.sim().stop();
    QVERIFY(lost.wait(5000));
    leaveAfterLostRoom();
    QVERIFY(!engine->m_inRoom);

    YantoServerBroadCast::instance()->setReconnectIntervalMs(300);
    QString error;
    QVERIFY2(m_fixture.sim().start(config, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!ownRoomOnServer(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(OwnId), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(GetILive()->isLogin(), 15000);
    YantoServerBroadCast::instance()->setReconnectIntervalMs(5000);
    openOwnRoom();
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    drain();
}

QTEST_MAIN(TestLiveSession)
#include "tst_live_session.moc"
