#include "YLiveFeedArea.h"

#include "FlowLayout.h"
#include "YCuteNumberMgr.h"
#include "YDialogs.h"
#include "YFeedHeaderLine.h"
#include "YGiftListMgr.h"
#include "YGlobalConfig.h"
#include "YPrankMenu.h"
#include "YPromiseFailureLog.h"
#include "YProtoIdMap.h"
#include "YRoomBadges.h"
#include "YUserInfo.h"
#include "YUserStampMgr.h"
#include "YWidgetListView.h"
#include "YantoPromiseError.h"

#include "iLive.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextEdit>
#include <QToolTip>

using YRoomBadges::Kind;
using YRoomBadges::isolated;
using YRoomBadges::shownName;

namespace {

const QString ChatCutMarker = QStringLiteral("**&*&&**");

QString readString(const YProtoMsg &msg, const char *field)
{
    QString value;
    msg.getString(QLatin1String(field), &value);
    return value;
}

int readInt(const YProtoMsg &msg, const char *field)
{
    int value = 0;
    msg.getInt32(QLatin1String(field), &value);
    return value;
}

// Nick names in these broadcasts may come percent-encoded; the escapes stand
// for UTF-8 bytes, as everywhere else in the program.
QString readNick(const YProtoMsg &msg, const char *field)
{
    const QString nick = readString(msg, field);
    return nick.contains(QLatin1Char('%')) ? decodeNickName(nick) : nick;
}

int protoId(const char *name)
{
    bool ok = false;
    const int id = protoIdMapValue(QLatin1String(name)).toInt(&ok);
    return ok ? id : -1;
}

// Outside text is shown as typed, never as markup (which could pull in files),
// and without control characters. The look comes from the list's style sheet,
// by object name.
QLabel *plainLabel(const QString &text, const char *look)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(look));
    label->setTextFormat(Qt::PlainText);
    label->setText(YRoomBadges::shownText(text));
    return label;
}

// "(%1)" of the online count, when the broadcast gives one that can be a count.
void showOnlineCount(QLabel *label, const YProtoMsg &msg)
{
    int count = 0;
    if (label && msg.hasField(QStringLiteral("onlineNum")) && msg.getInt32(QStringLiteral("onlineNum"), &count)
        && count >= 0)
        label->setText(QStringLiteral("(%1)").arg(count));
}

QWidget *newFlowLine()
{
    auto *line = new QWidget;
    auto *flow = new FlowLayout(line, 0);
    flow->setContentsMargins(0, 0, 0, 0);
    return line;
}

// The badge row and name of a user at the front of an event line.
void addUserHead(QLayout *layout, const YUserInfo &user, Kind kind)
{
    YRoomBadges::addBadges(layout, user, kind);
    layout->addWidget(YRoomBadges::nameLabel(user, kind));
}

} // namespace

YLiveFeedArea::YLiveFeedArea(const Widgets &widgets, QObject *parent)
    : QObject(parent)
    , m_publicMsg(widgets.publicMsg)
    , m_chat(widgets.liveRoomChat)
    , m_editMsg(widgets.editMsg)
    , m_sendMsg(widgets.sendMsg)
    , m_todayPop(widgets.todayPop)
    , m_onLineNum(widgets.onLineNum)
{
    m_publicMsg->setMaxCount(EventLimit);
    m_publicMsg->setItemStyleSheet(YRoomBadges::feedStyleSheet());
    m_chat->setMaxCount(ChatLimit);
    m_chat->setItemStyleSheet(YRoomBadges::feedStyleSheet());
    m_editMsg->setToolTip(tr("最多输入%1个字").arg(MaxChatLength));
    connect(m_editMsg->document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        m_editPosition = position;
        m_editAdded = added;
    });
    connect(m_editMsg, &QTextEdit::textChanged, this, &YLiveFeedArea::limitInput);
    // Queued: Return clicks the button and then still reaches the edit; the send
    // reads and clears the edit after that.
    connect(m_sendMsg, &QAbstractButton::clicked, this, &YLiveFeedArea::sltSendGroupMsg, Qt::QueuedConnection);

    YLiveMgr *live = YLiveMgr::instance();
    connect(live, &YLiveMgr::sigSendOrRecvPrankMenu, this, &YLiveFeedArea::sltSendOrRecvPrankMenu);
    connect(live, &YLiveMgr::sigSelectedPrankItem, this, &YLiveFeedArea::sltSelectedPrankItem);
}

YLiveFeedArea::~YLiveFeedArea() = default;

