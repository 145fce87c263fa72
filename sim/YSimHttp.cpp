/*
 * Serves HTTP/1.x over QTcpServer: YSimHttpParser cuts one request at a time out of a connection's
 * buffer, and YSimHttpServer keeps one Connection record per socket, hands each request to the
 * handler and writes its reply. Each connection answers strictly in order. busy stays set while a
 * reply is pending (delayed or computed on a pool thread), and pipelined requests left in the
 * buffer are parsed only once it clears. Limits on connections, buffered input, pending output and
 * idle time refuse or close clients that do not keep up. Every answer can be logged through
 * ySimLog to stderr.
 */
#include "YSimHttp.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>

#include <cstdio>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// Writes one timestamped line to stderr in a single fwrite, flushing each time so the line shows
// up at once.
void ySimLog(const QString &line)
{
    const QByteArray text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8()
                            + line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

// Splits the cookie header, which the parser has already merged, on semicolons and returns the
// value of the first pair whose trimmed name matches. Parts without = or with an empty name are
// skipped, and a missing cookie gives an empty array.
QByteArray YSimHttpRequest::cookie(const QByteArray &name) const
{
    const QList<QByteArray> parts = header("cookie").split(';');
    for (const QByteArray &part : parts) {
        const int eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed() == name)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

YSimHttpReply YSimHttpReply::plain(int status, const QByteArray &text)
{
    YSimHttpReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = text;
    return reply;
}

void ySimGuardAccept(QTcpServer *server)
{
    // After an accept error, accepting pauses for 200 ms and then resumes, instead of retrying at
    // once. Nothing happens once the server has stopped listening.
    QObject::connect(server, &QTcpServer::acceptError, server, [server](QAbstractSocket::SocketError) {
        if (!server->isListening())
            return;
        server->pauseAccepting();
        QTimer::singleShot(200, server, [server] { server->resumeAccepting(); });
    });
}

QString ySimEscapeForLog(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const uchar u = uchar(c);
        // Control bytes, bytes from 0x7F up and the backslash become \xNN, so a logged line holds
        // printable ASCII only and an escaped byte cannot be mistaken for one written literally.
        if (u < 0x20 || u >= 0x7F || c == '\\')
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

namespace {

// Upper bound on what a draining connection may still send before it is reset.
constexpr qint64 kMaxDrainBytes = 64 * 1024 * 1024;
// How long a refused upload may keep sending before the connection is closed.
constexpr int kDrainMs = 3000;

// Text for the status line. Statuses not listed get the word Status.
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

// Accepts only non-empty strings of HTTP token characters. The parser uses it for both the method
// and header names.
bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || c == '-' || c == '_' || c == '.' || c == '!' || c == '#' || c == '$'
                        || c == '%' || c == '&' || c == '\'' || c == '*' || c == '+' || c == '^'
                        || c == '`' || c == '|' || c == '~';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

YSimHttpParser::Result YSimHttpParser::parse(QByteArray *buffer, YSimHttpRequest *out,
                                             int *errorStatus) const
{
    const int headerEnd = buffer->indexOf("\r\n\r\n");
    // A request whose lines end in a bare LF would otherwise wait for a CR LF CR LF
    // that never comes; answer it at once.
    const int bareEnd = buffer->indexOf("\n\n");
    if (bareEnd >= 0 && (headerEnd < 0 || bareEnd < headerEnd)) {
        *errorStatus = 400;
        return Result::Error;
    }
    // No blank line yet: keep waiting, unless the header alone already exceeds the limit.
    if (headerEnd < 0) {
        if (buffer->size() > m_maxHeader) {
            *errorStatus = 431;
            return Result::Error;
        }
        return Result::NeedMore;
    }
    if (headerEnd > m_maxHeader) {
        *errorStatus = 431;
        return Result::Error;
    }

    // Lines are split on LF; the request line is trimmed, which also drops its CR.
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    *errorStatus = 400;
    // 400 is the default status for every check below that does not set its own.
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/'))
        return Result::Error;
    YSimHttpRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") {
        *errorStatus = 505;
        return Result::Error;
    }
    const int q = request.target.indexOf('?');
    request.path = q < 0 ? request.target : request.target.left(q);
    // An encoded NUL would cut the name short further down; no name holds one.
    if (request.path.toLower().contains("%00"))
        return Result::Error;
    // The query stays raw; neither path nor query is percent-decoded here.
    request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);

    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return Result::Error;
        const QByteArray name = line.left(colon).toLower();
        if (!isToken(name))
            return Result::Error;
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Two Content-Length headers must agree; otherwise it would be unclear which one frames
        // the body.
        if (name == "content-length" && request.headers.contains(name)
            && request.headers.value(name) != value)
            return Result::Error;
        // Repeated Cookie headers are joined with a semicolon so that cookie() sees them all; any
        // other repeated header keeps its last value.
        if (name == "cookie" && request.headers.contains(name))
            request.headers[name] += "; " + value;
        else
            request.headers.insert(name, value);
    }

    // Chunked or any other transfer coding is not supported and gets 501.
    if (request.headers.contains("transfer-encoding")) {
        *errorStatus = 501;
        return Result::Error;
    }
    qint64 length = 0;
    if (request.headers.contains("content-length")) {
        const QByteArray text = request.headers.value("content-length");
        // At most 18 digits, so toLongLong cannot overflow. Signs, spaces and other characters are
        // refused.
        if (text.isEmpty() || text.size() > 18)
            return Result::Error;
        for (char c : text) {
            if (c < '0' || c > '9')
                return Result::Error;
        }
        length = text.toLongLong();
    }
    if (length > m_maxBody) {
        *errorStatus = 413;
        return Result::Error;
    }
    // The 4 is the CR LF CR LF: with the blank line at 100 and a length of 20, the request ends at
    // byte 124.
    const qint64 total = qint64(headerEnd) + 4 + length;
    if (buffer->size() < total)
        return Result::NeedMore;

    request.body = buffer->mid(headerEnd + 4, int(length));
    const QByteArray connection = request.header("connection").toLower();
    // HTTP/1.1 keeps the connection unless Connection says close; HTTP/1.0 keeps it only with
    // keep-alive.
    request.keepAlive = request.version == "HTTP/1.1" ? !connection.contains("close")
                                                      : connection.contains("keep-alive");
    // Only this request's bytes are removed; any pipelined request behind it stays buffered.
    buffer->remove(0, int(total));
    *out = request;
    *errorStatus = 0;
    return Result::Complete;
}

struct YSimHttpServer::Connection
{
    QTcpSocket *socket = nullptr;
    QTimer *idle = nullptr; // owned by the socket
    qint64 lastActivity = 0; // ms since the epoch
    QByteArray buffer;
    // Set while a reply is pending; no further request is parsed from the buffer until it clears.
    bool busy = false;
    // Set once the connection is on its way out; it no longer reads requests and is never picked
    // as the idle one to evict.
    bool closing = false;
    bool draining = false; // refused body: swallow the rest so the client reads our answer
    qint64 drained = 0;
};

// m_maxBuffered allows two maximal requests plus header room: a 1 MiB body limit gives 2 *
// (1048576 + 65536) = 2228224 bytes.
YSimHttpServer::YSimHttpServer(QByteArray name, qint64 maxBodyBytes, Handler handler,
                               QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_parser(maxBodyBytes),
      m_handler(std::move(handler)), m_server(new QTcpServer(this)),
      m_maxBuffered(2 * (maxBodyBytes + 64 * 1024))
{
    connect(m_server, &QTcpServer::newConnection, this, &YSimHttpServer::sltNewConnection);
    ySimGuardAccept(m_server);
}

YSimHttpServer::~YSimHttpServer()
{
    closeAll();
}

bool YSimHttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 YSimHttpServer::port() const
{
    return m_server->serverPort();
}

QString YSimHttpServer::errorString() const
{
    return m_server->errorString();
}

void YSimHttpServer::closeAll()
{
    m_server->close();
    // The map is copied and cleared first, so nothing run during teardown finds these connections.
    const auto connections = m_connections;
    m_connections.clear();
    // Deleted now, not later: their timers and pending work must not call
    // back into a server that is going away.
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        // Disconnecting from this first keeps the abort's disconnected signal from reaching the
        // handler that would delete the same objects again.
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.key();
        delete it.value();
    }
}

void YSimHttpServer::sltNewConnection()
{
    // Takes every pending socket in one call, since one signal can stand for several connections.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Non-loopback peers are refused without a reply when the server is limited to loopback.
        if (m_loopbackOnly && !socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_connections.size() >= m_limits.maxConnections) {
            // Full: the connection idle the longest makes room, so a crowd of idle
            // connections cannot lock everybody else out.
            Connection *oldest = nullptr;
            for (Connection *c : qAsConst(m_connections)) {
                // Busy and closing connections are never chosen; when all are busy or closing, the
                // new connection is refused instead.
                if (!c->busy && !c->closing && (!oldest || c->lastActivity < oldest->lastActivity))
                    oldest = c;
            }
            if (m_logging)
                ySimLog(QStringLiteral("[%1] too many connections, %2")
                            .arg(QString::fromLatin1(m_name),
                                 oldest ? QStringLiteral("the longest idle closed") : QStringLiteral("new one refused")));
            if (!oldest) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            dropConnection(oldest);
        }
        // As ordinary servers do: an answer's last segment never waits for an ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *conn = new Connection;
        conn->socket = socket;
        // Parented to the socket, so it goes when the socket is deleted.
        conn->idle = new QTimer(socket);
        conn->idle->setSingleShot(true);
        conn->idle->setInterval(m_limits.httpIdleMs);
        conn->idle->start();
        conn->lastActivity = QDateTime::currentMSecsSinceEpoch();
        m_connections.insert(socket, conn);
        connect(conn->idle, &QTimer::timeout, this, [this, conn] {
            // A request still being answered (a delay control) keeps its connection.
            if (conn->busy) {
                conn->idle->start();
                return;
            }
            dropConnection(conn);
        });
        // Every arrival restarts the idle timer inside readFrom.
        connect(socket, &QTcpSocket::readyRead, this, [this, conn] { readFrom(conn); });
        // Answers wait while a client reads slowly; go on once it has caught up.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, conn] {
            if (!conn->busy && !conn->closing && !conn->buffer.isEmpty()
                && conn->socket->bytesToWrite() <= m_limits.maxPendingOutput / 2)
                readFrom(conn);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            Connection *gone = m_connections.take(socket);
            // The socket goes later; nothing of it may call back about this connection.
            if (gone)
                gone->idle->stop();
            socket->disconnect(this);
            delete gone;
            socket->deleteLater();
        });
    }
}

