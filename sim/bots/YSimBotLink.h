#pragma once

#include "YSimProtoIds.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace google {
namespace protobuf {
class Message;
}
} // namespace google

// A bot's way to the business server, as any client goes: framed requests over
// HTTP with its own cookie jar, and the broadcast connection with its heart beat.
class YSimBotLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSimBotLink)

public:
    // state: the answer's state, -200 when there was no usable answer.
    using Answer = std::function<void(int state, const QByteArray &payload)>;

    YSimBotLink(const YSimProtoIds &ids, const QString &businessUrl, QObject *parent = nullptr);

    // The answer is called later on this object's thread, never when the link is gone.
    void post(const char *name, const google::protobuf::Message &message, Answer answer);

    // Broadcast channel: connects, logs on, and beats every heartBeatMs.
    void openBroadcast(const QString &host, quint16 port, const QString &userId, const QString &ticket,
                       int heartBeatMs = 60000);
    void closeBroadcast();
    int requestsInFlight() const { return m_inFlight; }

signals:
    void sigBroadcast(const QString &name, const QByteArray &payload);

private:
    void readFrames();
    void sendFrame(const char *name, const google::protobuf::Message &message);

    const YSimProtoIds &m_ids;
    QString m_url;
    QNetworkAccessManager m_network;
    quint16 m_packet = 0;
    int m_inFlight = 0;
    QTcpSocket *m_socket = nullptr;
    QTimer m_heartBeat;
    QByteArray m_buffer;
};
