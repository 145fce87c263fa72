#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "QPromise.h"
#include "YProtoMsg.h"
#include "YResultCode.h"

// What a request's caller gets back: the packet's state (YResultCode: success, session
// time limit, or a network error when the HTTP exchange failed) and the decoded
// message, null when the packet named none.
struct YantoServerResponse
{
    int status = 0;
    YProtoMsgPtr msg;
};

template <typename T>
class YSingleton;

// The one road to the server for requests: frames a message, posts it, decodes the
// answer and hands it to a promise or to a named slot (int, YProtoMsgPtr).
class YantoServerComm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YantoServerComm)
    friend class YSingleton<YantoServerComm>;

public:
    static constexpr int DefaultHeartBeatIntervalMs = 30000;

    static YantoServerComm* instance();
    // Exit sequence and tests: pending requests are forgotten, their promises stay pending.
    static void destroyInstance();

    void setUrl(const QString& text);
    QUrl url() const { return m_url; }

    // Resolves with every delivered answer whatever its state; rejects with
    // YantoPromiseError(statusText(-200), -200) only when the request could not be started.
    QtPromise::QPromise<YantoServerResponse> send(const QString& fullName, YProtoMsg* msg);
    // The answer calls slotName(int status, YProtoMsgPtr msg) on receiver, queued.
    void send(const QString& fullName, YProtoMsg* msg, QObject* receiver, const QString& slotName);
    // The same for our own classes, checked by the compiler: done(status, msg) runs
    // queued on the context's thread, and not at all once the context is gone.
    using Done = std::function<void(int status, YProtoMsgPtr msg)>;
    void send(const QString& fullName, YProtoMsg* msg, QObject* context, Done done);

    // The HTTP request body; *packetNumber gets the counter's value before it moves on.
    QByteArray packRequest(int protoId, const QByteArray& body, quint32* packetNumber);
    quint32 packetCounter() const { return m_packetCounter; }
    // Tests only: lets the 16-bit wrap be reached without 65536 requests.
    void setPacketCounterForTesting(quint32 value) { m_packetCounter = value; }

    void startHeartBeat();
    void stopHeartBeat();
    bool isHeartBeatActive() const { return m_heartBeatTimer.isActive(); }
    // Used by the next startHeartBeat.
    void setHeartBeatInterval(int ms) { m_heartBeatIntervalMs = ms; }
    int heartBeatInterval() const { return m_heartBeatIntervalMs; }

signals:
    void sigSessionTimeLimit();

public slots:
    void sltRetYantoServer(int nHttpStatus, QByteArray bArrRecv, qulonglong uid);

protected slots:
    void sendHeartBeat();
    void sltHeartBeat(int nStatus, YProtoMsgPtr pbMsg);

private:
    using Continuation = std::function<void(YantoServerResponse)>;

    YantoServerComm();
    ~YantoServerComm() override;

    quint32 encode(const QString& fullName, YProtoMsg* msg, int* protoId, QByteArray* packet);
    // Shared by both delivery styles; every answer becomes a response for the caller.
    YantoServerResponse decodeAnswer(int nHttpStatus, const QByteArray& bytes, bool logLines);
    void deliverToContinuation(int nHttpStatus, const QByteArray& bytes, const Continuation& fn);
    void deliverToSlot(int nHttpStatus, const QByteArray& bytes, QObject* receiver,
                       const Done& done);
    // Posts the packet; the answer comes back to sltRetYantoServer. 0: not started.
    qulonglong post(const QByteArray& packet);

    quint32 m_packetCounter = 0;
    QUrl m_url;
    QTimer m_heartBeatTimer;
    int m_heartBeatIntervalMs = DefaultHeartBeatIntervalMs;
    QHash<qulonglong, QPointer<QObject>> m_pendingReceivers;
    // What the answer of a slot-style request calls on its receiver.
    QHash<qulonglong, Done> m_pendingSlots;
    QHash<qulonglong, Continuation> m_pendingCallbacks;
};
