#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Reports the crash handler left behind, read back on the next start.

struct YCrashReport
{
    QString path;
    QString id; // file name without suffix, e.g. "crash-1765621800-4242"
    QString version;
    QString signal;
    QDateTime time;
    QByteArray text;
};

class YCrashReportStore final
{
public:
    explicit YCrashReportStore(QString dir) : m_dir(std::move(dir)) {}

    const QString &dir() const { return m_dir; }

    // Complete reports, oldest first. Each is symbolised (and saved that way)
    // the first time it is read; half-written leftovers of an old crash are
    // removed.
    QList<YCrashReport> pending() const;
    bool remove(const YCrashReport &report) const;

    // Adds a "[stack]" section with function, file and line of every frame
    // of the "[backtrace]" section, found with the "[modules]" section.
    // False when the text has nothing to symbolise or already has a stack.
    static bool symbolize(QByteArray *text);
    static YCrashReport parse(const QString &path, const QByteArray &text);

private:
    QString m_dir;
};
