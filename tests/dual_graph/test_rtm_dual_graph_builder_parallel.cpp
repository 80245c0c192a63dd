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
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/config/rtm_stats.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Checks the parallel builder at three levels: the commit pool alone with hand-made sets, whole
// builds over tiny hand-built netlists, and example designs built under different thread limits.
// In the fixture tests the netlist is shaped first, build_objects() then makes the inputs and the
// builder over it, and build() runs the flow. The assertions read what the build left in the
// graph, the don't-touch records and the node map. Log records and statistics live outside the
// fixture, so they are cleared or reset before a test relies on them.
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
using NODE_SET = KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>;
using PRL = RTM_PRL_DUAL_GRAPH_BUILDER;
using UV = std::vector<unsigned int>;

// Compares whole lines, not substrings, so the counts inside a message are checked too.
bool l_logged(const std::string& line)
{
    const std::vector<std::string> lines = rtm_channel_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Builds a set from plain ids. The order of a list carries no meaning: {7, 5} and {5, 7} describe
// the same region.
PRL::EA_SET l_set(const std::vector<int>& emitters, const std::vector<int>& accepters,
                  const std::vector<int>& nodes = {})
{
    PRL::EA_SET s;
    for (int id : emitters) s.m_emitters.insert(id);
    for (int id : accepters) s.m_accepters.insert(id);
    for (int id : nodes) s.m_nodes.insert(id);
    return s;
}

// Copies into a standard vector so that results compare directly with literal lists.
std::vector<int> l_ids(const PRL::ID_VEC& v) { return std::vector<int>(v.begin(), v.end()); }

// ---------------------------------------------------------------------------
// The commit pool
// ---------------------------------------------------------------------------

TEST(RtmPrlCommitPool, CommitsEachRegionOnceAndOrdersByKey)
{
    PRL::EA_SET_COMMIT_POOL pool;
    // Sizes the pool for ids 0 to 15; asking about id 16 after such a reset is an internal error,
    // as the next test shows.
    pool.reset(16);
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({7, 5}, {9}, {1}), true));
    EXPECT_FALSE(pool.try_commit_thread_safe(l_set({5, 7}, {9}, {1}), true)) << "same key: already committed";
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({}, {3}, {2}), false));      // accepters only
    // The key is the smallest id over emitters and accepters together. Here 2 beats 12 and is an
    // accepter, so the set counts as accepter-keyed although it has an emitter.
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({12}, {2}), true));          // smallest slot an accepter
    // Id 4 is the smallest on both sides, and the tie goes to the emitter.
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({4}, {4, 11}, {6}), true));  // a loop: emitter-keyed
    EXPECT_EQ(pool.get_committed_count(), 4u);
    EXPECT_EQ(pool.emitter_keyed_count(), 2u);
    EXPECT_EQ(pool.accepter_keyed_count(), 2u);
    EXPECT_TRUE(pool.is_emitter_claimed(5));
    EXPECT_TRUE(pool.is_accepter_claimed(9));
    EXPECT_FALSE(pool.is_emitter_claimed(9));
    EXPECT_TRUE(pool.is_node_claimed(2)) << "claimed even when not kept";

    std::vector<PRL::EA_COMMIT_SET> out;
    // Emitter-keyed sets come out first, in key order 4, 5, then the accepter-keyed ones, 2, 3.
    // Key 2 therefore lands at index 2, behind the larger key 4. The call also drains the pool's
    // keyed counts, checked at the end.
    pool.indexify_ea_sets(out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(l_ids(out[0].m_emitters), (std::vector<int>{4}));
    EXPECT_EQ(l_ids(out[0].m_accepters), (std::vector<int>{4, 11}));
    EXPECT_EQ(l_ids(out[1].m_emitters), (std::vector<int>{5, 7}));
    EXPECT_EQ(l_ids(out[1].m_nodes), (std::vector<int>{1}));
    EXPECT_EQ(l_ids(out[2].m_accepters), (std::vector<int>{2}));
    EXPECT_EQ(l_ids(out[3].m_accepters), (std::vector<int>{3}));
    // The last commit argument decides only whether the node list is stored. Node 2 of this set
    // was still claimed above.
    EXPECT_TRUE(out[3].m_nodes.empty()) << "nodes not kept";
    EXPECT_EQ(pool.emitter_keyed_count(), 0u);
    EXPECT_EQ(pool.accepter_keyed_count(), 0u);
}

