/*
 * Carries out the host's requests to the engine: full, router and early retiming, register
 * depopulation and repopulation, retiming-aware timing prediction and timing-model queries. Most
 * public methods run their work inside l_entry or l_entry_void, which turn an exception into a
 * posted error and a plain failure value. A retiming request passes through set-up, which replaces
 * one project assignment and builds or reuses the run state, then an outer loop picked by the
 * options, then teardown, which applies the result to the atom netlist and puts the assignment
 * back. The run state outlives the request that built it. The prediction methods work on a
 * separate object that setup_retiming_aware_timing_ptr must have created and that lasts until
 * cleanup_retiming_aware_timing_ptr.
 */
#include "rtm/flow/rtm_flow.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <utility>
#include <unordered_map>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dmgr/dmgr.h"
#include "host/dtrait/dtrait.h"
#include "host/dygr/dygr_kdl.h"
#include "host/gen/gen_profile_bins.h"
#include "host/gen/gen_stopwatch.h"
#include "host/hdb/hdb.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "host/pti/pti_delay_annotator.h"
#include "host/rdb/rdb.h"
#include "host/rtm_env/rtm_env.h"
#include "host/sta/sta.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/depop/rtm_constrained_repop.h"
#include "rtm/depop/rtm_depop_atom_mod.h"
#include "rtm/depop/rtm_depopulation.h"
#include "rtm/depop/rtm_repop.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_msgs.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/flow/rtm_unload.h"
#include "host/nvd/nvd_rtm_database.h"
#include "rtm/report/rtm_nvd_database_builder.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/resolution/rtm_atom_mgr.h"

RTM_FILE_INIT();

// Both switches are read during static initialisation, before any request runs, and default to
// off; a later change of the option does not reach them by itself.
bool RTM_FLOW::s_rtm_read_solution_from_file = ::cfg_is_on("rtm_read_solution_from_file", false);
bool RTM_FLOW::s_rtm_write_solution_to_file = ::cfg_is_on("rtm_write_solution_to_file", false);

