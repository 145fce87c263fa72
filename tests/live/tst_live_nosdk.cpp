// The engine with the SDK switched off (its settings make GetILive() return null):
// every SDK operation takes its no-SDK path, and a sequence that reaches the SDK step
// fails without leaving anything of the room behind.
#include "YDialogs.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YTestLogCapture.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"

#include "iLive.h"

#include <QSignalSpy>
#include <QtTest>

// Drives every SDK-facing entry point of the shared YLiveMgr singleton while GetILive() is null,
// and checks that each takes its no-SDK branch. The wrapper promises settle with fixed texts, and
// camera and chat calls only log. A leave ordered by the server emits a failure signal, and the
// open and join sequences reject at the SDK step with the room state back at its defaults.
// initTestCase must run first: it checks that the SDK is off, starts the simulator fixture,
// installs the dialog recorder and sets the own user id that the prank signals carry. Each test
// resets the peer state it relies on, and cleanupTestCase destroys the instance.
class TestLiveNoSdk final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wrappers_data();
    void wrappers();
    void sameRoleNeedsNoSdk();
    void camera();
    void chatWithoutSdk();
    void serverLeaveWithoutSdk();
    void forcedQuitOutsideRoom();
    void failedSequencesLeaveNoRoom();

private:
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
};

void TestLiveNoSdk::initTestCase()
{
    // Every later case assumes a null SDK, so a failure here stops the run before the fixture is
    // started.
    QVERIFY2(GetILive() == nullptr, "the test's SDK settings must switch the SDK off");
    QVERIFY(m_fixture.start());
    setDialogHandler(&m_dialogs);
    // This id comes back as the first argument of the prank signals checked in chatWithoutSdk.
    YGlobalConfig::instance()->setValue("userid", "10010001");
}

void TestLiveNoSdk::cleanupTestCase()
{
    // Pending HTTP work is drained before the dialog handler is removed and the engine is
    // destroyed, so nothing left over runs against them.
    drain();
    setDialogHandler(nullptr);
    YLiveMgr::destroyInstance();
}

void TestLiveNoSdk::wrappers_data()
{
    // Selects the branch of the switch in wrappers(): 0 login, 1 logout, 2 create room, 3 quit
    // room, anything else change role.
    QTest::addColumn<int>("wrapper");
    QTest::addColumn<QString>("error"); // empty: resolves
    QTest::newRow("login") << 0 << "GetILive null";
    QTest::newRow("logout") << 1 << "";
    QTest::newRow("create room") << 2 << "lambda:liveSdk CreateRoom failed GetILive null";
    QTest::newRow("quit room") << 3 << "";
    QTest::newRow("change role") << 4 << "GetLive null";
}

void TestLiveNoSdk::wrappers()
{
    QFETCH(int, wrapper);
    QFETCH(QString, error);
    YLiveMgr *engine = YLiveMgr::instance();
    // Cleared for every row so the check at the end sees only what this row's call left behind,
    // and so changeRole cannot take its same-role shortcut.
    YLiveMgrTestPeer::state(engine).sdkRole.clear();
    // Only a starting value, because every branch of the switch replaces it.
    QtPromise::QPromise<void> promise = QtPromise::QPromise<void>::resolve();
    switch (wrapper) {
    case 0: promise = engine->loginLiveSdk(); break;
    case 1: promise = engine->logoutLiveSdk(); break;
    case 2: promise = engine->createSdkRoom(YLiveMgr::sdkRoomId("LP1"), "LP1", "LivePcAnchor", -1); break;
    case 3: promise = engine->quitSdkRoom(); break;
    default: promise = engine->changeRole("LivePcAnchor"); break;
    }
    // settle waits for the promise. A resolved promise gives status 1 with empty text; a rejection
    // gives status 0 with the reason. For example, the "login" row expects status 0 and "GetILive
    // null", and the "logout" row expects status 1 and "".
    const YantoPromiseError result = settle(promise);
    QCOMPARE(result.text, error);
    QCOMPARE(result.status, error.isEmpty() ? 1 : 0);
    // A switch that never happened is not remembered.
    QVERIFY(engine->m_sdkRole.isEmpty());
}

void TestLiveNoSdk::sameRoleNeedsNoSdk()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).sdkRole = "livePcUser";
    YTestLogCapture log;
    // The requested role equals the stored one, so the promise resolves with status 1 before any
    // SDK access. The log line shows that this shortcut was taken.
    QCOMPARE(settle(engine->changeRole("livePcUser")).status, 1);
    QVERIFY(log.contains(QStringLiteral("需要切换的角色和现在的角色一致，不做处理")));
    // Leaves the role empty for the cases that follow.
    YLiveMgrTestPeer::state(engine).sdkRole.clear();
}

