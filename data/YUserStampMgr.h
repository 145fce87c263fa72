#pragma once

#include <QHash>
#include <QObject>
#include <QString>

struct YStampInfo
{
    QString name;
    int grade = 0;
    int price30 = 0;
    int price60 = 0;
};

template <typename T>
class YSingleton;

// The stamps of the "StampName" table, keyed by stamp id as text.
class YUserStampMgr final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YUserStampMgr)
    friend class YSingleton<YUserStampMgr>;

public:
    static YUserStampMgr *instance();
    static void destroyInstance();

    // Rebuilds the map; false (and an empty map) on an unreadable file or a missing column.
    bool load(const QString &path);

    const QHash<QString, YStampInfo> &stamps() const { return m_stamps; }
    QString stampName(const QString &stampId) const { return m_stamps.value(stampId).name; }
    QString stampName(int stampId) const { return stampName(QString::number(stampId)); }

private:
    YUserStampMgr() = default;
    ~YUserStampMgr() override = default;

    QHash<QString, YStampInfo> m_stamps;
};
