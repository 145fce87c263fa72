#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "YHttpResponseParser.h"

class QTcpSocket;
class YHttpPostReply;

// Kept-alive connections for plain-HTTP POSTs, per host and port. A connection
// carries one request at a time; at most MaxPerHost are open to one host, further
// requests wait for one of them, as with QNetworkAccessManager.
class YHttpConnectionPool final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YHttpConnectionPool)

public:
    static constexpr int MaxPerHost = 6;

    YHttpConnectionPool() = default;
    ~YHttpConnectionPool() override;

    // The reply gets a connection through attach(), now or once one is free; fresh
    // skips the idle ones.
    void acquire(YHttpPostReply* reply, bool fresh = false);
    // Back from a reply: kept for the next request when reusable, closed otherwise.
    void release(const QString& key, QTcpSocket* socket, bool reusable);
    // A waiting reply that no longer wants a connection.
    void forget(YHttpPostReply* reply);

    int idleCount(const QString& key) const { return m_hosts.value(key).idle.size(); }

private:
    struct Host
    {
        QList<QTcpSocket*> idle;
        int busy = 0;
        QList<QPointer<YHttpPostReply>> waiting;
    };
    void dropIdle(const QString& key, QTcpSocket* socket);
    void serveNext(const QString& key);

    QHash<QString, Host> m_hosts;
};

// One POST on a pooled connection, sent as a single write with Nagle off so that
// the body never waits for the server's delayed ACK of the header. Behaves like
// the manager's own replies to what reads it: status and reason attributes, raw
// headers, error codes, abort(), and finished() once.
class YHttpPostReply final : public QNetworkReply
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YHttpPostReply)

public:
    YHttpPostReply(const QNetworkRequest& request, QByteArray message, YHttpConnectionPool* pool,
                   QNetworkCookieJar* cookies, QObject* parent);
    ~YHttpPostReply() override;

    QString poolKey() const { return m_key; }
    // From the pool: the connection to send on; reused says it carried a request before.
    void attach(QTcpSocket* socket, bool reused);

    void abort() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void onReadyRead();
    void onClosed(QNetworkReply::NetworkError code, const QString& text);
    void complete();
    void failWith(QNetworkReply::NetworkError code, const QString& text);
    void detach(bool reusable);

    QString m_key;
    QString m_host;
    quint16 m_port = 80;
    QByteArray m_message; // request line, headers and body, written at once
    QPointer<YHttpConnectionPool> m_pool;
    QPointer<QNetworkCookieJar> m_cookies;
    QPointer<QTcpSocket> m_socket;
    bool m_reused = false;
    bool m_retried = false;
    QByteArray m_buffer;
    YHttpResponseParser m_parser;
    QByteArray m_content;
    qint64 m_readPos = 0;
};

// The program's access manager: plain-HTTP POSTs go through YHttpPostReply, every
// other request (GETs, TLS, proxies) through Qt's own code unchanged.
class YHttpAccessManager final : public QNetworkAccessManager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YHttpAccessManager)

public:
    explicit YHttpAccessManager(QObject* parent = nullptr);
    ~YHttpAccessManager() override;

    YHttpConnectionPool* pool() { return &m_pool; }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    // Destroyed before the base class deletes the replies (its children), so they
    // find the pool and its sockets gone rather than half destroyed.
    YHttpConnectionPool m_pool;
};
