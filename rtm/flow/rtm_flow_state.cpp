/*
 * Holds the state of one retiming run and builds it from the host's atom netlist and timing
 * netlist. The build in initialize first drops what an earlier build left, then goes from
 * settings, corners and slots through timing analysis to the dual graph, the constraint graph and
 * the resolution. Each step hands raw pointers or references to objects made before it, so the
 * steps can't be reordered freely, and teardown works against that order. The remaining methods
 * guard access to optional components, keep solver data between iterations, derive slack targets
 * and compare fmax reports.
 */
#include "rtm/flow/rtm_flow_state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/amm/amm.h"
#include "host/amm/amm_atom_mod_utility.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/fstr/fstr.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "host/sta/sta.h"
#include "host/sta/tdc_accessories.h"
#include "host/ztcl/ztcl.h"
#include "rtm/clock/rtm_clock_legality_check.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/hold/rtm_dynamic_hold.h"
#include "rtm/hold/rtm_hold.h"
#include "rtm/hold/rtm_hold_fix_cost_est.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "rtm/delay/rtm_tdb_atom_mismatch.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

// Static, so it is shared by all instances of the state and is not touched by a rebuild.
bool RTM_FLOW_STATE::m_is_multi_threaded = false;

namespace {

using CFG = RTM_CFG;

constexpr int l_family_vk = 0x1C;
constexpr int l_family_ht = 0x30;

char l_yn(bool on) { return on ? 'Y' : 'N'; }

// An fmax text of the report read as a finite number of MHz ("%.2f MHz");
// false for "INF", "N/A" and anything else without a leading finite number.
bool l_parse_fmax(const std::string& text, double& mhz)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod stops at the first character that is not part of a number, so "312.50 MHz" gives
    // 312.5 and the unit is ignored. "INF" does parse, as infinity, which is why the isfinite test
    // is needed; "N/A" converts nothing and leaves end at begin. On false, mhz keeps the caller's
    // value.
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value)) return false;
    mhz = value;
    return true;
}

// A component the run needs at this point is not part of the engine yet.
// A step before the first netlist build whose component is not part of the
// engine yet: left out, and said so in the debug log.

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

RTM_FLOW_STATE::RTM_FLOW_STATE(CDB_ATOM_NETLIST* atom_netlist, CMP_FACADE* facade, Tcl_Interp* interp, RTM_PERF* perf)
    : m_interp(interp),
      m_facade(facade),
      m_atom_netlist(atom_netlist),
      m_perf(perf)
{
    // The family comes from the host's current device, not from a constructor argument, so a
    // device must be selected before a state is constructed, even through the default constructor.
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) MSG_INTERNAL_ERROR::report("device", "RTM", __FILE__, __LINE__);
    const int family = device->get_basic_info()->get_family_enum();
    m_is_vk = family == l_family_vk;
    m_is_ht = family == l_family_ht;
    // The two flags must differ: a device of neither family leaves both false and fails here.
    // Later code can therefore test one flag and infer the other, as the delay model does when it
    // is given only is_vk().
    RTM_ASSERT(m_is_vk != m_is_ht);
}

// The delegated constructor still looks up the device. With a null facade, initialize can't get
// past initialize_device_handles, which asserts that it obtained a compilation entry from the
// facade.
RTM_FLOW_STATE::RTM_FLOW_STATE() : RTM_FLOW_STATE(nullptr, nullptr, nullptr, nullptr) {}

RTM_FLOW_STATE::~RTM_FLOW_STATE()
{
    // The report frees this run's own host reports while the facade is known.
    if (m_report != nullptr) m_report->sanitize_reports();
    // The atom manager reads the run flags and the slots.
    m_atom_mgr.reset();
    // The resolution reads the constraint graph.
    m_resolution.reset();
    m_constraint_graph.reset();
    // The utility is either borrowed from the run context or obtained by
    // setup_amm_atom_mod_manager, and only the second kind is deleted here. It outlives the atom
    // manager and the resolution, which were reset above.
    if (m_owns_amu) delete m_amu;
    m_amu = nullptr;
    m_owns_amu = false;
    // Host objects: dropped, never released here.
    m_facade = nullptr;
    m_atom_netlist = nullptr;
    m_interp = nullptr;
    // Every other member goes in reverse declaration order.
}

