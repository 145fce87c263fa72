#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class QAbstractButton;
class QLayout;

namespace Ui {
class YButtonPager;
}

// A page of buttons between two arrow buttons that page through them: in one row
// paged left and right, or flowing in rows paged up and down.
class YButtonPager : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YButtonPager)

public:
    enum class Direction { Across, Down };

    explicit YButtonPager(Direction direction, QWidget *parent = nullptr);
    ~YButtonPager() override;

    // Takes ownership of the button.
    void addButton(QAbstractButton *button);
    void clearButtons();
    const std::vector<QAbstractButton *> &buttons() const { return m_buttons; }
    int buttonCount() const { return m_count; }

private:
    void page(int step);

    std::unique_ptr<Ui::YButtonPager> m_ui;
    const Direction m_direction;
    QLayout *m_layout = nullptr;
    std::vector<QAbstractButton *> m_buttons;
    int m_count = 0;
};
