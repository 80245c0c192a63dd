/*
 * Turns the project's assignments into a set of plain fields, then answers questions about single
 * instances by weighing the instance's own assignment against those fields. The constructor works
 * in a fixed order: flow flags first, then the Skyhop settings, then the emulation pass, which
 * starts from those settings and may replace them. Values are read through one helper that leaves
 * its output alone when an assignment is absent, so the initial value of a field doubles as its
 * default. The readers only consult the fields, with "set" flags telling a real assignment from a
 * default.
 */
#include "rtm/config/rtm_ksf.h"

#include <iostream>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/mem/mem.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

// Assignment variables read here.
constexpr ACF_VARIABLE_TYPE_ENUM ACF_OPTIMIZATION_MODE{324};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_HIGH_PERFORMANCE_EFFORT{325};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_RETIME_RAMS{330};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_RETIME_DSPS{331};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_ALLOW_POWER_UP_DONT_CARE{408};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_ENABLE_NO_DRIX_INITIALIZATION_FLOW{409};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_ENABLE_FORMAL_VERIFICATION{632};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_LACEWORK_SYNTHESIS{636};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_OPTIMIZE_HOLD{811};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_MULTI_CORNER_TIMING{812};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_DUPLICATE_REGISTER{930};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_SHC_HIERARCHY{1212};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_SHC_ADD_PIPELINING_MAX{1214};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_SHC_ASYNCH_CLEAR{1215};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_SHC_USER_PRESERVE{1216};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_FALSE_PATH{1217};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_SHC_UNREGISTERED_DSPS{1218};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_SHC_UNREGISTERED_RAMS{1219};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_EMULATE_ADD_PIPELINING{1221};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_EMULATE_ADD_PIPELINING_COUNT{1222};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_EMULATE_ASYNCH_CLEAR{1223};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_EMULATE_USER_PRESERVE{1224};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_ENABLE_ADD_PIPELINING{1227};
constexpr ACF_VARIABLE_TYPE_ENUM ACF_MAX_RECOMMENDATIONS{1230};

// Enumeration values compared here.
constexpr ACF_ENUM_VALUE_ENUM ACF_VALUE_UNSET{49};
constexpr ACF_ENUM_VALUE_ENUM ACF_VALUE_OPTIMIZE_HOLD_ON{201};
constexpr ACF_ENUM_VALUE_ENUM ACF_VALUE_MAX_PERFORMANCE{431};

char l_yn(bool on) { return on ? 'Y' : 'N'; }

const char* l_bool_text(bool on) { return on ? "true" : "false"; }

// The instance must not be null. The callers use this only after a per-instance lookup has
// succeeded, and that lookup fails for a null instance.
std::string l_hpath(const HDB_INSTANCE_NAME* instance) { return instance->get_short_hpath(0); }

// Looks the variable up as an option of type T and hands its value out. On a miss `value` keeps
// what the caller put there, which lets callers preload a default: is_shc_hierarchy_enabled starts
// from true and stays true when nothing is assigned.
template <class T>
bool l_read_option(const HDB_OPTION_INTERFACE* options, ACF_VARIABLE_TYPE_ENUM variable, T& value)
{
    const HDB_DERIVED_OPTION<T>* option = HDB_DERIVED_OPTION<T>::get_single_option(options, variable, true);
    if (option == nullptr) return false;
    value = option->get_value();
    return true;
}

// The null test has to come first, because the option interface is fetched through the instance
// itself.
template <class T>
bool l_read_node_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable, T& value)
{
    return instance != nullptr && l_read_option(instance->get_option_interface(), variable, value);
}
}  // namespace

