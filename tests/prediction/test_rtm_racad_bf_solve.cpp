// The continuous retiming's binary-search solve on a design (bounds, the
// per-SCT and all-SCT searches, the flip solve's average) and the clock-edge
// adjustments a solution becomes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"
#include "tests/support/rtm_test_racad.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// Runs the solver and the skew bookkeeping on a real example design, with SetUp building the same
// predictor state for each test. Slack bounds feed the binary search, the search yields one lag
// per graph node, and the lags become delay changes on clock edges plus a map of what to take off
// again. The tests call these stages directly and set or read predictor members between them, so
// each must supply the state that an earlier stage would have left. The graph's direction, the
// device family and the prediction-call counter outlive a single call, so tests that change them
// put them back themselves.
class RtmRacadBfSolve : public testing::Test
{
protected:
    void SetUp() override
    {
        rtm_test_racad_fresh_start();
        // A clock the design fails and registers free of their power-up
        // values, so that the search has work.
        cfg_set_value("RTM_RACAD_RESTRICT_REGS_WITH_IC", "off");
        // The setting above has to be in place before the restrictions are computed below, because
        // they decide which registers may move.
        m_session = rtm_test_example_session_at("s5378", {{"clk", 2000}});
        m_p = std::make_unique<PREDICTION>(&m_session->facade(), false, false);
        RTM_RACAD_CALL_STATS setup;
        setup.info.lap_timer.start();
        // The order from here matters: restrictions first, then the worst slack per edge, then the
        // graph.
        ASSERT_TRUE(m_p->process_tdb_netlist_for_restrictions(setup));
        // As the prediction call does between the restrictions and the solve.
        m_p->get_racad_timing_analysis().compute_wc_slack_per_edge();
        m_p->generate_or_update_racad_constraint_graph(true, false);
        // An empty vector would make the loops over SCTs in the tests pass without checking
        // anything.
        ASSERT_GT(m_p->m_wc_slack_per_sct.size(), 0u);
    }
    // Goes from the inside out: the graph belongs to the predictor, and the predictor was built on
    // the session's facade, so the session is released last.
    void TearDown() override
    {
        m_p->delete_racad_constraint_graph();
        m_p.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        m_session.reset();
    }
    // A fresh call record: three bins and a running lap timer.
    std::unique_ptr<RTM_RACAD_CALL_STATS> call()
    {
        auto c = std::make_unique<RTM_RACAD_CALL_STATS>();
        c->add_n_new_entries(3);
        c->info.lap_timer.start();
        return c;
    }
    // The lower bound the search is expected to start from: the worst slack of each SCT minus the
    // guardband. The subtraction works on a copy, so the predictor's own vector stays as it was.
    RTM_SLACK_VEC low() const
    {
        RTM_SLACK_VEC v = m_p->m_wc_slack_per_sct;
        v.subtract_abs_slack(CFG::RTM_RACAD_ABS_MIN_BOUND_GUARDBAND.m_value);
        return v;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<PREDICTION> m_p;
};

// Feeds hand-made lower bounds, one SCT per case, through calculate_high_slack. An enabled SCT
// with a relationship gets max(low, min(target, relationship - 833.33)), with a target of 500
// here. For a relationship of 1000 the cap is 166.67, rounded to 167; for 5000 it is about 4167,
// so the target of 500 is the smaller.
TEST_F(RtmRacadBfSolve, HighBoundIsTheTargetCappedAtTheFmaxCapAndNeverBelowLow)
{
    struct CASE
    {
        int slack, relationship;
        bool enabled;
        int high;
    };
    // Family 28 with a cap of 1200 MHz: relationship - 833.33 ps.
    const std::vector<CASE> cases = {
        {-300, 1000, true, 167},    // the cap is below the target
        {-300, 5000, true, 500},    // the target is below the cap
        {400, 1000, true, 400},     // never below low
        {-300, 1000, false, -300},  // disabled: only capped, and low wins
        {-300, 0, true, -300},      // no relationship: no cap value, low wins
    };
    RTM_SLACK_VEC lo;
    for (const CASE& c : cases) {
        const size_t i = lo.size();
        // The vector grows by one entry per case, so the SCT index equals the case index that the
        // checks below use.
        lo.grow(i + 1);
        lo[i] = RTM_SLACK(c.slack, c.relationship);
        lo.set_ct_enabled(i, c.enabled);
    }
    const RTM_SLACK_VEC high = m_p->calculate_high_slack(lo);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(high[i].m_slack, cases[i].high) << i;
        // Only the slack is raised; the relationship must come through from the low bound
        // unchanged.
        EXPECT_EQ(high[i].m_relationship, cases[i].relationship) << i;
    }
}

