// The simulator under bad input and load: idle and half-open connections,
// clients that do not read, malformed requests, and the control endpoint's
// checks. Runs with small limits so that every case is quick.

#include "SimTestClient.h"
#include "YSimFaults.h"
#include "YSimHttp.h"
#include "YSimServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "RoomResult.pb.h"
#include "UserCmd.pb.h"

#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// Port 0 lets the system choose free ports, which are read back through ports(). The limits are
// cut to under a second so each timeout shows within a test's own wait. Setting YANTO_SIM_TEST_LOG
// turns on request logging.
YSimConfig limitedConfig()
{
    YSimConfig c;
    c.businessPort = c.resourcePort = c.broadcastPort = c.controlPort = c.livePort = 0;
    c.protoKeyPath = QStringLiteral(YANTO_SIM_PROTOKEY_FILE);
    c.logRequests = qEnvironmentVariableIsSet("YANTO_SIM_TEST_LOG");
    c.limits.httpIdleMs = 400;
    c.limits.broadcastLogonMs = 400;
    c.limits.broadcastIdleMs = 800;
    // A cap of 16 is well below the 40 sockets the crowd test opens, so the cap must act there.
    c.limits.maxConnections = 16;
    // 256 KiB of queued output is only a few of the 60000-byte frames sent to the client that does
    // not read.
    c.limits.maxPendingOutput = 256 * 1024;
    return c;
}

// What came back on a raw connection before it closed or went quiet.
QByteArray exchange(quint16 port, const QByteArray &bytes, bool halfClose = false, int waitMs = 2000)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // Returns the text "no connection" in place of a reply, so a caller's status check fails on
    // it.
    if (!s.waitForConnected(2000))
        return "no connection";
    s.write(bytes);
    s.waitForBytesWritten(1000);
    if (halfClose)
        ::shutdown(int(s.socketDescriptor()), SHUT_WR);
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    // Reading stops when the peer closes, when waitMs runs out, or after a quiet 100 ms once a
    // full header block has arrived.
    while (clock.elapsed() < waitMs && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(100))
            got += s.readAll();
        else if (got.contains("\r\n\r\n"))
            break;
    }
    // Collects whatever arrived after the last wait.
    return got + s.readAll();
}

QByteArray loginBody()
{
    UserCmd::login m;
    m.add_paramkey("phoneNumber");
    m.add_paramvalue("anchor01");
    m.add_paramkey("password");
    m.add_paramvalue(md5Upper("anchor123").toStdString());
    const QByteArray payload = QByteArray::fromStdString(m.SerializeAsString());
    const quint16 id = SimIds::instance().id("UserCmd.login");
    // The frame is 0x00 0x01, then the call's 16-bit id high byte first, then the serialized login
    // message.
    return QByteArray::fromHex("0001") + char(id >> 8) + char(id & 0xFF) + payload;
}

} // namespace

