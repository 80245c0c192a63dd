// The outer loops around the iterative algorithm: the router's loop and its
// routing analysis, the replay of a stored solution, the greedy loop and the
// hold-pessimism investigation, on post-fit run states of a small design.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_dynamic_hold.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using INFO = RTM_UTILITY::PER_DOMAIN_INFO;
using SOLVER = RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>;

// Counts log lines that contain the text, not occurrences, so a line holding it twice counts as
// one. The tests below pair it with msg_clear_records to count within one run only.
size_t l_count_logged(const std::string& text)
{
    const std::vector<std::string> lines = debug_line_texts();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// Fixture for the flow-level tests. It adds three option overrides on top of RTM_TEST_FLOW_RUN,
// plus helpers that pick nodes, plant an unsolvable cycle or count constraint edges in the graph
// of the current run state.
class RtmOuterLoops : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // Without the flow retimer and setup-cost minimisation, and without the
    // limit report of the reporting.
    RtmOuterLoops()
        : m_flow_retimer(CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false),
          m_setup_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false),
          m_limit_report(CFG::RTM_SHOW_LIMIT_PER_CT, false)
    {
        // The RTM_TEST_FLOW_RUN base is constructed before the option members, so anything it set
        // up did not see the overrides. Both calls therefore belong in the body, after the
        // initialiser list has put the three options in force.
        state().set_flow_retimer_options();
        flow().initialize_flow_settings();
    }
    RTM_CONSTRAINT_GRAPH& graph() { return *state().constraint_graph(); }
    // The worst-case slack vector has one entry per super clock transfer, so its length serves as
    // the transfer count that result lists are compared with.
    size_t num_scts()
    {
        RTM_SLACK_VEC v;
        state().timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(v);
        return v.size();
    }
    // Returns the lowest-numbered node that is neither the host nor marked don't-touch. With no
    // such node it records a failure and returns 0; ADD_FAILURE does not stop the test, so the
    // caller goes on with node 0.
    uint32_t movable_node()
    {
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        for (uint32_t n = 0; n < dual.get_num_nodes(); ++n)
            if (n != dual.get_host_node_id() && !state().dont_touch_mgr()->is_dont_touch(n)) return n;
        ADD_FAILURE() << "no movable node";
        return 0;
    }
    // Two basic constraints of weight -1 around a register slot.
    void basic_cycle()
    {
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        const uint32_t host = dual.get_host_node_id();
        for (uint32_t id = 0; id < dual.get_num_edges(); ++id) {
            const RDG_EDGE& slot = dual.get_edge(id);
            const uint32_t u = slot.get_src_node_id();
            const uint32_t v = slot.get_dst_node_id();
            // The host and self-loops are passed over, because the cycle has to run between two
            // distinct ordinary nodes.
            if (u == host || v == host || u == v) continue;
            RBF_EDGE* e = nullptr;
            // The two edges run in opposite directions between the same nodes, so the cycle weighs
            // -1 + -1 = -2. A retiming adds to one direction what it takes from the other, the sum
            // stays negative, and the constraints have no solution.
            graph().add_non_timing_constraint_edge(u, v, -1, RBF_EDGE::BASIC, id, RBF_EDGE::INVALID_ID, &e, {});
            graph().add_non_timing_constraint_edge(v, u, -1, RBF_EDGE::BASIC, id, RBF_EDGE::INVALID_ID, &e, {});
            // One cycle is enough to make the whole graph unsolvable, so the search ends at the
            // first suitable slot.
            return;
        }
        ADD_FAILURE() << "no slot between two nodes";
    }
    // Walks the edge ids from 0 upwards and counts by internal type. The graph may already hold
    // edges of that type, so the greedy tests compare a count taken before the run with one taken
    // after it.
    size_t count_edges(RBF_EDGE::EDGE_TYPE type)
    {
        size_t n = 0;
        for (uint32_t id = 0; id < graph().get_num_edges(); ++id)
            if (graph().get_edge(id).get_int_type() == type) ++n;
        return n;
    }

    // Members are destroyed before the base class, so these overrides end while the run state of
    // RTM_TEST_FLOW_RUN still exists.
    SCOPED_OPTION<RTM_CFG_BOOL> m_flow_retimer;
    SCOPED_OPTION<RTM_CFG_BOOL> m_setup_cost;
    SCOPED_OPTION<RTM_CFG_BOOL> m_limit_report;
};

