/*
 * Sends requests to the server over HTTP and routes each answer back to whoever asked. encode
 * turns a message into a numbered packet and post hands it to YHttpComm; the request id it returns
 * keys one of two pending tables, one for promise continuations and one for a receiver with its
 * Done callback. sltRetYantoServer finds the id, removes the entry and passes the bytes to
 * decodeAnswer, which both delivery styles share, so a failed HTTP exchange, a short answer or an
 * undecodable message still reaches the caller as a NetworkError response. The heartbeat timer
 * sends a heartbeat request through the slot-style path each interval.
 */
#include "YantoServerComm.h"
#include "YSingleton.h"

#include <QDebug>
#include <QMetaObject>

#include "YDialogs.h"
#include "YHttpComm.h"
#include "YMessageDecode.h"
#include "YProtoFraming.h"
#include "YProtoIdMap.h"
#include "YResponseCheck.h"
#include "YReturnStatus.h"
#include "YantoPromiseError.h"

YantoServerComm* YantoServerComm::instance()
{
    return YSingleton<YantoServerComm>::instance();
}

void YantoServerComm::destroyInstance()
{
    YSingleton<YantoServerComm>::destroy();
}

YantoServerComm::YantoServerComm()
{
    // Slot-style answers are queued with this type even before any message was built.
    qRegisterMetaType<YProtoMsgPtr>("YProtoMsgPtr");
}

YantoServerComm::~YantoServerComm() = default;

void YantoServerComm::setUrl(const QString& text)
{
    // TolerantMode accepts and corrects common mistakes in the text, such as unencoded spaces,
    // instead of leaving the URL invalid.
    m_url = QUrl(text, QUrl::TolerantMode);
}

// The counter is read before it moves on: with the counter at 7 the packet carries 7,
// *packetNumber gets 7 and the counter becomes 8. packetNumber may be null.
QByteArray YantoServerComm::packRequest(int protoId, const QByteArray& body, quint32* packetNumber)
{
    if (packetNumber)
        *packetNumber = m_packetCounter;
    // The proto id is narrowed to 16 bits for the frame.
    const QByteArray packet = packRequestBody(m_packetCounter, quint16(protoId), body);
    ++m_packetCounter;
    return packet;
}

// Looks the proto id up by name, serializes the message (null gives an empty body) and returns the
// packet number, which the senders only log.
quint32 YantoServerComm::encode(const QString& fullName, YProtoMsg* msg, int* protoId,
                                QByteArray* packet)
{
    *protoId = protoIdForName(fullName);
    const QByteArray body = msg ? msg->serialize() : QByteArray();
    quint32 packetNumber = 0;
    *packet = packRequest(*protoId, body, &packetNumber);
    return packetNumber;
}

QtPromise::QPromise<YantoServerResponse> YantoServerComm::send(const QString& fullName, YProtoMsg* msg)
{
    int protoId = 0;
    QByteArray packet;
    const quint32 packetNumber = encode(fullName, msg, &protoId, &packet);
    qDebug() << m_url << "  Send(" << fullName << ") : uuid - " << packetNumber << "  protoId - "
             << protoId;

    // 0 means the request was never started: the promise is rejected at once and nothing is left
    // in the pending tables.
    const qulonglong requestId = post(packet);
    if (requestId == 0) {
        return QtPromise::QPromise<YantoServerResponse>::reject(statusError(YResultCode::NetworkError));
    }

    // Only resolve is kept, under the request id; reject is never stored, so a started request
    // always resolves, and a failed exchange arrives as a response whose status says so.
    return QtPromise::QPromise<YantoServerResponse>(
        [this, requestId](const QtPromise::QPromiseResolve<YantoServerResponse>& resolve,
                          const QtPromise::QPromiseReject<YantoServerResponse>&) {
            m_pendingCallbacks.insert(requestId,
                                      [resolve](YantoServerResponse response) { resolve(response); });
        });
}

// An empty slotName leaves callSlot empty; the request is still sent, but deliverToSlot drops its
// answer.
void YantoServerComm::send(const QString& fullName, YProtoMsg* msg, QObject* receiver,
                           const QString& slotName)
{
    Done callSlot;
    if (!slotName.isEmpty()) {
        // Already queued by the delivery, so the slot is called directly from there.
        callSlot = [receiver, member = slotName.toLatin1()](int status, YProtoMsgPtr answer) {
            QMetaObject::invokeMethod(receiver, member.constData(), Qt::DirectConnection,
                                      Q_ARG(int, status), Q_ARG(YProtoMsgPtr, answer));
        };
    }
    send(fullName, msg, receiver, std::move(callSlot));
}

void YantoServerComm::send(const QString& fullName, YProtoMsg* msg, QObject* context, Done done)
{
    int protoId = 0;
    QByteArray packet;
    const quint32 packetNumber = encode(fullName, msg, &protoId, &packet);
    qDebug() << "Send(" << fullName << ") : uuid - " << packetNumber << "  protoId - " << protoId;

    const qulonglong requestId = post(packet);
    // The answer would come back under no id, so nothing is registered and done never runs.
    if (requestId == 0)
        return;
    // Kept as a QPointer so a receiver destroyed before the answer arrives is seen as null at
    // delivery.
    m_pendingReceivers.insert(requestId, context);
    m_pendingSlots.insert(requestId, std::move(done));
}

qulonglong YantoServerComm::post(const QByteArray& packet)
{
    return YHttpComm::instance()->post(m_url, packet, this,
                                       [this](int nHttpStatus, QByteArray bArrRecv, qulonglong uid) {
                                           sltRetYantoServer(nHttpStatus, bArrRecv, uid);
                                       });
}

