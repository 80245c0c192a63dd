// Host iterators over an atom's terms.
#pragma once

#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"

// The present input terms of an atom in slot order; empty slots are skipped.
// The end iterator stands one past the last slot.
class CDB_ATOM_VALID_ITERM_ITER
{
public:
    CDB_ATOM_VALID_ITERM_ITER(const CDB_ATOM_NODE* atom, bool begin);

    CDB_ATOM_ITERM* operator*() const;
    CDB_ATOM_VALID_ITERM_ITER& operator++();
    bool operator==(const CDB_ATOM_VALID_ITERM_ITER& o) const { return m_slot == o.m_slot; }
    bool operator!=(const CDB_ATOM_VALID_ITERM_ITER& o) const { return m_slot != o.m_slot; }

private:
    void skip_empty();

    const CDB_ATOM_NODE* m_atom;
    size_t m_slot;
};

// The sinks of an output term, depth first. With LOOK_THROUGH a sink that is
// a hierarchy boundary is not visited itself: the walk descends into the
// fan-out of the equivalent output term (through nested boundaries, with a
// stack) and resumes after the boundary when that fan-out is done; a
// boundary whose equivalent output has no sinks is skipped.
template <bool LOOK_THROUGH>
class CDB_ATOM_FANOUT_ITERATOR
{
public:
    // At the first sink of `oterm`; the end iterator when it has none.
    explicit CDB_ATOM_FANOUT_ITERATOR(const CDB_ATOM_OTERM* oterm);
    // The end iterator.
    CDB_ATOM_FANOUT_ITERATOR() = default;

    CDB_ATOM_ITERM* operator*() const { return *m_current.it; }
    CDB_ATOM_FANOUT_ITERATOR& operator++();
    bool at_end() const { return m_current.oterm == nullptr; }
    bool operator==(const CDB_ATOM_FANOUT_ITERATOR& o) const
    {
        return m_current.oterm == o.m_current.oterm && (at_end() || m_current.it == o.m_current.it);
    }
    bool operator!=(const CDB_ATOM_FANOUT_ITERATOR& o) const { return !(*this == o); }

private:
    struct POSITION
    {
        const CDB_ATOM_OTERM* oterm = nullptr;
        CDB_ATOM_FANOUT_LIST::const_iterator it;
    };
    // Settles on a term that is not a boundary, descending and resuming as
    // needed; the end when the walk is exhausted.
    void settle();

    POSITION m_current;
    std::vector<POSITION> m_stack;
};

// A range for range-for: for (CDB_ATOM_ITERM* t : cdb_fanout_flatten(oterm)).
class CDB_ATOM_FANOUT_RANGE
{
public:
    explicit CDB_ATOM_FANOUT_RANGE(const CDB_ATOM_OTERM* oterm) : m_oterm(oterm) {}
    CDB_ATOM_FANOUT_ITERATOR<true> begin() const { return CDB_ATOM_FANOUT_ITERATOR<true>(m_oterm); }
    CDB_ATOM_FANOUT_ITERATOR<true> end() const { return CDB_ATOM_FANOUT_ITERATOR<true>(); }

private:
    const CDB_ATOM_OTERM* m_oterm;
};
inline CDB_ATOM_FANOUT_RANGE cdb_fanout_flatten(const CDB_ATOM_OTERM* oterm) { return CDB_ATOM_FANOUT_RANGE(oterm); }

extern template class CDB_ATOM_FANOUT_ITERATOR<true>;
extern template class CDB_ATOM_FANOUT_ITERATOR<false>;

// Black boxes alive in the process. While there are none, the atom walks
// below need not look at each atom for one.
long cdb_live_blackbox_count();

// The atoms of a netlist in list order. A black box whose child netlist
// holds atoms is entered (with ALL_LEVELS always, otherwise unless the
// traversal is CDB_TRAVERSE::LOCAL): the child's atoms come first, depth
// first, then the black box itself.
template <bool ALL_LEVELS>
class CDB_ATOM_ITERATOR
{
public:
    explicit CDB_ATOM_ITERATOR(const CDB_ATOM_NETLIST* netlist, int traversal = CDB_TRAVERSE::FLATTEN);

    // The current atom, null at the end.
    CDB_ATOM_NODE* operator*() const;
    CDB_ATOM_ITERATOR& operator++();
    bool at_end() const { return at_list_end(m_current) && m_stack.empty(); }
    // The step after each advance: enters black boxes, or climbs back to the
    // black box whose child netlist is done.
    void validate();
    // The netlist of the current atom and how many black boxes enclose it.
    const CDB_ATOM_NETLIST* get_current_netlist() const { return m_current.netlist; }
    int depth() const { return static_cast<int>(m_stack.size()); }

private:
    struct POSITION
    {
        const CDB_ATOM_NETLIST* netlist = nullptr;
        size_t it = 0;
    };
    static bool at_list_end(const POSITION& p) { return p.netlist == nullptr || p.it >= p.netlist->atom_list().size(); }

    POSITION m_current;
    std::vector<POSITION> m_stack;
    bool m_enter;
};

extern template class CDB_ATOM_ITERATOR<true>;
extern template class CDB_ATOM_ITERATOR<false>;
