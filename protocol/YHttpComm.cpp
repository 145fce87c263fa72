/*
 * Sends GETs and POSTs through the access manager and passes each answer to whoever asked.
 * Callback-style requests go through start(), which stores a Pending entry keyed by the reply and
 * connects finished() to response() queued; response() then reads the status and body, takes the
 * entry out, and deliver() invokes the named slot or the function queued on the receiver.
 * Promise-style GETs keep no entry and settle in a lambda attached to the reply. Every request
 * gets a ReplyTimeout child that aborts it and marks it, so response() reports it as a network
 * error.
 */
#include "YHttpComm.h"
#include "YSingleton.h"

#include <QDebug>
#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariant>

#include "YResultCode.h"
#include "YantoPromiseError.h"

namespace {

// Dynamic property that ReplyTimeout sets on a reply it gave up on; response() treats any reply
// carrying it as failed, even if a status attribute is present.
const char* const kAbortedProperty = "isAborted";

} // namespace

ReplyTimeout::ReplyTimeout(QNetworkReply* reply, int timeoutMs)
    : QObject(reply)
{
    // Only a running reply arms the timer; the single shot is bound to this child, so it cannot
    // fire once the reply, and with it this guard, has been destroyed.
    if (reply && reply->isRunning())
        QTimer::singleShot(timeoutMs, this, &ReplyTimeout::onTimeout);
}

void ReplyTimeout::onTimeout()
{
    auto* reply = qobject_cast<QNetworkReply*>(parent());
    // The reply may have finished between arming and firing, and then there is nothing to abort.
    if (!reply || !reply->isRunning())
        return;
    qDebug() << reply << "HTTP请求超时，主动放弃";
    reply->abort();
    // finished() reaches response() queued, so it sees the mark set here.
    reply->setProperty(kAbortedProperty, true);
}

YHttpComm* YHttpComm::instance()
{
    return YSingleton<YHttpComm>::instance();
}

void YHttpComm::destroyInstance()
{
    YSingleton<YHttpComm>::destroy();
}

YHttpComm::YHttpComm() = default;

YHttpComm::~YHttpComm()
{
    // Replies are children of the manager; drop our bookkeeping before they go.
    for (QNetworkReply* reply : m_pending.keys())
        reply->disconnect(this);
}

QNetworkRequest YHttpComm::buildRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // Every request, GETs included, gets the same octet-stream content type and User-Agent.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArrayLiteral("YantoDesktop"));
    return request;
}

qulonglong YHttpComm::start(QNetworkReply* reply, Pending pending)
{
    if (!reply)
        return 0;
    // Queued so that response() runs only after abort() has returned and ReplyTimeout has set the
    // mark.
    connect(reply, &QNetworkReply::finished, this, &YHttpComm::response, Qt::QueuedConnection);

    // A counter rather than the reply's address: an id is never handed out twice, so a
    // late answer can not be mistaken for a newer request that reused the address.
    pending.id = ++m_lastId;
    // Read before pending is moved into the hash; ids start at 1 because of the pre-increment, so
    // 0 can mean nothing was sent.
    const qulonglong id = pending.id;
    m_pending.insert(reply, std::move(pending));

    // Takes the time-out current at start, which is why setTimeoutMs affects only later requests.
    new ReplyTimeout(reply, m_timeoutMs);
    return id;
}

qulonglong YHttpComm::post(const QUrl& url, const QByteArray& body, QObject* receiver,
                           const QString& slotName, bool passId)
{
    if (!receiver || slotName.isEmpty()) {
        qWarning("post para error");
        return 0;
    }
    return start(m_manager.post(buildRequest(url), body), Pending{receiver, slotName, passId, {}, 0});
}

qulonglong YHttpComm::get(const QUrl& url, QObject* receiver, const QString& slotName, bool passId)
{
    if (!receiver || slotName.isEmpty()) {
        qWarning("post para error");
        return 0;
    }
    const QNetworkRequest request = buildRequest(url);
    qDebug().noquote() << "HTTP-Get" << url.toString();
    return start(m_manager.get(request), Pending{receiver, slotName, passId, {}, 0});
}

