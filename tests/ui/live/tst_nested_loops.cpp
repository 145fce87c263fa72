// Menus, choosers and boxes run nested event loops; whatever the room does meanwhile
// happens inside them. Here every box blocks as a person's does, while the queue is
// rebuilt, the window goes away, broadcast frames keep arriving or the program quits,
// against the in-process simulator, signed in as an anchor.
#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YLiveListItem.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLiveRoomMemberDelegate.h"
#include "YLivePanel.h"
#include "YLoginOutMgr.h"
#include "YProtoIdMap.h"
#include "YSendGiftPanel.h"
#include "YTestLogCapture.h"
#include "YUserInfo.h"
#include "YWidgetListView.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"
#include "support/YProgramSession.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

// The id of the signed-in account: broadcasts go only to this user's connections, and in the
// row-menu case it is also set as the room's host.
const QString OwnId = QStringLiteral("10010001"); // anchor01
// The one id put in the rotation list in the row-menu case; in the member-menu case it is the
// first member row that is right-clicked.
const QString Queued = QStringLiteral("10010002");
const QString TestRoom = QStringLiteral("30001");

// Box texts are compared word for word with what the handler records. The first three are expected
// in this order in broadcastBoxesWhileFramesArrive, and Offer is the question that
// hostOfferAnswered answers by hand.
const QString Undecodable = QStringLiteral("反序列化失败，请开发人员检查通讯或代码。");
const QString Approval = QStringLiteral("房间状态改变为审批模式");
const QString FreeMode = QStringLiteral("房间状态改变为自由模式");
const QString Offer = QStringLiteral("主持人要抱你上播，是否同意？");

// Each value is stored as an int in the data table's scenario column and cast back in
// ownerChangesWhileLoopRuns, so a new scenario needs both a data row and a case in the switch.
enum Scenario { RowMenu, MemberMenu, FileChooser, WindowBox, BroadcastBoxes, BlockingReceiver, HostOffer, GiftWarning };

// Builds a message of the named type, lets the caller set its fields, and returns the encoded
// bytes; sendBroadcast passes them to the simulator unchanged.
QByteArray payloadOf(const QString &name, const std::function<void(YProtoMsg &)> &fill)
{
    YProtoMsg msg;
    msg.create(protoFileForName(name), name);
    fill(msg);
    return msg.serialize();
}

// The cases read live->m_roomMode after sending these frames, so each distinct mode value (0, 3,
// 4, 6, 7, 8, 9) shows which frame has already been applied.
QByteArray roomModeFrame(int mode)
{
    return payloadOf(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"),
                     [mode](YProtoMsg &m) { m.setInt32(QStringLiteral("roomMode"), mode); });
}

// Writes straight into the manager's member model through the test peer, with no server round
// trip; init clears that model before every row.
void addMember(const QString &id, const QString &nick)
{
    auto *user = new YUserInfo;
    user->setUserId(id);
    user->setNikeName(nick);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).memberModel.addUser(user);
}

// Runs step() every few ms until it says it is done; for acting inside a nested loop.
class YStepper final : public QObject
{
public:
    // QTimer timeouts are delivered by whichever event loop is running, so step() also runs inside
    // a menu's or box's nested loop. Returning false retries after 10 ms, and true stops the
    // timer. The stepper only acts while it is alive, which is why each case keeps it as a local
    // until its loop has ended.
    explicit YStepper(std::function<bool()> step)
        : m_step(std::move(step))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_step())
                m_timer.stop();
        });
        m_timer.start(10);
    }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
};

} // namespace

// One data-driven test sends each row to a private helper. The fixture, the box answerer and the
// window pointer are shared by all rows, and init and cleanup reset them in between.
class TestNestedLoops final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ownerChangesWhileLoopRuns_data();
    void ownerChangesWhileLoopRuns();

