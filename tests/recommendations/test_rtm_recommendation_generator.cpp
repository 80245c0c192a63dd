// The recommendation generator and the don't-touch kinds on the run state of
// a bundled example design: restriction types by reason and mask, the lag
// filter of the edge pass, reason details and the Skyhop passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_recommendation_classifier.h"
#include "rtm/recommendations/rtm_recommendation_generator.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/recommendations/rtm_skyhop_recommendation_kinds.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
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
    // Stands in for a real classifier so that a test sees the generator's raw output, with no
    // grouping or merging.
    COLLECTOR() : RTM_RECOMMENDATION_CLASSIFIER(true) {}
    bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE&) override
    {
        // Takes ownership of the raw pointer, so whoever files a recommendation must not delete it
        // afterwards.
        m_recs.emplace_back(rec);
        return true;
    }
    // Also deletes the recommendations, so pointers taken from m_recs end here.
    void clear_recommendations() override { m_recs.clear(); }
    void accept_visitor(RTM_CLASSIFIER_VISITOR&) override {}
    int get_deep_count() const override { return static_cast<int>(m_recs.size()); }
    void set_deep_count(int) override {}
    int get_classifier_count() const override { return 0; }
    bool get_context_string(std::string&, RTM_RECOMMENDATION*, RTM_FLOW_STATE&) override { return false; }
    void get_descriptor_string(std::string&, RTM_RECOMMENDATION*, int) override {}

    // Gives one string per recommendation and keeps order and repeats, so comparing the list
    // checks pass order and duplicates together.
    std::vector<std::string> hashes(RTM_FLOW_STATE& fs) const
    {
        std::vector<std::string> out;
        for (const auto& r : m_recs) out.push_back(r->hash(fs));
        return out;
    }

    // Public so that tests can look at single recommendations; they are deleted with the
    // collector.
    std::vector<std::unique_ptr<RTM_RECOMMENDATION>> m_recs;
};

// The tests share one run state. Only the cumulative solution is reset between them; don't-touch
// records and constraint graph records persist unless a test removes them.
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
        // The solution is created on first use and zeroed before each test, so a lag set by one
        // test cannot make edges count as moved in the next.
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
        // Scans in id order and returns the first match. Repeated calls find the same edge as long
        // as the tests remove the records they add to it.
        for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
            const RDG_EDGE& e = dg.get_edge(id);
            // Tests use both node ids as indexes into the solution, which an unassigned end does
            // not have.
            if (e.get_src_node_id() == RDG_INVALID_NODE_ID || e.get_dst_node_id() == RDG_INVALID_NODE_ID) continue;
            // The tests finish by emptying the slot's whole record, which would also wipe reasons
            // that were there before.
            if (fs().dont_touch_mgr()->dont_touch_exists(e.get_drix_slot_id())) continue;
            if (RTM_KEEPER_KEY(e.get_drix_slot_id()).get_clocks(fs().tdb_netlist_mgr(), slots).empty()) continue;
            return e;
        }
        throw std::runtime_error("no clocked edge");
    }

    // Asks the generator for the types of a made-up record without filing anything. `reasons` are
    // bit positions in m_types, so their order and repeats do not matter; `ignored` and `never`
    // are bit masks over the same numbers.
    static TYPES restriction_types(REC::MESSAGE_CLASS mc, const std::vector<int>& reasons, uint64_t ignored,
                                   uint64_t never, const CDB_ATOM_NODE* atom = nullptr)
    {
        RTM_DONT_TOUCH dt;
        for (int r : reasons) dt.m_types.set(r);
        dt.m_user_ignored_types = ignored;
        dt.m_user_preserved_types = never;
        // The message class is fixed per generator, so each call builds its own.
        RTM_RECOMMENDATION_GENERATOR gen(fs(), mc);
        return gen.get_restriction_recommendations(dt, atom);
    }

    static RTM_TEST_CONSTRAINT_RUN* s_run;
};

RTM_TEST_CONSTRAINT_RUN* RtmRecommendationGenerator::s_run = nullptr;

// The cast comes before the shift because reason numbers such as 41 do not fit a 32-bit int. `n`
// must lie in 0 to 63.
constexpr uint64_t bit(int n) { return uint64_t(1) << n; }

