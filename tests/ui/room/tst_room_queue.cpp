// The anchor queue, the microphone requests, the co-host avatars and the
// member list with its menu, on a small host widget. Local engine state shows
// each role's view; the simulator runs a guild room with a host, anchors and
// viewers for the end-to-end paths.
#include "YDataTableMgr.h"
#include "YDialogs.h"
#include "YLiveListItem.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YMicListItem.h"
#include "YUserInfo.h"
#include "YUserInfoPanel.h"
#include "YUserStampMgr.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YProgramSession.h"
#include "support/YHttpDrain.h"

#include "YRoomMember.h"
#include "YPrankMenu.h"
#include "YSendGiftPanel.h"
#include "YSendStampPanel.h"
#include "YRoomTestHost.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Qt Test cases that check the room's anchor queue, microphone request rows, co-host seats, member
// list and popups on one shared YRoomTestHost. The unit-style cases write engine fields directly
// through YLiveMgrTestPeer, call the queue's update slots by hand, and then read the result back
// from child widgets found by object name. The later cases sign in against the client simulator,
// so real server traffic drives the same widgets. initTestCase signs in once and builds the host;
// init resets the shared engine state and host rows before every case; cleanup leaves any room a
// case is still in. The helpers add users to the singleton's member model, collect visible rows,
// and answer popup menus from a timer.
const QString OwnId = QStringLiteral("10010003"); // host01
const QString Room = QStringLiteral("30001");
const QString OtherRoom = QStringLiteral("30002"); // the same guild's second channel
const QString Guild = QStringLiteral("20001");

// Adds the new user to the singleton engine's member model and returns the pointer so a case can
// set more fields afterwards, as delegatePaintsNothingForLeavers does with the fun level and
// stamp. init clears the model, so each case starts with only the members it adds.
YUserInfo *member(const QString &id, const QString &nick, int job = 0, int sex = 1)
{
    auto *user = new YUserInfo;
    user->setUserId(id);
    user->setNikeName(nick);
    user->setUnionJobId(job);
    user->setSex(sex);
    YLiveMgrTestPeer::state(YLiveMgr::instance()).memberModel.addUser(user);
    return user;
}

// findChildren searches recursively, so nested rows are found too. Hidden rows are dropped, which
// means only rows the widget actually shows are counted.
template <typename Row>
QList<Row *> rowsOf(QWidget *parent)
{
    QList<Row *> rows;
    for (Row *row : parent->findChildren<Row *>()) {
        if (!row->isHidden())
            rows << row;
    }
    return rows;
}

// Gives "-" both when the label does not exist and when it is hidden. Expected lists therefore use
// "-" for a row that shows no such label, such as the on-air row's order in queueRowsByRole.
QString labelText(QWidget *row, const char *name)
{
    auto *label = row->findChild<QLabel *>(QLatin1String(name));
    return label && !label->isHidden() ? label->text() : QStringLiteral("-");
}

// Answers the next popup menus: walks the path of entry texts (a sub-menu's
// title, then its entry) and chooses the last; an empty path closes the menu.
// What the first menu offered is written to *offered.
class YMenuAnswer final : public QObject
{
public:
    // The 20 ms timer keeps firing inside the nested event loop of a blocking QMenu::exec, which
    // is what lets the answer reach a menu opened by a synchronous event. The object must
    // therefore exist before the event that opens the menu is sent.
    YMenuAnswer(QStringList path, QStringList *offered)
        : m_path(std::move(path))
        , m_offered(offered)
    {
        connect(&m_timer, &QTimer::timeout, this, &YMenuAnswer::step);
        m_timer.start(20);
    }
    bool done() const { return m_done; }

private:
    void step()
    {
        // Only the active popup is handled. m_last stops a menu that stays open across several
        // ticks from being answered twice.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || menu == m_last)
            return;
        m_last = menu;
        // The list is filled only while it is empty, so just the first menu's entries are recorded
        // and a sub-menu adds nothing. Callers must pass an empty list.
        if (m_offered && m_offered->isEmpty()) {
            for (QAction *action : menu->actions())
                *m_offered << action->text();
        }
        // With an empty path the menu is closed unanswered. This is how rowMenuOnlyForHost reads
        // the entries without choosing one.
        if (m_path.isEmpty()) {
            menu->close();
            return finish();
        }
        // Each menu level consumes one path entry. For {"踢出直播间", "5分钟内不许进入"}, the first tick takes
        // the first text in the top menu and Key_Right opens its sub-menu. The next tick sees the
        // sub-menu as a new active popup and takes the second text.
        const QString wanted = m_path.takeFirst();
        for (QAction *action : menu->actions()) {
            if (action->text() != wanted)
                continue;
            menu->setActiveAction(action);
            // Key_Right opens a sub-menu without finishing, so the timer keeps running for the
            // next level. Key_Return triggers a plain action, and that ends the answer.
            QTest::keyClick(menu, action->menu() ? Qt::Key_Right : Qt::Key_Return);
            if (!action->menu())
                finish();
            return;
        }
        // When no entry matches, the menu is closed and done() still becomes true, so a caller
        // waiting on done() does not hang. The mismatch shows up only in what was offered.
        menu->close();
        finish();
    }
    void finish()
    {
        m_timer.stop();
        m_done = true;
    }

    // m_path holds the entry texts still to choose, front first.
    QStringList m_path;
    // m_offered may be null; step() checks it before writing.
    QStringList *m_offered;
    QTimer m_timer;
    // m_last is only compared by pointer, never dereferenced.
    QMenu *m_last = nullptr;
    bool m_done = false;
};

} // namespace

