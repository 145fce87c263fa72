// YHttpComm against a small HTTP peer on loopback.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "YHttpComm.h"
#include "YTestLogCapture.h"
#include "YTestPeers.h"
#include "YantoPromiseError.h"

namespace {



// Records what the client delivers; a slot of each signature the client may call.
class Receiver final : public QObject
{
    Q_OBJECT

public:
    // One delivery: args is 2 or 3 depending on which slot ran, and id stays 0 for the
    // two-argument slot.
    struct Call
    {
        int args = 0;
        int status = 0;
        QByteArray body;
        qulonglong id = 0;
    };
    QList<Call> calls;

public slots:
    // Requests name these slots as strings, so "sltTwo" and "sltThree" must match them.
    void sltTwo(int nHttpStatus, QByteArray body) { calls.append({2, nHttpStatus, body, 0}); }
    void sltThree(int nHttpStatus, QByteArray body, qulonglong id)
    {
        calls.append({3, nHttpStatus, body, id});
    }
};


// A port on loopback that refuses connections.
quint16 closedPort()
{
    // The server binds a free loopback port, and its destructor closes it on return, so connecting
    // to that port is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class TstHttpComm final : public QObject
{
    Q_OBJECT

private slots:
    // instance() makes a new client after cleanup destroyed the last one, and the timeout is reset
    // because some tests shorten it.
    void init() { YHttpComm::instance()->setTimeoutMs(YHttpComm::DefaultTimeoutMs); }
    void cleanup() { YHttpComm::destroyInstance(); }

    void callbackRequestCarriesHeadersAndDelivers_data();
    void callbackRequestCarriesHeadersAndDelivers();
    void httpErrorStatusReachesReceiverWithBody_data();
    void httpErrorStatusReachesReceiverWithBody();
    void refusedConnectionGivesMinus200();
    void parameterErrorsSendNothing_data();
    void parameterErrorsSendNothing();
    void timeoutDeliversOnce();
    void answerBeforeTimeoutIsDeliveredNormally();
    void concurrentRequestsKeepTheirIds();
    void receiverGoneBeforeAnswerIsSkipped_data();
    void receiverGoneBeforeAnswerIsSkipped();
    void destroyWithPendingRequestIsQuiet();
    void promiseGetResolvesWithBody();
    void promiseGetRejectsWithNetworkError_data();
    void promiseGetRejectsWithNetworkError();

    void postsShareOneKeptAliveConnection();
    void connectionClosedUnderARequestIsRetriedOnce_data();
    void connectionClosedUnderARequestIsRetriedOnce();
    void answersFramedEveryWayReachTheReceiver_data();
    void answersFramedEveryWayReachTheReceiver();
    void cookiesOfAnAnswerGoWithLaterRequests();
    void moreRequestsThanConnectionsWaitTheirTurn();
    void proxiedPostsStayWithQt();
};

void TstHttpComm::callbackRequestCarriesHeadersAndDelivers_data()
{
    QTest::addColumn<bool>("isPost");
    QTest::addColumn<bool>("passId");
    QTest::addColumn<bool>("typed");
    // typed rows pass a Done callback instead of a slot name; passId selects the three-argument
    // slot.
    QTest::newRow("post with id") << true << true << false;
    QTest::newRow("post without id") << true << false << false;
    QTest::newRow("get with id") << false << true << false;
    QTest::newRow("get without id") << false << false << false;
    QTest::newRow("post, typed") << true << true << true;
    QTest::newRow("get, typed") << false << true << true;
}

void TstHttpComm::callbackRequestCarriesHeadersAndDelivers()
{
    QFETCH(bool, isPost);
    QFETCH(bool, passId);
    QFETCH(bool, typed);

    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    // A handler returning true answers at once with what it put in a; returning false holds the
    // request until answer() is called.
    peer.setHandler([](const YTestHttpRequest& r, YTestHttpAnswer* a) {
        a->body = "answer:" + r.body;
        return true;
    });
    Receiver receiver;
    const QString slot = passId ? QStringLiteral("sltThree") : QStringLiteral("sltTwo");
    // The body holds a NUL and 0xff, so it must pass through byte for byte.
    const QByteArray body("\x00\x01\x02\xff", 4);

    // A GET logs a debug line starting with "HTTP-Get "; ignoreMessage keeps it quiet and fails
    // the test if it never comes.
    if (!isPost)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^HTTP-Get ")));
    const QUrl url = peer.url(QStringLiteral("/yanto"));
    // The typed callback always ends in sltThree, so its Call has 3 args; every typed row also
    // sets passId.
    const YHttpComm::Done done = [&receiver](int status, QByteArray answer, qulonglong requestId) {
        receiver.sltThree(status, answer, requestId);
    };
    qulonglong id = 0;
    if (typed) {
        id = isPost ? YHttpComm::instance()->post(url, body, &receiver, done)
                    : YHttpComm::instance()->get(url, &receiver, done);
    } else {
        id = isPost ? YHttpComm::instance()->post(url, body, &receiver, slot, passId)
                    : YHttpComm::instance()->get(url, &receiver, slot, passId);
    }
    // A nonzero id means the request was accepted; parameterErrorsSendNothing shows that 0 means
    // rejection.
    QVERIFY(id != 0);
    // Delivery is queued: nothing can have arrived inside the call.
    QVERIFY(receiver.calls.isEmpty());

    QTRY_COMPARE(receiver.calls.size(), 1);
    QCOMPARE(peer.requests().size(), 1);
    const YTestHttpRequest& sent = peer.requests().first();
    QCOMPARE(sent.method, isPost ? QByteArray("POST") : QByteArray("GET"));
    QCOMPARE(sent.target, QByteArray("/yanto"));
    // Header names are compared lower-case. A GET carries the same content type as a POST.
    QCOMPARE(sent.headers.value("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(sent.headers.value("user-agent"), QByteArray("YantoDesktop"));
    QCOMPARE(sent.body, isPost ? body : QByteArray());

    const Receiver::Call call = receiver.calls.first();
    QCOMPARE(call.args, passId ? 3 : 2);
    QCOMPARE(call.status, 200);
    QCOMPARE(call.body, "answer:" + sent.body);
    if (passId)
        QCOMPARE(call.id, id);
    // The pending count may drop after delivery, so it is polled.
    QTRY_COMPARE(YHttpComm::instance()->pendingCount(), 0);
}

void TstHttpComm::httpErrorStatusReachesReceiverWithBody_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
}

void TstHttpComm::httpErrorStatusReachesReceiverWithBody()
{
    QFETCH(int, status);
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([status](const YTestHttpRequest&, YTestHttpAnswer* a) {
        *a = {status, "error page"};
        return true;
    });
    Receiver receiver;

    const qulonglong id = YHttpComm::instance()->post(peer.url(), "x", &receiver, "sltThree", true);
    QTRY_COMPARE(receiver.calls.size(), 1);
    // An error status still comes through the receiver with its body, not as a failure.
    QCOMPARE(receiver.calls.first().status, status);
    QCOMPARE(receiver.calls.first().body, QByteArray("error page"));
    QCOMPARE(receiver.calls.first().id, id);
}

void TstHttpComm::refusedConnectionGivesMinus200()
{
    Receiver receiver;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/yanto").arg(closedPort()));
    QTest::ignoreMessage(QtWarningMsg, "response get http status failed");
    const qulonglong id = YHttpComm::instance()->post(url, "x", &receiver, "sltThree", true);
    QVERIFY(id != 0);
    QTRY_COMPARE(receiver.calls.size(), 1);
    // A transport failure is reported as -200, with an empty body and the request's id, after
    // logging the warning.
    QCOMPARE(receiver.calls.first().status, -200);
    QVERIFY(receiver.calls.first().body.isEmpty());
    QCOMPARE(receiver.calls.first().id, id);
}

void TstHttpComm::parameterErrorsSendNothing_data()
{
    QTest::addColumn<bool>("isPost");
    QTest::addColumn<bool>("withReceiver");
    QTest::addColumn<QString>("slot");
    QTest::newRow("post, empty slot") << true << true << QString();
    QTest::newRow("post, no receiver") << true << false << QStringLiteral("sltTwo");
    QTest::newRow("get, empty slot") << false << true << QString();
    QTest::newRow("get, no receiver") << false << false << QStringLiteral("sltTwo");
}

void TstHttpComm::parameterErrorsSendNothing()
{
    QFETCH(bool, isPost);
    QFETCH(bool, withReceiver);
    QFETCH(QString, slot);

    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    Receiver receiver;
    QObject* target = withReceiver ? &receiver : nullptr;
    // The warning text is the same for get and post.
    QTest::ignoreMessage(QtWarningMsg, "post para error");
    const qulonglong id = isPost ? YHttpComm::instance()->post(peer.url(), "x", target, slot, false)
                                 : YHttpComm::instance()->get(peer.url(), target, slot, false);
    // Id 0 means nothing was sent and nothing was queued; the 100 ms wait gives any late send time
    // to show.
    QCOMPARE(id, 0ULL);
    QTest::qWait(100);
    QVERIFY(peer.requests().isEmpty());
    QVERIFY(receiver.calls.isEmpty());
    QCOMPARE(YHttpComm::instance()->pendingCount(), 0);
}

void TstHttpComm::timeoutDeliversOnce()
{
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([](const YTestHttpRequest&, YTestHttpAnswer*) { return false; }); // never answers
    Receiver receiver;
    YHttpComm::instance()->setTimeoutMs(100);

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("HTTP请求超时，主动放弃$")));
    QTest::ignoreMessage(QtWarningMsg, "response get http status failed");
    QElapsedTimer clock;
    clock.start();
    const qulonglong id = YHttpComm::instance()->post(peer.url(), "x", &receiver, "sltThree", true);
    QTRY_COMPARE(receiver.calls.size(), 1);
    // Allows 10 ms of timer slack under the 100 ms timeout.
    QVERIFY(clock.elapsed() >= 90);
    QCOMPARE(receiver.calls.first().status, -200);
    QVERIFY(receiver.calls.first().body.isEmpty());
    QCOMPARE(receiver.calls.first().id, id);

    // A second request started now times out later than any repeat of the first.
    Receiver later;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("HTTP请求超时，主动放弃$")));
    QTest::ignoreMessage(QtWarningMsg, "response get http status failed");
    YHttpComm::instance()->post(peer.url(), "y", &later, "sltThree", true);
    QTRY_COMPARE(later.calls.size(), 1);
    // The first receiver still has one call, so a timeout delivers only once.
    QCOMPARE(receiver.calls.size(), 1);
    // Each post reached the peer once; neither was sent again.
    QCOMPARE(peer.requests().size(), 2);
}

