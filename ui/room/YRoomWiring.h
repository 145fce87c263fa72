#pragma once

// How the window binds itself to the engine and to its send button, as one list.
// The window passes itself (its slots hand on to the room areas); the room
// tests' stand-in window passes the areas, which have slots of the same names.
// So a binding lost here fails those tests and not only the window.

#include "YLiveMgr.h"

#include <QAbstractButton>
#include <QList>
#include <QMetaObject>

// A class, not a namespace, so the window can let it reach its own slots.
class YRoomWiring final
{
public:
    // For the window's whole life: the queues, seats and links.
    template <typename Receiver>
    static void connectQueue(YLiveMgr *live, Receiver *to)
    {
        QObject::connect(live, &YLiveMgr::sigMicListUpdated, to, &Receiver::sltMicListUpdated);
        QObject::connect(live, &YLiveMgr::sigLiveListUpdated, to, &Receiver::sltLiveListUpdated);
        QObject::connect(live, &YLiveMgr::sigAudienceUpMicSuccess, to, &Receiver::sltAudienceUpMicSuccess);
        QObject::connect(live, &YLiveMgr::sigAudienceDownMicSuccess, to, &Receiver::sltAudienceDownMicSuccess);
        QObject::connect(live, &YLiveMgr::sigHosterUpMicSuccess, to, &Receiver::sltHosterUpMicSuccess);
        QObject::connect(live, &YLiveMgr::sigHosterDownMicSuccess, to, &Receiver::sltHosterDownMicSuccess);
    }

    // For the window's whole life: the prank menu lines.
    template <typename Receiver>
    static void connectPrank(YLiveMgr *live, Receiver *to)
    {
        QObject::connect(live, &YLiveMgr::sigSendOrRecvPrankMenu, to, &Receiver::sltSendOrRecvPrankMenu);
        QObject::connect(live, &YLiveMgr::sigSelectedPrankItem, to, &Receiver::sltSelectedPrankItem);
    }

    // While a room is open: chat lines and gifts. The caller drops them on leaving.
    template <typename Receiver>
    static QList<QMetaObject::Connection> connectFeed(YLiveMgr *live, Receiver *to)
    {
        return {QObject::connect(live, &YLiveMgr::sigRecvLiveRoomMsg, to, &Receiver::sltNewLiveRoomMsg),
                QObject::connect(live, &YLiveMgr::sigSendGiftBroadCast, to, &Receiver::sltSendGiftBroadCast)};
    }

    // Queued: Return clicks the button and then still reaches the edit; the send
    // reads and clears the edit after that.
    template <typename Receiver>
    static void connectSend(QAbstractButton *send, Receiver *to)
    {
        QObject::connect(send, &QAbstractButton::clicked, to, &Receiver::sltSendGroupMsg, Qt::QueuedConnection);
    }
};
