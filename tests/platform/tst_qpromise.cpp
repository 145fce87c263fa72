/*
 * Qt Test suite for QtPromise's QPromise: typed then/fail/finally chains, adoption of returned
 * promises, catch-like matching of error types, settling once, thread of handler execution,
 * QtPromise::all, and release of handler captures. valueOf and errorOf attach handlers and call
 * wait(), turning the outcome into an optional. Deferred keeps the resolver and rejecter an
 * executor receives so a test can settle the promise later. Handlers run asynchronously, so tests
 * call wait() or processEvents() before checking their side effects.
 */
#include "QPromise.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using QtPromise::QPromise;
using QtPromise::QPromiseReject;
using QtPromise::QPromiseResolve;

namespace {

// Plain non-exception error type, used to check that a rejection reason reaches a handler with its
// fields intact.
struct AppError
{
    QString text;
    int status = 0;
};

struct BaseError
{
    int code = 0;
};
// Rejected with a DerivedError, a fail handler for BaseError must still match, as a catch clause
// would.
struct DerivedError : BaseError
{
};

// Settles the chain and returns the value, or nothing when it was rejected.
template <typename T>
std::optional<T> valueOf(const QPromise<T>& p)
{
    std::optional<T> out;
    // The empty rejection handler swallows any error, so wait() returns normally and out stays
    // empty.
    p.then([&out](const T& v) { out = v; }, []() {}).wait();
    return out;
}

// Settles the chain and returns the error when it is an E, else nothing.
template <typename E, typename T>
std::optional<E> errorOf(const QPromise<T>& p)
{
    std::optional<E> out;
    // A void promise's fulfil handler takes no argument, hence the two branches; the trailing
    // fail() settles errors that are not an E so wait() ends either way.
    auto onError = [&out](const E& e) { out = e; };
    if constexpr (std::is_void_v<T>)
        p.then([]() {}, onError).fail([]() {}).wait();
    else
        p.then([](const T&) {}, onError).fail([]() {}).wait();
    return out;
}

// A promise the test settles by hand.
template <typename T>
class Deferred
{
public:
    // The tests call resolve() right after construction, so the executor has to have stored both
    // functions by then.
    Deferred()
        : promise([this](const QPromiseResolve<T>& resolve, const QPromiseReject<T>& reject) {
              m_resolve.emplace(resolve);
              m_reject.emplace(reject);
          })
    {
    }
    // The executor captured this, so a copy would call into the original's optionals.
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

    void resolve(T value) const { (*m_resolve)(std::move(value)); }
    template <typename E>
    void reject(E error) const
    {
        (*m_reject)(std::move(error));
    }

private:
    // These members are declared before promise, so they are constructed empty before the executor
    // in promise's initializer writes into them.
    std::optional<QPromiseResolve<T>> m_resolve;
    std::optional<QPromiseReject<T>> m_reject;

public:
    const QPromise<T> promise;
};

using Raise = std::function<void(const QPromiseReject<QString>&)>;

// Empty type whose shared_ptr, watched through a weak_ptr, shows when handler captures are
// destroyed.
struct Probe
{
};

} // namespace

// Registers Raise so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Raise)

class TestQPromise final : public QObject
{
    Q_OBJECT

private slots:
    void chainsFollowHandlerTypes();
    void returnedPromiseIsAdopted_data();
    void returnedPromiseIsAdopted();
    void typedFailMatchesLikeCatch_data();
    void typedFailMatchesLikeCatch();
    void errorPassesThroughUnchanged();
    void handlerErrorsReject();
    void voidChains();
    void finallyKeepsOrReplacesOutcome_data();
    void finallyKeepsOrReplacesOutcome();
    void handlersRunLaterInAttachOrder();
    void handlersRunOnAttachingThread();
    void settlesOnce();
    void concurrentSettleIsSafe();
    void copiesShareState();
    void selfResolutionRejects();
    void allGathersInOrder();
    void allRejectsEarlyAndHandlesEmpty();
    void handlersAreReleased();
    void threadWithoutEventLoop();
};

