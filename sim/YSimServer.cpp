/*
 * Runs a YSimCore on a dedicated QThread and turns every public call into a blocking queued call
 * on that thread. onCore is the single bridge: it runs a lambda in the core's thread and hands
 * back its result, so each method here only picks which core part to reach. start builds the
 * thread and core, starts the core there and caches its ports. stop closes the core on its own
 * thread, has it deleted and joins the thread. Between stop and the next start, every call returns
 * a default value (0, false or empty) without touching anything.
 */
#include "YSimServer.h"

#include "YSimBroadcastHub.h"
#include "YSimCore.h"
#include "YLiveRelay.h"
#include "YSimDemoData.h"
#include "YSimControl.h"
#include "YSimFaults.h"
#include "YSimHttp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <google/protobuf/message.h>
#include <openssl/crypto.h>

#include <type_traits>

// Chooses at compile time between a call with no result and one that copies the lambda's result
// back. With no core, f is not run and the caller gets R{}, so R must be default-constructible.
// The caller waits until f has finished, so this must not run on the simulator's own thread: a
// blocking queued call from there would wait on itself.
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
    // A second start first tears down any running instance, so thread and core are never left
    // behind.
    stop();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("yanto-sim"));
    // The update service signs on this thread. Qt's threads are detached, so
    // wait() returns before the thread's exit frees libcrypto's per-thread
    // state, and a process ending right then would lose it: free it here.
    QObject::connect(m_thread, &QThread::finished, m_thread, [] { OPENSSL_thread_stop(); }, Qt::DirectConnection);
    // The thread's event loop has to be running before the blocking call below, or that call would
    // never be served.
    m_thread->start();
    m_core = new YSimCore;
    // Moved before the first queued call, so that call and every later one run in m_thread's event
    // loop.
    m_core->moveToThread(m_thread);
    QString why;
    bool ok = false;
    YSimCore *core = m_core;
    // config, why and ok are captured by reference: the call blocks until the lambda returns, so
    // they outlive it.
    QMetaObject::invokeMethod(core, [core, &config, &why, &ok] { ok = core->start(config, &why); },
                              Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = why;
        // Removes the half-started core and thread, so isRunning() reports false after a failed
        // start.
        stop();
        return false;
    }
    // Read once and cached, so ports() answers without crossing threads.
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
        // quit ends the event loop, which also runs the queued deleteLater; wait joins before the
        // QThread is deleted.
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Zeros, so ports() shows nothing listening while stopped.
    m_ports = YSimPorts();
}

int YSimServer::sendBroadcast(const YSimTarget &target, const google::protobuf::Message &message)
{
    // The descriptor's full name becomes the proto name and the serialized bytes the payload, so
    // typed and raw broadcasts take the same path.
    return sendBroadcastRaw(target, QString::fromStdString(message.GetDescriptor()->full_name()),
                            QByteArray::fromStdString(message.SerializeAsString()));
}

int YSimServer::sendBroadcastRaw(const YSimTarget &target, const QString &protoName, const QByteArray &payload)
{
    YSimCore *core = m_core;
    // Arguments are captured by value: the lambda runs on the other thread.
    return onCore([core, target, protoName, payload] { return core->hub().send(target, protoName, payload); });
}

void YSimServer::setDelay(const QString &target, int ms, int count)
{
    YSimCore *core = m_core;
    // A fault's third value holds the delay in ms here, 0 for an abort and the HTTP status for a
    // failure.
    onCore([core, target, ms, count] { core->faults().add(target, YSimFaults::Delay, ms, count); });
}

void YSimServer::abortRequests(const QString &target, int count)
{
    YSimCore *core = m_core;
    onCore([core, target, count] { core->faults().add(target, YSimFaults::Abort, 0, count); });
}

void YSimServer::failRequests(const QString &target, int httpStatus, int count)
{
    YSimCore *core = m_core;
    onCore([core, target, httpStatus, count] { core->faults().add(target, YSimFaults::Status, httpStatus, count); });
}

void YSimServer::clearFaults()
{
    YSimCore *core = m_core;
    onCore([core] { core->faults().clear(); });
}

int YSimServer::expireSessions(const QString &userId)
{
    YSimCore *core = m_core;
    return onCore([core, userId] { return core->store().accounts().expireSessions(userId); });
}

int YSimServer::dropBroadcastConnections(const QString &userId)
{
    YSimCore *core = m_core;
    return onCore([core, userId] { return core->hub().dropConnections(userId); });
}

int YSimServer::sendMalformedFrame(const QString &userId, Malformed kind)
{
    YSimCore *core = m_core;
    return onCore([core, userId, kind] { return core->hub().sendMalformedFrame(userId, kind); });
}

int YSimServer::sendUnknownIdFrame(const QString &userId)
{
    YSimCore *core = m_core;
    return onCore([core, userId] { return core->hub().sendUnknownIdFrame(userId); });
}

bool YSimServer::setTableVersion(const QString &tableName, int version)
{
    YSimCore *core = m_core;
    // A table name becomes its position in YSimDemo::tableNames(), the same idx the store seeds
    // into table_versions. An unknown name gives -1 and false, and the store is left unchanged.
    return onCore([core, tableName, version] { const int index = YSimDemo::tableNames().indexOf(tableName);
        return index >= 0 && core->store().economy().setTableVersion(index, version); });
}

QStringList YSimServer::roomMembers(const QString &roomId)
{
    YSimCore *core = m_core;
    return onCore([core, roomId] { return core->store().rooms().roomMembers(roomId); });
}

int YSimServer::broadcastConnections(const QString &userId)
{
    YSimCore *core = m_core;
    return onCore([core, userId] { return core->hub().connections(userId); });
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

QJsonObject YSimServer::control(const QString &call, const QJsonObject &args, int *httpStatus)
{
    YSimCore *core = m_core;
    // An unknown name is answered with 404 and nothing is invoked, so hasCall and invoke both see
    // the same control table on the core's thread.
    const YSimHttpReply reply = onCore([core, call, args] {
        return core->control().hasCall(call) ? core->control().invoke(call, args)
                                             : YSimControl::error(404, QStringLiteral("unknown call"));
    });
    if (httpStatus)
        *httpStatus = reply.status;
    // A body that is not a JSON object gives an empty object. The status still comes through
    // *httpStatus.
    return QJsonDocument::fromJson(reply.body).object();
}

void YSimServer::addControlCall(const QString &name, ControlCall call)
{
    YSimCore *core = m_core;
    // The function is copied into the core's control table. While the server is stopped, onCore
    // drops it.
    onCore([core, name, call] { core->control().addCall(name, call); });
}
