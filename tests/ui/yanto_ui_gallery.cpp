// Renders the shared live-window widgets and the window's pictures into PNG
// files, so a person can look at them: yanto_ui_gallery <output folder>.
// Runs offscreen; the skin folder is taken from YANTO_DEPLOY_DIR when set.
#include "FlowLayout.h"
#include "VideoRender.h"
#include "YGlobalConfig.h"
#include "YLiveIcon.h"
#include "YTestPattern.h"
#include "YTitleFollower.h"
#include "YWidgetListView.h"
#include "iLiveVideo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cstdio>

namespace {

// Style sheet for the whole window: the #name selectors match the object names set in main. Every
// url(:/...) is a Qt resource, so these pictures come from the built-in resources and not from the
// skin folder.
const char *const WindowStyle = R"(
#gallery { border-image: url(:/live_bg.png); }
QLabel { color: white; font-family: "Microsoft YaHei"; }
#widget_title { background: transparent; }
#widget_title QPushButton { border: none; border-radius: 2px; }
#pushButton_min { image: url(:/panel_min.png); }
#pushButton_max { image: url(:/panel_max.png); }
#pushButton_close { image: url(:/panel_close.png); }
#pushButton_min:hover, #pushButton_max:hover { background: rgb(85, 162, 228); }
#pushButton_close:hover { background: rgb(255, 84, 57); }
#widget_camera { border-image: url(:/cameraBackground.png); }
#widget_feed { background: rgba(255, 255, 255, 51); border-radius: 4px; }
#widget_bottomBar { background: rgb(32, 4, 45); }
#checkBox_system::indicator { width: 25px; height: 25px; image: url(:/sound.png); }
#checkBox_microPhone::indicator { width: 25px; height: 25px; image: url(:/microphone_closed.png); }
#checkBox_microPhone::indicator:checked { image: url(:/microphone.png); }
#checkBox_soundCatch::indicator { width: 25px; height: 25px; image: url(:/soundCatch_Closed.png); }
#checkBox_soundCatch::indicator:checked { image: url(:/soundCatch.png); }
QCheckBox { color: white; }
#pushButton_roomOptions { background: rgb(32, 4, 45); border: none; }
)";

// Makes an empty 24 x 24 button whose object name picks its picture and hover colour from
// WindowStyle.
QPushButton *titleButton(const char *name)
{
    auto *b = new QPushButton;
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(24, 24);
    return b;
}

// Builds one chat line: a YLiveIcon badge for the level and the fun-level picture from the
// configured uidir (level 7 loads <uidir>/levels/funLevel/7.png). The name follows in pink with a
// full-width colon, then one label per space-separated word, so the FlowLayout can wrap between
// words.
QWidget *feedLine(const QString &name, int level, const QString &text)
{
    auto *line = new QWidget;
    auto *flow = new FlowLayout(line, 2, 4, 2);
    auto *badge = new YLiveIcon;
    badge->setLevel(level);
    flow->addWidget(badge);
    auto *fun = new QLabel;
    fun->setFixedSize(25, 14);
    fun->setScaledContents(true);
    fun->setPixmap(QPixmap(YGlobalConfig::instance()->value(QStringLiteral("uidir"))
                           + QStringLiteral("/levels/funLevel/%1.png").arg(level)));
    flow->addWidget(fun);
    auto *who = new QLabel(name + QStringLiteral("："));
    who->setStyleSheet(QStringLiteral("color: rgb(255, 128, 200);"));
    flow->addWidget(who);
    for (const QString &word : text.split(QLatin1Char(' ')))
        flow->addWidget(new QLabel(word));
    return line;
}

bool save(QWidget *w, const QDir &dir, const char *name)
{
    return w->grab().save(dir.filePath(QLatin1String(name)));
}

} // namespace

