// The retiming netlist's records and stores, list order, flag texts, edits
// with their host-id maps and gids, edge delays, the host observer, names and
// the XML dump, on small host netlists built by hand.
#include <gtest/gtest.h>

#include "tests/support/rtm_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "tests/support/rtm_test_netlist.h"

namespace {

// As an int this is -2147483647, one above the smallest int. Delay reads return it when no value
// is known, so it must not be mistaken for a very small delay.
constexpr int MISSING = static_cast<int>(0x80000001u);
// Many nodes may carry this value at once. Real gids are entered in the gid map and must be unique
// there.
constexpr unsigned int NO_GID = DEV_ILLEGAL_GLOBAL_ID;

// The expression of the internal error `f` raises; "" when it raises none.
class RtmNetlist : public RTM_TEST_NETLIST_FIXTURE
{
protected:
    // Some tests make a device on their own stack current. It is destroyed when the test body
    // ends, so the global pointer is cleared here before the next test can use it.
    void TearDown() override
    {
        RTM_TEST_NETLIST_FIXTURE::TearDown();
        DMGR_UTILITY::set_current_device(nullptr);
    }

    // The retiming netlist, with a one-corner manager when asked.
    RTM_NETLIST& rtm(bool with_corner_mgr = true)
    {
        // The first call in a test decides: once the netlist exists, later calls return it
        // whatever the argument. After rtm(), a call of rtm(false) still gives the netlist with
        // the corner manager.
        if (with_corner_mgr && m_cm == nullptr) make_corner_mgr();
        if (m_rtm == nullptr) m_rtm = std::make_unique<RTM_NETLIST>(with_corner_mgr ? m_cm.get() : nullptr, nullptr);
        return *m_rtm;
    }

    TDB_NODE* host_node(unsigned int flags = 0, const std::string& name = "")
    {
        // The default name takes the current node count, so unnamed nodes become n0, n1 and so on
        // without clashing.
        return m_tdb.create_node(name.empty() ? "n" + std::to_string(m_tdb.get_node_count()) : name, flags);
    }
    TDB_EDGE* host_edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t, unsigned int extra_flags = 0)
    {
        // The host edge alone is made here. A mirror appears when the netlist is initialized or
        // when a test calls create_edge with it.
        TDB_EDGE* e = m_tdb.create_edge_internal(s, d, t);
        e->add_flags(extra_flags);
        return e;
    }
    // A node with neither host node nor atom, so it enters no host-id map. Without a gid it leaves
    // the gid map alone as well.
    RTM_NODE* ro_node(unsigned int gid = NO_GID) { return rtm().create_node(nullptr, nullptr, gid); }
    // The all-corners read gives what the per-corner one gave (max rise, min
    // rise, max fall, min fall at corner 0).
    void expect_corner_delays(const RTM_EDGE* e, const int (&v)[4])
    {
        // The 1 in the next call is the number of corners, so one record is enough. The values are
        // compared in the order max rise, min rise, max fall, min fall.
        MICRO_DELAYS d{};
        e->get_corner_delays(&d, 1, &rtm());
        EXPECT_EQ((std::vector<int>{d.max_rise, d.min_rise, d.max_fall, d.min_fall}), std::vector<int>(v, v + 4));
    }

    // Fan-in edge ids of a node in list order.
    std::vector<int> fanins(const RTM_NODE* n, TDB_EDGE_FANIN_TYPE t = TDB_EDGE_FANIN_TYPE_ANY)
    {
        std::vector<int> ids;
        // A default-constructed iterator marks the end of the walk. The netlist is passed in
        // because the lists are linked by edge ids, which have to be looked up in its store.
        for (RTM_EDGE_ITER it = n->fanin_edges().begin(&rtm(), t); it != RTM_EDGE_ITER(); ++it)
            ids.push_back(it.m_edge_id);
        return ids;
    }
    // Walks the separate fan-out list, which has no filter by type. An edge without a source
    // appears in no such list.
    std::vector<int> fanouts(const RTM_NODE* n)
    {
        std::vector<int> ids;
        for (RTM_EDGE_ITER it = n->fanout_edges().begin(&rtm()); it != RTM_EDGE_ITER(); ++it)
            ids.push_back(it.m_edge_id);
        return ids;
    }
};

// ---------------------------------------------------------------------------
// Stores
// ---------------------------------------------------------------------------

TEST_F(RtmNetlist, FreedIdsAreReusedSmallestFirstAndTrailingOnesTrimmed)
{
    RTM_NETLIST& nl = rtm(false);
    std::vector<RTM_NODE*> n;
    for (int i = 0; i < 6; ++i) n.push_back(ro_node());
    nl.remove_node_from_netlist(n[3]);
    nl.remove_node_from_netlist(n[1]);
    EXPECT_EQ(nl.find_node(3), nullptr);
    // Ids 3 and 1 were freed in that order, but the smaller one is handed out first. When both are
    // used up, the store grows to id 6.
    EXPECT_EQ(ro_node()->get_id(), 1);
    EXPECT_EQ(ro_node()->get_id(), 3);
    EXPECT_EQ(ro_node()->get_id(), 6);

    // Ids 0..6 live: free 3 and 4, then the highest ones.
    nl.remove_node_from_netlist(nl.find_node(3));
    nl.remove_node_from_netlist(nl.find_node(4));
    nl.remove_node_from_netlist(nl.find_node(6));
    // Removing 6 shortens the store to ids 0..5. The holes at 3 and 4 remain because node 5 above
    // them is still live.
    EXPECT_EQ(nl.get_num_nodes(), 6);
    nl.remove_node_from_netlist(nl.find_node(5));
    // With 5 gone, the holes at 3 and 4 are trailing too. All three ids are trimmed at once,
    // leaving size 3 and an empty free list.
    EXPECT_EQ(nl.get_num_nodes(), 3);
    EXPECT_EQ(nl.node_store().num_free(), 0);
    for (int id : {2, 1, 0}) nl.remove_node_from_netlist(nl.find_node(id));
    EXPECT_EQ(nl.get_num_nodes(), 0);
}

