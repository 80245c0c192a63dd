// The constraint graph: per-node index, insertion and de-duplication rules,
// removal, weight re-basing, Skyhop records and dumps.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/fio/fio_path.h"
#include "host/tdb/tdb_netlist.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

// The edge ids of one node's list in one index, in iteration order.
std::vector<uint32_t> l_src_ids(const RTM_CONSTRAINT_GRAPH& g, uint32_t node)
{
    // The ids are gathered through the graph's own iterator, so the result shows what a walk of
    // the node shows: records typed as disabled are left out. The order is newest first for a
    // plain list and the inner hash's order once the node is hashed.
    std::vector<uint32_t> ids;
    for (auto it = g.begin_src_edges(node); it != g.end_src_edges(node); ++it) ids.push_back((*it)->get_id());
    return ids;
}

// A graph without a dual graph, sized for NUM_NODES nodes; runs in a
// temporary directory so that dump files stay out of the tree.
class RtmConstraintGraph : public ::testing::Test
{
protected:
    // The index is sized once in the constructor, so node ids used with m_graph have to stay below
    // 80. The largest one the tests look up is 72.
    static constexpr uint32_t NUM_NODES = 80;

    // Messages and counters are shared state outside the graph. They are cleared here so that a
    // test can compare INT_STATS with exact numbers and search the log without seeing what an
    // earlier test left. The nodes are sized last, but before a test body adds its first edge.
    RtmConstraintGraph()
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        RTM_STATS::reset_stats();
        m_graph.set_num_nodes(NUM_NODES);
    }

    // Gives back the edge that now stands for the constraint. If the same ends, kind and weight
    // are already in the graph, that is the older edge and not a new one, so tests that need a
    // second edge between two nodes pass another weight. The default edge1 prints as 4294967295 in
    // the dumps.
    RBF_EDGE* basic(uint32_t src, uint32_t dst, int weight = 0, uint32_t edge1 = 0xFFFFFFFF)
    {
        RBF_EDGE* out = nullptr;
        m_graph.add_non_timing_constraint_edge(src, dst, weight, RBF_EDGE::BASIC, edge1, 0xFFFFFFFF, &out, {});
        return out;
    }
    // Weight -1 and transfer 0 are fixed, so repeated calls with the same ends meet the same
    // constraint and exercise the merge rules. The result is true when an edge was added, replaced
    // or tightened, and false when the call changed nothing. Slacks compete as the ratio slack /
    // rel.
    bool setup(uint32_t src, uint32_t dst, RBF_EDGE::EDGE_TYPE type, int slack, int rel, RBF_EDGE** out = nullptr,
               uint32_t edge1 = 1, uint32_t edge2 = 2)
    {
        return m_graph.add_setup_constraint_edge(src, dst, -1, type, edge1, edge2, out, RTM_SLACK(slack, rel), 0, {});
    }

    RTM_CONSTRAINT_GRAPH m_graph;
};

// A host netlist of plain nodes, its slot manager and a dual graph of the
// host node 0 and nodes 1 .. num_nodes-1 with the given edges
// (rtm_test_fill_dual_graph).
struct DUAL_FIXTURE : RTM_TEST_HOST_NETLIST
{
    // The initialiser of m_mgr runs init(), which already writes to the netlist held by the base
    // class; this works because bases are constructed before members. One host node is made per
    // graph node and per edge, so 10 nodes with 8 edges give n0 to n17.
    DUAL_FIXTURE(unsigned int num_nodes, const std::vector<RTM_TEST_EDGE>& edges)
        : RTM_TEST_HOST_NETLIST(false),
          m_mgr(init(num_nodes + edges.size())),
          m_graph(*m_mgr)
    {
        rtm_test_fill_dual_graph(m_graph, num_nodes, edges);
    }
    std::unique_ptr<RTM_DRIX_SLOT_MGR> init(size_t num_tdb_nodes)
    {
        // The nodes are created first, so the manager is built over a netlist that already holds
        // them.
        for (size_t i = 0; i < num_tdb_nodes; ++i) m_tdb.create_node("n" + std::to_string(i), 0);
        return std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
    }

    // Must stay declared before m_graph: members are constructed in declaration order, and the
    // graph's constructor dereferences this pointer. Destruction runs the other way, so the graph
    // goes before the manager it refers to.
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    RTM_DUAL_GRAPH m_graph;
};

// Runs a test body in a fresh temporary directory.
class SCOPED_TEMP_DIR
{
public:
    SCOPED_TEMP_DIR()
    {
        char buf[4096];
        m_old = getcwd(buf, sizeof buf) != nullptr ? buf : ".";
        std::string templ = ::testing::TempDir() + "rtm_cg_XXXXXX";
        // mkdtemp writes the generated name over the XXXXXX in place, so it needs a writable,
        // null-terminated buffer and not the string's constant data.
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        m_dir = mkdtemp(name.data());
        EXPECT_EQ(chdir(m_dir.c_str()), 0);
    }
    // The process leaves the directory before it is deleted, so that later tests do not run in a
    // working directory that no longer exists. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    ~SCOPED_TEMP_DIR()
    {
        EXPECT_EQ(chdir(m_old.c_str()), 0);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

private:
    std::string m_old;
    std::string m_dir;
};

}  // namespace

// ---------------------------------------------------------------------------
// Per-node index
// ---------------------------------------------------------------------------

TEST_F(RtmConstraintGraph, PlainListSwitchesToHashAfterThreshold)
{
    // The counts below are written for a threshold of 25: with it, 26 edges still form a plain
    // list and the 27th switches the node. Another default would make the numbers in this test
    // meaningless, so it stops here.
    ASSERT_EQ(RTM_CFG::RTM_EDGE_HASH_TABLE_THRESHOLD.m_value, 25);
    const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES& index = m_graph.src_edges();
    std::vector<uint32_t> ids;
    for (uint32_t dst = 1; dst <= 26; ++dst) ids.push_back(basic(0, dst)->get_id());
    EXPECT_FALSE(index.is_hashed(0));
    EXPECT_EQ(index.get_plain_list(0).m_count, 26u);
    // A plain list iterates newest first.
    EXPECT_EQ(l_src_ids(m_graph, 0), std::vector<uint32_t>(ids.rbegin(), ids.rend()));

    // The 27th edge (and a second one to an old destination) switch the node.
    RBF_EDGE* e27 = basic(0, 27);
    // Weight 1 makes this a constraint of its own next to the weight 0 edge to node 5. Both land
    // in the sub-list for node 5, which then counts two edges with the newer one at its head.
    RBF_EDGE* again = basic(0, 5, 1);
    EXPECT_TRUE(index.is_hashed(0));
    // Switching moves the edges over to the sub-lists and leaves the plain list empty, with no
    // head and a count of 0, so no edge is reachable by both routes.
    EXPECT_EQ(index.get_plain_list(0).m_first, 0xFFFFFFFFu);
    EXPECT_EQ(index.get_plain_list(0).m_count, 0u);
    EXPECT_EQ(index.find_edge_list(0, 27).m_first, e27->get_id());
    EXPECT_EQ(index.find_edge_list(0, 5).m_first, again->get_id());
    EXPECT_EQ(index.find_edge_list(0, 5).m_count, 2u);
    for (uint32_t dst = 1; dst <= 26; ++dst)
        EXPECT_NE(m_graph.find_edge(0, dst, RBF_EDGE::BASIC, 0, -1), nullptr) << dst;
    EXPECT_EQ(m_graph.find_edge(0, 40, RBF_EDGE::BASIC, 0, -1), nullptr);
    // Direction matters: the graph holds 0 -> 1, and asking for 1 -> 0 finds nothing.
    EXPECT_EQ(m_graph.find_edge(1, 0, RBF_EDGE::BASIC, 0, -1), nullptr);

    // Iteration follows the inner hash, each sub-list from its head.
    std::vector<uint32_t> expected;
    // The hash's order is not fixed by the test, so the expected sequence is read from the same
    // hash. Following get_next_src inside a sub-list gives 26 first edges, the 27th and the second
    // edge to node 5, 28 in total.
    for (const auto& entry : *index.get_inner_hash(0))
        for (uint32_t id = entry.second.m_first; id != 0xFFFFFFFF; id = m_graph.get_edge(id).get_next_src())
            expected.push_back(id);
    EXPECT_EQ(expected.size(), 28u);
    EXPECT_EQ(l_src_ids(m_graph, 0), expected);

    // A lookup never inserts into the inner hash.
    const unsigned int size_before = index.get_inner_hash(0)->size();
    EXPECT_TRUE(index.find_edge_list(0, 70).empty());
    EXPECT_EQ(index.get_inner_hash(0)->size(), size_before);
}

