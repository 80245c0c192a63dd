// The parallel passes of the slack-calculator and engine-callback modes on a
// larger bundled example with several requirements per clock pair: the
// results are the same with one worker thread and with many, and the
// queries read the same from many plain threads at once.
//
// The thread-pool library is not instrumented for the race detector, which
// sees its threads' memory handoffs but not their ordering: under the race
// detector the pool runs on one thread and plain threads supply the
// concurrency.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"
#include "rtm/timing/rtm_common_timing_analysis_tdc.h"
#include "tests/support/rtm_test_graphs.h"

// The ThreadSanitizer runtime calls this hook at start-up and reads one suppression per line. The
// first entry ignores intercepted calls made from the TBB library, the second drops race reports
// with a matching frame in their stack.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\nrace:tbb::detail::\n"; }

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int l_pool_threads = 1;
#else
constexpr int l_pool_threads = 8;
#endif

using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;

// Holds plain copies of what one run produced, so it can still be compared after the analysis
// object that filled it is gone.
struct RESULT
{
    // Equality is by position, so two runs must also number their transfers in the same order to
    // match.
    std::vector<std::pair<int, int>> adjusted, original;  // (slack, relationship) per transfer
    std::vector<std::vector<unsigned int>> cts;           // per host edge
    std::vector<RTM_COMMON_TIMING_ANALYSIS::EDGE_REQS> reqs;
    std::vector<int> wc_slacks;

    bool operator==(const RESULT& o) const
    {
        return adjusted == o.adjusted && original == o.original && cts == o.cts && reqs == o.reqs &&
               wc_slacks == o.wc_slacks;
    }
};

std::vector<std::pair<int, int>> l_pairs(const RTM_SLACK_VEC& v)
{
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < v.size(); ++i) out.emplace_back(v[i].m_slack, v[i].m_relationship);
    return out;
}

// A new fixture is built for every test, so the exceptions added in the constructor go into that
// test's own session and are not added twice.
class RtmTimingModesStress : public ::testing::Test
{
protected:
    RtmTimingModesStress()
        : m_pool(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(l_pool_threads)),
          m_session(rtm_test_example_session("s9234")),
          m_inputs(*m_session)
    {
        m_engine = m_session->timing().engine.get();
        m_tdb = m_session->timing().netlist.get();
        // Multicycles from every third register give each clock pair several
        // requirements.
        STA_EXCEPTION mc2, mc3;
        mc2.kind = mc3.kind = STA_EXCEPTION_MULTICYCLE;
        mc2.setup_multiplier = 2;
        mc3.setup_multiplier = 3;
        // k counts registers only. With seven registers, k = 1 and 4 become mc2 sources, k = 2 and
        // 5 become mc3 destinations, and k = 0, 3 and 6 are left out. A path from register 1 to
        // register 2 is named by both exceptions.
        int k = 0;
        for (int n = 0; n < m_tdb->get_node_count(); ++n) {
            const TDB_NODE* node = m_tdb->get_node(n);
            if (node == nullptr || !node->is_reg()) continue;
            if (k % 3 == 1) mc2.from_nodes.push_back(n);
            if (k % 3 == 2) mc3.to_nodes.push_back(n);
            ++k;
        }
        // push_back stores a copy, so both node lists have to be complete by now.
        m_engine->constraints().exceptions.push_back(mc2);
        m_engine->constraints().exceptions.push_back(mc3);
    }
    void collect_edges(const RTM_COMMON_TIMING_ANALYSIS& ta, RESULT& r) const
    {
        // A null edge still adds a placeholder to all three vectors, which keeps index e meaning
        // the same edge in each of them.
        for (int e = 0; e < m_tdb->get_edge_count(); ++e) {
            const TDB_EDGE* edge = m_tdb->get_edge(e);
            CT_LIST l;
            if (edge != nullptr) ta.get_ct_id_list(edge, l);
            r.cts.emplace_back(l.begin(), l.end());
            r.reqs.push_back(edge != nullptr ? ta.get_edge_reqs(edge) : RTM_COMMON_TIMING_ANALYSIS::EDGE_REQS());
            r.wc_slacks.push_back(edge != nullptr ? edge->get_wc_slack() : 0);
        }
    }
    RESULT run_calculator_mode(int threads)
    {
        // Runs outside the arena below, so its parallelism is bounded by m_pool and not by the
        // threads argument. EXPECT is used because gtest's ASSERT macros cannot appear in a
        // function that returns a value.
        EXPECT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        RESULT r;
        // With threads = 1 the arena has room for the calling thread alone, which gives the serial
        // baseline.
        tbb::task_arena arena(threads);
        arena.execute([&] {
            RTM_COMMON_TIMING_ANALYSIS_ITERATOR ta;
            m_inputs.bind_analysis(ta);
            ta.m_clamp_min_requirement = true;
            ta.initialize_tdb_netlist(m_tdb);
            EXPECT_TRUE(ta.initialize_slack_calculator(true, true));
            ta.compute_wc_slack_per_ct();      // creates the transfers
            ta.compute_wc_slack_per_ct_prl();  // the parallel pass over them
            ta.generate_tdb_clock_data_per_edge_cache();
            // Copied here because ta is destroyed when the lambda ends.
            r.adjusted = l_pairs(ta.m_adjusted_wc_slack_vec_per_ct);
            r.original = l_pairs(ta.m_original_wc_slack_vec_per_ct);
            collect_edges(ta, r);
        });
        return r;
    }
    RESULT run_callback_mode(int threads)
    {
        RESULT r;
        tbb::task_arena arena(threads);
        arena.execute([&] {
            RTM_COMMON_TIMING_ANALYSIS_TDC tdc;
            m_inputs.bind_analysis(tdc);
            tdc.m_depop_mode = true;
            tdc.set_cookie_is_incr_by_caller_post_subdomain_analysis(false);
            // The pointer refers to a local object, so it is cleared again before tdc goes out of
            // scope. The EXPECT in between does not return on failure; an ASSERT would leave the
            // lambda with the pointer still set.
            sta_set_tdc_callback_pointer(&tdc);
            EXPECT_TRUE(sta_kx2_compute_slack_for_tdc(true, false, nullptr, true, false, true, false));
            sta_set_tdc_callback_pointer(nullptr);
            r.adjusted = l_pairs(tdc.m_adjusted_wc_slack_vec_per_ct);
            r.original = l_pairs(tdc.m_original_wc_slack_vec_per_ct);
            collect_edges(tdc, r);
        });
        return r;
    }

