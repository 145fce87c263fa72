/*
 * Keeps an anchor's certification and prank menu in the store's SQL database through prepared
 * queries, each change wrapped in a transaction that is committed only when its statement
 * succeeded. Certification is stored by exception: a user counts as certified unless listed in the
 * uncertified table.
 */
#include "YSimLiveStore.h"

#include "YSimStoreSql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace YSimSql;

bool YSimLiveStore::certified(const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM uncertified WHERE user_id=?", {userId});
    // A user with no row here, including one never seen before, counts as certified.
    return !q.next();
}

bool YSimLiveStore::setCertified(const QString &userId, bool on)
{
    Transaction tx(m_db);
    // Certifying deletes the row, and uncertifying inserts it with OR IGNORE, so repeating either
    // call changes nothing.
    QSqlQuery q = on ? prepared(m_db, "DELETE FROM uncertified WHERE user_id=?", {userId})
                     : prepared(m_db, "INSERT OR IGNORE INTO uncertified VALUES(?)", {userId});
    return !q.lastError().isValid() && tx.commit();
}

QStringList YSimLiveStore::prankItems(const QString &anchorId)
{
    QStringList out;
    // Ordering by seq returns items in the order they were added.
    QSqlQuery q = prepared(m_db, "SELECT item FROM prank_items WHERE anchor_id=? ORDER BY seq", {anchorId});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool YSimLiveStore::addPrankItem(const QString &anchorId, const QString &item)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "INSERT INTO prank_items(anchor_id, item) VALUES(?,?)", {anchorId, item});
    return !q.lastError().isValid() && tx.commit();
}

bool YSimLiveStore::removePrankItem(const QString &anchorId, const QString &item)
{
    Transaction tx(m_db);
    // Only the oldest matching row (lowest seq) goes, so an item added twice needs two calls, and
    // a count other than one reports the item as missing.
    QSqlQuery q = prepared(m_db, "DELETE FROM prank_items WHERE seq=(SELECT seq FROM prank_items"
                                 " WHERE anchor_id=? AND item=? ORDER BY seq LIMIT 1)", {anchorId, item});
    return q.numRowsAffected() == 1 && tx.commit();
}
