/*
 * Helpers for tests whose code path ends the process. runChild starts this same test program again
 * as a child in a working folder and collects its status and output. It then waits for a marker
 * file, which the script written by installStandInRepairer creates when it starts. checkFatalChild
 * turns one such run into an empty string, or a message naming the first mismatch. protocolFixture
 * and copyTree locate and copy fixture folders, and isChildRun lets the test main tell a child run
 * from a normal one.
 */
#include "YTestChild.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

bool installStandInRepairer(const QString &dir)
{
    QFile script(QDir(dir).filePath(QStringLiteral("repairer")));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The script changes to its own folder and writes its argument count to repairer_started. The
    // marker therefore lands beside the script, whatever the caller's working directory.
    script.write("#!/bin/sh\ncd \"$(dirname \"$0\")\" && echo \"$#\" > repairer_started\n");
    script.close();
    // Owner-only read, write and execute. Returns false if permissions cannot be set, so a test
    // can fail early.
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString repairerMarker(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("repairer_started"));
}

YChildResult runChild(const QString &mode, const QString &workDir, int timeoutMs)
{
    YChildResult result;
    QProcess child;
    child.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // exit() from deep inside a call leaves objects alive on purpose.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--yanto-child"), mode});
    // On timeout the child is killed and given 2 s to end. finished stays false, but status and
    // output are still read.
    result.finished = child.waitForFinished(timeoutMs);
    if (!result.finished) {
        child.kill();
        child.waitForFinished(2000);
    }
    result.exitStatus = child.exitStatus();
    result.exitCode = child.exitCode();
    result.standardOutput = child.readAllStandardOutput();
    result.standardError = child.readAllStandardError();

    const QString marker = repairerMarker(workDir);
    QDeadlineTimer deadline(5000);
    // The marker can appear after the child has ended, so this polls every 10 ms for up to 5 s.
    while (!QFileInfo::exists(marker) && !deadline.hasExpired())
        QThread::msleep(10);
    result.repairerStarted = QFileInfo::exists(marker);
    return result;
}

QString checkFatalChild(const QString &mode, const QString &workDir, const QString &text)
{
    const YChildResult child = runChild(mode, workDir);
    const QString output = QString::fromLocal8Bit(child.standardError + child.standardOutput);
    if (!child.finished)
        return QStringLiteral("child did not finish");
    // exit(-1) reaches the parent as exit code 255 with a normal exit status. A crash reports
    // CrashExit instead.
    if (child.exitStatus != QProcess::NormalExit || child.exitCode != 255)
        return QStringLiteral("child ended with %1:\n%2").arg(child.exitCode).arg(output);
    if (!child.repairerStarted)
        return QStringLiteral("repairer not started");
    if (!output.contains(text))
        return QStringLiteral("missing \"%1\" in:\n%2").arg(text, output);
    return QString();
}

QString protocolFixture(const QString &relative)
{
    const QString base = QStringLiteral(YANTO_PROTOCOL_FIXTURES);
    // An empty relative path returns the fixtures root itself.
    return relative.isEmpty() ? base : QDir(base).filePath(relative);
}

bool copyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    if (!source.exists() || !QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keeps each file's path relative to the source root and creates its subfolders as needed.
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so an existing target is removed first.
        QFile::remove(target);
        if (!QFile::copy(path, target))
            return false;
    }
    return true;
}

bool isChildRun(int argc, char **argv)
{
    // Needs argv[2] as well, since that is the mode the child runs.
    return argc >= 3 && qstrcmp(argv[1], "--yanto-child") == 0;
}
