// Host timing analysis on a netlist worked out by hand: two clocks, a false
// path, a multicycle and a path through routing hops, setup and hold, in both
// corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/sta/sta_fmax_report.h"
#include "host/tdb/tdb_corner_manager.h"

namespace {

// The fixture (slow-corner delays; the fast corner is 6/10 of them):
//
//   pinA -300/250-> leafA -20/15-> ckA1 => R1      (=> clock fan-in, 0 ps)
//                         -40/30-> ckA2 => R2
//                         -30/25-> ckA4 => R4
//   pinB -500/400-> ckB3 => R3
//
//   R1 -> h1 -> h2 -> d2 -> R2   (h1, h2 routing elements; A to A)
//   R1 -> x -> d3 -> R3          (A to B)
//   R1 -> m -> d4 -> R4          (A to A, multicycle 2 setup / 1 hold from R1 to R4)
//   R3 -> y -> d1 -> R1          (B to A, false path from clock B to clock A)
//
// clkA: 1000 ps (rise 0, fall 500); clkB: 2000 ps (rise 0, fall 1000).
// Registers: slow tco 100/80, tsu 50, th 30; fast tco 60/50, tsu 30, th 20.
class STA_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slow = nl.add_corner("slow");
        fast = nl.add_corner("fast");
        auto pin = [&](const char* n) { return nl.create_node(n, TDB_NODE_FLAG_PIN); };
        auto comb = [&](const char* n) { return nl.create_node(n, 0); };
        pinA = pin("pinA");
        pinB = pin("pinB");
        for (int i = 1; i <= 4; ++i) {
            TDB_NETLIST_CELL* cell = nl.create_cell(i, nullptr);
            auto info = std::make_unique<TDB_STA_CELL_INFO>();
            info->reg[0] = {100, 80, 50, 30};
            info->reg[1] = {60, 50, 30, 20};
            cell->set_sta_cell_info(std::move(info));
            R[i] = nl.create_node("R" + std::to_string(i), TDB_NODE_FLAG_REG, i);
        }
        TDB_NODE* leafA = comb("leafA");
        TDB_NODE* ck[5] = {nullptr, comb("ckA1"), comb("ckA2"), comb("ckB3"), comb("ckA4")};
        h1 = comb("h1");
        h2 = comb("h2");
        TDB_NODE* d2 = comb("d2");
        x = comb("x");
        TDB_NODE* d3 = comb("d3");
        TDB_NODE* m = comb("m");
        TDB_NODE* d4 = comb("d4");
        y = comb("y");
        TDB_NODE* d1 = comb("d1");
        nl.register_node_with_re_gid(h1, 0x80000010u);
        nl.register_node_with_re_gid(h2, 0x80000011u);

        const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
        edge(pinA, leafA, C, 300, 250);
        edge(leafA, ck[1], C, 20, 15);
        edge(leafA, ck[2], C, 40, 30);
        edge(leafA, ck[4], C, 30, 25);
        edge(pinB, ck[3], C, 500, 400);
        for (int i = 1; i <= 4; ++i) edge(ck[i], R[i], TDB_EDGE_FANIN_TYPE_CLOCK, 0, 0);
        // Rise and fall differ here: max takes the larger, min the smaller.
        e_r1_h1 = edge4(R[1], h1, 120, 100, 130, 110);
        edge4(h1, h2, 80, 60, 90, 70);
        edge4(h2, d2, 200, 150, 210, 160);
        edge(d2, R[2], TDB_EDGE_FANIN_TYPE_SYNCH, 0, 0);
        e_r1_x = edge(R[1], x, C, 100, 90);
        edge(x, d3, C, 150, 120);
        edge(d3, R[3], TDB_EDGE_FANIN_TYPE_SYNCH, 0, 0);
        edge(R[1], m, C, 400, 300);
        edge(m, d4, C, 500, 400);
        edge(d4, R[4], TDB_EDGE_FANIN_TYPE_SYNCH, 0, 0);
        e_r3_y = edge(R[3], y, C, 100, 80);
        edge(y, d1, C, 100, 80);
        edge(d1, R[1], TDB_EDGE_FANIN_TYPE_SYNCH, 0, 0);

        STA_CONSTRAINTS c;
        c.clocks.push_back(STA_CLOCK{"clkA", pinA->get_id(), 1000, 0, 500, 0});
        c.clocks.push_back(STA_CLOCK{"clkB", pinB->get_id(), 2000, 0, 1000, 0});
        STA_EXCEPTION fp;
        fp.kind = STA_EXCEPTION_FALSE_PATH;
        fp.from_clocks = {1};
        fp.to_clocks = {0};
        STA_EXCEPTION mc;
        mc.kind = STA_EXCEPTION_MULTICYCLE;
        mc.from_nodes = {R[1]->get_id()};
        mc.to_nodes = {R[4]->get_id()};
        mc.setup_multiplier = 2;
        mc.hold_multiplier = 1;
        c.exceptions = {fp, mc};
        engine = std::make_unique<STA_TIMER_ENGINE>(&nl, c);
        ASSERT_TRUE(engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    }

    TDB_EDGE* edge4(TDB_NODE* a, TDB_NODE* b, int max_rise, int min_rise, int max_fall, int min_fall,
                    TDB_EDGE_FANIN_TYPE t = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)
    {
        TDB_EDGE* e = nl.create_edge_internal(a, b, t);
        e->set_4_delays(max_rise, min_rise, max_fall, min_fall, slow);
        e->set_4_delays(max_rise * 6 / 10, min_rise * 6 / 10, max_fall * 6 / 10, min_fall * 6 / 10, fast);
        return e;
    }
    TDB_EDGE* edge(TDB_NODE* a, TDB_NODE* b, TDB_EDGE_FANIN_TYPE t, int dmax, int dmin)
    {
        return edge4(a, b, dmax, dmin, dmax, dmin, t);
    }

    struct REC
    {
        int src, dst;
        bool fp, mc;
        int slack, arrival, required, launch, latch;
    };
    // The node's records of one analysis.
    std::vector<REC> node_records(const TDB_NODE* node, int type, const TDB_CORNER* corner)
    {
        struct CB : STA_SLACK_CALCULATOR_CALLBACK_BASE
        {
            std::vector<REC> out;
            void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& h) override
            {
                int launch, latch;
                h.get_launch_and_latch_times(launch, latch, 0, false);
                out.push_back({h.get_src_clock_id(), h.get_dst_clock_id(), h.is_false_path_constraint(),
                               h.is_multicycle_constraint(), h.compute_slack(2), h.get_arrival_time(),
                               h.get_required_time(), launch, latch});
            }
        } cb;
        auto calc = engine->create_slack_calculator();
        EXPECT_TRUE(calc->set_analysis_types(static_cast<unsigned>(type), std::vector<const TDB_CORNER*>{corner}));
        calc->iterate_over_node_slacks(cb, node);
        return cb.out;
    }

    TDB_NETLIST nl;
    TDB_CORNER* slow = nullptr;
    TDB_CORNER* fast = nullptr;
    TDB_NODE* pinA = nullptr;
    TDB_NODE* pinB = nullptr;
    TDB_NODE* R[5] = {};
    TDB_NODE *h1 = nullptr, *h2 = nullptr, *x = nullptr, *y = nullptr;
    TDB_EDGE *e_r1_h1 = nullptr, *e_r1_x = nullptr, *e_r3_y = nullptr;
    std::unique_ptr<STA_TIMER_ENGINE> engine;
};

}  // namespace

