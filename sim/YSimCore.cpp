/*
 * Assembles the simulator. The constructor builds the units, and each one registers its request
 * handlers on the dispatch table and, where it has them, test calls on the control table. start()
 * then loads the status table and proto ids, opens the store, starts a one-second ticker and opens
 * the business, resource, broadcast, optional control and live listeners in that order. A listener
 * failure reports "what: why" and calls stop(). stop() also runs from the destructor and nulls
 * each pointer it deletes. Simulated time is wall-clock time plus an offset moved by
 * advanceClock(). The relay seam methods forward to rooms, moderation and signature checks.
 */
#include "YSimCore.h"

#include "YSimAccounts.h"
#include "YSimBroadcastHub.h"
#include "YSimControl.h"
#include "YSimDemoData.h"
#include "YSimDispatch.h"
#include "YSimFaults.h"
#include "YSimHttp.h"
#include "YSimEconomy.h"
#include "YSimModeration.h"
#include "YSimPranks.h"
#include "YSimQueues.h"
#include "YSimSwitches.h"
#include "YSimResources.h"
#include "YSimRooms.h"
#include "YLiveRelay.h"
#include "YSimUpdateService.h"
#include "YSimUnit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTimer>

#include "RoomResult.pb.h"

static void initSimResources()
{
    // Registers the compiled-in yanto_sim resources so ":/sim/..." paths resolve. The macro is
    // kept in a global function because it cannot be used inside a namespace.
    Q_INIT_RESOURCE(yanto_sim);
}

// Each unit gets *this. The hub is a QObject child of this object, so Qt deletes it, unlike the
// unique_ptr members.
YSimCore::YSimCore(QObject *parent)
    : QObject(parent),
      m_faults(std::make_unique<YSimFaults>()),
      m_dispatch(std::make_unique<YSimDispatch>(*this)),
      m_control(std::make_unique<YSimControl>()),
      m_resources(std::make_unique<YSimResources>(*this)),
      m_hub(new YSimBroadcastHub(*this, this)),
      m_accounts(std::make_unique<YSimAccounts>(*this)),
      m_rooms(std::make_unique<YSimRooms>(*this)),
      m_moderation(std::make_unique<YSimModeration>(*this)),
      m_queues(std::make_unique<YSimQueues>(*this)),
      m_switches(std::make_unique<YSimSwitches>(*this)),
      m_pranks(std::make_unique<YSimPranks>(*this)),
      m_economy(std::make_unique<YSimEconomy>(*this))
{
    initSimResources();
    // Accounts registers only business handlers; the other units also add control calls. All
    // registration happens here, so both tables are complete before start() opens any port.
    m_accounts->registerOn(*m_dispatch);
    m_rooms->registerOn(*m_dispatch, *m_control);
    m_moderation->registerOn(*m_dispatch, *m_control);
    m_queues->registerOn(*m_dispatch, *m_control);
    m_switches->registerOn(*m_dispatch, *m_control);
    m_pranks->registerOn(*m_dispatch, *m_control);
    m_economy->registerOn(*m_dispatch, *m_control);
    registerControls();
    registerLiveControls();
    registerUpdateService();
}

YSimCore::~YSimCore()
{
    stop();
}

void YSimCore::loadStatusTable()
{
    // If the resource cannot be opened, m_statusTable keeps its previous value. Unparsable JSON
    // yields an empty object.
    QFile file(QStringLiteral(":/sim/ResultStatus.json"));
    if (file.open(QIODevice::ReadOnly))
        m_statusTable = QJsonDocument::fromJson(file.readAll()).object();
}

