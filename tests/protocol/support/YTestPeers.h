#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// Raw TCP peer on loopback: records what the client sends, writes what a test wants,
// and drops the line on demand.
class YTestTcpPeer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YTestTcpPeer)

public:
    explicit YTestTcpPeer(QObject *parent = nullptr);
    ~YTestTcpPeer() override;

    bool listen(quint16 port = 0);
    void stopListening();
    quint16 port() const { return m_port; }

    int connectionCount() const { return m_connections; }
    QTcpSocket *client() const { return m_client; }
    bool waitForConnections(int count, int timeoutMs = 5000);

    // Bytes received from the current client since it connected (or since take).
    QByteArray received() const { return m_received; }
    QByteArray takeReceived();
    bool waitForReceived(int bytes, int timeoutMs = 5000);

    void send(const QByteArray &bytes);
    // Closes the current client's connection from the server side.
    void dropClient();
    bool waitForClientGone(int timeoutMs = 5000);

signals:
    void sigNewConnection();
    void sigReceived();

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_received;
    quint16 m_port = 0;
    int m_connections = 0;
};

struct YTestHttpRequest
{
    int id = 0;
    QByteArray method;
    QByteArray target;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    int connection = 0; // which connection it came on, counted from 1
};

struct YTestHttpAnswer
{
    // Braces as before: {status, body} or {status, body, contentType}.
    YTestHttpAnswer(int s = 200, QByteArray b = {}, QByteArray type = "application/octet-stream")
        : status(s), body(std::move(b)), contentType(std::move(type))
    {
    }

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    QList<QPair<QByteArray, QByteArray>> headers; // more header lines
};

// Minimal HTTP/1.1 peer: one request at a time per connection, with Content-Length
// bodies. A handler answers at once or holds the request (returns false) so a test
// can answer later, in any order, with answer().
class YTestHttpPeer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YTestHttpPeer)

public:
    using Handler = std::function<bool(const YTestHttpRequest &, YTestHttpAnswer *)>;

    explicit YTestHttpPeer(QObject *parent = nullptr);
    ~YTestHttpPeer() override;

    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Default: answer 200 with an empty body.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    const QList<YTestHttpRequest> &requests() const { return m_requests; }
    bool waitForRequests(int count, int timeoutMs = 5000);
    QList<int> pendingIds() const { return m_pending.keys(); }
    bool answer(int requestId, const YTestHttpAnswer &answer);

    // Connections accepted so far, and those still open.
    int connectionCount() const { return m_connectionCount; }
    int openConnections() const { return m_buffers.size(); }
    // Closes every client connection from the server side, as an idle time-out does.
    void closeConnections();

signals:
    void sigRequest(int id);

private:
    void readFrom(QTcpSocket *socket);
    static void write(QTcpSocket *socket, const YTestHttpAnswer &answer);

    QTcpServer m_server;
    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, int> m_ordinals;
    QHash<int, QPointer<QTcpSocket>> m_pending;
    int m_connectionCount = 0;
    QList<YTestHttpRequest> m_requests;
    quint16 m_port = 0;
    int m_nextId = 1;
};
