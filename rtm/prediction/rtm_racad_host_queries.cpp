// The predictor's answers: the don't-touch reason chain, the host queries,
// the constraint-graph skip rules and the cached clock solution.
#include <cstdint>
#include <limits>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// The SCT of a clock transfer as the 16-bit id.
short l_sct_of_ct(const RTM_DOMAIN_MGR& domain_mgr, unsigned int ct)
{
    const size_t u = domain_mgr.find_super_ct_index(ct);
    // The largest index that fits is 32767; 32768 would turn negative in the cast and point
    // outside the per-transfer vectors.
    RTM_ASSERT(u <= (size_t) std::numeric_limits<short>::max());
    return static_cast<short>(u);
}

}  // namespace

// The size is fixed at 12: a thirteenth name would not compile, while a missing one would leave a
// null pointer at the end. RACAD_NOT_DONT_TOUCH has no name here.
const char* const racad_dont_touch_string[12] = {
    "DETERMINED_BY_DONT_TOUCH_MGR",
    "DETERMINED_BY_DUAL_GRAPH",
    "RACAD_EXTRA_DONT_TOUCH",
    "RACAD_ROUTER_EXTRA_DONT_TOUCH",
    "RACAD_DONT_TOUCH_DRIX_REG",
    "RACAD_IMPLIED_DONT_TOUCH_DUE_TO_OTHER_DONT_TOUCH",
    "RACAD_IMPORTED_DONT_TOUCH_FROM_API",
    "RACAD_DONT_TOUCH_REG_IN_LOOP",
    "RACAD_DONT_TOUCH_ON_CONSTRAINTED_IO_PIN",
    "RACAD_DONT_TOUCH_ON_SYNCHRONIZER",
    "RACAD_DONT_TOUCH_ON_FF_WITH_INITIAL_CONDITION",
    "RACAD_DONT_TOUCH_ON_FF_NEXT_TO_PARTITION_DT_LUT",
};

// ---------------------------------------------------------------------------
// Host node and clock queries
// ---------------------------------------------------------------------------

void PREDICTION::l_check_host_node_query(int node_id) const
{
    // The host may only ask about the netlist the last prediction processed.
    // Before the first prediction there is no netlist to check the id
    // against, and the refresh flag is still set.
    if (m_tdb_netlist != nullptr && !(node_id < m_tdb_netlist->get_node_count()))
        MSG_INTERNAL_ERROR::report("node_id < m_tdb_netlist->get_node_count()", "RTM", __FILE__, __LINE__);
    RTM_ASSERT(!m_tdc_is_refreshed);
}

// The host wants a yes or no, so the reason chain is run with a null reason.
bool PREDICTION::tdb_node_is_dont_touch(int node_id)
{
    l_check_host_node_query(node_id);
    return is_tdb_node_dont_touch(node_id, nullptr);
}

// Membership alone decides here. is_tdb_node_vlat_dont_touch also looks at the stored value, so a
// register can be in this map without being fixed.
bool PREDICTION::tdb_node_is_in_vlat(int node_id)
{
    l_check_host_node_query(node_id);
    return m_in_vlat_registers.exists(node_id);
}

bool PREDICTION::tdb_node_is_out_vlat(int node_id)
{
    l_check_host_node_query(node_id);
    return m_out_vlat_registers.exists(node_id);
}

// In doubt the answer is disabled: a clock pair the domain manager does not know gives true, just
// as a transfer without a slack entry does.
bool PREDICTION::is_clock_transfer_disabled_in_racad(int src_clock, int dst_clock) const
{
    // Before the first prediction no clock transfer is known.
    if (!m_racad_timing_analysis->has_domain_mgr()) return true;
    const RTM_DOMAIN_MGR& domain_mgr = m_racad_timing_analysis->get_domain_mgr();
    unsigned int ct = 0;
    bool found = false;
    domain_mgr.find_ct_index(src_clock, dst_clock, ct, found);
    if (!found) return true;
    const unsigned int sct = domain_mgr.find_super_ct_index(ct);
    // Before the first prediction no SCT has a slack entry: all are left out.
    return sct >= m_wc_slack_per_sct.size() || !m_wc_slack_per_sct.is_ct_enabled(sct);
}

