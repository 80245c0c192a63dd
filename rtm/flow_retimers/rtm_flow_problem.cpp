/*
 * Fills a LEMON digraph arc by arc with costs, capacities and optional supplies, and can write it
 * to disk as text. The maps are attached while the graph is still empty, so LEMON extends them as
 * add_node and add_arc grow it. Both ends of an arc must exist before add_arc, and loading a
 * solver ends in dump_if_asked.
 */
#include "rtm/flow_retimers/rtm_flow_problem.h"

#include <cstdlib>
#include <fstream>

#include <lemon/lgf_writer.h>

#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"

RTM_FILE_INIT();

FLOW_PROBLEM::FLOW_PROBLEM(int expected_nodes, int expected_arcs, bool with_supplies, int verbosity, std::string name)
    : m_graph(std::make_unique<GRAPH>()),
      m_verbosity(verbosity),
      m_name(std::move(name))
{
    // A negative estimate would become a huge unsigned size in the reservation, so it counts as 0;
    // a low one only costs regrowth.
    m_graph->reserveNode(expected_nodes > 0 ? expected_nodes : 0);
    m_graph->reserveArc(expected_arcs > 0 ? expected_arcs : 0);
    m_capacity_map = std::make_unique<LONG_ARC_MAP>(*m_graph);
    if (with_supplies) m_supply_map = std::make_unique<LONG_NODE_MAP>(*m_graph);
    m_cost_map = std::make_unique<LONG_ARC_MAP>(*m_graph);
}

FLOW_PROBLEM::~FLOW_PROBLEM()
{
    m_cost_map.reset();
    m_supply_map.reset();
    m_capacity_map.reset();
    m_graph.reset();
}

FLOW_PROBLEM::NODE FLOW_PROBLEM::add_node()
{
    const NODE n = m_graph->addNode();
    ++m_num_nodes;
    if (m_supply_map) (*m_supply_map)[n] = 0;
    return n;
}

int FLOW_PROBLEM::add_arc(NODE source, NODE target, long cost, long capacity)
{
    const ARC a = m_graph->addArc(source, target);
    (*m_cost_map)[a] = cost;
    (*m_capacity_map)[a] = capacity;
    // Costs 3 and then -7 leave the maximum at 7; it never goes down.
    const long abs_cost = cost < 0 ? -cost : cost;
    if (abs_cost > m_max_abs_cost) m_max_abs_cost = abs_cost;
    ++m_num_arcs;
    const int id = GRAPH::id(a);
    if (m_verbosity >= 3)
        RTM_DBG::msg("%s: Add arc %d (%d -> %d) with cost %ld and capacity %ld", m_name.c_str(), id, GRAPH::id(source),
                     GRAPH::id(target), cost, capacity);
    return id;
}

void FLOW_PROBLEM::add_supply(NODE node, long delta)
{
    RTM_ASSERT(has_supplies());
    (*m_supply_map)[node] += delta;
}

bool FLOW_PROBLEM::dump(const std::string& file_name) const
{
    std::ofstream os(file_name, std::ios::out | std::ios::trunc);
    if (!os) {
        RTM_DBG::msg("Open failed: %s", file_name.c_str());
        return false;
    }
    // Arcs name their end nodes by id; supplies are not written.
    lemon::DigraphWriter<GRAPH>(*m_graph, os)
        .skipNodes()
        .arcMap("costs", *m_cost_map)
        .arcMap("capacities", *m_capacity_map)
        .run();
    return true;
}

void FLOW_PROBLEM::dump_if_asked(int index) const
{
    if (!RTM_CFG::RTM_FLOW_RETIMER_DUMP_NETWORK.m_value) return;
    // The result is dropped, so a failed dump does not stop the caller; a repeated index
    // overwrites the earlier file.
    dump(rtm_format("flow_network.%d.networkdmp", index));
}
