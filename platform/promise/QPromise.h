/*
 * Builds promise chaining on the settle-once State and Outcome types from QPromiseDetail.h.
 * QPromiseResolve and QPromiseReject write an Outcome into a State. then(), fail() and finally()
 * attach a callback that settles a new State for the next promise, and the free functions resolve,
 * reject and all build promises directly. Every settling path settles only after claim() returns
 * true. Handlers from then, fail, finally and wait are attached with the current thread's context,
 * while internal links between promises (adopt, finally's returned promise, all) attach with a
 * null one.
 */
#pragma once

// Promises on the Qt event loop.
//
//   QPromise<int> p([](const QPromiseResolve<int>& resolve, const QPromiseReject<int>& reject) { ... });
//   p.then([](int v) { return QString::number(v); })
//    .fail([](const MyError& e) { return QString(); })   // typed, like catch (const MyError&)
//    .finally([] { ... });
//
// Handlers run later, from the event loop of the thread that attached them, never
// inside resolve/reject. A promise settles once; copies share one state. A thread
// that never spins an event loop only gets its handlers run if it calls wait() or
// processes events; they are released when the thread ends.

#include "QPromiseDetail.h"

#include <QtCore/QVector>

#include <exception>
#include <iterator>
#include <stdexcept>

namespace QtPromise {

// Reason of a rejection that was given no value.
class QPromiseUndefinedError : public std::exception
{
public:
    const char* what() const noexcept override { return "promise rejected without a reason"; }
};

// Reason of a promise that was resolved with itself and could never settle.
class QPromiseCycleError : public std::logic_error
{
public:
    QPromiseCycleError() : std::logic_error("promise resolved with itself") {}
};

template <typename T>
class QPromise;

namespace detail {

// Friend of QPromiseBase and QPromise. It gives the detail helpers read access to a promise's
// state and to the private constructor that wraps an existing State.
struct PromiseAccess
{
    template <typename U>
    static const StatePtr<U>& state(const QPromise<U>& p)
    {
        return p.m_state;
    }
    template <typename U>
    static QPromise<U> make(StatePtr<U> s)
    {
        return QPromise<U>(std::move(s));
    }
};

// A null exception_ptr, as from reject() with no argument, is replaced by QPromiseUndefinedError,
// so fail handlers always get a reason to match.
template <typename U>
void rejectState(const StatePtr<U>& s, std::exception_ptr error)
{
    if (!error)
        error = std::make_exception_ptr(QPromiseUndefinedError());
    auto o = std::make_shared<Outcome<U>>();
    o->error = std::move(error);
    if (s->claim())
        s->settle(std::move(o));
}

inline void fulfillVoid(const StatePtr<void>& s)
{
    auto o = std::make_shared<Outcome<void>>();
    if (s->claim())
        s->settle(std::move(o));
}

template <typename U, typename V>
void fulfillValue(const StatePtr<U>& s, V&& v)
{
    // Build the value first: if that throws, the promise must not be left claimed.
    auto o = std::make_shared<Outcome<U>>();
    o->value.emplace(std::forward<V>(v));
    if (s->claim())
        s->settle(std::move(o));
}

// Hands the next promise the same Outcome object, so a pass-through then(nullptr) or finally gives
// it the identical value or error.
template <typename U>
void forwardOutcome(const StatePtr<U>& s, const OutcomePtr<U>& o)
{
    if (s->claim())
        s->settle(o);
}

// Claims s at once, so resolve or reject calls made while waiting on p are ignored. Resolving a
// promise with itself would wait on itself forever, so it is rejected with QPromiseCycleError
// instead.
template <typename U>
void adopt(const StatePtr<U>& s, const QPromise<U>& p)
{
    const StatePtr<U>& other = PromiseAccess::state(p);
    if (!s->claim())
        return;
    if (other == s) {
        auto o = std::make_shared<Outcome<U>>();
        o->error = std::make_exception_ptr(QPromiseCycleError());
        s->settle(std::move(o));
        return;
    }
    // Calls settle directly rather than forwardOutcome, because s was already claimed above.
    other->attach(nullptr, [s](const OutcomePtr<U>& o) { s->settle(o); });
}

// A returned promise is adopted, so the next promise waits for it instead of holding a promise.
// Any other value fulfils at once.
template <typename U, typename R>
void resolveWith(const StatePtr<U>& s, R&& r)
{
    if constexpr (IsPromise<std::decay_t<R>>::value)
        adopt(s, r);
    else
        fulfillValue(s, std::forward<R>(r));
}

// Runs a handler and settles next with what it returns or throws.
template <typename U, typename Thunk>
void invokeInto(const StatePtr<U>& next, Thunk&& thunk)
{
    // A void handler fulfils next with no value. Anything thrown, whether by the handler or while
    // building the value, rejects next with that exception.
    try {
        using R = decltype(thunk());
        if constexpr (std::is_void_v<R>) {
            thunk();
            fulfillVoid(next);
        } else {
            resolveWith(next, thunk());
        }
    } catch (...) {
        rejectState(next, std::current_exception());
    }
}

// Fulfilment handlers may take the value (by value or reference) or nothing.
template <typename T, typename F>
auto callFulfilled(F& f, const Outcome<T>& o)
{
    // Prefers const T&, which reads the shared value without copying. A handler that wants T& gets
    // a private copy, so it cannot change the value seen by other handlers of the same promise.
    if constexpr (std::is_void_v<T>) {
        static_assert(std::is_invocable_v<F&>, "a handler of QPromise<void> takes no argument");
        return f();
    } else if constexpr (std::is_invocable_v<F&, const T&>) {
        return f(*o.value);
    } else if constexpr (std::is_invocable_v<F&, T&>) {
        T copy = *o.value;
        return f(copy);
    } else {
        static_assert(std::is_invocable_v<F&>, "a handler takes the promise's value or nothing");
        return f();
    }
}

// The next promise's type is what the handler returns, passed through UnwrapT.
template <typename T, typename F>
struct ThenResult
{
    using type = UnwrapT<decltype(callFulfilled<T>(std::declval<F&>(), std::declval<const Outcome<T>&>()))>;
};
// A null fulfilment handler passes the value on, so the type stays T.
template <typename T>
struct ThenResult<T, std::nullptr_t>
{
    using type = T;
};

// How a rejection handler's parameter is caught: as C++ catch would take it.
template <typename P>
struct CatchOf
{
    using type = std::conditional_t<std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>,
                                    std::remove_reference_t<P>&, const std::decay_t<P>&>;
};
// A handler with no parameter has no catch type; RejectTraits treats it as catch-all.
template <>
struct CatchOf<void>
{
    using type = void;
};

// Derives how a fail handler matches errors. With no parameter it catches everything. With one, it
// is caught as C++ catch would take it via CatchOf: (MyError& e) catches MyError&, and
// (std::runtime_error e) catches const std::runtime_error&.
template <typename H>
struct RejectTraits
{
    static_assert(HandlerSig<H>::known,
                  "a fail handler needs a fixed parameter type (no auto) to match the error by");
    using Info = typename HandlerSig<H>::Info;
    static_assert(Info::arity <= 1, "a fail handler takes the error or nothing");
    static constexpr bool catchAll = Info::arity == 0;
    using Catch = typename CatchOf<typename Info::First>::type;
};

// The handler's return type when called as handleRejected calls it. then() checks it against the
// fulfilment result type.
template <typename H, bool CatchAll = RejectTraits<H>::catchAll>
struct RejectResult
{
    using type = std::invoke_result_t<H&, typename RejectTraits<H>::Catch>;
};
template <typename H>
struct RejectResult<H, true>
{
    using type = std::invoke_result_t<H&>;
};

// Both branches of then() settle the same next State<U>, so a rejection handler's result must fit
// U. For void that means void or QPromise<void>; otherwise it means QPromise<U> or anything
// convertible. For example, const char* fits U = QString.
template <typename R, typename U>
constexpr bool compatibleResult()
{
    using D = std::decay_t<R>;
    if constexpr (std::is_void_v<U>)
        return std::is_void_v<R> || std::is_same_v<D, QPromise<void>>;
    else
        return std::is_same_v<D, QPromise<U>> || std::is_convertible_v<R, U>;
}

// Rethrowing and catching with the derived type lets the language do the matching, base classes
// included.
template <typename U, typename H>
void handleRejected(const StatePtr<U>& next, H& h, const std::exception_ptr& error)
{
    using Traits = RejectTraits<H>;
    if constexpr (Traits::catchAll) {
        invokeInto(next, [&]() { return h(); });
    } else {
        try {
            std::rethrow_exception(error);
        } catch (typename Traits::Catch e) {
            // h runs inside this catch block, so a handler may rethrow with a bare throw.
            // invokeInto then catches the same exception and rejects next with it.
            invokeInto(next, [&]() { return h(e); });
        } catch (...) {
            // Not this handler's type: the same error goes on down the chain.
            rejectState(next, error);
        }
    }
}

} // namespace detail

// Copies share the one state. Passing a QPromise adopts its outcome instead of fulfilling with it.
template <typename T>
class QPromiseResolve
{
public:
    explicit QPromiseResolve(detail::StatePtr<T> s) : m_state(std::move(s)) {}

