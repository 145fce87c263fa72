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
}

YWidgetListView::~YWidgetListView() = default;

void YWidgetListView::addWidget(QWidget *widget)
{
    if (!widget)
        return;
    m_itemLayout->addWidget(widget);
    m_items.push_back(widget);
    // The layout settles on the next turns of the event loop; scrolling now
    // would stop short of the new item. The list as context: a list closed
    // within the delay cancels the timer.
    QTimer::singleShot(ScrollDelayMs, this, [this] {
        // On a busy machine the layout may still be settling: finish it, so
        // the maximum already counts the newest item.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QScrollBar *bar = m_ui->scrollArea->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
    if (m_maxCount > 0 && count() > m_maxCount)
        dropItem(m_items.front());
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
