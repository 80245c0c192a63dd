// Records of the analysis: each edge of a node keeps its own record, parallel
// edges included, for few and for many fan-outs, in the first run and in the
// runs after it; a combinational node's record follows from its fan-outs'
// edge records whatever the grouping of the paths' starts; values at the
// borders of the 16-bit forms of delays and arrivals come out whole; the
// worst slack written to each edge is the least of its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "host/put/put.h"
#include "host/sta/sta.h"

namespace {

struct REC
{
    int slack, arrival, required;
    bool operator==(const REC& o) const { return slack == o.slack && arrival == o.arrival && required == o.required; }
};

std::vector<REC> l_node_records(const STA_TIMER_ENGINE& engine, const TDB_NODE* node, int type,
                                const TDB_CORNER* corner)
{
    struct CB : STA_SLACK_CALCULATOR_CALLBACK_BASE
    {
        std::vector<REC> out;
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& h) override
        {
            out.push_back({h.compute_slack(2), h.get_arrival_time(), h.get_required_time()});
        }
    } cb;
    auto calc = engine.create_slack_calculator();
    EXPECT_TRUE(calc->set_analysis_types(static_cast<unsigned>(type), std::vector<const TDB_CORNER*>{corner}));
    calc->iterate_over_node_slacks(cb, node);
    return cb.out;
}

int l_edge_slack(const STA_TIMER_ENGINE& engine, const TDB_EDGE* edge, int type, const TDB_CORNER* corner)
{
    auto calc = engine.create_slack_calculator();
    EXPECT_TRUE(calc->set_analysis_types(static_cast<unsigned>(type), std::vector<const TDB_CORNER*>{corner}));
    return calc->get_slack_for_edge(edge);
}

}  // namespace

TEST(StaEdgeRecords, ParallelEdgesAndManyFanoutsKeepTheirOwnRecords)
{
    // clk -> a, r0 .. r(n-1) (clock fan-ins, 0 ps); a -100-> x and a -300->
    // x; x -10i-> ri, and x -15-> r0 again; period p.
    const int p = 1000;
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (int n : {3, 12}) {
        SCOPED_TRACE(n);
        TDB_NETLIST nl;
        TDB_CORNER* slow = nl.add_corner("slow");
        TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
        TDB_NODE* a = nl.create_node("a", TDB_NODE_FLAG_REG);
        TDB_EDGE* clock_edge = nl.create_edge_internal(clk, a, TDB_EDGE_FANIN_TYPE_CLOCK);
        clock_edge->set_4_delays(0, 0, 0, 0, slow);
        TDB_NODE* x = nl.create_node("x", 0);
        auto edge = [&](TDB_NODE* u, TDB_NODE* v, TDB_EDGE_FANIN_TYPE t, int d) {
            TDB_EDGE* e = nl.create_edge_internal(u, v, t);
            e->set_4_delays(d, d, d, d, slow);
            return e;
        };
        TDB_EDGE* a1 = edge(a, x, C, 100);
        struct EXPECTED
        {
            TDB_EDGE* edge;
            int setup, hold;
        };
        std::vector<EXPECTED> expected;
        std::vector<TDB_NODE*> r;
        int required_x = p;  // setup, at x
        for (int i = 0; i < n; ++i) {
            r.push_back(nl.create_node("r" + std::to_string(i), TDB_NODE_FLAG_REG));
            nl.create_edge_internal(clk, r.back(), TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(0, 0, 0, 0, slow);
            expected.push_back({edge(x, r.back(), TDB_EDGE_FANIN_TYPE_SYNCH, 10 * i), p - 300 - 10 * i, 100 + 10 * i});
            required_x = std::min(required_x, p - 10 * i);
        }
        expected.push_back({edge(x, r[0], TDB_EDGE_FANIN_TYPE_SYNCH, 15), p - 300 - 15, 115});
        required_x = std::min(required_x, p - 15);
        TDB_EDGE* a3 = edge(a, x, C, 300);
        expected.push_back({a1, required_x - 100, 100});
        expected.push_back({a3, required_x - 300, 300});
        STA_CONSTRAINTS sc;
        sc.clocks = {STA_CLOCK{"clk", clk->get_id(), p, 0, p / 2, 0}};
        STA_TIMER_ENGINE engine(&nl, sc);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
            for (const EXPECTED& ex : expected) {
                EXPECT_EQ(l_edge_slack(engine, ex.edge, STA_ANALYSIS_SETUP, slow), ex.setup);
                EXPECT_EQ(l_edge_slack(engine, ex.edge, STA_ANALYSIS_HOLD, slow), ex.hold);
                EXPECT_EQ(ex.edge->get_wc_slack(), ex.setup);
            }
            EXPECT_EQ(l_edge_slack(engine, clock_edge, STA_ANALYSIS_SETUP, slow), TDB_UNCONSTRAINED_SLACK);
            EXPECT_EQ(clock_edge->get_wc_slack(), TDB_UNCONSTRAINED_SLACK);
        }
    }
}

