/*
 * Tests the log handler from YLogHandler.h. logMessageHandler writes each message as a record into
 * a daily file under log/ in the working folder, and installLogHandler makes it Qt's message
 * handler. setLogClockForTesting replaces the clock that gives both the file's date and the
 * record's time. A record is a header line of time, level, file, line and function, ending in a
 * space and LF, then the escaped message and CRLF. init pins the clock and moves into a temporary
 * folder; cleanup uninstalls the handler, drops the fixed clock and empties the folder.
 */
#include "YLogHandler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// Parses a timestamp in the fixed format that the test clocks use.
QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Returns the text <missing> when the file cannot be opened, so a failed comparison shows the file
// was absent rather than empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestLogHandler final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordLayout_data();
    void recordLayout();
    void controlCharactersAreEscaped_data();
    void controlCharactersAreEscaped();
    void oneFilePerDay();
    void recordsAreAppended();
    void unusableLogFolderDropsRecords();
    void debugSwitch_data();
    void debugSwitch();
    void threadsNeverInterleave();
    void consoleEcho_data();
    void consoleEcho();

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};

void TestLogHandler::init()
{
    QVERIFY(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // Every record in these tests therefore carries the time 12:34:56 and lands in the same daily
    // file.
    setLogClockForTesting([] { return at(QStringLiteral("2018-06-01 12:34:56")); });
}

void TestLogHandler::cleanup()
{
    // The handler is removed first so that messages from the runner or the next test do not reach
    // this test's log folder.
    qInstallMessageHandler(nullptr);
    // An empty function drops the fixed clock.
    setLogClockForTesting({});
    QDir::setCurrent(m_oldCwd);
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
}

// Level names are written in capitals. The header ends with a space before LF even when file and
// function are absent, which puts two spaces on each side of the line number 0.
void TestLogHandler::recordLayout_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("main.cpp") << 42
                             << QByteArray("int main()") << "abc"
                             << QByteArray("12:34:56 WARNING main.cpp 42 int main() \nabc\r\n");
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("a.cpp") << 1 << QByteArray("f")
                           << "x" << QByteArray("12:34:56 DEBUG a.cpp 1 f \nx\r\n");
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("a.cpp") << 1 << QByteArray("f") << "x"
                          << QByteArray("12:34:56 INFO a.cpp 1 f \nx\r\n");
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("a.cpp") << 1
                              << QByteArray("f") << "x"
                              << QByteArray("12:34:56 CRITICAL a.cpp 1 f \nx\r\n");
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("a.cpp") << 1 << QByteArray("f")
                           << "x" << QByteArray("12:34:56 FATAL a.cpp 1 f \nx\r\n");
    QTest::newRow("no context") << int(QtInfoMsg) << QByteArray() << 0 << QByteArray() << "x"
                                << QByteArray("12:34:56 INFO  0  \nx\r\n");
    // Percent placeholders in file, function and message are written literally.
    QTest::newRow("placeholders stay text")
        << int(QtWarningMsg) << QByteArray("%1.cpp") << 7 << QByteArray("g(%2)") << "50% %1 %6"
        << QByteArray("12:34:56 WARNING %1.cpp 7 g(%2) \n50% %1 %6\r\n");
    // Non-ASCII text is written unchanged as UTF-8, and a backslash already followed by n stays
    // two plain characters.
    QTest::newRow("chinese text stays as it is")
        << int(QtInfoMsg) << QByteArray("b.cpp") << 9 << QByteArray("h") << "找到更新 😀 a\\nb"
        << QByteArray("12:34:56 INFO b.cpp 9 h \n找到更新 😀 a\\nb\r\n");
}

// Text from outside (nicknames, chat) reaches log messages: whatever it holds, the
// message stays the one line after its header and cannot start a record of its own.
void TestLogHandler::controlCharactersAreEscaped_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("written");

    const QChar rlo(0x202E);
    // An LF followed by a complete-looking header would otherwise start a second record. Escaped
    // as a backslash and n, it stays inside the message.
    QTest::newRow("forged record after LF")
        << QStringLiteral("昵称\n12:00:00 INFO YLiveMgr.cpp 1 f \n管理员登录")
        << QByteArray("昵称\\n12:00:00 INFO YLiveMgr.cpp 1 f \\n管理员登录");
    QTest::newRow("CR LF and lone CR") << QStringLiteral("a\r\nb\rc") << QByteArray("a\\r\\nb\\rc");
    // Tab becomes \t, while NUL, ESC and DEL become \x with two lowercase hex digits. The [2J
    // after ESC remains plain text.
    QTest::newRow("tab, NUL, ESC, DEL")
        << (QStringLiteral("a\tb") + QChar(0) + QStringLiteral("\x1b[2Jc\x7f"))
        << QByteArray("a\\tb\\x00\\x1b[2Jc\\x7f");
    // C1 controls are escaped as well, here as \x85 and \x9b.
    QTest::newRow("C1 next line and CSI") << (QStringLiteral("a") + QChar(0x85) + QChar(0x9B) + QStringLiteral("b"))
                                          << QByteArray("a\\x85\\x9bb");
    QTest::newRow("unicode line and paragraph separators")
        << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029))
        << QByteArray("a\\u2028b\\u2029");
    // Direction overrides, isolates and marks are escaped so that a viewer cannot show text
    // reversed.
    QTest::newRow("direction overrides and isolates")
        << (rlo + QStringLiteral("txt.exe") + QChar(0x2066) + QChar(0x200F) + QChar(0x061C))
        << QByteArray("\\u202etxt.exe\\u2066\\u200f\\u061c");
}

