#pragma once

#include "YProtoMsg.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

template <typename T>
class YSingleton;

// The long-lived TCP channel on which the server pushes room events. Logs on with the
// user id and ticket, keeps the line alive with a heartbeat, reconnects when an
// established connection drops, and emits one sigRecvBroadCast per server frame.
class YantoServerBroadCast final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YantoServerBroadCast)
    friend class YSingleton<YantoServerBroadCast>;

public:
    static QSharedPointer<YantoServerBroadCast> instance();
    // Drops the process-wide instance (exit order, tests); the next instance() makes a
    // fresh one.
    static void destroyInstance();

    explicit YantoServerBroadCast(QObject *parent = nullptr);
    ~YantoServerBroadCast() override;

    // Starts a new life of the channel: reconnects after losses until close().
    void connectTo(const QString &host, int port, const QString &userId, const QString &tickToken);
    // Stops the channel for good, until the next connectTo().
    void close();
    void requestYantoServer(const QString &fullName, YProtoMsg *msg);
    // Client-to-server frame with the next packet number.
    QByteArray packFrame(quint16 protoId, const QByteArray &body);

    // Takes received bytes: reassembles whole frames and emits them in stream order.
    // The socket's readyRead feeds it; benchmarks and fuzzing call it directly.
    void processIncoming(const QByteArray &bytes);

    void setHeartBeatIntervalMs(int ms);
    void setReconnectIntervalMs(int ms);
    int heartBeatIntervalMs() const;
    int reconnectIntervalMs() const;
    quint32 packetCounter() const { return m_packetCounter; }
    bool isClosed() const { return m_closed; }
    QAbstractSocket::SocketState socketState() const { return m_socket.state(); }

signals:
    void sigRecvBroadCast(int protoId, YProtoMsgPtr msg);

protected slots:
    void sltConnected();
    void sltDisconnected();
    void sltReadyRead();
    void sltSendHeartBeat();
    void sltReconnect();

private:
    void handleFrame(const char *data, int size);
    void closeSocket();

    QTcpSocket m_socket;
    QString m_userId;
    QString m_tickToken;
    QString m_host;
    int m_port = 0;
    quint32 m_packetCounter = 0;
    QByteArray m_receiveBuffer;
    // Frames are consumed by advancing this offset; the buffer is compacted once per
    // read, so a read holding many frames costs time linear in its bytes.
    int m_readOffset = 0;
    // A receiver may spin a nested event loop (a modal box) that reads again.
    int m_ingestDepth = 0;
    bool m_resumeQueued = false;
    QTimer m_heartBeatTimer;
    QTimer m_reconnectTimer;
    bool m_closed = false;
};
