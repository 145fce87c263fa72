#pragma once

// Answers GET requests by path with a preset status and body and keeps what it was
// asked, on the test's own event loop.

#include "YTestPeers.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

class YTinyHttpServer final
{
public:
    YTinyHttpServer()
    {
        m_peer.listen();
        m_peer.setHandler([this](const YTestHttpRequest &request, YTestHttpAnswer *answer) {
            m_requests.append(QString::fromLatin1(request.target));
            const int query = request.target.indexOf('?');
            const QByteArray path = query < 0 ? request.target : request.target.left(query);
            *answer = m_answers.value(path, make(404, QByteArray("not found")));
            return true;
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_peer.port()); }
    void setAnswer(const QByteArray &path, int status, const QByteArray &body)
    {
        m_answers.insert(path, make(status, body));
    }
    const QStringList &requests() const { return m_requests; }

private:
    // By member: the answer type grows fields.
    static YTestHttpAnswer make(int status, const QByteArray &body)
    {
        YTestHttpAnswer answer;
        answer.status = status;
        answer.body = body;
        return answer;
    }

    YTestHttpPeer m_peer;
    QHash<QByteArray, YTestHttpAnswer> m_answers;
    QStringList m_requests;
};
