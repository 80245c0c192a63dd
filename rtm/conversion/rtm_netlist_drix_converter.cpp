#include "rtm/conversion/rtm_netlist_drix_converter.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

[[noreturn]] void l_not_built(const std::string& name)
{
    const std::string text = "not built yet: " + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

bool l_verbose() { return RTM_CFG::RTM_DRIX_CONVERT_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

using L_DELAY = MC_MICRO_DELAYS_WITH_UNATENESS;
using L_ENDPOINTS = std::vector<RTM_TDB_DRIX_CONVERTER::DELAYED_NODE>;

// Four zeros per loaded corner, positive unateness.
L_DELAY l_zero_delay()
{
    if (MC_MICRO_DELAYS::s_num_corners == 0) MSG_INTERNAL_ERROR::report("s_num_corners > 0", "RTM", __FILE__, __LINE__);
    return L_DELAY(0, 0);
}

L_DELAY l_edge_delay(const RTM_EDGE* edge, const RTM_NETLIST& netlist)
{
    L_DELAY delay;
    static_cast<MC_MICRO_DELAYS&>(delay) = edge->get_mc_delays(&netlist);
    delay.unateness = static_cast<unsigned char>(edge->get_unateness());
    return delay;
}

// The timing nodes reached from the node over retiming-only nodes, once per
// distinct path, depth first in edge-list order, each with its path's delay
// summed in path order. Each path carries the set of node ids on it; a node
// met again on its own path is a loop and ends that branch. An explicit
// stack keeps the recursion's order: an edge is looked at only after the
// paths through the edges before it are done.
void l_find_tdb_nodes_from_rtm_node(const RTM_NODE* start, bool forward, const L_DELAY& start_delay,
                                    L_ENDPOINTS& endpoints, const RTM_NETLIST& netlist)
{
    struct L_FRAME
    {
        std::vector<const RTM_EDGE*> edges;
        size_t next = 0;
        L_DELAY delay;
        std::set<int> path;
    };
    const TDB_NETLIST* tdb_netlist = netlist.get_tdb_netlist();
    std::vector<L_FRAME> stack;
    auto enter = [&](const RTM_NODE* node, const L_DELAY& delay, std::set<int> path) {
        if (path.count(node->get_id()) != 0) {
            RTM_DEV_ASSERT(false, "    Hit loop at %s", node->get_string_name(&netlist).c_str());
            return;
        }
        path.insert(node->get_id());
        if (TDB_NODE* tdb_node = const_cast<TDB_NODE*>(node->get_tdb_node(tdb_netlist))) {
            endpoints.emplace_back(tdb_node, delay);
            return;
        }
        L_FRAME frame;
        frame.delay = delay;
        frame.path = std::move(path);
        if (forward) {
            for (RTM_EDGE_ITER it = node->fanout_edges().begin(&netlist); it != RTM_EDGE_ITER(); ++it)
                frame.edges.push_back(*it);
        } else {
            const TDB_EDGE_FANIN_TYPE type =
                node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
            for (RTM_EDGE_ITER it = node->fanin_edges().begin(&netlist, type); it != RTM_EDGE_ITER(); ++it)
                frame.edges.push_back(*it);
        }
        stack.push_back(std::move(frame));
    };

    enter(start, start_delay, std::set<int>());
    while (!stack.empty()) {
        L_FRAME& top = stack.back();
        if (top.next == top.edges.size()) {
            stack.pop_back();
            continue;
        }
        const RTM_EDGE* rtm_edge = top.edges[top.next++];
        if ((rtm_edge->get_flags() & TDB_EDGE_FLAG_ADDED_TPD) != 0) {
            std::string text;
            edge_string_name<const RTM_EDGE*, RTM_NETLIST>(rtm_edge, &netlist, text);
            RTM_DEV_ASSERT(false, "    Hit 'added_tpd' edge %s", text.c_str());
            continue;
        }
        const RTM_NODE* next_node = forward ? rtm_edge->get_dst_node(&netlist) : rtm_edge->get_src_node(&netlist);
        RTM_ASSERT(next_node);
        if (rtm_edge->get_re_hop_id() == KGL::INVALID_ID && next_node->get_tdb_node(tdb_netlist) == nullptr)
            l_internal_error("(rtm_edge->get_re_hop_id() != KGL::INVALID_ID) || "
                             "(next_node->get_tdb_node(rtm_netlist.get_tdb_netlist()))");
        L_DELAY delay;
        if (forward) {
            delay = top.delay;
            delay.sum_with_unateness(l_edge_delay(rtm_edge, netlist));
        } else {
            delay = l_edge_delay(rtm_edge, netlist);
            delay.sum_with_unateness(top.delay);
        }
        // The frame may move when the next one is pushed.
        std::set<int> path = top.path;
        enter(next_node, delay, std::move(path));
    }
}

}  // namespace

RTM_NETLIST_DRIX_CONVERTER::RTM_NETLIST_DRIX_CONVERTER(RTM_DRIX_SLOT_MGR& slot_mgr,
                                                       RTM_TDB_DRIX_CONVERTER& tdb_converter,
                                                       const RTM_CORNER_MGR& corner_mgr, bool is_early_retiming)
    : m_slot_mgr(slot_mgr),
      m_tdb_converter(tdb_converter),
      m_corner_mgr(corner_mgr),
      m_is_early_retiming(is_early_retiming),
      m_rz_helper(std::make_unique<RTM_NETLIST_BUILDER_DRIX_RZ_HELPER>())
{}

void RTM_NETLIST_DRIX_CONVERTER::drix_convert(RTM_DRIX_CONVERT_INFO_COLLECTION& collection)
{
    GEN_SCOPED_PROFILE_BIN bin("drix_convert", "RTM");
    RTM_DBG::msg("rtm_netlist_drix_convert (size %lu) [%s]", static_cast<unsigned long>(collection.size()),
                 RTM_CFG::RTM_DRIX_CACHE_NODES.m_value ? "CACHE NODES" : "FREE NODES");
    for (RTM_DRIX_CONVERT_INFO& info : collection) drix_convert_one(info);
    RTM_DBG::msg("rtm_netlist_drix_convert: done");
}

void RTM_NETLIST_DRIX_CONVERTER::drix_convert_one(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_NETLIST_DRIX_CONVERTER::drix_convert_one");
}

void RTM_NETLIST_DRIX_CONVERTER::drix_convert_no_tdb_re(RTM_DRIX_CONVERT_INFO_COLLECTION& collection)
{
    // The way back to comb needs the bundles' q nodes.
    if (!RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE", "RTM", __FILE__, __LINE__);
    GEN_SCOPED_PROFILE_BIN bin("drix_convert_no_tdb_re", "RTM");
    RTM_DBG::msg("rtm_netlist_drix_convert_no_tdb_re (size %lu) [%s]", static_cast<unsigned long>(collection.size()),
                 RTM_CFG::RTM_DRIX_CACHE_NODES.m_value ? "CACHE NODES" : "FREE NODES");
    for (RTM_DRIX_CONVERT_INFO& info : collection) {
        drix_convert_one_no_tdb_re(info);
        m_tdb_converter.clean_up_deleted_lists();
    }
    RTM_DBG::msg("rtm_netlist_drix_convert_no_tdb_re: done");
}

void RTM_NETLIST_DRIX_CONVERTER::drix_convert_one_no_tdb_re(RTM_DRIX_CONVERT_INFO& info)
{
    if (l_verbose()) RTM_DBG::msg("   converting %s", info.get_string(m_slot_mgr).c_str());
    RTM_TDB_DRIX_CONVERTER& tdb = m_tdb_converter;
    const bool is_ff = info.get_is_ff();
    bool is_re_outside_lab = false;
    if (!is_ff && info.get_slot_type() == RTM_NODE_TYPE_RE) {
        const unsigned int gid = m_slot_mgr.get_slot_from_slot_id(info.m_slot_id).get_re_gid_safe();
        const RTM_DYGR* dygr = m_slot_mgr.dygr();
        RTM_ASSERT(dygr != nullptr);
        is_re_outside_lab = dygr->is_drix_gid(gid) && !dygr->is_drix_lab_gid(gid);
    }
    if (info.get_is_reg()) {
        if (info.get_was_reg()) {
            tdb.convert_reg_to_reg(info);
            convert_reg_to_reg(info);
        } else if (is_ff) {
            tdb.ff_convert_back_to_reg(info);
            ff_convert_back_to_reg(info);
        } else {
            if (is_re_outside_lab)
                re_convert_to_reg_no_tdb_re(info);
            else
                tdb.non_ff_convert_to_reg(info);
            non_ff_convert_to_reg(info);
        }
    } else if (is_ff) {
        tdb.ff_convert_to_comb(info);
        ff_convert_to_comb(info);
    } else {
        if (is_re_outside_lab)
            tdb.re_convert_to_comb_no_tdb_re(info);
        else
            tdb.non_ff_convert_back_to_comb(info);
        non_ff_convert_back_to_comb(info);
    }
}

void RTM_NETLIST_DRIX_CONVERTER::re_convert_to_reg_no_tdb_re(RTM_DRIX_CONVERT_INFO& convert_info)
{
    const RNL_NODE_P rnl_re_node = m_slot_mgr.get_keeper_from_slot_id(convert_info.m_slot_id);
    RTM_ASSERT(rnl_re_node != nullptr && !rnl_re_node->is_reg());
    if (!rnl_re_node.is_rtm()) l_internal_error("is_rtm()");
    const RTM_NETLIST* rtm_netlist = m_slot_mgr.rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    const RTM_NODE* re_node = rnl_re_node.get_rtm_node();

    L_ENDPOINTS src_node_delay_vec;
    l_find_tdb_nodes_from_rtm_node(re_node, false, l_zero_delay(), src_node_delay_vec, *rtm_netlist);
    RTM_ASSERT(src_node_delay_vec.size() == 1);
    L_ENDPOINTS dst_node_delay_vec;
    l_find_tdb_nodes_from_rtm_node(re_node, true, l_zero_delay(), dst_node_delay_vec, *rtm_netlist);
    RTM_ASSERT(dst_node_delay_vec.size() >= 1);
    // A sink reached over two paths would be re-sourced twice.
    std::set<int> sink_ids;
    for (const auto& sink : dst_node_delay_vec) {
        if (sink_ids.insert(sink.first->get_id()).second) continue;
        std::string name;
        sink.first->get_string_name(name, 0);
        const std::string text =
            "timing sink " + name + " is reached over more than one path from " + convert_info.get_string(m_slot_mgr);
        MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
    }
    m_tdb_converter.re_convert_to_reg_no_tdb_re(convert_info, src_node_delay_vec.front(), dst_node_delay_vec);
    if (convert_info.m_new_tdb_node == nullptr) l_internal_error("convert_info.get_new_tdb_node() != nullptr");
}

void RTM_NETLIST_DRIX_CONVERTER::convert_reg_to_reg(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_NETLIST_DRIX_CONVERTER::convert_reg_to_reg");
}

void RTM_NETLIST_DRIX_CONVERTER::ff_convert_back_to_reg(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_NETLIST_DRIX_CONVERTER::ff_convert_back_to_reg");
}

void RTM_NETLIST_DRIX_CONVERTER::non_ff_convert_to_reg(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_NETLIST_DRIX_CONVERTER::non_ff_convert_to_reg");
}

void RTM_NETLIST_DRIX_CONVERTER::ff_convert_to_comb(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_NETLIST_DRIX_CONVERTER::ff_convert_to_comb");
}

void RTM_NETLIST_DRIX_CONVERTER::non_ff_convert_back_to_comb(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_NETLIST_DRIX_CONVERTER::non_ff_convert_back_to_comb");
}
