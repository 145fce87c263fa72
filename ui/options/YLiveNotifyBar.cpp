/*
 * A form-built bar that paints its styled background itself and retranslates its texts when the
 * language changes.
 */
#include "YLiveNotifyBar.h"
#include "ui_YLiveNotifyBar.h"

#include "YStyledBackground.h"

#include <QEvent>

YLiveNotifyBar::YLiveNotifyBar(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YLiveNotifyBar>())
{
    m_ui->setupUi(this);
}

YLiveNotifyBar::~YLiveNotifyBar() = default;

void YLiveNotifyBar::paintEvent(QPaintEvent *event)
{
    // The styled background goes first, so the base paint and the children draw over it.
    yPaintStyledBackground(this);
    QWidget::paintEvent(event);
}

void YLiveNotifyBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
