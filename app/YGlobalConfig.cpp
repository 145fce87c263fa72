/*
 * Keeps process-wide settings as a hash of string values. load() or loadData() fill it from JSON,
 * loadOverrides() lays a user file over it, and placeDownloadFolders() rewrites the download
 * folder values. Problems found while reading do not stop anything: loading records a file state
 * plus lists of wrong-typed and missing keys, and loadProblems() turns these and any override
 * problem into translated text for the user, ending with whether sign-in is possible.
 * loadOverrides() redoes the missing-key check only when load found a sound file, so it belongs
 * after load. Translators installed by loadTranslations() are owned here and removed when the
 * object is destroyed.
 */
#include "YGlobalConfig.h"
#include "YSingleton.h"
#include "YUserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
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
    // Each translator is removed from the application before it is deleted, so the application
    // never keeps a pointer to a freed translator.
    for (QTranslator *translator : qAsConst(m_translators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

namespace {

// Every text setting the program reads; a value of another JSON type reads as empty.
const char *const TextKeys[] = {
    "console",    "serverRoot", "protoKey",     "dumpTest",       "autoUpdate",     "appCast",
    "Language",   "TransLationFileDir", "tencentAppId", "tencentAppType", "yantoRes", "dataTableDir",
    "giftDir",    "cloudRes",   "iconDir",      "uidir",          "userPath",       "defautLogo",
    "logoCircleMask",
};

// Settings without which some part of the program cannot work. The switches mean
// "false" when absent and "Language" may be empty (no translation).
const char *const NeededKeys[] = {
    "serverRoot", "protoKey", "tencentAppId", "tencentAppType", "yantoRes", "cloudRes", "dataTableDir",
    "giftDir",    "iconDir",  "userPath",     "uidir",          "defautLogo", "logoCircleMask",
};

// The folders downloads are cached in; the program writes into them.
const char *const DownloadFolderKeys[] = {"dataTableDir", "giftDir", "iconDir", "userPath"};

} // namespace

void YGlobalConfig::load(const QString &path)
{
    // The path is stored before any check, so shownPath() names the file even when it is missing
    // or unreadable.
    m_path = path;
    // Only the problem lists are reset; m_values keeps earlier entries, and a later load adds to
    // them and overwrites them.
    m_wrongTypeKeys.clear();
    m_missingKeys.clear();
    QFile file(path);
    if (!file.exists()) {
        m_fileState = FileState::Missing;
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_fileState = FileState::Unreadable;
        m_readError = file.errorString();
        return;
    }
    loadData(file.readAll());
}

void YGlobalConfig::loadData(const QByteArray &json)
{
    m_wrongTypeKeys.clear();
    m_missingKeys.clear();
    // Whitespace-only content counts as Empty and never reaches the parser.
    if (json.trimmed().isEmpty()) {
        m_fileState = FileState::Empty;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull()) {
        m_fileState = FileState::NotJson;
        // Qt's offset lies just past the character it could not take.
        const QByteArray before = json.left(qBound(0, error.offset - 1, json.size()));
        const int lineStart = before.lastIndexOf('\n') + 1;
        m_errorLine = before.count('\n') + 1;
        m_errorColumn = QString::fromUtf8(before.mid(lineStart)).size() + 1;
        return;
    }
    if (!doc.isObject()) {
        m_fileState = FileState::NotObject;
        return;
    }
    // Non-text values are stored as empty strings, so a number 5 reads as "", and a boolean true
    // makes flag() false.
    m_fileState = FileState::Sound;
    const QJsonObject object = doc.object();
    // QJsonObject keeps one member per key (the later one), so a key given
    // twice ends up with its last value.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        m_values.insert(it.key(), it.value().isString() ? it.value().toString() : QString());

    for (const char *key : TextKeys) {
        const QString name = QString::fromLatin1(key);
        // Only present keys of the wrong type are listed; a key that is absent is left to
        // findMissingKeys().
        if (object.contains(name) && !object.value(name).isString())
            m_wrongTypeKeys << name;
    }
    findMissingKeys();
}

void YGlobalConfig::findMissingKeys()
{
    QStringList needed;
    for (const char *key : NeededKeys)
        needed << QString::fromLatin1(key);
    // Needed only when the switch is exactly "true".
    if (flag(QStringLiteral("autoUpdate")))
        needed << QStringLiteral("appCast");
    if (!value(QStringLiteral("Language")).isEmpty())
        needed << QStringLiteral("TransLationFileDir");
    m_missingKeys.clear();
    for (const QString &name : qAsConst(needed)) {
        // Wrong-typed keys are excluded here because they are already listed once in
        // m_wrongTypeKeys.
        if (value(name).isEmpty() && !m_wrongTypeKeys.contains(name))
            m_missingKeys << name;
    }
}

void YGlobalConfig::loadOverrides(const QString &path)
{
    m_overrideProblem.clear();
    QFile file(path);
    if (!file.exists())
        return;
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_overrideProblem = tr("无法读取配置文件“%1”：%2").arg(shown, file.errorString());
        return;
    }
    // No parse error details are kept: a parse failure and valid JSON that is not an object get
    // the same message.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        m_overrideProblem = tr("配置文件“%1”已损坏：内容应是一个 JSON 对象（{ ... }）。").arg(shown);
        return;
    }
    const QJsonObject object = doc.object();
    QStringList wrongType;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // A value of the wrong type overrides nothing: the default still works.
        if (!it.value().isString()) {
            wrongType << it.key();
            continue;
        }
        m_values.insert(it.key(), it.value().toString());
        // A text override repairs a key the main file gave with the wrong type, so it no longer
        // counts as a problem.
        m_wrongTypeKeys.removeAll(it.key());
    }
    // In any other state the state message already covers the file, and the missing list stays
    // empty.
    if (m_fileState == FileState::Sound)
        findMissingKeys();
    // Set only when something overrode nothing; a file that is read but fully ignored still leaves
    // an empty problem.
    if (!wrongType.isEmpty())
        m_overrideProblem = QStringList{tr("配置文件“%1”有误：").arg(shown),
                                        tr("以下设置的值应为带双引号的文本：%1").arg(wrongType.join(QStringLiteral(", ")))}
                                .join(QLatin1Char('\n'));
}

