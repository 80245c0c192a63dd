// The two modes that fill the clock-transfer view from the host timing
// analysis: the slack-calculator mode (worst slack per clock transfer,
// per-edge clock data cached and uncached, host and retiming edges) and the
// engine-callback mode (sub-domain passes driven by hand and by the host
// engine). Checked on a small design worked out by hand and against the
// host's own records on a bundled ISCAS'89 example.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"
#include "rtm/timing/rtm_common_timing_analysis_tdc.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;
using EDGE_REQS = RTM_COMMON_TIMING_ANALYSIS::EDGE_REQS;
using ITERATOR = RTM_COMMON_TIMING_ANALYSIS_ITERATOR;
using CFG = RTM_CFG;
// Marks an unused requirement slot. In the cases below it fills the second slot when the count is
// 1 and both slots when the count is 0.
constexpr int NO_REQ = EDGE_REQS::NO_REQ;

// Keeps order and repeats as given, since several tests depend on an unsorted destination or on
// duplicate ids going in.
CT_LIST l_list(const std::vector<unsigned int>& ids)
{
    CT_LIST l;
    for (unsigned int id : ids) l.push_back(id);
    return l;
}
// Copies in list order without sorting, so comparing the result also checks the order in which a
// merge left the ids.
std::vector<unsigned int> l_vec(const CT_LIST& l) { return std::vector<unsigned int>(l.begin(), l.end()); }
// The count is set independently of the two values, so a caller must pass a matching triple: 0
// with two empty slots, 1 with one requirement, 2 with two different ones.
EDGE_REQS l_reqs(int r1, int r2, int count)
{
    EDGE_REQS r;
    r.m_req1 = r1;
    r.m_req2 = r2;
    r.m_count = count;
    return r;
}

// ---------------------------------------------------------------------------
// List and requirement helpers
// ---------------------------------------------------------------------------

TEST(RtmTimingModeHelpers, MergeCtIdListSmallAppendsLargeTakesSortedUnion)
{
    // The destination is listed first because the merge is not symmetric: for short lists its
    // order survives and only unseen source ids go to the end.
    struct CASE
    {
        std::vector<unsigned int> dst, src, expected;
    };
    // The first three cases hold at most four ids together and keep the destination's order: {7,
    // 3} with {3, 5} gives {7, 3, 5}, the repeated 3 dropped. The last three hold seven or eight
    // ids and come out sorted and unique, even when the destination was unsorted, as {9, 1} was.
    const CASE cases[] = {
        {{}, {4, 2}, {4, 2}},
        {{7, 3}, {3, 5}, {7, 3, 5}},
        {{7, 3}, {}, {7, 3}},
        {{1, 2, 3, 4, 5, 6}, {0}, {0, 1, 2, 3, 4, 5, 6}},
        {{9, 1}, {8, 7, 6, 5, 4, 3}, {1, 3, 4, 5, 6, 7, 8, 9}},
        {{5, 1, 2, 3, 4, 9}, {9, 5}, {1, 2, 3, 4, 5, 9}},
    };
    for (const CASE& c : cases) {
        // The merge writes into its first argument, so each case works on a fresh list and the
        // table stays constant.
        CT_LIST dst = l_list(c.dst);
        ITERATOR::merge_ct_id_list(dst, l_list(c.src));
        EXPECT_EQ(l_vec(dst), c.expected);
    }
}

TEST(RtmTimingModeHelpers, MergeEdgeReqsKeepsMultiAndAdoptsMulti)
{
    struct CASE
    {
        EDGE_REQS dst, src, expected;
    };
    // Two different single requirements fill both slots, 400 and 500 with count 2, while equal
    // ones stay single. Once either side is multi the pair is taken whole: a single 400 gives way
    // to {100, 200}, and a multi destination ignores a further 300. An empty side changes nothing.
    const CASE cases[] = {
        {l_reqs(400, NO_REQ, 1), l_reqs(500, NO_REQ, 1), l_reqs(400, 500, 2)},
        {l_reqs(400, NO_REQ, 1), l_reqs(400, NO_REQ, 1), l_reqs(400, NO_REQ, 1)},
        {l_reqs(400, NO_REQ, 1), l_reqs(100, 200, 2), l_reqs(100, 200, 2)},
        {l_reqs(NO_REQ, NO_REQ, 0), l_reqs(300, NO_REQ, 1), l_reqs(300, NO_REQ, 1)},
        {l_reqs(100, 200, 2), l_reqs(300, NO_REQ, 1), l_reqs(100, 200, 2)},
        {l_reqs(400, NO_REQ, 1), l_reqs(NO_REQ, NO_REQ, 0), l_reqs(400, NO_REQ, 1)},
    };
    for (const CASE& c : cases) {
        EDGE_REQS dst = c.dst;
        ITERATOR::merge_edge_reqs(dst, c.src);
        EXPECT_EQ(dst, c.expected) << c.src.m_req1;
    }
}

TEST(RtmTimingModeHelpers, UniquifyCompareAndText)
{
    // Uniquifying sorts as well as removing repeats, so 5 3 5 7 3 becomes 3 5 7. Tests that
    // compare against sorted lists depend on that.
    CT_LIST l = l_list({5, 3, 5, 7, 3});
    rtm_uniquify(l);
    EXPECT_EQ(l_vec(l), (std::vector<unsigned int>{3, 5, 7}));
    EXPECT_EQ(ct_id_list_to_string(l), "3 5 7");
    EXPECT_EQ(ct_id_list_to_string(CT_LIST()), "");
    // The comparison treats lists as sets: order and the repeated 3 do not matter, but an
    // additional id such as 8 does.
    EXPECT_TRUE(ITERATOR::compare_ct_id_list(l_list({7, 3, 3}), l_list({3, 7})));
    EXPECT_FALSE(ITERATOR::compare_ct_id_list(l_list({7, 3}), l_list({3, 7, 8})));
}

