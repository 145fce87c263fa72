/*
 * Runs the relay connection on the network thread: sign-in over a web socket, rooms, chat, publish
 * state and media forwarding. Every relay operation goes through request(), which tags the message
 * with an id, starts a timeout and keeps the callback in m_pending until onEvent matches the
 * Result or the timer fires. The state moves from Offline to Connecting, SigningIn and Online, and
 * closeConnection is the only way back to Offline; it fails whatever was waiting. After a loss,
 * resumeAfterLoss signs in again with doubling delays. Logout, a new login, a forced sign-out or a
 * refused signature stops these retries.
 */
#include "YLiveSdkNet.h"

#include "YLiveMedia.h"
#include "YLiveSdkLog.h"

#include <QTimer>
#include <QWebSocket>

namespace {

const char *const kRelayUnreachable = "live relay unreachable";
const char *const kRelayLost = "connection to the live relay lost";
const char *const kNotLoggedIn = "not signed in";
const char *const kNotInRoom = "not in a room";
// Retry delays double from the configured reconnect time up to this cap; starting from 1000 ms the
// waits are 1000, 2000, 4000, 8000, 16000, then 30000 each time.
constexpr int kMaxRetryMs = 30000;

// Faults of the way to the relay, after which trying again may help; anything else
// (a refused signature above all) waits for the caller's next sign-in.
bool worthRetrying(int code)
{
    return code == ilive::ERR_NETWORK || code == ilive::ERR_TIMEOUT || code == ilive::ERR_PROTOCOL;
}

} // namespace

void YLiveCallbacks::succeed() const
{
    if (suc)
        suc(data);
}

void YLiveCallbacks::fail(int code, const char *desc) const
{
    if (err)
        err(code, desc, data);
}

YLiveSdkNet::YLiveSdkNet(const QUrl &relayUrl, int requestTimeoutMs, int reconnectMs, std::atomic<bool> *loggedIn,
                         YLiveSdkLog *log)
    : m_relayUrl(relayUrl),
      m_requestTimeoutMs(requestTimeoutMs),
      m_reconnectMs(reconnectMs),
      m_retryDelayMs(reconnectMs),
      m_loggedIn(loggedIn),
      m_log(log)
{
    YLiveMedia::Link link;
    // Lets the media path reach the socket without owning it. Frames are dropped unless this
    // object is online and in a room, so the media path need not track connection state.
    link.send = [this](const YLiveWire::Message &message) {
        if (m_socket && m_state == State::Online && m_inRoom)
            m_socket->sendBinaryMessage(YLiveWire::encode(message));
    };
    // m_published is true once a PublishState with the camera on has been sent in this room.
    link.publishingVideo = [this] { return m_state == State::Online && m_inRoom && m_published; };
    link.maySendAudio = [this] { return m_state == State::Online && m_inRoom && mayPublish(); };
    link.userId = [this] { return QString::fromUtf8(m_userId); };
    // Parented to this object, so it is deleted with it on the network thread.
    m_media = new YLiveMedia(std::move(link), m_log, this);
}

YLiveSdkNet::~YLiveSdkNet()
{
    shutdown();
}

void YLiveSdkNet::setMessageCallback(ilive::iLiveMessageCallback cb, void *data)
{
    m_messageCb = cb;
    m_messageData = data;
}

// ---------------------------------------------------------------- sign-in

void YLiveSdkNet::login(const QByteArray &userId, const QByteArray &sig, const YLiveCallbacks &cb)
{
    // A caller's own sign-in in progress makes a new one fail as busy, but an automatic retry in
    // progress is replaced by the caller's.
    if ((m_state == State::Connecting || m_state == State::SigningIn) && !m_autoSignIn) {
        cb.fail(ilive::ERR_BUSY, "another sign-in is running");
        return;
    }
    if (userId.isEmpty() || userId.size() > YLiveWire::kMaxIdBytes || sig.isEmpty()
        || sig.size() > YLiveWire::kMaxSignatureBytes) {
        cb.fail(ilive::ERR_INVALID_PARAM, "invalid user id or signature");
        return;
    }
    // The caller's sign-in (perhaps with a fresher signature) replaces our own attempt.
    stopSigningInAgain();
    // A new sign-in replaces the session this object had.
    if (m_socket)
        closeConnection(ilive::ERR_NETWORK, QString::fromLatin1(kRelayLost), false);
    startSignIn(userId, sig, cb, false);
}