RTM_KSF::RTM_KSF(CMP_FACADE* facade, bool unit_test) : m_facade(facade), m_unit_test_mode(unit_test)
{
    // This return stands before the facade check, so a unit test may pass a null facade.
    if (m_unit_test_mode) {
        RTM_DBG::msg("rtm_ksf <unit test mode> -- no ACF looks up");
        return;
    }
    RTM_ASSERT(m_facade);

    // The stage comes from the current design's target snapshot, so outside unit test mode a
    // design must be current before this object is built.
    if (rtm_is_kfit_skyhop()) {
        RTM_DBG::msg("Running KFIT SKYHOP COMPILE flow: KSF=%d SS=%d!", 0, 1);
        m_is_skyhop_flow = true;
    }
    m_is_skyhop_emulate_enabled = CUT_DEV_DRIX_UTIL::is_tesso_retimer_skyhop_emulate_enabled();

    // The results of these boolean reads are dropped on purpose of the default: an absent
    // assignment leaves the field at false, and the log line shows the value that finally holds.
    get_global_bool_option(ACF_ALLOW_POWER_UP_DONT_CARE, m_allow_power_up_dont_care);
    RTM_DBG::msg("Setting allow_power_up_dont_care: value %c", l_yn(m_allow_power_up_dont_care));
    get_global_bool_option(ACF_ENABLE_FORMAL_VERIFICATION, m_enable_formal_verification);
    RTM_DBG::msg("Setting enable_formal_verification: value %c", l_yn(m_enable_formal_verification));
    get_global_bool_option(ACF_RETIME_DSPS, m_retime_dsps);
    RTM_DBG::msg("Setting retime_dsps: value %c", l_yn(m_retime_dsps));
    get_global_bool_option(ACF_RETIME_RAMS, m_retime_rams);
    RTM_DBG::msg("Setting retime_rams: value %c", l_yn(m_retime_rams));
    get_global_bool_option(ACF_ENABLE_NO_DRIX_INITIALIZATION_FLOW, m_enable_no_drix_initialization_flow);
    RTM_DBG::msg("Setting enable_no_drix_initialization_flow: value %c", l_yn(m_enable_no_drix_initialization_flow));
    get_global_bool_option(ACF_ENABLE_ADD_PIPELINING, m_enable_add_pipelining);
    RTM_DBG::msg("Setting enable_add_pipelining: value %c", l_yn(m_enable_add_pipelining));

    // Outside the Skyhop flow these fields keep -1, 49 or false and their set flags stay false.
    // Only the emulation pass further down can still fill some of them, and it never touches the
    // add-pipelining maximum.
    if (m_is_skyhop_flow) {
        RTM_DBG::msg("*** SKYHOP (CUSTOMER VISIBLE SETTINGS) ***");
        // The enumerated read stores the value even when it is 49, so the flag and not the field
        // tells whether the setting counts. An assignment holding 49 leaves the flag false.
        m_asynch_clear_set = get_global_enum_option(ACF_SHC_ASYNCH_CLEAR, m_asynch_clear);
        RTM_DBG::msg("shc_asynch_clear: set %c value %d", l_yn(m_asynch_clear_set), m_asynch_clear);
        m_user_preserve_set = get_global_enum_option(ACF_SHC_USER_PRESERVE, m_user_preserve);
        RTM_DBG::msg("shc_user_preserve: set %c value %d", l_yn(m_user_preserve_set), m_user_preserve);
        m_add_pipelining_max_set = get_global_int_option(ACF_SHC_ADD_PIPELINING_MAX, m_add_pipelining_max);
        RTM_DBG::msg("shc_add_pipelining_max: set %c value %d", l_yn(m_add_pipelining_max_set), m_add_pipelining_max);
        get_global_bool_option(ACF_SHC_UNREGISTERED_DSPS, m_unregistered_dsps);
        RTM_DBG::msg("shc_unregistered_dsps: value %c", l_yn(m_unregistered_dsps));
        get_global_bool_option(ACF_SHC_UNREGISTERED_RAMS, m_unregistered_rams);
        RTM_DBG::msg("shc_unregistered_rams: value %c", l_yn(m_unregistered_rams));
    }

    // Zero is a valid limit, while a negative number is dropped and the field keeps 0x7FFFFFFF. An
    // assignment of 5 gives 5, 0 gives 0, and -1 leaves the limit at 0x7FFFFFFF.
    int max_recommendations = 0;
    if (get_global_int_option(ACF_MAX_RECOMMENDATIONS, max_recommendations) && max_recommendations >= 0)
        m_max_recommendations = max_recommendations;

    // Has to run after the Skyhop block and after the emulation flag is set: it takes the clear
    // and preserve values read there as starting points and decides by that flag.
    read_emulation_settings();

    m_false_path_set = get_global_enum_option(ACF_FALSE_PATH, m_false_path);
    RTM_DBG::msg("false_path: set %c value %d", l_yn(m_false_path_set), m_false_path);

    // The chip database entry must exist by now, since it is dereferenced here and its atom
    // netlist goes into two of the queries below.
    CDB_ATOM_NETLIST* atom_netlist = rtm_get_chip_db_entry(m_facade)->get_atom_netlist();
    m_is_depopulation_enabled = CUT_DEV_DRIX_UTIL::is_drix_depopulation_enabled(m_facade, atom_netlist);
    m_optimize_register_chains_aggressive =
        cfg_is_on("obsolete_ksf_tesso_aware_optimize_register_chains_aggressive", false);
    m_is_leim_depopulation_enabled = CUT_DEV_DRIX_UTIL::is_leim_drix_depopulation_enabled(m_facade, atom_netlist);
    m_is_early_retiming_enabled = CUT_DEV_DRIX_UTIL::is_early_retiming_enabled(m_facade);
    m_is_tesso_aware_optimize_timing_enabled = CUT_DEV_DRIX_UTIL::is_tesso_aware_optimize_timing_enabled();

    get_global_bool_option(ACF_MULTI_CORNER_TIMING, m_multi_corner_timing);
    RTM_DBG::msg("multi-corner timing: %s", l_bool_text(m_multi_corner_timing));

    ACF_ENUM_VALUE_ENUM optimize_hold = ACF_VALUE_UNSET;
    // The enumerated read also answers false for 49, so the assertion demands an assignment that
    // holds a real value, not merely one that exists. After that only 201 switches hold
    // optimization on; any other value means off.
    const bool optimize_hold_set = get_global_enum_option(ACF_OPTIMIZE_HOLD, optimize_hold);
    RTM_ASSERT(optimize_hold_set);
    m_optimize_hold = optimize_hold == ACF_VALUE_OPTIMIZE_HOLD_ON;
    RTM_DBG::msg("optimize hold timing: %s (value %d)", l_bool_text(m_optimize_hold), optimize_hold);

    ACF_ENUM_VALUE_ENUM optimization_mode = ACF_VALUE_UNSET;
    // The mode is required but not kept in a field of its own.
    const bool optimization_mode_set = get_global_enum_option(ACF_OPTIMIZATION_MODE, optimization_mode);
    RTM_ASSERT(optimization_mode_set);

    // For a boolean assignment the result says only that it exists, so an explicit "off" passes
    // the assertion.
    const bool high_performance_mode_set =
        get_global_bool_option(ACF_HIGH_PERFORMANCE_EFFORT, m_high_performance_effort);
    RTM_ASSERT(high_performance_mode_set);
    RTM_DBG::msg("high performance effort mode: %s (value %d)", l_bool_text(m_high_performance_effort),
                 optimization_mode);
}

