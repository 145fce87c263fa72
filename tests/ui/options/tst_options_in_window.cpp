// The option panels as they sit inside the main window: the window's style sheet
// must not take their fonts, and the summary card must not show the empty
// video's camera mark through itself. Also the grounds they sit on, which the
// window draws itself, against the compiled-in pictures of them.
#include "YDialogs.h"
#include "YGlobalConfig.h"
#include "YLiveMgr.h"
#include "YLivePanel.h"
#include "YOverLiveTotalInfo.h"
#include "YRoomOptionPanel.h"
#include "YantoLoginOut.h"
#include "support/YClientSimFixture.h"
#include "support/YHttpDrain.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// The largest difference of one colour channel between two pictures of one size.
int largestChannelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

QWidget *panelOfClass(QWidget *window, const QString &className)
{
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (QLatin1String(w->metaObject()->className()) == className)
            return w;
    }
    return nullptr;
}

} // namespace

class TestOptionsInWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fontsInsideTheWindow_data();
    void fontsInsideTheWindow();
    void summaryHidesTheCameraMark();
    void groundsLookLikeTheirPictures();

private:
    YClientSimFixture m_fixture;
    YDialogRecorder m_dialogs;
    YantoLoginOut m_session;
    std::unique_ptr<YLivePanel> m_window;
};

void TestOptionsInWindow::initTestCase()
{
    QVERIFY(m_fixture.start());
    setDialogHandler(&m_dialogs);
    QCOMPARE(settle(m_session.login(QStringLiteral("anchor01"), QStringLiteral("anchor123"))).status, 1);
    drain();
    YGlobalConfig::instance()->setValue(QStringLiteral("uidir"), QStringLiteral("skin"));
    m_window = std::make_unique<YLivePanel>();
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    drain();
}

void TestOptionsInWindow::cleanupTestCase()
{
    m_window.reset();
    settle(m_session.logout());
    drain();
    setDialogHandler(nullptr);
    YLiveMgr::destroyInstance();
}

void TestOptionsInWindow::fontsInsideTheWindow_data()
{
    QTest::addColumn<QString>("panel"); // class name; "" is the window itself
    QTest::addColumn<QString>("child");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("pointSize"); // -1: given in pixels
    QTest::addColumn<int>("pixelSize"); // -1: given in points
    QTest::newRow("options caption") << "YOpenLiveOptions" << "label_liveLogoLb" << true << 10 << -1;
    QTest::newRow("options tile") << "YOpenLiveOptions" << "radioButton_unionMode" << true << 10 << -1;
    QTest::newRow("开始直播 in the options") << "YOpenLiveOptions" << "pushButton_openLive" << true << -1 << 16;
    QTest::newRow("title edit stays plain") << "YOpenLiveOptions" << "lineEdit_liveTitle" << false << 10 << -1;
    QTest::newRow("notify bar") << "YLiveNotifyBar" << "label" << true << 10 << -1;
    QTest::newRow("summary caption") << "YOverLiveTotalInfo" << "label_durationLb" << false << 10 << -1;
    QTest::newRow("summary title") << "YOverLiveTotalInfo" << "label_liveOver" << false << 15 << -1;
    QTest::newRow("选择开播频道") << "YUnionLivePanel" << "label_selectLiveChannel" << true << -1 << 16;
    QTest::newRow("排麦") << "YUnionLivePanel" << "pushButton_openUnionLive" << true << -1 << 16;
    QTest::newRow("进入直播间") << "YHosterLivePanel" << "pushButton_hosterJoinRoom" << true << -1 << 16;
    QTest::newRow("guild list") << "YHosterLivePanel" << "listWidget_union" << false << 10 << -1;
    QTest::newRow("开始直播 in the window") << "" << "pushButton_openLiveOption" << true << -1 << 16;
    // A window of its own, drawn with its own sheet.
    QTest::newRow("room options") << "YRoomOptionPanel" << "label_connMic" << true << -1 << 16;
}

