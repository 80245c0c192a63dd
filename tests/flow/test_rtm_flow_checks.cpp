// The algorithm's legality and cost checks, hold collection, the pessimism
// handling of the bounds and the sanity solve, on a post-fit run state of a
// two-clock design; and the fmax comparison of the run-state build.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// Drives the flow's legality, cost, hold-collection and solve checks on a run state that gtest
// builds afresh for each test, so edges and flags planted in one test do not reach the next. A
// test sets the inputs through the flow's setters, plants constraint edges with edge() between
// nodes from node_of(), runs one check, and compares flags, log lines and counters. Counters are
// read before the check and compared as differences. Log records accumulate, so tests clear them
// where an exact list or an absent line matters.
class RtmFlowChecks : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // The two clock domains routed without input mux sites: the cases
    // name the nodes and the slots of such blocks.
    RtmFlowChecks() : RTM_TEST_FLOW_RUN(s_rtm_test_two_clocks_blif, rtm_test_no_input_mux_sites()) {}
    RTM_CONSTRAINT_GRAPH& graph() { return *state().constraint_graph(); }
    // A dual-graph node of the super clock transfer other than the host.
    uint32_t node_of(unsigned int sct, size_t nth = 0)
    {
        // The host is skipped before nth is touched, because the && short-circuits: nth counts the
        // other nodes alone. With nth = 1 the first such node lowers it to 0 and the second is
        // returned. Running out records a non-fatal failure and returns 0, so the caller goes on
        // with node 0.
        const uint32_t host = state().dual_graph()->get_host_node_id();
        for (uint32_t n : graph().get_rdg_nodes_for_super_ct(sct))
            if (n != host && nth-- == 0) return n;
        ADD_FAILURE() << "too few nodes in " << sct;
        return 0;
    }
    // Plants a constraint edge with no ids attached; hold types must go through their own add
    // call. The cases use weight -1 for a constraint that the present solution fails. A null edge
    // is recorded as a failure but still returned, so callers do not stop here.
    RBF_EDGE* edge(uint32_t u, uint32_t v, int w, RBF_EDGE::EDGE_TYPE type)
    {
        RBF_EDGE* e = nullptr;
        if (RBF_EDGE::is_hold(type))
            graph().add_hold_constraint_edge(u, v, w, type, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &e, 0, 0);
        else
            graph().add_non_timing_constraint_edge(u, v, w, type, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &e, {});
        EXPECT_NE(e, nullptr);
        return e;
    }
    // The legality flags after a check at the limit, starting from all
    // clear but depop.
    std::vector<bool> check_at_limit()
    {
        // The first-time clear has to come before the flags are set, as it also drops depop
        // legality, which is then put back to true. Clearing the records last lets the caller's
        // log assertions see this one check. The result is indexed 0 depop, 1 hold, 2 clock count,
        // 3 initial condition, and the tests rely on those positions.
        flow().first_time_clear_legality_flags();
        flow().set_legality_flags(true, false, false, false);
        flow().set_retiming_limit_reached(true);
        msg_clear_records();
        flow().check_legality();
        return {flow().is_depop_legal(), flow().is_hold_legal(), flow().is_clock_count_legal(),
                flow().is_initial_condition_legal()};
    }
};

TEST_F(RtmFlowChecks, BeforeTheLimitOnlyDepopLegalityIsTracked)
{
    edge(node_of(0), node_of(0, 1), -1, RBF_EDGE::ARCHITECTURAL);
    // The flags start in a mixed pattern so that an untouched flag can be told from a rewritten
    // one: hold and initial condition must stay true and clock count false, while the failing
    // architectural edge keeps depop false.
    flow().set_legality_flags(false, true, false, true);
    flow().set_retiming_limit_reached(false);
    flow().check_legality();
    EXPECT_FALSE(flow().is_depop_legal());
    EXPECT_TRUE(flow().need_post_legalization_check());
    EXPECT_TRUE(flow().is_hold_legal());
    EXPECT_FALSE(flow().is_clock_count_legal());
    EXPECT_TRUE(flow().is_initial_condition_legal());
    EXPECT_TRUE(rtm_logged("Doing repop"));
    EXPECT_FALSE(rtm_logged("Checking legality"));

    // The post-legalization check insists on satisfied constraints.
    EXPECT_EQ(internal_error_text([&] { flow().done_legalizing(); }), "are_architectural_constraints_satisfied()");
}

