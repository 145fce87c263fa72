// The engine's requests: what it sends and what it makes of the answers. Answers the
// simulator does not give (two balance entries, an empty bag, a member list with
// excluded ids) come from peers that answer with preset packets.
#include "YDialogs.h"
#include "YHttpComm.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YProtoIdMap.h"
#include "YUserInfo.h"
#include "support/YCannedServer.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"
#include "support/YRoomAnswers.h"
#include "../data/support/YLoopStall.h"

#include "BagResp.pb.h"
#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResp.pb.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Used as the configured userid and as the id inside every preset answer.
const QString OwnId = QStringLiteral("10010001");
// The independent room id used by onlineMembers when the row is not a channel room.
const QString OwnRoom = QStringLiteral("LP10010001");

} // namespace

class TestLiveRequests final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void roomActionPosition_data();
    void roomActionPosition();
    void hostMirrorSendsNothing();
    void openLiveRoomAspectRatio_data();
    void openLiveRoomAspectRatio();
    void balances_data();
    void balances();
    void emptyBagKeepsGoods();
    void onlineMembers_data();
    void onlineMembers();
    void logoDownloadRefusals_data();
    void logoDownloadRefusals();
    void roomLogoPictures_data();
    void roomLogoPictures();

private:
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    // Answers any request with one preset packet and keeps the last request. Tests point
    // YantoServerComm at its url and then parse what the engine sent.
    YCannedServer m_canned;
    // Saved in initTestCase so init and cleanup can point the client back at the simulator after a
    // test redirected it to m_canned.
    QString m_simUrl;
};

void TestLiveRequests::initTestCase()
{
    QVERIFY(m_fixture.start());
    setDialogHandler(&m_dialogs);
    YGlobalConfig::instance()->setValue("userid", OwnId);
    m_simUrl = YantoServerComm::instance()->url().toString();
}

void TestLiveRequests::init()
{
    YLiveMgr *engine = YLiveMgr::instance();
    auto &engineState = YLiveMgrTestPeer::state(engine);
    // Resets the engine fields that the tests read, so one test or row cannot leak room, member,
    // bag or logo state into the next. For example, the member model starts empty in every
    // onlineMembers row.
    engineState.roomId.clear();
    engineState.unionId.clear();
    engineState.roomKind = 0;
    engineState.liveType = 0;
    engineState.identity = 0;
    engineState.memberModel.clear();
    engineState.bagGoods.clear();
    engineState.logoPath.clear();
    YantoServerComm::instance()->setUrl(m_simUrl);
}

void TestLiveRequests::cleanup()
{
    // Drains first, so a request still running finishes against the server it was sent to before
    // the url is restored.
    drain();
    YantoServerComm::instance()->setUrl(m_simUrl);
}

void TestLiveRequests::cleanupTestCase()
{
    setDialogHandler(nullptr);
    YLiveMgr::destroyInstance();
}

void TestLiveRequests::roomActionPosition_data()
{
    QTest::addColumn<int>("actType");
    QTest::addColumn<int>("liveType");
    QTest::addColumn<int>("sent");
    // For acts 25, 28, 29 and 38 the position sent depends on the live type: in a game live (1) it
    // is 3, and in a beauty live (0) it stays 2. Acts 30 and 18 keep 2 even in a game live. For
    // example, "act 25 game live" passes position 2 and expects 3 in the request.
    for (int act : {25, 28, 29, 38}) {
        QTest::addRow("act %d game live", act) << act << 1 << 3;
        QTest::addRow("act %d beauty live", act) << act << 0 << 2;
    }
    QTest::newRow("act 30 game live keeps the position") << 30 << 1 << 2;
    QTest::newRow("act 18 kick keeps the position") << 18 << 1 << 2;
}

void TestLiveRequests::roomActionPosition()
{
    QFETCH(int, actType);
    QFETCH(int, liveType);
    QFETCH(int, sent);
    YantoServerComm::instance()->setUrl(m_canned.url());
    // Status 1 with an empty payload is enough for roomAction to resolve.
    m_canned.setAnswer(quint16(protoIdForName("RoomResp.actionResp")), 1, QByteArray());
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).liveType = liveType;
    QCOMPARE(settle(engine->roomAction("C5", "10010102", 2, actType)).status, 1);

    QCOMPARE(int(m_canned.lastRequest().protoId), protoIdForName("RoomCmd.action"));
    RoomCmd::action action;
    QVERIFY(action.ParseFromString(m_canned.lastRequest().payload.toStdString()));
    QCOMPARE(action.roomid(), std::string("C5"));
    QCOMPARE(action.acttype(), actType);
    QCOMPARE(action.targetid(), std::string("10010102"));
    QCOMPARE(action.position(), sent);
}