bool YSimCore::start(const YSimConfig &config, QString *error)
{
    m_config = config;
    loadStatusTable();

    QString protoKey = config.protoKeyPath;
    // The default key file sits in Config/ beside the executable.
    if (protoKey.isEmpty())
        protoKey = QCoreApplication::applicationDirPath() + QStringLiteral("/Config/Protokey.json");
    if (!m_ids.load(protoKey, error))
        return false;

    QString dbPath;
    if (!config.dataDir.isEmpty()) {
        if (!QDir().mkpath(config.dataDir)) {
            *error = QStringLiteral("cannot create %1").arg(config.dataDir);
            return false;
        }
        dbPath = QDir(config.dataDir).filePath(QStringLiteral("yanto-sim.sqlite"));
        // The -wal and -shm companions are deleted with the database so no stale journal is
        // replayed into the fresh file.
        if (config.reset) {
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(dbPath + suffix);
        }
    }
    if (!m_store.open(dbPath, error))
        return false;
    // The ticker is a child of this object and fires tick() every 1000 ms.
    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    connect(m_ticker, &QTimer::timeout, this, &YSimCore::tick);
    m_ticker->start();

    const QHostAddress address(config.listenAddress);
    if (address.isNull()) {
        *error = QStringLiteral("not an address: %1").arg(config.listenAddress);
        return false;
    }
    // The base URL is read through a lambda at each use, so it reflects the resource port once
    // that server is listening.
    m_update = std::make_unique<YSimUpdateService>(YSimUpdateService::Options{config.updateKeyPath},
                                                   [this] { return resourceBase(); });
    m_advertisedHost = config.advertisedHost;
    if (m_advertisedHost.isEmpty()) {
        const bool any = address == QHostAddress::Any || address == QHostAddress::AnyIPv4
                         || address == QHostAddress::AnyIPv6;
        m_advertisedHost = any ? QStringLiteral("127.0.0.1") : config.listenAddress;
    }

    // Captures error by reference. Calling stop() undoes whatever listeners were already opened
    // before the failing one.
    auto failed = [&](const QString &what, const QString &why) {
        *error = QStringLiteral("%1: %2").arg(what, why);
        stop();
        return false;
    };
    m_businessServer = new YSimHttpServer("business", config.maxBodyBytes,
                                          [this](const YSimHttpRequest &r) { return m_dispatch->handle(r); }, this);
    m_businessServer->setLogging(config.logRequests);
    m_businessServer->setLimits(config.limits);
    m_businessServer->setQuickAck(config.quickAck);
    if (!m_businessServer->listen(address, config.businessPort))
        return failed(QStringLiteral("business port %1").arg(config.businessPort), m_businessServer->errorString());
    // The resource server caps bodies at 64 KiB and the control server at 1 MiB; the business
    // server takes its limit from config.
    m_resourceServer = new YSimHttpServer("resource", 64 * 1024,
                                          [this](const YSimHttpRequest &r) { return m_resources->handle(r); }, this);
    m_resourceServer->setLogging(config.logRequests);
    m_resourceServer->setLimits(config.limits);
    m_resourceServer->setQuickAck(config.quickAck);
    if (!m_resourceServer->listen(address, config.resourcePort))
        return failed(QStringLiteral("resource port %1").arg(config.resourcePort), m_resourceServer->errorString());
    QString why;
    if (!m_hub->listen(address, config.broadcastPort, &why))
        return failed(QStringLiteral("broadcast port %1").arg(config.broadcastPort), why);
    if (config.controlEnabled) {
        m_controlServer = new YSimHttpServer("control", 1024 * 1024,
                                             [this](const YSimHttpRequest &r) { return m_control->handle(r); }, this);
        // The control server binds only to LocalHost whatever listenAddress is, is flagged
        // loopback-only, and YSimControl::handle checks the peer again.
        m_controlServer->setLoopbackOnly(true);
        m_controlServer->setLogging(config.logRequests);
        m_controlServer->setLimits(config.limits);
        m_controlServer->setQuickAck(config.quickAck);
        if (!m_controlServer->listen(QHostAddress::LocalHost, config.controlPort))
            return failed(QStringLiteral("control port %1").arg(config.controlPort), m_controlServer->errorString());
        // The Host check must match the port the server reports, not necessarily
        // config.controlPort.
        m_control->setPort(m_controlServer->port());
    }
    QString liveError;
    if (!startLiveRelay(address, &liveError))
        return failed(QStringLiteral("live port %1").arg(config.livePort), liveError);
    return true;
}

void YSimCore::stop()
{
    // Each pointer is nulled after delete, so a second call, such as the destructor after a failed
    // start, is harmless.
    delete m_liveRelay;
    m_liveRelay = nullptr;
    delete m_ticker;
    m_ticker = nullptr;
    m_hub->closeAll();
    delete m_businessServer;
    m_businessServer = nullptr;
    delete m_resourceServer;
    m_resourceServer = nullptr;
    delete m_controlServer;
    m_controlServer = nullptr;
    m_store.close();
}

YSimPorts YSimCore::ports() const
{
    YSimPorts p;
    // A server that is not running reports port 0.
    p.business = m_businessServer ? m_businessServer->port() : 0;
    p.resource = m_resourceServer ? m_resourceServer->port() : 0;
    p.broadcast = m_hub->port();
    p.control = m_controlServer ? m_controlServer->port() : 0;
    p.live = m_liveRelay ? m_liveRelay->port() : 0;
    return p;
}

