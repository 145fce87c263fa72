#pragma once

// A member's business session in the test process: its own cookie jar and its own
// framing with the protoc classes, signed in the way the client does it (login,
// then logon). The test members build on it for what else they speak.

#include "YProtoIdMap.h"

#include "UserCmd.pb.h"
#include "UserResp.pb.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

class YTestSession final
{
public:
    explicit YTestSession(quint16 businessPort)
        : m_url(QStringLiteral("http://127.0.0.1:%1/yanto").arg(businessPort))
    {
    }
    Q_DISABLE_COPY_MOVE(YTestSession)

    // Login with the password's digest, then logon with the ticket it issued.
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
        UserResp::logonResp logonAnswer;
        if (post("UserCmd.logon", logon, &logonAnswer) != 1)
            return false;
        m_userId = QString::fromStdString(loginAnswer.userid());
        m_ticket = loginAnswer.ticktoken();
        m_sdkSignature = logonAnswer.tlssig();
        return true;
    }

    // The answer's state (1 done), -200 when no answer came; the body parsed into answer.
    int post(const char *name, const google::protobuf::Message &request,
             google::protobuf::Message *answer = nullptr)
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

    QString userId() const { return m_userId; }
    // What the broadcast channel's logon and the SDK's login ask for.
    const std::string &ticket() const { return m_ticket; }
    const std::string &sdkSignature() const { return m_sdkSignature; }

private:
    QString m_url;
    QNetworkAccessManager m_network; // its own cookie jar: its own session
    quint16 m_packet = 0;
    QString m_userId;
    std::string m_ticket;
    std::string m_sdkSignature;
};
