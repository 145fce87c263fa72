#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>

class QMessageLogContext;

// Daily log files "log/log_yyyy-MM-dd.txt" under the working directory (the
// user's data folder when installed, see YUserFolders), one
// record per logging call, optionally echoed to standard output.
void installLogHandler(bool debugEnabled, bool echo);

// Shared body of both handler variants; callable from any thread.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message,
                       bool writeDebug);

// Replaces the local clock used for record times and file names; an empty
// function restores the real clock.
void setLogClockForTesting(std::function<QDateTime()> clock);
