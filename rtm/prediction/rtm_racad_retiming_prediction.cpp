// The predictor object: construction, parameter sets, host modes and
// accessors.
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_synchronizer.h"

namespace {

using CFG = RTM_CFG;

// The stand-in's device family, where registers with hold failures are left
// unconstrained in router calls by default.
constexpr int l_family_without_hold_constraints = 28;

// Because this is [[noreturn]], callers may treat a failed check as the end of the path: the null
// tests below go straight on to use the pointer, and the corner switch needs no return after its
// default case. The report call must therefore never come back, since returning from such a
// function is undefined behaviour.
[[noreturn]] void l_internal_error(const char* text)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);
}

// Takes the pointer by reference so that the owner's own copy becomes null. Deleting null does
// nothing, so a component that was never built, or was freed earlier, can be passed again. T must
// be a complete type here, which is why the component headers are included and not just
// forward-declared.
template <class T>
void l_delete(T*& p)
{
    delete p;
    p = nullptr;
}

}  // namespace

int RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls = 0;
// Counts router parameter set-ups over all predictor objects in the process. The constructor asks
// for the placer set, so creating an object does not raise it.
int RTM_RACAD_RETIMING_PREDICTION::m_num_calls_in_router = 0;

// The order of the body matters: the option store must exist before the options are reloaded from
// it, and the reload must come before the parameter set-up, which copies option values into
// members. An option changed later has no effect on those members until a set-up or mode method
// reads it again.
RTM_RACAD_RETIMING_PREDICTION::RTM_RACAD_RETIMING_PREDICTION(CMP_FACADE* facade, bool is_post_fit_mode,
                                                             bool unit_test_mode)
    : m_is_post_fit_mode(is_post_fit_mode),
      m_facade(facade),
      m_unit_test_mode(unit_test_mode)
{
    if (m_facade == nullptr && !m_unit_test_mode) l_internal_error("m_facade || m_unit_test_mode");
    m_object_ptrs.m_ksf = new RTM_KSF(facade, unit_test_mode);
    RTM_CFG::reload_ksf(m_object_ptrs.m_ksf, RTM_CFG::CFG_MODE_RACAD, nullptr, unit_test_mode);
    m_object_ptrs.m_node_capacity = new RTM_NODE_CAPACITY_NO_RES(true);
    m_racad_timing_analysis = std::make_unique<RTM_RACAD_TIMING_ANALYSIS>();
    if (m_unit_test_mode) m_racad_timing_analysis->initialize_utest_mode();
    setup_retiming_aware_timing_parameters(false);
}

// Frees the raw component pointers; the facade and the timing netlist are left alone. Members held
// by unique_ptr, such as the timing analysis and the constraint graph, are destroyed after this
// body, so their destructors must not use the components deleted here.
RTM_RACAD_RETIMING_PREDICTION::~RTM_RACAD_RETIMING_PREDICTION()
{
    free_dual_graph_and_scc();
    l_delete(m_object_ptrs.m_ksf);
    // Deleted through the base class pointer although the constructor made the NO_RES variant, so
    // the base needs a virtual destructor.
    l_delete(m_object_ptrs.m_node_capacity);
    l_delete(m_object_ptrs.m_dont_touch_mgr);
    l_delete(m_object_ptrs.m_skip);
    l_delete(m_object_ptrs.m_variable_latency);
    l_delete(m_object_ptrs.m_synch_mgr);
    l_delete(m_object_ptrs.m_drix_slot_mgr);
    l_delete(m_object_ptrs.m_rnl_netlist);
}

// ---------------------------------------------------------------------------
// Parameter sets
// ---------------------------------------------------------------------------

