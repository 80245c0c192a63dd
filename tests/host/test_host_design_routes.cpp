// Routed data connections in the built timing netlist: one interconnect edge
// per connection with its route's whole delay, and hop data whose
// differences along a sink's hops add up to that delay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cdb/cdb_re_routing.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/put/put.h"
#include "host/tdb/tdb_disk_copy.h"

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/";

std::string l_tmp(const std::string& name)
{
    return testing::TempDir() + "hroutes_" + std::to_string(::getpid()) + "_" + name;
}

// A hop value in picoseconds, converted as a chain builder does: single
// precision throughout, the no-delay marker as the missing delay.
int l_ps(float v)
{
    if (v == TDB_RE_HOP_DELAYS::NO_DELAY) return TDB_MISSING_DELAY;
    float x = v * 999999995904.0f;
    x += v >= 0.0f ? 0.5f : -0.5f;
    return static_cast<int>(x);
}

// The delays a route gives a sink, from the design alone: the element
// delays (wire, local, none for a block's line) from its leaf up to the
// route's first element.
std::array<int, 4> l_route_delay(const DESIGN& d, const CDB_RE_ROUTE_TREE& tree, int leaf, size_t corner)
{
    std::array<int, 4> sum{};
    const std::array<int, 4> none{};
    for (int k = leaf; k >= 0; k = tree.nodes[static_cast<size_t>(k)].parent) {
        DEV_ROUTE_INFO ri;
        EXPECT_TRUE(d.device->get_route_info(tree.nodes[static_cast<size_t>(k)].gid, ri));
        const std::array<int, 4>& e = ri.element == DEV_RE_KIND_WIRE  ? d.corners[corner].wire
                                      : ri.element == DEV_RE_KIND_LIM ? none
                                                                      : d.corners[corner].local;
        for (size_t i = 0; i < 4; ++i) sum[i] += e[i];
    }
    return sum;
}

struct CHAIN
{
    std::vector<std::array<int, 4>> sums;  // per corner, in setter order
    std::vector<unsigned int> node_gids;   // the hops that would get a node, leaf side first
};

// The walk over a sink's hops: from its leaf up to the root's child, one
// piece per hop and parent, the parent getting a node; the first piece (into
// the top node) is zero. Pieces are differences of cumulative delays, taken
// crosswise where the two hops' unateness differs.
CHAIN l_walk(const TDB_NETLIST& nl, int leaf)
{
    const TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    CHAIN out;
    out.sums.assign(static_cast<size_t>(nl.get_num_corners()), std::array<int, 4>{});
    int steps = 0;
    for (int cur = leaf; cur != KGL::INVALID_ID; cur = hops.get_parent(cur)) {
        const int p = hops.get_parent(cur);
        if (p == KGL::INVALID_ID || hops.get_parent(p) == KGL::INVALID_ID) break;
        EXPECT_LT(++steps, 1000) << "hop cycle";
        if (steps >= 1000) break;
        out.node_gids.push_back(hops.get_gid(p));
        const bool same = hops.get_unateness(cur) == hops.get_unateness(p);
        for (int c = 0; c < nl.get_num_corners(); ++c) {
            const TDB_RE_HOP_DELAYS& t = nl.get_re_hop_delays(nl.get_corner(c));
            EXPECT_TRUE(t.has_re_hop(cur) && t.has_re_hop(p));
            const std::array<float, 4>& a = t.get_re_hop(cur);
            const std::array<float, 4>& b = t.get_re_hop(p);
            // Table order max rise, max fall, min rise, min fall.
            const std::array<float, 4> piece =
                same ? std::array<float, 4>{a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}
                     : std::array<float, 4>{a[0] - b[1], a[1] - b[0], a[2] - b[3], a[3] - b[2]};
            std::array<int, 4>& s = out.sums[static_cast<size_t>(c)];
            s[0] += l_ps(piece[0]);
            s[1] += l_ps(piece[2]);
            s[2] += l_ps(piece[1]);
            s[3] += l_ps(piece[3]);
        }
    }
    return out;
}

std::array<int, 4> l_edge_delays(const TDB_EDGE* e, const TDB_CORNER* corner)
{
    std::array<int, 4> d{};
    e->get_4_delays(d[0], d[1], d[2], d[3], corner);
    return d;
}

// The interconnect edges into a sink's node from outside its cell.
std::vector<const TDB_EDGE*> l_ic_fanins(const TDB_NETLIST& nl, const TDB_NODE* sink)
{
    std::vector<const TDB_EDGE*> out;
    for (TDB_EDGE_ITER it = sink->begin_fanin(); it.m_edge_id != -1; ++it)
        if (((*it)->get_flags() & TDB_EDGE_FLAG_IN_CELL) == 0) out.push_back(*it);
    (void)nl;
    return out;
}

// Checks every data sink of the design; returns how many were routed.
int l_check_design(const DESIGN& d, const DESIGN_TIMING& t)
{
    const TDB_NETLIST& nl = *t.netlist;
    const TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    EXPECT_FALSE(nl.has_drix_res());
    int routed = 0;
    for (const CDB_ATOM_NODE* a : d.atoms->nodes())
        for (const auto& o : a->oterms()) {
            const CDB_RE_ROUTE_TREE* tree = d.atoms->get_routing().find_tree(o.get());
            const TDB_NODE* drv = nl.get_tdb_node_from_oterm(o.get());
            for (CDB_ATOM_ITERM* s : o->fanout()) {
                if (s->get_port_type() == DB_IPORT_CLK) continue;
                SCOPED_TRACE(o->get_net_name() + " -> " + s->get_my_node()->get_string_hpath());
                const TDB_NODE* sink = nl.get_tdb_node_from_iterm(s);
                const std::vector<const TDB_EDGE*> in = l_ic_fanins(nl, sink);
                // RAM port registers take their data term on the register node.
                EXPECT_EQ(in.size(), 1u);
                if (in.size() != 1u) return routed;
                const TDB_EDGE* e = in[0];
                EXPECT_EQ(e->get_src_id(), drv->get_id());
                int leaf = -1;
                if (tree != nullptr && tree->sink_leaf.count(s) != 0) leaf = tree->sink_leaf.at(s);
                const int leaf_hop = hops.get_leaf_hop_for_iterm(s);
                if (leaf < 0) {
                    EXPECT_EQ(leaf_hop, KGL::INVALID_ID);
                    for (int c = 0; c < nl.get_num_corners(); ++c)
                        EXPECT_EQ(l_edge_delays(e, nl.get_corner(c)), (std::array<int, 4>{}));
                    continue;
                }
                ++routed;
                EXPECT_NE(leaf_hop, KGL::INVALID_ID);
                if (leaf_hop == KGL::INVALID_ID) return routed;
                EXPECT_EQ(nl.get_re_hop_for_ic_edge(e), leaf_hop);
                // A leaf element with a register site that is not the sink's
                // own place has a hop of no element below it as the sink's
                // leaf hop, so that the element gets a node.
                const unsigned int leaf_gid = tree->nodes[static_cast<size_t>(leaf)].gid;
                DEV_ROUTE_INFO leaf_info;
                EXPECT_TRUE(d.device->get_route_info(leaf_gid, leaf_info));
                const bool below_site = leaf_info.has_register_site &&
                                        static_cast<unsigned int>(s->get_my_node()->get_location_index()) != leaf_gid;
                if (below_site) {
                    EXPECT_EQ(hops.get_gid(leaf_hop), DEV_ILLEGAL_GLOBAL_ID);
                    EXPECT_EQ(hops.get_gid(hops.get_parent(leaf_hop)), leaf_gid);
                    EXPECT_EQ(hops.get_unateness(leaf_hop), hops.get_unateness(hops.get_parent(leaf_hop)));
                } else {
                    EXPECT_EQ(hops.get_gid(leaf_hop), leaf_gid);
                }
                const CHAIN chain = l_walk(nl, leaf_hop);
                for (int c = 0; c < nl.get_num_corners(); ++c) {
                    const std::array<int, 4> edge = l_edge_delays(e, nl.get_corner(c));
                    // A sink at a route's first element sits at the route start.
                    const bool first = tree->nodes[static_cast<size_t>(leaf)].parent < 0;
                    const std::array<int, 4> want =
                        first ? std::array<int, 4>{} : l_route_delay(d, *tree, leaf, static_cast<size_t>(c));
                    EXPECT_EQ(edge, want) << nl.get_corner(c)->get_name();
                    EXPECT_EQ(chain.sums[static_cast<size_t>(c)], edge) << nl.get_corner(c)->get_name();
                }
                // Every element above the leaf hop, register sites included,
                // gets a node, and each has a device element.
                std::vector<unsigned int> above;
                for (int k = below_site ? leaf : tree->nodes[static_cast<size_t>(leaf)].parent; k >= 0;
                     k = tree->nodes[static_cast<size_t>(k)].parent)
                    above.push_back(tree->nodes[static_cast<size_t>(k)].gid);
                EXPECT_EQ(chain.node_gids, above);
                for (unsigned int g : chain.node_gids) EXPECT_TRUE(d.device->is_routing_gid(g));
            }
        }
    return routed;
}

}  // namespace

