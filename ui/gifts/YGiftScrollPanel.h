#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace Ui {
class YGiftScrollPanel;
}

// One page of gift buttons in a row, paged left and right by its arrow buttons.
class YGiftScrollPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YGiftScrollPanel)

public:
    explicit YGiftScrollPanel(QWidget *parent = nullptr);
    ~YGiftScrollPanel() override;

    // Takes ownership of the button.
    void addButton(QAbstractButton *button);
    void clearButtons();
    const std::vector<QAbstractButton *> &buttons() const { return m_buttons; }
    int buttonCount() const { return m_count; }

private:
    void page(int direction);

    std::unique_ptr<Ui::YGiftScrollPanel> m_ui;
    QHBoxLayout *m_layout = nullptr;
    std::vector<QAbstractButton *> m_buttons;
    int m_count = 0;
};
