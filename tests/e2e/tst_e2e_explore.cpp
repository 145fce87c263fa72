// A seeded random explorer: the simulator with its bots, an anchor in her own
// room and a host in a guild channel (where the anchor bot queues), each
// program driven at random while the simulator's faults fire, all from one
// seed. After every step the things a user would call broken are checked; at
// quiet points (faults lifted) the simulator's view, the chat lines sent and
// memory are checked too. A failure stops the run, keeps logs and pictures and
// prints the command that replays it.
//
//   tst_e2e_explore                       the short run: the fixed seeds
//   tst_e2e_explore --minutes 60          a long run on new seeds
//   tst_e2e_explore --seed S --steps N    replays one seed's first N steps
//   --weight kind=N (repeatable), --quiet-every N, --bots N, --out DIR,
//   --anchor-program PATH (the anchor's program, e.g. a sanitized build)

#include "SimTestClient.h"
#include "support/LiveSdkProbe.h"
#include "support/YE2eHarness.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <memory>
#include <random>

#include "RoomCmd.pb.h"
#include "UserResp.pb.h"

namespace {

// ---------------------------------------------------------------- settings

struct Settings
{
    // The short run's seeds: fixed, so the suite is repeatable.
    QList<quint64> seeds{11, 23};
    int steps = 200;       // per seed
    double minutes = 0;    // > 0: new seeds, one after another, for this long
    int quietEvery = 35;   // steps between quiet points
    int bots = 4;
    QString outDir;
    // A different build of the program for the anchor alone: the sanitized one
    // beside an uninstrumented host keeps the machine's load down.
    QString anchorProgram;
    // Step kinds and their weights; "--weight kind=N" changes one, 0 leaves it out.
    QMap<QString, int> weights{
        // what the users do
        {"click", 30}, {"rowMenu", 12}, {"type", 10}, {"chat", 10}, {"window", 4}, {"leave", 3},
        {"restart", 1},
        // what the simulator does meanwhile
        {"delay", 4}, {"abort", 3}, {"fail", 3}, {"expireSession", 1}, {"dropBroadcast", 3}, {"liveDrop", 3},
        {"roomMode", 7}, {"malformedFrame", 2}, {"unknownFrame", 2}, {"hostileName", 3}, {"burst", 3},
        {"signInElsewhere", 1}};
};

Settings g_settings;
bool g_replay = false; // --seed given

const QString kChannel = QStringLiteral("30001");
const QString kGuildName = QStringLiteral("星光公会");
const QString kChannelName = QStringLiteral("星光一频道");
const QString kOwnRoom = QStringLiteral("LP10010001");
constexpr quint32 kOwnRoomNumber = 10010001u | 0x50000000u;
const QString kAnchorBot = QStringLiteral("10020100");
constexpr int kKickedOut = 56; // the server's answer to entering a room one was kicked out of
const QString kUserIdRole = QStringLiteral("1"); // the member model's user id, as the driver numbers roles

// The patience of the checks. A window and its engine may disagree for a moment
// while a signal is on its way, never for long; the simulator and a window need
// a reconnect or two after faults, which the clients space by seconds.
constexpr int kPingMs = 1000;
constexpr int kWindowAgreesMs = 10000;
constexpr int kSimAgreesMs = 30000;
constexpr int kChatArrivesMs = 20000;
constexpr int kRecoverMs = 90000;
// Resident memory of one program from its first quiet point on: a runaway shows
// far beyond this in minutes, while the feeds, caches and pictures of a busy
// room settle below it (measured: see README).
constexpr double kShortRunGrowthKb = 64 * 1024;
constexpr double kLongRunGrowthKb = 32 * 1024;

const QStringList kOddTexts{
    QStringLiteral("你好，欢迎来到直播间"),
    QString(3000, QLatin1Char('w')),
    QStringLiteral("长").repeated(600),
    QStringLiteral("a\u0001b\u0007c\td\r\ne\u0000f"),
    QStringLiteral("\u202Eabc\u202C \u200Fשלום\u200E مرحبا"),
    QStringLiteral("%1 %2 %n %%1 {0} %s"),
    QStringLiteral("<b>bold</b><img src=\"x\" onerror=\"1\"><a href='http://127.0.0.1/'>link</a>&amp;&lt;"),
    QStringLiteral("😀👍🏽\U0001F9D1\u200D\U0001F680"),
    QString(),
    QStringLiteral("   "),
};

const QStringList kHostileNames{
    QStringLiteral("<h1>大</h1><img src=x>"),
    QStringLiteral("\u202E名字反了\u202C"),
    QStringLiteral("%1%2%3"),
    QString(400, QLatin1Char('N')),
    QStringLiteral("a\u0000b\u0001c"),
    QString(),
};

const QStringList kFaultTargets{"*", "RoomCmd.enter", "RoomCmd.leave", "RoomCmd.action",
                                "LiveRoomCmd.getLiveRoomLiveList", "LiveRoomCmd.getLiveRoomData",
                                "LiveRoomCmd.getLiveRoomMicList", "LiveRoomCmd.getLiveUserInfo",
                                "LiveRoomCmd.getOnlineMembers", "LiveRoomCmd.setLiveRoomManagerMic",
                                "LiveRoomCmd.openLiveRoom", "LiveRoomCmd.enterUnionLiveRoom", "UserCmd.logon"};

QString compact(const QJsonValue &v)
{
    return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

QJsonObject roomState(YSimProcess &sim, const QString &roomId)
{
    for (const QJsonValue &room : sim.control("live-rooms").value("rooms").toArray())
        if (room.toObject().value("roomId").toString() == roomId)
            return room.toObject();
    return {};
}

int rowOf(const QJsonArray &items, const QString &key, const QString &value)
{
    for (int row = 0; row < items.size(); ++row)
        if (items.at(row).toObject().value(key).toString() == value)
            return row;
    return -1;
}

// ---------------------------------------------------------------- the parts

// A program and who uses it.
struct Actor
{
    QString name, account, password, userId, roomId;
    bool host = false;
    std::unique_ptr<YClientProcess> process;
    bool mayEnd = false;     // signed in elsewhere: ending is what it should do
    double rssBaseKb = -1;   // this process's resident size at its first quiet point
    double rssMaxKb = 0;
    int restarts = 0;
    // Counts the times the checks found it out of its room: a line sent in one
    // stay is looked for only if the stay lasted to the quiet point.
    int roomStay = 0;
    bool wasInRoom = false;
};

// A viewer that stays in a room through the SDK and counts what it hears, so a
// line the program shows as sent can be looked for at the other end.
struct Listener
{
    QString account, roomId;
    quint32 roomNumber = 0;
    std::unique_ptr<SimHttpClient> http;
    std::unique_ptr<LiveSdkClient> sdk;
    int generation = 0;      // counts joins; a line sent in another one is not checked
    QStringList heard;

    bool listening() const
    {
        return sdk && sdk->probe.has(QStringLiteral("room:ok")) && sdk->probe.disconnects.isEmpty();
    }
    void take()
    {
        if (!sdk)
            return;
        for (const LiveSdkProbe::Chat &c : sdk->probe.takeChats())
            for (const auto &elem : c.elems)
                heard << c.sender + QLatin1Char('|') + QString::fromUtf8(elem.second);
    }
};

struct SentLine
{
    QString actor, token, roomId;
    int generation = -1; // the listener's, -1 when it was not listening
    int roomStay = 0;
    int step = 0;
};

class Explorer
{
public:
    Explorer(quint64 seed, const QString &display) : m_seed(seed), m_rng(seed), m_display(display) {}

    // Empty when every step and check passed.
    QString run(int steps, qint64 deadlineMs);

    int stepsDone() const { return m_step; }
    QMap<QString, int> counts() const { return m_counts; }
    QString figures() const;

private:
    // ---- set-up and recovery
    bool setUp(QString *error);
    bool startActor(Actor &a, QString *error);
    bool signIn(Actor &a);
    bool enterRoom(Actor &a, int timeoutMs);
    bool openOwnRoom(Actor &a, int timeoutMs);
    bool hostJoinsChannel(Actor &a, int timeoutMs);
    bool chooseChannel(YDriverClient &d, int timeoutMs);
    bool joinListener(Listener &l);

    // ---- steps
    QString pickKind();
    void step();
    void userStep(Actor &a, const QString &kind);
    void simStep(const QString &kind);
    void clickSomething(Actor &a);
    void openRowMenu(Actor &a);
    void pickMenuEntry(Actor &a);
    void typeSomething(Actor &a);
    void sendChat(Actor &a);
    void changeWindow(Actor &a);
    void restart(Actor &a);
    void startAgain(Actor &a);

    // ---- checks
    void checkAfterStep();
    void checkActor(Actor &a);
    void quietPoint();
    void checkSimAgrees(Actor &a);
    void checkChat();
    void sampleMemory(Actor &a);

    // ---- helpers
    void log(const QString &text);
    void fail(const QString &what);
    void saveEvidence();
    bool inRoomWindow(Actor &a);
    Actor *randomActor();
    Actor &actorNamed(const QString &name);
    Listener &listenerOf(const Actor &a) { return a.host ? m_channelListener : m_ownListener; }
    int uniform(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    template <typename T>
    const T &pick(const QList<T> &list) { return list.at(uniform(0, list.size() - 1)); }

    quint64 m_seed;
    std::mt19937_64 m_rng;
    QString m_display;
    int m_step = 0;
    QString m_failure;
    YSimProcess m_sim;
    Actor m_anchor, m_host;
    Listener m_ownListener, m_channelListener;
    QStringList m_spareListeners{QStringLiteral("viewer03"), QStringLiteral("viewer05")};
    QList<SentLine> m_sent;
    QMap<QString, int> m_counts;
    int m_linesChecked = 0, m_linesUnchecked = 0, m_quietPoints = 0;
    int m_burstStepsLeft = 0;
    QStringList m_log;
    std::unique_ptr<LiveSdkClient> m_elsewhere;
    // Folders of programs ended along the way, kept for the evidence.
    std::vector<std::unique_ptr<YClientProcess>> m_ended;
};

void Explorer::log(const QString &text)
{
    const QString line = QStringLiteral("[seed %1 step %2] %3").arg(m_seed).arg(m_step).arg(text);
    m_log << line;
    qInfo().noquote() << line;
}

void Explorer::fail(const QString &what)
{
    if (!m_failure.isEmpty())
        return;
    m_failure = what;
    log(QStringLiteral("FAILED: ") + what);
}

Actor &Explorer::actorNamed(const QString &name)
{
    return name == m_host.name ? m_host : m_anchor;
}

Actor *Explorer::randomActor()
{
    return chance(0.5) ? &m_anchor : &m_host;
}

// ---------------------------------------------------------------- set-up

bool Explorer::setUp(QString *error)
{
    if (!m_sim.start({"--bots", QString::number(g_settings.bots), "--bot-anchor"}, error))
        return false;
    // The anchor bot queues in the host's channel, so its queue has rows to act on.
    m_sim.control("bots", {{"anchorRoom", kChannel}, {"chatPerMinute", 20}, {"giftPerMinute", 2},
                           {"stampPerMinute", 0}, {"screenPerMinute", 1}, {"micPerMinute", 2}, {"pollMs", 400}});
    m_anchor = Actor{"anchor", "anchor01", "anchor123", "10010001", kOwnRoom, false, nullptr};
    m_host = Actor{"host", "host01", "host123", "10010003", kChannel, true, nullptr};
    m_ownListener.account = QStringLiteral("viewer01");
    m_ownListener.roomId = kOwnRoom;
    m_ownListener.roomNumber = kOwnRoomNumber;
    m_channelListener.account = QStringLiteral("viewer02");
    m_channelListener.roomId = kChannel;
    m_channelListener.roomNumber = kChannel.toUInt();
    for (Actor *a : {&m_anchor, &m_host}) {
        if (!startActor(*a, error))
            return false;
        if (!signIn(*a) || !enterRoom(*a, kRecoverMs)) {
            *error = QStringLiteral("%1 could not sign in and enter its room: %2")
                         .arg(a->name, a->process->driver.lastError());
            return false;
        }
    }
    joinListener(m_ownListener);
    joinListener(m_channelListener);
    return true;
}

bool Explorer::startActor(Actor &a, QString *error)
{
    if (a.process)
        m_ended.push_back(std::move(a.process));
    a.process = std::make_unique<YClientProcess>(a.name);
    if (!a.host)
        a.process->program = g_settings.anchorProgram;
    // The quarantine kept small, so a sanitized program's resident size shows real growth.
    a.process->smallQuarantine = true;
    a.mayEnd = false;
    a.rssBaseKb = -1;
    a.rssMaxKb = 0;
    return a.process->start(m_sim, m_display, error);
}

bool Explorer::signIn(Actor &a)
{
    return a.process->signIn(a.account, a.password, a.host, 60000);
}

bool Explorer::chooseChannel(YDriverClient &d, int timeoutMs)
{
    int row = -1;
    if (!waitUntil([&] { return (row = rowOf(d.items("listWidget_union"), "display", kGuildName)) >= 0; }, timeoutMs))
        return false;
    d.click("listWidget_union", {{"row", row}});
    if (!waitUntil([&] { return (row = rowOf(d.items("listWidget_channel"), "display", kChannelName)) >= 0; },
                   timeoutMs))
        return false;
    return d.click("listWidget_channel", {{"row", row}});
}

bool Explorer::openOwnRoom(Actor &a, int timeoutMs)
{
    YDriverClient &d = a.process->driver;
    if (d.visible("pushButton_closeLive"))
        return true;
    if (!d.visible("pushButton_openLive")) {
        if (!d.click("pushButton_openLiveOption")
            || !waitUntil([&] { return d.visible("pushButton_openLive"); }, timeoutMs))
            return false;
    }
    // Entry 0 is the prompt; the test-pattern camera follows.
    d.call("setProperty", {{"name", "comboBox_camera"}, {"property", "currentIndex"}, {"value", 1}});
    if (!waitUntil([&] { return d.property("pushButton_openLive", "enabled").toBool(); }, timeoutMs))
        return false;
    d.click("radioButton_independMode");
    d.type("lineEdit_liveTitle", QStringLiteral("探索"));
    d.click("pushButton_openLive");
    return waitUntil([&] { return d.visible("pushButton_closeLive"); }, timeoutMs);
}

bool Explorer::hostJoinsChannel(Actor &a, int timeoutMs)
{
    YDriverClient &d = a.process->driver;
    if (!d.visible("pushButton_closeLive")) {
        if (!d.visible("pushButton_hosterJoinRoom")) {
            if (!d.click("pushButton_openLiveOption")
                || !waitUntil([&] { return d.visible("pushButton_hosterJoinRoom"); }, timeoutMs))
                return false;
        }
        if (!chooseChannel(d, timeoutMs)
            || !waitUntil([&] { return d.property("pushButton_hosterJoinRoom", "enabled").toBool(); }, timeoutMs))
            return false;
        d.click("pushButton_hosterJoinRoom");
    }
    if (!waitUntil([&] { return d.visible("pushButton_closeLive") && d.visible("label_hostAvatar"); }, timeoutMs))
        return false;
    // The host seat, unless somebody holds it already.
    d.click("label_hostAvatar");
    return waitUntil([&] { return roomState(m_sim, kChannel).value("hostId").toString() == a.userId; }, timeoutMs);
}

bool Explorer::enterRoom(Actor &a, int timeoutMs)
{
    YDriverClient &d = a.process->driver;
    QElapsedTimer clock;
    clock.start();
    // A user tries again after an error box (an expired sign-in is renewed by the
    // failed attempt itself), as long as the patience lasts.
    for (;;) {
        // A finished live's summary stands over the panel until "重新开播".
        if (d.visible("pushButton_restart")) {
            d.click("pushButton_restart");
            waitUntil([&] { return d.visible("pushButton_openLiveOption"); }, 10000);
        }
        const int attemptMs = int(std::min<qint64>(30000, std::max<qint64>(1000, timeoutMs - clock.elapsed())));
        if (a.host ? hostJoinsChannel(a, attemptMs) : openOwnRoom(a, attemptMs))
            return true;
        if (clock.elapsed() >= timeoutMs || !a.process->running())
            return false;
        log(QStringLiteral("%1: trying to enter again").arg(a.name));
    }
}

bool Explorer::joinListener(Listener &l)
{
    l.take();
    l.sdk.reset();
    l.http = std::make_unique<SimHttpClient>(m_sim.ports().business);
    SimAnswer logon;
    const QString userId = l.http->signIn(l.account, QStringLiteral("viewer123"), nullptr, &logon);
    UserResp::logonResp resp;
    if (userId.isEmpty() || !logon.as(&resp))
        return false;
    RoomCmd::enter enter;
    enter.set_roomid(l.roomId.toStdString());
    const int state = int(l.http->post("RoomCmd.enter", enter).state);
    // A program kicked this listener out of its room, as any user may: a spare
    // account listens from now on, so the chat keeps being checked.
    if (state == kKickedOut && !m_spareListeners.isEmpty()) {
        const QString spare = m_spareListeners.takeFirst();
        log(QStringLiteral("listener %1 was kicked out of %2; %3 listens instead").arg(l.account, l.roomId, spare));
        l.account = spare;
        return joinListener(l);
    }
    if (state != 1 && state != 52)
        return false;
    l.sdk = std::make_unique<LiveSdkClient>(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_sim.ports().live)));
    l.sdk->login(userId, QString::fromStdString(resp.tlssig()));
    if (!waitUntil([&] { return l.sdk->probe.has("login:ok"); }, 10000))
        return false;
    l.sdk->createRoom(l.roomId, "livePcUser", ilive::AUTH_BITS_ALL, l.roomNumber);
    ++l.generation;
    return waitUntil([&] { return l.sdk->probe.has("room:ok"); }, 10000);
}

// ---------------------------------------------------------------- steps

QString Explorer::pickKind()
{
    int total = 0;
    for (int w : g_settings.weights)
        total += std::max(0, w);
    int at = uniform(0, std::max(0, total - 1));
    for (auto it = g_settings.weights.constBegin(); it != g_settings.weights.constEnd(); ++it) {
        if (at < std::max(0, it.value()))
            return it.key();
        at -= std::max(0, it.value());
    }
    return QStringLiteral("click");
}

QString Explorer::run(int steps, qint64 deadlineMs)
{
    QString error;
    if (!setUp(&error)) {
        fail(QStringLiteral("set-up: ") + error);
        saveEvidence();
        return m_failure;
    }
    QElapsedTimer clock;
    clock.start();
    while (m_failure.isEmpty() && (steps > 0 ? m_step < steps : clock.elapsed() < deadlineMs)) {
        ++m_step;
        step();
        if (m_failure.isEmpty())
            checkAfterStep();
        if (m_failure.isEmpty() && m_step % g_settings.quietEvery == 0)
            quietPoint();
    }
    if (m_failure.isEmpty() && m_step % g_settings.quietEvery != 0)
        quietPoint();
    if (!m_failure.isEmpty())
        saveEvidence();
    return m_failure;
}

void Explorer::step()
{
    // Every draw comes from the seed, whatever the programs did, so a replay
    // takes the same decisions; only what the programs answer may differ.
    const QString kind = pickKind();
    Actor *a = randomActor();
    if (m_burstStepsLeft > 0 && --m_burstStepsLeft == 0) {
        m_sim.control("bots", {{"chatPerMinute", 20}, {"giftPerMinute", 2}});
        log(QStringLiteral("sim: burst over"));
    }
    static const QStringList userKinds{"click", "rowMenu", "type", "chat", "window", "leave", "restart"};
    ++m_counts[kind];
    if (userKinds.contains(kind))
        userStep(*a, kind);
    else
        simStep(kind);
}

void Explorer::userStep(Actor &a, const QString &kind)
{
    YClientProcess &p = *a.process;
    YDriverClient &d = p.driver;
    if (!p.running())
        return; // the check after the step deals with it
    // A user's next move follows what the screen shows: an open menu is
    // answered, a modal window usually closed, a sign-in window signed in,
    // and out of the room the way back in is taken now and then.
    const QJsonObject stats = d.call("stats", {}, 5000);
    if (stats.value("popup").toBool()) {
        pickMenuEntry(a);
        return;
    }
    if (!stats.value("modals").toArray().isEmpty() && chance(0.8)) {
        log(QStringLiteral("%1: closes the modal %2").arg(a.name, compact(stats.value("modals"))));
        d.call("closeModal");
        return;
    }
    if (d.visible("pushButton_login")) {
        log(QStringLiteral("%1: signs in again").arg(a.name));
        if (!signIn(a))
            log(QStringLiteral("%1: sign-in did not complete").arg(a.name));
        return;
    }
    if (d.visible("pushButton_openLiveOption") && !d.visible("pushButton_closeLive") && chance(0.4)) {
        log(QStringLiteral("%1: enters its room").arg(a.name));
        if (!enterRoom(a, 20000))
            log(QStringLiteral("%1: entering did not complete (yet)").arg(a.name));
        return;
    }
    if (kind == QLatin1String("click"))
        clickSomething(a);
    else if (kind == QLatin1String("rowMenu"))
        openRowMenu(a);
    else if (kind == QLatin1String("type"))
        typeSomething(a);
    else if (kind == QLatin1String("chat"))
        sendChat(a);
    else if (kind == QLatin1String("window"))
        changeWindow(a);
    else if (kind == QLatin1String("leave")) {
        log(QStringLiteral("%1: leaves the room").arg(a.name));
        d.click("pushButton_closeLive");
    } else if (kind == QLatin1String("restart"))
        restart(a);
}

void Explorer::clickSomething(Actor &a)
{
    YDriverClient &d = a.process->driver;
    const QJsonArray controls =
        d.call("controls", {{"classes", QJsonArray{"QAbstractButton", "QTabBar", "QAbstractItemView", "QComboBox"}}})
            .value("controls").toArray();
    QList<QJsonObject> usable;
    for (const QJsonValue &v : controls) {
        const QJsonObject c = v.toObject();
        // Closing the window ends the program: the restart step does that on purpose.
        if (c.value("name").toString() == QLatin1String("pushButton_close") && c.value("window") == "YLivePanel")
            continue;
        usable << c;
    }
    const int draw = uniform(0, 1 << 30);
    if (usable.isEmpty()) {
        log(QStringLiteral("%1: nothing to click").arg(a.name));
        return;
    }
    const QJsonObject c = usable.at(draw % usable.size());
    QJsonObject args{{"control", c.value("control")}};
    const int rows = c.value("rows").toInt();
    if (c.contains("rows")) {
        if (rows == 0)
            return;
        args.insert("row", draw % rows);
    }
    log(QStringLiteral("%1: clicks %2 %3 \"%4\"%5").arg(a.name, c.value("class").toString(), c.value("name").toString(),
                                                       c.value("text").toString().left(40),
                                                       args.contains("row") ? QStringLiteral(" row %1").arg(args.value("row").toInt())
                                                                            : QString()));
    d.call("click", args);
}

void Explorer::openRowMenu(Actor &a)
{
    YDriverClient &d = a.process->driver;
    const QJsonArray controls =
        d.call("controls", {{"classes", QJsonArray{"YLiveListItem", "QListView"}}}).value("controls").toArray();
    QList<QJsonObject> rows;
    for (const QJsonValue &v : controls) {
        const QJsonObject c = v.toObject();
        if (!c.contains("rows") || c.value("rows").toInt() > 0)
            rows << c;
    }
    const int draw = uniform(0, 1 << 30);
    if (rows.isEmpty()) {
        log(QStringLiteral("%1: no row to open a menu on").arg(a.name));
        return;
    }
    const QJsonObject c = rows.at(draw % rows.size());
    QJsonObject args{{"control", c.value("control")}, {"button", "right"}};
    if (c.contains("rows"))
        args.insert("row", (draw / 7) % c.value("rows").toInt());
    log(QStringLiteral("%1: right-clicks %2 %3 %4").arg(a.name, c.value("class").toString(), c.value("name").toString(),
                                                        c.value("text").toString().left(30)));
    d.call("click", args);
    // A member's menu waits for the member's details; it may open a step or two later.
    waitUntil([&] { return d.call("stats").value("popup").toBool(); }, 1500);
}

void Explorer::pickMenuEntry(Actor &a)
{
    YDriverClient &d = a.process->driver;
    const QStringList entries = d.menuItems();
    const int draw = uniform(0, 1 << 30);
    // Half the time the user is still reading it: the room goes on meanwhile.
    if (!entries.isEmpty() && draw % 2 == 0) {
        log(QStringLiteral("%1: reads the menu [%2]").arg(a.name, entries.join('|')));
        return;
    }
    if (entries.isEmpty() || draw % 5 == 1) {
        log(QStringLiteral("%1: closes the menu [%2]").arg(a.name, entries.join('|')));
        d.call("menu", {{"close", true}});
        return;
    }
    const QString entry = entries.at(draw % entries.size());
    log(QStringLiteral("%1: picks \"%2\" of [%3]").arg(a.name, entry, entries.join('|')));
    if (!d.triggerMenu(entry)) {
        log(QStringLiteral("%1: menu refused: %2").arg(a.name, d.lastError()));
        d.call("menu", {{"close", true}});
    }
}

void Explorer::typeSomething(Actor &a)
{
    YDriverClient &d = a.process->driver;
    const QJsonArray edits = d.call("controls", {{"classes", QJsonArray{"QLineEdit", "QTextEdit", "QPlainTextEdit"}}})
                                 .value("controls").toArray();
    const int draw = uniform(0, 1 << 30);
    const QString text = kOddTexts.at(draw % kOddTexts.size());
    const bool pressReturn = (draw / 16) % 3 == 0;
    if (edits.isEmpty()) {
        log(QStringLiteral("%1: nothing to type into").arg(a.name));
        return;
    }
    const QJsonObject e = edits.at((draw / 64) % edits.size()).toObject();
    // Read-only views take no typing; the chat feed is one.
    if (e.value("class").toString().contains(QLatin1String("Browser")))
        return;
    log(QStringLiteral("%1: types %2 chars into %3%4").arg(a.name).arg(text.size()).arg(e.value("name").toString(),
                                                                                       pressReturn ? " and Return" : ""));
    QJsonObject args{{"control", e.value("control")}, {"text", text}, {"clear", true}};
    if (pressReturn)
        args.insert("key", "Return");
    d.call("type", args);
}

void Explorer::sendChat(Actor &a)
{
    YDriverClient &d = a.process->driver;
    // Without spaces: the window takes whitespace out of what it sends.
    const QString token = QStringLiteral("探索s%1n%2").arg(m_seed).arg(m_step);
    if (!d.visible("textEdit_editMsg") || !d.property("pushButton_sendMsg", "enabled").toBool()) {
        log(QStringLiteral("%1: no chat to send to").arg(a.name));
        return;
    }
    Listener &l = listenerOf(a);
    log(QStringLiteral("%1: sends %2").arg(a.name, token));
    d.type("textEdit_editMsg", token);
    d.click("pushButton_sendMsg");
    // Sent, as the user sees it: the line stands in the room's feed.
    const bool shown = waitUntil([&] {
        const QStringList feed = d.texts("widget_liveRoomChat");
        return std::any_of(feed.cbegin(), feed.cend(), [&token](const QString &t) { return t.contains(token); });
    }, 2000);
    if (shown && inRoomWindow(a))
        m_sent << SentLine{a.name, token, a.roomId, l.listening() ? l.generation : -1, a.roomStay, m_step};
    else
        log(QStringLiteral("%1: %2 not shown in a room").arg(a.name, token));
}

void Explorer::changeWindow(Actor &a)
{
    YDriverClient &d = a.process->driver;
    const int draw = uniform(0, 1 << 30);
    const QJsonObject panel{{"class", "YLivePanel"}};
    QJsonObject args = panel;
    switch (draw % 4) {
    case 0:
        args.insert("state", "minimized");
        break;
    case 1:
        args.insert("state", "maximized");
        break;
    default:
        args.insert("state", "normal");
        args.insert("width", 700 + (draw / 4) % 900);
        args.insert("height", 500 + (draw / 4000) % 500);
        break;
    }
    log(QStringLiteral("%1: window %2").arg(a.name, compact(args)));
    d.call("window", args);
    if (draw % 4 == 0) {
        // Back from the task bar a moment later, as a user would come back.
        QTest::qWait(300);
        d.call("window", QJsonObject{{"class", "YLivePanel"}, {"state", "normal"}});
    }
}

void Explorer::restart(Actor &a)
{
    YDriverClient &d = a.process->driver;
    log(QStringLiteral("%1: closes the program, starts it and signs in again").arg(a.name));
    d.call("menu", {{"close", true}});
    d.call("closeModal");
    // The window will not close in a room ("请先退出直播间"): out of it first.
    if (d.visible("pushButton_closeLive")) {
        d.click("pushButton_closeLive");
        if (!waitUntil([&] { return !d.visible("pushButton_closeLive"); }, 30000)) {
            log(QStringLiteral("%1: still in the room; not closing").arg(a.name));
            return;
        }
        QTest::qWait(500);
        d.call("closeModal"); // the live's summary
    }
    a.mayEnd = true;
    if (!d.click("pushButton_close", {{"window", "YLivePanel"}})) {
        a.mayEnd = false;
        return;
    }
    if (!a.process->waitExit(60000)) {
        fail(QStringLiteral("%1 did not end within a minute of closing its window").arg(a.name));
        return;
    }
    checkActor(a); // an exit code or a sanitizer report on the way out
    if (!m_failure.isEmpty())
        return;
    startAgain(a);
}

void Explorer::startAgain(Actor &a)
{
    QString error;
    ++a.restarts;
    if (!startActor(a, &error)) {
        fail(QStringLiteral("%1 did not start again: %2").arg(a.name, error));
        return;
    }
    // Under faults a sign-in may fail with its box; the login window stays for another try.
    if (!signIn(a))
        log(QStringLiteral("%1: sign-in did not complete").arg(a.name));
}

void Explorer::simStep(const QString &kind)
{
    Actor &a = *randomActor();
    const int draw = uniform(0, 1 << 30);
    QJsonObject args;
    QString call = kind;
    if (kind == QLatin1String("delay")) {
        args = {{"target", kFaultTargets.at(draw % kFaultTargets.size())}, {"ms", 200 + (draw / 16) % 4000},
                {"count", 1 + (draw / 70000) % 3}};
    } else if (kind == QLatin1String("abort")) {
        args = {{"target", kFaultTargets.at(draw % kFaultTargets.size())}, {"count", 1}};
    } else if (kind == QLatin1String("fail")) {
        args = {{"target", kFaultTargets.at(draw % kFaultTargets.size())}, {"status", draw % 2 ? 500 : 404},
                {"count", 1 + (draw / 16) % 2}};
    } else if (kind == QLatin1String("expireSession")) {
        call = QStringLiteral("expire-session");
        args = {{"userId", a.userId}};
    } else if (kind == QLatin1String("dropBroadcast")) {
        call = QStringLiteral("drop-broadcast");
        args = {{"userId", a.userId}};
    } else if (kind == QLatin1String("liveDrop")) {
        call = QStringLiteral("live-drop");
        args = {{"userId", a.userId}};
    } else if (kind == QLatin1String("roomMode")) {
        call = QStringLiteral("room-mode");
        args = {{"roomId", draw % 2 ? kOwnRoom : kChannel}, {"mode", (draw / 2) % 2 ? 6 : 0}};
    } else if (kind == QLatin1String("malformedFrame")) {
        call = QStringLiteral("malformed-frame");
        args = {{"userId", a.userId}, {"kind", draw % 2 ? "payload" : "length"}};
    } else if (kind == QLatin1String("unknownFrame")) {
        call = QStringLiteral("unknown-frame");
        args = {{"userId", a.userId}};
    } else if (kind == QLatin1String("hostileName")) {
        call = QStringLiteral("broadcast");
        const QJsonObject entry{{"userId", "10010104"},
                                {"nickName", kHostileNames.at(draw % kHostileNames.size())},
                                {"onlineNum", (draw / 8) % 100000}};
        args = {{"roomId", a.roomId}, {"name", "RoomResult.EnterRoomBroadcast"}, {"message", entry}};
    } else if (kind == QLatin1String("burst")) {
        call = QStringLiteral("bots");
        args = {{"chatPerMinute", 300}, {"giftPerMinute", 60}};
        m_burstStepsLeft = 3 + draw % 6;
    } else if (kind == QLatin1String("signInElsewhere")) {
        // The same account from another computer, up to its live relay sign-in:
        // the program is told, and ends.
        a.mayEnd = true;
        SimHttpClient elsewhere(m_sim.ports().business);
        SimAnswer logon;
        UserResp::logonResp resp;
        const QString userId = elsewhere.signIn(a.account, a.password, nullptr, &logon);
        if (!userId.isEmpty() && logon.as(&resp)) {
            m_elsewhere = std::make_unique<LiveSdkClient>(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_sim.ports().live)));
            m_elsewhere->login(userId, QString::fromStdString(resp.tlssig()));
        }
        log(QStringLiteral("sim: %1 signs in elsewhere%2").arg(a.account, userId.isEmpty() ? " (refused)" : ""));
        return;
    }
    int status = 0;
    m_sim.control(call, args, &status);
    log(QStringLiteral("sim: %1 %2 -> %3").arg(call, compact(args).left(200), QString::number(status)));
}

