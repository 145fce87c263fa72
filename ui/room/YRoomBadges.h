#pragma once

#include <QPixmap>
#include <QString>

#include "YShownText.h"

class QFont;
class QLabel;
class QLayout;
class QWidget;
class YFeedHeaderLine;
class YUserInfo;

// Pieces shared by the feed lines, the queue rows and the member list.
namespace YRoomBadges {

// The waistcoat picture of a guild job and sex under the skin folder; empty
// for a job without one.
QString waistcoatPath(int unionJobId, int sex);
QString funLevelPath(int funLevel);

// The nick name as shown (shownName below), cut at the right to the width, in
// the given font.
QString elided(const QString &name, const QFont &font, int width);

using YShownText::shownText;
using YShownText::shownName;
using YShownText::isolated;

// How a badge row is dressed.
enum class Kind { Chat, Event, Prank };

// Appends the user's badges to the layout: waistcoat (chat in a guild room),
// VIP, fun level, live level, stamp.
void addBadges(QLayout *layout, const YUserInfo &user, Kind kind, bool withStamp = true);
// The same badges drawn on a chat header, in the same order and looks.
void addBadges(YFeedHeaderLine *header, const YUserInfo &user, Kind kind, bool withStamp = true);
// The nick name label of an event or prank line.
QLabel *nameLabel(const YUserInfo &user, Kind kind);
// A white 14 px text label of an event line.
QLabel *whiteLabel(const QString &text);
QLabel *stampBadge(int stampId, Kind kind);
// The height of a stamp badge, as of the VIP badge beside it.
constexpr int StampHeight = 14;

// The picture at the path scaled to the size, kept in the pixmap cache so a
// busy feed does not read and scale the same file for every line. Null when
// the file does not load (not remembered: it may arrive later).
QPixmap scaledPicture(const QString &path, int width, int height);

// Looks of the feed lines' labels, by object name. Set once on the list that
// holds the lines: a style sheet per label is parsed and polished per widget.
QString feedStyleSheet();
// Names of the label looks in feedStyleSheet().
extern const char *const HeaderLook;    // grey small header text of a chat message
extern const char *const FansClubLook;  // purple fan club tag
extern const char *const ChatTextLook;  // white text of a chat message
extern const char *const EventTextLook; // orange plain event line
extern const char *const PrankTextLook; // violet prank choice
extern const char *const SendFailedLook; // red tag on a chat line that was not sent
extern const char *const ChatFailedLook; // dimmed text of that line

} // namespace YRoomBadges
