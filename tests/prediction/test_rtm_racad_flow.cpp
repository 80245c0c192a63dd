// The per-call flow of the prediction on a generated design: a full
// prediction applies clock-edge delays that raise the worst slack and come
// off exactly, the cached solution is re-applied per corner and on short
// paths, the don't-touch-only call applies nothing, and the snapshot file
// round-trips into the unit-test mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "tests/support/rtm_test_racad.h"
#include "tests/support/rtm_test_random_timing_netlist.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_temp_dir.h"
#include "tests/support/rtm_test_two_clock_design.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;
using CG = RTM_TDB_CG_ADAPTER;
using DELAYS = std::vector<std::array<int, 4>>;

// Clock period given to "clk" by open(). The two-clock test does not use it; it sets 400 for both
// of its clocks.
constexpr int l_period = 1000;

// Lap names that end the record of a call, oldest first. Tests compare the whole vector, so both
// names and order count. Calls that skip the solve, fail their host analysis or only generate
// don't-touch data are held to the same list, so a phase must record its lap even when it does no
// work.
const std::vector<std::string> l_call_laps = {"done_timing_analysis_2", "pre_cts",         "done_make_adapter",
                                              "done_cts_graph_ops",     "done_binary",     "done_flip_solve",
                                              "done_skew",              "done_cts",        "done_balancing",
                                              "done_call"};

// Reads one edge's delays at each corner into a value that can be compared with ==. The outer
// index is the corner number, the inner one the position in the get_4_delays argument list.
DELAYS l_edge_delays(const TDB_NETLIST& tdb, const TDB_EDGE* e)
{
    DELAYS out;
    for (int c = 0; c < tdb.get_num_corners(); ++c) {
        std::array<int, 4> v{};
        e->get_4_delays(v[0], v[1], v[2], v[3], tdb.get_corner(c));
        out.push_back(v);
    }
    return out;
}

// Every clock edge's four delays at every corner.
std::map<const TDB_EDGE*, DELAYS> l_clock_delays(const TDB_NETLIST& tdb)
{
    // Keyed by edge address, so two of these maps are equal only if the netlist still has the same
    // edge objects with the same delays. An edge that was deleted and created again would show as
    // a difference even with equal numbers.
    std::map<const TDB_EDGE*, DELAYS> out;
    for (int i = 0; i < tdb.get_node_count(); ++i) {
        const TDB_NODE* n = tdb.get_node(i);
        // A node id below get_node_count() may have no node, so each lookup is tested before use.
        if (n == nullptr) continue;
        for (TDB_EDGE_ITER it = n->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it)
            out[*it] = l_edge_delays(tdb, *it);
    }
    return out;
}

// The laps of the last call record, the last `n` of them.
std::vector<std::string> l_last_laps(size_t n)
{
    // Needs at least one recorded call, because back() on an empty list is undefined. The
    // reference avoids copying the names.
    const auto& names = racad_runtime_stats.entries.back().info.lap_timer.names;
    // With fewer than n laps the whole list comes back. The caller's comparison then fails with a
    // readable difference, whereas end() - n would point before the start of the vector.
    if (names.size() < n) return std::vector<std::string>(names.begin(), names.end());
    return std::vector<std::string>(names.end() - static_cast<long>(n), names.end());
}

// Counts the skew-cap edges in a constraint graph. One capped node accounts for two of them, as
// the tests below expect.
size_t l_bounded_edges(const CG& graph)
{
    size_t n = 0;
    for (const CG::EDGE_TDB_CG& e : graph.m_edge_vec)
        if (e.get_edge_type() == CG::EDGE_TDB_CG_BOUNDED) ++n;
    return n;
}

// The two-register ring with unbalanced stages at a clock both stages do
// not meet evenly; registers free of their power-up values.
class RtmRacadFlow : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    // Sets the options shared by these tests before a prediction object exists. The tests follow
    // the same pattern: an option set before open() needs no further step, while one changed after
    // it is followed by RTM_CFG::refresh_all_cfgs().
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        rtm_test_racad_fresh_start();
        msg_clear_records();
        cfg_set_value("RTM_RACAD_RESTRICT_REGS_WITH_IC", "off");
        // Lags become skews one to one: the balanced value is reachable.
        cfg_set_value("RTM_RACAD_SCALING_FACTOR", "1.0");
        // No min-cost-flow call: the router's first call and the short-path
        // attenuation follow the Bellman-Ford solution alone.
        cfg_set_value("RTM_RACAD_RUN_MCF_RACAD_FOR_SLACK_ALLOCATION", "off");
    }
    void TearDown() override
    {
        // The graph is deleted through the prediction, so this comes before the reset. The pointer
        // is null when a test stopped before it built its prediction. The prediction then goes
        // before the session, because it was constructed on that session's facade.
        if (m_p != nullptr) m_p->delete_racad_constraint_graph();
        m_p.reset();
        m_session.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_TEST_TEMP_DIR_FIXTURE::TearDown();
    }

    // Builds the session, then the prediction on its facade, then the placer-side parameters. It
    // is not part of SetUp() so that a test can set options first. A test needing another design
    // fills m_session and m_p itself, as the two-clock test does.
    void open()
    {
        BLIF_IMPORT_OPTIONS options;
        options.clock_periods = {{"clk", l_period}};
        options.placement = BLIF_PLACEMENT_FILE_ORDER;
        // The string returned by the generator lives until the end of this statement, so the
        // pointer from c_str() is valid for the whole import call.
        m_session = rtm_test_blif_session(path("ring.blif"), rtm_test_unbalanced_ring_blif(9, 3).c_str(), options);
        m_p = std::make_unique<PREDICTION>(&m_session->facade(), false, false);
        // The argument false selects the placer's parameters. Router tests call this again with
        // true, which also advances the static router call counter.
        m_p->setup_retiming_aware_timing_parameters(false);
    }
    TDB_NETLIST& tdb() { return *sta_get_db_mgr()->get_tdb_netlist(); }

    // A fresh host analysis of the netlist as it is now: worst slack per SCT.
    RTM_SLACK_VEC analyse()
    {
        // This is an EXPECT because gtest's ASSERT macros cannot be used in a function that
        // returns a value. The slacks are returned by value, so a result kept by a test does not
        // change with a later analysis.
        EXPECT_TRUE(m_p->get_racad_timing_analysis().perform_racad_timing_analysis(false, true));
        return m_p->get_worst_case_slack_per_super_ct();
    }
    // The one enabled SCT of the ring.
    size_t sct() const
    {
        // Reads the slacks stored by the last prediction, so a call must have run before. The
        // first enabled index wins.
        for (size_t s = 0; s < m_p->m_wc_slack_per_sct.size(); ++s)
            if (m_p->m_wc_slack_per_sct.is_ct_enabled(s)) return s;
        ADD_FAILURE() << "no enabled SCT";
        return 0;
    }

    // Declared before the prediction, so that without TearDown() the implicit destruction, which
    // runs in reverse order, would still end the prediction first.
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<PREDICTION> m_p;
};

