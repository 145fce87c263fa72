#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QByteArray;
class QTranslator;

template <typename T>
class YSingleton;

// Process-wide settings: a flat map of string values read once from
// Config/GlobalConfig.json, plus a few values the sign-in stores at run time.
// GUI thread only.
class YGlobalConfig final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YGlobalConfig)
    friend class YSingleton<YGlobalConfig>;

public:
    static YGlobalConfig *instance();
    // Removes the installed translators and frees the singleton; the next
    // instance() starts empty. The program never calls it; tests and tools may.
    static void destroyInstance();

    // Missing or broken files leave the stored values untouched.
    void load(const QString &path);
    void loadData(const QByteArray &json);

    QString value(const QString &key) const;
    void setValue(const QString &key, const QString &value);
    // Boolean settings are the exact, case-sensitive text "true".
    bool flag(const QString &key) const;

    // 0 "zh_cn", 1 "tw_cn", 2 anything else (also empty).
    int language() const;

    // Installs every file of the folder "Translation" whose name contains the
    // "Language" value; false only when "Language" is empty.
    bool loadTranslations();
    int translatorCount() const { return m_translators.size(); }

private:
    YGlobalConfig() = default;
    ~YGlobalConfig() override;

    QHash<QString, QString> m_values;
    QList<QTranslator *> m_translators;
};
