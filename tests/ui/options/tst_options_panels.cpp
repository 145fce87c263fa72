// The open-live, guild-channel, room-option, summary and notify panels on a
// signed-in engine against the in-process simulator. Answers the simulator
// only gives at the end of a real live period come from a canned server.
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YHosterLivePanel.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLiveNotifyBar.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YRoomOptionPanel.h"
#include "YTestLogCapture.h"
#include "YUnionLivePanel.h"
#include "YantoLoginOut.h"
#include "support/YCannedServer.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"
#include "support/YLivePeer.h"

#include "LiveRoomResp.pb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

namespace {

// OwnRoom is the tag YLiveMgr::roomTag gives for OwnId, as summaryOfAPeriodOnTheSimulator checks.
// OtherRoom is a different anchor's room, so saving options into it is refused.
const QString OwnId = QStringLiteral("10010001");
const QString OwnRoom = QStringLiteral("LP10010001");
const QString OtherRoom = QStringLiteral("LP10010002");

using Guilds = QVector<YLiveMgr::UnionInfo>;

} // namespace

// Declared at global scope so that QTest::addColumn<Guilds> and QFETCH can carry a whole guild
// vector as one data column.
Q_DECLARE_METATYPE(Guilds)

namespace {

// Each channel name becomes a pair whose first member is "C-" plus the name and whose second
// member is the name itself. For example, guild("A", {"a1"}) gives one channel {"C-a1", "a1"}, and
// an empty list gives a guild with no channels.
YLiveMgr::UnionInfo guild(const QString &name, const QStringList &channels)
{
    YLiveMgr::UnionInfo info;
    info.unionName = name;
    for (const QString &channel : channels)
        info.channels.append({QStringLiteral("C-") + channel, channel});
    return info;
}

// Row texts are collected in view order, so a comparison also checks the order and not only the
// contents.
QStringList texts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// A real click on a row, so the panel reacts the way it does to a user.
void clickRow(QListWidget *list, int row)
{
    // A missing row or an unlaid-out list gives an invalid rect. The QVERIFY then ends only this
    // helper, but the test is still marked failed.
    const QRect rect = list->visualItemRect(list->item(row));
    QVERIFY(rect.isValid());
    // The click goes to the viewport, because that is the widget a QListWidget receives mouse
    // events on.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

template <typename T>
T *child(QWidget *parent, const char *name)
{
    // findChild searches recursively by object name, so nested widgets from the form are found
    // too. On a miss it returns nullptr after logging the name.
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

} // namespace

class TestOptionsPanels final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void openLiveOptionsStartsAsTheFormSays();
    void guildListsFromTheSimulator();
    void guildPanelRows_data();
    void guildPanelRows();
    void guildPanelsNameTheirButtons();
    void roomOptionsSaveBothSwitchesEveryTime();
    void roomOptionsRefusedShowBothBoxes();
    void summaryDuration_data();
    void summaryDuration();
    void summaryFillsFromTheEngineAndResetsOnShow();
    void summaryOfAPeriodOnTheSimulator();
    void notifyBarText();

private:
    // Runs the in-process simulator for the whole test case. dataPath and sim() ports come from
    // it.
    YClientSimFixture m_fixture;
    // Records dialog requests in place of showing them, so failure boxes neither block the run nor
    // escape the checks.
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    // The simulator's URL, saved before any test points the server connection at a canned server,
    // so init and cleanup can point it back.
    QString m_simUrl;
};

// The order matters here. The simulator starts first, its URL is captured next, the dialog
// recorder is installed, and only then does the anchor log in. A status of 1 counts as success
// throughout.
void TestOptionsPanels::initTestCase()
{
    QVERIFY(m_fixture.start());
    m_simUrl = YantoServerComm::instance()->url().toString();
    setDialogHandler(&m_dialogs);
    QCOMPARE(settle(m_session.login(QStringLiteral("anchor01"), QStringLiteral("anchor123"))).status, 1);
    drain();
}

// Clears the engine's guild list and room id, so each test sets exactly the state it needs. The
// "no guilds" row depends on the list starting empty.
void TestOptionsPanels::init()
{
    m_dialogs.clear();
    YantoServerComm::instance()->setUrl(m_simUrl);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).unionList.clear();
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomId.clear();
}