// Outside family 28 the frequency cap plays no part. With a relationship of 1000 the first SCT
// gets 500, where the cap would have given 167, and even a relationship of 0 gets the target.
TEST_F(RtmRacadBfSolve, HighBoundOfAnotherFamilyIsTheTargetNeverBelowLow)
{
    DEV_BASIC_INFO* device = DMGR_UTILITY::get_current_device()->get_basic_info();
    const int family = device->get_family_enum();
    // The device object is shared by the process. A neighbouring family number is enough to leave
    // the capped branch.
    device->set_family_enum(family + 1);
    RTM_SLACK_VEC lo(3, RTM_SLACK(-300, 1000));
    lo[1] = RTM_SLACK(700, 1000);
    lo[2] = RTM_SLACK(-300, 0);
    const RTM_SLACK_VEC high = m_p->calculate_high_slack(lo);
    // Put back before the checks, so that later tests see the real family whatever the checks
    // report.
    device->set_family_enum(family);
    // max(low, RTM_RACAD_ABS_SLACK_TARGET), whatever the cap says.
    EXPECT_EQ(high[0].m_slack, 500);
    EXPECT_EQ(high[1].m_slack, 700);
    EXPECT_EQ(high[2].m_slack, 500);
    for (size_t i = 0; i < high.size(); ++i) EXPECT_EQ(high[i].m_relationship, lo[i].m_relationship) << i;
}

// Runs the same problem through the per-SCT search and then the all-SCT search. Either may settle
// on different targets, so only the common guarantee is checked: an enabled SCT never ends below
// its low bound.
TEST_F(RtmRacadBfSolve, BothSearchesReachAtLeastTheLowBoundAndRecordTheirLaps)
{
    for (const bool per_sct : {true, false}) {
        CFG::RTM_RACAD_BINARY_SOLVE_PER_CT_DISABLE.m_value = !per_sct;
        // A new record per pass keeps the lap names of the first search out of the list compared
        // for the second.
        auto c = call();
        RTM_SLACK_VEC targets;
        msg_clear_records();
        PREDICTION::SOLVE_RESULT r = m_p->compute_solution_using_bf_binary_solve(targets, *c);
        EXPECT_TRUE(r.first) << per_sct;
        ASSERT_NE(r.second, nullptr);
        // The solution is indexed by graph node, not by netlist node, hence the size of the graph.
        EXPECT_EQ(r.second->get_size(), static_cast<unsigned int>(m_p->m_racad_constraint_graph->get_node_count()));
        const RTM_SLACK_VEC lo = low();
        ASSERT_EQ(targets.size(), lo.size());
        int enabled = 0;
        for (size_t i = 0; i < targets.size(); ++i) {
            // Disabled SCTs are skipped because the search makes no promise about their targets.
            if (!targets.is_ct_enabled(i)) continue;
            ++enabled;
            EXPECT_GE(targets[i], lo[i]) << per_sct << " SCT " << i;
        }
        EXPECT_GT(enabled, 0);
        EXPECT_TRUE(rtm_logged(per_sct ? "UTILS == SKIP_EDGE_USE_CACHE_PER_SCT" : "UTILS == SKIP_EDGE_USE_CACHE_ALL_SCT"));
        const auto& names = c->info.lap_timer.names;
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
                  (std::vector<std::string>{"done_binary", "done_flip_solve"}));
        // The flip solve leaves the graph reversed; the next update turns it.
        EXPECT_TRUE(m_p->m_racad_constraint_graph->m_is_flipped);
        // No graph update runs between the two passes, so the test turns the graph back by hand
        // for the next search.
        m_p->m_racad_constraint_graph->flip();
    }
}

