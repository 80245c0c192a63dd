// The Bellman-Ford solver of the retimer and the binary searches over slack
// targets built on it.
//
// RTM_MBFCT_SOLVER<G>::solve decides whether the difference constraints of
// a graph (w + r(u) - r(v) >= 0 for every edge u -> v the skip policy keeps)
// can all hold. It is a FIFO Bellman-Ford over all nodes at once, every label
// starting at 0 as if a virtual source reached each node with a 0-weight
// edge, fed one root at a time; negative cycles are found by subtree
// disassembly (rtm_bf_support.h) and collected up to a count. On success the
// lags are normalised to r(host) = 0.
//
// Skip policies are nested structs of static functions, resolved at compile
// time: which edges a solve uses for the given slack thresholds, the edge
// weights, and the map between the solve's dense node ids (0 .. N-1, the
// indexes of the label vector) and graph node ids.
//
// On top of the solve:
// - RTM_BF_SOLVER::binary_solve searches targets for all super clock
//   transfers (SCTs) at once; a failed target's negative cycle lowers the
//   high bound of the SCT it limits (handle_negative_cycle).
// - RTM_SERIAL_SOLVER_SINGLE_CT searches one SCT on that SCT's nodes only;
//   RTM_PER_SCT_BINARY_SOLVER_WRAPPER runs one per SCT, in parallel or
//   serially, and merges their lags in SCT order.
//
// Everything is a template over the solver graph G; instances exist for
// RTM_CONSTRAINT_GRAPH and for the prediction's RTM_TDB_CG_ADAPTER
// (rtm_bf_solver.cpp; the adapter's traits in rtm_bf_tdb_cg.h). Another
// graph type supplies a RTM_BF_GRAPH_TRAITS of its own.
//
// Concurrency: a solver object, its solutions, cycle lists and weight holder
// belong to one thread. Any number of solves may read one graph at once while
// nobody changes it (nor its skip-edge cache or SCT maps).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/solver/rtm_bf_support.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/config/rtm_stats.h"

class RTM_DOMAIN_MGR;
class RTM_TDB_CG_ADAPTER;

// A size_t index (an SCT) as short; above 32767 is an internal error.
inline short rtm_safe_size_t_to_short(size_t u)
{
    RTM_ASSERT(u <= (size_t)std::numeric_limits<short>::max());
    return static_cast<short>(u);
}

// The four numbers that place a search target between low and high: the
// target lies pivot / pivot_denom of the way towards high; after each
// iteration the pivot grows by adaptive_pivot_increment up to
// adaptive_pivot_max. Pivots must stay at or below a positive denominator.
struct BINARY_SEARCH_SETTINGS
{
    uint32_t pivot = 19;
    uint32_t pivot_denom = 20;
    uint32_t adaptive_pivot_max = 19;
    uint32_t adaptive_pivot_increment = 0;

    // "P=%u D=%u I=%u M=%u" (the increment before the largest pivot).
    std::string stringify() const;
};

// The threshold rule of the constraint graph's skip test: a setup or
// heuristic setup edge of a real SCT is left out when its slack per unit of
// relationship already reaches the SCT's threshold (equality reaches).
// Relationships of 0 (edge) or below 1 (threshold) count as 1. An SCT
// without a threshold entry is the internal error
// "super_ct < thresholds.size()".
//
// The edge's part of the rule, taken once so that solves with other
// thresholds need not read the edge again.
struct RTM_BF_THRESHOLD_TERM
{
    uint32_t m_super_ct;
    uint32_t m_relationship;  // at least 1
    int32_t m_slack;
};

// False when the rule does not apply to the edge (no setup kind, or every SCT).
inline bool rtm_bf_threshold_term(const RBF_EDGE& edge, RTM_BF_THRESHOLD_TERM& term)
{
    if (!edge.is_setup() || edge.is_all_clock_transfers()) return false;
    term.m_super_ct = edge.get_super_ct();
    term.m_relationship = edge.get_relationship() == 0 ? 1u : edge.get_relationship();
    term.m_slack = edge.get_raw_slack();
    return true;
}

inline bool rtm_bf_threshold_skip(const RTM_BF_THRESHOLD_TERM& term, const RTM_SLACK_VEC& thresholds)
{
    const size_t super_ct = term.m_super_ct;
    RTM_ASSERT(super_ct < thresholds.size());
    const RTM_SLACK& t = thresholds[super_ct];
    const int64_t trel = t.m_relationship < 1 ? 1 : static_cast<int64_t>(t.m_relationship);
    return static_cast<int64_t>(term.m_relationship) * static_cast<int64_t>(t.m_slack) <=
           trel * static_cast<int64_t>(term.m_slack);
}

inline bool rtm_bf_threshold_skip(const RBF_EDGE& edge, const RTM_SLACK_VEC& thresholds)
{
    RTM_BF_THRESHOLD_TERM term;
    return rtm_bf_threshold_term(edge, term) && rtm_bf_threshold_skip(term, thresholds);
}

// One node's entries in the solve's edge copy: [m_begin, m_end).
struct RTM_BF_EDGE_RANGE
{
    uint32_t m_begin;
    uint32_t m_end;
};

// What the solve needs of a graph type besides its skip policies.
template <class G>
struct RTM_BF_GRAPH_TRAITS;

template <>
struct RTM_BF_GRAPH_TRAITS<RTM_CONSTRAINT_GRAPH>
{
    using GRAPH = RTM_CONSTRAINT_GRAPH;
    // Element of the per-solve weight vector (not read: edges carry weights).
    using WEIGHT = short;
    using EDGE = RBF_EDGE;
    using OUT_EDGE_ITERATOR = RTM_CONSTRAINT_GRAPH::NODE_ITERATOR;
    // The graph's own edges hold the weights; no per-solve weight vector.
    static constexpr bool s_computes_weights = false;

    // The dual graph's host node; none is the internal error
    // "m_host_node_id != RDG_INVALID_NODE_ID".
    static uint32_t get_host_node_id(const GRAPH& graph)
    {
        const RDG_NODE_ID m_host_node_id = graph.dual_graph() == nullptr || !graph.dual_graph()->has_host_node()
                                               ? RDG_INVALID_NODE_ID
                                               : graph.dual_graph()->get_host_node_id();
        RTM_ASSERT(m_host_node_id != RDG_INVALID_NODE_ID);
        return m_host_node_id;
    }
    // Dual-graph nodes: the node index's size (one entry per dual-graph node).
    static uint32_t get_num_graph_nodes(const GRAPH& graph) { return graph.get_num_nodes(); }
    // Edge ids handed out by the store.
    static size_t get_num_edges(const GRAPH& graph) { return graph.get_num_edges(); }
    // Changes with the graph's own edits (see RTM_CONSTRAINT_GRAPH::edit_count).
    static uint64_t edit_count(const GRAPH& graph) { return graph.edit_count(); }

