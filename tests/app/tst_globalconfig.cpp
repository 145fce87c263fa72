/*
 * Tests the YGlobalConfig singleton with Qt Test. Each test writes settings files into a temporary
 * folder, which it makes the working directory. It then calls load, loadOverrides or loadData and
 * checks value, flag, language, loadProblems, signInBlocker, unwritableFolders and
 * loadTranslations. init destroys the singleton and moves into the folder. cleanup moves back,
 * destroys the singleton again and empties the folder, so no row sees values or files left by
 * another. The helpers soundSettings, without and with build the complete and altered settings
 * files that the problem-report rows need.
 */
#include "YGlobalConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// QTest runs the private slots in declaration order, calling init before and cleanup after every
// row. A slot's rows come from the slot of the same name ending in _data.
class TestGlobalConfig final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parsing_data();
    void parsing();
    void unreadableFileKeepsValues_data();
    void unreadableFileKeepsValues();
    void damagedFileIsNamed_data();
    void damagedFileIsNamed();
    void userOverrides_data();
    void userOverrides();
    void unwritableFolders_data();
    void unwritableFolders();
    void setValueReplaces();
    void flagIsExactTrue_data();
    void flagIsExactTrue();
    void language_data();
    void language();
    void translations_data();
    void translations();
    void brokenTranslationIsSkipped();

private:
    // Creates or truncates path and writes bytes into it. A failing QVERIFY here returns only from
    // this helper, so the calling test goes on and then fails on its own checks.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A single temporary folder serves the whole test object. cleanup empties and recreates it
    // instead of making a new one, because this member lives as long as the object.
    QTemporaryDir m_dir;
    // The working directory from before init. cleanup restores it so the runner is not left inside
    // a folder that is about to be emptied.
    QString m_oldCwd;
};

void TestGlobalConfig::init()
{
    // Any instance made by an earlier row is dropped, so instance() in this row builds a new one
    // and cannot see values set before.
    YGlobalConfig::destroyInstance();
    QVERIFY(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    // From here on, relative names such as GlobalConfig.json, Config and Translation resolve
    // inside the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestGlobalConfig::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    YGlobalConfig::destroyInstance();
    // removeRecursively also deletes the folder itself, so mkpath recreates it empty. The next
    // init changes into it and would fail if it were gone.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
}

// Only JSON strings become values. Numbers, booleans, null, arrays and objects all read back
// empty, as does a key the file lacks or spells in another case. A repeated key keeps the later
// value, and a top-level array stores nothing.
void TestGlobalConfig::parsing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("string") << QByteArray(R"({"serverRoot": "http://h/y"})") << "serverRoot"
                            << "http://h/y";
    QTest::newRow("number") << QByteArray(R"({"tencentAppId": 1400028376})") << "tencentAppId"
                            << "";
    QTest::newRow("boolean") << QByteArray(R"({"console": true})") << "console" << "";
    QTest::newRow("null") << QByteArray(R"({"uidir": null})") << "uidir" << "";
    QTest::newRow("array") << QByteArray(R"({"uidir": ["skin"]})") << "uidir" << "";
    QTest::newRow("object") << QByteArray(R"({"uidir": {"a": "b"}})") << "uidir" << "";
    QTest::newRow("key read twice keeps the later")
        << QByteArray(R"({"Language": "zh_cn", "Language": "tw_cn"})") << "Language" << "tw_cn";
    QTest::newRow("keys are case-sensitive") << QByteArray(R"({"language": "tw_cn"})")
                                             << "Language" << "";
    QTest::newRow("never set") << QByteArray(R"({"a": "b"})") << "missing" << "";
    QTest::newRow("utf-8 text") << QByteArray(R"({"name": "主播"})") << "name" << "主播";
    QTest::newRow("top level array stores nothing") << QByteArray(R"(["a", "b"])") << "a" << "";
}

void TestGlobalConfig::parsing()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeFile(QStringLiteral("GlobalConfig.json"), json);

    YGlobalConfig::instance()->load(QStringLiteral("GlobalConfig.json"));
    const QString got = YGlobalConfig::instance()->value(key);
    QCOMPARE(got, expected);
    QVERIFY(!got.isNull() || expected.isEmpty());
}

