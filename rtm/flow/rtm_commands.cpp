/*
 * Implements the bodies of the retiming Tcl commands: switching the timing mode, running the
 * beneficial skew prediction, writing debug dumps and answering small queries. Each command hands
 * its argument set-up function and a lambda with the real work to one shared frame, which parses
 * first, works second and turns an escaping exception into a Tcl error. Failures thus reach the
 * script in two ways: expected ones as a plain error text set by the lambda, internal ones through
 * the exception reporter. The commands share no state of their own but act on the host's current
 * project and timing database.
 */
#include "rtm/flow/rtm_commands.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <type_traits>

#include "host/cmp/cmp.h"
#include "host/gen/gen_path.h"
#include "host/kcu/kcu.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/sta/sta_tdc_mode.h"
#include "host/ztcl/ztcl.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/flow/rtm_tcl_args_auto.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

RTM_FILE_INIT();

namespace {

using SET_UP_FN = int (*)(ZTCL_ARGS*, bool*, int, Tcl_Obj* const[]);

// The frame every body runs: arguments first, the work only when they were
// accepted and no help was asked for. Work that returns a status gives the
// command's status; other work gives TCL_OK.
template <class WORK>
int l_run_command(Tcl_Interp* interp, SET_UP_FN set_up, int objc, Tcl_Obj* const objv[], WORK&& work) noexcept
{
    // The function is noexcept, so an exception that got past this block would end the process
    // instead of failing the command.
    try {
        ZTCL_ARGS args;
        bool help = false;
        const int status = set_up(&args, &help, objc, objv);
        // A help request returns the set-up's own status, so asking for help can succeed without
        // running the work.
        if (status != TCL_OK || help) return status;
        // The test is made at compile time and wants exactly int: work that returned bool would
        // run, but its result would be dropped and TCL_OK returned.
        if constexpr (std::is_same_v<decltype(work()), int>) {
            return work();
        } else {
            work();
            return TCL_OK;
        }
    } catch (...) {
        // Must be called from inside the handler, because the reporter rethrows the current
        // exception to learn its type.
        return rtm_tcl_report_exception(interp);
    }
}

int l_tcl_error(Tcl_Interp* interp, const std::string& text)
{
    // Tcl copies the bytes into its own object, so the text may be a temporary of the caller.
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

// Whether the project holds a design with a timing netlist: the host's
// start-up project holds an empty design (no atoms) until one is opened.
bool l_design_is_open()
{
    CMP_FACADE* facade = KCU_FRAMEWORK::get_kcu_instance()->get_facade();
    if (facade == nullptr) return false;
    const CDB_CHIP_DB_ENTRY* chip = rtm_get_chip_db_entry(facade);
    if (chip == nullptr || chip->get_atom_netlist() == nullptr || chip->get_atom_netlist()->num_atoms() == 0)
        return false;
    // Atoms alone are not enough: a design whose timing netlist has not been built yet also counts
    // as not open.
    return sta_get_db_mgr()->get_tdb_netlist() != nullptr;
}

constexpr const char* l_no_design_text = "no design is open; use rtmhost_open_design FILE";

// The current design's atom netlist, reached from the current facade; each
// missing object is its internal error.
CDB_ATOM_NETLIST* l_look_up_design()
{
    // Unlike the check above, which lets a command answer with a plain error, this treats a
    // missing design as an internal error, for commands that cannot go on without one.
    CMP_FACADE* facade = KCU_FRAMEWORK::get_kcu_instance()->get_facade();
    if (facade == nullptr) MSG_INTERNAL_ERROR::report("facade != NULL", "RTM", __FILE__, __LINE__);
    CDB_ATOM_NETLIST* atom_netlist = rtm_get_chip_db_entry(facade)->get_atom_netlist();
    if (atom_netlist == nullptr) MSG_INTERNAL_ERROR::report("atom_netlist != NULL", "RTM", __FILE__, __LINE__);
    return atom_netlist;
}

}  // namespace

int rtm_tcl_report_exception(Tcl_Interp* interp) noexcept
{
    std::string text;
    try {
        // A bare throw needs an exception being handled; called outside a catch block it would
        // terminate the process.
        throw;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        // An internal error already carries its full text and is passed on unchanged; the handlers
        // below wrap theirs in that form.
        text = e.what();
    } catch (const std::exception& e) {
        // The file and line given here are those of this handler, not of the place that threw.
        text = MSG_INTERNAL_ERROR_EXCEPTION(e.what(), "RTM", __FILE__, __LINE__).what();
    } catch (...) {
        text = MSG_INTERNAL_ERROR_EXCEPTION("unknown exception", "RTM", __FILE__, __LINE__).what();
    }
    // Without an interpreter there is no result to fill, so the text goes to standard error; the
    // status is TCL_ERROR either way.
    if (interp != nullptr)
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    else
        std::cerr << text << std::endl;
    return TCL_ERROR;
}

int rtm_rtm_set_in_tdc_mode(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // The lambda returns nothing, so the frame supplies TCL_OK. The mode is left on after the
    // command ends.
    return l_run_command(interp, rtm_init_rtm_set_in_tdc_mode, objc, objv, [] { sta_set_in_tdc_mode(true); });
}

int rtm_rtm_run_beneficial_skew_analysis(ClientData /*client_data*/, Tcl_Interp* interp, int objc,
                                         Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_run_beneficial_skew_analysis, objc, objv, [interp]() -> int {
        // Switched on before any lookup, so the mode stays on even when the command then stops
        // because no design is open.
        sta_set_in_tdc_mode(true);
        CMP_FACADE* facade = KCU_FRAMEWORK::get_kcu_instance()->get_facade();
        if (facade == nullptr) MSG_INTERNAL_ERROR::report("facade", "RTM", __FILE__, __LINE__);
        const CDB_CMP_ENTRY* cmp_entry = facade->get_cmp_action_point_instance();
        if (cmp_entry == nullptr)
            MSG_INTERNAL_ERROR::report("cmp_action_point_instance != NULL", "RTM", __FILE__, __LINE__);
        const CDB_DB_ENTRIES* db_entries = cmp_entry->get_db_entries();
        if (db_entries == nullptr) MSG_INTERNAL_ERROR::report("db_entries != NULL", "RTM", __FILE__, __LINE__);
        const CDB_CHIP_DB_ENTRY* chip_db_entry = db_entries->get_chip_db_entry();
        if (chip_db_entry == nullptr) MSG_INTERNAL_ERROR::report("chip_db_entry != NULL", "RTM", __FILE__, __LINE__);
        CDB_ATOM_NETLIST* atom_netlist = chip_db_entry->get_atom_netlist();
        if (atom_netlist == nullptr) MSG_INTERNAL_ERROR::report("atom_netlist != NULL", "RTM", __FILE__, __LINE__);
        // No timing netlist to predict on.
        if (!l_design_is_open()) return l_tcl_error(interp, l_no_design_text);

        // Post-fit mode; its set-up selects "rtm_post_fit_bskew_debug.log".
        const auto predictor = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(facade, true, false);
        // Comes before the first message because it selects the log that the Fmax headings below
        // are written to.
        predictor->setup_for_post_fit_run(interp, atom_netlist);
        RTM_DBG::msg("=== Fmax: Before BSKEW ===");
        rtm_report_fmax_summary("Before BSKEW", nullptr, nullptr);
        // The timing parameters have to be in place before the prediction runs, and the results
        // are written back before the second Fmax summary so that it can be compared with the
        // first.
        predictor->setup_retiming_aware_timing_parameters(RTM_CFG::cfg_is_on("ksta_racad_router_mode", false));
        predictor->perform_retiming_prediction();
        predictor->write_tdb_netlist();
        // Created or truncated: an empty marker.
        std::ofstream marker("beneficial_skew_completed", std::ios::out | std::ios::trunc);
        // A marker that cannot be opened is only logged: the prediction is already written back,
        // and the command still returns TCL_OK.
        if (!marker) RTM_DBG::msg("Open failed: %s", "beneficial_skew_completed");
        marker.close();
        RTM_DBG::msg("=== Fmax: After BSKEW ===");
        rtm_report_fmax_summary("After BSKEW", nullptr, nullptr);
        return TCL_OK;
    });
}

