// Live rooms in the simulator, driven with the protoc test client: opening and
// channels, the microphone queue and the rotation as tables of steps, host seat
// and moderation.

#include "SimRoomFixture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTest>

#include <memory>

#include "BagCmd.pb.h"
#include "BagResp.pb.h"
#include "ChannelCmd.pb.h"
#include "ChannelResp.pb.h"
#include "LiveResult.pb.h"
#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"
#include "MyCmd.pb.h"
#include "MyResp.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResp.pb.h"
#include "RoomResult.pb.h"
#include "UserCertificationCmd.pb.h"
#include "UserCertificationResp.pb.h"
#include "UserResult.pb.h"

// Drives live rooms in a simulator through SimRoomFixture, which signs in demo members and posts
// protobuf commands for them. init starts a fresh simulator before every test function and every
// data row, and cleanup stops it, so no row sees rooms, queues or clock time left by another.
// Members act through post and act, which return the answer's state, while control changes the
// simulator directly: room mode, passwords, certification, remaining time and the clock. A
// watching member calls frames before the steps whose broadcasts it later reads with next or
// actions. The queue and rotation tests run tables of step strings through runStep and then
// compare the resulting list.
class TestSimRooms : public QObject, private SimRoomFixture
{
    Q_OBJECT

private slots:
    // Qt calls init before each test function and before each data row, so every row starts from
    // the demo state.
    void init() { startSim(); }
    void cleanup() { stopSim(); }

    void scriptedSession()
    {
        const QString own = "LP10010001";
        // a1 is an anchor whose own room is LP10010001.
        Member &a1 = member("a1");
        Member &v1 = member("v1");
        Member &v2 = member("v2");
        LiveRoomCmd::openLiveRoom open;
        open.set_name("evening");
        // Opening the anchor's room must come before anyone can enter it.
        QCOMPARE(a1.post("LiveRoomCmd.openLiveRoom", open), 1);
        QCOMPARE(a1.enter(own), 1);
        QCOMPARE(v1.enter(own), 1);
        QCOMPARE(v2.enter(own), 1);
        // a1 starts collecting broadcasts here, ahead of the gift and stamp it reads further down.
        a1.frames();
        // The microphone queue: apply, link, leave.
        QCOMPARE(control("room-mode", {{"roomId", own}, {"mode", 6}}).value("ok").toBool(), true);
        // v1 applies (38); a1 then accepts (30), which links v1.
        QCOMPARE(v1.act(own, 38, v1.userId, 1), 1);
        QCOMPARE(a1.act(own, 30, v1.userId, 1), 1);
        QCOMPARE(micList(own), QStringLiteral("v1:2"));
        // Action 2 from v1 itself hangs up, which empties the list.
        QCOMPARE(v1.act(own, 2, v1.userId), 1);
        QCOMPARE(micList(own), QString());
        // Gifts and a stamp with their balances.
        BagCmd::sendGiftNew gift;
        gift.set_userid(a1.userId.toStdString());
        gift.set_giftid("1002");
        gift.set_giftnum(10);
        gift.set_roomid(own.toStdString());
        QCOMPARE(v2.post("BagCmd.sendGiftNew", gift), 1);
        MyCmd::sendStamp stamp;
        stamp.set_userid(a1.userId.toStdString());
        stamp.set_stampid(3);
        stamp.set_stampactiontype(1);
        stamp.set_roomid(own.toStdString());
        QCOMPARE(v2.post("MyCmd.sendStamp", stamp), 1);
        // v2 starts with 1500 diamonds; the gift and the stamp take 50 each, leaving 1400.
        QCOMPARE(diamonds("v2"), 1500 - 50 - 50);
        LiveResult::LiveRoomSendGiftBroadcast giftCast;
        QVERIFY(a1.next("LiveResult.LiveRoomSendGiftBroadcast", &giftCast));
        // The anchor's income from the gift is 50; the room total of 50 below shows that the stamp
        // adds nothing to it.
        QCOMPARE(giftCast.income(), 50);
        UserResult::stampBroadcast stampCast;
        QVERIFY(a1.next("UserResult.stampBroadcast", &stampCast));
        // Mute one, kick the other.
        LiveRoomCmd::forbidMsg forbid;
        forbid.set_userid(v1.userId.toStdString());
        forbid.set_roomid(own.toStdString());
        forbid.set_flag(true);
        QCOMPARE(a1.post("LiveRoomCmd.forbidMsg", forbid), 1);
        // a1 kicks v2 for five minutes, and v2's next entry is refused with 56.
        QCOMPARE(a1.act(own, 18, v2.userId, 5), 1);
        QCOMPARE(v2.enter(own), 56);
        LiveRoomResp::getOverLiveTotalResp total;
        QVERIFY(a1.http.post("LiveRoomCmd.getOverLiveTotal", LiveRoomCmd::getOverLiveTotal()).as(&total));
        QCOMPARE(total.diamondtotal(), 50);
        // Three members were in the room at once at the peak: a1, v1 and v2.
        QCOMPARE(total.maxonlinecount(), 3);

        // A guild channel: a host and two anchors rotating on air.
        const QString channel = "30001";
        Member &h = member("h");
        for (Member *m : {&h, &a1, &v1})
            QCOMPARE(m->enter(channel), 1);
        LiveRoomCmd::setLiveRoomManagerMic seat;
        seat.set_roomid(channel.toStdString());
        seat.set_flag(true);
        // The host takes the host seat before the anchors join the rotation with 25.
        QCOMPARE(h.post("LiveRoomCmd.setLiveRoomManagerMic", seat), 1);
        QCOMPARE(a1.act(channel, 25, a1.userId), 1);
        QCOMPARE(v1.act(channel, 25, v1.userId), 1);
        // The host offers a1 the air (35), and a1 accepts it (28).
        QCOMPARE(h.act(channel, 35, a1.userId), 1);
        QCOMPARE(a1.act(channel, 28, a1.userId), 1);
        QCOMPARE(QString::fromStdString(liveList(channel).liveuserid()), a1.userId);
        h.frames();
        // a1 is left one second on air; moving the clock 1.5 s ends the turn, so the host sees 29
        // then 28 and v1 goes on air.
        control("remaining-time", {{"roomId", channel}, {"userId", a1.userId}, {"seconds", 1}});
        control("advance-clock", {{"ms", 1500}});
        QCOMPARE(h.actions(), (QList<int>{29, 28}));
        QCOMPARE(QString::fromStdString(liveList(channel).liveuserid()), v1.userId);
    }