TEST_F(RtmConstraintGraph, ListsWithoutEdgesAreNeverShared)
{
    // The graph is not const: its index may be written.
    auto& index = const_cast<RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES&>(m_graph.src_edges());
    // 27 edges push node 0 over the threshold, the single edge below leaves node 1 plain, and node
    // 5 stays without edges. The three nodes cover the three cases a lookup can meet.
    for (uint32_t dst = 1; dst <= 27; ++dst) basic(0, dst);
    ASSERT_TRUE(index.is_hashed(0));
    basic(1, 2);

    // Lookups of missing lists are empty and cannot be written through.
    static_assert(std::is_const<std::remove_reference_t<decltype(index.find_edge_list(0, 0))>>::value,
                  "a lookup is a const view");
    EXPECT_TRUE(index.find_edge_list(0, 70).empty());
    EXPECT_TRUE(index.find_edge_list(0, 71).empty());

    // Without create, a hashed node gives a sub-list of its own, a plain
    // node its plain list; neither is switched, and writing through one
    // list leaves every other lookup as it was.
    RBF_EDGE_LIST& hashed = index.get_edge_list(0, 70, false);
    EXPECT_TRUE(hashed.empty());
    EXPECT_EQ(&hashed, &index.find_edge_list(0, 70));
    // Asking for node 71 gives a second sub-list in the same inner hash. The reference to the list
    // for node 70 is still used further down, so it has to survive this call.
    EXPECT_NE(&hashed, &index.get_edge_list(0, 71, false));
    RBF_EDGE_LIST& plain = index.get_edge_list(1, 9, false);
    EXPECT_EQ(&plain, &index.get_plain_list(1));
    EXPECT_FALSE(index.is_hashed(1));
    EXPECT_TRUE(index.get_edge_list(5, 6, false).empty());
    EXPECT_FALSE(index.is_hashed(5));

    // The count alone is changed, with no edge linked, as a mark. If missing lists shared one
    // empty object, the 7 would show up under 71, 72 or node 5 as well; it is seen under 70 alone.
    hashed.m_count = 7;
    EXPECT_TRUE(index.find_edge_list(0, 71).empty());
    EXPECT_TRUE(index.find_edge_list(0, 72).empty());
    EXPECT_TRUE(index.find_edge_list(5, 6).empty());
    EXPECT_EQ(index.find_edge_list(0, 70).m_count, 7u);
    // Puts the count back in step with the empty chain before find_edge is run on this list.
    hashed.m_count = 0;
    EXPECT_EQ(m_graph.find_edge(0, 70, RBF_EDGE::BASIC, 0, -1), nullptr);
    EXPECT_NE(m_graph.find_edge(0, 27, RBF_EDGE::BASIC, 0, -1), nullptr);
}

TEST_F(RtmConstraintGraph, ZeroThresholdHashesFromTheFirstEdge)
{
    SCOPED_OPTION<RTM_CFG_INT, int> threshold(RTM_CFG::RTM_EDGE_HASH_TABLE_THRESHOLD, 0);
    // One insertion fills two indexes: node 3 is the key in the source index and node 4 in the
    // destination index. With a threshold of 0 both are hashed at once, with no plain stage
    // before.
    RBF_EDGE* e = basic(3, 4);
    EXPECT_TRUE(m_graph.src_edges().is_hashed(3));
    EXPECT_TRUE(m_graph.dst_edges().is_hashed(4));
    EXPECT_EQ(m_graph.src_edges().find_edge_list(3, 4).m_first, e->get_id());
    EXPECT_EQ(l_src_ids(m_graph, 3), std::vector<uint32_t>({e->get_id()}));
    EXPECT_EQ(m_graph.find_edge(3, 5, RBF_EDGE::BASIC, 0, -1), nullptr);
}

TEST_F(RtmConstraintGraph, AdvancingAfterInnerHashGrewIsAnInternalError)
{
    // An inner hash is needed from the start, because the check under test compares bucket counts
    // and a plain list has none.
    SCOPED_OPTION<RTM_CFG_INT, int> threshold(RTM_CFG::RTM_EDGE_HASH_TABLE_THRESHOLD, 0);
    basic(0, 1);
    basic(0, 2);
    // The iterator remembers the bucket count of the inner hash at this point.
    auto it = m_graph.begin_src_edges(0);
    // 61 buckets hold 48 entries; the 49th other end grows the hash.
    for (uint32_t dst = 3; dst < 60; ++dst) basic(0, dst);
    // The loop brought node 0 to 59 destinations, past the 48 that 61 buckets hold, so the
    // remembered count no longer fits and the step is refused. A maintainer must therefore not add
    // edges to a node while walking its list. internal_error_text gives the text of the failed
    // condition.
    EXPECT_EQ(internal_error_text([&] { ++it; }), "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())");
}

