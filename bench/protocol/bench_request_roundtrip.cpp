// Request round trips over loopback: YantoServerComm::send against a bare
// QNetworkAccessManager post of the same bytes to the same peer.
//
// The peer runs on its own thread and answers every POST with a response packet that
// carries a small message, so the client side pays for the whole decode path.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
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

#include <memory>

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
    explicit EchoPeer(QByteArray payload) : m_payload(std::move(payload))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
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
        m_server.listen(QHostAddress::LocalHost, 0);
        return m_server.serverPort();
    }

private:
    void read(QTcpSocket* socket)
    {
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

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QByteArray m_payload;
};

struct Environment
{
    QTemporaryDir dir;
    QThread peerThread;
    EchoPeer* peer = nullptr;
    QUrl url;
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

        peer = new EchoPeer(payload);
        const quint16 port = peer->listen();
        peer->moveToThread(&peerThread);
        QObject::connect(&peerThread, &QThread::finished, peer, &QObject::deleteLater);
        peerThread.start();
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(port));
        YantoServerComm::instance()->setUrl(url.toString());
        return port != 0;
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
    QNetworkRequest request(env->url);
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

void BM_BareGet(benchmark::State& state)
{
    applyLogging(Logging::Off);
    QNetworkAccessManager manager;
    QNetworkRequest request(env->url);
    for (auto _ : state) {
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        delete reply;
    }
}

void runServerComm(benchmark::State& state, Logging logging)
{
    applyLogging(logging);
    YantoServerComm* comm = YantoServerComm::instance();
    int failures = 0;
    for (auto _ : state) {
        YProtoMsg msg;
        Environment::fillRequest(&msg);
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

BENCHMARK(BM_BarePost)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_BareGet)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ServerCommSend)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ServerCommSendLogToFile)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    env = nullptr;
    environment.reset();
    return 0;
}
