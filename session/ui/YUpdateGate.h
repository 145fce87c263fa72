#pragma once

#include <QByteArray>

// The last start-up step: without the update check the login window opens at once;
// with it, the launcher starts from the checker's "no update", "error" or
// "cancelled" callback, through a queued connection.
void startLauncher(bool autoUpdate, const QByteArray &appCastUtf8, const QByteArray &dsaPubPem);
