/*
 * Tests crash reporting end to end, using a separate child program (YANTO_CRASH_CHILD) run in a
 * temporary folder that stands for the program's data folder. A first run faults in a chosen way
 * and must leave exactly one report under crashreports. A later "start" run offers the pending
 * reports and then sends, discards or keeps them, posting to the collector of a simulated server
 * (YSimServer). Results are read back through YCrashReportStore or through the server's
 * "crash-reports" control answer. Other tests check that unfinished files are skipped, that the
 * collector refuses bad posts, and how the report dialog's fields and buttons behave.
 */
#include "MiniDmpSender.h"
#include "YCrashHandler.h"
#include "YCrashReportDialog.h"
#include "YCrashReportUploader.h"
#include "YCrashReports.h"
#include "support/SimControl.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <utime.h>

namespace {

// The defaults describe a child that never finished: NormalExit with code -1 and no output, which
// no test accepts.
struct ChildRun
{
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QByteArray out;
};

// Runs the crash child with dir as its working folder and returns how it ended together with
// everything it printed.
ChildRun runChild(const QString &dir, const QStringList &args)
{
    QProcess child;
    child.setWorkingDirectory(dir);
    // Starts from this process's environment so that the child sees the same settings, then
    // adjusts only the sanitizer variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The sanitizers would report the deliberate faults themselves.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0:detect_leaks=0"));
    env.remove(QStringLiteral("LSAN_OPTIONS")); // its slow unwinding on every allocation is for leak checks

    child.setProcessEnvironment(env);
    child.start(QStringLiteral(YANTO_CRASH_CHILD), args);
    ChildRun run;
    // Sixty-second cap. On timeout the child is killed and the default ChildRun is returned, so
    // the test's checks fail instead of the run hanging.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    // When the exit is a crash, QProcess gives the signal number as the exit code, which
    // crashLeavesReport compares against the expected signal.
    run.status = child.exitStatus();
    run.code = child.exitCode();
    // Both streams are joined, so a marker is found whichever stream the child wrote it to.
    run.out = child.readAllStandardOutput() + child.readAllStandardError();
    return run;
}

// A day's log of 100 numbered lines, as the log handler would have left it.
void writeTodaysLog(const QString &dir)
{
    QDir(dir).mkpath(QStringLiteral("log"));
    // The file name carries today's date as yyyy-MM-dd, so the child finds it as the current day's
    // log.
    QFile log(QDir(dir).filePath(QStringLiteral("log/log_%1.txt")
                                     .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
    QVERIFY(log.open(QIODevice::WriteOnly));
    // The lines are numbered 1 to 100 so that the report's log tail can be checked for where it
    // starts and ends.
    for (int i = 1; i <= 100; ++i)
        log.write(QStringLiteral("[INFO] 日志行 %1\n").arg(i).toUtf8());
}

QStringList reportFiles(const QString &dir)
{
    // Only regular files are listed, so a missing crashreports folder gives an empty list.
    return QDir(QDir(dir).filePath(QStringLiteral("crashreports"))).entryList(QDir::Files);
}

} // namespace

class TestCrashReport final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void crashLeavesReport_data();
    void crashLeavesReport();
    void nextStartSendsOnceAndRemoves();
    void discardKeepsNothing();
    void failedSendKeepsReport();
    void testReportLeavesProcessRunning();
    void halfWrittenReportsAreNotOffered();
    void collectorRefusesBadReports();
    void dialogPrefillsAndAnswers();
};

// libdw is opened when a report is first read (crashLeavesReport reads one),
// not linked: a start that finds no report never maps it.
void TestCrashReport::initTestCase()
{
    // Reads this process's own memory map before any test has read a report. initTestCase runs
    // first, so libdw must not be mapped yet.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("/libdw"));
}

void TestCrashReport::crashLeavesReport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("function"); // must appear in the symbolised stack

    // Each row gives the child's mode argument, the signal the child must die by, and a function
    // name that must appear in the symbolised stack. A fault on another thread must still show the
    // faulting function.
    QTest::newRow("fault") << "segv" << SIGSEGV << "yantoCrashTestFault";
    QTest::newRow("fault on another thread") << "thread-segv" << SIGSEGV << "yantoCrashTestFault";
    QTest::newRow("abort") << "abort" << SIGABRT << "main";
    QTest::newRow("raised SIGILL") << "raise-ill" << SIGILL << "main";
    QTest::newRow("raised SIGFPE") << "raise-fpe" << SIGFPE << "main";
}

