// YantoServerComm against a small HTTP peer on loopback that speaks the server's packets.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <algorithm>
#include <memory>

#include "YDialogs.h"
#include "YHttpComm.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YTestChild.h"
#include "YTestLogCapture.h"
#include "YTestPeers.h"
#include "YantoPromiseError.h"
#include "YantoServerComm.h"

namespace {



// Reads a big-endian 16-bit value at offset at. The quint8 casts keep a char above 0x7f from being
// sign-extended. The caller must make sure at + 1 is in range.
quint16 be16(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// Request body as the server reads it: packet number, id, message.
struct WireRequest
{
    quint16 packetNumber = 0;
    quint16 protoId = 0;
    QByteArray payload;
};

// A body shorter than 4 bytes gives packet 0, id 0 and an empty payload. Example: 00 01 01 f5 08
// 16 gives packet 1, id 501 and payload 08 16.
WireRequest readRequest(const QByteArray& body)
{
    if (body.size() < 4)
        return {};
    return {be16(body, 0), be16(body, 2), body.mid(4)};
}

// Writes the six-byte header as packet number, id and state, each big-endian, then the payload:
// answer(0, 502, 1, ...) starts 00 00 01 f6 00 01.
QByteArray answer(quint16 packetNumber, quint16 protoId, quint16 state, const QByteArray& payload)
{
    QByteArray out;
    for (quint16 v : {packetNumber, protoId, state}) {
        out.append(char(v >> 8));
        out.append(char(v & 0xff));
    }
    return out + payload;
}

// echoRet { value = n } on the wire, small n only.
QByteArray echoRetPayload(int value)
{
    // 0x08 is field 1 as a varint. The value is written as one byte, which is only a valid varint
    // for 0 to 127: 42 gives 08 2a.
    return QByteArray("\x08", 1) + char(value);
}

// Returns -1 when the payload does not parse or the value cannot be read.
int echoValue(const QByteArray& payload)
{
    YProtoMsg msg;
    msg.create(QStringLiteral("TestCmd.proto"), QStringLiteral("TestCmd.echo"));
    int value = -1;
    if (!msg.parse(payload) || !msg.getInt32(QStringLiteral("value"), &value))
        return -1;
    return value;
}

// Records slot-style answers.
class SlotReceiver final : public QObject
{
    Q_OBJECT

public:
    // Holds one entry per slot call, in arrival order, so a test can check that exactly one call
    // came.
    QList<QPair<int, YProtoMsgPtr>> calls;

public slots:
    void sltAnswer(int nStatus, YProtoMsgPtr pbMsg) { calls.append({nStatus, pbMsg}); }
};

// Outcome is shared with the promise callbacks through shared_ptr, so it outlives watch. Both
// flags stay false until the event loop delivers a result.
struct Outcome
{
    bool resolved = false;
    bool rejected = false;
    YantoServerResponse response;
    YantoPromiseError error;
};

// Both delivery styles got the failed-exchange answer: status -200 and no message.
QString failedInBothStyles(const Outcome& outcome, const SlotReceiver& receiver)
{
    // The promise is checked first. The first mismatch is reported, and an empty string means both
    // styles got -200 with no message.
    if (outcome.rejected || outcome.response.status != -200 || !outcome.response.msg.isNull())
        return QStringLiteral("promise got status %1").arg(outcome.response.status);
    if (receiver.calls.size() != 1 || receiver.calls.first().first != -200
        || !receiver.calls.first().second.isNull())
        return QStringLiteral("slot got %1 calls").arg(receiver.calls.size());
    return QString();
}

// Both lambdas capture the shared pointer, so the object they fill is the one the test still holds
// after watch returns.
std::shared_ptr<Outcome> watch(QtPromise::QPromise<YantoServerResponse> promise)
{
    auto outcome = std::make_shared<Outcome>();
    promise
        .then([outcome](const YantoServerResponse& r) {
            outcome->resolved = true;
            outcome->response = r;
        })
        .fail([outcome](const YantoPromiseError& e) {
            outcome->rejected = true;
            outcome->error = e;
        });
    return outcome;
}

std::unique_ptr<YProtoMsg> echo(int value)
{
    auto msg = std::make_unique<YProtoMsg>();
    msg->create(QStringLiteral("TestCmd.proto"), QStringLiteral("TestCmd.echo"));
    msg->setInt32(QStringLiteral("value"), value);
    return msg;
}


// Working directory of a run: the fixture definitions and map, and a stand-in repair
// program that leaves a marker behind.
bool prepareWorkDir(const QString& dir)
{
    return copyTree(protocolFixture(QStringLiteral("servercomm")), dir) && installStandInRepairer(dir);
}

// Clearing the map before loading means the map holds only what the file says. Both initTestCase
// and childMain call this.
void setUpProtocol()
{
    setUpDefinitions();
    clearProtoIdMap();
    loadProtoIdMap(QStringLiteral("Config/Protokey.json"));
}

// Child run: one fatal scenario in the current directory; must not return.
int childMain(const QString& mode)
{
    // The peer answers every request with id 999, which the map does not hold, so a response-id
    // mode should end the process. request-name sends a name the map lacks.
    setUpProtocol();
    YTestHttpPeer peer;
    peer.listen();
    peer.setHandler([](const YTestHttpRequest& r, YTestHttpAnswer* a) {
        a->body = answer(readRequest(r.body).packetNumber, 999, 1, QByteArray());
        return true;
    });
    YantoServerComm::instance()->setUrl(peer.url().toString());

    auto msg = echo(1);
    if (mode == QLatin1String("response-id"))
        YantoServerComm::instance()->send(QStringLiteral("TestCmd.echo"), msg.get());
    else if (mode == QLatin1String("response-id-slot"))
        YantoServerComm::instance()->send(QStringLiteral("TestCmd.echo"), msg.get(),
                                          YantoServerComm::instance(), QStringLiteral("sltHeartBeat"));
    else if (mode == QLatin1String("request-name"))
        YantoServerComm::instance()->send(QStringLiteral("TestCmd.missing"), msg.get());
    else
        return 2;

    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

} // namespace

class TstServerComm final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outOfOrderAnswersReachTheirOwnCaller();
    void answerIsDecoded_data();
    void answerIsDecoded();
    void shortAnswerFailsAsMinus200_data();
    void shortAnswerFailsAsMinus200();
    void undecodablePayloadShowsErrorBoxAndFails();
    void timeoutResolvesWithMinus200();
    void emptyUrlFailsWithMinus200();
    void packetNumberWrapsWhileCounterGoesOn();
    void heartBeatOnlyBetweenStartAndStop();
    void fatalMapGapsEndTheProcess_data();
    void fatalMapGapsEndTheProcess();

private:
    // One request in each delivery style, so both paths see the same answer.
    void sendBothStyles(std::shared_ptr<Outcome>* outcome, SlotReceiver* receiver);

    // The peer answers every request at once with this status and body.
    void answerAll(int httpStatus, const QByteArray& reply);

    // Prepared once in initTestCase and used as the working directory for every test.
    QTemporaryDir m_dir;
    // Created fresh in init and destroyed in cleanup, so the request list starts empty for each
    // test.
    std::unique_ptr<YTestHttpPeer> m_peer;
};

void TstServerComm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(prepareWorkDir(m_dir.path()));
    QVERIFY(QDir::setCurrent(m_dir.path()));
    setUpProtocol();
    QCOMPARE(protoIdMapValue(QStringLiteral("TestCmd.echo")), QStringLiteral("501"));
}