namespace {

using CFG = RTM_CFG;

// Profile-bin levels: the bins of the retiming requests, and all others.
constexpr unsigned int l_request_level = 0x7FFFFEFF;
constexpr unsigned int l_step_level = 0x7FFFFFFF;

// The reciprocal of 2^30, so multiplying turns bytes into GiB for log lines: 3221225472 bytes
// gives 3.0. l_gib is the same unit as an integer, for threshold arithmetic.
constexpr double l_bytes_to_gib = 9.313225746154785e-10;
constexpr uint64_t l_gib = 1ull << 30;

// Project assignment: the timing-driven compile's clock-pessimism trade-off
// tolerance.
constexpr ACF_VARIABLE_TYPE_ENUM ACF_TDC_CCPP_TRADEOFF_TOLERANCE{312};

// Runs `undo` when the scope is left by an exception (unless dismissed);
// failures of the undo itself are logged and dropped.
template <class UNDO>
class L_ON_FAILURE
{
public:
    explicit L_ON_FAILURE(UNDO undo) : m_undo(std::move(undo)) {}
    // The destructor does not ask whether an exception is in flight; it looks at the armed flag
    // alone. An ordinary return without dismiss() therefore runs the undo as well, so each normal
    // way out of a guarded scope has to dismiss first.
    ~L_ON_FAILURE()
    {
        if (!m_armed) return;
        // A destructor is noexcept by default, and this one often runs during unwinding: an
        // exception that escaped from the undo would end the process through std::terminate.
        try {
            m_undo();
        } catch (const std::exception& e) {
            RTM_DBG::msg("Restoring after a failed request failed too: %s", e.what());
        } catch (...) {
        }
    }
    // A copy would carry its own armed flag and run the same undo a second time.
    L_ON_FAILURE(const L_ON_FAILURE&) = delete;
    L_ON_FAILURE& operator=(const L_ON_FAILURE&) = delete;
    void dismiss() { m_armed = false; }

private:
    UNDO m_undo;
    bool m_armed = true;
};

template <class UNDO>
L_ON_FAILURE<UNDO> l_on_failure(UNDO undo)
{
    // Returned as a temporary, so C++17 builds the guard directly in the caller's variable. That
    // is what lets a type with no copy or move be returned, and it means no intermediate guard is
    // destroyed with its undo still armed.
    return L_ON_FAILURE<UNDO>(std::move(undo));
}

// Holds the early-retiming support object of a request: on every way out of
// the scope (or at release) the object is destroyed and the singleton reset.
class L_EARLY_RETIME_SCOPE
{
public:
    // Keeps a reference to the caller's pointer, not the object, so the pointer has to be declared
    // before the scope. The scope can then be set up while the pointer is still empty and covers a
    // failure during construction too.
    explicit L_EARLY_RETIME_SCOPE(std::unique_ptr<RTM_EARLY_RETIME>& er_data) : m_er_data(er_data) {}
    ~L_EARLY_RETIME_SCOPE() { release(); }
    L_EARLY_RETIME_SCOPE(const L_EARLY_RETIME_SCOPE&) = delete;
    L_EARLY_RETIME_SCOPE& operator=(const L_EARLY_RETIME_SCOPE&) = delete;
    // The singleton is cleared before the object is destroyed, so it does not point at a dead
    // object in between. Calling this twice is harmless: the destructor repeats it after an
    // explicit release and finds an empty pointer.
    void release() noexcept
    {
        RTM_EARLY_RETIME::m_singleton = nullptr;
        m_er_data.reset();
    }

private:
    std::unique_ptr<RTM_EARLY_RETIME>& m_er_data;
};

// The host's set of input terms with its bucket count.
RTM_EARLY_RETIME::ITERM_SET l_copy_iterm_set(const RTM_UTILITY::ITERM_SET& host_set)
{
    RTM_EARLY_RETIME::ITERM_SET copy;
    copy.resize_set(host_set.bucket_count());
    for (CDB_ATOM_ITERM* iterm : host_set) copy.insert(iterm);
    return copy;
}

// The chip entry of a facade whose compile point check_chip_db checked.
CDB_CHIP_DB_ENTRY* l_chip_db_entry(CMP_FACADE* facade)
{
    return facade->get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry();
}

// Posts the exception being handled as an internal error and resets the
// process-wide flags a failed operation may have left set.
void l_report_caught() noexcept
{
    // Must be called from inside a catch handler: the bare throw below re-raises the current
    // exception in order to sort it by type, and with no exception active it would call
    // std::terminate. The outer try catches whatever the reporting itself throws.
    try {
        try {
            throw;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            RTM_DBG::msg("%s", e.what());
            msg_post_internal_error(e);
        } catch (const std::exception& e) {
            // An exception that is not an internal error has no source position of its own, so it
            // is wrapped with the position of this handler; the what() text is the clue to where
            // it came from.
            const MSG_INTERNAL_ERROR_EXCEPTION error(e.what(), "RTM", __FILE__, __LINE__);
            RTM_DBG::msg("%s", error.what());
            msg_post_internal_error(error);
        } catch (...) {
            const MSG_INTERNAL_ERROR_EXCEPTION error("unknown exception", "RTM", __FILE__, __LINE__);
            RTM_DBG::msg("%s", error.what());
            msg_post_internal_error(error);
        }
    } catch (...) {
        // Reporting must not fail the host.
    }
    // Stands after both try blocks so that it is reached even when the reporting failed. A solve
    // that threw in its parallel phase would otherwise leave the flag set for the next request.
    RTM_FLOW_STATE::set_multi_threaded(false);
}

// The frame of every operation: nothing unwinds into the host.
template <class R, class BODY>
R l_entry(R failure, BODY&& body) noexcept
{
    // The failure value is built by the caller before the body starts, so nothing has to be
    // computed once something has gone wrong. R is deduced from that value, and the body's result
    // must convert to it.
    try {
        return body();
    } catch (...) {
        l_report_caught();
        return failure;
    }
}

template <class BODY>
void l_entry_void(BODY&& body) noexcept
{
    // With no return value to carry a failure, the posted error and the debug line are the signs
    // the host gets that the body did not finish.
    try {
        body();
    } catch (...) {
        l_report_caught();
    }
}

void l_post(MSG_BASE* message)
{
    // Takes ownership: the message is deleted after posting, also when post() throws. A null
    // message is accepted and posts nothing.
    std::unique_ptr<MSG_BASE> owned(message);
    if (owned != nullptr) owned->post();
}

// Processor time of the whole process, added up over its threads. In a parallel run the difference
// between two readings can exceed the wall-clock time.
double l_process_cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Creates (or truncates) a file for writing; a file that cannot be opened
// costs one debug line.
bool l_open_for_write(std::ofstream& out, const char* name)
{
    out.open(name, std::ios::out | std::ios::trunc);
    if (out.is_open()) return true;
    RTM_DBG::msg("Open failed: %s", name);
    return false;
}

uint64_t l_freed_since(uint64_t start)
{
    // The comparison guards an unsigned subtraction. With start 10 and now 12 the process has
    // grown, and 10 - 12 would wrap to a huge number that looks like a great success; 0 is
    // returned instead.
    const uint64_t now = mem_info_get_process_current_virtual_used();
    return start > now ? start - now : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Factory, construction and destruction
// ---------------------------------------------------------------------------

extern "C" RTM_EXPORT RTM_UTILITY* rtm_utility_factory(RTM_ENV* env)
{
    // The cast fixes the frame's result type as RTM_UTILITY*; a bare nullptr would make it
    // std::nullptr_t. A constructor that throws has its storage freed by the new expression, the
    // error is posted and the host gets null. On success nothing here keeps the pointer, so the
    // caller holds the object.
    return l_entry(static_cast<RTM_UTILITY*>(nullptr), [env]() -> RTM_UTILITY* {
        RTM_DBG::init("rtm_utility.log");
        Tcl_Interp* interp = ztcl_get_interpreter();
        return new RTM_FLOW(interp, env);
    });
}

// Takes the design handles from the environment, loads the project settings and prepares the
// optional helpers. A null environment skips the handle set-up, leaving those members at their
// in-class defaults for the checks below to judge.
RTM_FLOW::RTM_FLOW(Tcl_Interp* interp, RTM_ENV* env) : m_env(env), m_interp(interp)
{
    if (env != nullptr) {
        m_facade = env->get_facade();
        m_atom_netlist = env->get_atom_netlist();
        m_amm_atom_mod_utility = env->get_amm_atom_mod_utility();
    }

    // The handles are checked before the project settings are read from
    // the facade.
    RTM_ASSERT(m_interp);
    RTM_ASSERT(m_facade);
    RTM_ASSERT(m_atom_netlist);

    RTM_KSF ksf(m_facade, false);
    // Two stages select the post-fit option set; any other stage gets the RACAD set.
    // get_post_fit_retimer_timing_models makes the same choice, so the two places should be kept
    // alike.
    const bool retime_stage = rtm_is_kfit_retime() || rtm_is_kfit_finalize();
    RTM_CFG::reload_ksf(&ksf, retime_stage ? CFG::CFG_MODE_POST_FIT_RTM : CFG::CFG_MODE_RACAD, m_env, false);

    // With this option on, construction ends here: no constrained-repopulation helper, no
    // memory-load list and no starting value for the memory peak.
    if (::cfg_is_on("fmorl_depopulate_lutram_port_a_data_in_ff_intenal_testing", false)) return;
    // The helper exists only while its option is on, so m_constrained_repop may be null.
    // repopulate_atom_netlist creates it later if the option has been turned on in the meantime.
    if (CFG::RTM_USE_CONSTRAINED_REPOP.m_value)
        m_constrained_repop = std::make_unique<RTM_CONSTRAINED_REPOP>(m_facade, m_atom_netlist);
    // Fills the list that unload_mem_if_needed walks. Left empty, that method would find nothing
    // to unload, however high the peak.
    if (CFG::RTM_DYNAMIC_MEMORY_UNLOAD.m_value) reset_mem_load_status();
    RTM_MEM::m_curr_peak = mem_info_get_process_current_virtual_used();
}

// The resets fix the order by hand: the run state goes first, then the constrained-repopulation
// helper, wherever the two stand in the class.
RTM_FLOW::~RTM_FLOW()
{
    m_flow_state.reset();
    m_constrained_repop.reset();
    // The rest follow in reverse declaration order.
}

// ---------------------------------------------------------------------------
// Retiming requests
// ---------------------------------------------------------------------------

bool RTM_FLOW::retime()
{
    return l_entry(false, [this] { return run_retime(); });
}

bool RTM_FLOW::retime_for_router(std::vector<PER_DOMAIN_INFO>& per_domain_info)
{
    // The body returns true whatever the solve found, so false here means that an exception was
    // caught, not that no solution exists.
    return l_entry(false, [this, &per_domain_info] { return run_retime_for_router(per_domain_info); });
}

bool RTM_FLOW::early_retime(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms,
                            ATOM_LIST& modified_atoms)
{
    // As with the router request, false reports a caught exception. modified_atoms is assigned at
    // the very end of the body, so after a failure in the solve or teardown it still holds what
    // the caller passed in.
    return l_entry(false, [&] { return run_early_retime(dedicated_iterms, shared_iterms, modified_atoms); });
}

bool RTM_FLOW::run_retime()
{
    // Both clocks start before the log is selected and the set-up runs, so the totals printed at
    // the end cover the whole request and not just the solve.
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = l_process_cpu_seconds();
    RTM_PROFILE_BIN bin("retime", l_request_level, "Retimer");
    const uint64_t instructions_start = m_perf.get_value();

    const bool skyhop = rtm_is_kfit_skyhop();
    if (skyhop) {
        RTM_DBG::init("shc_debug.log");
        l_post(MSG_RTM::I::SKYHOP_START());
    } else {
        RTM_DBG::init("rtm_debug.log");
        l_post(MSG_RTM::I::TESSO_RETIMER_START());
    }

    // A failed request must not leave the project's assignment replaced.
    auto ccpp_guard = l_on_failure([this] { restore_ccpp_setting(); });
    // The guard above is armed before the assignment is touched. That is fine because
    // restore_ccpp_setting does nothing until this set-up has recorded that a value was replaced.
    pre_retiming_setup_operations(false);
    // Stops with the run state built: no solve, no teardown, and true as the result. The dismiss
    // is needed because the guard would otherwise run its undo on this ordinary return.
    if (CFG::RTM_STOP_AFTER_FIRST_BUILD_WITH_RES.m_value) {
        ccpp_guard.dismiss();
        return true;
    }

    RTM_DYGR* dygr = m_flow_state->rtm_dygr();
    RTM_ASSERT(dygr != nullptr);
    dygr->print_dev_die_info("post-initialize");

    RTM_UNLOAD* unload = m_flow_state->rtm_unload();
    RTM_ASSERT(unload != nullptr);
    // Device data is given up for the length of the solve to lower its memory use. The teardown
    // and its reports come after the reload below, so they find the data back in place.
    unload->unload("pre-retime_circuit");
    // The device data comes back on every way out of the solving phase.
    auto reload_guard = l_on_failure([unload] { unload->reload("post-retime_circuit"); });

    if (CFG::RTM_MEM_TRACKING.m_value) mem_tbb_tracking_flush_peak();
    const bool success = retime_circuit(nullptr);
    if (CFG::RTM_MEM_TRACKING.m_value) {
        std::ofstream out;
        if (l_open_for_write(out, "mem_tbb_fileline.retimer_core.log")) mem_dump_tbb_fileline_tracking(out);
    }

    // Dismissed before the explicit reload, not after it: if that reload threw with the guard
    // still armed, the unwinding would start the same reload again.
    reload_guard.dismiss();
    unload->reload("post-retime_circuit");

    // Runs for a failed solve as well, because it also restores the project assignment and
    // releases the kept solver. The flag it receives decides about the completion marker.
    post_retiming_teardown_operations(success);
    // Dismissed only now, so that an exception anywhere in the teardown still brings the
    // assignment back. If the teardown had already restored it, the second restore writes the same
    // value again.
    ccpp_guard.dismiss();

    l_post(skyhop ? MSG_RTM::I::SKYHOP_COMPLETED() : MSG_RTM::I::TESSO_RETIMER_COMPLETED());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double cpu = l_process_cpu_seconds() - cpu_start;
    // The counter is read as a running total, so the work of this request is the difference of two
    // readings, here in units of 10^9 instructions.
    const double giga = static_cast<double>(m_perf.get_value() - instructions_start) / 1e9;
    RTM_DBG::msg("Total retimer run-time: cpu=%.2f wc=%.2f giga-instr=%.2f", cpu, wall, giga);
    dygr->print_dev_die_info("post-retime");
    return success;
}

bool RTM_FLOW::run_retime_for_router(std::vector<PER_DOMAIN_INFO>& per_domain_info)
{
    RTM_PROFILE_BIN bin("retime", l_request_level, "Retimer");
    RTM_DBG::init("rtm_for_router_debug.log");
    auto ccpp_guard = l_on_failure([this] { restore_ccpp_setting(); });
    // Unlike run_retime, this path posts no start or end message and does not unload device data
    // around the solve.
    pre_retiming_setup_operations(false);
    const bool success = retime_circuit(&per_domain_info);
    post_retiming_teardown_operations(success);
    ccpp_guard.dismiss();
    // The host's contract: true whatever the outer loop did.
    return true;
}

bool RTM_FLOW::run_early_retime(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms,
                                ATOM_LIST& modified_atoms)
{
    RTM_DBG::init("rtm_early_debug.log");

    // Every request gets a fresh support object. One found on entry belongs
    // to someone else: it is neither reused nor destroyed.
    std::unique_ptr<RTM_EARLY_RETIME> er_data;
    // Declared after er_data, so it is destroyed first and its reference stays valid. It stands
    // before the object is made, so a throw from any of the steps below still leaves the singleton
    // cleared.
    L_EARLY_RETIME_SCOPE er_scope(er_data);
    RTM_DEV_ASSERT(RTM_EARLY_RETIME::m_singleton == nullptr,
                   "An early-retiming support object exists already; building a fresh one");
    er_data = std::make_unique<RTM_EARLY_RETIME>(l_copy_iterm_set(dedicated_iterms), l_copy_iterm_set(shared_iterms));
    // The cache is filled before the object is published through the singleton, so code that
    // reaches it that way sees the cache loaded.
    er_data->load_drix_gid_cache();
    RTM_EARLY_RETIME::m_singleton = er_data.get();
    er_data->load_min_reg_ff(m_atom_netlist);

    auto ccpp_guard = l_on_failure([this] { restore_ccpp_setting(); });
    pre_retiming_setup_operations(true);
    const bool success = retime_circuit(nullptr);
    post_retiming_teardown_operations(success);
    ccpp_guard.dismiss();
    // Ends the support object's life once the teardown is done with it. What follows reads from
    // the atom manager of the run state, which stays alive after the request.
    er_scope.release();

    // The atoms the run edited in place go back to the host, by atom id.
    modified_atoms = m_flow_state->atom_mgr()->get_modified_atoms();
    // True even when the solve found nothing; in that case the list of modified atoms is still
    // handed over as the atom manager reports it.
    return true;
}

// router_list is the address of the router's vector of per-domain records, passed as an untyped
// pointer, or null for the other requests. Null or not is what the outer loop uses to tell them
// apart.
bool RTM_FLOW::retime_circuit(void* router_list)
{
    RTM_PROFILE_BIN bin("retime core", l_request_level);
    return run_outer_loop_around_retiming_algorithm(router_list);
}

bool RTM_FLOW::run_outer_loop_around_retiming_algorithm(void* router_list)
{
    // Cleared here because post_retiming_reporting adds its time to this slot instead of setting
    // it; without the reset the time would pile up over several requests.
    RTM_STATS::FLOAT_STATS[1] = 0.0f;
    RTM_ASSERT(m_flow_state != nullptr);
    const bool early = m_flow_state->is_in_early_rtm();
    const bool post_fit = m_flow_state->is_in_tesso_retimer();
    // The order of the tests is the order of precedence. A router list wins over every option,
    // then come solution loading, the hold investigation, the greedy runs, hold-path
    // classification and Skyhop, with the plain loop as the fallback. If two options are on, the
    // earlier test decides.
    if (router_list != nullptr) return run_rtm_flow_outer_loop_inc_k_aware(router_list);
    if (CFG::RTM_LOAD_SOLUTION_RESOLUTION.m_value) return run_load_solution_resolution();
    if (CFG::RTM_HOLD_PESSIMISM_INVESTIGATION.m_value) return run_rtm_flow_hold_pessimism_investigation();
    // True runs the greedy resolution forward, false backward. Each direction has one option for
    // early runs and one for post-fit runs; with both directions enabled, forward is taken.
    if ((early && CFG::RTM_GREEDY_FORWARD_EARLY_RETIME.m_value) ||
        (post_fit && CFG::RTM_GREEDY_FORWARD_RESOLUTION.m_value))
        return run_min_flow_greedy_resolution(true);
    if ((early && CFG::RTM_GREEDY_BACKWARD_EARLY_RETIME.m_value) ||
        (post_fit && CFG::RTM_GREEDY_BACKWARD_RESOLUTION.m_value))
        return run_min_flow_greedy_resolution(false);
    if (CFG::RTM_ENABLE_DYNAMIC_HOLD_PATH_CLASSIFICATION.m_value)
        return run_rtm_flow_dynamic_hold_path_classification();
    // Needs the option and the Skyhop stage together; a Skyhop stage with the option off falls
    // through to the plain loop.
    if (CFG::RTM_ENABLE_SKYHOP_COMPILE && rtm_is_kfit_skyhop()) return run_rtm_flow_outer_loop_skyhop();
    return run_rtm_flow_outer_loop_none();
}

bool RTM_FLOW::run_rtm_flow_outer_loop_none()
{
    // Held in a local so that switching on and switching off follow the same decision even if the
    // option changes during the solve.
    const bool incremental = CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value;
    if (incremental) {
        m_flow_state->set_sta_incremental_mode(true);
        RTM_DBG::msg("turn on sta incremental mode");
    }
    auto incremental_guard = l_on_failure([this] {
        if (m_flow_state->is_sta_incremental_mode()) m_flow_state->set_sta_incremental_mode(false);
    });
    // With infinite slack, timing cannot be what rules out a solution, so a failure here points at
    // the constraints themselves. It runs before the counters start and so does not distort the
    // solve statistics.
    if (CFG::RTM_DEPOPULATION && CFG::RTM_SANITY_CHECKS.m_value) {
        const bool found_solution = run_single_solve_with_infinite_slack();
        RTM_ASSERT(found_solution);
    }
    const uint64_t instructions_start = m_perf.get_value();
    GEN_STOPWATCH stopwatch(true, 0);
    // A single solve with an empty slack vector. The stopwatch and the instruction counter enclose
    // just this call, so reporting time is not included.
    const bool success = run_retiming_algorithm(RTM_SLACK_VEC(), false, false);
    stopwatch.stop();
    // Slots 3, 4 and 5 hold processor seconds, elapsed seconds and giga-instructions of the solve.
    // The Skyhop loop fills the same slots in the same order, so the statistics report can read
    // them for either flow.
    RTM_STATS::FLOAT_STATS[3] = static_cast<float>(stopwatch.cpu_elapsed());
    RTM_STATS::FLOAT_STATS[4] = static_cast<float>(stopwatch.elapsed());
    RTM_STATS::FLOAT_STATS[5] = static_cast<float>(static_cast<double>(m_perf.get_value() - instructions_start) / 1e9);
    // A failed solve skips the whole reporting step, and with it the place that updates
    // m_write_report, which the teardown consults before it writes the report.
    if (success) {
        const char* title = "Retimer";
        // Early takes precedence over strict: the environment's flag 2 is looked at only outside
        // early runs, and a missing environment gives the plain title.
        if (m_flow_state->is_in_early_rtm())
            title = "Early-Retimer";
        else if (m_env != nullptr && m_env->get_bool_data(2))
            title = "Strict-Retimer";
        rtm_report_fmax_summary(title, m_flow_state.get(), nullptr);
        if (!CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value) post_retiming_reporting("Retiming Results");
    }
    if (m_flow_state->rtm_dygr() != nullptr)
        m_flow_state->rtm_dygr()->print_dev_die_info("post-run-retiming-algorithm");
    // The guard covers the solve and the reporting. It is dismissed first so that the mode is
    // switched off once, by the lines below, and the log shows it.
    incremental_guard.dismiss();
    if (incremental) {
        m_flow_state->set_sta_incremental_mode(false);
        RTM_DBG::msg("turn off sta incremental mode");
    }
    return success;
}

bool RTM_FLOW::run_rtm_flow_outer_loop_skyhop()
{
    if (CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value) {
        m_flow_state->set_sta_incremental_mode(true);
        RTM_DBG::msg("turn on sta incremental mode");
    }
    auto incremental_guard = l_on_failure([this] {
        if (m_flow_state->is_sta_incremental_mode()) m_flow_state->set_sta_incremental_mode(false);
    });
    // The Skyhop driver gets this object, the run state and the starting Fmax figures, and runs
    // the repeated solves itself; this method provides the mode switching, the timing and the
    // final reports.
    RTM_SHC shc(*this, *m_flow_state, m_fmax_info, m_interp);
    bool success = false;
    {
        const char* bin_name = "outer-loop";
        // The braces set the lifetime of this bin. get_open_seconds looks it up by name and needs
        // it open, so the query has to stay inside the block and use the same name.
        RTM_PROFILE_BIN bin(bin_name);
        const uint64_t instructions_start = m_perf.get_value();
        success = shc.run_outer_loop();
        double wall = 0.0;
        double cpu = 0.0;
        GEN_PROFILE_BINS::get_open_seconds(bin_name, wall, cpu);
        RTM_STATS::FLOAT_STATS[3] = static_cast<float>(cpu);
        RTM_STATS::FLOAT_STATS[4] = static_cast<float>(wall);
        RTM_STATS::FLOAT_STATS[5] =
            static_cast<float>(static_cast<double>(m_perf.get_value() - instructions_start) / 1e9);
        // Comes after the statistics were taken, so slots 3 to 5 exclude the reporting although
        // the bin is still open. Unlike the plain loop, this one reports whether or not the outer
        // loop succeeded.
        rtm_report_fmax_summary("Skyhop (End)", m_flow_state.get(), nullptr);
        post_retiming_reporting_common();
        incremental_guard.dismiss();
        if (CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value) {
            m_flow_state->set_sta_incremental_mode(false);
            RTM_DBG::msg("turn off sta incremental mode");
        }
    }
    return success;
}

// Writes the detailed report of one run, ending with the common part shared with the Skyhop flow.
// The title argument is unused. Early runs take a short path of their own and return before the
// detailed tables.
void RTM_FLOW::post_retiming_reporting(const char* /*title*/)
{
    RTM_ASSERT(m_flow_state != nullptr);
    if (m_flow_state->is_in_early_rtm()) {
        RTM_STATS::print_retimer_stats_for_early_rtm();
        // An early run that writes its report (after placement, or when
        // asked to) goes through the common reporting, which decides the
        // teardown's write. The report's set-up makes no retiming folder in
        // early runs: the folder is made, or emptied, here.
        if (CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value || CFG::RTM_EARLY_RETIMER_WRITE_REPORT.m_value) {
            RTM_ASSERT(m_flow_state->ksf() != nullptr);
            {
                // This inner block ends the accessor before the common reporting below opens one
                // of its own on the same report.
                RTM_REPORT_ACCESSOR accessor(m_facade->get_revision_name(), m_flow_state->ksf()->m_is_skyhop_flow);
                RDB_FOLDER_OBJECT* folder = nullptr;
                if (accessor.has_rtm_folder()) {
                    // An existing folder is emptied and reused, so tables of an earlier run do not
                    // mix with the new ones; otherwise a new folder is created and appended to its
                    // parent. Both ways end with the folder marked as initialised.
                    folder = accessor.get_rtm_folder();
                    folder->clear();
                } else {
                    folder = new RDB_FOLDER_OBJECT(accessor.get_rtm_folder_name());
                    accessor.get_folder_where_rtm_report_should_go()->append(folder);
                }
                folder->set_initialized(true);
            }
            post_retiming_reporting_common();
        }
        // Without either of the two options an early run has only printed its statistics by this
        // point; no folder is touched and nothing is prepared for the teardown to write.
        return;
    }
    const char* const bin_name = "rtm_post_retiming_reporting";
    RTM_PROFILE_BIN bin(bin_name, l_step_level);
    RTM_REPORT* report = m_flow_state->report();
    // 1.
    RTM_ASSERT(m_flow_state->ksf() != nullptr);
    {
        RTM_REPORT_ACCESSOR accessor(m_facade->get_revision_name(), m_flow_state->ksf()->m_is_skyhop_flow);
        RDB_FOLDER_OBJECT* folder = accessor.get_rtm_folder();
        // 2.
        if (CFG::RTM_SHOW_LIMIT_PER_CT.m_value && !CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value) {
            RTM_PROFILE_BIN limit_bin("report_limit_per_ct", l_request_level);
            std::vector<std::vector<unsigned long>> limits = determine_limit_per_super_ct(
                CFG::RTM_SHOW_LIMIT_PER_CT_DELAY_STEPS.m_value, CFG::RTM_SHOW_LIMIT_PER_CT_NUM_CYCLES.m_value);
            // The negative-cycle report needs a final set of clock transfers. The test keeps the
            // set from being finalised twice, and step 5 repeats it for runs in which this step
            // was skipped.
            if (!report->cts_are_finalized()) report->finalize_clock_transfers();
            report->report_negative_cycles_non_shc(*folder, limits, m_interp);
        }
        // 3.
        if (CFG::RTM_VARIABLE_LATENCY_VERBOSE.m_value) {
            RTM_PROFILE_BIN vlat_bin("report_variable_latency", l_request_level);
            report->dump_legacy_variable_latency_report();
            RDB_TCL_TABLE_OBJECT* tables[4] = {nullptr, nullptr, nullptr, nullptr};
            report->build_legacy_variable_latency_report(tables, nullptr);
            // Only the first two slots are added to the folder, and a slot still null after the
            // build is passed over.
            for (int i = 0; i < 2; ++i)
                if (tables[i] != nullptr) RTM_REPORT::add_table(*folder, tables[i]);
        }
        // 4.
        if (CFG::RTM_BASE_NUM_REG_PER_NODE.m_value > 0) dump_excess_reg_usage();
        // 5.
        if (CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT.m_value) {
            RTM_PROFILE_BIN fmax_bin("report_before_after_fmax", l_request_level);
            // Measured now, after the solve, and compared with m_fmax_info, which the set-up took
            // beforehand. The set-up tests this same option, so the earlier figures are there
            // whenever this step runs.
            RTM_FMAX_INFO after;
            after.update_fmax_info(m_interp, *m_flow_state);
            // The tables are per clock transfer: when the limit report did
            // not run, the transfer set is declared final here.
            if (!report->cts_are_finalized()) report->finalize_clock_transfers();
            report->report_before_after_fmax(*folder, m_fmax_info, after, nullptr);
        }
    }
    // 6.
    // The bin is open here (its scope), so the host finds it.
    double wall = 0.0;
    double cpu = 0.0;
    // The elapsed time so far goes into slot 1 before step 7, because that step prints the
    // statistics. The time of the common part itself is therefore not in the figure.
    GEN_PROFILE_BINS::get_open_seconds(bin_name, wall, cpu);
    RTM_STATS::FLOAT_STATS[1] = RTM_STATS::FLOAT_STATS[1] + static_cast<float>(wall);
    // 7.
    post_retiming_reporting_common();
}

// Prints the statistics into the report folder, which must already exist, and sets m_write_report
// for the teardown: true for post-fit runs, and for early runs when one of the two early-report
// options is on. Nothing is written to disk for the report itself until write_report_at_teardown
// acts on that flag.
void RTM_FLOW::post_retiming_reporting_common()
{
    const char* const bin_name = "rtm_post_retiming_reporting_common";
    RTM_PROFILE_BIN bin(bin_name, l_step_level);
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->ksf() != nullptr);
    // 1.
    RTM_REPORT_ACCESSOR accessor(m_facade->get_revision_name(), m_flow_state->ksf()->m_is_skyhop_flow);
    RDB_FOLDER_OBJECT* folder = accessor.get_rtm_folder();
    // 2.
    m_write_report = m_flow_state->is_in_tesso_retimer() ||
                     (m_flow_state->is_in_early_rtm() &&
                      (CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value || CFG::RTM_EARLY_RETIMER_WRITE_REPORT.m_value));
    // 3.
    RTM_STATS::print_report(m_flow_state->report(), *folder);
    // 4.
    double wall = 0.0;
    double cpu = 0.0;
    // Must stay after print_report, and within the bin's scope, for the logged time to include the
    // printing.
    GEN_PROFILE_BINS::get_open_seconds(bin_name, wall, cpu);
    RTM_DBG::msg("rtm_report writing to disk and printing stats report took%f seconds", wall);
}

void RTM_FLOW::post_retiming_teardown_operations(bool success)
{
    // Finishes a request after the solve: dumps, traits, netlist changes, report, restoring the
    // assignment, completion marker. It runs for a failed solve too; only the marker depends on
    // the outcome.
    RTM_PROFILE_BIN bin("post-retime", l_request_level);
    // After a post-fit or router request no solve reuses the kept solver:
    // it goes before the atom netlist's edit, the run's heap peak. An early
    // request keeps it for the placer's next call.
    if (m_flow_state != nullptr && !m_flow_state->is_in_early_rtm()) m_flow_state->release_kept_solver();
    // 1. to 4.
    if (CFG::RTM_DUMP_GRAPHS.m_value) {
        RTM_DBG::msg("dumping iter %s", "iter_netlist_last");
        RTM_ASSERT(m_flow_state != nullptr && m_flow_state->tdb_netlist_mgr() != nullptr);
        m_flow_state->tdb_netlist_mgr()->dump_tdb_netlist("iter_netlist_last");
    }
    if (::cfg_is_on("rtm_log_dont_touch_info_to_trait", true)) {
        RTM_ASSERT(m_flow_state != nullptr && m_flow_state->dont_touch_mgr() != nullptr);
        m_flow_state->dont_touch_mgr()->log_dont_touch_info_to_trait(m_flow_state->atom_netlist());
    }
    // 3. The database lives until it is handed over; otherwise step 7
    // destroys it, also on the way out of an internal error.
    auto nvd = std::make_unique<NVD_RTM_DATABASE>();
    // The builder writes into the database through a plain pointer, so it must not be used once
    // the database has been handed over.
    RTM_NVD_DATABASE_BUILDER builder(nvd.get());
    // 4.
    if (CFG::RTM_APPLY_CHANGES_TO_ATOM_NETLIST.m_value) {
        // Two choices give four cases. Post-fit runs that commit also feed the database, and write
        // the report after the netlist was changed; other runs that commit write the report before
        // it. Without commit the changes are applied in memory and neither report nor database is
        // written.
        RTM_ATOM_MGR* atom_mgr = m_flow_state->atom_mgr();
        RTM_REPORT* report = m_flow_state->report();
        const bool commit = CFG::RTM_COMMIT_CHANGED_ATOM_NETLIST_TO_DISK.m_value;
        if (m_flow_state->is_in_tesso_retimer()) {
            if (commit) {
                // The register properties are collected before the next call edits the atom
                // netlist. That call gets the same builder and adds its own records, which is why
                // the database is serialised last.
                report->build_reg_property_info_for_nvd(builder);
                atom_mgr->apply_changes_to_atom_netlist(&builder);
                write_report_at_teardown();
                if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) write_add_pipelining_info_to_atom_trait();
                // release() gives up ownership along with the pointer, so the unique_ptr is empty
                // afterwards and does not destroy the database at the end of the scope.
                serialize_nvd_rtm_database(nvd.release());
            } else {
                atom_mgr->apply_changes_to_atom_netlist(nullptr);
                if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) write_add_pipelining_info_to_atom_trait();
            }
        } else {
            if (commit) write_report_at_teardown();
            atom_mgr->apply_changes_to_atom_netlist(nullptr);
            report->write_to_ccycle_db();
            if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) write_add_pipelining_info_to_atom_trait();
        }
    }

    // 5.
    restore_ccpp_setting();
    // 6.
    if (success && CFG::RTM_GENERATE_RETIMING_COMPLETED.m_value) {
        // An empty file whose presence is the message. It is made as the last step, so a teardown
        // that threw earlier leaves no new marker; failing to create it costs a debug line and
        // does not fail the request.
        std::ofstream marker;
        l_open_for_write(marker, "retiming_completed");
    }
    // 7. `nvd` goes with this scope unless it was handed over.
}

