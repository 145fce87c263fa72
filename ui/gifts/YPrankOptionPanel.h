#pragma once

#include <QWidget>
#include <memory>

class YPrankItem;
class YPrankItemEditer;
class YWidgetListView;

namespace Ui {
class YPrankOptionPanel;
}

// The anchor's prank menu: loaded on every show, items added and removed on the
// server, and sent to the room's chat.
class YPrankOptionPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YPrankOptionPanel)

public:
    explicit YPrankOptionPanel(QWidget *parent = nullptr);
    ~YPrankOptionPanel() override;

    YWidgetListView *listView() const;
    YPrankItemEditer *editor() const { return m_editor; }

public slots:
    void sltShowEditor();
    void sltAddItem(const QString &item);
    void sltRemoveItem(YPrankItem *item);
    void sltSendMenu();

protected:
    void showEvent(QShowEvent *event) override;

private:
    YPrankItem *appendItem(const QString &text);

    std::unique_ptr<Ui::YPrankOptionPanel> m_ui;
    YPrankItemEditer *m_editor = nullptr;
};
