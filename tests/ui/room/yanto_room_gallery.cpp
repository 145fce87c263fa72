// Not a test: renders a busy room on the host widget, and the member card, for
// a person to look at, in the language given:
//   yanto_room_gallery <output folder> [zh_cn|tw_cn|en], from the deploy folder.
#include "YGlobalConfig.h"
#include "YLiveListItem.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YUserInfo.h"
#include "YUserInfoPanel.h"
#include "YUserStampMgr.h"

#include "YRoomTestHost.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

YUserInfo *member(const QString &id, const QString &nick, int vip, int fun, int live, int stamp, int job, int sex)
{
    auto *user = new YUserInfo;
    user->setUserId(id);
    user->setNikeName(nick);
    user->setVipLevel(vip);
    user->setFunLevel(fun);
    user->setLiveLevel(live);
    user->setStampId(stamp);
    user->setUnionJobId(job);
    user->setSex(sex);
    user->setLevel(qMax(1, fun + 3));
    YLiveMgrTestPeer::state(YLiveMgr::instance()).memberModel.addUser(user);
    return user;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The output folder is required and the language is optional, so two or three arguments are
    // accepted; anything else prints usage and exits with 2.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: yanto_room_gallery <output folder> [zh_cn|tw_cn|en]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the output folder itself along with any missing parents, so a fresh path
    // works.
    out.mkpath(QStringLiteral("."));
    YGlobalConfig *config = YGlobalConfig::instance();
    // Skin paths are resolved against the current directory, which is why the tool must be started
    // from the deploy folder.
    config->setValue("uidir", QDir::current().absoluteFilePath("skin"));
    config->setValue("logoCircleMask", QDir::current().absoluteFilePath("skin/circleMask.png"));
    // The viewer's id is the same id that is set as micAdminId below and given to the first
    // member.
    config->setValue("userid", "10010003");
    // Translations are loaded only when a language is given, from the Translation folder under the
    // current directory.
    if (argc == 3) {
        config->setValue(QStringLiteral("Language"), QString::fromLocal8Bit(argv[2]));
        config->setValue(QStringLiteral("TransLationFileDir"), QStringLiteral("Translation"));
        config->loadTranslations();
    }
    // The temporary folder and the stamps file in it are removed when main returns; the file only
    // needs to exist while load reads it.
    QTemporaryDir dir;
    QFile stamps(dir.filePath("stamps.json"));
    stamps.open(QIODevice::WriteOnly);
    // Stamp ids 1 to 3 are the ones that members and the card use in their stamp field.
    stamps.write(R"({"keys":["stampId","name","grade","prices"],"values":[["1","最佳主播",1,"100;180"],["2","人气王",2,"200;360"],["3","萌新",1,"50"]]})");
    stamps.close();
    YUserStampMgr::instance()->load(stamps.fileName());

    YLiveMgr *mgr = YLiveMgr::instance();
    // Room state is written straight into the manager through the test peer, instead of arriving
    // by the manager's own flow.
    auto &engineState = YLiveMgrTestPeer::state(mgr);
    engineState.roomKind = 2;
    engineState.identity = 1;
    engineState.ownRoomState = 2;
    engineState.micAdminId = "10010003";
    // Each member takes id, nick, vip, fun, live, stamp, job and sex in that order; the last
    // member's long mixed-script nick tests how the feed wraps it.
    member("10010003", QStringLiteral("主持人阿杰"), 5, 9, 10, 0, 10, 1);
    member("10010001", QStringLiteral("小燕子"), 3, 5, 8, 2, 20, 2);
    member("10010002", "Luna", 0, 2, 4, 0, 1, 2);
    member("10010101", QStringLiteral("张三"), 0, 1, 0, 0, 30, 1);
    member("10010102", "Alice", 2, 6, 1, 1, 2, 2);
    member("10010103", QStringLiteral("李小龙"), 4, 7, 2, 3, 25, 1);
    member("10010104", "Bob_99", 0, 0, 0, 0, 0, 1);
    member("10010105", QStringLiteral("王五 Wang 和他的一个很长很长的昵称"), 1, 3, 0, 0, 5, 1);

    YRoomTestHost host;
    host.show();
    YLiveFeedArea *feed = host.feed;
    // A fixed clock: shots taken on different days compare pixel for pixel.
    const int now = 1700000000;
    // Message times step back from the fixed clock, from 60 seconds earlier to now.
    feed->sltNewLiveRoomMsg("10010001", now - 60, QStringLiteral("大家晚上好，今天唱几首新歌～"), QStringLiteral("燕子团"));
    // One body is JSON text and one carries stray symbols and braces, so the shot shows how the
    // feed renders such raw input.
    feed->sltNewLiveRoomMsg("10010102", now - 42, QStringLiteral("{\"text\":\"来了来了！\"}"), QString());
    feed->sltNewLiveRoomMsg("10010101", now - 30, QStringLiteral("主播好漂亮"), QString());
    feed->sltNewLiveRoomMsg("10010103", now - 12, QStringLiteral("点一首《夜空中最亮的星》**&*&&**{}"), QStringLiteral("龙门"));
    feed->sltNewLiveRoomMsg("10010003", now, QStringLiteral("欢迎新来的朋友，关注一下主播哦"), QString());

    // The same struct is sent twice, and only the fields reassigned before the second send change.
    // The recipient, type and nick of the recipient carry over.
    YLiveMgr::SendGiftBroadCast gift;
    gift.type = 1;
    gift.fromUserId = "10010103";
    gift.fromNickName = QStringLiteral("李小龙");
    gift.toUserId = "10010001";
    gift.toNickName = QStringLiteral("小燕子");
    gift.giftId = "1004";
    gift.giftNum = 3;
    gift.groupNum = 11;
    gift.income = 52100;
    feed->addMicControlLine(false);
    feed->sltSendGiftBroadCast(gift);
    feed->sltSendOrRecvPrankMenu("10010001");
    feed->sltSelectedPrankItem("10010102", QStringLiteral("学猫叫三声"));
    gift.fromUserId = "10010105";
    gift.fromNickName = QStringLiteral("路人甲");
    gift.giftNum = 1;
    gift.groupNum = 1;
    gift.giftId = "1001";
    gift.income = 52101;
    feed->sltSendGiftBroadCast(gift);

    // Each list is written into the state before its update slot is called.
    engineState.liveUserId = "10010001";
    engineState.liveTime = 540;
    engineState.liveList = {"10010002", "10010105"};
    engineState.micApplicants = {"10010103"};
    host.queue->sltLiveListUpdated();
    engineState.micQueue = {{"10010101", 2, 1, 95}, {"10010102", 4, 2, 120}, {"10010104", 1, 1, 120}};
    host.queue->sltMicListUpdated();
    host.avatars->showEmptyHostSeat();
    host.avatars->setMicConnAvatar(QDir::current().absoluteFilePath("skin/defaultLogo.png"));
    host.avatars->show();
    host.label_todayPop->setText(QStringLiteral("52101"));
    host.label_onLineNum->setText("(8)");
    host.label_liveListCount->setText(host.label_liveListCount->text());

    // Waiting 300 ms lets pending events and layout run before the grab.
    QTest::qWait(300);
    bool ok = host.grab().save(out.filePath("room_busy.png"));

    // The card's user is built apart from the member model and passed both as a raw pointer and as
    // a shared pointer.
    QSharedPointer<YUserInfo> user(new YUserInfo);
    user->setUserId("10010102");
    user->setNikeName("Alice");
    user->setLevel(9);
    user->setVipLevel(2);
    user->setFunLevel(6);
    user->setStampId(2);
    user->setStampOverTime(1790500);
    user->setStampNickName(QStringLiteral("小燕子"));
    user->setFriends(128);
    user->setLogoPath(QDir::current().absoluteFilePath("skin/defaultLogo.png"));
    YUserInfoPanel card;
    card.setUserInfo(user.data(), user);
    card.show();
    QTest::qWait(300);
    // The save comes before "&& ok", so it runs even if an earlier save failed.
    ok = card.grab().save(out.filePath("room_card.png")) && ok;

    // A busy chat: every mix of badges, a narrow column that wraps long headers.
    const QStringList talkers{"10010003", "10010001", "10010002", "10010101", "10010102", "10010103", "10010104",
                              "10010105"};
    // With 24 messages and 8 talkers, each talker speaks three times. For example, i = 7 goes to
    // 10010105 with no club (7 % 3 = 1) and two '!' (7 % 5 = 2). Every i divisible by 3 carries
    // the club, which is 8 messages.
    for (int i = 0; i < 24; ++i) {
        const QString club = i % 3 == 0 ? QStringLiteral("燕子团") : QString();
        feed->sltNewLiveRoomMsg(talkers.at(i % talkers.size()), now + i,
                                QStringLiteral("第%1条：主播唱得真好听 %2").arg(i).arg(QString(i % 5, QLatin1Char('!'))),
                                club);
    }
    QTest::qWait(300);
    // Cut from the host, so the chat stands on the room's dark ground as in the
    // window; the list alone grabs on a light default background.
    QWidget *chat = host.widget_liveRoomChat;
    // The chat's top-left corner is mapped into host coordinates, and the host is grabbed over
    // that rectangle.
    ok = host.grab(QRect(chat->mapTo(&host, QPoint(0, 0)), chat->size())).save(out.filePath("room_feed_chat.png")) && ok;
    // The exit code is 0 only if all three pictures were saved.
    return ok ? 0 : 1;
}