void TstServerComm::init()
{
    m_peer = std::make_unique<YTestHttpPeer>();
    QVERIFY(m_peer->listen());
    // The default handler returns false and gives no answer at once. outOfOrder answers later, and
    // the timeout test gets no answer at all.
    m_peer->setHandler([](const YTestHttpRequest&, YTestHttpAnswer*) { return false; });
    YantoServerComm::instance()->setUrl(m_peer->url(QStringLiteral("/yanto")).toString());
}

void TstServerComm::cleanup()
{
    // Destroying both singletons gives the next test a client that numbers packets from 0 again
    // and a fresh transport. This happens before the peer goes away.
    YantoServerComm::destroyInstance();
    YHttpComm::destroyInstance();
    m_peer.reset();
    setDialogHandler(nullptr);
}

void TstServerComm::answerAll(int httpStatus, const QByteArray& reply)
{
    m_peer->setHandler([httpStatus, reply](const YTestHttpRequest&, YTestHttpAnswer* a) {
        *a = {httpStatus, reply};
        return true;
    });
}

// The same message goes out twice, first as a promise and then to the slot, so the peer sees two
// requests.
void TstServerComm::sendBothStyles(std::shared_ptr<Outcome>* outcome, SlotReceiver* receiver)
{
    auto msg = echo(5);
    *outcome = watch(YantoServerComm::instance()->send(QStringLiteral("TestCmd.echo"), msg.get()));
    YantoServerComm::instance()->send(QStringLiteral("TestCmd.echo"), msg.get(), receiver,
                                      QStringLiteral("sltAnswer"));
}

