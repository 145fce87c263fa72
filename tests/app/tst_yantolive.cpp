#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Runs the client program the way a user does: started in a folder holding its
// runtime files, stopped with SIGTERM.
class TestYantoLive final : public QObject
{
    Q_OBJECT

private slots:
    void startsLogsAndStops_data();
    void startsLogsAndStops();
    void damagedFilesAreExplained_data();
    void damagedFilesAreExplained();
};

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts the client in work, as a user would.
void startClient(QProcess *child, const QString &work)
{
    child->setWorkingDirectory(work);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The offscreen platform plugin never frees its screen; the suppression list
    // names it, so leaks of our own still fail the run. (Full stacks on every
    // allocation made the instrumented program too slow to stop in time on a
    // busy machine.)
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=%1/tests/lsan.supp:intercept_tls_get_addr=0").arg(qEnvironmentVariable("YANTO_SOURCE_DIR")));
    child->setProcessEnvironment(env);
    child->start(qEnvironmentVariable("YANTO_DEPLOY_DIR") + QStringLiteral("/YantoLive"), {});
}

// The day's log file of the client run in work.
QByteArray clientLog(const QString &work)
{
    const QDir logDir(work + QStringLiteral("/log"));
    const QStringList files = logDir.entryList({QStringLiteral("log_*.txt")}, QDir::Files);
    return files.isEmpty() ? QByteArray() : readAll(logDir.filePath(files.first()));
}

// The shipped settings with some keys changed; a null value removes the key.
QByteArray shippedWith(const QJsonObject &changes)
{
    QJsonObject o = QJsonDocument::fromJson(readAll(qEnvironmentVariable("YANTO_DEPLOY_DIR")
                                                    + QStringLiteral("/Config/GlobalConfig.json")))
                        .object();
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value().isNull())
            o.remove(it.key());
        else
            o.insert(it.key(), it.value());
    }
    return QJsonDocument(o).toJson();
}

} // namespace

void TestYantoLive::startsLogsAndStops_data()
{
    QTest::addColumn<QByteArray>("config"); // null: no Config/GlobalConfig.json
    QTest::addColumn<bool>("echo");
    QTest::newRow("shipped settings") << QByteArray("<shipped>") << false;
    QTest::newRow("console true echoes") << QByteArray(R"({"console": "true"})") << true;
    QTest::newRow("console True does not") << QByteArray(R"({"console": "True"})") << false;
    QTest::newRow("no settings file") << QByteArray() << false;
}

