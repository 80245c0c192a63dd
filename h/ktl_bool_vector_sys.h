// Bit sets on 32-bit words.
//
// KTL_BOOL_VECTOR is the general set of small integers: bit i is bit i % 32 of
// word i / 32. Every bit at position size() or above, within the allocated
// words, is kept 0; the whole-word scans (count, any, and, or, overlap) rely
// on it. It has no synchronisation.
//
// KTL_CONCURRENT_BOOL_VECTOR lets any number of threads set and clear bits of
// the same vector, even of the same word, at once: every update is one
// compare-and-swap on one word. Its resize is not concurrent.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "ktl_assert.h"

namespace ktl_bool_vector_sys_detail {

// Bits at and above position p of a word.
inline uint32_t l_mask_from(unsigned int p) { return ~uint32_t(0) << (p & 31u); }

// Bits up to and including position p of a word; all ones for p % 32 == 31
// (2 << 31 wraps to 0 in 32 bits).
inline uint32_t l_mask_upto(unsigned int p) { return (uint32_t(2) << (p & 31u)) - 1u; }

inline unsigned int l_words_for(unsigned int bits) { return (bits + 31u) / 32u; }

}  // namespace ktl_bool_vector_sys_detail

class KTL_BOOL_VECTOR
{
public:
    class set_bit_iterator;

    KTL_BOOL_VECTOR() = default;

    // Exact capacity: an empty vector resized to the source's size, then the
    // source's words copied.
    KTL_BOOL_VECTOR(const KTL_BOOL_VECTOR& rhs)
    {
        resize(rhs.m_size, false);
        if (m_size != 0) std::memcpy(data(), rhs.data(), num_words() * sizeof(uint32_t));
    }

    KTL_BOOL_VECTOR(KTL_BOOL_VECTOR&& rhs)
    noexcept : m_store(rhs.m_store),
               m_size(rhs.m_size),
               m_capacity(rhs.m_capacity)
    {
        rhs.m_store.heap = nullptr;
        rhs.m_size = 0;
        rhs.m_capacity = 0;
    }

    KTL_BOOL_VECTOR& operator=(const KTL_BOOL_VECTOR& rhs)
    {
        if (this != &rhs) *this = KTL_BOOL_VECTOR(rhs);
        return *this;
    }

    // Releases this vector's words and takes over the source's.
    KTL_BOOL_VECTOR& operator=(KTL_BOOL_VECTOR&& rhs) noexcept
    {
        if (this != &rhs) {
            release();
            m_store = rhs.m_store;
            m_size = rhs.m_size;
            m_capacity = rhs.m_capacity;
            rhs.m_store.heap = nullptr;
            rhs.m_size = 0;
            rhs.m_capacity = 0;
        }
        return *this;
    }

    // Builds the vector from its text form: the last character is bit 0, the
    // first bit size() - 1; '0' is false, '1' true. The text is checked before
    // anything changes, so a bad text leaves the vector as it was.
    KTL_BOOL_VECTOR& operator=(const char* bit_str)
    {
        KTL_ASSERT(bit_str != 0, "ktl_bool_vector_sys");
        const size_t len = std::strlen(bit_str);
        for (size_t k = 0; k < len; ++k) {
            if (bit_str[k] != '0' && bit_str[k] != '1')
                MSG_INTERNAL_ERROR::report("Invalid character seen in KTL_BOOL_VECTOR::operator =", "RTM",
                                           "ktl_bool_vector_sys", __LINE__);
        }
        // Shrinking to 0 clears the old bits, so none survives above the new size.
        resize(0, false);
        reserve(static_cast<unsigned int>(len));
        for (size_t k = len; k > 0; --k) push_back(bit_str[k - 1] == '1');
        return *this;
    }

    ~KTL_BOOL_VECTOR() { release(); }

