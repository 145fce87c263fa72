// Room chat: group messages of the SDK room, with the prank markers.
#include "YLiveMgr.h"

#include "YLiveRequest.h"
#include "YLiveSdkHandOff.h"
#include "YUserInfo.h"
#include "YantoPromiseError.h"

#include "iLive.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString PrankMenuMarker = QStringLiteral("[/////整蛊菜单/////]===");
const QString PrankChoiceMarker = QStringLiteral("[/////整蛊消息/////]==*==");

// The send id travels as the callbacks' data; the answer is settled on the engine's
// thread, where the waiting line lives.
quint64 sendIdOf(void *data)
{
    return quint64(reinterpret_cast<quintptr>(data));
}

void onSendSuccess(void *data)
{
    const quint64 id = sendIdOf(data);
    ylive::onEngineThread([id](YLiveMgr *engine) { engine->settleChatLine(id, 0, QString()); });
}

void onSendError(int code, const char *desc, void *data)
{
    const quint64 id = sendIdOf(data);
    const QString text = QString::fromUtf8(desc ? desc : "");
    ylive::onEngineThread([id, code, text](YLiveMgr *engine) { engine->settleChatLine(id, code, text); });
}

QString jsonString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

namespace ylive {

void onSdkMessage(const ilive::Message &message, void *)
{
    // The SDK owns its message only for the call: copy it into our own type, then hand
    // it to the engine's thread, where the member list and the requests live.
    YLiveImMessage copy;
    copy.senderId = QString::fromUtf8(message.sender.c_str(), int(message.sender.size()));
    copy.time = message.time;
    for (const ilive::MessageElem *elem : message.elems) {
        YLiveImMessage::Element element;
        element.type = int(elem->type);
        if (elem->type == ilive::TEXT) {
            const ilive::String &text = static_cast<const ilive::MessageTextElem *>(elem)->content;
            element.data = QByteArray(text.c_str(), int(text.size()));
        } else if (elem->type == ilive::CUSTOM) {
            const ilive::String &data = static_cast<const ilive::MessageCustomElem *>(elem)->data;
            element.data = QByteArray(data.c_str(), int(data.size()));
        }
        copy.elements.append(element);
    }
    onEngineThread([copy](YLiveMgr *engine) { engine->dispatchImMessage(copy); });
}

} // namespace ylive

void YLiveMgr::sendGroupMsg(const QString &text)
{
    ignoreFailure(sendChatLine(text), "the outcome is logged when it comes");
}

QtPromise::QPromise<void> YLiveMgr::sendChatLine(const QString &text)
{
    ilive::iLive *sdk = GetILive();
    if (!sdk) {
        qWarning().noquote() << "sendGroupMsg error: GetILive null";
        return QtPromise::QPromise<void>::reject(
            YantoPromiseError{QStringLiteral("GetILive null"), int(ilive::ERR_NOT_INITED)});
    }
    const quint64 id = ++m_lastChatSend;
    QtPromise::QPromise<void> sent([&](const QtPromise::QPromiseResolve<void> &resolve,
                                       const QtPromise::QPromiseReject<void> &reject) {
        m_chatSends.insert(id, [resolve, reject](int code, const QString &desc) {
            if (code == 0)
                resolve();
            else
                reject(YantoPromiseError{desc, code});
        });
    });
    const QByteArray utf8 = text.toUtf8();
    ilive::Message message;
    message.addElem(new ilive::MessageTextElem(ilive::String(utf8.constData(), size_t(utf8.size()))));
    sdk->sendGroupMessage(message, &onSendSuccess, &onSendError, reinterpret_cast<void *>(quintptr(id)));
    return sent;
}

void YLiveMgr::settleChatLine(quint64 sendId, int code, const QString &desc)
{
    if (code == 0)
        qInfo().noquote() << QStringLiteral("发送直播间消息成功");
    else
        qInfo().noquote() << desc << code;
    const auto settle = m_chatSends.take(sendId);
    if (settle)
        settle(code, desc);
}

void YLiveMgr::sendPrankMenu()
{
    const QString own = ownId();
    sendGroupMsg(PrankMenuMarker + own);
    // The relay never echoes to the sender, so the own window hears it here.
    emit sigSendOrRecvPrankMenu(own);
}

void YLiveMgr::sendPrankItem(const QString &item)
{
    sendGroupMsg(PrankChoiceMarker + item);
    emit sigSelectedPrankItem(ownId(), item);
}

void YLiveMgr::dispatchImMessage(const YLiveImMessage &message)
{
    const int time = int(message.time);
    for (const YLiveImMessage::Element &element : message.elements) {
        if (element.type == 0) {
            QString text = QString::fromUtf8(element.data);
            qDebug().noquote() << "IMMSG:" << message.senderId << text;
            if (text.contains(PrankMenuMarker)) {
                qInfo().noquote() << QStringLiteral("整蛊相关IM消息");
                text.remove(PrankMenuMarker);
                emit sigSendOrRecvPrankMenu(text);
                return;
            }
            if (text.contains(PrankChoiceMarker)) {
                qInfo().noquote() << QStringLiteral("整蛊相关IM消息");
                text.remove(PrankChoiceMarker);
                emit sigSelectedPrankItem(message.senderId, text);
                return;
            }
            emit sigRecvLiveRoomMsg(message.senderId, time, text, QString());
        } else if (element.type == 1) {
            const QJsonDocument document = QJsonDocument::fromJson(element.data);
            if (!document.isObject())
                return;
            const QJsonObject object = document.object();
            const QString text = jsonString(object, "text");
            const QString userId = jsonString(object, "userId");
            const QString fansClubName = jsonString(object, "fansClubName");
            // A line that names nobody as its sender has nobody to show it under.
            if (!isPlainUserId(userId))
                continue;
            // Ids that are never members still get their line shown, at once, as
            // their plain lines are.
            if (m_state.memberModel.hasUser(userId) || isExcludedMemberId(userId)) {
                emit sigRecvLiveRoomMsg(userId, time, text, fansClubName);
                return;
            }
            // A sender we do not know yet: the line shows once the details are in,
            // also when the sender's entry fetched them first.
            fetchMember(
                userId,
                [userId, time, text, fansClubName](YLiveMgr *engine) {
                    emit engine->sigRecvLiveRoomMsg(userId, time, text, fansClubName);
                },
                IfAddedMeanwhile::Run);
        }
    }
}