class TestRoomQueue final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void queueRowsByRole_data();
    void queueRowsByRole();
    void countdownsStopAtZero();
    void rowMenuOnlyForHost();
    void queueButtonWithoutHost();
    void micRowsByRole_data();
    void micRowsByRole();
    void audienceAvatarOnlyAtFirstPosition();
    void cardStampMinutes_data();
    void cardStampMinutes();
    void delegatePaintsNothingForLeavers();
    void popupsLetTheProgramEnd_data();
    void popupsLetTheProgramEnd();

    void hostRunsGuildRoom();
    void rowsFollowMembersWhoArriveLater();
    void anchorOnAirAcceptsMicRequest();

private:
    // m_fixture runs the simulator that the end-to-end cases and YRoomMember connect to.
    YClientSimFixture m_fixture;
    // m_dialogs is installed as the dialog handler in initTestCase, so cases read requests()
    // instead of getting a shown dialog.
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    QTemporaryDir m_sdkDir;
    // m_host is built once in initTestCase and shared by every case. init clears its rows instead
    // of rebuilding it.
    std::unique_ptr<YRoomTestHost> m_host;
};

void TestRoomQueue::initTestCase()
{
    // The order matters here. The simulator starts first, the live SDK is pointed at its relay
    // before initLiveSdk, the skin paths are set before any widget is built, and the host is
    // created only after both logins.
    QVERIFY(m_fixture.start());
    YGlobalConfig *config = YGlobalConfig::instance();
    config->setValue("uidir", QDir::current().absoluteFilePath("skin"));
    config->setValue("logoCircleMask", QDir::current().absoluteFilePath("skin/circleMask.png"));
    config->setValue("defautLogo", QDir::current().absoluteFilePath("skin/defaultLogo.png"));
    QVERIFY(m_fixture.pointLiveSdkAtRelay());
    YLiveMgr::initLiveSdk();
    setDialogHandler(&m_dialogs);
    QCOMPARE(settle(m_session.login("host01", "host123")).status, 1);
    // Waits until exactly one broadcast connection exists for the signed-in user, so pushes from
    // the simulator can reach the client before any case runs.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.sim().broadcastConnections(OwnId), 1, 5000);
    drain();
    YDataTableMgr *tables = YDataTableMgr::instance();
    QCOMPARE(settle(tables->update()).status, 1);
    // The stamp names come from the table cache that update() just refreshed. cardStampMinutes
    // reads the name of stamp 2 from it.
    QVERIFY(YUserStampMgr::instance()->load(tables->cachePath("StampName")));
    QCOMPARE(settle(YLiveMgr::instance()->loginLiveSdk()).status, 1);
    m_host = std::make_unique<YRoomTestHost>();
    // connectEngine comes before any case, so the host's slots receive the engine signals that the
    // end-to-end cases rely on.
    m_host->connectEngine();
    m_host->show();
}

void TestRoomQueue::init()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    auto &engineState = YLiveMgrTestPeer::state(mgr);
    // Resets the engine to a base that matches the "host" row of queueRowsByRole_data (identity 1,
    // ownRoomState 2). Each case then overrides only what it tests; roomId is not reset here, so
    // queueButtonWithoutHost clears it itself.
    engineState.memberModel.clear();
    engineState.liveUserId.clear();
    engineState.liveList.clear();
    engineState.micApplicants.clear();
    engineState.micApplyPending = false;
    engineState.micQueue.clear();
    engineState.micAdminId.clear();
    engineState.roomMode = 0;
    engineState.roomKind = 2;
    engineState.identity = 1;
    engineState.ownRoomState = 2;
    engineState.linkMicPosition = 0;
    // Rows left by the previous case would otherwise still be counted by widgets() and micRows().
    m_host->widget_liveOrderList->clearWidgets();
    m_host->queue->clearMicRows();
    m_dialogs.clear();
}

void TestRoomQueue::cleanup()
{
    // A test that stopped half way still leaves its room, or the next cannot enter one.
    if (YLiveMgr::instance()->m_inRoom) {
        settle(YLiveMgr::instance()->leaveRoom());
        drain();
    }
}

void TestRoomQueue::cleanupTestCase()
{
    m_host.reset();
    endSignedInSession(m_session);
}

// ---- the anchor queue

void TestRoomQueue::queueRowsByRole_data()
{
    // Each row gives the role fields to set, the expected order labels from top to bottom, and the
    // expected queue button text.
    QTest::addColumn<int>("identity");
    QTest::addColumn<int>("ownRoomState");
    QTest::addColumn<QStringList>("orders");
    QTest::addColumn<QString>("button");
    // The on-air row shows its timer, not its number.
    QTest::newRow("host") << 1 << 2 << QStringList{"-", "2", "3", "审批中", "审批中"} << "排   麦";
    QTest::newRow("anchor queued") << 0 << 3 << QStringList{"-", "2", "3", "审批中"} << "退出排麦";
    QTest::newRow("anchor on air") << 0 << 4 << QStringList{"-", "2", "3", "审批中"} << "下   播";
}

