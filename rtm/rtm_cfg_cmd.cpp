#include "rtm/rtm_cfg_cmd.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "host/cfg/cfg.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "rtm/rtm_assert.h"
#include "rtm/rtm_cfg.h"
#include "rtm/rtm_dbg.h"
#include "rtm/rtm_file_init.h"

RTM_FILE_INIT();

namespace {


// Ids of the two positional arguments in the package's argument table.
constexpr int s_arg_config = 4;
constexpr int s_arg_value = 5;

const char* l_argument_name(int argument_enum)
{
    switch (argument_enum) {
    case s_arg_config: return "config";
    case s_arg_value: return "value";
    default: return nullptr;
    }
}

const ZTCL_ARG_DEFINITION s_rtm_cfg_args_def[] = {
    {s_arg_config, 1, 1, {}},
    {s_arg_value, 1, 1, {}},
    {0, 0, 0, {}},
};

const ZTCL_CMD_DEFINITION s_rtm_cfg_cmd_def = {
    "rtm_internal", "rtm_cfg", &l_argument_name, nullptr, nullptr,
    nullptr,        s_rtm_cfg_args_def, nullptr, nullptr,
};

}  // namespace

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

int rtm_init_rtm_cfg(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[])
{
    RTM_ASSERT(args != 0);
    static ZTCL_CMD* const s_cmd = new ZTCL_CMD(&s_rtm_cfg_cmd_def);  // kept for the process
    return args->process_tcl_command_arguments(s_cmd, help, objc, objv);
}

int rtm_rtm_cfg(ClientData /*client_data*/, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // Nothing may unwind through the Tcl library: an internal error becomes
    // the command's error result.
    try {
        ZTCL_ARGS args;
        bool help = false;
        const int status = rtm_init_rtm_cfg(&args, &help, objc, objv);
        if (status != TCL_OK) {
            ztcl_print_msg_impl("Oops");
            RTM_DBG::msg("rtm_cfg: Oops");
        } else if (!help) {
            const char* config = args.get_one_arg_pos_option(s_arg_config);
            const char* value = args.get_one_arg_pos_option(s_arg_value);
            RTM_DBG::msg("Setting cfg %s=%s", config, value);
            ::cfg_set_value(config, value);
            RTM_CFG::refresh_all_cfgs();
        }
        return status;
    } catch (const std::exception& e) {
        if (interp != nullptr) Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
        return TCL_ERROR;
    }
}

// ---------------------------------------------------------------------------
// Developer assertions
// ---------------------------------------------------------------------------

void rtm_dev_assert_failed(const char* file, int line, const char* format, ...)
{
    char message[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (!RTM_CFG::is_dev_ie_disabled()) MSG_INTERNAL_ERROR::report(message, "RTM", file, line);
    RTM_DBG::msg("Internal Warning: Sub-system: %s, File: %s, Line: %d\n%s", "RTM", file, line,
                 message);
}