void YLiveSdkNet::startSignIn(const QByteArray &userId, const QByteArray &sig, const YLiveCallbacks &cb,
                              bool automatic)
{
    // All sign-in state is replaced here; callers have already stopped any earlier attempt and
    // closed the old socket.
    m_userId = userId;
    m_sig = sig;
    m_loginCallbacks = cb;
    m_autoSignIn = automatic;
    m_state = State::Connecting;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // The limit is the largest media message, so the socket refuses anything bigger before it
    // reaches the parser.
    m_socket->setMaxAllowedIncomingMessageSize(quint64(YLiveWire::kMaxMediaBytes));
    connect(m_socket, &QWebSocket::connected, this, &YLiveSdkNet::sltConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &YLiveSdkNet::sltDisconnected);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &YLiveSdkNet::sltBinaryMessage);
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    // This timer covers only the socket handshake; once connected, the login request gets its own
    // timeout from request().
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state != State::Connecting)
            return;
        closeConnection(ilive::ERR_TIMEOUT, QStringLiteral("live relay did not answer"), false);
        // A first sign-in that times out is not retried, because m_keepSignedIn becomes true only
        // after a successful sign-in.
        resumeAfterLoss();
    });
    m_connectTimer->start(m_requestTimeoutMs);
    m_log->write(QStringLiteral("%1 %2 via %3")
                     .arg(automatic ? QStringLiteral("signing in again") : QStringLiteral("login"),
                          QString::fromUtf8(userId), m_relayUrl.toString()));
    m_socket->open(m_relayUrl);
}

void YLiveSdkNet::resumeAfterLoss()
{
    if (!m_keepSignedIn || m_userId.isEmpty())
        return;
    if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &QTimer::timeout, this, [this] {
            // Checked again when the timer fires: a login or logout made in the meantime changes
            // the state or the flag, and the retry then does nothing.
            if (m_state == State::Offline && m_keepSignedIn)
                startSignIn(m_userId, m_sig, YLiveCallbacks(), true);
        });
    }
    m_log->write(QStringLiteral("relay lost; signing in again in %1 ms").arg(m_retryDelayMs));
    m_retryTimer->start(m_retryDelayMs);
    // The doubled delay is for the next loss; a successful sign-in or stopSigningInAgain resets it
    // to m_reconnectMs.
    m_retryDelayMs = qMin(m_retryDelayMs * 2, kMaxRetryMs);
}

void YLiveSdkNet::stopSigningInAgain()
{
    m_keepSignedIn = false;
    m_retryDelayMs = m_reconnectMs;
    if (m_retryTimer)
        m_retryTimer->stop();
    // Our own attempt in progress ends without a word: nobody waits for it.
    if (m_autoSignIn && (m_state == State::Connecting || m_state == State::SigningIn))
        closeConnection(0, QString(), false);
    m_autoSignIn = false;
}

