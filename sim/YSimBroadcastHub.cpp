/*
 * Runs the TCP broadcast channel. Each accepted socket gets a Client record, keyed by the socket
 * in m_clients, with a single-shot timer: it first limits how long the client may take to log on,
 * and later how long it may stay silent. readFrom reassembles frames, binds the connection to a
 * user once "UserCmd.logonTcp" names a live session, and answers heart beats. send then writes
 * frames to every bound connection of a user or of a room's members. A connection ends through
 * closeClient (abort at once), dropConnections (graceful close) or the peer disconnecting, and
 * each path takes the Client out of m_clients and stops its timer.
 */
#include "YSimBroadcastHub.h"

#include "YSimCore.h"
#include "YSimHttp.h"
#include "YSimStatus.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <google/protobuf/message.h>

#include "UserCmd.pb.h"
#include "UserResp.pb.h"

YSimBroadcastHub::YSimBroadcastHub(YSimCore &core, QObject *parent)
    : QObject(parent), m_core(core), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &YSimBroadcastHub::sltNewConnection);
    ySimGuardAccept(m_server);
}

YSimBroadcastHub::~YSimBroadcastHub()
{
    // Tearing everything down here means no socket or timer signal can reach a destroyed hub.
    closeAll();
}

bool YSimBroadcastHub::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->listen(address, port))
        return true;
    *error = m_server->errorString();
    return false;
}

quint16 YSimBroadcastHub::port() const
{
    return m_server->serverPort();
}

void YSimBroadcastHub::closeAll()
{
    // The server is closed first so no new connection arrives during teardown.
    m_server->close();
    // Deleted now, with their timers: nothing may call back into a hub going away.
    for (Client *client : qAsConst(m_clients)) {
        client->socket->disconnect(this);
        client->socket->abort();
        // The socket is deleted at once, and its child timer goes with it.
        delete client->socket;
        delete client;
    }
    m_clients.clear();
}

void YSimBroadcastHub::log(const QString &line) const
{
    if (m_core.config().logRequests)
        ySimLog(QStringLiteral("[broadcast] ") + line);
}

void YSimBroadcastHub::sltNewConnection()
{
    const YSimLimits &limits = m_core.config().limits;
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // With maxConnections 100 and 100 clients, the first connection found that never logged on
        // is closed to make room. If all 100 are bound, the newcomer is refused.
        if (m_clients.size() >= limits.maxConnections) {
            // Full: a connection that never logged on makes room before anyone
            // who did is refused.
            Client *unbound = nullptr;
            for (Client *c : qAsConst(m_clients)) {
                if (c->userId.isEmpty()) {
                    unbound = c;
                    break;
                }
            }
            log(unbound ? QStringLiteral("too many connections, one not logged on closed")
                        : QStringLiteral("too many connections, new one refused"));
            if (!unbound) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            closeClient(unbound);
        }
        auto *client = new Client;
        client->socket = socket;
        // The timer is a child of the socket, so it dies with the socket. It starts with the logon
        // deadline.
        client->idle = new QTimer(socket);
        client->idle->setSingleShot(true);
        client->idle->start(limits.broadcastLogonMs);
        m_clients.insert(socket, client);
        connect(client->idle, &QTimer::timeout, this, [this, client] {
            log(client->userId.isEmpty() ? QStringLiteral("no logon in time, connection closed")
                                         : QStringLiteral("%1 silent too long, connection closed").arg(client->userId));
            closeClient(client);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { readFrom(client); });
        // The socket is deleted later because this runs inside the socket's own signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            Client *gone = m_clients.take(socket);
            if (gone)
                gone->idle->stop();
            socket->disconnect(this);
            delete gone;
            socket->deleteLater();
        });
    }
}

void YSimBroadcastHub::closeClient(Client *client)
{
    QTcpSocket *socket = client->socket;
    m_clients.remove(socket);
    client->idle->stop(); // the socket goes later; its timer must not call back
    socket->disconnect(this);
    socket->abort();
    // The client record is freed at once, so callers must not touch it after this returns.
    socket->deleteLater();
    delete client;
}

