// Figures of the main window against the local simulator (in-process, on loopback):
//   - time from pressing "开始直播" in the options panel to the window's open state
//     (the own room: certification done, the open requests, the SDK room);
//   - resident memory of the process with the window open in a room of 1,000 members.
// bench_live_panel [--rounds N] [--members N]; run from the deploy folder, offscreen
// or under Xvfb. Prints one line per figure.
#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLivePanel.h"
#include "YLoginOutMgr.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YUserInfo.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YProgramSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int intArg(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

// Resident set size of this process in MiB.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

bool waitFor(const std::function<bool()> &condition, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

bool idle()
{
    QTest::qWait(50);
    return waitFor([] { return YHttpComm::instance()->pendingCount() == 0; });
}

QPushButton *button(QWidget *panel, const char *name)
{
    return panel->findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = std::max(1, intArg(argc, argv, "--rounds", 7));
    const int members = std::max(0, intArg(argc, argv, "--members", 1000));

    YClientSimFixture fixture;
    if (!fixture.start())
        return 1;
    QTemporaryDir sdkDir;
    QFile file(sdkDir.filePath("LiveSdk.json"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    const QString relay = QStringLiteral("ws://127.0.0.1:%1").arg(fixture.sim().ports().live);
    file.write(QJsonDocument(QJsonObject{{"relay", relay}, {"systemDevices", false}}).toJson());
    file.close();
    qputenv("YANTO_LIVESDK_SETTINGS", file.fileName().toLocal8Bit());
    YLiveMgr::initLiveSdk();
    YDialogRecorder dialogs;
    setDialogHandler(&dialogs);
    if (settle(YLoginOutMgr::instance()->login("anchor01", "anchor123")).status != 1)
        return 1;
    idle();
    YLiveMgr *engine = YLiveMgr::instance();
    const double signedIn = residentMiB();

    auto panel = std::make_unique<YLivePanel>();
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel.get()))
        return 1;
    idle();
    const double windowShown = residentMiB();

    // Open and leave the own room `rounds` times; time the open only.
    std::vector<double> openMs;
    for (int round = 0; round < rounds; ++round) {
        button(panel.get(), "pushButton_openLiveOption")->click();
        auto *options = panel->findChild<YOpenLiveOptions *>();
        if (!waitFor([options] { return options->isVisible(); }) || !idle())
            return 1;
        QPushButton *openLive = button(panel.get(), "pushButton_openLive");
        openLive->setEnabled(true);
        QPushButton *close = button(panel.get(), "pushButton_closeLive");
        QElapsedTimer clock;
        clock.start();
        openLive->click();
        if (!waitFor([close] { return close->isVisible(); }))
            return 1;
        openMs.push_back(clock.nsecsElapsed() / 1e6);
        idle();
        if (round + 1 == rounds)
            break; // the last round stays in the room for the memory figure
        close->click();
        auto *summary = panel->findChild<YOverLiveTotalInfo *>();
        if (!waitFor([summary] { return summary->isVisible(); }) || !idle())
            return 1;
        summary->accept();
    }

    // A full room: the members as the engine's model holds them, shown in the list.
    for (int i = 0; i < members; ++i) {
        auto *user = new YUserInfo;
        user->setUserId(QString::number(30000000 + i));
        user->setNikeName(QStringLiteral("观众%1").arg(i));
        user->setLevel(i % 30);
        YLiveMgrTestPeer::state(engine).memberModel.addUser(user);
    }
    QTest::qWait(1000);
    auto *list = panel->findChild<QListView *>(QStringLiteral("listView_members"));
    list->scrollToBottom();
    QTest::qWait(300);
    const double fullRoom = residentMiB();

    std::sort(openMs.begin(), openMs.end());
    std::printf("open own room, button to open state: min %.1f ms, median %.1f ms, max %.1f ms (%d rounds)\n",
                openMs.front(), openMs[openMs.size() / 2], openMs.back(), int(openMs.size()));
    std::printf("resident memory: signed in %.1f MiB, window shown %.1f MiB, open with %d members %.1f MiB "
                "(rows in the list: %d; the simulator runs in this process)\n",
                signedIn, windowShown, members, fullRoom, list->model()->rowCount());

    button(panel.get(), "pushButton_closeLive")->click();
    waitFor([engine] { return !engine->m_inRoom; });
    idle();
    panel.reset();
    endProgramSession();
    return 0;
}