void YLiveFeedArea::sltSendGroupMsg()
{
    YLiveMgr *mgr = YLiveMgr::instance();
    if (!mgr->m_inRoom || !m_editMsg)
        return;
    // Only the ends are trimmed: blanks between words are part of the message.
    const QString text = m_editMsg->toPlainText().trimmed();
    m_editMsg->clear();
    if (QString(text).remove(QRegularExpression(QStringLiteral("\\s"))).isEmpty()) {
        showInformationBox(tr("提示"), tr("发送内容不能为空"));
        return;
    }
    const QtPromise::QPromise<void> sent = mgr->sendChatLine(text);
    // Shown at once, and marked when the SDK says it did not go out.
    const ChatLine line = addChatLine(YGlobalConfig::instance()->value(QStringLiteral("userid")),
                                      int(QDateTime::currentSecsSinceEpoch()), text, QString());
    ignoreFailure(sent.fail([line](const YantoPromiseError &error) { markNotSent(line, error.status); }),
                  "the line itself says it was not sent");
}

// What was just typed or pasted over the limit is cut, not what stood there before.
void YLiveFeedArea::limitInput()
{
    const QString text = m_editMsg->toPlainText();
    const int excess = text.size() - MaxChatLength;
    if (excess <= 0)
        return;
    int end = qBound(0, m_editPosition + m_editAdded, text.size());
    int from = end - excess;
    if (from < m_editPosition) {
        // Not from the last edit alone: the end goes.
        from = MaxChatLength;
        end = text.size();
    }
    // Never half of a character.
    if (from > 0 && text.at(from - 1).isHighSurrogate())
        --from;
    QTextCursor cursor(m_editMsg->document());
    cursor.setPosition(from);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_editMsg->setTextCursor(cursor);
    QToolTip::showText(m_editMsg->mapToGlobal(QPoint(0, 0)),
                       tr("最多输入%1个字，多出的部分没有输入").arg(MaxChatLength), m_editMsg);
}

void YLiveFeedArea::markNotSent(const ChatLine &line, int status)
{
    const QString why = status == ilive::ERR_MSG_TOO_LARGE ? tr("消息太长，没有发出")
                                                           : tr("没有发出（错误 %1）").arg(status);
    if (line.header) {
        line.header->addText(YRoomBadges::SendFailedLook, tr("发送失败"), YFeedHeaderLine::KeepWithPrevious);
        line.header->setToolTip(why);
    }
    if (line.text) {
        line.text->setObjectName(QLatin1String(YRoomBadges::ChatFailedLook));
        line.text->setToolTip(why);
        // The new name takes the look the list gives it.
        line.text->style()->unpolish(line.text);
        line.text->style()->polish(line.text);
    }
}

void YLiveFeedArea::sltNewLiveRoomMsg(QString senderId, int timeStamp, QString msg, QString fansClubName)
{
    addChatLine(senderId, timeStamp, msg, fansClubName);
}

YLiveFeedArea::ChatLine YLiveFeedArea::addChatLine(const QString &senderId, int timeStamp, QString msg,
                                                   const QString &fansClubName)
{
    if (!m_chat)
        return {};
    const QString time = QDateTime::fromSecsSinceEpoch(timeStamp).toString(QStringLiteral("HH:mm:ss"));
    // Looked up now: a sender who has left since is dropped, never drawn from
    // a record on its way out.
    const YUserInfo *user = YLiveMgr::instance()->m_memberModel.user(senderId);
    // Ids of that range are never members, yet what they write is shown: by its number.
    const bool neverMember = !user && YLiveMgr::isExcludedMemberId(senderId);
    if (!user && !neverMember)
        return {};

    const int cut = msg.indexOf(ChatCutMarker);
    if (cut >= 0)
        msg.truncate(cut);
    const QJsonDocument json = QJsonDocument::fromJson(msg.toUtf8());
    if (json.isObject() && json.object().value(QStringLiteral("text")).isString())
        msg = json.object().value(QStringLiteral("text")).toString();

    // One painted widget for the whole header: a chat flood makes many.
    auto *header = new YFeedHeaderLine;
    if (user)
        YRoomBadges::addBadges(header, *user, Kind::Chat);
    if (!fansClubName.isEmpty())
        header->addText(YRoomBadges::FansClubLook, shownName(fansClubName));
    // In a narrow column the name gives way first; the number (with its
    // badge) and the time wrap together, never the time alone.
    if (user)
        header->addText(YRoomBadges::HeaderLook, shownName(user->nikeName()), YFeedHeaderLine::Elide);
    YCuteNumberMgr *cute = YCuteNumberMgr::instance();
    QString shownNumber = senderId;
    YFeedHeaderLine::TextFlags numberFlags = YFeedHeaderLine::NoFlags;
    if (cute->hasCuteNumber(senderId)) {
        const YCuteNumberInfo number = cute->cuteNumber(senderId);
        shownNumber = number.cutenumber;
        header->addPicture(YRoomBadges::scaledPicture(cute->cuteIcon(number.cutetypeid).localPath, 16, 16),
                           QSize(16, 16));
        numberFlags = YFeedHeaderLine::KeepWithPrevious;
    }
    header->addText(YRoomBadges::HeaderLook, QStringLiteral("(%1)").arg(shownNumber), numberFlags);
    header->addText(YRoomBadges::HeaderLook, time, YFeedHeaderLine::KeepWithPrevious);
    m_chat->addWidget(header);

    QLabel *text = plainLabel(msg.remove(QLatin1Char('\n')), YRoomBadges::ChatTextLook);
    text->setWordWrap(true);
    m_chat->addWidget(text);
    return {header, text};
}