// An id outside the store is a caller's mistake and raises an error, while a freed id inside it is
// a normal case and gives null.
TEST_F(RtmNetlist, LookupsOutsideTheStoresAreInternalErrors)
{
    RTM_NETLIST& nl = rtm(false);
    ro_node();
    ro_node();
    const std::string node_text = "rtm_node_id >= 0 && rtm_node_id < m_rtm_nodes.size()";
    EXPECT_EQ(internal_error_text([&] { nl.find_node(-1); }), node_text);
    // The node count is one past the highest valid id, here 2 for the ids 0 and 1.
    EXPECT_EQ(internal_error_text([&] { nl.find_node(nl.get_num_nodes()); }), node_text);
    EXPECT_EQ(internal_error_text([&] { nl.find_edge(0); }), "rtm_edge_id >= 0 && rtm_edge_id < m_rtm_edges.size()");
    // Node 1 keeps the store at size 2, so id 0 stays in range as a hole and looking it up returns
    // null.
    nl.remove_node_from_netlist(nl.find_node(0));
    EXPECT_EQ(nl.find_node(0), nullptr);
    EXPECT_NE(nl.find_node(1), nullptr);
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------

TEST_F(RtmNetlist, FaninListIsOrderedByTypeNewestFirst)
{
    TDB_NODE* s = host_node();
    TDB_NODE* d = host_node(TDB_NODE_FLAG_REG);
    std::vector<TDB_EDGE*> h;
    for (TDB_EDGE_FANIN_TYPE t : {TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, TDB_EDGE_FANIN_TYPE_CLOCK,
                                  TDB_EDGE_FANIN_TYPE_SYNCH, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB})
        h.push_back(host_edge(s, d, t));
    RTM_NETLIST& nl = rtm(false);
    RTM_NODE* dst = nl.create_node(d, nullptr, NO_GID);
    std::vector<int> ids;
    // The source may be null. The edge then joins the fan-in list of dst and no fan-out list.
    for (TDB_EDGE* e : h) ids.push_back(nl.create_edge(nullptr, dst, e, KGL::INVALID_ID)->get_id());
    // Clock comes first, then synchronous, then the asynchronous or combinational type. Within the
    // last type the newer ids[3] stands before ids[0], although ids[0] was created first of all.
    EXPECT_EQ(fanins(dst), (std::vector<int>{ids[1], ids[2], ids[3], ids[0]}));
    EXPECT_EQ(fanins(dst, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB), (std::vector<int>{ids[3], ids[0]}));
    EXPECT_EQ(dst->deprecated_clock_edges_size(&nl), 1);
    EXPECT_EQ(dst->deprecated_synch_edges_size(&nl), 1);

    // Without the synchronous edge the type-1 walk is empty.
    nl.delete_edge(nl.find_edge(ids[2]));
    EXPECT_TRUE(fanins(dst, TDB_EDGE_FANIN_TYPE_SYNCH).empty());
    EXPECT_EQ(dst->deprecated_synch_edges_size(&nl), 0);
    // The other edges keep their order when the middle one is unlinked; ids[1] and ids[3] become
    // neighbours.
    EXPECT_EQ(fanins(dst), (std::vector<int>{ids[1], ids[3], ids[0]}));
    // The walk stays linked both ways after the removal.
    EXPECT_EQ(nl.find_edge(ids[3])->get_prev_fanin_id(), ids[1]);
}

// Of several parallel edges, the first one in list order without the SCC flag wins. If all of them
// carry the flag, the last match is returned, so an existing edge is still found.
TEST_F(RtmNetlist, SynchEdgeWithSourcePrefersEdgesWithoutScc)
{
    RTM_NETLIST& nl = rtm(false);
    RTM_NODE* s = ro_node();
    RTM_NODE* d = ro_node();
    RTM_EDGE* older = nl.create_edge(s, d, KGL::INVALID_ID);
    RTM_EDGE* newer = nl.create_edge(s, d, KGL::INVALID_ID);  // first in list order
    EXPECT_EQ(d->synch_edges_find_edge_with_source(&nl, s), newer);
    newer->add_flags(TDB_EDGE_FLAG_SCC);
    // The walk meets newer first but passes over it because of its flag, and older is returned.
    EXPECT_EQ(d->synch_edges_find_edge_with_source(&nl, s), older);
    older->add_flags(TDB_EDGE_FLAG_SCC);
    EXPECT_EQ(d->synch_edges_find_edge_with_source(&nl, s), older);  // the last match
    // The search from the source side follows the same rule: both edges are flagged, so the last
    // one in the list is returned.
    EXPECT_EQ(s->fanout_edges_find_edge_with_destination(&nl, d), older);
    // No edge leads from d to itself, so there is no match and the result is null.
    EXPECT_EQ(d->synch_edges_find_edge_with_source(&nl, d), nullptr);
}

TEST(RtmEdgeFlags, FlagTextNamesBitsInOrderAndLeavesOutIgnoredBits)
{
    // Named bits come first. The remaining bits are joined into one decimal number, unless they
    // are ignored. For 0x40000403 the low two bits give "cut,added_tpd" and the rest, 0x40000400,
    // is printed as 1073742848. For 0x104 the ignored bit 0x4 vanishes and 256 remains.
    const struct
    {
        unsigned int flags;
        const char* text;
    } cases[] = {
        {0x3, "cut,added_tpd"},
        {0x20000004, "scc"},
        {0x400, "1024"},
        {0x104, "256"},
        {0, ""},
        {0x19D824, ""},
        {0x38042001, "cut,track_slack_ratio,cut_by_sta,scc,scc_entry,scc_exit"},
        {0x40000403, "cut,added_tpd,1073742848"},
    };
    for (const auto& c : cases) EXPECT_EQ(RTM_EDGE::get_edge_flag_string(c.flags), c.text) << std::hex << c.flags;
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

TEST_F(RtmNetlist, SecondMirrorOfAHostNodeParksTheFirst)
{
    // Eight host nodes make id 7 valid. The twelve plain nodes created below push the first mirror
    // to id 12, so a mix-up between host ids and netlist ids cannot go unnoticed.
    for (int i = 0; i < 8; ++i) host_node();
    const TDB_NODE* h7 = m_tdb.get_node(7);
    for (int order = 0; order < 2; ++order) {
        // Each pass needs a fresh netlist, since rtm() would otherwise return the one from the
        // previous pass with its maps filled.
        m_rtm.reset();
        RTM_NETLIST& nl = rtm(false);
        for (int i = 0; i < 12; ++i) ro_node();
        RTM_NODE* first = nl.create_node(h7, nullptr, NO_GID);
        ASSERT_EQ(first->get_id(), 12);
        RTM_NODE* second = nl.create_node(h7, nullptr, NO_GID);
        // The newer mirror takes over the host id, and the older one moves to the map of reused
        // ids.
        EXPECT_EQ(nl.rtm_node_from_tdb_node(h7), second);
        EXPECT_EQ(nl.get_reused_tdb_node_mapping(7), 12);
        if (order == 0) {
            // Removing the parked node clears its own entry and must leave the current mapping to
            // second untouched.
            nl.remove_node_from_netlist(first);
            EXPECT_EQ(nl.get_reused_tdb_node_mapping(7), -1);
            EXPECT_EQ(nl.rtm_node_from_tdb_node(h7), second);
        } else {
            nl.remove_node_from_netlist(second);
            // The parked node does not move back when the current one goes. The host node then has
            // no mirror, although first is still alive under its parked entry.
            EXPECT_EQ(nl.rtm_node_from_tdb_node(h7), nullptr);
            EXPECT_EQ(nl.get_reused_tdb_node_mapping(7), 12);
            nl.remove_node_from_netlist(first);
            EXPECT_EQ(nl.get_reused_tdb_node_mapping(7), -1);
        }
    }
    // At most one object is parked per host id.
    m_rtm.reset();
    RTM_NETLIST& nl = rtm(false);
    nl.create_node(h7, nullptr, NO_GID);
    nl.create_node(h7, nullptr, NO_GID);
    // One is current and one is parked already, so a third mirror would have to overwrite the
    // parked entry. It is refused.
    EXPECT_EQ(internal_error_text([&] { nl.create_node(h7, nullptr, NO_GID); }),
              "!m_reused_tdb_node_mappings.exists(tdb_node_id)");
}

// Edges follow the same parking rule as nodes, with a map of their own.
TEST_F(RtmNetlist, SecondMirrorOfAHostEdgeParksTheFirst)
{
    TDB_NODE* a = host_node();
    TDB_NODE* b = host_node();
    for (int i = 0; i < 8; ++i) host_edge(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    const TDB_EDGE* h7 = m_tdb.get_edge(7);
    for (int order = 0; order < 2; ++order) {
        m_rtm.reset();
        RTM_NETLIST& nl = rtm(false);
        // Both end nodes need their mirrors first, because create_edge(h7) finds its source and
        // destination through the host nodes.
        RTM_NODE* s = nl.create_node(a, nullptr, NO_GID);
        RTM_NODE* d = nl.create_node(b, nullptr, NO_GID);
        // Plain edges without a host edge fill the ids 0 to 11, so the first mirror gets id 12
        // while the host id is 7.
        for (int i = 0; i < 12; ++i) nl.create_edge(s, d, KGL::INVALID_ID);
        RTM_EDGE* first = nl.create_edge(h7);
        ASSERT_EQ(first->get_id(), 12);
        RTM_EDGE* second = nl.create_edge(h7);
        // A lookup by host edge gives the newest mirror. The first stays reachable through its
        // parked id 12.
        EXPECT_EQ(nl.rtm_edge_from_tdb_edge(h7), second);
        EXPECT_EQ(nl.get_reused_tdb_edge_mapping(7), 12);
        if (order == 0) {
            nl.delete_edge(first);
            EXPECT_EQ(nl.get_reused_tdb_edge_mapping(7), -1);
            EXPECT_EQ(nl.rtm_edge_from_tdb_edge(h7), second);
            // Deleting the current edge afterwards unmaps it; nothing is parked.
            nl.delete_edge(second);
            EXPECT_EQ(nl.rtm_edge_from_tdb_edge(h7), nullptr);
        } else {
            // Deleting the current edge leaves the parked one parked; the lookup by host edge
            // gives null, not first.
            nl.delete_edge(second);
            EXPECT_EQ(nl.rtm_edge_from_tdb_edge(h7), nullptr);
            EXPECT_EQ(nl.get_reused_tdb_edge_mapping(7), 12);
            nl.delete_edge(first);
            EXPECT_EQ(nl.get_reused_tdb_edge_mapping(7), -1);
        }
        // Whatever the order, both mirrors have left the fan-out list and the twelve plain edges
        // remain.
        EXPECT_EQ(fanouts(s).size(), 12u);
    }
}

TEST_F(RtmNetlist, EdgeForAHopTakesTheHopsUnatenessAndIsUnconstrained)
{
    // The host netlist is still empty here, so nothing gets mirrored. The call connects the two,
    // which lets the hop lookups below reach the host's hop manager.
    rtm(false).initialize(&m_tdb);
    TDB_RE_HOP_MANAGER& hops = m_tdb.get_re_hop_manager();
    int parent = KGL::INVALID_ID;
    // Builds a chain in which each hop has the one before it as parent. The last hop, id 5, has
    // unateness 1 and the others have 0.
    for (int i = 0; i < 6; ++i)
        parent = hops.create_hop(parent, 0x80000000u | static_cast<unsigned int>(i), i == 5 ? 1 : 0);
    RTM_NETLIST& nl = rtm(false);
    RTM_NODE* dst = ro_node();
    RTM_EDGE* e = nl.create_edge(nullptr, dst, 5);
    EXPECT_EQ(e->get_src_id(), -1);
    EXPECT_EQ(e->get_dst_id(), dst->get_id());
    EXPECT_EQ(e->get_fanin_type(), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    EXPECT_EQ(e->get_re_hop_id(), 5);
    // The edge gets the unateness relative to the parent hop: 1 for hop 5 against 0 for hop 4
    // differs, so the edge inverts.
    EXPECT_EQ(e->get_unateness(), 1);
    EXPECT_FALSE(e->is_tdb_backed());
    EXPECT_EQ(e->get_tdb_edge(&m_tdb), nullptr);
    // An edge without a host edge has no slack to take over. Its worst-case slack starts at the
    // maximum, which means unconstrained.
    EXPECT_TRUE(nl.edge_wc_slack_is_max(e->get_id()));
    EXPECT_TRUE(fanouts(dst).empty());
    EXPECT_EQ(fanins(dst), std::vector<int>{e->get_id()});
    // The same unateness as the parent: not inverting.
    EXPECT_EQ(nl.get_re_hop_unateness(4), 0);
    // An edge describes either a host edge or a hop. Passing both is refused.
    EXPECT_EQ(internal_error_text([&] {
                  nl.create_edge(nullptr, dst,
                                 m_tdb.create_edge_internal(host_node(), host_node(), TDB_EDGE_FANIN_TYPE_CLOCK), 5);
              }),
              "re_hop_id == KGL::INVALID_ID");
}

TEST_F(RtmNetlist, HostEdgeFlagsAreCopiedExceptTheIgnoredBits)
{
    rtm(false).initialize(&m_tdb);
    TDB_NODE* a = host_node();
    TDB_NODE* b = host_node(TDB_NODE_FLAG_REG);
    // Of these host flags, 0x20000000 and 0x2 reach the mirror, while 0x10000, 0x800 and 0x20 do
    // not. The mirror also carries 0x4, bit 14 and bit 19, which are not among the flags set here.
    TDB_EDGE* h = host_edge(a, b, TDB_EDGE_FANIN_TYPE_SYNCH, 0x20000000u | 0x2u | 0x10000u | 0x800u | 0x20u);
    h->set_unateness(CDB_UNATENESS_NEG);
    h->set_wc_slack(-12);
    RTM_NETLIST& nl = rtm(false);
    nl.create_node(a, nullptr, NO_GID);
    nl.create_node(b, nullptr, NO_GID);
    const RTM_EDGE* e = nl.create_edge(h);
    EXPECT_EQ(e->get_flags(), 0x20000000u | 0x2u | 0x4u | (1u << 14) | (1u << 19));
    EXPECT_EQ(e->get_tdb_edge(&m_tdb), h);
    // The slack of -12 was taken from the host edge, so the mirror does not count as
    // unconstrained.
    EXPECT_FALSE(nl.edge_wc_slack_is_max(e->get_id()));
    // The template argument names the wanted kind of edge: from a mirror to its host edge, and
    // back again in the next line.
    EXPECT_EQ(nl.get_any_edge_for_test<TDB_EDGE>(e), h);
    EXPECT_EQ(nl.get_any_edge_for_test<RTM_EDGE>(h), e);
}

TEST_F(RtmNetlist, MovingSynchEdgesAdaptsTheirFaninType)
{
    // Just this host node is a register. That decides which type a moved edge receives at its new
    // destination.
    TDB_NODE* hr = host_node(TDB_NODE_FLAG_REG);
    TDB_NODE* hc = host_node();
    TDB_NODE* hs = host_node();
    TDB_EDGE* data = host_edge(hs, hr, TDB_EDGE_FANIN_TYPE_SYNCH);
    TDB_EDGE* clock = host_edge(hs, hr, TDB_EDGE_FANIN_TYPE_CLOCK);
    RTM_NETLIST& nl = rtm(false);
    RTM_NODE* reg = nl.create_node(hr, nullptr, NO_GID);
    RTM_NODE* comb = nl.create_node(hc, nullptr, NO_GID);
    RTM_NODE* src = nl.create_node(hs, nullptr, NO_GID);
    RTM_EDGE* d = nl.create_edge(data);
    RTM_EDGE* c = nl.create_edge(clock);
    // Moves the synchronous fan-in alone. The clock edge stays on the register, and the moved edge
    // becomes asynchronous or combinational because comb is no register.
    nl.move_synch_edges(reg, comb);
    EXPECT_EQ(d->get_fanin_type(), TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    EXPECT_EQ(d->get_dst_id(), comb->get_id());
    EXPECT_EQ(fanins(reg), std::vector<int>{c->get_id()});
    EXPECT_EQ(fanins(comb), std::vector<int>{d->get_id()});
    nl.move_synch_edges(comb, reg);
    // Back on a register the edge turns synchronous again, and it is linked behind the clock edge
    // as the list order demands.
    EXPECT_EQ(d->get_fanin_type(), TDB_EDGE_FANIN_TYPE_SYNCH);
    EXPECT_EQ(fanins(reg), (std::vector<int>{c->get_id(), d->get_id()}));
    EXPECT_EQ(d->get_src_id(), src->get_id());

    // Fan-outs move in front of the new source's own, in reverse order.
    RTM_EDGE* own = nl.create_edge(comb, reg, KGL::INVALID_ID);
    // Each moved edge is put at the head of the new list. The one moved last therefore stands
    // first, and the edge that comb already had ends up at the back.
    nl.move_fanouts(src, comb);
    EXPECT_EQ(fanouts(comb), (std::vector<int>{d->get_id(), c->get_id(), own->get_id()}));
    EXPECT_TRUE(fanouts(src).empty());
}

TEST_F(RtmNetlist, RemovingAndDeletingKeepMapsAndGidsConsistent)
{
    TDB_NODE* h = host_node();
    RTM_NETLIST& nl = rtm(false);
    RTM_NODE* re = ro_node(0x80000007u);
    RTM_NODE* other = ro_node();
    RTM_NODE* host_backed = nl.create_node(h, nullptr, NO_GID);
    nl.create_edge(re, other, KGL::INVALID_ID);
    // A node can be removed once both of its lists are empty. Otherwise edges would keep pointing
    // at a freed id that may soon belong to another node.
    EXPECT_EQ(internal_error_text([&] { nl.remove_node_from_netlist(re); }), "rtm_node->fanout_edges_empty()");
    EXPECT_EQ(internal_error_text([&] { nl.remove_node_from_netlist(other); }), "rtm_node->all_fanin_edges_empty()");
    // Takes the edge out of both ends, so other loses its fan-in as well. The node itself and its
    // gid entry stay.
    nl.remove_fanouts(re);
    EXPECT_EQ(nl.get_node_for_re_gid(0x80000007u), re);
    EXPECT_EQ(nl.get_re_gid_for_node(re), 0x80000007u);

    // The gid is given for the host node but recorded on its mirror, so the mirror has to exist by
    // then.
    nl.register_tdb_node_with_re_gid(h, 0x80000009u);
    EXPECT_EQ(nl.get_node_for_re_gid(0x80000009u), host_backed);
    EXPECT_EQ(nl.get_re_gid_for_node(host_backed), 0x80000009u);
    // A node keeps the gid it has: re was created with one and cannot take a second.
    EXPECT_EQ(internal_error_text([&] { nl.register_rtm_node_with_re_gid(re, 0x8000000Au); }),
              "rtm_node->get_gid() == DEV_ILLEGAL_GLOBAL_ID");
    // A gid belongs to one node at a time. Creating another node with a gid in use fails on the
    // same check.
    EXPECT_EQ(internal_error_text([&] { nl.register_rtm_node_with_re_gid(other, 0x80000009u); }),
              "!m_gid_to_rtm_node_id.exists(gid)");
    EXPECT_EQ(internal_error_text([&] { ro_node(0x80000007u); }), "!m_gid_to_rtm_node_id.exists(gid)");

    // The id is saved because re must not be used after its removal.
    const int re_id = re->get_id();
    nl.remove_node_from_netlist(re);
    EXPECT_EQ(nl.get_node_for_re_gid(0x80000007u), nullptr);
    nl.remove_node_from_netlist(host_backed);
    EXPECT_EQ(nl.get_node_for_re_gid(0x80000009u), nullptr);
    EXPECT_EQ(nl.rtm_node_from_tdb_node(h), nullptr);
    // Removal freed both the gid and the id. The gid can be registered again, and the new node
    // gets the old id because it is the smallest free one.
    EXPECT_EQ(ro_node(0x80000007u)->get_id(), re_id);
}

// ---------------------------------------------------------------------------
// Delays
// ---------------------------------------------------------------------------

TEST_F(RtmNetlist, OneDelayCombinesThePairAndSkipsMissingValues)
{
    RTM_NETLIST& nl = rtm();
    RTM_EDGE* e = nl.create_edge(ro_node(), ro_node(), KGL::INVALID_ID);
    // A plain edge has no delay record at first, so writing delays fails until one is allocated.
    EXPECT_EQ(internal_error_text([&] { e->set_4_delays(1, 2, 3, 4, 0, &nl); }), "mc_delays != nullptr");
    nl.allocate_internal_delays(e->get_id());
    // The order is max rise, min rise, max fall, min fall, so the max rise is unknown while the
    // min rise is 40.
    e->set_4_delays(MISSING, 40, 70, 60, 0, &nl);
    // The maximum rise is 40: the pair is (missing, 40) and the missing half is skipped. Over both
    // directions the values 40, 70 and 60 remain, so edge code 2 gives 70 as maximum and 40 as
    // minimum. Codes 3 and 5 read the rise pair here, 4 and 6 the fall pair.
    const struct
    {
        TDB_MAXMIN maxmin;
        int delay_edge;
        int expected;
    } cases[] = {
        {TDB_MAX, 0, 40}, {TDB_MIN, 3, 40}, {TDB_MAX, 1, 70}, {TDB_MIN, 6, 60},
        {TDB_MAX, 2, 70}, {TDB_MIN, 2, 40}, {TDB_MAX, 5, 40}, {TDB_MIN, 4, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e->get_delay(c.maxmin, static_cast<TDB_DELAY_EDGE>(c.delay_edge), 0, &nl), c.expected)
            << c.maxmin << " " << c.delay_edge;
    // With both rise values missing there is nothing to fall back on, and the read returns the
    // missing mark instead of a number.
    e->set_4_delays(MISSING, MISSING, 70, 60, 0, &nl);
    EXPECT_EQ(e->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE, 0, &nl), MISSING);
    EXPECT_EQ(internal_error_text([&] { e->get_delay(TDB_MAX, static_cast<TDB_DELAY_EDGE>(7), 0, &nl); }),
              "Unexpected edge");

    const MC_MICRO_DELAYS all = e->get_mc_delays(&nl);
    EXPECT_EQ(all[0].min_rise, MISSING);
    EXPECT_EQ(all[0].max_fall, 70);
    EXPECT_EQ(all[0].min_fall, 60);
    // The corner manager knows a single corner, so index 0 is the last valid one.
    EXPECT_EQ(internal_error_text([&] { e->set_4_delays(1, 2, 3, 4, 1, &nl); }), "index < s_num_corners");
    // A second allocation would replace a record that may already hold values, so it is refused
    // and the message names the edge.
    EXPECT_EQ(internal_error_text([&] { nl.allocate_internal_delays(e->get_id()); }),
              "Trying to allocate delays but already present: " +
                  (edge_string_name<const RTM_EDGE*, RTM_NETLIST>(e, &nl)));
    // A deleted edge takes its record along; the reused id starts without.
    const int id = e->get_id();
    nl.delete_edge(e);
    EXPECT_EQ(nl.get_internal_delays(id), nullptr);
}

TEST_F(RtmNetlist, DelaysComeFromTheHostEdgeOrTheBorrowedOneOrNothing)
{
    // Called while the host netlist is empty, so nothing is mirrored and the test creates exactly
    // the mirrors it needs.
    rtm().initialize(&m_tdb);
    TDB_NODE* a = host_node();
    TDB_NODE* b = host_node();
    TDB_EDGE* h = host_edge(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    TDB_EDGE* lender = host_edge(b, a, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    h->set_4_delays(11, 12, 13, 14, m_slow);
    lender->set_4_delays(21, 22, 23, 24, m_slow);
    RTM_NETLIST& nl = rtm();
    RTM_NODE* s = nl.create_node(a, nullptr, NO_GID);
    RTM_NODE* d = nl.create_node(b, nullptr, NO_GID);
    RTM_EDGE* mirror = nl.create_edge(h);
    // Joins the same nodes as mirror but has no host edge, hop or record of its own. It reads as
    // all zeros until a host edge is borrowed.
    RTM_EDGE* plain = nl.create_edge(s, d, KGL::INVALID_ID);
    int v[4];
    mirror->get_4_delays(v[0], v[1], v[2], v[3], 0, &nl);
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{11, 12, 13, 14}));
    expect_corner_delays(mirror, v);
    EXPECT_EQ(mirror->get_delay(TDB_MAX, TDB_DELAY_EDGE_FALL, 0, &nl), 13);
    plain->get_4_delays(v[0], v[1], v[2], v[3], 0, &nl);
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{0, 0, 0, 0}));
    expect_corner_delays(plain, v);
    // Stores just the id of the host edge. Reads of plain then return the lender's 21 to 24.
    nl.set_borrowed_tdb_edge_id(plain->get_id(), lender->get_id());
    plain->get_4_delays(v[0], v[1], v[2], v[3], 0, &nl);
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{21, 22, 23, 24}));
    expect_corner_delays(plain, v);
    // A host edge that is gone answers nothing.
    m_tdb.delete_edge(h);
    mirror->get_4_delays(v[0], v[1], v[2], v[3], 0, &nl);
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{0, 0, 0, 0}));

    // Gives the mirror a record of its own. It answers with the lender's 21 although its host edge
    // is gone.
    nl.copy_to_internal_delays(lender, mirror->get_id());
    EXPECT_EQ(mirror->get_mc_delays(&nl)[0].max_rise, 21);

    // Without a corner manager only host edges answer, at the host's corner.
    RTM_NETLIST bare(nullptr, nullptr);
    // The host edges exist by now, so this call mirrors them. That is why the lender's mirror can
    // be looked up in the next line.
    bare.initialize(&m_tdb);
    RTM_EDGE* l = bare.rtm_edge_from_tdb_edge(lender);
    EXPECT_EQ(l->get_delay(TDB_MIN, TDB_DELAY_EDGE_RISE, 0, &bare), 22);
    // With neither a host edge nor a corner manager there is no source for a delay, and the read
    // raises an error.
    RTM_EDGE* own = bare.create_edge(nullptr, nullptr, KGL::INVALID_ID);
    EXPECT_EQ(internal_error_text([&] { own->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE, 0, &bare); }),
              "rtm_netlist->get_rtm_corner_mgr()");
    // Makes the host raise an error when its current corner is read, which proves that the value
    // 22 above came through that corner. It is switched off again right after the check.
    m_tdb.enable_ie_on_current_corner(true);
    EXPECT_EQ(internal_error_text([&] { l->get_delay(TDB_MIN, TDB_DELAY_EDGE_RISE, 0, &bare); }),
              "Referenced current corner with enable_ie_on_current_corner()=true");
    m_tdb.enable_ie_on_current_corner(false);
}