TEST_F(RtmConstraintGraph, RemoveEdgeAndHistograms)
{
    RBF_EDGE* only = basic(1, 2);
    // A second index over the same graph lets add_edge and remove_edge be called directly, apart
    // from the calls the graph makes on its own two indexes.
    RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES index(NUM_NODES, false, m_graph);
    index.add_edge(1, 2, only);
    index.remove_edge(only);
    EXPECT_TRUE(index.get_plain_list(1).empty());
    EXPECT_EQ(index.get_plain_list(1).m_count, 0u);
    // Removing an edge searches the list it should be on, and reaching the end is an error and not
    // a silent success. Callers must remove an edge from an index once.
    EXPECT_EQ(internal_error_text([&] { index.remove_edge(only); }), "it != edges->end()");
    EXPECT_EQ(internal_error_text([&] { index.add_edge(1, 2, nullptr); }), "edge != nullptr");
    // On another edge's list but not linked there.
    RBF_EDGE* other = basic(1, 3);
    index.add_edge(1, 3, other);
    // Weight 7 keeps this from being merged into the edge above. The graph links it in its own
    // index, but it was not added to the local one, where node 1's list holds just the other edge,
    // so the search runs off the end.
    RBF_EDGE* stray = basic(1, 3, 7);
    EXPECT_EQ(internal_error_text([&] { index.remove_edge(stray); }), "it != edges->end()");

    // Lists of lengths 0, 1, 2, 3 and 4 fall into the buckets 0, 1, 2, 2, 4.
    RTM_CONSTRAINT_GRAPH g;
    // Node n gets n edges to node 0, with weights 0 to n-1. Without differing weights they would
    // be merged into one edge and the list lengths would not come out as wanted.
    g.set_num_nodes(5);
    for (uint32_t node = 1; node < 5; ++node)
        for (uint32_t k = 0; k < node; ++k)
            g.add_non_timing_constraint_edge(node, 0, static_cast<int>(k), RBF_EDGE::BASIC, 0, 0, nullptr, {});
    // The positions stand for lengths 0, 1, 2 to 3 and from 4 on, which is why the dump below
    // labels the fourth entry with 4. Node 0 has no outgoing edge and gives the first 1; nodes 2
    // and 3 share the third entry.
    EXPECT_EQ(g.src_edges().vector_histogram(), std::vector<unsigned long>({1, 1, 2, 1}));
    msg_clear_records();
    g.src_edges().dump_stats();
    EXPECT_EQ(rtm_channel_lines(), std::vector<std::string>({"Vector histogram:", "    0: 1", "    1: 1", "    2: 2",
                                                             "    4: 1", "Hash histogram:"}));
}

// ---------------------------------------------------------------------------
// Insertion
// ---------------------------------------------------------------------------

TEST_F(RtmConstraintGraph, HeuristicSetupIsReplacedBySetup)
{
    RBF_EDGE* h = nullptr;
    EXPECT_TRUE(setup(1, 2, RBF_EDGE::HEURISTIC_SETUP, -50, 1000, &h));
    RBF_EDGE* out = nullptr;
    EXPECT_TRUE(setup(1, 2, RBF_EDGE::SETUP, -10, 1000, &out));
    // The record is changed in place, so pointers and ids taken while the edge was heuristic stay
    // good. The new slack of -10 wins although -50 is tighter: a setup value replaces a heuristic
    // one whatever their order.
    EXPECT_EQ(out, h);
    EXPECT_EQ(h->get_type(), RBF_EDGE::SETUP);
    EXPECT_EQ(h->get_slack().m_slack, -10);
    EXPECT_EQ(RTM_STATS::INT_STATS[43].load(), 1);
    EXPECT_EQ(RTM_STATS::INT_STATS[50].load(), 1);
    // The default histogram has one bin below 0: h = -50 - (-10) = -40.
    EXPECT_EQ(m_graph.heuristic_error_histogram().m_counts, std::vector<uint32_t>({1, 0}));
    EXPECT_EQ(m_graph.get_num_edges(), 1u);
    // The edge no longer counts as heuristic for its source node 1, so the count that is held
    // against the cap goes back to 0.
    EXPECT_EQ(m_graph.heuristic_setup_counts()[1], 0);
}

TEST_F(RtmConstraintGraph, SetupIsNotReplacedByHeuristic)
{
    RBF_EDGE* s = nullptr;
    EXPECT_TRUE(setup(1, 2, RBF_EDGE::SETUP, -10, 1000, &s));
    RBF_EDGE* out = nullptr;
    EXPECT_FALSE(setup(1, 2, RBF_EDGE::HEURISTIC_SETUP, -50, 1000, &out));
    // The caller gets the existing edge even though the call returned false, so the result value
    // must not be read as a missing edge.
    EXPECT_EQ(out, s);
    EXPECT_EQ(s->get_type(), RBF_EDGE::SETUP);
    EXPECT_EQ(s->get_slack().m_slack, -10);
    EXPECT_EQ(RTM_STATS::INT_STATS[46].load(), 1);

    // A tighter setup edge tightens it, a looser one does not; an equal ratio
    // changes nothing and logs nothing.
    SCOPED_OPTION<RTM_CFG_BOOL, bool> dump(RTM_CFG::RTM_DUMP_UPDATED_TIMING_CONSTRAINTS, true);
    // The comparison is by ratio. -40 / 1000 = -0.04 is below the stored -0.01 and tightens the
    // edge; -80 / 2000 is again -0.04 and leaves it alone; -5 / 1000 = -0.005 is looser and is
    // turned down.
    EXPECT_TRUE(setup(1, 2, RBF_EDGE::SETUP, -40, 1000));
    EXPECT_EQ(s->get_slack().m_slack, -40);
    EXPECT_EQ(RTM_STATS::INT_STATS[41].load(), 1);
    // The tightening above ran with the dump option on and may have logged its update. Clearing
    // here leaves the equal-ratio call as the sole possible source of a line.
    msg_clear_records();
    EXPECT_FALSE(setup(1, 2, RBF_EDGE::SETUP, -80, 2000));
    EXPECT_TRUE(rtm_channel_lines().empty());
    EXPECT_FALSE(setup(1, 2, RBF_EDGE::SETUP, -5, 1000));
    EXPECT_EQ(s->get_slack().m_slack, -40);
    EXPECT_EQ(RTM_STATS::INT_STATS[45].load(), 1);
    EXPECT_EQ(m_graph.get_num_edges(), 1u);
    // Another weight or transfer is another constraint.
    EXPECT_TRUE(m_graph.add_setup_constraint_edge(1, 2, 0, RBF_EDGE::SETUP, 1, 2, nullptr, RTM_SLACK(-5, 1000), 0, {}));
    EXPECT_TRUE(
        m_graph.add_setup_constraint_edge(1, 2, -1, RBF_EDGE::SETUP, 1, 2, nullptr, RTM_SLACK(-5, 1000), 3, {}));
    EXPECT_EQ(m_graph.get_num_edges(), 3u);
}

