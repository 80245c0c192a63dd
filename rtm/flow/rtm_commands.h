// Bodies of the commands of the internal Tcl package
// "::telvora::rtm_internal" (the ninth, "rtm_cfg", is rtm_rtm_cfg of the
// option system).
//
// Every body runs the same frame: parse the arguments with the command's
// set-up function (rtm_init_ + the command name); when that returns non-zero
// or help was asked for, return its status at once, doing nothing else (no
// debug log is opened); otherwise do the work and return TCL_OK. Nothing
// unwinds into Tcl: an internal error or a standard exception raised by the
// work becomes TCL_ERROR with the internal-error text as the result.
//
// Commands whose work belongs to parts of the engine that are not built yet
// end with the internal error "not built yet: NAME" (NAME the command).
#pragma once

#include <tcl.h>

// Switches the host timing analyzer into its TDC mode.
int rtm_rtm_set_in_tdc_mode(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
// Not built yet.
int rtm_rtm_run_beneficial_skew_analysis(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
// Not built yet.
int rtm_rtm_dump_atom_netlist(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
// Look up the current design (facade, compile entry, database entries, chip
// entry, atom netlist: each missing one is its internal error, the facade's
// "facade != NULL") and select the debug log "rtm_debug.log"; the dumps are
// not built yet.
int rtm_rtm_dump_drix_reg_timing_data(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
int rtm_rtm_dump_wire_timing_data(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
// Not built yet.
int rtm_rtm_dump_re_clock_trees(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
// Selects the debug log "rtm_debug.log", reads the project settings of the
// current facade (none is the internal error "facade") and sets the result
// to 1 in a Skyhop compile, else 0.
int rtm_rtm_is_skyhop_enabled(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
// Sets the result to the host's database directory path.
int rtm_rtm_get_db_dir_path_string(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

// For a catch (...) handler of a Tcl body or an entry point: reports the
// exception being handled as the engine's internal error, as the result of
// `interp` or, when it is null, as a line on stderr. A standard exception
// becomes an internal error whose expression is its what() text. Returns
// TCL_ERROR.
int rtm_tcl_report_exception(Tcl_Interp* interp) noexcept;
