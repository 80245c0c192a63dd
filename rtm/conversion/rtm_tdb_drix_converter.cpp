#include "rtm/conversion/rtm_tdb_drix_converter.h"

#include "host/tdb/tdb_netlist.h"

RTM_TDB_DRIX_CONVERTER::RTM_TDB_DRIX_CONVERTER(RTM_DRIX_SLOT_MGR& slot_mgr, const RTM_CORNER_MGR& corner_mgr,
                                               bool is_early_retiming)
    : m_slot_mgr(slot_mgr),
      m_corner_mgr(corner_mgr),
      m_is_early_retiming(is_early_retiming),
      m_rz_helper(std::make_unique<RTM_TDB_BUILDER_DRIX_RZ_HELPER>())
{}

void RTM_TDB_DRIX_CONVERTER::tdb_netlist_rebuilt(CMP_FACADE*) { m_rz_helper->forget(); }