// Follows one prediction through its whole life: apply, analyse with the delays on, refuse a
// second call, remove, analyse again. The delays and slacks taken before and after must agree
// exactly, while the slack in between must be better and near the mean of the two stages.
TEST_F(RtmRacadFlow, PlacerPredictionRaisesTheWorstSlackAndComesOffExactly)
{
    open();
    const std::map<const TDB_EDGE*, DELAYS> before = l_clock_delays(tdb());
    ASSERT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "");
    EXPECT_TRUE(rtm_logged("DRIX racad retiming prediction: call=1"));
    EXPECT_TRUE(rtm_logged("[CALL=1] Worst-case slacks:"));
    EXPECT_TRUE(rtm_logged("DRIX racad retiming prediction: Done! call=1"));
    EXPECT_EQ(l_last_laps(l_call_laps.size()), l_call_laps);

    // Applied, recorded and cached: each map value is minus what the edge got.
    ASSERT_FALSE(m_p->m_clock_edge_adjustments.empty());
    EXPECT_TRUE(m_p->m_adjusted_skew_is_applied);
    EXPECT_TRUE(m_p->have_valid_cached_previous_clock_solution());
    // The applied map and the cached map have equal size here, and the loop below finds each
    // applied value in the cache as well. Removal later empties only the first of them.
    EXPECT_EQ(m_p->m_prev_clock_edge_adjustments.size(), m_p->m_clock_edge_adjustments.size());
    EXPECT_EQ(m_p->m_reapply_clock_skews_at_delay_corner, TDC_ACCESSORIES_DELAY_CORNERS_SLOW);
    int nonzero = 0;
    for (const auto& entry : m_p->m_clock_edge_adjustments) {
        EXPECT_EQ(m_p->get_previous_adjusted_skew_for_tdc_clock_edge(entry.first), entry.second);
        // The sign is easy to get wrong: a map value of -100 means the edge became 100 slower,
        // since now = was - (-100) = was + 100.
        const DELAYS now = l_edge_delays(tdb(), entry.first);
        const DELAYS& was = before.at(entry.first);
        // A delay holding the excluded bit pattern is not compared. As an int it is -2147483647,
        // so subtracting a map value of 40 from it would overflow.
        for (size_t c = 0; c < now.size(); ++c)
            for (size_t k = 0; k < 4; ++k)
                if (was[c][k] != static_cast<int>(0x80000001u)) {
                    EXPECT_EQ(now[c][k], was[c][k] - entry.second);
                }
        if (entry.second != 0) ++nonzero;
    }
    // Entries of zero pass the comparison above without proving anything, so at least one edge
    // must really have moved.
    EXPECT_GT(nonzero, 0);

    // The host's own analysis sees the raised slack, near the balanced one.
    const size_t s = sct();
    // Copied before analyse() runs. It is the slack the prediction started from, measured without
    // the adjustments, while the next line measures with them on.
    const RTM_SLACK analysed = m_p->m_wc_slack_per_sct[s];
    const RTM_SLACK predicted = analyse()[s];
    EXPECT_GT(predicted.m_slack, analysed.m_slack);

    // A second prediction needs the adjustments off first.
    EXPECT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "!m_adjusted_skew_is_applied");

    // The equality that follows also covers the refused call above: had it touched a clock delay
    // before stopping, this removal could not bring back the original values.
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(l_clock_delays(tdb()), before);
    EXPECT_TRUE(m_p->m_clock_edge_adjustments.empty());
    EXPECT_FALSE(m_p->m_adjusted_skew_is_applied);
    // Removal empties the applied map and its flag but leaves the cached solution valid. The
    // re-application tests depend on this.
    EXPECT_TRUE(m_p->have_valid_cached_previous_clock_solution());

    // The balanced value: the mean of the two stage slacks, within epsilon.
    const RTM_SLACK_VEC restored = analyse();
    EXPECT_EQ(restored[s].m_slack, analysed.m_slack);
    // Runs after the analysis without adjustments, so the per-edge slacks read below are those of
    // the original stages and not of the predicted state.
    m_p->get_racad_timing_analysis().compute_wc_slack_per_edge();
    std::vector<int> stages;
    for (int id = 0; id < tdb().get_node_count(); ++id) {
        const TDB_NODE* n = tdb().get_node(id);
        if (n == nullptr || !n->is_reg()) continue;
        for (TDB_EDGE_ITER it = n->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
            const RTM_SLACK& slack = m_p->get_racad_timing_analysis().get_edge_wc_slack((*it)->get_id());
            // An edge still at MAX_SLACK has no slack to contribute and is left out. What remains
            // must be one value for each of the two stages.
            if (!(slack == RTM_SLACK::MAX_SLACK)) stages.push_back(slack.m_slack);
        }
    }
    ASSERT_EQ(stages.size(), 2u);
    // Shifting the clock of one register in a two-register ring gives one stage what it takes from
    // the other, so the sum stays and the best worst case is the mean. Stage slacks of 100 and
    // 700, for example, allow at most 400. Integer division drops a half, which the epsilon
    // tolerance has to absorb.
    const int balanced = (stages[0] + stages[1]) / 2;
    EXPECT_LE(std::abs(predicted.m_slack - balanced), m_p->m_abs_epsilon)
        << "predicted " << predicted.m_slack << ", stages " << stages[0] << " and " << stages[1];
}

