// The host's own Tcl commands, created in every interpreter the host
// registers.
#include <exception>
#include <string>

#include "host/sta/sta.h"
#include "host/ztcl/ztcl.h"

namespace {

std::string s_read_sdc_failure;

int l_error(Tcl_Interp* interp, const std::string& text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_ERROR;
}

// read_sdc [FILE]: the design's clocks, exceptions and I/O delays (with
// FILE's constraints read into the design first), applied again to the
// current timing engine.
int l_read_sdc(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc > 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?file?");
        return TCL_ERROR;
    }
    if (!s_read_sdc_failure.empty()) {
        const std::string text = s_read_sdc_failure;
        s_read_sdc_failure.clear();
        return l_error(interp, text);
    }
    STA_DB_MGR* db = sta_get_db_mgr();
    TDB_NETLIST* netlist = db->get_tdb_netlist();
    STA_TIMER_ENGINE* engine = db->get_timer_engine();
    if (netlist == nullptr || engine == nullptr || engine->get_netlist() != netlist)
        return l_error(interp, "read_sdc: no timing analysis is set up for the current netlist");
    if (db->get_db_entry() == nullptr) return l_error(interp, "read_sdc: the timing database has no design entry");
    if (!db->get_constraints_source()) return l_error(interp, "read_sdc: the design has no constraints");
    if (objc == 2) {
        if (!db->get_sdc_reader()) return l_error(interp, "read_sdc: the design cannot take a constraints file");
        try {
            db->get_sdc_reader()(Tcl_GetString(objv[1]));
        } catch (const std::exception& e) {
            return l_error(interp, e.what());
        }
    }
    engine->set_constraints(db->get_constraints_source()(*netlist));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

void ztcl_create_host_commands(Tcl_Interp* interp)
{
    Tcl_CreateObjCommand(interp, "read_sdc", l_read_sdc, nullptr, nullptr);
}

void ztcl_fail_next_read_sdc(const std::string& error)
{
    s_read_sdc_failure = error.empty() ? std::string("read_sdc failed") : error;
}
