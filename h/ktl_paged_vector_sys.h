// Id-addressed array whose elements never move.
//
// Elements live in pages of 2^N elements, allocated one at a time by
// create_page and released when the container is destroyed or by an explicit
// release_pages_from; the container itself holds just the table of page
// pointers (null: the page does not exist). Id id is slot id & (2^N - 1) of
// page id >> N, and a pointer or reference to an element stays valid until its
// page is released.
//
// The page table is the only member and has the layout of a standard vector:
// the host reads tables of this type directly. Which slots are in use is the
// caller's business; a default-constructed element marks a free slot.
//
// No lock: create_page may reallocate the table and must not overlap any other
// access. Elements of existing pages may be used from parallel loops.
//
// PAGE_MAKER makes and frees the pages: make_page<T>(n) returns n
// value-initialised elements constructed in slot order, free_page<T>(first, n)
// destroys them and frees the page. The default one uses new[] and delete[]
// and takes no room (an empty base), so the table stays the only member.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ktl_assert.h"

struct KTL_PAGE_NEW
{
    template <class T>
    static T* make_page(int n)
    {
        return new T[static_cast<size_t>(n)]();
    }
    template <class T>
    static void free_page(T* first, int)
    {
        delete[] first;
    }
};

template <class T, int N, class PAGE_MAKER = KTL_PAGE_NEW>
class KTL_PAGED_VECTOR : private PAGE_MAKER
{
    static_assert(N > 0 && N < 31, "page exponent out of range");

public:
    static constexpr int PAGE_SHIFT = N;
    static constexpr int PAGE_SIZE = 1 << N;
    static constexpr int SLOT_MASK = PAGE_SIZE - 1;

    KTL_PAGED_VECTOR() = default;
    KTL_PAGED_VECTOR(const KTL_PAGED_VECTOR&) = delete;
    KTL_PAGED_VECTOR& operator=(const KTL_PAGED_VECTOR&) = delete;

    ~KTL_PAGED_VECTOR()
    {
        for (T* page : m_pages)
            if (page != nullptr) PAGE_MAKER::free_page(page, PAGE_SIZE);
    }

    static int page_index_of(int id) { return id >> N; }
    static int slot_of(int id) { return id & SLOT_MASK; }

    // Number of page-table entries, existing pages or not.
    int page_count() const { return static_cast<int>(m_pages.size()); }
    // For callers that do the page and slot arithmetic themselves.
    const std::vector<T*>& page_table() const { return m_pages; }

    // Makes the page table cover pages [0, page_count) without making any of
    // them: create_page of those pages then writes only its own entry, so
    // that calls for distinct pages may run in parallel.
    void reserve_page_table(int page_count)
    {
        KTL_ASSERT(page_count >= 0, "ktl_paged_vector_sys");
        if (static_cast<size_t>(page_count) > m_pages.size()) m_pages.resize(static_cast<size_t>(page_count), nullptr);
    }

    // Makes sure page page_index exists. A missing page gets 2^N
    // value-initialised elements, constructed in slot order; an existing page
    // is left exactly as it is.
    void create_page(int page_index)
    {
        KTL_ASSERT(page_index >= 0, "ktl_paged_vector_sys");
        const size_t count = m_pages.size();
        const size_t needed = static_cast<size_t>(page_index) + 1;
        if (needed > count) {
            // Grow by at least the old count so that the capacity at least doubles.
            if (needed > m_pages.capacity()) m_pages.reserve(count + std::max(count, needed - count));
            m_pages.resize(needed, nullptr);
        }
        T*& page = m_pages[static_cast<size_t>(page_index)];
        if (page == nullptr) page = page_maker().template make_page<T>(PAGE_SIZE);
    }

    // Releases page page_index and every later one, and the table's spare
    // capacity. Their elements must not be in use any more.
    void release_pages_from(int page_index)
    {
        KTL_ASSERT(page_index >= 0, "ktl_paged_vector_sys");
        if (static_cast<size_t>(page_index) < m_pages.size()) {
            for (size_t i = static_cast<size_t>(page_index); i < m_pages.size(); ++i)
                if (m_pages[i] != nullptr) PAGE_MAKER::free_page(m_pages[i], PAGE_SIZE);
            m_pages.resize(static_cast<size_t>(page_index));
        }
        m_pages.shrink_to_fit();
    }

    // True when id's page is in the table and exists. A negative id has none.
    bool page_exists_at_index(int id) const
    {
        return id >= 0 && static_cast<size_t>(id >> N) < m_pages.size() &&
               m_pages[static_cast<size_t>(id >> N)] != nullptr;
    }

    // Element id; its page must exist (whether the slot is in use is not checked).
    T& operator[](int id) const
    {
        KTL_ASSERT(page_exists_at_index(id), "ktl_paged_vector_sys");
        return m_pages[static_cast<size_t>(id >> N)][id & SLOT_MASK];
    }

protected:
    PAGE_MAKER& page_maker() { return *this; }

private:
    std::vector<T*> m_pages;
};