void TestCrashReport::crashLeavesReport()
{
    QFETCH(QString, mode);
    QFETCH(int, signal);
    QFETCH(QString, function);

    QTemporaryDir dir;
    writeTodaysLog(dir.path());
    const ChildRun run = runChild(dir.path(), {mode});
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, signal);
    // "still alive" in the output would mean the child carried on past the fault.
    QVERIFY2(!run.out.contains("still alive"), run.out.constData());

    const QStringList files = reportFiles(dir.path());
    QCOMPARE(files.size(), 1);
    // The single report carries the store's suffix, not a temporary name.
    QVERIFY(files.first().endsWith(QLatin1String(kCrashReportSuffix)));

    const YCrashReportStore store(QDir(dir.path()).filePath(QStringLiteral("crashreports")));
    const QList<YCrashReport> reports = store.pending();
    QCOMPARE(reports.size(), 1);
    const YCrashReport &report = reports.first();
    const QString text = QString::fromUtf8(report.text);
    QCOMPARE(report.version, QStringLiteral("1.0.0.7"));
    // The signal field starts with the number and then a space, as in "0 none (test report)"
    // below.
    QVERIFY(report.signal.startsWith(QString::number(signal) + QLatin1Char(' ')));
    // The report's time must be within two minutes of now.
    QVERIFY(qAbs(report.time.secsTo(QDateTime::currentDateTime())) < 120);
    QVERIFY(text.contains(QStringLiteral("program: YantoLive\n")));
    QVERIFY(text.contains(QStringLiteral("database: yantolive\n")));
    QVERIFY2(text.contains(QStringLiteral("guard-buffer: released 20971520\n")), qPrintable(text.left(600)));
    QVERIFY(text.endsWith(QStringLiteral("[end]\n")));

    // The stack section is the text between the "[stack]" and "[modules]" headers, which must
    // appear in that order.
    const int stackAt = text.indexOf(QStringLiteral("[stack]\n"));
    const int modulesAt = text.indexOf(QStringLiteral("[modules]\n"));
    QVERIFY(stackAt > 0 && modulesAt > stackAt);
    const QString stack = text.mid(stackAt, modulesAt - stackAt);
    QVERIFY2(stack.contains(function), qPrintable(stack));
    // For a fault, the first line after the "[stack]" header must already name the faulting
    // function.
    if (function == QLatin1String("yantoCrashTestFault")) // the faulting frame comes first
        QVERIFY2(stack.section(QLatin1Char('\n'), 1, 1).contains(function), qPrintable(stack));

    // The last 40 lines of the day's log, whole.
    const QString log = text.mid(text.indexOf(QStringLiteral("[log]\n")));
    QVERIFY(log.contains(QStringLiteral("[INFO] 日志行 100\n")));
    QVERIFY(log.contains(QStringLiteral("\n[INFO] 日志行 61\n")));
    QVERIFY(!log.contains(QStringLiteral("日志行 60\n")));

    // Symbolised once and saved that way.
    QFile saved(report.path);
    // pending() symbolises the report and writes the result back, so the file's bytes equal the
    // text it returned.
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), report.text);
}

