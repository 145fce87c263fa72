#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include "QPromise.h"
#include "YHttpAccessManager.h"

class QNetworkReply;
class QNetworkRequest;

// Gives up on a reply that is still running when its timer fires. Lives as a child of
// the reply, so it goes away with it.
class ReplyTimeout final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReplyTimeout)

public:
    ReplyTimeout(QNetworkReply* reply, int timeoutMs);

private slots:
    void onTimeout();
};

template <typename T>
class YSingleton;

// The program's single HTTP client. Callback-style requests report to a slot named by
// the caller (queued), promise-style GETs resolve with the body. Every request is given
// up after timeoutMs.
class YHttpComm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YHttpComm)
    friend class YSingleton<YHttpComm>;

public:
    static constexpr int DefaultTimeoutMs = 15000;

    static YHttpComm* instance();
    // Exit sequence and tests: pending callback requests are dropped without an answer.
    static void destroyInstance();

    // The slot is called as (int nHttpStatus, QByteArray body) or, with passId,
    // (int nHttpStatus, QByteArray body, qulonglong id). Returns 0 when nothing was sent.
    qulonglong post(const QUrl& url, const QByteArray& body, QObject* receiver,
                    const QString& slotName, bool passId);
    qulonglong get(const QUrl& url, QObject* receiver, const QString& slotName, bool passId);

    // The same for our own classes, checked by the compiler: done runs queued on the
    // context's thread, and not at all once the context is gone.
    using Done = std::function<void(int nHttpStatus, QByteArray body, qulonglong id)>;
    qulonglong post(const QUrl& url, const QByteArray& body, QObject* context, Done done);
    qulonglong get(const QUrl& url, QObject* context, Done done);
    // Rejects with YantoPromiseError{"Http_get_error", network error code}, also when
    // the time-out guard gives up on it (OperationCanceledError).
    QtPromise::QPromise<QByteArray> get(const QUrl& url);

    // Guard for requests of both styles; applies to requests started afterwards.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    int pendingCount() const { return m_pending.size(); }

private slots:
    void response();

private:
    YHttpComm();
    ~YHttpComm() override;

    // Who gets the answer of one callback-style request: a slot by name or a function.
    struct Pending
    {
        // QPointer so that a receiver destroyed early is skipped instead of called.
        QPointer<QObject> receiver;
        QString slotName;
        bool passId = false;
        Done done;
        qulonglong id = 0;
    };

    static QNetworkRequest buildRequest(const QUrl& url);
    qulonglong start(QNetworkReply* reply, Pending pending);
    void deliver(const Pending& pending, int status, const QByteArray& body);

    // POSTs on its own kept-alive connections, everything else through Qt.
    YHttpAccessManager m_manager;
    QHash<QNetworkReply*, Pending> m_pending;
    int m_timeoutMs = DefaultTimeoutMs;
    qulonglong m_lastId = 0;
};
