// The gift strip and its popups against the simulator: pages built from the gift
// table, pictures from the cache or the resource host, balances and the bag following
// the engine, and sends that reach the server and the room.
#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YGiftButtons.h"
#include "YGiftListMgr.h"
#include "YGiftPanel.h"
#include "YGiftScrollPanel.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YPictureGuard.h"
#include "YReturnStatus.h"
#include "YSendGiftPanel.h"
#include "YSendStampPanel.h"
#include "YSimPictures.h"
#include "YStampScrollPanel.h"
#include "YUserInfo.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YCannedServer.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"
#include "YRoomWatcher.h"
#include "YScreenshot.h"
#include "../../data/support/YLoopStall.h"

#include "BagCmd.pb.h"
#include "LiveResult.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

namespace {

// The tests sign in as ViewerId and expect sends in the default room to name AnchorId as the
// receiver.
const QString ViewerId = QStringLiteral("10010101");
const QString AnchorId = QStringLiteral("10010001");
const QString Room = QStringLiteral("LP10010001");

// Returns gift ids in the order the page lists its buttons, so comparisons also check that order.
QStringList idsOf(const YGiftScrollPanel *page)
{
    QStringList ids;
    for (const QAbstractButton *button : page->buttons())
        ids << button->property("giftId").toString();
    return ids;
}

// Returns the first button carrying the gift id, or nullptr when the page has none.
QAbstractButton *buttonOf(const YGiftScrollPanel *page, const QString &giftId)
{
    for (QAbstractButton *button : page->buttons()) {
        if (button->property("giftId").toString() == giftId)
            return button;
    }
    return nullptr;
}

// The payload of the last request of the given message the canned server saw; empty if none.
QByteArray lastRequestOf(const YCannedServer &server, const char *name, int *count = nullptr)
{
    // Every matching request is counted, but only the last payload is kept. Tests read the count
    // before and after an action to tell whether it sent a new request.
    const quint16 id = quint16(protoIdForName(QLatin1String(name)));
    QByteArray payload;
    int seen = 0;
    for (const auto &packet : server.requests()) {
        if (packet.protoId == id) {
            payload = packet.payload;
            ++seen;
        }
    }
    if (count)
        *count = seen;
    return payload;
}

// Only visible top-level widgets count, so a popup that was closed with WA_DeleteOnClose but not
// yet deleted is no longer found.
template <typename Popup>
QList<Popup *> openPopups()
{
    QList<Popup *> popups;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *popup = qobject_cast<Popup *>(widget); popup && popup->isVisible())
            popups << popup;
    }
    return popups;
}

// The short wait lets queued events run, including the deletion of popups that delete themselves
// on close.
void closeAllPopups()
{
    for (YSendGiftPanel *popup : openPopups<YSendGiftPanel>())
        popup->close();
    for (YSendStampPanel *popup : openPopups<YSendStampPanel>())
        popup->close();
    QTest::qWait(10);
}

} // namespace

class TestGiftPanels final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pagesFollowTheGiftTable();
    void endTimeRule_data();
    void endTimeRule();
    void pictures_data();
    void pictures();
    void balancesAndBagFollowTheEngine();
    void popupByKindOfGift_data();
    void popupByKindOfGift();
    void noRoomNoPopup();
    void receiversAreMembersOnAir();
    void countField_data();
    void countField();
    void vanishedGiftShowsNothing();
    void deactivationDismissesUntilSent();
    void diamondGiftReachesTheRoom();
    void shortBalanceShowsStatus();
    void bagGiftTakesFromTheBag();
    void stampDuration_data();
    void stampDuration();

private:
    void useRoom(const QStringList &onAir);
    void useCanned();

    // m_dialogs replaces message boxes through setDialogHandler, so tests can read which dialogs
    // would have been shown.
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    YCannedServer m_canned;
    QTemporaryDir m_sdkDir;
    // Holds the simulator's URL, saved once so that init and cleanup can switch back after
    // useCanned points the client at m_canned.
    QString m_simUrl;
};

// Runs once before all tests, in this order: the simulator and live SDK, then sign-in with tables
// and pictures, then entering the room. Every test therefore starts signed in and inside Room.
void TestGiftPanels::initTestCase()
{
    QVERIFY(m_fixture.start());
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();

    setDialogHandler(&m_dialogs);
    // Sign-in as the session does it: tables fetched and loaded, pictures fetched.
    YDataTableMgr *tables = YDataTableMgr::instance();
    // Each step runs only after the one before it resolves, and the status settle reports for the
    // whole chain must be 1.
    QCOMPARE(settle(m_session.login("viewer01", "viewer123").then([tables] { return tables->update(); }).then([tables] {
                 tables->loadAll();
             })).status,
             1);
    drain();
    m_simUrl = YantoServerComm::instance()->url().toString();
    // Sign-in fetches the gift pictures; the pages are built from the cache.
    QVERIFY(!YGiftListMgr::instance()->gifts().isEmpty());
    // These ten gifts are the ones the pages and bag show in the tests below. Each picture file
    // may take up to ten seconds to arrive after sign-in.
    for (const char *id : {"1001", "1002", "1003", "1004", "1005", "1006", "1101", "1102", "1103", "1104"})
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(YGiftListMgr::instance()->imagePath(QString::fromLatin1(id))), 10000);

    YLiveMgr *engine = YLiveMgr::instance();
    // Both 1 and 52 count as a successful enter. Any other status is thrown as YantoPromiseError
    // so that settle reports it.
    const int entered = settle(engine->enterRoom(Room).then([](const YantoServerResponse &r) {
                                   if (r.status != 1 && r.status != 52)
                                       throw YantoPromiseError{QString(), r.status};
                               }))
                            .status;
    QCOMPARE(entered, 1);
    drain();
}

