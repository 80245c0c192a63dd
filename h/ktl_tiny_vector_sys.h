// KTL_TINY_VECTOR: a vector of plain values that costs one machine word while
// empty, for lists that are usually empty.
//
// The word is in one of three states:
//   inline (bit 0 of the first byte set): first byte = size * 2 + 1, elements
//       from the first multiple of alignof(T) after that byte to the end of
//       the word (for 8-byte elements nothing fits: inline is always empty);
//   heap: a pointer to one block holding the element count (64-bit), the
//       capacity (64-bit) and then `capacity` element slots;
//   all zeros: heap form without a block, size 0 and capacity 0.
// Single insertions double the capacity, range insertions allocate exactly
// what they need; clear() keeps the block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>

#include "ktl_assert.h"

template <class T, class ALLOC = std::allocator<T>>
class KTL_TINY_VECTOR
{
    // Plain values (std::pair included, whose assignment is user-provided).
    static_assert(std::is_trivially_copy_constructible<T>::value && std::is_trivially_destructible<T>::value,
                  "KTL_TINY_VECTOR copies its elements bytewise");
    static_assert(alignof(T) <= sizeof(std::uint64_t), "block slots are 8-byte aligned");

    struct BLOCK
    {
        std::uint64_t m_size;
        std::uint64_t m_capacity;
    };
    static_assert(sizeof(BLOCK) == 16, "block header is two 64-bit words");

    // Blocks are allocated in 64-bit words: the header, then the slots.
    using WORD_ALLOCATOR = typename std::allocator_traits<ALLOC>::template rebind_alloc<std::uint64_t>;
    using WORD_TRAITS = std::allocator_traits<WORD_ALLOCATOR>;
    static_assert(WORD_TRAITS::is_always_equal::value,
                  "the allocator must be stateless: the vector has no room for it");

    static constexpr std::size_t s_bytes = sizeof(void*);

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    static constexpr std::size_t s_inline_capacity = alignof(T) < s_bytes ? (s_bytes - alignof(T)) / sizeof(T) : 0;

    KTL_TINY_VECTOR() { set_inline_size(0); }

    // The source always ends inline and empty. Its block moves over when it
    // holds elements and is released otherwise.
    KTL_TINY_VECTOR(KTL_TINY_VECTOR&& other) noexcept { take(other); }

    KTL_TINY_VECTOR& operator=(KTL_TINY_VECTOR&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    KTL_TINY_VECTOR(const KTL_TINY_VECTOR&) = delete;
    KTL_TINY_VECTOR& operator=(const KTL_TINY_VECTOR&) = delete;

    ~KTL_TINY_VECTOR() { release(); }

    bool is_inline() const { return (m_bytes[0] & 1u) != 0; }

    std::size_t size() const
    {
        if (is_inline()) return inline_size();
        const BLOCK* b = block();
        return b ? static_cast<std::size_t>(b->m_size) : 0;
    }
    std::size_t capacity() const
    {
        if (is_inline()) return s_inline_capacity;
        const BLOCK* b = block();
        return b ? static_cast<std::size_t>(b->m_capacity) : 0;
    }
    bool empty() const { return size() == 0; }

    T* data() { return const_cast<T*>(static_cast<const KTL_TINY_VECTOR*>(this)->data()); }
    const T* data() const
    {
        if (is_inline()) {
            if constexpr (s_inline_capacity == 0) return nullptr;
            return reinterpret_cast<const T*>(m_bytes + alignof(T));
        }
        const BLOCK* b = block();
        return b ? slots_of(b) : nullptr;
    }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }

    // x may refer to an element of this vector: it is copied before a growth
    // releases the old block.
    void push_back(const T& x)
    {
        const T value = x;
        const std::size_t n = size();
        if (n == capacity()) grow(0);
        ::new (static_cast<void*>(data() + n)) T(value);
        set_size(n + 1);
    }

    // Moves the elements to a new block of capacity n; n = 0 doubles the
    // capacity (1 from an empty one). n must exceed the current capacity.
    void grow(std::size_t n)
    {
        const std::size_t saved_capacity = capacity();
        if (n == 0) n = doubled(saved_capacity);
        KTL_ASSERT(n > saved_capacity, "ktl_tiny_vector_sys");
        const std::size_t count = size();
        BLOCK* b = allocate(n, count);
        copy_elements(slots_of(b), data(), count);
        release();
        set_block(b);
    }

