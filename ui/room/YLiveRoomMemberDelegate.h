#pragma once

#include <QMenu>
#include <QStyledItemDelegate>

class QAction;

// Draws a row of the room's member list (waistcoat, nick name, fun level,
// stamp) and gives the member's right-click menu: profile, receiver of a gift
// or stamp, mute or unmute, kick for a while. The menu opens only after the
// server has said whether the member is muted.
class YLiveRoomMemberDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveRoomMemberDelegate)

public:
    explicit YLiveRoomMemberDelegate(QObject *parent = nullptr);
    ~YLiveRoomMemberDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Runs the menu where the last right click was and carries out the choice.
    void showMemberMenu(const QString &userId);

    QMenu *memberMenu() { return &menu; }
    QAction *muteMenuAction() const { return muteAction; }

    bool memberMenuOpen() const { return m_menuOpen; }

private:
    static void carryOut(const QString &userId, const QString &choice);

    QMenu menu;
    QAction *muteAction = nullptr;
    bool m_menuOpen = false;
};
