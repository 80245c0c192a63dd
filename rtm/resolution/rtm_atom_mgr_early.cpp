// Early retiming: registers at the routing elements of the planned routes,
// found by walking back from every input term to its driver.
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_dsym.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

using CFG = RTM_CFG;

// Turns the registers recorded for routing-element slots into flip-flop atoms in the early flow.
// handle_res_for_early_rtm gathers the input terms and runs convert_res_to_ff_for_iterm on each,
// which walks toward the driver and calls insert_sh_atoms_at_slot wherever an element has a slot.
// That call comes back to insert_ff_atom_for_early_rtm for each register. The slot manager
// remembers the atom made for each element, so later terms that pass the same element join the
// existing chain. The number of registers made must match the number counted at the start.
constexpr int l_iport_clk = 7;
constexpr int l_iport_d = 20;
constexpr int l_iport_carry_in = 2;
constexpr int l_oport_carry_out = 0;
constexpr int l_oport_reg_out = 10;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// The first fan-in edge of the type (TDB_EDGE_FANIN_TYPE_ANY: any); a null
// handle when there is none.
RNL_EDGE_P l_first_fanin(RNL_NODE_P node, const RNL_NETLIST* rnl, TDB_EDGE_FANIN_TYPE type)
{
    // Null edges are skipped, so the result is the first usable edge, not necessarily the first in
    // the list.
    for (RNL_EDGE_ITER it = node.begin_fanin(rnl); it != RNL_NODE_P::end_fanin(); ++it) {
        const RNL_EDGE_P edge = *it;
        if (edge == nullptr) continue;
        if (type == TDB_EDGE_FANIN_TYPE_ANY || edge.get_fanin_type() == type) return edge;
    }
    return RNL_EDGE_P();
}

// The fan-in a walk toward the driver takes: for a register or latch its
// data fan-in (type 2), else its first.
RNL_EDGE_P l_data_fanin(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    // There is no fallback to another edge type here. A register with no edge of this type yields
    // a null handle, and convert_res_to_ff_for_iterm then leaves the term alone.
    if (node.is_reg_or_latch()) return l_first_fanin(node, rnl, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    return l_first_fanin(node, rnl, TDB_EDGE_FANIN_TYPE_ANY);
}

RNL_NODE_P l_node_of(const RNL_NETLIST* rnl, const TDB_NETLIST* tdb, const CDB_ATOM_ITERM* iterm)
{
    // The handle wraps a node of one netlist or the other, so both overloads must choose by the
    // same test for their results to be comparable.
    if (rnl->is_rtm_based())
        return RNL_NODE_P(static_cast<const RTM_NODE*>(rnl->get_rtm_netlist()->get_rtm_node_from_iterm(iterm)));
    return RNL_NODE_P(static_cast<const TDB_NODE*>(tdb->get_tdb_node_from_iterm(iterm)));
}

RNL_NODE_P l_node_of(const RNL_NETLIST* rnl, const TDB_NETLIST* tdb, const CDB_ATOM_OTERM* oterm)
{
    // A term without a driver gets a null handle of the matching kind. The walk then has no driver
    // node to meet and ends by its other conditions.
    if (oterm == nullptr)
        return rnl->is_rtm_based() ? RNL_NODE_P(static_cast<const RTM_NODE*>(nullptr))
                                   : RNL_NODE_P(static_cast<const TDB_NODE*>(nullptr));
    if (rnl->is_rtm_based())
        return RNL_NODE_P(static_cast<const RTM_NODE*>(rnl->get_rtm_netlist()->get_rtm_node_from_oterm(oterm)));
    return RNL_NODE_P(static_cast<const TDB_NODE*>(tdb->get_tdb_node_from_oterm(oterm)));
}

}  // namespace

