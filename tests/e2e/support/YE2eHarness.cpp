/*
 * Sets up and tears down the processes an end-to-end test runs: an Xvfb display, the yanto-sim
 * simulator and YantoLive clients. YSimProcess starts the simulator on given or free ports and
 * reads the ports actually used from a ready line in its merged output. It then talks to the
 * simulator through blocking HTTP posts to the control port. YClientProcess builds a temporary
 * working folder of links into the deploy folder and rewrites copied JSON settings to the
 * simulator's ports, so the simulator must be started first. It then starts the client on the
 * display and connects its driver over a fresh local socket; signIn, openLiveOptions and showedBox
 * drive widgets by object name through that driver.
 */
#include "YE2eHarness.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <csignal>

QString e2eDeployDir()
{
    return qEnvironmentVariable("YANTO_DEPLOY_DIR");
}

bool e2eScreenshot(YDriverClient &driver, QJsonObject target, const QString &file, int settleMs, QString *error)
{
    const QString dir = qEnvironmentVariable("YANTO_SCREENSHOT_DIR");
    // Screenshots are opt-in: without the variable nothing is waited for or grabbed and the result
    // is true.
    if (dir.isEmpty())
        return true;
    QTest::qWait(settleMs);
    // png asks the grab op for an image in base64; a failed call gives no string, and so empty
    // bytes.
    target.insert("png", true);
    const QByteArray png = QByteArray::fromBase64(driver.call("grab", target).value("png").toString().toLatin1());
    QFile out(QDir(dir).filePath(file));
    // A short write also counts as failure; the message carries the driver's last error when no
    // image came, otherwise the file's error.
    if (png.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(png) != png.size()) {
        *error = QStringLiteral("cannot save %1: %2").arg(file, png.isEmpty() ? driver.lastError() : out.errorString());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- Xvfb

YXvfb::~YXvfb()
{
    // The display server is asked to end and given 3 s.
    m_process.terminate();
    m_process.waitForFinished(3000);
}

bool YXvfb::start(QString *error)
{
    // Xvfb picks a free display and writes its number to the given descriptor.
    m_process.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("Xvfb did not start");
        return false;
    }
    // The wait stops on a line or on Xvfb exiting, so canReadLine is checked again: an exit
    // without a line is a failure.
    if (!waitUntil([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 15000)
        || !m_process.canReadLine()) {
        *error = QStringLiteral("Xvfb named no display");
        return false;
    }
    // The descriptor receives a bare number such as "1\n", which becomes ":1" for DISPLAY.
    m_display = QStringLiteral(":") + QString::fromLatin1(m_process.readLine().trimmed());
    return true;
}

// ---------------------------------------------------------------- the simulator

YSimProcess::~YSimProcess()
{
    stop();
}

bool YSimProcess::start(const QStringList &extraArgs, QString *error, const QString &dataDir,
                        const YSimPortsSeen &ports)
{
    // The log is cleared so the ready pattern can only match this run's output when the same
    // object is started again.
    m_log.clear();
    // Ports left at 0 in ports are passed as 0; the ports in use are taken from the ready line
    // afterwards.
    QStringList args{"--business-port", QString::number(ports.business), "--resource-port",
                     QString::number(ports.resource), "--broadcast-port", QString::number(ports.broadcast),
                     "--live-port", QString::number(ports.live), "--control-port", QString::number(ports.control),
                     "--quiet"};
    // Without dataDir the simulator keeps its state in memory, so a restart begins empty.
    args << (dataDir.isEmpty() ? QStringList{"--memory"} : QStringList{"--data", dataDir});
    args << extraArgs;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(e2eDeployDir());
    // UniqueConnection keeps a repeated start on the same object from appending each chunk twice.
    QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { m_log += m_process.readAll(); },
                     Qt::UniqueConnection);
    m_process.start(e2eDeployDir() + QStringLiteral("/yanto-sim"), args);
    // The five groups capture the business, resource, broadcast, live and control ports in that
    // order, matching the assignments below.
    static const QRegularExpression ready(QStringLiteral(
        "ready: business http://[^:]+:(\\d+)/\\S*, resources http://[^:]+:(\\d+), broadcast [^:]+:(\\d+), live "
        "ws://[^:]+:(\\d+), control http://127.0.0.1:(\\d+)/"));
    QRegularExpressionMatch m;
    // The whole log is re-matched every 50 ms, so a ready line split across chunks matches once
    // complete; the wait ends early if the simulator exits.
    const bool ok = waitUntil([&] {
        m = ready.match(QString::fromUtf8(m_log));
        return m.hasMatch() || m_process.state() == QProcess::NotRunning;
    }, 30000, 50);
    if (!ok || !m.hasMatch()) {
        *error = QStringLiteral("yanto-sim did not get ready: ") + QString::fromUtf8(m_log.right(2000));
        return false;
    }
    m_ports.business = quint16(m.captured(1).toUInt());
    m_ports.resource = quint16(m.captured(2).toUInt());
    m_ports.broadcast = quint16(m.captured(3).toUInt());
    m_ports.live = quint16(m.captured(4).toUInt());
    m_ports.control = quint16(m.captured(5).toUInt());
    return true;
}

void YSimProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void YSimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // A simulator still running 15 s after SIGTERM is killed.
    if (!m_process.waitForFinished(15000))
        kill();
}