void TestQPromise::chainsFollowHandlerTypes()
{
    const auto p = QPromise<int>::resolve(20)
                       .then([](int v) { return v + 1; })                    // by value
                       .then([](const int& v) { return QString::number(v); }) // by const ref
                       .then([](QString& s) { return s.append('!'); })       // by non-const ref (a copy)
                       .then([](const QString& s) { return s.size(); })
                       .then([]() { return QStringLiteral("no argument"); }); // value ignored
    // Each then() takes its result type from the handler's return type; the last handler returns a
    // QString.
    static_assert(std::is_same_v<std::decay_t<decltype(p)>, QPromise<QString>>);
    QCOMPARE(valueOf(p), std::optional<QString>(QStringLiteral("no argument")));

    // Each step sees the previous one's result.
    QStringList seen;
    // 3 is doubled to 6, then turned into "12".
    QPromise<int>::resolve(3)
        .then([&](int v) { seen << QString::number(v); return v * 2; })
        .then([&](int v) { seen << QString::number(v); return QString::number(v * 2); })
        .then([&](const QString& s) { seen << s; })
        .wait();
    QCOMPARE(seen, (QStringList{"3", "6", "12"}));

    // nullptr passes the value on.
    QCOMPARE(valueOf(QPromise<int>::resolve(5).then(nullptr)), std::optional<int>(5));
}

void TestQPromise::returnedPromiseIsAdopted_data()
{
    QTest::addColumn<bool>("rejectLater");
    QTest::addColumn<bool>("viaExecutor");
    // Rows cover both ways of adopting a promise: returned from a then() handler and passed to
    // resolve in an executor.
    QTest::newRow("handler, resolved later") << false << false;
    QTest::newRow("handler, rejected later") << true << false;
    QTest::newRow("executor, resolved later") << false << true;
    QTest::newRow("executor, rejected later") << true << true;
}

void TestQPromise::returnedPromiseIsAdopted()
{
    QFETCH(bool, rejectLater);
    QFETCH(bool, viaExecutor);

    Deferred<QString> inner;
    std::optional<QPromise<QString>> outer;
    if (viaExecutor) {
        outer.emplace([&](const QPromiseResolve<QString>& resolve) { resolve(inner.promise); });
    } else {
        // A handler returning QPromise<QString> yields a flat QPromise<QString>, not a promise of
        // a promise.
        const auto adopted = QPromise<int>::resolve(1).then([&](int) { return inner.promise; });
        static_assert(std::is_same_v<std::decay_t<decltype(adopted)>, QPromise<QString>>);
        outer.emplace(adopted);
    }

    // Give the chain every chance to run: it must still wait for the inner promise.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // inner is unsettled, so outer must stay pending however many events are processed.
    QVERIFY(outer->isPending());

    // wait() inside valueOf/errorOf processes events, so this 5 ms timer fires while the test
    // waits.
    QTimer::singleShot(5, [&]() {
        if (rejectLater)
            inner.reject(AppError{QStringLiteral("late"), 7});
        else
            inner.resolve(QStringLiteral("late value"));
    });

    if (rejectLater) {
        // The adopted rejection reaches outer unchanged.
        const auto e = errorOf<AppError>(*outer);
        QVERIFY(e);
        QCOMPARE(e->status, 7);
        QVERIFY(outer->isRejected());
    } else {
        QCOMPARE(valueOf(*outer), std::optional<QString>(QStringLiteral("late value")));
        QVERIFY(outer->isFulfilled());
    }
}

void TestQPromise::typedFailMatchesLikeCatch_data()
{
    // handledBy is the string returned by the first fail handler whose argument type matches the
    // error.
    QTest::addColumn<Raise>("raise");
    QTest::addColumn<QString>("handledBy");

    QTest::newRow("throw int") << Raise([](auto&) { throw 7; }) << "int:7";
    QTest::newRow("reject(int)") << Raise([](auto& reject) { reject(8); }) << "int:8";
    QTest::newRow("throw QString") << Raise([](auto&) { throw QStringLiteral("s"); }) << "QString:s";
    QTest::newRow("derived by base") << Raise([](auto& reject) { reject(DerivedError{{3}}); }) << "BaseError:3";
    QTest::newRow("std exception by base")
        << Raise([](auto&) { throw std::runtime_error("boom"); }) << "std::exception:boom";
    // A double matches none of the typed handlers, so only the catch-all runs.
    QTest::newRow("unmatched type") << Raise([](auto&) { throw 1.5; }) << "any";
    QTest::newRow("reject() without reason") << Raise([](auto& reject) { reject(); }) << "std::exception:promise rejected without a reason";
    QTest::newRow("null exception_ptr") << Raise([](auto& reject) { reject(std::exception_ptr()); })
                                         << "std::exception:promise rejected without a reason";
}

