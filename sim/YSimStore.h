#pragma once

#include "YSimAccountStore.h"
#include "YSimEconomyStore.h"
#include "YSimLiveStore.h"
#include "YSimRoomStore.h"

#include <QSqlDatabase>
#include <QString>

// The simulator's state in SQLite: one database, one schema, split by what it
// stores. The parts share this connection, so a caller reaches only the part it
// needs and every change still runs in one transaction of the one database: a
// killed process never leaves half a change behind. Used from one thread only.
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

    YSimAccountStore &accounts() { return m_accounts; }
    YSimRoomStore &rooms() { return m_rooms; }
    YSimEconomyStore &economy() { return m_economy; }
    YSimLiveStore &live() { return m_live; }

    QString meta(const QString &key);

private:
    bool createSchema(QString *error);
    bool seed(QString *error);
    bool seedLive(QString *error);
    bool seedBots(QString *error);

    QString m_connectionName;
    QSqlDatabase m_db;
    YSimAccountStore m_accounts{m_db};
    YSimRoomStore m_rooms{m_db};
    YSimEconomyStore m_economy{m_db};
    YSimLiveStore m_live{m_db};
};
