// The parallel dual-graph builder: the commit pool, ids in key order, the
// rules where it differs from the serial flow, its guards, and graphs that
// do not depend on the number of threads.
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/rtm_cfg.h"
#include "rtm/rtm_dont_touch.h"
#include "rtm/rtm_drix_slot.h"
#include "rtm/rtm_dual_graph.h"
#include "rtm/rtm_dual_graph_builder.h"
#include "rtm/rtm_dygr.h"
#include "rtm/rtm_ksf.h"
#include "rtm/rtm_node_capacity.h"
#include "rtm/rtm_rnl_netlist.h"
#include "rtm/rtm_skip.h"
#include "rtm/rtm_stats.h"
#include "rtm/rtm_synchronizer.h"
#include "rtm/rtm_variable_latency.h"
#include "tests/rtm_test_support.h"

namespace {

// Fan-in types for hand-built edges: CLK and SYN lead from the clock and data inputs into a
// register node, COMB is the default for the rest.
constexpr auto CLK = TDB_EDGE_FANIN_TYPE_CLOCK;
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
using NODE_SET = KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>;
using PRL = RTM_PRL_DUAL_GRAPH_BUILDER;
using UV = std::vector<unsigned int>;

// Compares whole lines, not substrings, so the counts inside a message are checked too. Tests
// clear the records before the build so that an earlier build cannot supply the line.
bool l_logged(const std::string& line)
{
    const std::vector<std::string> lines = rtm_channel_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Builds a set from plain id lists; the order of the ids in a list carries no meaning, so {7, 5}
// and {5, 7} describe the same region.
PRL::EA_SET l_set(const std::vector<int>& emitters, const std::vector<int>& accepters,
                  const std::vector<int>& nodes = {})
{
    PRL::EA_SET s;
    for (int id : emitters)
        s.m_emitters.insert(id);
    for (int id : accepters)
        s.m_accepters.insert(id);
    for (int id : nodes)
        s.m_nodes.insert(id);
    return s;
}

// Copies in stored order without sorting, so comparing with a literal list also checks that the
// pool sorted the ids.
std::vector<int> l_ids(const PRL::ID_VEC& v) { return std::vector<int>(v.begin(), v.end()); }

// ---------------------------------------------------------------------------
// The commit pool
// ---------------------------------------------------------------------------

TEST(RtmPrlCommitPool, CommitsEachRegionOnceAndOrdersByKey)
{
    PRL::EA_SET_COMMIT_POOL pool;
    // Sizes the claim tables for ids 0 to 15; the next test shows that asking for 16 is an error.
    pool.reset(16);
    // A region's key is its smallest slot id, on either side. Here that is 5 out of {5, 7, 9}, an
    // emitter, so the set is emitter-keyed.
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({7, 5}, {9}, {1}), true));
    // A repeat under the same key is refused through the return value, whereas an overlap under a
    // different key is an internal error.
    EXPECT_FALSE(pool.try_commit_thread_safe(l_set({5, 7}, {9}, {1}), true)) << "same key: already committed";
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({}, {3}, {2}), false));      // accepters only
    // Key 2 is an accepter, so this set is accepter-keyed although it has an emitter, 12.
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({12}, {2}), true));          // smallest slot an accepter
    // Slot 4 is the smallest on both sides; the tie goes to the emitter side.
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({4}, {4, 11}, {6}), true));  // a loop: emitter-keyed
    // Five attempts, four commits: the refused repeat is not counted. Keys 5 and 4 are
    // emitter-keyed, keys 3 and 2 accepter-keyed.
    EXPECT_EQ(pool.get_committed_count(), 4u);
    EXPECT_EQ(pool.emitter_keyed().size(), 2u);
    EXPECT_EQ(pool.accepter_keyed().size(), 2u);
    EXPECT_TRUE(pool.is_emitter_claimed(5));
    EXPECT_TRUE(pool.is_accepter_claimed(9));
    // Emitter and accepter claims are tracked apart: slot 9 was claimed as an accepter, which
    // leaves its emitter side free. This lets one register end one region and start another.
    EXPECT_FALSE(pool.is_emitter_claimed(9));
    EXPECT_TRUE(pool.is_node_claimed(2)) << "claimed even when not kept";

    std::vector<PRL::EA_COMMIT_SET> out;
    // Emitter-keyed sets come out first by rising key, then the accepter-keyed ones: 4, 5, 2, 3,
    // although the commits came as 5, 3, 2, 4. This makes the later graph ids independent of
    // commit order. The call also empties both keyed containers.
    pool.indexify_ea_sets(out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(l_ids(out[0].m_emitters), (std::vector<int>{4}));
    EXPECT_EQ(l_ids(out[0].m_accepters), (std::vector<int>{4, 11}));
    EXPECT_EQ(l_ids(out[1].m_emitters), (std::vector<int>{5, 7}));
    EXPECT_EQ(l_ids(out[1].m_nodes), (std::vector<int>{1}));
    EXPECT_EQ(l_ids(out[2].m_accepters), (std::vector<int>{2}));
    EXPECT_EQ(l_ids(out[3].m_accepters), (std::vector<int>{3}));
    EXPECT_TRUE(out[3].m_nodes.empty()) << "nodes not kept";
    EXPECT_TRUE(pool.emitter_keyed().empty());
    EXPECT_TRUE(pool.accepter_keyed().empty());
}

