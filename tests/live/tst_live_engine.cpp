// The engine against the in-process simulator: room ids, broadcast dispatch, chat.
#include "YDialogs.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YProtoIdMap.h"
#include "YTestLogCapture.h"
#include "YUserInfo.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"
#include "support/YRoomAnswers.h"

#include "BagResp.pb.h"
#include "LiveResult.pb.h"
#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResp.pb.h"
#include "RoomResult.pb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <climits>

namespace {

// The id that anchor01 signs in as: initTestCase waits for the simulator to report one broadcast
// connection for it, and push() addresses broadcasts to it.
const QString OwnId = QStringLiteral("10010001");
const QString OwnRoom = QStringLiteral("LP10010001");

// Everything the engine keeps about a room, back to what a fresh engine has.
void resetEngine(YLiveMgr *engine)
{
    // Writes through the test peer's view of the engine's private state. Each field goes back to
    // its fresh value; roomMode goes back to -1, not 0. Called from init() before every row, and
    // also in the middle of rotationRefreshState to act as a leave.
    auto &engineState = YLiveMgrTestPeer::state(engine);
    engineState.roomId.clear();
    engineState.unionId.clear();
    engineState.roomKind = 0;
    engineState.ownRoomState = 0;
    engineState.inRoom = false;
    engineState.liveType = 0;
    engineState.identity = 0;
    engineState.memberModel.clear();
    engineState.micApplicants.clear();
    engineState.micApplyPending = false;
    engineState.liveList.clear();
    engineState.liveUserId.clear();
    engineState.micQueue.clear();
    engineState.linkMicUserId.clear();
    engineState.linkMicPosition = 0;
    engineState.micAdminId.clear();
    engineState.roomMode = -1;
    engineState.bagGoods.clear();
    engineState.sdkRole.clear();
}

bool requestSent(const QString &fullName)
{
    // Matches a captured log line holding "Send(" followed by the quoted full request name.
    // Escaping makes the dots in names such as LiveRoomCmd.getLiveRoomMicList match only dots.
    // Each caller holds a YTestLogCapture while the request is sent.
    return YTestLogCapture::matches(QStringLiteral("Send\\(.*\"%1\"").arg(QRegularExpression::escape(fullName)));
}

} // namespace

// Drives the YLiveMgr singleton two ways: through the simulator's broadcast channel, and directly,
// with per-test local servers (YRoomAnswers) swapped in as the business URL. Each test's data rows
// share the engine, which init() resets.
class TestLiveEngine final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sdkRoomId_data();
    void sdkRoomId();
    void roomTag_data();
    void roomTag();
    void excludedIds_data();
    void excludedIds();


    void roomActionBroadcasts_data();
    void roomActionBroadcasts();
    void roomActionForAnotherRoom();
    void roomBroadcasts_data();
    void roomBroadcasts();
    void giftBroadcastNames_data();
    void giftBroadcastNames();
    void enterAndLeaveBroadcasts();
    void rotationRefreshState_data();
    void rotationRefreshState();
    void giftCounts_data();
    void giftCounts();
    void hostileIds_data();
    void hostileIds();
    void memberModelRefusesRepeats();
    void burstOfRepeats_data();
    void burstOfRepeats();
    void burstThroughTheChannel();
    void leavingEmptiesTheLists();

    void chatMessages_data();
    void chatMessages();
    void chatFromStrangerIsFetchedFirst();

private:
    // Sends the broadcast to the signed-in user through the simulator's channel.
    void push(const google::protobuf::Message &message);

    // Started first in initTestCase; every pushed broadcast and every default request goes through
    // it.
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    // The simulator's URL, kept so that init() and cleanup() can point the comm back at it after a
    // test switched to a YRoomAnswers server.
    QString m_simUrl;
};

void TestLiveEngine::initTestCase()
{
    // The order matters: the simulator must run before the URL is read and before login. The wait
    // for the broadcast connection makes sure later pushes have a channel to reach.
    QVERIFY(m_fixture.start());
    setDialogHandler(&m_dialogs);
    m_simUrl = YantoServerComm::instance()->url().toString();
    QCOMPARE(settle(m_session.login(QStringLiteral("anchor01"), QStringLiteral("anchor123"))).status, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(OwnId), 1, 5000);
    drain();
}

void TestLiveEngine::init()
{
    // Every row starts from a fresh engine, no recorded boxes and the simulator's URL, so rows of
    // one data table cannot see each other's state.
    resetEngine(YLiveMgr::instance());
    m_dialogs.clear();
    YantoServerComm::instance()->setUrl(m_simUrl);
}

void TestLiveEngine::cleanup()
{
    // Waits out requests still in flight, so their answers do not land in the next row.
    drain();
    YantoServerComm::instance()->setUrl(m_simUrl);
}

void TestLiveEngine::cleanupTestCase()
{
    // Logs out before the channel closes and the engine is destroyed.
    settle(m_session.logout());
    YantoServerBroadCast::instance()->close();
    setDialogHandler(nullptr);
    YLiveMgr::destroyInstance();
}

void TestLiveEngine::push(const google::protobuf::Message &message)
{
    // QCOMPARE inside this helper only returns from the helper; the failure is still recorded for
    // the calling test.
    QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), message), 1);
}

// ---- room ids

void TestLiveEngine::sdkRoomId_data()
{
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<int>("number");
    // The expected numbers put a prefix code in the high bits and the number in the low bits: for
    // LP1234, 1234 is 0x4D2, giving 0x500004D2.
    QTest::newRow("LP") << "LP1234" << 0x500004D2;
    QTest::newRow("LR") << "LR5" << 0x40000005;
    QTest::newRow("LD: any other L") << "LD5" << 0x30000005;
    // For U9100 two characters are dropped and the remaining "100" becomes 0x64 under the
    // 0x70000000 code.
    QTest::newRow("U skips two") << "U9100" << 0x70000064;
    QTest::newRow("C") << "C77" << (77 | 0x20000000);
    QTest::newRow("F") << "F8" << (8 | 0x60000000);
    QTest::newRow("R") << "R12" << (12 | 0x10000000);
    QTest::newRow("plain number") << "8888" << 8888;
    // With no digits the result is the bare prefix code; an empty id gives 0.
    QTest::newRow("not a number keeps the prefix") << "LPabc" << 0x50000000;
    QTest::newRow("empty") << "" << 0;
}

void TestLiveEngine::sdkRoomId()
{
    QFETCH(QString, roomId);
    QFETCH(int, number);
    QCOMPARE(YLiveMgr::sdkRoomId(roomId), number);
}