// ---------------------------------------------------------------- checks

bool Explorer::inRoomWindow(Actor &a)
{
    return a.process->running() && a.process->driver.visible("pushButton_closeLive");
}

void Explorer::checkAfterStep()
{
    for (Actor *a : {&m_anchor, &m_host}) {
        checkActor(*a);
        if (!m_failure.isEmpty())
            return;
    }
}

void Explorer::checkActor(Actor &a)
{
    YClientProcess &p = *a.process;
    const QString report = p.sanitizerReport();
    if (!report.isEmpty()) {
        fail(QStringLiteral("%1: sanitizer report:\n%2").arg(a.name, report));
        return;
    }
    if (!p.running()) {
        a.wasInRoom = false;
        ++a.roomStay;
        const bool clean = p.exitCode() == 0;
        if (!a.mayEnd || !clean) {
            fail(QStringLiteral("%1 ended (exit code %2) without being told to").arg(a.name).arg(p.exitCode()));
            return;
        }
        if (m_step > 0 && a.mayEnd && p.showedBox(QStringLiteral("你的账户已在其他设备上登录"))) {
            log(QStringLiteral("%1 ended after the sign-in elsewhere; starting it again").arg(a.name));
            // The other computer is done: its relay client, still signing in
            // again after the kick, would otherwise force the new program off too.
            m_elsewhere.reset();
            startAgain(a);
        }
        return;
    }
    YDriverClient &d = p.driver;
    // Alive: the event loop answers within a second. A second try keeps one
    // descheduling of a loaded machine from counting as a stall.
    QElapsedTimer clock;
    clock.start();
    QJsonObject stats = d.call("stats", {}, kPingMs);
    if (!stats.value("ok").toBool()) {
        stats = d.call("stats", {}, kPingMs);
        // Told to end, it may be on its way out: no answer then is no stall.
        if (!stats.value("ok").toBool() && a.mayEnd && p.waitExit(30000)) {
            checkActor(a);
            return;
        }
        if (!stats.value("ok").toBool()) {
            fail(QStringLiteral("%1 does not answer within %2 ms (twice)").arg(a.name).arg(kPingMs));
            return;
        }
    }
    if (stats.value("modals").toArray().size() > 1) {
        fail(QStringLiteral("%1 shows %2 modal windows at once: %3")
                 .arg(a.name).arg(stats.value("modals").toArray().size()).arg(compact(stats.value("modals"))));
        return;
    }
    // The window agrees with its engine: in a room exactly when the leave button
    // shows; an own room on air; as many member rows as the engine has members.
    QString disagreement;
    const bool agrees = waitUntil([&] {
        const QJsonObject e = d.call("engine", {}, 5000);
        if (!e.value("ok").toBool() || !e.value("exists").toBool())
            return true; // before the engine, nothing to compare
        const bool closeShows = d.visible("pushButton_closeLive");
        const bool inRoom = e.value("inRoom").toBool();
        if (a.wasInRoom && !(inRoom && closeShows))
            ++a.roomStay;
        a.wasInRoom = inRoom && closeShows;
        if (inRoom != closeShows) {
            disagreement = QStringLiteral("engine in room %1, leave button %2: %3")
                               .arg(inRoom).arg(closeShows ? "shows" : "hidden", compact(e));
            return false;
        }
        if (inRoom && e.value("roomKind").toInt() == 1 && e.value("ownRoomState").toInt() != 1) {
            disagreement = QStringLiteral("own room on air but its state is %1: %2")
                               .arg(e.value("ownRoomState").toInt()).arg(compact(e));
            return false;
        }
        if (inRoom && d.visible("listView_members")) {
            const int rows = d.items("listView_members").size();
            if (rows != e.value("memberCount").toInt()) {
                disagreement = QStringLiteral("%1 member rows, engine has %2").arg(rows).arg(e.value("memberCount").toInt());
                return false;
            }
        }
        return true;
    }, kWindowAgreesMs, 250);
    if (!agrees)
        fail(QStringLiteral("%1: window and engine disagree for %2 s: %3")
                 .arg(a.name).arg(kWindowAgreesMs / 1000).arg(disagreement));
}