// A failed load, whether the file is absent, cut off inside the object or not JSON at all, must
// leave a value set beforehand as it was.
void TestGlobalConfig::unreadableFileKeepsValues_data()
{
    QTest::addColumn<QByteArray>("json"); // empty: no file at all
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("broken json") << QByteArray(R"({"serverRoot": "x",)");
    QTest::newRow("not json") << QByteArray("serverRoot=x");
}

void TestGlobalConfig::unreadableFileKeepsValues()
{
    QFETCH(QByteArray, json);
    auto *config = YGlobalConfig::instance();
    // The value is set in memory before the load under test, so any loss can only come from load.
    config->setValue(QStringLiteral("serverRoot"), QStringLiteral("before"));
    // cleanup emptied the folder, so skipping the write leaves load a path that does not exist.
    if (!json.isEmpty())
        writeFile(QStringLiteral("GlobalConfig.json"), json);

    config->load(QStringLiteral("GlobalConfig.json"));
    QCOMPARE(config->value(QStringLiteral("serverRoot")), QStringLiteral("before"));
}

namespace {

// The shipped settings, minus what a row takes out.
QJsonObject soundSettings()
{
    // Each known key gets the string x, so a row can read uidir to see that the file's values
    // survived. Language, TransLationFileDir and autoUpdate get real-looking values, and
    // autoUpdate is the string false, not a boolean.
    QJsonObject o;
    for (const char *key : {"serverRoot", "protoKey", "tencentAppId", "tencentAppType", "yantoRes", "cloudRes",
                            "dataTableDir", "giftDir", "iconDir", "userPath", "uidir", "defautLogo",
                            "logoCircleMask", "appCast"})
        o.insert(QLatin1String(key), QStringLiteral("x"));
    o.insert(QStringLiteral("Language"), QStringLiteral("zh_cn"));
    o.insert(QStringLiteral("TransLationFileDir"), QStringLiteral("Translation"));
    o.insert(QStringLiteral("autoUpdate"), QStringLiteral("false"));
    return o;
}

// Serialises soundSettings with the named keys removed. without({}) gives the complete file, which
// the sound row expects to produce no problems.
QByteArray without(const QStringList &keys)
{
    QJsonObject o = soundSettings();
    for (const QString &key : keys)
        o.remove(key);
    return QJsonDocument(o).toJson();
}

// Serialises soundSettings with one key added or replaced by a value of any JSON type. The rows
// use it to put a non-string where text belongs.
QByteArray with(const QString &key, const QJsonValue &value)
{
    QJsonObject o = soundSettings();
    o.insert(key, value);
    return QJsonDocument(o).toJson();
}

} // namespace

