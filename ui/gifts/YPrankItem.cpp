/*
 * Shows one prank item's text beside a remove button, whose click emits sigRemoveItem with the
 * item itself and leaves the actual removal to whoever listens.
 */
#include "YPrankItem.h"
#include "ui_YPrankItem.h"

YPrankItem::YPrankItem(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YPrankItem>())
{
    m_ui->setupUi(this);
    connect(m_ui->pushButton_removeItem, &QPushButton::clicked, this, [this] { emit sigRemoveItem(this); });
}

YPrankItem::~YPrankItem() = default;

void YPrankItem::setText(const QString &text)
{
    m_text = text;
    m_ui->label_prankItemName->setText(text);
}
