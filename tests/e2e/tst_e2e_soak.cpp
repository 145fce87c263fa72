// A room with busy bots for a while: memory after warm-up stays put, the event
// loop never stalls long, and no numbered chat line goes missing, neither in
// the window's feed nor at a counting client in the same room.
// Two minutes by default; `tst_e2e_soak --minutes 30` for the long run.

#include "SimTestClient.h"
#include "support/LiveSdkProbe.h"
#include "support/YE2eHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QTest>

#include <algorithm>

#include "UserResp.pb.h"
#include "RoomCmd.pb.h"

namespace {

int g_minutes = 2;
const QString kOwnRoom = QStringLiteral("LP10010001");
constexpr quint32 kOwnRoomNumber = 10010001u | 0x50000000u;
// The targets hold for the long run, whose warm-up lets the caches (pixmaps,
// fonts, the feeds at their limits) fill. The two-minute run in the suite, often
// under the sanitizers, only guards against a runaway: growth or a stall an
// order beyond the targets.
constexpr double kMaxGrowthKb = 5 * 1024;
constexpr double kMaxStallMs = 50;
constexpr double kShortRunGrowthKb = 48 * 1024;
constexpr double kShortRunStallMs = 1500;
constexpr int kLongRunMinutes = 10;

// "line #n" of every chat element, text or custom.
QStringList linesOf(const QList<LiveSdkProbe::Chat> &chats)
{
    QStringList out;
    for (const LiveSdkProbe::Chat &c : chats) {
        for (const auto &elem : c.elems) {
            const QString text = elem.first == 1
                ? QJsonDocument::fromJson(elem.second).object().value("text").toString()
                : QString::fromUtf8(elem.second);
            out << c.sender + QLatin1Char('|') + text;
        }
    }
    return out;
}

} // namespace

class TestE2eSoak : public QObject
{
    Q_OBJECT

private slots:
    void busyRoom()
    {
        YXvfb x;
        QString error;
        QVERIFY2(x.start(&error), qPrintable(error));
        YSimProcess sim;
        QVERIFY2(sim.start({"--bots", "10"}, &error), qPrintable(error));
        sim.control("bots", {{"chatPerMinute", 60}, {"giftPerMinute", 6}, {"screenPerMinute", 3},
                             {"stampPerMinute", 1}, {"micPerMinute", 1}, {"pollMs", 500}});

        YClientProcess client("soak");
        client.smallQuarantine = true;
        QVERIFY2(client.start(sim, x.display(), &error), qPrintable(error));
        YDriverClient &d = client.driver;
        QVERIFY(client.signIn("anchor01", "anchor123", false));
        QVERIFY(d.click("pushButton_openLiveOption"));
        QVERIFY(waitUntil([&] { return d.visible("pushButton_openLive"); }, 20000));
        // The test-pattern camera (entry 0 is the prompt) enables the open button.
        d.call("setProperty", {{"name", "comboBox_camera"}, {"property", "currentIndex"}, {"value", 1}});
        if (!waitUntil([&] { return d.property("pushButton_openLive", "enabled").toBool(); }, 10000))
            QFAIL("no camera to choose");
        d.click("radioButton_independMode");
        d.type("lineEdit_liveTitle", QStringLiteral("长跑"));
        d.click("pushButton_openLive");
        QVERIFY(waitUntil([&] { return d.visible("pushButton_closeLive"); }, 30000));

        // The counting client: viewer01 in the same room.
        SimHttpClient http(sim.ports().business);
        SimAnswer logon;
        const QString viewer = http.signIn("viewer01", "viewer123", nullptr, &logon);
        UserResp::logonResp resp;
        QVERIFY(logon.as(&resp));
        RoomCmd::enter enter;
        enter.set_roomid(kOwnRoom.toStdString());
        QCOMPARE(int(http.post("RoomCmd.enter", enter).state), 1);
        LiveSdkClient counter(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(sim.ports().live)));
        counter.login(viewer, QString::fromStdString(resp.tlssig()));
        QTRY_VERIFY(counter.probe.has("login:ok"));
        counter.createRoom(kOwnRoom, "livePcUser", ilive::AUTH_BITS_ALL, kOwnRoomNumber);
        QTRY_VERIFY(counter.probe.has("room:ok"));

