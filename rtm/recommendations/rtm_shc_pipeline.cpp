// Skyhop: pipelining of critical timing paths (a new register in a free
// slot, or the removal of the path's largest delay), and the test for
// timing constraints through unregistered DSP and RAM blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/report/rtm_report.h"
#include "rtm/resolution/rtm_resolution.h"

namespace {

bool l_path_verbose() { return RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_VERBOSE.m_value; }
bool l_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

// The checks below depend on this call not returning: they go straight on to use the value just
// tested, for instance casting an edge id to unsigned right after the test that it is not
// negative.
[[noreturn]] void l_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

// The clocks of a register keeper site's host node.
std::vector<int> l_clocks(RNL_NODE_P node)
{
    // An RTM node reaches its timing node through the node it wraps, any other node directly. If
    // there is no timing node the list is empty, which callers treat as "no clock known" and not
    // as a conflict.
    const TDB_NODE* tdb = node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
    if (tdb == nullptr) return {};
    return tdc_get_clock_util()->get_clock_ids(tdb);
}

}  // namespace

bool RTM_FILTER_SHC_DSPS::operator()(const CDB_ATOM_NODE* atom) const
{
    // The structural test runs first, so the instance name is looked up in the settings only for
    // DSP atoms that are not sufficiently registered. Both must agree for the atom to count.
    return CUT_DRIX_UTIL::is_dsp_not_sufficiently_registered(atom) &&
           m_ksf->shc_unregistered_dsps(atom->get_instance_name());
}

bool RTM_FILTER_SHC_RAMS::operator()(const CDB_ATOM_NODE* atom) const
{
    // Same pairing as for DSPs: the atom has to be an unregistered RAM and its instance name has
    // to be accepted by the settings object.
    return CUT_DRIX_UTIL::is_unregistered_ram_node(atom) && m_ksf->shc_unregistered_rams(atom->get_instance_name());
}

// Gathers the atoms behind one timing constraint and stops at the first that passes the filter and
// has not been relaxed yet. Atoms the constraint graph already lists as relaxed are skipped, so a
// constraint whose matching atoms are all relaxed gives false, as does one with no atoms.
template <class FILTER>
bool RTM_SHC::is_timing_constraint_involving_unregistered_atoms(RBF_EDGE* edge, const FILTER& filter)
{
    ATOM_SET atoms;
    get_skyhopable_atoms_from_timing_constraint(edge, atoms);
    const RTM_CONSTRAINT_GRAPH& graph = *m_flow_state.constraint_graph();
    for (const CDB_ATOM_NODE* atom : atoms)
        if (filter(atom) && !graph.atom_is_relaxed(atom)) return true;
    return false;
}

// The template body lives in this source file, so callers elsewhere can link only against the
// filter types instantiated here. A new filter type needs its own line.
template bool
RTM_SHC::is_timing_constraint_involving_unregistered_atoms<RTM_FILTER_SHC_DSPS>(RBF_EDGE*, const RTM_FILTER_SHC_DSPS&);
template bool
RTM_SHC::is_timing_constraint_involving_unregistered_atoms<RTM_FILTER_SHC_RAMS>(RBF_EDGE*, const RTM_FILTER_SHC_RAMS&);

