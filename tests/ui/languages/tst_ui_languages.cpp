// With "Language" set to English the windows show no Chinese of their own: every
// label, button, tab, tip, placeholder, title, list entry and menu entry of the
// login window, the main window in its states, the gift popups, the prank widgets
// and the member card is walked. Texts that come from users, the server or the
// gift table (names, titles, chat, gift and stamp names) are left out by the name
// of the widget that shows them. Traditional Chinese gets a sample check.
#include "YVisiblePopup.h"
#include "YDialogs.h"
#include "YGiftPanel.h"
#include "YGiftScrollPanel.h"
#include "YGlobalConfig.h"
#include "YHosterLivePanel.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLivePanel.h"
#include "YLiveRoomMemberDelegate.h"
#include "YLoginOutMgr.h"
#include "YLoginWidget.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YPrankCounter.h"
#include "YPrankMenu.h"
#include "YPrankOptionPanel.h"
#include "YSendGiftPanel.h"
#include "YSendStampPanel.h"
#include "YStampScrollPanel.h"
#include "YUserInfo.h"
#include "YUserInfoPanel.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YProgramSession.h"
#include "support/YHttpDrain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Widgets whose text is data: a user's or room's name, what people typed, a gift's
// or stamp's name from the tables, a device's name, a guild's or channel's name.
// A whole subtree is skipped under the feeds and lists that carry people's lines.
const QStringList DataWidgets{
    // people and rooms
    "label_liveMasterName", "label_liveRoomName", "label_userNickName", "label_userName", "label_stamp",
    "comboBox_liveAnchorList", "comboBox_userName", "lineEdit_liveTitle", "listWidget_union", "listWidget_channel",
    // what people wrote, and the anchor's prank items
    "widget_publicMsg", "widget_liveRoomChat", "widget_liveOrderList", "widget_micListCantainer", "textEdit_editMsg",
    "widget_prankList", "lineEdit_prankItem", "prankMenuItem",
    // the tables' gift and stamp names, the devices' names
    "label_giftName", "label_stampName", "comboBox_camera",
};

// Matches one character from CJK punctuation, CJK ideographs including Extension A, compatibility
// ideographs, or fullwidth and halfwidth forms. For example, "登入" or a fullwidth "：" counts, while
// "Login" does not.
const QRegularExpression Chinese(QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));

// An object counts as data if it carries a giftId or stampId property itself, or if it or any
// ancestor has a name in DataWidgets. The ancestor walk is what skips whole subtrees.
bool isData(const QObject *object)
{
    // The strip's buttons carry a gift or stamp from the tables.
    if (object->property("giftId").isValid() || object->property("stampId").isValid())
        return true;
    // The loop ends at the top-level object, whose parent is null.
    for (; object; object = object->parent()) {
        if (DataWidgets.contains(object->objectName()))
            return true;
    }
    return false;
}

// Builds a slash-joined path of the named objects from the enclosing window down, skipping unnamed
// ones. For example, label_x inside an unnamed frame in a window named w gives "w/label_x".
QString nameOf(const QObject *object)
{
    QStringList path;
    for (; object; object = object->parent()) {
        if (!object->objectName().isEmpty())
            path.prepend(object->objectName());
        // Stops once the window itself is added, so objects above it never appear in the name.
        if (object->isWidgetType() && static_cast<const QWidget *>(object)->isWindow())
            break;
    }
    return path.join(QLatin1Char('/'));
}

// Every Chinese text the widget tree shows of its own, as "object: text".
class TextWalk
{
public:
    // Walks a menu's actions and submenus under the given label. It serves menus that the caller
    // hands over directly.
    void menu(const QMenu *menu, const QString &where)
    {
        for (const QAction *action : menu->actions()) {
            check(where + QStringLiteral(" action"), action->text());
            // QAction's tooltip defaults to its text with '&' removed. That case is passed as
            // empty, so the same text is not reported twice. text() returns a copy, so remove()
            // leaves the action untouched.
            check(where + QStringLiteral(" action tip"), action->toolTip() == action->text().remove('&') ? QString() : action->toolTip());
            if (action->menu())
                this->menu(action->menu(), where);
        }
    }

