// A hand-built host timing netlist with the retiming netlist over it.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"

// A host timing netlist of one corner "slow", the current one while the test
// runs; the retiming netlist and its corner manager go before it.
class RTM_TEST_NETLIST_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_slow = m_tdb.add_corner("slow");
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
    }
    void TearDown() override
    {
        m_rtm.reset();
        m_cm.reset();
        sta_get_db_mgr()->set_current(nullptr, nullptr);
    }

    // A fresh one-corner manager.
    void make_corner_mgr()
    {
        m_cm = std::make_unique<RTM_CORNER_MGR>(nullptr, true, nullptr);
        MC_MICRO_DELAYS::s_num_corners = m_cm->get_num_corners();
    }

    TDB_NETLIST m_tdb;
    TDB_CORNER* m_slow = nullptr;
    std::unique_ptr<RTM_CORNER_MGR> m_cm;
    std::unique_ptr<RTM_NETLIST> m_rtm;
};
