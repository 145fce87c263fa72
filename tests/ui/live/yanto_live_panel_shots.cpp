// Renders the main window in each of its states into PNG files, so a person can
// look at them: yanto_live_panel_shots <output folder> [language, e.g. en]. Runs against the simulator
// in-process, from the deploy folder; scripts/screenshots.sh (or screenshots-live.sh) runs it under Xvfb.
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YHosterLivePanel.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLivePanel.h"
#include "YModelMgr.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YLoginOutMgr.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"
#include "support/YProgramSession.h"
#include "support/YLivePeer.h"


#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScreen>

#include <cstdio>
#include <memory>

namespace {

// Wraps QTest::qWaitFor, which keeps the event loop running until the condition holds or `ms`
// pass, and returns false on timeout. The calls below do not check that result, so a state that
// never arrives still ends in a screenshot of whatever is shown.
bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

void settleAll()
{
    // The fixed 300 ms lets queued events send their requests first. The loop then waits, for up
    // to the 10 s default, until YHttpComm reports no pending requests.
    QTest::qWait(300);
    waitFor([] { return YHttpComm::instance()->pendingCount() == 0; });
}

// The window with the floating widgets over it, as a person sees the screen.
bool save(YLivePanel *panel, const QDir &dir, const char *name)
{
    // The pause lets layouts and late repaints finish before the grab.
    QTest::qWait(400);
    QImage image = panel->grab().toImage();
    QPainter painter(&image);
    // Each other visible top-level widget, such as a floating panel or popup, is painted at its
    // offset from the panel. Because showPanel moves the panel to (0,0), a widget at (120,40)
    // lands at (120,40) in the image. Parts outside the panel's size are clipped.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == panel || !top->isVisible())
            continue;
        painter.drawPixmap(top->pos() - panel->pos(), top->grab());
    }
    painter.end();
    // The image format follows the file name's extension.
    const bool ok = image.save(dir.filePath(QLatin1String(name)));
    // One status line per file. The result is folded into `ok` in main.
    std::printf("%s %s\n", ok ? "saved" : "FAILED", name);
    return ok;
}

bool signIn(const QString &account, const QString &password)
{
    YLoginOutMgr *session = YLoginOutMgr::instance();
    // A session left from the previous account is logged out first, so the host01 sign-in starts
    // clean. settle waits for the returned request.
    if (session->session().loggedIn())
        settle(session->logout());
    settleAll();
    // The login counts as successful only when the server answers with status 1.
    const bool ok = settle(session->login(account, password)).status == 1;
    settleAll();
    return ok;
}

std::unique_ptr<YLivePanel> showPanel()
{
    auto panel = std::make_unique<YLivePanel>();
    // The unique_ptr owns the panel, so closing the window must not delete it as well.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    // At (0,0), the offsets used in save equal the floating widgets' screen positions.
    panel->move(0, 0);
    panel->show();
    // This only warns; the shots are still taken.
    if (!QTest::qWaitForWindowExposed(panel.get()))
        std::fprintf(stderr, "window not exposed\n");
    settleAll();
    return panel;
}

