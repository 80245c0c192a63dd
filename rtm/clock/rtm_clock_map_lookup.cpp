#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_clock_map_walks.h"

#include <string>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"

namespace {
[[noreturn]] void l_not_built(const char* name, int line)
{
    const std::string text = std::string("not built yet: ") + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, line);
}
}  // namespace

// --- Slot lookups --------------------------------------------------------------------

int RTM_LOCATION_MAP_T10::get_leaf_clock_re_hop_id_from_slot(const RTM_DRIX_SLOT&, const TDB_RE_HOP_MANAGER*,
                                                             const RTM_DRIX_SLOT_MGR&, bool)
{
    l_not_built("RTM_LOCATION_MAP_T10::get_leaf_clock_re_hop_id_from_slot", __LINE__);
}

int RTM_LOCATION_MAP_T10::get_leaf_clock_re_hop_id_from_slot_no_cache(const RTM_DRIX_SLOT&, const TDB_RE_HOP_MANAGER*,
                                                                      const RTM_DRIX_SLOT_MGR&, bool)
{
    l_not_built("RTM_LOCATION_MAP_T10::get_leaf_clock_re_hop_id_from_slot_no_cache", __LINE__);
}

int RTM_LOCATION_MAP_T10::find_nearest_valid_offset(int, const std::vector<int>&)
{
    l_not_built("RTM_LOCATION_MAP_T10::find_nearest_valid_offset", __LINE__);
}

int RTM_LOCATION_MAP_T10::get_sector_clock_re_gid_from_slot(const RTM_DRIX_SLOT&, const TDB_RE_HOP_MANAGER*,
                                                            const RTM_DRIX_SLOT_MGR&, bool)
{
    l_not_built("RTM_LOCATION_MAP_T10::get_sector_clock_re_gid_from_slot", __LINE__);
}

CLOCK_DATA RTM_NEAREST_CLOCK_MAP::get_nearest_clock_data_t10(const CDB_ATOM_OTERM*, const RTM_DRIX_SLOT&, bool) const
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::get_nearest_clock_data_t10", __LINE__);
}

int RTM_NEAREST_CLOCK_MAP::get_sector_clock_re_gid_from_slot_t10(const CDB_ATOM_OTERM*, const RTM_DRIX_SLOT&) const
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::get_sector_clock_re_gid_from_slot_t10", __LINE__);
}

int RTM_NEAREST_CLOCK_MAP::get_sector_clock_re_gid_from_slot(const CDB_ATOM_OTERM* clock_oterm,
                                                             const RTM_DRIX_SLOT& slot) const
{
    if (!RTM_CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value || !m_use_t10_clock_map) return -1;
    return get_sector_clock_re_gid_from_slot_t10(clock_oterm, slot);
}

int RTM_NEAREST_CLOCK_MAP::get_pre_existing_leaf_clk_re_hop_from_slot(const RTM_DRIX_SLOT&, const RTM_TDB_NETLIST_MGR*,
                                                                      const RTM_DRIX_SLOT_MGR&)
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::get_pre_existing_leaf_clk_re_hop_from_slot", __LINE__);
}

bool RTM_NEAREST_CLOCK_MAP::get_tapoff_location_from_slot(const RTM_DRIX_SLOT&, std::pair<int, int>&,
                                                          const RTM_TDB_NETLIST_MGR*, const RTM_DRIX_SLOT_MGR&)
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::get_tapoff_location_from_slot", __LINE__);
}

// --- Pre-caching and slot delays ------------------------------------------------------

void RTM_LOCATION_MAP_T10::pre_cache_leaf_clock_re_hop_id_from_slot(const RTM_DRIX_SLOT&, const TDB_RE_HOP_MANAGER*,
                                                                    const RTM_DRIX_SLOT_MGR&, bool)
{
    l_not_built("RTM_LOCATION_MAP_T10::pre_cache_leaf_clock_re_hop_id_from_slot", __LINE__);
}

void RTM_NEAREST_CLOCK_MAP::pre_cache_slot_maps()
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::pre_cache_slot_maps", __LINE__);
}

void RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot(const CDB_ATOM_OTERM*, const RTM_DRIX_SLOT&)
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot", __LINE__);
}

void RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot_t10(const CDB_ATOM_OTERM*, const RTM_DRIX_SLOT&)
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot_t10", __LINE__);
}

RTM_NEAREST_CLOCK_MAP::DELAY_ID RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_id_from_slot(const RTM_DRIX_SLOT&) const
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_id_from_slot", __LINE__);
}

MC_MICRO_DELAYS RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_from_slot(const RTM_DRIX_SLOT&,
                                                                         const TDB_RE_HOP_MANAGER*, bool&) const
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_from_slot", __LINE__);
}

// --- Gid self-check and mapping dump ---------------------------------------------------

void RTM_CLOCK_MAP_WALKS::l_check_all_valid_gids() { l_not_built("l_check_all_valid_gids", __LINE__); }

void RTM_NEAREST_CLOCK_MAP::dump_t10_mappings() { l_not_built("RTM_NEAREST_CLOCK_MAP::dump_t10_mappings", __LINE__); }
