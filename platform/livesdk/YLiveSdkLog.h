#pragma once

#include <QString>

#include <mutex>

// The SDK's own log, one file per day in the folder given by setLogPath; it
// never goes through the program's message handler. Nothing is written until a
// folder is set. Signatures are never written.
class YLiveSdkLog final
{
public:
    void setFolder(const QString &folder);
    void write(const QString &line);

private:
    std::mutex m_mutex;
    QString m_folder;
};
