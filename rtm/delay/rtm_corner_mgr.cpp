/*
 * Chooses the timing models that setup and hold analysis run on, keeps one loaded corner per
 * chosen model, and switches the netlist between those corners. Construction and init() share one
 * path: bind the current timing netlist, pick models if none are picked yet, then load, index and
 * prune corners to match. The model list and the corner list are parallel, so one index serves
 * both, and the rest of the class depends on that. Temporary switches to the default corner go
 * through a stack, so each push needs its own restore.
 */
#include "rtm/delay/rtm_corner_mgr.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "host/cfg/cfg.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/pti/pti_delay_annotator.h"
#include "host/tdb/tdb_corner_manager.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"

RTM_FILE_INIT();

namespace {

// The setting is tested first, so the message level is not queried while verbose output is off.
bool l_verbose() { return RTM_CFG::RTM_CORNER_MGR_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

bool l_contains(const std::vector<TDB_TIMING_MODEL>& list, const TDB_TIMING_MODEL& model)
{
    return std::find(list.begin(), list.end(), model) != list.end();
}

const char* l_analysis_type_name(int type)
{
    switch (type) {
        case STA_DO_LONG_PATH_ANALYSIS:
            return "long_path";
        case STA_DO_SHORT_PATH_ANALYSIS:
            return "short_path";
        case STA_DO_LONG_AND_SHORT_PATH_ANALYSIS:
            return "long_and_short_path";
        default:
            return "<unknown>";
    }
}

// Thresholds of the corner delay comparison, read once per process.
int l_compare_threshold_percent()
{
    static const int s_value = cfg_get_int_value("rtm_compare_corner_delays_threshold", 25);
    return s_value;
}

int l_compare_threshold_abs()
{
    // Applied before the percentage; a difference equal to the threshold still counts as no
    // difference.
    static const int s_value = cfg_get_int_value("rtm_compare_corner_delays_abs_threshold", 20);
    return s_value;
}

// A delay with this value skips both thresholds, so a pair with it on one side only is reported
// whatever the other number is.
constexpr int l_invalid_delay = static_cast<int>(0x80000001u);

// Whether a pair of delays of two corners (a at the current corner) is worth
// a report. Difference and percentage are taken in 64 bits, so no pair of
// 32-bit values wraps.
bool l_delays_differ(int a, int b)
{
    // Equal pairs leave here, including two invalid delays, so past this point at most one side is
    // invalid.
    if (a == b) return false;
    if (a != l_invalid_delay && b != l_invalid_delay) {
        const long long d = std::llabs(static_cast<long long>(a) - static_cast<long long>(b));
        if (d <= l_compare_threshold_abs()) return false;
        // With the default thresholds of 20 and 25, 100 against 130 differs by 30 and 30 percent
        // and is reported, while 200 against 230 also differs by 30 but only 15 percent and is
        // not. A zero on either side skips this test, because zero cannot be the divisor and a
        // percentage against it says little, so 0 against 30 is reported on the absolute
        // difference alone.
        if (a != 0 && b != 0) {
            const long long p = d * 100 / std::llabs(static_cast<long long>(a));
            if (p <= l_compare_threshold_percent()) return false;
        }
    }
    return true;
}

}  // namespace

RTM_CORNER_MGR::RTM_CORNER_MGR(CMP_FACADE* facade, bool single_corner, RTM_KSF* ksf)
    : m_single_corner(single_corner),
      m_facade(facade),
      m_ksf(ksf)
{
    l_bind_and_build();
    // The file is written only after the lists are built, since it prints the chosen models.
    // init() alone does not write it.
    if (cfg_is_on("fmorl_write_rtm_view_to_disk", false)) dump_to_disk();
}

// Binds again to the netlist that is current now. Models already chosen are kept, but the corner
// pointers and indices are rebuilt against the new corner manager.
void RTM_CORNER_MGR::init() { l_bind_and_build(); }

void RTM_CORNER_MGR::l_bind_and_build()
{
    GEN_SCOPED_PROFILE_BIN bin("init", "RTM");
    m_tdb_netlist = sta_get_db_mgr()->get_tdb_netlist();
    if (m_tdb_netlist == nullptr) MSG_INTERNAL_ERROR::report("m_tdb_netlist", "RTM", __FILE__, __LINE__);
    // Must be set before model selection, because the N-corner path asks the corner manager which
    // models are already loaded.
    m_corner_mgr = m_tdb_netlist->get_corner_manager();
    // Selection runs only while the list is empty, so settings read during selection have no
    // effect on a later init() of the same object.
    if (m_models.empty()) build_model_list();
    build_corner_list();
    dump();
    // Runs last because it reads delays from corners that build_corner_list() has loaded.
    if (RTM_CFG::RTM_CORNER_MGR_DEBUG.m_value) l_compare_corner_delays();
}

// ---------------------------------------------------------------------------
// Model selection
// ---------------------------------------------------------------------------

int RTM_CORNER_MGR::l_project_part()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Having no device is accepted here and gives the generic part, whereas is_vid_enabled()
    // reports an internal error in that case.
    return device == nullptr ? DEV_PART_GENERIC : device->get_basic_info()->get_part_enum();
}

