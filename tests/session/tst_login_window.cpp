// The login window and the launcher, offscreen, against the simulator in-process
// with the real live SDK on its relay. Boxes are answered by the dialog seam.
#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YHttpComm.h"
#include "YLauncher.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLoginOutMgr.h"
#include "YLoginWidget.h"
#include "YTestLogCapture.h"
#include "YTestPeers.h"
#include "YUpdateAnswerer.h"
#include "YUpdateGate.h"
#include "YUpdaterApi.h"
#include "YUpdaterOptions.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"

#include "iLive.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest>

namespace {

// A relative path, so it resolves against the working directory. init, writeAccounts,
// storedAccounts and cleanupTestCase all work on this one file, and the login window reads and
// writes it too.
const QString AccountsFile = QStringLiteral("login.ini");

// Answers nothing and shows nothing: the gate only cares about the callbacks.
class QuietAnswerer final : public YUpdateAnswerer
{
public:
    // Answers at once with Later, so an offer never leaves the update gate waiting for input and
    // its callbacks run straight away.
    void offer(const YUpdateOffer &, std::function<void(YUpdateChoice)> answer) override
    {
        answer(YUpdateChoice::Later);
    }
};

// Waits up to 10 s until YHttpComm has no request in flight, then runs the event loop for 20 ms
// more so the slots of the last replies get to run. cleanup calls it around the logout so no reply
// reaches the next test.
void drain()
{
    QTRY_COMPARE_WITH_TIMEOUT(YHttpComm::instance()->pendingCount(), 0, 10000);
    QTest::qWait(20);
}

// Finds a descendant by object name and returns null when there is none. Callers that dereference
// the result directly crash on a renamed widget instead of failing a check.
template <typename T>
T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QLatin1String(name));
}

// Gathers every top-level YLoginWidget, so the launcher tests can count how many login windows
// exist.
QList<YLoginWidget *> loginWindows()
{
    QList<YLoginWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *login = qobject_cast<YLoginWidget *>(w))
            found << login;
    }
    return found;
}

// The file is removed first, so an empty list leaves no file at all rather than an empty key. A
// non-empty list is stored under config/userId as an INI string list, which is the form the widget
// reads.
void writeAccounts(const QStringList &accounts)
{
    QFile::remove(AccountsFile);
    if (accounts.isEmpty())
        return;
    QSettings settings(AccountsFile, QSettings::IniFormat);
    settings.setValue("config/userId", accounts);
}

// Reads back what the widget persisted, giving an empty list when the file or the key is absent.
QStringList storedAccounts()
{
    const QSettings settings(AccountsFile, QSettings::IniFormat);
    return settings.value("config/userId").toStringList();
}

} // namespace

// QtTest runs initTestCase once, then init and cleanup around every test function and every data
// row, and cleanupTestCase last. The state shared by the tests is the simulator fixture, the
// singletons and the accounts file.
class TestLoginWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formAsDrawn();
    void avatar_data();
    void avatar();
    void validationRefuses_data();
    void validationRefuses();
    void accountList_data();
    void accountList();
    void failedSignInThenRetry();
    void sdkFailureShowsItsText();
    void returnKeys();
    void secondSignInWhilePendingIsIgnored();
    void roleGoesToEngine_data();
    void roleGoesToEngine();
    void roleTabsByKeyboard();

    // These tests drive the launcher, which creates and owns its own login window instead of using
    // open().
    void startOpensOneLoginWindow();
    void settingsWithoutServerRefuseSignIn();
    void handOverShowsMainFirst();
    void updateGate_data();
    void updateGate();

private:
    YLoginWidget *open();
    void signInThrough(YLoginWidget *window, const QString &account, const QString &password);
    void closeEverything();

    // The fixture runs the simulator in-process. m_dialogs records boxes instead of showing them.
    // m_sdkDir gives the updater a throwaway program directory. m_savedAccounts and m_hadAccounts
    // keep the accounts file that existed before the run.
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    QuietAnswerer m_answerer;
    QTemporaryDir m_sdkDir;
    QByteArray m_savedAccounts;
    bool m_hadAccounts = false;
};

