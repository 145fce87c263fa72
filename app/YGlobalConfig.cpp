#include "YGlobalConfig.h"
#include "YSingleton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>

YGlobalConfig *YGlobalConfig::instance()
{
    return YSingleton<YGlobalConfig>::instance();
}

void YGlobalConfig::destroyInstance()
{
    YSingleton<YGlobalConfig>::destroy();
}

YGlobalConfig::~YGlobalConfig()
{
    for (QTranslator *translator : qAsConst(m_translators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void YGlobalConfig::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    loadData(file.readAll());
}

void YGlobalConfig::loadData(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (doc.isNull())
        return;
    const QJsonObject object = doc.object();
    // QJsonObject keeps one member per key (the later one), so a key given
    // twice ends up with its last value.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        m_values.insert(it.key(), it.value().isString() ? it.value().toString() : QString());
}

QString YGlobalConfig::value(const QString &key) const
{
    return m_values.value(key);
}

void YGlobalConfig::setValue(const QString &key, const QString &value)
{
    m_values.insert(key, value);
}

bool YGlobalConfig::flag(const QString &key) const
{
    return value(key) == QLatin1String("true");
}

int YGlobalConfig::language() const
{
    const QString code = value(QStringLiteral("Language"));
    if (code == QLatin1String("zh_cn"))
        return 0;
    if (code == QLatin1String("tw_cn"))
        return 1;
    return 2;
}

bool YGlobalConfig::loadTranslations()
{
    const QString code = value(QStringLiteral("Language"));
    if (code.isEmpty())
        return false;
    const QString folder = value(QStringLiteral("TransLationFileDir"));

    // Names come from the fixed folder, files from the configured one; both
    // normally name the same folder.
    const QStringList entries = QDir(QStringLiteral("Translation"))
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot,
                                               QDir::Unsorted);
    for (const QString &entry : entries) {
        if (!entry.contains(code, Qt::CaseInsensitive))
            continue;
        auto *translator = new QTranslator;
        if (!translator->load(folder + QLatin1Char('/') + entry)) {
            qWarning() << "翻译文件加载失败";
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        m_translators.append(translator);
    }
    return true;
}