// The Skyhop emulation assignments replace the Skyhop settings when
// emulation is enabled; outside the fitter's retime stage, using them
// without emulation is a developer error.
void RTM_KSF::read_emulation_settings()
{
    // All four assignments go into locals before anything is decided. The usage check at the end
    // needs them even with emulation off, and in that case the snapshot must stay as it was.
    bool emulate_add_pipelining = false;
    get_global_bool_option(ACF_EMULATE_ADD_PIPELINING, emulate_add_pipelining);
    // An absent assignment leaves the snapshot's value as it is.
    int add_pipelining = m_add_pipelining;
    get_global_int_option(ACF_EMULATE_ADD_PIPELINING_COUNT, add_pipelining);
    // Asked separately because the integer read also succeeds for an assignment that merely
    // carries the project default. In that case the local takes the default number, but the flag
    // stays false and the count is not treated as set.
    const bool add_pipelining_set = is_global_int_option_user_specified(ACF_EMULATE_ADD_PIPELINING_COUNT);
    ACF_ENUM_VALUE_ENUM asynch_clear = m_asynch_clear;
    const bool asynch_clear_set = get_global_enum_option(ACF_EMULATE_ASYNCH_CLEAR, asynch_clear);
    ACF_ENUM_VALUE_ENUM user_preserve = m_user_preserve;
    const bool user_preserve_set = get_global_enum_option(ACF_EMULATE_USER_PRESERVE, user_preserve);

    // True for the retimed and the final snapshot. There the emulation assignments are neither
    // applied nor reported.
    if (rtm_is_kfit_retime()) return;

    // The set flags are replaced together with the values. If the Skyhop asynch-clear value was
    // 431 and its emulation assignment is absent, the field keeps 431 but its flag turns false, so
    // shc_asynch_clear no longer reports it as a global setting.
    if (m_is_skyhop_emulate_enabled) {
        RTM_DBG::msg("*** SKYHOP EMULATE ENABLED (INTERNAL SETTINGS) ***");
        m_skyhop_emulate_add_pipelining = emulate_add_pipelining;
        m_add_pipelining = add_pipelining;
        m_add_pipelining_set = add_pipelining_set;
        m_asynch_clear = asynch_clear;
        m_asynch_clear_set = asynch_clear_set;
        m_user_preserve = user_preserve;
        m_user_preserve_set = user_preserve_set;
        RTM_DBG::msg("shc_add_pipelining: set %c value %d", l_yn(m_add_pipelining_set), m_add_pipelining);
        RTM_DBG::msg("shc_asynch_clear: set %c value %d", l_yn(m_asynch_clear_set), m_asynch_clear);
        RTM_DBG::msg("shc_user_preserve: set %c value %d", l_yn(m_user_preserve_set), m_user_preserve);
        return;
    }

    // The set flags make sure a value of 431 came from the emulation
    // assignment itself and not from the Skyhop value it started from.
    const bool used = add_pipelining_set || emulate_add_pipelining ||
                      (asynch_clear_set && asynch_clear == ACF_VALUE_MAX_PERFORMANCE) ||
                      (user_preserve_set && user_preserve == ACF_VALUE_MAX_PERFORMANCE);
    // Nothing has been stored at this point, so the snapshot still holds the Skyhop values if
    // execution goes on after the assertion.
    if (used) {
        RTM_DEV_ASSERT(!used, "Tried to use a TESSO_RETIMER_SKYHOP_EMULATE_* setting without specifying INI "
                              "rtm_enable_skyhop_emulate=on");
        RTM_DBG::msg("Tried to use a TESSO_RETIMER_SKYHOP_EMULATE_* setting without special INI.  All "
                     "'Emulate' settings are ignored!");
    }
}