TEST_F(RtmFlowChecks, DepopLegalityOnceEstablishedStaysUntilCleared)
{
    // Depop starts false and no failing edge has been planted, so the check itself has to
    // establish it.
    flow().set_legality_flags(false, false, false, false);
    flow().check_legality();
    EXPECT_TRUE(flow().is_depop_legal());
    EXPECT_FALSE(flow().need_post_legalization_check());
    // This edge would make depop illegal if it were evaluated again. The next check leaves the
    // flag true, and the same edge turns it false once the first-time clear has dropped the
    // established result.
    edge(node_of(1), node_of(1, 1), -1, RBF_EDGE::BASIC);
    flow().check_legality();
    EXPECT_TRUE(flow().is_depop_legal());
    flow().first_time_clear_legality_flags();
    flow().check_legality();
    EXPECT_FALSE(flow().is_depop_legal());
    {
        // With netlist legality checking off, the first-time clear keeps depop true and still
        // drops the other three flags. The block ends the option's scope before the plain clear is
        // tried below.
        SCOPED_OPTION legality(CFG::RTM_CHECK_NETLIST_LEGALITY, false);
        flow().set_legality_flags(true, true, true, true);
        flow().first_time_clear_legality_flags();
        EXPECT_TRUE(flow().is_depop_legal());
        EXPECT_FALSE(flow().is_hold_legal() || flow().is_clock_count_legal() || flow().is_initial_condition_legal());
    }
    flow().set_legality_flags(true, true, true, true);
    // Unlike the first-time clear under the default options, the plain clear keeps depop. That is
    // why the dump below lists three reasons and none for depop; the records are cleared first
    // because the comparison covers the whole list of lines.
    flow().clear_legality_flags();
    EXPECT_TRUE(flow().is_depop_legal());
    EXPECT_FALSE(flow().is_netlist_fully_legal());
    msg_clear_records();
    flow().dump_netlist_legality_status();
    EXPECT_EQ(rtm_channel_lines(), (std::vector<std::string>{"Illegality reason: Not hold legal",
                                                             "Illegality reason: Not netlist clock count legal",
                                                             "Illegality reason: Not initial condition legal"}));
}

TEST_F(RtmFlowChecks, InitialConditionsNeedAResolutionPassOnlyForANonZeroSolution)
{
    SCOPED_OPTION relax(CFG::RTM_RELAX_HOLD_CONSTRAINTS, true);
    // The cumulative solution is still all zero here, so there is nothing to undo and the flag is
    // granted without a resolution pass.
    EXPECT_TRUE(check_at_limit()[3]);
    EXPECT_TRUE(rtm_logged("Checking legality"));

    // One node with a retiming value of 1 makes the solution non-zero, which is enough to start
    // the pass.
    state().cumulative_solution()->set_r(node_of(0), 1);
    const int64_t calls = rtm_int_stat("Number of power-up legality calls");
    // Undoing the solution resolves and converts (both registers stay
    // registers, one keeping its clock hop, one taking the other's); the
    // move was never in the netlists and cannot be made there, so the pass
    // that re-applies it finds no register to move.
    EXPECT_EQ(internal_error_text([&] { check_at_limit(); }), "node_id 1 remote_node_id 7");
    EXPECT_TRUE(
        debug_logged_in_order({"rtm_netlist_drix_convert_no_tdb_re: done",
                               "Re-apply the cumulative retiming solution with intial condition computation."}));
    // The call is counted although the pass ended in an internal error, so the counter records
    // attempts, not successes.
    EXPECT_EQ(rtm_int_stat("Number of power-up legality calls"), calls + 1);

    // With initial conditions switched off, the flag comes back true even after the failed pass
    // above.
    SCOPED_OPTION off(CFG::RTM_ENABLE_INITIAL_CONDITION, false);
    EXPECT_TRUE(check_at_limit()[3]);
}

