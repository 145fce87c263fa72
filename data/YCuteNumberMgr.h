#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

struct YCuteNumberInfo
{
    QString cutenumber;
    QString cutetypeid;
    QString datatype;
    QString sociatynumber;
};

struct YCuteIconInfo
{
    QString id;
    QString name; // always empty; the table carries no name
    QString localPath;
    QString iconUrl;
};

template <typename T>
class YSingleton;

// Pretty numbers shown instead of a user's id ("CS_CuteNumberManager") and the badge
// icons of their types ("CS_CuteNumber"), with the icon cache. Both maps only grow or
// get overwritten across loads.
class YCuteNumberMgr final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YCuteNumberMgr)
    friend class YSingleton<YCuteNumberMgr>;

public:
    static YCuteNumberMgr *instance();
    static void destroyInstance();

    bool loadNumbers(const QString &path);
    bool loadIcons(const QString &path);
    // Fetches every icon again; nothing waits for it.
    void downloadIcons();

    bool hasCuteNumber(const QString &userId) const { return m_numbers.contains(userId); }
    YCuteNumberInfo cuteNumber(const QString &userId) const { return m_numbers.value(userId); }
    YCuteIconInfo cuteIcon(const QString &typeId) const { return m_icons.value(typeId); }
    const QHash<QString, YCuteNumberInfo> &numbers() const { return m_numbers; }
    const QHash<QString, YCuteIconInfo> &icons() const { return m_icons; }

    // Tests pin "now" to check expiry; an empty function restores the wall clock.
    void setClockForTesting(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    YCuteNumberMgr() = default;
    ~YCuteNumberMgr() override = default;

    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    QHash<QString, YCuteNumberInfo> m_numbers;
    QHash<QString, YCuteIconInfo> m_icons;
    std::function<QDateTime()> m_clock;
};
