#include "rtm/config/rtm_cfg.h"

#include <mutex>

#include "host/cfg/cfg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

// ---------------------------------------------------------------------------
// Registry and record state. All pointers start out null (constant
// initialisation), so the option definitions below may use them at load.
// ---------------------------------------------------------------------------

std::unordered_map<std::string, RTM_CFG_INI*>* RTM_CFG::s_rtm_cfg_inis = nullptr;
std::vector<RTM_CFG_INI*>* RTM_CFG::s_rtm_cfg_list = nullptr;
RTM_CFG::CHANGED_INIS* RTM_CFG::s_changed_inis = nullptr;
RTM_CFG::CFG_MODE RTM_CFG::s_mode = RTM_CFG::CFG_MODE_NONE;

bool RTM_CFG::RTM_ENABLE_SKYHOP_COMPILE = false;
bool RTM_CFG::RTM_DEPOPULATION = false;
bool RTM_CFG::RTM_ENABLE_HOLD_PATH_CLASSIFICATION = false;
bool RTM_CFG::s_test_reentrant_flow = false;

const char* RTM_CFG::RTM_POST_COMPUTE_SLACK_SCRIPT_NAME = "rtm_post_compute_slack_script.tcl";
const char* RTM_CFG::RTM_RACAD_POST_COMPUTE_SLACK_SCRIPT_NAME = "rtm_racad_post_compute_slack_script.tcl";

// ---------------------------------------------------------------------------
// Option classes
// ---------------------------------------------------------------------------

RTM_CFG_INI::RTM_CFG_INI(const char* name) : m_name(name) { RTM_CFG::add_callback(name, this); }

RTM_CFG_INI::~RTM_CFG_INI() { RTM_CFG::remove_callback(m_name, this); }

void RTM_CFG_INI::set_name(const char* name) { m_name = name; }

const char* RTM_CFG_INI::get_name() const { return m_name; }

RTM_CFG_BOOL::RTM_CFG_BOOL(const char* name, bool dflt)
    : RTM_CFG_INI(name),
      m_default(dflt),
      m_mode_default(dflt),
      m_value(dflt)
{
    refresh();
}

void RTM_CFG_BOOL::refresh()
{
    m_value = ::cfg_is_on(m_name, m_mode_default);
    if (m_value != m_mode_default) RTM_CFG::record_changed_ini(m_name);
}

void RTM_CFG_BOOL::reset() { m_mode_default = m_default; }

RTM_CFG_INT::RTM_CFG_INT(const char* name, int dflt)
    : RTM_CFG_INI(name),
      m_default(dflt),
      m_mode_default(dflt),
      m_value(dflt)
{
    refresh();
}

void RTM_CFG_INT::refresh()
{
    m_value = ::cfg_get_int_value(m_name, m_mode_default);
    if (m_value != m_mode_default) RTM_CFG::record_changed_ini(m_name);
}

void RTM_CFG_INT::reset() { m_mode_default = m_default; }

RTM_CFG_FLOAT::RTM_CFG_FLOAT(const char* name, float dflt)
    : RTM_CFG_INI(name),
      m_default(dflt),
      m_mode_default(dflt),
      m_value(dflt)
{
    refresh();
}

void RTM_CFG_FLOAT::refresh()
{
    m_value = static_cast<float>(::cfg_get_double_value(m_name, m_mode_default));
    if (!(m_value == m_mode_default)) RTM_CFG::record_changed_ini(m_name);
}

void RTM_CFG_FLOAT::reset() { m_mode_default = m_default; }

RTM_CFG_DOUBLE::RTM_CFG_DOUBLE(const char* name, double dflt)
    : RTM_CFG_INI(name),
      m_default(dflt),
      m_mode_default(dflt),
      m_value(dflt)
{
    refresh();
}

void RTM_CFG_DOUBLE::refresh()
{
    m_value = ::cfg_get_double_value(m_name, m_mode_default);
    if (!(m_value == m_mode_default)) RTM_CFG::record_changed_ini(m_name);
}

void RTM_CFG_DOUBLE::reset() { m_mode_default = m_default; }

RTM_CFG_BOOL_DFLT::RTM_CFG_BOOL_DFLT(const char* name, RTM_CFG_BOOL& default_option)
    : RTM_CFG_INI(name),
      m_default_option(default_option),
      m_value(default_option.m_value)
{
    refresh();
}

void RTM_CFG_BOOL_DFLT::refresh()
{
    const bool fallback = m_default_option.m_value;
    m_value = ::cfg_is_on(m_name, fallback);
    if (m_value != fallback) RTM_CFG::record_changed_ini(m_name);
}

RTM_CFG_STRING::RTM_CFG_STRING(const char* name) : RTM_CFG_INI(name) { refresh(); }

void RTM_CFG_STRING::refresh()
{
    m_value = ::cfg_get_value(m_name);
    if (!m_value.empty()) RTM_CFG::record_changed_ini(m_name);
}

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

void RTM_CFG::add_callback(const char* name, RTM_CFG_INI* ini)
{
    if (s_rtm_cfg_inis == nullptr) {
        s_rtm_cfg_inis = new std::unordered_map<std::string, RTM_CFG_INI*>();
        s_rtm_cfg_list = new std::vector<RTM_CFG_INI*>();
        // The record exists from load on, even when nothing is changed.
        get_changed_inis();
    }
    RTM_ASSERT(s_rtm_cfg_inis->find(name) == s_rtm_cfg_inis->end());
    (*s_rtm_cfg_inis)[name] = ini;
    s_rtm_cfg_list->push_back(ini);
}

