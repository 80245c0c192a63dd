/*
 * Copies setup and hold delays between per-corner value arrays and the edges of a netlist. Storing
 * writes four delays for each corner of the corner manager; loading reads them back by corner
 * position, so both directions must see the same corner list. Input-side values change form on the
 * way: hold values flip sign, and on crossed edges the rise and fall values trade places.
 */
#include "rtm/rtm_tdb_netlist_mgr.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/rtm_corner_mgr.h"
#include "rtm/rtm_file_init.h"
#include "rtm/rtm_mc_micro_delays.h"

RTM_FILE_INIT();

namespace
{

// Subtracted from the hold values of input-side stores.
const int s_hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);

// Equals -2147483647, one above the smallest int. The two sign helpers below pass it through
// unchanged, so a missing delay stays recognisable.
constexpr int l_no_delay = static_cast<int>(0x80000001u);

// a - b in two's complement, without signed overflow.
int l_sub(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)); }

// With a reduction of 20 a hold value of 50 is written as 20 - 50 = -30.
int l_hold_to_host(int hold) { return hold == l_no_delay ? hold : l_sub(s_hold_reduction, hold); }

int l_negate(int value) { return value == l_no_delay ? value : l_sub(0, value); }

bool l_is_crossed(const TDB_EDGE* edge) { return (edge->get_flags() & TDB_EDGE_UNATENESS_MASK) != 0; }

}  // namespace

RTM_TDB_NETLIST_MGR::RTM_TDB_NETLIST_MGR(RTM_FLOW_STATE* flow_state, RTM_CORNER_MGR* corner_mgr,
                                         TDB_NETLIST* tdb_netlist)
    : m_flow_state(flow_state), m_corner_mgr(corner_mgr), m_tdb_netlist(tdb_netlist)
{
}

void RTM_TDB_NETLIST_MGR::store_mc_micro_delays(TDB_EDGE* edge, bool is_input, const MC_MICRO_DELAYS& value) const
{
    const std::vector<TDB_CORNER*>& corners = m_corner_mgr->get_corners();
    for (unsigned long i = 0; i < corners.size(); ++i) {
        const MICRO_DELAYS& d = value[i];
        if (!is_input)
            edge->set_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, corners[i]);
        else if (!l_is_crossed(edge))
            edge->set_4_delays(d.max_rise, l_hold_to_host(d.min_rise), d.max_fall, l_hold_to_host(d.min_fall),
                               corners[i]);
        else
            edge->set_4_delays(d.max_fall, l_hold_to_host(d.min_fall), d.max_rise, l_hold_to_host(d.min_rise),
                               corners[i]);
    }
}

void RTM_TDB_NETLIST_MGR::load_mc_micro_delays(const TDB_EDGE* edge, bool is_input, MC_MICRO_DELAYS& value,
                                               const RTM_CORNER_MGR* corners, const TDB_NETLIST*)
{
    const std::vector<TDB_CORNER*>& list = corners->get_corners();
    for (unsigned long i = 0; i < list.size(); ++i) {
        MICRO_DELAYS& d = value[i];
        edge->get_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, list[i]);
        if (!is_input)
            continue;
        if (l_is_crossed(edge)) {
            std::swap(d.max_rise, d.max_fall);
            std::swap(d.min_rise, d.min_fall);
        }
        // Undoes the sign alone: a stored -30 loads as 30, with the reduction still taken off.
        d.min_rise = l_negate(d.min_rise);
        d.min_fall = l_negate(d.min_fall);
    }
}
