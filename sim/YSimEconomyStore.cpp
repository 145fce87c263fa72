/*
 * Reads and writes the economy tables through the connection m_db, using prepared() for
 * parameterised statements. Each method that changes data opens a Transaction first and reaches
 * tx.commit() only as its last step, after every statement has succeeded, so an early return
 * leaves the transaction uncommitted. Payments and bag takes check the balance inside the UPDATE
 * itself and report Short when no row matched. A non-empty room id also adds to that user's
 * running contribution to the room. The Rows readers turn gift, stamp and cute-number rows into a
 * key list plus value lists in the column order the clients download, filling columns the tables
 * lack with fixed values.
 */
#include "YSimEconomyStore.h"

#include "YSimDemoData.h"
#include "YSimStoreSql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace YSimSql;

// Returns one version per downloadable table, indexed like YSimDemo::tableNames(). A table with no
// row stays 0, and a stored idx outside that range is ignored: with three names, a row idx=5
// changes nothing.
QVector<int> YSimEconomyStore::tableVersions()
{
    QVector<int> out(YSimDemo::tableNames().size(), 0);
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT idx, version FROM table_versions"));
    while (q.next()) {
        const int idx = q.value(0).toInt();
        if (idx >= 0 && idx < out.size())
            out[idx] = q.value(1).toInt();
    }
    return out;
}

// Succeeds only when exactly one row already holds that index. No row is inserted for an unknown
// index, so the call then fails before commit.
bool YSimEconomyStore::setTableVersion(int index, int version)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE table_versions SET version=? WHERE idx=?", {version, index});
    return q.numRowsAffected() == 1 && tx.commit();
}

YSimEconomyStore::Rows YSimEconomyStore::giftRows()
{
    Rows rows;
    rows.keys = QStringList{"alterdatetime", "animationname", "descs", "duration", "endtime", "giftid",
                            "giftlabelid", "giftname", "gifttype", "id", "pranktype", "price",
                            "sequenceid", "showarea", "starttime", "valid"};
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT id, gift_id, name, gift_type, prank_type, price, start_time, end_time,"
                          " valid, sequence FROM gifts ORDER BY sequence"));
    while (q.next()) {
        // Values follow the alphabetical key list one to one. start_time fills both alterdatetime
        // and starttime, and name fills both descs and giftname. The animation name is built from
        // the gift id, so gift id 12 gives anim_12. duration 3, giftlabelid 0 and showarea 1 are
        // fixed.
        rows.values.append(QVariantList{
            q.value(6).toString(), QStringLiteral("anim_%1").arg(q.value(1).toString()),
            q.value(2).toString(), 3, q.value(7).toString(), q.value(1).toString(), 0,
            q.value(2).toString(), q.value(3).toInt(), q.value(0).toInt(), q.value(4).toInt(),
            q.value(5).toInt(), q.value(9).toInt(), 1, q.value(6).toString(), q.value(8).toInt() != 0});
    }
    return rows;
}

YSimEconomyStore::Rows YSimEconomyStore::stampRows()
{
    Rows rows;
    rows.keys = QStringList{"stampId", "name", "grade", "prices"};
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT stamp_id, name, grade, prices FROM stamps ORDER BY stamp_id"));
    while (q.next())
        // The client keys stamps by their id as text.
        rows.values.append(QVariantList{QString::number(q.value(0).toInt()), q.value(1).toString(), q.value(2).toInt(),
                                        q.value(3).toString()});
    return rows;
}