void RTM_FLOW::write_report_at_teardown()
{
    // Set by post_retiming_reporting_common. When that did not run, for instance after a failed
    // plain solve, the flag keeps the value it had.
    if (!m_write_report) return;
    RTM_REPORT* report = m_flow_state->report();
    {
        RTM_REPORT_ACCESSOR accessor(m_facade->get_revision_name(), m_flow_state->ksf()->m_is_skyhop_flow);
        RDB_FOLDER_OBJECT* folder = accessor.get_rtm_folder();
        report->update_critical_chain_nodes(folder, m_flow_state->atom_mgr());
        if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) report->create_add_pipelining_table(*folder);
    }
    // The chain nodes and the pipelining table have to be in place before this call, and the block
    // above has closed its accessor by then.
    report->write_report();
}

void RTM_FLOW::write_add_pipelining_info_to_atom_trait()
{
    RTM_ASSERT(m_flow_state != nullptr);
    const ADD_PIPELINING_MGR* groups = m_flow_state->add_pipelining_mgr();
    // No group manager means that there is nothing to record; this is not an error, so it is
    // tested before the trait definition is required to be valid.
    if (groups == nullptr) return;
    const DTRAIT::DETAIL::DEFINITION trait = rtm_get_auto_pipeline_trait_definition();
    RTM_ASSERT(trait.is_valid());
    DTRAIT::TRAIT_TABLE& traits = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    // The host changes a trait of category 7 on any atom, others only on
    // atoms that may be modified.
    const bool any_atom = trait->name.get_category() == 7;

    // Groups by name, so that the debug lines read the same on every run.
    std::vector<const ADD_PIPELINING_MGR::TABLE::value_type*> sorted;
    // Pointers into the table are sorted, not copies of the groups. The table must not change
    // while they are in use, and nothing below modifies it.
    sorted.reserve(groups->size());
    for (const auto& group : *groups) sorted.push_back(&group);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

    for (const auto* group : sorted) {
        const ADD_PIPELINING_MGR::MEMBER_MAP& members = group->second.second;
        if (members.empty()) continue;
        // The stages earlier retiming stages recorded on the first register.
        long long base = 0;
        // Three sources in turn: the value on the group's first register, the trait's default,
        // then 0. The last also covers a lookup that fails after touching the variable.
        if (!traits.get_value(trait, members.begin()->first, base) && !traits.get_default_value(trait, base)) base = 0;
        const int stages = members.begin()->second;
        // The first member's count stands for the whole group, and each member receives the same
        // total. If the first register carries 2 from an earlier stage and this stage adds 3, all
        // members are set to 5, and a later stage starts from 5.
        const long long total = base + stages;
        RTM_DBG::msg("Added %lld (%d from current retiming stage) pipelining stages for add_pipelining group %s", total,
                     stages, group->first.c_str());
        // A group with no added stages is still logged, but its traits are left as they are.
        if (stages <= 0) continue;
        for (const auto& member : members) {
            CDB_ATOM_NODE* atom = member.first;
            // Both the atom and its netlist must allow changes. A null atom counts as not
            // modifiable, which is why the error text below has a substitute for its path.
            const bool modifiable = atom != nullptr && atom->is_modifiable() && atom->get_parent_netlist() != nullptr &&
                                    atom->get_parent_netlist()->is_modifiable();
            if (!any_atom && !modifiable)
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Atom %s may not be modified",
                                                atom != nullptr ? atom->get_string_hpath().c_str() : "(none)");
            traits.set_value(trait, atom, total);
        }
    }
}

