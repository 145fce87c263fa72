#pragma once

// A client for the simulator's tests: its own framing (not the simulator's) and
// the protoc classes, so a fault in the simulator's codec is not hidden by the
// same fault here.

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <google/protobuf/message.h>

struct SimAnswer
{
    int httpStatus = 0; // 0: no HTTP answer at all
    quint16 packetNumber = 0;
    quint16 protoId = 0;
    quint16 state = 0;
    QByteArray payload;
    QByteArray body;
    qint64 elapsedMs = 0;

    template <typename T>
    bool as(T *message) const { return message->ParseFromArray(payload.constData(), payload.size()); }
};

struct SimFrame
{
    quint16 packetNumber = 0;
    quint16 protoId = 0;
    quint16 state = 0;
    QByteArray payload;
};

class SimIds final
{
public:
    static const SimIds &instance();
    quint16 id(const QString &name) const { return m_ids.value(name); }
    QString name(quint16 id) const { return m_ids.key(id); }

private:
    SimIds();
    QHash<QString, quint16> m_ids;
};

class SimHttpClient final
{
public:
    explicit SimHttpClient(quint16 businessPort);

    QByteArray body(const QString &name, const google::protobuf::Message &message);
    SimAnswer post(const QString &name, const google::protobuf::Message &message);
    SimAnswer postRaw(const QByteArray &body, const QByteArray &path = "/yanto",
                      const QByteArray &method = "POST");

    // The two steps of a sign-in; empty user id when either fails.
    QString signIn(const QString &account, const QString &password, QString *ticket = nullptr,
                   SimAnswer *logonAnswer = nullptr);

    QNetworkAccessManager &network() { return m_network; }

private:
    QNetworkAccessManager m_network;
    quint16 m_port;
    quint16 m_counter = 0;
};

// GET on any URL; status 0 when there was no HTTP answer.
SimAnswer simGet(QNetworkAccessManager &network, const QUrl &url);
SimAnswer simPostJson(QNetworkAccessManager &network, const QUrl &url, const QByteArray &json);

QString md5Upper(const QString &password);

class SimTcpClient final
{
public:
    bool connectTo(quint16 port);
    void sendFrame(const QString &name, const google::protobuf::Message &message);
    static QByteArray frame(quint16 packetNumber, quint16 protoId, const QByteArray &payload);
    void writeRaw(const QByteArray &bytes);
    // Waits up to timeoutMs for the next whole frame.
    bool nextFrame(SimFrame *out, int timeoutMs = 3000);
    // True when the server closes the connection within timeoutMs.
    bool waitClosed(int timeoutMs = 3000);
    bool logon(const QString &userId, const QString &ticket);

    QTcpSocket socket;

private:
    QByteArray m_buffer;
    quint16 m_counter = 0;
};
