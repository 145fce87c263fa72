/*
 * Reads the gift table file into a map keyed by gift id, and derives each gift's picture address
 * and cache path from that id. load clears the map and keeps only rows flagged valid; a later row
 * with the same gift id replaces an earlier one. downloadImages walks the map, checks pictures
 * already cached on the picture pool, and fetches the missing ones. The picture address carries
 * the CS_GiftList version from YDataTableMgr, so it ends in -1 until versions have been set.
 */
#include "YGiftListMgr.h"
#include "YSingleton.h"

#include "YDataTableMgr.h"
#include "YFileUtil.h"
#include "YGlobalConfig.h"
#include "YPictureGuard.h"
#include "YTableReader.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>

YGiftListMgr *YGiftListMgr::instance()
{
    return YSingleton<YGiftListMgr>::instance();
}

void YGiftListMgr::destroyInstance()
{
    YSingleton<YGiftListMgr>::destroy();
}

bool YGiftListMgr::load(const QString &path)
{
    m_gifts.clear();

    // Only seven of these sixteen columns are read below; listing the rest makes a file that lacks
    // any of them fail the load.
    static const QStringList required{
        "alterdatetime", "animationname", "descs", "duration", "endtime", "giftid",
        "giftlabelid", "giftname", "gifttype", "id", "pranktype", "price", "sequenceid",
        "showarea", "starttime", "valid"};
    const bool ok = forEachTableRow(path, required, [this](const YTableRow &row) {
        // Rows not flagged valid are skipped entirely, so their ids never appear in the map.
        if (!row.flag(QStringLiteral("valid")))
            return;
        YGiftInfo gift;
        const QDateTime end = QDateTime::fromString(row.text(QStringLiteral("endtime")),
                                                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // An end time that does not match the pattern exactly, including its seconds, leaves
        // endtime at 0.
        if (end.isValid())
            gift.endtime = static_cast<int>(static_cast<quint32>(end.toSecsSinceEpoch()));
        gift.giftid = row.text(QStringLiteral("giftid"));
        gift.giftname = row.text(QStringLiteral("giftname"));
        gift.gifttype = row.integer(QStringLiteral("gifttype"));
        gift.pranktype = row.integer(QStringLiteral("pranktype"));
        gift.price = row.integer(QStringLiteral("price"));
        m_gifts.insert(gift.giftid, gift);
    });
    if (!ok)
        return false;

    qDebug().noquote() << QStringLiteral("GiftList.json加载完毕");
    return true;
}

QString YGiftListMgr::imageUrl(const QString &giftId) const
{
    // Asks the host for a 138 x 138 view, with the table version appended after '&'.
    return QStringLiteral("%1/app/logo/gift/%2?imageView2/0/w/138/h/138&%3")
        .arg(YGlobalConfig::instance()->value(QStringLiteral("cloudRes")), giftId,
             QString::number(YDataTableMgr::instance()->version(QStringLiteral("CS_GiftList"))));
}

QString YGiftListMgr::imagePath(const QString &giftId) const
{
    // Named by the address, so a new table version gives new picture files.
    return YGlobalConfig::instance()->value(QStringLiteral("giftDir")) + QLatin1Char('/')
        + md5Upper(imageUrl(giftId));
}

void YGiftListMgr::downloadImages()
{
    const QString dir = YGlobalConfig::instance()->value(QStringLiteral("giftDir"));
    // An empty giftDir is not created, and the loop still runs with paths built from it.
    if (!dir.isEmpty())
        QDir().mkpath(dir);

    for (auto it = m_gifts.cbegin(); it != m_gifts.cend(); ++it) {
        const QString path = imagePath(it.key());
        const QString url = imageUrl(it.key());
        if (QFile::exists(path)) {
            // An older version cached whatever arrived: a refused file is removed and
            // fetched again, before any window reads it.
            YPictureGuard::checkCacheFileLater(this, path, [this, url, path](const YPictureGuard::Result &result) {
                if (result.refused())
                    YPictureGuard::fetchToCache(this, url, path);
            });
            continue;
        }
        // A missing file is fetched directly; fetchToCache writes it only when the bytes pass the
        // picture checks.
        YPictureGuard::fetchToCache(this, url, path);
    }
}