void TestLoginWindow::initTestCase()
{
    // The simulator must run before the SDK is pointed at its relay and initialised; otherwise the
    // SDK would have no relay to reach and isInited would fail.
    QVERIFY(m_fixture.start());
    const QString relay = QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live);
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    QVERIFY(GetILive() && GetILive()->isInited());

    // These logo paths are the defaults. The avatar test changes them and puts the logo back
    // afterwards.
    YGlobalConfig::instance()->setValue("defautLogo", "skin/defaultLogo.png");
    YGlobalConfig::instance()->setValue("logoCircleMask", "skin/circleMask.png");
    setDialogHandler(&m_dialogs);
    ySetUpdateAnswerer(&m_answerer);

    // "login.ini" lies in the working directory, the shared deploy folder: keep
    // whatever a person left there.
    QFile existing(AccountsFile);
    // m_hadAccounts is true only if the file could be opened for reading. Otherwise
    // cleanupTestCase just removes the test's file and writes nothing back.
    m_hadAccounts = existing.open(QIODevice::ReadOnly);
    if (m_hadAccounts)
        m_savedAccounts = existing.readAll();
}

void TestLoginWindow::init()
{
    // Every test starts with no recorded boxes, no accounts file and reset data tables.
    // writeAccounts with an empty list only deletes the file.
    m_dialogs.clear();
    writeAccounts({});
    YDataTableMgr::instance()->reset();
}

void TestLoginWindow::cleanup()
{
    // The windows close first so none of them reacts to what follows. Simulator faults are cleared
    // before draining and logging out so that a leftover delay or failure cannot hit them. The
    // logout runs only for a live session. The heartbeat and the broadcast channel stop before the
    // session is cleared, and a second drain absorbs their last replies.
    closeEverything();
    m_fixture.sim().clearFaults();
    drain();
    if (YLoginOutMgr::instance()->session().loggedIn())
        settle(YLoginOutMgr::instance()->logout());
    YantoServerComm::instance()->stopHeartBeat();
    YantoServerBroadCast::instance()->close();
    YLoginOutMgr::instance()->clearSession();
    drain();
}

void TestLoginWindow::cleanupTestCase()
{
    // Removes the file the tests wrote, then writes back the exact bytes read in initTestCase, if
    // there were any.
    QFile::remove(AccountsFile);
    if (m_hadAccounts) {
        QFile restored(AccountsFile);
        if (restored.open(QIODevice::WriteOnly))
            restored.write(m_savedAccounts);
    }
    // The teardown runs in the reverse order of the setup: the updater first, then the answerer
    // and the dialog handler, and the SDK last.
    win_sparkle_cleanup();
    ySetUpdateAnswerer(nullptr);
    setDialogHandler(nullptr);
    YLiveMgr::releaseLiveSdk();
}

void TestLoginWindow::closeEverything()
{
    // Stops any update check still running, so it cannot open a login window after the windows are
    // gone.
    win_sparkle_cleanup();
    // A closed last window must not end the test's event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    // QPointer turns into null if deleting one window already destroyed another on the list, and
    // deleting a null pointer does nothing. Windows that have a parent are skipped because their
    // parent deletes them.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->parentWidget())
            windows << w;
    }
    for (const QPointer<QWidget> &w : qAsConst(windows))
        delete w.data();
    // The launcher singleton is destroyed after its windows, so the next sltStart begins with a
    // new launcher and no login or main window.
    YLauncher::destroyInstance();
}

