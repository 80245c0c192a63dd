// The hold-oriented outer loops: what the hold constraints cost the result.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/hold/rtm_dynamic_hold.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Runs two studies of what hold constraints cost the achievable frequency. The pessimism study
// retimes, raises each clock transfer's target a step above what was reached, drops the dynamic
// hold constraints and retimes again. The classification study retimes, looks up the cycles that
// limit each transfer, relaxes a constraint on their short paths and repeats until no more can be
// relaxed or a loop limit is hit. Relaxing changes the constraint graph together with the dual
// graph or the netlist, and those changes stay in place for the following solves.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Up to and including this frequency a target is raised by the fixed step; above it, by a tenth.
constexpr uint64_t l_step_limit_hz = 2000000000ull;
// The weight at which a constraint no longer binds.
constexpr int l_neutral_weight = 16383;
// The hold requirement of a relaxed slot's register.
constexpr int l_relaxed_th = -100;
constexpr int l_max_reg_capacity = 127;

// A constraint the classification works on.
bool l_takes(const RBF_EDGE* constraint, bool fix_arch)
{
    // Disabled constraints are passed by because they do not limit the solve, so relaxing them
    // would gain nothing.
    if (constraint == nullptr || constraint->is_disabled()) return false;
    return constraint->is_hold() || (fix_arch && constraint->get_type() == RBF_EDGE::ARCHITECTURAL);
}

// The slot categories of the entries with a node, each after a space.
std::string l_categories(const RTM_NC_PATH& path, const RTM_DRIX_SLOT_MGR& slots)
{
    std::string text;
    for (const RTM_NC_PATH_ENTRY& entry : path) {
        // Entries without a node add no text. A node whose category has no name still adds its
        // space, so the number of spaces equals the number of nodes.
        if (!entry.get_rnl_node()) continue;
        const char* name = rtm_slot_cat_string(entry.get_rnl_node(), slots);
        text += ' ';
        text += name != nullptr ? name : "";
    }
    return text;
}
constexpr uint64_t l_step_hz = 12500000ull;

}  // namespace

// Turns the slack into a frequency, raises it and turns it back into a slack. With a relationship
// of 1000 and a slack of -250 the period is 1250 ps, or 800 MHz; the step makes it 812.5 MHz, a
// period of about 1230.77 ps, and the target slack becomes -231. With 400 and 0 the frequency is
// 2.5 GHz, so a tenth is added and the target is 36.
RTM_SLACK RTM_FLOW::get_hold_pessimism_target(const RTM_SLACK& wc, unsigned long sct)
{
    // The unbounded slack stays, whatever its relationship.
    if (wc.m_slack == RTM_SLACK::MAX_SLACK.m_slack || !(wc < RTM_SLACK::MAX_SLACK)) return wc;
    // Widened to 64 bits so that the difference of two extreme 32-bit values cannot overflow.
    const int64_t s = wc.m_slack;
    const int64_t p = wc.m_relationship;
    // The achieved frequency; no finite period when the slack reaches the
    // relationship.
    const bool finite = p > s;
    uint64_t f = std::numeric_limits<uint64_t>::max();
    // The factor 1e12 converts a period in picoseconds to hertz, and adding 0.5 before floor()
    // rounds to the nearest whole number. A relationship of zero or less has no usable period and
    // gives 0.
    if (finite) f = p > 0 ? static_cast<uint64_t>(std::floor((1.0 / static_cast<double>(p - s)) * 1e12 + 0.5)) : 0;
    uint64_t raised = 0;
    if (f > l_step_limit_hz) {
        // Wraps for the unbounded frequency; the target below does not use it.
        raised = f + f / 10;
        RTM_DBG::msg("HOLD Pessimism: high freq: increasing clock_transfer[%lu] target from %llu to %llu", sct,
                     static_cast<unsigned long long>(f), static_cast<unsigned long long>(raised));
    } else {
        raised = f + l_step_hz;
        RTM_DBG::msg("HOLD Pessimism: increasing clock_transfer[%lu] target from %llu to %llu", sct,
                     static_cast<unsigned long long>(f), static_cast<unsigned long long>(raised));
    }
    // Copied from the input so that the relationship is kept; only the slack is replaced. The
    // order of the cases matters: a relationship of zero or less takes the lowest slack, a slack
    // at or above the relationship is cut to the relationship, and the formula handles the rest.
    RTM_SLACK target = wc;
    if (p <= 0)
        target.m_slack = -2147483647;
    else if (!finite)
        target.m_slack = static_cast<int32_t>(p);
    else
        target.m_slack =
            static_cast<int32_t>(std::floor(static_cast<double>(p) - 1.0 / (static_cast<double>(raised) / 1e12) + 0.5));
    return target;
}

