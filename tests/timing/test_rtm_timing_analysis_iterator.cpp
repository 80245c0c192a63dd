// The live timing analysis: the pass with its incremental node tracking, the
// threshold, the per-node worst slack, the slack dump, and the endpoint
// buckets with the per-edge worst slack in a bucket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// Environment variable that tells a child process apart from the parent; the same name goes to the
// check and to the launcher in the test that switches developer assertions off.
constexpr const char* l_child_env = "RTM_TIMING_ANALYSIS_ITERATOR_CHILD";

using TA = RTM_TIMING_ANALYSIS_ITERATOR;
// Buckets as plain sets, for comparisons that ignore list order.
using BUCKETS = std::map<TA::SCT_REQ, std::set<int>>;

// Turns node pointers into id sets, which would hide a node filed twice. A repeat is therefore
// reported through duplicates: ids 4, 9, 4 give {4, 9} and true. The flag is set but never cleared
// here, so the caller starts it at false and may carry it over several calls.
BUCKETS l_buckets(const TA::SCT_REQ_NODES& nodes, bool* duplicates = nullptr)
{
    BUCKETS out;
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
        std::set<int>& ids = out[it->first];
        for (const TDB_NODE* n : it->second)
            if (!ids.insert(n->get_id()).second && duplicates != nullptr) *duplicates = true;
    }
    return out;
}

// Counts lines and not occurrences: a line that contains the text twice counts once.
int l_count_logged(const std::string& text)
{
    int n = 0;
    for (const std::string& l : rtm_channel_lines())
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Callbacks over hand-made slack records
// ---------------------------------------------------------------------------

STA_SUB_DOMAIN l_sub_domain(int src, int dst, int window, bool src_inv = false, bool dst_inv = false)
{
    // With the launch at 0, the latch time and the requirement both equal the window, so the
    // tables below can give a single number for the requirement.
    STA_SUB_DOMAIN sd;
    sd.src_clock = src;
    sd.dst_clock = dst;
    sd.src_inverted = src_inv;
    sd.dst_inverted = dst_inv;
    sd.launch = 0;
    sd.latch = window;
    sd.requirement = window;
    return sd;
}

// Two clock transfers (0->0 and 1->1) in two super clock transfers, and a
// view whose requirements are only raised to the minimum.
class RtmTimingAnalysisCallbacks : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the pairs (0,0) and (1,1), in that order. The two sets are never joined, so
        // each transfer ends up in its own super clock transfer, and the bucket keys in these
        // tests start with 0u or 1u.
        bool found = false;
        m_domain_mgr.find_or_create_ct_index(0, 0, found);
        m_domain_mgr.find_or_create_ct_index(1, 1, found);
        DISJOINT_SETS sets(2u);
        m_domain_mgr.finalize_super_ct_sets(sets);
        // The same clamping that the analysis gives its own view: the lower bound applies and the
        // upper one does not.
        m_view.m_clamp_min_requirement = true;
        m_view.m_clamp_max_requirement = false;
    }

    RTM_DOMAIN_MGR m_domain_mgr;
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR m_view;
};

TEST_F(RtmTimingAnalysisCallbacks, RecordsAreFiledUnderRaisedButUncappedRequirements)
{
    // The limits are chosen so that both windows fall outside them. Window 30 is raised to 50,
    // while window 40000 keeps its value although it exceeds the maximum of 30000.
    SCOPED_OPTION<decltype(CFG::RTM_MIN_ALLOWABLE_REQUIREMENT)> min_req(CFG::RTM_MIN_ALLOWABLE_REQUIREMENT, 50);
    SCOPED_OPTION<decltype(CFG::RTM_MAX_ALLOWABLE_REQUIREMENT)> max_req(CFG::RTM_MAX_ALLOWABLE_REQUIREMENT, 30000);
    TA::SCT_REQ_NODES buckets;
    TA::COLLECT_SCT_REQ_NODES_CALLBACK cb(&m_view, &m_domain_mgr, &buckets);
    TDB_NODE a;
    TDB_NODE b;
    a.set_debug_id(1);
    b.set_debug_id(2);

    const STA_SUB_DOMAIN sd30 = l_sub_domain(0, 0, 30);
    const STA_SUB_DOMAIN sd40000 = l_sub_domain(1, 1, 40000);
    // Same clocks and window as sd30, but with the source inverted. Inversion is not part of the
    // bucket key, so this record falls into the same bucket (0, 50).
    const STA_SUB_DOMAIN sd30_again = l_sub_domain(0, 0, 30, true, false);
    // The callback files a record under the node held in m_node, so the member has to be set
    // before the records of that node are delivered.
    cb.m_node = &a;
    cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd30, 1, 5, 0, 0, nullptr));
    cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd30_again, 1, 7, 0, 0, nullptr));
    cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd40000, 1, 9, 0, 0, nullptr));
    cb.m_node = &b;
    cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd30, 1, 5, 0, 0, nullptr));

    ASSERT_EQ(buckets.size(), 2u);
    ASSERT_TRUE(buckets.exists(TA::SCT_REQ(0u, 50)));
    ASSERT_TRUE(buckets.exists(TA::SCT_REQ(1u, 40000)));
    // The node's second record of the same bucket is not appended again.
    EXPECT_EQ(buckets[TA::SCT_REQ(0u, 50)], (TA::TDB_NODE_LIST{&a, &b}));
    EXPECT_EQ(buckets[TA::SCT_REQ(1u, 40000)], (TA::TDB_NODE_LIST{&a}));

    // Both clocks are known, but the pair 0->1 was never registered. The lookup goes by pair, so
    // the record ends in an internal error instead of a new bucket.
    const STA_SUB_DOMAIN unknown = l_sub_domain(0, 1, 100);
    EXPECT_EQ(internal_error_text(
                  [&] { cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&unknown, 1, 5, 0, 0, nullptr)); }),
              "ct_found");
}

