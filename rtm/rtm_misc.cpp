#include "rtm/rtm_misc.h"

#include <iostream>
#include <string>

#include "host/cfg/cfg.h"
#include "host/khd/khd.h"
#include "host/ksym/ksym.h"
#include "host/mem/mem.h"
#include "rtm/rtm_assert.h"
#include "rtm/rtm_file_init.h"

RTM_FILE_INIT();

namespace
{

// Load-time values of the shared utilities, set once and never changed.
// The hold reduction applied by input-side delay stores.
[[maybe_unused]] const int s_hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);

// Atom-to-cluster metadata symbols (host symbol namespace 4), interned in
// this order.
constexpr int A2C_SYMBOL_NAMESPACE = 4;
[[maybe_unused]] const KSYM s_rtm_a2c_symbol_retimer_no_touch =
    KSYM::use(A2C_SYMBOL_NAMESPACE, "RETIMER_NO_TOUCH");
[[maybe_unused]] const KSYM s_rtm_a2c_symbol_ignore_exceptions =
    KSYM::use(A2C_SYMBOL_NAMESPACE, "IGNORE_EXCEPTIONS");
[[maybe_unused]] const KSYM s_rtm_a2c_symbol_locked = KSYM::use(A2C_SYMBOL_NAMESPACE, "LOCKED");
[[maybe_unused]] const KSYM s_rtm_a2c_symbol_p2c_drix = KSYM::use(A2C_SYMBOL_NAMESPACE, "P2C_DRIX");
[[maybe_unused]] const KSYM s_rtm_a2c_symbol_pib_eram_c2p_orig =
    KSYM::use(A2C_SYMBOL_NAMESPACE, "PIB_ERAM_C2P_ORIG");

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