void TstHttpComm::answerBeforeTimeoutIsDeliveredNormally()
{
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([&peer](const YTestHttpRequest& r, YTestHttpAnswer*) {
        const int id = r.id;
        // The answer comes after 100 ms, well under the 600 ms timeout.
        QTimer::singleShot(100, &peer, [&peer, id] { peer.answer(id, {200, "late but in time"}); });
        return false;
    });
    Receiver receiver;
    YHttpComm::instance()->setTimeoutMs(600);
    // Records log lines so the absence of the timeout text can be checked.
    YTestLogCapture log;

    YHttpComm::instance()->post(peer.url(), "x", &receiver, "sltTwo", false);
    QTRY_COMPARE(receiver.calls.size(), 1);
    QCOMPARE(receiver.calls.first().status, 200);
    QCOMPARE(receiver.calls.first().body, QByteArray("late but in time"));
    QVERIFY(!YTestLogCapture::contains(QStringLiteral("HTTP请求超时，主动放弃")));

    // The guard of a request that gets no answer, started after the first,
    // gives up after the first's guard would have: that one alone is logged.
    Receiver unanswered;
    peer.setHandler([](const YTestHttpRequest &, YTestHttpAnswer *) { return false; });
    QTest::ignoreMessage(QtWarningMsg, "response get http status failed");
    YHttpComm::instance()->post(peer.url(), "y", &unanswered, "sltTwo", false);
    // The 600 ms timeout plus a wide margin.
    QTRY_COMPARE_WITH_TIMEOUT(unanswered.calls.size(), 1, 5000);
    QCOMPARE(unanswered.calls.first().status, -200);
    QCOMPARE(receiver.calls.size(), 1);
    // Only the unanswered request timed out; the answered one's guard logged nothing.
    QCOMPARE(YTestLogCapture::count(QStringLiteral("HTTP请求超时，主动放弃")), 1);
}

