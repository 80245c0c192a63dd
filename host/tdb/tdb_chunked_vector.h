// TDB_CHUNKED_VECTOR: id allocator over a paged store whose records never move.
//
// Records live in pages of 256 (KTL_PAGED_VECTOR<T, 8>); the record of id i is
// slot i & 255 of page i >> 8. A record is free when its id is TDB_ILLEGAL_ID
// (-1), which is what a default-constructed T holds. The store hands out the
// smallest freed id first, else the next never-used id; trailing free ids are
// given back, so size() is one more than the highest id in use (0 when none)
// and the free set holds exactly the free ids below it.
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
#include <set>
#include <vector>

#include "host/msg/msg.h"

#ifndef TDB_ILLEGAL_ID
#define TDB_ILLEGAL_ID (-1)
#endif

// Id-addressed pages of 256 records, as KTL_PAGED_VECTOR<T, 8> has them (the
// table of page pointers reads the same), each page preceded by a header
// naming the owner it was made for.
template <class T>
class TDB_RECORD_PAGES
{
public:
    static constexpr int PAGE_SHIFT = 8;
    static constexpr int PAGE_SIZE = 1 << PAGE_SHIFT;
    static constexpr int SLOT_MASK = PAGE_SIZE - 1;

    TDB_RECORD_PAGES() = default;
    TDB_RECORD_PAGES(const TDB_RECORD_PAGES&) = delete;
    TDB_RECORD_PAGES& operator=(const TDB_RECORD_PAGES&) = delete;
    ~TDB_RECORD_PAGES()
    {
        for (T* page : m_pages) l_free_page(page);
    }

    static int page_index_of(int id) { return id >> PAGE_SHIFT; }
    static int slot_of(int id) { return id & SLOT_MASK; }
    int page_count() const { return static_cast<int>(m_pages.size()); }
    const std::vector<T*>& page_table() const { return m_pages; }

    // The owner written into pages made from now on.
    void set_owner(const void* owner) { m_owner = owner; }
    // The owner of the page holding `record`, whose id is `id`.
    static const void* owner_of(const T* record, int id)
    {
        const T* first = record - slot_of(id);
        return reinterpret_cast<const HEADER*>(reinterpret_cast<const char*>(first) - sizeof(HEADER))->owner;
    }

    // Makes sure page page_index exists; a new page has default records.
    void create_page(int page_index)
    {
        MSG_CHECK_IN(page_index >= 0, "RTM", __FILE__);
        const size_t count = m_pages.size();
        const size_t needed = static_cast<size_t>(page_index) + 1;
        if (needed > count) {
            if (needed > m_pages.capacity()) m_pages.reserve(count + std::max(count, needed - count));
            m_pages.resize(needed, nullptr);
        }
        T*& page = m_pages[static_cast<size_t>(page_index)];
        if (page == nullptr) page = l_new_page();
    }

    // Releases page page_index and every later one.
    void release_pages_from(int page_index)
    {
        MSG_CHECK_IN(page_index >= 0, "RTM", __FILE__);
        if (static_cast<size_t>(page_index) < m_pages.size()) {
            for (size_t i = static_cast<size_t>(page_index); i < m_pages.size(); ++i) l_free_page(m_pages[i]);
            m_pages.resize(static_cast<size_t>(page_index));
        }
        m_pages.shrink_to_fit();
    }

    bool page_exists_at_index(int id) const
    {
        return id >= 0 && static_cast<size_t>(id >> PAGE_SHIFT) < m_pages.size() &&
               m_pages[static_cast<size_t>(id >> PAGE_SHIFT)] != nullptr;
    }

    T& operator[](int id) const
    {
        MSG_CHECK_IN(page_exists_at_index(id), "RTM", __FILE__);
        return m_pages[static_cast<size_t>(id >> PAGE_SHIFT)][id & SLOT_MASK];
    }

private:
    struct alignas(alignof(T) > alignof(const void*) ? alignof(T) : alignof(const void*)) HEADER
    {
        const void* owner;
    };
    static_assert(sizeof(HEADER) % alignof(T) == 0, "records follow the header aligned");

    T* l_new_page() const
    {
        char* raw = static_cast<char*>(::operator new(sizeof(HEADER) + sizeof(T) * PAGE_SIZE));
        new (raw) HEADER{m_owner};
        T* first = reinterpret_cast<T*>(raw + sizeof(HEADER));
        for (int i = 0; i < PAGE_SIZE; ++i) new (first + i) T();
        return first;
    }
    static void l_free_page(T* first)
    {
        if (first == nullptr) return;
        for (int i = 0; i < PAGE_SIZE; ++i) first[i].~T();
        ::operator delete(reinterpret_cast<char*>(first) - sizeof(HEADER));
    }

    std::vector<T*> m_pages;
    const void* m_owner = nullptr;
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
    int num_free() const { return static_cast<int>(m_free_ids.size()); }
    const std::set<int>& free_ids() const { return m_free_ids; }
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
        if (!m_free_ids.empty()) {
            id = *m_free_ids.begin();
            m_free_ids.erase(m_free_ids.begin());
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
            while (!m_free_ids.empty() && *m_free_ids.rbegin() + 1 == m_size) {
                const int last = *m_free_ids.rbegin();
                m_free_ids.erase(last);
                m_pages[last] = T();
                --m_size;
            }
            MSG_CHECK_IN(m_size >= 0, "RTM", __FILE__);
        } else {
            m_free_ids.insert(id);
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
        m_free_ids.clear();
        m_size = 0;
    }

private:
    PAGES m_pages;
    std::set<int> m_free_ids;
    int m_size = 0;
};
