/*
 * Runs the demo bots on a worker thread and keeps their settings and latest state where any thread
 * can read them. start loads the message-id map and builds the environment the bots use to reach
 * the simulator. It then creates a YSimBotCrowd, moves it to a new thread and hands it the
 * settings through a queued call. The crowd reconciles its bots with each settings change and
 * polls the simulator for rooms, pushing a snapshot back through publish. Settings and snapshot
 * share one mutex. stop replaces the control call, deletes the crowd on its thread and joins the
 * thread.
 */
#include "YSimBots.h"

#include "YSimBot.h"
#include "YSimControl.h"
#include "YSimDemoData.h"
#include "YSimHttp.h"
#include "YSimProtoIds.h"
#include "YSimServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <vector>

// Lives on the bots' thread: owns the bots, looks for open rooms and sends the
// viewers there.
class YSimBotCrowd final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YSimBotCrowd)

public:
    // The timer is parented to the crowd, so moveToThread carries it to the bots' thread too. Each
    // timeout runs look.
    YSimBotCrowd(YSimBots &front, const YSimBotEnv &env)
        : m_front(front), m_env(env)
    {
        m_poll.setParent(this);
        connect(&m_poll, &QTimer::timeout, this, &YSimBotCrowd::look);
    }
    ~YSimBotCrowd() override { clear(); }

    // Deletes the bots outright instead of retiring them. It runs from the destructor, which stop
    // triggers on the bots' thread.
    void clear()
    {
        m_poll.stop();
        for (YSimBot *bot : m_viewers)
            delete bot;
        m_viewers.clear();
        delete m_anchor;
        m_anchor = nullptr;
    }

    // Trims viewers from the back with retire and adds new ones from the demo user list. Viewer i
    // always signs in as user i. The settings then go to every viewer, and the anchor is created,
    // replaced or retired as needed. The final look applies the change at once instead of after a
    // poll interval.
    void apply(const YSimBotSettings &settings)
    {
        m_settings = settings;
        while (int(m_viewers.size()) > settings.count) {
            m_viewers.back()->retire();
            m_viewers.pop_back();
        }
        const auto users = YSimDemo::botUsers();
        while (int(m_viewers.size()) < settings.count) {
            // The index equals the current size, so growing from 1 to 3 viewers adds users 1 and
            // 2.
            const YSimDemoUser &u = users.at(int(m_viewers.size()));
            auto *bot = new YSimBot(YSimBot::Kind::Viewer, u.account, u.password, m_env, this);
            m_viewers.push_back(bot);
            bot->setSettings(settings);
            bot->start();
        }
        for (YSimBot *bot : m_viewers)
            bot->setSettings(settings);
        // A new anchor is made both when none exists and when the configured room changed,
        // retiring the old one first. It signs in as the last demo user.
        if (settings.anchor && (!m_anchor || m_anchorRoom != settings.anchorRoom)) {
            if (m_anchor)
                m_anchor->retire();
            m_anchorRoom = settings.anchorRoom;
            m_anchor = new YSimBot(YSimBot::Kind::Anchor, users.last().account, users.last().password, m_env, this);
            m_anchor->setSettings(settings);
            m_anchor->start();
        } else if (!settings.anchor && m_anchor) {
            m_anchor->retire();
            m_anchor = nullptr;
        }
        m_poll.start(settings.pollMs);
        look();
    }

private:
    // Treats ids with the 100200 prefix, and the anchor's id, as bots.
    bool isBot(const QString &userId) const
    {
        return userId.startsWith(QLatin1String("100200")) || userId == YSimDemo::botAnchorId();
    }

    void look()
    {
        const QJsonArray rooms = m_env.control(QStringLiteral("live-rooms"), {}).value("rooms").toArray();
        std::vector<YSimBotRoom> open;
        // The anchor's target defaults to a kind-2 room with the configured id and no members. The
        // anchor therefore has somewhere to go even when the simulator does not list that room.
        YSimBotRoom anchorRoom;
        anchorRoom.roomId = m_anchorRoom;
        anchorRoom.kind = 2;
        for (const QJsonValue &v : rooms) {
            const QJsonObject o = v.toObject();
            YSimBotRoom r;
            r.roomId = o.value("roomId").toString();
            r.kind = o.value("kind").toInt();
            r.ownerId = o.value("ownerId").toString();
            r.unionId = o.value("unionId").toString();
            r.hostId = o.value("hostId").toString();
            r.onAirId = o.value("onAirId").toString();
            for (const QJsonValue &m : o.value("members").toArray())
                r.members << m.toString();
            for (const QJsonValue &m : o.value("liveList").toArray())
                r.liveList << m.toString();
            if (r.roomId == m_anchorRoom)
                anchorRoom = r;
            // Open: an anchor in the own room, or anybody but the viewer bots in a channel.
            bool opened = false;
            // A kind-1 room counts as open only while its owner is a member. Any other kind counts
            // as open once a member lacks the 100200 prefix, which includes the anchor bot.
            if (r.kind == 1)
                opened = r.members.contains(r.ownerId);
            else
                for (const QString &m : qAsConst(r.members))
                    opened = opened || !m.startsWith(QLatin1String("100200"));
            if (opened)
                open.push_back(r);
        }
        // Real people's rooms first: they are who the bots are for.
        std::stable_sort(open.begin(), open.end(), [this](const YSimBotRoom &a, const YSimBotRoom &b) {
            auto real = [this](const YSimBotRoom &r) {
                for (const QString &m : r.members)
                    if (!isBot(m))
                        return true;
                return false;
            };
            return real(a) && !real(b);
        });
        QJsonArray stats;
        int signedIn = 0;
        for (size_t i = 0; i < m_viewers.size(); ++i) {
            YSimBot *bot = m_viewers[i];
            YSimBotRoom target;
            if (!open.empty())
                target = open[i % open.size()]; // spread evenly
            bot->follow(target);
            stats.append(bot->stats());
            signedIn += bot->signedIn() ? 1 : 0;
        }
        if (m_anchor) {
            m_anchor->follow(anchorRoom);
            QJsonObject s = m_anchor->stats();
            s.insert("onAir", m_anchor->onAir());
            stats.append(s);
            signedIn += m_anchor->signedIn() ? 1 : 0;
        }
        // One snapshot per poll; status later adds the settings to it.
        m_front.publish({{"bots", stats}}, signedIn);
    }

    YSimBots &m_front;
    YSimBotEnv m_env;
    YSimBotSettings m_settings;
    std::vector<YSimBot *> m_viewers;
    YSimBot *m_anchor = nullptr;
    QString m_anchorRoom;
    QTimer m_poll;
};

