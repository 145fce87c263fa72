/*
 * Paints each row of the room's member list and offers a right-click menu that acts on that
 * member. paint() looks up the member's record by id and draws, from left to right, an optional
 * waistcoat, the shortened name, a fun-level badge and a rounded stamp badge. A right press asks
 * the engine whether the member is muted, relabels the mute entry to match and opens the shared
 * menu. Each action carries a fixed string as data, and carryOut() maps the chosen string to an
 * engine call.
 */
#include "YLiveRoomMemberDelegate.h"

#include "YLiveMgr.h"
#include "YPromiseFailureLog.h"
#include "YRoomBadges.h"
#include "YUserInfo.h"
#include "YUserInfoModel.h"
#include "YUserInfoPanel.h"
#include "YUserStampMgr.h"
#include "YantoPromiseError.h"

#include <QDebug>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Data strings of the menu actions, compared in carryOut(); the visible texts go through tr(), so
// translating them leaves these matches intact.
const QString ViewProfile = QStringLiteral("查看资料");
const QString GiftTo = QStringLiteral("送礼物给TA");
const QString StampTo = QStringLiteral("给TA盖章");
const QString Mute = QStringLiteral("禁言");
const QString Unmute = QStringLiteral("解除禁言");
const QString Kick5 = QStringLiteral("5分钟内不许进入");
const QString Kick30 = QStringLiteral("30分钟内不许进入");
const QString Kick1440 = QStringLiteral("24小时内不许进入");

QFont yaHei(int points)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(points);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

YLiveRoomMemberDelegate::YLiveRoomMemberDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
    // The menu is built once and reused for every member; only the mute entry changes between
    // openings.
    menu.setObjectName(QStringLiteral("menu_member"));
    menu.addAction(tr("查看资料"))->setData(ViewProfile);
    menu.addAction(tr("送礼物给TA"))->setData(GiftTo);
    menu.addAction(tr("给TA盖章"))->setData(StampTo);
    // Kept so editorEvent() can switch this one entry between muting and unmuting.
    muteAction = menu.addAction(tr("禁言"));
    muteAction->setData(Mute);
    auto *kick = new QMenu(tr("踢出直播间"), &menu);
    kick->setObjectName(QStringLiteral("menu_kick"));
    kick->addAction(tr("5分钟内不许进入"))->setData(Kick5);
    kick->addAction(tr("30分钟内不许进入"))->setData(Kick30);
    kick->addAction(tr("24小时内不许进入"))->setData(Kick1440);
    menu.addMenu(kick);
}

YLiveRoomMemberDelegate::~YLiveRoomMemberDelegate() = default;

QSize YLiveRoomMemberDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(100, 30);
}

void YLiveRoomMemberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const QString nickName = index.data(YUserInfoModel::UserNameRole).toString();
    const QString userId = index.data(YUserInfoModel::UserIdRole).toString();
    // Looked up by id at every paint: a member being removed is already gone
    // from the lookup, so its record is never read here.
    const YLiveMgr *mgr = YLiveMgr::instance();
    const YUserInfo *user = mgr->m_memberModel.user(userId);
    // A row whose member has no record draws nothing at all.
    if (!user)
        return;
    const int left = option.rect.left();
    const int top = option.rect.top();

    painter->save();
    if (mgr->m_roomKind == YRoomKind::ChannelRoom) {
        const QString path = YRoomBadges::waistcoatPath(user->unionJobId(), user->sex());
        QPixmap waistcoat;
        if (!path.isEmpty() && waistcoat.load(path))
            painter->drawPixmap(left + 10, top + 7, waistcoat.scaled(14, 14));
    }

    const QFont nameFont = yaHei(9);
    painter->setFont(nameFont);
    painter->setPen(Qt::white);
    const QString shown = YRoomBadges::elided(nickName, nameFont, 100);
    // The name was shortened to 100 pixels, the same width as its text rectangle.
    painter->drawText(QRect(left + 30, top + 7, 100, 30), Qt::TextWordWrap, shown);
    const int textWidth = QFontMetrics(nameFont).horizontalAdvance(shown);
    // x marks the end of the name, where the next badge starts.
    int x = left + 30 + textWidth;

    if (user->funLevel() > 0) {
        QPixmap badge;
        if (badge.load(YRoomBadges::funLevelPath(user->funLevel())))
            painter->drawPixmap(x + 5, top + 7,
                                badge.scaled(25, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // This moves x to 30 pixels past the old value, so a name ending at 100 puts x at 130. The
        // 25-pixel badge drawn at offset 5 ends at 130, and the stamp then starts 5 pixels further
        // on.
        x = left + textWidth + 60;
    }

    if (user->stampId() > 0) {
        const QString stamp = YUserStampMgr::instance()->stampName(user->stampId());
        const QFont stampFont = yaHei(8);
        painter->setFont(stampFont);
        // The badge is 8 pixels wider than its text, and the text is drawn 4 pixels inside the
        // badge's left edge.
        const int w = QFontMetrics(stampFont).horizontalAdvance(stamp) + 8;
        const QRectF badge(x + 5, top + 7, w, 14);
        const qreal d = 18; // corner arcs of radius 9
        QPainterPath path;
        // The path runs clockwise from the top edge, and each arcTo joins the previous point with
        // a line to the start of its corner arc.
        path.moveTo(badge.left() + d / 2, badge.top());
        path.arcTo(QRectF(badge.right() - d, badge.top(), d, d), 90, -90);
        path.arcTo(QRectF(badge.right() - d, badge.bottom() - d, d, d), 0, -90);
        path.arcTo(QRectF(badge.left(), badge.bottom() - d, d, d), 270, -90);
        path.arcTo(QRectF(badge.left(), badge.top(), d, d), 180, -90);
        path.closeSubpath();
        QLinearGradient gradient(badge.topLeft(), badge.topRight());
        gradient.setColorAt(0, QColor(89, 152, 255));
        gradient.setColorAt(1, QColor(115, 102, 255));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->fillPath(path, gradient);
        painter->setPen(Qt::white);
        painter->drawText(QRect(x + 9, top + 7, w, 30), Qt::TextWordWrap, stamp);
    }
    // restore() undoes the font, pen and antialiasing changes, so the next row starts from the
    // view's painter state.
    painter->restore();
}

bool YLiveRoomMemberDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &,
                                          const QModelIndex &index)
{
    const QString userId = index.data(YUserInfoModel::UserIdRole).toString();
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            // An open menu keeps its place; otherwise the menu moves to the click, and
            // showMemberMenu() opens it at that stored position.
            if (!m_menuOpen)
                menu.move(mouse->globalPos());
            YLiveMgr *mgr = YLiveMgr::instance();
            QPointer<YLiveRoomMemberDelegate> self(this);
            ignoreFailure(mgr->isMemberMuted(userId).then([self, userId](bool muted) {
                // A query answered while the menu is open for someone is dropped:
                // it would relabel that member's entries and run the menu twice.
                if (!self || self->m_menuOpen)
                    return;
                self->muteAction->setText(muted ? tr("解除禁言") : tr("禁言"));
                self->muteAction->setData(muted ? Unmute : Mute);
                self->showMemberMenu(userId);
            }),
                          "no menu for a member whose state cannot be read; the next click asks again");
        }
    }
    // Always returns false, so the delegate never consumes the press.
    return false;
}

void YLiveRoomMemberDelegate::showMemberMenu(const QString &userId)
{
    if (m_menuOpen)
        return;
    // The window, and this delegate with it, may go while the menu is open: nothing of
    // this object is used after exec() unless it is still there.
    const QString member = userId;
    const QPointer<YLiveRoomMemberDelegate> self(this);
    // The flag both blocks a second nested exec() and makes editorEvent() drop mute answers while
    // the menu is open.
    m_menuOpen = true;
    const QAction *chosen = menu.exec(menu.pos());
    // The chosen data string is copied before this object is checked, since nothing of this object
    // may be read if it is gone.
    const QString choice = chosen ? chosen->data().toString() : QString();
    if (self)
        m_menuOpen = false;
    if (!choice.isEmpty())
        carryOut(member, choice);
}

void YLiveRoomMemberDelegate::carryOut(const QString &userId, const QString &choice)
{
    YLiveMgr *mgr = YLiveMgr::instance();
    if (choice == ViewProfile) {
        // The callback captures the shared pointer, which keeps the user object alive until the
        // detail fetch answers; deleteLater() is its deleter.
        QSharedPointer<YUserInfo> user(new YUserInfo, &QObject::deleteLater);
        user->setUserId(userId);
        ignoreFailure(user->fetchDetail(userId).then([user] {
            auto *card = new YUserInfoPanel;
            card->setAttribute(Qt::WA_DeleteOnClose);
            card->setUserInfo(user.data(), user);
            card->show();
        }),
                      "no card for a user whose details cannot be read");
    } else if (choice == GiftTo || choice == StampTo) {
        // Gifts and stamps both just add the member as a receiver.
        mgr->addReceiver(userId);
    } else if (choice == Mute) {
        qInfo().noquote() << QStringLiteral("禁言用户") + userId;
        mgr->forbidMsg(userId, mgr->m_roomId, true);
    } else if (choice == Unmute) {
        qInfo().noquote() << QStringLiteral("解禁用户") + userId;
        mgr->forbidMsg(userId, mgr->m_roomId, false);
    } else if (choice == Kick5 || choice == Kick30 || choice == Kick1440) {
        qInfo().noquote() << choice + userId;
        // The durations 5, 30 and 1440 are the minutes named by the three entries, with 1440 being
        // 24 hours.
        mgr->kickOut(userId, choice == Kick5 ? 5 : choice == Kick30 ? 30 : 1440);
    }
}
