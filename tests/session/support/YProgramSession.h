#pragma once

// The end of a window test that signed in through the program's own session
// manager: signs out, then ends the singletons in the program's exit order.

#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YLoginOutMgr.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"

inline void endProgramSession()
{
    if (YLoginOutMgr::instance()->session().loggedIn())
        settle(YLoginOutMgr::instance()->logout());
    YantoServerBroadCast::instance()->close();
    YLoginOutMgr::destroyInstance();
    setDialogHandler(nullptr);
    YLiveMgr::releaseLiveSdk();
    YLiveMgr::destroyInstance();
}
