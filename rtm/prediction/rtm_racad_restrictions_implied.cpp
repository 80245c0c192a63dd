// One-way restrictions implied by don't-touch neighbours: LUTs next to
// don't-touch nodes, and keepers near synchronizers and user don't-touches.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_group.h>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_race_check.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/restrictions/rtm_dont_touch.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

constexpr unsigned int l_level_detail = 0x7FFFFEFFu;

// Nodes of a search level one worker takes at a time, and of the netlist
// for the start test.
constexpr size_t l_level_grain = 256;
constexpr int l_node_grain = 4096;

// Control never comes back from here, so callers use the pointer or value they have just checked
// on the very next line, with no else branch.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// A crossable node with an output term whose atom is a LUT.
bool l_is_lut(const TDB_NODE* node)
{
    const CDB_ATOM_OTERM* oterm = node->get_oterm();
    // A node without an output term counts as not a LUT, so both searches pass through it without
    // marking it.
    if (oterm == nullptr) return false;
    const CDB_ATOM_NODE* atom_ptr = oterm->get_my_node();
    if (atom_ptr == nullptr) l_internal_error("atom_ptr", __LINE__);
    return atom_ptr->is_lutcell_comb();
}

// v stays when it is 2 or equals w; otherwise both ways are restricted.
RACAD_IMPLIED_RESTRICTIONS l_combine(RACAD_IMPLIED_RESTRICTIONS v, RACAD_IMPLIED_RESTRICTIONS w)
{
    // A node marked forward only and then backward only ends as IMPLIED_DONT_TOUCH and stays
    // there, while a repeated equal mark changes nothing. The result is therefore the same in
    // whatever order the marks arrive.
    return (v == IMPLIED_DONT_TOUCH || v == w) ? v : IMPLIED_DONT_TOUCH;
}

// Records w for the node; true when the node is new in the map.
bool l_mark(KTL_HASH_LITE<int, RACAD_IMPLIED_RESTRICTIONS>& map, int id, RACAD_IMPLIED_RESTRICTIONS w)
{
    const auto it = map.find(id);
    if (it != map.end()) {
        // Merging through the iterator keeps one entry per node. The false result tells callers
        // that the node was registered for clock timing data when it was first inserted.
        it->second = l_combine(it->second, w);
        return false;
    }
    map.insert(id, w);
    return true;
}

// The two-way search from the start nodes: forward over fanouts, backward
// over synchronous data fanins. Each search writes only its own vector.
class IMPLIED_RESTRICTION_FINDER
{
public:
    // The finder keeps the reference and the pointers as given, so all three objects must outlive
    // it. The vectors stay empty until full_reset() sizes them.
    IMPLIED_RESTRICTION_FINDER(const PREDICTION& prediction, const TDB_NETLIST* netlist, const RTM_SKIP* skip)
        : m_prediction(prediction),
          m_tdb_netlist(netlist),
          m_skip(skip)
    {}

    // Must run before find_nodes_to_start(), which writes by node index into vectors sized here,
    // and before write_back(), which insists that their sizes equal the node count.
    void full_reset()
    {
        RACAD_PROFILE_BIN bin("full_reset", "RTM", l_level_detail);
        const size_t n = static_cast<size_t>(m_tdb_netlist->get_node_count());
        m_node_forward_restriction.assign(n, 0);
        m_node_backward_restriction.assign(n, 0);
        m_is_start_node.assign(n, 0);
    }

    void free_vectors()
    {
        // Swapping with an empty temporary gives the storage back, whereas clear() would keep the
        // capacity.
        std::vector<uint8_t>().swap(m_node_forward_restriction);
        std::vector<uint8_t>().swap(m_node_backward_restriction);
        std::vector<uint8_t>().swap(m_is_start_node);
    }

