/*
 * Builds per-corner tables of integer picosecond delays from the host's timing models, one row per
 * delay class, and answers lookups by slot, gid or flip-flop port. The constructor does the
 * loading in a fixed order: constant maps, gid classes, one timing model per corner, wire scaling
 * ratios, wire delays and deltas, then the tco and tsu/th tables that use those deltas. The timing
 * models are held in a local list during construction, so later queries read the finished tables.
 * A query first reduces its argument to a delay class, then returns a reference to that row or to
 * one corner's record in it. In old-delay mode the drix getters skip classification and return one
 * configured record instead.
 */
#include "rtm/delay/rtm_delay_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dmgr/dmgr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_dygr.h"

RTM_FILE_INIT();

using DM = RTM_DELAY_MODEL;

namespace {

// Marker in integer picosecond records. It must be tested before arithmetic, because adding to it
// or scaling it would turn it into an ordinary-looking delay.
constexpr int l_invalid = MC_MICRO_DELAYS::INVALID_DELAY;
// The same idea for the float values in seconds read from the timing models; l_add, l_sub and
// l_mul carry it through.
constexpr float l_missing = FDI_MISSING_DELAY;
constexpr DEV_ELEMENT_ENUM l_lab_drix_element = DEV_ELEMENT_LAB_DRIX;

// Needs both the config switch and host debug level 2 for "RTM", so the switch alone prints
// nothing.
bool l_verbose() { return RTM_CFG::RTM_DELAY_MODEL_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }
bool l_extra_verbose()
{
    return RTM_CFG::RTM_DELAY_MODEL_EXTRA_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

// The noreturn promise lets value-returning functions end in a call to this, as the switch
// defaults below do. It holds as long as the host's report call does not come back.
[[noreturn]] void l_error(const std::string& text, int line)
{
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, line);
}

// Element kind to class (the block input mux is the host's 282, the
// register-capable wire that enters a block its 281).
const std::pair<unsigned int, DM::DELAY_ENUM> l_dev_pairs[] = {
    {DEV_ELEMENT_MEDIUM_EMB_RE, DM::MEDIUM_EMB_RE},
    {DEV_ELEMENT_WIRE, DM::LAB_RE},
    {DEV_ELEMENT_MP_MAC_RE, DM::MP_MAC_RE},
    {DEV_ELEMENT_LEIM, DM::LEIM},
    {DEV_ELEMENT_LSM_BLOCK_RE, DM::LSM_BLOCK_RE},
    {DEV_ELEMENT_LEIM_WB, DM::LEIM_WB},
    {DEV_ELEMENT_H2, DM::H2},
    {DEV_ELEMENT_H4, DM::H4},
    {DEV_ELEMENT_H6, DM::H6},
    {DEV_ELEMENT_H10, DM::H10},
    {DEV_ELEMENT_H12, DM::H12},
    {DEV_ELEMENT_H24, DM::H24},
    {DEV_ELEMENT_V2, DM::V2},
    {DEV_ELEMENT_V3, DM::V3},
    {DEV_ELEMENT_V4, DM::V4},
    {DEV_ELEMENT_V8, DM::V8},
    {DEV_ELEMENT_V16, DM::V16},
    {DEV_ELEMENT_GAPH, DM::GAPH},
    {DEV_ELEMENT_LIM, DM::LAB_LINE},
};

// Covers more classes than l_dev_pairs: the drix, flip-flop, GLOBAL and UNKNOWN classes are not
// reached through an element kind but still need a name for dumps and error text.
const std::pair<int, const char*> l_name_pairs[] = {
    {DM::MEDIUM_EMB_RE, "MEDIUM_EMB_RE"},
    {DM::LAB_RE, "LAB_RE"},
    {DM::MP_MAC_RE, "MP_MAC_RE"},
    {DM::LEIM, "LEIM"},
    {DM::LSM_BLOCK_RE, "LSM_BLOCK_RE"},
    {DM::LEIM_WB, "LEIM_WB"},
    {DM::H2, "H2"},
    {DM::H4, "H4"},
    {DM::H6, "H6"},
    {DM::H10, "H10"},
    {DM::H12, "H12"},
    {DM::H24, "H24"},
    {DM::V2, "V2"},
    {DM::V3, "V3"},
    {DM::V4, "V4"},
    {DM::V8, "V8"},
    {DM::V16, "V16"},
    {DM::GAPH, "GAPH"},
    {DM::LAB_LINE, "LAB_LINE"},
    {DM::SCLR_DRIX, "SCLR_DRIX"},
    {DM::CLK_ENA_DRIX, "CLK_ENA_DRIX"},
    {DM::CARRY_DRIX, "CARRY_DRIX"},
    {DM::FF_DATAIN, "FF_DATAIN"},
    {DM::FF_SCLEAR, "FF_SCLEAR"},
    {DM::FF_CE, "FF_CE"},
    {DM::FF_TDQ_DELTA, "FF_TDQ_DELTA"},
    {DM::GLOBAL, "GLOBAL"},
    {DM::UNKNOWN, "UNKNOWN"},
};

// Class to (tco type, tsu type); 0 for none.
const std::pair<int, std::pair<int, int>> l_cell_types[] = {
    {DM::MEDIUM_EMB_RE, {136, 137}},
    {DM::LAB_RE, {133, 134}},
    {DM::MP_MAC_RE, {139, 140}},
    {DM::LEIM, {193, 194}},
    {DM::LSM_BLOCK_RE, {199, 200}},
    {DM::LEIM_WB, {133, 134}},
    {DM::H2, {148, 149}},
    {DM::H4, {151, 152}},
    {DM::H6, {154, 155}},
    {DM::H10, {157, 158}},
    {DM::H12, {160, 161}},
    {DM::H24, {163, 164}},
    {DM::V2, {169, 170}},
    {DM::V3, {172, 173}},
    {DM::V4, {175, 176}},
    {DM::V8, {178, 179}},
    {DM::V16, {181, 182}},
    {DM::GAPH, {202, 203}},
    {DM::LAB_LINE, {184, 185}},
    {DM::SCLR_DRIX, {187, 188}},
    {DM::CLK_ENA_DRIX, {189, 190}},
    {DM::CARRY_DRIX, {191, 192}},
    {DM::FF_DATAIN, {64, 66}},
    {DM::FF_SCLEAR, {64, 67}},
    {DM::FF_CE, {64, 70}},
    {DM::FF_TDQ_DELTA, {205, 0}},
};

// tco type to (wire type, the wire's element kind).
const std::pair<int, std::pair<int, unsigned int>> l_wire_types[] = {
    {136, {138, DEV_ELEMENT_MEDIUM_EMB_RE}},
    {133, {135, DEV_ELEMENT_WIRE}},
    {139, {141, DEV_ELEMENT_MP_MAC_RE}},
    {193, {195, DEV_ELEMENT_LEIM}},
    {199, {201, DEV_ELEMENT_LSM_BLOCK_RE}},
    {148, {150, DEV_ELEMENT_H2}},
    {151, {153, DEV_ELEMENT_H4}},
    {154, {156, DEV_ELEMENT_H6}},
    {157, {159, DEV_ELEMENT_H10}},
    {160, {162, DEV_ELEMENT_H12}},
    {163, {165, DEV_ELEMENT_H24}},
    {169, {171, DEV_ELEMENT_V2}},
    {172, {174, DEV_ELEMENT_V3}},
    {175, {177, DEV_ELEMENT_V4}},
    {178, {180, DEV_ELEMENT_V8}},
    {181, {183, DEV_ELEMENT_V16}},
    {202, {204, DEV_ELEMENT_GAPH}},
    {184, {186, DEV_ELEMENT_LIM}},
};

// The four read entries of a cell delay: minimum rise, minimum fall,
// maximum rise, maximum fall.
std::array<float, 4> l_entries(const FDI_CELL_DELAY& d)
{
    return {d.get_delay(FDI_CELL_DELAY::EDGE_RISE, FDI_CELL_DELAY::POINT_MIN, 0),
            d.get_delay(FDI_CELL_DELAY::EDGE_FALL, FDI_CELL_DELAY::POINT_MIN, 0),
            d.get_delay(FDI_CELL_DELAY::EDGE_RISE, FDI_CELL_DELAY::POINT_MAX, 0),
            d.get_delay(FDI_CELL_DELAY::EDGE_FALL, FDI_CELL_DELAY::POINT_MAX, 0)};
}

// Counterpart of l_entries with the same index order, so a delay can be unpacked, adjusted entry
// by entry and packed again.
FDI_CELL_DELAY l_cell(const std::array<float, 4>& e)
{
    FDI_CELL_DELAY d;
    d.set_delay(FDI_CELL_DELAY::EDGE_RISE, FDI_CELL_DELAY::POINT_MIN, 0, e[0]);
    d.set_delay(FDI_CELL_DELAY::EDGE_FALL, FDI_CELL_DELAY::POINT_MIN, 0, e[1]);
    d.set_delay(FDI_CELL_DELAY::EDGE_RISE, FDI_CELL_DELAY::POINT_MAX, 0, e[2]);
    d.set_delay(FDI_CELL_DELAY::EDGE_FALL, FDI_CELL_DELAY::POINT_MAX, 0, e[3]);
    return d;
}

// Marker-preserving single-precision arithmetic: a missing operand gives a
// missing result.
float l_add(float a, float b) { return a == l_missing || b == l_missing ? l_missing : a + b; }
// If either wire delay is missing, the difference is missing too, rather than a huge number made
// from the marker.
float l_sub(float a, float b) { return a == l_missing || b == l_missing ? l_missing : a - b; }
// Checks the first operand alone: the second is a scaling ratio, and set_wire_delay_scaling_ratios
// replaces non-finite ratios with 1.0.
float l_mul(float a, float b) { return a == l_missing ? l_missing : a * b; }

MICRO_DELAYS l_tco_record(const FDI_CELL_DELAY& d)
{
    const std::array<float, 4> e = l_entries(d);
    return {mc_seconds_to_ps(e[0]), mc_seconds_to_ps(e[1]), mc_seconds_to_ps(e[2]), mc_seconds_to_ps(e[3])};
}

// Packs two quantities into one record: the two minimum entries hold th and go through the hold
// conversion, the two maximum entries hold tsu and use the plain one. The GLOBAL record has the
// same layout, {th, th, tsu, tsu}.
MICRO_DELAYS l_tsu_th_record(const FDI_CELL_DELAY& d)
{
    const std::array<float, 4> e = l_entries(d);
    return {mc_seconds_to_hold_ps(e[0]), mc_seconds_to_hold_ps(e[1]), mc_seconds_to_ps(e[2]), mc_seconds_to_ps(e[3])};
}

// Prints in the order the arguments come in; callers pass minimum rise, minimum fall, maximum
// rise, maximum fall, in seconds.
std::string l_fdi_delay_to_string(float a, float b, float c, float d)
{
    return rtm_format("%3d %3d %3d %3d", mc_seconds_to_ps(a), mc_seconds_to_ps(b), mc_seconds_to_ps(c),
                      mc_seconds_to_ps(d));
}

// Zero and negative values count as valid; the two markers do not.
bool l_valid(int v) { return v != l_invalid && v != MC_MICRO_DELAYS::UNBOUNDED_DELAY; }

// Lookup for keys that must exist: a miss is an internal error carrying the caller's text and
// line. The value is returned by copy, so no reference into the map escapes.
template <class K, class V>
V l_at(const KTL_HASH_LITE<K, V>& map, const K& key, const char* text, int line)
{
    const auto it = map.find(key);
    if (it == map.end()) l_error(text, line);
    return it->second;
}

}  // namespace

