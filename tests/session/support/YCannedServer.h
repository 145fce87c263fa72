#pragma once

// Answers every business POST with one preset packet, for answers the simulator
// never gives (encoded nicknames, lists of the wrong length), and keeps the last
// request so a test can read exactly what the client sent.

#include "YSimWire.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

class YCannedServer final : public QObject
{
public:
    YCannedServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { serve(socket); });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_server.serverPort()); }
    void setAnswer(quint16 protoId, quint16 state, const QByteArray &payload)
    {
        m_protoId = protoId;
        m_state = state;
        m_payload = payload;
    }

    // The last request as the client framed it.
    const YSimWire::ClientPacket &lastRequest() const { return m_lastRequest; }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        int length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        if (buffer.size() < end + 4 + length)
            return;
        YSimWire::ClientPacket packet;
        YSimWire::parseRequestBody(buffer.mid(end + 4, length), &packet);
        buffer.remove(0, end + 4 + length);
        m_lastRequest = packet;
        const QByteArray body =
            YSimWire::responseBody(packet.packetNumber, m_protoId, m_state, m_payload);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    quint16 m_protoId = 0;
    quint16 m_state = 1;
    QByteArray m_payload;
    YSimWire::ClientPacket m_lastRequest;
};
