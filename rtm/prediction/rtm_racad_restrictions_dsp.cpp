// The DSP compressor: periphery and internal nodes of the DSP blocks and
// their first-level registers.
//
// Every walk starts at a boundary node and stays inside the start's cell.
// The starts of each direction are claimed before the walks begin, so that
// every start's own walk runs, and a register reached by any walk is a
// first-level register: the result does not depend on which walk reaches a
// node first (only the parent trees of the dumps do).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_relaxed_atomic.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using CFG = RTM_CFG;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Folds the two ways an id can be unusable, absent or deleted, into one null result, so callers
// need a single test.
const TDB_NODE* l_live_node(const TDB_NETLIST* netlist, int id)
{
    const TDB_NODE* node = nullptr;
    return rtm_racad_is_live_node(netlist, id, node) ? node : nullptr;
}

// Holds the shared state of the walks, with one visited and one parent array per direction, so a
// node seen going forward can still be visited going backward. The order of use is fixed: claim
// all starts, run the walks, and read the results after the parallel loop has returned. The parent
// entries can be plain ints because just the thread that wins a node's visited flag writes its
// entry.
class FIRST_REG_FINDER
{
public:
    enum DIR : int
    {
        FORWARD = 0,
        BACKWARD = 1,
    };

    // The largest int cannot be a node id, as ids index arrays whose size is itself an int count.
    // In the traversal dumps it appears as the parent of starts and of nodes no walk reached.
    static constexpr int get_unvisited_id() { return 2147483647; }

    // The arrays get their full size here and are indexed by node id. They cannot grow later,
    // because std::atomic elements can be neither copied nor moved.
    explicit FIRST_REG_FINDER(const TDB_NETLIST* netlist)
        : m_visited_fwd(static_cast<size_t>(netlist->get_node_count())),
          m_visited_bwd(static_cast<size_t>(netlist->get_node_count())),
          m_periphery_dsp_nodes(static_cast<size_t>(netlist->get_node_count())),
          m_first_level_regs(static_cast<size_t>(netlist->get_node_count())),
          m_parent_fwd(static_cast<size_t>(netlist->get_node_count()), get_unvisited_id()),
          m_parent_bwd(static_cast<size_t>(netlist->get_node_count()), get_unvisited_id()),
          m_tdb_netlist(netlist)
    {
        // Before C++20 a default-constructed std::atomic holds no defined value, so the flags are
        // cleared explicitly.
        for (auto& v : m_visited_fwd) v.store(0, std::memory_order_relaxed);
        for (auto& v : m_visited_bwd) v.store(0, std::memory_order_relaxed);
    }

    // Claims a start before any walk of its direction runs.
    void claim_start(int start_node, DIR dir)
    {
        (dir == FORWARD ? m_visited_fwd : m_visited_bwd)[static_cast<size_t>(start_node)].store(
            1, std::memory_order_relaxed);
    }

