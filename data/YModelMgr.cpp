/*
 * Singleton holder of the signed-in user's record; refreshSelf points it at the configured user id
 * and returns the detail fetch's promise.
 */
#include "YModelMgr.h"
#include "YSingleton.h"

#include "YGlobalConfig.h"

YModelMgr *YModelMgr::instance()
{
    return YSingleton<YModelMgr>::instance();
}

void YModelMgr::destroyInstance()
{
    YSingleton<YModelMgr>::destroy();
}

QtPromise::QPromise<void> YModelMgr::refreshSelf()
{
    const QString userId = YGlobalConfig::instance()->value(QStringLiteral("userid"));
    m_self.setUserId(userId);
    return m_self.fetchDetail(userId);
}
