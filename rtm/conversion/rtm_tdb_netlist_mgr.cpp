/*
 * Prepares the host timing netlist for retiming and carries out the basic node and edge edits on
 * it, repeating each edit in the retiming netlist when the run has one. A build or reload flows
 * through a fixed path: the converters forget cached nodes, routing elements and constraints go
 * in, and the preparation sequence then saves the original register delays, reshapes the netlist
 * and fills the slot data. The steps share the current netlist pointer, the saved-delay stores and
 * one process-wide flag that says whether the disk copy may still be reloaded. Pre-work has to run
 * before a netlist is processed and post-work after it, because the saved delays and slot data
 * describe just the netlist they were taken from.
 */
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr_kdl.h"
#include "host/gen/gen_profile_bins.h"
#include "host/pti/pti_delay_annotator.h"
#include "host/sta/sta.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/conversion/rtm_netlist_drix_converter.h"
#include "rtm/conversion/rtm_netlist_drix_utils.h"
#include "rtm/conversion/rtm_tdb_drix_converter.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/conversion/rtm_tdb_netlist_scopes.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow/rtm_unload.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/restrictions/rtm_global_nets.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

namespace {

// Subtracted from the hold values of input-side stores.
const int s_hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);

// As an int this is -2147483647. Plain negation would turn it into 2147483647, an ordinary and
// huge delay, so the two helpers below test for it first.
constexpr int l_no_delay = static_cast<int>(0x80000001u);

// a - b in two's complement, without signed overflow.
int l_sub(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)); }

// With a reduction of 30, a hold of 50 goes to the host as 30 - 50 = -20, and the marker goes
// through unchanged.
int l_hold_to_host(int hold) { return hold == l_no_delay ? hold : l_sub(s_hold_reduction, hold); }

// The load side undoes the sign alone and does not add the reduction back: the -20 stored for a
// hold of 50 under a reduction of 30 loads as 20.
int l_negate(int value) { return value == l_no_delay ? value : l_sub(0, value); }

// Positive unateness is the state with no mask bit set, so an edge with any other unateness counts
// as crossed.
bool l_is_crossed(const TDB_EDGE* edge) { return (edge->get_flags() & TDB_EDGE_UNATENESS_MASK) != 0; }

}  // namespace

namespace {

// True while the disk copy of the timing netlist is still the original one.
bool s_rtm_timing_db_reads_allowed = true;

// Releases the host's timing models and device route data before retiming,
// each by its INI key (both read on the first call only).
void unload_stuff_to_reduce_retimer_peak_memory()
{
    static const bool s_unload_pti = ::cfg_is_on("rtm_unload_pti_before_retiming", true);
    static const bool s_unload_duv = ::cfg_is_on("rtm_unload_duv_before_retiming", true);
    if (s_unload_pti) PTI_DELAY_ANNOTATOR::unload_all_models(false);
    // Applies to the device that is current at the time of the call, whereas the two switches keep
    // the value they had on the first call.
    if (s_unload_duv) DYGR_KDL::EMULATOR::allow_unload(DMGR_UTILITY::get_current_device());
}

}  // namespace

// The initialisers copy pointers and mode flags out of the flow state once, so a later change of
// those in the flow state is not seen here. The body's order matters: the early-retiming branch
// runs the preparation, which already uses both converters and the netlist pointer.
RTM_TDB_NETLIST_MGR::RTM_TDB_NETLIST_MGR(RTM_FLOW_STATE* flow_state)
    : m_flow_state(flow_state),
      m_interp(flow_state->interp()),
      m_cmp_facade(flow_state->facade()),
      m_atom_netlist(flow_state->atom_netlist()),
      m_corner_mgr(flow_state->corner_mgr()),
      m_delay_model(flow_state->delay_model()),
      m_drix_slot_mgr(flow_state->drix_slot_mgr()),
      m_rtm_netlist(flow_state->rtm_netlist()),
      m_rnl_netlist(flow_state->rnl_netlist()),
      m_is_in_early_rtm(flow_state->is_in_early_rtm()),
      m_is_vk(flow_state->is_vk()),
      m_is_ht(flow_state->is_ht())
{
    GEN_SCOPED_PROFILE_BIN bin("RTM_TDB_NETLIST_MGR", "RTM");
    m_use_ff_bypass_delta = ::cfg_is_on("rtm_use_ff_bypass_delta", true);
    // May be null outside early retiming; the preparation asserts that it is set by the time it
    // runs.
    m_tdb_netlist = TDB_MANAGER::get()->get_tdb_netlist();

    RTM_ASSERT(m_drix_slot_mgr != nullptr && m_corner_mgr != nullptr);
    // The retiming-netlist converter below takes a reference to this one, so this one has to exist
    // first. It is also declared first in the class, which means it is destroyed last.
    m_tdb_converter = std::make_unique<RTM_TDB_DRIX_CONVERTER>(*m_drix_slot_mgr, *m_corner_mgr, m_is_in_early_rtm);
    if (m_rtm_netlist != nullptr)
        m_rtm_netlist_converter = std::make_unique<RTM_NETLIST_DRIX_CONVERTER>(*m_drix_slot_mgr, *m_tdb_converter,
                                                                               *m_corner_mgr, m_is_in_early_rtm);
    // The member already holds this pointer; the call is there to hand the same netlist to the
    // unified view.
    set_tdb_netlist(m_tdb_netlist);

    if (m_is_in_early_rtm) {
        RTM_ASSERT(::tdc_get_accessories()->get_tdb_netlist() == m_tdb_netlist);
        if (RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) {
            // The early-retiming data is a process-wide object that must have been created before
            // this manager. The manager keeps a plain pointer and does not own it.
            m_er_data = RTM_EARLY_RETIME::m_singleton;
            RTM_ASSERT(m_er_data);
            m_er_data->cache_avg_clock_delays(m_flow_state->corner_mgr(), m_atom_netlist, m_tdb_netlist);
        } else {
            // Runs the same pair of steps as a rebuild, but with no expansion or constraint
            // reading between them. Passing false skips the steps that react to an update.
            pre_initial_netlist_work();
            post_initial_netlist_work_done(false);
        }
    }

    // Both options have to be on; otherwise the cache stays empty.
    if (RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING.m_value && RTM_CFG::RTM_ENABLE_SPECIAL_QFBK_HANDLING_FOR_T10.m_value)
        populate_qfbk_iterm_cache();
}

