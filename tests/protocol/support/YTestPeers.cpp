/*
 * Loopback test servers built on QTcpServer. YTestTcpPeer keeps one client at a time: a new
 * connection aborts the previous one and resets the received bytes. YTestHttpPeer keeps a buffer
 * and an ordinal for each open connection and parses complete requests from each buffer. It
 * records every request and either answers at once through the handler or holds the socket under
 * the request's id until answer() is called. The wait methods spin the event loop, so the peer's
 * own signals are handled while a test waits.
 */
#include "YTestPeers.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTest>

namespace {

// Checks done before the deadline, so a condition that is already true returns true even with a
// zero timeout. Otherwise it polls every 5 ms while processing events.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Only these three codes get their own phrase; any other status is written with the word "Status".
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

YTestTcpPeer::YTestTcpPeer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // The old client is dropped at once, and its readyRead handler ignores late data
            // because it compares against m_client.
            if (m_client)
                m_client->abort();
            m_client = socket;
            m_received.clear();
            ++m_connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (socket == m_client) {
                    m_received.append(socket->readAll());
                    emit sigReceived();
                }
            });
            // The socket deletes itself after disconnecting, and the QPointer m_client then
            // becomes null.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            emit sigNewConnection();
        }
    });
}

YTestTcpPeer::~YTestTcpPeer()
{
    if (m_client)
        m_client->abort();
}

bool YTestTcpPeer::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    // With port 0 the system picks a free port, and serverPort returns the one actually used.
    m_port = m_server.serverPort();
    return true;
}

void YTestTcpPeer::stopListening()
{
    // Stops accepting new connections; the current client stays connected.
    m_server.close();
}

bool YTestTcpPeer::waitForConnections(int count, int timeoutMs)
{
    return spinUntil([&] { return m_connections >= count; }, timeoutMs);
}

QByteArray YTestTcpPeer::takeReceived()
{
    QByteArray out;
    out.swap(m_received);
    return out;
}

bool YTestTcpPeer::waitForReceived(int bytes, int timeoutMs)
{
    return spinUntil([&] { return m_received.size() >= bytes; }, timeoutMs);
}

void YTestTcpPeer::send(const QByteArray &bytes)
{
    // With no client, or a client already deleted, the bytes are dropped.
    if (!m_client)
        return;
    m_client->write(bytes);
    m_client->flush();
}

void YTestTcpPeer::dropClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

bool YTestTcpPeer::waitForClientGone(int timeoutMs)
{
    // Done when the QPointer has gone null after deleteLater, or the socket is still alive but
    // unconnected.
    return spinUntil([&] { return !m_client || m_client->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

YTestHttpPeer::YTestHttpPeer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Ordinals count from 1 in accept order and are never reused, because
            // m_connectionCount only grows.
            m_ordinals.insert(socket, ++m_connectionCount);
            m_buffers.insert(socket, QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            // Removing the buffer lowers openConnections. A held request keeps its socket as a
            // QPointer, which goes null after deletion.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                m_ordinals.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

YTestHttpPeer::~YTestHttpPeer()
{
    // The sockets die with the server member, after the buffers: they must not call
    // back into a half-destroyed peer.
    const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
    // Removes every connection from each socket to this peer's lambdas, so a disconnect during
    // teardown does not reach the maps.
    for (QTcpSocket *socket : sockets)
        socket->disconnect(this);
}

bool YTestHttpPeer::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

QUrl YTestHttpPeer::url(const QString &path) const
{
    // Matches the LocalHost address used by listen. The path is appended as given, so it needs a
    // leading "/".
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

bool YTestHttpPeer::waitForRequests(int count, int timeoutMs)
{
    return spinUntil([&] { return m_requests.size() >= count; }, timeoutMs);
}

void YTestHttpPeer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    // Loops because one read may bring several complete requests on the same connection.
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Splits on "\n"; trimmed later strips the "\r" from each line.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        YTestHttpRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        // Lines without a colon, or starting with one, are skipped. A repeated header name keeps
        // its last value, since QMap::insert replaces.
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing Content-Length means no body. With the header end at 40 and a length of 12,
        // 40+4+12 = 56 bytes must be buffered first.
        const int length = request.headers.value("content-length", "0").toInt();
        // Nothing is consumed yet; the headers are parsed again on the next readyRead.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        // Ids are given only to complete requests, so they follow arrival order across all
        // connections, starting at 1.
        request.id = m_nextId++;
        request.connection = m_ordinals.value(socket);
        m_requests.append(request);
        YTestHttpAnswer reply;
        // Without a handler, every request gets the default answer: 200 with an empty body.
        const bool now = m_handler ? m_handler(request, &reply) : true;
        if (now)
            write(socket, reply);
        else
            m_pending.insert(request.id, socket);
        emit sigRequest(request.id);
    }
}

void YTestHttpPeer::closeConnections()
{
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    for (QTcpSocket *socket : sockets)
        socket->disconnectFromHost();
}

bool YTestHttpPeer::answer(int requestId, const YTestHttpAnswer &reply)
{
    // take removes the entry, so a second answer for the same id returns false. It also returns
    // false once the socket is deleted.
    const QPointer<QTcpSocket> socket = m_pending.take(requestId);
    if (!socket)
        return false;
    write(socket, reply);
    return true;
}

void YTestHttpPeer::write(QTcpSocket *socket, const YTestHttpAnswer &answer)
{
    // Status 404 with body "no" gives "HTTP/1.1 404 Not Found" and Content-Length 2.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    for (const auto &header : answer.headers)
        out += header.first + ": " + header.second + "\r\n";
    // Keep-alive lets the client reuse the connection; closeConnections ends it from the server
    // side.
    out += "Connection: keep-alive\r\n\r\n";
    out += answer.body;
    socket->write(out);
    socket->flush();
}
