// Not a test: renders the gift strip's pages, its popups and the prank widgets
// for a person to look at, in the language given:
//   yanto_gifts_gallery <output folder> [zh_cn|tw_cn|en]
// Runs against the simulator in-process, from the deploy folder.
#include "YVisiblePopup.h"
#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YGiftPanel.h"
#include "YGiftScrollPanel.h"
#include "YGlobalConfig.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YPrankCounter.h"
#include "YPrankItemEditer.h"
#include "YPrankMenu.h"
#include "YPrankOptionPanel.h"
#include "YSendGiftPanel.h"
#include "YSendStampPanel.h"
#include "YStampScrollPanel.h"
#include "YUserInfo.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <cstdio>

namespace {

QDir s_out;

// Grabs the widget as it stands now and writes it under s_out, with the format taken from the
// name's extension. It prints "saved" or "FAILED" with the name and returns whether the write
// worked. Callers write `save(...) && ok`, so the save runs even after an earlier failure.
bool save(QWidget *widget, const char *name)
{
    // Polishing applies the style first, and the 50 ms wait lets pending layout and paint events
    // run, so the grab shows the settled widget and not a half-laid-out one.
    widget->ensurePolished();
    QTest::qWait(50);
    const bool ok = widget->grab().save(s_out.filePath(QLatin1String(name)));
    std::printf("%s %s\n", ok ? "saved" : "FAILED", name);
    return ok;
}

// The first button whose "giftId" property equals giftId wins. nullptr means the page has no such
// gift, and main counts that as a failed shot.
QAbstractButton *buttonOf(const YGiftScrollPanel *page, const QString &giftId)
{
    for (QAbstractButton *button : page->buttons()) {
        if (button->property("giftId").toString() == giftId)
            return button;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // One or two arguments after the program name; anything else is a usage error with exit code
    // 2, apart from the 1 that setup failures return.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: yanto_gifts_gallery <output folder> [zh_cn|tw_cn|en]\n");
        return 2;
    }
    s_out = QDir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the folder together with any missing parents, and it also succeeds when
    // the folder already exists.
    if (!s_out.mkpath(QStringLiteral(".")))
        return 1;
    // The language is applied only when given, and before any panel is built. Translations come
    // from the "Translation" folder, relative to the working directory.
    if (argc == 3) {
        YGlobalConfig *config = YGlobalConfig::instance();
        config->setValue(QStringLiteral("Language"), QString::fromLocal8Bit(argv[2]));
        config->setValue(QStringLiteral("TransLationFileDir"), QStringLiteral("Translation"));
        config->loadTranslations();
    }

    // Each setup step that fails ends the run with exit code 1: starting the fixture, pointing the
    // live SDK at the relay, then the SDK init that follows them.
    YClientSimFixture fixture;
    if (!fixture.start())
        return 1;
    QTemporaryDir sdkDir;
    if (!fixture.pointLiveSdkAtRelay())
        return 1;
    YLiveMgr::initLiveSdk();
    YDialogRecorder dialogs;
    // From here until setDialogHandler(nullptr) at the end, every dialog request goes to the
    // recorder.
    setDialogHandler(&dialogs);

    // The anchor signs in as the session does: tables fetched and loaded, pictures fetched.
    YantoLoginOut session;
    YDataTableMgr *tables = YDataTableMgr::instance();
    // Sign-in, table update and table load run as one chain; only a final status of 1 counts, and
    // anything else exits with 1.
    if (settle(session.login("anchor01", "anchor123").then([tables] { return tables->update(); }).then([tables] {
            tables->loadAll();
        })).status != 1)
        return 1;
    drain();
    // Drain, wait 1.5 s, drain again: the wait gives the picture fetches started by the sign-in
    // time to land before the second drain.
    QTest::qWait(1500);
    drain();
    YLiveMgr *engine = YLiveMgr::instance();
    const QString room = QStringLiteral("LP10010001");
    settle(engine->enterRoom(room));
    drain();
    // The engine's room state is written straight through the test peer: room id, kind 1, one id
    // on air, two members and the bag. The bag holds pairs of gift id and count, here 1001×5 and
    // 1103×3.
    auto &engineState = YLiveMgrTestPeer::state(engine);
    engineState.roomId = room;
    engineState.roomKind = 1;
    engineState.onAirIds = {QStringLiteral("10010001")};
    // Cleared first, so the member model holds only the two users added below.
    engineState.memberModel.clear();
    for (const auto &member : {qMakePair(QStringLiteral("10010001"), QStringLiteral("小燕子")),
                               qMakePair(QStringLiteral("10010002"), QStringLiteral("Luna"))}) {
        auto *user = new YUserInfo;
        user->setUserId(member.first);
        user->setNikeName(member.second);
        YLiveMgrTestPeer::state(engine).memberModel.addUser(user);
    }
    YLiveMgrTestPeer::state(engine).bagGoods = {{"1001", 5}, {"1103", 3}};

    // Collects every shot's result; the exit code is 0 only if it is still true at the end.
    bool ok = true;
    {
        YGiftPanel panel;
        panel.resize(720, 104);
        panel.show();
        QTest::qWait(500);
        drain();
        // The bag is set again and announced after the panel has started and drained, so the bag
        // page is built from exactly these two entries.
        YLiveMgrTestPeer::state(engine).bagGoods = {{"1001", 5}, {"1103", 3}};
        emit engine->sigBagGoodsInfoUpdate();
        // Each tab checks its "radioButton_<tab>Panel" and saves "gifts_page_<tab>.png", giving
        // six page pictures in this order.
        for (const char *tab : {"prank", "classical", "magic", "game", "stamp", "package"}) {
            panel.findChild<QRadioButton *>(QStringLiteral("radioButton_%1Panel").arg(QLatin1String(tab)))->setChecked(true);
            ok = save(&panel, QStringLiteral("gifts_page_%1.png").arg(QLatin1String(tab)).toLatin1().constData()) && ok;
        }

        // One popup of each kind: diamonds, ingots, the bag, and a stamp for an hour.
        const struct
        {
            YGiftPanel::Page page;
            const char *gift;
            const char *name;
        } popups[] = {{YGiftPanel::ClassicalPage, "1002", "gifts_popup_diamond.png"},
                      {YGiftPanel::GamePage, "1006", "gifts_popup_ingot.png"},
                      {YGiftPanel::BagPage, "1103", "gifts_popup_bag.png"}};
        for (const auto &shot : popups) {
            QAbstractButton *button = buttonOf(panel.giftPage(shot.page), QLatin1String(shot.gift));
            // A gift missing from its page is reported on stderr and marks the run failed, and the
            // loop goes on to the next shot.
            if (!button) {
                std::fprintf(stderr, "no gift %s\n", shot.gift);
                ok = false;
                continue;
            }
            button->click();
            YSendGiftPanel *popup = openPopup<YSendGiftPanel>();
            if (!popup) {
                ok = false;
                continue;
            }
            ok = save(popup, shot.name) && ok;
            // Each popup is closed, with a short wait, before the next gift is clicked, so only
            // one send popup is open at a time.
            popup->close();
            QTest::qWait(20);
        }
        // The stamp shot is taken only when the stamp page has at least one button; the first
        // stamp is used.
        if (!panel.stampPage()->buttons().empty()) {
            panel.stampPage()->buttons().front()->click();
            if (YSendStampPanel *popup = openPopup<YSendStampPanel>()) {
                popup->findChild<QComboBox *>("comboBox_durationSelector")->setCurrentIndex(1);
                ok = save(popup, "gifts_popup_stamp.png") && ok;
                popup->close();
            }
        }
    }
    {
        YPrankCounter counter;
        counter.resize(240, 76);
        counter.show();
        // Prank ids and counts pair by position: 1101 gets 30 and 1103 gets 10, and the signal
        // makes the counter read them.
        YLiveMgrTestPeer::state(engine).prankIds = {"1101", "1103"};
        YLiveMgrTestPeer::state(engine).prankNums = {30, 10};
        emit engine->sigPrankDataUpdated();
        ok = save(&counter, "gifts_prank_counter.png") && ok;
    }
    {
        YPrankOptionPanel panel;
        panel.resize(360, 460);
        panel.show();
        QTest::qWait(500);
        drain();
        // The same panel is saved twice: once as loaded, and once after "pushButton_addItem"
        // brings up its editor.
        ok = save(&panel, "gifts_prank_options.png") && ok;
        panel.findChild<QPushButton *>("pushButton_addItem")->click();
        ok = save(&panel, "gifts_prank_options_editor.png") && ok;
    }
    {
        YPrankMenu menu;
        menu.setItems({QStringLiteral("唱一首歌"), QStringLiteral("rock & roll"), QStringLiteral("学猫叫")});
        menu.resize(360, 280);
        menu.show();
        ok = save(&menu, "gifts_prank_menu.png") && ok;
        // The second item (index 1) is chosen, so the "chosen" picture shows a selection that is
        // neither first nor last.
        menu.buttons().at(1)->click();
        ok = save(&menu, "gifts_prank_menu_chosen.png") && ok;
    }

    // Teardown in order: room kind back to 0, sign-out, broadcast channel closed, dialog handler
    // cleared, SDK released, engine destroyed.
    YLiveMgrTestPeer::state(engine).roomKind = 0;
    settle(session.logout());
    YantoServerBroadCast::instance()->close();
    setDialogHandler(nullptr);
    YLiveMgr::releaseLiveSdk();
    YLiveMgr::destroyInstance();
    return ok ? 0 : 1;
}
