// The demo bots in an in-process simulator: they find a room that opens, chat
// there through the relay at the rates set, spend no more than they have, and
// follow the "bots" control.

#include "SimTestClient.h"
#include "YSimBots.h"
#include "YSimServer.h"
#include "support/LiveSdkProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include "LiveRoomCmd.pb.h"
#include "RoomCmd.pb.h"
#include "UserResp.pb.h"

namespace {

// The room anchor01 opens; the tests watch its member list for bots.
const QString kRoom = QStringLiteral("LP10010001");
// Passed to createRoom along with kRoom when the anchor sets up its SDK room.
constexpr quint32 kRoomNumber = 10010001u | 0x50000000u;

// Bot accounts are told apart from people by this user-id prefix.
bool isBot(const QString &userId)
{
    return userId.startsWith(QLatin1String("100200"));
}

} // namespace

class TestSimBots : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<YSimServer> m_sim;
    std::unique_ptr<YSimBots> m_bots;
    std::unique_ptr<SimHttpClient> m_anchorHttp;
    std::unique_ptr<LiveSdkClient> m_anchor;

    // Posts compact JSON to the control port; the HTTP status goes to status when one is asked
    // for, and a body that is not a JSON object reads as empty.
    QJsonObject control(const char *call, const QJsonObject &args, int *status = nullptr)
    {
        SimHttpClient http(m_sim->ports().business);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(m_sim->ports().control).arg(call));
        const SimAnswer a = simPostJson(http.network(), url, QJsonDocument(args).toJson(QJsonDocument::Compact));
        if (status)
            *status = a.httpStatus;
        return QJsonDocument::fromJson(a.body).object();
    }

    // Reads membership straight from the simulator, not from broadcasts, so it shows enters and
    // leaves as the server has them.
    QStringList botsInRoom()
    {
        QStringList out;
        for (const QString &id : m_sim->roomMembers(kRoom))
            if (isBot(id))
                out << id;
        return out;
    }

    // The line's number per sender, in the order received; text and custom elements alike.
    static QMap<QString, QList<int>> numbers(const QList<LiveSdkProbe::Chat> &chats, int *custom, int *fanClub)
    {
        // Matches a trailing " #<n>", so "hello #12" gives 12; lines without a number are skipped.
        static const QRegularExpression numbered(QStringLiteral(" #(\\d+)$"));
        QMap<QString, QList<int>> out;
        for (const LiveSdkProbe::Chat &c : chats) {
            for (const auto &elem : c.elems) {
                QString text = QString::fromUtf8(elem.second);
                QString sender = c.sender;
                // An element whose first value is 1 holds JSON, and its text field carries the
                // numbered line.
                if (elem.first == 1) {
                    const QJsonObject o = QJsonDocument::fromJson(elem.second).object();
                    text = o.value("text").toString();
                    // The element names its sender, and it is the one the relay names.
                    if (o.value("userId").toString() != c.sender)
                        return {};
                    // custom and fanClub are only added to here; the caller starts them at 0.
                    ++*custom;
                    *fanClub += o.value("fansClubName").toString().isEmpty() ? 0 : 1;
                }
                const auto m = numbered.match(text);
                if (m.hasMatch())
                    out[sender] << m.captured(1).toInt();
            }
        }
        return out;
    }

    void openRoom()
    {
        LiveRoomCmd::openLiveRoom open;
        open.set_name("bots welcome");
        // Each step's state must be 1 before the next runs; the room is ready once the probe
        // reports room:ok.
        QCOMPARE(int(m_anchorHttp->post("LiveRoomCmd.openLiveRoom", open).state), 1);
        RoomCmd::enter enter;
        enter.set_roomid(kRoom.toStdString());
        QCOMPARE(int(m_anchorHttp->post("RoomCmd.enter", enter).state), 1);
        m_anchor->createRoom(kRoom, "LivePcAnchor", ilive::AUTH_BITS_ALL, kRoomNumber);
        QTRY_VERIFY(m_anchor->probe.has("room:ok"));
    }