private:
    void rowMenuWhileQueueRebuilt(bool stillQueued);
    void memberMenuWhileLateQueryArrives();
    void fileChooserWhileWindowCloses();
    void boxWhileWindowCloses();
    void broadcastBoxesWhileFramesArrive();
    void receiverBlocksInItsOwnLoop();
    void hostOfferAnswered(int answer, const QString &expectedLog);
    void giftWarningTakesFocus();

    YLivePanel *newPanel();
    int sendBroadcast(const QString &name, const QByteArray &payload);

    YClientSimFixture m_fixture;
    // Replaces the program's dialog handler for the whole run. init and cleanup switch it back to
    // answering OK at once, so a row that answers by hand cannot leave the next row's boxes
    // waiting.
    YBlockingAnswerer m_boxes;
    // A QPointer, so cases that delete the window from inside a box can check that it is gone, and
    // cleanup's delete then does nothing.
    QPointer<YLivePanel> m_panel;
};

void TestNestedLoops::initTestCase()
{
    QVERIFY(m_fixture.start());
    // The SDK settings must point at the simulator's relay before initLiveSdk reads them.
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    // Stray boxes of the setup are answered at once; each case sets its own rule.
    m_boxes.answerAfter(YDialogOk, 0);
    // The handler is installed before login, so any box raised during login is answered instead of
    // blocking.
    setDialogHandler(&m_boxes);
    QCOMPARE(settle(YLoginOutMgr::instance()->login("anchor01", "anchor123")).status, 1);
    // sendBroadcast returns how many connections a frame reached, and every case compares that
    // with 1, so exactly one broadcast connection for OwnId must exist first.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(OwnId), 1, 5000);
    YDataTableMgr *tables = YDataTableMgr::instance();
    // The data tables are updated from the simulator and loaded before any case; the gift popup's
    // gift id 1001 is looked up after this.
    QCOMPARE(settle(tables->update()).status, 1);
    tables->loadAll();
    drain();
}

// Clears the engine state the cases write through the test peer (room, kind, mode, host, queue,
// applicants, members), so nothing leaks from one row to the next. logoPath is not reset here,
// which is why fileChooserWhileWindowCloses clears it itself.
void TestNestedLoops::init()
{
    m_boxes.answerAfter(YDialogOk, 0);
    m_boxes.setOnOpen(nullptr);
    m_boxes.clear();
    YLiveMgr *live = YLiveMgr::instance();
    auto &engineState = YLiveMgrTestPeer::state(live);
    engineState.memberModel.clear();
    engineState.liveList.clear();
    engineState.liveUserId.clear();
    engineState.micApplicants.clear();
    engineState.micAdminId.clear();
    engineState.roomId.clear();
    engineState.roomKind = 0;
    engineState.roomMode = 0;
}

void TestNestedLoops::cleanup()
{
    m_boxes.answerAfter(YDialogOk, 0);
    m_boxes.setOnOpen(nullptr);
    // Waits until no box is still waiting to be shown, so a box queued by this row cannot open
    // during the next one.
    QTRY_COMPARE_WITH_TIMEOUT(postedBoxCount(), 0, 5000);
    // Deleting through a null QPointer does nothing, which covers the cases that already deleted
    // the window.
    delete m_panel.data();
    drain();
}

void TestNestedLoops::cleanupTestCase()
{
    endProgramSession();
}

YLivePanel *TestNestedLoops::newPanel()
{
    // Deleted when closed, as the program's window is.
    m_panel = new YLivePanel;
    m_panel->show();
    if (!QTest::qWaitForWindowExposed(m_panel.data()))
        qWarning() << "window not exposed";
    drain();
    return m_panel.data();
}

int TestNestedLoops::sendBroadcast(const QString &name, const QByteArray &payload)
{
    // Targets only the signed-in user's connections; the return value is the number of connections
    // the frame was sent to.
    return m_fixture.sim().sendBroadcastRaw(YSimTarget::user(OwnId), name, payload);
}