TEST_F(RtmConstraintGraph, HeuristicCapPerSourceNode)
{
    ASSERT_EQ(RTM_CFG::RTM_MAX_SETUP_HEURISTIC_CONSTRAINTS_PER_NODE.m_value, 100);
    // The transfer i differs from call to call. It is part of what identifies a setup constraint,
    // so the 100 calls between the same two nodes give 100 edges and fill the cap of node 1
    // exactly.
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_TRUE(m_graph.add_setup_constraint_edge(1, 2, -1, RBF_EDGE::HEURISTIC_SETUP, i, 0, nullptr,
                                                      RTM_SLACK(-5, 100), static_cast<int>(i), {}));
    EXPECT_EQ(m_graph.heuristic_setup_counts()[1], 100);
    // Starts out as a non-null value on purpose: the null pointer checked afterwards then proves
    // that the refused call wrote to it, and did not just leave it alone.
    RBF_EDGE* out = reinterpret_cast<RBF_EDGE*>(&out);
    EXPECT_FALSE(m_graph.add_setup_constraint_edge(1, 2, -1, RBF_EDGE::HEURISTIC_SETUP, 0, 0, &out, RTM_SLACK(-5, 100),
                                                   200, {}));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_graph.get_num_edges(), 100u);
    // Another source node has its own count; out may be null.
    EXPECT_TRUE(m_graph.add_setup_constraint_edge(3, 2, -1, RBF_EDGE::HEURISTIC_SETUP, 0, 0, nullptr,
                                                  RTM_SLACK(-5, 100), 200, {}));
    // Turning one heuristic edge into a setup edge frees a place.
    EXPECT_TRUE(m_graph.add_setup_constraint_edge(1, 2, -1, RBF_EDGE::SETUP, 7, 0, nullptr, RTM_SLACK(-5, 100), 7, {}));
    // The setup call above has transfer 7 and meets the heuristic edge with transfer 7, which it
    // converts. That takes node 1 from 100 to 99, so the next heuristic edge, with the unused
    // transfer 201, fits again.
    EXPECT_EQ(m_graph.heuristic_setup_counts()[1], 99);
    EXPECT_TRUE(m_graph.add_setup_constraint_edge(1, 2, -1, RBF_EDGE::HEURISTIC_SETUP, 0, 0, nullptr,
                                                  RTM_SLACK(-5, 100), 201, {}));
}

TEST_F(RtmConstraintGraph, HoldKeepsTheSmallestSlack)
{
    struct CASE
    {
        int first;
        int second;
        int kept;
    };
    // Both orders are run, because the smaller slack has to survive whether it arrives first or
    // second.
    for (const CASE& c : {CASE{30, 20, 20}, CASE{20, 30, 20}}) {
        RTM_CONSTRAINT_GRAPH g;
        g.set_num_nodes(4);
        RBF_EDGE* a = nullptr;
        RBF_EDGE* b = nullptr;
        EXPECT_TRUE(g.add_hold_constraint_edge(1, 2, 0, RBF_EDGE::STATIC_HOLD, 5, 6, &a, c.first, 1));
        // False means that no edge was added, and it comes back even in the first case, where the
        // stored slack drops from 30 to 20. This differs from the setup call, which reports a
        // tightening as true.
        EXPECT_FALSE(g.add_hold_constraint_edge(1, 2, 0, RBF_EDGE::STATIC_HOLD, 8, 9, &b, c.second, 1));
        EXPECT_EQ(a, b);
        EXPECT_EQ(a->get_hold_slack(), c.kept);
        // edge1 travels with the slack that is kept. With 30 then 20 the second call wins and
        // brings its 8; with 20 then 30 the first call's 5 stays.
        EXPECT_EQ(a->get_edge1(), c.kept == c.first ? 5u : 8u);
        EXPECT_EQ(g.get_num_edges(), 1u);
    }
    EXPECT_EQ(
        internal_error_text([&] { m_graph.add_hold_constraint_edge(1, 2, 0, RBF_EDGE::SETUP, 0, 0, nullptr, 0, 0); }),
        "RBF_EDGE::is_hold(type)");
}

TEST_F(RtmConstraintGraph, NonTimingDeduplicatesOnEndsKindAndWeight)
{
    RBF_EDGE* first = basic(1, 2, 0, 10);
    RBF_EDGE* out = nullptr;
    // edge1 is 11 here and 10 in the stored edge, yet the call is a duplicate: edge1 is not part
    // of the key, and the first value is kept.
    EXPECT_FALSE(m_graph.add_non_timing_constraint_edge(1, 2, 0, RBF_EDGE::BASIC, 11, 0xFFFFFFFF, &out, {}));
    EXPECT_EQ(out, first);
    EXPECT_EQ(first->get_edge1(), 10u);
    EXPECT_TRUE(m_graph.add_non_timing_constraint_edge(1, 2, 0, RBF_EDGE::ARCHITECTURAL, 10, 0, nullptr, {}));
    EXPECT_TRUE(m_graph.add_non_timing_constraint_edge(1, 2, 1, RBF_EDGE::BASIC, 10, 0, nullptr, {}));
    EXPECT_EQ(m_graph.get_num_edges(), 3u);
    // The caller passes no slack and no transfer for a non-timing edge, so these values are set by
    // the insertion itself.
    EXPECT_EQ(first->get_raw_slack(), -2147483647);
    EXPECT_EQ(first->get_relationship(), 1u);
    EXPECT_TRUE(first->is_all_clock_transfers());
    // Four insertions were tried and one was a duplicate, so the counter stands at 3.
    EXPECT_EQ(RTM_STATS::INT_STATS[22].load(), 3);

    EXPECT_EQ(internal_error_text(
                  [&] { m_graph.add_non_timing_constraint_edge(1, 2, 0, RBF_EDGE::DYNAMIC_HOLD, 0, 0, nullptr, {}); }),
              "! RBF_EDGE::is_setup(type) && ! RBF_EDGE::is_hold(type)");
    // 40000 is above SHRT_MAX, which is 32767. The weight is rejected at insertion and is not
    // narrowed.
    EXPECT_EQ(internal_error_text(
                  [&] { m_graph.add_non_timing_constraint_edge(1, 2, 40000, RBF_EDGE::BASIC, 0, 0, nullptr, {}); }),
              "weight <= SHRT_MAX");
    // The flag is global. The error text is stored and the flag is reset before the comparison, so
    // the tests that follow run in single-threaded mode again.
    RTM_FLOW_STATE::set_multi_threaded(true);
    const std::string error = internal_error_text(
        [&] { m_graph.add_non_timing_constraint_wrapper(1, 2, 0, RBF_EDGE::BASIC, 0, 0, nullptr, {}); });
    RTM_FLOW_STATE::set_multi_threaded(false);
    EXPECT_EQ(error, "!RTM_FLOW_STATE::is_multi_threaded()");
}

// ---------------------------------------------------------------------------
// Removal and weights
// ---------------------------------------------------------------------------

