// The store's live-room state: moderation, and later queues and money.

#include "YSimStore.h"

#include "YSimStoreSql.h"

#include <QSqlError>

using namespace YSimSql;

// A mute is one row in mutes. INSERT OR IGNORE lets a repeated mute succeed without a second row.
// Unmuting someone who is not muted still returns true, since deleting no rows is no error.
bool YSimStore::setMuted(const QString &roomId, const QString &userId, bool muted)
{
    Transaction tx(m_db);
    QSqlQuery q = muted ? prepared(m_db, "INSERT OR IGNORE INTO mutes VALUES(?,?)", {roomId, userId})
                        : prepared(m_db, "DELETE FROM mutes WHERE room_id=? AND user_id=?", {roomId, userId});
    // Returning before the commit leaves the Transaction's destructor to roll back.
    return !q.lastError().isValid() && tx.commit();
}

// Reads without a transaction; true only when the room and user pair has a row.
bool YSimStore::isMuted(const QString &roomId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM mutes WHERE room_id=? AND user_id=?", {roomId, userId});
    return q.next();
}

// One row per room and user: a new kick replaces the earlier end time rather than extending it.
bool YSimStore::setKickedUntil(const QString &roomId, const QString &userId, qint64 untilSecs)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "INSERT OR REPLACE INTO kicks VALUES(?,?,?)", {roomId, userId, untilSecs});
    return !q.lastError().isValid() && tx.commit();
}

// 0 means there is no kick row; the caller compares the value with the current time.
qint64 YSimStore::kickedUntil(const QString &roomId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT until_secs FROM kicks WHERE room_id=? AND user_id=?", {roomId, userId});
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Every statement runs in one transaction. A failure in any of them returns false with error
// naming the failing SQL, and the destructor rolls back all of it. The seededLive meta row is
// written last, inside the same transaction.
bool YSimStore::seedLive(QString *error)
{
    Transaction tx(m_db);
    auto run = [&](const QString &sql, const QVariantList &values) {
        QSqlQuery q = prepared(m_db, sql, values);
        if (q.lastError().isValid()) {
            *error = q.lastError().text() + QStringLiteral(" in: ") + sql;
            return false;
        }
        return true;
    };
    // Luna has not finished her real-name certification yet.
    if (!run("INSERT OR IGNORE INTO uncertified VALUES(?)", {"10010002"}))
        return false;
    // Each row is a user id, a goods id and a count, in the bag table's column order.
    const QVector<QVariantList> bag = {{"10010101", "1001", 20}, {"10010101", "1103", 3},
                                       {"10010102", "1003", 5}, {"10010103", "1101", 10},
                                       {"10010103", "1104", 2}, {"10010003", "1002", 8}};
    for (const QVariantList &row : bag) {
        if (!run("INSERT OR IGNORE INTO bag VALUES(?,?,?)", row))
            return false;
    }
    // The prank_items columns name only the anchor and the text, so seq comes from the table;
    // prankItems later orders by it.
    const QVector<QVariantList> pranks = {{"10010001", QStringLiteral("唱一首歌")},
                                          {"10010001", QStringLiteral("学猫叫")},
                                          {"10010001", QStringLiteral("做十个俯卧撑")}};
    for (const QVariantList &row : pranks) {
        if (!run("INSERT INTO prank_items(anchor_id, item) VALUES(?,?)", row))
            return false;
    }
    if (!run("INSERT OR REPLACE INTO meta VALUES('seededLive', '1')", {}))
        return false;
    return tx.commit();
}

// Certification is stored as absence. A user with no uncertified row, including an id the store
// does not know, counts as certified.
bool YSimStore::certified(const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM uncertified WHERE user_id=?", {userId});
    return !q.next();
}

// on deletes the row and off inserts it, so repeating either call gives the same result.
bool YSimStore::setCertified(const QString &userId, bool on)
{
    Transaction tx(m_db);
    QSqlQuery q = on ? prepared(m_db, "DELETE FROM uncertified WHERE user_id=?", {userId})
                     : prepared(m_db, "INSERT OR IGNORE INTO uncertified VALUES(?)", {userId});
    return !q.lastError().isValid() && tx.commit();
}

// Creates the room as kind 1 with its owner. When the id exists, only the name changes; owner and
// kind stay. An empty logo keeps the stored one. A new one replaces the PNG and raises logo_time
// by one, so 3 becomes 4. Any failed statement returns before the commit, so the rename is rolled
// back too.
bool YSimStore::saveOwnRoom(const QString &roomId, const QString &ownerId, const QString &name, const QByteArray &logo)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "INSERT INTO rooms(room_id, name, kind, owner_id) VALUES(?,?,1,?)"
                                 " ON CONFLICT(room_id) DO UPDATE SET name=excluded.name",
                           {roomId, name, ownerId});
    if (q.lastError().isValid())
        return false;
    if (!logo.isEmpty()) {
        QSqlQuery l = prepared(m_db, "INSERT OR REPLACE INTO room_logos VALUES(?,?)", {roomId, logo});
        QSqlQuery v = prepared(m_db, "UPDATE rooms SET logo_time=logo_time+1 WHERE room_id=?", {roomId});
        if (l.lastError().isValid() || v.lastError().isValid())
            return false;
    }
    return tx.commit();
}

