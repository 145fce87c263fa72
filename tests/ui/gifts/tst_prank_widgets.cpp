// The prank widgets with the anchor's engine on the simulator and a viewer on the
// live relay: the counter's score and bars, the anchor's menu kept on the server and
// sent through the room's chat, and a choice from a received menu.
#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YPrankCounter.h"
#include "YPrankItem.h"
#include "YPrankItemEditer.h"
#include "YPrankMenu.h"
#include "YPrankOptionPanel.h"
#include "YWidgetListView.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"
#include "support/YLivePeer.h"
#include "YScreenshot.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// AnchorId is the signed-in anchor's id and the text the anchor's menu line carries in the room's
// chat. Room is the business room that initTestCase enters, and YLiveMgr::sdkRoomId maps it to the
// SDK room that both clients join.
const QString AnchorId = QStringLiteral("10010001");
const QString Room = QStringLiteral("LP10010001");
// How the room's chat carries a menu and a choice.
const QString MenuMarker = QStringLiteral("[/////整蛊菜单/////]===");
const QString ChoiceMarker = QStringLiteral("[/////整蛊消息/////]==*==");

// Returns the panel's rows in display order. The static_cast relies on every widget in the list
// view being a YPrankItem.
QStringList itemTexts(const YPrankOptionPanel &panel)
{
    QStringList texts;
    for (QWidget *widget : panel.listView()->widgets())
        texts << static_cast<YPrankItem *>(widget)->text();
    return texts;
}

// Asks the server for the anchor's stored list and blocks in wait() until the call has finished.
// The lambda's reference to the local list is therefore only used while this function is still
// running. The tests compare panel contents against this list after each change.
QStringList serverList()
{
    QStringList items;
    YLiveMgr::instance()->getMyPrankList().then([&items](const QStringList &list) { items = list; }).wait();
    return items;
}

} // namespace

class TestPrankWidgets final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void counterScore_data();
    void counterScore();
    void counterMenuStartsNextRound();
    void editorNeedsOneCharacter_data();
    void editorNeedsOneCharacter();
    void anchorMenuRoundTrip();
    void refusedAddChangesNothing();
    void menuChoice();
    void viewerChoiceReachesAnchor();

private:
    // The simulator's ports give the relay URL and the viewer's business server. m_dialogs records
    // every dialog the widgets raise.
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    QTemporaryDir m_sdkDir;
    // A second client in the same room. Its received() list shows what the room's chat actually
    // carried.
    std::unique_ptr<YLivePeer> m_viewer;
};

void TestPrankWidgets::initTestCase()
{
    // The order matters. The simulator must run before the SDK is pointed at its relay and
    // initialised, and dialogs go to the recorder before any widget can raise one.
    QVERIFY(m_fixture.start());
    const QUrl relay(QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live));
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    setDialogHandler(&m_dialogs);
    // Sign-in as the session does it: tables fetched and loaded, pictures fetched.
    YDataTableMgr *tables = YDataTableMgr::instance();
    // settle reduces the chain to one status, and 1 is required. update() runs only after the
    // login succeeds, and loadAll() only after update(), so the tables are loaded before any test
    // builds a widget.
    QCOMPARE(settle(m_session.login("anchor01", "anchor123").then([tables] { return tables->update(); }).then([tables] {
                 tables->loadAll();
             })).status,
             1);
    drain();

    YLiveMgr *engine = YLiveMgr::instance();
    QCOMPARE(settle(engine->loginLiveSdk()).status, 1);
    // A status of 52 is let through as well as 1. Any other status is thrown as a
    // YantoPromiseError, so settle reports it and the QCOMPARE below fails.
    const int entered = settle(engine->enterRoom(Room).then([](const YantoServerResponse &r) {
                                   if (r.status != 1 && r.status != 52)
                                       throw YantoPromiseError{QString(), r.status};
                               }))
                            .status;
    QCOMPARE(entered, 1);
    QCOMPARE(settle(engine->createSdkRoom(YLiveMgr::sdkRoomId(Room), Room, "livePcUser", -1)).status, 1);
    // The engine's room id and kind are written straight into its state through the test peer, not
    // set by any screen.
    YLiveMgrTestPeer::state(engine).roomId = Room;
    YLiveMgrTestPeer::state(engine).roomKind = 1;

    // The viewer signs in on the business port and joins the same SDK room over the relay. Lines
    // the anchor sends to the room then show up in its received() list.
    m_viewer = std::make_unique<YLivePeer>(m_fixture.sim().ports().business, relay);
    QVERIFY(m_viewer->signIn("viewer01", "viewer123"));
    QVERIFY(m_viewer->enterRoom(Room, YLiveMgr::sdkRoomId(Room)));
    drain();
}

