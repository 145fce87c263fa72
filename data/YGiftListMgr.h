#pragma once

#include <QHash>
#include <QObject>
#include <QString>

struct YGiftInfo
{
    int gifttype = 0;
    QString giftid;
    int price = 0;
    QString giftname;
    // Seconds since 1970 (UTC), low 32 bits; 0 when the table's text does not parse.
    int endtime = 0;
    int pranktype = 0;
};

template <typename T>
class YSingleton;

// The gifts of the "CS_GiftList" table, keyed by gift id, and their picture cache.
class YGiftListMgr final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YGiftListMgr)
    friend class YSingleton<YGiftListMgr>;

public:
    static YGiftListMgr *instance();
    static void destroyInstance();

    // Rebuilds the map; false (and an empty map) when the file cannot be read or a
    // column is missing.
    bool load(const QString &path);
    // Fetches the pictures that are not cached yet; nothing waits for them.
    void downloadImages();

    const QHash<QString, YGiftInfo> &gifts() const { return m_gifts; }
    YGiftInfo gift(const QString &giftId) const { return m_gifts.value(giftId); }
    QString giftName(const QString &giftId) const { return m_gifts.value(giftId).giftname; }
    QString imageUrl(const QString &giftId) const;
    QString imagePath(const QString &giftId) const;

private:
    YGiftListMgr() = default;
    ~YGiftListMgr() override = default;

    QHash<QString, YGiftInfo> m_gifts;
};
