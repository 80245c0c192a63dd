// The per-run option policy: RTM_CFG::reload_ksf.
//
// Four phases: (A) record the mode and reset every mode default; (B) set
// mode defaults from the snapshot, the flow flags and the device; (C) refresh
// every option, so INI values win over mode defaults; (D) force the values
// no INI setting may override. Within a phase a later step overrides an
// earlier one. Conditions in phase B read current values, i.e. those left by
// the previous refresh.
#include <cstdint>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"

RTM_FILE_INIT();

namespace {

// The HT architecture family.
constexpr int HT_FAMILY = 28;

using CFG = RTM_CFG;

const char* l_tf(bool on) { return on ? "T" : "F"; }

bool l_is_ht_device()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    return device->get_basic_info()->get_family_enum() == HT_FAMILY;
}

void l_set_hold_flow(bool disable_dynamic, bool disable_static, bool relax_hold)
{
    CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_mode_default = disable_dynamic;
    CFG::RTM_HOLD_DISABLE_STATIC_CONSTRAINTS.m_mode_default = disable_static;
    CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER.m_mode_default = true;
    CFG::RTM_RELAX_HOLD_CONSTRAINTS.m_mode_default = relax_hold;
}

// Phase B. `ht` is false in a unit-test reload.
void l_set_mode_defaults(const RTM_KSF& ksf, CFG::CFG_MODE mode, const RTM_ENV* env, bool ht)
{
    // 1. Skyhop or not.
    CFG::RTM_DEPOPULATION = ksf.m_is_depopulation_enabled;
    CFG::RTM_EARLY_RETIMING.m_mode_default = ksf.m_is_early_retiming_enabled;
    CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_mode_default = ksf.m_allow_power_up_dont_care;
    if (ksf.m_is_skyhop_flow || ksf.m_is_skyhop_emulate_enabled) {
        CFG::RTM_ENABLE_SKYHOP_COMPILE = true;
        CFG::RTM_ENABLE_CLOCK_COUNT_RESTRICTIONS_T10.m_mode_default = false;
        CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER.m_mode_default = false;
        // Recorded when set off.
        if (CFG::cfg_is_on("fmorl_finalize_spar_flow", true)) {
            RTM_DBG::msg("Running Skyhop with Hold = Off (Static and Dynamic)");
            CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_mode_default = true;
            CFG::RTM_HOLD_DISABLE_STATIC_CONSTRAINTS.m_mode_default = true;
        }
        CFG::RTM_SLOW_COLD_FOR_SETUP.m_mode_default = CFG::RTM_SLOW_COLD_FOR_SETUP_SHC.m_value;
        CFG::RTM_POST_FIT_RETIMER_ABS_SLACK_TARGET.m_mode_default = CFG::RTM_SHC_ABS_SLACK_TARGET.m_value;
    } else {
        CFG::RTM_ENABLE_SKYHOP_COMPILE = false;
    }

    // 2. Host flow flags.
    if (env != nullptr) {
        if (CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value &&
            CFG::RTM_EARLY_RETIMING_POST_PLACEMENT_DO_STATIC_HOLD.m_value) {
            RTM_DBG::msg("Running PPR_FLOW__RELAXED_RETIMER");
            l_set_hold_flow(true, false, true);
        }
        if (env->get_bool_data(RTM_ENV::SPAR_FLOW__RUN_RELAXED_RETIMER)) {
            RTM_DBG::msg("Running SPAR_FLOW__RELAXED_RETIMER");
            if (env->get_bool_data(RTM_ENV::SPAR_FLOW__RUN_STRICT_RETIMER))
                MSG_INTERNAL_ERROR::report("!env->get_bool_data( RTM_ENV::SPAR_FLOW__RUN_STRICT_RETIMER )", "RTM",
                                           __FILE__, __LINE__);
            l_set_hold_flow(false, true, true);
        }
        if (env->get_bool_data(RTM_ENV::SPAR_FLOW__RUN_STRICT_RETIMER)) {
            RTM_DBG::msg("Running SPAR_FLOW__STRICT_RETIMER");
            if (env->get_bool_data(RTM_ENV::SPAR_FLOW__RUN_RELAXED_RETIMER))
                MSG_INTERNAL_ERROR::report("!env->get_bool_data( RTM_ENV::SPAR_FLOW__RUN_RELAXED_RETIMER )", "RTM",
                                           __FILE__, __LINE__);
            l_set_hold_flow(false, false, false);
        }
    }

    // 3. Hold optimisation.
    if (!ksf.m_optimize_hold) {
        RTM_DBG::msg("Disabling static and dynamic constraints via the KSF OPTIMIZE_HOLD");
        CFG::RTM_HOLD_DISABLE_STATIC_CONSTRAINTS.m_mode_default = true;
        CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_mode_default = true;
    }

    // 4. RAMs and DSPs (retiming-aware timing keeps its own settings).
    if (mode != CFG::CFG_MODE_RACAD) {
        if (ksf.m_retime_dsps) {
            CFG::RTM_RETIME_DSPS.m_mode_default = true;
            CFG::RTM_RETIME_FP_DSP_CHAINS.m_mode_default = true;
        }
        if (ksf.m_retime_rams) {
            CFG::RTM_RETIME_RAMS.m_mode_default = true;
            CFG::RTM_RETIME_ROMS.m_mode_default = true;
        }
    }

    // 5. Add-pipelining.
    if (ksf.m_enable_add_pipelining) {
        CFG::RTM_SUPPORT_ADD_PIPELINING.m_mode_default = true;
        CFG::RTM_SUPPORT_LATENCY_INSENSITIVE_FALSE_PATH.m_mode_default = true;
    }

    // 6. Device and effort.
    if (ht) {
        CFG::RTM_FLOW_USE_FMAX_CAP.m_mode_default = false;
        CFG::RTM_RACAD_MCF_ROUTER_SCALING_FACTOR.m_mode_default = 0.85f;
        CFG::RTM_SLOW_COLD_FOR_HOLD.m_mode_default = false;
        CFG::RTM_SLOW_COLD_FOR_SETUP.m_mode_default = false;
        if (ksf.m_high_performance_effort) {
            CFG::RTM_FLOW_RETIMER_SETUP_COST.m_mode_default = 640;
            CFG::RTM_FLOW_RETIMER_SETUP_COST_EXP.m_mode_default = 24;
        }
        CFG::RTM_RACAD_RUN_MCF_RACAD_FOR_SLACK_ALLOCATION.m_mode_default = true;
    } else {
        if (ksf.m_high_performance_effort) {
            if (mode != CFG::CFG_MODE_RACAD) CFG::RTM_FLOW_USE_FMAX_CAP.m_mode_default = false;
            CFG::RTM_FLOW_RETIMER_SETUP_COST.m_mode_default = 256;
            CFG::RTM_FLOW_RETIMER_SETUP_COST_EXP.m_mode_default = 44;
        }
        if (ksf.m_optimize_register_chains_aggressive)
            CFG::RTM_RACAD_RUN_MCF_RACAD_FOR_SLACK_ALLOCATION.m_mode_default = true;
    }

    // 7. Post-fit netlist.
    if (mode == CFG::CFG_MODE_POST_FIT_RTM) {
        CFG::RTM_NETLIST_ENABLE.m_mode_default = true;
        CFG::RTM_NETLIST_EXPAND_TDB_RES.m_mode_default = false;
        CFG::RTM_DRIX_INCLUDE_Q_NODE.m_mode_default = true;
    }

    // 8. Initialisation and power-up.
    if (ksf.m_enable_no_drix_initialization_flow) {
        CFG::RTM_ENABLE_CCYCLE_RETIMING.m_mode_default = true;
    } else if (ht) {
        CFG::RTM_DRIX_POWER_UP_HIGH.m_mode_default = true;
        CFG::RTM_RACAD_RESTRICT_REGS_WITH_IC.m_mode_default = true;
        if (mode == CFG::CFG_MODE_POST_FIT_RTM || CFG::RTM_ENABLE_SKYHOP_COMPILE)
            CFG::RTM_ENABLE_POWER_UP_CARE_CONSTRAINTS.m_mode_default = true;
    }

    // 9. Mode specials.
    if (mode == CFG::CFG_MODE_POST_FIT_RTM) CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_mode_default = false;
    if (mode == CFG::CFG_MODE_EARLY_RTM && CFG::RTM_EARLY_RETIMING_HONOR_ALL_AMM.m_value) {
        CFG::RTM_AMM_IGNORE_IS_SYNCHRONIZATION_REGISTER.m_mode_default = false;
        CFG::RTM_AMM_IGNORE_IS_P2C.m_mode_default = false;
    }

    // 10.
    CFG::RTM_DEPOPULATE_POWER_UP_CARE.m_mode_default = !ht;

    // 11. LEIM depopulation.
    if (ksf.m_is_leim_depopulation_enabled) {
        CFG::RTM_DEPOPULATE_K_AWARE_IS_AVAILABLE.m_mode_default = false;
        CFG::RTM_DEPOPULATE_LUT_OR_BLE_FF_DRIVER_ONLY.m_mode_default = true;
        CFG::RTM_DEPOPULATE_MIX_FLOATING_REGIONS.m_mode_default = false;
        CFG::RTM_DEPOPULATE_MIX_FIXED_REGIONS.m_mode_default = false;
    }
}