// ---------------------------------------------------------------------------
// Router loop
// ---------------------------------------------------------------------------

TEST(RtmRouterStatus, ChainTypesMapToRouterStatuses)
{
    // The mapping is not one to one: types 1 and 5 share the register or path limit status, and
    // types 3 and 4 share the dependency loop status. The type cannot be recovered from the
    // status.
    const struct
    {
        int type;
        INFO::STATUS status;
    } cases[] = {
        {0, INFO::STATUS_NONE},
        {1, INFO::STATUS_INSUFFICIENT_REGISTERS_OR_PATH_LIMIT},
        {2, INFO::STATUS_SHORT_PATH_LONG_PATH},
        {3, INFO::STATUS_RETIMING_DEPENDENCY_LOOP},
        {4, INFO::STATUS_RETIMING_DEPENDENCY_LOOP},
        {5, INFO::STATUS_INSUFFICIENT_REGISTERS_OR_PATH_LIMIT},
    };
    for (const auto& c : cases) EXPECT_EQ(RTM_FLOW::get_router_status(c.type), c.status) << c.type;
    // 6 and -1 are the neighbours of the valid range 0 to 5, and 7 lies beyond it. The message is
    // compared as a whole, so it has to match the string in get_router_status letter for letter.
    for (int bad : {6, 7, -1})
        EXPECT_EQ(rtm_internal_error([&] { RTM_FLOW::get_router_status(bad); }),
                  "Unkonwn nc_type: " + std::to_string(bad));
}

TEST_F(RtmOuterLoops, RouterLoopEmptiesTheListAndWritesOneRecordPerTransfer)
{
    // A null list is refused with an internal error whose text is the failed condition, here just
    // the parameter name.
    EXPECT_EQ(rtm_internal_error([&] { flow().run_rtm_flow_outer_loop_inc_k_aware(nullptr); }), "output");

    // A limit of 1 and one of 100 must give the same single pass: the loop ends because the
    // targets are reached, not because the passes run out.
    for (int limit : {1, 100}) {
        SCOPED_OPTION<RTM_CFG_INT> passes(CFG::RTM_K_AWARE_MAX_OUTER_LOOP_ITERATIONS, limit);
        msg_clear_records();
        // Five stale records are more than the design has transfers. If the loop only overwrote
        // the leading ones, the size check and the "old" entries would show it.
        std::vector<INFO> info(5);
        for (INFO& record : info) {
            record.m_status = INFO::STATUS_SHORT_PATH_LONG_PATH;
            record.m_entries = {"old"};
        }
        EXPECT_TRUE(flow().run_rtm_flow_outer_loop_inc_k_aware(&info));
        ASSERT_EQ(info.size(), num_scts()) << limit;
        // Both transfers reach their target: no limiting chain.
        for (const INFO& record : info) {
            EXPECT_EQ(record.m_status, INFO::STATUS_NONE);
            EXPECT_TRUE(record.m_entries.empty());
        }
        EXPECT_EQ(l_count_logged("Incremental K-Aware outer loop iteration = "), 1u) << limit;
        EXPECT_FALSE(debug_logged_containing("K-AWARE: Real Fmax Summary below"));
    }

    // The summary line is absent in the runs above and appears once with this option on. The order
    // check places it after the iteration line and before the first limit solve.
    SCOPED_OPTION<RTM_CFG_BOOL> debug(CFG::RTM_K_AWARE_EXTRA_DEBUG, true);
    msg_clear_records();
    std::vector<INFO> info;
    EXPECT_TRUE(flow().run_rtm_flow_outer_loop_inc_k_aware(&info));
    EXPECT_EQ(l_count_logged("K-AWARE: Real Fmax Summary below"), 1u);
    EXPECT_TRUE(debug_logged_in_order({"Incremental K-Aware outer loop iteration = 1",
                                       "K-AWARE: Real Fmax Summary below", "Test solving super clock transfer 0"}));
}