void YLiveSdkNet::sltConnected()
{
    // A late connected signal for an attempt that was already given up is ignored.
    if (m_state != State::Connecting)
        return;
    if (m_connectTimer) {
        m_connectTimer->stop();
        m_connectTimer->deleteLater();
    }
    m_connectTimer = nullptr;
    m_state = State::SigningIn;
    YLiveWire::Message message = YLiveWire::make(YLiveWire::Login);
    message.add(YLiveWire::TagUserId, m_userId).add(YLiveWire::TagSignature, m_sig);
    request(message, [this](int code, const QString &desc) {
        // A reply that arrives after the connection closed, or after a new sign-in began, finds
        // another state and is ignored.
        if (m_state != State::SigningIn)
            return;
        const YLiveCallbacks cb = m_loginCallbacks;
        // The callbacks are taken out first, so closeConnection below does not fail the same
        // sign-in a second time.
        m_loginCallbacks = YLiveCallbacks();
        const bool automatic = m_autoSignIn;
        m_autoSignIn = false;
        if (code != 0) {
            m_log->write(QStringLiteral("login failed %1 %2").arg(code).arg(desc));
            closeConnection(code, desc, false);
            cb.fail(code, desc.toUtf8().constData());
            // A refused signature stays refused: the next sign-in brings a new one.
            if (!worthRetrying(code))
                m_keepSignedIn = false;
            resumeAfterLoss();
            return;
        }
        m_state = State::Online;
        m_loggedIn->store(true);
        // This arms resumeAfterLoss for any later loss of this session.
        m_keepSignedIn = true;
        m_retryDelayMs = m_reconnectMs;
        m_log->write(automatic ? QStringLiteral("signed in again") : QStringLiteral("login ok"));
        cb.succeed();
    });
}

void YLiveSdkNet::logout(const YLiveCallbacks &cb)
{
    // Signed out on purpose: a lost relay is no longer a reason to sign in.
    stopSigningInAgain();
    // stopSigningInAgain has already run, so even a logout refused while offline cancels a pending
    // automatic retry.
    if (m_state != State::Online) {
        cb.fail(ilive::ERR_NOT_LOGGED_IN, kNotLoggedIn);
        return;
    }
    request(YLiveWire::make(YLiveWire::Logout), [this, cb](int, const QString &) {
        // Signed out whatever the relay says: the connection ends here.
        leaveRoomLocally(0, QString(), false);
        closeConnection(0, QString(), false);
        m_log->write(QStringLiteral("logout"));
        cb.succeed();
    });
}

void YLiveSdkNet::shutdown()
{
    stopSigningInAgain();
    // The login callbacks are cleared before closing, so a sign-in in progress ends without its
    // error callback. A zero code also leaves pending requests unanswered.
    m_loginCallbacks = YLiveCallbacks();
    leaveRoomLocally(0, QString(), false);
    if (m_socket)
        closeConnection(0, QString(), false);
}

// ---------------------------------------------------------------- rooms

void YLiveSdkNet::createRoom(const ilive::iLiveRoomOption &option, const YLiveCallbacks &cb)
{
    // Checks run in order: signed in, no join running, not already in a room, then the sizes of
    // the ids.
    if (m_state != State::Online) {
        cb.fail(ilive::ERR_NOT_LOGGED_IN, kNotLoggedIn);
        return;
    }
    // m_joining refuses a second join while the first awaits its result; the result callback and
    // closeConnection both clear it.
    if (m_joining) {
        cb.fail(ilive::ERR_BUSY, "another room operation is running");
        return;
    }
    if (m_inRoom) {
        cb.fail(ilive::ERR_ALREADY_IN_ROOM, "already in a room");
        return;
    }
    // An empty control role passes here, unlike in changeRole.
    if (option.groupId.empty() || option.groupId.size() > size_t(YLiveWire::kMaxIdBytes)
        || option.controlRole.size() > size_t(YLiveWire::kMaxIdBytes)) {
        cb.fail(ilive::ERR_INVALID_PARAM, "invalid room id or role");
        return;
    }
    const QByteArray role(option.controlRole.c_str(), int(option.controlRole.size()));
    YLiveWire::Message message = YLiveWire::make(YLiveWire::JoinRoom);
    message.addNumber(YLiveWire::TagRoomNum, option.roomId)
        .add(YLiveWire::TagGroupId, QByteArray(option.groupId.c_str(), int(option.groupId.size())))
        .add(YLiveWire::TagRole, role)
        .addNumber(YLiveWire::TagAuthBits, qint64(option.authBits));
    m_joining = true;
    // Set before the relay answers, so video arriving right after the join already follows the
    // chosen mode.
    m_media->setReceiveVideo(option.videoRecvMode == ilive::VIDEO_RECV_MODE_AUTO_RECV_CAMERA_VIDEO);
    request(message, [this, option, role, cb](int code, const QString &desc) {
        m_joining = false;
        if (code != 0) {
            m_log->write(QStringLiteral("createRoom failed %1 %2").arg(code).arg(desc));
            cb.fail(code, desc.toUtf8().constData());
            return;
        }
        m_inRoom = true;
        m_room = option;
        m_role = role;
        m_published = false;
        m_log->write(QStringLiteral("createRoom ok %1").arg(QString::fromUtf8(option.groupId.c_str())));
        cb.succeed();
        // Runs after the caller hears of success, so a camera opened before the join is announced
        // once room and role are known.
        sendPublishState();
    });
}

