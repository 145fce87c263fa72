// The main window against the in-process simulator and relay, signed in as an
// anchor: opening the own room and a guild channel, leaving, the summary, the
// boxes the window shows, and its keys and header.
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YHosterLivePanel.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLiveNotifyBar.h"
#include "YLivePanel.h"
#include "YModelMgr.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YPrankOptionPanel.h"
#include "YRoomOptionPanel.h"
#include "YSimPictures.h"
#include "YTestLogCapture.h"
#include "YUnionLivePanel.h"
#include "YLoginOutMgr.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YProgramSession.h"
#include "support/YHttpDrain.h"
#include "support/YTestSession.h"

#include "RoomCmd.pb.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The signed-in anchor's user id. The header's room id label, the preview's bound user and the
// server's room membership are all checked against it.
const QString OwnId = QStringLiteral("10010001");

// Looks a descendant up by object name, with QWidget as the default type, and logs a warning
// naming it when none is found before returning nullptr.
template <typename T = QWidget>
T *child(QWidget *panel, const char *name)
{
    T *widget = panel->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning() << "no widget" << name;
    return widget;
}

// False both when the widget is missing and when it is hidden; true only for a found, visible
// widget.
bool shown(QWidget *panel, const char *name)
{
    QWidget *widget = child(panel, name);
    return widget && widget->isVisible();
}

// Clicks a row of a list the way a person does.
void clickRow(QListWidget *list, int row)
{
    QVERIFY(list && list->count() > row);
    // The click goes to the viewport at the centre of the row's visual rectangle, so selection
    // passes through the list's own mouse handling.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

QImage picture(const QLabel *label)
{
    // Both sides of every picture comparison are converted to ARGB32, so that equality and alpha
    // reads do not depend on the pixmap's own format.
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestLivePanel final : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once, then init, the test and cleanup around every test slot (and
    // around each data row), then cleanupTestCase once.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ownRoomOpenLeaveSummary();
    void ownRoomKeepsItsLinkedViewer();
    // Each slot ending in _data supplies the rows for the slot of the same name, and that slot
    // runs once per row.
    void relayLostClosesRoomThenOpensAgain_data();
    void relayLostClosesRoomThenOpensAgain();
    void openFailureBoxHasText_data();
    void openFailureBoxHasText();
    void everyRequestFailingStillLeavesAndCloses();
    void windowClosedDuringOpen();
    void certificationFailureShowsBox();
    void guildChannel_data();
    void guildChannel();
    void closeButtonOutsideOwnOrGuildRoom_data();
    void closeButtonOutsideOwnOrGuildRoom();
    void unknownIdentityShowsBox();
    void returnSendsKeypadEnterDoesNot();
    void levelIcon_data();
    void levelIcon();
    void headerShowsOwnNameAsText();
    void coverPicture();
    void buttonWindowsOpenInARoomOnly();
    void closeWindowSignsOut_data();
    void closeWindowSignsOut();

private:
    std::unique_ptr<YLivePanel> makePanel();
    void signInAs(const QString &account, const QString &password);
    // Opens the anchor's options panel of the window; false when it did not come up.
    bool openOptions(YLivePanel *panel);
    // Opens the own room from the options panel; false when the window did not go live.
    bool openOwnRoom(YLivePanel *panel);
    void checkClosedState(YLivePanel *panel);
    void checkOpenState(YLivePanel *panel);

    // Simulator and relay for the whole run, started in initTestCase.
    YClientSimFixture m_fixture;
    // Records each dialog request with its title and text instead of needing a person; init clears
    // it and sets the answer.
    YDialogRecorder m_dialogs;
    // Holds the cover files written by coverPicture.
    QTemporaryDir m_dir;
    QUrl m_relay;
};

void TestLivePanel::initTestCase()
{
    // Setup order: start the fixture, derive the relay address from its live port, point the SDK
    // at the relay, init the SDK, install the dialog recorder, then sign in. Every test starts
    // signed in as anchor01.
    QVERIFY(m_fixture.start());
    m_relay = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_fixture.sim().ports().live));
    // The SDK reads its own settings once, at the first GetILive(); the test camera
    // gives the preview real frames.
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    setDialogHandler(&m_dialogs);
    signInAs("anchor01", "anchor123");
}

void TestLivePanel::signInAs(const QString &account, const QString &password)
{
    YLoginOutMgr *session = YLoginOutMgr::instance();
    // An existing session is signed out first, so each login starts fresh. Only status 1 passes.
    if (session->session().loggedIn())
        settle(session->logout());
    drain();
    QCOMPARE(settle(session->login(account, password)).status, 1);
    drain();
}

void TestLivePanel::init()
{
    m_dialogs.clear();
    // Every box is answered with No unless a test sets otherwise. The identity goes back to 0 so a
    // guild or unknown-identity test cannot carry over.
    m_dialogs.setAnswer(YDialogNoButton);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).identity = 0;
}

void TestLivePanel::cleanup()
{
    drain();
    YLiveMgr *engine = YLiveMgr::instance();
    // A test that ended in a room, or with a room id still set, is taken out here so the next one
    // starts outside any room.
    if (engine->m_inRoom || !engine->m_roomId.isEmpty())
        settle(engine->leaveRoom());
    drain();
}

