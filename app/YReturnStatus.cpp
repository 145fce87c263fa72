#include "YReturnStatus.h"
#include "YSingleton.h"

#include "YGlobalConfig.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString element(const QJsonArray &row, int index)
{
    const QJsonValue v = row.at(index);
    return v.isString() ? v.toString() : QString();
}
} // namespace

QSharedPointer<YReturnStatus> YReturnStatus::instance()
{
    return YSingleton<YReturnStatus>::shared();
}

void YReturnStatus::destroyInstance()
{
    YSingleton<YReturnStatus>::destroy();
}

bool YReturnStatus::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray data = file.readAll();
    file.close();
    return loadData(data);
}

bool YReturnStatus::loadData(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (doc.isNull())
        return false;
    const QJsonValue values = doc.object().value(QStringLiteral("values"));
    if (values.isNull())
        return false;
    const QJsonArray rows = values.toArray();
    for (const QJsonValue &item : rows) {
        if (item.isNull())
            continue;
        const QJsonArray row = item.toArray();
        bool ok = false;
        const int code = element(row, 0).toInt(&ok, 10);
        if (!ok)
            continue;
        setEntry(code, element(row, 1), element(row, 2), element(row, 3), element(row, 4));
    }
    qDebug() << "ResultStatus.json加载完毕";
    return true;
}

void YReturnStatus::setEntry(int code, const QString &name, const QString &zh, const QString &tw,
                             const QString &en)
{
    m_names.insert(code, name);
    m_zhTexts.insert(code, zh);
    m_twTexts.insert(code, tw);
    m_enTexts.insert(code, en);
}

QString YReturnStatus::text(int code, int languageIndex) const
{
    if (code == NetworkErrorCode)
        return QStringLiteral("网络错误");
    switch (languageIndex) {
    case 0:
        return m_zhTexts.value(code);
    case 1:
        return m_twTexts.value(code);
    case 2:
        return m_enTexts.value(code);
    default:
        return {};
    }
}

QString statusText(int code)
{
    const QString text = YReturnStatus::instance()->text(code, YGlobalConfig::instance()->language());
    qWarning().noquote() << QStringLiteral("state == %1 %2").arg(QString::number(code), text);
    return text;
}
