#include "rtm/hold/rtm_variable_latency.h"

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

RTM_FILE_INIT();

namespace {

bool l_has_node(const KTL_HASH_SET_LITE<int>& set, RNL_NODE_P node)
{
    if (!node.is_present() || set.size() == 0) return false;
    return set.exists(node.get_id());
}

}  // namespace

RTM_VARIABLE_LATENCY::RTM_VARIABLE_LATENCY(const RTM_SKIP& skip, const RTM_DRIX_SLOT_MGR& slot_mgr,
                                           const RTM_CORNER_MGR* corner_mgr)
    : m_skip(&skip),
      m_slot_mgr(&slot_mgr),
      m_corner_mgr(corner_mgr)
{}

bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut(RNL_NODE_P node) const
{
    return l_has_node(m_input_extended_cut_nodes, node);
}

bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut(RNL_NODE_P node) const
{
    return l_has_node(m_output_extended_cut_nodes, node);
}

bool RTM_VARIABLE_LATENCY::is_vlat_extended_cut_edge(RNL_EDGE_P edge) const
{
    if (!edge.is_present() || m_extended_cut_edges.size() == 0) return false;
    return m_extended_cut_edges.exists(edge.get_id());
}

RNL_NODE_P RTM_VARIABLE_LATENCY::l_view_node(const TDB_NODE* node) const
{
    const RNL_NETLIST* view = m_slot_mgr->rnl_netlist();
    RTM_ASSERT(view != nullptr);
    if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value && view->is_rtm_based()) {
        const RTM_NETLIST* rtm = view->get_rtm_netlist();
        if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
            return RNL_NODE_P(static_cast<const RTM_NODE*>(rtm->get_any_node_for_test<RTM_NODE, TDB_NODE>(node)));
        if (const RTM_NODE* mapped = rtm->rtm_node_from_tdb_node(node)) return RNL_NODE_P(mapped);
    }
    view->check_type(node);
    return RNL_NODE_P(node);
}

RNL_NODE_P RTM_VARIABLE_LATENCY::l_view_node(const RTM_NODE* node) const
{
    const RNL_NETLIST* view = m_slot_mgr->rnl_netlist();
    RTM_ASSERT(view != nullptr);
    view->check_type(node);
    return RNL_NODE_P(node);
}

template <class NODE>
bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut(const NODE* node) const
{
    if (node == nullptr) return false;
    return is_input_vlat_extended_cut(l_view_node(node));
}

template <class NODE>
bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut(const NODE* node) const
{
    if (node == nullptr) return false;
    return is_output_vlat_extended_cut(l_view_node(node));
}

template bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut<TDB_NODE>(const TDB_NODE* node) const;
template bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut<RTM_NODE>(const RTM_NODE* node) const;
template bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut<TDB_NODE>(const TDB_NODE* node) const;
template bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut<RTM_NODE>(const RTM_NODE* node) const;
