// A guild channel run by two real programs: a host and an anchor meet in one
// channel with the simulator's bots, the host moderates, kicks the anchor, and
// a second sign-in elsewhere forces a program off.

#include "support/YE2eHarness.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

const QString kChannel = QStringLiteral("30001");
const QString kGuildName = QStringLiteral("星光公会");
const QString kChannelName = QStringLiteral("星光一频道");
const QString kHostId = QStringLiteral("10010003");
const QString kAnchorId = QStringLiteral("10010001");
const QString kAnchorNick = QStringLiteral("小燕子");
const QString kBotPrefix = QStringLiteral("100200");
const QString kUserIdRole = QStringLiteral("1"); // the member model's user id, as the driver numbers roles

QJsonObject roomState(YSimProcess &sim, const QString &roomId)
{
    for (const QJsonValue &room : sim.control("live-rooms").value("rooms").toArray())
        if (room.toObject().value("roomId").toString() == roomId)
            return room.toObject();
    return {};
}

bool anyContains(const QStringList &texts, const QString &part)
{
    for (const QString &t : texts)
        if (t.contains(part))
            return true;
    return false;
}

int rowOf(const QJsonArray &items, const QString &key, const QString &value)
{
    for (int row = 0; row < items.size(); ++row)
        if (items.at(row).toObject().value(key).toString() == value)
            return row;
    return -1;
}

QStringList memberIds(YDriverClient &d)
{
    QStringList ids;
    for (const QJsonValue &item : d.items("listView_members"))
        ids << item.toObject().value(kUserIdRole).toString();
    return ids;
}

// The guild and then the channel in the visible choosing panel.
bool chooseChannel(YDriverClient &d)
{
    int row = -1;
    if (!waitUntil([&] { return (row = rowOf(d.items("listWidget_union"), "display", kGuildName)) >= 0; }, 20000))
        return false;
    d.click("listWidget_union", {{"row", row}});
    if (!waitUntil([&] { return (row = rowOf(d.items("listWidget_channel"), "display", kChannelName)) >= 0; }, 10000))
        return false;
    d.click("listWidget_channel", {{"row", row}});
    return true;
}

bool waitInRoom(YDriverClient &d, YSimProcess &sim, const QString &userId)
{
    return waitUntil([&] { return d.visible("pushButton_closeLive") && sim.roomMembers(kChannel).contains(userId); },
                     30000);
}

// The host's "开始直播" leads to its channels; it enters and takes the host seat.
bool hostJoinsAndTakesSeat(YClientProcess &host, YSimProcess &sim)
{
    YDriverClient &d = host.driver;
    if (!d.click("pushButton_openLiveOption") || !waitUntil([&] { return d.visible("pushButton_hosterJoinRoom"); }, 20000)
        || !chooseChannel(d)
        || !waitUntil([&] { return d.property("pushButton_hosterJoinRoom", "enabled").toBool(); }, 5000))
        return false;
    d.click("pushButton_hosterJoinRoom");
    if (!waitInRoom(d, sim, kHostId) || !waitUntil([&] { return d.visible("label_hostAvatar"); }, 10000))
        return false;
    d.click("label_hostAvatar");
    return waitUntil([&] { return roomState(sim, kChannel).value("hostId").toString() == kHostId; }, 15000);
}

// The anchor's options panel in guild mode, then the channel.
bool anchorJoins(YClientProcess &anchor, YSimProcess &sim)
{
    YDriverClient &d = anchor.driver;
    if (!anchor.openLiveOptions())
        return false;
    d.click("radioButton_unionMode");
    d.click("pushButton_openLive");
    if (!waitUntil([&] { return d.visible("pushButton_openUnionLive"); }, 20000) || !chooseChannel(d)
        || !waitUntil([&] { return d.property("pushButton_openUnionLive", "enabled").toBool(); }, 5000))
        return false;
    d.click("pushButton_openUnionLive");
    return waitInRoom(d, sim, kAnchorId);
}

// Right-clicks and waits for the menu (the member menu opens once the user's
// details arrive); its entries, empty when none opened.
QStringList openMenu(YDriverClient &d, const QJsonObject &target)
{
    QJsonObject args = target;
    args.insert("button", "right");
    QStringList entries;
    // Once in a while (a loaded machine) no menu came of the first click; a user clicks again.
    for (int attempt = 0; attempt < 2 && entries.isEmpty(); ++attempt) {
        if (attempt > 0)
            QWARN("no menu after a right click; clicking again");
        if (!d.call("click", args).value("ok").toBool())
            return {};
        waitUntil([&] { return !(entries = d.menuItems()).isEmpty(); }, 10000);
    }
    return entries;
}

