// A resolution round on a post-fit run state, with a power-up evaluator
// that stands in for the engine's: the set-up of the walk and move tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/restrictions/rtm_initial_condition.h"
#include "tests/support/rtm_test_resolution_run.h"

// p and s (clk1) and q (clk2) feed one AND region n; r (clk1) after it.
inline const char* const s_rtm_test_two_clocks_and_blif = R"(.model two_clocks
.inputs a b c clk1 clk2
.outputs y
.latch a p re clk1 0
.latch b q re clk2 0
.latch c s re clk1 0
.names p q s n
111 1
.latch n r re clk1 0
.names r y
1 1
.end
)";

// Answers as a test sets it up and counts the calls. Output terms of slots
// come from the engine's evaluator unless `m_no_slot_oterm` is set.
class RTM_TEST_INIT_COND_DOUBLE : public RTM_INIT_COND_ALG
{
public:
    explicit RTM_TEST_INIT_COND_DOUBLE(RTM_FLOW_STATE* state) : RTM_INIT_COND_ALG(state) {}

    bool set_forward_initial_condition(const RTM_POWER_UP_OTERM_MAP&, const std::vector<unsigned int>&,
                                       const std::vector<unsigned int>&, std::vector<RES_EDGE_STATE>&, unsigned int,
                                       const char*) override
    {
        ++m_evaluations;
        return m_consistent;
    }
    bool set_backward_initial_condition(const RTM_POWER_UP_OTERM_MAP&, const std::vector<unsigned int>&,
                                        const std::vector<unsigned int>&, const std::vector<unsigned int>&,
                                        std::vector<RES_EDGE_STATE>&, unsigned int, const char*) override
    {
        ++m_evaluations;
        return m_consistent;
    }
    // Records nothing; a conflict when the test asks for one.
    bool oterm_to_bool_map_insert(unsigned int, bool, RTM_POWER_UP_OTERM_MAP&) const override
    {
        ++m_inserts;
        return !m_conflict;
    }
    CDB_ATOM_OTERM* get_atom_oterm_from_slot(const RTM_DRIX_SLOT& slot) const override
    {
        return m_no_slot_oterm ? nullptr : RTM_INIT_COND_ALG::get_atom_oterm_from_slot(slot);
    }

    bool m_consistent = true;
    bool m_conflict = false;
    bool m_no_slot_oterm = false;
    int m_evaluations = 0;
    mutable int m_inserts = 0;
};

// A run with a resolution that uses the double (or, with `real_evaluator`,
// the engine's own power-up evaluator), and the two solutions of its rounds
// (both zero until a test sets lags).
class RTM_TEST_RESOLUTION_ROUND
{
public:
    explicit RTM_TEST_RESOLUTION_ROUND(const std::string& name, const char* blif = nullptr,
                                       int checkpoint_stop_count = 1000, bool real_evaluator = false,
                                       BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH)
        : m_run(name, blif, true, placement)
    {
        start(checkpoint_stop_count, real_evaluator);
    }
    // The same on a session opened elsewhere.
    RTM_TEST_RESOLUTION_ROUND(std::unique_ptr<DESIGN_SESSION> session, int checkpoint_stop_count, bool real_evaluator)
        : m_run(std::move(session))
    {
        start(checkpoint_stop_count, real_evaluator);
    }

    void open(bool compute_initial_conditions = false, bool checkpoints = false)
    {
        m_res->initialize_for_new_round(&m_incremental, &m_cumulative, compute_initial_conditions, checkpoints);
    }
    // Sets a lag of the increment; once the round is open, also the
    // remaining lag.
    void lag(unsigned int node_id, int r_val)
    {
        m_incremental.set_r(node_id, r_val);
        if (m_res->in_round()) m_res->remaining().set_r(node_id, r_val);
    }
    RTM_RESOLUTION_RESULT_TYPE move(unsigned int node_id)
    {
        return m_res->move_single_register_across_node(m_run.graph().get_node(node_id), 0);
    }

    RES_EDGE_STATE& state(unsigned int edge_id) { return m_res->edge_states()[edge_id]; }
    size_t q(unsigned int edge_id) { return state(edge_id).m_q.size(); }
    unsigned int src(unsigned int edge_id) { return m_run.graph().get_edge(edge_id).get_src_node_id(); }
    unsigned int dst(unsigned int edge_id) { return m_run.graph().get_edge(edge_id).get_dst_node_id(); }
    unsigned int edge(const std::string& keeper) { return m_run.edge_of_keeper(keeper); }

    // Every edge holds the registers the cumulative solution plus the
    // increment gives it.
    void expect_counts_of_increment()
    {
        const RTM_DUAL_GRAPH& g = m_run.graph();
        for (unsigned int e = 0; e < g.get_num_edges(); ++e) {
            const RDG_EDGE& edge = g.get_edge(e);
            const auto r = [&](unsigned int n) { return m_cumulative.get_r(n) + m_incremental.get_r(n); };
            const long long expected = edge.get_reg_count() + r(edge.get_src_node_id()) - r(edge.get_dst_node_id());
            EXPECT_EQ(static_cast<long long>(q(e)), expected) << "edge " << e;
        }
    }

    RTM_TEST_RESOLUTION_RUN m_run;
    RTM_TEST_INIT_COND_DOUBLE* m_alg = nullptr;
    std::unique_ptr<RTM_RESOLUTION> m_res;
    RTM_RETIMING_SOLUTION m_incremental;
    RTM_RETIMING_SOLUTION m_cumulative;

private:
    // The resolution (the double evaluator unless the real one is asked for)
    // and the two zero solutions.
    void start(int checkpoint_stop_count, bool real_evaluator)
    {
        std::unique_ptr<RTM_TEST_INIT_COND_DOUBLE> alg;
        if (!real_evaluator) {
            alg = std::make_unique<RTM_TEST_INIT_COND_DOUBLE>(&m_run.state());
            m_alg = alg.get();
        }
        m_res = m_run.make_resolution(checkpoint_stop_count, std::move(alg));
        m_incremental = m_run.zero_solution();
        m_cumulative = m_run.zero_solution();
    }
};

// Counter i of the run statistics.
inline int64_t rtm_test_counter(int i) { return RTM_STATS::INT_STATS[i].load(); }
