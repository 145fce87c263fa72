// The test-only driver against a small window in a child process: the same
// socket, seam and widget access the end-to-end tests use on the real program.

#include "YDialogs.h"
#include "YTestDriver.h"
#include "support/YDriverClient.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// The child: a window whose button asks a question and shows the answer.
int runHost(int argc, char **argv)
{
    // Runs in the child process that main() starts with --host; nothing here returns until the
    // parent kills the process.
    QApplication app(argc, argv);
    // The parent has already put YANTO_TEST_DRIVER_SOCKET in this process's environment. The
    // driver is started once the application object exists and before any widget is built.
    yantoStartTestDriver();
    QWidget window;
    window.setObjectName("hostWindow");
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit;
    edit->setObjectName("lineEdit_account");
    // Both the button's label and the question asked through it are non-Latin, so text crosses the
    // socket in both directions.
    auto *button = new QPushButton(QStringLiteral("登录"));
    button->setObjectName("pushButton_login");
    auto *label = new QLabel;
    label->setObjectName("label_result");
    auto *list = new QListWidget;
    list->setObjectName("listView_members");
    // Two rows, one non-Latin: the parent expects exactly two items, and the first one's display
    // text to be 张三.
    list->addItems({QStringLiteral("张三"), "Alice"});
    auto *red = new QLabel;
    red->setObjectName("label_red");
    // Fixed at 40 by 30, so the pixel query can sample (39,29) as the last pixel inside and
    // (100,100) as a point outside that yields an empty colour.
    red->setFixedSize(40, 30);
    red->setStyleSheet("background: #ff0000");
    // Rows alike but for their text, and a painted one that names its words.
    QWidget *rows[2];
    // Both widgets share the name "row" and differ only in their label's text, so only a find with
    // withText tells them apart. The first is added to the layout first, so it sits above the
    // second.
    for (int i = 0; i < 2; ++i) {
        rows[i] = new QWidget;
        rows[i]->setObjectName("row");
        auto *rowLayout = new QVBoxLayout(rows[i]);
        rowLayout->addWidget(new QLabel(i == 0 ? QStringLiteral("甲") : QStringLiteral("乙")));
    }
    auto *painted = new QWidget;
    painted->setObjectName("widget_painted");
    // The widget shows no text of its own; the parent expects texts() on the window to report this
    // accessible name.
    painted->setAccessibleName(QStringLiteral("画出的字"));
    // Holds the event loop, as a slow handler would.
    auto *stall = new QPushButton(QStringLiteral("stall"));
    stall->setObjectName("pushButton_stall");
    // Sleeps 300 ms on the GUI thread, above the 250 ms bound that readsPropertiesItemsAndPixels
    // checks before and after clicking it.
    QObject::connect(stall, &QPushButton::clicked, [] { QThread::msleep(300); });
    // A modal dialog of its own, as a file chooser is.
    auto *chooser = new QPushButton(QStringLiteral("choose"));
    chooser->setObjectName("pushButton_chooser");
    // Left without an object name and disabled; the controls list in the parent must contain no
    // empty name.
    auto *disabled = new QPushButton(QStringLiteral("off"));
    disabled->setEnabled(false);
    // Using label as the context object drops the connection if the label is destroyed. exec()
    // runs a nested event loop, so the driver must serve requests while the dialog is open.
    // Closing it from the parent rejects it, which the parent reads back as "rejected".
    QObject::connect(chooser, &QPushButton::clicked, label, [label] {
        QDialog dialog;
        dialog.setObjectName("dialog_chooser");
        label->setText(dialog.exec() == QDialog::Rejected ? "rejected" : "accepted");
    });
    // The order of this list is the layout's top-to-bottom order; the row comparison by y relies
    // on rows[0] coming before rows[1].
    for (QWidget *w : std::initializer_list<QWidget *>{edit, button, label, list, red, rows[0], rows[1], painted, stall,
                                                       chooser, disabled})
        layout->addWidget(w);
    // The box's answer is preset by the parent's "answer" call. The label becomes "yes:" plus the
    // account text, or "no", so the parent can read which answer was taken.
    QObject::connect(button, &QPushButton::clicked, [edit, label] {
        const bool yes = showQuestionBox(QStringLiteral("提示"), QStringLiteral("确定以 %1 登录?").arg(edit->text()));
        label->setText(yes ? QStringLiteral("yes:") + edit->text() : QStringLiteral("no"));
    });
    window.show();
    return app.exec();
}

} // namespace

