// The iterative retiming algorithm, one iteration's retry loop and the
// flow's resolution services, on post-fit run states of small designs.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <thread>

#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "host/cfg/cfg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/report/rtm_report.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

std::string l_example_text(const std::string& name)
{
    return read_text_file(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name + ".blif");
}

// The first single-node move (lag 1, else -1) that the architecture
// constraints allow; zero when there is none.
RTM_RETIMING_SOLUTION l_first_legal_move(RTM_TEST_FLOW_RUN& run)
{
    RTM_CONSTRAINT_GRAPH& graph = *run.state().constraint_graph();
    const RTM_DUAL_GRAPH& dual = *run.state().dual_graph();
    RTM_RETIMING_SOLUTION move(run.state().dual_graph());
    for (uint32_t n = 0; n < dual.get_num_nodes() && move.is_zero(); ++n) {
        if (n == dual.get_host_node_id()) continue;
        for (int r : {1, -1}) {
            RTM_RETIMING_SOLUTION probe(run.state().dual_graph());
            probe.set_r(n, r);
            graph.recalculate_weights(probe);
            const bool legal = run.flow().are_architectural_constraints_satisfied();
            probe.negate();
            graph.recalculate_weights(probe);
            if (legal) {
                move.set_r(n, r);
                break;
            }
        }
    }
    return move;
}

std::vector<unsigned int> l_posted_ids()
{
    std::vector<unsigned int> ids;
    for (const MSG_POSTED& m : msg_posted_messages()) ids.push_back(m.id);
    return ids;
}

class RtmFlowAlgorithm : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // Without the flow retimer, whose step is not part of the engine yet,
    // and so without setup-cost minimisation.
    // The two clock domains routed without input mux sites: the cases
    // name the nodes and the slots of such blocks.
    explicit RtmFlowAlgorithm(const char* blif = s_rtm_test_two_clocks_blif)
        : RTM_TEST_FLOW_RUN(blif, rtm_test_no_input_mux_sites()),
          m_flow_retimer(CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false),
          m_setup_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false)
    {
        state().set_flow_retimer_options();
        flow().initialize_flow_settings();
    }
    RTM_CONSTRAINT_GRAPH& graph() { return *state().constraint_graph(); }
    uint32_t node_of(unsigned int sct, size_t nth = 0)
    {
        const uint32_t host = state().dual_graph()->get_host_node_id();
        for (uint32_t n : graph().get_rdg_nodes_for_super_ct(sct))
            if (n != host && nth-- == 0) return n;
        ADD_FAILURE() << "too few nodes in " << sct;
        return 0;
    }
    // Two basic constraints of weight -1 around a register slot: no
    // retiming satisfies them.
    void basic_cycle()
    {
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        const uint32_t host = dual.get_host_node_id();
        for (uint32_t id = 0; id < dual.get_num_edges(); ++id) {
            const RDG_EDGE& slot = dual.get_edge(id);
            const uint32_t u = slot.get_src_node_id();
            const uint32_t v = slot.get_dst_node_id();
            if (u == host || v == host || u == v || !slot.get_keeper_node(*state().drix_slot_mgr())) continue;
            RBF_EDGE* e = nullptr;
            graph().add_non_timing_constraint_edge(u, v, -1, RBF_EDGE::BASIC, id, RBF_EDGE::INVALID_ID, &e, {});
            graph().add_non_timing_constraint_edge(v, u, -1, RBF_EDGE::BASIC, id, RBF_EDGE::INVALID_ID, &e, {});
            return;
        }
        ADD_FAILURE() << "no register slot between two nodes";
    }
    RTM_SLACK_VEC wc()
    {
        RTM_SLACK_VEC v;
        state().timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(v);
        return v;
    }

    SCOPED_OPTION<RTM_CFG_BOOL> m_flow_retimer;
    SCOPED_OPTION<RTM_CFG_BOOL> m_setup_cost;
};

