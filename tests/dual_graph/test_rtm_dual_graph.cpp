// The dual graph: creation and its checks, lookups, the netlist-node map,
// the topological numbering and the dump files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
// F_OK asks for existence alone, not for read permission. The dump test uses it to prove that a
// .rdgdot file was not written.
bool l_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A host netlist of plain nodes (slot ids 0 .. NUM_NODES-1), its view and an
// unclassified slot manager: every slot is UNKNOWN.
class RtmDualGraph : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    // It is also the first slot id beyond the netlist, which the refusal and lookup tests rely on.
    // The tests use slots up to 7 and look up host nodes 1 and 5, so a smaller value has to stay
    // above those.
    static constexpr int NUM_NODES = 16;

    RtmDualGraph()
    {
        // TopologicalNumberingOffIsTheIdentity expects a message to be absent and does no clearing
        // of its own, so it depends on this call to drop what earlier tests logged.
        msg_clear_records();
        // The nodes have to exist before a test constructs a graph:
        // FreshGraphIsEmptyWithTheSentinelAndNoHost expects the slot-to-edge table to have exactly
        // NUM_NODES entries.
        for (int i = 0; i < NUM_NODES; ++i) m_tdb.create_node("n" + std::to_string(i), 0);
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    }

    // Returns the new edge id, which counts up from 0 in creation order. With the defaults the
    // edge holds no register, has room for one and requires none, so tests spell out numbers just
    // where they matter.
    static unsigned int edge(RTM_DUAL_GRAPH& g, int slot, int count = 0, int capacity = 1, int min = 0)
    {
        return g.create_edge(rtm_test_slot_params(slot, count, capacity, min));
    }
    // Reads the shared list back entry by entry through the checked accessor. Entry 0 is the
    // sentinel 0xFFFFFFFF, so an empty graph yields one element and real edge ids start at offset
    // 1.
    static std::vector<unsigned int> combined_list(const RTM_DUAL_GRAPH& g)
    {
        std::vector<unsigned int> out;
        for (unsigned int i = 0; i < g.get_combined_edge_list_size(); ++i)
            out.push_back(g.get_combined_edge_from_offset(i));
        return out;
    }
    // Host 0, then A 1 -> B 2 -> C 3 through e0 and e1.
    static void chain(RTM_DUAL_GRAPH& g)
    {
        // The host comes first so that it gets id 0 and A, B, C get 1, 2, 3; the expected index
        // tables are written for these ids. The edges precede the nodes because create_node takes
        // edge ids that must already be valid.
        g.create_host_node();
        const unsigned int e0 = edge(g, 1);
        const unsigned int e1 = edge(g, 2);
        g.create_node({}, {e0});
        g.create_node({e0}, {e1});
        g.create_node({e1}, {});
        // This needs a host and both ends of each edge. It passes because e0 has source A and
        // destination B, and e1 has source B and destination C.
        g.finalize_edges();
    }
    // The process id keeps test processes running side by side from overwriting each other's
    // dumps. Nothing here deletes the files; the tests that write them remove them at the end.
    std::string temp_base(const std::string& name) const
    {
        return ::testing::TempDir() + "rtm_dual_graph_" + std::to_string(getpid()) + "_" + name;
    }

    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
};

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

TEST_F(RtmDualGraph, FreshGraphIsEmptyWithTheSentinelAndNoHost)
{
    RTM_DUAL_GRAPH g(*m_mgr);
    EXPECT_EQ(g.get_num_nodes(), 0u);
    EXPECT_EQ(g.get_num_edges(), 0u);
    // The sentinel takes up offset 0. No real list can therefore begin there, which leaves the
    // range (0, 0) free to mean an empty list.
    EXPECT_EQ(combined_list(g), std::vector<unsigned int>{0xFFFFFFFFu});
    EXPECT_EQ(g.get_drix_slot_id_to_rdg_edge_size(), static_cast<unsigned int>(NUM_NODES));
    EXPECT_FALSE(g.has_host_node());
    // A missing host is an internal error here, not an invalid id handed back, so a caller that is
    // unsure has to ask has_host_node() first. The expected text is the failed condition itself.
    EXPECT_EQ(internal_error_text([&] { g.get_host_node_id(); }), "m_host_node_id != RDG_INVALID_NODE_ID");
    EXPECT_EQ(internal_error_text([&] { g.finalize_edges(); }), "m_host_node_id != RDG_INVALID_NODE_ID");
    // A dual graph without host cannot give a solution its host.
    EXPECT_EQ(internal_error_text([&] { RTM_RETIMING_SOLUTION s(&g); }), "m_host_node_id != RDG_INVALID_NODE_ID");
}