void RTM_FLOW::restore_ccpp_setting()
{
    // The flag is true only if an assignment existed and its old value was saved. It is not
    // cleared here, so the guard may repeat the restore after the teardown; the saved value is the
    // same both times. scratch just receives the temporary value being replaced.
    if (!m_ccpp_setting_replaced) return;
    int scratch = 0;
    hack_ccpp_ksf_setting(m_ccpp_saved_value, scratch);
}

bool RTM_FLOW::is_out_of_date(CMP_FACADE* facade) const
{
    // True when the host has moved to another facade, atom netlist or timing netlist, or when no
    // run state exists yet. These are comparisons of object identity, so a netlist edited in place
    // still counts as current. A different facade returns at once, before its entries are looked
    // at.
    if (facade != m_facade) return true;
    RTM_ASSERT(m_facade);
    CDB_CMP_ENTRY* cmp_action_point_instance = m_facade->get_cmp_action_point_instance();
    RTM_ASSERT(cmp_action_point_instance != nullptr);
    CDB_DB_ENTRIES* db_entries = cmp_action_point_instance->get_db_entries();
    RTM_ASSERT(db_entries != nullptr);
    const CDB_CHIP_DB_ENTRY* chip_db_entry = db_entries->get_chip_db_entry();
    RTM_ASSERT(chip_db_entry != nullptr);
    if (chip_db_entry->get_atom_netlist() != m_atom_netlist) return true;
    if (m_flow_state == nullptr) return true;
    const STA_DB_MGR* mgr = sta_get_db_mgr();
    RTM_ASSERT(mgr);
    return mgr->get_tdb_netlist() != m_flow_state->tdb_netlist();
}