        const qint64 totalMs = qint64(g_minutes) * 60000;
        const qint64 warmUpMs = std::min<qint64>(totalMs / 4, 5 * 60000);
        QStringList heard;
        // Sender id -> numbered lines the feed showed from it. Bots draw their
        // lines from one short list, so the text alone would not say whose it is.
        QHash<QString, QSet<QString>> feed;
        static const QRegularExpression numbered(QStringLiteral("\\S.* #\\d+$"));
        static const QRegularExpression shownId(QStringLiteral("\\((\\d+)\\)"));
        auto sampleFeed = [&] {
            // A message is its header (name, "(id)", time) followed by its text.
            QString sender;
            for (const QString &t : d.texts("widget_liveRoomChat")) {
                if (numbered.match(t).hasMatch()) {
                    if (!sender.isEmpty())
                        feed[sender].insert(t);
                    sender.clear();
                    continue;
                }
                sender.clear();
                for (auto ids = shownId.globalMatch(t); ids.hasNext();)
                    sender = ids.next().captured(1);
            }
        };
        QElapsedTimer clock;
        clock.start();
        double rssAfterWarmUp = -1;
        double rssMax = 0;
        while (clock.elapsed() < totalMs) {
            QTest::qWait(1000);
            sampleFeed();
            heard << linesOf(counter.probe.takeChats());
            if (rssAfterWarmUp < 0 && clock.elapsed() >= warmUpMs)
                rssAfterWarmUp = d.call("stats", {{"reset", true}}).value("rssKb").toDouble();
            if (rssAfterWarmUp >= 0)
                rssMax = std::max(rssMax, d.call("stats").value("rssKb").toDouble());
            QVERIFY2(client.running(), "YantoLive ended during the soak");
        }
        // Stop the talk and let the last lines land.
        sim.control("bots", {{"chatPerMinute", 0}});
        QTest::qWait(3000);
        sampleFeed();
        heard << linesOf(counter.probe.takeChats());
        const QJsonObject stats = d.call("stats");
        const double stallMs = stats.value("maxStallMs").toDouble();
        const double rssEnd = stats.value("rssKb").toDouble();

        // Every bot's numbers without a gap at the counting client.
        QMap<QString, QList<int>> bySender;
        static const QRegularExpression seq(QStringLiteral(" #(\\d+)$"));
        for (const QString &line : heard) {
            const auto m = seq.match(line);
            if (m.hasMatch())
                bySender[line.section(QLatin1Char('|'), 0, 0)] << m.captured(1).toInt();
        }
        int lines = 0;
        for (auto it = bySender.constBegin(); it != bySender.constEnd(); ++it) {
            for (int i = 1; i < it->size(); ++i)
                QVERIFY2(it->at(i) == it->at(i - 1) + 1, qPrintable(QStringLiteral("%1 lost a line after #%2")
                                                                      .arg(it.key()).arg(it->at(i - 1))));
            lines += it->size();
        }
        // And each of them in the window's feed.
        int missing = 0;
        QStringList examples;
        for (const QString &line : heard) {
            const QString sender = line.section(QLatin1Char('|'), 0, 0);
            const QString text = line.section(QLatin1Char('|'), 1);
            const QSet<QString> shown = feed.value(sender);
            const bool seen = std::any_of(shown.cbegin(), shown.cend(), [&text](const QString &f) {
                return f.endsWith(text);
            });
            if (!seen && seq.match(text).hasMatch()) {
                ++missing;
                if (examples.size() < 5)
                    examples << line;
            }
        }
        const QString figures = QStringLiteral("minutes %1, lines %2 from %3 bots, rss after warm-up %4 KB, max %5 KB, "
                                               "end %6 KB, longest stall %7 ms, missing in feed %8")
                                    .arg(g_minutes).arg(lines).arg(bySender.size()).arg(rssAfterWarmUp)
                                    .arg(rssMax).arg(rssEnd).arg(stallMs).arg(missing);
        qInfo().noquote() << "soak:" << figures;
        QVERIFY2(lines > 0, qPrintable(figures));
        QVERIFY2(missing == 0, qPrintable(figures + QStringLiteral("; e.g. ") + examples.join(", ")));
        const bool longRun = g_minutes >= kLongRunMinutes;
        QVERIFY2(rssMax - rssAfterWarmUp <= (longRun ? kMaxGrowthKb : kShortRunGrowthKb), qPrintable(figures));
        QVERIFY2(stallMs <= (longRun ? kMaxStallMs : kShortRunStallMs), qPrintable(figures));

        QVERIFY(d.click("pushButton_closeLive"));
        QTest::qWait(2000);
        QVERIFY(d.click("pushButton_close", {{"window", "YLivePanel"}}));
        QVERIFY(client.waitExit(60000));
        const QString report = client.sanitizerReport();
        QVERIFY2(report.isEmpty(), qPrintable(report));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--minutes"));
    if (at >= 0 && at + 1 < args.size()) {
        g_minutes = std::max(1, args.at(at + 1).toInt());
        args.removeAt(at + 1);
        args.removeAt(at);
    }
    // Qt Test ends a test function after five minutes unless told otherwise.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((qint64(g_minutes) + 5) * 60000));
    TestE2eSoak test;
    return QTest::qExec(&test, args);
}

#include "tst_e2e_soak.moc"
