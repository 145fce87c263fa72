#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>

class QByteArray;

// Static tables share one container: {"keys": [column names], "values": [rows]},
// each row an array of cells in column order.
using YTableColumns = QHash<QString, int>;

// Reads a table file. A name listed twice maps to its last position. False when the
// file cannot be read, is not JSON, or "keys" or "values" is JSON null; an absent
// member reads as an empty list.
bool readTable(const QString &path, YTableColumns &columns, QJsonArray &rows);
bool readTableData(const QByteArray &json, YTableColumns &columns, QJsonArray &rows);

// True when every name in required is a column.
bool hasColumns(const YTableColumns &columns, const QStringList &required);

// Cell of a row by column name; undefined when the column is unknown or the row is
// shorter than the column's position.
QJsonValue tableCell(const QJsonArray &row, const YTableColumns &columns, const QString &name);

// Cell conversions. Servers are not consistent about quoting numbers, so a text cell
// holding an integer reads as that integer and an integral number reads as its
// decimal text.
QString cellText(const QJsonValue &cell);
int cellInt(const QJsonValue &cell, int defaultValue = 0);
bool cellBool(const QJsonValue &cell, bool defaultValue = false);

// One row as a table loader reads it: cells by column name, with the conversions above.
class YTableRow final
{
public:
    YTableRow(const QJsonArray &cells, const YTableColumns &columns)
        : m_cells(cells), m_columns(columns)
    {
    }

    QJsonValue cell(const QString &name) const { return tableCell(m_cells, m_columns, name); }
    QString text(const QString &name) const { return cellText(cell(name)); }
    int integer(const QString &name) const { return cellInt(cell(name)); }
    bool flag(const QString &name) const { return cellBool(cell(name)); }

private:
    const QJsonArray &m_cells;
    const YTableColumns &m_columns;
};

// The loaders' common walk: reads the table at path and hands every row that is not
// JSON null to visit, in file order. False, without any call, when the file cannot be
// read or one of the required columns is missing.
bool forEachTableRow(const QString &path, const QStringList &required,
                     const std::function<void(const YTableRow &)> &visit);