bool YSimBroadcastHub::writeFrame(Client *client, quint16 protoId, quint16 state, const QByteArray &payload)
{
    // The counter goes up once per frame and is cut to 16 bits, so at a counter of 65,536 the
    // frame is numbered 0.
    const QByteArray frame = YSimWire::serverFrame(quint16(client->counter++), protoId, state, payload);
    // An empty frame means it could not be built. Nothing is sent and the connection stays.
    if (frame.isEmpty())
        return false;
    // A client that does not read would make us hold every frame for it.
    if (client->socket->bytesToWrite() + frame.size() > m_core.config().limits.maxPendingOutput) {
        log(QStringLiteral("%1 does not read, connection closed").arg(client->userId));
        closeClient(client);
        return false;
    }
    client->socket->write(frame);
    return true;
}

void YSimBroadcastHub::readFrom(Client *client)
{
    // The reader keeps partial frames until more bytes arrive.
    client->reader.append(client->socket->readAll());
    // A logged-on client stays as long as it keeps talking; one that has not
    // logged on keeps its first deadline.
    if (!client->userId.isEmpty())
        client->idle->start(m_core.config().limits.broadcastIdleMs);
    // One read may hold several frames, so they are taken until NeedMore.
    for (;;) {
        YSimWire::ClientPacket packet;
        const YSimWire::FrameReader::Result result = client->reader.next(&packet);
        if (result == YSimWire::FrameReader::Result::NeedMore)
            return;
        if (result == YSimWire::FrameReader::Result::Bad) {
            log(QStringLiteral("bad frame length, connection closed"));
            closeClient(client);
            return;
        }
        const QString name = m_core.ids().name(packet.protoId);
        QString outcome;
        if (name == QLatin1String("UserCmd.logonTcp")) {
            UserCmd::logonTcp logon;
            // A payload that does not parse gives an empty user id, which is refused below.
            const QString userId = logon.ParseFromArray(packet.payload.constData(), packet.payload.size())
                ? QString::fromStdString(logon.userid()) : QString();
            const QString ticket = QString::fromStdString(logon.ticktoken());
            // The sign-in must be open and its session not expired. A bound connection may log on
            // again and so rebind.
            if (userId.isEmpty() || !m_core.store().accounts().sessionLive(userId, ticket)) {
                log(QStringLiteral("UserCmd.logonTcp refused, connection closed"));
                closeClient(client);
                return;
            }
            client->userId = userId;
            client->ticket = ticket;
            // Once bound, the connection switches from the logon deadline to the idle deadline.
            client->idle->start(m_core.config().limits.broadcastIdleMs);
            UserResp::logonTcpResp resp;
            // A failed write has already closed the client, so the loop must stop.
            if (!writeFrame(client, m_core.ids().id(QString::fromStdString(resp.GetDescriptor()->full_name())),
                            YSimState::Ok, QByteArray::fromStdString(resp.SerializeAsString())))
                return;
            outcome = QStringLiteral("bound to ") + userId;
        } else if (client->userId.isEmpty()) {
            log(QStringLiteral("id %1 before logon, connection closed").arg(packet.protoId));
            closeClient(client);
            return;
        } else if (name == QLatin1String("UserCmd.heartBeat")) {
            UserResp::heartBeatResp resp;
            if (!writeFrame(client, m_core.ids().id(QString::fromStdString(resp.GetDescriptor()->full_name())),
                            YSimState::Ok, QByteArray::fromStdString(resp.SerializeAsString())))
                return;
            outcome = QStringLiteral("ok");
        } else {
            outcome = QStringLiteral("ignored");
        }
        log(QStringLiteral("%1 (id %2) %3").arg(name.isEmpty() ? QStringLiteral("?") : name).arg(packet.protoId).arg(outcome));
    }
}

