/*
 * Lays gift buttons out in one left-aligned row inside a scroll area and pages that row sideways,
 * each arrow click moving the horizontal scroll bar by one page step. addButton appends buttons,
 * clearButtons drops them all together, and both keep the button list and its count in step.
 */
#include "YGiftScrollPanel.h"
#include "ui_YGiftScrollPanel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QScrollBar>

YGiftScrollPanel::YGiftScrollPanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YGiftScrollPanel>())
{
    m_ui->setupUi(this);
    m_layout = new QHBoxLayout(m_ui->scrollAreaWidgetContents);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_layout->setAlignment(Qt::AlignLeft);
    connect(m_ui->pushButton_left, &QPushButton::clicked, this, [this] { page(-1); });
    connect(m_ui->pushButton_right, &QPushButton::clicked, this, [this] { page(1); });
}

YGiftScrollPanel::~YGiftScrollPanel() = default;

void YGiftScrollPanel::addButton(QAbstractButton *button)
{
    m_layout->addWidget(button);
    m_buttons.push_back(button);
    m_count = int(m_buttons.size());
}

// Each button leaves the layout and is hidden at once, but is deleted only later by the event
// loop, so a click still being handled on it keeps a live object.
void YGiftScrollPanel::clearButtons()
{
    for (QAbstractButton *button : m_buttons) {
        m_layout->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    m_count = 0;
}

// The arrows pass -1 or 1. QScrollBar::setValue clamps to its range, so paging past either end
// stops at that end.
void YGiftScrollPanel::page(int direction)
{
    QScrollBar *bar = m_ui->scrollArea->horizontalScrollBar();
    bar->setValue(bar->value() + direction * bar->pageStep());
}
