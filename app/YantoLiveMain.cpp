#include "YConsole.h"
#include "YHttpComm.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YantoServerComm.h"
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

        // A failure shows later, at the first message that needs a definition.
        setUpDefinitions();

        config->loadTranslations();

        YReturnStatus::instance()->load(QStringLiteral("Config/ResultStatus.json"));

        YantoServerComm::instance()->setUrl(config->value(QStringLiteral("serverRoot")));

        // An empty or broken map ends the process at the first request instead.
        loadProtoIdMap(config->value(QStringLiteral("protoKey")));

        // Still to join, in this order, as their layers land: the live-room
        // manager with the live SDK, the version string for the crash reporter,
        // the crash reporter, the update check, and the launcher that opens the
        // login window.

        exitCode = QApplication::exec();

        releaseDefinitions();
        YHttpComm::destroyInstance();
        YantoServerComm::destroyInstance();
        // The live SDK shutdown and the update checker clean-up join here.
        if (processHasConsole())
            freeProcessConsole();
    }
    return exitCode;
}
