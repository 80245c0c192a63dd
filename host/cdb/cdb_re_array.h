// A vector of trivially copyable values with 32-bit counts, for the many
// small arrays of route trees: its storage is its own (from the heap) or lent
// by a store that outlives the array (CDB_RE_ARRAY_STORE), which holds many
// arrays in a few chunks without a heap block each. An array that grows past
// lent room moves to the heap; the lent room stays with the store.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class CDB_RE_ARRAY
{
    static_assert(std::is_trivially_copyable<T>::value, "values are moved as bytes");

public:
    using value_type = T;
    using size_type = size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    CDB_RE_ARRAY() : m_capacity(0), m_lent(0) {}
    CDB_RE_ARRAY(std::initializer_list<T> values) : CDB_RE_ARRAY() { assign(values.begin(), values.end()); }
    CDB_RE_ARRAY(const CDB_RE_ARRAY& o) : CDB_RE_ARRAY() { assign(o.begin(), o.end()); }
    CDB_RE_ARRAY(CDB_RE_ARRAY&& o) noexcept : CDB_RE_ARRAY() { steal(o); }
    CDB_RE_ARRAY& operator=(const CDB_RE_ARRAY& o)
    {
        if (this != &o) assign(o.begin(), o.end());
        return *this;
    }
    CDB_RE_ARRAY& operator=(CDB_RE_ARRAY&& o) noexcept
    {
        if (this != &o) {
            release();
            steal(o);
        }
        return *this;
    }
    CDB_RE_ARRAY& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    CDB_RE_ARRAY& operator=(const std::vector<T>& values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    explicit CDB_RE_ARRAY(const std::vector<T>& values) : CDB_RE_ARRAY() { assign(values.begin(), values.end()); }
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }
    ~CDB_RE_ARRAY() { release(); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void reserve(size_t n)
    {
        if (n > m_capacity) move_to(n);
    }
    void push_back(const T& value)
    {
        const T copy = value;  // `value` may be an element
        if (m_size == m_capacity) move_to(grown(m_size + 1));
        m_data[m_size++] = copy;
    }
    template <class... ARGS>
    T& emplace_back(ARGS&&... args)
    {
        push_back(T{std::forward<ARGS>(args)...});
        return back();
    }
    void pop_back() { --m_size; }
    void resize(size_t n, const T& value = T())
    {
        const T copy = value;
        reserve(n);
        for (size_t i = m_size; i < n; ++i) m_data[i] = copy;
        m_size = static_cast<uint32_t>(n);
    }
    void clear() { m_size = 0; }
    template <class IT>
    void assign(IT first, IT last)
    {
        const size_t n = static_cast<size_t>(std::distance(first, last));
        if (n > m_capacity) {
            // Not into the old storage: the range may lie in it.
            CDB_RE_ARRAY fresh;
            fresh.move_to(n);
            std::copy(first, last, fresh.m_data);
            fresh.m_size = static_cast<uint32_t>(n);
            *this = std::move(fresh);
            return;
        }
        std::copy(first, last, m_data);
        m_size = static_cast<uint32_t>(n);
    }
    iterator insert(const_iterator pos, const T& value)
    {
        const size_t at = static_cast<size_t>(pos - m_data);
        const T copy = value;
        if (m_size == m_capacity) move_to(grown(m_size + 1));
        std::copy_backward(m_data + at, m_data + m_size, m_data + m_size + 1);
        m_data[at] = copy;
        ++m_size;
        return m_data + at;
    }
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        const size_t at = static_cast<size_t>(first - m_data), n = static_cast<size_t>(last - first);
        // An empty range moves nothing (nor passes a null storage on).
        if (n == 0) return m_data + at;
        std::copy(m_data + at + n, m_data + m_size, m_data + at);
        m_size = static_cast<uint32_t>(m_size - n);
        return m_data + at;
    }

    friend bool operator==(const CDB_RE_ARRAY& a, const CDB_RE_ARRAY& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(const CDB_RE_ARRAY& a, const CDB_RE_ARRAY& b) { return !(a == b); }

    // Takes room for `capacity` values lent by a store, in place of the own
    // room of an array with no capacity yet; the values stay.
    void lend(T* room, size_t capacity)
    {
        std::copy(begin(), end(), room);
        release();
        m_data = room;
        m_capacity = static_cast<uint32_t>(capacity) & 0x7FFFFFFFu;
        m_lent = 1;
    }

private:
    size_t grown(size_t needed) const { return std::max<size_t>(needed, 2 * size_t{m_capacity}); }
    void move_to(size_t capacity)
    {
        T* room = static_cast<T*>(::operator new(capacity * sizeof(T)));
        if (m_size != 0) std::memcpy(static_cast<void*>(room), m_data, m_size * sizeof(T));
        release();
        m_data = room;
        m_capacity = static_cast<uint32_t>(capacity) & 0x7FFFFFFFu;
        m_lent = 0;
    }
    void release()
    {
        if (!m_lent && m_data != nullptr) ::operator delete(m_data);
    }
    // Takes o's storage, leaving o empty; this one's own is released.
    void steal(CDB_RE_ARRAY& o)
    {
        m_data = o.m_data;
        m_size = o.m_size;
        m_capacity = o.m_capacity;
        m_lent = o.m_lent;
        o.forget();
    }
    void forget()
    {
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
        m_lent = 0;
    }

    T* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity : 31;
    uint32_t m_lent : 1;
};

// Room lent to arrays: carved from chunks in order, given back only with the
// store.
class CDB_RE_ARRAY_STORE
{
public:
    CDB_RE_ARRAY_STORE() = default;
    CDB_RE_ARRAY_STORE(const CDB_RE_ARRAY_STORE&) = delete;
    CDB_RE_ARRAY_STORE& operator=(const CDB_RE_ARRAY_STORE&) = delete;
    ~CDB_RE_ARRAY_STORE();
    // Lends `array` room for n values in all unless it has that much.
    template <class T>
    void lend(CDB_RE_ARRAY<T>& array, size_t n)
    {
        if (n <= array.capacity()) return;
        static_assert(alignof(T) <= ALIGN, "chunks are carved in ALIGN steps");
        array.lend(static_cast<T*>(take(n * sizeof(T))), n);
    }
    // Frees every chunk: no array may still hold room lent from them.
    void release();
    // Takes over o's chunks, and with them the arrays' room o lent: freed
    // with this store. o is left empty.
    void adopt(CDB_RE_ARRAY_STORE& o);

private:
    static constexpr size_t ALIGN = 8;
    void* take(size_t bytes);
    std::vector<std::pair<void*, size_t>> m_chunks;  // (memory, bytes)
    char* m_next = nullptr;
    size_t m_left = 0;
    size_t m_total = 0;  // bytes of all chunks
};