void TestLiveRequests::hostMirrorSendsNothing()
{
    YLiveMgr *engine = YLiveMgr::instance();
    // As identity 1, setMirror resolves with status 1 without sending a request, so the
    // simulator's count stays the same.
    YLiveMgrTestPeer::state(engine).identity = 1;
    const quint32 before = YClientSimFixture::sent();
    int status = 0;
    // setMirror resolves with a YantoServerResponse rather than void, so its status is read in the
    // continuation, and wait() blocks until it runs.
    engine->setMirror(false).then([&status](const YantoServerResponse &r) { status = r.status; }).wait();
    QCOMPARE(status, 1);
    QCOMPARE(YClientSimFixture::sent(), before);
}

void TestLiveRequests::openLiveRoomAspectRatio_data()
{
    QTest::addColumn<int>("liveType");
    // 0 means the field is absent from the request: beauty sends 1, game sends 2, and live type 5
    // sends nothing.
    QTest::addColumn<int>("aspect"); // 0: not set
    QTest::newRow("beauty") << 0 << 1;
    QTest::newRow("game") << 1 << 2;
    QTest::newRow("other") << 5 << 0;
}

void TestLiveRequests::openLiveRoomAspectRatio()
{
    QFETCH(int, liveType);
    QFETCH(int, aspect);
    QTemporaryFile logo;
    QVERIFY(logo.open());
    // Known bytes, flushed so the engine reads them from disk and the request can be checked byte
    // for byte.
    logo.write("logo-bytes");
    logo.flush();

    YantoServerComm::instance()->setUrl(m_canned.url());
    m_canned.setAnswer(quint16(protoIdForName("LiveRoomResp.openLiveRoomResp")), 1, QByteArray());
    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).liveType = liveType;
    QCOMPARE(settle(engine->openLiveRoom("标题", QString(), logo.fileName())).status, 1);

    LiveRoomCmd::openLiveRoom request;
    QVERIFY(request.ParseFromString(m_canned.lastRequest().payload.toStdString()));
    QCOMPARE(QString::fromStdString(request.name()), QStringLiteral("标题"));
    QVERIFY(request.ispcmode());
    QCOMPARE(request.has_aspectratiotype(), aspect != 0);
    QCOMPARE(request.aspectratiotype(), aspect);
    QCOMPARE(request.logobytes(), std::string("logo-bytes"));

    // A logo that cannot be read goes as empty bytes.
    QCOMPARE(settle(engine->openLiveRoom("t", QString(), "/nonexistent/logo.png")).status, 1);
    QVERIFY(request.ParseFromString(m_canned.lastRequest().payload.toStdString()));
    QVERIFY(request.logobytes().empty());
}

void TestLiveRequests::balances_data()
{
    QTest::addColumn<bool>("ingots");
    QTest::addColumn<int>("entries");
    QTest::newRow("diamonds, one entry") << false << 1;
    QTest::newRow("diamonds, two entries") << false << 2;
    QTest::newRow("diamonds, none") << false << 0;
    QTest::newRow("ingots, one entry") << true << 1;
    QTest::newRow("ingots, two entries") << true << 2;
}

