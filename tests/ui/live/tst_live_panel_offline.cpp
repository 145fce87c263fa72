// A second sign-in of the same account elsewhere ends the program: the window
// says so and the process exits with code 0. The program runs itself as a child
// (--yanto-child), since the exit ends the process.
#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YLivePanel.h"
#include "YLoginOutMgr.h"
#include "support/YClientSimFixture.h"
#include "support/YLivePeer.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

constexpr int ChildGaveUp = 3;

// Signs in, shows the window, then signs the same account in again from another
// client; prints every box the window showed and returns what the event loop gave.
int childMain()
{
    YClientSimFixture fixture;
    if (!fixture.start())
        return 2;
    const QUrl relay(QStringLiteral("ws://127.0.0.1:%1").arg(fixture.sim().ports().live));
    QTemporaryDir sdkDir;
    QFile file(sdkDir.filePath("LiveSdk.json"));
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(QJsonDocument(QJsonObject{{"relay", relay.toString()}, {"systemDevices", false}}).toJson());
    file.close();
    qputenv("YANTO_LIVESDK_SETTINGS", file.fileName().toLocal8Bit());
    YLiveMgr::initLiveSdk();
    YDialogRecorder dialogs;
    setDialogHandler(&dialogs);
    if (settle(YLoginOutMgr::instance()->login("anchor01", "anchor123")).status != 1)
        return 2;

    auto panel = std::make_unique<YLivePanel>();
    panel->show();
    YLivePeer elsewhere(fixture.sim().ports().business, relay);
    QTimer::singleShot(0, [&elsewhere] { elsewhere.signIn("anchor01", "anchor123"); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(ChildGaveUp); });
    const int code = QApplication::exec();
    panel.reset();
    YLoginOutMgr::destroyInstance();
    YLiveMgr::destroyInstance();
    for (const YDialogRequest &request : dialogs.requests())
        std::printf("box: %s / %s\n", qPrintable(request.title), qPrintable(request.text));
    std::fflush(stdout);
    setDialogHandler(nullptr);
    return code;
}

} // namespace

class TestLivePanelOffline final : public QObject
{
    Q_OBJECT

private slots:
    void signInElsewhereExitsWithZero()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--yanto-child")});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForFinished(60000), "the child did not end");
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("box: 提示 / 你的账户已在其他设备上登录")), qPrintable(out));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--yanto-child") == 0)
        return childMain();
    TestLivePanelOffline test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_live_panel_offline.moc"
