#include "YRoomBadges.h"

#include "YLiveIcon.h"
#include "YLiveMgr.h"
#include "YSkinFiles.h"
#include "YUserInfo.h"
#include "YUserStampMgr.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPixmap>

namespace YRoomBadges {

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

QString funLevelPath(int funLevel)
{
    return ySkinPath(QStringLiteral("/levels/funLevel/%1.png").arg(funLevel));
}

QString elided(const QString &name, const QFont &font, int width)
{
    return QFontMetrics(font).elidedText(name, Qt::ElideRight, width);
}

namespace {

// A picture label of a fixed size; a picture that does not load leaves it empty.
QLabel *pictureLabel(const QString &path, int width, int height)
{
    auto *label = new QLabel;
    label->setFixedSize(width, height);
    QPixmap picture;
    if (!path.isEmpty() && picture.load(path))
        label->setPixmap(picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return label;
}

} // namespace

QLabel *stampBadge(int stampId, Kind kind)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(YUserStampMgr::instance()->stampName(stampId));
    if (kind == Kind::Prank) {
        label->setFixedHeight(14);
        label->setContentsMargins(3, 0, 3, 0);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("background-color: #5998FF; border-radius: 7px; color: white; "
                                            "font-family: \"Microsoft YaHei\";"));
    } else {
        label->setStyleSheet(QStringLiteral("background-color: #5998FF; border-radius: 7px; color: white; "
                                            "font-family: \"Microsoft YaHei\"; font-size: 10px; padding: 0 4px;"));
    }
    return label;
}

void addBadges(QLayout *layout, const YUserInfo &user, Kind kind, bool withStamp)
{
    if (kind == Kind::Chat && YLiveMgr::instance()->m_roomKind == 2)
        layout->addWidget(pictureLabel(waistcoatPath(user.unionJobId(), user.sex()), 14, 14));
    if (user.vipLevel() > 0) {
        auto *vip = new QLabel(QStringLiteral("VIP"));
        vip->setFixedSize(26, 14);
        vip->setAlignment(Qt::AlignCenter);
        vip->setStyleSheet(QStringLiteral("background-color: #FF003C; border-radius: 7px; color: white; "
                                          "font-family: \"Microsoft YaHei\"; font-size: 9px; font-weight: bold;"));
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

QLabel *nameLabel(const YUserInfo &user, Kind kind)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(user.nikeName());
    const QString plain = kind == Kind::Prank ? QStringLiteral("#9373FF") : QStringLiteral("#FFFFFF");
    const QString colour = user.vipLevel() >= 1 ? QStringLiteral("#FF2040") : plain;
    label->setStyleSheet(QStringLiteral("color: %1; font-family: \"Microsoft YaHei\"; font-size: 14px;").arg(colour));
    return label;
}

QLabel *whiteLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: white; font-family: \"Microsoft YaHei\"; font-size: 14px;"));
    return label;
}

} // namespace YRoomBadges
