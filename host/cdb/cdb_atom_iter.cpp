/*
 * Walks terms and atoms in three ways: over an atom's filled input slots, over an output's sinks
 * and over a netlist's atoms. Each walker moves its raw position one step and then corrects it
 * (skip_empty, settle, validate), so that between calls it rests on an element or at the end. The
 * sink and atom walkers keep a stack of the outer positions they descended from and pop it when an
 * inner list runs out.
 */
#include "host/cdb/cdb_atom_iter.h"

#include "host/msg/msg.h"

// Begin and end both pass through skip_empty. For slots {null, A, null, B} begin rests on slot 1,
// and increments lead to 3 and then 4, the size at which the end iterator starts. Comparison looks
// at the slot alone, so only iterators of the same atom may be compared.
CDB_ATOM_VALID_ITERM_ITER::CDB_ATOM_VALID_ITERM_ITER(const CDB_ATOM_NODE* atom, bool begin)
    : m_atom(atom),
      m_slot(begin ? 0 : atom->iterms().size())
{
    skip_empty();
}

CDB_ATOM_ITERM* CDB_ATOM_VALID_ITERM_ITER::operator*() const
{
    return m_slot < m_atom->iterms().size() ? m_atom->iterms()[m_slot].get() : nullptr;
}

CDB_ATOM_VALID_ITERM_ITER& CDB_ATOM_VALID_ITERM_ITER::operator++()
{
    ++m_slot;
    skip_empty();
    return *this;
}

void CDB_ATOM_VALID_ITERM_ITER::skip_empty()
{
    while (m_slot < m_atom->iterms().size() && m_atom->iterms()[m_slot] == nullptr) ++m_slot;
}

template <bool LOOK_THROUGH>
CDB_ATOM_FANOUT_ITERATOR<LOOK_THROUGH>::CDB_ATOM_FANOUT_ITERATOR(const CDB_ATOM_OTERM* oterm)
{
    // A null output leaves the default position, which already equals the end iterator.
    if (oterm == nullptr) return;
    m_current.oterm = oterm;
    m_current.it = oterm->fanout().begin();
    settle();
}

template <bool LOOK_THROUGH>
CDB_ATOM_FANOUT_ITERATOR<LOOK_THROUGH>& CDB_ATOM_FANOUT_ITERATOR<LOOK_THROUGH>::operator++()
{
    // At the end no fan-out list stands behind m_current.it, so it must not be stepped.
    if (at_end()) return *this;
    ++m_current.it;
    settle();
    return *this;
}

template <bool LOOK_THROUGH>
void CDB_ATOM_FANOUT_ITERATOR<LOOK_THROUGH>::settle()
{
    for (;;) {
        if (m_current.it == m_current.oterm->end_raw_iterm_fanout()) {
            if (m_stack.empty()) {
                // A null oterm is what at_end() tests, and comparison then ignores the list
                // position, so this equals a default-constructed iterator.
                m_current = POSITION();
                return;
            }
            // Resume after the boundary we descended from.
            m_current = m_stack.back();
            m_stack.pop_back();
            MSG_CHECK_IN(m_current.it != m_current.oterm->end_raw_iterm_fanout(), "RTM", __FILE__);
            // The saved position is the boundary itself; without this step the loop would descend
            // into it again and never finish.
            ++m_current.it;
            continue;
        }
        // Without LOOK_THROUGH inner is null, so a boundary is delivered like any other sink and
        // the stack stays empty.
        const CDB_ATOM_OTERM* inner = LOOK_THROUGH ? cdb_hier_get_equivalent_oterm(*m_current.it) : nullptr;
        if (inner == nullptr) return;
        // Descend; an inner output without sinks is resumed past at once. A
        // stack this deep means the hierarchy ports form a cycle.
        MSG_CHECK_IN(m_stack.size() < 100000, "RTM", __FILE__);
        m_stack.push_back(m_current);
        m_current.oterm = inner;
        m_current.it = inner->fanout().begin();
    }
}