TEST_F(RtmTimingAnalysisCallbacks, EdgeWorstSlackInBucketComparesByRatioAndKeepsTheFirstOnTies)
{
    msg_set_debug_channel("rtm", 2);
    struct CASE
    {
        const char* what;
        std::vector<std::pair<int, int>> records;  // (window, slack), all of transfer 0->0
        RTM_SLACK expected;
    };
    // Bucket (sct 0, requirement 100).
    const std::vector<CASE> cases = {
        {"no records", {}, RTM_SLACK::MAX_SLACK},
        {"other requirement only", {{200, -50}}, RTM_SLACK::MAX_SLACK},
        {"worst of the bucket", {{100, 10}, {100, -5}, {200, -90}, {100, 3}}, RTM_SLACK(-5, 100)},
        {"unconstrained and invalid slacks ignored",
         {{100, 0x7FFFFFFF}, {100, static_cast<int>(0x80000001u)}},
         RTM_SLACK::MAX_SLACK},
    };
    // In the third row, slack -90 has requirement 200 and belongs to another bucket, so -5 wins
    // over 10 and 3. In the last row, the largest int and 0x80000001 must both be dropped; taken
    // as an ordinary number, the second would be the worst slack by far.
    for (const CASE& c : cases) {
        TA::EDGE_WC_SLACK_IN_SCT_REQ_CALLBACK cb(&m_view, &m_domain_mgr, 0u, 100);
        std::vector<STA_SUB_DOMAIN> sds;
        // Each helper is given the address of an element. Reserving the full size up front keeps
        // push_back from moving the elements already in the vector.
        sds.reserve(c.records.size());
        for (const auto& r : c.records) {
            sds.push_back(l_sub_domain(0, 0, r.first));
            cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sds.back(), 1, r.second, 0, 0, nullptr));
        }
        EXPECT_EQ(cb.m_wc_slack.m_slack, c.expected.m_slack) << c.what;
        EXPECT_EQ(cb.m_wc_slack.m_relationship, c.expected.m_relationship) << c.what;
    }
    EXPECT_TRUE(rtm_logged_containing("bad slack 2147483647 (can happen with clock-as-data scenarios)"));

    // Requirement 100 in sct 0 and a record of another transfer in the same
    // bucket with an equal ratio: the stored one stays.
    TA::EDGE_WC_SLACK_IN_SCT_REQ_CALLBACK tie(&m_view, &m_domain_mgr, 0u, 100);
    // The new record is -20 over 100, which is also -0.2. By plain slack, -20 would replace -10;
    // by ratio it is a tie and the stored pair has to stay.
    tie.m_wc_slack = RTM_SLACK(-10, 50);  // ratio -0.2
    const STA_SUB_DOMAIN sd = l_sub_domain(0, 0, 100);
    tie.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sd, 1, -20, 0, 0, nullptr));
    EXPECT_EQ(tie.m_wc_slack.m_slack, -10);
    EXPECT_EQ(tie.m_wc_slack.m_relationship, 50);

    // An unknown transfer is named in the log before the run ends.
    TDB_NODE dst;
    // The error path names the node on which the unexpected path was found, so this record gets a
    // destination node with an id of its own.
    dst.set_debug_id(3);
    const STA_SUB_DOMAIN unknown = l_sub_domain(3, 0, 100);
    STA_SLACK_CALCULATOR_HELPER h(&unknown, 1, 5, 0, 0, nullptr);
    h.set_sta_dst_node(&dst);
    EXPECT_EQ(internal_error_text([&] { tie.callback_on_valid_slack(h); }), "ct_found");
    EXPECT_TRUE(rtm_logged_containing("unexpected clock to clock path found on node"));
    msg_set_debug_channel("rtm", -1);
}

