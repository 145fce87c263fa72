#pragma once

#include "YCrashReports.h"

#include <QList>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Posts reports to the crash collector one after another and removes each
// report once the collector says it has stored it. A report the collector did
// not take stays on disk for the next start.
class YCrashReportUploader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YCrashReportUploader)

public:
    struct User
    {
        QString name;
        QString email;
        QString description;
    };

    YCrashReportUploader(YCrashReportStore store, QUrl collector, QObject *parent = nullptr);
    ~YCrashReportUploader() override;

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    void start(const QList<YCrashReport> &reports, const User &user);

    // The request body for one report (JSON, the report base64-encoded).
    static QByteArray requestBody(const YCrashReport &report, const User &user);

signals:
    void sigProgress(int done, int total);
    void sigFinished(int sent, int total, const QString &error);

private:
    void sendNext();
    void sltReplyFinished();

    YCrashReportStore m_store;
    QUrl m_collector;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QList<YCrashReport> m_reports;
    User m_user;
    int m_next = 0;
    int m_sent = 0;
    int m_timeoutMs = 15000;
    QString m_error;
};
