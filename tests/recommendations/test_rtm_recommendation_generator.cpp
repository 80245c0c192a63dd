// The recommendation generator and the don't-touch kinds on the run state of
// a bundled example design: restriction types by reason and mask, the lag
// filter of the edge pass, reason details and the option-gated passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_recommendation_classifier.h"
#include "rtm/recommendations/rtm_recommendation_generator.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_constraint_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using REC = RTM_RECOMMENDATION;
using TYPES = std::vector<REC::TYPE>;

// Keeps what it is given, in filing order.
class COLLECTOR : public RTM_RECOMMENDATION_CLASSIFIER
{
public:
    COLLECTOR() : RTM_RECOMMENDATION_CLASSIFIER(true) {}
    bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE&) override
    {
        m_recs.emplace_back(rec);
        return true;
    }
    void clear_recommendations() override { m_recs.clear(); }
    void accept_visitor(RTM_CLASSIFIER_VISITOR&) override {}
    int get_deep_count() const override { return static_cast<int>(m_recs.size()); }
    void set_deep_count(int) override {}
    int get_classifier_count() const override { return 0; }
    bool get_context_string(std::string&, RTM_RECOMMENDATION*, RTM_FLOW_STATE&) override { return false; }
    void get_descriptor_string(std::string&, RTM_RECOMMENDATION*, int) override {}

    std::vector<std::string> hashes(RTM_FLOW_STATE& fs) const
    {
        std::vector<std::string> out;
        for (const auto& r : m_recs) out.push_back(r->hash(fs));
        return out;
    }

    std::vector<std::unique_ptr<RTM_RECOMMENDATION>> m_recs;
};

class RtmRecommendationGenerator : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_run = new RTM_TEST_CONSTRAINT_RUN("s27", false); }
    static void TearDownTestSuite()
    {
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override
    {
        if (fs().cumulative_solution() == nullptr) fs().make_cumulative_solution();
        fs().cumulative_solution()->set_zero();
    }

    static RTM_FLOW_STATE& fs() { return s_run->state(); }

    // A dual-graph edge with both ends assigned whose slot keeper has clocks
    // and whose slot has no don't-touch record.
    static const RDG_EDGE& free_clocked_edge()
    {
        const RTM_DUAL_GRAPH& dg = *fs().dual_graph();
        const RTM_DRIX_SLOT_MGR& slots = *fs().drix_slot_mgr();
        for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
            const RDG_EDGE& e = dg.get_edge(id);
            if (e.get_src_node_id() == RDG_INVALID_NODE_ID || e.get_dst_node_id() == RDG_INVALID_NODE_ID) continue;
            if (fs().dont_touch_mgr()->dont_touch_exists(e.get_drix_slot_id())) continue;
            if (RTM_KEEPER_KEY(e.get_drix_slot_id()).get_clocks(fs().tdb_netlist_mgr(), slots).empty()) continue;
            return e;
        }
        throw std::runtime_error("no clocked edge");
    }

    static TYPES restriction_types(REC::MESSAGE_CLASS mc, const std::vector<int>& reasons, uint64_t ignored,
                                   uint64_t never, const CDB_ATOM_NODE* atom = nullptr)
    {
        RTM_DONT_TOUCH dt;
        for (int r : reasons) dt.m_types.set(r);
        dt.m_user_ignored_types = ignored;
        dt.m_user_preserved_types = never;
        RTM_RECOMMENDATION_GENERATOR gen(fs(), mc);
        return gen.get_restriction_recommendations(dt, atom);
    }

    static RTM_TEST_CONSTRAINT_RUN* s_run;
};

RTM_TEST_CONSTRAINT_RUN* RtmRecommendationGenerator::s_run = nullptr;

constexpr uint64_t bit(int n) { return uint64_t(1) << n; }