    // One walk from a claimed start; safe on many threads at once.
    void thread_safe_find_path_to_first_reg(int start_node, DIR dir)
    {
        const TDB_NODE* start = l_live_node(m_tdb_netlist, start_node);
        if (start == nullptr) l_internal_error("start_node", __LINE__);
        // The start's atom id bounds the walk: edges leading to another atom are dropped, among
        // them those that made the start a boundary node.
        const int cell = start->get_atom_id();
        std::vector<std::atomic<uint8_t>>& visited = dir == FORWARD ? m_visited_fwd : m_visited_bwd;
        std::vector<int>& parent_vec = dir == FORWARD ? m_parent_fwd : m_parent_bwd;
        // The start belongs to the periphery even if no edge leads on from it. It is also expanded
        // whatever its flags, since the register test below applies to children.
        m_periphery_dsp_nodes[static_cast<size_t>(start_node)].store(true);
        // Used as a stack, so the walk goes depth first. A node is pushed only by the walk that
        // first sets its visited flag, so loops inside the block cannot keep a walk running.
        std::deque<int> stack{start_node};
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const TDB_NODE* parent = l_live_node(m_tdb_netlist, p);
            if (parent == nullptr) l_internal_error("parent", __LINE__);
            for (TDB_EDGE_ITER it = dir == FORWARD ? parent->begin_fanout() : parent->begin_fanin();
                 it != TDB_NODE::end_edges(); ++it) {
                const TDB_EDGE* edge = *it;
                if (edge == nullptr) l_internal_error("edge", __LINE__);
                const TDB_NODE* child = dir == FORWARD ? edge->get_dst_node() : edge->get_src_node();
                if (child == nullptr) l_internal_error("child", __LINE__);
                if (child->get_atom_id() != cell) continue;
                // Nodes with the same atom id as a DSP start must be DSP nodes too; the count of
                // internal nodes relies on this.
                if (!tdb_node_is_mac(child)) l_internal_error("tdb_node_is_mac(child)", __LINE__);
                const size_t child_id = static_cast<size_t>(child->get_id());
                const bool is_reg = (child->get_flags() & 0x8000u) != 0;
                // Every walk that meets a register marks it, claimed or not.
                if (is_reg) m_first_level_regs[child_id].store(true);
                // The exchange returns the old value, so exactly one thread gets 0 for a node and
                // goes on with it. Claimed starts already hold 1 and are left to their own walk.
                // Relaxed order is enough, since the flag decides ownership and publishes no other
                // data.
                if (visited[child_id].exchange(1, std::memory_order_relaxed) != 0) continue;
                // Winning the visited flag implies that no parent was recorded yet; anything else
                // would mean two walks own the same node.
                if (parent_vec.at(child_id) != get_unvisited_id())
                    l_internal_error("parent_vec.at(child_id) == get_unvisited_id()", __LINE__);
                parent_vec[child_id] = p;
                m_periphery_dsp_nodes[child_id].store(true);
                // A register ends its branch: it counts as periphery itself, but what lies behind
                // it is not visited from here and can stay internal.
                if (!is_reg) stack.push_back(static_cast<int>(child_id));
            }
        }
    }

    bool is_periphery(size_t id) const { return m_periphery_dsp_nodes[id].load(); }
    bool is_first_level_reg(size_t id) const { return m_first_level_regs[id].load(); }
    int parent(size_t id, DIR dir) const { return (dir == FORWARD ? m_parent_fwd : m_parent_bwd)[id]; }

private:
    std::vector<std::atomic<uint8_t>> m_visited_fwd;
    std::vector<std::atomic<uint8_t>> m_visited_bwd;
    std::vector<KTL_RELAXED_ATOMIC_BOOL> m_periphery_dsp_nodes;
    std::vector<KTL_RELAXED_ATOMIC_BOOL> m_first_level_regs;
    std::vector<int> m_parent_fwd;
    std::vector<int> m_parent_bwd;
    // Not owned; the netlist has to outlive the finder and keep its node count while the walks
    // run.
    const TDB_NETLIST* m_tdb_netlist;
};

}  // namespace

