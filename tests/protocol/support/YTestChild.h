#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTest>

#include <functional>

// Fatal paths end the process, so a test runs its own program again as a child:
//   <test program> --yanto-child <mode>
// in a working folder that holds a stand-in "repairer" which leaves a marker file.

struct YChildResult
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = 0;
    bool repairerStarted = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Writes the stand-in repairer into dir; it creates dir/repairer_started when run.
bool installStandInRepairer(const QString &dir);
QString repairerMarker(const QString &dir);

// Runs this program as a child in workDir and waits for it, then up to a few seconds
// for the detached repairer's marker.
YChildResult runChild(const QString &mode, const QString &workDir, int timeoutMs = 30000);

// Runs a fatal-path child in workDir (which must hold the stand-in repairer) and
// checks that it ended as the fatal path does: exit(-1), seen as 255, the repairer
// started, and text in its output. Empty when it did; otherwise what differed.
QString checkFatalChild(const QString &mode, const QString &workDir, const QString &text);

// Folder of this suite's fixtures in the source tree.
QString protocolFixture(const QString &relative = QString());
// Copies a folder tree (files and subfolders).
bool copyTree(const QString &from, const QString &to);

// True when argv asks for a child run ("--yanto-child <mode>").
bool isChildRun(int argc, char **argv);

// Test main that also serves the child runs: childMain(mode) runs under a
// QCoreApplication and returns the exit code (a fatal path never returns).
#define YANTO_TEST_MAIN_WITH_CHILD(TestClass, childMain)                  \
    int main(int argc, char **argv)                                       \
    {                                                                     \
        QCoreApplication app(argc, argv);                                 \
        if (isChildRun(argc, argv))                                       \
            return childMain(QString::fromLocal8Bit(argv[2]));            \
        TestClass test;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                        \
        return QTest::qExec(&test, argc, argv);                           \
    }