int main(int argc, char *argv[])
{
    // This must be set before QApplication is built, because the platform plugin is chosen there;
    // the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Usage errors exit with 2; failed exposure or saving exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: yanto_ui_gallery <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the output folder along with any missing parents.
    out.mkpath(QStringLiteral("."));
    const QString deploy = qEnvironmentVariable("YANTO_DEPLOY_DIR");
    // Pictures read through uidir, such as feedLine's fun-level pictures, come from the skin
    // folder under the deploy directory.
    YGlobalConfig::instance()->setValue(QStringLiteral("uidir"), deploy + QStringLiteral("/skin"));

    QWidget window;
    window.setObjectName(QStringLiteral("gallery"));
    // Without this attribute a plain QWidget would not paint the border-image given to #gallery.
    window.setAttribute(Qt::WA_StyledBackground);
    window.setStyleSheet(QLatin1String(WindowStyle));
    window.resize(980, 560);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);

    auto *title = new YTitleFollower;
    title->setObjectName(QStringLiteral("widget_title"));
    title->setFixedHeight(45);
    title->setFollowed(&window);
    auto *titleRow = new QHBoxLayout(title);
    auto *id = new QLabel;
    // The picture is scaled to 18 x 18, keeping its aspect ratio.
    id->setPixmap(QPixmap(QStringLiteral(":/id.png")).scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    titleRow->addWidget(new QLabel(QStringLiteral("小燕的直播间")));
    titleRow->addWidget(id);
    titleRow->addWidget(new QLabel(QStringLiteral("10001")));
    titleRow->addStretch();
    titleRow->addWidget(titleButton("pushButton_min"));
    titleRow->addWidget(titleButton("pushButton_max"));
    titleRow->addWidget(titleButton("pushButton_close"));
    column->addWidget(title);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(10, 0, 10, 10);
    auto *feed = new YWidgetListView;
    feed->setObjectName(QStringLiteral("widget_feed"));
    feed->setFixedWidth(240);
    feed->setMaxCount(50);
    // Each entry is a name and a message whose words are separated by spaces, as feedLine expects.
    const char *const lines[][2] = {{"星河", "晚上好 主播"}, {"阿木", "今天 唱 什么 歌"}, {"小鹿", "来 啦 来 啦"},
                                    {"长风", "声音 好听"}, {"云朵", "关注 了"}};
    int level = 1;
    for (const auto &l : lines) {
        feed->addWidget(feedLine(QString::fromUtf8(l[0]), level, QString::fromUtf8(l[1])));
        // The five lines get levels 1, 7, 13, 19 and 25, so each shows a different level.
        level += 6;
    }
    middle->addWidget(feed);
    auto *camera = new VideoRender;
    camera->setObjectName(QStringLiteral("widget_camera"));
    camera->setMinimumSize(700, 393);
    // Stretch factor 1 lets the camera take all the width the 240-pixel feed leaves.
    middle->addWidget(camera, 1);
    column->addLayout(middle, 1);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("widget_bottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(45);
    auto *barRow = new QHBoxLayout(bar);
    const char *const boxes[] = {"checkBox_system", "checkBox_microPhone", "checkBox_soundCatch"};
    for (const char *name : boxes) {
        auto *box = new QCheckBox;
        box->setObjectName(QLatin1String(name));
        // This compares pointers into boxes itself, so only the microphone box starts checked and
        // shows its checked picture.
        box->setChecked(name == boxes[1]);
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setMinimumWidth(150);
        slider->setRange(0, 100);
        slider->setValue(50);
        barRow->addWidget(box);
        barRow->addWidget(slider);
    }
    barRow->addStretch();
    auto *options = new QPushButton;
    options->setObjectName(QStringLiteral("pushButton_roomOptions"));
    options->setIcon(QIcon(QStringLiteral(":/live_ic_setting.png")));
    options->setIconSize(QSize(17, 17));
    barRow->addWidget(options);
    column->addWidget(bar);

    window.show();
    // A window that never becomes exposed cannot be grabbed.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // Gives pending layout and paint events 200 ms to run before the first picture is taken.
    QTest::qWait(200);
    bool ok = save(&window, out, "ui_widgets_idle.png");

    // A test-pattern frame in the camera render.
    camera->bindUser(QStringLiteral("10001"));
    const auto pattern = YTestPattern::render(640, 360, QStringLiteral("10001"), 12, 400);
    ilive::LiveVideoFrame frame;
    frame.identifier = "10001";
    frame.srcType = ilive::VIDEO_SRC_CAMERA;
    frame.desc.width = 640;
    frame.desc.height = 360;
    // data points into pattern, which stays alive until main returns.
    frame.data = pattern->data.data();
    frame.dataSize = uint32_t(pattern->data.size());
    camera->renderIfBound(&frame);
    QTest::qWait(200);
    // save is called before the && so the second picture is written even when the first one
    // failed.
    ok = save(&window, out, "ui_widgets_video.png") && ok;
    // Exits with 0 only when both pictures were saved.
    return ok ? 0 : 1;
}