    unsigned int size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Allocated words.
    unsigned int capacity() const { return m_capacity; }
    // Words that hold bits below size().
    unsigned int num_words() const { return ktl_bool_vector_sys_detail::l_words_for(m_size); }
    // Null while nothing was ever allocated.
    const uint32_t* words() const { return m_capacity == 0 ? nullptr : data(); }

    // Unchecked read of bit i.
    bool operator[](unsigned int i) const { return (data()[i / 32] >> (i % 32)) & 1u; }

    bool at(unsigned int i) const
    {
        if (i >= m_size) throw std::out_of_range("Out-of-range in KTL_BOOL_VECTOR");
        return (*this)[i];
    }

    // Sets or clears bit i (i below size()).
    void set(unsigned int i, bool value = true) { assign(i, i, value); }

    // Sets every bit below size().
    void set()
    {
        if (m_size != 0) assign(0, m_size - 1, true);
    }

    // Sets or clears the inclusive range first..last (first <= last < size()).
    void assign(unsigned int first, unsigned int last, bool value)
    {
        using namespace ktl_bool_vector_sys_detail;
#ifndef NDEBUG
        KTL_ASSERT(first <= last && last < m_size, "ktl_bool_vector_sys");
#endif
        if (first == 0 && last + 1 == m_size) {
            // The whole vector: one fill, then the last partial word masked back.
            const unsigned int n = (last + 32) / 32;
            const uint32_t fill = value ? ~uint32_t(0) : 0u;
            uint32_t* const words = data();
            for (unsigned int w = 0; w < n; ++w) words[w] = fill;
            if (value && m_size % 32 != 0) words[n - 1] &= l_mask_upto(m_size - 1);
            return;
        }
        const unsigned int w1 = first / 32;
        const unsigned int w2 = last / 32;
        if (w1 == w2) {
            apply_mask(w1, l_mask_from(first) & l_mask_upto(last), value);
            return;
        }
        apply_mask(w1, l_mask_from(first), value);
        const uint32_t fill = value ? ~uint32_t(0) : 0u;
        uint32_t* const words = data();
        for (unsigned int w = w1 + 1; w < w2; ++w) words[w] = fill;
        apply_mask(w2, l_mask_upto(last), value);
    }

    // Shrinking clears the dropped bits; growing beyond the capacity
    // reallocates to exactly the words needed; with value true the new bits
    // are set.
    void resize(unsigned int n, bool value)
    {
        const unsigned int old_size = m_size;
        if (n < m_size) assign(n, m_size - 1, false);
        reserve(n);
        m_size = n;
        if (n > old_size && value) assign(old_size, n - 1, true);
    }

    // Makes room for n bits without changing size(); no over-allocation.
    void reserve(unsigned int n)
    {
        if (n > static_cast<uint64_t>(m_capacity) * 32) reallocate(ktl_bool_vector_sys_detail::l_words_for(n));
    }

    // Appends one bit; a full vector grows to room for size() * 1.5 + 1 bits.
    void push_back(bool value)
    {
        if (m_size == static_cast<uint64_t>(m_capacity) * 32) reserve(static_cast<unsigned int>(m_size * 1.5) + 1);
        const unsigned int i = m_size++;
        apply_mask(i / 32, uint32_t(1) << (i % 32), value);
    }

    // Text form: size() characters, bit 0 last.
    std::string to_string() const
    {
        std::string text(m_size, '0');
        for (unsigned int i = 0; i < m_size; ++i) {
            if ((*this)[i]) text[m_size - 1 - i] = '1';
        }
        return text;
    }