TEST(HostDesignRoutes, EveryRoutedConnectionIsOneEdgeWhoseHopsAddUpToItsDelay)
{
    for (const BLIF_PLACEMENT placement : {BLIF_PLACEMENT_WIRELENGTH, BLIF_PLACEMENT_FILE_ORDER})
        for (const char* name : {"s27", "s298", "s1196"}) {
            SCOPED_TRACE(name);
            BLIF_IMPORT_OPTIONS options;
            options.placement = placement;
            std::unique_ptr<DESIGN> d = blif_import(l_examples + name + ".blif", options, nullptr);
            DESIGN_TIMING t = design_build_timing(*d);
            EXPECT_GT(l_check_design(*d, t), 10);
            // Each hop tree hangs from a root without an element at cumulative
            // zero; its children, the first elements, also sit at zero.
            const TDB_RE_HOP_MANAGER& hops = t.netlist->get_re_hop_manager();
            for (int h = 0; h < hops.num_hops(); ++h) {
                const int p = hops.get_parent(h);
                if (p == KGL::INVALID_ID && hops.get_gid(h) != DEV_ILLEGAL_GLOBAL_ID) continue;  // clock leaf
                if (p != KGL::INVALID_ID && hops.get_parent(p) != KGL::INVALID_ID) continue;
                // A clock tree's spine taps carry the first part of its delay.
                if (p != KGL::INVALID_ID && d->device->is_clock_element_gid(hops.get_gid(h))) continue;
                if (p == KGL::INVALID_ID) {
                    EXPECT_EQ(hops.get_unateness(h), CDB_UNATENESS_NON);
                }
                for (int c = 0; c < t.netlist->get_num_corners(); ++c) {
                    const TDB_RE_HOP_DELAYS& tab = t.netlist->get_re_hop_delays(t.netlist->get_corner(c));
                    ASSERT_TRUE(tab.has_re_hop(h));
                    EXPECT_EQ(tab.get_re_hop(h), (std::array<float, 4>{})) << h;
                }
            }
        }
}

// A design file from before input mux sites (every input mux without a
// site, no block lines) reads as written and times as it did: each edge is
// its route's wire and local hops, the element kinds it names.
TEST(HostDesignRoutes, FilesWithoutInputMuxSitesReadAndTimeAsBefore)
{
    BLIF_IMPORT_OPTIONS options;
    options.input_mux_sites = false;
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s298.blif", options, nullptr);
    const std::string path = l_tmp("no_mux_sites.design.json");
    design_write_file(*d, path);
    std::unique_ptr<DESIGN> old = design_read_file(path);
    std::remove(path.c_str());
    EXPECT_EQ(design_write_text(*old), design_write_text(*d));
    for (int i = 0; i < old->device->get_num_routing_elements(); ++i) {
        const DEV_ROUTE_INFO* ri = old->device->find_route_info(DEV_RE_GID_BIT | static_cast<unsigned int>(i));
        ASSERT_NE(ri, nullptr);
        EXPECT_NE(ri->element, DEV_RE_KIND_LIM) << i;
        EXPECT_EQ(ri->has_register_site, ri->element == DEV_RE_KIND_WIRE) << i;
    }
    DESIGN_TIMING t = design_build_timing(*old);
    EXPECT_GT(l_check_design(*old, t), 10);
}

// A connection enters a logic-block cell through the block's input mux, its
// route's leaf, which holds a register site; the data input of the
// flip-flop paired with its driving LUT is the pair's own connection, and
// pads and RAM ports have no register site at their mux. Below a mux with a
// site the sink's leaf hop has no element and no delay of its own, so that
// the mux is a hop above the leaf.
TEST(HostDesignRoutes, RoutesIntoLogicBlockCellsPassARegisterSiteAtTheInputMux)
{
    for (const BLIF_PLACEMENT placement : {BLIF_PLACEMENT_WIRELENGTH, BLIF_PLACEMENT_FILE_ORDER}) {
        BLIF_IMPORT_OPTIONS options;
        options.placement = placement;
        std::unique_ptr<DESIGN> d = blif_import(l_examples + "s298.blif", options, nullptr);
        const DEV_DEVICE& dev = *d->device;
        DESIGN_TIMING t = design_build_timing(*d);
        const TDB_RE_HOP_MANAGER& hops = t.netlist->get_re_hop_manager();
        auto place = [&](const CDB_ATOM_NODE* a) {
            DEV_PLACE_INFO pi;
            EXPECT_TRUE(dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), pi));
            return pi;
        };
        int counts[3] = {};  // sinks of: another block, the same block, the paired flip-flop
        for (const CDB_ATOM_NODE* a : d->atoms->nodes())
            for (const auto& o : a->oterms()) {
                const CDB_RE_ROUTE_TREE* tree = d->atoms->get_routing().find_tree(o.get());
                if (tree == nullptr) continue;
                for (const auto& sink_leaf : tree->sink_leaf) {
                    const CDB_ATOM_ITERM* sink = sink_leaf.first;
                    const int leaf = sink_leaf.second;
                    SCOPED_TRACE(o->get_net_name() + " -> " + sink->get_my_node()->get_string_hpath());
                    const DEV_PLACE_INFO from = place(a), to = place(sink->get_my_node());
                    const bool cell = to.kind == DEV_SITE_LUT || to.kind == DEV_SITE_FF;
                    const bool paired = to.kind == DEV_SITE_FF && from.kind == DEV_SITE_LUT &&
                                        sink->get_port_type() == DB_IPORT_D && from.x == to.x && from.y == to.y &&
                                        from.index == to.index;
                    const unsigned int mux_gid = tree->nodes[static_cast<size_t>(leaf)].gid;
                    const DEV_ROUTE_INFO* mux = dev.find_route_info(mux_gid);
                    ASSERT_NE(mux, nullptr);
                    EXPECT_EQ(mux->element, DEV_RE_KIND_LEIM);
                    EXPECT_EQ(mux->has_register_site, cell && !paired);
                    EXPECT_EQ(std::make_pair(mux->x, mux->y), std::make_pair(to.x, to.y));
                    const int hop = hops.get_leaf_hop_for_iterm(sink);
                    ASSERT_NE(hop, KGL::INVALID_ID);
                    if (cell && !paired) {
                        EXPECT_EQ(hops.get_gid(hop), DEV_ILLEGAL_GLOBAL_ID);
                        EXPECT_EQ(hops.get_unateness(hop), hops.get_unateness(hops.get_parent(hop)));
                        EXPECT_EQ(hops.get_gid(hops.get_parent(hop)), mux_gid);
                        for (int c = 0; c < t.netlist->get_num_corners(); ++c) {
                            const TDB_RE_HOP_DELAYS& table = t.netlist->get_re_hop_delays(t.netlist->get_corner(c));
                            EXPECT_EQ(table.get_re_hop(hop), table.get_re_hop(hops.get_parent(hop)));
                        }
                        ++counts[from.x == to.x && from.y == to.y ? 1 : 0];
                    } else {
                        EXPECT_EQ(hops.get_gid(hop), mux_gid);
                        if (paired) ++counts[2];
                    }
                }
            }
        for (int n : counts) EXPECT_GT(n, 0);
    }
}

