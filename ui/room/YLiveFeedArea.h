#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "YLiveMgr.h"
#include "YProtoMsg.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;
class YFeedHeaderLine;
class YUserInfo;
class YWidgetListView;

// The window's two feeds: the room chat and the event feed under the video,
// with sending a chat message.
class YLiveFeedArea final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLiveFeedArea)

public:
    // The window's widgets this area draws in, filled from its form.
    struct Widgets
    {
        YWidgetListView *publicMsg = nullptr; // the event feed under the video
        YWidgetListView *liveRoomChat = nullptr;
        QTextEdit *editMsg = nullptr;
        QPushButton *sendMsg = nullptr;
        QLabel *todayPop = nullptr;
        QLabel *onLineNum = nullptr;
    };

    // Follows the send button and the engine's prank lines for its whole life;
    // chat lines, gifts and broadcasts are bound while a room is open.
    explicit YLiveFeedArea(const Widgets &widgets, QObject *parent = nullptr);
    ~YLiveFeedArea() override;

    // Limits of the two lists, in line widgets (a chat message takes two).
    static constexpr int ChatLimit = 110;
    static constexpr int EventLimit = 50;
    // The longest line that can be typed: a UTF-16 unit is at most three UTF-8
    // bytes, so any text of this length fits what the SDK room carries.
    static constexpr int MaxChatLength = YLiveMgr::MaxChatBytes / 3;

public slots:
    void sltSendGroupMsg();
    void sltNewLiveRoomMsg(QString senderId, int timeStamp, QString msg, QString fansClubName);
    void sltRecvBroadCast(int protoId, YProtoMsgPtr msg);
    void sltSendGiftBroadCast(YLiveMgr::SendGiftBroadCast gift);
    void sltSendOrRecvPrankMenu(QString userId);
    void sltSelectedPrankItem(QString userId, QString item);
    void addMicControlLine(bool controlled);

signals:
    // The prank list of a menu line's anchor has arrived and its menu is open.
    void sigPrankListFetched(QString userId, QStringList items);

private:
    struct ChatLine
    {
        QPointer<YFeedHeaderLine> header;
        QPointer<QLabel> text;
    };
    ChatLine addChatLine(const QString &senderId, int timeStamp, QString msg, const QString &fansClubName);
    static void markNotSent(const ChatLine &line, int status);
    void limitInput();
    void onEnterRoom(const YProtoMsg &msg);
    void onLeaveRoom(const YProtoMsg &msg);
    void onLiveScreen(const YProtoMsg &msg);
    void onStamp(const YProtoMsg &msg);
    void addEventLine(QWidget *line);
    void addPlainEventLine(const QString &text);
    void openPrankMenu(const QString &userId);

    QPointer<YWidgetListView> m_publicMsg;
    QPointer<YWidgetListView> m_chat;
    QPointer<QTextEdit> m_editMsg;
    QPointer<QPushButton> m_sendMsg;
    QPointer<QLabel> m_todayPop;
    QPointer<QLabel> m_onLineNum;
    int m_enterId = -1;
    int m_leaveId = -1;
    int m_screenId = -1;
    int m_stampId = -1;
    // Where the last edit of the message box went in, for cutting what went over.
    int m_editPosition = 0;
    int m_editAdded = 0;
};