void TestNestedLoops::ownerChangesWhileLoopRuns_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<bool>("stillQueued");
    // answer and expectedLog matter only for HostOffer; an empty expectedLog means no reply to the
    // host may be sent.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expectedLog");
    QTest::newRow("row menu, the anchor left the queue meanwhile") << int(RowMenu) << false << 0 << QString();
    QTest::newRow("row menu, the anchor is still queued") << int(RowMenu) << true << 0 << QString();
    QTest::newRow("member menu, a second query answered while open") << int(MemberMenu) << false << 0 << QString();
    QTest::newRow("cover chooser, window closed") << int(FileChooser) << false << 0 << QString();
    QTest::newRow("disconnect box, window closed") << int(WindowBox) << false << 0 << QString();
    QTest::newRow("broadcast boxes, frames keep coming") << int(BroadcastBoxes) << false << 0 << QString();
    QTest::newRow("a receiver blocks in a loop of its own") << int(BlockingReceiver) << false << 0 << QString();
    QTest::newRow("host's offer, yes") << int(HostOffer) << false << int(YDialogYes) << QStringLiteral("同意抱上播");
    QTest::newRow("host's offer, no") << int(HostOffer) << false << int(YDialogNo) << QStringLiteral("拒绝抱上播");
    // YDialogNoButton is the answer for a box closed without a button, and it expects nothing to
    // be sent.
    QTest::newRow("host's offer, closed unanswered") << int(HostOffer) << false << int(YDialogNoButton) << QString();
    QTest::newRow("gift count warning takes the focus") << int(GiftWarning) << false << 0 << QString();
}

void TestNestedLoops::ownerChangesWhileLoopRuns()
{
    QFETCH(int, scenario);
    QFETCH(bool, stillQueued);
    QFETCH(int, answer);
    QFETCH(QString, expectedLog);
    switch (Scenario(scenario)) {
    case RowMenu:
        rowMenuWhileQueueRebuilt(stillQueued);
        break;
    case MemberMenu:
        memberMenuWhileLateQueryArrives();
        break;
    case FileChooser:
        fileChooserWhileWindowCloses();
        break;
    case WindowBox:
        boxWhileWindowCloses();
        break;
    case BroadcastBoxes:
        broadcastBoxesWhileFramesArrive();
        break;
    case BlockingReceiver:
        receiverBlocksInItsOwnLoop();
        break;
    case HostOffer:
        hostOfferAnswered(answer, expectedLog);
        break;
    case GiftWarning:
        giftWarningTakesFocus();
        break;
    }
}

// The host's menu on a queued anchor; a rotation update rebuilds the rows (and deletes
// the row) before an entry is chosen.
void TestNestedLoops::rowMenuWhileQueueRebuilt(bool stillQueued)
{
    YLiveMgr *live = YLiveMgr::instance();
    YLivePanel *panel = newPanel();
    auto *list = panel->findChild<YWidgetListView *>(QStringLiteral("widget_liveOrderList"));
    QVERIFY(list);
    addMember(OwnId, QStringLiteral("主持人"));
    addMember(Queued, QStringLiteral("Luna"));
    auto &engineState = YLiveMgrTestPeer::state(live);
    // Kind 2 together with micAdminId = OwnId gives the signed-in user the host's menu on queue
    // rows.
    engineState.roomKind = 2;
    engineState.roomId = TestRoom;
    engineState.micAdminId = OwnId; // the signed-in user hosts the room
    engineState.liveList = {Queued};
    emit live->sigLiveListUpdated();
    // One row for the one queued id; the QPointer taken next becomes null once a rebuild deletes
    // that widget.
    QCOMPARE(list->widgets().size(), size_t(1));
    QPointer<QWidget> row = list->widgets().front();

    bool rebuilt = false;
    bool chosen = false;
    // On the first tick with the menu open it rebuilds the queue once. Later ticks wait until the
    // old row is deleted, then pick the removal entry by its text. It returns true even when no
    // entry matched; chosen then stays false and the check after the event fails.
    YStepper driver([&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        if (!rebuilt) {
            rebuilt = true;
            if (!stillQueued)
                YLiveMgrTestPeer::state(live).liveList.clear();
            emit live->sigLiveListUpdated();
            return false;
        }
        if (row) // wait until the old row is really gone
            return false;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("移除")) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
            }
        }
        return true;
    });
    drain();
    // A snapshot of the request counter, taken after drain() so earlier traffic is not counted
    // against the menu's choice.
    const quint32 before = YClientSimFixture::sent();
    // The event is delivered synchronously and the menu's loop runs inside that call, which is why
    // chosen and the deleted row can be checked right after it returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row, &event);
    QVERIFY(chosen);
    QVERIFY(!row);
    drain();
    // Only an anchor who is still in the queue is removed from it (the answer may
    // bring a refresh along).
    if (stillQueued)
        QVERIFY(YClientSimFixture::sent() > before);
    else
        QCOMPARE(YClientSimFixture::sent(), before);
}

