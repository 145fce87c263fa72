/*
 * Keeps simulated accounts and sign-ins in the database held in m_db, through YSimSql helpers for
 * prepared queries, transactions, hashing and random hex. Passwords are stored as SHA-256 of a
 * per-user salt joined to the upper-case MD5 digest a client sends, so checkPassword compares that
 * digest directly. A sign-in row is created with a random ticket, gains a session id and expiry in
 * startSession, and is closed by endSession or cut short by expireSessions; tickets and session
 * ids are stored only as SHA-256 hashes and returned in clear once.
 */
#include "YSimAccountStore.h"

#include "YSimDemoData.h"
#include "YSimStoreSql.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace YSimSql;

namespace {

// For salt S and digest D the stored value is the SHA-256 hex of "S:D".
QString passwordHash(const QString &salt, const QString &md5Upper)
{
    return sha256Hex(salt + QLatin1Char(':') + md5Upper);
}

// Same digest as YantoLoginOut::passwordDigest, so a stored password matches what a login sends.
QString md5Upper(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// Read by position: the order here must match kUserColumns exactly.
YSimUser userFrom(const QSqlQuery &q)
{
    YSimUser u;
    int i = 0;
    u.userId = q.value(i++).toString();
    u.account = q.value(i++).toString();
    u.phone = q.value(i++).toString();
    u.role = q.value(i++).toString();
    u.nickName = q.value(i++).toString();
    u.sex = q.value(i++).toInt();
    u.level = q.value(i++).toInt();
    u.vipLv = q.value(i++).toInt();
    u.funLevel = q.value(i++).toInt();
    u.liveLevel = q.value(i++).toInt();
    u.hotLevel = q.value(i++).toInt();
    u.petLevel = q.value(i++).toInt();
    u.petVipLv = q.value(i++).toInt();
    u.logoTime = q.value(i++).toInt();
    u.stampId = q.value(i++).toInt();
    u.stampUserId = q.value(i++).toString();
    u.stampOverTime = q.value(i++).toLongLong();
    u.liveDiamond = q.value(i++).toInt();
    u.ingots = q.value(i++).toDouble();
    return u;
}

const char *kUserColumns =
    "user_id, account, phone, role, nick_name, sex, level, vip_lv, fun_level, live_level, "
    "hot_level, pet_level, pet_vip_lv, logo_time, stamp_id, stamp_user_id, stamp_over_time, "
    "live_diamond, ingots";

} // namespace

bool YSimAccountStore::addUser(const YSimDemoUser &u, bool ifAbsent, QString *error)
{
    // A fresh salt per user, so equal passwords store different hashes.
    const QString salt = randomHex(16);
    // With ifAbsent the statement becomes INSERT OR IGNORE, so a conflicting row is skipped
    // instead of failing.
    return run(m_db,
               QStringLiteral("INSERT %1INTO users(user_id, account, phone, pw_salt, pw_hash, role, nick_name, sex,"
                              " level, vip_lv, fun_level, live_level, hot_level, pet_level, pet_vip_lv, logo_time,"
                              " live_diamond, ingots) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                   .arg(ifAbsent ? QStringLiteral("OR IGNORE ") : QString()),
               {u.userId, u.account, u.phone, salt, passwordHash(salt, md5Upper(u.password)), u.role,
                u.nickName, u.sex, u.level, u.vipLv, u.funLevel, u.liveLevel, u.hotLevel, u.petLevel,
                u.petVipLv, u.logoTime, u.liveDiamond, u.ingots},
               error);
}

std::optional<YSimUser> YSimAccountStore::userByLogin(const QString &accountOrPhone)
{
    // The input is tried as both account and phone; if several rows match, LIMIT 1 keeps whichever
    // the database returns first.
    QSqlQuery q = prepared(m_db, QStringLiteral("SELECT %1 FROM users WHERE account=? OR phone=? LIMIT 1")
                                     .arg(QLatin1String(kUserColumns)),
                           {accountOrPhone, accountOrPhone});
    if (!q.next())
        return std::nullopt;
    return userFrom(q);
}

std::optional<YSimUser> YSimAccountStore::user(const QString &userId)
{
    QSqlQuery q = prepared(m_db, QStringLiteral("SELECT %1 FROM users WHERE user_id=?")
                                     .arg(QLatin1String(kUserColumns)),
                           {userId});
    if (!q.next())
        return std::nullopt;
    return userFrom(q);
}

bool YSimAccountStore::checkPassword(const QString &userId, const QString &md5Hex)
{
    QSqlQuery q = prepared(m_db, "SELECT pw_salt, pw_hash FROM users WHERE user_id=?", {userId});
    if (!q.next())
        return false;
    // An unknown user id gives false without hashing.
    return passwordHash(q.value(0).toString(), md5Hex) == q.value(1).toString();
}

int YSimAccountStore::friendCount(const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT COUNT(*) FROM friends WHERE user_id=?", {userId});
    // An empty result counts as zero.
    return q.next() ? q.value(0).toInt() : 0;
}

QString YSimAccountStore::createSignin(const QString &userId)
{
    const QString ticket = randomHex(16);
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "INSERT INTO signins(ticket_hash, user_id, created_ms) VALUES(?,?,?)",
                           {sha256Hex(ticket), userId, QDateTime::currentMSecsSinceEpoch()});
    // An empty string means failure, so callers test isEmpty.
    if (q.lastError().isValid() || !tx.commit())
        return {};
    return ticket;
}

std::optional<YSimSignin> YSimAccountStore::signin(const QString &userId, const QString &ticket)
{
    QSqlQuery q = prepared(m_db, "SELECT user_id, session_expires_ms, ended FROM signins"
                                 " WHERE ticket_hash=? AND user_id=?",
                           {sha256Hex(ticket), userId});
    if (!q.next())
        return std::nullopt;
    // ended is stored as an integer; any non-zero value counts as ended.
    return YSimSignin{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toInt() != 0};
}

bool YSimAccountStore::sessionLive(const QString &userId, const QString &ticket)
{
    const auto s = signin(userId, ticket);
    // Live only when found, not ended and expiring after now; an expiry of 0 is never live.
    return s && !s->ended && s->sessionExpiresMs > QDateTime::currentMSecsSinceEpoch();
}

QString YSimAccountStore::startSession(const QString &ticket, qint64 expiresMs)
{
    const QString sessionId = randomHex(24);
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE signins SET session_hash=?, session_expires_ms=?"
                                 " WHERE ticket_hash=? AND ended=0",
                           {sha256Hex(sessionId), expiresMs, sha256Hex(ticket)});
    if (q.numRowsAffected() != 1 || !tx.commit())
        return {};
    return sessionId;
}

