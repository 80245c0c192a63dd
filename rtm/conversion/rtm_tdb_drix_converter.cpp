#include "rtm/conversion/rtm_tdb_drix_converter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

namespace {

[[noreturn]] void l_not_built(const std::string& name)
{
    const std::string text = "not built yet: " + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

bool l_verbose() { return RTM_CFG::RTM_DRIX_CONVERT_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }
bool l_extra_verbose()
{
    return RTM_CFG::RTM_DRIX_CONVERT_EXTRA_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

template <class T>
std::vector<T*> l_by_id(const std::set<T*>& items)
{
    std::vector<T*> sorted(items.begin(), items.end());
    std::sort(sorted.begin(), sorted.end(), [](const T* a, const T* b) { return a->get_id() < b->get_id(); });
    return sorted;
}

}  // namespace

RTM_TDB_DRIX_CONVERTER::RTM_TDB_DRIX_CONVERTER(RTM_DRIX_SLOT_MGR& slot_mgr, const RTM_CORNER_MGR& corner_mgr,
                                               bool is_early_retiming)
    : m_slot_mgr(slot_mgr),
      m_corner_mgr(corner_mgr),
      m_is_early_retiming(is_early_retiming),
      m_rz_helper(std::make_unique<RTM_TDB_BUILDER_DRIX_RZ_HELPER>())
{}

void RTM_TDB_DRIX_CONVERTER::tdb_netlist_rebuilt(CMP_FACADE*) { m_rz_helper->forget(); }

void RTM_TDB_DRIX_CONVERTER::drix_convert(RTM_DRIX_CONVERT_INFO_COLLECTION& collection)
{
    GEN_SCOPED_PROFILE_BIN bin("drix_convert", "RTM");
    RTM_DBG::msg("RTM_TDB_DRIX_CONVERTER: drix_convert (size %lu) [%s]", static_cast<unsigned long>(collection.size()),
                 RTM_CFG::RTM_DRIX_CACHE_NODES.m_value ? "CACHE NODES" : "FREE NODES");
    for (RTM_DRIX_CONVERT_INFO& info : collection) {
        if (l_verbose()) RTM_DBG::msg("   converting %s", info.get_string(m_slot_mgr).c_str());
        if (!info.get_is_reg()) {
            if (info.get_is_ff())
                ff_convert_to_comb(info);
            else
                non_ff_convert_back_to_comb(info);
        } else if (info.get_was_reg()) {
            convert_reg_to_reg(info);
        } else if (info.get_is_ff()) {
            ff_convert_back_to_reg(info);
        } else {
            non_ff_convert_to_reg(info);
        }
        clean_up_deleted_lists();
    }
    RTM_DBG::msg("rtm_tdb_drix_convert: done");
}

void RTM_TDB_DRIX_CONVERTER::clean_up_deleted_lists()
{
    TDB_NETLIST* netlist = m_slot_mgr.tdb_netlist();
    if (!m_deleted_edges.empty()) {
        if (netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist != nullptr", "RTM", __FILE__, __LINE__);
        for (TDB_EDGE* edge : l_by_id(m_deleted_edges)) {
            if (l_extra_verbose()) {
                std::string text;
                edge_string_name<const TDB_EDGE*, TDB_NETLIST>(edge, netlist, text);
                RTM_DBG::msg("TDB: deleting edge %s", text.c_str());
            }
            netlist->delete_edge(edge);
        }
        m_deleted_edges.clear();
    }
    if (!m_deleted_nodes.empty()) {
        if (netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist != nullptr", "RTM", __FILE__, __LINE__);
        for (TDB_NODE* node : l_by_id(m_deleted_nodes)) {
            if (l_extra_verbose()) {
                std::string name;
                node->get_string_name(name, 0);
                RTM_DBG::msg("TDB: deleting node %d: %s", node->get_id(), name.c_str());
            }
            netlist->delete_node(node, true);
        }
        m_deleted_nodes.clear();
    }
}

void RTM_TDB_DRIX_CONVERTER::convert_reg_to_reg(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_TDB_DRIX_CONVERTER::convert_reg_to_reg");
}

void RTM_TDB_DRIX_CONVERTER::ff_convert_back_to_reg(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_TDB_DRIX_CONVERTER::ff_convert_back_to_reg");
}

void RTM_TDB_DRIX_CONVERTER::non_ff_convert_to_reg(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_TDB_DRIX_CONVERTER::non_ff_convert_to_reg");
}

void RTM_TDB_DRIX_CONVERTER::ff_convert_to_comb(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_TDB_DRIX_CONVERTER::ff_convert_to_comb");
}

void RTM_TDB_DRIX_CONVERTER::non_ff_convert_back_to_comb(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_TDB_DRIX_CONVERTER::non_ff_convert_back_to_comb");
}

void RTM_TDB_DRIX_CONVERTER::re_convert_to_reg_no_tdb_re(RTM_DRIX_CONVERT_INFO&, const DELAYED_NODE&,
                                                         const std::vector<DELAYED_NODE>&)
{
    l_not_built("RTM_TDB_DRIX_CONVERTER::re_convert_to_reg_no_tdb_re");
}

void RTM_TDB_DRIX_CONVERTER::re_convert_to_comb_no_tdb_re(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_TDB_DRIX_CONVERTER::re_convert_to_comb_no_tdb_re");
}