private slots:
    void init()
    {
        m_sim = std::make_unique<YSimServer>();
        YSimConfig config;
        config.businessPort = config.resourcePort = config.broadcastPort = config.controlPort = config.livePort = 0;
        config.protoKeyPath = QStringLiteral(YANTO_SIM_PROTOKEY_FILE);
        config.logRequests = false;
        QString error;
        QVERIFY2(m_sim->start(config, &error), qPrintable(error));
        // The bots run against the same in-process simulator.
        m_bots = std::make_unique<YSimBots>(*m_sim);

        // anchor01 opens the own room and sits in its SDK room.
        m_anchorHttp = std::make_unique<SimHttpClient>(m_sim->ports().business);
        SimAnswer logon;
        // The logon answer carries the signature that the SDK login needs.
        const QString userId = m_anchorHttp->signIn("anchor01", "anchor123", nullptr, &logon);
        UserResp::logonResp resp;
        QVERIFY(!userId.isEmpty() && logon.as(&resp));
        m_anchor = std::make_unique<LiveSdkClient>(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_sim->ports().live)));
        m_anchor->login(userId, QString::fromStdString(resp.tlssig()));
        QTRY_VERIFY(m_anchor->probe.has("login:ok"));
    }

    void cleanup()
    {
        // Bots and the anchor are released before the simulator they are connected to.
        m_bots.reset();
        m_anchor.reset();
        m_anchorHttp.reset();
        m_sim.reset();
    }

    // Bots wait for a room to open, enter it and chat: numbered lines from each,
    // none missing, some with the sender's data and a fan-club name.
    void botsEnterAnOpenedRoomAndChat()
    {
        YSimBotSettings s;
        s.count = 3;
        s.chatPerMinute = 120;
        s.giftPerMinute = s.stampPerMinute = s.screenPerMinute = s.micPerMinute = 0;
        s.pollMs = 100;
        QString error;
        QVERIFY2(m_bots->start(s, QStringLiteral(YANTO_SIM_PROTOKEY_FILE), &error), qPrintable(error));
        // Waits up to 20 s for all three bots to sign in, then half a second more to show they
        // stay out of rooms while none is open.
        QTRY_COMPARE_WITH_TIMEOUT(m_bots->status().value("signedIn").toInt(), 3, 20000);
        QTest::qWait(500);
        QVERIFY2(botsInRoom().isEmpty(), "bots went into a room nobody opened");

        openRoom();
        QTRY_COMPARE_WITH_TIMEOUT(botsInRoom().size(), 3, 20000);
        // At 120 lines a minute each, three bots send 6 lines a second together, so 18 lines take
        // about three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(m_anchor->probe.chatCount() >= 18, 30000);
        int custom = 0;
        int fanClub = 0;
        const QMap<QString, QList<int>> bySender = numbers(m_anchor->probe.takeChats(), &custom, &fanClub);
        QCOMPARE(bySender.size(), 3);
        for (auto it = bySender.begin(); it != bySender.end(); ++it) {
            QVERIFY(isBot(it.key()));
            // Each sender's numbers must run without gaps from its first one: 5,6,7 passes, 5,7
            // fails.
            for (int i = 0; i < it->size(); ++i)
                QCOMPARE(it->at(i), it->first() + i); // in order, nothing lost
        }
        QVERIFY(custom > 0);
        QVERIFY(fanClub > 0);
    }

    // The control call changes the count at run time and refuses bad values.
    void controlChangesTheBots()
    {
        YSimBotSettings s;
        s.count = 4;
        // All rates are zero, so the bots stay quiet and only their count is tested.
        s.chatPerMinute = s.giftPerMinute = s.stampPerMinute = s.screenPerMinute = s.micPerMinute = 0;
        s.pollMs = 100;
        QVERIFY(m_bots->start(s, QStringLiteral(YANTO_SIM_PROTOKEY_FILE)));
        openRoom();
        QTRY_COMPARE_WITH_TIMEOUT(botsInRoom().size(), 4, 20000);

        int status = 0;
        QJsonObject answer = control("bots", {{"count", 1}}, &status);
        QCOMPARE(status, 200);
        // The answer echoes the settings now in force.
        QCOMPARE(answer.value("settings").toObject().value("count").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(botsInRoom().size(), 1, 20000);

        // A too-large count, wrong value types, a negative rate, a path-like room and a fractional
        // poll interval must each get 400.
        const QList<QJsonObject> bad = {{{"count", 41}}, {{"count", "2"}}, {{"chatPerMinute", -1}},
                                        {{"anchor", 1}}, {{"anchorRoom", "../x"}}, {{"pollMs", 1.5}}};
        for (const QJsonObject &args : bad) {
            control("bots", args, &status);
            QCOMPARE(status, 400);
        }
        // The refused calls leave the count at 1.
        QCOMPARE(m_bots->settings().count, 1);

        control("bots", {{"count", 2}}, &status);
        QCOMPARE(status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(botsInRoom().size(), 2, 20000);

        // Lowered while the new ones' entries are still unanswered (the server has
        // them in the room already): none stays behind there.
        control("delay", {{"target", "RoomCmd.enter"}, {"ms", 2000}}, &status);
        QCOMPARE(status, 200);
        control("bots", {{"count", 4}}, &status);
        QTRY_COMPARE_WITH_TIMEOUT(botsInRoom().size(), 4, 20000);
        control("bots", {{"count", 1}}, &status);
        QCOMPARE(status, 200);
        control("delay", {{"target", "RoomCmd.enter"}, {"ms", 0}}, &status);
        QTRY_COMPARE_WITH_TIMEOUT(botsInRoom().size(), 1, 20000);
        // 2.5 s outlasts the 2 s delay, so an entry answered late would show up here as an extra
        // bot.
        QTest::qWait(2500);
        QCOMPARE(botsInRoom().size(), 1);
    }

    // The anchor bot goes on air in its channel (nobody hosts there) and a viewer
    // who joins sees its camera.
    void anchorBotStreamsInItsChannel()
    {
        YSimBotSettings s;
        s.anchor = true;
        s.anchorRoom = QStringLiteral("30002");
        s.pollMs = 100;
        QVERIFY(m_bots->start(s, QStringLiteral(YANTO_SIM_PROTOKEY_FILE)));
        // Polls the first bot's onAir flag in the status for up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(m_bots->status().value("bots").toArray().at(0).toObject().value("onAir").toBool(),
                                 20000);
        SimHttpClient http(m_sim->ports().business);
        SimAnswer logon;
        const QString viewer = http.signIn("viewer04", "viewer123", nullptr, &logon);
        UserResp::logonResp resp;
        QVERIFY(logon.as(&resp));
        RoomCmd::enter enter;
        enter.set_roomid("30002");
        QCOMPARE(int(http.post("RoomCmd.enter", enter).state), 1);
        LiveSdkClient client(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_sim->ports().live)));
        client.login(viewer, QString::fromStdString(resp.tlssig()));
        QTRY_VERIFY(client.probe.has("login:ok"));
        client.createRoom("30002", "livePcUser");
        QTRY_VERIFY(client.probe.has("room:ok"));
        QTRY_VERIFY(client.probe.statusCount() >= 1);
        // The first status must be exactly the pair of 3 and a one-element list holding an id with
        // the bot prefix.
        QCOMPARE(client.probe.takeStatuses().first(), (QPair<int, QStringList>{3, {QStringLiteral("10020100")}}));
    }

    // Chat keeps to its rate; gifts stay within the balance.
    void ratesAndBalancesAreKept()
    {
        YSimBotSettings s;
        s.count = 2;
        s.chatPerMinute = 60;
        s.giftPerMinute = 600;
        s.stampPerMinute = s.screenPerMinute = s.micPerMinute = 0;
        s.pollMs = 100;
        // Enough for a few cheap gifts only.
        for (const char *bot : {"10020001", "10020002"})
            control("balance", {{"userId", bot}, {"diamonds", 7}, {"ingots", 0}});
        QVERIFY(m_bots->start(s, QStringLiteral(YANTO_SIM_PROTOKEY_FILE)));
        openRoom();
        QTRY_COMPARE_WITH_TIMEOUT(botsInRoom().size(), 2, 20000);
        // Chat from before the wait is discarded, so only the five-second window is counted.
        m_anchor->probe.takeChats();
        QTest::qWait(5000);
        const int lines = m_anchor->probe.takeChats().size();
        // Two bots at one line a second each for five seconds.
        QVERIFY2(lines >= 7 && lines <= 13, qPrintable(QString::number(lines)));

        int gifts = 0;
        for (const QJsonValue &v : m_bots->status().value("bots").toArray())
            gifts += v.toObject().value("giftsSent").toInt();
        // At least two gifts in all; after them, each balance must be non-negative and below the
        // starting 7, so something was spent and nothing overdrawn.
        QVERIFY(gifts >= 2);
        for (const char *bot : {"10020001", "10020002"}) {
            const QJsonObject b = control("balance", {{"userId", bot}});
            QVERIFY(b.value("diamonds").toDouble() >= 0);
            QVERIFY(b.value("diamonds").toDouble() < 7);
        }
        // Spent: no more gifts however long they stay.
        QTest::qWait(1000);
        // Gift totals taken 1.5 s apart must match once both bots have spent their diamonds.
        int later = 0;
        for (const QJsonValue &v : m_bots->status().value("bots").toArray())
            later += v.toObject().value("giftsSent").toInt();
        QTest::qWait(1500);
        int last = 0;
        for (const QJsonValue &v : m_bots->status().value("bots").toArray())
            last += v.toObject().value("giftsSent").toInt();
        QCOMPARE(last, later);
    }
};

QTEST_GUILESS_MAIN(TestSimBots)
#include "tst_simbots.moc"