    // Calls f(edge) for a node's out-edges in source-index order (disabled
    // records left out) until f returns false; false when f stopped it.
    // Plain lists are walked on the store's page table directly.
    template <class F>
    static bool for_each_out_edge(const GRAPH& graph, uint32_t node, F&& f)
    {
        const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES& index = graph.src_edges();
        if (!index.is_hashed(node)) {
            const std::vector<RBF_EDGE*>& pages = graph.edge_store().pages().page_table();
            for (uint32_t id = index.get_plain_list(node).m_first; id != RBF_EDGE::INVALID_ID;) {
                const RBF_EDGE& e = pages[id >> 8][id & 255];
                id = e.get_next_src();
                if (!e.is_disabled() && !f(e)) return false;
            }
            return true;
        }
        const OUT_EDGE_ITERATOR end = graph.end_src_edges(node);
        for (OUT_EDGE_ITERATOR it = graph.begin_src_edges(node); it != end; ++it)
            if (!f(**it)) return false;
        return true;
    }
    // Copies the out-edges of every node (ids 0 .. the index size - 1)
    // grouped by source node, each group in source-index order: ranges[s]
    // is node s's group. grow(n) makes room for n entries and returns their
    // base (entries move only there); place(base, edge, pos) fills entry pos.
    // Reads the edge store once, from the highest id down, instead of
    // chasing the lists: a plain list holds its edges newest (highest id)
    // first, which the sweep checks against the list links as it goes. A
    // node whose list is hashed or does not match is walked along its list
    // into entries appended at the end (the ones placed for it before are
    // left unused).
    template <class GROW, class PLACE>
    static void copy_all_out_edges(const GRAPH& graph, std::vector<RTM_BF_EDGE_RANGE>& ranges, GROW&& grow,
                                   PLACE&& place)
    {
        const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES& index = graph.src_edges();
        const uint32_t num_nodes = index.size();
        const std::vector<RBF_EDGE*>& pages = graph.edge_store().pages().page_table();
        const uint32_t num_ids = graph.get_num_edges();
        constexpr uint32_t IRREGULAR = 0xFFFFFFFEu;
        // Per node: the id the sweep must meet next (IRREGULAR: walk the
        // list instead), the next free entry and the end of the room the
        // list's count reserves.
        struct SLOT
        {
            uint32_t expected;
            uint32_t next;
            uint32_t room;
        };
        std::vector<SLOT> slots(num_nodes);
        ranges.resize(num_nodes);
        uint32_t total = 0;
        for (uint32_t s = 0; s < num_nodes; ++s) {
            ranges[s].m_begin = total;
            if (index.is_hashed(s)) {
                slots[s] = {IRREGULAR, total, total};
                continue;
            }
            const RBF_EDGE_LIST& list = index.get_plain_list(s);
            slots[s] = {list.m_first, total, total + list.m_count};
            total += list.m_count;
        }
        auto* out = grow(total);
        // Page by page from the top. The slots and entries the sweep reaches
        // are scattered: it warms the slot of the record LEAD_SLOT below and
        // the entry of the record LEAD_ENTRY below.
        constexpr uint32_t LEAD_SLOT = 16, LEAD_ENTRY = 8;
        SLOT* const slot_base = slots.data();
        for (uint32_t p = (num_ids + 255) >> 8; p-- > 0;) {
            const RBF_EDGE* const page = pages[p];
            if (page == nullptr) continue;
            const uint32_t base = p << 8;
            for (uint32_t k = std::min<uint32_t>(256, num_ids - base); k-- > 0;) {
                if (k >= LEAD_SLOT) {
                    const uint32_t s = page[k - LEAD_SLOT].get_src_node_id();
                    if (s < num_nodes) __builtin_prefetch(slot_base + s, 1);
                }
                if (k >= LEAD_ENTRY) {
                    const uint32_t s = page[k - LEAD_ENTRY].get_src_node_id();
                    if (s < num_nodes) __builtin_prefetch(out + slot_base[s].next, 1);
                }
                const RBF_EDGE& e = page[k];
                const uint32_t s = e.get_src_node_id();
                if (s >= num_nodes || !e.is_allocated() || e.is_disabled()) continue;
                SLOT& slot = slot_base[s];
                const uint32_t id = base + k;
                if (slot.expected != id || slot.next == slot.room) {
                    // IRREGULAR never equals an id below it.
                    slot.expected = IRREGULAR;
                    continue;
                }
                slot.expected = e.get_next_src();
                place(out, e, slot.next++);
            }
        }
        for (uint32_t s = 0; s < num_nodes; ++s) ranges[s].m_end = slots[s].next;
        for (uint32_t s = 0; s < num_nodes; ++s) {
            if (slots[s].expected == RBF_EDGE::INVALID_ID) continue;
            // Hashed, out of the expected order, or disabled records on the
            // list: walk it.
            uint32_t count = 0;
            for_each_out_edge(graph, s, [&](const RBF_EDGE&) {
                ++count;
                return true;
            });
            out = grow(total + count);
            ranges[s] = {total, total + count};
            for_each_out_edge(graph, s, [&](const RBF_EDGE& e) {
                place(out, e, total++);
                return true;
            });
        }
    }
    // The edge's part of the threshold rule; false when the rule does not
    // apply to it.
    static bool threshold_term(const EDGE& e, RTM_BF_THRESHOLD_TERM& term) { return rtm_bf_threshold_term(e, term); }
    static uint64_t edge_id(const EDGE& e) { return e.get_id(); }
    static uint32_t edge_src(const EDGE& e) { return e.get_src_node_id(); }
    static uint32_t edge_dst(const EDGE& e) { return e.get_dst_node_id(); }
};

// The part of the constraint graph's skip test that does not depend on the
// thresholds: disabled edges; with sct >= 0 edges of another SCT and edges
// whose ends are not both in sct.
inline bool rtm_constraint_graph_skip_edge_fixed(const RTM_CONSTRAINT_GRAPH& graph, const RBF_EDGE& edge, short sct)
{
    if (edge.is_disabled()) return true;
    if (sct != -1) {
        const uint16_t edge_sct = edge.get_super_ct();
        if (edge_sct != static_cast<uint16_t>(sct) && edge_sct != RBF_EDGE::ALL_CLOCK_TRANSFERS) return true;
        if (!graph.constraint_edge_part_of_super_ct(edge, sct)) return true;
    }
    return false;
}

