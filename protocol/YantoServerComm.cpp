#include "YantoServerComm.h"

#include <QDebug>
#include <QMetaObject>

#include "YDialogs.h"
#include "YHttpComm.h"
#include "YProtoFraming.h"
#include "YProtoIdMap.h"
#include "YReturnStatus.h"
#include "YantoPromiseError.h"

namespace {

YantoServerComm* s_instance = nullptr;

const char* const kReplySlot = "sltRetYantoServer";

} // namespace

YantoServerComm* YantoServerComm::instance()
{
    if (!s_instance)
        s_instance = new YantoServerComm;
    return s_instance;
}

void YantoServerComm::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

YantoServerComm::YantoServerComm()
{
    // Slot-style answers are queued with this type even before any message was built.
    qRegisterMetaType<YProtoMsgPtr>("YProtoMsgPtr");
}

YantoServerComm::~YantoServerComm() = default;

void YantoServerComm::setUrl(const QString& text)
{
    m_url = QUrl(text, QUrl::TolerantMode);
}

QByteArray YantoServerComm::packRequest(int protoId, const QByteArray& body, quint32* packetNumber)
{
    if (packetNumber)
        *packetNumber = m_packetCounter;
    const QByteArray packet = packRequestBody(m_packetCounter, quint16(protoId), body);
    ++m_packetCounter;
    return packet;
}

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

    const qulonglong requestId =
        YHttpComm::instance()->post(m_url, packet, this, QLatin1String(kReplySlot), true);
    if (requestId == 0) {
        return QtPromise::QPromise<YantoServerResponse>::reject(
            YantoPromiseError{statusText(-200), -200});
    }

    return QtPromise::QPromise<YantoServerResponse>(
        [this, requestId](const QtPromise::QPromiseResolve<YantoServerResponse>& resolve,
                          const QtPromise::QPromiseReject<YantoServerResponse>&) {
            m_pendingCallbacks.insert(requestId,
                                      [resolve](YantoServerResponse response) { resolve(response); });
        });
}

void YantoServerComm::send(const QString& fullName, YProtoMsg* msg, QObject* receiver,
                           const QString& slotName)
{
    int protoId = 0;
    QByteArray packet;
    const quint32 packetNumber = encode(fullName, msg, &protoId, &packet);
    qDebug() << "Send(" << fullName << ") : uuid - " << packetNumber << "  protoId - " << protoId;

    const qulonglong requestId =
        YHttpComm::instance()->post(m_url, packet, this, QLatin1String(kReplySlot), true);
    if (requestId == 0)
        return;
    m_pendingReceivers.insert(requestId, receiver);
    m_pendingSlots.insert(requestId, slotName);
}

void YantoServerComm::sltRetYantoServer(int nHttpStatus, QByteArray bArrRecv, qulonglong uid)
{
    const auto receiverIt = m_pendingReceivers.find(uid);
    if (receiverIt != m_pendingReceivers.end()) {
        const QPointer<QObject> receiver = receiverIt.value();
        m_pendingReceivers.erase(receiverIt);
        const QString slotName = m_pendingSlots.take(uid);
        deliverToSlot(nHttpStatus, bArrRecv, receiver.data(), slotName);
        return;
    }

    const auto callbackIt = m_pendingCallbacks.find(uid);
    if (callbackIt != m_pendingCallbacks.end()) {
        const Continuation fn = callbackIt.value();
        m_pendingCallbacks.erase(callbackIt);
        deliverToContinuation(nHttpStatus, bArrRecv, fn);
    }
}

YantoServerResponse YantoServerComm::decodeAnswer(int nHttpStatus, const QByteArray& bytes,
                                                  bool logLines)
{
    YantoServerResponse failed;
    failed.status = -200;
    if (nHttpStatus != 200) {
        qWarning("HTTP请求出错");
        return failed;
    }
    if (bytes.size() <= 5) {
        qWarning("UnPackagedMessage size less than six");
        // Answer as a failed exchange: a caller left waiting would hang its chain for good.
        return failed;
    }

    const UnPackagedMessage packet = unpackResponse(bytes);
    if (packet.state == 3)
        emit sigSessionTimeLimit();

    if (packet.protoId == 0) {
        if (logLines) {
            qDebug() << "Recv  uuid : " << packet.packetNumber << "  protoId : " << 0
                     << "  state : " << packet.state;
        }
        return YantoServerResponse{packet.state, YProtoMsgPtr()};
    }

    const QString name = protoIdMapValue(QString::number(packet.protoId));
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

    YProtoMsgPtr msg(new YProtoMsg);
    msg->create(protoFileForName(name), name);
    if (!msg->parse(packet.payload)) {
        showErrorBox(QStringLiteral("反序列化失败，请开发人员检查通讯或代码。"));
        // Same as above: the caller learns of the failure instead of waiting forever.
        return failed;
    }
    return YantoServerResponse{packet.state, msg};
}

void YantoServerComm::deliverToContinuation(int nHttpStatus, const QByteArray& bytes,
                                            const Continuation& fn)
{
    const YantoServerResponse response = decodeAnswer(nHttpStatus, bytes, true);
    if (fn)
        fn(response);
}

void YantoServerComm::deliverToSlot(int nHttpStatus, const QByteArray& bytes, QObject* receiver,
                                    const QString& slotName)
{
    if (!receiver || slotName.isEmpty())
        return;
    const YantoServerResponse response = decodeAnswer(nHttpStatus, bytes, false);
    const QByteArray member = slotName.toLatin1();
    QMetaObject::invokeMethod(receiver, member.constData(), Qt::QueuedConnection,
                              Q_ARG(int, response.status), Q_ARG(YProtoMsgPtr, response.msg));
}

void YantoServerComm::startHeartBeat()
{
    m_heartBeatTimer.setInterval(m_heartBeatIntervalMs);
    // Sign-in calls this again after every re-logon; a unique connection keeps it at
    // one heartbeat per interval.
    connect(&m_heartBeatTimer, &QTimer::timeout, this, &YantoServerComm::sendHeartBeat,
            Qt::UniqueConnection);
    m_heartBeatTimer.start();
}

void YantoServerComm::stopHeartBeat()
{
    m_heartBeatTimer.stop();
}

void YantoServerComm::sendHeartBeat()
{
    YProtoMsg msg;
    msg.create(QStringLiteral("HeartBeatCmd.proto"), QStringLiteral("HeartBeatCmd.heartBeat"));
    send(QStringLiteral("HeartBeatCmd.heartBeat"), &msg, this, QStringLiteral("sltHeartBeat"));
}

void YantoServerComm::sltHeartBeat(int nStatus, YProtoMsgPtr pbMsg)
{
    Q_UNUSED(pbMsg)
    if (nStatus == 1)
        qDebug() << "sltHeartBeat ok";
    else
        qDebug() << "sltHeartBeat Error" << nStatus;
}
