/*
 * A frameless, translucent dialog with a finished period's figures. Each show resets them to zero,
 * and the engine's signal fills in the length, diamonds and peak viewers. The restart button
 * closes it through accept.
 */
#include "YOverLiveTotalInfo.h"
#include "ui_YOverLiveTotalInfo.h"

#include "YLiveMgr.h"
#include "YStyledBackground.h"

#include <QEvent>

YOverLiveTotalInfo::YOverLiveTotalInfo(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::YOverLiveTotalInfo>())
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_ui->pushButton_restart, &QPushButton::clicked, this, &QDialog::accept);
    // Connected for the dialog's whole life, so figures that arrive while it is hidden still fill
    // the labels.
    connect(YLiveMgr::instance(), &YLiveMgr::sigGetOverLiveTotalInfoFinished, this,
            &YOverLiveTotalInfo::sltShowOverLiveInfo);
}

YOverLiveTotalInfo::~YOverLiveTotalInfo() = default;

QString YOverLiveTotalInfo::durationText(qint64 milliseconds)
{
    // Negative lengths count as zero. For example, 3723500 ms is 3723 s and prints 01:02:03, and
    // 90000000 ms prints 25:00:00.
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void YOverLiveTotalInfo::sltShowOverLiveInfo()
{
    const YLiveMgr *engine = YLiveMgr::instance();
    // Read straight from the engine's fields when the signal comes, with no check of which period
    // they belong to.
    m_ui->label_duration->setText(durationText(engine->m_liveDuration));
    m_ui->label_diamond->setText(QString::number(engine->m_diamondTotal));
    m_ui->label_maxOnlineCount->setText(QString::number(engine->m_maxOnlineCount));
}

void YOverLiveTotalInfo::resetFigures()
{
    m_ui->label_duration->setText(QStringLiteral("00:00:00"));
    m_ui->label_diamond->setText(QStringLiteral("0"));
    m_ui->label_maxOnlineCount->setText(QStringLiteral("0"));
}

void YOverLiveTotalInfo::showEvent(QShowEvent *event)
{
    // Each show starts from zeros until the engine's figures arrive.
    resetFigures();
    QDialog::showEvent(event);
}

void YOverLiveTotalInfo::paintEvent(QPaintEvent *event)
{
    yPaintStyledBackground(this);
    QDialog::paintEvent(event);
}

void YOverLiveTotalInfo::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