bool YSimStore::setRoomPassword(const QString &roomId, const QString &password)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE rooms SET password=? WHERE room_id=?", {password, roomId});
    // False when no room has the id, since then no row changes.
    return q.numRowsAffected() == 1 && tx.commit();
}

QByteArray YSimStore::roomLogo(const QString &roomId)
{
    QSqlQuery q = prepared(m_db, "SELECT png FROM room_logos WHERE room_id=?", {roomId});
    // An empty array when the room has no stored logo.
    return q.next() ? q.value(0).toByteArray() : QByteArray();
}

QVector<YSimStore::GuildChannels> YSimStore::guildChannels(const QString &userId)
{
    QVector<GuildChannels> out;
    QSqlQuery g = prepared(m_db, "SELECT g.union_id, g.name, g.logo_time, m.job_id FROM guilds g"
                                 " LEFT JOIN guild_members m ON m.union_id=g.union_id AND m.user_id=?"
                                 " ORDER BY g.union_id", {userId});
    while (g.next()) {
        GuildChannels gc;
        gc.unionId = g.value(0).toString();
        gc.name = g.value(1).toString();
        gc.logoTime = g.value(2).toInt();
        if (!g.value(3).isNull())
            gc.job = g.value(3).toInt();
        QSqlQuery c = prepared(m_db, "SELECT room_id, name FROM rooms WHERE kind=2 AND union_id=? ORDER BY room_id",
                               {gc.unionId});
        while (c.next())
            gc.channels.append({c.value(0).toString(), c.value(1).toString()});
        out.append(gc);
    }
    return out;
}

YSimStore::Paid YSimStore::pay(const QString &userId, Currency currency, qint64 amount, const QString &roomId)
{
    // A negative amount fails at once. Zero passes, changes no balance and may add a zero
    // contribution.
    if (amount < 0)
        return Paid::Failed;
    Transaction tx(m_db);
    // The balance check and the change are one statement, so no interleaving of
    // requests can take a balance below zero.
    QSqlQuery q = currency == Currency::Diamonds
        ? prepared(m_db, "UPDATE users SET live_diamond=live_diamond-? WHERE user_id=? AND live_diamond>=?",
                   {amount, userId, amount})
        : prepared(m_db, "UPDATE users SET ingots=ingots-? WHERE user_id=? AND ingots>=?",
                   {double(amount), userId, double(amount)});
    if (q.lastError().isValid())
        return Paid::Failed;
    // Short covers both a balance that is too small and an unknown user: either way the
    // conditional UPDATE matched no row.
    if (q.numRowsAffected() != 1)
        return Paid::Short;
    // With a room, the amount is added to the payer's contribution total there, creating the row
    // on the first payment. Balance and contribution commit together or not at all.
    if (!roomId.isEmpty()) {
        QSqlQuery c = prepared(m_db, "INSERT INTO contributions VALUES(?,?,?) ON CONFLICT(room_id, user_id)"
                                     " DO UPDATE SET amount=amount+excluded.amount", {roomId, userId, amount});
        if (c.lastError().isValid())
            return Paid::Failed;
    }
    return tx.commit() ? Paid::Done : Paid::Failed;
}

// worth is what the items count toward the room contribution. It is recorded only with a room and
// a positive worth.
YSimStore::Paid YSimStore::takeFromBag(const QString &userId, const QString &goodsId, int count, const QString &roomId,
                                       qint64 worth)
{
    if (count <= 0)
        return Paid::Failed;
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE bag SET num=num-? WHERE user_id=? AND goods_id=? AND num>=?",
                           {count, userId, goodsId, count});
    if (q.lastError().isValid())
        return Paid::Failed;
    if (q.numRowsAffected() != 1)
        return Paid::Short;
    // A bag row taken to zero is removed: taking 3 of 3 leaves no row.
    prepared(m_db, "DELETE FROM bag WHERE user_id=? AND goods_id=? AND num=0", {userId, goodsId});
    if (!roomId.isEmpty() && worth > 0) {
        QSqlQuery c = prepared(m_db, "INSERT INTO contributions VALUES(?,?,?) ON CONFLICT(room_id, user_id)"
                                     " DO UPDATE SET amount=amount+excluded.amount", {roomId, userId, worth});
        if (c.lastError().isValid())
            return Paid::Failed;
    }
    return tx.commit() ? Paid::Done : Paid::Failed;
}