QString YSimCore::resourceBase() const
{
    const QString host = m_advertisedHost.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_advertisedHost + QLatin1Char(']')
                                                                      : m_advertisedHost;
    return QStringLiteral("http://%1:%2").arg(host).arg(m_resourceServer ? m_resourceServer->port() : 0);
}

qint64 YSimCore::nowMs() const
{
    // A saturated add keeps a huge offset from overflowing qint64.
    return ySimSaturatedAdd(QDateTime::currentMSecsSinceEpoch(), m_clockOffsetMs);
}

void YSimCore::advanceClock(qint64 ms)
{
    m_clockOffsetMs = ySimSaturatedAdd(m_clockOffsetMs, ms);
    // Ticking at once lets time-driven units see the jump without waiting up to a second for the
    // timer.
    tick();
}

void YSimCore::tick()
{
    for (const auto &t : qAsConst(m_tickers))
        t();
}

void YSimCore::roomAction(const QString &roomId, int actType, const QString &userId, const QString &targetId,
                          int position)
{
    RoomResult::RoomActionBroadcast cast;
    cast.set_roomid(roomId.toStdString());
    cast.set_acttype(actType);
    cast.set_userid(userId.toStdString());
    cast.set_targetid(targetId.toStdString());
    cast.set_position(position);
    m_hub->send(YSimTarget::room(roomId), cast);
}

void YSimCore::signedOut(const QString &userId)
{
    m_hub->closeEndedSessions(userId);
}

// ---------------------------------------------------------------- live-SDK signatures

QString YSimCore::liveSignature(const QString &userId, qint64 expiresSecs)
{
    // The format is "<expires>.<hex HMAC-SHA256 of userId.expires>" keyed by the stored "sdkKey".
    // For user "u1" expiring at 500, the text is "u1.500" and the result is "500.<64 hex digits>".
    const QByteArray key = m_store.meta(QStringLiteral("sdkKey")).toLatin1();
    const QByteArray text = userId.toUtf8() + '.' + QByteArray::number(expiresSecs);
    return QString::number(expiresSecs) + QLatin1Char('.')
           + QString::fromLatin1(QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256).toHex());
}

bool YSimCore::verifyLiveSignature(const QString &userId, const QString &signature)
{
    const int dot = signature.indexOf(QLatin1Char('.'));
    // dot <= 0 rejects both a missing dot and an empty expiry such as ".abc".
    if (dot <= 0 || userId.isEmpty())
        return false;
    bool ok = false;
    const qint64 expires = signature.left(dot).toLongLong(&ok);
    // An unparsable or past expiry is refused before the HMAC is recomputed and compared as a
    // string.
    if (!ok || expires < QDateTime::currentSecsSinceEpoch())
        return false;
    return liveSignature(userId, expires) == signature;
}

// ---------------------------------------------------------------- the relay's seam

bool YSimCore::isInRoom(const QString &userId, const QString &roomId)
{
    // The seam methods only forward, so the relay depends on these units without seeing them.
    return m_rooms->isInRoom(userId, roomId);
}

bool YSimCore::isMuted(const QString &userId, const QString &roomId)
{
    return m_moderation->isMuted(userId, roomId);
}

bool YSimCore::verifySignature(const QString &userId, const QString &signature)
{
    return verifyLiveSignature(userId, signature);
}

void YSimCore::onKicked(KickListener listener)
{
    m_moderation->addKickListener(std::move(listener));
}

// ---------------------------------------------------------------- update feed and crash collector

void YSimCore::registerUpdateService()
{
    // m_update exists only after start() creates it, so before that the routes answer 404.
    auto route = [this](const YSimHttpRequest &request) {
        if (m_update) {
            if (auto answer = m_update->handleResource(request))
                return *answer;
        }
        return YSimHttpReply::plain(404, "not found");
    };
    // All three prefixes share one route, and the update service decides what each path means.
    for (const QByteArray &prefix : {QByteArrayLiteral("/app/appcast.xml"), QByteArrayLiteral("/app/update/"),
                                    QByteArrayLiteral("/crash/")})
        m_resources->addRoute(prefix, route);
    for (const QString &call : {QStringLiteral("update-publish"), QStringLiteral("update-clear"),
                               QStringLiteral("crash-reports"), QStringLiteral("crash-clear")}) {
        // call is captured by value, so each lambda tells the update service which name it serves.
        // Before start() these calls answer 503.
        m_control->addCall(call, [this, call](const QJsonObject &args) {
            if (m_update) {
                if (auto answer = m_update->handleControl(call, args))
                    return *answer;
            }
            return YSimControl::error(503, QStringLiteral("simulator not started"));
        });
    }
}
