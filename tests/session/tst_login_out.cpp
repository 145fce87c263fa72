/*
 * Tests sign-in, sign-out and re-logon of YantoLoginOut against the simulator, which the fixture
 * starts once for all tests. YCannedServer replaces the simulator where the exact request fields
 * must be read. QtTest runs init and cleanup around each test. init clears injected faults.
 * cleanup waits out pending requests, stops the heartbeat, closes the broadcast channel and resets
 * its reconnect interval, so no test sees another's leftovers. Request counts are differences of
 * the client's packet counter. The engine's room is set directly through YLiveMgrTestPeer to steer
 * the stale-room and re-entry paths.
 */
#include "YDataTableMgr.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YCannedServer.h"
#include "support/YClientSimFixture.h"
#include "YTestPeers.h"

#include "RoomCmd.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

#include <QtTest>

namespace {

// After a failed sign-in, none of the partly filled state may remain: no id, no ticket, no
// signature, no server id, and not signed in.
void expectSignedOut(const YantoLoginOut &session)
{
    QVERIFY(session.userId().isEmpty());
    QVERIFY(!session.hasTicket());
    QVERIFY(session.tlsSig().isEmpty());
    QVERIFY(session.serverId().isEmpty());
    QVERIFY(!session.loggedIn());
}

// Waits until every request the client started has been answered.
void drain()
{
    // Polls for up to ten seconds. The short wait afterwards lets events queued by the last answer
    // run before the test goes on.
    QTRY_COMPARE_WITH_TIMEOUT(YHttpComm::instance()->pendingCount(), 0, 10000);
    QTest::qWait(20);
}

} // namespace

class TestLoginOut final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signIn_data();
    void signIn();
    void refusedSignIn_data();
    void refusedSignIn();
    void logonFailureEmptiesStrings();
    void staleRoomLeaveIsNotAwaited();
    void refusedStaleRoomLeave_data();
    void refusedStaleRoomLeave();
    void logoutWhenSignedOutSendsNothing();
    void refusedLogoutKeepsSession();
    void relogonAfterExpiry_data();
    void relogonAfterExpiry();
    void channelRepairedAfterEarlierClose_data();
    void channelRepairedAfterEarlierClose();
    void passwordDigest();
    void loginRequestFields();
    void relogonRequestFields();

private:
    // Signs viewer01 into the room and drops the session without leaving it.
    void leaveViewerBehindIn(const QString &room);
    // Shared by every test function; its simulator and settings live for the whole run.
    YClientSimFixture m_fixture;
};

void TestLoginOut::initTestCase()
{
    // A failure here stops the run, since every later test would talk to no server.
    QVERIFY(m_fixture.start());
}

void TestLoginOut::init()
{
    m_fixture.sim().clearFaults();
}

void TestLoginOut::cleanup()
{
    // Draining first keeps late answers from one test from landing in the next.
    drain();
    YantoServerComm::instance()->stopHeartBeat();
    YantoServerBroadCast::instance()->close();
    // Restores the default interval, which channelRepairedAfterEarlierClose lowers to 50 ms.
    YantoServerBroadCast::instance()->setReconnectIntervalMs(5000);
}

void TestLoginOut::signIn_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("account name") << "anchor01";
    // Both rows must sign into the same user, 10010001.
    QTest::newRow("phone number") << "13800000001";
}

void TestLoginOut::signIn()
{
    QFETCH(QString, account);
    YantoLoginOut session;
    const quint32 before = YClientSimFixture::sent();

    QCOMPARE(settle(session.login(account, "anchor123")).status, 1);
    QCOMPARE(session.userId(), QStringLiteral("10010001"));
    QVERIFY(session.loggedIn());
    QVERIFY(!session.tlsSig().isEmpty());
    QVERIFY(!session.serverId().isEmpty());
    QVERIFY(m_fixture.sim().verifyLiveSignature("10010001", session.tlsSig()));
    QCOMPARE(YGlobalConfig::instance()->value("userid"), QStringLiteral("10010001"));
    QCOMPARE(YGlobalConfig::instance()->value("tlsSig"), session.tlsSig());
    // The login is expected to bring back the versions of 105 data tables.
    QCOMPARE(YDataTableMgr::instance()->versions().size(), 105);
    QVERIFY(YantoServerComm::instance()->isHeartBeatActive());
    // login and logon only: no room was left over.
    QCOMPARE(YClientSimFixture::sent() - before, 2u);
    // The broadcast channel logs on with the ticket the login handed out.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections("10010001"), 1, 5000);

    QCOMPARE(settle(session.logout()).status, 1);
    QVERIFY(!session.loggedIn());
    QVERIFY(!YantoServerComm::instance()->isHeartBeatActive());
    // Signing out keeps the strings.
    QCOMPARE(session.userId(), QStringLiteral("10010001"));
    QVERIFY(!session.tlsSig().isEmpty());
}