YSimEconomyStore::Rows YSimEconomyStore::cuteNumberRows()
{
    Rows rows;
    rows.keys = QStringList{"cutenumber", "cutetypeid", "datatype", "endtime", "id", "istimerange",
                            "operatorloginname", "sociatynumber", "starttime", "type", "updatetime"};
    QSqlQuery q(m_db);
    // Columns the table lacks are filled with fixed values: istimerange and type are 1, and
    // operatorloginname is admin. user_id is sent as sociatynumber, and start_time doubles as
    // updatetime.
    q.exec(QStringLiteral("SELECT cute_number, cute_type_id, data_type, end_time, id, user_id, start_time"
                          " FROM cute_numbers ORDER BY id"));
    while (q.next())
        rows.values.append(QVariantList{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
                                        q.value(3).toString(), q.value(4).toInt(), 1, "admin",
                                        q.value(5).toString(), q.value(6).toString(), 1,
                                        q.value(6).toString()});
    return rows;
}

// Returns pairs of (id, type) in id order.
QVector<QPair<int, int>> YSimEconomyStore::cuteIcons()
{
    QVector<QPair<int, int>> out;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT id, type FROM cute_icons ORDER BY id"));
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt()});
    return out;
}

// True as soon as one matching row exists; the gift's valid flag plays no part.
bool YSimEconomyStore::giftExists(const QString &giftId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM gifts WHERE gift_id=?", {giftId});
    return q.next();
}

bool YSimEconomyStore::cuteIconExists(int id)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM cute_icons WHERE id=?", {id});
    return q.next();
}

YSimEconomyStore::Paid YSimEconomyStore::pay(const QString &userId, Currency currency, qint64 amount, const QString &roomId)
{
    // A negative amount is refused before any statement runs, because subtracting it would raise
    // the balance.
    if (amount < 0)
        return Paid::Failed;
    // Opened before the UPDATE so that the debit and the contribution below are committed together
    // or not at all. Ingots are bound as double, matching how setBalance stores them, while
    // diamonds stay integers.
    Transaction tx(m_db);
    // The balance check and the change are one statement, so no interleaving of
    // requests can take a balance below zero.
    QSqlQuery q = currency == Currency::Diamonds
        ? prepared(m_db, "UPDATE users SET live_diamond=live_diamond-? WHERE user_id=? AND live_diamond>=?",
                   {amount, userId, amount})
        : prepared(m_db, "UPDATE users SET ingots=ingots-? WHERE user_id=? AND ingots>=?",
                   {double(amount), userId, double(amount)});
    // A database error gives Failed. No matched row means either an unknown user or a balance
    // below amount; both are reported as Short, and nothing is committed.
    if (q.lastError().isValid())
        return Paid::Failed;
    if (q.numRowsAffected() != 1)
        return Paid::Short;
    // An empty room id records no contribution. Otherwise the upsert adds amount to the row keyed
    // by room and user, so paying 5 and then 7 into one room leaves 12.
    if (!roomId.isEmpty()) {
        QSqlQuery c = prepared(m_db, "INSERT INTO contributions VALUES(?,?,?) ON CONFLICT(room_id, user_id)"
                                     " DO UPDATE SET amount=amount+excluded.amount", {roomId, userId, amount});
        if (c.lastError().isValid())
            return Paid::Failed;
    }
    return tx.commit() ? Paid::Done : Paid::Failed;
}

YSimEconomyStore::Paid YSimEconomyStore::takeFromBag(const QString &userId, const QString &goodsId, int count, const QString &roomId,
                                       qint64 worth)
{
    // A count of zero or less is refused, because subtracting it would add to the bag.
    if (count <= 0)
        return Paid::Failed;
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE bag SET num=num-? WHERE user_id=? AND goods_id=? AND num>=?",
                           {count, userId, goodsId, count});
    if (q.lastError().isValid())
        return Paid::Failed;
    if (q.numRowsAffected() != 1)
        return Paid::Short;
    // A stack brought to exactly 0 is removed, so a bag never keeps an empty row for that goods
    // id.
    prepared(m_db, "DELETE FROM bag WHERE user_id=? AND goods_id=? AND num=0", {userId, goodsId});
    // The contribution adds worth, the caller's value of the goods, not count. A worth of 0
    // records nothing even when a room is given.
    if (!roomId.isEmpty() && worth > 0) {
        QSqlQuery c = prepared(m_db, "INSERT INTO contributions VALUES(?,?,?) ON CONFLICT(room_id, user_id)"
                                     " DO UPDATE SET amount=amount+excluded.amount", {roomId, userId, worth});
        if (c.lastError().isValid())
            return Paid::Failed;
    }
    return tx.commit() ? Paid::Done : Paid::Failed;
}

