/*
 * Decides how many registers the retimer may place at an atom input, a routing element or a LUT
 * output. One group of helpers tests an input by its atom's kind and its port number, and two
 * policies, no-routing-element and early-retiming, turn that answer into a count. For placed
 * designs, a table built once in the constructor of RTM_LUTCELL_OTERM_TO_FREE_FF maps LUT outputs
 * to a flip-flop position beside the LUT, and the placed-design policy only looks outputs up in
 * it. The early policy also walks the carry chains in its constructor and remembers the inputs
 * where a chain may take a register. Settings from the configuration steer nearly every answer,
 * and several are read once per process, so changing them later has no effect.
 */
#include "rtm/netlist/rtm_node_capacity.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_lutcell_util.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Input-term settings, read once when the library is loaded.
const bool s_disable_ff_iterms = cfg_is_on("rtm_early_rtm_disable_ff_iterms", false);
const bool s_rtm_no_iterm_on_multi_input_adder = cfg_is_on("rtm_no_iterm_on_multi_input_adder", false);
const bool s_rtm_d_input_is_drix = cfg_is_on("rtm_d_input_is_drix", false);
const bool s_rtm_clock_enable_is_drix = cfg_is_on("rtm_clock_enable_is_drix", true);
// While this is on, the placement of the driving atom decides for a D input and
// s_rtm_d_input_is_drix is not consulted.
const bool s_rtm_d_input_might_be_drix = cfg_is_on("rtm_d_input_might_be_drix", true);
const bool s_rtm_ram_input_is_drix = cfg_is_on("rtm_ram_input_is_drix", false);
const bool s_rtm_lutram_input_is_drix = cfg_is_on("rtm_lutram_input_is_drix", false);

constexpr unsigned int l_no_gid = DEV_ILLEGAL_GLOBAL_ID;

// Port types of this file (the host's numbers).
constexpr int l_iport_carry_in = 2;
constexpr int l_iport_carry_in_b = 3;
constexpr int l_iport_carry_in_c = 273;
constexpr int l_iport_d = 20;
constexpr int l_iport_ena = 8;
constexpr int l_iport_sclr = 30;
constexpr int l_iport_sclr1 = 31;
// Output ports have a numbering of their own: 8 is l_oport_lut_a here but l_iport_ena above, so a
// port number means something only together with its direction.
constexpr int l_oport_carry_out = 0;
constexpr int l_oport_reg_out = 10;
constexpr int l_oport_lut_a = 8;
constexpr int l_oport_lut_b = 9;

// Both ends belong to the range, so l_in(t, 12, 19) accepts 12 and 19.
bool l_in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The answer of an unrecognised port type: a developer assertion, after
// which the test fails.
bool l_unrecognized(const char* kind, int port_type)
{
    const std::string name = dsym_enum_to_string<DB_INPUT_PORT_TYPE>(port_type, 1);
    RTM_DEV_ASSERT(false, "Unrecognized %s port_type %d: %s", kind, port_type, name.c_str());
    return false;
}

const DYGR_DIE_INFO* l_current_die_info()
{
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    // The device is checked before it is used. A device without a die gives a null die_info, which
    // the second check catches, so callers do not test the result again.
    MSG_CHECK_IN(dev_device != 0, "RTM", __FILE__);
    const DEV_DIE_INFO* dev_die = dev_device->get_die_info();
    const DYGR_DIE_INFO* die_info = dev_die == nullptr ? nullptr : dev_die->get_dygr_die_info();
    MSG_CHECK_IN(die_info != NULL, "RTM", __FILE__);
    return die_info;
}

// The location of a placement gid; all components 0 when the die names none.
DEV_LOCATION l_location(const DYGR_DIE_INFO* die_info, int location_index)
{
    DEV_LOCATION loc;
    die_info->get_location(static_cast<unsigned int>(location_index), loc);
    return loc;
}

// An atom without a placement carries the illegal gid as its location index. Callers test this
// before they turn the index into a location or a place element.
bool l_has_location(const CDB_ATOM_NODE* atom)
{
    return static_cast<unsigned int>(atom->get_location_index()) != l_no_gid;
}

// ---------------------------------------------------------------------------
// Input-term tests
// ---------------------------------------------------------------------------

bool l_is_mac_iterm_drix(const CDB_ATOM_ITERM* iterm)
{
    // The ports fall into three sets: those that can hold a register, those known not to, and the
    // rest, which also answer false but raise an assertion. For example 410 lies in 408 to 415 and
    // gives true, 244 gives false silently, and 3046 ends in l_unrecognized. A new port type must
    // therefore be put in one of the first two lists.
    const int t = iterm->get_port_type();
    if (t == 8 || t == 30 || l_in(t, 408, 415) || t == 3043 || t == 3045 || l_in(t, 3047, 3048) ||
        l_in(t, 3196, 3198) || t == 3364 || l_in(t, 3604, 3605) || l_in(t, 3669, 3670))
        return true;
    if (t == 6 || t == 7 || t == 244 || t == 543) return false;
    return l_unrecognized("mac", t);
}

bool l_is_fp_mac_iterm_drix(const CDB_ATOM_ITERM* iterm)
{
    // The list is close to the one for plain MACs but not interchangeable with it: 412 is accepted
    // there, while here the range stops at 411 and 412 is reported as unrecognized.
    const int t = iterm->get_port_type();
    if (t == 8 || t == 30 || l_in(t, 408, 411) || t == 3043 || t == 3197 || t == 3364 || l_in(t, 3604, 3605) ||
        l_in(t, 3661, 3668))
        return true;
    if (t == 6 || t == 7 || t == 543 || l_in(t, 3607, 3610)) return false;
    return l_unrecognized("fp_mac", t);
}

