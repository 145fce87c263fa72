/*
 * Draws one row of the anchor queue and, for the room's host, offers a context menu whose entries
 * depend on the row's order: -1 for an application awaiting approval, 1 for the anchor on air, and
 * 2 and up for waiting anchors. The constructor fills the labels and wires a one-second timer to
 * tick(). startCountdown() shows the on-air indicator and starts that timer, and the engine's
 * mic-control signal pauses or resumes it for the order-1 row. A chosen entry is matched by its
 * position in menuEntries(order) and carried out by the static runMenuEntry(), which first asks
 * stillInPlace() whether the engine's lists still hold the anchor where the row put them.
 */
#include "YLiveListItem.h"
#include "ui_YLiveListItem.h"

#include "YGlobalConfig.h"
#include "YLiveMgr.h"
#include "YRoomBadges.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

YLiveListItem::YLiveListItem(const QString &name, int seconds, int order, const QString &userId, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::YLiveListItem>())
    , m_userId(userId)
    , m_order(order)
    , m_seconds(seconds)
    , m_timer(QSharedPointer<QTimer>::create())
{
    m_ui->setupUi(this);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    // Plain text format shows any markup characters in a nickname literally instead of rendering
    // them as rich text.
    m_ui->label_liveAnchorName->setTextFormat(Qt::PlainText);
    m_ui->label_liveAnchorName->setText(YRoomBadges::elided(name, font, 100));
    // An application that still awaits approval has no queue number, so it shows a label instead.
    m_ui->label_order->setText(order == -1 ? tr("审批中") : QString::number(order));
    m_ui->label_timer->setText(tr("剩余 %1s").arg(m_seconds));
    m_ui->label_livingIndicator->hide();
    // The indicator and the timer stay hidden until startCountdown() marks this as the on-air row.
    m_ui->label_timer->hide();
    m_timer->setInterval(1000);
    connect(m_timer.data(), &QTimer::timeout, this, &YLiveListItem::tick);
    connect(YLiveMgr::instance(), &YLiveMgr::sigLiveRoomControlMic, this, &YLiveListItem::sltControlMic);
}

YLiveListItem::~YLiveListItem() = default;

void YLiveListItem::startCountdown()
{
    m_ui->label_livingIndicator->show();
    m_ui->label_timer->show();
    m_ui->label_order->hide();
    // A row built with zero seconds shows its indicator but never starts, so counting() stays
    // false for it.
    if (m_seconds > 0)
        m_timer->start();
}

bool YLiveListItem::counting() const
{
    return m_timer->isActive();
}

void YLiveListItem::tick()
{
    // qMax keeps the count at zero if a timeout is still delivered after the count reached zero
    // and stopped.
    m_seconds = qMax(0, m_seconds - 1);
    m_ui->label_timer->setText(tr("剩余 %1s").arg(m_seconds));
    if (m_seconds == 0)
        m_timer->stop();
}

void YLiveListItem::sltControlMic(bool isControlMic)
{
    // Only the on-air row counts; the others never started their timer.
    if (m_order != 1)
        return;
    if (isControlMic)
        m_timer->stop();
    else if (m_seconds > 0)
        m_timer->start();
}

QStringList YLiveListItem::menuEntries() const
{
    return menuEntries(m_order);
}

QStringList YLiveListItem::menuEntries(int order)
{
    // Orders 0 and below, other than -1, get no entries, so contextMenuEvent() opens no menu for
    // such a row.
    if (order == -1)
        return {tr("同意"), tr("拒绝")};
    if (order == 1)
        return {tr("时长加倍"), tr("下播")};
    if (order >= 2)
        return {tr("上播"), tr("移除")};
    return {};
}

void YLiveListItem::runMenuEntry(const QString &entry)
{
    runMenuEntry(m_order, m_userId, entry);
}

bool YLiveListItem::stillInPlace(int order, const QString &userId)
{
    const YLiveMgr *mgr = YLiveMgr::instance();
    if (userId.isEmpty())
        return false;
    // A pending row is someone in the applicant list, or this client's own application while it is
    // still pending.
    if (order == -1)
        return mgr->m_micApplicants.contains(userId)
               || (mgr->m_micApplyPending && userId == YGlobalConfig::instance()->value(QStringLiteral("userid")));
    if (order == 1)
        return mgr->m_liveUserId == userId;
    if (order >= 2)
        return mgr->m_liveList.contains(userId);
    return false;
}

void YLiveListItem::runMenuEntry(int order, const QString &userId, const QString &entry)
{
    // The entry is found by its text, so the index picks the first or second entry of
    // menuEntries(order); text from another order's menu gives -1 and nothing runs.
    const int index = menuEntries(order).indexOf(entry);
    // The queue may have moved on since the row was drawn: an anchor who left it, or
    // went on air meanwhile, is not acted on as the row showed them.
    if (index < 0 || !stillInPlace(order, userId))
        return;
    YLiveMgr *mgr = YLiveMgr::instance();
    // Index 0 is always the first entry of the order's pair, and any other index is the second.
    if (order == -1)
        index == 0 ? mgr->agreeJoinLiveList(userId, 0) : mgr->refuseJoinLiveList(userId, 0);
    else if (order == 1)
        index == 0 ? mgr->doubleLiveTime(userId, 0) : mgr->takeAnchorOffAir(userId, 0);
    else
        index == 0 ? mgr->putAnchorOnAir(userId, 1) : mgr->removeFromLiveList(userId, 1);
}

void YLiveListItem::contextMenuEvent(QContextMenuEvent *event)
{
    const QString me = YGlobalConfig::instance()->value(QStringLiteral("userid"));
    const YLiveMgr *mgr = YLiveMgr::instance();
    // Only the room's host runs the queue.
    if (me.isEmpty() || me != mgr->m_micAdminId)
        return;
    const QStringList entries = menuEntries();
    if (entries.isEmpty())
        return;
    // Any broadcast may rebuild the queue while the menu is open and delete this row:
    // the menu has no parent the row could delete, and the choice acts on copies.
    const int order = m_order;
    const QString userId = m_userId;
    QMenu menu;
    menu.setObjectName(QStringLiteral("menu_liveListItem"));
    for (const QString &entry : entries)
        menu.addAction(entry);
    // exec() blocks in a nested event loop until the menu closes, and it returns null when the
    // menu is dismissed without a choice.
    const QAction *chosen = menu.exec(event->globalPos());
    if (chosen)
        runMenuEntry(order, userId, chosen->text());
}