qulonglong YHttpComm::post(const QUrl& url, const QByteArray& body, QObject* context, Done done)
{
    if (!context || !done) {
        qWarning("post para error");
        return 0;
    }
    // With a function, deliver() ignores passId and always passes the id.
    return start(m_manager.post(buildRequest(url), body), Pending{context, {}, true, std::move(done), 0});
}

qulonglong YHttpComm::get(const QUrl& url, QObject* context, Done done)
{
    if (!context || !done) {
        qWarning("post para error");
        return 0;
    }
    const QNetworkRequest request = buildRequest(url);
    qDebug().noquote() << "HTTP-Get" << url.toString();
    return start(m_manager.get(request), Pending{context, {}, true, std::move(done), 0});
}

QtPromise::QPromise<QByteArray> YHttpComm::get(const QUrl& url)
{
    const QNetworkRequest request = buildRequest(url);
    qDebug().noquote() << "HTTP-Get" << url.toString();

    // The executor runs inside the constructor, while this object is certainly alive.
    return QtPromise::QPromise<QByteArray>(
        [this, request](const QtPromise::QPromiseResolve<QByteArray>& resolve,
                        const QtPromise::QPromiseReject<QByteArray>& reject) {
            QNetworkReply* reply = m_manager.get(request);
            // Without a reply the promise is rejected at once and no guard is created.
            if (!reply) {
                reject(YantoPromiseError{QStringLiteral("Http_get_error"),
                                         int(QNetworkReply::UnknownNetworkError)});
                return;
            }
            // The reply is the context, so the lambda is released together with the reply after
            // deleteLater().
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, resolve, reject]() {
                if (reply->error() != QNetworkReply::NoError)
                    reject(YantoPromiseError{QStringLiteral("Http_get_error"), int(reply->error())});
                else
                    resolve(reply->readAll());
                reply->deleteLater();
            });
            // A stalled resource host must not leave the sign-in or a picture waiting for
            // good; the abort finishes the reply as cancelled, which rejects above.
            new ReplyTimeout(reply, m_timeoutMs);
        });
}

void YHttpComm::response()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qWarning("Response reply == NULL");
        return;
    }

    bool ok = false;
    // ok stays false when there is no status attribute, for example when no connection could be
    // made or the reply was aborted before a status line arrived.
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(&ok);
    const QVariant aborted = reply->property(kAbortedProperty);
    // An aborted reply can already hold a status from a partial answer; the mark overrides it.
    if (aborted.isValid() && aborted.toBool())
        ok = false;

    QByteArray body;
    if (ok) {
        body = reply->readAll();
    } else {
        qWarning("response get http status failed");
        // A failure is reported as YResultCode::NetworkError with an empty body.
        status = YResultCode::NetworkError;
    }

    // take() removes the entry; a reply without one yields a default Pending with a null receiver,
    // which deliver() drops.
    deliver(m_pending.take(reply), status, body);

    reply->deleteLater();
}

void YHttpComm::deliver(const Pending& pending, int status, const QByteArray& body)
{
    QObject* receiver = pending.receiver.data();
    // A receiver destroyed before the answer came gets nothing, and the caller is not told.
    if (!receiver)
        return;
    if (pending.done) {
        // The functor runs queued on the receiver's thread, and not at all if the receiver is
        // destroyed before the event is delivered.
        QMetaObject::invokeMethod(
            receiver, [done = pending.done, status, body, id = pending.id] { done(status, body, id); },
            Qt::QueuedConnection);
        return;
    }
    if (pending.slotName.isEmpty())
        return;
    // invokeMethod itself warns about a missing slot.
    const QByteArray member = pending.slotName.toLatin1();
    // For example, slot "onResult" with passId is invoked as onResult(int, QByteArray,
    // qulonglong); the argument types must match the slot's declaration exactly.
    if (pending.passId) {
        QMetaObject::invokeMethod(receiver, member.constData(), Qt::QueuedConnection, Q_ARG(int, status),
                                  Q_ARG(QByteArray, body), Q_ARG(qulonglong, pending.id));
    } else {
        QMetaObject::invokeMethod(receiver, member.constData(), Qt::QueuedConnection, Q_ARG(int, status),
                                  Q_ARG(QByteArray, body));
    }
}