TEST_F(RtmRecommendationGenerator, RestrictionTypesByReasonAndMask)
{
    // A free-standing atom, in no netlist; the trait is what the case using it depends on.
    CDB_ATOM_NODE primitive(900, CDB_ATOM_KIND_LUT, "p");
    primitive.set_trait(CDB_ATOM_TRAIT_PRIMITIVE, true);
    struct CASE
    {
        // Chooses between recommendation and reason messages. The same record can give a type for
        // one and nothing for the other.
        REC::MESSAGE_CLASS mc;
        std::vector<int> reasons;
        uint64_t ignored;
        uint64_t never;
        const CDB_ATOM_NODE* atom;
        TYPES expected;
    };
    const REC::MESSAGE_CLASS R = REC::RECOMMENDATION_MESSAGE;
    const REC::MESSAGE_CLASS W = REC::REASON_MESSAGE;
    // The first case shows that types are not merged: three reasons give three entries,
    // PARTITION_BOUNDARY twice. Reason 1 shows the masks. Its ignored bit gives the
    // removed-by-user type for a recommendation and nothing for a reason message, and the
    // preserved bit does the reverse. Unmasked, it gives USER_DONT_TOUCH, or PRIMITIVE when the
    // atom has that trait.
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
    // Numbers the cases from 0 in table order, because a failing comparison alone would not tell
    // which row it came from.
    int i = 0;
    for (const CASE& c : cases) {
        // Not fatal, so one wrong row does not hide the others.
        EXPECT_EQ(restriction_types(c.mc, c.reasons, c.ignored, c.never, c.atom), c.expected) << "case " << i;
        ++i;
    }
}

TEST_F(RtmRecommendationGenerator, MaskedAsynchronousClearIsConvertedWhenTheSwitchIsOn)
{
    // The switch is read once per process, here first.
    cfg_set_value("rtm_asynch_clear_convert", "on");
    // Nothing turns the switch off again, so later tests in the same process run with it on.
    CDB_ATOM_NODE atom(901, CDB_ATOM_KIND_FF, "f");
    // Reason 41 with its ignored bit set gives the converted type for a recommendation, with or
    // without an atom.
    EXPECT_EQ(restriction_types(REC::RECOMMENDATION_MESSAGE, {41}, bit(41), 0, &atom),
              TYPES{REC::ACLEAR_CONVERTED_BY_USER});
    EXPECT_EQ(restriction_types(REC::RECOMMENDATION_MESSAGE, {41}, bit(41), 0, nullptr),
              TYPES{REC::ACLEAR_CONVERTED_BY_USER});
    // The switch does not affect reason messages: a masked reason still yields nothing there.
    EXPECT_EQ(restriction_types(REC::REASON_MESSAGE, {41}, bit(41), 0, &atom), TYPES{});
}