void RTM_RACAD_RETIMING_PREDICTION::setup_retiming_aware_timing_parameters(bool router_call)
{
    // Both parameter sets start from this reset, which drops an earlier host mode, a balancing
    // request and the stored slacks. Call the mode methods after this one, or their settings are
    // lost.
    m_is_bsyn_or_slack_map_mode = false;
    m_store_wc_slacks = false;
    m_pre_racad_wc_slacks.clear();
    m_post_racad_wc_slacks.clear();
    m_balance_slacks = CFG::RTM_RACAD_BALANCE_AT_SLACK_TARGET.m_value;

    if (router_call) {
        bool constrain = true;
        if (!m_unit_test_mode) {
            const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
            if (device == nullptr) l_internal_error("device");
            // In unit-test mode the device is not consulted and the value stays true. Otherwise
            // family 28 passes false to the option lookup below and another family passes true.
            if (device->get_basic_info()->get_family_enum() == l_family_without_hold_constraints) constrain = false;
        }
        // The placer branch does not assign this member, so it keeps its initial true or the value
        // from the last router set-up.
        m_constraint_keepers_with_hold_failures =
            RTM_CFG::cfg_is_on("RTM_RACAD_CONSTRAINT_KEEPERS_WITH_HOLD_FAILURES_FOR_ROUTER", constrain);
        m_dont_model_short_path_edges = CFG::RTM_RACAD_ROUTER_DONT_MODEL_SHORT_PATH_EDGES.m_value;
        m_short_path_adjustment_delta = CFG::RTM_RACAD_ROUTER_SHORT_PATH_ADJ_DELTA.m_value;
        m_short_path_weight_relaxation_scaling_factor = CFG::RTM_RACAD_ROUTER_SHORT_PATH_ADJ_RATIO.m_value;
        m_min_timing_analysis_scaling_factor = CFG::RTM_RACAD_ROUTER_MIN_TIMING_RATIO.m_value;
        m_clock_adjusted_skews_scaling_factor = CFG::RTM_RACAD_ROUTER_SCALING_FACTOR.m_value;
        m_relax_drix_short_path_weight = CFG::RTM_RACAD_ROUTER_RELAX_DRIX_SHORT_PATH_WEIGHT.m_value;
        m_abs_epsilon = CFG::RTM_RACAD_ROUTER_ABS_EPSILON.m_value;
        // Must follow the assignment from the router scaling option, which it overrides: a
        // configured 0.8, for example, becomes 1.0 in this mode.
        if (CFG::RTM_RACAD_SPECIAL_POST_PLACE_RETIME_ROUTER_MODE.m_value) m_clock_adjusted_skews_scaling_factor = 1.0f;
        ++m_num_calls_in_router;
    } else {
        m_dont_model_short_path_edges = CFG::RTM_RACAD_DONT_MODEL_SHORT_PATH_EDGES.m_value;
        m_short_path_adjustment_delta = CFG::RTM_RACAD_SHORT_PATH_ADJ_DELTA.m_value;
        m_short_path_weight_relaxation_scaling_factor = CFG::RTM_RACAD_SHORT_PATH_ADJ_RATIO.m_value;
        m_min_timing_analysis_scaling_factor = CFG::RTM_RACAD_MIN_TIMING_RATIO.m_value;
        m_clock_adjusted_skews_scaling_factor = CFG::RTM_RACAD_SCALING_FACTOR.m_value;
        m_relax_drix_short_path_weight = CFG::RTM_RACAD_RELAX_DRIX_SHORT_PATH_WEIGHT.m_value;
        m_abs_epsilon = CFG::RTM_RACAD_ABS_EPSILON.m_value;
    }

    // Checked after the branches so that one set of tests covers both parameter sets, including
    // the forced 1.0. Zero fails as well as a negative value, and so does NaN, because the
    // comparison is then false.
    RTM_ASSERT(m_short_path_weight_relaxation_scaling_factor > 0.0f);
    RTM_ASSERT(m_min_timing_analysis_scaling_factor > 0.0f);
    RTM_ASSERT(m_clock_adjusted_skews_scaling_factor > 0.0f);
}