// The constraint graph's own skip test (used by SKIP_EDGE_DEFAULT and
// SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE): the fixed part, then the threshold
// rule.
inline bool rtm_constraint_graph_skip_edge(const RTM_CONSTRAINT_GRAPH& graph, const RBF_EDGE& edge,
                                           const RTM_SLACK_VEC& thresholds, short sct)
{
    return rtm_constraint_graph_skip_edge_fixed(graph, edge, sct) || rtm_bf_threshold_skip(edge, thresholds);
}

// Debug line of a solve's weight arguments and the internal error for a
// graph that computes weights when not exactly one of them is given.
void rtm_bf_check_weight_arguments(const void* thread_edge_weight_vec_uptr_ptr,
                                   const void* global_adjusted_weights_raw_ptr);

template <class G>
class RTM_MBFCT_SOLVER : public BF_NODE_ARRAY_WRAPPER<G>
{
public:
    using TRAITS = RTM_BF_GRAPH_TRAITS<G>;
    using WEIGHT = typename TRAITS::WEIGHT;
    using WEIGHT_VEC = std::vector<WEIGHT>;
    using EDGE_WEIGHT_UPTR = std::unique_ptr<WEIGHT_VEC>;
    using NEW_NEG_CYCLE = typename G::NEW_NEG_CYCLE;
    using NEW_NEG_CYCLES = typename G::NEW_NEG_CYCLES;

    // --- Skip policies of the constraint graph -----------------------------------
    // Solve over all dual-graph nodes; with one SCT the roots are that SCT's
    // nodes in list order.
    struct SKIP_EDGE_DEFAULT
    {
        using RESOLVE_POLICY = SKIP_EDGE_DEFAULT;
        // With sct -1 the solver ids are the graph's node ids.
        static constexpr bool s_graph_ids_for_all_scts = true;

        static bool skip_edge(const RTM_CONSTRAINT_GRAPH& graph, const RBF_EDGE& edge, const RTM_SLACK_VEC& thresholds,
                              short sct, uint64_t /*edge_id*/)
        {
            return edge.is_disabled() || rtm_constraint_graph_skip_edge(graph, edge, thresholds, sct);
        }
        // skip_edge is skip_edge_fixed, else the threshold rule
        // (rtm_bf_threshold_skip); the solve keeps the fixed verdicts of an
        // edge copy and re-applies only the rule when the thresholds change.
        static bool skip_edge_fixed(const RTM_CONSTRAINT_GRAPH& graph, const RBF_EDGE& edge, short sct,
                                    uint64_t /*edge_id*/)
        {
            return rtm_constraint_graph_skip_edge_fixed(graph, edge, sct);
        }
        static int get_weight(const RTM_CONSTRAINT_GRAPH& graph, const short* /*weights*/, uint64_t edge_id)
        {
            return graph.get_edge(edge_id).get_weight();
        }
        static int get_weight(const RTM_CONSTRAINT_GRAPH& /*graph*/, const RBF_EDGE& edge, const short* /*weights*/,
                              uint64_t /*edge_id*/)
        {
            return edge.get_weight();
        }
        static size_t get_num_bf_nodes(const RTM_CONSTRAINT_GRAPH& graph, short /*sct*/)
        {
            return RTM_BF_GRAPH_TRAITS<RTM_CONSTRAINT_GRAPH>::get_num_graph_nodes(graph);
        }
        static size_t outer_loop_iter_max(const RTM_CONSTRAINT_GRAPH& graph, short sct)
        {
            return sct == -1 ? get_num_bf_nodes(graph, sct) : graph.get_rdg_nodes_for_super_ct(sct).size();
        }
        static uint32_t outer_loop_idx_to_bf_id(const RTM_CONSTRAINT_GRAPH& graph, short sct, size_t i)
        {
            return sct == -1 ? static_cast<uint32_t>(i) : graph.get_rdg_nodes_for_super_ct(sct)[i];
        }
        static long get_local_bf_node_id(const RTM_CONSTRAINT_GRAPH& /*graph*/, short /*sct*/, uint32_t node)
        {
            return static_cast<long>(node);
        }
        static uint32_t get_global_node_id_from_local(const RTM_CONSTRAINT_GRAPH& /*graph*/, short /*sct*/,
                                                      uint32_t local)
        {
            return local;
        }
    };

    // Solve over one SCT's nodes only (local ids); sct -1 is the whole graph.
    struct SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE
    {
        using RESOLVE_POLICY = SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE;
        static constexpr bool s_graph_ids_for_all_scts = true;

        static bool skip_edge(const RTM_CONSTRAINT_GRAPH& graph, const RBF_EDGE& edge, const RTM_SLACK_VEC& thresholds,
                              short sct, uint64_t edge_id)
        {
            return SKIP_EDGE_DEFAULT::skip_edge(graph, edge, thresholds, sct, edge_id);
        }
        static bool skip_edge_fixed(const RTM_CONSTRAINT_GRAPH& graph, const RBF_EDGE& edge, short sct,
                                    uint64_t edge_id)
        {
            return SKIP_EDGE_DEFAULT::skip_edge_fixed(graph, edge, sct, edge_id);
        }
        static int get_weight(const RTM_CONSTRAINT_GRAPH& graph, const short* weights, uint64_t edge_id)
        {
            return SKIP_EDGE_DEFAULT::get_weight(graph, weights, edge_id);
        }
        static int get_weight(const RTM_CONSTRAINT_GRAPH& /*graph*/, const RBF_EDGE& edge, const short* /*weights*/,
                              uint64_t /*edge_id*/)
        {
            return edge.get_weight();
        }
        static size_t get_num_bf_nodes(const RTM_CONSTRAINT_GRAPH& graph, short sct)
        {
            return sct == -1 ? RTM_BF_GRAPH_TRAITS<RTM_CONSTRAINT_GRAPH>::get_num_graph_nodes(graph)
                             : sct_nodes(graph, sct).size();
        }
        static size_t outer_loop_iter_max(const RTM_CONSTRAINT_GRAPH& graph, short sct)
        {
            return get_num_bf_nodes(graph, sct);
        }
        static uint32_t outer_loop_idx_to_bf_id(const RTM_CONSTRAINT_GRAPH& /*graph*/, short /*sct*/, size_t i)
        {
            return static_cast<uint32_t>(i);
        }
        static long get_local_bf_node_id(const RTM_CONSTRAINT_GRAPH& graph, short sct, uint32_t node)
        {
            return sct == -1 ? static_cast<long>(node)
                             : static_cast<long>(graph.get_per_sct_local_index_from_rdg_node_id(sct, node));
        }
        static uint32_t get_global_node_id_from_local(const RTM_CONSTRAINT_GRAPH& graph, short sct,
                                                      uint32_t local_node_id)
        {
            if (sct == -1) return local_node_id;
            const std::vector<uint32_t>* nodes = &sct_nodes(graph, sct);
            RTM_ASSERT(local_node_id < nodes->size());
            return (*nodes)[local_node_id];
        }

