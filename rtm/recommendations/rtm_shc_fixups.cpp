// Skyhop: the priority of each restriction on a limiting cycle and the
// fixups that lift them. Every fixup changes the run state in place for the
// rest of the run.
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_constraint_graph_dont_touch.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/restrictions/rtm_dont_touch.h"

namespace {

bool l_verbose() { return RTM_CFG::RTM_SKYHOP_VERBOSE.m_value; }
// Level 2 messages also need the verbose option, so turning that option off silences both levels.
bool l_verbose2() { return l_verbose() && MSG_D::debug_messages_enabled("RTM", 2); }

std::string l_reason_names(uint64_t reasons) { return RTM_DONT_TOUCH::REASONS(reasons).get_string(); }

// The attribute lets callers end a path with a failed check and no return statement, as the
// dont-touch case of get_constraint_priority does. The file and line passed on are those of this
// function, so the text has to identify the failed check by itself.
[[noreturn]] void l_error(const std::string& text)
{
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

// Compares the priorities alone and ignores the edge pointer, so two candidates of equal priority
// are not less than each other either way. find_edge_to_fixup relies on that to keep the earlier
// one.
bool l_prio_compare(const RTM_SHC::PRIORITY_CANDIDATE& a, const RTM_SHC::PRIORITY_CANDIDATE& b)
{
    return a.first < b.first;
}

// The one is widened before the shift, so reason bits above 31 work; n has to lie in 0 to 63.
constexpr uint64_t l_bit(int n) { return uint64_t(1) << n; }

}  // namespace

// The table follows the numeric order of the priorities, from NONE = -1 at index 0 to
// CRITICAL_TIMING_PATH = 14 at index 15; VLAT_LIMIT, for example, is 3 and reads names[4]. A new
// priority needs its name at the matching place, or the names after it shift.
const char* RTM_SHC::constraint_priority_string(int priority)
{
    static const char* const names[] = {"NONE",
                                        "DONT_TOUCH_ACLEAR",
                                        "DONT_TOUCH_USER",
                                        "SYNCHRONIZER_FW_ONLY_PRIO",
                                        "VLAT_LIMIT",
                                        "POWER_UP",
                                        "UNREGISTERED_DSP",
                                        "UNREGISTERED_RAM",
                                        "DONT_TOUCH_BURIED_SKYHOPABLE",
                                        "DONT_TOUCH_NON_SLOT_SKYHOPABLE",
                                        "DONT_TOUCH_BURIED_DUAL_CLOCK_RAM",
                                        "VLAT_RAM_LIMIT",
                                        "RAM_RW_LATENCY_LIMIT",
                                        "SP_BROADCAST_LIMIT",
                                        "SP_CAPACITY_LIMIT",
                                        "CRITICAL_TIMING_PATH"};
    // Both ends are tested before the lookup, since any other value plus one would index outside
    // the array.
    if (priority < NONE || priority > CRITICAL_TIMING_PATH) return "<UNKNOWN PRIO?!?!>";
    return names[priority + 1];
}

// Ranks one edge of a limiting cycle: the lowest nonnegative value is fixed first, and NONE means
// that nothing here can lift the edge. The edge type decides first; types without a case of their
// own go on to the option-controlled tests below the switch. The conditions have to agree with
// those in the fixups, which stop with an internal error on an edge that does not meet them.
int RTM_SHC::get_constraint_priority(RBF_EDGE* edge, RTM_CHAIN::TYPE chain)
{
    RTM_ASSERT(edge != nullptr);
    RTM_CONSTRAINT_GRAPH* graph = m_flow_state.constraint_graph();
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state.dual_graph();
    switch (edge->get_type()) {
        case RBF_EDGE::DONT_TOUCH: {
            bool unfixable = false;
            const uint64_t reasons =
                m_flow_state.dont_touch_mgr()->get_combined_dt_reasons(edge, unfixable, dual_graph);
            if (reasons == 0) l_error(rtm_format("No dont touch reasons for rbf edge %d", edge->get_debug_id()));
            // One reason outside Skyhop's reach is enough to give up the edge, even beside reasons
            // that could be lifted, because that restriction would stay in force.
            // fixup_dt_constraints treats the same two conditions as errors.
            if ((reasons & m_non_shc_dt_reasons) != 0 || unfixable) return NONE;
            // With several reasons set, the first match decides, and these tests do not run in
            // priority order. An edge with both DT_DUAL_CLOCK_RAM and DT_ASYNCH_CLEAR ranks 9
            // instead of 0, so it is taken after an edge that has only the asynchronous clear.
            if (reasons & l_bit(RTM_DONT_TOUCH::DT_DUAL_CLOCK_RAM)) return DONT_TOUCH_BURIED_DUAL_CLOCK_RAM;
            if (reasons & l_bit(RTM_DONT_TOUCH::DT_SKYHOPABLE_BURIED)) return DONT_TOUCH_BURIED_SKYHOPABLE;
            // With the option off this returns NONE at once, so a user or clear reason on the same
            // edge does not make it fixable.
            if (reasons & l_bit(RTM_DONT_TOUCH::DT_NON_SLOT_SKYHOPABLE))
                return RTM_CFG::RTM_ENABLE_SH_OF_ALL_RAMS_AND_DSPS.m_value ? DONT_TOUCH_NON_SLOT_SKYHOPABLE : NONE;
            if (reasons & (l_bit(1) | l_bit(2))) return DONT_TOUCH_USER;
            if (reasons & l_bit(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR)) return DONT_TOUCH_ACLEAR;
            // Reached when reasons are set but none of the bits above match; l_error does not
            // return, so control cannot run into the next case.
            l_error(rtm_format("Unsupported DT reasons in SHC: %s", l_reason_names(reasons).c_str()));
        }
        case RBF_EDGE::SYNCHRONIZER_FW_ONLY:
            return SYNCHRONIZER_FW_ONLY_PRIO;
        case RBF_EDGE::VLAT_LIMIT: {
            int direction = 0;
            unsigned int node = 0;
            find_node_and_vlat_dir(edge, direction, node);
            const RTM_VLAT_INFO_NODE* info = m_flow_state.vlat_info()->get_rtm_vlat_info_node(node);
            const VLAT_DIRECTION dir = static_cast<VLAT_DIRECTION>(direction);
            const int limit = info->get_node_limit(dir);
            const int limit_max = info->get_node_limit_max(dir);
            // A limit that has reached its maximum cannot grow: limit 4 with maximum 4 gives NONE,
            // while maximum 5 or a negative maximum goes on.
            if (limit_max >= 0 && limit_max <= limit) return NONE;
            // A match with one of the two RAM types in the same direction ranks the edge 10
            // instead of 3, so other vlat limits are raised earlier. If a RAM type ties with
            // another type at the node limit, the RAM rank wins.
            if (limit == info->get_info(RAM_READ_VLAT).m_limit[direction] ||
                limit == info->get_info(RAM_WRITE_VLAT).m_limit[direction])
                return VLAT_RAM_LIMIT;
            return VLAT_LIMIT;
        }
        case RBF_EDGE::RAM_RW_LATENCY_LIMIT:
            // With the option off, an edge of this type is an internal error and not merely
            // unfixable.
            if (!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
                l_error("RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
            return RAM_RW_LATENCY_LIMIT;
        case RBF_EDGE::POWER_UP: {
            const RDG_NODE_ID host = dual_graph->get_host_node_id();
            if (!RTM_CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value) return NONE;
            // Edges that leave the host need this second option on top of the don't-care one;
            // other edges go straight to the graph's own test.
            if (edge->get_src_node_id() == host && !RTM_CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING.m_value) return NONE;
            return graph->is_power_up_skyhopable_edge(edge) ? POWER_UP : NONE;
        }
        default:
            break;
    }
    // From here on the tests run from the lowest priority value to the highest, 5, 6, 12, 13 and
    // 14, and the first that applies is returned.
    if (RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value) {
        if (is_timing_constraint_involving_unregistered_atoms(edge, RTM_FILTER_SHC_DSPS(m_flow_state.ksf())))
            return UNREGISTERED_DSP;
        if (is_timing_constraint_involving_unregistered_atoms(edge, RTM_FILTER_SHC_RAMS(m_flow_state.ksf())))
            return UNREGISTERED_RAM;
    }
    if (RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.m_value) {
        if (CDB_ATOM_OTERM* oterm = get_broadcast_oterm_from_sp_constraint(edge)) {
            // A broadcast signal is offered for relaxing once. If it was relaxed before and still
            // sits on a negative cycle, the edge gets NONE and the capacity and timing path tests
            // are skipped, which keeps break_cycles from repeating the same fixup.
            if (!graph->broadcast_signal_is_relaxed(oterm)) return SP_BROADCAST_LIMIT;
            RTM_DBG::msg("critical warning: a previously relaxed broadcast signal appeared in nc!");
            const TDB_NODE* oterm_tdb = m_flow_state.tdb_netlist()->get_tdb_node_from_oterm(oterm);
            if (oterm_tdb == nullptr) l_error("oterm_tdb");
            std::string name;
            oterm_tdb->get_string_name(m_flow_state.tdb_netlist(), name, 0);
            RTM_DBG::msg("Signal: %s", name.c_str());
            return NONE;
        }
    }
    // This rank depends on the chain type of the whole cycle and not on the edge. With the option
    // on, an edge of a SHORT_LONG_TYPE cycle that gets this far never reaches the timing path
    // test.
    if (RTM_CFG::RTM_ENABLE_INCREASE_SHORT_PATH_FF_CAPACITY.m_value && chain == RTM_CHAIN::SHORT_LONG_TYPE)
        return SP_CAPACITY_LIMIT;
    if (RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value && is_fixable_critical_timing_path(edge, chain))
        return CRITICAL_TIMING_PATH;
    return NONE;
}

// Scans the cycle once and returns the edge with the lowest priority value, or NONE with a null
// edge if no edge can be fixed, which break_cycles takes as a limit to record. For priorities 12,
// 3, -1, 3 the result is the second edge: -1 is skipped, and the later 3 is not less than the
// first.
RTM_SHC::PRIORITY_CANDIDATE RTM_SHC::find_edge_to_fixup(const CYCLE& cycle, RTM_CHAIN::TYPE chain)
{
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state.constraint_graph();
    PRIORITY_CANDIDATE best(NONE, nullptr);
    for (const unsigned long id : cycle) {
        // Only the low 32 bits of a cycle entry form the edge id, so the upper half is masked off
        // before the lookup.
        RBF_EDGE* edge = graph->get_edge_ptr(id & 0xFFFFFFFFul);
        // A cycle names live edges only.
        if (edge == nullptr) l_error("edge");
        const int priority = get_constraint_priority(edge, chain);
        if (priority < 0) continue;
        // The earliest candidate among equal values: a stable minimum.
        const PRIORITY_CANDIDATE candidate(priority, edge);
        if (best.second == nullptr || l_prio_compare(candidate, best)) best = candidate;
    }
    return best;
}

// Lifts the combined reasons of one edge from the records of the whole dual graph, not from that
// edge alone. The checks repeat what get_constraint_priority excludes, so the edge has to be one
// that it gave a DONT_TOUCH priority.
void RTM_SHC::fixup_dt_constraints(RBF_EDGE* edge)
{
    if (edge->get_type() != RBF_EDGE::DONT_TOUCH) l_error("fixup_edge->get_type() == RBF_EDGE::DONT_TOUCH");
    RTM_DONT_TOUCH_MGR* dtm = m_flow_state.dont_touch_mgr();
    RTM_DUAL_GRAPH* dual_graph = m_flow_state.dual_graph();
    bool unfixable = false;
    // These bits are the mask for every record below. With reasons 6 and a record whose
    // user-preserved types are 2, the lift adds 4 and leaves the preserved bit in force; bits
    // relaxed earlier stay set.
    const uint64_t reasons = dtm->get_combined_dt_reasons(edge, unfixable, dual_graph);
    if (unfixable) l_error("!unfixable");
    if (l_verbose2())
        RTM_DBG::msg("Skyhop: Removing DT constraints %s for edge %d -> %d", l_reason_names(reasons).c_str(),
                     edge->get_src_node_id(), edge->get_dst_node_id());
    if (reasons == 0) l_error(rtm_format("No dont touch reasons for rbf edge %d", edge->get_debug_id()));
    if ((reasons & m_non_shc_dt_reasons) != 0)
        l_error(rtm_format("None SHC reasons in dont-touch edge %d: %s", edge->get_debug_id(),
                           l_reason_names(reasons & m_non_shc_dt_reasons).c_str()));
    // A record's unremovable reasons are the ones the user preserved. The
    // lift does not depend on the order: the constraint graph applies it to
    // each stored record in its own walk over the store, instead of hashing
    // every node id and every edge's slot and walking the store twice.
    auto lift = [reasons](RTM_DONT_TOUCH& dt) { dt.m_relaxed_types |= reasons & ~dt.m_user_preserved_types; };
    const unsigned int num_nodes = dual_graph->get_num_nodes();
    // The slots of the edges with at least one end.
    std::vector<bool> on_edge(dual_graph->get_drix_slot_id_to_rdg_edge_size(), false);
    // This pass only marks nonnegative slots. It has to finish before
    // update_dont_touch_constraints starts, because the slot callback reads the marks.
    for (unsigned int e = 0; e < dual_graph->get_num_edges(); ++e) {
        const RDG_EDGE& rdg_edge = dual_graph->get_edge(e);
        if (rdg_edge.get_src_node_id() == RDG_INVALID_NODE_ID && rdg_edge.get_dst_node_id() == RDG_INVALID_NODE_ID)
            continue;
        const int slot = rdg_edge.get_drix_slot_id();
        // A negative slot cannot index the vector and is ignored by the slot callback, so its
        // record is lifted here directly. Edges that share such a slot repeat the lift without
        // effect, since it only sets bits.
        if (slot < 0) {
            if (RTM_DONT_TOUCH* dt = dtm->get_dont_touch(slot)) lift(*dt);
            continue;
        }
        // Slots beyond the initial size extend the vector with false entries, so a slot counts
        // only once an edge has named it.
        if (static_cast<size_t>(slot) >= on_edge.size()) on_edge.resize(static_cast<size_t>(slot) + 1, false);
        on_edge[static_cast<size_t>(slot)] = true;
    }
    m_flow_state.constraint_graph()->update_dont_touch_constraints(
        [&](int slot, RTM_DONT_TOUCH& dt) {
            if (slot >= 0 && static_cast<size_t>(slot) < on_edge.size() && on_edge[static_cast<size_t>(slot)])
                lift(dt);
        },
        [&](unsigned int node, RTM_DONT_TOUCH& dt) {
            // Records for node ids outside the dual graph keep their restrictions.
            if (node < num_nodes) lift(dt);
        });
}

// The edge is checked but not passed on: the graph call takes no argument, so the relaxation is
// not tied to this one edge.
void RTM_SHC::fixup_synchronizer_fw_only_constraints(RBF_EDGE* edge)
{
    if (edge->get_type() != RBF_EDGE::SYNCHRONIZER_FW_ONLY)
        l_error("fixup_edge->get_type() == RBF_EDGE::SYNCHRONIZER_FW_ONLY");
    if (l_verbose2()) RTM_DBG::msg("Skyhop: Relaxing forward-only synchronizer constraints!");
    m_flow_state.constraint_graph()->update_synchronizer_fw_only_constraints();
}

// A vlat edge has the host at exactly one end, and the other end is the limited node. With host 0,
// edge 0 -> 7 gives VLAT_FORWARD and node 7, and edge 7 -> 0 gives VLAT_BACKWARD and node 7.
void RTM_SHC::find_node_and_vlat_dir(const RBF_EDGE* edge, int& direction, unsigned int& node) const
{
    if (edge->get_type() != RBF_EDGE::VLAT_LIMIT) l_error("edge_type == RBF_EDGE::VLAT_LIMIT");
    const RDG_NODE_ID host = m_flow_state.dual_graph()->get_host_node_id();
    if (edge->get_src_node_id() == host) {
        direction = VLAT_FORWARD;
        node = edge->get_dst_node_id();
    } else {
        if (edge->get_dst_node_id() != host) l_error("fixup_edge->get_dst_node_id() == host_node_id");
        direction = VLAT_BACKWARD;
        node = edge->get_src_node_id();
    }
    // Catches an edge from the host to itself, which passes the first branch.
    if (node == host) l_error("vlat_node_id != host_node_id");
}

// Raises the node's limit in the direction of the edge by one. With three types at 2, 2 and 5 the
// node limit is 2 and both types at 2 grow; raising just one would leave the node limit at 2.
void RTM_SHC::fixup_vlat_constraints(RBF_EDGE* edge)
{
    if (edge->get_type() != RBF_EDGE::VLAT_LIMIT) l_error("fixup_edge->get_type() == RBF_EDGE::VLAT_LIMIT");
    if (l_verbose2())
        RTM_DBG::msg("Skyhop: Adding capacity to vlat %s edge %d -> %d, weight %d)",
                     RBF_EDGE::get_type_name(edge->get_int_type()), edge->get_src_node_id(), edge->get_dst_node_id(),
                     edge->get_weight());
    int direction = 0;
    unsigned int node = 0;
    find_node_and_vlat_dir(edge, direction, node);
    const RTM_VLAT_INFO& vlat_info = *m_flow_state.vlat_info();
    const RTM_VLAT_INFO_NODE* info = vlat_info.get_rtm_vlat_info_node(node);
    const int limit = info->get_node_limit(static_cast<VLAT_DIRECTION>(direction));
    if (limit < 0) return;
    // Every type at the smallest limit grows, so two equal limits both do.
    std::vector<int> types;
    for (int t = 0; t < MAX_VLAT; ++t)
        if (info->get_info(static_cast<VLAT_TYPE>(t)).m_limit[direction] == limit) types.push_back(t);
    // The types were chosen against one reading of the limit before the first update, so an update
    // cannot change which types take part.
    for (const int t : types)
        m_flow_state.constraint_graph()->update_vlat_constraints(node, t, direction, 1, vlat_info);
}

// The edge only serves the check and the message; the relaxation is given the whole flow state.
void RTM_SHC::fixup_power_up_constraints(RBF_EDGE* edge)
{
    if (edge->get_type() != RBF_EDGE::POWER_UP) l_error("fixup_edge->get_type() == RBF_EDGE::POWER_UP");
    if (RTM_CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE.m_value || l_verbose())
        RTM_DBG::msg("Skyhop: Removing power-up constraint for edge %d -> %d", edge->get_src_node_id(),
                     edge->get_dst_node_id());
    m_flow_state.constraint_graph()->relax_power_up_constraints(m_flow_state);
}

// Relaxes each entry of the graph's skyhopable map that shares the edge's super ct and involves an
// atom of the chosen kind, then removes the delays of those atoms. The dsp flag picks between the
// DSP and the RAM filter.
void RTM_SHC::fixup_unregistered_atom_constraints(RBF_EDGE* edge, bool dsp)
{
    if (!RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value) l_error("RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS");
    if (!edge->is_setup()) l_error("fixup_edge->is_setup()");
    RTM_CONSTRAINT_GRAPH* graph = m_flow_state.constraint_graph();
    const RTM_FILTER_SHC_DSPS dsps(m_flow_state.ksf());
    const RTM_FILTER_SHC_RAMS rams(m_flow_state.ksf());
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    // The map is read while its edges are relaxed; the entries stay.
    std::vector<std::pair<RBF_EDGE*, std::vector<const CDB_ATOM_NODE*>>> work;
    for (auto it = graph->get_skyhopable_atoms().begin(); it != graph->get_skyhopable_atoms().end(); ++it) {
        RBF_EDGE* entry = (*it).first;
        if (entry->get_super_ct() != edge->get_super_ct() || entry->has_relaxed_weight()) continue;
        std::vector<const CDB_ATOM_NODE*> atoms;
        for (const CDB_ATOM_NODE* atom : (*it).second)
            if (dsp ? dsps(atom) : rams(atom)) atoms.push_back(atom);
        // A constraint whose atoms are all of the other kind stays in force.
        if (!atoms.empty()) work.emplace_back(entry, std::move(atoms));
    }
    for (auto& [entry, atoms] : work) {
        entry->relax_weight();
        graph->add_relaxed_atom_constraint(entry);
        if (l_verbose()) {
            RTM_DBG::msg("Relaxed unregistered atom constraint (edge %d)!", entry->get_debug_id());
            RTM_DBG::msg("   from: %s", keeper_name(entry->get_edge1()).c_str());
            RTM_DBG::msg("   to: %s", dual_graph.is_valid_edge_id(entry->get_edge2())
                                          ? keeper_name(entry->get_edge2()).c_str()
                                          : "nullptr");
        }
        for (const CDB_ATOM_NODE* atom : atoms) {
            // One atom can belong to several constraints. The relaxed mark is tested and then set,
            // so its delays are removed once, even across calls.
            if (graph->atom_is_relaxed(atom)) continue;
            if (l_verbose()) RTM_DBG::msg("        atom %s", atom->get_string_hpath().c_str());
            graph->add_relaxed_atom(atom);
            rtm_remove_delays_and_update_tmin_in_atom(m_flow_state.tdb_netlist(), m_flow_state.corner_mgr(), atom);
        }
    }
    // The edge must have been among the entries above or relaxed earlier. Otherwise the cycle that
    // led here would be unchanged and come back from the next solve.
    if (!edge->has_relaxed_weight()) l_error("fixup_edge->has_relaxed_weight()");
}

// Adds a capacity of 1 for each call; a cycle that is still negative afterwards can be picked
// again by break_cycles.
void RTM_SHC::fixup_ram_rw_latency_limit(RBF_EDGE* edge)
{
    if (edge->get_type() != RBF_EDGE::RAM_RW_LATENCY_LIMIT)
        l_error("fixup_edge->get_type() == RBF_EDGE::RAM_RW_LATENCY_LIMIT");
    if (!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        l_error("RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    if (l_verbose2()) RTM_DBG::msg("Skyhop: Adding capacity to ram latency constraints!");
    m_flow_state.constraint_graph()->update_ram_rw_latency_constraints(1, m_flow_state.ram_rw_latency_info());
}

// Adds one register of capacity to edges along the short paths of the cycle. The capacity lives in
// the dual graph and the weight in the constraint graph, so both are changed together. No list of
// visited edges is kept: an edge that occurs in two entries grows twice.
void RTM_SHC::fixup_short_path_capacity(RTM_CHAIN::TYPE chain, CYCLE cycle)
{
    if (chain != RTM_CHAIN::SHORT_LONG_TYPE) l_error("nc_type == RTM_CHAIN::SHORT_LONG_TYPE");
    RTM_NC_PATHS paths;
    std::vector<RTM_NC_SHORT_PATH> short_paths;
    m_flow_state.nc_analyzer()->get_short_path_info(cycle, paths, short_paths);
    RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    RTM_CONSTRAINT_GRAPH& graph = *m_flow_state.constraint_graph();
    for (const RTM_NC_SHORT_PATH& short_path : short_paths) {
        for (const RTM_NC_PATH_ENTRY& entry : short_path.m_path) {
            const RBF_EDGE* constraint = nullptr;
            // The first constraint that is not null stands for the whole entry; an entry without
            // one is passed over.
            for (const RBF_EDGE* c : entry.m_constraints)
                if (c != nullptr) {
                    constraint = c;
                    break;
                }
            if (constraint == nullptr) continue;
            const unsigned int edge_id = constraint->get_edge1();
            if (!dual_graph.is_valid_edge_id(edge_id)) l_error("is_valid_edge_id(edge_id)");
            RDG_EDGE& rdg_edge = dual_graph.get_edge(edge_id);
            // Only edges that already hold registers grow; a capacity of zero or less is left
            // alone.
            if (rdg_edge.get_reg_capacity() <= 0) continue;
            const int capacity = rdg_edge.get_reg_capacity() + 1;
            // The capacity has to fit a signed 8-bit value: 126 grows to 127, while 127 would
            // become 128 and stops with an error before anything is stored.
            if (capacity > std::numeric_limits<int8_t>::max())
                l_error("capacity <= std::numeric_limits<int8_t>::max()");
            rdg_edge.set_reg_capacity(capacity);
            const int type = constraint->get_int_type();
            // Only these three types gain weight with the capacity; for another type just the dual
            // graph changes.
            if (type == RBF_EDGE::ARCHITECTURAL || type == RBF_EDGE::STATIC_HOLD || type == RBF_EDGE::DYNAMIC_HOLD) {
                // The path entry gives read-only access to the constraint, so the writable record
                // is fetched by its id.
                RBF_EDGE& record = graph.get_edge(constraint->get_id());
                const int weight = record.get_weight() + 1;
                if (weight > SHRT_MAX) l_error("weight <= SHRT_MAX");
                record.set_weight(weight);
            }
        }
    }
}

// Tells whether the fanout reaches the configured minimum. The callee tests for greater than, so
// the minimum less one is passed: 100 becomes more than 99. A minimum of zero or less accepts
// every oterm and has to return first, because the subtraction would turn it into a huge size_t.
bool RTM_SHC::is_high_fanout_oterm(const CDB_ATOM_OTERM* oterm) const
{
    if (oterm == nullptr) l_error("oterm");
    const int minimum = RTM_CFG::RTM_BROADCAST_SIGNAL_FANOUT_MINIMUM.m_value;
    if (minimum <= 0) return true;
    return oterm->has_fanout_greater_than(static_cast<size_t>(minimum - 1), 1);
}

// For an edge that is not a setup edge the set stays as it was passed in.
void RTM_SHC::get_skyhopable_atoms_from_timing_constraint(RBF_EDGE* edge, ATOM_SET& atoms) const
{
    if (edge->is_setup()) m_flow_state.constraint_graph()->get_skyhopable_atoms_from_constraint(edge, atoms);
}

// The result is true on every call, so it does not tell whether a constraint was added.
bool RTM_SHC::update_arch_constraints_at_edge(RDG_EDGE& edge)
{
    m_flow_state.constraint_graph()->add_architectural_constraint_for_rdg_edge_during_retiming(edge, m_flow_state);
    return true;
}