    void openOwnRoom()
    {
        Member &a1 = member("a1");
        UserCertificationCmd::getUserCertification cert;
        UserCertificationResp::getUserCertificationResp certResp;
        QVERIFY(a1.http.post("UserCertificationCmd.getUserCertification", cert).as(&certResp));
        // a1 starts certified (status 2), which lets canOpenLive succeed.
        QCOMPARE(certResp.status(), 2);
        QCOMPARE(a1.post("LiveRoomCmd.canOpenLive", LiveRoomCmd::canOpenLive()), 1);

        // A real PNG is needed because logo bytes that are not a picture are refused, as shown
        // below.
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        LiveRoomCmd::openLiveRoom open;
        open.set_name("今晚唱歌");
        open.set_ispcmode(true);
        open.set_logobytes(png.toStdString());
        const SimAnswer opened = a1.http.post("LiveRoomCmd.openLiveRoom", open);
        LiveRoomResp::openLiveRoomResp openResp;
        QVERIFY(opened.state == 1 && opened.as(&openResp));
        // The new room takes the id LP10010001, the same one the other tests enter.
        QCOMPARE(QString::fromStdString(openResp.roomid()), QStringLiteral("LP10010001"));

        LiveRoomResp::getNameAndLogoResp nameResp;
        QVERIFY(a1.http.post("LiveRoomCmd.getNameAndLogo", LiveRoomCmd::getNameAndLogo()).as(&nameResp));
        QCOMPARE(QString::fromStdString(nameResp.name()), QStringLiteral("今晚唱歌"));
        QCOMPARE(nameResp.logotime(), 2); // the demo room's version 1, moved on by the upload
        // The resource server returns the stored upload byte for byte, even with the image-view
        // suffix on the URL.
        const SimAnswer logo = simGet(a1.http.network(),
            QUrl(QStringLiteral("http://127.0.0.1:%1/app/logo/liveroom/LP10010001?imageView2/0/w/256/h/256&2")
                     .arg(m_sim->ports().resource)));
        QCOMPARE(logo.body, png);

        // Refusals: not a picture, no title, an uncertified anchor.
        LiveRoomCmd::createLiveRoom create;
        create.set_name("x");
        create.set_logobytes("<script>");
        // Logo bytes that are not a picture are refused with 4.
        QCOMPARE(a1.post("LiveRoomCmd.createLiveRoom", create), 4);
        create.clear_logobytes();
        create.clear_name();
        // A request with neither logo nor name is refused with the same 4.
        QCOMPARE(a1.post("LiveRoomCmd.createLiveRoom", create), 4);
        Member &a2 = member("a2");
        // a2 is not certified (status 0 below), so both canOpenLive and openLiveRoom are refused
        // with 244.
        QCOMPARE(a2.post("LiveRoomCmd.canOpenLive", LiveRoomCmd::canOpenLive()), 244);
        QCOMPARE(a2.post("LiveRoomCmd.openLiveRoom", open), 244);
        QVERIFY(a2.http.post("UserCertificationCmd.getUserCertification", cert).as(&certResp));
        QCOMPARE(certResp.status(), 0);
        // Certifying a2 through the control endpoint is enough to make canOpenLive pass.
        QCOMPARE(control("certification", {{"userId", a2.userId}, {"certified", true}}).value("ok").toBool(), true);
        QCOMPARE(a2.post("LiveRoomCmd.canOpenLive", LiveRoomCmd::canOpenLive()), 1);
    }

