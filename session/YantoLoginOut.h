#pragma once

#include <QObject>
#include <QString>

#include "QPromise.h"

// The account's session with the platform server: "UserCmd.login" trades account and
// password for a user id and ticket, "UserCmd.logon" trades those for the session,
// "UserCmd.offline" ends it, and relogon() renews it after the server let it expire.
class YantoLoginOut final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YantoLoginOut)

public:
    explicit YantoLoginOut(QObject *parent = nullptr);
    ~YantoLoginOut() override;

    QtPromise::QPromise<void> login(const QString &account, const QString &password);
    // Rejects with ("LogoutError", 0) when signed out or when the server refuses.
    QtPromise::QPromise<void> logout();
    // Nobody waits for it; failures are dropped. One runs at a time: a call while
    // one is under way starts its own re-logon once that one has ended.
    void relogon();
    void clearSession();

    QString userId() const { return m_userId; }
    QString tlsSig() const { return m_tlsSig; }
    QString serverId() const { return m_serverId; }
    bool hasTicket() const { return !m_tickToken.isEmpty(); }
    bool loggedIn() const { return m_loggedIn; }

    // The password as the server expects it: MD5 of its UTF-8 bytes, upper-case hex.
    static QString passwordDigest(const QString &password);
    // The program file whose embedded FileVersion goes with the login; the running
    // program unless set.
    void setVersionSourcePath(const QString &path) { m_versionSourcePath = path; }

private:
    QString programVersion() const;
    void leaveStaleRoom(const QString &roomId);
    void reenterRoom(const QString &roomId);

    QString m_userId;
    QString m_tickToken;
    QString m_tlsSig;
    QString m_serverId;
    bool m_loggedIn = false;
    QString m_versionSourcePath;
    bool m_relogonRunning = false;
    int m_relogonsWaiting = 0;
};