void TestLoginOut::refusedSignIn_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");

    QTest::newRow("wrong password") << "anchor01" << "anchor124" << 11;
    // The trailing blank is part of the password, so the digest differs and the server refuses it
    // with the same status as a wrong password.
    QTest::newRow("password with a blank") << "anchor01" << "anchor123 " << 11;
    // The account goes as typed, blanks included.
    QTest::newRow("account with a blank") << " anchor01" << "anchor123" << 10;
    // An unknown account gives status 10, as the account with a leading blank does.
    QTest::newRow("unknown account") << "nobody" << "x" << 10;
}

void TestLoginOut::refusedSignIn()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(int, status);

    YantoLoginOut session;
    const YantoPromiseError error = settle(session.login(account, password));
    QCOMPARE(error.status, status);
    QVERIFY(!error.text.isEmpty());
    // The rejection text must be the status text for that code, looked up with a second argument
    // of 0.
    QCOMPARE(error.text, YReturnStatus::instance()->text(status, 0));
    expectSignedOut(session);
    QVERIFY(!YantoServerComm::instance()->isHeartBeatActive());
}

void TestLoginOut::logonFailureEmptiesStrings()
{
    YantoLoginOut session;
    // Makes the logon, the second step after "UserCmd.login", fail with 500 once. The client
    // reports this as status -200 with its network-error text.
    m_fixture.sim().failRequests("UserCmd.logon", 500, 1);
    const YantoPromiseError error = settle(session.login("host01", "host123"));
    QCOMPARE(error.status, -200);
    QCOMPARE(error.text, QStringLiteral("网络错误"));
    // "UserCmd.login" had filled id and ticket; the failure takes them back.
    expectSignedOut(session);
    QVERIFY(!YantoServerComm::instance()->isHeartBeatActive());
}

void TestLoginOut::leaveViewerBehindIn(const QString &room)
{
    // The session goes out of scope without logout, so the server still counts viewer01 as a
    // member of the room.
    YantoLoginOut first;
    QCOMPARE(settle(first.login("viewer01", "viewer123")).status, 1);
    YProtoMsg enter;
    enter.create("RoomCmd.proto", "RoomCmd.enter");
    enter.setString("roomId", room);
    enter.setString("password", QString());
    QCOMPARE(settle(YantoServerComm::instance()->send("RoomCmd.enter", &enter)).status, 1);
    QVERIFY(m_fixture.sim().roomMembers(room).contains("10010101"));
    // Gone without leaving: the next logon reports the room.
}

void TestLoginOut::staleRoomLeaveIsNotAwaited()
{
    const QString room = QStringLiteral("LP10010001");
    leaveViewerBehindIn(room);
    if (QTest::currentTestFailed())
        return;

    // Holds back the answer to the next room leave by 1500 ms, to show that the login does not
    // wait for it.
    m_fixture.sim().setDelay("RoomCmd.leave", 1500, 1);
    YantoLoginOut session;
    const quint32 before = YClientSimFixture::sent();
    QCOMPARE(settle(session.login("viewer01", "viewer123")).status, 1);
    // Login, logon and the leave of the room left over: three requests.
    QCOMPARE(YClientSimFixture::sent() - before, 3u);
    // Resolved while the leave's answer is still held back by the server.
    QCOMPARE(YHttpComm::instance()->pendingCount(), 1);
    // The delayed leave still reaches the server and takes the user out of the room.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture.sim().roomMembers(room).contains("10010101"), 5000);
}

void TestLoginOut::refusedStaleRoomLeave_data()
{
    QTest::addColumn<bool>("enteredAgain");
    QTest::newRow("tried again until the server lets go") << false;
    QTest::newRow("not while the user is back in that room") << true;
}

