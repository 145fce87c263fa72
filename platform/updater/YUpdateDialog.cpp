/*
 * Shows an update offer and reports the user's one choice through the answer callback given at
 * construction. The three buttons and a window close all go through choose, which runs the
 * callback at most once. After Install the dialog stays open with its buttons disabled and a busy
 * progress bar, which setProgress later turns into a 0 to 1000 scale. Any other choice closes the
 * window.
 */
#include "YUpdateDialog.h"

#include "ui_YUpdateDialog.h"

#include <QCloseEvent>
#include <QTextDocument>

YUpdateDialog::YUpdateDialog(const YUpdateOffer &offer, std::function<void(YUpdateChoice)> answer, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::YUpdateDialog>()), m_answer(std::move(answer))
{
    m_ui->setupUi(this);
    // Both version strings are HTML-escaped because a QLabel may render its text as rich text.
    m_ui->label_title->setText(tr("YantoLive %1 已发布，当前版本为 %2。是否现在安装？")
                                   .arg(offer.version.toHtmlEscaped(), offer.currentVersion.toHtmlEscaped()));
    // Notes that look like markup are rendered as HTML. Anything else is shown as plain text, so
    // its line breaks and characters stay literal.
    if (Qt::mightBeRichText(offer.notes))
        m_ui->textBrowser_notes->setHtml(offer.notes);
    else
        m_ui->textBrowser_notes->setPlainText(offer.notes);
    m_ui->progressBar_download->hide();
    connect(m_ui->pushButton_install, &QPushButton::clicked, this, [this] { choose(YUpdateChoice::Install); });
    connect(m_ui->pushButton_skip, &QPushButton::clicked, this, [this] { choose(YUpdateChoice::Skip); });
    connect(m_ui->pushButton_later, &QPushButton::clicked, this, [this] { choose(YUpdateChoice::Later); });
}

YUpdateDialog::~YUpdateDialog() = default;

void YUpdateDialog::choose(YUpdateChoice choice)
{
    if (!m_answer)
        return;
    // The callback is moved out before it is called. A second click, or the close that choose
    // itself triggers below, then finds m_answer empty and returns.
    auto answer = std::move(m_answer);
    m_answer = nullptr;
    answer(choice);
    if (choice == YUpdateChoice::Install) {
        m_ui->pushButton_install->setEnabled(false);
        m_ui->pushButton_skip->setEnabled(false);
        m_ui->pushButton_later->setEnabled(false);
        // A range of 0 to 0 makes the bar a busy indicator until setProgress receives a known
        // total.
        m_ui->progressBar_download->setRange(0, 0);
        m_ui->progressBar_download->show();
    } else {
        close();
    }
}

void YUpdateDialog::setProgress(qint64 received, qint64 total)
{
    if (total > 0) {
        m_ui->progressBar_download->setRange(0, 1000);
        // The fraction is done in 64 bits and scaled to 1000. For example, 2,500 received of
        // 10,000 gives 250, and qBound keeps any overrun at 1000.
        m_ui->progressBar_download->setValue(int(qBound<qint64>(0, received * 1000 / total, 1000)));
    }
}

void YUpdateDialog::closeEvent(QCloseEvent *event)
{
    // Closing the window without a choice means "remind me later".
    choose(YUpdateChoice::Later);
    event->accept();
}
