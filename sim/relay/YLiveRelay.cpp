/*
 * Runs a WebSocket relay for live rooms. A client connects and signs in with a signature a hook
 * checks. It joins a room that a second hook confirms it has entered, then exchanges chat,
 * publish-state changes and audio and video frames with the other members. Each connection is a
 * Client, indexed by socket in m_clients and, once signed in, by user id in m_byUser. Rooms map a
 * group id to a room number and members. Outgoing bytes go through send into the client's out
 * queue, and flush hands them to the socket as writes complete. drop defers teardown to forget.
 */
#include "YLiveRelay.h"

#include "YLiveMediaWire.h"

#include "YLiveRelayRequest.h"
#include "YLiveWire.h"
#include "YRelayOutQueue.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {

// Codes shared with the SDK (platform/livesdk/iLive.h).
enum Code {
    Ok = 0,
    ErrInvalidParam = 8001,
    ErrNotLoggedIn = 8003,
    ErrBadSignature = 8004,
    ErrAlreadyInRoom = 8010,
    ErrRoomNotEntered = 8011,
    ErrNotInRoom = 8024,
    ErrNoRight = 8030,
    ErrMsgTooLarge = 8040,
    ErrMsgEmpty = 8041,
    ErrMuted = 8042,
};

const QString kAnchorRole = QStringLiteral("LivePcAnchor");
constexpr quint64 kSendCameraBit = 0x10;

} // namespace

struct YLiveRelay::Client
{
    Client(qint64 budget, qint64 limit) : out(budget, limit) {}

    QWebSocket *socket = nullptr;
    QTimer *signInTimer = nullptr;
    QString userId; // set once signed in
    QString room;   // group id; empty outside a room
    QString role;
    quint64 authBits = 0;
    bool publishing = false;
    QSet<QString> awaitingKey; // publishers whose video resumes at their next key frame
    QSet<QString> keyAsked;    // of those, the ones already asked for it since
    bool paused = false;       // test control: nothing handed to the socket
    bool doomed = false; // dropped, deleted on the next turn of the event loop
    YRelayOutQueue out;
};

// Missing hooks get defaults that refuse every signature, treat no room as entered and nobody as
// muted. Without hooks, then, nobody can sign in. nowSecs falls back to the wall clock.
YLiveRelay::YLiveRelay(YLiveRelayHooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks))
{
    if (!m_hooks.verifySignature)
        m_hooks.verifySignature = [](const QString &, const QString &) { return false; };
    if (!m_hooks.hasEnteredRoom)
        m_hooks.hasEnteredRoom = [](const QString &, const QString &) { return false; };
    if (!m_hooks.isMuted)
        m_hooks.isMuted = [](const QString &, const QString &) { return false; };
    if (!m_hooks.nowSecs)
        m_hooks.nowSecs = [] { return QDateTime::currentSecsSinceEpoch(); };
}

YLiveRelay::~YLiveRelay()
{
    stop();
}

// Any earlier server and clients are torn down first. If listen fails, the server object is
// deleted, so port reports 0.
bool YLiveRelay::start(const YLiveRelayConfig &config, QString *error)
{
    stop();
    m_config = config;
    m_server = new QWebSocketServer(QStringLiteral("yanto-live-relay"), QWebSocketServer::NonSecureMode, this);
    if (!m_server->listen(config.address, config.port)) {
        if (error)
            *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QWebSocketServer::newConnection, this, &YLiveRelay::sltNewConnection);
    return true;
}

// The client list is a copy because forget removes entries from m_clients while the loop runs.
void YLiveRelay::stop()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    const QList<Client *> clients = m_clients.values();
    for (Client *client : clients) {
        client->room.clear(); // nobody is left to tell
        forget(client);
    }
    m_rooms.clear();
}

quint16 YLiveRelay::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void YLiveRelay::log(const QString &line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
}

// ---------------------------------------------------------------- connections