// The server refuses the leave of a room left over from an earlier run.
void TestLoginOut::refusedStaleRoomLeave()
{
    QFETCH(bool, enteredAgain);
    const QString room = QStringLiteral("LP10010001");
    leaveViewerBehindIn(room);
    if (QTest::currentTestFailed())
        return;

    // The first leave of the stale room fails. The drain below lets that failure come back before
    // membership is checked.
    m_fixture.sim().failRequests("RoomCmd.leave", 500, 1);
    YantoLoginOut session;
    QCOMPARE(settle(session.login("viewer01", "viewer123")).status, 1);
    drain();
    QVERIFY(m_fixture.sim().roomMembers(room).contains("10010101"));

    YLiveMgr *engine = YLiveMgr::instance();
    if (!enteredAgain) {
        // With the engine elsewhere, the client retries the leave until the server lets the user
        // go, within fifteen seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fixture.sim().roomMembers(room).contains("10010101"), 15000);
        return;
    }
    // Back in that room, as an entry leaves the engine: the old leave would end it.
    YProtoMsg enter;
    enter.create("RoomCmd.proto", "RoomCmd.enter");
    enter.setString("roomId", room);
    enter.setString("password", QString());
    QCOMPARE(settle(YantoServerComm::instance()->send("RoomCmd.enter", &enter)).status, 1);
    // Setting the engine's room to the stale one marks the user as back in it. No pending retry
    // may then take the user out.
    YLiveMgrTestPeer::state(engine).roomId = room;
    // Eight seconds with the engine in that room, and the user must still be a member afterwards.
    QTest::qWait(8000);
    QVERIFY(m_fixture.sim().roomMembers(room).contains("10010101"));
    YLiveMgrTestPeer::state(engine).roomId.clear();
    // Clearing the engine's room and leaving explicitly lets the next test start with viewer01
    // outside the room.
    settle(engine->leaveRoomRequest(room));
}

void TestLoginOut::logoutWhenSignedOutSendsNothing()
{
    YantoLoginOut session;
    const quint32 before = YClientSimFixture::sent();
    const YantoPromiseError error = settle(session.logout());
    QCOMPARE(error.text, QStringLiteral("LogoutError"));
    QCOMPARE(error.status, 0);
    // A signed-out session rejects logout with "LogoutError" and status 0, and the packet counter
    // shows nothing was sent.
    QCOMPARE(YClientSimFixture::sent(), before);
}

void TestLoginOut::refusedLogoutKeepsSession()
{
    YantoLoginOut session;
    QCOMPARE(settle(session.login("anchor02", "anchor456")).status, 1);

    // The offline request fails, so the session and its heartbeat must stay as they were.
    m_fixture.sim().failRequests("UserCmd.offline", 500, 1);
    YantoPromiseError error = settle(session.logout());
    QCOMPARE(error.text, QStringLiteral("LogoutError"));
    QCOMPARE(error.status, 0);
    QVERIFY(session.loggedIn());
    QVERIFY(YantoServerComm::instance()->isHeartBeatActive());

    // Still signed in, so the second attempt goes to the server again.
    const quint32 before = YClientSimFixture::sent();
    QCOMPARE(settle(session.logout()).status, 1);
    // The second attempt sends only the offline request.
    QCOMPARE(YClientSimFixture::sent() - before, 1u);
    QVERIFY(!session.loggedIn());
}

void TestLoginOut::relogonAfterExpiry_data()
{
    QTest::addColumn<QString>("engineRoom");
    QTest::addColumn<quint32>("requests");

    // Re-logon sends the logon plus a re-entry only when the engine is in the room the user
    // entered, LP10010002. Otherwise it sends just the logon.
    QTest::newRow("engine in that room re-enters") << "LP10010002" << 2u;
    QTest::newRow("engine elsewhere does not") << "LP10010001" << 1u;
    QTest::newRow("engine outside any room") << "" << 1u;
}