// Takes the average apart: one solve without the flip gives the forward half, a flip solve started
// from zero gives the reversed half, and their sum must equal the full solve. This relies on the
// search finding the same forward solution both times.
TEST_F(RtmRacadBfSolve, FlipSolveAveragesTheForwardAndTheReversedSolution)
{
    // Without the flip: the forward solution.
    m_p->set_slack_balancing_on();
    CFG::RTM_RACAD_BALANCE_AFTER_FLIP.m_value = false;
    auto c1 = call();
    RTM_SLACK_VEC forward_targets;
    const PREDICTION::SOLVE_RESULT forward = m_p->compute_solution_using_bf_binary_solve(forward_targets, *c1);
    EXPECT_FALSE(m_p->m_racad_constraint_graph->m_is_flipped);

    CFG::RTM_RACAD_BALANCE_AFTER_FLIP.m_value = true;
    auto c2 = call();
    RTM_SLACK_VEC targets;
    msg_clear_records();
    const PREDICTION::SOLVE_RESULT averaged = m_p->compute_solution_using_bf_binary_solve(targets, *c2);
    ASSERT_TRUE(rtm_logged("  flip: successful at all domains"));
    // The full solve ends on a reversed graph, whereas flip_solve expects to start from the
    // forward one; hence the flip that follows.
    ASSERT_TRUE(m_p->m_racad_constraint_graph->m_is_flipped);

    // The reversed solution alone: flip a zero solution at the same targets.
    m_p->m_racad_constraint_graph->flip();
    // With zero as the forward part, the average leaves only the reversed contribution. Size and
    // host node are copied from the forward solution so that the indices agree.
    RTM_RETIMING_SOLUTION zero(forward.second->get_size(), forward.second->get_host_node_id());
    // A copy is handed over, which keeps the targets of the full solve apart from whatever
    // flip_solve does with its argument.
    RTM_SLACK_VEC again = targets;
    auto c3 = call();
    m_p->flip_solve(again, zero, *c3);
    const std::vector<int>& f = forward.second->get_r_vector();
    const std::vector<int>& a = averaged.second->get_r_vector();
    const std::vector<int>& b = zero.get_r_vector();  // -trunc(flip / 2)
    ASSERT_EQ(f.size(), a.size());
    int moved = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        // Each half is truncated toward zero on its own before the sum. A forward lag of 7 and a
        // flip lag of 5 give 3 + (-2) = 1; a forward lag of -7 contributes -3, not -4.
        EXPECT_EQ(a[i], f[i] / 2 + b[i]) << i;
        moved += f[i] != 0 ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << "the design must retime for the test to mean something";
    // flip_solve has reversed the graph again, so it is turned back to the forward direction.
    m_p->m_racad_constraint_graph->flip();
}

// Graph ids cover the netlist twice: id and id + n stand for the same netlist node. With n = 100,
// graph nodes 7 and 107 must both answer for netlist node 7.
TEST_F(RtmRacadBfSolve, KeeperTestOfGraphNodes)
{
    const TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    const unsigned long n = static_cast<unsigned long>(tdb->get_node_count());
    for (unsigned long id = 0; id < n; ++id) {
        const bool keeper = tdb->get_node(static_cast<int>(id))->is_keeper();
        EXPECT_EQ(m_p->is_keeper_graph_node(id), keeper);
        EXPECT_EQ(m_p->is_keeper_graph_node(id + n), keeper);
    }
}

// ---------------------------------------------------------------------------
// Lags to clock-edge delays
// ---------------------------------------------------------------------------