TEST_F(RtmFlowChecks, ClockCountLegality)
{
    // Relaxed hold constraints make the hold part legal without a collection, so the rows differ
    // in the clock count inputs alone.
    SCOPED_OPTION relax(CFG::RTM_RELAX_HOLD_CONSTRAINTS, true);
    struct CASE
    {
        bool restrictions;
        bool t10;
        bool early;
        const char* line;
        bool legal;
    };
    // The rows all end legal but get there differently: the feature off, an early run, a device
    // without support, and a real count without overuse. The log line and the call counter tell
    // them apart, and a null line means that no message is checked.
    for (const CASE& c :
         {CASE{false, true, false, nullptr, true}, CASE{true, true, true, nullptr, true},
          CASE{true, false, false, "Clock count restrictions is enabled, but not for this device", true},
          CASE{true, true, false, "CLOCK_COUNT: no overuse", true}}) {
        SCOPED_OPTION restrictions(CFG::RTM_ENABLE_CLOCK_COUNT_RESTRICTIONS, c.restrictions);
        SCOPED_OPTION t10(CFG::RTM_ENABLE_CLOCK_COUNT_RESTRICTIONS_T10, c.t10);
        state().set_early_rtm(c.early);
        const int64_t calls = rtm_int_stat("Number of clock legality calls");
        EXPECT_EQ(check_at_limit()[2], c.legal) << c.line;
        // Put back at once, since the run state is shared by all rows and a later row would
        // otherwise run as an early one.
        state().set_early_rtm(false);
        if (c.line != nullptr) {
            EXPECT_TRUE(rtm_logged(c.line)) << c.line;
        }
        EXPECT_FALSE(rtm_logged_containing("CLOCK_COUNT: detected overuse"));
        // The count is made only when both options are on and the run is not early. The third row
        // (true, false, false) logs its message, yet the counter must not move.
        const bool asked = c.restrictions && c.t10 && !c.early;
        EXPECT_EQ(rtm_int_stat("Number of clock legality calls"), calls + (asked ? 1 : 0)) << c.line;
    }
}

TEST_F(RtmFlowChecks, HoldLegality)
{
    struct CASE
    {
        const char* what;
        bool relax;
        bool collected;
        unsigned int new_constraints;
        bool failing_edge;
        const char* line;
        bool legal;
    };
    // The relaxed row carries 5 new constraints and a failing edge, and is legal all the same. For
    // the others a collection must have been attempted, have added nothing and have left no
    // failing edge. The row without a collection shows that a count of 0 is no proof by itself.
    for (const CASE& c : {
             CASE{"relaxed", true, false, 5, true, nullptr, true},
             CASE{"not collected", false, false, 0, false, "Didn't attempt to collect hold constraints last iteration",
                  false},
             CASE{"new constraints", false, true, 4, false, "HOLD: Added 4 hold constraints; trying again", false},
             CASE{"failing left", false, true, 0, true, "HOLD: still have failing 1 hold / 0 arch constraints", false},
             CASE{"none left", false, true, 0, false, "HOLD: no failing hold/arch constraints", true},
         }) {
        SCOPED_OPTION relax(CFG::RTM_RELAX_HOLD_CONSTRAINTS, c.relax);
        RBF_EDGE* failing = c.failing_edge ? edge(node_of(0), node_of(0, 1), -1, RBF_EDGE::DYNAMIC_HOLD) : nullptr;
        flow().set_hold_collected_this_iteration(c.collected);
        flow().set_num_new_hold_constraints(c.new_constraints);
        const int64_t failures = rtm_int_stat("Number of dynamic hold constraint call failures");
        const std::vector<bool> flags = check_at_limit();
        EXPECT_EQ(flags[1], c.legal) << c.what;
        // Hold is the one flag that can fail in these rows, so the need for a post-legalization
        // check must be its exact opposite.
        EXPECT_EQ(flow().need_post_legalization_check(), !c.legal) << c.what;
        if (c.line != nullptr) {
            EXPECT_TRUE(rtm_logged(c.line)) << c.what;
        }
        // A failure is counted when new constraints turned up and hold is not relaxed: the row
        // with 4 raises the counter by 1, the relaxed row with 5 does not.
        EXPECT_EQ(rtm_int_stat("Number of dynamic hold constraint call failures"),
                  failures + (c.new_constraints != 0 && !c.relax ? 1 : 0))
            << c.what;
        // The graph outlives the row. Left enabled, the relaxed row's edge would turn the later
        // "failing 1 hold" message into 2, and the last row would no longer be legal.
        if (failing != nullptr) graph().disable_constraint(failing);
    }
}

