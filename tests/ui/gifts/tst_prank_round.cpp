// A whole prank round between the anchor's window and a viewer: the anchor sends
// the menu, the viewer picks an item, sends prank and rescue gifts, and both sides
// count the same; the next round starts from nothing. The anchor's side is the
// counter, the menu panel and the event feed on their engine; the viewer is a test
// client on the business server, the broadcast channel and the relay.
#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YPrankCounter.h"
#include "YPrankItem.h"
#include "YPrankOptionPanel.h"
#include "YRoomTestHost.h"
#include "YRoomWatcher.h"
#include "YScreenshot.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"
#include "support/YLivePeer.h"

#include "BagCmd.pb.h"
#include "LiveResult.pb.h"
#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

const QString AnchorId = QStringLiteral("10010001");
const QString Room = QStringLiteral("LP10010001");
// How the room's chat carries a menu and a choice.
const QString MenuMarker = QStringLiteral("[/////整蛊菜单/////]===");
const QString ChoiceMarker = QStringLiteral("[/////整蛊消息/////]==*==");

// The four counted gifts, in the counter's order, and their prices.
struct CountedGift
{
    const char *id;
    const char *label;
    int price;
    bool prank; // otherwise rescue
};
const CountedGift Counted[] = {{"1101", "label_emoCount", 10, true},
                               {"1102", "label_heartCount", 20, true},
                               {"1103", "label_heroCount", 10, false},
                               {"1104", "label_crownCount", 30, false}};

// The score as each side sees it: count per gift id, and the two sums.
struct Score
{
    QMap<QString, int> counts;
    int prank = 0;
    int rescue = 0;
    bool operator==(const Score &other) const
    {
        return counts == other.counts && prank == other.prank && rescue == other.rescue;
    }
};

// For QCOMPARE's message, found by argument lookup.
char *toString(const Score &score)
{
    QStringList parts;
    for (auto it = score.counts.cbegin(); it != score.counts.cend(); ++it)
        parts << QStringLiteral("%1x%2").arg(it.key()).arg(it.value());
    return qstrdup(qPrintable(QStringLiteral("{%1} prank %2 rescue %3")
                                  .arg(parts.join(QLatin1Char(' ')))
                                  .arg(score.prank)
                                  .arg(score.rescue)));
}

// What the anchor's counter shows; gifts at zero are left out.
Score counterScore(const YPrankCounter &counter)
{
    Score score;
    for (const CountedGift &gift : Counted) {
        const int count = counter.findChild<QLabel *>(QLatin1String(gift.label))->text().toInt();
        if (count != 0)
            score.counts.insert(QLatin1String(gift.id), count);
    }
    score.prank = counter.findChild<QLabel *>("label_prankIncome")->text().trimmed().toInt();
    score.rescue = counter.findChild<QLabel *>("label_saveIncome")->text().trimmed().toInt();
    return score;
}

Score broadcastScore(const LiveResult::UpdatePrankDataBroadcast &cast)
{
    Score score;
    for (int i = 0; i < cast.prankids_size() && i < cast.pranknums_size(); ++i) {
        if (cast.pranknums(i) != 0)
            score.counts.insert(QString::fromStdString(cast.prankids(i)), cast.pranknums(i));
    }
    score.prank = cast.prank();
    score.rescue = cast.rescue();
    return score;
}

} // namespace

class TestPrankRound final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fullRound();

private:
    // The viewer's own account of the round: the room's next announcements.
    Score viewerScore(const Score &expected);
    int viewerDiamonds();
    void sendGifts(const QVector<QPair<QString, int>> &gifts);
    void checkBars(const YPrankCounter &counter, int prank, int rescue);

    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    QTemporaryDir m_sdkDir;
    std::unique_ptr<YLivePeer> m_viewer;
    std::unique_ptr<YRoomWatcher> m_viewerChannel;
    LiveResult::UpdatePrankDataBroadcast m_lastCast;
};

