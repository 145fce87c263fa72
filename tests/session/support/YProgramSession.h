#pragma once

// The end of a test that signed in: signs out, then ends the singletons in the
// program's exit order.

#include "YDialogs.h"
#include "YLiveMgr.h"
#include "YLoginOutMgr.h"
#include "YantoLoginOut.h"
#include "YantoServerBroadCast.h"
#include "support/YClientSimFixture.h"

// The last of it: the dialog seam, the live SDK and the engine.
inline void endLiveEngine()
{
    setDialogHandler(nullptr);
    YLiveMgr::releaseLiveSdk();
    YLiveMgr::destroyInstance();
}

// A window test that signed in through the program's own session manager.
inline void endProgramSession()
{
    if (YLoginOutMgr::instance()->session().loggedIn())
        settle(YLoginOutMgr::instance()->logout());
    YantoServerBroadCast::instance()->close();
    YLoginOutMgr::destroyInstance();
    endLiveEngine();
}

// A test that signed in with a session of its own and went into the SDK's room.
inline void endSignedInSession(YantoLoginOut &session)
{
    YLiveMgr *engine = YLiveMgr::instance();
    settle(engine->quitSdkRoom());
    settle(engine->logoutLiveSdk());
    settle(session.logout());
    YantoServerBroadCast::instance()->close();
    endLiveEngine();
}