TEST_F(RtmFlowChecks, HoldCostIsOkayByDefaultAndSetupCostWaitsForTheFlowRetimer)
{
    SCOPED_OPTION setup_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, true);
    // The first argument is the setup cost and the second the hold cost. Both are marked as not
    // minimised, yet hold passes, so setup alone holds back the netlist cost.
    flow().set_cost_minimized(false, false);
    EXPECT_TRUE(flow().is_hold_cost_okay(false));
    EXPECT_FALSE(flow().is_setup_cost_okay(false));
    EXPECT_FALSE(flow().is_netlist_cost_okay(false));
    flow().dump_netlist_cost_status();
    EXPECT_TRUE(rtm_logged("Cost reason: Setup cost not fully optimized"));
    EXPECT_FALSE(rtm_logged_containing("Cost reason: Hold"));
    flow().set_cost_minimized(true, false);
    EXPECT_TRUE(flow().is_netlist_cost_okay(false));
    // With setup cost minimisation switched off there is nothing to wait for, so the unminimised
    // setup cost counts as okay.
    SCOPED_OPTION no_setup_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false);
    flow().set_cost_minimized(false, false);
    EXPECT_TRUE(flow().is_setup_cost_okay(true));
}

TEST_F(RtmFlowChecks, HoldCostCutoff)
{
    SCOPED_OPTION relax(CFG::RTM_RELAX_HOLD_CONSTRAINTS, true);
    state().set_flow_retimer_options();
    // A fatal assertion, so that the table below does not run at all unless the flow retimer is
    // on.
    ASSERT_TRUE(state().is_flow_retimer_enabled());
    struct CASE
    {
        bool early_termination;
        unsigned int new_constraints;
        int64_t known;
        bool ok;
    };
    // With early termination, 135 new constraints pass even with no known violations. From 136 on,
    // the known count matters: 136 against 400 is 34 % and passes, 136 against 340 is 40 % and
    // does not. Without early termination a single new constraint fails, even against 1000 known
    // ones.
    for (const CASE& c : {CASE{true, 135, 0, true}, CASE{true, 136, 400, true}, CASE{true, 136, 340, false},
                          CASE{true, 136, 0, false}, CASE{false, 0, 0, true}, CASE{false, 1, 1000, false}}) {
        SCOPED_OPTION termination(CFG::RTM_EARLY_TERMINATION, c.early_termination);
        // Both costs are marked minimised and the collection as done, so the two counts alone
        // decide the row.
        flow().set_cost_minimized(true, true);
        flow().set_hold_collected_this_iteration(true);
        flow().set_num_new_hold_constraints(c.new_constraints);
        flow().set_num_hold_violations(c.known);
        EXPECT_EQ(flow().is_hold_cost_okay(false), c.ok) << c.new_constraints << "/" << c.known;
    }
    // Not minimised yet, or nothing collected: not okay.
    flow().set_num_new_hold_constraints(0);
    flow().set_cost_minimized(true, false);
    EXPECT_FALSE(flow().is_hold_cost_okay(false));
    flow().set_cost_minimized(true, true);
    flow().set_hold_collected_this_iteration(false);
    EXPECT_FALSE(flow().is_hold_cost_okay(true));
    EXPECT_TRUE(
        rtm_logged("Didn't attempt to collect any hold constraints last iteration; considering hold cost not ok"));
}

