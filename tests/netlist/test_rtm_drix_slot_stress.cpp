// The slot model under concurrency: the classification that the parallel
// pass runs on worker threads, run by several threads at once over the same
// netlists, and slots built from an initialised manager on many threads at
// once, read the same as on one thread.
//
// Plain threads do the concurrent work here: the thread-pool library is not
// instrumented for the race detector, so the pass itself runs on one worker
// (the host's claim) in each thread.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <thread>

#include "host/design/design.h"
#include "host/dmgr/dmgr.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_one_worker.h"

// The thread-pool library's own internals are uninstrumented: the race
// detector sees its threads' memory handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {
std::string l_tables(const RTM_DRIX_SLOT_MGR& mgr)
{
    std::ostringstream out;
    for (size_t id = 0; id < mgr.node_types().size(); ++id)
        out << static_cast<int>(mgr.node_types()[id]) << ':'
            << mgr.keeper_to_anchor().get(static_cast<unsigned int>(id)) << ':'
            << mgr.anchor_to_keeper().get(static_cast<unsigned int>(id)) << '\n';
    return out.str();
}

class RtmDrixSlotStress : public ::testing::Test
{
protected:
    RtmDrixSlotStress()
    {
        rtm_test_on_one_worker([&] {
            m_design = blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s5378.blif", BLIF_IMPORT_OPTIONS{},
                                   nullptr);
            m_timing = design_build_timing(*m_design);
        });
        DMGR_UTILITY::set_current_device(m_design->device.get());
        sta_get_db_mgr()->set_current(m_timing.netlist.get(), m_timing.engine.get());
        m_view = RNL_NETLIST(m_timing.netlist.get(), nullptr);
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
    }
    ~RtmDrixSlotStress() override
    {
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
    }
    std::unique_ptr<RTM_DRIX_SLOT_MGR> build()
    {
        auto mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        mgr->initialize_rtm_drix_slot_info(m_timing.netlist.get(), *m_cap, m_design->atoms.get());
        return mgr;
    }

    std::unique_ptr<DESIGN> m_design;
    DESIGN_TIMING m_timing;
    RNL_NETLIST m_view;
    std::unique_ptr<RTM_NODE_CAPACITY_TORVEX10> m_cap;  // needs the current device
};

TEST_F(RtmDrixSlotStress, ConcurrentClassificationsAgree)
{
    PUT_SCOPED_PARALLEL_CLAIM one_worker(1, 0, false);
    const std::string reference = l_tables(*build());
    std::vector<std::string> tables(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < tables.size(); ++t)
        threads.emplace_back([&, t] {
            for (int pass = 0; pass < 3; ++pass) tables[t] = l_tables(*build());
        });
    for (std::thread& t : threads) t.join();
    for (const std::string& t : tables) EXPECT_EQ(t, reference);
}

TEST_F(RtmDrixSlotStress, ConcurrentSlotLookups)
{
    PUT_SCOPED_PARALLEL_CLAIM one_worker(1, 0, false);
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = build();
    std::vector<int> keepers;
    for (size_t id = 0; id < mgr->node_types().size(); ++id)
        if (mgr->node_types()[id] != RTM_NODE_TYPE_UNKNOWN) keepers.push_back(static_cast<int>(id));
    ASSERT_GT(keepers.size(), 100u);
    auto describe = [&](int id) {
        const RNL_NODE_P keeper = m_view.find_node(id);
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, keeper, *mgr);
        const CDB_ATOM_NODE* atom = slot.get_atom_node(*mgr);
        const char* category = rtm_slot_cat_string(keeper, *mgr);
        return slot.get_detailed_string(*mgr) + "|" + (atom == nullptr ? "" : atom->get_string_hpath()) + "|" +
               (category == nullptr ? "" : category) + "|" +
               std::to_string(mgr->get_reg_capacity(RTM_DRIX_NODE_TRAIT_KEEPER, keeper, *m_cap));
    };
    std::vector<std::string> serial;
    for (int id : keepers) serial.push_back(describe(id));
    const size_t num_threads = 8;
    std::vector<std::string> parallel(keepers.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < num_threads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = t; i < keepers.size(); i += num_threads) parallel[i] = describe(keepers[i]);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(parallel, serial);
}
}  // namespace
