// KTL_SMALL_VECTOR: a vector of plain values that keeps a few elements inside
// the object and moves to a heap buffer only when it grows beyond them.
//
// The object is three machine words, like a standard vector, in one of two
// forms told apart by bit 0 of the first byte:
//   inline (bit 0 set):  first byte = size * 2 + 1; the elements start at the
//                        first multiple of alignof(T) after that byte and run
//                        to the end of the three words;
//   heap   (bit 0 clear): begin, end and end-of-capacity pointers into a heap
//                        buffer (heap buffers are at least 2-byte aligned).
// The host reads vectors it is handed with exactly this layout.
//
// Growth: a single insertion into a full vector doubles the capacity (a full
// inline vector goes to twice the inline capacity); range insertions, copies
// and assignments allocate exactly what they need. Nothing returns to the
// inline form or gives capacity back, except the destructor and the emptying
// of a moved-from heap vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

template <class T, class ALLOC = std::allocator<T>>
class KTL_SMALL_VECTOR
{
    // Plain values (std::pair included, whose assignment is user-provided).
    static_assert(std::is_trivially_copy_constructible<T>::value && std::is_trivially_destructible<T>::value,
                  "KTL_SMALL_VECTOR copies its elements bytewise");
    static_assert(alignof(T) <= alignof(void*), "inline elements must fit the word alignment");

    using ALLOCATOR = typename std::allocator_traits<ALLOC>::template rebind_alloc<T>;
    using ALLOC_TRAITS = std::allocator_traits<ALLOCATOR>;
    static_assert(ALLOC_TRAITS::is_always_equal::value,
                  "the allocator must be stateless: the vector has no room for it");

    static constexpr std::size_t s_bytes = 3 * sizeof(void*);

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    // Elements held without allocation: 5 for 32-bit values, 11 for 16-bit
    // values, 2 for pointers.
    static constexpr std::size_t s_inline_capacity = (s_bytes - alignof(T)) / sizeof(T);
    static_assert(s_inline_capacity <= 127, "inline size must fit in 7 bits");

    KTL_SMALL_VECTOR() { set_inline_size(0); }

    // Inline when the elements fit, else a heap buffer of exactly their number.
    KTL_SMALL_VECTOR(const KTL_SMALL_VECTOR& other)
    {
        set_inline_size(0);
        const std::size_t n = other.size();
        if (n <= s_inline_capacity) {
            copy_elements(inline_data(), other.data(), n);
            set_inline_size(n);
        } else {
            T* buffer = allocate(n);
            copy_elements(buffer, other.data(), n);
            set_heap(buffer, buffer + n, buffer + n);
        }
    }

    // A heap source hands over its buffer and ends inline and empty; an inline
    // source is copied and keeps its elements.
    KTL_SMALL_VECTOR(KTL_SMALL_VECTOR&& other) noexcept
    {
        if (other.is_inline()) {
            set_inline_size(0);
            copy_elements(inline_data(), other.inline_data(), other.inline_size());
            set_inline_size(other.inline_size());
        } else {
            std::memcpy(m_bytes, other.m_bytes, s_bytes);
            other.set_inline_size(0);
        }
    }

    // Keeps any heap buffer, so a heap vector stays in heap form; reallocates
    // (to exactly the new size) only when the content exceeds the capacity.
    KTL_SMALL_VECTOR& operator=(const KTL_SMALL_VECTOR& other)
    {
        if (this != &other) {
            clear();
            insert(begin(), other.begin(), other.end());
        }
        return *this;
    }

    ~KTL_SMALL_VECTOR() { release(); }

    bool is_inline() const { return (m_bytes[0] & 1u) != 0; }

    std::size_t size() const
    {
        return is_inline() ? inline_size() : static_cast<std::size_t>(heap_word(1) - heap_word(0));
    }
    std::size_t capacity() const
    {
        return is_inline() ? s_inline_capacity : static_cast<std::size_t>(heap_word(2) - heap_word(0));
    }
    bool empty() const { return size() == 0; }
    std::size_t max_size() const { return ALLOC_TRAITS::max_size(ALLOCATOR()); }

