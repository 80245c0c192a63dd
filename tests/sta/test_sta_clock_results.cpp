// Runs that keep only the per-clock results: the clock results, the
// sub-domains and the slacks written to the edges are those of a run that
// keeps every record, with and without exceptions, in 16-bit and in 32-bit
// values, in a first run and in the runs after it; a record query of such a
// run is an internal error, and a run that keeps its records again answers
// as before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/design/design.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

// The per-analysis results other than records: types, corners, sub-domains
// and clock results.
std::string l_results_text(const STA_TIMER_ENGINE& engine)
{
    std::ostringstream s;
    for (int a = 0; a < engine.get_num_analyses(); ++a) {
        s << "analysis " << engine.get_analysis_type(a) << ' ' << engine.get_analysis_corner(a)->get_name() << '\n';
        for (const STA_SUB_DOMAIN& d : engine.get_sub_domains(a))
            s << " sd " << d.src_clock << d.src_inverted << ' ' << d.dst_clock << d.dst_inverted << ' ' << d.exception
              << d.false_path << d.multicycle << ' ' << d.launch << ' ' << d.latch << ' ' << d.requirement << '\n';
        for (const STA_CLOCK_RESULT& r : engine.get_clock_results(a))
            s << " clock " << r.clock << ' ' << r.setup_wns << ' ' << r.hold_wns << ' ' << r.min_period << ' '
              << r.has_self_transfer << ' ' << r.fmax_text << '\n';
    }
    return s.str();
}

std::vector<int> l_written_slacks(const TDB_NETLIST& nl)
{
    std::vector<int> out;
    for (int e = 0; e < nl.get_edge_count(); ++e) {
        const TDB_EDGE* edge = nl.get_edge(e);
        out.push_back(edge == nullptr ? 0 : edge->get_wc_slack());
    }
    return out;
}

// A false path from every third register and a two-cycle multicycle to every
// fifth.
void l_add_exceptions(STA_TIMER_ENGINE& engine)
{
    const TDB_NETLIST& nl = *engine.get_netlist();
    STA_EXCEPTION fp, mc;
    fp.kind = STA_EXCEPTION_FALSE_PATH;
    mc.kind = STA_EXCEPTION_MULTICYCLE;
    mc.setup_multiplier = 2;
    mc.hold_multiplier = 1;
    int k = 0;
    for (int id = 0; id < nl.get_node_count(); ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (n == nullptr || !n->is_reg_or_latch()) continue;
        if (k % 3 == 0) fp.from_nodes.push_back(id);
        if (k % 5 == 0) mc.to_nodes.push_back(id);
        ++k;
    }
    STA_CONSTRAINTS c = engine.get_constraints();
    c.exceptions = {fp, mc};
    engine.set_constraints(c);
}

}  // namespace

