// Host atom location utility: the user placement regions of an atom.
#pragma once

class CDB_ATOM_NODE;

// Region ids are the atom parameters "floating_region" and "fixed_region"
// (decimal, as the design gives them); -1 for an atom in no such region.
struct LUTIL_ATOM
{
    static int get_floating_region_id(const CDB_ATOM_NODE* atom);
    static int get_fixed_region_id(const CDB_ATOM_NODE* atom);
};