void Explorer::quietPoint()
{
    ++m_quietPoints;
    log(QStringLiteral("quiet point: faults lifted"));
    m_sim.control("clear");
    m_sim.control("bots", {{"chatPerMinute", 20}, {"giftPerMinute", 2}});
    m_burstStepsLeft = 0;
    for (Actor *a : {&m_anchor, &m_host}) {
        if (a->process->running()) {
            a->process->driver.call("menu", {{"close", true}});
            a->process->driver.call("closeModal");
        }
    }
    // Those signed in elsewhere end now; start them again.
    QTest::qWait(2000);
    checkAfterStep();
    m_elsewhere.reset();
    for (Actor *a : {&m_anchor, &m_host})
        a->mayEnd = false;
    // A program left signed out (restarted, or its sign-in failed) could not leave
    // its room on the server; its next sign-in does. Compare once it is signed in.
    for (Actor *a : {&m_anchor, &m_host}) {
        if (m_failure.isEmpty() && a->process->running() && a->process->driver.visible("pushButton_login")
            && !signIn(*a))
            fail(QStringLiteral("%1 cannot sign in after the faults stopped").arg(a->name));
    }
    for (Actor *a : {&m_anchor, &m_host}) {
        if (m_failure.isEmpty())
            checkSimAgrees(*a);
    }
    if (m_failure.isEmpty())
        checkChat();
    // Back in the rooms for the next stretch: what fails now is broken for a user.
    for (Actor *a : {&m_anchor, &m_host}) {
        if (!m_failure.isEmpty())
            return;
        YDriverClient &d = a->process->driver;
        if (!inRoomWindow(*a)) {
            d.call("closeModal"); // a finished live's summary, say
            if (!enterRoom(*a, kRecoverMs)) {
                fail(QStringLiteral("%1 cannot get back into its room after the faults stopped: %2")
                         .arg(a->name, d.lastError()));
                return;
            }
            log(QStringLiteral("%1 is back in its room").arg(a->name));
        }
        sampleMemory(*a);
    }
    for (Listener *l : {&m_ownListener, &m_channelListener}) {
        l->take();
        if (!l->listening() && !joinListener(*l))
            log(QStringLiteral("listener %1 could not join %2").arg(l->account, l->roomId));
    }
}

