#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QJsonObject;
struct YSimHttpReply;

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

class QThread;
class YSimCore;

struct YSimLimits
{
    // An HTTP connection with no complete request for this long is closed.
    int httpIdleMs = 30 * 1000;
    // A broadcast connection must log on within this time...
    int broadcastLogonMs = 10 * 1000;
    // ...and then send something (the client's heart beat comes every 60 s).
    int broadcastIdleMs = 150 * 1000;
    // Open connections per server; more are closed at once. Together they stay
    // below the usual limit of 1024 open files.
    int maxConnections = 200;
    // Answers and frames waiting for a client that does not read; beyond this
    // the connection is dropped.
    qint64 maxPendingOutput = 8 * 1024 * 1024;
};

struct YSimConfig
{
    // Business, resource and broadcast servers listen here; the control endpoint
    // always listens on 127.0.0.1 only.
    QString listenAddress = QStringLiteral("127.0.0.1");
    // Host put into logon answers and table addresses; empty: the listen address
    // (127.0.0.1 when listening on every address).
    QString advertisedHost;
    // 0 picks a free port (tests).
    quint16 businessPort = 18080;
    quint16 resourcePort = 18081;
    quint16 broadcastPort = 18082;
    quint16 controlPort = 18083;
    quint16 livePort = 18084; // live relay (WebSocket)
    bool controlEnabled = true;
    QString businessPath = QStringLiteral("/yanto");
    // Folder of the database file; empty keeps everything in memory.
    QString dataDir;
    bool reset = false; // start again from the demo data
    // The message-id map; empty: Config/Protokey.json beside the program.
    QString protoKeyPath;
    qint64 sessionLifetimeMs = 2 * 3600 * 1000;
    qint64 maxBodyBytes = 1024 * 1024;
    // Private key that signs update packages; empty: the built-in test key.
    QString updateKeyPath;
    bool logRequests = true;
    // Off: connections are acknowledged as by any server (delayed ACKs). On: every
    // read is acknowledged at once, which hides what a client loses to delayed ACKs.
    bool quickAck = false;

    // Limits that keep one misbehaving client from starving the others.
    YSimLimits limits;
};

struct YSimPorts
{
    quint16 business = 0;
    quint16 resource = 0;
    quint16 broadcast = 0;
    quint16 control = 0;
    quint16 live = 0;
};

// Whom a broadcast goes to.
struct YSimTarget
{
    enum class Kind { User, Room };
    Kind kind = Kind::User;
    QString id;

    static YSimTarget user(const QString &userId) { return {Kind::User, userId}; }
    static YSimTarget room(const QString &roomId) { return {Kind::Room, roomId}; }
};

// The platform simulator. Runs on a thread of its own, so a test's event loop (or
// the program's) stays free; every call here is safe from any other thread and
// returns once the simulator has carried it out.
class YSimServer final
{
public:
    YSimServer();
    ~YSimServer();
    YSimServer(const YSimServer &) = delete;
    YSimServer &operator=(const YSimServer &) = delete;

    bool start(const YSimConfig &config, QString *error = nullptr);
    void stop();
    bool isRunning() const { return m_core != nullptr; }
    YSimPorts ports() const { return m_ports; }

    // Broadcasts: the message's own type names it. Returns the number of
    // connections the frame was written to.
    int sendBroadcast(const YSimTarget &target, const google::protobuf::Message &message);
    int sendBroadcastRaw(const YSimTarget &target, const QString &protoName, const QByteArray &payload);

    // Test controls. A target is a message name ("UserCmd.login"), a URL path
    // prefix ("/app/data/") or "*" for every request. count -1: until cleared.
    void setDelay(const QString &target, int ms, int count = -1);
    void abortRequests(const QString &target, int count = 1);
    void failRequests(const QString &target, int httpStatus, int count = -1);
    void clearFaults();
    int expireSessions(const QString &userId = QString()); // empty: everybody
    int dropBroadcastConnections(const QString &userId = QString());
    enum class Malformed { Payload, Length };
    int sendMalformedFrame(const QString &userId, Malformed kind);
    int sendUnknownIdFrame(const QString &userId);
    bool setTableVersion(const QString &tableName, int version);

    // Read-outs for tests and the control endpoint.
    QStringList roomMembers(const QString &roomId);
    int broadcastConnections(const QString &userId);
    bool verifyLiveSignature(const QString &userId, const QString &signature);

    // Live relay: end one member's SDK room (its room-disconnect listener gets
    // code and desc); drive a member's camera publishing as if it opened or
    // closed its camera. false: not in an SDK room (or may not publish).
    bool endLiveRoom(const QString &userId, int code, const QString &desc);
    bool setLivePublishing(const QString &userId, bool camera);
    QStringList liveRoomMembers(const QString &roomId);
    // A live signature as the logon issues it, with any expiry (tests of expiry).
    QString issueLiveSignature(const QString &userId, qint64 expiresSecs);

    // Control calls from inside the process (the demo bots use them the way a test
    // uses the endpoint). The answer's JSON; *httpStatus gets the endpoint's status.
    QJsonObject control(const QString &call, const QJsonObject &args, int *httpStatus = nullptr);
    // A control call added from outside the core; it runs on the simulator's thread
    // and must not wait for other threads. Lasts until stop().
    using ControlCall = std::function<YSimHttpReply(const QJsonObject &args)>;
    void addControlCall(const QString &name, ControlCall call);

private:
    template <typename F>
    auto onCore(F &&f);

    QThread *m_thread = nullptr;
    YSimCore *m_core = nullptr;
    YSimPorts m_ports;
};