// Defined here because the header just forward-declares the two converters, and their unique_ptr
// members need the complete types for deletion.
RTM_TDB_NETLIST_MGR::~RTM_TDB_NETLIST_MGR() = default;

void RTM_TDB_NETLIST_MGR::set_tdb_netlist(TDB_NETLIST* netlist)
{
    m_tdb_netlist = netlist;
    // The unified view holds its own netlist pointer, so replacing the netlist has to go through
    // this method or the view would go on using the old one.
    if (m_rnl_netlist != nullptr) m_rnl_netlist->set_tdb_netlist(netlist);
}

bool RTM_TDB_NETLIST_MGR::timing_db_reads_allowed() { return s_rtm_timing_db_reads_allowed; }

void RTM_TDB_NETLIST_MGR::write_tdb_netlist(bool keep_disk_copy)
{
    GEN_SCOPED_PROFILE_BIN bin("write_tdb_netlist", "RTM");
    if (keep_disk_copy || m_is_in_early_rtm) return;
    // A later rebuild outside early retiming stops at its assertion on this flag instead of
    // loading an already retimed netlist as if it were the original.
    s_rtm_timing_db_reads_allowed = false;
    TDB_MANAGER::get()->write_tdb_netlist_to_disk();
}

// Being static, this overload has no run mode to look at, so unlike the member version it also
// writes in early retiming.
void RTM_TDB_NETLIST_MGR::write_tdb_netlist(const TDB_NETLIST*, CMP_FACADE*, bool keep_disk_copy)
{
    if (keep_disk_copy) return;
    s_rtm_timing_db_reads_allowed = false;
    TDB_MANAGER::get()->write_tdb_netlist_to_disk();
}

// Output-side values are stored as they are. On the input side the two minimum values are
// converted to the host's hold form, and for a crossed edge the rise pair trades places with the
// fall pair. For example, a value with max_rise 100 and max_fall 120 reaches a crossed edge as
// rise 120 and fall 100.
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

// The corner list comes in as a parameter because the method is static, so a caller with its own
// corner manager can use it without a netlist manager. Index i of the value matches position i of
// that list.
void RTM_TDB_NETLIST_MGR::load_mc_micro_delays(const TDB_EDGE* edge, bool is_input, MC_MICRO_DELAYS& value,
                                               const RTM_CORNER_MGR* corners, const TDB_NETLIST*)
{
    const std::vector<TDB_CORNER*>& list = corners->get_corners();
    for (unsigned long i = 0; i < list.size(); ++i) {
        MICRO_DELAYS& d = value[i];
        edge->get_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, list[i]);
        // Output-side delays are final as read; the rest of the loop body concerns register
        // inputs.
        if (!is_input) continue;
        // The swap brings rise and fall back to the value's own order before the signs are
        // changed. Both minima are negated alike, so the two steps do not depend on each other's
        // order.
        if (l_is_crossed(edge)) {
            std::swap(d.max_rise, d.max_fall);
            std::swap(d.min_rise, d.min_fall);
        }
        d.min_rise = l_negate(d.min_rise);
        d.min_fall = l_negate(d.min_fall);
    }
}