void YLiveSdkNet::quitRoom(bool closeDevices, const YLiveCallbacks &cb)
{
    if (m_state != State::Online || !m_inRoom) {
        cb.fail(ilive::ERR_NOT_IN_ROOM, kNotInRoom);
        return;
    }
    request(YLiveWire::make(YLiveWire::QuitRoom), [this, closeDevices, cb](int code, const QString &desc) {
        // ERR_NOT_IN_ROOM still clears the local room, since both sides then agree the member is
        // out, but the caller receives that error.
        if (code != 0 && code != ilive::ERR_NOT_IN_ROOM) {
            cb.fail(code, desc.toUtf8().constData());
            return;
        }
        leaveRoomLocally(0, QString(), false);
        if (closeDevices)
            m_cameraOpen = false;
        m_log->write(QStringLiteral("quitRoom"));
        if (code == 0)
            cb.succeed();
        else
            cb.fail(code, desc.toUtf8().constData());
    });
}

void YLiveSdkNet::changeRole(const QByteArray &role, const YLiveCallbacks &cb)
{
    if (m_state != State::Online || !m_inRoom) {
        cb.fail(ilive::ERR_NOT_IN_ROOM, kNotInRoom);
        return;
    }
    if (role.isEmpty() || role.size() > YLiveWire::kMaxIdBytes) {
        cb.fail(ilive::ERR_INVALID_PARAM, "invalid role");
        return;
    }
    YLiveWire::Message message = YLiveWire::make(YLiveWire::ChangeRole);
    message.add(YLiveWire::TagRole, role);
    request(message, [this, role, cb](int code, const QString &desc) {
        if (code != 0) {
            cb.fail(code, desc.toUtf8().constData());
            return;
        }
        m_role = role;
        // The anchor role brings the camera right with it, on the relay too: a
        // member who joined with a viewer's mask publishes once put on air.
        if (m_role == "LivePcAnchor")
            m_room.authBits |= ilive::AUTH_BITS_SEND_CAMERA_VIDEO;
        // The relay stops a publisher whose new role may not publish.
        if (!mayPublish())
            m_published = false;
        cb.succeed();
        // Sent again because the new role may allow or forbid publishing; only a change reaches
        // the relay.
        sendPublishState();
    });
}

void YLiveSdkNet::sendGroupMessage(const ilive::Message &chat, const YLiveCallbacks &cb)
{
    if (m_state != State::Online || !m_inRoom) {
        cb.fail(ilive::ERR_NOT_IN_ROOM, kNotInRoom);
        return;
    }
    if (chat.elems.empty()) {
        cb.fail(ilive::ERR_MSG_EMPTY, "message has no elements");
        return;
    }
    YLiveWire::Message message = YLiveWire::make(YLiveWire::GroupMessage);
    if (!addChatElems(chat, &message)) {
        cb.fail(ilive::ERR_INVALID_PARAM, "unknown element type");
        return;
    }
    // Larger than any message the relay reads: the relay would drop the connection.
    if (message.fields.size() > YLiveWire::kMaxChatElems
        || YLiveWire::encode(message).size() > YLiveWire::kMaxControlBytes) {
        cb.fail(ilive::ERR_MSG_TOO_LARGE, "message too large");
        return;
    }
    // Chat gets only the relay's verdict; the message itself is delivered to others through the
    // relay.
    request(message, [cb](int code, const QString &desc) {
        if (code != 0)
            cb.fail(code, desc.toUtf8().constData());
        else
            cb.succeed();
    });
}