RTM_RACAD_RETIMING_PREDICTION::MCF_PARAMS_TO_RESTORE* RTM_RACAD_RETIMING_PREDICTION::setup_mcf_racad_parameters()
{
    // The old values must be captured before the assignments below. The initialisation is
    // positional, so it depends on the field order of the struct. With an epsilon of 10 and a
    // factor of 0.8 in force, the record holds {10, 0.8}, and the restore puts back exactly those
    // two.
    auto* saved = new MCF_PARAMS_TO_RESTORE{m_abs_epsilon, m_clock_adjusted_skews_scaling_factor};
    m_abs_epsilon = CFG::RTM_RACAD_MCF_ROUTER_ABS_EPSILON.m_value;
    m_clock_adjusted_skews_scaling_factor = CFG::RTM_RACAD_MCF_ROUTER_SCALING_FACTOR.m_value;
    m_dont_model_short_path_edges = CFG::RTM_RACAD_MCF_ROUTER_DONT_MODEL_SHORT_PATH_EDGES.m_value;
    return saved;
}

void RTM_RACAD_RETIMING_PREDICTION::restore_mcf_racad_parameters(MCF_PARAMS_TO_RESTORE* saved)
{
    RTM_ASSERT(saved != nullptr);
    // The short-path switch keeps the min-cost-flow value.
    m_abs_epsilon = saved->m_abs_epsilon;
    m_clock_adjusted_skews_scaling_factor = saved->m_clock_adjusted_skews_scaling_factor;
    // The record is gone after this, so each one can be restored once only. If set-ups are nested,
    // restore them in reverse order, or an inner record brings back min-cost-flow values.
    delete saved;
}

// ---------------------------------------------------------------------------
// Host modes
// ---------------------------------------------------------------------------

void RTM_RACAD_RETIMING_PREDICTION::set_retiming_aware_timing_in_bsyn_mode()
{
    // Overrides only part of the parameter set: epsilon, the short-path adjustments and the
    // minimum-timing ratio stay as the last set-up left them.
    m_is_bsyn_or_slack_map_mode = true;
    m_store_wc_slacks = false;
    m_balance_slacks = CFG::RTM_RACAD_BSYN_BALANCE.m_value;
    m_clock_adjusted_skews_scaling_factor = CFG::RTM_RACAD_BSYN_SCALING_FACTOR.m_value;
    m_dont_model_short_path_edges = CFG::RTM_RACAD_BSYN_DONT_MODEL_SHORT_PATH_EDGES.m_value;
    RTM_DBG::msg("set RACAD in bsyn mode: dont_model_sp=%s clk_soln_scaling=%g",
                 m_dont_model_short_path_edges ? "T" : "F", static_cast<double>(m_clock_adjusted_skews_scaling_factor));
}

void RTM_RACAD_RETIMING_PREDICTION::set_retiming_aware_timing_in_slack_map_mode()
{
    m_is_bsyn_or_slack_map_mode = true;
    m_store_wc_slacks = false;
    m_balance_slacks = false;
    // Shares the scaling option with bsyn mode. The two modes differ in the short-path option they
    // read and in balancing, which is always off here.
    m_clock_adjusted_skews_scaling_factor = CFG::RTM_RACAD_BSYN_SCALING_FACTOR.m_value;
    m_dont_model_short_path_edges = CFG::RTM_RACAD_SLACK_MAP_DONT_MODEL_SHORT_PATH_EDGES.m_value;
    RTM_DBG::msg("set RACAD in slack_map mode: dont_model_sp=%s clk_soln_scaling=%g",
                 m_dont_model_short_path_edges ? "T" : "F", static_cast<double>(m_clock_adjusted_skews_scaling_factor));
}

// Call this after the parameter set-up and after a host mode, since each of them assigns the same
// flag. It then holds until the next such call.
void RTM_RACAD_RETIMING_PREDICTION::set_slack_balancing_on()
{
    m_balance_slacks = true;
    RTM_DBG::msg("set slack balancing to on for this run");
}

void RTM_RACAD_RETIMING_PREDICTION::setup_for_post_fit_run(Tcl_Interp* interp, CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_ASSERT(m_is_post_fit_mode);
    // The debug log is opened ahead of the first message below.
    RTM_DBG::init("rtm_post_fit_bskew_debug.log");
    RTM_ASSERT(interp);
    RTM_ASSERT(m_facade);
    RTM_ASSERT(atom_netlist);
    RTM_DBG::msg("Setup amm mod manager post-fit beneficial skew");
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    if (tdc == nullptr) l_internal_error("tdc != 0");
    // The same request a post-fit retiming's run state makes.
    const bool success =
        tdc->prepare_atom_modification(m_facade, atom_netlist, TDC_ACCESSORIES_SETTINGS{}, nullptr, true);
    RTM_ASSERT(success);
    rtm_initialize_amm(atom_netlist, true);
}

