// Early loads of the netlist's nodes that a pass is about to read.
#pragma once

#include <cstddef>

#include "rtm/netlist/rtm_netlist.h"

// Elements handled ahead of which the next one's node is fetched.
constexpr size_t RTM_NODE_FETCH_AHEAD = 8;

// Starts the load of the node of the id, if the netlist has one, without
// waiting for it.
inline void rtm_prefetch_node(const RTM_NETLIST* netlist, int id)
{
    if (netlist == nullptr || id < 0) return;
    const auto& pages = netlist->node_store().pages();
    if (pages.page_exists_at_index(id)) __builtin_prefetch(&pages[id]);
}
