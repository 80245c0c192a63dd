// The host's own Tcl commands, created in every interpreter the host
// registers.
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "host/sta/sta.h"
#include "host/ztcl/ztcl.h"

namespace {

std::string s_read_sdc_failure;
std::function<void(const std::string&)> s_sdc_writer;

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

// write_sdc ?-expand? ?-history? FILE: the design's clocks, I/O delays and
// exceptions written to FILE in the format read_sdc reads. The text is
// always expanded to single objects and holds no history, so both flags
// change nothing.
int l_write_sdc(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    const char* file = nullptr;
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word == "-expand" || word == "-history") continue;
        if (file != nullptr || (word.size() > 1 && word[0] == '-')) {
            Tcl_WrongNumArgs(interp, 1, objv, "?-expand? ?-history? file");
            return TCL_ERROR;
        }
        file = Tcl_GetString(objv[i]);
    }
    if (file == nullptr || *file == '\0') {
        Tcl_WrongNumArgs(interp, 1, objv, "?-expand? ?-history? file");
        return TCL_ERROR;
    }
    if (!s_sdc_writer) return l_error(interp, "write_sdc: the design cannot write its constraints");
    try {
        s_sdc_writer(file);
    } catch (const std::exception& e) {
        return l_error(interp, std::string("write_sdc: ") + e.what());
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

void ztcl_create_host_commands(Tcl_Interp* interp)
{
    Tcl_CreateObjCommand(interp, "read_sdc", l_read_sdc, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "write_sdc", l_write_sdc, nullptr, nullptr);
}

void ztcl_fail_next_read_sdc(const std::string& error)
{
    s_read_sdc_failure = error.empty() ? std::string("read_sdc failed") : error;
}

void ztcl_set_sdc_writer(std::function<void(const std::string& path)> writer) { s_sdc_writer = std::move(writer); }