bool RTM_DELAY_MODEL::is_old_delay_mode()
{
    // Read once, on the first call in the process; a later change of the setting has no effect.
    // This keeps the getters consistent with each other for the whole run.
    static const bool s_old = cfg_is_on("rtm_delay_model_old_delays", false);
    return s_old;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

RTM_DELAY_MODEL::RTM_DELAY_MODEL(bool early_retiming, bool is_vk, const RTM_CORNER_MGR* corner_mgr,
                                 const RTM_DYGR* dygr, const CDB_CHIP_DB_ENTRY* chip_db)
    : m_early_retiming(early_retiming),
      m_is_vk(is_vk),
      m_rtm_corner_mgr(corner_mgr),
      m_dygr(dygr)
{
    // 1.
    RTM_ASSERT(m_rtm_corner_mgr != nullptr);
    RTM_ASSERT(m_dygr != nullptr);
    // The device must already be current in the host, because the drix helper and the timing
    // models below are both obtained from it.
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    m_die_info = m_dygr->get_die_info();
    // Must exist before step 4, where the LEIM classification asks it whether a gid is a drix.
    m_drix_util = std::make_unique<DRIX::UTIL>(device);
    GEN_SCOPED_PROFILE_BIN bin("RTM_DELAY_MODEL", "RTM");

    // 2.
    if (cfg_is_on("fdi_drix_cell_use_hardcoded_delays", false))
        l_error("::cfg_is_on(\"fdi_drix_cell_use_hardcoded_delays\") == false", __LINE__);

    // 3. The constant maps; a key already present keeps its value.
    for (const auto& p : l_dev_pairs) m_dev_delay_map.insert(p.first, p.second);
    for (const auto& p : l_name_pairs) m_delay_enum_to_string_map.insert(p.first, p.second);
    // Two maps chain a class to its wire: H4 has tco type 151, which leads to wire type 153 and
    // element kind DEV_ELEMENT_H4. LEIM_WB shares tco type 133 with LAB_RE, so both end at wire
    // type 135 and DEV_ELEMENT_WIRE.
    for (const auto& p : l_wire_types) {
        m_fdi_tco_enum_to_fdi_wire_enum_map.insert(p.first, p.second.first);
        m_fdi_wire_enum_to_dev_enum_map.insert(p.second.first, p.second.second);
    }
    for (const auto& p : l_cell_types) {
        m_delay_enum_to_fdi_tco_enum_map.insert(p.first, p.second.first);
        // A zero tsu type gets no entry, so asking get_tsu_cell_delay for FF_TDQ_DELTA is an
        // internal error rather than a query for type 0.
        if (p.second.second != 0) m_delay_enum_to_fdi_tsu_enum_map.insert(p.first, p.second.second);
    }

    // 4.
    populate_leim_gid_to_delay_enum_map(chip_db);

    // 5.
    static const bool s_check_all = cfg_is_on("rtm_delay_model_check_all_dev_enums", false);
    // Optional self-check over the whole device. The full LEIM map has to be filled first, because
    // check_all_valid_gids classifies each drix gid, and on VK a LEIM absent from the map triggers
    // the assertion in gid_to_delay_enum.
    if (s_check_all && !m_early_retiming) {
        populate_all_leim_gid_to_delay_enum_map();
        check_leim_mapping();
        check_all_valid_gids(m_delay_enum_to_fdi_tco_enum_map, m_delay_enum_to_fdi_tsu_enum_map);
    }

    // 6. The device timing model of each corner.
    const std::vector<TDB_TIMING_MODEL>& models = m_rtm_corner_mgr->get_models();
    const int device_enum = device->get_basic_info()->get_device_enum();
    // Indexed like the manager's model list, so position idx is also the corner index used in the
    // delay tables and in both flag vectors.
    FDI_MODELS fdi(models.size());
    m_is_real_model.assign(models.size(), false);
    m_is_fully_sampled.assign(models.size(), false);
    const bool allow_unload = cfg_is_on("rtm_fdi_allow_timing_model_unload", true);
    for (size_t idx = 0; idx < models.size(); ++idx) {
        const TDB_TIMING_MODEL& m = models[idx];
        bool is_real_model = false, is_fully_sampled = false;
        fdi[idx] = FDI_TIMING_MODEL::get_timing_model(device_enum, m.get_corner_name(), m.get_corner(), &is_real_model,
                                                      &is_fully_sampled, false, false, true);
        if (fdi[idx] == nullptr) l_error("fdi[idx] != nullptr", __LINE__);
        // Two answers about the same model must agree: the output flag of the load call and the
        // model's own query. Later steps use the stored flag to decide whether wire delays can be
        // trusted as a base.
        if (is_real_model != !fdi[idx]->is_fake_model())
            l_error("is_real_model == !fdi[idx]->is_fake_model()", __LINE__);
        if (allow_unload && !m_early_retiming)
            FDI_TIMING_MODEL::fdi_allow_timing_model_unload(device_enum, m.get_corner_name(), m.get_corner(), true,
                                                            false);
        if (l_verbose())
            RTM_DBG::msg("RTM_DELAY_MODEL: %s (is_real_model=%c, is_fully_sampled=%c)", m.get_debug_string().c_str(),
                         is_real_model ? 'Y' : 'N', is_fully_sampled ? 'Y' : 'N');
        m_is_real_model[idx] = is_real_model;
        m_is_fully_sampled[idx] = is_fully_sampled;
        // Remembers the lowest fully sampled index as the base for wire scaling. With flags N, Y,
        // Y the base is corner 1; with no such corner the member stays negative and the wire steps
        // stop early.
        if (is_fully_sampled && m_first_fully_sampled_model < 0) m_first_fully_sampled_model = static_cast<int>(idx);
        // One corner without real data marks the entire delay model as fake.
        if (!is_real_model) m_fake_timing_data = true;
        if (fdi[idx]->is_fake_model()) {
            RTM_DBG::msg("WARNING: using fake FDI timing data");
            m_fake_timing_data = true;
        }
    }

    // 7.
    if (m_rtm_corner_mgr->get_num_corners() != MC_MICRO_DELAYS::get_num_corners())
        l_error("m_rtm_corner_mgr->get_num_corners() == MC_MICRO_DELAYS::get_num_corners()", __LINE__);

    // 8.
    set_wire_delay_scaling_ratios(fdi);
    // Has to follow the ratios, which it reads for corners that are not fully sampled, and come
    // before the tco table, since get_tco_cell_delay adds the deltas stored here.
    set_wire_delays(fdi);

    // 9. - 10.
    m_tsu_th_table.assign(NUM_DELAY_ENUMS, MC_MICRO_DELAYS(0));
    // Every row starts at zero in both tables, so classes that the loop and the later steps do not
    // fill, such as UNKNOWN, read as zero delay.
    m_tco_table.assign(NUM_DELAY_ENUMS, MC_MICRO_DELAYS(0));
    const unsigned long nc = MC_MICRO_DELAYS::get_num_corners();
    // Each class value from 0 to FF_CE needs both a tco and a tsu type in l_cell_types. A new
    // class inserted in that range without them stops construction with an "Unexpected ... fdi
    // type" error.
    for (int e = 0; e <= FF_CE; ++e) {
        const DELAY_ENUM de = static_cast<DELAY_ENUM>(e);
        for (unsigned long c = 0; c < nc; ++c)
            m_tsu_th_table[e][c] = l_tsu_th_record(get_tsu_cell_delay(fdi, c, de, 0));
        for (unsigned long c = 0; c < nc; ++c) m_tco_table[e][c] = l_tco_record(get_tco_cell_delay(fdi, c, de, 0));
    }

    // 11. GLOBAL and the old-delay records.
    int th = RTM_CFG::RTM_DRIX_TH.m_value, tsu = RTM_CFG::RTM_DRIX_TSU.m_value;
    int min_tco = RTM_CFG::RTM_DRIX_MIN_TCO.m_value, max_tco = RTM_CFG::RTM_DRIX_MAX_TCO.m_value;
    const bool unit_delay = m_early_retiming && RTM_CFG::RTM_EARLY_RETIMING_UNIT_DELAY_MODEL.m_value;
    // Unit-delay early retiming before placement wants registers to cost nothing, so all four
    // numbers drop to zero. With the post-placement setting on, the configured numbers stay.
    if (unit_delay && !RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) th = tsu = min_tco = max_tco = 0;
    m_old_tsu_th = MC_MICRO_DELAYS(0);
    m_old_tco = MC_MICRO_DELAYS(0);
    for (unsigned long c = 0; c < nc; ++c) {
        // GLOBAL and the old-delay record receive the same numbers, so the getters without a slot
        // or gid return equal values in either mode. For th 10 and tsu 40 each corner holds {10,
        // 10, 40, 40}.
        m_old_tsu_th[c] = m_tsu_th_table[GLOBAL][c] = {th, th, tsu, tsu};
        m_old_tco[c] = m_tco_table[GLOBAL][c] = {min_tco, min_tco, max_tco, max_tco};
    }

    // 12.
    m_tsu_th_table[FF_TDQ_DELTA] = MC_MICRO_DELAYS(0);
    m_tco_table[FF_TDQ_DELTA] = MC_MICRO_DELAYS(0);
    // Old-delay and unit-delay runs keep a zero delta, so model data does not mix with configured
    // numbers.
    if (!is_old_delay_mode() && !unit_delay)
        for (unsigned long c = 0; c < nc; ++c)
            m_tco_table[FF_TDQ_DELTA][c] = l_tco_record(get_tco_cell_delay(fdi, c, FF_TDQ_DELTA, 0));

    // 13.
    if (l_verbose()) dump();
}

// The returned pointer refers to a per-thread buffer that the next call on the same thread
// overwrites. Use it at once, and at most once per message; copy it to keep it.
const char* RTM_DELAY_MODEL::l_model_name(unsigned long corner) const
{
    static thread_local std::string s_name;
    const std::vector<TDB_TIMING_MODEL>& models = m_rtm_corner_mgr->get_models();
    if (!(corner < models.size())) l_error("i < m_models.size()", __LINE__);
    s_name = models[corner].get_debug_string();
    return s_name.c_str();
}

// Computes, for each corner that is not fully sampled, how its delays relate to the base corner,
// as four ratios ordered minimum rise, minimum fall, maximum rise, maximum fall.
// get_no_drix_wire_delay_from_enum multiplies the base corner's wire delays by them.
void RTM_DELAY_MODEL::set_wire_delay_scaling_ratios(const FDI_MODELS& fdi)
{
    const unsigned long nc = fdi.size();
    // Starting from 1.0 means a corner skipped below, or an early return, leaves delays unscaled.
    m_wire_scaling_ratios.assign(nc, {{1.0f, 1.0f, 1.0f, 1.0f}});
    const int b = m_first_fully_sampled_model;
    // Without a real, fully sampled corner there is nothing to scale from. The same test guards
    // set_wire_delays and get_no_drix_wire_delay_from_enum; keep the three in step.
    if (b < 0 || !m_is_real_model[static_cast<size_t>(b)]) {
        RTM_DBG::msg("No fully sampled corner available");
        return;
    }
    const FDI_TIMING_MODEL& base_model = *fdi[static_cast<size_t>(b)];
    // The base model measured against itself is the denominator for the other corners.
    const std::array<float, 4> base = base_model.get_scaling_factor(base_model, 2, 0, 0);
    // Prints the maximum entries first although the array stores the minimum entries first, hence
    // the indices 2, 3, 0, 1.
    auto line = [](const char* head, const std::array<float, 4>& f) {
        RTM_DBG::msg("%s: Max Rise %5.3f Max Fall %5.3f min rise %5.3f min fall %5.3f", head, static_cast<double>(f[2]),
                     static_cast<double>(f[3]), static_cast<double>(f[0]), static_cast<double>(f[1]));
    };
    line("FDI base model scaling factor   ", base);
    for (unsigned long c = 0; c < nc; ++c) {
        // A fully sampled corner has its own wire delays, which are read directly, so it needs no
        // ratio.
        if (m_is_fully_sampled[c]) continue;
        RTM_DBG::msg("  FDI Scaling information for %s", l_model_name(c));
        const std::array<float, 4> derived = base_model.get_scaling_factor(*fdi[c], 2, 0, 0);
        line("    FDI derived model scaling factor", derived);
        std::array<float, 4> ratio{};
        for (size_t k = 0; k < 4; ++k) {
            // A base factor of 1.25 and a derived factor of 1.0 give 0.8, so a 100 ps base wire
            // becomes 80 ps in the derived corner. A zero base factor is caught before the
            // division.
            ratio[k] = base[k] == 0.0f ? 1.0f : derived[k] / base[k];
            // Also catches an infinite or NaN quotient. Falling back to 1.0 keeps the base delay
            // for that entry instead of spreading a non-finite number into the tables.
            if (base[k] == 0.0f || !std::isfinite(ratio[k])) {
                RTM_DBG::msg("    FDI scaling ratio %zu of %s is not finite; using 1.0", k, l_model_name(c));
                ratio[k] = 1.0f;
            }
        }
        line("    FDI model scaling factor ratio  ", ratio);
        m_wire_scaling_ratios[c] = ratio;
    }
}

FDI_WIRE_DELAY RTM_DELAY_MODEL::get_no_drix_wire_delay_from_enum(FDI_CELL_DELAY_TYPE wire_type, unsigned long corner,
                                                                 const FDI_MODELS& fdi) const
{
    // Evaluated on the first call and kept for the process.
    static const bool is_rde_enabled = FDI_TIMING_MODEL::is_delay_estimator_enabled();
    const int b = m_first_fully_sampled_model;
    // Returns a default-constructed delay in these cases; that is not an error, so the caller goes
    // on with whatever values that default holds.
    if (is_rde_enabled || b < 0 || !m_is_real_model[static_cast<size_t>(b)]) return FDI_WIRE_DELAY{};
    const unsigned int dev = l_at(m_fdi_wire_enum_to_dev_enum_map, static_cast<int>(wire_type),
                                  "m_fdi_wire_enum_to_dev_enum_map.exists(fdi_wire_enum)", __LINE__);
    // A fully sampled corner answers from its own model. The others fall through to the base
    // corner's wire delay, scaled below.
    if (m_is_fully_sampled.at(corner)) return fdi[corner]->get_wire_delay(static_cast<DEV_ELEMENT_ENUM>(dev));
    FDI_WIRE_DELAY w = fdi[static_cast<size_t>(b)]->get_wire_delay(static_cast<DEV_ELEMENT_ENUM>(dev));
    if (!(corner < m_wire_scaling_ratios.size())) l_error("corner_index < m_wire_scaling_ratios.size()", __LINE__);
    const std::array<float, 4>& r = m_wire_scaling_ratios[corner];
    // The host's wire delay lists the maximum entries first, while the ratios list the minimum
    // entries first, so the indices cross over. With ratios {0.9, 0.9, 1.2, 1.2}, w[0] is
    // multiplied by 1.2 and w[2] by 0.9.
    w[0] = l_mul(w[0], r[2]);  // max rise
    w[1] = l_mul(w[1], r[3]);  // max fall
    w[2] = l_mul(w[2], r[0]);  // min rise
    w[3] = l_mul(w[3], r[1]);  // min fall
    return w;
}

// Fills four tables per class and corner: the wire without a drix, the wire with one, their
// difference, and the part of the difference that belongs before the drix.
void RTM_DELAY_MODEL::set_wire_delays(const FDI_MODELS& fdi)
{
    const unsigned long nc = MC_MICRO_DELAYS::get_num_corners();
    if (!(nc > 0)) l_error("s_num_corners > 0", __LINE__);
    // Zeroing comes before the early return. Without a usable base corner the deltas are then
    // zero, and get_tco_cell_delay yields the model's plain tco.
    for (auto* table : {&m_no_drix_wire_table, &m_drix_wire_table, &m_tco_delta_table, &m_pre_tco_delta_table})
        table->assign(NUM_DELAY_ENUMS, MC_MICRO_DELAYS(0));
    const int b = m_first_fully_sampled_model;
    if (b < 0 || !m_is_real_model[static_cast<size_t>(b)]) {
        RTM_DBG::msg("No fully sampled corner available");
        return;
    }
    // Classes up to LAB_LINE have a wire type. The drix and flip-flop classes after it keep zero
    // rows, and their tco types are returned without a delta.
    for (int e = 0; e <= LAB_LINE; ++e) {
        const auto tco = m_delay_enum_to_fdi_tco_enum_map.find(e);
        if (tco == m_delay_enum_to_fdi_tco_enum_map.end())
            l_error(rtm_format("No delay_enum_to_fdi_tco_enum_map entry for %d", e), __LINE__);
        const auto wire = m_fdi_tco_enum_to_fdi_wire_enum_map.find(tco->second);
        if (wire == m_fdi_tco_enum_to_fdi_wire_enum_map.end())
            l_error(rtm_format("No fdi_tco_enum_to_fdi_wire_enum_map entry for %d", tco->second), __LINE__);
        const int w = wire->second;
        for (unsigned long c = 0; c < nc; ++c) {
            const FDI_WIRE_DELAY n = get_no_drix_wire_delay_from_enum(w, c, fdi);
            // The wire type doubles as a cell delay type here: this query gives the wire with the
            // drix, while n came from the element's wire delay.
            const std::array<float, 4> v = l_entries(fdi[c]->get_cell_delay(w, 0));
            // n in the order minimum rise, minimum fall, maximum rise, maximum fall.
            const std::array<float, 4> nn = {n[2], n[3], n[0], n[1]};
            m_no_drix_wire_table[e][c] = {mc_seconds_to_ps(nn[0]), mc_seconds_to_ps(nn[1]), mc_seconds_to_ps(nn[2]),
                                          mc_seconds_to_ps(nn[3])};
            m_drix_wire_table[e][c] = {mc_seconds_to_ps(v[0]), mc_seconds_to_ps(v[1]), mc_seconds_to_ps(v[2]),
                                       mc_seconds_to_ps(v[3])};
            // Subtracts in float seconds, where l_sub recognises the missing marker, and converts
            // afterwards; subtracting the integer records would treat a marker as a delay. A wire
            // of 120 ps with the drix and 100 ps without gives a delta of 20.
            m_tco_delta_table[e][c] = {mc_seconds_to_ps(l_sub(v[0], nn[0])), mc_seconds_to_ps(l_sub(v[1], nn[1])),
                                       mc_seconds_to_ps(l_sub(v[2], nn[2])), mc_seconds_to_ps(l_sub(v[3], nn[3]))};
        }
    }
    for (int e = 0; e < NUM_DELAY_ENUMS; ++e)
        for (unsigned long c = 0; c < nc; ++c) {
            // Splits the delta by sign: minimum entries keep values of zero or more, maximum
            // entries keep values of zero or less, and markers become 0. A delta of {5, -3, -8, 4}
            // gives {5, 0, -8, 0}. Where get_tco_cell_delay clamps, it keeps the opposite signs,
            // so a change to one side needs the matching change to the other.
            const MICRO_DELAYS& d = m_tco_delta_table[e][c];
            auto low = [](int v) { return l_valid(v) && v >= 0 ? v : 0; };
            auto high = [](int v) { return l_valid(v) && v <= 0 ? v : 0; };
            m_pre_tco_delta_table[e][c] = {low(d.min_rise), low(d.min_fall), high(d.max_rise), high(d.max_fall)};
        }
}

// Returns the raw delay in seconds for a class at one corner. Most types come straight from the
// model; 188 and 190 are corrected with two further cell delays.
FDI_CELL_DELAY RTM_DELAY_MODEL::get_tsu_cell_delay(const FDI_MODELS& fdi, unsigned long corner, DELAY_ENUM e,
                                                   FDI_CELL_DELAY_SUBTYPE subtype) const
{
    const auto it = m_delay_enum_to_fdi_tsu_enum_map.find(e);
    // An unmapped class becomes type 0, which no case lists, so it ends in the internal error
    // below.
    const int t = it == m_delay_enum_to_fdi_tsu_enum_map.end() ? 0 : it->second;
    const FDI_TIMING_MODEL& model = *fdi.at(corner);
    switch (t) {
        case 66:
        case 67:
        case 70:
        case 134:
        case 137:
        case 140:
        case 149:
        case 152:
        case 155:
        case 158:
        case 161:
        case 164:
        case 170:
        case 173:
        case 176:
        case 179:
        case 182:
        case 185:
        case 192:
        case 194:
        case 200:
        case 203:
            return model.get_cell_delay(t, subtype);
        // SCLR_DRIX and CLK_ENA_DRIX: the result is base - (ff - other), entry by entry. Type 188
        // uses 67 and 216, the first being the FF_SCLEAR type; 190 uses 70 and 217, the first
        // being the FF_CE type. Base 50, ff 30 and other 20 give delta 10 and a result of 40. If
        // one of the three is missing, that entry is missing.
        case 188:
        case 190: {
            const std::array<float, 4> base = l_entries(model.get_cell_delay(t, subtype));
            const std::array<float, 4> ff = l_entries(model.get_cell_delay(t == 188 ? 67 : 70, subtype));
            const std::array<float, 4> other = l_entries(model.get_cell_delay(t == 188 ? 216 : 217, subtype));
            std::array<float, 4> delta{}, out{};
            for (size_t k = 0; k < 4; ++k) {
                delta[k] = l_sub(ff[k], other[k]);
                out[k] = l_sub(base[k], delta[k]);
            }
            if (l_verbose()) {
                RTM_DBG::msg("%s: tsu_enum=%d/%d, corner %s", delay_enum_string(e), t, subtype, l_model_name(corner));
                RTM_DBG::msg("base tsu  : %s", l_fdi_delay_to_string(base[0], base[1], base[2], base[3]).c_str());
                RTM_DBG::msg("delta tsu : %s", l_fdi_delay_to_string(delta[0], delta[1], delta[2], delta[3]).c_str());
                RTM_DBG::msg("final tsu : %s", l_fdi_delay_to_string(out[0], out[1], out[2], out[3]).c_str());
            }
            return l_cell(out);
        }
        default:
            l_error(rtm_format("Unexpected tsu fdi type: %d", t), __LINE__);
    }
}

// Returns the raw tco in seconds for a class at one corner. Wire classes have the drix wire delta
// folded in; the rest are returned as the model gives them.
FDI_CELL_DELAY RTM_DELAY_MODEL::get_tco_cell_delay(const FDI_MODELS& fdi, unsigned long corner, DELAY_ENUM e,
                                                   FDI_CELL_DELAY_SUBTYPE subtype) const
{
    const auto it = m_delay_enum_to_fdi_tco_enum_map.find(e);
    const int t = it == m_delay_enum_to_fdi_tco_enum_map.end() ? 0 : it->second;
    const FDI_TIMING_MODEL& model = *fdi.at(corner);
    switch (t) {
        // These types have no entry in l_wire_types and therefore no delta to add.
        case 64:
        case 187:
        case 189:
        case 191:
        case 205:
            return model.get_cell_delay(t, subtype);
        case 133:
        case 136:
        case 139:
        case 148:
        case 151:
        case 154:
        case 157:
        case 160:
        case 163:
        case 169:
        case 172:
        case 175:
        case 178:
        case 181:
        case 184:
        case 193:
        case 199:
        case 202: {
            static const bool s_no_max = cfg_is_on("rtm_tco_delta_max_delay_no_max", false);
            static const bool s_leim_only = cfg_is_on("rtm_tco_delta_max_delay_no_max_leim_only", true);
            static const bool s_no_min = cfg_is_on("rtm_tco_delta_min_delay_no_min", false);
            // By default tco type 133, shared by LAB_RE and LEIM_WB, takes its maximum delta
            // unclamped, while the other wire classes clamp it at zero. The broader setting lifts
            // the clamp for every class in this case.
            const bool keep_max = s_no_max || (t == 133 && s_leim_only);
            // Valid once set_wire_delays has run; before that the table has no rows and the
            // checked access throws.
            const MICRO_DELAYS& d = m_tco_delta_table.at(static_cast<size_t>(e))[corner];
            // Lets the delta lower a minimum tco but not raise it, unless the setting lifts the
            // clamp. A marker stays missing and makes the summed entry missing.
            auto min_delta = [&](int v) {
                const float f = v == l_invalid ? l_missing : static_cast<float>(v) * 1e-12f;
                return s_no_min || f == l_missing ? f : std::min(f, 0.0f);
            };
            // Lets the delta raise a maximum tco but not lower it. When clamping, a marker counts
            // as 0 and the base value survives; when not clamping, it makes the entry missing.
            auto max_delta = [&](int v) {
                const float f = v == l_invalid ? (keep_max ? l_missing : 0.0f) : static_cast<float>(v) * 1e-12f;
                return keep_max ? f : std::max(f, 0.0f);
            };
            const std::array<float, 4> base = l_entries(model.get_cell_delay(t, subtype));
            const std::array<float, 4> delta = {min_delta(d.min_rise), min_delta(d.min_fall), max_delta(d.max_rise),
                                                max_delta(d.max_fall)};
            std::array<float, 4> out{};
            // For H4 with default settings, base {100, 100, 120, 120} and delta {5, -3, -8, 4} in
            // ps, the applied delta is {0, -3, 0, 4} and the result {100, 97, 120, 124}. For
            // LAB_RE the same numbers give a maximum rise of 112, as its -8 is kept.
            for (size_t k = 0; k < 4; ++k) out[k] = l_add(base[k], delta[k]);
            if (l_verbose()) {
                RTM_DBG::msg("%s: tco_enum=%d/%d, corner %s", delay_enum_string(e), t, subtype, l_model_name(corner));
                RTM_DBG::msg("base tco  : %s", l_fdi_delay_to_string(base[0], base[1], base[2], base[3]).c_str());
                // Logs the stored row for all corners, before clamping, so it can differ from the
                // delta just added.
                RTM_DBG::msg("delta tco : %s",
                             get_mc_delay_string(m_tco_delta_table.at(static_cast<size_t>(e))).c_str());
                RTM_DBG::msg("final tco : %s", l_fdi_delay_to_string(out[0], out[1], out[2], out[3]).c_str());
            }
            return l_cell(out);
        }
        default:
            l_error(rtm_format("Unexpected tco fdi type: %d", t), __LINE__);
    }
}

// ---------------------------------------------------------------------------
// Classification
// ---------------------------------------------------------------------------

RTM_DELAY_MODEL::DELAY_ENUM RTM_DELAY_MODEL::slot_to_delay_enum(const RTM_DRIX_SLOT& slot) const
{
    // Without model data, or in early retiming, every slot shares the configured GLOBAL record.
    // Returning here also keeps early retiming away from the LEIM map, which is left empty in that
    // mode.
    if (!RTM_CFG::RTM_USE_FDI.m_value || m_early_retiming) return GLOBAL;
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FREE_FF:
            return FF_DATAIN;
        case RTM_NODE_TYPE_RE: {
            // The gid is read after this check, as a routing slot is expected to carry a device
            // global id.
            if (!slot.is_dev_global_id()) l_error("is_dev_global_id()", __LINE__);
            const unsigned int gid = slot.get_re_gid();
            if (gid == DEV_ILLEGAL_GLOBAL_ID) l_error("gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
            return gid_to_delay_enum(gid);
        }
        // Node types other than free flip-flops and routing elements use the configured numbers.
        default:
            return GLOBAL;
    }
}

// Picks the class from the element kind, with two exceptions that one kind cannot settle: lab drix
// sites, split by their drix type, and LEIMs on VK, split by what they drive.
RTM_DELAY_MODEL::DELAY_ENUM RTM_DELAY_MODEL::gid_to_delay_enum(unsigned int gid) const
{
    const DEV_ELEMENT_ENUM e = m_dygr->get_element_enum(gid);
    // Handled first because this kind has no entry in m_dev_delay_map; letting it fall through
    // would end in the internal error there.
    if (e == l_lab_drix_element) {
        const int t = m_drix_util->get_lab_drix_type(gid);
        switch (t) {
            case 0:
                return SCLR_DRIX;
            case 1:
                return CLK_ENA_DRIX;
            case 2:
                return CARRY_DRIX;
            default:
                l_error(rtm_format("Unknown FF drix type %d for %s", t, m_dygr->get_location_user_string(gid).c_str()),
                        __LINE__);
        }
    }
    // On VK the class was recorded by gid when the LEIM maps were filled. On other devices a LEIM
    // goes through the general map below and is plain LEIM.
    if (e == DEV_ELEMENT_LEIM && m_is_vk) {
        const auto it = m_leim_gid_to_delay_enum_map.find(gid);
        if (it != m_leim_gid_to_delay_enum_map.end()) return it->second;
        // A LEIM that was not recorded raises the development assertion; if execution continues,
        // it is treated as plain LEIM.
        RTM_DEV_ASSERT(false, "Could not find delay type for gid %s", m_dygr->get_location_user_string(gid).c_str());
        return LEIM;
    }
    const auto it = m_dev_delay_map.find(static_cast<unsigned int>(e));
    if (it == m_dev_delay_map.end()) l_error("itr != m_dev_delay_map.end()", __LINE__);
    return it->second;
}

// Ports 30 and 31 share one class. A port outside the four listed is an internal error, so callers
// must pass flip-flop ports from this set.
RTM_DELAY_MODEL::DELAY_ENUM RTM_DELAY_MODEL::iterm_to_delay_enum(DB_INPUT_PORT_TYPE port) const
{
    switch (static_cast<int>(port)) {
        case 20:
            return FF_DATAIN;
        case 30:
        case 31:
            return FF_SCLEAR;
        case 8:
            return FF_CE;
        default:
            l_error(rtm_format("Unknown iterm type %d", static_cast<int>(port)), __LINE__);
    }
}

const char* RTM_DELAY_MODEL::delay_enum_string(DELAY_ENUM e) const
{
    // Returns string literals, so the pointer stays valid. A value missing from the map prints
    // "DELAY_UNKNOWN", which differs from the name "UNKNOWN" of the class itself.
    const auto it = m_delay_enum_to_string_map.find(static_cast<int>(e));
    return it == m_delay_enum_to_string_map.end() ? "DELAY_UNKNOWN" : it->second;
}

// Maps a LEIM's fanout kind to the class the LEIM should take. UNKNOWN means the fanout does not
// enter one of these blocks, and callers then stay with LEIM.
RTM_DELAY_MODEL::DELAY_ENUM RTM_DELAY_MODEL::l_block_entry_class(DEV_ELEMENT_ENUM fanout) const
{
    switch (fanout) {
        case DEV_ELEMENT_MEDIUM_EMB_RE:
            return MEDIUM_EMB_RE;
        case DEV_ELEMENT_WIRE:
            return LAB_RE;
        case DEV_ELEMENT_MP_MAC_RE:
            return MP_MAC_RE;
        case DEV_ELEMENT_LSM_BLOCK_RE:
            return LSM_BLOCK_RE;
        default:
            return UNKNOWN;
    }
}

// ---------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------

unsigned long RTM_DELAY_MODEL::l_corner(int corner) const
{
    // A negative corner selects the default corner: -1 with default index 2 gives 2. The range
    // check follows, so it covers the default index as well.
    const unsigned long c =
        corner < 0 ? m_rtm_corner_mgr->get_default_corner_index() : static_cast<unsigned long>(corner);
    if (!(c < MC_MICRO_DELAYS::s_num_corners)) l_error("index < s_num_corners", __LINE__);
    return c;
}

// The reference points into this object's tables and must not outlive it. In old-delay mode the
// slot is not examined, so an odd slot raises no error there.
const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_drix_tco(const RTM_DRIX_SLOT& slot) const
{
    return is_old_delay_mode() ? m_old_tco : m_tco_table[slot_to_delay_enum(slot)];
}

const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_drix_tsu_th(const RTM_DRIX_SLOT& slot) const
{
    return is_old_delay_mode() ? m_old_tsu_th : m_tsu_th_table[slot_to_delay_enum(slot)];
}

// Unlike the slot version, this does not fall back to GLOBAL in early retiming or when model
// delays are switched off; the gid is classified whenever old-delay mode is off.
const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_drix_tco_gid(unsigned int gid) const
{
    return is_old_delay_mode() ? m_old_tco : m_tco_table[gid_to_delay_enum(gid)];
}

const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_drix_tsu_th_gid(unsigned int gid) const
{
    return is_old_delay_mode() ? m_old_tsu_th : m_tsu_th_table[gid_to_delay_enum(gid)];
}

const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_drix_tco() const
{
    return is_old_delay_mode() ? m_old_tco : m_tco_table[GLOBAL];
}

// For callers with no particular location: both branches hold the configured th and tsu numbers.
const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_drix_tsu_th() const
{
    return is_old_delay_mode() ? m_old_tsu_th : m_tsu_th_table[GLOBAL];
}

const MICRO_DELAYS& RTM_DELAY_MODEL::get_drix_tco(const RTM_DRIX_SLOT& slot, int corner) const
{
    // The row is a reference into a member table, so the returned record stays valid after this
    // local goes away. The other per-corner getters rely on the same thing.
    const MC_MICRO_DELAYS& d = get_mc_drix_tco(slot);
    return d[l_corner(corner)];
}

const MICRO_DELAYS& RTM_DELAY_MODEL::get_drix_tco_gid(unsigned int gid, int corner) const
{
    const MC_MICRO_DELAYS& d = get_mc_drix_tco_gid(gid);
    return d[l_corner(corner)];
}

const MICRO_DELAYS& RTM_DELAY_MODEL::get_drix_tco(int corner) const { return get_mc_drix_tco()[l_corner(corner)]; }

const MICRO_DELAYS& RTM_DELAY_MODEL::get_drix_tsu_th(const RTM_DRIX_SLOT& slot, int corner) const
{
    const MC_MICRO_DELAYS& d = get_mc_drix_tsu_th(slot);
    return d[l_corner(corner)];
}

const MICRO_DELAYS& RTM_DELAY_MODEL::get_drix_tsu_th_gid(unsigned int gid, int corner) const
{
    const MC_MICRO_DELAYS& d = get_mc_drix_tsu_th_gid(gid);
    return d[l_corner(corner)];
}

const MICRO_DELAYS& RTM_DELAY_MODEL::get_drix_tsu_th(int corner) const
{
    return get_mc_drix_tsu_th()[l_corner(corner)];
}

// Block flip-flop values come from the model tables even in old-delay mode, which affects the drix
// getters.
const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_ble_ff_tsu_th(DB_INPUT_PORT_TYPE port) const
{
    return m_tsu_th_table[iterm_to_delay_enum(port)];
}

const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_ble_ff_tco(DB_INPUT_PORT_TYPE port) const
{
    // FF_DATAIN, FF_SCLEAR and FF_CE share tco type 64, so the port makes no difference to the
    // numbers here; it still has to be one that iterm_to_delay_enum accepts.
    return m_tco_table[iterm_to_delay_enum(port)];
}

// Gives the share of the wire delta that set_wire_delays assigned to the path before the drix.
// Classes without a wire type read as zero.
const MC_MICRO_DELAYS& RTM_DELAY_MODEL::get_mc_pre_drix_tco_delta_gid(unsigned int gid) const
{
    return m_pre_tco_delta_table.at(static_cast<size_t>(gid_to_delay_enum(gid)));
}

// ---------------------------------------------------------------------------
// LEIM map
// ---------------------------------------------------------------------------

void RTM_DELAY_MODEL::populate_leim_gid_to_delay_enum_map(const CDB_CHIP_DB_ENTRY* chip_db)
{
    GEN_SCOPED_PROFILE_BIN bin("populate_leim_gid_to_delay_enum_map", "RTM");
    // Other devices and early retiming do not look up LEIMs by gid in normal use, so the map stays
    // empty.
    if (m_early_retiming || !m_is_vk) return;
    if (l_verbose()) RTM_DBG::msg("Finding VK DRIX LEIM types");
    // Without a chip database or routing the loop is skipped and the map stays empty, with no
    // error raised.
    const CDB_RE_ROUTING* routing = chip_db == nullptr ? nullptr : chip_db->get_routing();
    if (routing != nullptr) {
        const CDB_RE_ROUTING_DRIX_SKIP view;
        for (int node = 0; node < routing->num_nodes(); ++node) {
            // Validity is tested first, so the later queries see existing routing elements.
            if (!routing->is_valid_node(node) || !routing->is_routing_element(node)) continue;
            const unsigned int gid = routing->get_gid(node);
            if (l_extra_verbose())
                RTM_DBG::msg("%s (%s)", dstr_get_debug_string(m_dygr->get_element_enum(gid)),
                             m_dygr->get_location_user_string(gid).c_str());
            if (!m_drix_util->is_drix(gid)) {
                if (l_extra_verbose()) RTM_DBG::msg("    Not DRIX");
                continue;
            }
            if (m_dygr->get_element_enum(gid) != DEV_ELEMENT_LEIM) continue;
            if (l_extra_verbose()) RTM_DBG::msg("    DRIX; fanouts:");
            for (int f = routing->get_first_child(node, view); f >= 0; f = routing->get_next_sibling(f, view)) {
                DELAY_ENUM cls = LEIM;
                // A child that is no routing element is not asked for a gid and counts as plain
                // LEIM.
                if (routing->is_routing_element(f)) {
                    const unsigned int fg = routing->get_gid(f);
                    const DEV_ELEMENT_ENUM fe = m_dygr->get_element_enum(fg);
                    if (l_extra_verbose())
                        RTM_DBG::msg("        %s (%s)", dstr_get_debug_string(fe),
                                     m_dygr->get_location_user_string(fg).c_str());
                    const DELAY_ENUM entry = l_block_entry_class(fe);
                    if (entry != UNKNOWN) cls = entry;
                }
                m_leim_gid_to_delay_enum_map[gid] = cls;
            }
        }
    }
    if (l_extra_verbose()) RTM_DBG::msg("Done finding LEIM types");
}

// Works on the device's whole routing graph instead of the design's routing, so it can classify
// LEIMs the design does not use. Used by the optional self-check.
void RTM_DELAY_MODEL::populate_all_leim_gid_to_delay_enum_map()
{
    GEN_SCOPED_PROFILE_BIN bin("populate_all_leim_gid_to_delay_enum_map", "RTM");
    if (!m_is_vk || m_early_retiming) return;
    if (l_verbose()) RTM_DBG::msg("Finding ALL VK DRIX LEIM types");
    const DYGR_ROUTE_INFO* route_info = m_die_info->get_route_info();
    const int size = route_info->get_route_graph_size();
    for (int index = 0; index < size; ++index) {
        // The graph's index range may have empty positions; these are skipped.
        if (route_info->get_dygr_route_element(index) == nullptr) continue;
        // A routing gid is the graph index with the top bit set: index 5 becomes 0x80000005. The
        // fanout gids below get the same bit before they are looked up.
        const unsigned int gid = static_cast<unsigned int>(index) | 0x80000000u;
        if (gid == DEV_ILLEGAL_GLOBAL_ID) l_error("gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
        if (!m_drix_util->is_drix(gid) || m_dygr->get_element_enum(gid) != DEV_ELEMENT_LEIM) continue;
        DELAY_ENUM cls = LEIM;
        for (auto it = route_info->begin_fanout_gids(gid); it != route_info->end_fanout_gids(gid); ++it) {
            const unsigned int fanout = static_cast<unsigned int>(*it) | 0x80000000u;
            const DELAY_ENUM entry = l_block_entry_class(m_dygr->get_element_enum(fanout));
            // The first fanout that enters a known block decides the class. With none, or with no
            // fanouts at all, the LEIM stays plain LEIM.
            if (entry != UNKNOWN) {
                cls = entry;
                break;
            }
        }
        // Replaces a class recorded earlier for the same gid from the design's routing.
        m_leim_gid_to_delay_enum_map[gid] = cls;
    }
    if (l_extra_verbose()) RTM_DBG::msg("Done finding ALL LEIM types");
}

void RTM_DELAY_MODEL::check_leim_mapping() const
{
    // The LEIM types in the device's numbering.
    static const char* const s_leim_types[8] = {"LEIME", "LEIMD0", "LEIMC0", "LEIMA",
                                                "LEIMB", "LEIMC1", "LEIMD1", "LEIMF"};
    const DYGR_ROUTE_INFO* route_info = m_die_info->get_route_info();
    // The index encodes type and number: 13 is type 5 and number 1, so the expected port is
    // "LEIMC1_1". The 80 steps cover eight types with numbers 0 to 9.
    for (int i = 0; i < 80; ++i) {
        const std::string leim_type_string = rtm_format("%s_%d", s_leim_types[i % 8], i / 8);
        std::string block_type, direction, port;
        route_info->get_port_info(DEV_ELEMENT_LEIM, i, block_type, direction, port);
        RTM_DBG::msg("Got this for re_index %d: block_type=%s direction=%s port=%s vs %s", i, block_type.c_str(),
                     direction.c_str(), port.c_str(), leim_type_string.c_str());
        // The first mismatch stops the run, after its values were logged.
        if (leim_type_string != port) l_error("leim_type_string == port", __LINE__);
    }
}

// Gathers the delay classes that the device's drix sites and routing can produce, then reports
// each class lacking a name, a tco type or a tsu type in the given maps.
bool RTM_DELAY_MODEL::check_all_valid_gids(const KTL_HASH_LITE<int, int>& tco_map,
                                           const KTL_HASH_LITE<int, int>& tsu_map) const
{
    std::set<int> classes;
    std::set<int> drix_enums, non_drix_enums, leim_enums;

    RTM_DBG::msg("Checking place block gids");
    const DYGR_PLACE_INFO* place_info = m_die_info->get_place_info();
    for (int block = 0; block < place_info->get_num_place_blocks(); ++block) {
        for (const DYGR_PLACE_SITE& site : place_info->get_place_block_sites(block)) {
            if (site.m_gid == DEV_ILLEGAL_GLOBAL_ID) l_error("gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
            // Non-register sites and registers without a drix are left out, as no drix delay is
            // looked up for them.
            if (site.m_is_register_site && m_drix_util->is_drix(site.m_gid))
                classes.insert(gid_to_delay_enum(site.m_gid));
        }
    }

    RTM_DBG::msg("Checking routing gids");
    const DYGR_ROUTE_INFO* route_info = m_die_info->get_route_info();
    const int size = route_info->get_route_graph_size();
    for (int index = 0; index < size; ++index) {
        if (route_info->get_dygr_route_element(index) == nullptr) continue;
        const unsigned int gid = static_cast<unsigned int>(index) | 0x80000000u;
        if (gid == DEV_ILLEGAL_GLOBAL_ID) l_error("gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
        const DEV_ELEMENT_ENUM e = m_dygr->get_element_enum(gid);
        if (!m_drix_util->is_drix(gid)) {
            // The set insertion succeeds once per element kind, which limits the log to one line
            // per kind instead of one per gid.
            if (non_drix_enums.insert(e).second) RTM_DBG::msg("Got NON-DRIX on dev_enum %s", dstr_get_debug_string(e));
            continue;
        }
        if (drix_enums.insert(e).second) RTM_DBG::msg("Got DRIX on dev_enum %s", dstr_get_debug_string(e));
        // This block affects the log alone; the class itself is recorded by the gid_to_delay_enum
        // call after it.
        if (m_is_vk && e == DEV_ELEMENT_LEIM) {
            std::vector<DEV_ELEMENT_ENUM> unlogged;
            bool matched = false;
            for (auto it = route_info->begin_fanout_gids(gid); it != route_info->end_fanout_gids(gid); ++it) {
                const DEV_ELEMENT_ENUM f = m_dygr->get_element_enum(static_cast<unsigned int>(*it) | 0x80000000u);
                if (leim_enums.count(f) != 0) continue;
                if (l_block_entry_class(f) != UNKNOWN) {
                    RTM_DBG::msg("Got 'LEIM' DRIX type %s", dstr_get_debug_string(f));
                    leim_enums.insert(f);
                    matched = true;
                    break;
                }
                if (std::find(unlogged.begin(), unlogged.end(), f) == unlogged.end()) unlogged.push_back(f);
            }
            if (!matched) {
                if (leim_enums.insert(e).second) RTM_DBG::msg("Got 'LEIM' DRIX type %s", dstr_get_debug_string(e));
                for (DEV_ELEMENT_ENUM f : unlogged)
                    if (leim_enums.insert(f).second) RTM_DBG::msg("   Got post LEIM DRIX %s", dstr_get_debug_string(f));
            }
        }
        // On VK this needs the full LEIM map. An element kind with no class stops here with an
        // internal error, so it never reaches the report below.
        classes.insert(gid_to_delay_enum(gid));
    }

    // Gaps are collected rather than stopping at the first, so a single run lists them all.
    bool failed = false;
    for (int cls : classes) {
        // A class without a name skips the other two tests, because their messages print the name.
        if (!m_delay_enum_to_string_map.exists(cls)) {
            RTM_DBG::msg("ERROR: No delay_enum-to-string map for %d", cls);
            failed = true;
            continue;
        }
        const char* name = m_delay_enum_to_string_map.at(cls);
        if (!tco_map.exists(cls)) {
            RTM_DBG::msg("ERROR: No tco delay_enum-to-fdi map for %s", name);
            failed = true;
        }
        if (!tsu_map.exists(cls)) {
            RTM_DBG::msg("ERROR: No tsu delay_enum-to-fdi map for %s", name);
            failed = true;
        }
    }
    RTM_DBG::msg(failed ? "FAILURE" : "SUCCESS");
    return !failed;
}

// ---------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------

std::string RTM_DELAY_MODEL::get_mc_delay_string(const MC_MICRO_DELAYS& d) const
{
    std::string out;
    // Each corner prints as minimum rise/fall, then maximum rise/fall, with four spaces between
    // corners. For a tsu/th row this means th on the left and tsu on the right.
    for (unsigned long c = 0; c < d.size(); ++c) {
        if (c > 0) out += "    ";
        out += rtm_format("%4d/%4d  %4d/%4d", d[c].min_rise, d[c].min_fall, d[c].max_rise, d[c].max_fall);
    }
    return out;
}

void RTM_DELAY_MODEL::dump() const
{
    RTM_DBG::msg("RTM_DELAY_MODEL:");
    std::string names;
    for (const TDB_TIMING_MODEL& m : m_rtm_corner_mgr->get_models()) {
        if (!names.empty()) names += "    ";
        // A 20-character name and a four-space gap match the width of one corner's numbers in
        // get_mc_delay_string, as long as each number fits in four characters.
        names += rtm_format("%20s", m.get_debug_string().c_str());
    }
    RTM_DBG::msg("%25s%s", "", names.c_str());
    // Covers every class value, including those whose rows were never filled and print as zeros.
    for (int e = 0; e < NUM_DELAY_ENUMS; ++e) {
        const char* name = delay_enum_string(static_cast<DELAY_ENUM>(e));
        RTM_DBG::msg("%15s [TH/TSU]: %s", name, get_mc_delay_string(m_tsu_th_table[e]).c_str());
        RTM_DBG::msg("%15s [TCO]:    %s", name, get_mc_delay_string(m_tco_table[e]).c_str());
        RTM_DBG::msg("%15s [N_WIRE]: %s", name, get_mc_delay_string(m_no_drix_wire_table[e]).c_str());
        RTM_DBG::msg("%15s [W_WIRE]: %s", name, get_mc_delay_string(m_drix_wire_table[e]).c_str());
        RTM_DBG::msg("%15s [TCO_D]:  %s", name, get_mc_delay_string(m_tco_delta_table[e]).c_str());
    }
}

// Takes the model list as an argument because the object does not keep the one used in
// construction.
void RTM_DELAY_MODEL::dump_all_cell_delays(const FDI_MODELS& fdi) const
{
    RTM_DBG::msg("All fdi cell delays:");
    for (int t = 0; t < 234; ++t) {
        MC_MICRO_DELAYS d(0);
        // Stops at the shorter of the two corner counts; a corner without a model prints as zeros.
        for (unsigned long c = 0; c < fdi.size() && c < d.size(); ++c)
            d[c] = l_tco_record(fdi[c]->get_cell_delay(t, 0));
        RTM_DBG::msg("%3d: %s", t, get_mc_delay_string(d).c_str());
    }
}
