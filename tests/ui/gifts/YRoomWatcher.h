#pragma once

// Another member of a room as far as the broadcast channel goes: its own business
// session (protoc classes, its own framing) and its own TCP connection, so the gift
// broadcast a window's send produces can be read as any other member reads it.

#include "YProtoIdMap.h"

#include "RoomCmd.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

class YRoomWatcher final
{
public:
    struct Frame
    {
        int protoId = 0;
        QByteArray payload;
    };

    explicit YRoomWatcher(quint16 businessPort)
        : m_url(QStringLiteral("http://127.0.0.1:%1/yanto").arg(businessPort))
    {
    }
    Q_DISABLE_COPY_MOVE(YRoomWatcher)

    bool signIn(const QString &account, const QString &password, quint16 broadcastPort)
    {
        UserCmd::login login;
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
        const QStringList pairs{"user_from", "mobile", "phoneNumber", account, "password", digest};
        for (int i = 0; i < pairs.size(); i += 2) {
            login.add_paramkey(pairs.at(i).toStdString());
            login.add_paramvalue(pairs.at(i + 1).toStdString());
        }
        UserResp::loginResp answer;
        if (post("UserCmd.login", login, &answer) != 1)
            return false;
        UserCmd::logon logon;
        logon.set_userid(answer.userid());
        logon.set_ticktoken(answer.ticktoken());
        UserResp::logonResp logonAnswer;
        if (post("UserCmd.logon", logon, &logonAnswer) != 1)
            return false;
        m_socket.connectToHost(QHostAddress::LocalHost, broadcastPort);
        if (!m_socket.waitForConnected(3000))
            return false;
        UserCmd::logonTcp tcpLogon;
        tcpLogon.set_userid(answer.userid());
        tcpLogon.set_ticktoken(answer.ticktoken());
        write("UserCmd.logonTcp", tcpLogon);
        Frame reply;
        return next(&reply) && reply.protoId == protoIdForName(QStringLiteral("UserResp.logonTcpResp"));
    }

    bool enterRoom(const QString &roomId)
    {
        RoomCmd::enter enter;
        enter.set_roomid(roomId.toStdString());
        const int state = post("RoomCmd.enter", enter, static_cast<google::protobuf::Message *>(nullptr));
        return state == 1 || state == 52;
    }

    // The first frame of the given message within the time; other frames are passed over.
    bool waitFor(const QString &name, Frame *out, int timeoutMs = 5000)
    {
        const int id = protoIdForName(name);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (next(out, int(timeoutMs - clock.elapsed())) && out->protoId == id)
                return true;
        }
        return false;
    }

private:
    bool next(Frame *out, int timeoutMs = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // The test's event loop may already have read what arrived.
            m_buffer.append(m_socket.readAll());
            if (m_buffer.size() >= 2) {
                const int length = (quint8(m_buffer.at(0)) << 8) | quint8(m_buffer.at(1));
                if (length >= 6 && m_buffer.size() >= length + 2) {
                    out->protoId = (quint8(m_buffer.at(4)) << 8) | quint8(m_buffer.at(5));
                    out->payload = m_buffer.mid(8, length - 6);
                    m_buffer.remove(0, length + 2);
                    return true;
                }
            }
            if (clock.elapsed() >= timeoutMs)
                return false;
            // The simulator runs on its own thread: a blocking wait is fine here.
            m_socket.waitForReadyRead(50);
        }
    }

    void write(const char *name, const google::protobuf::Message &message)
    {
        const QByteArray payload = QByteArray::fromStdString(message.SerializeAsString());
        QByteArray frame;
        for (int v : {payload.size() + 4, int(++m_packet), protoIdForName(QLatin1String(name))}) {
            frame.append(char(v >> 8 & 0xff));
            frame.append(char(v & 0xff));
        }
        m_socket.write(frame + payload);
        m_socket.waitForBytesWritten(1000);
    }

    template <typename Answer>
    int post(const char *name, const google::protobuf::Message &request, Answer *answer)
    {
        QByteArray body;
        for (int v : {int(++m_packet), protoIdForName(QLatin1String(name))}) {
            body.append(char(v >> 8 & 0xff));
            body.append(char(v & 0xff));
        }
        body.append(QByteArray::fromStdString(request.SerializeAsString()));
        QNetworkRequest httpRequest{QUrl(m_url)};
        httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QNetworkReply *reply = m_network.post(httpRequest, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        if (bytes.size() < 6)
            return -200;
        const int state = (quint8(bytes.at(4)) << 8) | quint8(bytes.at(5));
        if (answer)
            answer->ParseFromArray(bytes.constData() + 6, bytes.size() - 6);
        return state;
    }

    QString m_url;
    QNetworkAccessManager m_network; // its own cookie jar: its own session
    QTcpSocket m_socket;
    QByteArray m_buffer;
    quint16 m_packet = 0;
};