// Gives null when there is no facade, which can happen in unit test mode. The cast makes the call
// go through a const facade.
const HDB_OPTION_INTERFACE* RTM_KSF::global_options() const
{
    return m_facade != nullptr ? static_cast<const CMP_FACADE*>(m_facade)->get_option_interface() : nullptr;
}

bool RTM_KSF::get_global_bool_option(ACF_VARIABLE_TYPE_ENUM variable, bool& value) const
{
    return l_read_option(global_options(), variable, value);
}

bool RTM_KSF::get_global_int_option(ACF_VARIABLE_TYPE_ENUM variable, int& value) const
{
    return l_read_option(global_options(), variable, value);
}

bool RTM_KSF::get_global_enum_option(ACF_VARIABLE_TYPE_ENUM variable, ACF_ENUM_VALUE_ENUM& value) const
{
    // The lookup must come first, because the comparison reads the value it has just written. A
    // value preloaded by the caller is lost when the assignment holds 49, so callers have to go by
    // the result.
    return l_read_option(global_options(), variable, value) && value != ACF_VALUE_UNSET;
}

bool RTM_KSF::is_global_int_option_user_specified(ACF_VARIABLE_TYPE_ENUM variable) const
{
    const HDB_DERIVED_OPTION<int>* option =
        HDB_DERIVED_OPTION<int>::get_single_option(global_options(), variable, true);
    // An assignment that exists but carries the default-value flag counts as not specified.
    return option != nullptr && !option->test_flag(HDB_ASSIGNMENT::FLAG_DEFAULT_VALUE);
}

bool RTM_KSF::get_node_int_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable, int& value)
{
    return l_read_node_option(instance, variable, value);
}

bool RTM_KSF::get_node_bool_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable,
                                   bool& value) const
{
    return l_read_node_option(instance, variable, value);
}

bool RTM_KSF::get_node_enum_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable,
                                   ACF_ENUM_VALUE_ENUM& value) const
{
    // Unlike the global reader this one does not filter out 49. The per-instance readers rely on
    // that: an explicit 49 on an instance stops the search instead of falling through to the
    // global value.
    return l_read_node_option(instance, variable, value);
}

bool RTM_KSF::get_node_string_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable,
                                     std::string& value)
{
    return l_read_node_option(instance, variable, value);
}

bool RTM_KSF::shc_add_pipelining(int& value) const
{
    // The set flag of the count is raised only by the emulation pass, so in a plain Skyhop run
    // this answers false.
    if (!is_skyhop_or_emulate() || !m_add_pipelining_set) return false;
    value = m_add_pipelining;
    return true;
}

