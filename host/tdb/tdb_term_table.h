// TDB_TERM_TABLE: an int per atom term, in a table indexed by the term's uid
// (CDB_TERM_TABLE).
//
// A slot keeps the term it was set for, so a term of another hierarchy whose
// uid is taken, or a term without a uid (-1), goes to a map instead; lookups
// give exactly what a map keyed by the term would.
#pragma once

#include <cstddef>
#include <utility>

#include "host/cdb/cdb_term_table.h"

template <class TERM>
class TDB_TERM_TABLE
{
public:
    static constexpr int NONE = -1;

    // Room for the terms whose uids are below uid_bound.
    void reserve(size_t uid_bound) { m_table.reserve(uid_bound); }

    // The value of the term, NONE when it has none.
    int find(const TERM* term) const { return m_table.find(term, HOLDER()).value; }
    void set(const TERM* term, int value) { m_table.set(term, SLOT{term, value}, HOLDER()); }
    void erase(const TERM* term) { m_table.erase(term, HOLDER()); }
    void clear() { m_table.clear(); }

    size_t size() const
    {
        size_t n = 0;
        m_table.for_each(HOLDER(), [&n](const TERM*, const SLOT&) { ++n; });
        return n;
    }

    // Calls f(term, value) for every entry, slots in uid order first.
    template <class F>
    void for_each(F&& f) const
    {
        m_table.for_each(HOLDER(), [&f](const TERM* term, const SLOT& s) { f(term, s.value); });
    }

private:
    struct SLOT
    {
        const TERM* term;
        int value;
    };
    struct HOLDER
    {
        const TERM* operator()(const SLOT& s) const { return s.term; }
    };

    CDB_TERM_TABLE<TERM, SLOT> m_table{SLOT{nullptr, NONE}};
};

// TDB_TERM_INDEX: the same for values whose holder names its term (a node
// and its term, say): a slot keeps only the value, and holder(value) tells
// whose it is, so a slot costs an int.
template <class TERM>
class TDB_TERM_INDEX
{
public:
    static constexpr int NONE = -1;

    void reserve(size_t uid_bound) { m_table.reserve(uid_bound); }
    // Forgets every entry and gives back the table's room.
    void release() { m_table = CDB_TERM_TABLE<TERM, int>{NONE}; }

    // holder(value) gives the term a value was set for, null for none.
    template <class HOLDER>
    int find(const TERM* term, HOLDER&& holder) const
    {
        return m_table.find(term, slot_holder(holder));
    }

    // holder(value) must already give term.
    template <class HOLDER>
    void set(const TERM* term, int value, HOLDER&& holder)
    {
        m_table.set(term, value, slot_holder(holder));
    }

    template <class HOLDER>
    void erase(const TERM* term, HOLDER&& holder)
    {
        m_table.erase(term, slot_holder(holder));
    }

    // Calls f(term, value) for every entry, slots in uid order first.
    template <class HOLDER, class F>
    void for_each(HOLDER&& holder, F&& f) const
    {
        m_table.for_each(slot_holder(holder), std::forward<F>(f));
    }

private:
    // The holder of a slot: none for a free one.
    template <class HOLDER>
    struct SLOT_HOLDER
    {
        HOLDER& holder;
        const TERM* operator()(int v) const { return v == NONE ? nullptr : holder(v); }
    };
    template <class HOLDER>
    static SLOT_HOLDER<HOLDER> slot_holder(HOLDER& holder)
    {
        return SLOT_HOLDER<HOLDER>{holder};
    }

    CDB_TERM_TABLE<TERM, int> m_table{NONE};
};