TEST_F(RtmDualGraph, NodesClaimTheirEdgesAndShareTheCombinedList)
{
    RTM_DUAL_GRAPH g(*m_mgr);
    const RDG_NODE& host = g.create_host_node();
    EXPECT_EQ(host.get_id(), 0u);
    EXPECT_TRUE(host.in_edges_empty() && host.out_edges_empty());
    // Both host lists are empty and use the range (0, 0). They add nothing to the combined list,
    // whose size therefore stays at 1.
    EXPECT_EQ(host.in_begin(), 0u);
    EXPECT_EQ(host.out_end(), 0u);
    EXPECT_EQ(g.get_combined_edge_list_size(), 1u);

    const unsigned int e0 = edge(g, 4, 1, 2, 0);
    const unsigned int e1 = edge(g, 7);
    EXPECT_EQ(e0, 0u);
    EXPECT_EQ(e1, 1u);
    // The incoming list claims the destination of an edge and the outgoing list its source. A
    // takes e0 in and e1 out, B the reverse, so the two edges form a cycle: e0 runs from B to A
    // and e1 from A to B.
    const RDG_NODE_ID a = g.create_node({e0}, {e1}).get_id();
    const RDG_NODE_ID b = g.create_node({e1}, {e0}).get_id();
    EXPECT_EQ(g.get_edge(e0).get_src_node_id(), b);
    EXPECT_EQ(g.get_edge(e0).get_dst_node_id(), a);
    EXPECT_EQ(g.get_edge(e1).get_src_node_id(), a);
    EXPECT_EQ(g.get_edge(e1).get_dst_node_id(), b);
    // A's incoming list before A's outgoing list.
    EXPECT_EQ(combined_list(g), (std::vector<unsigned int>{0xFFFFFFFFu, e0, e1, e1, e0}));
    // Offset 0 is the sentinel, so A's incoming list fills offset 1 and its outgoing list offset
    // 2. B's lists follow at offsets 3 and 4.
    EXPECT_EQ(g.get_node(a).in_begin(), 1u);
    EXPECT_EQ(g.get_node(a).out_begin(), 2u);
    EXPECT_TRUE(g.get_node(a).is_re_node());
    EXPECT_EQ(g.get_node(a).get_vlat_flags(), 0u);
    EXPECT_EQ(g.get_edge(e0).get_reg_count(), 1);
    EXPECT_EQ(g.get_edge(e0).get_reg_capacity(), 2);
    EXPECT_EQ(g.find_edge(4), static_cast<int>(e0));
    g.finalize_edges();
    EXPECT_EQ(g.get_host_node_id(), 0u);

    // The packing of a list range: begin low, end high; empty is (0, 0).
    const uint64_t range = g.add_edge_id_list({e1, e0, e1});
    // Five entries are in the list before the call, so three ids occupy offsets 5 to 7. The result
    // is 5 in the low 32 bits and the exclusive end 8 in the high 32 bits; the cast drops the high
    // half.
    EXPECT_EQ(static_cast<unsigned int>(range), 5u);
    EXPECT_EQ(static_cast<unsigned int>(range >> 32), 8u);
    EXPECT_EQ(g.add_edge_id_list({}), 0u);

    // clear() gives back the constructed state.
    g.clear();
    EXPECT_EQ(g.get_num_nodes(), 0u);
    EXPECT_EQ(g.get_num_edges(), 0u);
    EXPECT_EQ(combined_list(g), std::vector<unsigned int>{0xFFFFFFFFu});
    // Slot 4 had edge e0 before clear(), so the slot table is reset together with the stores.
    EXPECT_EQ(g.find_edge(4), -1);
    EXPECT_FALSE(g.has_host_node());
}