void YGlobalConfig::placeDownloadFolders()
{
    for (const char *key : DownloadFolderKeys) {
        const QString name = QString::fromLatin1(key);
        const QString folder = value(name);
        // Empty values are left empty; each value that is set is replaced with the path
        // YUserFolders gives for it under the cache kind.
        if (!folder.isEmpty())
            m_values.insert(name, YUserFolders::place(YUserFolders::Kind::Cache, folder));
    }
}

QString YGlobalConfig::shownPath() const
{
    // The fallback path is shown only when nothing has been loaded.
    return QDir::toNativeSeparators(QFileInfo(m_path.isEmpty() ? QStringLiteral("Config/GlobalConfig.json") : m_path)
                                        .absoluteFilePath());
}

QString YGlobalConfig::loadProblems() const
{
    const QString file = shownPath();
    QStringList lines;
    if (!m_overrideProblem.isEmpty())
        lines << m_overrideProblem;
    switch (m_fileState) {
    // Only the override problem, if any, is returned, without the closing line about signing in.
    case FileState::NotLoaded:
        return lines.join(QLatin1Char('\n'));
    case FileState::Sound:
        if (m_wrongTypeKeys.isEmpty() && m_missingKeys.isEmpty()) {
            if (lines.isEmpty())
                return {};
            // A sound file with only an override problem still gets the closing line.
            break;
        }
        lines << tr("配置文件“%1”有误：").arg(file);
        if (!m_wrongTypeKeys.isEmpty())
            lines << tr("以下设置的值应为带双引号的文本：%1").arg(m_wrongTypeKeys.join(QStringLiteral(", ")));
        if (!m_missingKeys.isEmpty())
            lines << tr("以下设置缺失或为空：%1").arg(m_missingKeys.join(QStringLiteral(", ")));
        break;
    case FileState::Missing:
        lines << tr("找不到配置文件“%1”。").arg(file);
        break;
    case FileState::Unreadable:
        lines << tr("无法读取配置文件“%1”：%2").arg(file, m_readError);
        break;
    case FileState::Empty:
        lines << tr("配置文件“%1”是空的。").arg(file);
        break;
    case FileState::NotJson:
        lines << tr("配置文件“%1”已损坏：第 %2 行第 %3 列处不是有效的 JSON。")
                     .arg(file, QString::number(m_errorLine), QString::number(m_errorColumn));
        break;
    case FileState::NotObject:
        lines << tr("配置文件“%1”已损坏：内容应是一个 JSON 对象（{ ... }）。").arg(file);
        break;
    }
    // The closing line depends only on serverRoot and protoKey, not on the other missing keys.
    lines << (signInBlocker().isEmpty() ? tr("程序将继续运行，但依赖这些设置的功能可能无法使用。")
                                        : tr("修复或重新安装之前无法登录。"));
    return lines.join(QLatin1Char('\n'));
}

