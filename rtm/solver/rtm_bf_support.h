// Node records, work queue and shortest-path tree of the Bellman-Ford solve.
//
// BF_NODE is one record per solver node, kept in one contiguous array owned
// by BF_NODE_ARRAY_WRAPPER. Each record holds the node's place in the current
// shortest-path tree (parent, first child, doubly linked sibling list, the
// tree edge that reached it) and its place in the FIFO work queue BF_QUEUE.
// Every link is a 32-bit index into the same array; -1 (0xFFFFFFFF) is none.
//
// Generations: a record is current when its cookie equals the array's.
// Incrementing the array's 16-bit cookie makes every record stale at once,
// which empties the tree and the queue without touching a record; the solve
// calls make_current() before it reads or links a record. Only when the
// cookie wraps are all records re-initialised (in parallel).
//
// All three are templates over the solver's graph type G only to give each
// graph its own instance; no member reads the graph.
//
// Concurrency: an array and its queue belong to the thread running the
// owning solver's solve. Only the two initialisation loops use worker
// threads, each writing its own records, and they finish before returning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"

template <class G>
class BF_QUEUE;

template <class G>
class BF_NODE
{
public:
    static constexpr uint32_t INVALID_EDGE_OFFSET = 0xFFFFFFFFu;
    static constexpr int32_t NONE = -1;

    void initialize(uint16_t cookie)
    {
        m_parent_edge = INVALID_EDGE_OFFSET;
        m_parent = NONE;
        m_first_child = NONE;
        m_prev_sibling = NONE;
        m_next_sibling = NONE;
        m_queue_prev = NONE;
        m_queue_next = NONE;
        m_cookie = cookie;
        m_mark = 0;
        m_scanned = 0;
    }
    void initialize(uint16_t cookie, uint32_t node)
    {
        initialize(cookie);
        m_rdg_node = node;
    }

    void set_rdg_node(uint32_t node) { m_rdg_node = node; }
    uint32_t get_rdg_node_id() const { return m_rdg_node; }
    void set_cookie(uint16_t cookie) { m_cookie = cookie; }
    uint16_t get_cookie() const { return m_cookie; }

    // Makes this record the first child of parent, reached by edge. The
    // record must not be in a child list.
    void add(BF_NODE& parent, uint32_t edge, BF_NODE* bf_nodes)
    {
        const int32_t self = index_in(bf_nodes);
        m_parent = parent.index_in(bf_nodes);
        m_next_sibling = parent.m_first_child;
        parent.m_first_child = self;
        if (m_next_sibling != NONE) bf_nodes[m_next_sibling].m_prev_sibling = self;
        m_prev_sibling = NONE;
        m_parent_edge = edge;
    }

    // Takes the record out of its parent's child list; its parent edge, its
    // own children and its queue links stay.
    void remove(BF_NODE* bf_nodes)
    {
        if (m_parent != NONE && bf_nodes[m_parent].m_first_child == index_in(bf_nodes))
            bf_nodes[m_parent].m_first_child = m_next_sibling;
        if (m_prev_sibling != NONE) bf_nodes[m_prev_sibling].m_next_sibling = m_next_sibling;
        if (m_next_sibling != NONE) bf_nodes[m_next_sibling].m_prev_sibling = m_prev_sibling;
        m_parent = NONE;
        m_prev_sibling = NONE;
        m_next_sibling = NONE;
    }

    void change_parent(BF_NODE& parent, uint32_t edge, BF_NODE* bf_nodes)
    {
        remove(bf_nodes);
        add(parent, edge, bf_nodes);
    }

    // Drops every tree link; queue links, cookie, mark and node id stay.
    void clear()
    {
        m_parent_edge = INVALID_EDGE_OFFSET;
        m_parent = NONE;
        m_first_child = NONE;
        m_prev_sibling = NONE;
        m_next_sibling = NONE;
    }

    // Called on the record of dst right after the solve lowered r[dst] by
    // relaxing `edge` from src; delta = new label - old label (< 0).
    // Cuts dst's subtree out of the tree and out of the queue, raising each
    // cut label by delta + 1, and re-parents dst under src. Returns true
    // with the negative cycle in `cycle` (tree edges from src up to dst's
    // child, then `edge`) when src lies in that subtree or is dst itself;
    // the tree is then left as it stands for the caller to reset.
    bool subtree_disassembly(BF_NODE& src, uint64_t edge, int32_t delta, typename G::NEW_NEG_CYCLE& cycle,
                             RTM_RETIMING_SOLUTION& r, BF_QUEUE<G>& queue, const G& graph);