void Explorer::checkSimAgrees(Actor &a)
{
    if (!a.process->running())
        return;
    YDriverClient &d = a.process->driver;
    QString why;
    const bool agrees = waitUntil([&] {
        const bool windowIn = inRoomWindow(a);
        const bool simIn = m_sim.roomMembers(a.roomId).contains(a.userId);
        if (windowIn != simIn) {
            why = QStringLiteral("window %1 the room, the simulator %2").arg(windowIn ? "in" : "out of", simIn ? "in" : "out");
            return false;
        }
        const QJsonObject online = m_sim.control("online", {{"userId", a.userId}});
        if (windowIn && !online.value("relay").toBool()) {
            why = QStringLiteral("in the room without the live relay: %1").arg(compact(online));
            return false;
        }
        if (d.windowNames().contains(QStringLiteral("YLivePanel")) && !d.visible("pushButton_login")
            && online.value("broadcast").toInt() < 1) {
            why = QStringLiteral("signed in without a broadcast connection: %1").arg(compact(online));
            return false;
        }
        if (a.host && windowIn) {
            const QString simHost = roomState(m_sim, kChannel).value("hostId").toString();
            const QString engineHost = d.call("engine").value("micAdminId").toString();
            if ((simHost == a.userId) != (engineHost == a.userId)) {
                why = QStringLiteral("host seat: simulator %1, engine %2").arg(simHost, engineHost);
                return false;
            }
        }
        return true;
    }, kSimAgreesMs, 500);
    if (!agrees)
        fail(QStringLiteral("%1: the simulator and the window disagree %2 s after the faults stopped: %3")
                 .arg(a.name).arg(kSimAgreesMs / 1000).arg(why));
}