// Files one record on an edge and follows whether it is reported: not with zero lags, once with
// the test option, and once when either end has moved.
TEST_F(RtmRecommendationGenerator, EdgePassSkipsUntouchedEdges)
{
    const RDG_EDGE& edge = free_clocked_edge();
    RTM_DONT_TOUCH dt(17, edge.get_drix_slot_id());  // ALLOW_REGISTER_RETIMING off
    fs().dont_touch_mgr()->add_dont_touch(dt);
    // The hash expected for this record: 39, a bar and the edge id, so `39|5` for edge 5.
    const std::string mine = "39|" + std::to_string(edge.get_id());
    // Counts instead of searching, so a recommendation filed twice fails as well. Other edges may
    // file their own without disturbing the result.
    auto count_mine = [&](const COLLECTOR& c) {
        int n = 0;
        for (const std::string& h : c.hashes(fs())) n += h == mine ? 1 : 0;
        return n;
    };
    {
        // SetUp left both ends at lag 0, so the edge is untouched and its record stays unreported.
        COLLECTOR c;
        RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations_for_rdg_edges(&c);
        EXPECT_EQ(count_mine(c), 0);
    }
    {
        // With this option the pass reports untouched edges too, which shows that the record
        // itself was in place and only the lag filter held it back.
        SCOPED_OPTION<RTM_CFG_BOOL> test_option(RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR, true);
        COLLECTOR c;
        RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations_for_rdg_edges(&c);
        EXPECT_EQ(count_mine(c), 1);
    }
    // Moves one end at a time. Either end alone must be enough to make the edge count as moved.
    for (unsigned int moved : {edge.get_src_node_id(), edge.get_dst_node_id()}) {
        // Undoes the previous round; otherwise the second round would have both ends moved and
        // prove nothing about the destination alone.
        fs().cumulative_solution()->set_zero();
        fs().cumulative_solution()->set_r(moved, 2);
        COLLECTOR c;
        // Goes through the full generation here instead of the single pass, so the count of 1 also
        // shows that no other pass files the edge again.
        RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations(&c);
        EXPECT_EQ(count_mine(c), 1);
        for (const auto& r : c.m_recs) {
            // The list can hold recommendations for other edges, whose text is not checked.
            if (r->hash(fs()) != mine) continue;
            EXPECT_STREQ(r->get_type_string(), "Register");
            std::vector<std::string> lines;
            r->get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE);
            ASSERT_EQ(lines.size(), 1u);
            // With position 0 rfind() can match only at the start, so this is a prefix test;
            // anything else gives npos.
            EXPECT_EQ(lines[0].rfind("Register ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find("ALLOW_REGISTER_RETIMING=OFF"), std::string::npos);
        }
    }
    // From here on the shared state is restored, first the lags and then the record.
    fs().cumulative_solution()->set_zero();
    RTM_DONT_TOUCH empty;
    // Loads the stored record into `empty`. Its reasons are then cleared, because the removal call
    // drops a record only when it has none left.
    fs().dont_touch_mgr()->find_dont_touch(edge.get_drix_slot_id(), empty);
    empty.m_types.reset();
    fs().dont_touch_mgr()->remove_dont_touch_if_empty(empty);
}

// Checks the lag filter directly, for an edge without nodes, an edge at rest and an edge with one
// moved end.
TEST_F(RtmRecommendationGenerator, UnassignedEndsCountAsLagZero)
{
    // Neither end assigned: no solution entry is read.
    const RDG_EDGE loose(0, 0);
    EXPECT_TRUE(l_is_untouched_rdg_edge(loose, fs()));
    // Both ends are assigned and SetUp zeroed their lags, so this edge is untouched because of its
    // solution entries, not for lack of them.
    const RDG_EDGE& edge = free_clocked_edge();
    EXPECT_TRUE(l_is_untouched_rdg_edge(edge, fs()));
    // A negative lag is a move as well; the filter looks for any difference, not just a positive
    // one.
    fs().cumulative_solution()->set_r(edge.get_dst_node_id(), -1);
    EXPECT_FALSE(l_is_untouched_rdg_edge(edge, fs()));
}

TEST_F(RtmRecommendationGenerator, ReasonDetailsOfRequirementsAndClockTransfers)
{
    const RDG_EDGE& edge = free_clocked_edge();
    // The record describes two requirements, but only the first is filled in. The second keeps its
    // defaults and is expected to print as an unanalyzed path.
    RTM_DONT_TOUCH dt(RTM_DONT_TOUCH::DT_MULTI_REQS_REG_1, edge.get_drix_slot_id());
    dt.mutable_req_1().m_value = 500;
    // The flag goes with the source name and accounts for the `From` line. No destination is set,
    // and no line is expected for one.
    dt.mutable_req_1().m_has_src = true;
    dt.mutable_req_1().m_src_name = "top|a";
    fs().dont_touch_mgr()->add_dont_touch(dt);

    // The recommendation is given only a type and an edge id. The requirement data reaches the
    // message through the record filed under the edge's slot.
    RTM_EDGE_RECOMMENDATION reqs(REC::MULTIPLE_REQUIREMENTS, edge.get_id());
    std::vector<std::string> lines;
    reqs.get_strings(lines, fs(), REC::REASON_MESSAGE);
    // Header, first requirement, its source, second requirement: four lines.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], REC::REASON_STR[REC::MULTIPLE_REQUIREMENTS]);
    EXPECT_EQ(lines[1], " Timing Relationship #1 was 500 ps");
    EXPECT_EQ(lines[2], "  From top|a");
    EXPECT_EQ(lines[3], "  Timing Relationship #2 was an unanalyzed path");
    lines.clear();
    // The record is unchanged; only the message class differs. The test option must be off for
    // this check to fail.
    EXPECT_EQ(rtm_internal_error([&] { reqs.get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE); }),
              "mc == REASON_MESSAGE || RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR");
    // A type whose reason the record lacks is an internal error, not an
    // empty detail.
    RTM_EDGE_RECOMMENDATION cross(REC::CROSS_CLOCK_TRANSFER, edge.get_id());
    // The record carries a requirement reason only, so the check for the clock transfer reason
    // fails although a record exists for the slot.
    EXPECT_EQ(rtm_internal_error([&] { cross.get_strings(lines, fs(), REC::REASON_MESSAGE); }),
              "dt.test_unmasked_type(RTM_DONT_TOUCH_REASONS::CROSS_CLK_TRANSFER_REG)");
    RTM_EDGE_RECOMMENDATION multi(REC::MULTIPLE_CLOCK_TRANSFERS, edge.get_id());
    EXPECT_EQ(rtm_internal_error([&] { multi.get_strings(lines, fs(), REC::REASON_MESSAGE); }),
              "dt.test_unmasked_type(RTM_DONT_TOUCH_REASONS::MULTI_CLK_TRANSFERS_REG)");
    // Edge ids run from 0 to the count minus one, so the count itself is the smallest invalid id.
    RTM_EDGE_RECOMMENDATION invalid(REC::LATCH, fs().dual_graph()->get_num_edges());
    EXPECT_EQ(rtm_internal_error([&] { invalid.get_strings(lines, fs(), REC::REASON_MESSAGE); }),
              "is_valid_edge_id(edge_id)");
    // Removes the record again, so that free_clocked_edge() can return this edge to later tests.
    RTM_DONT_TOUCH stored;
    fs().dont_touch_mgr()->find_dont_touch(edge.get_drix_slot_id(), stored);
    stored.m_types.reset();
    fs().dont_touch_mgr()->remove_dont_touch_if_empty(stored);
}