void TestLiveEngine::roomTag_data()
{
    QTest::addColumn<QString>("serverRoot");
    QTest::addColumn<QString>("tag");
    // 172 and 192 addresses map to LD, a host containing "test" in any case maps to LR, and
    // anything else maps to LP. The "192 wins" row shows that the 192 check comes before the test
    // check.
    QTest::newRow("172 network") << "http://172.16.0.5/yanto" << "LD42";
    QTest::newRow("192 network") << "http://192.168.1.2/yanto" << "LD42";
    QTest::newRow("test host, any case") << "http://api.TEST.example/yanto" << "LR42";
    QTest::newRow("192 wins over test") << "http://test.192.example/yanto" << "LD42";
    QTest::newRow("production") << "http://api.example.com/yanto" << "LP42";
}

void TestLiveEngine::roomTag()
{
    QFETCH(QString, serverRoot);
    QFETCH(QString, tag);
    // serverRoot is global configuration, so it is saved and put back for the later tests.
    const QString saved = YGlobalConfig::instance()->value("serverRoot");
    YGlobalConfig::instance()->setValue("serverRoot", serverRoot);
    QCOMPARE(YLiveMgr::roomTag("42"), tag);
    YGlobalConfig::instance()->setValue("serverRoot", saved);
}

void TestLiveEngine::excludedIds_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("excluded");
    // The excluded range is inclusive at both ends: 17529427 through 27522745. Non-numeric ids are
    // not excluded.
    QTest::newRow("just below") << "17529426" << false;
    QTest::newRow("first") << "17529427" << true;
    QTest::newRow("inside") << "20000000" << true;
    QTest::newRow("last") << "27522745" << true;
    QTest::newRow("just above") << "27522746" << false;
    QTest::newRow("not a number") << "abc" << false;
}

void TestLiveEngine::excludedIds()
{
    QFETCH(QString, userId);
    QFETCH(bool, excluded);
    QCOMPARE(YLiveMgr::isExcludedMemberId(userId), excluded);
}

// ---- broadcasts, fed through the simulator's channel

void TestLiveEngine::roomActionBroadcasts_data()
{
    QTest::addColumn<int>("actType");
    QTest::addColumn<bool>("targetOwn");
    QTest::addColumn<int>("ownRoomState");
    // Holds the normalized SIGNAL() text, so it can be compared byte for byte with the entries of
    // the watched list.
    QTest::addColumn<QByteArray>("signal"); // empty: none of the watched signals
    QTest::addColumn<QString>("request");   // follow-up request, empty: none
    QTest::addColumn<QString>("box");       // information box text, empty: none

    // An empty signal matches no watched entry, so every spy must stay at zero.
    const QByteArray none;
    const QString mic = QStringLiteral("LiveRoomCmd.getLiveRoomMicList");
    const QString live = QStringLiteral("LiveRoomCmd.getLiveRoomLiveList");
    // Act types 7 and 33 refresh the mic queue without any signal or box.
    QTest::newRow("7 queue changed") << 7 << false << 1 << none << mic << "";
    QTest::newRow("33 queue changed") << 33 << false << 1 << none << mic << "";
    // Act type 10 shows the refusal box only when ownRoomState is 1 or 4; state 3 refreshes
    // silently.
    QTest::newRow("10 refused, own room on air") << 10 << false << 1 << none << mic << "观众拒绝连麦";
    QTest::newRow("10 refused, on air in channel") << 10 << false << 4 << none << mic << "观众拒绝连麦";
    QTest::newRow("10 refused, waiting") << 10 << false << 3 << none << mic << "";
    QTest::newRow("9 left queue") << 9 << false << 1 << none << mic << "";
    QTest::newRow("1 up on mic") << 1 << false << 1 << QByteArray(SIGNAL(sigAudienceUpMicSuccess(QString)))
                                 << mic << "";
    QTest::newRow("2 down from mic") << 2 << false << 1
                                     << QByteArray(SIGNAL(sigAudienceDownMicSuccess(QString))) << mic << "";
    // Act types 25 through 29 only refresh the live list.
    QTest::newRow("28 other on air") << 28 << false << 2 << none << live << "";
    QTest::newRow("29 other off air") << 29 << false << 2 << none << live << "";
    QTest::newRow("25 joined list") << 25 << false << 2 << none << live << "";
    QTest::newRow("26 left list") << 26 << false << 2 << none << live << "";
    QTest::newRow("27 time doubled") << 27 << false << 2 << none << live << "";
    // Act type 35 emits sigApplyUpLive only when the target is the signed-in user.
    QTest::newRow("35 host offer to me") << 35 << true << 2 << QByteArray(SIGNAL(sigApplyUpLive())) << ""
                                         << "";
    QTest::newRow("35 host offer to another") << 35 << false << 2 << none << "" << "";
    // Act types 31, 32 and 18 produce no signal, request or box.
    QTest::newRow("31 opened") << 31 << false << 2 << none << "" << "";
    QTest::newRow("32 closed") << 32 << false << 2 << none << "" << "";
    QTest::newRow("38 applied, other") << 38 << false << 2 << none << live << "";
    // For 38, 39 and 40 the rows for "me" and "other" differ only in the engine state checked
    // after the push.
    QTest::newRow("38 applied, me") << 38 << true << 2 << none << live << "";
    QTest::newRow("39 agreed, other") << 39 << false << 2 << none << live << "";
    QTest::newRow("39 agreed, me") << 39 << true << 2 << none << live << "";
    QTest::newRow("40 refused, other") << 40 << false << 2 << none << live << "";
    QTest::newRow("40 refused, me") << 40 << true << 2 << none << live << "";
    QTest::newRow("20 mic closed") << 20 << false << 2
                                   << QByteArray(SIGNAL(sigAudienceCloseMicSuccess(QString))) << "" << "";
    QTest::newRow("34 mic opened") << 34 << false << 2
                                   << QByteArray(SIGNAL(sigAudienceOpenMicSuccess(QString))) << "" << "";
    QTest::newRow("21 mic time doubled") << 21 << false << 2 << none << mic << "";
    QTest::newRow("18 kick: nothing") << 18 << false << 2 << none << "" << "";
}