void TestLivePanel::cleanupTestCase()
{
    endProgramSession();
}

std::unique_ptr<YLivePanel> TestLivePanel::makePanel()
{
    auto panel = std::make_unique<YLivePanel>();
    // With delete-on-close off, closing the window only hides it. The unique_ptr stays the sole
    // owner, and tests can check isVisible() after a close and then reset the pointer themselves.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->show();
    // Exposure failure only warns; the test still runs against the window.
    if (!QTest::qWaitForWindowExposed(panel.get()))
        qWarning() << "window not exposed";
    drain();
    return panel;
}

bool TestLivePanel::openOptions(YLivePanel *panel)
{
    QTest::mouseClick(child<QPushButton>(panel, "pushButton_openLiveOption"), Qt::LeftButton);
    auto *options = panel->findChild<YOpenLiveOptions *>();
    // The lookup runs once, right after the click. If no YOpenLiveOptions exists yet, the wait
    // returns false after 5 s.
    return QTest::qWaitFor([options] { return options && options->isVisible(); }, 5000);
}

bool TestLivePanel::openOwnRoom(YLivePanel *panel)
{
    if (!openOptions(panel))
        return false;
    auto *openLive = child<QPushButton>(panel, "pushButton_openLive");
    openLive->setEnabled(true); // no camera chosen; the test opens anyway
    openLive->click();
    // The close button showing is the sign the window went live; up to 10 s is allowed for the
    // room open.
    const bool live = QTest::qWaitFor([panel] { return shown(panel, "pushButton_closeLive"); }, 10000);
    drain();
    return live;
}

void TestLivePanel::checkClosedState(YLivePanel *panel)
{
    // Closed state: the open button and notify bar show; there is no close button, options or
    // summary; sending and both audio checkboxes are disabled; and the online count reads "(0)".
    QVERIFY(shown(panel, "pushButton_openLiveOption"));
    QVERIFY(panel->findChild<YLiveNotifyBar *>()->isVisible());
    QVERIFY(!shown(panel, "pushButton_closeLive"));
    QVERIFY(!panel->findChild<YOpenLiveOptions *>()->isVisible());
    QVERIFY(!panel->findChild<YOverLiveTotalInfo *>()->isVisible());
    QVERIFY(!child(panel, "pushButton_sendMsg")->isEnabled());
    QVERIFY(!child(panel, "checkBox_microPhone")->isEnabled());
    QVERIFY(!child(panel, "checkBox_soundCatch")->isEnabled());
    QCOMPARE(child<QLabel>(panel, "label_onLineNum")->text(), QStringLiteral("(0)"));
}

void TestLivePanel::checkOpenState(YLivePanel *panel)
{
    QVERIFY(!shown(panel, "pushButton_openLiveOption"));
    QVERIFY(!panel->findChild<YLiveNotifyBar *>()->isVisible());
    QVERIFY(!panel->findChild<YOpenLiveOptions *>()->isVisible());
    QVERIFY(child(panel, "pushButton_sendMsg")->isEnabled());
    QVERIFY(child(panel, "checkBox_microPhone")->isEnabled());
    QVERIFY(child(panel, "checkBox_soundCatch")->isEnabled());
    QVERIFY(shown(panel, "pushButton_closeLive"));
    // Top right of the video area, 20 px in from both edges.
    QWidget *container = child(panel, "widget_cameraContainer");
    QWidget *close = child(panel, "pushButton_closeLive");
    // With a 640 px container and an 80 px button, the button is expected at (640 - 80 - 20, 20) =
    // (540, 20).
    QCOMPARE(close->pos(), QPoint(container->width() - close->width() - 20, 20));
}

// ---- the own room