    uint32_t m_parent_edge = INVALID_EDGE_OFFSET;
    uint32_t m_rdg_node = 0;
    int32_t m_parent = NONE;
    int32_t m_first_child = NONE;
    int32_t m_prev_sibling = NONE;
    int32_t m_next_sibling = NONE;
    int32_t m_queue_prev = NONE;
    int32_t m_queue_next = NONE;
    uint16_t m_cookie = 0;
    uint8_t m_mark = 0;
    // 1 once the solve scanned the record at its current label.
    uint8_t m_scanned = 0;

private:
    int32_t index_in(const BF_NODE* bf_nodes) const { return static_cast<int32_t>(this - bf_nodes); }
    // The walk of subtree_disassembly once this record has children; kept out
    // of line so the solve's edge loop stays small.
    __attribute__((noinline)) bool disassemble_subtree(BF_NODE& src, uint64_t edge, int32_t delta,
                                                       typename G::NEW_NEG_CYCLE& cycle, int* labels,
                                                       BF_QUEUE<G>& queue);
};

// FIFO of records threaded through their queue links; no storage of its own.
template <class G>
class BF_QUEUE
{
public:
    using NODE = BF_NODE<G>;

    BF_QUEUE() = default;
    explicit BF_QUEUE(NODE* bf_nodes) : m_bf_nodes(bf_nodes) {}

    void set_bf_nodes(NODE* bf_nodes) { m_bf_nodes = bf_nodes; }
    NODE* get_bf_nodes() const { return m_bf_nodes; }

    bool empty() const { return m_head == nullptr; }
    NODE* front() const { return m_head; }

    // The caller tests on_queue() first.
    void push_back(NODE* n) { push_back(n, index_of(n)); }
    // The same for the record n at `index`, known to the caller.
    void push_back(NODE* n, int32_t index)
    {
        if (m_head == nullptr) {
            m_head = m_tail = n;
            m_tail_index = index;
            n->m_queue_prev = NODE::NONE;
            n->m_queue_next = NODE::NONE;
            return;
        }
        n->m_queue_next = NODE::NONE;
        n->m_queue_prev = m_tail_index;
        m_tail->m_queue_next = index;
        m_tail = n;
        m_tail_index = index;
    }

    // Only on a non-empty queue.
    NODE* pop_front()
    {
        NODE* n = m_head;
        if (m_head == m_tail) {
            m_head = m_tail = nullptr;
        } else {
            m_head = m_bf_nodes + n->m_queue_next;
            m_head->m_queue_prev = NODE::NONE;
        }
        n->m_queue_prev = NODE::NONE;
        n->m_queue_next = NODE::NONE;
        return n;
    }

    // Takes n out of any position; a record that is not queued is left alone.
    void remove(NODE* n)
    {
        if (!on_queue(n)) return;
        NODE* prev = n->m_queue_prev == NODE::NONE ? nullptr : m_bf_nodes + n->m_queue_prev;
        NODE* next = n->m_queue_next == NODE::NONE ? nullptr : m_bf_nodes + n->m_queue_next;
        if (n == m_head) m_head = next;
        if (n == m_tail) {
            m_tail = prev;
            m_tail_index = n->m_queue_prev;
        }
        if (prev != nullptr) prev->m_queue_next = n->m_queue_next;
        if (next != nullptr) next->m_queue_prev = n->m_queue_prev;
        n->m_queue_prev = NODE::NONE;
        n->m_queue_next = NODE::NONE;
    }

    bool on_queue(const NODE* n) const
    {
        return n == m_head || n->m_queue_prev != NODE::NONE || n->m_queue_next != NODE::NONE;
    }

    // The records' links are left stale; a cookie increment always goes with it.
    void clear() { m_head = m_tail = nullptr; }

private:
    int32_t index_of(const NODE* n) const { return static_cast<int32_t>(n - m_bf_nodes); }

    NODE* m_bf_nodes = nullptr;
    NODE* m_head = nullptr;
    NODE* m_tail = nullptr;
    int32_t m_tail_index = NODE::NONE;  // m_tail's index, valid while queued
};

template <class G>
class BF_NODE_ARRAY_WRAPPER
{
public:
    using NODE = BF_NODE<G>;

    BF_NODE_ARRAY_WRAPPER() = default;
    ~BF_NODE_ARRAY_WRAPPER() { release(m_bf_nodes); }
    BF_NODE_ARRAY_WRAPPER(const BF_NODE_ARRAY_WRAPPER&) = delete;
    BF_NODE_ARRAY_WRAPPER& operator=(const BF_NODE_ARRAY_WRAPPER&) = delete;
    BF_NODE_ARRAY_WRAPPER(BF_NODE_ARRAY_WRAPPER&& other)
    noexcept
        : m_bf_nodes(std::exchange(other.m_bf_nodes, nullptr)),
          m_node_count(std::exchange(other.m_node_count, 0)),
          m_cookie(other.m_cookie)
    {}
    BF_NODE_ARRAY_WRAPPER& operator=(BF_NODE_ARRAY_WRAPPER&& other) noexcept
    {
        if (this != &other) {
            release(m_bf_nodes);
            m_bf_nodes = std::exchange(other.m_bf_nodes, nullptr);
            m_node_count = std::exchange(other.m_node_count, 0);
            m_cookie = other.m_cookie;
        }
        return *this;
    }

