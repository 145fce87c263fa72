#pragma once

// A business peer that answers by request type with preset packets, and keeps every
// request it got: for the member chain, whose three requests need three answers.

#include "YProtoIdMap.h"
#include "YSimWire.h"
#include "YTestPeers.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <algorithm>

#include <google/protobuf/message.h>

class YRoomAnswers final
{
public:
    YRoomAnswers()
    {
        m_peer.listen();
        m_peer.setHandler([this](const YTestHttpRequest &request, YTestHttpAnswer *answer) {
            YSimWire::ClientPacket packet;
            YSimWire::parseRequestBody(request.body, &packet);
            m_requests.append(packet);
            const Answer canned = m_answers.value(packet.protoId);
            answer->body = YSimWire::responseBody(packet.packetNumber, canned.protoId, canned.state,
                                                  canned.payload);
            return true;
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_peer.port()); }

    // The answer to every request of that name: the reply message and the state.
    void answer(const char *request, const char *reply, const google::protobuf::Message &message,
                int state = 1)
    {
        m_answers.insert(protoIdForName(QLatin1String(request)),
                         {quint16(protoIdForName(QLatin1String(reply))), quint16(state),
                          QByteArray::fromStdString(message.SerializeAsString())});
    }

    // The requests of one name, in the order they came.
    template <typename T>
    QList<T> requests(const char *name) const
    {
        QList<T> out;
        const int id = protoIdForName(QLatin1String(name));
        for (const YSimWire::ClientPacket &packet : m_requests) {
            if (packet.protoId != id)
                continue;
            T message;
            message.ParseFromString(packet.payload.toStdString());
            out.append(message);
        }
        return out;
    }
    int requestCount() const { return m_requests.size(); }
    int requestCount(const char *name) const
    {
        const int id = protoIdForName(QLatin1String(name));
        return int(std::count_if(m_requests.cbegin(), m_requests.cend(),
                                 [id](const YSimWire::ClientPacket &packet) { return packet.protoId == id; }));
    }

private:
    struct Answer
    {
        quint16 protoId = 0;
        quint16 state = 5;
        QByteArray payload;
    };
    YTestHttpPeer m_peer;
    QHash<int, Answer> m_answers;
    QList<YSimWire::ClientPacket> m_requests;
};