    void operator()(const T& value) const { detail::fulfillValue(m_state, value); }
    void operator()(T&& value) const { detail::fulfillValue(m_state, std::move(value)); }
    void operator()(const QPromise<T>& other) const { detail::adopt(m_state, other); }

private:
    detail::StatePtr<T> m_state;
};

template <>
class QPromiseResolve<void>
{
public:
    explicit QPromiseResolve(detail::StatePtr<void> s) : m_state(std::move(s)) {}

    void operator()() const { detail::fulfillVoid(m_state); }
    inline void operator()(const QPromise<void>& other) const;

private:
    detail::StatePtr<void> m_state;
};

template <typename T>
class QPromiseReject
{
public:
    explicit QPromiseReject(detail::StatePtr<T> s) : m_state(std::move(s)) {}

    // Any value may be the reason; an exception_ptr is taken as the error itself.
    template <typename E>
    void operator()(E&& error) const
    {
        // Passed on as is instead of wrapped, so fail handlers match the exception inside it
        // rather than an exception_ptr object.
        if constexpr (std::is_same_v<std::decay_t<E>, std::exception_ptr>)
            detail::rejectState(m_state, error);
        else
            detail::rejectState(m_state, std::make_exception_ptr(std::forward<E>(error)));
    }

    // Rejects with a null pointer, which rejectState turns into QPromiseUndefinedError.
    void operator()() const { detail::rejectState(m_state, std::exception_ptr()); }

private:
    detail::StatePtr<T> m_state;
};

namespace detail {

// An executor may take (resolve, reject) or only resolve; the two-argument form is used whenever
// it is callable.
template <typename T, typename F>
constexpr bool executorTakesReject()
{
    return std::is_invocable_v<F&, const QPromiseResolve<T>&, const QPromiseReject<T>&>;
}

// Used in enable_if so that the template constructor only accepts executors and does not compete
// with copying or the private state constructor.
template <typename T, typename F>
constexpr bool isExecutor()
{
    return executorTakesReject<T, F>() || std::is_invocable_v<F&, const QPromiseResolve<T>&>;
}

// Runs synchronously inside the constructor. A throw rejects the promise, but rejectState only
// settles if claim() succeeds, so a throw after an earlier resolve does not override it.
template <typename T, typename F>
void runExecutor(const StatePtr<T>& s, F& executor)
{
    try {
        const QPromiseResolve<T> resolve(s);
        if constexpr (executorTakesReject<T, F>()) {
            const QPromiseReject<T> reject(s);
            executor(resolve, reject);
        } else {
            executor(resolve);
        }
    } catch (...) {
        rejectState(s, std::current_exception());
    }
}

} // namespace detail

// Shared by the value and void promise classes. All copies of a promise hold the same state
// pointer.
template <typename T>
class QPromiseBase
{
public:
    using Type = T;

