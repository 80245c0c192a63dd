#include "host/ztcl/ztcl_package.h"

#include <exception>
#include <string>

#include "host/cfg/cfg.h"
#include "host/ztcl/ztcl.h"

namespace {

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
}

int l_open_design(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "FILE");
        return TCL_ERROR;
    }
    // The design reader does not exist yet.
    l_set_result(interp, "not built yet: rtmhost_open_design");
    return TCL_ERROR;
}

}  // namespace

extern "C" int Rtmhost_Init(Tcl_Interp* interp)
{
    try {
        cfg_load_from_environment();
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
    return TCL_OK;
}
