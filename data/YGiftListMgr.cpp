#include "YGiftListMgr.h"

#include "YDataTableMgr.h"
#include "YFileUtil.h"
#include "YGlobalConfig.h"
#include "YHttpComm.h"
#include "YTableReader.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace {
YGiftListMgr *g_instance = nullptr;
}

YGiftListMgr *YGiftListMgr::instance()
{
    if (!g_instance)
        g_instance = new YGiftListMgr;
    return g_instance;
}

void YGiftListMgr::destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

bool YGiftListMgr::load(const QString &path)
{
    m_gifts.clear();

    YTableColumns columns;
    QJsonArray rows;
    if (!readTable(path, columns, rows))
        return false;
    static const QStringList required{
        "alterdatetime", "animationname", "descs", "duration", "endtime", "giftid",
        "giftlabelid", "giftname", "gifttype", "id", "pranktype", "price", "sequenceid",
        "showarea", "starttime", "valid"};
    if (!hasColumns(columns, required))
        return false;

    for (const QJsonValue &value : rows) {
        if (value.isNull())
            continue;
        const QJsonArray row = value.toArray();
        if (!cellBool(tableCell(row, columns, QStringLiteral("valid"))))
            continue;

        YGiftInfo gift;
        const QDateTime end = QDateTime::fromString(
            cellText(tableCell(row, columns, QStringLiteral("endtime"))),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (end.isValid())
            gift.endtime = static_cast<int>(static_cast<quint32>(end.toSecsSinceEpoch()));
        gift.giftid = cellText(tableCell(row, columns, QStringLiteral("giftid")));
        gift.giftname = cellText(tableCell(row, columns, QStringLiteral("giftname")));
        gift.gifttype = cellInt(tableCell(row, columns, QStringLiteral("gifttype")));
        gift.pranktype = cellInt(tableCell(row, columns, QStringLiteral("pranktype")));
        gift.price = cellInt(tableCell(row, columns, QStringLiteral("price")));
        m_gifts.insert(gift.giftid, gift);
    }

    qDebug().noquote() << QStringLiteral("GiftList.json加载完毕");
    return true;
}

QString YGiftListMgr::imageUrl(const QString &giftId) const
{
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
    if (!dir.isEmpty())
        QDir().mkpath(dir);

    for (auto it = m_gifts.cbegin(); it != m_gifts.cend(); ++it) {
        const QString path = imagePath(it.key());
        if (QFile::exists(path))
            continue;
        YHttpComm::instance()
            ->get(QUrl(imageUrl(it.key())))
            .then([path](const QByteArray &body) { writeFileAtomically(path, body); })
            .fail([]() {});
    }
}
