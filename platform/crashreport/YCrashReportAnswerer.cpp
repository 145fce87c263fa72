/*
 * Chooses how pending crash reports are offered: through the answerer set by
 * ySetCrashReportAnswerer, or through a built-in one that shows YCrashReportDialog, then a
 * progress box and, on failure, a warning. The built-in answerer checks for a QApplication at
 * every step, so a program without widgets gets a logged note and the default choice, Keep.
 */
#include "YCrashReportAnswerer.h"

#include "YCrashReportDialog.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

namespace {

// Widget applications: the dialog, then a progress box while sending.
class YDialogCrashReportAnswerer final : public YCrashReportAnswerer
{
public:
    YCrashReportChoice ask(const YCrashReportOffer &offer) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            qInfo().noquote() << QStringLiteral("%1 crash report(s) kept for later").arg(offer.reports.size());
            return {};
        }
        YCrashReportDialog dialog(offer);
        dialog.exec();
        return dialog.choice();
    }

    void progress(int done, int total) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        if (!m_progress) {
            // Created on the first progress call; the null cancel text leaves it without a cancel
            // button, and WA_DeleteOnClose together with the QPointer makes a later round create a
            // fresh one.
            m_progress = new QProgressDialog(QCoreApplication::translate("YCrashReportAnswerer", "正在发送错误报告…"), QString(), 0, total);
            m_progress->setAttribute(Qt::WA_DeleteOnClose);
            m_progress->setMinimumDuration(0);
        }
        m_progress->setMaximum(total);
        m_progress->setValue(done);
    }

    void finished(int sent, int total, const QString &error) override
    {
        if (m_progress)
            m_progress->close();
        if (!error.isEmpty() && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("YCrashReportAnswerer", "提示"),
                                        QCoreApplication::translate("YCrashReportAnswerer", "错误报告发送失败（%1/%2）：%3").arg(sent).arg(total).arg(error));
            box->setAttribute(Qt::WA_DeleteOnClose);
            // open() shows the box without blocking; it deletes itself when closed.
            box->open();
        }
    }

private:
    QPointer<QProgressDialog> m_progress;
};

YDialogCrashReportAnswerer g_dialogAnswerer;
YCrashReportAnswerer *g_answerer = nullptr;

} // namespace

void ySetCrashReportAnswerer(YCrashReportAnswerer *answerer)
{
    g_answerer = answerer;
}

YCrashReportAnswerer *yCrashReportAnswerer()
{
    // A null answerer falls back to the built-in one.
    return g_answerer ? g_answerer : &g_dialogAnswerer;
}