bool RTM_FLOW::run_rtm_flow_hold_pessimism_investigation()
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    RTM_ASSERT(m_flow_state->constraint_graph() != nullptr);
    // The first run keeps the hold constraints and gives the reference that the second one is
    // compared with.
    bool success = run_retiming_algorithm(RTM_SLACK_VEC(), false, false);
    RTM_ASSERT(success);
    rtm_report_fmax_summary("Hold Pessimism (Start)", m_flow_state.get(), nullptr);

    RTM_SLACK_VEC targets;
    // Read after the first run, so that the raised targets start from what was achieved with hold
    // in force.
    m_flow_state->timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(targets);
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i] = get_hold_pessimism_target(targets[i], static_cast<unsigned long>(i));

    // Must follow the first run and precede the second, since the difference between the two is
    // what the study measures.
    m_flow_state->constraint_graph()->disable_all_dynamic_hold_constraints();
    success = run_retiming_algorithm(targets, false, false);
    RTM_ASSERT(success);
    rtm_report_fmax_summary("Hold Pessimism (during)", m_flow_state.get(), nullptr);
    rtm_report_fmax_summary("Hold Pessimism (End)", m_flow_state.get(), nullptr);
    post_retiming_reporting("Retiming Results");
    return true;
}

// Returns false when the constraint names no second edge, which tells the caller to look for
// another constraint on the path.
bool RTM_FLOW::relax_hold_constraint_slot(const RBF_EDGE* constraint)
{
    RTM_ASSERT(constraint != nullptr);
    RTM_ASSERT(constraint->is_hold());
    const uint32_t edge_id = constraint->get_edge2();
    if (edge_id == RBF_EDGE::INVALID_ID) return false;
    RTM_FLOW_STATE& state = *m_flow_state;
    const RTM_DUAL_GRAPH& dual_graph = *state.dual_graph();
    RTM_ASSERT(dual_graph.is_valid_edge_id(edge_id));
    const RTM_DRIX_SLOT_MGR& drix_slot_mgr = *state.drix_slot_mgr();
    // The slot lookup checks that its anchor is an anchor site.
    const int slot_id = dual_graph.get_edge(edge_id).get_drix_slot_id();
    const RTM_DRIX_SLOT slot = drix_slot_mgr.get_slot_from_slot_id(slot_id);
    if (slot_id < 0) MSG_INTERNAL_ERROR::report("anchor_node != nullptr", "RTM", __FILE__, __LINE__);
    const RNL_NODE_P rnl_node = slot.get_keeper_site(drix_slot_mgr);
    if (!rnl_node) MSG_INTERNAL_ERROR::report("rnl_node != nullptr", "RTM", __FILE__, __LINE__);
    RTM_ASSERT(drix_slot_mgr.is_node_keeper_site(rnl_node));
    // The hold requirement can be changed only on a register that has a netlist node behind it.
    // Other keeper sites go straight to the disabled slots.
    if (rnl_node.is_reg() && rnl_node.is_tdb_backed()) {
        const TDB_NODE* tdb_node =
            rnl_node.is_rtm() ? rnl_node.get_rtm_node()->get_tdb_node() : rnl_node.get_tdb_node();
        RTM_ASSERT(tdb_node != nullptr);
        RTM_TDB_NETLIST_MGR* mgr = state.tdb_netlist_mgr();
        // The node accessors hand out a const pointer while the setter changes the node, hence the
        // cast.
        rtm_set_th_on_node<TDB_NODE, TDB_NETLIST>(const_cast<TDB_NODE*>(tdb_node), l_relaxed_th, mgr->tdb_netlist(),
                                                  mgr);
    }
    // Recorded by slot id whether or not a register was changed above.
    state.dynamic_hold()->disabled_slots().insert(slot_id);
    return true;
}