TEST(StaNodeRecords, CombinationalRecordsFollowTheFanoutsWhateverTheGrouping)
{
    // clk -> a, b, c, d (clock fan-ins, 0 ps); a -da-> x, b -db-> x, x -dx->
    // c; period p. With the multicycle from a to d, a starts a group of its
    // own, and both groups meet in one sub-domain at c; the records must be
    // those without it.
    struct CASE
    {
        int da, db, dx;
    };
    const std::vector<CASE> cases = {{100, 300, 50}, {300, 100, 50}, {200, 200, 0}};
    const int p = 1000;
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (const CASE& cs : cases) {
        for (bool grouped : {false, true}) {
            SCOPED_TRACE(std::to_string(cs.da) + " " + std::to_string(cs.db) + (grouped ? " grouped" : ""));
            TDB_NETLIST nl;
            TDB_CORNER* slow = nl.add_corner("slow");
            TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
            TDB_NODE* r[4];
            for (int i = 0; i < 4; ++i) {
                r[i] = nl.create_node(std::string(1, static_cast<char>('a' + i)), TDB_NODE_FLAG_REG);
                nl.create_edge_internal(clk, r[i], TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(0, 0, 0, 0, slow);
            }
            TDB_NODE* x = nl.create_node("x", 0);
            auto edge = [&](TDB_NODE* u, TDB_NODE* v, TDB_EDGE_FANIN_TYPE t, int d) {
                TDB_EDGE* e = nl.create_edge_internal(u, v, t);
                e->set_4_delays(d, d, d, d, slow);
                return e;
            };
            TDB_EDGE* ea = edge(r[0], x, C, cs.da);
            TDB_EDGE* eb = edge(r[1], x, C, cs.db);
            TDB_EDGE* ex = edge(x, r[2], TDB_EDGE_FANIN_TYPE_SYNCH, cs.dx);
            STA_CONSTRAINTS sc;
            sc.clocks = {STA_CLOCK{"clk", clk->get_id(), p, 0, p / 2, 0}};
            if (grouped) {
                STA_EXCEPTION mc;
                mc.kind = STA_EXCEPTION_MULTICYCLE;
                mc.from_nodes = {r[0]->get_id()};
                mc.to_nodes = {r[3]->get_id()};
                mc.setup_multiplier = 2;
                sc.exceptions = {mc};
            }
            STA_TIMER_ENGINE engine(&nl, sc);
            ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
            const int late = std::max(cs.da, cs.db), early = std::min(cs.da, cs.db);
            // Setup: required p - dx at x; hold: -dx.
            EXPECT_EQ(l_node_records(engine, x, STA_ANALYSIS_SETUP, slow),
                      (std::vector<REC>{{p - late - cs.dx, late, p - cs.dx}}));
            EXPECT_EQ(l_node_records(engine, x, STA_ANALYSIS_HOLD, slow),
                      (std::vector<REC>{{early + cs.dx, early, -cs.dx}}));
            EXPECT_EQ(l_node_records(engine, r[0], STA_ANALYSIS_SETUP, slow),
                      (std::vector<REC>{{p - cs.da - cs.dx, 0, p - cs.da - cs.dx}}));
            EXPECT_EQ(l_node_records(engine, r[2], STA_ANALYSIS_HOLD, slow),
                      (std::vector<REC>{{early + cs.dx, early + cs.dx, 0}}));
            EXPECT_TRUE(l_node_records(engine, r[3], STA_ANALYSIS_SETUP, slow).empty());
            EXPECT_EQ(l_edge_slack(engine, ea, STA_ANALYSIS_SETUP, slow), p - cs.da - cs.dx);
            EXPECT_EQ(l_edge_slack(engine, eb, STA_ANALYSIS_SETUP, slow), p - cs.db - cs.dx);
            EXPECT_EQ(l_edge_slack(engine, ex, STA_ANALYSIS_HOLD, slow), early + cs.dx);
        }
    }
}

TEST(StaNodeRecords, ValuesAtTheSixteenBitBordersComeOutWhole)
{
    // clk -> r1, r2 (clock fan-ins, 0 ps); r1 -d-> a -> r2, period p. The
    // setup arrival d and the hold one, -d in the passes, lie at and just
    // past the 16-bit limits.
    const int p = 40000;
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    for (int d : {32766, 32767, 32768, 32769}) {
        SCOPED_TRACE(d);
        TDB_NETLIST nl;
        TDB_CORNER* slow = nl.add_corner("slow");
        TDB_NODE* clk = nl.create_node("clk", TDB_NODE_FLAG_PIN);
        TDB_NODE* r1 = nl.create_node("r1", TDB_NODE_FLAG_REG);
        TDB_NODE* r2 = nl.create_node("r2", TDB_NODE_FLAG_REG);
        for (TDB_NODE* r : {r1, r2})
            nl.create_edge_internal(clk, r, TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(0, 0, 0, 0, slow);
        TDB_NODE* a = nl.create_node("a", 0);
        TDB_EDGE* e1 = nl.create_edge_internal(r1, a, C);
        e1->set_4_delays(d, d, d, d, slow);
        nl.create_edge_internal(a, r2, TDB_EDGE_FANIN_TYPE_SYNCH)->set_4_delays(0, 0, 0, 0, slow);
        STA_CONSTRAINTS sc;
        sc.clocks = {STA_CLOCK{"clk", clk->get_id(), p, 0, p / 2, 0}};
        STA_TIMER_ENGINE engine(&nl, sc);
        ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        EXPECT_EQ(l_node_records(engine, a, STA_ANALYSIS_SETUP, slow), (std::vector<REC>{{p - d, d, p}}));
        EXPECT_EQ(l_node_records(engine, a, STA_ANALYSIS_HOLD, slow), (std::vector<REC>{{d, d, 0}}));
        EXPECT_EQ(l_node_records(engine, r2, STA_ANALYSIS_SETUP, slow), (std::vector<REC>{{p - d, d, p}}));
        EXPECT_EQ(l_edge_slack(engine, e1, STA_ANALYSIS_HOLD, slow), d);
        EXPECT_EQ(e1->get_wc_slack(), p - d);
    }
}

// A record array that keeps a window reads its fill value outside it, keeps
// the values inside through a widening, is whole again on a write outside
// it or on taking its storage, and lowers and lists only what it holds, in
// 16 and 32 bits.
TEST(StaRecordValues, WindowsKeepTheValuesInsideAndTheFillOutside)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32 bits" : "16 bits");
        STA_RECORD_VALUES v;
        v.assign(10, STA_INVALID_SLACK, wide);
        v.set(3, -7);
        v.set(6, 120);
        v.keep_filled_window();
        EXPECT_EQ(v.window_first(), 3u);
        EXPECT_EQ(v.window_last(), 7u);
        auto all = [&v] {
            std::vector<int> out;
            for (size_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
            return out;
        };
        const int X = STA_INVALID_SLACK;
        const std::vector<int> expected = {X, X, X, -7, X, X, 120, X, X, X};
        EXPECT_EQ(all(), expected);
        std::vector<size_t> valid;
        v.for_each_valid([&](size_t i) { valid.push_back(i); });
        EXPECT_EQ(valid, (std::vector<size_t>{3, 6}));
        int w[4] = {0, 0, 0, 0};
        const int at[4] = {3, 6, 9, -1};
        v.lower_at(w, at, 4);
        EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{-7, 0, 0, 0}));
        // A value beyond 16 bits widens the window alone.
        v.set(4, 100000);
        EXPECT_TRUE(v.is_wide());
        EXPECT_EQ(v[4], 100000);
        EXPECT_EQ(v[3], -7);
        EXPECT_EQ(v[0], X);
        // A write outside the window makes the array whole.
        v.set(9, 5);
        EXPECT_EQ(v.window_first(), 0u);
        EXPECT_EQ(v.window_last(), 10u);
        EXPECT_EQ(all(), (std::vector<int>{X, X, X, -7, 100000, X, 120, X, X, 5}));
        // An array of no other value keeps nothing; taking its storage
        // gives every id again.
        STA_RECORD_VALUES empty;
        empty.assign(5, 0, wide);
        empty.keep_filled_window();
        EXPECT_EQ(empty.window_last() - empty.window_first(), 0u);
        EXPECT_EQ(empty[2], 0);
        if (empty.is_wide())
            empty.wide_data()[2] = 9;
        else
            empty.narrow_data()[2] = 9;
        EXPECT_EQ(empty[2], 9);
        EXPECT_EQ(empty[4], 0);
    }
}