QStringList openMemberMenu(YDriverClient &d, const QString &userId)
{
    const int row = rowOf(d.items("listView_members"), kUserIdRole, userId);
    if (row < 0)
        return {};
    return openMenu(d, {{"name", "listView_members"}, {"row", row}});
}

// Chooses an entry, then (for a sub-menu) one of its entries.
bool choose(YDriverClient &d, const QStringList &path)
{
    for (int i = 0; i < path.size(); ++i) {
        if (i > 0 && !waitUntil([&] { return d.menuItems().contains(path.at(i)); }, 5000))
            return false;
        if (!d.triggerMenu(path.at(i)))
            return false;
    }
    return waitUntil([&] { return d.menuItems().isEmpty(); }, 5000);
}

// The test-pattern camera's bars (75 % colours) somewhere in the video area:
// yellow, cyan, magenta and blue each found on a grid of samples.
bool showsTestPattern(YDriverClient &d, const QString &render)
{
    QSize size;
    d.pixels(render, {}, &size);
    if (size.isEmpty())
        return false;
    QList<QPoint> grid;
    for (int y = 1; y < 16; ++y)
        for (int x = 1; x < 40; ++x)
            grid << QPoint(size.width() * x / 40, size.height() * y / 16);
    bool yellow = false, cyan = false, magenta = false, blue = false;
    for (const QString &name : d.pixels(render, grid)) {
        const QColor c(name);
        const bool r = c.red() > 130, g = c.green() > 130, b = c.blue() > 130;
        const bool r0 = c.red() < 90, g0 = c.green() < 90, b0 = c.blue() < 90;
        yellow |= r && g && b0;
        cyan |= r0 && g && b;
        magenta |= r && g0 && b;
        blue |= r0 && g0 && b;
    }
    return yellow && cyan && magenta && blue;
}

bool sendChat(YDriverClient &d, const QString &line)
{
    return d.type("textEdit_editMsg", line) && d.click("pushButton_sendMsg");
}

bool hasGiftLine(YDriverClient &d)
{
    const QStringList events = d.texts("widget_publicMsg");
    return anyContains(events, QStringLiteral("送出了")) || anyContains(events, QStringLiteral("送给"));
}

// Leaves the room and closes the window: signed out, the process ends.
bool leaveAndClose(YClientProcess &client)
{
    YDriverClient &d = client.driver;
    if (d.visible("pushButton_closeLive")) {
        d.click("pushButton_closeLive");
        if (!waitUntil([&] { return d.visible("pushButton_openLiveOption"); }, 30000))
            return false;
    }
    return d.click("pushButton_close", {{"window", "YLivePanel"}}) && client.waitExit(30000)
        && client.exitCode() == 0;
}

QString dump(const QJsonArray &a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

} // namespace

class TestE2eGuild : public QObject
{
    Q_OBJECT

private:
    YXvfb m_x;
    // The host and the anchor of the moderation cases stay from one case to the next.
    std::unique_ptr<YSimProcess> m_sim;
    std::unique_ptr<YClientProcess> m_host;
    std::unique_ptr<YClientProcess> m_anchor;

    static void expectCleanExit(YClientProcess &client)
    {
        const QString report = client.sanitizerReport();
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }

    // A simulator (with `bots` viewer bots, quiet until asked) and the two
    // programs signed in and in the channel, the host in its seat.
    void meetInChannel(int bots)
    {
        QString error;
        m_sim = std::make_unique<YSimProcess>();
        QVERIFY2(m_sim->start({"--bots", QString::number(bots)}, &error), qPrintable(error));
        m_sim->control("bots", {{"chatPerMinute", 20}, {"giftPerMinute", 0}, {"stampPerMinute", 0},
                                {"screenPerMinute", 0}, {"micPerMinute", 0}, {"pollMs", 300}});
        m_host = std::make_unique<YClientProcess>("host");
        m_anchor = std::make_unique<YClientProcess>("anchor");
        QVERIFY2(m_host->start(*m_sim, m_x.display(), &error), qPrintable(error));
        QVERIFY2(m_anchor->start(*m_sim, m_x.display(), &error), qPrintable(error));
        QVERIFY2(m_host->signIn("host01", "host123", true), qPrintable(m_host->driver.lastError()));
        QVERIFY2(m_anchor->signIn("anchor01", "anchor123", false), qPrintable(m_anchor->driver.lastError()));
        QVERIFY2(hostJoinsAndTakesSeat(*m_host, *m_sim), qPrintable(QJsonDocument(roomState(*m_sim, kChannel)).toJson()));
        QVERIFY(anchorJoins(*m_anchor, *m_sim));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(!e2eDeployDir().isEmpty(), "YANTO_DEPLOY_DIR not set");
        QVERIFY2(m_x.start(&error), qPrintable(error));
    }

