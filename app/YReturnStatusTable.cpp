#include "YReturnStatus.h"
#include "YTableReader.h"

// The downloaded "ResultStatus" table: columns are found by name, so their order is free.
bool YReturnStatus::loadTable(const QString &path)
{
    const QStringList required{QStringLiteral("status"), QStringLiteral("name"),
                               QStringLiteral("zh_cn"), QStringLiteral("tw_cn"),
                               QStringLiteral("en")};
    return forEachTableRow(path, required, [this](const YTableRow &row) {
        // A code that is not a number lands on 0, as the table has always been read.
        const int code = row.text(QStringLiteral("status")).toInt();
        setEntry(code, row.text(QStringLiteral("name")), row.text(QStringLiteral("zh_cn")),
                 row.text(QStringLiteral("tw_cn")), row.text(QStringLiteral("en")));
    });
}