void TestLiveEngine::roomActionBroadcasts()
{
    QFETCH(int, actType);
    QFETCH(bool, targetOwn);
    QFETCH(int, ownRoomState);
    QFETCH(QByteArray, signal);
    QFETCH(QString, request);
    QFETCH(QString, box);

    YLiveMgr *engine = YLiveMgr::instance();
    auto &engineState = YLiveMgrTestPeer::state(engine);
    // The room kind and the ownRoomState column decide which branch a row reaches. 10010103 is
    // already an applicant, so a repeat application can be seen not to add a second entry.
    engineState.roomId = OwnRoom;
    engineState.roomKind = 1;
    engineState.ownRoomState = ownRoomState;
    engineState.micApplicants = {QStringLiteral("10010103")};
    // Set only for 39 and 40, so their rows can show whether the pending flag is cleared.
    engineState.micApplyPending = actType == 39 || actType == 40;
    const QString target = targetOwn ? OwnId : QStringLiteral("10010103");

    // The index order is relied on below: index 0 carries the up-mic user id, and indexes 2 and 3
    // are the close and open signals.
    const QList<QByteArray> watched{
        SIGNAL(sigAudienceUpMicSuccess(QString)),    SIGNAL(sigAudienceDownMicSuccess(QString)),
        SIGNAL(sigAudienceCloseMicSuccess(QString)), SIGNAL(sigAudienceOpenMicSuccess(QString)),
        SIGNAL(sigApplyUpLive()),
    };
    QList<QSharedPointer<QSignalSpy>> spies;
    for (const QByteArray &sig : watched)
        spies.append(QSharedPointer<QSignalSpy>::create(engine, sig.constData()));
    // Started before the push, so the Send lines of follow-up requests are captured for
    // requestSent().
    YTestLogCapture log;

    RoomResult::RoomActionBroadcast action;
    action.set_roomid(OwnRoom.toStdString());
    action.set_acttype(actType);
    action.set_userid("10010103");
    action.set_targetid(target.toStdString());
    // Position 7 is what act type 1 must copy into m_linkMicPosition.
    action.set_position(7);
    push(action);

    // Each row ends with a request, a signal, or (for silent rows) the log line or
    // nothing; wait for the broadcast to have arrived before looking.
    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);
    // First the broadcast's arrival, then drain() for any request it started, so the checks see
    // the completed follow-ups.
    QVERIFY(arrived.wait(5000));
    drain();

    // Exactly the row's signal fires once; every other watched signal stays silent.
    for (int i = 0; i < watched.size(); ++i)
        QCOMPARE(spies.at(i)->count(), watched.at(i) == signal ? 1 : 0);
    // Each of the two refresh requests is sent exactly when it is the row's expected request.
    for (const QString &name : {QStringLiteral("LiveRoomCmd.getLiveRoomMicList"),
                                QStringLiteral("LiveRoomCmd.getLiveRoomLiveList")})
        QCOMPARE(requestSent(name), name == request);
    QCOMPARE(m_dialogs.requests().size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
        QCOMPARE(m_dialogs.requests().first().text, box);
    }

    switch (actType) {
    case 1:
        // Up-mic records the target as the linked user, together with the broadcast's position.
        QCOMPARE(engine->m_linkMicUserId, target);
        QCOMPARE(engine->m_linkMicPosition, 7);
        QCOMPARE(spies.at(0)->first().first().toString(), QStringLiteral("10010103")); // userId
        break;
    case 2:
        QVERIFY(engine->m_linkMicUserId.isEmpty());
        QCOMPARE(engine->m_linkMicPosition, 0);
        break;
    case 20:
    case 34:
        QCOMPARE(spies.at(actType == 20 ? 2 : 3)->first().first().toString(), target);
        break;
    case 38:
        // Only the user's own application sets the pending flag.
        QCOMPARE(engine->m_micApplyPending, targetOwn);
        // Applying again is still one application.
        QCOMPARE(engine->m_micApplicants.count(QStringLiteral("10010103")), 1);
        break;
    case 39:
    case 40:
        // An answer to the user's own application clears both the pending flag and the applicant
        // list; an answer to another user leaves both as they were.
        QCOMPARE(engine->m_micApplyPending, !targetOwn);
        QCOMPARE(engine->m_micApplicants.isEmpty(), !targetOwn);
        break;
    default:
        break;
    }
}

// Broadcasts for another room, and an empty room id while the engine is outside any room, must
// change nothing.
void TestLiveEngine::roomActionForAnotherRoom()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = OwnRoom;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    QSignalSpy up(engine, &YLiveMgr::sigAudienceUpMicSuccess);
    YTestLogCapture log;
    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);

    RoomResult::RoomActionBroadcast action;
    action.set_roomid("LP10010002");
    action.set_acttype(1);
    action.set_targetid("10010103");
    push(action);
    // Each push is awaited on its own, so both have been handled before the checks.
    QVERIFY(arrived.wait(5000));
    // Outside a room an empty room id matches nothing either.
    YLiveMgrTestPeer::state(engine).roomId.clear();
    action.set_roomid("");
    push(action);
    QVERIFY(arrived.wait(5000));
    drain();

    QCOMPARE(up.count(), 0);
    QVERIFY(engine->m_linkMicUserId.isEmpty());
    QVERIFY(!requestSent(QStringLiteral("LiveRoomCmd.getLiveRoomMicList")));
}

void TestLiveEngine::roomBroadcasts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("box");
    // These names only label the rows; the test body switches on the plain numbers 0 to 3.
    enum { ManagerMic, ControlMic, RoomMode, Prank };
    QTest::newRow("host up, other") << int(ManagerMic) << 1 << false << "";
    QTest::newRow("host down, other") << int(ManagerMic) << 0 << false << "";
    QTest::newRow("host up, me") << int(ManagerMic) << 1 << true << "";
    QTest::newRow("host down, me") << int(ManagerMic) << 0 << true << "";
    QTest::newRow("control mic") << int(ControlMic) << 1 << false << "";
    QTest::newRow("release mic") << int(ControlMic) << 0 << false << "";
    QTest::newRow("mode approval") << int(RoomMode) << 6 << false << "房间状态改变为审批模式";
    QTest::newRow("mode free") << int(RoomMode) << 0 << false << "房间状态改变为自由模式";
    QTest::newRow("mode 3: no box") << int(RoomMode) << 3 << false << "";
    QTest::newRow("prank data") << int(Prank) << 0 << false << "";
}