    // onFulfilled may be nullptr to pass the value on unchanged.
    template <typename F>
    auto then(F&& onFulfilled) const;
    template <typename F, typename R>
    auto then(F&& onFulfilled, R&& onRejected) const;

    // Handler taking (const E&) catches what `catch (const E&)` would; no parameter catches all.
    template <typename H>
    QPromise<T> fail(H&& onRejected) const;

    // Runs on both outcomes and passes the original one on, unless it throws or
    // returns a promise that rejects.
    template <typename H>
    QPromise<T> finally(H&& handler) const;

    bool isPending() const { return m_state->isPending(); }
    bool isFulfilled() const { return m_state->isFulfilled(); }
    bool isRejected() const { return m_state->isRejected(); }

    // Spins the calling thread's event loop until the promise has settled and the
    // handlers this thread attached before the call have run. For tests.
    const QPromise<T>& wait() const;

    // Compares state identity, so two copies of one promise are equal and two promises with equal
    // values are not.
    bool operator==(const QPromiseBase& other) const { return m_state == other.m_state; }
    bool operator!=(const QPromiseBase& other) const { return m_state != other.m_state; }

protected:
    explicit QPromiseBase(detail::StatePtr<T> s) : m_state(std::move(s)) {}

    detail::StatePtr<T> m_state;

