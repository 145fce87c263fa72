/*
 * Runs a private pulseaudio daemon for tests, isolated in a fresh folder under /tmp so it does not
 * touch a user's sound server. start() launches it with only a null sink and a unix socket at
 * <dir>/native, then polls until pactl can reach it. serverAddress() and exportToEnvironment()
 * point clients at that socket, and pactl() runs commands against it. stop(), which the destructor
 * also calls, ends the daemon before deleting the folder.
 */
#include "YPrivatePulse.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

YPrivatePulse::~YPrivatePulse()
{
    stop();
}

QString YPrivatePulse::serverAddress() const
{
    // Empty until start() has created the folder, and empty again after stop().
    return m_dir ? QStringLiteral("unix:%1/native").arg(m_dir->path()) : QString();
}

void YPrivatePulse::exportToEnvironment() const
{
    // Affects this process and any child started afterwards; calling it before start() sets the
    // variable to an empty value.
    qputenv("PULSE_SERVER", serverAddress().toUtf8());
}

bool YPrivatePulse::start(QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        *error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    // Short path: unix socket names are limited to about 100 bytes.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ypulse-XXXXXX"));
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir->path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home, config, runtime and state paths all point into the private folder. An inherited
    // PULSE_SERVER or session bus address is removed, so the daemon shares nothing with a desktop
    // session.
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir + QStringLiteral("/state"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Created before launch because PULSE_RUNTIME_PATH points there.
    QDir().mkpath(dir + QStringLiteral("/runtime"));
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(env);
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    m_daemon->setStandardOutputFile(dir + QStringLiteral("/daemon.log"));
    // -n: no default.pa, so only the modules below are loaded. The daemon
    // refuses nothing as root with --system=false, it only warns.
    m_daemon->start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                              QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=false"),
                              QStringLiteral("--realtime=false"), QStringLiteral("--high-priority=false"),
                              QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=stderr"),
                              QStringLiteral("--load=module-null-sink sink_name=%1 rate=48000").arg(kSinkName),
                              QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1/native").arg(dir)});
    if (!m_daemon->waitForStarted(5000)) {
        *error = QStringLiteral("pulseaudio did not start: %1").arg(m_daemon->errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // The readiness loop runs about 200 rounds of 50 ms. A daemon that dies ends the loop at once,
    // reporting the last 2000 bytes of its log. Success needs both the socket file and a pactl
    // info that exits 0, so the file appearing is not enough on its own.
    while (clock.elapsed() < 10000) {
        if (m_daemon->state() != QProcess::Running) {
            QFile log(dir + QStringLiteral("/daemon.log"));
            log.open(QIODevice::ReadOnly);
            *error = QStringLiteral("pulseaudio exited: %1").arg(QString::fromUtf8(log.readAll().right(2000)));
            return false;
        }
        int code = -1;
        if (QFileInfo::exists(dir + QStringLiteral("/native"))) {
            pactl({QStringLiteral("info")}, &code);
            if (code == 0)
                return true;
        }
        QThread::msleep(50);
    }
    *error = QStringLiteral("pulseaudio did not answer within 10 s");
    return false;
}

void YPrivatePulse::stop()
{
    // Asks the daemon to terminate first and allows 5 s, then kills it and waits up to 2 s more.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(2000);
        }
    }
    // The process is released before the folder, so the folder holding its socket and log is
    // removed only after the daemon is gone.
    m_daemon.reset();
    m_dir.reset();
}

QString YPrivatePulse::pactl(const QStringList &arguments, int *exitCode) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), arguments);
    const bool done = process.waitForFinished(5000);
    if (exitCode)
        *exitCode = done && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Only standard output is returned; standard error is not read.
    return QString::fromUtf8(process.readAllStandardOutput());
}
