// Request round trips over loopback: YantoServerComm::send against a bare
// QNetworkAccessManager post of the same bytes to the same peer.
//
// The peer runs on its own thread and answers every POST with a response packet that
// carries a small message, so the client side pays for the whole decode path.
//
// Argument 0: the peer acknowledges like any Linux server (delayed ACKs). Qt's own
// HTTP stack sends a POST's header and body as two segments with Nagle on, so on a
// kept-alive connection the body waits for the peer's delayed ACK: BM_BarePost/0
// costs ~40 ms. The program's transport sends a POST in one write with Nagle off and
// must not show the stall.
// Argument 1: the peer acknowledges at once (TCP_QUICKACK), which takes that stall out
// of the bare post and leaves the client's own processing visible.
//
// --ratio-check: no benchmarks; compares the request path against the ordinary peer
// with a bare post to the quick-ACK peer, requests alternating, and fails when the
// ratio of their medians passes 1.2 (the regression guard that ctest runs).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "YHttpComm.h"
#include "YLogHandler.h"
#include "YProtoFraming.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YantoServerComm.h"

namespace {

constexpr quint16 kRequestId = 501;
constexpr quint16 kResponseId = 502;

// Minimal keep-alive HTTP/1.1 server: answers each POST with a fixed response packet
// whose packet number echoes the request's.
class EchoPeer final : public QObject
{
public:
    EchoPeer(QByteArray payload, bool quickAck)
        : m_server(new QTcpServer(this)), m_payload(std::move(payload)), m_quickAck(quickAck)
    {
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 listen()
    {
        m_server->listen(QHostAddress::LocalHost, 0);
        return m_server->serverPort();
    }

private:
    void read(QTcpSocket* socket)
    {
        if (m_quickAck) {
            // Linux drops out of quick-ACK mode on its own; ask again on every read.
            const int one = 1;
            setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const int headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            int length = 0;
            const int at = buffer.indexOf("ontent-Length:", 0);
            if (at >= 0 && at < headerEnd)
                length = buffer.mid(at + 14, buffer.indexOf("\r\n", at) - at - 14).trimmed().toInt();
            if (buffer.size() < headerEnd + 4 + length)
                return;
            const QByteArray body = buffer.mid(headerEnd + 4, length);
            buffer.remove(0, headerEnd + 4 + length);

            QByteArray packet;
            packet.append(body.left(2)); // packet number
            packet.append(char(kResponseId >> 8)).append(char(kResponseId & 0xff));
            packet.append('\0').append('\1'); // state 1
            packet.append(m_payload);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: " + QByteArray::number(packet.size()) +
                          "\r\nConnection: keep-alive\r\n\r\n" + packet);
        }
    }

    QTcpServer* m_server; // a child, so that it moves to the peer's thread with it
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QByteArray m_payload;
    bool m_quickAck = false;
};

struct Environment
{
    QTemporaryDir dir;
    QThread peerThread;
    QUrl urls[2]; // by peer kind: 0 default ACK timing, 1 quick ACK
    QByteArray requestBody; // the encoded request message