// Two right clicks in a row: the first answer opens the menu, the second arrives while
// it is open and must neither relabel it nor run it a second time.
void TestNestedLoops::memberMenuWhileLateQueryArrives()
{
    YLiveMgr *live = YLiveMgr::instance();
    YLivePanel *panel = newPanel();
    addMember(Queued, QStringLiteral("Luna"));
    addMember(QStringLiteral("10010003"), QStringLiteral("主持人"));
    YLiveMgrTestPeer::state(live).roomId = TestRoom;
    YLiveMgrTestPeer::state(live).roomKind = 2;
    auto *list = panel->findChild<QListView *>(QStringLiteral("listView_members"));
    QVERIFY(list);
    // The member menu belongs to the list's delegate, so the menu, its mute entry and its open
    // flag are all reached through it.
    auto *delegate = qobject_cast<YLiveRoomMemberDelegate *>(list->itemDelegate());
    QVERIFY(delegate);
    QMenu *menu = delegate->memberMenu();
    int shows = 0;
    // Counting aboutToShow proves that the second answer did not pop the menu up a second time.
    connect(menu, &QMenu::aboutToShow, this, [&shows] { ++shows; });
    QString labelAfterLateAnswer;
    bool relabelled = false;
    bool closed = false;
    // First it relabels the mute entry as if the first answer had reported a mute. It then waits
    // until no HTTP request is pending, meaning the second query has been answered, and reads the
    // label; it must still be the relabelled text.
    YStepper driver([&] {
        if (!menu->isVisible())
            return false;
        if (!relabelled) {
            // As if the first member were muted; the second one is not.
            delegate->muteMenuAction()->setText(QStringLiteral("解除禁言"));
            relabelled = true;
            return false;
        }
        if (YHttpComm::instance()->pendingCount() > 0)
            return false;
        QTest::qWait(50); // the late answer's handler runs from the event loop
        labelAfterLateAnswer = delegate->muteMenuAction()->text();
        menu->close();
        closed = true;
        return true;
    });
    drain();
    // Each right click sends a member query. The first answer opens the menu, and the second
    // answer arrives while the menu's loop is running.
    for (int row : {0, 1})
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(live->m_memberModel.index(row)).center());
    // QTRY spins the event loop, which lets the answers arrive and the menu open and close inside
    // this wait.
    QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
    drain();
    QCOMPARE(labelAfterLateAnswer, QStringLiteral("解除禁言"));
    QCOMPARE(shows, 1);
    QVERIFY(!delegate->memberMenuOpen());
}

