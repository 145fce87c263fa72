#pragma once

#include <QWidget>
#include <memory>

class YPrankOptionPanel;

namespace Ui {
class YPrankItemEditer;
}

// The entry field for a new prank item, shown at the bottom of the option panel.
class YPrankItemEditer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YPrankItemEditer)

public:
    explicit YPrankItemEditer(YPrankOptionPanel *parent);
    ~YPrankItemEditer() override;

signals:
    void sigAddPrankItem(QString item);

private:
    void confirm();

    std::unique_ptr<Ui::YPrankItemEditer> m_ui;
};
