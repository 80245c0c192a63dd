// Clock pessimism removal: a launch and a capture of one clock get the late
// minus early delay of their common clock path back, at each corner, in
// setup and in hold; project assignment 312 bounds what is left uncredited.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/dev/dev_device.h"
#include "host/hdb/hdb.h"
#include "host/sta/sta.h"
#include "host/sta/sta_paths.h"
#include "host/tdb/tdb_netlist.h"

namespace {

// q1 feeds q2 directly: the placer puts the two in one logic block, on one
// clock leaf.
const char* const l_pair_blif =
    ".model pair\n.inputs clk a\n.outputs y\n.latch a q1 re clk 0\n.latch q1 q2 re clk 0\n.names q2 y\n1 1\n.end\n";

struct L_PAIR
{
    std::unique_ptr<DESIGN> design;
    DESIGN_TIMING timing;
    int q1 = -1, q2 = -1;  // register nodes
    bool one_block = false;
};

L_PAIR l_pair(bool for_analysis = false)
{
    const std::string path = testing::TempDir() + "sta_ccpp_" + std::to_string(::getpid()) + ".blif";
    std::ofstream(path) << l_pair_blif;
    L_PAIR p;
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods["clk"] = 2000;
    p.design = blif_import(path, options, nullptr);
    int xy[2][2] = {{-1, -1}, {-2, -2}};
    int atom[2] = {-1, -1};
    for (const CDB_ATOM_NODE* a : p.design->atoms->nodes()) {
        const int k = a->get_string_hpath() == "q1" ? 0 : a->get_string_hpath() == "q2" ? 1 : -1;
        if (k < 0) continue;
        atom[k] = a->get_id();
        DEV_PLACE_INFO pi;
        if (p.design->device->get_place_info(static_cast<unsigned int>(a->get_location_index()), pi)) {
            xy[k][0] = pi.x;
            xy[k][1] = pi.y;
        }
    }
    p.one_block = xy[0][0] == xy[1][0] && xy[0][1] == xy[1][1];
    p.timing = for_analysis ? design_build_timing_for_analysis(*p.design) : design_build_timing(*p.design);
    if (!for_analysis) {
        p.q1 = p.timing.atom_registers[static_cast<size_t>(atom[0])].front();
        p.q2 = p.timing.atom_registers[static_cast<size_t>(atom[1])].front();
    }
    return p;
}

// Assignment 312 for the analyses of the scope; a negative value sets none.
class L_TOLERANCE
{
public:
    explicit L_TOLERANCE(int tolerance)
    {
        if (tolerance >= 0) m_options.set_int(static_cast<ACF_VARIABLE_TYPE_ENUM>(312), tolerance);
        sta_get_db_mgr()->set_option_interface(&m_options);
    }
    ~L_TOLERANCE() { sta_get_db_mgr()->set_option_interface(nullptr); }

private:
    HDB_OPTION_INTERFACE m_options;
};

// The worst path of the type into `end` at the corner.
STA_PATH l_path_to(const STA_TIMER_ENGINE& engine, int type, int end, const TDB_CORNER* corner)
{
    for (const STA_PATH& p : sta_worst_paths(engine, type, 1000, {corner}))
        if (p.end == end) return p;
    ADD_FAILURE() << "no path into node " << end;
    return STA_PATH();
}

}  // namespace

