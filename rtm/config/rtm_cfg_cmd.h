// The option system's user-facing side: the "rtm_cfg" Tcl command, which
// sets an INI key while the host runs and re-reads every option, and the
// changed-options report (RTM_CFG::report_changed_inis). The developer
// assertions are in rtm_assert.h.
#pragma once

#include <tcl.h>

// Body of "rtm_cfg CONFIG VALUE": logs "Setting cfg CONFIG=VALUE", sets the
// INI key (any key: no check against the options) and refreshes every option
// in table order. Mode defaults stay as the last per-run reload left them, so
// values the per-run policy forced are overridden until the next reload.
// Arguments are parsed by the package's set-up function rtm_init_rtm_cfg
// (rtm_tcl_args_auto.h): two positionals, `config` and `value`, and the help
// options. Returns the parser's status; an internal error or a standard
// exception raised by the work becomes TCL_ERROR with the internal-error
// text as the result.
int rtm_rtm_cfg(ClientData client_data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