// Drains first, so replies to this test's requests are handled before the URL is restored for the
// next test.
void TestOptionsPanels::cleanup()
{
    drain();
    YantoServerComm::instance()->setUrl(m_simUrl);
}

// Logs out, drains, and removes the dialog handler before the engine singleton is destroyed.
void TestOptionsPanels::cleanupTestCase()
{
    settle(m_session.logout());
    drain();
    setDialogHandler(nullptr);
    YLiveMgr::destroyInstance();
}

// The default logo must be configured before construction, because a form reads its cover when it
// is built. The second form below shows this: it picks up a changed setting that the first one
// never sees.
void TestOptionsPanels::openLiveOptionsStartsAsTheFormSays()
{
    YGlobalConfig::instance()->setValue(QStringLiteral("defautLogo"), QStringLiteral("skin/defaultLogo.png"));
    YOpenLiveOptions options;
    QCOMPARE(options.size(), QSize(394, 361));
    QVERIFY(child<QRadioButton>(&options, "radioButton_independMode")->isChecked());
    QVERIFY(!child<QRadioButton>(&options, "radioButton_unionMode")->isChecked());
    QVERIFY(child<QRadioButton>(&options, "radioButton_beautyLive")->isChecked());
    QVERIFY(!child<QRadioButton>(&options, "radioButton_gameLive")->isChecked());
    QVERIFY(child<QComboBox>(&options, "comboBox_camera"));
    QVERIFY(child<QPushButton>(&options, "pushButton_openLive"));
    QVERIFY(child<QPushButton>(&options, "pushButton_hide"));

    // The two pairs are separate groups: choosing game live keeps the mode.
    child<QRadioButton>(&options, "radioButton_gameLive")->click();
    QVERIFY(child<QRadioButton>(&options, "radioButton_independMode")->isChecked());
    QVERIFY(!child<QRadioButton>(&options, "radioButton_beautyLive")->isChecked());

    // Eleven characters typed, ten kept.
    auto *title = child<QLineEdit>(&options, "lineEdit_liveTitle");
    // Shown and focused, so the key clicks reach the line edit as typed input that its length
    // limit applies to.
    options.show();
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("abcdefghijk"));
    QCOMPARE(title->text(), QStringLiteral("abcdefghij"));

    // The cover is the configured default picture at 80 x 80, or empty when it is missing.
    const QPixmap cover = child<QLabel>(&options, "label_liveLogo")->pixmap(Qt::ReturnByValue);
    QVERIFY(!cover.isNull());
    QCOMPARE(cover.size(), QSize(80, 80));
    // Only withoutCover, built after this change, sees the missing file. The first form keeps the
    // pixmap it already loaded.
    YGlobalConfig::instance()->setValue(QStringLiteral("defautLogo"), m_fixture.dataPath("missing.png"));
    YOpenLiveOptions withoutCover;
    QVERIFY(child<QLabel>(&withoutCover, "label_liveLogo")->pixmap(Qt::ReturnByValue).isNull());
}

