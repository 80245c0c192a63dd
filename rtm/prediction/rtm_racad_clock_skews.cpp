// Lags to clock-edge delays and back: the adjustment of every register's
// clock edges, its record in the adjustment maps, the restore, removal per
// SCT, the worst slack of a side and the skew dump.
//
// An amount added to a clock edge goes into its maximum and its minimum
// delay, rise and fall, at every corner of the netlist, so that any analysis
// the host runs next sees it. Every amount is recorded in the map as it is
// added: an error half-way leaves a map that takes off exactly what is on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// Limits the log lines only; nodes past this number are still skipped.
constexpr int l_max_dont_touch_lines = 20;

// The line comes from the caller, as __LINE__ in here would name this helper. Being noreturn, it
// lets code after a failed check rely on the condition.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// One SCT's figures (or those of the nodes without one).
struct SKEW_STATS
{
    int edges = 0;
    // Wider than int, since the sum over a large netlist can exceed what one skew fits in.
    long long total = 0;
    int max = 0;
    // The skew counts once per node in total, however many clock edges the node has, while edges
    // grows by their number. A node with two edges and a skew of -100 adds 100 to total and 2 to
    // edges.
    void add(int edges_adjusted, int skew)
    {
        edges += edges_adjusted;
        total += std::abs(skew);
        max = std::max(max, std::abs(skew));
    }
    double average() const { return edges == 0 ? 0.0 : static_cast<double>(total) / edges; }
};

}  // namespace

// The delay is added to, not replaced, so a second call with the opposite amount undoes the first.
// No map is touched here: whoever calls this must keep the record in step.
void PREDICTION::apply_clock_skew_adjustment_on_clock_edge(TDB_EDGE* edge, int skew)
{
    const TDB_NETLIST* netlist = edge->get_src_node()->get_netlist();
    RTM_ASSERT(netlist != nullptr);
    for (const TDB_MAXMIN maxmin : {TDB_MAX, TDB_MIN})
        for (int c = 0; c < netlist->get_num_corners(); ++c)
            edge->set_or_add_delay(skew, maxmin, TDB_DELAY_EDGE_BOTH, true, netlist->get_corner(c));
}

// Puts the same skew on each clock edge of the node and returns how many there were. With no clock
// edge it returns 0 and records nothing, which the caller counts and reports.
int PREDICTION::apply_clock_skew_on_reg_node(TDB_NODE* node, int skew, CLOCK_EDGE_ADJUSTMENTS& adjustments)
{
    if (node->deprecated_clock_edges_size() == 0) {
        if (CFG::RTM_RACAD_VERBOSE.m_value)
            RTM_DBG::msg("Warning - Can't apply clk skew of %d on %d (%s), as it has no clock edge", skew,
                         node->get_id(), rtm_tdb_node_name(node).c_str());
        return 0;
    }
    // A call number of -1 selects every call; any other value selects the one call with that
    // number.
    const bool verbose = CFG::RTM_RACAD_VERBOSE.m_value && (CFG::RTM_RACAD_VERBOSE_CALL.m_value == -1 ||
                                                            CFG::RTM_RACAD_VERBOSE_CALL.m_value == m_num_racad_calls);
    int count = 0;
    for (TDB_EDGE_ITER it = node->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
        TDB_EDGE* edge = *it;
        // Recorded first: the map never holds less than is on the edge.
        int& total = adjustments[edge];
        // The map holds the amount that takes the skew off, not the one that was put on. After
        // skews of 120 and then -50 the edge carries 70 and the map -70, so adding the entry to
        // the edge brings it back to its original delay.
        total -= skew;
        apply_clock_skew_adjustment_on_clock_edge(edge, skew);
        ++count;
        // A positive lag gives a negative skew and is logged as a forward push. The total is
        // negated to show what the edge now carries.
        if (verbose)
            RTM_DBG::msg("\t%s push - adjust clk edge (%d) delay by %d (total clk adj=%d) [isct=%d - (%d) %s]",
                         skew <= 0 ? "forward" : "backward", edge->get_id(), skew, -total,
                         static_cast<int>(m_racad_timing_analysis->get_node_single_sct(node->get_id())), node->get_id(),
                         rtm_tdb_node_name(node).c_str());
    }
    return count;
}

