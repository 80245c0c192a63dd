// Classification mode and find mode of RTM_STATIC_HOLD: the hold paths the
// walk sees, as log lines of device elements, and the paths behind one hold
// constraint.
#include <cctype>
#include <fstream>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_hold.h"
#include "rtm/hold/rtm_hold_internal.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

[[noreturn]] void l_not_built(const char* name)
{
    const std::string text = std::string("not built yet: ") + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

// The number of the last "<letter><digits>_" of the text; false when there
// is none.
bool l_find_coordinate(const std::string& text, char letter, int& value)
{
    for (size_t pos = text.rfind(letter); pos != std::string::npos;
         pos = pos == 0 ? std::string::npos : text.rfind(letter, pos - 1)) {
        size_t end = pos + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
        if (end == pos + 1 || end >= text.size() || text[end] != '_') continue;
        long long v = 0;
        for (size_t i = pos + 1; i < end && v <= 0x7FFFFFFF; ++i) v = v * 10 + (text[i] - '0');
        value = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Port names
// ---------------------------------------------------------------------------

RTM_STATIC_HOLD::U2B2_UTIL::U2B2_UTIL() = default;

bool RTM_STATIC_HOLD::U2B2_UTIL::get_timing_port_string(const CDB_ATOM_ITERM*, std::string&) const
{
    l_not_built("U2B2_PORT_MAP_DB");
}

bool RTM_STATIC_HOLD::U2B2_UTIL::get_timing_port_string(const CDB_ATOM_OTERM*, std::string&) const
{
    l_not_built("U2B2_PORT_MAP_DB");
}

bool RTM_STATIC_HOLD::U2B2_UTIL::get_top_level_port_string(const CDB_ATOM_ITERM*, std::string&) const
{
    l_not_built("U2B2_PORT_MAP_DB");
}

bool RTM_STATIC_HOLD::U2B2_UTIL::get_top_level_port_string(const CDB_ATOM_OTERM*, std::string&) const
{
    l_not_built("U2B2_PORT_MAP_DB");
}

// ---------------------------------------------------------------------------
// Classification run
// ---------------------------------------------------------------------------

void RTM_STATIC_HOLD::classify_hold_paths()
{
    rtm_create_a2c_inst_if_needed();
    RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
    const unsigned int n = get_num_view_nodes();
    VISITED visited;
    visited.resize(n, false);
    PATH_STACK stack;
    m_classify = true;
    try {
        for (unsigned int id = 0; id < n; ++id) {
            const RNL_NODE_P node = m_rnl_netlist->find_node(static_cast<int>(id));
            if (l_is_candidate(node))
                apply_or_find_hold_constraints_to_node(node, visited, stack, NO_NODE_OF_INTEREST, nullptr);
        }
    } catch (...) {
        m_classify = false;
        throw;
    }
    m_classify = false;
    dump_all_classes();
}

void RTM_STATIC_HOLD::dump_all_classes()
{
    std::set<std::string> violating_set, satisfying_set;
    std::vector<std::string> violating, satisfying;
    dump_class(violating_set, violating, m_violating_paths);
    dump_class(satisfying_set, satisfying, m_satisfying_paths);

    const char* const names[4] = {"hold_violating_paths.log", "hold_satisfying_paths.log",
                                  "hold_violating_paths_verbose.log", "hold_satisfying_paths_verbose.log"};
    std::ofstream files[4];
    for (int i = 0; i < 4; ++i) {
        files[i].open(names[i], std::ios::out | std::ios::trunc);
        if (!files[i]) RTM_DBG::msg("Open failed: %s", names[i]);
    }
    auto write = [](std::ofstream& f, const std::string& line) {
        if (f) f << line << std::endl;
    };
    for (const std::string& line : violating_set) write(files[0], line);
    for (const std::string& line : satisfying_set) write(files[1], line);
    for (const std::string& line : violating) write(files[2], line);
    for (const std::string& line : satisfying) write(files[3], line);
}

void RTM_STATIC_HOLD::dump_class(std::set<std::string>& lines, std::vector<std::string>& all,
                                 const std::vector<NODE_PATH>& paths) const
{
    for (const NODE_PATH& path : paths) {
        if (path.empty()) continue;
        const RNL_NODE_P first = path.front();
        std::string reference = first.get_string_name(m_rnl_netlist);
        const unsigned int gid = m_rnl_netlist->get_re_gid_for_node(first);
        if (gid != 0xFFFFFFFFu) {
            std::string wire_type;
            get_wire_info(gid, wire_type, reference);
        }
        std::string line;
        dump_path(line, reference, path);
        lines.insert(line);
        all.push_back(line);
    }
}

void RTM_STATIC_HOLD::dump_path(std::string&, const std::string&, const NODE_PATH&) const
{
    l_not_built("RTM_STATIC_HOLD::dump_path");
}

void RTM_STATIC_HOLD::get_wire_info(unsigned int, std::string&, std::string&) const
{
    l_not_built("DYGR_DIE_INFO element text");
}

// ---------------------------------------------------------------------------
// Find mode
// ---------------------------------------------------------------------------

void RTM_STATIC_HOLD::enumerate_hold_paths(unsigned int dst, unsigned int src, NC_PATHS* paths)
{
    rtm_create_a2c_inst_if_needed();
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    if (!(dst < m_dual_graph->get_num_nodes()))
        MSG_INTERNAL_ERROR::report("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", "RTM", __FILE__, __LINE__);
    const RDG_NODE& node = m_dual_graph->get_node(dst);
    for (unsigned int offset = node.in_begin(); offset < node.in_end(); ++offset) {
        const unsigned int edge_id = m_dual_graph->get_combined_edge_from_offset(offset);
        if (!m_dual_graph->is_valid_edge_id(edge_id))
            MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
        const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(m_dual_graph->get_edge(edge_id).get_drix_slot_id());
        const RNL_NODE_P anchor_node = slot.get_anchor_node_no_id(mgr);
        RTM_ASSERT(anchor_node != nullptr);
        const RNL_NODE_P keeper = mgr.get_keeper_site_from_anchor_node(anchor_node);
        RTM_ASSERT(keeper);
        if (CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel())
            RTM_DBG::msg("Enumerating hold paths for dst_node %s", keeper.get_string_name(m_rnl_netlist).c_str());
        find_hold_constraints_to_node(keeper, src, paths);
    }
}

void RTM_STATIC_HOLD::find_hold_constraints_to_node(RNL_NODE_P keeper, unsigned int src, NC_PATHS* paths)
{
    VISITED visited;
    visited.resize(get_num_view_nodes(), false);
    PATH_STACK stack;
    apply_or_find_hold_constraints_to_node(keeper, visited, stack, src, paths);
}

void RTM_STATIC_HOLD::l_add_path_of_interest(unsigned int node_of_interest, RNL_NODE_P src, uint64_t depth,
                                             const RTM_DRIX_SLOT& src_slot, PATH_STACK& stack, NC_PATHS& paths)
{
    const int edge_id = m_dual_graph->find_edge(src_slot);
    if (!m_dual_graph->is_valid_edge_id(static_cast<unsigned int>(edge_id)))
        MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
    if (m_dual_graph->get_edge(static_cast<unsigned int>(edge_id)).get_src_node_id() != node_of_interest) return;
    if (CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel()) {
        const std::string indent(depth, ' ');
        RTM_DBG::msg("%sFound path of interest src_node_id = %d, edge_id = %d, src_node = %s", indent.c_str(),
                     static_cast<int>(node_of_interest), edge_id, src.get_string_name(m_rnl_netlist).c_str());
    }
    (void)stack;
    (void)paths;
    l_not_built("RTM_NC_PATH_ENTRY");
}
