// The simulator run in-process on free ports, driven by a client of our own.

#include "SimTestClient.h"
#include "YSimServer.h"

#include <QElapsedTimer>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "HeartBeatCmd.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResp.pb.h"
#include "RoomResult.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

namespace {

// Starts the simulator inside the test process and drives its business HTTP port, resource HTTP
// port, TCP broadcast port and control calls with the helper clients, checking answer states,
// payloads and side effects. One shared server, m_sim, is started once in initTestCase and used by
// most test functions. cleanup clears its faults after each function, but sessions, room
// membership and table versions stay on it from one function to the next. A few functions start
// their own YSimServer from a changed copy of testConfig. Data-driven functions pair a _data table
// with QFETCH.
YSimConfig testConfig()
{
    // Fields not set here keep the defaults of YSimConfig's constructor, such as controlEnabled
    // and sessionLifetimeMs, which some tests override.
    YSimConfig c;
    // Port 0 lets the system pick a free port for each listener, so parallel runs don't collide.
    // Tests always read the bound ports back through ports(), never from the config.
    c.businessPort = c.resourcePort = c.broadcastPort = c.controlPort = c.livePort = 0;
    // The key file path comes from a build-time macro. A build without YANTO_SIM_PROTOKEY_FILE
    // defined does not compile.
    c.protoKeyPath = QStringLiteral(YANTO_SIM_PROTOKEY_FILE);
    // qEnvironmentVariableIsSet is true even for an empty value, so any setting of
    // YANTO_SIM_TEST_LOG turns request logging on.
    c.logRequests = qEnvironmentVariableIsSet("YANTO_SIM_TEST_LOG");
    return c;
}

// Maps a "Package.message" name to the numeric proto id from the SimIds singleton. Tests use it
// both to check answer ids and to build raw frames by hand.
quint16 id(const char *name)
{
    return SimIds::instance().id(QString::fromLatin1(name));
}

// Keys and values are two parallel lists paired by index. loginRejectsMalformedParams shows that
// an unmatched key, or a missing password key, gives state 4. The account always goes under
// "phoneNumber", yet the login table shows that account names such as anchor01 are accepted there
// too.
UserCmd::login loginMessage(const QString &account, const QString &passwordMd5)
{
    UserCmd::login m;
    m.add_paramkey("phoneNumber");
    m.add_paramvalue(account.toStdString());
    m.add_paramkey("password");
    m.add_paramvalue(passwordMd5.toStdString());
    return m;
}

} // namespace

// QtTest runs initTestCase once, then each private slot in turn, calling cleanup after every one.
// All slots share m_sim, so accounts left signed in or in a room by one slot are still that way in
// later ones.
class TestSimServer : public QObject
{
    Q_OBJECT

private:
    // Shared server for the whole test object. It is started in initTestCase and stopped only when
    // the object is destroyed.
    YSimServer m_sim;
    QUrl resource(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_sim.ports().resource).arg(pathAndQuery));
    }
    // Names a control call under /control/ on the control port, as used by controlEndpoint's call
    // lambda.
    QUrl control(const QString &call) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(m_sim.ports().control).arg(call));
    }
    // Sends an empty heartbeat on the client's own session and keeps only the state. Across these
    // tests, 1 means a live session, 3 an expired one, and 8 means no session at all: after
    // offline, or on a client that never logged on successfully.
    int heartBeatState(SimHttpClient &client)
    {
        return client.post("HeartBeatCmd.heartBeat", HeartBeatCmd::heartBeat()).state;
    }

