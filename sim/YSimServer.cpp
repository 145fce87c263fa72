#include "YSimServer.h"

#include "YSimCore.h"
#include "YLiveRelay.h"

#include <QThread>

#include <google/protobuf/message.h>

#include <type_traits>

template <typename F>
auto YSimServer::onCore(F &&f)
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        if (!m_core)
            return;
        QMetaObject::invokeMethod(m_core, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        if (!m_core)
            return result;
        QMetaObject::invokeMethod(m_core, std::forward<F>(f), Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

YSimServer::YSimServer() = default;

YSimServer::~YSimServer()
{
    stop();
}

bool YSimServer::start(const YSimConfig &config, QString *error)
{
    stop();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("yanto-sim"));
    m_thread->start();
    m_core = new YSimCore;
    m_core->moveToThread(m_thread);
    QString why;
    bool ok = false;
    YSimCore *core = m_core;
    QMetaObject::invokeMethod(core, [core, &config, &why, &ok] { ok = core->start(config, &why); },
                              Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = why;
        stop();
        return false;
    }
    m_ports = onCore([core] { return core->ports(); });
    return true;
}

void YSimServer::stop()
{
    if (m_core) {
        YSimCore *core = m_core;
        // Sockets and the database belong to the simulator's thread: close them there.
        QMetaObject::invokeMethod(core, [core] { core->stop(); }, Qt::BlockingQueuedConnection);
        core->deleteLater(); // run by the thread as it finishes
        m_core = nullptr;
    }
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_ports = YSimPorts();
}

int YSimServer::sendBroadcast(const YSimTarget &target, const google::protobuf::Message &message)
{
    return sendBroadcastRaw(target, QString::fromStdString(message.GetDescriptor()->full_name()),
                            QByteArray::fromStdString(message.SerializeAsString()));
}

int YSimServer::sendBroadcastRaw(const YSimTarget &target, const QString &protoName, const QByteArray &payload)
{
    YSimCore *core = m_core;
    return onCore([core, target, protoName, payload] { return core->sendBroadcast(target, protoName, payload); });
}

void YSimServer::setDelay(const QString &target, int ms, int count)
{
    YSimCore *core = m_core;
    onCore([core, target, ms, count] { core->addFault(target, YSimCore::FaultDelay, ms, count); });
}

void YSimServer::abortRequests(const QString &target, int count)
{
    YSimCore *core = m_core;
    onCore([core, target, count] { core->addFault(target, YSimCore::FaultAbort, 0, count); });
}

void YSimServer::failRequests(const QString &target, int httpStatus, int count)
{
    YSimCore *core = m_core;
    onCore([core, target, httpStatus, count] { core->addFault(target, YSimCore::FaultStatus, httpStatus, count); });
}

void YSimServer::clearFaults()
{
    YSimCore *core = m_core;
    onCore([core] { core->clearFaults(); });
}

int YSimServer::expireSessions(const QString &userId)
{
    YSimCore *core = m_core;
    return onCore([core, userId] { return core->expireSessions(userId); });
}

int YSimServer::dropBroadcastConnections(const QString &userId)
{
    YSimCore *core = m_core;
    return onCore([core, userId] { return core->dropBroadcastConnections(userId); });
}

int YSimServer::sendMalformedFrame(const QString &userId, Malformed kind)
{
    YSimCore *core = m_core;
    return onCore([core, userId, kind] { return core->sendMalformedFrame(userId, kind); });
}

int YSimServer::sendUnknownIdFrame(const QString &userId)
{
    YSimCore *core = m_core;
    return onCore([core, userId] { return core->sendUnknownIdFrame(userId); });
}

bool YSimServer::setTableVersion(const QString &tableName, int version)
{
    YSimCore *core = m_core;
    return onCore([core, tableName, version] { return core->setTableVersion(tableName, version); });
}

QStringList YSimServer::roomMembers(const QString &roomId)
{
    YSimCore *core = m_core;
    return onCore([core, roomId] { return core->roomMembers(roomId); });
}

int YSimServer::broadcastConnections(const QString &userId)
{
    YSimCore *core = m_core;
    return onCore([core, userId] { return core->broadcastConnections(userId); });
}

bool YSimServer::endLiveRoom(const QString &userId, int code, const QString &desc)
{
    YSimCore *core = m_core;
    return onCore([core, userId, code, desc] { return core->liveRelay()->endMemberRoom(userId, code, desc); });
}

bool YSimServer::setLivePublishing(const QString &userId, bool camera)
{
    YSimCore *core = m_core;
    return onCore([core, userId, camera] { return core->liveRelay()->setPublishing(userId, camera); });
}

QStringList YSimServer::liveRoomMembers(const QString &roomId)
{
    YSimCore *core = m_core;
    return onCore([core, roomId] { return core->liveRelay()->roomMembers(roomId); });
}

QString YSimServer::issueLiveSignature(const QString &userId, qint64 expiresSecs)
{
    YSimCore *core = m_core;
    return onCore([core, userId, expiresSecs] { return core->issueLiveSignature(userId, expiresSecs); });
}

bool YSimServer::verifyLiveSignature(const QString &userId, const QString &signature)
{
    YSimCore *core = m_core;
    return onCore([core, userId, signature] { return core->verifyLiveSignature(userId, signature); });
}