// Decides whether one of the two fixup methods can be applied to the edge, without changing the
// graph. The fixups treat several of the same conditions as internal errors, so this test belongs
// before them, and a condition changed here has to be changed there too. The delay setting chooses
// the branch: with it on, registers, clocks and free slots are not examined at all.
bool RTM_SHC::is_fixable_critical_timing_path(RBF_EDGE* edge, RTM_CHAIN::TYPE chain_type)
{
    // 1. Only violated timing constraints.
    if (!edge->is_setup() || edge->get_weight() >= 0) return false;
    // 2.
    if (chain_type == RTM_CHAIN::NONE_TYPE || chain_type == RTM_CHAIN::PATH_LIMIT_TYPE) {
        lp_warning_msg("Warning: We hit a %s critical chain on superct %d, which long-path breaking cannot fix",
                       chain_type == RTM_CHAIN::NONE_TYPE ? "None-Type" : "Path Limit", edge->get_signed_super_ct());
        return false;
    }
    // 3. End registers.
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    RNL_NODE_P src_keeper;
    if (dual_graph.is_valid_edge_id(edge->get_edge1()))
        src_keeper = dual_graph.get_edge(edge->get_edge1()).get_keeper_node(mgr);
    // The two ends are treated differently: a missing source keeper is an internal error, while a
    // missing destination keeper is taken as a self-timing constraint and merely refused with a
    // warning.
    if (!src_keeper.is_present()) l_error("src_keeper_site");
    RNL_NODE_P dst_keeper;
    if (dual_graph.is_valid_edge_id(edge->get_edge2()))
        dst_keeper = dual_graph.get_edge(edge->get_edge2()).get_keeper_node(mgr);
    if (!dst_keeper.is_present()) {
        lp_warning_msg("Warning: We encountered a self-timing rbf edge (id = %d), which we don't know how to deal with",
                       edge->get_debug_id());
        lp_warning_msg(" Self-timing constraint attached to tdb node %s", node_name(src_keeper).c_str());
        return false;
    }
    // 4.
    RTM_NC_PATH path;
    m_flow_state.nc_analyzer()->find_path_for_edge(edge, path, false);
    const int limit = RTM_CFG::RTM_MAX_BROKEN_TIMING_CONSTRAINTS.m_value;
    const RTM_BROKEN_LONG_PATH_INFO& broken = m_flow_state.constraint_graph()->get_broken_long_path_info();
    // Called only once everything else has passed, so its warning appears just for constraints
    // that could otherwise be fixed. The comparison is strict: with a limit of 10, counts 0 to 9
    // pass and a count of 10 is refused.
    auto below_limit = [&] {
        if (broken.count_paths() < limit) return true;
        lp_warning_msg("Warning: We found a timing constraint that long-path breaking could fix, but we've hit the "
                       "limit from ini rtm_max_broken_timing_constraints");
        return false;
    };
    // 5. Delay mode.
    if (RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS.m_value) {
        TDB_EDGE* tdb_edge = nullptr;
        unsigned int rdg_node = RDG_INVALID_NODE_ID;
        // A path with fewer than two entries has no edge between nodes to shorten. The search is
        // then skipped, tdb_edge stays null and the constraint is reported as not fixable.
        if (path.size() >= 2) get_edge_to_reduce_delays(path, tdb_edge, rdg_node);
        if (tdb_edge == nullptr) {
            RTM_DBG::msg("Could not find edge to adjust delays on");
            return false;
        }
        return below_limit();
    }
    // 6. Slot mode: a register to copy.
    const bool src_reg = src_keeper.is_reg_or_latch();
    const bool dst_reg = dst_keeper.is_reg_or_latch();
    // One register end is enough, because fixup_critical_timing_path copies the source if it is a
    // register or latch and otherwise the destination.
    if (!src_reg && !dst_reg) {
        lp_warning_msg("Warning: We want to pipeline rbf edge id=%d, but neither the src nor dst of the constraint is "
                       "a regsiter, so there's no template to use when building the pipeline reg. Edge looks like "
                       "this:",
                       edge->get_debug_id());
        lp_warning_dump_rbf_edge(edge, path);
        return false;
    }
    // 7. One clock on both ends.
    const std::vector<int> src_clocks = src_reg ? l_clocks(src_keeper) : std::vector<int>();
    // An end that is not a register gets an empty list, which passes both clock checks below. The
    // new register then simply follows the clock of the end that is one.
    const std::vector<int> dst_clocks = dst_reg ? l_clocks(dst_keeper) : std::vector<int>();
    for (const bool src : {true, false}) {
        const std::vector<int>& clocks = src ? src_clocks : dst_clocks;
        if (clocks.size() <= 1) continue;
        lp_warning_msg("Warning: We want to pipeline rbf edge id=%d, but the %s is driven by multiple domains! "
                       "Confusing. Edge looks like this:",
                       edge->get_debug_id(), src ? "src register" : "dst register");
        lp_warning_dump_rbf_edge(edge, path);
        lp_warning_msg(" Domains seen:");
        for (const int clock : clocks) lp_warning_msg("  clock %d", clock);
        return false;
    }
    // The loop above has left at most one clock per end, so comparing the front entries compares
    // everything. Clocks {3} and {5} are refused; {3} and {} go through.
    if (!src_clocks.empty() && !dst_clocks.empty() && src_clocks.front() != dst_clocks.front()) {
        lp_warning_msg("Warning: We want to pipeline rbf edge id=%d, but the src register and dst register are driven "
                       "by different domains. Code doesn't currently handle this. Edge looks like this:",
                       edge->get_debug_id());
        lp_warning_dump_rbf_edge(edge, path);
        lp_warning_msg(" Src domain is %d", src_clocks.front());
        lp_warning_msg(" Dst domain is %d", dst_clocks.front());
        return false;
    }
    // 8. A free slot on the path.
    std::vector<int> slots;
    get_available_slots_to_add_pipeline_reg(path, slots);
    if (slots.empty()) {
        lp_warning_msg("Warning: We found a critical timing path we'd like to pipeline, but there are no empty slots "
                       "along the path. rbf edge id=%d, edge looks like this:",
                       edge->get_debug_id());
        lp_warning_dump_rbf_edge(edge, path);
        return false;
    }
    return below_limit();
}