void clickRow(QWidget *parent, const char *name, int row)
{
    auto *list = parent->findChild<QListWidget *>(QLatin1String(name));
    // A missing list, or a row past the end (row 0 of an empty list), clicks nothing and reports
    // nothing.
    if (!list || list->count() <= row)
        return;
    // The click goes to the viewport at the item's centre, the same way a mouse click arrives, so
    // the list's selection signals fire.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(row)).center());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Exit codes: 2 for wrong usage, 1 for a failed setup or any failed shot, 0 when every shot is
    // saved.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> [language]\n", argv[0]);
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path()))
        return 1;

    YClientSimFixture fixture;
    if (!fixture.start())
        return 1;
    // The relay's websocket port comes from the simulator that fixture.start() launched; the
    // viewer peer connects to it.
    const QUrl relay(QStringLiteral("ws://127.0.0.1:%1").arg(fixture.sim().ports().live));
    QTemporaryDir sdkDir;
    // This has to run before initLiveSdk below, because the SDK reads its settings at its first
    // use.
    if (!fixture.pointLiveSdkAtRelay())
        return 1;
    // The skin of the deploy folder, as the program's settings name it.
    YGlobalConfig::instance()->setValue(QStringLiteral("uidir"), QStringLiteral("skin"));
    YGlobalConfig::instance()->setValue(QStringLiteral("logoCircleMask"), QStringLiteral("skin/circleMask.png"));
    // Another language shows whether its translation covers the window.
    if (argc == 3) {
        // The language settings are set before loadTranslations, and every panel is built later,
        // so the widgets come up already translated.
        YGlobalConfig::instance()->setValue(QStringLiteral("Language"), QString::fromLocal8Bit(argv[2]));
        YGlobalConfig::instance()->setValue(QStringLiteral("TransLationFileDir"), QStringLiteral("Translation"));
        YGlobalConfig::instance()->loadTranslations();
    }
    YLiveMgr::initLiveSdk();
    YDialogRecorder dialogs;
    // `dialogs` lives until main returns, so the handler stays valid for both panels.
    setDialogHandler(&dialogs);

    if (!signIn("anchor01", "anchor123"))
        return 1;
    YLiveMgr *engine = YLiveMgr::instance();
    bool ok = true;

    {
        auto panel = showPanel();
        // save comes first in the expression, so every shot is still attempted after an earlier
        // one fails.
        ok = save(panel.get(), out, "live_closed.png") && ok;

        // Choosing: the options panel with the test camera's preview.
        QTest::mouseClick(panel->findChild<QPushButton *>("pushButton_openLiveOption"), Qt::LeftButton);
        auto *options = panel->findChild<YOpenLiveOptions *>();
        waitFor([options] { return options->isVisible(); });
        settleAll();
        // Index 0 is the prompt entry and index 1 the first real camera. The 1.5 s wait that
        // follows gives the preview time to open and draw.
        if (auto *camera = panel->findChild<QComboBox *>("comboBox_camera"); camera && camera->count() > 1)
            camera->setCurrentIndex(1);
        QTest::qWait(1500);
        ok = save(panel.get(), out, "live_choosing.png") && ok;

        // Open as anchor, with a viewer who publishes a camera and chats.
        panel->findChild<QLineEdit *>("lineEdit_liveTitle")->setText(QStringLiteral("今晚唱歌"));
        auto *openLive = panel->findChild<QPushButton *>("pushButton_openLive");
        // The button is enabled by hand, so the click goes through whatever state the options form
        // leaves it in.
        openLive->setEnabled(true);
        openLive->click();
        waitFor([&] { return panel->findChild<QPushButton *>("pushButton_closeLive")->isVisible(); });
        settleAll();
        // The room id is read only after the close button shows, that is, once the room is open.
        // The viewer enters by this tag and by the SDK room id derived from it.
        const QString tag = engine->m_roomId;
        YLivePeer viewer(fixture.sim().ports().business, relay);
        if (viewer.signIn("viewer02", "viewer123") && viewer.enterRoom(tag, YLiveMgr::sdkRoomId(tag))) {
            // The room's own enter broadcast (name, online count) makes her a member.
            waitFor([&] { return engine->m_memberModel.hasUser(viewer.userId()); }, 5000);
            settleAll();
            viewer.sendText(QStringLiteral("主播晚上好！"));
            // The LivePcAnchor role lets the viewer publish. setLivePublishing is retried until
            // the simulator accepts it.
            viewer.sdk()->changeRole(ilive::String("LivePcAnchor"), nullptr, nullptr, nullptr);
            waitFor([&] { return fixture.sim().setLivePublishing(viewer.userId(), true); }, 5000);
        }
        QTest::qWait(2000);
        settleAll();
        ok = save(panel.get(), out, "live_open_anchor.png") && ok;

        // Leaving: the summary.
        QTest::mouseClick(panel->findChild<QPushButton *>("pushButton_closeLive"), Qt::LeftButton);
        auto *summary = panel->findChild<YOverLiveTotalInfo *>();
        waitFor([summary] { return summary->isVisible(); });
        settleAll();
        ok = save(panel.get(), out, "live_summary.png") && ok;
        // Accepting the summary closes it before the panel is destroyed at the end of this block.
        summary->accept();
        settleAll();
    }

    // A host joins a guild channel and takes the seat.
    if (!signIn("host01", "host123"))
        return 1;
    // Setting identity to 1 makes the next panel run the host path: its option button is expected
    // to open a YHosterLivePanel.
    YLiveMgrTestPeer::state(engine).identity = 1;
    {
        auto panel = showPanel();
        QTest::mouseClick(panel->findChild<QPushButton *>("pushButton_openLiveOption"), Qt::LeftButton);
        auto *channels = panel->findChild<YHosterLivePanel *>();
        waitFor([channels] { return channels->isVisible(); });
        settleAll();
        // The first guild is picked before its first channel, in the order a person clicks them.
        clickRow(channels, "listWidget_union", 0);
        clickRow(channels, "listWidget_channel", 0);
        ok = save(panel.get(), out, "live_choosing_host.png") && ok;
        QTest::mouseClick(channels->findChild<QPushButton *>("pushButton_hosterJoinRoom"), Qt::LeftButton);
        waitFor([&] { return panel->findChild<QPushButton *>("pushButton_closeLive")->isVisible(); });
        QTest::qWait(1000);
        settleAll();
        ok = save(panel.get(), out, "live_open_host.png") && ok;
        QTest::mouseClick(panel->findChild<QPushButton *>("pushButton_closeLive"), Qt::LeftButton);
        // The session ends only after the engine reports that it has left the room.
        waitFor([engine] { return !engine->m_inRoom; });
        settleAll();
    }

    endProgramSession();
    return ok ? 0 : 1;
}