TEST_F(RtmRacadBfSolve, LagsBecomeClockEdgeDelaysAndTheRestoreTakesOffExactlyWhatWasAdded)
{
    // Follows two registers through the whole cycle: lag to skew, skew to clock-edge delay, a
    // second skew on top, then removal. The signs alternate: a lag of 10 is a skew of -10, and the
    // map stores the negated skew, which is the amount to add back to the delay on removal.
    TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    std::vector<TDB_NODE*> regs;
    for (int i = 0; i < tdb->get_node_count() && regs.size() < 2; ++i) {
        TDB_NODE* n = tdb->get_node(i);
        // Exactly one clock edge per register makes the returned edge counts and the map size
        // predictable, and a don't-touch register would not be moved.
        if (n->is_reg() && n->deprecated_clock_edges_size() == 1 && !m_p->is_tdb_node_dont_touch(i, nullptr))
            regs.push_back(n);
    }
    ASSERT_EQ(regs.size(), 2u);
    using DELAYS = RTM_TEST_FOUR_DELAYS;
    const auto clock_delays = [&] { return rtm_test_clock_edge_delays(tdb); };
    // Reads the four delays of one edge at each corner, so that a change missing at a single
    // corner shows up.
    const auto edge_delays = [&](const TDB_EDGE* e) {
        DELAYS out;
        for (int c = 0; c < tdb->get_num_corners(); ++c) {
            std::array<int, 4> v{};
            e->get_4_delays(v[0], v[1], v[2], v[3], tdb->get_corner(c));
            out.push_back(v);
        }
        return out;
    };
    const DELAYS before = clock_delays();
    TDB_EDGE* a_clock = *regs[0]->begin_clock_edges();
    TDB_EDGE* b_clock = *regs[1]->begin_clock_edges();
    const DELAYS a_before = edge_delays(a_clock);

    const RTM_TDB_CG_ADAPTER& cg = *m_p->m_racad_constraint_graph;
    RTM_RETIMING_SOLUTION solution(static_cast<unsigned int>(cg.get_node_count()),
                                   static_cast<unsigned int>(cg.get_host_node_id()));
    solution.set_r(static_cast<unsigned int>(regs[0]->get_id()), 10);
    // A lag this small scales to less than one unit, which exercises truncation to zero.
    solution.set_r(static_cast<unsigned int>(regs[1]->get_id()), -1);
    RTM_SLACK_VEC targets(m_p->m_wc_slack_per_sct.size(), RTM_SLACK(0, 1000), true);
    KTL_BOOL_VECTOR connected;
    connected.resize(static_cast<unsigned int>(tdb->get_node_count()), true);
    // Balancing is switched off so that the delays come from the lags and the scaling factor
    // alone.
    m_p->m_balance_slacks = false;
    m_p->m_clock_adjusted_skews_scaling_factor = 0.75f;
    // As a prediction call leaves it: applied at the default corner.
    m_p->m_reapply_clock_skews_at_delay_corner = TDC_ACCESSORIES_DELAY_CORNERS_SLOW;
    msg_clear_records();
    // The result counts clock edges handled, including the one whose adjustment came out as zero.
    EXPECT_EQ(m_p->adjust_clock_skews_based_on_solution(solution, targets, connected), 2);
    EXPECT_TRUE(rtm_logged("clock skews are scaled by 0.75"));
    EXPECT_TRUE(rtm_logged("Number of Clock edges adjusted = 2"));
    EXPECT_TRUE(m_p->m_adjusted_skew_is_applied);
    // The maximum is taken after scaling and truncation: 7, neither 10 nor 7.5.
    EXPECT_EQ(m_p->m_max_abs_adjusted_clock_skew, 7);
    // trunc(-10 x 0.75) = -7; trunc(1 x 0.75) = 0, which still enters the map.
    EXPECT_EQ(m_p->m_clock_edge_adjustments.size(), 2u);
    EXPECT_EQ(m_p->m_clock_edge_adjustments.at(a_clock), 7);
    EXPECT_EQ(m_p->m_clock_edge_adjustments.at(b_clock), 0);
    EXPECT_EQ(m_p->get_tdb_node_adjusted_clock_skew(regs[0]), -7);
    const DELAYS a_after = edge_delays(a_clock);
    for (size_t c = 0; c < a_after.size(); ++c)
        for (size_t k = 0; k < 4; ++k)
            if (a_before[c][k] != static_cast<int>(0x80000001u)) {
                // Slots that held the excluded value beforehand are left out of the check; any
                // other delay drops by the stored 7, so 100 becomes 93.
                EXPECT_EQ(a_after[c][k], a_before[c][k] - 7) << c << k;
            }

    // A second application accumulates.
    EXPECT_EQ(m_p->apply_clock_skew_on_reg_node(regs[0], 5, m_p->m_clock_edge_adjustments), 1);
    EXPECT_EQ(m_p->m_clock_edge_adjustments.at(a_clock), 2);

    // The restore needs a prediction call and an unrefreshed netlist.
    m_p->m_tdc_is_refreshed = true;
    // While no prediction call is counted the restore returns early, so even the refreshed flag
    // raises no error.
    EXPECT_EQ(internal_error_text([&] { m_p->restore_original_clock_skew(false, false); }), "");
    // The counter is static and shared by all predictors, so it is set by hand here and cleared at
    // the end.
    PREDICTION::m_num_racad_calls = 1;
    EXPECT_EQ(internal_error_text([&] { m_p->restore_original_clock_skew(false, false); }), "!m_tdc_is_refreshed");
    m_p->m_tdc_is_refreshed = false;
    // Has to take off the accumulated 2, not the first 7, for the delays to match the original
    // ones.
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_TRUE(rtm_logged("remove_retiming_aware_timing_prediction_clock_delays (use_previous: F)"));
    EXPECT_EQ(clock_delays(), before);
    EXPECT_TRUE(m_p->m_clock_edge_adjustments.empty());
    EXPECT_FALSE(m_p->m_adjusted_skew_is_applied);
    // Nothing left: a second removal changes nothing.
    m_p->restore_original_clock_skew(false, false);
    EXPECT_EQ(clock_delays(), before);
    // An entry in the map while the applied flag is false is a contradiction, and it is reported
    // even when the stored value is 0.
    m_p->m_clock_edge_adjustments[a_clock] = 0;
    EXPECT_EQ(internal_error_text([&] { m_p->restore_original_clock_skew(false, false); }),
              "m_adjusted_skew_is_applied");
    m_p->m_clock_edge_adjustments.clear();
    PREDICTION::m_num_racad_calls = 0;
}