YLoginWidget *TestLoginWindow::open()
{
    // With WA_DeleteOnClose the window deletes itself on close, and otherwise closeEverything
    // deletes it. The caller never owns the pointer.
    auto *window = new YLoginWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

// mouseClick is delivered synchronously, so a validation box is already recorded when this
// returns. The server's answer to a real sign-in arrives later through the event loop.
void TestLoginWindow::signInThrough(YLoginWidget *window, const QString &account, const QString &password)
{
    child<QComboBox>(window, "comboBox_userName")->setEditText(account);
    child<QLineEdit>(window, "lineEdit_password")->setText(password);
    QTest::mouseClick(child<QPushButton>(window, "pushButton_login"), Qt::LeftButton);
}

void TestLoginWindow::formAsDrawn()
{
    QScopedPointer<YLoginWidget> window(new YLoginWidget);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    QCOMPARE(window->objectName(), QStringLiteral("YLoginWidget"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Form"));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->size(), QSize(265, 374));

    // The size is always compared. The position is compared only when the expected top-left is not
    // (0, 0), so the entries at (0, 0) check only their size.
    const struct
    {
        const char *name;
        QRect geometry; // within its parent; null: only the size counts
    } widgets[] = {
        {"widget_titleBar", QRect(0, 0, 265, 22)},
        {"pushButton_min", QRect(0, 0, 18, 18)},
        {"pushButton_close", QRect(0, 0, 18, 18)},
        {"radioButton_anchor", QRect(0, 0, 60, 44)},
        {"radioButton_hoster", QRect(0, 0, 60, 44)},
        {"label_logo", QRect(80, 50, 100, 100)},
        {"comboBox_userName", QRect(30, 150, 201, 31)},
        {"lineEdit_password", QRect(32, 180, 201, 36)},
        {"pushButton_login", QRect(32, 252, 201, 36)},
        {"widget_2", QRect(0, 288, 265, 64)},
        {"label_version", QRect(10, 40, 181, 16)},
    };
    for (const auto &w : widgets) {
        QWidget *found = child<QWidget>(window.data(), w.name);
        QVERIFY2(found, w.name);
        QCOMPARE(found->size(), w.geometry.size());
        if (w.geometry.topLeft() != QPoint(0, 0))
            QCOMPARE(found->pos(), w.geometry.topLeft());
    }
    // Only the height of this layout holder is fixed, so its width is not checked.
    QCOMPARE(child<QWidget>(window.data(), "widget")->height(), 44);
    QVERIFY(child<QWidget>(window.data(), "widget_container")->inherits("YTitleFollower"));

    QCOMPARE(child<QRadioButton>(window.data(), "radioButton_anchor")->text(), QStringLiteral(" 主播"));
    QVERIFY(child<QRadioButton>(window.data(), "radioButton_anchor")->isChecked());
    QCOMPARE(child<QRadioButton>(window.data(), "radioButton_hoster")->text(), QStringLiteral("主持人"));
    QCOMPARE(child<QComboBox>(window.data(), "comboBox_userName")->lineEdit()->placeholderText(),
             QStringLiteral("账号/手机号"));
    auto *password = child<QLineEdit>(window.data(), "lineEdit_password");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->placeholderText(), QStringLiteral("密码"));
    auto *login = child<QPushButton>(window.data(), "pushButton_login");
    QCOMPARE(login->text(), QStringLiteral("登录"));
    QCOMPARE(login->font().pointSize(), 10);
    // The build embeds the project version in this test program too.
    QCOMPARE(child<QLabel>(window.data(), "label_version")->text(),
             QStringLiteral("文件版本号：") + QStringLiteral(YANTO_PROJECT_VERSION));
    // Checks for one colour in the stylesheet instead of comparing the whole sheet.
    QVERIFY(window->styleSheet().contains("#0078FF"));

    // The title buttons: minimise and close.
    QTest::mouseClick(child<QPushButton>(window.data(), "pushButton_close"), Qt::LeftButton);
    // Clicking close hides the window. The scoped pointer still deletes it at the end of the test.
    QVERIFY(!window->isVisible());
}

void TestLoginWindow::avatar_data()
{
    // One row uses a logo that exists and one uses a path with no file. Both rows use the default
    // mask, so only the logo needs putting back.
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("shown");
    QTest::newRow("round") << "skin/defaultLogo.png" << "skin/circleMask.png" << true;
    QTest::newRow("missing picture") << "skin/noSuchLogo.png" << "skin/circleMask.png" << false;
}

void TestLoginWindow::avatar()
{
    QFETCH(QString, logo);
    QFETCH(QString, mask);
    QFETCH(bool, shown);
    // Both values are set before the widget is built, because the logo is made when the widget is
    // constructed. The logo is reset right after construction so a later check failure cannot
    // leave a bad path behind.
    YGlobalConfig::instance()->setValue("defautLogo", logo);
    YGlobalConfig::instance()->setValue("logoCircleMask", mask);
    // Capture has to begin before construction to catch the "defLogo is Null" line the widget logs
    // for a missing picture.
    YTestLogCapture log;
    QScopedPointer<YLoginWidget> window(new YLoginWidget);
    YGlobalConfig::instance()->setValue("defautLogo", "skin/defaultLogo.png");

    const QPixmap pixmap = child<QLabel>(window.data(), "label_logo")->pixmap(Qt::ReturnByValue);
    QCOMPARE(log.contains("defLogo is Null"), !shown);
    QCOMPARE(pixmap.isNull(), !shown);
    if (shown) {
        QCOMPARE(pixmap.size(), QSize(100, 100));
        const QImage image = pixmap.toImage();
        // Corners are cut away, the middle stays.
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
        QCOMPARE(qAlpha(image.pixel(97, 97)), 0);
        QCOMPARE(qAlpha(image.pixel(50, 50)), 255);
    }
}

void TestLoginWindow::validationRefuses_data()
{
    // Each row breaks one rule: an empty account, an account of blanks only, or an empty password.
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("empty account") << "" << "anchor123";
    QTest::newRow("only blanks") << "   " << "anchor123";
    QTest::newRow("empty password") << "anchor01" << "";
}

void TestLoginWindow::validationRefuses()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    // A single stored account makes it visible if a refused press wrongly changes the list.
    writeAccounts({"viewer01"});
    YLoginWidget *window = open();
    // The counter of sent commands is read before the press; if it is unchanged afterwards,
    // nothing reached the simulator.
    const quint32 before = YClientSimFixture::sent();
    signInThrough(window, account, password);

    // A refused form gives exactly one box, sends nothing, leaves the list alone and leaves the
    // button enabled and idle.
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("请核对账号密码"));
    QCOMPARE(YClientSimFixture::sent(), before);
    QCOMPARE(window->accounts(), QStringList{"viewer01"});
    QVERIFY(!window->signingIn());
    QVERIFY(child<QPushButton>(window, "pushButton_login")->isEnabled());
}