TEST_F(RtmFlowAlgorithm, ATransferAtItsBoundStopsAfterOneLegalIteration)
{
    const RTM_SLACK_VEC before = wc();
    const int64_t iterations = rtm_int_stat("Number of iterations");
    EXPECT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    EXPECT_EQ(flow().iteration(), 1);
    EXPECT_EQ(rtm_int_stat("Number of iterations"), iterations + 1);
    EXPECT_TRUE(debug_logged_in_order({"wc_slack[0] = ", "wc_slack[1] = ", "Iteration 1 (global iteration 1)",
                                       "post-fit all-ct bf", "is optimal according to the upper bound of",
                                       "Retiming limit is reached and legal, so we are all done",
                                       "Run-time for iteration 1/1: ", "Clear-out atom infos for zero solution",
                                       "Maximum r is 0. Minimum r is 0", "# hold violations  (after retiming): 0"}));
    EXPECT_TRUE(flow().is_netlist_fully_legal());
    EXPECT_TRUE(state().cumulative_solution()->is_zero());
    EXPECT_TRUE(flow().wc_slack() >= before);
    // Both transfers reached the absolute target.
    EXPECT_EQ(state().rtm_stopped_early(), (std::vector<int>{0, 0}));

    // A second call counts the global iteration on.
    EXPECT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    EXPECT_EQ(flow().global_iteration(), 2);
    EXPECT_EQ(flow().iteration(), 1);
}

// The two clocks' chains, clk2's one LUT longer: its transfer has the lower
// slack (the chains' registers sit on one clock leaf each, whose pessimism
// the analysis credits, so equal chains would tie).
const char* const l_uneven_two_clocks_blif = R"(.model two_clocks
.inputs a b clk1 clk2
.outputs y z
.latch a p1 re clk1 0
.names p1 pn
0 1
.latch pn p2 re clk1 0
.names p2 y
1 1
.latch b q1 re clk2 0
.names q1 qn
0 1
.names qn qm
0 1
.latch qm q2 re clk2 0
.names q2 z
1 1
.end
)";

class RtmFlowAlgorithmUneven : public RtmFlowAlgorithm
{
protected:
    RtmFlowAlgorithmUneven() : RtmFlowAlgorithm(l_uneven_two_clocks_blif) {}
};

TEST_F(RtmFlowAlgorithmUneven, DebugStopAndBadTransfers)
{
    {
        // Stopping before the first iteration still runs the after-loop work.
        SCOPED_OPTION<RTM_CFG_INT> stop(CFG::RTM_STOP_AFTER_ITERATION, 0);
        EXPECT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
        EXPECT_TRUE(rtm_logged("Stopping after global iteration 0"));
        EXPECT_FALSE(rtm_logged_containing("Iteration 1 "));
        EXPECT_TRUE(rtm_logged("Maximum r is 0. Minimum r is 0"));
        EXPECT_EQ(flow().global_iteration(), 0);
    }
    msg_clear_records();
    // Transfers at or below the threshold keep their start as high bound and
    // cap.
    const RTM_SLACK_VEC before = wc();
    ASSERT_NE(before[0].m_slack, before[1].m_slack);
    const size_t low = before[0].m_slack <= before[1].m_slack ? 0 : 1;
    const int slack = before[low].m_slack;
    SCOPED_OPTION<RTM_CFG_INT> bad(CFG::RTM_SKIP_BAD_SCT_THRESHOLD, slack);
    EXPECT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    EXPECT_TRUE(rtm_logged("Slack of sct " + std::to_string(low) + ", is too low (" + std::to_string(slack) +
                           " <= " + std::to_string(slack) + "); skipping"));
    EXPECT_FALSE(rtm_logged_containing("Slack of sct " + std::to_string(1 - low) + ","));
    ASSERT_EQ(state().sct_slack_cap().size(), 2u);
    EXPECT_EQ(state().sct_slack_cap()[low].m_slack, slack);
    EXPECT_EQ(flow().high_slack()[low].m_slack, slack);
    // The state keeps the skip and its threshold for the report.
    std::vector<bool> skipped(2, false);
    skipped[low] = true;
    EXPECT_EQ(state().skipped_bad_scts(), skipped);
    EXPECT_EQ(state().skipped_bad_sct_threshold(), slack);
}