void TestCrashReport::nextStartSendsOnceAndRemoves()
{
    YSimServer sim;
    QString error;
    QVERIFY2(sim.start(simTestConfig(), &error), qPrintable(error));
    // The collector lives on the simulated server's resource port, at /crash/reports.
    const QString collector = QStringLiteral("http://127.0.0.1:%1/crash/reports").arg(sim.ports().resource);

    QTemporaryDir dir;
    writeTodaysLog(dir.path());
    QCOMPARE(runChild(dir.path(), {QStringLiteral("segv")}).status, QProcess::CrashExit);
    // The report id is the file name up to its first dot.
    const QString id = reportFiles(dir.path()).value(0).section(QLatin1Char('.'), 0, 0);
    QVERIFY(id.startsWith(QLatin1String("crash-")));

    // The second run starts normally, is offered the pending report and answers "send" with the
    // collector address.
    ChildRun run = runChild(dir.path(), {QStringLiteral("start"), QStringLiteral("send"), collector});
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.code == 0, run.out.constData());
    QVERIFY(run.out.contains("offered 1 name=名字"));
    // A report that was sent successfully is removed from the folder.
    QVERIFY(reportFiles(dir.path()).isEmpty());

    QJsonArray stored = simControl(sim, QStringLiteral("crash-reports")).value("reports").toArray();
    QCOMPARE(stored.size(), 1);
    const QJsonObject report = stored.first().toObject();
    QCOMPARE(report.value("id").toString(), id);
    QCOMPARE(report.value("version").toString(), QStringLiteral("1.0.0.7"));
    QCOMPARE(report.value("name").toString(), QStringLiteral("名字"));
    QCOMPARE(report.value("email").toString(), QStringLiteral("邮箱"));
    QCOMPARE(report.value("description").toString(), QStringLiteral("这个问题是怎么触发的"));
    QVERIFY(report.value("report").toString().contains(QStringLiteral("yantoCrashTestFault")));

    // The start after that has nothing to offer, and nothing arrives twice.
    run = runChild(dir.path(), {QStringLiteral("start"), QStringLiteral("send"), collector});
    // With nothing pending, the child exits with 4. Across these tests, 0 means sent or discarded
    // and 3 means a failed send.
    QCOMPARE(run.code, 4);
    // Still one stored report: the earlier one was not sent again.
    QCOMPARE(simControl(sim, QStringLiteral("crash-reports")).value("reports").toArray().size(), 1);
}

void TestCrashReport::discardKeepsNothing()
{
    YSimServer sim;
    QVERIFY(sim.start(simTestConfig()));
    QTemporaryDir dir;
    QCOMPARE(runChild(dir.path(), {QStringLiteral("abort")}).status, QProcess::CrashExit);
    QCOMPARE(reportFiles(dir.path()).size(), 1);
    const ChildRun run = runChild(
        dir.path(), {QStringLiteral("start"), QStringLiteral("discard"),
                     QStringLiteral("http://127.0.0.1:%1/crash/reports").arg(sim.ports().resource)});
    // Discard removes the file and sends nothing.
    QCOMPARE(run.code, 0);
    QVERIFY(reportFiles(dir.path()).isEmpty());
    QVERIFY(simControl(sim, QStringLiteral("crash-reports")).value("reports").toArray().isEmpty());
}

void TestCrashReport::failedSendKeepsReport()
{
    YSimServer sim;
    QVERIFY(sim.start(simTestConfig()));
    QTemporaryDir dir;
    QCOMPARE(runChild(dir.path(), {QStringLiteral("segv")}).status, QProcess::CrashExit);
    // A collector address that answers 404.
    const ChildRun run = runChild(dir.path(), {QStringLiteral("start"), QStringLiteral("send"),
                                               QStringLiteral("http://127.0.0.1:%1/nowhere").arg(sim.ports().resource)});
    // A 404 answer gives exit code 3, and the report stays for a later start to offer again.
    QCOMPARE(run.code, 3);
    QVERIFY(run.out.contains("sent 0 of 1"));
    QCOMPARE(reportFiles(dir.path()).size(), 1);
}

void TestCrashReport::testReportLeavesProcessRunning()
{
    QTemporaryDir dir;
    // The test-report mode writes a report without dying, so the exit is normal with code 0.
    const ChildRun run = runChild(dir.path(), {QStringLiteral("test-report")});
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.code, 0);
    const QList<YCrashReport> reports = YCrashReportStore(dir.filePath(QStringLiteral("crashreports"))).pending();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].signal, QStringLiteral("0 none (test report)"));
    // The guard buffer stays: the process goes on.
    QVERIFY(reports[0].text.contains("guard-buffer: kept 20971520\n"));
    // The stack comes from the running main thread, so main appears in it.
    QVERIFY(reports[0].text.contains(" main"));
}

void TestCrashReport::halfWrittenReportsAreNotOffered()
{
    QTemporaryDir dir;
    const QString reports = dir.filePath(QStringLiteral("crashreports"));
    QDir().mkpath(reports);
    for (const char *name : {"crash-1-1.tmp", "crash-2-2.tmp"}) {
        QFile f(QDir(reports).filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The content begins like a report, so only the .tmp name and the file's age decide
        // whether it is skipped.
        f.write("YantoLive crash report 1\nversion: 1\n[backtrace]\n0x1");
    }
    // One is a leftover of a crash long ago, the other may still be written.
    const QByteArray old = QFile::encodeName(QDir(reports).filePath(QStringLiteral("crash-1-1.tmp")));
    // Sets the access time to 0 and the modification time to 1000 seconds after the epoch, so this
    // file looks long abandoned while the other keeps the current time.
    struct utimbuf times = {0, 1000};
    QCOMPARE(::utime(old.constData(), &times), 0);

    // A link named as a report is not one of ours to send.
    QVERIFY(QFile::link(QStringLiteral("crash-2-2.tmp"), QDir(reports).filePath(QStringLiteral("linked.ycr"))));

    const YCrashReportStore store(reports);
    // Neither the .tmp files nor the link is offered.
    QVERIFY(store.pending().isEmpty());
    // After pending(), the old .tmp file is gone, while the recent one and the link remain.
    // entryList sorts by name.
    QCOMPARE(QDir(reports).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("crash-2-2.tmp"), QStringLiteral("linked.ycr")}));
}

