/*
 * Edits the anchor's prank menu on the server. Each show fetches the list and rebuilds the rows.
 * Adding goes through the hidden editor, and both adding and removing change the list view only
 * after the server accepts the change. refuseWithBox turns a refusal into a box plus a thrown
 * error that logFailure records. Every callback checks QPointer guards, since the panel or the row
 * may be gone by the time the answer arrives.
 */
#include "YPrankOptionPanel.h"
#include "ui_YPrankOptionPanel.h"

#include <QDebug>
#include <QPointer>

#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YPrankItem.h"
#include "YPrankItemEditer.h"
#include "YPromiseFailureLog.h"
#include "YReturnStatus.h"
#include "YantoPromiseError.h"

namespace {

// A refused change is shown in a box and fails the chain, whose end logs it.
void refuseWithBox(const YantoServerResponse &response)
{
    // Success returns quietly. Any other status shows its text and throws, which skips the rest of
    // the calling callback.
    if (response.status == YResultCode::Success)
        return;
    const QString text = logStatus(response.status);
    showInformationBox(YPrankOptionPanel::tr("提示"), text);
    throw YantoPromiseError{text, response.status};
}

} // namespace

YPrankOptionPanel::YPrankOptionPanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YPrankOptionPanel>())
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    m_ui->setupUi(this);
    m_ui->widget_container->setFollowed(this);

    m_editor = new YPrankItemEditer(this);
    m_editor->hide();
    connect(m_editor, &YPrankItemEditer::sigAddPrankItem, this, &YPrankOptionPanel::sltAddItem);

    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->pushButton_addItem, &QPushButton::clicked, this, &YPrankOptionPanel::sltShowEditor);
    connect(m_ui->pushButton_sendPrankList, &QPushButton::clicked, this, &YPrankOptionPanel::sltSendMenu);
}

YPrankOptionPanel::~YPrankOptionPanel() = default;

YWidgetListView *YPrankOptionPanel::listView() const
{
    return m_ui->widget_prankList;
}

void YPrankOptionPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPointer<YPrankOptionPanel> self(this);
    logFailure(YLiveMgr::instance()->getMyPrankList().then([self](const QStringList &items) {
        // A list that arrives after the panel is destroyed, or while the manager reports no room
        // kind, is dropped.
        if (!self || YLiveMgr::instance()->m_roomKind == YRoomKind::None)
            return;
        // Rows are cleared before refilling, so repeated shows do not duplicate items.
        self->m_ui->widget_prankList->clearWidgets();
        for (const QString &item : items)
            self->appendItem(item);
    }),
               QStringLiteral("get prank list failed"));
}

void YPrankOptionPanel::sltShowEditor()
{
    // The editor takes the panel's width and its own content height, then sits flush with the
    // bottom edge, raised over the list.
    m_editor->setFixedWidth(width());
    m_editor->adjustSize();
    m_editor->move(0, height() - m_editor->height());
    m_editor->show();
    m_editor->raise();
}

YPrankItem *YPrankOptionPanel::appendItem(const QString &text)
{
    auto *item = new YPrankItem();
    item->setText(text);
    // Each row's remove signal returns to sltRemoveItem carrying the row itself.
    connect(item, &YPrankItem::sigRemoveItem, this, &YPrankOptionPanel::sltRemoveItem);
    m_ui->widget_prankList->addWidget(item);
    return item;
}

void YPrankOptionPanel::sltAddItem(const QString &item)
{
    QPointer<YPrankOptionPanel> self(this);
    logFailure(YLiveMgr::instance()->addPrank(item).then([self, item](const YantoServerResponse &response) {
        if (!self)
            return;
        // A refusal throws here, so the row is not appended and the editor stays open, its field
        // already cleared by confirm.
        refuseWithBox(response);
        self->appendItem(item);
        self->m_editor->hide();
    }),
               QStringLiteral("添加整蛊项目失败"));
}

void YPrankOptionPanel::sltRemoveItem(YPrankItem *item)
{
    if (!item)
        return;
    qDebug().noquote() << "remove prank item" << item->text();
    QPointer<YPrankOptionPanel> self(this);
    // The row is guarded too, because it can be removed or destroyed before the server answers.
    QPointer<YPrankItem> guarded(item);
    // The item is named to the server by its text alone, read now while the row surely exists.
    logFailure(YLiveMgr::instance()->delPrank(item->text()).then([self, guarded](const YantoServerResponse &response) {
        if (!self || !guarded)
            return;
        refuseWithBox(response);
        self->m_ui->widget_prankList->removeWidget(guarded);
    }),
               QStringLiteral("删除整蛊项目失败"));
}

void YPrankOptionPanel::sltSendMenu()
{
    // The send is started, and the panel closes without waiting for any answer.
    YLiveMgr::instance()->sendPrankMenu();
    close();
}
