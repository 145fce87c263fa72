/*
 * Sends HTTP POSTs over its own keep-alive connections and hands everything else to Qt. The
 * manager picks out plain-http POSTs that no proxy applies to and makes a YHttpPostReply for each.
 * The reply builds the whole request message up front, asks the pool for a socket from the event
 * loop, writes the message, and feeds what arrives to a parser. When the response completes or
 * fails, the reply gives the socket back. The pool keys hosts by host:port, caps busy plus idle
 * sockets per host at MaxPerHost, queues replies beyond that, and drops idle sockets that
 * disconnect or receive data. A reused socket that closes before any response byte arrives gets
 * one retry on a new connection.
 */
#include "YHttpAccessManager.h"

#include <QIODevice>
#include <QMetaObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTcpSocket>
#include <QVariant>

#include <cstring>

namespace {

// Only four socket errors have a direct equivalent; every other one becomes UnknownNetworkError.
QNetworkReply::NetworkError fromSocketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

// The codes Qt's own replies give for HTTP error statuses.
QNetworkReply::NetworkError fromHttpStatus(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    // Unlisted statuses fall back by class: 502 gives UnknownServerError, 422 gives
    // UnknownContentError, and anything below 400, including 3xx, counts as success.
    default:
        if (status >= 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

// Compares case-insensitively against an all-lower-case literal, so "Content-Length" matches
// "content-length".
bool headerIs(const QByteArray& name, const char* lower)
{
    return name.compare(lower, Qt::CaseInsensitive) == 0;
}

// Host and port as the pool keys them and as the Host header names them.
QString hostKey(const QUrl& url)
{
    return url.host(QUrl::FullyEncoded) + QLatin1Char(':') + QString::number(url.port(80));
}

QByteArray buildMessage(const QNetworkRequest& request, const QByteArray& body, QNetworkCookieJar* cookies)
{
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    // An empty path still needs a request target, so it becomes "/".
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 literal contains ':' and must be bracketed in the Host header.
    if (host.contains(':'))
        host = '[' + host + ']';
    // The port appears only when it is not 80, e.g. port 8080 gives "Host: h:8080".
    if (url.port(80) != 80)
        host += ':' + QByteArray::number(url.port());

    QByteArray message;
    message.reserve(256 + body.size());
    message += "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray& name : names) {
        // This function writes these three headers itself, so the caller's copies are skipped to
        // avoid duplicates.
        if (headerIs(name, "host") || headerIs(name, "content-length") || headerIs(name, "connection"))
            continue;
        message += name + ": " + request.rawHeader(name) + "\r\n";
    }
    message += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Jar cookies are added only when the caller set no Cookie header. They are joined with "; "
    // and the trailing separator is chopped.
    if (cookies && !request.hasRawHeader("Cookie")) {
        const QList<QNetworkCookie> list = cookies->cookiesForUrl(url);
        if (!list.isEmpty()) {
            QByteArray line;
            for (const QNetworkCookie& cookie : list)
                line += cookie.toRawForm(QNetworkCookie::NameAndValueOnly) + "; ";
            line.chop(2);
            message += "Cookie: " + line + "\r\n";
        }
    }
    message += "Connection: Keep-Alive\r\n\r\n";
    message += body;
    return message;
}

} // namespace

// ---- pool -------------------------------------------------------------------

YHttpConnectionPool::~YHttpConnectionPool()
{
    // Replies outlive us by a moment (they are the manager's children): nothing of a
    // socket going down may reach them.
    const QList<QTcpSocket*> sockets = findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
    for (QTcpSocket* socket : sockets)
        socket->disconnect();
}

// When fresh is false, this reuses the most recently idled socket that is still connected and
// deletes dead ones on the way. When fresh is true, idle sockets are skipped, and at the cap the
// oldest idle one is closed to make room. At the cap the reply waits; otherwise a new socket is
// counted busy before attach() connects it.
void YHttpConnectionPool::acquire(YHttpPostReply* reply, bool fresh)
{
    const QString key = reply->poolKey();
    Host& host = m_hosts[key];
    if (!fresh) {
        while (!host.idle.isEmpty()) {
            QTcpSocket* socket = host.idle.takeLast();
            // Removes the pool's dropIdle connections, so the reply's own traffic on this socket
            // does not get it dropped.
            socket->disconnect(this);
            if (socket->state() == QAbstractSocket::ConnectedState) {
                ++host.busy;
                reply->attach(socket, true);
                return;
            }
            socket->deleteLater();
        }
    } else if (!host.idle.isEmpty() && host.busy + host.idle.size() >= MaxPerHost) {
        QTcpSocket* socket = host.idle.takeFirst();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (host.busy + host.idle.size() >= MaxPerHost) {
        host.waiting.append(reply);
        return;
    }
    auto* socket = new QTcpSocket(this);
    // Proxies go through Qt's own requests; this one talks to the server itself.
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QAbstractSocket::connected, socket, [socket] {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    });
    ++host.busy;
    reply->attach(socket, false);
}

// A socket is kept idle only if it is reusable, still connected and has no unread bytes; anything
// else is aborted. Either way a slot frees, so the next waiting reply is served.
void YHttpConnectionPool::release(const QString& key, QTcpSocket* socket, bool reusable)
{
    Host& host = m_hosts[key];
    --host.busy;
    if (reusable && socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
        host.idle.append(socket);
        // An idle connection that the server closes, or that talks out of turn, is done.
        connect(socket, &QAbstractSocket::disconnected, this, [this, key, socket] { dropIdle(key, socket); });
        connect(socket, &QIODevice::readyRead, this, [this, key, socket] { dropIdle(key, socket); });
    } else {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    serveNext(key);
}

// Takes a queued reply out of the waiting list, so serveNext never hands a socket to it.
void YHttpConnectionPool::forget(YHttpPostReply* reply)
{
    auto it = m_hosts.find(reply->poolKey());
    if (it != m_hosts.end())
        it->waiting.removeAll(reply);
}

void YHttpConnectionPool::dropIdle(const QString& key, QTcpSocket* socket)
{
    Host& host = m_hosts[key];
    // Both disconnected and readyRead can fire for one socket; the second call finds it already
    // removed and does nothing.
    if (!host.idle.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    serveNext(key);
}

void YHttpConnectionPool::serveNext(const QString& key)
{
    for (;;) {
        Host& host = m_hosts[key];
        // Stops when nothing waits, or when no idle socket exists and every slot is busy.
        if (host.waiting.isEmpty() || (host.idle.isEmpty() && host.busy >= MaxPerHost))
            return;
        // QPointer lets the loop skip replies deleted while queued.
        const QPointer<YHttpPostReply> next = host.waiting.takeFirst();
        if (next)
            acquire(next);
    }
}

// ---- reply ------------------------------------------------------------------

YHttpPostReply::YHttpPostReply(const QNetworkRequest& request, QByteArray body, YHttpConnectionPool* pool,
                               QNetworkCookieJar* cookies, QObject* parent)
    : QNetworkReply(parent), m_key(hostKey(request.url())), m_host(request.url().host()),
      m_port(quint16(request.url().port(80))), m_message(buildMessage(request, body, cookies)), m_pool(pool),
      m_cookies(cookies)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::PostOperation);
    // Unbuffered, so reads go straight to readData over m_content.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Started from the event loop: the caller connects to finished() after post()
    // returns, and a connection that fails at once must not finish before that.
    QMetaObject::invokeMethod(this, [this] {
        // Without a pool there is no way to send, so the reply fails as canceled.
        if (!isFinished() && m_pool)
            m_pool->acquire(this);
        else if (!isFinished())
            failWith(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    }, Qt::QueuedConnection);
}

YHttpPostReply::~YHttpPostReply()
{
    // A live socket goes back as not reusable; a reply still queued is removed from the queue.
    if (m_socket)
        detach(false);
    else if (m_pool)
        m_pool->forget(this);
}

void YHttpPostReply::attach(QTcpSocket* socket, bool reused)
{
    m_socket = socket;
    m_reused = reused;
    // Buffer and parser are reset because on a retry they still hold the previous attempt's state.
    m_buffer.clear();
    m_parser.reset();
    connect(socket, &QIODevice::readyRead, this, &YHttpPostReply::onReadyRead);
    // Ends of the line are handled from the event loop: a connection that fails at
    // once reports it inside connectToHost(), while the pool is still handing it out.
    const QPointer<QTcpSocket> from(socket);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, from](QAbstractSocket::SocketError error) {
        const QString text = from ? from->errorString() : QString();
        QMetaObject::invokeMethod(this, [this, from, error, text] {
            if (from && from == m_socket)
                onClosed(fromSocketError(error), text);
        }, Qt::QueuedConnection);
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, from] {
        QMetaObject::invokeMethod(this, [this, from] {
            if (from && from == m_socket)
                onClosed(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
        }, Qt::QueuedConnection);
    });
    // Only new sockets are unconnected; reused ones are already connected.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->connectToHost(m_host, m_port);
    // Request line, headers and body in one write, so they leave in one segment.
    socket->write(m_message);
}

void YHttpPostReply::detach(bool reusable)
{
    QTcpSocket* socket = m_socket.data();
    // m_socket is cleared first, so queued error and close lambdas, which compare against
    // m_socket, do nothing afterwards.
    m_socket = nullptr;
    if (!socket) {
        if (m_pool)
            m_pool->forget(this);
        return;
    }
    socket->disconnect(this);
    if (m_pool)
        m_pool->release(m_key, socket, reusable);
    else
        socket->deleteLater();
}

void YHttpPostReply::onReadyRead()
{
    if (!m_socket || isFinished())
        return;
    m_buffer += m_socket->readAll();
    // The parser works on m_buffer through a pointer; complete() keeps the connection only if
    // m_buffer ends empty.
    const YHttpResponseParser::Result result = m_parser.feed(&m_buffer);
    if (result == YHttpResponseParser::Result::Complete)
        complete();
    else if (result == YHttpResponseParser::Result::Error)
        failWith(QNetworkReply::ProtocolFailure, QString::fromLatin1(m_parser.errorText()));
}

void YHttpPostReply::onClosed(QNetworkReply::NetworkError code, const QString& text)
{
    if (isFinished() || !m_socket)
        return;
    // Bytes still unread are parsed before judging the close, since a response without a length
    // can end at EOF (finishAtEof).
    m_buffer += m_socket->readAll();
    YHttpResponseParser::Result result = m_parser.feed(&m_buffer);
    if (result == YHttpResponseParser::Result::Error) {
        failWith(QNetworkReply::ProtocolFailure, QString::fromLatin1(m_parser.errorText()));
        return;
    }
    if (result == YHttpResponseParser::Result::Complete || m_parser.finishAtEof() == YHttpResponseParser::Result::Complete) {
        complete();
        return;
    }
    // A kept-alive connection the server closed just as we used it: the request
    // never reached it, so it goes once more on a new connection.
    if (m_reused && !m_retried && m_parser.untouched() && m_pool) {
        // m_retried limits this to one retry; detach(false) closes the dead socket before a fresh
        // one is requested.
        m_retried = true;
        detach(false);
        m_pool->acquire(this, true);
        return;
    }
    failWith(code, text);
}

void YHttpPostReply::complete()
{
    // Detaches before filling in metadata; the socket is reusable only if the server allows
    // keep-alive and nothing beyond the response arrived.
    detach(m_parser.keepAlive() && m_buffer.isEmpty());
    m_buffer.clear();

    const int status = m_parser.status();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_parser.reasonPhrase()));
    QByteArray setCookie;
    // Repeated headers are joined with ", ". Set-Cookie values are joined with '\n' instead, e.g.
    // "a=1" and "b=2" become "a=1\nb=2", which parseCookies splits back into two cookies.
    for (const auto& header : m_parser.headers()) {
        if (headerIs(header.first, "set-cookie")) {
            if (!setCookie.isEmpty())
                setCookie += '\n';
            setCookie += header.second;
        } else if (hasRawHeader(header.first)) {
            setRawHeader(header.first, rawHeader(header.first) + ", " + header.second);
        } else {
            setRawHeader(header.first, header.second);
        }
    }
    if (!setCookie.isEmpty()) {
        setRawHeader("Set-Cookie", setCookie);
        if (m_cookies)
            m_cookies->setCookiesFromUrl(QNetworkCookie::parseCookies(setCookie), url());
    }
    m_content = m_parser.body();
    m_readPos = 0;

    // An error status still delivers the body. Signals go out as metaDataChanged, errorOccurred if
    // any, readyRead if there is content, then finished.
    const QNetworkReply::NetworkError error = fromHttpStatus(status);
    if (error != QNetworkReply::NoError)
        setError(error, QStringLiteral("Error transferring %1 - server replied: %2")
                            .arg(url().toString(), QString::fromLatin1(m_parser.reasonPhrase())));
    setFinished(true);
    emit metaDataChanged();
    if (error != QNetworkReply::NoError)
        emit errorOccurred(error);
    if (!m_content.isEmpty())
        emit readyRead();
    emit finished();
}