class RtmNetlistHops : public RtmNetlist
{
protected:
    // Hops root -> a -> b; own delays in ps (max rise, min rise, max fall,
    // min fall): root 10/5/20/8, a 100/50/200/80, b 1000/500/2000/800.
    void build(int unateness_a, int unateness_b)
    {
        // Has to precede the delay reads, because the netlist reaches the hop manager through the
        // host netlist. The 0 in the set_hop_delays calls below is the corner index.
        rtm().initialize(&m_tdb);
        TDB_RE_HOP_MANAGER& hops = m_tdb.get_re_hop_manager();
        m_root = hops.create_hop(KGL::INVALID_ID, 0x80000001u, 0);
        m_a = hops.create_hop(m_root, 0x80000002u, unateness_a);
        m_b = hops.create_hop(m_a, 0x80000003u, unateness_b);
        hops.set_hop_delays(m_root, 0, 10, 5, 20, 8);
        hops.set_hop_delays(m_a, 0, 100, 50, 200, 80);
        hops.set_hop_delays(m_b, 0, 1000, 500, 2000, 800);
    }
    std::vector<int> delays(int hop)
    {
        RTM_NETLIST& nl = rtm();
        // A short-lived edge without end nodes is enough to read a hop's delays. Both the
        // per-corner read and the all-corners read have to agree on them.
        RTM_EDGE* e = nl.create_edge(nullptr, nullptr, hop);
        int v[4];
        e->get_4_delays(v[0], v[1], v[2], v[3], 0, &nl);
        expect_corner_delays(e, v);
        nl.delete_edge(e);
        return std::vector<int>(v, v + 4);
    }
    // Holds -1 until build() has run, so delays() must not be called before it.
    int m_root = -1, m_a = -1, m_b = -1;
};