    protected:
        // The SCT's node list; an SCT without one is the internal error
        // "super_ct < m_super_ct_to_rdg_nodes.size()".
        static const std::vector<uint32_t>& sct_nodes(const RTM_CONSTRAINT_GRAPH& graph, short sct)
        {
            return graph.get_rdg_nodes_for_super_ct(static_cast<unsigned int>(sct));
        }
    };

    // As NO_CACHE, but the transfer test reads the graph's skip-edge cache
    // (built before the solves): 0xFFFF no SCT, 0xFFFE several, else the
    // edge's single SCT. Used with one SCT at a time.
    struct SKIP_EDGE_PER_SCT_RETIMER_CACHED : SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE
    {
        using RESOLVE_POLICY = SKIP_EDGE_PER_SCT_RETIMER_CACHED;

        static bool skip_edge(const RTM_CONSTRAINT_GRAPH& graph, const RBF_EDGE& edge, const RTM_SLACK_VEC& thresholds,
                              short sct, uint64_t edge_id)
        {
            return skip_edge_fixed(graph, edge, sct, edge_id) || rtm_bf_threshold_skip(edge, thresholds);
        }
        static bool skip_edge_fixed(const RTM_CONSTRAINT_GRAPH& graph, const RBF_EDGE& edge, short sct,
                                    uint64_t edge_id)
        {
            const std::vector<uint16_t>& cache = graph.skip_edge_cache();
            RTM_ASSERT(edge_id < cache.size());
            const uint16_t entry = cache[edge_id];
            if (entry == 0xFFFF) return true;
            if (entry == 0xFFFE) {
                const uint16_t edge_sct = edge.get_super_ct();
                if (edge_sct != RBF_EDGE::ALL_CLOCK_TRANSFERS && edge_sct != static_cast<uint16_t>(sct)) return true;
                if (!graph.constraint_edge_part_of_super_ct(edge, sct)) return true;
            } else if (entry != static_cast<uint16_t>(sct)) {
                return true;
            }
            return false;
        }
    };

    // --- Skip policies of the timing-netlist graph (RTM_TDB_CG_ADAPTER) -------------
    // They read the graph's skip-edge manager, loaded for the thresholds
    // before the solves: the edges a solve keeps and the solve-local node
    // numbering. Weights come from the per-solve weight vector.
    struct SKIP_EDGE_USE_CACHE_PER_SCT
    {
        using RESOLVE_POLICY = SKIP_EDGE_USE_CACHE_PER_SCT;
        static constexpr bool s_graph_ids_for_all_scts = false;

        // Bit i of the SCT's edge-enable bits is clear.
        static bool skip_index(const G& graph, short sct, uint64_t i)
        {
            return !graph.m_skip_edge_mgr.m_sct_edge_enabled[static_cast<size_t>(sct)][static_cast<unsigned int>(i)];
        }
        template <class E>
        static bool skip_edge_fixed(const G& graph, const E& /*edge*/, short sct, uint64_t i)
        {
            return skip_index(graph, sct, i);
        }
        template <class E>
        static bool skip_edge(const G& graph, const E& /*edge*/, const RTM_SLACK_VEC& /*thresholds*/, short sct,
                              uint64_t i)
        {
            return skip_index(graph, sct, i);
        }
        static int get_weight(const G& /*graph*/, const WEIGHT* weights, uint64_t i) { return weights[i]; }
        template <class E>
        static int get_weight(const G& /*graph*/, const E& /*edge*/, const WEIGHT* weights, uint64_t i)
        {
            return weights[i];
        }
        static size_t get_num_bf_nodes(const G& graph, short sct)
        {
            return graph.m_skip_edge_mgr.m_sct_local_to_global[static_cast<size_t>(sct)].size();
        }
        static size_t outer_loop_iter_max(const G& graph, short sct) { return get_num_bf_nodes(graph, sct); }
        static uint32_t outer_loop_idx_to_bf_id(const G& /*graph*/, short /*sct*/, size_t i)
        {
            return static_cast<uint32_t>(i);
        }
        static long get_local_bf_node_id(const G& graph, short sct, uint32_t node)
        {
            return graph.m_skip_edge_mgr.m_sct_global_to_local[static_cast<size_t>(sct)][node];
        }
        static uint32_t get_global_node_id_from_local(const G& graph, short sct, uint32_t local)
        {
            return static_cast<uint32_t>(graph.m_skip_edge_mgr.m_sct_local_to_global[static_cast<size_t>(sct)][local]);
        }
    };

    // One solve of every SCT; the sct argument is not read. Multi-SCT cycles
    // are re-solved per SCT with SKIP_EDGE_USE_CACHE_PER_SCT.
    struct SKIP_EDGE_USE_CACHE_ALL_SCT
    {
        using RESOLVE_POLICY = SKIP_EDGE_USE_CACHE_PER_SCT;
        static constexpr bool s_graph_ids_for_all_scts = false;

        // Bit i of the all-SCT skip bits is set.
        static bool skip_index(const G& graph, short /*sct*/, uint64_t i)
        {
            return graph.m_skip_edge_mgr.m_all_sct_edge_skipped[static_cast<unsigned int>(i)];
        }
        template <class E>
        static bool skip_edge_fixed(const G& graph, const E& /*edge*/, short sct, uint64_t i)
        {
            return skip_index(graph, sct, i);
        }
        template <class E>
        static bool skip_edge(const G& graph, const E& /*edge*/, const RTM_SLACK_VEC& /*thresholds*/, short sct,
                              uint64_t i)
        {
            return skip_index(graph, sct, i);
        }
        static int get_weight(const G& /*graph*/, const WEIGHT* weights, uint64_t i) { return weights[i]; }
        template <class E>
        static int get_weight(const G& /*graph*/, const E& /*edge*/, const WEIGHT* weights, uint64_t i)
        {
            return weights[i];
        }
        static size_t get_num_bf_nodes(const G& graph, short /*sct*/)
        {
            return graph.m_skip_edge_mgr.m_all_sct_local_to_global.size();
        }
        static size_t outer_loop_iter_max(const G& graph, short sct) { return get_num_bf_nodes(graph, sct); }
        static uint32_t outer_loop_idx_to_bf_id(const G& /*graph*/, short /*sct*/, size_t i)
        {
            return static_cast<uint32_t>(i);
        }
        static long get_local_bf_node_id(const G& graph, short /*sct*/, uint32_t node)
        {
            return graph.m_skip_edge_mgr.m_all_sct_global_to_local[node];
        }
        static uint32_t get_global_node_id_from_local(const G& graph, short /*sct*/, uint32_t local)
        {
            return static_cast<uint32_t>(graph.m_skip_edge_mgr.m_all_sct_local_to_global[local]);
        }
    };

