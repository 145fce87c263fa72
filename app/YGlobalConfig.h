#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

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

    // Missing or broken files leave the stored values untouched; what was wrong
    // is kept for loadProblems().
    void load(const QString &path);
    void loadData(const QByteArray &json);
    // The user's own settings over the defaults load() read, key by key; a
    // missing file changes nothing. Problems join loadProblems().
    void loadOverrides(const QString &path);
    // The folders downloads are cached in, as the program writes them (under the
    // user's cache folder when it runs installed).
    void placeDownloadFolders();

    // What the last load() found wrong with the file, in the current language and
    // naming the file; empty when the file was sound (or nothing was loaded).
    QString loadProblems() const;
    // Why signing in cannot work with these settings (no server or proto-id map
    // named); empty when it can.
    QString signInBlocker() const;

    QString value(const QString &key) const;
    void setValue(const QString &key, const QString &value);
    // Boolean settings are the exact, case-sensitive text "true".
    bool flag(const QString &key) const;

    // The folders the program writes into (the accounts file's, the logs', and
    // the download folders the settings name) that it cannot
    // write, as absolute paths, each once. Nothing is left behind by the check.
    QStringList unwritableFolders() const;
    // What the user is told about them, in the current language.
    static QString unwritableFoldersNotice(const QStringList &folders);

    // 0 "zh_cn", 1 "tw_cn", 2 anything else (also empty).
    int language() const;

    // Installs every file of the folder "Translation" whose name contains the
    // "Language" value; false only when "Language" is empty.
    bool loadTranslations();
    int translatorCount() const { return m_translators.size(); }

private:
    enum class FileState { NotLoaded, Sound, Missing, Unreadable, Empty, NotJson, NotObject };

    YGlobalConfig() = default;
    ~YGlobalConfig() override;
    QString shownPath() const;
    void findMissingKeys();

    QHash<QString, QString> m_values;
    FileState m_fileState = FileState::NotLoaded;
    QString m_path;
    QString m_overrideProblem;
    QString m_readError;
    int m_errorLine = 0;
    int m_errorColumn = 0;
    // Settings the program reads that the file gives as something other than text,
    // and those it needs that the file lacks or leaves empty.
    QStringList m_wrongTypeKeys;
    QStringList m_missingKeys;
    QList<QTranslator *> m_translators;
};