TEST_F(STA_FIXTURE, ArrivalRequiredAndSlackMatchTheHandComputation)
{
    // Clock arrivals (late / early): slow R1 320/265, R2 340/280, R3 500/400,
    // R4 330/275; fast 192/159, 204/168, 300/240, 198/165. The A to A paths
    // share pinA -> leafA: its pessimism, 300 - 250 = 50 slow and 30 fast,
    // comes back (added to setup's required time, taken off hold's).
    struct CASE
    {
        const char* what;
        TDB_NODE* endpoint;
        int type;
        TDB_CORNER* corner;
        int src, dst;
        int arrival, required, launch, latch;
    };
    const CASE cases[] = {
        // R1 -> R2 through the hops: setup window 1000, hold 0.
        {"A->A setup slow", R[2], 1, slow, 0, 0, 0 + 320 + 100 + 130 + 90 + 210, 1000 + 280 - 50 + 50, 0, 1000},
        {"A->A hold slow", R[2], 2, slow, 0, 0, 0 + 265 + 80 + 100 + 60 + 150, 0 + 340 + 30 - 50, 0, 0},
        {"A->A setup fast", R[2], 1, fast, 0, 0, 192 + 60 + 78 + 54 + 126, 1000 + 168 - 30 + 30, 0, 1000},
        {"A->A hold fast", R[2], 2, fast, 0, 0, 159 + 50 + 60 + 36 + 90, 204 + 20 - 30, 0, 0},
        // R1 -> R3: launch 1000, latch 2000 for setup; hold 0 -> 0.
        {"A->B setup slow", R[3], 1, slow, 0, 1, 1000 + 320 + 100 + 100 + 150, 2000 + 400 - 50, 1000, 2000},
        {"A->B hold slow", R[3], 2, slow, 0, 1, 0 + 265 + 80 + 90 + 120, 0 + 500 + 30, 0, 0},
        {"A->B setup fast", R[3], 1, fast, 0, 1, 1000 + 192 + 60 + 60 + 90, 2000 + 240 - 30, 1000, 2000},
        {"A->B hold fast", R[3], 2, fast, 0, 1, 159 + 50 + 54 + 72, 300 + 20, 0, 0},
        // R1 -> R4, multicycle: setup latch at 2000, hold moved back to 0.
        {"A->A mc setup slow", R[4], 1, slow, 0, 0, 320 + 100 + 400 + 500, 2000 + 275 - 50 + 50, 0, 2000},
        {"A->A mc hold slow", R[4], 2, slow, 0, 0, 265 + 80 + 300 + 400, 0 + 330 + 30 - 50, 0, 0},
        {"A->A mc setup fast", R[4], 1, fast, 0, 0, 192 + 60 + 240 + 300, 2000 + 165 - 30 + 30, 0, 2000},
        {"A->A mc hold fast", R[4], 2, fast, 0, 0, 159 + 50 + 180 + 240, 198 + 20 - 30, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The endpoint's own records: the ones that end there (arrival from
        // its data input) and, for R1, also start there.
        bool found = false;
        for (const REC& r : node_records(c.endpoint, c.type, c.corner)) {
            if (r.src != c.src || r.dst != c.dst || r.arrival != c.arrival) continue;
            found = true;
            EXPECT_FALSE(r.fp);
            EXPECT_EQ(r.required, c.required);
            EXPECT_EQ(r.slack, c.type == 1 ? c.required - c.arrival : c.arrival - c.required);
            EXPECT_EQ(r.launch, c.launch);
            EXPECT_EQ(r.latch, c.latch);
        }
        EXPECT_TRUE(found);
    }
    // The multicycle record is flagged.
    bool mc = false;
    for (const REC& r : node_records(R[4], 1, slow)) mc = mc || r.mc;
    EXPECT_TRUE(mc);
}

TEST_F(STA_FIXTURE, FalsePathRecordsAreFlaggedAndUnconstrained)
{
    const std::vector<REC> recs = node_records(y, 1, slow);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].fp);
    EXPECT_EQ(recs[0].src, 1);
    EXPECT_EQ(recs[0].dst, 0);
    EXPECT_EQ(recs[0].slack, TDB_UNCONSTRAINED_SLACK);
    EXPECT_EQ(e_r3_y->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
}

// The flag of a latency-insensitive false path reaches its records, and the
// source test matches the exception's source side by node or by clock.
TEST_F(STA_FIXTURE, LatencyInsensitiveFalsePathRecordsNameTheirSources)
{
    struct CB : STA_SLACK_CALCULATOR_CALLBACK_BASE
    {
        int src_node = -1;
        std::unordered_set<int> clocks;
        int records = 0, plain = 0, from_src = 0;
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& h) override
        {
            ++records;
            plain += h.is_latency_insensitive_false_path() ? 1 : 0;
            from_src += h.is_src_node_latency_insensitive_false_path(src_node, clocks) ? 1 : 0;
        }
    };
    auto count = [&](int src_node, std::unordered_set<int> clocks) {
        CB cb;
        cb.src_node = src_node;
        cb.clocks = std::move(clocks);
        auto calc = engine->create_slack_calculator();
        EXPECT_TRUE(calc->set_analysis_types(1u, std::vector<const TDB_CORNER*>{slow}));
        calc->iterate_over_edge_slacks(cb, e_r3_y);
        return std::vector<int>{cb.records, cb.plain, cb.from_src};
    };
    // A plain false path: never latency insensitive.
    EXPECT_EQ(count(R[3]->get_id(), {1}), (std::vector<int>{1, 0, 0}));

    struct CASE
    {
        const char* what;
        std::vector<int> from_clocks;
        std::vector<int> from_nodes;
        int src_node;
        std::unordered_set<int> clocks;
        bool covered;
    };
    const CASE cases[] = {
        {"by clock", {1}, {}, 12345, {1}, true}, {"other clock", {1}, {}, 12345, {0, 7}, false},
        {"by node", {}, {3}, 3, {}, true},       {"other node", {}, {3}, 4, {1}, false},
        {"no source side", {}, {}, 4, {}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        STA_CONSTRAINTS k = engine->get_constraints();
        k.exceptions[0].latency_insensitive = true;
        k.exceptions[0].from_clocks = c.from_clocks;
        k.exceptions[0].from_nodes.clear();
        for (int r : c.from_nodes) k.exceptions[0].from_nodes.push_back(R[r]->get_id());
        k.exceptions[0].to_clocks = {0};
        engine->set_constraints(k);
        ASSERT_TRUE(engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        const int src = c.src_node < 10 ? R[c.src_node]->get_id() : c.src_node;
        EXPECT_EQ(count(src, c.clocks), (std::vector<int>{1, 1, c.covered ? 1 : 0}));
    }
}

TEST_F(STA_FIXTURE, EdgeWorstSlackPerClockFiguresAndFmax)
{
    // Worst setup slack of each edge over both corners; A to A is credited
    // leafA's pessimism (50 slow, 30 fast), A to B nothing.
    EXPECT_EQ(e_r1_h1->get_wc_slack(), (1000 + 280 - 50) - (320 + 100 + 130 + 90 + 210) + 50);  // 430
    EXPECT_EQ(e_r1_x->get_wc_slack(), (2000 + 400 - 50) - (1000 + 320 + 100 + 100 + 150));      // 680
    auto calc = engine->create_slack_calculator();
    ASSERT_TRUE(calc->set_analysis_types(1, std::vector<const TDB_CORNER*>{fast}));
    EXPECT_EQ(calc->get_slack_for_edge(e_r1_h1), (1000 + 168 - 30) - (192 + 60 + 78 + 54 + 126) + 30);
    // Clock edges carry no records.
    EXPECT_EQ(calc->get_slack_for_edge(nl.get_edge(0)), TDB_UNCONSTRAINED_SLACK);

    const int a = engine->find_analysis(1, slow);
    const int h = engine->find_analysis(2, slow);
    const std::vector<STA_CLOCK_RESULT>& setup = engine->get_clock_results(a);
    const std::vector<STA_CLOCK_RESULT>& hold = engine->get_clock_results(h);
    EXPECT_EQ(setup[0].setup_wns, 430);
    EXPECT_EQ(hold[0].hold_wns, 655 - 370 + 50);
    EXPECT_EQ(setup[1].setup_wns, 680);
    EXPECT_EQ(hold[1].hold_wns, 555 - 530);
    // clkA: the plain transfer needs 1000 - 430 = 570 ps, the multicycle one
    // (2000 - 955) / 2 = 522.5 ps; clkB has no transfer to itself.
    EXPECT_DOUBLE_EQ(setup[0].min_period, 570.0);
    EXPECT_EQ(setup[0].fmax_text, "1754.39 MHz");
    EXPECT_EQ(setup[1].fmax_text, "N/A");
    EXPECT_EQ(STA_TIMER_ENGINE::format_fmax(0.0, true), "INF");
}

TEST_F(STA_FIXTURE, ClockMinimumPeriodsOfTheCurrentCorner)
{
    sta_get_db_mgr()->set_current(&nl, engine.get());
    std::vector<CLOCK_TMIN_INFO> list;
    sta_get_clock_tmin_info(list, false, true);
    ASSERT_EQ(list.size(), 2u);
    const int a = engine->find_analysis(1, sta_get_current_tdb_corner());
    ASSERT_GE(a, 0);
    const std::vector<STA_CLOCK_RESULT>& setup = engine->get_clock_results(a);
    EXPECT_EQ(list[0].m_clock_id, 0);
    EXPECT_EQ(list[0].m_tmin, static_cast<int32_t>(std::llround(setup[0].min_period)));
    EXPECT_GE(list[0].m_restricted_tmin, list[0].m_tmin);
    // clkB has no transfer to itself: the marker passes through.
    EXPECT_EQ(list[1].m_tmin, STA_TMIN_NO_SELF_TRANSFER);
    EXPECT_EQ(list[1].m_restricted_tmin, STA_TMIN_NO_SELF_TRANSFER);
    // Appended, in clock order.
    sta_get_clock_tmin_info(list, false, true);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].m_tmin, list[0].m_tmin);
    sta_get_db_mgr()->set_current(nullptr, nullptr);
}