// The corner is stored with the start value 3, which lands in the default case, so a
// re-application has to record a real corner before this is called. Corner 0 leaves the skew as
// stored; 1 and 2 read their factor from the options at the time of the call.
float RTM_RACAD_RETIMING_PREDICTION::obtain_delay_corner_scaling_factor()
{
    switch (static_cast<int>(m_reapply_clock_skews_at_delay_corner)) {
        case 0:
            return 1.0f;
        case 1: {
            const float factor = CFG::RTM_RACAD_MIN_CORNER_SCALING_FACTOR.m_value;
            RTM_DBG::msg("\tat fast timing corner -- scaled clock skew by %g", static_cast<double>(factor));
            return factor;
        }
        case 2: {
            const float factor = CFG::RTM_RACAD_MAX_SLOW_CORNER_SCALING_FACTOR.m_value;
            RTM_DBG::msg("\tat slow-cold timing corner -- scaled clock skew by %g", static_cast<double>(factor));
            return factor;
        }
        default:
            l_internal_error("Unknown TDC_ACCESSORIES_DELAY_CORNER");
    }
}

void RTM_RACAD_RETIMING_PREDICTION::write_tdb_netlist()
{
    if (!CFG::RTM_WRITE_TDB_NETLIST.m_value) return;
    RTM_TDB_NETLIST_MGR::write_tdb_netlist(m_tdb_netlist, m_facade, true);
}

void RTM_RACAD_RETIMING_PREDICTION::free_dual_graph_and_scc()
{
    // The named object lives until the end of the function, so its scope covers both deletions.
    RTM_PROFILE_BIN bin("free dual graph and SCC");
    // References handed out by get_dual_graph and get_dual_graph_scc dangle from here on, and both
    // accessors fail their assertion until the objects are built again. The destructor may repeat
    // this call without harm.
    l_delete(m_object_ptrs.m_dual_graph);
    l_delete(m_object_ptrs.m_dual_graph_scc);
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

const RTM_DUAL_GRAPH& RTM_RACAD_RETIMING_PREDICTION::get_dual_graph() const
{
    RTM_ASSERT(m_object_ptrs.m_dual_graph != nullptr);
    return *m_object_ptrs.m_dual_graph;
}

const RTM_SCC& RTM_RACAD_RETIMING_PREDICTION::get_dual_graph_scc() const
{
    RTM_ASSERT(m_object_ptrs.m_dual_graph_scc != nullptr);
    return *m_object_ptrs.m_dual_graph_scc;
}

const RTM_SYNCHRONIZER& RTM_RACAD_RETIMING_PREDICTION::get_synch_mgr() const
{
    RTM_ASSERT(m_object_ptrs.m_synch_mgr != nullptr);
    return *m_object_ptrs.m_synch_mgr;
}

const RTM_DRIX_SLOT_MGR& RTM_RACAD_RETIMING_PREDICTION::get_drix_slot_mgr() const
{
    RTM_ASSERT(m_object_ptrs.m_drix_slot_mgr != nullptr);
    return *m_object_ptrs.m_drix_slot_mgr;
}

RTM_DONT_TOUCH_MGR* RTM_RACAD_RETIMING_PREDICTION::get_dont_touch_mgr() const
{
    // Callers that can do without the manager should ask dont_touch_mgr_available first. The
    // pointer returned is still owned by this object and allows changes even though the method is
    // const.
    RTM_ASSERT(dont_touch_mgr_available());
    return m_object_ptrs.m_dont_touch_mgr;
}

bool RTM_RACAD_RETIMING_PREDICTION::is_atom_a_depop_drix_reg(CDB_ATOM_NODE* atom)
{
    // Reads the mark on the atom itself and not the stored map of timing nodes, so the answer does
    // not depend on the restriction passes having run.
    return CUT_ATOM_UTIL::is_drix_marked_reg(atom);
}