void TestLiveNoSdk::camera()
{
    YLiveMgr *engine = YLiveMgr::instance();
    // Starts with no chosen camera, so the empty-id call below has nothing to fall back on.
    YLiveMgrTestPeer::state(engine).cameraId.clear();
    {
        YTestLogCapture log;
        engine->openCamera(QString()); // nothing chosen: nothing to open, nothing said
        QVERIFY(!log.contains("openCamera"));
    }
    {
        YTestLogCapture log;
        engine->openCamera("cam-1");
        // The id is stored even though the SDK call that follows fails.
        QCOMPARE(engine->m_cameraId, QStringLiteral("cam-1"));
        QVERIFY(log.contains("openCamera fail GetILive null"));
        engine->openCamera(QString()); // keeps the chosen camera
        QCOMPARE(engine->m_cameraId, QStringLiteral("cam-1"));
        engine->closeCamera();
        QVERIFY(log.contains("closeCamera fail GetILive null"));
    }
}

void TestLiveNoSdk::chatWithoutSdk()
{
    YLiveMgr *engine = YLiveMgr::instance();
    QSignalSpy menu(engine, &YLiveMgr::sigSendOrRecvPrankMenu);
    QSignalSpy item(engine, &YLiveMgr::sigSelectedPrankItem);
    YTestLogCapture log;
    engine->sendGroupMsg("hello");
    QVERIFY(log.contains("sendGroupMsg error: GetILive null"));
    // The prank operations still tell the own window.
    engine->sendPrankMenu();
    engine->sendPrankItem("唱歌");
    QCOMPARE(menu.count(), 1);
    // The first argument of the first emission is the own id set in initTestCase.
    QCOMPARE(menu.first().first().toString(), QStringLiteral("10010001"));
    QCOMPARE(item.count(), 1);
    QCOMPARE(item.first().at(0).toString(), QStringLiteral("10010001"));
    QCOMPARE(item.first().at(1).toString(), QStringLiteral("唱歌"));
}

void TestLiveNoSdk::serverLeaveWithoutSdk()
{
    YLiveMgr *engine = YLiveMgr::instance();
    QSignalSpy failed(engine, &YLiveMgr::sigLiveSdkQuitRoomFailed);
    QSignalSpy quit(engine, &YLiveMgr::sigLiveSdkQuitRoomSuccess);
    // The server's leave with status 1 reaches the SDK branch and reports failure with code 0 and
    // the text below.
    engine->sltLevelLiveRoom(1, YProtoMsgPtr());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), 0);
    QCOMPARE(failed.first().at(1).toString(), QStringLiteral("sltLevelLiveRoom GetILive null"));
    // A refused leave does not touch the SDK at all.
    engine->sltLevelLiveRoom(53, YProtoMsgPtr());
    // The count is still 1 from the first call, so status 53 produced no further failure signal.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(quit.count(), 0);
}

void TestLiveNoSdk::forcedQuitOutsideRoom()
{
    YLiveMgr *engine = YLiveMgr::instance();
    QSignalSpy disconnected(engine, &YLiveMgr::sigRoomDisconnect);
    // Snapshot of the requests the simulator has received. An unchanged count later means the
    // forced quit sent nothing.
    const quint32 before = YClientSimFixture::sent();
    engine->sltForceQuitYantoLivingRoom();
    // Lets queued work run, so the zero counts mean nothing happened rather than nothing happened
    // yet.
    QTest::qWait(50);
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(YClientSimFixture::sent(), before);
}

void TestLiveNoSdk::failedSequencesLeaveNoRoom()
{
    YantoLoginOut session;
    // A real sign-in lets the server steps before the SDK step succeed.
    QCOMPARE(settle(session.login("anchor01", "anchor123")).status, 1);
    drain();
    YLiveMgr *engine = YLiveMgr::instance();
    QSignalSpy opened(engine, &YLiveMgr::sigOpenLive);
    QSignalSpy prank(engine, &YLiveMgr::sigPrankDataUpdated);

    // Both sequences reject with the same text as the create-room row of wrappers(), which shows
    // that they failed at createSdkRoom.
    const YantoPromiseError own = settle(engine->openIndependentLive("title", QString(), QString()));
    QCOMPARE(own.text, QStringLiteral("lambda:liveSdk CreateRoom failed GetILive null"));
    const YantoPromiseError channel = settle(engine->joinChannelRoom("30001", "20001", "t", "", ""));
    QCOMPARE(channel.text, QStringLiteral("lambda:liveSdk CreateRoom failed GetILive null"));
    drain();

    // Every step up to the SDK went through, yet nothing of a room is left.
    QCOMPARE(opened.count(), 0);
    QCOMPARE(prank.count(), 0);
    QVERIFY(engine->m_roomId.isEmpty());
    QVERIFY(!engine->m_inRoom);
    QCOMPARE(engine->m_roomKind, 0);
    QCOMPARE(engine->m_ownRoomState, 0);
    // -1 is the room mode's value outside any room, and 0 is the value of the kind and own-state
    // fields.
    QCOMPARE(engine->m_roomMode, -1);
    QVERIFY(engine->m_micAdminId.isEmpty());
    QVERIFY(engine->m_onAirIds.isEmpty());
    QVERIFY(engine->m_pElapsedTimer.isNull());
    // The join remembers its guild from step 1 on, as the window expects.
    QCOMPARE(engine->m_unionId, QStringLiteral("20001"));
    // Signs out and closes the broadcast connection so nothing of this session reaches later runs.
    settle(session.logout());
    YantoServerBroadCast::instance()->close();
}

QTEST_MAIN(TestLiveNoSdk)
#include "tst_live_nosdk.moc"