void TstHttpComm::concurrentRequestsKeepTheirIds()
{
    // The first request is held until the second arrived, so answers come back swapped.
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([](const YTestHttpRequest&, YTestHttpAnswer*) { return false; });
    // Once the second request has arrived, the peer answers index 1 before index 0, each with its
    // own body, so the second post's answer is delivered first.
    QObject::connect(&peer, &YTestHttpPeer::sigRequest, &peer, [&peer] {
        if (peer.requests().size() != 2)
            return;
        for (int i : {1, 0})
            peer.answer(peer.requests()[i].id, {200, peer.requests()[i].body});
    });
    Receiver receiver;
    const qulonglong first = YHttpComm::instance()->post(peer.url(), "first", &receiver, "sltThree", true);
    const qulonglong second = YHttpComm::instance()->post(peer.url(), "second", &receiver, "sltThree", true);
    QVERIFY(first != 0 && second != 0 && first != second);

    QTRY_COMPARE(receiver.calls.size(), 2);
    for (const Receiver::Call& call : qAsConst(receiver.calls))
        QCOMPARE(call.body, call.id == first ? QByteArray("first") : QByteArray("second"));
    QVERIFY(receiver.calls[0].id != receiver.calls[1].id);
}

void TstHttpComm::receiverGoneBeforeAnswerIsSkipped_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("slot by name") << false;
    QTest::newRow("typed callback") << true;
}

