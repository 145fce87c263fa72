#pragma once

// A few lines of HTTP/1.1 on the test's own event loop: answers GET requests by path
// with a preset status and body and counts what it was asked.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class YTinyHttpServer final : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };

    YTinyHttpServer()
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

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void setAnswer(const QByteArray &path, int status, const QByteArray &body)
    {
        m_answers.insert(path, Answer{status, body});
    }
    const QStringList &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        buffer.remove(0, end + 4);
        const QByteArray target = line.value(1);
        m_requests.append(QString::fromLatin1(target));
        const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        const Answer answer = m_answers.value(path, Answer{404, QByteArray("not found")});
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n"
            + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n"
            + "Connection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_requests;
};
