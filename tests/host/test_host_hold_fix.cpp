// The router's hold fix: a routed connection failing hold gets a detour of
// wires with register sites in front of its sink's leaf until hold is met,
// unless setup forbids it; the detours are ordinary routes, and reading a
// design file fixes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/dev/dev_device.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"

namespace {

// q1 -> q2 is one short connection; q3 -> q4 three LUTs long, the design's
// worst setup path, unless left out.
std::string l_blif(bool long_path)
{
    std::string text = ".model hold\n.inputs clk a b\n.outputs y z\n.latch a q1 re clk 0\n.latch q1 q2 re clk 0\n"
                       ".names q2 y\n1 1\n";
    if (long_path)
        text += ".latch b q3 re clk 0\n.names q3 n1\n1 1\n.names n1 n2\n1 1\n.names n2 n3\n1 1\n"
                ".latch n3 q4 re clk 0\n.names q4 z\n1 1\n";
    else
        text += ".names b z\n1 1\n";
    return text + ".end\n";
}

// The design routed, then given a hold time of `hold` ps at every corner, so
// that the short connection fails hold.
std::unique_ptr<DESIGN> l_design(bool long_path, int hold)
{
    const std::string path = testing::TempDir() + "hold_fix_" + std::to_string(::getpid()) + ".blif";
    std::ofstream(path) << l_blif(long_path);
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods["clk"] = 4000;
    std::unique_ptr<DESIGN> d = blif_import(path, options, nullptr);
    for (DESIGN_CORNER_TIMING& c : d->corners) c.reg.th = hold;
    return d;
}

// Per corner: the worst hold and setup slack.
struct L_FIGURES
{
    std::vector<int> hold, setup;
};

L_FIGURES l_figures(const DESIGN& d)
{
    DESIGN_TIMING t = design_build_timing(d);
    EXPECT_TRUE(t.engine->perform_analysis(3));
    L_FIGURES f;
    for (int c = 0; c < t.netlist->get_num_corners(); ++c) {
        const TDB_CORNER* corner = t.netlist->get_corner(c);
        for (const int type : {STA_ANALYSIS_HOLD, STA_ANALYSIS_SETUP}) {
            int worst = TDB_UNCONSTRAINED_SLACK;
            for (const STA_CLOCK_RESULT& r : t.engine->get_clock_results(t.engine->find_analysis(type, corner)))
                worst = std::min(worst, type == STA_ANALYSIS_HOLD ? r.hold_wns : r.setup_wns);
            (type == STA_ANALYSIS_HOLD ? f.hold : f.setup).push_back(worst);
        }
    }
    return f;
}

const CDB_RE_ROUTE_TREE* l_tree_of(const DESIGN& d, const std::string& atom)
{
    for (const CDB_ATOM_NODE* a : d.atoms->nodes())
        if (a->get_string_hpath() == atom) return d.atoms->get_routing().find_tree(a->oterms().front().get());
    return nullptr;
}

}  // namespace