TEST_F(RtmOuterLoops, RoutingAnalysisKeepsALongerListAndReportsTheLimitingChain)
{
    // Unlike the outer loop, the analysis does not empty the list it is given. Records 0 up to the
    // transfer count are rewritten, and a record beyond them keeps its status.
    std::vector<INFO> info(4);
    info[3].m_status = INFO::STATUS_SHORT_PATH_LONG_PATH;
    // False is the expected result both here, with no limiting chain, and below, with one. Callers
    // have to read the statuses to learn whether a transfer is limited.
    EXPECT_FALSE(flow().run_routing_analysis(info));
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0].m_status, INFO::STATUS_NONE);
    EXPECT_EQ(info[3].m_status, INFO::STATUS_SHORT_PATH_LONG_PATH);  // no transfer of its own

    // A cycle no retiming breaks limits every transfer.
    basic_cycle();
    // Starting from an empty list shows that the analysis grows it to one record per transfer. The
    // check below asks for at least one limiting status and does not fix which status it is.
    std::vector<INFO> limited;
    EXPECT_FALSE(flow().run_routing_analysis(limited));
    ASSERT_EQ(limited.size(), num_scts());
    EXPECT_TRUE(
        std::any_of(limited.begin(), limited.end(), [](const INFO& r) { return r.m_status != INFO::STATUS_NONE; }));
}

// ---------------------------------------------------------------------------
// Replay
// ---------------------------------------------------------------------------

TEST_F(RtmOuterLoops, ReplayOfAZeroSolutionAppliesNothing)
{
    RTM_RETIMING_SOLUTION zero(state().dual_graph());
    // The file name is the only link between writer and reader: run_load_solution_resolution takes
    // no argument and picks up "solution" by itself, so the name here has to stay the same as the
    // one it opens.
    zero.write_raw_to_file("solution");
    EXPECT_TRUE(flow().run_load_solution_resolution());
    EXPECT_TRUE(debug_logged_in_order({"Load solution from and file and apply resolution",
                                       "Overwriting solution from file", "The loaded solution has 0 register moves"}));
    EXPECT_EQ(rtm_int_stat("Number of cumulative register moves"), 0);
    EXPECT_TRUE(state().cumulative_solution()->is_zero());
    // Even when no move is applied, the replay leaves one stop entry per transfer.
    EXPECT_EQ(state().rtm_stopped_early().size(), num_scts());
}

TEST_F(RtmOuterLoops, ReplayReadsTheStoredSolutionExactly)
{
    // One register moved over a node of the first transfer: the first move
    // that resolution accepts is applied and its slots converted.
    const std::string applied = "<no internal error>";
    const uint32_t host = state().dual_graph()->get_host_node_id();
    // One solution object is reused for the attempts. After the loop it holds exactly the accepted
    // move, which the comparison with the cumulative solution relies on.
    RTM_RETIMING_SOLUTION stored(state().dual_graph());
    std::string error;
    for (uint32_t n : graph().get_rdg_nodes_for_super_ct(0)) {
        if (n == host) continue;
        // Both directions are tried, since a node may accept a move of 1 and refuse -1, or the
        // other way round.
        for (int r : {1, -1}) {
            // Without the reset, moves of refused attempts would pile up and the file would hold
            // more than one register move.
            stored.set_zero();
            stored.set_r(n, r);
            stored.write_raw_to_file("solution");
            // Drops the log of refused attempts, so that the checks after the loop see only the
            // accepted one.
            msg_clear_records();
            // A refused move surfaces as an internal error, and its text is kept. A run that
            // completes yields the "<no internal error>" marker instead, which is what ends the
            // search.
            error = rtm_internal_error([&] { flow().run_load_solution_resolution(); });
            if (error == applied) break;
        }
        // The inner break leaves only the loop over the two directions; this one ends the loop
        // over the nodes.
        if (error == applied) break;
    }
    // Fails if no node accepted a move, and also if the transfer had no node besides the host, as
    // the text is then still empty. The checks below would mean nothing in either case.
    ASSERT_EQ(error, applied);
    EXPECT_TRUE(rtm_logged("The loaded solution has 1 register moves"));
    EXPECT_EQ(rtm_int_stat("Number of cumulative register moves"), 1);
    // What resolution took is the stored solution.
    EXPECT_EQ(*state().cumulative_solution(), stored);
    // The accepted replay left its move in the cumulative solution and its conversions in the
    // convert info. Both are emptied so that the next load does not start on top of them.
    state().cumulative_solution()->set_zero();
    state().tdb_netlist_mgr()->get_convert_info().clear();

    // A file of another size is refused.
    {
        std::ofstream file("solution");
        // A single value cannot cover a graph with several nodes, so the load has to end in an
        // internal error. The exact text is left open.
        file << "0\n";
    }
    EXPECT_NE(rtm_internal_error([&] { flow().run_load_solution_resolution(); }), "<no internal error>");
}

