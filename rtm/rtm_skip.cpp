#include "rtm/rtm_skip.h"

#include <cstdio>

#include "host/cut/cut_atom_util.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/rtm_cfg.h"
#include "rtm/rtm_file_init.h"
#include "rtm/rtm_netlist.h"

RTM_FILE_INIT();

namespace {

template <class NODE_NAME>
void l_edge_text(int id, bool has_src, bool has_dst, NODE_NAME&& name_of, std::string& out)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", id);
    out = buf;
    out += ": ";
    std::string name;
    if (has_src) {
        name_of(true, name);
        out += name;
    } else {
        out += "<null>";
    }
    out += " => ";
    if (has_dst) {
        name_of(false, name);
        out += name;
    } else {
        out += "<null>";
    }
}

}  // namespace

template <>
bool RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge,
                                                                        const TDB_NETLIST* netlist)
{
    if (!RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP.m_value &&
        !RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP_DUAL_GRAPH.m_value &&
        !RTM_CFG::RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_TDB.m_value)
        return false;
    if (edge == nullptr || edge->get_fanin_type() != TDB_EDGE_FANIN_TYPE_SYNCH) return false;
    const TDB_NODE* src = edge->get_src_node(netlist);
    if (src == nullptr) return false;
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist, src);
    if (atom == nullptr || atom->is_ff()) return false;
    const TDB_NODE* dst = edge->get_dst_node(netlist);
    if (dst == nullptr || !dst->is_reg() || tdb_get_atom_from_node(netlist, dst) != atom) return false;
    const CDB_ATOM_ITERM* terminal = src->get_iterm();
    return terminal != nullptr && CUT_ATOM_UTIL::is_iterm_clock(terminal);
}

template <>
void edge_string_name<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge, const TDB_NETLIST* netlist,
                                                    std::string& out)
{
    if (edge == nullptr) {
        out = "<null>";
        return;
    }
    const TDB_NODE* src = edge->get_src_node(netlist);
    const TDB_NODE* dst = edge->get_dst_node(netlist);
    l_edge_text(
        edge->get_id(), src != nullptr, dst != nullptr,
        [&](bool source, std::string& name) { (source ? src : dst)->get_string_name(name, 0); }, out);
}

template <>
void edge_string_name<const RTM_EDGE*, RTM_NETLIST>(const RTM_EDGE* edge, const RTM_NETLIST* netlist,
                                                    std::string& out)
{
    if (edge == nullptr) {
        out = "<null>";
        return;
    }
    const RTM_NODE* src = edge->get_src_node(netlist);
    const RTM_NODE* dst = edge->get_dst_node(netlist);
    l_edge_text(
        edge->get_id(), src != nullptr, dst != nullptr,
        [&](bool source, std::string& name) { (source ? src : dst)->get_string_name(netlist, name); }, out);
}
