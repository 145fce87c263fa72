#pragma once

// The pieces an end-to-end test puts together: a private X display, the
// simulator as a child process (with its bots), and YantoLive processes, each in
// a working folder of its own pointed at that simulator and driven through the
// test-only driver.

#include "YDriverClient.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The deploy folder of the build (programs and runtime files).
QString e2eDeployDir();

// With YANTO_SCREENSHOT_DIR set, saves what the widget `target` (driver find
// arguments) shows as `file` there, after settleMs; without it does nothing.
// False with *error when the picture could not be taken or written.
bool e2eScreenshot(YDriverClient &driver, QJsonObject target, const QString &file, int settleMs, QString *error);

class YXvfb final
{
public:
    ~YXvfb();
    bool start(QString *error);
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

struct YSimPortsSeen
{
    quint16 business = 0, resource = 0, broadcast = 0, live = 0, control = 0;
};

class YSimProcess final
{
public:
    ~YSimProcess();
    // Free ports unless `ports` names them (a restart keeps the old ones);
    // dataDir empty: state in memory.
    bool start(const QStringList &extraArgs, QString *error, const QString &dataDir = QString(),
               const YSimPortsSeen &ports = YSimPortsSeen());
    void kill();   // SIGKILL: no chance to tidy up
    void stop();   // SIGTERM and wait
    bool running() const { return m_process.state() == QProcess::Running; }
    YSimPortsSeen ports() const { return m_ports; }
    QJsonObject control(const QString &call, const QJsonObject &args = {}, int *httpStatus = nullptr);
    QStringList roomMembers(const QString &roomId);
    // No session, broadcast connection or live-relay sign-in left for the user.
    bool offline(const QString &userId);
    QByteArray log() const { return m_log; }

private:
    QProcess m_process;
    YSimPortsSeen m_ports;
    QByteArray m_log;
    QNetworkAccessManager m_network;
};

class YClientProcess final
{
public:
    explicit YClientProcess(const QString &name) : m_name(name) {}
    ~YClientProcess();
    bool start(const YSimProcess &sim, const QString &display, QString *error);
    // Close the way a user does is up to the test; this ends the process.
    void terminate(int waitMs = 10000);
    bool running() const { return m_process.state() == QProcess::Running; }
    int exitCode() const { return m_process.exitCode(); }
    bool waitExit(int ms) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms); }
    // What the sanitizers reported on the way out, if anything.
    QString sanitizerReport() const;
    QString workDir() const { return m_dir ? m_dir->path() : QString(); }
    QString logText() const; // the program's log files of the day

    // Picks the role, types account and password and signs in; true when the
    // main window shows.
    bool signIn(const QString &account, const QString &password, bool host, int timeoutMs = 30000);
    // An anchor's "开始直播": the options panel open with the test-pattern camera
    // chosen, so the panel's open button is enabled.
    bool openLiveOptions();
    // Whether the program showed (or logged, once it has gone) a box with this text.
    bool showedBox(const QString &text);

    YDriverClient driver;
    // The program to run; empty: YANTO_E2E_PROGRAM, else the deploy folder's.
    QString program;
    // Keep AddressSanitizer's quarantine small, so resident memory shows real growth.
    bool smallQuarantine = false;

private:
    QString m_name;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
};
