#include "YSimStore.h"

#include "YSimDemoData.h"
#include "YSimStoreSql.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace YSimSql;

namespace {

constexpr int kSchemaVersion = 1;

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString passwordHash(const QString &salt, const QString &md5Upper)
{
    return sha256Hex(salt + QLatin1Char(':') + md5Upper);
}

QString md5Upper(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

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

YSimStore::YSimStore()
    : m_connectionName(QStringLiteral("yanto-sim-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

YSimStore::~YSimStore()
{
    close();
}

void YSimStore::close()
{
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool YSimStore::exec(const QString &sql, QString *error)
{
    QSqlQuery q(m_db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text() + QStringLiteral(" in: ") + sql;
    return false;
}

bool YSimStore::open(const QString &path, QString *error)
{
    close();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
    if (!path.isEmpty()) {
        // Tickets, sessions and password hashes live here: the owner's eyes only.
        // Made before SQLite opens it, so it is never readable by others, even briefly.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            *error = QStringLiteral("cannot open %1").arg(path);
            return false;
        }
        ::fchmod(fd, 0600);
        ::close(fd);
        for (const char *suffix : {"-wal", "-shm", "-journal"}) {
            const QByteArray side = QFile::encodeName(path) + suffix;
            ::chmod(side.constData(), 0600);
        }
    }
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    if (!path.isEmpty()) {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    if (!createSchema(error))
        return false;
    if (meta(QStringLiteral("seeded")) != QLatin1String("1") && !seed(error))
        return false;
    // Live-room demo data came later: stores made before get it once.
    if (meta(QStringLiteral("seededLive")) != QLatin1String("1") && !seedLive(error))
        return false;
    // So do the demo bots' accounts.
    if (meta(QStringLiteral("seededBots")) != QLatin1String("1"))
        return seedBots(error);
    return true;
}

bool YSimStore::createSchema(QString *error)
{
    const QStringList statements = {
        "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS users(user_id TEXT PRIMARY KEY, account TEXT NOT NULL UNIQUE,"
        " phone TEXT NOT NULL UNIQUE, pw_salt TEXT NOT NULL, pw_hash TEXT NOT NULL, role TEXT NOT NULL,"
        " nick_name TEXT NOT NULL, sex INT, level INT, vip_lv INT, fun_level INT, live_level INT,"
        " hot_level INT, pet_level INT, pet_vip_lv INT, logo_time INT, stamp_id INT DEFAULT 0,"
        " stamp_user_id TEXT DEFAULT '', stamp_over_time INT DEFAULT 0, live_diamond INT, ingots REAL)",
        "CREATE TABLE IF NOT EXISTS friends(user_id TEXT, friend_id TEXT, PRIMARY KEY(user_id, friend_id))",
        "CREATE TABLE IF NOT EXISTS guilds(union_id TEXT PRIMARY KEY, name TEXT NOT NULL, logo_time INT)",
        "CREATE TABLE IF NOT EXISTS guild_members(union_id TEXT, user_id TEXT, job_id INT,"
        " PRIMARY KEY(union_id, user_id))",
        "CREATE TABLE IF NOT EXISTS rooms(room_id TEXT PRIMARY KEY, name TEXT NOT NULL, kind INT NOT NULL,"
        " union_id TEXT DEFAULT '', owner_id TEXT DEFAULT '', password TEXT DEFAULT '', logo_time INT DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS room_members(room_id TEXT, user_id TEXT, entered_ms INT,"
        " PRIMARY KEY(room_id, user_id))",
        "CREATE TABLE IF NOT EXISTS signins(ticket_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
        " created_ms INT, session_hash TEXT UNIQUE, session_expires_ms INT DEFAULT 0, ended INT DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS table_versions(idx INT PRIMARY KEY, name TEXT NOT NULL, version INT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS gifts(id INT PRIMARY KEY, gift_id TEXT, name TEXT, gift_type INT,"
        " prank_type INT, price INT, start_time TEXT, end_time TEXT, valid INT, sequence INT)",
        "CREATE TABLE IF NOT EXISTS stamps(stamp_id INT PRIMARY KEY, name TEXT, grade INT, prices TEXT)",
        "CREATE TABLE IF NOT EXISTS cute_numbers(id INT PRIMARY KEY, cute_number TEXT, cute_type_id TEXT,"
        " data_type INT, user_id TEXT, start_time TEXT, end_time TEXT)",
        "CREATE TABLE IF NOT EXISTS cute_icons(id INT PRIMARY KEY, type INT)",
        "CREATE TABLE IF NOT EXISTS uncertified(user_id TEXT PRIMARY KEY)",
        "CREATE TABLE IF NOT EXISTS room_logos(room_id TEXT PRIMARY KEY, png BLOB NOT NULL)",
        "CREATE TABLE IF NOT EXISTS bag(user_id TEXT, goods_id TEXT, num INT NOT NULL CHECK(num >= 0),"
        " PRIMARY KEY(user_id, goods_id))",
        "CREATE TABLE IF NOT EXISTS contributions(room_id TEXT, user_id TEXT, amount INT NOT NULL,"
        " PRIMARY KEY(room_id, user_id))",
        "CREATE TABLE IF NOT EXISTS prank_items(anchor_id TEXT NOT NULL, seq INTEGER PRIMARY KEY AUTOINCREMENT,"
        " item TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mutes(room_id TEXT, user_id TEXT, PRIMARY KEY(room_id, user_id))",
        "CREATE TABLE IF NOT EXISTS kicks(room_id TEXT, user_id TEXT, until_secs INT NOT NULL,"
        " PRIMARY KEY(room_id, user_id))",
    };
    Transaction tx(m_db);
    for (const QString &sql : statements) {
        if (!exec(sql, error))
            return false;
    }
    return tx.commit();
}

bool YSimStore::seed(QString *error)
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
    const qint64 nowSecs = QDateTime::currentSecsSinceEpoch();
    for (const YSimDemoUser &u : YSimDemo::users()) {
        const QString salt = randomHex(16);
        if (!run("INSERT INTO users(user_id, account, phone, pw_salt, pw_hash, role, nick_name, sex, level,"
                 " vip_lv, fun_level, live_level, hot_level, pet_level, pet_vip_lv, logo_time, live_diamond,"
                 " ingots) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {u.userId, u.account, u.phone, salt, passwordHash(salt, md5Upper(u.password)), u.role,
                  u.nickName, u.sex, u.level, u.vipLv, u.funLevel, u.liveLevel, u.hotLevel, u.petLevel,
                  u.petVipLv, u.logoTime, u.liveDiamond, u.ingots}))
            return false;
    }
    for (const auto &f : YSimDemo::friendships()) {
        if (!run("INSERT INTO friends VALUES(?,?)", {f.first, f.second})
            || !run("INSERT INTO friends VALUES(?,?)", {f.second, f.first}))
            return false;
    }
    for (const auto &s : YSimDemo::stampsOnUsers()) {
        if (!run("UPDATE users SET stamp_id=?, stamp_user_id=?, stamp_over_time=? WHERE user_id=?",
                 {s.stampId, s.byUserId, nowSecs + 30 * 24 * 3600, s.userId}))
            return false;
    }
    for (const YSimDemoGuild &g : YSimDemo::guilds()) {
        if (!run("INSERT INTO guilds VALUES(?,?,?)", {g.unionId, g.name, g.logoTime}))
            return false;
        for (const auto &c : g.channels) {
            if (!run("INSERT INTO rooms(room_id, name, kind, union_id) VALUES(?,?,2,?)",
                     {c.first, c.second, g.unionId}))
                return false;
        }
        for (const auto &m : g.members) {
            if (!run("INSERT INTO guild_members VALUES(?,?,?)", {g.unionId, m.first, m.second}))
                return false;
        }
    }
    for (const YSimDemoRoom &r : YSimDemo::independentRooms()) {
        if (!run("INSERT INTO rooms(room_id, name, kind, owner_id, logo_time) VALUES(?,?,1,?,?)",
                 {r.roomId, r.name, r.ownerId, r.logoTime}))
            return false;
    }
    const QStringList names = YSimDemo::tableNames();
    for (int i = 0; i < names.size(); ++i) {
        if (!run("INSERT INTO table_versions VALUES(?,?,?)", {i, names[i], 1}))
            return false;
    }
    int sequence = 0;
    for (const YSimDemoGift &g : YSimDemo::gifts()) {
        if (!run("INSERT INTO gifts VALUES(?,?,?,?,?,?,?,?,?,?)",
                 {g.id, g.giftId, g.name, g.giftType, g.prankType, g.price, "2019-01-01 00:00:00",
                  g.endTime, g.valid ? 1 : 0, ++sequence}))
            return false;
    }
    for (const auto &s : YSimDemo::stamps()) {
        if (!run("INSERT INTO stamps VALUES(?,?,?,?)", {s.stampId, s.name, s.grade, s.prices}))
            return false;
    }
    for (const YSimDemoCuteNumber &c : YSimDemo::cuteNumbers()) {
        if (!run("INSERT INTO cute_numbers VALUES(?,?,?,?,?,?,?)",
                 {c.id, c.cuteNumber, c.cuteTypeId, 1, c.userId, "2019-01-01 00:00:00", c.endTime}))
            return false;
    }
    for (const auto &icon : YSimDemo::cuteIcons()) {
        if (!run("INSERT INTO cute_icons VALUES(?,?)", {icon.id, icon.type}))
            return false;
    }
    // The key that signs live-SDK signatures; made here so it survives restarts.
    if (!run("INSERT OR REPLACE INTO meta VALUES('sdkKey', ?)", {randomHex(32)})
        || !run("INSERT OR REPLACE INTO meta VALUES('schema', ?)", {kSchemaVersion})
        || !run("INSERT OR REPLACE INTO meta VALUES('seeded', '1')", {}))
        return false;
    return tx.commit();
}

bool YSimStore::seedBots(QString *error)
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
    for (const YSimDemoUser &u : YSimDemo::botUsers()) {
        const QString salt = randomHex(16);
        if (!run("INSERT OR IGNORE INTO users(user_id, account, phone, pw_salt, pw_hash, role, nick_name, sex,"
                 " level, vip_lv, fun_level, live_level, hot_level, pet_level, pet_vip_lv, logo_time,"
                 " live_diamond, ingots) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {u.userId, u.account, u.phone, salt, passwordHash(salt, md5Upper(u.password)), u.role,
                  u.nickName, u.sex, u.level, u.vipLv, u.funLevel, u.liveLevel, u.hotLevel, u.petLevel,
                  u.petVipLv, u.logoTime, u.liveDiamond, u.ingots}))
            return false;
    }
    for (const YSimDemoGuild &g : YSimDemo::botGuildMembers()) {
        for (const auto &m : g.members) {
            if (!run("INSERT OR IGNORE INTO guild_members VALUES(?,?,?)", {g.unionId, m.first, m.second}))
                return false;
        }
    }
    if (!run("INSERT OR REPLACE INTO meta VALUES('seededBots', '1')", {}))
        return false;
    return tx.commit();
}

QString YSimStore::meta(const QString &key)
{
    QSqlQuery q = prepared(m_db, "SELECT value FROM meta WHERE key=?", {key});
    return q.next() ? q.value(0).toString() : QString();
}

std::optional<YSimUser> YSimStore::userByLogin(const QString &accountOrPhone)
{
    QSqlQuery q = prepared(m_db, QStringLiteral("SELECT %1 FROM users WHERE account=? OR phone=? LIMIT 1")
                                     .arg(QLatin1String(kUserColumns)),
                           {accountOrPhone, accountOrPhone});
    if (!q.next())
        return std::nullopt;
    return userFrom(q);
}

std::optional<YSimUser> YSimStore::user(const QString &userId)
{
    QSqlQuery q = prepared(m_db, QStringLiteral("SELECT %1 FROM users WHERE user_id=?")
                                     .arg(QLatin1String(kUserColumns)),
                           {userId});
    if (!q.next())
        return std::nullopt;
    return userFrom(q);
}

bool YSimStore::checkPassword(const QString &userId, const QString &md5Hex)
{
    QSqlQuery q = prepared(m_db, "SELECT pw_salt, pw_hash FROM users WHERE user_id=?", {userId});
    if (!q.next())
        return false;
    return passwordHash(q.value(0).toString(), md5Hex) == q.value(1).toString();
}

int YSimStore::friendCount(const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT COUNT(*) FROM friends WHERE user_id=?", {userId});
    return q.next() ? q.value(0).toInt() : 0;
}

QString YSimStore::createSignin(const QString &userId)
{
    const QString ticket = randomHex(16);
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "INSERT INTO signins(ticket_hash, user_id, created_ms) VALUES(?,?,?)",
                           {sha256Hex(ticket), userId, QDateTime::currentMSecsSinceEpoch()});
    if (q.lastError().isValid() || !tx.commit())
        return {};
    return ticket;
}

std::optional<YSimSignin> YSimStore::signin(const QString &userId, const QString &ticket)
{
    QSqlQuery q = prepared(m_db, "SELECT user_id, session_expires_ms, ended FROM signins"
                                 " WHERE ticket_hash=? AND user_id=?",
                           {sha256Hex(ticket), userId});
    if (!q.next())
        return std::nullopt;
    return YSimSignin{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toInt() != 0};
}

bool YSimStore::sessionLive(const QString &userId, const QString &ticket)
{
    const auto s = signin(userId, ticket);
    return s && !s->ended && s->sessionExpiresMs > QDateTime::currentMSecsSinceEpoch();
}

QString YSimStore::startSession(const QString &ticket, qint64 expiresMs)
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

std::optional<YSimSignin> YSimStore::sessionUser(const QString &sessionId, QString *userId)
{
    if (sessionId.isEmpty())
        return std::nullopt;
    QSqlQuery q = prepared(m_db, "SELECT user_id, session_expires_ms, ended FROM signins WHERE session_hash=?",
                           {sha256Hex(sessionId)});
    if (!q.next())
        return std::nullopt;
    *userId = q.value(0).toString();
    return YSimSignin{*userId, q.value(1).toLongLong(), q.value(2).toInt() != 0};
}

bool YSimStore::endSession(const QString &sessionId)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE signins SET ended=1 WHERE session_hash=?", {sha256Hex(sessionId)});
    return q.numRowsAffected() == 1 && tx.commit();
}

