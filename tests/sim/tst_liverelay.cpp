// The live relay's own rules, driven by raw WebSocket clients.

#include "YLiveRelay.h"
#include "YLiveWire.h"
#include "YRelayOutQueue.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

namespace {

// Talks to the relay through a bare WebSocket; each binary message that decodes is kept in
// received, one that fails to decode is dropped, and text messages are not listened to.
struct RawClient
{
    QWebSocket socket;
    QList<YLiveWire::Message> received;

    explicit RawClient(quint16 port)
    {
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &bytes) {
            YLiveWire::Message message;
            if (YLiveWire::decode(bytes, &message, nullptr))
                received.append(message);
        });
        // open is asynchronous, so tests wait for connected() before they send.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    }
    bool connected() { return socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() { return socket.state() == QAbstractSocket::UnconnectedState; }
    void send(const YLiveWire::Message &message) { socket.sendBinaryMessage(YLiveWire::encode(message)); }
    // Signs with "ok", the only signature the verifySignature hook set up in start accepts.
    void login(const QString &userId, quint32 requestId = 1)
    {
        YLiveWire::Message message = YLiveWire::make(YLiveWire::Login, requestId);
        message.add(YLiveWire::TagUserId, userId).add(YLiveWire::TagSignature, QStringLiteral("ok"));
        send(message);
    }
    // Code of the Result answering requestId, -1 while none arrived.
    qint64 resultOf(quint32 requestId) const
    {
        // Scans everything received so far, so the result is found whatever arrived before it; the
        // first Result with that request id wins.
        for (const YLiveWire::Message &m : received) {
            qint64 code = -1;
            if (m.type == YLiveWire::Result && m.requestId == requestId && m.number(YLiveWire::TagCode, &code))
                return code;
        }
        return -1;
    }
};

// A header with no fields: version, type, then four zero bytes.
QByteArray header(quint8 version, quint8 type)
{
    return QByteArray() + char(version) + char(type) + QByteArray(4, '\0');
}

} // namespace

class TestLiveRelay : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<YLiveRelay> m_relay;
    QStringList m_log;

    // Port 0 lets the relay take a free port, read back with port(); the tests pass the sign-in
    // timeout they need.
    void start(int signInTimeoutMs)
    {
        YLiveRelayHooks hooks;
        hooks.verifySignature = [](const QString &, const QString &sig) { return sig == QLatin1String("ok"); };
        hooks.log = [this](const QString &line) { m_log.append(line); };
        m_relay = std::make_unique<YLiveRelay>(hooks);
        YLiveRelayConfig config;
        config.port = 0;
        config.signInTimeoutMs = signInTimeoutMs;
        QVERIFY(m_relay->start(config, nullptr));
    }