    friend struct detail::PromiseAccess;
};

template <typename T>
class QPromise final : public QPromiseBase<T>
{
public:
    template <typename F, typename = std::enable_if_t<detail::isExecutor<T, std::decay_t<F>>()>>
    QPromise(F&& executor) : QPromiseBase<T>(std::make_shared<detail::State<T>>())
    {
        detail::runExecutor<T>(this->m_state, executor);
    }

    template <typename V>
    static QPromise<T> resolve(V&& value)
    {
        QPromise<T> p(std::make_shared<detail::State<T>>());
        // Turning value into T may throw, as may adopting a promise; either one yields a rejected
        // promise instead of an exception from resolve().
        try {
            detail::resolveWith(p.m_state, std::forward<V>(value));
        } catch (...) {
            detail::rejectState(p.m_state, std::current_exception());
        }
        return p;
    }

    template <typename E>
    static QPromise<T> reject(E&& error)
    {
        QPromise<T> p(std::make_shared<detail::State<T>>());
        QPromiseReject<T>(p.m_state)(std::forward<E>(error));
        return p;
    }

private:
    explicit QPromise(detail::StatePtr<T> s) : QPromiseBase<T>(std::move(s)) {}

    friend struct detail::PromiseAccess;
};

template <>
class QPromise<void> final : public QPromiseBase<void>
{
public:
    template <typename F, typename = std::enable_if_t<detail::isExecutor<void, std::decay_t<F>>()>>
    QPromise(F&& executor) : QPromiseBase<void>(std::make_shared<detail::State<void>>())
    {
        detail::runExecutor<void>(this->m_state, executor);
    }

    static QPromise<void> resolve()
    {
        QPromise<void> p(std::make_shared<detail::State<void>>());
        detail::fulfillVoid(p.m_state);
        return p;
    }

    // Returns the same promise, sharing its state, instead of a new one that adopts it.
    static QPromise<void> resolve(const QPromise<void>& other) { return other; }

    template <typename E>
    static QPromise<void> reject(E&& error)
    {
        QPromise<void> p(std::make_shared<detail::State<void>>());
        QPromiseReject<void>(p.m_state)(std::forward<E>(error));
        return p;
    }

private:
    explicit QPromise(detail::StatePtr<void> s) : QPromiseBase<void>(std::move(s)) {}

