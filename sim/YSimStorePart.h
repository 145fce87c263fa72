#pragma once

#include <QSqlDatabase>

// A part of the simulator's store: it runs on the store's one connection.
class YSimStorePart
{
public:
    explicit YSimStorePart(QSqlDatabase &db) : m_db(db) {}
    YSimStorePart(const YSimStorePart &) = delete;
    YSimStorePart &operator=(const YSimStorePart &) = delete;

protected:
    ~YSimStorePart() = default;

    QSqlDatabase &m_db;
};