TEST_F(RtmTimingAnalysisCallbacks, WorstSlackInfoIsUniqueOnlyForOneClockPairInversionAndWindow)
{
    struct REC
    {
        int src, dst, window, slack;
        bool src_inv, dst_inv;
    };
    struct CASE
    {
        const char* what;
        int excluded_src, excluded_dst;
        std::vector<REC> records;
        bool found, unique;
        int slack;
    };
    // A value of -1 excludes no clock. A record that differs in clock pair, inversion or window
    // clears unique but does not replace the stored slack, even when it is smaller: 7 stays
    // although 5 follows. Only a record of the same kind lowers it, as 7 to -3 in the second row.
    const std::vector<CASE> cases = {
        {"none", -1, -1, {}, false, false, 0},
        {"same pair keeps the minimum",
         -1,
         -1,
         {{0, 0, 100, 7, false, false}, {0, 0, 100, -3, false, false}},
         true,
         true,
         -3},
        {"second pair", -1, -1, {{0, 0, 100, 7, false, false}, {1, 0, 100, 5, false, false}}, true, false, 7},
        {"inversion differs", -1, -1, {{0, 0, 100, 7, false, false}, {0, 0, 100, 5, true, false}}, true, false, 7},
        {"window differs", -1, -1, {{0, 0, 100, 7, false, false}, {0, 0, 200, 5, false, false}}, true, false, 7},
        {"excluded source clock", 1, -1, {{0, 0, 100, 7, false, false}, {1, 0, 100, 5, false, false}}, true, true, 7},
        {"excluded destination clock", -1, 0, {{0, 0, 100, 7, false, false}}, false, false, 0},
    };
    for (const CASE& c : cases) {
        WC_SLACK_INFO_CALLBACK cb(c.excluded_src, c.excluded_dst);
        std::vector<STA_SUB_DOMAIN> sds;
        sds.reserve(c.records.size());
        for (const REC& r : c.records) {
            sds.push_back(l_sub_domain(r.src, r.dst, r.window, r.src_inv, r.dst_inv));
            cb.callback_on_valid_slack(STA_SLACK_CALCULATOR_HELPER(&sds.back(), 1, r.slack, 0, 0, nullptr));
        }
        EXPECT_EQ(cb.m_found, c.found) << c.what;
        EXPECT_EQ(cb.m_unique, c.unique) << c.what;
        // Without a record there is no slack to compare. In the found rows the first accepted
        // record has window 100, so the relationship is 100 even where a window of 200 follows.
        if (c.found) {
            EXPECT_EQ(cb.m_slack, c.slack) << c.what;
            EXPECT_EQ(cb.m_relationship, 100) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
// The analysis over a run state of a bundled design
// ---------------------------------------------------------------------------

// The run state as far as the build gets, over s27 or a larger design.
class RtmTimingAnalysisIterator : public testing::Test
{
protected:
    void SetUp() override
    {
        load("s27");
    }

    void load(const char* name)
    {
        // Released from user to used: the analysis refers to the flow state, and the flow state
        // was built on objects of the session. This also lets a test call load() again for another
        // design.
        m_ta.reset();
        m_state.reset();
        m_session.reset();
        std::unique_ptr<DESIGN> design =
            design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name + ".blif", {}, nullptr);
        // Has to come before the next line, which moves the design into the session.
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        m_state =
            std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
        // The build stops at the first component that is not part of the
        // engine; what it made before stays.
        (void)internal_error_text([&] { m_state->initialize(&m_session->env(), false); });
        ASSERT_NE(m_state->tdb_netlist(), nullptr);
        m_ta = std::make_unique<TA>(*m_state, nullptr);
        // What the run's first analysis leaves in the view: the clock
        // transfers of the host's last analysis, grouped.
        ASSERT_TRUE(RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, true, nullptr));
        // The steps depend on each other: the netlist comes first, then the slack calculators,
        // then the clock transfers found with them, and last their grouping. An analysis that
        // skips this seeding starts from zero transfers and is refused on its next pass, as a test
        // below shows.
        RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = m_ta->common_timing_analysis();
        view->initialize_tdb_netlist(netlist());
        ASSERT_TRUE(view->initialize_slack_calculator(true, true));
        view->compute_wc_slack_per_ct();
        view->identify_super_cts(view->get_domain_mgr());
        msg_set_debug_channel("rtm", 2);
    }

    void TearDown() override
    {
        // Closes the log channel, then releases the analysis, the flow state and the session in
        // that order. The configuration is cleared as well, so that settings made by a test do not
        // reach the next one.
        msg_set_debug_channel("rtm", -1);
        m_ta.reset();
        m_state.reset();
        cfg_clear_all();
        m_session.reset();
    }

    TDB_NETLIST* netlist() const { return m_state->tdb_netlist(); }
    STA_TIMER_ENGINE* engine() const { return sta_get_db_mgr()->get_timer_engine(); }

    // An analysis-only pass after the first one.
    void analyse(bool setup, bool hold, bool incremental)
    {
        // The second argument is the analysis-only flag, so no constraints are generated. The pass
        // still updates the slack calculators and the set of incremental nodes that a later
        // collection reads.
        m_ta->perform_timing_analysis(nullptr, true, setup, hold, incremental);
    }

    BUCKETS collect(bool parallel, bool setup, bool force_full, bool* duplicates = nullptr)
    {
        // Cleared before and after, so that the result holds one collection only. A collection
        // still has a lasting effect: it marks the incremental nodes as processed, and the next
        // pass then empties the set.
        m_ta->sct_req_nodes().clear(false, false);
        if (parallel)
            m_ta->collect_sct_req_nodes_prl(setup, force_full);
        else
            m_ta->collect_sct_req_nodes(setup, force_full);
        // The ids are copied out before the clear below empties the lists.
        BUCKETS out = l_buckets(m_ta->sct_req_nodes(), duplicates);
        m_ta->sct_req_nodes().clear(false, false);
        return out;
    }

    // A register node of the design with a data fan-in.
    const TDB_NODE* some_register() const
    {
        for (int id = 0; id < netlist()->get_node_count(); ++id) {
            // Slots can be null and are skipped. The test on begin_synch_edges() lets callers
            // dereference the first data edge of the returned register without another check; null
            // is returned when no register qualifies.
            const TDB_NODE* n = netlist()->get_node(id);
            if (n != nullptr && n->is_reg() && n->begin_synch_edges() != TDB_NODE::end_edges()) return n;
        }
        return nullptr;
    }

    // Declared from used to user, so that the implicit destruction order matches the one in
    // TearDown.
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<TA> m_ta;
};

TEST_F(RtmTimingAnalysisIterator, ConstructionBuildsTheViewWithTheLowerRequirementBoundOnly)
{
    const RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = m_ta->common_timing_analysis();
    // The typed accessor and the base-class member must lead to one and the same view object.
    EXPECT_EQ(static_cast<const RTM_COMMON_TIMING_ANALYSIS*>(view), m_ta->m_common_timing_analysis);
    EXPECT_TRUE(view->m_clamp_min_requirement);
    EXPECT_FALSE(view->m_clamp_max_requirement);
    EXPECT_EQ(view->get_corner_mgr(), m_state->corner_mgr());
    EXPECT_EQ(view->m_rnl_netlist, m_state->rnl_netlist());
    EXPECT_EQ(view->m_skip, m_state->skip());
    // A requirement of 10 is raised to the configured minimum, while 1000000 comes back unchanged
    // because the upper bound is off.
    EXPECT_EQ(view->calculate_adjusted_sub_domain_requirement(10), CFG::RTM_MIN_ALLOWABLE_REQUIREMENT.m_value);
    EXPECT_EQ(view->calculate_adjusted_sub_domain_requirement(1000000), 1000000);
    // Starts as true although no pass has run, so a collection made now goes over the whole
    // netlist instead of relying on the empty incremental set.
    EXPECT_TRUE(m_ta->did_full());
    EXPECT_FALSE(m_ta->processed());
    EXPECT_FALSE(m_ta->raised_threshold());
    EXPECT_TRUE(m_ta->incremental_nodes().empty());
    EXPECT_EQ(m_ta->m_num_timing_analyses, 0u);
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("RTM_TIMING_ANALYSIS_ITERATOR");
    // A lower bound only, since other analyses may have been constructed in the same process. What
    // matters is that each opening was matched by a closing.
    EXPECT_GE(bin.opened, 1);
    EXPECT_EQ(bin.opened, bin.closed);
}

TEST_F(RtmTimingAnalysisIterator, PassWithSimultaneousSetupHoldAnalysesHoldToo)
{
    SCOPED_OPTION<decltype(CFG::RTM_UNION_SETUP_HOLD)> union_on(CFG::RTM_UNION_SETUP_HOLD, true);
    SCOPED_OPTION<decltype(CFG::RTM_DUMP_ALL_SLACKS_PER_ITERATION)> dump(CFG::RTM_DUMP_ALL_SLACKS_PER_ITERATION, true);
    // Clearing the records makes the counts at the end of the test belong to this pass alone, so
    // exactly one opening and one closing can be asked for.
    GEN_PROFILE_BINS::clear_records();
    // Setup is requested and hold is not. With the union option on, the pass has to add hold by
    // itself, which both the log and the hold calculator confirm.
    m_ta->perform_timing_analysis(nullptr, true, true, false, false);
    EXPECT_TRUE(rtm_logged("Hold analysis is not requested, but simultaneous setup/hold enabled, so doing hold"));
    EXPECT_TRUE(rtm_logged("iterator-based perform_timing_analysis setup Y hold Y"));
    EXPECT_TRUE(rtm_logged("non-incremental timing analysis"));
    EXPECT_TRUE(rtm_logged("timing analysis: performed full analysis (processed nodes N)"));
    EXPECT_TRUE(rtm_logged("Using new incremental node tracking, but did full analysis, so clearing"));
    // Analysis only: no slack dump even with the option on.
    EXPECT_FALSE(rtm_logged("SETUP slacks"));
    EXPECT_TRUE(m_ta->m_include_setup_analysis);
    EXPECT_TRUE(m_ta->m_include_hold_analysis);
    EXPECT_TRUE(m_ta->m_analysis_only);
    EXPECT_EQ(m_ta->m_num_timing_constraints, 0u);
    EXPECT_EQ(m_ta->m_num_timing_analyses, 1u);
    EXPECT_EQ(m_ta->m_node_to_rdg_node_id, nullptr);
    EXPECT_FALSE(m_ta->m_first_timing_analysis);
    EXPECT_NE(m_ta->common_timing_analysis()->get_setup_slack_calc(), nullptr);
    EXPECT_NE(m_ta->common_timing_analysis()->get_hold_slack_calc(), nullptr);
    EXPECT_EQ(m_ta->common_timing_analysis()->m_tdb_netlist, netlist());
    EXPECT_GT(m_ta->common_timing_analysis()->get_domain_mgr().get_num_ct(), 0u);
    for (const char* name :
         {"rtm_perform_timing_analysis", "non-incremental timing analysis", "update_node_list_after_timing_analysis"}) {
        const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record(name);
        EXPECT_EQ(bin.opened, 1) << name;
        EXPECT_EQ(bin.closed, 1) << name;
    }
}

TEST_F(RtmTimingAnalysisIterator, PassStartsTheConstraintGenerationItsArgumentsAskFor)
{
    struct CASE
    {
        bool analysis_only, setup, hold, union_setup_hold;
        bool setup_pass, hold_pass;
    };
    // Each row gives the four settings and then the two generators expected to start. With the
    // union option on, hold without setup starts neither of them; with it off, the hold generator
    // runs by itself.
    const std::vector<CASE> cases = {
        {true, true, true, true, false, false},    // analysis only
        {false, true, false, true, true, false},   // setup; the flow driver adds hold itself
        {false, false, true, true, false, false},  // hold with simultaneous setup/hold: the flow driver's
        {false, false, true, false, false, true},  // hold alone, full collection
    };
    for (const CASE& c : cases) {
        SCOPED_OPTION<decltype(CFG::RTM_UNION_SETUP_HOLD)> u(CFG::RTM_UNION_SETUP_HOLD, c.union_setup_hold);
        // Cleared for each row, so a generator's count is 1 if this pass started it and 0
        // otherwise.
        GEN_PROFILE_BINS::clear_records();
        // The generators may stop early in this run state; only their start
        // is looked at.
        (void)internal_error_text(
            [&] { m_ta->perform_timing_analysis(nullptr, c.analysis_only, c.setup, c.hold, false); });
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("add timing constraints").opened, c.setup_pass ? 1 : 0)
            << c.analysis_only << c.setup << c.hold << c.union_setup_hold;
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("add hold constraints").opened, c.hold_pass ? 1 : 0)
            << c.analysis_only << c.setup << c.hold << c.union_setup_hold;
        EXPECT_EQ(m_ta->m_node_to_rdg_node_id, nullptr);
        // Holds even when a generator ended the pass with an internal error: the bin is closed
        // while the pass unwinds.
        EXPECT_EQ(GEN_PROFILE_BINS::get_record("rtm_perform_timing_analysis").closed, 1);
    }
}

