// Shared set-up of the retiming-aware prediction's tests.
#pragma once

#include <array>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

// A prediction test starts as a fresh process would: the engine's log
// written, the "rtm" debug channel at level 2, no prediction call counted.
inline void rtm_test_racad_fresh_start()
{
    RTM_CFG::RTM_WRITE_LOG_FILE.m_value = true;
    msg_set_debug_channel("rtm", 2);
    RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls = 0;
    RTM_RACAD_RETIMING_PREDICTION::m_num_calls_in_router = 0;
}

// Four delays per clock edge and corner.
using RTM_TEST_FOUR_DELAYS = std::vector<std::array<int, 4>>;

// Every clock edge's four delays at every corner, in node, edge and corner
// order.
inline RTM_TEST_FOUR_DELAYS rtm_test_clock_edge_delays(TDB_NETLIST* tdb)
{
    RTM_TEST_FOUR_DELAYS out;
    for (int i = 0; i < tdb->get_node_count(); ++i)
        for (TDB_EDGE_ITER it = tdb->get_node(i)->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it)
            for (int c = 0; c < tdb->get_num_corners(); ++c) {
                std::array<int, 4> v{};
                (*it)->get_4_delays(v[0], v[1], v[2], v[3], tdb->get_corner(c));
                out.push_back(v);
            }
    return out;
}

// `original` (in the order of rtm_test_clock_edge_delays) with what the
// prediction's adjustment map says is on each clock edge: minus the stored
// value, on all four delays.
inline RTM_TEST_FOUR_DELAYS rtm_test_expected_clock_edge_delays(TDB_NETLIST* tdb,
                                                                const RTM_RACAD_RETIMING_PREDICTION& p,
                                                                const RTM_TEST_FOUR_DELAYS& original)
{
    RTM_TEST_FOUR_DELAYS out;
    size_t k = 0;
    for (int i = 0; i < tdb->get_node_count(); ++i)
        for (TDB_EDGE_ITER it = tdb->get_node(i)->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
            const auto found = p.m_clock_edge_adjustments.find(*it);
            const int added = found == p.m_clock_edge_adjustments.end() ? 0 : -found->second;
            for (int c = 0; c < tdb->get_num_corners(); ++c, ++k) {
                std::array<int, 4> v = original[k];
                for (int& d : v) d += added;
                out.push_back(v);
            }
        }
    return out;
}
