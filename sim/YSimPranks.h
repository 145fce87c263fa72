#pragma once

#include "YSimEconomyStore.h"

#include <QString>

class YSimCore;
class YSimDispatch;
class YSimControl;

// Prank rounds: the anchor's menu of prank items, and, while a room's prank
// switch is on, the prank gifts (pranktype 1) and rescue gifts (pranktype 2)
// counted against each other and told to the room.
class YSimPranks final
{
public:
    explicit YSimPranks(YSimCore &core) : m_core(core) {}
    void registerOn(YSimDispatch &dispatch, YSimControl &control);

    // A gift sent in the room; counts when the round is on and it is a prank gift.
    void countGift(const QString &roomId, const YSimEconomyStore::Gift &gift, int count);
    void broadcastData(const QString &roomId);

private:
    YSimCore &m_core;
};
