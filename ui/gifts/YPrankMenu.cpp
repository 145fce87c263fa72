/*
 * Shows a received prank menu as a frameless, translucent window that does not hold the program
 * open. setItems adds one radio button per item to a flow layout. The send button passes the
 * checked item's unescaped text to the live manager and closes the menu; with nothing checked it
 * does nothing.
 */
#include "YPrankMenu.h"
#include "ui_YPrankMenu.h"

#include <QRadioButton>

#include "FlowLayout.h"
#include "YLiveMgr.h"
#include "YStyledBackground.h"

YPrankMenu::YPrankMenu(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YPrankMenu>())
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    m_ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // A menu left open must not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_ui->widget_backGround->setFollowed(this);
    m_layout = new FlowLayout(m_ui->widget_menus, 0, 10, 10);
    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->pushButton_send, &QPushButton::clicked, this, &YPrankMenu::sltSend);
}

YPrankMenu::~YPrankMenu() = default;

// Items are appended to any buttons already present; nothing is cleared first.
void YPrankMenu::setItems(const QStringList &items)
{
    for (const QString &text : items) {
        // '&' would otherwise turn into a shortcut mark; the item itself is kept as sent.
        auto *button = new QRadioButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), m_ui->widget_menus);
        button->setProperty("prankItem", text);
        button->setCursor(Qt::PointingHandCursor);
        // The height is fixed and the width pinned to the size hint, so the flow layout wraps
        // buttons by their text width instead of stretching them.
        button->setFixedHeight(26);
        button->adjustSize();
        button->setFixedWidth(button->sizeHint().width());
        m_layout->addWidget(button);
        m_buttons.append(button);
    }
}

void YPrankMenu::sltSend()
{
    // The radio buttons share one parent and are auto-exclusive, so at most one is checked; the
    // first checked button found is sent.
    for (QRadioButton *button : qAsConst(m_buttons)) {
        if (button->isChecked()) {
            YLiveMgr::instance()->sendPrankItem(button->property("prankItem").toString());
            close();
            return;
        }
    }
}

void YPrankMenu::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    yPaintStyledBackground(this);
}
