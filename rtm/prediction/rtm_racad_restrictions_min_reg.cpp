// Registers with a minimum register count reached from a don't-touch slot
// or dual-graph node over empty slots only.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <tbb/parallel_invoke.h>
#include <tbb/task_group.h>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/restrictions/rtm_dont_touch.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    // The caller passes its own __LINE__ because the macro, if used here, would expand to this
    // line for every failed check. __FILE__ can stay here since the callers share this file.
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// The timing node of an edge's register when it may be recorded: a keeper
// with a keeper type, not don't-touch by the manager's bit, not an extra
// don't-touch. -1 otherwise.
int l_accepted_candidate(const PREDICTION& p, const RDG_EDGE& edge, const RTM_DRIX_SLOT_MGR& slots)
{
    // The tests run in a fixed order. The timing node is read only once the keeper is known to be
    // present and not an rtm one, and its id is needed for the two don't-touch lookups that
    // follow.
    const RNL_NODE_P keeper = edge.get_keeper_node(slots);
    if (!keeper.is_present() || slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, keeper) == RTM_NODE_TYPE_UNKNOWN)
        return -1;
    if (keeper.is_rtm()) return -1;
    const int id = keeper.get_tdb_node()->get_id();
    // The bit vector is indexed directly by timing node id, so it must already cover the ids of
    // this netlist when a search starts.
    if (p.m_is_tdb_node_dont_touch[static_cast<unsigned int>(id)]) return -1;
    if (p.m_extra_racad_dont_touch_tdb_nodes.exists(id)) return -1;
    return id;
}

// Empty slot, register with a minimum, or a stop.
enum EDGE_CLASS
{
    EMPTY_SLOT,
    MIN_REGISTER,
    STOP,
};

// Sorts an edge by its register count first and its minimum second. Count 0 with minimum 1 is
// still EMPTY_SLOT, count 2 with minimum 1 is MIN_REGISTER, and count 1 with minimum 0 is STOP.
// Both searches use this one function, so a changed rule here changes them together.
EDGE_CLASS l_classify(const RDG_EDGE& edge)
{
    if (edge.get_reg_count() == 0) return EMPTY_SLOT;
    if (edge.get_reg_count() > 0 && edge.get_reg_min() >= 1) return MIN_REGISTER;
    return STOP;
}

// The multi-source walk of one direction: downstream (false) over outgoing
// edges, upstream (true) over incoming ones.
template <bool UPSTREAM>
class MIN_REG_FINDER
{
public:
    MIN_REG_FINDER(const RTM_DUAL_GRAPH& dg, const RTM_DONT_TOUCH_MGR& dtm, const RTM_DRIX_SLOT_MGR& slot_mgr,
                   const TDB_NETLIST* netlist, const PREDICTION& prediction)
        : m_dg(dg),
          m_dtm(dtm),
          m_slot_mgr(slot_mgr),
          m_tdb_netlist(netlist),
          m_prediction(prediction)
    {}