void TestLivePanel::ownRoomOpenLeaveSummary()
{
    YLiveMgr *engine = YLiveMgr::instance();
    auto panel = makePanel();
    checkClosedState(panel.get());
    QWidget *container = child(panel.get(), "widget_cameraContainer");
    QWidget *openButton = child(panel.get(), "pushButton_openLiveOption");
    // Horizontally, the open button's left edge sits 100 px left of the container's centre;
    // vertically, its top is at height - 60. An 800×600 container gives (300, 540).
    QCOMPARE(openButton->pos(), QPoint(container->width() / 2 - 100, container->height() - 40 - 20));

    // The options panel brings the room's name into the title and shows the preview.
    QVERIFY(openOptions(panel.get()));
    QVERIFY(!openButton->isVisible());
    QCOMPARE(child<QLineEdit>(panel.get(), "lineEdit_liveTitle")->text(), engine->m_liveRoomName);
    QCOMPARE(child<VideoRender>(panel.get(), "widget_camera")->boundUserId(), OwnId);
    auto *options = panel->findChild<YOpenLiveOptions *>();
    // Centred horizontally in the panel, with its bottom edge 50 px above the panel's bottom.
    QCOMPARE(options->pos(), QPoint(panel->width() / 2 - options->width() / 2,
                                    panel->height() - options->height() - 50));

    // Two presses while the open runs start one open.
    YTestLogCapture log;
    QSignalSpy opened(engine, &YLiveMgr::sigOpenLive);
    child<QLineEdit>(panel.get(), "lineEdit_liveTitle")->setText(QStringLiteral("今晚唱歌"));
    auto *openLive = child<QPushButton>(panel.get(), "pushButton_openLive");
    openLive->setEnabled(true); // no camera chosen; the test opens anyway
    openLive->click();
    openLive->click();
    QTRY_VERIFY_WITH_TIMEOUT(shown(panel.get(), "pushButton_closeLive"), 10000);
    drain();
    // Exactly one sigOpenLive for the two presses; the opened state also leaves no dialog and sets
    // own room state 1.
    QCOMPARE(opened.count(), 1);
    QVERIFY(m_dialogs.requests().isEmpty());
    QCOMPARE(engine->m_ownRoomState, 1);
    checkOpenState(panel.get());
    QVERIFY(!shown(panel.get(), "pushButton_unionLiveButton"));
    // The count label takes the engine's online count in brackets once the audience arrives,
    // within 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(panel.get(), "label_onLineNum")->text(),
                              QStringLiteral("(%1)").arg(engine->m_onlineCount), 5000);
    QVERIFY(YTestLogCapture::contains(QStringLiteral("获取已存在直播间的观众信息完成")));

    // Closing the window while in the room only says so.
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_close"), Qt::LeftButton);
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("请先退出直播间"));
    QVERIFY(panel->isVisible());
    // The window stays and the broadcast channel stays open: the close press only raised the one
    // box.
    QVERIFY(!YantoServerBroadCast::instance()->isClosed());
    m_dialogs.clear();

    // Leaving shows the period's summary, filled from the simulator's figures.
    QSignalSpy figures(engine, &YLiveMgr::sigGetOverLiveTotalInfoFinished);
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_closeLive"), Qt::LeftButton);
    auto *summary = panel->findChild<YOverLiveTotalInfo *>();
    QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(figures.count(), 1, 5000);
    QVERIFY(!engine->m_inRoom);
    QVERIFY(!shown(panel.get(), "pushButton_closeLive"));
    // The summary is a child of the video container, centred on it, and its figures come from the
    // engine's fields once sigGetOverLiveTotalInfoFinished has fired once.
    QCOMPARE(summary->parentWidget(), container);
    QCOMPARE(summary->pos(), QPoint(container->width() / 2 - summary->width() / 2,
                                    container->height() / 2 - summary->height() / 2));
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(summary, "label_maxOnlineCount")->text(),
                              QString::number(engine->m_maxOnlineCount), 5000);
    QCOMPARE(child<QLabel>(summary, "label_diamond")->text(), QString::number(engine->m_diamondTotal));
    // Leaving releases the preview render.
    QVERIFY(child<VideoRender>(panel.get(), "widget_camera")->isFree());

    // Accepting it returns to the closed state.
    QTest::mouseClick(child<QPushButton>(summary, "pushButton_restart"), Qt::LeftButton);
    checkClosedState(panel.get());
    QVERIFY(m_dialogs.requests().isEmpty());
}