std::optional<YSimSignin> YSimAccountStore::sessionUser(const QString &sessionId, QString *userId)
{
    // An empty id is rejected before any hashing or query.
    if (sessionId.isEmpty())
        return std::nullopt;
    QSqlQuery q = prepared(m_db, "SELECT user_id, session_expires_ms, ended FROM signins WHERE session_hash=?",
                           {sha256Hex(sessionId)});
    if (!q.next())
        return std::nullopt;
    *userId = q.value(0).toString();
    return YSimSignin{*userId, q.value(1).toLongLong(), q.value(2).toInt() != 0};
}

bool YSimAccountStore::endSession(const QString &sessionId)
{
    Transaction tx(m_db);
    // An unknown session id changes no rows and returns false.
    QSqlQuery q = prepared(m_db, "UPDATE signins SET ended=1 WHERE session_hash=?", {sha256Hex(sessionId)});
    return q.numRowsAffected() == 1 && tx.commit();
}

int YSimAccountStore::expireSessions(const QString &userId)
{
    Transaction tx(m_db);
    // An empty userId expires open sessions of every user; setting 1 puts the expiry in the past
    // so sessionLive fails, while rows with expiry 0 are left out.
    QSqlQuery q = userId.isEmpty()
        ? prepared(m_db, "UPDATE signins SET session_expires_ms=1 WHERE ended=0 AND session_expires_ms>0", {})
        : prepared(m_db, "UPDATE signins SET session_expires_ms=1 WHERE ended=0 AND session_expires_ms>0"
                         " AND user_id=?", {userId});
    const int n = q.numRowsAffected();
    tx.commit();
    return n;
}

int YSimAccountStore::openSessions(const QString &userId)
{
    // The same test as sessionLive: not ended and expiring after now.
    QSqlQuery q = prepared(m_db, "SELECT COUNT(*) FROM signins WHERE user_id=? AND ended=0 AND session_expires_ms>?",
                           {userId, QDateTime::currentMSecsSinceEpoch()});
    return q.next() ? q.value(0).toInt() : 0;
}