// ---------------------------------------------------------------------------
// Greedy
// ---------------------------------------------------------------------------

TEST_F(RtmOuterLoops, GreedyNeedsAZeroCumulativeSolution)
{
    // One move on one node is enough to break the precondition. The greedy search takes the
    // cumulative solution as its starting best solution and insists that it is zero.
    state().cumulative_solution()->set_r(movable_node(), 1);
    EXPECT_EQ(rtm_internal_error([&] { flow().run_min_flow_greedy_resolution(true); }), "best_seen_solution.is_zero()");
}

TEST_F(RtmOuterLoops, GreedyWithEveryNodeDontTouchAddsNoConstraintAndApplies)
{
    const RTM_DUAL_GRAPH& dual = *state().dual_graph();
    // With the host and the other nodes marked, the search has no node left to push a register
    // over. It must still succeed, with the zero solution as its best.
    for (uint32_t n = 0; n < dual.get_num_nodes(); ++n) state().dont_touch_mgr()->add_constant(n);
    const size_t forward_before = count_edges(RBF_EDGE::FORWARD_ONLY);
    // The argument picks the direction: true runs the forward search and adds FORWARD_ONLY edges,
    // false runs the backward one with BACKWARD_ONLY edges, as the logged headings show.
    EXPECT_TRUE(flow().run_min_flow_greedy_resolution(true));
    EXPECT_EQ(count_edges(RBF_EDGE::FORWARD_ONLY), forward_before);
    EXPECT_TRUE(debug_logged_in_order({"Running flow-based greedy forward resolution",
                                       "Greedy resolution: sanity check passed. Current solution has 0 register moves.",
                                       "Greedy resolution iteration 1: Current best solution has 0 register moves",
                                       "Yay! Final best solution has 0 register moves, maximum radius of moves is 0"}));
    // This line comes from the clock legality attempt, which runs only with the option set further
    // down. It is a different message from "Greedy resolution iteration 1", and its count starts
    // at 0.
    EXPECT_FALSE(debug_logged_containing("Greedy iteration 0"));
    EXPECT_TRUE(state().cumulative_solution()->is_zero());

    // A post-fit run tries the clock legality of each attempt, and undoes it.
    SCOPED_OPTION<RTM_CFG_BOOL> legal(CFG::RTM_GREEDY_MAKE_LEGAL, true);
    msg_clear_records();
    EXPECT_TRUE(flow().run_min_flow_greedy_resolution(true));
    EXPECT_TRUE(debug_logged_in_order({"Greedy iteration 0: clock legality passed.",
                                       "Greedy resolution iteration 1: Current best solution has 0 register moves"}));
    EXPECT_TRUE(state().cumulative_solution()->is_zero());
}

TEST_F(RtmOuterLoops, GreedyWhoseConstraintsAdmitNoSolutionAppliesNothing)
{
    basic_cycle();
    // The planted cycle makes the sanity check fail before the first greedy iteration. The run
    // then returns false and leaves the cumulative solution untouched.
    EXPECT_FALSE(flow().run_min_flow_greedy_resolution(false));
    EXPECT_TRUE(rtm_logged("Greedy resolution: sanity check failed. Can't find solution for flow-based greedy "
                           "backward resolution flow."));
    EXPECT_FALSE(debug_logged_containing("Yay!"));
    EXPECT_TRUE(state().cumulative_solution()->is_zero());
}