// The vector is filled only when slack storing is on, and what the caller had in it is replaced.
void PREDICTION::get_pre_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& out)
{
    out = m_pre_racad_wc_slacks;
}

// Filled during continuous retiming. A call that skips the solve leaves the numbers of an earlier
// call here, while the vector from before the solve is renewed.
void PREDICTION::get_post_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& out)
{
    out = m_post_racad_wc_slacks;
}

void PREDICTION::import_additional_dont_touches(const std::vector<int>& node_ids)
{
    // A new import replaces the last one, so an empty list takes all imports back. Duplicates
    // collapse in the set: 4, 4 and 9 are logged as 2.
    m_imported_dont_touch_tdb_nodes.clear();
    for (int id : node_ids) m_imported_dont_touch_tdb_nodes.insert(id);
    RTM_DBG::msg("Import %u additional don't touches", m_imported_dont_touch_tdb_nodes.size());
}

// ---------------------------------------------------------------------------
// Cached solution
// ---------------------------------------------------------------------------

bool PREDICTION::have_valid_cached_previous_clock_solution()
{
    // A refresh of the host timing data makes the cached solution unusable even if its entries are
    // still there, so this test comes before the flag.
    if (m_tdc_is_refreshed || m_num_racad_calls == 0) return false;
    if (m_has_prev_clock_solution) return true;
    // A don't-touch-only call leaves a valid, empty solution.
    return run_generate_dt_data_only_in_this_call();
}

int PREDICTION::get_previous_adjusted_skew_for_tdc_clock_edge(const TDB_EDGE* clock_edge)
{
    if (clock_edge == nullptr) MSG_INTERNAL_ERROR::report("edge != nullptr", "RTM", __FILE__, __LINE__);
    // The map is keyed by non-const pointers, so the const is cast away for the lookup alone; the
    // edge is not changed.
    const auto it = m_prev_clock_edge_adjustments.find(const_cast<TDB_EDGE*>(clock_edge));
    // An edge without an entry was not adjusted, so its skew is 0. The value is the cached one,
    // before corner scaling and before the sign is turned for the edge.
    return it == m_prev_clock_edge_adjustments.end() ? 0 : it->second;
}

void PREDICTION::erase_previous_retiming_aware_timing_prediction_solution()
{
    if (run_generate_dt_data_only_in_this_call()) return;
    // The next balancing call may start from this solution, so with this option it has to outlive
    // the erase request.
    if (CFG::RTM_RACAD_BALANCE_INIT_WITH_PREV_CLK_SOLN.m_value) {
        RTM_DBG::msg("Don't erase previous solution as it can be reused");
        return;
    }
    RTM_DBG::msg("erase_previous_retiming_aware_timing_prediction_solution");
    // Both maps and the flag go together. With the flag left up,
    // have_valid_cached_previous_clock_solution would report an empty map as a solution.
    m_prev_clock_edge_adjustments.clear();
    m_unbalanced_clock_edge_adjustments.clear();
    m_has_prev_clock_solution = false;
}

void PREDICTION::delete_racad_constraint_graph()
{
    RTM_DBG::msg("Delete constraint graph");
    // Edges reach their side records through the one live graph.
    if (RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::s_tdb_cg == m_racad_constraint_graph.get())
        RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::s_tdb_cg = nullptr;
    // The graph is freed after the shared pointer was compared and dropped; otherwise edges could
    // still reach freed memory through it. The next solve then has to build a new graph.
    m_racad_constraint_graph.reset();
}

// ---------------------------------------------------------------------------
// Don't-touch reason chain
// ---------------------------------------------------------------------------