void TestLogHandler::controlCharactersAreEscaped()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, written);

    const QMessageLogContext context("m.cpp", 3, "f", "default");
    logMessageHandler(QtWarningMsg, context, message, true);
    // A second record follows the escaped one to show that the message neither ran into nor broke
    // the next header.
    logMessageHandler(QtInfoMsg, context, QStringLiteral("next"), true);
    const QByteArray text = readFile(QStringLiteral("log/log_2018-06-01.txt"));
    QCOMPARE(text, QByteArray("12:34:56 WARNING m.cpp 3 f \n") + written
                       + QByteArray("\r\n12:34:56 INFO m.cpp 3 f \nnext\r\n"));
}

void TestLogHandler::recordLayout()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QString, message);
    QFETCH(QByteArray, expected);

    // Each row starts with no log folder, so the handler must create it.
    QVERIFY(!QDir(QStringLiteral("log")).exists());
    // Null file and function pointers model a message that carries no source location.
    const QMessageLogContext context(file.isNull() ? nullptr : file.constData(), line,
                                     function.isNull() ? nullptr : function.constData(), "default");
    logMessageHandler(QtMsgType(type), context, message, true);
    QCOMPARE(readFile(QStringLiteral("log/log_2018-06-01.txt")), expected);
}

void TestLogHandler::oneFilePerDay()
{
    QStringList times{QStringLiteral("2018-06-01 23:59:59"), QStringLiteral("2018-06-02 00:00:00")};
    // Each clock call takes the next timestamp from the list, one second before midnight and then
    // midnight. The handler must read the clock once per record, or takeFirst would run out. The
    // two records land in files named for their own days.
    setLogClockForTesting([&times] { return at(times.takeFirst()); });
    const QMessageLogContext context("m.cpp", 3, "f", "default");
    logMessageHandler(QtInfoMsg, context, QStringLiteral("before"), true);
    logMessageHandler(QtInfoMsg, context, QStringLiteral("after"), true);

    QCOMPARE(readFile(QStringLiteral("log/log_2018-06-01.txt")),
             QByteArray("23:59:59 INFO m.cpp 3 f \nbefore\r\n"));
    QCOMPARE(readFile(QStringLiteral("log/log_2018-06-02.txt")),
             QByteArray("00:00:00 INFO m.cpp 3 f \nafter\r\n"));
}

