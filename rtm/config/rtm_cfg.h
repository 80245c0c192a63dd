// The engine's options: named tunables read from the host INI service.
//
// Every option is a static member object of RTM_CFG whose name string is its
// INI key. Components read an option's current value straight from its
// object (`RTM_CFG::RTM_SKIP_VERBOSE.m_value`), also in parallel loops; all
// writes (construction, resets, refresh passes) happen on the host's calling
// thread while no parallel section runs.
//
// A numeric or boolean option holds its default (fixed at load), its mode
// default (the default in force for the current run) and its value. A refresh
// takes the value from the INI, falling back to the mode default, and records
// the name when the two differ. The record only ever grows.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ktl_hash_lite_sys.h"

class RTM_ENV;
class RTM_KSF;

// Abstract base of every option. Construction registers the object under its
// name; destruction removes the registration.
class RTM_CFG_INI
{
public:
    explicit RTM_CFG_INI(const char* name);
    virtual ~RTM_CFG_INI();
    RTM_CFG_INI(const RTM_CFG_INI&) = delete;
    RTM_CFG_INI& operator=(const RTM_CFG_INI&) = delete;

    // Replaces the stored pointer only; the registration keeps the old name.
    virtual void set_name(const char* name);
    virtual const char* get_name() const;
    // Re-reads the value from the INI service.
    virtual void refresh() = 0;
    // Restores the mode default from the default; the value is untouched.
    virtual void reset() = 0;

protected:
    const char* m_name;  // a string literal that outlives the object; not owned
};

class RTM_CFG_BOOL : public RTM_CFG_INI
{
public:
    RTM_CFG_BOOL(const char* name, bool dflt);
    void refresh() override;
    void reset() override;

    bool m_default;
    bool m_mode_default;
    bool m_value;
};

class RTM_CFG_INT : public RTM_CFG_INI
{
public:
    RTM_CFG_INT(const char* name, int dflt);
    void refresh() override;
    void reset() override;

    int m_default;
    int m_mode_default;
    int m_value;
};

// Read as a double and narrowed; a NaN answer counts as changed.
class RTM_CFG_FLOAT : public RTM_CFG_INI
{
public:
    RTM_CFG_FLOAT(const char* name, float dflt);
    void refresh() override;
    void reset() override;

    float m_default;
    float m_mode_default;
    float m_value;
};

class RTM_CFG_DOUBLE : public RTM_CFG_INI
{
public:
    RTM_CFG_DOUBLE(const char* name, double dflt);
    void refresh() override;
    void reset() override;

    double m_default;
    double m_mode_default;
    double m_value;
};

// A boolean without a default of its own: it falls back to the current value
// of another option, so it follows that option unless its own key is set.
class RTM_CFG_BOOL_DFLT : public RTM_CFG_INI
{
public:
    // `default_option` must already be constructed.
    RTM_CFG_BOOL_DFLT(const char* name, RTM_CFG_BOOL& default_option);
    void refresh() override;
    void reset() override {}

    RTM_CFG_BOOL& m_default_option;  // not owned
    bool m_value;
};

// The INI text itself; recorded when it is not empty.
class RTM_CFG_STRING : public RTM_CFG_INI
{
public:
    explicit RTM_CFG_STRING(const char* name);
    void refresh() override;
    void reset() override {}

    std::string m_value;
};

// Two boolean options under a selector: the first answers while the selector
// is true, the second otherwise. Not an option itself (no name, no INI key);
// initialised statically.
struct RTM_CFG_BOOL_SELECT
{
    constexpr RTM_CFG_BOOL_SELECT(bool (*selector)(), RTM_CFG_BOOL* true_option, RTM_CFG_BOOL* false_option)
        : m_selector(selector),
          m_true_option(true_option),
          m_false_option(false_option)
    {}

    // Asks the selector at every read.
    bool get_value() const { return m_selector() ? m_true_option->m_value : m_false_option->m_value; }
    explicit operator bool() const { return get_value(); }

    bool (*m_selector)();
    RTM_CFG_BOOL* m_true_option;
    RTM_CFG_BOOL* m_false_option;
};

// Static members only; never instantiated.
class RTM_CFG
{
public:
    enum CFG_MODE
    {
        CFG_MODE_NONE = 0,
        CFG_MODE_EARLY_RTM = 1,
        CFG_MODE_RACAD = 2,
        CFG_MODE_DEPOPULATION = 3,
        CFG_MODE_POST_FIT_RTM = 4,
    };

    using CHANGED_INIS = KTL_HASH_LITE<std::string, bool>;

    RTM_CFG() {}

