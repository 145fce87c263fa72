/*
 * Fills the pretty-number and badge-icon tables of YCuteNumberMgr from downloaded data tables and
 * keeps the icon files cached. loadNumbers and loadIcons each hand a column list and a per-row
 * callback to forEachTableRow and return its result. downloadIcons works from whatever loadIcons
 * has put into m_icons, so it has to run after it. The single instance comes from YSingleton and
 * is destroyed through it.
 */
#include "YCuteNumberMgr.h"
#include "YSingleton.h"

#include "YGlobalConfig.h"
#include "YPathSafety.h"
#include "YPictureGuard.h"
#include "YTableReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>

YCuteNumberMgr *YCuteNumberMgr::instance()
{
    return YSingleton<YCuteNumberMgr>::instance();
}

void YCuteNumberMgr::destroyInstance()
{
    YSingleton<YCuteNumberMgr>::destroy();
}

bool YCuteNumberMgr::loadNumbers(const QString &path)
{
    // Read once, so every row of one load is compared against the same moment; tests can pin it
    // with setClockForTesting.
    const QDateTime current = now();
    return forEachTableRow(
        path,
        {"cutenumber", "cutetypeid", "datatype", "endtime", "id", "istimerange",
         "operatorloginname", "sociatynumber", "starttime", "type", "updatetime"},
        [this, &current](const YTableRow &row) {
            YCuteNumberInfo info;
            info.cutenumber = row.text(QStringLiteral("cutenumber"));
            info.cutetypeid = row.text(QStringLiteral("cutetypeid"));
            info.sociatynumber = row.text(QStringLiteral("sociatynumber"));
            info.datatype = QString::number(row.integer(QStringLiteral("datatype")));
            // Rows without a usable end time are numbers without a time limit.
            const QDateTime end = QDateTime::fromString(row.text(QStringLiteral("endtime")),
                                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Only ends strictly before now are dropped; a dropped row leaves in place any entry
            // an earlier load put under the same key.
            if (end.isValid() && end < current)
                return;
            // Keyed by sociatynumber; a later row with the same value replaces the earlier one.
            m_numbers.insert(info.sociatynumber, info);
        });
}

bool YCuteNumberMgr::loadIcons(const QString &path)
{
    const QString iconDir = YGlobalConfig::instance()->value(QStringLiteral("iconDir"));
    return forEachTableRow(path, {"alterdatetime", "icon", "id", "type"},
                           [this, &iconDir](const YTableRow &row) {
        YCuteIconInfo icon;
        // The numeric id is turned back into text so it can name the cached file, e.g. 7 gives
        // <iconDir>/7.png.
        icon.id = QString::number(row.integer(QStringLiteral("id")));
        if (!isSafeFileId(icon.id)) {
            qWarning().noquote() << QStringLiteral("靓号Icon id不是合法文件名:") << icon.id;
            return;
        }
        icon.iconUrl = row.text(QStringLiteral("icon"));
        icon.localPath = QStringLiteral("%1/%2.png").arg(iconDir, icon.id);
        m_icons.insert(icon.id, icon);
    });
}

void YCuteNumberMgr::downloadIcons()
{
    const QString iconDir = YGlobalConfig::instance()->value(QStringLiteral("iconDir"));
    if (!iconDir.isEmpty())
        QDir().mkpath(iconDir);

    for (const YCuteIconInfo &icon : qAsConst(m_icons)) {
        const QString path = icon.localPath;
        // Refused bytes remove the old file too; when the host cannot be reached, the
        // file cached before is checked instead, since an older version kept anything.
        YPictureGuard::fetchToCache(this, icon.iconUrl, path, [this, path](const YPictureGuard::Result &result) {
            if (result.verdict == YPictureGuard::Verdict::Missing && QFile::exists(path))
                YPictureGuard::checkCacheFileLater(this, path, {});
        });
    }
}
