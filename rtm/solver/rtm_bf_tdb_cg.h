// The Bellman-Ford solver on the prediction's timing-netlist constraint
// graph: its graph traits and the all-SCT search entry.
//
// The solve reads the adapter only through its node count and host id, the
// adjacency index over the sorted edge array (an edge's id is its position)
// and the skip-edge manager. Weights are computed per solve from the
// thresholds (RTM_TDB_CG_ADAPTER::build_recalculated_edge_weight_vector_pre_solve).
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "rtm/solver/rtm_bf_solver.h"

template <>
struct RTM_BF_GRAPH_TRAITS<RTM_TDB_CG_ADAPTER>
{
    using GRAPH = RTM_TDB_CG_ADAPTER;
    using WEIGHT = int;
    // What the solve sees of an edge: its position and ends.
    struct EDGE
    {
        uint64_t m_pos;
        uint32_t m_src;
        uint32_t m_dst;
    };
    static constexpr bool s_computes_weights = true;

    static uint32_t get_host_node_id(const GRAPH& graph) { return static_cast<uint32_t>(graph.get_host_node_id()); }
    static uint32_t get_num_graph_nodes(const GRAPH& graph) { return static_cast<uint32_t>(graph.get_node_count()); }
    static size_t get_num_edges(const GRAPH& graph) { return graph.get_num_edges(); }
    // Never read: the solver keeps an edge copy only inside a SAME_TOPOLOGY
    // scope.
    static uint64_t edit_count(const GRAPH& /*graph*/) { return 0; }

    template <class F>
    static bool for_each_out_edge(const GRAPH& graph, uint32_t node, F&& f)
    {
        const uint32_t begin = graph.m_adj_list[node], end = graph.m_adj_list[node + 1];
        for (uint32_t i = begin; i < end; ++i) {
            const RTM_TDB_CG_ADAPTER::EDGE_TDB_CG& e = graph.m_edge_vec[i];
            if (!f(EDGE{i, static_cast<uint32_t>(e.get_src_node_id()), static_cast<uint32_t>(e.get_dst_node_id())}))
                return false;
        }
        return true;
    }
    // A node's out-edges are out_edge_count ids from first_out_edge_id on,
    // in the order above.
    static uint32_t first_out_edge_id(const GRAPH& graph, uint32_t node) { return graph.m_adj_list[node]; }
    static uint32_t out_edge_count(const GRAPH& graph, uint32_t node)
    {
        return graph.m_adj_list[node + 1] - graph.m_adj_list[node];
    }
    // No threshold rule: the skip-edge manager decides.
    static bool threshold_term(const EDGE& /*e*/, RTM_BF_THRESHOLD_TERM& /*term*/) { return false; }
    static uint64_t edge_id(const EDGE& e) { return e.m_pos; }
    static uint32_t edge_src(const EDGE& e) { return e.m_src; }
    static uint32_t edge_dst(const EDGE& e) { return e.m_dst; }

    template <class POLICY>
    static void build_weights(const GRAPH& graph, std::vector<int>& weights, const RTM_SLACK_VEC& thresholds,
                              short sct)
    {
        graph.template build_recalculated_edge_weight_vector_pre_solve<POLICY>(weights, thresholds, sct);
    }
};

using RTM_TDB_CG_MBFCT_SOLVER = RTM_MBFCT_SOLVER<RTM_TDB_CG_ADAPTER>;

class RTM_ALL_SCT_BINARY_SOLVER_WRAPPER
{
public:
    // (solution in the graph's node ids: 2N + 1 entries, host 2N; final
    // targets, a copy of low; found; no_possible_solution: the search gave
    // up on a negative cycle it could not handle).
    using RESULT = std::tuple<std::unique_ptr<RTM_RETIMING_SOLUTION>, RTM_SLACK_VEC, bool, bool>;

    // The all-SCT search on the graph: loads the skip data for low (all-SCT
    // and per SCT), runs binary_solve with SKIP_EDGE_USE_CACHE_ALL_SCT,
    // maps the lags to the graph's ids and releases the skip data. The
    // epsilon vector is low with every enabled slack set to `epsilon`; low
    // and high are updated as binary_solve updates them.
    static RESULT run(RTM_BF_SOLVER<RTM_TDB_CG_ADAPTER>& solver, RTM_SLACK_VEC& low, RTM_SLACK_VEC& high, int epsilon,
                      const BINARY_SEARCH_SETTINGS& settings, RTM_TDB_CG_ADAPTER& graph,
                      RTM_TDB_CG_ADAPTER::NEW_NEG_CYCLES& neg_cycles);
};
