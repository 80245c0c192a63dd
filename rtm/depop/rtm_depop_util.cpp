/*
 * Finds the ports of a flip-flop by port type at index 0 and follows its data input back to the
 * driver. The driver queries build on one another, from data input to source term to owning atom,
 * and pass a null on at each step, so callers can climb a register chain one call at a time.
 */
#include "rtm/depop/rtm_depop_util.h"

#include "host/cdb/cdb_atom.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

CDB_ATOM_OTERM* RTM_DEPOP_UTIL::get_oterm_of_register(const CDB_ATOM_NODE* ff_atom)
{
    RTM_ASSERT(ff_atom && ff_atom->is_ff());
    return ff_atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
}

CDB_ATOM_ITERM* RTM_DEPOP_UTIL::get_din_iterm_of_register(const CDB_ATOM_NODE* ff_atom)
{
    RTM_ASSERT(ff_atom && ff_atom->is_ff());
    return ff_atom->get_input_term_by_type(DB_IPORT_D, 0);
}

CDB_ATOM_ITERM* RTM_DEPOP_UTIL::get_iterm_clk_of_register(const CDB_ATOM_NODE* ff_atom)
{
    RTM_ASSERT(ff_atom && ff_atom->is_ff());
    return ff_atom->get_input_term_by_type(DB_IPORT_CLK, 0);
}

CDB_ATOM_OTERM* RTM_DEPOP_UTIL::get_driver_oterm_of_register(const CDB_ATOM_NODE* ff_atom)
{
    const CDB_ATOM_ITERM* data_in = get_din_iterm_of_register(ff_atom);
    return data_in == nullptr ? nullptr : data_in->get_source(CDB_TRAVERSE::FLATTEN);
}

CDB_ATOM_NODE* RTM_DEPOP_UTIL::get_driver_atom_of_register(const CDB_ATOM_NODE* ff_atom)
{
    // The atom returned may be of another kind than a flip-flop, so a caller that climbs further
    // must test it before passing it back in, or the assertion above fires.
    const CDB_ATOM_OTERM* source = get_driver_oterm_of_register(ff_atom);
    return source == nullptr ? nullptr : source->get_my_node();
}
