// TDB_CHUNKED_VECTOR: id allocator over a paged store whose records never move.
//
// Records live in pages of 256 (KTL_PAGED_VECTOR<T, 8>); the record of id i is
// slot i & 255 of page i >> 8. A record is free when its id is TDB_ILLEGAL_ID
// (-1), which is what a default-constructed T holds. The store hands out the
// smallest freed id first, else the next never-used id; trailing free ids are
// given back, so size() is one more than the highest id in use (0 when none)
// and the free set holds exactly the free ids below it. The free set is a bit
// per id below size() with a cursor below which no id is free.
//
// T provides get_debug_id() and set_debug_id(int), and its default value is
// the free record.
//
// Each page carries the store's owner (set_owner) ahead of its first record,
// so that a record can name its owner without a field of its own
// (owner_of).
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "h/ktl_paged_vector_sys.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"

#ifndef TDB_ILLEGAL_ID
#define TDB_ILLEGAL_ID (-1)
#endif

// Makes record pages each preceded by a header naming the owner set when the
// page was made (KTL_PAGED_VECTOR's page maker).
template <class R>
class TDB_OWNED_PAGE_MAKER
{
public:
    struct alignas(alignof(R) > alignof(const void*) ? alignof(R) : alignof(const void*)) HEADER
    {
        const void* owner;
    };
    static_assert(sizeof(HEADER) % alignof(R) == 0, "records follow the header aligned");

    template <class T>
    T* make_page(int n) const
    {
        static_assert(std::is_same<T, R>::value, "pages of the maker's records");
        char* raw = static_cast<char*>(::operator new(sizeof(HEADER) + sizeof(T) * static_cast<size_t>(n)));
        new (raw) HEADER{m_owner};
        T* first = reinterpret_cast<T*>(raw + sizeof(HEADER));
        for (int i = 0; i < n; ++i) new (first + i) T();
        return first;
    }
    template <class T>
    static void free_page(T* first, int n)
    {
        for (int i = 0; i < n; ++i) first[i].~T();
        ::operator delete(reinterpret_cast<char*>(first) - sizeof(HEADER));
    }

    const void* m_owner = nullptr;
};

// Id-addressed pages of 256 records, as KTL_PAGED_VECTOR<T, 8> has them (the
// table of page pointers reads the same), each page preceded by a header
// naming the owner it was made for.
template <class T>
class TDB_RECORD_PAGES : public KTL_PAGED_VECTOR<T, 8, TDB_OWNED_PAGE_MAKER<T>>
{
    using BASE = KTL_PAGED_VECTOR<T, 8, TDB_OWNED_PAGE_MAKER<T>>;
    using HEADER = typename TDB_OWNED_PAGE_MAKER<T>::HEADER;

public:
    // The owner written into pages made from now on.
    void set_owner(const void* owner) { BASE::page_maker().m_owner = owner; }
    // The owner of the page holding `record`, whose id is `id`.
    static const void* owner_of(const T* record, int id)
    {
        const T* first = record - BASE::slot_of(id);
        return reinterpret_cast<const HEADER*>(reinterpret_cast<const char*>(first) - sizeof(HEADER))->owner;
    }
};

template <class T>
class TDB_CHUNKED_VECTOR
{
public:
    using PAGES = TDB_RECORD_PAGES<T>;
    static constexpr int CHUNK_SIZE = PAGES::PAGE_SIZE;

    TDB_CHUNKED_VECTOR() = default;
    TDB_CHUNKED_VECTOR(const TDB_CHUNKED_VECTOR&) = delete;
    TDB_CHUNKED_VECTOR& operator=(const TDB_CHUNKED_VECTOR&) = delete;