TEST_F(RtmOuterLoops, GreedyConstrainsEveryMovableNodeButTheHost)
{
    const size_t backward_before = count_edges(RBF_EDGE::BACKWARD_ONLY);
    EXPECT_TRUE(flow().run_min_flow_greedy_resolution(false));
    EXPECT_TRUE(debug_logged_in_order(
        {"Running flow-based greedy backward resolution", "Greedy resolution: sanity check passed.",
         "Greedy resolution iteration 1: Current best solution has", "Yay! Final best solution has"}));
    const RTM_DUAL_GRAPH& dual = *state().dual_graph();
    // Repeats the condition of movable_node, so the bound below counts the same nodes that the
    // greedy search may constrain.
    size_t movable = 0;
    for (uint32_t n = 0; n < dual.get_num_nodes(); ++n)
        if (n != dual.get_host_node_id() && !state().dont_touch_mgr()->is_dont_touch(n)) ++movable;
    ASSERT_GT(movable, 0u);
    // Existing direction edges are reused.
    EXPECT_GT(count_edges(RBF_EDGE::BACKWARD_ONLY), backward_before);
    // The growth may be smaller than the node count. With 10 movable nodes of which 3 already have
    // such an edge, it would be 7. The subtraction is unsigned, so a shrinking count would wrap to
    // a huge value and fail as well.
    EXPECT_LE(count_edges(RBF_EDGE::BACKWARD_ONLY) - backward_before, movable);
    EXPECT_EQ(state().rtm_stopped_early().size(), num_scts());
}

// ---------------------------------------------------------------------------
// Hold pessimism
// ---------------------------------------------------------------------------

TEST(RtmHoldPessimism, TargetsFollowTheRaisedFrequency)
{
    // The achieved period is the relationship minus the slack, in picoseconds. In the first case
    // 1000 - (-1000) = 2000 ps, or 500 MHz. Raised by 12.5 MHz to 512.5 MHz the period is 1951.2
    // ps, and 1000 - 1951.2 gives the target -951.
    const struct
    {
        int rel;
        int slack;
        int target;
        const char* line;
    } cases[] = {
        {1000, -1000, -951, "HOLD Pessimism: increasing clock_transfer[0] target from 500000000 to 512500000"},
        {400, 0, 36, "HOLD Pessimism: high freq: increasing clock_transfer[0] target from 2500000000 to 2750000000"},
        {1000, 1000, 1000, "HOLD Pessimism: high freq: increasing clock_transfer[0] target from 18446744073709551615"},
        {1000, 5000, 1000, "HOLD Pessimism: high freq: increasing clock_transfer[0] target from 18446744073709551615"},
        {0, -10, -2147483647, "HOLD Pessimism: increasing clock_transfer[0] target from 0 to 12500000"},
    };
    // A plain TEST has no fixture to open the debug channel, and the checks read debug lines. The
    // level is set back to -1 at the end so that it does not carry over to later tests.
    msg_set_debug_channel("rtm", 2);
    for (const auto& c : cases) {
        msg_clear_records();
        const RTM_SLACK target = RTM_FLOW::get_hold_pessimism_target(RTM_SLACK{c.slack, c.rel}, 0);
        // At high frequency the rise is 10 percent: 400 ps is 2.5 GHz, 2.75 GHz needs 363.6 ps,
        // and 400 - 363.6 gives 36. A slack that reaches or exceeds the relationship leaves no
        // positive period; the frequency prints as the largest 64-bit value and the target is the
        // relationship itself. A relationship of 0 counts as frequency 0 and ends at -2147483647.
        EXPECT_EQ(target.m_slack, c.target) << c.rel << " " << c.slack;
        EXPECT_EQ(target.m_relationship, c.rel);
        EXPECT_TRUE(debug_logged_containing(c.line)) << c.line;
    }
    msg_clear_records();
    // An unbounded slack has no frequency to raise, so it comes back unchanged and without a log
    // line. The second value shows that the slack alone decides this, even beside an ordinary
    // relationship of 1000.
    EXPECT_EQ(RTM_FLOW::get_hold_pessimism_target(RTM_SLACK::MAX_SLACK, 0), RTM_SLACK::MAX_SLACK);
    const RTM_SLACK unbounded{RTM_SLACK::MAX_SLACK.m_slack, 1000};
    EXPECT_EQ(RTM_FLOW::get_hold_pessimism_target(unbounded, 0), unbounded);
    EXPECT_FALSE(debug_logged_containing("HOLD Pessimism"));
    msg_set_debug_channel("rtm", -1);
}