TEST_F(RtmFlowChecks, CostMinimisationIsSwitchedOnAtTheLimit)
{
    SCOPED_OPTION relax(CFG::RTM_RELAX_HOLD_CONSTRAINTS, true);
    SCOPED_OPTION setup_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, true);
    SCOPED_OPTION delay_hold(CFG::RTM_DELAY_MINIMIZE_HOLD_COST_UNTIL_FMAX_REACHED, true);
    SCOPED_OPTION delay_setup(CFG::RTM_DELAY_MINIMIZE_SETUP_COST_UNTIL_FMAX_REACHED, true);
    // The arguments are setup first, then hold. Both start off, and before the limit check_cost()
    // must leave them off and log nothing but its opening line.
    flow().set_cost_minimization_enabled(false, false);
    flow().set_retiming_limit_reached(false);
    flow().check_cost();
    EXPECT_EQ(rtm_channel_lines(), std::vector<std::string>{"Checking cost"});
    EXPECT_FALSE(flow().minimize_hold_cost_enabled() || flow().minimize_setup_cost_enabled());

    flow().set_retiming_limit_reached(true);
    flow().check_cost();
    EXPECT_TRUE(flow().minimize_hold_cost_enabled() && flow().minimize_setup_cost_enabled());
    EXPECT_TRUE(debug_logged_in_order({"Enabling hold-cost minimization", "Enabling setup-cost minimization"}));

    // Switched off without the delay option is a broken state.
    flow().set_cost_minimization_enabled(true, false);
    SCOPED_OPTION no_delay_hold(CFG::RTM_DELAY_MINIMIZE_HOLD_COST_UNTIL_FMAX_REACHED, false);
    EXPECT_EQ(internal_error_text([&] { flow().check_cost(); }),
              "RTM_CFG::RTM_DELAY_MINIMIZE_HOLD_COST_UNTIL_FMAX_REACHED");
    // The mirror case: hold is on, so its delay option, still off, no longer matters, and the
    // disabled setup cost is what trips the check.
    flow().set_cost_minimization_enabled(false, true);
    SCOPED_OPTION no_delay_setup(CFG::RTM_DELAY_MINIMIZE_SETUP_COST_UNTIL_FMAX_REACHED, false);
    EXPECT_EQ(internal_error_text([&] { flow().check_cost(); }),
              "RTM_CFG::RTM_DELAY_MINIMIZE_SETUP_COST_UNTIL_FMAX_REACHED");
}

TEST_F(RtmFlowChecks, HoldConstraintsAreCollectedOncePerIteration)
{
    flow().set_hold_collected_this_iteration(false);
    // 77 is a marker that the collection has to overwrite; the count it really finds depends on
    // the design and is read back as n.
    flow().set_num_new_hold_constraints(77);
    flow().set_global_iteration(3);
    const int64_t calls = rtm_int_stat("Number of dynamic hold constraint calls made");
    const int64_t added = rtm_int_stat("Number of dynamic hold constraints added");
    flow().collect_hold_constraints();
    EXPECT_TRUE(flow().hold_collected_this_iteration());
    EXPECT_TRUE(rtm_logged("HOLD: Checking for hold failures (global iter 3)"));
    const unsigned int n = flow().num_new_hold_constraints();
    EXPECT_NE(n, 77u);
    EXPECT_TRUE(rtm_logged("HOLD: Added " + std::to_string(n) + " hold constraints"));
    EXPECT_EQ(rtm_int_stat("Number of dynamic hold constraint calls made"), calls + 1);
    EXPECT_EQ(rtm_int_stat("Number of dynamic hold constraints added"), added + n);

    const uint32_t edges = graph().get_num_edges();
    // The marker 5 has to survive the second call, which together with the unchanged edge count
    // and call counter shows that the call returned before doing any work.
    flow().set_num_new_hold_constraints(5);
    flow().collect_hold_constraints();
    EXPECT_TRUE(rtm_logged("HOLD: already collecting hold constraints this iteration; skipping"));
    EXPECT_EQ(flow().num_new_hold_constraints(), 5u);
    EXPECT_EQ(graph().get_num_edges(), edges);
    EXPECT_EQ(rtm_int_stat("Number of dynamic hold constraint calls made"), calls + 1);
}