    // --- Registry -----------------------------------------------------------
    static void add_callback(const char* name, RTM_CFG_INI* ini);
    static void remove_callback(const char* name, RTM_CFG_INI* callback);
    // Passes over every registered option, in registration (table) order, so
    // that each RTM_CFG_BOOL_DFLT sees its source's value of the same pass.
    static void refresh_all_cfgs();
    static void reset_all_cfgs();
    // The same pass as refresh_all_cfgs; the settings are not consulted.
    static void reload(RTM_KSF* settings);

    // --- Per-run policy (rtm_cfg_policy.cpp) ---------------------------------
    // Re-derives the whole option table for a run of `mode`: records the
    // mode, resets every mode default to its built-in default, sets mode
    // defaults from the snapshot, the host's flow flags (`env`, may be null)
    // and the device, refreshes every option from the INI (INI values win)
    // and then forces the values no INI setting may override. Nothing of an
    // earlier call's mode defaults survives. `unit_test` skips everything
    // that needs the device or the chip database. Host's calling thread only.
    static void reload_ksf(RTM_KSF* ksf, CFG_MODE mode, RTM_ENV* env, bool unit_test);

    // --- Changed-options record ----------------------------------------------
    static CHANGED_INIS& get_changed_inis();
    static CHANGED_INIS::iterator begin_changed_inis();
    static CHANGED_INIS::iterator end_changed_inis();
    // Marks `name` as changed (creating the record when needed).
    static void record_changed_ini(const std::string& name);
    // Writes "INIs set:" and then "    NAME=TEXT" for every recorded name, TEXT
    // being the name's INI text now, in the record's copy order (bucket by
    // bucket, each chain oldest first).
    static void report_changed_inis();

    // INI reads of keys that are not options; each records the name when the
    // answer is not empty (string) or does not compare equal to `dflt`.
    static std::string cfg_get_value(const std::string& name);
    static int cfg_get_int_value(const std::string& name, int dflt);
    static bool cfg_is_on(const std::string& name, bool dflt);
    static float cfg_get_float_value(const std::string& name, float dflt);
    static double cfg_get_double_value(const std::string& name, double dflt);

    // --- Queries ------------------------------------------------------------
    // Whether developer assertions only warn; computed once per process from
    // "rtm_force_enable_dev_assert" and "rtm_force_disable_dev_assert".
    static bool is_dev_ie_disabled();
    // INI "rtm_disable_ie_" + FILE + ":" + location, where FILE is `file` from
    // its first "/telvora/" on (or all of it). Not recorded.
    static bool is_ie_disabled(const char* file, const char* location);
    static bool is_hold_off();
    static bool is_early_rtm_mode();

    // --- State ----------------------------------------------------------------
    // Name -> option. Created by the first registration; never destroyed.
    static std::unordered_map<std::string, RTM_CFG_INI*>* s_rtm_cfg_inis;
    // The registered options in registration order (the walk order of the
    // passes). Created and kept with s_rtm_cfg_inis.
    static std::vector<RTM_CFG_INI*>* s_rtm_cfg_list;
    // Names whose INI value overrode the fallback. Never cleared or destroyed.
    static CHANGED_INIS* s_changed_inis;
    static CFG_MODE s_mode;

    // Plain run flags (not options).
    static bool RTM_ENABLE_SKYHOP_COMPILE;
    static bool RTM_DEPOPULATION;
    static bool RTM_ENABLE_HOLD_PATH_CLASSIFICATION;
    static bool s_test_reentrant_flow;

    // Tcl hook scripts run after slack computation.
    static const char* RTM_POST_COMPUTE_SLACK_SCRIPT_NAME;
    static const char* RTM_RACAD_POST_COMPUTE_SLACK_SCRIPT_NAME;

    // --- Options, in table order ----------------------------------------------
#define RTM_CFG_OPT_BOOL(NAME, DFLT) static RTM_CFG_BOOL NAME;
#define RTM_CFG_OPT_BOOL_KEY(NAME, KEY, DFLT) static RTM_CFG_BOOL NAME;
#define RTM_CFG_OPT_INT(NAME, DFLT) static RTM_CFG_INT NAME;
#define RTM_CFG_OPT_FLOAT(NAME, DFLT) static RTM_CFG_FLOAT NAME;
#define RTM_CFG_OPT_DFLT(NAME, SOURCE) static RTM_CFG_BOOL_DFLT NAME;
#define RTM_CFG_OPT_SELECT(NAME, SELECTOR, TRUE_OPTION, FALSE_OPTION) static RTM_CFG_BOOL_SELECT NAME;
#include "rtm/config/rtm_cfg_table.inc"
};