// Call this before the netlist is replaced or expanded: the converters keep nodes of the netlist
// they last saw, and those would be out of date afterwards.
void RTM_TDB_NETLIST_MGR::pre_initial_netlist_work()
{
    GEN_SCOPED_PROFILE_BIN bin("pre_initial_netlist_work", "RTM");
    m_tdb_converter->tdb_netlist_rebuilt(m_cmp_facade);
    if (m_rtm_netlist_converter != nullptr) m_rtm_netlist_converter->rtm_netlist_rebuilt();

    // Can be null, in which case there are no broken long paths to protect.
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    // Pipeline registers the Skyhop loop added live only in the converted
    // netlist; a rebuild from scratch would drop them.
    if (m_flow_state->is_skyhop_flow() && RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value &&
        graph != nullptr && graph->get_broken_long_path_info().count_paths() != 0)
        MSG_INTERNAL_ERROR::report("Cannot do a rebuild from scratch once SH has broken long paths", "RTM", __FILE__,
                                   __LINE__);
    m_flow_state->set_force_full_timing_analysis(true);
}

// The numbered steps depend on each other. Original delays are taken before the transformation
// rewires registers, while slot data, clock map and keeper records are filled after it so that
// they describe the reshaped netlist.
void RTM_TDB_NETLIST_MGR::post_initial_netlist_work_done(bool after_update)
{
    GEN_SCOPED_PROFILE_BIN bin("post_initial_netlist_work_done", "RTM");
    RTM_ASSERT(m_tdb_netlist != nullptr);
    // 2.
    if (m_rtm_netlist != nullptr && after_update &&
        (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value || RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE.m_value))
        m_rtm_netlist->handle_added_edges();
    // 3.
    if (RTM_CFG::RTM_DUMP_REBUILD_FROM_SCRATCH_NETLIST.m_value) dump_tdb_netlist("tdb_netlist_from_scratch");
    // 4. Skyhop relaxed atoms lose their internal delays.
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    if (after_update && RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value && m_flow_state->is_skyhop_flow() &&
        graph != nullptr) {
        for (const CDB_ATOM_NODE* atom : graph->get_relaxed_atoms())
            rtm_remove_delays_and_update_tmin_in_atom(m_tdb_netlist, m_corner_mgr, atom);
    }
    // 5.
    const auto& types = m_corner_mgr->get_sta_analysis_types();
    // Sets the host analysis to the corner manager's models and analysis types, copied here into
    // the vector type that the call takes.
    sta_set_corners_for_analysis(m_corner_mgr->model_list_for_sta(3),
                                 std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>(types.begin(), types.end()));
    // 6.
    m_original_ff_delays.clear();
    // Both stores are keyed by edge id and keep the first value saved for an id. Without the
    // clearing, a value from the previous netlist would win over the new edge that has the same
    // id.
    m_original_bypassed_ff_delays.clear();
    // 7.-8.
    if (RTM_CFG::RTM_ADJUST_INCOMING_DRIX_DELAYS.m_value) {
        // The adjustment moves delay onto the registers' output edges, so it has to precede the
        // saving below; otherwise the saved tco values would lack it. The host netlist is adjusted
        // just when routing elements are expanded into it.
        if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) adjust_incoming_drix_delays(m_tdb_netlist);
        if (m_rtm_netlist != nullptr) adjust_incoming_drix_delays(m_rtm_netlist);
    }
    // Has to come before the transformation, which strips bypassed flip-flops of data inputs and
    // fan-out and moves setup and hold at carry sites.
    save_all_original_ff_delays();
    // 9.
    m_drix_slot_mgr->reset_slot_info();
    // 10.-12.
    transform_netlist_for_retimer();
    if (RTM_CFG::RTM_DUMP_REBUILD_FROM_SCRATCH_NETLIST.m_value)
        dump_tdb_netlist("tdb_netlist_from_scratch_after_transform");
    // A run state built with its netlist parts only has no report.
    if (m_flow_state->report_available()) m_flow_state->report()->initialize();
    // 13.
    m_drix_slot_mgr->initialize_rtm_drix_slot_info(m_tdb_netlist, *m_flow_state->node_capacity(), m_atom_netlist);
    // 14.
    if (RTM_NEAREST_CLOCK_MAP* clock_map = m_flow_state->clock_map()) {
        // Scans after the transformation because that step can add cloned clock nodes and remove
        // clock edges.
        clock_map->scan();
        if (RTM_CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value && graph != nullptr) clock_map->pre_cache_slot_maps();
    }
    // 15.
    if (m_is_in_early_rtm && RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) {
        RTM_ASSERT(m_er_data != nullptr);
        // Needs the slot data filled in step 13, so it cannot move ahead of that.
        m_er_data->register_tdb_nodes_with_drix_gids(m_tdb_netlist, *m_flow_state->node_capacity(), *m_drix_slot_mgr);
    }
    // 16.
    save_all_keeper_node_info();
    // 17.
    if (after_update) netlist_updated();
}