void TstHttpComm::receiverGoneBeforeAnswerIsSkipped()
{
    QFETCH(bool, typed);
    // Calling into the freed receiver is what the sanitizer build would catch here.
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    auto* receiver = new Receiver;
    if (typed) {
        YHttpComm::instance()->post(peer.url(), "x", receiver,
                                    [receiver](int status, QByteArray body, qulonglong id) {
                                        receiver->sltThree(status, body, id);
                                    });
    } else {
        YHttpComm::instance()->post(peer.url(), "x", receiver, "sltThree", true);
    }
    // The receiver is freed right after the post, before any answer can come.
    delete receiver;
    QTRY_COMPARE(peer.requests().size(), 1);
    // The request still leaves the pending list even though nobody receives it.
    QTRY_COMPARE(YHttpComm::instance()->pendingCount(), 0);
    // Lets any queued delivery run, so a call into the freed receiver would happen inside this
    // test.
    QTest::qWait(50);
}

void TstHttpComm::destroyWithPendingRequestIsQuiet()
{
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([](const YTestHttpRequest&, YTestHttpAnswer*) { return false; });
    Receiver receiver;
    YHttpComm::instance()->post(peer.url(), "x", &receiver, "sltThree", true);
    QTRY_COMPARE(peer.requests().size(), 1);
    // The request is held by the peer when the client is destroyed.
    YHttpComm::destroyInstance();
    QCoreApplication::sendPostedEvents(); // a delivery queued on the way out would run now
    QVERIFY(receiver.calls.isEmpty());
}

void TstHttpComm::promiseGetResolvesWithBody()
{
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([](const YTestHttpRequest&, YTestHttpAnswer* a) {
        a->body = "picture bytes";
        return true;
    });
    // Without a receiver, get logs the full URL as a debug line.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^HTTP-Get http://127.0.0.1:\\d+/pic.png$")));

    QByteArray got;
    auto promise = YHttpComm::instance()->get(peer.url(QStringLiteral("/pic.png")));
    // The test relies on wait() returning only once the chain has settled.
    promise.then([&got](const QByteArray& body) { got = body; }).wait();
    QVERIFY(promise.isFulfilled());
    QCOMPARE(got, QByteArray("picture bytes"));

    QCOMPARE(peer.requests().size(), 1);
    const YTestHttpRequest& sent = peer.requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.headers.value("content-type"), QByteArray("application/octet-stream"));
    QCOMPARE(sent.headers.value("user-agent"), QByteArray("YantoDesktop"));
}