    // Works in four profiled steps: size the flag arrays, seed the stack, walk, then copy the
    // marked ids into the result. The arrays must be sized first because the later steps index
    // them without growing them. Ids are added to the result and nothing is cleared, so the caller
    // hands in an empty set if it wants this direction's registers alone.
    void run(KTL_HASH_SET_LITE<int>& result)
    {
        {
            RACAD_PROFILE_BIN bin("pre_traversal", "RTM", 0x7FFFFFFFu);
            m_visited_nodes.assign(m_dg.get_num_nodes(), 0);
            m_visited_edges.assign(m_dg.get_num_edges(), 0);
            m_min_regs_identified.assign(static_cast<size_t>(m_tdb_netlist->get_node_count()), 0);
        }
        {
            RACAD_PROFILE_BIN bin("load_node_stack_and_initialize_visited_node_bitmap", "RTM", 0x7FFFFFFFu);
            // Starts arrive without duplicates, so each is pushed once and the logged count equals
            // the number of distinct start nodes. They are flagged as visited here, before the
            // walk, so that an empty slot leading from one start to another does not push the
            // second one again.
            const std::vector<unsigned int> starts = find_starting_points();
            unsigned long long pushed = 0;
            for (const unsigned int n : starts) {
                m_node_stack.push_back(n);
                m_visited_nodes[n] = 1;
                ++pushed;
            }
            RTM_DBG::msg("Found %llu RDG nodes to start traversal", pushed);
        }
        {
            RACAD_PROFILE_BIN bin("traverse_from_starting_points", "RTM", 0x7FFFFFFFu);
            traverse();
            // The edge total counts edges looked at, including those skipped as already visited.
            // The node total leaves out the start nodes: one start with a single empty slot to one
            // further node logs 1 node visited.
            RTM_DBG::msg("Final num edges visited: %llu", static_cast<unsigned long long>(m_num_edges_visited.load()));
            RTM_DBG::msg("Final num nodes visited: %llu", static_cast<unsigned long long>(m_num_nodes_visited.load()));
        }
        {
            RACAD_PROFILE_BIN bin("write_back", "RTM", 0x7FFFFFFFu);
            // The flag index becomes an int id below, so the array may not be longer than the
            // largest int; beyond that the cast would lose the id.
            if (m_min_regs_identified.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
                l_internal_error(
                    "m_min_regs_identified.size() <= std::numeric_limits<TDB_NODE_ID_HASH_SET::value_type>::max()",
                    __LINE__);
            unsigned long long inserted = 0;
            // Goes through the flags in increasing id order. A register met on several edges has
            // set the same byte again, so it is inserted and counted once.
            for (size_t i = 0; i < m_min_regs_identified.size(); ++i) {
                if (m_min_regs_identified[i] == 0) continue;
                result.insert(static_cast<int>(i));
                ++inserted;
            }
            RTM_DBG::msg("Found %llu min regs!", inserted);
        }
    }

private:
    // The start nodes in increasing id order, each once: two tasks list
    // them, one from the don't-touch slots and one from the don't-touch
    // nodes, each into a list of its own; the calling thread joins the two.
    std::vector<unsigned int> find_starting_points() const
    {
        const uint64_t node_count = m_dg.get_num_nodes();
        // Node ids are carried as unsigned int in the lists and on the stack, so a graph with more
        // nodes than 32 bits can number is refused before any id is collected.
        if (node_count > std::numeric_limits<uint32_t>::max())
            l_internal_error("node_count == m_dg.get_node_count()", __LINE__);
        std::vector<unsigned int> slot_starts, node_starts;
        // The two lambdas run at the same time. Each appends to its own vector and otherwise reads
        // the graph and the don't-touch manager, so anything added here must not write to state
        // the other one touches.
        const auto from_slots = [&] {
            std::vector<int> slot_ids;
            m_dtm.get_dont_touch_drix_slots(slot_ids);
            for (const int slot_id : slot_ids) {
                const int edge_id = m_dg.find_edge(slot_id);
                // A negative id means the slot has no edge in the dual graph, which leaves nothing
                // to start from; the slot is passed over without an error.
                if (edge_id < 0) continue;
                if (!m_dg.is_valid_edge_id(static_cast<unsigned int>(edge_id)))
                    l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
                if (!m_dtm.is_dont_touch(slot_id)) l_internal_error("m_dtm.is_dont_touch(slot_id)", __LINE__);
                const RDG_EDGE& edge = m_dg.get_edge(static_cast<unsigned int>(edge_id));
                // The walk begins at the end of the edge that lies in its own direction: the
                // destination when going downstream, the source when going upstream. The
                // don't-touch edge itself is therefore not classified as part of seeding.
                const RDG_NODE_ID start = UPSTREAM ? edge.get_src_node_id() : edge.get_dst_node_id();
                if (start != RDG_INVALID_NODE_ID) slot_starts.push_back(start);
            }
        };
        const auto from_nodes = [&] {
            std::vector<unsigned int> node_ids;
            m_dtm.get_dont_touch_rdg_node_ids(node_ids);
            for (const unsigned int node_id : node_ids) {
                if (!m_dtm.is_dont_touch(node_id)) l_internal_error("m_dtm.is_dont_touch(node_id)", __LINE__);
                // Ids at or above the node count are dropped here, because the caller uses each
                // start as an index into the visited flags.
                if (node_id != RDG_INVALID_NODE_ID && node_id < node_count) node_starts.push_back(node_id);
            }
        };
        tbb::task_group_context context;
        // Returns after both lambdas have finished, which is why the two lists can be joined below
        // without a lock.
        tbb::parallel_invoke(from_slots, from_nodes, context);
        slot_starts.insert(slot_starts.end(), node_starts.begin(), node_starts.end());
        // Sorting has to come before std::unique, which removes equal neighbours only. Slot starts
        // 7, 3 and node starts 3, 9 join to 7, 3, 3, 9, sort to 3, 3, 7, 9 and end as 3, 7, 9.
        std::sort(slot_starts.begin(), slot_starts.end());
        slot_starts.erase(std::unique(slot_starts.begin(), slot_starts.end()), slot_starts.end());
        return slot_starts;
    }

    // Depth-first walk with an explicit stack, so a long chain of empty slots costs heap memory
    // and not call depth. Unlike recursive_search_for_min_registers it has no depth limit, so the
    // two paths can record different registers when a chain is longer than
    // RTM_RACAD_MAX_SEARCH_DEPTH_FOR_REG.
    void traverse()
    {
        while (!m_node_stack.empty()) {
            const unsigned int node_id = m_node_stack.back();
            m_node_stack.pop_back();
            if (!m_dg.is_valid_node_id(node_id))
                l_internal_error("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", __LINE__);
            const RDG_NODE& node = m_dg.get_node(node_id);
            // Incoming and outgoing edges are both ranges of offsets into one combined edge list,
            // so the direction changes the bounds and the loop body stays the same.
            const unsigned int begin = UPSTREAM ? node.in_begin() : node.out_begin();
            const unsigned int end = UPSTREAM ? node.in_end() : node.out_end();
            for (unsigned int offset = begin; offset < end; ++offset) {
                const unsigned int edge_id = m_dg.get_combined_edge_from_offset(offset);
                m_num_edges_visited.fetch_add(1, std::memory_order_relaxed);
                if (!m_dg.is_valid_edge_id(edge_id)) l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
                if (m_visited_edges[edge_id] != 0) continue;
                m_visited_edges[edge_id] = 1;
                const RDG_EDGE& edge = m_dg.get_edge(edge_id);
                switch (l_classify(edge)) {
                    case EMPTY_SLOT: {
                        const RDG_NODE_ID next = UPSTREAM ? edge.get_src_node_id() : edge.get_dst_node_id();
                        if (next == RDG_INVALID_NODE_ID || m_visited_nodes[next] != 0) break;
                        // The flag is set at the push and not at the pop. Two empty slots leading
                        // to the same node would otherwise both push it before it is expanded.
                        m_visited_nodes[next] = 1;
                        m_node_stack.push_back(next);
                        m_num_nodes_visited.fetch_add(1, std::memory_order_relaxed);
                        break;
                    }
                    case MIN_REGISTER: {
                        const int id = l_accepted_candidate(m_prediction, edge, m_slot_mgr);
                        // Marks the register and does not go on to the edge's far node, so
                        // registers behind this one are found only if another path of empty slots
                        // leads to them.
                        if (id >= 0) m_min_regs_identified[static_cast<size_t>(id)] = 1;
                        break;
                    }
                    case STOP:
                        break;
                }
            }
        }
    }

    // One byte per timing node id, 1 when the walk accepted that register. The two arrays below
    // are indexed by dual-graph node id and edge id instead.
    std::vector<uint8_t> m_min_regs_identified;
    std::vector<uint8_t> m_visited_nodes;
    std::vector<uint8_t> m_visited_edges;
    std::deque<unsigned int> m_node_stack;
    const RTM_DUAL_GRAPH& m_dg;
    const RTM_DONT_TOUCH_MGR& m_dtm;
    const RTM_DRIX_SLOT_MGR& m_slot_mgr;
    const TDB_NETLIST* m_tdb_netlist;
    const PREDICTION& m_prediction;
    // The counters feed nothing but the debug messages, so relaxed increments are enough.
    std::atomic<uint64_t> m_num_edges_visited{0};
    std::atomic<uint64_t> m_num_nodes_visited{0};
};

}  // namespace

