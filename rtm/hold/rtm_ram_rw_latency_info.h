// RAM read/write latency pairs: for every single-clock RAM whose two sides
// the dual-graph build reached, the pair (write-side region, read-side
// region) and the latency limit the constraint graph keeps between them.
//
// Filled once after a serial build (RTM_DUAL_GRAPH_BUILDER::
// build_ram_rw_latency_info), then owned and updated by the constraint
// graph's RAM latency constraints on one thread.
#pragma once

#include <utility>

#include "host/msg/msg.h"
#include "ktl_hash_lite_sys.h"

// (write-side dual-graph node, read-side dual-graph node); hashed as
// 7 * first + second.
using RTM_RAM_RW_LATENCY_EDGE_KEY = std::pair<unsigned int, unsigned int>;

struct RTM_RAM_RW_LATENCY_EDGE_INFO
{
    RTM_RAM_RW_LATENCY_EDGE_INFO() = default;
    RTM_RAM_RW_LATENCY_EDGE_INFO(int latency_limit, int second, int bridge_node_id)
        : m_latency_limit(latency_limit),
          m_second(second),
          m_bridge_node_id(bridge_node_id)
    {}

    // 0 when built; raised by the relaxation of the latency constraints.
    int m_latency_limit = 0;
    // -1 when built; its meaning belongs to later stages.
    int m_second = -1;
    // Netlist node id of the bridge between the pair's two registers: the
    // connect node through which the RAM port is reached (-1: none).
    int m_bridge_node_id = -1;
};

class RTM_RAM_RW_LATENCY_INFO
{
public:
    // The record of a key the build made ("m_latency_info.exists(key)").
    const RTM_RAM_RW_LATENCY_EDGE_INFO& get_info_for_edge(const RTM_RAM_RW_LATENCY_EDGE_KEY& key) const
    {
        const auto it = m_latency_info.find(key);
        if (it == m_latency_info.end())
            MSG_INTERNAL_ERROR::report("m_latency_info.exists(key)", "RTM", __FILE__, __LINE__);
        return it->second;
    }

    KTL_HASH_LITE<RTM_RAM_RW_LATENCY_EDGE_KEY, RTM_RAM_RW_LATENCY_EDGE_INFO> m_latency_info;
};