void YLiveRelay::sltNewConnection()
{
    // Drains every pending connection. The incoming size limits equal the largest media message.
    // Each client gets a single-shot sign-in timer that drops it only if it is still anonymous
    // when the timer fires. Logout restarts that timer.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(quint64(YLiveWire::kMaxMediaBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(YLiveWire::kMaxMediaBytes));
        auto *client = new Client(m_config.socketBudgetBytes, m_config.queueLimitBytes);
        client->socket = socket;
        m_clients.insert(socket, client);
        client->signInTimer = new QTimer(this);
        client->signInTimer->setSingleShot(true);
        connect(client->signInTimer, &QTimer::timeout, this, [this, client] {
            if (client->userId.isEmpty())
                drop(client, QStringLiteral("no sign-in within %1 ms").arg(m_config.signInTimeoutMs));
        });
        client->signInTimer->start(m_config.signInTimeoutMs);
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, client](const QByteArray &bytes) { onMessage(client, bytes); });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, client](const QString &) { drop(client, QStringLiteral("text message")); });
        // Each completed write returns budget to the queue, so flush may release more.
        connect(socket, &QWebSocket::bytesWritten, this, [this, client](qint64 bytes) {
            client->out.written(bytes);
            flush(client);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, client] { forget(client); });
    }
}

// Marking the client doomed makes send, flush and onMessage ignore it from here on, and makes a
// second drop a no-op.
void YLiveRelay::drop(Client *client, const QString &why)
{
    if (client->doomed)
        return;
    client->doomed = true;
    log(QStringLiteral("live relay: closing connection of %1: %2")
            .arg(client->userId.isEmpty() ? QStringLiteral("(not signed in)") : client->userId, why));
    // Callers may be iterating over members; finish on the next turn, unless
    // the peer's own disconnect has done it by then.
    QTimer::singleShot(0, this, [this, socket = QPointer<QWebSocket>(client->socket)] {
        if (Client *doomed = socket ? m_clients.value(socket) : nullptr)
            forget(doomed);
    });
}

// Removes the client from everything and closes its socket. Idempotent per client.
void YLiveRelay::forget(Client *client)
{
    // The m_clients lookup makes a second call for the same client return at once.
    QWebSocket *socket = client->socket;
    if (!m_clients.contains(socket))
        return;
    m_clients.remove(socket);
    leaveRoom(client);
    // The entry is removed only if it still points here, since a newer sign-in of the same user
    // may own it.
    if (!client->userId.isEmpty() && m_byUser.value(client->userId) == client)
        m_byUser.remove(client->userId);
    // After this, no message, write or disconnect signal from the socket reaches the relay's
    // lambdas, which hold the soon-freed client.
    socket->disconnect(this);
    // A socket that is no longer connected has nothing to close, so it and the client are freed
    // now.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        delete client->signInTimer;
        delete client;
        return;
    }
    // A close lets queued messages (a force-offline notice) leave first; a
    // peer that never finishes the handshake is cut off shortly after.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the timer is discarded if a clean close deletes the
    // socket first.
    QTimer::singleShot(2000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->close(QWebSocketProtocol::CloseCodeNormal);
    delete client->signInTimer;
    delete client;
}

// When the queue refuses the bytes, the client is dropped instead of kept with a growing backlog.
void YLiveRelay::send(Client *client, const QByteArray &bytes, bool media)
{
    if (client->doomed)
        return;
    if (!client->out.push(bytes, media)) {
        drop(client, QStringLiteral("cannot keep up (%1 bytes waiting)").arg(client->out.queuedBytes()));
        return;
    }
    flush(client);
}

// While paused, bytes stay in the queue. Unpausing calls flush to release them.
void YLiveRelay::flush(Client *client)
{
    if (client->doomed || client->paused)
        return;
    const QVector<QByteArray> ready = client->out.take();
    for (const QByteArray &bytes : ready)
        client->socket->sendBinaryMessage(bytes);
}

void YLiveRelay::answer(Client *client, quint32 requestId, int code, const char *desc)
{
    YLiveWire::Message message = YLiveWire::make(YLiveWire::Result, requestId);
    message.addNumber(YLiveWire::TagCode, code).add(YLiveWire::TagDesc, QByteArray(desc));
    send(client, YLiveWire::encode(message));
}