    RTM_MBFCT_SOLVER() = default;
    RTM_MBFCT_SOLVER(RTM_MBFCT_SOLVER&&) noexcept = default;
    RTM_MBFCT_SOLVER& operator=(RTM_MBFCT_SOLVER&&) noexcept = default;

    // Fills r with lags for the policy's N nodes (normalised, r(host) = 0)
    // and returns true when no negative cycle exists among the kept edges;
    // otherwise false with the distinct cycles found in neg_cycles (at most
    // max_cycles; after the first cycle at most percent x roots / 100 more
    // roots are started). sct -1 solves all SCTs at once. The two weight
    // arguments are read only by graphs that compute weights per solve
    // (exactly one must be given there). stats may be null. Writes one
    // "BF Solver: SCT=..." debug line per call.
    template <class POLICY>
    bool solve(RTM_RETIMING_SOLUTION& r, NEW_NEG_CYCLES& neg_cycles, const RTM_SLACK_VEC& thresholds, const G& graph,
               short sct, EDGE_WEIGHT_UPTR* thread_edge_weight_vec_uptr_ptr,
               const WEIGHT_VEC* global_adjusted_weights_raw_ptr, RTM_BF_SOLVER_ITER_STATS* stats, uint32_t max_cycles,
               uint32_t percent);

    // A solve keeps its copy of the graph's edges for the next one on the
    // same graph, policy, SCT and node count, re-applying only the threshold
    // rule; any edit of the graph (RTM_CONSTRAINT_GRAPH::edit_count) makes
    // the next solve copy afresh. A graph that computes its weights per
    // solve has no edit count: its copy is kept only inside a SAME_TOPOLOGY
    // scope, and refreshed with each solve's weights. True when the last
    // solve reused the copy of the one before.
    bool reused_edge_copy() const { return m_copy_reused; }

    // A solve of every SCT on the constraint graph that stops at its first
    // cycle splits the graph at the host when that pays (see search): on by
    // default; off solves the whole graph as one. Both find the same cycle
    // and, on success, the same lags.
    void set_split_at_host(bool on) { m_split_at_host = on; }

    // While one lives, the caller keeps the graph's edges, their ends and
    // its skip data as they are, so that the solves in between may share
    // one edge copy. Entering and leaving drop the copy.
    class SAME_TOPOLOGY
    {
    public:
        explicit SAME_TOPOLOGY(RTM_MBFCT_SOLVER& solver) : m_solver(solver)
        {
            m_solver.m_copy_valid = false;
            ++m_solver.m_topology_scopes;
        }
        ~SAME_TOPOLOGY()
        {
            --m_solver.m_topology_scopes;
            m_solver.m_copy_valid = false;
        }
        SAME_TOPOLOGY(const SAME_TOPOLOGY&) = delete;
        SAME_TOPOLOGY& operator=(const SAME_TOPOLOGY&) = delete;

    private:
        RTM_MBFCT_SOLVER& m_solver;
    };

private:
    // The copy of the graph's edges the passes over a node read: per local
    // node its range of entries, in graph order. An entry holds the local
    // destination (SKIPPED when the policy leaves the edge out) and the
    // weight. The tree links of the node records name entries by position
    // during a solve; a cycle's positions become edge ids by counting along
    // the source node's edges, so the copy holds no ids. Edges under the
    // threshold rule are listed with their term and destination so that
    // each solve can set their verdicts. A solve of every SCT over the
    // graph's own ids copies all nodes up front from the graph's edge store
    // in id order; other solves copy a node on its first pop.
    //
    // A graph that computes its weights per solve lists a node's out-edges
    // under consecutive ids (TRAITS::first_out_edge_id, out_edge_count): its
    // entries hold the destination only, its ranges the node's first edge
    // id, and the scan reads the weight of a node's j-th entry from this
    // solve's weight vector at that id + j, so that a kept copy needs no
    // weights. Its ranges are laid out up front in local id order, so that
    // the root loop reads the copy front to back; a node's entries are
    // filled on its first pop (m_first_id NOT_COPIED until then).
    static constexpr bool s_weights_by_id = TRAITS::s_computes_weights;
    struct COPY_EDGE_WEIGHTED
    {
        uint32_t m_dst;
        int32_t m_weight;
    };
    struct COPY_EDGE_DST
    {
        uint32_t m_dst;
    };
    using COPY_EDGE = std::conditional_t<s_weights_by_id, COPY_EDGE_DST, COPY_EDGE_WEIGHTED>;
    struct COPY_RANGE_WITH_ID
    {
        uint32_t m_begin;
        uint32_t m_end;
        uint32_t m_first_id;
    };
    using COPY_RANGE = std::conditional_t<s_weights_by_id, COPY_RANGE_WITH_ID, RTM_BF_EDGE_RANGE>;
    struct COPY_THRESHOLD
    {
        uint32_t m_pos;
        uint32_t m_dst;
        RTM_BF_THRESHOLD_TERM m_term;
    };
    static constexpr uint32_t SKIPPED = 0xFFFFFFFFu;
    static constexpr uint32_t NOT_COPIED = 0xFFFFFFFFu;  // m_begin (m_first_id) of a node not copied yet
    static bool is_copied(const COPY_RANGE& range)
    {
        if constexpr (s_weights_by_id)
            return range.m_first_id != NOT_COPIED;
        else
            return range.m_begin != NOT_COPIED;
    }