TEST(RtmPrlCommitPool, BrokenCommitsAreInternalErrors)
{
    PRL::EA_SET_COMMIT_POOL pool;
    pool.reset(16);
    EXPECT_EQ(internal_error_text([&] { pool.try_commit_thread_safe(l_set({}, {}), true); }),
              "Illegal operation: Trying to commit empty emitter-accepter set");
    ASSERT_TRUE(pool.try_commit_thread_safe(l_set({5}, {7}), true));
    // Another key holding an accepter claimed already: overlapping regions.
    EXPECT_EQ(internal_error_text([&] { pool.try_commit_thread_safe(l_set({6}, {7}), true); }), "!committed_ref");
    // Other regions still commit.
    EXPECT_TRUE(pool.try_commit_thread_safe(l_set({8}, {10}), true));
    EXPECT_EQ(internal_error_text([&] { (void)pool.is_emitter_claimed(16); }), "Out-of-range in KTL_BOOL_VECTOR");
}

// ---------------------------------------------------------------------------
// Hand-built netlists
// ---------------------------------------------------------------------------

// A hand-built host netlist in the host's shapes and every object a build
// reads.
class RtmDualGraphBuilderParallel : public ::testing::Test,
                                    protected RTM_TEST_HOST_NETLIST,
                                    protected RTM_TEST_BUILD_INPUTS
{
protected:
    RtmDualGraphBuilderParallel()
    {
        // The counters are static and outlive a test; resetting them here lets tests compare
        // absolute values.
        RTM_STATS::reset_stats();
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
    }

    void build_objects(bool with_node_map = true)
    {
        // Must precede the builder, whose constructor arguments dereference these inputs. Calling
        // build_objects() again replaces the builder, which lets one test build several times.
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
        m_builder = std::make_unique<RTM_DUAL_GRAPH_BUILDER>(m_rdg.get(), *m_skip, *m_dt, m_ksf, *m_cap, *m_mgr, false,
                                                             false, nullptr, *m_vlat, *m_sync,
                                                             with_node_map ? &m_node_map : nullptr, nullptr, false);
    }
    // The last argument asks for the parallel flow, which insists on a node set; Guards passes
    // nullptr to show it.
    void build() { m_builder->build_dual_graph(false, &m_dt_node_set, true); }

    UV in_edges(unsigned int id) const { return rtm_test_node_edges(*m_rdg, id, true); }
    UV out_edges(unsigned int id) const { return rtm_test_node_edges(*m_rdg, id, false); }
    unsigned int edge_of(const TDB_NODE* keeper) const
    {
        return static_cast<unsigned int>(m_rdg->find_edge(slot_of(keeper)));
    }

    NODE_SET m_dt_node_set;
    std::unique_ptr<RTM_DUAL_GRAPH_BUILDER> m_builder;
};

// Two registers a (lower id) and b joined by a LUT. The serial flow numbers
// a's forward region, a's backward region, b's forward region; the parallel
// flow numbers the emitter-keyed sets first (a's, b's), then the
// accepter-keyed one (a's backward region).
TEST_F(RtmDualGraphBuilderParallel, IdsFollowTheKeyOrder)
{
    const auto [a, l, b] = chain();
    build_objects();
    // The literal ids below hold only if a's slot id is the smaller one, so this is checked first.
    ASSERT_LT(slot_of(a.reg), slot_of(b.reg));
    msg_clear_records();
    build();

    ASSERT_EQ(m_rdg->get_num_nodes(), 4u);
    ASSERT_EQ(m_rdg->get_num_edges(), 2u);
    // The host takes id 0 and committed set k becomes node k + 1. Set 0 runs from a to b, so node
    // 1 has incoming edge 0 and outgoing edge 1.
    EXPECT_EQ(m_rdg->get_host_node_id(), 0u);
    EXPECT_EQ(edge_of(a.reg), 0u);
    EXPECT_EQ(edge_of(b.reg), 1u);
    EXPECT_EQ(in_edges(1), UV{0});
    EXPECT_EQ(out_edges(1), UV{1});
    EXPECT_EQ(in_edges(2), UV{1});
    EXPECT_TRUE(out_edges(2).empty());
    EXPECT_TRUE(in_edges(3).empty());
    EXPECT_EQ(out_edges(3), UV{0});

    // Region finishing as in the serial flow: b's region drives nothing.
    EXPECT_TRUE(has_dt(2, RTM_DONT_TOUCH::DT_CONSTANT));
    // Node 3 has no incoming edge yet carries no record; it is the missing outgoing edge that
    // marks node 2.
    EXPECT_FALSE(m_dt->dont_touch_exists(1u));
    EXPECT_FALSE(m_dt->dont_touch_exists(3u));
    // Only combinational nodes are mapped.
    EXPECT_EQ(m_node_map.get_id(l.in->get_id()), 1u);
    EXPECT_EQ(m_node_map.get_id(l.out->get_id()), 1u);
    EXPECT_EQ(m_node_map.get_id(b.q->get_id()), 2u);
    EXPECT_EQ(m_node_map.get_id(a.d->get_id()), 3u);
    EXPECT_EQ(m_node_map.get_id(a.reg->get_id()), RDG_INVALID_NODE_ID);

    // Three sets but four nodes: the host node is created without a commit. Statistic 6 below
    // matches the node count with the host included, statistic 5 the edge count.
    EXPECT_TRUE(l_logged("Parallel Committed 3 Emitter-Accepter Sets in Total"));
    EXPECT_TRUE(l_logged("Created Retimer Dual Graph with 4 Nodes and 2 Edges"));
    EXPECT_EQ(RTM_STATS::INT_STATS[6].load(), 4);
    EXPECT_EQ(RTM_STATS::INT_STATS[5].load(), 2);
}

