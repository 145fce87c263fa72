#include "YWidgetListView.h"
#include "ui_YWidgetListView.h"

#include "YSkinFiles.h"
#include "YStyledBackground.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

YWidgetListView::YWidgetListView(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YWidgetListView>())
{
    m_ui->setupUi(this);
    const QString scrollBarStyle = ySkinStyleSheet(QStringLiteral("/qss/scrollbar.qss"));
    if (!scrollBarStyle.isEmpty())
        m_ui->scrollArea->verticalScrollBar()->setStyleSheet(scrollBarStyle);
    m_itemLayout = new QVBoxLayout(m_ui->scrollAreaWidgetContents);
    m_itemLayout->setAlignment(Qt::AlignTop);
    m_itemLayout->setContentsMargins(0, 0, 0, 0);
    m_itemLayout->setSpacing(0);
    // One pending scroll for all additions in a burst: a timer per item piles
    // up thousands of scrolls, each settling the whole list, in a chat flood.
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setSingleShot(true);
    m_scrollTimer->setInterval(ScrollDelayMs);
    connect(m_scrollTimer, &QTimer::timeout, this, &YWidgetListView::scrollToEnd);
}

YWidgetListView::~YWidgetListView() = default;

void YWidgetListView::addWidget(QWidget *widget)
{
    if (!widget)
        return;
    m_itemLayout->addWidget(widget);
    m_items.push_back(widget);
    // The layout settles on the next turns of the event loop; scrolling now
    // would stop short of the new item. Not restarted by later additions, so
    // a steady stream still scrolls.
    if (!m_scrollTimer->isActive())
        m_scrollTimer->start();
    if (m_maxCount > 0 && count() > m_maxCount)
        dropItem(m_items.front());
}

void YWidgetListView::setItemStyleSheet(const QString &styleSheet)
{
    m_ui->scrollAreaWidgetContents->setStyleSheet(styleSheet);
}

void YWidgetListView::scrollToEnd()
{
    // On a busy machine the layout may still be settling: finish this list's
    // (not every widget's in the program), so the maximum counts the newest item.
    QCoreApplication::sendPostedEvents(m_ui->scrollAreaWidgetContents, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_ui->scrollArea->viewport(), QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_ui->scrollArea, QEvent::LayoutRequest);
    QScrollBar *bar = m_ui->scrollArea->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void YWidgetListView::removeWidget(QWidget *widget)
{
    if (std::find(m_items.begin(), m_items.end(), widget) != m_items.end())
        dropItem(widget);
}

void YWidgetListView::clearWidgets()
{
    const std::vector<QWidget *> items = m_items;
    for (QWidget *w : items)
        dropItem(w);
}

void YWidgetListView::dropItem(QWidget *widget)
{
    m_itemLayout->removeWidget(widget);
    // Hidden at once so it does not linger where it stood until deleted.
    widget->hide();
    widget->deleteLater();
    m_items.erase(std::remove(m_items.begin(), m_items.end(), widget), m_items.end());
}

void YWidgetListView::paintEvent(QPaintEvent *)
{
    yPaintStyledBackground(this);
}
