// Helpers shared by the files of the rtm_misc component (rtm_misc_*.cpp) and
// used by no other component.
#pragma once

#include "host/cdb/cdb_atom.h"

namespace rtm_misc_detail {

// Input-term states, in the meanings rtm_misc.h gives them.
inline bool l_is_connected(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected(); }

inline bool l_is_tied_to_constant(const CDB_ATOM_ITERM* iterm)
{
    return l_is_connected(iterm) && iterm->get_source(CDB_TRAVERSE::FLATTEN) == nullptr;
}

inline bool l_is_tied_to_vcc(const CDB_ATOM_ITERM* iterm)
{
    return l_is_tied_to_constant(iterm) && !iterm->is_inverted();
}

inline bool l_is_tied_to_gnd(const CDB_ATOM_ITERM* iterm)
{
    return l_is_tied_to_constant(iterm) && iterm->is_inverted();
}

inline bool l_is_driven(const CDB_ATOM_ITERM* iterm)
{
    return l_is_connected(iterm) && iterm->get_source(CDB_TRAVERSE::FLATTEN) != nullptr;
}

// Whether the atom's input of the type is tied to VCC.
inline bool l_is_vcc_iterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return l_is_tied_to_vcc(atom->get_input_term_by_type(type));
}

// The RAM and DSP modes the retiming options look at (rtm_misc_ram_dsp.cpp),
// shared by the retimeability tests and the must-register rule. The RAM
// queries require a RAM or LUT-RAM; a LUT-RAM is in none of the three modes.
bool l_ram_in_mixed_width_mode(const CDB_ATOM_NODE* atom);
bool l_ram_in_ecc_mode(const CDB_ATOM_NODE* atom);
bool l_ram_in_forwarding_mode(const CDB_ATOM_NODE* atom);
// An initialisation file and a write enable tied to VCC: the contents change
// from the first cycle.
bool l_is_active_wren_ram_with_mif(const CDB_ATOM_NODE* atom);
// A DSP whose chain input is driven or whose chain output has fan-out.
bool l_dsp_in_chain(const CDB_ATOM_NODE* atom);

}  // namespace rtm_misc_detail