    // Inserts [first, last) before pos, growing to exactly the new size when it
    // does not fit; returns the position of the first inserted element. The
    // range may lie inside this vector.
    template <class FORWARD_ITERATOR>
    iterator insert(const_iterator pos, FORWARD_ITERATOR first, FORWARD_ITERATOR last)
    {
        const std::size_t index = static_cast<std::size_t>(pos - data());
        const std::size_t count = static_cast<std::size_t>(std::distance(first, last));
        const std::size_t n = size();
        if (count == 0) return data() + index;
        if (count > max_size() - n) throw std::bad_alloc();
        if (n + count > capacity()) {
            // Copy the range before the old block goes, as it may point into it.
            BLOCK* b = allocate(n + count, n + count);
            copy_elements(slots_of(b), data(), n);
            std::uninitialized_copy(first, last, slots_of(b) + n);
            release();
            set_block(b);
        } else {
            std::uninitialized_copy(first, last, data() + n);
            set_size(n + count);
        }
        T* elements = data();
        std::rotate(elements + index, elements + n, elements + n + count);
        return elements + index;
    }

    // Size 0; the block stays allocated.
    void clear()
    {
        if (size() != 0) set_size(0);
    }

    std::size_t max_size() const
    {
        const std::size_t words = WORD_TRAITS::max_size(WORD_ALLOCATOR());
        return (words - s_header_words) * sizeof(std::uint64_t) / sizeof(T);
    }

private:
    static constexpr std::size_t s_header_words = sizeof(BLOCK) / sizeof(std::uint64_t);

    static T* slots_of(const BLOCK* b) { return reinterpret_cast<T*>(const_cast<BLOCK*>(b) + 1); }
    static void copy_elements(T* target, const T* source, std::size_t n)
    {
        if (n != 0) std::memcpy(static_cast<void*>(target), source, n * sizeof(T));
    }
    static std::size_t words_for(std::size_t capacity)
    {
        return s_header_words + (capacity * sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
    }

    std::size_t inline_size() const { return m_bytes[0] >> 1; }
    void set_inline_size(std::size_t n)
    {
        std::memset(m_bytes, 0, s_bytes);
        m_bytes[0] = static_cast<unsigned char>(n * 2 + 1);
    }
    BLOCK* block() const
    {
        BLOCK* b;
        std::memcpy(&b, m_bytes, sizeof b);
        return b;
    }
    void set_block(BLOCK* b) { std::memcpy(m_bytes, &b, sizeof b); }
    void set_size(std::size_t n)
    {
        if (is_inline())
            m_bytes[0] = static_cast<unsigned char>(n * 2 + 1);
        else
            block()->m_size = n;
    }

    std::size_t doubled(std::size_t c) const
    {
        if (c == 0) return 1;
        if (c >= max_size()) throw std::bad_alloc();
        return c > max_size() / 2 ? max_size() : 2 * c;
    }

    BLOCK* allocate(std::size_t capacity, std::size_t count) const
    {
        if (capacity > max_size()) throw std::bad_alloc();
        WORD_ALLOCATOR allocator;
        BLOCK* b = reinterpret_cast<BLOCK*>(WORD_TRAITS::allocate(allocator, words_for(capacity)));
        b->m_size = count;
        b->m_capacity = capacity;
        return b;
    }
    // Frees the block, if any; the caller sets the new state.
    void release()
    {
        if (is_inline()) return;
        BLOCK* b = block();
        if (b == nullptr) return;
        WORD_ALLOCATOR allocator;
        WORD_TRAITS::deallocate(allocator, reinterpret_cast<std::uint64_t*>(b),
                                words_for(static_cast<std::size_t>(b->m_capacity)));
    }

    void take(KTL_TINY_VECTOR& other)
    {
        if (other.is_inline()) {
            std::memcpy(m_bytes, other.m_bytes, s_bytes);
        } else {
            const BLOCK* b = other.block();
            if (b != nullptr && b->m_size > 0) {
                std::memcpy(m_bytes, other.m_bytes, s_bytes);
                other.set_inline_size(0);
                return;
            }
            set_inline_size(0);
            other.release();
        }
        other.set_inline_size(0);
    }

    alignas(void*) unsigned char m_bytes[s_bytes];
};
