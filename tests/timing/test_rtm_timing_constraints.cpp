// Setup and hold constraint generation of the live timing analysis: the
// heuristic threshold rule, the dynamic-hold record, the kill candidates,
// and the passes over a routed example design, the static setup estimate
// among them.
#include <gtest/gtest.h>

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/hold/rtm_dynamic_hold.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow/rtm_parallel_pass_guard.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "rtm/timing/rtm_worst_edge_table.h"
#include "tests/support/rtm_test_constraint_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_many_clocks_design.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using ITERATOR = RTM_TIMING_ANALYSIS_ITERATOR;

constexpr int32_t INVALID = static_cast<int32_t>(0x80000001u);

// ---------------------------------------------------------------------------
// Initial-slack limit of the heuristic thresholds
// ---------------------------------------------------------------------------

TEST(RtmTimingConstraints, InitialSlackLimitLowersHeuristicThresholds)
{
    struct CASE
    {
        const char* what;
        RTM_SLACK wc;
        RTM_SLACK threshold;
        int multiplier;
        int32_t expected_slack;
    };
    const std::vector<CASE> cases = {
        // Worst delay 1100 ps: the threshold's relationship less half of it.
        {"failing transfer", {-100, 1000}, {1000, 1000}, 2, 450},
        {"threshold already lower", {-100, 1000}, {100, 1000}, 2, 100},
        {"other relationship", {-100, 1000}, {2000, 2000}, 2, 1450},
        {"multiplier 1", {-100, 1000}, {1000, 1000}, 1, -100},
        {"no timed path", RTM_SLACK::MAX_SLACK, {700, 1000}, 2, 700},
        {"multiplier 0", {-100, 1000}, {1000, 1000}, 0, INVALID},
        {"negative multiplier", {-100, 1000}, {1000, 1000}, -2, INVALID},
        {"negative multiplier, unbounded frequency", {1000, 1000}, {1500, 1200}, -1, INVALID},
        {"threshold relationship 0", {-100, 1000}, {5, 0}, 2, INVALID},
        {"worst relationship 0", {-100, 0}, {1000, 1000}, 2, INVALID},
        // Unbounded frequency: the candidate is the relationship.
        {"slack at relationship", {1000, 1000}, {1500, 1200}, 2, 1200},
        {"slack above relationship", {3000, 1000}, {900, 1200}, 2, 900},
    };
    for (const CASE& c : cases) {
        SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_MULTIPLIER)> multiplier(CFG::RTM_HEURISTIC_MULTIPLIER, c.multiplier);
        // Entry 1 of a two-entry vector, so that the loop visits both.
        RTM_SLACK_VEC wc(2, RTM_SLACK::MAX_SLACK);
        wc[1] = c.wc;
        RTM_SLACK_VEC threshold(2, RTM_SLACK(77, 1000));
        threshold[1] = c.threshold;
        ITERATOR::limit_heuristic_thresholds_by_initial_slack(threshold, wc);
        EXPECT_EQ(threshold[1].m_slack, c.expected_slack) << c.what;
        EXPECT_EQ(threshold[1].m_relationship, c.threshold.m_relationship) << c.what;
        EXPECT_EQ(threshold[0].m_slack, 77) << c.what;
    }
    // A threshold shorter than the worst-slack vector is an internal error.
    RTM_SLACK_VEC short_threshold(1, RTM_SLACK(1, 1));
    EXPECT_EQ(internal_error_text([&] {
                  ITERATOR::limit_heuristic_thresholds_by_initial_slack(short_threshold,
                                                                        RTM_SLACK_VEC(2, RTM_SLACK(0, 10)));
              }),
              "heuristic_threshold.size() >= wc.size()");
}

// ---------------------------------------------------------------------------
// The passes over a routed example design
// ---------------------------------------------------------------------------

class RtmTimingConstraintsDesign : public testing::Test
{
protected:
    // The heuristic edges along a path need the nearest clock map scanned,
    // and the run stops before it scans; the setup edges are what these
    // tests look at.
    using NO_HEURISTICS = SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS)>;

    void SetUp() override { msg_set_debug_channel("rtm", 2); }
    void TearDown() override
    {
        m_run.reset();
        cfg_clear_all();
        msg_set_debug_channel("rtm", -1);
    }

    // A fresh run on the design, its first analysis done.
    RTM_TEST_CONSTRAINT_RUN& run(const char* design = "s298", bool hold = true,
                                 BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH, bool input_mux_sites = true)
    {
        m_run.reset();
        m_run = std::make_unique<RTM_TEST_CONSTRAINT_RUN>(design, hold, placement, input_mux_sites);
        return *m_run;
    }

    // The run's analysis with the high threshold of every super clock
    // transfer at the largest slack.
    static ITERATOR& unthresholded_analysis(RTM_TEST_CONSTRAINT_RUN& r)
    {
        ITERATOR& a = r.analysis();
        const unsigned int num_scts = a.m_common_timing_analysis->get_domain_mgr().get_num_superct();
        a.set_high_threshold(RTM_SLACK_VEC(num_scts, RTM_SLACK::MAX_SLACK));
        return a;
    }
    // The host node of lowest id that is not a timing node, if any.
    static const TDB_NODE* first_non_timing_node(RTM_TEST_CONSTRAINT_RUN& r)
    {
        const TDB_NETLIST* tdb = r.state().tdb_netlist();
        for (int id = 0; id < tdb->get_node_count(); ++id) {
            const TDB_NODE* n = tdb->get_node(id);
            if (n != nullptr && !rtm_is_timing_node(n)) return n;
        }
        return nullptr;
    }

    std::unique_ptr<RTM_TEST_CONSTRAINT_RUN> m_run;
};

TEST_F(RtmTimingConstraintsDesign, SetupPassLogsEveryTransferAndEmptiesTheBuckets)
{
    RTM_TEST_CONSTRAINT_RUN& r = run();
    NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
    ITERATOR& a = r.analysis();
    const unsigned int num_scts = a.m_common_timing_analysis->get_domain_mgr().get_num_superct();
    ASSERT_GT(num_scts, 0u);
    a.set_high_threshold(RTM_SLACK_VEC(num_scts, RTM_SLACK::MAX_SLACK));
    msg_clear_records();
    GEN_PROFILE_BINS::clear_records();
    a.add_timing_constraints();

    EXPECT_EQ(a.m_sct_req_nodes.size(), 0u);
    ASSERT_EQ(a.m_num_constraints_per_sct.size(), num_scts);
    unsigned int sum = 0;
    for (unsigned int i = 0; i < num_scts; ++i) {
        sum += a.m_num_constraints_per_sct[i];
        EXPECT_TRUE(rtm_logged("added/updated " + std::to_string(a.m_num_constraints_per_sct[i]) +
                               " timing constraint edges in super clock transfer " + std::to_string(i)))
            << i;
    }
    EXPECT_EQ(a.m_num_timing_constraints, sum);
    EXPECT_GT(sum, 0u);
    EXPECT_GT(r.count_edges(RBF_EDGE::SETUP), 0u);
    for (const char* name : {"add timing constraints", "do add timing constraints"}) {
        const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record(name);
        EXPECT_EQ(bin.opened, 1) << name;
        EXPECT_EQ(bin.closed, 1) << name;
    }

    // Nothing is below the smallest threshold: no path edges, only the
    // self constraints, which the first pass made already.
    const unsigned int setup_edges = r.count_edges(RBF_EDGE::SETUP);
    a.set_high_threshold(RTM_SLACK_VEC(num_scts, RTM_SLACK::MIN_SLACK));
    a.add_timing_constraints();
    EXPECT_EQ(r.count_edges(RBF_EDGE::SETUP), setup_edges);
}