TEST_F(RtmDualGraphBuilderParallel, RegisterLoopingThroughLogicIsOneEmitterKeyedSet)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    // Searching forward or backward from a meets the same region, with a as both emitter and
    // accepter. It is committed once, and a's edge starts and ends at node 1.
    join(a, l, a);
    build_objects();
    msg_clear_records();
    build();
    ASSERT_EQ(m_rdg->get_num_nodes(), 2u);
    EXPECT_EQ(in_edges(1), UV{0});
    EXPECT_EQ(out_edges(1), UV{0});
    EXPECT_TRUE(m_rdg->get_edge(0).is_self_loop());
    EXPECT_TRUE(l_logged("Parallel Committed 1 Emitter-Accepter Sets in Total"));
}

TEST_F(RtmDualGraphBuilderParallel, NetlistWithoutKeeperSitesGivesTheHostNodeOnly)
{
    // A lone LUT has no register around it, so no search has a slot to start from.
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
    const auto [a, l, b] = chain();
    m_tdb.find_edge(l.in, l.out)->add_flags(TDB_EDGE_FLAG_SCC);
    build_objects();
    build();
    // Host plus four regions: a's backward region, a to the cut, the cut to b, and b's forward
    // region. Without the flag the middle two would be one and the count 4.
    ASSERT_EQ(m_rdg->get_num_nodes(), 5u);
    const unsigned int from_a = m_node_map.get_id(l.in->get_id());
    const unsigned int into_b = m_node_map.get_id(l.out->get_id());
    ASSERT_NE(from_a, into_b);
    EXPECT_EQ(in_edges(from_a), UV{edge_of(a.reg)});
    EXPECT_TRUE(out_edges(from_a).empty());
    EXPECT_EQ(out_edges(into_b), UV{edge_of(b.reg)});
    EXPECT_TRUE(has_dt(from_a, RTM_DONT_TOUCH::DT_NON_SLOT_SCC));
    EXPECT_TRUE(has_dt(into_b, RTM_DONT_TOUCH::DT_NON_SLOT_SCC));
    EXPECT_FALSE(has_dt(from_a, RTM_DONT_TOUCH::DT_FAILED_EA));
}

TEST_F(RtmDualGraphBuilderParallel, NonRetimableEdgeFailsTheRegionWithoutCountingIt)
{
    const auto [a, l, b] = chain();
    edge(l.out, b.reg, COMB);  // into a register, not synchronous data
    build_objects();
    build();
    // The region still gets its node and both edges; failure shows only in its don't-touch record.
    EXPECT_EQ(in_edges(1), UV{edge_of(a.reg)});
    EXPECT_EQ(out_edges(1), UV{edge_of(b.reg)});
    EXPECT_TRUE(has_dt(1, RTM_DONT_TOUCH::DT_FAILED_EA));
    EXPECT_EQ(RTM_STATS::INT_STATS[7].load(), 0);
}

