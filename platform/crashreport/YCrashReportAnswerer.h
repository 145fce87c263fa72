#pragma once

#include "YCrashReports.h"

#include <QList>
#include <QString>

// The report dialog goes through this seam, so tests can answer it and
// programs without widgets never block on it.

struct YCrashReportOffer
{
    QList<YCrashReport> reports;
    QString userName;
    QString userEmail;
    QString userDescription;
};

struct YCrashReportChoice
{
    enum Action { Send, Discard, Keep };
    Action action = Keep;
    QString userName;
    QString userEmail;
    QString userDescription;
};

class YCrashReportAnswerer
{
public:
    virtual ~YCrashReportAnswerer() = default;
    // Called on the GUI thread with the pending reports.
    virtual YCrashReportChoice ask(const YCrashReportOffer &offer) = 0;
    // After "send": reports stored so far out of total.
    virtual void progress(int done, int total) { Q_UNUSED(done) Q_UNUSED(total) }
    // error is empty when every report was stored.
    virtual void finished(int sent, int total, const QString &error)
    {
        Q_UNUSED(sent) Q_UNUSED(total) Q_UNUSED(error)
    }
};

// Not owned; nullptr restores the default: the report dialog in a widget
// application, otherwise a logged note that keeps the reports for later.
void ySetCrashReportAnswerer(YCrashReportAnswerer *answerer);
YCrashReportAnswerer *yCrashReportAnswerer();
