// The whole program end to end: YantoLive processes under a private X display,
// yanto-sim with its bots, everything driven and read through the test driver.

#include "support/YE2eHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kOwnRoom = QStringLiteral("LP10010001");
const QString kAnchorId = QStringLiteral("10010001");

bool hasBotLine(const QStringList &texts)
{
    static const QRegularExpression numbered(QStringLiteral(" #\\d+$"));
    for (const QString &t : texts)
        if (numbered.match(t).hasMatch())
            return true;
    return false;
}

// An entry under a marker name to the anchor's broadcast connection: once it
// shows, everything sent to that connection before it has been handled.
bool sendEntry(YSimProcess &sim, const QString &nickName)
{
    const QJsonObject entry{{"userId", "10010104"}, {"nickName", nickName}, {"onlineNum", 4}};
    return sim.control("broadcast", {{"userId", kAnchorId}, {"name", "RoomResult.EnterRoomBroadcast"},
                                     {"message", entry}})
               .value("count").toInt() >= 1;
}

int countOf(const QString &text, const QString &what)
{
    return text.count(what);
}

} // namespace

class TestE2eLive : public QObject
{
    Q_OBJECT

private:
    YXvfb m_x;

    // The bots take part at a pace that shows within a test's patience.
    static void brisk(YSimProcess &sim)
    {
        sim.control("bots", {{"chatPerMinute", 30}, {"giftPerMinute", 3}, {"screenPerMinute", 2},
                             {"micPerMinute", 0}, {"pollMs", 300}});
    }

    // anchor01 signed in and in the own room, opened through the options panel.
    static bool openOwnRoom(YClientProcess &client)
    {
        YDriverClient &d = client.driver;
        if (!client.openLiveOptions())
            return false;
        d.click("radioButton_independMode");
        d.type("lineEdit_liveTitle", QStringLiteral("端到端测试"));
        d.click("pushButton_openLive");
        return waitUntil([&] { return d.visible("pushButton_closeLive"); }, 30000);
    }

    static void expectCleanExit(YClientProcess &client)
    {
        const QString report = client.sanitizerReport();
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(!e2eDeployDir().isEmpty(), "YANTO_DEPLOY_DIR not set");
        QVERIFY2(m_x.start(&error), qPrintable(error));
    }

    // Sign in as anchor, open the own room, bots come in and chat, leave with
    // the summary, close the window: signed out and the process ends cleanly.
    void anchorOpensOwnRoomWithBots()
    {
        YSimProcess sim;
        QString error;
        QVERIFY2(sim.start({"--bots", "4"}, &error), qPrintable(error));
        brisk(sim);
        YClientProcess client("anchor");
        QVERIFY2(client.start(sim, m_x.display(), &error), qPrintable(error));
        QVERIFY2(client.signIn("anchor01", "anchor123", false), qPrintable(client.driver.lastError()));
        QVERIFY(openOwnRoom(client));
        YDriverClient &d = client.driver;

        QVERIFY(waitUntil([&] {
            int bots = 0;
            for (const QString &m : sim.roomMembers(kOwnRoom))
                bots += m.startsWith(QLatin1String("100200")) ? 1 : 0;
            return bots == 4;
        }, 30000));
        QVERIFY2(waitUntil([&] { return hasBotLine(d.texts("widget_liveRoomChat")); }, 30000),
                 qPrintable(d.texts("widget_liveRoomChat").join('\n')));
        QVERIFY(waitUntil([&] { return d.items("listView_members").size() >= 4; }, 30000));
        QVERIFY(d.dialogs().isEmpty());
        // Time for the bots to fill the feeds.
        QVERIFY2(e2eScreenshot(d, {{"class", "YLivePanel"}}, "e2e_own_room_with_bots.png", 6000, &error),
                 qPrintable(error));

        QVERIFY(d.click("pushButton_closeLive"));
        QVERIFY(waitUntil([&] { return d.call("find", {{"class", "YOverLiveTotalInfo"}})
                                           .value("widget").toObject().value("visible").toBool(); }, 20000));
        QVERIFY(waitUntil([&] { return !sim.roomMembers(kOwnRoom).contains(kAnchorId); }, 10000));

        QVERIFY(d.click("pushButton_close", {{"window", "YLivePanel"}}));
        QVERIFY(client.waitExit(30000));
        QCOMPARE(client.exitCode(), 0);
        expectCleanExit(client);
    }

