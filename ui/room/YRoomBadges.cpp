/*
 * Builds the badge pieces shown beside a member's name in feed lines, queue rows and the member
 * list: skin paths for waistcoat and fun-level pictures, cached scaled pictures, styled labels and
 * whole badge rows. Labels get their look only through an object name, and the colours and fonts
 * come from feedStyleSheet, so a look name changed on one side must change on the other. The two
 * addBadges overloads test the same conditions in the same order. One adds QLabel widgets to a
 * layout; the other hands pictures and text to a YFeedHeaderLine.
 */
#include "YRoomBadges.h"

#include "YFeedHeaderLine.h"
#include "YLiveIcon.h"
#include "YLiveMgr.h"
#include "YPictureGuard.h"
#include "YSkinFiles.h"
#include "YUserInfo.h"
#include "YUserStampMgr.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPixmapCache>

namespace YRoomBadges {

// Maps a guild job id to a colour file. Jobs 5 and 100 share pink, and jobs 30 and 40 share white.
// Any other id returns an empty path, which scaledPicture turns into a null picture. Sex 1 picks
// the man cut and every other value the woman cut; for example, job 10 with sex 2 gives
// /waistcoat/bluewoman.png under the skin folder.
QString waistcoatPath(int unionJobId, int sex)
{
    QString colour;
    switch (unionJobId) {
    case 1: colour = QStringLiteral("purple"); break;
    case 2: colour = QStringLiteral("orange"); break;
    case 3: colour = QStringLiteral("yelow"); break;
    case 4: colour = QStringLiteral("red"); break;
    case 5:
    case 100: colour = QStringLiteral("pink"); break;
    case 10: colour = QStringLiteral("blue"); break;
    case 20: colour = QStringLiteral("green"); break;
    case 25: colour = QStringLiteral("reseda"); break;
    case 30:
    case 40: colour = QStringLiteral("white"); break;
    default: return QString();
    }
    const QString cut = sex == 1 ? QStringLiteral("man") : QStringLiteral("woman");
    return ySkinPath(QStringLiteral("/waistcoat/%1%2.png").arg(colour, cut));
}

// There is no range check here. A level without a file gives a path that fails to load, so the
// badge stays empty.
QString funLevelPath(int funLevel)
{
    return ySkinPath(QStringLiteral("/levels/funLevel/%1.png").arg(funLevel));
}

QString elided(const QString &name, const QFont &font, int width)
{
    // shownName is applied before measuring, so the width is that of the text actually displayed.
    return QFontMetrics(font).elidedText(shownName(name), Qt::ElideRight, width);
}

const char *const HeaderLook = "feedHeader";
const char *const FansClubLook = "feedFansClub";
const char *const ChatTextLook = "feedChatText";
const char *const EventTextLook = "feedEventText";
const char *const PrankTextLook = "feedPrankText";
const char *const SendFailedLook = "feedSendFailed";
const char *const ChatFailedLook = "feedChatFailed";

namespace {

const char *const WhiteLook = "feedWhite";
const char *const NameLook = "feedName";
const char *const VipNameLook = "feedVipName";
const char *const PrankNameLook = "feedPrankName";
const char *const VipLook = "feedVip";
const char *const StampLook = "feedStamp";
const char *const PrankStampLook = "feedPrankStamp";

// A picture label of a fixed size; a picture that does not load leaves it empty.
QLabel *pictureLabel(const QString &path, int width, int height)
{
    // The label is created without a parent; the layout it is added to takes it over. The fixed
    // size holds even when the picture is null.
    auto *label = new QLabel;
    label->setFixedSize(width, height);
    const QPixmap picture = scaledPicture(path, width, height);
    if (!picture.isNull())
        label->setPixmap(picture);
    return label;
}

QLabel *lookLabel(const char *look)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(look));
    return label;
}

} // namespace

