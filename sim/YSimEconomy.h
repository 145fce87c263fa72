#pragma once

#include "YSimUnit.h"

class YSimCore;
class YSimDispatch;
class YSimControl;

// Money and what it buys: the bag, gifts paid in diamonds (game gifts in
// ingots) or from the bag, and stamps. Every change of a balance is one
// transaction in the store, which never lets a balance go below zero.
class YSimEconomy final
{
public:
    static constexpr int kMaxGiftCount = 9999;

    explicit YSimEconomy(YSimCore &core) : m_core(core) {}
    void registerOn(YSimDispatch &dispatch, YSimControl &control);

private:
    YSimCore &m_core;
};