TEST_F(RtmConstraintGraph, DisabledEdgesStayInTheStoreAndAreSkipped)
{
    RBF_EDGE* a = basic(1, 2);
    RBF_EDGE* b = basic(1, 3);
    RBF_EDGE* c = basic(1, 4);
    // Unlinks the edge from node 1, whose count falls from 3 to 2, and wipes its ends, edge fields
    // and weight. The record itself keeps its slot, because an id is used to reach the store and
    // the ids of later edges must not shift.
    m_graph.disable_constraint(b);
    EXPECT_EQ(b->get_type(), RBF_EDGE::DISABLED);
    EXPECT_EQ(b->get_weight(), 16383);
    EXPECT_EQ(b->get_src_node_id(), 0xFFFFFFFFu);
    EXPECT_EQ(b->get_edge1(), 0xFFFFFFFFu);
    EXPECT_EQ(m_graph.get_edge_ptr(b->get_id()), b);
    EXPECT_EQ(l_src_ids(m_graph, 1), std::vector<uint32_t>({c->get_id(), a->get_id()}));
    EXPECT_EQ(m_graph.src_edges().get_plain_list(1).m_count, 2u);

    // Disabled in place: still linked, never seen, never matched.
    c->set_type(RBF_EDGE::DISABLED);
    EXPECT_EQ(l_src_ids(m_graph, 1), std::vector<uint32_t>({a->get_id()}));
    EXPECT_EQ(m_graph.find_edge_by_type(1, 4, RBF_EDGE::DISABLED, -1), nullptr);
    a->set_type(RBF_EDGE::DISABLED);
    // Two disabled edges are still linked here. begin has to step over both of them and arrive at
    // end, otherwise a loop would hand out a disabled record.
    EXPECT_TRUE(m_graph.begin_src_edges(1) == m_graph.end_src_edges(1));

    // Re-basing skips every disabled record.
    RTM_RETIMING_SOLUTION solution(NUM_NODES, 0);
    // The value 3 at node 1 is added to the weights of edges leaving it. Edge a would go from 0 to
    // 3 if it were not skipped, while the live edge d, added below, goes from 2 to 2 + 3 = 5.
    solution.set_r(1, 3);
    m_graph.recalculate_weights(solution);
    EXPECT_EQ(a->get_weight(), 0);
    EXPECT_EQ(b->get_weight(), 16383);
    RBF_EDGE* d = basic(1, 5, 2);
    m_graph.recalculate_weights(solution);
    EXPECT_EQ(d->get_weight(), 5);
}

TEST_F(RtmConstraintGraph, DisableHoldAndTimingConstraintsOfADualGraphEdge)
{
    // Hold edges leaving node 2 with edge2 = 7 and entering node 1 with
    // edge1 = 7; setup edges the other way round.
    RBF_EDGE* h1 = nullptr;
    RBF_EDGE* h2 = nullptr;
    RBF_EDGE* h3 = nullptr;
    m_graph.add_hold_constraint_edge(2, 9, 0, RBF_EDGE::STATIC_HOLD, 3, 7, &h1, 5, 0);
    m_graph.add_hold_constraint_edge(9, 1, 0, RBF_EDGE::DYNAMIC_HOLD, 7, 3, &h2, 5, 0);
    // Weight 1 keeps this edge apart from h1, which has the same ends and kind. It leaves node 2
    // as h1 does, but its edge2 is 8, so it shows that the ends alone do not select an edge.
    m_graph.add_hold_constraint_edge(2, 9, 1, RBF_EDGE::STATIC_HOLD, 3, 8, &h3, 5, 0);
    RBF_EDGE* s1 = nullptr;
    RBF_EDGE* s2 = nullptr;
    setup(9, 1, RBF_EDGE::SETUP, -5, 100, &s1, 3, 7);
    setup(2, 9, RBF_EDGE::SETUP, -5, 100, &s2, 7, 3);

    // Dual-graph edge 7 goes from node 1 to node 2.
    std::vector<RTM_TEST_EDGE> plan(8, RTM_TEST_EDGE{3, 4, 0, 1, 0});
    // Entries 0 to 6 are filler between nodes 3 and 4. They are there so that the edge under test
    // gets id 7, the number stored in the constraints above.
    plan[7] = RTM_TEST_EDGE{1, 2, 0, 1, 0};
    DUAL_FIXTURE dual(10, plan);
    const RDG_EDGE& rdg_edge = dual.m_graph.get_edge(7);
    ASSERT_EQ(rdg_edge.get_src_node_id(), 1u);
    ASSERT_EQ(rdg_edge.get_dst_node_id(), 2u);

    // A match needs both the node and the edge id: h1 leaves node 2 with edge2 = 7, and h2 enters
    // node 1 with edge1 = 7. s1 has the same ends as h2 and also carries a 7, but it is a setup
    // edge and survives this call.
    m_graph.disable_hold_constraints_to_or_from_rdg_edge(rdg_edge);
    EXPECT_TRUE(h1->is_disabled());
    EXPECT_TRUE(h2->is_disabled());
    EXPECT_FALSE(h3->is_disabled());
    EXPECT_FALSE(s1->is_disabled());
    // The wider call takes the setup edges as well, which carry the 7 on the opposite side: s1
    // enters node 1 with edge2 = 7, and s2 leaves node 2 with edge1 = 7.
    m_graph.disable_timing_constraints_to_or_from_rdg_edge(rdg_edge);
    EXPECT_TRUE(s1->is_disabled());
    EXPECT_TRUE(s2->is_disabled());

    m_graph.disable_all_hold_constraints();
    EXPECT_TRUE(h3->is_disabled());
    EXPECT_TRUE(rtm_logged("Orphaning all hold constraint edges."));
}

// ---------------------------------------------------------------------------
// Skyhop records
// ---------------------------------------------------------------------------

TEST_F(RtmConstraintGraph, SkyhopRecords)
{
    CDB_ATOM_NODE a3(3), a1(1), a2(2);
    RBF_EDGE* e = nullptr;
    m_graph.add_setup_constraint_edge(1, 2, -1, RBF_EDGE::SETUP, 1, 2, &e, RTM_SLACK(-5, 100), 0, {&a3, &a1});
    // Reused by de-duplication with more atoms: the union, by atom id.
    m_graph.add_setup_constraint_edge(1, 2, -1, RBF_EDGE::SETUP, 1, 2, nullptr, RTM_SLACK(-9, 100), 0, {&a2});
    RTM_CONSTRAINT_GRAPH::ATOM_SET atoms;
    m_graph.get_skyhopable_atoms_from_constraint(e, atoms);
    ASSERT_EQ(atoms.size(), 3u);
    // The atoms were handed over as 3, 1 and then 2. The set orders by atom id and not by address,
    // which keeps walks over it the same from run to run.
    EXPECT_EQ((*atoms.begin())->get_id(), 1);
    EXPECT_EQ((*atoms.rbegin())->get_id(), 3);
    // An edge without atoms leaves the output as it was.
    RBF_EDGE* plain = basic(2, 3);
    m_graph.get_skyhopable_atoms_from_constraint(plain, atoms);
    EXPECT_EQ(atoms.size(), 3u);
    EXPECT_EQ(internal_error_text([&] { m_graph.get_skyhopable_atoms_from_constraint(nullptr, atoms); }), "constraint");

    m_graph.add_relaxed_atom_constraint(e);
    m_graph.add_relaxed_atom_constraint(e);
    // The same edge added twice is kept twice, so a reader of this container has to expect
    // repeats.
    EXPECT_EQ(m_graph.get_relaxed_atom_constraints().size(), 2u);
    EXPECT_EQ(internal_error_text([&] { m_graph.add_relaxed_atom_constraint(nullptr); }), "edge");

    EXPECT_FALSE(m_graph.atom_is_relaxed(&a1));
    m_graph.add_relaxed_atom(&a1);
    EXPECT_TRUE(m_graph.atom_is_relaxed(&a1));
    EXPECT_FALSE(m_graph.atom_is_relaxed(&a2));
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* lut = netlist.create_atom(CDB_ATOM_KIND_LUT, "l");
    CDB_ATOM_OTERM* out0 = netlist.add_oterm(lut, DB_OPORT_COMBOUT, 0, "o0");
    // Differs from out0 just in the index; atom and port type are the same. Relaxing one output
    // must not relax its sibling.
    CDB_ATOM_OTERM* out1 = netlist.add_oterm(lut, DB_OPORT_COMBOUT, 1, "o1");
    m_graph.add_relaxed_broadcast_signal(out0);
    m_graph.add_relaxed_broadcast_signal(out0);
    EXPECT_TRUE(m_graph.broadcast_signal_is_relaxed(out0));
    EXPECT_FALSE(m_graph.broadcast_signal_is_relaxed(out1)) << "another index is another key";
    EXPECT_EQ(internal_error_text([&] { m_graph.add_relaxed_broadcast_signal(nullptr); }), "broadcast_oterm");
    EXPECT_EQ(internal_error_text([&] { m_graph.broadcast_signal_is_relaxed(nullptr); }), "broadcast_oterm");
}

