#pragma once

// Answers every business POST with one preset packet, for answers the simulator
// never gives (encoded nicknames, lists of the wrong length), and keeps the requests
// so a test can read exactly what the client sent.

#include "YSimWire.h"
#include "YTestPeers.h"

#include <QByteArray>
#include <QList>

class YCannedServer final
{
public:
    YCannedServer()
    {
        m_peer.listen();
        m_peer.setHandler([this](const YTestHttpRequest &request, YTestHttpAnswer *answer) {
            YSimWire::ClientPacket packet;
            YSimWire::parseRequestBody(request.body, &packet);
            m_requests.append(packet);
            answer->body = YSimWire::responseBody(packet.packetNumber, m_protoId, m_state, m_payload);
            return true;
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_peer.port()); }
    void setAnswer(quint16 protoId, quint16 state, const QByteArray &payload)
    {
        m_protoId = protoId;
        m_state = state;
        m_payload = payload;
    }

    // The requests as the client framed them, in arrival order.
    const QList<YSimWire::ClientPacket> &requests() const { return m_requests; }
    YSimWire::ClientPacket lastRequest() const
    {
        return m_requests.isEmpty() ? YSimWire::ClientPacket() : m_requests.last();
    }

private:
    YTestHttpPeer m_peer;
    quint16 m_protoId = 0;
    quint16 m_state = 1;
    QByteArray m_payload;
    QList<YSimWire::ClientPacket> m_requests;
};