void RTM_CFG::remove_callback(const char* name, RTM_CFG_INI* callback)
{
    if (s_rtm_cfg_inis == nullptr) return;
    RTM_ASSERT(s_rtm_cfg_inis->find(name) != s_rtm_cfg_inis->end());
    RTM_ASSERT(s_rtm_cfg_inis->at(name) == callback);
    s_rtm_cfg_inis->erase(name);
    // Options go away in reverse order of construction: search from the back.
    for (size_t i = s_rtm_cfg_list->size(); i-- > 0;) {
        if ((*s_rtm_cfg_list)[i] == callback) {
            s_rtm_cfg_list->erase(s_rtm_cfg_list->begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

// Indexed walk: the list is not expected to change during a pass, but an
// index stays valid if it grows.
void RTM_CFG::refresh_all_cfgs()
{
    if (s_rtm_cfg_list == nullptr) return;
    for (size_t i = 0; i < s_rtm_cfg_list->size(); ++i) (*s_rtm_cfg_list)[i]->refresh();
}

void RTM_CFG::reset_all_cfgs()
{
    if (s_rtm_cfg_list == nullptr) return;
    for (size_t i = 0; i < s_rtm_cfg_list->size(); ++i) (*s_rtm_cfg_list)[i]->reset();
}

void RTM_CFG::reload(RTM_KSF* /*settings*/) { refresh_all_cfgs(); }

// ---------------------------------------------------------------------------
// Changed-options record
// ---------------------------------------------------------------------------

RTM_CFG::CHANGED_INIS& RTM_CFG::get_changed_inis()
{
    if (s_changed_inis == nullptr) s_changed_inis = new CHANGED_INIS();
    return *s_changed_inis;
}

RTM_CFG::CHANGED_INIS::iterator RTM_CFG::begin_changed_inis() { return get_changed_inis().begin(); }

RTM_CFG::CHANGED_INIS::iterator RTM_CFG::end_changed_inis() { return get_changed_inis().end(); }

void RTM_CFG::record_changed_ini(const std::string& name) { get_changed_inis()[name] = true; }

std::string RTM_CFG::cfg_get_value(const std::string& name)
{
    std::string value = ::cfg_get_value(name);
    if (!value.empty()) record_changed_ini(name);
    return value;
}

int RTM_CFG::cfg_get_int_value(const std::string& name, int dflt)
{
    const int value = ::cfg_get_int_value(name, dflt);
    if (value != dflt) record_changed_ini(name);
    return value;
}

bool RTM_CFG::cfg_is_on(const std::string& name, bool dflt)
{
    const bool value = ::cfg_is_on(name, dflt);
    if (value != dflt) record_changed_ini(name);
    return value;
}

float RTM_CFG::cfg_get_float_value(const std::string& name, float dflt)
{
    const float value = static_cast<float>(::cfg_get_double_value(name, dflt));
    if (!(value == dflt)) record_changed_ini(name);
    return value;
}

double RTM_CFG::cfg_get_double_value(const std::string& name, double dflt)
{
    const double value = ::cfg_get_double_value(name, dflt);
    if (!(value == dflt)) record_changed_ini(name);
    return value;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

bool RTM_CFG::is_dev_ie_disabled()
{
    // Called from parallel loop bodies: the first calls may race.
    static std::once_flag initialized;
    static bool s_disabled = false;
    std::call_once(initialized, [] {
        const bool force_enable = ::cfg_is_on("rtm_force_enable_dev_assert", false);
        const bool force_disable = ::cfg_is_on("rtm_force_disable_dev_assert", false);
        s_disabled = force_disable && !force_enable;
    });
    return s_disabled;
}

bool RTM_CFG::is_ie_disabled(const char* file, const char* location)
{
    const std::string path(file);
    const size_t at = path.find("/telvora/");
    const std::string part = at == std::string::npos ? path : path.substr(at);
    return ::cfg_is_on("rtm_disable_ie_" + part + ":" + location, false);
}

bool RTM_CFG::is_hold_off()
{
    return RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value && RTM_HOLD_DISABLE_STATIC_CONSTRAINTS.m_value;
}

bool RTM_CFG::is_early_rtm_mode() { return s_mode == CFG_MODE_EARLY_RTM; }

// ---------------------------------------------------------------------------
// The options, constructed at load in table order and destroyed in reverse.
// The mode-selected pairs are constant-initialised.
// ---------------------------------------------------------------------------

#define RTM_CFG_OPT_BOOL(NAME, DFLT) RTM_CFG_BOOL RTM_CFG::NAME(#NAME, DFLT);
#define RTM_CFG_OPT_BOOL_KEY(NAME, KEY, DFLT) RTM_CFG_BOOL RTM_CFG::NAME(KEY, DFLT);
#define RTM_CFG_OPT_INT(NAME, DFLT) RTM_CFG_INT RTM_CFG::NAME(#NAME, DFLT);
#define RTM_CFG_OPT_FLOAT(NAME, DFLT) RTM_CFG_FLOAT RTM_CFG::NAME(#NAME, DFLT);
#define RTM_CFG_OPT_DFLT(NAME, SOURCE) RTM_CFG_BOOL_DFLT RTM_CFG::NAME(#NAME, RTM_CFG::SOURCE);
#define RTM_CFG_OPT_SELECT(NAME, SELECTOR, TRUE_OPTION, FALSE_OPTION)                                                  \
    RTM_CFG_BOOL_SELECT RTM_CFG::NAME(&RTM_CFG::SELECTOR, &RTM_CFG::TRUE_OPTION, &RTM_CFG::FALSE_OPTION);
#include "rtm/config/rtm_cfg_table.inc"