TEST_F(RtmFlowAlgorithm, AStopWithStaleAtomInformationRunsTheFinalResolution)
{
    // Moves the atom manager has not been told of, and a debug stop.
    state().cumulative_solution()->set_r(node_of(0), 1);
    ASSERT_FALSE(flow().is_atom_info_current());
    SCOPED_OPTION<RTM_CFG_INT> stop(CFG::RTM_STOP_AFTER_ITERATION, 0);
    const std::string error =
        internal_error_text([&] { flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false); });
    EXPECT_TRUE(debug_logged_in_order({"Stopping after global iteration 0",
                                       "Atom information is stale; running the final resolution",
                                       "Maximum r is 1. Minimum r is 0", "Step 1: undo all the moves"}));
    // Undoing converts both slots; the move was never in the netlists and
    // cannot be made there, so re-applying it finds no register to move.
    EXPECT_TRUE(debug_logged_in_order({"rtm_netlist_drix_convert_no_tdb_re: done",
                                       "Step 2: re-apply the original cumulative solution from scratch"}));
    EXPECT_EQ(error, "node_id 1 remote_node_id 7");
}

// A single move that the basic and architecture constraints allow, made in
// the netlists without atom information, then a stop that runs the final
// resolution: on the default timing model, and on one whose last clock hops
// differ between flip-flop and routing-register sites (the move puts a
// register into a routing-register site clocked through a flip-flop's leaf).
TEST(RtmFlowAlgorithmMoves, AMoveInTheNetlistsRunsThroughTheFinalResolutionWithUnchangedTiming)
{
    const std::array<int, 4> ff_last = {31, 23, 35, 21};
    const int drix_extra = 30;
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "last clock hops" : "default model");
        SCOPED_OPTION<RTM_CFG_BOOL> flow_retimer(CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false);
        SCOPED_OPTION<RTM_CFG_BOOL> setup_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false);
        RTM_TEST_FLOW_RUN run(s_rtm_test_two_clocks_blif, [&](DESIGN& d) {
            if (!split) return;
            for (DESIGN_CORNER_TIMING& c : d.corners) {
                c.clock_last_hop = ff_last;
                for (size_t k = 0; k < 4; ++k) c.clock_last_hop_drix[k] = ff_last[k] + drix_extra;
            }
        });
        run.state().set_flow_retimer_options();
        run.flow().initialize_flow_settings();
        auto wc = [&] {
            RTM_SLACK_VEC v;
            run.state().timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(v);
            return v.get_string();
        };

        const RTM_RETIMING_SOLUTION move = l_first_legal_move(run);
        ASSERT_FALSE(move.is_zero());
        // Applied, then analysed as the loop would.
        EXPECT_EQ(run.flow().call_one_iteration_resolution(move, false, false, false).status, RTM_RESOLUTION_SUCCESS);
        run.flow().perform_post_rebuild_timing_analysis();
        const std::string moved = wc();

        msg_clear_records();
        SCOPED_OPTION<RTM_CFG_INT> stop(CFG::RTM_STOP_AFTER_ITERATION, 0);
        EXPECT_TRUE(run.flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
        EXPECT_TRUE(debug_logged_in_order({"Atom information is stale; running the final resolution",
                                           "Step 1: undo all the moves",
                                           "Step 2: re-apply the original cumulative solution from scratch",
                                           "RTM_TDC_ANALYSIS::perform_timing_analysis() was successful."}));
        EXPECT_FALSE(rtm_logged_containing("Unexpected difference between before and after slacks"));
        EXPECT_EQ(wc(), moved);

        // Every register's clock input edge carries its hop's delays, and a
        // register clocked through another one's leaf hop (the new one) has
        // that one's clock arrival plus the difference of their last hops.
        const TDB_NETLIST& tdb = *run.state().tdb_netlist();
        const STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
        ASSERT_NE(engine, nullptr);
        auto clock_input = [](const TDB_NODE* reg) -> const TDB_EDGE* {
            if (reg->begin_clock_edges() == TDB_NODE::end_edges()) return nullptr;
            const TDB_NODE* clk = (*reg->begin_clock_edges())->get_src_node();
            return clk == nullptr || clk->fanin_edges_empty() ? nullptr : *clk->begin_fanin();
        };
        auto arrivals = [&](const TDB_NODE* reg, int extra) {
            std::vector<std::pair<int, int>> out;
            for (const TDB_CORNER* corner : run.state().corner_mgr()->get_corners())
                for (const STA_REG_CLOCK& c : engine->get_register_clocks(reg->get_id(), corner))
                    out.emplace_back(c.late + extra, c.early + extra);
            return out;
        };
        int checked = 0, borrowed = 0;
        for (int id = 0; id < tdb.get_node_count(); ++id) {
            const TDB_NODE* reg = tdb.get_node(id);
            if (reg == nullptr || !reg->is_reg()) continue;
            const TDB_EDGE* input = clock_input(reg);
            const int hop = input == nullptr ? KGL::INVALID_ID : tdb.get_re_hop_for_ic_edge(input);
            if (hop == KGL::INVALID_ID) continue;
            EXPECT_TRUE(run.state().tdb_netlist_mgr()->compare_clock_delays_to_re_hop_delays(input, hop))
                << reg->get_name();
            ++checked;
            const TDB_NODE* pin =
                tdb.get_tdb_node_from_iterm(tdb.get_re_hop_manager().get_sink_iterm_for_leaf_hop(hop));
            ASSERT_NE(pin, nullptr) << reg->get_name();
            const TDB_NODE* owner = (*pin->begin_fanout())->get_dst_node();
            if (owner == reg) continue;
            EXPECT_FALSE(arrivals(reg, 0).empty()) << reg->get_name();
            EXPECT_EQ(arrivals(reg, 0), arrivals(owner, split ? drix_extra : 0))
                << reg->get_name() << " " << owner->get_name();
            ++borrowed;
        }
        EXPECT_GE(checked, 4);
        EXPECT_EQ(borrowed, 1);
    }
}

