// Bellman-Ford node records: the FIFO queue threaded through them, the
// shortest-path tree with subtree disassembly, and the generation cookie.
#include <gtest/gtest.h>

#include <vector>

#include "rtm/solver/rtm_bf_support.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"

namespace {
using G = RTM_CONSTRAINT_GRAPH;
using NODE = BF_NODE<G>;
using QUEUE = BF_QUEUE<G>;
using WRAPPER = BF_NODE_ARRAY_WRAPPER<G>;

// A record array of n current records with labels r (one per record) and
// an empty queue over it.
class RtmBfSupport : public ::testing::Test
{
protected:
    void make(size_t n)
    {
        m_wrapper.increment_cookie();
        m_wrapper.allocate_bf_nodes(n);
        m_queue.set_bf_nodes(m_wrapper.m_bf_nodes);
        m_r = RTM_RETIMING_SOLUTION(static_cast<unsigned int>(n), 0);
    }
    NODE& at(int i) { return m_wrapper.m_bf_nodes[i]; }
    // Links child under parent with parent edge 100 + child.
    void link(int parent, int child) { at(child).add(at(parent), 100 + child, m_wrapper.m_bf_nodes); }
    std::vector<int> children(int i)
    {
        std::vector<int> out;
        for (int c = at(i).m_first_child; c != -1; c = at(c).m_next_sibling) out.push_back(c);
        return out;
    }
    std::vector<int> queued()
    {
        std::vector<int> out;
        for (NODE* n = m_queue.front(); n != nullptr;
             n = n->m_queue_next == -1 ? nullptr : m_wrapper.m_bf_nodes + n->m_queue_next)
            out.push_back(static_cast<int>(n - m_wrapper.m_bf_nodes));
        return out;
    }
    bool detached(int i)
    {
        const NODE& n = at(i);
        return n.m_parent == -1 && n.m_first_child == -1 && n.m_prev_sibling == -1 && n.m_next_sibling == -1 &&
               n.m_parent_edge == NODE::INVALID_EDGE_OFFSET && !m_queue.on_queue(&n);
    }
    bool disassemble(int dst, int src, uint64_t edge, int delta)
    {
        return at(dst).subtree_disassembly(at(src), edge, delta, m_cycle, m_r, m_queue, m_graph);
    }