TEST_F(STA_FIXTURE, ClockQueriesAndCalculatorAvailability)
{
    sta_get_db_mgr()->set_current(&nl, engine.get());
    std::vector<int> ids;
    EXPECT_TRUE(STA_TDC_CLOCK_INTERFACE::has_a_clock(pinA, &ids));
    EXPECT_EQ(ids, std::vector<int>({0}));
    EXPECT_TRUE(STA_TDC_CLOCK_INTERFACE::has_a_clock(nl.get_node(R[4]->get_id() + 1), nullptr));  // leafA
    EXPECT_FALSE(STA_TDC_CLOCK_INTERFACE::has_a_clock(h1, nullptr));
    EXPECT_FALSE(STA_TDC_CLOCK_INTERFACE::has_a_clock(R[1], nullptr));
    EXPECT_EQ(tdc_get_clock_util()->get_clock_ids(R[3]), std::vector<int>({1}));
    EXPECT_EQ(tdc_get_clock_util()->get_self_transfer_requirement(1), 2000);

    // Several threads read one calculator at once.
    auto calc = sta_get_db_mgr()->create_slack_calculator();
    ASSERT_TRUE(calc->set_analysis_types(3, std::vector<const TDB_CORNER*>{slow, fast}));
    std::vector<int> results(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                results[static_cast<size_t>(t)] =
                    calc->get_slack_for_edge(e_r1_h1) + (STA_TDC_CLOCK_INTERFACE::has_a_clock(pinB, nullptr) ? 1 : 0);
        });
    for (std::thread& t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, 201 + 1);  // the worst: fast hold, 395 - 224 + 30
    sta_get_db_mgr()->set_current(nullptr, nullptr);

    // Hold only: a setup calculator finds nothing.
    ASSERT_TRUE(engine->perform_analysis(STA_ANALYSIS_HOLD));
    auto setup_calc = engine->create_slack_calculator();
    EXPECT_FALSE(setup_calc->set_analysis_types(1, std::vector<const TDB_CORNER*>{slow}));
    EXPECT_TRUE(setup_calc->get_available_analyses().empty());
    engine->set_fail_next("requested failure");
    EXPECT_FALSE(engine->perform_analysis(3));
    EXPECT_EQ(engine->get_error_text(), "requested failure");
}

TEST_F(STA_FIXTURE, CalculatorSelectsAnalysesByTimingModel)
{
    TDB_CORNER_MANAGER* corners = nl.get_corner_manager();
    const TDB_TIMING_MODEL slow_model = corners->get_model_for_corner(slow);
    const TDB_TIMING_MODEL fast_model = corners->get_model_for_corner(fast);
    auto by_corner = engine->create_slack_calculator();
    ASSERT_TRUE(by_corner->set_analysis_types(3, std::vector<const TDB_CORNER*>{fast, slow}));
    auto by_model = engine->create_slack_calculator();
    ASSERT_TRUE(by_model->set_analysis_types(3, std::vector<TDB_TIMING_MODEL>{fast_model, slow_model}));
    EXPECT_EQ(by_model->get_available_analyses(), by_corner->get_available_analyses());
    EXPECT_EQ(by_model->get_slack_for_edge(e_r1_h1), by_corner->get_slack_for_edge(e_r1_h1));

    // A model that is not loaded is left out.
    corners->erase_corner(fast_model);
    ASSERT_TRUE(by_model->set_analysis_types(1, std::vector<TDB_TIMING_MODEL>{fast_model, slow_model}));
    EXPECT_EQ(by_model->get_available_analyses(), std::vector<int>{engine->find_analysis(1, slow)});
    EXPECT_FALSE(by_model->set_analysis_types(1, std::vector<TDB_TIMING_MODEL>{fast_model}));
    EXPECT_TRUE(by_model->get_error_text().empty());
}