    void tree(QWidget *root)
    {
        // findChildren searches recursively, so every descendant is visited. The root is added
        // first so its own title and tips are checked too.
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : widgets) {
            // continue skips only this widget, but its descendants are skipped as well through
            // isData's ancestor walk.
            if (isData(w))
                continue;
            // Each finding is labelled with the path plus the class, for example "w/label_x
            // (QLabel)".
            const QString where = nameOf(w) + QStringLiteral(" (") + QLatin1String(w->metaObject()->className()) + ')';
            if (w->isWindow())
                check(where + QStringLiteral(" title"), w->windowTitle());
            check(where + QStringLiteral(" tip"), w->toolTip());
            check(where + QStringLiteral(" status tip"), w->statusTip());
            if (auto *label = qobject_cast<QLabel *>(w))
                check(where, label->text());
            // QAbstractButton covers push, radio, check and tool buttons alike.
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                check(where, button->text());
            if (auto *line = qobject_cast<QLineEdit *>(w))
                check(where + QStringLiteral(" placeholder"), line->placeholderText());
            if (auto *text = qobject_cast<QTextEdit *>(w))
                check(where + QStringLiteral(" placeholder"), text->placeholderText());
            if (auto *text = qobject_cast<QPlainTextEdit *>(w))
                check(where + QStringLiteral(" placeholder"), text->placeholderText());
            if (auto *group = qobject_cast<QGroupBox *>(w))
                check(where, group->title());
            if (auto *combo = qobject_cast<QComboBox *>(w)) {
                for (int i = 0; i < combo->count(); ++i)
                    check(where + QStringLiteral(" item"), combo->itemText(i));
            }
            if (auto *tabs = qobject_cast<QTabBar *>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    check(where + QStringLiteral(" tab"), tabs->tabText(i));
            }
            // A QMenu found in the tree gets its actions and submenus walked.
            if (auto *menu = qobject_cast<QMenu *>(w))
                this->menu(menu, where);
            // Actions attached directly to any widget are checked by their text only.
            for (const QAction *action : w->actions())
                check(where + QStringLiteral(" action"), action->text());
        }
    }

    // Findings accumulate across calls. A widget walked in several states is reported each time,
    // so callers drop duplicates.
    QStringList found;

private:
    void check(const QString &where, const QString &text)
    {
        // Empty text never matches, so unset tips and placeholders add nothing.
        if (text.contains(Chinese))
            found << where + QStringLiteral(": ") + text;
    }
};

// Installs the translations of one language the way start-up does.
void switchLanguage(const QString &code)
{
    YGlobalConfig *config = YGlobalConfig::instance();
    // The language code and translation directory are set before loading. A failed load is
    // recorded by QVERIFY, which returns only from this helper.
    config->setValue(QStringLiteral("Language"), code);
    config->setValue(QStringLiteral("TransLationFileDir"), QStringLiteral("Translation"));
    QVERIFY(config->loadTranslations());
}

bool signIn(const QString &account, const QString &password)
{
    YLoginOutMgr *session = YLoginOutMgr::instance();
    // Any session still open is closed first, so each test signs in as its own account.
    if (session->session().loggedIn())
        settle(session->logout());
    drain();
    // Only status 1 counts as signed in. Draining before and after keeps earlier replies out of
    // the login and leaves none pending.
    const bool ok = settle(session->login(account, password)).status == 1;
    drain();
    return ok;
}

} // namespace

class TestUiLanguages final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void loginWindow();
    void mainWindowAsAnchor();
    void mainWindowAsHost();
    void prankWidgetsAndCard();
    void traditionalSample();

private:
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    QTemporaryDir m_sdkDir;
};

void TestUiLanguages::initTestCase()
{
    QVERIFY(m_fixture.start());
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    // The skin settings and the English translations are in place before any test builds a window.
    YGlobalConfig::instance()->setValue(QStringLiteral("uidir"), QStringLiteral("skin"));
    YGlobalConfig::instance()->setValue(QStringLiteral("logoCircleMask"), QStringLiteral("skin/circleMask.png"));
    switchLanguage(QStringLiteral("en"));
    YLiveMgr::initLiveSdk();
    setDialogHandler(&m_dialogs);
}