// Looks at the first clock edge alone, which is enough because a skew goes onto all clock edges of
// a node alike. A null map means the current adjustments, and an edge without an entry reads as 0.
int PREDICTION::get_tdb_node_adjusted_clock_skew(const TDB_NODE* node, const CLOCK_EDGE_ADJUSTMENTS* map) const
{
    if (!rtm_is_timing_node(node)) l_internal_error("rtm_is_timing_node(node)", __LINE__);
    const CLOCK_EDGE_ADJUSTMENTS& adjustments = map != nullptr ? *map : m_clock_edge_adjustments;
    const TDB_EDGE* edge = *node->begin_clock_edges();
    if (edge == nullptr) return 0;
    // The cast is there only because the map is keyed by non-const pointers; the edge is not
    // changed.
    const auto it = adjustments.find(const_cast<TDB_EDGE*>(edge));
    // Negated to turn the take-off amount back into the applied skew: an entry of -120 reads as
    // 120.
    return it == adjustments.end() ? 0 : -it->second;
}

// Scales a skew by one factor up to the threshold and by another for the part beyond it. The
// pieces meet at the threshold, and opposite skews give opposite results. With threshold 100 and
// factors 0.5 and 0.8, 50 becomes 25, 150 becomes 50 * 0.8 + 50 = 90 and -150 becomes -90.
float PREDICTION::calculate_attenuated_skew(int skew)
{
    // The three settings are read on the first call and kept for the life of the process, so later
    // config changes have no effect here.
    static const float threshold = CFG::RTM_RACAD_SP_SKEW_THRESHOLD.m_value;
    static const float small = CFG::RTM_RACAD_SMALL_ATTENUATION_FACTOR.m_value;
    static const float large = CFG::RTM_RACAD_LARGE_ATTENUATION_FACTOR.m_value;
    const float s = static_cast<float>(skew);
    if (static_cast<float>(std::abs(skew)) < threshold) return small * s;
    if (skew > 0) return (s - threshold) * large + small * threshold;
    return (threshold + s) * large - small * threshold;
}

