// yanto-sim: the platform's side of the protocol on this machine.

#include "YSimBots.h"
#include "YSimDemoData.h"
#include "YSimHttp.h"
#include "YSimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is the end the event loop reads and index 1 the end the signal handler writes; both stay
// -1 until main creates the pair.
int g_signalPipe[2] = {-1, -1};

// Installed for SIGINT and SIGTERM; the single byte wakes the notifier on the other end, whose
// slot reads it and quits the event loop, so the shutdown after exec() runs as for a normal quit.
void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// An option not given leaves *port at the value YSimConfig starts with and counts as success; a
// given one must parse as 0 to 65535, so "--business-port 70000" prints the message and main exits
// with 2.
bool portOption(const QCommandLineParser &parser, const QString &name, quint16 *port)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    // toUInt sets ok to false for signs, letters or an empty value, so "-1" fails here rather than
    // wrapping.
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535) {
        std::fprintf(stderr, "--%s needs a port number\n", qPrintable(name));
        return false;
    }
    *port = quint16(value);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("yanto-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("YantoLive platform simulator"));
    parser.addHelpOption();
    // Used only to show defaults in the help text; the config built below is a fresh YSimConfig
    // with the same values.
    const YSimConfig defaults;
    parser.addOptions({
        {"listen", "Address the business, resource and broadcast servers listen on.", "address",
         defaults.listenAddress},
        {"advertise", "Host named to clients in logon answers and table addresses.", "host"},
        {"business-port", "Business HTTP port.", "port", QString::number(defaults.businessPort)},
        {"resource-port", "Resource HTTP port (tables, pictures).", "port", QString::number(defaults.resourcePort)},
        {"broadcast-port", "Broadcast TCP port.", "port", QString::number(defaults.broadcastPort)},
        {"live-port", "Live relay WebSocket port.", "port", QString::number(defaults.livePort)},
        {"control-port", "Test control port (always on 127.0.0.1).", "port", QString::number(defaults.controlPort)},
        {"no-control", "Do not open the test control endpoint."},
        {"data", "Folder of the database file.", "folder", QStringLiteral("sim-data")},
        {"memory", "Keep all state in memory; nothing is written."},
        {"reset", "Throw the stored state away and start from the demo data."},
        {"proto-key", "Message-id map file (default: Config/Protokey.json beside the program).", "file"},
        {"update-key", "PEM private key that signs update packages (default: the built-in test key).", "file"},
        {"session-seconds", "Lifetime of a signed-in session.", "seconds",
         QString::number(defaults.sessionLifetimeMs / 1000)},
        {"quiet", "No log line per request."},
        {"quick-ack", "Acknowledge every read on the HTTP servers at once (TCP_QUICKACK) instead of with the "
                      "system's delayed ACKs; by default the simulator acknowledges like an ordinary server."},
        {"list-accounts", "Print the demo accounts, one JSON object per line, and exit."},
        {"bots", "Demo viewer bots that go into rooms that open (0 to 40; the \"bots\" control changes them).",
         "count", QStringLiteral("0")},
        {"bot-anchor", "Also run the demo anchor bot in a guild channel."},
    });
    // Handles --help and unknown options itself and exits before anything below runs.
    parser.process(app);

    // Checked before any other option is validated, so it works whatever the other options say.
    if (parser.isSet("list-accounts")) {
        const QByteArray text = YSimDemo::accountsAsJsonLines().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }

    YSimConfig config;
    config.listenAddress = parser.value("listen");
    config.advertisedHost = parser.value("advertise");
    // The || chain stops at the first bad port, so only that one is reported; exit code 2 means a
    // bad option, 1 a failure to start.
    if (!portOption(parser, "business-port", &config.businessPort)
        || !portOption(parser, "resource-port", &config.resourcePort)
        || !portOption(parser, "broadcast-port", &config.broadcastPort)
        || !portOption(parser, "control-port", &config.controlPort)
        || !portOption(parser, "live-port", &config.livePort))
        return 2;
    config.controlEnabled = !parser.isSet("no-control");
    // An empty dataDir stands for memory-only state, so --memory wins over --data.
    config.dataDir = parser.isSet("memory") ? QString() : parser.value("data");
    config.reset = parser.isSet("reset");
    config.protoKeyPath = parser.value("proto-key");
    config.updateKeyPath = parser.value("update-key");
    bool ok = false;
    // Worked example: the default of 3600 seconds gives 3,600,000 ms; the ten-year cap of
    // 315,360,000 seconds gives 315,360,000,000 ms.
    const qint64 seconds = parser.value("session-seconds").toLongLong(&ok);
    // Ten years is plenty, and keeps every time computed from it far from overflowing.
    constexpr qint64 kMaxSessionSeconds = 10LL * 365 * 24 * 3600;
    if (!ok || seconds <= 0 || seconds > kMaxSessionSeconds) {
        std::fprintf(stderr, "--session-seconds needs a number from 1 to %lld\n", kMaxSessionSeconds);
        return 2;
    }
    config.sessionLifetimeMs = seconds * 1000;
    config.logRequests = !parser.isSet("quiet");
    config.quickAck = parser.isSet("quick-ack");
    YSimBotSettings botSettings;
    // toInt overwrites ok, so a non-number count fails the check below even though it reaches the
    // object as 0; apply does the range check.
    const QJsonObject botArgs{{"count", parser.value("bots").toInt(&ok)}, {"anchor", parser.isSet("bot-anchor")}};
    QString botError;
    if (!ok || !botSettings.apply(botArgs, &botError)) {
        std::fprintf(stderr, "--bots needs a number from 0 to %d\n", YSimBotSettings::kMaxViewers);
        return 2;
    }

    // Each server caps its connections; let the process hold them all.
    struct rlimit files = {};
    // Raises the soft limit to the hard one, and only when it is lower; a failed call leaves the
    // old limit in place.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    // Created before the handlers are installed, so a signal never arrives while the write end is
    // still -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    YSimServer server;
    QString error;
    if (!server.start(config, &error)) {
        std::fprintf(stderr, "yanto-sim: %s\n", qPrintable(error));
        return 1;
    }
    // The bots are started after the server they use and stopped before it at the end.
    YSimBots bots(server);
    if (!bots.start(botSettings, config.protoKeyPath, &error)) {
        std::fprintf(stderr, "yanto-sim: bots: %s\n", qPrintable(error));
        return 1;
    }
    const YSimPorts ports = server.ports();
    const QString host = config.listenAddress;
    ySimLog(QStringLiteral("yanto-sim ready: business http://%1:%2%3, resources http://%1:%4, broadcast %1:%5, live ws://%1:%8%6, %7")
                .arg(host).arg(ports.business).arg(config.businessPath).arg(ports.resource).arg(ports.broadcast)
                .arg(config.controlEnabled ? QStringLiteral(", control http://127.0.0.1:%1/control/").arg(ports.control)
                                           : QString())
                .arg(config.dataDir.isEmpty() ? QStringLiteral("state in memory")
                                              : QStringLiteral("state in %1").arg(config.dataDir))
                .arg(ports.live));

    // Returns once the signal slot, or anything else, calls quit; the servers are stopped only
    // after that.
    const int rc = app.exec();
    bots.stop();
    server.stop();
    ySimLog(QStringLiteral("yanto-sim stopped"));
    return rc;
}