// Requires a current device, so callers test their own settings first and reach this only when a
// VID model is wanted. The generic part answers false before the trait lookup.
bool RTM_CORNER_MGR::is_vid_enabled()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) MSG_INTERNAL_ERROR::report("dev_device", "RTM", __FILE__, __LINE__);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (basic_info == nullptr) MSG_INTERNAL_ERROR::report("basic_info", "RTM", __FILE__, __LINE__);
    const int part = basic_info->get_part_enum();
    if (part == DEV_PART_GENERIC) return false;
    return DEV_PART_MANAGER::test_part_trait_of(part, 32);
}

// Changes the model only if a non-zero voltage exists for its speed grade and part and its family
// accepts that voltage. Otherwise the model is left as it was and only a message tells, so a
// caller that must know the outcome has to compare the model before and after.
void RTM_CORNER_MGR::set_vid(TDB_TIMING_MODEL& model, int part)
{
    const int voltage = TDB_TIMING_MODEL::get_vid_voltage(model.get_speed_grade(), part);
    if (voltage != 0 && TDB_TIMING_MODEL::is_vid_voltage(model.get_family(), voltage)) {
        model.set_voltage(voltage);
        RTM_DBG::msg("Using VID corner for %s", model.get_debug_string().c_str());
    } else {
        RTM_DBG::msg("VID is requested but not found for %s", model.get_debug_string().c_str());
    }
}

// Returns the base list with each derived VID model placed right after the model it came from. If
// only A of the base list A, B has a usable voltage that gives a new model, the result is A, A at
// that voltage, B.
std::vector<TDB_TIMING_MODEL> RTM_CORNER_MGR::get_all_models_with_vid(CMP_FACADE*)
{
    const int part = l_project_part();
    const std::vector<TDB_TIMING_MODEL> all = tdb_get_list_of_all_timing_models();
    std::vector<TDB_TIMING_MODEL> out;
    for (const TDB_TIMING_MODEL& m : all) {
        out.push_back(m);
        const int voltage = TDB_TIMING_MODEL::get_vid_voltage(m.get_speed_grade(), part);
        if (voltage == 0 || !TDB_TIMING_MODEL::is_vid_voltage(m.get_family(), voltage)) continue;
        TDB_TIMING_MODEL vid = m;
        vid.set_voltage(voltage);
        // A VID model that the base list already holds is not added, since it gets its own turn in
        // the loop.
        if (!l_contains(all, vid)) out.push_back(vid);
    }
    return out;
}

// Takes everything from the kind 0 default model except the temperature, which comes from the kind
// 1 default. The result is not checked against the list of known models; a caller that wants to
// load it has to do that.
TDB_TIMING_MODEL RTM_CORNER_MGR::get_slow_cold(CMP_FACADE* facade)
{
    TDB_TIMING_MODEL slow = tdb_create_default_timing_model(facade, 0);
    slow.set_temperature(tdb_create_default_timing_model(facade, 1).get_temperature());
    return slow;
}