void TestLiveEngine::roomBroadcasts()
{
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(bool, own);
    QFETCH(QString, box);
    YLiveMgr *engine = YLiveMgr::instance();
    auto &engineState = YLiveMgrTestPeer::state(engine);
    engineState.roomId = OwnRoom;
    engineState.roomKind = 1;
    // Stale values are planted, so the checks can tell replacement apart from appending or leaving
    // them unchanged.
    engineState.micApplyPending = true;
    engineState.micAdminId = QStringLiteral("old");
    engineState.prankIds = {QStringLiteral("stale")};
    engineState.prankNums = {9};
    QSignalSpy hostUp(engine, &YLiveMgr::sigHosterUpMicSuccess);
    QSignalSpy hostDown(engine, &YLiveMgr::sigHosterDownMicSuccess);
    QSignalSpy control(engine, &YLiveMgr::sigLiveRoomControlMic);
    QSignalSpy prank(engine, &YLiveMgr::sigPrankDataUpdated);
    YTestLogCapture log;
    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);

    const QString managerId = own ? OwnId : QStringLiteral("10010003");
    switch (kind) {
    case 0: {
        LiveResult::LiveRoomManagerMicBroadcast msg;
        msg.set_flag(value == 1);
        msg.set_managerid(managerId.toStdString());
        push(msg);
        break;
    }
    case 1: {
        LiveResult::LiveRoomControlMicBroadcast msg;
        msg.set_flag(value == 1);
        push(msg);
        break;
    }
    case 2: {
        LiveResult::UpdateRoomModeBroadcast msg;
        msg.set_roommode(value);
        push(msg);
        break;
    }
    default: {
        LiveResult::UpdatePrankDataBroadcast msg;
        msg.set_prankstat(true);
        msg.set_prank(4);
        msg.set_rescue(2);
        msg.add_prankids("1101");
        msg.add_prankids("1102");
        msg.add_pranknums(5);
        msg.add_pranknums(6);
        push(msg);
        break;
    }
    }
    QVERIFY(arrived.wait(5000));
    drain();

    QCOMPARE(m_dialogs.requests().size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty())
        QCOMPARE(m_dialogs.requests().first().text, box);
    switch (kind) {
    case 0:
        QCOMPARE(hostUp.count(), value);
        QCOMPARE(hostDown.count(), 1 - value);
        // The emitted argument is the manager id, whether the seat went up or down.
        QCOMPARE((value ? hostUp : hostDown).first().first().toString(), managerId);
        // Up records the manager as mic admin; down clears it, even when the old value was
        // something else.
        QCOMPARE(engine->m_micAdminId, value ? managerId : QString());
        // Only the user's own seat switches the SDK role; signed out of the SDK, the
        // attempt shows as its failure line.
        if (own)
            QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("GetLive null"))
                                         || log.contains(QStringLiteral("切换角色")),
                                     5000);
        else
            QVERIFY(!log.contains(QStringLiteral("GetLive null")) && !log.contains(QStringLiteral("切换角色")));
        break;
    case 1:
        QCOMPARE(control.count(), 1);
        QCOMPARE(control.first().first().toBool(), value == 1);
        break;
    case 2:
        // A mode change stores the new mode, clears the pending application and refreshes the live
        // list; only modes 6 and 0 come with a box.
        QCOMPARE(engine->m_roomMode, value);
        QVERIFY(!engine->m_micApplyPending);
        QVERIFY(requestSent(QStringLiteral("LiveRoomCmd.getLiveRoomLiveList")));
        break;
    default:
        QCOMPARE(prank.count(), 1);
        QVERIFY(engine->m_prankStat);
        QCOMPARE(engine->m_prank, 4);
        QCOMPARE(engine->m_rescue, 2);
        // The prank lists are replaced: the stale entries are gone, not kept ahead of the new
        // ones.
        QCOMPARE(engine->m_prankIds, (QList<QString>{"1101", "1102"}));
        QCOMPARE(engine->m_prankNums, (QVector<int>{5, 6}));
        break;
    }
}

void TestLiveEngine::giftBroadcastNames_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("shown");
    // Nicknames arrive percent-encoded as UTF-8 and are decoded; a percent sign with nothing valid
    // after it is kept as it is.
    QTest::newRow("UTF-8 escapes") << "%E5%B0%8F%E7%87%95%E5%AD%90" << QStringLiteral("小燕子");
    QTest::newRow("plain") << "Luna" << "Luna";
    QTest::newRow("lone percent") << "100%" << "100%";
}

void TestLiveEngine::giftBroadcastNames()
{
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    YLiveMgr *engine = YLiveMgr::instance();
    QSignalSpy gifts(engine, &YLiveMgr::sigSendGiftBroadCast);

    LiveResult::LiveRoomSendGiftBroadcast msg;
    msg.set_type(2);
    msg.set_fromuserid("10010102");
    msg.set_fromnickname(sent.toStdString());
    msg.set_touserid(OwnId.toStdString());
    msg.set_tonickname("%E4%B8%BB");
    msg.set_giftid("1101");
    msg.set_giftnum(3);
    msg.set_groupnum(1);
    msg.set_income(30);
    push(msg); // no room check: outside a room too
    // Waits on the engine's own signal, because the gift is delivered without any follow-up
    // request.
    QVERIFY(gifts.wait(5000));

    const auto gift = gifts.first().first().value<YLiveMgr::SendGiftBroadCast>();
    QCOMPARE(gift.fromUserId, QStringLiteral("10010102"));
    QCOMPARE(gift.fromNickName, shown);
    QCOMPARE(gift.toUserId, OwnId);
    // The receiver's name is decoded too: %E4%B8%BB becomes 主.
    QCOMPARE(gift.toNickName, QStringLiteral("主"));
    QCOMPARE(gift.giftId, QStringLiteral("1101"));
    QCOMPARE(gift.type, 2);
    QCOMPARE(gift.giftNum, 3);
    QCOMPARE(gift.groupNum, 1);
    QCOMPARE(gift.income, 30);
}