TEST(StaClockResultsOnly, SameResultsAsWithRecordsAndNoRecordQuery)
{
    struct CASE
    {
        const char* file;
        int period_ps;  // 0: the importer's
        bool exceptions;
        unsigned int types;
    };
    // Periods of 100 ns give slacks beyond 16 bits.
    const CASE cases[] = {
        {"s27.blif", 0, false, STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD},
        {"s27.blif", 100000, true, STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD},
        {"s5378.blif", 0, false, STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD},
        {"s5378.blif", 0, true, STA_ANALYSIS_SETUP},
        {"s5378.blif", 100000, true, STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD},
        {"s5378.blif", 100000, false, STA_ANALYSIS_HOLD},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " period " + std::to_string(c.period_ps) +
                     (c.exceptions ? " exceptions" : "") + " types " + std::to_string(c.types));
        BLIF_IMPORT_OPTIONS opt;
        if (c.period_ps > 0) opt.clock_periods["clk"] = c.period_ps;
        std::unique_ptr<DESIGN> d = blif_import(l_examples + c.file, opt, nullptr);
        DESIGN_TIMING all = design_build_timing(*d);
        DESIGN_TIMING clocks = design_build_timing(*d);
        if (c.exceptions) {
            l_add_exceptions(*all.engine);
            l_add_exceptions(*clocks.engine);
        }
        clocks.engine->set_keep_records(false);
        // The first run, and a second one on the same structure.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            ASSERT_TRUE(all.engine->perform_analysis(c.types));
            ASSERT_TRUE(clocks.engine->perform_analysis(c.types));
            ASSERT_GT(clocks.engine->get_num_analyses(), 0);
            EXPECT_EQ(l_results_text(*clocks.engine), l_results_text(*all.engine));
            EXPECT_EQ(l_written_slacks(*clocks.netlist), l_written_slacks(*all.netlist));
            EXPECT_THROW(clocks.engine->get_analysis(0), MSG_INTERNAL_ERROR_EXCEPTION);
            auto calc = clocks.engine->create_slack_calculator();
            ASSERT_TRUE(
                calc->set_analysis_types(c.types, std::vector<const TDB_CORNER*>{clocks.netlist->get_corner(0)}));
            EXPECT_THROW(calc->get_slack_for_edge(clocks.netlist->get_edge(0)), MSG_INTERNAL_ERROR_EXCEPTION);
            EXPECT_THROW(calc->get_slack_for_node(clocks.netlist->get_node(0)), MSG_INTERNAL_ERROR_EXCEPTION);
        }
        // With records again, the records are those of the other engine.
        clocks.engine->set_keep_records(true);
        ASSERT_TRUE(clocks.engine->perform_analysis(c.types));
        EXPECT_EQ(l_results_text(*clocks.engine), l_results_text(*all.engine));
        auto a = all.engine->create_slack_calculator();
        auto b = clocks.engine->create_slack_calculator();
        std::vector<const TDB_CORNER*> corners;
        for (int i = 0; i < all.netlist->get_num_corners(); ++i) corners.push_back(all.netlist->get_corner(i));
        std::vector<const TDB_CORNER*> corners_b;
        for (int i = 0; i < clocks.netlist->get_num_corners(); ++i) corners_b.push_back(clocks.netlist->get_corner(i));
        ASSERT_TRUE(a->set_analysis_types(c.types, corners));
        ASSERT_TRUE(b->set_analysis_types(c.types, corners_b));
        for (int e = 0; e < all.netlist->get_edge_count(); ++e)
            ASSERT_EQ(b->get_slack_for_edge(clocks.netlist->get_edge(e)),
                      a->get_slack_for_edge(all.netlist->get_edge(e)))
                << e;
        for (int u = 0; u < all.netlist->get_node_count(); ++u)
            ASSERT_EQ(b->get_slack_for_node(clocks.netlist->get_node(u)),
                      a->get_slack_for_node(all.netlist->get_node(u)))
                << u;
    }
}

// Only the clock pairs a path joins are sub-domains, each with records: of
// three clocks whose registers hold themselves, with one path from clk0 to
// clk1, setup and hold have (0,0), (0,1), (1,1) and (2,2), with records
// kept or not.
TEST(StaSubDomains, OnlyClockPairsJoinedByAPath)
{
    std::string text = ".model three\n.inputs c0 c1 c2 x\n.outputs y0 y1 y2\n";
    for (int k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k);
        const std::string other = k == 1 ? "r0" : "x";
        text += ".latch d" + n + " r" + n + " re c" + n + " 0\n";
        text += ".names r" + n + " " + other + " d" + n + "\n10 1\n01 1\n";
        text += ".names r" + n + " y" + n + "\n1 1\n";
    }
    text += ".end\n";
    const std::string path = testing::TempDir() + "sta_sd_" + std::to_string(::getpid()) + ".blif";
    std::ofstream(path) << text;
    std::unique_ptr<DESIGN> d = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    std::remove(path.c_str());
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "records" : "no records");
        DESIGN_TIMING t = design_build_timing(*d);
        t.engine->set_keep_records(keep);
        ASSERT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        const int c0 = t.engine->find_clock("c0"), c1 = t.engine->find_clock("c1"), c2 = t.engine->find_clock("c2");
        std::vector<std::pair<int, int>> expected = {{c0, c0}, {c0, c1}, {c1, c1}, {c2, c2}};
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(t.engine->get_num_analyses(), 2 * t.netlist->get_num_corners());
        for (int a = 0; a < t.engine->get_num_analyses(); ++a) {
            std::vector<std::pair<int, int>> pairs;
            const std::vector<STA_SUB_DOMAIN>& sds = t.engine->get_sub_domains(a);
            for (const STA_SUB_DOMAIN& sd : sds) pairs.emplace_back(sd.src_clock, sd.dst_clock);
            std::sort(pairs.begin(), pairs.end());
            EXPECT_EQ(pairs, expected) << "analysis " << a;
            for (size_t i = 0; keep && i < sds.size(); ++i) {
                int records = 0;
                t.engine->get_analysis(a).for_each_edge_record(i, [&](int, int) { ++records; });
                EXPECT_GT(records, 0) << "analysis " << a << " sub-domain " << i;
            }
        }
    }
}
