#include "YLogHandler.h"
#include "YUserFolders.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>

namespace {

// Constant-initialised and trivially destructible: usable from any thread,
// also while static objects are being destroyed at exit.
QBasicMutex g_logMutex;
std::atomic<bool> g_echoToConsole{false};
// Guarded by g_logMutex.
std::function<QDateTime()> *g_clock = nullptr;

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    }
    return {};
}

// A message is one line of the record whatever it carries: a line break or a
// terminal or direction control from outside (a nickname) could otherwise forge
// records or hide text. Such characters are written as escapes instead.
QString escapedMessage(const QString &message)
{
    auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
            || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    };
    int first = 0;
    while (first < message.size() && !needsEscape(message.at(first).unicode()))
        ++first;
    if (first == message.size())
        return message;

    QString out = message.left(first);
    out.reserve(message.size() + 16);
    for (int i = first; i < message.size(); ++i) {
        const char16_t c = message.at(i).unicode();
        if (!needsEscape(c)) {
            out.append(QChar(c));
            continue;
        }
        switch (c) {
        case u'\n':
            out.append(QLatin1String("\\n"));
            break;
        case u'\r':
            out.append(QLatin1String("\\r"));
            break;
        case u'\t':
            out.append(QLatin1String("\\t"));
            break;
        default:
            out.append(c < 0x100 ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                                 : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}

QDateTime nowLocked()
{
    return g_clock ? (*g_clock)() : QDateTime::currentDateTime();
}

void handlerWithDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logMessageHandler(type, context, message, true);
}

void handlerWithoutDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logMessageHandler(type, context, message, false);
}

} // namespace

void installLogHandler(bool debugEnabled, bool echo)
{
    g_echoToConsole = echo;
    qInstallMessageHandler(debugEnabled ? handlerWithDebug : handlerWithoutDebug);
}

void setLogClockForTesting(std::function<QDateTime()> clock)
{
    QMutexLocker locker(&g_logMutex);
    delete g_clock;
    g_clock = clock ? new std::function<QDateTime()>(std::move(clock)) : nullptr;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message,
                       bool writeDebug)
{
    if (type == QtDebugMsg && !writeDebug)
        return;

    QString record;
    {
        QMutexLocker locker(&g_logMutex);
        const QDateTime now = nowLocked();
        // One multi-argument arg() so '%' in file names or messages is never
        // taken for a placeholder.
        record = QStringLiteral("%1 %2 %3 %4 %5 \n%6")
                     .arg(now.toString(QStringLiteral("hh:mm:ss")), levelName(type),
                          QString::fromUtf8(context.file ? context.file : ""),
                          QString::number(context.line),
                          QString::fromUtf8(context.function ? context.function : ""),
                          escapedMessage(message));

        const QString folder = YUserFolders::place(YUserFolders::Kind::Data, QStringLiteral("log"));
        if (!QDir().mkpath(folder))
            return;
        QFile file(QStringLiteral("%1/log_%2.txt").arg(folder, now.toString(QStringLiteral("yyyy-MM-dd"))));
        if (file.open(QIODevice::ReadWrite | QIODevice::Append)) {
            // UTF-8 is the local 8-bit encoding of a Linux desktop; following
            // a bare C locale instead would turn every Chinese text into '?'.
            file.write(record.toUtf8() + "\r\n");
            file.flush();
            file.close();
        }
    }

    if (g_echoToConsole) {
        const QByteArray bytes = record.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }
}