int YSimStore::expireSessions(const QString &userId)
{
    Transaction tx(m_db);
    QSqlQuery q = userId.isEmpty()
        ? prepared(m_db, "UPDATE signins SET session_expires_ms=1 WHERE ended=0 AND session_expires_ms>0", {})
        : prepared(m_db, "UPDATE signins SET session_expires_ms=1 WHERE ended=0 AND session_expires_ms>0"
                         " AND user_id=?", {userId});
    const int n = q.numRowsAffected();
    tx.commit();
    return n;
}

int YSimStore::openSessions(const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT COUNT(*) FROM signins WHERE user_id=? AND ended=0 AND session_expires_ms>?",
                           {userId, QDateTime::currentMSecsSinceEpoch()});
    return q.next() ? q.value(0).toInt() : 0;
}

std::optional<YSimRoom> YSimStore::room(const QString &roomId)
{
    QSqlQuery q = prepared(m_db, "SELECT room_id, name, kind, union_id, owner_id, password, logo_time"
                                 " FROM rooms WHERE room_id=?", {roomId});
    if (!q.next())
        return std::nullopt;
    return YSimRoom{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString(),
                    q.value(4).toString(), q.value(5).toString(), q.value(6).toInt()};
}

QString YSimStore::roomOfUser(const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT room_id FROM room_members WHERE user_id=?"
                                 " ORDER BY entered_ms DESC LIMIT 1", {userId});
    return q.next() ? q.value(0).toString() : QString();
}

