// yanto-update-helper: waits until the program has quit, unpacks the verified
// update package over the program's folder and starts the program again.
//
//   yanto-update-helper --wait-pid <pid> --package <file> --target <folder>
//                       --restart <program> [--wait-seconds <n>] -- [program arguments]

#include "YUpdatePackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

void say(const QString &line)
{
    std::fprintf(stderr, "yanto-update-helper: %s\n", line.toLocal8Bit().constData());
}

// A process that ended but was not reaped yet counts as gone.
bool processAlive(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        if (close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z')
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    qint64 pid = 0;
    int waitSeconds = 120;
    QString package;
    QString target;
    QString restart;
    QStringList restartArgs;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--")) {
            restartArgs = args.mid(i + 1);
            break;
        }
        const QString value = args.value(i + 1);
        if (a == QLatin1String("--wait-pid"))
            pid = value.toLongLong();
        else if (a == QLatin1String("--wait-seconds"))
            waitSeconds = value.toInt();
        else if (a == QLatin1String("--package"))
            package = value;
        else if (a == QLatin1String("--target"))
            target = value;
        else if (a == QLatin1String("--restart"))
            restart = value;
        else {
            say(QStringLiteral("unknown argument %1").arg(a));
            return 2;
        }
        ++i;
    }
    if (pid <= 0 || package.isEmpty() || target.isEmpty()) {
        say(QStringLiteral("needs --wait-pid, --package and --target"));
        return 2;
    }

    // The package lived in a folder of its own.
    auto dropPackage = [&package] {
        QFile::remove(package);
        QDir().rmdir(QFileInfo(package).absolutePath());
    };

    // Files of a running program are not replaced under it.
    for (int waited = 0; processAlive(pid); waited += 50) {
        if (waited >= waitSeconds * 1000) {
            say(QStringLiteral("program %1 did not quit; nothing installed").arg(pid));
            dropPackage();
            return 3;
        }
        QThread::msleep(50);
    }

    QFile file(package);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read %1").arg(package));
        return 4;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    YUpdatePackage parsed;
    QString error;
    int rc = 0;
    if (!YUpdatePackage::parse(bytes, &parsed, &error) || !parsed.install(target, &error)) {
        say(error);
        rc = 5;
    } else {
        say(QStringLiteral("installed %1 file(s) into %2").arg(parsed.entries.size()).arg(target));
    }
    dropPackage();

    // Started again either way: a failed install leaves the old program intact.
    if (!restart.isEmpty() && !QProcess::startDetached(restart, restartArgs, target)) {
        say(QStringLiteral("cannot start %1").arg(restart));
        return rc ? rc : 6;
    }
    return rc;
}