// The own room stays the anchor's through a viewer's microphone application, a room
// mode change and the rotation refresh they bring: the linked viewer's buttons stay,
// and leaving ends with the summary.
void TestLivePanel::ownRoomKeepsItsLinkedViewer()
{
    YLiveMgr *engine = YLiveMgr::instance();
    auto panel = makePanel();
    QVERIFY(openOwnRoom(panel.get()));
    const QString room = engine->m_roomId;
    // Mic opening must succeed before the viewer can apply for a seat.
    QCOMPARE(settle(engine->setLiveRoomOpenMic(room, true)).status, 1);

    // A second client session on the simulator's business port plays the viewer and enters the
    // anchor's room; the wait ends when the engine's member model holds them.
    YTestSession viewer(m_fixture.sim().ports().business);
    QVERIFY(viewer.signIn("viewer01", "viewer123"));
    RoomCmd::enter enter;
    enter.set_roomid(room.toStdString());
    QCOMPARE(viewer.post("RoomCmd.enter", enter), 1);
    QTRY_VERIFY_WITH_TIMEOUT(engine->m_memberModel.hasUser(viewer.userId()), 5000);

    // The viewer asks for the microphone; the free seat links them at once.
    QSignalSpy listed(engine, &YLiveMgr::sigLiveListUpdated);
    QSignalSpy micList(engine, &YLiveMgr::sigMicListUpdated);
    RoomCmd::action apply;
    apply.set_roomid(room.toStdString());
    apply.set_acttype(38);
    apply.set_targetid(viewer.userId().toStdString());
    apply.set_position(1);
    QCOMPARE(viewer.post("RoomCmd.action", apply), 1);
    const QStringList linkedButtons{"pushButton_closeAudMic", "pushButton_disMicAud", "pushButton_timeAddAud"};
    // True only when all three linked viewer buttons are found and visible.
    auto buttonsShown = [&] {
        for (const QString &name : linkedButtons) {
            if (!shown(panel.get(), name.toLatin1().constData()))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(buttonsShown(), 5000);

    // A room mode change refreshes the rotation list; the next queue update (the
    // anchor doubles the viewer's time) must still show the buttons.
    const int refreshes = listed.count();
    const QJsonObject freeMode{{"roomId", room}, {"mode", 0}};
    QVERIFY(m_fixture.sim().control(QStringLiteral("room-mode"), freeMode).value("ok").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() > refreshes, 5000);
    const int updates = micList.count();
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_timeAddAud"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(micList.count() > updates, 5000);
    QVERIFY(buttonsShown());
    QCOMPARE(engine->m_ownRoomState, 1);

    // "退出房间" takes the own room's way out: the summary shows.
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_closeLive"), Qt::LeftButton);
    auto *summary = panel->findChild<YOverLiveTotalInfo *>();
    QTRY_VERIFY_WITH_TIMEOUT(summary->isVisible(), 10000);
    QVERIFY(!engine->m_inRoom);
    // The rows went with the room; their counts beside the summary go too.
    for (const char *count : {"label_micListCount", "label_onLineNum", "label_liveListCount"})
        QCOMPARE(child<QLabel>(panel.get(), count)->text(), QStringLiteral("(0)"));
    QCOMPARE(engine->m_memberModel.rowCount(), 0);
    // The summary is accepted directly rather than through its button; it must still lead back to
    // the closed state.
    summary->accept();
    checkClosedState(panel.get());
    RoomCmd::leave leave;
    leave.set_roomid(room.toStdString());
    // The viewer leaves the room afterwards; the result is not checked.
    viewer.post("RoomCmd.leave", leave);
}

void TestLivePanel::relayLostClosesRoomThenOpensAgain_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("relay ended the room") << false;
    QTest::newRow("relay connection dropped") << true;
}

// The room is lost: one box, the closed state (no summary of a room the user did not
// close), and the next "开始直播" goes live again.
void TestLivePanel::relayLostClosesRoomThenOpensAgain()
{
    QFETCH(bool, dropped);
    YLiveMgr *engine = YLiveMgr::instance();
    auto panel = makePanel();
    QVERIFY(openOwnRoom(panel.get()));

    // One row asks the simulator to drop the live connection, the other asks it to end the room.
    // Both must raise exactly one box with the same text.
    if (dropped)
        QVERIFY(m_fixture.sim().control("live-drop", {{"userId", OwnId}}).value("ok").toBool());
    else
        QVERIFY(m_fixture.sim().endLiveRoom(OwnId, 8053, "ended"));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.requests().size(), 1, 5000);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("连接断开，已强制退出房间"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(panel.get(), "pushButton_openLiveOption"), 10000);
    checkClosedState(panel.get());
    QVERIFY(!engine->m_inRoom);
    QVERIFY(engine->m_roomId.isEmpty());
    // The server side must also drop the anchor from the own room's member list, within 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture.sim().roomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId), 5000);

    m_dialogs.clear();
    // A second open from the same window must go live without any box.
    QVERIFY(openOwnRoom(panel.get()));
    checkOpenState(panel.get());
    QVERIFY(m_dialogs.requests().isEmpty());
}

void TestLivePanel::openFailureBoxHasText_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    QTest::newRow("the SDK refuses the room") << "sdk" << QStringLiteral("已在直播房间中");
    QTest::newRow("the server fails") << "server" << QStringLiteral("网络错误");
}

// Every failed open says why, also for the live SDK's codes that no status table has.
void TestLivePanel::openFailureBoxHasText()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);
    YLiveMgr *engine = YLiveMgr::instance();
    auto panel = makePanel();
    QVERIFY(openOptions(panel.get()));
    const QString elsewhere = QStringLiteral("LP10010002");
    if (fault == QLatin1String("sdk")) {
        // The sdk row first has the engine enter another room and create an SDK room for it, so
        // that the own room's open meets an SDK that is already in a room.
        settle(engine->enterRoom(elsewhere));
        QCOMPARE(settle(engine->createSdkRoom(YLiveMgr::sdkRoomId(elsewhere), elsewhere, "livePcUser", 171)).status,
                 1);
    } else {
        // The server row fails the next getLiveRoomData request once with 500.
        m_fixture.sim().failRequests(QStringLiteral("LiveRoomCmd.getLiveRoomData"), 500, 1);
    }
    // Cleared after the fault is set up, so only boxes from the open itself are counted.
    m_dialogs.clear();
    auto *openLive = child<QPushButton>(panel.get(), "pushButton_openLive");
    openLive->setEnabled(true);
    openLive->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.requests().size(), 1, 10000);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("错误"));
    QCOMPARE(m_dialogs.requests().first().text, text);
    QVERIFY(!engine->m_inRoom);
    QVERIFY(!m_fixture.sim().roomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId));
    // The sdk row undoes its set-up: it quits the SDK room and sends a leave for the other room,
    // waiting for that send. Faults are cleared for both rows.
    if (fault == QLatin1String("sdk")) {
        settle(engine->quitSdkRoom());
        YProtoMsg request;
        request.create("RoomCmd.proto", "RoomCmd.leave");
        request.setString("roomId", elsewhere);
        YantoServerComm::instance()->send("RoomCmd.leave", &request).wait();
    }
    m_fixture.sim().clearFaults();
}