bool PREDICTION::is_tdb_node_dont_touch(int node_id, RACAD_DONT_TOUCH_TYPES* reason) const
{
    // The reason is set at once, so each early return leaves a defined value. The tests run from
    // the strongest cause to the weakest, and the first hit gives the reason.
    if (reason != nullptr) *reason = RACAD_NOT_DONT_TOUCH;
    // An id outside the table is not an error here; it falls through to the tests below, which
    // look ids up in hash containers.
    if (node_id >= 0 && static_cast<unsigned int>(node_id) < m_is_tdb_node_dont_touch.size() &&
        m_is_tdb_node_dont_touch[static_cast<unsigned int>(node_id)]) {
        if (reason != nullptr) *reason = DETERMINED_BY_DONT_TOUCH_MGR;
        return true;
    }
    const auto drix = m_depop_drix_tdb_nodes.find(node_id);
    // Tested before the ignore option, so a locked register stays fixed even when that option is
    // on.
    if (drix != m_depop_drix_tdb_nodes.end() && drix->second == RACAD_A2C_LOCKED_DRIX_REG) {
        if (reason != nullptr) *reason = RACAD_DONT_TOUCH_DRIX_REG;
        return true;
    }
    // With the option on, a simple depopulated register counts as movable even if one of the extra
    // sets names it. The don't-touch manager was asked earlier and still wins.
    if (CFG::RTM_RACAD_IGNORE_DRIX_DONT_TOUCH.m_value && is_tdb_node_simple_depop_drix_reg(node_id)) return false;
    return is_tdb_node_extra_dont_touch(node_id, reason);
}

bool PREDICTION::is_tdb_node_extra_dont_touch(int node_id, RACAD_DONT_TOUCH_TYPES* reason) const
{
    // A node may be in several of these sets. The order of the branches decides which reason is
    // reported; the yes or no does not depend on it.
    RACAD_DONT_TOUCH_TYPES found = RACAD_NOT_DONT_TOUCH;
    const auto extra = m_extra_racad_dont_touch_tdb_nodes.find(node_id);
    if (extra != m_extra_racad_dont_touch_tdb_nodes.end()) {
        // An explicit mark carries its own reason, so it is reported ahead of the causes derived
        // below.
        found = extra->second;
    } else if (!CFG::RTM_RACAD_IDENTIFY_ADVANCE_EXTRA_REG_RESTRICTIONS.m_value &&
               (m_downstream_min_reg_from_dont_touch.exists(node_id) ||
                m_upstream_min_reg_from_dont_touch.exists(node_id))) {
        found = RACAD_EXTRA_DONT_TOUCH;
    } else if (const auto implied = m_implied_restrictions_tdb_nodes.find(node_id);
               implied != m_implied_restrictions_tdb_nodes.end() &&
               (CFG::RTM_RACAD_MARK_ALL_IMPLIED_RESTRICTIONS_AS_DONT_TOUCH.m_value ||
                implied->second == IMPLIED_DONT_TOUCH)) {
        // A node limited to one direction counts as fixed only with the mark-all option. Without
        // it, only IMPLIED_DONT_TOUCH leads here, and the one-way limits are read through the two
        // queries further down.
        found = RACAD_IMPLIED_DONT_TOUCH_DUE_TO_OTHER_DONT_TOUCH;
    } else if (CFG::RTM_RACAD_REGS_WITH_IC_MOVE_LIMIT.m_value == 0 && m_registers_with_initial_condition.exists(node_id)) {
        // A move limit of 0 means that registers with an initial condition may not move at all.
        // With another limit this branch does not hold them.
        found = RACAD_DONT_TOUCH_ON_FF_WITH_INITIAL_CONDITION;
    } else if (m_num_calls_in_router >= 1 && m_extra_dont_touch_regs_for_router_only.exists(node_id)) {
        // The router extras have no effect in the placer, where the router call count is 0, even
        // if the set is already filled.
        found = RACAD_ROUTER_EXTRA_DONT_TOUCH;
    } else if (m_imported_dont_touch_tdb_nodes.exists(node_id)) {
        found = RACAD_IMPORTED_DONT_TOUCH_FROM_API;
    }
    if (reason != nullptr) *reason = found;
    return found != RACAD_NOT_DONT_TOUCH;
}

bool PREDICTION::mark_tdb_node_as_extra_racad_dont_touch(int node_id, RACAD_DONT_TOUCH_TYPES reason)
{
    // The reason stored here is the one the chain above reports first.
    return m_extra_racad_dont_touch_tdb_nodes.insert(node_id, reason).second;
}

// With the mark-all option such a node is already a full don't-touch in the chain, while this
// query still answers true.
bool PREDICTION::is_tdb_node_implied_forward_only(int node_id) const
{
    const auto it = m_implied_restrictions_tdb_nodes.find(node_id);
    return it != m_implied_restrictions_tdb_nodes.end() && it->second == IMPLIED_FORWARD_ONLY;
}