// Ids with values far apart are kept as runs of their own: a stretch of
// SPLIT_GAP fill values or more splits them, a shorter one does not. Every
// id reads as before, the runs and the valid ids are listed in order, a
// write into a gap or taking the storage makes the array whole again, and
// an array keeps the runs of another, in 16 and 32 bits.
TEST(StaRecordValues, RunsSplitAtLongStretchesOfTheFill)
{
    const size_t gap = STA_RECORD_VALUES::SPLIT_GAP;
    const size_t n = 5 * gap;
    const int X = STA_INVALID_SLACK;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32 bits" : "16 bits");
        STA_RECORD_VALUES v;
        v.assign(n, X, wide);
        // 10, 12 and 12 + gap share a run (fewer than a gap of fill values
        // between them); the next two lie more than a gap further on.
        const std::vector<std::pair<size_t, int>> values = {
            {10, -3}, {12, 40}, {12 + gap, 7}, {12 + 3 * gap, -9}, {n - 1, TDB_UNCONSTRAINED_SLACK}};
        std::vector<int> expected(n, X);
        for (const auto& [i, x] : values) {
            v.set(i, x);
            expected[i] = x;
        }
        v.keep_filled_window();
        auto all = [&v] {
            std::vector<int> out;
            for (size_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
            return out;
        };
        EXPECT_EQ(all(), expected);
        std::vector<std::pair<size_t, size_t>> runs;
        v.for_each_stored_run([&runs](size_t first, size_t last) { runs.emplace_back(first, last); });
        const std::vector<std::pair<size_t, size_t>> expected_runs = {
            {10, 13 + gap}, {12 + 3 * gap, 13 + 3 * gap}, {n - 1, n}};
        EXPECT_EQ(runs, expected_runs);
        EXPECT_EQ(v.window_first(), 10u);
        EXPECT_EQ(v.window_last(), n);
        std::vector<size_t> valid;
        v.for_each_valid([&valid](size_t i) { valid.push_back(i); });
        EXPECT_EQ(valid, (std::vector<size_t>{10, 12, 12 + gap, 12 + 3 * gap, n - 1}));
        EXPECT_TRUE(v.stores_any_in(0, 10));
        EXPECT_FALSE(v.stores_any_in(13 + gap, 11 + 3 * gap));
        EXPECT_TRUE(v.stores_any_in(13 + gap, 12 + 3 * gap));
        int w[5] = {0, 0, 0, 0, 0};
        const int at[5] = {10, 500, static_cast<int>(12 + 3 * gap), static_cast<int>(n - 1), -1};
        v.lower_at(w, at, 5);
        EXPECT_EQ(std::vector<int>(w, w + 5), (std::vector<int>{-3, 0, -9, 0, 0}));

        // Another array keeps the runs of this one, whatever it holds.
        STA_RECORD_VALUES arrival;
        arrival.assign(n, 0, wide);
        for (const auto& [i, x] : values) arrival.set(i, static_cast<int>(i));
        arrival.keep_runs_of(v);
        for (const auto& [i, x] : values) EXPECT_EQ(arrival[i], static_cast<int>(i)) << i;
        EXPECT_EQ(arrival[20 + gap], 0);

        // Widening keeps every run's values.
        v.set(12, 100000);
        expected[12] = 100000;
        EXPECT_TRUE(v.is_wide());
        EXPECT_EQ(all(), expected);
        // A write between two runs makes the array whole.
        v.set(2 * gap, 5);
        expected[2 * gap] = 5;
        EXPECT_EQ(v.window_first(), 0u);
        EXPECT_EQ(v.window_last(), n);
        EXPECT_EQ(all(), expected);
        // So does taking its storage.
        STA_RECORD_VALUES again;
        again.assign(n, X, wide);
        again.set(1, 2);
        again.set(n - 2, 3);
        again.keep_filled_window();
        if (again.is_wide())
            again.wide_data()[gap] = 9;
        else
            again.narrow_data()[gap] = 9;
        EXPECT_EQ(again[1], 2);
        EXPECT_EQ(again[gap], 9);
        EXPECT_EQ(again[n - 2], 3);
        EXPECT_EQ(again[n - 1], X);
    }
}