// Works on the netlist that is already in place: nothing is reloaded and no constraints are read.
// The order is pre-work, expansion, host analysis, post-work.
void RTM_TDB_NETLIST_MGR::update_netlist_with_res()
{
    const RTM_PAUSED_BIN_SCOPE paused(m_flow_state->perf(), "update_netlist_with_res");
    RTM_DBG::msg("update_netlist_with_res");
    pre_initial_netlist_work();
    // Early retiming keeps the timing models and route data loaded.
    if (!m_is_in_early_rtm) unload_stuff_to_reduce_retimer_peak_memory();
    update_netlist_with_res_helper();
    // Skipped when the elements went into the retiming netlist alone, unless an option asks for
    // the analysis regardless.
    if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value || RTM_CFG::RTM_NETLIST_ALWAYS_DO_STA_UPDATE.m_value ||
        m_rtm_netlist == nullptr) {
        // Incremental by default here, while the rebuild path passes true for a full update.
        const bool full = ::cfg_is_on("rtm_sta_full_update", false);
        // The scope covers the analysis update that follows and ends with this block, before the
        // post-work starts.
        const RTM_OBSERVER_SCOPE observers(m_rtm_netlist);
        sta_update_tdb_netlist_after_read_sdc(full, 0, false);
    }
    post_initial_netlist_work_done(true);
}