TEST_F(RtmTimingConstraintsDesign, SerialAndParallelPassesBuildTheSameGraph)
{
    std::vector<RTM_TEST_CONSTRAINT_RUN::EDGE_ROW> graphs[2];
    for (int parallel = 0; parallel < 2; ++parallel) {
        RTM_TEST_CONSTRAINT_RUN& r = run();
        NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
        SCOPED_OPTION<decltype(CFG::RTM_PARALLELIZE_KX2_ADD_TIMING_CONSTRAINTS)> add(
            CFG::RTM_PARALLELIZE_KX2_ADD_TIMING_CONSTRAINTS, parallel == 1);
        SCOPED_OPTION<decltype(CFG::RTM_PARALLELIZE_KX2_COLLECT_SCT_REQ_NODES)> collect(
            CFG::RTM_PARALLELIZE_KX2_COLLECT_SCT_REQ_NODES, parallel == 1);
        ITERATOR& a = unthresholded_analysis(r);
        a.add_timing_constraints();
        EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
        graphs[parallel] = r.edge_rows();
    }
    EXPECT_GT(graphs[0].size(), 0u);
    EXPECT_TRUE(graphs[0] == graphs[1]);
}

// The first analysis collects the restriction sites and the dual-graph
// nodes' transfers in parts on the workers: a design of 60 clocks, a few of
// them with a path to the next, with enough nodes to split.
TEST_F(RtmTimingConstraintsDesign, FirstAnalysisOnWorkersRestrictsAndCollectsAsOneWorker)
{
    const std::string path = testing::TempDir() + "rtm_first_analysis_clocks.blif";
    std::vector<std::string> images[2];
    for (int k = 0; k < 2; ++k) {
        const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 4, 0, false);
        m_run.reset();
        m_run = std::make_unique<RTM_TEST_CONSTRAINT_RUN>(
            rtm_test_blif_session(path, rtm_test_many_clocks_blif(60, 100).c_str()), true);
        RTM_TEST_CONSTRAINT_RUN& r = *m_run;
        ASSERT_GT(r.state().tdb_netlist()->get_node_count(), 3 * 4096);
        msg_clear_records();
        r.state().dont_touch_mgr()->dump(r.state().tdb_netlist(),
                                         &r.analysis().m_common_timing_analysis->get_domain_mgr());
        r.graph().dump_relevant_cts();
        images[k] = rtm_channel_lines();
        for (const RTM_TEST_CONSTRAINT_RUN::EDGE_ROW& row : r.edge_rows())
            images[k].push_back(std::to_string(row.m_src) + " " + std::to_string(row.m_dst) + " " +
                                std::to_string(row.m_type));
    }
    std::remove(path.c_str());
    const auto count = [&](const char* text) {
        return std::count_if(images[0].begin(), images[0].end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_GT(count("CROSS_CLK"), 0);
    EXPECT_GT(count("relevant_cts["), 1000);
    EXPECT_EQ(images[1], images[0]);
}

TEST_F(RtmTimingConstraintsDesign, ANonTimingNodeInABucketIsSkippedSeriallyAndAnErrorInParallel)
{
    for (bool parallel : {false, true}) {
        RTM_TEST_CONSTRAINT_RUN& r = run();
        NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
        SCOPED_OPTION<decltype(CFG::RTM_PARALLELIZE_KX2_ADD_TIMING_CONSTRAINTS)> add(
            CFG::RTM_PARALLELIZE_KX2_ADD_TIMING_CONSTRAINTS, parallel);
        ITERATOR& a = unthresholded_analysis(r);
        const TDB_NODE* comb = first_non_timing_node(r);
        ASSERT_NE(comb, nullptr);
        // The collection adds to what the buckets hold.
        a.m_sct_req_nodes[ITERATOR::SCT_REQ(0, 1000)].push_back(comb);
        const std::string error = internal_error_text([&] { a.add_timing_constraints(); });
        EXPECT_EQ(error, parallel ? "rtm_is_timing_node(node)" : "") << parallel;
        EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
    }
}

TEST_F(RtmTimingConstraintsDesign, ABucketWhoseWorkerRaisesAddsNothingAndLeavesBatchMode)
{
    RTM_TEST_CONSTRAINT_RUN& r = run();
    NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
    SCOPED_OPTION<decltype(CFG::RTM_PARALLELIZE_KX2_ADD_TIMING_CONSTRAINTS)> add(
        CFG::RTM_PARALLELIZE_KX2_ADD_TIMING_CONSTRAINTS, true);
    ITERATOR& a = unthresholded_analysis(r);
    const TDB_NODE* comb = first_non_timing_node(r);
    ASSERT_NE(comb, nullptr);

    // The first bucket the pass visits: its real nodes queue their edges
    // (one chunk, in order), then the non-timing node after them raises.
    a.collect_sct_req_nodes(true, false);
    ASSERT_GT(a.m_sct_req_nodes.size(), 0u);
    ITERATOR::SCT_REQ first = a.m_sct_req_nodes.begin()->first;
    for (auto it = a.m_sct_req_nodes.begin(); it != a.m_sct_req_nodes.end(); ++it) first = std::min(first, it->first);
    ITERATOR::TDB_NODE_LIST nodes = a.m_sct_req_nodes.at(first);
    ASSERT_LT(nodes.size(), 32u);
    a.m_sct_req_nodes.clear(false, false);
    nodes.push_back(comb);
    a.m_sct_req_nodes[first] = nodes;

    const std::vector<RTM_TEST_CONSTRAINT_RUN::EDGE_ROW> before = r.edge_rows();
    RTM_CONSTRAINT_GRAPH* graph = r.state().constraint_graph();
    EXPECT_EQ(internal_error_text([&] { a.add_timing_constraints(); }), "rtm_is_timing_node(node)");
    EXPECT_FALSE(graph->is_batch_mode());
    EXPECT_EQ(graph->num_queued_constraints(), 0u);
    EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
    EXPECT_TRUE(r.edge_rows() == before);

    // The same bucket without the failing node adds its edges.
    nodes.pop_back();
    a.m_sct_req_nodes.clear(false, false);
    a.m_sct_req_nodes[first] = nodes;
    a.add_timing_constraints();
    EXPECT_GT(r.edge_rows().size(), before.size());
}

TEST_F(RtmTimingConstraintsDesign, FirstPassUsesTheInitialHighSlackUnlessTheLimitIsOff)
{
    using NO_COST = SCOPED_OPTION<decltype(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER)>;
    // First pass with the default limits, and a pass whose high threshold is
    // that same first-time limit: the same graph.
    std::vector<RTM_TEST_CONSTRAINT_RUN::EDGE_ROW> first;
    {
        RTM_TEST_CONSTRAINT_RUN& r = run();
        NO_COST no_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false);
        NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
        r.analysis().add_timing_constraints();
        first = r.edge_rows();
    }
    {
        RTM_TEST_CONSTRAINT_RUN& r = run();
        NO_COST no_cost(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false);
        NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
        ITERATOR& a = r.analysis();
        RTM_SLACK_VEC wc;
        a.m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
        a.set_high_threshold(r.state().compute_initial_high_slack(wc));
        a.add_timing_constraints();
        EXPECT_TRUE(r.edge_rows() == first);
    }
    // Without the two limits every endpoint with a timed worst edge is a
    // candidate, as under a MAX_SLACK threshold.
    std::vector<RTM_TEST_CONSTRAINT_RUN::EDGE_ROW> unlimited;
    {
        RTM_TEST_CONSTRAINT_RUN& r = run();
        NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
        SCOPED_OPTION<decltype(CFG::RTM_LIMIT_FIRST_TIME_CONSTRAINTS)> a1(CFG::RTM_LIMIT_FIRST_TIME_CONSTRAINTS, false);
        SCOPED_OPTION<decltype(CFG::RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS)> a2(
            CFG::RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS, false);
        r.analysis().add_timing_constraints();
        unlimited = r.edge_rows();
    }
    {
        RTM_TEST_CONSTRAINT_RUN& r = run();
        NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
        ITERATOR& a = unthresholded_analysis(r);
        a.add_timing_constraints();
        EXPECT_TRUE(r.edge_rows() == unlimited);
    }
}