void TestRoomQueue::queueRowsByRole()
{
    QFETCH(int, identity);
    QFETCH(int, ownRoomState);
    QFETCH(QStringList, orders);
    QFETCH(QString, button);
    YLiveMgr *mgr = YLiveMgr::instance();
    // The own user is added as a member. Its name is expected on the fourth row, the first pending
    // row, for every role.
    member(OwnId, QStringLiteral("主持人阿杰"));
    member("10010001", QStringLiteral("小燕子"));
    member("10010002", "Luna");
    member("10010103", QStringLiteral("一个名字特别特别特别特别特别特别长的主播"));
    member("10010101", QStringLiteral("张三"));
    auto &engineState = YLiveMgrTestPeer::state(mgr);
    engineState.identity = identity;
    engineState.ownRoomState = ownRoomState;
    engineState.liveUserId = "10010001";
    engineState.liveTime = 300;
    // The member who is not in the room gets no row, so the queued rows are the two present
    // members, numbered 2 and 3 after the on-air row.
    engineState.liveList = {"10010002", "10019999", "10010103"}; // one who is not in the room
    engineState.micApplyPending = true;
    // The second applicant is not in the room either. For the host this leaves one applicant row
    // after the own pending row; the anchor rows expect only the own pending row.
    engineState.micApplicants = {"10010101", "10019998"};
    // A sentinel text, so the check below proves the update wrote the button text rather than
    // leaving it.
    m_host->pushButton_unionLiveButton->setText("unchanged");

    // The slot is called directly, without an engine signal, so the rows reflect exactly the state
    // set above.
    m_host->queue->sltLiveListUpdated();
    const auto &rows = m_host->widget_liveOrderList->widgets();
    QStringList shown;
    for (QWidget *row : rows)
        shown << labelText(row, "label_order");
    QCOMPARE(shown, orders);
    QCOMPARE(labelText(rows.front(), "label_timer"), QStringLiteral("剩余 300s"));
    QVERIFY(!rows.front()->findChild<QLabel *>("label_livingIndicator")->isHidden());
    QCOMPARE(labelText(rows.at(1), "label_timer"), QStringLiteral("-"));
    // Long names are cut at 100 px.
    const QString cut = labelText(rows.at(2), "label_liveAnchorName");
    QVERIFY(cut.endsWith(QChar(0x2026)));
    QCOMPARE(labelText(rows.at(3), "label_liveAnchorName"), QStringLiteral("主持人阿杰"));
    // Everyone queued counts, in the room or not.
    QCOMPARE(m_host->label_liveListCount->text(), QStringLiteral("(4)"));
    QCOMPARE(m_host->pushButton_unionLiveButton->text(), button);

    // With nobody on air the count drops to (3). State 1 leaves the button text from the previous
    // update untouched for each role.
    YLiveMgrTestPeer::state(mgr).ownRoomState = 1;
    YLiveMgrTestPeer::state(mgr).liveUserId.clear();
    m_host->queue->sltLiveListUpdated();
    QCOMPARE(m_host->label_liveListCount->text(), QStringLiteral("(3)"));
    QCOMPARE(m_host->pushButton_unionLiveButton->text(), button);
}

void TestRoomQueue::countdownsStopAtZero()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    member("10010001", QStringLiteral("小燕子"));
    member("10010101", QStringLiteral("张三"));
    YLiveMgrTestPeer::state(mgr).liveUserId = "10010001";
    YLiveMgrTestPeer::state(mgr).liveTime = 2;
    // The fourth field shows as the row's seconds (120 shows as "剩余 120s" in micRowsByRole), so
    // this linked row starts at 1 s and the on-air row at 2 s.
    YLiveMgrTestPeer::state(mgr).micQueue = {{"10010101", 2, 1, 1}};
    m_host->queue->sltLiveListUpdated();
    m_host->queue->sltMicListUpdated();
    auto *onAir = static_cast<YLiveListItem *>(m_host->widget_liveOrderList->widgets().front());
    YMicListItem *linked = m_host->queue->micRows().front();
    QVERIFY(onAir->counting());
    // Control of the microphones pauses the on-air countdown.
    emit mgr->sigLiveRoomControlMic(true);
    QVERIFY(!onAir->counting());
    emit mgr->sigLiveRoomControlMic(false);
    QVERIFY(onAir->counting());
    // The timeouts allow a second or two beyond the countdown.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(linked, "label_timer"), QStringLiteral("剩余 0s"), 3000);
    QVERIFY(!linked->counting());
    QTRY_COMPARE_WITH_TIMEOUT(labelText(onAir, "label_timer"), QStringLiteral("剩余 0s"), 4000);
    QVERIFY(!onAir->counting());
    // Waiting more than one further tick proves a countdown stays at zero instead of going
    // negative.
    QTest::qWait(1100);
    QCOMPARE(onAir->secondsLeft(), 0);
    QCOMPARE(linked->secondsLeft(), 0);
}

void TestRoomQueue::rowMenuOnlyForHost()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    member("10010002", "Luna");
    YLiveMgrTestPeer::state(mgr).liveList = {"10010002"};
    m_host->queue->sltLiveListUpdated();
    QWidget *row = m_host->widget_liveOrderList->widgets().front();
    // Three cases are checked: no host, another member as host, and this user as host. Only the
    // last should get the row menu.
    for (const QString &admin : {QString(), QStringLiteral("10010001"), OwnId}) {
        YLiveMgrTestPeer::state(mgr).micAdminId = admin;
        QStringList offered;
        // A fresh answer for each pass. sendEvent is synchronous, so when a menu opens with exec
        // it has already been answered and closed by the time sendEvent returns, and done() is
        // true.
        YMenuAnswer answer({}, &offered);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(row, &event);
        if (admin == OwnId) {
            QVERIFY(answer.done());
            QCOMPARE(offered, (QStringList{"上播", "移除"}));
        } else {
            // No menu appeared, so the timer never found a popup and done() stays false.
            QVERIFY(!answer.done());
        }
    }
}

