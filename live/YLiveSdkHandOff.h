#pragma once

#include <QMetaObject>
#include <QString>

#include <atomic>
#include <utility>

#include "YLiveMgr.h"
#include "iLiveMessage.h"

namespace ylive {

// The engine the SDK's callbacks report to; set by its constructor, cleared by its
// destructor.
std::atomic<YLiveMgr *> &engineForCallbacks();

// The SDK calls back on its own threads while everything the engine owns lives on the
// GUI thread and has no locks. So a callback only copies its arguments and queues the
// work to the engine's thread; fn runs there, later, with the engine.
template <typename F>
void onEngineThread(F &&fn)
{
    YLiveMgr *engine = engineForCallbacks().load();
    if (!engine)
        return;
    QMetaObject::invokeMethod(
        engine, [engine, fn = std::forward<F>(fn)]() { fn(engine); },
        Qt::QueuedConnection);
}

// The chat-message callback registered at start-up.
void onSdkMessage(const ilive::Message &message, void *data);

// A quit-room error: "not in a room" counts as quit.
void quitRoomFailed(YLiveMgr *engine, int code, const QString &desc);
// The SDK's quitRoom with the engine's callbacks, not awaited.
void sdkQuitRoom(YLiveMgr *engine);

} // namespace ylive