// ---------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------

TEST_F(RtmConstraintGraph, GraphDumpFiles)
{
    SCOPED_TEMP_DIR dir;
    RBF_EDGE* a = basic(1, 2, 3, 4);
    RBF_EDGE* b = basic(2, 3);
    RBF_EDGE* c = basic(3, 4);
    // Gives one edge disabled through the graph, with its ends wiped, and on the next line one
    // disabled by type alone, with its ends kept. The dump shows both forms, because it writes the
    // records of the store and does not walk the node lists.
    m_graph.disable_constraint(b);
    c->set_type(RBF_EDGE::DISABLED);
    (void)a;

    FIO_PATH path("g");
    EXPECT_TRUE(m_graph.dump(path));
    EXPECT_EQ(read_text_file("g.rcgdmp"), "1 --> 2  edge1(4) edge2(4294967295)  w(3) type(basic)\n"
                                          "4294967295 --> 4294967295  edge1(4294967295) edge2(4294967295)  w(16383) "
                                          "type(disabled)\n"
                                          "3 --> 4  edge1(4294967295) edge2(4294967295)  w(0) type(disabled)\n");
    EXPECT_EQ(access("g.rcgdot", F_OK), -1);

    SCOPED_OPTION<RTM_CFG_BOOL, bool> dot(RTM_CFG::RTM_DUMP_GRAPHS_IN_DOT_FORMAT, true);
    FIO_PATH path2("h");
    EXPECT_TRUE(m_graph.dump(path2));
    // The label holds edge1 and then the weight, so the first edge reads 4, 3. Disabled records
    // are drawn in magenta, and wiped ends appear as node 4294967295.
    EXPECT_EQ(read_text_file("h.rcgdot"), "digraph drc {\n"
                                          "    size=\"7.5,10\"\n"
                                          "    fontsize=30\n"
                                          "    center=true\n"
                                          "    comment [shape=box,label=\"edge label: base weight[, slack]\"]\n"
                                          "\n"
                                          "    1 -> 2 [color=black, label=\"4, 3\"]\n"
                                          "    4294967295 -> 4294967295 [color=magenta, label=\"4294967295, 16383\"]\n"
                                          "    3 -> 4 [color=magenta, label=\"4294967295, 0\"]\n"
                                          "}\n");
    FIO_PATH bad("no_such_dir/x");
    msg_clear_records();
    EXPECT_FALSE(m_graph.dump(bad));
    EXPECT_EQ(rtm_channel_lines().size(), 1u);
    // A result of 0 from rfind with start position 0 is a prefix test. The rest of the line is
    // left open.
    EXPECT_EQ(rtm_channel_lines()[0].rfind("Open failed: ", 0), 0u);
}

TEST_F(RtmConstraintGraph, NegativeCycleFilesAndTexts)
{
    SCOPED_TEMP_DIR dir;
    RBF_EDGE* a = basic(4, 9, -1);
    RBF_EDGE* b = basic(9, 2, 0);
    RBF_EDGE* c = basic(2, 4, 0);
    // The edges are listed head to tail: 4 -> 9 -> 2 -> 4, with weights -1 + 0 + 0 = -1. The short
    // text below names the source node of each edge, so node 4 is not repeated at the end.
    const RTM_CONSTRAINT_GRAPH::NEW_NEG_CYCLE cycle{a->get_id(), b->get_id(), c->get_id()};
    EXPECT_EQ(m_graph.get_neg_cycle_string(cycle), " 4 9 2");
    // The graph numbers its dumps, so the same cycle dumped three times gives separate files and
    // does not overwrite the first. The third one is compared.
    for (int i = 0; i < 3; ++i) m_graph.dump_negative_cycle(cycle, nullptr);
    EXPECT_EQ(read_text_file("negative_cycle_3.ncdot"), "digraph drc {\n"
                                                        "    size=\"7.5,10\"\n"
                                                        "    fontsize=30\n"
                                                        "    center=true\n"
                                                        "    comment [shape=box,label=\"\"]\n"
                                                        "\n"
                                                        "    4 -> 9 [color=black, label=\"4294967295, -1\"]\n"
                                                        "    9 -> 2 [color=black, label=\"4294967295, 0\"]\n"
                                                        "    2 -> 4 [color=black, label=\"4294967295, 0\"]\n"
                                                        "}\n");
    EXPECT_TRUE(rtm_logged("dumping the 3th negative cycle"));
    EXPECT_EQ(internal_error_text([&] { m_graph.dump_negative_cycle({}, nullptr); }), "negative_cycle.size() >= 1");
}

TEST_F(RtmConstraintGraph, TraceLinesAndStatistics)
{
    RBF_EDGE* s = nullptr;
    setup(1, 2, RBF_EDGE::SETUP, -50, 1000, &s);
    // The iteration is printed with a timing edge as the number in parentheses, here (3) in both
    // trace lines below.
    m_graph.set_iteration(3);
    std::ostringstream os;
    m_graph.dump_edge(os, s);
    // The label is the weight -1, then the slack with its ratio, -50 / 1000 = -0.05, then the
    // iteration and the transfer. The hold line further down has a plain slack of 12 and no ratio.
    EXPECT_EQ(os.str(), "    1 -> 2 [color=red, label=\"-1, (-50, -0.05) (3), , sct= 0\"]\n");
    RBF_EDGE* h = nullptr;
    m_graph.add_hold_constraint_edge(2, 1, 0, RBF_EDGE::STATIC_HOLD, 0, 0, &h, 12, -1);
    os.str("");
    m_graph.dump_edge(os, h);
    EXPECT_EQ(os.str(), "    2 -> 1 [color=green, label=\"0, 12 (3), , sct= -1\"]\n");
    // A setup edge without a legal slack is refused by the trace. The check guards against
    // printing a marker value as if it were a delay.
    s->set_slack(RTM_SLACK::ILLEGAL_SLACK);
    EXPECT_EQ(internal_error_text([&] { m_graph.dump_edge(os, s); }), "slack.get_abs_slack() != CDB_ILLEGAL_TSX_DELAY");

    msg_clear_records();
    m_graph.dump_stats();
    EXPECT_TRUE(rtm_logged("Num edges: 2"));
    EXPECT_TRUE(rtm_logged("      1 setup"));
    EXPECT_TRUE(rtm_logged("      1 s_hold"));
    // Kinds without edges are listed too, with a count of 0.
    EXPECT_TRUE(rtm_logged("      0 synch_fw_only"));
}