void TestRoomQueue::queueButtonWithoutHost()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    YLiveMgrTestPeer::state(mgr).ownRoomState = 2;
    // micAdminId is empty from init, so this state meets a room with no host.
    YLiveMgrTestPeer::state(mgr).roomMode = 6;
    YLiveMgrTestPeer::state(mgr).roomId = Room;
    // sent() counts what the client has sent. An unchanged value shows the click produced no
    // request.
    const quint32 before = YClientSimFixture::sent();
    QTest::mouseClick(m_host->pushButton_unionLiveButton, Qt::LeftButton);
    QCOMPARE(m_dialogs.requests().size(), 1);
    QCOMPARE(m_dialogs.requests().first().title, QStringLiteral("提示"));
    QCOMPARE(m_dialogs.requests().first().text, QStringLiteral("没有主持人，不能申请排麦"));
    QCOMPARE(YClientSimFixture::sent(), before);
    // Any other state sends nothing either.
    YLiveMgrTestPeer::state(mgr).ownRoomState = 0;
    QTest::mouseClick(m_host->pushButton_unionLiveButton, Qt::LeftButton);
    QCOMPARE(YClientSimFixture::sent(), before);
    QCOMPARE(m_dialogs.requests().size(), 1);
    // init does not reset roomId, so it is cleared here for later cases.
    YLiveMgrTestPeer::state(mgr).roomId.clear();
}

// ---- microphone requests

void TestRoomQueue::micRowsByRole_data()
{
    // Each row gives the own room state, who holds the host seat, whether accept/refuse are
    // offered to this user, and whether the buttons under the list show.
    QTest::addColumn<int>("ownRoomState");
    QTest::addColumn<QString>("micAdmin");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("buttons");
    QTest::newRow("anchor on air in the guild room") << 4 << "10010001" << true << true;
    QTest::newRow("anchor of an own room") << 1 << "" << true << true;
    QTest::newRow("the room's host") << 2 << OwnId << false << true;
    QTest::newRow("ordinary member") << 2 << "10010001" << false << false;
}

void TestRoomQueue::micRowsByRole()
{
    QFETCH(int, ownRoomState);
    QFETCH(QString, micAdmin);
    QFETCH(bool, offered);
    QFETCH(bool, buttons);
    YLiveMgr *mgr = YLiveMgr::instance();
    YLiveMgrTestPeer::state(mgr).ownRoomState = ownRoomState;
    YLiveMgrTestPeer::state(mgr).micAdminId = micAdmin;
    member("10010101", QStringLiteral("张三"), 30, 1);
    member("10010102", "Alice", 1, 2);
    member("10010104", "Bob_99");
    // The entry not in the room gets no row but still counts, so the count is (4) against 3 rows.
    // The third field decides the type shown: 1 shows 语音 and 2 shows 视频, giving 语音, 视频, 视频 for the
    // three members present.
    YLiveMgrTestPeer::state(mgr).micQueue = {{"10010101", 2, 1, 120}, {"10010102", 4, 2, 120}, {"10019999", 1, 1, 120},
                       {"10010104", 1, 2, 120}};
    // All buttons are shown first, so their hidden state afterwards comes from the update.
    for (QPushButton *button : m_host->micButtons)
        button->show();

    m_host->queue->sltMicListUpdated();
    const QVector<YMicListItem *> rows = m_host->queue->micRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(m_host->label_micListCount->text(), QStringLiteral("(4)"));
    QStringList types;
    for (YMicListItem *row : rows)
        types << labelText(row, "label_connType");
    QCOMPARE(types, (QStringList{"语音", "视频", "视频"}));

    // Linked: the countdown for everybody, never the accept and refuse buttons.
    QCOMPARE(labelText(rows[0], "label_timer"), QStringLiteral("剩余 120s"));
    QVERIFY(rows[0]->findChild<QPushButton *>("pushButton_accept")->isHidden());
    QVERIFY(rows[0]->findChild<QPushButton *>("pushButton_reject")->isHidden());
    // Waiting: the accept button says so and cannot be pressed.
    auto *waiting = rows[1]->findChild<QPushButton *>("pushButton_accept");
    QCOMPARE(waiting->text(), QStringLiteral("等待中"));
    QVERIFY(!waiting->isEnabled());
    QCOMPARE(waiting->isHidden(), !offered);
    QCOMPARE(rows[2]->findChild<QPushButton *>("pushButton_accept")->isHidden(), !offered);
    QCOMPARE(rows[2]->findChild<QPushButton *>("pushButton_reject")->isHidden(), !offered);
    QCOMPARE(labelText(rows[2], "label_timer"), QStringLiteral("-"));

    // Guild waistcoats: a job with a picture shows it, one without an empty label.
    QVERIFY(!rows[0]->findChild<QLabel *>("label_waistCoat")->pixmap().isNull());
    QVERIFY(!rows[1]->findChild<QLabel *>("label_waistCoat")->pixmap().isNull());
    QVERIFY(!rows[2]->findChild<QLabel *>("label_waistCoat")->isHidden());

    // Index 0 stays hidden in every role here. Indices 1 to 3 follow whether this user may act on
    // the link.
    QCOMPARE(m_host->micButtons[0]->isHidden(), true);
    for (int i = 1; i < 4; ++i)
        QCOMPARE(m_host->micButtons[i]->isHidden(), !buttons);

    // The next update starts over.
    YLiveMgrTestPeer::state(mgr).micQueue.clear();
    m_host->queue->sltMicListUpdated();
    QVERIFY(m_host->queue->micRows().isEmpty());
    QCOMPARE(m_host->label_micListCount->text(), QStringLiteral("(0)"));
    for (QPushButton *button : m_host->micButtons)
        QVERIFY(button->isHidden());
}