// A damaged settings file is named, with its absolute path and what is wrong in
// it, and whatever the file did give is kept.
void TestGlobalConfig::damagedFileIsNamed_data()
{
    QTest::addColumn<QByteArray>("json"); // null: no file; "<dir>": a folder in its place
    QTest::addColumn<QStringList>("says");
    // says holds fragments that must each appear in loadProblems(). canSignIn states whether
    // signInBlocker() comes back empty.
    QTest::addColumn<bool>("canSignIn");

    QTest::newRow("sound") << without({}) << QStringList() << true;
    QTest::newRow("no file") << QByteArray() << QStringList{"找不到配置文件"} << false;
    QTest::newRow("a folder in its place") << QByteArray("<dir>") << QStringList{"无法读取配置文件"} << false;
    QTest::newRow("empty file") << QByteArray("") << QStringList{"是空的"} << false;
    QTest::newRow("blank file") << QByteArray(" \r\n\t") << QStringList{"是空的"} << false;
    QTest::newRow("not json") << QByteArray("serverRoot=http://h/y\nprotoKey=k\n")
                              << QStringList{"第 1 行第 1 列处不是有效的 JSON"} << false;
    // The file ends inside a string on its third line. Only the line number is fixed; the column
    // is whatever the parser reports.
    QTest::newRow("truncated") << QByteArray("{\n  \"serverRoot\": \"http://h/y\",\n  \"protoKey\": \"Conf")
                               << QStringList{"第 3 行第 "} << false;
    // The stray x follows four Chinese characters of three UTF-8 bytes each. Counting characters
    // puts it at column 13, while counting bytes would give 21.
    QTest::newRow("column counts characters, not bytes")
        << QByteArray("{\"名字\": \"主播\" x}") << QStringList{"第 1 行第 13 列"} << false;
    QTest::newRow("array, not an object") << QByteArray(R"(["serverRoot", "protoKey"])")
                                          << QStringList{"应是一个 JSON 对象"} << false;
    // A wrong type is reported with its key. Whether sign-in stays possible depends on the key:
    // tencentAppId and console still allow it, but serverRoot as an object blocks it.
    QTest::newRow("number where text belongs")
        << with("tencentAppId", 1400028376) << QStringList{"应为带双引号的文本：tencentAppId", "继续运行"} << true;
    QTest::newRow("boolean switch") << with("console", true) << QStringList{"应为带双引号的文本：console"} << true;
    QTest::newRow("server as an object")
        << with("serverRoot", QJsonObject{{"url", "http://h/y"}})
        << QStringList{"应为带双引号的文本：serverRoot", "无法登录"} << false;
    // A key outside the checked set may hold any JSON type without being reported.
    QTest::newRow("unknown keys of any type are nobody's business")
        << with("comment", QJsonArray{1, 2}) << QStringList() << true;
    // Missing keys are joined into one comma-separated report, protoKey before giftDir, and block
    // sign-in.
    QTest::newRow("missing keys") << without({"protoKey", "giftDir"})
                                  << QStringList{"缺失或为空：protoKey, giftDir", "无法登录"} << false;
    // An empty string counts as missing. userPath alone does not block sign-in.
    QTest::newRow("empty value counts as missing") << with("userPath", "")
                                                   << QStringList{"缺失或为空：userPath", "继续运行"} << true;
    // appCast is demanded only when autoUpdate is the string true. soundSettings has it false, so
    // this row turns it on and removes the feed; sign-in still stays possible.
    QJsonObject updating = soundSettings();
    updating.remove("appCast");
    updating.insert("autoUpdate", "true");
    QTest::newRow("feed needed only with the update check")
        << QJsonDocument(updating).toJson() << QStringList{"缺失或为空：appCast"} << true;
    // Language and TransLationFileDir may both be absent without any report.
    QTest::newRow("no language, no translation folder needed")
        << without({"Language", "TransLationFileDir"}) << QStringList() << true;
}

void TestGlobalConfig::damagedFileIsNamed()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, says);
    QFETCH(bool, canSignIn);

    // The file sits in a subfolder, so the reported path has to include Config. It is compared
    // below as an absolute path with native separators.
    QVERIFY(QDir().mkpath(QStringLiteral("Config")));
    const QString path = QStringLiteral("Config/GlobalConfig.json");
    // A folder at the file's own path makes the path exist but cannot be read as a file. This
    // gives a separate report from the no-file row.
    if (json == "<dir>")
        QVERIFY(QDir().mkpath(path));
    else if (!json.isNull())
        writeFile(path, json);

    auto *config = YGlobalConfig::instance();
    config->load(path);
    const QString problems = config->loadProblems();
    if (says.isEmpty()) {
        QCOMPARE(problems, QString());
    } else {
        // The file a person has to open, as the system shows it.
        QVERIFY2(problems.contains(QDir::toNativeSeparators(QDir(m_dir.path()).absoluteFilePath(path))),
                 qPrintable(problems));
        for (const QString &text : qAsConst(says))
            QVERIFY2(problems.contains(text), qPrintable(problems));
    }
    // A blocker, when there is one, must name the settings file so a person knows what to open.
    QCOMPARE(config->signInBlocker().isEmpty(), canSignIn);
    if (!canSignIn)
        QVERIFY(config->signInBlocker().contains(QStringLiteral("GlobalConfig.json")));
    // What the file gave is still there; the program goes on with it.
    if (QJsonDocument::fromJson(json).isObject())
        QCOMPARE(config->value(QStringLiteral("uidir")), QStringLiteral("x"));
}

