// The prediction-mode node pass under concurrency: the pass gives the same
// records on one worker and on many, and the node rules with the store's
// locked insert, run from plain threads at once over one store, give the
// records of the pass.
//
// The thread-pool library is not instrumented for the race detector, so
// under it the library's own loops run on one worker and plain threads do
// the concurrent work; the many-worker pass runs in the other builds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/design/design_session.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_one_worker.h"

// The thread-pool library's own internals are uninstrumented: the race
// detector sees its threads' memory handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

using RECORDS = std::map<int, unsigned long long>;

// Timing-node id -> raw reasons.
RECORDS l_records(const RTM_DONT_TOUCH_MGR& mgr)
{
    RECORDS out;
    for (const auto& entry : mgr.tdb_node_dont_touches()) out[entry.first] = entry.second.m_types.to_ullong();
    return out;
}

// A bundled design in which every third LUT carries a user don't-touch flag
// and every fifth atom is read-only; its build inputs made on one worker.
class RtmDontTouchNodeRulesStress : public ::testing::Test
{
protected:
    RtmDontTouchNodeRulesStress() : m_session(rtm_test_on_one_worker([] { return rtm_test_example_session("s5378"); }))
    {
        AMM_ATOM_MOD_MANAGER::destroy();
        AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, m_session->design().atoms.get());
        {
            tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
            m_in = std::make_unique<RTM_TEST_DESIGN_INPUTS>(*m_session);
        }
        int i = 0;
        for (CDB_ATOM_NODE* atom : m_in->m_atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
            if (atom->get_kind() == CDB_ATOM_KIND_LUT && i % 3 == 0)
                amm()->set_atom_modification_flags(atom, 41, "DRIX", 1ull << 2);
            if (i % 5 == 0) atom->set_modifiable(false);
            ++i;
        }
        m_previous_mode = amm()->set_rule_mode(true);
    }
    ~RtmDontTouchNodeRulesStress() override
    {
        amm()->set_rule_mode(m_previous_mode);
        m_in.reset();
        AMM_ATOM_MOD_MANAGER::destroy();
    }

    static AMM_ATOM_MOD_MANAGER* amm() { return AMM_ATOM_MOD_MANAGER::get(false); }
    std::unique_ptr<RTM_DONT_TOUCH_MGR> prediction_mgr() const
    {
        return std::make_unique<RTM_DONT_TOUCH_MGR>(m_in->m_skip.get(), &m_in->m_ksf, nullptr, *m_in->m_mgr,
                                                    m_in->m_atoms, true, false, false);
    }
    RECORDS pass(int max_threads) const
    {
        tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(max_threads));
        const std::unique_ptr<RTM_DONT_TOUCH_MGR> mgr = prediction_mgr();
        mgr->determine_rdg_node_dont_touches_racad_prl(m_in->m_tdb, amm());
        return l_records(*mgr);
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_TEST_DESIGN_INPUTS> m_in;
    bool m_previous_mode = false;
};

TEST_F(RtmDontTouchNodeRulesStress, PassIndependentOfWorkerCount)
{
    const RECORDS serial = pass(1);
    ASSERT_GT(serial.size(), 100u);
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread-pool library is not instrumented for the race detector";
#endif
    for (int round = 0; round < 4; ++round) EXPECT_EQ(pass(8), serial) << round;
}

TEST_F(RtmDontTouchNodeRulesStress, NodeRulesFromPlainThreadsMatchThePass)
{
    const RECORDS serial = pass(1);
    const std::unique_ptr<RTM_DONT_TOUCH_MGR> mgr = prediction_mgr();
    const RTM_DRIX_SLOT_MGR& slots = *m_in->m_mgr;
    const int n = m_in->m_tdb->get_node_count();
    const int num_threads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < num_threads; ++t)
        threads.emplace_back([&, t] {
            for (int id = t; id < n; id += num_threads) {
                const TDB_NODE* node = m_in->m_tdb->get_node(id);
                if (node == nullptr) continue;
                if (slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(node)) != RTM_NODE_TYPE_UNKNOWN)
                    continue;
                RTM_DONT_TOUCH dt;
                if (!mgr->determine_rdg_node_dont_touch(RNL_NODE_P(node), amm(), dt)) continue;
                dt.m_tdb_node_id = id;
                mgr->add_dont_touch_thread_safe(dt);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(l_records(*mgr), serial);
}

}  // namespace
