#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>

// A PulseAudio daemon of the test's own: one null sink ("ynull", default
// output, with its monitor as default input), a socket in a temporary runtime
// folder, stopped with the object. Nothing of the machine's own sound setup
// is touched.
class YPrivatePulse final
{
public:
    YPrivatePulse() = default;
    ~YPrivatePulse();
    YPrivatePulse(const YPrivatePulse &) = delete;
    YPrivatePulse &operator=(const YPrivatePulse &) = delete;

    // Starts the daemon and waits until it answers; false with the reason.
    bool start(QString *error);
    void stop();
    // "unix:/.../native", for PULSE_SERVER.
    QString serverAddress() const;
    // Points this process's PulseAudio clients at the daemon.
    void exportToEnvironment() const;
    // Runs pactl against the daemon; returns its standard output.
    QString pactl(const QStringList &arguments, int *exitCode = nullptr) const;

    static constexpr const char *kSinkName = "ynull";

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
};