void RTM_TDB_NETLIST_MGR::update_netlist_with_res_helper()
{
    GEN_SCOPED_PROFILE_BIN bin("update_netlist_with_res_helper", "RTM");
    const RTM_DT_GLOBAL_NET_HELPER global_nets(m_atom_netlist);
    const RTM_DT_GLOBAL_NET_HELPER::OTERM_SET* drivers = &global_nets.get_global_net_drivers();
    // The expansion must work on the host's current netlist; a pointer left from before a host
    // rebuild stops here.
    RTM_ASSERT(m_tdb_netlist != nullptr && m_tdb_netlist == TDB_MANAGER::get()->get_tdb_netlist());
    // With a retiming netlist and the host expansion off, this is the sole expansion. With the
    // option on, both netlists get the elements, and without a retiming netlist just the host's
    // does, so at least one is expanded in every case.
    if (m_rtm_netlist != nullptr)
        RTM_NETLIST_DRIX_UTILS::update_netlist_with_res(
            m_rtm_netlist, m_tdb_netlist, m_cmp_facade, m_is_in_early_rtm, drivers,
            m_er_data != nullptr ? m_er_data->get_dedicated_iterms()
                                 : rtm_netlist_drix_utils_dedicated_iterms_empty_set);
    if (m_rtm_netlist == nullptr || RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
        RTM_TDB_DRIX_UTILS::update_netlist_with_res(m_tdb_netlist, m_cmp_facade, m_is_in_early_rtm, drivers,
                                                    m_er_data != nullptr ? m_er_data->get_dedicated_iterms()
                                                                         : dedicated_iterms_empty_set);
}

// Works in this order: reset the timing structures, fetch or build the original netlist, set up
// the analysis again, apply constraints and routing elements, then run the preparation. Nodes and
// edges obtained before the call belong to the old netlist and must not be kept.
void RTM_TDB_NETLIST_MGR::rebuild_tdb_netlist(bool add_res, bool rebuild_after_reload)
{
    const RTM_PAUSED_BIN_SCOPE paused(m_flow_state->perf(), "rebuild_tdb_netlist");
    RTM_DBG::msg("rebuild_tdb_netlist");
    // 2.
    if (m_is_in_early_rtm && !RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) add_res = false;
    // The mode asked of a fresh build, and also the one the final netlist is checked against
    // below. A reloaded copy therefore has to have been built under the same setting.
    const bool retimer_mode = RTM_CFG::RTM_ENABLE_LAB_DRIX_NODES.m_value && !m_is_in_early_rtm;
    // 3.
    RTM_UNLOAD* unload = m_flow_state->rtm_unload();
    RTM_ASSERT(unload != nullptr);
    // Route data may have been unloaded to save memory, so it is brought back for the whole
    // rebuild and given up again in the last step.
    unload->reload_dygr_if_necessary();
    // 4.
    TDB_MANAGER* tdb_mgr = TDB_MANAGER::get();
    RTM_ASSERT(m_tdb_netlist == nullptr || m_tdb_netlist == tdb_mgr->get_tdb_netlist());
    // Pending conversion records describe the netlist that is about to be replaced, so they have
    // to be applied or dropped first.
    RTM_ASSERT(get_convert_info().size() == 0);
    // 5.
    pre_initial_netlist_work();
    // 6.
    const bool was_incremental = m_flow_state->is_sta_incremental_mode();
    // Incremental analysis is off while the netlist is replaced, since there is no earlier result
    // to build on. The mode is restored just before the preparation.
    if (was_incremental) m_flow_state->set_sta_incremental_mode(false);
    // 7.
    bool accessories_active = false;
    // When the accessories hold the netlist, its timing structures are reset through them and set
    // up again in step 12. Otherwise the host deletes its structures directly and step 12 is
    // skipped.
    if (TDC_ACCESSORIES* tdc = ::tdc_get_accessories(); tdc != nullptr && tdc->get_tdb_netlist() != nullptr) {
        RTM_ASSERT(tdc->get_tdb_netlist() == m_tdb_netlist);
        tdc = ::tdc_get_accessories();
        RTM_ASSERT(tdc);
        tdc->reset_timing_structures();
        accessories_active = true;
    } else {
        sta_delete_timing_structures();
    }
    // 8. Reload the original netlist.
    bool base_rebuild = true;
    if (!m_is_in_early_rtm) {
        RTM_DBG::msg("Reloading original netlist from disk");
        RTM_ASSERT(s_rtm_timing_db_reads_allowed);
        tdb_mgr->read_tdb_netlist_from_disk(true);
        // If the reload yields no netlist, base_rebuild stays true and the netlist is built anew.
        // If it succeeds, the caller's rebuild_after_reload decides. In early retiming nothing is
        // reloaded, so the build takes place every time.
        if (tdb_mgr->get_tdb_netlist() != nullptr) {
            // The corner manager is set up again for the netlist just loaded, and once more below
            // if a build replaces that one too.
            m_corner_mgr->init();
            base_rebuild = rebuild_after_reload;
        }
    }
    // 9. Build it anew from the atom netlist.
    if (base_rebuild) {
        RTM_DBG::msg("Doing base netlist rebuild");
        // The port map data is loaded for the forced build alone and released right after it.
        unload->reload_u2b2_port_map_db_if_necessary();
        rtm_force_dat(m_cmp_facade,
                      m_is_in_early_rtm ? PTI_DELAY_ANNOTATOR::INVOKE_MODE_FULL
                                        : PTI_DELAY_ANNOTATOR::INVOKE_MODE_LOAD_CORNER,
                      retimer_mode, false, nullptr);
        unload->unload_u2b2_port_map_db_if_necessary();
        m_corner_mgr->init();
        // The copy on disk is an original again: reloads stay allowed.
        tdb_mgr->write_tdb_netlist_to_disk();
        if (!m_is_in_early_rtm) unload_stuff_to_reduce_retimer_peak_memory();
    }
    // 10.
    set_tdb_netlist(tdb_mgr->get_tdb_netlist());
    RTM_ASSERT(m_tdb_netlist != nullptr);
    // Catches a disk copy whose mode differs from the current options, before any analysis is set
    // up on it.
    RTM_ASSERT(m_tdb_netlist->in_retimer_mode() == retimer_mode);
    // 11.
    sta_initialize_after_tdb_build(m_cmp_facade, m_atom_netlist);
    // 12.
    if (accessories_active) {
        TDC_ACCESSORIES* tdc = ::tdc_get_accessories();
        RTM_ASSERT(tdc);
        TDC_ACCESSORIES_SETTINGS settings;
        settings.m_first = 1000;
        settings.m_flag = false;
        // Fills each entry with the same marker bit pattern that the delay storage above treats as
        // having no value.
        for (int& v : settings.m_values) v = static_cast<int>(0x80000001u);
        tdc->reinitialize_timing_structures(m_cmp_facade, m_atom_netlist, settings, 0, true);
    }
    // 13.
    sdc_and_res(add_res);
    // 14.
    if (was_incremental) m_flow_state->set_sta_incremental_mode(true);
    // 15.
    post_initial_netlist_work_done(true);
    // 16.
    unload->unload_dygr_if_necessary();
}

// Reads the SDC after every routing-element node that goes into the timing
// netlist exists: with the timing-netlist expansion (or without a retiming
// netlist) the expansion comes first; otherwise the SDC is read before the
// retiming netlist is re-initialised and expanded.
void RTM_TDB_NETLIST_MGR::sdc_and_res(bool add_res)
{
    auto expand = [&] {
        // Happens even when no elements are added, because the retiming netlist has to be derived
        // again from the new host netlist.
        if (m_rtm_netlist != nullptr) m_rtm_netlist->initialize(m_tdb_netlist);
        if (add_res) {
            RTM_DBG::msg("Adding REs to netlist");
            update_netlist_with_res_helper();
        }
    };
    auto read_sdc = [&] {
        // The constraint command takes its data from the host's analysis state, so the chip
        // database has to be registered there before the command runs.
        sta_get_db_mgr()->set_db_entry(m_flow_state->chip_db());
        // A run state made without an interpreter uses the host's.
        Tcl_Interp* interp = m_interp != nullptr ? m_interp : ztcl_get_interpreter();
        RTM_ASSERT(interp != nullptr);
        // A length of -1 lets Tcl measure the string itself. Global evaluation makes the command
        // independent of whichever Tcl procedure happens to be active.
        const int tcl_result = Tcl_EvalEx(interp, "read_sdc", -1, TCL_EVAL_GLOBAL);
        RTM_ASSERT(tcl_result == TCL_OK);
    };
    if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value || m_rtm_netlist == nullptr) {
        expand();
        read_sdc();
        // In this branch the retiming netlist already exists while the analysis updates the host
        // netlist, hence the observer scope. The other branch initialises the retiming netlist
        // after the update and so has no scope.
        const RTM_OBSERVER_SCOPE observers(m_rtm_netlist);
        sta_update_tdb_netlist_after_read_sdc(true, 0, false);
    } else {
        read_sdc();
        sta_update_tdb_netlist_after_read_sdc(true, 0, false);
        expand();
    }
}