// Only bound connections are returned. An empty userId means all of them. The copy lets callers
// close clients while iterating.
QList<YSimBroadcastHub::Client *> YSimBroadcastHub::clientsOf(const QString &userId) const
{
    QList<Client *> out;
    for (Client *c : m_clients) {
        if (!c->userId.isEmpty() && (userId.isEmpty() || c->userId == userId))
            out.append(c);
    }
    return out;
}

int YSimBroadcastHub::connections(const QString &userId) const
{
    return clientsOf(userId).size();
}

int YSimBroadcastHub::closeEndedSessions(const QString &userId)
{
    int n = 0;
    for (Client *c : clientsOf(userId)) {
        if (!m_core.store().accounts().sessionLive(c->userId, c->ticket)) {
            log(QStringLiteral("session of %1 ended, connection closed").arg(c->userId));
            closeClient(c);
            ++n;
        }
    }
    return n;
}

int YSimBroadcastHub::send(const YSimTarget &target, const google::protobuf::Message &message)
{
    return send(target, QString::fromStdString(message.GetDescriptor()->full_name()),
                QByteArray::fromStdString(message.SerializeAsString()));
}

int YSimBroadcastHub::send(const YSimTarget &target, const QString &protoName, const QByteArray &payload)
{
    const quint16 id = m_core.ids().id(protoName);
    // Id 0 means the name is unknown. An oversized payload is not sent. Both cases return 0.
    if (id == 0 || payload.size() > YSimWire::kMaxServerPayload)
        return 0;
    QStringList users;
    // A user target with an empty id reaches nobody, unlike clientsOf, where empty means everyone.
    if (target.kind == YSimTarget::Kind::Room)
        users = m_core.store().rooms().roomMembers(target.id);
    else if (!target.id.isEmpty())
        users << target.id;
    int sent = 0;
    for (const QString &userId : qAsConst(users)) {
        for (Client *c : clientsOf(userId)) {
            // Only successful writes count; a client closed for backlog does not.
            if (writeFrame(c, id, YSimState::Ok, payload))
                ++sent;
        }
    }
    log(QStringLiteral("%1 to %2 %3: %4 connection(s)")
            .arg(protoName, target.kind == YSimTarget::Kind::Room ? QStringLiteral("room") : QStringLiteral("user"),
                 target.id)
            .arg(sent));
    return sent;
}

int YSimBroadcastHub::dropConnections(const QString &userId)
{
    int n = 0;
    // A snapshot, because entries are removed during the loop.
    const auto all = m_clients.values();
    for (Client *c : all) {
        if (userId.isEmpty() || c->userId == userId) {
            QTcpSocket *socket = c->socket;
            m_clients.remove(socket);
            c->idle->stop();
            socket->disconnect(this);
            // Graceful close; the socket deletes itself once disconnected, or now if it is already
            // unconnected.
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            delete c;
            ++n;
        }
    }
    return n;
}

int YSimBroadcastHub::sendMalformedFrame(const QString &userId, YSimServer::Malformed kind)
{
    int n = 0;
    for (Client *c : clientsOf(userId)) {
        if (kind == YSimServer::Malformed::Length) {
            // Length 2: too short to hold packet number, id and state.
            c->socket->write(QByteArray::fromHex("0002ABCD"));
        } else {
            // A known broadcast id whose payload is not a valid message.
            writeFrame(c, m_core.ids().id(QStringLiteral("RoomResult.EnterRoomBroadcast")), YSimState::Ok,
                       QByteArray::fromHex("0AFFFFFFFF0F"));
        }
        // Every bound connection counts, whether or not its write succeeded.
        ++n;
    }
    return n;
}

int YSimBroadcastHub::sendUnknownIdFrame(const QString &userId)
{
    // Scans down from 0xFFFF for the highest id with no name. If 0xFFFF and 0xFFFE are named,
    // 0xFFFD is used.
    quint16 unused = 0xFFFF;
    while (unused > 0 && !m_core.ids().name(unused).isEmpty())
        --unused;
    int n = 0;
    for (Client *c : clientsOf(userId)) {
        writeFrame(c, unused, YSimState::Ok, QByteArray());
        ++n;
    }
    return n;
}