TEST_F(RtmDualGraph, CreateEdgeChecksAndRefusedEdgesLeaveNoTrace)
{
    // One row is one attempt at create_edge. The error field is the text of the check expected to
    // fire first, so the rows also pin the order of the checks.
    struct CASE
    {
        const char* what;
        int slot, count, capacity, min;
        bool valid;
        const char* error;  // empty: accepted
    };
    // The first row must stay first: it gives slot 0 its edge, which the last row then collides
    // with. In "count first" all three numbers are 128, yet the count is reported. Slot -1 fails
    // the same comparison as slot 16, since against an unsigned size it becomes a huge number.
    const CASE cases[] = {
        {"largest numbers", 0, 127, 127, 127, true, ""},
        {"count first", 1, 128, 128, 128, true, "count <= std::numeric_limits<int8_t>::max()"},
        {"capacity", 1, 0, 128, 0, true, "capacity <= std::numeric_limits<int8_t>::max()"},
        {"minimum", 1, 0, 1, 128, true, "min <= std::numeric_limits<int8_t>::max()"},
        {"negative count", 1, -1, 1, 0, true, "count >= 0"},
        {"negative capacity", 1, 0, -1, 0, true, "capacity >= 0"},
        {"negative minimum", 1, 0, 1, -1, true, "min >= 0"},
        {"not valid", 1, 0, 1, 0, false, "params.is_valid()"},
        {"no slot", -1, 0, 1, 0, true, "drix_slot_id < m_drix_slot_id_to_rdg_edge.size()"},
        {"slot beyond the netlist", NUM_NODES, 0, 1, 0, true, "drix_slot_id < m_drix_slot_id_to_rdg_edge.size()"},
        {"second edge of a slot", 0, 0, 1, 0, true,
         "m_drix_slot_id_to_rdg_edge[drix_slot_id] == RTM_DRIX_SLOT::INVALID_SLOT_ID"},
    };
    RTM_DUAL_GRAPH g(*m_mgr);
    for (const CASE& c : cases) {
        PARAMS_FOR_EDGE_CREATION p{c.slot, c.count, c.capacity, c.min, c.valid};
        const unsigned int before = g.get_num_edges();
        EXPECT_EQ(internal_error_text([&] { g.create_edge(p); }), c.error) << c.what;
        // The edge count goes from 0 to 1 in the first row and stays at 1 for the ten refused
        // rows. An empty expected text marks the accepted one.
        EXPECT_EQ(g.get_num_edges(), before + (*c.error == '\0' ? 1u : 0u)) << c.what;
    }
    // The first edge of slot 0 keeps it; slot 1 stayed free.
    EXPECT_EQ(g.find_edge(0), 0);
    // Seven refused rows named slot 1. It has no edge afterwards, so a refused call does not write
    // the slot table.
    EXPECT_EQ(g.find_edge(1), -1);
    // 127 is the largest int8_t value, so the limits in the table are inclusive and the number
    // comes back unchanged.
    EXPECT_EQ(g.get_edge(0u).get_reg_min(), 127);
    // Default-constructed parameters are not valid; a caller has to set the flag as well as the
    // numbers.
    EXPECT_EQ(internal_error_text([&] {
                  PARAMS_FOR_EDGE_CREATION p;
                  g.create_edge(p);
              }),
              "params.is_valid()");
}