// Fills the downstream set and, when both directions are enabled, the upstream set. The work is
// done either by MIN_REG_FINDER or by the recursive search further down, depending on
// RTM_RACAD_MIN_REG_FINDER_FAST. With both directions off the upstream set stays empty.
void PREDICTION::identify_min_registers_next_to_dont_touch_registers()
{
    RACAD_PROFILE_BIN bin("identify_min_registers_next_to_dont_touch_registers", "RTM", 0x7FFFFFFFu);
    const bool advance = CFG::RTM_RACAD_IDENTIFY_ADVANCE_EXTRA_REG_RESTRICTIONS.m_value;
    // Either option is enough to run the pass. Within this function the advance option otherwise
    // changes only the wording of the summary messages.
    if (!CFG::RTM_RACAD_IDENTIFY_EXTRA_REG_RESTRICTIONS.m_value && !advance) return;
    // Both searches add to the sets without clearing them, so leftovers from an earlier run would
    // mix with the new registers. Clear both sets before calling this again.
    if (!m_downstream_min_reg_from_dont_touch.empty() || !m_upstream_min_reg_from_dont_touch.empty())
        l_internal_error("m_downstream_min_reg_from_dont_touch.empty() && m_upstream_min_reg_from_dont_touch.empty()",
                         __LINE__);
    const bool both_directions = CFG::RTM_RACAD_EXTRA_REG_BOTH_DIRECTIONS.m_value;
    const RTM_DUAL_GRAPH& dg = get_dual_graph();
    const RTM_DONT_TOUCH_MGR& dtm = *get_dont_touch_mgr();
    const RTM_DRIX_SLOT_MGR& slots = get_drix_slot_mgr();
    if (CFG::RTM_RACAD_MIN_REG_FINDER_FAST.m_value) {
        // A new finder is built per direction, so the visited flags of the downstream walk cannot
        // block the upstream one.
        MIN_REG_FINDER<false>(dg, dtm, slots, m_tdb_netlist, *this).run(m_downstream_min_reg_from_dont_touch);
        if (both_directions)
            MIN_REG_FINDER<true>(dg, dtm, slots, m_tdb_netlist, *this).run(m_upstream_min_reg_from_dont_touch);
        return;
    }

    const bool verbose = CFG::RTM_RACAD_EXTRA_REG_RESTRICTION_VERBOSE.m_value;
    // One visited set per direction, shared by all the starts below: index 0 is downstream, index
    // 1 upstream. Nodes already reached from an earlier start are not entered again through an
    // empty slot.
    KTL_HASH_SET_LITE<int> visited[2];
    const int num_directions = both_directions ? 2 : 1;
    std::vector<int> slot_ids;
    dtm.get_dont_touch_drix_slots(slot_ids);
    for (const int slot_id : slot_ids) {
        const int edge_id = dg.find_edge(slot_id);
        if (edge_id < 0) continue;
        if (!dtm.is_dont_touch(slot_id)) l_internal_error("get_dont_touch_mgr().is_dont_touch(slot_id)", __LINE__);
        const RDG_EDGE& edge = dg.get_edge(static_cast<unsigned int>(edge_id));
        for (int d = 0; d < num_directions; ++d) {
            if (verbose) {
                const RNL_NODE_P keeper = edge.get_keeper_node(slots);
                const TDB_NODE* tdb = keeper.is_present() && !keeper.is_rtm() ? keeper.get_tdb_node() : nullptr;
                RTM_DBG::msg("DT edge #%d, %d --> %d; tdb_node=(%d)%s", edge_id,
                             static_cast<int>(edge.get_src_node_id()), static_cast<int>(edge.get_dst_node_id()),
                             tdb != nullptr ? tdb->get_id() : -1, rtm_tdb_node_name(tdb).c_str());
            }
            const DIRECTION direction = d == 0 ? FORWARD : BACKWARD;
            recursive_search_for_min_registers(d == 0 ? edge.get_dst_node_id() : edge.get_src_node_id(), 0, direction,
                                               visited[d]);
        }
    }
    std::vector<unsigned int> node_ids;
    dtm.get_dont_touch_rdg_node_ids(node_ids);
    for (const unsigned int node_id : node_ids) {
        if (!dtm.is_dont_touch(node_id)) l_internal_error("get_dont_touch_mgr().is_dont_touch(node_id)", __LINE__);
        if (verbose) RTM_DBG::msg("DT node #%d", static_cast<int>(node_id));
        for (int d = 0; d < num_directions; ++d)
            recursive_search_for_min_registers(node_id, 0, d == 0 ? FORWARD : BACKWARD, visited[d]);
    }
    RTM_DBG::msg("Num of DT drix slots (rdg_edge): %lu", static_cast<unsigned long>(slot_ids.size()));
    RTM_DBG::msg("Num of DT rdg_node: %lu", static_cast<unsigned long>(node_ids.size()));
    RTM_DBG::msg("Num of registers with min requirement downstream to DT that are marked as %s: %u",
                 advance ? "BACKWARD_ONLY" : "DONT_TOUCH", m_downstream_min_reg_from_dont_touch.size());
    if (both_directions && MSG_D::debug_messages_enabled("RTM", 2))
        RTM_DBG::msg("Num of registers with min requirement upstream to DT that are marked as %s: %u",
                     advance ? "FORWARD_ONLY" : "DONT_TOUCH", m_upstream_min_reg_from_dont_touch.size());
}