private slots:
    void initTestCase()
    {
        QString error;
        // If start fails, the whole test case aborts and the server's error text is printed.
        QVERIFY2(m_sim.start(testConfig(), &error), qPrintable(error));
        // Only four ports are checked. livePort is bound from 0 too but is not asserted here.
        QVERIFY(m_sim.ports().business && m_sim.ports().resource && m_sim.ports().broadcast && m_sim.ports().control);
    }
    // Runs even when a slot stops early on a failed QVERIFY. Without it, a delay, abort or failure
    // rule left by one slot would leak into the next.
    void cleanup() { m_sim.clearFaults(); }

    // An MD5 is accepted only in upper-case hex. A lower-case hash or a plain password gives 11,
    // the same as a wrong password. An unknown account and the same name with a trailing blank
    // both give 10, which shows that account names are not trimmed.
    void login_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("passwordMd5");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("userId");
        QTest::newRow("account name") << "anchor01" << md5Upper("anchor123") << 1 << "10010001";
        QTest::newRow("phone number") << "13800000003" << md5Upper("host123") << 1 << "10010003";
        QTest::newRow("wrong password") << "anchor01" << md5Upper("anchor124") << 11 << "";
        QTest::newRow("lower-case hash") << "anchor01" << md5Upper("anchor123").toLower() << 11 << "";
        QTest::newRow("plain password") << "anchor01" << "anchor123" << 11 << "";
        QTest::newRow("unknown account") << "nobody" << md5Upper("anchor123") << 10 << "";
        QTest::newRow("account with blank") << "anchor01 " << md5Upper("anchor123") << 10 << "";
    }
    // A success must carry the loginResp id, the expected user id and a ticket of at least 16
    // characters. Every refusal carries only a state: proto id 0 and an empty payload.
    void login()
    {
        QFETCH(QString, account);
        QFETCH(QString, passwordMd5);
        QFETCH(int, state);
        QFETCH(QString, userId);
        SimHttpClient client(m_sim.ports().business);
        const SimAnswer a = client.post("UserCmd.login", loginMessage(account, passwordMd5));
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(int(a.state), state);
        // The simulator's answer packet number is 0 in every row, whatever the outcome.
        QCOMPARE(a.packetNumber, quint16(0));
        if (state == 1) {
            QCOMPARE(a.protoId, id("UserResp.loginResp"));
            UserResp::loginResp resp;
            QVERIFY(a.as(&resp));
            QCOMPARE(QString::fromStdString(resp.userid()), userId);
            QVERIFY(resp.ticktoken().size() >= 16);
        } else {
            QCOMPARE(a.protoId, quint16(0));
            QVERIFY(a.payload.isEmpty());
        }
    }

    // Both malformed forms give 4, which is distinct from the 10 and 11 for unknown accounts and
    // wrong passwords. So parameter shape is checked before the account is looked up.
    void loginRejectsMalformedParams()
    {
        SimHttpClient client(m_sim.ports().business);
        UserCmd::login unpaired = loginMessage("anchor01", md5Upper("anchor123"));
        unpaired.add_paramkey("extra");
        // The extra key has no value, so the key list is one longer than the value list.
        QCOMPARE(int(client.post("UserCmd.login", unpaired).state), 4);
        UserCmd::login noPassword;
        noPassword.add_paramkey("phoneNumber");
        noPassword.add_paramvalue("anchor01");
        QCOMPARE(int(client.post("UserCmd.login", noPassword).state), 4);
    }

    void logonAnswer()
    {
        SimHttpClient client(m_sim.ports().business);
        QString ticket;
        SimAnswer logon;
        // signIn returns the user id and, through the pointers, hands back the ticket and the raw
        // logon answer for inspection.
        const QString userId = client.signIn("viewer04", "viewer123", &ticket, &logon);
        QCOMPARE(userId, QStringLiteral("10010104"));
        QCOMPARE(logon.protoId, id("UserResp.logonResp"));
        UserResp::logonResp resp;
        QVERIFY(logon.as(&resp));
        // Exactly 105 table versions are expected. Other tests index into this list: 4 and 101 in
        // tableVersionControl, 21 in stateSurvivesRestart.
        QCOMPARE(resp.dataversions_size(), 105);
        QCOMPARE(QString::fromStdString(resp.host()), QStringLiteral("127.0.0.1"));
        // The logon answer sends the client to the simulator's own TCP broadcast listener on
        // loopback.
        QCOMPARE(resp.port(), int(m_sim.ports().broadcast));
        QVERIFY(resp.roomid().empty());
        const QString sig = QString::fromStdString(resp.tlssig());
        // The signature must be bound to the signed-in user and must fail on a one-character
        // change. The last character is flipped between '0' and '1', or set to '0' otherwise. For
        // example, "...a7" becomes "...a0" and "...b0" becomes "...b1", so the tampered copy
        // always differs.
        QVERIFY(m_sim.verifyLiveSignature(userId, sig));
        QVERIFY(!m_sim.verifyLiveSignature("10010001", sig));
        QVERIFY(!m_sim.verifyLiveSignature(userId, sig.left(sig.size() - 1) + (sig.endsWith('0') ? "1" : "0")));
        QCOMPARE(heartBeatState(client), 1);

        // A ticket belongs to its user and its sign-in.
        SimHttpClient other(m_sim.ports().business);
        UserCmd::logon bad;
        bad.set_userid("10010001");
        bad.set_ticktoken(ticket.toStdString());
        // viewer04's real ticket paired with another user's id is refused with 14.
        QCOMPARE(int(other.post("UserCmd.logon", bad).state), 14);
        bad.set_userid(userId.toStdString());
        bad.set_ticktoken("0123456789abcdef0123456789abcdef");
        // The right user with a made-up 32-character token is also refused with 14.
        QCOMPARE(int(other.post("UserCmd.logon", bad).state), 14);
        // Both refused logons left client "other" with no session at all.
        QCOMPARE(heartBeatState(other), 8);
    }

    // Once expired, a session answers 3 to heartbeats and to other commands alike, and it does not
    // recover by itself. Only a logon with the relogon flag and the original ticket brings it back
    // to 1.
    void sessionExpiresUntilRelogon()
    {
        SimHttpClient client(m_sim.ports().business);
        QString ticket;
        const QString userId = client.signIn("viewer05", "viewer123", &ticket);
        QVERIFY(!userId.isEmpty());
        QCOMPARE(heartBeatState(client), 1);
        // expireSessions returns how many sessions it expired, which must be at least this
        // client's one.
        QVERIFY(m_sim.expireSessions(userId) >= 1);
        QCOMPARE(heartBeatState(client), 3);
        MyCmd::getUserDetail detail;
        detail.set_userid(userId.toStdString());
        QCOMPARE(int(client.post("MyCmd.getUserDetail", detail).state), 3);
        QCOMPARE(heartBeatState(client), 3); // stays expired

        UserCmd::logon relogon;
        relogon.set_userid(userId.toStdString());
        relogon.set_ticktoken(ticket.toStdString());
        relogon.set_relogon(true);
        QCOMPARE(int(client.post("UserCmd.logon", relogon).state), 1);
        QCOMPARE(heartBeatState(client), 1);
        QCOMPARE(int(client.post("MyCmd.getUserDetail", detail).state), 1);
    }

    // A private server with a 300 ms lifetime shows expiry without any manual call. The 400 ms
    // wait leaves a 100 ms margin. The control port is off because only business calls are used.
    // The server stops when the function returns.
    void sessionLifetimeIsConfigurable()
    {
        YSimConfig config = testConfig();
        config.controlEnabled = false;
        config.sessionLifetimeMs = 300;
        YSimServer shortLived;
        QVERIFY(shortLived.start(config));
        SimHttpClient client(shortLived.ports().business);
        QVERIFY(!client.signIn("viewer01", "viewer123").isEmpty());
        QCOMPARE(heartBeatState(client), 1);
        QTest::qWait(400);
        QCOMPARE(heartBeatState(client), 3);
    }

    // Offline ends the session outright, so the heartbeat answers 8 rather than the expiry state
    // 3. A second offline also gets 8.
    void offlineEndsSession()
    {
        SimHttpClient client(m_sim.ports().business);
        QVERIFY(!client.signIn("viewer02", "viewer123").isEmpty());
        QCOMPARE(int(client.post("UserCmd.offline", UserCmd::offline()).state), 1);
        QCOMPARE(heartBeatState(client), 8);
        QCOMPARE(int(client.post("UserCmd.offline", UserCmd::offline()).state), 8);
    }

    // When the framing can't be read, or the body is empty, the answer is HTTP 400. A well-framed
    // packet with an unknown id or id 0 gets HTTP 200 with state 5. A known id whose payload fails
    // to parse gets 4. A wrong path gives 404, GET gives 405, and an oversize body gives 413.
    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("state");
        const QByteArray unknownId = QByteArray::fromHex("0007FDE8"); // id 65000
        QTest::newRow("not a packet") << QByteArray("POST") << QByteArray("/yanto") << QByteArray("\x01\x02\x03", 3) << 400 << 0;
        QTest::newRow("empty body") << QByteArray("POST") << QByteArray("/yanto") << QByteArray() << 400 << 0;
        QTest::newRow("unknown id") << QByteArray("POST") << QByteArray("/yanto") << unknownId << 200 << 5;
        QTest::newRow("id 0") << QByteArray("POST") << QByteArray("/yanto") << QByteArray(4, '\0') << 200 << 5;
        // Built by hand: two zero bytes, then the login id high byte first, then a payload that
        // must fail to parse as a login message.
        QTest::newRow("undecodable login")
            << QByteArray("POST") << QByteArray("/yanto")
            << QByteArray::fromHex("0000") + QByteArray(1, char(id("UserCmd.login") >> 8))
                   + QByteArray(1, char(id("UserCmd.login") & 0xFF)) + QByteArray::fromHex("0AFFFFFFFF0F")
            << 200 << 4;
        QTest::newRow("other path") << QByteArray("POST") << QByteArray("/other") << unknownId << 404 << 0;
        QTest::newRow("GET") << QByteArray("GET") << QByteArray("/yanto") << QByteArray() << 405 << 0;
        // 1024 * 1024 + 1 = 1048577 bytes, one byte past 1 MiB.
        QTest::newRow("oversize") << QByteArray("POST") << QByteArray("/yanto")
                                  << QByteArray(1024 * 1024 + 1, 'x') << 413 << 0;
    }
    void badRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        QFETCH(int, state);
        SimHttpClient client(m_sim.ports().business);
        // postRaw sends the body unchanged, with the given path and method, bypassing the client's
        // own framing.
        const SimAnswer a = client.postRaw(body, path, method);
        QCOMPARE(a.httpStatus, httpStatus);
        // State and proto id are checked only on HTTP 200 rows; the other rows carry no protocol
        // answer.
        if (httpStatus == 200) {
            QCOMPARE(int(a.state), state);
            QCOMPARE(a.protoId, quint16(0));
        }
        // The server is still there.
        QCOMPARE(client.post("UserCmd.login", loginMessage("anchor01", md5Upper("anchor123"))).state, quint16(1));
    }

    // viewer01 asks for another user's details (10010001), and this is allowed. An unknown id
    // gives 20. A non-numeric id gives 4, so it is rejected as malformed rather than looked up.
    void userDetail()
    {
        SimHttpClient client(m_sim.ports().business);
        QVERIFY(!client.signIn("viewer01", "viewer123").isEmpty());
        MyCmd::getUserDetail request;
        request.set_userid("10010001");
        const SimAnswer a = client.post("MyCmd.getUserDetail", request);
        QCOMPARE(int(a.state), 1);
        QCOMPARE(a.protoId, id("MyResp.getUserDetailResp"));
        MyResp::getUserDetailResp d;
        QVERIFY(a.as(&d));
        QCOMPARE(QString::fromStdString(d.nickname()), QStringLiteral("小燕子"));
        QCOMPARE(d.logotime(), 3);
        QCOMPARE(d.level(), 12);
        QCOMPARE(d.viplv(), 3);
        QCOMPARE(d.livelevel(), 8);
        QCOMPARE(d.friends(), 3);
        QCOMPARE(d.stampid(), 2);
        QCOMPARE(QString::fromStdString(d.stampuserid()), QStringLiteral("10010102"));
        QCOMPARE(QString::fromStdString(d.stampnickname()), QStringLiteral("Alice"));
        // The stamp's end time is compared in seconds since the epoch, and it must still be in the
        // future.
        QVERIFY(d.stampovertime() > QDateTime::currentSecsSinceEpoch());

        request.set_userid("99999999");
        QCOMPARE(int(client.post("MyCmd.getUserDetail", request).state), 20);
        request.set_userid("1 OR 1=1");
        QCOMPARE(int(client.post("MyCmd.getUserDetail", request).state), 4);
    }

    // Columns: mask is sent as the request type, and present lists the UserOpt field names that
    // must be set. Every other field must be unset. The masks are taken as given, with no bit
    // meanings asserted beyond the listed fields.
    void userOptList_data()
    {
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QStringList>("present");
        QTest::newRow("avatar address") << qint64(0x0001000000000001LL) << "10010103"
                                        << QStringList{"userId", "nickName", "thirdIconurl"};
        QTest::newRow("diamonds") << qint64(0x200000) << "10010001" << QStringList{"userId", "liveDiamond"};
        QTest::newRow("ingots") << qint64(0x400000000LL) << "10010001" << QStringList{"userId", "ingots"};
        QTest::newRow("member details")
            << qint64(0x4200000A0007LL) << "10010001"
            << QStringList{"userId", "nickName", "logoTime", "sex", "vipLv", "funlevel", "livelevel", "stampId"};
    }
    void userOptList()
    {
        QFETCH(qint64, mask);
        QFETCH(QString, userId);
        QFETCH(QStringList, present);
        SimHttpClient client(m_sim.ports().business);
        QVERIFY(!client.signIn("viewer01", "viewer123").isEmpty());
        MyCmd::getUserOptList request;
        request.add_userids(userId.toStdString());
        // The unknown id is dropped without an error, which is why exactly one list item is
        // expected.
        request.add_userids("99999999"); // unknown: left out
        request.set_type(mask);
        const SimAnswer a = client.post("MyCmd.getUserOptList", request);
        QCOMPARE(int(a.state), 1);
        MyResp::getUserOptListResp resp;
        QVERIFY(a.as(&resp));
        QCOMPARE(resp.list_size(), 1);
        const MyResp::UserOpt &item = resp.list(0);
        const auto *reflection = item.GetReflection();
        const auto *descriptor = item.GetDescriptor();
        // Reflection goes through every declared field, so an unexpected extra field or a missing
        // one fails, and the field's name is printed.
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const QString field = QString::fromStdString(descriptor->field(i)->name());
            QVERIFY2(reflection->HasField(item, descriptor->field(i)) == present.contains(field), qPrintable(field));
        }
        // The avatar address must point at the simulator's resource port and serve a picture that
        // Qt can decode.
        if (present.contains("thirdIconurl")) {
            const QUrl url(QString::fromStdString(item.thirdiconurl()));
            QCOMPARE(url.port(), int(m_sim.ports().resource));
            const SimAnswer picture = simGet(client.network(), url);
            QCOMPARE(picture.httpStatus, 200);
            QVERIFY(!QImage::fromData(picture.body).isNull());
        }
        if (present.contains("liveDiamond"))
            QCOMPARE(item.livediamond(), 5000);
        if (present.contains("ingots"))
            QCOMPARE(item.ingots(), 120.5);
    }

    // Both ids come back, including the one outside guild 20001, but only the guild member carries
    // unionjobid. This mask is the member-details mask plus 0x80: 0x4200000A0007 + 0x80 =
    // 0x4200000A0087.
    void unionUserOptList()
    {
        SimHttpClient client(m_sim.ports().business);
        QVERIFY(!client.signIn("host01", "host123").isEmpty());
        MyCmd::getUnionUserOptList request;
        request.add_userids("10010003");
        request.add_userids("10010102"); // not in the guild
        request.set_type(0x4200000A0087LL);
        request.set_unionid("20001");
        const SimAnswer a = client.post("MyCmd.getUnionUserOptList", request);
        QCOMPARE(int(a.state), 1);
        MyResp::getUnionUserOptListResp resp;
        QVERIFY(a.as(&resp));
        QCOMPARE(resp.list_size(), 2);
        QCOMPARE(resp.list(0).unionjobid(), 10);
        QVERIFY(resp.list(0).has_unionjobid());
        QVERIFY(!resp.list(1).has_unionjobid());
        QCOMPARE(QString::fromStdString(resp.list(1).nickname()), QStringLiteral("Alice"));

        request.set_unionid("29999");
        // An unknown guild id is answered with state 200.
        QCOMPARE(int(client.post("MyCmd.getUnionUserOptList", request).state), 200);
    }

    // Both users keep TCP broadcast connections so that room broadcasts can be observed. Entering
    // sends EnterRoomBroadcast to everyone in the room, the entrant included, with the new head
    // count. A sees 1 on its own entry; after B enters, A and B both see 2.
    void roomEnterAndLeave()
    {
        SimHttpClient a(m_sim.ports().business), b(m_sim.ports().business);
        QString ticketA, ticketB;
        const QString userA = a.signIn("anchor02", "anchor456", &ticketA);
        const QString userB = b.signIn("viewer03", "viewer123", &ticketB);
        QVERIFY(!userA.isEmpty() && !userB.isEmpty());
        SimTcpClient tcpA, tcpB;
        QVERIFY(tcpA.connectTo(m_sim.ports().broadcast) && tcpA.logon(userA, ticketA));
        QVERIFY(tcpB.connectTo(m_sim.ports().broadcast) && tcpB.logon(userB, ticketB));

        RoomCmd::enter enter;
        enter.set_roomid("30011");
        QCOMPARE(int(a.post("RoomCmd.enter", enter).state), 1);
        SimFrame f;
        QVERIFY(tcpA.nextFrame(&f));
        QCOMPARE(f.protoId, id("RoomResult.EnterRoomBroadcast"));
        RoomResult::EnterRoomBroadcast entered;
        QVERIFY(entered.ParseFromArray(f.payload.constData(), f.payload.size()));
        QCOMPARE(QString::fromStdString(entered.userid()), userA);
        QCOMPARE(entered.onlinenum(), 1);

        const SimAnswer enteredB = b.post("RoomCmd.enter", enter);
        QCOMPARE(int(enteredB.state), 1);
        QCOMPARE(enteredB.protoId, id("RoomResp.enterResp"));
        for (SimTcpClient *tcp : {&tcpA, &tcpB}) {
            QVERIFY(tcp->nextFrame(&f));
            QCOMPARE(f.protoId, id("RoomResult.EnterRoomBroadcast"));
            QVERIFY(entered.ParseFromArray(f.payload.constData(), f.payload.size()));
            QCOMPARE(QString::fromStdString(entered.userid()), userB);
            QCOMPARE(entered.onlinenum(), 2);
            // Nicknames travel percent-encoded.
            QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(entered.nickname()))),
                     QStringLiteral("李小龙"));
        }
        // Members are compared in the order A then B, the order in which they entered.
        QCOMPARE(m_sim.roomMembers("30011"), (QStringList{userA, userB}));
        // Entering again is refused as "already in the room", and quiet.
        QCOMPARE(int(b.post("RoomCmd.enter", enter).state), 52);
        // nextFrame with a 200 ms timeout returning false shows that the refused re-entry
        // broadcast nothing.
        QVERIFY(!tcpA.nextFrame(&f, 200));

        RoomCmd::leave leave;
        leave.set_roomid("30011");
        QCOMPARE(int(b.post("RoomCmd.leave", leave).state), 1);
        QVERIFY(tcpA.nextFrame(&f));
        QCOMPARE(f.protoId, id("RoomResult.LeaveRoomBroadcast"));
        RoomResult::LeaveRoomBroadcast left;
        QVERIFY(left.ParseFromArray(f.payload.constData(), f.payload.size()));
        QCOMPARE(QString::fromStdString(left.userid()), userB);
        QCOMPARE(left.onlinenum(), 1);
        // After leaving, a second leave gives 53, while an unknown room gives 50.
        QCOMPARE(int(b.post("RoomCmd.leave", leave).state), 53);

        leave.set_roomid("39999");
        QCOMPARE(int(b.post("RoomCmd.leave", leave).state), 50);
        enter.set_roomid("../30011");
        // "../30011" is just an unknown room id (50), so room ids are not resolved like paths.
        QCOMPARE(int(b.post("RoomCmd.enter", enter).state), 50);

        // Moving on to another room leaves the first one.
        enter.set_roomid("LP10010002");
        // A is still in 30011 at this point, because only B left, so this entry also removes A
        // from that room.
        QCOMPARE(int(a.post("RoomCmd.enter", enter).state), 1);
        QVERIFY(m_sim.roomMembers("30011").isEmpty());
        QCOMPARE(m_sim.roomMembers("LP10010002"), QStringList{userA});
        // leave still names 39999 from above, so this is refused with 50 before the real leave.
        QCOMPARE(int(a.post("RoomCmd.leave", leave).state), 50);
        leave.set_roomid("LP10010002");
        QCOMPARE(int(a.post("RoomCmd.leave", leave).state), 1);
    }

    // Room membership outlives offline and is reported in the next logon's roomid. The sign-in by
    // phone number 13900000002 reaches the same user, since room 30002 comes back. After a leave,
    // the next sign-in reports no room.
    void roomReportedAtNextLogon()
    {
        SimHttpClient client(m_sim.ports().business);
        QVERIFY(!client.signIn("viewer02", "viewer123").isEmpty());
        RoomCmd::enter enter;
        enter.set_roomid("30002");
        QCOMPARE(int(client.post("RoomCmd.enter", enter).state), 1);
        QCOMPARE(int(client.post("UserCmd.offline", UserCmd::offline()).state), 1);

        SimHttpClient again(m_sim.ports().business);
        SimAnswer logon;
        QVERIFY(!again.signIn("13900000002", "viewer123", nullptr, &logon).isEmpty());
        UserResp::logonResp resp;
        QVERIFY(logon.as(&resp));
        QCOMPARE(QString::fromStdString(resp.roomid()), QStringLiteral("30002"));
        RoomCmd::leave leave;
        leave.set_roomid("30002");
        QCOMPARE(int(again.post("RoomCmd.leave", leave).state), 1);
        // A non-empty returned user id means the sign-in succeeded. nullptr is passed because the
        // ticket isn't needed.
        QVERIFY(again.signIn("viewer02", "viewer123", nullptr, &logon).size());
        QVERIFY(logon.as(&resp));
        QVERIFY(resp.roomid().empty());
    }

    void tcpFramesSplitAndJoined()
    {
        SimHttpClient client(m_sim.ports().business);
        QString ticket;
        const QString userId = client.signIn("viewer01", "viewer123", &ticket);
        SimTcpClient tcp;
        QVERIFY(tcp.connectTo(m_sim.ports().broadcast));
        UserCmd::logonTcp logon;
        logon.set_userid(userId.toStdString());
        logon.set_ticktoken(ticket.toStdString());
        // The frame carries request packet number 7 for the TCP logon. The pieces below cover
        // bytes 0, 1–3, 4–13 and 14 to the end.
        const QByteArray frame = SimTcpClient::frame(7, id("UserCmd.logonTcp"),
                                                     QByteArray::fromStdString(logon.SerializeAsString()));
        // Split inside the length field, inside the header and inside the payload.
        for (const QByteArray &part : {frame.left(1), frame.mid(1, 3), frame.mid(4, 10), frame.mid(14)}) {
            tcp.writeRaw(part);
            // The 20 ms pause between writes makes it more likely that each piece arrives in its
            // own read, which exercises reassembly.
            QTest::qWait(20);
        }
        SimFrame f;
        QVERIFY(tcp.nextFrame(&f));
        QCOMPARE(f.protoId, id("UserResp.logonTcpResp"));
        QCOMPARE(f.state, quint16(1));
        // QTRY_COMPARE polls, because the server may count the connection only after the answer
        // frame has been read here.
        QTRY_COMPARE(m_sim.broadcastConnections(userId), 1);

        // Two heartbeats in one write come back as two answers.
        const QByteArray beat = SimTcpClient::frame(8, id("UserCmd.heartBeat"), QByteArray());
        // The requests carry packet numbers 8 and 9, but the answers do not echo them.
        tcp.writeRaw(beat + SimTcpClient::frame(9, id("UserCmd.heartBeat"), QByteArray()));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(tcp.nextFrame(&f));
            QCOMPARE(f.protoId, id("UserResp.heartBeatResp"));
        }
        // Packet numbers of the server's frames count up per connection.
        QCOMPARE(f.packetNumber, quint16(2));

        // A broadcast from the library reaches the user.
        RoomResult::RoomActionBroadcast action;
        action.set_roomid("30001");
        action.set_acttype(18);
        // sendBroadcast returns the number of connections reached, which is this user's single TCP
        // connection.
        QCOMPARE(m_sim.sendBroadcast(YSimTarget::user(userId), action), 1);
        QVERIFY(tcp.nextFrame(&f));
        QCOMPARE(f.protoId, id("RoomResult.RoomActionBroadcast"));
    }

    // Each row is a byte sequence that must make the server close the connection instead of
    // answering: a bad ticket, a heartbeat before logon, a length too short for the header, or an
    // unparseable logon.
    void tcpRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        UserCmd::logonTcp wrong;
        wrong.set_userid("10010001");
        wrong.set_ticktoken("not-a-ticket");
        QTest::newRow("wrong ticket")
            << SimTcpClient::frame(0, id("UserCmd.logonTcp"), QByteArray::fromStdString(wrong.SerializeAsString()));
        QTest::newRow("heartbeat before logon") << SimTcpClient::frame(0, id("UserCmd.heartBeat"), QByteArray());
        QTest::newRow("length below header") << QByteArray::fromHex("0002AABB");
        QTest::newRow("garbage logon") << SimTcpClient::frame(0, id("UserCmd.logonTcp"), QByteArray::fromHex("0AFFFFFFFF0F"));
    }
    void tcpRefusals()
    {
        QFETCH(QByteArray, bytes);
        SimTcpClient tcp;
        QVERIFY(tcp.connectTo(m_sim.ports().broadcast));
        tcp.writeRaw(bytes);
        // waitClosed succeeding shows that the server dropped the socket.
        QVERIFY(tcp.waitClosed());
    }

    void severalClientsAtOnce()
    {
        // Start every sign-in before any answer arrives.
        QNetworkAccessManager network;
        QList<QNetworkReply *> replies;
        const QStringList accounts = {"viewer01", "viewer02", "viewer03", "viewer04", "viewer05"};
        // A 100 ms delay with no count keeps every login pending long enough for all five to
        // overlap. cleanup clears it afterwards.
        m_sim.setDelay("UserCmd.login", 100);
        for (const QString &account : accounts) {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_sim.ports().business)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
            // A client built on port 0 is used only to frame the body; it never sends anything
            // itself.
            SimHttpClient framing(0);
            replies << network.post(request, framing.body("UserCmd.login", loginMessage(account, md5Upper("viewer123"))));
        }
        QSet<QString> tickets;
        for (QNetworkReply *reply : replies) {
            if (!reply->isFinished())
                QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
            const QByteArray body = reply->readAll();
            QVERIFY(body.size() > 6);
            // Byte 5 of the answer is the state and the payload starts at byte 6, so a body of at
            // least 7 bytes is required.
            QCOMPARE(int(quint8(body[5])), 1);
            UserResp::loginResp resp;
            QVERIFY(resp.ParseFromArray(body.constData() + 6, body.size() - 6));
            tickets.insert(QString::fromStdString(resp.ticktoken()));
            reply->deleteLater();
        }
        // Five accounts must yield five distinct tickets, so concurrent logins don't share or
        // overwrite one another's tokens.
        QCOMPARE(tickets.size(), accounts.size());
    }

    // The imageView2 query sets the size served, so w/64/h/32 gives a 64×32 picture. The
    // third-party and cute paths have fixed sizes. A user without an avatar or an unknown gift
    // gives 404, and a width of 99999 gives 400. Table names that escape, are unknown or are
    // placeholders give 404; Mail is served with 200.
    void resources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QSize>("pictureSize");
        QTest::newRow("gift 138") << "/app/logo/gift/1101?imageView2/0/w/138/h/138&1" << 200 << QSize(138, 138);
        QTest::newRow("gift other size") << "/app/logo/gift/1001?imageView2/0/w/64/h/32&1" << 200 << QSize(64, 32);
        QTest::newRow("avatar") << "/app/logo/user/10010001?imageView2/0/w/256/h/256&3" << 200 << QSize(256, 256);
        QTest::newRow("room logo") << "/app/logo/liveroom/LP10010001?imageView2/0/w/256/h/256&1" << 200 << QSize(256, 256);
        QTest::newRow("third-party avatar") << "/app/logo/third/10010002" << 200 << QSize(256, 256);
        QTest::newRow("cute icon") << "/app/logo/cute/1" << 200 << QSize(40, 20);
        QTest::newRow("user without avatar") << "/app/logo/user/10010003?imageView2/0/w/256/h/256&0" << 404 << QSize();
        QTest::newRow("unknown gift") << "/app/logo/gift/9999?imageView2/0/w/138/h/138&1" << 404 << QSize();
        QTest::newRow("huge picture") << "/app/logo/gift/1001?imageView2/0/w/99999/h/2&1" << 400 << QSize();
        QTest::newRow("path escape") << "/app/data/..%2F..%2Fetc%2Fpasswd?1" << 404 << QSize();
        QTest::newRow("unknown table") << "/app/data/NoSuchTable?1" << 404 << QSize();
        QTest::newRow("placeholder table") << "/app/data/%2F%2F%20Language?1" << 404 << QSize();
        QTest::newRow("unused table") << "/app/data/Mail?1" << 200 << QSize();
    }
    void resources()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QSize, pictureSize);
        QNetworkAccessManager network;
        // The URL is re-parsed from its string form in tolerant mode before the request is sent.
        const SimAnswer a = simGet(network, QUrl(resource(path).toString(), QUrl::TolerantMode));
        QCOMPARE(a.httpStatus, status);
        // Rows with an invalid QSize expect no picture, so decoding is skipped.
        if (pictureSize.isValid()) {
            const QImage image = QImage::fromData(a.body);
            QVERIFY(!image.isNull());
            QCOMPARE(image.size(), pictureSize);
        }
    }

    // Pictures that are not what they claim: the size a reader sees in the header,
    // whether the whole picture decodes, and the bytes on the wire.
    void servedPictures_data()
    {
        // maxBytes caps the body on the wire. For example, the bomb row claims 20000×20000 in its
        // header while staying within 1 MiB.
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QSize>("headerSize");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QByteArray>("bodyStart");
        QTest::addColumn<int>("maxBytes");
        QTest::newRow("bomb as in the field") << QJsonObject{{"kind", "bomb"}} << QSize(20000, 20000) << false
                                              << QByteArray("\x89PNG") << 1024 * 1024;
        // Small enough to decode here: the bomb is a real picture, over several deflate blocks.
        QTest::newRow("small bomb decodes") << QJsonObject{{"kind", "bomb"}, {"side", 1500}} << QSize(1500, 1500)
                                            << true << QByteArray("\x89PNG") << 64 * 1024;
        QTest::newRow("html") << QJsonObject{{"kind", "html"}} << QSize() << false << QByteArray("<!DOCTYPE html>")
                              << 4096;
        QTest::newRow("truncated") << QJsonObject{{"kind", "truncated"}} << QSize(138, 138) << false
                                   << QByteArray("\x89PNG") << 64 * 1024;
        QTest::newRow("good") << QJsonObject{{"kind", "good"}} << QSize(138, 138) << true << QByteArray("\x89PNG")
                              << 64 * 1024;
        QTest::newRow("bytes") << QJsonObject{{"kind", "bytes"}, {"base64", QString::fromLatin1(QByteArray("GIF89a?").toBase64())}}
                               << QSize() << false << QByteArray("GIF89a?") << 7;
    }
    // Every row serves under the same path. The answer's "size" must equal the body length. The
    // request adds a query that the row never mentioned.
    void servedPictures()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QSize, headerSize);
        QFETCH(bool, decodes);
        QFETCH(QByteArray, bodyStart);
        QFETCH(int, maxBytes);
        QJsonObject call = args;
        call.insert("path", "/app/logo/gift/1001");
        int http = 0;
        const QJsonObject answer = m_sim.control("serve-picture", call, &http);
        QCOMPARE(http, 200);

        QNetworkAccessManager network;
        // Any query and any path under the prefix; other paths are untouched.
        const SimAnswer a = simGet(network, resource("/app/logo/gift/1001?imageView2/0/w/138/h/138&7"));
        QCOMPARE(a.httpStatus, 200);
        QCOMPARE(answer.value("size").toInt(), a.body.size());
        QVERIFY(a.body.startsWith(bodyStart));
        QVERIFY2(a.body.size() <= maxBytes, qPrintable(QString::number(a.body.size())));
        QBuffer buffer;
        buffer.setData(a.body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QCOMPARE(reader.size(), headerSize);
        // Only headers up to 2000 wide are decoded, so the 20000×20000 bomb is read for its header
        // size but never decoded.
        if (headerSize.width() <= 2000) {
            const QImage image = reader.read();
            QCOMPARE(!image.isNull(), decodes);
            if (decodes)
                QCOMPARE(image.size(), headerSize);
            // The bottom-right pixel of the 1500 row is the last one, so checking it proves that
            // every deflate block decoded.
            if (decodes && headerSize.width() == 1500)
                QCOMPARE(image.pixelColor(1499, 1499), QColor(Qt::black));
        }
        QVERIFY(!QImage::fromData(simGet(network, resource("/app/logo/gift/1002")).body).isNull());

        // "clear" removes the rule, and the same gift path serves its normal decodable picture
        // again.
        QCOMPARE(m_sim.control("clear", {}, &http).value("ok").toBool(), true);
        QVERIFY(!QImage::fromData(simGet(network, resource("/app/logo/gift/1001")).body).isNull());
    }

    // Validation: an unknown kind, a path without a leading '/', a non-string path, bad base64 and
    // a bomb side of 60000 each give 400. "bytes" with no base64 is accepted as an empty body.
    void servedPictureArguments_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<int>("http");
        QTest::newRow("unknown kind") << QJsonObject{{"path", "/app/"}, {"kind", "gif"}} << 400;
        QTest::newRow("relative path") << QJsonObject{{"path", "app/logo"}, {"kind", "html"}} << 400;
        QTest::newRow("path of wrong type") << QJsonObject{{"path", 5}, {"kind", "html"}} << 400;
        QTest::newRow("bad base64") << QJsonObject{{"path", "/a"}, {"kind", "bytes"}, {"base64", "!!"}} << 400;
        QTest::newRow("bomb side too big") << QJsonObject{{"path", "/a"}, {"kind", "bomb"}, {"side", 60000}} << 400;
        QTest::newRow("empty bytes") << QJsonObject{{"path", "/a"}, {"kind", "bytes"}} << 200;
    }
    void servedPictureArguments()
    {
        QFETCH(QJsonObject, args);
        QFETCH(int, http);
        int status = 0;
        m_sim.control("serve-picture", args, &status);
        QCOMPARE(status, http);
        // Each row clears its rule so that it doesn't count toward the 64-rule limit checked
        // below.
        m_sim.control("clear", {});
    }

    // With overlapping prefixes the longest one wins: gift paths get "good" while user paths fall
    // back to the shorter /app/logo/ html rule. Two rules plus /p2 through /p63 (62 more) gives 64
    // accepted. The 65th is refused with 400.
    void servedPicturesLongestPrefixAndLimit()
    {
        int http = 0;
        m_sim.control("serve-picture", {{"path", "/app/logo/"}, {"kind", "html"}}, &http);
        QCOMPARE(http, 200);
        m_sim.control("serve-picture", {{"path", "/app/logo/gift/"}, {"kind", "good"}}, &http);
        QNetworkAccessManager network;
        QVERIFY(!QImage::fromData(simGet(network, resource("/app/logo/gift/1001")).body).isNull());
        QVERIFY(simGet(network, resource("/app/logo/user/10010001")).body.startsWith("<!DOCTYPE html>"));
        for (int i = 2; i < 64; ++i) {
            m_sim.control("serve-picture", {{"path", QStringLiteral("/p%1").arg(i)}, {"kind", "html"}}, &http);
            QCOMPARE(http, 200);
        }
        m_sim.control("serve-picture", {{"path", "/one-too-many"}, {"kind", "html"}}, &http);
        QCOMPARE(http, 400);
        m_sim.control("clear", {});
        QVERIFY(!QImage::fromData(simGet(network, resource("/app/logo/user/10010001")).body).isNull());
    }

    void tables()
    {
        QNetworkAccessManager network;
        // Fetches /app/data/<name>?1 as JSON with "keys" and "values" arrays, maps each column
        // name to its index, and returns the rows.
        auto table = [&](const QString &name, QHash<QString, int> *columns) {
            const SimAnswer a = simGet(network, resource("/app/data/" + name + "?1"));
            const QJsonObject o = QJsonDocument::fromJson(a.body).object();
            const QJsonArray keys = o.value("keys").toArray();
            for (int i = 0; i < keys.size(); ++i)
                columns->insert(keys[i].toString(), i);
            return o.value("values").toArray();
        };
        QHash<QString, int> c;
        const QJsonArray gifts = table("CS_GiftList", &c);
        // 16 columns, and every row must have 16 values as well.
        QCOMPARE(c.size(), 16);
        QHash<QString, int> prank;
        bool expired = false, invalid = false;
        QSet<int> types;
        for (const QJsonValue &row : gifts) {
            const QJsonArray r = row.toArray();
            QCOMPARE(r.size(), 16);
            prank.insert(r[c["giftname"]].toString(), r[c["pranktype"]].toInt());
            types.insert(r[c["gifttype"]].toInt());
            // End times are compared as strings. This works because the "yyyy-MM-dd HH:mm:ss"
            // format sorts text and time in the same order.
            expired |= r[c["endtime"]].toString() < QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
            invalid |= !r[c["valid"]].toBool();
        }
        QCOMPARE(prank.value(QStringLiteral("恶魔")), 1);
        QCOMPARE(prank.value(QStringLiteral("海洋之星")), 1);
        QCOMPARE(prank.value(QStringLiteral("英雄救美")), 2);
        QCOMPARE(prank.value(QStringLiteral("皇冠")), 2);
        // The gift list must contain at least one expired gift and at least one invalid gift.
        QVERIFY(expired && invalid);
        QCOMPARE(types, (QSet<int>{0, 1, 3, 4, 5}));

        // The column map is cleared between tables so that stale names from the last table can't
        // resolve to wrong indexes.
        c.clear();
        const QJsonArray stamps = table("StampName", &c);
        QVERIFY(c.contains("stampId") && c.contains("prices") && stamps.size() >= 2);

        c.clear();
        const QJsonArray icons = table("CS_CuteNumber", &c);
        QVERIFY(!icons.isEmpty());
        // The first cute icon's address is used just as the table gives it, and it must answer
        // 200.
        const SimAnswer icon = simGet(network, QUrl(icons[0].toArray()[c["icon"]].toString()));
        QCOMPARE(icon.httpStatus, 200);

        // Every code the simulator answers with has a text in the table it serves.
        c.clear();
        const QJsonArray status = table("ResultStatus", &c);
        QSet<int> codes;
        for (const QJsonValue &row : status)
            codes.insert(row.toArray()[c["status"]].toString().toInt());
        for (int code : {1, 3, 4, 5, 7, 8, 10, 11, 14, 20, 50, 53, 55, 200})
            QVERIFY2(codes.contains(code), qPrintable(QString::number(code)));
    }

    void tableVersionControl()
    {
        // setTableVersion accepts only known tables. StampName at index 101 becomes 42 while index
        // 4 keeps 1. The change stays on m_sim for later slots.
        QVERIFY(m_sim.setTableVersion("StampName", 42));
        QVERIFY(!m_sim.setTableVersion("NoSuchTable", 1));
        SimHttpClient client(m_sim.ports().business);
        SimAnswer logon;
        QVERIFY(!client.signIn("viewer04", "viewer123", nullptr, &logon).isEmpty());
        UserResp::logonResp resp;
        QVERIFY(logon.as(&resp));
        QCOMPARE(resp.dataversions(101), 42);
        QCOMPARE(resp.dataversions(4), 1);
    }

    void faultControls()
    {
        SimHttpClient client(m_sim.ports().business);
        const UserCmd::login login = loginMessage("anchor01", md5Upper("anchor123"));

        // The count of 1 delays only the next login. The 280 ms bound leaves timer slack under the
        // 300 ms delay, and the second login must come back faster.
        m_sim.setDelay("UserCmd.login", 300, 1);
        SimAnswer a = client.post("UserCmd.login", login);
        QCOMPARE(int(a.state), 1);
        QVERIFY(a.elapsedMs >= 280);
        QVERIFY(client.post("UserCmd.login", login).elapsedMs < 280);

        m_sim.abortRequests("UserCmd.login", 1);
        a = client.post("UserCmd.login", login);
        // abortRequests closes the request unanswered. The next login is normal again because the
        // count was 1.
        QCOMPARE(a.httpStatus, 0); // no answer at all
        QCOMPARE(int(client.post("UserCmd.login", login).state), 1);

        // A path-prefix rule with no count fails every /app/data/ request until clearFaults, while
        // /app/logo stays untouched.
        m_sim.failRequests("/app/data/", 500);
        QNetworkAccessManager network;
        QCOMPARE(simGet(network, resource("/app/data/StampName?1")).httpStatus, 500);
        QCOMPARE(simGet(network, resource("/app/data/CS_GiftList?1")).httpStatus, 500);
        QCOMPARE(simGet(network, resource("/app/logo/gift/1001")).httpStatus, 200);
        m_sim.clearFaults();
        QCOMPARE(simGet(network, resource("/app/data/StampName?1")).httpStatus, 200);

        // Command rules work like path rules: with a count of 1, only the first getUserDetail gets
        // 404 and the next is served.
        m_sim.failRequests("MyCmd.getUserDetail", 404, 1);
        QVERIFY(!client.signIn("anchor01", "anchor123").isEmpty());
        MyCmd::getUserDetail detail;
        detail.set_userid("10010001");
        QCOMPARE(client.post("MyCmd.getUserDetail", detail).httpStatus, 404);
        QCOMPARE(client.post("MyCmd.getUserDetail", detail).state, quint16(1));
    }

    void controlEndpoint()
    {
        QNetworkAccessManager network;
        SimHttpClient client(m_sim.ports().business);
        QString ticket;
        const QString userId = client.signIn("viewer03", "viewer123", &ticket);
        SimTcpClient tcp;
        QVERIFY(tcp.connectTo(m_sim.ports().broadcast) && tcp.logon(userId, ticket));

        // Posts the JSON arguments to /control/<name> and returns the HTTP status with the parsed
        // body.
        auto call = [&](const QString &name, const QJsonObject &args) {
            const SimAnswer a = simPostJson(network, control(name), QJsonDocument(args).toJson());
            return QPair<int, QJsonObject>(a.httpStatus, QJsonDocument::fromJson(a.body).object());
        };
        // The control broadcast builds the named message from JSON fields and reports how many
        // connections it reached.
        auto r = call("broadcast", {{"userId", userId}, {"name", "RoomResult.LeaveRoomBroadcast"},
                                    {"message", QJsonObject{{"userId", "10010001"}, {"onlineNum", 4}}}});
        QCOMPARE(r.first, 200);
        QCOMPARE(r.second.value("count").toInt(), 1);
        SimFrame f;
        QVERIFY(tcp.nextFrame(&f));
        RoomResult::LeaveRoomBroadcast left;
        QVERIFY(left.ParseFromArray(f.payload.constData(), f.payload.size()));
        QCOMPARE(left.onlinenum(), 4);

        QCOMPARE(call("unknown-frame", {{"userId", userId}}).second.value("count").toInt(), 1);
        QVERIFY(tcp.nextFrame(&f));
        // unknown-frame sends a proto id that SimIds cannot name.
        QVERIFY(SimIds::instance().name(f.protoId).isEmpty());

        // "payload" keeps a real EnterRoomBroadcast id but sends bytes that fail to parse;
        // "length" sends the given bytes as the payload.
        QCOMPARE(call("malformed-frame", {{"userId", userId}, {"kind", "payload"}}).first, 200);
        QVERIFY(tcp.nextFrame(&f));
        QCOMPARE(f.protoId, id("RoomResult.EnterRoomBroadcast"));
        RoomResult::EnterRoomBroadcast bad;
        QVERIFY(!bad.ParseFromArray(f.payload.constData(), f.payload.size()));
        QCOMPARE(call("malformed-frame", {{"userId", userId}, {"kind", "length"}}).first, 200);
        QVERIFY(tcp.nextFrame(&f));
        QCOMPARE(f.payload, QByteArray::fromHex("0002ABCD"));

        QCOMPARE(heartBeatState(client), 1);
        QCOMPARE(call("expire-session", {{"userId", userId}}).first, 200);
        QCOMPARE(heartBeatState(client), 3);

        QCOMPARE(call("table-version", {{"table", "CS_GiftList"}, {"version", 9}}).first, 200);
        QCOMPARE(call("table-version", {{"table", "Nope"}, {"version", 9}}).first, 400);

        // A rule limited to one request fails exactly one fetch. Status 302 is refused as a fault
        // status with 400.
        QCOMPARE(call("fail", {{"target", "/app/logo/"}, {"status", 500}, {"count", 1}}).first, 200);
        QCOMPARE(simGet(network, resource("/app/logo/gift/1001")).httpStatus, 500);
        QCOMPARE(simGet(network, resource("/app/logo/gift/1001")).httpStatus, 200);
        QCOMPARE(call("fail", {{"target", "/app/logo/"}, {"status", 302}}).first, 400);

        QCOMPARE(call("drop-broadcast", {{"userId", userId}}).second.value("count").toInt(), 1);
        // drop-broadcast closes the user's TCP connection, after which the simulator counts none
        // for that user.
        QVERIFY(tcp.waitClosed());
        QCOMPARE(m_sim.broadcastConnections(userId), 0);

        // An unknown call gives 404, a body that is not JSON 400, and GET 405.
        QCOMPARE(call("no-such-call", {}).first, 404);
        QCOMPARE(simPostJson(network, control("delay"), "not json").httpStatus, 400);
        QCOMPARE(simGet(network, control("ports")).httpStatus, 405);
    }

    // State is kept in dataDir. The first server stops at the closing brace before the second one
    // starts on the same directory. The ticket, the room and CS_CuteNumber's version (logon index
    // 21) come back. With reset set, the same directory starts empty: no room and version 1.
    void stateSurvivesRestart()
    {
        QTemporaryDir dir;
        YSimConfig config = testConfig();
        config.dataDir = dir.path();
        config.controlEnabled = false;
        QString ticket;
        {
            YSimServer sim;
            QVERIFY(sim.start(config));
            SimHttpClient client(sim.ports().business);
            QVERIFY(!client.signIn("anchor01", "anchor123", &ticket).isEmpty());
            RoomCmd::enter enter;
            enter.set_roomid("LP10010001");
            QCOMPARE(int(client.post("RoomCmd.enter", enter).state), 1);
            QVERIFY(sim.setTableVersion("CS_CuteNumber", 7));
        }
        YSimServer sim;
        QVERIFY(sim.start(config));
        SimHttpClient client(sim.ports().business);
        // The sign-in's ticket is still good after the restart.
        UserCmd::logon relogon;
        relogon.set_userid("10010001");
        relogon.set_ticktoken(ticket.toStdString());
        relogon.set_relogon(true);
        const SimAnswer a = client.post("UserCmd.logon", relogon);
        QCOMPARE(int(a.state), 1);
        UserResp::logonResp resp;
        QVERIFY(a.as(&resp));
        QCOMPARE(QString::fromStdString(resp.roomid()), QStringLiteral("LP10010001"));
        QCOMPARE(resp.dataversions(21), 7);
        // stop lets the same object be started again with the changed config.
        sim.stop();

        config.reset = true;
        QVERIFY(sim.start(config));
        SimHttpClient fresh(sim.ports().business);
        SimAnswer logon;
        QVERIFY(!fresh.signIn("anchor01", "anchor123", nullptr, &logon).isEmpty());
        QVERIFY(logon.as(&resp));
        QVERIFY(resp.roomid().empty());
        QCOMPARE(resp.dataversions(21), 1);
    }

    // A second server asked to use m_sim's bound business port must fail, name the port in its
    // error text, and not be left running.
    void busyPortIsReported()
    {
        YSimConfig config = testConfig();
        config.businessPort = m_sim.ports().business;
        YSimServer second;
        QString error;
        QVERIFY(!second.start(config, &error));
        QVERIFY(error.contains(QString::number(config.businessPort)));
        QVERIFY(!second.isRunning());
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication event loop, which the network waits need. The moc
// include is required because Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_simserver.moc"