TEST_F(RtmDualGraph, CreateNodeChecksClaimsBeforeChangingAnything)
{
    RTM_DUAL_GRAPH g(*m_mgr);
    g.create_host_node();
    const unsigned int e0 = edge(g, 0);
    const unsigned int e1 = edge(g, 1);
    // A self-loop, with a repeated id: accepted.
    const RDG_NODE_ID a = g.create_node({e0, e0}, {e0}).get_id();
    // The second e0 in the incoming list finds the destination already equal to this node's id,
    // which the claim check permits. Repeats within one node are therefore harmless, while a
    // second node claiming the same end is refused.
    EXPECT_EQ(g.get_edge(e0).get_src_node_id(), a);
    EXPECT_TRUE(g.get_edge(e0).is_self_loop());

    const unsigned int nodes = g.get_num_nodes();
    const unsigned int list = g.get_combined_edge_list_size();
    // The free edge e1 stands before the taken e0 on purpose. Had e1 been claimed while the list
    // was still being checked, the failure at e0 would leave e1 with the id of a node that was not
    // created.
    EXPECT_EQ(internal_error_text([&] {
                  g.create_node({e1, e0}, {});
              }),
              "m_dst_id == RDG_INVALID_NODE_ID || m_dst_id == node_id");
    EXPECT_EQ(internal_error_text([&] { g.create_node({e1}, {e0}); }),
              "m_src_id == RDG_INVALID_NODE_ID || m_src_id == node_id");
    // Edge ids 0 and 1 exist, so 7 is invalid. The bad id is in the outgoing list, which shows
    // that both lists are checked before e1 gets its destination.
    EXPECT_EQ(internal_error_text([&] { g.create_node({e1}, {7}); }), "is_valid_edge_id(edge_id)");
    // Nothing of the refused nodes remains: e1 is still unclaimed.
    EXPECT_EQ(g.get_num_nodes(), nodes);
    EXPECT_EQ(g.get_combined_edge_list_size(), list);
    EXPECT_EQ(g.get_edge(e1).get_dst_node_id(), RDG_INVALID_NODE_ID);

    // e1 has no source yet: the closing check refuses the graph.
    g.create_node({e1}, {});
    EXPECT_EQ(internal_error_text([&] { g.finalize_edges(); }),
              "edge.get_src_node_id() != RDG_INVALID_NODE_ID && edge.get_dst_node_id() != RDG_INVALID_NODE_ID");
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

TEST_F(RtmDualGraph, LookupsBeyondTheStoresAreCheckedAndSlotsBeyondHaveNoEdge)
{
    RTM_DUAL_GRAPH g(*m_mgr);
    chain(g);
    // Netlist edits add node ids beyond the slot array: no edge there.
    for (int slot : {-1, -7, NUM_NODES, NUM_NODES + 1000}) EXPECT_EQ(g.find_edge(slot), -1) << slot;
    EXPECT_EQ(g.find_edge(RTM_DRIX_SLOT()), -1);
    // The chain has nodes 0 to 3 and edges 0 and 1, so 4 and 2 are the first ids past the end of
    // each store.
    EXPECT_EQ(internal_error_text([&] { g.get_node(4); }), "node_id < static_cast<RDG_NODE_ID>(m_nodes.size())");
    EXPECT_EQ(internal_error_text([&] { g.get_edge(2u); }), "is_valid_edge_id(edge_id)");
    EXPECT_EQ(internal_error_text([&] { g.get_combined_edge_from_offset(g.get_combined_edge_list_size()); }),
              "offset < m_edge_id_list.size()");

    // A node that is not a keeper site has no edge; a null handle is refused.
    const RNL_NODE_P plain(m_tdb.get_node(1));
    // In the chain slot 1 does own an edge, e0. The result -1 for host node 1 therefore comes from
    // its not being a keeper site, not from an empty slot.
    EXPECT_EQ(g.find_edge(plain), -1);
    EXPECT_EQ(g.get_edge(plain), nullptr);
    EXPECT_EQ(internal_error_text([&] { g.find_edge(RNL_NODE_P()); }), "rnl_node != nullptr");
    EXPECT_EQ(internal_error_text([&] { g.get_edge(RNL_NODE_P()); }), "rnl_node != nullptr");
}

TEST_F(RtmDualGraph, NodeMapIsRangeChecked)
{
    // The map gets 3 entries although the netlist has 16 nodes. The range checks follow the map's
    // own size, so node 5 is refused further down despite being a real node.
    NODE_TO_RDG_NODE_ID map(3, &m_view);
    EXPECT_EQ(map.get_id(2), RDG_INVALID_NODE_ID);
    // The handle and integer overloads share one table: the value is set through the handle of
    // node 1 and read back through the integer 1.
    map.set_id(RNL_NODE_P(m_tdb.get_node(1)), 5);
    EXPECT_EQ(map.get_id(1), 5u);
    EXPECT_EQ(map.get_rnl_netlist(), &m_view);
    for (int id : {-1, 3}) {
        EXPECT_EQ(internal_error_text([&] { map.get_id(id); }),
                  "node_id >= 0 && static_cast<unsigned int>(node_id) < m_ids.size()")
            << id;
        EXPECT_EQ(internal_error_text([&] { map.set_id(id, 0); }),
                  "node_id >= 0 && static_cast<unsigned int>(node_id) < m_ids.size()")
            << id;
    }
    EXPECT_FALSE(internal_error_text([&] { map.get_id(RNL_NODE_P(m_tdb.get_node(5))); }).empty());
    map.reset();
    EXPECT_EQ(map.get_id(1), RDG_INVALID_NODE_ID);
}

// A routing-element register site is a keeper slot: lookups by node handle
// and the keeper in the dumps go through the slot manager.
TEST_F(RtmDualGraph, KeeperSitesFindTheEdgeOfTheirSlot)
{
    const unsigned int gid = m_device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, true);
    TDB_NODE* site = m_tdb.create_node("re_site", 0);
    // The site has to exist and carry its routing-element id before the slot manager is
    // initialized, as the assertion below needs it classified as a keeper. The graph is
    // constructed after that.
    m_tdb.register_node_with_re_gid(site, gid);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    m_mgr->initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);
    const RNL_NODE_P keeper(site);
    ASSERT_TRUE(m_mgr->is_node_keeper_site(keeper));

    RTM_DUAL_GRAPH g(*m_mgr);
    g.create_host_node();
    const int slot = m_mgr->get_id_from_keeper_site(keeper);
    const unsigned int e = edge(g, slot, 1, 1, 0);
    // This second edge closes a cycle between the two nodes, which gives both edges a source and a
    // destination. The keeper edge then runs from node 2 to node 1, as the dump line expects.
    const unsigned int loose = edge(g, 3);
    g.create_node({e}, {loose});
    g.create_node({loose}, {e});
    EXPECT_EQ(g.find_edge(keeper), static_cast<int>(e));
    EXPECT_EQ(g.get_edge(keeper), &g.get_edge(e));
    EXPECT_EQ(g.get_edge(e).get_keeper_node(*m_mgr), keeper);

    const std::string base = temp_base("keeper");
    FIO_PATH path(base);
    ASSERT_TRUE(g.dump(path, nullptr, nullptr));
    const std::string text = read_text_file(base + ".rdgdmp");
    const std::string slot_text = m_mgr->get_slot_from_slot_id(slot).get_detailed_string(*m_mgr);
    EXPECT_NE(text.find("      2 --> 1 id(0) count/min/cap(1, 0, 1) tdb_node(id:" + std::to_string(site->get_id()) +
                        ", name:\"" + slot_text + "\")\n"),
              std::string::npos)
        << text;
    std::remove((base + ".rdgdmp").c_str());
}

