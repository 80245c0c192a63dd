// Super clock transfers of the constraint graph: relevant clock transfers,
// node-to-SCT maps and local indexes, membership, dirty SCTs, the skip-edge
// cache and the negative-cycle queries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Starts with every bit false and sets the listed ones, so each index in the set has to be below
// size. to_string() prints the highest index first: l_bits(4, {0, 2}) reads "0101".
KTL_BOOL_VECTOR l_bits(unsigned int size, std::initializer_list<unsigned int> set)
{
    KTL_BOOL_VECTOR v;
    v.resize(size, false);
    for (const unsigned int b : set) v.set(b);
    return v;
}

// A dual graph of the host node 0 and nodes 1 .. n-1 without slot edges, and
// its constraint graph.
class RtmConstraintGraphSct : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmConstraintGraphSct() : RTM_TEST_CONSTRAINT_GRAPHS(8) {}

    // Adds a constraint that belongs to all clock transfers. The result starts as null, so a
    // caller can tell when no edge was handed back. The two 0xFFFFFFFF arguments match what a
    // fresh RBF_EDGE reports for edge1 and edge2.
    RBF_EDGE* basic(uint32_t src, uint32_t dst, int weight = 0)
    {
        RBF_EDGE* out = nullptr;
        m_graph->add_non_timing_constraint_edge(src, dst, weight, RBF_EDGE::BASIC, 0xFFFFFFFF, 0xFFFFFFFF, &out, {});
        return out;
    }
    // Adds a setup constraint of weight -1 with slack and relationship kept as a pair. The sct
    // argument is taken as a plain clock transfer number until map_ct_to_super_ct has run, and as
    // an SCT number after that.
    RBF_EDGE* setup(uint32_t src, uint32_t dst, int sct, int slack, int rel)
    {
        RBF_EDGE* out = nullptr;
        m_graph->add_setup_constraint_edge(src, dst, -1, RBF_EDGE::SETUP, 1, 2, &out, RTM_SLACK(slack, rel), sct, {});
        return out;
    }
};

}  // namespace

TEST_F(RtmConstraintGraphSct, RelevantClockTransfersGrowAndMerge)
{
    build(3);
    m_graph->add_relevant_cts(1, l_bits(4, {0, 2}));
    // The second call merges with the first instead of replacing it: 0101 or 0011 gives 0111.
    m_graph->add_relevant_cts(1, l_bits(4, {0, 1}));
    EXPECT_EQ(m_graph->get_relevant_cts(1).to_string(), "0111");
    EXPECT_TRUE(m_graph->is_relevant_ct(1, 2));
    EXPECT_FALSE(m_graph->is_relevant_ct(1, 3));
    // An index past the end of the node's four bits answers false and raises no error.
    EXPECT_FALSE(m_graph->is_relevant_ct(1, 40));
    // The node's vector may grow but not shrink: two bits against the four already stored trip the
    // check. The mask test below has the same rule, with three bits against four.
    EXPECT_EQ(internal_error_text([&] { m_graph->add_relevant_cts(1, l_bits(2, {0})); }),
              "relevant_cts.size() >= m_relevant_cts[id].size()");
    EXPECT_EQ(internal_error_text([&] { m_graph->is_relevant_ct_mask(1, l_bits(3, {0})); }),
              "cts.size() >= m_relevant_cts[id].size()");

    // The mask test grows the node's vector.
    EXPECT_FALSE(m_graph->is_relevant_ct_mask(1, l_bits(6, {5})));
    // One shared bit is enough. The node holds 0, 1 and 2, so the mask {1, 5} matches through bit
    // 1, while {5} alone did not.
    EXPECT_TRUE(m_graph->is_relevant_ct_mask(1, l_bits(6, {1, 5})));
    EXPECT_EQ(m_graph->get_relevant_cts(1).size(), 6u);
    EXPECT_TRUE(m_graph->get_relevant_cts(2).empty());

    // The three leading zeros for node 1 come from the mask test, which widened the vector to six
    // bits. Node 2 never received a transfer and prints nothing after the equals sign.
    m_graph->dump_relevant_cts();
    EXPECT_TRUE(rtm_logged("  relevant_cts[1] = 000111"));
    EXPECT_TRUE(rtm_logged("  relevant_cts[2] = "));
}

