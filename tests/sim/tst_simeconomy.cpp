// Money in the simulator's rooms, driven with the protoc test client: gifts,
// the bag and stamps with their balances and broadcasts, balances under
// concurrent requests, prank rounds, shares, follows and the live summary.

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

// Qt Test calls init before every test and every data row and cleanup after, so each one starts a
// new simulator. The figures below (1500 diamonds, a bag of 20) assume each row starts from the
// simulator's opening balances.
class TestSimEconomy : public QObject, private SimRoomFixture
{
    Q_OBJECT

private slots:
    void init() { startSim(); }
    void cleanup() { stopSim(); }

    // Each row gives the gift, how many, the recipient's short name, the reply state expected, and
    // v2's diamonds and ingots afterwards. Every refused row keeps the starting 1500 and 30.
    void gifts_data()
    {
        QTest::addColumn<QString>("giftId");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("diamondsLeft");
        QTest::addColumn<double>("ingotsLeft");
        // viewer02 starts with 1500 diamonds and 30 ingots.
        QTest::newRow("diamond gift") << "1004" << 3 << "a1" << 1 << 1200 << 30.0;
        // Gift 1005 is paid in ingots. Two cost 20, which leaves 10 of 30, and the diamonds are
        // untouched.
        QTest::newRow("game gift in ingots") << "1005" << 2 << "a1" << 1 << 1500 << 10.0;
        // From the first row, three of gift 1004 cost 300, so 100 each. Sixteen would need 1600
        // against 1500, so the reply is 101 and nothing is charged.
        QTest::newRow("diamonds short") << "1004" << 16 << "a1" << 101 << 1500 << 30.0;
        // Gift 1006 costs more than the 30 ingots held. It is refused with the same 101 as the
        // diamond shortfall.
        QTest::newRow("ingots short") << "1006" << 1 << "a1" << 101 << 1500 << 30.0;
        // A count of zero and an over-large count both get 102, and no balance is touched.
        QTest::newRow("count 0") << "1001" << 0 << "a1" << 102 << 1500 << 30.0;
        QTest::newRow("count too large") << "1001" << 10000 << "a1" << 102 << 1500 << 30.0;
        // Naming the sender itself as the recipient gets 107.
        QTest::newRow("to oneself") << "1001" << 1 << "v2" << 107 << 1500 << 30.0;
        // Expired, withdrawn and unknown gift ids all get state 100.
        QTest::newRow("expired gift") << "1201" << 1 << "a1" << 100 << 1500 << 30.0;
        QTest::newRow("withdrawn gift") << "1202" << 1 << "a1" << 100 << 1500 << 30.0;
        QTest::newRow("unknown gift") << "9999" << 1 << "a1" << 100 << 1500 << 30.0;
    }
    void gifts()
    {
        QFETCH(QString, giftId);
        QFETCH(int, count);
        QFETCH(QString, to);
        QFETCH(int, state);
        QFETCH(int, diamondsLeft);
        QFETCH(double, ingotsLeft);
        const QString room = "LP10010001";
        Member &a1 = member("a1");
        Member &v2 = member("v2");
        QCOMPARE(a1.enter(room), 1);
        QCOMPARE(v2.enter(room), 1);
        // Drains the frames a1 received from the two entries, so the isEmpty check and next()
        // below see only what the gift produced.
        a1.frames();
        BagCmd::sendGiftNew send;
        send.set_userid(member(to).userId.toStdString());
        send.set_giftid(giftId.toStdString());
        send.set_giftnum(count);
        send.set_roomid(room.toStdString());
        QCOMPARE(v2.post("BagCmd.sendGiftNew", send), state);
        // The balance is read through the simulator's control endpoint, so both successes and
        // refusals are checked against the stored figures.
        const QJsonObject balance = control("balance", {{"userId", v2.userId}});
        QCOMPARE(balance.value("diamonds").toInt(), diamondsLeft);
        QCOMPARE(balance.value("ingots").toDouble(), ingotsLeft);
        // A refused gift must reach the recipient as no frame at all.
        if (state != 1) {
            QVERIFY(a1.frames().isEmpty());
            return;
        }
        LiveResult::LiveRoomSendGiftBroadcast cast;
        QVERIFY(a1.next("LiveResult.LiveRoomSendGiftBroadcast", &cast));
        QCOMPARE(QString::fromStdString(cast.fromuserid()), v2.userId);
        QCOMPARE(decoded(cast.fromnickname()), QStringLiteral("Alice"));
        QCOMPARE(decoded(cast.tonickname()), QStringLiteral("小燕子"));
        QCOMPARE(cast.giftnum(), count);
        // Income is price times count: 3 × 100 diamonds for 1004 and 2 × 10 ingots for 1005. These
        // are the only two rows that get this far.
        QCOMPARE(cast.income(), giftId == "1004" ? 300 : 20);
        // The user's own balance query sees the same figures.
        MyCmd::getUserOptList opt;
        opt.add_userids(v2.userId.toStdString());
        opt.set_type(0x200000);
        MyResp::getUserOptListResp optResp;
        QVERIFY(v2.http.post("MyCmd.getUserOptList", opt).as(&optResp));
        // list(0) is the single user asked for. Its diamond figure must agree with the control
        // endpoint's.
        QCOMPARE(optResp.list(0).livediamond(), diamondsLeft);
    }