// Gives one more register of room to the edges that run in parallel with the constraint's first
// edge. Returns false only when the constraint names no such edge.
bool RTM_FLOW::relax_arch_constraint_edges(const RBF_EDGE* constraint)
{
    RTM_ASSERT(constraint != nullptr);
    const uint32_t first = constraint->get_edge1();
    if (first == RBF_EDGE::INVALID_ID) return false;
    RTM_DUAL_GRAPH& dual_graph = *m_flow_state->dual_graph();
    RTM_ASSERT(dual_graph.is_valid_edge_id(first));
    const RDG_EDGE& model = dual_graph.get_edge(first);
    const RDG_NODE_ID src = model.get_src_node_id();
    const RDG_NODE_ID dst = model.get_dst_node_id();
    const RDG_NODE& node = dual_graph.get_node(constraint->get_dst_node_id());
    for (unsigned int offset = node.out_begin(); offset < node.out_end(); ++offset) {
        RDG_EDGE& edge = dual_graph.get_edge(dual_graph.get_combined_edge_from_offset(offset));
        // Parallel edges between the same two nodes are raised together; leaving one behind would
        // keep the old limit in force between them.
        if (edge.get_src_node_id() != src || edge.get_dst_node_id() != dst) continue;
        // One register more, within the edge's limit.
        const int capacity = edge.get_reg_capacity();
        if (capacity >= l_max_reg_capacity) {
            RTM_DBG::msg("SHORT_PATH CLASSIFICATION: dual-graph edge %u is at its capacity limit of %d", edge.get_id(),
                         l_max_reg_capacity);
            continue;
        }
        // A capacity of 2 becomes 3, while an edge already at 127 was skipped above and stays
        // there.
        edge.set_reg_capacity(capacity + 1);
        RTM_DBG::msg("SHORT_PATH CLASSIFICATION: raised the capacity of dual-graph edge %u to %d", edge.get_id(),
                     capacity + 1);
    }
    return true;
}

// Relaxes at most one constraint with success per call and then returns, so that the caller can
// look again at what limits the result before giving up more.
bool RTM_FLOW::classify_short_paths_of_super_ct(const std::vector<RTM_NC_SHORT_PATH>& short_paths)
{
    RTM_FLOW_STATE& state = *m_flow_state;
    const RTM_DUAL_GRAPH* dual_graph = state.dual_graph();
    const RTM_DONT_TOUCH_MGR* dont_touch = state.dont_touch_mgr();
    const RTM_DRIX_SLOT_MGR& slots = *state.drix_slot_mgr();
    RTM_CONSTRAINT_GRAPH& graph = *state.constraint_graph();
    RTM_NC_ANALYZER& analyzer = *state.nc_analyzer();
    const bool fix_arch = CFG::RTM_DYNAMIC_HOLD_PATH_CLASSIFICATION_FIX_ARCH.m_value;
    for (const RTM_NC_SHORT_PATH& short_path : short_paths) {
        // Constraints handled without result on this short path.
        KTL_HASH_SET_LITE<const RBF_EDGE*> passed_over;
        for (const RTM_NC_PATH_ENTRY& entry : short_path.m_path) {
            // Entries that carry a constraint on the node itself are left alone; the begin and end
            // constraints are considered on the others, begin first.
            if (entry.m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] != nullptr) continue;
            const RBF_EDGE* constraint = nullptr;
            for (int k : {RTM_NC_PATH_ENTRY::BEGIN_SLOT, RTM_NC_PATH_ENTRY::END_SLOT}) {
                const RBF_EDGE* c = entry.m_constraints[k];
                if (l_takes(c, fix_arch) && !passed_over.exists(c)) {
                    constraint = c;
                    break;
                }
            }
            if (constraint == nullptr) continue;

            RTM_DBG::msg("SHORT_PATH CLASSIFICATION: %s", entry.get_string(dual_graph, dont_touch, slots).c_str());
            RTM_DBG::msg("SHORT_PATH CLASSIFICATION: constraint: %s", constraint->dump(graph.edge_info_mgr()).c_str());
            RTM_DBG::msg("SHORT_PATH CLASSIFICATION: Constraint path:");
            RTM_NC_PATH constraint_path;
            // This path is looked up for the log; the relaxation below works from the constraint
            // itself.
            analyzer.find_path_for_edge(constraint, constraint_path, false);
            for (const RTM_NC_PATH_ENTRY& e : constraint_path) e.print(dual_graph, dont_touch, slots);
            const bool hold = constraint->is_hold();
            // HOLD-1 marks a hold constraint whose two edge ids are the same.
            const char* label = !hold ? "ARCH" : constraint->get_edge1() != constraint->get_edge2() ? "HOLD" : "HOLD-1";
            RTM_DBG::msg("SHORT_PATH CLASSIFICATION (%s): Category-based constraint-path: %s", label,
                         l_categories(constraint_path, slots).c_str());
            for (const RTM_NC_PATH_ENTRY& e : short_path.m_path) e.print(dual_graph, dont_touch, slots);
            RTM_DBG::msg("SHORT_PATH CLASSIFICATION (%s): Category-based short-path: %s", label,
                         l_categories(short_path.m_path, slots).c_str());

            // The graph's own edge is fetched by id because the path holds const pointers. The
            // weight is neutralised before the attempt and stays so even if the attempt returns
            // false.
            graph.get_edge(constraint->get_id()).set_weight(l_neutral_weight);
            const bool result = hold ? relax_hold_constraint_slot(constraint) : relax_arch_constraint_edges(constraint);
            if (result) return true;
            // The same constraint can sit on several entries of a path; remembering it keeps it
            // from being tried again there.
            passed_over.insert(constraint);
        }
    }
    return false;
}

