#pragma once

// Another member of the room on the business side only: its own session (its
// own cookie jar) posting room requests with the protoc classes, so a test can
// have anchors queue and viewers ask for the microphone next to the window.
// YLivePeer plays members on the SDK side.

#include "YProtoIdMap.h"

#include "RoomCmd.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

class YRoomMember final
{
public:
    explicit YRoomMember(quint16 businessPort)
        : m_url(QStringLiteral("http://127.0.0.1:%1/yanto").arg(businessPort))
    {
    }
    Q_DISABLE_COPY_MOVE(YRoomMember)

    bool signIn(const QString &account, const QString &password)
    {
        UserCmd::login login;
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
        const QStringList pairs{"user_from", "mobile", "phoneNumber", account, "password", digest};
        for (int i = 0; i < pairs.size(); i += 2) {
            login.add_paramkey(pairs.at(i).toStdString());
            login.add_paramvalue(pairs.at(i + 1).toStdString());
        }
        UserResp::loginResp loginAnswer;
        if (post("UserCmd.login", login, &loginAnswer) != 1)
            return false;
        UserCmd::logon logon;
        logon.set_userid(loginAnswer.userid());
        logon.set_ticktoken(loginAnswer.ticktoken());
        if (post("UserCmd.logon", logon) != 1)
            return false;
        m_userId = QString::fromStdString(loginAnswer.userid());
        return true;
    }

    // The state of "RoomCmd.enter" (1 entered, 52 already there, 56 kicked).
    int enter(const QString &roomId)
    {
        RoomCmd::enter enter;
        enter.set_roomid(roomId.toStdString());
        return post("RoomCmd.enter", enter);
    }

    int leave(const QString &roomId)
    {
        RoomCmd::leave leave;
        leave.set_roomid(roomId.toStdString());
        return post("RoomCmd.leave", leave);
    }

    // "RoomCmd.action" on oneself (queue, microphone) or on a target.
    int act(const QString &roomId, int actType, int position = 0, const QString &target = QString())
    {
        RoomCmd::action action;
        action.set_roomid(roomId.toStdString());
        action.set_acttype(actType);
        action.set_targetid((target.isEmpty() ? m_userId : target).toStdString());
        action.set_position(position);
        return post("RoomCmd.action", action);
    }

    QString userId() const { return m_userId; }

    int post(const char *name, const google::protobuf::Message &request,
             google::protobuf::Message *answer = nullptr)
    {
        const int id = protoIdForName(QLatin1String(name));
        QByteArray body;
        for (int v : {int(++m_packet), id}) {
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

private:
    QString m_url;
    QNetworkAccessManager m_network;
    quint16 m_packet = 0;
    QString m_userId;
};