// Each test starts with no recorded dialogs, the simulator as server and only the anchor on air,
// whatever the test before it changed.
void TestGiftPanels::init()
{
    m_dialogs.clear();
    YantoServerComm::instance()->setUrl(m_simUrl);
    useRoom({AnchorId});
}

void TestGiftPanels::cleanup()
{
    // Popups are closed before draining, so nothing they send is left pending when the next test
    // starts.
    closeAllPopups();
    drain();
    YantoServerComm::instance()->setUrl(m_simUrl);
}

// Tears down in this order: popups, the room kind, sign-out and the broadcast connection, then the
// SDK, and last the engine instance.
void TestGiftPanels::cleanupTestCase()
{
    closeAllPopups();
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomKind = 0;
    settle(m_session.logout());
    YantoServerBroadCast::instance()->close();
    setDialogHandler(nullptr);
    YLiveMgr::releaseLiveSdk();
    YLiveMgr::destroyInstance();
}

// Every request answered with one balance entry: the popups read only the state,
// and the balance refresh after a send finds what it expects.
void TestGiftPanels::useCanned()
{
    // The answer carries a diamond balance of 77 for ViewerId with status 1. The client's server
    // URL is switched to m_canned, and init switches it back for the next test.
    MyResp::getUserOptListResp answer;
    MyResp::UserOpt *opt = answer.add_list();
    opt->set_userid(ViewerId.toStdString());
    opt->set_livediamond(77);
    YantoServerComm::instance()->setUrl(m_canned.url());
    m_canned.setAnswer(quint16(protoIdForName("MyResp.getUserOptListResp")), 1,
                       QByteArray::fromStdString(answer.SerializeAsString()));
}

// The engine's view of the room as the window would have it after entering.
void TestGiftPanels::useRoom(const QStringList &onAir)
{
    // Writes the room straight into the engine state through YLiveMgrTestPeer, with no server
    // round trip: room id, kind 1, who is on air, and three members whose names the receiver box
    // shows.
    YLiveMgr *engine = YLiveMgr::instance();
    auto &engineState = YLiveMgrTestPeer::state(engine);
    engineState.roomId = Room;
    engineState.roomKind = 1;
    engineState.onAirIds = onAir;
    // The member model is cleared first so that members from an earlier call do not pile up.
    engineState.memberModel.clear();
    const QList<QPair<QString, QString>> members{{AnchorId, QStringLiteral("小燕子")},
                                                 {QStringLiteral("10010002"), QStringLiteral("Luna")},
                                                 {ViewerId, QStringLiteral("张三")}};
    for (const auto &member : members) {
        auto *user = new YUserInfo;
        user->setUserId(member.first);
        user->setNikeName(member.second);
        YLiveMgrTestPeer::state(engine).memberModel.addUser(user);
    }
}

void TestGiftPanels::pagesFollowTheGiftTable()
{
    YGiftPanel panel;
    // Tabs and pages in one order; the prank page is first and checked.
    const QStringList tabs{"radioButton_prankPanel", "radioButton_classicalPanel", "radioButton_magicPanel",
                           "radioButton_gamePanel",  "radioButton_stampPanel",     "radioButton_packagePanel"};
    const QStringList texts{"整蛊", "经典", "魔法", "游戏", "印章", "包裹"};
    auto *stack = panel.findChild<QStackedWidget *>("stackedWidget");
    QVERIFY(stack);
    QCOMPARE(stack->count(), 6);
    QVERIFY(panel.findChild<QRadioButton *>(tabs.first())->isChecked());
    // Tabs are walked from last to first. The first tab starts checked, so checking each one from
    // the end is always a change, and each change must switch the stack.
    for (int i = tabs.size() - 1; i >= 0; --i) {
        auto *tab = panel.findChild<QRadioButton *>(tabs.at(i));
        QVERIFY(tab);
        QCOMPARE(tab->text(), texts.at(i));
        tab->setChecked(true);
        QCOMPARE(stack->currentIndex(), i);
    }
    // StampPage indexes the stack directly, and stampPage() returns that same widget.
    QCOMPARE(stack->widget(YGiftPanel::StampPage), static_cast<QWidget *>(panel.stampPage()));

    // Expired (1201) and withdrawn (1202) gifts have no button.
    QCOMPARE(idsOf(panel.giftPage(YGiftPanel::PrankPage)), QStringList({"1101", "1102", "1103", "1104"}));
    QCOMPARE(idsOf(panel.giftPage(YGiftPanel::ClassicalPage)), QStringList({"1001", "1002"}));
    QCOMPARE(idsOf(panel.giftPage(YGiftPanel::MagicPage)), QStringList({"1003", "1004"}));
    QCOMPARE(idsOf(panel.giftPage(YGiftPanel::GamePage)), QStringList({"1005", "1006"}));
    // The panel has not been shown, and its bag page has no buttons yet.
    QCOMPARE(panel.giftPage(YGiftPanel::BagPage)->buttonCount(), 0);
    // Game gifts are paid in ingots and the other pages in diamonds. Every button is 60 by 60 and
    // belongs to the panel's one button group.
    for (int page : {YGiftPanel::PrankPage, YGiftPanel::ClassicalPage, YGiftPanel::MagicPage, YGiftPanel::GamePage}) {
        const QString mode = page == YGiftPanel::GamePage ? "ingot" : "diamond";
        for (const QAbstractButton *button : panel.giftPage(YGiftPanel::Page(page))->buttons()) {
            QCOMPARE(button->property("sendGiftMode").toString(), mode);
            QCOMPARE(button->size(), QSize(60, 60));
            QVERIFY(button->group() == panel.buttonGroup());
        }
    }
    // The stamp page's buttons carry their names in table order.
    QStringList stamps;
    for (const QAbstractButton *button : panel.stampPage()->buttons())
        stamps << button->property("stampName").toString();
    QCOMPARE(stamps, QStringList({"最佳主播", "人气王", "萌新"}));
}