void TestLoginWindow::accountList_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("after");

    // The rule is that the signed-in account moves to the front, any earlier copies are removed,
    // and the list is cut to five. For example, anchor01 at index 2 moves to index 0, and the
    // others keep their order.
    const QStringList four{"viewer01", "viewer02", "anchor01", "viewer03"};
    QTest::newRow("third moves to front") << four << "anchor01" << "anchor123"
                                         << QStringList{"anchor01", "viewer01", "viewer02", "viewer03"};
    // Five old accounts plus a new one make six, so the last one, viewer05, is dropped.
    const QStringList five{"viewer01", "viewer02", "viewer03", "viewer04", "viewer05"};
    QTest::newRow("sixth drops the oldest")
        << five << "anchor01" << "anchor123" << QStringList{"anchor01", "viewer01", "viewer02", "viewer03", "viewer04"};
    QTest::newRow("first ever") << QStringList() << "13800000001" << "anchor123" << QStringList{"13800000001"};

    // A file grown elsewhere is cut to five by any sign-in, also one of an account it lists.
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("user%1").arg(i);
    QStringList manyWithAnchor = many;
    // anchor01 at index 500 is removed and put in front, and the cut keeps user0 to user3, the
    // same result as for a new account.
    manyWithAnchor[500] = QStringLiteral("anchor01");
    QTest::newRow("1000 entries, account listed")
        << manyWithAnchor << "anchor01" << "anchor123" << QStringList{"anchor01", "user0", "user1", "user2", "user3"};
    QTest::newRow("1000 entries, new account")
        << many << "anchor01" << "anchor123" << QStringList{"anchor01", "user0", "user1", "user2", "user3"};
    // Both copies of anchor01 go, so four entries become three.
    QTest::newRow("account listed twice") << QStringList{"viewer01", "anchor01", "viewer02", "anchor01"} << "anchor01"
                                          << "anchor123" << QStringList{"anchor01", "viewer01", "viewer02"};
}