bool l_is_ram_iterm_drix(const CDB_ATOM_ITERM* iterm)
{
    const int t = iterm->get_port_type();
    // Being in this list is not enough, since the answer for all of these ports is one setting
    // that is off by default. The ports in the list below give false whatever the setting.
    if (t == 30 || l_in(t, 41, 44) || t == 83 || l_in(t, 90, 91) || l_in(t, 94, 95) || l_in(t, 102, 103) || t == 106 ||
        l_in(t, 109, 110) || l_in(t, 173, 174) || l_in(t, 3650, 3655))
        return s_rtm_ram_input_is_drix;
    if (t == 6 || l_in(t, 35, 36) || l_in(t, 39, 40) || t == 45) return false;
    return l_unrecognized("ram", t);
}

bool l_is_lutram_iterm_drix(const CDB_ATOM_ITERM* iterm)
{
    const int t = iterm->get_port_type();
    // LUT RAMs have their own setting and a shorter list than RAM blocks: port 44 is known there
    // but unrecognized here.
    if (l_in(t, 41, 43) || t == 83 || l_in(t, 109, 110) || t == 173) return s_rtm_lutram_input_is_drix;
    if (l_in(t, 35, 36) || l_in(t, 52, 53) || t == 6) return false;
    return l_unrecognized("lutram", t);
}

// Carry inputs may hold a register only in the first and the last group of
// six positions of a block.
bool l_lutcell_position_allows_drix(const CDB_ATOM_NODE* atom)
{
    const DYGR_DIE_INFO* die_info = l_current_die_info();
    // An unplaced atom has no position to object to, so the answer stays permissive until
    // placement.
    if (!l_has_location(atom)) return true;
    // Integer division gives the group: position 32 is in group 5 and is allowed, position 12 is
    // in group 2 and is refused.
    const int group = l_location(die_info, atom->get_location_index()).get_component(15) / 6;
    return group == 0 || group == 5;
}

bool l_is_lutcell_comb_iterm_drix(const CDB_ATOM_ITERM* iterm)
{
    const int t = iterm->get_port_type();
    if (l_in(t, 12, 19)) return true;
    // Only the carry inputs depend on where the cell is placed; the ports 12 to 19 above are
    // accepted at every position.
    if (t == l_iport_carry_in || t == l_iport_carry_in_b || t == l_iport_carry_in_c)
        return l_lutcell_position_allows_drix(iterm->get_my_node());
    return l_unrecognized("lutcell", t);
}

// The D input of a flip-flop that directly follows its driving LUT in the
// same block cannot hold a register.
bool l_d_input_is_drix(const CDB_ATOM_ITERM* iterm, bool d_always)
{
    // Callers that pass d_always skip the placement test and both D settings.
    if (d_always) return true;
    if (!s_rtm_d_input_might_be_drix) return s_rtm_d_input_is_drix;
    const DYGR_DIE_INFO* die_info = l_current_die_info();
    const CDB_ATOM_OTERM* source = iterm->get_source();
    const CDB_ATOM_NODE* driver = source == nullptr ? nullptr : source->get_my_node();
    // Without a driving atom there is no LUT next to the flip-flop, so nothing rules the input
    // out.
    if (driver == nullptr) return true;
    const CDB_ATOM_NODE* ff = iterm->get_my_node();
    // When either atom is unplaced the distance is unknown, and a LUT driver is taken to be the
    // direct neighbour, which refuses the input.
    if (!l_has_location(ff) || !l_has_location(driver)) return !driver->is_lutcell_comb();
    if (!driver->is_lutcell_comb()) return true;
    const DEV_LOCATION ff_loc = l_location(die_info, ff->get_location_index());
    const DEV_LOCATION lut_loc = l_location(die_info, driver->get_location_index());
    // Component 15 is a position within one block, so the two positions can be compared only when
    // components 13 and 14 agree.
    if (ff_loc.get_component(13) != lut_loc.get_component(13) || ff_loc.get_component(14) != lut_loc.get_component(14))
        return true;
    // A LUT has its flip-flops one and two positions after it. With the LUT at 3, a flip-flop at 4
    // or 5 is refused, while one at 7 (distance 4) or at 2 (distance -1) is accepted.
    const int distance = ff_loc.get_component(15) - lut_loc.get_component(15);
    return !(distance == 1 || distance == 2);
}

bool l_is_ff_iterm_drix(const CDB_ATOM_ITERM* iterm, bool d_always)
{
    // This test comes before the look at the port, so a marked register gives false for all its
    // inputs, also when d_always is set.
    if (CUT_ATOM_UTIL::is_drix_marked_reg(iterm->get_my_node())) return false;
    const int t = iterm->get_port_type();
    if (t == 30 || t == 32 || t == 33) return true;
    if (t == l_iport_ena) return s_rtm_clock_enable_is_drix;
    if (t == l_iport_d) return l_d_input_is_drix(iterm, d_always);
    if (t == 1 || t == 6 || t == 7) return false;
    return l_unrecognized("ff", t);
}

// The dispatch by the kind of the term's atom, first match.
bool l_is_iterm_drix(const CDB_ATOM_ITERM* iterm, bool d_always)
{
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    // An unknown port on one of these kinds raises an assertion, but an atom of another kind just
    // gives false at the end. d_always matters only for flip-flops.
    if (atom->is_lutcell_comb()) return l_is_lutcell_comb_iterm_drix(iterm);
    if (rtm_atom_is_lab_ff(atom)) return l_is_ff_iterm_drix(iterm, d_always);
    if (atom->is_mac()) return l_is_mac_iterm_drix(iterm);
    if (atom->is_fp_mac()) return l_is_fp_mac_iterm_drix(iterm);
    if (atom->is_ram()) return l_is_ram_iterm_drix(iterm);
    if (atom->is_lutram()) return l_is_lutram_iterm_drix(iterm);
    return false;
}

// ---------------------------------------------------------------------------
// Free flip-flops
// ---------------------------------------------------------------------------

