#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class QAbstractButton;
class FlowLayout;

namespace Ui {
class YStampScrollPanel;
}

// The stamp page: stamp buttons flowing in rows, paged up and down by the arrow buttons.
class YStampScrollPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YStampScrollPanel)

public:
    explicit YStampScrollPanel(QWidget *parent = nullptr);
    ~YStampScrollPanel() override;

    // Takes ownership of the button.
    void addButton(QAbstractButton *button);
    void clearButtons();
    const std::vector<QAbstractButton *> &buttons() const { return m_buttons; }
    int buttonCount() const { return m_count; }

private:
    void page(int direction);

    std::unique_ptr<Ui::YStampScrollPanel> m_ui;
    FlowLayout *m_layout = nullptr;
    std::vector<QAbstractButton *> m_buttons;
    int m_count = 0;
};