// ---------------------------------------------------------------- requests

void YLiveRelay::onMessage(Client *client, const QByteArray &bytes)
{
    // A message that cannot be parsed closes the connection without an answer.
    if (client->doomed)
        return;
    QString why;
    const YLiveRelayRequest request = readClientRequest(bytes, &why);
    if (!request.valid) {
        drop(client, QStringLiteral("malformed message: %1").arg(why));
        return;
    }
    handle(client, request);
}

void YLiveRelay::handle(Client *client, const YLiveRelayRequest &request)
{
    // Login is the only request accepted before sign-in. Before that, media and key-frame requests
    // are ignored without reply, and anything else gets ErrNotLoggedIn.
    if (request.type == YLiveWire::Login) {
        login(client, request);
        return;
    }
    if (client->userId.isEmpty()) {
        if (!YLiveWire::isMedia(request.type) && request.type != YLiveWire::KeyFrameRequest)
            answer(client, request.requestId, ErrNotLoggedIn, "not signed in");
        return;
    }
    switch (request.type) {
    // The connection stays open but must sign in again before the restarted timer fires.
    case YLiveWire::Logout:
        leaveRoom(client);
        answer(client, request.requestId, Ok);
        m_byUser.remove(client->userId);
        client->userId.clear();
        client->signInTimer->start(m_config.signInTimeoutMs);
        return;
    case YLiveWire::JoinRoom:
        joinRoom(client, request);
        return;
    case YLiveWire::QuitRoom:
        if (client->room.isEmpty()) {
            answer(client, request.requestId, ErrNotInRoom, "not in a room");
            return;
        }
        leaveRoom(client);
        answer(client, request.requestId, Ok);
        return;
    case YLiveWire::ChangeRole:
        if (client->room.isEmpty()) {
            answer(client, request.requestId, ErrNotInRoom, "not in a room");
            return;
        }
        // A later role change does not clear the camera bit. A member who stops publishing because
        // of the new role is announced to the room as off camera.
        client->role = request.role;
        // A role brings its rights, as the platform's role settings do: a member
        // who joined with a viewer's mask and is put on air may then publish.
        if (client->role == kAnchorRole)
            client->authBits |= kSendCameraBit;
        answer(client, request.requestId, Ok);
        if (client->publishing && !mayPublish(client))
            publish(client, false); // role lost
        return;
    case YLiveWire::GroupMessage:
        groupMessage(client, request);
        return;
    case YLiveWire::PublishState:
        if (client->room.isEmpty()) {
            answer(client, request.requestId, ErrNotInRoom, "not in a room");
        } else if (request.camera && !mayPublish(client)) {
            answer(client, request.requestId, ErrNoRight, "role may not do this");
        } else {
            answer(client, request.requestId, Ok);
            publish(client, request.camera);
        }
        return;
    default:
        relayMedia(client, request);
        return;
    }
}

// A connection may sign in only once. A second connection of the same user takes over. The earlier
// one is sent ForceOffline, leaves its room and loses its user id, so forget leaves the new index
// entry alone. It is then dropped, and the graceful close lets the notice leave first.
void YLiveRelay::login(Client *client, const YLiveRelayRequest &request)
{
    if (!client->userId.isEmpty()) {
        answer(client, request.requestId, ErrInvalidParam, "already signed in on this connection");
        return;
    }
    if (!m_hooks.verifySignature(request.userId, request.signature)) {
        log(QStringLiteral("live relay: sign-in of %1 refused: bad signature").arg(request.userId));
        answer(client, request.requestId, ErrBadSignature, "signature invalid or expired");
        return;
    }
    if (Client *earlier = m_byUser.value(request.userId)) {
        YLiveWire::Message kick = YLiveWire::make(YLiveWire::ForceOffline);
        kick.add(YLiveWire::TagDesc, QByteArray("signed in elsewhere"));
        send(earlier, YLiveWire::encode(kick));
        leaveRoom(earlier);
        m_byUser.remove(request.userId);
        earlier->userId.clear();
        drop(earlier, QStringLiteral("signed in elsewhere"));
    }
    client->userId = request.userId;
    client->signInTimer->stop();
    m_byUser.insert(client->userId, client);
    answer(client, request.requestId, Ok);
}

