#include "rtm/flow/rtm_commands.h"

#include <exception>
#include <iostream>
#include <string>

#include "host/cmp/cmp.h"
#include "host/gen/gen_path.h"
#include "host/kcu/kcu.h"
#include "host/msg/msg.h"
#include "host/sta/sta_tdc_mode.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/flow/rtm_tcl_args_auto.h"

RTM_FILE_INIT();

namespace {

using SET_UP_FN = int (*)(ZTCL_ARGS*, bool*, int, Tcl_Obj* const[]);

// The frame every body runs: arguments first, the work only when they were
// accepted and no help was asked for.
template <class WORK>
int l_run_command(Tcl_Interp* interp, SET_UP_FN set_up, int objc, Tcl_Obj* const objv[], WORK&& work) noexcept
{
    try {
        ZTCL_ARGS args;
        bool help = false;
        const int status = set_up(&args, &help, objc, objv);
        if (status != TCL_OK || help) return status;
        work();
        return TCL_OK;
    } catch (...) {
        return rtm_tcl_report_exception(interp);
    }
}

[[noreturn]] void l_not_built(const char* command)
{
    const std::string text = std::string("not built yet: ") + command;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

// The current design's atom netlist, reached from the current facade; each
// missing object is its internal error.
CDB_ATOM_NETLIST* l_look_up_design()
{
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
        throw;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        text = e.what();
    } catch (const std::exception& e) {
        text = MSG_INTERNAL_ERROR_EXCEPTION(e.what(), "RTM", __FILE__, __LINE__).what();
    } catch (...) {
        text = MSG_INTERNAL_ERROR_EXCEPTION("unknown exception", "RTM", __FILE__, __LINE__).what();
    }
    if (interp != nullptr)
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    else
        std::cerr << text << std::endl;
    return TCL_ERROR;
}

int rtm_rtm_set_in_tdc_mode(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_set_in_tdc_mode, objc, objv, [] { sta_set_in_tdc_mode(true); });
}

int rtm_rtm_run_beneficial_skew_analysis(ClientData /*client_data*/, Tcl_Interp* interp, int objc,
                                         Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_run_beneficial_skew_analysis, objc, objv,
                         [] { l_not_built("rtm_run_beneficial_skew_analysis"); });
}

int rtm_rtm_dump_atom_netlist(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_dump_atom_netlist, objc, objv,
                         [] { l_not_built("rtm_dump_atom_netlist"); });
}

int rtm_rtm_dump_drix_reg_timing_data(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_dump_drix_reg_timing_data, objc, objv, [] {
        l_look_up_design();
        RTM_DBG::init("rtm_debug.log");
        l_not_built("rtm_dump_drix_reg_timing_data");
    });
}

int rtm_rtm_dump_wire_timing_data(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_dump_wire_timing_data, objc, objv, [] {
        l_look_up_design();
        RTM_DBG::init("rtm_debug.log");
        l_not_built("rtm_dump_wire_timing_data");
    });
}

int rtm_rtm_dump_re_clock_trees(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_dump_re_clock_trees, objc, objv,
                         [] { l_not_built("rtm_dump_re_clock_trees"); });
}

int rtm_rtm_is_skyhop_enabled(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_is_skyhop_enabled, objc, objv, [interp] {
        RTM_DBG::init("rtm_debug.log");
        CMP_FACADE* facade = KCU_FRAMEWORK::get_kcu_instance()->get_facade();
        RTM_ASSERT(facade);
        const RTM_KSF ksf(facade, false);
        Tcl_SetObjResult(interp, Tcl_NewIntObj(ksf.m_is_skyhop_flow ? 1 : 0));
    });
}

int rtm_rtm_get_db_dir_path_string(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    return l_run_command(interp, rtm_init_rtm_get_db_dir_path_string, objc, objv, [interp] {
        const std::string path = gen_get_db_dir_path_string();
        Tcl_SetObjResult(interp, Tcl_NewStringObj(path.data(), static_cast<int>(path.size())));
    });
}
