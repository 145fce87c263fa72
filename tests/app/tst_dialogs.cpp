/*
 * Tests the dialog layer. With a YDialogRecorder installed, each box is recorded with kind, title,
 * text and buttons, and answered by the recorder; with no handler, boxes are logged and answered
 * positively. fatalRepairExit runs the app's child in fatal mode. It checks that the child always
 * exits with -1 after writing a warning to the log, and that a repairer is started, with no
 * arguments, only when an executable one sits in the child's working directory; otherwise an error
 * box is printed.
 */
#include "YDialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestDialogs final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, so a recorder never outlives its stack frame or answers for the next
    // test.
    void cleanup() { setDialogHandler(nullptr); }

    void recorderSeesEveryBox();
    void defaultHandlerLogsAndAnswers();
    void fatalRepairExit_data();
    void fatalRepairExit();
};

void TestDialogs::recorderSeesEveryBox()
{
    YDialogRecorder recorder;
    setDialogHandler(&recorder);

    // An error box gets the fixed title checked below and a single Ok button.
    showErrorBox(QStringLiteral("definition missing"));
    QCOMPARE(showInformationBox(QStringLiteral("提示"), QStringLiteral("钻石不足")), int(YDialogOk));
    // The recorder answers yes to questions until setAnswer changes it, so the same question first
    // returns true, then false.
    QVERIFY(showQuestionBox(QStringLiteral("q"), QStringLiteral("leave?")));
    recorder.setAnswer(YDialogNo);
    QVERIFY(!showQuestionBox(QStringLiteral("q"), QStringLiteral("leave?")));

    const auto &r = recorder.requests();
    // Four boxes were shown, so there are four requests; the fourth, the refused question, is not
    // checked separately.
    QCOMPARE(r.size(), 4);
    QCOMPARE(r[0].kind, YDialogKind::Critical);
    QCOMPARE(r[0].title, QStringLiteral("错误"));
    QCOMPARE(r[0].text, QStringLiteral("definition missing"));
    QCOMPARE(r[0].buttons, QList<int>{YDialogOk});
    QCOMPARE(r[1].kind, YDialogKind::Information);
    QCOMPARE(r[1].title, QStringLiteral("提示"));
    QCOMPARE(r[1].buttons, QList<int>{YDialogOk});
    QCOMPARE(r[2].kind, YDialogKind::Question);
    QCOMPARE(r[2].buttons, (QList<int>{YDialogYes, YDialogNo}));
}

void TestDialogs::defaultHandlerLogsAndAnswers()
{
    // ignoreMessage must come before the call. It expects that exact log line and keeps it out of
    // the output; if the line never appears, the test fails.
    QTest::ignoreMessage(QtCriticalMsg, "message box critical [错误] broken");
    showErrorBox(QStringLiteral("broken"));
    QTest::ignoreMessage(QtInfoMsg, "message box information [提示] note");
    QCOMPARE(showInformationBox(QStringLiteral("提示"), QStringLiteral("note")), int(YDialogOk));
    QTest::ignoreMessage(QtInfoMsg, "message box question [q] sure?");
    QVERIFY(showQuestionBox(QStringLiteral("q"), QStringLiteral("sure?")));
}

void TestDialogs::fatalRepairExit_data()
{
    QTest::addColumn<QString>("repairer"); // what sits at ./repairer
    QTest::addColumn<bool>("onPath");       // a working repairer on PATH as well
    QTest::addColumn<bool>("started");

    // Only an executable script at ./repairer counts. A plain file there, or a repairer found only
    // through PATH, must not be started.
    QTest::newRow("repairer present") << "script" << false << true;
    QTest::newRow("repairer missing") << "" << false << false;
    QTest::newRow("repairer not executable") << "plain" << false << false;
    QTest::newRow("only on PATH is not ours") << "" << true << false;
}

void TestDialogs::fatalRepairExit()
{
    QFETCH(QString, repairer);
    QFETCH(bool, onPath);
    QFETCH(bool, started);

    QTemporaryDir work;
    QTemporaryDir elsewhere;
    QVERIFY(work.isValid() && elsewhere.isValid());
    const QString marker = work.filePath(QStringLiteral("repairer-ran"));

    // Every repairer written here writes to the same marker, so a missing marker proves that
    // neither the local file nor the one on PATH ran.
    auto writeRepairer = [&marker](const QString &path, bool executable) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Records its arguments: the repair program gets none.
        f.write(QStringLiteral("#!/bin/sh\necho \"args:$#\" > '%1'\n").arg(marker).toUtf8());
        f.close();
        if (executable)
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    };
    if (!repairer.isEmpty())
        writeRepairer(work.filePath(QStringLiteral("repairer")), repairer == QLatin1String("script"));
    if (onPath)
        writeRepairer(elsewhere.filePath(QStringLiteral("repairer")), true);

    QProcess child;
    child.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (onPath)
        env.insert(QStringLiteral("PATH"), elsewhere.path() + ':' + env.value(QStringLiteral("PATH")));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(YANTO_APP_CHILD), {QStringLiteral("fatal")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // exit(-1) reaches the parent as 255.
    QCOMPARE(child.exitCode(), 255);

    const QByteArray out = child.readAllStandardOutput();
    if (started) {
        // When the repairer starts, the child prints no box at all.
        QCOMPARE(out, QByteArray());
        // The repairer runs detached and may finish after our child has exited.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 10000);
        QFile m(marker);
        QVERIFY(m.open(QIODevice::ReadOnly));
        QCOMPARE(m.readAll(), QByteArray("args:0\n"));
    } else {
        // Without a usable repairer, the child prints the failure as a critical box on stdout:
        // kind, title, text and button, separated by bars.
        QCOMPARE(out, QByteArray("box|critical|system error|system files might be damaged, "
                                 "maintainer can not to started, please reinstall software.|OK\n"));
        // Waits briefly, so a repairer started by mistake would have time to leave its marker
        // before the check.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(marker));
    }

    // The text went to the log as a warning before anything else happened.
    const QStringList logs = QDir(work.filePath(QStringLiteral("log")))
                                 .entryList({QStringLiteral("log_*.txt")}, QDir::Files);
    // Exactly one log file must exist in the log folder of the fresh working directory.
    QCOMPARE(logs.size(), 1);
    QFile log(work.filePath(QStringLiteral("log/") + logs.first()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The damaged-files line must appear after a space and a line break, end in CRLF, and sit in a
    // file that carries a WARNING entry.
    QVERIFY2(text.contains(" WARNING ") && text.contains(" \nprotoFiles damaged\r\n"), text.constData());
}

QTEST_GUILESS_MAIN(TestDialogs)
#include "tst_dialogs.moc"