// Finds the block's boundary nodes from the edges, marks all DSP nodes, walks inward from the
// boundary to the first registers and removes what was passed. For an input A, then B, R1, M, R2
// and an output C in one block, the forward walk takes A, B and R1, the backward walk C and R2. M
// alone stays internal, and R1 and R2 are the first-level registers.
void RTM_RACAD_MISC::DSP_COMPRESSOR::find_dsp_nodes_and_edges()
{
    RACAD_PROFILE_BIN bin("find_dsp_nodes_and_edges", "RTM", 0x7FFFFFFFu);
    // Stays false until the results are in place, so add_first_level_dsp_regs_as_dt refuses to run
    // on a half-built list.
    m_loaded = false;
    // Swapping with an empty temporary releases the memory, which clear() would keep as capacity.
    std::vector<uint8_t>().swap(m_internal_dsp_nodes);
    std::vector<int>().swap(m_first_level_dsp_regs);
    const TDB_NETLIST* netlist = m_tdb_netlist;
    const int n = netlist->get_node_count();
    const int e = netlist->get_edge_count();
    // Atomic elements, because edges handled on different threads can share a node and mark it at
    // the same time.
    std::vector<KTL_RELAXED_ATOMIC_BOOL> in_boundary(static_cast<size_t>(n));
    std::vector<KTL_RELAXED_ATOMIC_BOOL> out_boundary(static_cast<size_t>(n));
    // These count edges, not nodes: one output node that drives three other blocks adds 3. The
    // boundary numbers in the final message are therefore edge counts.
    std::atomic<unsigned int> num_in_boundary{0}, num_out_boundary{0};

    {
        RACAD_PROFILE_BIN phase("boundary finder", "RTM", 0x7FFFFFFFu);
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<int>(0, e, 1),
            [&](const tbb::blocked_range<int>& range) {
                for (int id = range.begin(); id != range.end(); ++id) {
                    const TDB_EDGE* edge = netlist->get_edge(id);
                    if (edge == nullptr || edge->get_id() == -1) continue;
                    const TDB_NODE* src_node = edge->get_src_node();
                    const TDB_NODE* dst_node = edge->get_dst_node();
                    if (src_node == nullptr) l_internal_error("src_node", __LINE__);
                    if (dst_node == nullptr) l_internal_error("dst_node", __LINE__);
                    const bool src_mac = tdb_node_is_mac(src_node);
                    const bool dst_mac = tdb_node_is_mac(dst_node);
                    if (src_mac && dst_mac) {
                        // An edge inside one block crosses no boundary.
                        if (src_node->get_atom_id() == dst_node->get_atom_id()) continue;
                        // An edge from one DSP block to another is an output for the first and an
                        // input for the second, so both ends are marked.
                        out_boundary[static_cast<size_t>(src_node->get_id())].store(true);
                        in_boundary[static_cast<size_t>(dst_node->get_id())].store(true);
                        ++num_out_boundary;
                        ++num_in_boundary;
                    } else if (src_mac) {
                        out_boundary[static_cast<size_t>(src_node->get_id())].store(true);
                        ++num_out_boundary;
                    } else if (dst_mac) {
                        in_boundary[static_cast<size_t>(dst_node->get_id())].store(true);
                        ++num_in_boundary;
                    }
                }
            },
            tbb::auto_partitioner(), context);
    }

    // One byte per node instead of std::vector<bool>, whose packed bits would make threads writing
    // neighbouring ids touch the same memory.
    std::vector<uint8_t> dsp_nodes(static_cast<size_t>(n), 0);
    std::atomic<unsigned int> num_dsp_nodes{0}, num_periphery{0};
    {
        RACAD_PROFILE_BIN phase("internal node finder", "RTM", 0x7FFFFFFFu);
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<int>(0, n),
            [&](const tbb::blocked_range<int>& range) {
                for (int id = range.begin(); id != range.end(); ++id) {
                    const TDB_NODE* node = l_live_node(netlist, id);
                    if (node == nullptr || !tdb_node_is_mac(node)) continue;
                    dsp_nodes[static_cast<size_t>(id)] = 1;
                    ++num_dsp_nodes;
                }
            },
            tbb::auto_partitioner(), context);
    }

    FIRST_REG_FINDER finder(netlist);
    {
        RACAD_PROFILE_BIN phase("path to first reg finder", "RTM", 0x7FFFFFFFu);
        if (n > 0) {
            // Runs to its end before the parallel loop. If starts were claimed inside that loop,
            // another walk could reach one first, give it a parent and expand it a second time. A
            // node may be claimed in both directions.
            for (int id = 0; id < n; ++id) {
                if (in_boundary[static_cast<size_t>(id)]) finder.claim_start(id, FIRST_REG_FINDER::FORWARD);
                if (out_boundary[static_cast<size_t>(id)]) finder.claim_start(id, FIRST_REG_FINDER::BACKWARD);
            }
            tbb::task_group_context walks;
            tbb::parallel_for(
                tbb::blocked_range<int>(0, n),
                [&](const tbb::blocked_range<int>& range) {
                    for (int id = range.begin(); id != range.end(); ++id) {
                        if (in_boundary[static_cast<size_t>(id)])
                            finder.thread_safe_find_path_to_first_reg(id, FIRST_REG_FINDER::FORWARD);
                        if (out_boundary[static_cast<size_t>(id)])
                            finder.thread_safe_find_path_to_first_reg(id, FIRST_REG_FINDER::BACKWARD);
                    }
                },
                tbb::auto_partitioner(), walks);
            // A second loop, because the periphery marks are complete only after every walk has
            // ended; the return of the first parallel_for guarantees that.
            tbb::task_group_context clear;
            tbb::parallel_for(
                tbb::blocked_range<int>(0, n),
                [&](const tbb::blocked_range<int>& range) {
                    for (int id = range.begin(); id != range.end(); ++id) {
                        if (!finder.is_periphery(static_cast<size_t>(id))) continue;
                        // Turns the array from all DSP nodes into the internal ones. Starts and
                        // visited children are DSP nodes, so the periphery count subtracted in the
                        // final message is a part of the total.
                        dsp_nodes[static_cast<size_t>(id)] = 0;
                        ++num_periphery;
                    }
                },
                tbb::auto_partitioner(), clear);
        }
    }

    if (CFG::RTM_RACAD_DSP_COMPRESSOR_DUMP.m_value) {
        RACAD_PROFILE_BIN phase("DSP Compressor Dump", "RTM", 0x7FFFFFFFu);
        // The call number ends each file name, so dumps of several calls lie side by side; trunc
        // replaces a file left under the same name.
        const std::string call = std::to_string(RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls);
        const auto open = [&](const char* prefix) { return std::ofstream(prefix + call, std::ios::trunc); };
        std::ofstream internal = open("rtm_dsp_compressor_final_internal_dsp_node.dsp.dump.");
        std::ofstream periphery = open("rtm_dsp_compressor_final_periphery_dsp_node.dsp.dump.");
        std::ofstream regs = open("rtm_dsp_compressor_final_internal_reg.dsp.dump.");
        std::ofstream tree_fwd = open("rtm_dsp_compressor_final_traversal_tree_fwd.dsp.dump.");
        std::ofstream tree_bwd = open("rtm_dsp_compressor_final_traversal_tree_bwd.dsp.dump.");
        std::ofstream in_file = open("rtm_dsp_compressor_final_in_boundary.dsp.dump.");
        std::ofstream out_file = open("rtm_dsp_compressor_final_out_boundary.dsp.dump.");
        std::ofstream all = open("rtm_dsp_compressor_final_all_dsp_nodes.dsp.dump.");
        for (int id = 0; id < n; ++id) {
            const size_t i = static_cast<size_t>(id);
            if (dsp_nodes[i] != 0) internal << id << std::endl;
            if (finder.is_periphery(i)) periphery << id << std::endl;
            if (finder.is_first_level_reg(i)) regs << id << std::endl;
            // The tree files get a line for each id, DSP node or not; an id without a parent shows
            // 2147483647.
            tree_fwd << id << ' ' << finder.parent(i, FIRST_REG_FINDER::FORWARD) << std::endl;
            tree_bwd << id << ' ' << finder.parent(i, FIRST_REG_FINDER::BACKWARD) << std::endl;
            if (in_boundary[i]) in_file << id << std::endl;
            if (out_boundary[i]) out_file << id << std::endl;
            const TDB_NODE* node = l_live_node(netlist, id);
            if (node != nullptr && tdb_node_is_mac(node)) all << id << std::endl;
        }
    }

    // The move empties the local array, so it has to follow the dump, which still reads it.
    m_internal_dsp_nodes = std::move(dsp_nodes);
    // The ascending scan yields a sorted list without duplicates, however the walks were spread
    // over the threads.
    for (int id = 0; id < n; ++id)
        if (finder.is_first_level_reg(static_cast<size_t>(id))) m_first_level_dsp_regs.push_back(id);
    RTM_DBG::msg("DSP Compressor: Skippable DSP Nodes %u, Total DSP Nodes %u, First Level DSP Registers %u, Input "
                 "Boundary %u, Output Boundary %u",
                 num_dsp_nodes.load() - num_periphery.load(), num_dsp_nodes.load(),
                 static_cast<unsigned int>(m_first_level_dsp_regs.size()), num_in_boundary.load(),
                 num_out_boundary.load());
    // Set last, once both result vectors are complete.
    m_loaded = true;
}