    void find_nodes_to_start()
    {
        RACAD_PROFILE_BIN bin("find_nodes_to_start", "RTM", l_level_detail);
        // Each node's test reads only the node: in parts on the workers.
        const auto nodes = [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const TDB_NODE* node = m_tdb_netlist->get_node(i);
                // Empty slots and nodes with id -1 take no part: they keep a zero in
                // m_is_start_node and never seed a search.
                if (node == nullptr || node->get_id() == -1) continue;
                // The start vector is filled by slot number while search() indexes by get_id(), so
                // a slot and its node must agree on the number.
                if (i != node->get_debug_id()) l_internal_error("inode == tdb_node.get_debug_id()", __LINE__);
                // Each index belongs to exactly one range and each flag is a byte of its own, so
                // the workers write without a lock.
                if (is_start_node(node)) m_is_start_node[static_cast<size_t>(i)] = 1;
            }
        };
        RTM_RACE_CHECK_ORDER order;
        order.fork();
        tbb::parallel_for(tbb::blocked_range<int>(0, m_tdb_netlist->get_node_count(), l_node_grain),
                          [&](const tbb::blocked_range<int>& r) {
                              order.enter();
                              nodes(r.begin(), r.end());
                              order.leave();
                          });
        order.join();
    }

    // Level by level from the start nodes. A node is claimed once, by the
    // first edge that reaches it, and what it gives (a mark, a place in the
    // next level) depends only on the node: the marks and the count are
    // those of a one-by-one search in any order. Levels of more than
    // l_level_grain nodes are shared among the workers. The search's debug
    // lines go to `log`, so that the caller writes the two searches' lines
    // in a fixed order.
    void search(bool forward, std::vector<std::string>& log)
    {
        log.push_back(rtm_format("Search direction: %s", forward ? "forward" : "backward"));
        const size_t n = m_is_start_node.size();
        // The trailing parentheses zero the flags; without them their first values would be
        // indeterminate before C++20. The array is local to the call, so the forward and backward
        // searches, which run at the same time, do not claim nodes from each other.
        std::unique_ptr<std::atomic<uint8_t>[]> visited(new std::atomic<uint8_t>[n]());
        std::vector<int> level;
        {
            RACAD_PROFILE_BIN bin("load_queue", "RTM", l_level_detail);
            for (size_t i = 0; i < n; ++i) {
                if (m_is_start_node[i] == 0) continue;
                level.push_back(static_cast<int>(i));
                // Start nodes are claimed before any edge is followed, so an edge leading back to
                // one neither marks it nor puts it into a level again.
                visited[i].store(1, std::memory_order_relaxed);
            }
            log.push_back(rtm_format("Loaded %lu nodes to queue to start graph search.",
                                     static_cast<unsigned long>(level.size())));
        }
        // The direction walked and the vector written are opposite: what lies forward of a
        // don't-touch node gets a backward-only restriction, and the reverse. This also keeps the
        // two concurrent searches on separate vectors.
        std::vector<uint8_t>& marks = forward ? m_node_backward_restriction : m_node_forward_restriction;
        const bool search_all_luts = CFG::RTM_RACAD_SEARCH_ALL_LUTS_FOR_IMPLIED_RESTRICTIONS.m_value;
        // Expands the nodes in [first, last) and appends what they reach to next_level. The caller
        // must give each thread a next_level of its own, because the append takes no lock.
        const auto expand = [&](const int* first, const int* last, std::vector<int>& next_level) {
            for (; first != last; ++first) {
                const TDB_NODE* start_node_ptr = m_tdb_netlist->get_node(*first);
                if (start_node_ptr == nullptr || start_node_ptr->get_id() == -1)
                    l_internal_error("start_node_ptr", __LINE__);
                for (TDB_EDGE_ITER it = forward ? start_node_ptr->begin_fanout() : start_node_ptr->begin_synch_edges();
                     it != TDB_NODE::end_edges(); ++it) {
                    const TDB_EDGE* edge_ptr = *it;
                    if (edge_ptr == nullptr) l_internal_error("edge_ptr", __LINE__);
                    if (m_skip->should_skip_edge_for_traversal(edge_ptr)) continue;
                    const TDB_NODE* node_ptr = forward ? edge_ptr->get_dst_node() : edge_ptr->get_src_node();
                    if (node_ptr == nullptr) l_internal_error("node_ptr", __LINE__);
                    const size_t next = static_cast<size_t>(node_ptr->get_id());
                    // The plain load spares an atomic write for nodes already claimed. When
                    // several workers get past it, exchange returns 0 to just one of them, and
                    // that one goes on. Relaxed order is enough because the flag only picks the
                    // winner; the levels themselves are handed over when parallel_for ends.
                    if (visited[next].load(std::memory_order_relaxed) != 0 ||
                        visited[next].exchange(1, std::memory_order_relaxed) != 0)
                        continue;
                    // The claim comes before this test, so a keeper or don't-touch node is
                    // examined once and then stays claimed. It is neither marked nor expanded,
                    // which makes it a wall for the search.
                    if (!m_prediction.is_crossable_for_implied_restrictions(node_ptr)) continue;
                    if (l_is_lut(node_ptr)) {
                        // A LUT is marked only if it has another edge on the side the search came
                        // in from. Going forward, a LUT with 3 fanins is marked and one with a
                        // single fanin is not; going backward, the fanouts are counted instead.
                        const int sides = forward ? node_ptr->fanin_edges_size() : node_ptr->fanout_edges_size();
                        if (sides > 1) marks[next] = 1;
                        // With the option off, the search ends at the first LUT on each path,
                        // marked or not. With it on, the search continues through LUTs as it does
                        // through other nodes.
                        if (search_all_luts) next_level.push_back(static_cast<int>(next));
                    } else {
                        next_level.push_back(static_cast<int>(next));
                    }
                }
            }
        };
        unsigned int iterations = 0;
        std::vector<int> next_level;
        // One vector per thread, reused from level to level so that its capacity is kept.
        tbb::enumerable_thread_specific<std::vector<int>> parts;
        while (!level.empty()) {
            // Counts expanded nodes, start nodes included, and not levels: levels of 3, 5 and 2
            // nodes give 10.
            iterations += static_cast<unsigned int>(level.size());
            // After the swap at the end of the loop this vector holds the level just expanded, so
            // it has to be emptied before it collects the next one.
            next_level.clear();
            // A level of 256 nodes is still expanded on the calling thread; one of 257 goes to the
            // workers.
            if (level.size() <= l_level_grain) {
                expand(level.data(), level.data() + level.size(), next_level);
            } else {
                // Without this, nodes left from an earlier shared level would be joined into the
                // next level and expanded again.
                for (std::vector<int>& part : parts) part.clear();
                RTM_RACE_CHECK_ORDER order;
                order.fork();
                tbb::parallel_for(tbb::blocked_range<size_t>(0, level.size(), l_level_grain),
                                  [&](const tbb::blocked_range<size_t>& r) {
                                      order.enter();
                                      expand(level.data() + r.begin(), level.data() + r.end(), parts.local());
                                      order.leave();
                                  });
                order.join();
                // The parts are joined in no fixed order, which changes the order of nodes within
                // the level but neither the marks nor the iteration count.
                for (const std::vector<int>& part : parts) next_level.insert(next_level.end(), part.begin(), part.end());
            }
            // The loop ends because each node is claimed once and so enters at most one level,
            // even when the netlist has cycles.
            level.swap(next_level);
        }
        log.push_back(rtm_format("Node Iter: %u", iterations));
    }

    // Turns the two mark vectors into map entries. It runs on one thread after both searches have
    // finished, so the map and the timing analysis need no locking here. Earlier contents of the
    // map are dropped.
    void write_back(KTL_HASH_LITE<int, RACAD_IMPLIED_RESTRICTIONS>& out, RTM_RACAD_TIMING_ANALYSIS& timing)
    {
        RACAD_PROFILE_BIN bin("write_back", "RTM", l_level_detail);
        out.clear();
        const uint64_t num_nodes = static_cast<uint64_t>(m_tdb_netlist->get_node_count());
        if (num_nodes != m_node_forward_restriction.size())
            l_internal_error("num_nodes == m_node_forward_restriction.size()", __LINE__);
        if (num_nodes != m_node_backward_restriction.size())
            l_internal_error("num_nodes == m_node_backward_restriction.size()", __LINE__);
        // The map is keyed by int, so a larger index could not be converted without loss.
        if (num_nodes > static_cast<uint64_t>(std::numeric_limits<int>::max()))
            l_internal_error("num_nodes <= std::numeric_limits<MAP_KEY>::max()", __LINE__);
        unsigned long long backward = 0, forward = 0, dont_touch = 0;
        for (size_t i = 0; i < num_nodes; ++i) {
            const bool fw = m_node_forward_restriction[i] != 0;
            const bool bw = m_node_backward_restriction[i] != 0;
            if (!fw && !bw) continue;
            // Both marks give IMPLIED_DONT_TOUCH, the backward mark alone gives
            // IMPLIED_BACKWARD_ONLY and the forward mark alone IMPLIED_FORWARD_ONLY. These are the
            // values l_combine() would reach by merging the marks one at a time.
            RACAD_IMPLIED_RESTRICTIONS value = IMPLIED_DONT_TOUCH;
            if (fw && bw) {
                ++dont_touch;
            } else if (bw) {
                value = IMPLIED_BACKWARD_ONLY;
                ++backward;
            } else {
                value = IMPLIED_FORWARD_ONLY;
                ++forward;
            }
            out.insert(static_cast<int>(i), value);
            timing.mark_additional_node_for_clock_timing_data(m_tdb_netlist->get_node(static_cast<int>(i)));
        }
        RTM_DBG::msg("Implied restrictions: backward %llu, forward %llu, don't touch %llu, final map size %u", backward,
                     forward, dont_touch, out.size());
    }