// The first joiner fixes a group's room number, and a later joiner with another number is refused.
// Role and auth bits come from the join request, and publishing starts off.
void YLiveRelay::joinRoom(Client *client, const YLiveRelayRequest &request)
{
    if (!client->room.isEmpty()) {
        answer(client, request.requestId, ErrAlreadyInRoom, "already in a room");
        return;
    }
    if (!m_hooks.hasEnteredRoom(client->userId, request.groupId)) {
        answer(client, request.requestId, ErrRoomNotEntered, "room not entered through the business server");
        return;
    }
    auto it = m_rooms.find(request.groupId);
    if (it != m_rooms.end() && it->roomNum != request.roomNum) {
        answer(client, request.requestId, ErrInvalidParam, "room number does not match the room");
        return;
    }
    if (it == m_rooms.end()) {
        it = m_rooms.insert(request.groupId, Room());
        it->roomNum = request.roomNum;
    }
    it->members.append(client);
    client->room = request.groupId;
    client->role = request.role;
    client->authBits = request.authBits;
    client->publishing = false;
    answer(client, request.requestId, Ok);

    // A late joiner learns who is already on camera.
    QStringList live;
    for (const Client *member : qAsConst(it->members)) {
        if (member->publishing)
            live.append(member->userId);
    }
    // Uses event 3, the same event publish sends when a member goes on camera, listing every
    // current publisher at once.
    if (!live.isEmpty()) {
        YLiveWire::Message status = YLiveWire::make(YLiveWire::MemberStatus);
        status.addNumber(YLiveWire::TagEvent, 3);
        for (const QString &id : qAsConst(live))
            status.add(YLiveWire::TagUserId, id);
        send(client, YLiveWire::encode(status));
        demandKeyFrames(*it, client);
    }
}

void YLiveRelay::groupMessage(Client *client, const YLiveRelayRequest &request)
{
    if (client->room.isEmpty()) {
        answer(client, request.requestId, ErrNotInRoom, "not in a room");
        return;
    }
    if (request.elems.isEmpty()) {
        answer(client, request.requestId, ErrMsgEmpty, "message has no elements");
        return;
    }
    for (const QByteArray &elem : request.elems) {
        // The first byte of each element is its type, and only 0 and 1 pass. The checks run in
        // order: room, emptiness, element type, size, then mute. The first failure decides the
        // answer.
        if (quint8(elem.at(0)) > 1) {
            answer(client, request.requestId, ErrInvalidParam, "unknown element type");
            return;
        }
    }
    if (request.elems.size() > YLiveWire::kMaxChatElems || request.chatBytes > YLiveWire::kMaxChatBytes) {
        answer(client, request.requestId, ErrMsgTooLarge, "message too large");
        return;
    }
    if (m_hooks.isMuted(client->userId, client->room)) {
        answer(client, request.requestId, ErrMuted, "sender is muted in this room");
        return;
    }
    // The sender's id and the hook's time are stamped by the relay. Everyone but the sender gets
    // the delivery, and the sender's Ok follows it.
    YLiveWire::Message delivery = YLiveWire::make(YLiveWire::ChatDelivery);
    delivery.add(YLiveWire::TagUserId, client->userId).addNumber(YLiveWire::TagTime, m_hooks.nowSecs());
    for (const QByteArray &elem : request.elems)
        delivery.add(YLiveWire::TagElem, elem);
    const QByteArray bytes = YLiveWire::encode(delivery);
    const QList<Client *> members = m_rooms.value(client->room).members;
    for (Client *member : members) {
        if (member != client)
            send(member, bytes);
    }
    answer(client, request.requestId, Ok);
}

bool YLiveRelay::mayPublish(const Client *client)
{
    // Needs both the anchor role and the camera bit, so either one alone is not enough.
    return client->role == kAnchorRole && (client->authBits & kSendCameraBit);
}