// With every request failing the user still gets out: "退出房间" leaves at once with a
// short notice, and the window then closes within the sign-out's wait.
void TestLivePanel::everyRequestFailingStillLeavesAndCloses()
{
    YLiveMgr *engine = YLiveMgr::instance();
    auto panel = makePanel();
    QVERIFY(openOwnRoom(panel.get()));
    // "*" makes every request fail with 500, with no count given, until clearFaults below.
    m_fixture.sim().failRequests(QStringLiteral("*"), 500);

    QElapsedTimer click;
    click.start();
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_closeLive"), Qt::LeftButton);
    // The click must return within 500 ms: leaving does not wait on the failing server.
    QVERIFY(click.elapsed() < 500);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(panel.get(), "pushButton_closeLive"), 5000);
    QVERIFY(!engine->m_inRoom);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.requests().size(), 1, 5000);
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("服务器未响应，已在本机退出房间"));
    auto *summary = panel->findChild<YOverLiveTotalInfo *>();
    QVERIFY(summary->isVisible());
    summary->accept();
    checkClosedState(panel.get());

    click.restart();
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_close"), Qt::LeftButton);
    QVERIFY(click.elapsed() < 500);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), YLivePanel::SignOutWaitMs + 2000);
    // The window close adds no box of its own: the one from leaving is still the only one. The
    // broadcast channel must be closed.
    QCOMPARE(m_dialogs.requests().size(), 1);
    QVERIFY(YantoServerBroadCast::instance()->isClosed());
    panel.reset();

    // Once the server answers again the room is left there too.
    m_fixture.sim().clearFaults();
    // With faults cleared, the server eventually drops the anchor from the own room, within 15 s.
    // The test then signs in again for the tests that follow.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture.sim().roomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId), 15000);
    signInAs("anchor01", "anchor123");
}

// Closed while the open is on its way: the window goes, and the room the open had
// entered on the server is left again.
void TestLivePanel::windowClosedDuringOpen()
{
    YLiveMgr *engine = YLiveMgr::instance();
    auto panel = makePanel();
    QVERIFY(openOptions(panel.get()));
    YTestLogCapture log;
    // setMirror answers 1 s late, once. The log shows when it has been sent; by then the server
    // already lists the anchor as a room member, which the next check confirms.
    m_fixture.sim().setDelay(QStringLiteral("LiveRoomCmd.setMirror"), 1000, 1);
    auto *openLive = child<QPushButton>(panel.get(), "pushButton_openLive");
    openLive->setEnabled(true);
    openLive->click();
    QTRY_VERIFY_WITH_TIMEOUT(YTestLogCapture::matches("Send\\(.*LiveRoomCmd\\.setMirror"), 10000);
    QVERIFY(m_fixture.sim().roomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId));

    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_close"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 10000);
    // The close mid-open must leave the engine out of the room, and the anchor off both the room's
    // and the live room's server member lists.
    QVERIFY(!engine->m_inRoom);
    QVERIFY(!m_fixture.sim().roomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId));
    QVERIFY(!m_fixture.sim().liveRoomMembers(YLiveMgr::roomTag(OwnId)).contains(OwnId));
    // Called off on purpose: no error box for a window that is gone.
    QVERIFY(m_dialogs.requests().isEmpty());
    panel.reset();
    m_fixture.sim().clearFaults();
    signInAs("anchor01", "anchor123");
}

void TestLivePanel::certificationFailureShowsBox()
{
    // anchor02 fails the certification step that opening from the options button runs; the test
    // signs back in as anchor01 at the end.
    signInAs("anchor02", "anchor456");
    auto panel = makePanel();
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_openLiveOption"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.requests().size(), 1, 5000);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("未通过实名认证"));
    drain();
    checkClosedState(panel.get());
    // After the box, the preview render is released as well.
    QVERIFY(child<VideoRender>(panel.get(), "widget_camera")->isFree());
    panel.reset();
    signInAs("anchor01", "anchor123");
}

// ---- guild channels

void TestLivePanel::guildChannel_data()
{
    QTest::addColumn<int>("identity");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    // Identity 0 signs in as anchor01 and queues through the union panel; identity 1 signs in as
    // host01 and takes the seat through the host panel.
    QTest::newRow("anchor queues") << 0 << "anchor01" << "anchor123";
    QTest::newRow("host takes the seat") << 1 << "host01" << "host123";
}