void RTM_TDB_NETLIST_MGR::netlist_updated()
{
    GEN_SCOPED_PROFILE_BIN bin("netlist_updated", "RTM");
    // The skip object is optional in the flow state; when present it is told before the dumps and
    // the comparison run.
    if (RTM_SKIP* skip = m_flow_state->skip()) skip->netlist_was_updated();
    if (m_rtm_netlist != nullptr) {
        if (RTM_CFG::RTM_NETLIST_DUMP_GRAPHS.m_value) dump_tdb_netlist("netlist.test");
        if (RTM_CFG::RTM_NETLIST_TEST_COMPARE.m_value) m_rtm_netlist->compare_to_tdb();
    }
    // Runs on every notice, with or without a retiming netlist, once the edits are complete.
    m_tdb_netlist->shrink_to_fit();
}

// Slots known to the delay model are answered from the model; other nodes from their edges. The
// two sources are not mixed for one node.
int RTM_TDB_NETLIST_MGR::get_drix_tco_or_tsu(RNL_NODE_P node, bool is_tco, unsigned long corner) const
{
    RTM_ASSERT(m_flow_state != nullptr);
    const RNL_NETLIST* view = m_flow_state->rnl_netlist();
    RTM_ASSERT(view != nullptr && node);
    // A retiming node may have no host node behind it. That is fine as long as it has a
    // routing-element gid, because the model branch then answers; otherwise the check further down
    // reports an internal error.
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
        // The edge may since have been changed by the transformation or a conversion, so the saved
        // original takes precedence over what the edge holds now.
        const auto saved = m_original_ff_delays.find(e->get_id());
        if (saved != m_original_ff_delays.end()) {
            const MICRO_DELAYS& d = saved->second[corner];
            max_rise = d.max_rise;
            max_fall = d.max_fall;
        } else {
            int min_rise, min_fall;
            e->get_4_delays(max_rise, min_rise, max_fall, min_fall, at);
        }
        // The first valid value is taken whatever its sign, so -40 and -15 give -15 and not 0.
        // Maxima of 120 and invalid on one edge with 95 and 130 on another give 130.
        for (int v : {max_rise, max_fall})
            if (v != MC_MICRO_DELAYS::INVALID_DELAY && (result == MC_MICRO_DELAYS::INVALID_DELAY || v > result))
                result = v;
    };
    if (is_tco) {
        // Edges without a node at the far end are passed over, here and in the input-side loop.
        for (TDB_EDGE_ITER it = tdb_node->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
            if (*it != nullptr && (*it)->get_dst_node(m_tdb_netlist) != nullptr) take(*it);
    } else {
        for (TDB_EDGE_ITER it = tdb_node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it)
            if (*it != nullptr && (*it)->get_src_node(m_tdb_netlist) != nullptr) take(*it);
    }
    return result == MC_MICRO_DELAYS::INVALID_DELAY ? 0 : result;
}

// ---------------------------------------------------------------------------
// Primitive edits
// ---------------------------------------------------------------------------

void RTM_TDB_NETLIST_MGR::mirror_node(const TDB_NODE* tdb_node)
{
    // The mirror gets no routing-element gid here: the node is known to the retiming netlist by
    // its host node alone.
    if (m_rtm_netlist != nullptr) m_rtm_netlist->create_node(tdb_node, nullptr, DEV_ILLEGAL_GLOBAL_ID);
}

void RTM_TDB_NETLIST_MGR::mirror_edge(const TDB_EDGE* tdb_edge)
{
    if (m_rtm_netlist != nullptr) m_rtm_netlist->create_edge(tdb_edge);
}

TDB_NODE* RTM_TDB_NETLIST_MGR::create_tdb_node(CDB_ATOM_NODE* atom, const std::string& name)
{
    TDB_NODE* tdb_node = RTM_TDB_DRIX_UTILS::create_non_reg_buried_node(atom, name, m_tdb_netlist, false);
    RTM_ASSERT(tdb_node != nullptr);
    mirror_node(tdb_node);
    return tdb_node;
}

TDB_NODE* RTM_TDB_NETLIST_MGR::create_reg_node(CDB_ATOM_NODE* atom, const std::string& name)
{
    TDB_NODE* tdb_node = RTM_TDB_DRIX_UTILS::create_reg_node(atom, name, m_tdb_netlist, true);
    RTM_ASSERT(tdb_node != nullptr);
    mirror_node(tdb_node);
    return tdb_node;
}

TDB_EDGE* RTM_TDB_NETLIST_MGR::create_edge(TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE)
{
    TDB_EDGE* tdb_edge = m_tdb_netlist->create_edge_internal(src, dst, TDB_EDGE_FANIN_TYPE_SYNCH, -1);
    RTM_ASSERT(tdb_edge != nullptr);
    mirror_edge(tdb_edge);
    return tdb_edge;
}