// An installed program's user settings lie over the installed defaults key by
// key; a damaged user file is named and leaves the defaults working.
void TestGlobalConfig::userOverrides_data()
{
    QTest::addColumn<QByteArray>("defaults");
    QTest::addColumn<QByteArray>("user"); // null: no user file
    // The serverRoot expected after both loads. The defaults carry x for it unless the row removes
    // it.
    QTest::addColumn<QString>("serverRoot");
    QTest::addColumn<QStringList>("says"); // empty: no problems at all
    QTest::addColumn<bool>("canSignIn");

    QTest::newRow("no user file") << without({}) << QByteArray() << "x" << QStringList() << true;
    QTest::newRow("user's server, defaults for the rest")
        << without({}) << QByteArray(R"({"serverRoot": "http://sim:18080/yanto"})") << "http://sim:18080/yanto"
        << QStringList() << true;
    QTest::newRow("user fills what the defaults lack")
        << without({"serverRoot"}) << QByteArray(R"({"serverRoot": "http://sim/y"})") << "http://sim/y"
        << QStringList() << true;
    // An empty user value still replaces the default, leaving serverRoot empty. That is reported
    // as missing and blocks sign-in.
    QTest::newRow("an empty user value is still missing")
        << without({}) << QByteArray(R"({"serverRoot": ""})") << "" << QStringList{"缺失或为空：serverRoot"} << false;
    // A user file cut off inside its object is reported by name as not being a JSON object and
    // changes nothing. Sign-in stays possible because the defaults are complete.
    QTest::newRow("damaged user file is named, defaults kept")
        << without({}) << QByteArray(R"({"serverRoot": "http://sim/y",)") << "x"
        << QStringList{"user.json", "应是一个 JSON 对象"} << true;
    // A non-string in the user file is reported and skipped, so the default serverRoot stays in
    // place.
    QTest::newRow("number in the user file overrides nothing")
        << without({}) << QByteArray(R"({"serverRoot": 18080})") << "x"
        << QStringList{"user.json", "应为带双引号的文本：serverRoot"} << true;
}

void TestGlobalConfig::userOverrides()
{
    QFETCH(QByteArray, defaults);
    QFETCH(QByteArray, user);
    QFETCH(QString, serverRoot);
    QFETCH(QStringList, says);
    QFETCH(bool, canSignIn);

    writeFile(QStringLiteral("GlobalConfig.json"), defaults);
    if (!user.isNull())
        writeFile(QStringLiteral("user.json"), user);
    auto *config = YGlobalConfig::instance();
    // load runs before loadOverrides, which lays the user file over the values that load already
    // read.
    config->load(QStringLiteral("GlobalConfig.json"));
    config->loadOverrides(QStringLiteral("user.json"));

    QCOMPARE(config->value(QStringLiteral("serverRoot")), serverRoot);
    // uidir comes only from the defaults, which shows the user file replaces single keys rather
    // than the whole set.
    QCOMPARE(config->value(QStringLiteral("uidir")), QStringLiteral("x"));
    const QString problems = config->loadProblems();
    if (says.isEmpty())
        QCOMPARE(problems, QString());
    for (const QString &text : qAsConst(says))
        QVERIFY2(problems.contains(text), qPrintable(problems));
    QCOMPARE(config->signInBlocker().isEmpty(), canSignIn);
}

// Folders named by the settings or used beside the program that cannot be written.
// chmod does not stop root, so the rows that must hold for everyone put a plain
// file where a folder should be.
void TestGlobalConfig::unwritableFolders_data()
{
    // layout is a semicolon-separated list of steps. file:P writes a plain file at P, readonly:P
    // makes folder P read and execute for the owner only, and any other name:P sets that setting
    // to P.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("expected"); // relative to the working folder

    // Every folder setting points under data/ and none exists yet. Nothing may be reported, so
    // folders that could still be made count as writable.
    QTest::newRow("all writable, none yet made") << "" << QStringList();
    QTest::newRow("file where the log folder goes") << "file:log" << QStringList{"log"};
    // giftDir points below the plain file blocker, so that folder can never be made. It is
    // reported without its trailing slash.
    QTest::newRow("folder under a file") << "file:blocker;giftDir:blocker/gift/" << QStringList{"blocker/gift"};
    QTest::newRow("two settings, one folder, told once")
        << "file:blocker;giftDir:blocker/g;iconDir:blocker/g/" << QStringList{"blocker/g"};
    QTest::newRow("read-only folder") << "readonly:data;userPath:data/user/" << QStringList{"data/user"};
}

void TestGlobalConfig::unwritableFolders()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, expected);

    auto *config = YGlobalConfig::instance();
    // The four folder settings are pointed into data/ so every checked location stays inside the
    // temporary folder. Layout steps may then replace single settings.
    for (const char *key : {"dataTableDir", "giftDir", "iconDir", "userPath"})
        config->setValue(QLatin1String(key), QStringLiteral("data/%1/").arg(QLatin1String(key)));
    bool readOnly = false;
    for (const QString &step : layout.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString what = step.section(QLatin1Char(':'), 0, 0);
        // section(':', 1) keeps everything after the first colon as the argument.
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("file")) {
            writeFile(arg, "x");
        } else if (what == QLatin1String("readonly")) {
            QVERIFY(QDir().mkpath(arg));
            // With only read and execute for the owner, the folder can be listed but no entry can
            // be created in it.
            QVERIFY(QFile::setPermissions(arg, QFile::ReadOwner | QFile::ExeOwner));
            readOnly = true;
        } else {
            config->setValue(what, arg);
        }
    }
    // An effective uid of 0 is root, which writes despite these permissions. Write permission is
    // given back before skipping so that cleanup can still remove the folder.
    if (readOnly && ::geteuid() == 0) {
        for (const QString &path : QDir().entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSKIP("root writes into read-only folders; the rows with a file in the way cover the check");
    }

    QStringList absolute;
    for (const QString &folder : qAsConst(expected))
        absolute << QDir(m_dir.path()).absoluteFilePath(folder);
    // Permissions are restored straight after the call and before QCOMPARE. A failed comparison
    // returns from the slot and would otherwise leave a folder that cleanup cannot empty.
    const QStringList found = config->unwritableFolders();
    for (const QString &path : QDir().entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(found, absolute);
    // The check leaves nothing behind: no folders made, no scratch files.
    QStringList left = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Any probe file whose name contains yanto-write-check must be gone. Hidden entries are
    // included in the listing so a dot-named probe is caught as well.
    QVERIFY2(!left.join(' ').contains(QStringLiteral("yanto-write-check")), qPrintable(left.join(' ')));
    // With an empty layout nothing was created beforehand, so the folder must still be empty. This
    // shows the check makes no folders.
    if (layout.isEmpty())
        QCOMPARE(left, QStringList());
    // The notice lists each folder on its own line.
    if (!found.isEmpty()) {
        // unwritableFoldersNotice is static and works from the given list. Each path must appear
        // as a whole line in native separators.
        const QString notice = YGlobalConfig::unwritableFoldersNotice(found);
        for (const QString &folder : found)
            QVERIFY(notice.split(QLatin1Char('\n')).contains(QDir::toNativeSeparators(folder)));
    }
}

// setValue overwrites a loaded key, adds a new key and leaves other keys alone. The change stays
// in memory.
void TestGlobalConfig::setValueReplaces()
{
    auto *config = YGlobalConfig::instance();
    writeFile(QStringLiteral("c.json"), R"({"userid": "1", "uidir": "skin"})");
    config->load(QStringLiteral("c.json"));
    config->setValue(QStringLiteral("userid"), QStringLiteral("10086"));
    config->setValue(QStringLiteral("tlsSig"), QStringLiteral("sig"));
    QCOMPARE(config->value(QStringLiteral("userid")), QStringLiteral("10086"));
    QCOMPARE(config->value(QStringLiteral("tlsSig")), QStringLiteral("sig"));
    QCOMPARE(config->value(QStringLiteral("uidir")), QStringLiteral("skin"));
    // Nothing goes back to the file.
    QFile f(QStringLiteral("c.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("10086"));
}

// flag is true only for the exact string true. Other case, padding, 1, the JSON boolean and a
// missing key all read false.
void TestGlobalConfig::flagIsExactTrue_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << QByteArray(R"({"console": "true"})") << true;
    QTest::newRow("True") << QByteArray(R"({"console": "True"})") << false;
    QTest::newRow("TRUE") << QByteArray(R"({"console": "TRUE"})") << false;
    QTest::newRow("padded") << QByteArray(R"({"console": " true"})") << false;
    QTest::newRow("1") << QByteArray(R"({"console": "1"})") << false;
    QTest::newRow("json true") << QByteArray(R"({"console": true})") << false;
    QTest::newRow("missing") << QByteArray(R"({})") << false;
}

void TestGlobalConfig::flagIsExactTrue()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, expected);
    // loadData parses the bytes directly, so these rows need no file on disk.
    YGlobalConfig::instance()->loadData(json);
    QCOMPARE(YGlobalConfig::instance()->flag(QStringLiteral("console")), expected);
}

// language() returns 0 for zh_cn and 1 for tw_cn, matched exactly and with case. Any other value,
// an empty value or no key gives 2.
void TestGlobalConfig::language_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("expected");
    QTest::newRow("zh_cn") << QByteArray(R"({"Language": "zh_cn"})") << 0;
    QTest::newRow("tw_cn") << QByteArray(R"({"Language": "tw_cn"})") << 1;
    QTest::newRow("en") << QByteArray(R"({"Language": "en"})") << 2;
    QTest::newRow("ZH_CN is not zh_cn") << QByteArray(R"({"Language": "ZH_CN"})") << 2;
    QTest::newRow("zh") << QByteArray(R"({"Language": "zh"})") << 2;
    QTest::newRow("empty") << QByteArray(R"({"Language": ""})") << 2;
    QTest::newRow("missing") << QByteArray(R"({})") << 2;
}