bool YSimStore::enterRoom(const QString &roomId, const QString &userId)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "INSERT OR IGNORE INTO room_members VALUES(?,?,?)",
                           {roomId, userId, QDateTime::currentMSecsSinceEpoch()});
    const bool added = q.numRowsAffected() == 1;
    return tx.commit() && added;
}

bool YSimStore::leaveRoom(const QString &roomId, const QString &userId)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "DELETE FROM room_members WHERE room_id=? AND user_id=?", {roomId, userId});
    const bool removed = q.numRowsAffected() == 1;
    return tx.commit() && removed;
}

QStringList YSimStore::roomMembers(const QString &roomId)
{
    QStringList out;
    QSqlQuery q = prepared(m_db, "SELECT user_id FROM room_members WHERE room_id=? ORDER BY entered_ms",
                           {roomId});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool YSimStore::guildExists(const QString &unionId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM guilds WHERE union_id=?", {unionId});
    return q.next();
}

std::optional<int> YSimStore::guildJob(const QString &unionId, const QString &userId)
{
    QSqlQuery q = prepared(m_db, "SELECT job_id FROM guild_members WHERE union_id=? AND user_id=?",
                           {unionId, userId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

QVector<int> YSimStore::tableVersions()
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

bool YSimStore::setTableVersion(int index, int version)
{
    Transaction tx(m_db);
    QSqlQuery q = prepared(m_db, "UPDATE table_versions SET version=? WHERE idx=?", {version, index});
    return q.numRowsAffected() == 1 && tx.commit();
}

YSimStore::Rows YSimStore::giftRows()
{
    Rows rows;
    rows.keys = QStringList{"alterdatetime", "animationname", "descs", "duration", "endtime", "giftid",
                            "giftlabelid", "giftname", "gifttype", "id", "pranktype", "price",
                            "sequenceid", "showarea", "starttime", "valid"};
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT id, gift_id, name, gift_type, prank_type, price, start_time, end_time,"
                          " valid, sequence FROM gifts ORDER BY sequence"));
    while (q.next()) {
        rows.values.append(QVariantList{
            q.value(6).toString(), QStringLiteral("anim_%1").arg(q.value(1).toString()),
            q.value(2).toString(), 3, q.value(7).toString(), q.value(1).toString(), 0,
            q.value(2).toString(), q.value(3).toInt(), q.value(0).toInt(), q.value(4).toInt(),
            q.value(5).toInt(), q.value(9).toInt(), 1, q.value(6).toString(), q.value(8).toInt() != 0});
    }
    return rows;
}

YSimStore::Rows YSimStore::stampRows()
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

YSimStore::Rows YSimStore::cuteNumberRows()
{
    Rows rows;
    rows.keys = QStringList{"cutenumber", "cutetypeid", "datatype", "endtime", "id", "istimerange",
                            "operatorloginname", "sociatynumber", "starttime", "type", "updatetime"};
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT cute_number, cute_type_id, data_type, end_time, id, user_id, start_time"
                          " FROM cute_numbers ORDER BY id"));
    while (q.next())
        rows.values.append(QVariantList{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
                                        q.value(3).toString(), q.value(4).toInt(), 1, "admin",
                                        q.value(5).toString(), q.value(6).toString(), 1,
                                        q.value(6).toString()});
    return rows;
}

QVector<QPair<int, int>> YSimStore::cuteIcons()
{
    QVector<QPair<int, int>> out;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("SELECT id, type FROM cute_icons ORDER BY id"));
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt()});
    return out;
}

bool YSimStore::giftExists(const QString &giftId)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM gifts WHERE gift_id=?", {giftId});
    return q.next();
}

bool YSimStore::cuteIconExists(int id)
{
    QSqlQuery q = prepared(m_db, "SELECT 1 FROM cute_icons WHERE id=?", {id});
    return q.next();
}

QStringList YSimStore::occupiedRooms()
{
    QStringList out;
    QSqlQuery q = prepared(m_db, "SELECT DISTINCT room_id FROM room_members ORDER BY room_id", {});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList YSimStore::roomsOfUser(const QString &userId)
{
    QStringList out;
    QSqlQuery q = prepared(m_db, "SELECT room_id FROM room_members WHERE user_id=?", {userId});
    while (q.next())
        out << q.value(0).toString();
    return out;
}
