#include "YantoServerBroadCast.h"
#include "YSingleton.h"

#include "YMessageDecode.h"
#include "YProtoFraming.h"
#include "YProtoIdMap.h"

#include <QDebug>

namespace {

constexpr int kHeartBeatIntervalMs = 60000;
constexpr int kReconnectIntervalMs = 5000;
// Length field of the smallest server frame: packet number, id and state.
constexpr int kMinServerFrameLength = 6;

} // namespace

QSharedPointer<YantoServerBroadCast> YantoServerBroadCast::instance()
{
    return YSingleton<YantoServerBroadCast>::shared();
}

void YantoServerBroadCast::destroyInstance()
{
    YSingleton<YantoServerBroadCast>::destroy();
}

YantoServerBroadCast::YantoServerBroadCast(QObject *parent)
    : QObject(parent)
{
    // The constructor of the first message registers the meta-type; receivers may
    // connect queued before any frame has arrived.
    YProtoMsg registerMetaType;

    m_heartBeatTimer.setInterval(kHeartBeatIntervalMs);
    m_reconnectTimer.setInterval(kReconnectIntervalMs);
    connect(&m_socket, &QTcpSocket::connected, this, &YantoServerBroadCast::sltConnected);
    connect(&m_socket, &QTcpSocket::disconnected, this, &YantoServerBroadCast::sltDisconnected);
    // channelReadyRead, unlike readyRead, is also emitted while a receiver of an earlier
    // frame runs a nested event loop, so such a receiver does not hold up the stream.
    connect(&m_socket, &QTcpSocket::channelReadyRead, this, &YantoServerBroadCast::sltReadyRead);
    connect(&m_heartBeatTimer, &QTimer::timeout, this, &YantoServerBroadCast::sltSendHeartBeat);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &YantoServerBroadCast::sltReconnect);
}

YantoServerBroadCast::~YantoServerBroadCast()
{
    // Tearing down must not look like a lost connection.
    m_closed = true;
    m_heartBeatTimer.stop();
    m_reconnectTimer.stop();
    m_socket.disconnect(this);
    m_socket.abort();
}

void YantoServerBroadCast::setHeartBeatIntervalMs(int ms)
{
    m_heartBeatTimer.setInterval(ms);
}

void YantoServerBroadCast::setReconnectIntervalMs(int ms)
{
    m_reconnectTimer.setInterval(ms);
}

int YantoServerBroadCast::heartBeatIntervalMs() const
{
    return m_heartBeatTimer.interval();
}

int YantoServerBroadCast::reconnectIntervalMs() const
{
    return m_reconnectTimer.interval();
}