void YLiveRelay::publish(Client *client, bool camera)
{
    // Sends nothing when the state does not change. Otherwise event 3 (on) or 4 (off) goes to
    // every member, the publisher included.
    if (client->publishing == camera || client->room.isEmpty())
        return;
    client->publishing = camera;
    tellRoom(m_rooms.value(client->room), camera ? 3 : 4, {client->userId});
}

void YLiveRelay::tellRoom(const Room &room, int event, const QStringList &ids)
{
    YLiveWire::Message status = YLiveWire::make(YLiveWire::MemberStatus);
    status.addNumber(YLiveWire::TagEvent, event);
    for (const QString &id : ids)
        status.add(YLiveWire::TagUserId, id);
    const QByteArray bytes = YLiveWire::encode(status);
    const QList<Client *> members = room.members;
    for (Client *member : members)
        send(member, bytes);
}

// The room is cleared first, so a repeated call returns at once. An emptied room is erased, and
// the next joiner sets its room number afresh. Otherwise the remaining members hear event 4 if the
// leaver was on camera.
void YLiveRelay::leaveRoom(Client *client)
{
    if (client->room.isEmpty())
        return;
    const QString roomId = client->room;
    client->room.clear();
    auto it = m_rooms.find(roomId);
    if (it == m_rooms.end())
        return;
    it->members.removeAll(client);
    const bool wasPublishing = client->publishing;
    client->publishing = false;
    if (it->members.isEmpty()) {
        m_rooms.erase(it);
        return;
    }
    if (wasPublishing)
        tellRoom(*it, 4, {client->userId});
}

// ---------------------------------------------------------------- media

// Video goes from a publishing member, sound from a member whose role may
// publish, to every other member of the room. A member that falls behind
// loses video up to the publisher's next key frame: what it still gets then
// decodes, and its queue stays short. Once it has caught up, the relay asks
// the publisher for that key frame on its behalf (it cannot know it missed
// anything); gaps it does see, it asks for itself.
void YLiveRelay::relayMedia(Client *client, const YLiveRelayRequest &request)
{
    if (client->room.isEmpty())
        return;
    const auto room = m_rooms.constFind(client->room);
    if (room == m_rooms.constEnd())
        return;
    // A member counts as behind when queued plus in-flight bytes exceed mediaBacklogBytes. For
    // example, with a limit of 1000, 600 queued and 500 in flight is behind.
    const auto behind = [this](const Client *member) {
        return member->out.queuedBytes() + member->out.inFlightBytes() > m_config.mediaBacklogBytes;
    };
    const QList<Client *> members = room->members;
    switch (request.type) {
    case YLiveWire::VideoFrame: {
        if (!client->publishing)
            return;
        YLiveMediaWire::Video video;
        YLiveMediaWire::readVideo(request.media, &video, nullptr);
        // The connection's own id replaces whatever id the frame carried.
        video.userId = client->userId;
        const QByteArray bytes = YLiveWire::encode(YLiveMediaWire::videoMessage(YLiveWire::VideoDelivery, video));
        for (Client *member : members) {
            if (member == client)
                continue;
            // Per member and publisher, a member that is behind enters awaitingKey and stops
            // getting that publisher's video. Once it has caught up, the first non-key frame sends
            // one KeyFrameDemand recorded in keyAsked. Later non-key frames are skipped, and the
            // next key frame clears both sets and is delivered.
            if (member->awaitingKey.contains(client->userId)) {
                if (behind(member)) {
                    if (video.keyFrame)
                        member->keyAsked.remove(client->userId); // that one is lost too: ask again later
                    continue;
                }
                if (!video.keyFrame) {
                    // Caught up: ask the publisher for the key frame on the member's behalf.
                    if (!member->keyAsked.contains(client->userId)) {
                        member->keyAsked.insert(client->userId);
                        send(client, YLiveWire::encode(YLiveMediaWire::keyFrameMessage(YLiveWire::KeyFrameDemand,
                                                                                        member->userId)));
                    }
                    continue;
                }
                member->awaitingKey.remove(client->userId);
                member->keyAsked.remove(client->userId);
            } else if (behind(member)) {
                member->awaitingKey.insert(client->userId);
                continue;
            }
            send(member, bytes, true);
        }
        return;
    }
    case YLiveWire::AudioFrame: {
        // Audio needs the right to publish but not an active camera. A member that is behind
        // simply misses frames, with no catch-up state.
        if (!mayPublish(client))
            return;
        YLiveMediaWire::Audio audio;
        YLiveMediaWire::readAudio(request.media, &audio, nullptr);
        audio.userId = client->userId;
        const QByteArray bytes = YLiveWire::encode(YLiveMediaWire::audioMessage(YLiveWire::AudioDelivery, audio));
        for (Client *member : members) {
            if (member != client && !behind(member))
                send(member, bytes, true);
        }
        return;
    }
    case YLiveWire::KeyFrameRequest: {
        QString publisherId;
        YLiveMediaWire::readKeyFrame(request.media, &publisherId, nullptr);
        // An unknown id gives nullptr, so the request is dropped silently.
        Client *publisher = m_byUser.value(publisherId);
        // Only a publisher of the asker's own room is bothered.
        if (publisher && publisher != client && publisher->room == client->room && publisher->publishing)
            send(publisher, YLiveWire::encode(YLiveMediaWire::keyFrameMessage(YLiveWire::KeyFrameDemand, client->userId)));
        return;
    }
    default:
        return;
    }
}