void TstHttpComm::promiseGetRejectsWithNetworkError_data()
{
    QTest::addColumn<int>("httpStatus"); // 0: nobody listens
    QTest::addColumn<int>("errorCode");
    QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("500") << 500 << int(QNetworkReply::InternalServerError);
    QTest::newRow("refused") << 0 << int(QNetworkReply::ConnectionRefusedError);
}

void TstHttpComm::promiseGetRejectsWithNetworkError()
{
    QFETCH(int, httpStatus);
    QFETCH(int, errorCode);

    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([httpStatus](const YTestHttpRequest&, YTestHttpAnswer* a) {
        *a = {httpStatus, "nope"};
        return true;
    });
    // A status of 0 selects a refused port instead of the peer.
    const QUrl url = httpStatus ? peer.url(QStringLiteral("/pic.png"))
                                : QUrl(QStringLiteral("http://127.0.0.1:%1/pic.png").arg(closedPort()));

    YantoPromiseError error;
    bool resolved = false;
    YHttpComm::instance()
        ->get(url)
        .then([&resolved](const QByteArray&) { resolved = true; })
        .fail([&error](const YantoPromiseError& e) { error = e; })
        .wait();
    QVERIFY(!resolved);
    QCOMPARE(error.text, QStringLiteral("Http_get_error"));
    // The rejection carries a fixed text and the QNetworkReply error code as status; for example
    // 404 maps to ContentNotFoundError.
    QCOMPARE(error.status, errorCode);
}

void TstHttpComm::postsShareOneKeptAliveConnection()
{
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([](const YTestHttpRequest& r, YTestHttpAnswer* a) {
        a->body = r.body;
        return true;
    });
    Receiver receiver;
    // Each post waits for its answer before the next goes, so all four can reuse one kept-alive
    // connection.
    for (int i = 0; i < 4; ++i) {
        YHttpComm::instance()->post(peer.url(QStringLiteral("/yanto")), QByteArray::number(i), &receiver,
                                    "sltTwo", false);
        QTRY_COMPARE(receiver.calls.size(), i + 1);
        QCOMPARE(receiver.calls.last().body, QByteArray::number(i));
    }
    QCOMPARE(peer.connectionCount(), 1);

    // The server ends the idle connection (its idle time-out); the next request
    // opens a new one instead of failing on the old.
    peer.closeConnections();
    QTRY_COMPARE(peer.openConnections(), 0);
    YHttpComm::instance()->post(peer.url(QStringLiteral("/yanto")), "after", &receiver, "sltTwo", false);
    QTRY_COMPARE(receiver.calls.size(), 5);
    QCOMPARE(receiver.calls.last().status, 200);
    QCOMPARE(receiver.calls.last().body, QByteArray("after"));
    // Connections are numbered by the peer, so 2 means a new connection was opened.
    QCOMPARE(peer.requests().last().connection, 2);
}

void TstHttpComm::connectionClosedUnderARequestIsRetriedOnce_data()
{
    // Request ids count from 1 within a test. Row {2}: the second request is dropped on a reused
    // connection, sent again as 3 and answered. Row {2, 3}: the repeat is dropped too, and no
    // third try follows. Row {1}: the only post goes first on a new connection and is not
    // repeated.
    QTest::addColumn<QList<int>>("dropped"); // requests the server closes on instead of answering
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requestsSeen");
    // The kept-alive connection closes just as the second request arrives: it goes
    // again on a new connection, as Qt's own client does.
    QTest::newRow("reused connection: sent again") << QList<int>{2} << 200 << 3;
    QTest::newRow("fails on the new one too: given up") << QList<int>{2, 3} << -200 << 3;
    // Nothing was kept alive: no second try (the server may have acted on it).
    QTest::newRow("new connection: not sent again") << QList<int>{1} << -200 << 1;
}