void TestQPromise::typedFailMatchesLikeCatch()
{
    QFETCH(Raise, raise);
    QFETCH(QString, handledBy);

    int handlersRun = 0;
    // Once a fail handler returns, the promise is fulfilled and later fail handlers are skipped,
    // so handlersRun must be exactly 1.
    const auto p =
        QPromise<QString>([&](const QPromiseResolve<QString>&, const QPromiseReject<QString>& reject) { raise(reject); })
            .fail([&](const QString& s) { ++handlersRun; return "QString:" + s; })
            .fail([&](int v) { ++handlersRun; return "int:" + QString::number(v); })
            .fail([&](const BaseError& e) { ++handlersRun; return "BaseError:" + QString::number(e.code); })
            .fail([&](const std::exception& e) { ++handlersRun; return "std::exception:" + QString::fromUtf8(e.what()); })
            .fail([&]() { ++handlersRun; return QStringLiteral("any"); });
    QCOMPARE(valueOf(p), std::optional<QString>(handledBy));
    QCOMPARE(handlersRun, 1);
}

void TestQPromise::errorPassesThroughUnchanged()
{
    // The one error handler at the end of a chain gets the first error, untouched.
    int laterSteps = 0;
    std::optional<AppError> got;
    // The AppError skips the then steps, fail(int) and the QString rejection handler because none
    // match, and reaches the final fail.
    QPromise<int>::resolve(1)
        .then([](int) -> int { throw AppError{QStringLiteral("网络错误"), -200}; })
        .then([&](int v) { ++laterSteps; return v; })
        .fail([&](int) { ++laterSteps; return 0; })
        .then([&]() { ++laterSteps; })
        .then(
            [&]() { ++laterSteps; }, [&](const QString&) { ++laterSteps; })
        .fail([&](const AppError& e) { got = e; })
        .wait();
    QCOMPARE(laterSteps, 0);
    QVERIFY(got);
    QCOMPARE(got->text, QStringLiteral("网络错误"));
    QCOMPARE(got->status, -200);

    // then(f, r): r sees the error of this promise, not one thrown by f.
    std::optional<int> rSaw;
    // r is attached to the source promise, which fulfils; the 5 thrown by f rejects the returned
    // promise without calling r.
    const auto p = QPromise<int>::resolve(1).then([](int) -> int { throw 5; }, [&](int e) { rSaw = e; return -1; });
    QCOMPARE(errorOf<int>(p), std::optional<int>(5));
    QVERIFY(!rSaw);

    // A rejection handler in then() recovers: 9 becomes 90.
    const auto recovered = QtPromise::reject<int>(9).then([](int v) { return v; }, [](int e) { return e * 10; });
    QCOMPARE(valueOf(recovered), std::optional<int>(90));
}

void TestQPromise::handlerErrorsReject()
{
    // Thrown in the executor.
    const auto fromExecutor = QPromise<int>([](const QPromiseResolve<int>&) { throw AppError{QStringLiteral("exec"), 1}; });
    // An exception thrown by the executor rejects at once, before any wait().
    QVERIFY(fromExecutor.isRejected());
    QCOMPARE(errorOf<AppError>(fromExecutor).value_or(AppError()).text, QStringLiteral("exec"));

    // Thrown inside a fail handler replaces the error.
    const auto rethrown = QtPromise::reject<int>(1).fail([](int) -> int { throw QStringLiteral("second"); });
    QCOMPARE(errorOf<QString>(rethrown), std::optional<QString>(QStringLiteral("second")));

    // A fail handler that returns a rejected promise.
    const auto viaPromise =
        QtPromise::reject<int>(1).fail([](int) { return QtPromise::reject<int>(AppError{QStringLiteral("p"), 2}); });
    QCOMPARE(errorOf<AppError>(viaPromise).value_or(AppError()).status, 2);
}