    unsigned int count() const
    {
        static const unsigned char BITS_PER_HEX[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        unsigned int total = 0;
        const unsigned int n = num_words();
        const uint32_t* const words = data();
        for (unsigned int w = 0; w < n; ++w) {
            for (uint32_t word = words[w]; word != 0; word >>= 4) total += BITS_PER_HEX[word & 0xfu];
        }
        return total;
    }

    // True when some bit is set.
    bool any() const
    {
        const unsigned int n = num_words();
        const uint32_t* const words = data();
        for (unsigned int w = 0; w < n; ++w) {
            if (words[w] != 0) return true;
        }
        return false;
    }

    KTL_BOOL_VECTOR operator&(const KTL_BOOL_VECTOR& rhs) const
    {
        KTL_ASSERT(size() == rhs.size(), "ktl_bool_vector_sys");
        KTL_BOOL_VECTOR result;
        result.resize(m_size, false);
        const unsigned int n = num_words();
        uint32_t* const out = result.data();
        const uint32_t* const a = data();
        const uint32_t* const b = rhs.data();
        for (unsigned int w = 0; w < n; ++w) out[w] = a[w] & b[w];
        return result;
    }

    KTL_BOOL_VECTOR& operator|=(const KTL_BOOL_VECTOR& rhs)
    {
        KTL_ASSERT(size() == rhs.size(), "ktl_bool_vector_sys");
        const unsigned int n = num_words();
        uint32_t* const a = data();
        const uint32_t* const b = rhs.data();
        for (unsigned int w = 0; w < n; ++w) a[w] |= b[w];
        return *this;
    }

    // True when the two vectors share a set bit. Callers comparing vectors of
    // different sizes copy the shorter one and resize the copy with false.
    bool has_overlap_with(const KTL_BOOL_VECTOR& rhs) const
    {
        KTL_ASSERT(size() == rhs.size(), "ktl_bool_vector_sys");
        const unsigned int n = num_words();
        const uint32_t* const a = data();
        const uint32_t* const b = rhs.data();
        for (unsigned int w = 0; w < n; ++w) {
            if ((a[w] & b[w]) != 0) return true;
        }
        return false;
    }

    bool operator==(const KTL_BOOL_VECTOR& rhs) const
    {
        return m_size == rhs.m_size &&
               (m_size == 0 || std::memcmp(data(), rhs.data(), num_words() * sizeof(uint32_t)) == 0);
    }
    bool operator!=(const KTL_BOOL_VECTOR& rhs) const { return !(*this == rhs); }

private:
    void apply_mask(unsigned int w, uint32_t mask, bool value)
    {
        if (value)
            data()[w] |= mask;
        else
            data()[w] &= ~mask;
    }

    // Grows the room to new_capacity words (more than now), the new words 0.
    void reallocate(unsigned int new_capacity)
    {
        if (new_capacity <= INLINE_WORDS) {
            for (unsigned int w = m_capacity; w < new_capacity; ++w) m_store.inline_words[w] = 0;
            m_capacity = new_capacity;
            return;
        }
        uint32_t* words = new uint32_t[new_capacity]();
        if (m_capacity != 0) std::memcpy(words, data(), m_capacity * sizeof(uint32_t));
        release();
        m_store.heap = words;
        m_capacity = new_capacity;
    }

    void release()
    {
        if (m_capacity > INLINE_WORDS) delete[] m_store.heap;
    }

    uint32_t* data() { return m_capacity > INLINE_WORDS ? m_store.heap : m_store.inline_words; }
    const uint32_t* data() const { return m_capacity > INLINE_WORDS ? m_store.heap : m_store.inline_words; }

    // Up to INLINE_WORDS words sit in the place of the pointer: a small set
    // takes no heap block.
    static constexpr unsigned int INLINE_WORDS = 2;
    union STORE
    {
        uint32_t* heap;
        uint32_t inline_words[INLINE_WORDS];
    } m_store = {nullptr};
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
};

// Visits the set bits in increasing order. Holds a position, not a pointer
// into the words, so it stays valid while the vector grows.
class KTL_BOOL_VECTOR::set_bit_iterator
{
public:
    // At the end (position size()) or at the lowest set bit.
    set_bit_iterator(const KTL_BOOL_VECTOR& v, bool at_end) : m_vector(&v), m_pos(v.size())
    {
        if (!at_end) advance(0);
    }