TEST_F(RtmOuterLoops, HoldPessimismInvestigationRetimesTwiceWithoutDynamicHold)
{
    // The first retiming finds the achievable slack, the target is then raised, and the second
    // retiming runs against it. The order check pins the target line between the two iterations.
    EXPECT_TRUE(flow().run_rtm_flow_hold_pessimism_investigation());
    EXPECT_EQ(count_edges(RBF_EDGE::DYNAMIC_HOLD), 0u);
    EXPECT_EQ(flow().global_iteration(), 2);
    EXPECT_TRUE(debug_logged_in_order(
        {"Iteration 1 (global iteration 1)", "HOLD Pessimism: ", "Iteration 1 (global iteration 2)"}));
}

// ---------------------------------------------------------------------------
// Hold-path classification
// ---------------------------------------------------------------------------

TEST_F(RtmOuterLoops, ClassificationWithoutShortPathsRetimesOnce)
{
    // A limit of 0 still gives one outer and one inner pass, so the limits are not tested before
    // the first pass. With 100 there is again just one, because no short path asks for another.
    for (int limit : {100, 0}) {
        SCOPED_OPTION<RTM_CFG_INT> outer(CFG::RTM_DYNAMIC_HOLD_PATH_CLASSIFICATION_MAX_ITER, limit);
        SCOPED_OPTION<RTM_CFG_INT> inner(CFG::RTM_DYNAMIC_HOLD_PATH_CLASSIFICATION_MAX_INNER_ITER, limit);
        msg_clear_records();
        EXPECT_TRUE(flow().run_rtm_flow_dynamic_hold_path_classification());
        EXPECT_EQ(l_count_logged("SHORT-PATH CLASSIFICATION: Loop iteration = "), 1u) << limit;
        EXPECT_EQ(l_count_logged("SHORT-PATH CLASSIFICATION: Inner loop iteration = "), 1u) << limit;
        EXPECT_TRUE(debug_logged_in_order(
            {"turn on sta incremental mode", "SHORT-PATH CLASSIFICATION: Loop iteration = 1",
             "SHORT-PATH CLASSIFICATION: Inner loop iteration = 1/0", "turn off sta incremental mode"}));
        // The incremental timing mode covers only the classification. Leaving it on would change
        // how later analyses of the same state run.
        EXPECT_FALSE(state().is_sta_incremental_mode());
    }
}

// Feeds hand-made short paths straight to classify_short_paths_of_super_ct, without waiting for a
// solver to produce them. The helpers choose register slots, create a constraint between the ends
// of a slot, and wrap both into path entries.
class RtmHoldClassification : public RtmOuterLoops
{
protected:
    // The register slots of the design, in edge order.
    std::vector<uint32_t> register_slot_edges()
    {
        std::vector<uint32_t> out;
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        for (uint32_t id = 0; id < dual.get_num_edges(); ++id) {
            // An edge may have no keeper node, so the null test has to come before is_reg.
            const RNL_NODE_P keeper = dual.get_edge(id).get_keeper_node(*state().drix_slot_mgr());
            if (keeper && keeper.is_reg()) out.push_back(id);
        }
        return out;
    }
    RNL_NODE_P keeper(uint32_t edge)
    {
        return state().dual_graph()->get_edge(edge).get_keeper_node(*state().drix_slot_mgr());
    }
    RTM_NC_PATH_ENTRY entry(uint32_t edge, const RBF_EDGE* constraint)
    {
        RTM_NC_PATH_ENTRY e(keeper(edge));
        // Only the begin position is filled. A test that needs a constraint at the node position
        // sets it on the returned entry.
        e.m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT] = constraint;
        return e;
    }
    // Constraints with the same ends are one edge: `flip` gives the other
    // direction.
    RBF_EDGE* hold(uint32_t edge1, uint32_t edge2, bool flip = false)
    {
        // The first edge supplies both ends; the second is only recorded on the constraint. By
        // default the constraint runs from the slot's destination to its source, with weight 1.
        const RDG_EDGE& e = state().dual_graph()->get_edge(edge1);
        const uint32_t src = flip ? e.get_src_node_id() : e.get_dst_node_id();
        const uint32_t dst = flip ? e.get_dst_node_id() : e.get_src_node_id();
        RBF_EDGE* out = nullptr;
        graph().add_hold_constraint_edge(src, dst, 1, RBF_EDGE::DYNAMIC_HOLD, edge1, edge2, &out, 0, 0);
        EXPECT_NE(out, nullptr);
        return out;
    }
};

