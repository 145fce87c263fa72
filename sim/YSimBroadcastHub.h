#pragma once

#include "YSimServer.h"
#include "YSimWire.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QTimer;
class YSimCore;

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

// The broadcast channel: clients connect over TCP, log on with "UserCmd.logonTcp"
// and then receive the frames of their user and of the rooms they are in.
class YSimBroadcastHub final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSimBroadcastHub)

public:
    explicit YSimBroadcastHub(YSimCore &core, QObject *parent = nullptr);
    ~YSimBroadcastHub() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;
    void closeAll();

    int send(const YSimTarget &target, const QString &protoName, const QByteArray &payload);
    int send(const YSimTarget &target, const google::protobuf::Message &message);
    // Clean closes, as a server going away would do.
    int dropConnections(const QString &userId); // empty: everybody
    int sendMalformedFrame(const QString &userId, YSimServer::Malformed kind);
    int sendUnknownIdFrame(const QString &userId);
    int connections(const QString &userId) const; // bound ones; empty: everybody's
    // Closes the user's connections whose sign-in has ended or whose session ran out.
    int closeEndedSessions(const QString &userId);

private:
    struct Client
    {
        QTcpSocket *socket = nullptr;
        QTimer *idle = nullptr; // owned by the socket: logon, then heart-beat deadline
        YSimWire::FrameReader reader;
        QString userId; // empty until "UserCmd.logonTcp" succeeded
        QString ticket; // the sign-in it is bound to
        quint32 counter = 0;
    };

    void sltNewConnection();
    void readFrom(Client *client);
    void closeClient(Client *client);
    bool writeFrame(Client *client, quint16 protoId, quint16 state, const QByteArray &payload);
    QList<Client *> clientsOf(const QString &userId) const;
    void log(const QString &line) const;

    YSimCore &m_core;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Client *> m_clients;
};