TEST_F(RtmFlowChecks, WithoutSimultaneousAnalysisHoldIsCollectedByAHoldPassThenSetupIsRedone)
{
    SCOPED_OPTION separate(CFG::RTM_UNION_SETUP_HOLD, false);
    flow().set_hold_collected_this_iteration(false);
    flow().collect_hold_constraints();
    // The order matters: the hold-only pass supplies the failures to collect, and the setup-only
    // pass comes last so that the timing left behind is for setup again.
    EXPECT_TRUE(debug_logged_in_order({"HOLD: Checking for hold failures", "perform_timing_analysis setup N hold Y",
                                       "HOLD: Added ", "perform_timing_analysis setup Y hold N"}));
    EXPECT_TRUE(flow().hold_collected_this_iteration());
}

TEST_F(RtmFlowChecks, PessimismReopensTheHighBoundOfFlaggedTransfers)
{
    RBF_EDGE* e = nullptr;
    // The edge has slack -500, worse than the current -300, and this flags transfer 0. Transfer 1
    // has no such edge, so its high bound must stay at 50 throughout.
    graph().add_setup_constraint_edge(node_of(0), node_of(0, 1), -1, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID,
                                      RBF_EDGE::INVALID_ID, &e, RTM_SLACK(-500, 1000), 0, {});
    ASSERT_NE(e, nullptr);
    const RTM_SLACK_VEC current(2, RTM_SLACK(-300, 1000));
    RTM_SLACK_VEC low(2, RTM_SLACK(-100, 1000));
    const RTM_SLACK_VEC start(2, RTM_SLACK(50, 1000));

    // No cap: the proposed initial high slack (the absolute target 200).
    RTM_SLACK_VEC high = start;
    // An empty vector means no cap. The high bound of transfer 0 then rises from 50 to 200, and
    // the edge is remembered as pessimistic.
    state().sct_slack_cap() = RTM_SLACK_VEC();
    flow().handle_pessimism(current, low, high);
    EXPECT_EQ(high[0].m_slack, state().compute_initial_high_slack(start)[0].m_slack);
    EXPECT_EQ(high[0].m_slack, 200);
    EXPECT_EQ(high[0].m_relationship, 1000);
    EXPECT_EQ(high[1].m_slack, 50);
    EXPECT_EQ(flow().pessimistic_edge_ids().size(), 1u);

    // A cap decides, never below low; an ILLEGAL_SLACK cap does not count.
    struct CASE
    {
        RTM_SLACK cap;
        int expected;
    };
    // Cap 400 is taken as it is; cap -700 lies below the low bound and is raised to -100; the
    // illegal cap falls back to the 200 of the uncapped case.
    for (const CASE& c :
         {CASE{RTM_SLACK(400, 1000), 400}, CASE{RTM_SLACK(-700, 1000), -100}, CASE{RTM_SLACK::ILLEGAL_SLACK, 200}}) {
        graph().add_setup_constraint_edge(node_of(0, 1), node_of(0), -1, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID,
                                          RBF_EDGE::INVALID_ID, &e, RTM_SLACK(-900, 1000), 0, {});
        e->set_raw_slack(-900, 1000);
        // The cap is set for both transfers, yet transfer 1 keeps its 50: a cap alone does not
        // reopen a bound, the transfer has to be flagged as well.
        state().sct_slack_cap() = RTM_SLACK_VEC(2, c.cap);
        high = start;
        flow().handle_pessimism(current, low, high);
        EXPECT_EQ(high[0].m_slack, c.expected) << c.cap.get_string();
        EXPECT_EQ(high[1].m_slack, 50);
        // Next round: a fresh edge flags the transfer again.
        graph().disable_constraint(e);
    }
    // Nothing flagged leaves high as it was.
    high = start;
    // The -500 edge was never disabled by this test, but it flagged its transfer in the first call
    // and does not do so again. That is also why each row above needs an edge of its own.
    flow().handle_pessimism(current, low, high);
    EXPECT_EQ(high.get_string(), start.get_string());
}