    // Calls f(edge) for the out-edges that local node u's copy holds, in
    // order, until f returns false: the node's out-edges in source-index
    // order, and of the host node in an SCT's solve only those into the SCT
    // (the rest are skipped in any such solve).
    template <class POLICY, class F>
    void for_each_copied_edge(const G& graph, short sct, uint32_t u, F&& f) const;
    // The copy of one node's out-edges, appended (or filled into its range
    // when laid out up front); its range is set.
    template <class POLICY>
    void copy_node(const G& graph, short sct, const RTM_SLACK_VEC& thresholds, const WEIGHT* weights, uint32_t u);
    // Entry pos for edge e.
    template <class POLICY>
    COPY_EDGE copy_entry(const G& graph, short sct, const RTM_SLACK_VEC& thresholds, const WEIGHT* weights,
                         const typename TRAITS::EDGE& e, uint32_t pos);
    // Makes the copy fit this solve: reused when made for the same graph,
    // edit count (or topology scope), policy, SCT and node count, else made
    // afresh.
    // Sets the verdicts of the threshold entries for thresholds: those of
    // the SCTs whose threshold differs from the last solve's.
    void reapply_thresholds(const RTM_SLACK_VEC& thresholds);
    void remember_thresholds(const RTM_SLACK_VEC& thresholds);
    template <class POLICY>
    void prepare_edge_copy(const G& graph, short sct, const RTM_SLACK_VEC& thresholds, const WEIGHT* weights,
                           size_t node_count);
    // The edge id of entry pos, one of local node u's entries.
    template <class POLICY>
    uint64_t edge_id_at(const G& graph, short sct, uint32_t u, uint32_t pos) const;
    template <class POLICY>
    uint32_t take_cycle(const BF_NODE<G>& n, NEW_NEG_CYCLE& cycle, NEW_NEG_CYCLES& neg_cycles, const G& graph,
                        short sct, bool chatty, uint32_t& num_cycles) const;
    struct SEARCH_COUNTERS
    {
        uint64_t m_skipped = 0;
        uint64_t m_relaxed = 0;
        uint64_t m_queue_iters = 0;
        uint64_t m_edge_iters = 0;
        uint64_t m_node_iters = 0;
        uint32_t m_cycles = 0;
        // A split search met a case it does not follow; the whole graph
        // must be solved instead.
        bool m_split_given_up = false;
    };

    // --- The split at the host ---------------------------------------------------
    // Without the host the graph falls into components, chains here, that
    // only the host joins. A chain no solve step has touched when the host
    // is scanned at label L behaves alone from there on: in the FIFO order
    // its pops come in the order of its own solve, and a pop of any node
    // precedes one of another chain's when its level (generations of
    // queue entries since the host's scan) is lower, or at one level when
    // the host entry its first-level ancestor came from is earlier. So
    // whether the chain's wave from the host at L touches nothing, settles
    // without lowering the host, or first closes a cycle (and where) is
    // the chain's own; it is kept per chain and label until a threshold
    // change reaches one of the chain's entries. The split search leaves
    // such chains' host entries out and fires the earliest kept cycle at
    // its place; whatever it does not follow (the host's label falling
    // without a cycle, another scan of the host, a next root, success
    // while chains were left out) gives up for a whole-graph solve. Until
    // then the root loop passes over the roots of untouched chains whose
    // scan relaxes nothing.
    enum : uint8_t
    {
        CHAIN_UNTOUCHED,
        CHAIN_QUIET,
        CHAIN_CYCLE,
        CHAIN_OTHER
    };
    static constexpr uint32_t NO_CHAIN = 0xFFFFFFFFu;
    struct CHAIN_OUTCOME
    {
        int32_t m_label = 0;
        uint8_t m_kind = CHAIN_OTHER;
        bool m_valid = false;
        // Of a cycle: the level of the pop that closes it and 1 + the host
        // entry position of that pop's first-level ancestor; the cycle's
        // edge ids.
        uint32_t m_level = 0;
        uint32_t m_first = 0;
        NEW_NEG_CYCLE m_cycle;
    };
    struct CHAIN
    {
        uint32_t m_nodes_begin;  // in m_chain_nodes, ascending ids
        uint32_t m_nodes_end;
        uint32_t m_host_begin;  // host entry positions into the chain, in m_chain_host_pos
        uint32_t m_host_end;
        uint32_t m_left_out = 0;  // search stamp
        uint8_t m_next_slot = 0;
        CHAIN_OUTCOME m_outcome[2];
    };
    // Finds the chains of a fresh all-node copy; none when they would not
    // pay (too few, or most nodes in large ones).
    void build_chains(const G& graph);
    void drop_chain_outcomes(uint32_t threshold_index);
    // The chain's outcome at host label L, from the two kept or simulated.
    template <class POLICY>
    const CHAIN_OUTCOME& chain_outcome(const G& graph, uint32_t c, int32_t label);
    template <class POLICY>
    void simulate_chain(const G& graph, uint32_t c, int32_t label, CHAIN_OUTCOME& out) const;
    // At a scan of the host at label L: marks the untouched chains whose
    // outcome is known as left out; true when one of them is touched by
    // the scan, then `pending` is the earliest of their cycles (or null).
    // m_host_scan lists the positions of the host's entries the scan
    // walks, in order.
    template <class POLICY>
    bool leave_out_chains(const G& graph, int32_t label, uint32_t stamp, const CHAIN_OUTCOME*& pending);
    // The scan of root u in an untouched chain relaxes nothing while the
    // host's label is at most this.
    static constexpr int64_t NO_BOUND = std::numeric_limits<int64_t>::max();
    int64_t root_bound(uint32_t u);

    template <class POLICY, bool WARM, bool SPLIT>
    bool search(RTM_RETIMING_SOLUTION& r, NEW_NEG_CYCLES& neg_cycles, const RTM_SLACK_VEC& thresholds, const G& graph,
                short sct, const WEIGHT* weights, uint64_t num_roots, uint64_t root_limit, uint32_t max_cycles,
                SEARCH_COUNTERS& counters);
    template <class POLICY>
    static const void* policy_tag()
    {
        static const char s_tag = 0;
        return &s_tag;
    }

    std::vector<COPY_RANGE> m_copy_ranges;
    std::vector<COPY_EDGE> m_copy_edges;
    std::vector<COPY_THRESHOLD> m_copy_thresholds;
    // The thresholds the entries' verdicts were last set with, and the
    // entries per SCT (of the first m_copy_thresholds_indexed entries).
    std::vector<RTM_SLACK> m_copy_applied;
    std::vector<std::vector<uint32_t>> m_copy_thresholds_by_sct;
    uint32_t m_copy_thresholds_indexed = 0;
    // Edge ids of the entries of nodes with more than WIDE_NODE entries,
    // filled when a cycle first needs them.
    static constexpr uint32_t WIDE_NODE = 64;
    mutable std::unordered_map<uint32_t, std::vector<uint64_t>> m_copy_wide_ids;
    const void* m_copy_graph = nullptr;
    const void* m_copy_policy = nullptr;
    size_t m_copy_nodes = 0;
    uint64_t m_copy_edit_count = 0;
    short m_copy_sct = -1;
    bool m_copy_valid = false;
    bool m_copy_reused = false;
    int m_topology_scopes = 0;

