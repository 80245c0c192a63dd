// Bypassed flip-flops that need more than their bypass setting: a co-placed
// copy that keeps a Q-feedback path registered, and the removal of a
// bypassed simple flip-flop.
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

// Reworks the netlist around a flip-flop that is being bypassed, in one of two ways.
// handle_qfbk_for_bypassed_ff duplicates the flip-flop and gives the copy one Q-feedback input
// term, while rip_out_simple_ff_for_bypass hands the sinks to whatever drives the data input and
// then removes the atom. Both report routing changes to the CDB_RE_ROUTING_MODIFIER they are
// given, and both work on the sets m_modified_atoms and m_new_atoms. A failed precondition ends in
// an internal error, which does not return.
constexpr int l_iport_clk = 7;
constexpr int l_iport_d = 20;
constexpr int l_oport_reg_out = 10;
// The namespace of the host's atom-metadata symbols.
constexpr int l_a2c_symbol_namespace = 4;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

}  // namespace

CDB_ATOM_OTERM* RTM_ATOM_MGR::handle_qfbk_for_bypassed_ff(CDB_ATOM_NODE* ff_node, AMM_ATOM_MOD_UTILITY* amu,
                                                          A2C_INTERFACE* a2c, CDB_RE_ROUTING_MODIFIER* modifier)
{
    m_modified_atoms.insert(ff_node);
    CDB_ATOM_OTERM* ff_oterm = ff_node->get_output_term_by_type(l_oport_reg_out, 0);
    if (ff_oterm == nullptr) l_internal_error("ff_oterm", __LINE__);
    // One fan-out moves to the copy further down, so the original needs at least two to be left
    // with a sink of its own.
    if (!ff_oterm->has_fanout_greater_than(1, 1))
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "QFBK case with one fanout for %s",
                                        ff_node->get_string_hpath().c_str());
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    CDB_ATOM_ITERM* qfbk_iterm = nullptr;
    // The search stops at the first feedback term, so one term moves to the copy even if the slot
    // manager would accept several.
    for (CDB_ATOM_FANOUT_ITERATOR<true> it(ff_oterm); !it.at_end(); ++it)
        if (slot_mgr.is_qfbk_iterm(*it)) {
            qfbk_iterm = *it;
            break;
        }
    if (qfbk_iterm == nullptr) l_internal_error("qfbk_iterm != nullptr", __LINE__);
    if (RTM_CFG::RTM_ATOM_MGR_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2))
        RTM_DBG::msg("creating co-placed QFBK for FF %s (feeds %s:%s)", ff_node->get_string_hpath().c_str(),
                     qfbk_iterm->get_my_node()->get_string_hpath().c_str(),
                     dsym_enum_to_string<DB_INPUT_PORT_TYPE>(qfbk_iterm->get_port_type(), 1).c_str());

    CDB_ATOM_NODE* copy = nullptr;
    if (!amu->duplicate_atom(ff_node, copy, false) || copy == nullptr) l_internal_error("copy", __LINE__);
    // Taking over both the element and the index is what makes the copy co-placed.
    copy->set_location(ff_node->get_location_element(), ff_node->get_location_index());
    if (!amu->reconnect_iterm_to_atom(qfbk_iterm, copy)) l_internal_error("reconnect_success", __LINE__);
    CUT_DRIX_UTIL::enable_ff(copy);

    if (!ff_node->is_ff()) l_internal_error("source_atom->is_ff()", __LINE__);
    if (!copy->is_ff()) l_internal_error("dest_atom->is_ff()", __LINE__);
    // The data input is left out, so the copy gets the symbol mappings of the other inputs alone.
    // Each of those must exist on the copy with the same port type and index.
    for (const auto& iterm : ff_node->iterms()) {
        if (iterm == nullptr || iterm->get_port_type() == l_iport_d) continue;
        CDB_ATOM_ITERM* dest_iterm = copy->get_input_term_by_type(iterm->get_port_type(), iterm->get_index());
        if (dest_iterm == nullptr) l_internal_error("dest_iterm", __LINE__);
        for (const KSYM symbol : a2c->get_atom_mapping(iterm.get())) a2c->set_atom_mapping(dest_iterm, symbol, false);
    }

    CDB_RE_ROUTING& routing = m_flow_state->chip_db()->get_atom_netlist()->get_routing();
    if (routing.get_atom_netlist() == nullptr) l_internal_error("m_atom_netlist", __LINE__);
    // Unlike the mapping loop above, this one includes the data input. The copy's term becomes a
    // further sink on each routing element that lists the original's term: with three such
    // elements, insert_sink runs three times for that term.
    for (const auto& iterm : ff_node->iterms()) {
        if (iterm == nullptr) continue;
        CDB_ATOM_ITERM* dest_iterm = copy->get_input_term_by_type(iterm->get_port_type(), iterm->get_index());
        if (dest_iterm == nullptr) l_internal_error("dest_iterm", __LINE__);
        for (const int element : routing.get_elements_with_sink(iterm.get(), CDB_ATOM_LOGICAL_PORT(iterm.get()))) {
            modifier->note_change();
            routing.insert_sink(element, dest_iterm);
        }
    }
    a2c->set_atom_metadata(copy, KSYM::use(l_a2c_symbol_namespace, "FF_QFB"),
                           KSYM::use(l_a2c_symbol_namespace, "TRUE"));
    m_new_atoms.insert(copy);
    return copy->get_output_term_by_type(l_oport_reg_out, 0);
}