    // Under the race detector the pool, fixture set-up included, runs on one thread.
    tbb::global_control m_pool;
    // Members are built in declaration order and destroyed in reverse: m_pool must precede the
    // session for its limit to cover the loading, and m_inputs must follow the session it is
    // constructed from.
    std::unique_ptr<DESIGN_SESSION> m_session;
    RTM_TEST_DESIGN_INPUTS m_inputs;
    STA_TIMER_ENGINE* m_engine = nullptr;
    TDB_NETLIST* m_tdb = nullptr;
};

TEST_F(RtmTimingModesStress, CalculatorModeIsIndependentOfThreadCount)
{
    ASSERT_GT(m_tdb->get_node_count(), 3 * 4096);
    const RESULT one = run_calculator_mode(1);
    // Two empty results would compare equal, so the baseline must hold at least one transfer.
    EXPECT_GT(one.original.size(), 0u);
    for (int round = 0; round < 3; ++round) EXPECT_TRUE(run_calculator_mode(l_pool_threads) == one) << round;
}

TEST_F(RtmTimingModesStress, CallbackModeIsIndependentOfThreadCount)
{
    const RESULT one = run_callback_mode(1);
    // Guards against the later comparisons passing on empty results.
    EXPECT_GT(one.original.size(), 0u);
    for (int round = 0; round < 3; ++round) EXPECT_TRUE(run_callback_mode(l_pool_threads) == one) << round;
}

// Node and edge queries from many threads over one analysis, uncached (the
// slack calculators are walked concurrently) and cached.
TEST_F(RtmTimingModesStress, ConcurrentQueriesReadAsOnOneThread)
{
    ASSERT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    tbb::task_arena arena(l_pool_threads);
    arena.execute([&] {
        RTM_COMMON_TIMING_ANALYSIS_ITERATOR ta;
        m_inputs.bind_analysis(ta);
        ta.initialize_tdb_netlist(m_tdb);
        ASSERT_TRUE(ta.initialize_slack_calculator(true, true));
        ta.compute_wc_slack_per_ct_prl();
        const int num_nodes = m_tdb->get_node_count();
        // Queries nodes first, first + step and so on. The returned vector has a slot for every
        // node; slots that were skipped or belong to null nodes stay empty.
        auto node_lists = [&](int first, int step) {
            std::vector<std::vector<unsigned int>> out(static_cast<size_t>(num_nodes));
            for (int n = first; n < num_nodes; n += step) {
                const TDB_NODE* node = m_tdb->get_node(n);
                if (node == nullptr) continue;
                CT_LIST l;
                ta.get_cts_for_node(node, l, RTM_COMMON_TIMING_ANALYSIS::DIRECTION_BOTH);
                out[static_cast<size_t>(n)].assign(l.begin(), l.end());
            }
            return out;
        };
        // The uncached pass has to come first, since the cache generated for the second pass stays
        // in ta.
        for (bool cached : {false, true}) {
            if (cached) ta.generate_tdb_clock_data_per_edge_cache();
            const std::vector<std::vector<unsigned int>> serial = node_lists(0, 1);
            constexpr int NUM_THREADS = 8;
            // Sized up front so that each thread assigns only its own element and needs no lock.
            std::vector<std::vector<std::vector<unsigned int>>> parts(NUM_THREADS);
            std::vector<std::thread> threads;
            // t % 4 pairs the threads: 0 and 4 both query nodes 0, 4, 8, while 1 and 5 query 1, 5,
            // 9. Every node is thus read by two threads. t is captured by value because the loop
            // goes on changing it.
            for (int t = 0; t < NUM_THREADS; ++t)
                threads.emplace_back([&, t] { parts[static_cast<size_t>(t)] = node_lists(t % 4, 4); });
            for (std::thread& t : threads) t.join();
            // Compares only the nodes that thread t visited, as its other slots are empty. The
            // joins above make the parts readable here.
            for (int t = 0; t < NUM_THREADS; ++t)
                for (int n = t % 4; n < num_nodes; n += 4)
                    EXPECT_EQ(parts[static_cast<size_t>(t)][static_cast<size_t>(n)], serial[static_cast<size_t>(n)])
                        << "node " << n << (cached ? " cached" : " uncached");
        }
    });
}

}  // namespace