TEST_F(RtmRecommendationGenerator, SkyhopPassesNeedTheirOptionAndRecord)
{
    // The optimization pass is on by default; without relaxed edges it
    // makes nothing, and neither do the other passes without records.
    EXPECT_TRUE(RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value);
    // Runs the full generation and returns the text of the internal error, or `<no internal
    // error>` if there was none, so both outcomes can be compared as strings.
    const auto generate = [](COLLECTOR& c) {
        return rtm_internal_error(
            [&] { RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations(&c); });
    };
    {
        // Both passes are enabled but find no records. The empty list also relies on the zero lags
        // from SetUp, since a moved edge could be reported by the edge pass.
        SCOPED_OPTION<RTM_CFG_BOOL> broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, true);
        SCOPED_OPTION<RTM_CFG_BOOL> all(RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, true);
        COLLECTOR c;
        EXPECT_EQ(generate(c), "<no internal error>");
        EXPECT_TRUE(c.m_recs.empty());
    }
    // The run was built with the RAM option off: it has no RAM pairs.
    {
        // Enabling the option now does not create the data the pass needs. The missing data is an
        // internal error, not an empty result.
        SCOPED_OPTION<RTM_CFG_BOOL> rams(RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS, true);
        COLLECTOR c;
        EXPECT_EQ(generate(c), "ram_rw_latency_info");
        // Calling the pass directly meets the same check, so it belongs to the pass and not to the
        // code that selects passes.
        EXPECT_EQ(rtm_internal_error([&] {
                      RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE)
                          .generate_recommendations_for_ram_rw_latency_limit(&c, {1, 2}, 0);
                  }),
                  "ram_rw_latency_info");
    }
    COLLECTOR c;
    // The option is off here. The full generation skips the pass in that case, while a direct call
    // is an internal error.
    EXPECT_EQ(rtm_internal_error([&] {
                  RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE)
                      .generate_recommendations_for_broadcast_signals(&c);
              }),
              "RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS");
}

