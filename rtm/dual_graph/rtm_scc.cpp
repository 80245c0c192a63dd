/*
 * Finds the strongly connected components of the dual graph with Tarjan's algorithm. The
 * constructor and re_init size and clear the node-to-group array and then run find_sccs, which
 * starts one search from each node that has no number yet. The searches of a run share the number
 * array, the node stack and the two counters, so a node is numbered once as it is reached and a
 * component finished by an earlier search is not entered again. A group is recorded in both
 * directions in the same step: node to group id, and group id to node list.
 */
#include "rtm/dual_graph/rtm_scc.h"

#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

bool l_verbose() { return RTM_CFG::RTM_SCC_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

// One node of the search: its outgoing-edge cursor and its low point.
struct L_SCC_FRAME
{
    unsigned int m_node;
    unsigned int m_cursor;
    unsigned int m_begin;
    unsigned int m_end;
    unsigned int m_lowp;
};

}  // namespace

RTM_SCC::RTM_SCC(RTM_DUAL_GRAPH* dual_graph, bool register_free_edges_only)
    : m_dual_graph(dual_graph),
      m_register_free_edges_only(register_free_edges_only)
{
    re_init(dual_graph);
}

void RTM_SCC::re_init(RTM_DUAL_GRAPH* dual_graph)
{
    RTM_ASSERT(dual_graph != nullptr);
    m_dual_graph = dual_graph;
    // One entry more than there are nodes, the same size as the arrays in find_sccs; the search
    // writes only at node ids, so the spare entry stays invalid.
    m_node_id_to_group_id.assign(static_cast<size_t>(m_dual_graph->get_num_nodes()) + 1, RTM_INVALID_SCC_GROUP_ID);
    find_sccs();
}

void RTM_SCC::find_sccs()
{
    RTM_ASSERT(m_dual_graph != nullptr);
    m_num_groups = 0;
    m_group_id_to_node_list.clear();

    const size_t size = static_cast<size_t>(m_dual_graph->get_num_nodes()) + 1;
    std::vector<unsigned int> number(size, 0);
    std::vector<unsigned int> stack(size, 0);
    // Numbers start at 1 because 0 in the number array marks a node not reached yet.
    int next_number = 1;
    int stack_size = 0;
    for (unsigned int node_id = 0; node_id < m_dual_graph->get_num_nodes(); ++node_id)
        if (number[node_id] == 0)
            find_strongly_connected_components_helper(m_dual_graph->get_node(node_id), number, stack, next_number,
                                                      stack_size);

    int grouped = 0;
    for (unsigned int group_id : m_node_id_to_group_id)
        if (group_id != RTM_INVALID_SCC_GROUP_ID) ++grouped;
    // The total is the array's size, which includes the spare entry: a graph of 5 nodes prints
    // "out of 6".
    RTM_DBG::msg("===> Found a total of %d node(s) in %lu connected component(s) (out of %lu)", grouped,
                 static_cast<unsigned long>(m_num_groups), static_cast<unsigned long>(m_node_id_to_group_id.size()));
    if (l_verbose())
        for (size_t node_id = 0; node_id < m_node_id_to_group_id.size(); ++node_id)
            if (m_node_id_to_group_id[node_id] != RTM_INVALID_SCC_GROUP_ID)
                RTM_DBG::msg("    %d => %d", static_cast<int>(node_id),
                             static_cast<int>(m_node_id_to_group_id[node_id]));
}