// An array made over a few runs of ids stores those alone and reads the
// fill elsewhere; writes through the storage of a run land at their ids;
// a slice of it keeps its runs there, shifted, in its width.
TEST(StaRecordValues, ArraysMadeOverRunsStoreThoseRunsAlone)
{
    const int X = STA_INVALID_SLACK;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32 bits" : "16 bits");
        STA_RECORD_VALUES v;
        v.assign(100, X, wide);
        v.set(50, 1);  // gone with the new runs
        v.assign_runs(100, X, {{10, 14}, {60, 62}}, wide);
        EXPECT_EQ(v.size(), 100u);
        EXPECT_EQ(v.window_first(), 10u);
        EXPECT_EQ(v.window_last(), 62u);
        std::vector<std::pair<size_t, size_t>> runs;
        v.for_each_stored_run([&runs](size_t first, size_t last) { runs.emplace_back(first, last); });
        EXPECT_EQ(runs, (std::vector<std::pair<size_t, size_t>>{{10, 14}, {60, 62}}));
        // The storage from a stored id on runs to the end of its run.
        auto write = [&](size_t id, size_t count, int x) {
            if (wide) {
                int* at = v.wide_from(id);
                ASSERT_NE(at, nullptr);
                EXPECT_EQ(v.narrow_from(id), nullptr);
                for (size_t k = 0; k < count; ++k) at[k] = x + static_cast<int>(k);
            } else {
                std::int16_t* at = v.narrow_from(id);
                ASSERT_NE(at, nullptr);
                EXPECT_EQ(v.wide_from(id), nullptr);
                for (size_t k = 0; k < count; ++k) at[k] = static_cast<std::int16_t>(x + static_cast<int>(k));
            }
        };
        write(11, 3, -5);
        write(60, 2, 70);
        EXPECT_EQ(v.narrow_from(14), nullptr);
        EXPECT_EQ(v.wide_from(59), nullptr);
        std::vector<int> expected(100, X);
        expected[11] = -5;
        expected[12] = -4;
        expected[13] = -3;
        expected[60] = 70;
        expected[61] = 71;
        for (size_t i = 0; i < 100; ++i) EXPECT_EQ(v[i], expected[i]) << i;
        std::vector<size_t> valid;
        v.for_each_valid([&valid](size_t i) { valid.push_back(i); });
        EXPECT_EQ(valid, (std::vector<size_t>{11, 12, 13, 60, 61}));

        // Slices: across both runs, inside one, and between them.
        for (const auto& [first, last] : std::vector<std::pair<size_t, size_t>>{{12, 100}, {60, 61}, {20, 50}}) {
            STA_RECORD_VALUES part;
            part.assign_slice(v, first, last);
            EXPECT_EQ(part.size(), last - first);
            EXPECT_EQ(part.is_wide(), wide);
            for (size_t i = first; i < last; ++i) EXPECT_EQ(part[i - first], expected[i]) << first << " " << i;
        }
        // No runs: nothing stored, the fill everywhere.
        STA_RECORD_VALUES none;
        none.assign_runs(8, 0, {}, wide);
        EXPECT_EQ(none.window_last() - none.window_first(), 0u);
        EXPECT_EQ(none[3], 0);
        EXPECT_EQ(none.narrow_from(0), nullptr);
    }
}

