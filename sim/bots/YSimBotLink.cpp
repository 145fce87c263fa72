/*
 * Carries one bot's traffic to the business server. post frames a protobuf request as a two-byte
 * packet number and a two-byte message id ahead of the serialized body, sends it over HTTP and
 * hands the answer's state and payload to the callback. openBroadcast opens a TCP connection that
 * logs on once connected and beats on a timer, while readFrames rebuilds length-prefixed server
 * frames from a buffer and emits each one whose id has a name. Both paths number their packets
 * from the same counter.
 */
#include "YSimBotLink.h"

#include "YSimWire.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <google/protobuf/message.h>

#include "UserCmd.pb.h"

namespace {

// The state an Answer gets when the reply failed or is too short to hold a response header.
constexpr int kNoAnswer = -200;
// A bot's request that hangs (a test stalls the server) must not hold it for good.
constexpr int kRequestTimeoutMs = 15000;

// Big-endian: bytes 0x01 0x02 give 258. The caller must make sure offset + 1 is inside the array.
quint16 readU16(const QByteArray &bytes, int offset)
{
    return quint16((quint8(bytes.at(offset)) << 8) | quint8(bytes.at(offset + 1)));
}

} // namespace

YSimBotLink::YSimBotLink(const YSimProtoIds &ids, const QString &businessUrl, QObject *parent)
    : QObject(parent), m_ids(ids), m_url(businessUrl)
{
    m_heartBeat.setParent(this);
    connect(&m_heartBeat, &QTimer::timeout, this, [this] { sendFrame("UserCmd.heartBeat", UserCmd::heartBeat()); });
}

void YSimBotLink::post(const char *name, const google::protobuf::Message &message, Answer answer)
{
    const quint16 id = m_ids.id(QLatin1String(name));
    QByteArray body;
    // The counter wraps from 65535 to 0 and is shared with broadcast frames.
    const quint16 packet = ++m_packet;
    for (quint16 v : {packet, id}) {
        body.append(char(v >> 8));
        body.append(char(v & 0xff));
    }
    body.append(QByteArray::fromStdString(message.SerializeAsString()));
    QNetworkRequest request{QUrl(m_url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setTransferTimeout(kRequestTimeoutMs);
    QNetworkReply *reply = m_network.post(request, body);
    ++m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer = std::move(answer)] {
        --m_inFlight;
        reply->deleteLater();
        const QByteArray bytes = reply->readAll();
        // A network error or a body shorter than the header gives kNoAnswer with an empty payload,
        // so every request gets exactly one answer.
        if (reply->error() != QNetworkReply::NoError || bytes.size() < YSimWire::kResponseHeaderSize) {
            answer(kNoAnswer, {});
            return;
        }
        // The state sits at bytes 4 and 5, after the length and the packet number.
        answer(readU16(bytes, 4), bytes.mid(YSimWire::kResponseHeaderSize));
    });
}

void YSimBotLink::openBroadcast(const QString &host, quint16 port, const QString &userId, const QString &ticket,
                                int heartBeatMs)
{
    // Closing first stops the beat and drops any earlier socket, so a reopen leaves a single
    // connection.
    closeBroadcast();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &YSimBotLink::readFrames);
    // The logon waits for the connection, because sendFrame drops frames sent before it.
    connect(m_socket, &QTcpSocket::connected, this, [this, userId, ticket] {
        UserCmd::logonTcp logon;
        logon.set_userid(userId.toStdString());
        logon.set_ticktoken(ticket.toStdString());
        sendFrame("UserCmd.logonTcp", logon);
    });
    m_buffer.clear();
    m_socket->connectToHost(host, port);
    m_heartBeat.start(heartBeatMs);
}

void YSimBotLink::closeBroadcast()
{
    m_heartBeat.stop();
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void YSimBotLink::sendFrame(const char *name, const google::protobuf::Message &message)
{
    // Frames sent while not connected are dropped, not queued.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(YSimWire::clientFrame(++m_packet, m_ids.id(QLatin1String(name)),
                                          QByteArray::fromStdString(message.SerializeAsString())));
}

void YSimBotLink::readFrames()
{
    m_buffer.append(m_socket->readAll());
    // Server frames: length (header and payload), packet number, id, state, payload.
    while (m_buffer.size() >= 2) {
        // The length counts header and payload but not its own two bytes, so a frame of length L
        // needs 2 + L buffered bytes.
        const int length = readU16(m_buffer, 0);
        if (length < YSimWire::kResponseHeaderSize) {
            // A length too small for a header means the stream is out of step, and no later frame
            // can be trusted. The return is needed because the socket is gone.
            closeBroadcast();
            return;
        }
        if (m_buffer.size() < 2 + length)
            return;
        const quint16 id = readU16(m_buffer, 4);
        const QByteArray payload = m_buffer.mid(2 + YSimWire::kResponseHeaderSize, length - YSimWire::kResponseHeaderSize);
        m_buffer.remove(0, 2 + length);
        // A frame with an unknown id is still removed from the buffer, only not emitted.
        const QString name = m_ids.name(id);
        if (!name.isEmpty())
            emit sigBroadcast(name, payload);
    }
}