void TestPrankRound::initTestCase()
{
    QVERIFY(m_fixture.start());
    const QUrl relay(QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live));
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    setDialogHandler(&m_dialogs);
    YDataTableMgr *tables = YDataTableMgr::instance();
    QCOMPARE(settle(m_session.login("anchor01", "anchor123").then([tables] { return tables->update(); }).then([tables] {
                 tables->loadAll();
             })).status,
             1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(AnchorId), 1, 5000);
    drain();

    YLiveMgr *engine = YLiveMgr::instance();
    QCOMPARE(settle(engine->loginLiveSdk()).status, 1);
    YLiveMgrTestPeer::state(engine).roomId = Room;
    YLiveMgrTestPeer::state(engine).roomKind = 1;
    YLiveMgrTestPeer::state(engine).inRoom = true;
    const int entered = settle(engine->enterRoom(Room).then([](const YantoServerResponse &r) {
                                   if (r.status != 1 && r.status != 52)
                                       throw YantoPromiseError{QString(), r.status};
                               }))
                            .status;
    QCOMPARE(entered, 1);
    QCOMPARE(settle(engine->createSdkRoom(YLiveMgr::sdkRoomId(Room), Room, "livePcUser", -1)).status, 1);
    // The member list as the window fills it on entering: the anchor's own lines need it.
    QCOMPARE(settle(engine->refreshOnlineMembers()).status, 1);
    QVERIFY(engine->m_memberModel.hasUser(AnchorId));

    // viewer02 (1500 diamonds): one session for the chat, the requests and the broadcasts.
    m_viewer = std::make_unique<YLivePeer>(m_fixture.sim().ports().business, relay);
    QVERIFY(m_viewer->signIn("viewer02", "viewer123"));
    m_viewerChannel = std::make_unique<YRoomWatcher>(m_viewer->session());
    QVERIFY(m_viewerChannel->listen(m_fixture.sim().ports().broadcast));
    QVERIFY(m_viewer->enterRoom(Room, YLiveMgr::sdkRoomId(Room)));
    QTRY_VERIFY_WITH_TIMEOUT(engine->m_memberModel.hasUser(m_viewer->userId()), 5000);
    drain();
}

void TestPrankRound::cleanupTestCase()
{
    m_viewerChannel.reset();
    m_viewer.reset();
    YLiveMgr *engine = YLiveMgr::instance();
    settle(engine->quitSdkRoom());
    settle(engine->logoutLiveSdk());
    YLiveMgrTestPeer::state(engine).roomKind = 0;
    YLiveMgrTestPeer::state(engine).inRoom = false;
    settle(m_session.logout());
    YantoServerBroadCast::instance()->close();
    setDialogHandler(nullptr);
    YLiveMgr::releaseLiveSdk();
    YLiveMgr::destroyInstance();
}

Score TestPrankRound::viewerScore(const Score &expected)
{
    // Every counted gift and every clearing is told to the room: read the
    // announcements up to the one that matches, or the last within the time.
    QElapsedTimer clock;
    clock.start();
    YRoomWatcher::Frame frame;
    Score seen;
    seen.prank = -1; // nothing announced
    while (!(seen == expected) && clock.elapsed() < 5000) {
        if (!m_viewerChannel->waitFor(QStringLiteral("LiveResult.UpdatePrankDataBroadcast"), &frame,
                                      int(5000 - clock.elapsed())))
            break;
        m_lastCast.ParseFromArray(frame.payload.constData(), frame.payload.size());
        seen = broadcastScore(m_lastCast);
    }
    return seen;
}

int TestPrankRound::viewerDiamonds()
{
    MyCmd::getUserOptList request;
    request.add_userids(m_viewer->userId().toStdString());
    request.set_type(0x200000); // the live diamonds
    MyResp::getUserOptListResp answer;
    if (m_viewer->session().post("MyCmd.getUserOptList", request, &answer) != 1 || answer.list_size() != 1)
        return -1;
    return answer.list(0).livediamond();
}

void TestPrankRound::sendGifts(const QVector<QPair<QString, int>> &gifts)
{
    for (const auto &gift : gifts) {
        BagCmd::sendGiftNew send;
        send.set_userid(AnchorId.toStdString());
        send.set_giftid(gift.first.toStdString());
        send.set_giftnum(gift.second);
        send.set_roomid(Room.toStdString());
        QCOMPARE(m_viewer->session().post("BagCmd.sendGiftNew", send), 1);
    }
}

void TestPrankRound::checkBars(const YPrankCounter &counter, int prank, int rescue)
{
    const int width = counter.findChild<QWidget *>("widget_against")->width();
    QVERIFY(width > 100);
    const int split = prank + rescue > 0 ? int(width * (double(prank) / (prank + rescue))) : width / 2;
    QCOMPARE(counter.prankBar()->geometry(), QRect(0, 0, split, 10));
    QCOMPARE(counter.rescueBar()->geometry().left(), split);
    QVERIFY(qAbs(counter.rescueBar()->geometry().right() + 1 - width) <= 1);
}