TEST(RtmPrlCommitPool, BrokenCommitsAreInternalErrors)
{
    PRL::EA_SET_COMMIT_POOL pool;
    pool.reset(16);
    EXPECT_EQ(internal_error_text([&] { pool.try_commit_thread_safe(l_set({}, {}), true); }),
              "Illegal operation: Trying to commit empty emitter-accepter set");
    // Claims slot 7 as an accepter under key 5. The next set has the unused key 6, so it passes
    // the key test and fails on accepter 7.
    ASSERT_TRUE(pool.try_commit_thread_safe(l_set({5}, {7}), true));
    // Another key holding an accepter claimed already: overlapping regions.
    EXPECT_EQ(internal_error_text([&] { pool.try_commit_thread_safe(l_set({6}, {7}), true); }), "!committed_ref");
    // The lock was released on the way out.
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({8}, {10}), true));
    // 16 is the first id past the end of a pool reset to 16.
    EXPECT_EQ(internal_error_text([&] { (void)pool.is_emitter_claimed(16); }), "Out-of-range in KTL_BOOL_VECTOR");
}

// ---------------------------------------------------------------------------
// Hand-built netlists
// ---------------------------------------------------------------------------

// A host netlist in the host's shapes (a flip-flop is its data and clock
// input nodes, a register node and an output node; a LUT its input and
// output nodes) and every object a build reads.
class RtmDualGraphBuilderParallel : public ::testing::Test
{
protected:
    // The nodes tests connect or look up. The reg node is the keeper site, the one that slot_of
    // and edge_of expect; the clock input is created by ff() but not returned.
    struct FF
    {
        CDB_ATOM_NODE* atom;
        TDB_NODE* d;
        TDB_NODE* reg;
        TDB_NODE* q;
    };
    struct LUT
    {
        TDB_NODE* in;
        TDB_NODE* out;
    };

    // The current device, the current timing netlist and the debug level are process-wide, so the
    // destructor has to put them back for later tests. The statistics are reset here because tests
    // compare them with exact numbers.
    RtmDualGraphBuilderParallel() : m_device(4, 3, 12), m_view(&m_tdb, nullptr)
    {
        DMGR_UTILITY::set_current_device(&m_device);
        m_tdb.add_corner("slow");
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
        msg_set_debug_channel("rtm", 2);
        RTM_STATS::reset_stats();
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
    }
    ~RtmDualGraphBuilderParallel() override
    {
        // Objects go before the ones they were built from, roughly the reverse of build_objects.
        m_builder.reset();
        m_rdg.reset();
        m_dt.reset();
        m_sync.reset();
        // The pointer is null when a test ends before build_objects. The call comes before m_vlat
        // is reset because skip was initialized with a pointer to it.
        if (m_skip != nullptr) m_skip->set_netlist_invalid();
        m_vlat.reset();
        m_skip.reset();
        m_mgr.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
        msg_set_debug_channel("rtm", -1);
    }