private:
    bool is_start_node(const TDB_NODE* node) const
    {
        // A node that is not a timing node is ruled out first, even if it is a pin or don't-touch.
        // The slower path in identify_racad_implied_restrictions() applies the same conditions, so
        // a change here belongs there too.
        return rtm_is_timing_node(node) &&
               (node->is_pin() || m_prediction.is_tdb_node_dont_touch(node->get_id(), nullptr) ||
                m_prediction.is_tdb_node_vlat_dont_touch(node->get_id()));
    }

    // Bytes rather than std::vector<bool>: workers write neighbouring entries at the same time,
    // and packed bits would share a memory location.
    std::vector<uint8_t> m_node_forward_restriction;
    std::vector<uint8_t> m_node_backward_restriction;
    std::vector<uint8_t> m_is_start_node;
    const PREDICTION& m_prediction;
    const TDB_NETLIST* m_tdb_netlist;
    const RTM_SKIP* m_skip;
};

}  // namespace

bool PREDICTION::is_crossable_for_implied_restrictions(const TDB_NODE* node) const
{
    // Don't-touch nodes need not be crossed, because those that are timing nodes start a search of
    // their own.
    return !node->is_keeper() && !is_tdb_node_dont_touch(node->get_id(), nullptr) &&
           !is_tdb_node_vlat_dont_touch(node->get_id());
}

