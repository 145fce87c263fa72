/*
 * Drives the updater through its win_sparkle_* functions against YSimServer, which publishes an
 * appcast and a signed package on request, while TestAnswerer stands in for the user and a shell
 * script stands in for the install helper by writing its arguments to helper-args.txt. init gives
 * each test zeroed counters, a fresh answerer and a new temporary program folder with matching
 * options; cleanup stops the updater and deletes the downloaded package. The callbacks only count
 * outcomes, and terminals() tells when a check has finished. The dialog is tested on its own, and
 * the last two tests run a separate child program with the real helper to check a full update and
 * restart.
 */
#include "YUpdateAnswerer.h"
#include "YUpdateDialog.h"
#include "YUpdatePackage.h"
#include "YUpdaterApi.h"
#include "YUpdaterOptions.h"
#include "support/SimControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <unistd.h>

namespace {

// Atomic because the updater may call the callbacks from its checking thread while the test thread
// reads the counts.
std::atomic<int> g_found{0}, g_notFound{0}, g_error{0}, g_cancelled{0}, g_shutdown{0};

void onFound() { ++g_found; }
void onNotFound() { ++g_notFound; }
void onError() { ++g_error; }
void onCancelled() { ++g_cancelled; }
void onShutdown() { ++g_shutdown; }

// Sums the outcomes that end a check and leaves out g_found, which comes before one of them: an
// installed update counts found and then shutdown, so one check gives 1 and each further check
// adds 1.
int terminals()
{
    return g_notFound + g_error + g_cancelled + g_shutdown;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records every call; each offer is answered at once with choice unless hold is set, in which case
// the answer function is dropped and the check keeps waiting for the user.
class TestAnswerer final : public YUpdateAnswerer
{
public:
    bool hold = false; // leave the offer unanswered
    YUpdateChoice choice = YUpdateChoice::Install;
    QList<YUpdateOffer> offers;
    QStringList errors;
    // Each pair is (received, total) as passed to progress.
    QList<QPair<qint64, qint64>> progressCalls;
    // Counted so a stopped check can be shown to have closed its window.
    int closes = 0;

    void offer(const YUpdateOffer &o, std::function<void(YUpdateChoice)> answer) override
    {
        offers.append(o);
        if (!hold)
            answer(choice);
    }
    void progress(qint64 received, qint64 total) override { progressCalls.append({received, total}); }
    void error(const QString &message) override { errors.append(message); }
    void close() override { ++closes; }
};

} // namespace

class TestUpdater final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noNewerVersionIsNotFound_data();
    void noNewerVersionIsNotFound();
    void installHandsPackageToHelper();
    void packageManagedProgramIsNotReplaced();
    void refusedUpdatesReportError_data();
    void refusedUpdatesReportError();
    void skipAndLaterAreCancelled();
    void cleanupStopsRunningCheck_data();
    void cleanupStopsRunningCheck();
    void dialogAnswersOnce_data();
    void dialogAnswersOnce();
    void childProgramIsUpdatedAndRestarted();
    void childProgramRefusesTamperedPackage();

private:
    // An empty pem selects the project's key read in initTestCase.
    void startCheck(const QByteArray &pem = QByteArray());
    QJsonObject publish(const QString &version, const QString &fault = QString());
    // The appcast path on the simulator's resource port.
    QString feedUrl() const { return QStringLiteral("http://127.0.0.1:%1/app/appcast.xml").arg(m_sim.ports().resource); }
    // The fake helper writes this file, so its existence means the helper was started.
    QString helperArgs() const { return m_programDir->filePath(QStringLiteral("helper-args.txt")); }

    YSimServer m_sim;
    QByteArray m_pem;
    TestAnswerer m_answerer;
    // Replaced in init and reset in cleanup, so each test works in an empty folder of its own.
    std::unique_ptr<QTemporaryDir> m_programDir;
};