void TestLoginWindow::accountList()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QStringList, after);
    writeAccounts(stored);
    YLoginWidget *window = open();
    // When the window opens, the combo box holds the stored list in order, with the first entry
    // selected.
    QCOMPARE(window->accounts(), stored);
    QCOMPARE(child<QComboBox>(window, "comboBox_userName")->count(), stored.size());
    QCOMPARE(window->currentAccount(), stored.value(0));

    QSignalSpy finished(window, &YLoginWidget::sigLoginFinished);
    signInThrough(window, account, password);
    QVERIFY(finished.wait(15000));
    // The first argument of sigLoginFinished is true for a successful sign-in.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(window->accounts(), after);
    QCOMPARE(storedAccounts(), after);
    // The password never reaches the file.
    QFile file(AccountsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Searching for "123" works because the password contains it and none of the kept accounts
    // does; for example, user123 is cut away in the 1000-entry rows.
    QVERIFY(!file.readAll().contains("123"));
}

void TestLoginWindow::failedSignInThenRetry()
{
    writeAccounts({"viewer01"});
    YLoginWidget *window = open();
    auto *button = child<QPushButton>(window, "pushButton_login");
    QSignalSpy finished(window, &YLoginWidget::sigLoginFinished);

    // Leading blanks are the account as typed: sent and remembered with them.
    signInThrough(window, " anchor01", "wrong");
    // While the sign-in is pending, the button is disabled and shows a busy text.
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("登录中..."));
    QTRY_VERIFY_WITH_TIMEOUT(!window->signingIn(), 10000);
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("登录Yanto失败"));
    QVERIFY(!m_dialogs.requests().first().text.isEmpty());
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("登录"));
    // The window's own list already has the failed account in front, but the file still holds only
    // viewer01, so a failure is not written to disk.
    QCOMPARE(window->accounts(), (QStringList{" anchor01", "viewer01"}));
    QCOMPARE(storedAccounts(), QStringList{"viewer01"});
    // A failure never emits sigLoginFinished and leaves no ticket in the session.
    QCOMPARE(finished.count(), 0);
    QVERIFY(!YLoginOutMgr::instance()->session().hasTicket());

    // The next press works and starts from a cleared session.
    m_dialogs.clear();
    signInThrough(window, "anchor01", "anchor123");
    QVERIFY(finished.wait(15000));
    QVERIFY(m_dialogs.requests().isEmpty());
    // The successful sign-in writes the whole list: anchor01 goes in front of " anchor01", which
    // counts as a separate account because of its blank.
    QCOMPARE(storedAccounts(), (QStringList{"anchor01", " anchor01", "viewer01"}));
}

void TestLoginWindow::sdkFailureShowsItsText()
{
    YLoginWidget *window = open();
    // The SDK is released after the window opens, so the logon fails inside the SDK. It is set up
    // again before any check can return early, which keeps it available to the later tests.
    YLiveMgr::releaseLiveSdk();
    signInThrough(window, "anchor01", "anchor123");
    QTRY_VERIFY_WITH_TIMEOUT(!window->signingIn(), 10000);
    YLiveMgr::initLiveSdk();
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("登录Yanto失败"));
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("SDK not initialised"));
    // The channel the logon opened is closed for good.
    QVERIFY(YantoServerBroadCast::instance()->isClosed());
    // QTRY is used because the simulator sees the broadcast connection close only some time after
    // the client closes it.
    QTRY_COMPARE(m_fixture.sim().broadcastConnections("10010001"), 0);
}