// With many sub-domains the readers of one edge or one node visit only the
// sub-domains an index lists: they report exactly what the loop over every
// sub-domain reports, in the same order. Clocks of one-register loops, each
// its own sub-domain, and paths from each clock into the next.
TEST(StaRecords, ManySubDomainsReadThroughTheIndexAsThroughEverySubDomain)
{
    const int clocks = 24;
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    STA_CONSTRAINTS sc;
    std::vector<TDB_NODE*> regs;
    std::vector<TDB_EDGE*> edges;
    for (int c = 0; c < clocks; ++c) {
        const std::string k = std::to_string(c);
        TDB_NODE* clk = nl.create_node("clk" + k, TDB_NODE_FLAG_PIN);
        TDB_NODE* r = nl.create_node("r" + k, TDB_NODE_FLAG_REG);
        nl.create_edge_internal(clk, r, TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(10, 10, 10, 10, slow);
        TDB_NODE* a = nl.create_node("a" + k, 0);
        TDB_NODE* b = nl.create_node("b" + k, 0);
        edges.push_back(nl.create_edge_internal(r, a, C));
        edges.back()->set_4_delays(100 + c, 100 + c, 90, 90, slow);
        edges.push_back(nl.create_edge_internal(a, b, C));
        edges.back()->set_4_delays(200, 200, 150, 150, slow);
        edges.push_back(nl.create_edge_internal(b, r, TDB_EDGE_FANIN_TYPE_SYNCH));
        edges.back()->set_4_delays(0, 0, 0, 0, slow);
        regs.push_back(r);
        sc.clocks.push_back(STA_CLOCK{"clk" + k, clk->get_id(), 1000 + 10 * c, 0, 500 + 5 * c, 0});
    }
    // r[c] also feeds b[c + 1]'s register through a node of its own.
    for (int c = 0; c + 1 < clocks; ++c) {
        TDB_NODE* x = nl.create_node("x" + std::to_string(c), 0);
        edges.push_back(nl.create_edge_internal(regs[static_cast<size_t>(c)], x, C));
        edges.back()->set_4_delays(300, 300, 200, 200, slow);
        edges.push_back(nl.create_edge_internal(x, regs[static_cast<size_t>(c) + 1], TDB_EDGE_FANIN_TYPE_SYNCH));
        edges.back()->set_4_delays(0, 0, 0, 0, slow);
    }
    STA_TIMER_ENGINE engine(&nl, sc);
    ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    ASSERT_GT(engine.get_num_analyses(), 0);
    using REC4 = std::vector<std::array<int, 4>>;
    for (int i = 0; i < engine.get_num_analyses(); ++i) {
        const STA_TIMER_ENGINE::ANALYSIS& a = engine.get_analysis(i);
        ASSERT_GE(a.sub_domains.size(), STA_TIMER_ENGINE::ANALYSIS::INDEXED_SUB_DOMAINS);
        ASSERT_FALSE(a.entry_sd_off.empty());
        auto sd_of = [&a](const STA_SUB_DOMAIN& d) { return static_cast<int>(&d - a.sub_domains.data()); };
        size_t records = 0;
        for (int id = 0; id < nl.get_node_count(); ++id) {
            REC4 read, every;
            engine.for_each_node_record(i, id, [&](const STA_SUB_DOMAIN& d, int slack, int arrival, int required) {
                read.push_back({sd_of(d), slack, arrival, required});
            });
            for (size_t sd = 0; sd < a.sub_domains.size(); ++sd) {
                const int slack = a.node_slack(sd, id);
                const int p = a.position_of(id);
                if (slack != STA_INVALID_SLACK)
                    every.push_back({static_cast<int>(sd), slack, a.arrival_at(sd, p), a.required_at(sd, p, slack)});
            }
            EXPECT_EQ(read, every) << "node " << id;
            records += read.size();
        }
        for (const TDB_EDGE* e : edges) {
            REC4 read, every;
            engine.for_each_edge_record(i, e->get_id(), [&](const STA_SUB_DOMAIN& d, int slack, int, int) {
                read.push_back({sd_of(d), slack, 0, 0});
            });
            for (size_t sd = 0; sd < a.sub_domains.size(); ++sd) {
                const int k = a.find_edge_record(sd, e->get_id());
                if (k >= 0) every.push_back({static_cast<int>(sd), a.edges[sd].slack[static_cast<size_t>(k)], 0, 0});
            }
            EXPECT_EQ(read, every) << "edge " << e->get_id();
        }
        // The cross paths give some nodes records in two sub-domains.
        EXPECT_GT(records, static_cast<size_t>(3 * clocks));
    }
}

// The logic of one clock domain takes one band of positions, however the
// ids of the domains' nodes interleave: here each domain's second source was
// created after every domain, as edits add nodes at the end, so peeling by id
// alone would place every domain's last node after all the first ones (and
// each domain's passes would walk them all).
TEST(StaRecords, EachClockDomainsLogicTakesOneBandOfPositions)
{
    const int clocks = 16;
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    STA_CONSTRAINTS sc;
    std::vector<TDB_NODE*> regs, firsts, lasts;
    auto edge = [&](TDB_NODE* u, TDB_NODE* v, TDB_EDGE_FANIN_TYPE type) {
        nl.create_edge_internal(u, v, type)->set_4_delays(100, 100, 90, 90, slow);
    };
    for (int c = 0; c < clocks; ++c) {
        const std::string k = std::to_string(c);
        TDB_NODE* clk = nl.create_node("clk" + k, TDB_NODE_FLAG_PIN);
        TDB_NODE* r = nl.create_node("r" + k, TDB_NODE_FLAG_REG);
        edge(clk, r, TDB_EDGE_FANIN_TYPE_CLOCK);
        TDB_NODE* a = nl.create_node("a" + k, 0);
        TDB_NODE* b = nl.create_node("b" + k, 0);
        edge(r, a, C);
        edge(a, b, C);
        edge(b, r, TDB_EDGE_FANIN_TYPE_SYNCH);
        regs.push_back(r);
        firsts.push_back(a);
        lasts.push_back(b);
        sc.clocks.push_back(STA_CLOCK{"clk" + k, clk->get_id(), 1000, 0, 500, 0});
    }
    std::vector<TDB_NODE*> news;
    for (int c = 0; c < clocks; ++c) {
        TDB_NODE* y = nl.create_node("y" + std::to_string(c), 0);
        edge(regs[static_cast<size_t>(c)], y, C);
        edge(y, lasts[static_cast<size_t>(c)], C);
        news.push_back(y);
    }
    STA_TIMER_ENGINE engine(&nl, sc);
    ASSERT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP));
    ASSERT_GT(engine.get_num_analyses(), 0);
    const STA_TIMER_ENGINE::ANALYSIS& an = engine.get_analysis(0);
    for (int c = 0; c < clocks; ++c) {
        const size_t i = static_cast<size_t>(c);
        const std::array<int, 3> pos = {an.position_of(firsts[i]->get_id()), an.position_of(news[i]->get_id()),
                                        an.position_of(lasts[i]->get_id())};
        EXPECT_EQ(*std::max_element(pos.begin(), pos.end()) - *std::min_element(pos.begin(), pos.end()), 2)
            << "clock " << c;
        EXPECT_LT(pos[1], pos[2]) << "clock " << c;
    }
}

