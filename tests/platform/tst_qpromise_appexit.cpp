// Handlers still queued when the application object goes away must be dropped
// without hanging, even when dropping them posts events; a new application must
// then get working promises again. Needs its own main, hence no QTest fixture.

#include "QPromise.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdio>
#include <memory>

namespace {

// Its destruction posts an event, as a deleteLater in a captured object would.
struct PostsOnDestroy
{
    QObject* target;
    ~PostsOnDestroy() { target->deleteLater(); }
};

int fail(const char* what)
{
    std::fprintf(stderr, "FAIL: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    bool ran = false;
    std::weak_ptr<PostsOnDestroy> weak;
    auto* target = new QObject;
    {
        QCoreApplication app(argc, argv);
        auto guard = std::make_shared<PostsOnDestroy>(PostsOnDestroy{target});
        weak = guard;
        QtPromise::QPromise<int>::resolve(1).then([guard, &ran]() { ran = true; });
        guard.reset();
        // app is destroyed here with the handler still queued
    }
    if (ran)
        return fail("handler ran without an event loop");
    if (!weak.expired())
        return fail("queued handler was not released with the application");

    int argc2 = argc;
    QCoreApplication again(argc2, argv);
    QPointer<QObject> pending(target); // its deleteLater went to the old application
    int value = 0;
    QtPromise::QPromise<int>::resolve(7).then([&value](int v) { value = v; }).wait();
    if (value != 7)
        return fail("promises do not work under a second application");
    delete pending.data();
    std::puts("PASS");
    return 0;
}