// Turns the lag of each timing node into a skew of the opposite sign, puts it on the clock edges,
// and gathers the figures per SCT. Lags are looked up by timing node id, so entries past the node
// count are not read. In unit test mode without a netlist only the figures are made. Returns the
// number of edges adjusted.
int PREDICTION::adjust_clock_skews_based_on_solution(const RTM_RETIMING_SOLUTION& solution,
                                                     const RTM_SLACK_VEC& targets, const KTL_BOOL_VECTOR& connected)
{
    RACAD_PROFILE_BIN bin("adjust_clock_skews_based_on_solution", "RTM", 0x7FFFFFFFu);
    if (m_tdb_netlist == nullptr && !m_unit_test_mode)
        l_internal_error("m_tdb_netlist != nullptr || is_unit_test_mode()", __LINE__);
    const bool balancing = run_balancing_in_this_call();
    const float factor = m_clock_adjusted_skews_scaling_factor;
    if (!balancing) RTM_DBG::msg("clock skews are scaled by %g", static_cast<double>(factor));
    const unsigned int num_scts = m_racad_timing_analysis->get_domain_mgr().get_num_superct();
    // SCT indices have to fit in a short.
    RTM_ASSERT(num_scts < static_cast<unsigned int>(std::numeric_limits<short>::max()));
    // The extra last slot collects the nodes that belong to no SCT.
    std::vector<SKEW_STATS> per_sct(num_scts + 1);
    SKEW_STATS overall;
    int no_clock_edge = 0, forbidden = 0, dont_touch = 0;
    const RTM_RACAD_TIMING_ANALYSIS::JSON_TDB_INFO* json = m_racad_timing_analysis->get_json_tdb_info();
    if (m_tdb_netlist == nullptr && json == nullptr) l_internal_error("m_json_tdb_info != nullptr", __LINE__);
    const int num_nodes = m_tdb_netlist != nullptr ? m_tdb_netlist->get_node_count() : json->m_num_tdb_nodes;
    const std::vector<int>& lags = solution.get_r_vector();
    for (int i = 0; i < num_nodes; ++i) {
        TDB_NODE* node = nullptr;
        if (m_tdb_netlist != nullptr) {
            node = m_tdb_netlist->get_node(i);
            if (node == nullptr || node->get_id() == -1 || !rtm_is_timing_node(node)) continue;
        } else if (!json->m_keeper_node_ids.exists(i)) {
            continue;
        }
        // As an unsigned number, a negative index becomes very large, so the one test against
        // num_scts separates nodes with an SCT from those without.
        const unsigned int s = static_cast<unsigned int>(m_racad_timing_analysis->get_node_single_sct(i));
        // A node without an SCT passes this filter, as there is no target to look up for it.
        if (s < num_scts && CFG::RTM_RACAD_NO_CLOCK_SKEW_ON_DISABLE_CTS.m_value && !targets.is_ct_enabled(s)) continue;
        // A node beyond the end of connected counts as unconnected.
        if (CFG::RTM_RACAD_NO_CLOCK_SKEW_ON_UNCONNECTED_NODES.m_value &&
            !(static_cast<unsigned int>(i) < connected.size() && connected[static_cast<unsigned int>(i)]))
            continue;
        const int r = static_cast<size_t>(i) < lags.size() ? lags[static_cast<size_t>(i)] : 0;
        if (r == 0) continue;
        int skew = -r;
        // Without a netlist there are no edges to count, so each keeper stands for one.
        int edges = 1;
        if (node == nullptr) {
            if (!balancing) skew = static_cast<int>(static_cast<float>(skew) * factor);
        } else {
            // Tested before anything is applied, so a protected node gets no delay, no map entry
            // and no share in the figures.
            if (is_tdb_node_dont_touch(i, nullptr)) {
                if (dont_touch++ < l_max_dont_touch_lines) {
                    if (node->is_keeper())
                        RTM_DBG::msg("WARNING - DONT_TOUCH node has clock skew: (%d) %s - skipped", i,
                                     rtm_tdb_node_name(node).c_str());
                    else
                        RTM_DBG::msg("NOTE - DONT_TOUCH non-keeper node (clock source) has clock skew: (%d) %s - "
                                     "skipped",
                                     i, rtm_tdb_node_name(node).c_str());
                }
                continue;
            }
            // The cast cuts towards zero: a lag of 75 with a factor of 0.5 gives -37.5 and so -37.
            // In a balancing call the lags are used unscaled.
            if (!balancing) skew = static_cast<int>(static_cast<float>(skew) * factor);
            edges = apply_clock_skew_on_reg_node(node, skew, m_clock_edge_adjustments);
            if (edges == 0) {
                ++no_clock_edge;
                continue;
            }
            // Set inside the loop, so that if an error ends it early the flag already agrees with
            // the delays put on so far.
            m_adjusted_skew_is_applied = true;
        }
        overall.add(edges, skew);
        // An index outside the SCT range ends up in the extra slot.
        per_sct[std::min(s, num_scts)].add(edges, skew);
        // Only counted for the warning below; by now the skew is on the edges.
        if ((skew < 0 && CFG::RTM_RACAD_BACKWARD_ONLY.m_value) || (skew > 0 && CFG::RTM_RACAD_FORWARD_ONLY.m_value))
            ++forbidden;
    }
    RTM_DBG::msg("Total Abs Adjusted Clock Skews = %d", static_cast<int>(overall.total));
    RTM_DBG::msg("Max Abs Adjusted Clock Skews = %d", overall.max);
    RTM_DBG::msg("Avg Abs Adjusted Clock Skews = %.0f", overall.average());
    RTM_DBG::msg("Number of Clock edges adjusted = %d", overall.edges);
    for (unsigned int s = 0; s < num_scts; ++s) {
        if (CFG::RTM_RACAD_NO_CLOCK_SKEW_ON_DISABLE_CTS.m_value && !targets.is_ct_enabled(s)) continue;
        const SKEW_STATS& st = per_sct[s];
        RTM_DBG::msg("Call=%d - clk stat - SCT %d: Total=%d Max=%d Avg=%.0f Num=%d", m_num_racad_calls,
                     static_cast<int>(s), static_cast<int>(st.total), st.max, st.average(), st.edges);
    }
    const SKEW_STATS& none = per_sct[num_scts];
    RTM_DBG::msg("Call=%d - clk stat - SCT none: Total=%d Max=%d Avg=%.0f Num=%d", m_num_racad_calls,
                 static_cast<int>(none.total), none.max, none.average(), none.edges);
    if (no_clock_edge > 0)
        RTM_DBG::msg("WARNING - %d of keepers have clk delay adjustment but have no clock edges", no_clock_edge);
    if (forbidden > 0)
        RTM_DBG::msg("WARNING - %d of keepers have %s move which should be disabled.", forbidden,
                     CFG::RTM_RACAD_FORWARD_ONLY.m_value ? "backward" : "forward");
    // Set even when no edge was adjusted. The restore then finds an empty map and clears the flag
    // again.
    m_adjusted_skew_is_applied = true;
    // The largest skew after scaling, not the largest lag.
    m_max_abs_adjusted_clock_skew = overall.max;
    return overall.edges;
}