// The broadcast signal and the two paths stay in the shared constraint graph.
// SkyhopPassesNeedTheirOptionAndRecord expects none of them, so it has to run before this test.
TEST_F(RtmRecommendationGenerator, BroadcastSignalsAndBrokenLongPathsInPassOrder)
{
    RTM_CONSTRAINT_GRAPH& cg = *fs().constraint_graph();
    const CDB_ATOM_NODE* ff = nullptr;
    // Keeps the first flip-flop in traversal order; the loop goes on but changes nothing more.
    for (const CDB_ATOM_NODE* a : s_run->session().design().atoms->nodes())
        if (a->is_ff() && ff == nullptr) ff = a;
    ASSERT_NE(ff, nullptr);
    CDB_ATOM_OTERM* q = ff->get_output_term_by_type(DB_OPORT_REG_OUT);
    ASSERT_NE(q, nullptr);
    cg.add_relaxed_broadcast_signal(q);
    // The path records need an edge to point to. Edge 0 serves for that, and nothing below depends
    // on which edge it is.
    RBF_EDGE& edge = cg.get_edge(0);
    // The two records are identical on purpose: they must come out as two recommendations, told
    // apart by their index.
    for (int i = 0; i < 2; ++i)
        cg.get_broken_long_path_info().add_path(RTM_BROKEN_LONG_PATH(&edge, {}, RTM_CHAIN::LACK_REG_TYPE, {}, {}, {0}));

    SCOPED_OPTION<RTM_CFG_BOOL> broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, true);
    SCOPED_OPTION<RTM_CFG_BOOL> all(RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, true);
    COLLECTOR c;
    RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations(&c);
    // The hash names the terminal by atom id, usage and index, joined by bars after the leading
    // 43.
    const std::string signal = "43|" + std::to_string(ff->get_id()) + "|" + std::to_string(q->get_any_usage_as()) +
                               "|" + std::to_string(q->get_index());
    // The order is part of the check: the broadcast pass files before the long path pass, and the
    // paths follow in the order they were added.
    EXPECT_EQ(c.hashes(fs()), (std::vector<std::string>{signal, "48|0", "48|1"}));
    ASSERT_EQ(c.m_recs.size(), 3u);
    // The hash only compares numbers; this confirms that the recommendation refers to the very
    // terminal that was recorded.
    EXPECT_EQ(dynamic_cast<RTM_BROADCAST_RECOMMENDATION*>(c.m_recs[0].get())->get_broadcast_oterm(), q);
    // Off, the passes are skipped although the records stay.
    SCOPED_OPTION<RTM_CFG_BOOL> no_broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS, false);
    // These two options are declared after the enabling pair and so are destroyed before it, which
    // lets the enabling pair put back the original values last.
    SCOPED_OPTION<RTM_CFG_BOOL> no_all(RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS, false);
    COLLECTOR none;
    RTM_RECOMMENDATION_GENERATOR(fs(), REC::RECOMMENDATION_MESSAGE).generate_recommendations(&none);
    EXPECT_TRUE(none.m_recs.empty());
}

