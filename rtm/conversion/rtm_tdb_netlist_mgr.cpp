#include "rtm/conversion/rtm_tdb_netlist_mgr.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/gen/gen_profile_bins.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

namespace {

// Subtracted from the hold values of input-side stores.
const int s_hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);

constexpr int l_no_delay = static_cast<int>(0x80000001u);

// a - b in two's complement, without signed overflow.
int l_sub(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)); }

int l_hold_to_host(int hold) { return hold == l_no_delay ? hold : l_sub(s_hold_reduction, hold); }

int l_negate(int value) { return value == l_no_delay ? value : l_sub(0, value); }

bool l_is_crossed(const TDB_EDGE* edge) { return (edge->get_flags() & TDB_EDGE_UNATENESS_MASK) != 0; }

}  // namespace

RTM_TDB_NETLIST_MGR::RTM_TDB_NETLIST_MGR(RTM_FLOW_STATE* flow_state, RTM_CORNER_MGR* corner_mgr,
                                         TDB_NETLIST* tdb_netlist)
    : m_flow_state(flow_state),
      m_corner_mgr(corner_mgr),
      m_tdb_netlist(tdb_netlist),
      m_delay_model(flow_state == nullptr ? nullptr : flow_state->delay_model())
{}

void RTM_TDB_NETLIST_MGR::store_mc_micro_delays(TDB_EDGE* edge, bool is_input, const MC_MICRO_DELAYS& value) const
{
    const std::vector<TDB_CORNER*>& corners = m_corner_mgr->get_corners();
    for (unsigned long i = 0; i < corners.size(); ++i) {
        const MICRO_DELAYS& d = value[i];
        if (!is_input)
            edge->set_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, corners[i]);
        else if (!l_is_crossed(edge))
            edge->set_4_delays(d.max_rise, l_hold_to_host(d.min_rise), d.max_fall, l_hold_to_host(d.min_fall),
                               corners[i]);
        else
            edge->set_4_delays(d.max_fall, l_hold_to_host(d.min_fall), d.max_rise, l_hold_to_host(d.min_rise),
                               corners[i]);
    }
}

void RTM_TDB_NETLIST_MGR::load_mc_micro_delays(const TDB_EDGE* edge, bool is_input, MC_MICRO_DELAYS& value,
                                               const RTM_CORNER_MGR* corners, const TDB_NETLIST*)
{
    const std::vector<TDB_CORNER*>& list = corners->get_corners();
    for (unsigned long i = 0; i < list.size(); ++i) {
        MICRO_DELAYS& d = value[i];
        edge->get_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, list[i]);
        if (!is_input) continue;
        if (l_is_crossed(edge)) {
            std::swap(d.max_rise, d.max_fall);
            std::swap(d.min_rise, d.min_fall);
        }
        d.min_rise = l_negate(d.min_rise);
        d.min_fall = l_negate(d.min_fall);
    }
}

void RTM_TDB_NETLIST_MGR::post_initial_netlist_work_done(bool after_update)
{
    GEN_SCOPED_PROFILE_BIN bin("post_initial_netlist_work_done", "RTM");
    RTM_ASSERT(m_flow_state != nullptr);
    RTM_ASSERT(m_tdb_netlist != nullptr);
    RTM_NETLIST* rtm_netlist = m_flow_state->rtm_netlist();
    if (rtm_netlist != nullptr && after_update &&
        (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value || RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE.m_value))
        rtm_netlist->handle_added_edges();

    const auto& types = m_corner_mgr->get_sta_analysis_types();
    sta_set_corners_for_analysis(m_corner_mgr->model_list_for_sta(3),
                                 std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>(types.begin(), types.end()));

    if (RTM_CFG::RTM_ADJUST_INCOMING_DRIX_DELAYS.m_value) rtm_skip_not_built("adjust_incoming_drix_delays");
    m_original_ff_delays.clear();
    rtm_skip_not_built("save_all_original_ff_delays");
    rtm_skip_not_built("transform_netlist_for_retimer");
    rtm_skip_not_built("RTM_REPORT::initialize");

    RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    slot_mgr->initialize_rtm_drix_slot_info(m_tdb_netlist, *m_flow_state->node_capacity(),
                                            m_flow_state->atom_netlist());

    if (RTM_NEAREST_CLOCK_MAP* clock_map = m_flow_state->clock_map()) {
        if (clock_map->uses_t10_clock_map())
            rtm_skip_not_built("RTM_NEAREST_CLOCK_MAP::initialize_maps_t10");
        else
            clock_map->scan();
        if (RTM_CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value && m_flow_state->constraint_graph() != nullptr)
            MSG_INTERNAL_ERROR::report("not built yet: RTM_NEAREST_CLOCK_MAP::pre_cache_slot_maps", "RTM", __FILE__,
                                       __LINE__);
    }

    rtm_skip_not_built("save_all_keeper_node_info");
}

int RTM_TDB_NETLIST_MGR::get_drix_tco_or_tsu(RNL_NODE_P node, bool is_tco, unsigned long corner) const
{
    RTM_ASSERT(m_flow_state != nullptr);
    const RNL_NETLIST* view = m_flow_state->rnl_netlist();
    RTM_ASSERT(view != nullptr && node);
    const TDB_NODE* tdb_node = node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
    const bool is_iterm = tdb_node != nullptr && tdb_node->get_iterm() != nullptr;
    if (is_iterm || view->get_re_gid_for_node(node) != DEV_ILLEGAL_GLOBAL_ID) {
        RTM_ASSERT(m_delay_model != nullptr && m_flow_state->drix_slot_mgr() != nullptr);
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, *m_flow_state->drix_slot_mgr());
        const int c = static_cast<int>(corner);
        return is_tco ? m_delay_model->get_drix_max_tco(slot, c) : m_delay_model->get_drix_tsu(slot, c);
    }
    if (tdb_node == nullptr) MSG_INTERNAL_ERROR::report("tdb_node != nullptr", "RTM", __FILE__, __LINE__);
    const TDB_CORNER* at = m_corner_mgr->get_corner(corner);
    int result = MC_MICRO_DELAYS::INVALID_DELAY;
    auto take = [&](const TDB_EDGE* e) {
        int max_rise, max_fall;
        const auto saved = m_original_ff_delays.find(e->get_id());
        if (saved != m_original_ff_delays.end()) {
            const MICRO_DELAYS& d = saved->second[corner];
            max_rise = d.max_rise;
            max_fall = d.max_fall;
        } else {
            int min_rise, min_fall;
            e->get_4_delays(max_rise, min_rise, max_fall, min_fall, at);
        }
        for (int v : {max_rise, max_fall})
            if (v != MC_MICRO_DELAYS::INVALID_DELAY && (result == MC_MICRO_DELAYS::INVALID_DELAY || v > result))
                result = v;
    };
    if (is_tco) {
        for (TDB_EDGE_ITER it = tdb_node->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
            if (*it != nullptr && (*it)->get_dst_node(m_tdb_netlist) != nullptr) take(*it);
    } else {
        for (TDB_EDGE_ITER it = tdb_node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it)
            if (*it != nullptr && (*it)->get_src_node(m_tdb_netlist) != nullptr) take(*it);
    }
    return result == MC_MICRO_DELAYS::INVALID_DELAY ? 0 : result;
}