void TestLoginWindow::returnKeys()
{
    YLoginWidget *window = open();
    auto *combo = child<QComboBox>(window, "comboBox_userName");
    combo->setEditText("anchor01");
    child<QLineEdit>(window, "lineEdit_password")->setText("anchor123");

    // Return in the account field neither signs in nor adds to the list.
    const quint32 before = YClientSimFixture::sent();
    // Return is sent to the combo box's line edit, where the account is typed.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(YClientSimFixture::sent(), before);
    // The box is still empty because init removed the accounts file, so Return added no entry.
    QCOMPARE(combo->count(), 0);
    QVERIFY(!window->signingIn());

    // Return in the password field is a click on "登录".
    QSignalSpy finished(window, &YLoginWidget::sigLoginFinished);
    QTest::keyClick(child<QLineEdit>(window, "lineEdit_password"), Qt::Key_Return);
    // The press starts the sign-in synchronously, so signingIn is already true here.
    QVERIFY(window->signingIn());
    QVERIFY(finished.wait(15000));
}

void TestLoginWindow::secondSignInWhilePendingIsIgnored()
{
    YLoginWidget *window = open();
    // Delays the simulator's answer to UserCmd.login, so the sign-in is still pending while the
    // extra Returns arrive.
    m_fixture.sim().setDelay("UserCmd.login", 400, 1);
    QSignalSpy finished(window, &YLoginWidget::sigLoginFinished);
    const quint32 before = YClientSimFixture::sent();
    signInThrough(window, "anchor01", "anchor123");
    // The button is disabled, but Return in the password field still fires its signal.
    auto *password = child<QLineEdit>(window, "lineEdit_password");
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(password, Qt::Key_Return);
    // Three attempts send exactly one command.
    QCOMPARE(YClientSimFixture::sent() - before, 1u);
    QVERIFY(finished.wait(15000));
    // The extra wait after the first finish lets a late second emission show up in the spy's
    // count.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QVERIFY(m_dialogs.requests().isEmpty());
}

void TestLoginWindow::roleGoesToEngine_data()
{
    // The expected identity is 0 for the anchor role and 1 for the host role.
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("identity");
    QTest::newRow("anchor") << "radioButton_anchor" << 0;
    QTest::newRow("host") << "radioButton_hoster" << 1;
}

void TestLoginWindow::roleGoesToEngine()
{
    QFETCH(QString, radio);
    QFETCH(int, identity);
    YLoginWidget *window = open();
    // Presetting 7, a value that neither row expects, proves that the press itself writes the
    // identity. It is set back to 0 afterwards.
    YLiveMgrTestPeer::state(YLiveMgr::instance()).identity = 7;
    child<QRadioButton>(window, radio.toLatin1().constData())->setChecked(true);
    // Even a refused form sets the role first.
    signInThrough(window, "", "");
    QCOMPARE(YLiveMgr::instance()->m_identity, identity);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).identity = 0;
}

// The two roles look like tabs: bold, and reached with Tab like the fields.
void TestLoginWindow::roleTabsByKeyboard()
{
    YLoginWidget *window = open();
    // Keyboard focus and Tab moves work only in the active window, so the test waits until the
    // window is active.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *anchor = child<QRadioButton>(window, "radioButton_anchor");
    auto *hoster = child<QRadioButton>(window, "radioButton_hoster");
    for (QRadioButton *tab : {anchor, hoster}) {
        tab->ensurePolished();
        // If the check fails, the message shows the weight that was found.
        QVERIFY2(tab->font().weight() >= QFont::Bold, qPrintable(QString::number(tab->font().weight())));
    }
    // Typing starts in the account; Tab goes round every field and both tabs.
    auto *account = child<QComboBox>(window, "comboBox_userName");
    QVERIFY(QApplication::focusWidget() == account || QApplication::focusWidget() == account->lineEdit());
    QSet<QWidget *> reached;
    // Eight Tabs are enough to cycle through the fields and both role buttons; the set records
    // each widget that got focus on the way.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    QVERIFY(reached.contains(anchor));
    QVERIFY(reached.contains(child<QLineEdit>(window, "lineEdit_password")));
    QVERIFY(reached.contains(child<QPushButton>(window, "pushButton_login")));
    // On a tab the arrow keys choose the role.
    anchor->setFocus();
    // Right on a checked radio button moves both the check and the focus to the next button in its
    // group.
    QTest::keyClick(anchor, Qt::Key_Right);
    QVERIFY(hoster->isChecked());
    QCOMPARE(QApplication::focusWidget(), hoster);
}