TEST_F(RtmRecommendationGenerator, RestrictionTypesByReasonAndMask)
{
    CDB_ATOM_NODE primitive(900, CDB_ATOM_KIND_LUT, "p");
    primitive.set_trait(CDB_ATOM_TRAIT_PRIMITIVE, true);
    struct CASE
    {
        REC::MESSAGE_CLASS mc;
        std::vector<int> reasons;
        uint64_t ignored;
        uint64_t never;
        const CDB_ATOM_NODE* atom;
        TYPES expected;
    };
    const REC::MESSAGE_CLASS R = REC::RECOMMENDATION_MESSAGE;
    const REC::MESSAGE_CLASS W = REC::REASON_MESSAGE;
    const CASE cases[] = {
        {R, {8, 9, 41}, 0, 0, nullptr, {REC::ASYNCH_CLEAR, REC::PARTITION_BOUNDARY, REC::PARTITION_BOUNDARY}},
        {R, {1}, bit(1), 0, nullptr, {REC::USER_DONT_TOUCH_REMOVED_BY_USER}},
        {W, {1}, bit(1), 0, nullptr, {}},
        {R, {1}, 0, bit(1), nullptr, {}},
        {W, {1}, 0, bit(1), nullptr, {REC::USER_DONT_TOUCH_REMOVED_BY_USER}},
        {R, {1}, 0, 0, nullptr, {REC::USER_DONT_TOUCH}},
        {R, {1}, 0, 0, &primitive, {REC::PRIMITIVE}},
        {R, {2}, bit(2), 0, nullptr, {REC::USER_PRESERVE_REMOVED_BY_USER}},
        {W, {2}, bit(2), 0, nullptr, {}},
        {W, {2}, 0, bit(2), nullptr, {REC::USER_PRESERVE_REMOVED_BY_USER}},
        {R, {2}, 0, 0, nullptr, {REC::USER_PRESERVE}},
        {W, {41}, 0, bit(41), nullptr, {REC::ACLEAR_REMOVED_BY_USER}},
        {R, {41}, 0, bit(41), nullptr, {}},
        // User types first, then the mapped types by reason number.
        {R,
         {26, 17, 2, 1, 27},
         0,
         0,
         nullptr,
         {REC::USER_DONT_TOUCH, REC::USER_PRESERVE, REC::RETIMING_OFF, REC::MULTIPLE_REQUIREMENTS}},
        {W, {27, 28, 55}, 0, 0, nullptr, {}},
    };
    int i = 0;
    for (const CASE& c : cases) {
        EXPECT_EQ(restriction_types(c.mc, c.reasons, c.ignored, c.never, c.atom), c.expected) << "case " << i;
        ++i;
    }
}

TEST_F(RtmRecommendationGenerator, MaskedAsynchronousClearIsConvertedWhenTheSwitchIsOn)
{
    // The switch is read once per process, here first.
    cfg_set_value("rtm_asynch_clear_convert", "on");
    CDB_ATOM_NODE atom(901, CDB_ATOM_KIND_FF, "f");
    EXPECT_EQ(restriction_types(REC::RECOMMENDATION_MESSAGE, {41}, bit(41), 0, &atom),
              TYPES{REC::ACLEAR_CONVERTED_BY_USER});
    EXPECT_EQ(restriction_types(REC::RECOMMENDATION_MESSAGE, {41}, bit(41), 0, nullptr),
              TYPES{REC::ACLEAR_CONVERTED_BY_USER});
    EXPECT_EQ(restriction_types(REC::REASON_MESSAGE, {41}, bit(41), 0, &atom), TYPES{});
}