// The simulator is started once for all tests; the key is checked by its PEM header so a missing
// file fails here instead of in every signature check.
void TestUpdater::initTestCase()
{
    QString error;
    QVERIFY2(m_sim.start(simTestConfig(), &error), qPrintable(error));
    m_pem = readFile(QStringLiteral(YANTO_SOURCE_DIR "/resources/dsa_pub.pem"));
    QVERIFY(m_pem.contains("BEGIN PUBLIC KEY"));
}

void TestUpdater::init()
{
    // The counters are globals and keep the previous test's counts until they are reset here.
    g_found = g_notFound = g_error = g_cancelled = g_shutdown = 0;
    m_answerer = TestAnswerer();
    ySetUpdateAnswerer(&m_answerer);
    // Drops what the previous test published, so the empty feed row really sees no update.
    simControl(m_sim, QStringLiteral("update-clear"));

    // A stand-in program folder with a helper that only notes its arguments.
    m_programDir = std::make_unique<QTemporaryDir>();
    const QString helper = m_programDir->filePath(QStringLiteral("fake-helper.sh"));
    QFile script(helper);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The redirect covers the whole loop, one argument per line; the shell creates the file before
    // the loop writes, so it can exist while still incomplete.
    script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/helper-args.txt\"\n");
    script.close();
    // Without the execute bit the updater could not start the script.
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QFile marker(m_programDir->filePath(QStringLiteral("marker.txt")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    // marker.txt holds old until something unpacks a package, which would set it to updated; QFile
    // closes it when init returns.
    marker.write("old");

    YUpdaterOptions options;
    options.programDir = m_programDir->path();
    options.helperPath = helper;
    options.settingsPath = m_programDir->filePath(QStringLiteral("updater.ini"));
    // A short stall timeout lets the stall fault end within the 8000 ms that the error test
    // allows.
    options.stallTimeoutMs = 600;
    options.feedTimeoutMs = 5000;
    ySetUpdaterOptions(options);
}

void TestUpdater::cleanup()
{
    // Stops any check still running before the answerer it calls is unregistered and then replaced
    // in the next init.
    win_sparkle_cleanup();
    ySetUpdateAnswerer(nullptr);
    // A real run would leave the package for the helper; here it is thrown away.
    const QStringList args = QString::fromUtf8(readFile(helperArgs())).split(QLatin1Char('\n'));
    const int at = int(args.indexOf(QStringLiteral("--package")));
    if (at >= 0 && at + 1 < args.size() && args[at + 1].contains(QLatin1String("yanto-update-")))
        QDir(QFileInfo(args[at + 1]).absolutePath()).removeRecursively();
    m_programDir.reset();
}

QJsonObject TestUpdater::publish(const QString &version, const QString &fault)
{
    // Publishes an update whose package sets marker.txt to updated and adds skin/new.txt; fault
    // selects a failure in the feed or package, and the answer's ok tells whether the simulator
    // accepted it.
    return simControl(m_sim, QStringLiteral("update-publish"),
                      {{"version", version},
                       {"notes", QStringLiteral("修复了若干问题")},
                       {"fault", fault},
                       {"files", QJsonObject{{"marker.txt", "updated"}, {"skin/new.txt", "new file"}}}});
}

void TestUpdater::startCheck(const QByteArray &pem)
{
    // Every setting and callback is set before win_sparkle_init, and automatic checks are turned
    // off so the explicit check below is the one that runs.
    win_sparkle_set_appcast_url(feedUrl().toUtf8().constData());
    win_sparkle_set_dsa_pub_pem((pem.isEmpty() ? m_pem : pem).constData());
    win_sparkle_set_automatic_check_for_updates(0);
    win_sparkle_set_did_find_update_callback(onFound);
    win_sparkle_set_did_not_find_update_callback(onNotFound);
    win_sparkle_set_shutdown_request_callback(onShutdown);
    win_sparkle_set_error_callback(onError);
    win_sparkle_set_update_cancelled_callback(onCancelled);
    win_sparkle_init();
    win_sparkle_check_update_with_ui_and_install();
}

void TestUpdater::noNewerVersionIsNotFound_data()
{
    QTest::addColumn<QString>("published"); // empty: nothing published

    QTest::newRow("empty feed") << QString();
    // A published version equal to the running one counts as no update either.
    QTest::newRow("same version") << QStringLiteral(YANTO_PROJECT_VERSION);
    QTest::newRow("older version") << QStringLiteral("0.99.99.99");
}

void TestUpdater::noNewerVersionIsNotFound()
{
    QFETCH(QString, published);
    if (!published.isEmpty())
        QVERIFY(publish(published).value("ok").toBool());
    startCheck();
    // Waits up to 10 s for the one outcome that ends the check.
    QTRY_COMPARE_WITH_TIMEOUT(terminals(), 1, 10000);
    // The check is over: stopping it now reports nothing more (a check still
    // running would report its cancellation).
    win_sparkle_cleanup();
    QCOMPARE(int(g_notFound), 1);
    QCOMPARE(terminals(), 1);
    QCOMPARE(int(g_found), 0);
    QVERIFY(m_answerer.offers.isEmpty());
}

void TestUpdater::installHandsPackageToHelper()
{
    QVERIFY(publish(QStringLiteral("1.0.10.0")).value("ok").toBool()); // 10 > 0 numerically
    startCheck();
    // Installing ends with a shutdown request rather than notFound or cancelled, so terminals()
    // reaches 1 through g_shutdown.
    QTRY_COMPARE_WITH_TIMEOUT(terminals(), 1, 10000);
    QCOMPARE(int(g_found), 1);
    QCOMPARE(int(g_shutdown), 1);
    QCOMPARE(m_answerer.offers.size(), 1);
    QCOMPARE(m_answerer.offers[0].version, QStringLiteral("1.0.10.0"));
    QCOMPARE(m_answerer.offers[0].currentVersion, QStringLiteral(YANTO_PROJECT_VERSION));
    QCOMPARE(m_answerer.offers[0].notes, QStringLiteral("修复了若干问题"));
    QTRY_VERIFY(!m_answerer.progressCalls.isEmpty());
    // The last progress call reports as many bytes received as the offer's length, so the download
    // finished.
    QCOMPARE(m_answerer.progressCalls.last().first, m_answerer.offers[0].length);

    // The helper gets our process to wait for, the package, the folder and the program.
    // After "--" come the arguments to restart with: this test's own.
    QByteArray argsEnd = "--\n";
    for (const QString &arg : QCoreApplication::arguments().mid(1))
        argsEnd += arg.toLocal8Bit() + '\n';
    // The script may still be writing, so the test waits for the whole expected ending and not
    // just the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(helperArgs()), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(helperArgs()).endsWith(argsEnd), 15000);
    const QStringList args = QString::fromUtf8(readFile(helperArgs())).trimmed().split(QLatin1Char('\n'));
    // The value at index 3 is parsed below as the package, and index 7 is this test program, the
    // one to be restarted.
    QCOMPARE(args.value(0), QStringLiteral("--wait-pid"));
    QCOMPARE(args.value(1), QString::number(::getpid()));
    QCOMPARE(args.value(4), QStringLiteral("--target"));
    QCOMPARE(args.value(5), m_programDir->path());
    QCOMPARE(args.value(7), QCoreApplication::applicationFilePath());
    YUpdatePackage package;
    QString error;
    QVERIFY2(YUpdatePackage::parse(readFile(args.value(3)), &package, &error), qPrintable(error));
    // Two entries, one for each file published.
    QCOMPARE(package.entries.size(), 2);
    // Unpacking is the helper's work, after the program quit.
    QCOMPARE(readFile(m_programDir->filePath(QStringLiteral("marker.txt"))), QByteArray("old"));
}

void TestUpdater::packageManagedProgramIsNotReplaced()
{
    // dpkg's lists, one of which names the running program.
    QTemporaryDir database;
    // A list that does not name this program, so the owner has to be picked out among several
    // files.
    QFile other(database.filePath(QStringLiteral("libother1:amd64.list")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("/.\n/usr/lib/libother.so.1\n");
    other.close();
    QFile ours(database.filePath(QStringLiteral("yantolive:amd64.list")));
    QVERIFY(ours.open(QIODevice::WriteOnly));
    // This list names the running program's path, so the updater must find the program in
    // yantolive's list.
    ours.write("/.\n/usr\n" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\n");
    ours.close();
    YUpdaterOptions options = yUpdaterOptions();
    options.packageDatabase = database.path();
    ySetUpdaterOptions(options);

    QVERIFY(publish(QStringLiteral("1.0.10.0")).value("ok").toBool());
    startCheck();
    QTRY_COMPARE_WITH_TIMEOUT(terminals(), 1, 10000);
    QCOMPARE(int(g_found), 1);
    // A package-managed program is found but the check is cancelled, not shut down, so nothing is
    // downloaded and no helper runs.
    QCOMPARE(int(g_cancelled), 1);
    QCOMPARE(int(g_shutdown), 0);
    // The user is told which package to update; nothing was downloaded or handed on.
    QTRY_COMPARE(m_answerer.errors.size(), 1);
    QVERIFY2(m_answerer.errors[0].contains(QLatin1String("yantolive")) && m_answerer.errors[0].contains(QLatin1String("1.0.10.0")),
             qPrintable(m_answerer.errors[0]));
    QVERIFY(m_answerer.progressCalls.isEmpty());
    QVERIFY(!QFile::exists(helperArgs()));
    QCOMPARE(readFile(m_programDir->filePath(QStringLiteral("marker.txt"))), QByteArray("old"));
}

void TestUpdater::refusedUpdatesReportError_data()
{
    // found is 1 when the feed was read and the update offered before the failure, and 0 for a
    // feed that cannot be parsed, where nothing is found.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("otherKey");
    QTest::addColumn<int>("found");

    QTest::newRow("bad signature") << "bad-signature" << false << 1;
    QTest::newRow("no signature") << "no-signature" << false << 1;
    // The package itself is unfaulted, but the check verifies it with the key from
    // other_dsa_pub.pem instead.
    QTest::newRow("signed with another key") << "none" << true << 1;
    QTest::newRow("wrong length") << "wrong-length" << false << 1;
    QTest::newRow("package 404") << "missing" << false << 1;
    QTest::newRow("stalled download") << "stall" << false << 1;
    QTest::newRow("feed not XML") << "not-xml" << false << 0;
}

void TestUpdater::refusedUpdatesReportError()
{
    QFETCH(QString, fault);
    QFETCH(bool, otherKey);
    QFETCH(int, found);

    QVERIFY(publish(QStringLiteral("2.0.0.0"), fault).value("ok").toBool());
    const QByteArray other = readFile(QStringLiteral(YANTO_SOURCE_DIR "/tests/platform/fixtures/other_dsa_pub.pem"));
    QElapsedTimer clock;
    clock.start();
    startCheck(otherKey ? other : QByteArray());
    // The answerer installs by default, so every row gets past the offer unless the feed fails,
    // and each must end in exactly one error.
    QTRY_COMPARE_WITH_TIMEOUT(terminals(), 1, 10000);
    QTRY_COMPARE(m_answerer.errors.size(), 1);
    win_sparkle_cleanup(); // as above: nothing more once the check is over
    QCOMPARE(int(g_error), 1);
    QCOMPARE(terminals(), 1);
    QCOMPARE(int(g_found), found);
    QCOMPARE(m_answerer.errors.size(), 1);
    QVERIFY(!m_answerer.errors[0].isEmpty());
    // Nothing was handed on and the program folder is as it was.
    QVERIFY(!QFile::exists(helperArgs()));
    QCOMPARE(readFile(m_programDir->filePath(QStringLiteral("marker.txt"))), QByteArray("old"));
    QVERIFY(!QFile::exists(m_programDir->filePath(QStringLiteral("skin/new.txt"))));
    // Within 8 s even for the stalled download, which the 600 ms stall timeout from init cuts
    // short.
    QVERIFY(clock.elapsed() < 8000);
}

void TestUpdater::skipAndLaterAreCancelled()
{
    QVERIFY(publish(QStringLiteral("3.0.0.0")).value("ok").toBool());
    // Later cancels the check yet keeps the version on offer.
    m_answerer.choice = YUpdateChoice::Later;
    startCheck();
    QTRY_COMPARE_WITH_TIMEOUT(terminals(), 1, 10000);
    QCOMPARE(int(g_cancelled), 1);
    QCOMPARE(int(g_found), 1);

    // "Later" asks again next time; "skip" does not ask about that version again.
    m_answerer.choice = YUpdateChoice::Skip;
    // Checks again without a new init; counters and offers keep adding up, so terminals() reaches
    // 2, 3 and 4 in turn.
    win_sparkle_check_update_with_ui_and_install();
    QTRY_COMPARE_WITH_TIMEOUT(terminals(), 2, 10000);
    QCOMPARE(int(g_cancelled), 2);
    QCOMPARE(m_answerer.offers.size(), 2);
    win_sparkle_check_update_with_ui_and_install();
    QTRY_COMPARE_WITH_TIMEOUT(terminals(), 3, 10000);
    QCOMPARE(int(g_notFound), 1);
    QCOMPARE(m_answerer.offers.size(), 2);

    // A newer version than the skipped one is offered again.
    QVERIFY(publish(QStringLiteral("3.0.0.1")).value("ok").toBool());
    m_answerer.choice = YUpdateChoice::Later;
    win_sparkle_check_update_with_ui_and_install();
    QTRY_COMPARE_WITH_TIMEOUT(terminals(), 4, 10000);
    QCOMPARE(m_answerer.offers.size(), 3);
    QVERIFY(!QFile::exists(helperArgs()));
}

void TestUpdater::cleanupStopsRunningCheck_data()
{
    QTest::addColumn<bool>("duringOffer");
    QTest::newRow("offer unanswered") << true;
    QTest::newRow("download stalled") << false;
}

void TestUpdater::cleanupStopsRunningCheck()
{
    QFETCH(bool, duringOffer);
    YUpdaterOptions options = yUpdaterOptions();
    // Long enough that the stall cannot end the check by itself, so the check is still running
    // when win_sparkle_cleanup is called.
    options.stallTimeoutMs = 60000;
    ySetUpdaterOptions(options);
    QVERIFY(publish(QStringLiteral("4.0.0.0"), duringOffer ? QString() : QStringLiteral("stall")).value("ok").toBool());
    // With duringOffer the offer is left unanswered; otherwise it is installed and the download
    // stalls.
    m_answerer.hold = duringOffer;
    startCheck();
    QTRY_COMPARE_WITH_TIMEOUT(m_answerer.offers.size(), 1, 10000);
    QTest::qWait(300); // the download is under way

    QElapsedTimer clock;
    clock.start();
    // cleanup must return within 2 s, report exactly one cancellation and close the answerer's
    // window.
    win_sparkle_cleanup();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(int(g_cancelled), 1);
    QCOMPARE(terminals(), 1);
    QVERIFY(m_answerer.closes >= 1);
    QVERIFY(!QFile::exists(helperArgs()));
    win_sparkle_cleanup(); // a second cleanup is harmless
}

void TestUpdater::dialogAnswersOnce_data()
{
    QTest::addColumn<QString>("button"); // empty: the window is closed
    QTest::addColumn<int>("choice");
    QTest::newRow("install") << "pushButton_install" << int(YUpdateChoice::Install);
    QTest::newRow("skip") << "pushButton_skip" << int(YUpdateChoice::Skip);
    QTest::newRow("later") << "pushButton_later" << int(YUpdateChoice::Later);
    // Closing the window without pressing a button answers Later.
    QTest::newRow("closed") << QString() << int(YUpdateChoice::Later);
}

void TestUpdater::dialogAnswersOnce()
{
    QFETCH(QString, button);
    QFETCH(int, choice);
    YUpdateOffer offer;
    offer.version = QStringLiteral("1.2.0.0");
    offer.currentVersion = QStringLiteral("1.0.0.1");
    offer.notes = QStringLiteral("<b>修复</b>了若干问题");
    QList<int> answers;
    // Every answer is appended, so a second answer would show up as an extra element.
    YUpdateDialog dialog(offer, [&answers](YUpdateChoice c) { answers.append(int(c)); });
    dialog.show();
    // The notes are rich text: the tags are rendered, so the plain text reads without them.
    QVERIFY(dialog.findChild<QTextBrowser *>(QStringLiteral("textBrowser_notes"))->toPlainText().contains(
        QStringLiteral("修复了若干问题")));
    if (button.isEmpty())
        dialog.close();
    else
        dialog.findChild<QPushButton *>(button)->click();
    dialog.close(); // closing afterwards answers nothing more
    QCOMPARE(answers, QList<int>{choice});
}

namespace {

// A program folder holding the child program and the real helper.
bool makeChildProgramFolder(const QString &dir)
{
    // Copies the built child program and the real helper into the folder and writes marker.txt;
    // write must report all 3 bytes.
    const QString child = dir + QStringLiteral("/yanto_update_child");
    const QString helper = dir + QStringLiteral("/yanto-update-helper");
    QFile marker(dir + QStringLiteral("/marker.txt"));
    return QFile::copy(QStringLiteral(YANTO_UPDATE_CHILD), child) && QFile::copy(QStringLiteral(YANTO_UPDATE_HELPER), helper)
           && marker.open(QIODevice::WriteOnly) && marker.write("old") == 3;
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Leak checks are off in the child and its restarts, so a leak report cannot change their exit
    // codes.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.remove(QStringLiteral("LSAN_OPTIONS"));
    return env;
}

} // namespace

void TestUpdater::childProgramIsUpdatedAndRestarted()
{
    QTemporaryDir dir;
    QVERIFY(makeChildProgramFolder(dir.path()));
    QVERIFY(publish(QStringLiteral("5.0.0.0")).value("ok").toBool());

    QProcess child;
    child.setProcessEnvironment(childEnvironment());
    // The feed URL and install are the child's arguments; its expected output below shows it
    // finding the update, being offered it and asked to shut down.
    child.start(dir.filePath(QStringLiteral("yanto_update_child")), {feedUrl(), QStringLiteral("install")});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray out = child.readAllStandardOutput();
    QCOMPARE(child.exitCode(), 0);
    // "found" comes from the checker's thread before the offer reaches the GUI thread.
    QCOMPARE(out, QByteArray("found\noffer 5.0.0.0 over " YANTO_PROJECT_VERSION "\nshutdown\n"));

    // Once the program has quit the helper unpacks and starts it again.
    const QString runs = dir.filePath(QStringLiteral("runs.txt"));
    // runs.txt gains a line per start of the child; the restarted run sees marker=updated, and two
    // lines mean the first run plus exactly one restart.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(runs).contains("marker=updated"), 30000);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("marker.txt"))), QByteArray("updated"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("skin/new.txt"))), QByteArray("new file"));
    QCOMPARE(readFile(runs).count('\n'), 2);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".yanto-update-staging"))));
}

void TestUpdater::childProgramRefusesTamperedPackage()
{
    QTemporaryDir dir;
    QVERIFY(makeChildProgramFolder(dir.path()));
    QVERIFY(publish(QStringLiteral("5.0.0.0"), QStringLiteral("bad-signature")).value("ok").toBool());

    QProcess child;
    child.setProcessEnvironment(childEnvironment());
    child.start(dir.filePath(QStringLiteral("yanto_update_child")), {feedUrl(), QStringLiteral("install")});
    QVERIFY(child.waitForFinished(30000));
    // A refused signature makes the child exit with code 11 and report error instead of shutdown.
    QCOMPARE(child.exitCode(), 11);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("found\noffer 5.0.0.0 over " YANTO_PROJECT_VERSION "\nerror\n"));
    // Gives a wrongly started helper time to act before checking that nothing changed and no
    // second run happened.
    QTest::qWait(500);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("marker.txt"))), QByteArray("old"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("runs.txt"))).count('\n'), 1);
}

// QTEST_MAIN creates the application that the dialog test's widgets need.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
