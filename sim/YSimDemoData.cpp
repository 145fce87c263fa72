/*
 * Supplies the fixed data a fresh simulator is seeded with: the named demo accounts, kBotViewers
 * bot viewers plus one bot anchor, guilds, friendships, rooms, gifts, stamps, cute numbers and the
 * static table names. Each function builds and returns a new value on every call, except
 * tableNames, whose list is built once and returned by reference. Records refer to one another
 * only through string ids: friendships, guild members, rooms, cute numbers and stamps name user
 * ids from users() or from the bot ids. accountsAsJsonLines re-reads users() rather than keeping
 * its own copy.
 */
#include "YSimDemoData.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace YSimDemo {

QVector<YSimDemoUser> users()
{
    // Arguments are positional and easy to misalign. After the six strings come sex, level, vip,
    // fun, live, hot, pet, petVip, logoTime, diamonds and ingots, so the first row gives level 12,
    // live level 8, 5000 diamonds and 120.5 ingots.
    auto make = [](QString account, QString phone, QString password, QString role,
                   QString userId, QString nick, int sex, int level, int vip, int fun, int live,
                   int hot, int pet, int petVip, int logoTime, int diamonds, double ingots) {
        YSimDemoUser u;
        u.account = account;
        u.phone = phone;
        u.password = password;
        u.role = role;
        u.userId = userId;
        u.nickName = nick;
        u.sex = sex;
        u.level = level;
        u.vipLv = vip;
        u.funLevel = fun;
        u.liveLevel = live;
        u.hotLevel = hot;
        u.petLevel = pet;
        u.petVipLv = petVip;
        u.logoTime = logoTime;
        u.liveDiamond = diamonds;
        u.ingots = ingots;
        return u;
    };
    // Eight accounts. The anchors' and host's user ids begin with 100100 and the viewers' with
    // 100101, and all viewers share one password.
    return {
        make("anchor01", "13800000001", "anchor123", "anchor", "10010001", QStringLiteral("小燕子"),
             2, 12, 3, 5, 8, 6, 2, 1, 3, 5000, 120.5),
        make("anchor02", "13800000002", "anchor456", "anchor", "10010002", "Luna",
             2, 7, 0, 2, 4, 3, 0, 0, -1, 800, 10),
        make("host01", "13800000003", "host123", "host", "10010003", QStringLiteral("主持人阿杰"),
             1, 20, 5, 9, 10, 2, 3, 2, 0, 2000, 66),
        make("viewer01", "13900000001", "viewer123", "viewer", "10010101", QStringLiteral("张三"),
             1, 3, 0, 1, 0, 0, 0, 0, 0, 300, 5),
        make("viewer02", "13900000002", "viewer123", "viewer", "10010102", "Alice",
             2, 9, 2, 6, 1, 0, 1, 0, 2, 1500, 30),
        make("viewer03", "13900000003", "viewer123", "viewer", "10010103", QStringLiteral("李小龙"),
             1, 15, 4, 7, 2, 1, 0, 0, -1, 9000, 200),
        make("viewer04", "13900000004", "viewer123", "viewer", "10010104", "Bob_99",
             1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        make("viewer05", "13900000005", "viewer123", "viewer", "10010105", QStringLiteral("王五 Wang"),
             1, 5, 1, 3, 0, 0, 0, 0, 1, 100, 1.5),
    };
}

QString botPassword()
{
    return QStringLiteral("bot123");
}

QVector<YSimDemoUser> botUsers()
{
    // Mixed names, so the window shows Chinese and Latin nicknames side by side.
    static const char *const names[] = {"小白", "Mia", "阿强", "Leo", "甜甜", "Noah", "大熊", "Emma",
                                        "小雨", "Kai", "可乐", "Zoe", "胖虎", "Finn", "橙子", "Ivy"};
    QVector<YSimDemoUser> out;
    // One viewer per index 0..kBotViewers-1; fields not set here keep the YSimUser defaults.
    for (int i = 0; i < kBotViewers; ++i) {
        YSimDemoUser u;
        // Zero-padded to two digits, so index 0 gives "bot01" and phone "13700000001". From index
        // 99 on, the numbers grow to three digits and the strings get longer.
        u.account = QStringLiteral("bot%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        u.phone = QStringLiteral("137000000%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        u.password = botPassword();
        u.role = QStringLiteral("viewer");
        u.userId = botViewerId(i);
        // Sixteen base names cycle with the index appended, so nicknames stay distinct across
        // cycles. For example, index 17 gives names[1] followed by 18, "Mia18".
        u.nickName = QStringLiteral("%1%2").arg(QString::fromUtf8(names[i % 16])).arg(i + 1);
        // Sex alternates 1 and 2, level cycles through 1..20, VIP through 0..3 and fun level
        // through 0..7.
        u.sex = 1 + i % 2;
        u.level = 1 + i % 20;
        u.vipLv = i % 4;
        u.funLevel = i % 8;
        u.liveDiamond = 3000;
        u.ingots = 100;
        out.append(u);
    }
    // The bot anchor's id "10020100" lies outside the viewer ids "10020001".."10020040" that
    // botViewerId yields for the current kBotViewers.
    YSimDemoUser a;
    a.account = QStringLiteral("botanchor");
    a.phone = QStringLiteral("13700000100");
    a.password = botPassword();
    a.role = QStringLiteral("anchor");
    a.userId = botAnchorId();
    a.nickName = QStringLiteral("测试主播Bot");
    a.sex = 2;
    a.level = 10;
    a.liveLevel = 5;
    a.liveDiamond = 1000;
    a.ingots = 10;
    out.append(a);
    return out;
}

QVector<YSimDemoGuild> botGuildMembers()
{
    // Only unionId, logoTime and members are set, so name and channels stay empty. The union id is
    // that of the first guild in guilds(), and the bot anchor joins it with job id 20.
    YSimDemoGuild g;
    g.unionId = QStringLiteral("20001");
    g.logoTime = 0;
    g.members = {{botAnchorId(), 20}};
    return {g};
}

QVector<QPair<QString, QString>> friendships()
{
    // Each pair names two user ids from users(), and each friendship is listed once.
    return {{"10010001", "10010101"}, {"10010001", "10010102"}, {"10010001", "10010003"},
            {"10010002", "10010103"}, {"10010102", "10010103"}};
}

QVector<YSimDemoGuild> guilds()
{
    // Fields in declaration order: union id, name, logoTime, channels as (room id, name) and
    // members as (user id, job id). For example, guild 20001 has two channels and three members
    // with job ids 10, 20 and 30.
    return {
        {"20001", QStringLiteral("星光公会"), 2,
         {{"30001", QStringLiteral("星光一频道")}, {"30002", QStringLiteral("星光二频道")}},
         {{"10010003", 10}, {"10010001", 20}, {"10010101", 30}}},
        {"20002", "Moonlight Guild", 1,
         {{"30011", "Moonlight Lobby"}},
         {{"10010002", 1}, {"10010103", 30}}},
    };
}

QVector<YSimDemoRoom> independentRooms()
{
    // Room ids are "LP" followed by the owner's user id; the last field is logoTime.
    return {{"LP10010001", QStringLiteral("小燕子的直播间"), "10010001", 1},
            {"LP10010002", "Luna's Room", "10010002", 0}};
}

QVector<YSimDemoGift> gifts()
{
    // A far end time keeps these gifts on sale. onSale in the economy code parses exactly this
    // "yyyy-MM-dd HH:mm:ss" form.
    const QString later = "2099-12-31 23:59:59";
    // Fields: id, giftId, name, giftType, prankType, price, endTime, valid. Rows of giftType 3 are
    // paid in ingots by the economy code. The row ending in 2020 and the row with valid false both
    // fail its onSale check, so neither can be sent.
    return {
        {1, "1001", QStringLiteral("玫瑰"), 0, 0, 1, later, true},
        {2, "1002", QStringLiteral("棒棒糖"), 0, 0, 5, later, true},
        {3, "1003", "Kiss", 1, 0, 20, later, true},
        {4, "1004", QStringLiteral("烟花"), 1, 0, 100, later, true},
        {5, "1005", QStringLiteral("骰子"), 3, 0, 10, later, true},
        {6, "1006", "Lucky Star", 3, 0, 50, later, true},
        {7, "1101", QStringLiteral("恶魔"), 4, 1, 10, later, true},
        {8, "1102", QStringLiteral("海洋之星"), 4, 1, 20, later, true},
        {9, "1103", QStringLiteral("英雄救美"), 5, 2, 10, later, true},
        {10, "1104", QStringLiteral("皇冠"), 5, 2, 30, later, true},
        {11, "1201", QStringLiteral("旧年礼盒"), 0, 0, 8, "2020-01-01 00:00:00", true},
        {12, "1202", QStringLiteral("下架礼物"), 0, 0, 3, later, false},
    };
}

QVector<Stamp> stamps()
{
    // Prices are a semicolon-separated string. The stamp handler uses a first price for 30-minute
    // stamps and a second for 60-minute ones, while stamp 3 lists only one price.
    return {{1, QStringLiteral("最佳主播"), 1, "100;180"},
            {2, QStringLiteral("人气王"), 2, "200;360"},
            {3, QStringLiteral("萌新"), 1, "50"}};
}

QVector<YSimDemoCuteNumber> cuteNumbers()
{
    // Fields: id, number, type id, owner user id and end time; the third end time already lies in
    // the past.
    return {{1, "888888", "1", "10010001", "2099-12-31 23:59:59"},
            {2, "666", "2", "10010102", "2099-12-31 23:59:59"},
            {3, "123456", "1", "10010104", "2020-01-01 00:00:00"}};
}

QVector<CuteIcon> cuteIcons()
{
    return {{1, 1}, {2, 2}};
}

QVector<StampOn> stampsOnUsers()
{
    // A pre-set stamp: user 10010001 carries stamp 2, given by 10010102.
    return {{"10010001", 2, "10010102"}};
}

const QStringList &tableNames()
{
    // An entry's position is the table index used by the table-version control, so entries must
    // not be reordered or removed. The "// " strings only keep later indexes in place. As a
    // function-local static, the list is built once, on the first call.
    static const QStringList names = {
        "CS_GameList", "CS_RoomNoticeList", "CS_SpecialList", "CS_AdvertList", "CS_GiftList",
        "CS_CarList", "CS_GameGiftList", "CS_StartAdvertList", "CS_GameAdvertList", "CS_GameKeyWord",
        "CS_GameSearchKeyWord", "CS_GameActivityList", "CS_NewGameList", "CS_ModelList", "CS_GameType",
        "CS_GameOptInfoList", "CS_GameInformAtion", "CS_InformAtionType", "CS_OpenGame", "CS_PlayedGame",
        "CS_AblackGameList", "CS_CuteNumber", "CS_CuteNumberManager", "CS_RandomAnchorTitle",
        "CS_AnchorLableList", "CS_GiftLabel", "CS_LiveBanner", "CS_AnchorAddLabel", "CS_AnchorTop",
        "CS_FirstAnchor", "CS_RandomColumn", "CS_MusicList", "CS_platformApplication", "CS_ShareImage",
        "SystemConfig", "CS_GameTag", "CS_PackageTag", "ResultStatus", "// Language", "Message",
        "// UnionModule", "// UnionJob", "// Level", "// UnionLevel", "// UnionActive", "// Recharge",
        "// RandomName", "Task", "// ReSign", "PublicConfig", "// UnionMemberLevel", "// BGM",
        "// FunLevel", "// LiveLevel", "// HotLevel", "// Position", "// Slogan", "Item", "PetLevel",
        "PetSkill1", "PetSkill2", "PetSkill3", "SeedConfig", "EquipBest", "Servant", "StaminaConsume",
        "ServantAttr", "PetVipLevel", "PetTask", "RechargePet", "DrawCost", "PetStore", "PetRank",
        "Keywords", "PetDiamonDetailIDDef", "PetMagic", "PetMagicUpgrade", "PetUnionParam",
        "PetUnionSalary", "PetMagicIcon", "PetSharEffe", "RandomRobotName", "PetName", "SpeachICon",
        "PlatVIPPrice", "PlatVIPRole", "SeedAdd", "MoneyICon", "CS_GuildBanner",
        "CS_GuildInformAtionType", "CS_GuildInformAtion", "NeighorAIBattleAttar", "NeighborAIProduce",
        "BOSSBattle", "BossBattlePlayerSkill", "AttackBossDropItem", "BattleBoxAttar", "BattleLuckBag",
        "BossBattleRankReward", "LiveLetterCommon", "Mail", "StampName", "DefaultTrickMenu",
        "LuckyDrawView", "HeadFrame",
    };
    return names;
}

QString accountsAsJsonLines()
{
    QString out;
    // Lists only the eight users() accounts, not the bots. Each one becomes a compact JSON object
    // ended by a newline.
    for (const YSimDemoUser &u : users()) {
        QJsonObject o;
        o.insert("account", u.account);
        o.insert("phone", u.phone);
        o.insert("password", u.password);
        o.insert("role", u.role);
        o.insert("userId", u.userId);
        o.insert("nickName", u.nickName);
        out += QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    }
    return out;
}

} // namespace YSimDemo
