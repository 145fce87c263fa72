/*
 * Provides the default YUpdateAnswerer and the global override returned by yUpdateAnswerer. With a
 * QApplication the default shows one YUpdateDialog at a time and tracks it with a QPointer for
 * progress and closing. Without widgets it logs the offer and answers Later at once.
 */
#include "YUpdateAnswerer.h"

#include "YUpdateDialog.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPointer>

namespace {

class YDialogUpdateAnswerer final : public YUpdateAnswerer
{
public:
    void offer(const YUpdateOffer &offer, std::function<void(YUpdateChoice)> answer) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            qInfo().noquote() << QStringLiteral("update %1 available; no window to offer it").arg(offer.version);
            answer(YUpdateChoice::Later);
            return;
        }
        // Closes any dialog from an earlier offer so only one is tracked.
        close();
        m_dialog = new YUpdateDialog(offer, std::move(answer));
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog->show();
    }

    void progress(qint64 received, qint64 total) override
    {
        // The QPointer turns null once the dialog deletes itself on close, so progress after the
        // user closes it is dropped.
        if (m_dialog)
            m_dialog->setProgress(received, total);
    }

    void error(const QString &message) override
    {
        close();
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("YUpdateAnswerer", "软件更新"), message);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }

    void close() override
    {
        if (m_dialog) {
            m_dialog->hide();
            m_dialog->deleteLater();
            m_dialog = nullptr;
        }
    }

private:
    QPointer<YUpdateDialog> m_dialog;
};

YDialogUpdateAnswerer g_dialogAnswerer;
YUpdateAnswerer *g_answerer = nullptr;

} // namespace

void ySetUpdateAnswerer(YUpdateAnswerer *answerer)
{
    g_answerer = answerer;
}

YUpdateAnswerer *yUpdateAnswerer()
{
    // A null override falls back to the static dialog answerer.
    return g_answerer ? g_answerer : &g_dialogAnswerer;
}