// The members are defined in this source while the header declares both instantiations extern, so
// other sources link against these two.
template class CDB_ATOM_FANOUT_ITERATOR<true>;
template class CDB_ATOM_FANOUT_ITERATOR<false>;

CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm)
{
    return iterm == nullptr ? nullptr : iterm->hier_equivalent();
}

CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* oterm)
{
    return oterm == nullptr ? nullptr : oterm->hier_boundary();
}

bool cdb_is_connected(const CDB_ATOM_OTERM* oterm, int traversal)
{
    if (oterm == nullptr) return false;
    if (traversal != CDB_TRAVERSE::FLATTEN) return oterm->has_fanout(traversal);
    // The constructor already settles on the first sink that is no boundary, so an output whose
    // boundaries lead only to empty fan-outs counts as unconnected.
    return !CDB_ATOM_FANOUT_ITERATOR<true>(oterm).at_end();
}

template <bool ALL_LEVELS>
CDB_ATOM_ITERATOR<ALL_LEVELS>::CDB_ATOM_ITERATOR(const CDB_ATOM_NETLIST* netlist, int traversal)
    : m_enter(ALL_LEVELS || traversal != CDB_TRAVERSE::LOCAL)
{
    m_current.netlist = netlist;
    validate();
}

template <bool ALL_LEVELS>
CDB_ATOM_NODE* CDB_ATOM_ITERATOR<ALL_LEVELS>::operator*() const
{
    return at_list_end(m_current) ? nullptr : m_current.netlist->atom_list()[m_current.it].get();
}

template <bool ALL_LEVELS>
CDB_ATOM_ITERATOR<ALL_LEVELS>& CDB_ATOM_ITERATOR<ALL_LEVELS>::operator++()
{
    if (at_end()) return *this;
    ++m_current.it;
    validate();
    return *this;
}

// For a list {a, B, c} where black box B holds {x, y} the order is a, x, y, B, c. Stepping off a
// pushes B's position and starts at x; stepping off y finds the child list done and pops back to
// B.
template <bool ALL_LEVELS>
void CDB_ATOM_ITERATOR<ALL_LEVELS>::validate()
{
    // With entering switched off the stack stays empty, so the end of the list is the end of the
    // walk.
    if (!m_enter) return;
    if (!at_list_end(m_current)) {
        // Without any black box the current atom is none: the atom itself
        // need not be read.
        if (cdb_live_blackbox_count() == 0) {
            if (m_current.netlist->atom_list()[m_current.it] == nullptr)
                MSG_INTERNAL_ERROR::report("atom", "RTM", __FILE__, __LINE__);
            return;
        }
        // Enter black boxes until an atom that is none (or has no atoms
        // below it).
        for (;;) {
            const CDB_ATOM_NODE* atom = m_current.netlist->atom_list()[m_current.it].get();
            if (atom == nullptr) MSG_INTERNAL_ERROR::report("atom", "RTM", __FILE__, __LINE__);
            // Only black boxes carry the box trait: the cast is left to them.
            const CDB_ATOM_BLACKBOX* box = atom->is_box() ? dynamic_cast<const CDB_ATOM_BLACKBOX*>(atom) : nullptr;
            const CDB_ATOM_NETLIST* child = box == nullptr ? nullptr : box->get_child_netlist();
            // An empty child is not entered, as its position 0 would already be a list end.
            if (child == nullptr || child->atom_list().empty()) return;
            m_stack.push_back(m_current);
            m_current = POSITION{child, 0};
        }
    }
    if (m_stack.empty()) return;  // the traversal is complete
    // The child netlist is done: its black box comes next.
    m_current = m_stack.back();
    // The black box becomes the current atom without being entered again; the next increment moves
    // past it.
    m_stack.pop_back();
    if (at_list_end(m_current))
        MSG_INTERNAL_ERROR::report("m_current.it != get_atom_iterator_end(m_current.netlist)", "RTM", __FILE__,
                                   __LINE__);
}

template class CDB_ATOM_ITERATOR<true>;
template class CDB_ATOM_ITERATOR<false>;
