#pragma once

#include <QObject>
#include <QString>

#include "QPromise.h"
#include "YSingleton.h"
#include "YantoLoginOut.h"

// The session manager: strings the sign-in together (platform server, live SDK,
// static tables, own record, table loading), signs out when the main window closes
// and renews the logon whenever the server says the session expired.
class YLoginOutMgr final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YLoginOutMgr)
    friend class YSingleton<YLoginOutMgr>;

public:
    static YLoginOutMgr *instance();
    static void destroyInstance();
    ~YLoginOutMgr() override;

    // Rejects with the first failing step's YantoPromiseError; the broadcast channel
    // is closed by then.
    QtPromise::QPromise<void> login(const QString &account, const QString &password);
    QtPromise::QPromise<void> logout();
    void clearSession();

    const YantoLoginOut &session() const { return m_loginOut; }

public slots:
    void sltReLogon();

private:
    YLoginOutMgr();

    YantoLoginOut m_loginOut;
};