bool RTM_ATOM_MGR::rip_out_simple_ff_for_bypass(CDB_ATOM_NODE* ff_node, CDB_RE_ROUTING_MODIFIER* modifier)
{
    // An atom goes: a keeper name made up front may name it.
    m_slot_names_stale = true;
    if (ff_node == nullptr) l_internal_error("ff_node", __LINE__);
    if (!ff_node->is_ff()) l_internal_error("ff_node->is_ff()", __LINE__);
    CDB_ATOM_OTERM* ff_q = ff_node->get_output_term_by_type(l_oport_reg_out, 0);
    if (ff_q == nullptr) l_internal_error("ff_q", __LINE__);
    if (ff_node->get_input_term_by_type(l_iport_clk, 0) == nullptr) l_internal_error("ff_clk", __LINE__);
    CDB_ATOM_ITERM* ff_d = ff_node->get_input_term_by_type(l_iport_d, 0);
    if (ff_d == nullptr) l_internal_error("ff_d", __LINE__);
    // Fetched before any rewiring, because this driver takes over the sinks and is also the new
    // source in the routing data.
    CDB_ATOM_OTERM* source_oterm = ff_d->get_source(1);
    if (source_oterm == nullptr) l_internal_error("source_oterm", __LINE__);

    std::vector<CDB_ATOM_ITERM*> sinks;
    // The sinks are gathered first, since moving a term changes the fan-out that the iterator
    // walks.
    for (CDB_ATOM_FANOUT_ITERATOR<true> it(ff_q); !it.at_end(); ++it) sinks.push_back(*it);
    const bool moved = change_iterms_source_to_oterm(sinks, source_oterm);
    if (moved && ff_q->begin_iterm_fanout() != ff_q->end_iterm_fanout())
        l_internal_error("ff_q->begin_iterm_fanout() == ff_q->end_iterm_fanout()", __LINE__);
    const bool early = m_flow_state->is_in_early_rtm();
    if (!moved) {
        // Nothing was moved: the flip-flop stays as it is, in the netlist
        // and in the records.
        ++m_num_deleted_or_bypassed;
        return false;
    }
    modifier->replace_source(ff_q, source_oterm);

    TDB_NETLIST* netlist =
        m_flow_state->tdb_netlist_mgr() != nullptr ? m_flow_state->tdb_netlist_mgr()->tdb_netlist() : nullptr;
    // The hop data is looked up by the atom's terms, so it has to go while those terms still
    // exist.
    if (!early && netlist != nullptr) {
        TDB_RE_HOP_MANAGER& hops = netlist->get_re_hop_manager();
        for (const auto& iterm : ff_node->iterms())
            if (iterm != nullptr) hops.erase_iterm_re_hop(iterm.get());
        for (const auto& oterm : ff_node->oterms())
            if (oterm != nullptr) hops.delete_re_tree(oterm.get(), nullptr);
    }

    AMM_ATOM_MOD_UTILITY* amu = m_flow_state->amm_atom_mod_utility();
    ++m_num_deleted_or_bypassed;
    // A false result from here on comes after the sinks have moved, unlike the return above.
    if (!amu->remove_atoms({ff_node}, dsym_get_max_enum<DB_INPUT_PORT_TYPE>())) return false;
    // In the early flow the work ends with remove_atoms: the atom is not deleted here, and the two
    // sets and the TDB cell are left alone.
    if (early) return true;
    m_modified_atoms.erase(ff_node);
    m_new_atoms.erase(ff_node);
    // The id is read while the atom exists, because delete_cell needs it after delete_atom.
    const int atom_id = ff_node->get_id();
    const bool deleted = amu->delete_atom(ff_node, false);
    if (netlist != nullptr) netlist->delete_cell(atom_id);
    return deleted;
}