// Takes skews off by adding each entry of the chosen map to its edge. By default that is the
// current map, which is then emptied; with use_previous it is the previous or the unbalanced one,
// which keeps its entries. use_unbalanced has no effect without use_previous.
void PREDICTION::restore_original_clock_skew(bool use_previous, bool use_unbalanced)
{
    RACAD_PROFILE_BIN bin("restore_original_clock_skew", "RTM", 0x7FFFFFFFu);
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    if (tdc == nullptr) l_internal_error("tdc", __LINE__);
    if (tdc->get_tdb_netlist() == nullptr) {
        RTM_DBG::msg("No TDB_NETLIST is found, skip RTM_RACAD_RETIMING_PREDICTION::restore_original_clock_skew");
        return;
    }
    if (m_num_racad_calls == 0) {
        RTM_DBG::msg("RACAD is not called once; skip");
        return;
    }
    CLOCK_EDGE_ADJUSTMENTS* map = &m_clock_edge_adjustments;
    if (use_previous) {
        // An empty previous map ends the call with the applied flag unchanged, whereas an empty
        // current or unbalanced map goes on to the branch below, which clears it.
        if (!use_unbalanced && m_prev_clock_edge_adjustments.empty()) return;
        map = use_unbalanced ? &m_unbalanced_clock_edge_adjustments : &m_prev_clock_edge_adjustments;
    }
    if (map->empty()) {
        if (!(m_reapply_clock_skews_at_delay_corner == TDC_ACCESSORIES_DELAY_CORNERS_SLOW &&
              !m_reapply_clock_skews_in_short_path))
            l_internal_error("(m_reapply_clock_skews_at_delay_corner == TDC_ACCESSORIES_DELAY_MAX_CORNER) && "
                             "!m_reapply_clock_skews_in_short_path",
                             __LINE__);
        m_adjusted_skew_is_applied = false;
        return;
    }
    // Taking the amounts off when they are not on would shift the clock edges the other way.
    RTM_ASSERT(m_adjusted_skew_is_applied);
    RTM_ASSERT(!m_tdc_is_refreshed);
    const float corner_factor = obtain_delay_corner_scaling_factor();
    // The current skews went on without a corner factor and have to come off the same way. Only
    // the other two maps may be scaled.
    if (!(corner_factor == 1.0f || use_previous))
        l_internal_error("delay_corner_scaling_ratio == 1.0f || use_previous", __LINE__);
    const bool short_path = use_previous && m_reapply_clock_skews_in_short_path;
    const bool attenuate = m_run_mcf_for_slack_allocation || CFG::RTM_RACAD_SP_PW_LINEAR_ATTENUATION.m_value ||
                           CFG::RTM_RACAD_RUN_MCF_RACAD_SOLVER.m_value;
    if (short_path) {
        if (attenuate)
            RTM_DBG::msg("restored in short path -- scaling factor will be determined by magnitude of clock skew");
        else
            RTM_DBG::msg("restored in short_path -- scaled by %g",
                         static_cast<double>(m_min_timing_analysis_scaling_factor));
    }
    // Each factor cuts the amount to a whole number, so delays cancel exactly only if the same
    // factors were used in the same order when the skews went on. The sign does no harm: at a
    // factor of 0.5, 75 gives 37 and -75 gives -37.
    for (const auto& entry : *map) {
        int amount = entry.second;
        if (corner_factor != 1.0f) amount = static_cast<int>(static_cast<float>(amount) * corner_factor);
        if (short_path)
            amount = attenuate ? static_cast<int>(calculate_attenuated_skew(amount))
                               : static_cast<int>(static_cast<float>(amount) * m_min_timing_analysis_scaling_factor);
        apply_clock_skew_adjustment_on_clock_edge(entry.first, amount);
    }
    // Emptied so that a second restore finds nothing to take off again.
    if (!use_previous) m_clock_edge_adjustments.clear();
    m_adjusted_skew_is_applied = false;
}