// Sets rather than adds. A negative amount is refused. Diamonds are truncated to a whole number,
// so 2.9 becomes 2, while ingots keep the fraction. Fails when the user row does not exist.
bool YSimEconomyStore::setBalance(const QString &userId, Currency currency, double amount)
{
    if (amount < 0)
        return false;
    Transaction tx(m_db);
    QSqlQuery q = currency == Currency::Diamonds
        ? prepared(m_db, "UPDATE users SET live_diamond=? WHERE user_id=?", {qint64(amount), userId})
        : prepared(m_db, "UPDATE users SET ingots=? WHERE user_id=?", {amount, userId});
    return q.numRowsAffected() == 1 && tx.commit();
}

QVector<QPair<QString, int>> YSimEconomyStore::bag(const QString &userId)
{
    QVector<QPair<QString, int>> out;
    QSqlQuery q = prepared(m_db, "SELECT goods_id, num FROM bag WHERE user_id=? AND num>0 ORDER BY goods_id", {userId});
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toInt()});
    return out;
}

// A positive count inserts or overwrites the whole stack. Zero or less deletes it, which also
// succeeds when there was no stack.
bool YSimEconomyStore::setBagCount(const QString &userId, const QString &goodsId, int count)
{
    Transaction tx(m_db);
    QSqlQuery q = count > 0 ? prepared(m_db, "INSERT OR REPLACE INTO bag VALUES(?,?,?)", {userId, goodsId, count})
                            : prepared(m_db, "DELETE FROM bag WHERE user_id=? AND goods_id=?", {userId, goodsId});
    return !q.lastError().isValid() && tx.commit();
}

// Returns 0 when the user never contributed to that room.
qint64 YSimEconomyStore::contribution(const QString &roomId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT amount FROM contributions WHERE room_id=? AND user_id=?", {roomId, userId});
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Found regardless of valid and end time; those fields are returned for the caller to judge.
std::optional<YSimEconomyStore::Gift> YSimEconomyStore::gift(const QString &giftId)
{
    QSqlQuery q = prepared(m_db, "SELECT gift_id, name, gift_type, prank_type, price, valid, end_time FROM gifts"
                                 " WHERE gift_id=?", {giftId});
    if (!q.next())
        return std::nullopt;
    return Gift{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(),
                q.value(4).toInt(), q.value(5).toInt() != 0, q.value(6).toString()};
}

std::optional<QPair<int, int>> YSimEconomyStore::stampPrices(int stampId)
{
    QSqlQuery q = prepared(m_db, "SELECT prices FROM stamps WHERE stamp_id=?", {stampId});
    if (!q.next())
        return std::nullopt;
    // Prices are stored as text such as 5;9, giving (5, 9). A missing or non-numeric part becomes
    // 0, so 5 alone gives (5, 0).
    const QStringList parts = q.value(0).toString().split(QLatin1Char(';'));
    return QPair<int, int>{parts.value(0).toInt(), parts.value(1).toInt()};
}

// Overwrites any stamp already on the user. untilSecs is stored as given. Fails when the user row
// does not exist.
bool YSimEconomyStore::putStamp(const QString &userId, int stampId, const QString &byUserId, qint64 untilSecs)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE users SET stamp_id=?, stamp_user_id=?, stamp_over_time=? WHERE user_id=?",
                           {stampId, byUserId, untilSecs, userId});
    return q.numRowsAffected() == 1 && tx.commit();
}