QPixmap scaledPicture(const QString &path, int width, int height)
{
    // An empty or absent path returns null before the cache is consulted, so nothing is stored for
    // it.
    if (path.isEmpty())
        return QPixmap();
    // The file's time in the key: a picture replaced on disk is read again.
    const QFileInfo file(path);
    if (!file.exists())
        return QPixmap();
    // Badge pictures come at twice the size they are shown: on a scaled screen
    // they keep their detail instead of being shrunk and blown up again.
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a GUI application instance, the ratio falls back to 1.
    const qreal ratio = gui ? gui->devicePixelRatio() : 1.0;
    // The arguments fill %1 to %5 in order: width, height, file time, path, ratio. For example, a
    // 25x14 picture at ratio 2 gets the key feed:25x14@2:<msecs>:<path>. Keeping the ratio in the
    // key means a change of ratio scales the picture again.
    const QString key = QStringLiteral("feed:%1x%2@%5:%3:%4")
                            .arg(QString::number(width), QString::number(height),
                                 QString::number(file.lastModified().toMSecsSinceEpoch()), path,
                                 QString::number(ratio));
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    // Gift pictures and badge icons are downloaded files: only what passes the guard.
    const YPictureGuard::Result checked = YPictureGuard::decodeFile(path);
    if (!checked.accepted())
        return QPixmap();
    // The picture is scaled to device pixels, so 14x14 at ratio 1.5 becomes 21x21, and is then
    // tagged with the ratio so it paints at 14x14 logical pixels. Aspect ratio is ignored so the
    // picture fills the box exactly.
    picture = QPixmap::fromImage(checked.image)
                  .scaled(qRound(width * ratio), qRound(height * ratio), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, picture);
    return picture;
}

QString feedStyleSheet()
{
    // The sheet is built once on the first call as a function-local static. Each object name in it
    // must match one of the look constants above.
    static const QString sheet = QStringLiteral(
        "QLabel#feedHeader { color: rgba(255, 255, 255, 128); font-family: \"Microsoft YaHei\"; font-size: 12px; }\n"
        "QLabel#feedFansClub { background-color: #C800FF; border-radius: 2px; color: white; "
        "font-family: \"Microsoft YaHei\"; font-size: 10px; padding: 0 2px; }\n"
        "QLabel#feedChatText, QLabel#feedWhite { color: white; font-family: \"Microsoft YaHei\"; font-size: 14px; }\n"
        "QLabel#feedEventText { color: #FF9C00; font-family: \"Microsoft YaHei\"; font-size: 14px; }\n"
        "QLabel#feedPrankText { color: #9373FF; font-family: \"Microsoft YaHei\"; font-size: 14px; }\n"
        "QLabel#feedSendFailed { background-color: #FF3B30; border-radius: 2px; color: white; "
        "font-family: \"Microsoft YaHei\"; font-size: 10px; padding: 0 2px; }\n"
        "QLabel#feedChatFailed { color: rgba(255, 255, 255, 128); font-family: \"Microsoft YaHei\"; font-size: 14px; }\n"
        "QLabel#feedName { color: #FFFFFF; font-family: \"Microsoft YaHei\"; font-size: 14px; }\n"
        "QLabel#feedVipName { color: #FF2040; font-family: \"Microsoft YaHei\"; font-size: 14px; }\n"
        "QLabel#feedPrankName { color: #9373FF; font-family: \"Microsoft YaHei\"; font-size: 14px; }\n"
        "QLabel#feedVip { background-color: #FF003C; border-radius: 7px; color: white; "
        "font-family: \"Microsoft YaHei\"; font-size: 9px; font-weight: bold; }\n"
        "QLabel#feedStamp { background-color: #5998FF; border-radius: 7px; color: white; "
        "font-family: \"Microsoft YaHei\"; font-size: 10px; padding: 0 4px; }\n"
        "QLabel#feedPrankStamp { background-color: #5998FF; border-radius: 7px; color: white; "
        "font-family: \"Microsoft YaHei\"; }\n");
    return sheet;
}