void YSimHttpServer::dropConnection(Connection *conn)
{
    // Marked before the abort so that nothing else starts on it while the disconnected handler
    // runs.
    conn->closing = true;
    conn->socket->abort(); // emits disconnected, which frees the connection
}

void YSimHttpServer::readFrom(Connection *conn)
{
    conn->idle->start();
    conn->lastActivity = QDateTime::currentMSecsSinceEpoch();
    // A draining connection only counts and discards what arrives; 64 MiB past the refusal, it is
    // reset.
    if (conn->draining) {
        conn->drained += conn->socket->readAll().size();
        if (conn->drained > kMaxDrainBytes)
            conn->socket->abort();
        return;
    }
    conn->buffer.append(conn->socket->readAll());
    if (m_quickAck) {
        // Only on request: it hides from clients what a delayed ACK costs them with
        // any ordinary server. Linux leaves quick-ACK mode by itself, so ask each time.
        const int quickAck = 1;
        ::setsockopt(int(conn->socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &quickAck,
                     sizeof quickAck);
    }
    if (conn->buffer.size() > m_maxBuffered) {
        // More than one whole request waiting: a client that does not wait for answers.
        conn->socket->abort();
        return;
    }
    // Parses and dispatches pipelined requests one at a time, and stops when a reply is pending or
    // the connection closes.
    while (!conn->busy && !conn->closing) {
        // Answers pile up for a client that sends requests but reads nothing.
        if (conn->socket->bytesToWrite() > m_limits.maxPendingOutput / 2)
            return;
        YSimHttpRequest request;
        int errorStatus = 0;
        const YSimHttpParser::Result result = m_parser.parse(&conn->buffer, &request, &errorStatus);
        if (result == YSimHttpParser::Result::NeedMore)
            return;
        // An unparsable request is answered with its status and the connection closes, since the
        // rest of the buffer can no longer be framed; the buffer is dropped.
        if (result == YSimHttpParser::Result::Error) {
            conn->closing = true;
            conn->buffer.clear();
            YSimHttpRequest bad;
            bad.method = "-";
            bad.target = "(unparsable request)";
            bad.keepAlive = false;
            const YSimHttpReply reply = YSimHttpReply::plain(errorStatus, reasonPhrase(errorStatus));
            logLine(bad, reply, 0);
            if (errorStatus == 413) {
                // Closing now would reset the connection under a client still
                // sending, and it would never see the answer.
                conn->draining = true;
                QTcpSocket *socket = conn->socket;
                QTimer::singleShot(kDrainMs, socket, [socket] { socket->disconnectFromHost(); });
            }
            // closing is already set, so the reply says Connection: close. For a 413, send leaves
            // the disconnect to the drain timer.
            send(conn, bad, reply);
            return;
        }
        QTcpSocket *socket = conn->socket;
        request.peer = socket->peerAddress();
        dispatch(conn, std::move(request));
        if (m_connections.value(socket) != conn)
            return; // the answer dropped the connection
    }
}

void YSimHttpServer::dispatch(Connection *conn, YSimHttpRequest request)
{
    // busy stays set until finish runs, so requests behind this one wait in the buffer.
    conn->busy = true;
    QElapsedTimer clock;
    clock.start();
    YSimHttpReply reply = m_handler(request);
    QTcpSocket *socket = conn->socket;
    // finish looks the connection up again by socket, so a connection dropped during a delay or
    // pool work gets no reply.
    auto finish = [this, socket, request, clock](const YSimHttpReply &done) {
        Connection *c = m_connections.value(socket);
        if (!c)
            return;
        logLine(request, done, clock.elapsed());
        send(c, request, done);
        // Reading resumes through a zero timer, not directly, so the next request starts from the
        // event loop instead of nesting inside this call.
        if (m_connections.value(socket) == c && !c->closing) {
            c->busy = false;
            if (!c->buffer.isEmpty())
                QTimer::singleShot(0, socket, [this, socket] {
                    if (Connection *again = m_connections.value(socket))
                        readFrom(again);
                });
        }
    };
    if (reply.work) {
        // Slow work (drawing a picture) runs on a pool thread; the watcher lives
        // with the socket, so a connection gone meanwhile gets nothing.
        auto *watcher = new QFutureWatcher<YSimHttpReply>(socket);
        const int delay = reply.delayMs;
        const auto hook = reply.done;
        // The hook runs on the socket's thread with the finished result. The delay from the
        // controls is applied once, after the work, and the result's own delayMs is cleared.
        connect(watcher, &QFutureWatcher<YSimHttpReply>::finished, socket, [watcher, finish, delay, socket, hook] {
            YSimHttpReply done = watcher->result();
            watcher->deleteLater();
            if (hook)
                hook(done);
            done.delayMs = 0;
            if (delay > 0)
                QTimer::singleShot(delay, socket, [finish, done] { finish(done); });
            else
                finish(done);
        });
        watcher->setFuture(QtConcurrent::run(reply.work));
        return;
    }
    // Without pool work the reply is sent at once, or after the summed delay when one is set.
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, [finish, reply] { finish(reply); });
    else
        finish(reply);
}