void RTM_FLOW::reset_flow_state()
{
    // Ends in an internal error and leaves the run state untouched.
    MSG_INTERNAL_ERROR::report("RTM_FLOW::reset_flow_state feature not supported yet.", "RTM", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------
// Run set-up
// ---------------------------------------------------------------------------

void RTM_FLOW::pre_retiming_setup_operations(bool is_early)
{
    // Prepares a request in a fixed order: the assignment is replaced first because building the
    // run state depends on it, and the Fmax figures come after the run state they are measured on.
    RTM_PROFILE_BIN bin("pre_retiming_setup_operations", l_step_level);
    RTM_CFG::report_changed_inis();
    // Suppose the project holds 5 and the option is 20. This call saves 5 and writes 20;
    // initialize_flow_state then saves 20, writes 20 and puts 20 back, so 20 stays in force for
    // the run; the teardown writes 5 again.
    m_ccpp_setting_replaced = hack_ccpp_ksf_setting(CFG::RTM_TDC_CCPP_TRADEOFF_TOLERANCE.m_value, m_ccpp_saved_value);
    initialize_flow_state(is_early);
    initialize_flow_settings();
    // Leaves before reports, Fmax figures and statistics are prepared. The test ignores early
    // requests, which carry on with the full set-up.
    if (CFG::RTM_STOP_AFTER_FIRST_BUILD_WITH_RES.m_value && !is_early) return;
    // Needed only when solves are split by super clock transfer: an edge between nodes that share
    // no transfer would belong to none of the separate problems.
    if (CFG::RTM_BF_PARALLEL_PER_SUPER_CT.m_value || CFG::RTM_FLOW_RETIMER_PARALLEL_PER_SUPER_CT.m_value)
        check_straddlers();
    // 7.
    m_flow_state->report()->clean_all_reports();
    // 8.
    if (CFG::RTM_REPORT_SHOW_SLACK_IN_BASE_RETIMING_REPORT.m_value ||
        (is_early && CFG::RTM_EARLY_RETIMING_DEBUG.m_value) || m_flow_state->is_skyhop_flow())
        m_fmax_info.update_fmax_info(m_interp, *m_flow_state);
    // 9.
    RTM_STATS::INT_STATS[0].store(0);
    // 10.
    if (is_early) {
        // The summary before the run, under a title that matches the kind of request, to be set
        // against the one printed after the solve.
        rtm_report_fmax_summary("Early-RTM (Pre-Retimer)", m_flow_state.get(), nullptr);
    } else if (rtm_is_kfit_retime()) {
        RTM_ASSERT(m_env);
        rtm_report_fmax_summary(m_env->get_bool_data(2) ? "Strict-Retimer (Before)" : "Retimer (Before)",
                                m_flow_state.get(), nullptr);
    }
}

bool RTM_FLOW::hack_ccpp_ksf_setting(int tolerance, int& previous)
{
    // Sets the tolerance in the project and returns whether there is an old value to put back. A
    // negative tolerance means that the option is unused: nothing is changed and `previous` is
    // left alone.
    if (tolerance < 0) return false;
    RTM_ASSERT(m_facade);
    HDB_ASGN_INSTANCE* cap_inst = m_facade->get_assignment_instance();
    RTM_ASSERT(cap_inst != nullptr);
    const HDB_DERIVED_OPTION<int>* existing = HDB_DERIVED_OPTION<int>::get_single_option(
        m_facade->get_option_interface(), ACF_TDC_CCPP_TRADEOFF_TOLERANCE, true);
    // Read before the assignment is overwritten below; afterwards the old value would be gone.
    if (existing != nullptr) previous = existing->get_value();

    // Room for any tolerance that reaches this point: the largest 32-bit value, 2147483647, has
    // ten digits and needs eleven characters with the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", tolerance);
    if (existing != nullptr) {
        HDB_ASSIGNMENT* existing_asg = existing->get_assignment();
        RTM_ASSERT(existing_asg != nullptr);
        existing_asg->set_value(text);
        return true;
    }
    const HDB_ASGN_DESCRIPTION description(HDB_ASGN_DESCRIPTION::KIND_GLOBAL_VARIABLE, ACF_TDC_CCPP_TRADEOFF_TOLERANCE,
                                           text, HDB_ASGN_ARGUMENTS());
    // With no assignment to overwrite, a new one is created. The result is then false, because
    // there is no earlier value to restore, so the callers leave the new assignment in place.
    HDB_ASSIGNMENT* asgn = cap_inst->create_assignment(description);
    RTM_ASSERT(asgn != nullptr);
    return false;
}

void RTM_FLOW::initialize_flow_state(bool is_early)
{
    int saved = 0;
    // Holds the tolerance in place while the run state is built. The set-up has normally written
    // it already, in which case the saved value is that same tolerance and restoring it changes
    // nothing.
    const bool changed = hack_ccpp_ksf_setting(CFG::RTM_TDC_CCPP_TRADEOFF_TOLERANCE.m_value, saved);
    // The run state is built by the first request and reused by the later ones. is_early is passed
    // on only when a new state is built.
    if (m_flow_state == nullptr) {
        m_flow_state = std::make_unique<RTM_FLOW_STATE>(m_atom_netlist, m_facade, m_interp, &m_perf);
        // A half-built run state must not serve a later request.
        auto drop_guard = l_on_failure([this] { m_flow_state.reset(); });
        // The guard above is armed between construction and this call, since a half-initialised
        // object would pass the null test on the next request and be reused.
        m_flow_state->initialize(m_env, is_early);
        drop_guard.dismiss();
        if (CFG::RTM_STOP_AFTER_FIRST_BUILD_WITH_RES.m_value && !is_early) return;
    }
    if (changed) {
        int scratch = 0;
        hack_ccpp_ksf_setting(saved, scratch);
    }
}

void RTM_FLOW::initialize_flow_settings()
{
    // Copies options into members at the start of every request, because the run state and these
    // members outlive a single one.
    m_extended_heuristic_constraints = CFG::RTM_EXTENDED_HEURISTIC_CONSTRAINTS.m_value;
    m_heuristic_path_steps = CFG::RTM_HEURISTIC_PATH_STEPS.m_value;
    // The delay option wins: minimising starts disabled whatever the relax-hold option says.
    // Otherwise the relax-hold option decides. The setup cost below follows the same pattern with
    // its own pair of options.
    if (CFG::RTM_DELAY_MINIMIZE_HOLD_COST_UNTIL_FMAX_REACHED.m_value) {
        m_minimize_hold_cost_enabled = false;
        RTM_DBG::msg("Delay minimizing hold until fmax reached");
    } else {
        m_minimize_hold_cost_enabled = CFG::RTM_RELAX_HOLD_CONSTRAINTS.m_value;
        RTM_DBG::msg("Minimize hold: %c", m_minimize_hold_cost_enabled ? 'Y' : 'N');
    }
    m_hold_cost_minimized = false;
    if (CFG::RTM_DELAY_MINIMIZE_SETUP_COST_UNTIL_FMAX_REACHED.m_value) {
        m_minimize_setup_cost_enabled = false;
        RTM_DBG::msg("Delay minimizing setup until fmax reached");
    } else {
        m_minimize_setup_cost_enabled = CFG::RTM_MINIMIZE_SETUP_COST.get_value();
        RTM_DBG::msg("Minimize setup: %c", m_minimize_setup_cost_enabled ? 'Y' : 'N');
    }
    m_setup_cost_minimized = false;
}

// Takes ownership of the given state and destroys the previous one, so pointers obtained from the
// old state are invalid afterwards. An empty pointer leaves no state, and the next request builds
// one.
void RTM_FLOW::adopt_flow_state(std::unique_ptr<RTM_FLOW_STATE> state) { m_flow_state = std::move(state); }

void RTM_FLOW::check_straddlers()
{
    RTM_ASSERT(m_flow_state != nullptr);
    check_straddlers(*m_flow_state);
}

void RTM_FLOW::check_straddlers(RTM_FLOW_STATE& state)
{
    // Finds edges whose two end nodes share no super clock transfer and pins both ends, so that
    // solving each transfer separately cannot move one side without the other knowing.
    RTM_PROFILE_BIN bin("check_straddlers", l_step_level);
    const RTM_DUAL_GRAPH& dual_graph = *state.dual_graph();
    RTM_CONSTRAINT_GRAPH& graph = *state.constraint_graph();
    const RDG_NODE_ID host = dual_graph.get_host_node_id();
    if (host == RDG_INVALID_NODE_ID)
        MSG_INTERNAL_ERROR::report("m_host_node_id != RDG_INVALID_NODE_ID", "RTM", __FILE__, __LINE__);
    const bool verbose = CFG::RTM_FLOW_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);

    // Every straddling edge is found before any node changes.
    std::vector<std::pair<uint32_t, uint32_t>> straddlers;
    for (uint32_t id = 0; id < graph.get_num_edges(); ++id) {
        const RBF_EDGE* edge = graph.get_edge_ptr(id);
        // Edge ids can have gaps, so a null entry is normal. Disabled edges do not constrain a
        // solve and are passed over too.
        if (edge == nullptr || edge->is_disabled()) continue;
        const uint32_t src = edge->get_src_node_id();
        const uint32_t dst = edge->get_dst_node_id();
        // Edges at the host node are exempt: counting them would pin ordinary nodes merely for
        // being connected to it.
        if (src == host || dst == host) continue;
        // Two nodes of one transfer each share it exactly when it is the
        // same one; other nodes compare their transfer sets.
        const int src_sct = graph.get_rdg_node_super_ct(src);
        // A non-negative value names a node's single transfer. 2 and 2 share, 2 and 3 straddle. If
        // either is negative, the transfer sets are intersected: {1,2} and {2,4} have 2 in common
        // and share, while {1} and {2,4} straddle. The quick comparison avoids building sets for
        // the common case.
        const int dst_sct = graph.get_rdg_node_super_ct(dst);
        const bool shares = src_sct >= 0 && dst_sct >= 0
                                ? src_sct == dst_sct
                                : (graph.get_super_cts_for_rdg_node(dst) & graph.get_super_cts_for_rdg_node(src)).any();
        if (shares) continue;
        straddlers.emplace_back(src, dst);
        if (verbose)
            RTM_DBG::msg("Straddling edge: %s (%d vs %d) [%s vs %s]", edge->dump().c_str(),
                         static_cast<int>(graph.rdg_node_single_super_ct(src)),
                         static_cast<int>(graph.rdg_node_single_super_ct(dst)),
                         graph.get_relevant_cts(src).to_string().c_str(),
                         graph.get_relevant_cts(dst).to_string().c_str());
    }
    RTM_DONT_TOUCH_MGR& dont_touch = *state.dont_touch_mgr();
    for (const auto& [src, dst] : straddlers) {
        // Both ends get the same treatment: the reason is recorded with the don't-touch manager
        // and the node is made unmovable in the graph. A node on several straddling edges goes
        // through this once per edge.
        dont_touch.add_multiple_scts(src);
        graph.make_node_unmovable(src);
        dont_touch.add_multiple_scts(dst);
        graph.make_node_unmovable(dst);
    }
    // The figure counts edges, not pinned nodes; two edges meeting at one node add 2.
    if (!straddlers.empty())
        RTM_DBG::msg("Warning: Found %d constrainted that straddler SCTs", static_cast<int>(straddlers.size()));
}

// ---------------------------------------------------------------------------
// Depopulation and repopulation
// ---------------------------------------------------------------------------

bool RTM_FLOW::can_run_depopulation_step() const
{
    // The log is selected before the check, so the warning about a refused step lands in the
    // depopulation log.
    RTM_DBG::init("depop_debug.log");
    TDC_ACCESSORIES* tdc_accessories = tdc_get_accessories();
    RTM_ASSERT(tdc_accessories);
    // Without timing-driven compile, or without its timing netlist, depopulation has nothing to
    // work on. This is reported as a warning and a false result, not as an error.
    if (!tdc_accessories->is_timing_driven_compile_on() || tdc_accessories->get_tdb_netlist() == nullptr) {
        RTM_DBG::msg("Critical Warning:  Depopulation is not supported if timing driven compile is off!");
        return false;
    }
    return true;
}

void RTM_FLOW::check_chip_db() const
{
    // Walks the chain of handles that l_chip_db_entry follows without any tests, so it has to be
    // called before that function. It stops at the database entries; the chip entry itself is not
    // tested here.
    RTM_ASSERT(m_facade);
    CDB_CMP_ENTRY* cmp_action_point_instance = m_facade->get_cmp_action_point_instance();
    RTM_ASSERT(cmp_action_point_instance != nullptr);
    CDB_DB_ENTRIES* db_entries = cmp_action_point_instance->get_db_entries();
    RTM_ASSERT(db_entries != nullptr);
}

int RTM_FLOW::depopulate_atom_netlist(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr)
{
    return l_entry(0, [this, taint_mgr]() -> int {
        // A step refused for lack of timing data returns 1, the same as success, so the host
        // carries on with the netlist unchanged. 0 is left for a depopulation that failed or
        // threw.
        if (!can_run_depopulation_step()) return 1;
        RTM_DEPOPULATION depopulation(m_facade, m_atom_netlist, m_amm_atom_mod_utility, taint_mgr);
        return depopulation.depopulate_atom_netlist() ? 1 : 0;
    });
}

int RTM_FLOW::create_candidate_list(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr, ATOM_LIST& candidates)
{
    return l_entry(0, [this, taint_mgr, &candidates]() -> int {
        // When the step is refused the result is 1 and the candidate list stays as the caller
        // passed it.
        if (!can_run_depopulation_step()) return 1;
        RTM_DEPOPULATION depopulation(m_facade, m_atom_netlist, m_amm_atom_mod_utility, taint_mgr);
        return depopulation.create_candidate_list(&candidates) ? 1 : 0;
    });
}

int RTM_FLOW::generate_tesso_reg_restriction_report(RDB_TABLE_OBJECT* table)
{
    return l_entry(0, [this, table]() -> int {
        RTM_DBG::init("depop_debug.log");
        // Reporting does not go through can_run_depopulation_step and passes no taint manager.
        RTM_DEPOPULATION depopulation(m_facade, m_atom_netlist, m_amm_atom_mod_utility, nullptr);
        return depopulation.generate_tesso_reg_restriction_report(table) ? 1 : 0;
    });
}

void RTM_FLOW::undepopulate_atom_netlist(TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr)
{
    l_entry_void([this, taint_mgr] {
        RTM_DBG::init("depop_debug.log");
        RTM_UNDEPOP undepop(m_atom_netlist, m_facade, taint_mgr);
        undepop.undepopulate_atom_netlist();
    });
}

int RTM_FLOW::depopulate_atoms(const ATOM_LIST& atoms, TDC_ATOM_NETLIST_TAINT_MANAGER* taint_mgr)
{
    return l_entry(0, [&atoms, taint_mgr]() -> int {
        RTM_DBG::init("depop_debug.log");
        RTM_DEPOPULATION_ATOMS depopulation(taint_mgr);
        return depopulation.depopulate_atoms(atoms, true) ? 1 : 0;
    });
}

RTM_UTILITY::ATOM_LIST RTM_FLOW::enforce_single_fanout_drix_topology()
{
    // An empty list is also what a caught exception yields, so the host cannot tell from the
    // result alone whether nothing changed or the step failed; the posted error makes the
    // difference.
    return l_entry(ATOM_LIST(), [this]() -> ATOM_LIST {
        RTM_DBG::init("depop_debug.log");
        RTM_PROFILE_BIN bin("RTM Atom Mod for DRIX", l_step_level);
        // The step relies on the netlist having been marked during depopulation, so running with
        // that option off is reported as an internal error and no atom is touched.
        if (!CFG::RTM_DEPOPULATE_MARK_NETLIST.m_value)
            MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DEPOPULATE_MARK_NETLIST", "RTM", __FILE__, __LINE__);
        RTM_DEPOP_ATOM_MOD atom_mod(m_facade, m_atom_netlist, m_constrained_repop.get());
        return atom_mod.enforce_single_fanout_drix_topology();
    });
}

int RTM_FLOW::repopulate_atom_netlist(ATOM_LIST& atoms)
{
    return l_entry(0, [this, &atoms]() -> int {
        RTM_DBG::init("depop_debug.log");
        RTM_PROFILE_BIN bin("RTM Repopulation for DRIX", l_step_level);
        if (!CFG::RTM_DEPOPULATE_MARK_NETLIST.m_value)
            MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DEPOPULATE_MARK_NETLIST", "RTM", __FILE__, __LINE__);
        check_chip_db();
        // The option may have been turned on since construction.
        if (CFG::RTM_USE_CONSTRAINED_REPOP.m_value && m_constrained_repop == nullptr)
            m_constrained_repop = std::make_unique<RTM_CONSTRAINED_REPOP>(m_facade, m_atom_netlist);
        // The helper is passed as a plain pointer and is null while constrained repopulation is
        // off. This object keeps ownership.
        RTM_DEPOP_ATOM_MOD atom_mod(m_facade, m_atom_netlist, m_constrained_repop.get());
        return atom_mod.repopulate(atoms) ? 1 : 0;
    });
}

bool RTM_FLOW::repopulate_carry_chain_drix_with_no_routing()
{
    return l_entry(false, [this]() -> bool {
        RTM_DBG::init("depop_debug.log");
        check_chip_db();
        RTM_REPOP repop(m_atom_netlist, l_chip_db_entry(m_facade), m_facade, true);
        const bool success = repop.repopulate_carry_chain_drix_with_no_routing();
        // Turns an unsuccessful result into an internal error, so that it is posted to the user;
        // the host then receives false from the frame. The LUTRAM and P2C/C2P variants below do
        // the same.
        RTM_ASSERT(success);
        return success;
    });
}

bool RTM_FLOW::repopulate_lutram_drix_with_no_routing()
{
    return l_entry(false, [this]() -> bool {
        RTM_DBG::init("depop_debug.log");
        check_chip_db();
        RTM_REPOP repop(m_atom_netlist, l_chip_db_entry(m_facade), m_facade, true);
        const bool success = repop.place_all_lutram_drix_with_no_routing();
        RTM_ASSERT(success);
        return success;
    });
}

RTM_UTILITY::ATOM_LIST RTM_FLOW::repopulate_drix_latches_with_no_routing()
{
    return l_entry(ATOM_LIST(), [this]() -> ATOM_LIST {
        RTM_DBG::init("depop_debug.log");
        check_chip_db();
        RTM_REPOP repop(m_atom_netlist, l_chip_db_entry(m_facade), m_facade, true);
        return repop.place_all_drix_latches_on_leims_with_no_routing();
    });
}

bool RTM_FLOW::repopulate_p2c_c2p_drix_with_no_routing()
{
    return l_entry(false, [this]() -> bool {
        RTM_DBG::init("depop_debug.log");
        check_chip_db();
        RTM_REPOP repop(m_atom_netlist, l_chip_db_entry(m_facade), m_facade, true);
        const bool success = repop.place_all_p2c_c2p_drix_with_no_routing();
        RTM_ASSERT(success);
        return success;
    });
}

bool RTM_FLOW::dedicated_repopulate_atoms(const ATOM_LIST& first_atoms, const ATOM_COUNT_MAP& first_map,
                                          const ATOM_LIST& second_atoms, const ATOM_COUNT_MAP& second_map)
{
    return l_entry(false, [&]() -> bool {
        RTM_DBG::init("depop_debug.log");
        check_chip_db();
        RTM_REPOP repop(m_atom_netlist, l_chip_db_entry(m_facade), m_facade, false);
        // First periphery-to-core, second core-to-periphery; the second goes
        // first.
        auto ports = [](const ATOM_COUNT_MAP& map) {
            return std::unordered_map<CDB_ATOM_NODE*, unsigned int>(map.begin(), map.end());
        };
        // A failure in the second group returns before the first group is touched. An empty group
        // is skipped, and two empty groups give true. The last argument tells the directions
        // apart: false for the second group, true for the first.
        if (!second_atoms.empty() && !repop.dedicated_repopulate_atoms(second_atoms, ports(second_map), false))
            return false;
        if (first_atoms.empty()) return true;
        return repop.dedicated_repopulate_atoms(first_atoms, ports(first_map), true);
    });
}

RTM_UTILITY::ATOM_LIST RTM_FLOW::dedicated_repopulate_pib_eram_c2p_core_atoms(const ATOM_LIST& atoms,
                                                                              CDB_RE_ROUTING_MODIFIER* modifier)
{
    return l_entry(ATOM_LIST(), [&]() -> ATOM_LIST {
        RTM_DBG::init("depop_debug.log");
        check_chip_db();
        // The modifier is passed on by reference below, so a null pointer has to be stopped here.
        RTM_ASSERT(modifier);
        RTM_REPOP repop(m_atom_netlist, l_chip_db_entry(m_facade), m_facade, false);
        return repop.dedicated_repopulate_pib_eram_c2p_core_atoms(atoms, *modifier);
    });
}

void RTM_FLOW::apply_user_constraint_overrides()
{
    l_entry_void([this] {
        RTM_DBG::init("depop_debug.log");
        // The three kinds of override are applied one after the other within a single frame: if
        // one throws, those after it are not applied.
        RTM_CONSTRAINED_REPOP::set_bypass_registers(m_facade, m_atom_netlist);
        RTM_CONSTRAINED_REPOP::set_initial_state(m_facade, m_atom_netlist);
        RTM_CONSTRAINED_REPOP::set_pulse_width(m_facade, m_atom_netlist);
    });
}

// ---------------------------------------------------------------------------
// Retiming-aware timing prediction
// ---------------------------------------------------------------------------

void RTM_FLOW::require_racad(bool select_log) const
{
    // Precondition of the methods that use the prediction object. The check comes before the log
    // is selected, so the error goes to whichever log is current. The per-node and per-transfer
    // queries pass false, which leaves the current log alone.
    if (m_rtm_racad == nullptr) MSG_INTERNAL_ERROR::report("m_rtm_racad != nullptr", "RTM", __FILE__, __LINE__);
    if (select_log) RTM_DBG::init("rtm_racad_debug.log");
}

void RTM_FLOW::setup_retiming_aware_timing_ptr()
{
    l_entry_void([this] {
        RTM_DBG::init("rtm_racad_debug.log");
        // Creates the prediction object on first use. An existing one is kept and merely marked as
        // refreshed, so what it has cached from earlier runs survives.
        RTM_DBG::msg("setup/refresh retiming aware timing ptr");
        if (m_rtm_racad != nullptr)
            m_rtm_racad->m_tdc_is_refreshed = true;
        else
            m_rtm_racad = new RTM_RACAD_RETIMING_PREDICTION(m_facade, false, false);
    });
}

void RTM_FLOW::cleanup_retiming_aware_timing_ptr()
{
    l_entry_void([this] {
        RTM_DBG::init("rtm_racad_debug.log");
        // Deleting a null pointer is harmless, so cleaning up twice or without a set-up works. The
        // pointer must be nulled afterwards, because require_racad and the set-up both go by it;
        // until the next set-up the other prediction methods report an error.
        delete m_rtm_racad;
        m_rtm_racad = nullptr;
    });
}

void RTM_FLOW::setup_retiming_aware_timing_parameters(bool on)
{
    l_entry_void([this, on] {
        require_racad(true);
        m_rtm_racad->setup_retiming_aware_timing_parameters(on);
    });
}

void RTM_FLOW::set_retiming_aware_timing_in_bsyn_mode()
{
    l_entry_void([this] {
        require_racad(true);
        m_rtm_racad->set_retiming_aware_timing_in_bsyn_mode();
    });
}

void RTM_FLOW::set_retiming_aware_timing_in_slack_map_mode()
{
    l_entry_void([this] {
        require_racad(true);
        m_rtm_racad->set_retiming_aware_timing_in_slack_map_mode();
    });
}

void RTM_FLOW::set_slack_balancing_on()
{
    l_entry_void([this] {
        require_racad(true);
        m_rtm_racad->set_slack_balancing_on();
    });
}

void RTM_FLOW::import_additional_dont_touches(const std::vector<int>& node_ids)
{
    l_entry_void([this, &node_ids] {
        require_racad(true);
        m_rtm_racad->import_additional_dont_touches(node_ids);
    });
}

void RTM_FLOW::get_pre_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& slacks)
{
    l_entry_void([this, &slacks] {
        require_racad(true);
        m_rtm_racad->get_pre_racad_worst_case_slacks_per_super_clock_transfer(slacks);
    });
}

