// Host timing netlist: buried nodes, edge clones, end swaps on edges and
// trimming of the stores.
#include <gtest/gtest.h>

#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/tdb/tdb_netlist.h"

// Asking for TDB_EDGE_FANIN_TYPE_ANY means that no type is chosen, so the clone keeps the SYNCH
// type of its source edge. A concrete type such as CLOCK replaces it. Flags, unateness and the
// delays of both corners come over in either case.
TEST(HostTdbEdits, CloneCopiesFlagsAndDelaysAndKeepsTheKindOnAny)
{
    TDB_NETLIST nl;
    TDB_CORNER* slow = nl.add_corner("slow");
    TDB_CORNER* fast = nl.add_corner("fast");
    TDB_NODE* a = nl.create_node("a", 0);
    TDB_NODE* r = nl.create_node("r", TDB_NODE_FLAG_REG);
    TDB_NODE* b = nl.create_node("b", TDB_NODE_FLAG_REG);
    TDB_EDGE* e = nl.create_edge_internal(a, r, TDB_EDGE_FANIN_TYPE_SYNCH);
    e->add_flags(TDB_EDGE_FLAG_CUT | TDB_EDGE_FLAG_SCC);
    e->set_unateness(CDB_UNATENESS_NEG);
    e->set_4_delays(10, 8, 12, 9, slow);
    e->set_4_delays(5, 4, 6, 3, fast);

    struct CASE
    {
        TDB_EDGE_FANIN_TYPE asked;
        TDB_EDGE_FANIN_TYPE got;
    } cases[] = {{TDB_EDGE_FANIN_TYPE_ANY, TDB_EDGE_FANIN_TYPE_SYNCH},
                 {TDB_EDGE_FANIN_TYPE_CLOCK, TDB_EDGE_FANIN_TYPE_CLOCK}};
    for (const CASE& c : cases) {
        TDB_EDGE* copy = e->clone(&nl, a, b, c.asked);
        EXPECT_NE(copy, e);
        EXPECT_EQ(copy->get_src_id(), a->get_id());
        EXPECT_EQ(copy->get_dst_id(), b->get_id());
        EXPECT_EQ(copy->get_fanin_type(), c.got);
        EXPECT_EQ(copy->get_unateness(), CDB_UNATENESS_NEG);
        // The fan-in type is stored in the same word as the other flags. It is masked out because
        // the CLOCK case changes it on purpose; what remains includes CUT and SCC and has to
        // match.
        EXPECT_EQ(copy->get_flags() & ~TDB_EDGE_FANIN_TYPE_MASK, e->get_flags() & ~TDB_EDGE_FANIN_TYPE_MASK);
        for (const TDB_CORNER* corner : {slow, fast})
            EXPECT_EQ(TDB_EDGE::get_all_delays(copy, corner), TDB_EDGE::get_all_delays(e, corner));
        // Finding the copy by source and type shows that clone linked it into b's fan-in list and
        // did not just fill a record.
        EXPECT_EQ(b->fanin_edges().find_edge_with_source(a, c.got), copy);
        nl.delete_edge(copy);
    }
}