    bool m_split_at_host = true;
    uint32_t m_split_done = 0;
    uint32_t m_split_given_up = 0;
    uint32_t m_chain_host = 0;
    uint32_t m_chain_stamp = 0;
    std::vector<CHAIN> m_chains;
    std::vector<uint32_t> m_chain_of;     // per node; NO_CHAIN for the host and large components
    std::vector<uint32_t> m_chain_local;  // per chain node: 1 + its index in the chain's list
    std::vector<uint32_t> m_chain_nodes;
    std::vector<uint32_t> m_chain_host_pos;
    std::vector<uint32_t> m_threshold_chain;  // per threshold entry
    std::vector<uint32_t> m_chain_touched;    // search stamp per chain
    std::vector<int64_t> m_root_bound;        // per node; NO_BOUND until found
    // Bits of the roots a split search visits (outside chains, or a bound
    // below 0), the search's own copy, nodes whose bound may have changed.
    std::vector<uint64_t> m_root_base;
    std::vector<uint64_t> m_root_work;
    std::vector<uint32_t> m_dirty_roots;
    std::vector<uint32_t> m_threshold_src;   // per threshold entry
    std::vector<uint32_t> m_host_other_pos;  // host entries into no chain
    std::vector<uint32_t> m_host_scan;
    // Per node, of the queue entries since the split: level and 1 + host
    // entry position of the first-level ancestor (0: queued before).
    std::vector<uint32_t> m_node_level;
    std::vector<uint32_t> m_node_first;
};

// The owner used by the all-SCT search: a solver object, the graph and the
// solution the next solve writes.
template <class G>
class RTM_BF_SOLVER : public RTM_MBFCT_SOLVER<G>
{
public:
    using BASE = RTM_MBFCT_SOLVER<G>;
    using typename BASE::EDGE_WEIGHT_UPTR;
    using typename BASE::NEW_NEG_CYCLE;
    using typename BASE::NEW_NEG_CYCLES;

    // The domain manager is accepted and not kept.
    RTM_BF_SOLVER(const G* graph, RTM_RETIMING_SOLUTION* solution, const RTM_DOMAIN_MGR& /*domain_mgr*/)
        : m_graph(graph),
          m_solution(solution)
    {}
    RTM_BF_SOLVER(const G* graph, const RTM_DOMAIN_MGR& /*domain_mgr*/) : m_graph(graph), m_solution(nullptr) {}

    void set_solution(RTM_RETIMING_SOLUTION* solution) { m_solution = solution; }
    RTM_RETIMING_SOLUTION* get_solution() const { return m_solution; }

    // RTM_MBFCT_SOLVER::solve on this object's solution and graph, with no
    // global weight vector and no statistics.
    template <class POLICY>
    bool solve(const RTM_SLACK_VEC& thresholds, NEW_NEG_CYCLES& neg_cycles, short sct, uint32_t max_cycles,
               uint32_t percent, EDGE_WEIGHT_UPTR* thread_edge_weight_vec_uptr_ptr)
    {
        return BASE::template solve<POLICY>(*m_solution, neg_cycles, thresholds, *m_graph, sct,
                                            thread_edge_weight_vec_uptr_ptr, nullptr, nullptr, max_cycles, percent);
    }

    // Search over every SCT at once. On entry *current_solution and
    // *temp_solution have the same non-zero size; low <= high entry by entry,
    // low, high and epsilon of one size and mask. Returns whether some target
    // was solved: then *current_solution holds its lags and low the target.
    // high holds the lowered bounds, neg_cycles the last solve's cycles;
    // no_possible_solution tells that a cycle could not be handled. The two
    // holders may come back swapped. Null settings are the defaults.
    // Negative epsilon entries count as 0; the search also ends when an
    // iteration changes neither bound, and after 64 iterations.
    template <class POLICY>
    bool binary_solve(RTM_RETIMING_SOLUTION** current_solution, RTM_RETIMING_SOLUTION** temp_solution,
                      RTM_SLACK_VEC& low, RTM_SLACK_VEC& high, const RTM_SLACK_VEC& epsilon, NEW_NEG_CYCLES& neg_cycles,
                      bool& no_possible_solution, const BINARY_SEARCH_SETTINGS* settings);

    // The same on a temporary solver over graph, with the default settings.
    template <class POLICY>
    static bool binary_solve(const G& graph, const RTM_DOMAIN_MGR& domain_mgr, RTM_RETIMING_SOLUTION** current_solution,
                             RTM_RETIMING_SOLUTION** temp_solution, RTM_SLACK_VEC& low, RTM_SLACK_VEC& high,
                             const RTM_SLACK_VEC& epsilon, NEW_NEG_CYCLES& neg_cycles, bool& no_possible_solution)
    {
        RTM_BF_SOLVER solver(&graph, domain_mgr);
        return solver.template binary_solve<POLICY>(current_solution, temp_solution, low, high, epsilon, neg_cycles,
                                                    no_possible_solution, nullptr);
    }

    const G* m_graph;
    RTM_RETIMING_SOLUTION* m_solution;
};

// --- Negative-cycle handling of the searches ---------------------------------
// Shared by the all-SCT and the per-SCT searches (declared here for tests).

// The SCTs of the cycle's timing edges into scts; false (with a log line
// and a cycle dump) when there is none.
template <class G>
bool get_super_cts_of_negative_cycle(const G& graph, const typename G::NEW_NEG_CYCLE& cycle, KTL_BOOL_VECTOR& scts,
                                     const typename RTM_MBFCT_SOLVER<G>::EDGE_WEIGHT_UPTR* weights);

// Turns one negative cycle of the failed targets mid into lower high (and
// low) bounds. A cycle of several SCTs is first re-solved SCT by SCT with
// POLICY; the first infeasible SCT's own cycles are handled instead. Handled
// cycles are appended to `handled`; solution receives the re-solves' lags.
// False when the cycle cannot be turned into a bound.
template <class G, class POLICY>
bool handle_negative_cycle(const typename G::NEW_NEG_CYCLE& cycle, typename G::NEW_NEG_CYCLES& handled,
                           RTM_MBFCT_SOLVER<G>& solver, RTM_RETIMING_SOLUTION& solution, const G& graph,
                           RTM_SLACK_VEC& low, const RTM_SLACK_VEC& mid, RTM_SLACK_VEC& high,
                           typename RTM_MBFCT_SOLVER<G>::EDGE_WEIGHT_UPTR* weights);