    TDB_NODE* cell_node(CDB_ATOM_NODE* atom, const std::string& name, unsigned int flags)
    {
        // The first node of an atom creates its cell and later ones join it, so the nodes of one
        // flip-flop or LUT share a cell.
        TDB_NETLIST_CELL* cell = m_tdb.get_cell_from_atom_id(atom->get_id());
        if (cell == nullptr) cell = m_tdb.create_cell(atom->get_id(), atom);
        TDB_NODE* n = m_tdb.create_node(atom->get_string_hpath() + "|" + name, flags, atom->get_id());
        m_tdb.add_node_to_cell(cell, n);
        return n;
    }
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t = COMB) { return m_tdb.create_edge_internal(s, d, t); }
    // Wires d to reg as synchronous data, clk to reg as clock and reg to q as combinational. The
    // clock input gets no driver, and d and q are left for the test to connect.
    FF ff(const std::string& name)
    {
        FF f;
        f.atom = m_atoms.create_atom(CDB_ATOM_KIND_FF, name);
        CDB_ATOM_ITERM* d = m_atoms.add_iterm(f.atom, DB_IPORT_D, 0, "d");
        CDB_ATOM_ITERM* c = m_atoms.add_iterm(f.atom, DB_IPORT_CLK, 0, "clk");
        f.d = cell_node(f.atom, "d", 0);
        m_tdb.set_node_iterm(f.d, d);
        TDB_NODE* clk = cell_node(f.atom, "clk", 0);
        m_tdb.set_node_iterm(clk, c);
        f.reg = cell_node(f.atom, "reg", TDB_NODE_FLAG_REG);
        edge(f.d, f.reg, SYN);
        edge(clk, f.reg, CLK);
        f.q = cell_node(f.atom, "q", 0);
        m_tdb.set_node_oterm(f.q, m_atoms.add_oterm(f.atom, DB_OPORT_REG_OUT, 0, "q"));
        edge(f.reg, f.q);
        return f;
    }
    // A LUT with one input; its inner edge from in to out is what a region search crosses, and
    // what the scc test flags.
    LUT lut(const std::string& name)
    {
        CDB_ATOM_NODE* atom = m_atoms.create_atom(CDB_ATOM_KIND_LUT, name);
        LUT l;
        l.in = cell_node(atom, "in", 0);
        m_tdb.set_node_iterm(l.in, m_atoms.add_iterm(atom, DB_IPORT_DATAIN, 0, "in"));
        l.out = cell_node(atom, "out", 0);
        m_tdb.set_node_oterm(l.out, m_atoms.add_oterm(atom, DB_OPORT_COMBOUT, 0, "out"));
        edge(l.in, l.out);
        return l;
    }
    // a.q -> lut -> b.d
    void join(const FF& a, const LUT& l, const FF& b)
    {
        // a and b may be the same flip-flop, which closes a loop through the LUT.
        edge(a.q, l.in);
        edge(l.out, b.d);
    }

    // Call it once the netlist is complete: the slots are read from the netlist here and the node
    // map is sized by its current node count. A second call replaces the objects, so one netlist
    // can be built again with other options.
    void build_objects(bool with_node_map = true)
    {
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        m_mgr->initialize_rtm_drix_slot_info(&m_tdb, *m_cap, &m_atoms);
        m_skip = std::make_unique<RTM_SKIP>(&m_ksf, *m_mgr, false, false);
        m_vlat = std::make_unique<RTM_VARIABLE_LATENCY>(*m_skip, *m_mgr, nullptr);
        // Second step of a mutual link: m_vlat needs *m_skip to be constructed, so m_skip learns
        // of m_vlat afterwards.
        m_skip->initialize_with_netlist(m_vlat.get());
        m_sync = std::make_unique<RTM_SYNCHRONIZER>(*m_mgr);
        m_dt = std::make_unique<RTM_DONT_TOUCH_MGR>(m_skip.get(), &m_ksf, nullptr, *m_mgr, &m_atoms, false, false,
                                                     false);
        m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        // A fresh map, so ids from an earlier build cannot show up in this one.
        m_node_map = NODE_TO_RDG_NODE_ID(static_cast<unsigned int>(m_tdb.get_node_count()), &m_view);
        m_builder = std::make_unique<RTM_DUAL_GRAPH_BUILDER>(m_rdg.get(), *m_skip, *m_dt, m_ksf, *m_cap, *m_mgr, false,
                                                             false, nullptr, *m_vlat, *m_sync,
                                                             with_node_map ? &m_node_map : nullptr, nullptr, false);
    }
    // The last argument, true, selects the parallel flow.
    void build() { m_builder->build_dual_graph(false, &m_dt_node_set, true); }

    // In-edges are the slots that emit into the region, out-edges the slots that accept from it.
    // The ids come in stored order, so comparing with a literal list checks the order as well.
    UV in_edges(unsigned int id) const
    {
        UV out;
        const RDG_NODE& n = m_rdg->get_node(id);
        for (unsigned int o = n.in_begin(); o < n.in_end(); ++o)
            out.push_back(m_rdg->get_combined_edge_from_offset(o));
        return out;
    }
    UV out_edges(unsigned int id) const
    {
        UV out;
        const RDG_NODE& n = m_rdg->get_node(id);
        for (unsigned int o = n.out_begin(); o < n.out_end(); ++o)
            out.push_back(m_rdg->get_combined_edge_from_offset(o));
        return out;
    }
    int slot_of(const TDB_NODE* keeper) const { return m_mgr->get_id_from_keeper_site(RNL_NODE_P(keeper)); }
    // Goes from register node to slot id to the graph edge of that slot; the cast makes the result
    // comparable with the UV lists.
    unsigned int edge_of(const TDB_NODE* keeper) const
    {
        return static_cast<unsigned int>(m_rdg->find_edge(slot_of(keeper)));
    }
    // False both when the node has no record and when its record lacks this reason.
    bool has_dt(unsigned int rdg_node_id, int type) const
    {
        const RTM_DONT_TOUCH* dt = m_dt->get_dont_touch(rdg_node_id);
        return dt != nullptr && dt->m_types.test(type);
    }

    // The device and netlists are declared first and so destroyed last, after the objects that
    // point at them.
    DEV_DEVICE m_device;
    CDB_ATOM_NETLIST m_atoms;
    TDB_NETLIST m_tdb;
    RNL_NETLIST m_view;
    RTM_KSF m_ksf{nullptr, true};
    NODE_TO_RDG_NODE_ID m_node_map;
    NODE_SET m_dt_node_set;
    std::unique_ptr<RTM_NODE_CAPACITY> m_cap;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    std::unique_ptr<RTM_SKIP> m_skip;
    std::unique_ptr<RTM_VARIABLE_LATENCY> m_vlat;
    std::unique_ptr<RTM_SYNCHRONIZER> m_sync;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_dt;
    std::unique_ptr<RTM_DUAL_GRAPH> m_rdg;
    std::unique_ptr<RTM_DUAL_GRAPH_BUILDER> m_builder;
};

