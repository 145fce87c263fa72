#pragma once

class YSimCore;
class YSimDispatch;

// Sign-in, sessions and what the client asks about users: "UserCmd.login",
// "UserCmd.logon", "UserCmd.offline", the heart beat, user details and the
// option lists.
class YSimAccounts final
{
public:
    explicit YSimAccounts(YSimCore &core) : m_core(core) {}
    void registerOn(YSimDispatch &dispatch);

private:
    YSimCore &m_core;
};