void YLiveFeedArea::sltRecvBroadCast(int id, YProtoMsgPtr msg)
{
    if (!msg)
        return;
    // Looked up every time: the id map may be loaded after the window.
    if (id == protoId("RoomResult.EnterRoomBroadcast"))
        onEnterRoom(*msg);
    else if (id == protoId("RoomResult.LeaveRoomBroadcast"))
        onLeaveRoom(*msg);
    else if (id == protoId("LiveResult.LiveScreenBroadcast"))
        onLiveScreen(*msg);
    else if (id == protoId("UserResult.stampBroadcast"))
        onStamp(*msg);
}

void YLiveFeedArea::onEnterRoom(const YProtoMsg &msg)
{
    const QString userId = readString(msg, "userId");
    showOnlineCount(m_onLineNum, msg);
    // Nobody, or somebody never shown as entering.
    if (!YLiveMgr::isPlainUserId(userId) || YLiveMgr::isExcludedMemberId(userId))
        return;
    // A broadcast without the name: the member's, or else the number.
    QString nick = readNick(msg, "nickName");
    if (nick.isEmpty()) {
        if (const YUserInfo *user = YLiveMgr::instance()->m_memberModel.user(userId))
            nick = user->nikeName();
    }
    if (nick.isEmpty())
        nick = userId;
    addPlainEventLine(tr("%1 进入了直播间").arg(isolated(nick)));
}

void YLiveFeedArea::onLeaveRoom(const YProtoMsg &msg)
{
    showOnlineCount(m_onLineNum, msg);
}

void YLiveFeedArea::onLiveScreen(const YProtoMsg &msg)
{
    const int type = readInt(msg, "type");
    const QString nick = isolated(readNick(msg, "nickName"));
    if (type == 2)
        addPlainEventLine(tr("%1 分享了直播间").arg(nick));
    else if (type == 3)
        addPlainEventLine(tr("%1 关注了直播间").arg(nick));
}

void YLiveFeedArea::onStamp(const YProtoMsg &msg)
{
    const QString userId = readString(msg, "userId");
    const int stampId = readInt(msg, "stampId");
    const int minutes = readInt(msg, "stampActionType") == 1 ? 30 : 60;
    const YUserInfoModel &model = YLiveMgr::instance()->m_memberModel;
    YUserInfo *target = model.user(userId);
    if (target)
        YLiveMgr::instance()->setMemberStamp(userId, stampId);
    const YUserInfo *sender = model.user(readString(msg, "sendUserId"));
    if (!sender || !target) {
        // One pass: a name holding "%1" must not take the next value.
        addPlainEventLine(tr("%1 为 %2 盖上了印章 %3，有效期为%4分钟")
                              .arg(isolated(readNick(msg, "sendNickName")), isolated(readNick(msg, "nickName")),
                                   isolated(YUserStampMgr::instance()->stampName(stampId)),
                                   QString::number(minutes)));
        return;
    }
    QWidget *line = newFlowLine();
    QLayout *layout = line->layout();
    addUserHead(layout, *sender, Kind::Event);
    layout->addWidget(YRoomBadges::whiteLabel(tr("为")));
    // The stamped user's levels; the new stamp follows the text.
    YRoomBadges::addBadges(layout, *target, Kind::Event, false);
    layout->addWidget(YRoomBadges::nameLabel(*target, Kind::Event));
    layout->addWidget(YRoomBadges::whiteLabel(tr("盖上了印章")));
    layout->addWidget(YRoomBadges::stampBadge(stampId, Kind::Event));
    layout->addWidget(YRoomBadges::whiteLabel(tr("，有效期为%1分钟").arg(minutes)));
    addEventLine(line);
}