// Expands one node and calls itself for the node behind each empty slot. The direction picks the
// edge range, the next node and the result set, and these three must agree. The caller passes
// depth 0 for a start node and the visited set that belongs to the same direction.
void PREDICTION::recursive_search_for_min_registers(unsigned int rdg_node, int depth, DIRECTION direction,
                                                    KTL_HASH_SET_LITE<int>& visited)
{
    if (rdg_node == RDG_INVALID_NODE_ID) return;
    const bool verbose = CFG::RTM_RACAD_EXTRA_REG_RESTRICTION_VERBOSE.m_value;
    const int level = depth + 1;
    if (verbose) RTM_DBG::msg(" depth=%d - rdg_node = %d", level, static_cast<int>(rdg_node));
    // Inserted before the edges are followed, so a loop of empty slots that leads back here is cut
    // off by the check in the EMPTY_SLOT case.
    visited.insert(static_cast<int>(rdg_node));
    const RTM_DUAL_GRAPH& dg = get_dual_graph();
    if (!dg.is_valid_node_id(rdg_node))
        l_internal_error("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", __LINE__);
    const RTM_DRIX_SLOT_MGR& slots = get_drix_slot_mgr();
    const RDG_NODE& node = dg.get_node(rdg_node);
    const bool downstream = direction == FORWARD;
    const unsigned int begin = downstream ? node.out_begin() : node.in_begin();
    const unsigned int end = downstream ? node.out_end() : node.in_end();
    auto& result = downstream ? m_downstream_min_reg_from_dont_touch : m_upstream_min_reg_from_dont_touch;
    for (unsigned int offset = begin; offset < end; ++offset) {
        const unsigned int edge_id = dg.get_combined_edge_from_offset(offset);
        if (!dg.is_valid_edge_id(edge_id)) l_internal_error("is_valid_edge_id(edge_id)", __LINE__);
        const RDG_EDGE& edge = dg.get_edge(edge_id);
        switch (l_classify(edge)) {
            case EMPTY_SLOT: {
                // The limit stops the crossing of empty slots, not the recording of registers.
                // With a limit of 2, the start is level 1 and nodes two empty slots away are level
                // 3: a minimum register on their edges is still recorded, but their empty slots
                // are not followed.
                if (level > CFG::RTM_RACAD_MAX_SEARCH_DEPTH_FOR_REG.m_value) break;
                const RDG_NODE_ID next = downstream ? edge.get_dst_node_id() : edge.get_src_node_id();
                if (next == RDG_INVALID_NODE_ID || visited.exists(static_cast<int>(next))) break;
                recursive_search_for_min_registers(next, level, direction, visited);
                // Printed after the recursive call returns, so in the log the messages of the
                // deeper levels come before this one.
                if (verbose)
                    RTM_DBG::msg(
                        " depth=%d - edge #%d, %d --> %d is empty slot, continue depth first search (%d is not "
                        "visited before)",
                        level, static_cast<int>(edge_id), static_cast<int>(edge.get_src_node_id()),
                        static_cast<int>(edge.get_dst_node_id()), static_cast<int>(next));
                break;
            }
            case MIN_REGISTER: {
                const int id = l_accepted_candidate(*this, edge, slots);
                if (id < 0) break;
                // The result is a set of timing node ids, so a register reached again from another
                // start leaves it unchanged.
                result.insert(id);
                if (verbose)
                    RTM_DBG::msg(" depth=%d - mark edge #%d as don't touch - tdb_node=(%d)%s", level,
                                 static_cast<int>(edge_id), id, rtm_tdb_node_name(m_tdb_netlist->get_node(id)).c_str());
                break;
            }
            case STOP:
                break;
        }
    }
}