TEST_F(RtmTimingAnalysisIterator, LaterPassRefusesTransfersThatWouldRenumberTheFirstAnalysis)
{
    // An analysis whose first pass saw no clock transfer: every transfer of
    // a later pass is new, and the super clock transfers cannot stay.
    TA fresh(*m_state, nullptr);
    // This object did not go through the seeding in load(), so its view knows no transfer and the
    // ones found now would all be new.
    EXPECT_EQ(internal_error_text([&] { fresh.perform_timing_analysis(nullptr, true, true, true, false); }),
              "cannot handle increase in number of cts when new cts are not compatible with original cts");
    EXPECT_TRUE(rtm_logged_containing("number of cts has increased from 0 to "));
    // The pass's per-call state is reset on the way out.
    EXPECT_EQ(fresh.m_node_to_rdg_node_id, nullptr);
    EXPECT_FALSE(fresh.m_first_timing_analysis);
    // Passes are counted once they complete, so the refused one leaves the count at zero.
    EXPECT_EQ(fresh.m_num_timing_analyses, 0u);
    // Without new transfers a later pass goes through.
    const unsigned int num_ct = m_ta->common_timing_analysis()->get_domain_mgr().get_num_ct();
    analyse(true, true, false);
    EXPECT_EQ(m_ta->common_timing_analysis()->get_domain_mgr().get_num_ct(), num_ct);
}