void TestLiveRequests::balances()
{
    QFETCH(bool, ingots);
    QFETCH(int, entries);
    MyResp::getUserOptListResp answer;
    // Entry i carries 700 + i diamonds and 12.75 + i ingots, so a single entry gives 700 and
    // 12.75.
    for (int i = 0; i < entries; ++i) {
        MyResp::UserOpt *opt = answer.add_list();
        opt->set_userid(OwnId.toStdString());
        opt->set_livediamond(700 + i);
        opt->set_ingots(12.75 + i);
    }
    YantoServerComm::instance()->setUrl(m_canned.url());
    m_canned.setAnswer(quint16(protoIdForName("MyResp.getUserOptListResp")), 1,
                       QByteArray::fromStdString(answer.SerializeAsString()));
    YLiveMgr *engine = YLiveMgr::instance();
    // Values that differ from any answer, so it shows when a rejected answer left them alone.
    YLiveMgrTestPeer::state(engine).liveDiamond = 5;
    YLiveMgrTestPeer::state(engine).ingots = 6;
    QSignalSpy diamonds(engine, &YLiveMgr::sigDiamondCountUpdate);
    QSignalSpy ingotSpy(engine, &YLiveMgr::sigIngotsCountUpdate);

    const YantoPromiseError result = settle(ingots ? engine->refreshIngots() : engine->refreshDiamonds());

    MyCmd::getUserOptList request;
    QVERIFY(request.ParseFromString(m_canned.lastRequest().payload.toStdString()));
    QCOMPARE(request.userids_size(), 1);
    QCOMPARE(request.userids(0), OwnId.toStdString());
    // Diamonds and ingots are asked for with different type masks in the same command.
    QCOMPARE(request.type(), ingots ? 17179869184LL : 2097152LL);
    if (entries != 1) {
        // The text is the same for both kinds and for zero or two entries. Only exactly one entry
        // updates the field and emits.
        QCOMPARE(result.text, QStringLiteral("updateDiamondInfo more than one result"));
        QCOMPARE(result.status, 0);
        QCOMPARE(engine->m_liveDiamond, 5);
        QCOMPARE(engine->m_ingots, 6.0);
        QCOMPARE(diamonds.count() + ingotSpy.count(), 0);
    } else if (ingots) {
        QCOMPARE(result.status, 1);
        QCOMPARE(engine->m_ingots, 12.75);
        QCOMPARE(ingotSpy.count(), 1);
        // The signal's argument reads as 12, while m_ingots keeps 12.75.
        QCOMPARE(ingotSpy.at(0).at(0).toInt(), 12);
    } else {
        QCOMPARE(result.status, 1);
        QCOMPARE(engine->m_liveDiamond, 700);
        QCOMPARE(diamonds.count(), 1);
        QCOMPARE(diamonds.at(0).at(0).toInt(), 700);
    }
}

void TestLiveRequests::emptyBagKeepsGoods()
{
    YantoServerComm::instance()->setUrl(m_canned.url());
    const int bagId = protoIdForName("BagResp.getGiftListResp");
    YLiveMgr *engine = YLiveMgr::instance();
    QSignalSpy updated(engine, &YLiveMgr::sigBagGoodsInfoUpdate);

    BagResp::getGiftListResp full;
    // Two goods, 1101 with 3 and 1102 with 1, which the model must hold in this order.
    for (const auto &item : {std::make_pair("1101", 3), std::make_pair("1102", 1)}) {
        BagResp::BagGoods *goods = full.add_goods();
        goods->set_goodsid(item.first);
        goods->set_num(item.second);
    }
    m_canned.setAnswer(quint16(bagId), 1, QByteArray::fromStdString(full.SerializeAsString()));
    QCOMPARE(settle(engine->refreshBagGoods()).status, 1);
    const QVector<QPair<QString, int>> expected{{"1101", 3}, {"1102", 1}};
    QCOMPARE(engine->m_bagGoods, expected);
    QCOMPARE(updated.count(), 1);

    // An empty payload makes refreshBagGoods reject with the text below. The goods of the first
    // answer stay, and no second update signal is emitted.
    m_canned.setAnswer(quint16(bagId), 1, QByteArray());
    const YantoPromiseError empty = settle(engine->refreshBagGoods());
    QCOMPARE(empty.text, QStringLiteral("包裹为空"));
    QCOMPARE(empty.status, 0);
    QCOMPARE(engine->m_bagGoods, expected);
    QCOMPARE(updated.count(), 1);
}

void TestLiveRequests::onlineMembers_data()
{
    QTest::addColumn<bool>("unionRoom");
    QTest::newRow("independent room") << false;
    QTest::newRow("channel room") << true;
}

