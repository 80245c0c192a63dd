// Solution resolution: turns a retiming solution into register queues per
// register slot.
//
// This part of the engine holds so far the per-edge register queues that the
// power-up computation writes, and the nearest-register search: from a
// netlist node, depth first through kept edges (fanouts before fanins), to
// the first register driven by a global clock. The skip rules' component
// check uses it with `any_keeper` set and no resolution.
#pragma once

#include <boost/circular_buffer.hpp>

#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_ops.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class RTM_DRIX_SLOT_MGR;
class RTM_SKIP;

// One register in an edge's queue.
struct QUEUE_POWERS_UP_INFO
{
    // Edge of the round-start register this one descends from (-1: none).
    unsigned int m_origin_edge = static_cast<unsigned int>(-1);
    // Edge of the round-start register whose name this one keeps (-1: none).
    unsigned int m_name_edge = static_cast<unsigned int>(-1);
    // Dual-graph node crossed by the creating move (-1 for a round-start
    // register), and that node's remaining lag before the move.
    unsigned int m_node = static_cast<unsigned int>(-1);
    int m_move_r_val = 0;
    bool m_power_up = false;  // true: High
    bool m_dont_care = false;
    int m_depth = 0;  // moves made by the chain of predecessors
};

// The registers on one dual-graph edge (register slot) during a round.
struct RES_EDGE_STATE
{
    static constexpr size_t MAX_QUEUE = 1000000;

    bool m_reg = false;           // the edge held a register at round start
    bool m_bypassed = false;      // a round-start register was taken off
    bool m_forward_order = true;  // the front is the destination end
    bool m_touched = false;       // popped or pushed in this round
    // Moves take from the front and add at the back.
    boost::circular_buffer_space_optimized<QUEUE_POWERS_UP_INFO> m_q{
        boost::circular_buffer_space_optimized<QUEUE_POWERS_UP_INFO>::capacity_type(MAX_QUEUE, 0)};

    // Reverses the order of the entries; the flags are left alone.
    void reverse()
    {
        boost::circular_buffer_space_optimized<QUEUE_POWERS_UP_INFO> q(m_q.capacity());
        for (auto it = m_q.rbegin(); it != m_q.rend(); ++it) q.push_back(*it);
        m_q.swap(q);
    }
};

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
