// The parallel passes of the slack-calculator and engine-callback modes on a
// larger bundled example with several requirements per clock pair: the
// results are the same with one worker thread and with many.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "rtm/rtm_common_timing_analysis_iterator.h"
#include "rtm/rtm_common_timing_analysis_tdc.h"
#include "tests/rtm_test_graphs.h"

namespace {

using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;

// Everything one run produces, compared as a whole. The vectors compare element by element in
// index order, so a run that finds the same transfers but numbers them differently also counts as
// a difference.
struct RESULT
{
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
    for (size_t i = 0; i < v.size(); ++i)
        out.emplace_back(v[i].m_slack, v[i].m_relationship);
    return out;
}

class RtmTimingModesStress : public ::testing::Test
{
protected:
    // The exceptions go into the engine's constraints here, before either mode runs, so every run
    // of a test sees the same ones.
    RtmTimingModesStress() : m_session(rtm_test_example_session("s9234")), m_inputs(*m_session)
    {
        m_engine = m_session->timing().engine.get();
        m_tdb = m_session->timing().netlist.get();
        // Multicycles from every third register give each clock pair several
        // requirements.
        STA_EXCEPTION mc2, mc3;
        mc2.kind = mc3.kind = STA_EXCEPTION_MULTICYCLE;
        mc2.setup_multiplier = 2;
        mc3.setup_multiplier = 3;
        int k = 0;
        // Node ids can have gaps, so null nodes are passed over, and k counts registers only.
        // Registers 1, 4, 7 and so on start the two-cycle exception, 2, 5, 8 end the three-cycle
        // one, and 0, 3, 6 are named in neither.
        for (int n = 0; n < m_tdb->get_node_count(); ++n) {
            const TDB_NODE* node = m_tdb->get_node(n);
            if (node == nullptr || !node->is_reg()) continue;
            if (k % 3 == 1) mc2.from_nodes.push_back(n);
            if (k % 3 == 2) mc3.to_nodes.push_back(n);
            ++k;
        }
        m_engine->constraints().exceptions.push_back(mc2);
        m_engine->constraints().exceptions.push_back(mc3);
    }
    // Points an analysis at the fixture's inputs. The analysis is local to one run while m_inputs
    // lives for the whole test, so these pointers stay valid.
    template <class T>
    void bind(T& ta)
    {
        ta.m_skip = m_inputs.m_skip.get();
        ta.m_dont_touch_mgr = m_inputs.m_dt.get();
        ta.m_drix_slot_mgr = m_inputs.m_mgr.get();
        ta.m_rnl_netlist = &m_inputs.m_view;
        ta.m_ksf = &m_inputs.m_ksf;
        ta.m_atom_netlist = m_inputs.m_atoms;
    }
    void collect_edges(const RTM_COMMON_TIMING_ANALYSIS& ta, RESULT& r) const
    {
        // A null edge still adds a placeholder to all three vectors, which keeps position e equal
        // to the edge id. The worst slack is read from the host edge, which all runs share, so it
        // has to be collected before the next run starts.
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
        EXPECT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        RESULT r;
        // The arena caps how many threads the parallel work started inside it can use. execute()
        // returns only after the lambda has finished, so filling r by reference is sound.
        tbb::task_arena arena(threads);
        arena.execute([&] {
            RTM_COMMON_TIMING_ANALYSIS_ITERATOR ta;
            bind(ta);
            ta.m_clamp_min_requirement = true;
            ta.initialize_tdb_netlist(m_tdb);
            EXPECT_TRUE(ta.initialize_slack_calculator(true, true));
            ta.compute_wc_slack_per_ct();      // creates the transfers
            ta.compute_wc_slack_per_ct_prl();  // the parallel pass over them
            ta.generate_tdb_clock_data_per_edge_cache();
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
            bind(tdc);
            tdc.m_depop_mode = true;
            tdc.set_cookie_is_incr_by_caller_post_subdomain_analysis(false);
            // The host holds a plain pointer to a local object, so it is cleared before tdc goes
            // out of scope. The check between the two calls is an EXPECT, which lets the clearing
            // run even when the computation fails.
            sta_set_tdc_callback_pointer(&tdc);
            EXPECT_TRUE(sta_kx2_compute_slack_for_tdc(true, false, nullptr, true, false, true, false));
            sta_set_tdc_callback_pointer(nullptr);
            r.adjusted = l_pairs(tdc.m_adjusted_wc_slack_vec_per_ct);
            r.original = l_pairs(tdc.m_original_wc_slack_vec_per_ct);
            collect_edges(tdc, r);
        });
        return r;
    }

    // Must stay declared before m_inputs, which is built from it: members are initialised in
    // declaration order and destroyed in reverse.
    std::unique_ptr<DESIGN_SESSION> m_session;
    RTM_TEST_DESIGN_INPUTS m_inputs;
    STA_TIMER_ENGINE* m_engine = nullptr;
    TDB_NETLIST* m_tdb = nullptr;
};

TEST_F(RtmTimingModesStress, CalculatorModeIsIndependentOfThreadCount)
{
    ASSERT_GT(m_tdb->get_node_count(), 3 * 4096);
    const RESULT one = run_calculator_mode(1);
    // Without this, two empty results would compare equal and the test would prove nothing.
    EXPECT_GT(one.original.size(), 0u);
    // A difference that depends on scheduling need not show in one run, so the eight-thread run is
    // repeated against the same single-thread result.
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(run_calculator_mode(8) == one) << round;
}

TEST_F(RtmTimingModesStress, CallbackModeIsIndependentOfThreadCount)
{
    const RESULT one = run_callback_mode(1);
    EXPECT_GT(one.original.size(), 0u);
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(run_callback_mode(8) == one) << round;
}

}  // namespace
