/*
 * Qt Test cases for the widget list view's item limit, deletion, scrolling and skin style; the
 * flow layout's wrapping arithmetic and spacing fallbacks; dragging a window by the title strip;
 * the level badge; and compiled-in window pictures. Before every test, init points "uidir" at a
 * temporary skin folder that lives as long as the test object. Data-driven cases pair each _data
 * table with QFETCH in the test of the same name. Mouse input goes through sendMouse, which
 * delivers events synchronously without the event loop.
 */
#include "FlowLayout.h"
#include "YGlobalConfig.h"
#include "YLiveIcon.h"
#include "YTitleFollower.h"
#include "YWidgetListView.h"

#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <memory>

// These declarations let QList<QSize> and QList<QPoint> serve as QTest data columns.
Q_DECLARE_METATYPE(QList<QSize>)
Q_DECLARE_METATYPE(QList<QPoint>)

namespace {

// A widget of a fixed size hint for the flow layout.
class Box final : public QWidget
{
public:
    explicit Box(QSize size, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }
    // The minimum equals the hint, so the layout cannot shrink a box and the tests can compare
    // exact geometries.
    QSize minimumSizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// On release no button is held; on a press or move the given button is held. That means a move
// sent with Qt::NoButton carries no held buttons. The local position is derived from the global
// point.
void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPoint global)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, w->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// This relies on the list having a child QScrollArea named "scrollArea".
QScrollBar *scrollBarOf(YWidgetListView &list)
{
    return list.findChild<QScrollArea *>(QStringLiteral("scrollArea"))->verticalScrollBar();
}

} // namespace

class TestUiWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Because init runs before each test, every list built in a test sees the temporary skin
    // folder.
    void init() { YGlobalConfig::instance()->setValue(QStringLiteral("uidir"), m_skin.path()); }
    void cleanupTestCase() { YGlobalConfig::destroyInstance(); }

    void listLimitDropsTheOldest_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("kept");
        QTest::newRow("51st of 50 removes the first") << 50 << 51 << 50;
        QTest::newRow("at the limit nothing goes") << 50 << 50 << 50;
        // Both -1 and 0 mean no limit. For example, with a limit of 1 and 3 added, only the third
        // label is kept.
        QTest::newRow("no limit keeps all") << -1 << 60 << 60;
        QTest::newRow("zero is no limit") << 0 << 5 << 5;
        QTest::newRow("limit of one") << 1 << 3 << 1;
    }
    void listLimitDropsTheOldest()
    {
        QFETCH(int, limit);
        QFETCH(int, added);
        QFETCH(int, kept);
        YWidgetListView list;
        list.setMaxCount(limit);
        QList<QPointer<QLabel>> labels;
        for (int i = 0; i < added; ++i) {
            labels << new QLabel(QString::number(i));
            list.addWidget(labels.last());
        }
        QCOMPARE(list.count(), kept);
        // The oldest survivor sits at index added - kept. With 50 of 51, that is label 1.
        QCOMPARE(list.widgets().front(), labels.at(added - kept).data());
        QCOMPARE(list.widgets().back(), labels.last().data());
        // Dropped labels are deleted deferred, so posted deletes are flushed before the QPointers
        // are checked. Only the first added - kept labels become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < added; ++i)
            QCOMPARE(labels.at(i).isNull(), i < added - kept);
    }

    void removeAndClearDeleteOnlyTheirItems()
    {
        YWidgetListView list;
        QPointer<QLabel> a = new QLabel, b = new QLabel, c = new QLabel;
        list.addWidget(a);
        list.addWidget(b);
        list.addWidget(c);
        QLabel stranger;
        list.removeWidget(&stranger); // not an item: left alone
        list.removeWidget(b);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(b.isNull());
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.widgets().front(), a.data());
        list.clearWidgets();
        QCOMPARE(list.count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a.isNull() && c.isNull());
        // A null widget is ignored and does not count.
        list.addWidget(nullptr);
        QCOMPARE(list.count(), 0);
    }

    void newestItemScrollsIntoView()
    {
        YWidgetListView list;
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 40; ++i) {
            auto *line = new QLabel(QStringLiteral("line %1").arg(i));
            line->setFixedHeight(30);
            list.addWidget(line);
        }
        QScrollBar *bar = scrollBarOf(list);
        // The scroll to the newest item happens after a delay, so QTRY polls. The 40 lines of 30
        // px exceed the list's 300 px height.
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    // A list closed before its scroll timer fires must not be touched by it.
    void listGoneBeforeItsScrollTimer()
    {
        auto list = std::make_unique<YWidgetListView>();
        list->addWidget(new QLabel);
        // The list is destroyed while its scroll timer is pending. Waiting past ScrollDelayMs lets
        // that timer fire, and the test passes if nothing crashes.
        list.reset();
        QTest::qWait(YWidgetListView::ScrollDelayMs + 50);
    }

    void listFormAndSkinStyle()
    {
        // The list reads qss/scrollbar.qss under uidir when it is constructed. The folder is made
        // first because opening the file for writing does not create directories.
        QFile qss(m_skin.filePath(QStringLiteral("qss/scrollbar.qss")));
        QVERIFY(QDir(m_skin.path()).mkpath(QStringLiteral("qss")));
        QVERIFY(qss.open(QIODevice::WriteOnly));
        qss.write("QScrollBar:vertical { width: 7px; }");
        qss.close();
        YWidgetListView styled;
        QCOMPARE(styled.objectName(), QStringLiteral("YWidgetListView"));
        QCOMPARE(styled.size(), QSize(400, 300));
        QCOMPARE(scrollBarOf(styled)->styleSheet(), QStringLiteral("QScrollBar:vertical { width: 7px; }"));

        // A missing file keeps the built-in look.
        QVERIFY(qss.remove());
        YWidgetListView plain;
        QVERIFY(scrollBarOf(plain)->styleSheet().isEmpty());
    }

    void flowLayoutWrapsRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QSize>>("items");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        // Spacing 10 both ways, margin 5: rows start at x 5, y 5.
        QTest::newRow("one row") << 200 << QList<QSize>{{40, 20}, {40, 20}, {40, 20}}
                                 << QList<QPoint>{{5, 5}, {55, 5}, {105, 5}} << 30;
        // Inside 100 px, 40 + 10 + 40 = 90 fits, but adding another 10 + 40 does not, so the third
        // item wraps to y = 5 + 20 + 10 = 35. Its 30 px height sets the next row at 35 + 30 + 10 =
        // 75, and the total is 75 + 20 + 5 = 100.
        QTest::newRow("wraps into three rows")
            << 110 << QList<QSize>{{40, 20}, {40, 20}, {40, 30}, {40, 20}, {40, 20}}
            << QList<QPoint>{{5, 5}, {55, 5}, {5, 35}, {55, 35}, {5, 75}} << 100;
        // 40 + 10 + 50 = 100 is exactly the room inside the margins.
        QTest::newRow("exact fit stays on the row") << 110 << QList<QSize>{{40, 20}, {50, 20}}
                                                    << QList<QPoint>{{5, 5}, {55, 5}} << 30;
        // A 300 px item gets a row of its own without being shrunk. The rows start at 5, 35 and 35
        // + 25 + 10 = 70, and the total is 70 + 20 + 5 = 95.
        QTest::newRow("wide item alone on its row")
            << 110 << QList<QSize>{{30, 20}, {300, 25}, {30, 20}, {30, 20}}
            << QList<QPoint>{{5, 5}, {5, 35}, {5, 70}, {45, 70}} << 95;
        // A too-wide first item does not open an empty row before it; the next row starts at 5 +
        // 25 + 10 = 40.
        QTest::newRow("wide item first") << 110 << QList<QSize>{{300, 25}, {30, 20}}
                                         << QList<QPoint>{{5, 5}, {5, 40}} << 65;
    }
    void flowLayoutWrapsRows()
    {
        QFETCH(int, width);
        QFETCH(QList<QSize>, items);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);
        QWidget host;
        auto *layout = new FlowLayout(&host, 5, 10, 10);
        QList<Box *> boxes;
        for (const QSize &s : items) {
            boxes << new Box(s, &host);
            layout->addWidget(boxes.last());
        }
        QCOMPARE(layout->heightForWidth(width), height);
        layout->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes.at(i)->geometry(), QRect(positions.at(i), items.at(i)));
    }

    void flowLayoutSizesAndItems()
    {
        QWidget host;
        auto *layout = new FlowLayout(&host, 4, 3, 2);
        QCOMPARE(layout->horizontalSpacing(), 3);
        QCOMPARE(layout->verticalSpacing(), 2);
        QVERIFY(layout->hasHeightForWidth());
        QCOMPARE(layout->expandingDirections(), Qt::Orientations());
        layout->addWidget(new Box({30, 50}, &host));
        layout->addWidget(new Box({70, 10}, &host));
        // The minimum is the largest item width and height plus both margins, 70 + 8 and 50 + 8,
        // not the sum of the items.
        QCOMPARE(layout->minimumSize(), QSize(78, 58));
        QCOMPARE(layout->sizeHint(), layout->minimumSize());
        QCOMPARE(layout->count(), 2);
        // Out-of-range indexes return null, and takeAt hands the item to the caller to delete.
        QVERIFY(!layout->itemAt(2));
        QVERIFY(!layout->takeAt(-1));
        delete layout->takeAt(0);
        QCOMPARE(layout->count(), 1);

        // Spacing from the style: the parent widget's metric, a parent
        // layout's spacing, none without a parent.
        FlowLayout orphan;
        // Without a parent, no spacing is found and -1 is returned.
        QCOMPARE(orphan.horizontalSpacing(), -1);
        QWidget other;
        auto *outer = new QVBoxLayout(&other);
        outer->setSpacing(7);
        auto *inner = new FlowLayout;
        outer->addLayout(inner);
        // The inner layout takes its spacing from the parent layout.
        QCOMPARE(inner->verticalSpacing(), 7);
        QWidget styled;
        auto *styledLayout = new FlowLayout(&styled);
        QCOMPARE(styledLayout->horizontalSpacing(),
                 styled.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &styled));
    }

    void titleStripDragsOnlyWithTheLeftButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("followed");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("left drags") << int(Qt::LeftButton) << true << QPoint(30, -12);
        QTest::newRow("right does nothing") << int(Qt::RightButton) << true << QPoint(0, 0);
        QTest::newRow("middle does nothing") << int(Qt::MiddleButton) << true << QPoint(0, 0);
        QTest::newRow("nothing followed") << int(Qt::LeftButton) << false << QPoint(0, 0);
    }
    void titleStripDragsOnlyWithTheLeftButton()
    {
        QFETCH(int, button);
        QFETCH(bool, followed);
        QFETCH(QPoint, moved);
        QWidget window;
        window.setGeometry(200, 200, 300, 200);
        auto *strip = new YTitleFollower(&window);
        strip->setGeometry(0, 0, 300, 45);
        if (followed)
            strip->setFollowed(&window);
        const QPoint start = window.pos();
        const auto b = Qt::MouseButton(button);
        // The last move ends at (30, -12) from the press point, which is the shift expected for a
        // left-button drag.
        sendMouse(strip, QEvent::MouseButtonPress, b, {250, 210});
        sendMouse(strip, QEvent::MouseMove, b, {260, 205});
        sendMouse(strip, QEvent::MouseMove, b, {280, 198});
        sendMouse(strip, QEvent::MouseButtonRelease, b, {280, 198});
        // After the release, moves drag nothing.
        sendMouse(strip, QEvent::MouseMove, Qt::NoButton, {400, 400});
        QCOMPARE(window.pos() - start, moved);
    }

    void titleStripOutlivesItsWindow()
    {
        YTitleFollower strip;
        {
            QWidget window;
            strip.setFollowed(&window);
        }
        // Once the followed window is destroyed, followed() reads null. The press and move that
        // follow must not touch the destroyed window.
        QVERIFY(!strip.followed());
        sendMouse(&strip, QEvent::MouseButtonPress, Qt::LeftButton, {0, 0});
        sendMouse(&strip, QEvent::MouseMove, Qt::LeftButton, {10, 10});
    }

    void liveIconShowsTheLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << "0";
        QTest::newRow("two digits") << 12 << "12";
        // Negative levels are shown as given, without clamping.
        QTest::newRow("negative as given") << -1 << "-1";
    }
    void liveIconShowsTheLevel()
    {
        QFETCH(int, level);
        QFETCH(QString, text);
        YLiveIcon badge;
        QCOMPARE(badge.objectName(), QStringLiteral("YLiveIcon"));
        QCOMPARE(badge.minimumSize(), QSize(30, 14));
        QCOMPARE(badge.maximumSize(), QSize(30, 16));
        // Before setLevel, the badge shows "0".
        QCOMPARE(badge.levelText(), QStringLiteral("0"));
        auto *star = badge.findChild<QLabel *>(QStringLiteral("label_star"));
        QVERIFY(star);
        QVERIFY(!star->pixmap(Qt::ReturnByValue).isNull());
        badge.setLevel(level);
        QCOMPARE(badge.levelText(), text);
    }

    // Every picture the window names is compiled in, at the size it is drawn for.
    void windowPicturesAreCompiledIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("window") << ":/live_bg.png" << QSize(1280, 800);
        QTest::newRow("camera") << ":/cameraBackground.png" << QSize(700, 393);
        // Each row is named after its picture. Rows with an invalid QSize check only that the
        // picture loads and is visible.
        for (const char *n : {"panel_min", "panel_max", "panel_close", "masterLevel1", "masterLevel2"})
            QTest::newRow(n) << QStringLiteral(":/%1.png").arg(QLatin1String(n)) << QSize(24, 24);
        for (const char *n : {"sound", "microphone", "microphone_closed", "soundCatch", "soundCatch_Closed"})
            QTest::newRow(n) << QStringLiteral(":/%1.png").arg(QLatin1String(n)) << QSize(25, 25);
        for (const char *n : {"live_setting_ic_kai", "live_setting_ic_guan"})
            QTest::newRow(n) << QStringLiteral(":/%1.png").arg(QLatin1String(n)) << QSize(50, 26);
        for (const char *n : {"fire", "id", "members", "liveList", "micList", "live_ic_setting", "close",
                              "ic_close", "live_kb_ic_back"})
            QTest::newRow(n) << QStringLiteral(":/%1.png").arg(QLatin1String(n)) << QSize();
    }
    void windowPicturesAreCompiledIn()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage image(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        if (size.isValid())
            QCOMPARE(image.size(), size);
        // Drawn, not blank: some pixel is visible.
        bool visible = false;
        // The scan stops at the first pixel with non-zero alpha, so a fully transparent picture
        // fails.
        for (int y = 0; y < image.height() && !visible; ++y)
            for (int x = 0; x < image.width() && !visible; ++x)
                visible = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY(visible);
    }

private:
    QTemporaryDir m_skin;
};

// QTEST_MAIN builds the application object and runs every private slot of the test class.
QTEST_MAIN(TestUiWidgets)
#include "tst_ui_widgets.moc"