// Device port names of LUT outputs.
enum LEOUT
{
    LEOUT_NONE = 0,
    LEOUT_B0_0,
    LEOUT_B0_1,
    LEOUT_B1_0,
    LEOUT_B1_1,
};

// Exact match only; a null or different name gives LEOUT_NONE, and each caller decides whether
// that is an error or a name to skip.
LEOUT l_leout(KSYM name)
{
    const char* text = name.get_text();
    if (text == nullptr) return LEOUT_NONE;
    if (std::strcmp(text, "b0leout[0]") == 0) return LEOUT_B0_0;
    if (std::strcmp(text, "b0leout[1]") == 0) return LEOUT_B0_1;
    if (std::strcmp(text, "b1leout[0]") == 0) return LEOUT_B1_0;
    if (std::strcmp(text, "b1leout[1]") == 0) return LEOUT_B1_1;
    return LEOUT_NONE;
}

// Replaces a null text, so that strcmp and the %s of the messages get a valid pointer.
const char* l_text(KSYM name) { return name.get_text() == nullptr ? "" : name.get_text(); }

bool l_verbose() { return CFG::RTM_USE_FREE_FF_AFTER_LUT_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

// The setting is read at the first call and kept for the rest of the process, as is the one below.
bool l_override_6lut()
{
    static const bool s_value = cfg_is_on("rtm_override_6lut", false);
    return s_value;
}

bool l_freeff_6lut()
{
    static const bool s_value = cfg_is_on("rtm_freeff_6lut", false);
    return s_value;
}

// Family 28: the outputs of a LUT feed the flip-flops of its group of six
// (LUT, FF, FF, LUT, FF, FF); the output's device port says which one.
int l_family_28_position(const CDB_ATOM_NODE* lut, const CDB_ATOM_OTERM* oterm, int idx,
                         const DYGR_PLACE_INFO* place_info, const A2C_INTERFACE* a2c)
{
    // Rounds the index down to the start of its group: index 14 gives 12, and the group covers 12
    // to 17.
    const int group = 6 * (idx / 6);
    // A sink placed in the same group already uses the flip-flops there.
    for (const CDB_ATOM_ITERM* sink : cdb_fanout_flatten(oterm)) {
        const CDB_ATOM_NODE* atom = sink->get_my_node();
        if (atom == nullptr || !l_has_location(atom)) continue;
        const DYGR_PLACE_ELEMENT pe =
            place_info->get_place_element(static_cast<unsigned int>(atom->get_location_index()));
        if (pe.m_element != DEV_ELEMENT_INVALID && 6 * (pe.m_index / 6) == group) return -1;
    }
    // -1 means that no LUT output name has been seen yet. A second recognized name, even the same
    // one again, makes the choice ambiguous and drops the LUT. For index 14 and the name
    // b1leout[0] the result is 12 + 4 = 16.
    int offset = -1;
    for (KSYM name : a2c->get_atom_mapping(oterm)) {
        int this_offset = -1;
        switch (l_leout(name)) {
            case LEOUT_B0_0:
                this_offset = 1;
                break;
            case LEOUT_B0_1:
                this_offset = 2;
                break;
            case LEOUT_B1_0:
                this_offset = 4;
                break;
            case LEOUT_B1_1:
                this_offset = 5;
                break;
            // This continues the loop over the names, not just the switch, so a foreign name
            // neither sets an offset nor counts as a second mapping.
            case LEOUT_NONE:
                continue;
        }
        RTM_DBG::msg("%s => %s", lut->get_string_hpath().c_str(), l_text(name));
        if (offset != -1) {
            RTM_DBG::msg("    multiple mappings; ignoring lutcell");
            return -1;
        }
        offset = this_offset;
    }
    return offset == -1 ? -1 : group + offset;
}

// Family 48: narrow LUTs feed the flip-flop after them; six-input LUTs use
// the second half of the group (only with "rtm_freeff_6lut").
int l_family_48_position(const CDB_ATOM_NODE* lut, const CDB_ATOM_OTERM* oterm, const DYGR_PLACE_ELEMENT& lut_pe,
                         const RTM_LUTCELL_OTERM_TO_FREE_FF::LOCATION_MAP& ff_locations,
                         const DYGR_PLACE_INFO* place_info, A2C_INTERFACE* a2c)
{
    const int idx = lut_pe.m_index;
    // True for the first LUT of a group of six (index 0, 6, 12), false for the second one (3, 9,
    // 15).
    const bool first6 = idx % 6 == 0;
    const KSYM lut_mode_key = KSYM::use(4, "LUT_MODE");
    const char* lut_mode = a2c->get_atom_metadata(lut, lut_mode_key).get_text();
    // wide is what the stored mode claims, while uses6 below is what the connections show. The two
    // can disagree, and the override further down acts on exactly that case.
    bool wide = lut_mode != nullptr && (std::strcmp(lut_mode, "LUT6") == 0 || std::strcmp(lut_mode, "LUT7") == 0 ||
                                        std::strcmp(lut_mode, "LUT8") == 0);

    bool uses6 = rtm_is_connected(lut, static_cast<DB_INPUT_PORT_TYPE>(17)) ||
                 rtm_is_connected(lut, static_cast<DB_INPUT_PORT_TYPE>(18)) ||
                 rtm_is_connected(lut, static_cast<DB_INPUT_PORT_TYPE>(19));
    // The ports may not reveal the use of a six-input LUT, so the device pins the inputs are
    // mapped to are searched as well. The inner break leaves only the loop over names, which is
    // why uses6 is tested again at the head of this loop.
    for (const auto& iterm : lut->iterms()) {
        if (uses6) break;
        if (iterm == nullptr) continue;
        for (KSYM name : a2c->get_atom_mapping(iterm.get())) {
            if (l_verbose())
                RTM_DBG::msg("Got ksym %s for iterm %s:%s", l_text(name), lut->get_string_hpath().c_str(),
                             iterm->get_port_name().c_str());
            if (std::strcmp(l_text(name), "leimc1") == 0 || std::strcmp(l_text(name), "leimd1") == 0) {
                if (l_verbose()) RTM_DBG::msg("Found 6-lut input");
                uses6 = true;
                break;
            }
        }
    }

    const std::vector<KSYM> mapping = a2c->get_atom_mapping(oterm);
    // Without a mapping the output is assumed to lie in the LUT's own half. The first recognized
    // name may change that; found_entry then makes sure that all later names agree on the same
    // half.
    bool is_output_top = first6;
    bool found_entry = false;
    for (KSYM name : mapping) {
        const LEOUT leout = l_leout(name);
        if (leout == LEOUT_B0_0 || leout == LEOUT_B0_1) {
            MSG_CHECK_IN(!found_entry || (is_output_top == true), "RTM", __FILE__);
            is_output_top = true;
            found_entry = true;
        } else if (leout == LEOUT_B1_0 || leout == LEOUT_B1_1) {
            MSG_CHECK_IN(!found_entry || (is_output_top == false), "RTM", __FILE__);
            is_output_top = false;
            found_entry = true;
        } else {
            RTM_DEV_ASSERT(false, "Unknown ksym %s for %s", l_text(name), lut->get_string_hpath().c_str());
        }
    }

    // A LUT marked wide that uses no wide input, and whose output stays in its own half, can be
    // treated as a narrow one. This is done only if the flip-flop of the wide form is not in the
    // netlist.
    if (l_override_6lut() && wide && !uses6 && is_output_top == first6) {
        // The same position the wide path below would return: index 12 gives 12 + 1 + 3 = 16, and
        // index 15 gives 15 + 1 = 16, so both LUTs of a group look at one flip-flop.
        const unsigned int lut6_ff_gid =
            place_info->get_place_element_gid(DEV_ELEMENT_LAB_DRIX, lut_pe.m_x, lut_pe.m_y, idx + 1 + (first6 ? 3 : 0));
        MSG_CHECK_IN(lut6_ff_gid != DEV_ILLEGAL_GLOBAL_ID, "RTM", __FILE__);
        if (!ff_locations.exists(lut6_ff_gid)) {
            if (l_verbose()) RTM_DBG::msg("Override 6-lut LUT_MODE setting of %s", lut->get_string_hpath().c_str());
            // This changes data held by the A2C interface, not just a local copy. It happens
            // before the caller's check of the neighbouring flip-flop, so the mode stays deleted
            // even if that check then rejects the position.
            a2c->delete_atom_metadata(lut, lut_mode_key);
            wide = false;
        } else if (l_verbose()) {
            RTM_DBG::msg("Not override 6-lut LUT_MODE setting of %s since 6lut reg in use",
                         lut->get_string_hpath().c_str());
        }
    }

    const int port_type = oterm->get_port_type();
    if (wide || uses6) {
        // A wide LUT needs the setting and a known mapping, since only the mapping shows that the
        // output leaves in the second half.
        if (!l_freeff_6lut() || mapping.empty()) return -1;
        // One b0leout name anywhere in the mapping rules the LUT out, because the flip-flop chosen
        // below belongs to the second half.
        for (KSYM name : mapping) {
            const LEOUT leout = l_leout(name);
            if (leout == LEOUT_B0_0 || leout == LEOUT_B0_1) return -1;
        }
        const LEOUT first = l_leout(mapping.front());
        if (first != LEOUT_B1_0 && first != LEOUT_B1_1) {
            RTM_DEV_ASSERT(false, "Unknown ksym %s for %s", l_text(mapping.front()), lut->get_string_hpath().c_str());
            return -1;
        }
        if (port_type != l_oport_lut_b)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unexpected port type %d", port_type);
        return idx + 1 + (first6 ? 3 : 0);
    }
    // A narrow LUT has one flip-flop per output: at index 6, port l_oport_lut_a gives 7 and
    // l_oport_lut_b gives 8.
    return port_type == l_oport_lut_a ? idx + 1 : idx + 2;
}

}  // namespace