QJsonObject YSimProcess::control(const QString &call, const QJsonObject &args, int *httpStatus)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(m_ports.control).arg(call)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = m_network.post(request, QJsonDocument(args).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The local event loop blocks this call until the reply finishes.
    loop.exec();
    if (httpStatus)
        *httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is not a JSON object gives an empty object, so lookups on it read false or
    // empty.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

QStringList YSimProcess::roomMembers(const QString &roomId)
{
    QStringList out;
    for (const QJsonValue &v : control("room-members", {{"roomId", roomId}}).value("members").toArray())
        out << v.toString();
    return out;
}

bool YSimProcess::offline(const QString &userId)
{
    const QJsonObject a = control("online", {{"userId", userId}});
    // All four must hold; a failed control call has no ok and so reads as not offline.
    return a.value("ok").toBool() && a.value("sessions").toInt() == 0 && a.value("broadcast").toInt() == 0
        && !a.value("relay").toBool();
}

// ---------------------------------------------------------------- YantoLive

YClientProcess::~YClientProcess()
{
    // Clients get 5 s to exit on request before being killed, less than terminate's default.
    terminate(5000);
}

bool YClientProcess::start(const YSimProcess &sim, const QString &display, QString *error)
{
    // QTemporaryDir replaces XXXXXX, keeping folders of clients with the same name apart.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/yanto-e2e-") + m_name + "-XXXXXX");
    // For a look at the program's logs after a failed run.
    m_dir->setAutoRemove(qEnvironmentVariableIsEmpty("YANTO_E2E_KEEP_DIRS"));
    const QDir deploy(e2eDeployDir());
    const QDir work(m_dir->path());
    // Everything of the deploy folder but what a client writes or is told differently.
    const QStringList own{"Config", "log", "login.ini", "data", "sim-data", "crash", "dumps"};
    for (const QFileInfo &entry : deploy.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // YantoLive is skipped here because it is linked below to the chosen binary.
        if (!own.contains(entry.fileName()) && entry.fileName() != QLatin1String("YantoLive"))
            QFile::link(entry.absoluteFilePath(), work.filePath(entry.fileName()));
    }
    // The shipped program has no driver; the tree's copy with one stands in for it.
    const QString binary = !program.isEmpty()
        ? program
        : qEnvironmentVariable("YANTO_E2E_PROGRAM", deploy.filePath(QStringLiteral("YantoLive")));
    QFile::link(binary, work.filePath(QStringLiteral("YantoLive")));
    work.mkpath(QStringLiteral("Config"));
    // Only the top-level files of Config are copied.
    for (const QFileInfo &entry : QDir(deploy.filePath("Config")).entryInfoList(QDir::Files))
        QFile::copy(entry.absoluteFilePath(), work.filePath(QStringLiteral("Config/") + entry.fileName()));
    const YSimPortsSeen p = sim.ports();
    // Reads a settings file as a JSON object, applies change, removes the file and writes the
    // result anew; false when it cannot be opened either time. Content that is not a JSON object
    // becomes an empty object before change.
    auto rewrite = [&](const QString &file, const std::function<void(QJsonObject &)> &change) {
        QFile f(work.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        change(o);
        QFile::remove(f.fileName());
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QJsonDocument(o).toJson());
        return true;
    };
    // With &&, LiveSdk.json is left alone once GlobalConfig.json fails.
    const bool configured =
        rewrite(QStringLiteral("Config/GlobalConfig.json"), [&](QJsonObject &o) {
            const QString res = QStringLiteral("http://127.0.0.1:%1").arg(p.resource);
            o.insert("serverRoot", QStringLiteral("http://127.0.0.1:%1/yanto").arg(p.business));
            o.insert("yantoRes", res);
            o.insert("cloudRes", res);
            o.insert("appCast", res + QStringLiteral("/app/appcast.xml"));
            // These flags are written as the strings "false" and "true", not JSON booleans.
            o.insert("autoUpdate", "false");
        })
        && rewrite(QStringLiteral("Config/LiveSdk.json"), [&](QJsonObject &o) {
               o.insert("relay", QStringLiteral("ws://127.0.0.1:%1").arg(p.live));
               o.insert("testDevices", "true");
               o.insert("systemDevices", "false");
           });
    if (!configured) {
        *error = QStringLiteral("cannot write the client's settings in ") + work.path();
        return false;
    }
    // A fresh UUID keeps clients of the same name from sharing a socket name.
    const QString socket = QStringLiteral("yanto-e2e-%1-%2").arg(m_name, QUuid::createUuid().toString(QUuid::Id128));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("YANTO_TEST_DRIVER_SOCKET", socket);
    env.insert("YANTO_LIVESDK_SETTINGS", work.filePath(QStringLiteral("Config/LiveSdk.json")));
    if (smallQuarantine) {
        const QString asan = env.value("ASAN_OPTIONS");
        // An existing ASAN_OPTIONS is kept and the quarantine setting appended after a colon.
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ':') + QStringLiteral("quarantine_size_mb=8"));
    }
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(work.path());
    // stderr.txt in the working folder is what sanitizerReport reads later.
    m_process.setStandardOutputFile(work.filePath(QStringLiteral("stdout.txt")));
    m_process.setStandardErrorFile(work.filePath(QStringLiteral("stderr.txt")));
    m_process.start(work.filePath(QStringLiteral("YantoLive")), {});
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("YantoLive did not start");
        return false;
    }
    // The client has 30 s to open its driver socket.
    if (!driver.connectTo(socket, 30000)) {
        *error = QStringLiteral("no test driver in YantoLive (built without YANTO_TEST_DRIVER?)");
        return false;
    }
    return true;
}

