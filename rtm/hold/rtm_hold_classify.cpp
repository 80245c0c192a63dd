// Classification mode and find mode of RTM_STATIC_HOLD: the hold paths the
// walk sees, as log lines of device elements, and the paths behind one hold
// constraint.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dbs/dbs_translator.h"
#include "host/dev/dev_device.h"
#include "host/dygr/dygr.h"
#include "host/u2b2/u2b2.h"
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
#include "rtm/hold/rtm_nc_analyzer.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// The number of the last "<letter><digits>_" of the text; false when there
// is none.
bool l_find_coordinate(const std::string& text, char letter, int& value)
{
    // Scans from the end towards the start, so the last valid match wins. The test for position 0
    // is needed because pos - 1 would wrap to npos, and rfind would then begin again at the end
    // and never finish.
    for (size_t pos = text.rfind(letter); pos != std::string::npos;
         pos = pos == 0 ? std::string::npos : text.rfind(letter, pos - 1)) {
        size_t end = pos + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
        // A match needs at least one digit and an underscore right after the digits. In "X12_Y7"
        // the X gives 12, but the Y is rejected because the text ends after the 7, and value keeps
        // what the caller put there.
        if (end == pos + 1 || end >= text.size() || text[end] != '_') continue;
        long long v = 0;
        // The loop stops as soon as v passes 0x7FFFFFFF, so v gets at most one digit beyond the
        // int range and cannot overflow long long however many digits follow. The next line clamps
        // it.
        for (size_t i = pos + 1; i < end && v <= 0x7FFFFFFF; ++i) v = v * 10 + (text[i] - '0');
        value = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
        return true;
    }
    return false;
}

// The decimal number at the start of the text (0 when it starts with no
// digit), saturated at 0x7FFFFFFF.
int l_leading_number(const std::string& text)
{
    long long v = 0;
    // Clamping after each digit keeps v within int range, so v * 10 cannot overflow on a long run
    // of digits. "27:3" gives 27, because the colon ends the number.
    for (size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i)
        v = std::min(v * 10 + (text[i] - '0'), 0x7FFFFFFFLL);
    return static_cast<int>(v);
}

std::string l_get_wire_type_from_element_string(const std::string& str)
{
    // The wire type is the part before the first colon, so an element string that starts with
    // "V4:" yields "V4". A string with no colon is an internal error, not an unknown type.
    const size_t colon_pos = str.find(':');
    if (colon_pos == std::string::npos) MSG_INTERNAL_ERROR::report("colon_pos != str.npos", "RTM", __FILE__, __LINE__);
    return str.substr(0, colon_pos);
}

// The debug name of the node's atom type; `out` unchanged without an atom.
void l_get_atom_type_string(RNL_NODE_P node, const RNL_NETLIST* rnl, std::string& out)
{
    const CDB_ATOM_NODE* atom = rnl->get_atom_from_node(node);
    if (atom == nullptr) return;
    out = DBS_TRANSLATOR().get_debug_string_name(static_cast<CDB_ATOM_TYPE>(atom->get_atom_type()));
}

std::string l_get_location_string(RNL_NODE_P node, const RNL_NETLIST* rnl) { return node.get_string_name(rnl); }

}  // namespace

// ---------------------------------------------------------------------------
// Port names
// ---------------------------------------------------------------------------

RTM_STATIC_HOLD::U2B2_UTIL::U2B2_UTIL()
    : m_bundle(DBCM_BUNDLE_SINGLETON::get_bundle()),
      m_port_map_db(m_bundle != nullptr ? m_bundle->get_u2b2_port_map_db() : nullptr)
{
    // The initializer list tests m_bundle before using it, so a null bundle gets as far as this
    // assertion instead of being dereferenced. Members initialize in declaration order, so
    // m_bundle has to stay declared ahead of m_port_map_db.
    RTM_ASSERT(m_bundle);
    RTM_ASSERT(m_port_map_db);
}