void TstServerComm::outOfOrderAnswersReachTheirOwnCaller()
{
    // Both requests are held until the second arrived; the second is answered first.
    YTestHttpPeer* peer = m_peer.get();
    // Nothing is answered until both requests have arrived. Then index 1 is answered before index
    // 0, and each answer echoes its own request's packet number and value.
    connect(peer, &YTestHttpPeer::sigRequest, peer, [peer] {
        if (peer->requests().size() != 2)
            return;
        for (int i : {1, 0}) {
            const WireRequest req = readRequest(peer->requests()[i].body);
            peer->answer(peer->requests()[i].id,
                         {200, answer(req.packetNumber, 502, 1, echoRetPayload(echoValue(req.payload)))});
        }
    });

    auto first = watch(YantoServerComm::instance()->send(QStringLiteral("TestCmd.echo"), echo(11).get()));
    auto second = watch(YantoServerComm::instance()->send(QStringLiteral("TestCmd.echo"), echo(22).get()));
    // Each caller getting its own value back, although the answers came in reverse order, shows
    // that answers are matched by packet number.
    QTRY_VERIFY(first->resolved && second->resolved);

    int value = 0;
    QCOMPARE(first->response.status, 1);
    QVERIFY(first->response.msg && first->response.msg->getInt32(QStringLiteral("value"), &value));
    QCOMPARE(value, 11);
    QCOMPARE(second->response.status, 1);
    QVERIFY(second->response.msg && second->response.msg->getInt32(QStringLiteral("value"), &value));
    QCOMPARE(value, 22);
    // Response id 502 is decoded as TestCmd.echoRet.
    QCOMPARE(second->response.msg->typeName(), QStringLiteral("TestCmd.echoRet"));

    // A fresh client numbers its packets from 0, back to back.
    // Two connections may deliver them in either order.
    QList<QByteArray> bodies;
    for (const YTestHttpRequest& r : m_peer->requests())
        bodies.append(r.body);
    // Sorting removes the arrival order. Both bodies carry id 0x01f5, which is 501, the value
    // checked in initTestCase, with packet numbers 0 and 1 and payloads for 11 and 22.
    std::sort(bodies.begin(), bodies.end());
    QCOMPARE(bodies, (QList<QByteArray>{QByteArray("\x00\x00\x01\xf5\x08\x0b", 6),
                                        QByteArray("\x00\x01\x01\xf5\x08\x16", 6)}));
}

void TstServerComm::answerIsDecoded_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasMsg");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("sessionLimit");

    // State 3 raises sigSessionTimeLimit. Id 0 gives no message. An error state with id 502 and an
    // empty payload still gives a message whose value is 0. Any HTTP status other than 200 gives
    // -200, whatever the body.
    QTest::newRow("success with message") << 200 << answer(0, 502, 1, echoRetPayload(42)) << 1 << true << 42 << false;
    QTest::newRow("state 3 with message") << 200 << answer(0, 502, 3, echoRetPayload(7)) << 3 << true << 7 << true;
    QTest::newRow("id 0, state 1 (6 bytes)") << 200 << answer(0, 0, 1, QByteArray()) << 1 << false << 0 << false;
    QTest::newRow("id 0, state 3") << 200 << answer(0, 0, 3, QByteArray()) << 3 << false << 0 << true;
    QTest::newRow("error state") << 200 << answer(0, 502, 4001, QByteArray()) << 4001 << true << 0 << false;
    QTest::newRow("http 404") << 404 << answer(0, 502, 1, echoRetPayload(1)) << -200 << false << 0 << false;
    QTest::newRow("http 500") << 500 << QByteArray("oops") << -200 << false << 0 << false;
}

void TstServerComm::answerIsDecoded()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, hasMsg);
    QFETCH(int, value);
    QFETCH(bool, sessionLimit);

    answerAll(httpStatus, body);
    QStringList events;
    connect(YantoServerComm::instance(), &YantoServerComm::sigSessionTimeLimit, this,
            [&events] { events << QStringLiteral("limit"); });
    // Each of the two requests logs the warning once.
    if (httpStatus != 200) {
        QTest::ignoreMessage(QtWarningMsg, "HTTP请求出错");
        QTest::ignoreMessage(QtWarningMsg, "HTTP请求出错");
    }

    std::shared_ptr<Outcome> outcome;
    SlotReceiver receiver;
    sendBothStyles(&outcome, &receiver);
    QTRY_VERIFY(outcome->resolved && receiver.calls.size() == 1);
    QVERIFY(!outcome->rejected);

    const QList<QPair<int, YProtoMsgPtr>> results{{outcome->response.status, outcome->response.msg},
                                                  receiver.calls.first()};
    for (const auto& result : results) {
        QCOMPARE(result.first, status);
        QCOMPARE(!result.second.isNull(), hasMsg);
        if (hasMsg) {
            int got = -1;
            QVERIFY(result.second->getInt32(QStringLiteral("value"), &got));
            QCOMPARE(got, value);
        }
    }
    // Two requests, so a session-limit row expects two signals.
    QCOMPARE(events.size(), sessionLimit ? 2 : 0);
}

