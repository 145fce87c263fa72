#pragma once

#include <QSharedPointer>

// Managers are created on first use and kept in a static shared pointer. Each one
// that was ever created is remembered, so main can tear the rest down, newest first,
// while the application object still exists.
void registerSingletonTeardown(void (*destroy)(), bool (*exists)());
// Destroys every singleton still alive, newest first; repeats while a destructor
// brought another one back.
void destroyAllSingletons();
// How many registered singletons are alive now.
int liveSingletonCount();

// T befriends YSingleton<T> when its constructor is private.
template <typename T>
class YSingleton final
{
public:
    static T *instance()
    {
        QSharedPointer<T> &held = holder();
        if (!held) {
            held.reset(new T, &YSingleton::release);
            registerSingletonTeardown(&YSingleton::destroy, &YSingleton::exists);
        }
        return held.data();
    }
    static QSharedPointer<T> shared()
    {
        instance();
        return holder();
    }
    static bool exists() { return !holder().isNull(); }
    // The next instance() makes a fresh one.
    static void destroy()
    {
        // Moved out first so a destructor that asks for the instance sees none.
        QSharedPointer<T> old;
        old.swap(holder());
    }

private:
    // A member, so a class may keep its destructor private too.
    static void release(T *object) { delete object; }

    // Never destroyed by itself: an instance left at process exit must not be
    // deleted after the application object has gone.
    static QSharedPointer<T> &holder()
    {
        static QSharedPointer<T> *held = new QSharedPointer<T>;
        return *held;
    }
};