// ---------------------------------------------------------------------------
// Hand-checked design
// ---------------------------------------------------------------------------
//
// Flip-flops a1, a2, a4 on clkA (1000 ps), b3 on clkB (2000 ps), c5, c6 on
// clkC (20 ps); no register timing, no clock delays. LUT delays:
//   a1 -l1 100-> a2    A->A, requirement 1000: slack 900
//   a1 -l4 700-> a4    A->A, multicycle 2: requirement 2000, slack 1300
//   a1 -l2 300-> b3    A->B (launch 1000, latch 2000): requirement 1000, slack 700
//   b3 -l3  50-> a1    B->A, false path
//   c5 -l5   5-> c6    C->C, requirement 20, slack 15
// The worst A->A ratio is the multicycle's (0.65 < 0.9).
class RtmTimingModes : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    RtmTimingModes()
    {
        // Messages are recorded across tests, so they are cleared here; otherwise an rtm_logged
        // check could be met by text from an earlier test.
        msg_clear_records();
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        // Has to be set before the first delay() call below, which writes its values into this
        // corner.
        m_corner = m_tdb.get_corner(0);
        TDB_NODE* clk_a = pin("clkA", true);
        TDB_NODE* clk_b = pin("clkB", true);
        TDB_NODE* clk_c = pin("clkC", true);
        a1 = ff("a1");
        a2 = ff("a2");
        b3 = ff("b3");
        a4 = ff("a4");
        c5 = ff("c5");
        c6 = ff("c6");
        for (const FF* f : {&a1, &a2, &a4}) edge(clk_a, f->clk);
        edge(clk_b, b3.clk);
        edge(clk_c, c5.clk);
        edge(clk_c, c6.clk);
        l1 = lut("l1");
        l2 = lut("l2");
        l3 = lut("l3");
        l4 = lut("l4");
        l5 = lut("l5");
        join(a1, l1, a2);
        join(a1, l2, b3);
        join(b3, l3, a1);
        join(a1, l4, a4);
        join(c5, l5, c6);
        delay(l1, 100);
        delay(l2, 300);
        delay(l3, 50);
        delay(l4, 700);
        delay(l5, 5);
        // The edge inside a1 that the paths through l1, l2 and l4 share. It therefore carries two
        // transfers, A->A and A->B, and two requirements, 1000 and 2000, which makes it the
        // multi-requirement example in the tests.
        e_q = m_tdb.find_edge(a1.reg, a1.q);

        STA_CONSTRAINTS c;
        // A clock is referred to by its position in this list: 0 is clkA, 1 is clkB and 2 is clkC.
        // The exceptions below and the ct() lookups use these numbers, so reordering the clocks
        // changes their meaning.
        c.clocks = {STA_CLOCK{"clkA", clk_a->get_id(), 1000, 0, 500, 0},
                    STA_CLOCK{"clkB", clk_b->get_id(), 2000, 0, 1000, 0},
                    STA_CLOCK{"clkC", clk_c->get_id(), 20, 0, 10, 0}};
        STA_EXCEPTION fp;
        fp.kind = STA_EXCEPTION_FALSE_PATH;
        // Covers the whole B->A direction. Four clock pairs have paths in the design, but this
        // leaves only three transfers to be numbered.
        fp.from_clocks = {1};
        fp.to_clocks = {0};
        STA_EXCEPTION mc;
        mc.kind = STA_EXCEPTION_MULTICYCLE;
        // Limited to the one register pair, so a1 to a2 keeps the requirement 1000 while a1 to a4
        // gets 2 * 1000 = 2000. That gives the A->A transfer two requirements.
        mc.from_nodes = {a1.reg->get_id()};
        mc.to_nodes = {a4.reg->get_id()};
        mc.setup_multiplier = 2;
        mc.hold_multiplier = 1;
        c.exceptions = {fp, mc};
        m_engine = std::make_unique<STA_TIMER_ENGINE>(&m_tdb, c);
        // Setup and hold are both run because slack calculators can only be set up for analyses
        // the last host run covered. A test that adds edges later has to run the analysis again.
        EXPECT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        // Makes this netlist and engine the current pair in the host's global manager. The
        // destructor takes the engine out again.
        sta_get_db_mgr()->set_current(&m_tdb, m_engine.get());
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
    }
    ~RtmTimingModes() override
    {
        // The analyses hold raw pointers into the build inputs and, for m_tdc, into m_depop_dt, so
        // they are destroyed before what they point to. The engine is withdrawn from the global
        // manager while it still exists, since members are destroyed only after this body ends.
        m_tdc.reset();
        m_depop_dt.reset();
        m_ta.reset();
        release_build_inputs();
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
    }

    // All four delay values get the same number, so setup and hold see the same path delay. For l1
    // this gives a setup slack of 1000 - 100 = 900 and a hold slack of 100.
    void delay(const LUT& l, int d) { m_tdb.find_edge(l.in, l.out)->set_4_delays(d, d, d, d, m_corner); }
    template <class T>
    void bind(T& ta)
    {
        // Hands out plain pointers while the fixture keeps ownership, so a bound analysis must not
        // outlive these inputs. It is a template because both analysis modes, and a locally
        // created object, take the same set.
        ta.m_skip = m_skip.get();
        ta.m_dont_touch_mgr = m_dt.get();
        ta.m_drix_slot_mgr = m_mgr.get();
        ta.m_rnl_netlist = &m_view;
        ta.m_ksf = &m_ksf;
        ta.m_atom_netlist = &m_atoms;
    }
    // The retimer's analysis after its host analysis: calculators set up and
    // the worst slacks computed (serial pass).
    ITERATOR& retimer(bool run = true)
    {
        // Replaces the previous object, so a reference returned by an earlier call is dangling
        // after this one. Tests that call it repeatedly take a new reference each time.
        m_ta = std::make_unique<ITERATOR>();
        bind(*m_ta);
        // Raises small requirements in the adjusted vector only. For C->C the requirement 20
        // becomes 50 there, while the slack stays 15 and the original vector keeps 20.
        m_ta->m_clamp_min_requirement = true;
        m_ta->initialize_tdb_netlist(&m_tdb);
        // With run set to false a test can still set options, skip states or vectors, or number
        // transfers, before it initializes the calculators and starts a pass itself.
        if (run) {
            EXPECT_TRUE(m_ta->initialize_slack_calculator(true, true));
            m_ta->compute_wc_slack_per_ct();
        }
        return *m_ta;
    }
    // The depopulation's analysis.
    RTM_COMMON_TIMING_ANALYSIS_TDC& depop()
    {
        // Destroys an analysis left by an earlier call before its don't-touch manager is replaced
        // below, so the old object never outlives the manager it points to.
        m_tdc = std::make_unique<RTM_COMMON_TIMING_ANALYSIS_TDC>();
        bind(*m_tdc);
        m_depop_dt =
            std::make_unique<RTM_DONT_TOUCH_MGR>(m_skip.get(), &m_ksf, nullptr, *m_mgr, &m_atoms, false, true, false);
        // Must come after bind(), which has just stored the shared manager in this field.
        m_tdc->m_dont_touch_mgr = m_depop_dt.get();
        m_tdc->m_depop_mode = true;
        // With false the object itself starts a new pass at the end of each sub-domain, which
        // empties the sub-domain's edge list and resets its worst slack. One test switches this to
        // true to check the other behaviour.
        m_tdc->set_cookie_is_incr_by_caller_post_subdomain_analysis(false);
        return *m_tdc;
    }
    // Looks a transfer up without creating it. Numbers follow the order in which pairs are found,
    // so tests ask for them here instead of relying on fixed values. An unknown pair fails the
    // expectation, but the call still returns so that the test can go on.
    static unsigned int ct(const RTM_COMMON_TIMING_ANALYSIS& ta, int src, int dst)
    {
        unsigned int t = 0;
        bool found = false;
        ta.get_domain_mgr().find_ct_index(src, dst, t, found);
        EXPECT_TRUE(found) << src << "->" << dst;
        return t;
    }
    // Starts from an empty list because get_ct_id_list adds to what the caller holds. The result
    // is neither sorted nor freed of repeats, and in the callback mode repeats are expected.
    static std::vector<unsigned int> edge_cts(const RTM_COMMON_TIMING_ANALYSIS& ta, const TDB_EDGE* e)
    {
        CT_LIST l;
        ta.get_ct_id_list(e, l);
        return l_vec(l);
    }
    static std::vector<unsigned int> node_cts(const RTM_COMMON_TIMING_ANALYSIS& ta, const TDB_NODE* n,
                                              RTM_COMMON_TIMING_ANALYSIS::DIRECTION dir)
    {
        // The id 99 is there to show that get_cts_for_node replaces the caller's list, unlike
        // get_ct_id_list, which merges into it. If it were kept, each comparison on the result
        // would fail.
        CT_LIST l = l_list({99});
        ta.get_cts_for_node(n, l, dir);
        return l_vec(l);
    }
    // In the base design every LUT lies on exactly one register-to-register path, so its inner
    // edge carries at most one transfer and one requirement.
    const TDB_EDGE* lut_edge(const LUT& l) const { return m_tdb.find_edge(l.in, l.out); }

    TDB_CORNER* m_corner = nullptr;
    FF a1, a2, b3, a4, c5, c6;
    LUT l1, l2, l3, l4, l5;
    TDB_EDGE* e_q = nullptr;
    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
    // Created anew by each retimer() call and kept until the fixture ends, so it can outlive
    // netlists that are local to a test.
    std::unique_ptr<ITERATOR> m_ta;
    // Declared before m_tdc, which points to it, so that destruction in reverse order would also
    // remove the analysis first.
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_depop_dt;
    std::unique_ptr<RTM_COMMON_TIMING_ANALYSIS_TDC> m_tdc;
};