void TestQPromise::voidChains()
{
    QStringList steps;
    // The executor runs during construction, so "start" comes first; the 1 ms timer keeps a copy
    // of resolve.
    const QPromise<void> login = QPromise<void>([&](const QPromiseResolve<void>& resolve) {
        steps << "start";
        QTimer::singleShot(1, [resolve]() { resolve(); });
    });
    const auto last = login.then([&]() { steps << "a"; })
                          .then([&]() {
                              steps << "b";
                              // The returned promise is adopted, so the "c" step waits for "b
                              // done".
                              return QPromise<void>([&](const QPromiseResolve<void>& resolve) {
                                  QTimer::singleShot(1, [&, resolve]() { steps << "b done"; resolve(); });
                              });
                          })
                          .then([&]() { steps << "c"; return 4; })
                          .then([&](int v) { steps << QString::number(v); return QtPromise::resolve(); });
    // Returning QtPromise::resolve() keeps the chain's type QPromise<void>.
    static_assert(std::is_same_v<std::decay_t<decltype(last)>, QPromise<void>>);
    last.wait();
    QVERIFY(last.isFulfilled());
    QCOMPARE(steps, (QStringList{"start", "a", "b", "b done", "c", "4"}));

    // A failing step skips the rest and reaches the one handler.
    steps.clear();
    QPromise<void>::resolve()
        .then([&]() { steps << "1"; throw AppError{QStringLiteral("x"), 3}; })
        .then([&]() { steps << "2"; })
        .fail([&](const AppError& e) { steps << "fail " + QString::number(e.status); })
        .wait();
    QCOMPARE(steps, (QStringList{"1", "fail 3"}));
    QVERIFY(QPromise<void>::reject(1).isRejected());
}

void TestQPromise::finallyKeepsOrReplacesOutcome_data()
{
    QTest::addColumn<bool>("startRejected");
    QTest::addColumn<int>("handlerKind"); // 0 plain, 1 throws, 2 returns promise rejected later, 3 fulfilled later
    QTest::addColumn<int>("expectValue"); // -1: expect a rejection
    QTest::addColumn<QString>("expectError");

    QTest::newRow("fulfilled, plain") << false << 0 << 10 << QString();
    QTest::newRow("rejected, plain") << true << 0 << -1 << "original";
    QTest::newRow("fulfilled, throws") << false << 1 << -1 << "from finally";
    QTest::newRow("rejected, throws") << true << 1 << -1 << "from finally";
    QTest::newRow("fulfilled, promise rejects later") << false << 2 << -1 << "from finally";
    QTest::newRow("fulfilled, promise fulfils later") << false << 3 << 10 << QString();
    QTest::newRow("rejected, promise fulfils later") << true << 3 << -1 << "original";
}

void TestQPromise::finallyKeepsOrReplacesOutcome()
{
    QFETCH(bool, startRejected);
    QFETCH(int, handlerKind);
    QFETCH(int, expectValue);
    QFETCH(QString, expectError);

    // The chain starts rejected with "original" or fulfilled with 10.
    const QPromise<int> start = startRejected ? QtPromise::reject<int>(QStringLiteral("original"))
                                              : QPromise<int>::resolve(10);
    int runs = 0;
    Deferred<int> inner;
    std::optional<QPromise<int>> p;
    switch (handlerKind) {
    case 0:
        p.emplace(start.finally([&]() { ++runs; }));
        break;
    case 1:
        // A throwing finally handler replaces the outcome, whether the start fulfilled or
        // rejected.
        p.emplace(start.finally([&]() { ++runs; throw QStringLiteral("from finally"); }));
        break;
    default:
        // The returned promise delays the outcome: its rejection replaces it, its fulfilment keeps
        // the original outcome.
        p.emplace(start.finally([&]() { ++runs; return inner.promise; }));
        QTimer::singleShot(5, [&]() {
            if (handlerKind == 2)
                inner.reject(QStringLiteral("from finally"));
            else
                inner.resolve(99); // its value is not passed on
        });
        break;
    }
    // One round of events runs the finally handler but not the 5 ms timer, so p must still be
    // pending.
    if (handlerKind >= 2) {
        QCoreApplication::processEvents();
        QVERIFY(p->isPending());
    }
    if (expectValue >= 0)
        QCOMPARE(valueOf(*p), std::optional<int>(expectValue));
    else
        QCOMPARE(errorOf<QString>(*p), std::optional<QString>(expectError));
    // The finally handler runs exactly once in every row.
    QCOMPARE(runs, 1);
}

