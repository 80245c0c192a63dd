#include "rtm/conversion/rtm_netlist_drix_converter.h"

#include <string>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

[[noreturn]] void l_not_built(const std::string& name)
{
    const std::string text = "not built yet: " + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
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

void RTM_NETLIST_DRIX_CONVERTER::drix_convert_one_no_tdb_re(RTM_DRIX_CONVERT_INFO&)
{
    l_not_built("RTM_NETLIST_DRIX_CONVERTER::drix_convert_one_no_tdb_re");
}
