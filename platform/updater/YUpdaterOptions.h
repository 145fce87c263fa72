#pragma once

#include <QString>
#include <QStringList>

// How the update checker finds the running program and its helper. The
// defaults suit the program; tests point them elsewhere. Set before
// win_sparkle_init; a running check keeps the values it started with.
struct YUpdaterOptions
{
    QString currentVersion;        // empty: FileVersion of the running program
    QString programPath;           // empty: the running program
    QString programDir;            // empty: the running program's folder
    QStringList restartArguments;  // arguments for the restarted program
    QString helperPath;            // empty: yanto-update-helper in programDir
    QString settingsPath;          // skipped version; empty: updater.ini in programDir
                                   // (in the user's configuration folder when installed)
    QString packageDatabase;       // dpkg's file lists; empty: /var/lib/dpkg/info
    int feedTimeoutMs = 15000;
    int stallTimeoutMs = 30000;    // a download without data this long fails
    qint64 maxPackageBytes = 512ll * 1024 * 1024;
};

void ySetUpdaterOptions(const YUpdaterOptions &options);
YUpdaterOptions yUpdaterOptions();
