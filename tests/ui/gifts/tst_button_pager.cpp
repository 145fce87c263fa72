/*
 * Builds each kind of scroll pager with forty fixed-size buttons in a window too small to show
 * them all, then clicks its arrow buttons and reads the scroll bars. Each data row gives a factory
 * for one page kind and says whether it scrolls across. The test finds the scroll area and arrows
 * by object name, so those names are part of what it checks.
 */
#include "YButtonPager.h"
#include "YGiftScrollPanel.h"
#include "YStampScrollPanel.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <functional>
#include <memory>

using Make = std::function<YButtonPager *()>;
// QTest columns need a registered metatype, so the factory type is declared before addColumn uses
// it.
Q_DECLARE_METATYPE(Make)

// The gift pages page across, the stamp page down: each arrow moves its own scroll
// bar by one page and leaves the other alone.
class TestButtonPager : public QObject
{
    Q_OBJECT

private slots:
    void arrowsPageTheirDirection_data();
    void arrowsPageTheirDirection();
};

void TestButtonPager::arrowsPageTheirDirection_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<bool>("across");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("gift page") << Make([] { return new YGiftScrollPanel; }) << true << "YGiftScrollPanel";
    QTest::newRow("stamp page") << Make([] { return new YStampScrollPanel; }) << false << "YStampScrollPanel";
}

void TestButtonPager::arrowsPageTheirDirection()
{
    QFETCH(Make, make);
    QFETCH(bool, across);
    QFETCH(QString, objectName);
    std::unique_ptr<YButtonPager> pager(make());
    QCOMPARE(pager->objectName(), objectName);
    // Forty 70-pixel buttons cannot fit a 300 by 60 window in either direction, which leaves the
    // paged bar room to move.
    for (int i = 0; i < 40; ++i) {
        auto *button = new QPushButton(QString::number(i));
        button->setFixedSize(70, 24);
        pager->addButton(button);
    }
    QCOMPARE(pager->buttonCount(), 40);
    pager->resize(300, 60);
    pager->show();
    QVERIFY(QTest::qWaitForWindowExposed(pager.get()));

    auto *area = pager->findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    QScrollBar *paged = across ? area->horizontalScrollBar() : area->verticalScrollBar();
    QScrollBar *other = across ? area->verticalScrollBar() : area->horizontalScrollBar();
    // Layout settles after showing. Waiting until the maximum exceeds one page step makes sure a
    // full page move is possible before clicking.
    QTRY_VERIFY(paged->maximum() > paged->pageStep());
    auto *right = pager->findChild<QPushButton *>(QStringLiteral("pushButton_right"));
    auto *left = pager->findChild<QPushButton *>(QStringLiteral("pushButton_left"));

    right->click();
    // One click on the right arrow moves exactly one page step, and the bar for the other
    // direction stays at 0.
    QCOMPARE(paged->value(), paged->pageStep());
    QCOMPARE(other->value(), 0);
    left->click();
    QCOMPARE(paged->value(), 0);
    // Never past either end.
    left->click();
    QCOMPARE(paged->value(), 0);
}

QTEST_MAIN(TestButtonPager)
#include "tst_button_pager.moc"