void TestPrankWidgets::init()
{
    // Each test then sees only the dialogs it raised itself.
    m_dialogs.clear();
}

void TestPrankWidgets::cleanup()
{
    // Lets outstanding requests finish, so replies belonging to one test are not handled during
    // the next.
    drain();
}

void TestPrankWidgets::cleanupTestCase()
{
    // Teardown runs in reverse of setup. The viewer leaves first, then the SDK room, the SDK login
    // and the business session are closed, and only then is the SDK released and the engine
    // singleton destroyed.
    m_viewer.reset();
    YLiveMgr *engine = YLiveMgr::instance();
    settle(engine->quitSdkRoom());
    settle(engine->logoutLiveSdk());
    YLiveMgrTestPeer::state(engine).roomKind = 0;
    settle(m_session.logout());
    YantoServerBroadCast::instance()->close();
    setDialogHandler(nullptr);
    YLiveMgr::releaseLiveSdk();
    YLiveMgr::destroyInstance();
}

void TestPrankWidgets::counterScore_data()
{
    // Prices: 恶魔 10, 海洋之星 20 (prank); 英雄救美 10, 皇冠 30 (rescue).
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QVector<int>>("nums");
    QTest::addColumn<int>("prank");
    QTest::addColumn<int>("rescue");
    QTest::addColumn<QStringList>("counts"); // 恶魔, 海洋之星, 英雄救美, 皇冠
    // With nothing counted, both incomes are 0, each label reads "0" and the bars split evenly.
    QTest::newRow("no data") << QStringList() << QVector<int>() << 0 << 0 << QStringList({"0", "0", "0", "0"});
    // Trace: 30 × 恶魔 at 10 gives prank 300, and 10 × 英雄救美 at 10 gives rescue 100.
    QTest::newRow("300 against 100") << QStringList({"1101", "1103"}) << QVector<int>({30, 10}) << 300 << 100
                                     << QStringList({"30", "0", "10", "0"});
    // 5 × 英雄救美 at 10 gives rescue 50. With no prank income, the prank bar gets width 0.
    QTest::newRow("0 against 50") << QStringList({"1103"}) << QVector<int>({5}) << 0 << 50
                                  << QStringList({"0", "0", "5", "0"});
    // 3 × 10 = 30 prank against one 皇冠 at 30. The tie splits the strip in half, just like the
    // no-data case.
    QTest::newRow("three demons against a crown") << QStringList({"1101", "1104"}) << QVector<int>({3, 1}) << 30 << 30
                                                  << QStringList({"3", "0", "0", "1"});
    // Gifts outside the four, unknown ids and a list longer than its counts are passed over.
    QTest::newRow("other gifts") << QStringList({"1001", "4242", "1102", "1104"}) << QVector<int>({5, 2, 1})
                                 << 20 << 0 << QStringList({"0", "1", "0", "0"});
}