int rtm_rtm_dump_atom_netlist(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_dump_atom_netlist, objc, objv, [interp]() -> int {
        CMP_FACADE* facade = KCU_FRAMEWORK::get_kcu_instance()->get_facade();
        if (facade == nullptr) MSG_INTERNAL_ERROR::report("facade", "RTM", __FILE__, __LINE__);
        // The dump's file is the revision name plus a suffix, in the current
        // directory: a name that is no file name there is refused.
        const std::string& revision = facade->get_revision_name();
        // The revision "top" gives "top.atom_dump". An empty name would leave just the suffix, and
        // "a/b" would point into a subdirectory.
        if (revision.empty() || revision.find('/') != std::string::npos)
            return l_tcl_error(interp, "revision name \"" + revision +
                                           "\" does not name a file in the current directory; no atom netlist dump");
        rtm_dump_atom_netlist(facade, ".atom_dump");
        return TCL_OK;
    });
}

int rtm_rtm_dump_drix_reg_timing_data(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_dump_drix_reg_timing_data, objc, objv, [interp]() -> int {
        // Both netlists are fetched before the debug log is initialised, so a call that fails on a
        // missing one does not touch the log.
        CDB_ATOM_NETLIST* atom_netlist = l_look_up_design();
        TDB_NETLIST* netlist = sta_get_db_mgr()->get_tdb_netlist();
        if (netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist != NULL", "RTM", __FILE__, __LINE__);
        RTM_DBG::init("rtm_debug.log");
        std::string error;
        // On failure the dump leaves its reason in the string, which becomes the command's result.
        if (!RTM_TDB_NETLIST_MGR::dump_drix_reg_timing_data(netlist, atom_netlist,
                                                            KCU_FRAMEWORK::get_kcu_instance()->get_facade(), &error))
            return l_tcl_error(interp, error);
        // Clears whatever the interpreter's result held, so a successful dump returns an empty
        // string.
        Tcl_ResetResult(interp);
        return TCL_OK;
    });
}