// ---------------------------------------------------------------------------
// Topological order
// ---------------------------------------------------------------------------

TEST_F(RtmDualGraph, TopologicalNumberingInBothDirections)
{
    SCOPED_OPTION sort(RTM_CFG::RTM_DO_TOP_SORT, true);
    struct CASE
    {
        bool upwards;
        std::vector<unsigned int> index_of;  // by node id: host, A, B, C
    };
    // With true the host is 0 and indexes rise from the sink: C 1, B 2, A 3. With false each index
    // i becomes 3 - i, giving A 0, B 1, C 2 and host 3.
    for (const CASE& c : {CASE{true, {0, 3, 2, 1}}, CASE{false, {3, 0, 1, 2}}}) {
        SCOPED_OPTION reverse(RTM_CFG::RTM_REVERSE_TOP_SORT, c.upwards);
        RTM_DUAL_GRAPH g(*m_mgr);
        chain(g);
        msg_clear_records();
        g.topologic_sort();
        EXPECT_TRUE(rtm_logged("Doing topologic sort"));
        for (unsigned int n = 0; n < 4; ++n) {
            // The two tables must be inverses of each other, so both directions are checked for
            // all four nodes. For example, with true node 3 has index 1 and index 1 leads back to
            // node 3.
            EXPECT_EQ(g.rdg_node_id_to_top_sort_index(n), c.index_of[n]) << c.upwards << " node " << n;
            EXPECT_EQ(g.top_sort_index_to_rdg_node_id(c.index_of[n]), n) << c.upwards << " node " << n;
        }
        EXPECT_EQ(internal_error_text([&] { g.top_sort_index_to_rdg_node_id(4); }),
                  "index < m_top_sort_index_to_rdg_node_id.size()");
        EXPECT_EQ(internal_error_text([&] { g.rdg_node_id_to_top_sort_index(4); }),
                  "node_id < m_rdg_node_id_to_top_sort_index.size()");
    }

    // A cycle A <-> B: the search from A numbers B first. A host-only graph
    // gives the host index 0 either way.
    for (bool upwards : {true, false}) {
        SCOPED_OPTION reverse(RTM_CFG::RTM_REVERSE_TOP_SORT, upwards);
        RTM_DUAL_GRAPH g(*m_mgr);
        g.create_host_node();
        const unsigned int e0 = edge(g, 0);
        const unsigned int e1 = edge(g, 1);
        g.create_node({e1}, {e0});
        g.create_node({e0}, {e1});
        g.topologic_sort();
        // Counting upwards gives host 0, B 1, A 2. Mirroring with 2 - i gives A 0, B 1, host 2, so
        // B stays at 1 in both runs and A alone tells them apart.
        EXPECT_EQ(g.rdg_node_id_to_top_sort_index(2), 1u);
        EXPECT_EQ(g.rdg_node_id_to_top_sort_index(1), upwards ? 2u : 0u);

        RTM_DUAL_GRAPH host_only(*m_mgr);
        host_only.create_host_node();
        host_only.topologic_sort();
        EXPECT_EQ(host_only.rdg_node_id_to_top_sort_index(0), 0u);
    }
}