YSimBots::YSimBots(YSimServer &server) : m_server(server) {}

YSimBots::~YSimBots()
{
    stop();
}

// Stops any earlier run first. When the server is not running or the map fails to load, it returns
// false before any thread exists, and the map is freed.
bool YSimBots::start(const YSimBotSettings &settings, const QString &protoKeyPath, QString *error)
{
    stop();
    if (!m_server.isRunning()) {
        if (error)
            *error = QStringLiteral("the simulator is not running");
        return false;
    }
    auto *ids = new YSimProtoIds;
    const QString path = protoKeyPath.isEmpty()
        ? QCoreApplication::applicationDirPath() + QStringLiteral("/Config/Protokey.json")
        : protoKeyPath;
    QString why;
    if (!ids->load(path, &why)) {
        delete ids;
        if (error)
            *error = why;
        return false;
    }
    const YSimPorts ports = m_server.ports();
    YSimBotEnv env;
    env.ids = ids;
    env.businessUrl = QStringLiteral("http://127.0.0.1:%1/yanto").arg(ports.business);
    env.relayUrl = QStringLiteral("ws://127.0.0.1:%1").arg(ports.live);
    YSimServer *server = &m_server;
    env.control = [server](const QString &call, const QJsonObject &args) { return server->control(call, args); };

    // The crowd is constructed on this thread and then moved. Its first apply is queued, so bots
    // and the timer are created on the bots' thread.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("yanto-sim bots"));
    m_thread->start();
    m_crowd = new YSimBotCrowd(*this, env);
    m_crowd->moveToThread(m_thread);
    // The map outlives the crowd: freed with it on its thread.
    QObject::connect(m_crowd, &QObject::destroyed, [ids] { delete ids; });
    {
        // Stored before the queued apply, so status reports these settings even before the crowd
        // has run them.
        QMutexLocker lock(&m_mutex);
        m_settings = settings;
    }
    YSimBotCrowd *crowd = m_crowd;
    QMetaObject::invokeMethod(crowd, [crowd, settings] { crowd->apply(settings); }, Qt::QueuedConnection);

    // Runs on the simulator's thread: it must never wait for the bots' thread
    // (the bots wait for the simulator when they read its state).
    m_server.addControlCall(QStringLiteral("bots"), [this](const QJsonObject &args) {
        QString why2;
        if (!apply(args, &why2))
            return YSimControl::error(400, why2);
        return YSimControl::ok(status());
    });
    return true;
}

void YSimBots::stop()
{
    // Order matters. First the control call stops reaching this object. Then the crowd is deleted
    // on its own thread, which also frees the id map through destroyed. Only after that is the
    // thread quit and joined.
    if (m_crowd) {
        // The call must not outlive this object.
        m_server.addControlCall(QStringLiteral("bots"), [](const QJsonObject &) {
            return YSimControl::error(409, QStringLiteral("the bots are stopped"));
        });
        YSimBotCrowd *crowd = m_crowd;
        // Blocks until the deletion has run on the bots' thread, so no bot runs once this returns.
        QMetaObject::invokeMethod(crowd, [crowd] { delete crowd; }, Qt::BlockingQueuedConnection);
        m_crowd = nullptr;
    }
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

bool YSimBots::apply(const QJsonObject &changes, QString *error)
{
    // Validates a copy under the mutex and commits it only on success. Queuing while still holding
    // the lock makes successive changes reach the crowd in the order they were stored.
    QMutexLocker lock(&m_mutex);
    YSimBotSettings next = m_settings;
    if (!next.apply(changes, error))
        return false;
    m_settings = next;
    if (YSimBotCrowd *crowd = m_crowd)
        QMetaObject::invokeMethod(crowd, [crowd, next] { crowd->apply(next); }, Qt::QueuedConnection);
    return true;
}

YSimBotSettings YSimBots::settings() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings;
}

QJsonObject YSimBots::status() const
{
    QMutexLocker lock(&m_mutex);
    QJsonObject out = m_snapshot;
    out.insert("settings", m_settings.toJson());
    return out;
}

// Replaces the whole snapshot and adds the signed-in count taken in the same poll.
void YSimBots::publish(const QJsonObject &bots, int signedIn)
{
    QMutexLocker lock(&m_mutex);
    m_snapshot = bots;
    m_snapshot.insert("signedIn", signedIn);
}

#include "YSimBots.moc"