TEST_F(RtmTimingAnalysisIterator, IncrementalPassesTrackTouchedNodesUntilACollectionConsumesThem)
{
    analyse(true, true, false);
    // After a full pass the incremental set is not used, whether or not a full collection is
    // forced, so both calls must give equal buckets.
    EXPECT_EQ(collect(false, true, false), collect(false, true, true));
    EXPECT_TRUE(m_ta->processed());
    EXPECT_TRUE(rtm_logged_containing("DO NOT USE new incremental node list"));

    // Nothing changed: the incremental pass touches nothing, and the
    // collection that may use the set visits no node.
    analyse(true, true, true);
    EXPECT_TRUE(rtm_logged("incremental timing analysis"));
    // The Y for processed nodes refers to the collection made before this pass. The pass then
    // resets the flag, which is why processed() is false below.
    EXPECT_TRUE(rtm_logged("timing analysis: performed incremental analysis (processed nodes Y)"));
    EXPECT_TRUE(rtm_logged("Using new incremental node update flow: 0 endpoints, 0 startpoints)"));
    EXPECT_FALSE(m_ta->did_full());
    EXPECT_FALSE(m_ta->processed());
    msg_clear_records();
    EXPECT_TRUE(collect(false, true, false).empty());
    EXPECT_TRUE(
        rtm_logged("DO USE new incremental node list (size 0); (ini Y did_full N force_full N raised_thresh N )"));

    // A slower data edge into one register: its records change.
    const TDB_NODE* reg = some_register();
    // A register that some_register() returns has at least one data edge, so its first edge can be
    // dereferenced next.
    ASSERT_NE(reg, nullptr);
    TDB_EDGE* in = *reg->begin_synch_edges();
    ASSERT_NE(in, nullptr);
    // Sets the delay at every corner, so the change does not depend on which corner decides the
    // slack.
    for (int c = 0; c < netlist()->get_num_corners(); ++c)
        in->set_or_add_delay(700, TDB_MAX, TDB_DELAY_EDGE_BOTH, true, netlist()->get_corner(c));
    analyse(true, true, true);
    const std::set<int> first(m_ta->incremental_nodes());
    EXPECT_EQ(first.count(reg->get_id()), 1u);

    // A second incremental pass without a collection keeps the first's nodes.
    m_ta->m_incremental_nodes.insert(-5);  // a stale id stays until consumed
    // No collection has run since the previous pass, so its nodes still count as unprocessed. This
    // pass has to add to the set and not empty it, which the planted id -5 makes visible.
    analyse(true, true, true);
    EXPECT_EQ(m_ta->incremental_nodes().count(-5), 1u);

    // The collection visits exactly the set's timing nodes and skips the
    // stale id without a word.
    msg_clear_records();
    const BUCKETS partial = collect(false, true, false);
    EXPECT_TRUE(rtm_logged_containing("DO USE new incremental node list"));
    // The nodes of all buckets are gathered and tested as a subset. Equality would be too strict,
    // since an id such as -5 is in the set without ever appearing in a bucket. std::includes needs
    // sorted ranges, which std::set provides.
    std::set<int> visited;
    for (const auto& b : partial) visited.insert(b.second.begin(), b.second.end());
    EXPECT_TRUE(std::includes(m_ta->incremental_nodes().begin(), m_ta->incremental_nodes().end(), visited.begin(),
                              visited.end()));
    EXPECT_EQ(visited.count(reg->get_id()), 1u);

    // The next pass empties the set before adding its own (none).
    analyse(true, true, true);
    // The collection above marked the set as processed, so this pass empties it first. No delay
    // changed in between, so nothing is added, and the stale id is gone too.
    EXPECT_TRUE(m_ta->incremental_nodes().empty());
}

