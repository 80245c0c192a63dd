/*
 * Answers questions about routing-register (DRIX) handling: which switches are on, why a register
 * may not be retimed, which device element a location text names, and which routing resources may
 * hold such registers. Project switches are read from the facade at each call, while the timing
 * switch and the Quickmend records are process-wide state kept here. The Quickmend setters fill
 * one shared record that the permission query reads, and reset() puts it back to its initial
 * state.
 */
#include "host/cmp/cut_dev_drix_util.h"

#include <atomic>
#include <cstdio>
#include <set>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"

namespace {
// Atomic, so the setter and the getter may run on different threads without a lock. It starts off.
std::atomic<bool> s_tesso_aware_optimize_timing{false};
}

bool CUT_DEV_DRIX_UTIL::is_drix_depopulation_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST*)
{
    // A null facade reads as switched off; the other facade switches below follow the same rule.
    return facade != nullptr && facade->get_drix_settings().m_depopulation;
}

bool CUT_DEV_DRIX_UTIL::is_drix_depopulation_enabled_by_instance(const CMP_FACADE* facade, const CDB_ATOM_NETLIST*)
{
    return facade != nullptr && facade->get_drix_settings().m_depopulation_by_instance;
}

bool CUT_DEV_DRIX_UTIL::is_leim_drix_depopulation_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST*)
{
    return facade != nullptr && facade->get_drix_settings().m_leim_depopulation;
}

bool CUT_DEV_DRIX_UTIL::is_early_retiming_enabled(const CMP_FACADE* facade)
{
    return facade != nullptr && facade->get_drix_settings().m_early_retiming;
}

bool CUT_DEV_DRIX_UTIL::is_rfpar_enabled(const CMP_FACADE* facade, const CDB_ATOM_NETLIST*)
{
    return facade != nullptr && facade->get_drix_settings().m_rfpar;
}

bool CUT_DEV_DRIX_UTIL::is_tesso_aware_optimize_timing_enabled() { return s_tesso_aware_optimize_timing; }

bool CUT_DEV_DRIX_UTIL::is_tesso_retimer_skyhop_emulate_enabled()
{
    return cfg_is_on("rtm_enable_skyhop_emulate", false);
}

void CUT_DEV_DRIX_UTIL::set_tesso_aware_optimize_timing_enabled(bool on) { s_tesso_aware_optimize_timing = on; }

bool CUT_DEV_DRIX_UTIL::is_iterm_obvious_lab_leim_type(const CDB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr || iterm->get_my_node() == nullptr) return false;
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    const int type = iterm->get_port_type();
    // A LUT is judged by its port range and a flip-flop by its data port alone, so a flip-flop's
    // clock or clear input answers false, as does an input of another atom kind.
    if (atom->is_lutcell_comb()) return type >= 12 && type <= 19;
    return atom->is_ff() && type == DB_IPORT_D;
}

std::string CUT_DEV_DRIX_DONT_TOUCH_REASONS::get_type_string(TYPE type)
{
    // Indexed by type number, so the order of the entries is the numbering: a name inserted in the
    // middle would rename each type after it. The digits inside a name are not its index;
    // "AMM_FLAG_5", for example, is type 4.
    static const char* const s_names[] = {
        "SCC",
        "USER_DONT_TOUCH",
        "PRESERVE",
        "PERIPHERY_CORE_TRANSFER",
        "AMM_FLAG_5",
        "CT_SOURCE_6",
        "DRIVES_CLOCK",
        "CT_SOURCE_10",
        "AMM_FLAG_25",
        "AMM_FLAG_26",
        "AMM_FLAG_27",
        "AMM_FLAG_28",
        "AMM_FLAG_30",
        "DRIVES_ASYNCH",
        "AMM_FLAG_32",
        "SYNCHRONIZATION_REGISTER",
        "DONT_TOUCH_FLAG",
        "DO_NOT_RETIME",
        "BURIED",
        "DUAL_CLOCK_RAM",
        "SKYHOPABLE_BURIED",
        "MULTI_CLOCK_ATOM",
        "LATCH",
        "TERMINAL",
        "CLOCK_SOURCE",
        "MULTI_REQS_REG_1",
        "MULTI_REQS_REG_2",
        "MULTI_REQS_COMB_1",
        "MULTI_REQS_COMB_2",
        "CROSS_CLK_TRANSFER_REG",
        "CROSS_CLK_TRANSFER_COMB",
        "MULTI_CLK_TRANSFERS_REG",
        "MULTI_CLK_TRANSFERS_COMB",
        "FAILED_EA",
        "CONSTANT",
        "MULTIPLE_SCTS",
        "LOCAL_CLOCK",
        "LOCAL_CLOCK_TRANSFER",
        "INVERTED_CLOCK",
        "STA_NOT_MODIFIABLE",
        "SDC_CONSTRAINTS",
        "ASYNCH_CLEAR",
        "INTERNAL",
        "ARCHITECTURAL",
        "REPOPULATION_LAB_FF",
        "NON_SLOT_SCC",
        "NON_SLOT_BURIED",
        "READ_ONLY_PARTITION_NODE",
        "READ_ONLY_PARTITION_SLOT",
        "GLOBAL_NET_DRIVER",
        "GLOBAL_NET_FED",
        "USELESS",
        "USELESS_NODE",
        "LOGIC_MODULE",
        "NON_SLOT_SKYHOPABLE",
        "PR_PARTITION",
        "LACEWORK",
        "DUPLICATE_REGISTER",
        "OUTSIDE_SKYHOP_HIERARCHY",
    };
    // The table names types 0 to 58. The rest of the 64 types, and numbers outside the set, get
    // the numbered form: 60 gives "DT_60" and -1 gives "DT_-1".
    if (type >= 0 && type < static_cast<int>(sizeof(s_names) / sizeof(s_names[0]))) return s_names[type];
    return "DT_" + std::to_string(type);
}