    bool setUp()
    {
        if (!dir.isValid() || !QDir::setCurrent(dir.path()))
            return false;
        QDir().mkpath(QStringLiteral("protoFiles"));
        QDir().mkpath(QStringLiteral("Config"));
        QDir().mkpath(QStringLiteral("log"));
        QFile proto(QStringLiteral("protoFiles/BenchCmd.proto"));
        if (!proto.open(QIODevice::WriteOnly))
            return false;
        proto.write("syntax = \"proto2\";\npackage BenchCmd;\n"
                    "message echo { optional int32 roomId = 1; optional string text = 2; }\n"
                    "message echoRet { optional int32 roomId = 1; optional string text = 2;"
                    " repeated int32 members = 3; }\n");
        proto.close();
        QFile map(QStringLiteral("Config/Protokey.json"));
        if (!map.open(QIODevice::WriteOnly))
            return false;
        map.write("{\"BenchCmd.echo\": 501, \"BenchCmd.echoRet\": 502}");
        map.close();
        setUpDefinitions();
        if (!loadProtoIdMap(QStringLiteral("Config/Protokey.json")))
            return false;

        YProtoMsg request;
        fillRequest(&request);
        requestBody = request.serialize();

        YProtoMsg response;
        response.create(QStringLiteral("BenchCmd.proto"), QStringLiteral("BenchCmd.echoRet"));
        response.setInt32(QStringLiteral("roomId"), 123456);
        response.setString(QStringLiteral("text"), QStringLiteral("进入直播间成功"));
        const QByteArray payload = response.serialize();

        for (int kind : {0, 1}) {
            auto* peer = new EchoPeer(payload, kind == 1);
            const quint16 port = peer->listen();
            if (port == 0)
                return false;
            peer->moveToThread(&peerThread);
            QObject::connect(&peerThread, &QThread::finished, peer, &QObject::deleteLater);
            urls[kind] = QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(port));
        }
        peerThread.start();
        return true;
    }

    static void fillRequest(YProtoMsg* msg)
    {
        msg->create(QStringLiteral("BenchCmd.proto"), QStringLiteral("BenchCmd.echo"));
        msg->setInt32(QStringLiteral("roomId"), 123456);
        msg->setString(QStringLiteral("text"), QStringLiteral("hello"));
    }

    ~Environment()
    {
        YantoServerComm::destroyInstance();
        YHttpComm::destroyInstance();
        peerThread.quit();
        peerThread.wait();
        releaseDefinitions();
        QDir::setCurrent(QDir::tempPath());
    }
};

Environment* env = nullptr;

enum class Logging { Off, File };

// Off: no records at all. File: the program's own handler with debug records on, which
// opens, writes, flushes and closes the day's file for every record.
void applyLogging(Logging logging)
{
    if (logging == Logging::Off) {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        qInstallMessageHandler(nullptr);
    } else {
        QLoggingCategory::setFilterRules(QString());
        installLogHandler(true, false);
    }
}

// Same bytes, same headers, same peer; what is left over is the request client's cost.
void BM_BarePost(benchmark::State& state)
{
    applyLogging(Logging::Off);
    QNetworkAccessManager manager;
    QNetworkRequest request(env->urls[state.range(0)]);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArrayLiteral("YantoDesktop"));
    quint32 counter = 0;
    for (auto _ : state) {
        const QByteArray packet = packRequestBody(counter++, kRequestId, env->requestBody);
        QNetworkReply* reply = manager.post(request, packet);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        delete reply;
    }
}

// Reference: a GET has no body to hold back, so the delayed-ACK stall never hits it.
void BM_BareGet(benchmark::State& state)
{
    applyLogging(Logging::Off);
    QNetworkAccessManager manager;
    QNetworkRequest request(env->urls[state.range(0)]);
    for (auto _ : state) {
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        delete reply;
    }
}

// The transport alone: where the request client's extra time goes.
class QuitReceiver final : public QObject
{
    Q_OBJECT

public:
    QEventLoop* loop = nullptr;

public slots:
    void sltDone(int nHttpStatus, QByteArray body, qulonglong id)
    {
        Q_UNUSED(nHttpStatus)
        Q_UNUSED(id)
        benchmark::DoNotOptimize(body);
        loop->quit();
    }
};

void BM_HttpCommPost(benchmark::State& state)
{
    applyLogging(Logging::Off);
    QuitReceiver receiver;
    quint32 counter = 0;
    for (auto _ : state) {
        const QByteArray packet = packRequestBody(counter++, kRequestId, env->requestBody);
        QEventLoop loop;
        receiver.loop = &loop;
        YHttpComm::instance()->post(env->urls[state.range(0)], packet, &receiver, QStringLiteral("sltDone"), true);
        loop.exec();
    }
}