    // The host puts the queued anchor on air; video, chat and a bot's gift
    // reach both windows; the host mutes and kicks bots; both sign out.
    void hostAndAnchorRunTheChannel()
    {
        meetInChannel(3);
        YSimProcess &sim = *m_sim;
        YDriverClient &host = m_host->driver;
        YDriverClient &anchor = m_anchor->driver;

        // In approval mode the anchor's queueing is an application: the host's
        // row menu approves it first, then the row is a queued one that goes on air.
        QCOMPARE(sim.control("room-mode", {{"roomId", kChannel}, {"mode", 6}}).value("ok").toBool(), true);
        QVERIFY2(waitUntil([&] { return m_anchor->showedBox(QStringLiteral("房间状态改变为审批模式"))
                                        && m_host->showedBox(QStringLiteral("房间状态改变为审批模式")); }, 15000),
                 qPrintable(dump(anchor.dialogs()) + dump(host.dialogs())));
        host.dialogs(true);
        QVERIFY(waitUntil([&] { return anchor.visible("pushButton_unionLiveButton"); }, 10000));
        QVERIFY(anchor.click("pushButton_unionLiveButton"));
        QVERIFY2(waitUntil([&] { return host.texts("widget_liveOrderList").contains(kAnchorNick); }, 20000),
                 qPrintable(host.texts("widget_liveOrderList").join('|')));
        const QJsonObject row{{"class", "YLiveListItem"}, {"window", "YLivePanel"}, {"withText", kAnchorNick}};
        QStringList entries = openMenu(host, row);
        QVERIFY2(entries.contains(QStringLiteral("同意")) && !entries.contains(QStringLiteral("上播")),
                 qPrintable(entries.join('|')));
        QVERIFY(choose(host, {QStringLiteral("同意")}));
        QVERIFY(waitUntil([&] {
            entries = openMenu(host, row);
            if (entries.contains(QStringLiteral("上播")))
                return true;
            host.call("menu", {{"close", true}});
            return false;
        }, 20000));
        QVERIFY2(!entries.contains(QStringLiteral("同意")), qPrintable(entries.join('|')));
        QVERIFY(choose(host, {QStringLiteral("上播")}));
        // The anchor's window asks; the driver answers yes, as Enter would.
        QVERIFY2(waitUntil([&] { return roomState(sim, kChannel).value("onAirId").toString() == kAnchorId; }, 20000),
                 qPrintable(QJsonDocument(roomState(sim, kChannel)).toJson()));
        QVERIFY(m_anchor->showedBox(QStringLiteral("主持人要抱你上播，是否同意？")));
        QVERIFY(waitUntil([&] { return anchor.text("pushButton_unionLiveButton").remove(' ') == QStringLiteral("下播"); },
                          10000));

        // Video: the host sees the anchor's test pattern; the anchor its own picture on air.
        QVERIFY2(waitUntil([&] { return showsTestPattern(host, "widget_camera"); }, 30000),
                 qPrintable(host.pixels("widget_camera", {{100, 100}}).join(',')));
        QVERIFY(waitUntil([&] { return showsTestPattern(anchor, "widget_camera"); }, 30000));

        // Each one's chat line in the other's window.
        // Without spaces: the window takes whitespace out of what it sends.
        const QString hostLine = QStringLiteral("主持人来了guild-e2e");
        const QString anchorLine = QStringLiteral("Hello_from_the_anchor主播");
        QVERIFY(sendChat(host, hostLine));
        QVERIFY(sendChat(anchor, anchorLine));
        QVERIFY(waitUntil([&] { return anyContains(anchor.texts("widget_liveRoomChat"), hostLine); }, 20000));
        QVERIFY(waitUntil([&] { return anyContains(host.texts("widget_liveRoomChat"), anchorLine); }, 20000));

        // The bots send gifts to the anchor on air and ask for the microphone.
        sim.control("bots", {{"giftPerMinute", 30}, {"micPerMinute", 30}});
        QVERIFY2(waitUntil([&] { return hasGiftLine(host) && hasGiftLine(anchor); }, 30000),
                 qPrintable(host.texts("widget_publicMsg").join('|')));
        QVERIFY(waitUntil([&] { return !host.texts("widget_micListCantainer").isEmpty(); }, 30000));
        // The bots' own chat lines end in their number.
        const QRegularExpression botLine(QStringLiteral(" #\\d+$"));
        QVERIFY(waitUntil([&] { return !host.texts("widget_liveRoomChat").filter(botLine).isEmpty(); }, 30000));
        sim.control("bots", {{"giftPerMinute", 0}, {"micPerMinute", 0}});
        QString error;
        QVERIFY2(e2eScreenshot(host, {{"class", "YLivePanel"}}, "e2e_guild_host.png", 2000, &error),
                 qPrintable(error));

        // Moderation from the member list: every bot in it first.
        QStringList bots;
        QVERIFY(waitUntil([&] {
            bots = memberIds(host).filter(QRegularExpression(QStringLiteral("^") + kBotPrefix));
            return bots.size() == 3;
        }, 30000));
        const QString muted = bots.at(0);
        const QString kicked = bots.at(1);
        QStringList menu = openMemberMenu(host, muted);
        QVERIFY2(menu.contains(QStringLiteral("禁言")), qPrintable(menu.join('|')));
        QVERIFY(choose(host, {QStringLiteral("禁言")}));
        // The next right click offers the unmute once the server has the mute.
        QVERIFY(waitUntil([&] {
            const QStringList now = openMemberMenu(host, muted);
            host.call("menu", {{"close", true}});
            return now.contains(QStringLiteral("解除禁言"));
        }, 20000));

        menu = openMemberMenu(host, kicked);
        QVERIFY2(menu.contains(QStringLiteral("踢出直播间")),
                 qPrintable(menu.join('|') + " / " + host.lastError() + " / " + memberIds(host).join(',')));
        QVERIFY(choose(host, {QStringLiteral("踢出直播间"), QStringLiteral("5分钟内不许进入")}));
        QVERIFY(waitUntil([&] { return !memberIds(host).contains(kicked); }, 15000));
        QVERIFY(waitUntil([&] { return !sim.roomMembers(kChannel).contains(kicked); }, 15000));
        QVERIFY(memberIds(host).contains(muted));
        QVERIFY2(host.dialogs().isEmpty(), qPrintable(dump(host.dialogs())));

        // The anchor goes off air. Back in free mode its queueing needs no
        // approval: the host's row offers the air at once.
        QVERIFY(anchor.click("pushButton_unionLiveButton"));
        QVERIFY(waitUntil([&] { return anchor.text("pushButton_unionLiveButton").remove(' ') == QStringLiteral("排麦"); },
                          15000));
        QVERIFY(waitUntil([&] { return !host.texts("widget_liveOrderList").contains(kAnchorNick); }, 15000));
        QCOMPARE(sim.control("room-mode", {{"roomId", kChannel}, {"mode", 0}}).value("ok").toBool(), true);
        QVERIFY(waitUntil([&] { return m_anchor->showedBox(QStringLiteral("房间状态改变为自由模式")); }, 15000));
        QVERIFY(anchor.click("pushButton_unionLiveButton"));
        QVERIFY2(waitUntil([&] { return host.texts("widget_liveOrderList").contains(kAnchorNick); }, 20000),
                 qPrintable(host.texts("widget_liveOrderList").join('|')));
        entries = openMenu(host, row);
        QVERIFY2(entries.contains(QStringLiteral("上播")) && !entries.contains(QStringLiteral("同意")),
                 qPrintable(entries.join('|')));
        host.call("menu", {{"close", true}});
        QVERIFY(waitUntil([&] { return host.menuItems().isEmpty(); }, 5000));
        // Out of the queue again: a queued anchor may not leave the room.
        QVERIFY(anchor.click("pushButton_unionLiveButton"));
        QVERIFY(waitUntil([&] { return !host.texts("widget_liveOrderList").contains(kAnchorNick); }, 15000));

        // The anchor leaves; the host leaves; both close their windows.
        QVERIFY(leaveAndClose(*m_anchor));
        QVERIFY(leaveAndClose(*m_host));
        QVERIFY(waitUntil([&] { return sim.offline(kHostId) && sim.offline(kAnchorId); }, 15000));
        QVERIFY(!sim.roomMembers(kChannel).contains(kHostId));
        QVERIFY(!sim.roomMembers(kChannel).contains(kAnchorId));
        expectCleanExit(*m_anchor);
        expectCleanExit(*m_host);
    }