void TestNestedLoops::fileChooserWhileWindowCloses()
{
    YLivePanel *panel = newPanel();
    YLiveMgr *live = YLiveMgr::instance();
    // A known starting value, so the check below shows the late choice was dropped rather than
    // applied.
    YLiveMgrTestPeer::state(live).logoPath = QStringLiteral("before.png");
    const QString cover = QDir::current().absoluteFilePath(QStringLiteral("skin/circleMask.png"));
    QVERIFY(QFile::exists(cover));
    // Routes the cover chooser through m_boxes, so it is counted by filesAsked and triggers
    // setOnOpen like any other box.
    panel->setFileChooser([this](QWidget *) { return m_boxes.chooseFile(); });
    m_boxes.answerManually();
    // While the chooser is open, the window is closed and deleted, and then an existing file is
    // answered, so a dropped choice cannot be blamed on a missing file.
    m_boxes.setOnOpen([this](const YDialogRequest &) {
        m_panel->close();
        delete m_panel.data();
        m_boxes.answerFile(QDir::current().absoluteFilePath(QStringLiteral("skin/circleMask.png")));
    });
    auto *logo = panel->findChild<QLabel *>(QStringLiteral("label_liveLogo"));
    QVERIFY(logo);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The press opens the chooser synchronously; by the time sendEvent returns, the chooser has
    // been asked once and the window is gone.
    QApplication::sendEvent(logo, &press);
    QCOMPARE(m_boxes.filesAsked(), 1);
    QVERIFY(!m_panel);
    // The choice of a window that is gone is dropped.
    QCOMPARE(live->m_logoPath, QStringLiteral("before.png"));
    YLiveMgrTestPeer::state(live).logoPath.clear();
}

void TestNestedLoops::boxWhileWindowCloses()
{
    newPanel();
    YLiveMgr *live = YLiveMgr::instance();
    m_boxes.answerManually();
    m_boxes.setOnOpen([this](const YDialogRequest &) {
        delete m_panel.data();
        m_boxes.answer(YDialogOk);
    });
    drain();
    const quint32 before = YClientSimFixture::sent();
    // The signal is emitted directly, so the box opens, the window is deleted and the box is
    // answered before emit returns.
    emit live->sigRoomDisconnect();
    QCOMPARE(m_boxes.requests().size(), 1);
    QCOMPARE(m_boxes.requests().first().text, QStringLiteral("连接断开，已强制退出房间"));
    QVERIFY(!m_panel);
    drain();
    // The leave belonged to the window that is gone.
    QCOMPARE(YClientSimFixture::sent(), before);
}

