/*
 * Sets up the badge's designer form and keeps the level as its label's decimal text.
 */
#include "YLiveIcon.h"
#include "ui_YLiveIcon.h"

YLiveIcon::YLiveIcon(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YLiveIcon>())
{
    m_ui->setupUi(this);
}

YLiveIcon::~YLiveIcon() = default;

void YLiveIcon::setLevel(int level)
{
    m_ui->label_liveLevel->setText(QString::number(level));
}

QString YLiveIcon::levelText() const
{
    // Holds the form's own text until setLevel runs.
    return m_ui->label_liveLevel->text();
}
