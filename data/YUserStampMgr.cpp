/*
 * Fills the singleton's stamp map from a table file, one entry per row, keyed by the stamp id as
 * text; instance and destroyInstance leave the single object's lifetime to YSingleton.
 */
#include "YUserStampMgr.h"
#include "YSingleton.h"

#include "YTableReader.h"

#include <QDebug>

YUserStampMgr *YUserStampMgr::instance()
{
    return YSingleton<YUserStampMgr>::instance();
}

void YUserStampMgr::destroyInstance()
{
    YSingleton<YUserStampMgr>::destroy();
}

bool YUserStampMgr::load(const QString &path)
{
    // Cleared first, so a reload never keeps stamps from an earlier file.
    m_stamps.clear();

    const bool ok = forEachTableRow(path, {"stampId", "name", "grade", "prices"},
                                    [this](const YTableRow &row) {
        YStampInfo stamp;
        stamp.name = row.text(QStringLiteral("name"));
        stamp.grade = row.integer(QStringLiteral("grade"));
        // "30-minute price;60-minute price"; a missing part is 0.
        const QString prices = row.text(QStringLiteral("prices"));
        // "12;20" gives 12 and 20; "12" gives 12 and 0, and text that is no number also reads as
        // 0.
        stamp.price30 = prices.section(QLatin1Char(';'), 0, 0).trimmed().toInt();
        stamp.price60 = prices.section(QLatin1Char(';'), 1, 1).trimmed().toInt();
        // A repeated stamp id keeps the later row.
        m_stamps.insert(row.text(QStringLiteral("stampId")), stamp);
    });
    if (!ok)
        return false;

    qDebug().noquote() << QStringLiteral("盖章表加载完毕");
    return true;
}
