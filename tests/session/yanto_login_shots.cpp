// Not a test: renders the login window in its states for a person to look at.
//   yanto_login_shots <deploy folder> <output folder> [language, e.g. en]
// Runs in a temporary folder that links the deploy folder's files, so the
// remembered accounts it writes go nowhere else.
#include "YGlobalConfig.h"
#include "YLoginWidget.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"
#include "YantoServerComm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool save(QWidget *window, const QDir &out, const char *name)
{
    window->show();
    QApplication::processEvents();
    return window->grab().save(out.filePath(QLatin1String(name)));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: yanto_login_shots <deploy folder> <output folder> [language]\n");
        return 2;
    }
    const QDir deploy(QString::fromLocal8Bit(argv[1]));
    const QDir out(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2])));
    QTemporaryDir work;
    if (!work.isValid() || !out.mkpath(QStringLiteral(".")))
        return 1;
    for (const char *item : {"protoFiles", "skin", "Config", "Translation"})
        QFile::link(deploy.absoluteFilePath(QLatin1String(item)), work.filePath(QLatin1String(item)));
    QDir::setCurrent(work.path());

    YGlobalConfig *config = YGlobalConfig::instance();
    config->load(QStringLiteral("Config/GlobalConfig.json"));
    // Another language shows whether its translation covers the window.
    if (argc == 4)
        config->setValue(QStringLiteral("Language"), QString::fromLocal8Bit(argv[3]));
    config->loadTranslations();
    setUpDefinitions();
    loadProtoIdMap(config->value(QStringLiteral("protoKey")));
    // A server that takes the request and never answers keeps the sign-in pending.
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost, 0);
    YantoServerComm::instance()->setUrl(QStringLiteral("http://127.0.0.1:%1/yanto").arg(silent.serverPort()));

    bool ok = true;
    {
        YLoginWidget window;
        ok &= save(&window, out, "login_first_start.png");
    }
    QSettings(QStringLiteral("login.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("config/userId"), QStringList{"anchor01", "13800000003", "viewer02"});
    {
        YLoginWidget window;
        window.findChild<QLineEdit *>(QStringLiteral("lineEdit_password"))->setText(QStringLiteral("anchor123"));
        ok &= save(&window, out, "login_remembered.png");
        window.findChild<QRadioButton *>(QStringLiteral("radioButton_hoster"))->setChecked(true);
        ok &= save(&window, out, "login_host.png");
        window.sltLogin();
        ok &= save(&window, out, "login_signing_in.png");
    }
    return ok ? 0 : 1;
}
