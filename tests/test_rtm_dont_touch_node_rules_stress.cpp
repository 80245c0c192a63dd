// The prediction-mode node pass from many workers: the records do not depend
// on the thread count, and every store goes through the store lock.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <oneapi/tbb/global_control.h>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/design/design_session.h"
#include "rtm/rtm_dont_touch.h"
#include "tests/rtm_test_graphs.h"

namespace
{

// Timing-node id -> raw reasons of the prediction pass's records.
std::map<int, unsigned long long> l_prediction_records(RTM_TEST_DESIGN_INPUTS& in, int max_threads)
{
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(max_threads));
    RTM_DONT_TOUCH_MGR racad(in.m_skip.get(), &in.m_ksf, nullptr, *in.m_mgr, in.m_atoms, true, false, false);
    AMM_ATOM_MOD_MANAGER* amm = AMM_ATOM_MOD_MANAGER::get(false);
    const bool previous = amm->set_rule_mode(true);
    racad.determine_rdg_node_dont_touches_racad_prl(in.m_tdb, amm);
    amm->set_rule_mode(previous);
    std::map<int, unsigned long long> out;
    for (const auto& entry : racad.tdb_node_dont_touches())
        out[entry.first] = entry.second.m_types.to_ullong();
    return out;
}

TEST(RtmDontTouchNodeRulesStress, PredictionPassIndependentOfThreadCount)
{
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s5378");
    AMM_ATOM_MOD_MANAGER::destroy();
    AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, session->design().atoms.get());
    RTM_TEST_DESIGN_INPUTS in(*session);
    // Every third LUT carries a user don't-touch flag, every fifth atom is
    // read-only.
    int i = 0;
    for (CDB_ATOM_NODE* atom : in.m_atoms->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom->get_kind() == CDB_ATOM_KIND_LUT && i % 3 == 0)
            AMM_ATOM_MOD_MANAGER::get(false)->set_atom_modification_flags(atom, 41, "DRIX", 1ull << 2);
        if (i % 5 == 0) atom->set_modifiable(false);
        ++i;
    }
    const std::map<int, unsigned long long> serial = l_prediction_records(in, 1);
    ASSERT_GT(serial.size(), 100u);
    for (int round = 0; round < 4; ++round)
        EXPECT_EQ(l_prediction_records(in, 8), serial) << round;
    AMM_ATOM_MOD_MANAGER::destroy();
}

}  // namespace
