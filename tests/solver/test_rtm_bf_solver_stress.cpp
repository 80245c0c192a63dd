// Solves and per-SCT searches running on several threads over one
// constraint graph: every result equals the one of a serial run, whatever
// the schedule.
//
// The thread-pool library is not instrumented for the race detector, which
// sees its threads' memory handoffs but not their ordering. Under the race
// detector the pool therefore runs on one thread, and plain threads supply
// the concurrency: many solves and searches at once over the same graph,
// sharing one statistics record.
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "tests/support/rtm_test_graphs.h"

// Even on one thread the pool hands its task objects from thread to thread
// through its own allocator, so reports with pool code on the stack are
// about that reuse. Here only each solver's own node-array set-up runs
// inside the pool; everything shared is touched outside it.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\nrace:tbb::detail::\n"; }

namespace {
#if defined(__SANITIZE_THREAD__)
constexpr size_t l_pool_threads = 1;
#else
constexpr size_t l_pool_threads = 8;
#endif

using CG = RTM_CONSTRAINT_GRAPH;
using SOLVER = RTM_MBFCT_SOLVER<CG>;
using DEFAULT = SOLVER::SKIP_EDGE_DEFAULT;
using NO_CACHE = SOLVER::SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE;
using CACHED = SOLVER::SKIP_EDGE_PER_SCT_RETIMER_CACHED;
using WRAPPER = RTM_PER_SCT_BINARY_SOLVER_WRAPPER;

constexpr unsigned int NUM_SCTS = 20;
constexpr unsigned int NODES_PER_SCT = 30;

// SCT s owns nodes 1 + 30s .. 30 + 30s; the first node of each SCT also
// belongs to the next SCT. Each SCT has feasible random edges and loops
// gated at slacks that differ per SCT, so every search takes several
// iterations and some fail.
class RtmBfSolverStress : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmBfSolverStress() : RTM_TEST_CONSTRAINT_GRAPHS(0, false) { make(); }

    void make()
    {
        const unsigned int n = NUM_SCTS * NODES_PER_SCT;
        build(n + 1);
        rtm_test_make_domain(m_domain, NUM_SCTS);
        std::vector<std::vector<unsigned int>> node_scts(n + 1);
        for (uint32_t k = 1; k <= n; ++k) {
            const unsigned int s = (k - 1) / NODES_PER_SCT;
            node_scts[k].push_back(s);
            if ((k - 1) % NODES_PER_SCT == 0 && s > 0) node_scts[k].push_back(s - 1);
        }
        add_cts(m_domain, node_scts);

        std::mt19937 rng(11);
        for (unsigned int s = 0; s < NUM_SCTS; ++s) {
            const uint32_t base = 1 + s * NODES_PER_SCT;
            std::vector<int> p(NODES_PER_SCT);
            for (int& x : p) x = int(rng() % 21) - 10;
            for (int k = 0; k < 120; ++k) {
                const uint32_t a = rng() % NODES_PER_SCT, b = rng() % NODES_PER_SCT;
                add(base + a, base + b, p[b] - p[a] + int(rng() % 2), RBF_EDGE::BASIC, 0, -1);
            }
            for (int g = 0; g < 3; ++g) {
                const uint32_t a = 1 + rng() % (NODES_PER_SCT - 1);
                const int slack = 100 + 37 * int(s) + 150 * g;
                add(base + a, base, p[0] - p[a], RBF_EDGE::BASIC, 0, -1);
                add(base, base + a, p[a] - p[0] - 1 - int(rng() % 3), RBF_EDGE::SETUP, slack, int(s));
            }
            add(base + 1, 0, -1 - int(s % 3), RBF_EDGE::BASIC, 0, -1);
        }
    }
    void add(uint32_t u, uint32_t v, int w, RBF_EDGE::EDGE_TYPE type, int slack, int sct)
    {
        if (type == RBF_EDGE::SETUP)
            m_graph->add_setup_constraint_edge(u, v, w, type, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, nullptr,
                                               RTM_SLACK{slack, 1000}, sct, {});
        else
            m_graph->add_non_timing_constraint_edge(u, v, w, type, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, nullptr,
                                                    {});
    }
    template <class POLICY>
    WRAPPER::RESULT<CG> search(bool parallel)
    {
        const RTM_SLACK_VEC low(NUM_SCTS, RTM_SLACK{-2000, 1000}), high(NUM_SCTS, RTM_SLACK{2000, 1000});
        const RTM_SLACK_VEC eps(NUM_SCTS, RTM_SLACK{1, 1000});
        RTM_RACAD_BIN_STATS bin;
        return WRAPPER::run_per_sct_retimer<POLICY>(
            low, high, eps, BINARY_SEARCH_SETTINGS{}, *m_graph, nullptr, m_dual->get_num_nodes(), 0,
            [](unsigned long) { return false; }, bin, parallel);
    }
    static void expect_same(const WRAPPER::RESULT<CG>& a, const WRAPPER::RESULT<CG>& b)
    {
        EXPECT_EQ(*std::get<0>(a), *std::get<0>(b));
        for (const auto& pair :
             {std::make_pair(&std::get<1>(a), &std::get<1>(b)), std::make_pair(&std::get<2>(a), &std::get<2>(b)),
              std::make_pair(&std::get<3>(a), &std::get<3>(b))}) {
            ASSERT_EQ(pair.first->size(), pair.second->size());
            EXPECT_TRUE(pair.first->m_ct_enabled == pair.second->m_ct_enabled);
            for (size_t s = 0; s < pair.first->size(); ++s) {
                EXPECT_EQ((*pair.first)[s].m_slack, (*pair.second)[s].m_slack);
                EXPECT_EQ((*pair.first)[s].m_relationship, (*pair.second)[s].m_relationship);
            }
        }
        EXPECT_EQ(std::get<4>(a), std::get<4>(b));
        EXPECT_EQ(std::get<5>(a), std::get<5>(b));
        EXPECT_EQ(std::get<6>(a), std::get<6>(b));
        EXPECT_EQ(std::get<7>(a), std::get<7>(b));
    }
};