void Explorer::checkChat()
{
    // A line the window shows as sent reaches the room, unless the window marked
    // it as not sent. Lines the listener could not hear are only counted.
    QList<SentLine> pending;
    for (const SentLine &s : m_sent) {
        const Listener &l = listenerOf(actorNamed(s.actor));
        if (s.generation < 0 || s.generation != l.generation || !l.listening()
            || s.roomStay != actorNamed(s.actor).roomStay)
            ++m_linesUnchecked;
        else
            pending << s;
    }
    m_sent.clear();
    if (pending.isEmpty())
        return;
    QStringList lost;
    waitUntil([&] {
        lost.clear();
        for (const SentLine &s : pending) {
            Actor &a = actorNamed(s.actor);
            Listener &l = listenerOf(a);
            l.take();
            const bool heard = std::any_of(l.heard.cbegin(), l.heard.cend(), [&s](const QString &h) {
                return h.contains(s.token);
            });
            if (heard)
                continue;
            const bool markedFailed = a.process->running()
                && a.process->driver.call("texts", {{"name", "widget_liveRoomChat"}, {"childName", "feedChatFailed"}})
                       .value("texts").toArray().contains(s.token);
            if (!markedFailed)
                lost << QStringLiteral("%1 (%2, step %3)").arg(s.token, s.actor).arg(s.step);
        }
        return lost.isEmpty();
    }, kChatArrivesMs, 500);
    m_linesChecked += pending.size();
    if (!lost.isEmpty())
        fail(QStringLiteral("chat lines shown as sent never reached the room: %1").arg(lost.join(", ")));
}

