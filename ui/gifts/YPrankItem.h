#pragma once

#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class YPrankItem;
}

// One line of the anchor's prank menu, with its remove button.
class YPrankItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YPrankItem)

public:
    explicit YPrankItem(QWidget *parent = nullptr);
    ~YPrankItem() override;

    void setText(const QString &text);
    QString text() const { return m_text; }

signals:
    void sigRemoveItem(YPrankItem *item);

private:
    std::unique_ptr<Ui::YPrankItem> m_ui;
    QString m_text;
};