// Appends the models named in two comma-separated settings and leaves a list untouched when its
// setting is empty. Names must equal a model's debug string exactly: nothing is trimmed, so a
// blank after a comma becomes part of the name, and a name that matches nothing is an internal
// error. VID variants can be named too, because the lookup uses the extended list.
void RTM_CORNER_MGR::get_model_ini_overrides(std::vector<TDB_TIMING_MODEL>& setup, std::vector<TDB_TIMING_MODEL>& hold,
                                             CMP_FACADE* facade)
{
    const std::vector<TDB_TIMING_MODEL> all = get_all_models_with_vid(facade);
    struct OVERRIDE
    {
        const char* key;
        const char* line;
        std::vector<TDB_TIMING_MODEL>* target;
    };
    const OVERRIDE overrides[] = {
        {"rtm_setup_models", "Setup corner INI override: %s%s", &setup},
        {"rtm_hold_models", "Hold corner INI override: %s%s", &hold},
    };
    for (const OVERRIDE& o : overrides) {
        const std::string value = cfg_get_value(o.key);
        if (value.empty()) continue;
        size_t from = 0;
        for (;;) {
            const size_t comma = value.find(',', from);
            // For "A,B" the first pass finds the comma at 1 and takes "A", then starts again at 2;
            // the second finds no comma, takes the rest, "B", and ends the loop.
            const std::string name = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            auto it = std::find_if(all.begin(), all.end(),
                                   [&name](const TDB_TIMING_MODEL& m) { return m.get_debug_string() == name; });
            if (it == all.end())
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                "INI model lookup failed: Could not find model %s from INI %s",
                                                name.c_str(), value.c_str());
            // The first name is marked as default because callers take the front of each list as
            // the main model. The test has to come before the push, while the list can still be
            // empty.
            RTM_DBG::msg(o.line, it->get_debug_string().c_str(), o.target->empty() ? " (default)" : "");
            o.target->push_back(*it);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
}

// Fills both lists, with settings taking precedence over the built-in choice, and leaves neither
// empty. The order of the entries matters: the front of each list becomes the main setup or hold
// model.
void RTM_CORNER_MGR::get_setup_and_hold_models(std::vector<TDB_TIMING_MODEL>& setup,
                                               std::vector<TDB_TIMING_MODEL>& hold, CMP_FACADE* facade, RTM_KSF* ksf)
{
    RTM_DBG::msg("Getting setup/hold models to use");
    // The override reader only appends, and an empty list later means that no override was given,
    // so leftovers from the caller would be mistaken for overrides.
    setup.clear();
    hold.clear();
    const std::vector<TDB_TIMING_MODEL> all_models = get_all_models_with_vid(facade);
    const TDB_TIMING_MODEL default_slow = tdb_create_default_timing_model(facade, 0);
    if (!l_contains(all_models, default_slow))
        MSG_INTERNAL_ERROR::report("std::find(all_models.begin(), all_models.end(), default_slow) != all_models.end()",
                                   "RTM", __FILE__, __LINE__);
    const TDB_TIMING_MODEL kind1 = tdb_create_default_timing_model(facade, 1);
    TDB_TIMING_MODEL slow_cold = default_slow;
    slow_cold.set_temperature(kind1.get_temperature());
    // Without a KSF object the selection behaves as single-corner.
    const bool multi_corner = ksf != nullptr && ksf->m_multi_corner_timing;

    get_model_ini_overrides(setup, hold, facade);

    const int part = l_project_part();
    if (setup.empty()) {
        // Pushed first so that the slow default stays the main setup model even when a slow cold
        // model joins it.
        setup.push_back(default_slow);
        if (multi_corner && RTM_CFG::RTM_SLOW_COLD_FOR_SETUP.m_value) {
            RTM_DBG::msg("Use slow cold %s for setup", slow_cold.get_debug_string().c_str());
            TDB_TIMING_MODEL extra_setup_model = slow_cold;
            const int grade = default_slow.get_speed_grade();
            // The first setting applies at any speed grade, the other two only at grade 12 and
            // grade 1. The result is tested before is_vid_enabled(), which needs a device.
            const bool want_vid = RTM_CFG::RTM_VID_FOR_SETUP.m_value ||
                                  (RTM_CFG::RTM_VID3_FOR_SETUP.m_value && grade == 12) ||
                                  (RTM_CFG::RTM_VID1_FOR_SETUP.m_value && grade == 1);
            if (want_vid && is_vid_enabled()) set_vid(extra_setup_model, part);
            // Checked after the voltage may have changed, because that makes it a different model.
            // The list searched includes the VID variants, so a successful set_vid() can still be
            // found.
            if (!l_contains(all_models, extra_setup_model))
                MSG_INTERNAL_ERROR::report(
                    "std::find(all_models.begin(), all_models.end(), extra_setup_model) != all_models.end()", "RTM",
                    __FILE__, __LINE__);
            setup.push_back(extra_setup_model);
        }
    }

    if (RTM_CFG::is_hold_off()) {
        // Setup has at least one entry by now, so front() is valid. Reusing it keeps the hold list
        // filled without asking for a corner that setup does not already need.
        hold.push_back(setup.front());
        return;
    }
    if (!hold.empty()) return;
    if (!multi_corner) {
        hold.push_back(default_slow);
        return;
    }
    TDB_TIMING_MODEL hold_model = RTM_CFG::RTM_SLOW_COLD_FOR_HOLD.m_value ? slow_cold : kind1;
    if (RTM_CFG::RTM_VID_FOR_HOLD.m_value && is_vid_enabled()) {
        // Kept because set_vid() reports nothing back: comparing with this copy shows whether the
        // voltage really changed, and prevents the same model from being pushed twice.
        const TDB_TIMING_MODEL non_vid_hold_model = hold_model;
        set_vid(hold_model, part);
        if (RTM_CFG::RTM_VID3_AND_NON_VID3_FOR_HOLD.m_value && hold_model.get_speed_grade() == 12 &&
            hold_model != non_vid_hold_model) {
            if (!l_contains(all_models, non_vid_hold_model))
                MSG_INTERNAL_ERROR::report(
                    "std::find(all_models.begin(), all_models.end(), non_vid_hold_model) != all_models.end()", "RTM",
                    __FILE__, __LINE__);
            // Goes in ahead of the VID model, so when both are used the one without VID becomes
            // the main hold model.
            hold.push_back(non_vid_hold_model);
        }
    }
    if (!l_contains(all_models, hold_model))
        MSG_INTERNAL_ERROR::report("std::find(all_models.begin(), all_models.end(), hold_model) != all_models.end()",
                                   "RTM", __FILE__, __LINE__);
    hold.push_back(hold_model);
}

// The single-corner flag wins over the setting. Zero or a negative count, including the default of
// -1, selects by setup and hold; a positive count gives the upper limit of models to load.
void RTM_CORNER_MGR::build_model_list()
{
    const int n = cfg_get_int_value("rtm_load_num_corners", -1);
    if (m_single_corner)
        build_model_list_for_n_corners(1);
    else if (n <= 0)
        build_model_list_for_setup_hold();
    else
        build_model_list_for_n_corners(n);
}

void RTM_CORNER_MGR::build_model_list_for_setup_hold()
{
    RTM_DBG::msg("Building list of setup/hold models to use");
    m_models.clear();
    m_setup_models.clear();
    m_hold_models.clear();
    get_setup_and_hold_models(m_setup_models, m_hold_models, m_facade, m_ksf);
    RTM_ASSERT(!m_setup_models.empty());
    m_setup_model = m_setup_models.front();
    m_default_model = m_setup_models.front();
    if (m_hold_models.empty()) m_hold_models.push_back(m_setup_models.front());
    m_hold_model = m_hold_models.front();
    // Setup models come first, followed by hold models not yet present: setup A, B and hold B, C
    // give A, B, C. Unlike the N-corner list, this one is not sorted.
    m_models = m_setup_models;
    for (const TDB_TIMING_MODEL& m : m_hold_models)
        if (!l_contains(m_models, m)) m_models.push_back(m);
    build_model_list_for_sta();
}

// Fills the list up to the requested count, taking the default first, then models already loaded,
// then the remaining known ones, which saves loading corners where it can. With a count of 3, B
// and C loaded and the slow default A not loaded, B becomes the default, C follows, and the first
// other model in the full list takes the third place.
void RTM_CORNER_MGR::build_model_list_for_n_corners(int load_num_corners)
{
    RTM_DBG::msg("Building list of %d models to use", load_num_corners);
    RTM_ASSERT(load_num_corners > 0);
    const size_t n = static_cast<size_t>(load_num_corners);
    m_models.clear();
    const std::vector<TDB_TIMING_MODEL> all_models = tdb_get_list_of_all_timing_models();
    const std::vector<TDB_TIMING_MODEL> loaded = m_corner_mgr->get_loaded_timing_models();
    const TDB_TIMING_MODEL default_slow_model = tdb_create_default_timing_model(m_facade, 0);
    if (!l_contains(all_models, default_slow_model))
        MSG_INTERNAL_ERROR::report(
            "std::find(all_models.begin(), all_models.end(), default_slow_model) != all_models.end()", "RTM", __FILE__,
            __LINE__);
    // The slow default is preferred only if it is already loaded; otherwise a loaded model stands
    // in, and the slow default is used unloaded only when nothing is loaded at all.
    if (l_contains(loaded, default_slow_model))
        m_default_model = default_slow_model;
    else if (!loaded.empty())
        m_default_model = loaded.front();
    else
        m_default_model = default_slow_model;
    m_models.push_back(m_default_model);
    for (const TDB_TIMING_MODEL& m : loaded) {
        if (m_models.size() >= n) break;
        if (!l_contains(m_models, m)) m_models.push_back(m);
    }
    for (const TDB_TIMING_MODEL& m : all_models) {
        if (m_models.size() >= n) break;
        if (!l_contains(m_models, m)) m_models.push_back(m);
    }
    // Sorting comes after the cut to the requested count, so it affects the order but not the
    // choice. The default model may no longer be at index 0 afterwards, which is why its index is
    // looked up later.
    std::sort(m_models.begin(), m_models.end());
    m_setup_models = {m_default_model};
    m_setup_model = m_default_model;
    const TDB_TIMING_MODEL kind1 = tdb_create_default_timing_model(m_facade, 1);
    // Hold gets its own model only if the kind 1 default made it into the list; otherwise it
    // shares the default model, as it does with a single corner.
    if (n != 1 && l_contains(m_models, kind1))
        m_hold_models = {kind1};
    else
        m_hold_models = {m_default_model};
    m_hold_model = m_hold_models.front();
    if (!(m_models.size() <= n))
        MSG_INTERNAL_ERROR::report("m_models.size() <= load_num_corners", "RTM", __FILE__, __LINE__);
    if (!(m_setup_models.size() <= n))
        MSG_INTERNAL_ERROR::report("m_setup_models.size() <= load_num_corners", "RTM", __FILE__, __LINE__);
    if (!(m_hold_models.size() <= n))
        MSG_INTERNAL_ERROR::report("m_hold_models.size() <= load_num_corners", "RTM", __FILE__, __LINE__);
    build_model_list_for_sta();
}

// Builds two parallel lists in which entry i of the types says how model i is analysed. Setup A, B
// and hold B, C give A long path, B long and short path, C short path. Both model builders call it
// last, once the setup and hold lists are final.
void RTM_CORNER_MGR::build_model_list_for_sta()
{
    for (const TDB_TIMING_MODEL& m : m_setup_models) {
        m_sta_models.push_back(m);
        m_sta_analysis_types.push_back(STA_DO_LONG_PATH_ANALYSIS);
    }
    if (RTM_CFG::is_hold_off()) {
        RTM_DBG::msg("Skipping short path analysis because hold is off.");
        return;
    }
    for (const TDB_TIMING_MODEL& m : m_hold_models) {
        auto it = std::find(m_sta_models.begin(), m_sta_models.end(), m);
        // A model used for setup and hold is widened in place instead of being added again, so it
        // is analysed once for both.
        if (it != m_sta_models.end()) {
            const size_t i = static_cast<size_t>(it - m_sta_models.begin());
            STA_DO_LONG_OR_SHORT_PATH_ANALYSIS* types = m_sta_analysis_types.begin();
            types[i] = STA_DO_LONG_AND_SHORT_PATH_ANALYSIS;
        } else {
            m_sta_models.push_back(m);
            m_sta_analysis_types.push_back(STA_DO_SHORT_PATH_ANALYSIS);
        }
    }
}

// Bit 0 asks for setup and bit 1 for hold, and at least one must be set. A value of 3 returns the
// merged list. With hold off that list has the setup models only, although the hold list itself is
// not empty.
const std::vector<TDB_TIMING_MODEL>& RTM_CORNER_MGR::model_list_for_sta(unsigned int types) const
{
    const bool setup = (types & 1u) != 0;
    const bool hold = (types & 2u) != 0;
    if (setup && hold) return m_sta_models;
    if (setup) return m_setup_models;
    RTM_ASSERT(hold);
    return m_hold_models;
}

// ---------------------------------------------------------------------------
// Corner list
// ---------------------------------------------------------------------------

void RTM_CORNER_MGR::build_corner_list()
{
    // A copy taken before anything is loaded. It decides what must be loaded now and, further
    // down, which earlier corners are no longer needed.
    const std::vector<TDB_TIMING_MODEL> loaded = m_corner_mgr->get_loaded_timing_models();
    m_corners.clear();
    for (const TDB_TIMING_MODEL& m : m_models) {
        if (!l_contains(loaded, m)) {
            RTM_DBG::msg("Loading corner %s", m.get_debug_string().c_str());
            PTI_DELAY_ANNOTATOR annotator(m_facade, true);
            annotator.set_retimer_mode(true);
            const bool dat_rc = annotator.start(PTI_DELAY_ANNOTATOR::INVOKE_MODE_LOAD_CORNER, false, &m, false);
            RTM_ASSERT(dat_rc);
        }
        // One corner is added per model in the same order, which is what lets one index address
        // both lists.
        m_corners.push_back(m_corner_mgr->get_internal_corner(m));
    }
    struct CHOSEN
    {
        const TDB_TIMING_MODEL* model;
        TDB_CORNER** corner;
        unsigned long* index;
        const char* line;
    };
    const CHOSEN chosen[] = {
        {&m_setup_model, &m_setup_corner, &m_setup_corner_index, "Setup corner: %s"},
        {&m_hold_model, &m_hold_corner, &m_hold_corner_index, "Hold corner: %s"},
        {&m_default_model, &m_default_corner, &m_default_corner_index, "Default corner: %s"},
    };
    // The index is stored before the corner because the corner is read through it. The three roles
    // may share one index.
    for (const CHOSEN& c : chosen) {
        *c.index = get_model_index(*c.model);
        *c.corner = get_corner(*c.index);
        if (l_verbose()) RTM_DBG::msg(c.line, c.model->get_debug_string().c_str());
    }
    // The switch has to come before the unloading: the current corner could be one of those about
    // to be erased, while the default is among the selected models and so stays.
    if (m_tdb_netlist->get_current_internal_corner() != m_default_corner)
        m_corner_mgr->change_corner(m_corner_mgr->get_model_for_corner(m_default_corner));
    for (const TDB_TIMING_MODEL& m : loaded) {
        if (l_contains(m_models, m)) continue;
        RTM_DBG::msg("Unloading unused corner %s", m.get_debug_string().c_str());
        m_corner_mgr->erase_corner(m);
    }

    // Read again because the first copy predates both the loading and the unloading.
    const std::vector<TDB_TIMING_MODEL> loaded_models = m_corner_mgr->get_loaded_timing_models();
    RTM_ASSERT(m_corners.size() == m_models.size());
    for (size_t i = 0; i < m_models.size(); ++i) {
        // Checks the mapping in both directions, so a swapped or stale corner pointer is caught
        // here and not later as delays of the wrong corner.
        RTM_ASSERT(m_corner_mgr->get_model_for_corner(m_corners[i]) == m_models[i]);
        RTM_ASSERT(m_corner_mgr->get_internal_corner(m_models[i]) != nullptr);
        RTM_ASSERT(m_corner_mgr->get_internal_corner(m_models[i]) == m_corners[i]);
        RTM_ASSERT(std::find(loaded_models.begin(), loaded_models.end(), m_models[i]) != loaded_models.end());
    }
    RTM_ASSERT(std::find(loaded_models.begin(), loaded_models.end(), m_setup_model) != loaded_models.end());
    RTM_ASSERT(std::find(loaded_models.begin(), loaded_models.end(), m_hold_model) != loaded_models.end());
    RTM_ASSERT(std::find(loaded_models.begin(), loaded_models.end(), m_default_model) != loaded_models.end());
}

TDB_CORNER* RTM_CORNER_MGR::get_corner(unsigned long i) const
{
    RTM_ASSERT(i < m_corners.size());
    return m_corners[i];
}

// The reference points into the model list, so it must not be held across a rebuild of that list.
const TDB_TIMING_MODEL& RTM_CORNER_MGR::get_model(unsigned long i) const
{
    RTM_ASSERT(i < m_models.size());
    return m_models[i];
}

// Compares pointers, so only corners taken from the current list are found; a pointer from before
// a rebuild may fail the assertion.
unsigned long RTM_CORNER_MGR::get_corner_index(const TDB_CORNER* corner) const
{
    auto it = std::find(m_corners.begin(), m_corners.end(), corner);
    RTM_ASSERT(it != m_corners.end());
    return static_cast<unsigned long>(it - m_corners.begin());
}

unsigned long RTM_CORNER_MGR::get_model_index(const TDB_TIMING_MODEL& model) const
{
    auto it = std::find(m_models.begin(), m_models.end(), model);
    RTM_ASSERT(it != m_models.end());
    return static_cast<unsigned long>(it - m_models.begin());
}

// ---------------------------------------------------------------------------
// Corner switching
// ---------------------------------------------------------------------------

TDB_CORNER* RTM_CORNER_MGR::get_current_corner() const { return m_tdb_netlist->get_current_internal_corner(); }

TDB_TIMING_MODEL RTM_CORNER_MGR::get_current_model() const
{
    return m_corner_mgr->get_model_for_corner(get_current_corner());
}

// The other overloads end up here. Asking for the current model returns early, so repeated
// requests cost no switch in the corner manager.
void RTM_CORNER_MGR::change_corner(const TDB_TIMING_MODEL& model)
{
    const TDB_TIMING_MODEL current = get_current_model();
    if (current == model) return;
    if (l_verbose())
        RTM_DBG::msg("Changing corner from %s to %s", current.get_debug_string().c_str(),
                     model.get_debug_string().c_str());
    m_corner_mgr->change_corner(model);
}

void RTM_CORNER_MGR::change_corner(unsigned long model_index) { change_corner(get_model(model_index)); }

// Goes from corner to index to model, so a corner that this manager did not select fails the
// assertion in the index lookup instead of being switched to.
void RTM_CORNER_MGR::change_corner(TDB_CORNER* corner) { change_corner(get_corner_index(corner)); }

// Saves the current corner even when it is already the default, so pushes and restores stay paired
// and can be nested. With B current and A the default, the push stores B and switches to A, and
// the matching restore returns to B.
void RTM_CORNER_MGR::push_default_corner()
{
    m_saved_corners.push_back(get_current_corner());
    change_corner(m_default_corner);
}

void RTM_CORNER_MGR::restore_corner()
{
    RTM_ASSERT(!m_saved_corners.empty());
    // The saved corner must still be in the corner list, because this overload looks up its index.
    // The entry is removed only after the switch.
    change_corner(m_saved_corners.back());
    m_saved_corners.pop_back();
}

// ---------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------

void RTM_CORNER_MGR::dump() const
{
    auto group = [](const char* header, const std::vector<TDB_TIMING_MODEL>& models) {
        RTM_DBG::msg("%s:", header);
        for (const TDB_TIMING_MODEL& m : models) RTM_DBG::msg("    %s", m.get_debug_string().c_str());
    };
    RTM_DBG::msg("Timing corner information:");
    group("  All models (base)", tdb_get_list_of_all_timing_models());
    group("  All models (with vid)", get_all_models_with_vid(m_facade));
    group("  Loaded models", m_corner_mgr->get_loaded_timing_models());
    group("  Selected models", m_models);
    group("  Setup models", m_setup_models);
    group("  Hold models", m_hold_models);
    if (m_sta_models.empty()) {
        RTM_DBG::msg("Doing default corner analysis");
    } else {
        RTM_DBG::msg("Doing analysis with:");
        for (size_t i = 0; i < m_sta_models.size(); ++i)
            RTM_DBG::msg("    %s: %s", m_sta_models[i].get_debug_string().c_str(),
                         l_analysis_type_name(m_sta_analysis_types[i]));
    }
    RTM_DBG::msg("Setup corner: %s", m_setup_model.get_debug_string().c_str());
    RTM_DBG::msg("Hold corner: %s", m_hold_model.get_debug_string().c_str());
    RTM_DBG::msg("Default corner: %s", m_default_model.get_debug_string().c_str());
    RTM_DBG::msg("  Current model: %s", m_corner_mgr->get_current_corner().get_debug_string().c_str());
}

// Replaces any earlier file of that name in the working directory. Failure to open it is only
// logged, so this diagnostic output does not stop the run.
void RTM_CORNER_MGR::dump_to_disk() const
{
    std::ofstream out("rtm_corner_list", std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        RTM_DBG::msg("Open failed: rtm_corner_list");
        return;
    }
    out << "DEFAULT_SETUP: " << m_setup_model.get_debug_string() << '\n';
    out << "DEFAULT_HOLD: " << m_hold_model.get_debug_string() << '\n';
    for (const TDB_TIMING_MODEL& m : m_setup_models) out << "ALL_SETUP: " << m.get_debug_string() << '\n';
    for (const TDB_TIMING_MODEL& m : m_hold_models) out << "ALL_HOLD: " << m.get_debug_string() << '\n';
    // Computed afresh for the file, so it is listed even when neither setup nor hold uses it.
    out << "SLOW_COLD: " << get_slow_cold(m_facade).get_debug_string() << '\n';
}

// Compares each loaded corner with the current one, edge by edge. The corner is passed to each
// delay query, so the netlist's current corner is not switched.
void RTM_CORNER_MGR::l_compare_corner_delays() const
{
    const TDB_CORNER* current = get_current_corner();
    const TDB_TIMING_MODEL current_model = m_corner_mgr->get_model_for_corner(current);
    for (const TDB_TIMING_MODEL& m : m_corner_mgr->get_loaded_timing_models()) {
        const TDB_CORNER* c = m_corner_mgr->get_internal_corner(m);
        if (c == current) continue;
        RTM_DBG::msg("Comparing edge delays for corner %s and %s", current_model.get_debug_string().c_str(),
                     m.get_debug_string().c_str());
        for (int id = 0; id < m_tdb_netlist->get_edge_count(); ++id) {
            const TDB_EDGE* e = m_tdb_netlist->get_edge(id);
            // An id below the edge count may have no edge, so gaps are skipped.
            if (e == nullptr) continue;
            int a[4], b[4];
            e->get_4_delays(a[0], a[1], a[2], a[3], current);
            e->get_4_delays(b[0], b[1], b[2], b[3], c);
            // The labels follow the order of the four delays as they are fetched: index 0 is
            // max_rise and index 3 is min_fall.
            static const char* const s_labels[4] = {"max_rise", "min_rise", "max_fall", "min_fall"};
            for (int k = 0; k < 4; ++k) {
                // The current corner's delay goes first because the percentage is taken relative
                // to the first argument.
                if (!l_delays_differ(a[k], b[k])) continue;
                std::string src, dst;
                // Names are built only for pairs that get reported, which spares the string work
                // for the other edges. An end without a node leaves its name empty.
                if (const TDB_NODE* s = e->get_src_node(m_tdb_netlist)) s->get_string_name(src, 0);
                if (const TDB_NODE* d = e->get_dst_node(m_tdb_netlist)) d->get_string_name(dst, 0);
                RTM_DBG::msg("    *** delay %d vs %d; type %s; edge %d: %s -> %s: ", a[k], b[k], s_labels[k], id,
                             src.c_str(), dst.c_str());
            }
        }
    }
}