// Does nothing in a call that only generates data; otherwise the restore does the work.
void PREDICTION::remove_retiming_aware_timing_prediction_clock_delays(bool use_previous, bool use_unbalanced)
{
    if (run_generate_dt_data_only_in_this_call()) return;
    RTM_DBG::msg("remove_retiming_aware_timing_prediction_clock_delays (use_previous: %s)", use_previous ? "T" : "F");
    restore_original_clock_skew(use_previous, use_unbalanced);
}

// Finds the smallest slack on one side of a node, over the synchronous input edges for BACKWARD
// and the fanout otherwise, and returns its clock transfer. With no usable edge, out is MAX_SLACK
// and the result is the number of clock transfers, which is not a valid index, so callers must
// test out first.
short PREDICTION::get_worst_case_slack(RTM_SLACK& out, const TDB_NODE* node, DIRECTION dir) const
{
    out = RTM_SLACK::MAX_SLACK;
    const unsigned int u = m_racad_timing_analysis->get_domain_mgr().get_num_ct();
    if (!(u < static_cast<unsigned int>(std::numeric_limits<short>::max())))
        l_internal_error("u < (unsigned) std::numeric_limits<short>::max()", __LINE__);
    const short none = static_cast<short>(u);
    short result = none;
    for (TDB_EDGE_ITER it = dir == BACKWARD ? node->begin_synch_edges() : node->begin_fanout();
         it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        if (m_object_ptrs.m_skip->should_skip_edge_helper(edge, false, true, false, true, nullptr, nullptr)) continue;
        if (edge->get_wc_slack() == 0x7FFFFFFF) continue;
        const RTM_SLACK& slack = m_racad_timing_analysis->get_edge_wc_slack(edge->get_id());
        // The comparison is strict, so of several edges with the same slack the first one counts.
        if (!(slack < out)) continue;
        out = slack;
        const short ct = m_racad_timing_analysis->get_edge_wc_ct(edge->get_id());
        if (ct != RTM_RACAD_TIMING_ANALYSIS::INVALID_CLOCK_CT) result = ct;
    }
    if (out == RTM_SLACK::MAX_SLACK) return none;
    // A slack was found, so an edge must have supplied a valid clock transfer; still holding the
    // starting value is an error.
    if (!(result < none))
        l_internal_error("ct_idx < rtm_safe_unsigned_to_short_ct_id(get_domain_mgr().get_num_ct())", __LINE__);
    return result;
}