void TestGiftPanels::endTimeRule_data()
{
    // The rows sit one second either side of the boundary, and an end time equal to now still
    // counts as on sale.
    QTest::addColumn<qint64>("offset"); // end time minus now, seconds
    QTest::addColumn<bool>("offered");
    QTest::newRow("ended a second ago") << qint64(-1) << false;
    QTest::newRow("ends exactly now") << qint64(0) << true;
    QTest::newRow("ends later") << qint64(3600) << true;
}

void TestGiftPanels::endTimeRule()
{
    QFETCH(qint64, offset);
    QFETCH(bool, offered);
    const qint64 now = 1800000000; // past 2^31: the table keeps the low 32 bits
    YGiftInfo gift;
    // The offset is added before narrowing, so the stored end time is now + offset kept in 32
    // bits, and isOnSale must read it back as that same moment.
    gift.endtime = int(quint32(now + offset));
    QCOMPARE(YGiftPanel::isOnSale(gift, now), offered);
}

void TestGiftPanels::pictures_data()
{
    // Each row pairs what the cache held before the panel opened with what the simulator serves
    // for gift 1003's picture, and says whether a real picture ends up on the button.
    QTest::addColumn<QString>("cached"); // what the cache held from before: "", "bomb", "html", "truncated"
    QTest::addColumn<QString>("served"); // what the host sends: "" its own picture, "404" or a serve-picture kind
    QTest::addColumn<bool>("shown");

    QTest::newRow("missing, downloaded") << "" << "" << true;
    QTest::newRow("missing, host fails") << "" << "404" << false;
    QTest::newRow("picture bomb") << "" << "bomb" << false;
    QTest::newRow("html page") << "" << "html" << false;
    QTest::newRow("truncated") << "" << "truncated" << false;
    QTest::newRow("bomb cached before, host fixed") << "bomb" << "" << true;
    QTest::newRow("bomb cached before, host still bad") << "bomb" << "bomb" << false;
    QTest::newRow("html cached before") << "html" << "html" << false;
    QTest::newRow("truncated cached before") << "truncated" << "" << true;
}

