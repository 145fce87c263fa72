/*
 * Appends timestamped lines to a file named by the current day in the chosen folder. The file is
 * opened and closed on every write under the mutex. This keeps lines from several threads apart
 * and lets a folder change apply from the next line.
 */
#include "YLiveSdkLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

void YLiveSdkLog::setFolder(const QString &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folder = folder;
}

void YLiveSdkLog::write(const QString &line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_folder.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    QFile file(QDir(m_folder).filePath(QStringLiteral("livesdk_%1.log").arg(now.toString(QStringLiteral("yyyy-MM-dd")))));
    // A file that cannot be opened drops the line without any report.
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write((now.toString(QStringLiteral("hh:mm:ss.zzz ")) + line + QLatin1Char('\n')).toUtf8());
}
