// Sorting a vector and removing its repeated elements.
#pragma once

#include "host/cdb/cdb_atom.h"
#include "ktl_algorithm.h"

// The order rtm_uniquify sorts by: the element type's own ordering, except
// for atom pointers, which are ordered by atom id (addresses change from run
// to run).
struct RTM_UNIQUIFY_LESS
{
    template <class T>
    bool operator()(const T& a, const T& b) const
    {
        return a < b;
    }
    bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const
    {
        if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
        return a->get_id() < b->get_id();
    }
    bool operator()(CDB_ATOM_NODE* a, CDB_ATOM_NODE* b) const
    {
        return (*this)(static_cast<const CDB_ATOM_NODE*>(a), static_cast<const CDB_ATOM_NODE*>(b));
    }
};

// Sorts the vector ascending (RTM_UNIQUIFY_LESS) and erases repeated
// elements, so that each element appears once.
template <class VECTOR>
void rtm_uniquify(VECTOR& v)
{
    using T = typename VECTOR::value_type;
    KTL::sort_and_remove_duplicates(v, RTM_UNIQUIFY_LESS(), [](const T& a, const T& b) { return a == b; });
}
