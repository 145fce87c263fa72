// Renders the open-live, guild-channel, room-option, summary and notify panels
// into PNG files for a person to look at, in the language given (each language
// into its own folder, under the same names):
//   yanto_options_gallery <output folder> [zh_cn|tw_cn|en]
// Runs offscreen from the deploy folder, where the skin and the translations lie.
#include "YGlobalConfig.h"
#include "YHosterLivePanel.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YLiveNotifyBar.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YRoomOptionPanel.h"
#include "YUnionLivePanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTest>

#include <cstdio>

namespace {

// The output folder, set once in main before any picture is saved.
QString s_dir;

// Writes options_<name>.png into s_dir. On failure it reports the path to stderr and returns
// false, and main keeps rendering the other panels.
bool save(const QPixmap &picture, const char *name)
{
    const QString path = QDir(s_dir).filePath(QStringLiteral("options_%1.png").arg(QLatin1String(name)));
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The panels sit over the video area; show them on its background.
QPixmap overVideo(QWidget *panel, QSize size, QPoint at)
{
    // The camera background is scaled to fill the whole picture. The panel is then drawn on top
    // with its top-left corner at `at`. Each size is the panel plus the margins: 394+80 by 361+80
    // gives 474 by 441 for the open-live form. The summary sits 150 px in from each side of 700,
    // for a width of 400.
    QPixmap picture(size);
    QPainter p(&picture);
    p.drawPixmap(picture.rect(), QPixmap(QStringLiteral(":/cameraBackground.png")));
    p.end();
    panel->render(&picture, at, QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    return picture;
}

void clickRow(QListWidget *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication exists, because the platform plugin is chosen when the application
    // is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // With no output folder given, the program exits with status 2 before writing anything.
    if (argc < 2) {
        std::fprintf(stderr, "usage: yanto_options_gallery <output folder> [zh_cn|tw_cn|en]\n");
        return 2;
    }
    s_dir = QString::fromLocal8Bit(argv[1]);
    const QString language = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("zh_cn");
    QDir().mkpath(s_dir);

    YGlobalConfig *config = YGlobalConfig::instance();
    // A relative path, so it resolves only when run from the deploy folder. Translations are
    // loaded after the language is set, so the panels are built in that language.
    config->load(QStringLiteral("Config/GlobalConfig.json"));
    config->setValue(QStringLiteral("Language"), language);
    config->loadTranslations();

    YLiveMgr *engine = YLiveMgr::instance();
    // Two guilds are injected directly into the engine, so the guild panels have rows to show
    // without a server.
    YLiveMgr::UnionInfo starlight{QStringLiteral("u1"), QStringLiteral("星光公会"), 0, true, {}};
    starlight.channels = {{QStringLiteral("30001"), QStringLiteral("星光一频道")},
                          {QStringLiteral("30002"), QStringLiteral("星光二频道")},
                          {QStringLiteral("30003"), QStringLiteral("星光夜谈")}};
    YLiveMgr::UnionInfo moon{QStringLiteral("u2"), QStringLiteral("Moonlight Guild"), 0, true, {}};
    moon.channels = {{QStringLiteral("30011"), QStringLiteral("Moonlight Lobby")}};
    YLiveMgrTestPeer::state(engine).unionList = {starlight, moon};

    bool ok = true;
    {
        YOpenLiveOptions options;
        options.findChild<QComboBox *>(QStringLiteral("comboBox_camera"))->addItem(QStringLiteral("USB Camera"));
        options.findChild<QLineEdit *>(QStringLiteral("lineEdit_liveTitle"))->setText(QStringLiteral("晚间聊天"));
        options.show();
        // The short wait lets pending layout and paint events run before the widget is rendered.
        QTest::qWait(20);
        ok &= save(overVideo(&options, QSize(474, 441), QPoint(40, 40)), "open_live");
    }
    {
        YUnionLivePanel anchor;
        anchor.show();
        QTest::qWait(20);
        // Selects the first guild and its second channel, so the picture shows both lists filled
        // and the button enabled.
        clickRow(anchor.findChild<QListWidget *>(QStringLiteral("listWidget_union")), 0);
        clickRow(anchor.findChild<QListWidget *>(QStringLiteral("listWidget_channel")), 1);
        ok &= save(overVideo(&anchor, QSize(449, 450), QPoint(40, 40)), "union_live");
        YHosterLivePanel host;
        host.show();
        QTest::qWait(20);
        ok &= save(overVideo(&host, QSize(449, 450), QPoint(40, 40)), "hoster_live");
    }
    {
        YRoomOptionPanel room;
        room.setConnMicChecked(true);
        room.setPkCountChecked(false);
        room.show();
        QTest::qWait(20);
        // Grabbed on its own, without the video background.
        ok &= save(room.grab(), "room_options");
    }
    {
        YOverLiveTotalInfo summary;
        summary.show();
        // 5025000 ms is 5025 s, which the summary shows as "01:23:45". The labels are filled by
        // calling the slot directly, with no server request.
        YLiveMgrTestPeer::state(engine).liveDuration = 5025000;
        YLiveMgrTestPeer::state(engine).diamondTotal = 1314;
        YLiveMgrTestPeer::state(engine).maxOnlineCount = 86;
        summary.sltShowOverLiveInfo();
        QTest::qWait(20);
        ok &= save(overVideo(&summary, QSize(700, 393), QPoint(150, 38)), "summary");
    }
    {
        YLiveNotifyBar bar;
        bar.resize(700, 30);
        bar.show();
        QTest::qWait(20);
        ok &= save(overVideo(&bar, QSize(700, 120), QPoint(0, 0)), "notify_bar");
    }
    YLiveMgr::destroyInstance();
    YGlobalConfig::destroyInstance();
    // Any failed save makes the exit status 1.
    return ok ? 0 : 1;
}
