#include "YOpenLiveOptions.h"
#include "ui_YOpenLiveOptions.h"

#include "YGlobalConfig.h"
#include "YStyledBackground.h"

#include <QEvent>
#include <QPixmap>
#include <QRadioButton>

YOpenLiveOptions::YOpenLiveOptions(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YOpenLiveOptions>())
{
    m_ui->setupUi(this);
    m_ui->widget_container->setFollowed(this);
    centreTileTexts();

    const QPixmap logo(YGlobalConfig::instance()->value(QStringLiteral("defautLogo")));
    if (!logo.isNull())
        m_ui->label_liveLogo->setPixmap(logo.scaled(80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

YOpenLiveOptions::~YOpenLiveOptions() = default;

// Style sheets cannot centre a radio button's text; the tiles' left padding
// does, measured for the text of the language in use.
void YOpenLiveOptions::centreTileTexts()
{
    for (QRadioButton *tile : {m_ui->radioButton_independMode, m_ui->radioButton_unionMode,
                               m_ui->radioButton_beautyLive, m_ui->radioButton_gameLive}) {
        const int free = tile->minimumWidth() - tile->fontMetrics().horizontalAdvance(tile->text());
        tile->setStyleSheet(QStringLiteral("QRadioButton { padding-left: %1px; spacing: 0px; }").arg(qMax(0, free / 2 - 1)));
    }
}

void YOpenLiveOptions::paintEvent(QPaintEvent *event)
{
    yPaintStyledBackground(this);
    QWidget::paintEvent(event);
}

void YOpenLiveOptions::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        centreTileTexts();
    }
    QWidget::changeEvent(event);
}