// Returns the state to the point before a build, apart from the atom manager and the run flags. A
// component added to the build needs a line here too, placed ahead of the objects it points to;
// otherwise it would hold pointers into freed objects during the next build.
void RTM_FLOW_STATE::release_previous_build()
{
    // The previous build's components refer to one another (the skip rules
    // to the slots, the resolution to the constraint graph): they go together,
    // in reverse declaration order, before anything is rebuilt. The atom
    // manager stays until step 62 has made its successor.
    m_solver.reset();
    m_solver_arcs.clear();
    m_flow_retiming_completed_once = false;
    m_used_last_iteration = KTL_BOOL_VECTOR();
    m_flow_retimer_solution = RTM_RETIMING_SOLUTION();
    // The sct indexes used in this file start at 0, so -1 matches none of them.
    m_solver_sct = -1;
    m_num_hold_violations_per_sct.clear();
    m_rdg_node_paths.clear();
    m_sct_slack_cap = RTM_SLACK_VEC();
    m_skipped_bad_scts.clear();
    m_skipped_bad_sct_threshold = 0;
    m_use_cost_scaling_fallback = false;
    m_rtm_stopped_early.clear();
    // The timer's incremental mode has to be switched off through set_sta_incremental_mode(false)
    // before a rebuild; this method does not end it by itself.
    RTM_ASSERT(!m_inc_mode_object);
    m_resolution.reset();
    m_timing_analysis.reset();
    m_hold_fix_cost_est.reset();
    m_static_hold.reset();
    m_nc_analyzer.reset();
    m_dynamic_hold.reset();
    m_constraint_graph.reset();
    m_scc.reset();
    m_ram_rw_latency_info.reset();
    m_dual_graph.reset();
    m_node_to_rdg_node_id.reset();
    m_vlat_info.reset();
    m_offset_map.reset();
    m_debug_cumulative_solution.reset();
    m_cumulative_solution.reset();
    m_dont_touch_mgr.reset();
    m_build_variable_latency.reset();
    m_skip.reset();
    m_synchronizer.reset();
    m_rbf_edge_info_mgr.reset();
    m_add_pipelining_mgr.reset();
    m_free_ff_map.reset();
    m_delay_model.reset();
    m_bport.reset();
    m_dygr.reset();
    m_report.reset();
    m_unload.reset();
    m_trivial_power_up_rdg_nodes.reset();
    m_power_up_map.reset();
    m_drix_slot_mgr.reset();
    m_corner_mgr.reset();
    m_rnl_netlist.reset();
    m_rtm_netlist.reset();
    m_tdb_netlist_mgr.reset();
    m_node_capacity.reset();
    m_ksf.reset();
    m_clock_legality_check.reset();
    m_clock_map.reset();
    // Released after the components above. Clearing the flag along with the pointer matters,
    // because the next build may borrow a utility from the run context, and a stale true would
    // make the destructor delete an object it doesn't own.
    if (m_owns_amu) delete m_amu;
    m_amu = nullptr;
    m_owns_amu = false;
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void RTM_FLOW_STATE::set_abs_slack_target()
{
    // Reads m_is_in_early_rtm and the CFG values, so it is called only after the run kind is set
    // and the options have been reloaded for this run. The two values assigned here are replaced
    // in both branches below.
    m_use_abs_slack_target = false;
    m_abs_slack_target = 0x7FFFFFFF;
    if (m_is_in_early_rtm) {
        m_use_abs_slack_target = CFG::RTM_USE_ABS_SLACK_TARGET_IN_EARLY_RETIMER.m_value;
        m_abs_slack_target = CFG::RTM_EARLY_RETIMER_ABS_SLACK_TARGET.m_value;
    } else {
        m_use_abs_slack_target = CFG::RTM_USE_ABS_SLACK_TARGET_IN_POST_FIT_RETIMER.m_value;
        m_abs_slack_target = CFG::RTM_POST_FIT_RETIMER_ABS_SLACK_TARGET.m_value;
    }
}

// Called near the end of initialize. When the build ends early after the startup netlist, this is
// not reached and both flags keep the values they had before.
void RTM_FLOW_STATE::set_flow_retimer_options()
{
    m_use_flow_retimer = false;
    m_minimize_register_area = false;
    if (m_is_in_early_rtm) {
        m_use_flow_retimer = CFG::RTM_USE_FLOW_RETIMER_IN_EARLY_RETIMER.m_value;
        m_minimize_register_area = CFG::RTM_MINIMIZE_REGISTER_AREA_IN_EARLY_RETIMER.m_value;
    } else {
        m_use_flow_retimer = CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER.m_value;
        m_minimize_register_area = CFG::RTM_MINIMIZE_REGISTER_AREA_IN_POST_FIT_RETIMER.m_value;
    }
}

// The mode lasts exactly as long as m_inc_mode_object exists. Calls must alternate between on and
// off: a second "on" without an "off" between them, or an "off" with no mode active, fails the
// assertion.
void RTM_FLOW_STATE::set_sta_incremental_mode(bool on)
{
    if (on) {
        RTM_ASSERT(!m_inc_mode_object);
        m_inc_mode_object = std::make_unique<STA_TIMER_ENGINE_INCREMENTAL_MODE>();
    } else {
        RTM_ASSERT(m_inc_mode_object);
        m_inc_mode_object.reset();
    }
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

TDB_NETLIST* RTM_FLOW_STATE::tdb_netlist() const
{
    // Null until the manager exists, which in a rebuild is the stretch from release_previous_build
    // to step 26. Callers in the build test for null where the netlist is optional.
    return m_tdb_netlist_mgr != nullptr ? m_tdb_netlist_mgr->tdb_netlist() : nullptr;
}

RTM_VLAT_INFO* RTM_FLOW_STATE::vlat_info() const
{
    RTM_ASSERT(vlat_info_available());
    return m_vlat_info.get();
}

// The static hold constraints are optional: step 61 leaves them out depending on settings and run
// kind. Ask static_hold_available() first, since this accessor asserts instead of returning null.
RTM_STATIC_HOLD* RTM_FLOW_STATE::static_hold() const
{
    RTM_ASSERT(static_hold_available());
    return m_static_hold.get();
}

// Valid from step 41 on, but step 77 drops the map again unless one of three settings keeps it, so
// code that runs after the build can't count on it.
NODE_TO_RDG_NODE_ID* RTM_FLOW_STATE::node_to_rdg_node_id() const
{
    RTM_ASSERT(node_to_rdg_node_id_available());
    return m_node_to_rdg_node_id.get();
}

RTM_NODE_CAPACITY* RTM_FLOW_STATE::node_capacity() const
{
    RTM_ASSERT(node_capacity_available());
    return m_node_capacity.get();
}

AMM_ATOM_MOD_UTILITY* RTM_FLOW_STATE::amm_atom_mod_utility() const
{
    RTM_ASSERT(m_amu);
    return m_amu;
}

// Records the solver arc for a constraint graph edge, with -1 for edges that have none. With an
// empty vector, a graph of 1000 edges and index 5, capacity goes to 1000 and size to 6: entries 0
// to 4 hold -1 and entry 5 holds the arc. Later edges then grow the size without reallocating.
void RTM_FLOW_STATE::set_solver_arc(size_t index, int arc)
{
    if (index >= m_solver_arcs.size()) {
        // Edge ids are below the graph's edge count: grown to it at once, not
        // doubled along the walk.
        if (index >= m_solver_arcs.capacity()) {
            const size_t edges = m_constraint_graph != nullptr ? m_constraint_graph->get_num_edges() : 0;
            // The max covers a missing graph, where edges is 0, and an index at or beyond the edge
            // count; in both cases there is still room for index + 1 entries.
            m_solver_arcs.reserve(std::max(index + 1, edges));
        }
        m_solver_arcs.resize(index + 1, -1);
    }
    m_solver_arcs[index] = arc;
}

void RTM_FLOW_STATE::release_kept_solver()
{
    // Gives up the solver and its per-edge data without touching the rest of the build. Swapping
    // with an empty vector frees the arc storage, which clear() would keep as capacity.
    m_solver.reset();
    std::vector<int>().swap(m_solver_arcs);
    m_used_last_iteration = KTL_BOOL_VECTOR();
}

// Grows the bit vector on demand, filling the gap with false. Together with the bounds checks in
// the two methods below, an edge id past the end simply means "not used", so the vector may stay
// empty when no solver state is kept.
void RTM_FLOW_STATE::set_used_last_iteration(unsigned int edge_id)
{
    if (edge_id >= m_used_last_iteration.size()) m_used_last_iteration.resize(edge_id + 1, false);
    m_used_last_iteration.set(edge_id, true);
}

void RTM_FLOW_STATE::unset_used_last_iteration(unsigned int edge_id)
{
    if (edge_id < m_used_last_iteration.size()) m_used_last_iteration.set(edge_id, false);
}

bool RTM_FLOW_STATE::used_last_iteration(unsigned int edge_id) const
{
    return edge_id < m_used_last_iteration.size() && m_used_last_iteration[edge_id];
}

// ---------------------------------------------------------------------------
// Build
// ---------------------------------------------------------------------------

void RTM_FLOW_STATE::initialize_device_handles()
{
    // A null facade is turned into a null entry here, so that it meets the same assertion as a
    // facade without an action point.
    CDB_CMP_ENTRY* cmp_action_point_instance =
        m_facade != nullptr ? m_facade->get_cmp_action_point_instance() : nullptr;
    RTM_ASSERT(cmp_action_point_instance != NULL);
    CDB_DB_ENTRIES* db_entries = cmp_action_point_instance->get_db_entries();
    RTM_ASSERT(db_entries != NULL);
    m_chip_db = db_entries->get_chip_db_entry();
    RTM_ASSERT(m_chip_db != NULL);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) MSG_INTERNAL_ERROR::report("device", "RTM", __FILE__, __LINE__);
    // The cast gives null when the die info is of another type, and nothing here asserts on that,
    // so m_dygr_die_info may be null. It is handed to the free-flip-flop map in step 12.
    m_dygr_die_info = dynamic_cast<DYGR_DIE_INFO*>(device->get_die_info());
}

// A short build of just the netlist-related components, without a run context, project settings or
// routing data, hence the null arguments. The order follows the dependencies: corners, timing
// view, slots, then the netlist manager. It doesn't call release_previous_build; it only replaces
// the members it assigns. The run kind is taken from the argument alone, while initialize also
// asks rtm_is_in_tesso_retimer().
void RTM_FLOW_STATE::initialize_netlist_parts(bool is_early_rtm)
{
    m_is_in_early_rtm = is_early_rtm;
    m_is_in_tesso_retimer = !is_early_rtm;
    m_node_capacity = RTM_NODE_CAPACITY::create(is_early_rtm, nullptr, nullptr, m_atom_netlist);
    m_unload = std::make_unique<RTM_UNLOAD>(is_early_rtm, nullptr);
    m_corner_mgr = std::make_unique<RTM_CORNER_MGR>(m_facade, is_early_rtm, nullptr);
    // A static count shared by all micro-delay objects. It is set directly after the corner
    // manager is made, before the netlist that is constructed from those corners; initialize does
    // the same.
    MC_MICRO_DELAYS::s_num_corners = m_corner_mgr->get_num_corners();
    if (CFG::RTM_NETLIST_ENABLE.m_value) m_rtm_netlist = std::make_unique<RTM_NETLIST>(m_corner_mgr.get(), nullptr);
    m_rnl_netlist = std::make_unique<RNL_NETLIST>(nullptr, m_rtm_netlist.get());
    m_drix_slot_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(m_rnl_netlist.get(), is_early_rtm, m_rtm_netlist.get(),
                                                          nullptr, nullptr, nullptr);
    m_tdb_netlist_mgr = std::make_unique<RTM_TDB_NETLIST_MGR>(this);
    if (m_rtm_netlist != nullptr && tdb_netlist() != nullptr) m_rtm_netlist->initialize(tdb_netlist());
}

void RTM_FLOW_STATE::initialize(RTM_ENV* env, bool is_early_rtm)
{
    // 1.
    RTM_PROFILE_BIN bin("RTM_FLOW_STATE::initialize");
    if (env == nullptr) MSG_INTERNAL_ERROR::report("env_param", "RTM", __FILE__, __LINE__);
    // Borrowed from the caller and not released by this class. initialize_startup_netlist reads
    // the route-stage flag through it, so it must be set before step 27.
    m_env = env;

    // A repeated build starts from nothing but the atom manager.
    release_previous_build();

    // 2. Never inside the stand-alone timing analyzer.
    RTM_ASSERT(::fstr_get_module_enum() != FSTR_EXECUTABLE_KSTA);

    // 3. Exactly one run kind.
    m_is_in_early_rtm = is_early_rtm;
    // Asked of the environment rather than derived from is_early_rtm, so the assertion below
    // catches a caller whose argument disagrees with the stage that is actually running.
    m_is_in_tesso_retimer = rtm_is_in_tesso_retimer();
    RTM_ASSERT(m_is_in_tesso_retimer != m_is_in_early_rtm);

    // 4.
    initialize_device_handles();

    // 5.
    m_bport = std::make_unique<RTM_BPORT>(m_atom_netlist);

    // 6.
    if (CFG::cfg_is_on("rtm_force_partition_writable", false)) force_top_partition_writable();

    // 7. Project settings; 8. the per-run option reload.
    m_ksf = std::make_unique<RTM_KSF>(m_facade, false);
    m_is_skyhop_flow = m_ksf->m_is_skyhop_flow;
    m_force_ea_flow = m_is_skyhop_flow && CFG::cfg_is_on("fit_shc_force_ea_flow", true);
    // Reloads the options for this run kind from the project settings, which is why m_ksf is made
    // first. CFG values read in the steps below are those after the reload; a step that depends on
    // such an option must not move above this line.
    CFG::reload_ksf(m_ksf.get(), is_early_rtm ? CFG::CFG_MODE_EARLY_RTM : CFG::CFG_MODE_POST_FIT_RTM, env, false);

    // 9.
    if (CFG::RTM_DUMP_ATOM_NETLISTS.m_value || CFG::RTM_DUMP_GRAPHS.m_value)
        rtm_dump_atom_netlist(m_facade, ".pre_rtm_atom_netlist");

    // 10.
    set_abs_slack_target();

    // 11.
    m_dygr = std::make_unique<RTM_DYGR>(CFG::RTM_UNLOAD_DYGR.m_value && !is_early_rtm, m_atom_netlist, m_chip_db);

    // 12.
    if (!is_early_rtm && CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value())
        m_free_ff_map = std::make_unique<RTM_LUTCELL_OTERM_TO_FREE_FF>(m_atom_netlist, m_dygr_die_info);

    // 13.
    RTM_STATS::reset_stats();

    // 14.
    m_node_capacity = RTM_NODE_CAPACITY::create(is_early_rtm, m_dygr.get(), m_free_ff_map.get(), m_atom_netlist);

    // 15.
    m_unload = std::make_unique<RTM_UNLOAD>(is_early_rtm, m_dygr.get());

    // 16.
    m_report = std::make_unique<RTM_REPORT>(this, !m_is_in_tesso_retimer, false);

    // 17.
    std::vector<CLOCK_FMAX_PAIR> non_drix_fmax;
    // The baseline for the comparison in step 72, taken before the slots and their register sites
    // exist. It needs the report from step 16. The netlist manager isn't made until step 26, so
    // the analysis is called here with a null netlist. The list stays empty when the sanity checks
    // are off, and step 72 tests the same setting.
    if (CFG::RTM_SANITY_CHECKS.m_value) get_base_non_drix_fmax(non_drix_fmax);

    // 18.
    if (!is_early_rtm && CFG::RTM_DUMP_ATOM_NETLISTS.m_value)
        rtm_dump_atom_netlist(m_facade, ".pre_retiming_atom_netlist");

    // 19.
    if (CFG::RTM_DUMP_JSON_FILES.m_value) {
        // The id is checked before it is formatted into the file name; atom 42 gives
        // "rtm_flow_state_json_dump_atom_42.json".
        if (CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value < 0)
            MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID >= 0", "RTM", __FILE__, __LINE__);
        char name[64];
        std::snprintf(name, sizeof name, "rtm_flow_state_json_dump_atom_%d.json",
                      CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value);
        rtm_dump_json_file_around_atom_id(m_atom_netlist, name);
    }

    // 20.
    if (!is_early_rtm && !CFG::RTM_HOLD_FIX_COST_EST_DISABLE.m_value) {
        RTM_PROFILE_BIN cost_bin("RTM_HOLD_FIX_COST_EST");
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        RTM_ASSERT(device != nullptr);
        m_hold_fix_cost_est = std::make_unique<RTM_HOLD_FIX_COST_EST>(*m_chip_db, *device);
    }

    // 21. Corners, and the models the host analysis works on.
    m_corner_mgr = std::make_unique<RTM_CORNER_MGR>(m_facade, is_early_rtm, m_ksf.get());
    // Must follow the replacement of the corner manager, so that the static count and the analysis
    // types given to the host below describe the same corners.
    MC_MICRO_DELAYS::s_num_corners = m_corner_mgr->get_num_corners();
    const auto& types = m_corner_mgr->get_sta_analysis_types();
    sta_set_corners_for_analysis(m_corner_mgr->model_list_for_sta(3),
                                 std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>(types.begin(), types.end()));

    // 22.
    m_delay_model =
        std::make_unique<RTM_DELAY_MODEL>(is_early_rtm, is_vk(), m_corner_mgr.get(), m_dygr.get(), m_chip_db);

    // 23.
    if (CFG::RTM_NETLIST_ENABLE.m_value)
        m_rtm_netlist = std::make_unique<RTM_NETLIST>(m_corner_mgr.get(), m_dygr.get());
    // The host timing netlist joins the view with its manager (step 26).
    m_rnl_netlist = std::make_unique<RNL_NETLIST>(nullptr, m_rtm_netlist.get());

    // 24.
    m_drix_slot_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(m_rnl_netlist.get(), is_early_rtm, m_rtm_netlist.get(),
                                                          m_free_ff_map.get(), m_dygr.get(), m_bport.get());

    // 25.
    if (!is_early_rtm) m_clock_map = std::make_unique<RTM_NEAREST_CLOCK_MAP>(this);

    // 26. The manager records the host's current timing netlist, in itself
    // and in the view, and in early retiming does its early preparation.
    m_tdb_netlist_mgr = std::make_unique<RTM_TDB_NETLIST_MGR>(this);
    // The RTM netlist is optional and is built from the timing netlist, so it can only be filled
    // now that the manager has recorded one. With either of them absent the step is skipped.
    if (m_rtm_netlist != nullptr && tdb_netlist() != nullptr) m_rtm_netlist->initialize(tdb_netlist());

    // 27.
    if (!initialize_startup_netlist()) return;

    // 28.
    if (CFG::RTM_RETIME_WRITE_SDC.m_value) {
        Tcl_Interp* interp = ztcl_get_interpreter();
        RTM_ASSERT(interp != nullptr);
        const int tcl_result = Tcl_EvalEx(interp, "write_sdc -expand -history rtm_retime.sdc.out", -1, TCL_EVAL_GLOBAL);
        RTM_ASSERT(tcl_result == TCL_OK);
    }

    // 29.
    if (CFG::RTM_DUMP_TDB_NETLIST_PER_ITERATION.m_value || CFG::RTM_DUMP_GRAPHS.m_value) {
        RTM_DBG::msg("dumping iter %s", "iter_netlist_0");
        tdb_netlist_mgr()->dump_tdb_netlist("iter_netlist_0");
    }

    // 30. The run context's atom-modification utility, or one of our own.
    m_amu = env->get_amm_atom_mod_utility();
    if (m_amu == nullptr) setup_amm_atom_mod_manager();

    // 31.-32.
    m_rbf_edge_info_mgr = std::make_unique<RBF_EDGE_INFO_MGR>();
    m_synchronizer = std::make_unique<RTM_SYNCHRONIZER>(*m_drix_slot_mgr);

    // 33. The first analysis, with the instruction counter off. A failed
    // analysis ends the build: nothing may be built from stale slacks.
    m_simultaneous_setup_hold = RTM_TIMING_ANALYSIS::is_simultaneous_setup_hold_enabled();
    if (m_perf != nullptr) m_perf->disable();
    const bool timing_analysis_ok =
        RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, m_simultaneous_setup_hold, tdb_netlist());
    if (m_perf != nullptr) m_perf->enable();
    RTM_ASSERT(timing_analysis_ok);
    // Cleared only after the analysis has succeeded. Left set, the flag would rule out the
    // incremental mode for the first pass of step 56.
    m_force_full_timing_analysis = false;

    // 34.
    if (m_rtm_netlist != nullptr) {
        // Copies worst-case slacks from the timing netlist, so it must come after the analysis of
        // step 33; moved earlier it would pick up slacks from before that analysis.
        m_rtm_netlist->update_rtm_edge_wc_slacks_from_tdb();
        m_rtm_netlist->set_extra_flags(m_ksf.get(), false);
    }

    // 35. The skip rules with the build's variable-latency analysis.
    m_build_variable_latency.reset();
    // The two objects need each other. The skip rules are constructed first, the latency analysis
    // then takes a reference to them, and only after that are the rules initialized with the
    // analysis. The analysis must not outlive the rules, so it is reset before m_skip is replaced.
    m_skip = std::make_unique<RTM_SKIP>(m_ksf.get(), *m_drix_slot_mgr, false, false);
    m_build_variable_latency = std::make_unique<RTM_VARIABLE_LATENCY>(*m_skip, *m_drix_slot_mgr, m_corner_mgr.get());
    m_skip->initialize_with_netlist(m_build_variable_latency.get());

    // 36.
    m_dont_touch_mgr = std::make_unique<RTM_DONT_TOUCH_MGR>(
        m_skip.get(), m_ksf.get(), m_corner_mgr.get(), *m_drix_slot_mgr, m_atom_netlist, false, false, is_early_rtm);

    // 37. The slot pass, with the atom-modification manager in its rule mode.
    AMM_ATOM_MOD_MANAGER* amm = CUT_UTIL::get_atom_mod_manager();
    RTM_ASSERT(amm != nullptr);
    {
        // The rule mode ends at the closing brace, so both the slot pass and the pipelining groups
        // run inside it. The verbose dump below opens its own scope, and the pass over graph nodes
        // in step 47 uses the same manager outside of it.
        const RTM_AMM_RULE_MODE_SCOPE rule_mode(amm);
        m_dont_touch_mgr->determine_slot_dont_touches(amm);
        if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) setup_add_pipelining_groups(amm);
    }

    // 38.
    if (CFG::RTM_DONT_TOUCH_VERBOSE.m_value) {
        const RTM_AMM_RULE_MODE_SCOPE rule_mode(amm);
        dump_node_and_atom_info_echo_file("rtm_dont_touch_and_amm.echo", tdb_netlist(), amm);
    }

    // 39.-41.
    m_dual_graph = std::make_unique<RTM_DUAL_GRAPH>(*m_drix_slot_mgr);
    // The count has to come from the netlist that the view is based on, because node ids are
    // numbered in that netlist. It sizes the map from view nodes to dual graph nodes.
    const unsigned int num_view_nodes = m_rnl_netlist->is_rtm_based()
                                            ? static_cast<unsigned int>(m_rtm_netlist->get_num_nodes())
                                            : static_cast<unsigned int>(tdb_netlist()->get_node_count());
    m_vlat_info =
        std::make_unique<RTM_VLAT_INFO>(m_ksf.get(), m_tdb_netlist_mgr.get(), *m_drix_slot_mgr, m_rnl_netlist.get());
    m_vlat_info->build_node_to_domains_map(m_rnl_netlist.get());
    m_node_to_rdg_node_id = std::make_unique<NODE_TO_RDG_NODE_ID>(num_view_nodes, m_rnl_netlist.get());

    // 42.
    RTM_ASSERT(vlat_info_available());
    RTM_ASSERT(node_capacity_available());
    {
        // The builder lives until the end of this block rather than just for the graph build,
        // because step 51 asks it for the RAM latency data.
        RTM_DUAL_GRAPH_BUILDER builder(m_dual_graph.get(), *m_skip, *m_dont_touch_mgr, *m_ksf, *m_node_capacity,
                                       *m_drix_slot_mgr, false, false, m_vlat_info.get(), *m_build_variable_latency,
                                       *m_synchronizer, m_node_to_rdg_node_id.get(), m_add_pipelining_mgr.get(),
                                       is_early_rtm);
        KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> dt_node_set;
        builder.build_dual_graph(false, &dt_node_set, CFG::RTM_RETIMER_FAST_BUILD_DUAL_GRAPH.m_value);
        // The skip rules were made before the graph existed and receive it only now. This comes
        // ahead of the sanity checks and the constraint graph.
        m_skip->set_rtm_dual_graph(m_dual_graph.get());

        // 43.
        if (CFG::RTM_ENABLE_NAME_PRESERVING.m_value) find_re_rdg_nodes(m_node_to_rdg_node_id.get());

        // 44.
        if (CFG::RTM_SANITY_CHECKS.m_value) {
            m_skip->sanity_check_non_registered_components(m_rnl_netlist.get());
            if (CFG::RTM_DEPOPULATION && CFG::RTM_DEPOP_SANITY_CHECKS.m_value)
                m_skip->sanity_check_depopulation_constraints(m_rnl_netlist.get());
        }

        // 45.-47.
        m_scc = std::make_unique<RTM_SCC>(m_dual_graph.get(), true);
        m_constraint_graph = std::make_unique<RTM_CONSTRAINT_GRAPH>(m_dual_graph.get(), m_dont_touch_mgr.get(),
                                                                    m_rbf_edge_info_mgr.get(), m_synchronizer.get(),
                                                                    *m_drix_slot_mgr, m_rtm_netlist.get());
        // Second half of the don't-touch work: the slot pass of step 37 ran before there was a
        // graph, and this one carries on to graph nodes, for which it needs both graphs and the
        // node map.
        m_dont_touch_mgr->determine_rdg_node_dont_touches(m_dual_graph.get(), m_constraint_graph.get(),
                                                          *m_node_to_rdg_node_id, amm);

        // 48.-50.
        RTM_ASSERT(vlat_info_available());
        m_constraint_graph->add_vlat_constraints(CFG::RTM_MAX_VLAT_ENTER.m_value, CFG::RTM_MAX_VLAT_LEAVE.m_value,
                                                 m_vlat_info.get(), m_ksf.get());
        m_constraint_graph->add_exception_constraints(m_ksf.get());
        // The tied latencies need pipelining support and a depth that isn't fixed. Beyond that,
        // early retiming before placement gets them whatever the bidirectional setting says, while
        // post-fit and early post-placement runs get them only with that setting off. For example,
        // a post-fit run with bidirectional pipelining on gets none.
        if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value && !CFG::RTM_ADD_PIPELINING_FIXED_DEPTH.m_value &&
            ((is_early_rtm && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) ||
             !CFG::RTM_ADD_PIPELINING_BIDIRECTIONAL.m_value))
            m_constraint_graph->add_tied_latency_constraints(*this);

        // 51.
        if (CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value) {
            m_ram_rw_latency_info = std::make_unique<RTM_RAM_RW_LATENCY_INFO>();
            builder.build_ram_rw_latency_info(m_ram_rw_latency_info.get());
            m_constraint_graph->add_ram_rw_latency_constraints(m_ram_rw_latency_info.get());
        }
    }

    // 52.
    if (CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH.m_value) m_constraint_graph->add_block_constraints();
    // 53.
    if (CFG::RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS.m_value)
        RTM_TDB_ATOM_MISMATCH(*this, *node_to_rdg_node_id()).find_and_fix_mismatches();
    // 54.
    if (CFG::RTM_IDENTIFY_DISJOINT_RETIMING_REGIONS.m_value)
        m_constraint_graph->identify_disjoint_retiming_regions(m_ksf.get());

    // 55.
    if (!is_early_rtm) {
        m_dynamic_hold = std::make_unique<RTM_DYNAMIC_HOLD>(*m_drix_slot_mgr);
        m_clock_legality_check = RTM_CLOCK_LEGALITY_CHECK::create(this);
    }

    // 56. The run's timing analysis and its first pass.
    m_timing_analysis = std::make_unique<RTM_TIMING_ANALYSIS_ITERATOR>(*this, m_build_variable_latency.get());
    m_timing_analysis->m_extended_heuristics =
        CFG::RTM_EXTENDED_HEURISTIC_CONSTRAINTS.m_value && CFG::RTM_EXTENDED_HEURISTIC_CONSTRAINTS_FIRST_CALL.m_value;
    // Two ways to turn the granularity on: the general setting together with its first-call
    // switch, or the "only first call" setting alone. If neither holds, the iterator keeps the
    // value it was constructed with.
    if ((CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY.m_value &&
         CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY_FIRST_CALL.m_value) ||
        CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY_ONLY_FIRST_CALL.m_value)
        m_timing_analysis->m_heuristic_granularity = CFG::RTM_HEURISTIC_PATH_STEPS.m_value;
    const bool skip_constraints = is_early_rtm && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value;
    // Incremental analysis needs both the timer and the netlist setting, and no pending request
    // for a full one. That request was cleared after step 33, so normally the two settings decide.
    const bool incremental = CFG::RTM_USE_KX2_INCREMENTAL_STA.m_value && CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value &&
                             !m_force_full_timing_analysis;
    m_timing_analysis->perform_timing_analysis(m_node_to_rdg_node_id.get(), skip_constraints, true,
                                               m_simultaneous_setup_hold, incremental);
    m_force_full_timing_analysis = false;
    // The latency analysis belongs to the build phase. Clearing the pointer keeps later passes of
    // this iterator from reaching it through m_vlat.
    m_timing_analysis->m_vlat = nullptr;

    // 57.
    RTM_SLACK_VEC wc;
    m_timing_analysis->m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
    // One counter for each entry of the worst-case slack vector, so 7 entries give 7 zeros. The
    // zeros rely on release_previous_build having cleared the vector: resize only fills new
    // elements and would otherwise keep old counts.
    m_num_hold_violations_per_sct.resize(wc.size(), 0);

    // 58.-60.
    if (!is_early_rtm && CFG::RTM_PRE_RESTRICT_DRIX_SLOTS.m_value) pre_restrict_drix_slots();
    if (CFG::RTM_TIE_CLOCK_ENABLE_DRIXS_IN_BLE.m_value) tie_clock_enable_drixs();
    if (CFG::RTM_CE_LEIM_IS_NOT_DRIX.m_value || CFG::RTM_SCLR_LEIM_IS_NOT_DRIX.m_value) disable_ce_sclr_leims();

    // 61. The static hold constraints.
    if (!CFG::RTM_HOLD_DISABLE_STATIC_CONSTRAINTS.m_value &&
        !(is_early_rtm && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT_DO_STATIC_HOLD.m_value)) {
        RTM_ASSERT(m_timing_analysis->m_common_timing_analysis != nullptr);
        // In early retiming the clock map passed here is null, since step 25 makes it only for
        // post-fit runs. The domain manager belongs to the timing analysis and is passed by
        // address, so m_timing_analysis has to outlive the static hold; release_previous_build,
        // however, reaches the static hold only after the analysis.
        m_static_hold = std::make_unique<RTM_STATIC_HOLD>(
            m_dual_graph.get(), m_constraint_graph.get(), m_skip.get(), m_clock_map.get(),
            &m_timing_analysis->m_common_timing_analysis->get_domain_mgr(), m_delay_model.get(), *m_drix_slot_mgr,
            m_corner_mgr.get());
        m_static_hold->apply_global_hold_constraints(m_perf);
    }

    // 62. The old manager goes only once the new one exists.
    m_atom_mgr = std::make_unique<RTM_ATOM_MGR>(this);

    // 63.-65. The power-up map and the constraints that read it.
    setup_powers_up_map();
    if (CFG::RTM_ENABLE_RAM_DSP_BOUNDED_CONSTRAINTS.m_value) m_constraint_graph->add_ram_dsp_bounded_constraints(*this);
    if (CFG::RTM_ENABLE_POWER_UP_CARE_CONSTRAINTS.m_value && CFG::RTM_ENABLE_INITIAL_CONDITION.m_value &&
        CFG::RTM_DRIX_POWER_UP_HIGH.m_value)
        m_constraint_graph->add_power_up_care_constraints(*this);

    // 66.-67. The slot retime offsets and the resolution.
    make_offset_map();
    m_resolution = std::make_unique<RTM_RESOLUTION>(this, CFG::RTM_ATOM_DEBUG_CHECKPOINT_STOP_COUNT.m_value);

    // 68.
    m_nc_analyzer = std::make_unique<RTM_NC_ANALYZER>(this);

    // 69.-70.
    make_cumulative_solution();
    reset_trivial_power_up_rdg_nodes();

    // 71. The skip rules let go of the build's variable-latency analysis.
    m_skip->set_netlist_invalid();

    // 72.-73.
    if (CFG::RTM_SANITY_CHECKS.m_value) check_base_non_drix_vs_drix_fmax(non_drix_fmax);
    if (CFG::RTM_DONT_TOUCH_VERBOSE.m_value) {
        RTM_DOMAIN_MGR domain_mgr(m_timing_analysis->m_common_timing_analysis->get_domain_mgr());
        m_dont_touch_mgr->dump(tdb_netlist(), &domain_mgr);
    }

    // 74. The cumulative solution of the atom-debug checkpoints.
    if (CFG::RTM_ENABLE_ONESPIN_FV.m_value && CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value)
        m_debug_cumulative_solution = std::make_unique<RTM_RETIMING_SOLUTION>(m_dual_graph.get());

    // 75.-77.
    set_flow_retimer_options();
    // The map is kept only for the features that read it after the build. Steps that need it, such
    // as the mismatch constraints of step 53 and the first timing pass, must stay above this line.
    if (!CFG::RTM_PRINT_R_VALUE_STATS_DEBUG.m_value && !CFG::RTM_ENABLE_NAME_PRESERVING.m_value &&
        !CFG::RTM_SUPPORT_CMP_GENERATED_FLAG.m_value)
        m_node_to_rdg_node_id.reset();

    // 78.
    if (CFG::RTM_DUMP_GRAPHS.m_value) {
        FIO_PATH path("dual_graph");
        m_dual_graph->dump(path, nullptr, m_dont_touch_mgr.get());
    }

    // 79. The solver state kept between iterations.
    if (is_early_rtm && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value && CFG::RTM_EARLY_RETIMER_SAVE_STATE.m_value &&
        CFG::RTM_EARLY_RETIMER_SAVE_SOLVER.m_value)
        m_used_last_iteration.resize(m_constraint_graph->get_num_edges(), false);
    if (!is_early_rtm && CFG::RTM_FLOW_RETIMER_INCREMENTAL_SOLVING.m_value) {
        m_flow_retimer_solution = RTM_RETIMING_SOLUTION(m_dual_graph.get());
        m_flow_retimer_solution.set_zero();
    }
}