    friend struct detail::PromiseAccess;
};

// Defined once QPromise<void> is a complete type, because adopt reads its state.
inline void QPromiseResolve<void>::operator()(const QPromise<void>& other) const
{
    detail::adopt(m_state, other);
}

// --- members ---------------------------------------------------------------------

template <typename T>
template <typename F>
auto QPromiseBase<T>::then(F&& onFulfilled) const
{
    // A null rejection handler makes errors pass to the next promise unchanged.
    return then(std::forward<F>(onFulfilled), nullptr);
}

// Creates the next state and attaches one callback holding decayed copies of both handlers. The
// callback picks the branch from the outcome when the promise settles.
template <typename T>
template <typename F, typename R>
auto QPromiseBase<T>::then(F&& onFulfilled, R&& onRejected) const
{
    using FD = std::decay_t<F>;
    using RD = std::decay_t<R>;
    using U = typename detail::ThenResult<T, FD>::type;
    if constexpr (!std::is_same_v<RD, std::nullptr_t>) {
        static_assert(detail::compatibleResult<typename detail::RejectResult<RD>::type, U>(),
                      "a rejection handler must return the promise's type (or a promise of it)");
    }

    auto next = std::make_shared<detail::State<U>>();
    m_state->attach(detail::currentThreadContext(),
                    [next, f = FD(std::forward<F>(onFulfilled)),
                     r = RD(std::forward<R>(onRejected))](const detail::OutcomePtr<T>& o) mutable {
                        // Without a rejection handler, the same exception_ptr is forwarded; with
                        // one, handleRejected decides whether it matches.
                        if (o->error) {
                            if constexpr (std::is_same_v<RD, std::nullptr_t>)
                                detail::rejectState(next, o->error);
                            else
                                detail::handleRejected(next, r, o->error);
                        } else {
                            // A null fulfilment handler forwards the outcome as it is, which is
                            // valid because ThenResult keeps U equal to T in that case.
                            if constexpr (std::is_same_v<FD, std::nullptr_t>)
                                detail::forwardOutcome(next, o);
                            else
                                detail::invokeInto(next, [&]() { return detail::callFulfilled<T>(f, *o); });
                        }
                    });
    return detail::PromiseAccess::make<U>(std::move(next));
}

template <typename T>
template <typename H>
QPromise<T> QPromiseBase<T>::fail(H&& onRejected) const
{
    // ThenResult with nullptr keeps T, so fail() returns QPromise<T>, and compatibleResult
    // requires the handler's result to fit T.
    return then(nullptr, std::forward<H>(onRejected));
}

template <typename T>
template <typename H>
QPromise<T> QPromiseBase<T>::finally(H&& handler) const
{
    using HD = std::decay_t<H>;
    static_assert(std::is_invocable_v<HD&>, "a finally handler takes no argument");

    auto next = std::make_shared<detail::State<T>>();
    m_state->attach(detail::currentThreadContext(),
                    [next, h = HD(std::forward<H>(handler))](const detail::OutcomePtr<T>& o) mutable {
                        try {
                            using R = std::invoke_result_t<HD&>;
                            // When the handler returns a promise, next waits for it. If that
                            // promise rejects, next rejects with its error; otherwise the original
                            // outcome passes on. Example: the original rejects with E and the
                            // handler's promise fulfils, so next rejects with E.
                            if constexpr (detail::IsPromise<std::decay_t<R>>::value) {
                                using X = typename std::decay_t<R>::Type;
                                const std::decay_t<R> p = h();
                                detail::PromiseAccess::state(p)->attach(
                                    nullptr, [next, o](const detail::OutcomePtr<X>& po) {
                                        if (po->error)
                                            detail::rejectState(next, po->error);
                                        else
                                            detail::forwardOutcome(next, o);
                                    });
                            } else {
                                // A plain handler's return value, if any, is discarded.
                                h();
                                detail::forwardOutcome(next, o);
                            }
                        } catch (...) {
                            detail::rejectState(next, std::current_exception());
                        }
                    });
    return detail::PromiseAccess::make<T>(std::move(next));
}

namespace detail {
// Runs attach(watcher) with an event loop ready, then spins it until watcher has run.
void waitFor(const std::function<void(std::function<void()>)>& attach);
} // namespace detail

template <typename T>
const QPromise<T>& QPromiseBase<T>::wait() const
{
    // The lambda holds its own copy of the state pointer, keeping the state alive while waitFor
    // attaches the watcher.
    const detail::StatePtr<T> state = m_state;
    detail::waitFor([state](std::function<void()> watcher) {
        state->attach(detail::currentThreadContext(),
                      [watcher = std::move(watcher)](const detail::OutcomePtr<T>&) { watcher(); });
    });
    return static_cast<const QPromise<T>&>(*this);
}

// --- free functions --------------------------------------------------------------

template <typename V>
auto resolve(V&& value)
{
    using D = std::decay_t<V>;
    // A promise argument yields a copy that shares its state, not a promise of a promise.
    // Otherwise the type is decayed, so resolve(42) gives QPromise<int>.
    if constexpr (detail::IsPromise<D>::value)
        return D(value);
    else
        return QPromise<D>::resolve(std::forward<V>(value));
}

inline QPromise<void> resolve()
{
    return QPromise<void>::resolve();
}

// T defaults to void, so reject(MyError()) gives QPromise<void>; other types name it, as in
// reject<int>(e).
template <typename T = void, typename E>
QPromise<T> reject(E&& error)
{
    return QPromise<T>::reject(std::forward<E>(error));
}

// Fulfils with every value in input order once all are fulfilled; rejects with the
// first rejection. An empty sequence fulfils at once.
template <typename Sequence>
auto all(const Sequence& promises)
{
    using P = std::decay_t<decltype(*std::begin(promises))>;
    static_assert(detail::IsPromise<P>::value, "all() takes a sequence of QPromise");
    using T = typename P::Type;

    // A rejected input returns before decrementing, so after any rejection the count can no longer
    // reach zero and only the rejection settles next.
    if constexpr (std::is_void_v<T>) {
        auto next = std::make_shared<detail::State<void>>();
        auto remaining = std::make_shared<std::pair<std::mutex, int>>();
        remaining->second = static_cast<int>(std::distance(std::begin(promises), std::end(promises)));
        // Callbacks are attached after this, so an empty sequence settles here and nothing else
        // ever touches next.
        if (remaining->second == 0)
            detail::fulfillVoid(next);
        for (const P& p : promises) {
            detail::PromiseAccess::state(p)->attach(
                nullptr, [next, remaining](const detail::OutcomePtr<void>& o) {
                    if (o->error) {
                        detail::rejectState(next, o->error);
                        return;
                    }
                    bool done = false;
                    {
                        // The lock serialises decrements, so exactly one callback sees zero.
                        std::lock_guard<std::mutex> lock(remaining->first);
                        done = --remaining->second == 0;
                    }
                    if (done)
                        detail::fulfillVoid(next);
                });
        }
        return detail::PromiseAccess::make<void>(std::move(next));
    } else {
        // One slot per input position keeps the output in input order whatever order the inputs
        // settle in.
        struct Gather
        {
            std::mutex mutex;
            std::vector<std::optional<T>> values;
            int remaining = 0;
        };
        auto next = std::make_shared<detail::State<QVector<T>>>();
        auto gather = std::make_shared<Gather>();
        const auto count = std::distance(std::begin(promises), std::end(promises));
        gather->values.resize(static_cast<std::size_t>(count));
        gather->remaining = static_cast<int>(count);
        if (count == 0)
            detail::fulfillValue(next, QVector<T>());
        std::size_t index = 0;
        for (const P& p : promises) {
            detail::PromiseAccess::state(p)->attach(
                nullptr, [next, gather, index](const detail::OutcomePtr<T>& o) {
                    if (o->error) {
                        detail::rejectState(next, o->error);
                        return;
                    }
                    bool done = false;
                    {
                        std::lock_guard<std::mutex> lock(gather->mutex);
                        // Copied out, because the Outcome may also be shared with other handlers
                        // of that promise.
                        gather->values[index] = *o->value;
                        done = --gather->remaining == 0;
                    }
                    if (!done)
                        return;
                    // Only the callback that saw zero gets here. Each slot was filled before its
                    // own decrement, so every optional is engaged. Example: inputs settling in the
                    // order 2, 0, 1 fill those slots, and the third callback builds [v0, v1, v2].
                    QVector<T> out;
                    out.reserve(static_cast<int>(gather->values.size()));
                    for (std::optional<T>& v : gather->values)
                        out.append(std::move(*v));
                    detail::fulfillValue(next, std::move(out));
                });
            ++index;
        }
        return detail::PromiseAccess::make<QVector<T>>(std::move(next));
    }
}

} // namespace QtPromise