TEST_F(RtmRecommendationGenerator, EdgePassSkipsUntouchedEdges)
{
    const RDG_EDGE& edge = free_clocked_edge();
    RTM_DONT_TOUCH dt(17, edge.get_drix_slot_id());  // ALLOW_REGISTER_RETIMING off
    fs().dont_touch_mgr()->add_dont_touch(dt);
    const std::string mine = "39|" + std::to_string(edge.get_id());
    auto count_mine = [&](const COLLECTOR& c) {
        int n = 0;
        for (const std::string& h : c.hashes(fs())) n += h == mine ? 1 : 0;
        return n;
    };
    {
        COLLECTOR c;
        RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations_for_rdg_edges(&c);
        EXPECT_EQ(count_mine(c), 0);
    }
    {
        SCOPED_OPTION<RTM_CFG_BOOL> test_option(RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR, true);
        COLLECTOR c;
        RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations_for_rdg_edges(&c);
        EXPECT_EQ(count_mine(c), 1);
    }
    for (unsigned int moved : {edge.get_src_node_id(), edge.get_dst_node_id()}) {
        fs().cumulative_solution()->set_zero();
        fs().cumulative_solution()->set_r(moved, 2);
        COLLECTOR c;
        RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations(&c);
        EXPECT_EQ(count_mine(c), 1);
        for (const auto& r : c.m_recs) {
            if (r->hash(fs()) != mine) continue;
            EXPECT_STREQ(r->get_type_string(), "Register");
            std::vector<std::string> lines;
            r->get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("Register ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("ALLOW_REGISTER_RETIMING=OFF"), std::string::npos);
        }
    }
    fs().cumulative_solution()->set_zero();
    RTM_DONT_TOUCH empty;
    fs().dont_touch_mgr()->find_dont_touch(edge.get_drix_slot_id(), empty);
    empty.m_types.reset();
    fs().dont_touch_mgr()->remove_dont_touch_if_empty(empty);
}

TEST_F(RtmRecommendationGenerator, UnassignedEndsCountAsLagZero)
{
    // Neither end assigned: no solution entry is read.
    const RDG_EDGE loose(0, 0);
    EXPECT_TRUE(l_is_untouched_rdg_edge(loose, fs()));
    const RDG_EDGE& edge = free_clocked_edge();
    EXPECT_TRUE(l_is_untouched_rdg_edge(edge, fs()));
    fs().cumulative_solution()->set_r(edge.get_dst_node_id(), -1);
    EXPECT_FALSE(l_is_untouched_rdg_edge(edge, fs()));
}

TEST_F(RtmRecommendationGenerator, ReasonDetailsOfRequirementsAndClockTransfers)
{
    const RDG_EDGE& edge = free_clocked_edge();
    RTM_DONT_TOUCH dt(RTM_DONT_TOUCH::DT_MULTI_REQS_REG_1, edge.get_drix_slot_id());
    dt.m_req_1.m_value = 500;
    dt.m_req_1.m_has_src = true;
    dt.m_req_1.m_src_name = "top|a";
    fs().dont_touch_mgr()->add_dont_touch(dt);

    RTM_EDGE_RECOMMENDATION reqs(REC::MULTIPLE_REQUIREMENTS, edge.get_id());
    std::vector<std::string> lines;
    reqs.get_strings(lines, fs(), REC::REASON_MESSAGE);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], REC::REASON_STR[REC::MULTIPLE_REQUIREMENTS]);
    EXPECT_EQ(lines[1], " Timing Relationship #1 was 500 ps");
    EXPECT_EQ(lines[2], "  From top|a");
    EXPECT_EQ(lines[3], "  Timing Relationship #2 was an unanalyzed path");
    lines.clear();
    EXPECT_EQ(rtm_internal_error([&] { reqs.get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE); }),
              "mc == REASON_MESSAGE || RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR");
    // A type whose reason the record lacks is an internal error, not an
    // empty detail.
    RTM_EDGE_RECOMMENDATION cross(REC::CROSS_CLOCK_TRANSFER, edge.get_id());
    EXPECT_EQ(rtm_internal_error([&] { cross.get_strings(lines, fs(), REC::REASON_MESSAGE); }),
              "dt.test_unmasked_type(RTM_DONT_TOUCH_REASONS::CROSS_CLK_TRANSFER_REG)");
    RTM_EDGE_RECOMMENDATION multi(REC::MULTIPLE_CLOCK_TRANSFERS, edge.get_id());
    EXPECT_EQ(rtm_internal_error([&] { multi.get_strings(lines, fs(), REC::REASON_MESSAGE); }),
              "dt.test_unmasked_type(RTM_DONT_TOUCH_REASONS::MULTI_CLK_TRANSFERS_REG)");
    RTM_EDGE_RECOMMENDATION invalid(REC::LATCH, fs().dual_graph()->get_num_edges());
    EXPECT_EQ(rtm_internal_error([&] { invalid.get_strings(lines, fs(), REC::REASON_MESSAGE); }),
              "is_valid_edge_id(edge_id)");
    RTM_DONT_TOUCH stored;
    fs().dont_touch_mgr()->find_dont_touch(edge.get_drix_slot_id(), stored);
    stored.m_types.reset();
    fs().dont_touch_mgr()->remove_dont_touch_if_empty(stored);
}