void TestLivePanel::guildChannel()
{
    QFETCH(int, identity);
    QFETCH(QString, account);
    QFETCH(QString, password);
    if (identity == 1)
        signInAs(account, password);
    YLiveMgr *engine = YLiveMgr::instance();
    // Set after the sign-in and after init's reset, so the window is built with this identity.
    YLiveMgrTestPeer::state(engine).identity = identity;
    auto panel = makePanel();

    QWidget *choice = nullptr;
    const char *joinButton = nullptr;
    // Anchors get there through the options panel with union mode checked; hosts get their panel
    // straight from the open button.
    if (identity == 0) {
        QVERIFY(openOptions(panel.get()));
        child<QRadioButton>(panel.get(), "radioButton_unionMode")->setChecked(true);
        auto *openLive = child<QPushButton>(panel.get(), "pushButton_openLive");
        openLive->setEnabled(true);
        openLive->click();
        choice = panel->findChild<YUnionLivePanel *>();
        joinButton = "pushButton_openUnionLive";
    } else {
        QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_openLiveOption"), Qt::LeftButton);
        choice = panel->findChild<YHosterLivePanel *>();
        joinButton = "pushButton_hosterJoinRoom";
    }
    QTRY_VERIFY_WITH_TIMEOUT(choice->isVisible(), 5000);
    QVERIFY(!panel->findChild<YOpenLiveOptions *>()->isVisible());
    QVERIFY(!shown(panel.get(), "pushButton_openLiveOption"));
    QVERIFY(!engine->m_unionList.isEmpty());

    // The first union and its first channel are picked, and the join button must then be enabled.
    clickRow(child<QListWidget>(choice, "listWidget_union"), 0);
    clickRow(child<QListWidget>(choice, "listWidget_channel"), 0);
    auto *join = child<QPushButton>(choice, joinButton);
    QVERIFY(join->isEnabled());
    QTest::mouseClick(join, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shown(panel.get(), "pushButton_closeLive"), 10000);
    drain();
    // Kind 2 marks a guild room, and its id must be the first channel of the first union in the
    // engine's list.
    QCOMPARE(engine->m_roomKind, 2);
    QCOMPARE(engine->m_roomId, engine->m_unionList.first().channels.first().roomId);
    checkOpenState(panel.get());
    QVERIFY(!choice->isVisible());
    // Anchors get the queue button; hosts the avatars with the empty host seat.
    QCOMPARE(shown(panel.get(), "pushButton_unionLiveButton"), identity == 0);
    QWidget *avatars = nullptr;
    // The avatar window is a top-level widget found by class name; with several, the last one
    // listed is kept.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("YConnMicUserAvatars"))
            avatars = top;
    QVERIFY(avatars);
    QCOMPARE(avatars->isVisible(), identity == 1);
    if (identity == 1) {
        QWidget *container = child(panel.get(), "widget_cameraContainer");
        // The avatars' global position is the container's top-right corner, moved 20 px in from
        // the right edge and 66 px down from the top.
        QCOMPARE(avatars->pos(), container->mapToGlobal(QPoint(container->width() - avatars->width() - 20, 66)));
    }

    // Leaving a guild room goes straight back to the closed state, no summary.
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_closeLive"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shown(panel.get(), "pushButton_openLiveOption"), 10000);
    drain();
    QVERIFY(!engine->m_inRoom);
    checkClosedState(panel.get());
    QVERIFY(!avatars->isVisible());
    QVERIFY(!shown(panel.get(), "pushButton_unionLiveButton"));
    QVERIFY(m_dialogs.requests().isEmpty());
    panel.reset();
    if (identity == 1)
        signInAs("anchor01", "anchor123");
}

// ---- boxes

void TestLivePanel::closeButtonOutsideOwnOrGuildRoom_data()
{
    // Own room states that are neither 1 (own room) nor the guild room, and for which pressing
    // close must refuse to leave.
    QTest::addColumn<int>("ownRoomState");
    QTest::newRow("no room") << 0;
    QTest::newRow("queued") << 3;
    QTest::newRow("on air in the guild room") << 4;
}

void TestLivePanel::closeButtonOutsideOwnOrGuildRoom()
{
    QFETCH(int, ownRoomState);
    auto panel = makePanel();
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).ownRoomState = ownRoomState;
    YTestLogCapture log;
    // Calling the slot by name puts the window into its open-live layout without a room, so the
    // close button exists to press.
    QMetaObject::invokeMethod(panel.get(), "sltSetPanelStatusInOpenLive");
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_closeLive"), Qt::LeftButton);
    // The state is reset right after the press and before any check, so that a failing check
    // cannot leave state 3 or 4 for later tests.
    YLiveMgrTestPeer::state(engine).ownRoomState = 0;
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("清先退出排麦或下播"));
    // Nothing is left: no leave request goes out.
    drain();
    // No leave request appears in the captured log, and the close button stays.
    QVERIFY(!YTestLogCapture::matches(QStringLiteral("Send\\(.*RoomCmd\\.leave")));
    QVERIFY(shown(panel.get(), "pushButton_closeLive"));
}

void TestLivePanel::unknownIdentityShowsBox()
{
    auto panel = makePanel();
    // Identity 2 is neither anchor nor host. The box uses the same text for its title and body,
    // and neither the options panel nor the host panel opens.
    YLiveMgrTestPeer::state(YLiveMgr::instance()).identity = 2;
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_openLiveOption"), Qt::LeftButton);
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("未知模式"));
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("未知模式"));
    drain();
    QVERIFY(shown(panel.get(), "pushButton_openLiveOption"));
    QVERIFY(!panel->findChild<YOpenLiveOptions *>()->isVisible());
    QVERIFY(!panel->findChild<YHosterLivePanel *>()->isVisible());
}

// ---- keys, header, cover