void TestOptionsInWindow::fontsInsideTheWindow()
{
    QFETCH(QString, panel);
    QFETCH(QString, child);
    QFETCH(bool, bold);
    QFETCH(int, pointSize);
    QFETCH(int, pixelSize);
    std::unique_ptr<YRoomOptionPanel> roomOptions;
    QWidget *owner = m_window.get();
    if (panel == QLatin1String("YRoomOptionPanel")) {
        roomOptions = std::make_unique<YRoomOptionPanel>();
        roomOptions->show();
        owner = roomOptions.get();
    } else if (!panel.isEmpty()) {
        owner = panelOfClass(m_window.get(), panel);
        QVERIFY2(owner, qPrintable(panel));
        QVERIFY(m_window->isAncestorOf(owner));
        owner->show();
    }
    auto *widget = owner->findChild<QWidget *>(child);
    QVERIFY2(widget, qPrintable(child));
    widget->ensurePolished();
    const QFont font = widget->font();
    QCOMPARE(font.bold(), bold);
    // "75" in a style sheet's font reads as a hair-thin weight, not as bold.
    if (bold)
        QVERIFY2(font.weight() >= QFont::Bold, qPrintable(QString::number(font.weight())));
    QCOMPARE(font.pointSize(), pointSize);
    QCOMPARE(font.pixelSize(), pixelSize);
    if (owner != m_window.get())
        owner->hide();
}

// The card is translucent: the mark in the middle of the empty video would run
// across its figures.
void TestOptionsInWindow::summaryHidesTheCameraMark()
{
    auto *summary = m_window->findChild<YOverLiveTotalInfo *>();
    QVERIFY(summary);
    auto *render = m_window->findChild<QWidget *>(QStringLiteral("widget_camera"));
    QVERIFY(render);
    // The middle of the render, where the mark is drawn, against the ground just
    // beside it: the mark makes them differ.
    auto markShown = [render] {
        const QImage shot = render->grab().toImage();
        const QPoint centre = shot.rect().center();
        int differing = 0;
        for (int dx = -40; dx <= 40; dx += 2) {
            for (int dy = -40; dy <= 40; dy += 2) {
                const QRgb here = shot.pixel(centre + QPoint(dx, dy));
                const QRgb ground = shot.pixel(centre + QPoint(dx, 60));
                if (qAbs(qGray(here) - qGray(ground)) > 12)
                    ++differing;
            }
        }
        return differing > 20;
    };
    summary->hide();
    QVERIFY(markShown());
    summary->show();
    QTRY_VERIFY(!markShown());
    summary->hide();
    QTRY_VERIFY(markShown());
}

// The window stretches its ground over itself as it stretched the picture;
// the video area shows its ground centred and unscaled on its dark colour.
void TestOptionsInWindow::groundsLookLikeTheirPictures()
{
    QImage window(m_window->size(), QImage::Format_RGB32);
    window.fill(Qt::white);
    m_window->render(&window, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QImage stretched = QImage(QStringLiteral(":/live_bg.png"))
                                 .scaled(m_window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
    // Drawing at the size shown and stretching a picture round apart by a step or two.
    QVERIFY2(largestChannelDifference(window, stretched) <= 3,
             qPrintable(QString::number(largestChannelDifference(window, stretched))));

    auto *summary = m_window->findChild<YOverLiveTotalInfo *>();
    QVERIFY(summary);
    summary->hide();
    auto *render = m_window->findChild<QWidget *>(QStringLiteral("widget_camera"));
    QVERIFY(render);
    const QImage shot = render->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture(QStringLiteral(":/cameraBackground.png"));
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.fill(QColor(20, 6, 34));
    {
        QPainter painter(&expected);
        painter.drawImage(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, picture.size(), expected.rect()), picture);
    }
    QVERIFY2(largestChannelDifference(shot, expected) <= 1,
             qPrintable(QString::number(largestChannelDifference(shot, expected))));
}

QTEST_MAIN(TestOptionsInWindow)
#include "tst_options_in_window.moc"
