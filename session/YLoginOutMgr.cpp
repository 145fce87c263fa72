#include "YLoginOutMgr.h"

#include "YDataTableMgr.h"
#include "YLiveMgr.h"
#include "YModelMgr.h"
#include "YantoPromiseError.h"
#include "YantoServerBroadCast.h"
#include "YantoServerComm.h"

#include <QDebug>

using QtPromise::QPromise;

YLoginOutMgr *YLoginOutMgr::instance()
{
    return YSingleton<YLoginOutMgr>::instance();
}

void YLoginOutMgr::destroyInstance()
{
    YSingleton<YLoginOutMgr>::destroy();
}

YLoginOutMgr::YLoginOutMgr()
{
    connect(YantoServerComm::instance(), &YantoServerComm::sigSessionTimeLimit, this,
            &YLoginOutMgr::sltReLogon);
}

YLoginOutMgr::~YLoginOutMgr() = default;

QPromise<void> YLoginOutMgr::login(const QString &account, const QString &password)
{
    // Each step starts only when the one before has resolved; the first failure
    // skips the rest.
    return m_loginOut.login(account, password)
        .then([] {
            qInfo().noquote() << QStringLiteral("登录Yanto成功");
            qInfo().noquote() << QStringLiteral("登录LiveSDK");
            return YLiveMgr::instance()->loginLiveSdk();
        })
        .then([] {
            qInfo().noquote() << QStringLiteral("更新静态数据表");
            return YDataTableMgr::instance()->update();
        })
        .then([] { return YModelMgr::instance()->refreshSelf(); })
        .then([] { YDataTableMgr::instance()->loadAll(); })
        .fail([](const YantoPromiseError &error) {
            qWarning().noquote() << QStringLiteral("登录过程出现失败");
            YantoServerBroadCast::instance()->close();
            throw error;
        });
}

QPromise<void> YLoginOutMgr::logout()
{
    // Signed out, the channel has no session left to carry. A sign-out that failed
    // leaves the session, and so its channel, running.
    return m_loginOut.logout().then([] {
        YantoServerBroadCast::instance()->close();
        return YLiveMgr::instance()->logoutLiveSdk();
    });
}

void YLoginOutMgr::clearSession()
{
    m_loginOut.clearSession();
}

void YLoginOutMgr::sltReLogon()
{
    qDebug().noquote() << QStringLiteral("重试登录YantoServer");
    m_loginOut.relogon();
}
