/*
 * Each method runs one or a few prepared SQL statements on m_db and turns the rows into Qt values.
 * Reads give nullopt, an empty string or list, or 0 when no row matches. Writes run inside a
 * Transaction and report success only when the statement succeeded and commit returned true.
 * Membership rows carry entered_ms, so member lists come back in entry order and roomOfUser can
 * pick the latest entry.
 */
#include "YSimRoomStore.h"

#include "YSimStoreSql.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace YSimSql;

std::optional<YSimRoom> YSimRoomStore::room(const QString &roomId)
{
    // The column order must match the YSimRoom field order, since the struct is filled by position
    // from value(0) to value(6).
    QSqlQuery q = prepared(m_db, "SELECT room_id, name, kind, union_id, owner_id, password, logo_time"
                                 " FROM rooms WHERE room_id=?", {roomId});
    if (!q.next())
        return std::nullopt;
    return YSimRoom{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString(),
                    q.value(4).toString(), q.value(5).toString(), q.value(6).toInt()};
}

QString YSimRoomStore::roomOfUser(const QString &userId)
{
    // Sorting by entered_ms descending with LIMIT 1 picks the most recent entry when the user has
    // rows in several rooms.
    QSqlQuery q = prepared(m_db, "SELECT room_id FROM room_members WHERE user_id=?"
                                 " ORDER BY entered_ms DESC LIMIT 1", {userId});
    return q.next() ? q.value(0).toString() : QString();
}

bool YSimRoomStore::enterRoom(const QString &roomId, const QString &userId)
{
    Transaction tx(m_db);
    // INSERT OR IGNORE turns a repeated entry into a no-op instead of an error, so no row changes
    // and the method returns false.
    QSqlQuery q = prepared(m_db, "INSERT OR IGNORE INTO room_members VALUES(?,?,?)",
                           {roomId, userId, QDateTime::currentMSecsSinceEpoch()});
    // The row count is read before commit, and the result needs both a committed transaction and
    // exactly one new row.
    const bool added = q.numRowsAffected() == 1;
    return tx.commit() && added;
}

bool YSimRoomStore::leaveRoom(const QString &roomId, const QString &userId)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "DELETE FROM room_members WHERE room_id=? AND user_id=?", {roomId, userId});
    // Zero rows removed means the user was not in the room, and the result is false even though
    // the commit succeeds.
    const bool removed = q.numRowsAffected() == 1;
    return tx.commit() && removed;
}

QStringList YSimRoomStore::roomMembers(const QString &roomId)
{
    QStringList out;
    // Ordering by entered_ms makes position 1 the earliest entrant, which the start..end member
    // window relies on.
    QSqlQuery q = prepared(m_db, "SELECT user_id FROM room_members WHERE room_id=? ORDER BY entered_ms",
                           {roomId});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool YSimRoomStore::guildExists(const QString &unionId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM guilds WHERE union_id=?", {unionId});
    return q.next();
}

std::optional<int> YSimRoomStore::guildJob(const QString &unionId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT job_id FROM guild_members WHERE union_id=? AND user_id=?",
                           {unionId, userId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

QStringList YSimRoomStore::occupiedRooms()
{
    QStringList out;
    // DISTINCT gives one id per room that has any member row.
    QSqlQuery q = prepared(m_db, "SELECT DISTINCT room_id FROM room_members ORDER BY room_id", {});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList YSimRoomStore::roomsOfUser(const QString &userId)
{
    QStringList out;
    QSqlQuery q = prepared(m_db, "SELECT room_id FROM room_members WHERE user_id=?", {userId});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool YSimRoomStore::setMuted(const QString &roomId, const QString &userId, bool muted)
{
    Transaction tx(m_db);
    QSqlQuery q = muted ? prepared(m_db, "INSERT OR IGNORE INTO mutes VALUES(?,?)", {roomId, userId})
                        : prepared(m_db, "DELETE FROM mutes WHERE room_id=? AND user_id=?", {roomId, userId});
    // The same check covers both branches: muting a user who is already muted, or unmuting one who
    // is not, still counts as success.
    return !q.lastError().isValid() && tx.commit();
}

bool YSimRoomStore::isMuted(const QString &roomId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM mutes WHERE room_id=? AND user_id=?", {roomId, userId});
    return q.next();
}

bool YSimRoomStore::setKickedUntil(const QString &roomId, const QString &userId, qint64 untilSecs)
{
    Transaction tx(m_db);
    // INSERT OR REPLACE keeps a single kick row per room and user, so a later kick overwrites the
    // earlier end time.
    QSqlQuery q = prepared(m_db, "INSERT OR REPLACE INTO kicks VALUES(?,?,?)", {roomId, userId, untilSecs});
    return !q.lastError().isValid() && tx.commit();
}

qint64 YSimRoomStore::kickedUntil(const QString &roomId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT until_secs FROM kicks WHERE room_id=? AND user_id=?", {roomId, userId});
    return q.next() ? q.value(0).toLongLong() : 0;
}

bool YSimRoomStore::saveOwnRoom(const QString &roomId, const QString &ownerId, const QString &name, const QByteArray &logo)
{
    Transaction tx(m_db);
    // On conflict only the name changes, so kind 1 and owner_id stay as set when the room was
    // first created.
    QSqlQuery q = prepared(m_db, "INSERT INTO rooms(room_id, name, kind, owner_id) VALUES(?,?,1,?)"
                                 " ON CONFLICT(room_id) DO UPDATE SET name=excluded.name",
                           {roomId, name, ownerId});
    if (q.lastError().isValid())
        return false;
    // An empty logo leaves the stored picture and logo_time as they are; each non-empty logo bumps
    // logo_time by one, for example from 3 to 4.
    if (!logo.isEmpty()) {
        QSqlQuery l = prepared(m_db, "INSERT OR REPLACE INTO room_logos VALUES(?,?)", {roomId, logo});
        QSqlQuery v = prepared(m_db, "UPDATE rooms SET logo_time=logo_time+1 WHERE room_id=?", {roomId});
        if (l.lastError().isValid() || v.lastError().isValid())
            return false;
    }
    return tx.commit();
}

bool YSimRoomStore::setRoomPassword(const QString &roomId, const QString &password)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE rooms SET password=? WHERE room_id=?", {password, roomId});
    // An unknown room updates no row, so the result is false and commit is never reached because
    // of the && short-circuit.
    return q.numRowsAffected() == 1 && tx.commit();
}

QByteArray YSimRoomStore::roomLogo(const QString &roomId)
{
    QSqlQuery q = prepared(m_db, "SELECT png FROM room_logos WHERE room_id=?", {roomId});
    return q.next() ? q.value(0).toByteArray() : QByteArray();
}

QVector<YSimRoomStore::GuildChannels> YSimRoomStore::guildChannels(const QString &userId)
{
    QVector<GuildChannels> out;
    // The LEFT JOIN keeps every guild, and job_id is NULL when the user is not a member, which
    // leaves gc.job empty.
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
        // A separate query runs for each guild; ordering by room_id makes the lowest id the first
        // channel, which callers treat as the guild's lead channel.
        QSqlQuery c = prepared(m_db, "SELECT room_id, name FROM rooms WHERE kind=2 AND union_id=? ORDER BY room_id",
                               {gc.unionId});
        while (c.next())
            gc.channels.append({c.value(0).toString(), c.value(1).toString()});
        out.append(gc);
    }
    return out;
}