// Has to run before the synchronizer and user passes, which add to the same map: the fast path
// clears the map and the other path insists that it is empty.
void PREDICTION::identify_racad_implied_restrictions()
{
    if (!CFG::RTM_RACAD_IDENTIFY_IMPLIED_RESTRICTIONS.m_value) return;
    if (CFG::RTM_RACAD_FAST_IDENTIFY_IMPLIED_RESTRICTIONS.m_value) {
        RACAD_PROFILE_BIN bin("run_implied_restriction_finder", "RTM", 0x7FFFFFFFu);
        IMPLIED_RESTRICTION_FINDER finder(*this, m_tdb_netlist, m_object_ptrs.m_skip);
        finder.full_reset();
        finder.find_nodes_to_start();
        // Slot 0 holds the backward search's lines and slot 1 the forward one's. Each search
        // appends only to its own slot, and printing waits until both have finished, so the lines
        // do not interleave.
        std::vector<std::string> logs[2];
        tbb::task_group_context context;
        tbb::parallel_invoke([&] { finder.search(false, logs[0]); }, [&] { finder.search(true, logs[1]); }, context);
        for (const std::vector<std::string>& log : logs)
            for (const std::string& line : log) RTM_DBG::msg("%s", line.c_str());
        finder.write_back(m_implied_restrictions_tdb_nodes, *m_racad_timing_analysis);
        finder.full_reset();
        finder.free_vectors();
        return;
    }
    RACAD_PROFILE_BIN bin("identify_racad_implied_restrictions", "RTM", 0x7FFFFFFFu);
    // l_mark() merges with whatever is already in the map, so leftover entries would turn into
    // stricter restrictions.
    if (!m_implied_restrictions_tdb_nodes.empty())
        l_internal_error("m_implied_restrictions_tdb_nodes.empty()", __LINE__);
    int starts = 0, backward_only = 0, forward_only = 0;
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        // The first test fills in node, so it must come before the test that reads it.
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !rtm_is_timing_node(node)) continue;
        if (!node->is_pin() && !is_tdb_node_dont_touch(i, nullptr) && !is_tdb_node_vlat_dont_touch(i)) continue;
        ++starts;
        // The returned numbers count marks, not distinct LUTs. The map size printed last is the
        // number of distinct nodes.
        backward_only += recursive_search_for_lut_out_for_implied_restrictions(node, FORWARD);
        forward_only += recursive_search_for_lut_out_for_implied_restrictions(node, BACKWARD);
    }
    RTM_DBG::msg("Num of LUTS with restriction: FW_ONLY = %d; BW_ONLY = %d (implied from %d dt nodes)", forward_only,
                 backward_only, starts);
    RTM_DBG::msg("Num of nodes with implied restrictions: %u", m_implied_restrictions_tdb_nodes.size());
}