// Three calls on one object. The first builds the graph, the second must reuse it after it was
// altered by hand, and the third must build a new one because the graph was deleted. The clock
// delays return to the same state after each removal.
TEST_F(RtmRacadFlow, LaterCallsReuseTheKeptGraphAndDropTheSkewCapEdges)
{
    open();
    m_p->perform_retiming_prediction();
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    const std::map<const TDB_EDGE*, DELAYS> before = l_clock_delays(tdb());

    // A min-cost-flow call leaves the kept graph forward (no flip solve) and
    // with its skew-cap edges.
    const auto first = m_p->m_prev_clock_edge_adjustments;
    // This is a copy of the pointer's target by reference, valid only while the object keeps this
    // graph. The checks after the next prediction go through m_racad_constraint_graph again.
    CG& graph = *m_p->m_racad_constraint_graph;
    ASSERT_TRUE(graph.m_is_flipped) << "the flip solve leaves it reversed";
    graph.flip();
    int keeper = -1;
    // The loop condition ends the search at the first register found. Any register would do as the
    // owner of the extra edges.
    for (int id = 0; id < tdb().get_node_count() && keeper < 0; ++id)
        if (tdb().get_node(id) != nullptr && tdb().get_node(id)->is_reg()) keeper = id;
    ASSERT_GE(keeper, 0);
    graph.create_bounded_constraint(keeper, 5000);
    // The edge was added behind the adjacency list's back, so the list is rebuilt before a solver
    // walks the graph. One bounded constraint makes the two edges counted next.
    graph.sort_and_rebuild_adj_list();
    ASSERT_EQ(l_bounded_edges(graph), 2u);
    const int epsilon = m_p->m_abs_epsilon;
    const float factor = m_p->m_clock_adjusted_skews_scaling_factor;

    msg_clear_records();
    ASSERT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "");
    EXPECT_TRUE(rtm_logged("DT data and RACAD restrictions - no change"));
    EXPECT_TRUE(rtm_logged("CG graph cache: update delays from netlist"));
    EXPECT_EQ(l_bounded_edges(*m_p->m_racad_constraint_graph), 0u);
    // Solved forward again: the same solution as the first call's.
    EXPECT_EQ(m_p->m_clock_edge_adjustments.size(), first.size());
    // Equal sizes plus a match for each old key prove the maps equal. A missing key makes at()
    // throw, which also fails the test.
    for (const auto& entry : first) EXPECT_EQ(m_p->m_clock_edge_adjustments.at(entry.first), entry.second);
    // Outside min-cost-flow mode the parameters stay.
    EXPECT_EQ(m_p->m_abs_epsilon, epsilon);
    EXPECT_EQ(m_p->m_clock_adjusted_skews_scaling_factor, factor);
    EXPECT_EQ(l_last_laps(l_call_laps.size()), l_call_laps);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(l_clock_delays(tdb()), before);

    // A deleted graph is generated again.
    m_p->delete_racad_constraint_graph();
    msg_clear_records();
    m_p->perform_retiming_prediction();
    EXPECT_TRUE(rtm_logged("CG graph cache: re-generating from scratch"));
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(l_clock_delays(tdb()), before);
}

TEST_F(RtmRacadFlow, RouterCallRegeneratesOnTheRefreshedNetlist)
{
    open();
    m_p->perform_retiming_prediction();
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    const std::map<const TDB_EDGE*, DELAYS> before = l_clock_delays(tdb());
    // The host's second set-up, then the router's parameters.
    m_p->m_tdc_is_refreshed = true;
    // The argument true marks a router call. The counter checked next is static and outlives the
    // prediction objects, so the value 1 holds only if it stood at 0 when the test began.
    m_p->setup_retiming_aware_timing_parameters(true);
    EXPECT_EQ(PREDICTION::m_num_calls_in_router, 1);
    msg_clear_records();
    ASSERT_EQ(internal_error_text([&] { m_p->run_retiming_aware_timing_prediction(); }), "");
    EXPECT_TRUE(rtm_logged("rtm_do_retiming_aware_cad"));
    EXPECT_TRUE(rtm_logged("DT data and RACAD restrictions - regenerating"));
    // The call consumes the flag. Left set, it would make a later re-application at the slow
    // corner stop on its check, as the re-application test shows.
    EXPECT_FALSE(m_p->m_tdc_is_refreshed);
    EXPECT_FALSE(m_p->m_clock_edge_adjustments.empty());
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(l_clock_delays(tdb()), before);
}

// A host analysis that fails leaves stale slacks: the call predicts nothing
// and the cached solution stays.
TEST_F(RtmRacadFlow, FailedHostAnalysisAppliesNothingAndKeepsTheCache)
{
    open();
    m_p->perform_retiming_prediction();
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    const auto cached = m_p->m_prev_clock_edge_adjustments;
    ASSERT_FALSE(cached.empty());
    const std::map<const TDB_EDGE*, DELAYS> before = l_clock_delays(tdb());
    STA_DB_MGR* db = sta_get_db_mgr();
    STA_TIMER_ENGINE* engine = db->get_timer_engine();
    // Taking away the timer engine makes the host analysis fail while the netlist itself stays
    // current, so tdb() keeps working.
    db->set_current(&tdb(), nullptr);
    msg_clear_records();
    const std::string stop = internal_error_text([&] { m_p->perform_retiming_prediction(); });
    // The engine is put back before the assertion on the result. ASSERT_EQ leaves the function
    // when it fails, and TearDown() would then run without an engine.
    db->set_current(&tdb(), engine);
    ASSERT_EQ(stop, "");
    EXPECT_TRUE(rtm_logged("setup timing analysis failed - no prediction in this call"));
    EXPECT_EQ(l_last_laps(l_call_laps.size()), l_call_laps);
    EXPECT_FALSE(m_p->m_adjusted_skew_is_applied);
    EXPECT_EQ(l_clock_delays(tdb()), before);
    EXPECT_EQ(m_p->m_prev_clock_edge_adjustments.size(), cached.size());
    for (const auto& entry : cached) EXPECT_EQ(m_p->m_prev_clock_edge_adjustments.at(entry.first), entry.second);
    // The next call predicts again.
    m_p->perform_retiming_prediction();
    EXPECT_TRUE(m_p->m_adjusted_skew_is_applied);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
}