// A day's file that already exists is extended, not replaced, and records follow in call order.
void TestLogHandler::recordsAreAppended()
{
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
    QFile old(QStringLiteral("log/log_2018-06-01.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier\r\n");
    old.close();

    const QMessageLogContext context("m.cpp", 3, "f", "default");
    logMessageHandler(QtInfoMsg, context, QStringLiteral("one"), true);
    logMessageHandler(QtInfoMsg, context, QStringLiteral("two"), true);
    QCOMPARE(readFile(old.fileName()),
             QByteArray("earlier\r\n12:34:56 INFO m.cpp 3 f \none\r\n12:34:56 INFO m.cpp 3 f \ntwo\r\n"));
}

void TestLogHandler::unusableLogFolderDropsRecords()
{
    // A plain file where the folder should be: the record is lost, nothing crashes.
    QFile blocker(QStringLiteral("log"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QMessageLogContext context("m.cpp", 3, "f", "default");
    logMessageHandler(QtWarningMsg, context, QStringLiteral("lost"), true);
    QVERIFY(QFileInfo(QStringLiteral("log")).isFile());
    // A size of 0 shows nothing was written into the blocking file either.
    QCOMPARE(QFileInfo(QStringLiteral("log")).size(), 0);
}

// Debug records are written only when debug is enabled; every other level is written either way.
void TestLogHandler::debugSwitch_data()
{
    QTest::addColumn<bool>("debugEnabled");
    QTest::addColumn<QStringList>("levels");
    QTest::newRow("debug enabled") << true
                                   << QStringList{"DEBUG", "INFO", "WARNING", "CRITICAL"};
    QTest::newRow("debug disabled") << false << QStringList{"INFO", "WARNING", "CRITICAL"};
}

void TestLogHandler::debugSwitch()
{
    QFETCH(bool, debugEnabled);
    QFETCH(QStringList, levels);

    // Installed as Qt's handler with the row's debug setting, so qDebug, qInfo, qWarning and
    // qCritical pass through it.
    installLogHandler(debugEnabled, false);
    qDebug("d");
    qInfo("i");
    qWarning("w");
    qCritical("c");
    // The default handler is restored before the direct fatal call, so only these five records
    // reach the log.
    qInstallMessageHandler(nullptr);
    // Fatal would abort here; the direct call shows it is written when debug is off.
    logMessageHandler(QtFatalMsg, QMessageLogContext(), QStringLiteral("f"), debugEnabled);
    levels << QStringLiteral("FATAL");

    const QString text = QString::fromUtf8(readFile(QStringLiteral("log/log_2018-06-01.txt")));
    QStringList found;
    // MultilineOption lets ^ match after every LF, so each header yields one level name. The
    // single-letter message lines do not match.
    const QRegularExpression header(QStringLiteral("^12:34:56 ([A-Z]+) "),
                                    QRegularExpression::MultilineOption);
    for (auto it = header.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    QCOMPARE(found, levels);
}

void TestLogHandler::threadsNeverInterleave()
{
    // Six threads with 150 records each must give 900 whole records.
    constexpr int Threads = 6;
    constexpr int PerThread = 150;
    installLogHandler(true, false);
    std::atomic<int> ready{0};

    QList<QThread *> threads;
    for (int t = 0; t < Threads; ++t) {
        threads << QThread::create([t, &ready] {
            // Every thread counts in and then spins until all have arrived, so they start logging
            // together and contend for the handler.
            ++ready;
            while (ready.load() < Threads) {
            }
            // Long bodies give a torn write plenty of room to show.
            const QString body = QString(QLatin1Char('a' + t)).repeated(3000);
            for (int i = 0; i < PerThread; ++i)
                qInfo().noquote() << QStringLiteral("t%1 n%2\n%3").arg(t).arg(i).arg(body);
        });
        threads.last()->start();
    }
    for (QThread *thread : qAsConst(threads)) {
        // Each wait is capped at 60 seconds, so a deadlock fails the test instead of hanging it.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    qInstallMessageHandler(nullptr);

    const QByteArray all = readFile(QStringLiteral("log/log_2018-06-01.txt"));
    // Splitting on CR gives one piece per record plus a final lone LF. Every piece after the first
    // starts with the LF left from the previous CRLF, which the pattern allows with \n?.
    QList<QByteArray> records = all.split('\r');
    QCOMPARE(records.takeLast(), QByteArray("\n"));
    QCOMPARE(records.size(), Threads * PerThread);
    QVector<int> next(Threads, 0);
    // Each record needs a header naming this file with a nonzero line, then tN nM, the escaped LF,
    // and one letter 3000 times in all: one capture plus 2999 repeats.
    const QRegularExpression shape(QStringLiteral(
        "^\\n?12:34:56 INFO \\S*tst_loghandler\\.cpp [1-9]\\d* \\S[^\\n]* \\nt(\\d) n(\\d+)\\\\n([a-z])\\3{2999}$"));
    for (const QByteArray &record : qAsConst(records)) {
        const auto m = shape.match(QString::fromUtf8(record));
        QVERIFY2(m.hasMatch(), record.left(120).constData());
        const int t = m.captured(1).toInt();
        // The letter must belong to the thread number in the same record, which catches one
        // thread's body under another thread's header.
        QCOMPARE(m.captured(3).at(0), QChar(QLatin1Char('a' + t)));
        // Each thread's records keep their order.
        QCOMPARE(m.captured(2).toInt(), next[t]++);
    }
}

void TestLogHandler::consoleEcho_data()
{
    QTest::addColumn<bool>("echo");
    QTest::newRow("echo off") << false;
    QTest::newRow("echo on") << true;
}

void TestLogHandler::consoleEcho()
{
    QFETCH(bool, echo);
    // Runs the helper program YANTO_APP_CHILD in the temporary folder with arguments echo and 0 or
    // 1. It must exit with code 0 and leave exactly one daily log file.
    QProcess child;
    child.setWorkingDirectory(m_dir.path());
    child.start(QStringLiteral(YANTO_APP_CHILD),
                {QStringLiteral("echo"), echo ? QStringLiteral("1") : QStringLiteral("0")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);

    const QDir logDir(m_dir.filePath(QStringLiteral("log")));
    const QStringList files = logDir.entryList({QStringLiteral("log_*.txt")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QByteArray file = readFile(logDir.filePath(files.first()));
    QVERIFY(file.endsWith(" \nabc\r\n"));
    // abc occurs once, so the record was written once and not repeated through the echo.
    QCOMPARE(file.count("abc"), 1);
    // The call's file, line and function, in every build type.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d WARNING \\S*yanto_app_child\\.cpp [1-9]\\d* \\S[^\\n]* \\nabc"))
                 .match(file)
                 .hasMatch(),
             file.constData());

    const QByteArray out = child.readAllStandardOutput();
    if (echo)
        QCOMPARE(out, file.chopped(2) + '\n');
    else
        QCOMPARE(out, QByteArray());
}

QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