void RTM_ATOM_MGR::handle_res_for_early_rtm(RTM_NVD_DATABASE_BUILDER* nvd)
{
    RTM_PROFILE_BIN bin("handle_res_for_early_rtm", 0x7FFFFFFFu);
    RTM_DBG::msg("Performing RE-to-FF promotion for Early Retiming Flow");
    if (!m_flow_state->is_in_early_rtm()) l_internal_error("m_flow_state->is_in_early_rtm()", __LINE__);
    // Counted before anything changes, as the figure that the conversion is checked against.
    const int num_re_ff_expected = count_num_re_ff_slots();
    if (num_re_ff_expected == 0) return;
    CDB_ATOM_NETLIST* netlist = m_flow_state->chip_db()->get_atom_netlist();
    RTM_ASSERT(netlist != nullptr);
    // The terms are collected up front because the conversion adds atoms to the netlist being
    // iterated. The input terms of the new registers are therefore not walked themselves.
    std::vector<CDB_ATOM_ITERM*> iterms;
    for (CDB_ATOM_NODE* atom : netlist->nodes(1)) {
        if (atom == nullptr) l_internal_error("atom_node", __LINE__);
        for (const auto& iterm : atom->iterms())
            if (iterm != nullptr) iterms.push_back(iterm.get());
    }
    int num_re_ff_created = 0;
    for (CDB_ATOM_ITERM* iterm : iterms) num_re_ff_created += convert_res_to_ff_for_iterm(nvd, iterm);
    // Shared chains count once. If two terms pass an element with three registers, the first walk
    // returns 3 and the second joins the chain and returns 0, for a total of 3.
    if (num_re_ff_created != num_re_ff_expected) l_internal_error("num_re_ff_created == num_re_ff_expected", __LINE__);
}