void TestUiLanguages::cleanupTestCase()
{
    endProgramSession();
}

void TestUiLanguages::loginWindow()
{
    YLoginWidget window;
    window.show();
    TextWalk walk;
    walk.tree(&window);
    // On failure, every finding is printed one per line.
    QVERIFY2(walk.found.isEmpty(), qPrintable(walk.found.join('\n')));
}

void TestUiLanguages::mainWindowAsAnchor()
{
    QVERIFY(signIn("anchor01", "anchor123"));
    YLivePanel panel;
    // The panel lives on the stack. With WA_DeleteOnClose off, closing it does not delete it.
    panel.setAttribute(Qt::WA_DeleteOnClose, false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    drain();
    TextWalk walk;
    walk.tree(&panel);
    // These two menus are walked explicitly whenever the delegate and the counter exist.
    if (auto *delegate = panel.findChild<YLiveRoomMemberDelegate *>())
        walk.menu(delegate->memberMenu(), QStringLiteral("member menu"));
    if (auto *counter = panel.findChild<YPrankCounter *>())
        walk.menu(counter->menu(), QStringLiteral("prank counter menu"));

    // Choosing, then on air: the texts the states set.
    QTest::mouseClick(panel.findChild<QPushButton *>("pushButton_openLiveOption"), Qt::LeftButton);
    auto *options = panel.findChild<YOpenLiveOptions *>();
    QTRY_VERIFY(options->isVisible());
    drain();
    walk.tree(&panel);
    // The title is data and only needs to be non-empty. The button is enabled directly before the
    // click.
    panel.findChild<QLineEdit *>("lineEdit_liveTitle")->setText(QStringLiteral("今晚唱歌"));
    auto *openLive = panel.findChild<QPushButton *>("pushButton_openLive");
    openLive->setEnabled(true);
    openLive->click();
    // Going on air is confirmed by the close button showing, with up to 10 s allowed.
    QTRY_VERIFY_WITH_TIMEOUT(panel.findChild<QPushButton *>("pushButton_closeLive")->isVisible(), 10000);
    drain();
    walk.tree(&panel);

    // The gift and stamp popups from the window's own gift strip.
    YLiveMgr *engine = YLiveMgr::instance();
    // The on-air list holds the signed-in user: the engine's m_liveUserId, or the configured
    // userid when that is empty.
    YLiveMgrTestPeer::state(engine).onAirIds = {engine->m_liveUserId.isEmpty() ? YGlobalConfig::instance()->value("userid") : engine->m_liveUserId};
    auto *gifts = panel.findChild<YGiftPanel *>();
    QVERIFY(gifts);
    const auto &classical = gifts->giftPage(YGiftPanel::ClassicalPage)->buttons();
    QVERIFY(!classical.empty());
    classical.front()->click();
    // The gift and stamp popups open as top-level windows, so openPopup looks for them among the
    // application's windows, not the panel's children.
    YSendGiftPanel *giftPopup = openPopup<YSendGiftPanel>();
    QVERIFY(giftPopup);
    walk.tree(giftPopup);
    giftPopup->close();
    QVERIFY(!gifts->stampPage()->buttons().empty());
    gifts->stampPage()->buttons().front()->click();
    YSendStampPanel *stampPopup = openPopup<YSendStampPanel>();
    QVERIFY(stampPopup);
    walk.tree(stampPopup);
    stampPopup->close();

    // Leaving: the summary.
    QTest::mouseClick(panel.findChild<QPushButton *>("pushButton_closeLive"), Qt::LeftButton);
    auto *summary = panel.findChild<YOverLiveTotalInfo *>();
    // Closing the broadcast shows the summary, which is walked and then accepted.
    QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible(), 10000);
    drain();
    walk.tree(&panel);
    summary->accept();
    drain();
    // The panel was walked in four states, so repeated findings are merged before checking.
    walk.found.removeDuplicates();
    QVERIFY2(walk.found.isEmpty(), qPrintable(walk.found.join('\n')));
}

