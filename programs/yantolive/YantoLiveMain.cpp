#include "MiniDmpSender.h"
#include "YDialogs.h"
#include "YConsole.h"
#include "YGlobalConfig.h"
#include "YHttpComm.h"
#include "YLauncher.h"
#include "YTestDriver.h"
#include "YLiveMgr.h"
#include "YLivePanel.h"
#include "YLogHandler.h"
#include "YMessageBoxDialogs.h"
#include "YOwnerlessWindows.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YQuitOnSignals.h"
#include "YReturnStatus.h"
#include "YSingleton.h"
#include "YUpdateGate.h"
#include "YUpdaterApi.h"
#include "YUserFolders.h"
#include "YVersionInfo.h"
#include "YantoServerComm.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QIcon>

#include <cstdio>
#include <memory>

namespace {

std::shared_ptr<MiniDmpSender> startCrashReporter(const QString &version)
{
    const std::wstring wideVersion = version.toStdWString();
    auto sender = std::make_shared<MiniDmpSender>(L"yantolive", L"YantoLive", wideVersion.c_str(), nullptr,
                                                  0x2010u);
    sender->setGuardByteBufferSize(20971520);
    sender->setDefaultUserName(L"名字");
    sender->setDefaultUserEmail(L"邮箱");
    sender->setDefaultUserDescription(L"这个问题是怎么触发的");
    return sender;
}

QByteArray updateKey()
{
    QFile pem(QStringLiteral(":/dsa_pub.pem"));
    if (!pem.open(QIODevice::ReadOnly))
        return QByteArray();
    return pem.readAll();
}

} // namespace

int main(int argc, char *argv[])
{
    int exitCode = 0;
    {
        // No window draws with OpenGL: plain raster windows keep the platform's GL
        // driver (and, without a GPU, its software renderer) from loading at all.
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
        // Sized for the screen's density; every compiled-in picture has a 2x drawing.
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
        QApplication app(argc, argv);
        // The menu entry's name and icon, for the desktop's window list.
        QGuiApplication::setDesktopFileName(QStringLiteral("live.yanto.YantoLive"));
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("live.yanto.YantoLive")));
        // The start-up sequence turns this back on when the login window opens.
        QApplication::setQuitOnLastWindowClosed(false);
        installMessageBoxDialogs();
        yantoStartTestDriver();
        installQuitOnSignals();

        YGlobalConfig *config = YGlobalConfig::instance();
        config->load(QStringLiteral("Config/GlobalConfig.json"));
        // Installed, the user's own settings (a platform's addresses) lie over
        // the installed defaults.
        if (YUserFolders::perUser())
            config->loadOverrides(YUserFolders::place(YUserFolders::Kind::Config, QStringLiteral("GlobalConfig.json")));
        config->placeDownloadFolders();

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

        // Told once the login window is up; the log has them at once.
        const QString configProblems = config->loadProblems();
        if (!configProblems.isEmpty())
            qWarning().noquote() << configProblems;
        const QStringList unwritable = config->unwritableFolders();
        if (!unwritable.isEmpty())
            qWarning().noquote() << QStringLiteral("无法写入的文件夹:") << unwritable.join(QStringLiteral(", "));

        YReturnStatus::instance()->load(QStringLiteral("Config/ResultStatus.json"));

        YantoServerComm::instance()->setUrl(config->value(QStringLiteral("serverRoot")));

        // An empty or broken map ends the process at the first request instead.
        loadProtoIdMap(config->value(QStringLiteral("protoKey")));

        // Without a live SDK this shows "Live初始化失败" and ends the process with -1.
        YLiveMgr::instance();
        YLiveMgr::initLiveSdk();

        QString version;
        if (!versionInfoString(QCoreApplication::applicationFilePath(), QStringLiteral("FileVersion"), &version))
            version.clear();

        std::shared_ptr<MiniDmpSender> crashReporter = startCrashReporter(version);

        if (config->flag(QStringLiteral("dumpTest"))) {
            // Leaves a report as a crash would, offered on the next start.
            const bool written = crashReporter->writeTestReport();
            qInfo().noquote() << QStringLiteral("崩溃报告测试") << (written ? "ok" : "failed");
        }

        YLauncher::instance()->setMainWindowFactory([] { return new YLivePanel; });
        // Without a server or proto-id map a sign-in would end in the repair notice,
        // which blames the wrong file; the login window says what is wrong instead.
        YLauncher::instance()->setSignInBlocker(config->signInBlocker());
        startLauncher(config->flag(QStringLiteral("autoUpdate")),
                      config->value(QStringLiteral("appCast")).toUtf8(), updateKey());
        if (!configProblems.isEmpty())
            postInformationBox(YGlobalConfig::tr("提示"), configProblems);
        if (!unwritable.isEmpty())
            postInformationBox(YGlobalConfig::tr("提示"), YGlobalConfig::unwritableFoldersNotice(unwritable));

        exitCode = QApplication::exec();

        releaseDefinitions();
        YHttpComm::destroyInstance();
        YantoServerComm::destroyInstance();
        YLiveMgr::releaseLiveSdk();
        win_sparkle_cleanup();
        if (processHasConsole())
            freeProcessConsole();
        // Windows left open by a quit from outside go before the managers they use.
        deleteOwnerlessWindows();
        // Nothing outlives the application object.
        destroyAllSingletons();
        crashReporter.reset();
    }
    return exitCode;
}