RTM_ATOM_MGR* RTM_FLOW_STATE::atom_mgr() const
{
    RTM_ASSERT(atom_mgr_available());
    return m_atom_mgr.get();
}

RTM_RESOLUTION* RTM_FLOW_STATE::resolution() const
{
    RTM_ASSERT(resolution_available());
    return m_resolution.get();
}

// The solution exists only when both settings tested in step 74 are on. Callers have to test the
// same condition before asking for it.
RTM_RETIMING_SOLUTION& RTM_FLOW_STATE::debug_cumulative_solution_for_update()
{
    RTM_ASSERT(m_debug_cumulative_solution);
    return *m_debug_cumulative_solution;
}

RTM_NC_ANALYZER* RTM_FLOW_STATE::nc_analyzer() const
{
    RTM_ASSERT(m_nc_analyzer != nullptr);
    return m_nc_analyzer.get();
}

bool RTM_FLOW_STATE::initialize_startup_netlist()
{
    bool rebuild = false;
    const TDB_NETLIST* netlist = tdb_netlist();
    if (!m_is_in_early_rtm) {
        // 1./2. The startup netlist, unless the route stage left the logic
        // blocks unexpanded while logic-block register sites are wanted.
        const bool pre_expanded = m_env->get_bool_data(RTM_ENV::FIT_ROUTE_STAGE_PRE_EXPANDED_LABS);
        const bool use_startup = CFG::RTM_USE_STARTUP_NETLIST.m_value && netlist != nullptr &&
                                 (!CFG::RTM_ENABLE_LAB_DRIX_NODES.m_value || pre_expanded);
        if (!use_startup) {
            RTM_DEV_ASSERT(false,
                           "Rebuilding netlist from scratch at startup: early_rtm=%c RTM_USE_STARTUP_NETLIST=%c "
                           "tdb_netlist=%c RTM_USE_LAB_DRIX_NODES=%c fit_route_stage_pre_expanded_labs=%c",
                           l_yn(m_is_in_early_rtm), l_yn(CFG::RTM_USE_STARTUP_NETLIST.m_value),
                           l_yn(netlist != nullptr), l_yn(CFG::RTM_ENABLE_LAB_DRIX_NODES.m_value), l_yn(pre_expanded));
            rebuild = true;
        }
    } else {
        // 3.
        RTM_ASSERT(tdb_netlist_mgr()->tdb_netlist() != nullptr);
    }

    // 4.
    if (CFG::RTM_DUMP_INITIAL_TDB_NETLIST.m_value) {
        RTM_DBG::msg("dumping netlist %s", "initial_netlist");
        tdb_netlist_mgr()->dump_tdb_netlist("initial_netlist");
    }

    // 5./6. Routing-element register sites, except in early retiming before
    // placement: the startup netlist expanded (nothing written to disk), or
    // the original netlist rebuilt with them.
    if (!m_is_in_early_rtm || CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) {
        if (rebuild) {
            tdb_netlist_mgr()->rebuild_tdb_netlist(true, false);
        } else {
            if (!m_is_in_early_rtm) tdb_netlist_mgr()->write_tdb_netlist(true);
            tdb_netlist_mgr()->update_netlist_with_res();
        }
        // Tested only inside this branch, so in early retiming before placement the setting has no
        // effect and the build continues.
        if (CFG::RTM_STOP_AFTER_FIRST_BUILD_WITH_RES.m_value) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Preparation services
// ---------------------------------------------------------------------------

RTM_SLACK_VEC RTM_FLOW_STATE::compute_initial_high_slack(const RTM_SLACK_VEC& wc) const
{
    // Starts from a copy of wc so that the result has the same entries, and then overwrites the
    // slacks. Without an absolute target the logical maximum is the answer; the fmax cap is
    // applied only on top of an absolute target.
    RTM_SLACK_VEC high = wc;
    high.set_to_logical_max();
    if (!m_use_abs_slack_target) return high;
    high.set_abs_slacks(m_abs_slack_target);
    if (!CFG::RTM_FLOW_USE_FMAX_CAP.m_value) return high;

    const int cap_mhz = CFG::RTM_FLOW_FMAX_CAP_MHZ.m_value;
    const uint64_t cap_hz = static_cast<uint64_t>(std::floor(cap_mhz * 1e6 + 0.5));
    // Lets the cap give way to a domain that is already close to it. With a cap of 400 MHz and 10
    // percent extra effort, a worst case of 380 MHz gives 418 MHz, which replaces the cap as the
    // target; 350 MHz gives 385 MHz, and the target stays at 400.
    const double effort = 1.0 + CFG::RTM_FLOW_EXTRA_FMAX_EFFORT_PERCENTAGE.m_value / 100.0;
    for (size_t i = 0; i < wc.size(); ++i) {
        const int sct = static_cast<int>(i);
        // Only a strictly positive slack is exempt. A domain with a slack of exactly 0 goes on and
        // may be capped.
        if (wc[i].m_slack > 0) {
            RTM_DBG::msg("Not modifying sct %d as it meets timing", sct);
            continue;
        }
        const uint64_t f = high[i].get_frequency_in_hz();
        RTM_DBG::msg("Initial high slack for sct %d is: %s", sct, high[i].get_string().c_str());
        // The absolute slack target already asks for less than the cap, so there is nothing to
        // lower.
        if (f < cap_hz) continue;

        uint64_t target = cap_hz;
        const double wc_mhz_with_effort = static_cast<double>(wc[i].get_frequency_in_hz()) / 1e6 * effort;
        if (wc_mhz_with_effort > cap_mhz) target = static_cast<uint64_t>(std::floor(wc_mhz_with_effort * 1e6 + 0.5));
        RTM_DBG::msg("New proposed target in mhz: %.2f", static_cast<double>(target) / 1e6);
        // The target may only bring the frequency down. When the extra effort lifts it to f or
        // above, the entry keeps its absolute slack.
        if (target < f) {
            RTM_SLACK& h = high[i];
            // The slack is the relationship minus the target period in picoseconds, rounded to the
            // nearest integer. For a relationship of 2000 and a target of 400 MHz the period is
            // 1e12 / 4e8 = 2500, so the slack becomes -500. A zero target would divide by zero,
            // and a relationship below 1 gives no usable period, so both take a very large
            // negative slack instead.
            if (target == 0 || h.m_relationship < 1)
                h.m_slack = -2147483647;
            else
                h.m_slack =
                    static_cast<int32_t>(std::floor(h.m_relationship - 1e12 / static_cast<double>(target) + 0.5));
            RTM_DBG::msg("Target exceeded the cap of %.2f MHz, setting the target to %.2f",
                         static_cast<double>(cap_mhz), static_cast<double>(h.get_frequency_in_hz()) / 1e6);
        }
    }
    return high;
}

void RTM_FLOW_STATE::check_fmax_delta(const std::vector<CLOCK_FMAX_PAIR>& non_drix_fmax_info,
                                      const std::vector<CLOCK_FMAX_PAIR>& drix_fmax_info)
{
    // The lists are compared by position, so both summaries must name the same clocks in the same
    // order.
    RTM_ASSERT(non_drix_fmax_info.size() == drix_fmax_info.size());
    const double limit = CFG::RTM_BASE_FMAX_SANITY_CHECK_PERCENT.m_value / 100.0;
    for (size_t i = 0; i < non_drix_fmax_info.size(); ++i) {
        RTM_ASSERT(non_drix_fmax_info[i].m_clock_name == drix_fmax_info[i].m_clock_name);
        const char* clock = non_drix_fmax_info[i].m_clock_name.c_str();
        double base = 0.0;
        double now = 0.0;
        // The report writes "INF" or "N/A" where it has no finite fmax.
        if (!l_parse_fmax(non_drix_fmax_info[i].m_fmax, base) || !l_parse_fmax(drix_fmax_info[i].m_fmax, now)) {
            RTM_DBG::msg("Fmax check skipped for clock %s: no finite fmax (\"%s\" vs \"%s\")", clock,
                         non_drix_fmax_info[i].m_fmax.c_str(), drix_fmax_info[i].m_fmax.c_str());
            continue;
        }
        if (base <= 0.0) {
            RTM_DBG::msg("Fmax check skipped for clock %s: base fmax %f", clock, base);
            continue;
        }
        // Clocks above 1000 MHz get five times the tolerance. With a setting of 10 percent, 800
        // against 700 MHz is a delta of 0.125 and is reported, while 1200 against 700 MHz is about
        // 0.417 and stays within the limit of 0.5. The delta is absolute, so an fmax that improves
        // too much is reported as well.
        const double entry_limit = base > 1000.0 ? 5 * limit : limit;
        const double delta = std::fabs(base - now) / base;
        if (delta > entry_limit) {
            char text[512];
            std::snprintf(
                text, sizeof text,
                "Large delta between non-drix fmax and drix/pre-retiming fmax: %f vs %f (%f > %f) for clock %s", base,
                now, delta, entry_limit, clock);
            MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);
        }
    }
}

// Finds the partition named "|" and clears its read-only status if its netlist can't be modified.
// A netlist that is already modifiable returns early, so s_test_reentrant_flow is set only when
// the status really had to be changed.
void RTM_FLOW_STATE::force_top_partition_writable()
{
    KHD_PARTITION* top_partition = nullptr;
    for (KHD_PARTITION* partition : KHD_ROOT::get()->get_partitions())
        if (partition->get_name() == "|") {
            top_partition = partition;
            break;
        }
    if (top_partition == nullptr) MSG_INTERNAL_ERROR::report("top_partition", "RTM", __FILE__, __LINE__);
    CDB_ATOM_NETLIST* netlist = top_partition->get_atom_netlist(KHD_PARTITION::s_unspecified);
    if (netlist == nullptr) MSG_INTERNAL_ERROR::report("top_partition.get_netlist()", "RTM", __FILE__, __LINE__);
    if (netlist->is_modifiable()) return;
    RTM_DBG::msg("Forcing partition writable: %s (%s)", top_partition->get_name().c_str(),
                 KHD_PARTITION::s_unspecified.c_str());
    KHD_UTILS::set_read_only_status(top_partition->get_db_state(), false);
    if (!netlist->is_modifiable())
        MSG_INTERNAL_ERROR::report("top_partition.get_netlist().is_modifiable()", "RTM", __FILE__, __LINE__);
    RTM_CFG::s_test_reentrant_flow = true;
}

void RTM_FLOW_STATE::setup_amm_atom_mod_manager()
{
    RTM_PROFILE_BIN bin("RTM_FLOW_STATE::setup_amm_atom_mod_manager");
    // 1.
    RTM_ASSERT(m_report != nullptr);
    // The report must exist by now, which holds because initialize makes it in step 16 and calls
    // this method in step 30. The timing accessories are prepared before the atom-modification
    // manager is created, and the utility is requested last.
    m_report->initialize();
    // 2.
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    if (tdc == nullptr) MSG_INTERNAL_ERROR::report("tdc != 0", "RTM", __FILE__, __LINE__);
    // 3.
    bool success = tdc->prepare_atom_modification(m_facade, m_atom_netlist, TDC_ACCESSORIES_SETTINGS{}, nullptr, true);
    if (!success) MSG_INTERNAL_ERROR::report("success", "RTM", __FILE__, __LINE__);
    // 4.
    AMM_ATOM_MOD_MANAGER* amm = rtm_initialize_amm(m_atom_netlist, true);
    // 5.
    success = KHD_ROOT::get()->prepare_model_service("", "", "", "");
    if (!success) MSG_INTERNAL_ERROR::report("success", "RTM", __FILE__, __LINE__);
    // 6. The utility is the state's own from here on.
    m_amu = amm->get_atom_mod_utility(AMM_UTILITY_KIND_RETIMER);
    if (m_amu == nullptr) MSG_INTERNAL_ERROR::report("m_amu", "RTM", __FILE__, __LINE__);
    // From now on the destructor and release_previous_build delete the utility. The flag is set
    // only once the pointer has been obtained.
    m_owns_amu = true;
}

void RTM_FLOW_STATE::dump_node_and_atom_info_echo_file(std::string file_name, TDB_NETLIST* tdb_netlist,
                                                       AMM_ATOM_MOD_MANAGER* amm) const
{
    RTM_ASSERT(m_rnl_netlist != nullptr && m_drix_slot_mgr != nullptr && m_dont_touch_mgr != nullptr);
    RTM_DBG::msg("dumping %s", file_name.c_str());
    std::ofstream out(file_name, std::ios::out | std::ios::trunc);
    out << "Only dumping TDB nodes that have don't touch and their associated reasons and atom names"
        << "\n\n";
    const RTM_DRIX_SLOT_MGR& slots = *m_drix_slot_mgr;
    // Follows the netlist behind the view, as in the build. With a view on the timing netlist and
    // none given, the count is 0 and the first section has no entries.
    const int num_nodes = m_rnl_netlist->is_rtm_based()
                              ? static_cast<int>(m_rtm_netlist->get_num_nodes())
                              : (tdb_netlist != nullptr ? static_cast<int>(tdb_netlist->get_node_count()) : 0);
    for (int id = 0; id < num_nodes; ++id) {
        const RNL_NODE_P node = m_rnl_netlist->find_node(id);
        if (!node.is_present()) continue;
        int slot_id = RTM_DRIX_SLOT::INVALID_SLOT_ID;
        // Rules are stored by slot, and a slot is identified by its anchor node. A keeper site is
        // therefore first mapped to its anchor; a node that is neither kind has no slot and is
        // left out.
        if (slots.is_node_keeper_site(node))
            slot_id = slots.get_id_from_anchor_node(slots.get_anchor_node_from_keeper_site(node));
        else if (slots.is_node_anchor_site(node))
            slot_id = slots.get_id_from_anchor_node(node);
        else
            continue;
        RTM_DONT_TOUCH dt;
        if (!m_dont_touch_mgr->find_dont_touch(slot_id, dt)) continue;
        out << "\nRNL NODE ID: " << id << " DT REASON: " << dt.get_string(slots, nullptr, nullptr, false);
        if (const CDB_ATOM_NODE* atom = m_rnl_netlist->get_atom_from_node(node))
            out << " ATOM: " << atom->get_string_hpath();
    }
    out << "\n\nNow dumping raw AMM don't touch rules on atoms.  Only dump atoms that are don't touch"
        << "\n\n";
    if (amm != nullptr && m_atom_netlist != nullptr) {
        for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
            // Reason collection is switched on just for this query and then put back to its
            // previous value, so the dump doesn't change the manager's setting. The reasons are
            // taken before the test on allowed, so they are collected for allowed atoms too,
            // though only those of refused atoms are written.
            const bool was = amm->set_reason_collection(true);
            GEN_BITSET<unsigned long long> flags;
            const bool allowed = amm->is_modification_allowed(atom, AMM_MOD_KIND_RETIME, "DRIX", &flags, 0, 0);
            amm->set_reason_collection(was);
            const std::vector<std::string> reasons = amm->take_collected_reasons();
            if (allowed) continue;
            out << "\nATOM IS AMM DON'T TOUCH: " << atom->get_string_hpath() << "\n";
            for (const std::string& reason : reasons) out << "\tREASON: " << reason;
        }
    }
}