// Appends the slot ids in path order and does not clear the vector first, so callers hand in an
// empty one. The order matters: fixup_critical_timing_path takes the middle element as the middle
// of the path.
void RTM_SHC::get_available_slots_to_add_pipeline_reg(const RTM_NC_PATH& path, std::vector<int>& available_slots)
{
    if (path.size() < 3) return;
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    // The first and last entries are the constraint's own ends and are left out. A path of 5
    // entries has entries 1, 2 and 3 examined; one of 2 has none.
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        const RNL_NODE_P node = path[i].get_rnl_node();
        if (!node.is_present()) l_error("node");
        if (!mgr.is_node_keeper_site(node)) continue;
        const int slot_id = slot_id_of_keeper(node);
        const int edge_id = dual_graph.find_edge(slot_id);
        // The sign is tested before the cast, since a negative id would turn into a very large
        // unsigned one.
        if (edge_id < 0 || !dual_graph.is_valid_edge_id(static_cast<unsigned int>(edge_id)))
            l_error("is_valid_edge_id(edge_id)");
        const RDG_EDGE& edge = dual_graph.get_edge(static_cast<unsigned int>(edge_id));
        // The count is the one after retiming, so a slot is judged by where registers end up. It
        // must hold none and have room for at least one, the same two conditions
        // add_pipeline_register_at_edge insists on.
        if (regs_after_retiming(edge) != 0 || edge.get_reg_capacity() < 1) continue;
        const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(slot_id);
        // A register that feeds itself back (Q feedback, clock-enable loop)
        // cannot take a pipeline register.
        if (slot.get_type() == RTM_NODE_TYPE_FF &&
            (slot.get_qfbk_from_ff(mgr).get_id() != RTM_DRIX_SLOT::INVALID_SLOT_ID ||
             slot.get_ce_loop_from_ff(mgr).get_id() != RTM_DRIX_SLOT::INVALID_SLOT_ID))
            continue;
        available_slots.push_back(slot_id);
    }
}