void YClientProcess::terminate(int waitMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A request to end comes first; after waitMs the process is killed and given 3 s more.
    m_process.terminate();
    if (!m_process.waitForFinished(waitMs)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString YClientProcess::sanitizerReport() const
{
    QFile f(QDir(workDir()).filePath(QStringLiteral("stderr.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    // Markers are tried in this order, so a LeakSanitizer report is returned ahead of an
    // AddressSanitizer one anywhere in the file; up to 4000 characters from the marker are
    // returned.
    for (const char *marker : {"ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "runtime error:"}) {
        const int at = text.indexOf(QLatin1String(marker));
        if (at >= 0)
            return text.mid(at, 4000);
    }
    return {};
}

QString YClientProcess::logText() const
{
    QString out;
    const QDir logs(QDir(workDir()).filePath(QStringLiteral("log")));
    // The log files are joined in name order.
    for (const QFileInfo &f : logs.entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            out += QString::fromUtf8(file.readAll());
    }
    return out;
}

bool YClientProcess::signIn(const QString &account, const QString &password, bool host, int timeoutMs)
{
    // The login window gets 30 s whatever timeoutMs says; timeoutMs covers only the wait for the
    // main window.
    if (!waitUntil([this] { return driver.visible("pushButton_login"); }, 30000))
        return false;
    // These steps' results are not checked; a failed step shows up as the main window never
    // appearing.
    driver.click(host ? "radioButton_hoster" : "radioButton_anchor");
    driver.type("comboBox_userName", account);
    driver.type("lineEdit_password", password);
    driver.click("pushButton_login");
    return waitUntil([this] { return driver.windowNames().contains(QStringLiteral("YLivePanel")); }, timeoutMs);
}

bool YClientProcess::openLiveOptions()
{
    if (!driver.click("pushButton_openLiveOption"))
        return false;
    if (!waitUntil([this] { return driver.visible("pushButton_openLive"); }, 20000))
        return false;
    // Entry 0 is the prompt; the test-pattern camera follows.
    driver.call("setProperty", {{"name", "comboBox_camera"}, {"property", "currentIndex"}, {"value", 1}});
    // Success comes once the open button reports enabled, within 10 s.
    return waitUntil([this] { return driver.property("pushButton_openLive", "enabled").toBool(); }, 10000);
}

bool YClientProcess::showedBox(const QString &text)
{
    // While the client runs, its boxes are asked for and their text must match exactly.
    if (running()) {
        for (const QJsonValue &box : driver.dialogs())
            if (box.toObject().value("text").toString() == text)
                return true;
    }
    // When no box matched, or the client has exited, the logs are searched for the text preceded
    // by "] ".
    return logText().contains(QStringLiteral("] ") + text);
}