// Two registers a (lower id) and b joined by a LUT. The serial flow numbers
// a's forward region, a's backward region, b's forward region; the parallel
// flow numbers the emitter-keyed sets first (a's, b's), then the
// accepter-keyed one (a's backward region).
TEST_F(RtmDualGraphBuilderParallel, IdsFollowTheKeyOrder)
{
    // Regions by slot: a's forward region has emitter a and accepter b, b's forward region has
    // emitter b, a's backward region has accepter a. The last has a smaller key than b's forward
    // region but still gets the higher id, because accepter-keyed sets follow all emitter-keyed
    // ones.
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    build_objects();
    // The expected ids below rest on a having the smaller slot id, so this is asserted first.
    ASSERT_LT(slot_of(a.reg), slot_of(b.reg));
    msg_clear_records();
    build();

    // The host node plus three regions, and one edge per register.
    ASSERT_EQ(m_rdg->get_num_nodes(), 4u);
    ASSERT_EQ(m_rdg->get_num_edges(), 2u);
    EXPECT_EQ(m_rdg->get_host_node_id(), 0u);
    EXPECT_EQ(edge_of(a.reg), 0u);
    EXPECT_EQ(edge_of(b.reg), 1u);
    // Edge 0 (register a) runs from node 3, where a accepts, to node 1, where it emits; edge 1
    // (register b) runs from node 1 to node 2.
    EXPECT_EQ(in_edges(1), UV{0});
    EXPECT_EQ(out_edges(1), UV{1});
    EXPECT_EQ(in_edges(2), UV{1});
    EXPECT_TRUE(out_edges(2).empty());
    EXPECT_TRUE(in_edges(3).empty());
    EXPECT_EQ(out_edges(3), UV{0});

    // Region finishing as in the serial flow: b's region drives nothing.
    EXPECT_TRUE(has_dt(2, RTM_DONT_TOUCH::DT_CONSTANT));
    EXPECT_FALSE(m_dt->dont_touch_exists(1u));
    EXPECT_FALSE(m_dt->dont_touch_exists(3u));
    // Only combinational nodes are mapped.
    EXPECT_EQ(m_node_map.get_id(l.in->get_id()), 1u);
    EXPECT_EQ(m_node_map.get_id(l.out->get_id()), 1u);
    EXPECT_EQ(m_node_map.get_id(b.q->get_id()), 2u);
    EXPECT_EQ(m_node_map.get_id(a.d->get_id()), 3u);
    // The register node is a keeper site between regions and belongs to none of them.
    EXPECT_EQ(m_node_map.get_id(a.reg->get_id()), RDG_INVALID_NODE_ID);

    // The commit message counts regions without the host node, hence 3 here and 4 nodes in the
    // next message.
    EXPECT_TRUE(l_logged("Parallel Committed 3 Emitter-Accepter Sets in Total"));
    EXPECT_TRUE(l_logged("Created Retimer Dual Graph with 4 Nodes and 2 Edges"));
    EXPECT_EQ(RTM_STATS::INT_STATS[6].load(), 4);
    EXPECT_EQ(RTM_STATS::INT_STATS[5].load(), 2);
}

