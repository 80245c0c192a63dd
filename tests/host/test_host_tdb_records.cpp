// Host timing netlist records: a record finds its netlist through its store
// page, delays of any width shared by the edges that have the same, names
// sharing their start, fan-in lists without back links, fan-out lists whose
// back links come on demand, a node's input and output term, cells kept in
// pages with their node lists, and hops.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <iterator>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/tdb/tdb_netlist.h"

namespace {

std::array<int, 4> l_delays(const TDB_EDGE* e, const TDB_CORNER* corner)
{
    std::array<int, 4> d;
    e->get_4_delays(d[0], d[1], d[2], d[3], corner);
    return d;
}

std::vector<int> l_fanin_ids(const TDB_NODE* n)
{
    std::vector<int> out;
    for (TDB_EDGE_ITER it = n->begin_fanin(); it != TDB_NODE::end_edges(); ++it) out.push_back((*it)->get_id());
    return out;
}

std::vector<int> l_fanout_ids(const TDB_NODE* n)
{
    std::vector<int> out;
    for (TDB_EDGE_ITER it = n->begin_fanout(); it != TDB_NODE::end_edges(); ++it) out.push_back((*it)->get_id());
    return out;
}

}  // namespace

TEST(HostTdbRecords, RecordsNameTheirNetlistAndLooseOnesNone)
{
    TDB_NETLIST one, two;
    TDB_NODE* a = nullptr;
    // Enough nodes and edges for several store pages of each netlist.
    for (TDB_NETLIST* nl : {&one, &two}) {
        TDB_NODE* prev = nl->create_node("n0", 0);
        for (int i = 1; i < 600; ++i) {
            TDB_NODE* n = nl->create_node("n" + std::to_string(i), 0);
            nl->create_edge_internal(prev, n, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            prev = n;
        }
        if (a == nullptr) a = nl->get_node(0);
    }
    for (TDB_NETLIST* nl : {&one, &two}) {
        for (int id : {0, 255, 256, 599}) {
            EXPECT_EQ(nl->get_node(id)->get_netlist(), nl) << id;
            EXPECT_EQ(nl->get_node(id)->get_name(), "n" + std::to_string(id));
        }
        for (int id : {0, 255, 256, 598}) {
            const TDB_EDGE* e = nl->get_edge(id);
            EXPECT_EQ(e->get_src_node(), nl->get_node(id));
            EXPECT_EQ(e->get_dst_node(), nl->get_node(id + 1));
        }
    }
    // Slack writes are counted by the edge's own netlist.
    const std::uint64_t before = two.get_wc_slack_write_count();
    one.get_edge(300)->set_wc_slack(-5);
    EXPECT_EQ(one.get_wc_slack_write_count(), 1u);
    EXPECT_EQ(two.get_wc_slack_write_count(), before);

    // Records made outside a netlist, with an id or without.
    TDB_NODE loose;
    loose.set_debug_id(3);
    EXPECT_EQ(loose.get_netlist(), nullptr);
    EXPECT_EQ(loose.get_name(), "");
    EXPECT_TRUE(loose.fanin_edges().empty());
    TDB_EDGE edge;
    edge.set_debug_id(4);
    EXPECT_EQ(edge.get_src_node(), nullptr);
    EXPECT_EQ(l_delays(&edge, one.add_corner("slow")),
              (std::array<int, 4>{TDB_MISSING_DELAY, TDB_MISSING_DELAY, TDB_MISSING_DELAY, TDB_MISSING_DELAY}));
    edge.set_wc_slack(7);
    EXPECT_EQ(edge.get_wc_slack(), 7);
    EXPECT_EQ(one.get_wc_slack_write_count(), 1u);
}

// A netlist of two corners and two nodes, for edges from a to b.
class HostTdbDelays : public testing::Test
{
protected:
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    TDB_CORNER* fast = nl.add_corner("fast");
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
};

TEST_F(HostTdbDelays, DelaysOfAnyWidthReadBackAsWritten)
{
    TDB_EDGE* e = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    const std::array<int, 4> fast_delays{1, 2, 3, 4};
    e->set_4_delays(1, 2, 3, 4, fast);
    const int M = TDB_MISSING_DELAY;
    const std::array<int, 4> cases[] = {
        {0, 0, 0, 0},      {32767, -32766, M, 1},    {32768, 0, 0, 0},  // one past the compact range, each end
        {0, -32767, 0, 0}, {-32768, 5, 6, 7},        {INT_MAX, INT_MIN, M, M},
        {M, M, M, M},      {-1, 12, 40000, -200000}, {100, 90, 110, 95},  // back to compact after a wide value
    };
    for (const auto& c : cases) {
        e->set_4_delays(c[0], c[1], c[2], c[3], slow);
        EXPECT_EQ(l_delays(e, slow), c) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
        EXPECT_EQ(l_delays(e, fast), fast_delays);
    }
    // A clone takes wide delays along; a freed id comes back without any.
    e->set_4_delays(50000, 1, 2, 3, slow);
    TDB_EDGE* copy = e->clone(&nl, b, a, TDB_EDGE_FANIN_TYPE_ANY);
    EXPECT_EQ(l_delays(copy, slow), (std::array<int, 4>{50000, 1, 2, 3}));
    const int id = e->get_id();
    nl.delete_edge(e);
    TDB_EDGE* again = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    ASSERT_EQ(again->get_id(), id);
    EXPECT_EQ(l_delays(again, slow), (std::array<int, 4>{M, M, M, M}));
    EXPECT_EQ(l_delays(copy, slow), (std::array<int, 4>{50000, 1, 2, 3}));
}

// Batched writes from parallel tasks read back as single ones do, and count
// as many delay edits, once their batches end.
TEST_F(HostTdbDelays, BatchedDelayWritesFromParallelTasksCountWhenTheBatchEnds)
{
    const int count = 4096;
    std::vector<TDB_EDGE*> edges;
    for (int i = 0; i < count; ++i) edges.push_back(nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
    const std::uint64_t edits = nl.get_delay_edit_count();
    std::vector<std::thread> tasks;
    for (int t = 0; t < 4; ++t)
        tasks.emplace_back([&, t] {
            TDB_NETLIST::EDGE_DELAY_BATCH batch(&nl);
            for (int i = t; i < count; i += 4) {
                batch.set_4_delays(edges[static_cast<size_t>(i)], i % 300, 1, i % 7, 40000 + i, slow);
                batch.set_4_delays(edges[static_cast<size_t>(i)], 5, 6, 7, 8, fast);
            }
        });
    for (std::thread& t : tasks) t.join();
    EXPECT_EQ(nl.get_delay_edit_count(), edits + 2 * count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(l_delays(edges[static_cast<size_t>(i)], slow), (std::array<int, 4>{i % 300, 1, i % 7, 40000 + i}));
        EXPECT_EQ(l_delays(edges[static_cast<size_t>(i)], fast), (std::array<int, 4>{5, 6, 7, 8}));
    }
}

// Delay sets are shared by the edges that have the same; past the number of
// sets a 16-bit code takes, an edge keeps its own.
TEST_F(HostTdbDelays, EdgeDelaysStayExactPastSixtyFiveThousandDistinctSets)
{
    const int count = 70000;
    std::vector<TDB_EDGE*> edges;
    for (int i = 0; i < count; ++i) {
        TDB_EDGE* e = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        e->set_4_delays(i, -i, 2 * i, 3, slow);
        e->set_4_delays(5, 6, 7, i % 2, fast);
        edges.push_back(e);
    }
    auto want = [](int i) { return std::array<int, 4>{i, -i, 2 * i, 3}; };
    for (int i : {0, 1, 65277, 65278, 65279, 65280, count - 1}) {
        EXPECT_EQ(l_delays(edges[static_cast<size_t>(i)], slow), want(i)) << i;
        EXPECT_EQ(l_delays(edges[static_cast<size_t>(i)], fast), (std::array<int, 4>{5, 6, 7, i % 2})) << i;
    }
    // An edge of its own takes a shared set, and back; a freed one comes back
    // without delays; a clone takes its delays along.
    TDB_EDGE* last = edges.back();
    last->set_4_delays(1, -1, 2, 3, slow);
    EXPECT_EQ(l_delays(last, slow), want(1));
    last->set_4_delays(count, 0, 0, 0, slow);
    EXPECT_EQ(l_delays(last, slow), (std::array<int, 4>{count, 0, 0, 0}));
    TDB_EDGE* copy = edges[count - 2]->clone(&nl, b, a, TDB_EDGE_FANIN_TYPE_ANY);
    EXPECT_EQ(l_delays(copy, slow), want(count - 2));
    const int id = edges[count - 3]->get_id();
    nl.delete_edge(edges[count - 3]);
    TDB_EDGE* again = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    ASSERT_EQ(again->get_id(), id);
    const int M = TDB_MISSING_DELAY;
    EXPECT_EQ(l_delays(again, slow), (std::array<int, 4>{M, M, M, M}));
    EXPECT_EQ(l_delays(again, fast), (std::array<int, 4>{M, M, M, M}));

    // With the pool full, parallel tasks give edges sets of their own in the
    // other corner (making its wide pages) while reading the first corner's.
    std::vector<std::thread> tasks;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        tasks.emplace_back([&, t] {
            for (int i = 65280 + t; i < count - 4; i += 4) {
                edges[static_cast<size_t>(i)]->set_4_delays(i, 1, 1, 1, fast);
                if (l_delays(edges[static_cast<size_t>(i ^ 1)], slow) != want(i ^ 1)) ++wrong[static_cast<size_t>(t)];
            }
        });
    for (std::thread& t : tasks) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    for (int i = 65280; i < count - 4; ++i)
        ASSERT_EQ(l_delays(edges[static_cast<size_t>(i)], fast), (std::array<int, 4>{i, 1, 1, 1})) << i;
}

// Names starting like the one before (a cell's) read back whole, across
// the name store's blocks, from every way a name is read.
TEST(HostTdbRecords, NamesSharingTheirStartReadBackWhole)
{
    const std::string long_name(300, 'L');
    std::vector<std::string> names = {"atom_one|dataa", "atom_one|datab", "atom_one", "atom_onf|q",     "",    "x",
                                      "atom",           "atom_one|dataa", long_name,  long_name + "|a", "L|a", "Lxy"};
    for (int i = 0; i < 15000; ++i)
        names.push_back("cell_" + std::to_string(i / 3) + (i % 3 == 2 ? std::string() : "|in" + std::to_string(i)));
    TDB_NETLIST nl;
    TDB_NETLIST_CELL* cell = nl.create_cell(0, nullptr);
    for (const std::string& name : names) nl.create_node(name, 0, 0);
    ASSERT_EQ(cell->get_node_ids().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const TDB_NODE* n = nl.get_node(static_cast<int>(i));
        std::string text;
        n->get_string_name(text);
        EXPECT_EQ(text, names[i]) << i;
        EXPECT_EQ(n->get_name(), names[i]) << i;
    }
    for (size_t i : {size_t{1}, size_t{3}, size_t{9}, size_t{11}, names.size() - 1}) {
        const TDB_NODE* found = cell->find_node(&nl, names[i], false);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->get_name(), names[i]);
    }
    EXPECT_EQ(cell->find_node(&nl, "atom_one|datac", false), nullptr);
    EXPECT_EQ(cell->find_node(&nl, "atom_o", false), nullptr);
}

// An edge's hop reads back as set, whichever edges were set first; a freed
// edge id comes back without one.
TEST(HostTdbRecords, EdgeHopsReadBackInAnySettingOrder)
{
    TDB_NETLIST nl;
    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    const int root = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, CDB_UNATENESS_NON);
    const int leaf = hops.create_hop(root, 1u, 0);
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* b = nl.create_node("b", 0);
    std::vector<TDB_EDGE*> edges;
    for (int i = 0; i < 10; ++i) edges.push_back(nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
    std::map<int, int> want;
    auto check = [&](int step) {
        for (const TDB_EDGE* e : edges) {
            const auto it = want.find(e->get_id());
            EXPECT_EQ(nl.get_re_hop_for_ic_edge(e), it == want.end() ? KGL::INVALID_ID : it->second)
                << step << " " << e->get_id();
        }
    };
    const std::pair<int, int> sets[] = {{5, leaf}, {7, root}, {2, leaf}, {9, leaf}, {0, root}, {5, KGL::INVALID_ID}};
    for (size_t i = 0; i < std::size(sets); ++i) {
        nl.override_re_hop_for_ic_edge(edges[static_cast<size_t>(sets[i].first)], sets[i].second);
        want[sets[i].first] = sets[i].second;
        check(static_cast<int>(i));
    }
    nl.delete_edge(edges[7]);
    want.erase(7);
    edges[7] = nl.create_edge_internal(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    ASSERT_EQ(edges[7]->get_id(), 7);
    check(-1);
}

// Each corner's own hop delays stay apart from the others'; a corner that
// goes takes its delays along.
TEST(HostTdbRecords, HopDelaysOfEachCornerStayApart)
{
    TDB_RE_HOP_MANAGER hops(3);
    const int root = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, CDB_UNATENESS_NON);
    const int a = hops.create_hop(root, 1u, 0);
    const int b = hops.create_hop(root, 2u, 0);
    for (int c = 0; c < 3; ++c) {
        hops.set_hop_delays(a, c, c, 1, 2, 3);
        hops.set_hop_delays(b, c, 9, 8, 7, 6);
    }
    hops.set_hop_delays(b, 1, 0, 1, 2, 3);
    // Every corner at once, over delays set one corner at a time.
    const int c3 = hops.create_hop(a, 3u, 0);
    const std::array<int, 4> all[] = {{4, 3, 2, 1}, {0, 1, 2, 3}, {9, 8, 7, 6}};
    hops.set_hop_delays(c3, 1, 5, 5, 5, 5);
    hops.set_all_hop_delays(c3, all);
    auto own = [&hops](int h, int c) {
        std::array<int, 4> d;
        hops.get_hop_delays(h, c, d[0], d[1], d[2], d[3]);
        return d;
    };
    for (int c = 0; c < 3; ++c) EXPECT_EQ(own(c3, c), all[c]) << c;
    const int M = TDB_MISSING_DELAY;
    EXPECT_EQ(own(a, 0), (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_EQ(own(a, 2), (std::array<int, 4>{2, 1, 2, 3}));
    EXPECT_EQ(own(b, 0), (std::array<int, 4>{9, 8, 7, 6}));
    EXPECT_EQ(own(b, 1), (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_EQ(own(root, 1), (std::array<int, 4>{M, M, M, M}));
    hops.set_num_corners(1);
    hops.set_num_corners(3);
    EXPECT_EQ(own(a, 0), (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_EQ(own(b, 0), (std::array<int, 4>{9, 8, 7, 6}));
    for (int c : {1, 2}) {
        EXPECT_EQ(own(a, c), (std::array<int, 4>{M, M, M, M})) << c;
        EXPECT_EQ(own(b, c), (std::array<int, 4>{M, M, M, M})) << c;
    }
}

// Children links follow hops made after they were last read.
TEST(HostTdbRecords, HopChildrenFollowHopsMadeAfterAQuery)
{
    TDB_RE_HOP_MANAGER hops(1);
    const int root = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, CDB_UNATENESS_NON);
    const int a = hops.create_hop(root, 1u, 0);
    EXPECT_EQ(hops.get_first_child(root), a);
    EXPECT_EQ(hops.get_next_sibling(a), -1);
    EXPECT_EQ(hops.get_first_child(a), -1);
    const int b = hops.create_hop(root, 2u, 0);
    const int c = hops.create_hop(a, 3u, 0);
    const int other = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, CDB_UNATENESS_NON);
    EXPECT_EQ(hops.get_next_sibling(a), b);
    EXPECT_EQ(hops.get_next_sibling(b), -1);
    EXPECT_EQ(hops.get_first_child(a), c);
    EXPECT_EQ(hops.get_next_sibling(root), -1);
    EXPECT_EQ(hops.get_first_child(other), -1);
}

TEST(HostTdbRecords, FaninEdgesLeaveTheirListFromAnyPlace)
{
    // Removal at the head, inside and at the tail, and of an edge on another
    // node's list; the rest keep their order.
    struct CASE
    {
        int remove;  // index into the list as built
        std::vector<int> left;
    } cases[] = {{0, {1, 2, 3}}, {2, {0, 1, 3}}, {3, {0, 1, 2}}};
    for (const CASE& c : cases) {
        TDB_NETLIST nl;
        TDB_NODE* dst = nl.create_node("d", 0);
        TDB_NODE* other = nl.create_node("o", 0);
        std::vector<TDB_EDGE*> e;
        for (int i = 0; i < 4; ++i)
            e.push_back(nl.create_edge_internal(nl.create_node("s" + std::to_string(i), 0), dst,
                                                TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
        // Newest first: the list as built is e3 e2 e1 e0.
        std::vector<int> ids;
        for (int k = 3; k >= 0; --k) ids.push_back(e[static_cast<size_t>(k)]->get_id());
        ASSERT_EQ(l_fanin_ids(dst), ids);
        TDB_EDGE* gone = nl.get_edge(ids[static_cast<size_t>(c.remove)]);
        if (c.remove == 2) {
            nl.swap_dst_node(gone, other, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            EXPECT_EQ(l_fanin_ids(other), std::vector<int>{gone->get_id()});
        } else {
            nl.delete_edge(gone);
        }
        std::vector<int> want;
        for (int k : c.left) want.push_back(ids[static_cast<size_t>(k)]);
        EXPECT_EQ(l_fanin_ids(dst), want) << c.remove;
        EXPECT_EQ(dst->fanin_edges_size(), 3);
    }
}

TEST(HostTdbRecords, NodeKeepsAnInputAndAnOutputTerm)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* atom = atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
    CDB_ATOM_ITERM* in = atoms.add_iterm(atom, DB_IPORT_DATAIN, 0, "a");
    CDB_ATOM_OTERM* out = atoms.add_oterm(atom, DB_OPORT_COMBOUT, 0, "o");
    TDB_NETLIST nl;
    TDB_NODE* n = nl.create_node("n", 0);
    EXPECT_EQ(n->get_sta_type(), TDB_BURIED_TYPE);
    nl.set_node_oterm(n, out);
    EXPECT_EQ(n->get_sta_type(), TDB_OPIN_TYPE);
    nl.set_node_iterm(n, in);
    EXPECT_EQ(n->get_iterm(), in);
    EXPECT_EQ(n->get_oterm(), out);
    EXPECT_EQ(n->get_sta_type(), TDB_IPIN_TYPE);
    EXPECT_EQ(nl.get_tdb_node_from_iterm(in), n);
    EXPECT_EQ(nl.get_tdb_node_from_oterm(out), n);
    nl.set_node_iterm(n, nullptr);
    EXPECT_EQ(n->get_iterm(), nullptr);
    EXPECT_EQ(n->get_oterm(), out);
    EXPECT_EQ(n->get_sta_type(), TDB_OPIN_TYPE);
    nl.set_node_iterm(n, in);
    nl.set_node_oterm(n, nullptr);
    EXPECT_EQ(n->get_iterm(), in);
    EXPECT_EQ(n->get_oterm(), nullptr);
    EXPECT_EQ(nl.get_tdb_node_from_oterm(out), nullptr);
    // A node deleted with both terms leaves nothing behind for its id.
    nl.set_node_oterm(n, out);
    const int id = n->get_id();
    nl.delete_node(n);
    EXPECT_EQ(nl.get_tdb_node_from_iterm(in), nullptr);
    EXPECT_EQ(nl.get_tdb_node_from_oterm(out), nullptr);
    TDB_NODE* fresh = nl.create_node("m", 0);
    ASSERT_EQ(fresh->get_id(), id);
    EXPECT_EQ(fresh->get_iterm(), nullptr);
    EXPECT_EQ(fresh->get_oterm(), nullptr);
}

TEST(HostTdbRecords, CellsComeAndGoByAtomId)
{
    CDB_ATOM_NETLIST atoms;
    std::vector<CDB_ATOM_NODE*> atom;
    for (int i = 0; i < 3; ++i) atom.push_back(atoms.create_atom(CDB_ATOM_KIND_LUT, "a" + std::to_string(i)));
    TDB_NETLIST nl;
    // Ids far apart: on pages of their own.
    const int ids[] = {0, 700, 300};
    std::vector<TDB_NETLIST_CELL*> cells;
    for (int k = 0; k < 3; ++k) cells.push_back(nl.create_cell(ids[k], atom[static_cast<size_t>(k)]));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(nl.get_cell_from_cell_id(ids[k]), cells[static_cast<size_t>(k)]);
        EXPECT_EQ(cells[static_cast<size_t>(k)]->get_atom(), atom[static_cast<size_t>(k)]);
    }
    for (int id : {-1, 1, 299, 701, 5000}) EXPECT_EQ(nl.get_cell_from_cell_id(id), nullptr) << id;
    TDB_NODE* n = nl.create_node("n", 0, 300);
    EXPECT_EQ(cells[2]->get_node_ids(), std::vector<int>{n->get_id()});

    // Register timing is a delay edit of the cell's netlist.
    const std::uint64_t edits = nl.get_delay_edit_count();
    auto info = std::make_unique<TDB_STA_CELL_INFO>();
    info->reg[1].tsu = 42;
    cells[1]->set_sta_cell_info(std::move(info));
    EXPECT_EQ(nl.get_delay_edit_count(), edits + 1);
    ASSERT_NE(cells[1]->get_sta_cell_info(), nullptr);
    EXPECT_EQ(cells[1]->get_sta_cell_info()->reg[1].tsu, 42);
    EXPECT_EQ(cells[0]->get_sta_cell_info(), nullptr);
    TDB_NETLIST_CELL loose(5, atom[0]);
    loose.set_sta_cell_info(std::make_unique<TDB_STA_CELL_INFO>());
    EXPECT_NE(loose.get_sta_cell_info(), nullptr);
    loose.set_sta_cell_info(nullptr);
    EXPECT_EQ(loose.get_sta_cell_info(), nullptr);
    cells[0]->set_sta_cell_info(std::make_unique<TDB_STA_CELL_INFO>());
    cells[0]->set_sta_cell_info(nullptr);
    EXPECT_EQ(cells[0]->get_sta_cell_info(), nullptr);

    nl.delete_cell(300);
    EXPECT_EQ(nl.get_cell_from_cell_id(300), nullptr);
    EXPECT_EQ(n->get_atom_id(), -1);
    nl.delete_cell(700);
    nl.shrink_to_fit();
    EXPECT_EQ(nl.get_cell_from_cell_id(0), cells[0]);
    TDB_NETLIST_CELL* back = nl.create_cell(700, atom[1]);
    EXPECT_EQ(nl.get_cell_from_cell_id(700), back);
    EXPECT_TRUE(back->get_node_ids().empty());
    EXPECT_EQ(back->get_sta_cell_info(), nullptr);
}

TEST(HostTdbRecords, HopDelaysStayExactPastSixtyFiveThousandDistinctValues)
{
    TDB_RE_HOP_MANAGER hops(2);
    const int root = hops.create_hop(KGL::INVALID_ID, 7u, CDB_UNATENESS_NON);
    const int count = 70000;
    for (int i = 0; i < count; ++i) {
        const int h = hops.create_hop(root, static_cast<unsigned int>(i), i % 3 - 1);
        hops.set_hop_delays(h, 0, i, -i, 2 * i, 3);
        hops.set_hop_delays(h, 1, 5, 6, 7, 8);
    }
    for (int h : {1, 2, 65535, 65536, 65537, count}) {
        int d[4];
        hops.get_hop_delays(h, 0, d[0], d[1], d[2], d[3]);
        EXPECT_EQ((std::array<int, 4>{d[0], d[1], d[2], d[3]}), (std::array<int, 4>{h - 1, 1 - h, 2 * h - 2, 3})) << h;
        hops.get_hop_delays(h, 1, d[0], d[1], d[2], d[3]);
        EXPECT_EQ((std::array<int, 4>{d[0], d[1], d[2], d[3]}), (std::array<int, 4>{5, 6, 7, 8})) << h;
        EXPECT_EQ(hops.get_unateness(h), (h - 1) % 3 - 1);
        EXPECT_EQ(hops.get_gid(h), static_cast<unsigned int>(h - 1));
    }
    // The root's delays were never set.
    int d[4];
    hops.get_hop_delays(root, 1, d[0], d[1], d[2], d[3]);
    EXPECT_EQ(d[0], TDB_MISSING_DELAY);
    EXPECT_FALSE(hops.is_deleted(count));
    hops.set_deleted(count);
    EXPECT_TRUE(hops.is_deleted(count));
    EXPECT_FALSE(hops.is_deleted(count - 1));
}

// The sink and root lookups of the hop manager behave as plain maps keyed by
// the term, whatever the uids: terms of two hierarchies (whose uids collide),
// terms without a uid, leaves shared by sinks, roots taken over by another
// driver, trees dropped. Checked against such maps over a fixed mix of edits.
TEST(HostTdbRecords, HopTermLookupsActAsMapsKeyedByTheTerm)
{
    CDB_ATOM_NETLIST one, two;
    std::vector<std::unique_ptr<CDB_ATOM_ITERM>> loose_in;
    std::vector<std::unique_ptr<CDB_ATOM_OTERM>> loose_out;
    std::vector<const CDB_ATOM_ITERM*> sinks;
    std::vector<const CDB_ATOM_OTERM*> drivers;
    for (CDB_ATOM_NETLIST* atoms : {&one, &two}) {
        CDB_ATOM_NODE* a = atoms->create_atom(CDB_ATOM_KIND_LUT, "a");
        for (int i = 0; i < 4; ++i) sinks.push_back(atoms->add_iterm(a, DB_IPORT_DATAIN, i, "i" + std::to_string(i)));
        for (int i = 0; i < 2; ++i)
            drivers.push_back(atoms->add_oterm(a, DB_OPORT_COMBOUT, i, "o" + std::to_string(i)));
    }
    CDB_ATOM_NODE* atom = one.create_atom(CDB_ATOM_KIND_LUT, "loose");
    for (int i = 0; i < 2; ++i) {
        loose_in.push_back(std::make_unique<CDB_ATOM_ITERM>(atom, DB_IPORT_DATAIN, i, "l"));
        sinks.push_back(loose_in.back().get());
    }
    loose_out.push_back(std::make_unique<CDB_ATOM_OTERM>(atom, DB_OPORT_COMBOUT, 0, "lo"));
    drivers.push_back(loose_out.back().get());
    ASSERT_EQ(sinks[0]->get_uid(), sinks[4]->get_uid());
    ASSERT_EQ(sinks[8]->get_uid(), -1);

    for (unsigned int seed = 1; seed <= 40; ++seed) {
        TDB_RE_HOP_MANAGER hops(1);
        // Three roots with two children and four grandchildren each.
        std::vector<int> roots, leaves;
        std::map<int, std::vector<int>> below;  // hop -> its tree's hops
        for (int r = 0; r < 3; ++r) {
            const int root = hops.create_hop(KGL::INVALID_ID, 0u, 0);
            roots.push_back(root);
            below[root].push_back(root);
            for (int c = 0; c < 2; ++c) {
                const int child = hops.create_hop(root, 0u, 0);
                below[root].push_back(child);
                for (int g = 0; g < 2; ++g) {
                    leaves.push_back(hops.create_hop(child, 0u, 0));
                    below[root].push_back(leaves.back());
                }
            }
        }
        // The maps, as the lookups must give them.
        std::map<const CDB_ATOM_ITERM*, int> leaf_of;
        std::map<int, const CDB_ATOM_ITERM*> sink_of;
        std::map<const CDB_ATOM_OTERM*, int> root_of;
        std::map<int, const CDB_ATOM_OTERM*> driver_of;
        std::vector<bool> deleted(static_cast<size_t>(hops.num_hops()), false);
        unsigned int x = seed;
        auto next = [&x](unsigned int n) {
            x = x * 1103515245u + 12345u;
            return (x >> 16) % n;
        };
        for (int step = 0; step < 200; ++step) {
            const CDB_ATOM_ITERM* s = sinks[next(static_cast<unsigned int>(sinks.size()))];
            const CDB_ATOM_OTERM* d = drivers[next(static_cast<unsigned int>(drivers.size()))];
            switch (next(10)) {
                case 0:
                case 1:
                case 2:
                case 3: {
                    // A leaf, or now and then a root as a sink's hop.
                    const int h =
                        next(6) == 0 ? roots[next(3)] : leaves[next(static_cast<unsigned int>(leaves.size()))];
                    hops.set_leaf_hop_for_iterm(s, h);
                    const auto old = leaf_of.find(s);
                    if (old != leaf_of.end() && sink_of[old->second] == s) sink_of[old->second] = nullptr;
                    leaf_of[s] = h;
                    sink_of[h] = s;
                    break;
                }
                case 4: {
                    hops.erase_iterm_re_hop(s);
                    const auto old = leaf_of.find(s);
                    if (old == leaf_of.end()) break;
                    if (sink_of[old->second] == s) sink_of[old->second] = nullptr;
                    leaf_of.erase(old);
                    break;
                }
                case 5:
                case 6:
                case 7: {
                    const int r = roots[next(3)];
                    hops.set_root_hop_for_oterm(d, r);
                    const auto old = root_of.find(d);
                    if (old != root_of.end()) driver_of[old->second] = nullptr;
                    root_of[d] = r;
                    driver_of[r] = d;
                    break;
                }
                default: {
                    hops.delete_re_tree(d, nullptr);
                    const auto root = root_of.find(d);
                    if (root == root_of.end()) break;
                    for (int h : below[root->second]) {
                        deleted[static_cast<size_t>(h)] = true;
                        if (const CDB_ATOM_ITERM* t = sink_of[h]) {
                            leaf_of.erase(t);
                            sink_of[h] = nullptr;
                        }
                    }
                    driver_of[root->second] = nullptr;
                    root_of.erase(root);
                    break;
                }
            }
            for (const CDB_ATOM_ITERM* t : sinks) {
                const auto it = leaf_of.find(t);
                const int want =
                    it == leaf_of.end() || deleted[static_cast<size_t>(it->second)] ? KGL::INVALID_ID : it->second;
                ASSERT_EQ(hops.get_leaf_hop_for_iterm(t), want) << "seed " << seed << " step " << step;
            }
            for (const CDB_ATOM_OTERM* t : drivers) {
                const auto it = root_of.find(t);
                ASSERT_EQ(hops.get_root_hop_for_oterm(t), it == root_of.end() ? KGL::INVALID_ID : it->second)
                    << "seed " << seed << " step " << step;
            }
            for (int h = 0; h < hops.num_hops(); ++h) {
                ASSERT_EQ(hops.get_sink_iterm_for_leaf_hop(h), sink_of[h]) << "seed " << seed << " step " << step;
                ASSERT_EQ(hops.get_oterm_for_re_hop(h), driver_of[h]) << "seed " << seed << " step " << step;
            }
        }
    }
}

TEST(HostTdbRecords, FanoutEdgesLeaveTheirListFromAnyPlace)
{
    // Steps on the fan-out list of one node, newest edge first: 'd' deletes
    // and 's' moves to another source the edge at an index of the list, 'a'
    // adds an edge; the list follows a model after every step.
    struct STEP
    {
        char op;
        int at;  // -1: the last
    };
    const std::vector<std::vector<STEP>> cases = {
        {{'d', 0}},
        {{'d', 2}},
        {{'d', -1}},
        {{'s', 1}, {'d', 0}, {'a', 0}, {'d', 2}, {'d', -1}, {'a', 0}, {'s', 0}, {'d', 1}},
        {{'d', 3}, {'d', 1}, {'d', 0}, {'d', 0}, {'d', 0}, {'a', 0}, {'d', 0}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        TDB_NETLIST nl;
        TDB_NODE* src = nl.create_node("s", 0);
        TDB_NODE* other = nl.create_node("o", 0);
        std::vector<int> model, moved;
        auto add = [&] {
            TDB_NODE* dst = nl.create_node("d" + std::to_string(nl.get_node_count()), 0);
            model.insert(model.begin(), nl.create_edge_internal(src, dst, TDB_EDGE_FANIN_TYPE_SYNCH)->get_id());
        };
        for (int i = 0; i < 6; ++i) add();
        for (const STEP& step : cases[k]) {
            if (step.op == 'a') {
                add();
                continue;
            }
            const size_t at = step.at < 0 ? model.size() - 1 : static_cast<size_t>(step.at);
            TDB_EDGE* e = nl.get_edge(model[at]);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            if (step.op == 's') {
                nl.swap_src_node(e, other);
                moved.insert(moved.begin(), e->get_id());
            } else {
                nl.delete_edge(e);
            }
            ASSERT_EQ(l_fanout_ids(src), model) << k;
            ASSERT_EQ(l_fanout_ids(other), moved) << k;
        }
        EXPECT_EQ(src->fanout_edges_size(), static_cast<int>(model.size())) << k;
        // Every edge left still reaches its source's list from its own place.
        for (int id : model) EXPECT_TRUE(src->fanout_edges().found(nl.get_edge(id))) << k;
    }
}

TEST(HostTdbRecords, CellNodeListsKeepTheirOrder)
{
    // Steps on one cell: 'n' makes a node in it, 'o' one outside it, 'r'
    // takes the node at an index of the list out of the cell, 'd' deletes it
    // (its id is the next one made), 'a' adds again the node at an index.
    struct STEP
    {
        char op;
        int at;  // -1: the last
    };
    const std::vector<std::vector<STEP>> cases = {
        {{'n', 0}, {'n', 0}, {'n', 0}},
        {{'n', 0}, {'n', 0}, {'r', 0}, {'n', 0}},
        {{'n', 0}, {'n', 0}, {'n', 0}, {'r', -1}, {'n', 0}},
        {{'n', 0}, {'n', 0}, {'n', 0}, {'r', 1}, {'n', 0}, {'r', 0}},
        {{'n', 0}, {'o', 0}, {'n', 0}, {'a', 0}},
        {{'n', 0}, {'n', 0}, {'n', 0}, {'d', 1}, {'n', 0}, {'r', -1}},
        {{'n', 0}, {'r', 0}, {'o', 0}, {'n', 0}, {'n', 0}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        TDB_NETLIST nl;
        TDB_NETLIST_CELL* cell = nl.create_cell(3, nullptr);
        std::vector<int> model;
        for (const STEP& step : cases[k]) {
            const size_t at = step.at < 0 ? model.size() - 1 : static_cast<size_t>(step.at);
            switch (step.op) {
                case 'n':
                    model.push_back(nl.create_node("n", 0, 3)->get_id());
                    break;
                case 'o':
                    nl.create_node("o", 0);
                    break;
                case 'a':
                    nl.add_node_to_cell(cell, nl.get_node(model[at]));
                    break;
                case 'r':
                case 'd': {
                    TDB_NODE* n = nl.get_node(model[at]);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                    if (step.op == 'd')
                        nl.delete_node(n);
                    else
                        cell->remove_node_from_cell(n->get_id());
                    break;
                }
            }
            ASSERT_EQ(cell->get_node_ids(), model) << k;
        }
        for (int id : model) EXPECT_EQ(nl.get_cell_from_tdb_node(nl.get_node(id)), cell) << k;
    }
}

TEST(HostTdbRecords, HopParentsFarBackReadBack)
{
    TDB_RE_HOP_MANAGER hops(1);
    const int root = hops.create_hop(KGL::INVALID_ID, 7u, -2);
    hops.set_hop_delays(root, 0, 1, 1, 1, 1);
    std::vector<int> chain{root};
    for (int i = 0; i < 70000; ++i) chain.push_back(hops.create_hop(chain.back(), 100u + i, i % 2));
    const int far_child = hops.create_hop(root, 5u, 1);
    const int near_child = hops.create_hop(chain.back(), 6u, 0);
    hops.set_hop_delays(far_child, 0, 2, 2, 2, 2);
    EXPECT_EQ(hops.get_parent(root), KGL::INVALID_ID);
    EXPECT_EQ(hops.get_parent(far_child), root);
    EXPECT_EQ(hops.get_parent(near_child), chain.back());
    EXPECT_EQ(hops.get_parent(chain[65535]), chain[65534]);
    EXPECT_EQ(hops.get_first_child(root), chain[1]);
    EXPECT_EQ(hops.get_next_sibling(chain[1]), far_child);
    EXPECT_EQ(hops.get_unateness(root), -2);
    EXPECT_EQ(hops.get_unateness(far_child), 1);
    EXPECT_EQ(hops.get_gid(far_child), 5u);
    EXPECT_FALSE(hops.is_deleted(far_child));
    hops.set_deleted(far_child);
    EXPECT_TRUE(hops.is_deleted(far_child));
    EXPECT_FALSE(hops.is_deleted(near_child));
    EXPECT_FLOAT_EQ(hops.get_re_hop_delays(0).get_re_hop(far_child)[0], 3e-12f);
}

// A node and a leaf hop under `root` for each term.
static void l_node_and_leaf_per_term(TDB_NETLIST& nl, int root, const std::vector<CDB_ATOM_ITERM*>& in,
                                     std::vector<TDB_NODE*>& nodes, std::vector<int>& leaves)
{
    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    for (CDB_ATOM_ITERM* t : in) {
        nodes.push_back(nl.create_node("i", 0));
        nl.set_node_iterm(nodes.back(), t);
        leaves.push_back(hops.create_hop(root, 1u, 0));
        hops.set_leaf_hop_for_iterm(t, leaves.back());
    }
}

TEST(HostTdbRecords, TermsFarApartReadBackOnNodesAndHops)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* atom = atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
    std::vector<CDB_ATOM_ITERM*> in{atoms.add_iterm(atom, DB_IPORT_DATAIN, 0, "a")};
    // The next terms in a chunk of their own, mapped apart from the first.
    atoms.reserve(0, 200000, 200000);
    in.push_back(atoms.add_iterm(atom, DB_IPORT_DATAIN, 1, "b"));
    in.push_back(atoms.add_iterm(atom, DB_IPORT_DATAIN, 2, "c"));
    CDB_ATOM_OTERM* out = atoms.add_oterm(atom, DB_OPORT_COMBOUT, 0, "o");
    TDB_NETLIST nl;
    nl.add_corner("slow");
    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    const int root = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, CDB_UNATENESS_NON);
    hops.set_root_hop_for_oterm(out, root);
    TDB_NODE* driver = nl.create_node("o", 0);
    nl.set_node_oterm(driver, out);
    std::vector<TDB_NODE*> nodes;
    std::vector<int> leaves;
    l_node_and_leaf_per_term(nl, root, in, nodes, leaves);
    // Both terms on one node: the output one is the netlist's.
    nl.set_node_oterm(nodes[1], out);
    for (size_t k = 0; k < in.size(); ++k) {
        EXPECT_EQ(nodes[k]->get_iterm(), in[k]) << k;
        EXPECT_EQ(nl.get_tdb_node_from_iterm(in[k]), nodes[k]) << k;
        EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(leaves[k]), in[k]) << k;
        EXPECT_EQ(hops.get_leaf_hop_for_iterm(in[k]), leaves[k]) << k;
    }
    EXPECT_EQ(nodes[1]->get_oterm(), out);
    EXPECT_EQ(nodes[0]->get_oterm(), nullptr);
    EXPECT_EQ(driver->get_oterm(), out);
    EXPECT_EQ(driver->get_iterm(), nullptr);
    EXPECT_EQ(hops.get_oterm_for_re_hop(root), out);
    EXPECT_EQ(hops.get_root_hop_for_oterm(out), root);
    // Terms moved and taken off read back as set.
    nl.set_node_iterm(nodes[0], in[2]);
    hops.set_leaf_hop_for_iterm(in[2], leaves[0]);
    EXPECT_EQ(nodes[0]->get_iterm(), in[2]);
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(leaves[0]), in[2]);
    nl.set_node_iterm(nodes[0], nullptr);
    EXPECT_EQ(nodes[0]->get_iterm(), nullptr);
    EXPECT_EQ(nodes[0]->get_sta_type(), TDB_BURIED_TYPE);
}

TEST(HostTdbRecords, TermsBeyondEveryWindowReadBack)
{
    // Each term at the start of a chunk of its own, reserved far larger than
    // a window (address space only, never touched): more places than nodes
    // and hops have windows for.
    constexpr size_t chunk_terms = (size_t{5} << 29) / sizeof(CDB_ATOM_ITERM);
    constexpr int places = 20;
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* atom = atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
    std::vector<CDB_ATOM_ITERM*> in;
    for (int k = 0; k < places; ++k) {
        atoms.reserve(0, chunk_terms, 0);
        in.push_back(atoms.add_iterm(atom, DB_IPORT_DATAIN, k, "d"));
    }
    TDB_NETLIST nl;
    nl.add_corner("slow");
    TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    const int root = hops.create_hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, CDB_UNATENESS_NON);
    std::vector<TDB_NODE*> nodes;
    std::vector<int> leaves;
    l_node_and_leaf_per_term(nl, root, in, nodes, leaves);
    auto read_back = [&](const char* when) {
        for (size_t k = 0; k < in.size(); ++k) {
            EXPECT_EQ(nodes[k]->get_iterm(), in[k]) << when << " " << k;
            EXPECT_EQ(nl.get_tdb_node_from_iterm(in[k]), nodes[k]) << when << " " << k;
            EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(leaves[k]), in[k]) << when << " " << k;
        }
    };
    read_back("set");
    // The last terms, kept apart, swap places with the first ones.
    const size_t last = in.size() - 1;
    nl.set_node_iterm(nodes[0], nullptr);
    nl.set_node_iterm(nodes[last], nullptr);
    nl.set_node_iterm(nodes[0], in[last]);
    nl.set_node_iterm(nodes[last], in[0]);
    hops.set_leaf_hop_for_iterm(in[last], leaves[0]);
    hops.set_leaf_hop_for_iterm(in[0], leaves[last]);
    std::swap(in[0], in[last]);
    read_back("swapped");
    nl.set_node_iterm(nodes[0], nullptr);
    EXPECT_EQ(nodes[0]->get_iterm(), nullptr);
    EXPECT_EQ(nodes[last]->get_iterm(), in[last]);
}