    // Faults during sign-in: a clear box, the login window ready for another try.
    void signInFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("server down") << "down" << QStringLiteral("网络错误");
        QTest::newRow("HTTP 500") << "500" << QStringLiteral("网络错误");
        QTest::newRow("table 404") << "404" << QString();
        QTest::newRow("stalled past 15 s") << "stall" << QStringLiteral("网络错误");
    }
    void signInFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        YSimProcess sim;
        QString error;
        QVERIFY2(sim.start({}, &error), qPrintable(error));
        YClientProcess client("faults");
        QVERIFY2(client.start(sim, m_x.display(), &error), qPrintable(error));
        if (fault == "down")
            sim.stop();
        else if (fault == "500")
            sim.control("fail", {{"target", "UserCmd.login"}, {"status", 500}, {"count", 1}});
        else if (fault == "404")
            sim.control("fail", {{"target", "/app/data/"}, {"status", 404}, {"count", 1}});
        else
            sim.control("delay", {{"target", "UserCmd.login"}, {"ms", 20000}, {"count", 1}});
        const bool entered = client.signIn("anchor01", "anchor123", false, fault == "stall" ? 40000 : 20000);
        YDriverClient &d = client.driver;
        {
            QVERIFY(!entered);
            QVERIFY(waitUntil([&] { return !d.dialogs().isEmpty(); }, 30000));
            const QJsonObject box = d.dialogs(true).first().toObject();
            QCOMPARE(box.value("title").toString(), QStringLiteral("登录Yanto失败"));
            if (!text.isEmpty())
                QVERIFY2(box.value("text").toString().contains(text), qPrintable(box.value("text").toString()));
            QVERIFY(waitUntil([&] { return d.property("pushButton_login", "enabled").toBool(); }, 5000));
            QVERIFY(client.running());
        }
        client.terminate();
        expectCleanExit(client);
    }

    // In the room: the broadcast connection dropped comes back within 5 s
    // ("logonTcp" again) and room events still arrive; the relay dropped ends
    // the room with its box; a second sign-in elsewhere forces this one off.
    void connectionFaultsInTheRoom()
    {
        YSimProcess sim;
        QString error;
        QVERIFY2(sim.start({"--bots", "2"}, &error), qPrintable(error));
        brisk(sim);
        YClientProcess client("room-faults");
        QVERIFY2(client.start(sim, m_x.display(), &error), qPrintable(error));
        QVERIFY(client.signIn("anchor01", "anchor123", false));
        QVERIFY(openOwnRoom(client));
        YDriverClient &d = client.driver;

        // Each connection of the broadcast channel logs on with "logonTcp".
        const QString connected = QStringLiteral("YantoServerBroadCast连接成功");
        const int logons = countOf(client.logText(), connected);
        QVERIFY(sim.control("drop-broadcast", {{"userId", kAnchorId}}).value("count").toInt() >= 1);
        // The channel retries every 5 s; the new connection follows right after.
        QVERIFY2(waitUntil([&] { return countOf(client.logText(), connected) > logons; }, 6500),
                 "no new broadcast connection within the 5 s retry");
        // A bot's leave and entry after the reconnection still reach the window.
        const int before = d.texts("widget_publicMsg").size();
        sim.control("bots", {{"count", 1}});
        sim.control("bots", {{"count", 2}});
        QVERIFY(waitUntil([&] { return d.texts("widget_publicMsg").size() > before; }, 20000));

        // Undecodable, unknown and short frames are dropped without harm: an
        // entry sent after them still reaches the feed. Only the undecodable
        // payload is reported, in the error box (shown once its frame is handled).
        d.dialogs(true);
        for (const QJsonObject &args : {QJsonObject{{"userId", kAnchorId}, {"kind", "payload"}},
                                        QJsonObject{{"userId", kAnchorId}, {"kind", "length"}}})
            QVERIFY(sim.control("malformed-frame", args).value("count").toInt() >= 1);
        QVERIFY(sim.control("unknown-frame", {{"userId", kAnchorId}}).value("count").toInt() >= 1);
        const QString marker = QStringLiteral("坏帧之后");
        QVERIFY(sendEntry(sim, marker));
        const QString undecodable = QStringLiteral("反序列化失败，请开发人员检查通讯或代码。");
        QVERIFY2(waitUntil([&] {
            return !d.texts("widget_publicMsg").filter(marker).isEmpty() && !d.dialogs().isEmpty();
        }, 15000), qPrintable(d.texts("widget_publicMsg").join('|') + " / " + QJsonDocument(d.dialogs()).toJson()));
        const QJsonArray boxes = d.dialogs(true);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().toObject().value("title").toString(), QStringLiteral("错误"));
        QCOMPARE(boxes.first().toObject().value("text").toString(), undecodable);
        QVERIFY(client.running());
        QVERIFY(d.visible("pushButton_closeLive"));

        // The session runs out: the next request answers state 3, the program
        // signs on again without a word and is back in its room.
        const int logonsBefore = countOf(client.logText(), QStringLiteral("Send( \"UserCmd.logon\" )"));
        QVERIFY(sim.control("expire-session", {{"userId", kAnchorId}}).value("count").toInt() >= 1);
        QVERIFY2(waitUntil([&] { return countOf(client.logText(), QStringLiteral("Send( \"UserCmd.logon\" )")) > logonsBefore; },
                           45000),
                 "no re-logon after the session ran out");
        QVERIFY(waitUntil([&] { return sim.roomMembers(kOwnRoom).contains(kAnchorId); }, 15000));
        // Room events reach the window again, and nothing of the re-logon was shown by then.
        QVERIFY(waitUntil([&] { return sendEntry(sim, QStringLiteral("重登之后"))
                                    && !d.texts("widget_publicMsg").filter(QStringLiteral("重登之后")).isEmpty(); },
                          20000, 1000));
        QVERIFY(sim.roomMembers(kOwnRoom).contains(kAnchorId));
        QVERIFY2(d.dialogs().isEmpty(), qPrintable(QJsonDocument(d.dialogs()).toJson()));
        QVERIFY(d.visible("pushButton_closeLive"));

        QCOMPARE(sim.control("live-drop", {{"userId", kAnchorId}}).value("ok").toBool(), true);
        QVERIFY(waitUntil([&] { return client.showedBox(QStringLiteral("连接断开，已强制退出房间")); }, 15000));
        QVERIFY(waitUntil([&] { return !sim.roomMembers(kOwnRoom).contains(kAnchorId); }, 15000));
        // Back in the closed state, and one relay drop does not end live streaming:
        // "开始直播" goes live again.
        QVERIFY(waitUntil([&] { return d.visible("pushButton_openLiveOption"); }, 10000));
        QVERIFY(!d.visible("pushButton_closeLive"));
        d.dialogs(true);
        QVERIFY(openOwnRoom(client));
        QVERIFY(waitUntil([&] { return sim.roomMembers(kOwnRoom).contains(kAnchorId); }, 10000));
        QVERIFY2(d.dialogs().isEmpty(), qPrintable(QJsonDocument(d.dialogs()).toJson()));
        QVERIFY(client.running());
        client.terminate();
        expectCleanExit(client);
    }

    // With every request failing the user still gets out: each click answers at
    // once, "退出房间" leaves with a short notice, and closing the window ends the
    // program within the sign-out's wait.
    void everyRequestFailingInTheRoom()
    {
        YSimProcess sim;
        QString error;
        QVERIFY2(sim.start({}, &error), qPrintable(error));
        YClientProcess client("all-failing");
        QVERIFY2(client.start(sim, m_x.display(), &error), qPrintable(error));
        QVERIFY(client.signIn("anchor01", "anchor123", false));
        QVERIFY(openOwnRoom(client));
        YDriverClient &d = client.driver;
        d.dialogs(true);
        sim.control("fail", {{"target", "*"}, {"status", 500}, {"count", -1}});

        QElapsedTimer click;
        click.start();
        QVERIFY(d.click("pushButton_closeLive"));
        QVERIFY2(click.elapsed() < 500, qPrintable(QString::number(click.elapsed())));
        QVERIFY(waitUntil([&] { return client.showedBox(QStringLiteral("服务器未响应，已在本机退出房间")); }, 10000));
        QVERIFY(!d.visible("pushButton_closeLive"));
        click.restart();
        QVERIFY(d.click("pushButton_close", {{"window", "YLivePanel"}}));
        QVERIFY2(click.elapsed() < 500, qPrintable(QString::number(click.elapsed())));
        QVERIFY(client.waitExit(10000));
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(!client.showedBox(QStringLiteral("请先退出直播间")));
        expectCleanExit(client);
    }

    // The window closed while "开始直播" is on its way: the program ends and leaves
    // no room open on the server.
    void windowClosedDuringTheOpen()
    {
        YSimProcess sim;
        QString error;
        QVERIFY2(sim.start({}, &error), qPrintable(error));
        YClientProcess client("close-opening");
        QVERIFY2(client.start(sim, m_x.display(), &error), qPrintable(error));
        QVERIFY(client.signIn("anchor01", "anchor123", false));
        YDriverClient &d = client.driver;
        QVERIFY(client.openLiveOptions());
        sim.control("delay", {{"target", "LiveRoomCmd.setMirror"}, {"ms", 3000}, {"count", 1}});
        d.click("radioButton_independMode");
        d.click("pushButton_openLive");
        QVERIFY(waitUntil([&] { return sim.roomMembers(kOwnRoom).contains(kAnchorId); }, 10000));
        QVERIFY(d.click("pushButton_close", {{"window", "YLivePanel"}}));
        QVERIFY(client.waitExit(15000));
        QCOMPARE(client.exitCode(), 0);
        QVERIFY(!sim.roomMembers(kOwnRoom).contains(kAnchorId));
        QVERIFY(sim.offline(kAnchorId));
        expectCleanExit(client);
    }

    // The simulator killed mid-room and started again on the same ports with its
    // store: the window says the room is gone and shows the closed state at once,
    // the server side of the leave follows once the simulator is back, and then
    // everything works again (broadcasts, live SDK, the next open, signing out).
    void simulatorRestartMidRoom()
    {
        QTemporaryDir data;
        YSimProcess sim;
        QString error;
        QVERIFY2(sim.start({}, &error, data.path()), qPrintable(error));
        YClientProcess client("restart");
        QVERIFY2(client.start(sim, m_x.display(), &error), qPrintable(error));
        QVERIFY(client.signIn("anchor01", "anchor123", false));
        QVERIFY(openOwnRoom(client));
        YDriverClient &d = client.driver;
        const YSimPortsSeen ports = sim.ports();
        sim.kill();
        QVERIFY(waitUntil([&] { return client.showedBox(QStringLiteral("连接断开，已强制退出房间")); }, 15000));
        QVERIFY(waitUntil([&] { return d.visible("pushButton_openLiveOption"); }, 10000));
        QVERIFY(!d.visible("pushButton_closeLive"));

        QVERIFY2(sim.start({}, &error, data.path(), ports), qPrintable(error));
        QVERIFY(client.running());
        // The store kept the membership; the retried leave ends it.
        QVERIFY(waitUntil([&] { return !sim.roomMembers(kOwnRoom).contains(kAnchorId); }, 30000));
        QVERIFY(waitUntil([&] { return sim.control("online", {{"userId", kAnchorId}}).value("relay").toBool(); }, 30000));
        d.dialogs(true);
        QVERIFY(openOwnRoom(client));
        QVERIFY(waitUntil([&] { return sendEntry(sim, QStringLiteral("重启之后"))
                                    && !d.texts("widget_publicMsg").filter(QStringLiteral("重启之后")).isEmpty(); },
                          20000, 1000));
        QVERIFY(d.click("pushButton_closeLive"));
        QVERIFY(waitUntil([&] { return !sim.roomMembers(kOwnRoom).contains(kAnchorId); }, 30000));
        QVERIFY(d.click("pushButton_close", {{"window", "YLivePanel"}}));
        QVERIFY(client.waitExit(15000));
        QCOMPARE(client.exitCode(), 0);
        expectCleanExit(client);
    }
};

QTEST_GUILESS_MAIN(TestE2eLive)
#include "tst_e2e_live.moc"