// The relaxed-atom pass compares slacks with the run's own timing analysis:
// a run state built as far as it goes.
class RtmRecommendationGeneratorRelaxedAtoms : public ::testing::Test
{
protected:
    // Builds a new state for each test, unlike the shared run above, because the tests change edge
    // weights, slacks and super_ct values in the constraint graph.
    void SetUp() override
    {
        m_session = rtm_test_example_session("s27");
        m_state = rtm_test_build_post_fit_state(*m_session);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use both
        // objects without checking them.
        ASSERT_NE(m_state->timing_analysis(), nullptr);
        ASSERT_NE(m_state->constraint_graph(), nullptr);
        // Setup constraints between the register slots, as a failing timing
        // analysis adds them (this small design meets timing).
        RTM_CONSTRAINT_GRAPH& cg = *m_state->constraint_graph();
        const RTM_DUAL_GRAPH& dg = *m_state->dual_graph();
        std::vector<const RDG_EDGE*> registers;
        for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
            const RDG_EDGE& e = dg.get_edge(id);
            // The constraint runs from the destination node of one edge to the source node of
            // another, so edges with an unassigned end cannot take part.
            if (e.get_src_node_id() != RDG_INVALID_NODE_ID && e.get_dst_node_id() != RDG_INVALID_NODE_ID)
                registers.push_back(&e);
        }
        for (const RDG_EDGE* from : registers) {
            for (const RDG_EDGE* to : registers) {
                // Two edges are enough. Once they are found the loops run on without adding
                // constraints; pairing an edge with itself is skipped.
                if (m_setup.size() == 2 || from == to) continue;
                RBF_EDGE* out = nullptr;
                // Weight -1 and slack -100 against a relationship of 1000 describe a failing
                // constraint. The resulting edge comes back through `out`.
                cg.add_setup_constraint_edge(from->get_dst_node_id(), to->get_src_node_id(), -1, RBF_EDGE::SETUP,
                                             from->get_id(), to->get_id(), &out, RTM_SLACK(-100, 1000), 0, {});
                // A call may return no edge, or one already obtained for another pair. The search
                // keeps m_setup free of repeats, so its entries can be changed independently.
                if (out != nullptr && std::find(m_setup.begin(), m_setup.end(), out) == m_setup.end())
                    m_setup.push_back(out);
            }
        }
        // The tests index m_setup[0] and m_setup[1] directly.
        ASSERT_EQ(m_setup.size(), 2u);
    }
    // A relaxed edge, far worse than its transfer, that was failing before
    // its relaxation (counts) or not (weight 0).
    void relax(RBF_EDGE* edge, bool counts, const RTM_CONSTRAINT_GRAPH::ATOM_VECTOR& atoms)
    {
        RTM_CONSTRAINT_GRAPH& cg = *m_state->constraint_graph();
        // Has to be set before relax_weight(), since it is the weight before relaxation that
        // decides whether the edge counts: -3 does, 0 does not.
        edge->set_weight(counts ? -3 : 0);
        // The slack is made extremely bad so that it loses against any slack in the run's own
        // analysis. The relationship is kept, but raised to at least 1.
        edge->set_slack(RTM_SLACK(-1000000, std::max(1, edge->get_slack().m_relationship)));
        edge->relax_weight();
        // Attaches the atoms to the edge, and the next call files the edge for the pass. An empty
        // list is accepted here and shows up only during generation.
        cg.update_constraints_with_sh_atoms(edge, atoms);
        cg.add_relaxed_atom_constraint(edge);
    }
    // Runs just the relaxed-atom pass, restricted to DSP atoms by the predicate, and returns the
    // hashes in filing order.
    std::vector<std::string> generate()
    {
        COLLECTOR c;
        RTM_RECOMMENDATION_GENERATOR(*m_state, REC::RECOMMENDATION_MESSAGE)
            .generate_recommendations_for_relaxed_atoms(
                &c, [](const CDB_ATOM_NODE* a) { return a->is_mac(); }, REC::UNREGISTERED_DSP);
        return c.hashes(*m_state);
    }

    // Declared before the state so that it is destroyed after it; the state is built from this
    // session.
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::vector<RBF_EDGE*> m_setup;
};

TEST_F(RtmRecommendationGeneratorRelaxedAtoms, EachQualifyingAtomOnceInEdgeAndIdOrder)
{
    // The records keep the atoms for the run.
    static const CDB_ATOM_NODE a(901, CDB_ATOM_KIND_DSP, "a");
    // Static storage keeps these atoms alive after the test body returns, when the fixture's graph
    // still holds pointers to them.
    static const CDB_ATOM_NODE b(902, CDB_ATOM_KIND_DSP, "b");
    static const CDB_ATOM_NODE c(903, CDB_ATOM_KIND_DSP, "c");
    static const CDB_ATOM_NODE unrelaxed(904, CDB_ATOM_KIND_DSP, "u");
    static const CDB_ATOM_NODE lut(905, CDB_ATOM_KIND_LUT, "l");
    RTM_CONSTRAINT_GRAPH& cg = *m_state->constraint_graph();
    // `unrelaxed` is left out on purpose. It will be named by an edge without being registered as
    // relaxed, and must not be reported.
    for (const CDB_ATOM_NODE* x : {&a, &b, &c, &lut}) cg.add_relaxed_atom(x);
    // Listed out of id order and with a LUT. This edge gives 901 and 902: the pass sorts by id and
    // the predicate drops the LUT.
    relax(m_setup[0], true, {&b, &lut, &a});
    // Adds only 903, because 902 was already reported through the first edge and 904 is not a
    // relaxed atom.
    relax(m_setup[1], true, {&c, &b, &unrelaxed});
    EXPECT_EQ(generate(), (std::vector<std::string>{"44|901", "44|902", "44|903"}));

    // An edge that met timing before its relaxation does not count.
    m_setup[1]->unrelax_weight();
    // The weight can be replaced only between undoing and redoing the relaxation, so that 0
    // becomes the weight before relaxation.
    m_setup[1]->set_weight(0);
    m_setup[1]->relax_weight();
    // Dropping the second edge removes 903, which only that edge named; 902 stays because the
    // first edge names it too.
    EXPECT_EQ(generate(), (std::vector<std::string>{"44|901", "44|902"}));
    // Nor does one no worse than its transfer.
    RTM_SLACK_VEC slacks;
    m_state->timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(slacks);
    // The edge now has exactly the slack of its own transfer. Equal is not worse, so the last
    // counting edge drops out and the list is empty.
    m_setup[0]->set_slack(slacks[m_setup[0]->get_super_ct()]);
    EXPECT_EQ(generate(), std::vector<std::string>{});
}