TEST_F(RtmFlowChecks, SanitySolveWithoutTimingTargets)
{
    // The solve is a feasibility probe: neither its success nor its failure may change the
    // cumulative solution, so this copy is compared after both.
    const std::vector<int> before = state().cumulative_solution()->get_r_vector();
    EXPECT_TRUE(flow().run_single_solve_with_infinite_slack());
    EXPECT_TRUE(rtm_logged_containing("clock transfer 0: solve for target "));
    EXPECT_TRUE(rtm_logged_containing("clock transfer 1: solve for target "));
    EXPECT_FALSE(rtm_logged_containing("Solver is illegal"));
    EXPECT_EQ(state().cumulative_solution()->get_r_vector(), before);

    // A cycle of basic constraints of weight -1 around a register slot has
    // no solution whatever the targets; the cycle is analysed.
    const RTM_DUAL_GRAPH& dual = *state().dual_graph();
    const uint32_t host = dual.get_host_node_id();
    bool added = false;
    for (uint32_t id = 0; id < dual.get_num_edges() && !added; ++id) {
        const RDG_EDGE& slot = dual.get_edge(id);
        const uint32_t u = slot.get_src_node_id();
        const uint32_t v = slot.get_dst_node_id();
        // Takes the first slot that holds a register and joins two different nodes, neither of
        // them the host. A self-loop could not form the two-edge cycle.
        if (u == host || v == host || u == v || !slot.get_keeper_node(*state().drix_slot_mgr())) continue;
        RBF_EDGE* e = nullptr;
        // The two edges form a cycle of total weight -2. Adding up both constraints cancels the
        // node values and leaves 0 on one side and -2 on the other, which no solution can meet.
        // Unlike edge(), the calls pass the slot's id.
        graph().add_non_timing_constraint_edge(u, v, -1, RBF_EDGE::BASIC, id, RBF_EDGE::INVALID_ID, &e, {});
        graph().add_non_timing_constraint_edge(v, u, -1, RBF_EDGE::BASIC, id, RBF_EDGE::INVALID_ID, &e, {});
        added = true;
    }
    ASSERT_TRUE(added);
    EXPECT_FALSE(flow().run_single_solve_with_infinite_slack());
    EXPECT_TRUE(debug_logged_in_order({"Solver is illegal even with infinite slack!",
                                       "Negative cycle: ", "*** Negative Cycle Analysis Complete ***"}));
    EXPECT_EQ(state().cumulative_solution()->get_r_vector(), before);
}

TEST_F(RtmFlowChecks, SummaryOfViolationsAndTheKeeperMaps)
{
    // One failing dynamic hold edge must appear under hold alone, leaving the architectural count
    // and its total negative slack at zero.
    edge(node_of(0), node_of(0, 1), -1, RBF_EDGE::DYNAMIC_HOLD);
    flow().print_summary_of_constraint_violations("after retiming");
    EXPECT_TRUE(
        debug_logged_in_order({"# hold violations  (after retiming): 1", "# arch violations  (after retiming): 0",
                               "arch TNS (ns)      (after retiming):     0.00"}));
    // The keeper and anchor maps of a built run agree.
    EXPECT_EQ(internal_error_text([&] { flow().sanity_check_keepers_and_slots(); }), "");
}

