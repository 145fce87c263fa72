/*
 * The string and list here share one heap block among their copies through an atomic reference
 * count, and they allocate and free it only through the ilive allocator functions. Copying adds a
 * reference, moving steals the pointer, and the last release destroys the contents and frees the
 * block. String never changes after construction. Vector's detach copies the block before any
 * write if another copy shares it or it lacks room, so every write lands in a block whose count is
 * one.
 */
#pragma once

// Basic types of the live SDK's call surface: its allocator and the
// reference-counted string and list that cross the SDK boundary.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__GNUC__)
// Marks these functions for export under GCC and Clang; other compilers get no marking.
#define YLIVESDK_API __attribute__((visibility("default")))
#else
#define YLIVESDK_API
#endif

// Memory that crosses the boundary is owned by the SDK's allocator, so a caller
// built with another runtime can still hand strings and lists over.
YLIVESDK_API void *iliveMalloc(size_t size);
YLIVESDK_API void iliveFree(void *ptr);
YLIVESDK_API size_t iliveStrLen(const char *str);
YLIVESDK_API void iliveMemCpy(void *dst, const void *src, size_t size);
YLIVESDK_API int iliveStrCmp(const char *a, const char *b);

namespace ilive {

// Immutable byte string with a shared, reference-counted buffer. It keeps an
// explicit length, so custom chat data may hold any bytes; c_str() is always
// terminated.
class String
{
public:
    String() = default;
    String(const char *str) { assign(str, str ? iliveStrLen(str) : 0); }
    String(const char *data, size_t size) { assign(data, size); }
    String(const String &other) : m_block(other.m_block) { retain(); }
    String(String &&other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    ~String() { release(); }

    String &operator=(const String &other)
    {
        // Comparing blocks rather than objects covers self-assignment: releasing first could free
        // a block whose only reference this is, before it is retained again.
        if (m_block != other.m_block) {
            release();
            m_block = other.m_block;
            retain();
        }
        return *this;
    }
    String &operator=(String &&other) noexcept
    {
        if (this != &other) {
            release();
            m_block = other.m_block;
            other.m_block = nullptr;
        }
        return *this;
    }

    const char *c_str() const { return m_block ? m_block->data : ""; }
    const char *data() const { return c_str(); }
    size_t size() const { return m_block ? m_block->size : 0; }
    size_t length() const { return size(); }
    bool empty() const { return size() == 0; }

    // Compares byte by byte up to the stored length, so embedded zero bytes count and a blockless
    // string equals any other empty one.
    bool operator==(const String &other) const
    {
        if (size() != other.size())
            return false;
        const char *a = c_str();
        const char *b = other.c_str();
        for (size_t i = 0; i < size(); ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }
    bool operator!=(const String &other) const { return !(*this == other); }

private:
    struct Block
    {
        std::atomic<int> refs;
        size_t size;
        // The one-byte array holds the terminator. The block is allocated as sizeof(Block) + size,
        // so "abc" gets sizeof(Block) + 3 bytes and '\0' lands at data[3].
        char data[1];
    };

    void assign(const char *data, size_t size)
    {
        if (!data || size == 0)
            return;
        void *raw = iliveMalloc(sizeof(Block) + size);
        if (!raw)
            throw std::bad_alloc();
        // Placement new starts the atomic's lifetime in raw allocator memory; release() runs the
        // matching destructor before iliveFree.
        m_block = new (raw) Block;
        m_block->refs.store(1, std::memory_order_relaxed);
        m_block->size = size;
        iliveMemCpy(m_block->data, data, size);
        m_block->data[size] = '\0';
    }
    void retain()
    {
        if (m_block)
            m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release()
    {
        // acq_rel orders every other holder's last use before the destruction done by whoever
        // drops the count from 1 to 0.
        if (m_block && m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            m_block->~Block();
            iliveFree(m_block);
        }
        m_block = nullptr;
    }

    Block *m_block = nullptr;
};

template <typename A, typename B>
struct Pair
{
    Pair() = default;
    Pair(const A &a, const B &b) : first(a), second(b) {}
    A first{};
    B second{};
};

// List with shared storage; a write to a shared list copies it first, so
// copies handed across threads never see each other's changes.
template <typename T>
class Vector
{
public:
    Vector() = default;
    Vector(const Vector &other) : m_block(other.m_block) { retain(); }
    Vector(Vector &&other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    ~Vector() { release(); }

    Vector &operator=(const Vector &other)
    {
        if (m_block != other.m_block) {
            release();
            m_block = other.m_block;
            retain();
        }
        return *this;
    }
    Vector &operator=(Vector &&other) noexcept
    {
        if (this != &other) {
            release();
            m_block = other.m_block;
            other.m_block = nullptr;
        }
        return *this;
    }

    size_t size() const { return m_block ? m_block->size : 0; }
    bool empty() const { return size() == 0; }
    const T &operator[](size_t i) const { return m_block->items[i]; }
    const T &at(size_t i) const { return m_block->items[i]; }
    T &operator[](size_t i)
    {
        // The returned reference may be written through, so shared storage is first copied,
        // keeping the same size.
        detach(size());
        return m_block->items[i];
    }
    const T *begin() const { return m_block ? m_block->items : nullptr; }
    const T *end() const { return m_block ? m_block->items + m_block->size : nullptr; }

    void push_back(const T &value)
    {
        // Copied before detach, because detach may free or replace the storage that value points
        // into.
        T copy(value); // value may live in this list
        detach(size() + 1);
        new (m_block->items + m_block->size) T(std::move(copy));
        ++m_block->size;
    }
    // Dropping the reference instead of destroying items in place leaves other copies' items
    // intact.
    void clear() { release(); }

private:
    struct Block
    {
        std::atomic<int> refs;
        size_t size;
        size_t capacity;
        T *items;
    };

    // Makes the storage ours alone with room for at least `need` items.
    void detach(size_t need)
    {
        // Fast path: the storage is already private and large enough, so nothing moves.
        if (m_block && m_block->refs.load(std::memory_order_acquire) == 1 && m_block->capacity >= need)
            return;
        size_t capacity = m_block ? m_block->capacity : 0;
        if (capacity < need)
            capacity = need < 4 ? 4 : need * 2;
        void *raw = iliveMalloc(sizeof(Block));
        void *items = iliveMalloc(sizeof(T) * capacity);
        if (!raw || !items) {
            iliveFree(raw);
            iliveFree(items);
            throw std::bad_alloc();
        }
        Block *block = new (raw) Block;
        block->refs.store(1, std::memory_order_relaxed);
        block->size = 0;
        block->capacity = capacity;
        block->items = static_cast<T *>(items);
        // Items are copy-constructed rather than moved, since other copies may still use the old
        // block; size() here still reads the old block.
        for (size_t i = 0; i < size(); ++i) {
            new (block->items + i) T(m_block->items[i]);
            ++block->size;
        }
        // Drops only this list's reference; the old block is destroyed only if no other copy still
        // holds it.
        release();
        m_block = block;
    }
    void retain()
    {
        if (m_block)
            m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release()
    {
        if (m_block && m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            for (size_t i = 0; i < m_block->size; ++i)
                m_block->items[i].~T();
            iliveFree(m_block->items);
            m_block->~Block();
            iliveFree(m_block);
        }
        m_block = nullptr;
    }

    Block *m_block = nullptr;
};

// Plain-function callbacks: success(data), error(code, desc, data).
using iLiveSucCallback = void (*)(void *data);
using iLiveErrCallback = void (*)(int code, const char *desc, void *data);

} // namespace ilive
