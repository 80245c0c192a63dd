#include "host/ztcl/ztcl_package.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>
#include <string>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/khd/khd.h"
#include "host/ztcl/ztcl.h"

namespace {

// The project's design: the empty design from start-up until
// rtmhost_open_design replaces it; one at a time.
std::unique_ptr<DESIGN_SESSION> s_session;

void l_set_result(Tcl_Interp* interp, const std::string& text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

void l_interpreter_deleted(ClientData /*client_data*/, Tcl_Interp* interp)
{
    if (ztcl_get_interpreter() == interp) ztcl_set_interpreter(nullptr);
}

// No Tcl call is safe once Tcl is finalized: engine code that runs later,
// at process exit, finds no interpreter.
void l_tcl_finalized(ClientData /*client_data*/)
{
    ztcl_set_interpreter(nullptr);
    s_session.reset();
}

int l_open_design(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "FILE");
        return TCL_ERROR;
    }
    const std::string path = Tcl_GetString(objv[1]);
    try {
        // A design that cannot be read leaves the open one in place.
        std::vector<std::string> warnings;
        std::unique_ptr<DESIGN> design = design_load(path, {}, &warnings);
        DESIGN_TIMING timing = design_build_timing(*design);
        for (const std::string& w : design_capped_warnings(warnings)) std::fprintf(stderr, "%s\n", w.c_str());
        // The old design goes first: the host services hold one design.
        s_session.reset();
        s_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    } catch (const std::exception& e) {
        l_set_result(interp, e.what());
        return TCL_ERROR;
    }
    l_set_result(interp, "");
    return TCL_OK;
}

// The compile stage of the open design, as its target snapshot name
// ("routed", "final", ...), which the fitter sets as it goes.
int l_set_target_snapshot(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "NAME");
        return TCL_ERROR;
    }
    KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(Tcl_GetString(objv[1]));
    l_set_result(interp, "");
    return TCL_OK;
}

}  // namespace

extern "C" int Rtmhost_Init(Tcl_Interp* interp)
{
    try {
        cfg_load_from_environment();
        // The project exists from start-up on, with an empty design; a
        // second load keeps the design that is open.
        if (s_session == nullptr) s_session = DESIGN_SESSION::open_empty();
    } catch (const std::exception& e) {
        l_set_result(interp, e.what());
        return TCL_ERROR;
    }

    // In a shell every package arrives through Tcl's `load`.
    ztcl_set_dynamically_loading(true);
    ztcl_set_interpreter(interp);
    Tcl_DontCallWhenDeleted(interp, l_interpreter_deleted, nullptr);
    Tcl_CallWhenDeleted(interp, l_interpreter_deleted, nullptr);
    Tcl_DeleteExitHandler(l_tcl_finalized, nullptr);
    Tcl_CreateExitHandler(l_tcl_finalized, nullptr);

    Tcl_CreateObjCommand(interp, "rtmhost_open_design", l_open_design, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "rtmhost_set_target_snapshot", l_set_target_snapshot, nullptr, nullptr);
    return TCL_OK;
}
