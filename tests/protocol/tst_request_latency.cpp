// Business requests on a kept-alive connection against servers that acknowledge as
// ordinary servers do, with delayed ACKs. A POST whose body leaves after its header
// waits about 40 ms for the server's ACK; ours must not.
//
// Runs with the deploy folder as working directory (message definitions, id map).

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "YHttpComm.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YSimServer.h"
#include "YTestPeers.h"
#include "YantoServerComm.h"

namespace {

constexpr int kRounds = 20;

// Median wall time of kRounds calls of one request, after one that opens the connection.
double medianMs(const std::function<bool()>& request, int* failures)
{
    *failures = request() ? 0 : 1;
    QList<double> times;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!request())
            ++*failures;
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return (times[kRounds / 2 - 1] + times[kRounds / 2]) / 2;
}

enum class Client { ServerComm, HttpComm, BareQt };
enum class Server { Simulator, QuickAckSimulator, PlainPeer };

} // namespace

Q_DECLARE_METATYPE(Client)
Q_DECLARE_METATYPE(Server)

class TstRequestLatency final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keptAliveRequestsAnswerWithinMilliseconds_data();
    void keptAliveRequestsAnswerWithinMilliseconds();

private:
    bool oneRequest(Client client, const QUrl& url);

    YSimServer m_ordinary;
    YSimServer m_quickAck;
    QNetworkAccessManager m_bare;
};

void TstRequestLatency::initTestCase()
{
    // The simulator stands for an ordinary server unless told otherwise.
    QVERIFY(!YSimConfig().quickAck);

    QVERIFY(setUpDefinitions());
    QVERIFY(loadProtoIdMap(QStringLiteral("Config/Protokey.json")));
    YSimConfig config;
    config.businessPort = 0;
    config.resourcePort = 0;
    config.broadcastPort = 0;
    config.livePort = 0;
    config.controlEnabled = false;
    config.logRequests = false;
    config.protoKeyPath = QDir::current().absoluteFilePath(QStringLiteral("Config/Protokey.json"));
    QString error;
    QVERIFY2(m_ordinary.start(config, &error), qPrintable(error));
    config.quickAck = true;
    QVERIFY2(m_quickAck.start(config, &error), qPrintable(error));
}

void TstRequestLatency::cleanupTestCase()
{
    YantoServerComm::destroyInstance();
    YHttpComm::destroyInstance();
    m_ordinary.stop();
    m_quickAck.stop();
    releaseDefinitions();
}

bool TstRequestLatency::oneRequest(Client client, const QUrl& url)
{
    QEventLoop loop;
    bool ok = false;
    switch (client) {
    case Client::ServerComm: {
        YantoServerComm::instance()->setUrl(url.toString());
        YProtoMsg msg;
        msg.create(QStringLiteral("HeartBeatCmd.proto"), QStringLiteral("HeartBeatCmd.heartBeat"));
        // No session: the server answers with its state for that, which is an answer.
        YantoServerComm::instance()
            ->send(QStringLiteral("HeartBeatCmd.heartBeat"), &msg)
            .then([&](const YantoServerResponse& r) { ok = r.status > 0; })
            .finally([&loop] { loop.quit(); });
        break;
    }
    case Client::HttpComm:
        YHttpComm::instance()->post(url, QByteArray(15, 'x'), &loop, [&](int status, QByteArray, qulonglong) {
            ok = status == 200;
            loop.quit();
        });
        break;
    case Client::BareQt: {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        QNetworkReply* reply = m_bare.post(request, QByteArray(15, 'x'));
        connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
            reply->deleteLater();
            loop.quit();
        });
        break;
    }
    }
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return ok;
}

void TstRequestLatency::keptAliveRequestsAnswerWithinMilliseconds_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<Server>("server");
    QTest::addColumn<bool>("fast"); // median under 10 ms, or held by the delayed ACK (over 30 ms)

    QTest::newRow("request client, simulator as an ordinary server") << Client::ServerComm << Server::Simulator << true;
    QTest::newRow("transport, plain peer") << Client::HttpComm << Server::PlainPeer << true;
    // What the figures compare against, and proof that the simulator's default is
    // the ordinary behaviour: Qt's own POST stalls there, not with quick ACKs.
    QTest::newRow("Qt's own post, simulator as an ordinary server") << Client::BareQt << Server::Simulator << false;
    QTest::newRow("Qt's own post, simulator with quick ACKs") << Client::BareQt << Server::QuickAckSimulator << true;
}

void TstRequestLatency::keptAliveRequestsAnswerWithinMilliseconds()
{
    QFETCH(Client, client);
    QFETCH(Server, server);
    QFETCH(bool, fast);

    YTestHttpPeer peer;
    QUrl url;
    switch (server) {
    case Server::Simulator:
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_ordinary.ports().business));
        break;
    case Server::QuickAckSimulator:
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_quickAck.ports().business));
        break;
    case Server::PlainPeer:
        QVERIFY(peer.listen());
        url = peer.url(QStringLiteral("/yanto"));
        break;
    }

    int failures = 0;
    const double median = medianMs([&] { return oneRequest(client, url); }, &failures);
    qInfo("median of %d requests: %.2f ms", kRounds, median);
    QCOMPARE(failures, 0);
    if (fast)
        QVERIFY2(median < 10, qPrintable(QStringLiteral("median %1 ms").arg(median)));
    else
        QVERIFY2(median > 30, qPrintable(QStringLiteral("median %1 ms").arg(median)));
    if (server == Server::PlainPeer)
        QCOMPARE(peer.connectionCount(), 1); // every request on the one kept-alive connection
}

QTEST_GUILESS_MAIN(TstRequestLatency)
#include "tst_request_latency.moc"