void TstHttpComm::connectionClosedUnderARequestIsRetriedOnce()
{
    QFETCH(QList<int>, dropped);
    QFETCH(int, status);
    QFETCH(int, requestsSeen);

    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([&peer, dropped](const YTestHttpRequest& r, YTestHttpAnswer* a) {
        if (dropped.contains(r.id)) {
            // The close runs on a zero timer so the handler returns first; the client then sees
            // the connection end with no answer.
            QTimer::singleShot(0, &peer, [&peer] { peer.closeConnections(); });
            return false;
        }
        a->body = r.body;
        return true;
    });
    Receiver receiver;
    // Warms up a kept-alive connection, unless the row wants the drop on a new one.
    if (!dropped.contains(1)) {
        YHttpComm::instance()->post(peer.url(), "first", &receiver, "sltTwo", false);
        QTRY_COMPARE(receiver.calls.size(), 1);
        receiver.calls.clear();
    }
    if (status != 200)
        QTest::ignoreMessage(QtWarningMsg, "response get http status failed");
    YHttpComm::instance()->post(peer.url(), "second", &receiver, "sltTwo", false);
    QTRY_COMPARE(receiver.calls.size(), 1);
    QCOMPARE(receiver.calls.first().status, status);
    QCOMPARE(receiver.calls.first().body, status == 200 ? QByteArray("second") : QByteArray());
    // Gives any extra retry time to reach the peer before the count is checked.
    QTest::qWait(50);
    QCOMPARE(peer.requests().size(), requestsSeen);
}

void TstHttpComm::answersFramedEveryWayReachTheReceiver_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("thenClose");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The chunks of 4 and 3 bytes join into "chunked", and the zero chunk ends the body.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "4\r\nchun\r\n3\r\nked\r\n0\r\n\r\n")
                             << false << 200 << QByteArray("chunked");
    // HTTP/1.0 with no length: the body runs until the connection closes.
    QTest::newRow("to the end of the connection") << QByteArray("HTTP/1.0 200 OK\r\n\r\nuntil closed") << true << 200
                                                  << QByteArray("until closed");
    // The interim 100 answer is skipped; the final 500 and its 3-byte body are delivered.
    QTest::newRow("after 100 Continue") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Oops\r\n"
                                                      "Content-Length: 3\r\n\r\nbad")
                                        << false << 500 << QByteArray("bad");
    QTest::newRow("not HTTP") << QByteArray("garbage\r\n\r\n") << false << -200 << QByteArray();
    // Content-Length promises 10 bytes but only 3 come before the close, so the answer fails
    // instead of yielding a partial body.
    QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << true << -200
                               << QByteArray();
    QTest::newRow("closed without a word") << QByteArray() << true << -200 << QByteArray();
}

void TstHttpComm::answersFramedEveryWayReachTheReceiver()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, thenClose);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // A raw TCP peer, so the exact answer bytes of each row are written as given.
    YTestTcpPeer peer;
    QVERIFY(peer.listen());
    Receiver receiver;
    const QByteArray sent("request body");
    if (status == -200)
        QTest::ignoreMessage(QtWarningMsg, "response get http status failed");
    YHttpComm::instance()->post(QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(peer.port())), sent, &receiver,
                                "sltTwo", false);
    QVERIFY(peer.waitForConnections(1));
    QVERIFY(peer.waitForReceived(sent.size()));
    // The whole request body must have arrived before answering, or the answer could come ahead of
    // the request.
    QTRY_VERIFY(peer.received().endsWith(sent));
    if (!answer.isEmpty())
        peer.send(answer);
    if (thenClose)
        peer.dropClient();
    QTRY_COMPARE(receiver.calls.size(), 1);
    QCOMPARE(receiver.calls.first().status, status);
    QCOMPARE(receiver.calls.first().body, body);
}

