// The router's hold fix: a routed connection failing hold gets a detour of
// wires with register sites in front of its sink's leaf until hold is met,
// unless setup forbids it; the detours are ordinary routes, and reading a
// design file fixes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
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

// One net with many short connections failing hold, beside a net with one:
// every detour of the round lands in its own sink's route, as the fix lays
// a single detour (step 7 of the hold fix in host/design/README.md): the
// route as routed with each sink's detour inserted just before its leaf,
// the first element below the leaf's old parent, every other node in its
// old order. The expected routes are built one detour at a time.
TEST(HostHoldFix, ManyDetoursInOneRouteLandAsEachWouldAlone)
{
    constexpr int sinks = 60;
    std::string text = ".model fan\n.inputs clk a b c\n.outputs z w\n.latch a q0 re clk 0\n";
    for (int i = 0; i < sinks; ++i) text += ".latch q0 m" + std::to_string(i) + " re clk 0\n";
    text += ".names";
    for (int i = 0; i < 4; ++i) text += " m" + std::to_string(i);
    text += " z\n1111 1\n";
    text += ".latch c p0 re clk 0\n.latch p0 p1 re clk 0\n.names p1 w\n1 1\n";
    // The worse setup path of l_blif, so that setup allows the detours.
    text += ".latch b q3 re clk 0\n.names q3 n1\n1 1\n.names n1 n2\n1 1\n.names n2 n3\n1 1\n"
            ".latch n3 q4 re clk 0\n.names q4 y\n1 1\n.end\n";
    text.replace(text.find(".outputs z w"), 12, ".outputs z w y");
    const std::string path = testing::TempDir() + "hold_fix_fan_" + std::to_string(::getpid()) + ".blif";
    std::ofstream(path) << text;
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods["clk"] = 4000;
    std::unique_ptr<DESIGN> d = blif_import(path, options, nullptr);
    std::remove(path.c_str());
    for (DESIGN_CORNER_TIMING& c : d->corners) c.reg.th = 400;

    using NODES = std::vector<CDB_RE_ROUTE_TREE::NODE>;
    using LEAVES = std::vector<std::pair<const CDB_ATOM_ITERM*, int>>;
    std::map<const CDB_ATOM_OTERM*, std::pair<NODES, LEAVES>> routed;
    for (const auto& net : d->atoms->get_routing().trees()) {
        std::pair<NODES, LEAVES>& r = routed[net.first];
        r.first.assign(net.second.nodes.begin(), net.second.nodes.end());
        for (const auto& l : net.second.sink_leaf) r.second.emplace_back(l.first, l.second);
    }
    const DESIGN_HOLD_FIX fix = design_fix_hold(*d);
    ASSERT_TRUE(fix.setup_limited.empty());
    ASSERT_GE(fix.detours.size(), static_cast<size_t>(sinks + 1));

    std::map<std::string, const DESIGN_HOLD_DETOUR*> detour_of;
    for (const DESIGN_HOLD_DETOUR& detour : fix.detours) detour_of[detour.sink] = &detour;
    size_t laid = 0, in_fan = 0;
    for (auto& [driver, r] : routed) {
        NODES& nodes = r.first;
        LEAVES& leaves = r.second;
        for (size_t k = 0; k < leaves.size(); ++k) {
            const CDB_ATOM_ITERM* s = leaves[k].first;
            const auto it = detour_of.find(s->get_my_node()->get_string_hpath() + "|" + s->get_port_name());
            if (it == detour_of.end()) continue;
            const std::vector<unsigned int>& elements = it->second->elements;
            const int leaf = leaves[k].second, n = static_cast<int>(elements.size());
            auto moved = [&](int i) { return i < leaf ? i : i + n; };
            NODES next;
            for (int j = 0; j < static_cast<int>(nodes.size()); ++j) {
                int parent = nodes[static_cast<size_t>(j)].parent < 0 ? -1 : moved(nodes[static_cast<size_t>(j)].parent);
                if (j == leaf)
                    for (const unsigned int gid : elements) {
                        next.push_back({gid, parent});
                        parent = static_cast<int>(next.size()) - 1;
                    }
                next.push_back({nodes[static_cast<size_t>(j)].gid, parent});
            }
            nodes = next;
            for (auto& l : leaves) l.second = l.second < 0 ? l.second : moved(l.second);
            ++laid;
            in_fan += driver->get_my_node()->get_string_hpath() == "q0" ? 1 : 0;
        }
        const CDB_RE_ROUTE_TREE* tree = d->atoms->get_routing().find_tree(driver);
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->nodes.size(), nodes.size()) << driver->get_my_node()->get_string_hpath();
        for (size_t j = 0; j < nodes.size(); ++j) {
            EXPECT_EQ(tree->nodes[j].gid, nodes[j].gid) << j;
            EXPECT_EQ(tree->nodes[j].parent, nodes[j].parent) << j;
        }
        ASSERT_EQ(tree->sink_leaf.size(), leaves.size());
        for (const auto& l : leaves) EXPECT_EQ(tree->sink_leaf.at(l.first), l.second);
    }
    EXPECT_EQ(laid, fix.detours.size());
    EXPECT_EQ(in_fan, static_cast<size_t>(sinks));
    const L_FIGURES after = l_figures(*d);
    for (size_t c = 0; c < after.hold.size(); ++c) EXPECT_GE(after.hold[c], 0) << c;
}
