// The timing-netlist manager's debug dumps: the timing and retiming netlists,
// the timing netlist's edge graph and the table of routing-element gids.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/fio/fio_path.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

namespace {

// A node name as a quoted Graphviz id.
std::string l_dot_id(const TDB_NODE* node)
{
    std::string name;
    node->get_string_name(name, 0);
    std::string out = "\"";
    for (char c : name) {
        // A name such as a"b is written as "a\"b"; without the added backslash the quote would end
        // the id early and break the graph file.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// A corner or model text as part of a file name.
std::string l_file_part(std::string text)
{
    // The text is a by-value copy, so the caller's string stays as it was. "a/b" becomes "a_b"; a
    // slash left in would point into a directory.
    for (char& c : text)
        if (c == '/') c = '_';
    return text;
}

// The result is a literal or points into buf, so with one shared buf it holds just until the next
// call. Both callers print it at once.
const char* l_gid_tag(unsigned int gid, const RTM_DYGR* dygr, const DRIX::UTIL& util, char (&buf)[16])
{
    // The top bit splits the gids: those with it set are asked of dygr, where a null pointer gives
    // an empty tag, and the rest go through util.
    if ((gid & 0x80000000u) != 0) return dygr != nullptr && dygr->is_drix_gid(gid) ? " [RE]" : "";
    const int kind = util.get_lab_drix_type(gid);
    if (kind == 3) return "";
    const char* text = kind == 0 ? "sclr" : kind == 1 ? "ena" : kind == 2 ? "carry" : "???";
    // The longest tag, " [carry]", takes 9 bytes with its terminator and so fits the 16 of buf.
    std::snprintf(buf, sizeof(buf), " [%s]", text);
    return buf;
}

}  // namespace

void RTM_TDB_NETLIST_MGR::dump_tdb_netlist(const std::string& name) const
{
    dump_tdb_netlist(name, m_tdb_netlist);
    if (m_rtm_netlist == nullptr) return;
    FIO_PATH path(name + ".rtm.xml");
    m_rtm_netlist->dump(&path);
}

void RTM_TDB_NETLIST_MGR::dump_tdb_netlist(const std::string& name, const TDB_NETLIST* netlist)
{
    RTM_ASSERT(netlist != nullptr);
    if (!RTM_CFG::RTM_DUMP_TDB_ALL_CORNERS.m_value) {
        dump_tdb_netlist_helper(name, netlist);
        return;
    }
    TDB_CORNER_MANAGER* corners = netlist->get_corner_manager();
    RTM_ASSERT(corners != nullptr);
    const std::vector<TDB_TIMING_MODEL> models = corners->get_loaded_timing_models();
    // Declared ahead of restore, which holds a reference to it: locals are destroyed in reverse
    // order, so the value is still alive when the destructor reads it.
    const TDB_TIMING_MODEL current = corners->get_current_corner();
    // The remembered corner is made current again on every way out.
    struct RESTORE
    {
        TDB_CORNER_MANAGER* corners;
        const TDB_TIMING_MODEL& model;
        ~RESTORE() { corners->change_corner(model); }
    } restore{corners, current};
    for (const TDB_TIMING_MODEL& model : models) {
        corners->change_corner(model);
        // Each corner needs its own file: name "top" and model text "a/b" give the base name
        // "top_a_b", to which the helper adds the extension.
        dump_tdb_netlist_helper(name + "_" + l_file_part(model.get_debug_string()), netlist);
    }
}

void RTM_TDB_NETLIST_MGR::dump_tdb_netlist_helper(const std::string& name, const TDB_NETLIST* netlist)
{
    // Starts as the bare name, so that the edge dump still has a base when the netlist dump is
    // skipped.
    FIO_PATH path(name);
    if (!RTM_CFG::RTM_SKIP_TDB_NETLIST_DUMP.m_value) {
        if (RTM_CFG::RTM_DUMP_TDB_IN_XML.m_value) {
            path = FIO_PATH(name + ".xml");
            netlist->dump_netlist(path.get_string(), nullptr, 1);
        } else {
            path = FIO_PATH(name + ".tdb.xml");
            netlist->dump_to_file(path.get_string(), true);
        }
    }
    // Comes last because dump_tdb_edges changes path in place.
    if (RTM_CFG::RTM_DUMP_TDB_EDGES.m_value) dump_tdb_edges(path, netlist);
}

void RTM_TDB_NETLIST_MGR::dump_tdb_edges(FIO_PATH& path, const TDB_NETLIST* netlist)
{
    path.extension("edges", std::string());
    std::ofstream out(path.get_string(), std::ios::trunc);
    if (!out) {
        RTM_DBG::msg("dump_tdge_edges: open failed: %s", path.fullpath().c_str());
        return;
    }
    out << "digraph drc {\n"
        << "size=\"7.5,10\"\n"
        << "fontsize=30\n"
        << "center=true\n";
    const int count = netlist->get_edge_count();
    for (int id = 0; id < count; ++id) {
        const TDB_EDGE* edge = netlist->get_edge(id);
        if (edge == nullptr) continue;
        const TDB_NODE* src = edge->get_src_node(netlist);
        const TDB_NODE* dst = edge->get_dst_node(netlist);
        if (src == nullptr || dst == nullptr) continue;
        out << l_dot_id(src) << " -> " << l_dot_id(dst) << "\n";
    }
    out << "}\n";
    // Closing flushes the buffered output, so the test after it also catches write errors that
    // show up at the flush.
    out.close();
    if (!out) RTM_DBG::msg("dump_tdge_edges: write failed: %s", path.fullpath().c_str());
}

void RTM_TDB_NETLIST_MGR::dump_rnl_node_gid_mapping() const
{
    const char* file_name = "gid_node_mapping.txt";
    FILE* file = std::fopen(file_name, "w");
    if (file == nullptr) {
        RTM_DBG::msg("dump_rnl_node_gid_mapping: open failed: %s", file_name);
        return;
    }
    const DRIX::UTIL util(DMGR_UTILITY::get_current_device());
    const RTM_DYGR* dygr = m_flow_state->rtm_dygr();
    RTM_DBG::msg("Writing out GID-to-TDB_NODE mapping:");
    char buf[16];
    // A retiming netlist reached through the flow state is preferred; without a view, or without a
    // netlist behind it, the timing netlist's nodes are listed.
    const RNL_NETLIST* view = m_flow_state->rnl_netlist();
    const RTM_NETLIST* rtm_netlist = view != nullptr ? view->get_rtm_netlist() : nullptr;
    if (rtm_netlist != nullptr) {
        const int count = rtm_netlist->get_num_nodes();
        for (int id = 0; id < count; ++id) {
            const RTM_NODE* node = rtm_netlist->find_node(id);
            if (node == nullptr) continue;
            const unsigned int gid = rtm_netlist->get_re_gid_for_node(node);
            // A node without a gid is left out. The test has to come before l_gid_tag, which would
            // take this value for a gid with the top bit set.
            if (gid == 0xFFFFFFFFu) continue;
            std::fprintf(file, "    %10u %s%s\n", gid, node->get_string_name(rtm_netlist).c_str(),
                         l_gid_tag(gid, dygr, util, buf));
        }
    } else {
        const int count = m_tdb_netlist->get_node_count();
        for (int id = 0; id < count; ++id) {
            const TDB_NODE* node = m_tdb_netlist->get_node(id);
            if (node == nullptr) continue;
            const unsigned int gid = m_tdb_netlist->get_re_gid_for_node(node);
            if (gid == 0xFFFFFFFFu) continue;
            std::string name;
            node->get_string_name(name, 0);
            std::fprintf(file, "    %10u %s%s\n", gid, name.c_str(), l_gid_tag(gid, dygr, util, buf));
        }
    }
    // Read before fclose, after which the stream can't be used. fclose stands first in the
    // condition below, so the file is closed even when a write failed.
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) RTM_DBG::msg("dump_rnl_node_gid_mapping: write failed: %s", file_name);
}
