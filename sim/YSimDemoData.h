#pragma once

#include "YSimUser.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The accounts, guilds, rooms and tables a fresh simulator starts with.

struct YSimDemoUser : YSimUser
{
    QString password; // demo only: the store keeps a salted hash
};

struct YSimDemoGift
{
    int id;
    QString giftId;
    QString name;
    int giftType;
    int prankType;
    int price;
    QString endTime; // "yyyy-MM-dd HH:mm:ss"
    bool valid;
};

struct YSimDemoGuild
{
    QString unionId;
    QString name;
    int logoTime;
    QVector<QPair<QString, QString>> channels;  // room id, name
    QVector<QPair<QString, int>> members;       // user id, job id
};

struct YSimDemoRoom
{
    QString roomId;
    QString name;
    QString ownerId;
    int logoTime;
};

struct YSimDemoCuteNumber
{
    int id;
    QString cuteNumber;
    QString cuteTypeId;
    QString userId;
    QString endTime;
};

namespace YSimDemo {

QVector<YSimDemoUser> users();
QVector<QPair<QString, QString>> friendships();
QVector<YSimDemoGuild> guilds();
QVector<YSimDemoRoom> independentRooms();
QVector<YSimDemoGift> gifts();
struct Stamp { int stampId; QString name; int grade; QString prices; };
QVector<Stamp> stamps();
QVector<YSimDemoCuteNumber> cuteNumbers();
struct CuteIcon { int id; int type; };
QVector<CuteIcon> cuteIcons();
// Who stamped whom on first start: (stamped user, stamp id, by user).
struct StampOn { QString userId; int stampId; QString byUserId; };
QVector<StampOn> stampsOnUsers();

// The demo bots' accounts (not among the listed demo accounts): viewers
// "bot01".. and the anchor "botanchor", all with botPassword().
QVector<YSimDemoUser> botUsers();
QString botPassword();
// Guild memberships of the bots (only unionId and members are filled).
QVector<YSimDemoGuild> botGuildMembers();
constexpr int kBotViewers = 40;
inline QString botViewerId(int index) { return QStringLiteral("100200%1").arg(index + 1, 2, 10, QLatin1Char('0')); }
inline QString botAnchorId() { return QStringLiteral("10020100"); }

// The 105 static tables, by index; entries starting with "// " only hold a place.
const QStringList &tableNames();

// One JSON object per line: account, phone, password, role, userId, nickName.
QString accountsAsJsonLines();

} // namespace YSimDemo