void TestQPromise::handlersRunLaterInAttachOrder()
{
    // Attached before resolve: not run inside resolve().
    Deferred<int> d;
    bool flagAfterResolve = false;
    std::optional<bool> seenInHandler;
    d.promise.then([&](int) { seenInHandler = flagAfterResolve; });
    d.resolve(1);
    flagAfterResolve = true;
    // The handler did not run inside resolve(); wait() runs it after flagAfterResolve was set.
    QVERIFY(!seenInHandler);
    d.promise.wait();
    QCOMPARE(seenInHandler, std::optional<bool>(true));

    // Attached after settling: not run inside then().
    bool ran = false;
    const auto settled = QtPromise::reject<int>(1);
    // Returns 0 so that the handler's result type matches the promise's int.
    settled.fail([&]() { ran = true; return 0; });
    QVERIFY(!ran);
    settled.wait();
    QVERIFY(ran);

    // Several handlers on one promise run in the order they were attached.
    Deferred<int> order;
    QList<int> calls;
    for (int i = 0; i < 5; ++i)
        order.promise.then([&calls, i]() { calls << i; });
    order.resolve(0);
    order.promise.wait();
    QCOMPARE(calls, (QList<int>{0, 1, 2, 3, 4}));
}

void TestQPromise::handlersRunOnAttachingThread()
{
    // Resolved on a worker thread, handled on this one.
    {
        Deferred<int> d;
        QThread* handlerThread = nullptr;
        // This handler is attached on the main thread, so it must run there, during
        // d.promise.wait().
        d.promise.then([&](int) { handlerThread = QThread::currentThread(); });
        std::unique_ptr<QThread> worker(QThread::create([&]() { d.resolve(1); }));
        worker->start();
        d.promise.wait();
        // Five-second limit so a hung worker fails the test instead of blocking it.
        QVERIFY(worker->wait(5000));
        QCOMPARE(handlerThread, QThread::currentThread());
    }

    // Attached on a worker thread, resolved here: handled on the worker.
    {
        Deferred<int> d;
        QSemaphore attached;
        QThread* handlerThread = nullptr;
        QThread* workerThread = nullptr;
        int got = 0;
        std::unique_ptr<QThread> worker(QThread::create([&]() {
            workerThread = QThread::currentThread();
            const auto p = d.promise.then([&](int v) {
                handlerThread = QThread::currentThread();
                got = v;
            });
            // Lets the main thread resolve only after the handler is attached on the worker.
            attached.release();
            // Waiting on the worker runs the handler there.
            p.wait();
        }));
        worker->start();
        QVERIFY(attached.tryAcquire(1, 5000));
        d.resolve(42);
        QVERIFY(worker->wait(5000));
        QCOMPARE(got, 42);
        QVERIFY(handlerThread != nullptr);
        QCOMPARE(handlerThread, workerThread);
    }
}

void TestQPromise::settlesOnce()
{
    // Only the first resolve/reject counts, including one that adopts a pending promise.
    Deferred<int> later;
    int calls = 0;
    std::function<void(int)> res;
    std::function<void(QString)> rej;
    const QPromise<int> p([&](const QPromiseResolve<int>& resolve, const QPromiseReject<int>& reject) {
        res = [resolve](int v) { resolve(v); };
        rej = [reject](QString e) { reject(e); };
        // Resolving with a pending promise locks p to it, so the following res(1) and rej are
        // ignored.
        resolve(later.promise);
    });
    p.then([&]() { ++calls; }, [&]() { ++calls; });
    res(1);
    rej(QStringLiteral("ignored"));
    QCoreApplication::processEvents();
    QVERIFY(p.isPending());
    later.resolve(9);
    // Ignored too: p already follows later, which has settled with 9.
    res(2);
    QCOMPARE(valueOf(p), std::optional<int>(9));
    // The two handlers belong to one then(), and only one of them ran, once.
    QCOMPARE(calls, 1);

    // Resolved then thrown inside the executor: stays fulfilled.
    const QPromise<int> q([](const QPromiseResolve<int>& resolve) {
        resolve(1);
        // The throw after resolve leaves the value 1 in place.
        throw 2;
    });
    QCOMPARE(valueOf(q), std::optional<int>(1));

    // Rejected first, later resolve ignored.
    Deferred<int> r;
    r.reject(AppError{QStringLiteral("first"), 1});
    r.resolve(3);
    QCOMPARE(errorOf<AppError>(r.promise).value_or(AppError()).text, QStringLiteral("first"));
}