// The hops are made beside the cells and edges: the netlist, every field
// of its disk copy, does not depend on the thread count.
TEST(HostDesignRoutes, TimingBuildIsTheSameOnOneThreadAndOnSeveral)
{
    for (const char* name : {"s298", "s5378"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DESIGN> d = blif_import(l_examples + name + ".blif", BLIF_IMPORT_OPTIONS{}, nullptr);
        std::string copies[2];
        std::vector<int> cuts[2];
        for (int k = 0; k < 2; ++k) {
            PUT_SCOPED_PARALLEL_CLAIM claim(k == 0 ? 1 : 4, 0, false);
            DESIGN_TIMING t = design_build_timing(*d);
            const std::string path = l_tmp(std::string(name) + "_" + std::to_string(k) + ".tdb");
            TDB_DISK_COPY::write(*t.netlist, path);
            std::ifstream in(path, std::ios::binary);
            copies[k].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::remove(path.c_str());
            cuts[k] = t.cut_edges;
        }
        EXPECT_GT(copies[0].size(), 1000u);
        EXPECT_TRUE(copies[0] == copies[1]);
        EXPECT_EQ(cuts[0], cuts[1]);
    }
}

// The build for the analysis alone drops the design's routes, device and
// atoms, the atoms' register nodes, the data routes' hops and the netlist's
// terms, but makes the same netlist otherwise, cuts and slacks as the
// ordinary build (the clock trees' hops it keeps credit the same clock
// pessimism), on one thread and on several, with bypassed flip-flops too.
TEST(HostDesignRoutes, AnalysisBuildIsTheSameBuildWithoutRoutesOrDevice)
{
    auto copy_of = [](const TDB_NETLIST& nl, const std::string& name) {
        const std::string path = l_tmp(name + ".tdb");
        TDB_DISK_COPY::write(nl, path);
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return text;
    };
    auto slacks_of = [](DESIGN_TIMING& t) {
        EXPECT_TRUE(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        std::vector<int> out;
        for (int e = 0; e < t.netlist->get_edge_count(); ++e)
            if (const TDB_EDGE* edge = t.netlist->get_edge(e)) out.push_back(edge->get_wc_slack());
        return out;
    };
    auto terms_of = [](const TDB_NETLIST& nl) {
        int count = 0;
        for (int id = 0; id < nl.get_node_count(); ++id)
            if (const TDB_NODE* n = nl.get_node(id)) count += n->get_iterm() != nullptr || n->get_oterm() != nullptr;
        return count;
    };
    for (const char* name : {"s27", "s5378"})
        for (const bool bypass : {false, true})
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(std::string(name) + (bypass ? " bypassed" : "") + " on " + std::to_string(threads));
                PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
                // Every other flip-flop bypassed, in each import alike.
                auto import = [&] {
                    std::unique_ptr<DESIGN> d =
                        blif_import(l_examples + name + ".blif", BLIF_IMPORT_OPTIONS{}, nullptr);
                    int k = 0;
                    for (CDB_ATOM_NODE* a : d->atoms->nodes()) {
                        if (bypass && a->is_ff() && k++ % 2 == 0) {
                            EXPECT_TRUE(CUT_DRIX_UTIL::disable_ff(a));
                        }
                    }
                    return d;
                };
                std::unique_ptr<DESIGN> d = import();
                std::vector<int> live_slacks;
                {
                    DESIGN_TIMING live = design_build_timing(*d);
                    live_slacks = slacks_of(live);
                }
                DESIGN_TIMING full = design_build_timing(*d);
                std::unique_ptr<DESIGN> consumed = import();
                DESIGN_TIMING lean = design_build_timing_for_analysis(*consumed);
                EXPECT_EQ(consumed->device, nullptr);
                EXPECT_EQ(consumed->atoms, nullptr);
                EXPECT_GT(full.atom_registers.size(), 0u);
                EXPECT_EQ(lean.atom_registers.size(), 0u);
                EXPECT_GT(lean.netlist->get_re_hop_manager().num_hops(), 0);
                EXPECT_LT(lean.netlist->get_re_hop_manager().num_hops(),
                          full.netlist->get_re_hop_manager().num_hops());
                const std::vector<int> lean_slacks = slacks_of(lean);
                EXPECT_EQ(live_slacks, lean_slacks);
                EXPECT_EQ(slacks_of(full), lean_slacks);
                EXPECT_GT(terms_of(*full.netlist), 0);
                EXPECT_EQ(terms_of(*lean.netlist), 0);
                const std::string with_hops = copy_of(*full.netlist, name);
                // Without any hops the two are the same netlist, and credit
                // no clock pessimism alike.
                full.netlist->release_re_hops();
                lean.netlist->release_re_hops();
                full.engine->forget_atoms();
                EXPECT_EQ(terms_of(*full.netlist), 0);
                // The analysis build names only the ends of its cut edges and
                // the logic blocks' site nodes, as the full build does.
                for (int id = 0; id < full.netlist->get_node_count(); ++id)
                    if (TDB_NODE* n = full.netlist->get_node(id))
                        if (lean.netlist->get_node(id)->get_name().empty()) full.netlist->set_node_name(n, "");
                const std::string copy = copy_of(*full.netlist, name);
                EXPECT_GT(copy.size(), 1000u);
                EXPECT_LT(copy.size(), with_hops.size());
                EXPECT_TRUE(copy == copy_of(*lean.netlist, name));
                EXPECT_EQ(full.cut_edges, lean.cut_edges);
                EXPECT_EQ(slacks_of(full), slacks_of(lean));
            }
}

TEST(HostDesignRoutes, DesignFileRoutesTakeTheSameShape)
{
    std::unique_ptr<DESIGN> imported = blif_import(l_examples + "s298.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    const std::string good = l_tmp("good.design.json");
    design_write_file(*imported, good, 1);
    nlohmann::json text;
    std::ifstream(good) >> text;
    std::remove(good.c_str());
    // The net and sink the edits touch: the first routed net with a wire.
    size_t net = 0;
    while (net < text["nets"].size() && text["nets"][net]["route"].size() < 3) ++net;
    ASSERT_LT(net, text["nets"].size());
    struct CASE
    {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
    };
    const CASE cases[] = {
        {"as written", [](nlohmann::json&) {}},
        {"a sink without routing", [&](nlohmann::json& j) { j["nets"][net]["sinks"][0][2] = -1; }},
        {"a sink at the first element", [&](nlohmann::json& j) { j["nets"][net]["sinks"][0][2] = 0; }},
        {"a net without routing",
         [&](nlohmann::json& j) {
             j["nets"][net]["route"] = nlohmann::json::array();
             for (auto& s : j["nets"][net]["sinks"]) s[2] = -1;
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json edited = text;
        c.edit(edited);
        const std::string path = l_tmp("edited.design.json");
        std::ofstream(path) << edited.dump();
        std::unique_ptr<DESIGN> d = design_read_file(path);
        std::remove(path.c_str());
        DESIGN_TIMING t = design_build_timing(*d);
        EXPECT_GT(l_check_design(*d, t), 10);
    }
}

namespace {

// Whether route node `k` lies below node `e` (e itself excluded).
bool l_below(const CDB_RE_ROUTE_TREE& tree, int k, int e)
{
    for (int at = tree.nodes[static_cast<size_t>(k)].parent; at >= 0; at = tree.nodes[static_cast<size_t>(at)].parent)
        if (at == e) return true;
    return false;
}

// The interconnect edge into the sink's node.
const TDB_EDGE* l_ic_edge(const DESIGN_TIMING& t, const CDB_ATOM_ITERM* s)
{
    const std::vector<const TDB_EDGE*> in = l_ic_fanins(*t.netlist, t.netlist->get_tdb_node_from_iterm(s));
    EXPECT_EQ(in.size(), 1u);
    return in.empty() ? nullptr : in.front();
}

// The node view holds the register as the routing-register pair of its
// element: every sink it drives walks up through the pair to the source of
// the net above, and its output has no source node of its own.
void l_check_routing_register_pair(const DESIGN& d, const CDB_ATOM_NODE* reg, unsigned int gid)
{
    const CDB_RE_ROUTING& routing = d.atoms->get_routing();
    const CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_IPORT_D);
    const CDB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_OPORT_REG_OUT);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(routing.get_source_node(q), -1);
    const int top = routing.get_source_node(data->get_source());
    ASSERT_NE(top, -1);
    ASSERT_FALSE(q->fanout().empty());
    for (const CDB_ATOM_ITERM* s : q->fanout()) {
        int node = routing.get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(s, CDB_ATOM_LOGICAL_PORT(s));
        ASSERT_NE(node, -1);
        bool through_element = false, through_pair = false;
        for (int raw = node; raw != -1; raw = routing.get_parent(raw)) {
            if (!routing.is_drix_node(raw)) continue;
            through_pair = true;
            const int upper = routing.get_parent(raw);
            EXPECT_EQ(routing.get_corresponding_drix_id(raw), upper);
            EXPECT_EQ(routing.get_gid(routing.get_parent(upper)), gid);
            break;
        }
        int last = node;
        for (; node != -1; node = routing.get_parent(node, CDB_RE_ROUTING_DRIX_SKIP{})) {
            through_element = through_element || routing.get_gid(node) == gid;
            last = node;
        }
        EXPECT_TRUE(through_pair);
        EXPECT_TRUE(through_element);
        EXPECT_EQ(last, top);
    }
}

// A register placed, as a retiming's atom edits place one, in a register-site
// element of a net (not the route's first element, with sinks below it): its
// data input on the net's driver, the sinks below the element on its output.
struct L_ROUTING_REGISTER
{
    CDB_ATOM_OTERM* driver = nullptr;
    int e = -1;               // the element's index in the driver's route
    CDB_RE_ROUTE_TREE upper;  // the driver's route before the edit
    unsigned int gid = 0;     // the element
    std::vector<CDB_ATOM_ITERM*> moved;
    CDB_ATOM_NODE* r = nullptr;
    CDB_ATOM_ITERM* d = nullptr;
    CDB_ATOM_OTERM* q = nullptr;
};

// min_leaves: the least number of leaves of the net's route.
void l_place_register_in_route(DESIGN& d, L_ROUTING_REGISTER& out, size_t min_leaves = 1)
{
    CDB_ATOM_NETLIST& atoms = *d.atoms;
    // A net with a register-site element that is not the route's first and
    // has a sink below it.
    CDB_ATOM_OTERM* driver = nullptr;
    int e = -1;
    for (const CDB_ATOM_NODE* a : atoms.nodes()) {
        for (const auto& o : a->oterms()) {
            const CDB_RE_ROUTE_TREE* tree = atoms.get_routing().find_tree(o.get());
            if (tree == nullptr || tree->sink_leaf.size() < min_leaves) continue;
            for (size_t i = 0; i < tree->nodes.size() && driver == nullptr; ++i) {
                const DEV_ROUTE_INFO* ri = d.device->find_route_info(tree->nodes[i].gid);
                if (tree->nodes[i].parent < 0 || ri == nullptr || !ri->has_register_site) continue;
                for (const auto& s : tree->sink_leaf)
                    if (l_below(*tree, s.second, static_cast<int>(i))) {
                        driver = o.get();
                        e = static_cast<int>(i);
                    }
            }
            if (driver != nullptr) break;
        }
        if (driver != nullptr) break;
    }
    ASSERT_NE(driver, nullptr);
    out.driver = driver;
    out.e = e;
    out.upper = *atoms.get_routing().find_tree(driver);
    const CDB_RE_ROUTE_TREE& upper = out.upper;
    const unsigned int gid = out.gid = upper.nodes[static_cast<size_t>(e)].gid;
    std::vector<CDB_ATOM_ITERM*>& moved = out.moved;
    for (CDB_ATOM_ITERM* s : driver->fanout())
        if (upper.sink_leaf.count(s) != 0 && l_below(upper, upper.sink_leaf.at(s), e)) moved.push_back(s);
    ASSERT_FALSE(moved.empty());

    // The retiming's atom edits: the new register, clocked as the others.
    const CDB_ATOM_OTERM* clock = nullptr;
    for (const CDB_ATOM_NODE* a : atoms.nodes())
        for (const auto& t : a->iterms())
            if (clock == nullptr && a->is_ff() && t->get_port_type() == DB_IPORT_CLK) clock = t->get_source();
    ASSERT_NE(clock, nullptr);
    CDB_ATOM_NODE* r = out.r = atoms.create_atom(CDB_ATOM_KIND_FF, "in_routing");
    CDB_ATOM_ITERM* r_d = out.d = atoms.add_iterm(r, DB_IPORT_D, 0, "d");
    CDB_ATOM_ITERM* r_clk = atoms.add_iterm(r, DB_IPORT_CLK, 0, "clk");
    CDB_ATOM_OTERM* r_q = out.q = atoms.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
    r->set_location(401, static_cast<int>(gid));
    r->set_element_kind(CUT_REGISTER_KIND_DRIX);
    atoms.connect(const_cast<CDB_ATOM_OTERM*>(clock), r_clk);
    atoms.connect(driver, r_d);
    for (CDB_ATOM_ITERM* s : moved) {
        atoms.disconnect(s);
        atoms.connect(r_q, s);
    }
}

}  // namespace

// A flip-flop that a retiming places in a routing element of a routed net,
// its data input on the net's driver and the sinks below the element on its
// output: the route splits at the element, the part above times the data
// input, the part below the moved sinks; the register takes the register
// site's timing; the split and the register's kind survive the design file,
// whose reader makes the register its element's routing-register pair.
TEST(HostDesignRoutes, RegisterPlacedInARoutingElementSplitsItsRoute)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s298.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    CDB_ATOM_NETLIST& atoms = *d->atoms;
    L_ROUTING_REGISTER placed;
    ASSERT_NO_FATAL_FAILURE(l_place_register_in_route(*d, placed));
    const CDB_ATOM_OTERM* driver = placed.driver;
    const int e = placed.e;
    const CDB_RE_ROUTE_TREE& upper = placed.upper;
    const unsigned int gid = placed.gid;
    const std::vector<CDB_ATOM_ITERM*>& moved = placed.moved;
    CDB_ATOM_NODE* r = placed.r;
    CDB_ATOM_ITERM* r_d = placed.d;
    CDB_ATOM_OTERM* r_q = placed.q;

    design_update_routes_at_routing_registers(*d);
    const CDB_RE_ROUTE_TREE* above = atoms.get_routing().find_tree(driver);
    const CDB_RE_ROUTE_TREE* below = atoms.get_routing().find_tree(r_q);
    ASSERT_NE(below, nullptr);
    ASSERT_EQ(above->sink_leaf.count(r_d), 1u);
    EXPECT_EQ(above->nodes[static_cast<size_t>(above->sink_leaf.at(r_d))].gid, gid);
    ASSERT_FALSE(below->nodes.empty());
    EXPECT_EQ(below->nodes.front().gid, gid);
    EXPECT_EQ(below->nodes.front().parent, -1);
    for (const CDB_ATOM_ITERM* s : moved) EXPECT_EQ(below->sink_leaf.count(s), 1u);
    // A second pass finds every route split already.
    const CDB_RE_ROUTE_TREE above_copy = *above, below_copy = *below;
    design_update_routes_at_routing_registers(*d);
    EXPECT_EQ(atoms.get_routing().find_tree(driver)->sink_leaf, above_copy.sink_leaf);
    EXPECT_EQ(atoms.get_routing().find_tree(r_q)->sink_leaf, below_copy.sink_leaf);

    const std::string path = l_tmp("split.design.json");
    design_write_file(*d, path);
    std::unique_ptr<DESIGN> reread = design_read_file(path);
    // A file that does not give the kind reads a flip-flop placed at a
    // routing-element gid as a routing-fabric register.
    {
        nlohmann::json j;
        std::ifstream(path) >> j;
        // The location is written as the routes write the element's gid,
        // not as its negative signed value.
        for (const nlohmann::json& a : j["atoms"])
            if (a[0] == r->get_id()) {
                EXPECT_EQ(a[3], nlohmann::json(gid));
            }
        for (nlohmann::json& a : j["atoms"])
            if (a[0] == r->get_id()) a[7].erase("element_kind");
        std::ofstream(path) << j.dump();
        EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(design_read_file(path)->atoms->get_atom(r->get_id())));
    }
    std::remove(path.c_str());
    cdb_build_routing_nodes(atoms.get_routing());
    for (const DESIGN* design : {d.get(), reread.get()}) {
        SCOPED_TRACE(design == d.get() ? "edited" : "read back");
        DESIGN_TIMING t = design_build_timing(*design);
        const CDB_ATOM_NODE* reg = design->atoms->get_atom(r->get_id());
        ASSERT_NE(reg, nullptr);
        EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(reg, true));
        EXPECT_EQ(reg->get_location_element(), 401);
        l_check_routing_register_pair(*design, reg, gid);
        const CDB_ATOM_ITERM* data = nullptr;
        for (const auto& it : reg->iterms())
            if (it->get_port_type() == DB_IPORT_D) data = it.get();
        ASSERT_NE(data, nullptr);
        for (int c = 0; c < t.netlist->get_num_corners(); ++c) {
            const TDB_CORNER* corner = t.netlist->get_corner(c);
            const std::array<int, 4> to_element = l_route_delay(*d, upper, e, static_cast<size_t>(c));
            const TDB_EDGE* in = l_ic_edge(t, data);
            ASSERT_NE(in, nullptr);
            EXPECT_EQ(l_edge_delays(in, corner), to_element) << corner->get_name();
            for (const CDB_ATOM_ITERM* m : moved) {
                // The same input of the same atom in this design.
                const auto& own = m->get_my_node()->iterms();
                const size_t index = static_cast<size_t>(
                    std::find_if(own.begin(), own.end(), [&](const auto& p) { return p.get() == m; }) - own.begin());
                const CDB_ATOM_ITERM* s = design->atoms->get_atom(m->get_my_node()->get_id())->iterms()[index].get();
                std::array<int, 4> want = l_route_delay(*d, upper, upper.sink_leaf.at(m), static_cast<size_t>(c));
                for (size_t k = 0; k < 4; ++k) want[k] -= to_element[k];
                const TDB_EDGE* out = l_ic_edge(t, s);
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(l_edge_delays(out, corner), want) << corner->get_name();
            }
            // The register site's clock-to-output on the register's edge,
            // the element's bypass delta added to the maximum delays.
            const TDB_NODE* q = t.netlist->get_tdb_node_from_oterm(reg->oterms().front().get());
            ASSERT_NE(q, nullptr);
            const TDB_EDGE* tco = *q->begin_fanin();
            const TDB_STA_REGISTER_TIMING& site = design->corners[static_cast<size_t>(c)].drix;
            const std::array<int, 4>& bypass = design->corners[static_cast<size_t>(c)].drix_bypass;
            EXPECT_EQ(l_edge_delays(tco, corner), (std::array<int, 4>{site.tco_max + bypass[0], site.tco_min,
                                                                      site.tco_max + bypass[2], site.tco_min}))
                << corner->get_name();
        }
    }
}