TDB_EDGE* RTM_TDB_NETLIST_MGR::add_fixed_delay_edge(TDB_NODE* src, TDB_NODE* dst, int delay)
{
    const TDB_EDGE_FANIN_TYPE type = dst->is_reg() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
    TDB_EDGE* tdb_edge = m_tdb_netlist->create_edge_internal(src, dst, type, -1);
    RTM_ASSERT(tdb_edge != nullptr);
    // The delays are set before the mirror is made, so the mirror is created from a finished edge.
    rtm_set_fixed_edge_delay_all_corners(tdb_edge, delay, m_corner_mgr);
    mirror_edge(tdb_edge);
    return tdb_edge;
}

TDB_EDGE* RTM_TDB_NETLIST_MGR::clone_tdb_edge(TDB_EDGE* edge, TDB_NODE* src, TDB_NODE* dst)
{
    TDB_EDGE* clone = edge->clone(m_tdb_netlist, src, dst, TDB_EDGE_FANIN_TYPE_ANY);
    RTM_ASSERT(clone != nullptr);
    mirror_edge(clone);
    return clone;
}

// The old path is source clock, clock node, register. The copy is source clock, new clock node,
// dst, with both edges cloned so that they keep the original delays. The register must have a
// clock edge, and its clock node exactly one fan-in; anything else fails an assertion.
TDB_NODE* RTM_TDB_NETLIST_MGR::clone_clock_node(CDB_ATOM_NODE* atom, TDB_NODE* old_reg_node, TDB_NODE* dst)
{
    RTM_ASSERT(old_reg_node->is_reg());
    const DRIX::UTIL& util = m_drix_slot_mgr->drix_util();
    const TDB_EDGE* old_clk_edge = RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(old_reg_node, m_tdb_netlist, util);
    RTM_ASSERT(old_clk_edge != nullptr);
    TDB_NODE* old_clk_node = old_clk_edge->get_src_node(m_tdb_netlist);
    RTM_ASSERT(old_clk_node != nullptr);
    const TDB_EDGE* old_clk_edge_fanin =
        RTM_NEAREST_CLOCK_MAP::get_first_fanin_edge_if_has_exactly_one_fanin(old_clk_node, util);
    RTM_ASSERT(old_clk_edge_fanin != nullptr);
    TDB_NODE* source_clock = old_clk_edge_fanin->get_src_node(m_tdb_netlist);
    RTM_ASSERT(source_clock != nullptr);
    // Read from the old clock node before the copy is built, because the new node has no hop of
    // its own until the override at the end.
    const int re_hop_id = RTM_NEAREST_CLOCK_MAP::clock_tdb_node_to_clock_re_hop_id(m_tdb_netlist, old_clk_node);
    RTM_ASSERT(re_hop_id != KGL::INVALID_ID);

    TDB_NODE* new_clk_node = create_tdb_node(atom, std::string("ce_loop") + ".clk");
    RTM_ASSERT(new_clk_node != nullptr);
    TDB_EDGE* new_clk_edge = old_clk_edge->clone(m_tdb_netlist, new_clk_node, dst, TDB_EDGE_FANIN_TYPE_ANY);
    RTM_ASSERT(new_clk_edge != nullptr);
    mirror_edge(new_clk_edge);
    TDB_EDGE* new_clk_edge_fanin =
        old_clk_edge_fanin->clone(m_tdb_netlist, source_clock, new_clk_node, TDB_EDGE_FANIN_TYPE_ANY);
    RTM_ASSERT(new_clk_edge_fanin != nullptr);
    mirror_edge(new_clk_edge_fanin);
    // The cloned edge has to exist before it can be tied to the hop, so this is the last step.
    m_tdb_netlist->override_re_hop_for_ic_edge(new_clk_edge_fanin, re_hop_id);
    return new_clk_node;
}

// The host edge moves first, then its mirror is taken out of the old source's list, given the new
// source id and added to the new list. Changing the id before the removal would lose track of
// which list still holds the edge.
void RTM_TDB_NETLIST_MGR::swap_src_node(TDB_EDGE* edge, TDB_NODE* new_src)
{
    edge->swap_src_node(m_tdb_netlist, new_src);
    if (m_rtm_netlist == nullptr) return;
    RTM_EDGE* rtm_edge = m_rtm_netlist->rtm_edge_from_tdb_edge(edge);
    RTM_ASSERT(rtm_edge);
    if (rtm_edge->get_src_id() != -1)
        if (RTM_NODE* old_src = m_rtm_netlist->find_node(rtm_edge->get_src_id()))
            old_src->fanout_edges().remove_edge(m_rtm_netlist, rtm_edge);
    RTM_NODE* rtm_src = m_rtm_netlist->rtm_node_from_tdb_node(new_src);
    // An id of -1 means detached. If the new source has no retiming node, the mirror edge stays
    // that way on its source side.
    rtm_edge->set_src_node_id(-1);
    if (rtm_src != nullptr) rtm_edge->set_src_node_id(rtm_src->get_id());
    if (rtm_src != nullptr) rtm_src->fanout_edges().add_edge(m_rtm_netlist, rtm_edge);
}

