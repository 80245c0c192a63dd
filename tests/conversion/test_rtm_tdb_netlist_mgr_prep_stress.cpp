// The reads of the keeper-record pass under concurrency: records of every
// keeper site of a bundled example built by several plain threads at once
// (nodes, cells, terms, delays, hop ties, the current corner and the clock
// utility) read the same as on one thread.
//
// Plain threads do the concurrent work here: the thread-pool library is not
// instrumented for the race detector, so the slot classification of the
// fixture runs on one worker (the host's claim).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/dmgr/dmgr.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_one_worker.h"

extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

class RtmTdbNetlistMgrPrepStress : public ::testing::Test
{
protected:
    RtmTdbNetlistMgrPrepStress()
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
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        const PUT_SCOPED_PARALLEL_CLAIM one_worker(1, 0, false);
        m_mgr->initialize_rtm_drix_slot_info(m_timing.netlist.get(), *m_cap, m_design->atoms.get());
    }
    ~RtmTdbNetlistMgrPrepStress() override
    {
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
    }

    std::string describe(const TDB_NODE* keeper) const
    {
        const RTM_ORIGINAL_NODE_INFO info(keeper, *m_mgr);
        std::ostringstream out;
        out << info.m_atom_id << ':' << static_cast<const void*>(info.m_iname) << ':' << info.m_clk_re_hop_id << ':'
            << static_cast<const void*>(info.m_clk_oterm) << ':';
        for (int d : info.m_clk_delays.m_delays) out << d << ',';
        out << static_cast<int>(info.m_clk_delays.m_unateness) << ':';
        for (int c : info.m_clocks) out << c << ',';
        return out.str();
    }

    std::unique_ptr<DESIGN> m_design;
    DESIGN_TIMING m_timing;
    RNL_NETLIST m_view;
    std::unique_ptr<RTM_NODE_CAPACITY_TORVEX10> m_cap;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
};

}  // namespace

TEST_F(RtmTdbNetlistMgrPrepStress, ConcurrentKeeperRecordsAgree)
{
    const TDB_NETLIST* netlist = m_timing.netlist.get();
    std::vector<const TDB_NODE*> keepers;
    for (int id = 0; id < netlist->get_node_count(); ++id) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node != nullptr && node->is_keeper() && netlist->get_cell_from_tdb_node(node) != nullptr)
            keepers.push_back(node);
    }
    ASSERT_GT(keepers.size(), 100u);
    std::vector<std::string> serial;
    for (const TDB_NODE* k : keepers) serial.push_back(describe(k));
    const size_t num_threads = 8;
    std::vector<std::string> parallel(keepers.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < num_threads; ++t)
        threads.emplace_back([&, t] {
            for (int pass = 0; pass < 3; ++pass)
                for (size_t i = t; i < keepers.size(); i += num_threads) parallel[i] = describe(keepers[i]);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(parallel, serial);
}
