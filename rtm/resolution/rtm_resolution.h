// Solution resolution: turns a retiming solution into register queues per
// register slot.
//
// This part of the engine holds the nearest-register search so far: from a
// netlist node, depth first through kept edges (fanouts before fanins), to
// the first register driven by a global clock. The skip rules' component
// check uses it with `any_keeper` set and no resolution.
#pragma once

#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_ops.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class RTM_DRIX_SLOT_MGR;
class RTM_SKIP;

class RTM_RESOLUTION
{
public:
    // The nearest accepted register from `start`, or the empty handle. A
    // keeper is accepted when its host node is a register with a clock edge
    // (or, with `any_keeper`, any keeper) whose clock source is on a global
    // clock network, or has no clock-network description and is a
    // routing-element slot; a register whose clock is not global ends its
    // branch. With `any_keeper`, a pin or latch without clock edge is
    // accepted as it is, and a register without one is walked through like
    // any other node. Nodes with the flag 0x200000 are never entered. A
    // resolution adds the relevant-clock-transfer filter.
    static RNL_NODE_P find_next_register(RNL_NODE_P start, const RNL_NETLIST* netlist, RTM_SKIP* skip,
                                         const RTM_DRIX_SLOT_MGR& slots, bool any_keeper, RTM_RESOLUTION* resolution);
    // The search from one node with its visited set. Depth first with an
    // explicit stack: no chain is long enough to exhaust the call stack.
    static RNL_NODE_P find_next_register_recurse(RNL_NODE_P node, const RNL_NETLIST* netlist, RTM_SKIP* skip,
                                                 const RTM_DRIX_SLOT_MGR& slots, bool any_keeper,
                                                 const KTL_BOOL_VECTOR* start_cts,
                                                 KTL_HASH_LITE<int, bool, KTL_OPS<int, void>>& visited,
                                                 RTM_RESOLUTION* resolution);
};
