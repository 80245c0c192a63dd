#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_clock_map_walks.h"

#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/clk/clk.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"

using namespace RTM_CLOCK_MAP_WALKS;

namespace {
[[noreturn]] void l_not_built(const char* name, int line)
{
    const std::string text = std::string("not built yet: ") + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, line);
}

const DEV_DEVICE* l_device()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    return device;
}
}  // namespace

const RTM_LOCATION_MAP_T10::SPINE_TAP_MUX RTM_LOCATION_MAP_T10::INVALID_SPINE_TAP_MUX{-1, l_no_node_direction};

unsigned int RTM_CLOCK_OTERM_KTL_OPS::hash(const CDB_ATOM_OTERM* const& key) noexcept
{
    if (key == nullptr) return 0;
    const CDB_ATOM_NODE* atom = key->get_my_node();
    const unsigned int id = atom == nullptr ? 0u : static_cast<unsigned int>(atom->get_id());
    return id * 31u + static_cast<unsigned int>(key->get_any_usage_as()) * 7u +
           static_cast<unsigned int>(key->get_index());
}

// ---------------------------------------------------------------------------
// One family map
// ---------------------------------------------------------------------------

RTM_LOCATION_MAP_T10::RTM_LOCATION_MAP_T10(const CDB_ATOM_OTERM* clock_oterm,
                                           const X_Y_TO_TAPOFF_MAP& x_y_to_rowclk_tapoff_map)
    : m_clock_oterm(clock_oterm),
      m_x_y_to_rowclk_tapoff_map(x_y_to_rowclk_tapoff_map),
      m_die_info(l_get_die_info()),
      m_block_db(CLK::obtain_block_db(l_device(), false)),
      m_drix_util(l_device())
{
    if (RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value())
        l_not_built("RTM_LOCATION_MAP_T10 (z of the register site)", __LINE__);
}

void RTM_LOCATION_MAP_T10::fill_in_map_for_node(const TDB_NODE*, const TDB_NODE*, const CDB_ATOM_NODE*,
                                                const CDB_ATOM_OTERM*, int, const TDB_NETLIST*,
                                                const TDB_RE_HOP_MANAGER*)
{
    l_not_built("RTM_LOCATION_MAP_T10::fill_in_map_for_node", __LINE__);
}

void RTM_LOCATION_MAP_T10::fill_in_maps_from_leaves(int, const TDB_RE_HOP_MANAGER*)
{
    l_not_built("RTM_LOCATION_MAP_T10::fill_in_maps_from_leaves", __LINE__);
}

void RTM_LOCATION_MAP_T10::fill_in_re_hop_map_from_root(int, int, const TDB_NETLIST*, const TDB_RE_HOP_MANAGER*)
{
    l_not_built("RTM_LOCATION_MAP_T10::fill_in_re_hop_map_from_root", __LINE__);
}

void RTM_LOCATION_MAP_T10::fill_in_rowclk_vec(unsigned int)
{
    l_not_built("RTM_LOCATION_MAP_T10::fill_in_rowclk_vec", __LINE__);
}

void RTM_LOCATION_MAP_T10::fill_in_all_rowclk_vecs()
{
    l_not_built("RTM_LOCATION_MAP_T10::fill_in_all_rowclk_vecs", __LINE__);
}

void RTM_LOCATION_MAP_T10::fill_in_leaf_clock_to_sector_map(int, const TDB_RE_HOP_MANAGER*)
{
    l_not_built("RTM_LOCATION_MAP_T10::fill_in_leaf_clock_to_sector_map", __LINE__);
}

bool RTM_LOCATION_MAP_T10::l_map_hop(int, int, const TDB_RE_HOP_MANAGER*)
{
    l_not_built("RTM_LOCATION_MAP_T10::l_map_hop", __LINE__);
}

void RTM_LOCATION_MAP_T10::post_init_cleanup() { m_re_hop_to_leaf_map.clear(); }

void RTM_LOCATION_MAP_T10::pre_cache_leaf_clock_re_hop_id_from_slot_finalize()
{
    m_rowclk_vec_map.clear(false, false);
    m_spine_map.clear(false, false);
    m_re_hop_to_leaf_map.clear(false, false);
}

RTM_LOCATION_MAP_T10::SPINE_TAP_MUX RTM_LOCATION_MAP_T10::get_spine_tap_mux(unsigned int, const CLK::BLOCK_DB&)
{
    l_not_built("RTM_LOCATION_MAP_T10::get_spine_tap_mux", __LINE__);
}

// ---------------------------------------------------------------------------
// The owner's family operations
// ---------------------------------------------------------------------------

RTM_LOCATION_MAP_T10* RTM_NEAREST_CLOCK_MAP::find_t10_clock_map(const CDB_ATOM_OTERM* clock_oterm) const
{
    const auto it = m_t10_clock_map.find(clock_oterm);
    return it == m_t10_clock_map.end() ? nullptr : it->second.get();
}

void RTM_NEAREST_CLOCK_MAP::initialize_maps_t10()
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::initialize_maps_t10", __LINE__);
}

void RTM_NEAREST_CLOCK_MAP::fill_in_x_y_to_rowclk_tapoff_map(const TDB_NODE*, const TDB_NODE*, const CDB_ATOM_NODE*,
                                                             const CDB_ATOM_OTERM*, int, const TDB_NETLIST*,
                                                             const TDB_RE_HOP_MANAGER*)
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::fill_in_x_y_to_rowclk_tapoff_map", __LINE__);
}

void RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot_finalize_t10()
{
    for (auto& entry : m_t10_clock_map) entry.second->pre_cache_leaf_clock_re_hop_id_from_slot_finalize();
}

void RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot_finalize()
{
    if (m_use_t10_clock_map) pre_cache_leaf_clock_re_hop_id_from_slot_finalize_t10();
}

MC_MICRO_DELAYS RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_from_tdb_re_hop_id(int, const TDB_RE_HOP_MANAGER*,
                                                                                  bool&) const
{
    l_not_built("RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_from_tdb_re_hop_id", __LINE__);
}

void RTM_NEAREST_CLOCK_MAP::dump_delays() const { l_not_built("RTM_NEAREST_CLOCK_MAP::dump_delays", __LINE__); }
