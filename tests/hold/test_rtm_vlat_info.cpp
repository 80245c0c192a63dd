// The keeper key of the variable-latency records and its hash-key policy.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_loop_design.h"

TEST(RtmVlatInfo, KeeperKeyPolicyHashesTheSlotId)
{
    using OPS = RTM_KEEPER_KEY::KTL_OPS;
    EXPECT_EQ(OPS::hash(RTM_KEEPER_KEY(0)), 0u);
    EXPECT_EQ(OPS::hash(RTM_KEEPER_KEY(12345)), 12345u);
    EXPECT_EQ(OPS::hash(RTM_KEEPER_KEY(-1)), 0xFFFFFFFFu);
    EXPECT_TRUE(OPS::equal(RTM_KEEPER_KEY(9), RTM_KEEPER_KEY(9)));
    EXPECT_FALSE(OPS::equal(RTM_KEEPER_KEY(9), RTM_KEEPER_KEY(10)));

    // Keys of one slot are one entry.
    KTL_HASH_LITE<RTM_KEEPER_KEY, int, OPS> map;
    KTL_HASH_SET_LITE<RTM_KEEPER_KEY, OPS> set;
    for (int id = 0; id < 200; ++id) {
        map[RTM_KEEPER_KEY(id)] = id;
        map[RTM_KEEPER_KEY(id)] += 1000;
        set.insert(RTM_KEEPER_KEY(id % 50));
    }
    EXPECT_EQ(map.size(), 200u);
    EXPECT_EQ(set.size(), 50u);
    for (int id = 0; id < 200; ++id) EXPECT_EQ(map.at(RTM_KEEPER_KEY(id)), id + 1000) << id;
    EXPECT_FALSE(map.exists(RTM_KEEPER_KEY(200)));
    EXPECT_EQ(map.erase(RTM_KEEPER_KEY(17)), 1u);
    EXPECT_FALSE(map.exists(RTM_KEEPER_KEY(17)));
    EXPECT_TRUE(set.exists(RTM_KEEPER_KEY(49)));
}

// An original register's key reads the register's saved record, also after
// the retiming moved the register off its slot: its clocks and name stay
// those of the register, so the recommendations still see a clocked keeper
// there. Without the timing-netlist manager the key can read only the slot's
// site, which no longer holds a register.
TEST(RtmVlatInfo, KeepersOfMovedOriginalRegistersKeepTheirRecordsClocksAndName)
{
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods["clk"] = 1500;
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    const std::string blif = rtm_test_spread_loop_blif("r1", "r2", 10, 7);
    // Power-ups that may be ignored let the loop's registers move.
    cfg_set_value("RTM_INITIAL_CONDITION_DONT_CARE", "on");
    cfg_set_value("RTM_MAX_VLAT_ENTER", "9");
    cfg_set_value("RTM_MAX_VLAT_LEAVE", "9");
    RTM_TEST_FLOW_RUN run(blif.c_str(), options);
    // The retiming algorithm alone, as the flow's own tests run it.
    SCOPED_OPTION<RTM_CFG_BOOL> flow_retimer(RTM_CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER, false);
    SCOPED_OPTION<RTM_CFG_BOOL> setup_cost(RTM_CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER, false);
    run.state().set_flow_retimer_options();
    run.flow().initialize_flow_settings();
    ASSERT_TRUE(run.flow().run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    RTM_FLOW_STATE& fs = run.state();
    RTM_TDB_NETLIST_MGR* mgr = fs.tdb_netlist_mgr();
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
    std::set<std::string> registers;
    int moved = 0;
    for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
        const int slot_id = dg.get_edge(id).get_drix_slot_id();
        if (!slots.get_slot_from_slot_id(slot_id).is_original_ff_register() || !mgr->has_original_node_info(slot_id))
            continue;
        const RTM_ORIGINAL_NODE_INFO& record = mgr->get_original_node_info(slot_id);
        ASSERT_NE(record.m_iname, nullptr);
        const RTM_KEEPER_KEY key(slot_id);
        const std::vector<int> clocks = key.get_clocks(mgr, slots);
        EXPECT_FALSE(clocks.empty()) << slot_id;
        EXPECT_EQ(clocks, std::vector<int>(record.m_clocks.begin(), record.m_clocks.end())) << slot_id;
        EXPECT_EQ(key.get_iname(mgr, slots), record.m_iname) << slot_id;
        registers.insert(key.get_string(mgr, slots));
        if (!key.get_keeper_site(slots).is_reg_or_latch()) {
            ++moved;
            EXPECT_TRUE(key.get_clocks(nullptr, slots).empty()) << slot_id;
        }
    }
    EXPECT_EQ(registers, (std::set<std::string>{"r1", "r2"}));
    EXPECT_GE(moved, 1);
}