// Two registers on one clock leaf: with the credit their skew (capture clock
// less launch clock less the credit) is 0 at every corner, in setup and in
// hold; with a tolerance above the leaf's pessimism there is no credit and
// the skew is the leaf's late minus early delay. A tolerance in between
// leaves at most that much uncredited. The credit moves every slack of the
// pair by exactly that much.
TEST(StaClockPessimism, ARegisterPairOnOneLeafHasNoSkewWithTheCredit)
{
    L_PAIR p = l_pair();
    ASSERT_TRUE(p.one_block);
    STA_TIMER_ENGINE& engine = *p.timing.engine;
    const TDB_NETLIST& nl = *p.timing.netlist;
    struct CASE
    {
        int tolerance;  // -1: no assignment
        bool credited;  // fully; else by at most the tolerance less
    };
    const CASE cases[] = {{-1, true}, {0, true}, {1000000, false}, {5, false}};
    std::vector<std::vector<int>> slacks;  // per case: setup and hold slack per corner
    for (const CASE& c : cases) {
        SCOPED_TRACE("tolerance " + std::to_string(c.tolerance));
        L_TOLERANCE tolerance(c.tolerance);
        ASSERT_TRUE(engine.perform_analysis(3));
        slacks.emplace_back();
        for (int k = 0; k < nl.get_num_corners(); ++k) {
            const TDB_CORNER* corner = nl.get_corner(k);
            SCOPED_TRACE(corner->get_name());
            const std::vector<STA_REG_CLOCK> c1 = engine.get_register_clocks(p.q1, corner);
            const std::vector<STA_REG_CLOCK> c2 = engine.get_register_clocks(p.q2, corner);
            ASSERT_EQ(c1.size(), 1u);
            ASSERT_EQ(c2.size(), 1u);
            // One leaf: the same clock arrivals, with some pessimism.
            EXPECT_EQ(c1[0].late, c2[0].late);
            EXPECT_EQ(c1[0].early, c2[0].early);
            const int spread = c2[0].late - c2[0].early;
            EXPECT_GT(spread, 0);
            for (const int type : {STA_ANALYSIS_SETUP, STA_ANALYSIS_HOLD}) {
                const STA_PATH path = l_path_to(engine, type, p.q2, corner);
                ASSERT_EQ(path.start, p.q1);
                if (c.credited) {
                    EXPECT_EQ(path.clock_pessimism, spread);
                } else {
                    EXPECT_LE(path.clock_pessimism, spread);
                    EXPECT_GE(path.clock_pessimism, spread - c.tolerance);
                }
                EXPECT_EQ(path.clock_pessimism, engine.get_clock_pessimism(p.q1, p.q2, path.sub_domain, corner));
                const int skew = type == STA_ANALYSIS_HOLD
                                     ? path.capture_clock_delay - path.launch_clock_delay - path.clock_pessimism
                                     : path.launch_clock_delay - path.capture_clock_delay - path.clock_pessimism;
                EXPECT_EQ(skew, spread - path.clock_pessimism);
                if (c.tolerance == 1000000) EXPECT_EQ(skew, spread);
                slacks.back().push_back(path.slack);
                // The slack the analysis recorded at the endpoint is the path's.
                const int a = engine.find_analysis(type, corner);
                int recorded = TDB_UNCONSTRAINED_SLACK;
                engine.for_each_node_record(a, p.q2, [&](const STA_SUB_DOMAIN&, int slack, int, int) {
                    recorded = std::min(recorded, slack);
                });
                EXPECT_EQ(recorded, path.slack);
            }
        }
    }
    // Each slack of the credited runs is the uncredited one plus the spread.
    for (int k = 0, i = 0; k < nl.get_num_corners(); ++k) {
        const STA_REG_CLOCK rc = engine.get_register_clocks(p.q2, nl.get_corner(k))[0];
        for (int t = 0; t < 2; ++t, ++i) {
            EXPECT_EQ(slacks[0][static_cast<size_t>(i)], slacks[2][static_cast<size_t>(i)] + rc.late - rc.early);
            EXPECT_EQ(slacks[0][static_cast<size_t>(i)], slacks[1][static_cast<size_t>(i)]);
        }
    }
}

// The build for analysis alone keeps the clock trees' hops: it credits the
// same pessimism, so both builds give the same figures.
TEST(StaClockPessimism, TheAnalysisOnlyBuildCreditsTheSame)
{
    L_PAIR full = l_pair();
    L_PAIR lean = l_pair(true);
    ASSERT_TRUE(full.timing.engine->perform_analysis(3));
    ASSERT_TRUE(lean.timing.engine->perform_analysis(3));
    ASSERT_EQ(full.timing.engine->get_num_analyses(), lean.timing.engine->get_num_analyses());
    for (int a = 0; a < full.timing.engine->get_num_analyses(); ++a)
        for (size_t c = 0; c < full.timing.engine->get_clock_results(a).size(); ++c) {
            const STA_CLOCK_RESULT& x = full.timing.engine->get_clock_results(a)[c];
            const STA_CLOCK_RESULT& y = lean.timing.engine->get_clock_results(a)[c];
            EXPECT_EQ(x.setup_wns, y.setup_wns) << a;
            EXPECT_EQ(x.hold_wns, y.hold_wns) << a;
            EXPECT_EQ(x.fmax_text, y.fmax_text) << a;
        }
}