void TestPrankWidgets::counterScore()
{
    QFETCH(QStringList, ids);
    QFETCH(QVector<int>, nums);
    QFETCH(int, prank);
    QFETCH(int, rescue);
    QFETCH(QStringList, counts);
    YPrankCounter counter;
    // A fixed size and a shown window give widget_against a real width for the bar arithmetic.
    // That width must exceed 100.
    counter.resize(240, 76);
    counter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&counter));
    YLiveMgr *engine = YLiveMgr::instance();
    // A round before this one: every label starts again from nothing.
    YLiveMgrTestPeer::state(engine).prankIds = {"1101", "1102", "1103", "1104"};
    YLiveMgrTestPeer::state(engine).prankNums = {9, 9, 9, 9};
    emit engine->sigPrankDataUpdated();
    // ids and nums pair by index. In "other gifts", 1001×5 and 4242×2 add nothing, 1102×1 gives
    // one 海洋之星 and prank 20, and 1104 has no count at all.
    YLiveMgrTestPeer::state(engine).prankIds = ids;
    YLiveMgrTestPeer::state(engine).prankNums = nums;
    emit engine->sigPrankDataUpdated();

    // The label names are listed in the same order as the counts column.
    const QStringList labels{"label_emoCount", "label_heartCount", "label_heroCount", "label_crownCount"};
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(counter.findChild<QLabel *>(labels.at(i))->text(), counts.at(i));
    // The income labels show a space before the number.
    QCOMPARE(counter.findChild<QLabel *>("label_prankIncome")->text(), QStringLiteral(" %1").arg(prank));
    QCOMPARE(counter.findChild<QLabel *>("label_saveIncome")->text(), QStringLiteral(" %1").arg(rescue));

    const int width = counter.findChild<QWidget *>("widget_against")->width();
    QVERIFY(width > 100);
    // With no income on either side, each bar takes half of the strip.
    QRect prankBar(0, 0, width / 2, 10);
    QRect rescueBar(width / 2, 0, width / 2, 10);
    if (prank + rescue > 0) {
        // Example: at width 200 with 300 against 100, split = int(200 × 0.75) = 150, so the prank
        // bar spans 0–150. The rescue bar starts at 150 with width int(200 × 0.25) = 50.
        const int split = int(width * (double(prank) / (prank + rescue)));
        prankBar = QRect(0, 0, split, 10);
        rescueBar = QRect(split, 0, int(width * (double(rescue) / (prank + rescue))), 10);
    }
    QCOMPARE(counter.prankBar()->geometry(), prankBar);
    QCOMPARE(counter.rescueBar()->geometry(), rescueBar);
    // Empties the engine's shared prank data so later tests do not start from this row's counts.
    YLiveMgrTestPeer::state(engine).prankIds.clear();
    YLiveMgrTestPeer::state(engine).prankNums.clear();

    // Only one row takes a screenshot, so the image is not overwritten once per row.
    if (QByteArray(QTest::currentDataTag()) == "300 against 100")
        yScreenshot(&counter, QStringLiteral("gifts_prank_counter"));
}

void TestPrankWidgets::counterMenuStartsNextRound()
{
    YPrankCounter counter;
    const QList<QAction *> actions = counter.menu()->actions();
    // The counter's context menu has exactly one action.
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->text(), QStringLiteral("清零进入下一局"));
    // The server clears the round and tells the room, the engine then the counter.
    QSignalSpy updated(YLiveMgr::instance(), &YLiveMgr::sigPrankDataUpdated);
    actions.first()->trigger();
    // The update arrives asynchronously after the server round trip, hence the 5-second wait. Only
    // the fact that it fires is checked.
    QVERIFY(updated.wait(5000));
}

void TestPrankWidgets::editorNeedsOneCharacter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one character") << "唱" << true;
    QTest::newRow("a few words") << "学猫叫三声" << true;
}