namespace {

// The gids from a route's leaf up to its first element.
std::vector<unsigned int> l_path_gids(const CDB_RE_ROUTE_TREE& tree, int leaf)
{
    std::vector<unsigned int> out;
    for (int k = leaf; k >= 0; k = tree.nodes[static_cast<size_t>(k)].parent)
        out.push_back(tree.nodes[static_cast<size_t>(k)].gid);
    return out;
}

}  // namespace

// A register that leaves its routing element, deleted or placed elsewhere,
// with its sinks back on the driver: the route below the element rejoins
// the driver's route, and every sink is timed along its old route again.
// A register that takes the place of a deleted one gets the route below.
// The commit of a routing editor does the same as the design's update.
TEST(HostDesignRoutes, RegisterLeavingARoutingElementRejoinsTheRoute)
{
    struct CASE
    {
        const char* what;
        bool replaced;  // a new register at the element drives the sinks
        bool by_commit;
        bool stacked;  // a second register in the element drives the sinks
    } cases[] = {
        {"deleted", false, false, false},
        {"placed elsewhere", false, false, false},
        {"deleted, by the editor's commit", false, true, false},
        {"replaced by another register", true, false, false},
        {"deleted with the register below it", false, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DESIGN> d = blif_import(l_examples + "s298.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
        CDB_ATOM_NETLIST& atoms = *d->atoms;
        CDB_RE_ROUTING& routing = atoms.get_routing();
        L_ROUTING_REGISTER placed;
        ASSERT_NO_FATAL_FAILURE(l_place_register_in_route(*d, placed));
        design_update_routes_at_routing_registers(*d);
        ASSERT_NE(routing.find_tree(placed.q), nullptr);
        CDB_ATOM_NODE* below_r = nullptr;
        if (c.stacked) {
            // A second register in the same element, between the first and
            // its sinks, as a chain of registers in one element stands; it
            // is deleted as well.
            below_r = atoms.create_atom(CDB_ATOM_KIND_FF, "below_in_routing");
            CDB_ATOM_ITERM* below_d = atoms.add_iterm(below_r, DB_IPORT_D, 0, "d");
            CDB_ATOM_OTERM* below_q = atoms.add_oterm(below_r, DB_OPORT_REG_OUT, 0, "q");
            below_r->set_location(401, static_cast<int>(placed.gid));
            below_r->set_element_kind(CUT_REGISTER_KIND_DRIX);
            atoms.connect(placed.q, below_d);
            for (CDB_ATOM_ITERM* s : placed.moved) {
                atoms.disconnect(s);
                atoms.connect(below_q, s);
            }
            design_update_routes_at_routing_registers(*d);
            ASSERT_NE(routing.find_tree(below_q), nullptr);
        }

        CDB_ATOM_OTERM* now = placed.driver;
        CDB_ATOM_ITERM* now_d = nullptr;
        if (c.replaced) {
            CDB_ATOM_NODE* r2 = atoms.create_atom(CDB_ATOM_KIND_FF, "in_routing_again");
            now_d = atoms.add_iterm(r2, DB_IPORT_D, 0, "d");
            atoms.connect(const_cast<CDB_ATOM_OTERM*>(placed.r->get_input_term_by_type(DB_IPORT_CLK)->get_source()),
                          atoms.add_iterm(r2, DB_IPORT_CLK, 0, "clk"));
            now = atoms.add_oterm(r2, DB_OPORT_REG_OUT, 0, "q");
            r2->set_location(401, static_cast<int>(placed.gid));
            r2->set_element_kind(CUT_REGISTER_KIND_DRIX);
            atoms.connect(placed.driver, now_d);
        }
        for (CDB_ATOM_ITERM* s : placed.moved) {
            atoms.disconnect(s);
            atoms.connect(now, s);
        }
        if (std::string(c.what) == "placed elsewhere")
            placed.r->set_location_index(-1);
        else
            ASSERT_TRUE(atoms.delete_atom(placed.r));
        if (below_r != nullptr) {
            ASSERT_TRUE(atoms.delete_atom(below_r));
        }
        if (c.by_commit) {
            CDB_RE_ROUTING_MODIFIER editor(routing, "edit");
        } else {
            design_update_routes_at_routing_registers(*d);
        }

        EXPECT_EQ(routing.find_tree(placed.q), nullptr);
        const CDB_RE_ROUTE_TREE* above = routing.find_tree(placed.driver);
        ASSERT_NE(above, nullptr);
        EXPECT_EQ(above->sink_leaf.count(placed.d), 0u);
        const CDB_RE_ROUTE_TREE* below = routing.find_tree(now);
        ASSERT_NE(below, nullptr);
        for (const CDB_ATOM_ITERM* s : placed.moved) {
            std::vector<unsigned int> want = l_path_gids(placed.upper, placed.upper.sink_leaf.at(s));
            if (c.replaced) want.erase(std::find(want.begin(), want.end(), placed.gid) + 1, want.end());
            ASSERT_EQ(below->sink_leaf.count(s), 1u);
            EXPECT_EQ(l_path_gids(*below, below->sink_leaf.at(s)), want);
        }
        if (c.replaced) {
            ASSERT_EQ(above->sink_leaf.count(now_d), 1u);
            EXPECT_EQ(above->nodes[static_cast<size_t>(above->sink_leaf.at(now_d))].gid, placed.gid);
        }
        if (!c.replaced) {
            DESIGN_TIMING t = design_build_timing(*d);
            EXPECT_GT(l_check_design(*d, t), 10);
        }
    }
}

namespace {

// The route trees of two stacked registers placed in one route (one in an
// element below the other's), the lower register created first or second,
// as (gids of each route, leaves by the sink's atom id and the leaf's gid),
// with the design and the registers' outputs (upper, lower).
struct L_STACKED_ROUTES
{
    std::vector<std::vector<unsigned int>> gids;
    std::vector<std::vector<std::pair<int, unsigned int>>> leaves;
    std::unique_ptr<DESIGN> design;
    std::array<const CDB_ATOM_OTERM*, 2> q{};
};

void l_stacked_routes(bool lower_first, L_STACKED_ROUTES& out)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s298.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    CDB_ATOM_NETLIST& atoms = *d->atoms;
    // A route with register-site elements i and j (j below i, neither the
    // first) and a sink below j.
    CDB_ATOM_OTERM* driver = nullptr;
    int ei = -1, ej = -1;
    auto site = [&](const CDB_RE_ROUTE_TREE& t, size_t k) {
        const DEV_ROUTE_INFO* ri = d->device->find_route_info(t.nodes[k].gid);
        return t.nodes[k].parent >= 0 && ri != nullptr && ri->has_register_site;
    };
    for (const CDB_ATOM_NODE* a : atoms.nodes())
        for (const auto& o : a->oterms()) {
            const CDB_RE_ROUTE_TREE* t = atoms.get_routing().find_tree(o.get());
            if (t == nullptr || driver != nullptr) continue;
            for (size_t i = 0; i < t->nodes.size() && driver == nullptr; ++i)
                for (size_t j = i + 1; j < t->nodes.size() && driver == nullptr; ++j) {
                    if (!site(*t, i) || !site(*t, j) || !l_below(*t, static_cast<int>(j), static_cast<int>(i)))
                        continue;
                    for (const auto& s : t->sink_leaf)
                        if (s.second >= 0 && l_below(*t, s.second, static_cast<int>(j))) {
                            driver = o.get();
                            ei = static_cast<int>(i);
                            ej = static_cast<int>(j);
                        }
                }
        }
    ASSERT_NE(driver, nullptr);
    const CDB_RE_ROUTE_TREE upper = *atoms.get_routing().find_tree(driver);
    const CDB_ATOM_OTERM* clock = nullptr;
    for (const CDB_ATOM_NODE* a : atoms.nodes())
        for (const auto& t : a->iterms())
            if (clock == nullptr && a->is_ff() && t->get_port_type() == DB_IPORT_CLK) clock = t->get_source();
    ASSERT_NE(clock, nullptr);
    struct REG
    {
        CDB_ATOM_ITERM* d;
        CDB_ATOM_OTERM* q;
    };
    auto make = [&](int e) {
        CDB_ATOM_NODE* r = atoms.create_atom(CDB_ATOM_KIND_FF, "stacked_" + std::to_string(e));
        REG reg{atoms.add_iterm(r, DB_IPORT_D, 0, "d"), nullptr};
        CDB_ATOM_ITERM* clk = atoms.add_iterm(r, DB_IPORT_CLK, 0, "clk");
        reg.q = atoms.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
        r->set_location(401, static_cast<int>(upper.nodes[static_cast<size_t>(e)].gid));
        r->set_element_kind(CUT_REGISTER_KIND_DRIX);
        atoms.connect(const_cast<CDB_ATOM_OTERM*>(clock), clk);
        return reg;
    };
    const REG first = make(lower_first ? ej : ei);
    const REG second = make(lower_first ? ei : ej);
    const REG& top = lower_first ? second : first;
    const REG& bottom = lower_first ? first : second;
    atoms.connect(driver, top.d);
    atoms.connect(top.q, bottom.d);
    const std::vector<CDB_ATOM_ITERM*> sinks(driver->fanout().begin(), driver->fanout().end());
    for (CDB_ATOM_ITERM* s : sinks) {
        auto leaf = upper.sink_leaf.find(s);
        if (s == top.d || leaf == upper.sink_leaf.end() || leaf->second < 0 || !l_below(upper, leaf->second, ei))
            continue;
        atoms.disconnect(s);
        atoms.connect(l_below(upper, leaf->second, ej) ? bottom.q : top.q, s);
    }
    design_update_routes_at_routing_registers(*d);
    const CDB_RE_ROUTING& routing = atoms.get_routing();
    for (const CDB_ATOM_OTERM* o :
         {static_cast<const CDB_ATOM_OTERM*>(driver), static_cast<const CDB_ATOM_OTERM*>(top.q),
          static_cast<const CDB_ATOM_OTERM*>(bottom.q)}) {
        const CDB_RE_ROUTE_TREE* t = routing.find_tree(o);
        ASSERT_NE(t, nullptr);
        out.gids.emplace_back();
        for (const auto& n : t->nodes) out.gids.back().push_back(n.gid);
        out.leaves.emplace_back();
        for (const auto& l : t->sink_leaf)
            out.leaves.back().push_back({l.first == top.d || l.first == bottom.d ? (l.first == top.d ? -1 : -2)
                                                                                 : l.first->get_my_node()->get_id(),
                                         l.second < 0 ? 0u : t->nodes[static_cast<size_t>(l.second)].gid});
        std::sort(out.leaves.back().begin(), out.leaves.back().end());
    }
    // The register below leads its route from its element; a second update
    // changes nothing.
    EXPECT_EQ(out.gids[2].front(), upper.nodes[static_cast<size_t>(ej)].gid);
    EXPECT_EQ(out.gids[1].front(), upper.nodes[static_cast<size_t>(ei)].gid);
    const CDB_RE_ROUTE_TREE below_copy = *routing.find_tree(bottom.q);
    design_update_routes_at_routing_registers(*d);
    EXPECT_EQ(routing.find_tree(bottom.q)->sink_leaf, below_copy.sink_leaf);
    EXPECT_EQ(routing.find_tree(bottom.q)->nodes.size(), below_copy.nodes.size());
    out.q = {top.q, bottom.q};
    out.design = std::move(d);
}

}  // namespace

// Stacked registers in one route split it the same whichever was created
// first (the lower one can split only once the upper one has).
TEST(HostDesignRoutes, StackedRoutingRegistersSplitAlikeInEitherCreationOrder)
{
    L_STACKED_ROUTES upper_first, lower_first;
    ASSERT_NO_FATAL_FAILURE(l_stacked_routes(false, upper_first));
    ASSERT_NO_FATAL_FAILURE(l_stacked_routes(true, lower_first));
    EXPECT_EQ(upper_first.gids, lower_first.gids);
    EXPECT_EQ(upper_first.leaves, lower_first.leaves);
}

// Each stacked register's route leads to exactly its own sinks, the lowest
// one's included, and the written design times them through those routes.
TEST(HostDesignRoutes, StackedRoutingRegistersKeepTheirSinksLeaves)
{
    for (bool lower_first : {false, true}) {
        SCOPED_TRACE(lower_first ? "lower first" : "upper first");
        L_STACKED_ROUTES s;
        ASSERT_NO_FATAL_FAILURE(l_stacked_routes(lower_first, s));
        const std::string path = l_tmp("stacked.design.json");
        design_write_file(*s.design, path);
        std::unique_ptr<DESIGN> reread = design_read_file(path);
        std::remove(path.c_str());
        for (const DESIGN* design : {s.design.get(), reread.get()}) {
            SCOPED_TRACE(design == s.design.get() ? "edited" : "read back");
            const CDB_RE_ROUTING& routing = design->atoms->get_routing();
            for (const CDB_ATOM_OTERM* edited : s.q) {
                const CDB_ATOM_NODE* reg = design->atoms->get_atom(edited->get_my_node()->get_id());
                ASSERT_NE(reg, nullptr);
                const CDB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_OPORT_REG_OUT);
                const CDB_RE_ROUTE_TREE* t = routing.find_tree(q);
                ASSERT_NE(t, nullptr);
                std::set<const CDB_ATOM_ITERM*> leaves, sinks(q->fanout().begin(), q->fanout().end());
                for (const auto& l : t->sink_leaf)
                    if (l.second >= 0) leaves.insert(l.first);
                EXPECT_FALSE(sinks.empty());
                EXPECT_EQ(leaves, sinks);
                if (design != reread.get() || leaves != sinks) continue;
                // The register's connections take the route's delay below
                // its own element.
                DESIGN_TIMING timing = design_build_timing(*design);
                for (const CDB_ATOM_ITERM* sink : sinks)
                    for (int c = 0; c < timing.netlist->get_num_corners(); ++c) {
                        std::array<int, 4> want =
                            l_route_delay(*design, *t, t->sink_leaf.at(sink), static_cast<size_t>(c));
                        const std::array<int, 4> lead = l_route_delay(*design, *t, 0, static_cast<size_t>(c));
                        for (size_t k = 0; k < 4; ++k) want[k] -= lead[k];
                        const TDB_EDGE* in = l_ic_edge(timing, sink);
                        ASSERT_NE(in, nullptr);
                        EXPECT_EQ(l_edge_delays(in, timing.netlist->get_corner(c)), want);
                    }
            }
        }
    }
}