    void bagAndStamps()
    {
        const QString room = "LP10010001";
        Member &a1 = member("a1");
        Member &v1 = member("v1");
        QCOMPARE(a1.enter(room), 1);
        QCOMPARE(v1.enter(room), 1);
        // Clears a1's entry frames before any gift is sent.
        a1.frames();
        // Returns v1's count of the given gift from a fresh bag listing, or 0 when the bag has no
        // entry for it.
        auto bagCount = [&](const char *giftId) {
            BagResp::getGiftListResp bag;
            v1.http.post("BagCmd.getGiftList", BagCmd::getGiftList()).as(&bag);
            for (const auto &g : bag.goods())
                if (g.goodsid() == giftId)
                    return g.num();
            return 0;
        };
        // viewer01's bag starts with 20 of gift 1001.
        QCOMPARE(bagCount("1001"), 20);
        BagCmd::sendPackageGift package;
        package.set_userid(a1.userId.toStdString());
        package.set_giftid("1001");
        package.set_num(5);
        package.set_roomid(room.toStdString());
        // Sending 5 from the bag leaves 15.
        QCOMPARE(v1.post("BagCmd.sendPackageGift", package), 1);
        QCOMPARE(bagCount("1001"), 15);
        package.set_num(16);
        // 16 is more than the 15 left, so the reply is 103 and the bag count stays 15.
        QCOMPARE(v1.post("BagCmd.sendPackageGift", package), 103);
        QCOMPARE(bagCount("1001"), 15);
        package.set_giftid("1004");
        package.set_num(1);
        // Gift 1004 sent from the bag is refused with the same 103.
        QCOMPARE(v1.post("BagCmd.sendPackageGift", package), 103);

        // viewer01 has 300 diamonds: a 60-minute stamp 1 costs 180.
        a1.frames();
        MyCmd::sendStamp stamp;
        stamp.set_userid(a1.userId.toStdString());
        stamp.set_stampid(1);
        stamp.set_stampactiontype(2);
        stamp.set_roomid(room.toStdString());
        QCOMPARE(v1.post("MyCmd.sendStamp", stamp), 1);
        // 300 − 180 leaves 120.
        QCOMPARE(diamonds("v1"), 120);
        UserResult::stampBroadcast cast;
        QVERIFY(a1.next("UserResult.stampBroadcast", &cast));
        QCOMPARE(QString::fromStdString(cast.userid()), a1.userId);
        QCOMPARE(cast.stampid(), 1);
        QCOMPARE(cast.stampactiontype(), 2);
        QCOMPARE(decoded(cast.nickname()), QStringLiteral("小燕子"));
        QCOMPARE(decoded(cast.sendnickname()), QStringLiteral("张三"));
        // The raw nickname still carries '%' escapes. It matches the name only after decoded().
        QVERIFY(QByteArray::fromStdString(cast.nickname()).contains('%'));
        MyCmd::getUserDetail detail;
        detail.set_userid(a1.userId.toStdString());
        MyResp::getUserDetailResp d;
        QVERIFY(v1.http.post("MyCmd.getUserDetail", detail).as(&d));
        QCOMPARE(d.stampid(), 1);
        QCOMPARE(QString::fromStdString(d.stampuserid()), v1.userId);
        // stampOverTime is the time still to run in milliseconds. It is at most a full hour,
        // 3600000, and above 3590000, which allows up to ten seconds between sending and this
        // query.
        QVERIFY(d.stampovertime() > 3590000 && d.stampovertime() <= 3600000);
        // 120 left: a second 60-minute stamp is refused and costs nothing.
        QCOMPARE(v1.post("MyCmd.sendStamp", stamp), 101);
        QCOMPARE(diamonds("v1"), 120);
        stamp.set_stampactiontype(3);
        // With the same stamp, action type 3 is answered with 4.
        QCOMPARE(v1.post("MyCmd.sendStamp", stamp), 4);
        stamp.set_stampactiontype(1);
        stamp.set_stampid(42);
        // Stamp id 42 with action type 1 gets 105.
        QCOMPARE(v1.post("MyCmd.sendStamp", stamp), 105);
        // The stamp lasts its hour on the simulator's clock.
        control("advance-clock", {{"ms", 3600 * 1000 + 1000}});
        // The clock was moved one second past the hour, so the stamp has run out and the detail
        // reports stamp id 0.
        QVERIFY(v1.http.post("MyCmd.getUserDetail", detail).as(&d));
        QCOMPARE(d.stampid(), 0);
    }