void TestGlobalConfig::language()
{
    QFETCH(QByteArray, json);
    QFETCH(int, expected);
    YGlobalConfig::instance()->loadData(json);
    QCOMPARE(YGlobalConfig::instance()->language(), expected);
}

// result is the return of loadTranslations and installed is translatorCount afterwards. greeting
// is what translate gives for shell/greeting, and warnings is how many load-failure warnings are
// expected.
void TestGlobalConfig::translations_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("fileDir");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("installed");
    QTest::addColumn<QString>("greeting");
    QTest::addColumn<int>("warnings");

    // Translation/ holds shell_zh_cn.qm, shell_en.qm and notes_zh.txt (not loadable).
    QTest::newRow("zh_cn") << "zh_cn" << "Translation" << true << 1 << "你好" << 0;
    // ZH matches names containing zh in any case, which picks up shell_zh_cn.qm and also
    // notes_zh.txt. The txt file fails with the one warning, and only the .qm is installed.
    QTest::newRow("fragment, any case") << "ZH" << "Translation" << true << 1 << "你好" << 1;
    QTest::newRow("en") << "en" << "Translation" << true << 1 << "hello" << 0;
    // No file matches fr, yet the call still returns true. Nothing is installed, so translate
    // returns the source text.
    QTest::newRow("nothing matches") << "fr" << "Translation" << true << 0 << "greeting" << 0;
    QTest::newRow("empty language") << "" << "Translation" << false << 0 << "greeting" << 0;
    // Names are listed from Translation/, files are loaded from the configured
    // folder, whose shell_en.qm holds the Chinese text.
    QTest::newRow("configured folder") << "en" << "other" << true << 1 << "你好" << 0;
}