// Keeps a per-SCT target epsilon away from both bounds; when the bounds lie
// within two epsilons, the midpoint once something was found, else high -
// epsilon (or low).
void refine_next_iteration_target(RTM_SLACK& target, const RTM_SLACK& low, const RTM_SLACK& high,
                                  const RTM_SLACK& epsilon, bool found);

// --- Per-SCT search ------------------------------------------------------------

// The binary search of one SCT on that SCT's nodes. Created per wrapper call.
template <class G>
class RTM_SERIAL_SOLVER_SINGLE_CT : public RTM_MBFCT_SOLVER<G>
{
public:
    using BASE = RTM_MBFCT_SOLVER<G>;
    using typename BASE::EDGE_WEIGHT_UPTR;
    using typename BASE::NEW_NEG_CYCLES;
    using typename BASE::WEIGHT_VEC;

    RTM_SERIAL_SOLVER_SINGLE_CT(const G& graph, short ct, short num_cts, size_t num_nodes, size_t host_node_id);

    // The preconditions of a search; each broken one is an internal error.
    void basic_initial_condition_checks() const;
    // Back to the initial state; both solutions exist and are zero.
    void reset_object_states();

    // Searches targets in [low, high] of SCT m_ct. Appends one thread entry
    // to `stats` and one iteration record per solve. Returns m_success.
    template <class POLICY>
    bool run(const RTM_SLACK& low, const RTM_SLACK& high, const RTM_SLACK& epsilon,
             const BINARY_SEARCH_SETTINGS& settings, const WEIGHT_VEC* global_weight_vec, RTM_RACAD_BIN_STATS& stats,
             int id);

    bool success() const { return m_success; }
    bool failed_handling_neg_cycle() const { return m_failed_handling_neg_cycle; }
    const RTM_SLACK& get_solution_slack() const { return m_final_target; }
    const RTM_SLACK& get_worst_fail_slack() const { return m_worst_failed_target; }
    const RTM_SLACK& get_final_low_slack() const { return m_final_low_target; }
    const NEW_NEG_CYCLES& get_neg_cycles() const { return m_neg_cycles; }
    const RTM_RETIMING_SOLUTION* get_solution() const { return m_solution.get(); }
    std::unique_ptr<RTM_RETIMING_SOLUTION>& steal_solution() { return m_solution; }

    const G* m_graph;
    size_t m_num_nodes;
    size_t m_host_node_id;
    std::unique_ptr<RTM_RETIMING_SOLUTION> m_solution;
    std::unique_ptr<RTM_RETIMING_SOLUTION> m_work_solution;
    RTM_SLACK m_final_target = RTM_SLACK::MIN_SLACK;
    RTM_SLACK m_worst_failed_target = RTM_SLACK::MAX_SLACK;
    RTM_SLACK m_final_low_target = RTM_SLACK::MIN_SLACK;
    NEW_NEG_CYCLES m_neg_cycles;
    short m_ct;
    short m_num_cts;
    bool m_success = false;
    bool m_failed_handling_neg_cycle = false;
};

class RTM_PER_SCT_BINARY_SOLVER_WRAPPER
{
public:
    // (merged solution, final targets, final lows, final highs, SCTs that
    // succeeded, every searched SCT succeeded, a successful SCT ended on an
    // unhandled cycle, the successful SCTs' cycles in SCT order).
    template <class G>
    using RESULT = std::tuple<std::unique_ptr<RTM_RETIMING_SOLUTION>, RTM_SLACK_VEC, RTM_SLACK_VEC, RTM_SLACK_VEC,
                              unsigned int, bool, bool, typename G::NEW_NEG_CYCLES>;
    using CONFLICT_CALLBACK = std::function<bool(unsigned long)>;

    // One search per SCT enabled in low with low <= high, in parallel (one
    // SCT per task) or in SCT order; then the merge, in SCT order. A node
    // that two SCTs move is an internal error when the callback returns true
    // for it, otherwise the higher SCT's value stays.
    template <class SOLVER, class POLICY, class G>
    static RESULT<G> run(const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high, const RTM_SLACK_VEC& epsilon,
                         const BINARY_SEARCH_SETTINGS& settings, const G& graph,
                         const typename SOLVER::WEIGHT_VEC* global_weight_vec, size_t num_nodes, size_t host_node_id,
                         const CONFLICT_CALLBACK& assert_no_conflict_on_index, RTM_RACAD_BIN_STATS& stats,
                         bool parallel);

    // The timing-netlist graph's per-SCT search (rtm_bf_solver_tdb_cg.cpp):
    // high and epsilon are single values at low's mask and relationships;
    // the caller has loaded the graph's skip-edge manager for low. Returns
    // (merged solution in the graph's node ids, final targets, SCTs that
    // succeeded).
    static std::tuple<std::unique_ptr<RTM_RETIMING_SOLUTION>, RTM_SLACK_VEC, unsigned int>
    run_per_sct(const RTM_SLACK_VEC& low, int high, int epsilon, const BINARY_SEARCH_SETTINGS& settings,
                const RTM_TDB_CG_ADAPTER& graph, const std::vector<int>* global_weight_vec, size_t num_nodes,
                size_t host_node_id, const CONFLICT_CALLBACK& assert_no_conflict_on_index, RTM_RACAD_BIN_STATS& stats,
                bool parallel);

    // run with RTM_SERIAL_SOLVER_SINGLE_CT<RTM_CONSTRAINT_GRAPH>.
    template <class POLICY>
    static RESULT<RTM_CONSTRAINT_GRAPH>
    run_per_sct_retimer(const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high, const RTM_SLACK_VEC& epsilon,
                        const BINARY_SEARCH_SETTINGS& settings, const RTM_CONSTRAINT_GRAPH& graph,
                        const std::vector<short>* global_weight_vec, size_t num_nodes, size_t host_node_id,
                        const CONFLICT_CALLBACK& assert_no_conflict_on_index, RTM_RACAD_BIN_STATS& stats, bool parallel)
    {
        return run<RTM_SERIAL_SOLVER_SINGLE_CT<RTM_CONSTRAINT_GRAPH>, POLICY>(
            low, high, epsilon, settings, graph, global_weight_vec, num_nodes, host_node_id,
            assert_no_conflict_on_index, stats, parallel);
    }
};

// Constraint-graph instances (rtm_bf_solver.cpp).
using RTM_CG_MBFCT_SOLVER = RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>;
