// Host timing engine: incremental updates and the keepers they report as
// touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"

namespace {

class StaIncremental : public testing::Test
{
protected:
    void SetUp() override
    {
        m_design = design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif", {}, nullptr);
        m_timing = design_build_timing(*m_design);
    }

    TDB_NETLIST& nl() { return *m_timing.netlist; }
    STA_TIMER_ENGINE& engine() { return *m_timing.engine; }

    // Every edge's setup worst slack and every keeper's records, as a full
    // analysis leaves them.
    std::vector<int> edge_slacks()
    {
        std::vector<int> out;
        for (int id = 0; id < nl().get_edge_count(); ++id)
            if (const TDB_EDGE* e = nl().get_edge(id)) out.push_back(e->get_wc_slack());
        return out;
    }
    std::vector<int> node_slacks(unsigned int type) { return node_slacks_of(engine(), type); }
    std::vector<int> node_slacks_of(STA_TIMER_ENGINE& e, unsigned int type)
    {
        std::unique_ptr<STA_SLACK_CALCULATOR> calc = e.create_slack_calculator();
        std::vector<const TDB_CORNER*> corners;
        for (int c = 0; c < nl().get_num_corners(); ++c) corners.push_back(nl().get_corner(c));
        calc->set_analysis_types(type, corners, true);
        std::vector<int> out;
        for (int id = 0; id < nl().get_node_count(); ++id)
            if (const TDB_NODE* n = nl().get_node(id)) out.push_back(calc->get_slack_for_node(n));
        return out;
    }

    static std::vector<int> ids(const STA_TIMER_ENGINE::AFFECTED_NODES& nodes)
    {
        return std::vector<int>(nodes.begin(), nodes.end());
    }

    // A register with a data fan-in, and that fan-in.
    std::pair<const TDB_NODE*, TDB_EDGE*> register_and_input()
    {
        for (int id = 0; id < nl().get_node_count(); ++id) {
            const TDB_NODE* n = nl().get_node(id);
            if (n != nullptr && n->is_reg() && n->begin_synch_edges() != TDB_NODE::end_edges())
                return {n, *n->begin_synch_edges()};
        }
        return {nullptr, nullptr};
    }

    std::unique_ptr<DESIGN> m_design;
    DESIGN_TIMING m_timing;
};

TEST_F(StaIncremental, WithoutAPreviousRunTheUpdateAnalysesBothTypesAndReportsEveryKeeper)
{
    engine().incremental_update_netlist();
    ASSERT_TRUE(engine().incremental_update_slacks());
    EXPECT_EQ(engine().get_last_analysis_types(), 3u);
    const std::vector<int> endpoints = ids(engine().get_endpoints_affected_by_last_incremental_update());
    const std::vector<int> startpoints = ids(engine().get_startpoints_affected_by_last_incremental_update());
    EXPECT_FALSE(endpoints.empty());
    EXPECT_FALSE(startpoints.empty());
    EXPECT_TRUE(std::is_sorted(endpoints.begin(), endpoints.end()));
    for (int id : endpoints) {
        const TDB_NODE* n = engine().get_endpoints_affected_by_last_incremental_update().to_node(id);
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->is_keeper());
        EXPECT_NE(n->begin_synch_edges(), TDB_NODE::end_edges());
    }
    for (int id : startpoints) EXPECT_FALSE(nl().get_node(id)->fanout_edges_empty());
}

TEST_F(StaIncremental, UpdateReportsOnlyChangedKeepersAndMatchesAFullAnalysis)
{
    ASSERT_TRUE(engine().perform_analysis(1u));
    // No change: nothing touched, the same types kept.
    engine().incremental_update_netlist();
    ASSERT_TRUE(engine().incremental_update_slacks());
    EXPECT_EQ(engine().get_last_analysis_types(), 1u);
    EXPECT_EQ(engine().get_endpoints_affected_by_last_incremental_update().size(), 0u);
    EXPECT_EQ(engine().get_startpoints_affected_by_last_incremental_update().size(), 0u);

    // A slower data input of one register: that register is an endpoint of
    // the update, and the slacks are those of a full analysis.
    const auto [reg, in] = register_and_input();
    ASSERT_NE(reg, nullptr);
    for (int c = 0; c < nl().get_num_corners(); ++c)
        in->set_or_add_delay(900, TDB_MAX, TDB_DELAY_EDGE_BOTH, true, nl().get_corner(c));
    engine().incremental_update_netlist();
    ASSERT_TRUE(engine().incremental_update_slacks());
    const std::vector<int> endpoints = ids(engine().get_endpoints_affected_by_last_incremental_update());
    EXPECT_NE(std::find(endpoints.begin(), endpoints.end(), reg->get_id()), endpoints.end());
    const std::vector<int> incremental_edges = edge_slacks();
    const std::vector<int> incremental_nodes = node_slacks(1u);

    // A second engine over the edited netlist analyses it from scratch.
    STA_TIMER_ENGINE full(&nl(), engine().get_constraints());
    ASSERT_TRUE(full.perform_analysis(1u));
    EXPECT_EQ(edge_slacks(), incremental_edges);
    std::unique_ptr<STA_SLACK_CALCULATOR> calc = full.create_slack_calculator();
    std::vector<const TDB_CORNER*> corners;
    for (int c = 0; c < nl().get_num_corners(); ++c) corners.push_back(nl().get_corner(c));
    calc->set_analysis_types(1u, corners, true);
    std::vector<int> full_nodes;
    for (int id = 0; id < nl().get_node_count(); ++id)
        if (const TDB_NODE* n = nl().get_node(id)) full_nodes.push_back(calc->get_slack_for_node(n));
    EXPECT_EQ(full_nodes, incremental_nodes);
}

