#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVector>
#include <QWidget>

class YFeedLooks;

// The header of a chat message (badges, fan-club tag, name, cute number, time)
// drawn as one widget. A row of a label per badge made a dozen widgets per
// message, each polished, laid out, painted and deleted again: the cost of a
// busy chat. The pieces keep the looks the list's style sheet gives its labels
// (drawn with hidden sample labels of the same names) and wrap like a flow row.
class YFeedHeaderLine final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YFeedHeaderLine)

public:
    enum class PartKind { Picture, Text, LiveLevel };
    struct Part
    {
        PartKind kind = PartKind::Text;
        QString look; // object name of the label look, for text
        QString text; // the text, or the live level
        QPixmap picture;
        QSize fixedSize; // invalid: as the text needs; only a height: that height
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        bool elide = false;            // gives up width before the header wraps
        bool keepWithPrevious = false; // wraps together with the part before
        QSize size;                    // measured
        int minWidth = 0;              // elided as far as it goes
    };
    enum TextFlag { NoFlags = 0, Elide = 1, KeepWithPrevious = 2 };
    Q_DECLARE_FLAGS(TextFlags, TextFlag)

    explicit YFeedHeaderLine(QWidget *parent = nullptr);
    ~YFeedHeaderLine() override;

    // A picture of a fixed size; a null picture leaves the place empty.
    void addPicture(const QPixmap &picture, const QSize &size);
    void addText(const char *look, const QString &text, const QSize &fixedSize = QSize(),
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, TextFlags flags = NoFlags);
    void addText(const char *look, const QString &text, TextFlags flags)
    {
        addText(look, text, QSize(), Qt::AlignLeft | Qt::AlignVCenter, flags);
    }
    void addLiveLevel(int level);

    int partCount() const { return m_parts.size(); }
    const Part &part(int index) const { return m_parts.at(index); }
    // Where the part sits at the current width.
    QRect partRect(int index) const;
    // The text a part shows at the current width (elided when narrowed).
    QString shownText(int index) const;
    // The font and text colour the look gives a text part.
    QFont partFont(int index) const;
    QColor partColour(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    YFeedLooks *looks() const;
    void measure() const;
    // Places the parts in rows of the width; the height they take.
    int arrange(int width, QVector<QRect> *rects) const;
    void addPart(Part part);

    QVector<Part> m_parts;
    mutable QPointer<YFeedLooks> m_looks;
    mutable bool m_measured = false;
    mutable int m_rectsWidth = -1;
    mutable QVector<QRect> m_rects;
};
