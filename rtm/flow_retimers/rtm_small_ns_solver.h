// The small-cost network simplex of the min-cost-flow retimer: signed 8-bit
// costs in incremental mode, filled arc by arc, and kept by the flow state
// between iterations. It owns the (empty) graph that graph mode would read.
#pragma once

#include <lemon/smart_graph.h>

#include "rtm/lemon/network_simplex.h"

class RTM_PERF;

struct RTM_SMALL_NS_GRAPH
{
    lemon::SmartDigraph m_empty_graph;
};

class RTM_SMALL_NS_SOLVER : private RTM_SMALL_NS_GRAPH,
                            public lemon::NetworkSimplex<lemon::SmartDigraph, long, signed char>
{
public:
    using BASE = lemon::NetworkSimplex<lemon::SmartDigraph, long, signed char>;
    explicit RTM_SMALL_NS_SOLVER(RTM_PERF* perf) : BASE(m_empty_graph, true, perf) {}
};
