/*
 * Builds the anchor's options form and puts the configured default logo in the cover label. It
 * paints and retranslates like the other option panels.
 */
#include "YOpenLiveOptions.h"
#include "ui_YOpenLiveOptions.h"

#include "YGlobalConfig.h"
#include "YStyledBackground.h"

#include <QEvent>
#include <QPixmap>

YOpenLiveOptions::YOpenLiveOptions(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YOpenLiveOptions>())
{
    m_ui->setupUi(this);
    m_ui->widget_container->setFollowed(this);

    // An unset or unreadable path gives a null pixmap, and the label keeps what the form gave it.
    const QPixmap logo(YGlobalConfig::instance()->value(QStringLiteral("defautLogo")));
    if (!logo.isNull())
        m_ui->label_liveLogo->setPixmap(logo.scaled(80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

YOpenLiveOptions::~YOpenLiveOptions() = default;

void YOpenLiveOptions::paintEvent(QPaintEvent *event)
{
    yPaintStyledBackground(this);
    QWidget::paintEvent(event);
}

void YOpenLiveOptions::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