void Explorer::sampleMemory(Actor &a)
{
    const double rss = a.process->driver.call("stats").value("rssKb").toDouble();
    if (rss <= 0)
        return;
    if (a.rssBaseKb < 0)
        a.rssBaseKb = rss;
    a.rssMaxKb = std::max(a.rssMaxKb, rss);
    const bool longRun = g_settings.minutes >= 10;
    const double bound = longRun ? kLongRunGrowthKb : kShortRunGrowthKb;
    // The first stretch fills the caches; growth counts from the second quiet point.
    if (m_quietPoints >= 2 && a.rssMaxKb - a.rssBaseKb > bound)
        fail(QStringLiteral("%1 grew from %2 KB to %3 KB").arg(a.name).arg(a.rssBaseKb).arg(a.rssMaxKb));
    log(QStringLiteral("%1: %2 KB resident").arg(a.name).arg(rss));
}

QString Explorer::figures() const
{
    QStringList kinds;
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it)
        kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return QStringLiteral("seed %1: %2 steps, %3 quiet points, chat lines checked %4 (unheard by a listener %5); "
                          "anchor %6 -> %7 KB (restarts %8), host %9 -> %10 KB (restarts %11); %12")
        .arg(m_seed).arg(m_step).arg(m_quietPoints).arg(m_linesChecked).arg(m_linesUnchecked)
        .arg(m_anchor.rssBaseKb).arg(m_anchor.rssMaxKb).arg(m_anchor.restarts)
        .arg(m_host.rssBaseKb).arg(m_host.rssMaxKb).arg(m_host.restarts).arg(kinds.join(", "));
}