TEST_F(StaIncremental, SuccessiveUpdatesMatchFreshEnginesAfterDelayAndFlagEdits)
{
    const auto [reg, in] = register_and_input();
    ASSERT_NE(reg, nullptr);
    const auto slower = [&, in = in] {
        for (int c = 0; c < nl().get_num_corners(); ++c)
            in->set_or_add_delay(700, TDB_MAX, TDB_DELAY_EDGE_BOTH, true, nl().get_corner(c));
    };
    // Flag edits change neither the edit count nor the delay count.
    const auto cut = [in = in] { in->add_flags(TDB_EDGE_FLAG_CUT); };
    const auto uncut = [in = in] { in->clear_flags(TDB_EDGE_FLAG_CUT); };
    const struct
    {
        const char* what;
        std::function<void()> edit;
        bool reg_touched;
    } steps[] = {{"no edit", [] {}, false},
                 {"slower input", slower, true},
                 {"cut input", cut, true},
                 {"input back", uncut, true}};

    ASSERT_TRUE(engine().perform_analysis(3u));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The reference for the touched keepers starts from the same records
        // as the engine under test, which runs update after update.
        STA_TIMER_ENGINE before(&nl(), engine().get_constraints());
        ASSERT_TRUE(before.perform_analysis(3u));
        step.edit();
        engine().incremental_update_netlist();
        ASSERT_TRUE(engine().incremental_update_slacks());
        const std::vector<int> edges = edge_slacks();
        const std::vector<int> setup = node_slacks(1u), hold = node_slacks(2u);
        const std::vector<int> endpoints = ids(engine().get_endpoints_affected_by_last_incremental_update());
        EXPECT_EQ(std::count(endpoints.begin(), endpoints.end(), reg->get_id()), step.reg_touched ? 1 : 0);
        before.incremental_update_netlist();
        ASSERT_TRUE(before.incremental_update_slacks());
        EXPECT_EQ(endpoints, ids(before.get_endpoints_affected_by_last_incremental_update()));
        EXPECT_EQ(ids(engine().get_startpoints_affected_by_last_incremental_update()),
                  ids(before.get_startpoints_affected_by_last_incremental_update()));

        STA_TIMER_ENGINE full(&nl(), engine().get_constraints());
        ASSERT_TRUE(full.perform_analysis(3u));
        EXPECT_EQ(edge_slacks(), edges);
        EXPECT_EQ(node_slacks_of(full, 1u), setup);
        EXPECT_EQ(node_slacks_of(full, 2u), hold);
    }
}

// The update compares against the records as the first step found them,
// even when another run replaces them before the second step.
TEST_F(StaIncremental, AnotherRunBetweenTheStepsKeepsTheRecordsOfTheFirst)
{
    const auto [reg, in] = register_and_input();
    ASSERT_NE(reg, nullptr);
    const auto touched = [&](const STA_TIMER_ENGINE& e) {
        const std::vector<int> endpoints = ids(e.get_endpoints_affected_by_last_incremental_update());
        return std::count(endpoints.begin(), endpoints.end(), reg->get_id());
    };
    for (const bool signed_by_an_update : {false, true}) {
        SCOPED_TRACE(signed_by_an_update ? "after an update" : "after a full run");
        STA_TIMER_ENGINE e(&nl(), engine().get_constraints());
        ASSERT_TRUE(e.perform_analysis(3u));
        if (signed_by_an_update) {
            e.incremental_update_netlist();
            ASSERT_TRUE(e.incremental_update_slacks());
        }
        for (int c = 0; c < nl().get_num_corners(); ++c)
            in->set_or_add_delay(800 + (signed_by_an_update ? 50 : 0), TDB_MAX, TDB_DELAY_EDGE_BOTH, true,
                                 nl().get_corner(c));
        e.incremental_update_netlist();
        ASSERT_TRUE(e.perform_analysis(3u));
        ASSERT_TRUE(e.incremental_update_slacks());
        EXPECT_EQ(touched(e), 1);
        // Nothing changed since: nothing is touched.
        e.incremental_update_netlist();
        ASSERT_TRUE(e.incremental_update_slacks());
        EXPECT_EQ(touched(e), 0);
        EXPECT_EQ(e.get_endpoints_affected_by_last_incremental_update().size(), 0u);
    }
}

TEST_F(StaIncremental, FailedUpdateAndStagedListsAndDeletedNodes)
{
    ASSERT_TRUE(engine().perform_analysis(3u));
    engine().set_fail_next("no clocks");
    engine().incremental_update_netlist();
    EXPECT_FALSE(engine().incremental_update_slacks());
    EXPECT_EQ(engine().get_error_text(), "no clocks");

    engine().set_affected_nodes({1, 100000}, {2});
    const STA_TIMER_ENGINE::AFFECTED_NODES endpoints = engine().get_endpoints_affected_by_last_incremental_update();
    EXPECT_EQ(ids(endpoints), (std::vector<int>{1, 100000}));
    EXPECT_EQ(endpoints.to_node(1), nl().get_node(1));
    EXPECT_EQ(endpoints.to_node(100000), nullptr);
    EXPECT_EQ(ids(engine().get_startpoints_affected_by_last_incremental_update()), (std::vector<int>{2}));
}

}  // namespace
