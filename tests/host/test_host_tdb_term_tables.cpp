// Term-indexed tables (CDB_TERM_TABLE, those of the timing netlist and the
// hop manager): lookups by term uid behave as lookups by term, for loose
// terms and for terms of different hierarchies that share a uid.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_term_table.h"
#include "host/tdb/tdb_netlist.h"
#include "host/tdb/tdb_term_table.h"

namespace {

struct FAKE_TERM
{
    int uid;
    int get_uid() const { return uid; }
};

// Terms 0 and 1 share uid 3 (two hierarchies), term 2 has none, term 3 has
// a uid past any reserved room.
std::vector<std::unique_ptr<CDB_ATOM_ITERM>> l_iterms()
{
    std::vector<std::unique_ptr<CDB_ATOM_ITERM>> t;
    for (int uid : {3, 3, -1, 40}) t.push_back(std::make_unique<CDB_ATOM_ITERM>(nullptr, 0, 0, "d", uid));
    return t;
}

}  // namespace

TEST(HostTdbTermTable, AgreesWithAMapKeyedByTerm)
{
    // Each step: term, value (-1 erases); after each the table must give
    // what the map gives for every term.
    std::vector<FAKE_TERM> terms{{0}, {0}, {-1}, {7}, {1000}};
    const struct
    {
        int term, value;
    } steps[] = {{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {0, -1}, {1, 21}, {0, 30},
                 {1, -1}, {1, 31}, {2, -1}, {4, 24}, {3, -1}, {0, -1}, {1, -1}};
    TDB_TERM_TABLE<FAKE_TERM> table;
    table.reserve(8);
    std::map<const FAKE_TERM*, int> expect;
    for (const auto& s : steps) {
        const FAKE_TERM* t = &terms[static_cast<size_t>(s.term)];
        if (s.value < 0) {
            table.erase(t);
            expect.erase(t);
        } else {
            table.set(t, s.value);
            expect[t] = s.value;
        }
        std::map<const FAKE_TERM*, int> listed;
        table.for_each(
            [&listed](const FAKE_TERM* term, int value) { EXPECT_TRUE(listed.emplace(term, value).second); });
        EXPECT_EQ(listed, expect);
        EXPECT_EQ(table.size(), expect.size());
        for (const FAKE_TERM& term : terms) {
            const auto it = expect.find(&term);
            EXPECT_EQ(table.find(&term), it == expect.end() ? TDB_TERM_TABLE<FAKE_TERM>::NONE : it->second);
        }
    }
    EXPECT_EQ(table.find(nullptr), TDB_TERM_TABLE<FAKE_TERM>::NONE);
}

// A table that trusts the uid (terms of one hierarchy): loose terms by
// address, setting none forgets, room grows on demand.
TEST(HostTdbTermTable, TableTrustingTheUidAgreesWithAMap)
{
    std::vector<FAKE_TERM> terms{{0}, {-1}, {-1}, {5}, {300}};
    const struct
    {
        int term;
        char value;  // 0 (none) forgets
    } steps[] = {{0, 1}, {1, 2}, {2, 3}, {4, 4}, {1, 0}, {3, 0}, {3, 5}, {0, 6}, {4, 0}, {2, 0}, {2, 7}};
    CDB_TERM_TABLE<FAKE_TERM, char> table{0};
    table.reserve(4);
    std::map<const FAKE_TERM*, char> expect;
    for (const auto& s : steps) {
        const FAKE_TERM* t = &terms[static_cast<size_t>(s.term)];
        if (s.value == 0)
            expect.erase(t);
        else
            expect[t] = s.value;
        if (s.value == 0 && s.term % 2 == 0)
            table.erase(t);
        else
            table.set(t, s.value);
        for (const FAKE_TERM& term : terms) {
            const auto it = expect.find(&term);
            EXPECT_EQ(table.find(&term), it == expect.end() ? 0 : it->second);
        }
    }
    EXPECT_EQ(table.find(nullptr), 0);
    table.clear();
    for (const FAKE_TERM& term : terms) EXPECT_EQ(table.find(&term), 0);
}

TEST(HostTdbTermTable, NetlistFindsTheNodeOfEachTerm)
{
    const auto terms = l_iterms();
    CDB_ATOM_OTERM out_a(nullptr, 0, 0, "q", 0), out_b(nullptr, 0, 0, "q", 0);
    TDB_NETLIST nl;
    nl.reserve_term_nodes(8, 1);
    std::vector<TDB_NODE*> nodes;
    for (const auto& t : terms) {
        nodes.push_back(nl.create_node("n", 0));
        nl.set_node_iterm(nodes.back(), t.get());
    }
    TDB_NODE* qa = nl.create_node("qa", 0);
    TDB_NODE* qb = nl.create_node("qb", 0);
    nl.set_node_oterm(qa, &out_a);
    nl.set_node_oterm(qb, &out_b);
    for (size_t i = 0; i < terms.size(); ++i) EXPECT_EQ(nl.get_tdb_node_from_iterm(terms[i].get()), nodes[i]);
    EXPECT_EQ(nl.get_tdb_node_from_oterm(&out_a), qa);
    EXPECT_EQ(nl.get_tdb_node_from_oterm(&out_b), qb);

    // Moving a node to another term and deleting one leave the rest alone.
    nl.set_node_iterm(nodes[0], nullptr);
    EXPECT_EQ(nl.get_tdb_node_from_iterm(terms[0].get()), nullptr);
    EXPECT_EQ(nl.get_tdb_node_from_iterm(terms[1].get()), nodes[1]);
    nl.set_node_iterm(nodes[0], terms[0].get());
    nl.delete_node(nodes[1]);
    EXPECT_EQ(nl.get_tdb_node_from_iterm(terms[1].get()), nullptr);
    EXPECT_EQ(nl.get_tdb_node_from_iterm(terms[0].get()), nodes[0]);
    nl.delete_node(qa);
    EXPECT_EQ(nl.get_tdb_node_from_oterm(&out_a), nullptr);
    EXPECT_EQ(nl.get_tdb_node_from_oterm(&out_b), qb);

    // Released lookups find nothing; the nodes keep their terms, and terms
    // set later are found.
    nl.release_term_nodes();
    EXPECT_EQ(nl.get_tdb_node_from_iterm(terms[0].get()), nullptr);
    EXPECT_EQ(nl.get_tdb_node_from_oterm(&out_b), nullptr);
    EXPECT_EQ(nodes[0]->get_iterm(), terms[0].get());
    EXPECT_EQ(qb->get_oterm(), &out_b);
    TDB_NODE* late = nl.create_node("late", 0);
    nl.set_node_iterm(late, terms[1].get());
    EXPECT_EQ(nl.get_tdb_node_from_iterm(terms[1].get()), late);
    EXPECT_EQ(nl.get_tdb_node_from_iterm(terms[3].get()), nullptr);
}

TEST(HostTdbTermTable, HopLeavesAndRootsPairTermsBothWays)
{
    const auto terms = l_iterms();
    CDB_ATOM_OTERM out_a(nullptr, 0, 0, "q", 0), out_b(nullptr, 0, 0, "q", 0);
    TDB_RE_HOP_MANAGER hops(2);
    hops.reserve_hops(8, 8, 1);
    const int root_a = hops.create_hop(KGL::INVALID_ID, 1, 0);
    const int leaf_a = hops.create_hop(root_a, 2, 0);
    const int root_b = hops.create_hop(KGL::INVALID_ID, 3, 0);
    const int leaf_b = hops.create_hop(root_b, 4, 1);
    hops.set_root_hop_for_oterm(&out_a, root_a);
    hops.set_root_hop_for_oterm(&out_b, root_b);
    // Two sinks on one leaf: both find it, the leaf names the last. A root
    // can be a leaf too.
    hops.set_leaf_hop_for_iterm(terms[0].get(), leaf_a);
    hops.set_leaf_hop_for_iterm(terms[1].get(), leaf_a);
    hops.set_leaf_hop_for_iterm(terms[2].get(), leaf_b);
    hops.set_leaf_hop_for_iterm(terms[3].get(), root_b);
    EXPECT_EQ(hops.get_leaf_hop_for_iterm(terms[0].get()), leaf_a);
    EXPECT_EQ(hops.get_leaf_hop_for_iterm(terms[1].get()), leaf_a);
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(leaf_a), terms[1].get());
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(root_b), terms[3].get());
    EXPECT_EQ(hops.get_oterm_for_re_hop(root_b), &out_b);
    EXPECT_EQ(hops.get_oterm_for_re_hop(leaf_b), nullptr);
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(99), nullptr);

    // Moving a sink drops the old leaf's name only when it was that sink's.
    hops.set_leaf_hop_for_iterm(terms[0].get(), leaf_b);
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(leaf_a), terms[1].get());
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(leaf_b), terms[0].get());
    hops.erase_iterm_re_hop(terms[1].get());
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(leaf_a), nullptr);
    EXPECT_EQ(hops.get_leaf_hop_for_iterm(terms[1].get()), KGL::INVALID_ID);

    // A root moved to another term no longer names the first.
    hops.set_root_hop_for_oterm(&out_a, root_b);
    EXPECT_EQ(hops.get_oterm_for_re_hop(root_a), nullptr);
    EXPECT_EQ(hops.get_oterm_for_re_hop(root_b), &out_a);
    hops.set_root_hop_for_oterm(&out_a, root_a);

    // Dropping a tree drops the terms its leaves name and its root, not the
    // other tree's.
    hops.delete_re_tree(&out_b, nullptr);
    EXPECT_TRUE(hops.is_deleted(root_b) && hops.is_deleted(leaf_b) && !hops.is_deleted(leaf_a));
    EXPECT_EQ(hops.get_root_hop_for_oterm(&out_b), KGL::INVALID_ID);
    for (int t : {0, 3}) EXPECT_EQ(hops.get_leaf_hop_for_iterm(terms[static_cast<size_t>(t)].get()), KGL::INVALID_ID);
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(root_b), nullptr);
    EXPECT_EQ(hops.get_root_hop_for_oterm(&out_a), root_a);
    EXPECT_EQ(hops.get_oterm_for_re_hop(root_a), &out_a);

    // Dropping a tree whose leaf two sinks share leaves neither of them a
    // leaf, although the leaf names only the last.
    hops.set_leaf_hop_for_iterm(terms[1].get(), leaf_a);
    hops.set_leaf_hop_for_iterm(terms[2].get(), leaf_a);
    hops.delete_re_tree(&out_a, nullptr);
    for (int t : {1, 2}) EXPECT_EQ(hops.get_leaf_hop_for_iterm(terms[static_cast<size_t>(t)].get()), KGL::INVALID_ID);
}

