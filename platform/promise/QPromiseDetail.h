#pragma once

// Internals of QPromise.h: shared state, thread delivery and handler traits.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace QtPromise {

template <typename T>
class QPromise;

namespace detail {

// --- delivery to the thread that attached a handler -------------------------

class ThreadContext;
using ThreadContextPtr = std::shared_ptr<ThreadContext>;

// The calling thread's context; work posted to it runs from that thread's event loop.
ThreadContextPtr currentThreadContext();

// Queues fn on ctx's thread. Returns false (and drops fn) when that thread has ended.
bool post(const ThreadContextPtr& ctx, std::function<void()> fn);

// --- shared state --------------------------------------------------------------

template <typename T>
struct Outcome
{
    std::exception_ptr error;
    std::optional<T> value;
};

template <>
struct Outcome<void>
{
    std::exception_ptr error;
};

template <typename T>
using OutcomePtr = std::shared_ptr<const Outcome<T>>;

template <typename T>
class State final
{
public:
    using Callback = std::function<void(const OutcomePtr<T>&)>;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // First resolve/reject wins, even while an adopted promise is still pending.
    bool claim()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_claimed)
            return false;
        m_claimed = true;
        return true;
    }

    void settle(OutcomePtr<T> outcome)
    {
        std::vector<Entry> entries;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_outcome)
                return;
            m_claimed = true;
            m_outcome = outcome;
            entries.swap(m_entries);
        }
        for (Entry& e : entries)
            deliver(std::move(e), outcome);
    }

    // ctx null: an internal link that runs straight away on the settling thread.
    void attach(ThreadContextPtr ctx, Callback cb)
    {
        OutcomePtr<T> outcome;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_outcome) {
                m_entries.push_back(Entry{std::move(ctx), std::move(cb)});
                return;
            }
            outcome = m_outcome;
        }
        deliver(Entry{std::move(ctx), std::move(cb)}, outcome);
    }

    bool isPending() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_outcome;
    }

    bool isRejected() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcome && m_outcome->error;
    }

    bool isFulfilled() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcome && !m_outcome->error;
    }

private:
    struct Entry
    {
        ThreadContextPtr ctx;
        Callback cb;
    };

    static void deliver(Entry&& e, const OutcomePtr<T>& outcome)
    {
        if (!e.ctx) {
            e.cb(outcome);
            return;
        }
        post(e.ctx, [cb = std::move(e.cb), outcome]() mutable { cb(outcome); });
    }

    mutable std::mutex m_mutex;
    bool m_claimed = false;
    OutcomePtr<T> m_outcome;
    std::vector<Entry> m_entries;
};

template <typename T>
using StatePtr = std::shared_ptr<State<T>>;

// --- type helpers ------------------------------------------------------------

template <typename T>
struct IsPromise : std::false_type
{
};
template <typename T>
struct IsPromise<QPromise<T>> : std::true_type
{
};

// QPromise<U> -> U, anything else -> itself.
template <typename R>
struct Unwrap
{
    using type = R;
};
template <typename U>
struct Unwrap<QPromise<U>>
{
    using type = U;
};
template <typename R>
using UnwrapT = typename Unwrap<std::decay_t<R>>::type;

template <typename... A>
struct FirstOf
{
    using type = void;
};
template <typename H, typename... A>
struct FirstOf<H, A...>
{
    using type = H;
};

template <typename Sig>
struct SigInfo;
template <typename R, typename... A>
struct SigInfo<R(A...)>
{
    static constexpr std::size_t arity = sizeof...(A);
    using First = typename FirstOf<A...>::type;
};

template <typename M>
struct MemberSig;
template <typename R, typename C, typename... A>
struct MemberSig<R (C::*)(A...)>
{
    using type = R(A...);
};
template <typename R, typename C, typename... A>
struct MemberSig<R (C::*)(A...) const>
{
    using type = R(A...);
};
template <typename R, typename C, typename... A>
struct MemberSig<R (C::*)(A...) noexcept>
{
    using type = R(A...);
};
template <typename R, typename C, typename... A>
struct MemberSig<R (C::*)(A...) const noexcept>
{
    using type = R(A...);
};

// Parameter list of a rejection handler; generic lambdas have none we can read.
template <typename F, typename = void>
struct HandlerSig
{
    static constexpr bool known = false;
};
template <typename F>
struct HandlerSig<F, std::void_t<decltype(&F::operator())>>
{
    static constexpr bool known = true;
    using Info = SigInfo<typename MemberSig<decltype(&F::operator())>::type>;
};
template <typename R, typename... A>
struct HandlerSig<R (*)(A...), void>
{
    static constexpr bool known = true;
    using Info = SigInfo<R(A...)>;
};
template <typename R, typename... A>
struct HandlerSig<R (*)(A...) noexcept, void>
{
    static constexpr bool known = true;
    using Info = SigInfo<R(A...)>;
};

} // namespace detail
} // namespace QtPromise