    void channelsAndMembers()
    {
        Member &a1 = member("a1");
        LiveRoomResp::getUnionChannelInfosResp infos;
        QVERIFY(a1.http.post("LiveRoomCmd.getUnionChannelInfos", LiveRoomCmd::getUnionChannelInfos()).as(&infos));
        QCOMPARE(QString::fromStdString(infos.familyid()), QStringLiteral("20001"));
        // a1's guild lists two channels, and a1 is a member of the first only.
        QCOMPARE(infos.list_size(), 2);
        QVERIFY(infos.list(0).ismember());
        QVERIFY(!infos.list(1).ismember());
        QCOMPARE(infos.list(0).rooms_size(), 2);
        // a2 is refused with 244 here as well.
        QCOMPARE(member("a2").post("LiveRoomCmd.getUnionChannelInfos", LiveRoomCmd::getUnionChannelInfos()), 244);

        ChannelCmd::getMyChannelList mine;
        mine.set_type(3);
        mine.set_subchanel(true);
        ChannelResp::getMyChannelListResp channels;
        QVERIFY(member("h").http.post("ChannelCmd.getMyChannelList", mine).as(&channels));
        // The host has joined channel 30001, holding one sub-channel, and created none; a2 has
        // created one.
        QCOMPARE(channels.joins_size(), 1);
        QCOMPARE(channels.creates_size(), 0);
        QCOMPARE(QString::fromStdString(channels.joins(0).roomid()), QStringLiteral("30001"));
        QCOMPARE(channels.joins(0).channels_size(), 1);
        QVERIFY(member("a2").http.post("ChannelCmd.getMyChannelList", mine).as(&channels));
        QCOMPARE(channels.creates_size(), 1);

        LiveRoomCmd::enterUnionLiveRoom union_;
        union_.set_unionliveroomid("30001");
        QCOMPARE(a1.post("LiveRoomCmd.enterUnionLiveRoom", union_), 1);
        // v2 is refused with 201, the same state the rotation row "host seat needs the guild"
        // expects for v2.
        QCOMPARE(member("v2").post("LiveRoomCmd.enterUnionLiveRoom", union_), 201);
        union_.set_unionliveroomid("LP10010001");
        // A personal room id is not accepted as a union room and gets 202.
        QCOMPARE(a1.post("LiveRoomCmd.enterUnionLiveRoom", union_), 202);

        // A room with a password lets in who knows it.
        QCOMPARE(control("room-password", {{"roomId", "30001"}, {"password", "8888"}}).value("ok").toBool(), true);
        // With the password set, an entry without it is refused with 55.
        QCOMPARE(a1.enter("30001"), 55);
        RoomCmd::enter withPassword;
        withPassword.set_roomid("30001");
        withPassword.set_password("8888");
        QCOMPARE(a1.post("RoomCmd.enter", withPassword), 1);
        QCOMPARE(a1.enter("30001"), 52); // a re-entry without the password is still "already in"
        QCOMPARE(control("room-password", {{"roomId", "30001"}, {"password", ""}}).value("ok").toBool(), true);
        for (const QString who : {"v1", "v2"})
            QCOMPARE(member(who).enter("30001"), 1);
        QCOMPARE(a1.enter("30001"), 52);
        RoomCmd::getOnlines onlines;
        onlines.add_roomids("30001");
        onlines.add_roomids("30002");
        onlines.set_type(4);
        RoomResp::getOnlinesResp counts;
        QVERIFY(a1.http.post("RoomCmd.getOnlines", onlines).as(&counts));
        // Room 30001 now holds a1, v1 and v2, and 30002 holds nobody.
        QCOMPARE(QList<int>(counts.datas().begin(), counts.datas().end()), (QList<int>{3, 0}));
        // Member windows, counted from 1 with both ends included.
        const QList<QPair<QPair<int, int>, int>> windows = {{{1, 3}, 3}, {{2, 3}, 2}, {{1, 0}, 0}, {{0, 99}, 3}, {{3, 1}, 0}};
        for (const auto &w : windows) {
            LiveRoomCmd::getOnlineMembers m;
            m.set_roomid("30001");
            m.set_start(w.first.first);
            m.set_end(w.first.second);
            LiveRoomResp::getOnlineMembersResp resp;
            QVERIFY(a1.http.post("LiveRoomCmd.getOnlineMembers", m).as(&resp));
            QCOMPARE(resp.members_size(), w.second);
        }
    }

