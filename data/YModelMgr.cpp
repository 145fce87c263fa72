#include "YModelMgr.h"

#include "YGlobalConfig.h"

namespace {
YModelMgr *g_instance = nullptr;
}

YModelMgr *YModelMgr::instance()
{
    if (!g_instance)
        g_instance = new YModelMgr;
    return g_instance;
}

void YModelMgr::destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

QtPromise::QPromise<void> YModelMgr::refreshSelf()
{
    const QString userId = YGlobalConfig::instance()->value(QStringLiteral("userid"));
    m_self.setUserId(userId);
    return m_self.fetchDetail(userId);
}
