#pragma once

#include "YLiveMgr.h"

// Tests put the engine in a room as its sequences would have left it, without running
// them; the program itself changes the engine's state only through its operations.
struct YLiveMgrTestPeer
{
    static YLiveMgr::State &state(YLiveMgr *engine) { return engine->m_state; }
};