// Fixes a violated setup constraint by placing one new register in a free slot on its path, then
// records the result. A failed condition here is an internal error and not a refusal, so the edge
// should already have passed is_fixable_critical_timing_path in slot mode.
void RTM_SHC::fixup_critical_timing_path(RBF_EDGE* fixup_edge, RTM_CHAIN::TYPE chain_type, CYCLE cycle,
                                         const RTM_NC_PATHS& paths)
{
    // 1.
    if (!RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS");
    if (!fixup_edge->is_setup()) l_error("fixup_edge->is_setup()");
    const int superct = fixup_edge->get_signed_super_ct();
    if (fixup_edge->is_all_clock_transfers()) l_error("superct != RBF_EDGE::ALL_CLOCK_TRANSFERS");
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    // 2.
    RTM_NC_PATH path;
    // The path is found before the register goes in, and this same path is stored in the record at
    // the end, so the record describes the route that was broken.
    m_flow_state.nc_analyzer()->find_path_for_edge(fixup_edge, path, false);
    if (l_path_verbose()) {
        RTM_DBG::msg("GOING TO FIX THE FOLLOWING EDGE:");
        for (const RTM_NC_PATH_ENTRY& entry : path) RTM_DBG::msg("   %s", node_name(entry.get_rnl_node()).c_str());
    }
    // 3. and 4. The middle free slot.
    std::vector<int> available_slots;
    get_available_slots_to_add_pipeline_reg(path, available_slots);
    if (available_slots.empty()) l_error("!available_slots.empty()");
    // Integer division picks the middle slot, or the later of the two middle ones for an even
    // count: 1 slot gives index 0, 4 give index 2, 5 give index 2. The result is below the size
    // for any non-empty list.
    const size_t selection_index = available_slots.size() / 2;
    if (selection_index >= available_slots.size()) l_error("selection_index < available_slots.size()");
    const int chosen = available_slots[selection_index];
    // The cast needs no check of its own, because get_available_slots_to_add_pipeline_reg lists a
    // slot only after its edge id has proved valid.
    const unsigned int chosen_edge = static_cast<unsigned int>(dual_graph.find_edge(chosen));
    // 5. The register to copy: the source when it is one.
    unsigned int template_reg = RDG_INVALID_EDGE_ID;
    const RNL_NODE_P src_keeper = dual_graph.is_valid_edge_id(fixup_edge->get_edge1())
                                      ? dual_graph.get_edge(fixup_edge->get_edge1()).get_keeper_node(mgr)
                                      : RNL_NODE_P();
    if (src_keeper.is_present() && src_keeper.is_reg_or_latch()) {
        // The template is passed on as the id of the dual graph edge that holds the register, not
        // as a node.
        template_reg = fixup_edge->get_edge1();
    } else {
        const RNL_NODE_P dst_keeper = dual_graph.is_valid_edge_id(fixup_edge->get_edge2())
                                          ? dual_graph.get_edge(fixup_edge->get_edge2()).get_keeper_node(mgr)
                                          : RNL_NODE_P();
        if (!dst_keeper.is_present()) l_error("dst_keeper_site");
        if (!dst_keeper.is_reg_or_latch()) l_error("dst_keeper_site->is_reg_or_latch()");
        template_reg = fixup_edge->get_edge2();
    }
    if (template_reg == RDG_INVALID_EDGE_ID) l_error("template_reg != RDG_INVALID_EDGE_ID");
    // 6.
    add_pipeline_register_at_edge(mgr.get_slot_from_slot_id(chosen), template_reg, superct);
    // 7.
    if (!RTM_CFG::is_dev_ie_disabled() && fixup_edge->get_weight() < 0) l_error("fixup_edge->get_weight() >= 0");
    // 8. and 9.
    RTM_BROKEN_LONG_PATH_INFO& broken = m_flow_state.constraint_graph()->get_broken_long_path_info();
    if (broken.count_paths() >= RTM_CFG::RTM_MAX_BROKEN_TIMING_CONSTRAINTS.m_value)
        l_error("broken_lp_info->count_paths() < RTM_CFG::RTM_MAX_BROKEN_TIMING_CONSTRAINTS");
    // The report rows come from the caller's paths, the whole critical chain, while the record's
    // own path is the one found above for this single edge.
    std::vector<std::string> rows;
    m_flow_state.report()->get_critical_chain_table_text(chain_type, paths, rows);
    broken.add_path(RTM_BROKEN_LONG_PATH(fixup_edge, path, chain_type, cycle, rows, {chosen_edge}));
}

// Adds the register to the dual graph and to the resolution, then brings the constraints into
// line. The slot must be empty, and superct selects the clock transfer passed to the timing
// relaxation.
void RTM_SHC::add_pipeline_register_at_edge(const RTM_DRIX_SLOT& slot, unsigned int template_reg, int superct)
{
    RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    const bool verbose = l_path_verbose() && l_channel();
    if (verbose) RTM_DBG::msg("WE ARE ADDING THE FOLLOWING REG: %s", node_name(slot.get_keeper_site(mgr)).c_str());
    // 2.
    const int edge_id = dual_graph.find_edge(slot);
    if (edge_id < 0 || !dual_graph.is_valid_edge_id(static_cast<unsigned int>(edge_id)))
        l_error("is_valid_edge_id(edge_id)");
    RDG_EDGE& edge = dual_graph.get_edge(static_cast<unsigned int>(edge_id));
    // Both checks come before the first change. Since the count must be 0, the second one amounts
    // to a capacity of at least 1.
    const int num_regs_at_edge = regs_after_retiming(edge);
    if (num_regs_at_edge != 0) l_error("num_regs_at_edge == 0");
    if (num_regs_at_edge + 1 > edge.get_reg_capacity()) l_error("num_regs_at_edge + 1 <= edge.get_reg_capacity()");
    // 3. and 4.
    edge.add_register();
    m_flow_state.resolution()->add_new_reg(slot, template_reg);
    // 5. to 7.
    const int basic = relax_basic_constraints_at_edge(edge);
    // The last two arguments are where the delay method passes the edge's register count and the
    // delay it removed. Here the count was 0 before the insertion and no delay is taken away.
    const int timing = relax_timing_constraints_at_edge(edge, superct, 0, 0);
    update_arch_constraints_at_edge(edge);
    // Signalled once, after all three kinds of constraint have been updated, so the edit is
    // announced with the graph in its final state.
    m_flow_state.constraint_graph()->note_edit();
    if (verbose) {
        RTM_DBG::msg("RELAXED THE FOLLOWING TIMING CONSTRAINTS: %d", timing);
        RTM_DBG::msg("RELAXED THE FOLLOWING BASIC CONSTRAINTS: %d", basic);
        RTM_DBG::msg("ADDED/UPDATED THE FOLLOWING ARCH CONSTRAINTS: %d", 1);
    }
}

// Fixes the constraint by removing the delay of one timing edge on the path. No register is added,
// so neither a template nor a free slot is needed, but both settings checked below must be on and
// hold must be off.
void RTM_SHC::fixup_critical_timing_path_using_delays(RBF_EDGE* fixup_edge, RTM_CHAIN::TYPE chain_type, CYCLE cycle,
                                                      const RTM_NC_PATHS& paths)
{
    // 1.
    if (!RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS");
    if (!RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS");
    if (!fixup_edge->is_setup()) l_error("fixup_edge->is_setup()");
    RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    // 2.
    RTM_NC_PATH path;
    m_flow_state.nc_analyzer()->find_path_for_edge(fixup_edge, path, false);
    if (l_path_verbose()) {
        RTM_DBG::msg("GOING TO FIX THE FOLLOWING PATH:");
        for (const RTM_NC_PATH_ENTRY& entry : path) RTM_DBG::msg("   %s", node_name(entry.get_rnl_node()).c_str());
    }
    // 3.
    TDB_EDGE* tdb_edge = nullptr;
    unsigned int rdg_node_id = RDG_INVALID_NODE_ID;
    get_edge_to_reduce_delays(path, tdb_edge, rdg_node_id);
    if (tdb_edge == nullptr || rdg_node_id == RDG_INVALID_NODE_ID)
        l_error("tdb_edge != nullptr && rdg_node_id != RDG_INVALID_NODE_ID");
    // 4. and 5.
    int removed = 0;
    // The delay has to be read before rtm_remove_edge_delay changes it. The largest value over the
    // corners is kept as one figure for all: 120, 150 and 90 give 150. Starting at 0 keeps the
    // result from going negative.
    for (const TDB_CORNER* corner : m_flow_state.corner_mgr()->get_corners())
        removed = std::max(removed, tdb_edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner));
    rtm_remove_edge_delay(tdb_edge, m_flow_state.corner_mgr());
    // 6.
    if (!RTM_CFG::is_hold_off()) l_error("RTM_CFG::is_hold_off()");
    if (fixup_edge->is_all_clock_transfers()) l_error("superct != RBF_EDGE::ALL_CLOCK_TRANSFERS");
    const int superct = fixup_edge->get_signed_super_ct();
    // 7. The slot next to the node on the path.
    if (!dual_graph.is_valid_node_id(rdg_node_id)) l_error("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())");
    const RDG_NODE& node = dual_graph.get_node(rdg_node_id);
    // Tells whether a dual graph edge touches the chosen node, on either its incoming or its
    // outgoing side.
    auto on_node = [&](unsigned int edge_id) {
        for (unsigned int k = node.in_begin(); k < node.in_end(); ++k)
            if (dual_graph.get_combined_edge_from_offset(k) == edge_id) return true;
        for (unsigned int k = node.out_begin(); k < node.out_end(); ++k)
            if (dual_graph.get_combined_edge_from_offset(k) == edge_id) return true;
        return false;
    };
    unsigned int rdg_edge_id = RDG_INVALID_EDGE_ID;
    // Walks the path from its start and takes the first keeper site whose edge touches the node.
    // Entries that are not keeper sites, or whose edge lies elsewhere, are passed over; finding
    // none is an internal error.
    for (const RTM_NC_PATH_ENTRY& entry : path) {
        const RNL_NODE_P rnl_node = entry.get_rnl_node();
        if (!rnl_node.is_present()) l_error("rnl_node != nullptr");
        if (!mgr.is_node_keeper_site(rnl_node)) continue;
        const int edge_id = dual_graph.find_edge(RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_node, mgr));
        if (edge_id >= 0 && on_node(static_cast<unsigned int>(edge_id))) {
            rdg_edge_id = static_cast<unsigned int>(edge_id);
            break;
        }
    }
    if (rdg_edge_id == RDG_INVALID_EDGE_ID) l_error("rdg_edge_id != RDG_INVALID_EDGE_ID");
    // 8.
    const RDG_EDGE& rdg_edge = dual_graph.get_edge(rdg_edge_id);
    // The edge keeps the registers it had, so its current count is passed along with the delay
    // just removed.
    const int relaxed = relax_timing_constraints_at_edge(rdg_edge, superct, regs_after_retiming(rdg_edge), removed);
    if (l_path_verbose() && l_channel()) RTM_DBG::msg("RELAXED THE FOLLOWING TIMING CONSTRAINTS: %d", relaxed);
    // 9. and 10.
    RTM_BROKEN_LONG_PATH_INFO& broken = m_flow_state.constraint_graph()->get_broken_long_path_info();
    if (broken.count_paths() >= RTM_CFG::RTM_MAX_BROKEN_TIMING_CONSTRAINTS.m_value)
        l_error("broken_lp_info->count_paths() < RTM_CFG::RTM_MAX_BROKEN_TIMING_CONSTRAINTS");
    std::vector<std::string> rows;
    m_flow_state.report()->get_critical_chain_table_text(chain_type, paths, rows);
    // The edge stored in the record is the node's first outgoing edge, or its first incoming one
    // if it has no outgoing edges. It is picked separately from rdg_edge_id, so the two can
    // differ.
    unsigned int added = RDG_INVALID_EDGE_ID;
    if (!node.out_edges_empty())
        added = dual_graph.get_combined_edge_from_offset(node.out_begin());
    else if (!node.in_edges_empty())
        added = dual_graph.get_combined_edge_from_offset(node.in_begin());
    else
        l_error("rdg_node.begin_in_edges(dual_graph) != rdg_node.end_in_edges()");
    broken.add_path(RTM_BROKEN_LONG_PATH(fixup_edge, path, chain_type, cycle, rows, {added}));
    // This method does not go through add_pipeline_register_at_edge, so it has to announce the
    // edit itself.
    m_flow_state.constraint_graph()->note_edit();
}