bool RTM_FLOW::run_rtm_flow_dynamic_hold_path_classification()
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->nc_analyzer() != nullptr);
    RTM_ASSERT(m_flow_state->constraint_graph() != nullptr && m_flow_state->dual_graph() != nullptr);
    RTM_ASSERT(m_flow_state->drix_slot_mgr() != nullptr);
    const bool incremental = CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value;
    if (incremental) {
        // Switched on for the whole study, which solves the same netlist repeatedly with small
        // changes in between.
        m_flow_state->set_sta_incremental_mode(true);
        RTM_DBG::msg("turn on sta incremental mode");
    }
    const int max_outer = CFG::RTM_DYNAMIC_HOLD_PATH_CLASSIFICATION_MAX_ITER.m_value;
    const int max_inner = CFG::RTM_DYNAMIC_HOLD_PATH_CLASSIFICATION_MAX_INNER_ITER.m_value;
    RTM_NC_ANALYZER& analyzer = *m_flow_state->nc_analyzer();
    try {
        classification_passes(analyzer, max_outer, max_inner);
    } catch (...) {
        // An exception must not leave the shared state in incremental mode, so the mode is taken
        // back before the exception travels on.
        if (m_flow_state->is_sta_incremental_mode()) m_flow_state->set_sta_incremental_mode(false);
        throw;
    }
    post_retiming_reporting("Retiming Results");
    if (incremental) {
        m_flow_state->set_sta_incremental_mode(false);
        RTM_DBG::msg("turn off sta incremental mode");
    }
    return true;
}

void RTM_FLOW::classification_passes(RTM_NC_ANALYZER& analyzer, int max_outer, int max_inner)
{
    // Counts retimings from 1 and tests the limit at the end, so at least one retiming runs even
    // with a limit of 0. The inner loop counts from 0 and tests after its work, so a limit of 2
    // allows three passes.
    for (int t = 1;; ++t) {
        RTM_DBG::msg("SHORT-PATH CLASSIFICATION: Loop iteration = %d", t);
        const bool success = run_retiming_algorithm(RTM_SLACK_VEC(), false, false);
        RTM_ASSERT(success);
        rtm_print_fmax_summary(m_flow_state.get());
        bool outer_changed = false;
        for (int u = 0;; ++u) {
            RTM_DBG::msg("SHORT-PATH CLASSIFICATION: Inner loop iteration = %d/%d", t, u);
            // Looked up afresh in each inner pass: the weights relaxed in the previous pass no
            // longer bind, so a different cycle may now be the limiting one.
            const std::vector<std::vector<unsigned long>> limits = determine_limit_per_super_ct(2, 1);
            if (limits.empty()) break;
            bool inner_changed = false;
            for (const std::vector<unsigned long>& cycle : limits) {
                RTM_NC_PATHS paths;
                std::vector<RTM_NC_SHORT_PATH> short_paths;
                // Cycles of another type have no short path to relax against a long one and are
                // left as they are.
                if (analyzer.get_short_path_info(cycle, paths, short_paths) != RTM_CHAIN::SHORT_LONG_TYPE) continue;
                RTM_DBG::msg("SHORT_PATH CLASSIFICATION: Found %lu short paths (type %d)",
                             static_cast<unsigned long>(short_paths.size()), RTM_CHAIN::SHORT_LONG_TYPE);
                if (classify_short_paths_of_super_ct(short_paths)) {
                    inner_changed = true;
                    outer_changed = true;
                }
            }
            if (!inner_changed || u >= max_inner) break;
        }
        // If nothing was relaxed, another retiming would start from the same constraints, so the
        // study ends.
        if (!outer_changed) break;
        if (t >= max_outer) {
            RTM_DBG::msg("SHORT_PATH CLASSIFICATION: Hit classification iteration loop limit of %d", max_outer);
            break;
        }
    }
}
