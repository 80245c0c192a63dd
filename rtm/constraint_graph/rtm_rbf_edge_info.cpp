/*
 * Renders an edge's side entry as the text its dump appends, and looks entries up by edge id. Only
 * exception content yields text; the other alternatives give an empty string.
 */
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

std::string RBF_EDGE_INFO_EXCEPTION::get_string() const
{
    switch (m_edge_type) {
        case MIN_SIDE:
            return "exception basic";
        case CAPACITY_SIDE:
            return "exception arch";
        default:
            MSG_INTERNAL_ERROR::report("unsupported exception edge type", "RTM", __FILE__, __LINE__);
    }
}

const RBF_EDGE_INFO_EXCEPTION& RBF_EDGE_INFO::get_exception() const
{
    RTM_ASSERT(is_exception());
    return std::get<RBF_EDGE_INFO_EXCEPTION>(m_content);
}

std::string RBF_EDGE_INFO::get_string() const { return is_exception() ? get_exception().get_string() : std::string(); }

const RBF_EDGE_INFO* RBF_EDGE_INFO_MGR::find(int edge_id) const
{
    // A miss returns null and adds nothing, whereas operator[] would create an empty entry.
    const auto it = m_map.find(edge_id);
    return it == m_map.end() ? nullptr : &it->second;
}
