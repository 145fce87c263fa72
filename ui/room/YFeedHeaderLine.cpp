#include "YFeedHeaderLine.h"

#include "YLiveIcon.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

// Hidden sample widgets next to the lines, one label per look: they take the
// looks the style sheets around the list give, and draw them for every line.
class YFeedLooks final : public QWidget
{
public:
    explicit YFeedLooks(QWidget *parent)
        : QWidget(parent)
    {
        hide();
    }

    QLabel *label(const QString &look)
    {
        QLabel *&sample = m_labels[look];
        if (!sample) {
            sample = new QLabel(this);
            sample->setObjectName(look);
            sample->setTextFormat(Qt::PlainText);
            sample->ensurePolished();
        }
        return sample;
    }

    YLiveIcon *liveIcon()
    {
        if (!m_liveIcon) {
            m_liveIcon = new YLiveIcon(this);
            m_liveIcon->ensurePolished();
        }
        return m_liveIcon;
    }

    // The live-level badge drawn once per level: every header shows one.
    QPixmap liveLevelPicture(int level, const QSize &size)
    {
        QPixmap &picture = m_liveLevels[level];
        // At the screen's density, so the badge stays sharp on a scaled screen.
        const qreal ratio = devicePixelRatioF();
        if (picture.size() != size * ratio || !qFuzzyCompare(picture.devicePixelRatio(), ratio)) {
            YLiveIcon *icon = liveIcon();
            icon->setLevel(level);
            icon->resize(size);
            picture = QPixmap(size * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            icon->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        return picture;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
            m_liveLevels.clear();
        QWidget::changeEvent(event);
    }

private:
    QHash<QString, QLabel *> m_labels;
    YLiveIcon *m_liveIcon = nullptr;
    QHash<int, QPixmap> m_liveLevels;
};

namespace {

// The size a layout gives a widget by its hints, as for the labels this replaces.
QSize layoutSize(const QWidget *widget)
{
    return widget->sizeHint()
        .expandedTo(widget->minimumSizeHint())
        .boundedTo(widget->maximumSize())
        .expandedTo(widget->minimumSize());
}

// Where a label puts its text in the rect: inside the margins, and indented by
// half an x where its look gives it a frame (padding counts as one).
QRect textRect(const QLabel *label, const QRect &rect, Qt::Alignment alignment)
{
    const int margin = label->margin();
    QRect inner = rect.marginsRemoved(label->contentsMargins()).adjusted(margin, margin, -margin, -margin);
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
        if (alignment & Qt::AlignLeft)
            inner.setLeft(inner.left() + indent);
        if (alignment & Qt::AlignRight)
            inner.setRight(inner.right() - indent);
        if (alignment & Qt::AlignTop)
            inner.setTop(inner.top() + indent);
        if (alignment & Qt::AlignBottom)
            inner.setBottom(inner.bottom() - indent);
    }
    return inner;
}

} // namespace

YFeedHeaderLine::YFeedHeaderLine(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

YFeedHeaderLine::~YFeedHeaderLine() = default;

void YFeedHeaderLine::addPart(Part part)
{
    m_parts.append(std::move(part));
    m_measured = false;
    m_rectsWidth = -1;
    updateGeometry();
    update();
}

void YFeedHeaderLine::addPicture(const QPixmap &picture, const QSize &size)
{
    Part part;
    part.kind = PartKind::Picture;
    part.picture = picture;
    part.fixedSize = size;
    addPart(std::move(part));
}

void YFeedHeaderLine::addText(const char *look, const QString &text, const QSize &fixedSize,
                              Qt::Alignment alignment, TextFlags flags)
{
    Part part;
    part.kind = PartKind::Text;
    part.look = QLatin1String(look);
    part.text = text;
    part.fixedSize = fixedSize;
    part.alignment = alignment;
    part.elide = flags.testFlag(Elide);
    part.keepWithPrevious = flags.testFlag(KeepWithPrevious);
    addPart(std::move(part));
    // Painted, not labels: screen readers (and the test driver) read the words here.
    setAccessibleName(accessibleName().isEmpty() ? text : accessibleName() + QLatin1Char(' ') + text);
}

void YFeedHeaderLine::addLiveLevel(int level)
{
    Part part;
    part.kind = PartKind::LiveLevel;
    part.text = QString::number(level);
    addPart(std::move(part));
}

YFeedLooks *YFeedHeaderLine::looks() const
{
    if (m_looks)
        return m_looks;
    QWidget *home = parentWidget();
    if (!home)
        return nullptr;
    // Made with the first line, so near the front of the children.
    for (QObject *child : home->children()) {
        if (auto *found = dynamic_cast<YFeedLooks *>(child)) {
            m_looks = found;
            return found;
        }
    }
    m_looks = new YFeedLooks(home);
    return m_looks;
}

void YFeedHeaderLine::measure() const
{
    if (m_measured)
        return;
    YFeedLooks *samples = looks();
    if (!samples)
        return; // measured once the line has its place
    for (Part &part : const_cast<QVector<Part> &>(m_parts)) {
        if (part.fixedSize.isValid()) {
            part.size = part.fixedSize;
        } else if (part.kind == PartKind::LiveLevel) {
            YLiveIcon *icon = samples->liveIcon();
            icon->setLevel(part.text.toInt());
            part.size = layoutSize(icon);
        } else {
            QLabel *label = samples->label(part.look);
            label->setText(part.text);
            part.size = layoutSize(label);
            if (part.fixedSize.height() >= 0)
                part.size.setHeight(part.fixedSize.height());
        }
        part.minWidth = part.size.width();
        if (part.elide && part.kind == PartKind::Text && !part.fixedSize.isValid()) {
            // Two characters and the ellipsis stay: less says nothing.
            const QFontMetrics metrics(samples->label(part.look)->font());
            const int frame = part.size.width() - metrics.horizontalAdvance(part.text);
            const QString shortest = part.text.left(2) + QChar(0x2026);
            part.minWidth = std::min(part.size.width(), frame + metrics.horizontalAdvance(shortest));
        }
    }
    m_measured = true;
    m_rectsWidth = -1;
}

int YFeedHeaderLine::arrange(int width, QVector<QRect> *rects) const
{
    measure();
    // The gaps a flow row takes from the style.
    auto gap = [this](QStyle::PixelMetric metric, Qt::Orientation orientation) {
        int value = style()->pixelMetric(metric, nullptr, this);
        if (value < 0)
            value = style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
        return std::max(value, 0);
    };
    const int gapX = gap(QStyle::PM_LayoutHorizontalSpacing, Qt::Horizontal);
    const int gapY = gap(QStyle::PM_LayoutVerticalSpacing, Qt::Vertical);

    // One row when narrowing the name is enough; otherwise the full name, and
    // the row wraps between runs of parts that belong together (the number
    // and the time never part).
    QVector<int> widths;
    widths.reserve(m_parts.size());
    int total = -gapX;
    for (const Part &part : m_parts) {
        widths.append(part.size.width());
        total += part.size.width() + gapX;
    }
    for (int i = 0; i < m_parts.size() && total > width; ++i) {
        const Part &part = m_parts.at(i);
        const int narrowed = part.size.width() - (total - width);
        if (part.elide && narrowed >= part.minWidth) {
            widths[i] = narrowed;
            total = width;
        }
    }
    // Nor is a name wider than the whole row.
    for (int i = 0; i < m_parts.size(); ++i) {
        if (m_parts.at(i).elide && widths.at(i) > width)
            widths[i] = std::max(m_parts.at(i).minWidth, width);
    }

    if (rects)
        rects->clear();
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts.at(i);
        if (!part.keepWithPrevious) {
            int run = widths.at(i);
            for (int j = i + 1; j < m_parts.size() && m_parts.at(j).keepWithPrevious; ++j)
                run += gapX + widths.at(j);
            // A run wider than the row stays alone on a row of its own.
            if (x + run > width && rowHeight > 0) {
                x = 0;
                y += rowHeight + gapY;
                rowHeight = 0;
            }
        }
        if (rects)
            rects->append(QRect(QPoint(x, y), QSize(widths.at(i), part.size.height())));
        x += widths.at(i) + gapX;
        rowHeight = std::max(rowHeight, part.size.height());
    }
    return y + rowHeight;
}

QRect YFeedHeaderLine::partRect(int index) const
{
    if (m_rectsWidth != width() || !m_measured) {
        arrange(width(), &m_rects);
        m_rectsWidth = m_measured ? width() : -1;
    }
    return m_rects.value(index);
}

QString YFeedHeaderLine::shownText(int index) const
{
    const Part &shown = m_parts.at(index);
    const QRect rect = partRect(index);
    YFeedLooks *samples = looks();
    if (shown.kind != PartKind::Text || !samples || rect.width() >= shown.size.width())
        return shown.text;
    QLabel *label = samples->label(shown.look);
    const int room = textRect(label, rect, shown.alignment).width();
    return QFontMetrics(label->font()).elidedText(shown.text, Qt::ElideRight, room);
}

QFont YFeedHeaderLine::partFont(int index) const
{
    YFeedLooks *samples = looks();
    const Part &shown = m_parts.at(index);
    if (!samples || shown.kind != PartKind::Text)
        return font();
    return samples->label(shown.look)->font();
}

QColor YFeedHeaderLine::partColour(int index) const
{
    YFeedLooks *samples = looks();
    const Part &shown = m_parts.at(index);
    if (!samples || shown.kind != PartKind::Text)
        return palette().color(QPalette::WindowText);
    return samples->label(shown.look)->palette().color(QPalette::WindowText);
}

QSize YFeedHeaderLine::minimumSizeHint() const
{
    measure();
    QSize size(0, 0);
    for (const Part &part : m_parts)
        size = size.expandedTo(QSize(part.minWidth, part.size.height()));
    return size;
}

QSize YFeedHeaderLine::sizeHint() const
{
    // As a flow row hints: its widest part, as high as the parts stand at that
    // width. A list aligned to the top sizes itself by the hints.
    const QSize widest = minimumSizeHint();
    return QSize(widest.width(), heightForWidth(widest.width()));
}

int YFeedHeaderLine::heightForWidth(int width) const
{
    return arrange(width, nullptr);
}

void YFeedHeaderLine::paintEvent(QPaintEvent *)
{
    YFeedLooks *samples = looks();
    if (!samples)
        return;
    QPainter painter(this);
    for (int i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts.at(i);
        const QRect rect = partRect(i);
        switch (part.kind) {
        case PartKind::Picture:
            if (!part.picture.isNull())
                painter.drawPixmap(rect.topLeft(), part.picture);
            break;
        case PartKind::LiveLevel:
            painter.drawPixmap(rect.topLeft(), samples->liveLevelPicture(part.text.toInt(), rect.size()));
            break;
        case PartKind::Text: {
            QLabel *label = samples->label(part.look);
            painter.save();
            // The look's background and corners, as the style draws them for the label.
            QStyleOption option;
            option.initFrom(label);
            option.rect = rect;
            label->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, label);
            painter.setFont(label->font());
            const Qt::Alignment alignment = QStyle::visualAlignment(layoutDirection(), part.alignment);
            const QRect text = textRect(label, rect, alignment);
            const int flags = int(alignment)
                | (layoutDirection() == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
            label->style()->drawItemText(&painter, text, flags, label->palette(), true, shownText(i),
                                         QPalette::WindowText);
            painter.restore();
            break;
        }
        }
    }
}

void YFeedHeaderLine::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        m_looks = nullptr;
        Q_FALLTHROUGH();
    case QEvent::StyleChange:
    case QEvent::FontChange:
        m_measured = false;
        m_rectsWidth = -1;
        updateGeometry();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
