/*
 * Declares the core object: a public surface for the thread-safe front (start, stop, ports,
 * broadcasts, faults, sessions, live signatures) and private types and tables for business
 * requests, faults and the TCP broadcast channel. Copying and moving are disabled. The handler
 * table maps request names to member functions that take the payload and a Caller and return an
 * Answer.
 */
#pragma once

#include "YSimHttp.h"
#include "YSimProtoIds.h"
#include "YSimServer.h"
#include "YSimStore.h"
#include "YSimWire.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <memory>

// Forward declarations are enough because only pointers to these types appear here.
class QTcpServer;
class YLiveRelay;
class QTcpSocket;

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

// Everything the simulator does, on its own thread: the servers, the state and
// the test controls. YSimServer is the thread-safe front of it.
class YSimCore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSimCore)

public:
    explicit YSimCore(QObject *parent = nullptr);
    ~YSimCore() override;

    bool start(const YSimConfig &config, QString *error);
    void stop();
    YSimPorts ports() const;

    int sendBroadcast(const YSimTarget &target, const QString &protoName, const QByteArray &payload);
    void addFault(const QString &target, int kind, int value, int count);
    void clearFaults() { m_faults.clear(); }
    int expireSessions(const QString &userId) { return m_store.expireSessions(userId); }
    int dropBroadcastConnections(const QString &userId);
    int sendMalformedFrame(const QString &userId, YSimServer::Malformed kind);
    int sendUnknownIdFrame(const QString &userId);
    bool setTableVersion(const QString &tableName, int version);
    QStringList roomMembers(const QString &roomId) { return m_store.roomMembers(roomId); }
    int broadcastConnections(const QString &userId) const;
    bool verifyLiveSignature(const QString &userId, const QString &signature);
    // Null when no live relay is running.
    YLiveRelay *liveRelay() const { return m_live; }
    QString issueLiveSignature(const QString &userId, qint64 expiresSecs) { return liveSignature(userId, expiresSecs); }

    // The kinds are numbered 0, 1 and 2 in order, matching the int kind taken by addFault().
    enum FaultKind { FaultDelay, FaultAbort, FaultStatus };

private:
    // One answer to a business request: a state and, with it, maybe a message.
    struct Answer
    {
        int state = 1;
        std::shared_ptr<google::protobuf::Message> message;
        QByteArray setCookie;
    };
    struct Caller
    {
        const YSimHttpRequest *request = nullptr;
        QString userId;      // set when the session is valid
        QString sessionId;
        // Callers compare against 1; any other value is returned as the answer state.
        int sessionState = 0; // 1 valid, otherwise the state to answer with
    };
    using BusinessHandler = Answer (YSimCore::*)(const QByteArray &payload, Caller &caller);
    struct Fault
    {
        QString target;
        int kind = FaultDelay;
        int value = 0;
        int remaining = -1;
    };
    struct TcpClient
    {
        QTcpSocket *socket = nullptr;
        YSimWire::FrameReader reader;
        // clientsOf() can only match a client after its userId is set.
        QString userId; // empty until "UserCmd.logonTcp" succeeded
        quint32 counter = 0;
    };

    // HTTP front doors.
    YSimHttpReply handleBusiness(const YSimHttpRequest &request);
    YSimHttpReply handleResource(const YSimHttpRequest &request);
    YSimHttpReply handleControl(const YSimHttpRequest &request);
    bool applyFaults(const QString &name, const QByteArray &path, YSimHttpReply *reply);
    bool abortedBefore(const YSimHttpRequest &request, YSimHttpReply *reply);
    void rememberAbort(const YSimHttpRequest &request, const YSimHttpReply &reply);

    // Business requests.
    Answer userLogin(const QByteArray &payload, Caller &caller);
    Answer userLogon(const QByteArray &payload, Caller &caller);
    Answer userOffline(const QByteArray &payload, Caller &caller);
    Answer heartBeat(const QByteArray &payload, Caller &caller);
    Answer getUserDetail(const QByteArray &payload, Caller &caller);
    Answer getUserOptList(const QByteArray &payload, Caller &caller);
    Answer getUnionUserOptList(const QByteArray &payload, Caller &caller);
    Answer roomEnter(const QByteArray &payload, Caller &caller);
    Answer roomLeave(const QByteArray &payload, Caller &caller);
    void leaveRoomAndTell(const QString &roomId, const QString &userId);

    // Broadcast channel.
    void sltNewTcpConnection();
    void readTcp(TcpClient *client);
    void closeTcp(TcpClient *client);
    void writeFrame(TcpClient *client, quint16 protoId, quint16 state, const QByteArray &payload);
    QList<TcpClient *> clientsOf(const QString &userId) const;

    // Helpers.
    QString resourceBase() const;
    QString liveSignature(const QString &userId, qint64 expiresSecs);
    QByteArray tableJson(const QString &name);
    void loadStatusTable();

    YSimConfig m_config;
    YSimStore m_store;
    YSimProtoIds m_ids;
    QJsonObject m_statusTable;
    QHash<QString, BusinessHandler> m_handlers;
    QList<Fault> m_faults;
    // Keyed by request fingerprint with a time; abortedBefore() and rememberAbort() read and write
    // it.
    QHash<QByteArray, qint64> m_abortedRequests; // request fingerprint, when
    YSimHttpServer *m_business = nullptr;
    YSimHttpServer *m_resource = nullptr;
    YSimHttpServer *m_control = nullptr;
    QTcpServer *m_broadcast = nullptr;
    YLiveRelay *m_live = nullptr;
    // Maps each socket to its client record so socket signals can find the reader and user;
    // clientsOf() scans the records by userId.
    QHash<QTcpSocket *, TcpClient *> m_tcpClients;
    QString m_advertisedHost;
};
