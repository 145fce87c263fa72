#include "QPromise.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>

namespace QtPromise {
namespace detail {

namespace {

QEvent::Type callEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class CallEvent final : public QEvent
{
public:
    explicit CallEvent(std::function<void()> fn) : QEvent(callEventType()), m_fn(std::move(fn)) {}

    std::function<void()> m_fn;
};

// Lives in one thread; its posted events are that thread's pending handlers.
class Receiver final : public QObject
{
public:
    Receiver() = default;
    Q_DISABLE_COPY_MOVE(Receiver)

    bool event(QEvent* e) override
    {
        if (e->type() != callEventType())
            return QObject::event(e);
        // Handlers never throw here: every rejection is caught where it is raised.
        std::function<void()> fn = std::move(static_cast<CallEvent*>(e)->m_fn);
        fn();
        return true;
    }
};

} // namespace

class ThreadContext
{
public:
    std::mutex mutex;
    QObject* receiver = nullptr;
};

namespace {

void tearDown(const ThreadContextPtr& ctx)
{
    QObject* receiver = nullptr;
    {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        std::swap(receiver, ctx->receiver);
    }
    // Outside the lock: dropping queued handlers may release captures that post again.
    delete receiver;
}

struct ThreadHolder
{
    ThreadContextPtr ctx;
    QCoreApplication* app = nullptr;

    ThreadHolder() = default;
    ThreadHolder(const ThreadHolder&) = delete;
    ThreadHolder& operator=(const ThreadHolder&) = delete;
    ~ThreadHolder()
    {
        if (ctx)
            tearDown(ctx);
    }
};

ThreadHolder& holder()
{
    thread_local ThreadHolder h;
    return h;
}

// The application drops the main thread's queued events under its own lock when it is
// destroyed; release ours before that, while the application still exists.
void tearDownAtAppExit()
{
    ThreadHolder& h = holder();
    if (h.ctx) {
        tearDown(h.ctx);
        h.ctx.reset();
    }
    h.app = nullptr;
}

} // namespace

ThreadContextPtr currentThreadContext()
{
    ThreadHolder& h = holder();
    if (!h.ctx) {
        h.ctx = std::make_shared<ThreadContext>();
        h.ctx->receiver = new Receiver;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app && h.app != app && QThread::currentThread() == app->thread()) {
        h.app = app;
        qAddPostRoutine(&tearDownAtAppExit);
    }
    return h.ctx;
}

bool post(const ThreadContextPtr& ctx, std::function<void()> fn)
{
    std::unique_lock<std::mutex> lock(ctx->mutex);
    if (!ctx->receiver) {
        lock.unlock();
        return false; // fn dies here, outside the lock
    }
    QCoreApplication::postEvent(ctx->receiver, new CallEvent(std::move(fn)));
    return true;
}

void waitFor(const std::function<void(std::function<void()>)>& attach)
{
    // Constructed first so that a thread without one gets an event dispatcher.
    QEventLoop loop;
    const QPointer<QEventLoop> guard(&loop);
    const auto ran = std::make_shared<bool>(false);
    attach([guard, ran]() {
        *ran = true;
        if (guard)
            guard->quit();
    });
    // exec() also ends, and from then on returns at once, when the application is
    // quitting; waiting on in a loop of exec() would then spin without ever running the
    // handler. Keep processing events, sleeping until each next one, until settled.
    loop.exec();
    while (!*ran)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace detail
} // namespace QtPromise