void YHttpPostReply::failWith(QNetworkReply::NetworkError code, const QString& text)
{
    // The socket is released as not reusable, since a failed exchange may leave it in an unknown
    // state.
    detach(false);
    setError(code, text);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
}

void YHttpPostReply::abort()
{
    // Already finished replies are left alone, so finished() is emitted only once.
    if (isFinished())
        return;
    failWith(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 YHttpPostReply::bytesAvailable() const
{
    // Remaining parsed content plus whatever the base class still buffers.
    return m_content.size() - m_readPos + QNetworkReply::bytesAvailable();
}

qint64 YHttpPostReply::readData(char* data, qint64 maxSize)
{
    const qint64 n = qMin<qint64>(maxSize, m_content.size() - m_readPos);
    // Returns -1 for end of data once finished, and 0 while the response is still pending.
    if (n <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_content.constData() + m_readPos, size_t(n));
    m_readPos += n;
    return n;
}

// ---- manager ----------------------------------------------------------------

YHttpAccessManager::YHttpAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{
}

YHttpAccessManager::~YHttpAccessManager() = default;

QNetworkReply* YHttpAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                 QIODevice* outgoingData)
{
    // Only POSTs with a body are handled here; everything else goes to Qt unchanged.
    if (op != PostOperation || !outgoingData)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    const QUrl url = request.url();
    // Requires the http scheme and a host, so https and hostless URLs stay with Qt.
    const bool plainHttp = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
                           && !url.host().isEmpty();
    // Whatever would go through a proxy (the manager's, the application's or one
    // from the environment) stays on Qt's own code.
    bool direct = proxy().type() == QNetworkProxy::NoProxy;
    // The default proxy is resolved through the manager's factory or the system query; the request
    // goes direct only if no proxy comes back or the first one is NoProxy.
    if (proxy().type() == QNetworkProxy::DefaultProxy && plainHttp) {
        const QNetworkProxyQuery query(url, QNetworkProxyQuery::UrlRequest);
        const QList<QNetworkProxy> proxies = proxyFactory() ? proxyFactory()->queryProxy(query)
                                                            : QNetworkProxyFactory::proxyForQuery(query);
        direct = proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
    }
    if (!plainHttp || !direct)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    // The body is read whole at once; the reply is parented to the manager, which also owns the
    // pool.
    return new YHttpPostReply(request, outgoingData->readAll(), &m_pool, cookieJar(), this);
}