// The short connection fails hold; the fix lays a detour of wires, each
// with a register site, between the leaf and its parent, as many as the
// worst corner needs, and then hold is met at every corner while the worst
// setup slack stays. Without a worse setup path the connection's own path
// is the worst: setup forbids any detour and the fix names the sink.
TEST(HostHoldFix, AShortConnectionGetsADetourUntilHoldIsMetWhereSetupAllows)
{
    for (const bool long_path : {true, false}) {
        SCOPED_TRACE(long_path ? "with a worse setup path" : "its path the worst");
        std::unique_ptr<DESIGN> d = l_design(long_path, 400);
        const L_FIGURES before = l_figures(*d);
        ASSERT_LT(*std::min_element(before.hold.begin(), before.hold.end()), 0);
        const CDB_RE_ROUTE_TREE* tree = l_tree_of(*d, "q1");
        ASSERT_NE(tree, nullptr);
        const std::vector<CDB_RE_ROUTE_TREE::NODE> old_nodes(tree->nodes.begin(), tree->nodes.end());
        const int elements = d->device->get_num_routing_elements();

        const DESIGN_HOLD_FIX fix = design_fix_hold(*d);
        const L_FIGURES after = l_figures(*d);
        EXPECT_EQ(after.setup, before.setup);
        if (!long_path) {
            EXPECT_TRUE(fix.detours.empty());
            ASSERT_EQ(fix.setup_limited.size(), 1u);
            EXPECT_EQ(fix.setup_limited[0].rfind("q2|", 0), 0u) << fix.setup_limited[0];
            EXPECT_EQ(after.hold, before.hold);
            EXPECT_EQ(d->device->get_num_routing_elements(), elements);
            continue;
        }
        EXPECT_TRUE(fix.setup_limited.empty());
        for (size_t c = 0; c < after.hold.size(); ++c) EXPECT_GE(after.hold[c], 0) << c;
        ASSERT_EQ(fix.detours.size(), 1u);
        const DESIGN_HOLD_DETOUR& detour = fix.detours[0];
        EXPECT_EQ(detour.sink.rfind("q2|", 0), 0u) << detour.sink;
        // The fewest wires that meet hold at the worst corner.
        size_t need = 0;
        for (size_t c = 0; c < before.hold.size(); ++c) {
            const std::array<int, 4>& w = d->corners[c].wire;
            const int step = std::min(w[1], w[3]);
            need = std::max(need, static_cast<size_t>((-before.hold[c] + step - 1) / step));
        }
        ASSERT_EQ(detour.elements.size(), need);
        EXPECT_EQ(d->device->get_num_routing_elements(), elements + static_cast<int>(need));
        // In the route: the leaf's old parent, the detour in order, the leaf.
        tree = l_tree_of(*d, "q1");
        ASSERT_EQ(tree->nodes.size(), old_nodes.size() + need);
        const int leaf = tree->sink_leaf.begin()->second;
        const CDB_RE_ROUTE_TREE::NODE old_leaf = old_nodes.back();
        EXPECT_EQ(tree->nodes[static_cast<size_t>(leaf)].gid, old_leaf.gid);
        int at = tree->nodes[static_cast<size_t>(leaf)].parent;
        for (size_t k = need; k-- > 0;) {
            ASSERT_GE(at, 0);
            EXPECT_EQ(tree->nodes[static_cast<size_t>(at)].gid, detour.elements[k]) << k;
            DEV_ROUTE_INFO info;
            ASSERT_TRUE(d->device->get_route_info(detour.elements[k], info));
            EXPECT_EQ(info.element, DEV_RE_KIND_WIRE);
            EXPECT_TRUE(info.has_register_site);
            at = tree->nodes[static_cast<size_t>(at)].parent;
        }
        EXPECT_EQ(tree->nodes[static_cast<size_t>(at)].gid, old_nodes[static_cast<size_t>(old_leaf.parent)].gid);
        // Fixing again finds nothing to do.
        const DESIGN_HOLD_FIX again = design_fix_hold(*d);
        EXPECT_TRUE(again.detours.empty());
        EXPECT_EQ(again.rounds, 1);
    }
}

// The detours are ordinary routes: the fixed design's file reads back into
// the same figures. A file whose routes fail hold (as every file written
// before the fix existed may) reads and analyses as it was written: reading
// lays no detour.
TEST(HostHoldFix, DesignFilesReadAndAnalyseAsWritten)
{
    const std::string path = testing::TempDir() + "hold_fix_" + std::to_string(::getpid()) + ".design.json";
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "fixed" : "failing hold");
        std::unique_ptr<DESIGN> d = l_design(true, 400);
        if (fixed) design_fix_hold(*d);
        const L_FIGURES figures = l_figures(*d);
        EXPECT_EQ(*std::min_element(figures.hold.begin(), figures.hold.end()) >= 0, fixed);
        design_write_file(*d, path);
        std::unique_ptr<DESIGN> back = design_read_file(path);
        EXPECT_EQ(back->device->get_num_routing_elements(), d->device->get_num_routing_elements());
        const L_FIGURES read = l_figures(*back);
        EXPECT_EQ(read.hold, figures.hold);
        EXPECT_EQ(read.setup, figures.setup);
        EXPECT_EQ(design_write_text(*back), design_write_text(*d));
    }
    std::remove(path.c_str());
}