    // The host kicks the anchor's program out of the channel: the relay ends
    // its live room, so the anchor's window says the connection ended and
    // leaves with the period's summary; accepting it gives the closed state.
    // The host's member list loses the anchor.
    void kickedByTheHost()
    {
        meetInChannel(0);
        YSimProcess &sim = *m_sim;
        YDriverClient &host = m_host->driver;
        YDriverClient &anchor = m_anchor->driver;
        QVERIFY(waitUntil([&] { return memberIds(host).contains(kAnchorId); }, 15000));
        const QStringList menu = openMemberMenu(host, kAnchorId);
        QVERIFY2(menu.contains(QStringLiteral("踢出直播间")), qPrintable(menu.join('|')));
        QVERIFY(choose(host, {QStringLiteral("踢出直播间"), QStringLiteral("5分钟内不许进入")}));

        QVERIFY(waitUntil([&] { return !sim.roomMembers(kChannel).contains(kAnchorId); }, 15000));
        QVERIFY(waitUntil([&] { return !memberIds(host).contains(kAnchorId); }, 15000));
        QVERIFY2(waitUntil([&] { return m_anchor->showedBox(QStringLiteral("连接断开，已强制退出房间")); }, 15000),
                 qPrintable(dump(anchor.dialogs())));
        // A room ended from outside goes straight back to the closed state: no summary.
        QVERIFY(waitUntil([&] { return anchor.visible("pushButton_openLiveOption"); }, 20000));
        QVERIFY(!anchor.visible("pushButton_closeLive"));
        QVERIFY(!anchor.visible("pushButton_restart"));
        QVERIFY(m_anchor->running());
        QCOMPARE(anchor.dialogs().size(), 1);
        // The host is still in its seat.
        QCOMPARE(roomState(sim, kChannel).value("hostId").toString(), kHostId);
    }