void TestQPromise::concurrentSettleIsSafe()
{
    // Twenty rounds give the races more chances to occur.
    for (int round = 0; round < 20; ++round) {
        Deferred<int> d;
        std::atomic<int> calls{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 6; ++i) {
            // Six threads spin until go is set, then odd i resolves and even i rejects the same
            // promise.
            threads.emplace_back([&d, &go, i]() {
                while (!go.load()) {
                }
                if (i % 2)
                    d.resolve(i);
                else
                    d.reject(AppError{QString(), i});
            });
        }
        for (int i = 0; i < 4; ++i)
            d.promise.then([&]() { ++calls; }, [&]() { ++calls; });
        go = true;
        for (std::thread& t : threads)
            t.join();
        d.promise.wait();
        QCOMPARE(calls.load(), 4);
        // The promise ends in exactly one of the two states.
        QVERIFY(d.promise.isFulfilled() != d.promise.isRejected());
    }
}

void TestQPromise::copiesShareState()
{
    Deferred<int> d;
    const QPromise<int> copy = d.promise;
    // A copy compares equal to its source; an independent promise does not.
    QVERIFY(copy == d.promise);
    QVERIFY(copy != QPromise<int>::resolve(1));
    int seenByCopy = 0;
    copy.then([&](int v) { seenByCopy = v; });
    QVERIFY(copy.isPending());
    d.resolve(6);
    // The state changes inside resolve(), while the handler runs only during wait().
    QVERIFY(copy.isFulfilled());
    copy.wait();
    QCOMPARE(seenByCopy, 6);
}

void TestQPromise::selfResolutionRejects()
{
    // A handler returning its own result promise would wait forever.
    Deferred<int> d;
    std::optional<QPromise<int>> self;
    // The optional lets the handler return the very promise then() produces; that cycle rejects
    // with QPromiseCycleError.
    self.emplace(d.promise.then([&]() { return *self; }));
    d.resolve(1);
    std::optional<bool> cycle;
    self->fail([&](const QtPromise::QPromiseCycleError&) { cycle = true; return 0; }).wait();
    QCOMPARE(cycle, std::optional<bool>(true));
}

void TestQPromise::allGathersInOrder()
{
    QVector<QPromise<int>> ps;
    // Heap objects, because the executor captured each Deferred's address and vector growth would
    // move them.
    std::vector<std::unique_ptr<Deferred<int>>> owned;
    for (int i = 0; i < 4; ++i) {
        owned.push_back(std::make_unique<Deferred<int>>());
        ps << owned.back()->promise;
    }
    const auto all = QtPromise::all(ps);
    static_assert(std::is_same_v<std::decay_t<decltype(all)>, QPromise<QVector<int>>>);
    // Settle out of order.
    for (int i : {2, 0, 3}) {
        owned[static_cast<std::size_t>(i)]->resolve(i * 10);
        QCoreApplication::processEvents();
        QVERIFY(all.isPending());
    }
    owned[1]->resolve(10);
    QCOMPARE(valueOf(all), std::optional<QVector<int>>(QVector<int>{0, 10, 20, 30}));

    // void form
    Deferred<QString> dv;
    int voidDone = 0;
    // The second promise waits on dv, so allVoid cannot fulfil before dv is resolved.
    const auto allVoid = QtPromise::all(QVector<QPromise<void>>{QPromise<void>::resolve(),
                                                                  dv.promise.then([]() {})});
    allVoid.then([&]() { ++voidDone; });
    QCoreApplication::processEvents();
    QVERIFY(allVoid.isPending());
    dv.resolve(QStringLiteral("x"));
    allVoid.wait();
    QCOMPARE(voidDone, 1);
}