// A register with two clock edges: both get the delay, both enter the map,
// and the removal takes both off.
TEST_F(RtmRacadBfSolve, EveryClockEdgeOfARegisterGetsTheSkew)
{
    TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    TDB_NODE* reg = nullptr;
    for (int i = 0; i < tdb->get_node_count() && reg == nullptr; ++i) {
        TDB_NODE* n = tdb->get_node(i);
        if (n->is_reg() && n->deprecated_clock_edges_size() == 1) reg = n;
    }
    ASSERT_NE(reg, nullptr);
    TDB_EDGE* first = *reg->begin_clock_edges();
    // The second clock edge shares the source of the first, giving the register two parallel clock
    // arrivals.
    TDB_EDGE* second = tdb->create_edge_internal(first->get_src_node(), reg, TDB_EDGE_FANIN_TYPE_CLOCK);
    for (int c = 0; c < tdb->get_num_corners(); ++c) {
        int v[4];
        first->get_4_delays(v[0], v[1], v[2], v[3], tdb->get_corner(c));
        // A new edge needs the same starting delays at each corner, otherwise comparing the two
        // edges after the skew would say nothing.
        second->set_4_delays(v[0], v[1], v[2], v[3], tdb->get_corner(c));
    }
    const RTM_TEST_FOUR_DELAYS before = rtm_test_clock_edge_delays(tdb);

    PREDICTION::CLOCK_EDGE_ADJUSTMENTS map;
    // The caller's map receives the entries, not the predictor's. A skew of -25 is stored as +25
    // on both edges, and the result counts edges, not registers.
    EXPECT_EQ(m_p->apply_clock_skew_on_reg_node(reg, -25, map), 2);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(first), 25);
    EXPECT_EQ(map.at(second), 25);
    for (const TDB_EDGE* e : {first, second})
        for (int c = 0; c < tdb->get_num_corners(); ++c) {
            int v[4];
            e->get_4_delays(v[0], v[1], v[2], v[3], tdb->get_corner(c));
            int w[4];
            first->get_4_delays(w[0], w[1], w[2], w[3], tdb->get_corner(c));
            for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], w[k]) << c << k;
        }
    // Equal delays on the two edges would also result if neither had changed; this rules that out.
    EXPECT_NE(rtm_test_clock_edge_delays(tdb), before);

    // Taken off through the predictor's map, as a prediction leaves it.
    m_p->m_clock_edge_adjustments = map;
    // The removal checks this state: the applied flag must agree with the filled map, a prediction
    // call must be counted and the netlist must not be refreshed. The corner is the one at which
    // the skews count as applied.
    m_p->m_adjusted_skew_is_applied = true;
    m_p->m_reapply_clock_skews_at_delay_corner = TDC_ACCESSORIES_DELAY_CORNERS_SLOW;
    PREDICTION::m_num_racad_calls = 1;
    m_p->m_tdc_is_refreshed = false;
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(rtm_test_clock_edge_delays(tdb), before);
    PREDICTION::m_num_racad_calls = 0;
}