// Diamonds are stored as an integer, so the amount is truncated: 12.7 stores 12. Returns false for
// a negative amount or an unknown user.
bool YSimStore::setBalance(const QString &userId, Currency currency, double amount)
{
    if (amount < 0)
        return false;
    Transaction tx(m_db);
    QSqlQuery q = currency == Currency::Diamonds
        ? prepared(m_db, "UPDATE users SET live_diamond=? WHERE user_id=?", {qint64(amount), userId})
        : prepared(m_db, "UPDATE users SET ingots=? WHERE user_id=?", {amount, userId});
    return q.numRowsAffected() == 1 && tx.commit();
}

QVector<QPair<QString, int>> YSimStore::bag(const QString &userId)
{
    QVector<QPair<QString, int>> out;
    // Only rows holding at least one item are listed.
    QSqlQuery q = prepared(m_db, "SELECT goods_id, num FROM bag WHERE user_id=? AND num>0 ORDER BY goods_id", {userId});
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toInt()});
    return out;
}

// A count of zero or less removes the row; a positive count replaces whatever was there.
bool YSimStore::setBagCount(const QString &userId, const QString &goodsId, int count)
{
    Transaction tx(m_db);
    QSqlQuery q = count > 0 ? prepared(m_db, "INSERT OR REPLACE INTO bag VALUES(?,?,?)", {userId, goodsId, count})
                            : prepared(m_db, "DELETE FROM bag WHERE user_id=? AND goods_id=?", {userId, goodsId});
    return !q.lastError().isValid() && tx.commit();
}

qint64 YSimStore::contribution(const QString &roomId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT amount FROM contributions WHERE room_id=? AND user_id=?", {roomId, userId});
    // 0 when the user has not contributed in that room.
    return q.next() ? q.value(0).toLongLong() : 0;
}

// nullopt when the id is unknown. valid is stored as an integer, and any nonzero value reads as
// true.
std::optional<YSimStore::Gift> YSimStore::gift(const QString &giftId)
{
    QSqlQuery q = prepared(m_db, "SELECT gift_id, name, gift_type, prank_type, price, valid, end_time FROM gifts"
                                 " WHERE gift_id=?", {giftId});
    if (!q.next())
        return std::nullopt;
    return Gift{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(),
                q.value(4).toInt(), q.value(5).toInt() != 0, q.value(6).toString()};
}

std::optional<QPair<int, int>> YSimStore::stampPrices(int stampId)
{
    QSqlQuery q = prepared(m_db, "SELECT prices FROM stamps WHERE stamp_id=?", {stampId});
    if (!q.next())
        return std::nullopt;
    // prices holds numbers separated by ';': "10;50" gives (10, 50). A missing or non-numeric part
    // becomes 0, so "10" gives (10, 0).
    const QStringList parts = q.value(0).toString().split(QLatin1Char(';'));
    return QPair<int, int>{parts.value(0).toInt(), parts.value(1).toInt()};
}

// Sets the stamp, who put it and its end time in one UPDATE; false for an unknown user.
bool YSimStore::putStamp(const QString &userId, int stampId, const QString &byUserId, qint64 untilSecs)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE users SET stamp_id=?, stamp_user_id=?, stamp_over_time=? WHERE user_id=?",
                           {stampId, byUserId, untilSecs, userId});
    return q.numRowsAffected() == 1 && tx.commit();
}

QStringList YSimStore::prankItems(const QString &anchorId)
{
    QStringList out;
    // seq order is the order the items were added.
    QSqlQuery q = prepared(m_db, "SELECT item FROM prank_items WHERE anchor_id=? ORDER BY seq", {anchorId});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool YSimStore::addPrankItem(const QString &anchorId, const QString &item)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "INSERT INTO prank_items(anchor_id, item) VALUES(?,?)", {anchorId, item});
    return !q.lastError().isValid() && tx.commit();
}

// Removes only the earliest row with that anchor and text, so duplicates go one at a time. False
// when none matches.
bool YSimStore::removePrankItem(const QString &anchorId, const QString &item)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "DELETE FROM prank_items WHERE seq=(SELECT seq FROM prank_items"
                                 " WHERE anchor_id=? AND item=? ORDER BY seq LIMIT 1)", {anchorId, item});
    return q.numRowsAffected() == 1 && tx.commit();
}