// A joiner should see every camera of the room within a moment.
void YLiveRelay::demandKeyFrames(const Room &room, const Client *joiner)
{
    // The demand names the joiner as the one waiting for a key frame.
    const QByteArray demand = YLiveWire::encode(YLiveMediaWire::keyFrameMessage(YLiveWire::KeyFrameDemand, joiner->userId));
    for (Client *member : room.members) {
        if (member != joiner && member->publishing)
            send(member, demand);
    }
}

// ---------------------------------------------------------------- platform side

bool YLiveRelay::endMemberRoom(const QString &userId, int code, const QString &desc)
{
    Client *client = m_byUser.value(userId);
    if (!client || client->room.isEmpty())
        return false;
    leaveRoom(client);
    YLiveWire::Message ended = YLiveWire::make(YLiveWire::RoomEnded);
    ended.addNumber(YLiveWire::TagCode, code).add(YLiveWire::TagDesc, desc);
    send(client, YLiveWire::encode(ended));
    return true;
}

bool YLiveRelay::dropMember(const QString &userId)
{
    Client *client = m_byUser.value(userId);
    if (!client)
        return false;
    drop(client, QStringLiteral("dropped by a test control"));
    return true;
}

// Applies the same rights check as a PublishState request, with no answer sent to the client.
bool YLiveRelay::setPublishing(const QString &userId, bool camera)
{
    Client *client = m_byUser.value(userId);
    if (!client || client->room.isEmpty() || (camera && !mayPublish(client)))
        return false;
    publish(client, camera);
    return true;
}

bool YLiveRelay::setDeliveryPaused(const QString &userId, bool paused)
{
    Client *client = m_byUser.value(userId);
    if (!client)
        return false;
    // Unpausing flushes what waited at once.
    client->paused = paused;
    flush(client);
    return true;
}

qint64 YLiveRelay::pendingBytes(const QString &userId) const
{
    const Client *client = m_byUser.value(userId);
    // Returns -1 for an unknown user, so callers can tell that apart from an empty queue.
    return client ? client->out.queuedBytes() + client->out.inFlightBytes() : -1;
}

QStringList YLiveRelay::roomMembers(const QString &roomId) const
{
    QStringList ids;
    // An unknown room yields an empty list. Members appear in joining order.
    for (const Client *member : m_rooms.value(roomId).members)
        ids.append(member->userId);
    return ids;
}

QStringList YLiveRelay::publishers(const QString &roomId) const
{
    QStringList ids;
    for (const Client *member : m_rooms.value(roomId).members) {
        if (member->publishing)
            ids.append(member->userId);
    }
    return ids;
}