void Explorer::saveEvidence()
{
    const QString base = g_settings.outDir.isEmpty() ? QDir::tempPath() : g_settings.outDir;
    const QString dir = QStringLiteral("%1/yanto-explore-s%2-%3")
                            .arg(base).arg(m_seed).arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
    QDir().mkpath(dir);
    QProcess::execute(QStringLiteral("import"), {"-display", m_display, "-window", "root", dir + "/screen.png"});
    auto keep = [&dir](YClientProcess &p, const QString &name) {
        if (p.running()) {
            const QByteArray png = QByteArray::fromBase64(
                p.driver.call("grab", {{"class", "YLivePanel"}, {"png", true}}).value("png").toString().toLatin1());
            QFile f(dir + QStringLiteral("/%1.png").arg(name));
            if (!png.isEmpty() && f.open(QIODevice::WriteOnly))
                f.write(png);
            QFile windows(dir + QStringLiteral("/%1-windows.json").arg(name));
            if (windows.open(QIODevice::WriteOnly))
                windows.write(QJsonDocument(p.driver.call("windows", {{"all", true}})).toJson());
        }
        const QDir work(p.workDir());
        QDir().mkpath(dir + "/" + name);
        for (const QString &file : {QStringLiteral("stderr.txt"), QStringLiteral("stdout.txt")})
            QFile::copy(work.filePath(file), dir + "/" + name + "/" + file);
        QFile log(dir + "/" + name + "/log.txt");
        if (log.open(QIODevice::WriteOnly))
            log.write(p.logText().toUtf8());
    };
    keep(*m_anchor.process, m_anchor.name);
    keep(*m_host.process, m_host.name);
    for (size_t i = 0; i < m_ended.size(); ++i)
        keep(*m_ended.at(i), QStringLiteral("ended-%1").arg(i));
    QFile steps(dir + "/steps.txt");
    if (steps.open(QIODevice::WriteOnly))
        steps.write(m_log.join('\n').toUtf8() + '\n');
    QFile sim(dir + "/sim.txt");
    if (sim.open(QIODevice::WriteOnly))
        sim.write(m_sim.log());
    log(QStringLiteral("evidence kept in %1").arg(dir));
    log(QStringLiteral("replay: tst_e2e_explore --seed %1 --steps %2").arg(m_seed).arg(m_step));
}

} // namespace

