#include "rtm/rtm_misc.h"

#include <iostream>
#include <string>

#include "host/cfg/cfg.h"
#include "host/khd/khd.h"
#include "host/mem/mem.h"
#include "rtm/rtm_assert.h"
#include "rtm/rtm_file_init.h"

RTM_FILE_INIT();

namespace
{

// The host's target snapshot names; a snapshot's value is its index here.
const char* const s_target_snapshot_names[] = {
    "none",   "source",  "elaborated", "partitioned", "prim",  "synthesized",
    "planned", "early_placed", "placed", "routed",    "retimed", "skyhop",
    "final",  "_all",    "legacy",     "live",        "invalid",
};

enum
{
    ROUTED_SNAPSHOT = 9,
    RETIMED_SNAPSHOT = 10,
    SKYHOP_SNAPSHOT = 11,
    FINAL_SNAPSHOT = 12,
};

KHD_DESIGN* l_current_design() { return KHD_ROOT::get()->get_design(""); }
}  // namespace

int get_current_target_snapshot()
{
    KHD_DESIGN* design = l_current_design();
    RTM_ASSERT(design != nullptr);
    const std::string str = design->get_current_target_snapshot_name();
    RTM_ASSERT(!str.empty());
    int value = 0;
    for (const char* name : s_target_snapshot_names)
    {
        if (str == name)
            return value;
        ++value;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Parse error: invalid enum string '%s'.",
                                    str.c_str());
}

bool rtm_is_in_tesso_retimer()
{
    const int snapshot = get_current_target_snapshot();
    return snapshot == RETIMED_SNAPSHOT || snapshot == SKYHOP_SNAPSHOT || snapshot == FINAL_SNAPSHOT;
}

bool rtm_is_kfit_skyhop() { return get_current_target_snapshot() == SKYHOP_SNAPSHOT; }

bool rtm_is_kfit_retime()
{
    const int snapshot = get_current_target_snapshot();
    return snapshot == RETIMED_SNAPSHOT || snapshot == FINAL_SNAPSHOT;
}

bool rtm_is_kfit_finalize() { return get_current_target_snapshot() == FINAL_SNAPSHOT; }

bool rtm_is_kfit_route() { return get_current_target_snapshot() == ROUTED_SNAPSHOT; }

bool rtm_has_a_pr_partition() { return KHD_DESIGN_UTILS::has_pr_partition(l_current_design()); }
