/*
 * Keeps the process's one SDK instance: GetILive creates it lazily under a mutex, and a Qt post
 * routine destroys it when the application object goes away.
 */
#include "YLiveSdk.h"

#include <QCoreApplication>

#include <mutex>

namespace {

std::mutex g_mutex;
YLiveSdk *g_sdk = nullptr;
// Set after the first lookup, so a disabled or Qt-less start is not retried. destroySdk clears it,
// so a later call may create a new instance.
bool g_resolved = false;

void destroySdk()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_sdk;
    g_sdk = nullptr;
    g_resolved = false;
}

} // namespace

ilive::iLive *GetILive()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_resolved) {
        g_resolved = true;
        const YLiveSdkSettings settings = YLiveSdkSettings::load(YLiveSdkSettings::defaultPath());
        // Without an application object no instance is made, and GetILive keeps returning null.
        if (!settings.disabled && QCoreApplication::instance()) {
            g_sdk = new YLiveSdk(settings);
            // Its thread must end while Qt is still there.
            qAddPostRoutine(destroySdk);
        }
    }
    return g_sdk;
}