void TestGlobalConfig::translations()
{
    QFETCH(QString, language);
    QFETCH(QString, fileDir);
    QFETCH(bool, result);
    QFETCH(int, installed);
    QFETCH(QString, greeting);
    QFETCH(int, warnings);

    QVERIFY(QDir().mkpath(QStringLiteral("Translation")));
    QVERIFY(QDir().mkpath(QStringLiteral("other")));
    // YANTO_APP_TEST_QM_DIR is a build-time macro naming the folder that holds the compiled test
    // translations.
    const QString qmDir = QStringLiteral(YANTO_APP_TEST_QM_DIR);
    QVERIFY(QFile::copy(qmDir + "/shell_zh_cn.qm", "Translation/shell_zh_cn.qm"));
    QVERIFY(QFile::copy(qmDir + "/shell_en.qm", "Translation/shell_en.qm"));
    writeFile(QStringLiteral("Translation/notes_zh.txt"), "not a translation");
    // Same name in the other folder, but a different translation inside.
    QVERIFY(QFile::copy(qmDir + "/shell_zh_cn.qm", "other/shell_en.qm"));

    auto *config = YGlobalConfig::instance();
    config->setValue(QStringLiteral("Language"), language);
    config->setValue(QStringLiteral("TransLationFileDir"), fileDir);
    // Each ignoreMessage registers one expected warning. QtTest fails the row if a registered
    // message never arrives, so the count must match exactly.
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, "翻译文件加载失败");
    QCOMPARE(config->loadTranslations(), result);
    QCOMPARE(config->translatorCount(), installed);
    // Only an installed translator can answer for the shell context. With none installed,
    // translate returns greeting unchanged.
    QCOMPARE(QCoreApplication::translate("shell", "greeting"), greeting);
}