// A round answers each slot's keeper from what it recorded: before a move,
// after it and after taking it back (conversions change keepers between the
// rounds), every edge's answer is the keeper its slot gives, and a second
// lookup gives the same.
TEST(RtmFlowAlgorithmMoves, ARoundsKeepersAreTheSlotsKeepersAcrossAConversion)
{
    SCOPED_OPTION<RTM_CFG_BOOL> flow_retimer(CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false);
    RTM_TEST_FLOW_RUN run;
    run.state().set_flow_retimer_options();
    run.flow().initialize_flow_settings();
    RTM_RESOLUTION& resolution = *run.state().resolution();
    const RTM_DUAL_GRAPH& dual = *run.state().dual_graph();
    const RTM_RETIMING_SOLUTION zero(run.state().dual_graph());
    // The keepers a round answers, each checked against its slot's.
    auto round_keepers = [&] {
        std::vector<int> ids;
        resolution.initialize_for_new_round(&zero, run.state().cumulative_solution(), false, false);
        for (unsigned int e = 0; e < dual.get_num_edges(); ++e) {
            const RNL_NODE_P keeper = resolution.get_keeper_node_from_rdg_edge_id(e);
            EXPECT_TRUE(keeper == resolution.keeper_site_of_edge(e)) << "edge " << e;
            EXPECT_TRUE(resolution.get_keeper_node_from_rdg_edge_id(e) == keeper) << "edge " << e;
            ids.push_back(keeper.get_id());
        }
        resolution.finalize_for_new_round();
        return ids;
    };
    const std::vector<int> before = round_keepers();

    // The move gives a slot a register (a new keeper); taking it back
    // leaves that slot empty, with its site as keeper again.
    RTM_RETIMING_SOLUTION move = l_first_legal_move(run);
    ASSERT_FALSE(move.is_zero());
    ASSERT_EQ(run.flow().call_one_iteration_resolution(move, false, false, false).status, RTM_RESOLUTION_SUCCESS);
    const std::vector<int> moved = round_keepers();
    EXPECT_NE(moved, before);
    move.negate();
    ASSERT_EQ(run.flow().call_one_iteration_resolution(move, false, false, false).status, RTM_RESOLUTION_SUCCESS);
    EXPECT_EQ(round_keepers(), before);
}

TEST_F(RtmFlowAlgorithm, TheIterationCapIsAnInternalError)
{
    SCOPED_OPTION<RTM_CFG_INT> cap(CFG::RTM_MAX_NON_SHC_ITERATIONS, 0);
    EXPECT_EQ(internal_error_text([&] { flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false); }),
              "m_iteration <= RTM_CFG::RTM_MAX_NON_SHC_ITERATIONS");
}

