// Slack balancing: after the continuous retiming, each register's clock edge
// moves by half the difference of its worst fanout and fanin slack, in
// phases that alternate forward (even) and backward (odd) moves per SCT,
// until every SCT has been quiet three times or the iteration cap is hit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// Callers pass their own __LINE__, since the macro used in here would name this helper. The checks
// below carry on without an else branch because control does not come back from this call.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Clamps to the full int range, so unlike RTM_SLACK::round_to_slack it can give -2147483648.
int l_saturate(long long v)
{
    return static_cast<int>(
        std::max<long long>(std::min<long long>(v, std::numeric_limits<int>::max()), std::numeric_limits<int>::min()));
}

// The figures of one SCT in one iteration.
struct ITERATION_COUNTS
{
    // Sum of what apply_clock_skew_on_reg_node returns; zero or less makes the iteration quiet
    // whatever max_changes says.
    int num_changes = 0;
    // Largest absolute move after limiting, in ps; compared with the SCT's threshold to decide
    // whether the phase is over.
    int max_changes = 0;
    long long total_changes = 0;
    // This and num_fwd_needed are counted before the phase's direction is checked, so they tell
    // how many registers lean each way, not how many moved.
    int num_bwd_needed = 0;
    int num_fwd_needed = 0;
    // Registers with one unbounded side, which are counted but not moved. inf_b (listed in a vlat
    // map) and inf_c (finite side within 0.05 of the SCT's achieved ratio) are both subsets of
    // inf_a.
    int inf_a = 0, inf_b = 0, inf_c = 0;
    // Registers left alone because their sides have different
    // relationships or an illegal slack.
    int num_unbalanceable = 0;
};

// Whether a register of the SCT is processed in this phase.
bool l_direction_allows(int phase)
{
    // Even phases move forward, odd ones backward. A phase that is not allowed makes no changes,
    // counts as quiet and so still advances; with both one-way options set nothing moves and the
    // loop ends after three iterations, if the cap permits that many.
    const bool even = phase % 2 == 0;
    const bool fw = CFG::RTM_RACAD_FORWARD_ONLY.m_value, bw = CFG::RTM_RACAD_BACKWARD_ONLY.m_value;
    if (fw && bw) return false;
    if (fw) return even;
    if (bw) return !even && !CFG::RTM_RACAD_BALANCE_FW_ONLY.m_value;
    return even || !CFG::RTM_RACAD_BALANCE_FW_ONLY.m_value;
}

}  // namespace

// Derives a bound on the register's total clock offset from the slacks of edges near it on the
// side given by dir. On false, sp_limit is left unwritten and the caller falls back to the SCT's
// own move limit.
bool PREDICTION::need_heuristic_sp_limit_for_balancing(int& sp_limit, TDB_NODE* node, DIRECTION dir)
{
    const int factor = CFG::RTM_RACAD_BALANCE_SP_LIMIT_FACTOR.m_value;
    if (factor == 0) return false;
    std::vector<const TDB_EDGE*> collected;
    // Depth-first walk without a visited set: the depth bound ends it, and an edge reached over
    // two paths is collected twice.
    std::vector<std::pair<const TDB_NODE*, int>> stack{{node, 0}};
    while (!stack.empty()) {
        const auto [current, depth] = stack.back();
        stack.pop_back();
        for (TDB_EDGE_ITER it = dir == BACKWARD ? current->begin_synch_edges() : current->begin_fanout();
             it != TDB_NODE::end_edges(); ++it) {
            const TDB_EDGE* edge = *it;
            if (m_object_ptrs.m_skip->should_skip_edge_helper(edge, false, true, false, true, nullptr, nullptr))
                continue;
            // Edges leaving a node two levels away are taken as they are, whatever they lead to,
            // so no path is followed beyond its third edge. Nearer edges are collected only when
            // they end at a keeper timing node.
            if (depth >= 2) {
                collected.push_back(edge);
                continue;
            }
            const TDB_NODE* far = dir == BACKWARD ? edge->get_src_node() : edge->get_dst_node();
            if (far == nullptr) continue;
            if (rtm_is_timing_node(far) && far->is_keeper())
                collected.push_back(edge);
            else
                stack.emplace_back(far, depth + 1);
        }
    }
    // A single edge gives no limit. An empty list passes this test but leaves best illegal, which
    // returns false further down.
    if (collected.size() == 1) return false;
    // The largest setup slack nearby stands for the shortest path.
    RTM_SLACK best = RTM_SLACK::ILLEGAL_SLACK;
    // The equality test lets the first edge replace the illegal start value even if that edge's
    // slack orders below it.
    for (const TDB_EDGE* edge : collected) {
        const RTM_SLACK& e = m_racad_timing_analysis->get_edge_wc_slack(edge->get_id());
        if (best == RTM_SLACK::ILLEGAL_SLACK || e > best) best = e;
    }
    if (best == RTM_SLACK::ILLEGAL_SLACK) return false;
    // Relationship minus slack is the time the path uses up. With relationship 1000, slack 900 and
    // factor 2 the margin is 100 and sp_limit 200. An unbounded slack makes the difference
    // negative, which the floor turns into a limit of 0.
    const long long margin = std::max<long long>(static_cast<long long>(best.m_relationship) - best.m_slack, 0);
    sp_limit = l_saturate(margin * factor);
    return true;
}