// Builds the whole table in two passes. The flip-flops must all be recorded first, because the
// second pass looks up neighbours of a LUT that may come later in the node list. With the setting
// off, the table stays empty and every query answers that there is none.
RTM_LUTCELL_OTERM_TO_FREE_FF::RTM_LUTCELL_OTERM_TO_FREE_FF(const CDB_ATOM_NETLIST* atom_netlist,
                                                           const DYGR_DIE_INFO* die_info)
{
    if (!CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value()) return;
    RTM_DBG::msg("Using free BLE FFs after LUTs");
    const int family = die_info->get_device()->get_basic_info()->get_family_enum();
    m_is_family_28 = family == 28;
    m_is_ht = family == 48;

    LOCATION_MAP ff_locations;
    const std::vector<CDB_ATOM_NODE*> atoms = atom_netlist->nodes();
    // Unplaced flip-flops all share the illegal gid as key. That does no harm to the lookups,
    // since both check that their gid is legal first.
    for (const CDB_ATOM_NODE* atom : atoms)
        if (rtm_atom_is_lab_ff(atom)) ff_locations[static_cast<unsigned int>(atom->get_location_index())] = atom;

    const DYGR_PLACE_INFO* place_info = die_info->get_place_info();
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    AMM_ATOM_MOD_MANAGER* amm = CUT_UTIL::get_atom_mod_manager();
    for (const CDB_ATOM_NODE* atom : atoms) {
        if (!atom->is_lutcell_comb()) continue;
        for (const auto& oterm : atom->oterms()) {
            if (oterm == nullptr) continue;
            const int type = oterm->get_port_type();
            if (type != l_oport_lut_a && type != l_oport_lut_b) continue;
            const unsigned int gid =
                determine_free_ff_connected_to_oterm(oterm.get(), ff_locations, place_info, a2c, amm);
            // Only outputs with a result are stored, so a missing entry means no usable flip-flop.
            if (gid != l_no_gid) m_oterm_to_free_ff[oterm.get()] = gid;
        }
    }
}

