// The minimum-register finder's two start-finding tasks find the same
// dual-graph nodes at once (a slot's destination and a don't-touch node);
// run under ThreadSanitizer this shows the start search is race-free, and
// every run finds the same registers.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_timing_graphs.h"

namespace {

using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

class RtmRacadMinRegStress : public testing::Test, protected RTM_TEST_TIMING_GRAPHS
{
protected:
    ~RtmRacadMinRegStress() override
    {
        if (m_p != nullptr) {
            m_p->m_object_ptrs.m_drix_slot_mgr = nullptr;
            m_p->m_object_ptrs.m_dont_touch_mgr = nullptr;
        }
        m_p.reset();
    }
    std::unique_ptr<PREDICTION> m_p;
};

TEST_F(RtmRacadMinRegStress, SharedStartFlagsGiveTheSameResultEveryRun)
{
#if defined(__SANITIZE_THREAD__)
    // Its set-up's parallel loops hand their work over through oneTBB's
    // scheduler, which the race detector cannot see.
    GTEST_SKIP() << "the thread-pool library is not instrumented for the race detector";
#endif
    // Node 1 fans out over don't-touch slots into nodes 2 .. 41, each also a
    // don't-touch node, each followed by an empty slot and a register with
    // a minimum.
    constexpr unsigned int k = 40;
    std::vector<FF> regs;
    for (unsigned int i = 0; i < 3 * k; ++i) regs.push_back(ff("r" + std::to_string(i)));
    make_timing_inputs();
    std::vector<RTM_TEST_EDGE> edges;
    for (unsigned int i = 0; i < k; ++i) {
        const unsigned int mid = 2 + i, next = 2 + k + i, last = 2 + 2 * k + i;
        edges.push_back({1, mid, 1, 1, 0, slot(regs[3 * i].reg)});
        edges.push_back({mid, next, 0, 1, 0, slot(regs[3 * i + 1].reg)});
        edges.push_back({next, last, 1, 1, 1, slot(regs[3 * i + 2].reg)});
    }
    m_p = std::make_unique<PREDICTION>(nullptr, false, true);
    m_p->m_tdb_netlist = &m_tdb;
    m_p->m_object_ptrs.m_drix_slot_mgr = m_mgr.get();
    m_p->m_object_ptrs.m_dont_touch_mgr = m_dt.get();
    m_p->m_object_ptrs.m_dual_graph = new RTM_DUAL_GRAPH(*m_mgr);
    rtm_test_fill_dual_graph(*m_p->m_object_ptrs.m_dual_graph, 2 + 3 * k, edges);
    for (unsigned int i = 0; i < k; ++i) {
        RTM_DONT_TOUCH dt(RTM_DONT_TOUCH::DT_USER_DONT_TOUCH, slot(regs[3 * i].reg));
        m_dt->add_dont_touch(dt);
        m_dt->add_internal(2 + i);
    }
    std::set<int> expected;
    for (unsigned int i = 0; i < k; ++i) expected.insert(regs[3 * i + 2].reg->get_id());
    for (int run = 0; run < 50; ++run) {
        m_p->m_is_tdb_node_dont_touch.resize(0, false);
        m_p->m_is_tdb_node_dont_touch.resize(static_cast<unsigned int>(m_tdb.get_node_count()), false);
        m_p->m_downstream_min_reg_from_dont_touch.clear();
        RTM_CFG::RTM_RACAD_MIN_REG_FINDER_FAST.m_value = true;
        m_p->identify_min_registers_next_to_dont_touch_registers();
        const std::set<int> got(m_p->m_downstream_min_reg_from_dont_touch.begin(),
                                m_p->m_downstream_min_reg_from_dont_touch.end());
        ASSERT_EQ(got, expected) << run;
    }
}

}  // namespace