TEST(HostTdbTermTable, HopDelaysOfEachCornerReadBackAsSet)
{
    // Shared and distinct values, alternating corners, with a corner added
    // later: every hop reads back its own values, missing where unset.
    TDB_RE_HOP_MANAGER hops(2);
    std::vector<int> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(hops.create_hop(i == 0 ? KGL::INVALID_ID : ids.back(), 0, 0));
    auto value = [](int hop, int corner, int k) { return (hop % 3) * 100 + corner * 10 + k; };
    for (int h : ids)
        for (int c = 0; c < 2; ++c)
            if (h != 4) hops.set_hop_delays(h, c, value(h, c, 0), value(h, c, 1), value(h, c, 2), value(h, c, 3));
    hops.set_num_corners(3);
    hops.set_hop_delays(5, 2, 1, 2, 3, 4);
    for (int h : ids)
        for (int c = 0; c < 3; ++c) {
            int d[4];
            hops.get_hop_delays(h, c, d[0], d[1], d[2], d[3]);
            for (int k = 0; k < 4; ++k) {
                const int want =
                    c == 2 ? (h == 5 ? k + 1 : TDB_MISSING_DELAY) : (h == 4 ? TDB_MISSING_DELAY : value(h, c, k));
                EXPECT_EQ(d[k], want) << "hop " << h << " corner " << c << " value " << k;
            }
        }
}