TEST_F(RtmFlowChecks, IncrementalAnalysisIsSwitchedThroughTheRunState)
{
    ASSERT_FALSE(state().is_sta_incremental_mode());
    flow().turn_on_incremental_sta();
    EXPECT_TRUE(state().is_sta_incremental_mode());
    flow().turn_off_incremental_sta();
    EXPECT_FALSE(state().is_sta_incremental_mode());
    EXPECT_TRUE(debug_logged_in_order({"turn on sta incremental mode", "turn off sta incremental mode"}));
    // With the incremental database option off, turning the mode on must do nothing and log
    // nothing; the records are cleared so that the earlier switch messages do not count.
    SCOPED_OPTION tdb(CFG::RTM_USE_KX2_INCREMENTAL_TDB, false);
    msg_clear_records();
    flow().turn_on_incremental_sta();
    EXPECT_FALSE(state().is_sta_incremental_mode());
    EXPECT_TRUE(rtm_channel_lines().empty());
}

TEST(RtmFlowFmaxDelta, RelativeChangeWithinTheLimit)
{
    struct CASE
    {
        const char* base;
        const char* now;
        bool error;
    };
    // 2 % by default, five times that above 1000 MHz.
    for (const CASE& c : {CASE{"100.00 MHz", "101.90 MHz", false}, CASE{"100.00 MHz", "97.90 MHz", true},
                          CASE{"1000.00 MHz", "1021.00 MHz", true}, CASE{"1000.01 MHz", "1021.00 MHz", false},
                          CASE{"1000.01 MHz", "1120.00 MHz", true}, CASE{"N/A", "100.00 MHz", false},
                          CASE{"100.00 MHz", "N/A", false}, CASE{"INF", "100.00 MHz", false},
                          CASE{"0.00 MHz", "100.00 MHz", false}, CASE{"-5.00 MHz", "100.00 MHz", false}}) {
        // This test has no fixture, so it opens the debug channel itself to see the skip message
        // and sets it back to -1 at the end of each row.
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        const std::string error = internal_error_text([&] {
            RTM_FLOW_STATE::check_fmax_delta({{"clk", c.base, ""}, {"b", "5 MHz", ""}},
                                             {{"clk", c.now, ""}, {"b", "5 MHz", ""}});
        });
        // The message must stand at the very start of the error text. Clock b is the same on both
        // sides, so an error can come from clk alone.
        EXPECT_EQ(error.rfind("Large delta between non-drix fmax and drix/pre-retiming fmax: ", 0) == 0, c.error)
            << c.base << " " << c.now << ": " << error;
        if (c.error) {
            EXPECT_NE(error.find("for clock clk"), std::string::npos);
        }
        // The expectation is read from the text: no "MHz" on either side, or a base that starts
        // with 0 or a minus sign. A new row with a base such as 0.50 MHz would therefore be
        // expected to be skipped.
        const bool skipped = std::string(c.base).find("MHz") == std::string::npos ||
                             std::string(c.now).find("MHz") == std::string::npos || c.base[0] == '0' ||
                             c.base[0] == '-';
        EXPECT_EQ(rtm_logged_containing("Fmax check skipped for clock clk"), skipped) << c.base << " " << c.now;
        msg_set_debug_channel("rtm", -1);
    }
    // The two lists are compared index by index, so they must have the same length and the same
    // clock order: one entry against none trips the size check, and a against b trips the name
    // check.
    EXPECT_EQ(internal_error_text([] {
                  RTM_FLOW_STATE::check_fmax_delta({{"a", "1 MHz", ""}}, {});
              }),
              "non_drix_fmax_info.size() == drix_fmax_info.size()");
    EXPECT_EQ(internal_error_text([] {
                  RTM_FLOW_STATE::check_fmax_delta({{"a", "1 MHz", ""}}, {{"b", "1 MHz", ""}});
              }),
              "non_drix_fmax_info[i].m_clock_name == drix_fmax_info[i].m_clock_name");
}

}  // namespace