// Loads the guild list from the simulator and checks that the anchor panel lists it in engine
// order. Selecting a guild fills its channels but leaves the button disabled. Only a channel click
// enables the button and sets both rows.
void TestOptionsPanels::guildListsFromTheSimulator()
{
    YLiveMgr *engine = YLiveMgr::instance();
    QCOMPARE(settle(engine->loadUnionChannels()).status, 1);
    QVERIFY(!engine->m_unionList.isEmpty());

    YUnionLivePanel panel;
    panel.show();
    auto *guilds = child<QListWidget>(&panel, "listWidget_union");
    auto *channels = child<QListWidget>(&panel, "listWidget_channel");
    auto *button = child<QPushButton>(&panel, "pushButton_openUnionLive");
    QStringList names;
    for (const YLiveMgr::UnionInfo &info : qAsConst(engine->m_unionList))
        names << info.unionName;
    QCOMPARE(texts(guilds), names);
    // Found by name rather than by a fixed row, so the simulator's guild order does not matter.
    const int starlight = names.indexOf(QStringLiteral("星光公会"));
    QVERIFY(starlight >= 0);

    clickRow(guilds, starlight);
    QCOMPARE(texts(channels), (QStringList{QStringLiteral("星光一频道"), QStringLiteral("星光二频道")}));
    QVERIFY(!button->isEnabled());
    clickRow(channels, 1);
    QVERIFY(button->isEnabled());
    QCOMPARE(panel.unionRow(), starlight);
    QCOMPARE(panel.channelRow(), 1);
    // The rows lead the window to the channel's room.
    QCOMPARE(engine->m_unionList.at(panel.unionRow()).channels.at(panel.channelRow()).roomId,
             QStringLiteral("30002"));
}

// A click value below 100 is a guild row. A value of 100 or more is channel row value minus 100.
// For example, {0, 101} clicks guild A and then its second channel a2, giving rows 0 and 1, the
// list a1/a2, and an enabled button. With no click, both rows stay -1.
void TestOptionsPanels::guildPanelRows_data()
{
    QTest::addColumn<Guilds>("guilds");
    QTest::addColumn<QList<int>>("clicks"); // guild rows as is, channel rows as 100 + row
    QTest::addColumn<int>("unionRow");
    QTest::addColumn<int>("channelRow");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<bool>("enabled");

    const Guilds two{guild("A", {"a1", "a2"}), guild("B", {"b1", "b2", "b3"})};
    QTest::newRow("no guilds") << Guilds() << QList<int>() << -1 << -1 << QStringList() << false;
    QTest::newRow("guild only") << two << QList<int>{1} << 1 << -1 << QStringList{"b1", "b2", "b3"} << false;
    QTest::newRow("guild and channel") << two << QList<int>{0, 101} << 0 << 1 << QStringList{"a1", "a2"} << true;
    // Another guild after a channel: disabled again until one of its channels is clicked.
    QTest::newRow("another guild after a channel")
        << two << QList<int>{0, 101, 1} << 1 << 1 << QStringList{"b1", "b2", "b3"} << false;
    QTest::newRow("channel of the other guild")
        << two << QList<int>{0, 101, 1, 102} << 1 << 2 << QStringList{"b1", "b2", "b3"} << true;
    // A guild with no channels can be selected, but it leaves the channel list empty, the channel
    // row at -1 and the button disabled.
    QTest::newRow("guild without channels")
        << Guilds{guild("Empty", {}), guild("B", {"b1"})} << QList<int>{0} << 0 << -1 << QStringList() << false;
}

// The guild list is placed in the engine before the host panel is built. Rows start at -1 whatever
// the data holds. Clicks are replayed in order, so a later guild click resets the channel row and
// the button.
void TestOptionsPanels::guildPanelRows()
{
    QFETCH(Guilds, guilds);
    QFETCH(QList<int>, clicks);
    QFETCH(int, unionRow);
    QFETCH(int, channelRow);
    QFETCH(QStringList, channels);
    QFETCH(bool, enabled);

    YLiveMgrTestPeer::state(YLiveMgr::instance()).unionList = guilds;
    YHosterLivePanel panel;
    QCOMPARE(panel.unionRow(), -1);
    QCOMPARE(panel.channelRow(), -1);
    panel.show();
    auto *guildList = child<QListWidget>(&panel, "listWidget_union");
    auto *channelList = child<QListWidget>(&panel, "listWidget_channel");
    auto *button = child<QPushButton>(&panel, "pushButton_hosterJoinRoom");
    QCOMPARE(guildList->count(), guilds.size());
    QVERIFY(!button->isEnabled());
    for (int click : clicks) {
        if (click >= 100)
            clickRow(channelList, click - 100);
        else
            clickRow(guildList, click);
    }
    QCOMPARE(panel.unionRow(), unionRow);
    QCOMPARE(panel.channelRow(), channelRow);
    QCOMPARE(texts(channelList), channels);
    QCOMPARE(button->isEnabled(), enabled);

    // Shown again: lists rebuilt, button disabled, the rows kept for the window.
    panel.hide();
    panel.show();
    QCOMPARE(guildList->count(), guilds.size());
    QCOMPARE(channelList->count(), 0);
    QVERIFY(!button->isEnabled());
    QCOMPARE(panel.unionRow(), unionRow);
    QCOMPARE(panel.channelRow(), channelRow);
}