// Returns the number of iterations run. The targets supply the SCT count and enabled flags and
// appear in the messages; their slack values do not steer the moves, which come from each
// register's own two sides.
int PREDICTION::adjust_clock_skews_to_balance_slacks(const RTM_SLACK_VEC& targets, bool use_prev)
{
    RACAD_PROFILE_BIN bin("DRIX - adjust_clock_skews_to_balance_slacks", "RTM", 0x7FFFFFFFu);
    if (m_tdb_netlist == nullptr) l_internal_error("m_tdb_netlist", __LINE__);
    // Every move goes into the map that ends up stored, as it is made.
    CLOCK_EDGE_ADJUSTMENTS* working = &m_clock_edge_adjustments;
    // Selects the map to balance. Without the option it is the current adjustments, and use_prev
    // is an error. With it, a balancing call works on the current adjustments, while a use_prev
    // call works on a copy of the previous ones.
    if (!CFG::RTM_RACAD_REPORT_FMAX_USING_OTHER_SOLN.m_value) {
        if (use_prev) l_internal_error("!use_prev", __LINE__);
    } else if (!use_prev) {
        if (!run_balancing_in_this_call()) l_internal_error("run_balancing_in_this_call()", __LINE__);
        // The copy has to be taken before the first move, because balancing then changes
        // m_clock_edge_adjustments in place.
        m_unbalanced_clock_edge_adjustments = m_clock_edge_adjustments;
    } else {
        if (run_balancing_in_this_call()) l_internal_error("!run_balancing_in_this_call()", __LINE__);
        m_unbalanced_clock_edge_adjustments = m_prev_clock_edge_adjustments;
        working = &m_unbalanced_clock_edge_adjustments;
    }

    const size_t n = targets.size();
    const unsigned int num_scts = m_racad_timing_analysis->get_domain_mgr().get_num_superct();
    if (!(num_scts < static_cast<unsigned int>(std::numeric_limits<short>::max())))
        l_internal_error("u < (unsigned) std::numeric_limits<short>::max()", __LINE__);
    const bool allow_disabled = CFG::RTM_RACAD_BALANCE_ALLOW_DISABLE_SCT.m_value;
    // A verbose call number of -1 selects all calls; another value selects only the call with that
    // number.
    const bool verbose =
        CFG::RTM_RACAD_BALANCE_VERBOSE.m_value &&
        (CFG::RTM_RACAD_VERBOSE_CALL.m_value == -1 || CFG::RTM_RACAD_VERBOSE_CALL.m_value == m_num_racad_calls);

    m_racad_timing_analysis->perform_racad_timing_analysis(false, true);
    m_racad_timing_analysis->compute_wc_slack_per_edge();
    print_slack_stats("Pre-Balance");
    // Taken before any move and kept unchanged: register_step uses it in every iteration as the
    // floor that neither side of a register may fall below.
    const RTM_SLACK_VEC achieved = get_worst_case_slack_per_super_ct();
    for (size_t i = 0; i < achieved.size(); ++i) {
        const bool disabled = i < n && !targets.is_ct_enabled(i);
        if (disabled && !allow_disabled)
            RTM_DBG::msg("SCT #%03lu: disabled", static_cast<unsigned long>(i));
        else
            RTM_DBG::msg("SCT #%03lu: achieved (%s) vs target (%s)", static_cast<unsigned long>(i),
                         achieved[i].get_string().c_str(), i < n ? targets[i].get_string().c_str() : "-");
    }

    const int early_stop = CFG::RTM_RACAD_BALANCE_EARLY_STOP_THERSHOLD.m_value;
    // A limit of -1 means unlimited, and it stays so for SCTs that the branches below do not
    // reach.
    std::vector<int> phase(n, 0), threshold(n, early_stop), limit(n, -1);
    std::vector<bool> converged(n, false);
    const float stop_ratio = CFG::RTM_RACAD_BALANCE_STOP_THERSHOLD_RATIO.m_value;
    if (stop_ratio == 0.0f) {
        RTM_DBG::msg("converge thershold = %d", early_stop);
    } else {
        for (size_t i = 0; i < std::min(n, achieved.size()); ++i) {
            const long long q = achieved[i].m_relationship, s = achieved[i].m_slack;
            // The base is the relationship, or the longer time actually used when slack is
            // negative. With relationship 1000 and ratio 0.0625, slack -200 gives 1200 and a
            // threshold of 75; slack 300 gives 1000 and 62 after truncation. early_stop remains
            // the lower bound.
            const long long m = std::max(q - s, q);
            threshold[i] = std::max(static_cast<int>(static_cast<float>(m) * stop_ratio), early_stop);
            RTM_DBG::msg("sct #%lu: converge thershold = %d", static_cast<unsigned long>(i), threshold[i]);
        }
    }
    const int sp_factor = CFG::RTM_RACAD_BALANCE_SP_LIMIT_FACTOR.m_value;
    if (sp_factor != 0)
        RTM_DBG::msg("Balancing move with sp_limit=%d*'approx-wc-hold' identified for each registers", sp_factor);
    const float multiplier = CFG::RTM_RACAD_BALANCE_MAX_MOVE_LIMIT_MULTIPLIER.m_value;
    const float req_ratio = CFG::RTM_RACAD_BALANCE_MAX_MOVE_LIMIT_REQ_RATIO.m_value;
    // The multiplier takes precedence and gives all SCTs one limit: a largest skew of 300 times
    // 1.5 is 450. Only otherwise does the ratio give each SCT a limit from its own relationship.
    if (multiplier != 0.0f && m_max_abs_adjusted_clock_skew > 0) {
        const int total = static_cast<int>(static_cast<float>(m_max_abs_adjusted_clock_skew) * multiplier);
        if (!(total > 0)) l_internal_error("total_clk_adj_max_limit > 0", __LINE__);
        RTM_DBG::msg("Balancing move max limit = %d", total);
        std::fill(limit.begin(), limit.end(), total);
    } else if (req_ratio != 0.0f) {
        for (size_t i = 0; i < std::min(n, achieved.size()); ++i) {
            limit[i] = static_cast<int>(static_cast<float>(achieved[i].m_relationship) * req_ratio);
            RTM_DBG::msg("sct #%lu: balancing move max limit = %d", static_cast<unsigned long>(i), limit[i]);
        }
    }

    std::vector<ITERATION_COUNTS> counts(n);
    // Handles one register in its SCT's current phase, making at most one move. The early returns
    // differ in what they count, so their order decides the reported figures.
    const auto register_step = [&](TDB_NODE* v, size_t s) {
        const int p = phase[s];
        const bool even = p % 2 == 0;
        ITERATION_COUNTS& c = counts[s];
        if (!l_direction_allows(p)) return;
        const int id = v->get_id();
        const auto in_vlat = m_in_vlat_registers.find(id);
        // A register in the in-map may move forward only if its entry is nonzero, and backward
        // only if the leave limit is nonzero. The out-map mirrors this, and is consulted only for
        // registers absent from the in-map.
        if (in_vlat != m_in_vlat_registers.end()) {
            if (even ? in_vlat->second == 0 : CFG::RTM_RACAD_VLAT_LEAVE_LIMIT.m_value == 0) return;
        } else {
            const auto out_vlat = m_out_vlat_registers.find(id);
            if (out_vlat != m_out_vlat_registers.end() &&
                (even ? CFG::RTM_RACAD_VLAT_LEAVE_LIMIT.m_value == 0 : out_vlat->second == 0))
                return;
        }
        RTM_SLACK fanin, fanout;
        get_worst_case_slack(fanin, v, BACKWARD);
        get_worst_case_slack(fanout, v, FORWARD);
        if (verbose)
            RTM_DBG::msg("node %d (%s): isct=%d phase=%d current_clk_offset=%d\n\t wc_fanin=%s\n\t wc_fanout=%s", id,
                         rtm_tdb_node_name(v).c_str(), static_cast<int>(s), p,
                         get_tdb_node_adjusted_clock_skew(v, working), fanin.get_string().c_str(),
                         fanout.get_string().c_str());
        // An illegal side has no difference, and clock ratios and multicycles
        // give sides of different relationships: no move.
        const int32_t inf = RTM_SLACK::MAX_SLACK.m_slack;
        const int32_t illegal = RTM_SLACK::ILLEGAL_SLACK.m_slack;
        // MAX_SLACK carries relationship 1, so an unbounded side would nearly always look
        // incomparable; it is exempted from the relationship test and handled further down.
        const bool any_inf = fanin.m_slack == inf || fanout.m_slack == inf;
        if (fanin.m_slack == illegal || fanout.m_slack == illegal ||
            (!any_inf && fanin.m_relationship != fanout.m_relationship)) {
            ++c.num_unbalanceable;
            if (verbose) RTM_DBG::msg("-- balance skipped: fanin and fanout are not comparable");
            return;
        }
        // Must follow the illegal test: an illegal slack orders below practically any achieved
        // value and would raise the internal error here.
        if (s < achieved.size()) {
            if (!(fanin >= achieved[s])) l_internal_error("wc_fanin_slack >= acheived_slacks[isct]", __LINE__);
            if (!(fanout >= achieved[s])) l_internal_error("wc_fanout_slack >= acheived_slacks[isct]", __LINE__);
        }
        if (any_inf) {
            if (fanin.m_slack == inf && fanout.m_slack == inf) return;
            // Only the direction that would move toward the finite side counts.
            const bool counted = fanin.m_slack == inf ? even : !even;
            if (!counted) return;
            const RTM_SLACK& finite = fanin.m_slack == inf ? fanout : fanin;
            ++c.inf_a;
            if (m_in_vlat_registers.exists(id) || m_out_vlat_registers.exists(id)) ++c.inf_b;
            if (s < achieved.size() && finite.get_ratio() - achieved[s].get_ratio() <= 0.05) ++c.inf_c;
            return;
        }
        const long long q = fanin.m_relationship;
        // Moving the edge shifts slack from one side to the other. With fanin 300 and fanout -100,
        // d is -400 and the move -200: an edge 200 ps earlier leaves 100 on both sides.
        const long long d = static_cast<long long>(fanout.m_slack) - fanin.m_slack;
        // A relationship of zero or less is caught first, which also keeps it out of the
        // divisions.
        if (q <= 0 || static_cast<double>(d) / static_cast<double>(q) < 0) {
            ++c.num_fwd_needed;
            if (!even) return;
        } else if (static_cast<double>(d) / static_cast<double>(q) > 0) {
            ++c.num_bwd_needed;
            if (even) return;
        } else {
            return;
        }
        // Division truncates toward zero, so a difference of 1 ps gives no move and cannot keep
        // the iteration going.
        const int move = l_saturate(d / 2);
        if (move == 0) return;
        // The limits below bound this accumulated offset, not the single move.
        const int cur = get_tdb_node_adjusted_clock_skew(v, working);
        int r = move;
        int sp = 0;
        // When a nearby-path limit exists it replaces limit[s] altogether; the two are not
        // combined.
        if (need_heuristic_sp_limit_for_balancing(sp, v, even ? FORWARD : BACKWARD)) {
            if (verbose) RTM_DBG::msg("-- balance %s sp_limit=%d", even ? "FW" : "BW", sp);
            // Forward offsets stop at -sp: with sp 200, cur -150 and move -100, the result would
            // be -250, so r becomes -50. Backward moves mirror this at +sp.
            if (even) {
                if (cur <= -sp)
                    r = 0;
                else if (static_cast<long long>(cur) + move < -static_cast<long long>(sp))
                    r = -sp - cur;
            } else {
                if (cur >= sp)
                    r = 0;
                else if (static_cast<long long>(cur) + move > sp)
                    r = sp - cur;
            }
        } else if (limit[s] != -1) {
            const long long L = limit[s];
            const long long next = static_cast<long long>(cur) + move;
            // An offset already at or beyond the limit may take only a move that does not enlarge
            // it: with L 450 and cur 500, -100 is applied whole and +100 dropped. Below the limit
            // the move is clipped: cur -400 and move -100 give r -50.
            if (std::llabs(cur) >= L)
                r = std::llabs(next) <= std::llabs(cur) ? move : 0;
            else if (std::llabs(next) > L)
                r = l_saturate((next > 0 ? L : -L) - cur);
        }
        if (verbose) RTM_DBG::msg("-- balance slack -- %d -> restricted to %d", move, r);
        c.num_changes += apply_clock_skew_on_reg_node(v, r, *working);
        c.max_changes = std::max(c.max_changes, std::abs(r));
        c.total_changes += std::abs(r);
    };

    const int max_iteration = CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value;
    int k = 0;
    // The cap is tested at the end of the body, so one iteration always runs, and a cap of 10
    // allows 11.
    for (;; ++k) {
        std::fill(counts.begin(), counts.end(), ITERATION_COUNTS());
        for (int id = 0; id < m_tdb_netlist->get_node_count(); ++id) {
            TDB_NODE* v = m_tdb_netlist->get_node(id);
            if (v == nullptr || v->get_id() == -1 || !rtm_is_timing_node(v) || is_tdb_node_dont_touch(id, nullptr))
                continue;
            // A negative SCT number becomes a huge unsigned value and fails the range check, so
            // such a node is passed over.
            const unsigned int s = static_cast<unsigned int>(m_racad_timing_analysis->get_node_single_sct(id));
            if (!(s < num_scts) || !(s < n)) continue;
            if (!(targets.is_ct_enabled(s) || allow_disabled) || converged[s]) continue;
            register_step(v, s);
        }
        RTM_DBG::msg("Iteration %d statistics", k);
        for (size_t i = 0; i < n; ++i) {
            const ITERATION_COUNTS& c = counts[i];
            if (!targets.is_ct_enabled(i)) {
                RTM_DBG::msg("SCT #%03lu: is disabled", static_cast<unsigned long>(i));
                continue;
            }
            RTM_DBG::msg("SCT #%03lu: phase=%d, num_changes=%d, max_changes=%d, total_changes=%d, num_bwd_needed=%d, "
                         "num_fwd_needed=%d, num_with_inf_slack=%d:%d:%d",
                         static_cast<unsigned long>(i), phase[i], c.num_changes, c.max_changes,
                         l_saturate(c.total_changes), c.num_bwd_needed, c.num_fwd_needed, c.inf_a, c.inf_b, c.inf_c);
        }
        for (size_t i = 0; i < n; ++i)
            if (counts[i].num_unbalanceable > 0)
                RTM_DBG::msg("SCT #%03lu: %d registers not moved: fanin and fanout differ in relationship or have an "
                             "illegal slack",
                             static_cast<unsigned long>(i), counts[i].num_unbalanceable);
        bool done = true;
        for (size_t i = 0; i < n; ++i) {
            // A phase repeats in the same direction until it is quiet; a largest move exactly
            // equal to the threshold is not quiet.
            const bool quiet = counts[i].num_changes <= 0 || counts[i].max_changes < threshold[i];
            if (quiet)
                ++phase[i];
            else
                done = false;
            // Three quiet iterations, normally forward, backward and forward, converge the SCT.
            // Its registers are then skipped, so its counts stay zero and it remains converged.
            // Disabled SCTs pass through the same three steps.
            if (phase[i] <= 2) {
                converged[i] = false;
                done = false;
            } else {
                converged[i] = true;
            }
        }
        // Runs before the exit test so that the final report also reflects the last iteration's
        // moves.
        m_racad_timing_analysis->perform_racad_timing_analysis(false, true);
        m_racad_timing_analysis->compute_wc_slack_per_edge();
        if (k >= max_iteration || done) break;
    }

    RTM_DBG::msg("[CALL=%d] After Balanced Final Target", m_num_racad_calls);
    const RTM_SLACK_VEC final_slacks = get_worst_case_slack_per_super_ct();
    for (size_t i = 0; i < final_slacks.size(); ++i) {
        if (i < n && !targets.is_ct_enabled(i))
            RTM_DBG::msg("SCT #%03lu: disabled", static_cast<unsigned long>(i));
        else
            RTM_DBG::msg("SCT #%03lu: final (%s) vs target (%s)", static_cast<unsigned long>(i),
                         final_slacks[i].get_string().c_str(), i < n ? targets[i].get_string().c_str() : "-");
    }
    m_adjusted_skew_is_applied = true;

    long long total = 0;
    int max_abs = 0;
    // Covers the whole map, including offsets that were there before balancing.
    for (const auto& entry : *working) {
        total += std::abs(entry.second);
        max_abs = std::max(max_abs, std::abs(entry.second));
    }
    const size_t entries = working->size();
    RTM_DBG::msg("Total Abs Adjusted Clock Skews = %d", l_saturate(total));
    RTM_DBG::msg("Max Abs Adjusted Clock Skews = %d", max_abs);
    RTM_DBG::msg("Avg Abs Adjusted Clock Skews = %.0f",
                 entries == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(entries));
    RTM_DBG::msg("Number of Clock edges adjusted = %d", static_cast<int>(entries));
    print_slack_stats("After-Balance");
    // k is the zero-based index of the last iteration, hence the plus one.
    return k + 1;
}