std::string CUT_DEV_DRIX_DONT_TOUCH_REASONS::get_string() const
{
    std::string out;
    for (int t = 0; t < NUM_TYPES; ++t) {
        if (!test(t)) continue;
        // The separator goes in only once something has been written, so bits 0x5 give "SCC,
        // PRESERVE" and an empty set gives an empty string.
        if (!out.empty()) out += ", ";
        out += get_type_string(t);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Location texts
// ---------------------------------------------------------------------------

CUT_DEV_DRIX_CONSTRAINT_UTIL::CUT_DEV_DRIX_CONSTRAINT_UTIL(const std::string& part, bool use_device_names)
    : m_part(part)
{
    if (!use_device_names)
        MSG_INTERNAL_ERROR::report("not built yet: CUT_DEV_DRIX_CONSTRAINT_UTIL", "RTM", __FILE__, __LINE__);
}

uint64_t CUT_DEV_DRIX_CONSTRAINT_UTIL::translate_location_string_to_gid(const std::string& text) const
{
    // Has the illegal gid in the low half and kind 0 in the high half, so callers can test the low
    // 32 bits alone.
    constexpr uint64_t none = 0xFFFFFFFFu;
    const DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
    if (dev == nullptr) return none;
    int x = 0, y = 0, n = 0, used = 0;
    // %n stores the number of characters read and does not count towards the 3 conversions.
    // Comparing it with the text's size rejects trailing characters: "FF_X3_Y4_N5" reads 11 of 11,
    // but "FF_X3_Y4_N5a" reads 11 of 12.
    if (std::sscanf(text.c_str(), "FF_X%d_Y%d_N%d%n", &x, &y, &n, &used) == 3 &&
        used == static_cast<int>(text.size())) {
        // The row is range-checked here, before the lookup; an x or n that names no element is
        // caught by the illegal-gid test after it.
        if (y < 0 || y >= dev->get_rows()) return none;
        const DYGR_PLACE_INFO place(static_cast<const DYGR_DIE_INFO*>(dev->get_die_info()));
        const unsigned int gid = place.get_place_element_gid(DEV_ELEMENT_LAB_DRIX, x, y, n);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) return none;
        // The kind is widened to 64 bits before the shift, which would otherwise push it out of a
        // 32-bit value. Kind 643 (0x283) with gid 5 gives 0x28300000005.
        return uint64_t{gid} | uint64_t{DEV_ELEMENT_LAB_DRIX} << 32;
    }
    // The index must not be negative because it is merged into the gid next, where a sign bit
    // would corrupt the value.
    if (std::sscanf(text.c_str(), "RE_X%d_Y%d_I%d%n", &x, &y, &n, &used) == 3 &&
        used == static_cast<int>(text.size()) && n >= 0) {
        const unsigned int gid = DEV_RE_GID_BIT | static_cast<unsigned int>(n);
        DEV_ROUTE_INFO ri;
        // The index alone identifies the routing element; the coordinates in the text must agree
        // with the device's, so a text with a wrong position is refused rather than corrected.
        if (!dev->get_route_info(gid, ri) || ri.x != x || ri.y != y) return none;
        return uint64_t{gid} | uint64_t{static_cast<unsigned int>(ri.element) & 0xFFFFu} << 32;
    }
    return none;
}

// ---------------------------------------------------------------------------
// Quickmend permissions
// ---------------------------------------------------------------------------

namespace {
struct L_QUICKMEND
{
    bool user_flow = false;
    // Filled whether or not the user flow is on, but consulted only while it is on.
    std::set<unsigned int> forbidden;
    std::vector<std::pair<unsigned int, int>> recorded;
};
L_QUICKMEND& l_quickmend()
{
    // Built on first use, so calls from other static initialisers find it ready. Later access to
    // its contents is not locked.
    static L_QUICKMEND s_state;
    return s_state;
}
}  // namespace

bool QUICKMEND_OP::is_user_quickmend_flow() { return l_quickmend().user_flow; }

void QUICKMEND_OP::set_routing_resource_for_drixs(unsigned int gid, int use)
{
    // Appends without looking for duplicates: recording one gid twice leaves two entries. The
    // permission query does not read this list.
    l_quickmend().recorded.emplace_back(gid, use);
}

bool QUICKMEND_OP::is_routing_resource_allowing_drixs(unsigned int gid)
{
    return !l_quickmend().user_flow || l_quickmend().forbidden.count(gid) == 0;
}

void QUICKMEND_OP::set_user_quickmend_flow(bool on) { l_quickmend().user_flow = on; }

void QUICKMEND_OP::forbid_routing_resource(unsigned int gid) { l_quickmend().forbidden.insert(gid); }

const std::vector<std::pair<unsigned int, int>>& QUICKMEND_OP::get_recorded_resources()
{
    // Refers to the live list, so later records show up in it and reset() empties it; copy it to
    // keep a snapshot.
    return l_quickmend().recorded;
}

// Also switches the user flow off, not just the two collections.
void QUICKMEND_OP::reset() { l_quickmend() = L_QUICKMEND(); }