void TestRoomQueue::audienceAvatarOnlyAtFirstPosition()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    member("10010101", QStringLiteral("张三"));
    auto *seat = m_host->avatars->findChild<QLabel *>("label_micConnAvatar");
    // Only position 1 fills the seat. Position 2, and then a user who is not a member, must leave
    // it hidden.
    YLiveMgrTestPeer::state(mgr).linkMicPosition = 2;
    m_host->queue->sltAudienceUpMicSuccess("10010101");
    // The fixed waits give any delayed avatar load a chance to appear, so the negative checks are
    // not passing merely because they came too early.
    QTest::qWait(300);
    QVERIFY(seat->isHidden());
    YLiveMgrTestPeer::state(mgr).linkMicPosition = 1;
    m_host->queue->sltAudienceUpMicSuccess("10019999"); // not in the room
    QTest::qWait(300);
    QVERIFY(seat->isHidden());
    m_host->queue->sltAudienceUpMicSuccess("10010101");
    // The avatar can arrive later, so this polls for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!seat->isHidden(), 5000);
    QVERIFY(!seat->pixmap().isNull());
    m_host->queue->sltAudienceDownMicSuccess("10010101");
    QVERIFY(seat->isHidden());
}

// ---- the card and the member rows

void TestRoomQueue::cardStampMinutes_data()
{
    QTest::addColumn<qint64>("overTime");
    QTest::addColumn<QString>("timeout");
    // Minutes are whole minutes rounded down: 90500 / 60000 = 1.5 gives 1, 59999 gives 0, and
    // 3600000 gives 60.
    QTest::newRow("90500 ms") << qint64(90500) << "1分钟后过期";
    QTest::newRow("59999 ms") << qint64(59999) << "0分钟后过期";
    QTest::newRow("an hour") << qint64(3600000) << "60分钟后过期";
}

void TestRoomQueue::cardStampMinutes()
{
    QFETCH(qint64, overTime);
    QFETCH(QString, timeout);
    QSharedPointer<YUserInfo> user(new YUserInfo);
    user->setUserId("10010102");
    user->setNikeName("Alice");
    // Stamp 2's name comes from the table loaded in initTestCase.
    user->setStampId(2);
    user->setStampOverTime(overTime);
    user->setStampNickName(QStringLiteral("小燕子"));
    user->setFunLevel(6);
    user->setLevel(9);
    user->setFriends(12);
    YUserInfoPanel card;
    // The panel gets both the raw pointer and the shared pointer to the same user.
    card.setUserInfo(user.data(), user);
    QCOMPARE(card.findChild<QLabel *>("label_stampTimeout")->text(), timeout);
    QCOMPARE(card.findChild<QLabel *>("label_stamp")->text(), QStringLiteral("人气王"));
    QCOMPARE(card.findChild<QLabel *>("label_stampSender")->text(), QStringLiteral("小燕子"));
    QCOMPARE(card.findChild<QLabel *>("label_funLevel")->text(), QStringLiteral("LV6"));
    QCOMPARE(card.findChild<QLabel *>("label_fans")->text(), QStringLiteral("12"));
    QCOMPARE(card.findChild<QLabel *>("label_id")->text(), QStringLiteral("10010102"));
    QVERIFY(!card.findChild<QLabel *>("label_levels")->pixmap().isNull());
    // No VIP value is set, so the VIP label must stay hidden.
    QVERIFY(card.findChild<QLabel *>("label_vip")->isHidden());
}

void TestRoomQueue::delegatePaintsNothingForLeavers()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    YUserInfo *user = member("10010101", QStringLiteral("张三"));
    user->setFunLevel(3);
    user->setStampId(1);
    // init cleared the model, so this user is row 0.
    const QModelIndex index = mgr->m_memberModel.index(0);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 240, 30);
    // Each paint goes to a fresh black image. Any difference from the black reference shows the
    // delegate drew something.
    auto paintRow = [&](const QModelIndex &row) {
        QImage image(240, 30, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        m_host->delegate->paint(&painter, option, row);
        painter.end();
        return image;
    };
    QImage blank(240, 30, QImage::Format_ARGB32);
    blank.fill(Qt::black);
    QVERIFY(paintRow(index) != blank);
    QCOMPARE(m_host->delegate->sizeHint(option, index), QSize(100, 30));

    // A row painted while its member is being removed draws nothing.
    QList<QImage> during;
    // rowsAboutToBeRemoved fires while the row still exists, so the index is valid yet its member
    // is already on the way out.
    QMetaObject::Connection c = connect(&mgr->m_memberModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                        [&](const QModelIndex &, int first) {
                                            during << paintRow(mgr->m_memberModel.index(first));
                                        });
    YLiveMgrTestPeer::state(mgr).memberModel.removeUser("10010101");
    // Disconnected at once, because the lambda refers to locals of this case and later removals
    // must not reach it.
    disconnect(c);
    QCOMPARE(during.size(), 1);
    QCOMPARE(during.first(), blank);
}

// ---- a guild room run from the window

namespace {

QModelIndex rowOf(const QString &userId)
{
    // A linear search by UserIdRole; it returns an invalid index when the user is absent.
    const YUserInfoModel &model = YLiveMgr::instance()->m_memberModel;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row).data(YUserInfoModel::UserIdRole).toString() == userId)
            return model.index(row);
    }
    return QModelIndex();
}

} // namespace