void YantoServerBroadCast::connectTo(const QString &host, int port, const QString &userId, const QString &tickToken)
{
    // A new life of the channel: an earlier close() (failed sign-in, re-logon) must not
    // keep this connection from being repaired when it drops.
    m_closed = false;
    m_host = host;
    m_port = port;
    m_userId = userId;
    m_tickToken = tickToken;
    closeSocket();
    m_socket.connectToHost(m_host, static_cast<quint16>(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    qDebug().noquote() << "BroadCastHostIP:" << m_host << "Port:" << m_port;
}

void YantoServerBroadCast::close()
{
    m_closed = true;
    m_heartBeatTimer.stop();
    m_reconnectTimer.stop();
    closeSocket();
}

void YantoServerBroadCast::closeSocket()
{
    // close() on a socket that is still connecting only marks it to close once it
    // connects: the old attempt would go on (and log on) and a new connectToHost()
    // would be refused. Only an established connection is closed gracefully.
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.close();
    else
        m_socket.abort();
}

void YantoServerBroadCast::sltConnected()
{
    qDebug().noquote() << "YantoServerBroadCast连接成功";
    m_reconnectTimer.stop();
    m_receiveBuffer.clear();
    m_readOffset = 0;

    YProtoMsg logon;
    logon.create(QStringLiteral("UserCmd.proto"), QStringLiteral("UserCmd.logonTcp"));
    logon.setString(QStringLiteral("userId"), m_userId);
    logon.setString(QStringLiteral("tickToken"), m_tickToken);
    requestYantoServer(QStringLiteral("UserCmd.logonTcp"), &logon);

    m_heartBeatTimer.start();
}

void YantoServerBroadCast::sltDisconnected()
{
    qDebug().noquote() << "YantoServerBroadCast连接断开";
    m_heartBeatTimer.stop();
    if (!m_closed)
        m_reconnectTimer.start();
}

void YantoServerBroadCast::sltReconnect()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        return;
    m_socket.connectToHost(m_host, static_cast<quint16>(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    qDebug().noquote() << "Reconnecting BroadCastHostIP:" << m_host << "Port:" << m_port;
}

void YantoServerBroadCast::sltSendHeartBeat()
{
    qDebug().noquote() << "发送TCP心跳包";
    YProtoMsg heartBeat;
    heartBeat.create(QStringLiteral("UserCmd.proto"), QStringLiteral("UserCmd.heartBeat"));
    requestYantoServer(QStringLiteral("UserCmd.heartBeat"), &heartBeat);
}

QByteArray YantoServerBroadCast::packFrame(quint16 protoId, const QByteArray &body)
{
    return packFrameBody(m_packetCounter++, protoId, body);
}

void YantoServerBroadCast::requestYantoServer(const QString &fullName, YProtoMsg *msg)
{
    const int id = protoIdForName(fullName);
    const QByteArray frame = packFrame(static_cast<quint16>(id & 0xffff), msg ? msg->serialize() : QByteArray());
    m_socket.write(frame);
    m_socket.flush();
    qDebug().noquote() << "YantoServerBroadCast::requestYantoServer发送请求完毕";
}

void YantoServerBroadCast::sltReadyRead()
{
    processIncoming(m_socket.readAll());
}

void YantoServerBroadCast::processIncoming(const QByteArray &bytes)
{
    m_receiveBuffer.append(bytes);
    ++m_ingestDepth;
    for (;;) {
        // Re-read the members each round: a receiver may have run a nested read or a
        // new connection may have emptied the buffer meanwhile.
        const int available = m_receiveBuffer.size() - m_readOffset;
        const char *front = m_receiveBuffer.constData() + m_readOffset;
        const int need = frameLength(front, available);
        if (available < need)
            break;
        // Copy the frame out before handing it on; a nested read may grow the buffer.
        const QByteArray frame(front, need);
        m_readOffset += need;
        // Frames already here go on from the event loop should this receiver block in
        // one; when it does not, the loop below takes them and the call finds nothing.
        if (available > need && !m_resumeQueued) {
            m_resumeQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_resumeQueued = false;
                processIncoming(m_socket.readAll());
            }, Qt::QueuedConnection);
        }
        handleFrame(frame.constData(), frame.size());
    }
    --m_ingestDepth;
    if (m_ingestDepth == 0 && m_readOffset > 0) {
        m_receiveBuffer.remove(0, m_readOffset);
        m_readOffset = 0;
    }
}

void YantoServerBroadCast::handleFrame(const char *data, int size)
{
    if (size - 2 < kMinServerFrameLength) {
        // Too short to hold packet number, id and state: skip it whole.
        qWarning().noquote() << QStringLiteral("丢弃长度不足的广播包，长度：") + QString::number(size - 2);
        return;
    }
    const UnPackagedMessage packet = unpackFrame(data, size);
    // Id 0 carries no message: receivers get an empty wrapper, not null.
    YProtoMsgPtr msg(new YProtoMsg);
    if (packet.protoId != 0) {
        const QString name = protoNameForId(packet.protoId);
        if (name.isEmpty()) {
            qWarning().noquote() << QStringLiteral("找不到正确的protoID to protoName映射，可能服务器更新了协议，也可能是Protokey.json文件丢失或损坏")
                                        + QString::number(packet.protoId);
            msg.reset();
        } else {
            // The box must not hold up the frames behind this one.
            msg = decodeMessage(name, packet.payload, YDecodeBox::Post);
        }
    }
    emit sigRecvBroadCast(packet.protoId, msg);
}