    // Advances the generation; at the wrap from 65535 every record is
    // re-initialised with cookie 0, so all are current and empty.
    void increment_cookie()
    {
        const uint16_t before = m_cookie;
        m_cookie = static_cast<uint16_t>(before + 1);
        if (before == 0xFFFF && m_node_count != 0) parallel_initialize(m_node_count, 0);
    }

    // Record i gets initialize(m_cookie, i), for i < count.
    void initialize_bf_nodes_prl(size_t count) { parallel_initialize(count, m_cookie); }

    // Replaces the array by `count` fresh records of the current cookie.
    // One spare record sits before record 0: m_bf_nodes[-1] takes the
    // writes through a link that names no record (-1), so a caller may link
    // records without testing for -1 first.
    void allocate_bf_nodes(size_t count)
    {
        release(m_bf_nodes);
        m_bf_nodes = nullptr;
        m_node_count = 0;
        m_bf_nodes = new NODE[count + 1] + 1;
        m_node_count = count;
        initialize_bf_nodes_prl(count);
    }

    void make_current(NODE& n) const
    {
        if (n.m_cookie != m_cookie) n.initialize(m_cookie);
    }

    NODE* get_bf_nodes() const { return m_bf_nodes; }
    size_t get_node_count() const { return m_node_count; }
    uint16_t get_cookie() const { return m_cookie; }

    NODE* m_bf_nodes = nullptr;
    size_t m_node_count = 0;
    uint16_t m_cookie = 0;

private:
    static void release(NODE* nodes)
    {
        if (nodes != nullptr) delete[](nodes - 1);
    }
    void parallel_initialize(size_t count, uint16_t cookie)
    {
        NODE* nodes = m_bf_nodes;
        if (count < RTM_PRL_MIN_RECORDS) {
            for (size_t i = 0; i < count; ++i) nodes[i].initialize(cookie, static_cast<uint32_t>(i));
            return;
        }
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, count, 1),
            [nodes, cookie](const tbb::blocked_range<size_t>& range) {
                for (size_t i = range.begin(); i != range.end(); ++i)
                    nodes[i].initialize(cookie, static_cast<uint32_t>(i));
            },
            tbb::auto_partitioner());
    }
};

template <class G>
bool BF_NODE<G>::subtree_disassembly(BF_NODE& src, uint64_t edge, int32_t delta, typename G::NEW_NEG_CYCLE& cycle,
                                     RTM_RETIMING_SOLUTION& r, BF_QUEUE<G>& queue, const G& /*graph*/)
{
    if (this == &src) {
        cycle.push_back(edge);
        return true;
    }
    BF_NODE* const nodes = queue.get_bf_nodes();
    if (m_first_child != NONE) return disassemble_subtree(src, edge, delta, cycle, r.get_r_vector().data(), queue);
    change_parent(src, static_cast<uint32_t>(edge), nodes);
    return false;
}

// The depth-first walk below this record (this excluded), in child-list
// order. The tree is its own stack: the path from this record down to the
// record being visited is the chain of parent links, whose records are
// still intact because a record is cleared only after its whole subtree.
// A record is marked 1 on its first visit (src, where the walk stops,
// keeps 0) and finished after its subtree: its label raised by delta + 1
// (clamped at the int range), its tree links cleared and taken out of the
// queue.
template <class G>
bool BF_NODE<G>::disassemble_subtree(BF_NODE& src, uint64_t edge, int32_t delta, typename G::NEW_NEG_CYCLE& cycle,
                                     int* labels, BF_QUEUE<G>& queue)
{
    BF_NODE* const nodes = queue.get_bf_nodes();
    const int32_t self = index_in(nodes);
    const int64_t raise = static_cast<int64_t>(delta) + 1;
    cycle.clear();

    BF_NODE* t = nodes + m_first_child;
    for (;;) {
        // First visit of t.
        if (t == &src) {
            // The parent links from src up to this record's child are the
            // cycle, listed backwards, closed by the relaxed edge.
            t->m_mark = 0;
            for (const BF_NODE* p = t; p != this; p = nodes + p->m_parent) cycle.push_back(p->m_parent_edge);
            cycle.push_back(edge);
            return true;
        }
        t->m_mark = 1;
        if (t->m_first_child != NONE) {
            t = nodes + t->m_first_child;
            continue;
        }
        // t's subtree is done: finish t, then every ancestor whose last
        // child it was, until a next sibling is found or the walk is back.
        for (;;) {
            const int32_t next = t->m_next_sibling;
            const int32_t parent = t->m_parent;
            int& label = labels[t->m_rdg_node];
            const int64_t raised = label + raise;
            label = raised < INT32_MIN ? INT32_MIN : static_cast<int>(raised);
            t->m_scanned = 0;
            t->clear();
            queue.remove(t);
            if (next != NONE) {
                t = nodes + next;
                break;
            }
            if (parent == self) {
                m_first_child = NONE;
                change_parent(src, static_cast<uint32_t>(edge), nodes);
                return false;
            }
            t = nodes + parent;
        }
    }
}