TEST_F(RtmRecommendationGeneratorRelaxedAtoms, BrokenRecordsAreInternalErrors)
{
    // A counted edge must name its atoms.
    relax(m_setup[0], true, {});
    EXPECT_EQ(rtm_internal_error([&] { generate(); }), "!skyhopable_atoms.empty()");
    // A transfer outside the slack vector is not read.
    RTM_SLACK_VEC slacks;
    m_state->timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(slacks);
    // The size is the first index past the end. The edge still has no atoms, so getting this error
    // instead of the one above shows that the range is checked first.
    m_setup[0]->set_super_ct(static_cast<int>(slacks.size()));
    EXPECT_EQ(rtm_internal_error([&] { generate(); }), "super_ct < slacks.size()");
}

// Relevance reads the run's domain manager: a run state built as far as it
// goes, with its timing analysis.
TEST(RtmRecommendationRelevance, RegisterRelevanceFollowsItsClock)
{
    // The session is declared before the state, so it is destroyed after it.
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s27");
    std::unique_ptr<RTM_FLOW_STATE> state = rtm_test_build_post_fit_state(*session);
    ASSERT_NE(state->timing_analysis(), nullptr);
    ASSERT_NE(state->constraint_graph(), nullptr);
    RTM_FLOW_STATE& fs = *state;
    const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    const RDG_EDGE* found = nullptr;
    // Takes the first edge whose keeper has a clock; the loop condition stops the search there.
    for (unsigned int id = 0; id < dg.get_num_edges() && found == nullptr; ++id)
        if (!RTM_KEEPER_KEY(dg.get_edge(id).get_drix_slot_id()).get_clocks(fs.tdb_netlist_mgr(), slots).empty())
            found = &dg.get_edge(id);
    ASSERT_NE(found, nullptr);
    const RDG_EDGE& edge = *found;
    const RTM_KEEPER_KEY keeper(edge.get_drix_slot_id());
    const std::vector<int> clocks = keeper.get_clocks(fs.tdb_netlist_mgr(), slots);
    // The first clock is read further down, which needs a non-empty list.
    ASSERT_FALSE(clocks.empty());
    RTM_EDGE_RECOMMENDATION rec(REC::RETIMING_OFF, edge.get_id());
    // By default the recommendation reports the clocks of its own register, in the keeper's order,
    // since whole vectors are compared.
    EXPECT_EQ(rec.get_relevant_domains(fs, REC::ENDPOINT_MY_DOMAIN), clocks);
    const KTL_BOOL_VECTOR all = rec.get_relevant_supercts(fs);
    int set = 0;
    // Counts the flagged entries. How many there are depends on the design's clocks, so only a
    // lower bound of one is checked.
    for (unsigned int i = 0; i < all.size(); ++i) set += all[i] ? 1 : 0;
    EXPECT_GE(set, 1);
    // Another clock than the register's: nothing.
    rec.get_endpoint(REC::ENDPOINT_MY_DOMAIN)->set_domain(clocks.front() + 1000);
    // The endpoint now asks for a domain id 1000 above the register's first clock. The check
    // relies on the register having no clock with that id.
    EXPECT_TRUE(rec.get_relevant_domains(fs, REC::ENDPOINT_MY_DOMAIN).empty());
    const KTL_BOOL_VECTOR none = rec.get_relevant_supercts(fs);
    // The vector may still have entries; what matters is that none of them is set.
    for (unsigned int i = 0; i < none.size(); ++i) EXPECT_FALSE(none[i]);
    // Two nodes on one clock give it once.
    const RNL_NODE_P site = keeper.get_keeper_site(slots);
    // The site belongs to the same keeper, so the list read earlier is the expected answer.
    EXPECT_EQ(REC::get_relevant_domains_for_rnl_nodes(fs, {site, site}, RTM_UNSET, RTM_UNSET), clocks);
}

}  // namespace