void TestLiveEngine::enterAndLeaveBroadcasts()
{
    YLiveMgr *engine = YLiveMgr::instance();
    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);
    RoomResult::EnterRoomBroadcast enter;

    // Outside a room nobody is added.
    enter.set_userid("10010102");
    push(enter);
    QVERIFY(arrived.wait(5000));
    drain();
    // Nobody is added while the engine has no room.
    QCOMPARE(engine->m_memberModel.rowCount(), 0);

    YLiveMgrTestPeer::state(engine).roomId = OwnRoom;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    // A snapshot of the fixture's counter; later differences count the fetches this test started.
    const quint32 before = YClientSimFixture::sent();
    // Both ends of the excluded range are skipped before any fetch.
    for (const char *excluded : {"17529427", "27522745"}) {
        enter.set_userid(excluded);
        push(enter);
        QVERIFY(arrived.wait(5000));
    }
    drain();
    QCOMPARE(YClientSimFixture::sent(), before); // not even fetched
    QCOMPARE(engine->m_memberModel.rowCount(), 0);

    // The same user twice in a row: one fetch answers both, one row; once listed,
    // an entry fetches nothing.
    enter.set_userid("10010102");
    push(enter);
    push(enter);
    // Two entries back to back give one fetch and one row, whose nickname comes from the
    // simulator's detail answer.
    QTRY_COMPARE_WITH_TIMEOUT(YClientSimFixture::sent() - before, 1u, 5000);
    drain();
    QCOMPARE(engine->m_memberModel.rowCount(), 1);
    QVERIFY(engine->m_memberModel.hasUser("10010102"));
    QCOMPARE(engine->m_memberModel.user("10010102")->nikeName(), QStringLiteral("Alice"));
    // An entry for someone already listed fetches nothing; the count stays at one.
    push(enter);
    QVERIFY(arrived.wait(5000));
    drain();
    QCOMPARE(YClientSimFixture::sent() - before, 1u);

    // An unknown user's fetch fails: nobody added.
    enter.set_userid("99999999");
    // The simulator does not know 99999999, so the fetch fails and no row is added.
    push(enter);
    QVERIFY(arrived.wait(5000));
    drain();
    QCOMPARE(engine->m_memberModel.rowCount(), 1);

    RoomResult::LeaveRoomBroadcast leave;
    leave.set_userid("10010102");
    push(leave);
    QVERIFY(arrived.wait(5000));
    // Checked right after the broadcast arrives, without a drain.
    QCOMPARE(engine->m_memberModel.rowCount(), 0);
}

// ---- rotation list

void TestLiveEngine::rotationRefreshState_data()
{
    QTest::addColumn<int>("roomKind");
    QTest::addColumn<QString>("liveUserId");
    QTest::addColumn<QStringList>("liveList");
    QTest::addColumn<int>("state");

    const QStringList others{"10010102", "10010103"};
    const QStringList withOwn{"10010102", OwnId};
    // In the own room (kind 1) the state stays 1 whatever the list says. In a channel (kind 2):
    // own id on air gives 4, own id only in the list gives 3, and neither gives 2.
    QTest::newRow("own room, own id on air") << 1 << OwnId << others << 1;
    QTest::newRow("own room, own id in the list") << 1 << "10010102" << withOwn << 1;
    QTest::newRow("own room, neither") << 1 << "10010102" << others << 1;
    QTest::newRow("own room, nobody on air") << 1 << "" << QStringList{} << 1;
    QTest::newRow("channel, own id on air") << 2 << OwnId << withOwn << 4;
    QTest::newRow("channel, own id in the list") << 2 << "10010102" << withOwn << 3;
    QTest::newRow("channel, neither") << 2 << "10010102" << others << 2;
    QTest::newRow("left meanwhile") << 0 << OwnId << others << 0;
}

void TestLiveEngine::rotationRefreshState()
{
    QFETCH(int, roomKind);
    QFETCH(QString, liveUserId);
    QFETCH(QStringList, liveList);
    QFETCH(int, state);
    // A local server answers the live-list request with this row's data; init() points the comm
    // back at the simulator afterwards.
    YRoomAnswers server;
    LiveRoomResp::getLiveRoomLiveListResp answer;
    answer.set_liveuserid(liveUserId.toStdString());
    for (const QString &id : liveList)
        answer.add_livelist(id.toStdString());
    answer.set_livetime(90);
    server.answer("LiveRoomCmd.getLiveRoomLiveList", "LiveRoomResp.getLiveRoomLiveListResp", answer);
    YantoServerComm::instance()->setUrl(server.url());

    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = roomKind == 2 ? QStringLiteral("30001") : OwnRoom;
    YLiveMgrTestPeer::state(engine).roomKind = roomKind;
    // ownRoomState starts equal to roomKind, so a row with no change still shows a known value.
    YLiveMgrTestPeer::state(engine).ownRoomState = roomKind;
    QSignalSpy updated(engine, &YLiveMgr::sigLiveListUpdated);
    engine->refreshLiveList();
    // Resetting before drain() makes the answer arrive after the engine has left, so nothing may
    // be copied and no update signal may fire.
    if (roomKind == 0) {
        resetEngine(engine); // the leave settles before the answer
        drain();
        // An answer about the room left copies nothing.
        QCOMPARE(updated.count(), 0);
        QCOMPARE(engine->m_ownRoomState, state);
        QVERIFY(engine->m_liveUserId.isEmpty() && engine->m_liveList.isEmpty());
        return;
    }
    QVERIFY(updated.wait(5000));

    // Only the state differs by room kind; the list, the user on air and the time of 90 are copied
    // in every room.
    QCOMPARE(engine->m_ownRoomState, state);
    // The list itself is taken in every room.
    QCOMPARE(engine->m_liveUserId, liveUserId);
    QCOMPARE(QStringList(engine->m_liveList), liveList);
    QCOMPARE(engine->m_liveTime, 90);
}

// ---- hostile broadcasts

void TestLiveEngine::giftCounts_data()
{
    QTest::addColumn<int>("giftNum");
    QTest::addColumn<int>("groupNum");
    QTest::addColumn<int>("income");
    QTest::addColumn<qint64>("total"); // -1: not passed on
    // The total is giftNum times groupNum in 64 bits, with income left out: 3 × 11 = 33, and
    // INT_MAX × 2 = 4294967294 without wrapping.
    QTest::newRow("ordinary") << 3 << 11 << 30 << qint64(33);
    QTest::newRow("product over 32 bits") << INT_MAX << 2 << 0 << qint64(4294967294LL);
    // A zero or negative count or group number, or a negative income, drops the gift: no signal at
    // all.
    QTest::newRow("negative count") << -5 << 1 << 0 << qint64(-1);
    QTest::newRow("negative groups") << 5 << -1 << 0 << qint64(-1);
    QTest::newRow("no gift") << 0 << 1 << 0 << qint64(-1);
    QTest::newRow("negative income") << 1 << 1 << -1 << qint64(-1);
}