void RTM_FLOW_STATE::reset_trivial_power_up_rdg_nodes()
{
    // Replaces the set instead of clearing it, so a pointer taken to the old set is invalid after
    // this call.
    m_trivial_power_up_rdg_nodes = std::make_unique<KTL_HASH_SET_LITE<unsigned int>>();
}

// Records the power-up behavior of the original flip-flops, keyed by slot id. It needs the
// finished dual graph and slots, and has to run before the RAM/DSP and power-up constraints in the
// build.
void RTM_FLOW_STATE::setup_powers_up_map()
{
    RTM_PROFILE_BIN bin("setup_powers_up_map");
    RTM_ASSERT(m_dual_graph != nullptr && m_drix_slot_mgr != nullptr);
    m_power_up_map = std::make_unique<KTL_HASH_LITE<int, RTM_POWER_UP>>();
    const bool verbose = CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE.m_value;
    const unsigned int num_edges = m_dual_graph->get_num_edges();
    for (unsigned int e = 0; e < num_edges; ++e) {
        const RDG_EDGE& edge = m_dual_graph->get_edge(e);
        // An edge without a node at either end is not connected to the graph and has no slot worth
        // looking up. One valid end is enough for the edge to be considered.
        if (edge.get_src_node_id() == RDG_INVALID_NODE_ID && edge.get_dst_node_id() == RDG_INVALID_NODE_ID) continue;
        const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(edge.get_drix_slot_id());
        // Only slots that hold a flip-flop of the original netlist have an atom to ask; an empty
        // site gets no entry in the map, so a lookup must allow for a missing key.
        if (!slot.is_original_ff_register()) continue;
        const CDB_ATOM_NODE* atom = slot.get_atom_node(*m_drix_slot_mgr);
        RTM_ASSERT(atom != 0 && atom->is_ff());
        RTM_POWER_UP value;
        // The global setting makes each entry don't-care whatever its atom says. The high/low
        // value is still recorded beside it, so a reader has to check m_dont_care first.
        value.m_dont_care = CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value || rtm_is_reg_power_up_dc(atom);
        // Only a declared High is High: don't-care and unknown values read
        // Low here (don't care is carried by its own flag).
        value.m_powers_up_high = atom->powers_up() == CDB_POWER_UP_HIGH;
        (*m_power_up_map)[slot.get_id()] = value;
        if (verbose)
            RTM_DBG::msg("** Processing ATOM %s: powers up at %s, don't care = %s", atom->get_string_hpath().c_str(),
                         value.m_powers_up_high ? "high" : "low", value.m_dont_care ? "true" : "false");
    }
    // Counted over the flattened atom netlist rather than the graph, so flip-flops without a slot
    // are included. The global don't-care setting isn't consulted: with it on, the map entries are
    // all don't-care while this count stays the same.
    int64_t care = 0;
    if (m_atom_netlist != nullptr)
        for (CDB_ATOM_ITERATOR<false> it(m_atom_netlist, CDB_TRAVERSE::FLATTEN); !it.at_end(); ++it)
            if ((*it)->is_ff() && !rtm_is_reg_power_up_dc(*it)) ++care;
    RTM_STATS::INT_STATS[56].store(care);
}

