#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>

#include <functional>

#include "YSimServer.h"

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on the simulator's own event loop. The test controls need
// things a ready-made server does not offer (dropping a connection without any
// answer, answering later without holding a thread), and everything the simulator
// keeps lives on one thread, so no locks are needed around it.

struct YSimHttpRequest
{
    QByteArray method;
    QByteArray target;   // as sent: path and query
    QByteArray path;     // before '?'
    QByteArray query;    // after '?', undecoded
    QByteArray version;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    bool keepAlive = true;
    QHostAddress peer;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    QByteArray cookie(const QByteArray &name) const;
};

struct YSimHttpReply
{
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool abort = false;   // drop the connection without answering
    int delayMs = 0;
    QByteArray logNote;   // appended to the request's log line
    // When set, the answer is what this returns, computed off the event thread;
    // it must touch nothing but what it captured.
    std::function<YSimHttpReply()> work;
    // Then called with the result on the event thread, before it is sent.
    std::function<void(const YSimHttpReply &)> done;

    static YSimHttpReply plain(int status, const QByteArray &text);
};

// Parses one request off the front of a buffer.
class YSimHttpParser final
{
public:
    enum class Result { NeedMore, Complete, Error };

    YSimHttpParser(qint64 maxBodyBytes, int maxHeaderBytes = 16 * 1024)
        : m_maxBody(maxBodyBytes), m_maxHeader(maxHeaderBytes)
    {
    }

    // On Complete the request's bytes are removed from buffer. On Error,
    // errorStatus is the status to answer with before closing the connection.
    Result parse(QByteArray *buffer, YSimHttpRequest *out, int *errorStatus) const;

private:
    qint64 m_maxBody;
    int m_maxHeader;
};

class YSimHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSimHttpServer)

public:
    using Handler = std::function<YSimHttpReply(const YSimHttpRequest &)>;

    YSimHttpServer(QByteArray name, qint64 maxBodyBytes, Handler handler,
                   QObject *parent = nullptr);
    ~YSimHttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;
    void setLoopbackOnly(bool on) { m_loopbackOnly = on; }
    void setLogging(bool on) { m_logging = on; }
    void setLimits(const YSimLimits &limits) { m_limits = limits; }
    // Acknowledge every read at once (TCP_QUICKACK) instead of as the system does.
    void setQuickAck(bool on) { m_quickAck = on; }
    void closeAll();
    int connectionCount() const { return m_connections.size(); }

private:
    struct Connection;
    void sltNewConnection();
    void readFrom(Connection *conn);
    void dispatch(Connection *conn, YSimHttpRequest request);
    void send(Connection *conn, const YSimHttpRequest &request, const YSimHttpReply &reply);
    void logLine(const YSimHttpRequest &request, const YSimHttpReply &reply, qint64 ms) const;
    void dropConnection(Connection *conn);

    QByteArray m_name;
    YSimHttpParser m_parser;
    Handler m_handler;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Connection *> m_connections;
    qint64 m_maxBuffered;
    bool m_loopbackOnly = false;
    bool m_logging = true;
    bool m_quickAck = false;
    YSimLimits m_limits;
};

// Accept errors (no file descriptors left, above all) would make the listening
// socket ready again at once and spin the event loop; pause accepting a moment.
void ySimGuardAccept(QTcpServer *server);

// Bytes from the outside made safe for a log line: control characters and
// non-ASCII bytes become \xNN.
QString ySimEscapeForLog(const QByteArray &bytes);

// Writes one line to stderr with a time stamp; the simulator's only log.
void ySimLog(const QString &line);