void TestLiveEngine::giftCounts()
{
    QFETCH(int, giftNum);
    QFETCH(int, groupNum);
    QFETCH(int, income);
    QFETCH(qint64, total);
    QSignalSpy gifts(YLiveMgr::instance(), &YLiveMgr::sigSendGiftBroadCast);
    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);
    LiveResult::LiveRoomSendGiftBroadcast msg;
    msg.set_type(1);
    msg.set_fromuserid("10010102");
    msg.set_touserid(OwnId.toStdString());
    msg.set_giftid("1101");
    msg.set_giftnum(giftNum);
    msg.set_groupnum(groupNum);
    msg.set_income(income);
    push(msg);
    QVERIFY(arrived.wait(5000));
    QCOMPARE(gifts.count(), total < 0 ? 0 : 1);
    if (total >= 0)
        QCOMPARE(gifts.first().first().value<YLiveMgr::SendGiftBroadCast>().totalCount(), total);
}

// Ids that name nobody: an empty one used to be answered with the user's own
// record, a second own row.
void TestLiveEngine::hostileIds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("id");
    // Four kinds times four bad ids make sixteen rows.
    for (const char *kind : {"enter", "chat", "apply", "host up"}) {
        QTest::addRow("%s, empty id", kind) << kind << "";
        QTest::addRow("%s, not a number", kind) << kind << "abc";
        QTest::addRow("%s, line break", kind) << kind << "10010102\n";
        // Five thousand nines: far too long for any integer type.
        QTest::addRow("%s, huge", kind) << kind << QString(5000, QLatin1Char('9'));
    }
}

void TestLiveEngine::hostileIds()
{
    QFETCH(QString, kind);
    QFETCH(QString, id);
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = OwnRoom;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    // A preset admin and an existing own row let the test show that neither changes.
    YLiveMgrTestPeer::state(engine).micAdminId = QStringLiteral("10010003");
    auto *own = new YUserInfo;
    own->setUserId(OwnId);
    YLiveMgrTestPeer::state(engine).memberModel.addUser(own);
    QSignalSpy chat(engine, &YLiveMgr::sigRecvLiveRoomMsg);
    QSignalSpy hostUp(engine, &YLiveMgr::sigHosterUpMicSuccess);
    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);
    const quint32 before = YClientSimFixture::sent();

    if (kind == QLatin1String("enter")) {
        RoomResult::EnterRoomBroadcast enter;
        enter.set_userid(id.toStdString());
        push(enter);
    } else if (kind == QLatin1String("apply")) {
        RoomResult::RoomActionBroadcast action;
        action.set_roomid(OwnRoom.toStdString());
        action.set_acttype(38);
        action.set_targetid(id.toStdString());
        push(action);
    } else if (kind == QLatin1String("host up")) {
        LiveResult::LiveRoomManagerMicBroadcast host;
        host.set_flag(true);
        host.set_managerid(id.toStdString());
        push(host);
    }
    // Chat goes straight into dispatchImMessage, which needs no broadcast, so only the other kinds
    // wait for arrival.
    if (kind == QLatin1String("chat")) {
        YLiveImMessage message;
        message.senderId = QStringLiteral("42");
        message.elements.append(
            {1, QJsonDocument(QJsonObject{{"text", "hi"}, {"userId", id}}).toJson(QJsonDocument::Compact)});
        engine->dispatchImMessage(message);
    } else {
        QVERIFY(arrived.wait(5000));
    }
    drain();

    // A bad id may cause no fetch, no refresh, no new row, no chat line, no applicant, no host-up
    // signal and no change to the admin.
    QCOMPARE(YClientSimFixture::sent(), before); // nothing fetched, nothing refreshed
    QCOMPARE(engine->m_memberModel.rowCount(), 1);
    QCOMPARE(chat.count(), 0);
    QVERIFY(engine->m_micApplicants.isEmpty());
    QCOMPARE(hostUp.count(), 0);
    QCOMPARE(engine->m_micAdminId, QStringLiteral("10010003"));
}

// The member list itself keeps one row per id, whoever adds.
void TestLiveEngine::memberModelRefusesRepeats()
{
    // The engine's member model, empty because init() reset it.
    YUserInfoModel &model = YLiveMgrTestPeer::state(YLiveMgr::instance()).memberModel;
    auto make = [](const QString &id) {
        auto *user = new YUserInfo;
        user->setUserId(id);
        return user;
    };
    YUserInfo *first = make("10010102");
    QVERIFY(model.addUser(first));
    // QPointer becomes null when the refused object is deleted, which is how the test sees it
    // freed.
    QPointer<YUserInfo> second = make("10010102");
    QPointer<YUserInfo> nobody = make(QString());
    QVERIFY(!model.addUser(second));
    QVERIFY(!model.addUser(nobody));
    // Adding the listed object again is refused without deleting it; the checks below still read
    // it.
    QVERIFY(!model.addUser(first)); // itself again
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.user("10010102"), first);
    // The refused ones are freed, the listed one is not.
    QTRY_VERIFY(second.isNull() && nobody.isNull());
    QCOMPARE(model.user("10010102")->userId(), QStringLiteral("10010102"));
}

// A burst of one broadcast (a client repeating an application 2,000 times) keeps
// one row and sends one request with at most one more behind it.
void TestLiveEngine::burstOfRepeats_data()
{
    // Zero stands for an entry broadcast; any other value is the act type of a room action.
    QTest::addColumn<int>("actType"); // 0: the entry of one user
    QTest::addColumn<QString>("request");
    QTest::newRow("application") << 38 << "LiveRoomCmd.getLiveRoomLiveList";
    QTest::newRow("queue changed") << 7 << "LiveRoomCmd.getLiveRoomMicList";
    QTest::newRow("entry") << 0 << "MyCmd.getUserDetail";
}