void TestLiveRequests::onlineMembers()
{
    QFETCH(bool, unionRoom);
    // Serves each named command with its preset answer and records every request it gets, for the
    // checks on requests<T>() below.
    YRoomAnswers server;
    RoomResp::getOnlinesResp onlines;
    // An online count of 5. It becomes m_onlineCount and the end of the requested member window
    // 1..5.
    onlines.add_datas(5);
    server.answer("RoomCmd.getOnlines", "RoomResp.getOnlinesResp", onlines);
    LiveRoomResp::getOnlineMembersResp members;
    // Five ids are returned, yet the model is expected to keep only the last three.
    const QStringList ids{"17529427", "27522745", "27522746", "10010102", "17529426"};
    for (const QString &id : ids)
        members.add_members()->set_memberid(id.toStdString());
    server.answer("LiveRoomCmd.getOnlineMembers", "LiveRoomResp.getOnlineMembersResp", members);
    // The server answers with every id asked for, the excluded ones too.
    MyResp::getUserOptListResp list;
    MyResp::getUnionUserOptListResp unionList;
    for (const QString &id : ids) {
        MyResp::UserOpt *opt = list.add_list();
        MyResp::UnionUserOpt *unionOpt = unionList.add_list();
        opt->set_userid(id.toStdString());
        unionOpt->set_userid(id.toStdString());
        // The nickname goes out percent-encoded. The model is expected to hold it decoded, with
        // first letter "Z".
        opt->set_nickname("%E5%BC%A0%E4%B8%89" + id.toStdString());
        unionOpt->set_nickname("%E5%BC%A0%E4%B8%89" + id.toStdString());
        // A logo time of -1 leaves the user with the configured default logo.
        opt->set_logotime(-1);
        opt->set_viplv(4);
        unionOpt->set_viplv(4);
        // Only this user has a union job id, and it shows only in the channel-room row.
        if (id == "10010102")
            unionOpt->set_unionjobid(10);
    }
    server.answer("MyCmd.getUserOptList", "MyResp.getUserOptListResp", list);
    server.answer("MyCmd.getUnionUserOptList", "MyResp.getUnionUserOptListResp", unionList);
    YantoServerComm::instance()->setUrl(server.url());

    YLiveMgr *engine = YLiveMgr::instance();
    YLiveMgrTestPeer::state(engine).roomId = unionRoom ? "C1001" : OwnRoom;
    YLiveMgrTestPeer::state(engine).unionId = "88";
    // Kind 2 with a channel room id takes the union path, which sends unionId "88". Kind 1 with
    // the own room takes the plain user path.
    YLiveMgrTestPeer::state(engine).roomKind = unionRoom ? 2 : 1;
    const auto refresh = [&]() {
        return settle(unionRoom ? engine->refreshUnionOnlineMembers() : engine->refreshOnlineMembers());
    };
    QCOMPARE(refresh().status, 1);
    QCOMPARE(refresh().status, 1); // the second refresh adds nobody twice

    QCOMPARE(engine->m_onlineCount, 5);
    QCOMPARE(engine->m_memberModel.rowCount(), 3);
    for (const char *kept : {"27522746", "10010102", "17529426"})
        QVERIFY2(engine->m_memberModel.hasUser(kept), kept);
    const YUserInfo *user = engine->m_memberModel.user("10010102");
    QCOMPARE(user->nikeName(), QStringLiteral("张三10010102"));
    QCOMPARE(user->firstLetter(), QStringLiteral("Z"));
    QCOMPARE(user->vipLevel(), 4);
    QCOMPARE(user->unionJobId(), unionRoom ? 10 : 0);
    QCOMPARE(user->logoPath(), YGlobalConfig::instance()->value("defautLogo"));

    const auto windows = server.requests<LiveRoomCmd::getOnlineMembers>("LiveRoomCmd.getOnlineMembers");
    // One member request for each of the two refreshes.
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows.first().start(), 1);
    QCOMPARE(windows.first().end(), 5);
    if (unionRoom) {
        const auto asked = server.requests<MyCmd::getUnionUserOptList>("MyCmd.getUnionUserOptList");
        QCOMPARE(asked.size(), 2);
        // The union and plain user lookups use different type masks, and both ask for all five
        // ids, excluded ones included.
        QCOMPARE(asked.first().type(), 0x4200000A0087LL);
        QCOMPARE(asked.first().unionid(), std::string("88"));
        QCOMPARE(asked.first().userids_size(), ids.size());
    } else {
        const auto asked = server.requests<MyCmd::getUserOptList>("MyCmd.getUserOptList");
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.first().type(), 0x4200000A0007LL);
        QCOMPARE(asked.first().userids_size(), ids.size());
    }

    // An empty count asks for the window 1..0; a refused step rejects with its text.
    server.answer("RoomCmd.getOnlines", "RoomResp.getOnlinesResp", RoomResp::getOnlinesResp());
    // The member step answers with status 13. Together with the empty count, the refresh must
    // reject with that status and its text, and the model keeps its three rows.
    server.answer("LiveRoomCmd.getOnlineMembers", "LiveRoomResp.getOnlineMembersResp", members, 13);
    const YantoPromiseError refused = refresh();
    QCOMPARE(refused.status, 13);
    QCOMPARE(refused.text, statusText(13));
    QCOMPARE(engine->m_onlineCount, 0);
    QCOMPARE(server.requests<LiveRoomCmd::getOnlineMembers>("LiveRoomCmd.getOnlineMembers").last().end(), 0);
    QCOMPARE(engine->m_memberModel.rowCount(), 3);
}