void TstServerComm::shortAnswerFailsAsMinus200_data()
{
    // Every row is shorter than the six-byte header.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("1 byte") << QByteArray("\x01", 1);
    QTest::newRow("5 bytes") << QByteArray("\x00\x00\x00\x00\x00", 5);
}

void TstServerComm::shortAnswerFailsAsMinus200()
{
    QFETCH(QByteArray, body);
    answerAll(200, body);
    QTest::ignoreMessage(QtWarningMsg, "UnPackagedMessage size less than six");
    QTest::ignoreMessage(QtWarningMsg, "UnPackagedMessage size less than six");

    std::shared_ptr<Outcome> outcome;
    SlotReceiver receiver;
    sendBothStyles(&outcome, &receiver);
    // Waits until both requests have reached the peer before checking the outcome.
    QTRY_COMPARE(m_peer->requests().size(), 2);
    QTRY_VERIFY(outcome->resolved && receiver.calls.size() == 1);
    const QString differs = failedInBothStyles(*outcome, receiver);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TstServerComm::undecodablePayloadShowsErrorBoxAndFails()
{
    YDialogRecorder recorder;
    setDialogHandler(&recorder);
    // A varint cut short can not be decoded.
    answerAll(200, answer(0, 502, 1, QByteArray("\x08\x80", 2)));

    std::shared_ptr<Outcome> outcome;
    SlotReceiver receiver;
    sendBothStyles(&outcome, &receiver);
    // One critical box per request, and the exchange still fails as -200.
    QTRY_COMPARE(recorder.requests().size(), 2);
    for (const YDialogRequest& box : recorder.requests()) {
        QCOMPARE(box.kind, YDialogKind::Critical);
        QCOMPARE(box.title, QStringLiteral("错误"));
        QCOMPARE(box.text, QStringLiteral("反序列化失败，请开发人员检查通讯或代码。"));
    }
    QTRY_VERIFY(outcome->resolved && receiver.calls.size() == 1);
    const QString differs = failedInBothStyles(*outcome, receiver);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TstServerComm::timeoutResolvesWithMinus200()
{
    // The default handler never answers, so both requests run past the 100 ms timeout.
    YHttpComm::instance()->setTimeoutMs(100);
    std::shared_ptr<Outcome> outcome;
    SlotReceiver receiver;
    sendBothStyles(&outcome, &receiver);
    QTRY_VERIFY(outcome->resolved && receiver.calls.size() == 1);
    const QString differs = failedInBothStyles(*outcome, receiver);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TstServerComm::emptyUrlFailsWithMinus200()
{
    YantoServerComm::instance()->setUrl(QString());
    std::shared_ptr<Outcome> outcome;
    SlotReceiver receiver;
    sendBothStyles(&outcome, &receiver);
    // With no URL, both styles still get -200, and the promise resolves instead of being rejected.
    QTRY_VERIFY(outcome->resolved && receiver.calls.size() == 1);
    QVERIFY(!outcome->rejected);
    QCOMPARE(outcome->response.status, -200);
    QCOMPARE(receiver.calls.first().first, -200);
}

// The counter starts at 65535: the first send goes out as 65535, the second carries 65536 on the
// wire as its low 16 bits, which is 0, and the counter ends at 65537. The handler echoes the
// packet number, so both answers match their requests.
void TstServerComm::packetNumberWrapsWhileCounterGoesOn()
{
    m_peer->setHandler([](const YTestHttpRequest& r, YTestHttpAnswer* a) {
        a->body = answer(readRequest(r.body).packetNumber, 0, 1, QByteArray());
        return true;
    });
    YantoServerComm::instance()->setPacketCounterForTesting(65535);
    YTestLogCapture log;

    auto a = watch(YantoServerComm::instance()->send(QStringLiteral("TestCmd.echo"), echo(1).get()));
    auto b = watch(YantoServerComm::instance()->send(QStringLiteral("TestCmd.echo"), echo(2).get()));
    QTRY_VERIFY(a->resolved && b->resolved);

    QCOMPARE(m_peer->requests().size(), 2);
    // The two posts may travel on two connections and arrive in either order: tell
    // them apart by their message.
    QHash<QByteArray, quint16> numberOf;
    for (const YTestHttpRequest& r : m_peer->requests())
        numberOf.insert(readRequest(r.body).payload, readRequest(r.body).packetNumber);
    // The default of 1 equals neither expected number, so a missing entry fails the comparison.
    QCOMPARE(numberOf.value(echo(1)->serialize(), 1), quint16(65535));
    QCOMPARE(numberOf.value(echo(2)->serialize(), 1), quint16(0));
    QCOMPARE(YantoServerComm::instance()->packetCounter(), quint32(65537));
    // The log carries the full counter, not the 16 bits on the wire.
    QVERIFY(YTestLogCapture::matches(QStringLiteral("Send\\(.*TestCmd\\.echo.*uuid -\\s+65536\\s+protoId -\\s+501")));
}

void TstServerComm::heartBeatOnlyBetweenStartAndStop()
{
    int answered = 0;
    // The first answer has state 1 and every later one has state 5, which produces the "ok" and
    // "Error 5" log lines checked at the end.
    m_peer->setHandler([&answered](const YTestHttpRequest& r, YTestHttpAnswer* a) {
        const quint16 state = answered++ == 0 ? 1 : 5;
        a->body = answer(readRequest(r.body).packetNumber, 11, state, QByteArray());
        return true;
    });
    YTestLogCapture log;
    YantoServerComm* comm = YantoServerComm::instance();
    comm->setHeartBeatInterval(300);

    // Over a whole 300 ms interval, no heartbeat may leave before startHeartBeat is called.
    QTest::qWait(400);
    QCOMPARE(m_peer->requests().size(), 0);

    // Sign-in starts it again after every re-logon.
    QElapsedTimer clock;
    QList<qint64> arrivals;
    QObject scope; // ends the connection with this test
    connect(m_peer.get(), &YTestHttpPeer::sigRequest, &scope, [&] { arrivals << clock.elapsed(); });
    clock.start();
    comm->startHeartBeat();
    comm->startHeartBeat();
    comm->startHeartBeat();
    // Three timers would put three requests on the wire in the same tick, not
    // one an interval after the other.
    QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 2, 5000);
    // 200 ms leaves slack below the 300 ms interval, but it rules out requests sent in the same
    // tick.
    QVERIFY2(arrivals.at(1) - arrivals.at(0) >= 200, qPrintable(QString::number(arrivals.at(1) - arrivals.at(0))));

    QTRY_VERIFY_WITH_TIMEOUT(m_peer->requests().size() >= 3, 10000);
    for (const YTestHttpRequest& r : m_peer->requests()) {
        // Each heartbeat request carries id 10 with an empty payload. The answers use id 11.
        QCOMPARE(readRequest(r.body).protoId, quint16(10));
        QVERIFY(readRequest(r.body).payload.isEmpty());
    }

    comm->stopHeartBeat();
    QTRY_COMPARE(YHttpComm::instance()->pendingCount(), 0); // one may still be on its way
    const int sent = m_peer->requests().size();
    // 700 ms is more than two intervals, so a timer still running would add a request.
    QTest::qWait(700);
    QCOMPARE(m_peer->requests().size(), sent);
    QVERIFY(YTestLogCapture::matches(QStringLiteral("^sltHeartBeat ok$")));
    QVERIFY(YTestLogCapture::matches(QStringLiteral("^sltHeartBeat Error 5$")));
}

void TstServerComm::fatalMapGapsEndTheProcess_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    const QString responseText = QStringLiteral(
        "找不到正确的protoID to protoName映射，可能服务器更新了协议，可能是Protokey.json文件丢失或损坏999");
    QTest::newRow("response id, promise") << QStringLiteral("response-id") << responseText;
    QTest::newRow("response id, slot") << QStringLiteral("response-id-slot") << responseText;
    QTest::newRow("request name") << QStringLiteral("request-name")
                                  << QStringLiteral("找不到正确的protoName to protoID映射，可能是Protokey.json文件丢失或损坏TestCmd.missing");
}

void TstServerComm::fatalMapGapsEndTheProcess()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);

    // Each run gets its own fresh directory, so a run cannot see files left by another run.
    QTemporaryDir dir;
    QVERIFY(prepareWorkDir(dir.path()));

    const QString differs = checkFatalChild(mode, dir.path(), text);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

YANTO_TEST_MAIN_WITH_CHILD(TstServerComm, childMain)

#include "tst_servercomm.moc"