// Each edge's worst setup slack, as the analysis writes it to the edge, is
// the least of its records over the setup sub-domains that are no false
// path, in a graph's first run and in the runs after it, and the same at
// one thread and at all: many clocks of long loops (more entries than one
// range of the gather) and paths from each clock into the next.
TEST(StaRecords, EdgeWorstSlacksAreTheLeastRecordsAtAnyThreadCount)
{
    const int clocks = 40, length = 500;
    const auto C = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    const auto build = [&](TDB_NETLIST& nl, STA_CONSTRAINTS& sc) {
        TDB_CORNER* slow = nl.add_corner("slow");
        std::vector<TDB_NODE*> regs;
        for (int c = 0; c < clocks; ++c) {
            const std::string k = std::to_string(c);
            TDB_NODE* clk = nl.create_node("clk" + k, TDB_NODE_FLAG_PIN);
            TDB_NODE* r = nl.create_node("r" + k, TDB_NODE_FLAG_REG);
            nl.create_edge_internal(clk, r, TDB_EDGE_FANIN_TYPE_CLOCK)->set_4_delays(10, 10, 10, 10, slow);
            TDB_NODE* prev = r;
            for (int i = 0; i < length; ++i) {
                TDB_NODE* n = nl.create_node("n" + k + "_" + std::to_string(i), 0);
                const int d = 2 + (c * 7 + i * 3) % 11;
                nl.create_edge_internal(prev, n, C)->set_4_delays(d, d, d - 1, d - 1, slow);
                prev = n;
            }
            nl.create_edge_internal(prev, r, TDB_EDGE_FANIN_TYPE_SYNCH)->set_4_delays(0, 0, 0, 0, slow);
            regs.push_back(r);
            sc.clocks.push_back(STA_CLOCK{"clk" + k, clk->get_id(), 3000 + 10 * c, 0, 1500 + 5 * c, 0});
        }
        for (int c = 0; c + 1 < clocks; ++c) {
            TDB_NODE* x = nl.create_node("x" + std::to_string(c), 0);
            nl.create_edge_internal(regs[static_cast<size_t>(c)], x, C)->set_4_delays(300, 300, 200, 200, slow);
            nl.create_edge_internal(x, regs[static_cast<size_t>(c) + 1], TDB_EDGE_FANIN_TYPE_SYNCH)
                ->set_4_delays(0, 0, 0, 0, slow);
        }
    };
    // The edges' written slacks after each of two runs.
    const auto run = [&]() {
        TDB_NETLIST nl;
        STA_CONSTRAINTS sc;
        build(nl, sc);
        STA_TIMER_ENGINE engine(&nl, sc);
        std::vector<std::vector<int>> written;
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_TRUE(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
            std::vector<int>& w = written.emplace_back();
            for (int id = 0; id < nl.get_edge_count(); ++id) {
                int least = TDB_UNCONSTRAINED_SLACK;
                for (int i = 0; i < engine.get_num_analyses(); ++i) {
                    const STA_TIMER_ENGINE::ANALYSIS& a = engine.get_analysis(i);
                    if (a.type != STA_ANALYSIS_SETUP) continue;
                    for (size_t sd = 0; sd < a.sub_domains.size(); ++sd) {
                        const int k = a.find_edge_record(sd, id);
                        if (a.sub_domains[sd].false_path || k < 0) continue;
                        const int v = a.edges[sd].slack[static_cast<size_t>(k)];
                        if (v != STA_INVALID_SLACK) least = std::min(least, v);
                    }
                }
                w.push_back(nl.get_edge(id)->get_wc_slack());
                EXPECT_EQ(w.back(), least) << "pass " << pass << " edge " << id;
            }
            EXPECT_EQ(written.size() == 2 ? written[0] : w, w) << "the second run writes what the first wrote";
        }
        return written.back();
    };
    const std::vector<int> all = run();
    std::vector<int> one;
    {
        const PUT_SCOPED_PARALLEL_CLAIM one_thread(1, 0, false);
        one = run();
    }
    EXPECT_EQ(all, one);
    EXPECT_GT(all.size(), static_cast<size_t>(16384));
    EXPECT_NE(std::count(all.begin(), all.end(), TDB_UNCONSTRAINED_SLACK), static_cast<long>(all.size()));
}
