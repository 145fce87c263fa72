#pragma once

#include <QString>

#include <cstddef>

// The part of the crash reporter that runs inside the fatal-signal handler.
// Everything it needs is copied into fixed buffers at install time, so the
// handler itself only makes async-signal-safe calls.

struct YCrashHandlerConfig
{
    QString reportDir;   // absolute; created at install time
    QString logDir;      // absolute; the day's log is log_<yyyy-MM-dd>.txt in it
    QString program;
    QString database;
    QString version;
    bool logTail = true;
    int logTailLines = 40;
};

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an
// alternate stack. Installing again replaces the configuration.
bool yInstallCrashHandler(const YCrashHandlerConfig &config);
// Puts the previous handlers back and frees the guard buffer.
void yUninstallCrashHandler();
// Writes a report of the calling thread the way a crash would, and goes on.
bool yWriteTestCrashReport();

// Memory reserved now and given back when a crash is handled, so the
// handler (and the report writing) still works when memory ran out.
// 0 releases the current buffer.
bool yReserveCrashGuardBuffer(std::size_t bytes);
std::size_t yCrashGuardBufferSize();

// Name of the report files and of the half-written ones.
inline constexpr const char *kCrashReportSuffix = ".ycr";
inline constexpr const char *kCrashReportTempSuffix = ".tmp";
