// A chat flood into the room's feeds: messages handed to the engine at a fixed
// rate, as the SDK's hand-off does, and drawn by the chat area on a window
// shown offscreen. Reports the GUI thread's CPU share, the memory growth once
// the chat's limit is reached, and the longest stall of the event loop.
// Figures, not pass/fail.
//
//   bench_room_chat_flood [--rate 200] [--seconds 60] [--members 50]

#include "YGlobalConfig.h"
#include "YLiveFeedArea.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YUserInfo.h"
#include "YWidgetListView.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int intArg(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int rate = qMax(1, intArg(argc, argv, "--rate", 200));
    const int seconds = qMax(2, intArg(argc, argv, "--seconds", 60));
    const int members = qMax(1, intArg(argc, argv, "--members", 50));
    YGlobalConfig::instance()->setValue(QStringLiteral("uidir"), QStringLiteral(YANTO_BENCH_DEPLOY_DIR "/skin"));

    YLiveMgr *mgr = YLiveMgr::instance();
    YLiveMgrTestPeer::state(mgr).roomKind = 2;
    for (int i = 0; i < members; ++i) {
        auto *user = new YUserInfo;
        user->setUserId(QString::number(10020000 + i));
        user->setNikeName(QStringLiteral("观众%1").arg(i));
        user->setVipLevel(i % 3);
        user->setFunLevel(i % 30);
        user->setLiveLevel(i % 12);
        user->setUnionJobId(i % 2 ? 10 : 30);
        user->setSex(1 + i % 2);
        YLiveMgrTestPeer::state(mgr).memberModel.addUser(user);
    }

    QWidget window;
    window.resize(360, 640);
    auto *layout = new QVBoxLayout(&window);
    auto *chat = new YWidgetListView(&window);
    chat->setObjectName(QStringLiteral("widget_liveRoomChat"));
    layout->addWidget(chat);
    auto *events = new YWidgetListView(&window);
    events->setObjectName(QStringLiteral("widget_publicMsg"));
    layout->addWidget(events);
    YLiveFeedArea::Widgets widgets;
    widgets.liveRoomChat = chat;
    widgets.publicMsg = events;
    // The rest of the form the area expects: the send row and the two figures.
    QTextEdit editMsg;
    QPushButton sendMsg;
    QLabel todayPop, onLineNum;
    widgets.editMsg = &editMsg;
    widgets.sendMsg = &sendMsg;
    widgets.todayPop = &todayPop;
    widgets.onLineNum = &onLineNum;
    YLiveFeedArea feed(widgets, &window);
    QObject::connect(mgr, &YLiveMgr::sigRecvLiveRoomMsg, &feed, &YLiveFeedArea::sltNewLiveRoomMsg);
    window.show();

    // The event loop's pulse: a 5 ms timer whose late ticks are the stalls.
    QElapsedTimer pulseClock;
    qint64 lastPulse = 0, longestStall = 0;
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(5);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const qint64 now = pulseClock.elapsed();
        if (lastPulse > 0)
            longestStall = qMax(longestStall, now - lastPulse - 5);
        lastPulse = now;
    });

    // Messages leave on a schedule; a late tick sends what is due.
    QElapsedTimer clock;
    long long sent = 0;
    const long long total = static_cast<long long>(rate) * seconds;
    double cpuStart = 0, memAtLimit = 0, memPeak = 0, buildingCpu = 0;
    QTimer flood;
    flood.setTimerType(Qt::PreciseTimer);
    flood.setInterval(qMax(1, 1000 / rate));
    QObject::connect(&flood, &QTimer::timeout, [&] {
        const long long due = qMin(total, clock.elapsed() * rate / 1000 + 1);
        // Building the lines apart from what the event loop does with them
        // later (polish, layout, painting, deletion).
        const double buildStart = threadCpuSeconds();
        for (; sent < due; ++sent) {
            YLiveImMessage message;
            message.senderId = QString::number(10020000 + int(sent % members));
            message.time = QDateTime::currentSecsSinceEpoch();
            message.elements.append({0, QStringLiteral("第%1条消息，大家晚上好！").arg(sent).toUtf8()});
            mgr->dispatchImMessage(message);
        }
        buildingCpu += threadCpuSeconds() - buildStart;
        // The limits are reached after a second or two; measure growth from there.
        if (memAtLimit == 0 && clock.elapsed() >= 2000)
            memAtLimit = residentMb();
        memPeak = qMax(memPeak, residentMb());
        if (sent >= total) {
            flood.stop();
            QTimer::singleShot(500, &app, &QCoreApplication::quit);
        }
    });

    QTimer::singleShot(200, [&] {
        cpuStart = threadCpuSeconds();
        clock.start();
        pulseClock.start();
        pulse.start();
        flood.start();
    });
    app.exec();
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = threadCpuSeconds() - cpuStart;
    const double memEnd = residentMb();
    std::printf("chat flood: %lld messages at %d/s over %.1f s, %d members\n", sent, rate, wall, members);
    std::printf("  chat widgets at the end: %d (limit %d); widgets alive in the program: %d\n", chat->count(),
                YLiveFeedArea::ChatLimit, QApplication::allWidgets().size());
    std::printf("  GUI thread CPU: %.2f s = %.1f %% of one core; %.3f ms per message, of which %.3f ms building "
                "the lines\n",
                cpu, 100.0 * cpu / wall, sent > 0 ? 1000.0 * cpu / sent : 0.0,
                sent > 0 ? 1000.0 * buildingCpu / sent : 0.0);
    std::printf("  resident memory: %.1f MB at the limit (2 s), %.1f MB peak, %.1f MB at the end; growth %.1f MB\n",
                memAtLimit, memPeak, memEnd, memEnd - memAtLimit);
    std::printf("  longest event-loop stall: %lld ms\n", longestStall);
    return 0;
}
