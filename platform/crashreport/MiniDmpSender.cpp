/*
 * Installs the process crash handler at construction, with report and log folders under the user
 * data place, and removes it in the destructor. The collector URL is read once from
 * crashreport.ini. When the flag asks for it, pending reports are offered on the first event-loop
 * turn. An answerer decides: Discard deletes them, and Send hands them to an uploader that the
 * sender owns until it finishes, so only one upload runs at a time. m_alive lets that queued offer
 * detect a sender already destroyed.
 */
#include "MiniDmpSender.h"

#include "YCrashHandler.h"
#include "YCrashReportAnswerer.h"
#include "YCrashReportUploader.h"
#include "YCrashReports.h"
#include "YUserFolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

namespace {

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

QUrl MiniDmpSender::defaultCollectorUrl()
{
    // Without an application object, the current directory stands in for the executable's folder.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    QString ini = QDir(dir).filePath(QStringLiteral("crashreport.ini"));
    // Installed, the user's own copy names their platform's collector.
    const QString own = YUserFolders::place(YUserFolders::Kind::Config, QStringLiteral("crashreport.ini"));
    // The user's copy replaces the one beside the program only when installed per user and the
    // file exists; a missing file or an empty collector key falls through to the built-in local
    // fallback.
    if (YUserFolders::perUser() && QFileInfo::exists(own))
        ini = own;
    if (QFileInfo::exists(ini)) {
        const QString url = QSettings(ini, QSettings::IniFormat).value(QStringLiteral("collector")).toString();
        if (!url.isEmpty())
            return QUrl(url);
    }
    return QUrl(QStringLiteral("http://127.0.0.1:18081/crash/reports"));
}

MiniDmpSender::MiniDmpSender(const wchar_t *database, const wchar_t *application, const wchar_t *version,
                             const wchar_t *appIdentifier, unsigned int flags)
    : m_database(fromWide(database)), m_application(fromWide(application)), m_version(fromWide(version)),
      m_appIdentifier(fromWide(appIdentifier)), m_flags(flags), m_collector(defaultCollectorUrl())
{
    // Reports go beside "log": in the working directory, or the user's data
    // folder when installed.
    const QDir base = QDir::current();
    // QDir::filePath keeps an absolute path from place as it is and resolves a relative one
    // against the current directory.
    m_reportDir = base.filePath(YUserFolders::place(YUserFolders::Kind::Data, QStringLiteral("crashreports")));

    YCrashHandlerConfig config;
    config.reportDir = m_reportDir;
    config.logDir = base.filePath(YUserFolders::place(YUserFolders::Kind::Data, QStringLiteral("log")));
    config.program = m_application;
    config.database = m_database;
    config.version = m_version;
    config.logTail = (flags & YCrashFlagLogTail) != 0;
    m_installed = yInstallCrashHandler(config);
    // A failed install only logs; writeTestReport then always returns false.
    if (!m_installed)
        qWarning().noquote() << QStringLiteral("crash handler not installed (%1)").arg(m_reportDir);

    if ((flags & YCrashFlagOfferPending) && QCoreApplication::instance()) {
        // The lambda captures a raw this; the weak copy expires when the destructor resets
        // m_alive, so a sender destroyed before the event loop runs skips the offer.
        std::weak_ptr<bool> alive = m_alive;
        QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
            if (alive.lock())
                offerPendingReports();
        });
    }
}

MiniDmpSender::~MiniDmpSender()
{
    m_alive.reset();
    // The uploader is dropped before the handler is uninstalled.
    m_uploader.reset();
    yUninstallCrashHandler();
}

void MiniDmpSender::setGuardByteBufferSize(std::size_t bytes)
{
    if (!yReserveCrashGuardBuffer(bytes))
        qWarning().noquote() << QStringLiteral("crash guard buffer of %1 bytes not reserved").arg(bytes);
}

bool MiniDmpSender::writeTestReport()
{
    return m_installed && yWriteTestCrashReport();
}

std::size_t MiniDmpSender::guardByteBufferSize() const
{
    return yCrashGuardBufferSize();
}

void MiniDmpSender::setDefaultUserName(const wchar_t *text)
{
    m_userName = fromWide(text);
}

void MiniDmpSender::setDefaultUserEmail(const wchar_t *text)
{
    m_userEmail = fromWide(text);
}

void MiniDmpSender::setDefaultUserDescription(const wchar_t *text)
{
    m_userDescription = fromWide(text);
}

void MiniDmpSender::offerPendingReports()
{
    if (m_uploader)
        return; // a send is still running
    const YCrashReportStore store(m_reportDir);
    const QList<YCrashReport> reports = store.pending();
    // With no pending reports, the answerer is never asked.
    if (reports.isEmpty())
        return;

    YCrashReportOffer offer;
    offer.reports = reports;
    offer.userName = m_userName;
    offer.userEmail = m_userEmail;
    offer.userDescription = m_userDescription;
    YCrashReportAnswerer *answerer = yCrashReportAnswerer();
    const YCrashReportChoice choice = answerer->ask(offer);

    if (choice.action == YCrashReportChoice::Discard) {
        for (const YCrashReport &report : reports)
            store.remove(report);
        return;
    }
    // Any action other than Discard or Send leaves the reports in the store for the next offer.
    if (choice.action != YCrashReportChoice::Send)
        return;

    m_uploader = std::make_unique<YCrashReportUploader>(store, m_collector);
    // Both connections use the uploader as their context, so they end when it is deleted.
    QObject::connect(m_uploader.get(), &YCrashReportUploader::sigProgress, m_uploader.get(),
                     [answerer](int done, int total) { answerer->progress(done, total); });
    QObject::connect(m_uploader.get(), &YCrashReportUploader::sigFinished, m_uploader.get(),
                     [this, answerer](int sent, int total, const QString &error) {
                         if (!error.isEmpty())
                             qWarning().noquote()
                                 << QStringLiteral("crash reports sent %1 of %2: %3").arg(sent).arg(total).arg(error);
                         answerer->finished(sent, total, error);
                         // Not from inside its own signal.
                         m_uploader.release()->deleteLater();
                     });
    // The user details from the choice, not the defaults, go with the upload; m_uploader stays set
    // until sigFinished, which is what the guard at the top tests.
    m_uploader->start(reports, {choice.userName, choice.userEmail, choice.userDescription});
}