void RTM_FLOW::get_post_racad_worst_case_slacks_per_super_clock_transfer(std::vector<int>& slacks)
{
    l_entry_void([this, &slacks] {
        require_racad(true);
        m_rtm_racad->get_post_racad_worst_case_slacks_per_super_clock_transfer(slacks);
    });
}

void RTM_FLOW::run_retiming_aware_timing_prediction()
{
    l_entry_void([this] {
        require_racad(true);
        m_rtm_racad->run_retiming_aware_timing_prediction();
    });
}

void RTM_FLOW::set_early_retiming_delays(TDB_NETLIST* /*netlist*/)
{
    // Has no effect beyond selecting the early log; the netlist argument is not used.
    l_entry_void([] { RTM_DBG::init("rtm_early_debug.log"); });
}

bool RTM_FLOW::have_valid_cached_previous_clock_solution()
{
    return l_entry(false, [this]() -> bool {
        // False may also mean that no prediction object exists, in which case an error has been
        // posted.
        require_racad(true);
        return m_rtm_racad->have_valid_cached_previous_clock_solution();
    });
}

int RTM_FLOW::get_previous_adjusted_skew_for_tdc_clock_edge(const TDB_EDGE* edge)
{
    return l_entry(0, [this, edge]() -> int {
        // 0 is returned both for an edge without adjustment and after a caught exception; only the
        // posted error tells them apart.
        require_racad(true);
        return m_rtm_racad->get_previous_adjusted_skew_for_tdc_clock_edge(edge);
    });
}