// Each clock's own transfer is predicted on its own; a pair without a path
// is disabled.
TEST_F(RtmRacadFlow, TwoClocksArePredictedPerTransfer)
{
    // Both periods are equal, so neither clock is favoured by its constraint. The parameter set-up
    // that open() performs is not called here.
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods = {{"clka", 400}, {"clkb", 400}};
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    m_session = rtm_test_blif_session(path("two.blif"), rtm_test_two_clock_blif().c_str(), options);
    m_p = std::make_unique<PREDICTION>(&m_session->facade(), false, false);
    ASSERT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "");
    const STA_CLOCK_UTIL* clocks = tdc_get_clock_util();
    ASSERT_NE(clocks, nullptr);
    int a = -1, b = -1;
    // The conditional yields one of the two variables as the target of the assignment. Any clock
    // not named "clka" lands in b.
    for (int id : clocks->get_all_clock_ids()) (clocks->get_clock_name(id) == "clka" ? a : b) = id;
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_FALSE(m_p->is_clock_transfer_disabled_in_racad(a, a));
    EXPECT_FALSE(m_p->is_clock_transfer_disabled_in_racad(b, b));
    EXPECT_TRUE(m_p->is_clock_transfer_disabled_in_racad(b, a)) << "no path from clkb to clka";

    // Copied because the slacks of the call are compared with those of the analysis made on the
    // next line, with the adjustments applied.
    const RTM_SLACK_VEC analysed = m_p->m_wc_slack_per_sct;
    const RTM_SLACK_VEC predicted = analyse();
    int raised = 0;
    for (size_t s = 0; s < analysed.size(); ++s) {
        if (!analysed.is_ct_enabled(s)) continue;
        // No enabled transfer may lose slack, and at least two must gain. Allowing equality here
        // keeps a transfer that cannot improve from failing the test.
        EXPECT_GE(predicted[s].m_slack, analysed[s].m_slack) << s;
        if (predicted[s].m_slack > analysed[s].m_slack) ++raised;
    }
    EXPECT_GE(raised, 2) << "both clocks' own transfers gain";
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
}

// Re-application of one cached entry: corner factor, then short-path
// attenuation or ratio; the matching removal takes off the same amount.
TEST_F(RtmRacadFlow, CachedSolutionIsReappliedPerCornerAndTakenOffExactly)
{
    open();
    m_p->perform_retiming_prediction();
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    ASSERT_FALSE(m_p->m_prev_clock_edge_adjustments.empty());
    // The map is replaced by a single entry for this edge in each case below, so its key has to be
    // taken while the first solution is still there.
    TDB_EDGE* edge = m_p->m_prev_clock_edge_adjustments.begin()->first;
    const DELAYS before = l_edge_delays(tdb(), edge);
    const std::map<const TDB_EDGE*, DELAYS> all_before = l_clock_delays(tdb());

    // One re-application: the request, the value placed in the cache and the expected change of
    // the delay. The last two have opposite signs, because a negative stored value makes the edge
    // slower.
    struct CASE
    {
        e_tdc_accessories_delay_corners corner;
        bool short_path;
        bool attenuation;
        int stored;
        int added;
    };
    // In the first row -100 x 0.67 = -67, so the delay rises by 67. The attenuation is not a fixed
    // ratio: 1000 becomes 442, but 670 becomes 360. The fourth row therefore also fixes the order.
    // Attenuating first would give 442 x 0.67, about 296, where 360 is expected.
    const CASE cases[] = {
        {TDC_ACCESSORIES_DELAY_CORNERS_FAST, false, false, -100, 67},   // x 0.67
        {TDC_ACCESSORIES_DELAY_CORNERS_SLOW, true, true, -1000, 442},   // attenuated
        {TDC_ACCESSORIES_DELAY_CORNERS_SLOW, true, false, -1000, 850},  // x 0.85
        {TDC_ACCESSORIES_DELAY_CORNERS_FAST, true, true, -1000, 360},   // x 0.67, then attenuated
        {TDC_ACCESSORIES_DELAY_CORNERS_ALL, false, false, 40, -40},     // slow-cold x 1.0
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.stored);
        cfg_set_value("RTM_RACAD_SP_PW_LINEAR_ATTENUATION", c.attenuation ? "on" : "off");
        RTM_CFG::refresh_all_cfgs();
        m_p->m_prev_clock_edge_adjustments.clear();
        // The scaled amount must be worked out from this stored value each time. If a call wrote
        // the scaled value back, the next re-application would scale it twice, which is why the
        // map is checked again after applying.
        m_p->m_prev_clock_edge_adjustments[edge] = c.stored;
        ASSERT_TRUE(m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(c.corner, c.short_path, false));
        EXPECT_TRUE(m_p->m_adjusted_skew_is_applied);
        const DELAYS on = l_edge_delays(tdb(), edge);
        // The same amount is expected at each corner of the netlist, whichever delay corner was
        // asked for. Only the first of the four delays is compared here; the check after the
        // removal covers all four.
        for (size_t k = 0; k < on.size(); ++k) EXPECT_EQ(on[k][0], before[k][0] + c.added);
        EXPECT_EQ(m_p->m_prev_clock_edge_adjustments.at(edge), c.stored) << "the map is not changed";
        // The first argument is true after a re-application, where the removals that follow a full
        // prediction pass false. The removal has to arrive at the same rounded amount that was
        // added, or the delays would drift by a unit.
        m_p->remove_retiming_aware_timing_prediction_clock_delays(true, false);
        EXPECT_EQ(l_edge_delays(tdb(), edge), before);
        EXPECT_FALSE(m_p->m_adjusted_skew_is_applied);
    }

    // Applied already; a report without the other solution; refreshed.
    ASSERT_TRUE(m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(TDC_ACCESSORIES_DELAY_CORNERS_SLOW,
                                                                                  false, false));
    EXPECT_EQ(internal_error_text([&] {
                  m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(
                      TDC_ACCESSORIES_DELAY_CORNERS_SLOW, false, false);
              }),
              "!m_adjusted_skew_is_applied");
    m_p->remove_retiming_aware_timing_prediction_clock_delays(true, false);
    // With the last argument true the call returns false and writes nothing. It is an ordinary
    // result for the caller to handle, not an internal error.
    EXPECT_FALSE(m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(TDC_ACCESSORIES_DELAY_CORNERS_SLOW,
                                                                                   false, true));
    EXPECT_EQ(l_edge_delays(tdb(), edge), before);
    // After a refresh the cached solution may not be used for the default slow corner: both halves
    // of the condition are then false. The fast-corner short-path call that follows passes the
    // same check and clears the flag.
    m_p->m_tdc_is_refreshed = true;
    EXPECT_EQ(internal_error_text([&] {
                  m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(
                      TDC_ACCESSORIES_DELAY_CORNERS_SLOW, false, false);
              }),
              "!m_tdc_is_refreshed || !is_default_slow_corner");
    ASSERT_TRUE(m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(TDC_ACCESSORIES_DELAY_CORNERS_FAST,
                                                                                  true, false));
    EXPECT_FALSE(m_p->m_tdc_is_refreshed);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(true, false);
    EXPECT_EQ(l_clock_delays(tdb()), all_before);

    // A key that is no edge of this netlist is refused before anything is
    // written.
    TDB_NETLIST other;
    // The foreign edge is a valid object with a valid address, so a null test would not catch it.
    // The check has to ask whether the edge belongs to the current netlist.
    other.add_corner("slow");
    TDB_NODE* a = other.create_node("a", TDB_NODE_FLAG_REG);
    TDB_NODE* b = other.create_node("b", TDB_NODE_FLAG_REG);
    TDB_EDGE* foreign = other.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_CLOCK);
    m_p->m_prev_clock_edge_adjustments[foreign] = -5;
    EXPECT_EQ(internal_error_text([&] {
                  m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(
                      TDC_ACCESSORIES_DELAY_CORNERS_SLOW, false, false);
              }),
              "tdb_edge_is_live(clock_edge)");
    // The map now holds a good entry and the foreign one. Unchanged delays show that the good
    // entry was not written either, so the keys are checked before the first write.
    EXPECT_EQ(l_clock_delays(tdb()), all_before);
    EXPECT_FALSE(m_p->m_adjusted_skew_is_applied);
}