// Developer assertions are switched once per process: a test of its own.
TEST_F(RtmFlowAlgorithm, WithDeveloperAssertionsOffTheIterationCapEndsTheLoop)
{
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    SCOPED_OPTION<RTM_CFG_INT> cap(CFG::RTM_MAX_NON_SHC_ITERATIONS, 0);
    EXPECT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    EXPECT_TRUE(rtm_logged_containing("exceeds RTM_MAX_NON_SHC_ITERATIONS (0)"));
    EXPECT_TRUE(rtm_logged("Maximum r is 0. Minimum r is 0"));
}

TEST_F(RtmFlowAlgorithm, AnInfeasibleGraphEndsTheRetryLoopWithItsExplanation)
{
    basic_cycle();
    flow().incremental_solution() = RTM_RETIMING_SOLUTION(state().dual_graph());
    RTM_SLACK_VEC low = wc();
    low.subtract_abs_slack(1024);
    RTM_SLACK_VEC high = wc();
    RTM_SLACK_VEC epsilon = wc();
    epsilon.set_abs_slacks(2);
    RTM_RESOLUTION_RESULT_INFO info;
    bool fatal = true;
    bool non_fatal = true;
    msg_clear_records();
    EXPECT_FALSE(flow().single_retime_plus_resolution_loop(low, high, epsilon, info, fatal, non_fatal));
    EXPECT_FALSE(fatal);
    // The solver's "no valid solution" is the loop's non-fatal flag.
    EXPECT_TRUE(non_fatal);
    EXPECT_TRUE(debug_logged_in_order({"No possible valid solution to current netlist",
                                       "Could not find solution for the netlist; guess we're done"}));
    // Nothing moved in the whole run: the user hears of it.
    EXPECT_EQ(l_posted_ids(), (std::vector<unsigned int>{18914}));

    // With moves made earlier the run ends quietly.
    msg_clear_records();
    state().cumulative_solution()->set_r(node_of(1), 1);
    EXPECT_FALSE(flow().single_retime_plus_resolution_loop(low, high, epsilon, info, fatal, non_fatal));
    EXPECT_TRUE(l_posted_ids().empty());
    state().cumulative_solution()->set_zero();

    // An illegal netlist whose depop check failed is a fatal repopulation
    // failure.
    RBF_EDGE* e = nullptr;
    graph().add_non_timing_constraint_edge(node_of(1), node_of(1, 1), -1, RBF_EDGE::ARCHITECTURAL, RBF_EDGE::INVALID_ID,
                                           RBF_EDGE::INVALID_ID, &e, {});
    flow().first_time_clear_legality_flags();
    flow().check_legality();
    ASSERT_TRUE(flow().need_post_legalization_check());
    msg_clear_records();
    EXPECT_FALSE(flow().single_retime_plus_resolution_loop(low, high, epsilon, info, fatal, non_fatal));
    EXPECT_TRUE(fatal);
    EXPECT_TRUE(debug_logged_in_order(
        {"Could not find legal solution for the netlist: depop NOT OK hold NOT OK pulsegen NOT OK power-up NOT OK",
         "Fatal repopulation failure"}));
    EXPECT_EQ(l_posted_ids(), (std::vector<unsigned int>{18139}));

    // The algorithm stops on it with false and skips the after-loop work.
    msg_clear_records();
    EXPECT_FALSE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    EXPECT_TRUE(rtm_logged("Hit fatal error running single retime"));
    EXPECT_FALSE(rtm_logged_containing("Maximum r is"));
}

// "rtm_ie_if_no_moves" is read once per process: a test of its own.
TEST_F(RtmFlowAlgorithm, TheNoMovesAidReportsTheLimitingCycles)
{
    cfg_set_value("rtm_ie_if_no_moves", "on");
    basic_cycle();
    flow().incremental_solution() = RTM_RETIMING_SOLUTION(state().dual_graph());
    RTM_SLACK_VEC low = wc();
    low.subtract_abs_slack(1024);
    RTM_SLACK_VEC high = wc();
    RTM_SLACK_VEC epsilon = wc();
    epsilon.set_abs_slacks(2);
    RTM_RESOLUTION_RESULT_INFO info;
    bool fatal = true;
    bool non_fatal = true;
    msg_clear_records();
    // The solve's cycle goes to the internal negative-cycle table of the
    // retiming folder before the developer assertion stops the run.
    EXPECT_EQ(rtm_internal_error(
                  [&] { flow().single_retime_plus_resolution_loop(low, high, epsilon, info, fatal, non_fatal); }),
              "The Tesso-Retimer did not perform any retiming moves. No retiming solution for the current netlist.");
    EXPECT_EQ(l_posted_ids(), (std::vector<unsigned int>{18914}));
    RTM_REPORT_ACCESSOR accessor(session().facade().get_revision_name(), false);
    const RDB_OBJECT* table =
        accessor.get_rtm_folder()->find_object(RTM_REPORT_STRINGS::TBL_INTERNAL_NEGATIVE_CYCLE_NAME);
    ASSERT_NE(table, nullptr);
    EXPECT_GT(static_cast<const RDB_TABLE_OBJECT*>(table)->get_row_count(), 1u);
}

