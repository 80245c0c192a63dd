// The recommendation views of a step and their tables, on the run of a small
// two-clock design.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_merged_recommendation.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/recommendations/rtm_recommendation_generator.h"
#include "rtm/report/rtm_report.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using STRINGS = std::vector<std::string>;

// Reads column 0 of every row, the title row included, so a table of n texts gives n + 1 strings.
STRINGS l_rows(const RDB_TABLE_OBJECT& table)
{
    STRINGS out;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) out.push_back(table.get_cell_text(r, 0));
    return out;
}

// The base runs the flow on the two-clock design when the fixture is constructed, so report() and
// state() are ready in the test body. Each test gets a run of its own.
class RtmRecommendationTables : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RtmRecommendationTables() : RTM_TEST_FLOW_RUN(s_rtm_test_two_clocks_blif) {}
    RTM_REPORT& report() { return *state().report(); }
    int supercts() { return static_cast<int>(report().domain_mgr().get_num_superct()); }
};

// The step's tree holds restrictions of two register slots; the regenerated
// difference tree of an unretimed run holds nothing.
TEST_F(RtmRecommendationTables, DifferenceViewAdvancesTheLeafKeys)
{
    if (state().cumulative_solution() == nullptr) state().make_cumulative_solution();
    // With every lag at 0 nothing counts as retimed, so the difference tree regenerated below
    // comes out empty.
    state().cumulative_solution()->set_zero();
    // The leaf-key sets are kept per super clock transfer and must exist before the difference
    // view reads or replaces them.
    report().init_leaf_maps();
    ASSERT_EQ(report().shc_new_leaf_keys().size(), static_cast<size_t>(supercts()));

    const RTM_DUAL_GRAPH& dual = *state().dual_graph();
    std::vector<uint32_t> slots;
    for (uint32_t id = 0; id < dual.get_num_edges() && slots.size() < 2; ++id) {
        // The vector holds edge ids, as the recommendations below expect. Edges without a keeper
        // have no register slot and are passed over.
        if (dual.get_edge(id).get_keeper_node(*state().drix_slot_mgr()).is_present()) slots.push_back(id);
    }
    ASSERT_EQ(slots.size(), 2u);
    auto* leaf = new RTM_SUPERCT_CLASSIFICATION_SCHEME;
    leaf->set_child_scheme(new RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME);
    RTM_ROOT_CLASSIFICATION_SCHEME root(leaf);
    STRINGS hashes;
    for (uint32_t id : slots) {
        auto* r = new RTM_EDGE_RECOMMENDATION(RTM_RECOMMENDATION::RETIMING_OFF, id);
        // The super clock transfer is set before classification, because the first level of the
        // tree sorts by it and the view below asks for transfer 0.
        r->set_superct(0);
        // The hash is the key under which the leaf is expected later, so it is noted before the
        // recommendation goes into the tree.
        hashes.push_back(r->hash(state()));
        root.get_classifier()->classify_recommendation(r, state());
    }
    // Each pass must leave the two keys of the tree in the previous set and nothing in the current
    // and new sets. The second pass shows that calling again neither doubles the keys nor loses
    // them.
    for (int step = 0; step < 2; ++step) {
        RTM_REPORT::SHC_SUPERCT_INFO difference;
        report().generate_recommendation_data_per_superct_diff(root, 0, difference);
        EXPECT_EQ(difference.m_num_recommendations, 0);
        // An empty view still has one row, the placeholder for none.
        EXPECT_EQ(difference.m_recommendation_rows, STRINGS{RDB_RTM_NONE});
        const RTM_REPORT::LEAF_KEY_SET& previous = *report().shc_previous_leaf_keys()[0];
        EXPECT_EQ(previous.size(), 2u);
        for (const std::string& h : hashes) EXPECT_TRUE(previous.exists(h)) << h;
        EXPECT_EQ(report().shc_current_leaf_keys()[0]->size(), 0u);
        EXPECT_EQ(report().shc_new_leaf_keys()[0]->size(), 0u);
    }
    report().delete_leaf_maps();
    EXPECT_TRUE(report().shc_previous_leaf_keys().empty());
}

TEST_F(RtmRecommendationTables, EmptyCumulativeViewTellsTheStopStatus)
{
    RTM_ROOT_CLASSIFICATION_SCHEME root;
    RTM_REPORT::build_default_classification_scheme(root);
    const std::vector<int> saved = state().rtm_stopped_early();
    // One status per super clock transfer: 0 gives the text for met timing, 3 the one for
    // excessive hold, and -1, no stop recorded, the general sentence. The list is put back at the
    // end of the checks.
    state().rtm_stopped_early() = {0, -1, 3};
    const STRINGS expected[] = {{RTM_REPORT_STRINGS::SKYHOP_MEETS_TIMING},
                                {"No Skyhop optimizations analyzed to achieve this performance and critical chain."},
                                {RTM_REPORT_STRINGS::SKYHOP_EXCESSIVE_HOLD}};
    for (int s = 0; s < 3; ++s) {
        RTM_REPORT::SHC_SUPERCT_INFO info;
        report().generate_recommendation_data_per_superct(root, s, info);
        EXPECT_EQ(info.m_num_recommendations, 0);
        EXPECT_EQ(info.m_recommendation_rows, expected[s]) << s;
    }
    state().rtm_stopped_early() = saved;
    // The default chain is given once.
    EXPECT_EQ(rtm_internal_error([&] { RTM_REPORT::build_default_classification_scheme(root); }), "!m_classifier");
}

TEST_F(RtmRecommendationTables, TableOfTheRecordRows)
{
    // The transfers are finalized first; the name asked for next is what the table puts in place
    // of the placeholder.
    report().finalize_clock_transfers();
    std::string name;
    report().get_user_string_for_clock_transfer_or_clock_group(0, name);
    const std::string placeholder = RTM_REPORT_STRINGS::SUPERCT_TEXT_TEMPLATE;
    // Ten rows go with the cumulative table and eleven with the difference table of step 3. The
    // display setting is 0 in the second pairing and not in the first.
    for (size_t lines : {10u, 11u}) {
        RTM_REPORT::SHC_SUPERCT_INFO info;
        // The placeholder appears twice in the first row so that the check below can tell one
        // replacement from two: the second one must survive.
        info.m_recommendation_rows.push_back("a" + placeholder + "b" + placeholder);
        while (info.m_recommendation_rows.size() < lines) info.m_recommendation_rows.push_back("x");
        std::unique_ptr<RDB_TCL_TABLE_OBJECT> table(
            report().build_recommendation_table_per_superct(0, info, lines == 11, 3));
        const std::string title = lines == 11 ? std::string(RDB_RTM_OPTIMIZATIONS_DIFF_TBL) + "3)"
                                              : std::string(RDB_RTM_OPTIMIZATIONS_CUMULATIVE_TBL);
        EXPECT_EQ(table->get_name(), title);
        const STRINGS rows = l_rows(*table);
        // The title takes row 0, hence one row more than there are texts.
        ASSERT_EQ(rows.size(), lines + 1);
        EXPECT_EQ(rows[0], title);
        EXPECT_EQ(rows[1], "a" + name + "b" + placeholder);
        // The replacement is made in the record itself, not just in the table, so the caller's row
        // has changed after the call.
        EXPECT_EQ(info.m_recommendation_rows[0], rows[1]);
        EXPECT_EQ(table->get_flags() & 0x20u, 0u);
        EXPECT_EQ(table->get_display_setting() == 0, lines == 11) << lines;
    }
}

}  // namespace