TEST_F(RtmTimingModes, WorstSlackPerTransferIsTheSmallestRatioWithClampedCopy)
{
    ITERATOR& ta = retimer();
    // A->A, A->B and C->C. The false path B->A gets no number.
    ASSERT_EQ(ta.get_domain_mgr().get_num_ct(), 3u);
    const unsigned int aa = ct(ta, 0, 0), ab = ct(ta, 0, 1), cc = ct(ta, 2, 2);
    struct CASE
    {
        unsigned int ct;
        RTM_SLACK original, adjusted;
    };
    // The worst entry is chosen by slack divided by requirement, not by slack alone: for A->A,
    // 1300 / 2000 = 0.65 beats 900 / 1000 = 0.9 although 900 is the smaller slack. Only C->C
    // differs between the two vectors, since its requirement of 20 is raised to 50.
    const CASE cases[] = {{aa, {1300, 2000}, {1300, 2000}}, {ab, {700, 1000}, {700, 1000}}, {cc, {15, 20}, {15, 50}}};
    ASSERT_EQ(ta.m_original_wc_slack_vec_per_ct.size(), 3u);
    ASSERT_EQ(ta.m_adjusted_wc_slack_vec_per_ct.size(), 3u);
    for (const CASE& c : cases) {
        const RTM_SLACK o = ta.m_original_wc_slack_vec_per_ct[c.ct];
        const RTM_SLACK a = ta.m_adjusted_wc_slack_vec_per_ct[c.ct];
        // Slack and requirement are compared as a pair, so an entry with the same ratio but other
        // numbers, such as 650 over 1000 for A->A, would fail.
        EXPECT_EQ(std::make_pair(o.m_slack, o.m_relationship),
                  std::make_pair(c.original.m_slack, c.original.m_relationship));
        EXPECT_EQ(std::make_pair(a.m_slack, a.m_relationship),
                  std::make_pair(c.adjusted.m_slack, c.adjusted.m_relationship));
        EXPECT_TRUE(ta.m_adjusted_wc_slack_vec_per_ct.is_ct_enabled(c.ct));
    }

    // The parallel pass over the known transfers gives the same vectors.
    const RTM_SLACK_VEC serial_adjusted = ta.m_adjusted_wc_slack_vec_per_ct;
    const RTM_SLACK_VEC serial_original = ta.m_original_wc_slack_vec_per_ct;
    ta.compute_wc_slack_per_ct_prl();
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(ta.m_adjusted_wc_slack_vec_per_ct[i].m_slack, serial_adjusted[i].m_slack);
        EXPECT_EQ(ta.m_adjusted_wc_slack_vec_per_ct[i].m_relationship, serial_adjusted[i].m_relationship);
        EXPECT_EQ(ta.m_original_wc_slack_vec_per_ct[i].m_relationship, serial_original[i].m_relationship);
    }

    // A and B meet at a1; C meets nobody.
    ta.clock_domain_data_post_processing(false);
    const RTM_DOMAIN_MGR& dm = ta.get_domain_mgr();
    ASSERT_EQ(dm.get_num_superct(), 2u);
    EXPECT_EQ(dm.find_super_ct_index(aa), dm.find_super_ct_index(ab));
    EXPECT_NE(dm.find_super_ct_index(aa), dm.find_super_ct_index(cc));
    // One entry per super clock transfer, the worst of its members. A->A at 0.65 beats A->B at 700
    // / 1000 = 0.7, hence 1300; the C group shows the raised requirement 50 because the adjusted
    // vector is the source.
    RTM_SLACK_VEC per_sct;
    ta.get_adjusted_wc_slack_vec(per_sct);
    ASSERT_EQ(per_sct.size(), 2u);
    EXPECT_EQ(per_sct[dm.find_super_ct_index(aa)].m_slack, 1300);
    EXPECT_EQ(per_sct[dm.find_super_ct_index(cc)].m_relationship, 50);
}

TEST_F(RtmTimingModes, ParallelPassWithoutTransfersFallsBackOrRefusesInPrediction)
{
    ITERATOR& ta = retimer(false);
    ASSERT_TRUE(ta.initialize_slack_calculator(true, true));
    // No transfer has a number yet, so the parallel pass has nothing to divide up and the serial
    // pass does the work, numbering all three.
    ta.compute_wc_slack_per_ct_prl();
    EXPECT_EQ(ta.get_domain_mgr().get_num_ct(), 3u);
    EXPECT_EQ(ta.m_original_wc_slack_vec_per_ct[ct(ta, 2, 2)].m_slack, 15);

    // A known numbering that lacks a transfer: the serial rerun creates it.
    ITERATOR& again = retimer(false);
    bool found = false;
    // Numbers C->C alone. The parallel pass then starts with a non-empty numbering, meets A->A and
    // A->B without a number, logs that and repeats the work serially.
    again.get_domain_mgr().find_or_create_ct_index(2, 2, found);
    ASSERT_TRUE(again.initialize_slack_calculator(true, true));
    again.compute_wc_slack_per_ct_prl();
    EXPECT_TRUE(rtm_logged("Found new CT_IDs while doing parallel compute_wc_slack_per_ct"));
    EXPECT_EQ(again.get_domain_mgr().get_num_ct(), 3u);
    EXPECT_EQ(again.m_original_wc_slack_vec_per_ct[ct(again, 0, 1)].m_slack, 700);

    ITERATOR& racad = retimer(false);
    // In this mode the fallback is not allowed: an empty numbering leads to an internal error
    // whose text is the condition that did not hold.
    racad.m_racad_mode = true;
    ASSERT_TRUE(racad.initialize_slack_calculator(true, false));
    EXPECT_EQ(internal_error_text([&] { racad.compute_wc_slack_per_ct_prl(); }), "!is_racad_mode()");
}

TEST_F(RtmTimingModes, SerialPassCutsLongerVectorsAndChecksTheirLengths)
{
    ITERATOR& ta = retimer(false);
    ASSERT_TRUE(ta.initialize_slack_calculator(true, true));
    // Five entries stand for vectors left longer than the three transfers the pass finds. Both
    // have to shrink, together with their enabled flags, so that index and transfer number keep
    // matching.
    ta.m_adjusted_wc_slack_vec_per_ct = RTM_SLACK_VEC(5, RTM_SLACK::MAX_SLACK, true);
    ta.m_original_wc_slack_vec_per_ct = RTM_SLACK_VEC(5, RTM_SLACK::MAX_SLACK, true);
    ta.compute_wc_slack_per_ct();
    EXPECT_TRUE(rtm_logged("Reducing wc_slack_vec size 5 to 3"));
    EXPECT_EQ(ta.m_adjusted_wc_slack_vec_per_ct.size(), 3u);
    EXPECT_EQ(ta.m_original_wc_slack_vec_per_ct.m_ct_enabled.size(), 3u);

    // The adjusted vector still has three entries from the pass above, so a single entry here
    // breaks the rule that both vectors have the same length. The pass checks this and stops.
    ta.m_original_wc_slack_vec_per_ct = RTM_SLACK_VEC(1, RTM_SLACK::MAX_SLACK, true);
    EXPECT_EQ(internal_error_text([&] { ta.compute_wc_slack_per_ct(); }),
              "m_original_wc_slack_vec_per_ct.size() == m_adjusted_wc_slack_vec_per_ct.size()");

    ITERATOR& setup_only = retimer(false);
    // Only the setup calculator exists here. While setup and hold are united the serial pass needs
    // both and reports the condition; with the option off in the block below, setup records alone
    // are enough to find all three transfers.
    ASSERT_TRUE(setup_only.initialize_slack_calculator(true, false));
    EXPECT_EQ(internal_error_text([&] { setup_only.compute_wc_slack_per_ct(); }),
              "m_hold_slack_calc && m_setup_slack_calc");
    {
        // The option is changed for this block only, so that later tests see its former value.
        SCOPED_OPTION<decltype(CFG::RTM_UNION_SETUP_HOLD)> off(CFG::RTM_UNION_SETUP_HOLD, false);
        setup_only.compute_wc_slack_per_ct();
        EXPECT_EQ(setup_only.get_domain_mgr().get_num_ct(), 3u);
    }
}

TEST_F(RtmTimingModes, HoldRecordsCreateTransfersWithoutSlacks)
{
    ITERATOR& ta = retimer(false);
    ASSERT_TRUE(ta.initialize_slack_calculator(true, true));
    RTM_SLACK_VEC adjusted, original;
    // The fourth argument is false here with the hold calculator and true for the callback used
    // with the setup calculator below.
    ITERATOR::WC_SLACK_PER_CT_CALLBACK hold_cb(ta, &adjusted, &original, false, false);
    // Visiting c6.reg alone finds just C->C. The hold record gives the transfer a number and makes
    // both vectors grow to reach it, but the entries stay at MAX_SLACK because hold slack is not
    // entered as a worst slack.
    ta.get_hold_slack_calc()->iterate_over_node_slacks(hold_cb, c6.reg, false, true);
    EXPECT_TRUE(hold_cb.is_new_ct_found());
    const unsigned int cc = ct(ta, 2, 2);
    ASSERT_EQ(original.size(), cc + 1);
    EXPECT_EQ(original[cc], RTM_SLACK::MAX_SLACK);
    EXPECT_EQ(adjusted[cc], RTM_SLACK::MAX_SLACK);
    EXPECT_TRUE(original.is_ct_enabled(cc));

    // Without an adjusted vector to write into.
    ITERATOR::WC_SLACK_PER_CT_CALLBACK broken(ta, nullptr, &original, true, false);
    EXPECT_EQ(internal_error_text([&] { ta.get_setup_slack_calc()->iterate_over_node_slacks(broken, c6.reg); }),
              "m_adjusted_wc_slack_vec_per_ct");
}

TEST_F(RtmTimingModes, SkippedAtomsOfOriginalFlipFlopsRecordNoSlack)
{
    SCOPED_OPTION<decltype(CFG::RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE)> on(
        CFG::RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE, true);
    ITERATOR& ta = retimer(false);
    // The option applies to original flip-flops, so this precondition is checked first; without it
    // the expectation at the end would say nothing about the option.
    ASSERT_TRUE(ta.is_node_original_ff(c5.reg));
    // The states are indexed by atom id and need room for all atoms before single bits are set.
    // They have to be in place before the pass, which reads them while recording slacks.
    ta.m_atom_skip_states.resize(static_cast<unsigned int>(m_atoms.num_atoms()), false);
    ta.m_atom_skip_states.set(static_cast<unsigned int>(c5.atom->get_id()));
    ta.m_atom_skip_states.set(static_cast<unsigned int>(c6.atom->get_id()));
    ASSERT_TRUE(ta.initialize_slack_calculator(true, true));
    ta.compute_wc_slack_per_ct();
    ASSERT_EQ(ta.get_domain_mgr().get_num_ct(), 3u);
    // Both ends of C->C are skipped. The transfer is still numbered, which keeps the count at
    // three, but its entry stays at MAX_SLACK; A->B, whose atoms are not skipped, keeps its 700.
    EXPECT_EQ(ta.m_original_wc_slack_vec_per_ct[ct(ta, 2, 2)], RTM_SLACK::MAX_SLACK);
    EXPECT_EQ(ta.m_original_wc_slack_vec_per_ct[ct(ta, 0, 1)].m_slack, 700);
}