TEST_F(RtmHoldClassification, AHoldConstraintWithoutSecondEdgeIsOnlyNeutralised)
{
    const std::vector<uint32_t> slots = register_slot_edges();
    ASSERT_GE(slots.size(), 2u);
    RBF_EDGE* lone = hold(slots[0], RBF_EDGE::INVALID_ID);
    RTM_NC_SHORT_PATH path;
    // Both entries carry the same constraint, yet the log check below expects a single line for
    // it, so a repeated constraint is not processed again.
    path.m_path = {entry(slots[0], lone), entry(slots[1], lone)};
    // False tells the caller that nothing was relaxed. The constraint has no second edge, so there
    // is no slot to disable, and only its weight moves from 1 to 16383.
    EXPECT_FALSE(flow().classify_short_paths_of_super_ct({path}));
    EXPECT_EQ(lone->get_weight(), 16383);
    EXPECT_TRUE(state().dynamic_hold()->disabled_slots().empty());
    // Handled once on its short path.
    EXPECT_EQ(l_count_logged("SHORT_PATH CLASSIFICATION: constraint: "), 1u);
}

TEST_F(RtmHoldClassification, AHoldConstraintRelaxesTheSlotOfItsSecondEdge)
{
    const std::vector<uint32_t> slots = register_slot_edges();
    ASSERT_GE(slots.size(), 2u);
    RBF_EDGE* lone = hold(slots[0], RBF_EDGE::INVALID_ID);
    RBF_EDGE* pair = hold(slots[0], slots[1]);
    RBF_EDGE* later = hold(slots[1], slots[0]);
    RTM_NC_PATH_ENTRY node_bound = entry(slots[1], later);
    // This entry now has the constraint at its begin and at its node. The second binding is what
    // makes the classification pass over it, although it stands first in the path.
    node_bound.m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = later;
    RTM_NC_SHORT_PATH path;
    path.m_path = {node_bound, entry(slots[0], lone), entry(slots[1], pair), entry(slots[0], later)};
    EXPECT_TRUE(flow().classify_short_paths_of_super_ct({path}));
    // The disabled slots are keyed by drix slot id, not by dual-graph edge id, so the edge has to
    // be translated before the lookup.
    const int slot_id = state().dual_graph()->get_edge(slots[1]).get_drix_slot_id();
    EXPECT_TRUE(state().dynamic_hold()->disabled_slots().exists(slot_id));
    // The constraint `later` names slots[0] as its second edge. Had it been processed too, the
    // slot of that edge would have been added as well.
    EXPECT_EQ(state().dynamic_hold()->disabled_slots().size(), 1u);
    // The slot's register has the relaxed hold requirement in every corner.
    const RNL_NODE_P reg = keeper(slots[1]);
    ASSERT_TRUE(reg.is_tdb_backed());
    // The keeper may be wrapped in an RTM node or be a TDB node directly. The assertion above
    // guarantees that either way leads to a TDB node whose edges can be read.
    const TDB_NODE* tdb_node = reg.is_rtm() ? reg.get_rtm_node()->get_tdb_node() : reg.get_tdb_node();
    RTM_TDB_NETLIST_MGR& mgr = *state().tdb_netlist_mgr();
    size_t edges = 0;
    // Counts the edges while checking them, because a register without synchronous edges would
    // otherwise pass with nothing compared.
    for (TDB_EDGE_ITER it = tdb_node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it, ++edges) {
        MC_MICRO_DELAYS v;
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(*it, true, v, mgr.get_corner_mgr(), mgr.tdb_netlist());
        for (unsigned long c = 0; c < mgr.get_corner_mgr()->get_num_corners(); ++c) EXPECT_EQ(v[c].min_rise, -100);
    }
    EXPECT_GT(edges, 0u);
    EXPECT_EQ(lone->get_weight(), 16383);
    EXPECT_EQ(pair->get_weight(), 16383);
    // The entry bound at its node and the entries after the result are not
    // looked at.
    EXPECT_EQ(later->get_weight(), 1);
    EXPECT_TRUE(rtm_logged_containing("SHORT_PATH CLASSIFICATION (HOLD): Category-based constraint-path:"));
    EXPECT_TRUE(rtm_logged_containing("SHORT_PATH CLASSIFICATION (HOLD): Category-based short-path:"));

    // A disabled constraint is never taken; both edges the same is "HOLD-1".
    RBF_EDGE* same = hold(slots[1], slots[1], true);
    RBF_EDGE* off = hold(slots[0], slots[0], true);
    off->set_type(RBF_EDGE::DISABLED);
    RTM_NC_SHORT_PATH second;
    // The disabled constraint comes first, so taking it by mistake would log a second constraint
    // line or end the walk before `same` is reached.
    second.m_path = {entry(slots[0], off), entry(slots[1], same)};
    msg_clear_records();
    // The slot of slots[1] is already in the disabled set from the first call. The result is still
    // true.
    EXPECT_TRUE(flow().classify_short_paths_of_super_ct({second}));
    EXPECT_EQ(l_count_logged("SHORT_PATH CLASSIFICATION: constraint: "), 1u);
    EXPECT_TRUE(rtm_logged_containing("SHORT_PATH CLASSIFICATION (HOLD-1): "));
}

