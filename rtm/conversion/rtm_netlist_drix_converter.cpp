#include "rtm/conversion/rtm_netlist_drix_converter.h"

#include "rtm/netlist/rtm_netlist.h"

RTM_NETLIST_DRIX_CONVERTER::RTM_NETLIST_DRIX_CONVERTER(RTM_DRIX_SLOT_MGR& slot_mgr,
                                                       RTM_TDB_DRIX_CONVERTER& tdb_converter,
                                                       const RTM_CORNER_MGR& corner_mgr, bool is_early_retiming)
    : m_slot_mgr(slot_mgr),
      m_tdb_converter(tdb_converter),
      m_corner_mgr(corner_mgr),
      m_is_early_retiming(is_early_retiming),
      m_rz_helper(std::make_unique<RTM_NETLIST_BUILDER_DRIX_RZ_HELPER>())
{}