void TestLoginOut::relogonAfterExpiry()
{
    QFETCH(QString, engineRoom);
    QFETCH(quint32, requests);

    YantoLoginOut session;
    // Set before the login, so the engine's room is already in place when the session signs in.
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomId = engineRoom;
    QCOMPARE(settle(session.login("viewer02", "viewer123")).status, 1);
    drain(); // a leave of the previous row's room must not overtake the enter
    YProtoMsg enter;
    enter.create("RoomCmd.proto", "RoomCmd.enter");
    enter.setString("roomId", "LP10010002");
    enter.setString("password", QString());
    QCOMPARE(settle(YantoServerComm::instance()->send("RoomCmd.enter", &enter)).status, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections("10010102"), 1, 5000);

    // Invalidates the user's sessions on the simulator. The next business request must then raise
    // sigSessionTimeLimit exactly once.
    QVERIFY(m_fixture.sim().expireSessions("10010102") > 0);
    QSignalSpy expired(YantoServerComm::instance(), &YantoServerComm::sigSessionTimeLimit);
    YProtoMsg detail;
    detail.create("MyCmd.proto", "MyCmd.getUserDetail");
    detail.setBool("detail", false);
    detail.setString("userId", "10010102");
    // The request itself still settles with status 1; only the signal reports the expiry.
    QCOMPARE(settle(YantoServerComm::instance()->send("MyCmd.getUserDetail", &detail)).status, 1);
    QCOMPARE(expired.count(), 1);

    const quint32 before = YClientSimFixture::sent();
    // relogon returns nothing to wait on, so the drain below waits for its requests instead.
    session.relogon();
    drain();
    QCOMPARE(YClientSimFixture::sent() - before, requests);
    QVERIFY(session.loggedIn());
    // The channel must again hold exactly one connection for the user after the re-logon.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections("10010102"), 1, 5000);

    // The renewed session answers again.
    QSignalSpy stillExpired(YantoServerComm::instance(), &YantoServerComm::sigSessionTimeLimit);
    // The request is sent again on the renewed session; it must come back with status 1 and no
    // expiry signal.
    bool ok = false;
    YantoServerComm::instance()
        ->send("MyCmd.getUserDetail", &detail)
        .then([&ok](const YantoServerResponse &r) { ok = r.status == 1; })
        .wait();
    QVERIFY(ok);
    QCOMPARE(stillExpired.count(), 0);
}

void TestLoginOut::channelRepairedAfterEarlierClose_data()
{
    QTest::addColumn<bool>("relogon");
    QTest::newRow("failed sign-in, then a good one") << false;
    QTest::newRow("re-logon") << true;
}

void TestLoginOut::channelRepairedAfterEarlierClose()
{
    QFETCH(bool, relogon);
    auto channel = YantoServerBroadCast::instance();
    // A 50 ms interval lets the channel reconnect well within the five-second waits below; cleanup
    // restores the default.
    channel->setReconnectIntervalMs(50);
    const QString user = QStringLiteral("10010103");

    YantoLoginOut session;
    if (!relogon) {
        // A wrong password gives status 11, as in refusedSignIn.
        QCOMPARE(settle(session.login("viewer03", "wrong")).status, 11);
        // What the sign-in does with the channel when a sign-in fails.
        channel->close();
    }
    QCOMPARE(settle(session.login("viewer03", "viewer123")).status, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(user), 1, 5000);
    if (relogon) {
        session.relogon(); // closes the channel, then connects it anew
        drain();
        // The new socket must be connected before the server's count of connections is trusted.
        QTRY_COMPARE(channel->socketState(), QAbstractSocket::ConnectedState);
        QTest::qWait(100); // the server sees the old line go
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(user), 1, 5000);
    }

    // The server drops the line: the channel comes back and logs on again.
    QVERIFY(m_fixture.sim().dropBroadcastConnections(user) >= 1);
    // Right after the drop, the server counts no connection for the user. The channel must then
    // reconnect and log on by itself.
    QCOMPARE(m_fixture.sim().broadcastConnections(user), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(user), 1, 5000);

    QCOMPARE(settle(session.logout()).status, 1);
}

void TestLoginOut::passwordDigest()
{
    // The digest is the MD5 of the password in uppercase hex.
    QCOMPARE(YantoLoginOut::passwordDigest("anchor123"),
             QString::fromLatin1(QCryptographicHash::hash("anchor123", QCryptographicHash::Md5)
                                     .toHex()
                                     .toUpper()));
    QCOMPARE(YantoLoginOut::passwordDigest(QString()), QStringLiteral("D495655882F9D46F63A4F23FEACB0C09"));
    // Non-Latin input is hashed as well, still as 32 hex digits; the check at the end of
    // loginRequestFields shows UTF-8 bytes are used.
    QCOMPARE(YantoLoginOut::passwordDigest("密码").size(), 32);
}