TEST_F(RtmHoldClassification, AnArchConstraintGivesItsEdgesOneRegisterMoreUpTo127)
{
    const std::vector<uint32_t> slots = register_slot_edges();
    ASSERT_FALSE(slots.empty());
    // Held by reference, so the capacity checks below read the value that the classification
    // writes into the graph.
    RDG_EDGE& slot = state().dual_graph()->get_edge(slots[0]);
    RBF_EDGE* arch = nullptr;
    graph().add_non_timing_constraint_edge(slot.get_dst_node_id(), slot.get_src_node_id(), 0, RBF_EDGE::ARCHITECTURAL,
                                           slots[0], RBF_EDGE::INVALID_ID, &arch, {});
    ASSERT_NE(arch, nullptr);
    RTM_NC_SHORT_PATH path;
    path.m_path = {entry(slots[0], arch)};
    {
        // Not taken without the option.
        SCOPED_OPTION<RTM_CFG_BOOL> fix(CFG::RTM_DYNAMIC_HOLD_PATH_CLASSIFICATION_FIX_ARCH, false);
        EXPECT_FALSE(flow().classify_short_paths_of_super_ct({path}));
        EXPECT_EQ(arch->get_weight(), 0);
    }
    const int capacity = slot.get_reg_capacity();
    // Architectural constraints are resolved through capacity, not hold: the slot may take one
    // register more, the constraint is neutralised like a hold constraint, and the set of disabled
    // slots stays empty.
    EXPECT_TRUE(flow().classify_short_paths_of_super_ct({path}));
    EXPECT_EQ(arch->get_weight(), 16383);
    EXPECT_EQ(slot.get_reg_capacity(), capacity + 1);
    EXPECT_TRUE(rtm_logged_containing("SHORT_PATH CLASSIFICATION (ARCH): Category-based constraint-path:"));
    EXPECT_TRUE(state().dynamic_hold()->disabled_slots().empty());

    slot.set_reg_capacity(127);
    // The call above left the weight at 16383. Setting it back to 0 makes the constraint active
    // again for the second round.
    arch->set_weight(0);
    // At 127 the capacity stays as it is and a message names the edge, but the constraint still
    // counts as handled and the result is true.
    EXPECT_TRUE(flow().classify_short_paths_of_super_ct({path}));
    EXPECT_EQ(slot.get_reg_capacity(), 127);
    EXPECT_TRUE(rtm_logged("SHORT_PATH CLASSIFICATION: dual-graph edge " + std::to_string(slots[0]) +
                           " is at its capacity limit of 127"));
}

}  // namespace
