// The option system's user-facing side: the "rtm_cfg" Tcl command, which
// sets an INI key while the host runs and re-reads every option, and the
// developer assertions, which either end the run or, when the process-wide
// switch RTM_CFG::is_dev_ie_disabled() turns them off, only write a warning
// to the debug log; and the changed-options report.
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

// A failed developer assertion at file:line with a printf-style message: an
// internal error while developer assertions are on, else the debug-log line
// "Internal Warning: Sub-system: RTM, File: F, Line: N" followed by the
// message on the next line, and the caller carries on. The message is cut at
// 4095 characters.
void rtm_dev_assert_failed(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Checks `expr`; on failure reports the message (a printf format and its
// arguments) as a developer assertion. Returns only when the assertion merely
// warned, so the code after it must cope with `expr` being false.
#define RTM_DEV_ASSERT(expr, ...)                                                                                      \
    ((expr) ? static_cast<void>(0) : rtm_dev_assert_failed(__FILE__, __LINE__, __VA_ARGS__))