void TestLoginOut::loginRequestFields()
{
    YCannedServer server;
    server.setAnswer(0, 11, QByteArray()); // refused, so nothing follows the login
    const QUrl simUrl = YantoServerComm::instance()->url();
    // The client is pointed at the canned server only for the login. It is pointed back before any
    // assertion, so a failing check cannot leave it there.
    YantoServerComm::instance()->setUrl(server.url());

    YantoLoginOut session;
    // A path with no version resource, so the version sent is empty.
    session.setVersionSourcePath(QStringLiteral("/nonexistent/YantoLive"));
    const YantoPromiseError error = settle(session.login(" 138 0000 ", "密码 "));
    YantoServerComm::instance()->setUrl(simUrl.toString());
    QCOMPARE(error.status, 11);

    // Since the login was refused, the last request must be the login itself.
    QCOMPARE(int(server.lastRequest().protoId), protoIdForName("UserCmd.login"));
    UserCmd::login sent;
    // The login carries parallel repeated key and value lists; both are read in order and compared
    // as lists.
    QVERIFY(sent.ParseFromString(server.lastRequest().payload.toStdString()));
    QStringList keys;
    QStringList values;
    for (const std::string &key : sent.paramkey())
        keys << QString::fromStdString(key);
    for (const std::string &value : sent.paramvalue())
        values << QString::fromStdString(value);
    QCOMPARE(keys, QStringList({"user_from", "phoneNumber", "password", "version", "appId",
                                "deviceId", "deviceType", "mcId", "scId"}));
    // Account and password exactly as typed; no version resource gives an empty version.
    QCOMPARE(values, QStringList({"mobile", " 138 0000 ", YantoLoginOut::passwordDigest("密码 "), "",
                                  "0", "0", "0", "M0", "M0_S0"}));
    // The digest is taken over the UTF-8 bytes of the password, trailing blank included.
    QCOMPARE(values.at(2), QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("密码 ").toUtf8(),
                                                                         QCryptographicHash::Md5)
                                                   .toHex()
                                                   .toUpper()));
}

void TestLoginOut::relogonRequestFields()
{
    // The server names a channel and the room the user is still in; the engine is in
    // that room too, so the re-logon re-enters it.
    YTestTcpPeer channelPeer;
    // Stands in for the broadcast host named in the canned logon answer.
    QVERIFY(channelPeer.listen());
    UserResp::logonResp answer;
    answer.set_serverid("s1");
    answer.set_host("127.0.0.1");
    answer.set_port(channelPeer.port());
    answer.set_roomid("LP10010005");
    YCannedServer server;
    // The canned server gives this same answer to every request, the re-entry included.
    server.setAnswer(quint16(protoIdForName("UserResp.logonResp")), 1,
                     QByteArray::fromStdString(answer.SerializeAsString()));
    const QUrl simUrl = YantoServerComm::instance()->url();
    YantoServerComm::instance()->setUrl(server.url());
    const QString ownId = YGlobalConfig::instance()->value("userid");
    // The user id in the settings is saved and replaced; it is restored after the requests, before
    // the checks.
    YGlobalConfig::instance()->setValue("userid", "10010777");

    YantoLoginOut session;
    // The engine's room is saved directly so it can be put back after the re-logon.
    const QString engineRoom = YLiveMgr::instance()->m_roomId;
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomId = QStringLiteral("LP10010005");
    session.relogon();
    // Two requests are expected: the logon, then the re-entry of LP10010005.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 5000);
    drain();
    YantoServerComm::instance()->setUrl(simUrl.toString());
    YGlobalConfig::instance()->setValue("userid", ownId);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomId = engineRoom;

    const YSimWire::ClientPacket logonPacket = server.requests().at(0);
    QCOMPARE(int(logonPacket.protoId), protoIdForName("UserCmd.logon"));
    UserCmd::logon logon;
    QVERIFY(logon.ParseFromString(logonPacket.payload.toStdString()));
    QVERIFY(logon.has_relogon());
    // The logon must carry the relogon flag, present and set.
    QVERIFY(logon.relogon());
    // The id comes from the settings, not from a sign-in of this object.
    QCOMPARE(QString::fromStdString(logon.userid()), QStringLiteral("10010777"));

    const YSimWire::ClientPacket enterPacket = server.requests().at(1);
    QCOMPARE(int(enterPacket.protoId), protoIdForName("RoomCmd.enter"));
    RoomCmd::enter enter;
    QVERIFY(enter.ParseFromString(enterPacket.payload.toStdString()));
    QCOMPARE(QString::fromStdString(enter.roomid()), QStringLiteral("LP10010005"));
    // The re-entry carries a password field, and it is empty.
    QVERIFY(enter.has_password());
    QVERIFY(enter.password().empty());

    // The channel went to the host and port of the answer.
    QVERIFY(channelPeer.waitForConnections(1));
}

// The tests need an event loop but no widgets, so a GUI-less main suffices.
QTEST_GUILESS_MAIN(TestLoginOut)
#include "tst_login_out.moc"