// After a short-path re-application and its removal, the next prediction
// resets both the corner and the short-path flag: removing a later empty map
// is no error.
TEST_F(RtmRacadFlow, PredictionResetsTheShortPathFlagWithTheCorner)
{
    open();
    m_p->perform_retiming_prediction();
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    ASSERT_TRUE(m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(TDC_ACCESSORIES_DELAY_CORNERS_FAST,
                                                                                  true, false));
    m_p->remove_retiming_aware_timing_prediction_clock_delays(true, false);
    // The flag outlives the removal, so it still describes the re-application when the next
    // prediction starts. That prediction has to clear it together with the corner.
    ASSERT_TRUE(m_p->m_reapply_clock_skews_in_short_path);
    m_p->perform_retiming_prediction();
    EXPECT_EQ(m_p->m_reapply_clock_skews_at_delay_corner, TDC_ACCESSORIES_DELAY_CORNERS_SLOW);
    EXPECT_FALSE(m_p->m_reapply_clock_skews_in_short_path);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    // The first removal has already emptied the map. The second one meets an empty map with both
    // settings at their defaults and must return quietly.
    EXPECT_EQ(internal_error_text([&] { m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false); }),
              "");
}

// Checks what this mode must leave alone: no delays, no applied flag, no cached solution, and the
// imported nodes still present. The option is then switched off on the same object to show that a
// full prediction does use up the imported set.
TEST_F(RtmRacadFlow, DontTouchOnlyCallAppliesNothingAndKeepsTheImportedSet)
{
    cfg_set_value("RTM_RACAD_GENERATE_DT_DATA_ONLY", "on");
    open();
    m_p->import_additional_dont_touches({0});
    ASSERT_EQ(internal_error_text([&] { m_p->run_retiming_aware_timing_prediction(); }), "");
    EXPECT_TRUE(rtm_logged("DRIX generate_dont_touch_data_only: call=1"));
    EXPECT_FALSE(rtm_logged("rtm_do_retiming_aware_cad"));
    EXPECT_EQ(l_last_laps(l_call_laps.size()), l_call_laps);
    EXPECT_TRUE(m_p->m_clock_edge_adjustments.empty());
    EXPECT_FALSE(m_p->m_adjusted_skew_is_applied);
    EXPECT_EQ(m_p->m_imported_dont_touch_tdb_nodes.size(), 1u);
    // Without a cached solution the re-application below has nothing to apply and reports this by
    // returning false.
    EXPECT_FALSE(m_p->m_has_prev_clock_solution);
    EXPECT_FALSE(m_p->reuse_previous_retiming_aware_timing_prediction_clock_delays(TDC_ACCESSORIES_DELAY_CORNERS_SLOW,
                                                                                   false, false));

    // The host's set receives the atom ids of the don't-touch nodes.
    KTL_HASH_SET_LITE<unsigned int> atoms;
    m_p->generate_dont_touch_data_only(&atoms);
    // A call that only generates don't-touch data counts as a call too, so this direct one is the
    // second.
    EXPECT_EQ(PREDICTION::m_num_racad_calls, 2);
    KTL_HASH_SET_LITE<unsigned int> expected;
    m_p->populate_dont_touch_atom_id_set(&expected);
    EXPECT_EQ(atoms.size(), expected.size());

    // A full prediction empties the imported set.
    cfg_set_value("RTM_RACAD_GENERATE_DT_DATA_ONLY", "off");
    RTM_CFG::refresh_all_cfgs();
    // The option was changed after open(), so it is refreshed before this call. The removal at the
    // end is needed again, because this call does apply delays.
    m_p->run_retiming_aware_timing_prediction();
    EXPECT_TRUE(m_p->m_imported_dont_touch_tdb_nodes.empty());
    EXPECT_TRUE(m_p->m_has_prev_clock_solution);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
}