TEST_F(RtmBfSolverStress, ParallelPerSctSearchEqualsTheSerialOne)
{
    tbb::global_control pool(tbb::global_control::max_allowed_parallelism, l_pool_threads);
    const WRAPPER::RESULT<CG> serial = search<NO_CACHE>(false);
    EXPECT_EQ(std::get<4>(serial), NUM_SCTS);
    for (int round = 0; round < 3; ++round) expect_same(search<NO_CACHE>(true), serial);
    m_graph->build_skip_edge_cache();
    expect_same(search<CACHED>(true), serial);
    m_graph->release_skip_edge_cache();
}

TEST_F(RtmBfSolverStress, ConcurrentSolvesAndSearchesOnOneGraphAgreeWithSerialOnes)
{
    tbb::global_control pool(tbb::global_control::max_allowed_parallelism, l_pool_threads);
    constexpr int NUM_TASKS = 48;
    constexpr int NUM_THREADS = 8;
    const RTM_SLACK_VEC t(NUM_SCTS, RTM_SLACK{400, 1000});
    struct OUT
    {
        bool ok = false;
        RTM_RETIMING_SOLUTION r;
        CG::NEW_NEG_CYCLES cycles;
        RTM_SLACK target;
    };
    // Task i: a solve of every SCT or of SCT i % 20 under two policies, or a
    // whole one-SCT search; all searches append to one statistics record.
    RTM_RACAD_BIN_STATS shared;
    auto run = [&](int i, OUT& out, RTM_RACAD_BIN_STATS& stats) {
        const short sct = static_cast<short>(i % (NUM_SCTS + 1)) - 1;
        if (i % 3 == 2 && sct >= 0) {
            RTM_SERIAL_SOLVER_SINGLE_CT<CG> search(*m_graph, sct, NUM_SCTS, m_dual->get_num_nodes(), 0);
            out.ok = search.run<NO_CACHE>(RTM_SLACK{-2000, 1000}, RTM_SLACK{2000, 1000}, RTM_SLACK{1, 1000},
                                          BINARY_SEARCH_SETTINGS{}, nullptr, stats, i);
            out.r = *search.get_solution();
            out.cycles = search.get_neg_cycles();
            out.target = search.get_solution_slack();
            return;
        }
        SOLVER solver;
        if (i % 2 == 0)
            out.ok = solver.solve<DEFAULT>(out.r, out.cycles, t, *m_graph, sct, nullptr, nullptr, nullptr, 3, 100);
        else
            out.ok = solver.solve<NO_CACHE>(out.r, out.cycles, t, *m_graph, sct, nullptr, nullptr, nullptr, 3, 100);
    };
    std::vector<OUT> serial(NUM_TASKS), concurrent(NUM_TASKS);
    RTM_RACAD_BIN_STATS own;
    for (int i = 0; i < NUM_TASKS; ++i) run(i, serial[i], own);
    std::vector<std::thread> threads;
    for (int k = 0; k < NUM_THREADS; ++k)
        threads.emplace_back([&, k] {
            for (int i = k; i < NUM_TASKS; i += NUM_THREADS) run(i, concurrent[i], shared);
        });
    for (std::thread& th : threads) th.join();
    int failed = 0;
    for (int i = 0; i < NUM_TASKS; ++i) {
        EXPECT_EQ(serial[i].ok, concurrent[i].ok) << i;
        EXPECT_EQ(serial[i].r, concurrent[i].r) << i;
        EXPECT_EQ(serial[i].cycles, concurrent[i].cycles) << i;
        EXPECT_EQ(serial[i].target.m_slack, concurrent[i].target.m_slack) << i;
        failed += serial[i].ok ? 0 : 1;
    }
    // The thresholds make some solves infeasible and others not.
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, NUM_TASKS);
    EXPECT_EQ(shared.entries.size(), own.entries.size());
}

}  // namespace
