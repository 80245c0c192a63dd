// The prediction's searches on the timing-netlist constraint graph.
#include "rtm/solver/rtm_bf_tdb_cg.h"

#include <algorithm>
#include <utility>

#include "rtm/config/rtm_assert.h"

// Runs binary searches over slack vectors with the Bellman-Ford solver, under one of two skip-edge
// policies. The all-SCT search loads skip data into the graph's manager, solves on a local node
// numbering, copies the labels back to global node ids and then drops the skip data, so those
// steps must stay in that order. The per-SCT search keeps the graph const and delegates to the
// shared run template.
RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::RESULT RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::run(
    RTM_BF_SOLVER<RTM_TDB_CG_ADAPTER>& solver, RTM_SLACK_VEC& low, RTM_SLACK_VEC& high, int epsilon,
    const BINARY_SEARCH_SETTINGS& settings, RTM_TDB_CG_ADAPTER& graph, RTM_TDB_CG_ADAPTER::NEW_NEG_CYCLES& neg_cycles)
{
    using POLICY = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;
    RTM_SLACK_VEC epsilon_vec = low;
    epsilon_vec.set_abs_slacks(epsilon);

    RTM_TDB_CG_ADAPTER::SKIP_EDGE_MGR& mgr = graph.m_skip_edge_mgr;
    mgr.all_sct_load(graph, low);
    mgr.load(graph, low);

    const uint32_t host = graph.get_host_node_id();
    // The signed type keeps a negative result visible to the assert; cast first, -1 would become
    // host index 4294967295.
    const long local_host = POLICY::get_local_bf_node_id(graph, -1, host);
    RTM_ASSERT(local_host >= 0);
    const unsigned int num_local = static_cast<unsigned int>(POLICY::get_num_bf_nodes(graph, -1));
    auto current = std::make_unique<RTM_RETIMING_SOLUTION>(num_local, static_cast<unsigned int>(local_host));
    auto working = std::make_unique<RTM_RETIMING_SOLUTION>(num_local, static_cast<unsigned int>(local_host));
    // The search gets the addresses of these raw pointers and may exchange them, while the
    // unique_ptrs keep ownership. Read the outcome through current_ptr, since current may hold the
    // other solution.
    RTM_RETIMING_SOLUTION* current_ptr = current.get();
    RTM_RETIMING_SOLUTION* working_ptr = working.get();
    bool no_possible_solution = false;
    bool found = false;
    {
        // The search reads the graph and the skip data loaded above, and
        // changes neither.
        const RTM_TDB_CG_MBFCT_SOLVER::SAME_TOPOLOGY same_topology(solver);
        found = solver.template binary_solve<POLICY>(&current_ptr, &working_ptr, low, high, epsilon_vec, neg_cycles,
                                                     no_possible_solution, &settings);
    }

    auto result = std::make_unique<RTM_RETIMING_SOLUTION>(static_cast<unsigned int>(graph.get_node_count()), host);
    const std::vector<int>& r = current_ptr->get_r_vector();
    const std::vector<int32_t>& local_to_global = mgr.m_all_sct_local_to_global;
    // With local_to_global = {4, 9} and r = {0, -2}, global node 4 gets 0 and node 9 gets -2. The
    // shorter vector bounds the loop.
    for (size_t k = 0; k < std::min(r.size(), local_to_global.size()); ++k)
        result->set_r(static_cast<unsigned int>(local_to_global[k]), r[k]);

    // Swapping with a temporary releases the capacity, which clear() would keep. local_to_global
    // refers to this manager's vector, so the copy above must be finished.
    std::vector<int32_t>().swap(mgr.m_all_sct_global_to_local);
    std::vector<int32_t>().swap(mgr.m_all_sct_local_to_global);
    mgr.m_all_sct_edge_skipped = KTL_BOOL_VECTOR();
    mgr.reset();
    current.reset();
    working.reset();
    return RESULT(std::move(result), low, found, no_possible_solution);
}

std::tuple<std::unique_ptr<RTM_RETIMING_SOLUTION>, RTM_SLACK_VEC, unsigned int>
RTM_PER_SCT_BINARY_SOLVER_WRAPPER::run_per_sct(const RTM_SLACK_VEC& low, int high, int epsilon,
                                               const BINARY_SEARCH_SETTINGS& settings, const RTM_TDB_CG_ADAPTER& graph,
                                               const std::vector<int>* global_weight_vec, size_t num_nodes,
                                               size_t host_node_id, const CONFLICT_CALLBACK& assert_no_conflict_on_index,
                                               RTM_RACAD_BIN_STATS& stats, bool parallel)
{
    using POLICY = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_PER_SCT;
    const RTM_SLACK_VEC high_vec(low, high);
    const RTM_SLACK_VEC epsilon_vec(low, epsilon);
    RESULT<RTM_TDB_CG_ADAPTER> full = run<RTM_SERIAL_SOLVER_SINGLE_CT<RTM_TDB_CG_ADAPTER>, POLICY>(
        low, high_vec, epsilon_vec, settings, graph, global_weight_vec, num_nodes, host_node_id,
        assert_no_conflict_on_index, stats, parallel);
    // Only elements 0, 1 and 4 of the full result are passed on; the rest is discarded.
    return {std::move(std::get<0>(full)), std::move(std::get<1>(full)), std::get<4>(full)};
}