bool PREDICTION::is_tdb_node_implied_backward_only(int node_id) const
{
    const auto it = m_implied_restrictions_tdb_nodes.find(node_id);
    return it != m_implied_restrictions_tdb_nodes.end() && it->second == IMPLIED_BACKWARD_ONLY;
}

bool PREDICTION::is_tdb_node_vlat_dont_touch(int node_id) const
{
    const auto in = m_in_vlat_registers.find(node_id);
    // A stored value of 0 fixes the register. Any other value leaves it free here, and the out map
    // is still asked, so a register found in both is fixed if either value is 0.
    if (in != m_in_vlat_registers.end() && in->second == 0) return true;
    const auto out = m_out_vlat_registers.find(node_id);
    return out != m_out_vlat_registers.end() && out->second == 0;
}

bool PREDICTION::is_tdb_node_simple_depop_drix_reg(int node_id) const
{
    const auto it = m_depop_drix_tdb_nodes.find(node_id);
    // The map also holds locked registers, so finding the node is not enough: a locked one gives
    // false.
    return it != m_depop_drix_tdb_nodes.end() && it->second == RACAD_SIMPLE_DEPOP_DRIX_REG;
}

// ---------------------------------------------------------------------------
// Constraint-graph skip rules
// ---------------------------------------------------------------------------

bool PREDICTION::should_racad_constraint_graph_skip_superct(short sct, bool ignore_slack_target) const
{
    const size_t index = static_cast<size_t>(sct);
    // The bounds-checked access throws on an index without a count, for example a negative id,
    // which becomes huge in the cast.
    if (CFG::RTM_RACAD_CG_SKIP_NON_MOVABLE_SCTS.m_value && m_num_movable_registers_per_sct.at(index) == 0) return true;
    if (ignore_slack_target) return false;
    // A slack equal to the target is skipped too: with a target of 500, 500 is left out and 499
    // stays. disable_supercts_with_slack_above_max_target compares the same way, and the two must
    // stay in step.
    if (CFG::RTM_RACAD_CG_SKIP_ABOVE_MAX_SLACK_TARGET_SCTS.m_value)
        return m_wc_slack_per_sct[index].m_slack >= CFG::RTM_RACAD_ABS_SLACK_TARGET.m_value;
    return false;
}

bool PREDICTION::should_skip_tdb_node_for_racad_cg(int node_id) const
{
    if (m_skippable_tdb_nodes.exists(node_id)) return true;
    // The compressor is asked only once it is loaded; before that no node counts as internal to a
    // DSP.
    if (m_dsp_compressor.loaded()) return m_dsp_compressor.is_internal_dsp_node(node_id);
    return false;
}

bool PREDICTION::should_skip_edge_for_racad_cg(const TDB_EDGE* edge, bool ignore_slack_target) const
{
    // The const reference makes this a read through a const member function. The vector is indexed
    // by edge id.
    const std::vector<short>& single_ct = static_cast<const RTM_RACAD_TIMING_ANALYSIS&>(*m_racad_timing_analysis).edges_single_ct();
    const short ct = single_ct.at(static_cast<size_t>(edge->get_id()));
    bool skip = false;
    // These two values are markers and not clock transfer indexes, so they must not reach the
    // domain manager. An edge that carries one stays in the graph unless it is listed as a bad
    // clock edge below.
    if (ct != RTM_RACAD_TIMING_ANALYSIS::INVALID_CLOCK_CT && ct != RTM_RACAD_TIMING_ANALYSIS::NON_SINGLE_CLOCK_CT) {
        const short sct = l_sct_of_ct(m_racad_timing_analysis->get_domain_mgr(), static_cast<unsigned int>(ct));
        skip = should_racad_constraint_graph_skip_superct(sct, ignore_slack_target);
    }
    return skip || m_bad_lutram_clock_edges.exists(edge->get_id());
}