// The expected values fit a slope of 0.95 up to a magnitude of 275 and 0.25 beyond it. For 1000
// that is 261.25 + 0.25 x 725 = 442.5. Both pieces give 261.25 at 275, and a negative skew mirrors
// the positive one.
TEST_F(RtmRacadBfSolve, AttenuatedSkewIsContinuousAtTheThreshold)
{
    struct CASE
    {
        int skew;
        float attenuated;
    };
    for (const CASE& c : std::vector<CASE>{{100, 95.0f}, {275, 261.25f}, {1000, 442.5f}, {-1000, -442.5f}, {0, 0.0f}})
        EXPECT_FLOAT_EQ(PREDICTION::calculate_attenuated_skew(c.skew), c.attenuated) << c.skew;
}

TEST_F(RtmRacadBfSolve, WorstSlackOfASideAndTheDumpOption)
{
    const TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
    // One past the last clock-transfer index, which get_worst_case_slack returns when a side has
    // no constrained edge.
    const short none = static_cast<short>(m_p->get_racad_timing_analysis().get_domain_mgr().get_num_ct());
    for (int i = 0; i < tdb->get_node_count(); ++i) {
        const TDB_NODE* n = tdb->get_node(i);
        if (!n->is_reg()) continue;
        RTM_SLACK out;
        const short ct = m_p->get_worst_case_slack(out, n, PREDICTION::FORWARD);
        // The returned index and the slack must agree: MAX_SLACK goes with no transfer, and a real
        // slack with a valid index.
        if (out == RTM_SLACK::MAX_SLACK)
            EXPECT_EQ(ct, none);
        else
            EXPECT_LT(ct, none);
    }
    // A node without edges on the side.
    for (int i = 0; i < tdb->get_node_count(); ++i) {
        const TDB_NODE* n = tdb->get_node(i);
        if (!n->is_pin() || !n->fanin_edges_empty()) continue;
        RTM_SLACK out;
        EXPECT_EQ(m_p->get_worst_case_slack(out, n, PREDICTION::BACKWARD), none);
        EXPECT_TRUE(out == RTM_SLACK::MAX_SLACK);
        break;
    }
    // The process id keeps test runs in parallel from seeing each other's file.
    const std::string path = testing::TempDir() + "racad_skews_" + std::to_string(::getpid()) + ".txt";
    m_p->dump_clock_skews_to_file(path);
    // Opening the path for reading fails only if the dump created no file, not even an empty one.
    EXPECT_FALSE(std::ifstream(path).good()) << "the option is off";
}

}  // namespace