// Example with edges 0->1, 1->2 and 2->1: the nodes get numbers 1, 2 and 3. The edge from 2 back
// to 1 lowers the low point of 2 to 2, so 2 is no root and stays on the node stack. At 1 the low
// point still equals its number, so 2 and 1 leave the stack as one group and get number 4. Node 0
// then stands alone and forms no group.
void RTM_SCC::find_strongly_connected_components_helper(RDG_NODE& root, std::vector<unsigned int>& number,
                                                        std::vector<unsigned int>& stack, int& next_number,
                                                        int& stack_size)
{
    const RTM_DUAL_GRAPH& graph = *m_dual_graph;
    const bool verbose = l_verbose();
    // A node that left the search stack gets this number, above every live
    // one, so an edge into a finished component never lowers a low point.
    const unsigned int done_number = graph.get_num_nodes() + 1;
    RTM_ASSERT(number.size() >= done_number && stack.size() >= done_number);

    // The frames hold only the path from the root to the current node. The node stack also keeps
    // nodes whose edges are all done but whose component is still open.
    std::vector<L_SCC_FRAME> frames;
    auto enter = [&](const RDG_NODE& node) {
        const unsigned int id = node.get_id();
        number[id] = static_cast<unsigned int>(next_number);
        stack[static_cast<size_t>(stack_size++)] = id;
        frames.push_back({id, node.out_begin(), node.out_begin(), node.out_end(), number[id]});
        ++next_number;
    };
    enter(root);

    while (!frames.empty()) {
        // This reference is good only until frames grows or shrinks, so it is fetched again in
        // each round.
        L_SCC_FRAME& frame = frames.back();
        const unsigned int v = frame.m_node;
        if (frame.m_cursor == frame.m_begin && verbose)
            RTM_DBG::msg("   Node %d lowp %d", static_cast<int>(v), static_cast<int>(frame.m_lowp));

        if (frame.m_cursor != frame.m_end) {
            // The cursor moves on before any descent, so the search resumes at the next edge when
            // this frame is on top again.
            const unsigned int edge_id = graph.get_combined_edge_from_offset(frame.m_cursor++);
            const RDG_EDGE& edge = graph.get_edge(edge_id);
            if (m_register_free_edges_only && edge.get_reg_count() != 0) continue;
            const unsigned int w = edge.get_dst_node_id();
            const RDG_NODE& w_node = graph.get_node(w);
            if (number[w] != 0) {
                if (verbose)
                    RTM_DBG::msg("     Edge %d dest_node %d value %d", static_cast<int>(edge_id), static_cast<int>(w),
                                 static_cast<int>(number[w]));
                if (number[w] < frame.m_lowp) {
                    if (verbose)
                        RTM_DBG::msg("         %d < %d", static_cast<int>(number[w]), static_cast<int>(frame.m_lowp));
                    frame.m_lowp = number[w];
                }
            } else {
                if (verbose)
                    RTM_DBG::msg("     Edge %d dest_node %d; recursing", static_cast<int>(edge_id),
                                 static_cast<int>(w));
                enter(w_node);  // may move `frame`; not used again in this round
            }
            continue;
        }

        // All outgoing edges seen.
        if (frame.m_lowp == number[v]) {
            // The scan needs no lower bound check, since v stays on the stack until its own
            // component is taken off.
            int bottom = stack_size - 1;
            while (stack[static_cast<size_t>(bottom)] != v) --bottom;
            const int count = stack_size - bottom;
            if (count >= 2) {
                const unsigned int group_id = static_cast<unsigned int>(m_num_groups);
                if (verbose) RTM_DBG::msg("Found new SCC: id %d, count %d", static_cast<int>(group_id), count);
                m_group_id_to_node_list.emplace_back();
                m_group_id_to_node_list.back().reserve(static_cast<size_t>(count));
                ++m_num_groups;
                RTM_ASSERT(m_group_id_to_node_list.size() == m_num_groups);
                std::vector<unsigned int>& list = m_group_id_to_node_list.back();
                while (stack_size > bottom) {
                    const unsigned int member = stack[static_cast<size_t>(--stack_size)];
                    number[member] = done_number;
                    m_node_id_to_group_id[member] = group_id;
                    list.push_back(member);
                    if (verbose)
                        RTM_DBG::msg("      Cycle Member: %d => %d", static_cast<int>(member),
                                     static_cast<int>(group_id));
                }
            } else {
                // With a count of 1, v itself is the top entry, so lowering the size removes it.
                --stack_size;
                number[v] = done_number;
            }
        }

        // Copied out first, because pop_back ends the life of the frame that holds it.
        const unsigned int lowp = frame.m_lowp;
        frames.pop_back();
        if (!frames.empty()) {
            L_SCC_FRAME& parent = frames.back();
            if (verbose) RTM_DBG::msg("     %d: got back %d", static_cast<int>(parent.m_node), static_cast<int>(lowp));
            // A child that closed its own component hands back its own number, which is above the
            // parent's low point, so only a child in a still open component changes the parent.
            if (lowp < parent.m_lowp) {
                if (verbose) RTM_DBG::msg("         %d < %d", static_cast<int>(lowp), static_cast<int>(parent.m_lowp));
                parent.m_lowp = lowp;
            }
        }
    }
}

unsigned int RTM_SCC::node_id_to_group_id(unsigned int node_id) const
{
    if (node_id >= m_node_id_to_group_id.size()) return RTM_INVALID_SCC_GROUP_ID;
    return m_node_id_to_group_id[node_id];
}

const std::vector<unsigned int>& RTM_SCC::get_group_node_list(uint64_t group_id) const
{
    // Group ids are unsigned: the lower bound holds by type.
    if (group_id >= m_group_id_to_node_list.size())
        MSG_INTERNAL_ERROR::report("group_id >= 0 && group_id < m_group_id_to_node_list.size()", "RTM", __FILE__,
                                   __LINE__);
    return m_group_id_to_node_list[group_id];
}