// Valid for any output pointer, including one of an atom that is not a LUT: what is not in the
// table gives the illegal gid.
unsigned int RTM_LUTCELL_OTERM_TO_FREE_FF::get_free_ff_gid_connected_to_oterm(const CDB_ATOM_OTERM* oterm) const
{
    if (m_oterm_to_free_ff.empty()) return l_no_gid;
    auto it = m_oterm_to_free_ff.find(oterm);
    return it == m_oterm_to_free_ff.end() ? l_no_gid : (*it).second;
}

// Looks only at the kind of the atom and the port, not at the placement. True therefore means that
// the output is worth asking about, not that a flip-flop was found for it.
bool RTM_LUTCELL_OTERM_TO_FREE_FF::is_candidate_free_ff_after_lut_slot(const CDB_ATOM_NODE* atom,
                                                                       const CDB_ATOM_OTERM* oterm)
{
    return atom != nullptr && atom->is_lutcell_comb() && oterm != nullptr &&
           (oterm->get_port_type() == l_oport_lut_a || oterm->get_port_type() == l_oport_lut_b);
}

// Works by elimination: the LUT must not be claimed elsewhere, the family's rule must give a
// position, and the flip-flop paired with that position must not use certain control inputs. The
// LUT has to be placed, since the result lies at the same x and y.
unsigned int RTM_LUTCELL_OTERM_TO_FREE_FF::determine_free_ff_connected_to_oterm(const CDB_ATOM_OTERM* oterm,
                                                                                const LOCATION_MAP& ff_locations,
                                                                                const DYGR_PLACE_INFO* place_info,
                                                                                A2C_INTERFACE* a2c,
                                                                                AMM_ATOM_MOD_MANAGER* amm) const
{
    const int port_type = oterm->get_port_type();
    if (port_type != l_oport_lut_a && port_type != l_oport_lut_b) return l_no_gid;
    const CDB_ATOM_NODE* lut = oterm->get_my_node();
    const unsigned int lutcell_gid = static_cast<unsigned int>(lut->get_location_index());
    MSG_CHECK_IN(lutcell_gid != DEV_ILLEGAL_GLOBAL_ID, "RTM", __FILE__);
    const DYGR_PLACE_ELEMENT lut_pe = place_info->get_place_element(lutcell_gid);

    // LUTs the router's routing-fabric registers claim (flag bits 25 to 28).
    if (amm != nullptr) {
        // The mode belongs to the shared manager, so it is saved and put back around the query;
        // otherwise other users of the manager would go on in mode 1.
        const int mode = amm->get_mode();
        amm->set_mode(1);
        const unsigned long long flags = amm->get_atom_modification_flags(lut, AMM_MOD_KIND_RETIME, "DRIX");
        amm->set_mode(mode);
        // The mask is 0x1E000000, and one set bit of the four is enough to exclude the LUT.
        if ((flags & (0xFull << 25)) != 0) return l_no_gid;
    }
    if (rtm_is_pr_created_atom(lut)) return l_no_gid;

    int p;
    if (m_is_family_28) {
        p = l_family_28_position(lut, oterm, lut_pe.m_index, place_info, a2c);
    } else {
        // Only the two families set in the constructor have a position rule, so this check stops a
        // third one from being handled by the rule for family 48.
        MSG_CHECK_IN(m_is_ht, "RTM", __FILE__);
        p = l_family_48_position(lut, oterm, lut_pe, ff_locations, place_info, a2c);
    }
    if (p < 0) return l_no_gid;

    // The flip-flop sharing the free one's control signals must not use a
    // clock enable or a synchronous clear.
    const int adj = p % 3 == 1 ? p + 1 : p - 1;
    // The flip-flops of a group sit at offsets 1, 2, 4 and 5 and are paired as 1 with 2 and 4 with
    // 5. For p = 16 the remainder by 3 is 1 and adj is 17; for p = 17 it is 2 and adj is 16. adj
    // thus does not fall on a LUT position.
    const unsigned int adj_ff_gid =
        place_info->get_place_element_gid(DEV_ELEMENT_LAB_DRIX, lut_pe.m_x, lut_pe.m_y, adj);
    MSG_CHECK_IN(adj_ff_gid != DEV_ILLEGAL_GLOBAL_ID, "RTM", __FILE__);
    auto adj_it = ff_locations.find(adj_ff_gid);
    // No entry means that the neighbour is not used and sets no limits.
    if (adj_it != ff_locations.end()) {
        const CDB_ATOM_NODE* adj_atom = (*adj_it).second;
        MSG_CHECK_IN(adj_atom != nullptr, "RTM", __FILE__);
        for (const auto& iterm : adj_atom->iterms()) {
            if (iterm == nullptr) continue;
            const int t = iterm->get_port_type();
            // Having such an input term is enough to reject the position; whether it is connected
            // is not examined.
            if (t == l_iport_sclr || t == l_iport_sclr1 || t == l_iport_ena) return l_no_gid;
        }
    }
    const unsigned int ff_gid = place_info->get_place_element_gid(DEV_ELEMENT_LAB_DRIX, lut_pe.m_x, lut_pe.m_y, p);
    MSG_CHECK_IN(ff_gid != DEV_ILLEGAL_GLOBAL_ID, "RTM", __FILE__);
    return ff_gid;
}

// ---------------------------------------------------------------------------
// Factory and placed-design policy
// ---------------------------------------------------------------------------

std::unique_ptr<RTM_NODE_CAPACITY> RTM_NODE_CAPACITY::create(bool early, const RTM_DYGR* dygr,
                                                             const RTM_LUTCELL_OTERM_TO_FREE_FF* free_ffs,
                                                             const CDB_ATOM_NETLIST* atom_netlist)
{
    // The early policy uses only the netlist, the other one only dygr and free_ffs, so the
    // arguments for the policy not chosen are ignored.
    if (early) return std::make_unique<RTM_NODE_CAPACITY_EARLY_RTM>(atom_netlist);
    return std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(dygr, free_ffs);
}