// Both guild panels share one size, but each has its own action and back buttons. The two negative
// findChild checks confirm that neither panel carries the other's action button.
void TestOptionsPanels::guildPanelsNameTheirButtons()
{
    YUnionLivePanel anchor;
    YHosterLivePanel host;
    QCOMPARE(anchor.size(), QSize(369, 370));
    QCOMPARE(host.size(), QSize(369, 370));
    QCOMPARE(child<QPushButton>(&anchor, "pushButton_openUnionLive")->text(), QStringLiteral("排麦"));
    QVERIFY(child<QPushButton>(&anchor, "pushButton_backToLiveOption"));
    QCOMPARE(child<QPushButton>(&host, "pushButton_hosterJoinRoom")->text(), QStringLiteral("进入直播间"));
    QVERIFY(child<QPushButton>(&host, "pushButton_hosterGoBack"));
    QVERIFY(!anchor.findChild<QPushButton *>(QStringLiteral("pushButton_hosterJoinRoom")));
    QVERIFY(!host.findChild<QPushButton *>(QStringLiteral("pushButton_openUnionLive")));
}

// The room id is the anchor's own room, so the server accepts both saves. For each state, two
// saves in a row each send exactly two requests, one per switch, and the panel stays open. The mic
// flag is then read back from the server.
void TestOptionsPanels::roomOptionsSaveBothSwitchesEveryTime()
{
    YTestLogCapture log;
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = OwnRoom;
    YRoomOptionPanel panel;
    panel.show();
    auto *save = child<QPushButton>(&panel, "pushButton_save");

    for (bool on : {true, false}) {
        panel.setConnMicChecked(on);
        panel.setPkCountChecked(on);
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_connMic")->isChecked(), on);
        QCOMPARE(child<QCheckBox>(&panel, "checkBox_pkCount")->isChecked(), on);
        // The same state twice: both requests go out each time.
        for (int round = 0; round < 2; ++round) {
            const quint32 before = YClientSimFixture::sent();
            QTest::mouseClick(save, Qt::LeftButton);
            drain();
            QCOMPARE(YClientSimFixture::sent() - before, quint32(2));
            QVERIFY(panel.isVisible());
        }
        const QString flag = on ? QStringLiteral("1") : QStringLiteral("0");
        // The pattern allows an optional quote before the space, so the logged flag matches
        // whether or not the message is quoted.
        QVERIFY(YTestLogCapture::matches(QStringLiteral("保存连麦设置成功\"? ") + flag));
        QVERIFY(YTestLogCapture::matches(QStringLiteral("保存PK开关成功\"? ") + flag));
        // Starts opposite to the expected value, so the comparison fails if the callback never
        // runs.
        bool stored = !on;
        engine->getLiveRoomIsOpenMic(OwnRoom).then([&stored](bool flagNow) { stored = flagNow; }).wait();
        QCOMPARE(stored, on);
    }
    // Successful saves raise no dialog at all.
    QVERIFY(m_dialogs.requests().isEmpty());

    // Cancel and close only close.
    const quint32 before = YClientSimFixture::sent();
    QTest::mouseClick(child<QPushButton>(&panel, "pushButton_cancel"), Qt::LeftButton);
    QVERIFY(!panel.isVisible());
    panel.show();
    QTest::mouseClick(child<QPushButton>(&panel, "pushButton_close"), Qt::LeftButton);
    QVERIFY(!panel.isVisible());
    QCOMPARE(YClientSimFixture::sent(), before);
}