void TestRoomQueue::hostRunsGuildRoom()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    YLiveMgrTestPeer::state(mgr).identity = 1;
    QCOMPARE(settle(mgr->joinChannelRoom(Room, Guild, "", "", "")).status, 1);
    drain();

    // The host's seat: empty at first, a press takes it.
    auto *hostSeat = m_host->avatars->findChild<QLabel *>("label_hostAvatar");
    // Puts the seat into its empty state first, so the click below is a press on an empty seat.
    m_host->queue->sltHosterDownMicSuccess(QString());
    QVERIFY(!hostSeat->isHidden());
    QTest::mouseClick(hostSeat, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(mgr->m_micAdminId, OwnId, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->avatars->isEmptyHostSeat() && !hostSeat->pixmap().isNull(), 5000);
    // Opens the room's microphones before anyone joins.
    QCOMPARE(settle(mgr->setLiveRoomOpenMic(Room, true)).status, 1);

    // An anchor queues; the host puts them on air from the row menu.
    YRoomMember anchor(m_fixture.sim().ports().business);
    QVERIFY(anchor.signIn("anchor01", "anchor123"));
    QCOMPARE(anchor.enter(Room), 1);
    QTRY_VERIFY_WITH_TIMEOUT(mgr->m_memberModel.hasUser(anchor.userId()), 5000);
    QCOMPARE(anchor.act(Room, 25), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->widget_liveOrderList->count(), 1, 5000);
    auto *queued = static_cast<YLiveListItem *>(m_host->widget_liveOrderList->widgets().front());
    // The queued row gets order 2, because order 1 belongs to the on-air row.
    QCOMPARE(queued->order(), 2);
    QCOMPARE(labelText(queued, "label_liveAnchorName"), QStringLiteral("小燕子"));
    queued->runMenuEntry(QStringLiteral("上播"));
    drain();
    QCOMPARE(anchor.act(Room, 28), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mgr->m_liveUserId, anchor.userId(), 5000);
    // Once on air, the same anchor's row moves to order 1, starts its countdown and is counted as
    // (1).
    QTRY_VERIFY_WITH_TIMEOUT(
        static_cast<YLiveListItem *>(m_host->widget_liveOrderList->widgets().front())->order() == 1, 5000);
    QVERIFY(static_cast<YLiveListItem *>(m_host->widget_liveOrderList->widgets().front())->counting());
    QCOMPARE(m_host->label_liveListCount->text(), QStringLiteral("(1)"));

    // A viewer asks for the microphone and is linked at once; the host ends the link.
    YRoomMember viewer(m_fixture.sim().ports().business);
    QVERIFY(viewer.signIn("viewer01", "viewer123"));
    QCOMPARE(viewer.enter(Room), 1);
    QTRY_VERIFY_WITH_TIMEOUT(mgr->m_memberModel.hasUser(viewer.userId()), 5000);
    QCOMPARE(viewer.act(Room, 38, 1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->queue->micRows().size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_host->queue->micRows().front()->counting(), 5000);
    // The request was made with a last argument of 1, and the row shows 语音, matching the mapping
    // seen in micRowsByRole.
    QCOMPARE(labelText(m_host->queue->micRows().front(), "label_connType"), QStringLiteral("语音"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->micButtons[2]->isHidden(), 5000);
    auto *linkedSeat = m_host->avatars->findChild<QLabel *>("label_micConnAvatar");
    QTRY_VERIFY_WITH_TIMEOUT(!linkedSeat->isHidden(), 5000);
    // micButtons[2] ends the link; both the row and the linked seat must go.
    QTest::mouseClick(m_host->micButtons[2], Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_host->queue->micRows().isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(linkedSeat->isHidden(), 5000);

    // Mute from the member menu; the next right click offers the unmute.
    QListView *list = m_host->listView_members;
    // QVERIFY and QCOMPARE expand to a bare return and cannot be used in a lambda that returns a
    // list. Failures are therefore returned as sentinel lists, and the QCOMPARE at the call site
    // shows them.
    auto rightClick = [&](const QStringList &choice) {
        QStringList offered;
        YMenuAnswer answer(choice, &offered);
        const QModelIndex index = rowOf(viewer.userId());
        if (!index.isValid())
            return QStringList{"no row"};
        // The click lands on the viewport at the centre of the viewer's row, where the view
        // handles the context menu.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(index).center());
        if (!QTest::qWaitFor([&] { return answer.done(); }, 5000))
            return QStringList{"no menu"};
        drain();
        return offered;
    };
    const QStringList entries{"查看资料", "送礼物给TA", "给TA盖章", "禁言", "踢出直播间"};
    QCOMPARE(rightClick({"禁言"}), entries);
    // After muting, only the fourth entry changes, to 解除禁言.
    QStringList unmute = entries;
    unmute[3] = QStringLiteral("解除禁言");
    QCOMPARE(rightClick({"解除禁言"}), unmute);
    QCOMPARE(rightClick({"送礼物给TA"}), entries);
    // After the gift entry, the viewer is expected first in m_onAirIds. The stamp entry below must
    // not change its size.
    QCOMPARE(mgr->m_onAirIds.first(), viewer.userId());
    const int receivers = mgr->m_onAirIds.size();
    rightClick({"给TA盖章"});
    QCOMPARE(mgr->m_onAirIds.size(), receivers);

    // The profile card opens once the details arrive.
    rightClick({"查看资料"});
    YUserInfoPanel *card = nullptr;
    // QTRY re-runs the lambda on each try until a visible YUserInfoPanel is among the top-level
    // widgets.
    QTRY_VERIFY_WITH_TIMEOUT((card = qobject_cast<YUserInfoPanel *>([] {
                                  for (QWidget *w : QApplication::topLevelWidgets())
                                      if (qobject_cast<YUserInfoPanel *>(w) && w->isVisible())
                                          return w;
                                  return static_cast<QWidget *>(nullptr);
                              }())),
                             5000);
    QCOMPARE(card->findChild<QLabel *>("label_userNickName")->text(), QStringLiteral("张三"));
    QPointer<YUserInfoPanel> closing(card);
    card->close();
    // QPointer becomes null only when the panel object is destroyed, so this checks that closing
    // the card also deletes it.
    QTRY_VERIFY(!closing);

    // Kick for five minutes: gone from the list, and the door stays shut.
    const int rows = mgr->m_memberModel.rowCount();
    rightClick({"踢出直播间", "5分钟内不许进入"});
    QTRY_VERIFY_WITH_TIMEOUT(!mgr->m_memberModel.hasUser(viewer.userId()), 5000);
    QCOMPARE(list->model()->rowCount(), rows - 1);
    // Entering again returns a code other than the 1 of a successful entry.
    QCOMPARE(viewer.enter(Room), 56);

    // The host leaves the seat: it stays there, empty, for a host to take.
    QTest::mouseClick(hostSeat, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(mgr->m_micAdminId.isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!hostSeat->isHidden() && m_host->avatars->isEmptyHostSeat(), 5000);

    QCOMPARE(settle(mgr->leaveRoom()).status, 1);
    drain();
}

// Entering a room where an anchor is on air and a viewer is linked: the lists
// answer before the members are known, and the rows come once they are.
void TestRoomQueue::rowsFollowMembersWhoArriveLater()
{
    // Both other clients act before this client joins, so the lists already have entries when it
    // arrives.
    YRoomMember anchor(m_fixture.sim().ports().business);
    QVERIFY(anchor.signIn("anchor01", "anchor123"));
    QCOMPARE(anchor.enter(OtherRoom), 1);
    QCOMPARE(anchor.act(OtherRoom, 25), 1); // nobody on air and no host: on air at once
    YRoomMember viewer(m_fixture.sim().ports().business);
    QVERIFY(viewer.signIn("viewer02", "viewer123"));
    QCOMPARE(viewer.enter(OtherRoom), 1);
    QCOMPARE(viewer.act(OtherRoom, 38, 1), 1); // free mode: linked at once

    YLiveMgr *mgr = YLiveMgr::instance();
    QCOMPARE(settle(mgr->joinChannelRoom(OtherRoom, Guild, "", "", "")).status, 1);
    drain();
    // The spies are made after joining, so they count only the two refreshes below.
    QSignalSpy liveUpdates(mgr, &YLiveMgr::sigLiveListUpdated);
    QSignalSpy micUpdates(mgr, &YLiveMgr::sigMicListUpdated);
    mgr->refreshLiveList();
    mgr->refreshMicList();
    QTRY_VERIFY_WITH_TIMEOUT(liveUpdates.count() == 1 && micUpdates.count() == 1, 5000);
    // The list replies arrive before the members are known. No row can be built yet, though the
    // count already shows (1).
    QCOMPARE(m_host->widget_liveOrderList->count(), 0);
    QCOMPARE(m_host->label_liveListCount->text(), QStringLiteral("(1)"));
    QVERIFY(m_host->queue->micRows().isEmpty());

    // Loading the members alone must build both rows, with no further list update, as the spy
    // counts below prove.
    QCOMPARE(settle(mgr->refreshUnionOnlineMembers()).status, 1);
    QCOMPARE(m_host->widget_liveOrderList->count(), 1);
    auto *onAir = static_cast<YLiveListItem *>(m_host->widget_liveOrderList->widgets().front());
    QCOMPARE(onAir->order(), 1);
    QCOMPARE(labelText(onAir, "label_liveAnchorName"), QStringLiteral("小燕子"));
    QVERIFY(onAir->counting());
    // A value near the threshold shows the row took its time from the existing entry instead of
    // starting over. The message prints the actual seconds on failure.
    QVERIFY2(onAir->secondsLeft() > 590, qPrintable(QString::number(onAir->secondsLeft())));
    QCOMPARE(m_host->queue->micRows().size(), 1);
    const YMicListItem *linked = m_host->queue->micRows().front();
    QCOMPARE(linked->userId(), viewer.userId());
    QVERIFY(linked->counting());
    QVERIFY2(linked->secondsLeft() > 110, qPrintable(QString::number(linked->secondsLeft())));
    // Nothing more was asked of the server for them.
    QCOMPARE(liveUpdates.count(), 1);
    QCOMPARE(micUpdates.count(), 1);

    QCOMPARE(settle(mgr->leaveRoom()).status, 1);
    drain();
    QCOMPARE(anchor.leave(OtherRoom), 1);
    QCOMPARE(viewer.leave(OtherRoom), 1);
}

namespace {

// The first microphone request as the simulator holds it.
QJsonObject firstMicEntry(YSimServer &sim, const QString &roomId)
{
    // Reads the simulator's own queue for the room and returns its first entry.
    return sim.control(QStringLiteral("mic-queue"), {{"roomId", roomId}})
        .value(QStringLiteral("queue"))
        .toArray()
        .first()
        .toObject();
}

} // namespace

// An anchor on air in an approval-mode channel links a viewer from the request
// row, then closes, opens and lengthens the link with the buttons under the list.
void TestRoomQueue::anchorOnAirAcceptsMicRequest()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    YSimServer &sim = m_fixture.sim();
    // Identity 0 takes the anchor's side, unlike the host identity set by init.
    YLiveMgrTestPeer::state(mgr).identity = 0;
    QCOMPARE(settle(mgr->joinChannelRoom(OtherRoom, Guild, "", "", "")).status, 1);
    QCOMPARE(settle(mgr->refreshUnionOnlineMembers()).status, 1);
    drain();
    // Alone in the channel without a host, the turn comes at once.
    QTest::mouseClick(m_host->pushButton_unionLiveButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(mgr->m_ownRoomState, 4, 5000);
    // Switches the room's mode on the server, then waits until the client has taken it over.
    QCOMPARE(sim.control("room-mode", {{"roomId", OtherRoom}, {"mode", 6}}).value("ok").toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(mgr->m_roomMode, 6, 5000);

    YRoomMember viewer(sim.ports().business);
    QVERIFY(viewer.signIn("viewer01", "viewer123"));
    QCOMPARE(viewer.enter(OtherRoom), 1);
    QTRY_VERIFY_WITH_TIMEOUT(mgr->m_memberModel.hasUser(viewer.userId()), 5000);
    QCOMPARE(viewer.act(OtherRoom, 38, 1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->queue->micRows().size(), 1, 5000);
    auto *accept = m_host->queue->micRows().front()->findChild<QPushButton *>("pushButton_accept");
    // In this mode the anchor on air gets an active 连麦 button on the request row.
    QVERIFY(!accept->isHidden() && accept->isEnabled());
    QCOMPARE(accept->text(), QStringLiteral("连麦"));
    // A microphone request is no application to the anchor queue.
    QVERIFY(mgr->m_micApplicants.isEmpty());
    // The only queue row is this anchor's own on-air row.
    QCOMPARE(m_host->widget_liveOrderList->count(), 1);

    QTest::mouseClick(accept, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(mgr->m_linkMicUserId, viewer.userId(), 5000);
    QCOMPARE(mgr->m_linkMicPosition, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_host->queue->micRows().size() == 1 && m_host->queue->micRows().front()->counting(),
                             5000);
    const YMicListItem *linked = m_host->queue->micRows().front();
    QVERIFY(linked->findChild<QPushButton *>("pushButton_accept")->isHidden());
    QVERIFY(linked->findChild<QPushButton *>("pushButton_reject")->isHidden());
    // The server's entry now has status 2, the same value that shows as a linked row in
    // micRowsByRole.
    QCOMPARE(firstMicEntry(sim, OtherRoom).value("status").toInt(), 2);
    // The button roles used below: 0 opens the microphone, 1 closes it, 2 ends the link (as in
    // hostRunsGuildRoom), and 3 adds time.
    QPushButton *openMic = m_host->micButtons[0];
    QPushButton *closeMic = m_host->micButtons[1];
    QPushButton *addTime = m_host->micButtons[3];
    QTRY_VERIFY_WITH_TIMEOUT(!closeMic->isHidden() && !m_host->micButtons[2]->isHidden() && !addTime->isHidden(),
                             5000);
    QVERIFY(openMic->isHidden());

    // 闭麦 and 开麦 swap places once the server has done it.
    QTest::mouseClick(closeMic, Qt::LeftButton);
    // The swap happens only after the server confirms it; the simulator's entry is then checked as
    // well.
    QTRY_VERIFY_WITH_TIMEOUT(!openMic->isHidden() && closeMic->isHidden(), 5000);
    QCOMPARE(firstMicEntry(sim, OtherRoom).value("micClosed").toBool(), true);
    QTest::mouseClick(openMic, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(openMic->isHidden() && !closeMic->isHidden(), 5000);
    QCOMPARE(firstMicEntry(sim, OtherRoom).value("micClosed").toBool(), false);

    // 加时 doubles what is left, on the server and in the row.
    QTest::mouseClick(addTime, Qt::LeftButton);
    // More than 200 s left on both the server and the row, checked after the doubling.
    QTRY_VERIFY_WITH_TIMEOUT(m_host->queue->micRows().size() == 1
                                 && m_host->queue->micRows().front()->secondsLeft() > 200,
                             5000);
    QVERIFY(firstMicEntry(sim, OtherRoom).value("secondsLeft").toInt() > 200);

    QCOMPARE(settle(mgr->leaveRoom()).status, 1);
    drain();
    QCOMPARE(viewer.leave(OtherRoom), 1);
}

// A gift or stamp popup, a prank menu or a member's card still open when the main window
// closes: the program ends all the same, instead of staying signed out with
// the popup on screen.
void TestRoomQueue::popupsLetTheProgramEnd_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("gift") << "gift";
    QTest::newRow("stamp") << "stamp";
    QTest::newRow("member card") << "card";
    QTest::newRow("prank menu") << "prank";
}

void TestRoomQueue::popupsLetTheProgramEnd()
{
    QFETCH(QString, kind);
    // The fixture's own window stands aside: only the main window and the popup count.
    QList<QPointer<QWidget>> aside;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            aside << w;
            w->hide();
        }
    }
    // Stack-allocated, so the main window and the popup are destroyed when the case ends, whatever
    // happened inside exec.
    QWidget main;
    main.show();
    std::unique_ptr<QWidget> popup;
    if (kind == QLatin1String("gift"))
        popup = std::make_unique<YSendGiftPanel>(YSendGiftPanel::Diamond);
    else if (kind == QLatin1String("stamp"))
        popup = std::make_unique<YSendStampPanel>();
    else if (kind == QLatin1String("prank"))
        popup = std::make_unique<YPrankMenu>();
    else
        popup = std::make_unique<YUserInfoPanel>();
    popup->show();
    bool ended = false;
    // With Qt's default quitOnLastWindowClosed, this signal also ends exec. ended records that it
    // fired.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [&ended] { ended = true; });
    // Without the fix the loop would run on: a guard ends it.
    QTimer guard;
    guard.setSingleShot(true);
    // If the signal never fires, the guard quits the loop after 5 s. exec then returns with ended
    // still false and the case fails instead of hanging.
    connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
    guard.start(5000);
    // A zero-delay shot closes the main window only once exec has started its loop.
    QTimer::singleShot(0, &main, &QWidget::close);
    QApplication::exec();
    guard.stop();
    // Disconnected because the lambda captures the local ended.
    disconnect(qApp, &QGuiApplication::lastWindowClosed, this, nullptr);
    for (const QPointer<QWidget> &w : aside)
        if (w)
            w->show();
    QVERIFY(ended);
}

// QTEST_MAIN builds the QApplication that popupsLetTheProgramEnd re-enters with exec and runs the
// slots in their declared order.
QTEST_MAIN(TestRoomQueue)
#include "tst_room_queue.moc"
