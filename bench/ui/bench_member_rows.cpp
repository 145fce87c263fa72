// Paint time of the member list's rows: a 1,000-member guild room in a list
// view with the member delegate, scrolled from top to bottom page by page,
// each page painted at once. Reports the time per painted row, and the
// delegate's own paint per row without the view.
// Figures, not pass/fail.
//
//   bench_member_rows [--members 1000] [--rounds 5]

#include "YGlobalConfig.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLiveRoomMemberDelegate.h"
#include "YUserInfo.h"
#include "YUserStampMgr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

int intArg(int argc, char **argv, const char *name, int fallback)
{
    // Takes only a name that is followed by a value, and only its first occurrence. A non-numeric
    // value becomes 0, which main raises to 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Swallows every Qt message so the output holds only the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int members = qMax(1, intArg(argc, argv, "--members", 1000));
    const int rounds = qMax(1, intArg(argc, argv, "--rounds", 5));
    YGlobalConfig::instance()->setValue(QStringLiteral("uidir"), QStringLiteral(YANTO_BENCH_DEPLOY_DIR "/skin"));

    // A few stamps so the gradient badges are drawn.
    QTemporaryDir dir;
    QFile stamps(dir.filePath(QStringLiteral("stamps.json")));
    stamps.open(QIODevice::WriteOnly);
    stamps.write(R"({"keys":["stampId","name","grade","prices"],"values":[["1","最佳主播",1,"100;180"],["2","人气王",2,"200;360"]]})");
    stamps.close();
    YUserStampMgr::instance()->load(stamps.fileName());

    YLiveMgr *mgr = YLiveMgr::instance();
    YLiveMgrTestPeer::state(mgr).roomKind = 2;
    // Job ids repeat every ten members.
    const int jobs[] = {0, 1, 2, 3, 4, 5, 10, 20, 25, 30};
    for (int i = 0; i < members; ++i) {
        auto *user = new YUserInfo;
        user->setUserId(QString::number(10020000 + i));
        // Every seventh member (0, 7, 14…) gets a long name, to exercise elided text.
        user->setNikeName(i % 7 ? QStringLiteral("成员%1").arg(i)
                                : QStringLiteral("一个名字特别特别长的成员%1号").arg(i));
        // Members 0, 3, 6… have fun level 0; the others take i % 30, so member 31 gets 1.
        user->setFunLevel(i % 3 ? i % 30 : 0);
        // Every fourth member carries a stamp.
        user->setStampId(i % 4 == 0 ? 1 + i % 2 : 0);
        user->setUnionJobId(jobs[i % 10]);
        user->setSex(1 + i % 2);
        YLiveMgrTestPeer::state(mgr).memberModel.addUser(user);
    }

    QListView view;
    view.resize(240, 600);
    view.setStyleSheet(QStringLiteral("QListView { background-color: rgb(39, 22, 70); }"));
    view.setModel(mgr->memberItemModel());
    auto *delegate = new YLiveRoomMemberDelegate(&view);
    view.setItemDelegate(delegate);
    view.show();
    // Lets the show and the first layout happen before the clock starts.
    QCoreApplication::processEvents();

    // Rows are taken as 30 px high; a 598-pixel viewport would give 19 rows per page.
    const int perPage = view.viewport()->height() / 30;
    long long rowsPainted = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        QScrollBar *bar = view.verticalScrollBar();
        for (int value = bar->minimum(); value <= bar->maximum(); value += perPage) {
            bar->setValue(value);
            // repaint() paints synchronously, unlike update(), so each page's painting falls
            // inside the timed loop.
            view.viewport()->repaint();
            // Counts a full page per step even when the last page is partial.
            rowsPainted += perPage;
        }
    }
    const double viewMs = clock.nsecsElapsed() / 1e6;

    QImage image(240, 30, QImage::Format_ARGB32_Premultiplied);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 240, 30);
    clock.restart();
    for (int round = 0; round < rounds; ++round) {
        for (int row = 0; row < members; ++row) {
            // A painter per row puts QPainter begin and end into each row's cost.
            QPainter painter(&image);
            delegate->paint(&painter, option, mgr->m_memberModel.index(row));
        }
    }
    const double rowMs = clock.nsecsElapsed() / 1e6;

    std::printf("member rows: %d members, %d rounds\n", members, rounds);
    std::printf("  scrolled view: %lld rows in %.1f ms = %.1f us per row (page of %d rows: %.2f ms)\n", rowsPainted,
                viewMs, 1000.0 * viewMs / rowsPainted, perPage, viewMs * perPage / rowsPainted);
    // The row count is built in double; 1000 members over 5 rounds divide the time by 5000.
    std::printf("  delegate alone: %.1f us per row\n", 1000.0 * rowMs / (double(members) * rounds));
    return 0;
}
