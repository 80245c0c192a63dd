// Strongly connected components of the dual graph, following edges from
// source to destination node. Only components of two or more nodes form
// groups; a node in no group (the host, a node whose only cycle is a
// self-loop) maps to RTM_INVALID_SCC_GROUP_ID.
//
// With register_free_edges_only set, edges whose slot holds registers are
// ignored, so a group is a loop of regions joined by empty slots (a
// combinational loop).
//
// Group ids are handed out in the order components are completed. A group's
// list holds its nodes in the order they leave the search stack: the last
// node pushed first, the component's root last.
//
// The search is iterative (an explicit frame stack), so its depth is bounded
// by memory, not by the call stack. Computed on one thread; a finished object
// is read-only and may be read from parallel loops.
#pragma once

#include <cstdint>
#include <vector>

class RDG_NODE;
class RTM_DUAL_GRAPH;

constexpr unsigned int RTM_INVALID_SCC_GROUP_ID = 0xFFFFFFFFu;

class RTM_SCC
{
public:
    // Computes the components at once.
    RTM_SCC(RTM_DUAL_GRAPH* dual_graph, bool register_free_edges_only);

    // Switches to another graph (the flag is kept) and computes again.
    void re_init(RTM_DUAL_GRAPH* dual_graph);
    // Computes again on the same graph. The groups are rebuilt; entries of
    // the node-to-group array are overwritten only for nodes grouped again.
    void find_sccs();
    // One search from a root.
    void find_strongly_connected_components_helper(RDG_NODE& root, std::vector<unsigned int>& number,
                                                   std::vector<unsigned int>& stack, int& next_number, int& stack_size);

    // The group of a node, RTM_INVALID_SCC_GROUP_ID for none (also for an id
    // outside the array).
    unsigned int node_id_to_group_id(unsigned int node_id) const;
    uint64_t get_num_groups() const { return m_num_groups; }
    // The nodes of a group (internal error for an unknown group id).
    const std::vector<unsigned int>& get_group_node_list(uint64_t group_id) const;
    bool is_register_free_edges_only() const { return m_register_free_edges_only; }
    const RTM_DUAL_GRAPH* get_dual_graph() const { return m_dual_graph; }

private:
    RTM_DUAL_GRAPH* m_dual_graph;
    std::vector<unsigned int> m_node_id_to_group_id;
    uint64_t m_num_groups = 0;
    std::vector<std::vector<unsigned int>> m_group_id_to_node_list;
    bool m_register_free_edges_only;
};
