// One LUT-chain constraint of the early retimer, seen from the dual-graph
// node where the chain ends: the node where it starts and by how much its
// LUT depth exceeded the target. The flow state keeps one ordered set of
// them per end node for the whole run.
#pragma once

#include <cstdint>

#include <boost/container/flat_set.hpp>

struct LUT_CHAIN_INFO
{
    uint32_t m_terminal = 0;
    int32_t m_excess = 0;
    // The iteration that stored the entry; not part of the ordering, so a
    // pair seen again keeps its first iteration.
    int m_iteration = 0;

    bool operator<(const LUT_CHAIN_INFO& o) const
    {
        return m_terminal != o.m_terminal ? m_terminal < o.m_terminal : m_excess < o.m_excess;
    }
    bool operator==(const LUT_CHAIN_INFO& o) const { return m_terminal == o.m_terminal && m_excess == o.m_excess; }
};

using LUT_CHAIN_SET = boost::container::flat_set<LUT_CHAIN_INFO>;