TEST_F(RtmNetlistHops, HopDelaysAreRelativeToTheParentHop)
{
    // No hop inverts, so rise is compared with rise. Added up from the root, b has 1110 and a has
    // 110 for the max rise, and the difference is b's own 1000.
    build(0, 0);
    // Below the root's child: the hop's own delays.
    EXPECT_EQ(delays(m_b), (std::vector<int>{1000, 500, 2000, 800}));
    // The root's child also carries the root's delays.
    EXPECT_EQ(delays(m_a), (std::vector<int>{110, 55, 220, 88}));
    // The root has no parent to be measured against, so an edge for it has no delay.
    EXPECT_EQ(internal_error_text([&] { delays(m_root); }), "parent_id != KGL::INVALID_ID");
}

TEST_F(RtmNetlistHops, InvertingHopsCrossRiseAndFall)
{
    // The unateness runs 0, 1, 0 from the root down, so a and b both differ from their parent and
    // both invert. For b this gives 1110 - 220 = 890 max rise and 2220 - 110 = 2110 max fall. For
    // a the root's fall of 20 is taken off the rise and added back, which ends at 110.
    build(1, 0);
    // b inverts relative to a: b's max rise less a's max fall, and so on.
    EXPECT_EQ(delays(m_b), (std::vector<int>{1110 - 220, 555 - 88, 2220 - 110, 888 - 55}));
    // a inverts relative to the root; adding the root back crossed gives a's
    // cumulative values.
    EXPECT_EQ(delays(m_a), (std::vector<int>{110, 55, 220, 88}));
}