// An undecodable frame and two room-mode changes raise boxes; while the first is open
// the next frame still takes effect, the boxes come one after the other, and a text
// already waiting is not stacked again.
void TestNestedLoops::broadcastBoxesWhileFramesArrive()
{
    YLiveMgr *live = YLiveMgr::instance();
    QStringList shown;
    QList<int> openWhenShown;
    bool laterFrameSeen = false;
    QElapsedTimer clock;
    // Records each box's text and how many boxes were open at that moment. When the undecodable
    // box opens, a mode-3 frame is sent while it stays open.
    m_boxes.setOnOpen([&](const YDialogRequest &request) {
        shown << request.text;
        openWhenShown << m_boxes.openCount();
        if (request.text == Undecodable)
            sendBroadcast(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"), roomModeFrame(3));
    });
    clock.start();
    // The first box is held open until mode 3 has been applied, which needs the frames behind it
    // to be handled under the open box, or until 5 s have passed.
    m_boxes.answerWhen(YDialogOk, [&] {
        if (live->m_roomMode == 3)
            laterFrameSeen = true;
        return laterFrameSeen || clock.hasExpired(5000);
    });
    // Sent in order: one bad payload, mode 6 twice, then mode 0. The expected texts show that the
    // repeated 6 adds no second box.
    QCOMPARE(m_fixture.sim().sendMalformedFrame(OwnId, YSimServer::Malformed::Payload), 1);
    QCOMPARE(sendBroadcast(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"), roomModeFrame(6)), 1);
    QCOMPARE(sendBroadcast(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"), roomModeFrame(6)), 1);
    QCOMPARE(sendBroadcast(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"), roomModeFrame(0)), 1);
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(postedBoxCount(), 0, 5000);
    QVERIFY(laterFrameSeen);
    QCOMPARE(shown, (QStringList{Undecodable, Approval, FreeMode}));
    // Exactly one box was open each time one was shown, so the boxes came one after another and
    // never stacked.
    QCOMPARE(openWhenShown, (QList<int>{1, 1, 1}));
    QCOMPARE(m_boxes.requests().first().kind, YDialogKind::Critical);
    QCOMPARE(m_boxes.requests().first().title, QStringLiteral("错误"));
    // Mode 3 is the last value applied, because it was sent only after the box for the bad payload
    // opened.
    QCOMPARE(live->m_roomMode, 3);
}

// Any receiver of the channel may run a loop of its own; the frames behind its frame,
// those already read and those still coming, are not held up by it.
void TestNestedLoops::receiverBlocksInItsOwnLoop()
{
    YLiveMgr *live = YLiveMgr::instance();
    QList<int> seenWhileBlocked;
    bool blocked = false;
    // Runs for every broadcast. It blocks only once, on a frame seen when m_roomMode already reads
    // 7. Inside, it sends mode 9 and spins its own loop every 5 ms until 9 has been applied or 5 s
    // pass, recording each mode it sees; mode 8 was already sent and is read behind it.
    const QMetaObject::Connection blocker = connect(
        YantoServerBroadCast::instance().data(), &YantoServerBroadCast::sigRecvBroadCast, this,
        [&](int, const YProtoMsgPtr &) {
            if (blocked || live->m_roomMode != 7)
                return;
            blocked = true;
            sendBroadcast(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"), roomModeFrame(9));
            QEventLoop loop;
            QTimer poll;
            QElapsedTimer clock;
            clock.start();
            connect(&poll, &QTimer::timeout, &loop, [&] {
                if (!seenWhileBlocked.contains(live->m_roomMode))
                    seenWhileBlocked << live->m_roomMode;
                if (live->m_roomMode == 9 || clock.hasExpired(5000))
                    loop.quit();
            });
            poll.start(5);
            loop.exec();
        });
    QCOMPARE(sendBroadcast(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"), roomModeFrame(7)), 1);
    QCOMPARE(sendBroadcast(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"), roomModeFrame(8)), 1);
    QTRY_VERIFY_WITH_TIMEOUT(blocked, 5000);
    // The connection uses this test object as its context, so without disconnecting it would stay
    // attached for the later rows.
    disconnect(blocker);
    QVERIFY2(seenWhileBlocked.contains(9), qPrintable(QStringLiteral("seen %1").arg(seenWhileBlocked.size())));
    QCOMPARE(live->m_roomMode, 9);
}

void TestNestedLoops::hostOfferAnswered(int answer, const QString &expectedLog)
{
    newPanel();
    YLiveMgr *live = YLiveMgr::instance();
    YLiveMgrTestPeer::state(live).roomId = TestRoom;
    YLiveMgrTestPeer::state(live).roomKind = 2;
    m_boxes.answerManually();
    bool roomModeChanged = false;
    bool settled = false;
    quint32 before = 0;
    // Any box other than the offer is answered OK at once. For the offer, mode 4 is sent and
    // applied while the question waits, and the handler waits until no HTTP request is pending, so
    // requests caused by the mode change fall before the snapshot. Only after that is the chosen
    // answer given.
    m_boxes.setOnOpen([&](const YDialogRequest &request) {
        if (request.text != Offer)
            return m_boxes.answer(YDialogOk);
        // The channel reads on while the question waits.
        sendBroadcast(QStringLiteral("LiveResult.UpdateRoomModeBroadcast"), roomModeFrame(4));
        roomModeChanged = QTest::qWaitFor([live] { return live->m_roomMode == 4; }, 5000);
        // What the mode change asked for is not the answer's.
        settled = QTest::qWaitFor([] { return YHttpComm::instance()->pendingCount() == 0; }, 10000);
        before = YClientSimFixture::sent();
        m_boxes.answer(answer);
    });
    drain();
    YTestLogCapture log;
    // A room action in TestRoom whose target is the signed-in user; the test expects it to raise
    // the Offer question as a Question box.
    const QByteArray action = payloadOf(QStringLiteral("RoomResult.RoomActionBroadcast"), [](YProtoMsg &m) {
        m.setString(QStringLiteral("roomId"), TestRoom);
        m.setInt32(QStringLiteral("actType"), 35);
        m.setString(QStringLiteral("targetId"), OwnId);
    });
    QCOMPARE(sendBroadcast(QStringLiteral("RoomResult.RoomActionBroadcast"), action), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.requests().size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(postedBoxCount(), 0, 5000);
    QVERIFY(roomModeChanged);
    QVERIFY(settled);
    QCOMPARE(m_boxes.requests().first().kind, YDialogKind::Question);
    drain();
    // Yes agrees and No refuses; a box the program closed on its way out sends nothing.
    if (expectedLog.isEmpty())
        QCOMPARE(YClientSimFixture::sent(), before);
    else
        QVERIFY(YClientSimFixture::sent() > before);
    // Each phrase must be logged exactly when it is the expected one: neither for a closed box,
    // and only the matching one for Yes or No.
    QCOMPARE(YTestLogCapture::contains(QStringLiteral("同意抱上播")), expectedLog == QStringLiteral("同意抱上播"));
    QCOMPARE(YTestLogCapture::contains(QStringLiteral("拒绝抱上播")), expectedLog == QStringLiteral("拒绝抱上播"));
}

// The popup's own warning takes the focus away from it; that must not close it.
void TestNestedLoops::giftWarningTakesFocus()
{
    auto *popup = new YSendGiftPanel(YSendGiftPanel::Diamond);
    // Deleted on close, so the QPointer alive turns null once a real deactivation closes it.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGift(QStringLiteral("1001"));
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QPointer<YSendGiftPanel> alive(popup);
    auto *count = popup->findChild<QLineEdit *>(QStringLiteral("lineEdit_count"));
    // 70000 is above the 65535 limit named in the expected box, so clicking send raises a warning
    // and sends nothing.
    count->setText(QStringLiteral("70000"));
    m_boxes.answerManually();
    // Sends the popup a deactivation while its own warning is open, then answers; the popup must
    // survive this.
    m_boxes.setOnOpen([&](const YDialogRequest &) {
        // What the window system does when the box comes up over the popup.
        QEvent deactivate(QEvent::WindowDeactivate);
        if (alive)
            QApplication::sendEvent(alive, &deactivate);
        QTest::qWait(20);
        m_boxes.answer(YDialogOk);
    });
    const quint32 before = YClientSimFixture::sent();
    // click() runs the warning's loop inside the call, so its request is already recorded when
    // click() returns.
    popup->findChild<QPushButton *>(QStringLiteral("pushButton_sendGift"))->click();
    QCOMPARE(m_boxes.requests().size(), 1);
    QCOMPARE(m_boxes.requests().first().text, QStringLiteral("赠送数量不能超过65535"));
    QTest::qWait(20);
    QVERIFY(alive);
    QCOMPARE(count->text(), QStringLiteral("70000"));
    QCOMPARE(YClientSimFixture::sent(), before);
    // Clicking elsewhere afterwards still dismisses it.
    QVERIFY(alive->closesOnDeactivate());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(alive, &deactivate);
    QTRY_VERIFY(!alive);
}

QTEST_MAIN(TestNestedLoops)
#include "tst_nested_loops.moc"