void TestYantoLive::startsLogsAndStops()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, echo);

    const QString deploy = qEnvironmentVariable("YANTO_DEPLOY_DIR");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("Config")));
    QVERIFY(QFile::copy(deploy + QStringLiteral("/Config/ResultStatus.json"),
                        work.filePath(QStringLiteral("Config/ResultStatus.json"))));
    const QString configPath = work.filePath(QStringLiteral("Config/GlobalConfig.json"));
    if (config == "<shipped>") {
        QVERIFY(QFile::copy(deploy + QStringLiteral("/Config/GlobalConfig.json"), configPath));
    } else if (!config.isNull()) {
        QFile f(configPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(config);
    }

    QProcess child;
    startClient(&child, work.path());
    QVERIFY(child.waitForStarted(10000));

    // The status texts are loaded during start-up and say so in the log.
    auto logText = [&work] { return clientLog(work.path()); };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains("ResultStatus.json加载完毕"), 20000);
    QVERIFY(child.state() == QProcess::Running);
    // Whatever the build type, a record names the file, line and function it came from.
    const QRegularExpression header(QStringLiteral(
        "\\d\\d:\\d\\d:\\d\\d DEBUG \\S*YReturnStatus\\.cpp [1-9]\\d* \\S[^\\n]* \\nResultStatus\\.json加载完毕"));
    QVERIFY2(header.match(QString::fromUtf8(logText())).hasMatch(), logText().left(300).constData());

    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QStringList files =
        QDir(work.filePath(QStringLiteral("log"))).entryList({QStringLiteral("log_*.txt")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^log_\\d{4}-\\d\\d-\\d\\d\\.txt$")).match(files.first()).hasMatch());
    const QByteArray out = child.readAllStandardOutput();
    QCOMPARE(out.contains("ResultStatus.json加载完毕"), echo);
}

// Settings the program cannot use, or a folder it cannot write: the user is told
// what is wrong and where, once, in the chosen language where the file still names
// one, and the login window opens all the same.
void TestYantoLive::damagedFilesAreExplained_data()
{
    QTest::addColumn<QByteArray>("config"); // null: no settings file
    QTest::addColumn<QString>("blocker");   // a plain file put where a folder is expected
    QTest::addColumn<QStringList>("told");  // in the one box shown

    const QString file = QStringLiteral("Config/GlobalConfig.json");
    QTest::newRow("no file") << QByteArray() << QString() << QStringList{"找不到配置文件", file, "无法登录"};
    QTest::newRow("empty file") << QByteArray("") << QString() << QStringList{"是空的", file};
    QTest::newRow("not json") << QByteArray("serverRoot = http://127.0.0.1/yanto") << QString()
                              << QStringList{"第 1 行第 1 列处不是有效的 JSON", file};
    QTest::newRow("truncated") << shippedWith({}).left(120) << QString() << QStringList{"不是有效的 JSON", file};
    QTest::newRow("wrong types") << shippedWith({{"tencentAppId", 1400028376}, {"console", true}}) << QString()
                                 << QStringList{"应为带双引号的文本：console, tencentAppId", file, "继续运行"};
    QTest::newRow("missing keys") << shippedWith({{"protoKey", QJsonValue()}}) << QString()
                                  << QStringList{"缺失或为空：protoKey", file, "无法登录"};
    QTest::newRow("in the language the file names")
        << shippedWith({{"Language", "en"}, {"giftDir", QJsonValue()}}) << QString()
        << QStringList{"These settings are missing or empty: giftDir", file, "The program goes on"};
    QTest::newRow("folder that cannot be written")
        << shippedWith({{"giftDir", "blocked/gift/"}}) << QStringLiteral("blocked")
        << QStringList{"以下文件夹无法写入", "blocked/gift"};
}

void TestYantoLive::damagedFilesAreExplained()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, blocker);
    QFETCH(QStringList, told);

    const QString deploy = qEnvironmentVariable("YANTO_DEPLOY_DIR");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QDir dir(work.path());
    QVERIFY(dir.mkpath(QStringLiteral("Config")));
    for (const char *name : {"Config/ResultStatus.json", "Config/Protokey.json"})
        QVERIFY(QFile::copy(deploy + QLatin1Char('/') + QLatin1String(name), dir.filePath(QLatin1String(name))));
    QVERIFY(QFile::link(deploy + QStringLiteral("/Translation"), dir.filePath(QStringLiteral("Translation"))));
    if (!config.isNull()) {
        QFile f(dir.filePath(QStringLiteral("Config/GlobalConfig.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(config);
    }
    if (!blocker.isEmpty()) {
        QFile f(dir.filePath(blocker));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    QProcess child;
    startClient(&child, work.path());
    QVERIFY(child.waitForStarted(10000));

    auto logText = [&work] { return QString::fromUtf8(clientLog(work.path())); };
    const QString boxes = QStringLiteral("message box information [");
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(boxes), 20000);
    // Give a second box the time to show if one were coming.
    QTest::qWait(300);
    const QString log = logText();
    QVERIFY2(log.contains(QStringLiteral("登录窗口已打开")), qPrintable(log.right(2000)));
    QCOMPARE(log.count(boxes), 1);
    const QString box = log.mid(log.indexOf(boxes)).section(QLatin1Char('\n'), 0, 0);
    for (const QString &text : qAsConst(told))
        QVERIFY2(box.contains(text), qPrintable(box));
    QVERIFY2(box.contains(work.path()), qPrintable(box));
    QVERIFY(child.state() == QProcess::Running);

    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestYantoLive)
#include "tst_yantolive.moc"