TEST_F(RtmTimingConstraintsDesign, FirstPassUnderSetupCostMinimisationTakesTheAdjustedThreshold)
{
    RTM_TEST_CONSTRAINT_RUN& r = run();
    NO_HEURISTICS no_heuristics(CFG::RTM_HEURISTIC_CONSTRAINTS, false);
    ASSERT_TRUE(CFG::RTM_MINIMIZE_SETUP_COST.get_value());  // the post-fit default
    EXPECT_EQ(internal_error_text([&] { r.analysis().add_timing_constraints(); }), "");
    EXPECT_FALSE(RTM_FLOW_STATE::is_multi_threaded());
    EXPECT_FALSE(r.edge_rows().empty());
}

TEST_F(RtmTimingConstraintsDesign, WorstEdgeScansTheRightSideAndBreaksTiesByEdgeId)
{
    RTM_TEST_CONSTRAINT_RUN& r = run();
    ITERATOR& a = r.analysis();
    for (bool setup : {true, false}) {
        a.collect_sct_req_nodes(setup, true);
        size_t checked = 0;
        for (auto it = a.m_sct_req_nodes.begin(); it != a.m_sct_req_nodes.end(); ++it) {
            const unsigned int sct = it->first.first;
            const int requirement = it->first.second;
            for (const TDB_NODE* node : it->second) {
                for (int direction : {0, 1}) {
                    for (bool skipped : {false, true}) {
                        const auto worst = a.get_worst_edge(node, direction, skipped, sct, requirement, setup);
                        const auto all = a.get_all_edges(node, direction, skipped, sct, requirement, setup);
                        if (all.empty()) {
                            EXPECT_EQ(worst.first, nullptr);
                            EXPECT_TRUE(worst.second == RTM_SLACK::MAX_SLACK);
                            continue;
                        }
                        ++checked;
                        EXPECT_EQ(worst.first, all.front().first);
                        EXPECT_TRUE(worst.second == all.front().second);
                        for (size_t i = 0; i < all.size(); ++i) {
                            const TDB_EDGE* e = all[i].first;
                            EXPECT_TRUE(all[i].second < RTM_SLACK::MAX_SLACK);
                            if (direction == 0) {
                                EXPECT_EQ(e->get_src_node(), node);
                            } else {
                                EXPECT_EQ(e->get_dst_node(), node);
                                if (node->is_reg_or_latch()) {
                                    EXPECT_EQ(e->get_fanin_type(), TDB_EDGE_FANIN_TYPE_SYNCH);
                                }
                            }
                            if (i == 0) continue;
                            const auto& p = all[i - 1];
                            EXPECT_TRUE(p.second < all[i].second ||
                                        (!(all[i].second < p.second) && p.first->get_id() < e->get_id()));
                        }
                    }
                }
            }
        }
        EXPECT_GT(checked, 0u) << setup;
        a.m_sct_req_nodes.clear(false, false);
    }
}

