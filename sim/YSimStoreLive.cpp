// The store's live-room state: moderation, and later queues and money.

#include "YSimStore.h"

#include "YSimStoreSql.h"

#include <QSqlError>

using namespace YSimSql;

bool YSimStore::setMuted(const QString &roomId, const QString &userId, bool muted)
{
    Transaction tx(m_db);
    QSqlQuery q = muted ? prepared(m_db, "INSERT OR IGNORE INTO mutes VALUES(?,?)", {roomId, userId})
                        : prepared(m_db, "DELETE FROM mutes WHERE room_id=? AND user_id=?", {roomId, userId});
    return !q.lastError().isValid() && tx.commit();
}

bool YSimStore::isMuted(const QString &roomId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM mutes WHERE room_id=? AND user_id=?", {roomId, userId});
    return q.next();
}

bool YSimStore::setKickedUntil(const QString &roomId, const QString &userId, qint64 untilSecs)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "INSERT OR REPLACE INTO kicks VALUES(?,?,?)", {roomId, userId, untilSecs});
    return !q.lastError().isValid() && tx.commit();
}

qint64 YSimStore::kickedUntil(const QString &roomId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT until_secs FROM kicks WHERE room_id=? AND user_id=?", {roomId, userId});
    return q.next() ? q.value(0).toLongLong() : 0;
}
