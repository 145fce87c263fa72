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

    const bool ok = forEachTableRow(path, {"stampId", "name", "grade", "prices"},
                                    [this](const YTableRow &row) {
        YStampInfo stamp;
        stamp.name = row.text(QStringLiteral("name"));
        stamp.grade = row.integer(QStringLiteral("grade"));
        // "30-minute price;60-minute price"; a missing part is 0.
        const QString prices = row.text(QStringLiteral("prices"));
        stamp.price30 = prices.section(QLatin1Char(';'), 0, 0).trimmed().toInt();
        stamp.price60 = prices.section(QLatin1Char(';'), 1, 1).trimmed().toInt();
        m_stamps.insert(row.text(QStringLiteral("stampId")), stamp);
    });
    if (!ok)
        return false;

    qDebug().noquote() << QStringLiteral("盖章表加载完毕");
    return true;
}