bool PREDICTION::should_skip_tdb_keeper_node_for_racad_cg(int node_id) const
{
    const unsigned int u = m_racad_timing_analysis->get_domain_mgr().get_num_superct();
    // The comparison is strict because the count itself is used as an index value too, meaning no
    // single transfer, and has to fit into a short.
    RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
    const short sct = m_racad_timing_analysis->get_node_single_sct(node_id);
    // With 4 transfers, 0 to 3 are real and 4 marks a keeper without a single one. Such a keeper
    // is kept, as no one transfer can decide for it.
    if (static_cast<unsigned int>(sct) == u) return false;
    return should_racad_constraint_graph_skip_superct(sct, false);
}

// ---------------------------------------------------------------------------
// Per-call configuration
// ---------------------------------------------------------------------------

bool PREDICTION::run_balancing_in_this_call()
{
    if (!m_balance_slacks) return false;
    const bool placer_only = CFG::RTM_RACAD_BALANCE_ONLY_IN_PLACER.m_value;
    const bool router_only = CFG::RTM_RACAD_BALANCE_ONLY_IN_ROUTER.m_value;
    // With both options set the restrictions cancel out: the placer passes by the zero count and
    // the router by router_only, so balancing runs in every call.
    if (placer_only) return m_num_calls_in_router == 0 || router_only;
    if (router_only) return m_num_calls_in_router > 0;
    return true;
}

bool PREDICTION::run_generate_dt_data_only_in_this_call()
{
    // This mode needs the full prediction, so it overrides all three settings below.
    if (m_is_bsyn_or_slack_map_mode) return false;
    // A router call count of 0 stands for the placer. The answer can change from one call to the
    // next as the count rises, so callers ask again instead of keeping it.
    return CFG::RTM_RACAD_GENERATE_DT_DATA_ONLY.m_value ||
           (CFG::RTM_RACAD_GENERATE_DT_DATA_IN_PLACER_ONLY.m_value && m_num_calls_in_router == 0) ||
           (CFG::RTM_RACAD_GENERATE_DT_DATA_IN_ROUTER_ONLY.m_value && m_num_calls_in_router > 0);
}

// ---------------------------------------------------------------------------
// Worst slack per SCT
// ---------------------------------------------------------------------------

RTM_SLACK_VEC PREDICTION::get_worst_case_slack_per_super_ct()
{
    RTM_SLACK_VEC slacks;
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* common = m_racad_timing_analysis->get_common_timing_analysis();
    RTM_ASSERT(common != nullptr);
    common->get_adjusted_wc_slack_vec(slacks);
    // The three steps only switch transfers off and leave the slack numbers as they are, so their
    // order does not matter and the log can still show the slack of a disabled one.
    disable_max_slack_supercts(slacks);
    disable_supercts_with_no_movable_registers(slacks);
    disable_supercts_with_slack_above_max_target(slacks);
    return slacks;
}

void PREDICTION::disable_max_slack_supercts(RTM_SLACK_VEC& slacks) const
{
    // With this option the transfers stay enabled even without a valid slack. The same switch also
    // turns off the movable-register rule below.
    if (CFG::RTM_RACAD_NO_DISABLE_SUPERCTS.m_value) return;
    for (size_t i = 0; i < slacks.size(); ++i)
        if (slacks[i] == RTM_SLACK::MAX_SLACK) slacks.set_ct_enabled(i, false);
}

// The count vector must cover every transfer in the slack vector, as the checked access throws
// otherwise. The counts therefore have to be ready before slacks are collected.
void PREDICTION::disable_supercts_with_no_movable_registers(RTM_SLACK_VEC& slacks) const
{
    if (CFG::RTM_RACAD_NO_DISABLE_SUPERCTS.m_value) return;
    for (size_t i = 0; i < slacks.size(); ++i)
        if (m_num_movable_registers_per_sct.at(i) == 0) slacks.set_ct_enabled(i, false);
}

// Unlike the two rules above, this one does not look at the no-disable option, so a transfer at or
// above the target is switched off in any case.
void PREDICTION::disable_supercts_with_slack_above_max_target(RTM_SLACK_VEC& slacks) const
{
    // Such a transfer already meets the highest target the search aims at.
    for (size_t i = 0; i < slacks.size(); ++i)
        if (slacks[i].m_slack >= CFG::RTM_RACAD_ABS_SLACK_TARGET.m_value) slacks.set_ct_enabled(i, false);
}