TEST(RtmConstraintGraphHistogram, BinsAndText)
{
    // Without init there are two bins, split at 0.
    RTM_CONSTRAINT_GRAPH::HEURISTIC_ERROR_HISTOGRAM dflt;
    EXPECT_EQ(dflt.get_string(), "< 0: 0\n>= 0: 0\n");

    RTM_CONSTRAINT_GRAPH::HEURISTIC_ERROR_HISTOGRAM hist;
    // The range of 400 in steps of 20 gives 20 bins, plus one below -200 and one from 200 on, so
    // 22 counts.
    hist.init(20, -200, 200);
    ASSERT_EQ(hist.m_counts.size(), 22u);
    // The upper bound of a bin is exclusive. -201 falls below -200; -200 and -181 share the bin up
    // to -180; -180 itself moves on to the next one. -40 lands below -20, 199 below 200, and 200
    // and 5000 in the open last bin.
    for (int h : {-201, -200, -181, -180, -40, 199, 200, 5000}) hist.add(h);
    const std::string text = hist.get_string();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
    EXPECT_EQ(text.rfind("< -200: 1\n< -180: 2\n< -160: 1\n", 0), 0u);
    EXPECT_NE(text.find("< -20: 1\n"), std::string::npos);
    EXPECT_NE(text.find("< 200: 1\n>= 200: 2\n"), std::string::npos);
    // The bounds are passed in the wrong order, 10 before 0, and init stops there.
    EXPECT_EQ(internal_error_text([&] { hist.init(20, 10, 0); }), "min_value <= max_value");
}

// ---------------------------------------------------------------------------
// Base construction
// ---------------------------------------------------------------------------

TEST(RtmConstraintGraphConstruction, BasePassesInOrder)
{
    msg_set_debug_channel("rtm", 2);
    // Turns on passes that depend on options. The don't-touch and synchronizer passes get their
    // input from the managers handed to the constructor further down.
    SCOPED_OPTION<RTM_CFG_BOOL, bool> backward(RTM_CFG::RTM_RETIME_BACKWARD_ONLY, true);
    SCOPED_OPTION<RTM_CFG_BOOL, bool> forward(RTM_CFG::RTM_RETIME_FORWARD_ONLY, true);
    SCOPED_OPTION<RTM_CFG_BOOL, bool> latency(RTM_CFG::RTM_ADD_DOMAIN_LATENCY_CONSTRAINTS, true);
    // e0: 1 -> 2, e1: a self-loop of node 2, e2: 2 -> 3.
    DUAL_FIXTURE dual(4, {{1, 2, 1, 3, 0}, {2, 2, 0, 1, 0}, {2, 3, 2, 2, 1}});
    dual.m_graph.get_node(1).set_variable_latency_type(IN_VLAT);
    dual.m_graph.get_node(3).set_variable_latency_type(IN_VLAT);
    RTM_DONT_TOUCH_MGR dont_touch(nullptr, nullptr, nullptr, *dual.m_mgr, nullptr, false, false, false);
    dont_touch.add_failed_ea(3);
    AMM_ATOM_MOD_MANAGER::get(true);  // the synchronizer search asks it
    RTM_SYNCHRONIZER synchronizer(*dual.m_mgr);
    synchronizer.add_synchronizer_slot(2);
    RBF_EDGE_INFO_MGR info;
    RTM_CONSTRAINT_GRAPH g(&dual.m_graph, &dont_touch, &info, &synchronizer, *dual.m_mgr, nullptr);

    EXPECT_EQ(g.src_edges().size(), 4u);
    EXPECT_EQ(g.dst_edges().size(), 4u);
    EXPECT_EQ(g.heuristic_setup_counts(), std::vector<uint16_t>(4, 0));
    // A graph built over a dual graph has 22 bins, while a default-built one has the two seen in
    // the insertion tests.
    EXPECT_EQ(g.heuristic_error_histogram().m_counts, std::vector<uint32_t>(22, 0));

    // Kinds in id order, one run per pass.
    std::vector<int> runs;
    // Worked values for the texts compared below: e0 has count 1, capacity 3 and minimum 0, so
    // basic is 1 - 0 = 1 and arch is 3 - 1 = 2. e2 has count 2, capacity 2 and minimum 1, which
    // gives 1 and 0.
    std::vector<std::string> basic_and_arch;
    for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
        const RBF_EDGE& e = g.get_edge(id);
        // Equal kinds in a row are folded into one entry. A kind whose edges were added in two
        // separate passes would appear twice, so the list proves both the order of the passes and
        // that they do not mix.
        if (runs.empty() || runs.back() != e.get_int_type()) runs.push_back(e.get_int_type());
        if (e.get_type() == RBF_EDGE::BASIC || e.get_type() == RBF_EDGE::ARCHITECTURAL)
            basic_and_arch.push_back(e.dump());
    }
    EXPECT_EQ(runs,
              std::vector<int>({RBF_EDGE::BASIC, RBF_EDGE::ARCHITECTURAL, RBF_EDGE::DONT_TOUCH, RBF_EDGE::BACKWARD_ONLY,
                                RBF_EDGE::FORWARD_ONLY, RBF_EDGE::LATENCY, RBF_EDGE::SYNCHRONIZER_FW_ONLY}));
    // No constraint for the self-loop; basic = count - min, arch = capacity - count.
    EXPECT_EQ(basic_and_arch, std::vector<std::string>({
                                  "1 --> 2  edge1(0) edge2(4294967295)  w(1) type(basic)",
                                  "2 --> 3  edge1(2) edge2(4294967295)  w(1) type(basic)",
                                  "2 --> 1  edge1(0) edge2(4294967295)  w(2) type(arch)",
                                  "3 --> 2  edge1(2) edge2(4294967295)  w(0) type(arch)",
                              }));
    // From the host node the destination's list is searched.
    EXPECT_NE(g.find_edge(0, 2, RBF_EDGE::BACKWARD_ONLY, 0, -1), nullptr);
    // The two restrictions on node 2 point in opposite directions: backward-only runs from the
    // host node to the node, forward-only from the node to the host node.
    EXPECT_EQ(g.find_edge(0, 2, RBF_EDGE::FORWARD_ONLY, 0, -1), nullptr);
    EXPECT_NE(g.find_edge(2, 0, RBF_EDGE::FORWARD_ONLY, 0, -1), nullptr);
    const RBF_EDGE& last = g.get_edge(g.get_num_edges() - 1);
    EXPECT_EQ(last.get_type(), RBF_EDGE::SYNCHRONIZER_FW_ONLY);
    // The extra information is kept outside the edge and is found by edge id, so ids must stay
    // stable for as long as both objects are used together.
    ASSERT_NE(info.find(static_cast<int>(last.get_id())), nullptr);
    EXPECT_TRUE(info.find(static_cast<int>(last.get_id()))->is_synchronizer());
}

