// Early loads of the records a conversion pass is about to read.
#pragma once

#include <cstddef>

#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_node_prefetch.h"

// Records handled ahead of which the next one's anchor is fetched.
constexpr size_t RTM_CONVERT_FETCH_AHEAD = RTM_NODE_FETCH_AHEAD;

// Starts the load of the anchor node of record i + RTM_CONVERT_FETCH_AHEAD,
// if there is one, without waiting for it: each record's first look at its
// anchor would otherwise stall on memory.
inline void rtm_prefetch_convert_anchor(const RTM_NETLIST* netlist, const RTM_DRIX_CONVERT_INFO_COLLECTION& records,
                                        size_t i)
{
    if (i + RTM_CONVERT_FETCH_AHEAD >= records.size()) return;
    rtm_prefetch_node(netlist, records[i + RTM_CONVERT_FETCH_AHEAD].m_slot_id);
}
