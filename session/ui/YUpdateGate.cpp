/*
 * Starts the launcher either at once or after an update check through the WinSparkle C API. With
 * the check, every callback meaning nothing will be installed emits sigStart, and the queued
 * connection runs sltStart in the launcher's thread; a shutdown request queues an application quit
 * instead.
 */
#include "YUpdateGate.h"

#include "YLauncher.h"
#include "YUpdaterApi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

namespace {

// These run on the update checker's thread: they only log, emit or ask to quit.
void onUpdateFound()
{
    qInfo().noquote() << QStringLiteral("找到更新");
}

void onNoUpdateToInstall()
{
    qInfo().noquote() << QStringLiteral("没有可用更新");
    // Also registered for the error and cancel callbacks, so a failed or cancelled check still
    // opens the login window.
    emit YLauncher::instance()->sigStart();
}

void onShutdownRequest()
{
    // Queued: quitting belongs to the GUI thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

void startLauncher(bool autoUpdate, const QByteArray &appCastUtf8, const QByteArray &dsaPubPem)
{
    YLauncher *launcher = YLauncher::instance();
    if (!autoUpdate) {
        launcher->sltStart();
        return;
    }
    // Connected before the checker is initialised, so no callback can emit sigStart unheard.
    QObject::connect(launcher, &YLauncher::sigStart, launcher, &YLauncher::sltStart,
                     Qt::QueuedConnection);
    win_sparkle_set_appcast_url(appCastUtf8.constData());
    win_sparkle_set_dsa_pub_pem(dsaPubPem.constData());
    // Periodic checks are off; only the explicit check at the end runs.
    win_sparkle_set_automatic_check_for_updates(0);
    win_sparkle_set_did_find_update_callback(&onUpdateFound);
    win_sparkle_set_did_not_find_update_callback(&onNoUpdateToInstall);
    win_sparkle_set_shutdown_request_callback(&onShutdownRequest);
    win_sparkle_set_error_callback(&onNoUpdateToInstall);
    win_sparkle_set_update_cancelled_callback(&onNoUpdateToInstall);
    win_sparkle_init();
    win_sparkle_check_update_with_ui_and_install();
}