// Whatever the cache holds and the host sends for a gift's picture, the window's
// thread keeps turning, the gift keeps its button, only a good picture is cached,
// and the placeholder stands in for one that cannot be had.
void TestGiftPanels::pictures()
{
    QFETCH(QString, cached);
    QFETCH(QString, served);
    QFETCH(bool, shown);

    // The file is removed first so a good file left by an earlier row cannot make this row pass.
    const QString path = YGiftListMgr::instance()->imagePath("1003");
    QFile::remove(path);
    if (!cached.isEmpty()) {
        // The truncated file is the first half of a real 138 by 138 picture, so it starts like a
        // valid image and then stops.
        const QByteArray good = YSimPictures::draw(YSimPictures::Kind::Gift, "1003", 138, 138);
        const QByteArray bytes = cached == "bomb" ? YSimPictures::bomb(20000)
                                 : cached == "html" ? QByteArray("<!DOCTYPE html><html></html>")
                                                    : good.left(good.size() / 2);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    int http = 0;
    // A 404 is set as a simulator fault on the picture's path. Any other kind asks the simulator
    // to serve that bad body instead.
    if (served == "404")
        m_fixture.sim().failRequests(QStringLiteral("/app/logo/gift/1003"), 404);
    else if (!served.isEmpty())
        m_fixture.sim().control("serve-picture", {{"path", "/app/logo/gift/1003"}, {"kind", served}}, &http);

    // The stall probe spans building the panel and fetching the picture, so work blocking the
    // window's thread shows up as a long gap.
    const YLoopStall stall;
    YGiftPanel panel;
    QSignalSpy settled(&panel, &YGiftPanel::sigPicturesSettled);
    // Every gift on sale has its button at once, the picture follows.
    QCOMPARE(idsOf(panel.giftPage(YGiftPanel::MagicPage)), QStringList({"1003", "1004"}));
    // The test waits for exactly one sigPicturesSettled, within ten seconds, before looking at the
    // button.
    QTRY_VERIFY_WITH_TIMEOUT(settled.count() == 1, 10000);
    // Any event-loop gap of 500 ms or more fails the test, and the longest gap is printed.
    QVERIFY2(stall.longestMs() < 500, qPrintable(QString::number(stall.longestMs())));
    // Faults are cleared before the checks, so the refetch at the end gets a good picture.
    m_fixture.sim().control("clear", {});
    m_fixture.sim().clearFaults();

    QCOMPARE(idsOf(panel.giftPage(YGiftPanel::MagicPage)), QStringList({"1003", "1004"}));
    auto *label = buttonOf(panel.giftPage(YGiftPanel::MagicPage), "1003")->findChild<QLabel *>("label_giftPicture");
    QVERIFY(label);
    const QImage picture = label->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!picture.isNull());
    // The label shows the placeholder exactly when no good picture could be had.
    QCOMPARE(picture == YGiftButtons::placeholder().toImage(), !shown);
    // A shown picture must be on disk and pass YPictureGuard. A rejected one must not be left in
    // the cache.
    if (shown)
        QVERIFY(YPictureGuard::decodeFile(path).accepted());
    else
        QVERIFY(!QFile::exists(path));

    // The next sign-in fetches what is missing again.
    YGiftListMgr::instance()->downloadImages();
    // With the host good again, the refetch must write a file that decodes, whatever this row left
    // behind.
    QTRY_VERIFY_WITH_TIMEOUT(YPictureGuard::decodeFile(path).accepted(), 5000);
}

void TestGiftPanels::balancesAndBagFollowTheEngine()
{
    YGiftPanel panel;
    auto *diamonds = panel.findChild<QLabel *>("label_diamandCount");
    auto *ingots = panel.findChild<QLabel *>("label_ingotCount");
    // Before the panel is shown, both labels read 0.
    QCOMPARE(diamonds->text(), QStringLiteral("0"));
    QCOMPARE(ingots->text(), QStringLiteral("0"));

    // Showing asks for both balances and the bag.
    panel.show();
    YGiftScrollPanel *bag = panel.giftPage(YGiftPanel::BagPage);
    // The simulator's bag for this viewer holds 1001 and 1103, in that order.
    QTRY_COMPARE_WITH_TIMEOUT(idsOf(bag), QStringList({"1001", "1103"}), 5000);
    drain();
    YLiveMgr *engine = YLiveMgr::instance();
    // After draining, the labels match the engine's balances, and the diamond balance is positive
    // for the send tests later on.
    QCOMPARE(diamonds->text(), QString::number(engine->m_liveDiamond));
    QCOMPARE(ingots->text(), QString::number(int(engine->m_ingots)));
    QVERIFY(engine->m_liveDiamond > 0);
    // A bag button carries its count in label_giftNumber and uses the bag send mode.
    QCOMPARE(buttonOf(bag, "1103")->findChild<QLabel *>("label_giftNumber")->text(), QStringLiteral("3"));
    QCOMPARE(buttonOf(bag, "1103")->property("sendGiftMode").toString(), QStringLiteral("bag"));
    // Screenshots are taken only when the directory variable is set. The prank tab is checked
    // again afterwards so the rest of the test sees the panel as before.
    if (!qEnvironmentVariableIsEmpty("YANTO_SCREENSHOT_DIR")) {
        panel.resize(720, 104);
        const QStringList tabs{"prank", "classical", "magic", "game", "stamp", "package"};
        for (const QString &tab : tabs) {
            panel.findChild<QRadioButton *>(QStringLiteral("radioButton_%1Panel").arg(tab))->setChecked(true);
            yScreenshot(&panel, QStringLiteral("gifts_page_") + tab);
        }
        panel.findChild<QRadioButton *>("radioButton_prankPanel")->setChecked(true);
    }

    // Emitting the engine's signals directly shows that the labels take the value each signal
    // carries.
    emit engine->sigDiamondCountUpdate(1234);
    emit engine->sigIngotsCountUpdate(56);
    QCOMPARE(diamonds->text(), QStringLiteral("1234"));
    QCOMPARE(ingots->text(), QStringLiteral("56"));

    // Rebuilt on every update: unknown and expired gifts are left out, a gift whose
    // file went keeps the picture the panel decoded; the old buttons leave the group.
    QAbstractButton *old = buttonOf(bag, "1001");
    // Gift 1002's picture file is moved aside only while the update is handled, then put back. Any
    // picture on its button must therefore come from what the panel decoded earlier.
    const QString path = YGiftListMgr::instance()->imagePath("1002");
    QFile::copy(path, path + ".keep");
    QFile::remove(path);
    // 9999 is not in the gift table and 1201 is expired, so both are dropped and the rest keep
    // their order.
    YLiveMgrTestPeer::state(engine).bagGoods = {{"1004", 7}, {"9999", 1}, {"1201", 2}, {"1002", 4}};
    emit engine->sigBagGoodsInfoUpdate();
    QFile::rename(path + ".keep", path);
    QCOMPARE(idsOf(bag), QStringList({"1004", "1002"}));
    const QImage kept = buttonOf(bag, "1002")->findChild<QLabel *>("label_giftPicture")->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!kept.isNull() && kept != YGiftButtons::placeholder().toImage());
    QCOMPARE(buttonOf(bag, "1004")->findChild<QLabel *>("label_giftNumber")->text(), QStringLiteral("7"));
    // The replaced 1001 button has left the button group.
    QVERIFY(!panel.buttonGroup()->buttons().contains(old));
    // Lets queued events from the rebuild run while the panel still exists.
    QTest::qWait(10);
}