RTM_REPORT* RTM_FLOW_STATE::report() const
{
    RTM_ASSERT(m_report != nullptr);
    return m_report.get();
}

void RTM_FLOW_STATE::get_base_non_drix_fmax(std::vector<CLOCK_FMAX_PAIR>& list)
{
    // Runs its own analysis because no slacks of this build exist yet, and without the
    // simultaneous setup/hold mode that step 33 may use. The summary is read from the report right
    // after it, so no other analysis may come between.
    const bool ok = RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(nullptr, true, false, tdb_netlist());
    RTM_ASSERT(ok);
    report()->get_clock_fmax_summary(m_interp, list);
    RTM_DBG::msg("Pre-drix fmax report:");
    for (const CLOCK_FMAX_PAIR& pair : list) RTM_DBG::msg("%s %s", pair.m_clock_name.c_str(), pair.m_fmax.c_str());
}

void RTM_FLOW_STATE::check_base_non_drix_vs_drix_fmax(std::vector<CLOCK_FMAX_PAIR>& list)
{
    std::vector<CLOCK_FMAX_PAIR> drix_fmax;
    // Runs no analysis of its own: the summary reflects the last one done by the build. Only the
    // baseline method above starts one.
    report()->get_clock_fmax_summary(m_interp, drix_fmax);
    RTM_DBG::msg("Post-drix (pre-retiming) fmax report:");
    for (const CLOCK_FMAX_PAIR& pair : drix_fmax) RTM_DBG::msg("%s %s", pair.m_clock_name.c_str(), pair.m_fmax.c_str());
    check_fmax_delta(list, drix_fmax);
}