void TestLiveEngine::burstOfRepeats()
{
    QFETCH(int, actType);
    QFETCH(QString, request);
    YRoomAnswers server;
    LiveRoomResp::getLiveRoomLiveListResp live;
    live.add_livelist("10010104");
    // The answer holds a repeat and an empty id; only one entry, 10010104, may reach m_liveList.
    live.add_livelist("10010104"); // a repeat in the answer is one row too
    live.add_livelist("");
    server.answer("LiveRoomCmd.getLiveRoomLiveList", "LiveRoomResp.getLiveRoomLiveListResp", live);
    LiveRoomResp::getLiveRoomMicListResp mic;
    // A repeat, an empty id and the non-numeric "x" all drop out, leaving one queue entry.
    for (const char *id : {"10010103", "10010103", "", "x"}) {
        auto *entry = mic.add_list();
        entry->set_userid(id);
        entry->set_status(4);
    }
    server.answer("LiveRoomCmd.getLiveRoomMicList", "LiveRoomResp.getLiveRoomMicListResp", mic);
    MyResp::getUserDetailResp detail;
    detail.set_nickname("Alice");
    server.answer("MyCmd.getUserDetail", "MyResp.getUserDetailResp", detail);
    YantoServerComm::instance()->setUrl(server.url());

    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = OwnRoom;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    YLiveMgrTestPeer::state(engine).identity = 1;
    // The broadcast is built by message name, as the channel's parser would build it; the same
    // object is handed on all 2000 times.
    YProtoMsgPtr msg(new YProtoMsg);
    int protoId = 0;
    if (actType == 0) {
        QVERIFY(msg->create(QStringLiteral("RoomResult.proto"), QStringLiteral("RoomResult.EnterRoomBroadcast")));
        msg->setString(QStringLiteral("userId"), QStringLiteral("10010102"));
        protoId = protoIdForName(QStringLiteral("RoomResult.EnterRoomBroadcast"));
    } else {
        QVERIFY(msg->create(QStringLiteral("RoomResult.proto"), QStringLiteral("RoomResult.RoomActionBroadcast")));
        msg->setString(QStringLiteral("roomId"), OwnRoom);
        msg->setInt32(QStringLiteral("actType"), actType);
        msg->setString(QStringLiteral("targetId"), QStringLiteral("10010103"));
        protoId = protoIdForName(QStringLiteral("RoomResult.RoomActionBroadcast"));
    }
    // All in one turn of the event loop, as a full read of the channel hands them on.
    for (int i = 0; i < 2000; ++i)
        engine->sltRecvBroadCast(protoId, msg);
    // The first drain waits for the first request; the second waits for the one queued behind it.
    drain();
    drain(); // the queued one

    // An entry fetches once, and then the user is listed. A room action gives one request plus one
    // queued behind it: 2000 calls make 2 requests.
    QCOMPARE(server.requestCount(), actType == 0 ? 1 : 2);
    // Every request the server got has the expected name.
    QCOMPARE(server.requestCount(request.toLatin1().constData()), server.requestCount());
    QCOMPARE(engine->m_micApplicants, actType == 38 ? QList<QString>{"10010103"} : QList<QString>{});
    // Only the entry row adds a member; action rows add none.
    QCOMPARE(engine->m_memberModel.rowCount(), actType == 0 ? 1 : 0);
    if (actType == 38)
        QCOMPARE(engine->m_liveList, QList<QString>{"10010104"});
    if (actType == 7) {
        QCOMPARE(engine->m_micQueue.size(), 1);
        QCOMPARE(engine->m_micQueue.first().userId, QStringLiteral("10010103"));
    }
}

// The same burst through the simulator's channel: frames come in reads of many.
void TestLiveEngine::burstThroughTheChannel()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = OwnRoom;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    YLiveMgrTestPeer::state(engine).identity = 1;
    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);
    const quint32 before = YClientSimFixture::sent();
    RoomResult::RoomActionBroadcast action;
    action.set_roomid(OwnRoom.toStdString());
    action.set_acttype(38);
    action.set_targetid("10010103");
    for (int i = 0; i < 2000; ++i)
        QCOMPARE(m_fixture.sim().sendBroadcast(YSimTarget::user(OwnId), action), 1);
    // 2000 frames through the socket may take a while, so the wait allows 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2000, 20000);
    drain();
    drain();
    QCOMPARE(engine->m_micApplicants, QList<QString>{"10010103"});
    const quint32 requests = YClientSimFixture::sent() - before;
    // A range rather than an exact count: how the frames group into reads decides how many
    // refreshes are started.
    QVERIFY2(requests >= 1 && requests <= 40, qPrintable(QString::number(requests)));
}

// Leaving empties the room's lists; an answer for the room left fills nothing.
void TestLiveEngine::leavingEmptiesTheLists()
{
    YRoomAnswers server;
    // The leave gets an empty answer; the live-list answer carries data that must not come back
    // after the leave.
    server.answer("RoomCmd.leave", "RoomResp.leaveResp", RoomResp::leaveResp());
    LiveRoomResp::getLiveRoomLiveListResp live;
    live.add_livelist("10010104");
    live.set_liveuserid("10010105");
    server.answer("LiveRoomCmd.getLiveRoomLiveList", "LiveRoomResp.getLiveRoomLiveListResp", live);
    YantoServerComm::instance()->setUrl(server.url());
    YLiveMgr *engine = YLiveMgr::instance();
    auto &engineState = YLiveMgrTestPeer::state(engine);
    engineState.roomId = QStringLiteral("30001");
    engineState.roomKind = 2;
    engineState.inRoom = true;
    engineState.liveList = {QStringLiteral("10010104")};
    engineState.liveUserId = QStringLiteral("10010105");
    // A non-empty mic queue and applicant list, so the leave can be seen to empty them too.
    engineState.micQueue = {YLiveMgr::MicQueueEntry{QStringLiteral("10010106"), 4, 1, 30}};
    engineState.micApplicants = {QStringLiteral("10010107")};

    engine->refreshLiveList(); // answered after the leave
    // settle() waits for the leave to finish; status 1 means it succeeded.
    QCOMPARE(settle(engine->leaveRoom()).status, 1);
    drain();
    // The live-list answer arrived after the leave, yet all four lists stay empty.
    QVERIFY(engine->m_liveList.isEmpty());
    QVERIFY(engine->m_liveUserId.isEmpty());
    QVERIFY(engine->m_micQueue.isEmpty());
    QVERIFY(engine->m_micApplicants.isEmpty());
}

// ---- chat

