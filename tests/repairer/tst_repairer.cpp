/*
 * Checks the repairer window in four ways. It checks the built form: title, size, a vertical
 * layout holding one label, and the label's text and alignment. It checks that the shown label is
 * at least as wide as its size hint at the starting size. It checks that the texts are translated
 * when a test translator is installed before the window is built. It checks that the deployed
 * program started with arguments stays open rather than acting on them and exiting.
 */
#include "repairer.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>

class TestRepairer final : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void textFitsAtStartSize();
    void textsUseTheFormContext();
    void programIgnoresArguments();
};

void TestRepairer::form()
{
    repairer window;
    QCOMPARE(window.objectName(), QStringLiteral("repairerClass"));
    QCOMPARE(window.windowTitle(), QStringLiteral("程序修复工具"));
    // The starting size of the form; the width check in textFitsAtStartSize depends on it.
    QCOMPARE(window.size(), QSize(396, 246));

    auto *layout = qobject_cast<QVBoxLayout *>(window.layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(layout->spacing(), 6);
    // These margins are why the label's top-left is expected at (11, 11) once the window is shown.
    QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(layout->count(), 1);

    auto *label = window.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    // The label found by object name must be the same object the form exposes, so both ways of
    // reaching it agree.
    QCOMPARE(label, window.form().label);
    QCOMPARE(layout->itemAt(0)->widget(), label);
    QCOMPARE(layout->stretch(0), 0);
    QCOMPARE(layout->itemAt(0)->alignment(), Qt::Alignment());
    QCOMPARE(label->text(), QStringLiteral("你的程序可能已经被损坏,修复器将会帮你完成程序的修复。"));
    // Masking keeps only the horizontal and vertical alignment bits, so other flags on the label
    // do not affect the comparison.
    QCOMPARE(label->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask),
             Qt::AlignLeft | Qt::AlignTop);
}

void TestRepairer::textFitsAtStartSize()
{
    repairer window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel *label = window.form().label;
    // The label sits right at the layout's 11-pixel margin, so nothing precedes it in the layout.
    QCOMPARE(label->geometry().topLeft(), QPoint(11, 11));
    // The label's actual width must reach its size hint, so its text fits without being cut at 396
    // pixels.
    QVERIFY2(label->width() >= label->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(label->sizeHint().width())));
}

void TestRepairer::textsUseTheFormContext()
{
    QTranslator translator;
    // The translation file's path comes from a build-time macro.
    QVERIFY(translator.load(QStringLiteral(YANTO_REPAIRER_TEST_QM)));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    repairer window;
    // Removing the translator right after construction still leaves English texts, so they must be
    // set while the window is built.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(window.windowTitle(), QStringLiteral("Program repair tool"));
    QCOMPARE(window.form().label->text(),
             QStringLiteral("Your program may have been damaged; the repairer will repair it for you."));
}

void TestRepairer::programIgnoresArguments()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child show its window without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(qEnvironmentVariable("YANTO_DEPLOY_DIR") + QStringLiteral("/repairer"),
                {QStringLiteral("--repair"), QStringLiteral("protoFiles"), QStringLiteral("-x")});
    QVERIFY(child.waitForStarted(10000));
    // It shows its window and waits for the user; it does not act on arguments and end.
    QVERIFY(!child.waitForFinished(1500));
    ::kill(pid_t(child.processId()), SIGKILL);
    // Killing the process and then waiting for it to finish reaps it, so no child outlives the
    // test.
    QVERIFY(child.waitForFinished(10000));
}

QTEST_MAIN(TestRepairer)
#include "tst_repairer.moc"
