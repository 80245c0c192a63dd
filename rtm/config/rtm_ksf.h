// Project-settings snapshot: the engine's read-only view of the project's
// assignments.
//
// The constructor reads every global assignment the retimer needs once into
// the public fields below and logs what it found; the fields never change
// afterwards. The other members answer per-instance assignments, falling back
// from the instance's own value to the global snapshot value and then to a
// forced value.
//
// In an enumerated assignment the value 49 means unset.
#pragma once

#include <string>

#include "host/hdb/hdb.h"

class CMP_FACADE;

class RTM_KSF
{
public:
    // Reads the snapshot from the facade. With `unit_test` nothing is read
    // and every field keeps its default. The optimization-mode (324),
    // high-performance (325) and hold-optimization (811) assignments must
    // exist; their absence is an internal error.
    RTM_KSF(CMP_FACADE* facade, bool unit_test);

    // --- Global assignments (the facade's project option interface) ------
    // True and the value when the assignment exists; else false, output
    // untouched.
    bool get_global_bool_option(ACF_VARIABLE_TYPE_ENUM variable, bool& value) const;
    bool get_global_int_option(ACF_VARIABLE_TYPE_ENUM variable, int& value) const;
    // Writes the value whenever the assignment exists; true only when it is
    // not 49.
    bool get_global_enum_option(ACF_VARIABLE_TYPE_ENUM variable, ACF_ENUM_VALUE_ENUM& value) const;
    // The assignment exists and is not the project's default value.
    bool is_global_int_option_user_specified(ACF_VARIABLE_TYPE_ENUM variable) const;

    // --- Per-instance assignments (the instance's own option interface) ---
    // False for a null instance or an absent assignment; otherwise the value
    // and true (the enumerated reader also for 49).
    static bool get_node_int_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable, int& value);
    bool get_node_bool_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable, bool& value) const;
    bool get_node_enum_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable,
                              ACF_ENUM_VALUE_ENUM& value) const;
    static bool get_node_string_option(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable,
                                       std::string& value);

    // --- Skyhop and restriction readers ------------------------------------
    // Whole-design readers: only in the Skyhop flow or under Skyhop
    // emulation (false_path always); the snapshot value when it is set.
    bool shc_add_pipelining(int& value) const;
    bool shc_add_pipelining_max(int& value) const;
    bool shc_user_preserve(ACF_ENUM_VALUE_ENUM& value) const;
    bool shc_asynch_clear(ACF_ENUM_VALUE_ENUM& value) const;
    bool false_path(ACF_ENUM_VALUE_ENUM& value) const;

    // Per-instance readers: the instance's own value (ignored, with a log
    // line, while RTM_IGNORE_LOCAL_ACF is on; false_path never ignores it),
    // else the global value, else the forced value, which sets `*forced`.
    // `forced` may be null. `instance` may be null (no own value).
    bool shc_add_pipelining(const HDB_INSTANCE_NAME* instance, int& value, bool* forced) const;
    bool shc_add_pipelining_max(const HDB_INSTANCE_NAME* instance, int& value, bool* forced) const;
    bool shc_user_preserve(const HDB_INSTANCE_NAME* instance, ACF_ENUM_VALUE_ENUM& value, bool* forced) const;
    bool shc_asynch_clear(const HDB_INSTANCE_NAME* instance, ACF_ENUM_VALUE_ENUM& value, bool* forced) const;
    bool false_path(const HDB_INSTANCE_NAME* instance, ACF_ENUM_VALUE_ENUM& value) const;

    // Whether the Skyhop exploration may pipeline the instance's
    // unregistered DSP (RAM) blocks; false outside the Skyhop flow.
    bool shc_unregistered_dsps(const HDB_INSTANCE_NAME* instance) const;
    bool shc_unregistered_rams(const HDB_INSTANCE_NAME* instance) const;
    bool is_lacework_synthesis(const HDB_INSTANCE_NAME* instance) const;
    bool is_duplicate_register(const HDB_INSTANCE_NAME* instance) const;
    bool is_shc_hierarchy_enabled(const HDB_INSTANCE_NAME* instance) const;

    // --- Snapshot, in declaration order --------------------------------------
    CMP_FACADE* m_facade;
    bool m_is_skyhop_flow = false;
    bool m_is_depopulation_enabled = false;
    bool m_optimize_register_chains_aggressive = false;
    bool m_is_leim_depopulation_enabled = false;
    bool m_is_early_retiming_enabled = false;
    bool m_is_tesso_aware_optimize_timing_enabled = false;
    bool m_is_skyhop_emulate_enabled = false;
    bool m_skyhop_emulate_add_pipelining = false;
    int m_add_pipelining = -1;
    bool m_add_pipelining_set = false;
    int m_add_pipelining_max = -1;
    bool m_add_pipelining_max_set = false;
    int m_max_recommendations = 0x7FFFFFFF;
    ACF_ENUM_VALUE_ENUM m_asynch_clear = ACF_ENUM_VALUE_ENUM(49);
    bool m_asynch_clear_set = false;
    ACF_ENUM_VALUE_ENUM m_user_preserve = ACF_ENUM_VALUE_ENUM(49);
    bool m_user_preserve_set = false;
    ACF_ENUM_VALUE_ENUM m_false_path = ACF_ENUM_VALUE_ENUM(49);
    bool m_false_path_set = false;
    bool m_unregistered_dsps = false;
    bool m_unregistered_rams = false;
    bool m_allow_power_up_dont_care = false;
    bool m_enable_formal_verification = false;
    bool m_multi_corner_timing = false;
    bool m_optimize_hold = false;
    bool m_high_performance_effort = false;
    bool m_retime_dsps = false;
    bool m_retime_rams = false;
    bool m_enable_no_drix_initialization_flow = false;
    bool m_enable_add_pipelining = false;
    bool m_unit_test_mode;

private:
    bool is_skyhop_or_emulate() const { return m_is_skyhop_flow || m_is_skyhop_emulate_enabled; }
    void read_emulation_settings();
    const HDB_OPTION_INTERFACE* global_options() const;

    // One per-instance Skyhop enum setting: its emulation and Skyhop
    // variables, its name in the log, the global value, and whether the
    // emulated add-pipelining flow forces maximum performance.
    struct SHC_ENUM_SETTING
    {
        ACF_VARIABLE_TYPE_ENUM emulate_variable;
        ACF_VARIABLE_TYPE_ENUM shc_variable;
        const char* log_name;
        bool global_set;
        ACF_ENUM_VALUE_ENUM global_value;
        bool forces_max_performance;
    };
    bool shc_enum_setting(const HDB_INSTANCE_NAME* instance, const SHC_ENUM_SETTING& setting,
                          ACF_ENUM_VALUE_ENUM& value, bool* forced) const;
    bool shc_int_setting(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable, const char* label,
                         bool global_set, int global_value, int& value, bool* forced) const;
};