RTM_NODE_CAPACITY_TORVEX10::RTM_NODE_CAPACITY_TORVEX10(const RTM_DYGR* dygr,
                                                       const RTM_LUTCELL_OTERM_TO_FREE_FF* free_ffs)
    : m_base_num_reg_per_node(static_cast<unsigned int>(CFG::RTM_BASE_NUM_REG_PER_NODE.m_value)),
      m_non_drix_base_num_reg_per_node(static_cast<unsigned int>(CFG::RTM_NON_DRIX_BASE_NUM_REG_PER_NODE.m_value)),
      m_dygr(dygr),
      m_lutcell_oterm_to_free_ff(free_ffs)
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // With a dygr the routing elements are judged by it. Without one the current device has to
    // supply the die, and the assertion fires if there is none.
    if (m_dygr == nullptr) {
        const DEV_DIE_INFO* die = device == nullptr ? nullptr : device->get_die_info();
        m_dygr_die_info = die == nullptr ? nullptr : die->get_dygr_die_info();
        RTM_ASSERT(m_dygr_die_info != nullptr);
    }
    m_drix_util = std::make_unique<DRIX::UTIL>(device);
}

unsigned int RTM_NODE_CAPACITY_TORVEX10::get_re_register_capacity(unsigned int gid) const
{
    // The DRIX utility is the fallback for when no dygr was given.
    const bool is_drix = m_dygr != nullptr ? m_dygr->is_drix_gid(gid) : m_drix_util->is_drix(gid);
    return is_drix ? m_base_num_reg_per_node : 0;
}

unsigned int RTM_NODE_CAPACITY_TORVEX10::get_lutcell_oterm_register_capacity(const CDB_ATOM_OTERM* oterm) const
{
    // The setting is tested before the table, so a null table is allowed as long as the setting is
    // off. Once it is on, the table must exist.
    if (!CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value() || oterm == nullptr) return 0;
    RTM_ASSERT(m_lutcell_oterm_to_free_ff);
    return m_lutcell_oterm_to_free_ff->get_free_ff_gid_connected_to_oterm(oterm) != l_no_gid
               ? m_non_drix_base_num_reg_per_node
               : 0;
}

// ---------------------------------------------------------------------------
// No-routing-element policy
// ---------------------------------------------------------------------------

unsigned int RTM_NODE_CAPACITY_NO_RES::get_iterm_register_capacity(const CDB_ATOM_ITERM* iterm) const
{
    MSG_CHECK_IN(iterm != NULL, "RTM", __FILE__);
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (atom == nullptr) return 0;
    // The special mode needs both the member flag and the setting. It makes D inputs count without
    // the placement test, except on marked registers, which l_is_ff_iterm_drix turns down first.
    const bool special = m_is_racad && CFG::RTM_DUAL_GRAPH_SPECIAL_RACAD_MODE.m_value;
    if (l_is_iterm_drix(iterm, special)) return 1;
    // An output buffer is not one of the kinds l_is_iterm_drix knows, so it would get 0; the
    // special mode grants it one register.
    return special && atom->is_io_obuf() ? 1 : 0;
}