TEST_F(RtmDualGraphBuilderParallel, RegisterLoopingThroughLogicIsOneEmitterKeyedSet)
{
    // The single region has a as emitter and as accepter. The tie makes it emitter-keyed, so it is
    // committed once and not a second time from the accepter side.
    const FF a = ff("a");
    const LUT l = lut("l");
    join(a, l, a);
    build_objects();
    msg_clear_records();
    build();
    ASSERT_EQ(m_rdg->get_num_nodes(), 2u);
    EXPECT_EQ(in_edges(1), UV{0});
    EXPECT_EQ(out_edges(1), UV{0});
    // Both ends of the register's edge are node 1.
    EXPECT_TRUE(m_rdg->get_edge(0).is_self_loop());
    EXPECT_TRUE(l_logged("Parallel Committed 1 Emitter-Accepter Sets in Total"));
}

TEST_F(RtmDualGraphBuilderParallel, NetlistWithoutKeeperSitesGivesTheHostNodeOnly)
{
    // Regions are described by their slots; a LUT without registers has none, so its nodes yield
    // no set to commit.
    lut("l");
    build_objects();
    msg_clear_records();
    build();
    EXPECT_EQ(m_rdg->get_num_nodes(), 1u);
    EXPECT_EQ(m_rdg->get_num_edges(), 0u);
    EXPECT_TRUE(l_logged("Parallel Committed 0 Emitter-Accepter Sets in Total"));
}

// Where the rules differ from the serial flow: an scc edge is not crossed,
// so the region splits at it and both halves are marked; a failed region
// leaves statistic 7 alone.
TEST_F(RtmDualGraphBuilderParallel, SccEdgeIsNotCrossed)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    // Flags the LUT's inner edge, the sole link between a.q and b.d, so the search from either
    // side stops inside the LUT.
    m_tdb.find_edge(l.in, l.out)->add_flags(TDB_EDGE_FLAG_SCC);
    build_objects();
    build();
    // The host node plus four regions: forward from a as far as l.in, forward from b, backward
    // from a, and backward from b as far as l.out. Without the flag the first and last would be
    // one region, giving four nodes.
    ASSERT_EQ(m_rdg->get_num_nodes(), 5u);
    // The ids are taken from the node map because what matters here is which half holds which
    // register, not the numbering.
    const unsigned int from_a = m_node_map.get_id(l.in->get_id());
    const unsigned int into_b = m_node_map.get_id(l.out->get_id());
    ASSERT_NE(from_a, into_b);
    EXPECT_EQ(in_edges(from_a), UV{edge_of(a.reg)});
    EXPECT_TRUE(out_edges(from_a).empty());
    EXPECT_EQ(out_edges(into_b), UV{edge_of(b.reg)});
    EXPECT_TRUE(has_dt(from_a, RTM_DONT_TOUCH::DT_NON_SLOT_SCC));
    EXPECT_TRUE(has_dt(into_b, RTM_DONT_TOUCH::DT_NON_SLOT_SCC));
    // The scc mark is a reason of its own; stopping at such an edge does not make the region a
    // failed one.
    EXPECT_FALSE(has_dt(from_a, RTM_DONT_TOUCH::DT_FAILED_EA));
}