void TestCrashReport::collectorRefusesBadReports()
{
    YSimServer sim;
    QVERIFY(sim.start(simTestConfig()));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/crash/reports").arg(sim.ports().resource));
    QNetworkAccessManager network;
    // Posts body as JSON and waits up to ten seconds for the reply. A reply that never finished
    // has no status attribute, so toInt() gives 0 and the comparison fails.
    auto post = [&](const QByteArray &body) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.post(request, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    YCrashReport report;
    report.id = QStringLiteral("crash-5-5");
    report.text = "YantoLive crash report 1\n[end]\n";
    // The body is built the same way the uploader builds it, with an empty second argument.
    const QByteArray good = YCrashReportUploader::requestBody(report, {});
    // An id with parent-folder steps must be refused with 400.
    report.id = QStringLiteral("../../etc/x");
    const QByteArray badId = YCrashReportUploader::requestBody(report, {});
    report.id = QStringLiteral("crash-6-6");
    // 600 KiB of report text must be refused as too large, with 413.
    report.text = QByteArray(600 * 1024, 'x');
    const QByteArray huge = YCrashReportUploader::requestBody(report, {});

    QCOMPARE(post(good), 200);
    // The collector answers a second post of the same id with 200 but keeps one copy, as the final
    // count of 1 shows.
    QCOMPARE(post(good), 200); // a repeat is acknowledged, not stored again
    QCOMPARE(post(badId), 400);
    QCOMPARE(post("not json"), 400);
    QCOMPARE(post(huge), 413);
    const QJsonArray stored = simControl(sim, QStringLiteral("crash-reports")).value("reports").toArray();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().toObject().value("id").toString(), QStringLiteral("crash-5-5"));
}

void TestCrashReport::dialogPrefillsAndAnswers()
{
    // An offer with one report and prefilled user fields, with no child process or server
    // involved.
    YCrashReportOffer offer;
    YCrashReport report;
    report.text = "YantoLive crash report 1\nversion: 1.0.0.7\n";
    offer.reports = {report};
    offer.userName = QStringLiteral("名字");
    offer.userEmail = QStringLiteral("邮箱");
    offer.userDescription = QStringLiteral("这个问题是怎么触发的");

    YCrashReportDialog dialog(offer);
    // The widgets are looked up by object name. A renamed widget gives null, which the QVERIFY
    // below catches.
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_name"));
    auto *email = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit_email"));
    auto *description = dialog.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_description"));
    auto *details = dialog.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_report"));
    QVERIFY(name && email && description && details);
    QCOMPARE(name->text(), offer.userName);
    QCOMPARE(email->text(), offer.userEmail);
    QCOMPARE(description->toPlainText(), offer.userDescription);
    QVERIFY(details->toPlainText().contains(QStringLiteral("version: 1.0.0.7")));
    // Before any button is clicked, the choice is Keep.
    QCOMPARE(dialog.choice().action, YCrashReportChoice::Keep); // closed without a button

    name->setText(QStringLiteral("小明"));
    // Send accepts the dialog and carries the edited name in the choice.
    dialog.findChild<QPushButton *>(QStringLiteral("pushButton_send"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.choice().action, YCrashReportChoice::Send);
    QCOMPARE(dialog.choice().userName, QStringLiteral("小明"));

    // A new dialog is used because the first one has already been accepted.
    YCrashReportDialog second(offer);
    second.findChild<QPushButton *>(QStringLiteral("pushButton_dontSend"))->click();
    QCOMPARE(second.choice().action, YCrashReportChoice::Discard);
}

// QTEST_MAIN creates a full QApplication, which the dialog's widgets need.
QTEST_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
