// Measures yanto-sim (in this process, on its own thread) under a crowd of idle
// connections and a broadcast client that never reads: resident memory before,
// during and after, and how long a sign-in takes meanwhile.
//
//   sim_under_load [idle connections, default 1000]

#include "YSimServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

#include <google/protobuf/message.h>

#include "RoomResult.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

long residentKb()
{
    // /proc/self/statm lists sizes in pages and its second field is the resident set, so
    // multiplying by the page size in KiB gives kilobytes; -1 marks a file that could not be
    // opened.
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs a nested event loop for the given milliseconds, so sockets and the in-process simulator
// make progress while main waits.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray u16(quint16 v)
{
    // Big-endian two-byte encoding: 0x0102 becomes the bytes 0x01 then 0x02.
    return QByteArray(1, char(v >> 8)) + char(v & 0xFF);
}

// Message ids from the map file both sides read.
quint16 idOf(const QByteArray &map, const char *name)
{
    // Finds the quoted name, then the first colon after it, and reads the number before the next
    // comma: a map text of "UserCmd.login": 12, yields 12. A name that is not in the map yields 0.
    const int at = map.indexOf(QByteArray("\"") + name + "\"");
    if (at < 0)
        return 0;
    const int colon = map.indexOf(':', at);
    return quint16(map.mid(colon + 1, 8).trimmed().split(',').value(0).toInt());
}

struct Signed
{
    QString userId;
    QString ticket;
    qint64 ms = 0;
};

// Times one full sign-in: an HTTP login that returns a user id and ticket, then an HTTP logon that
// presents them. The figure covers both round trips.
Signed signIn(QNetworkAccessManager &net, quint16 port, const QByteArray &map, const char *account)
{
    Signed out;
    QElapsedTimer clock;
    clock.start();
    auto post = [&](const char *name, const google::protobuf::Message &m) {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(port)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        // Each request body is u16(1), then the message id, then the serialized protobuf.
        QNetworkReply *reply = net.post(r, u16(1) + u16(idOf(map, name)) + QByteArray::fromStdString(m.SerializeAsString()));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Caps the wait at 10 s, after which whatever has arrived is read, possibly nothing.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        // Drops the reply's six leading bytes so that only the protobuf remains for the caller to
        // parse.
        return body.mid(6);
    };
    UserCmd::login login;
    login.add_paramkey("phoneNumber");
    login.add_paramvalue(account);
    login.add_paramkey("password");
    // The password is sent as the uppercase hex of its MD5 digest.
    login.add_paramvalue(QCryptographicHash::hash("viewer123", QCryptographicHash::Md5).toHex().toUpper().toStdString());
    UserResp::loginResp resp;
    resp.ParseFromString(post("UserCmd.login", login).toStdString());
    UserCmd::logon logon;
    logon.set_userid(resp.userid());
    logon.set_ticktoken(resp.ticktoken());
    post("UserCmd.logon", logon);
    out.userId = QString::fromStdString(resp.userid());
    out.ticket = QString::fromStdString(resp.ticktoken());
    out.ms = clock.elapsed();
    return out;
}

qint64 medianSignIn(QNetworkAccessManager &net, quint16 port, const QByteArray &map)
{
    std::vector<qint64> times;
    for (int i = 0; i < 15; ++i)
        times.push_back(signIn(net, port, map, "viewer01").ms);
    std::sort(times.begin(), times.end());
    // With 15 sorted samples, index 7 is the middle one.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument parses as 0 and is raised to 1.
    const int crowd = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    struct rlimit files = {};
    getrlimit(RLIMIT_NOFILE, &files);
    // The crowd's sockets and the server ends that accept them all live in this process, so the
    // soft limit on open files is raised to the hard limit.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    QFile mapFile(QStringLiteral(YANTO_SIM_PROTOKEY_FILE));
    mapFile.open(QIODevice::ReadOnly);
    const QByteArray map = mapFile.readAll();

    YSimServer sim;
    YSimConfig config;
    // Port 0 for every server; the ports actually bound are read back from sim.ports() after
    // start.
    config.businessPort = config.resourcePort = config.broadcastPort = config.controlPort = config.livePort = 0;
    config.protoKeyPath = QStringLiteral(YANTO_SIM_PROTOKEY_FILE);
    config.logRequests = false;
    QString error;
    if (!sim.start(config, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    const YSimPorts ports = sim.ports();
    QNetworkAccessManager net;
    // The first round is thrown away so that one-time costs do not inflate the "before" figure.
    medianSignIn(net, ports.business, map); // warm up
    const long rssBefore = residentKb();
    const qint64 signInBefore = medianSignIn(net, ports.business, map);

    // The crowd: idle connections to every server, none sending a thing.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < crowd; ++i) {
        // Round-robin over three servers: i = 0, 3, 6… go to business, 1, 4… to resource, and 2,
        // 5… to broadcast.
        const quint16 port = i % 3 == 0 ? ports.business : i % 3 == 1 ? ports.resource : ports.broadcast;
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    // Gives the connections a second to complete and the servers time to act on them before they
    // are counted.
    pump(1000);

    // A broadcast client that logs on and then never reads, flooded with frames.
    const Signed slow = signIn(net, ports.business, map, "viewer02");
    QTcpSocket reader;
    // A one-byte read buffer keeps Qt from draining the kernel, and the 4 KB SO_RCVBUF below keeps
    // the kernel's own queue small, so the server's sends back up almost at once.
    reader.setReadBufferSize(1);
    reader.connectToHost(QHostAddress::LocalHost, ports.broadcast);
    reader.waitForConnected(2000);
    const int small = 4096;
    setsockopt(int(reader.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    UserCmd::logonTcp logonTcp;
    logonTcp.set_userid(slow.userId.toStdString());
    logonTcp.set_ticktoken(slow.ticket.toStdString());
    const QByteArray payload = QByteArray::fromStdString(logonTcp.SerializeAsString());
    // The frame starts with a length that counts the two ids and the payload: a 30-byte payload
    // gives a length of 34.
    reader.write(u16(quint16(4 + payload.size())) + u16(1) + u16(idOf(map, "UserCmd.logonTcp")) + payload);
    reader.waitForBytesWritten(1000);
    // Lets the server handle the TCP logon before anything is broadcast to this user.
    pump(300);
    RoomResult::EnterRoomBroadcast big;
    // A 60,000-byte nickname makes each frame roughly the 60 KB the report assumes.
    big.set_nickname(std::string(60000, 'x'));
    int framesSent = 0;
    // Stops after 2000 frames, or as soon as the simulator no longer holds a broadcast connection
    // for this user.
    for (int i = 0; i < 2000 && sim.broadcastConnections(slow.userId) > 0; ++i)
        framesSent += sim.sendBroadcast(YSimTarget::user(slow.userId), big);

    const long rssDuring = residentKb();
    const qint64 signInDuring = medianSignIn(net, ports.business, map);
    int stillOpen = 0;
    for (const auto &s : idle)
        stillOpen += s->state() == QAbstractSocket::ConnectedState;

    std::printf("idle connections opened:        %d (business, resource, broadcast alike)\n", crowd);
    std::printf("  still connected after 1 s:    %d (caps of %d per server evict the idlest)\n", stillOpen,
                config.limits.maxConnections);
    std::printf("non-reading broadcast client:   %s after %d frames of 60 KB (%.1f MB)\n",
                sim.broadcastConnections(slow.userId) == 0 ? "dropped" : "STILL CONNECTED", framesSent,
                framesSent * 60000 / 1e6);
    std::printf("resident memory:                %ld KB before, %ld KB during (%+ld KB)\n", rssBefore, rssDuring,
                rssDuring - rssBefore);
    std::printf("median sign-in (login+logon):   %lld ms before, %lld ms during\n",
                static_cast<long long>(signInBefore), static_cast<long long>(signInDuring));
    // The crowd's sockets are destroyed before the simulator stops.
    idle.clear();
    sim.stop();
    return 0;
}