    // The host's account signs in from another program while the first is in
    // the channel: the first says so, leaves the room and ends.
    void secondSignInElsewhere()
    {
        QVERIFY(m_sim && m_host && m_host->running());
        YSimProcess &sim = *m_sim;
        QVERIFY(sim.roomMembers(kChannel).contains(kHostId));
        YClientProcess second("host-again");
        QString error;
        QVERIFY2(second.start(sim, m_x.display(), &error), qPrintable(error));
        QVERIFY(second.signIn("host01", "host123", true));

        QVERIFY2(m_host->waitExit(30000), "the program signed in elsewhere did not end");
        QCOMPARE(m_host->exitCode(), 0);
        QVERIFY(m_host->showedBox(QStringLiteral("你的账户已在其他设备上登录")));
        expectCleanExit(*m_host);
        // It left the channel on the way out; the new sign-in is the one online.
        QVERIFY(waitUntil([&] { return !sim.roomMembers(kChannel).contains(kHostId); }, 15000));
        QVERIFY(roomState(sim, kChannel).value("hostId").toString().isEmpty());
        QVERIFY(second.running());
        QVERIFY(second.driver.windowNames().contains(QStringLiteral("YLivePanel")));
        QVERIFY(!sim.offline(kHostId));

        QVERIFY(leaveAndClose(second));
        QVERIFY(leaveAndClose(*m_anchor));
        // The program forced off signs nothing out: its session stays open on the
        // simulator until it runs out, without a connection of its own.
        QVERIFY(waitUntil([&] { return sim.offline(kAnchorId); }, 15000));
        const QJsonObject host = sim.control("online", {{"userId", kHostId}});
        QVERIFY2(host.value("broadcast").toInt() == 0 && !host.value("relay").toBool(),
                 qPrintable(QJsonDocument(host).toJson()));
        expectCleanExit(second);
        expectCleanExit(*m_anchor);
    }

    void cleanupTestCase()
    {
        m_anchor.reset();
        m_host.reset();
        m_sim.reset();
    }
};

QTEST_GUILESS_MAIN(TestE2eGuild)
#include "tst_e2e_guild.moc"
