// Slack balancing on a design after a continuous-retiming solution was put
// on its clock edges: the iteration count, the moves of the first forward
// and backward phases, the limits, the variable-latency filter, and the
// netlist that carries exactly the stored adjustments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_sdc.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "tests/support/rtm_test_racad.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_two_clock_design.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;
using DELAYS = RTM_TEST_FOUR_DELAYS;

class RtmRacadBalance : public testing::Test
{
protected:
    void SetUp() override
    {
        rtm_test_racad_fresh_start();
    }
    void TearDown() override
    {
        if (m_p != nullptr) m_p->delete_racad_constraint_graph();
        m_p.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        m_session.reset();
    }

    // The design at a clock it fails, its restrictions and graph, and the
    // Bellman-Ford solution on its clock edges.
    void open(const std::string& example, int period)
    {
        open_file(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + example + ".blif", {{"clk", period}});
    }
    void open_file(const std::string& path, const std::map<std::string, int>& clocks, const std::string& sdc = "")
    {
        cfg_set_value("RTM_RACAD_RESTRICT_REGS_WITH_IC", "off");
        BLIF_IMPORT_OPTIONS options;
        options.clock_periods = clocks;
        std::unique_ptr<DESIGN> design = blif_import(path, options, nullptr);
        if (!sdc.empty()) design_apply_sdc(*design, sdc, "balance.sdc");
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        m_tdb = sta_get_db_mgr()->get_tdb_netlist();
        m_original = clock_delays();
        m_p = std::make_unique<PREDICTION>(&m_session->facade(), false, false);
        m_p->set_slack_balancing_on();
        RTM_RACAD_CALL_STATS setup;
        setup.info.lap_timer.start();
        ASSERT_TRUE(m_p->process_tdb_netlist_for_restrictions(setup));
        m_p->get_racad_timing_analysis().compute_wc_slack_per_edge();
        m_p->generate_or_update_racad_constraint_graph(true, false);
        RTM_RACAD_CALL_STATS call;
        call.add_n_new_entries(3);
        call.info.lap_timer.start();
        PREDICTION::SOLVE_RESULT r = m_p->compute_solution_using_bf_binary_solve(m_targets, call);
        ASSERT_NE(r.second, nullptr);
        m_p->adjust_clock_skews_based_on_solution(*r.second, m_targets,
                                                  m_p->m_racad_constraint_graph->m_is_node_connected);
        ASSERT_GT(m_targets.size(), 0u);
    }

