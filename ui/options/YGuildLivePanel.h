#pragma once

#include <QWidget>

#include <memory>

class QPushButton;

namespace Ui {
class YGuildLivePanel;
}

// A choice of guild and channel from the engine's guild list. The anchor's
// and the host's panels share this form and behaviour and differ only in the
// names and texts of their back and action buttons.
class YGuildLivePanel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YGuildLivePanel)

public:
    ~YGuildLivePanel() override;

    // Rows of the last guild and channel clicked; -1 before any choice. They
    // are kept when the panel is shown again.
    int unionRow() const { return m_unionRow; }
    int channelRow() const { return m_channelRow; }

    // Empties both lists, disables the action button and lists the guilds
    // of YLiveMgr::instance()->m_unionList in order.
    void refresh();

protected:
    YGuildLivePanel(const QString &backName, const QString &actionName, QWidget *parent);
    QPushButton *actionButton() const;
    // The action button's text in the language now installed.
    virtual QString actionText() const = 0;
    void retranslate();

    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void sltUnionClicked(int row);
    void sltChannelClicked(int row);

    std::unique_ptr<Ui::YGuildLivePanel> m_ui;
    int m_unionRow = -1;
    int m_channelRow = -1;
};