namespace {

// A route's shape independent of its node order: its gids, sorted, and per
// leaf the sink (atom id, input index) with the gids up to the first element.
using L_ROUTE_SHAPE =
    std::pair<std::vector<unsigned int>, std::vector<std::pair<std::pair<int, int>, std::vector<unsigned int>>>>;

L_ROUTE_SHAPE l_route_shape(const CDB_RE_ROUTE_TREE& tree)
{
    L_ROUTE_SHAPE out;
    for (const auto& n : tree.nodes) out.first.push_back(n.gid);
    std::sort(out.first.begin(), out.first.end());
    for (const auto& l : tree.sink_leaf) {
        const CDB_ATOM_NODE* a = l.first->get_my_node();
        int input = 0;
        while (a->iterms()[static_cast<size_t>(input)].get() != l.first) ++input;
        out.second.push_back(
            {{a->get_id(), input}, l.second < 0 ? std::vector<unsigned int>() : l_path_gids(tree, l.second)});
    }
    std::sort(out.second.begin(), out.second.end());
    return out;
}

// The route's nodes in breadth-first order (parents still precede their
// children), the leaves following their nodes.
void l_relayout_breadth_first(CDB_RE_ROUTE_TREE& tree)
{
    const size_t n = tree.nodes.size();
    std::vector<std::vector<int>> children(n);
    std::vector<int> order;
    for (size_t i = 0; i < n; ++i)
        if (tree.nodes[i].parent < 0)
            order.push_back(static_cast<int>(i));
        else
            children[static_cast<size_t>(tree.nodes[i].parent)].push_back(static_cast<int>(i));
    for (size_t k = 0; k < order.size(); ++k)
        for (int c : children[static_cast<size_t>(order[k])]) order.push_back(c);
    std::vector<int> to(n);
    for (size_t k = 0; k < n; ++k) to[static_cast<size_t>(order[k])] = static_cast<int>(k);
    std::vector<CDB_RE_ROUTE_TREE::NODE> nodes(n);
    for (size_t i = 0; i < n; ++i) {
        const int p = tree.nodes[i].parent;
        nodes[static_cast<size_t>(to[i])] = {tree.nodes[i].gid, p < 0 ? p : to[static_cast<size_t>(p)]};
    }
    tree.nodes = std::move(nodes);
    for (auto& l : tree.sink_leaf)
        if (l.second >= 0) l.second = to[static_cast<size_t>(l.second)];
}

}  // namespace