// A path whose delays add up past 32 bits is still far too slow for setup
// and far inside hold: the sums do not wrap round.
TEST(HostSta, PathSumsPastThirtyTwoBitsDoNotWrap)
{
    TDB_NETLIST nl;
    TDB_CORNER* corner = nl.add_corner("slow");
    TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
    TDB_NODE* r[2];
    for (int i = 0; i < 2; ++i) {
        TDB_NETLIST_CELL* cell = nl.create_cell(i + 1, nullptr);
        auto info = std::make_unique<TDB_STA_CELL_INFO>();
        info->reg[0] = {100, 80, 50, 30};
        cell->set_sta_cell_info(std::move(info));
        r[i] = nl.create_node("r" + std::to_string(i), TDB_NODE_FLAG_REG, i + 1);
        nl.create_edge_internal(clk, r[i], TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(0, 0, 0, 0, corner);
    }
    TDB_NODE* at = r[0];
    for (int k = 0; k < 3; ++k) {
        TDB_NODE* next = nl.create_node("c" + std::to_string(k), 0);
        nl.create_edge_internal(at, next, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)
            ->set_4_delays(1000000000, 1000000000, 1000000000, 1000000000, corner);
        at = next;
    }
    nl.create_edge_internal(at, r[1], TDB_EDGE_FANIN_TYPE_SYNCH)->set_4_delays(0, 0, 0, 0, corner);
    STA_CONSTRAINTS c;
    c.clocks.push_back(STA_CLOCK{"clk", clk->get_id(), 10000, 0, 5000, 0});
    STA_TIMER_ENGINE engine(&nl, c);
    ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    EXPECT_LT(engine.get_clock_results(engine.find_analysis(1, corner))[0].setup_wns, -100000000);
    EXPECT_GT(engine.get_clock_results(engine.find_analysis(2, corner))[0].hold_wns, 100000000);
}

TEST(HostSta, CombinationalLoopsAreCutDeterministically)
{
    // r -> a -> b -> c -> a (loop), c -> r2.
    TDB_NETLIST nl;
    nl.add_corner("slow");
    TDB_NODE* r = nl.create_node("r", TDB_NODE_FLAG_REG);
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    TDB_NODE* c = nl.create_node("c", 0);
    TDB_NODE* r2 = nl.create_node("r2", TDB_NODE_FLAG_REG);
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    nl.create_edge_internal(r, a, C);
    nl.create_edge_internal(a, b, C);
    nl.create_edge_internal(b, c, C);
    TDB_EDGE* back = nl.create_edge_internal(c, a, C);
    nl.create_edge_internal(c, r2, TDB_EDGE_FANIN_TYPE_SYNCH);
    EXPECT_EQ(sta_break_combinational_loops(&nl, TDB_EDGE_FLAG_CUT), std::vector<int>({back->get_id()}));
    EXPECT_TRUE(back->get_flags() & TDB_EDGE_FLAG_CUT);
    EXPECT_TRUE(sta_break_combinational_loops(&nl, TDB_EDGE_FLAG_CUT).empty());
    STA_TIMER_ENGINE engine(&nl, STA_CONSTRAINTS{});
    EXPECT_TRUE(engine.perform_analysis(3));
}

TEST(HostSta, LoopBreakerWalksFanOutListsFromEveryNodeInIdOrder)
{
    // a <-> b <-> c -> d, d -> c already cut, d -> p and p -> c through the
    // pin p, b -> x with x deleted. Fan-out lists run newest edge first. The
    // walk starts at each node in id order, keepers included, and never
    // enters a keeper; which of a and p comes first decides the cuts.
    struct CASE
    {
        bool pin_first;
        std::vector<std::string> cuts;
    };
    const std::vector<CASE> cases = {
        {false, {"c>b", "b>a"}},
        {true, {"b>c", "a>b"}},
    };
    for (const CASE& cs : cases) {
        SCOPED_TRACE(cs.pin_first);
        TDB_NETLIST nl;
        nl.add_corner("slow");
        std::map<std::string, TDB_NODE*> node;
        for (const char* name : {"a", "p"}) {
            const std::string n = cs.pin_first ? (std::string(name) == "a" ? "p" : "a") : name;
            node[n] = nl.create_node(n, n == "p" ? TDB_NODE_FLAG_PIN : 0);
        }
        for (const char* n : {"b", "c", "x", "d"}) node[n] = nl.create_node(n, 0);
        std::map<std::string, TDB_EDGE*> edge;
        for (const char* e : {"a>b", "b>a", "p>c", "c>b", "b>c", "c>d", "d>c", "d>p", "b>x"})
            edge[e] = nl.create_edge_internal(node[std::string(1, e[0])], node[std::string(1, e[2])],
                                              TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        edge["d>c"]->add_flags(TDB_EDGE_FLAG_CUT);
        nl.delete_node(node["x"]);
        edge.erase("b>x");

        std::vector<int> expected;
        for (const std::string& c : cs.cuts) expected.push_back(edge[c]->get_id());
        EXPECT_EQ(sta_break_combinational_loops(&nl, TDB_EDGE_FLAG_CUT_BY_STA), expected);
        for (const auto& e : edge) {
            const bool cut = std::find(cs.cuts.begin(), cs.cuts.end(), e.first) != cs.cuts.end();
            EXPECT_EQ((e.second->get_flags() & TDB_EDGE_FLAG_CUT_BY_STA) != 0, cut) << e.first;
        }
        EXPECT_TRUE(sta_break_combinational_loops(&nl, TDB_EDGE_FLAG_CUT_BY_STA).empty());
    }
}

TEST(HostSta, LoopBreakerOnALongChainCutsOnlyTheLoopEdge)
{
    // p -> n0 -> ... -> n(k-1) -> r, and in one case n(k-1) -> n(k/2): a
    // chain over many store pages, with or without one loop.
    const int k = 40000;
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        TDB_NETLIST nl;
        nl.add_corner("slow");
        TDB_NODE* at = nl.create_node("p", TDB_NODE_FLAG_PIN);
        std::vector<TDB_NODE*> chain;
        for (int i = 0; i < k; ++i) {
            chain.push_back(nl.create_node("n" + std::to_string(i), 0));
            nl.create_edge_internal(at, chain.back(), C);
            at = chain.back();
        }
        nl.create_edge_internal(at, nl.create_node("r", TDB_NODE_FLAG_REG), TDB_EDGE_FANIN_TYPE_SYNCH);
        std::vector<int> expected;
        if (loop) expected.push_back(nl.create_edge_internal(at, chain[k / 2], C)->get_id());
        EXPECT_EQ(sta_break_combinational_loops(&nl, TDB_EDGE_FLAG_CUT), expected);
        EXPECT_TRUE(sta_break_combinational_loops(&nl, TDB_EDGE_FLAG_CUT).empty());
    }
}

TEST(HostSta, EdgeDelaysKeepTheirFullValueWhateverTheirSize)
{
    // clk -> r1, r2 (clock fan-ins, 0 ps); r1 -> a -> r2 with the delays of
    // the table, around the 16-bit limits, a -> r2 also through a long chain
    // of 0 ps edges (the delays are read in ranges). Setup slack is period -
    // max path, hold slack the min path.
    struct CASE
    {
        int max1, min1, max2, min2;
    };
    const std::vector<CASE> cases = {
        {100, 80, 200, 150},
        {32767, 32767, 1, 1},
        {32768, 32768, 40000, 5},
        {70000, -40000, 0, 0},
    };
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (const CASE& cs : cases)
        for (const int chain : {0, 40000}) {
            SCOPED_TRACE(cs.max1);
            SCOPED_TRACE(chain);
            TDB_NETLIST nl;
            TDB_CORNER* slow = nl.add_corner("slow");
            TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
            TDB_NODE* r1 = nl.create_node("r1", TDB_NODE_FLAG_REG);
            TDB_NODE* a = nl.create_node("a", 0);
            TDB_NODE* r2 = nl.create_node("r2", TDB_NODE_FLAG_REG);
            for (TDB_NODE* r : {r1, r2})
                nl.create_edge_internal(clk, r, TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(0, 0, 0, 0, slow);
            TDB_EDGE* e1 = nl.create_edge_internal(r1, a, C);
            e1->set_4_delays(cs.max1, cs.min1, cs.max1, cs.min1, slow);
            TDB_NODE* last = a;
            for (int i = 0; i < chain; ++i) {
                TDB_NODE* next = nl.create_node("c" + std::to_string(i), 0);
                nl.create_edge_internal(last, next, C)->set_4_delays(0, 0, 0, 0, slow);
                last = next;
            }
            TDB_EDGE* e2 = nl.create_edge_internal(last, r2, TDB_EDGE_FANIN_TYPE_SYNCH);
            e2->set_4_delays(cs.max2, cs.min2, cs.max2, cs.min2, slow);
            STA_CONSTRAINTS sc;
            sc.clocks = {STA_CLOCK{"clk", clk->get_id(), 200000, 0, 100000, 0}};
            STA_TIMER_ENGINE engine(&nl, sc);
            ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
            EXPECT_EQ(e1->get_wc_slack(), 200000 - cs.max1 - cs.max2);
            auto calc = engine.create_slack_calculator();
            ASSERT_TRUE(calc->set_analysis_types(STA_ANALYSIS_HOLD, std::vector<const TDB_CORNER*>{slow}));
            EXPECT_EQ(calc->get_slack_for_edge(e2), cs.min1 + cs.min2);
            EXPECT_EQ(calc->get_slack_for_node(a), cs.min1 + cs.min2);
        }
}

TEST(HostSta, RecordsKeepTheirFullValueWhateverTheirSize)
{
    // clk -> r1, r2, r3 (clock fan-ins, 0 ps); r1 -> a -> r2 and r1 -> b ->
    // r3, delays da and db on the first edges, period p. Setup slack is
    // p - d, hold slack d; values around the 16-bit limits, in either path,
    // so that some records of an array fit and others do not. With
    // false_b, r1 -> r3 is a false path (required time p, no slack).
    struct CASE
    {
        int p, da, db;
        bool false_b;
    };
    const std::vector<CASE> cases = {
        {10000, 100, 200, false},  {32865, 100, 0, false},      {32865, 0, 100, false},
        {32866, 100, 99, false},   {1000, 33768, 33769, false}, {1000, 33769, 33768, false},
        {50000, 40000, 10, false}, {40000, 100, 100, true},     {1000, 100, 40000, true},
    };
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (const CASE& cs : cases) {
        SCOPED_TRACE(std::to_string(cs.p) + " " + std::to_string(cs.da) + " " + std::to_string(cs.db));
        TDB_NETLIST nl;
        TDB_CORNER* slow = nl.add_corner("slow");
        TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
        TDB_NODE* r[3];
        for (int i = 0; i < 3; ++i) {
            r[i] = nl.create_node("r" + std::to_string(i + 1), TDB_NODE_FLAG_REG);
            nl.create_edge_internal(clk, r[i], TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(0, 0, 0, 0, slow);
        }
        TDB_NODE* a = nl.create_node("a", 0);
        TDB_NODE* b = nl.create_node("b", 0);
        TDB_EDGE* ea = nl.create_edge_internal(r[0], a, C);
        ea->set_4_delays(cs.da, cs.da, cs.da, cs.da, slow);
        TDB_EDGE* eb = nl.create_edge_internal(r[0], b, C);
        eb->set_4_delays(cs.db, cs.db, cs.db, cs.db, slow);
        TDB_EDGE* ea2 = nl.create_edge_internal(a, r[1], TDB_EDGE_FANIN_TYPE_SYNCH);
        TDB_EDGE* eb2 = nl.create_edge_internal(b, r[2], TDB_EDGE_FANIN_TYPE_SYNCH);
        for (TDB_EDGE* e : {ea2, eb2}) e->set_4_delays(0, 0, 0, 0, slow);
        STA_CONSTRAINTS sc;
        sc.clocks = {STA_CLOCK{"clk", clk->get_id(), cs.p, 0, cs.p / 2, 0}};
        if (cs.false_b) {
            STA_EXCEPTION fp;
            fp.to_nodes = {r[2]->get_id()};
            sc.exceptions = {fp};
        }
        STA_TIMER_ENGINE engine(&nl, sc);
        ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        EXPECT_EQ(ea->get_wc_slack(), cs.p - cs.da);
        EXPECT_EQ(eb2->get_wc_slack(), cs.false_b ? TDB_UNCONSTRAINED_SLACK : cs.p - cs.db);
        for (int type : {STA_ANALYSIS_SETUP, STA_ANALYSIS_HOLD}) {
            SCOPED_TRACE(type);
            const bool hold = type == STA_ANALYSIS_HOLD;
            auto calc = engine.create_slack_calculator();
            ASSERT_TRUE(calc->set_analysis_types(static_cast<unsigned>(type), std::vector<const TDB_CORNER*>{slow}));
            struct PATH
            {
                TDB_NODE* node;
                std::vector<TDB_EDGE*> edges;
                int d;
                bool false_path;
            };
            for (const PATH& path : {PATH{a, {ea, ea2}, cs.da, false}, PATH{b, {eb, eb2}, cs.db, cs.false_b}}) {
                const int slack = path.false_path ? TDB_UNCONSTRAINED_SLACK : hold ? path.d : cs.p - path.d;
                for (TDB_EDGE* e : path.edges) EXPECT_EQ(calc->get_slack_for_edge(e), slack);
                EXPECT_EQ(calc->get_slack_for_node(path.node), slack);
                struct CB : STA_SLACK_CALCULATOR_CALLBACK_BASE
                {
                    std::vector<std::vector<int>> out;
                    void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& h) override
                    {
                        out.push_back({h.compute_slack(2), h.get_arrival_time(), h.get_required_time()});
                    }
                } cb;
                calc->iterate_over_node_slacks(cb, path.node);
                const std::vector<std::vector<int>> expected = {{slack, path.d, hold ? 0 : cs.p}};
                EXPECT_EQ(cb.out, expected);
            }
        }
    }
}

TEST(HostSta, NetworkClocksListEveryClockThatReachesANode)
{
    // Sources a, b, c; a and c meet at mux m, which b's buffer joins at
    // shared; a loop leads from shared back into m. The registers and the
    // data node d behind r1 are off the networks.
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    TDB_NODE* a = nl.create_node("a", TDB_NODE_FLAG_PIN);
    TDB_NODE* b = nl.create_node("b", TDB_NODE_FLAG_PIN);
    TDB_NODE* c = nl.create_node("c", TDB_NODE_FLAG_PIN);
    TDB_NODE* m = nl.create_node("m", 0);
    TDB_NODE* buf = nl.create_node("buf", 0);
    TDB_NODE* shared = nl.create_node("shared", 0);
    TDB_NODE* r1 = nl.create_node("r1", TDB_NODE_FLAG_REG);
    TDB_NODE* r2 = nl.create_node("r2", TDB_NODE_FLAG_REG);
    TDB_NODE* d = nl.create_node("d", 0);
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (auto e : {std::make_pair(a, m), std::make_pair(c, m), std::make_pair(b, buf), std::make_pair(m, shared),
                   std::make_pair(buf, shared), std::make_pair(shared, m), std::make_pair(r1, d)})
        nl.create_edge_internal(e.first, e.second, C)->set_4_delays(10, 10, 10, 10, slow);
    nl.create_edge_internal(shared, r1, TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(5, 5, 5, 5, slow);
    nl.create_edge_internal(buf, r2, TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(5, 5, 5, 5, slow);
    nl.create_edge_internal(d, r2, TDB_EDGE_FANIN_TYPE_SYNCH)->set_4_delays(5, 5, 5, 5, slow);
    STA_CONSTRAINTS sc;
    sc.clocks = {STA_CLOCK{"C2", c->get_id(), 1000, 0, 500, 0}, STA_CLOCK{"A0", a->get_id(), 1000, 0, 500, 0},
                 STA_CLOCK{"B1", b->get_id(), 2000, 0, 1000, 0}};
    STA_TIMER_ENGINE engine(&nl, sc);
    ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    const std::vector<std::pair<TDB_NODE*, std::vector<int>>> expected = {
        {a, {1}}, {b, {2}}, {c, {0}}, {m, {0, 1}}, {buf, {2}}, {shared, {0, 1, 2}}, {r1, {}}, {r2, {}}, {d, {}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.first->get_name());
        EXPECT_EQ(engine.get_network_clocks(e.first->get_id()), e.second);
        EXPECT_EQ(engine.is_node_in_clock_network(e.first->get_id()), !e.second.empty());
    }
}

TEST_F(STA_FIXTURE, EveryRunLeavesItsOwnSlacksOnTheEdgesWhoeverWroteThemBetween)
{
    // A second engine on the same netlist with a slower clock A.
    STA_CONSTRAINTS slower = engine->get_constraints();
    slower.clocks[0].period = 2000;
    slower.clocks[0].fall = 1000;
    STA_TIMER_ENGINE other(&nl, slower);
    const int mine = e_r1_h1->get_wc_slack();
    ASSERT_TRUE(other.perform_analysis(STA_ANALYSIS_SETUP));
    EXPECT_EQ(e_r1_h1->get_wc_slack(), mine + 1000);
    ASSERT_TRUE(engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    EXPECT_EQ(e_r1_h1->get_wc_slack(), mine);
    // Writes from outside, on a constrained edge and on a clock edge.
    e_r1_h1->set_wc_slack(7);
    nl.get_edge(0)->set_wc_slack(5);
    ASSERT_TRUE(engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    EXPECT_EQ(e_r1_h1->get_wc_slack(), mine);
    EXPECT_EQ(nl.get_edge(0)->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
    // Unchanged results leave the fields alone.
    const std::uint64_t writes = nl.get_wc_slack_write_count();
    ASSERT_TRUE(engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    EXPECT_EQ(nl.get_wc_slack_write_count(), writes);
}

TEST_F(STA_FIXTURE, DelayOnlyEditsReachTheNextFullAnalysis)
{
    // clkA's setup WNS is R1 -> R2 through the hops in the slow corner: 380,
    // and leafA's pessimism of 50 back.
    auto wns = [&] {
        EXPECT_TRUE(engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        return engine->get_clock_results(engine->find_analysis(1, slow))[0].setup_wns;
    };
    ASSERT_EQ(wns(), 430);
    TDB_EDGE* h1_h2 = nl.find_edge(h1, h2);
    TDB_EDGE* ck_r2 = nullptr;  // the clock fan-in path of R2: leafA -> ckA2
    for (TDB_EDGE_ITER it = R[2]->begin_clock_edges(); it.m_edge_id != -1; ++it)
        ck_r2 = nl.get_edge((*it)->get_src_node()->fanin_edges().head());
    ASSERT_NE(ck_r2, nullptr);
    struct CASE
    {
        const char* what;
        std::function<void()> edit;
        int wns;
    };
    const CASE cases[] = {
        // Max delays 130 -> 230.
        {"set_4_delays", [&] { e_r1_h1->set_4_delays(220, 100, 230, 110, slow); }, 330},
        // 90 -> 130 on both transitions.
        {"set_or_add_delay", [&] { h1_h2->set_or_add_delay(40, TDB_MAX, TDB_DELAY_EDGE_BOTH, true, slow); }, 290},
        // The early clock arrival at R2, 280 -> 340, moves the requirement
        // (below leafA: the credit stays 50).
        {"clock path delay", [&] { ck_r2->set_4_delays(100, 90, 100, 90, slow); }, 350},
        // Setup time of R2's cell 50 -> 75.
        {"register timing",
         [&] {
             auto info = std::make_unique<TDB_STA_CELL_INFO>(*nl.get_cell_from_atom_id(2)->get_sta_cell_info());
             info->reg[0].tsu = 75;
             nl.get_cell_from_atom_id(2)->set_sta_cell_info(std::move(info));
         },
         325},
        {"micro delay", [&] { R[2]->set_micro_delay(TDB_MICRO_TSU, 5, slow); }, 325},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t edits = nl.get_edit_count(), delay_edits = nl.get_delay_edit_count();
        c.edit();
        EXPECT_EQ(nl.get_edit_count(), edits);
        EXPECT_GT(nl.get_delay_edit_count(), delay_edits);
        EXPECT_EQ(wns(), c.wns);
    }
    // Hold follows too: R1 -> R2 early launch 265 + 80 + 100 + 60 + 150
    // against the late capture, now 300 + 100, plus th 30, less the credit.
    EXPECT_EQ(engine->get_clock_results(engine->find_analysis(2, slow))[0].hold_wns,
              (265 + 80 + 100 + 60 + 150) - (300 + 100 + 30) + 50);
    // A clock path that turns negative with its delay edit: R2 captures on
    // the falling edge at 500, early clock 250 + 90, arrival 320 + 100 + 230
    // + 130 + 210; launch and capture take different edges: no credit.
    ck_r2->set_unateness(CDB_UNATENESS_NEG);
    ck_r2->set_4_delays(100, 90, 100, 90, slow);
    EXPECT_EQ(wns(), (500 + 250 + 90 - 75) - (320 + 100 + 230 + 130 + 210));
}

// External delays at the pins: in -> a -> R -> b -> out, clocked by clk
// (period 1000, clock late/early 100/80 at R; tco 100/80, tsu 50, th 30).
// The input has 200 max / 50 min, the output 300 max / 100 min; the pin u
// (also into a) has none and stays unconstrained; the output o2 has only a
// maximum, so hold does not time it.
// Large enough for the timing graph's passes to split across workers (over
// 16384 nodes, three corners analysed at once), with a combinational loop
// and without: the same cuts, node positions, edge slacks, node slacks,
// every record of every analysis and clock results on one thread and on
// four, in a graph's first run, in the run after a delay-only edit and in
// an incremental update after a new node (with its affected keepers).
TEST(HostSta, AnalysesAreTheSameOnOneThreadAndOnMany)
{
    constexpr int l_regs = 2000, l_comb = 40000;
    auto analyses = [&](bool with_loop) {
        TDB_NETLIST nl;
        const TDB_CORNER* corners[3] = {nl.add_corner("slow"), nl.add_corner("fast"), nl.add_corner("mid")};
        TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
        std::vector<TDB_NODE*> regs, comb;
        std::vector<TDB_EDGE*> edges;
        unsigned int seed = 12345;
        auto next = [&seed](unsigned int bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        auto delays = [&](TDB_EDGE* e, int scale) {
            const int d = 10 + static_cast<int>(next(90)) * scale;
            for (int c = 0; c < 3; ++c) e->set_4_delays(d * (c + 2), d * (c + 1), d * (c + 3), d, corners[c]);
        };
        for (int i = 0; i < l_regs; ++i) {
            TDB_NETLIST_CELL* cell = nl.create_cell(i + 1, nullptr);
            auto info = std::make_unique<TDB_STA_CELL_INFO>();
            for (int c = 0; c < 3; ++c) info->reg[static_cast<size_t>(c)] = {100, 80, 50, 30};
            cell->set_sta_cell_info(std::move(info));
            regs.push_back(nl.create_node("r" + std::to_string(i), TDB_NODE_FLAG_REG, i + 1));
            delays(nl.create_edge_internal(clk, regs.back(), TDB_EDGE_FANIN_TYPE_CLOCK), 0);
        }
        const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
        for (int i = 0; i < l_comb; ++i) {
            comb.push_back(nl.create_node("c" + std::to_string(i), 0));
            // From a register or an earlier node, now and then from far back.
            TDB_NODE* from = i < 4 || next(8) == 0 ? regs[next(l_regs)] : comb[static_cast<size_t>(i - 1 - next(4))];
            edges.push_back(nl.create_edge_internal(from, comb.back(), C));
            delays(edges.back(), 1);
            if (i > 100 && next(3) == 0) {
                edges.push_back(nl.create_edge_internal(comb[next(static_cast<unsigned int>(i))], comb.back(), C));
                delays(edges.back(), 1);
            }
        }
        for (int i = 0; i < l_regs; ++i)
            delays(nl.create_edge_internal(comb[next(l_comb)], regs[static_cast<size_t>(i)], TDB_EDGE_FANIN_TYPE_SYNCH),
                   1);
        if (with_loop) delays(nl.create_edge_internal(comb[l_comb - 1], comb[l_comb / 2], C), 1);
        STA_CONSTRAINTS cons;
        cons.clocks.push_back(STA_CLOCK{"clk", clk->get_id(), 2000, 0, 1000, 0});
        STA_TIMER_ENGINE engine(&nl, cons);
        std::vector<long long> out;
        for (int run = 0; run < 3; ++run) {
            if (run == 1) {
                for (size_t k = 0; k < edges.size(); k += 7) delays(edges[k], 2);
                nl.count_delay_edit();
            }
            if (run < 2) {
                EXPECT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
            } else {
                TDB_NODE* extra = nl.create_node("extra", 0);
                delays(nl.create_edge_internal(comb[l_comb / 3], extra, C), 3);
                delays(nl.create_edge_internal(extra, regs[7], TDB_EDGE_FANIN_TYPE_SYNCH), 3);
                engine.incremental_update_netlist();
                EXPECT_TRUE(engine.incremental_update_slacks());
                const STA_TIMER_ENGINE::AFFECTED_NODES lists[2] = {
                    engine.get_endpoints_affected_by_last_incremental_update(),
                    engine.get_startpoints_affected_by_last_incremental_update()};
                for (const STA_TIMER_ENGINE::AFFECTED_NODES& list : lists) {
                    out.push_back(static_cast<long long>(list.size()));
                    out.insert(out.end(), list.begin(), list.end());
                }
            }
            for (int a = 0; a < engine.get_num_analyses(); ++a) {
                auto record = [&](const STA_SUB_DOMAIN& sd, int slack, int arrival, int required) {
                    out.insert(out.end(), {sd.src_clock, sd.dst_clock, sd.requirement, slack, arrival, required});
                };
                for (int id = 0; id < nl.get_edge_count(); ++id) engine.for_each_edge_record(a, id, record);
                for (int id = 0; id < nl.get_node_count(); ++id) engine.for_each_node_record(a, id, record);
            }
            for (int id = 0; id < nl.get_edge_count(); ++id) {
                const TDB_EDGE* e = nl.get_edge(id);
                out.push_back(e->get_wc_slack());
                out.push_back(e->is_cut() ? 1 : 0);
            }
            // The nodes' positions: the topological order of the graph.
            const STA_TIMER_ENGINE::ANALYSIS& first = engine.get_analysis(0);
            for (int id = 0; id < nl.get_node_count(); ++id) out.push_back(first.position_of(id));
            std::unique_ptr<STA_SLACK_CALCULATOR> calc = engine.create_slack_calculator();
            for (unsigned int type : {1u, 2u}) {
                calc->set_analysis_types(type, std::vector<const TDB_CORNER*>(corners, corners + 3), true);
                for (int id = 0; id < nl.get_node_count(); ++id)
                    out.push_back(calc->get_slack_for_node(nl.get_node(id)));
                for (const TDB_CORNER* corner : corners)
                    for (const STA_CLOCK_RESULT& cr :
                         engine.get_clock_results(engine.find_analysis(static_cast<int>(type), corner))) {
                        out.push_back(cr.setup_wns);
                        out.push_back(cr.hold_wns);
                    }
            }
        }
        return out;
    };
    for (bool with_loop : {false, true}) {
        SCOPED_TRACE(with_loop ? "with a loop" : "without a loop");
        std::vector<long long> result[2];
        for (int k = 0; k < 2; ++k) {
            PUT_SCOPED_PARALLEL_CLAIM claim(k == 0 ? 1 : 4, 0, false);
            result[k] = analyses(with_loop);
        }
        EXPECT_GT(result[0].size(), 200000u);
        EXPECT_TRUE(result[0] == result[1]);
    }
}

// Two clocks through one wide clock tree (nodes with several fan-ins, of
// every unateness, many reached from both sources) to registers with one or
// two clock edges: each register's clock arrivals, per corner, are the
// latest and earliest sums along the tree's paths, per clock and polarity,
// on one thread and on three.
TEST(HostSta, ClockArrivalsThroughAWideTreeFollowEveryPathOnAnyWorkers)
{
    constexpr int l_tree = 6000, l_regs = 1500, l_corners = 2;
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        const PUT_SCOPED_PARALLEL_CLAIM claim(workers, 0, false);
        TDB_NETLIST nl;
        const TDB_CORNER* corners[l_corners] = {nl.add_corner("slow"), nl.add_corner("fast")};
        unsigned int seed = 777;
        auto next = [&seed](unsigned int bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        // Expected arrivals per corner, clock, node and polarity (live when
        // late >= 0).
        struct ARRIVAL
        {
            int late = -1, early = 0;
        };
        std::vector<ARRIVAL> at[l_corners][2][2];
        std::vector<TDB_NODE*> nodes;
        auto connect = [&](TDB_NODE* u, TDB_NODE* v, TDB_EDGE_FANIN_TYPE t, CDB_UNATENESS_ENUM un) {
            TDB_EDGE* e = nl.create_edge_internal(u, v, t);
            e->set_unateness(un);
            const int d = 5 + static_cast<int>(next(40));
            for (int c = 0; c < l_corners; ++c)
                e->set_4_delays(d * (c + 2), d * (c + 1), d * (c + 2), d * (c + 1), corners[c]);
            return d;
        };
        // Arrivals at v (index to) through an arc from index from with delay d.
        auto relax = [&](size_t from, size_t to, int d, CDB_UNATENESS_ENUM un) {
            for (int c = 0; c < l_corners; ++c)
                for (int k = 0; k < 2; ++k)
                    for (int p = 0; p < 2; ++p) {
                        const ARRIVAL a = at[c][k][p][from];
                        if (a.late < 0) continue;
                        for (int q = 0; q < 2; ++q) {
                            if (un != CDB_UNATENESS_NON && (un == CDB_UNATENESS_NEG) == (q == p)) continue;
                            ARRIVAL& b = at[c][k][q][to];
                            const int late = a.late + d * (c + 2), early = a.early + d * (c + 1);
                            b = b.late < 0 ? ARRIVAL{late, early}
                                           : ARRIVAL{std::max(b.late, late), std::min(b.early, early)};
                        }
                    }
        };
        for (auto& corner : at)
            for (auto& clock : corner)
                for (auto& polarity : clock) polarity.assign(l_tree + 2, ARRIVAL{});
        TDB_NODE* pins[2] = {nl.create_node("clkA", TDB_NODE_FLAG_PIN), nl.create_node("clkB", TDB_NODE_FLAG_PIN)};
        for (int c = 0; c < l_corners; ++c)
            for (int k = 0; k < 2; ++k) at[c][k][0][static_cast<size_t>(k)] = ARRIVAL{0, 0};
        const CDB_UNATENESS_ENUM kinds[] = {CDB_UNATENESS_POS, CDB_UNATENESS_POS, CDB_UNATENESS_NEG, CDB_UNATENESS_NON};
        // Index 0 and 1: the pins; tree node i at index i + 2.
        for (int i = 0; i < l_tree; ++i) {
            nodes.push_back(nl.create_node("t" + std::to_string(i), 0));
            const size_t to = static_cast<size_t>(i) + 2;
            const int fanins = 1 + (next(3) == 0 ? 1 : 0) + (next(9) == 0 ? 1 : 0);
            for (int f = 0; f < fanins; ++f) {
                const size_t from =
                    i < 2 || (f == 0 && next(500) == 0)
                        ? next(2)
                        : to - 1 - next(std::min(static_cast<unsigned int>(i), next(10) == 0 ? 3000u : 20u));
                const CDB_UNATENESS_ENUM un = kinds[next(4)];
                TDB_NODE* u = from < 2 ? pins[from] : nodes[from - 2];
                relax(from, to, connect(u, nodes.back(), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, un), un);
            }
        }
        // Per register the expected entries, by clock then polarity.
        std::vector<std::map<int, STA_REG_CLOCK>> expected[l_corners];
        std::vector<TDB_NODE*> regs;
        for (int r = 0; r < l_regs; ++r) {
            regs.push_back(nl.create_node("r" + std::to_string(r), TDB_NODE_FLAG_REG));
            for (auto& e : expected) e.emplace_back();
            for (int j = 0, edges = 1 + (next(4) == 0 ? 1 : 0); j < edges; ++j) {
                const size_t from = 2 + next(l_tree);
                const CDB_UNATENESS_ENUM un = kinds[next(4)];
                const int d = connect(nodes[from - 2], regs.back(), TDB_EDGE_FANIN_TYPE_CLOCK, un);
                const size_t to = at[0][0][0].size();
                for (auto& corner : at)
                    for (auto& clock : corner)
                        for (auto& polarity : clock) polarity.push_back(ARRIVAL{});
                relax(from, to, d, un);
                for (int c = 0; c < l_corners; ++c)
                    for (int k = 0; k < 2; ++k)
                        for (int q = 0; q < 2; ++q) {
                            const ARRIVAL a = at[c][k][q][to];
                            if (a.late < 0) continue;
                            auto [it, fresh] =
                                expected[c].back().emplace(k * 2 + q, STA_REG_CLOCK{k, q == 1, a.late, a.early});
                            if (!fresh) {
                                it->second.late = std::max(it->second.late, a.late);
                                it->second.early = std::min(it->second.early, a.early);
                            }
                        }
            }
        }
        STA_CONSTRAINTS cons;
        cons.clocks = {STA_CLOCK{"A", pins[0]->get_id(), 2000, 0, 1000, 0},
                       STA_CLOCK{"B", pins[1]->get_id(), 3000, 0, 1500, 0}};
        STA_TIMER_ENGINE engine(&nl, cons);
        ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        size_t entries = 0;
        for (int c = 0; c < l_corners; ++c)
            for (size_t r = 0; r < regs.size(); ++r) {
                std::vector<std::string> want, got;
                for (const auto& [key, rc] : expected[c][r])
                    want.push_back(std::to_string(rc.clock) + (rc.inverted ? "-" : "+") + std::to_string(rc.late) +
                                   "/" + std::to_string(rc.early));
                for (const STA_REG_CLOCK& rc : engine.get_register_clocks(regs[r]->get_id(), corners[c]))
                    got.push_back(std::to_string(rc.clock) + (rc.inverted ? "-" : "+") + std::to_string(rc.late) + "/" +
                                  std::to_string(rc.early));
                EXPECT_EQ(got, want) << "register " << r << ", corner " << c;
                entries += want.size();
            }
        EXPECT_GT(entries, static_cast<size_t>(4 * l_regs));
    }
}

TEST(HostSta, IoDelaysTimeThePinPathsAgainstTheirClock)
{
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    auto pin = [&](const char* n) { return nl.create_node(n, TDB_NODE_FLAG_PIN); };
    TDB_NODE* clk = pin("clk");
    TDB_NODE* in = pin("in");
    TDB_NODE* u = pin("u");
    TDB_NODE* out = pin("out");
    TDB_NODE* o2 = pin("o2");
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    TDB_NETLIST_CELL* cell = nl.create_cell(1, nullptr);
    auto info = std::make_unique<TDB_STA_CELL_INFO>();
    info->reg[0] = {100, 80, 50, 30};
    cell->set_sta_cell_info(std::move(info));
    TDB_NODE* r = nl.create_node("R", TDB_NODE_FLAG_REG, 1);
    auto edge = [&](TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t, int dmax, int dmin) {
        TDB_EDGE* e = nl.create_edge_internal(s, d, t);
        e->set_4_delays(dmax, dmin, dmax, dmin, slow);
        return e;
    };
    edge(clk, r, TDB_EDGE_FANIN_TYPE_CLOCK, 100, 80);
    TDB_EDGE* e_in = edge(in, a, C, 300, 250);
    TDB_EDGE* e_u = edge(u, a, C, 10, 10);
    edge(a, r, TDB_EDGE_FANIN_TYPE_SYNCH, 150, 120);
    TDB_EDGE* e_out = edge(r, b, C, 200, 150);
    edge(b, out, C, 100, 90);
    edge(b, o2, C, 50, 40);

    STA_CONSTRAINTS sc;
    sc.clocks = {STA_CLOCK{"clk", clk->get_id(), 1000, 0, 500, 0}};
    sc.io_delays = {STA_IO_DELAY{in->get_id(), 0, false, true, 200, true, 50},
                    STA_IO_DELAY{out->get_id(), 0, true, true, 300, true, 100},
                    STA_IO_DELAY{o2->get_id(), 0, true, true, 300, false, 0}};
    STA_TIMER_ENGINE engine(&nl, sc);
    ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));

    struct REC
    {
        int src, dst, arrival, required, slack;
        bool operator==(const REC& o) const
        {
            return src == o.src && dst == o.dst && arrival == o.arrival && required == o.required && slack == o.slack;
        }
    };
    auto records = [&](const TDB_NODE* node, unsigned type) {
        struct CB : STA_SLACK_CALCULATOR_CALLBACK_BASE
        {
            std::vector<REC> out;
            void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& h) override
            {
                out.push_back({h.get_src_clock_id(), h.get_dst_clock_id(), h.get_arrival_time(), h.get_required_time(),
                               h.compute_slack(2)});
            }
        } cb;
        auto calc = engine.create_slack_calculator();
        EXPECT_TRUE(calc->set_analysis_types(type, std::vector<const TDB_CORNER*>{slow}));
        calc->iterate_over_node_slacks(cb, node);
        return cb.out;
    };
    // Input to R, at a: setup 200 + 300 against 1000 + 80 - 50 - 150; hold
    // 50 + 250 against 100 + 30 - 120, and at R 50 + 250 + 120 against 130.
    EXPECT_EQ(records(a, 1), (std::vector<REC>{{0, 0, 500, 880, 380}}));
    EXPECT_EQ(records(a, 2), (std::vector<REC>{{0, 0, 300, 10, 290}}));
    EXPECT_EQ(records(r, 2), (std::vector<REC>{{0, 0, 420, 130, 290}}));
    // R to out: setup 100 + 100 + 200 + 100 against 1000 - 300; hold
    // 80 + 80 + 150 + 90 against -100. o2 has setup only.
    EXPECT_EQ(records(out, 1), (std::vector<REC>{{0, 0, 500, 700, 200}}));
    EXPECT_EQ(records(out, 2), (std::vector<REC>{{0, 0, 400, -100, 500}}));
    EXPECT_EQ(records(o2, 1), (std::vector<REC>{{0, 0, 450, 700, 250}}));
    EXPECT_TRUE(records(o2, 2).empty());
    // The edges carry those slacks; the pin without a delay starts nothing.
    EXPECT_EQ(e_in->get_wc_slack(), 380);
    EXPECT_EQ(e_out->get_wc_slack(), 200);
    EXPECT_EQ(e_u->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
    EXPECT_TRUE(records(u, 1).empty());
    // The clock's figures take the pin paths in: the worst setup slack is
    // the output's.
    EXPECT_EQ(engine.get_clock_results(engine.find_analysis(1, slow)).at(0).setup_wns, 200);
    // The clock utility names the pins' clocks; a pin without delays has none.
    const STA_CLOCK_UTIL util(&engine);
    EXPECT_EQ(util.get_clock_ids(in), std::vector<int>{0});
    EXPECT_EQ(util.get_clock_ids(out), std::vector<int>{0});
    EXPECT_TRUE(util.get_clock_ids(u).empty());
}