// The counterpart of the source swap for the fan-in side. The host edge has already been moved by
// the caller; just the retiming netlist changes here.
void RTM_TDB_NETLIST_MGR::mirror_swap_dst(const TDB_EDGE* edge, TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type)
{
    if (m_rtm_netlist == nullptr) return;
    RTM_EDGE* rtm_edge = m_rtm_netlist->rtm_edge_from_tdb_edge(edge);
    RTM_ASSERT(rtm_edge);
    if (rtm_edge->get_dst_id() != -1)
        if (RTM_NODE* old_dst = m_rtm_netlist->find_node(rtm_edge->get_dst_id()))
            old_dst->fanin_edges().remove_edge(m_rtm_netlist, rtm_edge);
    RTM_NODE* rtm_dst = m_rtm_netlist->rtm_node_from_tdb_node(new_dst);
    rtm_edge->set_dst_node_id(-1);
    if (rtm_dst != nullptr) rtm_edge->set_dst_node_id(rtm_dst->get_id());
    // Set before the edge joins the new node's fan-in list, so the list receives it with its final
    // type.
    rtm_edge->set_fanin_type(type);
    if (rtm_dst != nullptr) rtm_dst->fanin_edges().add_edge(m_rtm_netlist, rtm_edge);
}

void RTM_TDB_NETLIST_MGR::swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type)
{
    edge->swap_dst_node(m_tdb_netlist, new_dst, type);
    mirror_swap_dst(edge, new_dst, type);
}

void RTM_TDB_NETLIST_MGR::insert_before(TDB_NODE* new_node, TDB_NODE* node)
{
    // The edges are collected first because each swap changes the very list that the iterator
    // walks.
    std::vector<TDB_EDGE*> synch_edges;
    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it)
        if (*it != nullptr) synch_edges.push_back(*it);
    for (TDB_EDGE* edge : synch_edges) swap_dst_node(edge, new_node, edge->get_fanin_type());
    // Added after the moves on purpose. For a register node this edge is itself synchronous, so if
    // it had been collected with the others it would have been redirected to new_node and become a
    // loop.
    add_fixed_delay_edge(new_node, node, 0);
}

void RTM_TDB_NETLIST_MGR::delete_edge(TDB_EDGE* edge)
{
    // The mirror goes first, unlike in the other edits, because it is looked up through the host
    // edge, which must still exist at that point. An edge without a mirror is simply deleted from
    // the host netlist.
    if (m_rtm_netlist != nullptr)
        if (RTM_EDGE* rtm_edge = m_rtm_netlist->rtm_edge_from_tdb_edge(edge)) m_rtm_netlist->delete_edge(rtm_edge);
    m_tdb_netlist->delete_edge(edge);
}

// ---------------------------------------------------------------------------
// Delay storage of retiming edges
// ---------------------------------------------------------------------------

void RTM_TDB_NETLIST_MGR::store_mc_micro_delays(RTM_EDGE* edge, bool is_input, const MC_MICRO_DELAYS& value) const
{
    check_rtm_edge_side(is_input);
    RTM_ASSERT(m_rtm_netlist != nullptr);
    // Such an edge takes its delays from the host edge, so a separate record would be a second
    // copy that could drift apart.
    if (edge->is_tdb_backed() && edge->get_tdb_edge(m_rtm_netlist->get_tdb_netlist()) != nullptr) return;
    if (m_rtm_netlist->get_internal_delays(edge->get_id()) == nullptr)
        m_rtm_netlist->allocate_internal_delays(edge->get_id());
    const unsigned long num_corners = m_corner_mgr->get_corners().size();
    for (unsigned long i = 0; i < num_corners; ++i) {
        const MICRO_DELAYS& d = value[i];
        // No hold conversion and no rise/fall crossing here: both belong to the input side, which
        // the check at the top has already turned away. Corners are addressed by index, not by
        // corner object.
        edge->set_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, i, m_rtm_netlist);
    }
}

void RTM_TDB_NETLIST_MGR::load_mc_micro_delays(const RTM_EDGE* edge, bool is_input, MC_MICRO_DELAYS& value,
                                               const RTM_CORNER_MGR* corners, const RTM_NETLIST* netlist)
{
    // Rejects input-side loads just as the store does, so a retiming edge cannot hand out a value
    // in the host's hold form.
    check_rtm_edge_side(is_input);
    const unsigned long num_corners = corners->get_corners().size();
    for (unsigned long i = 0; i < num_corners; ++i) {
        MICRO_DELAYS& d = value[i];
        edge->get_4_delays(d.max_rise, d.min_rise, d.max_fall, d.min_fall, i, netlist);
    }
}
