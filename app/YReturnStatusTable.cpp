#include "YReturnStatus.h"
#include "YTableReader.h"

// The downloaded "ResultStatus" table: columns are found by name, so their order is free.
bool YReturnStatus::loadTable(const QString &path)
{
    YTableColumns columns;
    QJsonArray rows;
    if (!readTable(path, columns, rows))
        return false;

    const QStringList required{QStringLiteral("status"), QStringLiteral("name"),
                               QStringLiteral("zh_cn"), QStringLiteral("tw_cn"),
                               QStringLiteral("en")};
    if (!hasColumns(columns, required))
        return false;

    for (const QJsonValue &value : rows) {
        if (value.isNull())
            continue;
        const QJsonArray row = value.toArray();
        // A code that is not a number lands on 0, as the table has always been read.
        const int code = cellText(tableCell(row, columns, QStringLiteral("status"))).toInt();
        setEntry(code, cellText(tableCell(row, columns, QStringLiteral("name"))),
                 cellText(tableCell(row, columns, QStringLiteral("zh_cn"))),
                 cellText(tableCell(row, columns, QStringLiteral("tw_cn"))),
                 cellText(tableCell(row, columns, QStringLiteral("en"))));
    }
    return true;
}