// Only SCTs with movable registers are listed; the counts of the last
// regeneration decide.
TEST_F(RtmRacadFlow, WorstSlackListOmitsSctsWithoutMovableRegisters)
{
    open();
    // Collects the transfer numbers from the logged slack lines, in log order. It reads the
    // records present when it is called, so they must be cleared between two predictions.
    const auto listed = [] {
        std::vector<size_t> out;
        for (const std::string& line : rtm_channel_lines()) {
            unsigned long s = 0;
            char rest[16] = {};
            // Both fields must be read and the text after "wc_slack" must be a lone colon. %15s
            // stops at a blank, so "wc_slack: 12" gives ":" and is kept, while "wc_slack_x: 12"
            // gives "_x:" and is rejected. The width leaves room for the terminator in 16 bytes.
            if (std::sscanf(line.c_str(), "super clock transfer #%lu: wc_slack%15s", &s, rest) == 2 &&
                std::string(rest) == ":")
                out.push_back(s);
        }
        return out;
    };
    m_p->perform_retiming_prediction();
    std::vector<size_t> movable;
    // Movable counts and slacks are kept in separate vectors, so the index is checked against the
    // slack vector before the number is expected in the log.
    for (size_t s = 0; s < m_p->m_num_movable_registers_per_sct.size(); ++s)
        if (m_p->m_num_movable_registers_per_sct[s] != 0 && s < m_p->m_wc_slack_per_sct.size()) movable.push_back(s);
    ASSERT_FALSE(movable.empty());
    EXPECT_EQ(listed(), movable);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);

    // No regeneration: the kept counts, here none movable.
    std::fill(m_p->m_num_movable_registers_per_sct.begin(), m_p->m_num_movable_registers_per_sct.end(), 0);
    msg_clear_records();
    ASSERT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "");
    EXPECT_TRUE(rtm_logged("[CALL=2] Worst-case slacks:"));
    EXPECT_TRUE(listed().empty());
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
}

// Balancing without continuous retiming: no graph, no solve, the same laps.
TEST_F(RtmRacadFlow, BalancingThatSkipsContinuousRetimingBuildsNoGraph)
{
    // The option is set before open(), while balancing itself is switched on at the prediction
    // object. Both are needed for this path.
    cfg_set_value("RTM_RACAD_BALANCE_SKIP_CTS_RETIMING", "on");
    open();
    m_p->set_slack_balancing_on();
    msg_clear_records();
    ASSERT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "");
    EXPECT_TRUE(rtm_logged("Skip continuous retiming"));
    EXPECT_FALSE(rtm_logged_containing("CG graph cache"));
    EXPECT_FALSE(rtm_logged_containing("UTILS == "));
    // The null pointer shows that no graph was ever built, not merely that none was solved. The
    // lap list is complete all the same.
    EXPECT_EQ(m_p->m_racad_constraint_graph, nullptr);
    EXPECT_EQ(l_last_laps(l_call_laps.size()), l_call_laps);
    EXPECT_TRUE(rtm_logged_containing("Iteration 0 statistics")) << "balancing ran";
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
}

// With the option and balancing, a call that keeps its restriction data
// starts from the cached solution instead of solving; a regenerating call
// solves.
TEST_F(RtmRacadFlow, BalancingStartsFromTheCacheOnlyWithoutRegeneration)
{
    // The first call regenerates its restriction data and solves. The second keeps that data and
    // must take the cached solution instead. With balancing held still, its result can be compared
    // edge by edge with the first.
    cfg_set_value("RTM_RACAD_BALANCE_INIT_WITH_PREV_CLK_SOLN", "on");
    open();
    m_p->set_slack_balancing_on();
    const std::map<const TDB_EDGE*, DELAYS> original = l_clock_delays(tdb());
    const std::string from_cache = "Use previously stored clock adjustment as starting point for the balancing algorithm";

    msg_clear_records();
    m_p->perform_retiming_prediction();
    EXPECT_FALSE(rtm_logged(from_cache)) << "the first call regenerates";
    EXPECT_TRUE(rtm_logged("CG graph cache: re-generating from scratch"));
    // A copy, because the removal below empties the map it is taken from.
    const auto first = m_p->m_clock_edge_adjustments;
    ASSERT_FALSE(first.empty());
    const std::map<const TDB_EDGE*, DELAYS> solved = l_clock_delays(tdb());
    // Without a real change here, the later comparison with the solved delays would hold even if
    // the cache had not been applied.
    ASSERT_NE(solved, original);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);

    // Balancing now moves nothing: the call ends where it started.
    cfg_set_value("RTM_RACAD_FORWARD_ONLY", "on");
    // The two options together leave balancing no direction to move in, so any difference from the
    // first result would come from the starting point.
    cfg_set_value("RTM_RACAD_BACKWARD_ONLY", "on");
    RTM_CFG::refresh_all_cfgs();
    msg_clear_records();
    ASSERT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "");
    EXPECT_TRUE(rtm_logged("DT data and RACAD restrictions - no change"));
    EXPECT_TRUE(rtm_logged(from_cache));
    EXPECT_FALSE(rtm_logged_containing("CG graph cache")) << "no solve";
    EXPECT_EQ(l_last_laps(l_call_laps.size()), l_call_laps);
    EXPECT_EQ(m_p->m_clock_edge_adjustments.size(), first.size());
    for (const auto& entry : first) EXPECT_EQ(m_p->m_clock_edge_adjustments.at(entry.first), entry.second);
    EXPECT_EQ(l_clock_delays(tdb()), solved);
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EQ(l_clock_delays(tdb()), original);
}

