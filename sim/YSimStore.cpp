#include "YSimStore.h"

#include "YSimDemoData.h"
#include "YSimStoreSql.h"

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace YSimSql;

namespace {

// Written into meta under 'schema' by seed; nothing shown reads it back.
constexpr int kSchemaVersion = 1;

} // namespace

// A random UUID in the connection name lets several stores share one process. With the same name,
// addDatabase would replace another store's connection.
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
    // Closing a store that was never opened, or closing it twice, does nothing.
    if (!m_db.isValid())
        return;
    m_db.close();
    // The handle is dropped before removeDatabase, so Qt does not find the connection still in
    // use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool YSimStore::open(const QString &path, QString *error)
{
    // Reopening first releases the previous connection and its name.
    close();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // An empty path gives SQLite's ":memory:" database, which disappears at close.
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
        // SQLite's side files get 0600 when they already exist; the chmod result is ignored, so a
        // missing file causes no failure.
        for (const char *suffix : {"-wal", "-shm", "-journal"}) {
            const QByteArray side = QFile::encodeName(path) + suffix;
            ::chmod(side.constData(), 0600);
        }
    }
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    // WAL and full sync only make sense with a file; the in-memory database skips them.
    if (!path.isEmpty()) {
        run(m_db, QStringLiteral("PRAGMA journal_mode=WAL"), {});
        run(m_db, QStringLiteral("PRAGMA synchronous=FULL"), {});
    }
    run(m_db, QStringLiteral("PRAGMA foreign_keys=ON"), {});
    // Each CREATE uses IF NOT EXISTS, so an existing file's tables are kept as they are. A column
    // added to a statement here therefore never reaches an older file.
    if (!createSchema(error))
        return false;
    // The order matters: seed runs before seedLive and seedBots. On an older store already marked
    // seeded, only the stages that are still missing run.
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
    // All of these run inside one transaction, and the first failing statement returns its error
    // through *error.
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
        if (!run(m_db, sql, {}, error))
            return false;
    }
    return tx.commit();
}

bool YSimStore::seed(QString *error)
{
    Transaction tx(m_db);
    // This local run shadows YSimSql::run. It binds m_db and error, so every statement reports
    // into the caller's error.
    const auto run = [this, error](const QString &sql, const QVariantList &values) {
        return YSimSql::run(m_db, sql, values, error);
    };
    // Stamps expire 30 days after seeding: seeding at t gives stamp_over_time = t + 2592000.
    const qint64 nowSecs = QDateTime::currentSecsSinceEpoch();
    for (const YSimDemoUser &u : YSimDemo::users()) {
        // Demo users are added with the flag false; seedBots adds the bot users with true.
        if (!m_accounts.addUser(u, false, error))
            return false;
    }
    // Each friendship is stored both ways, so the pair (a, b) gives rows (a, b) and (b, a). A pair
    // listed twice breaks the primary key and fails the seed.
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
        // Guild channels become rooms of kind 2 tied to the guild through union_id; independent
        // rooms below are kind 1 with an owner.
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
    // idx is the name's position in tableNames(), and every table starts at version 1.
    // setTableVersion looks names up the same way, so reordering that list changes which row a
    // name reaches.
    const QStringList names = YSimDemo::tableNames();
    for (int i = 0; i < names.size(); ++i) {
        if (!run("INSERT INTO table_versions VALUES(?,?,?)", {i, names[i], 1}))
            return false;
    }
    // sequence counts 1, 2, 3 … in the order of YSimDemo::gifts(). Every gift gets the same fixed
    // start_time.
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
    // The sdkKey, schema and seeded flag are written before this commit, so the data and the flag
    // are committed together.
    return tx.commit();
}

bool YSimStore::seedBots(QString *error)
{
    // Bot accounts and their guild memberships, added by a later stage.
    Transaction tx(m_db);
    const auto run = [this, error](const QString &sql, const QVariantList &values) {
        return YSimSql::run(m_db, sql, values, error);
    };
    for (const YSimDemoUser &u : YSimDemo::botUsers()) {
        if (!m_accounts.addUser(u, true, error))
            return false;
    }
    for (const YSimDemoGuild &g : YSimDemo::botGuildMembers()) {
        // INSERT OR IGNORE keeps an existing (union_id, user_id) row with its job_id, so a bot
        // that already belongs to a guild is not rejected.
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
    // A missing key gives a null QString. It is not equal to "1", so an absent flag makes its
    // stage run.
    QSqlQuery q = prepared(m_db, "SELECT value FROM meta WHERE key=?", {key});
    return q.next() ? q.value(0).toString() : QString();
}

bool YSimStore::seedLive(QString *error)
{
    // The uncertified and bag inserts use OR IGNORE, so rows already present do not fail the
    // stage.
    Transaction tx(m_db);
    const auto run = [this, error](const QString &sql, const QVariantList &values) {
        return YSimSql::run(m_db, sql, values, error);
    };
    // Luna has not finished her real-name certification yet.
    if (!run("INSERT OR IGNORE INTO uncertified VALUES(?)", {"10010002"}))
        return false;
    // Each row is (user_id, goods_id, num), and the table's CHECK requires num >= 0.
    const QVector<QVariantList> bag = {{"10010101", "1001", 20}, {"10010101", "1103", 3},
                                       {"10010102", "1003", 5}, {"10010103", "1101", 10},
                                       {"10010103", "1104", 2}, {"10010003", "1002", 8}};
    for (const QVariantList &row : bag) {
        if (!run("INSERT OR IGNORE INTO bag VALUES(?,?,?)", row))
            return false;
    }
    const QVector<QVariantList> pranks = {{"10010001", QStringLiteral("唱一首歌")},
                                          {"10010001", QStringLiteral("学猫叫")},
                                          {"10010001", QStringLiteral("做十个俯卧撑")}};
    // prank_items has no unique key: each run appends new rows with rising seq values. The
    // seededLive flag keeps this to a single run.
    for (const QVariantList &row : pranks) {
        if (!run("INSERT INTO prank_items(anchor_id, item) VALUES(?,?)", row))
            return false;
    }
    if (!run("INSERT OR REPLACE INTO meta VALUES('seededLive', '1')", {}))
        return false;
    // The seededLive flag is part of this commit together with the rows above.
    return tx.commit();
}
