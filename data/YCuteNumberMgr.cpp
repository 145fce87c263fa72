#include "YCuteNumberMgr.h"

#include "YFileUtil.h"
#include "YGlobalConfig.h"
#include "YHttpComm.h"
#include "YPathSafety.h"
#include "YTableReader.h"

#include <QDebug>
#include <QDir>
#include <QUrl>

namespace {
YCuteNumberMgr *g_instance = nullptr;
}

YCuteNumberMgr *YCuteNumberMgr::instance()
{
    if (!g_instance)
        g_instance = new YCuteNumberMgr;
    return g_instance;
}

void YCuteNumberMgr::destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

bool YCuteNumberMgr::loadNumbers(const QString &path)
{
    YTableColumns columns;
    QJsonArray rows;
    if (!readTable(path, columns, rows))
        return false;
    if (!hasColumns(columns, {"cutenumber", "cutetypeid", "datatype", "endtime", "id",
                              "istimerange", "operatorloginname", "sociatynumber", "starttime",
                              "type", "updatetime"}))
        return false;

    const QDateTime current = now();
    for (const QJsonValue &value : rows) {
        if (value.isNull())
            continue;
        const QJsonArray row = value.toArray();
        YCuteNumberInfo info;
        info.cutenumber = cellText(tableCell(row, columns, QStringLiteral("cutenumber")));
        info.cutetypeid = cellText(tableCell(row, columns, QStringLiteral("cutetypeid")));
        info.sociatynumber = cellText(tableCell(row, columns, QStringLiteral("sociatynumber")));
        info.datatype =
            QString::number(cellInt(tableCell(row, columns, QStringLiteral("datatype"))));
        // Rows without a usable end time are numbers without a time limit.
        const QDateTime end = QDateTime::fromString(
            cellText(tableCell(row, columns, QStringLiteral("endtime"))),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (end.isValid() && end < current)
            continue;
        m_numbers.insert(info.sociatynumber, info);
    }
    return true;
}

bool YCuteNumberMgr::loadIcons(const QString &path)
{
    YTableColumns columns;
    QJsonArray rows;
    if (!readTable(path, columns, rows))
        return false;
    if (!hasColumns(columns, {"alterdatetime", "icon", "id", "type"}))
        return false;

    const QString iconDir = YGlobalConfig::instance()->value(QStringLiteral("iconDir"));
    for (const QJsonValue &value : rows) {
        if (value.isNull())
            continue;
        const QJsonArray row = value.toArray();
        YCuteIconInfo icon;
        icon.id = QString::number(cellInt(tableCell(row, columns, QStringLiteral("id"))));
        if (!isSafeFileId(icon.id)) {
            qWarning().noquote() << QStringLiteral("靓号Icon id不是合法文件名:") << icon.id;
            continue;
        }
        icon.iconUrl = cellText(tableCell(row, columns, QStringLiteral("icon")));
        icon.localPath = QStringLiteral("%1/%2.png").arg(iconDir, icon.id);
        m_icons.insert(icon.id, icon);
    }
    return true;
}

void YCuteNumberMgr::downloadIcons()
{
    const QString iconDir = YGlobalConfig::instance()->value(QStringLiteral("iconDir"));
    if (!iconDir.isEmpty())
        QDir().mkpath(iconDir);

    for (const YCuteIconInfo &icon : qAsConst(m_icons)) {
        const QString path = icon.localPath;
        YHttpComm::instance()
            ->get(QUrl(icon.iconUrl))
            .then([path](const QByteArray &body) { writeFileAtomically(path, body); })
            .fail([]() {});
    }
}