TEST_F(RtmConstraintGraphSct, HostNodeIsSingleWithOneSctAndMultiWithSeveral)
{
    build(3);
    {
        // Three transfers grouped into one SCT.
        RTM_DOMAIN_MGR one;
        // The pairs {0, 1} and {0, 2} share transfer 0, which chains all three transfers into SCT
        // 0.
        rtm_test_make_domain(one, 3, {{0, 1}, {0, 2}});
        // The outer list is indexed by node: node 0 gets no transfer, node 1 gets transfer 2 and
        // node 2 gets transfer 1.
        add_cts(one, {{}, {2}, {1}});
        // The host is a member of each SCT even though its own transfer list is empty. With a
        // single SCT it is stored like an ordinary node, as the pair of SCT 0 and local index 0.
        EXPECT_EQ(m_graph->get_rdg_node_super_ct(0), 0);
        EXPECT_EQ(m_graph->get_super_ct_local_index_pair(0), std::make_pair(0, 0));
        EXPECT_EQ(m_graph->get_rdg_nodes_for_super_ct(0), (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ(m_graph->get_per_sct_local_index_from_rdg_node_id(0, 2), 2);
    }
    {
        RTM_DOMAIN_MGR three;
        // Without pairs each transfer forms its own SCT, so the host is now in three of them and
        // switches to the multi form.
        rtm_test_make_domain(three, 3);
        add_cts(three, {{}, {2}, {1}});
        EXPECT_EQ(m_graph->get_rdg_node_super_ct(0), RTM_CONSTRAINT_GRAPH::SUPER_CT_MULTI);
        // A multi node has no single local index, so the pair holds only the markers -2 and -1.
        // Its real SCTs are in the bit vector, and its indexes have to be looked up per SCT.
        EXPECT_EQ(m_graph->get_super_ct_local_index_pair(0), std::make_pair(-2, -1));
        EXPECT_EQ(m_graph->get_multi_super_cts(0)->to_string(), "111");
        for (int s = 0; s < 3; ++s) {
            // The host heads each SCT's node list, which is why its local index is 0 in all of
            // them.
            EXPECT_EQ(m_graph->get_rdg_nodes_for_super_ct(s).front(), 0u) << s;
            EXPECT_EQ(m_graph->get_per_sct_local_index_from_rdg_node_id(s, 0), 0) << s;
            EXPECT_TRUE(m_graph->rdg_node_part_of_super_ct(0, s)) << s;
        }
        // A rebuild starts from scratch: node 2 is no longer in SCT 0.
        EXPECT_EQ(m_graph->get_rdg_nodes_for_super_ct(0), std::vector<uint32_t>{0});
        EXPECT_EQ(m_graph->get_rdg_nodes_for_super_ct(1), (std::vector<uint32_t>{0, 2}));
    }
}

TEST_F(RtmConstraintGraphSct, NodeMapsLocalIndexesAndMembership)
{
    build(7);
    RTM_DOMAIN_MGR domain;
    rtm_test_make_domain(domain, 3);
    // Node 2 has transfers in SCTs 2 and 0; node 4 has none.
    add_cts(domain, {{}, {0}, {2, 0}, {2}, {}, {2}, {1}});

    EXPECT_EQ(m_graph->get_num_super_cts(), 3u);
    // Each list starts with the host and continues in ascending node order.
    EXPECT_EQ(m_graph->get_rdg_nodes_for_super_ct(0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(m_graph->get_rdg_nodes_for_super_ct(1), (std::vector<uint32_t>{0, 6}));
    EXPECT_EQ(m_graph->get_rdg_nodes_for_super_ct(2), (std::vector<uint32_t>{0, 2, 3, 5}));
    // SCTs are ordered by falling node count: SCT 2 has four nodes, SCT 0 three and SCT 1 two.
    EXPECT_EQ(m_graph->get_super_ct_order(), (std::vector<unsigned int>{2, 0, 1}));

    // The multi node: pair {-2, -1}, bits 0 and 2, local indexes equal to the
    // list lengths just before it was appended.
    EXPECT_EQ(m_graph->get_rdg_node_super_ct(2), RTM_CONSTRAINT_GRAPH::SUPER_CT_MULTI);
    EXPECT_EQ(m_graph->get_super_ct_local_index_pair(2), std::make_pair(-2, -1));
    EXPECT_EQ(m_graph->get_multi_super_cts(2)->to_string(), "101");
    // Node 2 follows nodes 0 and 1 in SCT 0, giving index 2, but only the host in SCT 2, giving
    // index 1. A local index therefore means nothing without its SCT.
    EXPECT_EQ(m_graph->get_per_sct_local_index_from_rdg_node_id(0, 2), 2);
    EXPECT_EQ(m_graph->get_per_sct_local_index_from_rdg_node_id(2, 2), 1);
    EXPECT_EQ(m_graph->get_per_sct_local_index_from_rdg_node_id(2, 5), 3);
    EXPECT_EQ(m_graph->get_super_cts_for_rdg_node(2).to_string(), "101");
    EXPECT_EQ(m_graph->get_super_cts_for_rdg_node(3).to_string(), "100");
    // The invalid node id is accepted here and gives an empty set that still has one bit per SCT.
    EXPECT_EQ(m_graph->get_super_cts_for_rdg_node(RDG_INVALID_NODE_ID).to_string(), "000");
    const KTL_BOOL_VECTOR* multi = nullptr;
    // This overload returns -2 and points multi at the bit set for a node of several SCTs. For a
    // node of one SCT it returns that SCT and resets the pointer to null, so a pointer left from
    // an earlier call does not survive.
    EXPECT_EQ(m_graph->get_super_cts_for_rdg_node(2, multi), -2);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(m_graph->get_super_cts_for_rdg_node(3, multi), 2);
    EXPECT_EQ(multi, nullptr);
    // Several SCTs are reported as -1 here, not as the -2 used by the maps.
    EXPECT_EQ(m_graph->rdg_node_single_super_ct(2), -1);
    EXPECT_EQ(m_graph->rdg_node_single_super_ct(5), 2);

    // The node without transfers.
    EXPECT_EQ(m_graph->get_rdg_node_super_ct(4), RTM_CONSTRAINT_GRAPH::SUPER_CT_INVALID);
    // Only the first number tells this case from a multi node: -1 for no SCT, -2 for several. The
    // second is -1 in both.
    EXPECT_EQ(m_graph->get_super_ct_local_index_pair(4), std::make_pair(-1, -1));
    for (int s = 0; s < 3; ++s) EXPECT_FALSE(m_graph->rdg_node_part_of_super_ct(4, s)) << s;

    // Local-index lookups outside the node's SCTs.
    EXPECT_EQ(internal_error_text([&] { m_graph->get_per_sct_local_index_from_rdg_node_id(0, 4); }),
              "sct_local_index_pair.first == SUPER_CT_MULTI");
    // A node with one SCT or none fails the multi check when asked about another SCT. Node 2 below
    // passes that check, being multi, and fails one step later because its map has no entry for
    // SCT 1.
    EXPECT_EQ(internal_error_text([&] { m_graph->get_per_sct_local_index_from_rdg_node_id(2, 1); }),
              "sct_local_index_pair.first == SUPER_CT_MULTI");
    EXPECT_EQ(internal_error_text([&] { m_graph->get_per_sct_local_index_from_rdg_node_id(1, 2); }),
              "sct_map_it != sct_map.end()");
    EXPECT_EQ(internal_error_text([&] { m_graph->get_per_sct_local_index_from_rdg_node_id(0, 7); }),
              "rdg_node_id < m_rdg_node_to_super_ct_local_index.size()");
    EXPECT_EQ(internal_error_text([&] { m_graph->get_rdg_nodes_for_super_ct(3); }),
              "super_ct < m_super_ct_to_rdg_nodes.size()");
    EXPECT_EQ(internal_error_text([&] { m_graph->rdg_node_part_of_super_ct(7, 0); }),
              "rdg_node_id < m_rdg_node_to_super_ct.size()");

    // Membership of nodes and edges.
    EXPECT_TRUE(m_graph->rdg_node_part_of_super_ct(2, 0));
    EXPECT_FALSE(m_graph->rdg_node_part_of_super_ct(2, 1));
    EXPECT_TRUE(m_graph->rdg_node_part_of_super_ct(2, 2));
    EXPECT_FALSE(m_graph->rdg_node_part_of_super_ct(1, 2));
    // An edge of all transfers is part of an SCT only if both ends are. Nodes 1 and 2 share SCT 0,
    // but SCT 2 holds node 2 alone.
    const RBF_EDGE* e = basic(1, 2);
    EXPECT_TRUE(m_graph->constraint_edge_part_of_super_ct(*e, 0));
    EXPECT_FALSE(m_graph->constraint_edge_part_of_super_ct(*e, 2));

    EXPECT_TRUE(rtm_logged("Super-ct set size:"));
    // SCT 2 is logged with its four nodes, the host included.
    EXPECT_TRUE(rtm_logged("2: 4"));
    // Building the maps leaves each SCT dirty, and nothing has cleared a bit since.
    EXPECT_EQ(m_graph->dirty_super_cts().to_string(), "111");

    // A transfer the domain manager does not know.
    m_graph->add_relevant_cts(4, l_bits(5, {4}));
    // The domain has transfers 0 to 2 only, so transfer 4 on node 4 stops the rebuild before it
    // can be mapped to an SCT.
    EXPECT_EQ(internal_error_text([&] { m_graph->finalize_rdg_node_super_ct_maps(domain); }), "ct_index = 4 size = 3");
}

TEST_F(RtmConstraintGraphSct, ChangedEdgesMarkTheirSctsDirty)
{
    build(7);
    RTM_DOMAIN_MGR domain;
    rtm_test_make_domain(domain, 6);
    // Node 4 is in SCTs 3 and 5; nodes 5 and 6 in none.
    add_cts(domain, {{}, {3}, {3}, {5}, {3, 5}, {}, {}});
    // Held by reference, so the checks below see what the graph marks without fetching the vector
    // again.
    KTL_BOOL_VECTOR& dirty = m_graph->dirty_super_cts();
    EXPECT_EQ(dirty.to_string(), "111111");

    // The range given to assign includes its last index, hence size() - 1. This needs a vector
    // that is not empty.
    const auto clean = [&] { dirty.assign(0, dirty.size() - 1, false); };
    clean();
    // The SCTs of both ends are joined, not intersected: node 1 brings SCT 3, node 4 brings SCTs 3
    // and 5, and bits 3 and 5 are set.
    basic(1, 4);
    EXPECT_EQ(dirty.to_string(), "101000");
    clean();
    basic(5, 6);
    EXPECT_EQ(dirty.to_string(), "000000");
    clean();
    RBF_EDGE* e = basic(3, 5, 2);
    // Adding the edge has already marked SCT 5. Clearing again makes sure the bit seen below comes
    // from the weight change alone.
    clean();
    m_graph->update_edge_weight(e, 3);
    EXPECT_EQ(dirty.to_string(), "100000");
}

TEST_F(RtmConstraintGraphSct, SkipEdgeCacheEntries)
{
    build(7);
    RTM_DOMAIN_MGR domain;
    rtm_test_make_domain(domain, 6);
    add_cts(domain, {{}, {3}, {3}, {5}, {3, 5}, {}, {}});

    // These two are disabled after the table has added its edges and just before the cache is
    // built, one through the graph and one by changing only its kind.
    RBF_EDGE* disabled = basic(2, 1);
    RBF_EDGE* disabled_in_place = basic(1, 2, 5);
    const struct
    {
        RBF_EDGE* edge;
        // A small number is the one SCT the edge counts in. 0xFFFE marks an edge of all transfers
        // whose ends do not settle on one SCT; the host agrees with any single SCT. 0xFFFF marks a
        // disabled edge or a timing edge with an end outside its own SCT.
        uint16_t entry;
        const char* what;
    } cases[] = {
        {basic(0, 1), 3, "all transfers, host to SCT 3"},
        {basic(1, 0), 3, "all transfers, SCT 3 to host"},
        {basic(1, 2), 3, "all transfers inside SCT 3"},
        {basic(1, 3), 0xFFFE, "all transfers, SCT 3 to SCT 5"},
        {basic(4, 1), 0xFFFE, "all transfers, several SCTs to SCT 3"},
        {basic(5, 1), 0xFFFE, "all transfers, no SCT to SCT 3"},
        {basic(0, 4), 0xFFFE, "all transfers, host to several SCTs"},
        {setup(1, 3, 3, -10, 100), 0xFFFF, "SCT 3 into a node of SCT 5 only"},
        {setup(1, 4, 3, -10, 100), 3, "SCT 3 into a node of several SCTs"},
        {setup(0, 2, 3, -10, 100), 3, "SCT 3 from the host"},
        {setup(2, 4, 5, -10, 100), 0xFFFF, "SCT 5 from a node of SCT 3"},
        {disabled, 0xFFFF, "disabled"},
        {disabled_in_place, 0xFFFF, "disabled in place"},
    };
    m_graph->disable_constraint(disabled);
    disabled_in_place->set_type(RBF_EDGE::DISABLED);

    m_graph->build_skip_edge_cache();
    // The cache is indexed by edge id, so disabled edges keep their slot too.
    ASSERT_EQ(m_graph->skip_edge_cache().size(), m_graph->get_num_edges());
    for (const auto& c : cases) {
        ASSERT_NE(c.edge, nullptr) << c.what;
        EXPECT_EQ(m_graph->get_skip_edge_cache_entry(c.edge->get_id()), c.entry) << c.what;
    }
    EXPECT_EQ(internal_error_text([&] { m_graph->get_skip_edge_cache_entry(m_graph->get_num_edges()); }),
              "edge_id < m_skip_edge_cache.size()");
    m_graph->release_skip_edge_cache();
    EXPECT_TRUE(m_graph->skip_edge_cache().empty());
}

TEST_F(RtmConstraintGraphSct, MappingClockTransfersHappensOnce)
{
    build(3);
    RTM_DOMAIN_MGR domain;
    rtm_test_make_domain(domain, 4, {{1, 3}});  // SCTs: {0}, {1, 3}, {2}
    // Both edges are added before the mapping, since it rewrites the numbers stored in existing
    // edges. Transfer 3 is in the second group, so this edge ends up with SCT 1.
    RBF_EDGE* timing = setup(1, 2, 3, -10, 100);
    RBF_EDGE* structural = basic(2, 1);
    m_graph->map_ct_to_super_ct(domain, true);
    EXPECT_TRUE(m_graph->using_super_cts());
    EXPECT_EQ(timing->get_super_ct(), 1);
    EXPECT_TRUE(structural->is_all_clock_transfers());
    // After the first pass the edges hold SCT numbers, which a second pass would take for transfer
    // numbers. The check fails with either value of the flag.
    EXPECT_EQ(internal_error_text([&] { m_graph->map_ct_to_super_ct(domain, false); }), "!m_using_super_cts");
}

TEST_F(RtmConstraintGraphSct, NegativeCycleQueries)
{
    build(4);
    // Cycles run against the edges: the first edge's destination is the last
    // edge's source.
    const RBF_EDGE* a = setup(1, 2, 6, -30, 1000);
    const RBF_EDGE* b = setup(2, 1, 1, -10, 100);
    const RBF_EDGE* c = basic(2, 1);
    const RTM_CONSTRAINT_GRAPH::NEW_NEG_CYCLE timing_cycle = {a->get_id(), b->get_id()};

    // The old content must not leak into the result. The vector starts with two bits and bit 0
    // set, and comes back with seven bits, just 1 and 6 set.
    KTL_BOOL_VECTOR scts = l_bits(2, {0});
    m_graph->find_super_cts_from_negative_cycle(timing_cycle, scts);
    EXPECT_EQ(scts.to_string(), "1000010");
    // The edge of all transfers adds no SCT, and bit 1 from the previous call is gone.
    m_graph->find_super_cts_from_negative_cycle({a->get_id(), c->get_id()}, scts);
    EXPECT_EQ(scts.to_string(), "1000000");
    EXPECT_EQ(internal_error_text([&] { m_graph->find_super_cts_from_negative_cycle({}, scts); }),
              "negative_cycle.size() > 0");
    // A single edge closes a cycle only if it is a self loop; this one ends at node 2 and starts
    // at node 1.
    EXPECT_EQ(internal_error_text([&] { m_graph->find_super_cts_from_negative_cycle({a->get_id()}, scts); }),
              "get_edge(negative_cycle[0]).get_dst_node_id() == get_edge(negative_cycle.back()).get_src_node_id()");

    // The largest ratio wins (-30/1000 over -10/100); on equal ratios the
    // first edge.
    RTM_SLACK_VEC targets;
    // No edge has this transfer number, so a missing write to ct would show.
    int ct = -5;
    RTM_SLACK best = m_graph->get_max_slack_of_negative_cycle(timing_cycle, targets, nullptr, &ct);
    EXPECT_EQ(best.m_slack, -30);
    EXPECT_EQ(best.m_relationship, 1000);
    EXPECT_EQ(ct, 6);
    // -300/10000 equals -30/1000, so only the position in the cycle decides which transfer is
    // reported.
    const RBF_EDGE* same_ratio = setup(2, 1, 2, -300, 10000);
    best = m_graph->get_max_slack_of_negative_cycle({a->get_id(), same_ratio->get_id()}, targets, nullptr, &ct);
    EXPECT_EQ(ct, 6);
    best = m_graph->get_max_slack_of_negative_cycle({same_ratio->get_id(), a->get_id()}, targets, nullptr, &ct);
    EXPECT_EQ(ct, 2);

    // Without timing edges: the illegal slack and one cycle file.
    char cwd[4096];
    // The cycle file is written to the working directory, so the test moves to a fresh temporary
    // one and remembers the way back.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string dir = ::testing::TempDir() + "rtm_cg_sct_XXXXXX";
    // mkdtemp replaces the X characters in place and needs the string's own writable buffer.
    ASSERT_NE(mkdtemp(&dir[0]), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const RBF_EDGE* d = basic(1, 2, 4);
    best = m_graph->get_max_slack_of_negative_cycle({d->get_id(), c->get_id()}, targets, nullptr, nullptr);
    // The counter is read after the query, so the name also fits when earlier cycles were dumped
    // in the same process.
    const std::string file =
        "negative_cycle_" + std::to_string(RTM_CONSTRAINT_GRAPH::num_negative_cycle_dumps()) + ".ncdot";
    EXPECT_EQ(access(file.c_str(), F_OK), 0);
    std::remove(file.c_str());
    // The working directory is restored before the temporary one is deleted, and later tests start
    // where they expect to.
    ASSERT_EQ(chdir(cwd), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    EXPECT_EQ(best.m_slack, RTM_SLACK::ILLEGAL_SLACK.m_slack);
    EXPECT_TRUE(rtm_logged("negative cycle doesn't have any timing edges"));
}