    DELAYS clock_delays() const { return rtm_test_clock_edge_delays(m_tdb); }
    // The adjustments the map says are on each clock edge, in the order of
    // clock_delays: minus the stored value, on all four delays.
    DELAYS expected_clock_delays() const { return rtm_test_expected_clock_edge_delays(m_tdb, *m_p, m_original); }
    // The balanced registers: live timing nodes, not don't-touch, of a real
    // SCT enabled in the targets.
    std::vector<TDB_NODE*> registers() const
    {
        std::vector<TDB_NODE*> out;
        const unsigned int n = m_p->get_racad_timing_analysis().get_domain_mgr().get_num_superct();
        for (int i = 0; i < m_tdb->get_node_count(); ++i) {
            TDB_NODE* v = m_tdb->get_node(i);
            if (!rtm_is_timing_node(v) || m_p->is_tdb_node_dont_touch(i, nullptr)) continue;
            const unsigned int s = static_cast<unsigned int>(m_p->get_racad_timing_analysis().get_node_single_sct(i));
            if (s < n && s < m_targets.size() && m_targets.is_ct_enabled(s)) out.push_back(v);
        }
        return out;
    }
    // Half the difference of the two sides, when the phase's direction
    // takes it: negative (forward) in even phases, positive in odd ones.
    std::map<int, int> expected_moves(bool even)
    {
        m_p->get_racad_timing_analysis().perform_racad_timing_analysis(false, true);
        m_p->get_racad_timing_analysis().compute_wc_slack_per_edge();
        std::map<int, int> out;
        m_odd_differences = 0;
        for (TDB_NODE* v : registers()) {
            RTM_SLACK in, fo;
            m_p->get_worst_case_slack(in, v, PREDICTION::BACKWARD);
            m_p->get_worst_case_slack(fo, v, PREDICTION::FORWARD);
            if (in == RTM_SLACK::MAX_SLACK || fo == RTM_SLACK::MAX_SLACK || v->deprecated_clock_edges_size() == 0)
                continue;
            // Variable-latency registers follow their own rule.
            if (m_p->m_in_vlat_registers.exists(v->get_id()) || m_p->m_out_vlat_registers.exists(v->get_id())) continue;
            const int d = fo.m_slack - in.m_slack;
            if (!((even ? d < 0 : d > 0) && d / 2 != 0)) continue;
            out[v->get_id()] = d / 2;
            m_odd_differences += d % 2 != 0 ? 1 : 0;
        }
        return out;
    }
    std::map<int, int> skews()
    {
        std::map<int, int> out;
        for (TDB_NODE* v : registers()) out[v->get_id()] = m_p->get_tdb_node_adjusted_clock_skew(v);
        return out;
    }
    // The moves of one balancing pass, per register that moved.
    std::map<int, int> moved(const std::map<int, int>& before)
    {
        std::map<int, int> out;
        for (const auto& [id, skew] : skews())
            if (skew != before.at(id)) out[id] = skew - before.at(id);
        return out;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<PREDICTION> m_p;
    TDB_NETLIST* m_tdb = nullptr;
    DELAYS m_original;
    RTM_SLACK_VEC m_targets;
    // Of the last expected moves: those of an odd difference (truncated).
    int m_odd_differences = 0;
};

TEST_F(RtmRacadBalance, IterationsRunUpToAndIncludingTheCap)
{
    struct CASE
    {
        const char* name;
        bool no_sct;
        bool nothing_moves;    // both direction-only switches: no register is processed
        bool restricted_to_0;  // a move limit of 0 with a convergence threshold of 0: never quiet
        int cap;               // -1: the default
        int iterations;
    };
    const std::vector<CASE> cases = {
        {"no SCT", true, false, false, -1, 1},
        {"quiet SCT: phases 0, 1 and 2", false, true, false, -1, 3},
        {"quiet SCT, cap 1", false, true, false, 1, 2},
        {"never quiet, default cap", false, false, true, -1, 501},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        open("s27", 300);
        ASSERT_EQ(CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value, 500);
        if (c.cap >= 0) CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value = c.cap;
        CFG::RTM_RACAD_FORWARD_ONLY.m_value = c.nothing_moves;
        CFG::RTM_RACAD_BACKWARD_ONLY.m_value = c.nothing_moves;
        if (c.restricted_to_0) {
            CFG::RTM_RACAD_BALANCE_EARLY_STOP_THERSHOLD.m_value = 0;
            CFG::RTM_RACAD_BALANCE_MAX_MOVE_LIMIT_REQ_RATIO.m_value = 1e-6f;
            ASSERT_FALSE(expected_moves(true).empty()) << "a register must want to move";
        }
        const std::map<int, int> before = skews();
        msg_clear_records();
        EXPECT_EQ(m_p->adjust_clock_skews_to_balance_slacks(c.no_sct ? RTM_SLACK_VEC() : m_targets, false),
                  c.iterations);
        EXPECT_TRUE(rtm_logged("Iteration " + std::to_string(c.iterations - 1) + " statistics"));
        EXPECT_FALSE(rtm_logged("Iteration " + std::to_string(c.iterations) + " statistics"));
        if (c.nothing_moves) {
            EXPECT_TRUE(moved(before).empty());
        }
        if (c.restricted_to_0) {
            // The last iteration: moves restricted to 0 count their clock
            // edges, but no change, and keep the SCT in phase 0.
            const std::vector<std::string> lines = rtm_channel_lines();
            size_t last = 0;
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i] == "Iteration 500 statistics") last = i;
            ASSERT_GT(last, 0u);
            ASSERT_LT(last + 1, lines.size());
            const std::string& sct0 = lines[last + 1];
            EXPECT_EQ(sct0.rfind("SCT #000: phase=0, num_changes=", 0), 0u) << sct0;
            EXPECT_EQ(sct0.find("num_changes=0,"), std::string::npos) << sct0;
            EXPECT_NE(sct0.find(", max_changes=0, total_changes=0,"), std::string::npos) << sct0;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(RtmRacadBalance, FirstForwardAndBackwardPhasesMoveByHalfTheDifference)
{
    open("s5378", 2000);
    // Phase 0 only: forward moves, d / 2 truncated toward zero (-7 gives -3).
    CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value = 0;
    const std::map<int, int> forward = expected_moves(true);
    ASSERT_FALSE(forward.empty());
    EXPECT_GT(m_odd_differences, 0);
    std::map<int, int> before = skews();
    EXPECT_EQ(m_p->adjust_clock_skews_to_balance_slacks(m_targets, false), 1);
    EXPECT_EQ(moved(before), forward);
    EXPECT_EQ(clock_delays(), expected_clock_delays());

    // Backward moves only: phase 0 is quiet, phase 1 moves by the same rule.
    CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value = 1;
    CFG::RTM_RACAD_BACKWARD_ONLY.m_value = true;
    const std::map<int, int> backward = expected_moves(false);
    ASSERT_FALSE(backward.empty());
    before = skews();
    EXPECT_EQ(m_p->adjust_clock_skews_to_balance_slacks(m_targets, false), 2);
    EXPECT_EQ(moved(before), backward);
    for (const auto& [id, move] : backward) EXPECT_GT(move, 0) << id;
    EXPECT_EQ(clock_delays(), expected_clock_delays());
}

TEST_F(RtmRacadBalance, AFullPassLeavesTheNetlistCarryingExactlyTheStoredMap)
{
    open("s5378", 2000);
    CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value = 30;
    const RTM_SLACK_VEC before = m_p->get_worst_case_slack_per_super_ct();
    msg_clear_records();
    m_p->adjust_clock_skews_to_balance_slacks(m_targets, false);
    EXPECT_TRUE(m_p->m_adjusted_skew_is_applied);
    EXPECT_EQ(clock_delays(), expected_clock_delays());
    EXPECT_TRUE(rtm_logged("Number of Clock edges adjusted = " + std::to_string(m_p->m_clock_edge_adjustments.size())));
    // Balancing moves toward the average of the two sides: no SCT ends worse.
    const RTM_SLACK_VEC after = m_p->get_worst_case_slack_per_super_ct();
    for (size_t i = 0; i < before.size(); ++i)
        if (before.is_ct_enabled(i)) {
            EXPECT_GE(after[i], before[i]) << i;
        }
    // Taking the adjustments off gives back the analysed clock edges.
    m_p->m_num_racad_calls = 1;
    m_p->m_reapply_clock_skews_at_delay_corner = TDC_ACCESSORIES_DELAY_CORNERS_SLOW;
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(clock_delays(), m_original);
}

TEST_F(RtmRacadBalance, MoveLimits)
{
    open("s5378", 2000);
    CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value = 0;
    // The multiplier needs an applied skew; without one the ratio to the
    // relationship applies.
    CFG::RTM_RACAD_BALANCE_MAX_MOVE_LIMIT_MULTIPLIER.m_value = 2.0f;
    CFG::RTM_RACAD_BALANCE_MAX_MOVE_LIMIT_REQ_RATIO.m_value = 0.005f;  // 10 ps at 2 ns
    const int largest = m_p->m_max_abs_adjusted_clock_skew;
    m_p->m_max_abs_adjusted_clock_skew = 0;
    msg_clear_records();
    const std::map<int, int> before = skews();
    m_p->adjust_clock_skews_to_balance_slacks(m_targets, false);
    EXPECT_TRUE(rtm_logged("sct #0: balancing move max limit = 10"));
    EXPECT_FALSE(rtm_logged_containing("Balancing move max limit"));
    int moves = 0;
    for (const auto& [id, skew] : skews()) {
        const int was = before.at(id);
        if (skew == was) continue;
        ++moves;
        // Within the limit, or moving back toward it.
        EXPECT_LE(std::abs(skew), std::abs(was) < 10 ? 10 : std::abs(was) - 1) << id;
    }
    EXPECT_GT(moves, 0);

    m_p->m_max_abs_adjusted_clock_skew = largest;
    ASSERT_GT(largest, 0);
    msg_clear_records();
    m_p->adjust_clock_skews_to_balance_slacks(m_targets, false);
    EXPECT_TRUE(rtm_logged("Balancing move max limit = " +
                           std::to_string(static_cast<int>(static_cast<float>(largest) * 2.0f))));
}

TEST_F(RtmRacadBalance, VariableLatencyRegistersMoveOnlyWhereTheirLimitAllows)
{
    open("s5378", 2000);
    struct CASE
    {
        const char* name;
        bool backward_mover;  // else the forward one, in phase 0
        bool in_side;         // in the input-side map, else the output-side one
        int limit;
        int leave_limit;
        bool moves;
    };
    const std::vector<CASE> cases = {
        {"in, limit 0, forward", false, true, 0, 0, false},
        {"in, limit 3, forward", false, true, 3, 0, true},
        {"in, limit 0, backward: leaving", true, true, 0, 0, false},
        {"in, limit 0, backward with the leave switch", true, true, 0, 1, true},
        {"out, limit 0, backward", true, false, 0, 0, false},
        {"out, limit 3, backward", true, false, 3, 0, true},
        {"out, limit 0, forward: leaving", false, false, 0, 0, false},
        {"out, limit 0, forward with the leave switch", false, false, 0, 1, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A register that wants to move in the phase that runs.
        const std::map<int, int> movers = expected_moves(!c.backward_mover);
        ASSERT_FALSE(movers.empty());
        const int id = movers.begin()->first;
        m_p->m_in_vlat_registers.clear();
        m_p->m_out_vlat_registers.clear();
        (c.in_side ? m_p->m_in_vlat_registers : m_p->m_out_vlat_registers)[id] = c.limit;
        CFG::RTM_RACAD_VLAT_LEAVE_LIMIT.m_value = c.leave_limit;
        // Only the phase of the mover's direction runs.
        CFG::RTM_RACAD_BACKWARD_ONLY.m_value = c.backward_mover;
        CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value = c.backward_mover ? 1 : 0;
        const std::map<int, int> before = skews();
        m_p->adjust_clock_skews_to_balance_slacks(m_targets, false);
        const std::map<int, int> moves = moved(before);
        EXPECT_EQ(moves.count(id), c.moves ? 1u : 0u);
        EXPECT_GT(moves.size(), 0u) << "the other registers move";
    }
}

TEST_F(RtmRacadBalance, TheOtherSolutionForTheFmaxReport)
{
    open("s27", 300);
    CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value = 2;
    EXPECT_EQ(rtm_internal_error([&] { m_p->adjust_clock_skews_to_balance_slacks(m_targets, true); }), "!use_prev");
    CFG::RTM_RACAD_REPORT_FMAX_USING_OTHER_SOLN.m_value = true;
    // Before balancing, the solution is kept as the unbalanced one.
    const PREDICTION::CLOCK_EDGE_ADJUSTMENTS unbalanced = m_p->m_clock_edge_adjustments;
    m_p->adjust_clock_skews_to_balance_slacks(m_targets, false);
    ASSERT_EQ(m_p->m_unbalanced_clock_edge_adjustments.size(), unbalanced.size());
    for (const auto& [edge, value] : unbalanced) {
        const auto kept = m_p->m_unbalanced_clock_edge_adjustments.find(edge);
        ASSERT_NE(kept, m_p->m_unbalanced_clock_edge_adjustments.end());
        EXPECT_EQ(kept->second, value);
    }
    EXPECT_EQ(clock_delays(), expected_clock_delays());
    // use_prev needs a call without balancing.
    EXPECT_EQ(rtm_internal_error([&] { m_p->adjust_clock_skews_to_balance_slacks(m_targets, true); }),
              "!run_balancing_in_this_call()");
}

TEST_F(RtmRacadBalance, SidesOfDifferentRelationshipsAreCountedAndNotMoved)
{
    // A multicycle of 2 from b_r0: b_r1's fanin has twice the relationship
    // of its fanout, in the same clock transfer.
    const std::string path = "/tmp/rtm_balance_two_clocks_" + std::to_string(::getpid()) + ".blif";
    std::ofstream(path) << rtm_test_two_clock_blif();
    open_file(path, {{"clka", 1000}, {"clkb", 1500}}, "set_multicycle_path -setup 2 -from [get_cells b_r0]\n");
    std::remove(path.c_str());
    // The exception makes its keepers don't-touch; the balancer meets b_r1
    // as it would a movable register of such sides.
    int b_r1 = -1;
    for (int i = 0; i < m_tdb->get_node_count(); ++i) {
        std::string name;
        m_tdb->get_node(i)->get_string_name(name);
        if (name == "b_r1") b_r1 = i;
    }
    ASSERT_GE(b_r1, 0);
    m_p->m_is_tdb_node_dont_touch.set(static_cast<unsigned int>(b_r1), false);
    ASSERT_FALSE(m_p->is_tdb_node_dont_touch(b_r1, nullptr));
    RTM_SLACK in, out;
    m_p->get_worst_case_slack(in, m_tdb->get_node(b_r1), PREDICTION::BACKWARD);
    m_p->get_worst_case_slack(out, m_tdb->get_node(b_r1), PREDICTION::FORWARD);
    ASSERT_NE(in.m_relationship, out.m_relationship);
    const int before = m_p->get_tdb_node_adjusted_clock_skew(m_tdb->get_node(b_r1));
    CFG::RTM_RACAD_BALANCE_MAX_ITERATION.m_value = 2;
    msg_clear_records();
    EXPECT_EQ(rtm_internal_error([&] { m_p->adjust_clock_skews_to_balance_slacks(m_targets, false); }),
              "<no internal error>");
    EXPECT_TRUE(
        rtm_logged_containing("registers not moved: fanin and fanout differ in relationship or have an illegal slack"));
    EXPECT_EQ(m_p->get_tdb_node_adjusted_clock_skew(m_tdb->get_node(b_r1)), before);
    EXPECT_EQ(clock_delays(), expected_clock_delays());
}

TEST_F(RtmRacadBalance, AnUnconstrainedEdgeNearbyGivesAShortPathLimitOfZero)
{
    open("s5378", 2000);
    CFG::RTM_RACAD_BALANCE_SP_LIMIT_FACTOR.m_value = 3;
    RTM_RACAD_TIMING_ANALYSIS& ta = m_p->get_racad_timing_analysis();
    auto& slacks = ta.edge_id_to_wc_slack_data_hash();
    int checked = 0;
    for (TDB_NODE* v : registers()) {
        int sp = -1;
        if (!m_p->need_heuristic_sp_limit_for_balancing(sp, v, PREDICTION::FORWARD)) continue;
        // A multiple of the factor: the margin of the edge of largest ratio.
        EXPECT_EQ(sp % 3, 0) << v->get_id();
        EXPECT_GE(sp, 0) << v->get_id();
        // Every edge of the fanout cone the walk sees (two steps through
        // non-keepers) unconstrained: the largest ratio is MAX_SLACK.
        std::vector<const TDB_EDGE*> cone;
        std::vector<std::pair<const TDB_NODE*, int>> stack{{v, 0}};
        while (!stack.empty()) {
            const auto [n, depth] = stack.back();
            stack.pop_back();
            for (TDB_EDGE_ITER a = n->begin_fanout(); a != TDB_NODE::end_edges(); ++a) {
                cone.push_back(*a);
                if (depth < 2 && !(*a)->get_dst_node()->is_keeper())
                    stack.emplace_back((*a)->get_dst_node(), depth + 1);
            }
        }
        std::vector<std::pair<int, RTM_RACAD_TIMING_ANALYSIS::WC_SLACK_DATA>> kept;
        for (const TDB_EDGE* e : cone) {
            const auto it = slacks.find(e->get_id());
            if (it == slacks.end()) continue;  // already unconstrained
            kept.emplace_back(e->get_id(), it->second);
            it->second.second = RTM_SLACK::MAX_SLACK;
        }
        int unconstrained = -1;
        EXPECT_TRUE(m_p->need_heuristic_sp_limit_for_balancing(unconstrained, v, PREDICTION::FORWARD));
        EXPECT_EQ(unconstrained, 0) << v->get_id();
        for (const auto& [id, data] : kept) slacks[id] = data;
        if (++checked == 20) break;
    }
    EXPECT_GT(checked, 0);
    // Without a factor there is no limit.
    CFG::RTM_RACAD_BALANCE_SP_LIMIT_FACTOR.m_value = 0;
    int sp = -1;
    EXPECT_FALSE(m_p->need_heuristic_sp_limit_for_balancing(sp, registers().front(), PREDICTION::FORWARD));
    EXPECT_EQ(sp, -1);
}

}  // namespace