TEST_F(RtmFlowAlgorithm, EarlyRetimingWithoutAnalysisSkipsTheSolve)
{
    state().set_early_rtm(true);
    EXPECT_TRUE(flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    state().set_early_rtm(false);
    EXPECT_TRUE(debug_logged_in_order({"Skipped BF in the early retimer",
                                       "current solution is zero. That means we can't improve the circuit given the "
                                       "existing constraints.",
                                       "Hit non-fatal error running single retime"}));
    // A non-fatal stop skips the work after the loop.
    EXPECT_FALSE(rtm_logged_containing("Maximum r is"));
}

TEST_F(RtmFlowAlgorithm, PerTransferSolveDisablesCleanTransfersAndKeepsTheWindowShape)
{
    SCOPED_OPTION<RTM_CFG_BOOL> per_sct(CFG::RTM_BF_PARALLEL_PER_SUPER_CT, true);
    graph().dirty_super_cts().set();
    graph().dirty_super_cts().set(1, false);
    RTM_SLACK_VEC low = wc();
    low.subtract_abs_slack(1024);
    const RTM_SLACK_VEC low_before = low;
    RTM_SLACK_VEC high = state().compute_initial_high_slack(wc());
    high = RTM_SLACK_VEC::element_wise_max(wc(), high);
    const RTM_SLACK_VEC high_before = high;
    RTM_SLACK_VEC epsilon = wc();
    epsilon.set_abs_slacks(2);
    RTM_RETIMING_SOLUTION solution(state().dual_graph());
    std::vector<std::vector<unsigned long>> cycles;
    bool no_valid = true;
    flow().run_single_iteration_of_retiming_algorithm(low, high, epsilon, solution, cycles, no_valid);
    EXPECT_TRUE(rtm_logged("SCT 1 is not dirty, so disabling"));
    EXPECT_FALSE(rtm_logged("SCT 0 is not dirty, so disabling"));
    EXPECT_FALSE(no_valid);
    // The clean transfer keeps its bounds.
    EXPECT_EQ(low[1].m_slack, low_before[1].m_slack);
    EXPECT_EQ(high[1].m_slack, high_before[1].m_slack);
    // epsilon has low's flags, so the next pass compares like with like.
    for (size_t s = 0; s < low.size(); ++s) EXPECT_EQ(epsilon.is_ct_enabled(s), low.is_ct_enabled(s));
    EXPECT_TRUE(low <= high);
}

TEST_F(RtmFlowAlgorithm, ResolutionServices)
{
    RTM_RETIMING_SOLUTION& cumulative = *state().cumulative_solution();
    // A zero increment is accepted and moves nothing.
    flow().incremental_solution() = RTM_RETIMING_SOLUTION(state().dual_graph());
    RTM_RESOLUTION_RESULT_INFO info;
    info.status = RTM_RESOLUTION_RETRY;
    EXPECT_TRUE(flow().perform_intermediate_resolution(info));
    EXPECT_EQ(info.status, RTM_RESOLUTION_SUCCESS);
    EXPECT_EQ(info.moved, 0u);

    // The final resolution only logs why it is skipped.
    RTM_RETIMING_SOLUTION work(state().dual_graph());
    info.status = RTM_RESOLUTION_RETRY;
    flow().apply_final_resolution(info, work);
    EXPECT_TRUE(rtm_logged("Final cumulative resolution was skipped because resolution failed."));
    info.status = RTM_RESOLUTION_SUCCESS;
    flow().apply_final_resolution_and_check_timing(info);
    EXPECT_TRUE(debug_logged_in_order(
        {"Maximum r is 0. Minimum r is 0", "Final cumulative resolution was skipped because of zero solution!"}));
    EXPECT_FALSE(rtm_logged_containing("Unexpected difference between before and after slacks"));

    // Undoing from scratch takes back only the whole cumulative solution;
    // the caller's solution comes back unchanged either way.
    SCOPED_OPTION<RTM_CFG_BOOL> scratch(CFG::RTM_UNDO_RESOLUTION_FROM_SCRATCH, true);
    cumulative.set_r(node_of(0), 1);
    cumulative.set_r(node_of(1), 1);
    RTM_RETIMING_SOLUTION part(state().dual_graph());
    part.set_r(node_of(0), 1);
    const RTM_RETIMING_SOLUTION part_before = part;
    const RTM_RETIMING_SOLUTION cumulative_before = cumulative;
    EXPECT_EQ(internal_error_text([&] { flow().undo_solution(part); }),
              "m_flow_state->cumulative_solution()->is_zero()");
    EXPECT_EQ(part, part_before);
    EXPECT_EQ(cumulative, cumulative_before);
    cumulative.set_zero();
}

TEST(RtmFlowAlgorithmDefaults, WithTheFlowRetimerTheRunEndsLegalOnEveryExample)
{
    for (const char* name : {"s27", "s298", "s1196", "s5378"}) {
        const std::string text = l_example_text(name);
        RTM_TEST_FLOW_RUN run(text.c_str());
        run.flow().initialize_flow_settings();
        RTM_SLACK_VEC before;
        run.state().timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(before);
        EXPECT_TRUE(run.flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false)) << name;
        EXPECT_TRUE(debug_logged_in_order({"Running parallel per-sct min-cost solver", "Done parallel flow retimer; ",
                                           "Minimized setup for the first time in flow retimer",
                                           "Retiming limit is reached and legal, so we are all done"}))
            << name;
        EXPECT_TRUE(run.flow().is_netlist_fully_legal()) << name;
        EXPECT_TRUE(run.flow().wc_slack() >= before) << name;
    }
}