class TestSimLimits : public QObject
{
    Q_OBJECT

private:
    YSimServer m_sim;
    // Maps a server name to its port. Any name not listed falls through to the control port.
    quint16 port(const QString &which) const
    {
        const YSimPorts p = m_sim.ports();
        return which == "business" ? p.business : which == "resource" ? p.resource
             : which == "broadcast" ? p.broadcast : p.control;
    }

private slots:
    // One server serves every test, so ended sessions and tickets persist between tests. Each test
    // that signs in uses a different account.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_sim.start(limitedConfig(), &error), qPrintable(error));
    }

    // Half-open connections of every kind are closed after their time-out.
    void idleConnectionsAreClosed_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("business, nothing sent") << "business" << QByteArray();
        QTest::newRow("business, unfinished head") << "business" << QByteArray("POST /yanto HTTP/1.1\r\nHost: x");
        QTest::newRow("business, unfinished body")
            << "business" << QByteArray("POST /yanto HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc");
        QTest::newRow("resource, nothing sent") << "resource" << QByteArray();
        QTest::newRow("control, nothing sent") << "control" << QByteArray();
        QTest::newRow("broadcast, never logs on") << "broadcast" << QByteArray();
        QTest::newRow("broadcast, stops mid-frame") << "broadcast" << QByteArray::fromHex("0010000104");
    }
    // Whatever was sent, the server must close within 3 s. Its limits are 400 ms for HTTP and the
    // broadcast logon, and 800 ms of broadcast idleness.
    void idleConnectionsAreClosed()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, bytes);
        SimTcpClient c;
        QVERIFY(c.connectTo(port(server)));
        c.writeRaw(bytes);
        QVERIFY(c.waitClosed(3000));
    }

    void loggedOnBroadcastStaysWhileTalkingThenCloses()
    {
        SimHttpClient http(port("business"));
        QString ticket;
        const QString userId = http.signIn("viewer01", "viewer123", &ticket);
        SimTcpClient tcp;
        QVERIFY(tcp.connectTo(port("broadcast")) && tcp.logon(userId, ticket));
        for (int i = 0; i < 3; ++i) {
            // Three heartbeats 400 ms apart keep the connection for 1200 ms, past the 800 ms idle
            // limit. Each answered frame must therefore reset the idle time.
            QTest::qWait(400);
            tcp.sendFrame("UserCmd.heartBeat", UserCmd::heartBeat());
            SimFrame f;
            QVERIFY(tcp.nextFrame(&f));
        }
        // Then silent, and past the idle time.
        QVERIFY(tcp.waitClosed(3000));
    }

    // Malformed requests are answered at once, not left waiting for more.
    void malformedRequestsAnsweredAtOnce_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("bare LF line ends") << QByteArray("GET /app/data/StampName HTTP/1.1\nHost: x\n\n") << QByteArray("400");
        QTest::newRow("encoded NUL in the path")
            << QByteArray("GET /app/data/StampName%00.png HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("400");
        QTest::newRow("lower-case encoded NUL")
            << QByteArray("GET /app/logo/gift/1001%00x HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("400");
        QTest::newRow("oversized picture")
            << QByteArray("GET /app/logo/gift/1001?imageView2/0/w/4000/h/4000 HTTP/1.1\r\nHost: x\r\n\r\n")
            << QByteArray("400");
        QTest::newRow("good request") << QByteArray("GET /app/data/StampName HTTP/1.1\r\nHost: x\r\n\r\n")
                                      << QByteArray("200");
    }
    void malformedRequestsAnsweredAtOnce()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        // exchange may wait up to 1.5 s but returns once the reply is complete or the socket
        // closes. Staying under 1 s shows the server did not wait for more input.
        QElapsedTimer clock;
        clock.start();
        const QByteArray got = exchange(port("resource"), request, false, 1500);
        QVERIFY2(got.startsWith("HTTP/1.1 " + status), got.left(80).constData());
        QVERIFY(clock.elapsed() < 1000);
    }

    void halfClosedRequestIsAnswered()
    {
        const QByteArray body = loginBody();
        // Content-Length matches the body exactly, so the request is complete before the
        // half-close.
        const QByteArray request = "POST /yanto HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                   + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // The server must still answer a full request that is followed by end of input.
        const QByteArray got = exchange(port("business"), request, true);
        QVERIFY2(got.startsWith("HTTP/1.1 200"), got.left(80).constData());
    }

    // Ids travel as text where the client reads them as text.
    void stampIdsServedAsText()
    {
        const QByteArray got = exchange(port("resource"), "GET /app/data/StampName HTTP/1.1\r\nHost: x\r\n\r\n");
        // The JSON body begins after the blank line that ends the headers.
        const QJsonObject doc = QJsonDocument::fromJson(got.mid(got.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(doc.value("keys").toArray().first().toString(), QStringLiteral("stampId"));
        const QJsonArray rows = doc.value("values").toArray();
        QVERIFY(!rows.isEmpty());
        // The first column, stampId, must be a JSON string in every row.
        for (const QJsonValue &row : rows)
            QVERIFY(row.toArray().first().isString());
    }

    // Many idle connections at once: the cap evicts the idlest, and a new
    // client is still served at once.
    void crowdOfIdleConnectionsDoesNotLockOthersOut()
    {
        QList<QTcpSocket *> idle;
        // Opens 40 sockets that never send anything, more than the cap of 16.
        for (int i = 0; i < 40; ++i) {
            auto *s = new QTcpSocket(this);
            s->connectToHost(QHostAddress::LocalHost, port("business"));
            idle.append(s);
        }
        for (QTcpSocket *s : idle)
            s->waitForConnected(1000);
        // Gives the server time to accept them before the real client connects.
        QTest::qWait(50);
        SimHttpClient client(port("business"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!client.signIn("viewer02", "viewer123").isEmpty());
        // A sign-in within 300 ms, under the 400 ms idle timeout, shows it was not held up by the
        // idle sockets.
        QVERIFY(clock.elapsed() < 300);
        qDeleteAll(idle);
    }

    void broadcastClientThatDoesNotReadIsDropped()
    {
        SimHttpClient http(port("business"));
        QString ticket;
        const QString userId = http.signIn("viewer03", "viewer123", &ticket);
        SimTcpClient slow;
        QVERIFY(slow.connectTo(port("broadcast")) && slow.logon(userId, ticket));
        // Keep the kernel's buffers small so that the backlog lands in ours.
        const int small = 4096;
        ::setsockopt(int(slow.socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // A one-byte read buffer keeps Qt from pulling data off the socket as it arrives.
        slow.socket.setReadBufferSize(1);
        RoomResult::EnterRoomBroadcast big;
        big.set_nickname(std::string(60000, 'x'));
        int sent = 0;
        // Sends 60000-byte broadcasts to the user until the server has no broadcast connection for
        // it, at most 400 times. sent adds up each send's returned count.
        for (int i = 0; i < 400 && m_sim.broadcastConnections(userId) > 0; ++i)
            sent += m_sim.sendBroadcast(YSimTarget::user(userId), big);
        QCOMPARE(m_sim.broadcastConnections(userId), 0);
        // Fewer than 400 sends shows the connection was dropped before the loop ran out.
        QVERIFY(sent < 400);
        // Everyone else is still served.
        SimHttpClient other(port("business"));
        QVERIFY(!other.signIn("viewer04", "viewer123").isEmpty());
    }

    void offlineUnbindsBroadcastAndEndsTicket()
    {
        SimHttpClient http(port("business"));
        QString ticket;
        const QString userId = http.signIn("viewer05", "viewer123", &ticket);
        SimTcpClient tcp;
        QVERIFY(tcp.connectTo(port("broadcast")) && tcp.logon(userId, ticket));
        QCOMPARE(m_sim.broadcastConnections(userId), 1);
        // Signing off must close the bound broadcast connection and end the ticket.
        QCOMPARE(int(http.post("UserCmd.offline", UserCmd::offline()).state), 1);
        QVERIFY(tcp.waitClosed());
        QCOMPARE(m_sim.broadcastConnections(userId), 0);
        // The ended sign-in's ticket opens no broadcast connection any more.
        SimTcpClient again;
        QVERIFY(again.connectTo(port("broadcast")));
        QVERIFY(!again.logon(userId, ticket));
        // Nor does a ticket whose session has run out.
        SimHttpClient second(port("business"));
        QString ticket2;
        QVERIFY(!second.signIn("viewer05", "viewer123", &ticket2).isEmpty());
        // Ends the fresh session on the server directly, without signing off.
        m_sim.expireSessions(userId);
        SimTcpClient expired;
        QVERIFY(expired.connectTo(port("broadcast")));
        QVERIFY(!expired.logon(userId, ticket2));
    }

    // Each row gives the headers, the control call, its JSON body and the status expected. Only
    // the last row is accepted.
    void controlEndpointRefuses_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("status");
        const QByteArray own = "Host: 127.0.0.1\r\n";
        QTest::newRow("foreign Host") << QByteArray("Host: evil.example:80\r\n") << QByteArray("clear")
                                      << QByteArray("{}") << QByteArray("403");
        QTest::newRow("no Host") << QByteArray() << QByteArray("clear") << QByteArray("{}") << QByteArray("403");
        // An Origin header is refused even when it names 127.0.0.1.
        QTest::newRow("any Origin") << own + "Origin: http://127.0.0.1\r\n" << QByteArray("clear")
                                    << QByteArray("{}") << QByteArray("403");
        QTest::newRow("user id a number") << own << QByteArray("expire-session")
                                          << QByteArray("{\"userId\": 10010001}") << QByteArray("400");
        QTest::newRow("user id a list") << own << QByteArray("drop-broadcast")
                                        << QByteArray("{\"userId\": []}") << QByteArray("400");
        // A delay of INT_MAX ms lies beyond the allowed bound.
        QTest::newRow("delay beyond its bound") << own << QByteArray("delay")
                                                << QByteArray("{\"target\": \"*\", \"ms\": 2147483647}")
                                                << QByteArray("400");
        QTest::newRow("delay as text") << own << QByteArray("delay")
                                       << QByteArray("{\"target\": \"*\", \"ms\": \"5\"}") << QByteArray("400");
        QTest::newRow("own Host, right types") << own << QByteArray("clear") << QByteArray("{}")
                                               << QByteArray("200");
    }
    void controlEndpointRefuses()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, status);
        // Host, when present, comes from the row's headers. Content-Length matches the body, so
        // each request is complete.
        const QByteArray request = "POST /control/" + call + " HTTP/1.1\r\n" + headers
                                   + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const QByteArray got = exchange(port("control"), request);
        QVERIFY2(got.startsWith("HTTP/1.1 " + status), got.left(120).constData());
    }

    void delaysSumWithoutOverflow()
    {
        YSimFaults faults;
        // Two delays of INT_MAX, one for every call and one for the login itself, would overflow
        // an int if added. The total must be held at kMaxDelayMs.
        faults.add("*", YSimFaults::Delay, INT_MAX, -1);
        faults.add("UserCmd.login", YSimFaults::Delay, INT_MAX, -1);
        YSimHttpReply reply;
        QVERIFY(!faults.apply("UserCmd.login", "/yanto", &reply));
        QCOMPARE(reply.delayMs, YSimFaults::kMaxDelayMs);
    }

    void logLinesEscapeControlCharacters()
    {
        // ESC, CR, LF and the backslash become \xNN escapes, so a logged path carries no terminal
        // control codes or line breaks, while printable characters stay as they are.
        QCOMPARE(ySimEscapeForLog("/a\x1b[2Jb\r\n\\"), QStringLiteral("/a\\x1b[2Jb\\x0d\\x0a\\x5c"));
    }

    void databaseIsPrivate()
    {
        QTemporaryDir dir;
        YSimConfig c = limitedConfig();
        // Control is off and the data lives in a temporary directory, so this second server does
        // not touch the shared one.
        c.controlEnabled = false;
        c.dataDir = dir.path();
        YSimServer sim;
        QVERIFY(sim.start(c));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath("yanto-sim.sqlite")).constData(), &st), 0);
        // The permission bits must be exactly 0600: read and write for the owner only.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }
};

QTEST_GUILESS_MAIN(TestSimLimits)
#include "tst_simlimits.moc"