// The update splits a route by its tree, not by its node order: a route laid
// out breadth-first (no subtree contiguous) ends in the same routes as its
// depth-first layout, for a register with sinks below it and for one whose
// sinks below stay on the driver (their nodes then stay in both routes), each
// followed by a second register placed in a node of the first one's route.
TEST(HostDesignRoutes, RouteLayoutDoesNotChangeTheSplit)
{
    for (bool move_sinks : {true, false}) {
        SCOPED_TRACE(move_sinks ? "sinks moved" : "sinks stay");
        std::vector<std::vector<L_ROUTE_SHAPE>> shapes;
        for (bool breadth_first : {false, true}) {
            std::unique_ptr<DESIGN> d = blif_import(l_examples + "s298.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
            CDB_ATOM_NETLIST& atoms = *d->atoms;
            CDB_RE_ROUTING& routing = atoms.get_routing();
            L_ROUTING_REGISTER placed;
            ASSERT_NO_FATAL_FAILURE(l_place_register_in_route(*d, placed, 3));
            if (!move_sinks)
                for (CDB_ATOM_ITERM* s : placed.moved) {
                    atoms.disconnect(s);
                    atoms.connect(placed.driver, s);
                }
            if (breadth_first) {
                CDB_RE_ROUTE_TREE& tree = routing.tree(placed.driver);
                const std::vector<CDB_RE_ROUTE_TREE::NODE> before = tree.nodes;
                l_relayout_breadth_first(tree);
                ASSERT_FALSE(std::equal(before.begin(), before.end(), tree.nodes.begin(),
                                        [](const auto& a, const auto& b) { return a.gid == b.gid; }));
            }
            // A second register in the route below the element, driven by
            // the first one, or, when the sinks stay, by the driver: its
            // element is then in both routes.
            const unsigned int second_gid = [&] {
                const CDB_RE_ROUTE_TREE& t = placed.upper;
                const int leaf = t.sink_leaf.at(placed.moved.front());
                const int p = t.nodes[static_cast<size_t>(leaf)].parent;
                return t.nodes[static_cast<size_t>(p == placed.e ? leaf : p)].gid;
            }();
            ASSERT_NE(second_gid, placed.gid);
            design_update_routes_at_routing_registers(*d);
            CDB_ATOM_NODE* r2 = atoms.create_atom(CDB_ATOM_KIND_FF, "second_in_routing");
            CDB_ATOM_ITERM* r2_d = atoms.add_iterm(r2, DB_IPORT_D, 0, "d");
            CDB_ATOM_OTERM* r2_q = atoms.add_oterm(r2, DB_OPORT_REG_OUT, 0, "q");
            r2->set_location(401, static_cast<int>(second_gid));
            r2->set_element_kind(CUT_REGISTER_KIND_DRIX);
            atoms.connect(move_sinks ? placed.q : placed.driver, r2_d);
            design_update_routes_at_routing_registers(*d);
            shapes.emplace_back();
            for (const CDB_ATOM_OTERM* o :
                 {static_cast<const CDB_ATOM_OTERM*>(placed.driver), static_cast<const CDB_ATOM_OTERM*>(placed.q),
                  static_cast<const CDB_ATOM_OTERM*>(r2_q)}) {
                const CDB_RE_ROUTE_TREE* t = routing.find_tree(o);
                shapes.back().push_back(t == nullptr ? L_ROUTE_SHAPE() : l_route_shape(*t));
            }
            // Each register's data input leaves its driver's route at its
            // element; the driver keeps, when they stay, its sinks' whole
            // paths.
            for (const auto& reg : {std::make_pair(placed.d, placed.gid), std::make_pair(r2_d, second_gid)}) {
                const CDB_RE_ROUTE_TREE* t = routing.find_tree(reg.first->get_source());
                ASSERT_NE(t, nullptr);
                ASSERT_EQ(t->sink_leaf.count(reg.first), 1u);
                EXPECT_EQ(t->nodes[static_cast<size_t>(t->sink_leaf.at(reg.first))].gid, reg.second);
            }
            const CDB_RE_ROUTE_TREE* above = routing.find_tree(placed.driver);
            ASSERT_NE(above, nullptr);
            if (!move_sinks)
                for (const CDB_ATOM_ITERM* s : placed.moved) {
                    ASSERT_EQ(above->sink_leaf.count(s), 1u);
                    EXPECT_EQ(l_path_gids(*above, above->sink_leaf.at(s)),
                              l_path_gids(placed.upper, placed.upper.sink_leaf.at(s)));
                }
        }
        EXPECT_EQ(shapes[0], shapes[1]);
    }
}

namespace {

// Every net of s9234 with a register-site element (not the route's first,
// with sinks below) gets a register there, edited in as a retiming does;
// then one update, on one worker or on all. Returns the routes after it:
// per route its driver's atom id and port, its elements with their parents,
// and its leaves by sink atom, port and node.
std::vector<std::vector<long long>> l_update_every_net(bool one_worker)
{
    std::unique_ptr<DESIGN> d = blif_import(l_examples + "s9234.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    CDB_ATOM_NETLIST& atoms = *d->atoms;
    const CDB_RE_ROUTING& routing = atoms.get_routing();
    const CDB_ATOM_OTERM* clock = nullptr;
    for (const CDB_ATOM_NODE* a : atoms.nodes())
        for (const auto& t : a->iterms())
            if (clock == nullptr && a->is_ff() && t->get_port_type() == DB_IPORT_CLK) clock = t->get_source();
    EXPECT_NE(clock, nullptr);
    std::vector<std::pair<CDB_ATOM_OTERM*, unsigned int>> placed;
    for (CDB_ATOM_NODE* a : atoms.nodes())
        for (const auto& o : a->oterms()) {
            const CDB_RE_ROUTE_TREE* found = routing.find_tree(o.get());
            if (found == nullptr || o.get() == clock) continue;
            const CDB_RE_ROUTE_TREE tree = *found;
            std::vector<CDB_ATOM_ITERM*> moved;
            int e = -1;
            for (size_t i = 0; i < tree.nodes.size() && e < 0; ++i) {
                const DEV_ROUTE_INFO* ri = d->device->find_route_info(tree.nodes[i].gid);
                if (tree.nodes[i].parent < 0 || ri == nullptr || !ri->has_register_site) continue;
                for (CDB_ATOM_ITERM* s : o->fanout())
                    if (tree.sink_leaf.count(s) != 0 && l_below(tree, tree.sink_leaf.at(s), static_cast<int>(i)))
                        moved.push_back(s);
                if (!moved.empty()) e = static_cast<int>(i);
            }
            if (e < 0) continue;
            const unsigned int gid = tree.nodes[static_cast<size_t>(e)].gid;
            CDB_ATOM_NODE* r = atoms.create_atom(CDB_ATOM_KIND_FF, "net_reg_" + std::to_string(placed.size()));
            CDB_ATOM_ITERM* r_d = atoms.add_iterm(r, DB_IPORT_D, 0, "d");
            CDB_ATOM_ITERM* r_clk = atoms.add_iterm(r, DB_IPORT_CLK, 0, "clk");
            CDB_ATOM_OTERM* r_q = atoms.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
            r->set_location(401, static_cast<int>(gid));
            r->set_element_kind(CUT_REGISTER_KIND_DRIX);
            atoms.connect(const_cast<CDB_ATOM_OTERM*>(clock), r_clk);
            atoms.connect(o.get(), r_d);
            for (CDB_ATOM_ITERM* s : moved) {
                atoms.disconnect(s);
                atoms.connect(r_q, s);
            }
            placed.push_back({r_q, gid});
        }
    // Enough atoms and routes that the update's scans take several chunks.
    EXPECT_GT(placed.size(), 1000u);
    EXPECT_GT(atoms.nodes().size(), 4096u);
    EXPECT_GT(routing.num_trees(), 4096u);
    if (one_worker) {
        const PUT_SCOPED_PARALLEL_CLAIM claim(1, 0, false);
        design_update_routes_at_routing_registers(*d);
    } else {
        design_update_routes_at_routing_registers(*d);
    }
    const auto snapshot = [&routing] {
        std::vector<std::vector<long long>> routes;
        for (const auto& t : routing.trees()) {
            routes.push_back({t.first->get_my_node()->get_id(), t.first->get_port_type()});
            for (const auto& n : t.second.nodes) routes.back().insert(routes.back().end(), {n.gid, n.parent});
            for (const auto& l : t.second.sink_leaf)
                routes.back().insert(routes.back().end(),
                                     {l.first->get_my_node()->get_id(), l.first->get_port_type(), l.second});
        }
        return routes;
    };
    const std::vector<std::vector<long long>> routes = snapshot();
    // Each register leads the route below its element; a second update
    // changes nothing.
    for (const auto& p : placed) {
        const CDB_RE_ROUTE_TREE* t = routing.find_tree(p.first);
        EXPECT_TRUE(t != nullptr && !t->nodes.empty() && t->nodes.front().gid == p.second);
    }
    design_update_routes_at_routing_registers(*d);
    EXPECT_TRUE(snapshot() == routes);
    return routes;
}

}  // namespace

// The update's scans run on the host's threads: the routes they leave do not
// depend on how many there are.
TEST(HostDesignRoutes, UpdateOfManyNetsIsTheSameOnOneWorkerAndOnAll)
{
    const std::vector<std::vector<long long>> one = l_update_every_net(true);
    const std::vector<std::vector<long long>> all = l_update_every_net(false);
    EXPECT_EQ(one.size(), all.size());
    EXPECT_TRUE(one == all);
}

namespace {

// The routing's nodes as its reads see them: the tops in order, each tree
// depth first with its children in order (a routing element by gid, a pin
// by its port, pairs marked), then per input term the element its first
// pin hangs below. Node ids are left out.
std::vector<long long> l_node_view(const DESIGN& d)
{
    const CDB_RE_ROUTING& r = d.atoms->get_routing();
    std::vector<long long> out;
    for (int top = r.get_first_top(); top != -1; top = r.get_next_sibling(top)) {
        std::vector<std::pair<int, int>> stack{{top, 0}};
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            out.push_back(depth);
            if (const CDB_RE_ROUTING_BASE::PORT* p = r.get_port(node)) {
                for (const int v : {p->port.atom_id, p->port.name_space, p->port.port_type, p->port.index})
                    out.push_back(v);
                out.push_back(r.is_drix_node(node) ? 1 : 0);
            } else {
                out.push_back(r.get_gid(node));
            }
            std::vector<int> children;
            for (int c = r.get_first_child(node); c != -1; c = r.get_next_sibling(c)) children.push_back(c);
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
        }
        out.push_back(-2);
    }
    for (const CDB_ATOM_NODE* a : d.atoms->nodes())
        for (const auto& t : a->iterms()) {
            const int pin = r.get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(t.get(), CDB_ATOM_LOGICAL_PORT(t.get()));
            const int e = pin == -1 ? -1 : r.get_parent(pin, CDB_RE_ROUTING_DRIX_SKIP());
            out.push_back(e == -1 ? -1 : static_cast<long long>(r.get_gid(e)));
        }
    return out;
}

}  // namespace

// The route stage around marked registers brings the built nodes in line
// with the nets it routes again and the routes it erases, reading as a
// build from all routes reads: on a shift register with marks in the
// middle (one alone, a chain of three), a register whose fan-out reaches
// a mark and an unmarked register, and a mark before the output, beside a
// shift register without marks. With an editor's change in the nodes of a
// net not routed again, they are all built again (the change goes, as
// with a build).
TEST(HostDesignRoutes, RoutingAroundMarksLeavesTheNodesAsABuildFromAllRoutes)
{
    std::string text = ".model marks\n.inputs clk x\n.outputs y z w\n.latch x r0 re clk 0\n";
    for (int i = 1; i < 12; ++i) text += ".latch r" + std::to_string(i - 1) + " r" + std::to_string(i) + " re clk 0\n";
    text += ".latch r5 f0 re clk 0\n.names f0 r11 z\n11 1\n.latch r11 r12 re clk 0\n.names r12 y\n1 1\n";
    // Nets no mark reaches, so that few nets change.
    text += ".latch x t0 re clk 0\n";
    for (int i = 1; i < 30; ++i) text += ".latch t" + std::to_string(i - 1) + " t" + std::to_string(i) + " re clk 0\n";
    text += ".names t29 w\n1 1\n.end\n";
    const std::string path = l_tmp("marks.blif");
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "nodes edited" : "nodes as built");
        std::ofstream(path) << text;
        BLIF_IMPORT_OPTIONS options;
        options.clock_periods["clk"] = 4000;
        std::unique_ptr<DESIGN> d = blif_import(path, options, nullptr);
        std::remove(path.c_str());
        auto atom = [&](const std::string& name) -> CDB_ATOM_NODE* {
            for (CDB_ATOM_NODE* a : d->atoms->nodes())
                if (a->get_string_hpath() == name) return a;
            return nullptr;
        };
        CDB_RE_ROUTING& routing = d->atoms->get_routing();
        ASSERT_GT(routing.num_nodes(), 0);
        if (edited) {
            CDB_RE_ROUTING_MODIFIER editor(routing, "test");
            editor.erase(atom("r10")->oterms().front().get());
        }
        for (const char* name : {"r2", "r6", "r7", "r8", "r12"}) {
            CDB_ATOM_NODE* reg = atom(name);
            ASSERT_NE(reg, nullptr) << name;
            reg->set_element_kind(CUT_REGISTER_KIND_DRIX);
            reg->set_location(0, -1);
        }
        ASSERT_EQ(design_route_around_marked_registers(*d), 3);
        ASSERT_TRUE(routing.nodes_built());
        const std::vector<long long> updated = l_node_view(*d);
        cdb_build_routing_nodes(routing);
        EXPECT_EQ(updated, l_node_view(*d));
    }
}