// Drives the child through YDriverClient. The three tests share one host process, so state such as
// the typed account and the recorded stall carries over from one test to the next.
class TestTestDriver : public QObject
{
    Q_OBJECT

private:
    // The child process running this same executable with --host.
    QProcess m_host;
    YDriverClient m_driver;

private slots:
    void initTestCase()
    {
        // A fresh UUID per run, so concurrent runs do not share a socket name. Id128 leaves out
        // braces and dashes.
        const QString socket = QStringLiteral("yanto-driver-test-") + QUuid::createUuid().toString(QUuid::Id128);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YANTO_TEST_DRIVER_SOCKET", socket);
        // The offscreen platform lets the child show its window without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_host.setProcessEnvironment(env);
        // The child's output goes straight into this test's output.
        m_host.setProcessChannelMode(QProcess::ForwardedChannels);
        // main() sends the --host argument to runHost.
        m_host.start(QCoreApplication::applicationFilePath(), {"--host"});
        QVERIFY(m_host.waitForStarted());
        // If either check fails, the whole test case stops here.
        QVERIFY(m_driver.connectTo(socket));
    }

    void cleanupTestCase()
    {
        // The host never exits on its own because its event loop has no quit path, so it is killed
        // and then waited for.
        m_host.kill();
        m_host.waitForFinished();
    }