void TestLiveRequests::logoDownloadRefusals_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<int>("logoTime");
    QTest::addColumn<QString>("error");
    // Logo times 0 and -1 are refused before any download. An id holding a path separator is
    // refused with the generic text, also without a request.
    QTest::newRow("no logo") << OwnId << 0 << "logoTime == 0 or -1";
    QTest::newRow("outside logo") << OwnId << -1 << "logoTime == 0 or -1";
    QTest::newRow("id that is a path") << "../../etc" << 5 << "yLiveMgr getLogo error";
    QTest::newRow("id with a slash") << "1/2" << 5 << "yLiveMgr getLogo error";
}

void TestLiveRequests::logoDownloadRefusals()
{
    QFETCH(QString, userId);
    QFETCH(int, logoTime);
    QFETCH(QString, error);
    // downloadLogo takes the user id from the config. It is restored right after the call, so the
    // checks below and later rows see OwnId again.
    YGlobalConfig::instance()->setValue("userid", userId);
    const int before = YHttpComm::instance()->pendingCount();
    const quint32 sent = YClientSimFixture::sent();
    const YantoPromiseError result = settle(YLiveMgr::instance()->downloadLogo(logoTime));
    YGlobalConfig::instance()->setValue("userid", OwnId);
    QCOMPARE(result.text, error);
    QCOMPARE(result.status, 0);
    QCOMPARE(YHttpComm::instance()->pendingCount(), before); // nothing downloaded
    QCOMPARE(YClientSimFixture::sent(), sent);
    QVERIFY(YLiveMgr::instance()->m_logoPath.isEmpty());
}

void TestLiveRequests::roomLogoPictures_data()
{
    QTest::addColumn<QString>("served"); // "" the host's own picture, else a serve-picture kind
    QTest::newRow("room logo") << "";
    QTest::newRow("picture bomb") << "bomb";
    QTest::newRow("html page") << "html";
    QTest::newRow("truncated") << "truncated";
}

void TestLiveRequests::roomLogoPictures()
{
    QFETCH(QString, served);
    YLiveMgr *engine = YLiveMgr::instance();
    // The expected file: userPath, own id, /logo/liveroom/, the room tag and .jpg. It is removed
    // first, so the existence checks see only this download.
    const QString file = YGlobalConfig::instance()->value("userPath") + OwnId + "/logo/liveroom/"
        + YLiveMgr::roomTag(OwnId) + ".jpg";
    QFile::remove(file);
    YLiveMgrTestPeer::state(engine).logoPath.clear();
    if (!served.isEmpty()) {
        int http = 0;
        // Asks the simulator to serve the given kind of picture at this path instead of the room
        // logo. HTTP 200 confirms it accepted the control.
        m_fixture.sim().control("serve-picture", {{"path", "/app/logo/liveroom/"}, {"kind", served}}, &http);
        QCOMPARE(http, 200);
    }

    // Records the longest event-loop stall during the download. The bound below requires the loop
    // to stay responsive whatever picture is served.
    const YLoopStall stall;
    const YantoPromiseError result = settle(engine->downloadLogo(7));
    // Cleared before any check, so a failing check cannot leave the override in place for later
    // rows.
    m_fixture.sim().control("clear", {});
    QVERIFY2(stall.longestMs() < 500, qPrintable(QString::number(stall.longestMs())));
    if (served.isEmpty()) {
        QCOMPARE(result.status, 1);
        QCOMPARE(engine->m_logoPath, file);
        // The saved file must also decode as an image.
        QVERIFY(!QImage(file).isNull());
    } else {
        // Refused bytes are neither kept nor named as the room's logo.
        QCOMPARE(result.text, QStringLiteral("yLiveMgr getLogo error"));
        QVERIFY(!QFile::exists(file));
        QVERIFY(engine->m_logoPath.isEmpty());
    }
    // Leaves no logo path behind for later rows or tests.
    YLiveMgrTestPeer::state(engine).logoPath.clear();
}

QTEST_MAIN(TestLiveRequests)
#include "tst_live_requests.moc"