void TestGiftPanels::popupByKindOfGift_data()
{
    // mode is the popup's kind: 0 for diamonds, 1 for ingots, 2 for the bag. priceShown says
    // whether the three price labels are visible, and ingotPrice whether the price uses the ingot
    // colour.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("giftId");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("priceShown");
    QTest::addColumn<bool>("ingotPrice");
    QTest::newRow("classical, diamonds") << int(YGiftPanel::ClassicalPage) << "1002" << 0 << true << false;
    QTest::newRow("prank, diamonds") << int(YGiftPanel::PrankPage) << "1104" << 0 << true << false;
    QTest::newRow("game, ingots") << int(YGiftPanel::GamePage) << "1006" << 1 << true << true;
    QTest::newRow("bag, no price") << int(YGiftPanel::BagPage) << "1103" << 2 << false << false;
}

void TestGiftPanels::popupByKindOfGift()
{
    QFETCH(int, page);
    QFETCH(QString, giftId);
    QFETCH(int, mode);
    QFETCH(bool, priceShown);
    QFETCH(bool, ingotPrice);
    // The panel is never shown here, so the bag is filled from this state by calling
    // rebuildBagPage directly.
    YLiveMgrTestPeer::state(YLiveMgr::instance()).bagGoods = {{"1103", 3}};
    YGiftPanel panel;
    panel.rebuildBagPage();
    QSignalSpy chosen(&panel, &YGiftPanel::sigSendGift);
    QAbstractButton *button = buttonOf(panel.giftPage(YGiftPanel::Page(page)), giftId);
    QVERIFY(button);
    button->click();
    // One click emits sigSendGift once with the gift id and opens exactly one popup.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), giftId);

    const auto popups = openPopups<YSendGiftPanel>();
    QCOMPARE(popups.size(), 1);
    YSendGiftPanel *popup = popups.first();
    QCOMPARE(popup->mode(), mode);
    QCOMPARE(popup->giftId(), giftId);
    // The popup deletes itself on close, so closing it in cleanup also frees it.
    QVERIFY(popup->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(popup->width(), 369);
    const YGiftInfo gift = YGiftListMgr::instance()->gift(giftId);
    QCOMPARE(popup->findChild<QLabel *>("label_giftName")->text(), gift.giftname);
    // The price label holds the table price even in bag mode, where it is hidden.
    QCOMPARE(popup->findChild<QLabel *>("label_price")->text(), QString::number(gift.price));
    QVERIFY(!popup->findChild<QLabel *>("label_giftImage")->pixmap(Qt::ReturnByValue).isNull());
    for (const char *name : {"label_priceIcon", "label_price", "label_priceLb"})
        QCOMPARE(popup->findChild<QLabel *>(name)->isVisible(), priceShown);
    QCOMPARE(popup->findChild<QLabel *>("label_price")->styleSheet().contains("rgb(255, 172, 19)"), ingotPrice);
    const char *const shots[] = {"gifts_popup_diamond", "gifts_popup_ingot", "gifts_popup_bag"};
    // The prank and classical rows are both mode 0, so the prank row is skipped to keep the
    // classical screenshot.
    if (page != YGiftPanel::PrankPage)
        yScreenshot(popup, QLatin1String(shots[mode]));
}

void TestGiftPanels::noRoomNoPopup()
{
    // Kind 0 stands for no room here, and init sets it back to 1 for the next test.
    YLiveMgrTestPeer::state(YLiveMgr::instance()).roomKind = 0;
    YGiftPanel panel;
    QSignalSpy chosen(&panel, &YGiftPanel::sigSendGift);
    buttonOf(panel.giftPage(YGiftPanel::ClassicalPage), "1001")->click();
    panel.stampPage()->buttons().front()->click();
    // The gift click still emits sigSendGift and the stamp click adds nothing to the count.
    // Neither click opens a popup.
    QCOMPARE(chosen.count(), 1);
    QVERIFY(openPopups<YSendGiftPanel>().isEmpty());
    QVERIFY(openPopups<YSendStampPanel>().isEmpty());
}

void TestGiftPanels::receiversAreMembersOnAir()
{
    // In the order on air; ids that are not members are left out.
    useRoom({QStringLiteral("10010002"), QStringLiteral("10019999"), AnchorId});
    // The receiver box lists on-air members in on-air order. 10019999 is not a member and is
    // skipped, which leaves two entries.
    YSendGiftPanel popup(YSendGiftPanel::Diamond);
    auto *box = popup.findChild<QComboBox *>("comboBox_liveAnchorList");
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("Luna"));
    // Each item's data is the member's user id.
    QCOMPARE(box->itemData(0).toString(), QStringLiteral("10010002"));
    QCOMPARE(box->itemData(1).toString(), AnchorId);

    // A name from outside shows as text: a line break becomes a space and a
    // direction override goes, so it cannot turn the entries around it.
    YLiveMgr::instance()->m_memberModel.user(QStringLiteral("10010002"))
        ->setNikeName(QStringLiteral("Lu\nna") + QChar(0x202E) + QStringLiteral("evil"));
    // The box is filled when a popup is built, so a new popup is needed to see the changed name.
    YSendGiftPanel hostile(YSendGiftPanel::Diamond);
    // The line break became a space and U+202E was removed, giving "Lu naevil".
    QCOMPARE(hostile.findChild<QComboBox *>("comboBox_liveAnchorList")->itemText(0), QStringLiteral("Lu naevil"));

    // Nobody on air is a member: the box is empty and the request names nobody.
    useRoom({QStringLiteral("10019999")});
    YSendGiftPanel lonely(YSendGiftPanel::Diamond);
    QCOMPARE(lonely.findChild<QComboBox *>("comboBox_liveAnchorList")->count(), 0);
    lonely.setGift("1001");
    // The client is switched to the canned server after the popup is built and before sending, so
    // the send request is captured there.
    useCanned();
    lonely.findChild<QPushButton *>("pushButton_sendGift")->click();
    drain();
    BagCmd::sendGiftNew request;
    int requests = 0;
    QVERIFY(request.ParseFromString(lastRequestOf(m_canned, "BagCmd.sendGiftNew", &requests).toStdString()));
    QVERIFY(requests > 0);
    // The request still goes out, with an empty receiver id and a count of 1.
    QCOMPARE(QString::fromStdString(request.userid()), QString());
    QCOMPARE(request.giftnum(), 1);
}