void RTM_FLOW::reuse_previous_retiming_aware_timing_prediction_clock_delays(e_tdc_accessories_delay_corners corner,
                                                                            bool is_short_path, bool report_fmax)
{
    l_entry_void([this, corner, is_short_path, report_fmax] {
        require_racad(true);
        m_rtm_racad->reuse_previous_retiming_aware_timing_prediction_clock_delays(corner, is_short_path, report_fmax);
    });
}

void RTM_FLOW::remove_retiming_aware_timing_prediction_clock_delays(bool use_previous, bool use_unbalanced)
{
    l_entry_void([this, use_previous, use_unbalanced] {
        require_racad(true);
        m_rtm_racad->remove_retiming_aware_timing_prediction_clock_delays(use_previous, use_unbalanced);
    });
}

void RTM_FLOW::erase_previous_retiming_aware_timing_prediction_solution()
{
    l_entry_void([this] {
        require_racad(true);
        m_rtm_racad->erase_previous_retiming_aware_timing_prediction_solution();
    });
}

void RTM_FLOW::generate_dont_touch_data_only(KTL_HASH_SET_LITE<unsigned int>* dt_atom_ids)
{
    l_entry_void([this, dt_atom_ids] {
        require_racad(true);
        m_rtm_racad->generate_dont_touch_data_only(dt_atom_ids);
    });
}

void RTM_FLOW::delete_racad_constraint_graph()
{
    l_entry_void([this] {
        require_racad(true);
        m_rtm_racad->delete_racad_constraint_graph();
    });
}