void TestLivePanel::returnSendsKeypadEnterDoesNot()
{
    auto panel = makePanel();
    auto *send = child<QPushButton>(panel.get(), "pushButton_sendMsg");
    auto *edit = child<QTextEdit>(panel.get(), "textEdit_editMsg");
    // Enabled by hand, since the closed state disables sending. Keypad Enter (with KeypadModifier)
    // must not click it; Return clicks it once.
    send->setEnabled(true);
    QSignalSpy clicked(send, &QPushButton::clicked);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(clicked.count(), 0);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
}

void TestLivePanel::levelIcon_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("icon");
    // Rows at 8 and 9 check the edge where the level icon changes picture.
    QTest::newRow("8 keeps the first star") << 8 << ":/masterLevel1.png";
    QTest::newRow("9 gets the second") << 9 << ":/masterLevel2.png";
}

void TestLivePanel::levelIcon()
{
    QFETCH(int, level);
    QFETCH(QString, icon);
    YUserInfo &self = YModelMgr::instance()->self();
    const int saved = self.liveLevel();
    self.setLiveLevel(level);
    // The mask path is set before the window is built, so the avatar is cut with it.
    YGlobalConfig::instance()->setValue(QStringLiteral("logoCircleMask"), QStringLiteral("skin/circleMask.png"));
    auto panel = makePanel();
    QCOMPARE(child<QLabel>(panel.get(), "label_level")->text(), QString::number(level));
    const QImage expected = QPixmap(icon).toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!expected.isNull());
    QCOMPARE(picture(child<QLabel>(panel.get(), "label_levelIcon")), expected);
    QCOMPARE(child<QLabel>(panel.get(), "label_liveRoomName")->text(),
             QStringLiteral("%1的直播间").arg(self.nikeName()));
    QCOMPARE(child<QLabel>(panel.get(), "label_liveRoomId")->text(), OwnId);
    // The avatar is cut round by the mask picture: corners clear, middle solid.
    auto *avatar = child<QLabel>(panel.get(), "label_liveMasterLogo");
    QTRY_VERIFY_WITH_TIMEOUT(!avatar->pixmap(Qt::ReturnByValue).isNull(), 5000);
    // At 60×60, pixel (1,1) near the corner must be fully transparent and pixel (30,30) at the
    // centre fully opaque.
    QCOMPARE(avatar->pixmap(Qt::ReturnByValue).size(), QSize(60, 60));
    QCOMPARE(picture(avatar).pixelColor(1, 1).alpha(), 0);
    QCOMPARE(picture(avatar).pixelColor(30, 30).alpha(), 255);
    self.setLiveLevel(saved);
}

// The own nick name comes from the server: markup stays text, a line break
// becomes a space and a direction override goes.
void TestLivePanel::headerShowsOwnNameAsText()
{
    YUserInfo &self = YModelMgr::instance()->self();
    const QString saved = self.nikeName();
    // The nick name contains markup, a line break and U+202E, the right-to-left override. The
    // expected header turns the break into a space and drops the override, leaving "<b>Bold</b>
    // evil" shown as plain text.
    self.setNikeName(QStringLiteral("<b>Bold</b>\n") + QChar(0x202E) + QStringLiteral("evil"));
    auto panel = makePanel();
    const QString shown = QStringLiteral("<b>Bold</b> evil");
    for (const char *name : {"label_liveMasterName", "label_liveRoomName"})
        QCOMPARE(child<QLabel>(panel.get(), name)->textFormat(), Qt::PlainText);
    QCOMPARE(child<QLabel>(panel.get(), "label_liveMasterName")->text(), shown);
    QCOMPARE(child<QLabel>(panel.get(), "label_liveRoomName")->text(), QStringLiteral("%1的直播间").arg(shown));
    self.setNikeName(saved);
}

void TestLivePanel::coverPicture()
{
    YLiveMgr *engine = YLiveMgr::instance();
    auto panel = makePanel();
    QVERIFY(openOptions(panel.get()));
    drain(); // the room's own cover has arrived
    auto *logo = child<QLabel>(panel.get(), "label_liveLogo");

    // A 120×90 green picture, shown as an 80×80 cover; its centre pixel (40,40) must keep the
    // green. The second file has a .png name but holds plain text.
    QImage cover(120, 90, QImage::Format_RGB32);
    cover.fill(QColor(10, 200, 30));
    const QString good = m_dir.filePath("cover.png");
    QVERIFY(cover.save(good));
    const QString bad = m_dir.filePath("notes.png");
    QFile text(bad);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    QString next;
    // The file dialog is replaced by a lambda returning `next`, so each click on the cover uses
    // whatever `next` holds at that moment. An empty string stands for a cancelled dialog.
    panel->setFileChooser([&next](QWidget *) { return next; });
    next = good;
    QTest::mouseClick(logo, Qt::LeftButton);
    QCOMPARE(engine->m_logoPath, good);
    QCOMPARE(logo->pixmap(Qt::ReturnByValue).size(), QSize(80, 80));
    QCOMPARE(picture(logo).pixelColor(40, 40), QColor(10, 200, 30));
    QVERIFY(m_dialogs.requests().isEmpty());

    // A file that is no picture leaves the chosen cover as it was.
    next = bad;
    QTest::mouseClick(logo, Qt::LeftButton);
    QCOMPARE(engine->m_logoPath, good);
    QCOMPARE(picture(logo).pixelColor(40, 40), QColor(10, 200, 30));
    // The rejected file raises one box titled as shown, and the path and picture stay on the good
    // cover.
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));

    // A picture far larger than any window is refused from its header, not decoded.
    const QString huge = m_dir.filePath("huge.png");
    QFile bomb(huge);
    QVERIFY(bomb.open(QIODevice::WriteOnly));
    bomb.write(YSimPictures::bomb(20000));
    bomb.close();
    next = huge;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(logo, Qt::LeftButton);
    // The click must come back within 500 ms; the elapsed time is printed if it fails. A second
    // box is added, and the cover stays.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(engine->m_logoPath, good);
    QCOMPARE(picture(logo).pixelColor(40, 40), QColor(10, 200, 30));
    QCOMPARE(m_dialogs.requests().size(), 2);

    // Cancelling the chooser changes nothing either.
    next.clear();
    QTest::mouseClick(logo, Qt::LeftButton);
    QCOMPARE(engine->m_logoPath, good);
    // The engine's cover path is cleared through the test peer so that later tests do not start
    // with this cover.
    YLiveMgrTestPeer::state(engine).logoPath.clear();
}

