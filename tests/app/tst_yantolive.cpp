#include <QDir>
#include <QFile>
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
};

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
    child.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The offscreen platform plugin never frees its screen; the suppression list
    // names it, so leaks of our own still fail the run. (Full stacks on every
    // allocation made the instrumented program too slow to stop in time on a
    // busy machine.)
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=%1/tests/lsan.supp")
                   .arg(qEnvironmentVariable("YANTO_SOURCE_DIR")));
    child.setProcessEnvironment(env);
    child.start(deploy + QStringLiteral("/YantoLive"), {});
    QVERIFY(child.waitForStarted(10000));

    // The status texts are loaded during start-up and say so in the log.
    const QDir logDir(work.filePath(QStringLiteral("log")));
    auto logText = [&logDir]() -> QByteArray {
        const QStringList files = logDir.entryList({QStringLiteral("log_*.txt")}, QDir::Files);
        if (files.isEmpty())
            return {};
        QFile f(logDir.filePath(files.first()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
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

    const QStringList files = logDir.entryList({QStringLiteral("log_*.txt")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^log_\\d{4}-\\d\\d-\\d\\d\\.txt$")).match(files.first()).hasMatch());
    const QByteArray out = child.readAllStandardOutput();
    QCOMPARE(out.contains("ResultStatus.json加载完毕"), echo);
}

QTEST_GUILESS_MAIN(TestYantoLive)
#include "tst_yantolive.moc"
