#include "YConsole.h"
#include "YGlobalConfig.h"
#include "YLogHandler.h"
#include "YMessageBoxDialogs.h"
#include "YQuitOnSignals.h"
#include "YReturnStatus.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        // The start-up sequence turns this back on when the login window opens.
        QApplication::setQuitOnLastWindowClosed(false);
        installMessageBoxDialogs();
        installQuitOnSignals();

        YGlobalConfig *config = YGlobalConfig::instance();
        config->load(QStringLiteral("Config/GlobalConfig.json"));

        if (config->flag(QStringLiteral("console"))) {
            allocProcessConsole();
            // Standard streams already belong to the terminal we were started from.
            std::setvbuf(stdout, nullptr, _IOLBF, 0);
            installLogHandler(true, true);
        } else {
            installLogHandler(true, false);
        }

        // Message definitions are set up here once the protocol layer joins.

        config->loadTranslations();

        YReturnStatus::instance()->load(QStringLiteral("Config/ResultStatus.json"));

        // Still to join, in this order, as their layers land: the request
        // client's server URL, the proto-id map, the live-room manager with the
        // live SDK, the version string for the crash reporter, the crash
        // reporter, the update check, and the launcher that opens the login window.

        exitCode = QApplication::exec();

        // Exit order once those layers exist: message definitions, HTTP client,
        // request client, live SDK, update checker clean-up; then the console.
        if (processHasConsole())
            freeProcessConsole();
    }
    return exitCode;
}