    T* data() { return is_inline() ? inline_data() : heap_word(0); }
    const T* data() const { return is_inline() ? inline_data() : heap_word(0); }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }

    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& at(std::size_t i)
    {
        check_index(i);
        return data()[i];
    }
    const T& at(std::size_t i) const
    {
        check_index(i);
        return data()[i];
    }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }

    // x may refer to an element of this vector: on growth the old buffer is
    // released only after x has been stored.
    void push_back(const T& x)
    {
        if (is_inline()) {
            const std::size_t n = inline_size();
            if (n < s_inline_capacity) {
                ::new (static_cast<void*>(inline_data() + n)) T(x);
                set_inline_size(n + 1);
                return;
            }
        } else {
            T* last = heap_word(1);
            if (last != heap_word(2)) {
                ::new (static_cast<void*>(last)) T(x);
                set_heap_word(1, last + 1);
                return;
            }
        }
        const std::size_t n = size();
        const std::size_t new_capacity = doubled_capacity();
        T* buffer = allocate(new_capacity);
        copy_elements(buffer, data(), n);
        ::new (static_cast<void*>(buffer + n)) T(x);
        release();
        set_heap(buffer, buffer + n + 1, buffer + new_capacity);
    }
    void push_back(T&& x) { push_back(static_cast<const T&>(x)); }

    // Appends [first, last); grows to exactly the new size when it does not
    // fit. The range may lie inside this vector.
    template <class FORWARD_ITERATOR>
    void append_from_range(FORWARD_ITERATOR first, FORWARD_ITERATOR last)
    {
        const std::size_t n = size();
        const std::size_t count = static_cast<std::size_t>(std::distance(first, last));
        if (count > max_size() - n) throw std::bad_alloc();
        const std::size_t new_size = n + count;
        if (new_size <= capacity()) {
            std::uninitialized_copy(first, last, data() + n);
            set_size(new_size);
            return;
        }
        T* buffer = allocate(new_size);
        copy_elements(buffer, data(), n);
        std::uninitialized_copy(first, last, buffer + n);
        release();
        set_heap(buffer, buffer + new_size, buffer + new_size);
    }

    // Inserts [first, last) before pos; returns the position of the first
    // inserted element.
    template <class FORWARD_ITERATOR>
    iterator insert(const_iterator pos, FORWARD_ITERATOR first, FORWARD_ITERATOR last)
    {
        const std::size_t index = static_cast<std::size_t>(pos - data());
        const std::size_t old_size = size();
        append_from_range(first, last);
        T* elements = data();
        std::rotate(elements + index, elements + old_size, elements + size());
        return elements + index;
    }

    // Replaces the content by [first, last), in iteration order. The vector is
    // cleared first, so a failed allocation leaves it empty.
    template <class FORWARD_ITERATOR>
    void assign(FORWARD_ITERATOR first, FORWARD_ITERATOR last)
    {
        clear();
        const std::size_t count = static_cast<std::size_t>(std::distance(first, last));
        if (count <= capacity()) {
            std::uninitialized_copy(first, last, data());
            set_size(count);
            return;
        }
        T* buffer = allocate(count);
        std::uninitialized_copy(first, last, buffer);
        release();
        set_heap(buffer, buffer + count, buffer + count);
    }

    // Removes [first, last) and returns first; capacity never shrinks.
    iterator erase(const_iterator first, const_iterator last)
    {
        T* elements = data();
        T* target = elements + (first - elements);
        if (first == last) return target;
        const std::size_t n = size();
        const std::size_t tail = n - static_cast<std::size_t>(last - elements);
        if (tail != 0) std::memmove(static_cast<void*>(target), last, tail * sizeof(T));
        set_size(n - static_cast<std::size_t>(last - first));
        return target;
    }

    // Size 0; a heap buffer stays allocated.
    void clear() { set_size(0); }

private:
    static void copy_elements(T* target, const T* source, std::size_t n)
    {
        if (n != 0) std::memcpy(static_cast<void*>(target), source, n * sizeof(T));
    }

    T* inline_data() { return reinterpret_cast<T*>(m_bytes + alignof(T)); }
    const T* inline_data() const { return reinterpret_cast<const T*>(m_bytes + alignof(T)); }
    std::size_t inline_size() const { return m_bytes[0] >> 1; }
    void set_inline_size(std::size_t n) { m_bytes[0] = static_cast<unsigned char>(n * 2 + 1); }

    T* heap_word(int i) const
    {
        T* p;
        std::memcpy(&p, m_bytes + i * sizeof(T*), sizeof(T*));
        return p;
    }
    void set_heap_word(int i, T* p) { std::memcpy(m_bytes + i * sizeof(T*), &p, sizeof(T*)); }
    void set_heap(T* first, T* last, T* end_of_capacity)
    {
        T* words[3] = {first, last, end_of_capacity};
        std::memcpy(m_bytes, words, s_bytes);
    }
    void set_size(std::size_t n)
    {
        if (is_inline()) {
            set_inline_size(n);
        } else {
            set_heap_word(1, heap_word(0) + n);
        }
    }

    std::size_t doubled_capacity() const
    {
        const std::size_t c = capacity();
        if (c == 0) return 1;
        if (c >= max_size()) throw std::bad_alloc();
        return c > max_size() / 2 ? max_size() : 2 * c;
    }

    T* allocate(std::size_t n) const
    {
        if (n > max_size()) throw std::bad_alloc();
        ALLOCATOR allocator;
        return ALLOC_TRAITS::allocate(allocator, n);
    }
    // Frees the heap buffer, if any; the caller sets the new form.
    void release()
    {
        if (is_inline()) return;
        T* first = heap_word(0);
        if (first == nullptr) return;
        ALLOCATOR allocator;
        ALLOC_TRAITS::deallocate(allocator, first, static_cast<std::size_t>(heap_word(2) - first));
    }

    void check_index(std::size_t i) const
    {
        if (i >= size()) throw std::out_of_range("KTL_SMALL_VECTOR out-of-range");
    }

    alignas(void*) unsigned char m_bytes[s_bytes];
};