void TestLoginWindow::startOpensOneLoginWindow()
{
    // Cleared here so that the check below shows that sltStart itself turns quit-on-last-window
    // back on.
    QApplication::setQuitOnLastWindowClosed(false);
    YLauncher::instance()->sltStart();
    // A second start must not open another login window.
    YLauncher::instance()->sltStart();
    QCOMPARE(loginWindows().size(), 1);
    YLoginWidget *window = loginWindows().first();
    QVERIFY(window->isVisible());
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!window->parentWidget());
    QVERIFY(QApplication::quitOnLastWindowClosed());
    QCOMPARE(YLauncher::instance()->loginWindow(), window);
}

// Settings that name no server or proto-id map: the launcher's login window says
// so on every press and sends nothing (a sign-in would end in the repair notice);
// it stays usable, and the accounts file is left as it was.
void TestLoginWindow::settingsWithoutServerRefuseSignIn()
{
    writeAccounts({"viewer01"});
    YGlobalConfig *config = YGlobalConfig::instance();
    // The two values are saved and put back before any check, so a failing check cannot leave the
    // shared config without a protoKey.
    const QString savedKey = config->value("protoKey");
    const QString savedRoot = config->value("serverRoot");
    config->setValue("protoKey", QString());
    config->setValue("serverRoot", "http://127.0.0.1:1/yanto");
    // With protoKey empty and serverRoot set, the returned message names only protoKey and points
    // to GlobalConfig.json.
    const QString blocker = config->signInBlocker();
    config->setValue("protoKey", savedKey);
    config->setValue("serverRoot", savedRoot);
    QVERIFY(blocker.contains("protoKey"));
    QVERIFY(!blocker.contains("serverRoot"));
    QVERIFY(blocker.contains("GlobalConfig.json"));

    QApplication::setQuitOnLastWindowClosed(false);
    YLauncher::instance()->setSignInBlocker(blocker);
    YLauncher::instance()->sltStart();
    YLoginWidget *window = YLauncher::instance()->loginWindow();
    QVERIFY(window);
    const quint32 before = YClientSimFixture::sent();
    // Every press adds one box showing the blocker text, and the window stays idle and usable.
    for (int press = 1; press <= 2; ++press) {
        signInThrough(window, "anchor01", "anchor123");
        QCOMPARE(m_dialogs.requests().size(), press);
        QCOMPARE(m_dialogs.requests().last().title, QStringLiteral("提示"));
        QCOMPARE(m_dialogs.requests().last().text, blocker);
        QVERIFY(!window->signingIn());
        QVERIFY(child<QPushButton>(window, "pushButton_login")->isEnabled());
    }
    // The short wait lets any late request show up in the sent counter.
    QTest::qWait(50);
    QCOMPARE(YClientSimFixture::sent(), before);
    QCOMPARE(window->accounts(), QStringList{"viewer01"});
    QCOMPARE(storedAccounts(), QStringList{"viewer01"});
}