void TestGiftPanels::countField_data()
{
    // typed is fed in as key clicks, so the field can refuse letters. sent is the giftnum expected
    // in the request, and refused says whether the too-large dialog appears.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("quick"); // a quick-count button pressed after typing
    QTest::addColumn<int>("sent");      // 0: nothing sent
    QTest::addColumn<bool>("refused");  // the popup says the count is too large
    QTest::newRow("one") << "1" << "" << 1 << false;
    QTest::newRow("zero") << "0" << "" << 0 << false;
    QTest::newRow("empty") << "" << "" << 0 << false;
    QTest::newRow("letters are not typed") << "abc" << "" << 0 << false;
    QTest::newRow("largest") << "65535" << "" << 65535 << false;
    // 65535 is the largest count accepted. 70000 is refused with a dialog and nothing is sent.
    QTest::newRow("too large while typing") << "70000" << "" << 0 << true;
    // A quick-count button replaces whatever was typed, so typing 5 and then pressing 66 sends 66.
    QTest::newRow("quick 66") << "5" << "pushButton_66" << 66 << false;
    QTest::newRow("quick 88") << "" << "pushButton_88" << 88 << false;
    QTest::newRow("quick 520") << "" << "pushButton_520" << 520 << false;
    QTest::newRow("quick 1314") << "" << "pushButton_1314" << 1314 << false;
}

void TestGiftPanels::countField()
{
    QFETCH(QString, typed);
    QFETCH(QString, quick);
    QFETCH(int, sent);
    QFETCH(bool, refused);
    useCanned();
    int before = 0;
    // Only the count is used here: it tells whether the click below sent a new request.
    lastRequestOf(m_canned, "BagCmd.sendGiftNew", &before);

    auto *popup = new YSendGiftPanel(YSendGiftPanel::Diamond);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGift("1001");
    popup->show();
    // The QPointer turns null once the self-deleting popup is gone, which is how closing is
    // detected.
    QPointer<YSendGiftPanel> alive(popup);
    auto *count = popup->findChild<QLineEdit *>("lineEdit_count");
    // The field is cleared so that only the typed text is in it.
    count->clear();
    QTest::keyClicks(count, typed);
    if (!quick.isEmpty())
        popup->findChild<QPushButton *>(quick)->click();
    popup->findChild<QPushButton *>("pushButton_sendGift")->click();
    drain();

    int after = 0;
    const QByteArray payload = lastRequestOf(m_canned, "BagCmd.sendGiftNew", &after);
    // When nothing is sent, the popup stays open and still closes on deactivation. When something
    // is sent, exactly one new request carries the count, gift and room, and the popup closes.
    if (sent == 0) {
        QCOMPARE(after, before);
        QVERIFY(alive);
        QVERIFY(alive->closesOnDeactivate());
    } else {
        QCOMPARE(after, before + 1);
        BagCmd::sendGiftNew request;
        QVERIFY(request.ParseFromString(payload.toStdString()));
        QCOMPARE(request.giftnum(), sent);
        QCOMPARE(QString::fromStdString(request.giftid()), QStringLiteral("1001"));
        QCOMPARE(QString::fromStdString(request.roomid()), Room);
        QTRY_VERIFY(!alive);
    }
    // A dialog appears only for the too-large row.
    QCOMPARE(m_dialogs.requests().size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("赠送数量不能超过65535"));
}