// ---- leaving the program

// The room options and the prank options open from their buttons in a room only,
// one window each however often the button is pressed.
void TestLivePanel::buttonWindowsOpenInARoomOnly()
{
    // Collects every top-level widget whose class inherits the given name, so the count shows how
    // many windows of that kind exist.
    auto windowsOf = [](const char *className) {
        QList<QWidget *> found;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->inherits(className))
                found << window;
        return found;
    };
    auto panel = makePanel();
    auto *roomOptions = panel->findChild<QPushButton *>(QStringLiteral("pushButton_roomOptions"));
    auto *prank = panel->findChild<QPushButton *>(QStringLiteral("pushButton_prank"));
    QVERIFY(roomOptions && prank);
    // Outside a room, both buttons open nothing.
    roomOptions->click();
    prank->click();
    QVERIFY(windowsOf("YRoomOptionPanel").isEmpty());
    QVERIFY(windowsOf("YPrankOptionPanel").isEmpty());

    QVERIFY(openOwnRoom(panel.get()));
    // Two rounds of presses in the room: after each round, exactly one visible window of each kind
    // exists. The room options' PK checkbox mirrors the engine's m_prankStat.
    for (int press = 0; press < 2; ++press) {
        roomOptions->click();
        prank->click();
        const auto rooms = windowsOf("YRoomOptionPanel");
        const auto pranks = windowsOf("YPrankOptionPanel");
        QCOMPARE(rooms.size(), 1);
        QCOMPARE(pranks.size(), 1);
        QVERIFY(rooms.first()->isVisible() && pranks.first()->isVisible());
        auto *pkCount = rooms.first()->findChild<QCheckBox *>(QStringLiteral("checkBox_pkCount"));
        QVERIFY(pkCount);
        QCOMPARE(pkCount->isChecked(), bool(YLiveMgr::instance()->m_prankStat));
    }
    // They go with the window.
    panel.reset();
    QVERIFY(windowsOf("YRoomOptionPanel").isEmpty());
    QVERIFY(windowsOf("YPrankOptionPanel").isEmpty());
}

void TestLivePanel::closeWindowSignsOut_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("server answers") << "";
    QTest::newRow("sign-out fails") << "fail";
    QTest::newRow("sign-out unanswered") << "delay";
}

// The window closes whatever the sign-out gives, within its wait; the channel
// stops with it.
void TestLivePanel::closeWindowSignsOut()
{
    QFETCH(QString, fault);
    auto panel = makePanel();
    // Either fail the next sign-out once with 500, or delay it 2 s beyond the window's wait.
    if (fault == QLatin1String("fail"))
        m_fixture.sim().failRequests(QStringLiteral("UserCmd.offline"), 500, 1);
    else if (fault == QLatin1String("delay"))
        m_fixture.sim().setDelay(QStringLiteral("UserCmd.offline"), YLivePanel::SignOutWaitMs + 2000, 1);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QPushButton>(panel.get(), "pushButton_close"), Qt::LeftButton);
    // The close press returns within 500 ms, and the window hides within SignOutWaitMs plus 2 s
    // whichever row runs.
    QVERIFY(clock.elapsed() < 500);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), YLivePanel::SignOutWaitMs + 2000);
    QVERIFY(YantoServerBroadCast::instance()->isClosed());
    // The session counts as signed out only when the server answered. With a failed or unanswered
    // sign-out it is still logged in, and it is cleared by hand below before signing in again.
    QCOMPARE(YLoginOutMgr::instance()->session().loggedIn(), !fault.isEmpty());
    QVERIFY(m_dialogs.requests().isEmpty());
    panel.reset();
    m_fixture.sim().clearFaults();
    drain();
    YLoginOutMgr::instance()->clearSession();
    signInAs("anchor01", "anchor123");
}

// QTEST_MAIN builds the application object and runs the slots in declaration order. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLivePanel)
#include "tst_live_panel.moc"