TEST_F(RtmTimingModes, PerEdgeClockDataAgreesCachedAndUncached)
{
    ITERATOR& ta = retimer();
    const unsigned int aa = ct(ta, 0, 0), ab = ct(ta, 0, 1), cc = ct(ta, 2, 2);
    struct CASE
    {
        const TDB_EDGE* edge;
        std::vector<unsigned int> cts;  // sorted
        std::set<int> reqs;
    };
    // Which of the two transfers is numbered first depends on the order of discovery, so the
    // sorted expectation is built from the actual numbers.
    const std::vector<unsigned int> aa_ab =
        aa < ab ? std::vector<unsigned int>{aa, ab} : std::vector<unsigned int>{ab, aa};
    // The false path edge through l3 has neither transfers nor requirements. The edge e_q collects
    // from its three onward paths: A->A at 1000 and 2000, and A->B at 1000.
    const CASE cases[] = {
        {lut_edge(l1), {aa}, {1000}}, {lut_edge(l4), {aa}, {2000}}, {lut_edge(l2), {ab}, {1000}},
        {lut_edge(l3), {}, {}},       {lut_edge(l5), {cc}, {20}},   {e_q, aa_ab, {1000, 2000}},
    };
    // Used twice so that the direct query and the cache have to give the same answers for the same
    // table.
    auto check = [&](const char* what) {
        for (const CASE& c : cases) {
            CT_LIST l;
            ta.get_ct_id_list(c.edge, l);
            rtm_uniquify(l);
            const std::vector<unsigned int> got = l_vec(l);
            EXPECT_EQ(got, c.cts) << what << " edge " << c.edge->get_id();
            const EDGE_REQS r = ta.get_edge_reqs(c.edge);
            // The requirements are collected in a set because their order in the two slots is not
            // part of what is checked. The multi flag must be on exactly when two different values
            // are expected.
            std::set<int> seen;
            if (!r.is_no_req()) seen.insert(r.m_req1);
            if (r.is_multi_req()) seen.insert(r.m_req2);
            EXPECT_EQ(seen, c.reqs) << what << " edge " << c.edge->get_id();
            EXPECT_EQ(r.is_multi_req(), c.reqs.size() > 1);
        }
    };
    check("uncached");
    ta.generate_tdb_clock_data_per_edge_cache();
    check("cached");
    EXPECT_TRUE(ta.get_tdb_edge_is_multi_req_or_ct(e_q->get_id()));
    EXPECT_FALSE(ta.get_tdb_edge_is_multi_req_or_ct(lut_edge(l1)->get_id()));
    // The edge count is one past the highest edge id, so this query checks the upper bound of the
    // cache.
    EXPECT_THROW(ta.get_tdb_edge_is_multi_req_or_ct(m_tdb.get_edge_count()), std::out_of_range);
    // Repeats the count behind the cache's log message: ids without an edge are passed over, and
    // edges still at 0x7FFFFFFF have received no slack.
    int timed = 0;
    for (int e = 0; e < m_tdb.get_edge_count(); ++e)
        if (m_tdb.get_edge(e) != nullptr && m_tdb.get_edge(e)->get_wc_slack() != 0x7FFFFFFF) ++timed;
    EXPECT_TRUE(rtm_logged("generate_clock_data_per_edge_cache - updated valid wc_slack for " + std::to_string(timed) +
                           " out of " + std::to_string(m_tdb.get_edge_count()) + " edges"));
    // Edges keep the host's worst setup slack, which the records never undercut.
    EXPECT_EQ(e_q->get_wc_slack(), 700);
    EXPECT_EQ(lut_edge(l1)->get_wc_slack(), 900);

    // A cached list is merged into what the caller holds.
    CT_LIST held = l_list({cc});
    ta.get_ct_id_list(lut_edge(l1), held);
    EXPECT_EQ(l_vec(held), (std::vector<unsigned int>{cc, aa}));

    // Without the cache this query is an internal error. It has no uncached path, unlike
    // get_ct_id_list and get_edge_reqs.
    ta.clear_tdb_clock_data_per_edge_cache();
    EXPECT_EQ(internal_error_text([&] { ta.get_tdb_edge_is_multi_req_or_ct(0); }),
              "m_tdb_cached_edge_clock_data != nullptr");
}

TEST_F(RtmTimingModes, NodeClockTransfersBySide)
{
    ITERATOR& ta = retimer();
    const unsigned int aa = ct(ta, 0, 0), ab = ct(ta, 0, 1);
    const std::vector<unsigned int> aa_ab =
        aa < ab ? std::vector<unsigned int>{aa, ab} : std::vector<unsigned int>{ab, aa};
    using D = RTM_COMMON_TIMING_ANALYSIS::DIRECTION;
    // The fanout side of a1 combines the paths through l1 and l4, both A->A, with the one through
    // l2, A->B, and reports each transfer once.
    EXPECT_EQ(node_cts(ta, a1.reg, D::DIRECTION_FANOUT), aa_ab);
    EXPECT_EQ(node_cts(ta, a1.reg, D::DIRECTION_FANIN), std::vector<unsigned int>{});  // false path only
    EXPECT_EQ(node_cts(ta, a1.reg, D::DIRECTION_BOTH), aa_ab);
    EXPECT_EQ(node_cts(ta, a2.reg, D::DIRECTION_FANIN), std::vector<unsigned int>{aa});
    EXPECT_EQ(node_cts(ta, b3.reg, D::DIRECTION_BOTH), std::vector<unsigned int>{ab});
    // Transfers A->A and A->B both leave a1, so it counts as a site; b3 sees only A->B, as its
    // outgoing path is false.
    EXPECT_TRUE(ta.is_node_super_ct_site(RNL_NODE_P(a1.reg)));
    EXPECT_FALSE(ta.is_node_super_ct_site(RNL_NODE_P(b3.reg)));
    EXPECT_EQ(internal_error_text([&] {
                  CT_LIST l;
                  // The cast selects the host-node overload, since a bare nullptr would fit the
                  // retiming-node overload too. A null node is an internal error, not an empty
                  // answer.
                  ta.get_cts_for_node(static_cast<const TDB_NODE*>(nullptr), l, D::DIRECTION_BOTH);
              }),
              "node");
}

TEST_F(RtmTimingModes, CalculatorsFollowTheHostRunAndEdgeSlackUsesATemporaryOne)
{
    ITERATOR& ta = retimer(false);
    EXPECT_TRUE(ta.initialize_slack_calculator(true, false));
    EXPECT_NE(ta.get_setup_slack_calc(), nullptr);
    EXPECT_EQ(ta.get_hold_slack_calc(), nullptr);
    EXPECT_EQ(ta.get_wc_slack(lut_edge(l1), true), 900);
    // A separately created hold calculator for the same corner supplies the reference value. The
    // analysis itself holds no hold calculator at this point and needs a temporary one to answer.
    auto hold = m_engine->create_slack_calculator();
    ASSERT_TRUE(hold->set_analysis_types(STA_ANALYSIS_HOLD, std::vector<const TDB_CORNER*>{m_corner}));
    EXPECT_EQ(ta.get_wc_slack(lut_edge(l1), false), hold->get_slack_for_edge(lut_edge(l1)));
    // With the hold requirement at 0 and no register timing, the hold slack of the l1 path is just
    // its delay of 100.
    EXPECT_EQ(ta.get_wc_slack(lut_edge(l1), false), 100);
    ta.clean_up_slack_calculator();
    EXPECT_EQ(ta.get_setup_slack_calc(), nullptr);

    // The last host run covered setup only: no hold analysis is available.
    ASSERT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP));
    // Asking for an analysis the last run did not cover returns false instead of raising an error,
    // and a request for setup alone still succeeds afterwards.
    EXPECT_FALSE(ta.initialize_slack_calculator(true, true));
    EXPECT_TRUE(ta.initialize_slack_calculator(true, false));

    // Timing models through the corner manager select the same analyses.
    RTM_CORNER_MGR corners(nullptr, true, nullptr);
    // Declared after the corner manager it points to, so it is destroyed first.
    ITERATOR with_models(&corners);
    bind(with_models);
    with_models.initialize_tdb_netlist(&m_tdb);
    EXPECT_TRUE(with_models.initialize_slack_calculator(true, false));
    EXPECT_EQ(with_models.get_setup_slack_calc()->get_available_analyses(),
              ta.get_setup_slack_calc()->get_available_analyses());
}