// Both saves go to a room the anchor does not own. The server refuses both, and each refusal opens
// its own box, parented to the panel even though the panel was never shown.
void TestOptionsPanels::roomOptionsRefusedShowBothBoxes()
{
    // Another anchor's room: the server refuses both, and each says so on its own.
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomId = OtherRoom;
    YRoomOptionPanel panel;
    panel.setConnMicChecked(true);
    QTest::mouseClick(child<QPushButton>(&panel, "pushButton_save"), Qt::LeftButton);
    drain();
    // Waits up to five seconds, because the two refusals arrive asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.requests().size(), 2, 5000);
    QStringList boxes;
    for (const YDialogRequest &request : m_dialogs.requests()) {
        QCOMPARE(request.title, QStringLiteral("提示"));
        // On the panel, not loose on the desktop.
        QCOMPARE(request.parent.data(), &panel);
        boxes << request.text;
    }
    // Both lists are sorted, since the two replies may come back in either order.
    boxes.sort();
    QStringList expected{QStringLiteral("保存连麦设置失败"), QStringLiteral("保存PK开关失败")};
    expected.sort();
    QCOMPARE(boxes, expected);
}

// Durations read as hours:minutes:seconds, with milliseconds dropped and hours not wrapping at a
// day. For example, 3723000 ms is 3723 s, or 1 h 2 min 3 s, shown as "01:02:03". INT_MAX ms is
// 2147483 s, which is 596 h with 1883 s left, that is 31 min 23 s. Negative input shows as zero.
void TestOptionsPanels::summaryDuration_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "00:00:00";
    QTest::newRow("under a second") << qint64(999) << "00:00:00";
    QTest::newRow("one hour, two minutes, three seconds") << qint64(3723000) << "01:02:03";
    QTest::newRow("last second of a day") << qint64(86399999) << "23:59:59";
    // A day or longer still shows its length rather than nothing.
    QTest::newRow("a whole day") << qint64(86400000) << "24:00:00";
    QTest::newRow("over a day") << qint64(90061000) << "25:01:01";
    QTest::newRow("longest the engine holds") << qint64(INT_MAX) << "596:31:23";
    QTest::newRow("negative") << qint64(-5000) << "00:00:00";
}

void TestOptionsPanels::summaryDuration()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(YOverLiveTotalInfo::durationText(milliseconds), text);
}

// A canned server answers the totals request with status 1 and fixed figures. Diamonds and peak
// viewers come from that reply. The duration comes from the engine's own liveDuration: 2 h 5 min 9
// s is 7509000 ms, shown as "02:05:09". The new-friend count is set but not checked.
void TestOptionsPanels::summaryFillsFromTheEngineAndResetsOnShow()
{
    YCannedServer canned;
    LiveRoomResp::getOverLiveTotalResp figures;
    figures.set_maxonlinecount(37);
    figures.set_diamondtotal(1314);
    figures.set_newfriendcount(2);
    canned.setAnswer(quint16(protoIdForName("LiveRoomResp.getOverLiveTotalResp")), 1,
                     QByteArray::fromStdString(figures.SerializeAsString()));
    YantoServerComm::instance()->setUrl(canned.url());

    YLiveMgr *engine = YLiveMgr::instance();
    YOverLiveTotalInfo summary;
    QCOMPARE(summary.width(), 400);
    // The height is checked within a range, while the width is exact.
    QVERIFY(summary.height() >= 310 && summary.height() <= 317);
    summary.show();
    auto *duration = child<QLabel>(&summary, "label_duration");
    auto *diamonds = child<QLabel>(&summary, "label_diamond");
    auto *viewers = child<QLabel>(&summary, "label_maxOnlineCount");

    YLiveMgrTestPeer::state(engine).liveDuration = 2 * 3600000 + 5 * 60000 + 9000;
    QSignalSpy arrived(engine, &YLiveMgr::sigGetOverLiveTotalInfoFinished);
    engine->getOverLiveTotal();
    QVERIFY(arrived.wait(5000));
    // Confirms which command the engine sent to produce the summary.
    QCOMPARE(int(canned.lastRequest().protoId), protoIdForName("LiveRoomCmd.getOverLiveTotal"));
    QCOMPARE(duration->text(), QStringLiteral("02:05:09"));
    QCOMPARE(diamonds->text(), QStringLiteral("1314"));
    QCOMPARE(viewers->text(), QStringLiteral("37"));

    // The next period's dialog starts from zero until its own figures arrive.
    summary.hide();
    summary.show();
    QCOMPARE(duration->text(), QStringLiteral("00:00:00"));
    QCOMPARE(diamonds->text(), QStringLiteral("0"));
    QCOMPARE(viewers->text(), QStringLiteral("0"));

    QSignalSpy accepted(&summary, &QDialog::accepted);
    // The restart button accepts the dialog exactly once, and accepting hides it.
    QTest::mouseClick(child<QPushButton>(&summary, "pushButton_restart"), Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!summary.isVisible());
}