TEST_F(RtmDualGraph, TopologicalNumberingOffIsTheIdentity)
{
    RTM_DUAL_GRAPH g(*m_mgr);
    chain(g);
    g.topologic_sort();
    EXPECT_TRUE(rtm_logged("Skipping topologic sort"));
    EXPECT_FALSE(rtm_logged("Doing topologic sort"));
    // 1000 lies far beyond the four nodes. With sorting off the index is passed straight through
    // without a range check, unlike the sorted case, where 4 is already an internal error.
    for (unsigned int i : {0u, 3u, 1000u}) {
        EXPECT_EQ(g.top_sort_index_to_rdg_node_id(i), i);
        EXPECT_EQ(g.rdg_node_id_to_top_sort_index(i), i);
    }
}

// ---------------------------------------------------------------------------
// Dump files
// ---------------------------------------------------------------------------

TEST_F(RtmDualGraph, DumpFilesWithAndWithoutSolution)
{
    RTM_DUAL_GRAPH g(*m_mgr);
    g.create_host_node();
    const unsigned int e0 = edge(g, 3, 1, 2, 0);
    const unsigned int e1 = edge(g, 5, 0, 1, 0);
    // The reference to this node is used up before the next create_node call, so the test does not
    // depend on it surviving a further insertion.
    RDG_NODE& a = g.create_node({e1}, {e0});
    a.set_variable_latency_type(IN_VLAT);
    a.set_variable_latency_type(RAM_WRITE_VLAT);
    RDG_NODE& b = g.create_node({e0}, {e1});
    b.set_re_node(false);
    g.finalize_edges();

    // The solution takes its host from the graph, so the host node must have been created before
    // this line. The host's own value is left alone and is dumped as r(0).
    RTM_RETIMING_SOLUTION solution(&g);
    solution.set_r(1, 2);
    solution.set_r(2, -1);
    // Node 2 and the slot of e1 are don't-touch.
    RTM_DONT_TOUCH_MGR dont_touch(nullptr, nullptr, nullptr, *m_mgr, nullptr, false, false, false);
    // The two calls take different ids: 2 is a dual-graph node, 5 is the slot of e1. In the dump
    // the first marks the node line and the second marks the edge lines.
    dont_touch.add_failed_ea(2);
    dont_touch.add_architectural(5);
    ASSERT_TRUE(dont_touch.is_dont_touch(5));

    const std::string edges_a = "   incoming edges:\n"
                                "      2 --> 1 id(1) count/min/cap(0, 0, 1) tdb_node(id:-1, name:\"??? [UNKNOWN]\")\n"
                                "   outgoing edges:\n"
                                "      1 --> 2 id(0) count/min/cap(1, 0, 2) tdb_node(id:-1, name:\"??? [UNKNOWN]\")\n";
    const std::string edges_b = "   incoming edges:\n"
                                "      1 --> 2 id(0) count/min/cap(1, 0, 2) tdb_node(id:-1, name:\"??? [UNKNOWN]\")\n"
                                "   outgoing edges:\n"
                                "      2 --> 1 id(1) count/min/cap(0, 0, 1) tdb_node(id:-1, name:\"??? [UNKNOWN]\")\n";
    const std::string host = "   incoming edges:\n   outgoing edges:\n";

    const std::string base = temp_base("graph");
    // A file left by an earlier process with the same id would defeat the later check that no
    // .rdgdot is written.
    std::remove((base + ".rdgdot").c_str());
    {
        FIO_PATH path(base);
        msg_clear_records();
        ASSERT_TRUE(g.dump(path, &solution, &dont_touch));
        EXPECT_TRUE(rtm_logged("Dumping RTM_DUAL_GRAPH to " + FIO_PATH(base + ".rdgdmp").fullpath()));
        std::string dt_a = edges_a, dt_b = edges_b;
        // The search text " id(1) count" is 12 characters long, and e1 occurs once in each block,
        // so a single replacement per block puts in the DT mark.
        for (std::string* t : {&dt_a, &dt_b}) t->replace(t->find(" id(1) count"), 12, " id(1) DT count");
        EXPECT_EQ(read_text_file(base + ".rdgdmp"), "Node: id(0) RE_NODE r(0)\n" + host +
                                                        "Node: id(1) IN_VLAT RAM_WRITE_VLAT RE_NODE r(2)\n" + dt_a +
                                                        "Node: id(2) DT r(-1)\n" + dt_b);
        EXPECT_FALSE(l_exists(base + ".rdgdot"));
        // dump() changes the caller's path to the name of the last file it wrote. That is why the
        // next block starts from a fresh FIO_PATH.
        EXPECT_EQ(path.get_string(), base + ".rdgdmp");
    }
    {
        SCOPED_OPTION dot(RTM_CFG::RTM_DUMP_GRAPHS_IN_DOT_FORMAT, true);
        FIO_PATH path(base);
        ASSERT_TRUE(g.dump(path, nullptr, nullptr));
        // Without a solution and a don't-touch manager the r() values and DT marks vanish, while
        // the flags stored in the nodes themselves remain.
        EXPECT_EQ(read_text_file(base + ".rdgdmp"), "Node: id(0) RE_NODE\n" + host +
                                                        "Node: id(1) IN_VLAT RAM_WRITE_VLAT RE_NODE\n" + edges_a +
                                                        "Node: id(2)\n" + edges_b);
        // Here an edge appears once, below its source node. The label 0,-1 (1/2) reads as edge 0,
        // no host node, 1 register of capacity 2; the minimum is not shown.
        EXPECT_EQ(read_text_file(base + ".rdgdot"),
                  "digraph drc {\n"
                  "    size=\"7.5,10\"\n"
                  "    fontsize=30\n"
                  "    center=true\n"
                  "    comment [shape=box,label=\"edge label: edge_id, tdb_node_id, (reg count/reg capacity)\"]\n"
                  "\n"
                  "    \"0\"\n"
                  "    \"1\"\n"
                  "    \"1\" -> \"2\" [label=\"0,-1 (1/2)\"]\n"
                  "    \"2\"\n"
                  "    \"2\" -> \"1\" [label=\"1,-1 (0/1)\"]\n"
                  "}\n");
        EXPECT_EQ(path.get_string(), base + ".rdgdot");
    }
    std::remove((base + ".rdgdmp").c_str());
    std::remove((base + ".rdgdot").c_str());

    // A file that cannot be opened: logged, false, nothing else.
    const std::string missing = ::testing::TempDir() + "no_such_dir_" + std::to_string(getpid()) + "/dual_graph";
    // The directory does not exist and dump() does not create it, so opening the first file, the
    // .rdgdmp, already fails.
    FIO_PATH bad(missing);
    msg_clear_records();
    EXPECT_FALSE(g.dump(bad, nullptr, nullptr));
    EXPECT_TRUE(rtm_logged("Open failed: " + FIO_PATH(missing + ".rdgdmp").fullpath()));
}

}  // namespace
