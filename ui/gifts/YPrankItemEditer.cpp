/*
 * Takes a new prank item's text from a line edit and emits it with sigAddPrankItem when the add
 * button is clicked or Return is pressed. Cancel clears the field and closes the editor.
 */
#include "YPrankItemEditer.h"
#include "ui_YPrankItemEditer.h"

#include "YDialogs.h"
#include "YPrankOptionPanel.h"

YPrankItemEditer::YPrankItemEditer(YPrankOptionPanel *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YPrankItemEditer>())
{
    m_ui->setupUi(this);
    // Drawn over the list's bottom: its white ground must cover what lies under it.
    setAttribute(Qt::WA_StyledBackground, true);
    connect(m_ui->pushButton_addItem, &QPushButton::clicked, this, &YPrankItemEditer::confirm);
    connect(m_ui->lineEdit_prankItem, &QLineEdit::returnPressed, this, &YPrankItemEditer::confirm);
    connect(m_ui->pushButton_cancel, &QPushButton::clicked, this, [this] {
        m_ui->lineEdit_prankItem->clear();
        close();
    });
}

YPrankItemEditer::~YPrankItemEditer() = default;

void YPrankItemEditer::confirm()
{
    const QString text = m_ui->lineEdit_prankItem->text();
    // Only an empty field is refused; text made only of spaces passes.
    if (text.isEmpty()) {
        showInformationBox(tr("提示"), tr("整蛊项目不小于一个字"), this);
        return;
    }
    emit sigAddPrankItem(text);
    // The field is cleared after emitting, but the editor stays open; hiding it is left to the
    // listener.
    m_ui->lineEdit_prankItem->clear();
}
