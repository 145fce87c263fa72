#pragma once

#include <QString>
#include <QUrl>

#include <cstddef>
#include <memory>

class YCrashReportUploader;

// What the flags of the constructor switch on.
enum YCrashFlags : unsigned int {
    YCrashFlagOfferPending = 0x0010, // offer the reports of earlier crashes on start
    YCrashFlagLogTail = 0x2000,      // put the last lines of the day's log into a report
};

// The crash reporter. Constructing it installs the fatal-signal handlers; a
// crash then leaves a report in "crashreports" beside the "log" folder of the
// working directory (the user's data folder when installed). With
// YCrashFlagOfferPending the reports of earlier crashes are offered for sending
// once the event loop runs, after the setters below have filled in the
// dialog's texts.
class MiniDmpSender final
{
public:
    MiniDmpSender(const wchar_t *database, const wchar_t *application, const wchar_t *version,
                  const wchar_t *appIdentifier, unsigned int flags);
    ~MiniDmpSender();
    MiniDmpSender(const MiniDmpSender &) = delete;
    MiniDmpSender &operator=(const MiniDmpSender &) = delete;

    void setGuardByteBufferSize(std::size_t bytes);
    void setDefaultUserName(const wchar_t *text);
    void setDefaultUserEmail(const wchar_t *text);
    void setDefaultUserDescription(const wchar_t *text);

    // Where reports go: "collector" in crashreport.ini beside the program,
    // else the simulator on this machine. Tests point it elsewhere.
    static QUrl defaultCollectorUrl();
    void setCollectorUrl(const QUrl &url) { m_collector = url; }
    QUrl collectorUrl() const { return m_collector; }

    QString reportDir() const { return m_reportDir; }
    bool handlerInstalled() const { return m_installed; }
    std::size_t guardByteBufferSize() const;
    // Leaves a report of the calling thread as a crash would, without
    // crashing: exercises the whole path up to the offer on the next start.
    bool writeTestReport();

    // Offers pending reports through the answerer seam and sends or discards
    // them. Runs by itself once with YCrashFlagOfferPending.
    void offerPendingReports();

private:
    QString m_database;
    QString m_application;
    QString m_version;
    QString m_appIdentifier;
    unsigned int m_flags = 0;
    QString m_reportDir;
    QUrl m_collector;
    QString m_userName;
    QString m_userEmail;
    QString m_userDescription;
    bool m_installed = false;
    std::unique_ptr<YCrashReportUploader> m_uploader;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