void YSimHttpServer::send(Connection *conn, const YSimHttpRequest &request, const YSimHttpReply &reply)
{
    QTcpSocket *socket = conn->socket;
    // An abort sends nothing; the client sees a reset connection.
    if (reply.abort) {
        conn->closing = true;
        socket->abort(); // emits disconnected, which frees the connection
        return;
    }
    // A connection already closing never promises keep-alive, even when the request asked for it.
    const bool keepAlive = request.keepAlive && !conn->closing;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // Output already waiting plus this reply must fit maxPendingOutput. A reply larger than the
    // limit still goes out when nothing is waiting, so one big answer never drops an idle client.
    if (socket->bytesToWrite() + head.size() + reply.body.size() > m_limits.maxPendingOutput
        && socket->bytesToWrite() > 0) {
        dropConnection(conn);
        return;
    }
    // One write: a body sent after its header as a segment of its own would wait
    // for the client's delayed ACK.
    socket->write(request.method != "HEAD" ? head + reply.body : head);
    // Handed to the kernel now: a client that half-closed its side after the
    // request makes Qt drop whatever is still buffered when it sees the end.
    socket->flush();
    // Without keep-alive the connection closes after the write. While draining, the drain timer
    // does the close instead, so the client can finish sending.
    if (!keepAlive) {
        conn->closing = true;
        if (!conn->draining)
            socket->disconnectFromHost();
    }
}

void YSimHttpServer::logLine(const YSimHttpRequest &request, const YSimHttpReply &reply, qint64 ms) const
{
    if (!m_logging)
        return;
    // Aborted replies are logged as aborted, since no status line was sent.
    const QString status = reply.abort ? QStringLiteral("aborted") : QString::number(reply.status);
    // The method and target are cut to 16 and 200 bytes and escaped, so a hostile request line
    // cannot flood or break the log.
    QString line = QStringLiteral("[%1] %2 %3 -> %4").arg(QString::fromLatin1(m_name),
        ySimEscapeForLog(request.method.left(16)), ySimEscapeForLog(request.target.left(200)), status);
    if (!reply.logNote.isEmpty())
        line += QLatin1Char(' ') + ySimEscapeForLog(reply.logNote);
    line += QStringLiteral(" (%1 ms)").arg(ms);
    ySimLog(line);
}