// Of three tw_cn files, a 64-byte junk file and an empty file each fail with a warning and are
// skipped. The valid copy is still installed, so the call succeeds with exactly one translator.
void TestGlobalConfig::brokenTranslationIsSkipped()
{
    QVERIFY(QDir().mkpath(QStringLiteral("Translation")));
    writeFile(QStringLiteral("Translation/broken_tw_cn.qm"), QByteArray(64, 'x'));
    writeFile(QStringLiteral("Translation/empty_tw_cn.qm"), QByteArray());
    QVERIFY(QFile::copy(QStringLiteral(YANTO_APP_TEST_QM_DIR) + "/shell_zh_cn.qm",
                        "Translation/good_tw_cn.qm"));
    auto *config = YGlobalConfig::instance();
    config->setValue(QStringLiteral("Language"), QStringLiteral("tw_cn"));
    config->setValue(QStringLiteral("TransLationFileDir"), QStringLiteral("Translation"));

    QTest::ignoreMessage(QtWarningMsg, "翻译文件加载失败");
    QTest::ignoreMessage(QtWarningMsg, "翻译文件加载失败");
    QVERIFY(config->loadTranslations());
    QCOMPARE(config->translatorCount(), 1);
    QCOMPARE(QCoreApplication::translate("shell", "greeting"), QStringLiteral("你好"));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which translate and the installed translators
// rely on, and then runs every slot.
QTEST_GUILESS_MAIN(TestGlobalConfig)
#include "tst_globalconfig.moc"