// Retiming-only nodes n1, n2 between a1.q and l1.in; n3 feeds "two", a
// register with two synchronous inputs.
TEST_F(RtmTimingModes, RetimingOnlyEdgesInheritTheNearestHostBackedDownstreamData)
{
    TDB_NODE* two = node("two", TDB_NODE_FLAG_REG);
    edge(l1.out, two, TDB_EDGE_FANIN_TYPE_SYNCH);
    edge(l2.out, two, TDB_EDGE_FANIN_TYPE_SYNCH);
    // The two edges into "two" were added after the fixture's run, so the host has to analyse the
    // netlist again before records are read.
    ASSERT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    RTM_CORNER_MGR corners(nullptr, true, nullptr);
    // A static count, set from the corner manager before the retiming netlist is built.
    MC_MICRO_DELAYS::s_num_corners = corners.get_num_corners();
    RTM_NETLIST rtm(&corners, nullptr);
    rtm.initialize(&m_tdb);
    RTM_NODE* q = rtm.rtm_node_from_tdb_node(a1.q);
    RTM_NODE* in = rtm.rtm_node_from_tdb_node(l1.in);
    // Created without host counterparts, so data for edges at these nodes can only come from
    // walking the retiming graph.
    RTM_NODE* n1 = rtm.create_node(nullptr, nullptr, 0x80000001u);
    RTM_NODE* n2 = rtm.create_node(nullptr, nullptr, 0x80000002u);
    RTM_NODE* n3 = rtm.create_node(nullptr, nullptr, 0x80000003u);
    // Without the direct edge, q -> n1 -> n2 -> in is the only way from a1.q to l1.in in the
    // retiming netlist.
    rtm.delete_edge(rtm.rtm_edge_from_tdb_edge(m_tdb.find_edge(a1.q, l1.in)));
    const RTM_EDGE* e1 = rtm.create_edge(q, n1, -1);
    const RTM_EDGE* e2 = rtm.create_edge(n1, n2, -1);
    const RTM_EDGE* e3 = rtm.create_edge(n2, in, -1);
    const RTM_EDGE* e4 = rtm.create_edge(n3, rtm.rtm_node_from_tdb_node(two), -1);

    ITERATOR& ta = retimer();
    // This view covers both netlists and replaces the one set by bind(). It is local to the test,
    // as is rtm, while the analysis lives on in the fixture, so nothing may be queried through it
    // later.
    RNL_NETLIST view(&m_tdb, &rtm);
    ta.m_drix_slot_mgr = nullptr;
    ta.m_rnl_netlist = &view;
    const unsigned int aa = ct(ta, 0, 0);

    auto cts = [&](const RTM_EDGE* e) {
        CT_LIST l;
        ta.get_ct_id_list(e, l);
        return l_vec(l);
    };
    // Each of the three edges leads only to l1.in, so each takes over what the host knows there:
    // A->A at 1000. The 2000 of l4 does not appear, although a1.q also feeds that path in the host
    // netlist.
    for (const RTM_EDGE* e : {e1, e2, e3}) {
        EXPECT_EQ(cts(e), std::vector<unsigned int>{aa}) << e->get_id();
        EXPECT_EQ(ta.get_edge_reqs(e), l_reqs(1000, NO_REQ, 1)) << e->get_id();
    }
    CT_LIST node_list;
    ta.get_cts_for_node(static_cast<const RTM_NODE*>(n2), node_list, RTM_COMMON_TIMING_ANALYSIS::DIRECTION_BOTH);
    EXPECT_EQ(l_vec(node_list), std::vector<unsigned int>{aa});
    // Host-backed retiming edges answer through their host edge.
    const RTM_EDGE* host_backed = rtm.rtm_edge_from_tdb_edge(lut_edge(l4));
    EXPECT_EQ(cts(host_backed), std::vector<unsigned int>{aa});

    // Test comparison against the host edge between the ends' host
    // counterparts: n2 stands for a1.q (a1.q -> l1.in agrees), n1 for l2.in
    // (a1.q -> l2.in carries A->B, not A->A).
    m_tdb.register_node_with_re_gid(a1.q, 0x80000002u);
    m_tdb.register_node_with_re_gid(l2.in, 0x80000001u);
    {
        SCOPED_OPTION<decltype(CFG::RTM_NETLIST_TEST_COMPARE)> compare(CFG::RTM_NETLIST_TEST_COMPARE, true);
        EXPECT_EQ(cts(e3), std::vector<unsigned int>{aa});
        EXPECT_EQ(ta.get_edge_reqs(e3), l_reqs(1000, NO_REQ, 1));
        EXPECT_EQ(internal_error_text([&] { cts(e1); }), "ct_id_list mismatch");
        const std::string ab = std::to_string(ct(ta, 0, 1));
        const std::string host_edge =
            edge_string_name<const TDB_EDGE*, TDB_NETLIST>(m_tdb.find_edge(a1.q, l2.in), &m_tdb);
        // The message names the host edge and shows the list from the retiming walk first, then
        // the host's.
        EXPECT_TRUE(
            rtm_logged("ct_id_list mismatch on " + host_edge + ": [" + std::to_string(aa) + "] != [" + ab + "]"));
        EXPECT_EQ(ta.get_edge_reqs(e1), l_reqs(1000, NO_REQ, 1));  // both single
    }

    // n3 feeds only a register with two synchronous inputs.
    const std::string two_name = "tdb dest node two has 2 synchs";
    // The register's two synchronous inputs leave no single edge to take the data from. The direct
    // query and the cache build both stop with an internal error, each with its own wording.
    EXPECT_EQ(internal_error_text([&] { cts(e4); }), "mapped tdb node two has 2 synchs");
    ta.generate_tdb_clock_data_per_edge_cache();
    EXPECT_EQ(internal_error_text([&] { ta.generate_rtm_clock_data_per_edge_cache(); }), two_name);
    // The cache build requires that no retiming cache exists, so what the interrupted build left
    // is cleared before the next attempt.
    ta.clear_rtm_clock_data_per_edge_cache();
    // With e4 gone, no edge leads to the ambiguous register by retiming-only nodes, and the cache
    // can be built.
    rtm.delete_edge(const_cast<RTM_EDGE*>(e4));
    {
        ta.generate_rtm_clock_data_per_edge_cache();
        EXPECT_EQ(internal_error_text([&] { ta.generate_rtm_clock_data_per_edge_cache(); }),
                  "m_rtm_cached_edge_clock_data == nullptr");
        // Dropping the host cache shows that the retiming cache holds its own copy of the answers.
        // The host-backed edge still gets its transfer from the uncached host query.
        ta.clear_tdb_clock_data_per_edge_cache();
        for (const RTM_EDGE* e : {e2, e3}) EXPECT_EQ(cts(e), std::vector<unsigned int>{aa}) << e->get_id();
        EXPECT_EQ(ta.get_edge_reqs(e2), l_reqs(1000, NO_REQ, 1));
        EXPECT_EQ(cts(host_backed), std::vector<unsigned int>{aa});
    }
    // The upstream walk stopped at a1.q, which has a host node.
    ta.clear_rtm_clock_data_per_edge_cache();
}

