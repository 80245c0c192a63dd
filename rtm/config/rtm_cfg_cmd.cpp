#include "rtm/config/rtm_cfg_cmd.h"

#include <exception>
#include <iostream>
#include <string>

#include "host/cfg/cfg.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_commands.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_tcl_args_auto.h"

RTM_FILE_INIT();

// ---------------------------------------------------------------------------
// Changed-options report
// ---------------------------------------------------------------------------

void RTM_CFG::report_changed_inis()
{
    RTM_DBG::msg("INIs set:");
    // A copy keeps each entry in its bucket and reverses each chain: the
    // lines come bucket by bucket, each chain oldest first.
    const RTM_CFG::CHANGED_INIS copy(RTM_CFG::get_changed_inis());
    for (auto it = copy.begin(); it != copy.end(); ++it) {
        // The INI text now, not the option's value; this read is not recorded.
        const std::string text = ::cfg_get_value(it->first);
        RTM_DBG::msg("    %s=%s", it->first.c_str(), text.c_str());
    }
}

// ---------------------------------------------------------------------------
// "rtm_cfg"
// ---------------------------------------------------------------------------

int rtm_rtm_cfg(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // Nothing may unwind through the Tcl library: an internal error or a
    // standard exception becomes the command's error result.
    try {
        ZTCL_ARGS args;
        bool help = false;
        const int status = rtm_init_rtm_cfg(&args, &help, objc, objv);
        if (status != TCL_OK) {
            ztcl_print_msg_impl("Oops");
            RTM_DBG::msg("rtm_cfg: Oops");
        } else if (!help) {
            const char* config = args.get_one_arg_pos_option(RTM_AUTO_ARGUMENT_ENUM_CONFIG);
            const char* value = args.get_one_arg_pos_option(RTM_AUTO_ARGUMENT_ENUM_VALUE);
            RTM_DBG::msg("Setting cfg %s=%s", config, value);
            ::cfg_set_value(config, value);
            RTM_CFG::refresh_all_cfgs();
        }
        return status;
    } catch (...) {
        return rtm_tcl_report_exception(interp);
    }
}