// Takes the current skews off the registers of the SCTs set in the mask and keeps the rest.
// Returns true only if something was removed, in which case the timing has been analysed again and
// slacks read earlier are out of date.
bool PREDICTION::remove_clock_skews_on_supercts(const KTL_BOOL_VECTOR& sct_mask)
{
    RACAD_PROFILE_BIN bin("remove_clock_skews_on_supercts", "RTM", 0x7FFFFFFFu);
    if (sct_mask.count() == 0) {
        RTM_DBG::msg("All super clock transfers have valid final achieved slacks");
        return false;
    }
    const unsigned int num_scts = m_racad_timing_analysis->get_domain_mgr().get_num_superct();
    // The loop walks a copy because it erases from the member map, which would invalidate the
    // iterator in use.
    const CLOCK_EDGE_ADJUSTMENTS copy = m_clock_edge_adjustments;
    int removed = 0;
    for (const auto& entry : copy) {
        const TDB_NODE* node = entry.first->get_dst_node();
        const unsigned int s = static_cast<unsigned int>(m_racad_timing_analysis->get_node_single_sct(node->get_id()));
        if (s < num_scts) {
            // An SCT beyond the end of the mask counts as not selected.
            if (!(s < sct_mask.size() && sct_mask[s])) continue;
            apply_clock_skew_adjustment_on_clock_edge(entry.first, entry.second);
            // Erased together with the delay, so a later restore does not take the same amount off
            // twice. The applied flag stays set even if the map ends up empty; the restore handles
            // that case.
            m_clock_edge_adjustments.erase(entry.first);
            ++removed;
        } else if (CFG::RTM_RACAD_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2)) {
            RTM_DBG::msg("TDB_EDGE: (%d) belongs to none clock transfer, skipping this node from removing clock skews",
                         entry.first->get_id());
        }
    }
    RTM_DBG::msg("Removed %d clock skew adjustment", removed);
    // One analysis after the loop covers all removed skews, and none is run if the delays did not
    // change.
    if (removed > 0) m_racad_timing_analysis->perform_racad_timing_analysis(false, true);
    return removed > 0;
}

// Writes one block per adjusted clock edge, so a register with two clock edges appears twice. A
// file that cannot be opened is logged and otherwise ignored.
void PREDICTION::dump_clock_skews_to_file(const std::string& path) const
{
    if (!CFG::RTM_RACAD_DUMP_CLOCK_SKEWS_AT_FINAL_TARGET.m_value) return;
    const int verbose_call = CFG::RTM_RACAD_VERBOSE_CALL.m_value;
    // Here both 0 and -1 select every call, unlike the verbose log of the single edges, where only
    // -1 does.
    if (!(verbose_call == 0 || verbose_call == -1 || verbose_call == m_num_racad_calls)) return;
    RTM_DBG::msg("dumping %s", path.c_str());
    std::ofstream os(path, std::ios::out | std::ios::trunc);
    if (!os) {
        RTM_DBG::msg("Open failed: %s", path.c_str());
        return;
    }
    // By edge id: the map's own order follows pointer hashes.
    std::vector<std::pair<TDB_EDGE*, int>> entries(m_clock_edge_adjustments.begin(), m_clock_edge_adjustments.end());
    // Sorting by id gives the same order on each run, so two dumps can be compared line by line.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first->get_id() < b.first->get_id(); });
    const RTM_DOMAIN_MGR& domains = m_racad_timing_analysis->get_domain_mgr();
    // Gives the SCT of the worst slack on one side. Without a slack the returned index lies
    // outside the clock transfers, so the lookup is left out and -1 is written.
    const auto side = [&](const TDB_NODE* node, DIRECTION dir, RTM_SLACK& slack) {
        const short ct = get_worst_case_slack(slack, node, dir);
        return slack == RTM_SLACK::MAX_SLACK
                   ? -1
                   : static_cast<int>(domains.find_super_ct_index(static_cast<unsigned int>(ct)));
    };
    for (const auto& entry : entries) {
        const TDB_NODE* node = entry.first->get_dst_node();
        RTM_SLACK in, out;
        const int in_sct = side(node, BACKWARD, in);
        const int out_sct = side(node, FORWARD, out);
        os << "Node " << node->get_id() << ": " << rtm_tdb_node_name(node) << "\n";
        os << "\tisct = " << m_racad_timing_analysis->get_node_single_sct(node->get_id())
           << " clock edge id = " << entry.first->get_id() << "\n";
        os << "\twc_in_slack = " << in.get_string() << " isct = " << in_sct << "\n";
        os << "\twc_out_slack = " << out.get_string() << " isct = " << out_sct << "\n";
        // Negated, so the file shows the skew on the edge rather than the amount that removes it.
        os << "\tadj clock skew = " << -entry.second << "\n\n";
    }
}