// Shared body of the four port-name getters below, which differ only in term class and map type.
// When the port map holds several entries for the term, only the first is turned into a name.
template <class TERM>
bool RTM_STATIC_HOLD::U2B2_UTIL::l_port_string(const TERM* term, int map_type, std::string& out) const
{
    const U2B2_PORT_MAP_CONTAINER ports = m_port_map_db->get(U2B2_LOGICAL_PORT_FACTORY::create(term), map_type);
    // A term without a mapping is an ordinary result: false comes back and out is untouched.
    // dump_path relies on this to choose between the top-level name, the timing name and neither.
    if (ports.empty()) return false;
    const U2B2_PORT_MAP_VALUE value =
        U2B2_PORT_MAP_CONTAINER::storage_to_value(ports.is_single_elem() ? ports.get_single_elem() : *ports.begin());
    const DEV_DEVICE* device = m_bundle->get_device();
    RTM_ASSERT(device);
    out = device->get_block_port_name(value.block, value.port);
    return true;
}

bool RTM_STATIC_HOLD::U2B2_UTIL::get_timing_port_string(const CDB_ATOM_ITERM* iterm, std::string& out) const
{
    return l_port_string(iterm, U2B2_PORT_MAP_TIMING, out);
}

bool RTM_STATIC_HOLD::U2B2_UTIL::get_timing_port_string(const CDB_ATOM_OTERM* oterm, std::string& out) const
{
    return l_port_string(oterm, U2B2_PORT_MAP_TIMING, out);
}

bool RTM_STATIC_HOLD::U2B2_UTIL::get_top_level_port_string(const CDB_ATOM_ITERM* iterm, std::string& out) const
{
    return l_port_string(iterm, U2B2_PORT_MAP_TOP_LEVEL, out);
}

bool RTM_STATIC_HOLD::U2B2_UTIL::get_top_level_port_string(const CDB_ATOM_OTERM* oterm, std::string& out) const
{
    return l_port_string(oterm, U2B2_PORT_MAP_TOP_LEVEL, out);
}

// ---------------------------------------------------------------------------
// Classification run
// ---------------------------------------------------------------------------

void RTM_STATIC_HOLD::classify_hold_paths()
{
    rtm_create_a2c_inst_if_needed();
    // The run switches the whole object into classification mode through the member m_classify, so
    // no other thread may be using the object meanwhile.
    RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
    const unsigned int n = get_num_view_nodes();
    // One visited set and one stack serve all start nodes, so marks left by one walk are still
    // there for the next. Find mode differs: it builds a fresh pair for each keeper.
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
        // Clears the mode before passing the exception on, so that a later find on the same object
        // does not run as a classification. No log is written in this case.
        m_classify = false;
        throw;
    }
    m_classify = false;
    dump_all_classes();
}