void TestGiftPanels::vanishedGiftShowsNothing()
{
    useCanned();
    int before = 0;
    lastRequestOf(m_canned, "BagCmd.sendGiftNew", &before);
    YSendGiftPanel popup(YSendGiftPanel::Diamond);
    // 4242 is not in the gift table, so the labels stay empty and the send button is disabled.
    popup.setGift(QStringLiteral("4242"));
    QCOMPARE(popup.findChild<QLabel *>("label_giftName")->text(), QString());
    QCOMPARE(popup.findChild<QLabel *>("label_price")->text(), QString());
    auto *send = popup.findChild<QPushButton *>("pushButton_sendGift");
    QVERIFY(!send->isEnabled());
    // Calling the slot directly gets past the disabled button, and still no request goes out.
    popup.sltSendGift();
    drain();
    int after = 0;
    lastRequestOf(m_canned, "BagCmd.sendGiftNew", &after);
    QCOMPARE(after, before);
}

void TestGiftPanels::deactivationDismissesUntilSent()
{
    // A deactivation with no send in progress closes the popup, and WA_DeleteOnClose then deletes
    // it.
    QEvent deactivate(QEvent::WindowDeactivate);
    auto *idle = new YSendGiftPanel(YSendGiftPanel::Diamond);
    idle->setAttribute(Qt::WA_DeleteOnClose);
    idle->show();
    QPointer<YSendGiftPanel> idleAlive(idle);
    QVERIFY(QApplication::sendEvent(idle, &deactivate));
    QTRY_VERIFY(!idleAlive);

    // Once a send has started only the answer closes it.
    m_fixture.sim().setDelay(QStringLiteral("MyCmd.sendStamp"), 300, 1);
    auto *stamp = new YSendStampPanel;
    stamp->setAttribute(Qt::WA_DeleteOnClose);
    stamp->setStamp("1");
    stamp->show();
    QPointer<YSendStampPanel> stampAlive(stamp);
    stamp->sltSendStamp();
    // Starting a send turns off closing on deactivation.
    QVERIFY(!stamp->closesOnDeactivate());
    QVERIFY(QApplication::sendEvent(stamp, &deactivate));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a close would have deleted it now
    QVERIFY(stampAlive);
    QVERIFY(stamp->isVisible());
    // The delayed answer then closes and deletes the popup.
    QTRY_VERIFY_WITH_TIMEOUT(!stampAlive, 5000);
    // Removes the delay so later stamp sends are answered at once.
    m_fixture.sim().clearFaults();
}

void TestGiftPanels::diamondGiftReachesTheRoom()
{
    // A second member, signed in as viewer02 with its own business session and broadcast
    // connection, enters the same room to read the broadcast.
    YRoomWatcher other(m_fixture.sim().ports().business);
    QVERIFY(other.signIn("viewer02", "viewer123", m_fixture.sim().ports().broadcast));
    QVERIFY(other.enterRoom(Room));

    YGiftPanel panel;
    panel.show();
    // Drains so the balance requested on showing has arrived before it is read.
    drain();
    YLiveMgr *engine = YLiveMgr::instance();
    const int before = engine->m_liveDiamond;
    auto *balance = panel.findChild<QLabel *>("label_diamandCount");
    QCOMPARE(balance->text(), QString::number(before));

    buttonOf(panel.giftPage(YGiftPanel::ClassicalPage), "1002")->click();
    YSendGiftPanel *popup = openPopups<YSendGiftPanel>().value(0);
    QVERIFY(popup);
    QPointer<YSendGiftPanel> alive(popup);
    popup->findChild<QLineEdit *>("lineEdit_count")->setText("3");
    popup->findChild<QPushButton *>("pushButton_sendGift")->click();

    // Price 5 each: the label follows the refreshed balance, the popup closes.
    QTRY_COMPARE_WITH_TIMEOUT(balance->text(), QString::number(before - 15), 5000);
    QTRY_VERIFY(!alive);
    // A successful send raises no dialog.
    QVERIFY(m_dialogs.requests().isEmpty());

    YRoomWatcher::Frame frame;
    // Frames other than the gift broadcast are skipped. The broadcast names the viewer as sender,
    // the on-air anchor as receiver, and the gift and count that were sent.
    QVERIFY(other.waitFor(QStringLiteral("LiveResult.LiveRoomSendGiftBroadcast"), &frame));
    LiveResult::LiveRoomSendGiftBroadcast cast;
    QVERIFY(cast.ParseFromArray(frame.payload.constData(), frame.payload.size()));
    QCOMPARE(QString::fromStdString(cast.fromuserid()), ViewerId);
    QCOMPARE(QString::fromStdString(cast.touserid()), AnchorId);
    QCOMPARE(QString::fromStdString(cast.giftid()), QStringLiteral("1002"));
    QCOMPARE(cast.giftnum(), 3);
}