private slots:
    void cleanup()
    {
        // The relay is destroyed after each test, so the next one starts with a new port, no
        // connections and an empty log.
        m_relay.reset();
        m_log.clear();
    }

    void outQueue_data()
    {
        QTest::addColumn<QString>("pushes"); // m = media, c = chat, each 100 bytes
        QTest::addColumn<int>("written");     // bytes the socket reports sent before the last push
        QTest::addColumn<bool>("keeps");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<QString>("taken");
        // Budget 250 bytes in the socket, 300 waiting.
        QTest::newRow("fits the socket") << "cc" << 0 << true << 0 << "cc";
        QTest::newRow("third waits") << "ccc" << 0 << true << 0 << "cc";
        QTest::newRow("oldest media goes first") << "ccmmmcc" << 0 << true << 2 << "cc";
        QTest::newRow("chat alone over the limit") << "cccccc" << 0 << false << 0 << "cc";
        QTest::newRow("sent bytes make room") << "ccccc" << 200 << true << 0 << "cccc";
    }
    void outQueue()
    {
        QFETCH(QString, pushes);
        QFETCH(int, written);
        QFETCH(bool, keeps);
        QFETCH(int, dropped);
        QFETCH(QString, taken);
        YRelayOutQueue queue(250, 300);
        QString sent;
        bool ok = true;
        for (int i = 0; i < pushes.size(); ++i) {
            // written is reported just before the last push; in "ccccc", 200 bytes leave the
            // socket, so two more messages are taken, giving cccc.
            if (i == pushes.size() - 1)
                queue.written(written);
            ok = queue.push(QByteArray(100, pushes[i].toLatin1()), pushes[i] == QLatin1Char('m'));
            // take runs after every push, so sent records the order in which messages leave the
            // queue, one letter per 100-byte message.
            for (const QByteArray &bytes : queue.take())
                sent += QLatin1Char(bytes.at(0));
        }
        QCOMPARE(ok, keeps);
        QCOMPARE(queue.droppedMedia(), dropped);
        QCOMPARE(sent, taken);
    }

    void malformedClosesOnlyThatConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("text");
        QByteArray loginNoSig = header(1, YLiveWire::Login);
        loginNoSig += char(YLiveWire::TagUserId) + QByteArray("\0\0\0\x01", 4) + '7';
        QByteArray overlong = header(1, YLiveWire::GroupMessage);
        overlong += char(YLiveWire::TagElem) + QByteArray("\0\0\x01\0", 4) + 'x';
        QTest::newRow("shorter than a header") << QByteArray("\x01\x01") << false;
        QTest::newRow("unknown version") << header(2, YLiveWire::Logout) << false;
        QTest::newRow("relay-only type") << header(1, YLiveWire::Result) << false;
        QTest::newRow("field longer than message") << overlong << false;
        QTest::newRow("login without signature") << loginNoSig << false;
        QTest::newRow("control over 16 KiB") << header(1, YLiveWire::Logout) + QByteArray(20000, '\0') << false;
        QTest::newRow("over the frame limit") << header(1, YLiveWire::VideoFrame) + QByteArray(1100000, '\0') << false;
        QTest::newRow("text message") << QByteArray("hello") << true;
    }
    void malformedClosesOnlyThatConnection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, text);
        start(5000);
        // Two clients on one relay: good shows the relay keeps serving others while bad is cut
        // off.
        RawClient good(m_relay->port()), bad(m_relay->port());
        QTRY_VERIFY(good.connected() && bad.connected());
        good.login("1001");
        // good's login must succeed before the bad bytes go out, so its later answer cannot belong
        // to a login still in progress.
        QTRY_COMPARE(good.resultOf(1), qint64(0));
        if (text)
            bad.socket.sendTextMessage(QString::fromLatin1(bytes));
        else
            bad.socket.sendBinaryMessage(bytes);
        QTRY_VERIFY(bad.closed());
        // Only good is still counted.
        QTRY_COMPARE(m_relay->connectionCount(), 1);
        // The other connection goes on as before.
        good.send(YLiveWire::make(YLiveWire::QuitRoom, 2));
        QTRY_COMPARE(good.resultOf(2), qint64(8024));
        QVERIFY(good.connected());
        // The log check covers every row except the one over a million bytes.
        if (bytes.size() < 1000000)
            QVERIFY(!m_log.isEmpty() && m_log.last().contains(QLatin1String("closing connection")));
    }

    void silentConnectionIsClosed()
    {
        // A 150 ms sign-in timeout: silent never logs in, early does.
        start(150);
        RawClient silent(m_relay->port()), early(m_relay->port());
        QTRY_VERIFY(silent.connected() && early.connected());
        early.send(YLiveWire::make(YLiveWire::QuitRoom, 1));
        QTRY_COMPARE(early.resultOf(1), qint64(8003)); // not signed in: answered, not yet closed
        early.login("1001", 2);
        QTRY_VERIFY(silent.closed());
        QCOMPARE(early.resultOf(2), qint64(0));
        // Waits past two timeouts, so a signed-in connection that the timeout still applied to
        // would have been closed by now.
        QTest::qWait(300);
        QVERIFY(early.connected());
        QCOMPARE(m_relay->signedInCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLiveRelay)
#include "tst_liverelay.moc"