void RTM_STATIC_HOLD::dump_all_classes()
{
    // The sets give the short logs, sorted and without repeats; the vectors give the verbose logs,
    // in path order with repeats. Two paths with the same text make one line in
    // hold_violating_paths.log and two in the verbose file.
    std::set<std::string> violating_set, satisfying_set;
    std::vector<std::string> violating, satisfying;
    dump_class(violating_set, violating, m_violating_paths);
    dump_class(satisfying_set, satisfying, m_satisfying_paths);

    // The position in this array ties a name to its stream: 0 and 1 are the short logs, 2 and 3
    // the verbose ones. The write loops at the end use the same indexes, so a new order must be
    // applied in both places.
    const char* const names[4] = {"hold_violating_paths.log", "hold_satisfying_paths.log",
                                  "hold_violating_paths_verbose.log", "hold_satisfying_paths_verbose.log"};
    std::ofstream files[4];
    for (int i = 0; i < 4; ++i) {
        files[i].open(names[i], std::ios::out | std::ios::trunc);
        if (!files[i]) RTM_DBG::msg("Open failed: %s", names[i]);
    }
    // A file that failed to open is skipped here, so one unwritable log does not stop the other
    // three.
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
        // A routing element takes its reference text from get_wire_info, just as dump_path does
        // for each node's location. Both sides therefore read the same coordinates for the first
        // node, and its offset comes out as (0, 0).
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

// Both outputs are set on every return. If only the X is found in the text, x is already
// overwritten, but the placement branch and the (0, 0) fallback each assign both values, so the
// two never come from different sources.
void RTM_STATIC_HOLD::l_get_x_y(const std::string& location, RNL_NODE_P node, int& x, int& y) const
{
    // "X<digits>_" and "Y<digits>_" in the text, the last of each.
    if (l_find_coordinate(location, 'X', x) && l_find_coordinate(location, 'Y', y)) return;
    // Else the placement of the node's atom.
    const CDB_ATOM_NODE* atom = node ? m_rnl_netlist->get_atom_from_node(node) : nullptr;
    DEV_LOCATION placed;
    if (atom != nullptr && atom->get_location_index() >= 0 &&
        m_die_info->get_location(static_cast<unsigned int>(atom->get_location_index()), placed)) {
        x = placed.get_component(13);
        y = placed.get_component(14);
        return;
    }
    RTM_DBG::msg("No coordinates in location %s; using (0, 0)", location.c_str());
    x = 0;
    y = 0;
}

void RTM_STATIC_HOLD::l_add_node_to_line(std::string& line, const std::string& label, const std::string& detail,
                                         const std::string& reference, RNL_NODE_P reference_node,
                                         const std::string& location, RNL_NODE_P node) const
{
    int x_r = 0, y_r = 0, x = 0, y = 0;
    l_get_x_y(reference, reference_node, x_r, y_r);
    l_get_x_y(location, node, x, y);
    if (!line.empty()) line += " --> ";
    // Offsets are relative to the path's first node: with the reference at X10_Y5, a node at
    // X14_Y3 prints (4, -2). The subtraction is done in long long because the difference of two
    // ints may not fit an int.
    const long long dx = static_cast<long long>(x) - x_r;
    const long long dy = static_cast<long long>(y) - y_r;
    line += label + ": " + detail + " (" + std::to_string(dx) + ", " + std::to_string(dy) + ")";
}

void RTM_STATIC_HOLD::dump_path(std::string& line, const std::string& reference, const NODE_PATH& path) const
{
    const RNL_NETLIST* rnl = m_rnl_netlist;
    const RNL_NODE_P reference_node = path.empty() ? RNL_NODE_P() : path.front();
    for (const RNL_NODE_P rnl_node : path) {
        RTM_ASSERT(rnl_node != nullptr);
        std::string location = l_get_location_string(rnl_node, rnl);
        // A routing element: its wire type.
        const unsigned int gid = rnl->get_re_gid_for_node(rnl_node);
        // A routing node adds exactly one segment to the line. An atom node adds none, one or two,
        // so the number of segments need not equal the number of nodes.
        if (gid != 0xFFFFFFFFu) {
            std::string wire_type;
            get_wire_info(gid, wire_type, location);
            l_add_node_to_line(line, "ROUTING", wire_type, reference, reference_node, location, rnl_node);
            continue;
        }
        // An atom: its type and the port names of its term.
        std::string label = "UNKNOWN_ATOM_TYPE";
        l_get_atom_type_string(rnl_node, rnl, label);
        auto add = [&](const std::string& detail) {
            l_add_node_to_line(line, label, detail, reference, reference_node, location, rnl_node);
        };
        std::string top, timing;
        bool has_top = false, has_timing = false;
        if (const CDB_ATOM_ITERM* iterm = rnl_node.get_iterm()) {
            has_top = m_u2b2_util.get_top_level_port_string(iterm, top);
            has_timing = m_u2b2_util.get_timing_port_string(iterm, timing);
            // Two different names make two segments, equal names only one. An input lists the
            // top-level port before the timing port and an output the other way round, so the line
            // reads inward at inputs and outward at outputs.
            if (has_top && has_timing && top != timing) {
                add(top);
                add(timing);
            } else if (has_top) {
                add(top);
            } else if (has_timing) {
                add(timing);
            }
        } else if (const CDB_ATOM_OTERM* oterm = rnl_node.get_oterm()) {
            has_top = m_u2b2_util.get_top_level_port_string(oterm, top);
            has_timing = m_u2b2_util.get_timing_port_string(oterm, timing);
            if (has_top && has_timing && top != timing) {
                add(timing);
                add(top);
            } else if (has_top) {
                add(top);
            } else if (has_timing) {
                add(timing);
            }
        }
        // Reached with both flags false when neither port map knows the term or the node has no
        // term. Only a register whose keeper type is buried then gets a segment; other such nodes
        // leave no trace in the line.
        if (!has_top && !has_timing && rnl_node.is_reg() &&
            m_drix_slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_node) == RTM_NODE_TYPE_BURIED)
            add("buried register");
    }
}