TEST_F(RtmDualGraphBuilderParallel, NonRetimableEdgeFailsTheRegionWithoutCountingIt)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    edge(l.out, b.reg, COMB);  // into a register, not synchronous data
    build_objects();
    build();
    // The failed region is still committed with both registers, so the graph stays connected and
    // the failure shows just in the don't-touch record.
    EXPECT_EQ(in_edges(1), UV{edge_of(a.reg)});
    EXPECT_EQ(out_edges(1), UV{edge_of(b.reg)});
    EXPECT_TRUE(has_dt(1, RTM_DONT_TOUCH::DT_FAILED_EA));
    // The constructor reset the statistics, so zero means that this build did not count the
    // failure.
    EXPECT_EQ(RTM_STATS::INT_STATS[7].load(), 0);
}

// A DSP output inside a region: with a node map the region is marked by
// add_non_slot_buried (never the Skyhop-movable reason); without one no
// record is made and no region node is kept.
TEST_F(RtmDualGraphBuilderParallel, DontTouchNodesNeedTheNodeMap)
{
    // a is created first, so the region a.q, dsp_in, dsp_out, b.d is expected as node 1 in both
    // rounds.
    const FF a = ff("a");
    const FF b = ff("b");
    CDB_ATOM_NODE* dsp = m_atoms.create_atom(CDB_ATOM_KIND_DSP, "dsp");
    TDB_NODE* dsp_in = cell_node(dsp, "in", 0);
    TDB_NODE* dsp_out = cell_node(dsp, "out", 0);
    m_tdb.set_node_oterm(dsp_out, m_atoms.add_oterm(dsp, DB_OPORT_COMBOUT, 0, "out"));
    edge(a.q, dsp_in);
    edge(dsp_in, dsp_out);
    edge(dsp_out, b.d);
    for (const bool with_map : {true, false}) {
        build_objects(with_map);
        build();
        // The set of don't-touch timing nodes is expected to hold the DSP output with or without a
        // node map; what depends on the map is the record on the region.
        EXPECT_TRUE(m_dt_node_set.exists(dsp_out->get_id()));
        const RTM_DONT_TOUCH* dt = m_dt->get_dont_touch(1u);
        if (with_map) {
            ASSERT_NE(dt, nullptr);
            EXPECT_TRUE(dt->m_types.test(RTM_DONT_TOUCH::DT_NON_SLOT_BURIED));
            EXPECT_FALSE(dt->m_types.test(RTM_DONT_TOUCH::DT_NON_SLOT_SKYHOPABLE));
            // The record also names the atom that caused it.
            EXPECT_EQ(dt->get_atom(), dsp);
        } else {
            // Another reason may still have made a record for node 1, so a null pointer is not
            // required, just the absence of this reason.
            EXPECT_TRUE(dt == nullptr || !dt->m_types.test(RTM_DONT_TOUCH::DT_NON_SLOT_BURIED));
        }
    }
}

TEST_F(RtmDualGraphBuilderParallel, Guards)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    join(a, l, a);
    build_objects();
    // Calls the builder directly because build() passes the fixture's own set.
    EXPECT_EQ(internal_error_text([&] { m_builder->build_dual_graph(false, nullptr, true); }), "dt_node_set");
    // The option is process-wide; it is switched back below, or later parallel builds in this
    // process would stop at the same guard.
    RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value = true;
    EXPECT_EQ(internal_error_text([&] { build(); }), "!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value = false;
}

// ---------------------------------------------------------------------------
// Thread count
// ---------------------------------------------------------------------------

// Everything a build produced, in id order.
struct SIGNATURE
{
    std::vector<std::tuple<UV, UV, unsigned int>> nodes;
    std::vector<std::tuple<int, unsigned int, unsigned int, int, int, int>> edges;
    std::vector<unsigned int> node_map;
    // Ordered maps, so the comparison does not depend on the order in which the don't-touch
    // manager walks its own containers.
    std::map<unsigned int, RTM_DONT_TOUCH> node_records;
    std::map<int, RTM_DONT_TOUCH> slot_records;
    // Kept sorted, see the end of l_parallel_build.
    std::vector<int> dt_node_set;

    bool operator==(const SIGNATURE& o) const
    {
        return nodes == o.nodes && edges == o.edges && node_map == o.node_map && node_records == o.node_records &&
               slot_records == o.slot_records && dt_node_set == o.dt_node_set;
    }
};