void BM_HttpCommGet(benchmark::State& state)
{
    applyLogging(Logging::Off);
    QuitReceiver receiver;
    for (auto _ : state) {
        QEventLoop loop;
        receiver.loop = &loop;
        YHttpComm::instance()->get(env->urls[state.range(0)], &receiver, QStringLiteral("sltDone"), true);
        loop.exec();
    }
}

void runServerComm(benchmark::State& state, Logging logging)
{
    applyLogging(logging);
    YantoServerComm* comm = YantoServerComm::instance();
    comm->setUrl(env->urls[state.range(0)].toString());
    // The caller builds its message; that is not the request client's work.
    YProtoMsg msg;
    Environment::fillRequest(&msg);
    int failures = 0;
    for (auto _ : state) {
        QEventLoop loop;
        comm->send(QStringLiteral("BenchCmd.echo"), &msg).then([&](const YantoServerResponse& r) {
            if (r.status != 1 || !r.msg)
                ++failures;
            loop.quit();
        });
        loop.exec();
    }
    applyLogging(Logging::Off);
    if (failures)
        state.SkipWithError("answers were not delivered as status 1 with a message");
}

void BM_ServerCommSend(benchmark::State& state) { runServerComm(state, Logging::Off); }
void BM_ServerCommSendLogToFile(benchmark::State& state) { runServerComm(state, Logging::File); }

BENCHMARK(BM_BarePost)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BareGet)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_HttpCommPost)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_HttpCommGet)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ServerCommSend)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ServerCommSendLogToFile)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One request of each kind in turn, so that load from others on a shared machine
// falls on both alike; a stall of tens of milliseconds stands far above the limit.
int ratioCheck()
{
    constexpr int kRequests = 150;
    constexpr double kLimit = 1.2;
    applyLogging(Logging::Off);

    YantoServerComm* comm = YantoServerComm::instance();
    comm->setUrl(env->urls[0].toString());
    YProtoMsg msg;
    Environment::fillRequest(&msg);
    int failures = 0;
    auto ours = [&] {
        QEventLoop loop;
        comm->send(QStringLiteral("BenchCmd.echo"), &msg).then([&](const YantoServerResponse& r) {
            if (r.status != 1 || !r.msg)
                ++failures;
            loop.quit();
        });
        loop.exec();
    };

    QNetworkAccessManager manager;
    QNetworkRequest request(env->urls[1]);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArrayLiteral("YantoDesktop"));
    quint32 counter = 0;
    auto bare = [&] {
        QNetworkReply* reply = manager.post(request, packRequestBody(counter++, kRequestId, env->requestBody));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            ++failures;
        delete reply;
    };

    // Connections opened and code paths warmed before anything counts.
    for (int i = 0; i < 5; ++i) {
        ours();
        bare();
    }
    std::vector<double> oursUs, bareUs;
    QElapsedTimer clock;
    for (int i = 0; i < kRequests; ++i) {
        clock.start();
        ours();
        oursUs.push_back(clock.nsecsElapsed() / 1e3);
        clock.start();
        bare();
        bareUs.push_back(clock.nsecsElapsed() / 1e3);
    }
    const double a = medianOf(oursUs);
    const double b = medianOf(bareUs);
    const double ratio = a / b;
    std::printf("request path, ordinary peer:  median %.0f us of %d requests\n"
                "bare post, quick-ACK peer:    median %.0f us of %d requests\n"
                "ratio %.2f (limit %.1f)%s\n",
                a, kRequests, b, kRequests, ratio, kLimit, failures ? ", with failed requests" : "");
    return failures == 0 && ratio <= kLimit ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto environment = std::make_unique<Environment>();
    if (!environment->setUp()) {
        fprintf(stderr, "bench environment could not be set up\n");
        return 1;
    }
    env = environment.get();

    if (argc == 2 && std::strcmp(argv[1], "--ratio-check") == 0) {
        const int rc = ratioCheck();
        env = nullptr;
        environment.reset();
        return rc;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    env = nullptr;
    environment.reset();
    return 0;
}

#include "bench_request_roundtrip.moc"
