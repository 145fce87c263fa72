#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

struct YSimUser
{
    QString userId;
    QString account;
    QString phone;
    QString role;
    QString nickName;
    int sex = 0;
    int level = 0;
    int vipLv = 0;
    int funLevel = 0;
    int liveLevel = 0;
    int hotLevel = 0;
    int petLevel = 0;
    int petVipLv = 0;
    int logoTime = 0;
    int stampId = 0;
    QString stampUserId;
    qint64 stampOverTime = 0;
    int liveDiamond = 0;
    double ingots = 0;
};

struct YSimRoom
{
    QString roomId;
    QString name;
    int kind = 0; // 1 an anchor's own room, 2 a guild channel
    QString unionId;
    QString ownerId;
    QString password;
    int logoTime = 0;
};

struct YSimSignin
{
    QString userId;
    qint64 sessionExpiresMs = 0; // 0: no logon yet
    bool ended = false;
};

// The simulator's state in SQLite. Used from one thread only; every change runs
// in a transaction so that a killed process never leaves half a change behind.
class YSimStore final
{
public:
    YSimStore();
    ~YSimStore();
    YSimStore(const YSimStore &) = delete;
    YSimStore &operator=(const YSimStore &) = delete;

    // An empty path opens a private in-memory database. Seeds the demo data on
    // first use.
    bool open(const QString &path, QString *error);
    void close();

    std::optional<YSimUser> userByLogin(const QString &accountOrPhone);
    std::optional<YSimUser> user(const QString &userId);
    bool checkPassword(const QString &userId, const QString &md5Hex);
    int friendCount(const QString &userId);

    // Sign-in tickets and sessions. Tickets and session ids are kept hashed.
    QString createSignin(const QString &userId);
    std::optional<YSimSignin> signin(const QString &userId, const QString &ticket);
    // Starts or renews the sign-in's session; returns the new session id.
    QString startSession(const QString &ticket, qint64 expiresMs);
    std::optional<YSimSignin> sessionUser(const QString &sessionId, QString *userId);
    bool endSession(const QString &sessionId);
    int expireSessions(const QString &userId); // empty: everybody's
    // Sign-ins of the user not signed out whose session has not run out.
    int openSessions(const QString &userId);
    // Not signed out, and the session (after "UserCmd.logon") has not run out.
    bool sessionLive(const QString &userId, const QString &ticket);

    std::optional<YSimRoom> room(const QString &roomId);
    QString roomOfUser(const QString &userId); // the latest entered
    QStringList roomsOfUser(const QString &userId);
    bool enterRoom(const QString &roomId, const QString &userId); // false: already in
    bool leaveRoom(const QString &roomId, const QString &userId);  // false: was not in
    QStringList roomMembers(const QString &roomId);
    QStringList occupiedRooms(); // rooms with at least one member

    // Certification, own rooms and their logos.
    bool certified(const QString &userId);
    bool setCertified(const QString &userId, bool on);
    // Creates the anchor's own room or renames it; a non-empty logo replaces the
    // stored one and moves its version on.
    bool saveOwnRoom(const QString &roomId, const QString &ownerId, const QString &name, const QByteArray &logo);
    QByteArray roomLogo(const QString &roomId);
    bool setRoomPassword(const QString &roomId, const QString &password); // empty: none
    struct GuildChannels
    {
        QString unionId;
        QString name;
        int logoTime = 0;
        std::optional<int> job; // the asking user's job when a member
        QVector<QPair<QString, QString>> channels; // room id, name
    };
    QVector<GuildChannels> guildChannels(const QString &userId);

    // Money. Every change is one transaction and never takes a balance below 0;
    // false (and nothing changed) when the balance or the bag is short.
    enum class Currency { Diamonds, Ingots };
    enum class Paid { Done, Short, Failed };
    Paid pay(const QString &userId, Currency currency, qint64 amount, const QString &roomId);
    Paid takeFromBag(const QString &userId, const QString &goodsId, int count, const QString &roomId,
                     qint64 worth);
    bool setBalance(const QString &userId, Currency currency, double amount);
    QVector<QPair<QString, int>> bag(const QString &userId);
    bool setBagCount(const QString &userId, const QString &goodsId, int count);
    qint64 contribution(const QString &roomId, const QString &userId);
    struct Gift { QString giftId; QString name; int giftType = 0; int prankType = 0; int price = 0; bool valid = false; QString endTime; };
    std::optional<Gift> gift(const QString &giftId);
    std::optional<QPair<int, int>> stampPrices(int stampId); // 30 and 60 minutes
    bool putStamp(const QString &userId, int stampId, const QString &byUserId, qint64 untilSecs);

    // The anchor's prank menu.
    QStringList prankItems(const QString &anchorId);
    bool addPrankItem(const QString &anchorId, const QString &item);
    bool removePrankItem(const QString &anchorId, const QString &item); // false: no such item

    // Moderation; times in seconds since the epoch.
    bool setMuted(const QString &roomId, const QString &userId, bool muted);
    bool isMuted(const QString &roomId, const QString &userId);
    bool setKickedUntil(const QString &roomId, const QString &userId, qint64 untilSecs);
    qint64 kickedUntil(const QString &roomId, const QString &userId);

    bool guildExists(const QString &unionId);
    std::optional<int> guildJob(const QString &unionId, const QString &userId);

    QVector<int> tableVersions();
    bool setTableVersion(int index, int version);

    // Rows of the downloadable tables, in the container's column order.
    struct Rows { QStringList keys; QVector<QVariantList> values; };
    Rows giftRows();
    Rows stampRows();
    Rows cuteNumberRows();
    QVector<QPair<int, int>> cuteIcons(); // id, type
    bool giftExists(const QString &giftId);
    bool cuteIconExists(int id);

    QString meta(const QString &key);

private:
    bool exec(const QString &sql, QString *error = nullptr);
    bool createSchema(QString *error);
    bool seed(QString *error);
    bool seedLive(QString *error);
    bool seedBots(QString *error);

    QString m_connectionName;
    QSqlDatabase m_db;
};
