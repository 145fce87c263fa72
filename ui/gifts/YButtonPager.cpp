/*
 * Holds buttons in a scroll area between two arrow buttons. The layout chosen in the constructor
 * receives every added button, while m_buttons and m_count track them. Each arrow moves the
 * matching scroll bar by one page.
 */
#include "YButtonPager.h"
#include "ui_YButtonPager.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QScrollBar>

#include "FlowLayout.h"

YButtonPager::YButtonPager(Direction direction, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YButtonPager>())
    , m_direction(direction)
{
    m_ui->setupUi(this);
    if (direction == Direction::Across) {
        auto *row = new QHBoxLayout(m_ui->scrollAreaWidgetContents);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // Keeps the buttons packed at the left instead of spread along the row.
        row->setAlignment(Qt::AlignLeft);
        m_layout = row;
    } else {
        // Rows flow left to right and wrap; the arrows page through the rows.
        m_layout = new FlowLayout(m_ui->scrollAreaWidgetContents, 0, 4, 4);
    }
    connect(m_ui->pushButton_left, &QPushButton::clicked, this, [this] { page(-1); });
    connect(m_ui->pushButton_right, &QPushButton::clicked, this, [this] { page(1); });
}

YButtonPager::~YButtonPager() = default;

void YButtonPager::addButton(QAbstractButton *button)
{
    m_layout->addWidget(button);
    m_buttons.push_back(button);
    m_count = int(m_buttons.size());
}

void YButtonPager::clearButtons()
{
    for (QAbstractButton *button : m_buttons) {
        m_layout->removeWidget(button);
        button->hide();
        // The button is hidden at once and deleted later from the event loop, so a button still
        // handling its own signal is not destroyed under it.
        button->deleteLater();
    }
    m_buttons.clear();
    m_count = 0;
}

void YButtonPager::page(int step)
{
    QScrollBar *bar = m_direction == Direction::Across ? m_ui->scrollArea->horizontalScrollBar()
                                                       : m_ui->scrollArea->verticalScrollBar();
    // Moves one page per step; QScrollBar clamps the value, so paging past either end stops there.
    bar->setValue(bar->value() + step * bar->pageStep());
}