SIGNATURE l_parallel_build(DESIGN_SESSION& session, int threads)
{
    // The cap holds for the lifetime of this object, that is until the function returns, so calls
    // with 1 and 8 threads do not affect each other.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    TDB_NETLIST* tdb = session.timing().netlist.get();
    CDB_ATOM_NETLIST* atoms = session.design().atoms.get();
    RNL_NETLIST view(tdb, nullptr);
    RTM_DYGR dygr(false, atoms, nullptr);
    const std::unique_ptr<RTM_NODE_CAPACITY> cap = RTM_NODE_CAPACITY::create(false, &dygr, nullptr, atoms);
    RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, &dygr, nullptr);
    mgr.initialize_rtm_drix_slot_info(tdb, *cap, atoms);
    RTM_KSF ksf(nullptr, true);
    RTM_SKIP skip(&ksf, mgr, false, false);
    RTM_VARIABLE_LATENCY vlat(skip, mgr, nullptr);
    skip.initialize_with_netlist(&vlat);
    const RTM_SYNCHRONIZER sync(mgr);
    RTM_DONT_TOUCH_MGR dt(&skip, &ksf, nullptr, mgr, atoms, false, false, false);
    RTM_DUAL_GRAPH rdg(mgr);
    NODE_TO_RDG_NODE_ID node_map(static_cast<unsigned int>(tdb->get_node_count()), &view);
    NODE_SET dt_node_set;
    {
        // The builder is gone before the results are read, so the signature reflects what it left
        // in the graph, the node map and the records.
        RTM_DUAL_GRAPH_BUILDER builder(&rdg, skip, dt, ksf, *cap, mgr, false, false, nullptr, vlat, sync, &node_map,
                                       nullptr, false);
        builder.build_dual_graph(false, &dt_node_set, true);
    }
    SIGNATURE sig;
    for (unsigned int n = 0; n < rdg.get_num_nodes(); ++n) {
        const RDG_NODE& node = rdg.get_node(n);
        UV in, out;
        for (unsigned int o = node.in_begin(); o < node.in_end(); ++o)
            in.push_back(rdg.get_combined_edge_from_offset(o));
        for (unsigned int o = node.out_begin(); o < node.out_end(); ++o)
            out.push_back(rdg.get_combined_edge_from_offset(o));
        sig.nodes.emplace_back(in, out, node.get_vlat_flags());
    }
    for (unsigned int e = 0; e < rdg.get_num_edges(); ++e) {
        const RDG_EDGE& edge = rdg.get_edge(e);
        sig.edges.emplace_back(edge.get_drix_slot_id(), edge.get_src_node_id(), edge.get_dst_node_id(),
                               edge.get_reg_count(), edge.get_reg_capacity(), edge.get_reg_min());
    }
    for (unsigned int i = 0; i < node_map.size(); ++i)
        sig.node_map.push_back(node_map.get_id(static_cast<int>(i)));
    // The records are copied into the signature because dt is destroyed on return while the
    // signature lives on.
    for (const auto& r : dt.rdg_node_dont_touches())
        sig.node_records.emplace(r.first, r.second);
    for (const auto& r : dt.slot_dont_touches())
        sig.slot_records.emplace(r.first, r.second);
    for (const int id : dt_node_set)
        sig.dt_node_set.push_back(id);
    // A hash set may list equal contents in a different order, for instance after different
    // insertion orders; sorting leaves the contents alone to be compared.
    std::sort(sig.dt_node_set.begin(), sig.dt_node_set.end());
    skip.set_netlist_invalid();
    return sig;
}

class RtmDualGraphBuilderParallelThreads : public ::testing::TestWithParam<const char*>
{
};

TEST_P(RtmDualGraphBuilderParallelThreads, OneAndManyThreadsGiveTheSameGraph)
{
    std::unique_ptr<DESIGN> design =
        design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + GetParam() + ".blif", {}, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
    DESIGN_SESSION session(std::move(design), std::move(timing));
    // The single-thread build is the reference for the rounds below.
    const SIGNATURE one = l_parallel_build(session, 1);
    // Guards against an empty comparison: with the host node alone the graphs would match
    // trivially.
    ASSERT_GT(one.nodes.size(), 1u);
    // Scheduling differs from run to run, so several rounds give an order-dependent result more
    // chances to show.
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(l_parallel_build(session, 8) == one) << "round " << round;
}

INSTANTIATE_TEST_SUITE_P(Examples, RtmDualGraphBuilderParallelThreads, ::testing::Values("s27", "s1196", "s9234"));

}  // namespace
