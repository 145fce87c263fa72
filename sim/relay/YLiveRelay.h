#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <functional>

class QWebSocket;
class QWebSocketServer;
struct YLiveRelayRequest;

struct YLiveRelayConfig
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 18084;              // 0 picks a free port (tests)
    int signInTimeoutMs = 5000;        // a connection that has not signed in by then is closed
    qint64 socketBudgetBytes = 256 * 1024;   // per connection, handed to the socket and unsent
    qint64 queueLimitBytes = 4 * 1024 * 1024; // per connection, waiting behind that
    // A member with more than this waiting gets no more video of a publisher
    // until that publisher's next key frame (and no sound meanwhile).
    qint64 mediaBacklogBytes = 512 * 1024;
};

// What the relay asks of the platform. Every hook runs on the relay's thread.
struct YLiveRelayHooks
{
    // The signature "UserCmd.logon" issued (expiry and HMAC); default: refuse.
    std::function<bool(const QString &userId, const QString &signature)> verifySignature;
    // The user entered the room through "RoomCmd.enter"; default: no.
    std::function<bool(const QString &userId, const QString &roomId)> hasEnteredRoom;
    // The user may not chat in the room; default: not muted.
    std::function<bool(const QString &userId, const QString &roomId)> isMuted;
    std::function<void(const QString &line)> log;
    std::function<qint64()> nowSecs; // default: the wall clock
};

// The live relay: the far side of the live SDK. WebSocket, one binary message
// per protocol message (sim/relay/PROTOCOL.md). Sign-in, SDK rooms with roles
// and publishing state, and the rooms' chat groups. Runs on the thread it
// lives on; not thread-safe.
class YLiveRelay final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveRelay)

public:
    explicit YLiveRelay(YLiveRelayHooks hooks, QObject *parent = nullptr);
    ~YLiveRelay() override;

    bool start(const YLiveRelayConfig &config, QString *error);
    void stop();
    quint16 port() const;

    // Ends the member's SDK room: the member's room-disconnect listener gets
    // code and desc; the others see its camera stop. false: not in a room.
    bool endMemberRoom(const QString &userId, int code, const QString &desc);
    // Closes the member's connection as a failing network would. false: not connected.
    bool dropMember(const QString &userId);
    // Test control: as if the member opened or closed the camera. Roles that
    // may not publish are refused (false), as are users not in a room.
    bool setPublishing(const QString &userId, bool camera);

    // Test control: holds everything for the member in its queue, as if it
    // stopped reading. false: no such user.
    bool setDeliveryPaused(const QString &userId, bool paused);
    // Bytes waiting for the member (queued and unsent); -1: no such user.
    qint64 pendingBytes(const QString &userId) const;

    QStringList roomMembers(const QString &roomId) const;
    QStringList publishers(const QString &roomId) const;
    int connectionCount() const { return m_clients.size(); }
    int signedInCount() const { return m_byUser.size(); }
    bool isSignedIn(const QString &userId) const { return m_byUser.contains(userId); }

private:
    struct Client;
    struct Room
    {
        quint32 roomNum = 0;
        QList<Client *> members; // in joining order
    };

    void sltNewConnection();
    void onMessage(Client *client, const QByteArray &bytes);
    void handle(Client *client, const YLiveRelayRequest &request);
    void login(Client *client, const YLiveRelayRequest &request);
    void joinRoom(Client *client, const YLiveRelayRequest &request);
    void groupMessage(Client *client, const YLiveRelayRequest &request);
    void publish(Client *client, bool camera);
    void leaveRoom(Client *client);
    void relayMedia(Client *client, const YLiveRelayRequest &request);
    void demandKeyFrames(const Room &room, const Client *joiner);
    void answer(Client *client, quint32 requestId, int code, const char *desc = "");
    void send(Client *client, const QByteArray &bytes, bool media = false);
    void flush(Client *client);
    void drop(Client *client, const QString &why);
    void forget(Client *client);
    void tellRoom(const Room &room, int event, const QStringList &ids);
    static bool mayPublish(const Client *client);
    void log(const QString &line) const;

    YLiveRelayHooks m_hooks;
    YLiveRelayConfig m_config;
    QWebSocketServer *m_server = nullptr;
    QHash<QWebSocket *, Client *> m_clients;
    QHash<QString, Client *> m_byUser;
    QHash<QString, Room> m_rooms;
};