bool RTM_KSF::shc_add_pipelining_max(int& value) const
{
    // The maximum is read only in the Skyhop flow, so under emulation alone its flag is false and
    // so is the answer.
    if (!is_skyhop_or_emulate() || !m_add_pipelining_max_set) return false;
    value = m_add_pipelining_max;
    return true;
}

bool RTM_KSF::shc_user_preserve(ACF_ENUM_VALUE_ENUM& value) const
{
    if (!is_skyhop_or_emulate() || !m_user_preserve_set) return false;
    value = m_user_preserve;
    return true;
}

bool RTM_KSF::shc_asynch_clear(ACF_ENUM_VALUE_ENUM& value) const
{
    if (!is_skyhop_or_emulate() || !m_asynch_clear_set) return false;
    value = m_asynch_clear;
    return true;
}

bool RTM_KSF::false_path(ACF_ENUM_VALUE_ENUM& value) const
{
    if (!m_false_path_set) return false;
    value = m_false_path;
    return true;
}

// Precedence of the two add-pipelining counts: the node's setting unless local
// settings are ignored, then the global value, then -1 (forced) in the
// emulated add-pipelining flow.
bool RTM_KSF::shc_int_setting(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable, const char* label,
                              bool global_set, int global_value, int& value, bool* forced) const
{
    // Say the node holds 3 and the global value is 5. The answer is 3, or 5 with a log line while
    // local settings are ignored. With no global value either, the emulated add-pipelining flow
    // answers -1 and raises `forced`. This branch only ever raises the flag, so the callers clear
    // it first.
    int node_value = 0;
    if (get_node_int_option(instance, variable, node_value)) {
        if (!RTM_CFG::RTM_IGNORE_LOCAL_ACF.m_value) {
            value = node_value;
            return true;
        }
        RTM_DBG::msg("Ignoring %s acf on %s, value %d", label, l_hpath(instance).c_str(), node_value);
    }
    if (global_set) {
        value = global_value;
        return true;
    }
    if (m_skyhop_emulate_add_pipelining) {
        value = -1;
        if (forced != nullptr) *forced = true;
        return true;
    }
    return false;
}

bool RTM_KSF::shc_add_pipelining(const HDB_INSTANCE_NAME* instance, int& value, bool* forced) const
{
    // There is no flow test here: an instance's own count is returned in any flow, while the
    // global and forced parts can only come from the emulation pass.
    if (forced != nullptr) *forced = false;
    return shc_int_setting(instance, ACF_EMULATE_ADD_PIPELINING_COUNT, "add_pipelining", m_add_pipelining_set,
                           m_add_pipelining, value, forced);
}

bool RTM_KSF::shc_add_pipelining_max(const HDB_INSTANCE_NAME* instance, int& value, bool* forced) const
{
    if (forced != nullptr) *forced = false;
    if (!is_skyhop_or_emulate()) return false;
    return shc_int_setting(instance, ACF_SHC_ADD_PIPELINING_MAX, "add_pipelining_max", m_add_pipelining_max_set,
                           m_add_pipelining_max, value, forced);
}

// Precedence: the node's setting (its emulation variable first when
// emulation is on) unless local settings are ignored, then the global value,
// then the forced maximum performance of the emulated add-pipelining flow.
bool RTM_KSF::shc_enum_setting(const HDB_INSTANCE_NAME* instance, const SHC_ENUM_SETTING& setting,
                               ACF_ENUM_VALUE_ENUM& value, bool* forced) const
{
    if (forced != nullptr) *forced = false;
    if (!is_skyhop_or_emulate()) return false;
    ACF_ENUM_VALUE_ENUM node_value = ACF_VALUE_UNSET;
    // The first variable that exists on the instance ends the search, even when it holds 49. With
    // emulation on and the emulation variable at 49, the Skyhop variable is not read, and unless
    // local settings are ignored the answer is false without a look at the global value.
    const bool found =
        (m_is_skyhop_emulate_enabled && get_node_enum_option(instance, setting.emulate_variable, node_value)) ||
        get_node_enum_option(instance, setting.shc_variable, node_value);
    if (found) {
        if (!RTM_CFG::RTM_IGNORE_LOCAL_ACF.m_value) {
            value = node_value;
            return node_value != ACF_VALUE_UNSET;
        }
        RTM_DBG::msg("Ignoring %s acf on %s, value %s", setting.log_name, l_hpath(instance).c_str(),
                     hdb_get_enum_value_text(node_value).c_str());
    }
    if (setting.global_set) {
        value = setting.global_value;
        return true;
    }
    // Reached only when neither the instance nor the project decided. The caller then gets 431
    // and, through `forced`, the information that nobody assigned it.
    if (setting.forces_max_performance) {
        value = ACF_VALUE_MAX_PERFORMANCE;
        if (forced != nullptr) *forced = true;
        return true;
    }
    return false;
}

