/*
 * Builds a form whose scroll area lays stamp buttons out in a wrapping flow layout with 4-pixel
 * spacing. The panel keeps its own list of the buttons it added, with a count that follows that
 * list. The two arrow buttons scroll the vertical bar one page step up or down.
 */
#include "YStampScrollPanel.h"
#include "ui_YStampScrollPanel.h"

#include <QAbstractButton>
#include "FlowLayout.h"
#include <QScrollBar>

YStampScrollPanel::YStampScrollPanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YStampScrollPanel>())
{
    m_ui->setupUi(this);
    // Rows flow left to right and wrap; the arrows page through the rows.
    m_layout = new FlowLayout(m_ui->scrollAreaWidgetContents, 0, 4, 4);
    connect(m_ui->pushButton_left, &QPushButton::clicked, this, [this] { page(-1); });
    connect(m_ui->pushButton_right, &QPushButton::clicked, this, [this] { page(1); });
}

YStampScrollPanel::~YStampScrollPanel() = default;

void YStampScrollPanel::addButton(QAbstractButton *button)
{
    m_layout->addWidget(button);
    m_buttons.push_back(button);
    // The count follows the list's size: three added buttons give 3, and clearButtons() sets it
    // back to 0.
    m_count = int(m_buttons.size());
}

void YStampScrollPanel::clearButtons()
{
    for (QAbstractButton *button : m_buttons) {
        m_layout->removeWidget(button);
        button->hide();
        // Hidden at once and deleted later, so the button goes even when the click that asked for
        // the clear came from it.
        button->deleteLater();
    }
    m_buttons.clear();
    m_count = 0;
}

void YStampScrollPanel::page(int direction)
{
    QScrollBar *bar = m_ui->scrollArea->verticalScrollBar();
    // With value 100 and page step 80, left gives 20 and right gives 180; the scroll bar keeps the
    // result inside its own range.
    bar->setValue(bar->value() + direction * bar->pageStep());
}
