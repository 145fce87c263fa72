#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QMenu;

namespace Ui {
class YPrankCounter;
}

// The running score of a prank round: the four counted gifts, the income of each
// side and a bar that splits the width between them.
class YPrankCounter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YPrankCounter)

public:
    explicit YPrankCounter(QWidget *parent = nullptr);
    ~YPrankCounter() override;

    QLabel *prankBar() const { return m_prankBar; }
    QLabel *rescueBar() const { return m_rescueBar; }
    QMenu *menu() const { return m_menu; }

public slots:
    void sltPrankDataUpdated();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutBars();

    std::unique_ptr<Ui::YPrankCounter> m_ui;
    QHash<QString, QLabel *> m_countLabels;
    QHash<QString, int> m_prices;
    QLabel *m_prankBar = nullptr;
    QLabel *m_rescueBar = nullptr;
    QMenu *m_menu = nullptr;
    qint64 m_prank = 0;
    qint64 m_rescue = 0;
};