void TestUiLanguages::mainWindowAsHost()
{
    QVERIFY(signIn("host01", "host123"));
    // Identity is set to 1 straight through the test peer after sign-in. Then the open-option
    // button brings up YHosterLivePanel.
    YLiveMgrTestPeer::state(YLiveMgr::instance()).identity = 1;
    YLivePanel panel;
    panel.setAttribute(Qt::WA_DeleteOnClose, false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    drain();
    QTest::mouseClick(panel.findChild<QPushButton *>("pushButton_openLiveOption"), Qt::LeftButton);
    auto *channels = panel.findChild<YHosterLivePanel *>();
    QTRY_VERIFY(channels->isVisible());
    drain();
    TextWalk walk;
    walk.tree(&panel);
    walk.found.removeDuplicates();
    QVERIFY2(walk.found.isEmpty(), qPrintable(walk.found.join('\n')));
}

void TestUiLanguages::prankWidgetsAndCard()
{
    TextWalk walk;
    YPrankCounter counter;
    counter.show();
    walk.tree(&counter);
    walk.menu(counter.menu(), QStringLiteral("prank counter menu"));

    YPrankOptionPanel options;
    options.show();
    // Lets the option panel's list request finish. sltShowEditor then shows the editor so its
    // texts are walked too.
    drain();
    options.sltShowEditor();
    walk.tree(&options);

    YPrankMenu menu;
    menu.setItems({QStringLiteral("唱一首歌"), QStringLiteral("学猫叫")});
    menu.show();
    // Renaming the rows to a DataWidgets name skips the Chinese items set above, while the menu's
    // title and send button are still checked.
    for (QRadioButton *item : menu.buttons())
        item->setObjectName(QStringLiteral("prankMenuItem")); // the anchor's own words
    walk.tree(&menu);

    QSharedPointer<YUserInfo> user(new YUserInfo);
    user->setUserId("10010102");
    user->setNikeName(QStringLiteral("小燕子"));
    user->setLevel(9);
    user->setVipLevel(2);
    user->setFunLevel(6);
    user->setFriends(128);
    YUserInfoPanel card;
    // The card receives the user both as a raw pointer and as the shared pointer that owns it.
    card.setUserInfo(user.data(), user);
    card.show();
    walk.tree(&card);
    // One check covers the counter, its menu, the option panel, the prank menu and the card.
    QVERIFY2(walk.found.isEmpty(), qPrintable(walk.found.join('\n')));
}

// Traditional Chinese: the windows' texts come in traditional characters.
void TestUiLanguages::traditionalSample()
{
    YGlobalConfig::destroyInstance(); // takes the English translators with it
    // The widgets are constructed only after traditional Chinese is installed, so they are built
    // with those texts.
    switchLanguage(QStringLiteral("tw_cn"));
    YLoginWidget login;
    YPrankCounter counter;
    YGiftPanel gifts;
    // Returns an empty string when no button has that name, so a missing button fails the
    // comparison.
    const auto textOf = [](QWidget *w, const char *name) {
        if (auto *button = w->findChild<QAbstractButton *>(QLatin1String(name)))
            return button->text();
        return QString();
    };
    const struct
    {
        QWidget *widget;
        const char *name;
        const char *text;
    } rows[] = {
        {&login, "pushButton_login", "登入"},
        {&gifts, "radioButton_prankPanel", "整蠱"},
        {&gifts, "radioButton_classicalPanel", "經典"},
        {&gifts, "radioButton_packagePanel", "背包"},
    };
    for (const auto &row : rows)
        QCOMPARE(textOf(row.widget, row.name), QString::fromUtf8(row.text));
    // The counter menu's single action also comes in traditional characters.
    QCOMPARE(counter.menu()->actions().value(0)->text(), QStringLiteral("清零進入下一局"));
}

QTEST_MAIN(TestUiLanguages)
#include "tst_ui_languages.moc"