void l_set_ram_dsp_retiming(bool on)
{
    CFG::RTM_RETIME_ALL_RAMS.m_value = on;
    CFG::RTM_RETIME_ROMS.m_value = on;
    CFG::RTM_RETIME_RAMS.m_value = on;
    CFG::RTM_RETIME_DSPS.m_value = on;
}

// "... retime_all_rams=%s retime_roms=%s retime_rams=%s retime_dsps=%s".
void l_post_ram_dsp_retiming(const char* format)
{
    RTM_DBG::msg(format, l_tf(CFG::RTM_RETIME_ALL_RAMS.m_value), l_tf(CFG::RTM_RETIME_ROMS.m_value),
                 l_tf(CFG::RTM_RETIME_RAMS.m_value), l_tf(CFG::RTM_RETIME_DSPS.m_value));
}

// Phase D: current values that no INI setting may override.
void l_force_values(const RTM_KSF& ksf, CFG::CFG_MODE mode, bool unit_test)
{
    // 1. Initial conditions.
    if (CFG::RTM_ENABLE_CCYCLE_RETIMING.m_value || (!unit_test && rtm_has_a_pr_partition()))
        CFG::RTM_ENABLE_INITIAL_CONDITION.m_value = false;

    // 2. Final resolution.
    if (CFG::RTM_DEBUG_FINAL_RESOLUTION.m_value || CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value)
        CFG::RTM_ENABLE_FINAL_RESOLUTION.m_value = true;

    // 3.
    if (ksf.m_high_performance_effort && mode != CFG::CFG_MODE_RACAD) {
        RTM_DBG::msg("INI settings for tesso-retimer (aggressive performance or high effort mode): "
                     "retime_all_rams=%s retime_roms=%s retime_rams=%s retime_dsps=%s retime_fp_dsp_chains=%s",
                     l_tf(CFG::RTM_RETIME_ALL_RAMS.m_value), l_tf(CFG::RTM_RETIME_ROMS.m_value),
                     l_tf(CFG::RTM_RETIME_RAMS.m_value), l_tf(CFG::RTM_RETIME_DSPS.m_value),
                     l_tf(CFG::RTM_RETIME_FP_DSP_CHAINS.m_value));
    }

    // 4. Early retiming has RAM and DSP switches of its own.
    if (mode == CFG::CFG_MODE_EARLY_RTM) {
        if (CFG::RTM_RETIME_RAMS_EARLY_RTM_ONLY.m_value) {
            CFG::RTM_RETIME_ROMS.m_value = true;
            CFG::RTM_RETIME_RAMS.m_value = true;
        } else {
            CFG::RTM_RETIME_ALL_RAMS.m_value = false;
            CFG::RTM_RETIME_ROMS.m_value = false;
            CFG::RTM_RETIME_RAMS.m_value = false;
        }
        CFG::RTM_RETIME_DSPS.m_value = CFG::RTM_RETIME_DSPS_EARLY_RTM_ONLY.m_value;
        CFG::RTM_RETIME_FP_DSP_CHAINS.m_value = CFG::RTM_RETIME_DSPS_EARLY_RTM_ONLY.m_value;
        RTM_DBG::msg("INI settings for early retimer: retime_all_rams=%s retime_roms=%s retime_rams=%s "
                     "retime_dsps=%s retime_fp_dsp_chains=%s",
                     l_tf(CFG::RTM_RETIME_ALL_RAMS.m_value), l_tf(CFG::RTM_RETIME_ROMS.m_value),
                     l_tf(CFG::RTM_RETIME_RAMS.m_value), l_tf(CFG::RTM_RETIME_DSPS.m_value),
                     l_tf(CFG::RTM_RETIME_FP_DSP_CHAINS.m_value));
        CFG::RTM_STATIC_SETUP_ENABLE.m_value = false;
    }

    // 5. The chip database: depopulation checks and unloading big designs.
    if (!unit_test) {
        CDB_CHIP_DB_ENTRY* chip_db_entry = rtm_get_chip_db_entry(ksf.m_facade);
        const CDB_ATOM_NETLIST* atoms = chip_db_entry->get_atom_netlist();
        CFG::RTM_DEPOP_SANITY_CHECKS.m_value =
            CFG::RTM_DEPOP_SANITY_CHECKS.m_value && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value &&
            !CUT_DEV_DRIX_UTIL::is_drix_depopulation_enabled_by_instance(ksf.m_facade, atoms);
        // Unsigned comparison after sign extension: a negative threshold
        // never triggers. A chip entry without a netlist counts as empty.
        const uint64_t atom_count = atoms == nullptr ? 0 : static_cast<uint64_t>(atoms->size(1));
        const uint64_t threshold = static_cast<uint64_t>(static_cast<int64_t>(CFG::RTM_UNLOAD_ATOM_THRESHOLD.m_value));
        if (CFG::RTM_UNLOAD_ATOM_THRESHOLD_ENABLE.m_value && atom_count >= threshold) {
            CFG::RTM_UNLOAD_DYGR.m_value = true;
            CFG::RTM_UNLOAD_U2B2_PORT_MAP_DB.m_value = true;
        }
    }

    // 6.
    if (CFG::RTM_UNLOAD_DYGR.m_value) CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value = true;

    // 7.
    if (!CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value) CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING.m_value = false;

    // 8. Formal verification.
    if (ksf.m_enable_formal_verification && !CFG::RTM_ENABLE_SKYHOP_COMPILE && !CFG::RTM_ENABLE_REWIND_ONLY_FV.m_value)
        CFG::RTM_ENABLE_ONESPIN_FV.m_value = true;

    // 9. Variable latency.
    if (CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value) {
        CFG::RTM_VARIABLE_LATENCY_NODE_NOT_ALWAYS_REG.m_value = true;
    } else {
        CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS_RACAD.m_value = false;
        if (!CFG::RTM_TERMINAL_IS_DONT_TOUCH.m_value) CFG::RTM_VARIABLE_LATENCY_NODE_NOT_ALWAYS_REG.m_value = true;
    }

    // 10. The outside equivalence checker.
    if (CFG::RTM_ENABLE_ONESPIN_FV.m_value) {
        if (!CFG::RTM_USING_REWIND_FOR_FV_EXTRA.m_value) {
            l_set_ram_dsp_retiming(false);
            if (!CFG::RTM_USING_REWIND_FOR_FV.m_value) {
                CFG::RTM_ENABLE_CCYCLE_RETIMING.m_value = false;
                CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING.m_value = false;
            }
        }
        l_post_ram_dsp_retiming(
            "In OneSpin mode no retime on rams/roms/dsps: retime_all_rams=%s retime_roms=%s retime_rams=%s "
            "retime_dsps=%s");
    }

    // 11. Hold off.
    if (CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value && CFG::RTM_HOLD_DISABLE_STATIC_CONSTRAINTS.m_value) {
        RTM_DBG::msg("Disabling hold analysis since hold is off");
        CFG::RTM_UNION_SETUP_HOLD.m_value = false;
    }

    // 12. RAM and DSP retiming by power-up mode.
    if (mode == CFG::CFG_MODE_RACAD && CFG::RTM_RACAD_MARK_DSP_RAM_AS_DT.m_value) {
        if (CFG::RTM_RETIME_ALL_RAMS.m_value || CFG::RTM_RETIME_ROMS.m_value || CFG::RTM_RETIME_RAMS.m_value ||
            CFG::RTM_RETIME_DSPS.m_value) {
            l_post_ram_dsp_retiming("INI settings: retime_all_rams=%s retime_roms=%s retime_rams=%s retime_dsps=%s");
            l_set_ram_dsp_retiming(false);
            l_post_ram_dsp_retiming(
                "In RACAD mode no retime on rams/roms/dsps: retime_all_rams=%s retime_roms=%s retime_rams=%s "
                "retime_dsps=%s");
        }
    } else if (!CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value) {
        l_set_ram_dsp_retiming(false);
        l_post_ram_dsp_retiming("In power-up CARE mode no retime on rams/roms/dsps: retime_all_rams=%s retime_roms=%s "
                                "retime_rams=%s retime_dsps=%s");
    } else {
        l_post_ram_dsp_retiming(
            "INI settings for tesso-retimer: retime_all_rams=%s retime_roms=%s retime_rams=%s retime_dsps=%s");
    }

    // 13. Retiming-aware timing leaves locally routed clocks alone.
    if (mode == CFG::CFG_MODE_RACAD && !(CFG::RTM_LOCALLY_ROUTED_CLOCK_IS_DONT_TOUCH.m_value &&
                                         CFG::RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH.m_value)) {
        RTM_DBG::msg("INI settings: locally_routed_clock_is_dt=%s locally_routed_transfer_is_dt=%s",
                     l_tf(CFG::RTM_LOCALLY_ROUTED_CLOCK_IS_DONT_TOUCH.m_value),
                     l_tf(CFG::RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH.m_value));
        CFG::RTM_LOCALLY_ROUTED_CLOCK_IS_DONT_TOUCH.m_value = true;
        CFG::RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH.m_value = true;
        RTM_DBG::msg("In RACAD mode, no retiming is allowed on FFs with locally routed clock or is "
                     "driving/driven by locally routed FFs.");
        RTM_DBG::msg("This ensure the slack allocator phase I skew optimization is working properly");
    }

    // 14. Post-fit debugging.
    if (mode == CFG::CFG_MODE_POST_FIT_RTM) {
        if (CFG::RTM_NO_RETIME_ACROSS_LOGIC.m_value) CFG::RTM_AMM_IGNORE_DONT_RETIME.m_value = true;
        if (CFG::RTM_DUMP_RETIMED_NODES.m_value) CFG::RTM_PRINT_R_VALUE_STATS_DEBUG.m_value = true;
    }
}

}  // namespace

void RTM_CFG::reload_ksf(RTM_KSF* ksf, CFG_MODE mode, RTM_ENV* env, bool unit_test)
{
    RTM_ASSERT(ksf != nullptr);

    // A: mode and reset.
    s_mode = mode;
    reset_all_cfgs();

    // B: mode defaults. The device is asked once, before anything is set.
    const bool ht = !unit_test && l_is_ht_device();
    l_set_mode_defaults(*ksf, mode, env, ht);

    // C: INI values win over mode defaults.
    refresh_all_cfgs();

    // D: forced values.
    l_force_values(*ksf, mode, unit_test);
}