bool RTM_KSF::shc_user_preserve(const HDB_INSTANCE_NAME* instance, ACF_ENUM_VALUE_ENUM& value, bool* forced) const
{
    // Forcing maximum performance needs the emulated flow and the configuration switch together
    // here, while the asynch-clear reader forces it on the emulated flow alone.
    return shc_enum_setting(
        instance,
        {ACF_EMULATE_USER_PRESERVE, ACF_SHC_USER_PRESERVE, "user_preserve", m_user_preserve_set, m_user_preserve,
         m_skyhop_emulate_add_pipelining && RTM_CFG::RTM_AMM_IGNORE_USER_DONT_TOUCH_FOR_SHC_MAX_PERFORMANCE.m_value},
        value, forced);
}

bool RTM_KSF::shc_asynch_clear(const HDB_INSTANCE_NAME* instance, ACF_ENUM_VALUE_ENUM& value, bool* forced) const
{
    return shc_enum_setting(instance,
                            {ACF_EMULATE_ASYNCH_CLEAR, ACF_SHC_ASYNCH_CLEAR, "asynch_clear", m_asynch_clear_set,
                             m_asynch_clear, m_skyhop_emulate_add_pipelining},
                            value, forced);
}

bool RTM_KSF::false_path(const HDB_INSTANCE_NAME* instance, ACF_ENUM_VALUE_ENUM& value) const
{
    ACF_ENUM_VALUE_ENUM node_value = ACF_VALUE_UNSET;
    // An instance holding 49 answers false at once, so it shields itself from a global false-path
    // value. Only an instance without the assignment falls back to the global one.
    if (get_node_enum_option(instance, ACF_FALSE_PATH, node_value)) {
        value = node_value;
        return node_value != ACF_VALUE_UNSET;
    }
    return false_path(value);
}

bool RTM_KSF::shc_unregistered_dsps(const HDB_INSTANCE_NAME* instance) const
{
    if (!m_is_skyhop_flow) return false;
    bool node_value = false;
    // The node's value wins in both directions: false on the instance switches the feature off
    // even when the global setting is true.
    if (get_node_bool_option(instance, ACF_SHC_UNREGISTERED_DSPS, node_value)) {
        if (!RTM_CFG::RTM_IGNORE_LOCAL_ACF.m_value) return node_value;
        RTM_DBG::msg("Ignoring shc_unregistered_dsp acf on %s", l_hpath(instance).c_str());
    }
    return m_unregistered_dsps;
}

bool RTM_KSF::shc_unregistered_rams(const HDB_INSTANCE_NAME* instance) const
{
    if (!m_is_skyhop_flow) return false;
    bool node_value = false;
    if (get_node_bool_option(instance, ACF_SHC_UNREGISTERED_RAMS, node_value)) {
        if (!RTM_CFG::RTM_IGNORE_LOCAL_ACF.m_value) return node_value;
        RTM_DBG::msg("Ignoring shc_unregistered_ram acf on %s", l_hpath(instance).c_str());
    }
    return m_unregistered_rams;
}

// True needs both an assignment on the instance and a true value in it; a null instance gives
// false.
bool RTM_KSF::is_lacework_synthesis(const HDB_INSTANCE_NAME* instance) const
{
    bool on = false;
    return get_node_bool_option(instance, ACF_LACEWORK_SYNTHESIS, on) && on;
}

bool RTM_KSF::is_duplicate_register(const HDB_INSTANCE_NAME* instance) const
{
    // Only the presence of the assignment counts. The number is thrown away, so an assigned 0
    // answers true as well.
    int value = 0;
    return get_node_int_option(instance, ACF_DUPLICATE_REGISTER, value);
}

bool RTM_KSF::is_shc_hierarchy_enabled(const HDB_INSTANCE_NAME* instance) const
{
    if (!m_is_skyhop_flow || instance == nullptr) return false;
    // Starts from true because the lookup leaves the variable alone on a miss. Inside the Skyhop
    // flow an instance is therefore enabled unless it is switched off explicitly.
    bool on = true;
    get_node_bool_option(instance, ACF_SHC_HIERARCHY, on);
    return on;
}
