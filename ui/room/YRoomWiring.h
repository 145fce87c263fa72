#pragma once

// How the feeds are bound to the engine while a room is open, as one list. The
// window passes itself (its slots hand on to the feed area); the room tests'
// stand-in window passes the feed area, which has slots of the same names. So a
// binding lost here fails those tests and not only the window. Everything an
// area follows for its whole life it binds itself.

#include "YLiveMgr.h"

#include <QList>
#include <QMetaObject>

// A class, not a namespace, so the window can let it reach its own slots.
class YRoomWiring final
{
public:
    // Chat lines and gifts. The caller drops them on leaving.
    template <typename Receiver>
    static QList<QMetaObject::Connection> connectFeed(YLiveMgr *live, Receiver *to)
    {
        return {QObject::connect(live, &YLiveMgr::sigRecvLiveRoomMsg, to, &Receiver::sltNewLiveRoomMsg),
                QObject::connect(live, &YLiveMgr::sigSendGiftBroadCast, to, &Receiver::sltSendGiftBroadCast)};
    }
};