    // Every id below size() has been handed out at some time; some may be free.
    int size() const { return m_size; }
    int num_free() const { return m_num_free; }
    // The free ids below size(), ascending.
    std::vector<int> free_ids() const
    {
        std::vector<int> ids;
        ids.reserve(static_cast<size_t>(m_num_free));
        for (size_t w = 0; w < m_free_bits.size(); ++w)
            for (std::uint64_t bits = m_free_bits[w]; bits != 0; bits &= bits - 1)
                ids.push_back(static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
        return ids;
    }
    const PAGES& pages() const { return m_pages; }
    // The owner the pages name (TDB_RECORD_PAGES::owner_of); set it before
    // the first alloc.
    void set_owner(const void* owner) { m_pages.set_owner(owner); }
    // The owner of a live record of this kind of store.
    static const void* owner_of(const T* record, int id) { return PAGES::owner_of(record, id); }

    // Allocates an id (the smallest free one, else size()) and returns its
    // record with only the id written; the caller fills the rest.
    T& alloc(int& id)
    {
        if (m_num_free != 0) {
            size_t w = static_cast<size_t>(m_low_free) / 64;
            while (m_free_bits[w] == 0) ++w;
            id = static_cast<int>(w * 64 + static_cast<size_t>(__builtin_ctzll(m_free_bits[w])));
            m_free_bits[w] &= m_free_bits[w] - 1;
            --m_num_free;
            m_low_free = id + 1;
        } else {
            id = m_size++;
        }
        m_pages.create_page(PAGES::page_index_of(id));
        T& val = m_pages[id];
        if (!(val.get_debug_id() == TDB_ILLEGAL_ID))
            MSG_INTERNAL_ERROR::report("val.get_debug_id() == TDB_ILLEGAL_ID", "RTM", __FILE__, __LINE__);
        val.set_debug_id(id);
        return val;
    }

    // Hands out the next n ids, with no free id below them, their records
    // still free: each is then made once by make_reserved (parallel calls
    // for distinct ids are safe), before any other alloc or free.
    // The pages are made on the host's threads.
    void reserve_ids(int n)
    {
        MSG_CHECK_IN(n >= 0 && m_num_free == 0, "RTM", __FILE__);
        if (n == 0) return;
        const int first = PAGES::page_index_of(m_size), last = PAGES::page_index_of(m_size + n - 1) + 1;
        m_pages.reserve_page_table(last);
        put_for_ranges(last - first, 8, [&](int lo, int hi) {
            for (int page = first + lo; page < first + hi; ++page) m_pages.create_page(page);
        });
        m_size += n;
    }
    // The record of a reserved id with only the id written.
    T& make_reserved(int id)
    {
        MSG_CHECK_IN(id >= 0 && id < m_size, "RTM", __FILE__);
        T& val = m_pages[id];
        if (!(val.get_debug_id() == TDB_ILLEGAL_ID))
            MSG_INTERNAL_ERROR::report("val.get_debug_id() == TDB_ILLEGAL_ID", "RTM", __FILE__, __LINE__);
        val.set_debug_id(id);
        return val;
    }

    // Frees id: its record goes back to the free state. Freeing a free or
    // never-handed-out id is an internal error.
    void free(int id)
    {
        MSG_CHECK_IN(id >= 0 && id < m_size, "RTM", __FILE__);
        m_pages.create_page(PAGES::page_index_of(id));
        T& val = m_pages[id];
        MSG_CHECK_IN(val.get_debug_id() != TDB_ILLEGAL_ID, "RTM", __FILE__);
        val = T();
        if (id + 1 == m_size) {
            m_size = id;
            while (m_size > 0 && l_is_free(m_size - 1)) {
                const int last = --m_size;
                m_free_bits[static_cast<size_t>(last) / 64] &= ~l_bit(last);
                --m_num_free;
                m_pages[last] = T();
            }
            MSG_CHECK_IN(m_size >= 0, "RTM", __FILE__);
            // The words past the highest id go; every bit in them is clear.
            m_free_bits.resize(std::min(m_free_bits.size(), (static_cast<size_t>(m_size) + 63) / 64));
        } else {
            const size_t w = static_cast<size_t>(id) / 64;
            if (w >= m_free_bits.size()) m_free_bits.resize(w + 1, 0);
            m_free_bits[w] |= l_bit(id);
            ++m_num_free;
            if (id < m_low_free) m_low_free = id;
        }
    }

    // The record of id, or null for a negative id, an id not below size(), a
    // missing page or a free record.
    T* find(int id) const
    {
        if (id < 0 || id >= m_size || !m_pages.page_exists_at_index(id)) return nullptr;
        T& val = m_pages[id];
        return val.get_debug_id() == TDB_ILLEGAL_ID ? nullptr : &val;
    }

    // Releases the pages past the highest id in use.
    void shrink_to_fit() { m_pages.release_pages_from(m_size == 0 ? 0 : PAGES::page_index_of(m_size - 1) + 1); }

    // Releases every page and forgets every id.
    void clear()
    {
        m_pages.release_pages_from(0);
        std::vector<std::uint64_t>().swap(m_free_bits);
        m_num_free = 0;
        m_low_free = 0;
        m_size = 0;
    }

private:
    static std::uint64_t l_bit(int id) { return std::uint64_t{1} << (static_cast<unsigned>(id) % 64); }
    bool l_is_free(int id) const
    {
        const size_t w = static_cast<size_t>(id) / 64;
        return w < m_free_bits.size() && (m_free_bits[w] & l_bit(id)) != 0;
    }

    PAGES m_pages;
    // Bit id is set when id (below m_size) is free; no id below m_low_free is.
    std::vector<std::uint64_t> m_free_bits;
    int m_num_free = 0;
    int m_low_free = 0;
    int m_size = 0;
};