int PREDICTION::recursive_search_for_lut_out_for_implied_restrictions(const TDB_NODE* node, DIRECTION dir)
{
    // No record of visited nodes is kept, so a node is walked again for each path that leads to
    // it. If a start node reaches one two-input LUT through two buffers, the call returns 2
    // although the map holds a single entry.
    const bool forward = dir == FORWARD;
    int marks = 0;
    for (TDB_EDGE_ITER it = forward ? node->begin_fanout() : node->begin_synch_edges(); it != TDB_NODE::end_edges();
         ++it) {
        const TDB_EDGE* edge = *it;
        if (edge == nullptr) l_internal_error("edge", __LINE__);
        if (m_object_ptrs.m_skip->should_skip_edge_for_traversal(edge)) continue;
        const TDB_NODE* next = forward ? edge->get_dst_node() : edge->get_src_node();
        if (next == nullptr || !is_crossable_for_implied_restrictions(next)) continue;
        if (!l_is_lut(next)) {
            marks += recursive_search_for_lut_out_for_implied_restrictions(next, dir);
            continue;
        }
        const int sides = forward ? next->fanin_edges_size() : next->fanout_edges_size();
        if (sides >= 2) {
            const RACAD_IMPLIED_RESTRICTIONS w = forward ? IMPLIED_BACKWARD_ONLY : IMPLIED_FORWARD_ONLY;
            // Only the first mark of a node registers it with the timing analysis; later ones
            // merely merge the restriction.
            if (l_mark(m_implied_restrictions_tdb_nodes, next->get_id(), w))
                m_racad_timing_analysis->mark_additional_node_for_clock_timing_data(next);
            ++marks;
        }
        if (CFG::RTM_RACAD_SEARCH_ALL_LUTS_FOR_IMPLIED_RESTRICTIONS.m_value)
            marks += recursive_search_for_lut_out_for_implied_restrictions(next, dir);
    }
    return marks;
}

int PREDICTION::recursive_search_for_dt_implied_restriction(const TDB_NODE* node, DIRECTION dir, int max_depth,
                                                            int depth)
{
    // The start node has depth 0, so max_depth is the number of non-keeper nodes that may lie
    // between it and a marked keeper. With 0 only direct neighbours qualify; with 1, start to A to
    // keeper is marked, while start to A to B to keeper is not.
    if (depth > max_depth) return 0;
    const bool forward = dir == FORWARD;
    // Going backward, a register or latch is left only through its synchronous fanins, while other
    // nodes are left through any fanin.
    TDB_EDGE_ITER it = forward ? node->begin_fanout()
                               : node->fanin_edges().begin(node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH
                                                                                   : TDB_EDGE_FANIN_TYPE_ANY);
    int marks = 0;
    for (; it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        if (edge == nullptr || m_object_ptrs.m_skip->should_skip_edge_for_traversal(edge)) continue;
        const TDB_NODE* next = forward ? edge->get_dst_node() : edge->get_src_node();
        if (next == nullptr) continue;
        if (!next->is_keeper()) {
            if (depth + 1 <= max_depth) marks += recursive_search_for_dt_implied_restriction(next, dir, max_depth, depth + 1);
            // A keeper ends the path: it is marked below and nothing behind it is visited.
            continue;
        }
        // The direction maps the other way round than in the LUT search: keepers found forward
        // become forward only, those found backward become backward only. A keeper reached from
        // both sides is merged by l_mark() into IMPLIED_DONT_TOUCH.
        const RACAD_IMPLIED_RESTRICTIONS w = forward ? IMPLIED_FORWARD_ONLY : IMPLIED_BACKWARD_ONLY;
        if (l_mark(m_implied_restrictions_tdb_nodes, next->get_id(), w))
            m_racad_timing_analysis->mark_additional_node_for_clock_timing_data(next);
        ++marks;
    }
    return marks;
}

