/*
 * A QLayout that places its items left to right and starts a new row when the next item would pass
 * the right edge. setGeometry and heightForWidth both run doLayout: the first places the items,
 * the second only measures, so the height reported for a width matches the actual placement. A
 * spacing of -1 falls back to the parent's style metric or the parent layout's spacing, and after
 * that to each widget's own style.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

// This layout has no parent yet, so smartSpacing returns -1 until it is installed.
FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // Deletes the layout items it owns. Deleting a widget item does not delete the widget it
    // holds.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // The layout never asks to grow in either direction.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // QList::value returns nullptr for an index out of range, which QLayout uses to end its walk
    // over the items.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The minimum is the largest single item's minimum plus the margins, since any item may end up
    // alone on a row.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect &rect, bool measureOnly) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;

    for (QLayoutItem *item : m_items) {
        const QWidget *w = item->widget();
        int gapX = horizontalSpacing();
        if (gapX < 0 && w)
            gapX = w->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int gapY = verticalSpacing();
        if (gapY < 0 && w)
            gapY = w->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        // A style without a preference still must not make items overlap.
        gapX = std::max(gapX, 0);
        gapY = std::max(gapY, 0);

        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + gapX;
        // An item wider than the row stays alone on a row of its own rather
        // than wrapping forever.
        if (nextX - gapX > area.right() + 1 && rowHeight > 0) {
            x = area.x();
            y += rowHeight + gapY;
            nextX = x + hint.width() + gapX;
            rowHeight = 0;
        }
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // The height is measured from the top of rect and includes both margins. Example: with margin
    // 5, two rows 20 high and a gap of 4, y ends at 29, giving 29 + 20 + 5 = 54.
    return y + rowHeight - rect.y() + m.bottom();
}

int FlowLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject *p = parent();
    if (!p)
        return -1;
    if (p->isWidgetType()) {
        auto *pw = static_cast<QWidget *>(p);
        return pw->style()->pixelMetric(metric, nullptr, pw);
    }
    // A parent that is not a widget is taken to be a layout, and that layout's own spacing is
    // used.
    return static_cast<QLayout *>(p)->spacing();
}