void YLiveSdkNet::setCameraOpen(bool open)
{
    m_cameraOpen = open;
    sendPublishState();
}

bool YLiveSdkNet::mayPublish() const
{
    // Both the anchor role and the camera bit are needed: a member with the role but no bit, or
    // with the bit and another role, may not publish.
    return m_role == "LivePcAnchor" && (m_room.authBits & ilive::AUTH_BITS_SEND_CAMERA_VIDEO);
}

void YLiveSdkNet::sendPublishState()
{
    if (m_state != State::Online || !m_inRoom)
        return;
    // Only a change is sent. m_published takes the new value before the relay answers, and a
    // refusal is only logged.
    const bool publish = m_cameraOpen && mayPublish();
    if (publish == m_published)
        return;
    m_published = publish;
    YLiveWire::Message message = YLiveWire::make(YLiveWire::PublishState);
    message.addNumber(YLiveWire::TagCamera, publish ? 1 : 0);
    request(message, [this](int code, const QString &desc) {
        if (code != 0)
            m_log->write(QStringLiteral("publish state refused %1 %2").arg(code).arg(desc));
    });
}

// ---------------------------------------------------------------- connection

void YLiveSdkNet::request(YLiveWire::Message message, const OnResult &onResult)
{
    // Ids wrap around but skip 0: after 4294967295 comes 1.
    const quint32 id = m_nextRequestId++;
    if (m_nextRequestId == 0)
        m_nextRequestId = 1;
    message.requestId = id;
    Pending pending;
    pending.onResult = onResult;
    pending.timer = new QTimer(this);
    pending.timer->setSingleShot(true);
    // The timer looks the request up by id, so a Result that already removed the entry makes the
    // timeout do nothing, and a timeout makes a late Result do nothing.
    connect(pending.timer, &QTimer::timeout, this, [this, id] {
        const auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        // Copied out and erased before the callback, so a callback that sends a new request or
        // closes the connection does not touch this entry.
        const Pending timedOut = it.value();
        m_pending.erase(it);
        timedOut.timer->deleteLater();
        timedOut.onResult(ilive::ERR_TIMEOUT, QStringLiteral("live relay did not answer"));
    });
    pending.timer->start(m_requestTimeoutMs);
    m_pending.insert(id, pending);
    m_socket->sendBinaryMessage(YLiveWire::encode(message));
}

void YLiveSdkNet::sltBinaryMessage(const QByteArray &bytes)
{
    QString why;
    const YLiveRelayEvent event = readRelayEvent(bytes, &why);
    if (event.kind == YLiveRelayEvent::Invalid) {
        m_log->write(QStringLiteral("bad message from the relay: %1").arg(why));
        // Any unreadable message ends the connection, tells the room, and may start a retry.
        closeConnection(ilive::ERR_PROTOCOL, QStringLiteral("unexpected answer from the live relay"), true);
        resumeAfterLoss();
        return;
    }
    onEvent(event);
}