    // Twenty gifts of 100 at once from a balance of 1000: ten pass, ten are
    // refused, nothing goes below zero.
    void balanceUnderConcurrentGifts()
    {
        const QString room = "LP10010001";
        Member &a1 = member("a1");
        Member &v4 = member("v4");
        QCOMPARE(a1.enter(room), 1);
        QCOMPARE(v4.enter(room), 1);
        // The control call sets v4's diamonds to 1000 and returns the figure now held. At 100 per
        // 1004 gift, exactly ten can be paid.
        QCOMPARE(control("balance", {{"userId", v4.userId}, {"diamonds", 1000}}).value("diamonds").toInt(), 1000);
        BagCmd::sendGiftNew send;
        send.set_userid(a1.userId.toStdString());
        send.set_giftid("1004");
        send.set_giftnum(1);
        send.set_roomid(room.toStdString());
        QList<QNetworkReply *> replies;
        // The managers are kept in this list until the test ends, so none is destroyed while its
        // reply is still running.
        QList<std::shared_ptr<QNetworkAccessManager>> networks;
        // v4's session cookie is copied by hand because the new managers start with empty cookie
        // jars. It is sent as a raw header, so every request is made as v4.
        const QByteArray cookie = v4.http.network().cookieJar()->cookiesForUrl(
            QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_sim->ports().business))).value(0).toRawForm(QNetworkCookie::NameAndValueOnly);
        for (int i = 0; i < 20; ++i) {
            // One connection each, so the requests really overlap.
            networks.append(std::make_shared<QNetworkAccessManager>());
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(m_sim->ports().business)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
            request.setRawHeader("Cookie", cookie);
            // Only the request body comes from v4's client, which frames the protobuf message for
            // the call.
            replies.append(networks.last()->post(request, v4.http.body("BagCmd.sendGiftNew", send)));
        }
        int passed = 0;
        int refused = 0;
        for (QNetworkReply *reply : replies) {
            // Runs the event loop until this reply has finished, and fails after 10 s.
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
            const QByteArray body = reply->readAll();
            QVERIFY(body.size() >= 6);
            // The state is the big-endian 16-bit value at bytes 4 and 5; for example, 0x00 then
            // 0x65 gives 101. The size check above keeps both reads inside the body.
            const int state = (quint8(body[4]) << 8) | quint8(body[5]);
            passed += state == 1;
            refused += state == 101;
            reply->deleteLater();
        }
        // Ten passed, ten refused and 0 left means exactly ten charges of 100 were taken, with
        // none lost or doubled.
        QCOMPARE(passed, 10);
        QCOMPARE(refused, 10);
        QCOMPARE(diamonds("v4"), 0);
    }

    void prankRound()
    {
        const QString room = "LP10010001";
        Member &a1 = member("a1");
        Member &v3 = member("v3");
        QCOMPARE(a1.enter(room), 1);
        QCOMPARE(v3.enter(room), 1);
        a1.frames();
        // Asks to switch prankStat on for the room.
        LiveRoomCmd::modifyLiveRoom modify;
        modify.set_roomid(room.toStdString());
        modify.add_keys("prankStat");
        modify.add_values("1");
        // The viewer's request gets 58 while the anchor's gets 1. Only the anchor's switch is
        // followed by a broadcast with prankstat set.
        QCOMPARE(v3.post("LiveRoomCmd.modifyLiveRoom", modify), 58);
        QCOMPARE(a1.post("LiveRoomCmd.modifyLiveRoom", modify), 1);
        LiveResult::UpdatePrankDataBroadcast data;
        QVERIFY(a1.next("LiveResult.UpdatePrankDataBroadcast", &data));
        QVERIFY(data.prankstat());
        // Sends a gift from v3 to a1 and returns the reply state.
        auto send = [&](const char *giftId, int count) {
            BagCmd::sendGiftNew g;
            g.set_userid(a1.userId.toStdString());
            g.set_giftid(giftId);
            g.set_giftnum(count);
            g.set_roomid(room.toStdString());
            return v3.post("BagCmd.sendGiftNew", g);
        };
        // 恶魔 x3 at 10 and 皇冠 x1 at 30: 30 on either side; a plain gift counts nothing.
        QCOMPARE(send("1101", 3), 1);
        QCOMPARE(send("1104", 1), 1);
        QCOMPARE(send("1001", 1), 1);
        // Each prank gift brings one broadcast, two in all, and the second carries the running
        // totals.
        QVERIFY(a1.next("LiveResult.UpdatePrankDataBroadcast", &data));
        QVERIFY(a1.next("LiveResult.UpdatePrankDataBroadcast", &data));
        QCOMPARE(data.prank(), 30);
        QCOMPARE(data.rescue(), 30);
        // Ids come in the order sent, with counts 3 and 1 alongside.
        QCOMPARE(strings(data.prankids()), (QStringList{"1101", "1104"}));
        QCOMPARE(QList<int>(data.pranknums().begin(), data.pranknums().end()), (QList<int>{3, 1}));
        // The plain 1001 gift brought no third broadcast within 200 ms.
        QVERIFY(!a1.next("LiveResult.UpdatePrankDataBroadcast", &data, 200));

        LiveRoomCmd::clearPrankStat clear;
        clear.set_roomid(room.toStdString());
        QCOMPARE(a1.post("LiveRoomCmd.clearPrankStat", clear), 1);
        QVERIFY(a1.next("LiveResult.UpdatePrankDataBroadcast", &data));
        // One broadcast after clearing shows both totals at zero and an empty id list.
        QCOMPARE(data.prank() + data.rescue() + data.prankids_size(), 0);
        // Switched off, prank gifts count nothing.
        modify.set_values(0, "0");
        // Switching prankStat off also brings a broadcast.
        QCOMPARE(a1.post("LiveRoomCmd.modifyLiveRoom", modify), 1);
        QVERIFY(a1.next("LiveResult.UpdatePrankDataBroadcast", &data));
        // With prankStat off, the prank gift is still accepted, but no update follows.
        QCOMPARE(send("1101", 1), 1);
        QVERIFY(!a1.next("LiveResult.UpdatePrankDataBroadcast", &data, 200));
        // The same call with the key title instead is refused with 4.
        modify.set_keys(0, "title");
        QCOMPARE(a1.post("LiveRoomCmd.modifyLiveRoom", modify), 4);

        // The anchor's menu.
        LiveRoomCmd::getPrankList list;
        list.set_roomid(room.toStdString());
        list.set_anchorid(a1.userId.toStdString());
        LiveRoomResp::getPrankListResp items;
        QVERIFY(v3.http.post("LiveRoomCmd.getPrankList", list).as(&items));
        // The anchor's menu starts with three items.
        QCOMPARE(items.datas_size(), 3);
        LiveRoomCmd::addPrank add;
        add.set_roomid(room.toStdString());
        add.set_item("跳");
        QCOMPARE(a1.post("LiveRoomCmd.addPrank", add), 1);
        add.set_item("  ");
        // An item of only spaces is refused with 4.
        QCOMPARE(a1.post("LiveRoomCmd.addPrank", add), 4);
        LiveRoomCmd::delPrank del;
        del.set_roomid(room.toStdString());
        del.set_item("学猫叫");
        QCOMPARE(a1.post("LiveRoomCmd.delPrank", del), 1);
        // Deleting the same item a second time gets 2 because it is already gone.
        QCOMPARE(a1.post("LiveRoomCmd.delPrank", del), 2);
        QVERIFY(v3.http.post("LiveRoomCmd.getPrankList", list).as(&items));
        // 3 − 1 + 1 items remain, with the added one last.
        QCOMPARE(strings(items.datas()),
                 (QStringList{QStringLiteral("唱一首歌"), QStringLiteral("做十个俯卧撑"), QStringLiteral("跳")}));
    }

    // Shares and follows reach the room; the live period's summary has real figures.
    void sharesFollowsAndSummary()
    {
        const QString room = "LP10010001";
        Member &a1 = member("a1");
        LiveRoomCmd::openLiveRoom open;
        open.set_name("summary");
        // Opens the live period whose summary is read at the end.
        QCOMPARE(a1.post("LiveRoomCmd.openLiveRoom", open), 1);
        QCOMPARE(a1.enter(room), 1);
        for (const QString who : {"v1", "v2", "v3"})
            QCOMPARE(member(who).enter(room), 1);
        RoomCmd::leave leave;
        leave.set_roomid(room.toStdString());
        // v3 leaves after all four were present, so the peak online count below is 4 rather than
        // the three left.
        QCOMPARE(member("v3").post("RoomCmd.leave", leave), 1);
        a1.frames();
        // Each control screen call makes an event of the given type for v2. It must reach a1 as a
        // broadcast with that type and v2's nickname.
        for (int type : {2, 3, 3}) {
            const QJsonObject r = control("screen", {{"roomId", room}, {"userId", member("v2").userId}, {"type", type}});
            QCOMPARE(r.value("count").toInt(), 3);
            LiveResult::LiveScreenBroadcast cast;
            QVERIFY(a1.next("LiveResult.LiveScreenBroadcast", &cast));
            QCOMPARE(cast.type(), type);
            QCOMPARE(decoded(cast.nickname()), QStringLiteral("Alice"));
        }
        // Type 4 is refused by the control endpoint with HTTP 400.
        QCOMPARE(control("screen", {{"roomId", room}, {"userId", member("v2").userId}, {"type", 4}})
                     .value("httpStatus").toInt(), 400);
        BagCmd::sendGiftNew gift;
        gift.set_userid(a1.userId.toStdString());
        gift.set_giftid("1003");
        gift.set_giftnum(2);
        gift.set_roomid(room.toStdString());
        QCOMPARE(member("v2").post("BagCmd.sendGiftNew", gift), 1);
        LiveRoomResp::getOverLiveTotalResp total;
        QVERIFY(a1.http.post("LiveRoomCmd.getOverLiveTotal", LiveRoomCmd::getOverLiveTotal()).as(&total));
        QCOMPARE(total.maxonlinecount(), 4);
        // Two of gift 1003 are the only gift in this test, so they alone make up the 40 diamonds.
        QCOMPARE(total.diamondtotal(), 40);
        QCOMPARE(total.newfriendcount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSimEconomy)
#include "tst_simeconomy.moc"