// A real period on the simulator. The anchor opens and enters their own room, and a separate
// viewer signs in over the business port and joins over the live WebSocket port. The peak of 2
// counts the anchor and that viewer. No gifts were sent, so diamonds are 0.
void TestOptionsPanels::summaryOfAPeriodOnTheSimulator()
{
    // The anchor opens the own room and a viewer comes in: two at most.
    YLiveMgr *engine = YLiveMgr::instance();
    const QString tag = YLiveMgr::roomTag(OwnId);
    QCOMPARE(tag, OwnRoom);
    int state = 0;
    engine->openLiveRoom(QStringLiteral("晚间聊天"), QString(), QString())
        .then([&state](const YantoServerResponse &r) { state = r.status; })
        .wait();
    QCOMPARE(state, 1);
    engine->enterRoom(tag).then([&state](const YantoServerResponse &r) { state = r.status; }).wait();
    // A status of 52 is accepted too, since the anchor may already be in the room after opening
    // it.
    QVERIFY(state == 1 || state == 52);
    YLivePeer viewer(m_fixture.sim().ports().business,
                     QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live)));
    QVERIFY(viewer.signIn(QStringLiteral("viewer02"), QStringLiteral("viewer123")));
    QVERIFY(viewer.enterRoom(tag, YLiveMgr::sdkRoomId(tag)));

    YOverLiveTotalInfo summary;
    summary.show();
    // 61000 ms is 61 s, shown as "00:01:01".
    YLiveMgrTestPeer::state(engine).liveDuration = 61000;
    QSignalSpy arrived(engine, &YLiveMgr::sigGetOverLiveTotalInfoFinished);
    engine->getOverLiveTotal();
    QVERIFY(arrived.wait(5000));
    QCOMPARE(child<QLabel>(&summary, "label_duration")->text(), QStringLiteral("00:01:01"));
    QCOMPARE(child<QLabel>(&summary, "label_maxOnlineCount")->text(), QStringLiteral("2"));
    QCOMPARE(child<QLabel>(&summary, "label_diamond")->text(), QStringLiteral("0"));
    // Leaves the room the test entered before the next test runs.
    engine->leaveRoomRequest(tag).wait();
}

void TestOptionsPanels::notifyBarText()
{
    YLiveNotifyBar bar;
    QCOMPARE(bar.objectName(), QStringLiteral("YLiveNotifyBar"));
    QCOMPARE(child<QLabel>(&bar, "label")->text(), QStringLiteral("当前预览中，仅自己可见"));
    // Resizing to 700 by 30 must keep the height at 30.
    bar.resize(700, 30);
    QCOMPARE(bar.height(), 30);
}

QTEST_MAIN(TestOptionsPanels)
#include "tst_options_panels.moc"