TEST(RtmConstraintGraphConstruction, ASetUpGraphOwnsAnEmptyBrokenLongPathRecord)
{
    DUAL_FIXTURE dual(3, {{1, 2, 0, 1, 0}});
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> g;
    // An empty text means that no internal error was raised. The graph is assigned to a pointer
    // declared outside the lambda, so it lives on for the checks that follow.
    EXPECT_EQ(internal_error_text([&] {
                  g = std::make_unique<RTM_CONSTRAINT_GRAPH>(&dual.m_graph, nullptr, nullptr, nullptr, *dual.m_mgr,
                                                             nullptr);
              }),
              "");
    ASSERT_NE(g, nullptr);
    RTM_BROKEN_LONG_PATH_INFO* info = nullptr;
    EXPECT_EQ(internal_error_text([&] { info = &g->get_broken_long_path_info(); }), "");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->count_paths(), 0);
    // One record per graph, the same on every call.
    EXPECT_EQ(&g->get_broken_long_path_info(), info);
    // A default-built graph has no such record, so asking for it is an error and does not create
    // one.
    const RTM_CONSTRAINT_GRAPH empty;
    EXPECT_EQ(internal_error_text([&] { empty.get_broken_long_path_info(); }), "m_broken_long_paths");
}

TEST(RtmConstraintGraphConstruction, EdgeTraceDumpAndFinalDump)
{
    SCOPED_TEMP_DIR dir;
    {
        // The inner block ends the graph's life before the files are read. The trace stream is
        // still open while the graph exists, so the closing brace of its file and the final dump
        // can be expected only after this block.
        SCOPED_OPTION<RTM_CFG_BOOL, bool> graphs(RTM_CFG::RTM_DUMP_GRAPHS, true);
        SCOPED_OPTION<RTM_CFG_BOOL, bool> dot(RTM_CFG::RTM_DUMP_GRAPHS_IN_DOT_FORMAT, true);
        DUAL_FIXTURE dual(3, {{1, 2, 0, 1, 0}});
        RTM_CONSTRAINT_GRAPH g(&dual.m_graph, nullptr, nullptr, nullptr, *dual.m_mgr, nullptr);
        EXPECT_TRUE(g.has_edge_trace_stream());
        EXPECT_EQ(g.get_iteration(), 0u);
    }
    EXPECT_EQ(read_text_file("constraint_graph.rcgdot"),
              "digraph drc {\n"
              "    size=\"7.5,10\"\n"
              "    fontsize=30\n"
              "    center=true\n"
              "    comment [shape=box,label=\"edge label: base weight[, slack, (iteration count)]\\n edge "
              "color:black=basic, red=timing, blue=arch, green=hold\"]\n"
              "\n"
              "    1 -> 2 [color=black, label=\"0\"]\n"
              "    2 -> 1 [color=green, label=\"1\"]\n"
              "}\n");
    // The slot has count 0, capacity 1 and minimum 0, which gives a basic weight of 0 and an
    // architectural weight of 1.
    EXPECT_EQ(read_text_file("constraint_graph_final.rcgdmp"),
              "1 --> 2  edge1(0) edge2(4294967295)  w(0) type(basic)\n"
              "2 --> 1  edge1(0) edge2(4294967295)  w(1) type(arch)\n");
    EXPECT_NE(read_text_file("constraint_graph_final.rcgdot"), "");
}

namespace {

// A flip-flop whose register (keeper) feeds its output node (anchor) and,
// through an inner node (keeper), a Q-feedback node (anchor) back to its data
// input; the dual graph has the output slot's edge 1 -> 2 and the feedback
// slot's edge 2 -> 3.
struct QFBK_FIXTURE : RTM_TEST_HOST_NETLIST
{
    // With inner_is_register the inner node carries the register flag too. The flip-flop then has
    // a register on both its output and its feedback path, the combination that the last test
    // expects to be refused.
    explicit QFBK_FIXTURE(bool inner_is_register) : RTM_TEST_HOST_NETLIST(false)
    {
        const FF r = ff("r");
        m_ff = r.atom;
        m_q = r.q;
        TDB_NODE* inner = cell_node(m_ff, "inner", inner_is_register ? TDB_NODE_FLAG_REG : 0);
        m_qfbk = cell_node(m_ff, "qfbk", 0);
        edge(inner, m_qfbk);
        edge(m_qfbk, r.d, TDB_EDGE_FANIN_TYPE_SYNCH);

        // The manager is created in the body and not in an initialiser, because the flip-flop and
        // its feedback nodes have to be in the netlist first. The feedback node is then registered
        // before the slot information is initialised.
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        m_mgr->add_qfbk_drix_node(RNL_NODE_P(m_qfbk),
                                  {static_cast<unsigned int>(m_ff->get_id()), RTM_INVARIANT_OTERM::qfbk_type, 0},
                                  m_ff->get_input_term_by_type(DB_IPORT_D));
        const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
        m_mgr->initialize_rtm_drix_slot_info(&m_tdb, cap, &m_atoms);

        m_dual = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        m_dual->create_host_node();
        // The edges come before the nodes, since create_node names its incoming and outgoing edges
        // by id. The order of this list fixes the ids: 0 for the output slot, 1 for the feedback
        // slot.
        for (TDB_NODE* slot : {m_q, m_qfbk})
            m_dual->create_edge(rtm_test_slot_params(slot->get_id(), slot == m_q ? 1 : 0));
        // The host node took id 0, so these three become nodes 1, 2 and 3. Edge 0 leaves node 1
        // and enters node 2, edge 1 leaves node 2 and enters node 3, and finalize_edges runs once
        // both ends of the edges are known.
        m_dual->create_node({}, {0});
        m_dual->create_node({0}, {1});
        m_dual->create_node({1}, {});
        m_dual->finalize_edges();
    }

    CDB_ATOM_NODE* m_ff = nullptr;
    TDB_NODE* m_q = nullptr;
    TDB_NODE* m_qfbk = nullptr;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    std::unique_ptr<RTM_DUAL_GRAPH> m_dual;
};

}  // namespace

TEST(RtmConstraintGraphConstruction, QfbkSlotsShareOneRegister)
{
    QFBK_FIXTURE fixture(false);
    RTM_CONSTRAINT_GRAPH g(fixture.m_dual.get(), nullptr, nullptr, nullptr, *fixture.m_mgr, nullptr);
    // Basic and architectural edges of both slots, then the restriction from
    // the head of the feedback slot's edge to the tail of the output slot's:
    // one register there now, at most one together.
    ASSERT_EQ(g.get_num_edges(), 5u);
    // Ids 0 to 3 are the basic and architectural edges of the two slots, so the restriction is id
    // 4. Its edge1 names the output slot's edge 0 and its edge2 the feedback slot's edge 1. The
    // weight is what is left of the shared place: 1 - 1 = 0.
    const RBF_EDGE& restrict = g.get_edge(4);
    EXPECT_EQ(restrict.dump(), "3 --> 1  edge1(0) edge2(1)  w(0) type(restrict)");

    QFBK_FIXTURE both(true);
    EXPECT_EQ(internal_error_text([&] {
                  // The error is raised inside the constructor, so two registers in one flip-flop
                  // stop the build of the graph and no partly built one is left to use.
                  RTM_CONSTRAINT_GRAPH bad(both.m_dual.get(), nullptr, nullptr, nullptr, *both.m_mgr, nullptr);
              }),
              "!(is_ff_reg && is_qfbk_reg)");
}
