/*
 * Fills the dialog from a YCrashReportOffer and records which button ended it. choice() reads that
 * action and the edited texts, so it is called after exec() while the dialog still exists.
 */
#include "YCrashReportDialog.h"

#include "ui_YCrashReportDialog.h"

YCrashReportDialog::YCrashReportDialog(const YCrashReportOffer &offer, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::YCrashReportDialog>())
{
    m_ui->setupUi(this);
    m_ui->lineEdit_name->setText(offer.userName);
    m_ui->lineEdit_email->setText(offer.userEmail);
    m_ui->plainTextEdit_description->setPlainText(offer.userDescription);
    QString text;
    // All report texts, decoded as UTF-8, one after another.
    for (const YCrashReport &report : offer.reports)
        text += QString::fromUtf8(report.text) + QLatin1Char('\n');
    m_ui->plainTextEdit_report->setPlainText(text);
    // Closing the dialog any other way leaves m_action at Keep.
    connect(m_ui->pushButton_send, &QPushButton::clicked, this, [this] {
        m_action = YCrashReportChoice::Send;
        accept();
    });
    connect(m_ui->pushButton_dontSend, &QPushButton::clicked, this, [this] {
        m_action = YCrashReportChoice::Discard;
        reject();
    });
}

YCrashReportDialog::~YCrashReportDialog() = default;

YCrashReportChoice YCrashReportDialog::choice() const
{
    YCrashReportChoice c;
    c.action = m_action;
    c.userName = m_ui->lineEdit_name->text();
    c.userEmail = m_ui->lineEdit_email->text();
    c.userDescription = m_ui->plainTextEdit_description->toPlainText();
    return c;
}