// With the worst-edge table open, every node connected to a bucket gets the
// plain scan's answers, on four workers, in either query order, before and
// after its entry is filled: each bucket of both analyses of a 60-clock
// design, and of s5378, whose scans meet ties.
TEST_F(RtmTimingConstraintsDesign, WorstEdgeTableAnswersAsTheScan)
{
    using EDGE_SLACK = RTM_TIMING_ANALYSIS::EDGE_SLACK;
    const auto same = [](const EDGE_SLACK& x, const EDGE_SLACK& y) {
        return x.first == y.first && x.second == y.second;
    };
    const std::string path = testing::TempDir() + "rtm_worst_edge_table_clocks.blif";
    const PUT_SCOPED_PARALLEL_CLAIM workers(4, 0, false);
    for (bool clocks : {true, false}) {
        if (clocks) {
            m_run = std::make_unique<RTM_TEST_CONSTRAINT_RUN>(
                rtm_test_blif_session(path, rtm_test_many_clocks_blif(60, 100).c_str()), true);
            std::remove(path.c_str());
        } else {
            run("s5378");
        }
        ITERATOR& a = m_run->analysis();
        const TDB_NETLIST* tdb = m_run->state().tdb_netlist();
        for (bool setup : {true, false}) {
            a.collect_sct_req_nodes(setup, true);
            size_t checked = 0;
            size_t ties = 0;
            for (auto it = a.m_sct_req_nodes.begin(); it != a.m_sct_req_nodes.end(); ++it) {
                const unsigned int sct = it->first.first;
                const int requirement = it->first.second;
                std::set<const TDB_NODE*> reached(it->second.begin(), it->second.end());
                std::vector<const TDB_NODE*> stack(it->second.begin(), it->second.end());
                while (!stack.empty()) {
                    const TDB_NODE* node = stack.back();
                    stack.pop_back();
                    for (bool fanout : {true, false})
                        for (TDB_EDGE_ITER e = fanout ? node->begin_fanout() : node->begin_fanin();
                             e != TDB_NODE::end_edges(); ++e) {
                            const TDB_NODE* other = *e == nullptr ? nullptr
                                                    : fanout      ? (*e)->get_dst_node()
                                                                  : (*e)->get_src_node();
                            if (other != nullptr && reached.insert(other).second) stack.push_back(other);
                        }
                }
                const std::vector<const TDB_NODE*> nodes(reached.begin(), reached.end());
                // Per node, query 2 * direction + skipped: the scan's answers,
                // then the table's in two rounds.
                std::vector<std::array<EDGE_SLACK, 4>> expected(nodes.size());
                std::vector<std::array<EDGE_SLACK, 4>> rounds[2];
                for (size_t i = 0; i < nodes.size(); ++i)
                    for (int q = 0; q < 4; ++q) {
                        expected[i][q] = a.get_worst_edge(nodes[i], q / 2, q % 2 == 1, sct, requirement, setup);
                        const auto all = a.get_all_edges(nodes[i], q / 2, q % 2 == 1, sct, requirement, setup);
                        if (all.size() > 1 && !(all[0].second < all[1].second)) ++ties;
                    }
                a.m_worst_edges.open(sct, requirement, setup, static_cast<size_t>(tdb->get_node_count()), tdb);
                for (auto& round : rounds) {
                    round.resize(nodes.size());
                    RTM_PARALLEL_PASS_GUARD guard;
                    guard.start_multi_threaded();
                    tbb::parallel_for(size_t(0), nodes.size(), [&](size_t i) {
                        // Even positions ask for the skipped edge first.
                        for (int direction : {0, 1})
                            for (int k = 0; k < 2; ++k) {
                                const int q = 2 * direction + (k == static_cast<int>(i % 2) ? 1 : 0);
                                round[i][q] =
                                    a.get_worst_edge(nodes[i], direction, q % 2 == 1, sct, requirement, setup);
                            }
                    });
                }
                a.m_worst_edges.close();
                for (size_t i = 0; i < nodes.size(); ++i)
                    for (int q = 0; q < 4; ++q) {
                        checked += expected[i][q].first != nullptr ? 1 : 0;
                        EXPECT_TRUE(same(rounds[0][i][q], expected[i][q])) << nodes[i]->get_id() << " " << q;
                        EXPECT_TRUE(same(rounds[1][i][q], expected[i][q])) << nodes[i]->get_id() << " " << q;
                    }
            }
            EXPECT_GT(checked, 1000u) << clocks << setup;
            if (clocks)
                EXPECT_GT(a.m_sct_req_nodes.size(), 50u) << setup;
            else
                EXPECT_GT(ties, 100u) << setup;
            a.m_sct_req_nodes.clear(false, false);
        }
    }
}

// The table on its own: an entry is scanned once per opened bucket, ids
// beyond its room on every query, and it answers only for the open bucket.
TEST(RtmWorstEdgeTable, ScansOncePerBucketAndOnlyWhereItHasRoom)
{
    RTM_WORST_EDGE_TABLE table;
    EXPECT_FALSE(table.covers(0, 1000, true));
    int scans = 0;
    int value = 0;
    const auto scan = [&] {
        ++scans;
        return RTM_WORST_EDGE_TABLE::EDGE_SLACK(nullptr, RTM_SLACK(value, 1000));
    };
    const auto slack_of = [&](int id, int direction) { return table.find_or_scan(id, direction, scan).second.m_slack; };
    table.open(0, 1000, true, 4, nullptr);
    EXPECT_TRUE(table.covers(0, 1000, true));
    EXPECT_FALSE(table.covers(0, 1000, false));
    EXPECT_FALSE(table.covers(1, 1000, true));
    EXPECT_FALSE(table.covers(0, 999, true));
    value = 5;
    EXPECT_EQ(slack_of(3, 1), 5);
    value = 6;
    EXPECT_EQ(slack_of(3, 1), 5);
    EXPECT_EQ(slack_of(3, 0), 6);
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(slack_of(4, 0), 6);
    EXPECT_EQ(slack_of(4, 0), 6);
    EXPECT_EQ(slack_of(-1, 0), 6);
    EXPECT_EQ(scans, 5);
    table.close();
    EXPECT_FALSE(table.covers(0, 1000, true));
    // The next bucket scans again; a larger one keeps the room it needs.
    for (size_t num_nodes : {4, 8}) {
        table.open(0, 1000, true, num_nodes, nullptr);
        value = static_cast<int>(num_nodes);
        scans = 0;
        EXPECT_EQ(slack_of(3, 1), value);
        EXPECT_EQ(slack_of(7, 1), value);
        EXPECT_EQ(slack_of(3, 1), value);
        EXPECT_EQ(slack_of(7, 1), value);
        EXPECT_EQ(scans, num_nodes == 4 ? 3 : 2) << num_nodes;
        table.close();
    }
}