    // The microphone queue as (steps) -> (state, broadcasts) and the list after.
    // A request is told as a queue change (33, or 1 when linked at once), never
    // as 38, which clients take for an anchor's application to the rotation.
    void micQueue_data()
    {
        // A step names who acts, the action, its target and an optional argument, or is a mode,
        // clock, time or seat command; after > come the expected broadcast actions, and after = a
        // refusing state.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("list");
        QTest::newRow("free mode: apply links at once") << QStringList{"v1 38 v1 1 >1"} << "v1:2";
        QTest::newRow("free mode: second applicant waits")
            << QStringList{"v1 38 v1 1", "v2 38 v2 2 >33"} << "v1:2 v2:4";
        QTest::newRow("approval: apply waits for the anchor")
            << QStringList{"mode 6", "v1 38 v1 1 >33"} << "v1:1";
        QTest::newRow("approval: accept links")
            << QStringList{"mode 6", "v1 38 v1 1", "a1 30 v1 1 >30,1"} << "v1:2";
        QTest::newRow("approval: accept while linked waits")
            << QStringList{"mode 6", "v1 38 v1 1", "v2 38 v2 1", "a1 30 v1 1", "a1 30 v2 1 >30,7"} << "v1:2 v2:4";
        QTest::newRow("approval: refuse") << QStringList{"mode 6", "v1 38 v1 1", "a1 9 v1 >9"} << "";
        QTest::newRow("audience refuses its link") << QStringList{"v1 38 v1 1", "v1 10 v1 >10,2"} << "";
        QTest::newRow("disconnect lets the next up")
            << QStringList{"v1 38 v1 1", "v2 38 v2 1", "a1 2 v1 >2,1"} << "v2:2";
        QTest::newRow("member hangs up itself") << QStringList{"v1 38 v1 1", "v1 2 v1 >2"} << "";
        QTest::newRow("close and release the microphone")
            << QStringList{"v1 38 v1 1", "a1 20 v1 >20", "a1 34 v1 >34"} << "v1:2";
        QTest::newRow("double time") << QStringList{"v1 38 v1 1", "a1 21 v1 >21"} << "v1:2";
        // Moving the clock 121 s ends v1's link (2) and brings v2 up (1).
        QTest::newRow("link runs out") << QStringList{"v1 38 v1 1", "v2 38 v2 1", "clock 121000 >2,1"} << "v2:2";
        // Only the anchor may accept an applicant; a viewer gets 58 and the list is unchanged.
        QTest::newRow("viewer may not accept") << QStringList{"mode 6", "v1 38 v1 1", "v2 30 v1 =58"} << "v1:1";
        QTest::newRow("viewer may not disconnect another")
            << QStringList{"v1 38 v1 1", "v2 2 v1 =58"} << "v1:2";
        QTest::newRow("accept of nobody") << QStringList{"a1 30 v2 =70"} << "";
        QTest::newRow("apply twice") << QStringList{"v1 38 v1 1", "v1 38 v1 1 =2"} << "v1:2";
        QTest::newRow("unknown action") << QStringList{"v1 99 v1 =4"} << "";
    }
    void micQueue()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, list);
        const QString room = "LP10010001";
        // v4 takes no part in the steps and only watches the broadcasts.
        Member &watcher = member("v4");
        for (const QString who : {"a1", "v1", "v2", "v4"})
            QCOMPARE(member(who).enter(room), 1);
        // The watcher starts collecting before the steps so their broadcasts can be checked.
        watcher.frames();
        for (const QString &step : steps)
            runStep(room, step, watcher);
        QCOMPARE(micList(room), list);
        // After a doubling, the time left lies just under 240 s, twice the 120 s link, with 10 s
        // of slack for the row's run time.
        if (QTest::currentDataTag() == QLatin1String("double time")) {
            LiveRoomCmd::getLiveRoomMicList r;
            r.set_roomid(room.toStdString());
            LiveRoomResp::getLiveRoomMicListResp resp;
            QVERIFY(watcher.http.post("LiveRoomCmd.getLiveRoomMicList", r).as(&resp));
            QVERIFY(resp.list(0).mictime() > 230 && resp.list(0).mictime() <= 240);
        }
    }

    // The anchors' rotation in a guild channel, with and without a host.
    void rotation_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("onAir");
        QTest::addColumn<QStringList>("queued");
        // 25 joins the rotation; with no host the first anchor goes straight on air, so the
        // broadcasts are 25 then 28.
        QTest::newRow("no host: first to join goes on air") << QStringList{"a1 25 a1 >25,28"} << "a1" << QStringList{};
        QTest::newRow("no host: second waits") << QStringList{"a1 25 a1", "v1 25 v1 >25"} << "a1" << QStringList{"v1"};
        QTest::newRow("time over: next on air")
            << QStringList{"a1 25 a1", "v1 25 v1", "time a1 1", "clock 1500 >29,28"} << "v1" << QStringList{};
        QTest::newRow("host offers, anchor accepts")
            << QStringList{"seat h", "a1 25 a1 >25", "h 35 a1 >35", "a1 28 a1 >28"} << "a1" << QStringList{};
        QTest::newRow("host offers, anchor refuses")
            << QStringList{"seat h", "a1 25 a1", "h 35 a1", "a1 37 a1 >37"} << "" << QStringList{"a1"};
        QTest::newRow("accepting without an offer") << QStringList{"a1 28 a1 =2"} << "" << QStringList{};
        // Putting v1 on air takes a1 off first, so 29 comes before 28.
        QTest::newRow("on air replaces the one before")
            << QStringList{"seat h", "h 35 a1", "a1 28 a1", "h 35 v1", "v1 28 v1 >29,28"} << "v1" << QStringList{};
        QTest::newRow("host takes off air") << QStringList{"seat h", "h 35 a1", "a1 28 a1", "h 29 a1 >29"} << ""
                                            << QStringList{};
        QTest::newRow("anchor goes off air itself, next follows")
            << QStringList{"a1 25 a1", "v1 25 v1", "a1 29 a1 >29,28"} << "v1" << QStringList{};
        QTest::newRow("host doubles the time") << QStringList{"seat h", "h 35 a1", "a1 28 a1", "h 27 - >27"} << "a1"
                                               << QStringList{};
        // A non-host asking to double the time is refused with 63.
        QTest::newRow("only the host doubles") << QStringList{"a1 25 a1", "v1 27 - =63"} << "a1" << QStringList{};
        QTest::newRow("leave the list") << QStringList{"a1 25 a1", "v1 25 v1", "v1 26 v1 >26"} << "a1"
                                        << QStringList{};
        QTest::newRow("approval: application agreed")
            << QStringList{"seat h", "mode 6", "a1 25 a1 >38", "h 39 a1 >39"} << "" << QStringList{"a1"};
        QTest::newRow("approval: application refused")
            << QStringList{"seat h", "mode 6", "a1 25 a1 >38", "h 40 a1 >40"} << "" << QStringList{};
        // In mode 6 without a host nobody can apply, so the join is refused with 63.
        QTest::newRow("approval: no host, no application") << QStringList{"mode 6", "a1 25 a1 =63"} << ""
                                                           << QStringList{};
        // A second member may not take a seat the host already holds: 62.
        QTest::newRow("host seat taken") << QStringList{"seat h", "seat v1 =62"} << "" << QStringList{};
        QTest::newRow("host seat needs the guild") << QStringList{"seat v2 =201"} << "" << QStringList{};
    }
    void rotation()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, onAir);
        QFETCH(QStringList, queued);
        // Room 30001 is the guild channel that holds the rotation.
        const QString room = "30001";
        Member &watcher = member("v4");
        for (const QString who : {"a1", "h", "v1", "v2", "v4"})
            QCOMPARE(member(who).enter(room), 1);
        watcher.frames();
        for (const QString &step : steps)
            runStep(room, step, watcher);
        const auto state = liveList(room);
        // An empty onAir means nobody may be on air.
        QCOMPARE(QString::fromStdString(state.liveuserid()), onAir.isEmpty() ? QString() : member(onAir).userId);
        QStringList ids;
        for (const QString &q : queued)
            ids << member(q).userId;
        // The queued anchors must appear in this order.
        QCOMPARE(strings(state.livelist()), ids);
        if (QTest::currentDataTag() == QLatin1String("host doubles the time"))
            QVERIFY(state.livetime() > 1190 && state.livetime() <= 1200);
    }

    void hostSeatAndSwitches()
    {
        const QString room = "30001";
        Member &h = member("h");
        Member &v4 = member("v4");
        QCOMPARE(h.enter(room), 1);
        QCOMPARE(v4.enter(room), 1);
        v4.frames();
        LiveRoomCmd::setLiveRoomManagerMic seat;
        seat.set_roomid(room.toStdString());
        seat.set_flag(true);
        // Taking the seat is broadcast with flag true and the host's id.
        QCOMPARE(h.post("LiveRoomCmd.setLiveRoomManagerMic", seat), 1);
        LiveResult::LiveRoomManagerMicBroadcast managed;
        QVERIFY(v4.next("LiveResult.LiveRoomManagerMicBroadcast", &managed));
        QVERIFY(managed.flag());
        QCOMPARE(QString::fromStdString(managed.managerid()), h.userId);
        seat.set_confirm(true);
        // A second request with confirm set also gives the host control of the microphone, which
        // is broadcast separately.
        QCOMPARE(h.post("LiveRoomCmd.setLiveRoomManagerMic", seat), 1);
        LiveResult::LiveRoomControlMicBroadcast controlled;
        QVERIFY(v4.next("LiveResult.LiveRoomControlMicBroadcast", &controlled));
        QVERIFY(controlled.flag());
        LiveRoomCmd::getLiveRoomData data;
        data.set_roomid(room.toStdString());
        LiveRoomResp::getLiveRoomDataResp dataResp;
        QVERIFY(v4.http.post("LiveRoomCmd.getLiveRoomData", data).as(&dataResp));
        QCOMPARE(QString::fromStdString(dataResp.micadminid()), h.userId);
        QCOMPARE(QString::fromStdString(dataResp.controlmicid()), h.userId);

        LiveRoomCmd::setLiveRoomOpenMic open;
        open.set_roomid(room.toStdString());
        open.set_flag(false);
        // A viewer may not switch the microphone off (58); the host may.
        QCOMPARE(v4.post("LiveRoomCmd.setLiveRoomOpenMic", open), 58);
        QCOMPARE(h.post("LiveRoomCmd.setLiveRoomOpenMic", open), 1);
        LiveRoomCmd::getLiveRoomIsOpenMic isOpen;
        isOpen.set_roomid(room.toStdString());
        LiveRoomResp::getLiveRoomIsOpenMicResp isOpenResp;
        QVERIFY(v4.http.post("LiveRoomCmd.getLiveRoomIsOpenMic", isOpen).as(&isOpenResp));
        QVERIFY(!isOpenResp.flag());
        QCOMPARE(v4.act(room, 38, v4.userId, 1), 58); // nobody may ask for a link now

        // A mode change made through the control endpoint reaches the room as a broadcast.
        QCOMPARE(control("room-mode", {{"roomId", room}, {"mode", 6}}).value("ok").toBool(), true);
        LiveResult::UpdateRoomModeBroadcast mode;
        QVERIFY(v4.next("LiveResult.UpdateRoomModeBroadcast", &mode));
        QCOMPARE(mode.roommode(), 6);

        // Leaving the room leaves the seat.
        RoomCmd::leave leave;
        leave.set_roomid(room.toStdString());
        // Leaving the room gives up the seat, and the seat broadcast now carries flag false.
        QCOMPARE(h.post("RoomCmd.leave", leave), 1);
        QVERIFY(v4.next("LiveResult.LiveRoomManagerMicBroadcast", &managed));
        QVERIFY(!managed.flag());
        seat.set_confirm(false);
        seat.set_flag(false);
        // A release from v4, who holds no seat, is refused with 63.
        QCOMPARE(v4.post("LiveRoomCmd.setLiveRoomManagerMic", seat), 63);
    }

    void kickDurations_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("state");
        // Only the listed durations of 5, 30 and 1440 minutes are accepted; 7 is refused with 4.
        QTest::newRow("5 minutes") << 5 << 1;
        QTest::newRow("30 minutes") << 30 << 1;
        QTest::newRow("24 hours") << 1440 << 1;
        QTest::newRow("7 minutes") << 7 << 4;
    }
    void kickDurations()
    {
        QFETCH(int, minutes);
        QFETCH(int, state);
        const QString room = "LP10010001";
        Member &a1 = member("a1");
        Member &v1 = member("v1");
        Member &v2 = member("v2");
        for (Member *m : {&a1, &v1, &v2})
            QCOMPARE(m->enter(room), 1);
        // With 7 minutes even a non-host gets 4, so the duration is checked before the permission.
        QCOMPARE(v2.act(room, 18, v1.userId, minutes), minutes == 7 ? 4 : 58); // not the host
        QCOMPARE(a1.act(room, 18, a1.userId, 5), 60);                         // not oneself
        a1.frames();
        // a1 collects broadcasts from the kick onward, so the first one it reads is v1 leaving.
        QCOMPARE(a1.act(room, 18, v1.userId, minutes), state);
        if (state != 1)
            return;
        RoomResult::LeaveRoomBroadcast left;
        QVERIFY(a1.next("RoomResult.LeaveRoomBroadcast", &left));
        QCOMPARE(QString::fromStdString(left.userid()), v1.userId);
        QVERIFY(!m_sim->roomMembers(room).contains(v1.userId));
        QCOMPARE(v1.enter(room), 56);
        // For 5 minutes the clock first moves 295 s and v1 is still refused; 6 s more makes 301 s,
        // past the kick, and v1 gets back in.
        control("advance-clock", {{"ms", minutes * 60 * 1000 - 5000}});
        QCOMPARE(v1.enter(room), 56);
        control("advance-clock", {{"ms", 6000}});
        QCOMPARE(v1.enter(room), 1);
    }

    void mute()
    {
        const QString room = "LP10010001";
        Member &a1 = member("a1");
        Member &v1 = member("v1");
        QCOMPARE(a1.enter(room), 1);
        QCOMPARE(v1.enter(room), 1);
        // Reads v1's mute time as a1 sees it; 0 means not muted.
        auto forbidTime = [&] {
            LiveRoomCmd::getLiveUserInfo info;
            info.set_userid(v1.userId.toStdString());
            info.set_roomid(room.toStdString());
            LiveRoomResp::getLiveUserInfoResp resp;
            a1.http.post("LiveRoomCmd.getLiveUserInfo", info).as(&resp);
            return resp.forbidtime();
        };
        LiveRoomCmd::forbidMsg forbid;
        forbid.set_userid(v1.userId.toStdString());
        forbid.set_roomid(room.toStdString());
        forbid.set_flag(true);
        // A viewer may not mute another member (58), and the mute time stays 0.
        QCOMPARE(member("v2").post("LiveRoomCmd.forbidMsg", forbid), 58);
        QCOMPARE(forbidTime(), 0);
        QCOMPARE(a1.post("LiveRoomCmd.forbidMsg", forbid), 1);
        QVERIFY(forbidTime() != 0);
        forbid.set_flag(false);
        QCOMPARE(a1.post("LiveRoomCmd.forbidMsg", forbid), 1);
        QCOMPARE(forbidTime(), 0);
        forbid.set_userid(a1.userId.toStdString());
        // The anchor may not mute itself and gets 60, as with kicking itself.
        QCOMPARE(a1.post("LiveRoomCmd.forbidMsg", forbid), 60);
    }

};

QTEST_GUILESS_MAIN(TestSimRooms)
#include "tst_simrooms.moc"