void TestQPromise::allRejectsEarlyAndHandlesEmpty()
{
    Deferred<int> never;
    const auto p = QtPromise::all(QList<QPromise<int>>{QPromise<int>::resolve(1), never.promise,
                                                       QtPromise::reject<int>(AppError{QStringLiteral("bad"), 4})});
    // The rejection settles all even though never stays pending.
    const auto e = errorOf<AppError>(p);
    QVERIFY(e);
    QCOMPARE(e->status, 4);

    const auto pv = QtPromise::all(std::vector<QPromise<void>>{QPromise<void>::resolve(), QPromise<void>::reject(5)});
    QCOMPARE(errorOf<int>(pv), std::optional<int>(5));

    // Empty input fulfils with an empty vector.
    QCOMPARE(valueOf(QtPromise::all(QVector<QPromise<int>>())), std::optional<QVector<int>>(QVector<int>()));
    const auto emptyVoid = QtPromise::all(QVector<QPromise<void>>());
    emptyVoid.wait();
    QVERIFY(emptyVoid.isFulfilled());
}

void TestQPromise::handlersAreReleased()
{
    // After a chain completes, its handlers' captures are gone although the promises live on.
    {
        auto probe = std::make_shared<Probe>();
        const std::weak_ptr<Probe> weak = probe;
        Deferred<int> d;
        // probe is captured by three handlers; after probe.reset() only they keep it alive.
        const auto tail = d.promise.then([probe](int v) { return v; })
                              .fail([probe]() { return 0; })
                              .finally([probe]() {});
        probe.reset();
        QVERIFY(!weak.expired());
        d.resolve(1);
        tail.wait();
        // After the chain settles, all three captures have been destroyed.
        QVERIFY(weak.expired());
    }

    // A chain dropped before it settles frees everything it holds.
    {
        auto probe = std::make_shared<Probe>();
        const std::weak_ptr<Probe> weak = probe;
        {
            // The executor keeps no resolver, so nothing outside this scope keeps the chain alive.
            const QPromise<int> never([](const QPromiseResolve<int>&) {});
            never.then([probe]() {}).fail([probe]() {});
            QtPromise::all(QVector<QPromise<int>>{never}).then([probe]() {});
            probe.reset();
            QVERIFY(!weak.expired());
        }
        QVERIFY(weak.expired());
    }

    // A resolver kept by its producer keeps the chain alive until it is dropped.
    {
        auto probe = std::make_shared<Probe>();
        const std::weak_ptr<Probe> weak = probe;
        std::function<void(int)> keep;
        // keep holds a copy of resolve, and through it the chain and its captures.
        QPromise<int>([&](const QPromiseResolve<int>& resolve) { keep = [resolve](int v) { resolve(v); }; })
            .then([probe]() {});
        probe.reset();
        QVERIFY(!weak.expired());
        keep = nullptr;
        QVERIFY(weak.expired());
    }
}

void TestQPromise::threadWithoutEventLoop()
{
    // Handlers queued on a thread that never spins a loop are released when it ends.
    std::weak_ptr<Probe> weak;
    std::atomic<bool> ran{false};
    // A plain std::thread has no Qt event loop, so the queued handler never runs; its capture is
    // freed when the thread ends.
    std::thread plain([&]() {
        auto probe = std::make_shared<Probe>();
        weak = probe;
        QPromise<int>::resolve(1).then([probe, &ran]() { ran = true; });
    });
    plain.join();
    QVERIFY(weak.expired());
    QVERIFY(!ran);

    // wait() on such a thread runs them there.
    std::thread waiting([&]() {
        const std::thread::id self = std::this_thread::get_id();
        // ran becomes true only if the handler ran on the thread that called wait().
        QPromise<int>::resolve(1).then([&ran, self]() { ran = std::this_thread::get_id() == self; }).wait();
    });
    waiting.join();
    QVERIFY(ran);
}

QTEST_GUILESS_MAIN(TestQPromise)
#include "tst_qpromise.moc"