TEST(RtmFlowAlgorithmDefaults, OneThreadAndAllCoresGiveTheSameResult)
{
    struct RESULT
    {
        std::vector<int> cumulative;
        std::vector<int> hold_per_sct;
        std::vector<int> stopped;
        std::string wc;
    };
    const auto run_with = [](size_t threads) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const std::string text = l_example_text("s5378");
        RTM_TEST_FLOW_RUN run(text.c_str());
        run.flow().initialize_flow_settings();
        EXPECT_TRUE(run.flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
        return RESULT{run.state().cumulative_solution()->get_r_vector(), run.state().num_hold_violations_per_sct(),
                      run.state().rtm_stopped_early(), run.flow().wc_slack().get_string()};
    };
    const RESULT one = run_with(1);
    const RESULT all = run_with(std::max(2u, std::thread::hardware_concurrency()));
    EXPECT_EQ(one.cumulative, all.cumulative);
    EXPECT_EQ(one.hold_per_sct, all.hold_per_sct);
    EXPECT_EQ(one.stopped, all.stopped);
    EXPECT_EQ(one.wc, all.wc);
}

TEST(RtmFlowAlgorithmExamples, RunsToTheEndOnTheBundledExamplesAndNeverLosesSlack)
{
    for (const char* name : {"s27", "s298", "s1196", "s5378"}) {
        // No absolute target: every transfer is pushed as far as it goes.
        cfg_set_value("RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER", "off");
        cfg_set_value("RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER", "off");
        cfg_set_value("RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER", "off");
        const std::string text = l_example_text(name);
        RTM_TEST_FLOW_RUN run(text.c_str());
        run.state().set_flow_retimer_options();
        run.flow().initialize_flow_settings();
        RTM_SLACK_VEC before;
        run.state().timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(before);
        EXPECT_TRUE(run.flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false)) << name;
        EXPECT_TRUE(rtm_logged("Retiming limit is reached and legal, so we are all done")) << name;
        EXPECT_TRUE(run.flow().is_netlist_fully_legal()) << name;
        EXPECT_TRUE(run.flow().wc_slack() >= before) << name;
        EXPECT_EQ(run.flow().original_wc_slack().get_string(), before.get_string()) << name;
    }
}

}  // namespace