void PREDICTION::identify_synchronizer_implied_restrictions()
{
    // Works only while m_num_calls_in_router is 1; at any other value the map is left as it is.
    if (!CFG::RTM_RACAD_IDENTIFY_SYNCHRONIZER_IMPLIED_RESTRICTIONS.m_value || m_num_calls_in_router != 1) return;
    RACAD_PROFILE_BIN bin("identify_synchronizer_implied_restrictions", "RTM", 0x7FFFFFFFu);
    const int max_depth = CFG::RTM_RACAD_SYNC_RECURSIVE_SEARCH_MAX_DEPTH.m_value;
    int nodes = 0, forward_only = 0, backward_only = 0;
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node)) continue;
        RACAD_DONT_TOUCH_TYPES reason = RACAD_NOT_DONT_TOUCH;
        // Being don't-touch is not enough: the reason reported must be the synchronizer one, so
        // nodes held for another reason start no search.
        if (!is_tdb_node_dont_touch(i, &reason) || reason != RACAD_DONT_TOUCH_ON_SYNCHRONIZER) continue;
        // A negative depth turns the search off, yet the nodes are still counted in the message.
        if (max_depth >= 0) {
            forward_only += recursive_search_for_dt_implied_restriction(node, FORWARD, max_depth, 0);
            backward_only += recursive_search_for_dt_implied_restriction(node, BACKWARD, max_depth, 0);
        }
        ++nodes;
    }
    RTM_DBG::msg("Num of nodes with synchronizer implied restriction: FW_ONLY = %d; BW_ONLY = %d (implied from %d dt "
                 "nodes)",
                 forward_only, backward_only, nodes);
}

void PREDICTION::identify_user_implied_restrictions()
{
    // Ignoring user don't-touches also switches off what would be implied from them.
    if (!CFG::RTM_RACAD_IDENTIFY_USER_IMPLIED_RESTRICTIONS.m_value || CFG::RTM_AMM_IGNORE_USER_DONT_TOUCH.m_value ||
        m_num_calls_in_router != 1)
        return;
    RACAD_PROFILE_BIN bin("identify_user_implied_restrictions", "RTM", 0x7FFFFFFFu);
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = get_dont_touch_mgr();
    const int max_depth = CFG::RTM_RACAD_USER_DT_RECURSIVE_SEARCH_MAX_DEPTH.m_value;
    int nodes = 0, forward_only = 0, backward_only = 0;
    for (int i = 0; i < m_tdb_netlist->get_node_count(); ++i) {
        const TDB_NODE* node = nullptr;
        if (!rtm_racad_is_live_node(m_tdb_netlist, i, node) || !is_tdb_node_dont_touch(i, nullptr)) continue;
        RTM_DONT_TOUCH record;
        dont_touch_mgr->find_dont_touch_tdb_comb_node(i, record);
        // The node may be don't-touch for several reasons; it is used as soon as the user type is
        // among those in its record.
        if (!record.m_types.test(RTM_DONT_TOUCH::DT_USER_DONT_TOUCH)) continue;
        if (max_depth >= 0) {
            forward_only += recursive_search_for_dt_implied_restriction(node, FORWARD, max_depth, 0);
            backward_only += recursive_search_for_dt_implied_restriction(node, BACKWARD, max_depth, 0);
        }
        ++nodes;
    }
    RTM_DBG::msg("Num of nodes with user implied restriction: FW_ONLY = %d; BW_ONLY = %d (implied from %d dt nodes)",
                 forward_only, backward_only, nodes);
}
