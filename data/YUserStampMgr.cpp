#include "YUserStampMgr.h"

#include "YTableReader.h"

#include <QDebug>

namespace {
YUserStampMgr *g_instance = nullptr;
}

YUserStampMgr *YUserStampMgr::instance()
{
    if (!g_instance)
        g_instance = new YUserStampMgr;
    return g_instance;
}

void YUserStampMgr::destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

bool YUserStampMgr::load(const QString &path)
{
    m_stamps.clear();

    YTableColumns columns;
    QJsonArray rows;
    if (!readTable(path, columns, rows))
        return false;
    if (!hasColumns(columns, {"stampId", "name", "grade", "prices"}))
        return false;

    for (const QJsonValue &value : rows) {
        if (value.isNull())
            continue;
        const QJsonArray row = value.toArray();
        YStampInfo stamp;
        stamp.name = cellText(tableCell(row, columns, QStringLiteral("name")));
        stamp.grade = cellInt(tableCell(row, columns, QStringLiteral("grade")));
        // "30-minute price;60-minute price"; a missing part is 0.
        const QString prices = cellText(tableCell(row, columns, QStringLiteral("prices")));
        stamp.price30 = prices.section(QLatin1Char(';'), 0, 0).trimmed().toInt();
        stamp.price60 = prices.section(QLatin1Char(';'), 1, 1).trimmed().toInt();
        m_stamps.insert(cellText(tableCell(row, columns, QStringLiteral("stampId"))), stamp);
    }

    qDebug().noquote() << QStringLiteral("盖章表加载完毕");
    return true;
}