int rtm_rtm_dump_wire_timing_data(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_dump_wire_timing_data, objc, objv, [interp]() -> int {
        // Has the same preconditions as the register dump: an atom netlist and a timing netlist,
        // each an internal error when absent.
        CDB_ATOM_NETLIST* atom_netlist = l_look_up_design();
        TDB_NETLIST* netlist = sta_get_db_mgr()->get_tdb_netlist();
        if (netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist != NULL", "RTM", __FILE__, __LINE__);
        RTM_DBG::init("rtm_debug.log");
        std::string error;
        if (!RTM_TDB_NETLIST_MGR::dump_wire_timing_data(netlist, atom_netlist,
                                                        KCU_FRAMEWORK::get_kcu_instance()->get_facade(), &error))
            return l_tcl_error(interp, error);
        Tcl_ResetResult(interp);
        return TCL_OK;
    });
}

int rtm_rtm_dump_re_clock_trees(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_dump_re_clock_trees, objc, objv, [interp]() -> int {
        // The clock tree dump is given no netlist, so the open design is checked here, and a
        // refusal comes before the log is initialised.
        if (!l_design_is_open()) return l_tcl_error(interp, l_no_design_text);
        RTM_DBG::init("rtm_debug.log");
        std::string error;
        if (!RTM_NEAREST_CLOCK_MAP::dump_re_clock_trees(&error)) return l_tcl_error(interp, error);
        Tcl_ResetResult(interp);
        return TCL_OK;
    });
}

int rtm_rtm_is_skyhop_enabled(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_is_skyhop_enabled, objc, objv, [interp] {
        RTM_DBG::init("rtm_debug.log");
        CMP_FACADE* facade = KCU_FRAMEWORK::get_kcu_instance()->get_facade();
        // Only a facade is required; the query does not check for an open design.
        RTM_ASSERT(facade);
        const RTM_KSF ksf(facade, false);
        // The script receives the integer 1 or 0 as the result, while the command's status is
        // TCL_OK in both cases.
        Tcl_SetObjResult(interp, Tcl_NewIntObj(ksf.m_is_skyhop_flow ? 1 : 0));
    });
}

int rtm_rtm_get_db_dir_path_string(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_get_db_dir_path_string, objc, objv, [interp] {
        const std::string path = gen_get_db_dir_path_string();
        // The length is passed explicitly, so the result does not depend on a terminator, and an
        // empty path gives an empty result.
        Tcl_SetObjResult(interp, Tcl_NewStringObj(path.data(), static_cast<int>(path.size())));
    });
}