QLabel *stampBadge(int stampId, Kind kind)
{
    // The stamp text is looked up by id in YUserStampMgr and set as plain text, so its characters
    // are not read as markup.
    QLabel *label = lookLabel(kind == Kind::Prank ? PrankStampLook : StampLook);
    label->setTextFormat(Qt::PlainText);
    label->setText(shownName(YUserStampMgr::instance()->stampName(stampId)));
    // 14 high for every kind: the 7 px corners need the full height, a label
    // of the text's own 13 px draws them square.
    label->setFixedHeight(StampHeight);
    // Prank stamps are centred with 3 px side margins. Other kinds align left and rely on the
    // sheet's 4 px padding.
    if (kind == Kind::Prank) {
        label->setContentsMargins(3, 0, 3, 0);
        label->setAlignment(Qt::AlignCenter);
    } else {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return label;
}

void addBadges(QLayout *layout, const YUserInfo &user, Kind kind, bool withStamp)
{
    // The waistcoat appears only on chat rows in a channel room. A job without a waistcoat still
    // adds an empty 14x14 label.
    if (kind == Kind::Chat && YLiveMgr::instance()->m_roomKind == YRoomKind::ChannelRoom)
        layout->addWidget(pictureLabel(waistcoatPath(user.unionJobId(), user.sex()), 14, 14));
    if (user.vipLevel() > 0) {
        QLabel *vip = lookLabel(VipLook);
        vip->setText(QStringLiteral("VIP"));
        vip->setFixedSize(26, 14);
        vip->setAlignment(Qt::AlignCenter);
        layout->addWidget(vip);
    }
    if (user.funLevel() > 0)
        layout->addWidget(pictureLabel(funLevelPath(user.funLevel()), 25, 14));
    if (user.liveLevel() > 0) {
        auto *icon = new YLiveIcon;
        icon->setLevel(user.liveLevel());
        layout->addWidget(icon);
    }
    if (withStamp && user.stampId() > 0)
        layout->addWidget(stampBadge(user.stampId(), kind));
}

void addBadges(YFeedHeaderLine *header, const YUserInfo &user, Kind kind, bool withStamp)
{
    // Unlike the layout version, a missing waistcoat is passed to the header as a null pixmap
    // together with its 14x14 size.
    if (kind == Kind::Chat && YLiveMgr::instance()->m_roomKind == YRoomKind::ChannelRoom)
        header->addPicture(scaledPicture(waistcoatPath(user.unionJobId(), user.sex()), 14, 14), QSize(14, 14));
    if (user.vipLevel() > 0)
        header->addText(VipLook, QStringLiteral("VIP"), QSize(26, 14), Qt::AlignCenter);
    if (user.funLevel() > 0)
        header->addPicture(scaledPicture(funLevelPath(user.funLevel()), 25, 14), QSize(25, 14));
    if (user.liveLevel() > 0)
        header->addLiveLevel(user.liveLevel());
    // The prank look's fixed height and margins belong to event lines only.
    if (withStamp && user.stampId() > 0 && kind != Kind::Prank)
        header->addText(StampLook, shownName(YUserStampMgr::instance()->stampName(user.stampId())),
                        QSize(-1, StampHeight));
}

QLabel *nameLabel(const YUserInfo &user, Kind kind)
{
    const char *plain = kind == Kind::Prank ? PrankNameLook : NameLook;
    // Any VIP level overrides the kind: a VIP member's name takes the VIP look even on prank
    // lines.
    QLabel *label = lookLabel(user.vipLevel() >= 1 ? VipNameLook : plain);
    label->setTextFormat(Qt::PlainText);
    label->setText(shownName(user.nikeName()));
    return label;
}

QLabel *whiteLabel(const QString &text)
{
    QLabel *label = lookLabel(WhiteLook);
    label->setText(text);
    return label;
}

} // namespace YRoomBadges