TEST_F(RtmNetlistHops, NoDelayValueIsMissing)
{
    build(0, 0);
    // Wipes out a single value of b at corner 0. The missing mark has to come through as it is,
    // not as a sum or difference with the parent's value.
    m_tdb.get_re_hop_manager().override_re_hop_delay(m_b, 0, 1, TDB_RE_HOP_DELAYS::NO_DELAY);
    const std::vector<int> v = delays(m_b);
    EXPECT_EQ(v[2], MISSING);  // max fall
    // The rise values are not affected by the gap in the fall values.
    EXPECT_EQ(v[0], 1000);
}

// ---------------------------------------------------------------------------
// Observer
// ---------------------------------------------------------------------------

TEST_F(RtmNetlist, AttachedObserverMirrorsHostEdgeDeletions)
{
    TDB_NODE* a = host_node();
    TDB_NODE* b = host_node();
    std::vector<TDB_EDGE*> h;
    for (int i = 0; i < 3; ++i) h.push_back(host_edge(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
    RTM_NETLIST& nl = rtm(false);
    nl.initialize(&m_tdb);
    // The id is kept, not the pointer, because a mirror that is deleted later must not be touched
    // through an old pointer.
    const int mirror0 = nl.rtm_edge_from_tdb_edge(h[0])->get_id();
    m_tdb.delete_edge(h[0]);  // not attached
    EXPECT_NE(nl.find_edge(mirror0), nullptr);
    // Initializing does not attach the observer. Host deletions are followed from here until it is
    // detached.
    nl.get_tdb_callback().attach_or_detach_observers(true);
    EXPECT_TRUE(nl.get_tdb_callback().is_attached());
    const int mirror1 = nl.rtm_edge_from_tdb_edge(h[1])->get_id();
    m_tdb.delete_edge(h[1]);
    // The host's deletion alone removed the mirror. Id 1 is now a hole below mirror 2 and reads as
    // null.
    EXPECT_EQ(nl.find_edge(mirror1), nullptr);
    EXPECT_EQ(nl.rtm_edge_from_tdb_edge(h[1]), nullptr);
    nl.get_tdb_callback().attach_or_detach_observers(false);
    EXPECT_FALSE(nl.get_tdb_callback().is_attached());
    const int mirror2 = nl.rtm_edge_from_tdb_edge(h[2])->get_id();
    m_tdb.delete_edge(h[2]);
    EXPECT_NE(nl.find_edge(mirror2), nullptr);
}

TEST_F(RtmNetlist, EdgeDeletionLinesStopAtTheMessageLimit)
{
    msg_set_debug_channel("rtm", 2);
    TDB_NODE* a = host_node();
    TDB_NODE* b = host_node();
    std::vector<TDB_EDGE*> h;
    // Two more than the limit of 10, so the expected log has ten deletion lines and one warning.
    for (int i = 0; i < 12; ++i) h.push_back(host_edge(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
    RTM_NETLIST& nl = rtm(false);
    nl.initialize(&m_tdb);
    nl.get_tdb_callback().attach_or_detach_observers(true);
    // Drops whatever was logged during the setup, so the count of 11 covers the deletions alone.
    msg_clear_records();
    for (TDB_EDGE* e : h) m_tdb.delete_edge(e);
    std::vector<std::string> lines = rtm_channel_lines();
    ASSERT_EQ(lines.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lines[static_cast<size_t>(i)], "tdb_callback_edge_delete: edge " + std::to_string(i) + " deleted");
    EXPECT_EQ(lines[10].rfind("WARNING: message limit (10) reached for ", 0), 0u) << lines[10];
    EXPECT_NE(lines[10].find("rtm_netlist.cpp"), std::string::npos);
    // The limit silences the log lines and nothing else: all twelve mirrors are gone.
    EXPECT_EQ(nl.get_num_edges(), 0);
    msg_set_debug_channel("rtm", -1);
}

TEST_F(RtmNetlist, DestroyedNetlistIsNeverCalledBack)
{
    TDB_NODE* a = host_node();
    TDB_NODE* b = host_node();
    TDB_EDGE* e0 = host_edge(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    TDB_EDGE* e1 = host_edge(a, b, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    {
        // A local netlist, so that it ends with the braces while its observer is still attached.
        // The fixture's own netlist would live on past the last host deletion.
        RTM_NETLIST nl(nullptr, nullptr);
        nl.initialize(&m_tdb);
        nl.get_tdb_callback().attach_or_detach_observers(true);
        m_tdb.delete_edge(e0);
        EXPECT_EQ(nl.rtm_edge_from_tdb_edge(e0), nullptr);
        // The observer removes the mirror of the deleted edge and leaves the parallel one alone.
        EXPECT_NE(nl.rtm_edge_from_tdb_edge(e1), nullptr);
    }
    // Under the address sanitizer a call into the destroyed observer fails.
    m_tdb.delete_edge(e1);
    EXPECT_EQ(m_tdb.get_edge_count(), 0);
}

// ---------------------------------------------------------------------------
// Names and XML
// ---------------------------------------------------------------------------

TEST_F(RtmNetlist, EmptyNetlistDump)
{
    std::ostringstream os;
    // The netlist was never initialized. The dump must manage without a host and still write both
    // sections, though they are empty.
    rtm(false).dump(os);
    EXPECT_EQ(os.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<netlist num_nodes=\"0\" num_edges=\"0\">\n"
                        "  <nodes>\n"
                        "  </nodes>\n"
                        "  <rtm_node_to_tdb_node>\n"
                        "  </rtm_node_to_tdb_node>\n"
                        "</netlist>\n");
}

TEST_F(RtmNetlist, RoutingElementNamesJoinAtomPathAndLocation)
{
    DEV_DEVICE device(4, 4, 2);
    const unsigned int gid = device.add_routing_element(1, 2, DEV_RE_KIND_WIRE, true);
    DMGR_UTILITY::set_current_device(&device);
    const RTM_DYGR dygr(false, nullptr, nullptr);
    const std::string loc = dygr.get_location_user_string(gid);
    // With an empty location the name checks below would pass even if the location were left out
    // of the name.
    EXPECT_FALSE(loc.empty());
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* tilde = atoms.create_atom(CDB_ATOM_KIND_LUT, "a|b~c");
    CDB_ATOM_NODE* plain = atoms.create_atom(CDB_ATOM_KIND_FF, "top|r");
    // The cell gets the id of its atom, which lets the netlist get from a node back to its atom.
    m_tdb.create_cell(tilde->get_id(), tilde);
    m_tdb.create_cell(plain->get_id(), plain);
    TDB_NODE* h = host_node(TDB_NODE_FLAG_REG, "top|r~reg");
    // The wrapper supplies the location part of the names. It has no cache, so it reads from the
    // device, which is loaded and current here.
    RTM_NETLIST nl(nullptr, &dygr);
    nl.initialize(&m_tdb);
    const RTM_NODE* n1 = nl.create_node(nullptr, tilde, gid);
    // This gid was not added to the device. Its name still has to be the atom path and whatever
    // the wrapper writes for the location.
    const RTM_NODE* n2 = nl.create_node(nullptr, plain, 0x80000000u | 77u);
    const RTM_NODE* lone = nl.create_node(nullptr, nullptr, NO_GID);
    // An atom path that already contains "~" is joined with "~_", other paths with a plain "~", as
    // the next check shows.
    EXPECT_EQ(n1->get_string_name(&nl), "a|b~c~_" + loc);
    EXPECT_EQ(n2->get_string_name(&nl), "top|r~" + dygr.get_location_user_string(0x80000000u | 77u));
    // Without host node, atom and gid there is nothing to build a name from, so the id is used.
    EXPECT_EQ(lone->get_string_name(&nl), "rtm_node:" + std::to_string(lone->get_id()));
    EXPECT_EQ(nl.rtm_node_from_tdb_node(h)->get_string_name(&nl), "top|r~reg");
    EXPECT_EQ(n1->get_atom(&nl), tilde);
    // Registers get the prefix R and other nodes C, followed by the netlist id. The host node was
    // mirrored first and so has id 0.
    EXPECT_EQ(nl.rtm_node_from_tdb_node(h)->xml_id(&nl), "R0");
    EXPECT_EQ(n1->xml_id(&nl), "C" + std::to_string(n1->get_id()));
}

TEST_F(RtmNetlist, NodeDumpListsRegisterFaninsByKindAndSkipsEmptyAttributes)
{
    TDB_NODE* src = host_node(0, "src");
    TDB_NODE* reg = host_node(TDB_NODE_FLAG_REG, "reg");
    // The three characters are special in XML and must come out escaped in the full dump.
    TDB_NODE* comb = host_node(0, "comb<&>");
    TDB_EDGE* data = host_edge(src, reg, TDB_EDGE_FANIN_TYPE_SYNCH);
    TDB_EDGE* clk = host_edge(src, reg, TDB_EDGE_FANIN_TYPE_CLOCK);
    TDB_EDGE* clr = host_edge(src, reg, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    TDB_EDGE* out = host_edge(reg, comb, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, TDB_EDGE_FLAG_CUT);
    // The values are set as max rise, min rise, max fall, min fall but printed as max rise, max
    // fall, min rise, min fall, so 1, 2, 3, 4 appears as (1, 3, 2, 4).
    for (TDB_EDGE* e : {data, clk, clr, out}) e->set_4_delays(1, 2, 3, 4, m_slow);
    out->set_unateness(CDB_UNATENESS_NEG);
    RTM_NETLIST& nl = rtm();
    nl.initialize(&m_tdb);
    std::ostringstream os;
    // Ids follow the host's creation order, so node 1 is the register. Its fan-ins are written as
    // asynch, clock, synch, which is not the order of the list. The flags attribute appears on the
    // cut edge and is left out where there are none.
    nl.find_node(1)->dump(os, &nl);
    EXPECT_EQ(os.str(), "<node id=\"R1\" name=\"reg\">\n"
                        "  <fanin id=\"E2\" type=\"asynch\" delay=\"POS(1, 3, 2, 4)\" src=\"C0\"/>\n"
                        "  <fanin id=\"E1\" type=\"clock\" delay=\"POS(1, 3, 2, 4)\" src=\"C0\"/>\n"
                        "  <fanin id=\"E0\" type=\"synch\" delay=\"POS(1, 3, 2, 4)\" src=\"C0\"/>\n"
                        "  <fanout id=\"E3\" delay=\"NEG(1, 3, 2, 4)\" dst=\"C2\" flags=\"cut\"/>\n"
                        "</node>\n");
    std::ostringstream all;
    nl.dump(all);
    EXPECT_NE(all.str().find("name=\"comb&lt;&amp;&gt;\""), std::string::npos);
    EXPECT_NE(all.str().find("<entry rtm_node_id=\"2\" tdb_node_id=\"2\"/>"), std::string::npos);
    EXPECT_NE(all.str().find("<netlist num_nodes=\"3\" num_edges=\"4\">"), std::string::npos);
}

TEST_F(RtmNetlist, DumpSizesCountFreedIdsBelowTheTop)
{
    RTM_NETLIST& nl = rtm(false);
    for (int i = 0; i < 4; ++i) ro_node();
    // Id 1 stays as a hole below node 2, while id 3 is at the top and gets trimmed. The dump
    // therefore reports 3 nodes although two are live.
    nl.remove_node_from_netlist(nl.find_node(1));
    nl.remove_node_from_netlist(nl.find_node(3));
    std::ostringstream os;
    nl.dump(os);
    EXPECT_NE(os.str().find("<netlist num_nodes=\"3\" num_edges=\"0\">"), std::string::npos);
    // The hole is counted but not written: no entry refers to id 1.
    EXPECT_EQ(os.str().find("rtm_node_id=\"1\""), std::string::npos);
}

TEST_F(RtmNetlist, FileDumpWritesTheDocumentOrLogsTheFailure)
{
    msg_set_debug_channel("rtm", 2);
    RTM_NETLIST& nl = rtm(false);
    ro_node();
    // The process id keeps test runs that share a temporary directory from writing to the same
    // file.
    const std::string path = testing::TempDir() + "rtm_netlist_" + std::to_string(::getpid()) + ".rtm.xml";
    FIO_PATH good(path);
    msg_clear_records();
    nl.dump(&good);
    std::ostringstream expected;
    // The dump to a stream is the reference, and the file must hold exactly the same text.
    nl.dump(expected);
    std::ifstream in(good.fullpath());
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), expected.str());
    std::remove(good.fullpath().c_str());

    FIO_PATH bad("/nonexistent_rtm_dir/x.rtm.xml");
    // A path that cannot be opened leads to a log line. No error is raised and the caller carries
    // on.
    nl.dump(&bad);
    const std::vector<std::string> lines = rtm_channel_lines();
    ASSERT_EQ(lines.size(), 2u);
    // The first line comes from the successful dump and the second from the failed one, which
    // writes no "Dumping" line.
    EXPECT_EQ(lines[0], "Dumping RTM_NETLIST to " + good.fullpath());
    EXPECT_EQ(lines[1], "Open failed: /nonexistent_rtm_dir/x.rtm.xml");
    // Switches the debug channel off again, so that later tests do not record its lines.
    msg_set_debug_channel("rtm", -1);
}

}  // namespace