TEST_F(RtmTimingAnalysisIterator, IncrementalRequestAfterOtherAnalysisTypesRunsAFullAnalysis)
{
    // With the union option on, the setup-only pass below would analyse hold as well. The types of
    // the two passes would then be equal and the fallback would not happen.
    SCOPED_OPTION<decltype(CFG::RTM_UNION_SETUP_HOLD)> union_off(CFG::RTM_UNION_SETUP_HOLD, false);
    analyse(true, false, false);
    (void)collect(false, true, false);
    // A planted node id. The full analysis has to drop it, because a full pass leaves no usable
    // list of touched nodes.
    m_ta->m_incremental_nodes.insert(1);
    msg_clear_records();
    analyse(true, true, true);
    EXPECT_TRUE(rtm_logged("cannot do incremental timing analysis because the analysis types of the most recent "
                           "timing analysis and this timing analysis are not the same"));
    EXPECT_TRUE(rtm_logged("timing analysis: performed full analysis (processed nodes Y)"));
    EXPECT_TRUE(m_ta->did_full());
    EXPECT_TRUE(m_ta->incremental_nodes().empty());
    EXPECT_NE(m_ta->common_timing_analysis()->get_hold_slack_calc(), nullptr);

    // The previous pass covered setup and hold, so a change of types is no longer the obstacle.
    // With this option off, an incremental request is an internal error and does not fall back to
    // a full pass.
    SCOPED_OPTION<decltype(CFG::RTM_USE_KX2_INCREMENTAL_TDB)> tdb_off(CFG::RTM_USE_KX2_INCREMENTAL_TDB, false);
    EXPECT_EQ(internal_error_text([&] { analyse(true, true, true); }), "RTM_CFG::RTM_USE_KX2_INCREMENTAL_TDB");
}

TEST_F(RtmTimingAnalysisIterator, CollectionSourceFollowsTheFlagsAndTheOption)
{
    analyse(true, true, false);
    // The reference result: each collection in the table that does not use the set has to give
    // these same buckets.
    const BUCKETS all = collect(false, true, true);
    ASSERT_FALSE(all.empty());
    analyse(true, true, true);  // did_full now clear, set empty
    struct CASE
    {
        bool option, did_full, force_full, raised;
        bool uses_set;
    };
    // The set is used only when the option is on and the three flags are all clear, as in the
    // first row. Each other row changes one of the four values, and that alone is enough to go
    // back to the whole netlist.
    const std::vector<CASE> cases = {{true, false, false, false, true},
                                     {true, true, false, false, false},
                                     {true, false, true, false, false},
                                     {true, false, false, true, false},
                                     {false, false, false, false, false}};
    for (const CASE& c : cases) {
        SCOPED_OPTION<decltype(CFG::RTM_USE_KX2_INCREMENTAL_NODES_AFFECTED)> opt(
            CFG::RTM_USE_KX2_INCREMENTAL_NODES_AFFECTED, c.option);
        // Written once per row, so the serial collection must leave these flags alone for the
        // parallel one to take the same branch.
        m_ta->m_did_full = c.did_full;
        m_ta->m_raised_threshold = c.raised;
        m_ta->m_incremental_nodes.clear();
        for (bool parallel : {false, true}) {
            msg_clear_records();
            const BUCKETS got = collect(parallel, true, c.force_full);
            // The incremental set is empty at this point. A collection that uses it finds nothing
            // and one that does not finds everything, so an empty result shows which source was
            // taken.
            EXPECT_EQ(got.empty(), c.uses_set) << c.option << c.did_full << c.force_full << c.raised << parallel;
            if (!c.uses_set) {
                EXPECT_EQ(got, all);
            }
            // The choice has to be logged once per collection, in the parallel variant as well.
            EXPECT_EQ(l_count_logged(c.uses_set ? "DO USE new" : "DO NOT USE new"), 1);
        }
    }
}

