#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

class FlowLayout;
class QRadioButton;

namespace Ui {
class YPrankMenu;
}

// A received prank menu: the viewer picks one item and sends it to the room.
class YPrankMenu final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YPrankMenu)

public:
    explicit YPrankMenu(QWidget *parent = nullptr);
    ~YPrankMenu() override;

    void setItems(const QStringList &items);
    const QList<QRadioButton *> &buttons() const { return m_buttons; }

public slots:
    void sltSend();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<Ui::YPrankMenu> m_ui;
    FlowLayout *m_layout = nullptr;
    QList<QRadioButton *> m_buttons;
};