// Retiming-only nodes n1..n3 between a1.q and l1.in / l2.in: n1 fans out
// to n2 and n3, both reach l1.in, n3 also reaches l2.in. A later edge n2 -> n1
// closes a cycle without host nodes; the upstream walk still ends with the
// same answers.
TEST_F(RtmTimingModes, RetimingOnlyWalkMergesReconvergenceAndEndsOnCycles)
{
    ASSERT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    RTM_CORNER_MGR corners(nullptr, true, nullptr);
    MC_MICRO_DELAYS::s_num_corners = corners.get_num_corners();
    RTM_NETLIST rtm(&corners, nullptr);
    rtm.initialize(&m_tdb);
    RTM_NODE* q = rtm.rtm_node_from_tdb_node(a1.q);
    RTM_NODE* in1 = rtm.rtm_node_from_tdb_node(l1.in);
    RTM_NODE* in2 = rtm.rtm_node_from_tdb_node(l2.in);
    RTM_NODE* n1 = rtm.create_node(nullptr, nullptr, 0x80000001u);
    RTM_NODE* n2 = rtm.create_node(nullptr, nullptr, 0x80000002u);
    RTM_NODE* n3 = rtm.create_node(nullptr, nullptr, 0x80000003u);
    const RTM_EDGE* e1 = rtm.create_edge(q, n1, -1);
    const RTM_EDGE* e2 = rtm.create_edge(n1, n2, -1);
    const RTM_EDGE* e3 = rtm.create_edge(n1, n3, -1);
    rtm.create_edge(n2, in1, -1);
    rtm.create_edge(n3, in1, -1);
    rtm.create_edge(n3, in2, -1);

    ITERATOR& ta = retimer();
    RNL_NETLIST view(&m_tdb, &rtm);
    ta.m_drix_slot_mgr = nullptr;
    ta.m_rnl_netlist = &view;
    const unsigned int aa = ct(ta, 0, 0), ab = ct(ta, 0, 1);
    const std::vector<unsigned int> aa_ab =
        aa < ab ? std::vector<unsigned int>{aa, ab} : std::vector<unsigned int>{ab, aa};
    // Sorts and removes repeats, because paths that meet again at l1.in may deliver the same
    // transfer in any order or more than once.
    auto cts = [&](const RTM_EDGE* e) {
        CT_LIST l;
        ta.get_ct_id_list(e, l);
        std::vector<unsigned int> v = l_vec(l);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    };
    struct CASE
    {
        const RTM_EDGE* edge;
        std::vector<unsigned int> cts;
    };
    // From n2 only l1.in can be reached, so e2 has A->A alone. From n3 both l1.in and l2.in are
    // reached, which gives e3, and e1 above it, A->B as well.
    const std::vector<CASE> cases = {{e1, aa_ab}, {e2, {aa}}, {e3, aa_ab}};
    std::vector<EDGE_REQS> reqs;
    for (const CASE& c : cases) {
        EXPECT_EQ(cts(c.edge), c.cts) << c.edge->get_id();
        // Saved before the cycle is added, so that the same queries can be compared afterwards.
        reqs.push_back(ta.get_edge_reqs(c.edge));
    }
    EXPECT_EQ(reqs[1], l_reqs(1000, NO_REQ, 1));

    // The new edge lets e2 reach l2.in by n2 -> n1 -> n3, which adds A->B to its list. The walk
    // has to remember visited nodes, since n1 and n2 now lead to each other without a host node
    // between them.
    rtm.create_edge(n2, n1, -1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // n2 now reaches n3 through n1.
        const std::vector<unsigned int> expected = i == 1 ? aa_ab : cases[i].cts;
        EXPECT_EQ(cts(cases[i].edge), expected) << i;
        // The second entry is left out because its saved requirement belongs to the smaller set of
        // paths before the cycle.
        if (i != 1) {
            EXPECT_EQ(ta.get_edge_reqs(cases[i].edge), reqs[i]) << i;
        }
    }
}

TEST_F(RtmTimingModes, SingleInputEdgeSkipsStronglyConnectedAndReportsSeveral)
{
    TDB_NODE* two = node("two", TDB_NODE_FLAG_REG);
    TDB_EDGE* x = edge(l1.out, two, TDB_EDGE_FANIN_TYPE_SYNCH);
    TDB_EDGE* y = edge(l2.out, two, TDB_EDGE_FANIN_TYPE_SYNCH);
    // A clock input must not count as a synchronous one. If it did, the check below for a single
    // input, with one edge flagged, would still report several.
    edge(l3.out, two, TDB_EDGE_FANIN_TYPE_CLOCK);
    bool multiple = false;
    const TDB_EDGE* first = rtm_get_single_input_edge(&m_tdb, two, false, multiple);
    EXPECT_TRUE(multiple);
    // Which of the two inputs is returned first is not fixed, so the rest of the test works with
    // whichever it was.
    EXPECT_TRUE(first == x || first == y);
    const TDB_EDGE* other = first == x ? y : x;
    // A flagged edge is passed over while the third argument is false, leaving one candidate; with
    // true it counts again and several are reported.
    const_cast<TDB_EDGE*>(first)->add_flags(TDB_EDGE_FLAG_SCC);
    EXPECT_EQ(rtm_get_single_input_edge(&m_tdb, two, false, multiple), other);
    EXPECT_FALSE(multiple);
    EXPECT_EQ(rtm_get_single_input_edge(&m_tdb, two, true, multiple), first);
    EXPECT_TRUE(multiple);
    // A node without inputs gives a null edge and also sets the output flag back to false,
    // although the previous call left it true.
    EXPECT_EQ(rtm_get_single_input_edge(&m_tdb, node("lonely"), false, multiple), nullptr);
    EXPECT_FALSE(multiple);
}

// ---------------------------------------------------------------------------
// Engine-callback mode, driven by hand
// ---------------------------------------------------------------------------

TEST_F(RtmTimingModes, TdcSubDomainsRecordEdgesTransfersAndWorstSlacks)
{
    RTM_COMMON_TIMING_ANALYSIS_TDC& tdc = depop();
    const auto N = TDC_ACCESSORIES_DOMAIN_TYPE_NORMAL;
    TDB_EDGE* from_reg = e_q;                       // leaves a timing node
    TDB_EDGE* comb = m_tdb.find_edge(a1.q, l1.in);  // does not
    // Prepares the per-edge data and must come before the first edge is reported. Until then every
    // edge query would have nothing to refer to; afterwards each edge starts at MAX_SLACK.
    tdc.before_tdc_timing_analysis(&m_tdb);
    EXPECT_EQ(tdc.get_current_edge_wc_slack(from_reg->get_id()), RTM_SLACK::MAX_SLACK);

    // Sub-domain 1: A->A at 1000 with slack 400; sub-domain 2: A->A at 2000
    // with slack 1000 on the same edge (ratio 0.5 > 0.4).
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(400, from_reg, 0, 0);
    // The slack of -5 is smaller than 400 but does not enter the sub-domain's worst slack, because
    // this edge does not start at a timing node. The edge is still recorded and gets the
    // requirement.
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(-5, comb, 0, 0);
    EXPECT_EQ(tdc.get_sub_domain_wc_slack(), 400);
    // Edges are reported first and belong to the sub-domain closed by this call, which carries the
    // requirement 1000, the launch and latch times 0 and 1000, and the source and destination
    // clocks 0 and 0. Closing it creates the transfer and starts the next pass.
    tdc.after_tdc_sub_domain_analysis(1000, 0, N, false, false, 0, 1000, 0, 0, 0, 1, -1);
    EXPECT_TRUE(tdc.get_sub_domain_edges().empty());
    EXPECT_EQ(tdc.get_sub_domain_wc_slack(), 0x7FFFFFFF);
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(1000, from_reg, 0, 0);
    tdc.after_tdc_sub_domain_analysis(2000, 1, N, false, false, 0, 2000, 0, 0, 0, 1, -1);

    const unsigned int aa = ct(tdc, 0, 0);
    // The edge list gains one entry per sub-domain without removing repeats, whereas the node
    // query below returns each transfer once.
    EXPECT_EQ(edge_cts(tdc, from_reg), (std::vector<unsigned int>{aa, aa}));
    EXPECT_EQ(tdc.get_edge_reqs(from_reg), l_reqs(1000, 2000, 2));
    EXPECT_EQ(tdc.get_edge_reqs(comb), l_reqs(1000, NO_REQ, 1));
    EXPECT_EQ(node_cts(tdc, a1.reg, RTM_COMMON_TIMING_ANALYSIS::DIRECTION_FANOUT), std::vector<unsigned int>{aa});
    // The second sub-domain's 1000 / 2000 = 0.5 does not beat 400 / 1000 = 0.4, so the first entry
    // stays.
    EXPECT_EQ(tdc.m_original_wc_slack_vec_per_ct[aa].m_slack, 400);
    EXPECT_EQ(tdc.m_original_wc_slack_vec_per_ct[aa].m_relationship, 1000);

    // Equal ratio at another requirement: the candidate replaces the entry.
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(800, from_reg, 0, 0);
    tdc.after_tdc_sub_domain_analysis(2000, 2, N, false, false, 0, 2000, 0, 0, 0, 1, -1);
    EXPECT_EQ(tdc.m_original_wc_slack_vec_per_ct[aa].m_relationship, 2000);

    // A sub-domain without an edge from a timing node: {0x7FFFFFFF, a}.
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(7, comb, 0, 0);
    tdc.after_tdc_sub_domain_analysis(20, 3, N, false, false, 0, 20, 0, 2, 2, 1, -1);
    const unsigned int cc = ct(tdc, 2, 2);
    EXPECT_EQ(tdc.m_adjusted_wc_slack_vec_per_ct[cc].m_slack, 0x7FFFFFFF);
    EXPECT_EQ(tdc.m_adjusted_wc_slack_vec_per_ct[cc].m_relationship, 20);  // no clamp in depopulation

    // Type 4 changes nothing but still starts the next pass.
    const unsigned int cookie = tdc.get_cookie();
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(1, from_reg, 0, 0);
    tdc.after_tdc_sub_domain_analysis(100, 4, TDC_ACCESSORIES_DOMAIN_TYPE_4, false, false, 0, 100, 0, 1, 1, 1, -1);
    EXPECT_EQ(tdc.get_cookie(), cookie + 1);
    EXPECT_TRUE(tdc.get_sub_domain_edges().empty());
    // Clocks 1 and 1 were passed, so a counted sub-domain would have added a third transfer.
    EXPECT_EQ(tdc.get_domain_mgr().get_num_ct(), 2u);
    // The count comes from the three normal sub-domains with requirements 1000, 2000 and 2000.
    // Once an edge is multi, the count grows even for a value it already holds, so it is not the
    // number of distinct requirements.
    EXPECT_EQ(tdc.get_edge_reqs(from_reg).m_count, 3);
    EXPECT_EQ(tdc.get_current_edge_wc_slack(from_reg->get_id()), RTM_SLACK::MAX_SLACK);

    // Reported twice in one sub-domain.
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(1, from_reg, 0, 0);
    EXPECT_EQ(internal_error_text([&] { tdc.after_tdc_edge_processing_during_sub_domain_analysis(1, from_reg, 0, 0); }),
              "m_edge_data[iedge].m_cookie != m_cookie");
    EXPECT_EQ(internal_error_text([&] { tdc.get_wc_slack(from_reg, true); }),
              "This function is not supported and should not be used");
    // Retiming nodes need the slot manager's retiming netlist.
    RTM_NODE rtm_node;
    CT_LIST l;
    EXPECT_EQ(
        internal_error_text([&] { tdc.get_cts_for_node(&rtm_node, l, RTM_COMMON_TIMING_ANALYSIS::DIRECTION_BOTH); }),
        "m_drix_slot_mgr->rtm_netlist() != nullptr");
}