void TestPrankWidgets::editorNeedsOneCharacter()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    YPrankOptionPanel panel;
    YPrankItemEditer *editor = panel.editor();
    QSignalSpy added(editor, &YPrankItemEditer::sigAddPrankItem);
    auto *field = editor->findChild<QLineEdit *>("lineEdit_prankItem");
    field->setText(typed);
    editor->findChild<QPushButton *>("pushButton_addItem")->click();
    // The signal fires once for accepted text and not at all for refused text.
    QCOMPARE(added.count(), accepted ? 1 : 0);
    if (accepted) {
        QCOMPARE(added.at(0).at(0).toString(), typed);
        // An accepted entry empties the field and raises no dialog.
        QCOMPARE(field->text(), QString());
        QVERIFY(m_dialogs.requests().isEmpty());
    } else {
        QCOMPARE(m_dialogs.requests().size(), 1);
        QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("整蛊项目不小于一个字"));
        // A refusal shows exactly one warning, and the editor itself is its parent.
        QCOMPARE(m_dialogs.requests().first().parent.data(), static_cast<QObject *>(editor));
    }
    // Cancel empties the field and closes the editor.
    editor->show();
    // The cancel check runs for every row, whatever the add step did.
    field->setText("x");
    editor->findChild<QPushButton *>("pushButton_cancel")->click();
    QCOMPARE(field->text(), QString());
    QVERIFY(!editor->isVisible());
}

void TestPrankWidgets::anchorMenuRoundTrip()
{
    const QStringList before = serverList();
    // A non-empty list is required, so an empty panel cannot pass as matching.
    QVERIFY(!before.isEmpty());
    YPrankOptionPanel panel;
    panel.resize(360, 460);
    panel.show();
    // The panel fetches its list asynchronously, so the comparison is retried for up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(itemTexts(panel), before, 5000);
    yScreenshot(&panel, QStringLiteral("gifts_prank_options"));

    // Add: the editor sits on the panel's bottom edge, the item joins the end.
    panel.findChild<QPushButton *>("pushButton_addItem")->click();
    YPrankItemEditer *editor = panel.editor();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->width(), panel.width());
    // QRect::bottom() is top + height − 1. A bottom of panel height − 1 therefore means the
    // editor's lower edge meets the panel's lower edge.
    QCOMPARE(editor->geometry().bottom(), panel.height() - 1);
    QCOMPARE(editor->x(), 0);
    yScreenshot(&panel, QStringLiteral("gifts_prank_options_editor"));
    editor->findChild<QLineEdit *>("lineEdit_prankItem")->setText(QStringLiteral("跳个舞"));
    editor->findChild<QPushButton *>("pushButton_addItem")->click();
    // The new row appears at the end once the add goes through, and the editor closes.
    QTRY_COMPARE_WITH_TIMEOUT(itemTexts(panel), before + QStringList{QStringLiteral("跳个舞")}, 5000);
    QVERIFY(!editor->isVisible());
    // The server's list must end with the same item, confirming it was stored and not only shown.
    QCOMPARE(serverList(), before + QStringList{QStringLiteral("跳个舞")});

    // Remove it again through its own button.
    auto *added = static_cast<YPrankItem *>(panel.listView()->widgets().back());
    added->findChild<QPushButton *>("pushButton_removeItem")->click();
    QTRY_COMPARE_WITH_TIMEOUT(itemTexts(panel), before, 5000);
    QCOMPARE(serverList(), before);

    // Send: the viewer's chat gets the menu line, the own feed hears it too.
    QSignalSpy menuLine(YLiveMgr::instance(), &YLiveMgr::sigSendOrRecvPrankMenu);
    // The count is taken before sending, so only the new line is compared.
    const int received = m_viewer->received().size();
    panel.findChild<QPushButton *>("pushButton_sendPrankList")->click();
    QVERIFY(!panel.isVisible());
    // The own-feed signal fires once, synchronously with the click, carrying the anchor's id.
    QCOMPARE(menuLine.count(), 1);
    QCOMPARE(menuLine.at(0).at(0).toString(), AnchorId);
    QTRY_COMPARE_WITH_TIMEOUT(m_viewer->received().size(), received + 1, 5000);
    // The chat line is the menu marker followed by the anchor's id, not the items themselves.
    QCOMPARE(m_viewer->received().last(), MenuMarker + AnchorId);
    QVERIFY(m_dialogs.requests().isEmpty());
}