bool RTM_FLOW::tdb_node_is_dont_touch(int node_id)
{
    return l_entry(false, [this, node_id]() -> bool {
        // These node queries return false when the prediction object is missing, the same answer
        // as for an ordinary node, but post an error each time. Set up the prediction object
        // before calling them.
        require_racad(false);
        return m_rtm_racad->tdb_node_is_dont_touch(node_id);
    });
}

bool RTM_FLOW::tdb_node_is_in_vlat(int node_id)
{
    return l_entry(false, [this, node_id]() -> bool {
        require_racad(false);
        return m_rtm_racad->tdb_node_is_in_vlat(node_id);
    });
}

bool RTM_FLOW::tdb_node_is_out_vlat(int node_id)
{
    return l_entry(false, [this, node_id]() -> bool {
        require_racad(false);
        return m_rtm_racad->tdb_node_is_out_vlat(node_id);
    });
}

bool RTM_FLOW::is_clock_transfer_disabled_in_racad(int src_clock, int dst_clock) const
{
    return l_entry(false, [this, src_clock, dst_clock]() -> bool {
        require_racad(false);
        return m_rtm_racad->is_clock_transfer_disabled_in_racad(src_clock, dst_clock);
    });
}

// ---------------------------------------------------------------------------
// Timing models
// ---------------------------------------------------------------------------

void RTM_FLOW::get_post_fit_retimer_timing_models(std::vector<TDB_TIMING_MODEL>& models)
{
    l_entry_void([this, &models] {
        RTM_DBG::init("rtm_timing_models.log");
        RTM_KSF ksf(m_facade, false);
        const bool retime_stage = rtm_is_kfit_retime() || rtm_is_kfit_finalize();
        // Has a side effect: the option values are reloaded from the project settings, as in the
        // constructor, because the choice of models depends on them. Option values set since the
        // last load may change.
        RTM_CFG::reload_ksf(&ksf, retime_stage ? CFG::CFG_MODE_POST_FIT_RTM : CFG::CFG_MODE_RACAD, m_env, false);
        std::vector<TDB_TIMING_MODEL> setup;
        std::vector<TDB_TIMING_MODEL> hold;
        RTM_CORNER_MGR::get_setup_and_hold_models(setup, hold, m_facade, &ksf);
        // Setup models first, in their order; then each hold model not listed
        // yet.
        models = setup;
        // Example: setup models A, B and hold models B, C give A, B, C. Repeats within the setup
        // list are kept as they are; only hold models are tested before being added. The lists are
        // short enough for a linear search.
        for (const TDB_TIMING_MODEL& model : hold) {
            bool listed = false;
            for (const TDB_TIMING_MODEL& known : models) listed = listed || known == model;
            if (!listed) models.push_back(model);
        }
    });
}

// ---------------------------------------------------------------------------
// Memory-load policy
// ---------------------------------------------------------------------------

void RTM_FLOW::reset_mem_load_status()
{
    // Marks both kinds of data as loaded and starts the list afresh. The order matters:
    // unload_mem_if_needed goes through it from the front and stops when enough is freed, so PTI
    // data goes before KDL data.
    m_mem_load_status.clear();
    m_mem_load_status.push_back({MEMORY_TYPE_PTI, true});
    m_mem_load_status.push_back({MEMORY_TYPE_KDL, true});
}

const char* RTM_FLOW::get_mem_types_for_unload_string(MEMORY_TYPES_FOR_UNLOAD kind)
{
    switch (kind) {
        case MEMORY_TYPE_PTI:
            return "PTI";
        case MEMORY_TYPE_KDL:
            return "KDL";
    }
    // Reached only for a value outside the two cases above. The report raises an internal error,
    // which is why no return follows.
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unknown memory unload type %d", static_cast<int>(kind));
}

void RTM_FLOW::dump_mem_load_status() const
{
    RTM_DBG::msg("Unloaded status of memory subsystems:");
    for (const MEM_LOAD_STATUS& entry : m_mem_load_status)
        RTM_DBG::msg("    %10s: %s",
                     get_mem_types_for_unload_string(static_cast<MEMORY_TYPES_FOR_UNLOAD>(entry.m_kind)),
                     entry.m_loaded ? "LOADED" : "UNLOADED");
}

void RTM_FLOW::unload_mem_if_needed()
{
    if (CFG::RTM_DYNAMIC_MEMORY_UNLOAD_VERBOSE.m_value) {
        rtm_log_memory_line("unload_mem_if_neeeded");
        dump_mem_load_status();
    }
    // The decision rests on the recorded peak, not on current use, so memory that was needed for a
    // while and freed again still counts.
    const uint64_t peak = RTM_MEM::m_curr_peak;
    const int64_t threshold = CFG::RTM_DYNAMIC_MEMORY_UNLOAD_THRESHOLD_GB.m_value;
    // The division drops the fraction, so the peak has to reach a full GiB above the threshold.
    // With a threshold of 64, a peak of 64.9 GiB gives 64 and returns; 65 GiB gives 65 and goes
    // on. An early return leaves the peak as it was.
    if (static_cast<int64_t>(peak / l_gib) <= threshold) return;

    // The excess in bytes, fraction included: a peak of 65.5 GiB against 64 asks for 1.5 GiB. It
    // is computed in floating point, as are the freed amounts it is compared with.
    const double need = static_cast<double>(peak) - static_cast<double>(threshold) * static_cast<double>(l_gib);
    const uint64_t start = mem_info_get_process_current_virtual_used();
    RTM_DBG::msg("Peak over memory limit: %.2f >= %.2f (GB); trying to free %.2f GB of memory",
                 static_cast<double>(peak) * l_bytes_to_gib, static_cast<double>(threshold), need * l_bytes_to_gib);

    bool unloaded_any = false;
    for (MEM_LOAD_STATUS& entry : m_mem_load_status) {
        // Already given up by an earlier call, so there is nothing to gain from it.
        if (!entry.m_loaded) continue;
        if (entry.m_kind == MEMORY_TYPE_PTI) {
            PTI_DELAY_ANNOTATOR::unload_all_models(false);
        } else if (entry.m_kind == MEMORY_TYPE_KDL) {
            DYGR_KDL::EMULATOR::allow_unload(DMGR_UTILITY::get_current_device());
        } else {
            // An unknown kind is skipped before the lines below can mark it as unloaded or ask for
            // its name, which would raise an internal error.
            RTM_DEV_ASSERT(false, "Unknown memory type %d", entry.m_kind);
            continue;
        }
        // Records the unload so that later calls pass over this entry. Only reset_mem_load_status
        // marks it as loaded again here.
        entry.m_loaded = false;
        unloaded_any = true;
        RTM_DBG::msg("Unloaded %s",
                     get_mem_types_for_unload_string(static_cast<MEMORY_TYPES_FOR_UNLOAD>(entry.m_kind)));
        const double freed = static_cast<double>(l_freed_since(start));
        // The freed amount is measured from the start of the call, so it adds up over entries. If
        // 1.5 GiB is needed and the first unload gives 0.4, the loop goes on; once the sum reaches
        // 1.5, the remaining data stays loaded.
        if (freed >= need) break;
        RTM_DBG::msg("Need to free more memory (freed %.2f of %.2f)", freed * l_bytes_to_gib, need * l_bytes_to_gib);
    }

    if (!unloaded_any) {
        RTM_DBG::msg("Didn't find anything to unload");
    } else {
        // Measured again, because the loop can end by running out of entries as well as by
        // reaching the target; this decides which of the two is logged.
        const double freed = static_cast<double>(l_freed_since(start));
        if (freed >= need)
            RTM_DBG::msg("Freed sufficient memory: %.2f (target %.2f) (GB)", freed * l_bytes_to_gib,
                         need * l_bytes_to_gib);
        else
            RTM_DBG::msg("Everything unloaded but didn't free enough: %.2f of %.2f (GB)", freed * l_bytes_to_gib,
                         need * l_bytes_to_gib);
    }
    // The peak starts over from current use. Keeping the old value would make every later call see
    // the same excess and unload more, even after enough had been freed.
    RTM_MEM::m_curr_peak = mem_info_get_process_current_virtual_used();
}

// ---------------------------------------------------------------------------
// Constraint thresholds
// ---------------------------------------------------------------------------

RTM_SLACK_VEC RTM_FLOW::adjust_timing_constraint_threshold(const RTM_SLACK_VEC& base, int abs_target,
                                                           bool use_abs_target)
{
    // Works on a copy, so the caller's thresholds stay intact and the log lines can show old and
    // new values side by side. If setup-cost minimising is off, the copy is returned unchanged.
    RTM_SLACK_VEC adjusted = base;
    if (!CFG::RTM_MINIMIZE_SETUP_COST.get_value()) return adjusted;
    const bool verbose = CFG::RTM_FLOW_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
    for (size_t i = 0; i < adjusted.size(); ++i) {
        RTM_SLACK& entry = adjusted[i];
        // With an absolute target, transfers already above it keep their slack. For a target of 0,
        // an entry at 50 is left alone, while entries at 0 or -30 are recomputed.
        if (use_abs_target && entry.m_slack > abs_target) {
            if (verbose)
                RTM_DBG::msg("MIN_SETUP cts[%lu]: base %s above slack target", i, base[i].get_string().c_str());
            continue;
        }
        const double t = RTM_MIN_COST_FLOW_RETIMER::compute_setup_slack_ratio_threshold(
            entry.get_ratio(), CFG::RTM_FLOW_RETIMER_SETUP_COST_EXP.m_value, CFG::RTM_FLOW_RETIMER_SETUP_COST.m_value);
        // The threshold is a fraction of the transfer's timing relationship, so it is scaled back
        // to a slack: a relationship of 2000 with a fraction of 0.05 gives 100. Only the slack
        // changes; the relationship stays.
        entry.m_slack = RTM_SLACK::round_to_slack(static_cast<double>(entry.m_relationship) * t);
        if (verbose)
            RTM_DBG::msg("MIN_SETUP cts[%lu]: base %s, new %s", i, base[i].get_string().c_str(),
                         entry.get_string().c_str());
    }
    return adjusted;
}