TEST_F(RtmTimingModes, TdcCallerAdvancedPassesKeepEdgesAndSlacks)
{
    RTM_COMMON_TIMING_ANALYSIS_TDC& tdc = depop();
    // The caller now has to start new passes itself, so closing a sub-domain leaves the edge list
    // and the current slack in place for reading.
    tdc.set_cookie_is_incr_by_caller_post_subdomain_analysis(true);
    tdc.before_tdc_timing_analysis(&m_tdb);
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(300, e_q, 0, 0);
    // The clocks are 0 and 1 and the requirement is 1000, so the slack of 300 reported before is
    // read back below as 300 over 1000.
    tdc.after_tdc_sub_domain_analysis(1000, 0, TDC_ACCESSORIES_DOMAIN_TYPE_6, false, false, 0, 1000, 0, 0, 1, 1, -1);
    EXPECT_EQ(tdc.get_sub_domain_edges(), std::vector<int>{e_q->get_id()});
    const RTM_SLACK s = tdc.get_current_edge_wc_slack(e_q->get_id());
    EXPECT_EQ(std::make_pair(s.m_slack, s.m_relationship), std::make_pair(300, 1000));
    // The same edge in a second sub-domain of this analysis.
    EXPECT_EQ(internal_error_text([&] { tdc.after_tdc_edge_processing_during_sub_domain_analysis(1, e_q, 0, 0); }),
              "m_edge_data[iedge].m_cookie != m_cookie");
    tdc.after_tdc_timing_analysis(true);
    // The capacity is checked, not just the size, to show that the memory is given back.
    EXPECT_EQ(tdc.get_sub_domain_edges().capacity(), 0u);
}

TEST_F(RtmTimingModes, TdcPostProcessingOnceWithDataThenOnlyChecks)
{
    RTM_COMMON_TIMING_ANALYSIS_TDC& tdc = depop();
    tdc.before_tdc_timing_analysis(&m_tdb);
    tdc.after_tdc_edge_processing_during_sub_domain_analysis(300, e_q, 0, 0);
    tdc.after_tdc_sub_domain_analysis(1000, 0, TDC_ACCESSORIES_DOMAIN_TYPE_NORMAL, false, false, 0, 1000, 0, 0, 0, 1,
                                      -1);
    // The first call groups the transfers and ends data collection. From then on the same call
    // only verifies that the groups exist.
    tdc.clock_domain_data_post_processing(false);
    EXPECT_FALSE(tdc.is_obtain_ct_data());
    EXPECT_EQ(tdc.get_domain_mgr().get_num_superct(), 1u);
    tdc.clock_domain_data_post_processing(false);  // only checks
    // The only transfer created so far has number 0, and post-processing leaves the edge's data
    // readable.
    EXPECT_EQ(edge_cts(tdc, e_q), std::vector<unsigned int>{0});

    // Collected data is forgotten by set_obtain_ct_data.
    tdc.set_obtain_ct_data();
    // Only the per-edge data is dropped and collection is turned on again.
    EXPECT_TRUE(tdc.get_edge_clock_data().empty());

    // Without collected data the numbering must be complete already.
    RTM_COMMON_TIMING_ANALYSIS_TDC& fresh = depop();
    fresh.before_tdc_timing_analysis(&m_tdb);
    // No edge was reported, yet closing the sub-domain still creates the A->A transfer that the
    // grouping below needs.
    fresh.after_tdc_sub_domain_analysis(1000, 0, TDC_ACCESSORIES_DOMAIN_TYPE_NORMAL, false, false, 0, 1000, 0, 0, 0, 1,
                                        -1);
    fresh.set_obtain_ct_data();
    fresh.clock_domain_data_post_processing(false);  // grouped now
    bool found = false;
    // An empty manager that then gets one transfer but no groups breaks both halves of the
    // condition: there is no super clock transfer, and the transfer count is 1, not 0.
    fresh.get_domain_mgr() = RTM_DOMAIN_MGR();
    fresh.get_domain_mgr().find_or_create_ct_index(1, 1, found);
    EXPECT_EQ(internal_error_text([&] { fresh.clock_domain_data_post_processing(false); }),
              "m_rtm_domain_mgr.get_num_superct() > 0 || m_rtm_domain_mgr.get_num_ct() == 0");
}

// The host engine drives the object: the same transfers, requirements and
// worst slacks as the slack-calculator mode on the hand design.
TEST_F(RtmTimingModes, TdcUnderTheHostEngineAgreesWithTheCalculatorMode)
{
    RTM_COMMON_TIMING_ANALYSIS_TDC& tdc = depop();
    sta_set_tdc_callback_pointer(&tdc);
    const bool ok = sta_kx2_compute_slack_for_tdc(true, false, nullptr, true, false, true, false);
    // The callback pointer is global, so it is withdrawn before the result is asserted; a failed
    // assertion leaves the test at once and would otherwise leave it set.
    sta_set_tdc_callback_pointer(nullptr);
    ASSERT_TRUE(ok);
    // The calculators for both setup and hold need a host run covering both, so it is repeated
    // after the callback run.
    ASSERT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    ITERATOR& ta = retimer();
    ASSERT_EQ(tdc.get_domain_mgr().get_num_ct(), ta.get_domain_mgr().get_num_ct());
    for (unsigned int t = 0; t < ta.get_domain_mgr().get_num_ct(); ++t) {
        // The two objects number their transfers independently, so entries are matched by clock
        // pair and not by index.
        const std::pair<int, int> clocks = ta.get_domain_mgr().get_clk_pair(t);
        const unsigned int u = ct(tdc, clocks.first, clocks.second);
        const RTM_SLACK a = ta.m_original_wc_slack_vec_per_ct[t], b = tdc.m_original_wc_slack_vec_per_ct[u];
        EXPECT_EQ(std::make_pair(a.m_slack, a.m_relationship), std::make_pair(b.m_slack, b.m_relationship)) << t;
    }
    // The multicycle edge was reported in both A->A sub-domains.
    const unsigned int aa = ct(tdc, 0, 0);
    std::vector<unsigned int> q = edge_cts(tdc, e_q);
    // One entry comes from the sub-domain with requirement 1000 and one from that with 2000.
    EXPECT_EQ(std::count(q.begin(), q.end(), aa), 2);
    EXPECT_TRUE(tdc.get_edge_reqs(e_q).is_multi_req());
    EXPECT_EQ(tdc.get_edge_reqs(lut_edge(l4)), l_reqs(2000, NO_REQ, 1));
    EXPECT_EQ(tdc.get_edge_reqs(lut_edge(l3)), l_reqs(NO_REQ, NO_REQ, 0));

    // Post-processing with cross-clock marking: every transfer gets its
    // super clock transfer.
    EXPECT_EQ(internal_error_text([&] { tdc.clock_domain_data_post_processing(true); }), "");
    const RTM_DOMAIN_MGR& dm = tdc.get_domain_mgr();
    EXPECT_GE(dm.get_num_superct(), 1u);
    for (unsigned int t = 0; t < dm.get_num_ct(); ++t) EXPECT_LT(dm.find_super_ct_index(t), dm.get_num_superct());
    EXPECT_FALSE(tdc.is_obtain_ct_data());
}

