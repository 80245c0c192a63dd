#include "host/cut/cut_lutcell_util.h"

#include "host/cdb/cdb_atom.h"

bool CUT_LUTCELL_UTIL::atom_is_lutcell_in_carry_chain(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lutcell_comb()) return false;
    const CDB_ATOM_ITERM* cin = atom->get_input_term_by_type(DB_IPORT_CARRY_IN, 0);
    if (cin != nullptr && cin->get_source(CDB_TRAVERSE::FLATTEN) != nullptr) return true;
    const CDB_ATOM_OTERM* cout = atom->get_output_term_by_type(DB_OPORT_CARRY_OUT, 0);
    return cout != nullptr && cout->has_fanout(CDB_TRAVERSE::FLATTEN);
}

bool CUT_LUTCELL_UTIL::atom_is_arithmetic_mode_lutcell(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_lutcell_comb()) return false;
    const std::string* v = atom->find_param("operation_mode");
    return v != nullptr && *v == "arithmetic";
}

int CUT_LUTCELL_UTIL::get_num_lut_inputs(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr) return 0;
    int n = 0;
    for (const auto& t : atom->iterms())
        if (t != nullptr && t->get_port_type() >= 12 && t->get_port_type() <= 19 && t->is_connected()) ++n;
    return n;
}