class TestE2eExplore : public QObject
{
    Q_OBJECT

private slots:
    void explore()
    {
        YXvfb x;
        QString error;
        QVERIFY2(x.start(&error), qPrintable(error));
        QList<quint64> seeds = g_settings.seeds;
        const bool timed = g_settings.minutes > 0 && !g_replay;
        if (timed) // new seeds each time, each one printed for its replay
            seeds = {quint64(QDateTime::currentMSecsSinceEpoch())};
        QElapsedTimer clock;
        clock.start();
        const qint64 totalMs = qint64(g_settings.minutes * 60000);
        int totalSteps = 0;
        for (int i = 0; i < seeds.size(); ++i) {
            const quint64 seed = seeds.at(i);
            // A timed run gives each seed up to twenty minutes, then takes the next.
            const qint64 leftMs = totalMs - clock.elapsed();
            Explorer explorer(seed, x.display());
            const QString failure = timed ? explorer.run(0, std::min<qint64>(leftMs, 20 * 60000))
                                          : explorer.run(g_settings.steps, 0);
            totalSteps += explorer.stepsDone();
            qInfo().noquote() << "explore:" << explorer.figures();
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1 step %2: %3\nreplay: tst_e2e_explore --seed %1 "
                                                                  "--steps %2")
                                                       .arg(seed).arg(explorer.stepsDone()).arg(failure)));
            if (timed && clock.elapsed() < totalMs - 60000)
                seeds << seed * 6364136223846793005ULL + 1442695040888963407ULL;
        }
        qInfo().noquote() << QStringLiteral("explore: %1 seeds, %2 steps in %3 s")
                                 .arg(seeds.size()).arg(totalSteps).arg(clock.elapsed() / 1000);
    }
};

namespace {

// Takes the explorer's own options out of the arguments; false on a bad one.
bool readOptions(QStringList &args)
{
    for (int i = 1; i < args.size();) {
        const QString option = args.at(i);
        const bool known = option == QLatin1String("--seed") || option == QLatin1String("--seeds")
            || option == QLatin1String("--steps") || option == QLatin1String("--minutes")
            || option == QLatin1String("--weight") || option == QLatin1String("--quiet-every")
            || option == QLatin1String("--bots") || option == QLatin1String("--out")
            || option == QLatin1String("--anchor-program");
        if (!known) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const QString value = args.at(i + 1);
        args.removeAt(i + 1);
        args.removeAt(i);
        bool ok = true;
        if (option == QLatin1String("--seed")) {
            g_settings.seeds = {value.toULongLong(&ok)};
            g_replay = true;
        } else if (option == QLatin1String("--seeds")) {
            g_settings.seeds.clear();
            for (const QString &s : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                g_settings.seeds << s.toULongLong(&ok);
        } else if (option == QLatin1String("--steps")) {
            g_settings.steps = value.toInt(&ok);
        } else if (option == QLatin1String("--minutes")) {
            g_settings.minutes = value.toDouble(&ok);
        } else if (option == QLatin1String("--quiet-every")) {
            g_settings.quietEvery = std::max(1, value.toInt(&ok));
        } else if (option == QLatin1String("--bots")) {
            g_settings.bots = value.toInt(&ok);
        } else if (option == QLatin1String("--out")) {
            g_settings.outDir = value;
        } else if (option == QLatin1String("--anchor-program")) {
            g_settings.anchorProgram = value;
        } else {
            const QString kind = value.section(QLatin1Char('='), 0, 0);
            if (!g_settings.weights.contains(kind))
                return false;
            g_settings.weights[kind] = value.section(QLatin1Char('='), 1).toInt(&ok);
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (!readOptions(args)) {
        qCritical("usage: tst_e2e_explore [--seed S | --seeds S1,S2] [--steps N] [--minutes M] [--weight kind=N] "
                  "[--quiet-every N] [--bots N] [--out DIR] [--anchor-program PATH]");
        return 2;
    }
    // Qt Test ends a test function after five minutes unless told otherwise.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64(g_settings.minutes + 30) * 60000));
    // Every step is a log line: Qt Test's cap of 2,000 would silence a long run.
    if (!args.contains(QLatin1String("-maxwarnings")))
        args << QStringLiteral("-maxwarnings") << QStringLiteral("0");
    TestE2eExplore test;
    return QTest::qExec(&test, args);
}

#include "tst_e2e_explore.moc"
