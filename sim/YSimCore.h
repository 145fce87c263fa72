#pragma once

#include "YSimLiveState.h"
#include "YSimProtoIds.h"
#include "YSimRelaySeam.h"
#include "YSimServer.h"
#include "YSimStore.h"

#include <QJsonObject>
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class QTimer;

class YSimAccounts;
class YSimBroadcastHub;
class YSimControl;
class YSimDispatch;
class YSimFaults;
class YSimHttpServer;
class YLiveRelay;
class YSimModeration;
class YSimResources;
class YSimRooms;
class YSimUpdateService;
class YSimQueues;
class YSimSwitches;
class YSimPranks;
class YSimEconomy;

// Everything the simulator does, on its own thread: it owns the servers, the
// state and the units, and wires them together. YSimServer is the thread-safe
// front of it. A new unit is created here and registers its requests, control
// calls and resource paths on the tables below.
class YSimCore final : public QObject, private YSimRelaySeam
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSimCore)

public:
    explicit YSimCore(QObject *parent = nullptr);
    ~YSimCore() override;

    bool start(const YSimConfig &config, QString *error);
    void stop();
    YSimPorts ports() const;

    // For the units.
    const YSimConfig &config() const { return m_config; }
    YSimStore &store() { return m_store; }
    const YSimProtoIds &ids() const { return m_ids; }
    const QJsonObject &statusTable() const { return m_statusTable; }
    QString advertisedHost() const { return m_advertisedHost; }
    QString resourceBase() const; // http://host:port of the resource server
    YSimFaults &faults() { return *m_faults; }
    YSimDispatch &dispatch() { return *m_dispatch; }
    YSimControl &control() { return *m_control; }
    YSimResources &resources() { return *m_resources; }
    YSimBroadcastHub &hub() { return *m_hub; }
    YSimRooms &rooms() { return *m_rooms; }
    YSimModeration &moderation() { return *m_moderation; }
    YSimQueues &queues() { return *m_queues; }
    YSimSwitches &switches() { return *m_switches; }
    YSimPranks &pranks() { return *m_pranks; }
    YSimRelaySeam &relaySeam() { return *this; }
    YLiveRelay *liveRelay() const { return m_liveRelay; }
    QString issueLiveSignature(const QString &userId, qint64 expiresSecs) { return liveSignature(userId, expiresSecs); }

    YSimLiveState &live() { return m_live; }
    // The simulator's clock for everything that counts down (queues, rotation,
    // kicks, stamps): real time plus what the "advance-clock" control added.
    qint64 nowMs() const;
    void advanceClock(qint64 ms);
    // Units that count down register a tick; it runs every second and right
    // after the clock is moved on.
    void addTicker(std::function<void()> tick) { m_tickers.append(std::move(tick)); }
    void tick();
    // Room-action broadcast to a room.
    void roomAction(const QString &roomId, int actType, const QString &userId, const QString &targetId,
                    int position = 0);

    QString liveSignature(const QString &userId, qint64 expiresSecs);
    bool verifyLiveSignature(const QString &userId, const QString &signature);
    // A session ended: its broadcast connections stop receiving anything.
    void signedOut(const QString &userId);

private:
    // YSimRelaySeam
    bool isInRoom(const QString &userId, const QString &roomId) override;
    bool isMuted(const QString &userId, const QString &roomId) override;
    bool verifySignature(const QString &userId, const QString &signature) override;
    void onKicked(KickListener listener) override;

    void loadStatusTable();
    void registerControls();
    bool startLiveRelay(const QHostAddress &address, QString *error);
    void registerLiveControls();
    void registerUpdateService();

    YSimConfig m_config;
    YSimStore m_store;
    YSimProtoIds m_ids;
    QJsonObject m_statusTable;
    QString m_advertisedHost;
    YSimLiveState m_live;
    qint64 m_clockOffsetMs = 0;
    QList<std::function<void()>> m_tickers;
    QTimer *m_ticker = nullptr;

    std::unique_ptr<YSimFaults> m_faults;
    std::unique_ptr<YSimDispatch> m_dispatch;
    std::unique_ptr<YSimControl> m_control;
    std::unique_ptr<YSimResources> m_resources;
    YSimBroadcastHub *m_hub = nullptr;
    std::unique_ptr<YSimAccounts> m_accounts;
    std::unique_ptr<YSimRooms> m_rooms;
    std::unique_ptr<YSimModeration> m_moderation;
    std::unique_ptr<YSimQueues> m_queues;
    std::unique_ptr<YSimSwitches> m_switches;
    std::unique_ptr<YSimPranks> m_pranks;
    std::unique_ptr<YSimEconomy> m_economy;

    YSimHttpServer *m_businessServer = nullptr;
    YSimHttpServer *m_resourceServer = nullptr;
    YSimHttpServer *m_controlServer = nullptr;
    YLiveRelay *m_liveRelay = nullptr;
    std::unique_ptr<YSimUpdateService> m_update;
};
