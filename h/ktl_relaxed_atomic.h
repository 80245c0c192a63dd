// Values that several threads read and write without ordering guarantees:
// every single read or write is atomic (relaxed) and nothing more. Parallel
// loops set flags with them; the flags are read after the loop has joined.
#pragma once

#include <atomic>

template <class T>
class KTL_RELAXED_ATOMIC_BASE
{
public:
    KTL_RELAXED_ATOMIC_BASE() : m_value(T()) {}
    KTL_RELAXED_ATOMIC_BASE(T value) : m_value(value) {}
    KTL_RELAXED_ATOMIC_BASE(const KTL_RELAXED_ATOMIC_BASE& other) : m_value(other.load()) {}

    // Relaxed load of the source, relaxed store into this.
    KTL_RELAXED_ATOMIC_BASE& operator=(const KTL_RELAXED_ATOMIC_BASE& other)
    {
        store(other.load());
        return *this;
    }
    KTL_RELAXED_ATOMIC_BASE& operator=(T value)
    {
        store(value);
        return *this;
    }

    T load() const { return m_value.load(std::memory_order_relaxed); }
    void store(T value) { m_value.store(value, std::memory_order_relaxed); }
    operator T() const { return load(); }

private:
    std::atomic<T> m_value;
};

// One byte, false when default-constructed: a std::vector of n of them is n
// false flags.
class KTL_RELAXED_ATOMIC_BOOL : public KTL_RELAXED_ATOMIC_BASE<bool>
{
public:
    using KTL_RELAXED_ATOMIC_BASE<bool>::KTL_RELAXED_ATOMIC_BASE;
    using KTL_RELAXED_ATOMIC_BASE<bool>::operator=;
    KTL_RELAXED_ATOMIC_BOOL() = default;
};

static_assert(sizeof(KTL_RELAXED_ATOMIC_BOOL) == 1, "a relaxed atomic flag is one byte");