void YLiveFeedArea::sltSendGiftBroadCast(YLiveMgr::SendGiftBroadCast gift)
{
    if (gift.type != 1)
        return;
    const qint64 number = gift.totalCount();
    QString name = YGiftListMgr::instance()->giftName(gift.giftId);
    if (name.isEmpty())
        name = gift.giftId;
    const QString count = QString::number(number);
    const QString plain = QStringLiteral("%1送给%2%3%4").arg(gift.fromNickName, gift.toNickName, count, name);
    qDebug().noquote() << plain;
    if (m_todayPop)
        m_todayPop->setText(QString::number(gift.income));

    const YUserInfoModel &model = YLiveMgr::instance()->m_memberModel;
    const YUserInfo *from = model.user(gift.fromUserId);
    const YUserInfo *to = model.user(gift.toUserId);
    if (!from || !to) {
        addPlainEventLine(
            tr("%1送给%2%3%4").arg(isolated(gift.fromNickName), isolated(gift.toNickName), count, isolated(name)));
        return;
    }
    QWidget *line = newFlowLine();
    QLayout *layout = line->layout();
    addUserHead(layout, *from, Kind::Event);
    layout->addWidget(YRoomBadges::whiteLabel(tr("给")));
    addUserHead(layout, *to, Kind::Event);
    layout->addWidget(YRoomBadges::whiteLabel(tr("送出了%1个").arg(number)));
    const QString picturePath = YGiftListMgr::instance()->imagePath(gift.giftId);
    const QPixmap picture = YRoomBadges::scaledPicture(picturePath, 40, 40);
    if (!picture.isNull()) {
        auto *image = new QLabel;
        image->setFixedSize(40, 40);
        image->setPixmap(picture);
        layout->addWidget(image);
    }
    QLabel *giftName = YRoomBadges::whiteLabel(shownName(name));
    giftName->setTextFormat(Qt::PlainText);
    layout->addWidget(giftName);
    addEventLine(line);
}

void YLiveFeedArea::sltSendOrRecvPrankMenu(QString userId)
{
    const YUserInfo *user = YLiveMgr::instance()->m_memberModel.user(userId);
    if (!user)
        return;
    qInfo().noquote() << user->nikeName() << QStringLiteral("整蛊菜单");
    QWidget *line = newFlowLine();
    QLayout *layout = line->layout();
    // A prank line: the stamp badge in the prank look, the name as in events.
    YRoomBadges::addBadges(layout, *user, Kind::Event, false);
    if (user->stampId() > 0)
        layout->addWidget(YRoomBadges::stampBadge(user->stampId(), Kind::Prank));
    layout->addWidget(YRoomBadges::nameLabel(*user, Kind::Event));
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("pushButton_prankMenu"));
    button->setText(tr("整蛊菜单"));
    // The hat on the left keeps its shape; the rest of the pill takes a longer text.
    button->setStyleSheet(QStringLiteral("QPushButton { border-image: url(:/live_gp_ic_zgcd.png) 0 0 0 52 stretch stretch;"
                                         " border-width: 0px 0px 0px 26px; border-radius: 0px; padding: 0px 4px 0px 0px;"
                                         " background: transparent; color: white; font-weight: bold; font-size: 12px; }"));
    QFont font = button->font();
    font.setBold(true);
    font.setPixelSize(12);
    button->setFixedSize(qMax(80, 26 + QFontMetrics(font).horizontalAdvance(button->text()) + 6), 32);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, userId] { openPrankMenu(userId); });
    layout->addWidget(button);
    addEventLine(line);
}

void YLiveFeedArea::openPrankMenu(const QString &userId)
{
    QPointer<YLiveFeedArea> self(this);
    const auto open = [self, userId](const QStringList &items) {
        // Nobody keeps the menu: it goes when closed.
        auto *menu = new YPrankMenu;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setItems(items);
        menu->show();
        if (self)
            emit self->sigPrankListFetched(userId, items);
    };
    logFailure(YLiveMgr::instance()->getPrankList(userId).then(open), QStringLiteral("获取整蛊列表失败"));
}

void YLiveFeedArea::sltSelectedPrankItem(QString userId, QString item)
{
    const YUserInfo *user = YLiveMgr::instance()->m_memberModel.user(userId);
    if (!user)
        return;
    qInfo().noquote() << user->nikeName() << QStringLiteral("整蛊菜单");
    QWidget *line = newFlowLine();
    QLayout *layout = line->layout();
    addUserHead(layout, *user, Kind::Prank);
    // The item ends the line: without its direction controls it moves nothing.
    layout->addWidget(plainLabel(tr("选择了整蛊项目 ") + shownName(item), YRoomBadges::PrankTextLook));
    addEventLine(line);
}

void YLiveFeedArea::addMicControlLine(bool controlled)
{
    addPlainEventLine(controlled ? tr("管理员控麦") : tr("管理员放麦"));
}

void YLiveFeedArea::addEventLine(QWidget *line)
{
    if (m_publicMsg)
        m_publicMsg->addWidget(line);
    else
        delete line;
}

void YLiveFeedArea::addPlainEventLine(const QString &text)
{
    QLabel *label = plainLabel(text, YRoomBadges::EventTextLook);
    label->setWordWrap(true);
    addEventLine(label);
}
