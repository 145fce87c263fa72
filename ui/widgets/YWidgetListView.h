#pragma once

#include <QWidget>

#include <memory>
#include <vector>

class QTimer;
class QVBoxLayout;
namespace Ui {
class YWidgetListView;
}

// A scrolling column of line widgets (feeds, the anchor queue). The newest
// item goes at the bottom and is scrolled into view; with a limit, the oldest
// item makes room for a new one.
class YWidgetListView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YWidgetListView)

public:
    explicit YWidgetListView(QWidget *parent = nullptr);
    ~YWidgetListView() override;

    // Takes ownership of the widget.
    void addWidget(QWidget *widget);
    // Items only; a widget that is not in the list is left alone.
    void removeWidget(QWidget *widget);
    void clearWidgets();
    // -1 (or any value below 1) for no limit.
    void setMaxCount(int count) { m_maxCount = count; }
    int maxCount() const { return m_maxCount; }
    // One style sheet for all items, set on their parent: cheaper than a
    // sheet per item, which is parsed and polished widget by widget.
    void setItemStyleSheet(const QString &styleSheet);

    const std::vector<QWidget *> &widgets() const { return m_items; }
    int count() const { return int(m_items.size()); }

    // How long after an addition the list scrolls to its end.
    static constexpr int ScrollDelayMs = 100;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void dropItem(QWidget *widget);
    void scrollToEnd();

    std::unique_ptr<Ui::YWidgetListView> m_ui;
    QVBoxLayout *m_itemLayout = nullptr;
    std::vector<QWidget *> m_items;
    int m_maxCount = -1;
    QTimer *m_scrollTimer = nullptr;
};
