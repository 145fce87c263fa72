/*
 * Stands in for the live window for the room areas. It builds three columns of widgets under the
 * object names the window uses, puts the engine's member model and a member delegate on the list
 * view, and passes the widget pointers to YLiveFeedArea and YLiveQueueArea through their Widgets
 * structs. The areas are deleted before the widgets they use. The feed is tied to engine signals
 * only when a test calls connectEngine. The widgets are public, so tests can reach them directly.
 */
#pragma once

// A small stand-in for the live window: only the widgets the room areas work
// on, under the names the window gives them, and the areas built on it.

#include "YConnMicUserAvatars.h"
#include "YLiveFeedArea.h"
#include "YLiveMgr.h"
#include "YLiveQueueArea.h"
#include "YLiveRoomMemberDelegate.h"
#include "YRoomWiring.h"
#include "YWidgetListView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

class YRoomTestHost final : public QWidget
{
public:
    YRoomTestHost()
    {
        setObjectName(QStringLiteral("YLivePanel"));
        // The selectors rely on the object names given below and on the caption property that
        // caption() sets.
        setStyleSheet(QStringLiteral("#YLivePanel { background-color: rgb(39, 22, 70); }"
                                     "QLabel#label_todayPop, QLabel#label_onLineNum, QLabel#label_liveListCount,"
                                     " QLabel#label_micListCount, QLabel[caption=\"true\"] { color: white; }"
                                     "QPushButton { color: white; background-color: #3355FF; border: none;"
                                     " border-radius: 11px; padding: 3px 10px; }"
                                     "QTextEdit, QListView, QScrollArea, #widget_micListCantainer {"
                                     " background: transparent; color: white; border: none; }"
                                     "QTextEdit { background-color: rgba(255, 255, 255, 20); }"));
        resize(1000, 640);
        // The three columns stretch in the ratio 2:4:3.
        auto *columns = new QHBoxLayout(this);

        auto *left = new QVBoxLayout;
        left->addWidget(caption(window("主播麦序")));
        label_liveListCount = named<QLabel>(QStringLiteral("label_liveListCount"), left);
        pushButton_unionLiveButton = named<QPushButton>(QStringLiteral("pushButton_unionLiveButton"), left);
        widget_liveOrderList = named<YWidgetListView>(QStringLiteral("widget_liveOrderList"), left);
        left->addWidget(caption(window("在线观众")));
        label_onLineNum = named<QLabel>(QStringLiteral("label_onLineNum"), left);
        listView_members = named<QListView>(QStringLiteral("listView_members"), left);
        columns->addLayout(left, 2);

        auto *middle = new QVBoxLayout;
        avatars = named<YConnMicUserAvatars>(QStringLiteral("widget_connMicUserAvatars"), middle);
        avatars->setFixedWidth(60);
        label_todayPop = named<QLabel>(QStringLiteral("label_todayPop"), middle);
        widget_publicMsg = named<YWidgetListView>(QStringLiteral("widget_publicMsg"), middle);
        columns->addLayout(middle, 4);

        auto *right = new QVBoxLayout;
        right->addWidget(caption(window("连麦申请")));
        label_micListCount = named<QLabel>(QStringLiteral("label_micListCount"), right);
        scrollArea_micList = named<QScrollArea>(QStringLiteral("scrollArea_micList"), right);
        scrollArea_micList->setWidgetResizable(true);
        // Created without a parent. setWidget hands it to the scroll area, which then owns it.
        widget_micListCantainer = new QWidget;
        widget_micListCantainer->setObjectName(QStringLiteral("widget_micListCantainer"));
        scrollArea_micList->setWidget(widget_micListCantainer);
        auto *buttons = new QHBoxLayout;
        // The buttons are created in a fixed order. The captions and the queue area's button slots
        // below pick them by index 0 to 3.
        for (const char *name : {"pushButton_openAudMic", "pushButton_closeAudMic", "pushButton_disMicAud",
                                 "pushButton_timeAddAud"}) {
            auto *button = new QPushButton(this);
            button->setObjectName(QLatin1String(name));
            buttons->addWidget(button);
            micButtons << button;
        }
        micButtons[0]->setText(window("开麦"));
        micButtons[1]->setText(window("闭麦"));
        micButtons[2]->setText(window("下麦"));
        micButtons[3]->setText(window("加时"));
        right->addLayout(buttons);
        widget_liveRoomChat = named<YWidgetListView>(QStringLiteral("widget_liveRoomChat"), right);
        textEdit_editMsg = named<QTextEdit>(QStringLiteral("textEdit_editMsg"), right);
        textEdit_editMsg->setFixedHeight(50);
        pushButton_sendMsg = named<QPushButton>(QStringLiteral("pushButton_sendMsg"), right);
        pushButton_sendMsg->setText(window("发送"));
        columns->addLayout(right, 3);

        listView_members->setModel(YLiveMgr::instance()->memberItemModel());
        // Made after the view, so the view goes first.
        delegate = new YLiveRoomMemberDelegate(this);
        listView_members->setItemDelegate(delegate);
        YLiveFeedArea::Widgets feedWidgets;
        feedWidgets.publicMsg = widget_publicMsg;
        feedWidgets.liveRoomChat = widget_liveRoomChat;
        feedWidgets.editMsg = textEdit_editMsg;
        feedWidgets.sendMsg = pushButton_sendMsg;
        feedWidgets.todayPop = label_todayPop;
        feedWidgets.onLineNum = label_onLineNum;
        // Both areas are parented to the host but are also deleted in the destructor, while the
        // widgets they hold still exist.
        feed = new YLiveFeedArea(feedWidgets, this);
        YLiveQueueArea::Widgets queueWidgets;
        queueWidgets.liveOrderList = widget_liveOrderList;
        queueWidgets.liveListCount = label_liveListCount;
        queueWidgets.unionLiveButton = pushButton_unionLiveButton;
        queueWidgets.micListCantainer = widget_micListCantainer;
        queueWidgets.micListCount = label_micListCount;
        queueWidgets.openAudMic = micButtons[0];
        queueWidgets.closeAudMic = micButtons[1];
        queueWidgets.disMicAud = micButtons[2];
        queueWidgets.timeAddAud = micButtons[3];
        queueWidgets.avatars = avatars;
        queue = new YLiveQueueArea(queueWidgets, this);
    }