    G m_graph;
    WRAPPER m_wrapper;
    QUEUE m_queue;
    RTM_RETIMING_SOLUTION m_r;
    G::NEW_NEG_CYCLE m_cycle;
};

TEST_F(RtmBfSupport, QueueKeepsHeadAndTailConsistent)
{
    make(4);
    EXPECT_TRUE(m_queue.empty());
    // Removing a record that is not queued changes nothing.
    m_queue.remove(&at(2));
    EXPECT_TRUE(m_queue.empty());
    // The only record: popping it empties the queue.
    m_queue.push_back(&at(1));
    EXPECT_EQ(m_queue.pop_front(), &at(1));
    EXPECT_TRUE(m_queue.empty());
    EXPECT_FALSE(m_queue.on_queue(&at(1)));

    for (int i : {0, 1, 2, 3}) m_queue.push_back(&at(i));
    m_queue.remove(&at(0));  // head
    m_queue.remove(&at(3));  // tail
    EXPECT_EQ(queued(), (std::vector<int>{1, 2}));
    m_queue.push_back(&at(3));
    m_queue.remove(&at(2));  // middle
    EXPECT_EQ(queued(), (std::vector<int>{1, 3}));
    EXPECT_EQ(m_queue.pop_front(), &at(1));
    EXPECT_EQ(m_queue.pop_front(), &at(3));
    EXPECT_TRUE(m_queue.empty());
    m_queue.remove(&at(3));
    EXPECT_TRUE(m_queue.empty());
}

TEST_F(RtmBfSupport, SelfLoopReportsItselfAndLeavesTreeAndQueue)
{
    make(3);
    link(0, 1);
    link(1, 2);
    m_queue.push_back(&at(2));
    EXPECT_TRUE(disassemble(1, 1, 77, -4));
    EXPECT_EQ(m_cycle, (G::NEW_NEG_CYCLE{77}));
    EXPECT_EQ(children(0), (std::vector<int>{1}));
    EXPECT_EQ(children(1), (std::vector<int>{2}));
    EXPECT_EQ(queued(), (std::vector<int>{2}));
    EXPECT_EQ(m_r.get_r_vector(), (std::vector<int>{0, 0, 0}));
}

TEST_F(RtmBfSupport, LeafIsOnlyReparented)
{
    make(4);
    link(0, 1);
    link(0, 2);
    link(1, 3);
    m_r.get_r_vector() = {0, 5, 6, 7};
    EXPECT_FALSE(disassemble(3, 2, 55, -3));
    EXPECT_TRUE(m_cycle.empty());
    EXPECT_EQ(children(1), std::vector<int>{});
    EXPECT_EQ(children(2), (std::vector<int>{3}));
    EXPECT_EQ(at(3).m_parent_edge, 55u);
    EXPECT_EQ(m_r.get_r_vector(), (std::vector<int>{0, 5, 6, 7}));
}

TEST_F(RtmBfSupport, SubtreeWithoutSourceIsCutRaisedAndDequeued)
{
    // 0 -> {1, 5}; 1 -> {2, 4}; 2 -> 3. Relax 5 -> 1 by -3.
    make(6);
    link(0, 1);
    link(0, 5);
    link(1, 2);
    link(1, 4);
    link(2, 3);
    for (int i : {3, 5, 2, 4}) m_queue.push_back(&at(i));
    m_r.get_r_vector() = {0, 10, 20, 30, 40, 50};
    EXPECT_FALSE(disassemble(1, 5, 9, -3));
    // Every former descendant of 1 got delta + 1 = -2 and is out of tree and queue.
    EXPECT_EQ(m_r.get_r_vector(), (std::vector<int>{0, 10, 18, 28, 38, 50}));
    for (int i : {2, 3, 4}) EXPECT_TRUE(detached(i)) << i;
    EXPECT_EQ(queued(), (std::vector<int>{5}));
    // 1 is src's first child through the relaxed edge, and has no children.
    EXPECT_EQ(children(5), (std::vector<int>{1}));
    EXPECT_EQ(children(0), (std::vector<int>{5}));
    EXPECT_EQ(children(1), std::vector<int>{});
    EXPECT_EQ(at(1).m_parent_edge, 9u);
}

TEST_F(RtmBfSupport, SourceInsideSubtreeGivesTheTreePathAndTheEdge)
{
    // 0 -> 1; 1 -> {4, 2} (2 newest); 2 -> 3. Relax 3 -> 1.
    make(5);
    link(0, 1);
    link(1, 4);
    link(1, 2);
    link(2, 3);
    EXPECT_TRUE(disassemble(1, 3, 8, -1));
    // From src up to dst's child, then the relaxed edge.
    EXPECT_EQ(m_cycle, (G::NEW_NEG_CYCLE{103, 102, 8}));

    // src a direct child of dst: its own parent edge, then the edge.
    make(3);
    link(0, 1);
    link(1, 2);
    m_cycle.clear();
    EXPECT_TRUE(disassemble(1, 2, 6, -1));
    EXPECT_EQ(m_cycle, (G::NEW_NEG_CYCLE{102, 6}));
}

TEST_F(RtmBfSupport, CookieWrapReinitialisesEveryRecord)
{
    make(3);
    for (int i = 0; i < 3; ++i) {
        at(i).m_rdg_node = 99;
        at(i).m_parent = 1;
        at(i).m_queue_next = 2;
    }
    m_wrapper.m_cookie = 0xFFFF;
    m_wrapper.increment_cookie();
    EXPECT_EQ(m_wrapper.m_cookie, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(i).m_rdg_node, static_cast<uint32_t>(i));
        EXPECT_EQ(at(i).m_cookie, 0);
        EXPECT_EQ(at(i).m_parent, -1);
        EXPECT_EQ(at(i).m_queue_next, -1);
    }
    // An ordinary increment makes every record stale and touches none.
    at(0).m_parent = 2;
    m_wrapper.increment_cookie();
    EXPECT_EQ(at(0).m_parent, 2);
    EXPECT_NE(at(0).m_cookie, m_wrapper.m_cookie);
    m_wrapper.make_current(at(0));
    EXPECT_EQ(at(0).m_parent, -1);

    WRAPPER empty;
    empty.m_cookie = 0xFFFF;
    empty.increment_cookie();
    EXPECT_EQ(empty.m_cookie, 0);
    EXPECT_EQ(empty.m_bf_nodes, nullptr);
}

}  // namespace