// Walks from one input term back to its driver and returns how many registers it created. Joining
// an existing chain adds nothing to the number, and a term without a node or a usable fan-in gives
// 0.
int RTM_ATOM_MGR::convert_res_to_ff_for_iterm(RTM_NVD_DATABASE_BUILDER* nvd, CDB_ATOM_ITERM* iterm)
{
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    const TDB_NETLIST* tdb = m_flow_state->tdb_netlist();
    RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NODE_P node = l_node_of(rnl, tdb, iterm);
    if (!node) return 0;
    const RNL_EDGE_P first_fanin = l_data_fanin(node, rnl);
    if (first_fanin == nullptr) return 0;
    // Taken before any insertion, since the source of the term becomes a new register once a chain
    // is in place.
    const RNL_NODE_P driver_node = l_node_of(rnl, tdb, iterm->get_source(1));
    if (CFG::RTM_ATOM_MGR_EXTRA_VERBOSE.m_value)
        RTM_DBG::msg("Converting iterm %s:%s [%d]", iterm->get_my_node()->get_string_hpath().c_str(),
                     dsym_enum_to_string<DB_INPUT_PORT_TYPE>(iterm->get_port_type(), 1).c_str(), node.get_debug_id());
    // Terms of these two port types are not converted at all.
    if (iterm->get_port_type() == l_iport_carry_in || iterm->get_port_type() == 273) return 0;

    int count = 0;
    // The term that the next chain must feed. It starts as the walked term and moves up to the
    // data input at the driver's end of each new chain.
    CDB_ATOM_ITERM* sink = iterm;
    RNL_NODE_P current = first_fanin.get_src_node(rnl);
    // Each node once: a ring of routing nodes ends the walk.
    KTL_HASH_SET_LITE<RNL_NODE_P> visited;
    // The walk also ends on a null node and on reaching the driver, whose own element is not
    // examined.
    while (current && current != driver_node && visited.insert(current).second) {
        // A node without a routing element has an illegal id. Both lookups are then skipped and
        // the walk just steps on.
        const unsigned int gid = rnl->get_re_gid_for_node(current);
        CDB_ATOM_NODE* placed = gid != DEV_ILLEGAL_GLOBAL_ID ? slot_mgr.get_drix_atom_from_gid(gid) : nullptr;
        if (placed != nullptr) {
            // A chain made for an earlier term of the net: join it at its end.
            CDB_ATOM_OTERM* ff_q = placed->get_output_term_by_type(l_oport_reg_out, 0);
            if (ff_q == nullptr) l_internal_error("ff_q != nullptr", __LINE__);
            const auto slot_entry = m_routing_gid_to_slot_hash.find(gid);
            const RTM_DRIX_SLOT slot = slot_entry != m_routing_gid_to_slot_hash.end()
                                           ? slot_mgr.get_slot_from_slot_id(slot_entry->second)
                                           : RTM_DRIX_SLOT();
            if (slot.get_type() != RTM_NODE_TYPE_RE) l_internal_error("slot.get_type() == RTM_NODE_TYPE_RE", __LINE__);
            const auto found = m_slot_to_convert_info_vec_hash.find(slot.get_id());
            if (found == m_slot_to_convert_info_vec_hash.end() || found->second.empty())
                l_internal_error("!convert_info_vec.empty()", __LINE__);
            // The remembered atom is the one at the driver's end, so the Q that feeds the sinks
            // lies size minus one steps on. With three records the walk goes from r2 to r1 to r0.
            // Each register left behind must have a single fan-out, or the next one would be
            // ambiguous; the last may have many sinks.
            for (size_t i = 1; i < found->second.size(); ++i) {
                if (ff_q == nullptr || !ff_q->has_fanout_exactly(1, 1))
                    l_internal_error("ff_q && ff_q->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)", __LINE__);
                ff_q = ff_q->get_first_fanout(1)->get_my_node()->get_output_term_by_type(l_oport_reg_out, 0);
            }
            if (ff_q == nullptr)
                l_internal_error("ff_q && ff_q->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)", __LINE__);
            std::vector<CDB_ATOM_ITERM*> sinks{sink};
            change_iterms_source_to_oterm(sinks, ff_q);
            if (CFG::RTM_ATOM_MGR_VERBOSE.m_value)
                RTM_DBG::msg("Reusing RE GID tree for GID %u and driver FF is ID %d", gid, placed->get_id());
            // The walk can stop here, because the walk that made this chain went on toward the
            // driver and dealt with the elements beyond it.
            return count;
        }
        const auto slot_entry =
            gid != DEV_ILLEGAL_GLOBAL_ID ? m_routing_gid_to_slot_hash.find(gid) : m_routing_gid_to_slot_hash.end();
        if (slot_entry != m_routing_gid_to_slot_hash.end()) {
            const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(slot_entry->second);
            if (slot.get_type() != RTM_NODE_TYPE_RE) l_internal_error("slot.get_type() == RTM_NODE_TYPE_RE", __LINE__);
            const auto found = m_slot_to_convert_info_vec_hash.find(slot.get_id());
            if (found == m_slot_to_convert_info_vec_hash.end() || found->second.empty())
                l_internal_error("!convert_info_vec.empty()", __LINE__);
            // The whole list is checked before the first atom is made.
            for (const RTM_DRIX_CONVERT_INFO& info : found->second)
                if (!info.get_is_reg()) l_internal_error("convert_info.get_is_reg() == true", __LINE__);
            const int n = static_cast<int>(found->second.size());
            const std::pair<CDB_ATOM_NODE*, RNL_NODE_P> atom_and_node = get_atom_and_the_node_from_slot(slot);
            std::string suffix;
            make_name_suffix_for_re_slot(atom_and_node.first, atom_and_node.second, suffix);
            std::vector<CDB_ATOM_ITERM*> sinks{sink};
            const std::pair<CDB_ATOM_OTERM*, CDB_ATOM_NODE*> chain =
                insert_sh_atoms_at_slot(sinks, gid, slot, atom_and_node.first, suffix, nvd, false);
            if (chain.first == nullptr) l_internal_error("ff_q", __LINE__);
            if (chain.second == nullptr) l_internal_error("ff_atom", __LINE__);
            // The atom at the driver's end is stored, not the one that feeds the sinks. The reuse
            // branch above relies on that when it steps through the chain.
            slot_mgr.insert_drix_atom_from_gid(gid, chain.second);
            sink = chain.second->get_input_term_by_type(l_iport_d, 0);
            count += n;
        }
        RNL_EDGE_P back;
        // For a register or latch the data edge is preferred, and a SYNCH edge is taken only when
        // there is none. Other nodes use their first fan-in.
        if (current.is_reg_or_latch()) {
            back = l_first_fanin(current, rnl, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            if (back == nullptr) back = l_first_fanin(current, rnl, TDB_EDGE_FANIN_TYPE_SYNCH);
        } else {
            back = l_first_fanin(current, rnl, TDB_EDGE_FANIN_TYPE_ANY);
        }
        if (back == nullptr) break;
        current = back.get_src_node(rnl);
    }
    return count;
}

// Makes one register between the driver of iterms[0] and the terms, the early counterpart of the
// main part of insert_ff_atom_for_promoted_re. The suffix is ignored, as the name is made unique
// from a base name and ERTM. No location is set from re_gid here, which serves only for a check.
CDB_ATOM_NODE* RTM_ATOM_MGR::insert_ff_atom_for_early_rtm(std::vector<CDB_ATOM_ITERM*>& iterms, unsigned int re_gid,
                                                          const RTM_DRIX_CONVERT_INFO& record, CDB_ATOM_NODE* base_atom,
                                                          std::string& /*suffix*/, const RTM_DRIX_SLOT& slot, int index)
{
    if (iterms.empty()) l_internal_error("iterms.size() > 0", __LINE__);
    CDB_ATOM_OTERM* driver_oterm = iterms[0]->get_source(0);
    if (driver_oterm == nullptr) l_internal_error("driver_oterm != nullptr", __LINE__);
    CDB_ATOM_NODE* driver_atom = driver_oterm->get_my_node();

    // The name normally comes from the base atom. It comes from the driver when the base atom is
    // modifiable, pipelining support is on and the base atom's option asks for more than zero
    // stages.
    CDB_ATOM_NODE* name_base = base_atom;
    int stages = 0;
    if (base_atom->is_modifiable() && CFG::RTM_SUPPORT_ADD_PIPELINING.m_value &&
        RTM_KSF::get_node_int_option(base_atom->get_instance_name(), ACF_ADD_PIPELINING, stages) && stages > 0)
        name_base = driver_atom;
    HDB_INSTANCE_NAME* iname =
        create_unique_synthesized_name(const_cast<HDB_INSTANCE_NAME*>(name_base->get_instance_name()), "ERTM");
    // A separate choice from the name: an atom for which rtm_is_pr_created_atom holds does not
    // serve as the model, and the driver's atom takes its place.
    const CDB_ATOM_NODE* creation_base = rtm_is_pr_created_atom(base_atom) ? driver_atom : base_atom;
    CDB_ATOM_NODE* ff = create_atom_from_hdb_name(creation_base, iname, 31, l_oport_reg_out);
    if (ff == nullptr) l_internal_error("ff != nullptr", __LINE__);
    if (!ff->is_ff()) l_internal_error("ff->is_ff()", __LINE__);
    ff->set_element_kind(392);
    CDB_ATOM_NETLIST* netlist = ff->get_parent_netlist();
    RTM_ASSERT(netlist != nullptr);
    netlist->add_iterm(ff, l_iport_clk, 0, "clk");
    CDB_ATOM_ITERM* ff_d = netlist->add_iterm(ff, l_iport_d, 0, "d");
    // The driver gains the new data input first, and the terms leave it near the end, so the
    // signal path is complete once they move.
    if (!driver_oterm->insert_fanout(ff_d)) l_internal_error("Failed to insert fanout", __LINE__);
    update_ff(ff, record);
    CDB_ATOM_OTERM* ff_q = ff->get_output_term_by_type(l_oport_reg_out, 0);
    if (ff_q == nullptr) l_internal_error("ff_q != nullptr", __LINE__);

    if (CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) {
        if (!CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(ff))
            l_internal_error("CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(ff)", __LINE__);
        // This block only checks that the element id is valid. The element kind set after it does
        // not depend on the outcome.
        if (RTM_EARLY_RETIME::m_singleton != nullptr &&
            RTM_EARLY_RETIME::m_singleton->get_drix_gid_for_slot(slot) != DEV_ILLEGAL_GLOBAL_ID) {
            const RTM_DYGR* dygr = m_flow_state->rtm_dygr();
            RTM_ASSERT(dygr != nullptr);
            if (dygr->get_element_enum(re_gid) == DEV_ELEMENT_INVALID)
                l_internal_error("element_enum != DEV_ELEMENT_INVALID", __LINE__);
        }
        ff->set_element_kind(401);
    } else if (iterms.size() == 1 && driver_atom != nullptr && driver_atom->is_lutcell_comb() &&
               driver_oterm->is_used_as(l_oport_carry_out) && iterms[0]->get_my_node()->is_lutcell_comb() &&
               iterms[0]->is_used_as(l_iport_carry_in)) {
        // Inside a carry chain.
        ff->set_element_kind(401);
        ++m_num_carry_chain_drix;
    }
    // From here on iterms[0] has ff_q as its source, so the next register of a chain must be given
    // this register's data input instead, as insert_sh_atoms_at_slot does.
    change_iterms_source_to_oterm(iterms, ff_q);
    if (CFG::RTM_ENABLE_ONESPIN_FV.m_value) {
        // Uses the same numbering as the other flow: with m_dst_r at 1, the register at index 2
        // goes to group 3.
        const RTM_RETIME_OFFSETS& offset = m_flow_state->get_retime_offset(slot.get_id());
        m_mapping_groups[offset.m_dst_r + index].push_back({const_cast<CDB_ATOM_OTERM*>(offset.m_oterm), ff_q, true});
    }
    return ff;
}