    void findsTypesClicksAndAnswersBoxes()
    {
        QVERIFY(m_driver.windowNames().contains("hostWindow"));
        QVERIFY(m_driver.visible("pushButton_login"));
        QVERIFY(!m_driver.exists("pushButton_nothing"));
        QVERIFY(!m_driver.click("pushButton_nothing"));
        // A failed click leaves an error message that names the widget it could not find.
        QVERIFY(m_driver.lastError().contains("pushButton_nothing"));

        // The typed text is read back unchanged, non-Latin characters included.
        QVERIFY(m_driver.type("lineEdit_account", QStringLiteral("主播01")));
        QCOMPARE(m_driver.text("lineEdit_account"), QStringLiteral("主播01"));
        // The first box is answered No, the next one gets its default (Yes would be preset).
        QVERIFY(m_driver.call("answer", {{"button", YDialogNo}}).value("ok").toBool());
        QVERIFY(m_driver.click("pushButton_login"));
        // The box and the label update run in the host's event loop after the click returns, so
        // the label is polled for up to five seconds.
        QVERIFY(waitUntil([&] { return m_driver.text("label_result") == "no"; }, 5000));
        m_driver.call("answer", {{"button", YDialogYes}});
        QVERIFY(m_driver.click("pushButton_login"));
        QVERIFY(waitUntil([&] { return m_driver.text("label_result") == QStringLiteral("yes:主播01"); }, 5000));
        // The call with true also empties the record: the plain dialogs() call at the end returns
        // nothing. Its first entry is the box that was answered No.
        const QJsonArray boxes = m_driver.dialogs(true);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0).toObject().value("title").toString(), QStringLiteral("提示"));
        QCOMPARE(boxes.at(0).toObject().value("text").toString(), QStringLiteral("确定以 主播01 登录?"));
        QCOMPARE(boxes.at(0).toObject().value("answer").toInt(), int(YDialogNo));
        QVERIFY(m_driver.dialogs().isEmpty());
    }

    void readsPropertiesItemsAndPixels()
    {
        QCOMPARE(m_driver.property("pushButton_login", "enabled").toBool(), true);
        // An unknown property name makes the raw call report ok false.
        QVERIFY(m_driver.call("property", {{"name", "pushButton_login"}, {"property", "noSuch"}}).value("ok") == false);
        const QJsonArray rows = m_driver.items("listView_members");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toObject().value("display").toString(), QStringLiteral("张三"));
        QSize size;
        const QStringList colours = m_driver.pixels("label_red", {{5, 5}, {39, 29}, {100, 100}}, &size);
        QCOMPARE(size, QSize(40, 30));
        QCOMPARE(colours, (QStringList{"#ff0000", "#ff0000", ""}));
        // The reset drops any stall recorded while the host started, before the under-250 ms
        // check.
        m_driver.call("stats", {{"reset", true}}); // start-up may have held the loop
        const QJsonObject stats = m_driver.call("stats");
        QVERIFY(stats.value("rssKb").toDouble() > 0);
        QVERIFY2(stats.value("maxStallMs").toDouble() < 250, qPrintable(QString::number(stats.value("maxStallMs").toDouble())));
        QVERIFY(m_driver.click("pushButton_stall"));
        // The 300 ms sleep must raise maxStallMs to at least 250.
        QVERIFY(waitUntil([&] { return m_driver.call("stats").value("maxStallMs").toDouble() >= 250; }, 5000));
        // Of rows alike, the one showing a text; painted words among the texts.
        const QJsonObject second = m_driver.call("find", {{"name", "row"}, {"withText", QStringLiteral("乙")}});
        const QJsonObject first = m_driver.call("find", {{"name", "row"}, {"withText", QStringLiteral("甲")}});
        QVERIFY(second.value("found").toBool() && first.value("found").toBool());
        QVERIFY(second.value("widget").toObject().value("y").toInt() > first.value("widget").toObject().value("y").toInt());
        // No row shows 丙, so the find reports found false.
        QCOMPARE(m_driver.call("find", {{"name", "row"}, {"withText", QStringLiteral("丙")}}).value("found").toBool(), false);
        QVERIFY(m_driver.texts("hostWindow").contains(QStringLiteral("画出的字")));
        // Garbage gets an error, and the connection stays usable.
        QCOMPARE(m_driver.call("fly").value("ok").toBool(), false);
        QVERIFY(m_driver.visible("label_red"));
    }

    // What the random explorer leans on: the enabled controls by kind, acted on
    // by their place in the list; modal windows counted and closed; the window
    // resized and minimised; no engine in a program that has none.
    void listsControlsModalsWindowAndEngine()
    {
        // Each entry carries the widget's name and a "control" index. That index is used below to
        // click the chooser without a name.
        const QJsonArray controls = m_driver.call("controls", {{"classes", QJsonArray{"QAbstractButton", "QLineEdit"}}})
                                        .value("controls").toArray();
        QStringList names;
        int chooser = -1;
        for (const QJsonValue &c : controls) {
            names << c.toObject().value("name").toString();
            if (c.toObject().value("name").toString() == QLatin1String("pushButton_chooser"))
                chooser = c.toObject().value("control").toInt();
        }
        QVERIFY2(names.contains("lineEdit_account") && names.contains("pushButton_login"), qPrintable(names.join(',')));
        // The red label matches neither class; the disabled, nameless button must not be listed
        // either.
        QVERIFY2(!names.contains("label_red") && !names.contains(QString()), qPrintable(names.join(',')));
        QVERIFY(chooser >= 0);

        QCOMPARE(m_driver.call("stats").value("modals").toArray().size(), 0);
        // An empty name plus a control index clicks by position in the last controls list.
        QVERIFY(m_driver.click(QString(), {{"control", chooser}}));
        // The chooser's exec() opens one modal window, which stats reports under "modals".
        QVERIFY(waitUntil([&] { return m_driver.call("stats").value("modals").toArray().size() == 1; }, 5000));
        // Behind a modal dialog nothing of the window is there to act on.
        const QJsonArray behind = m_driver.call("controls", {{"classes", QJsonArray{"QAbstractButton"}}})
                                      .value("controls").toArray();
        QVERIFY(behind.isEmpty());
        // closeModal reports the class of the window it closed; the dialog is rejected, and the
        // host's lambda then writes "rejected".
        QCOMPARE(m_driver.call("closeModal").value("closed").toString(), QStringLiteral("QDialog"));
        QVERIFY(waitUntil([&] { return m_driver.text("label_result") == "rejected"; }, 5000));
        QCOMPARE(m_driver.call("stats").value("modals").toArray().size(), 0);
        // With nothing modal left, closeModal fails instead of closing the main window.
        QCOMPARE(m_driver.call("closeModal").value("ok").toBool(), false);
        // Index 999 lies past the controls list, so the click fails.
        QCOMPARE(m_driver.call("click", {{"control", 999}}).value("ok").toBool(), false);

        const QJsonObject resized =
            m_driver.call("window", {{"name", "hostWindow"}, {"state", "normal"}, {"width", 420}, {"height", 380}});
        QCOMPARE(resized.value("width").toInt(), 420);
        // An unknown state value is refused.
        QCOMPARE(m_driver.call("window", {{"name", "hostWindow"}, {"state", "sideways"}}).value("ok").toBool(), false);

        const QJsonObject engine = m_driver.call("engine");
        QVERIFY(engine.value("ok").toBool());
        // The host builds no engine, so "exists" is false while the call itself succeeds.
        QCOMPARE(engine.value("exists").toBool(), false);
    }
};

int main(int argc, char **argv)
{
    // The same binary is both the host and the test; the first argument decides which.
    if (argc > 1 && qstrcmp(argv[1], "--host") == 0)
        return runHost(argc, argv);
    // The test side needs no widgets, so a core application is enough.
    QCoreApplication app(argc, argv);
    TestTestDriver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testdriver.moc"