// In this design every register slot joins the same combinational region,
// so each hold edge is a self loop of the dual graph that the graph logs and
// drops; the log shows which constraint was asked for.
TEST_F(RtmTimingConstraintsDesign, HoldEdgeNeedsASlackBelowTheThreshold)
{
    // Blocks without input mux sites, so that flip-flops of one block have
    // no slot between them (a self loop) and those of different blocks do.
    RTM_TEST_CONSTRAINT_RUN& r = run("s298", true, BLIF_PLACEMENT_WIRELENGTH, false);
    SCOPED_OPTION<decltype(CFG::RTM_HOLD_DISALLOW_POSSIBLY_UNFIXABLE_CONSTRAINTS)> fixable(
        CFG::RTM_HOLD_DISALLOW_POSSIBLY_UNFIXABLE_CONSTRAINTS, false);
    SCOPED_OPTION<decltype(CFG::RTM_DYNAMIC_HOLD_EXTRA_VERBOSE)> extra(CFG::RTM_DYNAMIC_HOLD_EXTRA_VERBOSE, true);
    SCOPED_OPTION<decltype(CFG::RTM_DYNAMIC_HOLD_VERBOSE)> verbose(CFG::RTM_DYNAMIC_HOLD_VERBOSE, true);
    ITERATOR& a = r.analysis();
    a.collect_sct_req_nodes(false, true);
    auto asked = [](const std::string& prefix) {
        size_t n = 0;
        for (const std::string& l : rtm_channel_lines()) n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    };
    // Dynamic-hold edges of the graph with the slack.
    auto hold_edges = [&r](int slack) {
        unsigned int n = 0;
        for (const RTM_TEST_CONSTRAINT_RUN::EDGE_ROW& row : r.edge_rows())
            n += row.m_type == RBF_EDGE::DYNAMIC_HOLD && row.m_slack == slack ? 1 : 0;
        return n;
    };
    size_t checked = 0;
    size_t self_loops = 0;
    size_t constrained = 0;
    for (auto it = a.m_sct_req_nodes.begin(); it != a.m_sct_req_nodes.end(); ++it) {
        const unsigned int sct = it->first.first;
        const int requirement = it->first.second;
        for (const TDB_NODE* node : it->second) {
            if (!node->is_reg()) continue;
            const auto worst = a.get_worst_edge(node, 1, false, sct, requirement, false);
            if (worst.first == nullptr) continue;
            const int slack = worst.second.m_slack;
            const std::string found = "Found hold path (dir backward slack " + std::to_string(slack) + ")";
            {
                SCOPED_OPTION<decltype(CFG::RTM_HOLD_SLACK_THRESHOLD)> at(CFG::RTM_HOLD_SLACK_THRESHOLD, slack);
                msg_clear_records();
                a.add_hold_constraints_from_or_to(node, 1, sct, requirement);
                EXPECT_EQ(asked(found), 0u) << slack;
                EXPECT_EQ(asked("Skipping hold constraint"), 0u) << slack;
                EXPECT_EQ(asked("added hold constraint"), 0u) << slack;
            }
            SCOPED_OPTION<decltype(CFG::RTM_HOLD_SLACK_THRESHOLD)> above(CFG::RTM_HOLD_SLACK_THRESHOLD, slack + 1);
            const unsigned int held = hold_edges(slack);
            msg_clear_records();
            a.add_hold_constraints_from_or_to(node, 1, sct, requirement);
            EXPECT_EQ(asked(found), 1u) << slack;
            // Nothing bypassed on a register-to-register path: the ordinary
            // edge, two registers at most one of which may stay. A stretch
            // whose ends lie in one region is a self loop and left out;
            // routing slots between the registers part the regions, and the
            // constraint goes into the graph.
            EXPECT_EQ(asked("Found bypassed"), 0u);
            const size_t loop = asked("Skipping hold constraint that is a self loop");
            const size_t added = asked("added hold constraint");
            EXPECT_EQ(loop + added, 1u) << slack;
            EXPECT_EQ(hold_edges(slack), held + added) << slack;
            self_loops += loop;
            constrained += added;
            for (const std::string& l : rtm_channel_lines())
                if (l.compare(0, 24, "Skipping hold constraint") == 0 ||
                    l.compare(0, 21, "added hold constraint") == 0) {
                    EXPECT_NE(l.find("num_reg 2"), std::string::npos) << l;
                    if (l[0] == 'a') {
                        EXPECT_NE(l.find("max_reg 1"), std::string::npos) << l;
                    }
                }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
    EXPECT_GT(self_loops, 0u);
    EXPECT_GT(constrained, 0u);
    // With the default rule a path between two flip-flop slots, neither of
    // which may be emptied, is not constrained.
    SCOPED_OPTION<decltype(CFG::RTM_HOLD_DISALLOW_POSSIBLY_UNFIXABLE_CONSTRAINTS)> unfixable(
        CFG::RTM_HOLD_DISALLOW_POSSIBLY_UNFIXABLE_CONSTRAINTS, true);
    SCOPED_OPTION<decltype(CFG::RTM_HOLD_SLACK_THRESHOLD)> high(CFG::RTM_HOLD_SLACK_THRESHOLD, 1000000);
    msg_clear_records();
    for (auto it = a.m_sct_req_nodes.begin(); it != a.m_sct_req_nodes.end(); ++it)
        for (const TDB_NODE* node : it->second)
            if (node->is_reg()) a.add_hold_constraints_from_or_to(node, 1, it->first.first, it->first.second);
    size_t ignored = 0;
    for (const std::string& l : rtm_channel_lines())
        ignored += l.find("for non-DRIX nodes") != std::string::npos ? 1 : 0;
    EXPECT_EQ(ignored, checked);
    EXPECT_EQ(asked("Skipping hold constraint"), 0u);
    a.m_sct_req_nodes.clear(false, false);
}

TEST_F(RtmTimingConstraintsDesign, RecordedSetupPathsPassTheirSelfCheckAndMismatchesAreCaught)
{
    RTM_TEST_CONSTRAINT_RUN& r = run();
    ITERATOR& a = r.analysis();
    const RTM_NETLIST* rtm_netlist = r.state().rtm_netlist();
    ASSERT_NE(rtm_netlist, nullptr);
    a.collect_sct_req_nodes(true, true);
    size_t verified = 0;
    RTM_TIMING_ANALYSIS::RTM_HISTORY longest;
    int longest_direction = 0;
    for (auto it = a.m_sct_req_nodes.begin(); it != a.m_sct_req_nodes.end(); ++it) {
        for (const TDB_NODE* node : it->second) {
            for (int direction : {0, 1}) {
                const auto worst = a.get_worst_edge(node, direction, false, it->first.first, it->first.second, true);
                if (worst.first == nullptr) continue;
                RTM_TIMING_ANALYSIS::RTM_HISTORY history;
                RTM_TIMING_ANALYSIS::ATOM_LIST atoms;
                a.get_worst_setup_path_with_rtm_netlist(node, direction, static_cast<int>(it->first.first),
                                                        it->first.second, worst.first, history, 0, atoms);
                if (history.size() < 2) continue;
                const auto verify = [&] { a.verify_constraint_history_vec(history, direction, rtm_netlist); };
                EXPECT_EQ(internal_error_text(verify), "");
                ++verified;
                if (history.size() > longest.size()) {
                    longest = history;
                    longest_direction = direction;
                }
            }
        }
    }
    a.m_sct_req_nodes.clear(false, false);
    ASSERT_GT(verified, 0u);

    // A delay or a register count that the path does not give.
    RTM_TIMING_ANALYSIS::RTM_HISTORY bad_delay = longest;
    bad_delay.back().m_delay += 7;
    EXPECT_EQ(internal_error_text([&] {
                  a.verify_constraint_history_vec(bad_delay, longest_direction, rtm_netlist);
              }).rfind("delay mismatch: ", 0),
              0u);
    RTM_TIMING_ANALYSIS::RTM_HISTORY bad_count = longest;
    bad_count.back().m_num_reg += 1;
    EXPECT_EQ(internal_error_text([&] {
                  a.verify_constraint_history_vec(bad_count, longest_direction, rtm_netlist);
              }).rfind("num_reg mismatch: ", 0),
              0u);
    EXPECT_TRUE(debug_logged_containing("verify history:"));
    // Two nodes without an edge between them.
    RTM_TIMING_ANALYSIS::RTM_HISTORY no_edge = {longest.front(), longest.front()};
    EXPECT_EQ(internal_error_text([&] {
                  a.verify_constraint_history_vec(no_edge, longest_direction, rtm_netlist);
              }).rfind("Could not find edge from ", 0),
              0u);
    // A single entry has nothing to check.
    EXPECT_EQ(internal_error_text(
                  [&] { a.verify_constraint_history_vec({longest.front()}, longest_direction, rtm_netlist); }),
              "");
}

TEST_F(RtmTimingConstraintsDesign, HoldPassNeedsHoldAnalysisAndTheDynamicHoldAnalysis)
{
    {
        RTM_TEST_CONSTRAINT_RUN& r = run("s298", false);
        EXPECT_EQ(internal_error_text([&] { r.analysis().add_hold_constraints(true); }), "m_include_hold_analysis");
    }
    // The post-fit run's dynamic hold analysis is cleared at the start of the
    // pass, notes a failure per constraint asked for and logs them at the
    // end; serial and parallel passes note the same list.
    std::vector<std::vector<std::pair<int, int>>> noted;
    for (const bool parallel : {false, true}) {
        m_run.reset();
        RTM_TEST_CONSTRAINT_RUN& r = run();
        SCOPED_OPTION<decltype(CFG::RTM_HOLD_DISALLOW_POSSIBLY_UNFIXABLE_CONSTRAINTS)> fixable(
            CFG::RTM_HOLD_DISALLOW_POSSIBLY_UNFIXABLE_CONSTRAINTS, false);
        SCOPED_OPTION<decltype(CFG::RTM_DYNAMIC_HOLD_VERBOSE)> verbose(CFG::RTM_DYNAMIC_HOLD_VERBOSE, true);
        SCOPED_OPTION<decltype(CFG::RTM_PARALLELIZE_KX2_ADD_HOLD_CONSTRAINTS)> p(
            CFG::RTM_PARALLELIZE_KX2_ADD_HOLD_CONSTRAINTS, parallel);
        // Every endpoint's worst hold edge is below the threshold.
        SCOPED_OPTION<decltype(CFG::RTM_HOLD_SLACK_THRESHOLD)> threshold(CFG::RTM_HOLD_SLACK_THRESHOLD, 1000000);
        RTM_DYNAMIC_HOLD* dynamic_hold = r.state().dynamic_hold();
        ASSERT_NE(dynamic_hold, nullptr);
        msg_clear_records();
        msg_set_debug_channel("rtm", 2);
        const unsigned int before = r.count_edges(RBF_EDGE::DYNAMIC_HOLD);
        EXPECT_EQ(internal_error_text([&] { r.analysis().add_hold_constraints(true); }), "");
        msg_set_debug_channel("rtm", -1);
        EXPECT_TRUE(rtm_logged("clear_for_new_timing_analysis"));
        EXPECT_TRUE(r.analysis().m_sct_req_nodes.empty());
        const std::vector<RTM_DYNAMIC_HOLD::HOLD_FAILURE_NODE>& failures = dynamic_hold->hold_failures();
        ASSERT_FALSE(failures.empty());
        EXPECT_GE(failures.size(), r.count_edges(RBF_EDGE::DYNAMIC_HOLD) - before);
        EXPECT_TRUE(rtm_logged("Hold failures:"));
        size_t lines = 0;
        for (const std::string& l : rtm_channel_lines()) lines += l.rfind("    slack ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(lines, failures.size());
        noted.emplace_back();
        for (const RTM_DYNAMIC_HOLD::HOLD_FAILURE_NODE& f : failures)
            noted.back().emplace_back(f.m_src_node.get_id(), f.m_dst_node.get_id());
    }
    EXPECT_EQ(noted[0], noted[1]);
}

}  // namespace

TEST_F(RtmTimingConstraintsDesign, StaticSetupEstimatesAreTheDesignsPathDelaysWithItsRegisterTiming)
{
    cfg_set_value("RTM_ENABLE_T10_CLOCK_MAP", "off");
    cfg_set_value("RTM_CLOCK_MAP_USE_ROWCLK_TAPOFF_MAP", "off");
    // Blocks without input mux sites: the walk's keepers are the design's
    // flip-flops, as the estimate by hand below takes them.
    RTM_TEST_CONSTRAINT_RUN& r = run("s27", false, BLIF_PLACEMENT_WIRELENGTH, false);
    // The run stops before it scans its clock map.
    ASSERT_NE(r.state().clock_map(), nullptr);
    ASSERT_EQ(internal_error_text([&] { r.state().clock_map()->scan(); }), "");
    ITERATOR& a = r.analysis();
    const unsigned int num_scts = a.m_common_timing_analysis->get_domain_mgr().get_num_superct();
    SCOPED_OPTION<decltype(CFG::RTM_STATIC_SETUP_EXTRA_VERBOSE)> verbose(CFG::RTM_STATIC_SETUP_EXTRA_VERBOSE, true);
    msg_clear_records();
    ASSERT_EQ(
        internal_error_text([&] { a.add_static_setup_constraints(RTM_SLACK_VEC(num_scts, RTM_SLACK::MAX_SLACK)); }),
        "");
    // The worst estimate of each launch and capture pair the walk wrote.
    std::map<std::pair<std::string, std::string>, int> walked;
    for (const std::string& l : debug_line_texts()) {
        const size_t at = l.find("slack (");
        const size_t from = l.rfind(" from ");
        if (at == std::string::npos || from == std::string::npos) continue;
        const size_t to = l.find(" to ", from + 6);
        ASSERT_NE(to, std::string::npos) << l;
        const auto key = std::make_pair(l.substr(from + 6, to - from - 6), l.substr(to + 4));
        const int slack = std::stoi(l.substr(at + 7));
        const auto it = walked.find(key);
        walked[key] = it == walked.end() ? slack : std::min(it->second, slack);
    }

    // By hand, on the design's own timing netlist (no routing-element
    // nodes): period - (tco + longest path + tsu + clock skew - guard band)
    // for each pair of flip-flops joined by a path through no other keeper,
    // with tco and tsu from the design's register timing and each edge at
    // the smaller of its maximum rise and fall. On this example every
    // estimate the walk writes is of such a path.
    std::unique_ptr<DESIGN> d = design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif", {}, nullptr);
    const DESIGN_TIMING t = design_build_timing(*d);
    const TDB_NETLIST& nl = *t.netlist;
    const std::string corner_name = r.state().corner_mgr()->get_default_corner()->get_name();
    const TDB_CORNER* corner = nl.find_corner(corner_name);
    ASSERT_NE(corner, nullptr) << corner_name;
    const TDB_STA_REGISTER_TIMING& reg = d->corners[static_cast<size_t>(corner->get_index())].reg;
    auto delay = [&](const TDB_EDGE* e) {
        int max_rise, min_rise, max_fall, min_fall;
        e->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
        return std::min(max_rise, max_fall);
    };
    // A flip-flop's clock delay: its clock pin's one fan-in, the last hop.
    auto clock_delay = [&](const TDB_NODE* ff) {
        for (TDB_EDGE_ITER it = ff->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
            const TDB_NODE* pin = (*it)->get_src_node(&nl);
            return pin->fanin_edges_size() == 1 ? (*pin->begin_fanin())->get_delay(TDB_MIN, TDB_DELAY_EDGE_BOTH, corner)
                                                : 0;
        }
        return 0;
    };
    const int guard = CFG::RTM_STATIC_SETUP_HEURISTIC_GUARDBAND.m_value;
    const int period = d->clocks[0].period;
    std::map<std::pair<std::string, std::string>, int> expected;
    for (int s = 0; s < nl.get_node_count(); ++s) {
        const TDB_NODE* launch = nl.get_node(s);
        if (launch == nullptr || !launch->is_reg()) continue;
        // Longest path from the launch register, depth first over the
        // combinational nodes (the example has no combinational loop).
        std::map<int, long long> longest;
        std::vector<std::pair<int, long long>> todo;
        for (TDB_EDGE_ITER it = launch->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
            todo.push_back({(*it)->get_dst_id(), 0});  // the clock-to-output edge counts as tco
        while (!todo.empty()) {
            const auto [u, at] = todo.back();
            todo.pop_back();
            for (TDB_EDGE_ITER it = nl.get_node(u)->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
                const TDB_NODE* v = (*it)->get_dst_node(&nl);
                if (v->is_keeper()) {
                    if (!v->is_reg() || v == launch || (*it)->get_fanin_type() != TDB_EDGE_FANIN_TYPE_SYNCH) continue;
                    const auto key = std::make_pair(launch->get_name(), v->get_name());
                    // The setup edge counts as tsu.
                    const long long total = reg.tco_max + at + reg.tsu + clock_delay(launch) - clock_delay(v) - guard;
                    const int slack = static_cast<int>(period - total);
                    const auto e = expected.find(key);
                    expected[key] = e == expected.end() ? slack : std::min(e->second, slack);
                    continue;
                }
                const long long next = at + delay(*it);
                const auto seen = longest.find(v->get_id());
                if (seen != longest.end() && seen->second >= next) continue;
                longest[v->get_id()] = next;
                todo.push_back({v->get_id(), next});
            }
        }
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(walked, expected);
    // The graph keeps the worst estimate of its register pair.
    int worst = INT32_MAX;
    for (const auto& kv : expected) worst = std::min(worst, kv.second);
    int heuristic = 0, graph_worst = INT32_MAX;
    for (const RTM_TEST_CONSTRAINT_RUN::EDGE_ROW& row : r.edge_rows()) {
        if (row.m_type != RBF_EDGE::HEURISTIC_SETUP) continue;
        ++heuristic;
        graph_worst = std::min(graph_worst, row.m_slack);
        EXPECT_EQ(row.m_relationship, period);
    }
    EXPECT_GT(heuristic, 0);
    EXPECT_EQ(graph_worst, worst);
}

TEST_F(RtmTimingConstraintsDesign, HeuristicEstimatesAreTheDesignsClockLeavesAndRegisterSiteTiming)
{
    cfg_set_value("RTM_ENABLE_T10_CLOCK_MAP", "off");
    cfg_set_value("RTM_CLOCK_MAP_USE_ROWCLK_TAPOFF_MAP", "off");
    // The stand-in's clock trees have spine taps, which the grid form does
    // not place in a sector.
    cfg_set_value("RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK", "off");
    // File order: no estimate lands on a pair that a setup path already
    // constrains (the graph keeps the path's edge there).
    RTM_TEST_CONSTRAINT_RUN& r = run("s298", false, BLIF_PLACEMENT_FILE_ORDER);
    ASSERT_NE(r.state().clock_map(), nullptr);
    ASSERT_EQ(internal_error_text([&] { r.state().clock_map()->scan(); }), "");
    ITERATOR& a = unthresholded_analysis(r);
    SCOPED_OPTION<decltype(CFG::RTM_DUMP_TIMING_CONSTRAINTS)> dump(CFG::RTM_DUMP_TIMING_CONSTRAINTS, true);
    SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_GUARDBAND)> guard(CFG::RTM_HEURISTIC_GUARDBAND, 25);
    msg_clear_records();
    ASSERT_EQ(internal_error_text([&] { a.add_timing_constraints(); }), "");

    // By hand, from the design's timing section at the setup corner: a
    // flip-flop's register timing is the corner's "reg", a routing-element
    // site's is its "drix" (tco plus the bypass delta of the maximum rise);
    // the grid map's clock leaf of block (x, y) is base + step * (x + y),
    // a routing element taking the leaf of the nearest block that holds a
    // register.
    const DESIGN& design = r.session().design();
    const TDB_NETLIST* nl = r.state().tdb_netlist();
    const std::string corner_name = r.state().corner_mgr()->get_default_corner()->get_name();
    const auto ct = std::find_if(design.corners.begin(), design.corners.end(),
                                 [&](const DESIGN_CORNER_TIMING& c) { return c.name == corner_name; });
    ASSERT_NE(ct, design.corners.end()) << corner_name;
    auto leaf = [&](int x, int y, bool max) {
        return max ? ct->clock_base[0] + ct->clock_step[0] * (x + y) : ct->clock_base[1] + ct->clock_step[1] * (x + y);
    };
    std::map<std::string, std::pair<int, int>> ff_block;
    for (int id = 0; id < nl->get_node_count(); ++id) {
        const TDB_NODE* n = nl->get_node(id);
        if (n == nullptr || !n->is_reg()) continue;
        const CDB_ATOM_NODE* atom = design.atoms->get_atom(n->get_atom_id());
        DEV_PLACE_INFO place;
        ASSERT_TRUE(design.device->get_place_info(static_cast<unsigned int>(atom->get_location_index()), place));
        ff_block[n->get_name()] = {place.x, place.y};
    }
    ASSERT_FALSE(ff_block.empty());
    // The leaves a node may take: its own block's for a flip-flop, the
    // nearest register blocks' for a routing element "..~WIRE_X<x>_Y<y>.."
    // or "..~LEIM_X<x>_Y<y>..".
    auto leaves = [&](const std::string& name, bool max) {
        std::set<int> out;
        const auto ff = ff_block.find(name);
        if (ff != ff_block.end()) return std::set<int>{leaf(ff->second.first, ff->second.second, max)};
        std::smatch m;
        if (!std::regex_search(name, m, std::regex("(?:WIRE|LEIM)_X([0-9]+)_Y([0-9]+)"))) return out;
        const int x = std::stoi(m[1]), y = std::stoi(m[2]);
        int best = INT32_MAX;
        for (const auto& kv : ff_block) {
            const int dist = std::abs(kv.second.first - x) + std::abs(kv.second.second - y);
            if (dist < best) out.clear();
            if (dist <= best) out.insert(leaf(kv.second.first, kv.second.second, max));
            best = std::min(best, dist);
        }
        return out;
    };
    auto register_delay = [&](const std::string& name, bool tco) {
        if (ff_block.count(name) != 0) return tco ? ct->reg.tco_max : ct->reg.tsu;
        return tco ? ct->drix.tco_max + ct->drix_bypass[0] : ct->drix.tsu;
    };

    const std::regex arc(
        "^(forward|backward) search resulted in simple heuristic timing arc \\((-?[0-9]+) ==> "
        "(-?[0-9]+)\\[orig_slack\\] "
        "\\+ (-?[0-9]+)\\[start_delay\\] - (-?[0-9]+)\\[history\\[i\\]\\] \\+ (-?[0-9]+)\\[other_(tsu|tco)\\] - "
        "(-?[0-9]+)\\[new_(tsu|tco)\\] \\+ (-?[0-9]+)\\[skew\\((-?[0-9]+),(-?[0-9]+)\\)\\] \\+ "
        "(-?[0-9]+)\\[guard\\]\\) "
        "from node (\\S+) to node (\\S+);");
    int arcs[2] = {0, 0}, site_cuts = 0, skewed = 0;
    int worst = INT32_MAX;
    // The far node of the walk's path, from the line that starts it.
    const std::regex walk(
        "^Add simple heuristic constraints: (forward: \\S+ to (\\S+)|backward: (\\S+) back from \\S+),");
    std::string far;
    for (const std::string& l : debug_line_texts()) {
        std::smatch m;
        if (std::regex_search(l, m, walk)) {
            far = m[2].matched ? m[2] : m[3];
            continue;
        }
        if (l.find("heuristic timing arc") == std::string::npos) continue;
        ASSERT_TRUE(std::regex_search(l, m, arc)) << l;
        ASSERT_FALSE(far.empty()) << l;
        const bool forward = m[1] == "forward";
        const auto v = [&](int k) { return std::stoi(m[k]); };
        const int new_slack = v(2), base = v(3), start = v(4), d = v(5), t_other = v(6), t_new = v(8), skew = v(10),
                  clk_other = v(11), clk_new = v(12), g = v(13);
        // Forward: a new register at the cut captures what the start node
        // launches; backward: it launches what the start node captures.
        const std::string cut = forward ? m[15] : m[14];
        ++arcs[forward ? 0 : 1];
        EXPECT_EQ(m[7], forward ? "tsu" : "tco") << l;
        EXPECT_EQ(t_new, register_delay(cut, !forward)) << l;
        EXPECT_EQ(t_other, register_delay(far, !forward)) << l;
        // Forward walks time the early clock, backward ones the late one.
        EXPECT_EQ(leaves(cut, !forward).count(clk_new), 1u) << l;
        EXPECT_EQ(leaves(far, !forward).count(clk_other), 1u) << l;
        EXPECT_EQ(skew, forward ? clk_new - clk_other : clk_other - clk_new) << l;
        EXPECT_EQ(g, 25) << l;
        EXPECT_GE(d, 0) << l;
        EXPECT_LE(d, start) << l;
        EXPECT_EQ(new_slack, base + start - d + t_other - t_new + skew + g) << l;
        site_cuts += ff_block.count(cut) == 0;
        skewed += skew != 0;
        worst = std::min(worst, new_slack);
    }
    // Both directions, cuts on routing-element sites, and clock leaves that
    // differ along the path.
    EXPECT_GT(arcs[0], 0);
    EXPECT_GT(arcs[1], 0);
    EXPECT_GT(site_cuts, 0);
    EXPECT_GT(skewed, 0);
    // The graph keeps those estimates as heuristic setup edges.
    int heuristic = 0, graph_worst = INT32_MAX;
    for (const RTM_TEST_CONSTRAINT_RUN::EDGE_ROW& row : r.edge_rows()) {
        if (row.m_type != RBF_EDGE::HEURISTIC_SETUP) continue;
        ++heuristic;
        graph_worst = std::min(graph_worst, row.m_slack);
    }
    EXPECT_GT(heuristic, 0);
    EXPECT_EQ(graph_worst, worst);
}

// The setup pass always hands the walk a register as the far end, whose
// clock delay comes from the timing netlist; a routing-element site there
// takes its delay from the clock map, which with the map disabled has none.
TEST_F(RtmTimingConstraintsDesign, HeuristicWalkToARoutingSiteNeedsItsClockMapDelay)
{
    const std::string skip = "Skip heuristics because no clock delay number for ";
    for (const bool map_on : {true, false}) {
        cfg_clear_all();
        cfg_set_value("RTM_ENABLE_T10_CLOCK_MAP", "off");
        cfg_set_value("RTM_CLOCK_MAP_USE_ROWCLK_TAPOFF_MAP", "off");
        cfg_set_value("RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK", "off");
        cfg_set_value("RTM_ENABLE_CLOCK_MAP", map_on ? "on" : "off");
        RTM_TEST_CONSTRAINT_RUN& r = run("s298", false);
        ASSERT_EQ(internal_error_text([&] { r.state().clock_map()->scan(); }), "");
        const RTM_NETLIST* rtm = r.state().rtm_netlist();
        ASSERT_NE(rtm, nullptr);
        const RTM_DRIX_SLOT_MGR& slots = *r.state().drix_slot_mgr();
        // The first flip-flop and the first routing-element site that may
        // be touched.
        RNL_NODE_P ff, site;
        for (int id = 0; id < rtm->get_num_nodes(); ++id) {
            RTM_NODE* n = rtm->find_node(id);
            if (n == nullptr) continue;
            const RNL_NODE_P p(n);
            if (!slots.is_node_keeper_site(p)) continue;
            const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, p, slots);
            if (!ff.is_present() && p.is_reg()) ff = p;
            if (!site.is_present() && slot.get_type() == RTM_NODE_TYPE_RE && !p.is_keeper() && !p.is_pin() &&
                !r.state().dont_touch_mgr()->is_dont_touch(slot.get_id()))
                site = p;
        }
        ASSERT_TRUE(ff.is_present());
        ASSERT_TRUE(site.is_present());
        const CDB_ATOM_OTERM* clock = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(
            ff.get_rtm_node()->get_tdb_node(), slots.drix_util());
        ASSERT_NE(clock, nullptr);
        SCOPED_OPTION<decltype(CFG::RTM_DUMP_TIMING_CONSTRAINTS)> dump(CFG::RTM_DUMP_TIMING_CONSTRAINTS, true);
        msg_clear_records();
        const unsigned int before = r.count_edges(RBF_EDGE::HEURISTIC_SETUP);
        ASSERT_EQ(internal_error_text([&] {
                      r.analysis().add_heuristic_timing_constraint_from_and_to(
                          ff, site, clock, "simple", {}, 0, RTM_SLACK(-100, 1000), 0, 0, 0, 1000, RTM_SLACK::MAX_SLACK,
                          RTM_SLACK::MAX_SLACK, {}, false, true);
                  }),
                  "");
        const std::string name = site.get_string_name(r.state().rnl_netlist());
        EXPECT_EQ(debug_logged_containing(skip + name), !map_on) << name;
        EXPECT_EQ(r.count_edges(RBF_EDGE::HEURISTIC_SETUP), before);
    }
}