QString YGlobalConfig::signInBlocker() const
{
    QStringList empty;
    // A key that is absent, empty or of the wrong type (stored as "") blocks sign-in equally.
    for (const QString &key : {QStringLiteral("serverRoot"), QStringLiteral("protoKey")}) {
        if (value(key).isEmpty())
            empty << key;
    }
    if (empty.isEmpty())
        return {};
    return tr("无法登录：配置文件“%1”中缺少设置 %2。请修复该文件或重新安装程序。")
        .arg(shownPath(), empty.join(QStringLiteral(", ")));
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
    // Case-sensitive: "True" or "1" read as false.
    return value(key) == QLatin1String("true");
}

QStringList YGlobalConfig::unwritableFolders() const
{
    // The config and log folders are always checked, whatever the settings name.
    QStringList folders{YUserFolders::place(YUserFolders::Kind::Config, QStringLiteral(".")),
                        YUserFolders::place(YUserFolders::Kind::Data, QStringLiteral("log"))};
    for (const char *key : DownloadFolderKeys) {
        const QString folder = value(QString::fromLatin1(key));
        if (!folder.isEmpty())
            folders << folder;
    }
    QStringList unwritable;
    for (const QString &folder : qAsConst(folders)) {
        // Paths are made absolute and cleaned before comparison, so "a/../b" and "b" are reported
        // once.
        const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (!unwritable.contains(absolute) && !YUserFolders::canWriteFolder(absolute))
            unwritable << absolute;
    }
    return unwritable;
}

QString YGlobalConfig::unwritableFoldersNotice(const QStringList &folders)
{
    QStringList shown;
    for (const QString &folder : folders)
        shown << QDir::toNativeSeparators(folder);
    return QStringList{tr("以下文件夹无法写入，日志、登录记录、头像和礼物图片将无法保存，部分图片可能无法显示："),
                       shown.join(QLatin1Char('\n')), tr("请检查这些文件夹的权限，或把程序放到可以写入的位置。")}
        .join(QLatin1Char('\n'));
}

int YGlobalConfig::language() const
{
    const QString code = value(QStringLiteral("Language"));
    if (code == QLatin1String("zh_cn"))
        return 0;
    if (code == QLatin1String("tw_cn"))
        return 1;
    // Codes must match exactly, so "zh_CN" also gives 2.
    return 2;
}

bool YGlobalConfig::loadTranslations()
{
    const QString code = value(QStringLiteral("Language"));
    // True is returned even when no file matches or every load fails; translatorCount() tells
    // those cases apart.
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
        // A case-insensitive substring test: a code of "zh_cn" also matches "app_ZH_CN.qm".
        if (!entry.contains(code, Qt::CaseInsensitive))
            continue;
        auto *translator = new QTranslator;
        // The file name comes from the "Translation" listing but is read from TransLationFileDir,
        // which may be empty and then gives a path starting with "/".
        if (!translator->load(folder + QLatin1Char('/') + entry)) {
            qWarning() << "翻译文件加载失败";
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        // Kept so the destructor can remove and delete each translator.
        m_translators.append(translator);
    }
    return true;
}