// In a min-cost-flow call every timing node with SCTs gets its two skew-cap
// edges; a cap of 0 adds none. The next call drops them.
TEST_F(RtmRacadFlow, SkewCapEdgesOnlyInMinCostFlowCallsWithACap)
{
    // The solver option alone is not enough. The first call here is a placer call and must add no
    // caps although the option is on; only after the router set-up does the mode apply.
    cfg_set_value("RTM_RACAD_RUN_MCF_RACAD_SOLVER", "on");
    open();
    m_p->perform_retiming_prediction();
    size_t timing_nodes = 0;
    for (int id = 0; id < tdb().get_node_count(); ++id) {
        if (tdb().get_node(id) == nullptr || !rtm_is_timing_node(tdb().get_node(id))) continue;
        // A timing node without a transfer list, or with an empty one, gets no cap edges and is
        // not counted. The lists are read after a prediction has run.
        const auto* list = m_p->get_racad_timing_analysis().get_node_sct_list(id);
        if (list != nullptr && !list->empty()) ++timing_nodes;
    }
    ASSERT_GT(timing_nodes, 0u);
    EXPECT_EQ(l_bounded_edges(*m_p->m_racad_constraint_graph), 0u) << "a placer call is no min-cost-flow call";
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);

    m_p->setup_retiming_aware_timing_parameters(true);
    ASSERT_TRUE(m_p->is_mcf_mode_call());
    // The order of the values matters. The 0 in the middle shows that the edges of the call before
    // are dropped, and the second 5000 that they return without doubling. Three timing nodes, for
    // example, would give 6, 0 and 6 edges.
    for (const int cap : {5000, 0, 5000}) {
        SCOPED_TRACE(cap);
        cfg_set_value("RTM_RACAD_SKEW_CAP", std::to_string(cap));
        RTM_CFG::refresh_all_cfgs();
        ASSERT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "");
        EXPECT_EQ(l_bounded_edges(*m_p->m_racad_constraint_graph), cap == 0 ? 0u : 2 * timing_nodes);
        m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    }
}

TEST_F(RtmRacadFlow, ExitAfterTheNamedCall)
{
    // In this style gtest runs the test again from its start in a child process, so the first
    // prediction is repeated there before the one that exits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cfg_set_value("RTM_RACAD_EXIT_AFTER_CALL", "2");
    open();
    m_p->perform_retiming_prediction();
    // Needed to reach the exit at all: with the adjustments still on, the second call would stop
    // at its check for applied skews.
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    EXPECT_EXIT(m_p->perform_retiming_prediction(), testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Snapshot
// ---------------------------------------------------------------------------

TEST_F(RtmRacadFlow, SnapshotIsWrittenOnlyForTheSelectedCall)
{
    // The option chooses the call: -1 selects none, 0 selects a router call, and a positive number
    // selects the call with that number. With 5, call 4 writes nothing and call 5 writes a file
    // named after it.
    struct CASE
    {
        const char* option;
        int router_calls;
        int call;
        const char* file;  // null: none
    };
    const CASE cases[] = {
        {"-1", 0, 1, nullptr},
        {"0", 0, 1, nullptr},
        {"0", 1, 1, "racad_snapshot_iter1.json"},
        {"5", 0, 4, nullptr},
        {"5", 0, 5, "racad_snapshot_iter5.json"},
    };
    open();
    m_p->perform_retiming_prediction();
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.call));
        cfg_set_value("RTM_RACAD_DUMP_ITERATON_SNAPSHOT", c.option);
        RTM_CFG::refresh_all_cfgs();
        // The static counters are set directly, so each case looks to the snapshot code like the
        // wanted call without running predictions up to it.
        PREDICTION::m_num_calls_in_router = c.router_calls;
        PREDICTION::m_num_racad_calls = c.call;
        const size_t files = file_count();
        EXPECT_EQ(m_p->snapshot_to_json_file(false), c.file != nullptr);
        // Counting files also catches a snapshot written under an unexpected name, which a test
        // for the expected name alone would miss.
        EXPECT_EQ(file_count(), files + (c.file != nullptr ? 1 : 0));
        if (c.file != nullptr) {
            EXPECT_TRUE(std::ifstream(c.file).good());
        }
    }
    cfg_set_value("RTM_RACAD_DUMP_ITERATON_SNAPSHOT", "-1");
    RTM_CFG::refresh_all_cfgs();
    // The argument true writes the dump even though the option selects no call, and uses a fixed
    // file name.
    EXPECT_TRUE(m_p->snapshot_to_json_file(true));
    EXPECT_TRUE(std::ifstream("debug_dump.json").good());
}

// A snapshot file that cannot be written is logged; the call still predicts.
TEST_F(RtmRacadFlow, SnapshotThatCannotBeOpenedIsLoggedAndThePredictionGoesOn)
{
    open();
    m_p->perform_retiming_prediction();
    // The next prediction is the second call, which is why the option and the directory below both
    // carry the number 2.
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    // A directory in the file's place.
    std::filesystem::create_directory("racad_snapshot_iter2.json");
    cfg_set_value("RTM_RACAD_DUMP_ITERATON_SNAPSHOT", "2");
    RTM_CFG::refresh_all_cfgs();
    msg_clear_records();
    ASSERT_EQ(internal_error_text([&] { m_p->perform_retiming_prediction(); }), "");
    EXPECT_TRUE(rtm_logged("Open failed: racad_snapshot_iter2.json"));
    EXPECT_FALSE(rtm_logged_containing("Dumping "));
    EXPECT_TRUE(m_p->m_adjusted_skew_is_applied);
    EXPECT_FALSE(m_p->m_clock_edge_adjustments.empty());
    EXPECT_TRUE(std::filesystem::is_directory("racad_snapshot_iter2.json"));
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
}

