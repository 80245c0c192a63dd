// The load-time work every engine source file does in its static initialiser:
// register the sub-system "RTM" with the host memory tracker, start the
// standard streams, and read the INI keys "tdb_global_hold_reduction" and
// "sta_legacy_latch_mode" (their values are not kept).
//
// Use once per source file, at namespace scope: RTM_FILE_INIT();
#pragma once

#include <iostream>

#include "host/cfg/cfg.h"
#include "host/mem/mem.h"

#define RTM_FILE_INIT()                                                                                                \
    namespace {                                                                                                        \
    const MEM_INITIALIZER s_rtm_file_mem_initializer("RTM");                                                           \
    [[maybe_unused]] const bool s_rtm_file_ini_keys_read =                                                             \
        (::cfg_get_int_value("tdb_global_hold_reduction", 0), ::cfg_is_on("sta_legacy_latch_mode", false), true);      \
    }                                                                                                                  \
    static_assert(true, "")
