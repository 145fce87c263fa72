// Runs the built client as a child process, the way a user starts it, for the
// start-up paths that end the process.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestStartupChild final : public QObject
{
    Q_OBJECT

private slots:
    void withoutSdkTheBoxEndsTheProgram();
};

void TestStartupChild::withoutSdkTheBoxEndsTheProgram()
{
    const QString deploy = qEnvironmentVariable("YANTO_DEPLOY_DIR");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("Config")));
    for (const char *name : {"Config/GlobalConfig.json", "Config/ResultStatus.json"})
        QVERIFY(QFile::copy(deploy + QLatin1Char('/') + QLatin1String(name), work.filePath(QLatin1String(name))));

    QProcess child;
    child.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The SDK's own switch makes GetILive() return null.
    env.insert(QStringLiteral("YANTO_LIVESDK_SETTINGS"),
               QStringLiteral(YANTO_SDK_DISABLED_SETTINGS));
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=%1/tests/lsan.supp:intercept_tls_get_addr=0")
                   .arg(qEnvironmentVariable("YANTO_SOURCE_DIR")));
    child.setProcessEnvironment(env);
    child.start(deploy + QStringLiteral("/YantoLive"), {});
    QVERIFY(child.waitForStarted(10000));

    // The box is modal; the log shows when it is up.
    const QString log = work.filePath(QStringLiteral("log/log_%1.txt")
                                          .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    auto boxShown = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly)
            && QString::fromUtf8(file.readAll()).contains(QStringLiteral("[错误] Live初始化失败"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(boxShown(), 30000);

    // Closing the box (here: the quit a SIGTERM asks for) ends the program with -1.
    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 255);

    // It never got as far as the login window's start.
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(!text.contains(QStringLiteral("没有可用更新")));
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("crashreports"))));
}

QTEST_GUILESS_MAIN(TestStartupChild)
#include "tst_startup_child.moc"