void RTM_STATIC_HOLD::get_wire_info(unsigned int gid, std::string& wire_type, std::string& location) const
{
    const std::string element = m_die_info->get_element_string(gid);
    const std::string ic_name = m_die_info->get_interconnect_name(gid, 1);
    int x = 0, y = 0;
    if (!m_route_info->get_xy(gid, 0, x, y)) RTM_DBG::msg("No route location for gid %u; using (0, 0)", gid);
    wire_type = l_get_wire_type_from_element_string(element);
    if (wire_type == "LL") {
        // The number between the last "_" or "c" and the ":" after it; one
        // lower on the logic-block side.
        const size_t c_pos = ic_name.find_last_of("_c");
        // find_last_of looks for either character, not for the pair "_c". For a name like
        // "rt_labl_c12:0" it stops at the c, the text up to the colon gives 12, and the prefix
        // test below lowers it to 11.
        if (c_pos == std::string::npos) MSG_INTERNAL_ERROR::report("c_pos != ic_name.npos", "RTM", __FILE__, __LINE__);
        const size_t colon_after_c_pos = ic_name.find(':', c_pos);
        if (colon_after_c_pos == std::string::npos)
            MSG_INTERNAL_ERROR::report("colon_after_c_pos != ic_name.npos", "RTM", __FILE__, __LINE__);
        x = l_leading_number(ic_name.substr(c_pos + 1, colon_after_c_pos - c_pos - 1));
        if (ic_name.rfind("rt_labl", 0) == 0 || ic_name.rfind("rt_brkl_dspl", 0) == 0) --x;
    } else if (wire_type == "V4") {
        // The digits right after the first "C".
        const size_t c_pos = ic_name.find('C');
        if (c_pos == std::string::npos) MSG_INTERNAL_ERROR::report("c_pos != ic_name.npos", "RTM", __FILE__, __LINE__);
        x = l_leading_number(ic_name.substr(c_pos + 1));
    }
    char text[64];
    // The format must suit l_find_coordinate, which wants an underscore after the digits; hence
    // the tail after the Y number. The tail has no capital X or Y, so it cannot be taken for a
    // coordinate.
    std::snprintf(text, sizeof(text), "X%d_Y%d_foobar", x, y);
    location = text;
}

// ---------------------------------------------------------------------------
// Find mode
// ---------------------------------------------------------------------------

void RTM_STATIC_HOLD::enumerate_hold_paths(unsigned int dst, unsigned int src, NC_PATHS* paths)
{
    // Runs one search for each incoming edge of dst, starting at the register site that belongs to
    // the edge's slot. All searches append to the same paths list, so the result covers every
    // register slot that enters dst.
    rtm_create_a2c_inst_if_needed();
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    if (!(dst < m_dual_graph->get_num_nodes()))
        MSG_INTERNAL_ERROR::report("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", "RTM", __FILE__, __LINE__);
    const RDG_NODE& node = m_dual_graph->get_node(dst);
    // in_begin and in_end bound a half-open range of positions in the graph's combined edge list,
    // not edge ids. Each position has to be translated before get_edge can be called.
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
    // New marks for each keeper, so what one destination's search has visited cannot cut short the
    // search from the next.
    VISITED visited;
    visited.make_sparse(get_num_view_nodes());
    PATH_STACK stack;
    apply_or_find_hold_constraints_to_node(keeper, visited, stack, src, paths);
}

void RTM_STATIC_HOLD::l_add_path_of_interest(unsigned int node_of_interest, RNL_NODE_P src, uint64_t depth,
                                             const RTM_DRIX_SLOT& src_slot, PATH_STACK& stack, NC_PATHS& paths)
{
    const int edge_id = m_dual_graph->find_edge(src_slot);
    if (!m_dual_graph->is_valid_edge_id(static_cast<unsigned int>(edge_id)))
        MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
    // The slot's own dual-graph edge tells where the path starts. A slot whose edge leaves another
    // node is no part of the wanted constraint, so nothing is recorded.
    if (m_dual_graph->get_edge(static_cast<unsigned int>(edge_id)).get_src_node_id() != node_of_interest) return;
    if (CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel()) {
        const std::string indent(depth, ' ');
        RTM_DBG::msg("%sFound path of interest src_node_id = %d, edge_id = %d, src_node = %s", indent.c_str(),
                     static_cast<int>(node_of_interest), edge_id, src.get_string_name(m_rnl_netlist).c_str());
    }
    // The source is pushed only for the copy and popped again, so the caller gets its stack back
    // unchanged. Reading from the top reverses the order: a stack K, A, B with source S is stored
    // as S, B, A, K.
    stack.emplace_back(src, 0);
    std::vector<RTM_NC_PATH_ENTRY> path;
    path.reserve(stack.size());
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) path.emplace_back(it->first);
    stack.pop_back();
    paths.push_back(std::move(path));
}
