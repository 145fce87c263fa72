#include "YGlobalConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
    void setValueReplaces();
    void flagIsExactTrue_data();
    void flagIsExactTrue();
    void language_data();
    void language();
    void translations_data();
    void translations();
    void brokenTranslationIsSkipped();

private:
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
};

void TestGlobalConfig::init()
{
    YGlobalConfig::destroyInstance();
    QVERIFY(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestGlobalConfig::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    YGlobalConfig::destroyInstance();
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
}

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
    config->setValue(QStringLiteral("serverRoot"), QStringLiteral("before"));
    if (!json.isEmpty())
        writeFile(QStringLiteral("GlobalConfig.json"), json);

    config->load(QStringLiteral("GlobalConfig.json"));
    QCOMPARE(config->value(QStringLiteral("serverRoot")), QStringLiteral("before"));
}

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
    YGlobalConfig::instance()->loadData(json);
    QCOMPARE(YGlobalConfig::instance()->flag(QStringLiteral("console")), expected);
}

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
    QTest::newRow("fragment, any case") << "ZH" << "Translation" << true << 1 << "你好" << 1;
    QTest::newRow("en") << "en" << "Translation" << true << 1 << "hello" << 0;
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
    const QString qmDir = QStringLiteral(YANTO_APP_TEST_QM_DIR);
    QVERIFY(QFile::copy(qmDir + "/shell_zh_cn.qm", "Translation/shell_zh_cn.qm"));
    QVERIFY(QFile::copy(qmDir + "/shell_en.qm", "Translation/shell_en.qm"));
    writeFile(QStringLiteral("Translation/notes_zh.txt"), "not a translation");
    // Same name in the other folder, but a different translation inside.
    QVERIFY(QFile::copy(qmDir + "/shell_zh_cn.qm", "other/shell_en.qm"));

    auto *config = YGlobalConfig::instance();
    config->setValue(QStringLiteral("Language"), language);
    config->setValue(QStringLiteral("TransLationFileDir"), fileDir);
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, "翻译文件加载失败");
    QCOMPARE(config->loadTranslations(), result);
    QCOMPARE(config->translatorCount(), installed);
    QCOMPARE(QCoreApplication::translate("shell", "greeting"), greeting);
}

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

QTEST_GUILESS_MAIN(TestGlobalConfig)
#include "tst_globalconfig.moc"