// A DSP output inside a region: with a node map the region is marked by
// add_non_slot_buried (never the Skyhop-movable reason); without one no
// record is made and no region node is kept.
TEST_F(RtmDualGraphBuilderParallel, DontTouchNodesNeedTheNodeMap)
{
    const FF a = ff("a");
    const FF b = ff("b");
    CDB_ATOM_NODE* dsp = m_atoms.create_atom(CDB_ATOM_KIND_DSP, "dsp");
    TDB_NODE* dsp_in = cell_node(dsp, "in", 0);
    TDB_NODE* dsp_out = cell_node(dsp, "out", 0);
    m_tdb.set_node_oterm(dsp_out, m_atoms.add_oterm(dsp, DB_OPORT_COMBOUT, 0, "out"));
    edge(a.q, dsp_in);
    edge(dsp_in, dsp_out);
    edge(dsp_out, b.d);
    // Both passes use the same netlist, and build_objects() renews the inputs each time, so only
    // the node map differs.
    for (const bool with_map : {true, false}) {
        build_objects(with_map);
        build();
        EXPECT_TRUE(m_dt_node_set.exists(dsp_out->get_id()));
        const RTM_DONT_TOUCH* dt = m_dt->get_dont_touch(1u);
        if (with_map) {
            ASSERT_NE(dt, nullptr);
            EXPECT_TRUE(dt->m_types.test(RTM_DONT_TOUCH::DT_NON_SLOT_BURIED));
            EXPECT_FALSE(dt->m_types.test(RTM_DONT_TOUCH::DT_NON_SLOT_SKYHOPABLE));
            EXPECT_EQ(dt->get_atom(), dsp);
        } else {
            // Accepts either no record at all or a record made for another reason; only the buried
            // bit is ruled out.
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
    EXPECT_EQ(internal_error_text([&] { m_builder->build_dual_graph(false, nullptr, true); }), "dt_node_set");
    RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value = true;
    EXPECT_EQ(internal_error_text([&] { build(); }), "!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    // The setting is global, so it is put back for later tests. EXPECT_EQ does not leave the test
    // on failure, so a mismatch above still reaches this line.
    RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value = false;
}

// ---------------------------------------------------------------------------
// Thread count
// ---------------------------------------------------------------------------

// Everything a build produced, in id order.
struct SIGNATURE
{
    RTM_TEST_GRAPH_DATA graph;
    // Ordered maps make equality independent of the order in which the records were iterated.
    std::map<unsigned int, RTM_DONT_TOUCH> node_records;
    std::map<int, RTM_DONT_TOUCH> slot_records;
    std::vector<int> dt_node_set;

    bool operator==(const SIGNATURE& o) const
    {
        return graph == o.graph && node_records == o.node_records && slot_records == o.slot_records &&
               dt_node_set == o.dt_node_set;
    }
};

SIGNATURE l_parallel_build(DESIGN_SESSION& session, int threads)
{
    // A ceiling on parallelism, not a promised thread count, in force until this object is
    // destroyed at the end of the function.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    // Each call makes its own graph, records and map; only the session is shared between the
    // compared builds.
    RTM_TEST_DESIGN_INPUTS in(session);
    NODE_SET dt_node_set;
    {
        RTM_DUAL_GRAPH_BUILDER builder(in.m_rdg.get(), *in.m_skip, *in.m_dt, in.m_ksf, *in.m_cap, *in.m_mgr, false,
                                       false, nullptr, *in.m_vlat, *in.m_sync, &in.m_node_map, nullptr, false);
        builder.build_dual_graph(false, &dt_node_set, true);
    }
    SIGNATURE sig{RTM_TEST_GRAPH_DATA(*in.m_rdg, in.m_node_map), {}, {}, {}};
    for (const auto& r : in.m_dt->rdg_node_dont_touches()) sig.node_records.emplace(r.first, r.second);
    for (const auto& r : in.m_dt->slot_dont_touches()) sig.slot_records.emplace(r.first, r.second);
    for (const int id : dt_node_set) sig.dt_node_set.push_back(id);
    // Hash set order is not part of the result, so the ids are sorted before vectors are compared.
    std::sort(sig.dt_node_set.begin(), sig.dt_node_set.end());
    return sig;
}

class RtmDualGraphBuilderParallelThreads : public ::testing::TestWithParam<const char*>
{};

TEST_P(RtmDualGraphBuilderParallelThreads, OneAndManyThreadsGiveTheSameGraph)
{
    const std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session(GetParam());
    const SIGNATURE one = l_parallel_build(*session, 1);
    // Rules out a trivial match: with the host node alone, equal signatures would prove little.
    ASSERT_GT(one.graph.nodes.size(), 1u);
    // Repeated because a result that depends on scheduling may not show in a single run.
    for (int round = 0; round < 3; ++round) EXPECT_TRUE(l_parallel_build(*session, 8) == one) << "round " << round;
}

INSTANTIATE_TEST_SUITE_P(Examples, RtmDualGraphBuilderParallelThreads, ::testing::Values("s27", "s1196", "s9234"));

}  // namespace
