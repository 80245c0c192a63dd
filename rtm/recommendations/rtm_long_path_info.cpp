/*
 * Keeps a list of pipelined paths, a set of their edge ids and a count per register edge in step:
 * add_path updates all three, and the other methods only look them up.
 */
#include "rtm/recommendations/rtm_long_path_info.h"

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"

RTM_FILE_INIT();

void RTM_BROKEN_LONG_PATH_INFO::add_path(const RTM_BROKEN_LONG_PATH& path)
{
    RTM_ASSERT(path.get_edge());
    m_fixed_edges.insert(path.get_edge()->get_id());
    m_paths.push_back(path);
    // Relies on the subscript creating a missing count as 0, so a path listing edge 7 twice leaves
    // its count at 2.
    for (unsigned int id : path.get_added_registers()) ++m_register_add_counts[id];
}

bool RTM_BROKEN_LONG_PATH_INFO::already_fixed_edge(const RBF_EDGE* edge) const
{
    RTM_ASSERT(edge);
    return m_fixed_edges.exists(edge->get_id());
}

const RTM_BROKEN_LONG_PATH& RTM_BROKEN_LONG_PATH_INFO::get_path_by_index(int index) const
{
    if (!(index >= 0 && static_cast<size_t>(index) < m_paths.size()))
        MSG_INTERNAL_ERROR::report("index >= 0 && index < m_paths.size()", "RTM", __FILE__, __LINE__);
    return m_paths[static_cast<size_t>(index)];
}

int RTM_BROKEN_LONG_PATH_INFO::get_num_times_register_was_added(unsigned int rdg_edge_id) const
{
    const auto it = m_register_add_counts.find(rdg_edge_id);
    return it == m_register_add_counts.end() ? 0 : it->second;
}
