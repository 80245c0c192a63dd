// The limit search per super clock transfer on a post-fit run state: the
// doubling targets, the cycle found or the give-up, stopped transfers, and
// the option values it cannot loop or overflow on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

class RtmFlowLimit : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RTM_CONSTRAINT_GRAPH& graph() { return *state().constraint_graph(); }
    RTM_SLACK_VEC wc()
    {
        RTM_SLACK_VEC v;
        state().timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(v);
        return v;
    }
    // A dual-graph node of the super clock transfer other than the host.
    uint32_t node_of(unsigned int sct, size_t nth)
    {
        const uint32_t host = state().dual_graph()->get_host_node_id();
        for (uint32_t n : graph().get_rdg_nodes_for_super_ct(sct))
            if (n != host && nth-- == 0) return n;
        ADD_FAILURE() << "too few nodes in " << sct;
        return 0;
    }
    // A setup edge at `slack` that closes a negative cycle with the basic
    // edge of a slot of `sct` once a target above that slack
    // includes it. Returns the two edge ids, sorted.
    std::vector<unsigned long> add_setup_loop(unsigned int sct, int slack)
    {
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        const uint32_t host = dual.get_host_node_id();
        for (uint32_t id = 0; id < dual.get_num_edges(); ++id) {
            const RDG_EDGE& e = dual.get_edge(id);
            const uint32_t a = e.get_src_node_id();
            const uint32_t b = e.get_dst_node_id();
            if (a == host || b == host || a == b) continue;
            const std::vector<uint32_t>& nodes = graph().get_rdg_nodes_for_super_ct(sct);
            if (std::find(nodes.begin(), nodes.end(), a) == nodes.end() ||
                std::find(nodes.begin(), nodes.end(), b) == nodes.end())
                continue;
            const RBF_EDGE* basic = graph().find_edge_by_type(a, b, RBF_EDGE::BASIC, RBF_EDGE::ALL_CLOCK_TRANSFERS);
            if (basic == nullptr) continue;
            RBF_EDGE* setup = nullptr;
            graph().add_setup_constraint_edge(b, a, -basic->get_weight() - 1, RBF_EDGE::SETUP, id, id, &setup,
                                              RTM_SLACK(slack, wc()[sct].m_relationship), static_cast<int>(sct), {});
            EXPECT_NE(setup, nullptr);
            if (setup == nullptr) return {};
            std::vector<unsigned long> ids{basic->get_id(), setup->get_id()};
            std::sort(ids.begin(), ids.end());
            return ids;
        }
        ADD_FAILURE() << "no register slot in " << sct;
        return {};
    }
    // The debug lines that start with `prefix`.
    std::vector<std::string> lines_starting(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& l : debug_line_texts())
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    size_t solves_of(unsigned int sct)
    {
        return lines_starting("Test solving super clock transfer " + std::to_string(sct) + " with").size();
    }
};

}  // namespace

TEST_F(RtmFlowLimit, OneTransferFindsItsCycleTheOtherGivesUpAfter1024ps)
{
    const RTM_SLACK_VEC before = wc();
    ASSERT_EQ(before.size(), 2u);
    // Tested at +4 and +8 (below the edges' slack), then +16 fails.
    const std::vector<unsigned long> loop = add_setup_loop(1, before[1].m_slack + 10);
    std::vector<std::vector<unsigned long>> limits = flow().determine_limit_per_super_ct(2, 1);
    ASSERT_EQ(limits.size(), 2u);

    // Transfer 0: +4, +8, ..., +1024, nine successful solves, then the give-up.
    EXPECT_TRUE(limits[0].empty());
    EXPECT_EQ(solves_of(0), 9u);
    const std::vector<std::string> tries = lines_starting("Trying to find limit failed for super-ct 0 with delta of ");
    ASSERT_EQ(tries.size(), 9u);
    EXPECT_NE(tries.front().find("delta of 4 ("), std::string::npos);
    EXPECT_NE(tries.back().find("delta of 1024 ("), std::string::npos);
    EXPECT_TRUE(debug_logged_in_order(
        {"Giving up trying to find negative cycle for super-ct 0", "Test solving super clock transfer 1 with target"}));

    // Transfer 1: the third solve fails; its cycle is the entry and analysed.
    EXPECT_EQ(solves_of(1), 3u);
    EXPECT_EQ(lines_starting("  unsuccessful solving super clock transfer 1 with target").size(), 1u);
    std::sort(limits[1].begin(), limits[1].end());
    EXPECT_EQ(limits[1], loop);
    EXPECT_TRUE(debug_logged_containing("*** Negative Cycle Analysis Complete ***"));
    EXPECT_TRUE(debug_logged_containing("Updating rtm_netlist edge slacks from tdb"));

    // Nothing else changed: the analysis' slacks are as before.
    const RTM_SLACK_VEC after = wc();
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(after[i].get_string(), before[i].get_string());
}

TEST_F(RtmFlowLimit, StoppedTransfersGetEmptyEntriesWithoutASolve)
{
    add_setup_loop(0, wc()[0].m_slack + 10);
    add_setup_loop(1, wc()[1].m_slack + 10);
    struct CASE
    {
        int status;
        bool searched;
    };
    for (const CASE& c : {CASE{2, false}, CASE{3, false}, CASE{1, true}, CASE{0, true}, CASE{-1, true}}) {
        SCOPED_TRACE(c.status);
        state().rtm_stopped_early() = {c.status, -1};
        msg_clear_records();
        const std::vector<std::vector<unsigned long>> limits = flow().determine_limit_per_super_ct(2, 1);
        ASSERT_EQ(limits.size(), 2u);
        EXPECT_EQ(limits[0].empty(), !c.searched);
        EXPECT_EQ(solves_of(0), c.searched ? 3u : 0u);
        EXPECT_FALSE(limits[1].empty());
    }
}

TEST_F(RtmFlowLimit, OptionValuesThatWouldNotEndOrWouldOverflow)
{
    // A base of 0 is 1: +2, +4, +8, ...
    flow().determine_limit_per_super_ct(0, 1);
    EXPECT_TRUE(debug_logged_containing("Warning: limit search delay step 0 is below 1; taking 1"));
    EXPECT_NE(lines_starting("Trying to find limit failed for super-ct 0 with delta of ").front().find("delta of 2 ("),
              std::string::npos);
    EXPECT_EQ(solves_of(0), 10u);

    // A cap near the largest int: the doubling stops at 2^29 with the give-up;
    // every target stays finite.
    SCOPED_OPTION cap(CFG::RTM_MAX_DELTA_FOR_FINDING_NEG_CYCLE, 2147483647);
    msg_clear_records();
    flow().determine_limit_per_super_ct(1 << 30, 1);
    EXPECT_EQ(solves_of(0), 1u);
    EXPECT_TRUE(debug_logged_containing("Giving up trying to find negative cycle for super-ct 0"));
    for (const std::string& l : lines_starting("Trying to find limit failed for super-ct ")) {
        EXPECT_EQ(l.find("delta of -"), std::string::npos) << l;
        EXPECT_EQ(l.find("2147483647"), std::string::npos) << l;
    }
    msg_clear_records();
    flow().determine_limit_per_super_ct(2, 1);
    EXPECT_EQ(solves_of(0), 28u);
    EXPECT_TRUE(debug_logged_containing("delta of 536870912 ("));
}
