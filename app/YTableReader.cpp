/*
 * Reads static tables stored as {"keys", "values"} JSON into a column-name-to-position map plus
 * raw rows, and converts cells for the table loaders. forEachTableRow chains readTable, the
 * required-column check and one YTableRow view per non-null row, whose accessors go through
 * tableCell and the cell converters.
 */
#include "YTableReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

bool readTable(const QString &path, YTableColumns &columns, QJsonArray &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    return readTableData(file.readAll(), columns, rows);
}

bool readTableData(const QByteArray &json, YTableColumns &columns, QJsonArray &rows)
{
    // Both outputs are reset first, so a failed call keeps nothing from an earlier one; a failure
    // at "values" still leaves the columns filled.
    columns.clear();
    rows = QJsonArray();
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (doc.isNull())
        return false;

    const QJsonObject root = doc.object();
    const QJsonValue keys = root.value(QStringLiteral("keys"));
    if (keys.isNull())
        return false;
    const QJsonArray names = keys.toArray();
    // The position counts every entry, strings or not: keys ["a", 5, "b"] map a to 0 and b to 2,
    // and 5 is dropped.
    for (int i = 0; i < names.size(); ++i) {
        const QJsonValue name = names.at(i);
        if (name.isString())
            columns.insert(name.toString(), i);
    }

    const QJsonValue values = root.value(QStringLiteral("values"));
    if (values.isNull())
        return false;
    rows = values.toArray();
    return true;
}

bool hasColumns(const YTableColumns &columns, const QStringList &required)
{
    for (const QString &name : required) {
        if (!columns.contains(name))
            return false;
    }
    return true;
}

QJsonValue tableCell(const QJsonArray &row, const YTableColumns &columns, const QString &name)
{
    const auto it = columns.constFind(name);
    if (it == columns.constEnd() || it.value() < 0 || it.value() >= row.size())
        return QJsonValue(QJsonValue::Undefined);
    return row.at(it.value());
}

QString cellText(const QJsonValue &cell)
{
    if (cell.isString())
        return cell.toString();
    if (cell.isDouble()) {
        const double d = cell.toDouble();
        // Integral values below 9e15 in magnitude print without a fraction, so 3.0 gives "3";
        // others use 17 significant digits, so 0.1 gives "0.10000000000000001".
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    return QString();
}

int cellInt(const QJsonValue &cell, int defaultValue)
{
    if (cell.isDouble()) {
        const double d = cell.toDouble();
        // Only integral values inside int range convert: 2.5 and 3e9 both give defaultValue.
        if (std::isfinite(d) && std::trunc(d) == d && d >= std::numeric_limits<int>::min()
            && d <= std::numeric_limits<int>::max())
            return static_cast<int>(d);
        return defaultValue;
    }
    if (cell.isString()) {
        bool ok = false;
        // Spaces around the digits are allowed: " 42 " gives 42, while "4.2" or "" gives
        // defaultValue.
        const int value = cell.toString().trimmed().toInt(&ok, 10);
        return ok ? value : defaultValue;
    }
    return defaultValue;
}

bool forEachTableRow(const QString &path, const QStringList &required,
                     const std::function<void(const YTableRow &)> &visit)
{
    YTableColumns columns;
    QJsonArray rows;
    if (!readTable(path, columns, rows) || !hasColumns(columns, required))
        return false;
    // A row that is not an array becomes an empty one, so every cell in it reads as undefined; the
    // YTableRow refers to locals and is valid only during visit.
    for (const QJsonValue &value : qAsConst(rows)) {
        if (value.isNull())
            continue;
        const QJsonArray cells = value.toArray();
        visit(YTableRow(cells, columns));
    }
    return true;
}

bool cellBool(const QJsonValue &cell, bool defaultValue)
{
    return cell.isBool() ? cell.toBool() : defaultValue;
}