    unsigned int operator*() const { return m_pos; }

    set_bit_iterator& operator++()
    {
        advance(m_pos + 1);
        return *this;
    }
    set_bit_iterator operator++(int)
    {
        set_bit_iterator old = *this;
        ++*this;
        return old;
    }

    bool operator==(const set_bit_iterator& rhs) const { return m_pos == rhs.m_pos; }
    bool operator!=(const set_bit_iterator& rhs) const { return m_pos != rhs.m_pos; }

private:
    // A word at a time; the bits at size() and above are 0.
    void advance(unsigned int from)
    {
        const unsigned int n = m_vector->size();
        m_pos = n;
        if (from >= n) return;
        const uint32_t* const words = m_vector->words();
        const unsigned int last = (n - 1) / 32;
        unsigned int w = from / 32;
        uint32_t word = words[w] & (~uint32_t(0) << (from % 32));
        while (word == 0) {
            if (++w > last) return;
            word = words[w];
        }
        const unsigned int i = w * 32 + static_cast<unsigned int>(__builtin_ctz(word));
        if (i < n) m_pos = i;
    }

    const KTL_BOOL_VECTOR* m_vector;
    uint32_t m_pos;
};

class KTL_CONCURRENT_BOOL_VECTOR
{
public:
    KTL_CONCURRENT_BOOL_VECTOR() = default;
    KTL_CONCURRENT_BOOL_VECTOR(const KTL_CONCURRENT_BOOL_VECTOR&) = delete;
    KTL_CONCURRENT_BOOL_VECTOR& operator=(const KTL_CONCURRENT_BOOL_VECTOR&) = delete;
    ~KTL_CONCURRENT_BOOL_VECTOR() { delete[] m_words; }

    unsigned int size() const { return m_size; }

    // Atomic read of bit i (i below size()).
    bool operator[](unsigned int i) const { return (m_words[i / 32].load() >> (i % 32)) & 1u; }

    // Sets or clears bit i (i below size()); safe from any number of threads.
    // A failed exchange reloads the word and retries, so bits that other
    // threads change in the same word are never lost.
    void _set(unsigned int i, bool value)
    {
#ifndef NDEBUG
        KTL_ASSERT(i < m_size, "ktl_bool_vector_sys");
#endif
        std::atomic<uint32_t>& word = m_words[i / 32];
        const uint32_t bit = uint32_t(1) << (i % 32);
        uint32_t old_word = word.load();
        while (!word.compare_exchange_weak(old_word, value ? (old_word | bit) : (old_word & ~bit))) {
        }
    }

    // Not concurrent: no thread may read or set bits meanwhile. Growth always
    // reallocates and copies only the words below the old size; with value
    // true the new bits are set. Shrinking keeps the array and clears the bits
    // at and above n in the new last word.
    void resize(unsigned int n, bool value)
    {
        using namespace ktl_bool_vector_sys_detail;
        if (n > m_size) {
            const unsigned int new_words = l_words_for(n);
            const unsigned int old_words = l_words_for(m_size);
            const uint32_t fill = value ? ~uint32_t(0) : 0u;
            std::atomic<uint32_t>* words = new std::atomic<uint32_t>[new_words];
            for (unsigned int w = 0; w < new_words; ++w) words[w].store(fill, std::memory_order_relaxed);
            if (value && m_size % 32 != 0)
                m_words[old_words - 1].fetch_or(l_mask_from(m_size), std::memory_order_relaxed);
            for (unsigned int w = 0; w < old_words; ++w)
                words[w].store(m_words[w].load(std::memory_order_relaxed), std::memory_order_relaxed);
            delete[] m_words;
            m_words = words;
        }
        m_size = n;
        if (n % 32 != 0) m_words[(n - 1) / 32].fetch_and(l_mask_upto(n - 1));
    }

private:
    std::atomic<uint32_t>* m_words = nullptr;
    uint32_t m_size = 0;
};