void YLiveSdkNet::onEvent(const YLiveRelayEvent &event)
{
    switch (event.kind) {
    case YLiveRelayEvent::Result: {
        const auto it = m_pending.find(event.requestId);
        if (it == m_pending.end())
            return; // answered after its timeout
        const Pending pending = it.value();
        m_pending.erase(it);
        pending.timer->stop();
        pending.timer->deleteLater();
        pending.onResult(event.code, event.desc);
        return;
    }
    case YLiveRelayEvent::ForceOffline:
        m_log->write(QStringLiteral("signed in elsewhere"));
        // Retries stop before the close, so no automatic sign-in follows a forced sign-out.
        stopSigningInAgain();
        closeConnection(ilive::ERR_FORCE_OFFLINE, QStringLiteral("signed in elsewhere"), true);
        if (m_forceOffline)
            m_forceOffline();
        return;
    case YLiveRelayEvent::Chat:
        // Chat and member events that arrive outside a room are dropped.
        if (m_inRoom && m_messageCb)
            m_messageCb(event.chat, m_messageData);
        return;
    case YLiveRelayEvent::MemberStatus:
        if (m_inRoom && m_room.memberStatusListener)
            m_room.memberStatusListener(ilive::E_EndpointEventId(event.event), event.ids, m_room.data);
        return;
    case YLiveRelayEvent::RoomEnded:
        m_log->write(QStringLiteral("room ended by the relay %1 %2").arg(event.code).arg(event.desc));
        if (m_inRoom)
            m_published = false;
        leaveRoomLocally(event.code, event.desc, true);
        return;
    case YLiveRelayEvent::Media:
        if (m_inRoom)
            m_media->onRelayMedia(event.media);
        return;
    case YLiveRelayEvent::Invalid:
        return;
    }
}

void YLiveSdkNet::sltDisconnected()
{
    // closeConnection disconnects the socket from this object first, so this runs only for a close
    // it did not start.
    if (!m_socket)
        return;
    // The description tells an unreachable relay from a lost session by whether the sign-in had
    // finished.
    const bool wasSigningIn = m_state == State::Connecting || m_state == State::SigningIn;
    m_log->write(QStringLiteral("relay connection closed: %1").arg(m_socket->closeReason()));
    closeConnection(ilive::ERR_NETWORK, QString::fromLatin1(wasSigningIn ? kRelayUnreachable : kRelayLost), true);
    resumeAfterLoss();
}

// Ends the connection and everything that hung on it: pending requests fail
// with code/desc, a sign-in in progress fails, and the room (if tellRoom) gets
// its disconnect listener.
void YLiveSdkNet::closeConnection(int code, const QString &desc, bool tellRoom)
{
    // Kept as bytes so that its C string lives until login.fail at the end.
    const QByteArray descBytes = desc.toUtf8();
    QWebSocket *socket = m_socket;
    // The socket and state change first, so callbacks run below already see the object offline.
    m_socket = nullptr;
    const bool wasOnline = m_state == State::Online;
    m_state = State::Offline;
    m_loggedIn->store(false);
    if (m_connectTimer) {
        m_connectTimer->stop();
        m_connectTimer->deleteLater();
    }
    m_connectTimer = nullptr;
    if (socket) {
        // Dropping this object's connections first keeps abort() from raising sltDisconnected and
        // closing a second time.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    const YLiveCallbacks login = m_loginCallbacks;
    m_loginCallbacks = YLiveCallbacks();
    const QHash<quint32, Pending> pending = std::exchange(m_pending, {});
    m_joining = false;
    // Only an online session can be in a room; the room is left before pending callbacks run.
    if (wasOnline)
        leaveRoomLocally(code, desc, tellRoom);
    for (const Pending &p : pending) {
        p.timer->stop();
        p.timer->deleteLater();
        // A zero code closes quietly: timers stop, but no callback runs.
        if (code != 0)
            p.onResult(code, desc);
    }
    // The sign-in fails only if the connection closed before going online; an online session's
    // login callbacks were already used.
    if (!wasOnline && code != 0)
        login.fail(code, descBytes.constData());
}

void YLiveSdkNet::leaveRoomLocally(int code, const QString &desc, bool tellRoom)
{
    if (!m_inRoom)
        return;
    // The room is copied and cleared before the listener runs, so anything the listener triggers
    // finds no room.
    const ilive::iLiveRoomOption room = m_room;
    m_inRoom = false;
    m_room = ilive::iLiveRoomOption();
    m_role.clear();
    m_published = false;
    // The old room's received media state is dropped on every leave, whatever the reason.
    m_media->onLeftRoom();
    if (tellRoom && room.roomDisconnectListener)
        room.roomDisconnectListener(code, desc.toUtf8().constData(), room.data);
}