// A snapshot taken in a real call is loaded into objects that have no design behind them. The same
// file must solve well as written and be reported as bad when its starting slacks are raised out
// of reach.
TEST_F(RtmRacadFlow, SnapshotLoadsIntoTheUnitTestModeAndSolves)
{
    open();
    cfg_set_value("RTM_RACAD_DUMP_ITERATON_SNAPSHOT", "1");
    RTM_CFG::refresh_all_cfgs();
    m_p->perform_retiming_prediction();
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    ASSERT_TRUE(std::ifstream("racad_snapshot_iter1.json").good());
    // Slacks of the call that wrote the file. The loaded object must match them in both slack and
    // relationship.
    const RTM_SLACK_VEC written = m_p->m_wc_slack_per_sct;
    // The live prediction was built without the unit-test mode, so this entry point must refuse
    // it.
    EXPECT_EQ(internal_error_text([&] { m_p->utest_compute_clock_skews_from_constraint_graph(); }),
              "m_unit_test_mode");

    {
        // A null facade with the last argument true gives an object in unit-test mode, which gets
        // its data from the file alone.
        PREDICTION fresh(nullptr, false, true);
        ASSERT_TRUE(fresh.load_snapshot_from_json("racad_snapshot_iter1.json"));
        ASSERT_EQ(fresh.m_wc_slack_per_sct.size(), written.size());
        for (size_t s = 0; s < written.size(); ++s) {
            EXPECT_EQ(fresh.m_wc_slack_per_sct[s].m_slack, written[s].m_slack);
            EXPECT_EQ(fresh.m_wc_slack_per_sct[s].m_relationship, written[s].m_relationship);
            EXPECT_TRUE(fresh.m_wc_slack_per_sct.is_ct_enabled(s));
        }
        msg_clear_records();
        EXPECT_TRUE(fresh.utest_compute_clock_skews_from_constraint_graph());
        EXPECT_TRUE(rtm_logged_containing("--- [GOOD]"));
        EXPECT_FALSE(rtm_logged_containing("--- [BAD]"));
        fresh.delete_racad_constraint_graph();
    }

    // A starting slack no solve reaches: its final target falls below it.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(std::ifstream("racad_snapshot_iter1.json"));
    for (auto& element : doc["wc_slack_per_sct"]) element["abs_slack"] = 100000.0;
    std::ofstream("high.json") << doc.dump();
    {
        PREDICTION fresh(nullptr, false, true);
        ASSERT_TRUE(fresh.load_snapshot_from_json("high.json"));
        msg_clear_records();
        EXPECT_FALSE(fresh.utest_compute_clock_skews_from_constraint_graph());
        EXPECT_TRUE(rtm_logged_containing("--- [BAD]"));
        fresh.delete_racad_constraint_graph();
    }
    // Restores the live graph the loads replaced as the edges' owner.
    CG::EDGE_TDB_CG::s_tdb_cg = m_p->m_racad_constraint_graph.get();
}

// Each damaged file is loaded into a new object. The message must name the file and the cause, and
// the object must be left as constructed: no graph, no slacks and no transfers.
TEST_F(RtmRacadFlow, BadSnapshotNamesFileAndKeyAndChangesNothing)
{
    open();
    m_p->perform_retiming_prediction();
    m_p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
    ASSERT_TRUE(m_p->snapshot_to_json_file(true));
    const nlohmann::ordered_json good = nlohmann::ordered_json::parse(std::ifstream("debug_dump.json"));

    struct CASE
    {
        const char* name;
        // An empty function means the case does not start from the good document. The file is then
        // either filled with broken text or, for "missing.json", not created.
        std::function<void(nlohmann::ordered_json&)> edit;
        const char* text;  // in the message besides the file name
    };
    const std::vector<CASE> cases = {
        {"no_slacks.json", [](nlohmann::ordered_json& d) { d.erase("wc_slack_per_sct"); }, "wc_slack_per_sct"},
        {"no_graph.json", [](nlohmann::ordered_json& d) { d.erase("racad_cg"); }, "racad_cg"},
        {"sct_range.json", [](nlohmann::ordered_json& d) { d["wc_slack_per_sct"][0]["sct"] = 99.0; }, "\"sct\""},
        {"sct_type.json", [](nlohmann::ordered_json& d) { d["wc_slack_per_sct"][0]["req"] = "x"; }, "Bad cast"},
        {"not_json.json", nullptr, "not_json.json"},
        {"missing.json", nullptr, "cannot be read"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.edit) {
            nlohmann::ordered_json doc = good;
            c.edit(doc);
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before the load reads it.
            std::ofstream(c.name) << doc.dump();
        } else if (std::string(c.name) == "not_json.json") {
            std::ofstream(c.name) << "{ nope";
        }
        PREDICTION fresh(nullptr, false, true);
        // Stays empty if nothing is thrown, so both searches below fail and a load that wrongly
        // succeeds is noticed.
        std::string what;
        try {
            fresh.load_snapshot_from_json(c.name);
        } catch (const json::Exception& e) {
            what = e.what();
        }
        EXPECT_NE(what.find(c.name), std::string::npos) << what;
        EXPECT_NE(what.find(c.text), std::string::npos) << what;
        EXPECT_EQ(fresh.m_racad_constraint_graph, nullptr);
        EXPECT_EQ(fresh.m_wc_slack_per_sct.size(), 0u);
        EXPECT_EQ(fresh.get_racad_timing_analysis().get_domain_mgr().get_num_superct(), 0u);
    }
    // Loading a good snapshot moves this static pointer to the loaded graph. Here it must still
    // name the live one, so the failed loads stopped before changing it.
    EXPECT_EQ(CG::EDGE_TDB_CG::s_tdb_cg, m_p->m_racad_constraint_graph.get());

    // No SCT in "domain_info".
    PREDICTION fresh(nullptr, false, true);
    nlohmann::ordered_json doc = good;
    // The domain data of a prediction that never loaded anything is well formed but has no
    // transfers. It therefore passes as JSON and must be stopped by the internal check instead of
    // an exception.
    doc["domain_info"] = PREDICTION(nullptr, false, true).get_racad_timing_analysis().get_domain_mgr().to_json();
    std::ofstream("no_sct.json") << doc.dump();
    EXPECT_EQ(internal_error_text([&] { fresh.load_snapshot_from_json("no_sct.json"); }),
              "get_domain_mgr().get_num_superct() > 0");
    // The pointer is static and shared by all graphs, so it is set back to the live graph before
    // the fixture is torn down.
    CG::EDGE_TDB_CG::s_tdb_cg = m_p->m_racad_constraint_graph.get();
}

}  // namespace