void TestLiveEngine::chatMessages_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QStringList>("expected"); // "chat|sender|text|fans", "menu|id", "item|sender|text"

    // Text after a menu marker is the menu id; text after a choice marker is the chosen item.
    const QString menu = QStringLiteral("[/////整蛊菜单/////]===");
    const QString choice = QStringLiteral("[/////整蛊消息/////]==*==");
    QTest::newRow("plain text") << QList<int>{0} << QStringList{"你好"} << QStringList{"chat|42|你好|"};
    QTest::newRow("two text elements") << QList<int>{0, 0} << QStringList{"a", "b"}
                                       << QStringList{"chat|42|a|", "chat|42|b|"};
    QTest::newRow("prank menu") << QList<int>{0} << QStringList{menu + "1001"} << QStringList{"menu|1001"};
    QTest::newRow("prank choice stops the message")
        << QList<int>{0, 0} << QStringList{choice + "唱歌", "after"} << QStringList{"item|42|唱歌"};
    // The marker is taken out wherever it stands: "x" + marker + "7" yields the id x7.
    QTest::newRow("marker in the middle") << QList<int>{0} << QStringList{"x" + menu + "7"}
                                          << QStringList{"menu|x7"};
    // Text after the marker is kept exactly, including a lone space.
    QTest::newRow("marker case matters") << QList<int>{0} << QStringList{"[/////整蛊菜单/////]=== "}
                                         << QStringList{"menu| "};
    // The sender comes from the JSON userId, not from senderId 42. 20000000 lies in the excluded
    // range and is delivered without a fetch and without a row.
    QTest::newRow("custom from an id never listed as member")
        << QList<int>{1} << QStringList{R"({"text":"hi","userId":"20000000","fansClubName":"燕子团"})"}
        << QStringList{"chat|20000000|hi|燕子团"};
    QTest::newRow("custom from a member")
        << QList<int>{1} << QStringList{R"({"text":"hi","userId":"10010102","fansClubName":"燕子团"})"}
        << QStringList{"chat|10010102|hi|燕子团"};
    // Non-string values such as 5 or null give empty strings, while the line is still delivered.
    QTest::newRow("custom: members not strings count as empty")
        << QList<int>{1} << QStringList{R"({"text":5,"userId":"10010102","fansClubName":null})"}
        << QStringList{"chat|10010102||"};
    // A JSON array or broken JSON ends the whole message, so the later text element is not
    // delivered either.
    QTest::newRow("custom JSON array ends the message") << QList<int>{1, 0} << QStringList{"[1,2]", "later"}
                                                        << QStringList{};
    QTest::newRow("custom malformed ends the message") << QList<int>{1, 0} << QStringList{"{\"text\":", "x"}
                                                       << QStringList{};
    // An unknown element type is skipped, and the next element is still handled.
    QTest::newRow("unknown element type skipped") << QList<int>{7, 0} << QStringList{"?", "ok"}
                                                  << QStringList{"chat|42|ok|"};
}

void TestLiveEngine::chatMessages()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, contents);
    QFETCH(QStringList, expected);
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = OwnRoom;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    auto *member = new YUserInfo;
    member->setUserId("10010102");
    YLiveMgrTestPeer::state(engine).memberModel.addUser(member);

    QStringList seen;
    QObject context;
    // The context object disconnects these lambdas when it goes out of scope, so they never
    // outlive the seen list they write to across rows.
    connect(engine, &YLiveMgr::sigRecvLiveRoomMsg, &context,
            [&seen](const QString &sender, int time, const QString &text, const QString &fans) {
                // Every message in this test carries time 1700000000; a failure here returns only
                // from the lambda, though it is still recorded.
                QCOMPARE(time, 1700000000);
                seen << QStringList{"chat", sender, text, fans}.join('|');
            });
    connect(engine, &YLiveMgr::sigSendOrRecvPrankMenu, &context,
            [&seen](const QString &id) { seen << "menu|" + id; });
    connect(engine, &YLiveMgr::sigSelectedPrankItem, &context,
            [&seen](const QString &id, const QString &item) { seen << "item|" + id + "|" + item; });

    YLiveImMessage message;
    message.senderId = QStringLiteral("42");
    message.time = 1700000000;
    for (int i = 0; i < types.size(); ++i)
        message.elements.append({types.at(i), contents.at(i).toUtf8()});
    const quint32 before = YClientSimFixture::sent();
    // Delivery from a known or excluded sender is synchronous, so seen is compared without a
    // drain.
    engine->dispatchImMessage(message);
    QCOMPARE(seen, expected);
    // No fetch is sent, and the member list keeps its single row.
    QCOMPARE(YClientSimFixture::sent(), before);
    QCOMPARE(engine->m_memberModel.rowCount(), 1);
}

void TestLiveEngine::chatFromStrangerIsFetchedFirst()
{
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = OwnRoom;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    QSignalSpy chat(engine, &YLiveMgr::sigRecvLiveRoomMsg);

    YLiveImMessage message;
    message.senderId = QStringLiteral("10010103");
    message.time = 5;
    message.elements.append({1, R"({"text":"来了","userId":"10010103","fansClubName":"f"})"});
    engine->dispatchImMessage(message);
    engine->dispatchImMessage(message); // a second line before the first fetch is back
    // The sender is not yet a member, so both lines wait for the fetch.
    QCOMPARE(chat.count(), 0);
    drain();
    // The first fetch adds the user and delivers; the racing second finds the user
    // there and delivers its line too, with one row.
    QCOMPARE(chat.count(), 2);
    for (const QList<QVariant> &line : qAsConst(chat)) {
        QCOMPARE(line.at(0).toString(), QStringLiteral("10010103"));
        QCOMPARE(line.at(2).toString(), QStringLiteral("来了"));
        QCOMPARE(line.at(3).toString(), QStringLiteral("f"));
    }
    QCOMPARE(engine->m_memberModel.rowCount(), 1);

    // Now a member: delivered at once.
    engine->dispatchImMessage(message);
    // Once listed, the sender's line is delivered during the call itself.
    QCOMPARE(chat.count(), 3);

    // A line racing the sender's entry into the room: the entry's fetch adds the
    // user first, the line still shows.
    RoomResult::EnterRoomBroadcast enter;
    enter.set_userid("10010102");
    QSignalSpy arrived(YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast);
    // The entry's fetch is started before the chat line, which then finds the fetch already under
    // way.
    push(enter);
    QVERIFY(arrived.wait(5000));
    message.elements[0].data = R"({"text":"也来了","userId":"10010102"})";
    engine->dispatchImMessage(message);
    drain();
    QCOMPARE(chat.count(), 4);
    QCOMPARE(chat.last().at(2).toString(), QStringLiteral("也来了"));
    // Two rows now: 10010103 from the first fetch and 10010102 from the entry.
    QCOMPARE(engine->m_memberModel.rowCount(), 2);

    // A sender the server does not know is dropped, and nobody is added.
    message.elements[0].data = R"({"text":"?","userId":"99999999"})";
    engine->dispatchImMessage(message);
    drain();
    // The failed fetch delivers nothing and adds nobody.
    QCOMPARE(chat.count(), 4);
    QCOMPARE(engine->m_memberModel.rowCount(), 2);
}

// QTEST_MAIN builds the application and runs every private slot of TestLiveEngine in declaration
// order.
QTEST_MAIN(TestLiveEngine)
#include "tst_live_engine.moc"