TEST_F(RtmTimingAnalysisIterator, BucketsListEachRegisterOnceAndMatchTheEdgeQuery)
{
    analyse(true, true, false);
    bool duplicates = false;
    const BUCKETS setup = collect(false, true, true, &duplicates);
    EXPECT_FALSE(duplicates);
    // The flag can be reused without a reset: it was just checked to be false, and l_buckets only
    // ever turns it to true.
    const BUCKETS hold = collect(false, false, true, &duplicates);
    EXPECT_FALSE(duplicates);
    ASSERT_FALSE(setup.empty());
    ASSERT_FALSE(hold.empty());
    const int min_req = CFG::RTM_MIN_ALLOWABLE_REQUIREMENT.m_value;
    for (const auto& b : setup) EXPECT_GE(b.first.second, min_req);

    // Every register with a data fan-in that carries a setup record in a
    // bucket: the worst edge slack of one of its data fan-ins lies in it.
    const TA::SCT_REQ key = setup.begin()->first;
    const std::set<int>& ids = setup.begin()->second;
    // Counts the registers that were examined. Without the check after the loop, a bucket that
    // holds no register would let the test pass with nothing compared.
    int checked = 0;
    for (const int id : ids) {
        const TDB_NODE* node = netlist()->get_node(id);
        // A bucket can also hold nodes that are not registers; the edge query is compared for
        // registers only.
        if (!node->is_reg()) continue;
        // MAX_SLACK stands for no record found. The minimum over the edges must replace it, since
        // the node would not be in this bucket without a record there.
        RTM_SLACK worst = RTM_SLACK::MAX_SLACK;
        for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it)
            worst = std::min(worst, m_ta->get_edge_wc_slack_in_sct_req(*it, key.first, key.second, true));
        for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
            worst = std::min(worst, m_ta->get_edge_wc_slack_in_sct_req(*it, key.first, key.second, true));
        EXPECT_NE(worst.m_slack, RTM_SLACK::MAX_SLACK.m_slack) << id;
        if (worst.m_slack != RTM_SLACK::MAX_SLACK.m_slack) {
            EXPECT_EQ(worst.m_relationship, key.second);
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
    // A bucket no record has.
    const TDB_NODE* reg = some_register();
    // A super clock transfer that does not exist is no error for the query; it gives MAX_SLACK,
    // the same as an edge without records.
    EXPECT_EQ(m_ta->get_edge_wc_slack_in_sct_req(*reg->begin_synch_edges(), 999u, key.second, true).m_slack,
              RTM_SLACK::MAX_SLACK.m_slack);

    // A setup-only pass: the hold query is refused.
    SCOPED_OPTION<decltype(CFG::RTM_UNION_SETUP_HOLD)> union_off(CFG::RTM_UNION_SETUP_HOLD, false);
    // Hold is left out of this pass, so no hold slacks belong to it. The query must stop with an
    // internal error instead of answering from older data.
    analyse(true, false, false);
    EXPECT_EQ(internal_error_text(
                  [&] { m_ta->get_edge_wc_slack_in_sct_req(*reg->begin_synch_edges(), key.first, key.second, false); }),
              "m_include_hold_analysis");
}

TEST_F(RtmTimingAnalysisIterator, ParallelCollectionGivesTheSerialBuckets)
{
    // Replaces the s27 state made by SetUp with that of a larger design, so that the two
    // collections are compared over more nodes.
    load("s1196");
    analyse(true, true, false);
    for (bool setup : {true, false}) {
        bool duplicates = false;
        const BUCKETS serial = collect(false, setup, true);
        // Both collections force the full netlist, so the serial one, which ran first, cannot
        // change what this one visits. Duplicates are looked for here because the comparison of id
        // sets would not show a node filed twice.
        const BUCKETS parallel = collect(true, setup, true, &duplicates);
        EXPECT_FALSE(serial.empty());
        EXPECT_EQ(serial, parallel) << setup;
        EXPECT_FALSE(duplicates);
    }
}

TEST_F(RtmTimingAnalysisIterator, NodeTrackingTakesFanoutsOfNonTimingEndpoints)
{
    analyse(true, true, false);
    // A combinational node feeding a register, and a register.
    const TDB_NODE* reg = some_register();
    ASSERT_NE(reg, nullptr);
    // The source of a register's data edge. The next line makes sure that it is not a timing node
    // itself; otherwise it would be tracked directly and its fan-outs would not come into play.
    const TDB_NODE* comb = (*reg->begin_synch_edges())->get_src_node();
    ASSERT_FALSE(rtm_is_timing_node(comb));
    std::set<int> expected;
    // Built by hand from the rule under test: the endpoint is replaced by those of its fan-outs
    // that are timing nodes, and the register given as startpoint goes in as it is.
    for (TDB_EDGE_ITER it = comb->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
        if (rtm_is_timing_node((*it)->get_dst_node())) expected.insert((*it)->get_dst_node()->get_id());
    expected.insert(reg->get_id());
    ASSERT_FALSE(expected.empty());

    // Endpoints come first and startpoints second. The lists are planted in the engine, so the
    // update can be tested without a real change of delay.
    engine()->set_affected_nodes({comb->get_id()}, {reg->get_id()});
    // The update adds to the set, so it has to be empty for the exact comparison below.
    m_ta->m_incremental_nodes.clear();
    m_ta->update_node_list_after_timing_analysis(true, engine());
    EXPECT_EQ(m_ta->incremental_nodes(), expected);
    EXPECT_TRUE(rtm_logged("Using new incremental node update flow: 1 endpoints, 1 startpoints)"));
    EXPECT_TRUE(rtm_logged_containing("Current incremental node set size: " + std::to_string(expected.size())));

    // A non-timing startpoint is a developer assertion.
    engine()->set_affected_nodes({}, {comb->get_id()});
    EXPECT_NE(internal_error_text([&] {
                  m_ta->update_node_list_after_timing_analysis(true, engine());
              }).find("is not timing node"),
              std::string::npos);

    // With the option off the set stays as it is.
    SCOPED_OPTION<decltype(CFG::RTM_USE_KX2_INCREMENTAL_NODES_AFFECTED)> off(
        CFG::RTM_USE_KX2_INCREMENTAL_NODES_AFFECTED, false);
    // The value 7 is only a marker. With the option off, the update must neither add nodes nor
    // clear the set.
    m_ta->m_incremental_nodes = {7};
    m_ta->update_node_list_after_timing_analysis(false, engine());
    EXPECT_EQ(m_ta->incremental_nodes(), (std::set<int>{7}));
    EXPECT_TRUE(rtm_logged("Using old non-incremental tdb node tracking"));
}

TEST_F(RtmTimingAnalysisIterator, WithDeveloperAssertionsOffNonTimingNodesAreSkippedAfterAWarning)
{
    // In the parent this line runs the test again in a child process and returns; the rest of the
    // body is executed only in the child. Switching the assertions off thus stays away from the
    // other tests of this process.
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env);
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    const TDB_NODE* reg = some_register();
    ASSERT_NE(reg, nullptr);
    const TDB_NODE* comb = (*reg->begin_synch_edges())->get_src_node();
    ASSERT_FALSE(rtm_is_timing_node(comb));
    // A combinational node with no timing-node fan-out: a clock-network node
    // feeding nothing but combinational logic would do; a node built here.
    TDB_NODE* lonely = netlist()->create_node("lonely_comb", 0);
    // Brings both skip cases into one call: an endpoint without fan-outs, and a startpoint that is
    // no timing node. The register between them must still be taken, which shows that a skipped
    // node does not end the loop.
    engine()->set_affected_nodes({lonely->get_id()}, {comb->get_id(), reg->get_id()});
    m_ta->m_incremental_nodes.clear();
    m_ta->update_node_list_after_timing_analysis(true, engine());
    EXPECT_EQ(m_ta->incremental_nodes(), (std::set<int>{reg->get_id()}));
    std::string comb_name;
    comb->get_string_name(netlist(), comb_name);
    EXPECT_TRUE(rtm_logged_containing("Startpoint " + comb_name + " is not timing node"));
    EXPECT_TRUE(rtm_logged_containing("No dest of node lonely_comb are timing nodes"));
    EXPECT_TRUE(rtm_logged_containing("Internal Warning: Sub-system: RTM"));
}

TEST_F(RtmTimingAnalysisIterator, HighThresholdRaiseIsReportedOnlyAgainstAStoredThreshold)
{
    const RTM_SLACK_VEC low(2, RTM_SLACK(-100, 1000));
    const RTM_SLACK_VEC high(2, RTM_SLACK(50, 1000));
    // Nothing is stored yet, so there is no value to be raised from and the flag stays false, as
    // it does when the lower threshold follows.
    m_ta->set_high_threshold(high);
    EXPECT_FALSE(m_ta->raised_threshold());
    m_ta->set_high_threshold(low);
    EXPECT_FALSE(m_ta->raised_threshold());
    // Now -100 over 1000 is stored and 50 over 1000 replaces it, which is a raise and gets logged.
    m_ta->set_high_threshold(high);
    EXPECT_TRUE(m_ta->raised_threshold());
    EXPECT_TRUE(
        rtm_logged("High timing constraint threshold increased: " + low.get_string() + " => " + high.get_string()));
    // Setting an equal threshold clears the flag, so it describes the latest call and does not add
    // up over several. This matters because a raised threshold makes the next collection go over
    // the whole netlist.
    m_ta->set_high_threshold(high);
    EXPECT_FALSE(m_ta->raised_threshold());
    EXPECT_EQ(m_ta->m_high_threshold.get_string(), high.get_string());
}

TEST_F(RtmTimingAnalysisIterator, WorstSlackInfoOfARegisterAndTheSlackDump)
{
    analyse(true, true, false);
    const TDB_NODE* reg = some_register();
    RTM_TIMING_ANALYSIS::WC_SLACK_INFO info;
    ASSERT_TRUE(m_ta->get_wc_slack_info(reg, -1, -1, true, info));
    EXPECT_GE(info.m_dst_clock_id, 0);
    EXPECT_GT(info.m_slack.m_relationship, 0);
    // Excluding its clocks leaves no record: the result stays untouched.
    RTM_TIMING_ANALYSIS::WC_SLACK_INFO untouched;
    // A marker value: if the query wrote to its result without finding a record, 42 would be lost.
    untouched.m_src_clock_id = 42;
    EXPECT_FALSE(m_ta->get_wc_slack_info(reg, info.m_src_clock_id, info.m_dst_clock_id, true, untouched));
    EXPECT_EQ(untouched.m_src_clock_id, 42);

    msg_clear_records();
    m_ta->print_slacks_on_all_nodes_and_edges(true, true);
    EXPECT_TRUE(rtm_logged("SETUP slacks"));
    EXPECT_TRUE(rtm_logged("HOLD slacks"));
    std::string name;
    reg->get_string_name(netlist(), name);
    bool found = false;
    for (const std::string& l : rtm_channel_lines()) {
        // The node name is matched together with the colon and the start of the first entry, so a
        // node whose name merely begins with this one is not taken for it.
        if (l.rfind("node " + name + ":  ([", 0) != 0) continue;
        found = true;
        // Entries sorted as strings.
        std::vector<std::string> entries;
        // Starts on the blank in front of the first entry, and each round leaves pos on the blank
        // in front of the next one.
        size_t pos = l.find(" ([");
        while (pos != std::string::npos) {
            const size_t next = l.find(") ([", pos + 2);
            // Cuts out one entry with both its brackets. For " ([1]) ([2])", pos is 0 and next is
            // 5, so five characters from index 1 give "([1])" and pos moves to 6. The last entry
            // has no successor and runs to the end of the line.
            entries.push_back(l.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos));
            pos = next == std::string::npos ? next : next + 1;
        }
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end())) << l;
    }
    // Without this check, the test would pass even if the dump had no line for the register, since
    // the sorting check sits inside the loop.
    EXPECT_TRUE(found);
    EXPECT_TRUE(rtm_logged_containing("edge "));
}

}  // namespace