void TestGiftPanels::shortBalanceShowsStatus()
{
    YGiftPanel panel;
    panel.show();
    drain();
    const int before = YLiveMgr::instance()->m_liveDiamond;
    buttonOf(panel.giftPage(YGiftPanel::MagicPage), "1004")->click();
    YSendGiftPanel *popup = openPopups<YSendGiftPanel>().value(0);
    QVERIFY(popup);
    QPointer<YSendGiftPanel> alive(popup);
    // 100 each, far beyond the balance.
    popup->findChild<QLineEdit *>("lineEdit_count")->setText("999");
    popup->findChild<QPushButton *>("pushButton_sendGift")->click();
    // The popup also closes on the refused answer, and exactly one dialog reports the short
    // balance with the expected title and text.
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 5000);
    QCOMPARE(m_dialogs.requests().size(), 1);
    const YDialogRequest box = m_dialogs.requests().first();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("钻石不足"));
    drain();
    // Nothing was charged: both the engine and the label keep the balance from before the send.
    QCOMPARE(YLiveMgr::instance()->m_liveDiamond, before);
    QCOMPARE(panel.findChild<QLabel *>("label_diamandCount")->text(), QString::number(before));
}

void TestGiftPanels::bagGiftTakesFromTheBag()
{
    YGiftPanel panel;
    panel.show();
    YGiftScrollPanel *bag = panel.giftPage(YGiftPanel::BagPage);
    // The bag arrives after showing, so the test waits for the 1001 button.
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(bag, "1001"), 5000);
    drain();
    const int before = buttonOf(bag, "1001")->findChild<QLabel *>("label_giftNumber")->text().toInt();
    // More than two are needed so that sending two leaves the gift in the bag with its button
    // still there.
    QVERIFY(before > 2);

    buttonOf(bag, "1001")->click();
    YSendGiftPanel *popup = openPopups<YSendGiftPanel>().value(0);
    QVERIFY(popup);
    // A button on the bag page opens the popup in Bag mode.
    QCOMPARE(popup->mode(), int(YSendGiftPanel::Bag));
    QPointer<YSendGiftPanel> alive(popup);
    popup->findChild<QLineEdit *>("lineEdit_count")->setText("2");
    popup->findChild<QPushButton *>("pushButton_sendGift")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 5000);
    // The bag page is rebuilt after the send, so the button is looked up again on each check
    // instead of being kept.
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(bag, "1001")
                                 && buttonOf(bag, "1001")->findChild<QLabel *>("label_giftNumber")->text()
                                        == QString::number(before - 2),
                             5000);
    QVERIFY(m_dialogs.requests().isEmpty());
}

void TestGiftPanels::stampDuration_data()
{
    // An index of -1 picks 60 minutes and then 30 again, to check that the price and action type
    // follow the last choice.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("actionType");
    QTest::newRow("30 minutes") << 0 << "100" << 1;
    QTest::newRow("60 minutes") << 1 << "180" << 2;
    QTest::newRow("60 then back to 30") << -1 << "100" << 1;
}

void TestGiftPanels::stampDuration()
{
    QFETCH(int, index);
    QFETCH(QString, price);
    QFETCH(int, actionType);
    YGiftPanel panel;
    // The first stamp button is stamp 1, which opens at 30 minutes for a price of 100.
    panel.stampPage()->buttons().front()->click();
    YSendStampPanel *popup = openPopups<YSendStampPanel>().value(0);
    QVERIFY(popup);
    QCOMPARE(popup->stampId(), QStringLiteral("1"));
    QCOMPARE(popup->findChild<QLabel *>("label_stampName")->text(), QStringLiteral("最佳主播"));
    QCOMPARE(popup->findChild<QLabel *>("label_price")->text(), QStringLiteral("100"));
    auto *duration = popup->findChild<QComboBox *>("comboBox_durationSelector");
    QCOMPARE(duration->itemText(0), QStringLiteral("30分钟"));
    QCOMPARE(duration->itemText(1), QStringLiteral("60分钟"));
    if (index < 0) {
        duration->setCurrentIndex(1);
        duration->setCurrentIndex(0);
    } else {
        duration->setCurrentIndex(index);
    }
    QCOMPARE(popup->findChild<QLabel *>("label_price")->text(), price);
    QCOMPARE(popup->actionType(), actionType);
    // Only the 60-minute row takes a screenshot.
    if (index == 1)
        yScreenshot(popup, QStringLiteral("gifts_popup_stamp"));

    // The client is pointed at the canned server after the popup opens, so the send is captured
    // there.
    useCanned();
    QPointer<YSendStampPanel> alive(popup);
    popup->findChild<QPushButton *>("pushButton_sendStamp")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 5000);
    drain();
    MyCmd::sendStamp request;
    QVERIFY(request.ParseFromString(lastRequestOf(m_canned, "MyCmd.sendStamp").toStdString()));
    QCOMPARE(request.stampactiontype(), actionType);
    QCOMPARE(request.stampid(), 1);
    // The stamp goes to the anchor on air in Room, with the action type of the chosen duration.
    QCOMPARE(QString::fromStdString(request.userid()), AnchorId);
    QCOMPARE(QString::fromStdString(request.roomid()), Room);
}

// Widget tests need a full QApplication.
QTEST_MAIN(TestGiftPanels)
#include "tst_gift_panels.moc"