TEST_F(RtmRecommendationGenerator, SkyhopPassesWaitForTheirKinds)
{
    // The optimization pass is on by default; without relaxed edges it
    // makes nothing.
    EXPECT_TRUE(RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value);
    {
        COLLECTOR c;
        EXPECT_EQ(rtm_internal_error([&] {
                      RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations(&c);
                  }),
                  "<no internal error>");
        EXPECT_TRUE(c.m_recs.empty());
    }
    struct CASE
    {
        RTM_CFG_BOOL& option;
        const char* stop;
    };
    const CASE cases[] = {
        {RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS, "not built yet: RTM_RAM_RW_LATENCY_RECOMMENDATION"},
        {RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, "not built yet: RTM_BROADCAST_RECOMMENDATION"},
        {RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, "not built yet: RTM_BROKEN_LONG_PATH_RECOMMENDATION"},
    };
    for (const CASE& k : cases) {
        SCOPED_OPTION<RTM_CFG_BOOL> on(k.option, true);
        COLLECTOR c;
        EXPECT_EQ(rtm_internal_error([&] {
                      RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations(&c);
                  }),
                  k.stop);
    }
}

// Relevance reads the run's domain manager: a run state built as far as it
// goes, with its timing analysis.
TEST(RtmRecommendationRelevance, RegisterRelevanceFollowsItsClock)
{
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s27");
    std::unique_ptr<RTM_FLOW_STATE> state = rtm_test_build_post_fit_state(*session);
    ASSERT_NE(state->timing_analysis(), nullptr);
    ASSERT_NE(state->constraint_graph(), nullptr);
    RTM_FLOW_STATE& fs = *state;
    const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    const RDG_EDGE* found = nullptr;
    for (unsigned int id = 0; id < dg.get_num_edges() && found == nullptr; ++id)
        if (!RTM_KEEPER_KEY(dg.get_edge(id).get_drix_slot_id()).get_clocks(fs.tdb_netlist_mgr(), slots).empty())
            found = &dg.get_edge(id);
    ASSERT_NE(found, nullptr);
    const RDG_EDGE& edge = *found;
    const RTM_KEEPER_KEY keeper(edge.get_drix_slot_id());
    const std::vector<int> clocks = keeper.get_clocks(fs.tdb_netlist_mgr(), slots);
    ASSERT_FALSE(clocks.empty());
    RTM_EDGE_RECOMMENDATION rec(REC::RETIMING_OFF, edge.get_id());
    EXPECT_EQ(rec.get_relevant_domains(fs, REC::ENDPOINT_MY_DOMAIN), clocks);
    const KTL_BOOL_VECTOR all = rec.get_relevant_supercts(fs);
    int set = 0;
    for (unsigned int i = 0; i < all.size(); ++i) set += all[i] ? 1 : 0;
    EXPECT_GE(set, 1);
    // Another clock than the register's: nothing.
    rec.get_endpoint(REC::ENDPOINT_MY_DOMAIN)->set_domain(clocks.front() + 1000);
    EXPECT_TRUE(rec.get_relevant_domains(fs, REC::ENDPOINT_MY_DOMAIN).empty());
    const KTL_BOOL_VECTOR none = rec.get_relevant_supercts(fs);
    for (unsigned int i = 0; i < none.size(); ++i) EXPECT_FALSE(none[i]);
    // Two nodes on one clock give it once.
    const RNL_NODE_P site = keeper.get_keeper_site(slots);
    EXPECT_EQ(REC::get_relevant_domains_for_rnl_nodes(fs, {site, site}, RTM_UNSET, RTM_UNSET), clocks);
}

}  // namespace