// ---------------------------------------------------------------------------
// A bundled example against the host's own records
// ---------------------------------------------------------------------------

class RtmTimingModesIscas : public ::testing::Test
{
protected:
    // The inputs are built from the session, so m_session has to be declared, and thereby
    // constructed, before m_inputs.
    RtmTimingModesIscas() : m_session(rtm_test_example_session("s298")), m_inputs(*m_session)
    {
        // Plain pointers into objects the session owns; they are valid as long as m_session is.
        m_engine = m_session->timing().engine.get();
        m_tdb = m_session->timing().netlist.get();
        EXPECT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    }
    // Per host edge: the clock pairs and the setup requirements of the
    // records of the analyses of the type in the corners.
    struct EXPECTED
    {
        // Edges without a record get no entry in either map, so a lookup that finds nothing means
        // an empty set.
        std::map<int, std::set<std::pair<int, int>>> pairs;
        std::map<int, std::set<int>> reqs;
        std::map<std::pair<int, int>, RTM_SLACK> worst;  // over timing-node records
    };
    // Hold analyses add clock pairs only. Requirements and worst slacks are taken from setup
    // records, which matches how the calculator mode treats hold.
    EXPECTED expected(const std::vector<const TDB_CORNER*>& corners, bool with_hold) const
    {
        EXPECTED x;
        for (int type : {STA_ANALYSIS_SETUP, STA_ANALYSIS_HOLD}) {
            if (type == STA_ANALYSIS_HOLD && !with_hold) continue;
            for (const TDB_CORNER* corner : corners) {
                const int a = m_engine->find_analysis(type, corner);
                EXPECT_GE(a, 0);
                for (int e = 0; e < m_tdb->get_edge_count(); ++e)
                    m_engine->for_each_edge_record(a, e, [&](const STA_SUB_DOMAIN& sd, int, int, int) {
                        // False paths are left out because neither mode creates a transfer for
                        // them.
                        if (sd.false_path) return;
                        x.pairs[e].insert({sd.src_clock, sd.dst_clock});
                        // The requirement is the distance between the two clock edges: launch 1000
                        // and latch 2000 give 1000.
                        if (type == STA_ANALYSIS_SETUP) x.reqs[e].insert(sd.latch - sd.launch);
                    });
                if (type != STA_ANALYSIS_SETUP) continue;
                for (int n = 0; n < m_tdb->get_node_count(); ++n) {
                    const TDB_NODE* node = m_tdb->get_node(n);
                    if (node == nullptr || !rtm_is_timing_node(node)) continue;
                    m_engine->for_each_node_record(a, n, [&](const STA_SUB_DOMAIN& sd, int slack, int, int) {
                        if (sd.false_path) return;
                        const std::pair<int, int> key(sd.src_clock, sd.dst_clock);
                        const RTM_SLACK s(slack, sd.latch - sd.launch);
                        auto it = x.worst.find(key);
                        // Keeps the smallest entry per clock pair in the order defined by
                        // RTM_SLACK, which goes by ratio; on a tie the first record seen stays.
                        if (it == x.worst.end())
                            x.worst.emplace(key, s);
                        else if (s < it->second)
                            it->second = s;
                    });
                }
            }
        }
        return x;
    }
    void check_edges(const RTM_COMMON_TIMING_ANALYSIS& ta, const EXPECTED& x) const
    {
        int checked = 0;
        for (int e = 0; e < m_tdb->get_edge_count(); ++e) {
            const TDB_EDGE* edge = m_tdb->get_edge(e);
            if (edge == nullptr) continue;
            CT_LIST l;
            ta.get_ct_id_list(edge, l);
            // Transfer numbers are turned back into clock pairs, since the host records know
            // nothing of the numbering. The set also absorbs the repeats the callback mode
            // produces.
            std::set<std::pair<int, int>> got;
            for (unsigned int t : l) got.insert(ta.get_domain_mgr().get_clk_pair(t));
            auto it = x.pairs.find(e);
            const std::set<std::pair<int, int>> want =
                it == x.pairs.end() ? std::set<std::pair<int, int>>() : it->second;
            EXPECT_EQ(got, want) << "edge " << e;
            const EDGE_REQS r = ta.get_edge_reqs(edge);
            auto rit = x.reqs.find(e);
            // The number of distinct requirements decides the flags: none, exactly one, or
            // several. An edge can have more than the two that fit the slots, so only the first
            // slot is looked up among the expected values.
            const size_t n = rit == x.reqs.end() ? 0 : rit->second.size();
            EXPECT_EQ(r.is_no_req(), n == 0) << "edge " << e;
            EXPECT_EQ(r.is_multi_req(), n > 1) << "edge " << e;
            if (n > 0) {
                EXPECT_EQ(rit->second.count(r.m_req1), 1u) << "edge " << e;
            }
            checked += n > 0 ? 1 : 0;
        }
        // Makes sure that enough edges had requirements, so that the loop cannot pass on empty
        // data alone.
        EXPECT_GT(checked, 50);
    }
    void check_worst(const RTM_COMMON_TIMING_ANALYSIS& ta, const EXPECTED& x) const
    {
        // With equal counts and every expected pair found, the analysis cannot hold an additional
        // transfer.
        ASSERT_EQ(ta.get_domain_mgr().get_num_ct(), x.worst.size());
        for (const auto& w : x.worst) {
            unsigned int t = 0;
            bool found = false;
            ta.get_domain_mgr().find_ct_index(w.first.first, w.first.second, t, found);
            ASSERT_TRUE(found);
            const RTM_SLACK got = ta.m_original_wc_slack_vec_per_ct[t];
            EXPECT_TRUE(got == w.second) << got.get_string() << " vs " << w.second.get_string();
        }
    }

    // Must stay ahead of m_inputs, which is built from it and has to be destroyed first.
    std::unique_ptr<DESIGN_SESSION> m_session;
    RTM_TEST_DESIGN_INPUTS m_inputs;
    STA_TIMER_ENGINE* m_engine = nullptr;
    TDB_NETLIST* m_tdb = nullptr;
};

TEST_F(RtmTimingModesIscas, CalculatorModeAgreesWithTheHostRecords)
{
    ITERATOR ta;
    m_inputs.bind_analysis(ta);
    ta.m_clamp_min_requirement = true;
    ta.initialize_tdb_netlist(m_tdb);
    ASSERT_TRUE(ta.initialize_slack_calculator(true, true));
    // Starts without any numbered transfer, so this also exercises the serial fallback on a larger
    // design.
    ta.compute_wc_slack_per_ct_prl();
    // The calculators work in the current corner, so the expectation is limited to it; hold is
    // included because hold records also add transfers to edges.
    const EXPECTED x = expected({sta_get_current_tdb_corner()}, true);
    check_worst(ta, x);
    check_edges(ta, x);  // uncached
    ta.generate_tdb_clock_data_per_edge_cache();
    check_edges(ta, x);
    ta.clock_domain_data_post_processing(false);
    EXPECT_EQ(ta.get_domain_mgr().get_num_superct(), 1u);
}

TEST_F(RtmTimingModesIscas, CallbackModeAgreesWithTheHostRecords)
{
    RTM_COMMON_TIMING_ANALYSIS_TDC tdc;
    m_inputs.bind_analysis(tdc);
    tdc.m_depop_mode = true;
    tdc.set_cookie_is_incr_by_caller_post_subdomain_analysis(false);
    // The object is local, so the global pointer to it has to be withdrawn before the test can
    // leave this scope.
    sta_set_tdc_callback_pointer(&tdc);
    const bool ok = sta_kx2_compute_slack_for_tdc(true, false, nullptr, true, false, true, false);
    sta_set_tdc_callback_pointer(nullptr);
    ASSERT_TRUE(ok);
    std::vector<const TDB_CORNER*> corners;
    // Unlike the calculator mode, the callback mode collects setup sub-domains of every corner, so
    // all corners enter the expectation and hold does not.
    for (int c = 0; c < m_tdb->get_num_corners(); ++c) corners.push_back(m_tdb->get_corner(c));
    const EXPECTED x = expected(corners, false);
    check_worst(tdc, x);
    check_edges(tdc, x);
    tdc.clock_domain_data_post_processing(false);
    EXPECT_EQ(tdc.get_domain_mgr().get_num_superct(), 1u);
}

}  // namespace