void TestPrankWidgets::refusedAddChangesNothing()
{
    YPrankOptionPanel panel;
    panel.resize(360, 460);
    panel.show();
    const QStringList before = serverList();
    QTRY_COMPARE_WITH_TIMEOUT(itemTexts(panel), before, 5000);
    // The editor is opened first, so the check below shows that a refused add leaves it open.
    panel.sltShowEditor();
    // Longer than the server keeps.
    panel.sltAddItem(QString(300, QLatin1Char('x')));
    // Lets the server's refusal be handled before the panel is inspected.
    drain();
    QCOMPARE(itemTexts(panel), before);
    QVERIFY(panel.editor()->isVisible());
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
    // The server's list is unchanged as well as the panel's.
    QCOMPARE(serverList(), before);
}

void TestPrankWidgets::menuChoice()
{
    auto *menu = new YPrankMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu is heap-allocated with WA_DeleteOnClose. The QPointer turns null once it is
    // deleted, which shows the menu closed itself after sending.
    QPointer<YPrankMenu> alive(menu);
    // The item containing '&' must come through in the signal and the chat line exactly as set.
    menu->setItems({QStringLiteral("唱一首歌"), QStringLiteral("rock & roll"), QStringLiteral("学猫叫")});
    QCOMPARE(menu->windowTitle(), QStringLiteral("整蛊菜单"));
    QCOMPARE(menu->buttons().size(), 3);
    // Every row's radio button is 26 px tall.
    for (QRadioButton *button : menu->buttons())
        QCOMPARE(button->height(), 26);
    menu->resize(360, 280);
    menu->show();
    yScreenshot(menu, QStringLiteral("gifts_prank_menu"));

    // Nothing chosen: nothing sent, the menu stays.
    QSignalSpy chosen(YLiveMgr::instance(), &YLiveMgr::sigSelectedPrankItem);
    const int received = m_viewer->received().size();
    // Sending with nothing chosen.
    menu->findChild<QPushButton *>("pushButton_send")->click();
    QVERIFY(alive && menu->isVisible());
    QCOMPARE(chosen.count(), 0);
    // Had that click sent anything, it would arrive before the real choice below.

    menu->buttons().at(1)->click();
    yScreenshot(menu, QStringLiteral("gifts_prank_menu_chosen"));
    // Chooses the second item, then sends.
    menu->findChild<QPushButton *>("pushButton_send")->click();
    // Deletion after close is deferred, so events must be processed before the pointer clears.
    QTRY_VERIFY(!alive);
    QCOMPARE(chosen.count(), 1);
    // Argument 1 of sigSelectedPrankItem is the chosen text.
    QCOMPARE(chosen.at(0).at(1).toString(), QStringLiteral("rock & roll"));
    QTRY_COMPARE_WITH_TIMEOUT(m_viewer->received().size(), received + 1, 5000);
    // The chat line is the choice marker followed by the item's text.
    QCOMPARE(m_viewer->received().last(), ChoiceMarker + QStringLiteral("rock & roll"));
}

void TestPrankWidgets::viewerChoiceReachesAnchor()
{
    // What a viewer's menu sends arrives at the anchor's engine as a choice.
    QSignalSpy chosen(YLiveMgr::instance(), &YLiveMgr::sigSelectedPrankItem);
    // The viewer sends a raw chat line in the same format a menu sends.
    QVERIFY(m_viewer->sendText(ChoiceMarker + QStringLiteral("唱一首歌")));
    QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), 1, 5000);
    // Argument 0 is the sending user's id, here the viewer's own.
    QCOMPARE(chosen.at(0).at(0).toString(), m_viewer->userId());
    QCOMPARE(chosen.at(0).at(1).toString(), QStringLiteral("唱一首歌"));
}

QTEST_MAIN(TestPrankWidgets)
#include "tst_prank_widgets.moc"