void TstHttpComm::cookiesOfAnAnswerGoWithLaterRequests()
{
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([](const YTestHttpRequest& r, YTestHttpAnswer* a) {
        if (r.id == 1)
            a->headers = {{"Set-Cookie", "YSESSION=abc123; Path=/; HttpOnly"}, {"Set-Cookie", "lang=zh; Path=/"}};
        return true;
    });
    Receiver receiver;
    YHttpComm::instance()->post(peer.url(QStringLiteral("/yanto")), "logon", &receiver, "sltTwo", false);
    QTRY_COMPARE(receiver.calls.size(), 1);
    QVERIFY(!peer.requests().first().headers.contains("cookie"));

    YHttpComm::instance()->post(peer.url(QStringLiteral("/yanto")), "next", &receiver, "sltTwo", false);
    QTRY_COMPARE(receiver.calls.size(), 2);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^HTTP-Get ")));
    YHttpComm::instance()->get(peer.url(QStringLiteral("/table")), &receiver, "sltTwo", false);
    QTRY_COMPARE(receiver.calls.size(), 3);
    // Requests 1 and 2, a POST and a GET, must both carry both cookies. Their order in the header
    // is not fixed, so the names are sorted.
    for (int i : {1, 2}) {
        const QList<QByteArray> cookies = peer.requests()[i].headers.value("cookie").split(';');
        QStringList names;
        for (const QByteArray& c : cookies)
            names << QString::fromLatin1(c.trimmed());
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("YSESSION=abc123"), QStringLiteral("lang=zh")}));
    }
}

void TstHttpComm::moreRequestsThanConnectionsWaitTheirTurn()
{
    YTestHttpPeer peer;
    QVERIFY(peer.listen());
    peer.setHandler([](const YTestHttpRequest&, YTestHttpAnswer*) { return false; });
    Receiver receiver;
    QHash<qulonglong, QByteArray> sent;
    for (int i = 0; i < 10; ++i) {
        const QByteArray body = "request " + QByteArray::number(i);
        sent.insert(YHttpComm::instance()->post(peer.url(), body, &receiver, "sltThree", true), body);
    }
    // Ten posts are held unanswered; only six reach the peer, each on its own connection.
    QVERIFY(peer.waitForRequests(6));
    QTest::qWait(100);
    // Six at a time to one host, as Qt's own client; the rest wait for a free one.
    QCOMPARE(peer.requests().size(), 6);
    QCOMPARE(peer.connectionCount(), 6);

    // Requests that arrive from now on are answered at once with their own body, since last() is
    // the one that just arrived.
    QObject::connect(&peer, &YTestHttpPeer::sigRequest, &peer, [&peer](int id) {
        peer.answer(id, {200, peer.requests().last().body});
    });
    // Answering the six held requests frees connections, which lets the waiting four go.
    const QList<int> held = peer.pendingIds();
    for (int id : held) {
        for (const YTestHttpRequest& r : peer.requests()) {
            if (r.id == id)
                peer.answer(id, {200, r.body});
        }
    }
    QTRY_COMPARE(receiver.calls.size(), 10);
    for (const Receiver::Call& call : qAsConst(receiver.calls))
        QCOMPARE(call.body, sent.value(call.id));
    // Still six connections: the waiting requests reused the freed ones.
    QCOMPARE(peer.connectionCount(), 6);
}

void TstHttpComm::proxiedPostsStayWithQt()
{
    // A proxy in the way: the request goes through Qt's own client, which speaks to it.
    YTestHttpPeer proxy;
    QVERIFY(proxy.listen());
    proxy.setHandler([](const YTestHttpRequest&, YTestHttpAnswer* a) {
        a->body = "via proxy";
        return true;
    });
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    // The application proxy points at the test peer. The .invalid name cannot resolve, so an
    // answer can only come through the proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    Receiver receiver;
    YHttpComm::instance()->post(QUrl(QStringLiteral("http://business.invalid/yanto")), "x", &receiver, "sltTwo", false);
    QTRY_COMPARE(receiver.calls.size(), 1);
    QNetworkProxy::setApplicationProxy(before);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QCOMPARE(receiver.calls.first().body, QByteArray("via proxy"));
    // Through a proxy, the request target is the absolute URL.
    QCOMPARE(proxy.requests().first().target, QByteArray("http://business.invalid/yanto"));
}

QTEST_GUILESS_MAIN(TstHttpComm)
#include "tst_httpcomm.moc"
