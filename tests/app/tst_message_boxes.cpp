// The QMessageBox form of the dialog seam: a box whose owner goes away, or that the
// program closes on its way out, answers nothing and leaves nothing behind.
#include "YDialogs.h"
#include "YMessageBoxDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

class TestMessageBoxes final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installMessageBoxDialogs(); }
    void cleanupTestCase() { setDialogHandler(nullptr); }

    void closedWithoutAnswer_data();
    void closedWithoutAnswer();
};

void TestMessageBoxes::closedWithoutAnswer_data()
{
    QTest::addColumn<bool>("ownerGoes");
    QTest::newRow("owner deleted") << true;
    QTest::newRow("program quitting") << false;
}

void TestMessageBoxes::closedWithoutAnswer()
{
    QFETCH(bool, ownerGoes);
    auto *owner = new QWidget;
    owner->show();
    QPointer<QWidget> alive(owner);
    QPointer<QMessageBox> seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = box;
        poll.stop();
        if (ownerGoes)
            delete alive.data();
        else
            QCoreApplication::exit(0);
    });
    poll.start(10);
    const int answer = askQuestionBox(QStringLiteral("提示"), QStringLiteral("主持人要抱你上播，是否同意？"), owner);
    QCOMPARE(answer, int(YDialogNoButton));
    QVERIFY(!seen); // the box is gone with its loop
    delete alive.data();
    if (!ownerGoes) {
        // exec() clears the quitting state for the next case.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
    }
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