// Slot-style entries are checked first. An id found in neither table, or seen a second time after
// its entry was removed, is ignored.
void YantoServerComm::sltRetYantoServer(int nHttpStatus, QByteArray bArrRecv, qulonglong uid)
{
    const auto receiverIt = m_pendingReceivers.find(uid);
    if (receiverIt != m_pendingReceivers.end()) {
        const QPointer<QObject> receiver = receiverIt.value();
        m_pendingReceivers.erase(receiverIt);
        const Done done = m_pendingSlots.take(uid);
        deliverToSlot(nHttpStatus, bArrRecv, receiver.data(), done);
        return;
    }

    const auto callbackIt = m_pendingCallbacks.find(uid);
    if (callbackIt != m_pendingCallbacks.end()) {
        // The callback is copied and its entry erased before it runs: a continuation that sends a
        // new request inserts into this same hash, which could invalidate a live iterator.
        const Continuation fn = callbackIt.value();
        m_pendingCallbacks.erase(callbackIt);
        deliverToContinuation(nHttpStatus, bArrRecv, fn);
    }
}

YantoServerResponse YantoServerComm::decodeAnswer(int nHttpStatus, const QByteArray& bytes,
                                                  bool logLines)
{
    // One NetworkError response serves every failure exit below.
    YantoServerResponse failed;
    failed.status = YResultCode::NetworkError;
    if (nHttpStatus != 200) {
        qWarning("HTTP请求出错");
        return failed;
    }
    // Six bytes is the least a packet can hold here; a five-byte answer returns NetworkError.
    if (bytes.size() <= 5) {
        qWarning("UnPackagedMessage size less than six");
        // Answer as a failed exchange: a caller left waiting would hang its chain for good.
        return failed;
    }

    const UnPackagedMessage packet = unpackResponse(bytes);
    // The signal is emitted, but decoding continues, so the caller still gets the answer with this
    // state.
    if (packet.state == YResultCode::SessionTimeLimit)
        emit sigSessionTimeLimit();

    // Proto id 0 carries a state with no message, so the response has a null msg.
    if (packet.protoId == 0) {
        if (logLines) {
            qDebug() << "Recv  uuid : " << packet.packetNumber << "  protoId : " << 0
                     << "  state : " << packet.state;
        }
        return YantoServerResponse{packet.state, YProtoMsgPtr()};
    }

    const QString name = protoNameForId(packet.protoId);
    // An id missing from the name map goes to fatalRepairExit, with the id appended to its text.
    if (name.isEmpty()) {
        if (logLines) {
            qDebug() << "Recv  uuid : " << packet.packetNumber << "  protoId : " << packet.protoId
                     << "  state : " << packet.state;
        }
        fatalRepairExit(QStringLiteral("找不到正确的protoID to protoName映射，可能服务器更新了协议，"
                                       "可能是Protokey.json文件丢失或损坏")
                        + QString::number(packet.protoId));
    }
    if (logLines) {
        qDebug() << "Recv  uuid : " << packet.packetNumber << "  protoId : " << packet.protoId
                 << "  state : " << packet.state << "  result : " << name;
    }

    // A decode failure reports NetworkError even when the packet's own state was success.
    const YProtoMsgPtr msg = decodeMessage(name, packet.payload);
    // Same as above: the caller learns of the failure instead of waiting forever.
    if (!msg)
        return failed;
    return YantoServerResponse{packet.state, msg};
}

void YantoServerComm::deliverToContinuation(int nHttpStatus, const QByteArray& bytes,
                                            const Continuation& fn)
{
    // Only the promise path logs received packets; the slot path passes false.
    const YantoServerResponse response = decodeAnswer(nHttpStatus, bytes, true);
    if (fn)
        fn(response);
}

void YantoServerComm::deliverToSlot(int nHttpStatus, const QByteArray& bytes, QObject* receiver,
                                    const Done& done)
{
    // A gone receiver or an empty Done returns before decoding, so such an answer also never emits
    // sigSessionTimeLimit.
    if (!receiver || !done)
        return;
    const YantoServerResponse response = decodeAnswer(nHttpStatus, bytes, false);
    // Queued on the receiver's thread with the response captured by value; if the receiver is
    // destroyed before the event runs, Qt drops the call.
    QMetaObject::invokeMethod(
        receiver, [done, response] { done(response.status, response.msg); }, Qt::QueuedConnection);
}

void YantoServerComm::startHeartBeat()
{
    m_heartBeatTimer.setInterval(m_heartBeatIntervalMs);
    // Sign-in calls this again after every re-logon; a unique connection keeps it at
    // one heartbeat per interval.
    connect(&m_heartBeatTimer, &QTimer::timeout, this, &YantoServerComm::sendHeartBeat,
            Qt::UniqueConnection);
    // start() also restarts a running timer, so a second call resets the countdown.
    m_heartBeatTimer.start();
}

void YantoServerComm::stopHeartBeat()
{
    m_heartBeatTimer.stop();
}

void YantoServerComm::sendHeartBeat()
{
    // send serializes the message before returning, so a local message is enough.
    YProtoMsg msg;
    msg.create(QStringLiteral("HeartBeatCmd.proto"), QStringLiteral("HeartBeatCmd.heartBeat"));
    // Using this as context drops the answer if the instance is destroyed first.
    send(QStringLiteral("HeartBeatCmd.heartBeat"), &msg, this,
         [this](int nStatus, YProtoMsgPtr pbMsg) { sltHeartBeat(nStatus, pbMsg); });
}

void YantoServerComm::sltHeartBeat(int nStatus, YProtoMsgPtr pbMsg)
{
    Q_UNUSED(pbMsg)
    if (nStatus == YResultCode::Success)
        qDebug() << "sltHeartBeat ok";
    else
        qDebug() << "sltHeartBeat Error" << nStatus;
}