TEST(HostTdbEdits, EdgeSwapsMoveTheEndsAndFaninTypeFollowsClockDrivers)
{
    TDB_NETLIST nl;
    TDB_NODE* clk = nl.create_node("clk", 0);
    TDB_NODE* d = nl.create_node("d", 0);
    TDB_NODE* r1 = nl.create_node("r1", TDB_NODE_FLAG_REG);
    TDB_NODE* r2 = nl.create_node("r2", TDB_NODE_FLAG_REG);
    nl.create_edge_internal(clk, r1, TDB_EDGE_FANIN_TYPE_CLOCK);
    TDB_EDGE* data = nl.create_edge_internal(d, r1, TDB_EDGE_FANIN_TYPE_SYNCH);
    // The type is worked out from the edges a node drives, so it is asked before the swaps below,
    // while clk drives a clock edge and nothing else.
    EXPECT_EQ(clk->deprecated_get_edge_fanin_type(&nl), TDB_EDGE_FANIN_TYPE_CLOCK);
    EXPECT_EQ(d->deprecated_get_edge_fanin_type(&nl), TDB_EDGE_FANIN_TYPE_SYNCH);

    // The swap relinks the same edge record: r1's SYNCH count falls from 1 to 0 and r2's rises
    // from 0 to 1.
    data->swap_dst_node(&nl, r2, TDB_EDGE_FANIN_TYPE_SYNCH);
    EXPECT_EQ(data->get_dst_id(), r2->get_id());
    EXPECT_EQ(r1->fanin_edges().size(TDB_EDGE_FANIN_TYPE_SYNCH), 0);
    EXPECT_EQ(r2->fanin_edges().size(TDB_EDGE_FANIN_TYPE_SYNCH), 1);
    data->swap_src_node(clk);
    EXPECT_EQ(data->get_src_id(), clk->get_id());
    EXPECT_TRUE(d->fanout_edges_empty());
    // One edge is the original clock edge to r1, the other the data edge that now runs to r2.
    EXPECT_EQ(clk->fanout_edges_size(), 2);
}

TEST(HostTdbEdits, BuriedNodesJoinTheAtomsCellAndAreFoundByName)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* ff = atoms.create_atom(CDB_ATOM_KIND_FF, "ff");
    TDB_NETLIST nl;
    TDB_NETLIST_CELL* cell = nl.create_cell(ff->get_id(), ff);
    // Both nodes carry the same name on the same atom. The first argument makes the second one a
    // register, and the last argument of find_node tells them apart.
    TDB_NODE* comb = nl.create_buried_node(0, ff, nullptr, "x~site");
    TDB_NODE* reg = nl.create_buried_node(1, ff, nullptr, "x~site");
    EXPECT_TRUE(comb->is_sta_type(TDB_BURIED_TYPE));
    EXPECT_FALSE(comb->is_reg());
    EXPECT_TRUE(reg->is_reg());
    EXPECT_EQ(tdb_get_atom_from_node(&nl, comb), ff);
    EXPECT_EQ(cell->find_node(&nl, nullptr, "x~site", false), comb);
    EXPECT_EQ(cell->find_node(&nl, nullptr, "x~site", true), reg);
    cell->remove_node_from_cell(comb->get_id());
    EXPECT_EQ(cell->find_node(&nl, nullptr, "x~site", false), nullptr);
    // Without a cell the node stands alone.
    CDB_ATOM_NODE* lut = atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
    TDB_NODE* alone = nl.create_buried_node(0, lut, nullptr, "y");
    EXPECT_EQ(nl.get_cell_from_tdb_node(alone), nullptr);
}

TEST(HostTdbEdits, ShrinkToFitKeepsEveryRecordInUse)
{
    TDB_NETLIST nl;
    TDB_NODE* first = nl.create_node("n0", 0);
    std::vector<TDB_NODE*> rest;
    for (int i = 1; i < 1000; ++i) rest.push_back(nl.create_node("n" + std::to_string(i), 0));
    TDB_EDGE* e = nl.create_edge_internal(first, rest[0], TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    for (TDB_NODE* n : rest)
        if (n != rest[0]) nl.delete_node(n);
    nl.shrink_to_fit();
    EXPECT_EQ(nl.get_node_count(), 2);
    // The two survivors have ids 0 and 1, so the first page holds them both and the emptied pages
    // behind it can go.
    EXPECT_EQ(nl.node_store().pages().page_count(), 1);
    EXPECT_EQ(nl.get_node(0), first);
    EXPECT_EQ(nl.get_node(1)->get_name(), "n1");
    EXPECT_EQ(nl.get_edge(e->get_id()), e);
    // New records after the trim land on fresh pages.
    std::vector<TDB_NODE*> again;
    for (int i = 0; i < 600; ++i) again.push_back(nl.create_node("m" + std::to_string(i), 0));
    // Ids 0 and 1 are taken, so m0 gets id 2 and m599 gets id 601.
    EXPECT_EQ(nl.get_node(601)->get_name(), "m599");
    EXPECT_EQ(nl.get_node(0), first);
}