// This policy counts on terms only, so asking it about a routing element is reported as an
// internal error.
unsigned int RTM_NODE_CAPACITY_NO_RES::get_re_register_capacity(unsigned int) const
{
    MSG_INTERNAL_ERROR::report("Shouldn't call this method!", "RTM", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------
// Early-retiming policy
// ---------------------------------------------------------------------------

namespace {

// "rtm_early_rtm_base_capacity" and "rtm_early_dsp_ram_capacity", read once
// per process; the second defaults to the run's base count.
int l_early_base_capacity()
{
    static const int s_value = cfg_get_int_value("rtm_early_rtm_base_capacity", 10);
    return s_value;
}

int l_early_dsp_ram_capacity(int dflt)
{
    // The setting counts only if it is present and gives a value other than INT_MIN, the marker
    // for no number. The default is passed on each call and is not cached with the setting.
    static const bool s_is_set = !cfg_get_value("rtm_early_dsp_ram_capacity").empty();
    static const int s_value = cfg_get_int_value("rtm_early_dsp_ram_capacity", INT_MIN);
    return s_is_set && s_value != INT_MIN ? s_value : dflt;
}

// A negative setting means no registers. A plain cast would turn -1 into 4294967295.
unsigned int l_unsigned(int v) { return v < 0 ? 0u : static_cast<unsigned int>(v); }

// Null if the input has no source or the source has no atom; callers must test for it.
const CDB_ATOM_NODE* l_driver_atom(const CDB_ATOM_ITERM* iterm)
{
    const CDB_ATOM_OTERM* source = iterm->get_source();
    return source == nullptr ? nullptr : source->get_my_node();
}

}  // namespace

RTM_NODE_CAPACITY_EARLY_RTM::RTM_NODE_CAPACITY_EARLY_RTM(const CDB_ATOM_NETLIST* atom_netlist)
{
    const bool post_placement = CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value;
    // After placement an input holds at most one register, while routing elements keep the
    // configured count. With both settings left at their defaults that gives 1 for inputs, 10 for
    // routing elements and 1 for DSP and RAM inputs.
    m_base_num_reg_per_node = post_placement ? 1u : l_unsigned(l_early_base_capacity());
    m_re_num_reg_per_node = l_unsigned(l_early_base_capacity());
    // Must follow the base count, which is its default.
    m_dsp_ram_num_reg_per_node = l_unsigned(l_early_dsp_ram_capacity(static_cast<int>(m_base_num_reg_per_node)));
    RTM_DBG::msg("Setting EARLY RTM DRIX reg-per-node to %d", static_cast<int>(m_base_num_reg_per_node));
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device == nullptr ? nullptr : device->get_die_info();
    m_dygr_die_info = die == nullptr ? nullptr : die->get_dygr_die_info();
    m_is_pre_placement = !post_placement;
    m_is_post_placement = post_placement;
    // The set is filled in both phases, although l_carry_capacity reads it only before placement.
    store_viable_drix_slots_in_carry_chain(atom_netlist);
}

// Missing driver, placement or die information counts as not adjacent, so a register is granted
// only where adjacency is proved.
bool RTM_NODE_CAPACITY_EARLY_RTM::l_driver_is_vertically_adjacent(const CDB_ATOM_ITERM* iterm) const
{
    const CDB_ATOM_NODE* driver = l_driver_atom(iterm);
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (driver == nullptr || !l_has_location(atom) || !l_has_location(driver) || m_dygr_die_info == nullptr)
        return false;
    const DYGR_PLACE_INFO* place_info = m_dygr_die_info->get_place_info();
    const DYGR_PLACE_ELEMENT a = place_info->get_place_element(static_cast<unsigned int>(atom->get_location_index()));
    const DYGR_PLACE_ELEMENT d = place_info->get_place_element(static_cast<unsigned int>(driver->get_location_index()));
    // Same column and exactly one row apart in either direction: rows 7 and 8 qualify, rows 7 and
    // 7 or 7 and 9 do not.
    return a.m_x == d.m_x && (a.m_y - d.m_y == 1 || d.m_y - a.m_y == 1);
}

// Each phase has its own setting and its own proof: membership in the set from the chain walk
// before placement, the real positions after it. The result is at most 1, whatever the base count,
// and the other two carry inputs get 0 in both phases.
unsigned int RTM_NODE_CAPACITY_EARLY_RTM::l_carry_capacity(const CDB_ATOM_ITERM* iterm) const
{
    const int t = iterm->get_port_type();
    if (m_is_pre_placement && CFG::RTM_EARLY_RTM_ALLOW_CARRY_CHAIN_DRIX_POST_PLAN.m_value)
        return t == l_iport_carry_in && m_viable_carry_chain_iterms.exists(iterm) ? 1 : 0;
    if (m_is_post_placement && CFG::RTM_EARLY_RTM_ALLOW_CARRY_CHAIN_DRIX_POST_PLACE.m_value && t == l_iport_carry_in)
        return l_driver_is_vertically_adjacent(iterm) ? 1 : 0;
    return 0;
}

bool RTM_NODE_CAPACITY_EARLY_RTM::l_is_dedicated_or_shared(const CDB_ATOM_ITERM* iterm) const
{
    const RTM_EARLY_RETIME* er_data = RTM_EARLY_RETIME::m_singleton;
    // The early-retiming data has to exist before this is called. The driver must not be null
    // either, which both callers check beforehand.
    RTM_ASSERT(er_data != nullptr);
    const CDB_ATOM_NODE* driver = l_driver_atom(iterm);
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (l_has_location(atom) && l_has_location(driver) && m_dygr_die_info != nullptr) {
        const DYGR_PLACE_INFO* place_info = m_dygr_die_info->get_place_info();
        const DYGR_PLACE_ELEMENT a =
            place_info->get_place_element(static_cast<unsigned int>(atom->get_location_index()));
        const DYGR_PLACE_ELEMENT d =
            place_info->get_place_element(static_cast<unsigned int>(driver->get_location_index()));
        // A dedicated input counts only while driver and sink share one x and y; a shared one
        // counts wherever they are placed.
        if (a.m_x == d.m_x && a.m_y == d.m_y && er_data->is_iterm_dedicated(iterm)) return true;
    }
    return er_data->is_iterm_shared(iterm);
}

unsigned int RTM_NODE_CAPACITY_EARLY_RTM::get_iterm_register_capacity(const CDB_ATOM_ITERM* iterm) const
{
    MSG_CHECK_IN(iterm != NULL, "RTM", __FILE__);
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (atom == nullptr) return 0;
    const int t = iterm->get_port_type();
    // Carry inputs leave here, before the general rules, so the position test in
    // l_is_lutcell_comb_iterm_drix does not apply to them in this policy.
    if (atom->is_lutcell_comb() && (t == l_iport_carry_in || t == l_iport_carry_in_b || t == l_iport_carry_in_c))
        return l_carry_capacity(iterm);
    if (s_rtm_no_iterm_on_multi_input_adder && CUT_LUTCELL_UTIL::atom_is_arithmetic_mode_lutcell(atom) &&
        CUT_LUTCELL_UTIL::get_num_lut_inputs(atom) > 2)
        return 0;
    if (s_disable_ff_iterms && atom->is_ff()) return 0;
    // The minimum lets the DSP and RAM setting lower the count but not raise it. With a base of
    // 10, a setting of 4 gives 4 and a setting of 20 gives 10.
    const unsigned int c = CUT_DRIX_UTIL::is_a_mac(atom) || atom->is_ram() || atom->is_lutram()
                               ? std::min(m_base_num_reg_per_node, m_dsp_ram_num_reg_per_node)
                               : m_base_num_reg_per_node;
    if (CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) {
        if (!CUT_DEV_DRIX_UTIL::is_iterm_obvious_lab_leim_type(iterm)) return 0;
        // The driver is tested first because l_is_dedicated_or_shared uses it without a null
        // check. An undriven input goes on to the port test.
        if (l_driver_atom(iterm) != nullptr && l_is_dedicated_or_shared(iterm)) return 0;
    }
    return l_is_iterm_drix(iterm, false) ? c : 0;
}

// Unlike the placed-design policy, this looks for no particular flip-flop: both LUT output ports
// get the full base count wherever the LUT is.
unsigned int RTM_NODE_CAPACITY_EARLY_RTM::get_lutcell_oterm_register_capacity(const CDB_ATOM_OTERM* oterm) const
{
    if (!CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value() || oterm == nullptr) return 0;
    const CDB_ATOM_NODE* atom = oterm->get_my_node();
    if (atom == nullptr || !atom->is_lutcell_comb()) return 0;
    const int t = oterm->get_port_type();
    return t == l_oport_lut_a || t == l_oport_lut_b ? m_base_num_reg_per_node : 0;
}

// Uses the same rule as the capacity query, so the two cannot disagree about a carry input.
bool RTM_NODE_CAPACITY_EARLY_RTM::is_iterm_viable_carry_chain_drix_slot(const CDB_ATOM_ITERM* iterm) const
{
    if (iterm == nullptr || iterm->get_port_type() != l_iport_carry_in) return false;
    return l_carry_capacity(iterm) > 0;
}

bool RTM_NODE_CAPACITY_EARLY_RTM::is_iterm_potentially_dedicated_or_shared(const CDB_ATOM_ITERM* iterm) const
{
    // An input that is not clearly of this type is reported as possibly dedicated or shared, the
    // cautious answer, before the driver is looked at.
    if (!CUT_DEV_DRIX_UTIL::is_iterm_obvious_lab_leim_type(iterm)) return true;
    if (l_driver_atom(iterm) == nullptr) return false;
    return l_is_dedicated_or_shared(iterm);
}

void RTM_NODE_CAPACITY_EARLY_RTM::store_viable_drix_slots_in_carry_chain(const CDB_ATOM_NETLIST* atom_netlist)
{
    // Without a netlist the set stays empty, and before placement no carry input is then viable.
    if (atom_netlist == nullptr) return;
    for (const CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_lutcell_comb()) continue;
        const CDB_ATOM_OTERM* carry_out = atom->get_output_term_by_type(l_oport_carry_out, 0);
        if (carry_out == nullptr || !carry_out->has_fanout()) continue;
        const CDB_ATOM_ITERM* carry_in = atom->get_input_term_by_type(l_iport_carry_in, 0);
        // A chain starts at a cell that drives a carry but receives none. Cells in the middle are
        // passed over, so a chain is walked only from its head.
        if (carry_in == nullptr || !carry_in->is_connected() || carry_in->get_source() == nullptr)
            store_viable_drix_slots_for_this_chain(atom);
    }
}

// Follows the carry from cell to cell and stores the carry input after every twentieth LUT cell.
// position is the number of the current cell, counted from 1 at the head, so the link from cell 20
// to cell 21 is the first crossing and the carry inputs of cells 21 and 41 are stored.
void RTM_NODE_CAPACITY_EARLY_RTM::store_viable_drix_slots_for_this_chain(const CDB_ATOM_NODE* head)
{
    int position = 1;
    const CDB_ATOM_NODE* current = head;
    const CDB_ATOM_OTERM* carry_out = head->get_output_term_by_type(l_oport_carry_out, 0);
    while (carry_out != nullptr && carry_out->has_fanout()) {
        // A carry output feeds one sink; the walk follows only the first fanout and would miss the
        // others.
        MSG_CHECK_IN(carry_out->has_fanout_exactly(1), "RTM", __FILE__);
        const CDB_ATOM_ITERM* in = carry_out->get_first_fanout();
        const CDB_ATOM_NODE* next = in->get_my_node();
        const bool at_crossing = position % 20 == 0;
        // The register must be a plain one, with two inputs and one output, entered at D. One of
        // another shape is not stepped over and ends the walk in the last branch.
        if (CUT_ATOM_UTIL::is_drix_marked_reg(next) && next->iterms().size() == 2 && next->oterms().size() == 1 &&
            in->get_port_type() == l_iport_d) {
            // A register between crossings breaks the count of 20 that the walk relies on. The
            // walk stops there, but slots stored earlier in the chain remain.
            if (!at_crossing) {
                RTM_DBG::msg("Found drix marked as reg (%s) in carry chain when the carry chain length wasn't a "
                             "multiple of 20",
                             current->get_string_hpath().c_str());
                return;
            }
            // A register already sits at the crossing: step over it.
            const CDB_ATOM_OTERM* reg_out = next->get_output_term_by_type(l_oport_reg_out, 0);
            if (reg_out == nullptr || !reg_out->has_fanout_exactly(1)) return;
            const CDB_ATOM_ITERM* after = reg_out->get_first_fanout();
            const CDB_ATOM_NODE* after_atom = after->get_my_node();
            // The register has to lead straight back into a carry input, otherwise the chain is
            // over.
            if (after_atom == nullptr || !after_atom->is_lutcell_comb() || after->get_port_type() != l_iport_carry_in) {
                RTM_DBG::msg("DRIX oterm %s found in carry chain doesn't feed into the carry chain, but feeds into %s",
                             (next->get_string_hpath() + "|" + reg_out->get_prim_port_name()).c_str(),
                             after_atom == nullptr
                                 ? after->get_port_name().c_str()
                                 : (after_atom->get_string_hpath() + "|" + after->get_port_name()).c_str());
                return;
            }
            in = after;
            // From here the loop goes on as if the register were absent. Its crossing gets no
            // entry in the set, because it is already occupied.
            next = after_atom;
        } else if (at_crossing && next != nullptr && next->is_lutcell_comb() &&
                   in->get_port_type() == l_iport_carry_in) {
            m_viable_carry_chain_iterms.insert(in);
        } else if (next == nullptr || !next->is_lutcell_comb()) {
            RTM_DBG::msg("Found %s in the carrychain that is neither drix nor lutcell_comb. This shouldn't happen",
                         next == nullptr ? "<null>" : next->get_string_hpath().c_str());
            return;
        }
        // A LUT cell away from a crossing takes none of the branches above and is only counted. A
        // register that was stepped over does not count, so the cell behind one at the first
        // crossing is still number 21.
        ++position;
        current = in->get_my_node();
        carry_out = current->get_output_term_by_type(l_oport_carry_out, 0);
    }
}
