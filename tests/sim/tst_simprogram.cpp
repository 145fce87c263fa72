// The deployed yanto-sim program: its demo listing, start-up, signals and store.

#include "SimTestClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "RoomCmd.pb.h"
#include "UserResp.pb.h"

#include <csignal>

namespace {

// Runs the deployed yanto-sim binary as a separate process and checks it from outside. startSim
// launches it with port 0 for every listener and reads standard error until the ready line gives
// the business port, so each test first starts a process and then signs in over HTTP on that port.
// The tests cover the listed demo accounts, recovery of a data directory after a hard kill, what
// the request log may contain, and refusal of bad options. Shutdown goes through SIGTERM or
// SIGINT, and a clean exit must give code 0.
QString program()
{
    // The binary is looked for in the directory that YANTO_DEPLOY_DIR names.
    return qEnvironmentVariable("YANTO_DEPLOY_DIR") + QStringLiteral("/yanto-sim");
}

// Starts the program on free ports and returns its business port, 0 on failure.
quint16 startSim(QProcess *process, const QStringList &extra, QByteArray *log = nullptr)
{
    process->setProgram(program());
    // Every listener gets port 0; --quiet is added only when the caller asks for no log.
    process->setArguments(QStringList{"--business-port", "0", "--resource-port", "0", "--broadcast-port", "0",
                                      "--control-port", "0", "--live-port", "0"} + (log ? QStringList() : QStringList{"--quiet"}) + extra);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start();
    if (!process->waitForStarted(5000))
        return 0;
    QByteArray err;
    // The business port is taken from the ready line the program writes to standard error.
    static const QRegularExpression ready(QStringLiteral("ready: business http://127\\.0\\.0\\.1:(\\d+)/yanto"));
    process->setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    // Polls in 200 ms steps for up to 10 s, matching the whole buffer each time because the line
    // may arrive in pieces.
    while (clock.elapsed() < 10000) {
        process->waitForReadyRead(200);
        err += process->readAllStandardError();
        const QRegularExpressionMatch m = ready.match(QString::fromUtf8(err));
        if (m.hasMatch()) {
            // The log holds everything written up to and including the ready line.
            if (log)
                *log = err;
            return quint16(m.captured(1).toUInt());
        }
        // Stops early once the process has exited instead of waiting out the full 10 s.
        if (process->state() != QProcess::Running)
            break;
    }
    return 0;
}

} // namespace

class TestSimProgram : public QObject
{
    Q_OBJECT

private slots:
    void listedAccountsSignIn()
    {
        QProcess list;
        list.start(program(), {"--list-accounts"});
        QVERIFY(list.waitForFinished(10000));
        QCOMPARE(list.exitCode(), 0);
        // Each line of standard output is one JSON object describing an account.
        const QList<QByteArray> lines = list.readAllStandardOutput().trimmed().split('\n');
        QMap<QString, int> roles;

        QProcess sim;
        // --memory runs the program without a data directory.
        const quint16 port = startSim(&sim, {"--memory"});
        QVERIFY(port != 0);
        for (const QByteArray &line : lines) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            for (const char *key : {"account", "phone", "password", "role", "userId", "nickName"})
                QVERIFY2(!o.value(key).toString().isEmpty(), line.constData());
            roles[o.value("role").toString()]++;
            // Each account signs in by name and by phone with the listed password.
            for (const char *login : {"account", "phone"}) {
                SimHttpClient client(port);
                QCOMPARE(client.signIn(o.value(login).toString(), o.value("password").toString()),
                         o.value("userId").toString());
            }
        }
        // The demo set must include at least one anchor, one host and five viewers.
        QVERIFY(roles.value("anchor") >= 1);
        QVERIFY(roles.value("host") >= 1);
        QVERIFY(roles.value("viewer") >= 5);

        ::kill(pid_t(sim.processId()), SIGTERM);
        // SIGTERM must end the program normally with exit code 0.
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
    }

    void stateSurvivesKill()
    {
        QTemporaryDir dir;
        QProcess sim;
        // The temporary directory outlives the first process, so the second one reads the same
        // store.
        quint16 port = startSim(&sim, {"--data", dir.path()});
        QVERIFY(port != 0);
        {
            SimHttpClient client(port);
            QVERIFY(!client.signIn("viewer01", "viewer123").isEmpty());
            RoomCmd::enter enter;
            enter.set_roomid("30001");
            QCOMPARE(int(client.post("RoomCmd.enter", enter).state), 1);
        }
        sim.kill(); // no chance to clean up
        QVERIFY(sim.waitForFinished(5000));

        // A restart on the same directory must recover the room entry that was written before the
        // kill.
        port = startSim(&sim, {"--data", dir.path()});
        QVERIFY(port != 0);
        SimHttpClient client(port);
        SimAnswer logon;
        QVERIFY(!client.signIn("viewer01", "viewer123", nullptr, &logon).isEmpty());
        UserResp::logonResp resp;
        QVERIFY(logon.as(&resp));
        // The logon answer reports the room the user was in before the kill.
        QCOMPARE(QString::fromStdString(resp.roomid()), QStringLiteral("30001"));
        ::kill(pid_t(sim.processId()), SIGINT);
        QVERIFY(sim.waitForFinished(5000));
        // SIGINT must also lead to exit code 0.
        QCOMPARE(sim.exitCode(), 0);
    }

    void oneLogLinePerRequestWithoutSecrets()
    {
        QProcess sim;
        QByteArray log;
        const quint16 port = startSim(&sim, {"--memory"}, &log);
        QVERIFY(port != 0);
        SimHttpClient client(port);
        QString ticket;
        QVERIFY(!client.signIn("host01", "host123", &ticket).isEmpty());
        ::kill(pid_t(sim.processId()), SIGTERM);
        QVERIFY(sim.waitForFinished(5000));
        // Lines written after the ready line are read once the process has exited and added to the
        // log.
        log += sim.readAllStandardError();
        // One line per request: login and logon each appear exactly once with state 1.
        QCOMPARE(log.count("UserCmd.login state 1"), 1);
        QCOMPARE(log.count("UserCmd.logon state 1"), 1);
        // Neither the ticket, the password's uppercase MD5 nor the password itself may appear in
        // the log.
        QVERIFY(!log.contains(ticket.toLatin1()));
        QVERIFY(!log.contains(md5Upper("host123").toLatin1()));
        QVERIFY(!log.contains("host123"));
    }

    void badOptionsFail()
    {
        QProcess sim;
        // 70000 is above 65535, the largest TCP port.
        sim.start(program(), {"--business-port", "70000", "--memory"});
        QVERIFY(sim.waitForFinished(5000));
        QVERIFY(sim.exitCode() != 0);
        sim.start(program(), {"--proto-key", "/nonexistent/Protokey.json", "--memory"});
        QVERIFY(sim.waitForFinished(5000));
        QVERIFY(sim.exitCode() != 0);
        // The error for a missing proto key must name the file.
        QVERIFY(sim.readAllStandardError().contains("Protokey.json"));
    }
};

QTEST_GUILESS_MAIN(TestSimProgram)
#include "tst_simprogram.moc"
