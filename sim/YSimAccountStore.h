#pragma once

#include "YSimStorePart.h"
#include "YSimUser.h"

#include <QString>

#include <optional>

struct YSimDemoUser;

struct YSimSignin
{
    QString userId;
    qint64 sessionExpiresMs = 0; // 0: no logon yet
    bool ended = false;
};

// Accounts and sessions: users, their friends, sign-in tickets and sessions.
// Tickets and session ids are kept hashed, passwords salted and hashed.
class YSimAccountStore final : public YSimStorePart
{
public:
    using YSimStorePart::YSimStorePart;

    std::optional<YSimUser> userByLogin(const QString &accountOrPhone);
    std::optional<YSimUser> user(const QString &userId);
    bool checkPassword(const QString &userId, const QString &md5Hex);
    int friendCount(const QString &userId);
    // Within the caller's transaction; ifAbsent leaves an existing account as it is.
    bool addUser(const YSimDemoUser &user, bool ifAbsent, QString *error);

    QString createSignin(const QString &userId);
    std::optional<YSimSignin> signin(const QString &userId, const QString &ticket);
    // Starts or renews the sign-in's session; returns the new session id.
    QString startSession(const QString &ticket, qint64 expiresMs);
    std::optional<YSimSignin> sessionUser(const QString &sessionId, QString *userId);
    bool endSession(const QString &sessionId);
    int expireSessions(const QString &userId); // empty: everybody's
    // Sign-ins of the user not signed out whose session has not run out.
    int openSessions(const QString &userId);
    // Not signed out, and the session (after "UserCmd.logon") has not run out.
    bool sessionLive(const QString &userId, const QString &ticket);
};