    // As the window: the areas go before the widgets they work on.
    ~YRoomTestHost() override
    {
        // Deleting a QObject child removes it from its parent's children, so the base destructor
        // does not delete it a second time.
        delete queue;
        delete feed;
    }

    // The feed's engine signals, as the window connects them while a room is open.
    void connectEngine() { YRoomWiring::connectFeed(YLiveMgr::instance(), feed); }

    YWidgetListView *widget_publicMsg = nullptr;
    YWidgetListView *widget_liveRoomChat = nullptr;
    YWidgetListView *widget_liveOrderList = nullptr;
    QTextEdit *textEdit_editMsg = nullptr;
    QPushButton *pushButton_sendMsg = nullptr;
    QPushButton *pushButton_unionLiveButton = nullptr;
    QLabel *label_todayPop = nullptr;
    QLabel *label_onLineNum = nullptr;
    QLabel *label_liveListCount = nullptr;
    QLabel *label_micListCount = nullptr;
    QScrollArea *scrollArea_micList = nullptr;
    QWidget *widget_micListCantainer = nullptr;
    QListView *listView_members = nullptr;
    QList<QPushButton *> micButtons; // open, close, disconnect, add time
    YConnMicUserAvatars *avatars = nullptr;
    YLiveRoomMemberDelegate *delegate = nullptr;
    YLiveFeedArea *feed = nullptr;
    YLiveQueueArea *queue = nullptr;

private:
    // Creates a T owned by the host, names it and appends it to the layout. The call order
    // therefore sets the order top to bottom.
    template <typename T>
    T *named(const QString &name, QBoxLayout *layout)
    {
        auto *widget = new T(this);
        widget->setObjectName(name);
        layout->addWidget(widget);
        return widget;
    }
    // The window's own captions, so the host speaks the chosen language too.
    static QString window(const char *text) { return QCoreApplication::translate("YLivePanel", text); }
    // The caption property matches the QLabel[caption="true"] selector, so captions are drawn in
    // white.
    QLabel *caption(const QString &text)
    {
        auto *label = new QLabel(text, this);
        label->setProperty("caption", true);
        return label;
    }
};
