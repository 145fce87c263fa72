/*
 * Keeps result-code names and texts in four code-keyed hashes that the loaders fill through
 * setEntry, adding and replacing entries but never clearing them. text picks a hash by language
 * index and prefers a non-empty table text. Otherwise it falls back to a built-in, translated text
 * for live SDK codes. statusText and logStatus query the shared instance with the language from
 * YGlobalConfig.
 */
#include "YReturnStatus.h"
#include "YSingleton.h"

#include "YGlobalConfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Cell of a row as text: a missing index (short row) or a non-string cell, such as an unquoted
// number, gives an empty string.
QString element(const QJsonArray &row, int index)
{
    const QJsonValue v = row.at(index);
    return v.isString() ? v.toString() : QString();
}

// The live SDK's error codes reach the same boxes as the server's states but are in
// no status table: without these a failed open showed an empty box.
struct SdkText
{
    int code;
    const char *text;
};
// Searched linearly by sdkText; the texts are only marked for translation here and translated at
// lookup, so they follow the installed translator.
constexpr SdkText SdkTexts[] = {
    {8001, QT_TRANSLATE_NOOP("YReturnStatus", "直播服务参数错误")},
    {8002, QT_TRANSLATE_NOOP("YReturnStatus", "直播服务尚未初始化")},
    {8003, QT_TRANSLATE_NOOP("YReturnStatus", "直播服务未登录，请稍后重试")},
    {8004, QT_TRANSLATE_NOOP("YReturnStatus", "直播服务签名无效或已过期，请重新登录")},
    {8010, QT_TRANSLATE_NOOP("YReturnStatus", "已在直播房间中")},
    {8011, QT_TRANSLATE_NOOP("YReturnStatus", "尚未进入该直播间")},
    {8024, QT_TRANSLATE_NOOP("YReturnStatus", "不在直播房间中")},
    {8030, QT_TRANSLATE_NOOP("YReturnStatus", "当前角色没有此权限")},
    {8040, QT_TRANSLATE_NOOP("YReturnStatus", "消息过长")},
    {8041, QT_TRANSLATE_NOOP("YReturnStatus", "消息内容为空")},
    {8042, QT_TRANSLATE_NOOP("YReturnStatus", "你已被禁言")},
    {8050, QT_TRANSLATE_NOOP("YReturnStatus", "无法连接直播服务器")},
    {8051, QT_TRANSLATE_NOOP("YReturnStatus", "直播服务器响应超时")},
    {8052, QT_TRANSLATE_NOOP("YReturnStatus", "账号已在其他设备上登录直播服务")},
    {8053, QT_TRANSLATE_NOOP("YReturnStatus", "直播房间已被结束")},
    {8054, QT_TRANSLATE_NOOP("YReturnStatus", "直播服务器应答异常")},
    {8060, QT_TRANSLATE_NOOP("YReturnStatus", "直播服务正忙，请稍后重试")},
    {8070, QT_TRANSLATE_NOOP("YReturnStatus", "无法打开设备")},
};

QString sdkText(int code)
{
    for (const SdkText &entry : SdkTexts)
        if (entry.code == code)
            return QCoreApplication::translate("YReturnStatus", entry.text);
    return QString();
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
    // An absent member reads as undefined rather than null, so it passes this check and gives an
    // empty list; the call then returns true with nothing stored, and only a JSON null value
    // fails.
    const QJsonValue values = doc.object().value(QStringLiteral("values"));
    if (values.isNull())
        return false;
    const QJsonArray rows = values.toArray();
    for (const QJsonValue &item : rows) {
        if (item.isNull())
            continue;
        const QJsonArray row = item.toArray();
        bool ok = false;
        // Codes must be quoted decimals: ["1", ...] stores code 1, while an unquoted [1, ...]
        // gives empty cell text, fails the parse and is skipped.
        const int code = element(row, 0).toInt(&ok, 10);
        if (!ok)
            continue;
        setEntry(code, element(row, 1), element(row, 2), element(row, 3), element(row, 4));
    }
    qDebug() << "ResultStatus.json加载完毕";
    return true;
}

// Writes all four hashes, so every stored code has a possibly empty entry in each column; a
// repeated code overwrites all four.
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
    // Checked before the language switch, so this fixed text comes back for every index, including
    // indexes outside 0 to 2.
    if (code == NetworkErrorCode)
        return QStringLiteral("网络错误");
    const QHash<int, QString> *texts = nullptr;
    switch (languageIndex) {
    case 0:
        texts = &m_zhTexts;
        break;
    case 1:
        texts = &m_twTexts;
        break;
    case 2:
        texts = &m_enTexts;
        break;
    default:
        return {};
    }
    // A table entry wins; the live SDK's codes have built-in texts in the window's language.
    const auto found = texts->constFind(code);
    // An entry stored with empty text counts as absent: for code 8050 with an empty zh cell, index
    // 0 returns the translated built-in text instead.
    if (found != texts->constEnd() && !found->isEmpty())
        return *found;
    return sdkText(code);
}

QString statusText(int code)
{
    return YReturnStatus::instance()->text(code, YGlobalConfig::instance()->language());
}

QString logStatus(int code)
{
    const QString text = statusText(code);
    qWarning().noquote() << QStringLiteral("state == %1 %2").arg(QString::number(code), text);
    return text;
}