void TestLoginWindow::handOverShowsMainFirst()
{
    bool loginVisibleAtHandOver = false;
    QPointer<YLoginWidget> login;
    // The factory reads login when the launcher calls it, not when the lambda is made, so the flag
    // records whether the login window was still visible when the main window was created.
    YLauncher::instance()->setMainWindowFactory([&] {
        loginVisibleAtHandOver = login && login->isVisible();
        auto *main = new QWidget;
        main->setWindowTitle("main");
        return main;
    });
    YLauncher::instance()->sltStart();
    login = YLauncher::instance()->loginWindow();
    QVERIFY(login);
    signInThrough(login, "anchor01", "anchor123");

    QTRY_VERIFY_WITH_TIMEOUT(YLauncher::instance()->mainWindow(), 15000);
    QWidget *main = YLauncher::instance()->mainWindow();
    QVERIFY(loginVisibleAtHandOver);
    QVERIFY(main->isVisible());
    QVERIFY(main->testAttribute(Qt::WA_DeleteOnClose));
    // QTRY is used because a WA_DeleteOnClose widget is deleted through deleteLater, after its
    // close.
    QTRY_VERIFY(login.isNull()); // closed, and deleted on close
    QCOMPARE(storedAccounts(), QStringList{"anchor01"});
}

void TestLoginWindow::updateGate_data()
{
    // Without auto update the login window opens at once. With it, the window opens only after the
    // check has ended, and the log then contains the no-update line.
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<QString>("fault"); // how the check ends
    QTest::addColumn<QString>("logged");
    QTest::newRow("off") << false << "" << "";
    QTest::newRow("no update") << true << "" << "没有可用更新";
    QTest::newRow("feed error") << true << "error" << "没有可用更新";
    QTest::newRow("cancelled") << true << "cancel" << "没有可用更新";
}

void TestLoginWindow::updateGate()
{
    QFETCH(bool, autoUpdate);
    QFETCH(QString, fault);
    QFETCH(QString, logged);

    // The temporary directory keeps the updater's program dir and settings file away from the real
    // ones. The 5 s feed timeout is shorter than the 10 s wait below.
    YUpdaterOptions options;
    options.currentVersion = QStringLiteral("1.0.0.1");
    options.programDir = m_sdkDir.path();
    options.settingsPath = m_sdkDir.filePath("updater.ini");
    options.feedTimeoutMs = 5000;
    ySetUpdaterOptions(options);
    // By default the feed is the simulator's resource port, which is what the "no update" row
    // uses.
    QString feed = QStringLiteral("http://127.0.0.1:%1/app/appcast.xml").arg(m_fixture.sim().ports().resource);
    // A feed server that holds the request: the check is under way once it arrives.
    YTestHttpPeer held;
    // A handler that returns false never answers, so the request stays open until the check is
    // stopped.
    held.setHandler([](const YTestHttpRequest &, YTestHttpAnswer *) { return false; });
    if (fault == "error") {
        // The simulator answers the feed with 404, which ends the check with an error.
        m_fixture.sim().failRequests("/app/appcast.xml", 404);
    } else if (fault == "cancel") {
        QVERIFY(held.listen());
        feed = held.url(QStringLiteral("/app/appcast.xml")).toString();
    }

    YTestLogCapture log;
    const QByteArray pem = "unused: no package is installed here";
    startLauncher(autoUpdate, feed.toUtf8(), pem);
    if (!autoUpdate) {
        QCOMPARE(loginWindows().size(), 1);
        QVERIFY(!log.contains("没有可用更新"));
        return;
    }
    // Not before the checker has answered.
    QVERIFY(loginWindows().isEmpty());
    if (fault == "cancel") {
        // The test waits until the held request arrives, so that the cleanup stops a check that is
        // really under way.
        QVERIFY(held.waitForRequests(1));
        QVERIFY(loginWindows().isEmpty());
        win_sparkle_cleanup(); // stops the running check: reported as cancelled
    }
    QTRY_COMPARE_WITH_TIMEOUT(loginWindows().size(), 1, 10000);
    QVERIFY(log.contains(logged));
    // Exactly once, even if the signal came again.
    emit YLauncher::instance()->sigStart();
    QTest::qWait(100);
    QCOMPARE(loginWindows().size(), 1);
}

QTEST_MAIN(TestLoginWindow)
#include "tst_login_window.moc"