void TestPrankRound::fullRound()
{
    YLiveMgr *engine = YLiveMgr::instance();
    // The anchor's side of the window.
    YRoomTestHost host;
    host.connectEngine();
    host.show();
    YPrankCounter counter;
    counter.resize(240, 76);
    counter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&counter));

    // The room's prank switch on: the room hears an empty score.
    QCOMPARE(settle(engine->setPrankStat(Room, true)).status, 1);
    QTRY_VERIFY_WITH_TIMEOUT(engine->m_prankStat, 5000);
    QCOMPARE(viewerScore(Score()), Score());
    QVERIFY(m_lastCast.prankstat());

    // The anchor's menu goes out through the chat.
    YPrankOptionPanel panel;
    panel.resize(360, 460);
    panel.show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.listView()->widgets().empty(), 5000);
    QStringList menu;
    for (QWidget *widget : panel.listView()->widgets())
        menu << static_cast<YPrankItem *>(widget)->text();
    const int eventLines = host.widget_publicMsg->count();
    panel.findChild<QPushButton *>("pushButton_sendPrankList")->click();
    QCOMPARE(host.widget_publicMsg->count(), eventLines + 1);
    QVERIFY(host.widget_publicMsg->widgets().back()->findChild<QPushButton *>("pushButton_prankMenu"));

    // The viewer gets the menu line, asks for the anchor's menu and picks an item.
    QTRY_VERIFY_WITH_TIMEOUT(!m_viewer->received().isEmpty() && m_viewer->received().last().startsWith(MenuMarker),
                             5000);
    const QString menuOf = m_viewer->received().last().mid(MenuMarker.size());
    QCOMPARE(menuOf, AnchorId);
    LiveRoomCmd::getPrankList ask;
    ask.set_roomid(Room.toStdString());
    ask.set_anchorid(menuOf.toStdString());
    LiveRoomResp::getPrankListResp offered;
    QCOMPARE(m_viewer->session().post("LiveRoomCmd.getPrankList", ask, &offered), 1);
    QStringList offeredItems;
    for (const std::string &item : offered.datas())
        offeredItems << QString::fromStdString(item);
    QCOMPARE(offeredItems, menu);
    const QString picked = offeredItems.last();
    QSignalSpy chosen(engine, &YLiveMgr::sigSelectedPrankItem);
    QVERIFY(m_viewer->sendText(ChoiceMarker + picked));
    QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), 1, 5000);
    QCOMPARE(chosen.at(0).at(0).toString(), m_viewer->userId());
    const QList<QLabel *> choiceLabels = host.widget_publicMsg->widgets().back()->findChildren<QLabel *>();
    QVERIFY(std::any_of(choiceLabels.cbegin(), choiceLabels.cend(), [&picked](const QLabel *label) {
        return label->text() == QStringLiteral("选择了整蛊项目 ") + picked;
    }));

    // Prank and rescue gifts, one gift twice: counts add up per gift.
    const int diamondsBefore = viewerDiamonds();
    QVERIFY(diamondsBefore >= 0);
    sendGifts({{"1101", 3}, {"1102", 2}, {"1103", 4}, {"1104", 1}, {"1101", 2}});
    Score sent;
    sent.counts = {{"1101", 5}, {"1102", 2}, {"1103", 4}, {"1104", 1}};
    sent.prank = 5 * 10 + 2 * 20;
    sent.rescue = 4 * 10 + 1 * 30;
    QTRY_COMPARE_WITH_TIMEOUT(counterScore(counter), sent, 5000);
    checkBars(counter, sent.prank, sent.rescue);
    QCOMPARE(viewerScore(sent), sent);
    QCOMPARE(viewerDiamonds(), diamondsBefore - sent.prank - sent.rescue);
    yScreenshot(&counter, QStringLiteral("gifts_prank_round"));

    // A gift outside the round is paid but not counted: the round gift sent
    // after it is all the score gains.
    const int diamondsBetween = viewerDiamonds();
    sendGifts({{"1001", 1}, {"1102", 1}});
    sent.counts["1102"] += 1;
    sent.prank += 20;
    QTRY_COMPARE_WITH_TIMEOUT(counterScore(counter), sent, 5000);
    QCOMPARE(viewerScore(sent), sent);
    QCOMPARE(viewerDiamonds(), diamondsBetween - 1 - 20);

    // The anchor starts the next round from the counter's menu.
    const QList<QAction *> actions = counter.menu()->actions();
    QCOMPARE(actions.size(), 1);
    actions.first()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(counterScore(counter), Score(), 5000);
    checkBars(counter, 0, 0);
    QCOMPARE(viewerScore(Score()), Score());

    // The next gift counts from zero, on both sides.
    sendGifts({{"1104", 2}});
    Score next;
    next.counts = {{"1104", 2}};
    next.rescue = 60;
    QTRY_COMPARE_WITH_TIMEOUT(counterScore(counter), next, 5000);
    checkBars(counter, 0, 60);
    QCOMPARE(viewerScore(next), next);
    QVERIFY(m_dialogs.requests().isEmpty());

    QCOMPARE(settle(engine->setPrankStat(Room, false)).status, 1);
}

QTEST_MAIN(TestPrankRound)
#include "tst_prank_round.moc"
