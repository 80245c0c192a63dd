/*
 * Answers the retimer's questions about the design and holds its small run utilities: the compile
 * stage, the kind of routing elements, atoms, timing nodes and edges, which registers must stay,
 * node names, reports, dumps and delay edits. The classifiers walk the atom netlist, following
 * sources and fan-outs through hierarchy with the FLATTEN traversal, or the timing netlist beside
 * it. Whether a register is buried is not derived from either; it comes from the slot manager's
 * keeper-type table. The RAM modes, edge directions and must-register rules build on that table,
 * so it has to be filled before they are asked.
 */
#include "rtm/config/rtm_misc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_prim.h"
#include "host/cfg/cfg.h"
#include "host/cga/cga.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_dumper.h"
#include "host/cut/cut_atom_netlist_subgraph.h"
#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_lutcell_util.h"
#include "host/dmgr/dmgr.h"
#include "host/dtrait/dtrait.h"
#include "host/dygr/dygr.h"
#include "host/err/err_stackwalker.h"
#include "host/fio/fio_file_system.h"
#include "host/gen/gen_big_time.h"
#include "host/gen/gen_profile_bins.h"
#include "host/hdb/hdb.h"
#include "host/kcu/kcu_ddb.h"
#include "host/khd/khd.h"
#include "host/ksym/ksym.h"
#include "host/mem/mem.h"
#include "host/pjc/pjc_project.h"
#include "host/sta/sta_fmax_report.h"
#include "host/sta/sta_tdc_mode.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_cfg_cmd.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"

RTM_FILE_INIT();

namespace {

// Load-time values of the shared utilities, set once and never changed.
// The hold reduction applied by input-side delay stores.
[[maybe_unused]] const int s_hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);

// Atom-to-cluster metadata symbols (host symbol namespace 4), interned in
// this order.
constexpr int A2C_SYMBOL_NAMESPACE = 4;
// RETIMER_NO_TOUCH and P2C_DRIX are used as metadata keys below, the other three as values stored
// under them. Comparing a stored value with one of these symbols replaces a string comparison.
const KSYM s_rtm_a2c_symbol_retimer_no_touch = KSYM::use(A2C_SYMBOL_NAMESPACE, "RETIMER_NO_TOUCH");
const KSYM s_rtm_a2c_symbol_ignore_exceptions = KSYM::use(A2C_SYMBOL_NAMESPACE, "IGNORE_EXCEPTIONS");
const KSYM s_rtm_a2c_symbol_locked = KSYM::use(A2C_SYMBOL_NAMESPACE, "LOCKED");
const KSYM s_rtm_a2c_symbol_p2c_drix = KSYM::use(A2C_SYMBOL_NAMESPACE, "P2C_DRIX");
const KSYM s_rtm_a2c_symbol_pib_eram_c2p_orig = KSYM::use(A2C_SYMBOL_NAMESPACE, "PIB_ERAM_C2P_ORIG");

// The host's target snapshot names; a snapshot's value is its index here.
const char* const s_target_snapshot_names[] = {
    "none",   "source",  "elaborated", "partitioned", "prim", "synthesized", "planned", "early_placed", "placed",
    "routed", "retimed", "skyhop",     "final",       "_all", "legacy",      "live",    "invalid",
};

// These numbers are positions in the name table above, counted from zero: "none" is 0 and "routed"
// is 9. Inserting or moving a name there means changing them here.
enum
{
    ROUTED_SNAPSHOT = 9,
    RETIMED_SNAPSHOT = 10,
    SKYHOP_SNAPSHOT = 11,
    FINAL_SNAPSHOT = 12,
};

KHD_DESIGN* l_current_design() { return KHD_ROOT::get()->get_design(""); }
}  // namespace

// Maps the design's snapshot name to its position in the table by exact comparison, so "retimed"
// gives 10. A current design with a non-empty snapshot name is required. An unknown name ends in
// the error report, which must not return because no value follows it.
int get_current_target_snapshot()
{
    KHD_DESIGN* design = l_current_design();
    RTM_ASSERT(design != nullptr);
    const std::string str = design->get_current_target_snapshot_name();
    RTM_ASSERT(!str.empty());
    int value = 0;
    for (const char* name : s_target_snapshot_names) {
        if (str == name) return value;
        ++value;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Parse error: invalid enum string '%s'.", str.c_str());
}

bool rtm_is_in_tesso_retimer()
{
    const int snapshot = get_current_target_snapshot();
    // Covers the three stages 10, 11 and 12. rtm_is_kfit_retime leaves out 11, so this answer is
    // that one or rtm_is_kfit_skyhop.
    return snapshot == RETIMED_SNAPSHOT || snapshot == SKYHOP_SNAPSHOT || snapshot == FINAL_SNAPSHOT;
}

bool rtm_is_kfit_skyhop() { return get_current_target_snapshot() == SKYHOP_SNAPSHOT; }

bool rtm_is_kfit_retime()
{
    const int snapshot = get_current_target_snapshot();
    // The final stage counts as retiming too; rtm_is_kfit_finalize tells the two apart.
    return snapshot == RETIMED_SNAPSHOT || snapshot == FINAL_SNAPSHOT;
}

bool rtm_is_kfit_finalize() { return get_current_target_snapshot() == FINAL_SNAPSHOT; }

bool rtm_is_kfit_route() { return get_current_target_snapshot() == ROUTED_SNAPSHOT; }

bool rtm_has_a_pr_partition() { return KHD_DESIGN_UTILS::has_pr_partition(l_current_design()); }

// ---------------------------------------------------------------------------
// Routing-element and device-element predicates
// ---------------------------------------------------------------------------

namespace {
// The route index of a carry element.
constexpr int CARRY_ROUTE_INDEX = 133;

// Gives null when the device has no die. The callers turn that into an error, so the device itself
// must already have been checked.
const DYGR_DIE_INFO* l_current_dygr_die_info(const DEV_DEVICE* dev_device)
{
    const DEV_DIE_INFO* die = dev_device->get_die_info();
    return die == nullptr ? nullptr : die->get_dygr_die_info();
}
}  // namespace

bool rtm_is_dim_re(DEV_ELEMENT_ENUM element)
{
    // Only the low 16 bits name the kind, and higher bits are masked off. For example 0x10113
    // becomes 0x113, which is 275 and lies in the first range. The ranges include both ends, so
    // 278 matches while 279 belongs to rtm_is_lim_re.
    const unsigned int kind = static_cast<unsigned int>(element) & 0xFFFFu;
    return (kind >= 271 && kind <= 278) || (kind >= 292 && kind <= 300) || kind == 1112 || kind == 1637 || kind == 1638;
}

bool rtm_is_lim_re(DEV_ELEMENT_ENUM element) { return (static_cast<unsigned int>(element) & 0xFFFFu) == 279; }

bool rtm_is_leim_re(DEV_ELEMENT_ENUM element)
{
    return (static_cast<unsigned int>(element) & 0xFFFFu) == DEV_ELEMENT_LEIM;
}

// Resolves a global id through the current device and its die, and both must exist. The predicates
// that take an id repeat this lookup on each call, so code that asks several of them about one id
// can resolve it once and use the overloads that take the element, as rtm_slot_cat_string does.
DEV_ELEMENT_ENUM rtm_get_enum_from_gid(unsigned int gid)
{
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(dev_device != 0);
    const DYGR_DIE_INFO* die_info = l_current_dygr_die_info(dev_device);
    // Spelled out so that the message keeps the name NULL.
    MSG_CHECK_IN(die_info != NULL, "RTM", __FILE__);
    const DEV_ELEMENT_ENUM dev_enum = RTM_DYGR::get_element_enum(gid, die_info, nullptr);
    RTM_ASSERT(dev_enum != DEV_ELEMENT_INVALID);
    return dev_enum;
}

bool rtm_is_dim_re(unsigned int gid) { return rtm_is_dim_re(rtm_get_enum_from_gid(gid)); }

bool rtm_is_lim_re(unsigned int gid) { return rtm_is_lim_re(rtm_get_enum_from_gid(gid)); }

bool rtm_is_leim_re(unsigned int gid) { return rtm_is_leim_re(rtm_get_enum_from_gid(gid)); }

// A carry element is recognised by its route index and not by its element kind, which is why this
// predicate does not go through rtm_get_enum_from_gid like its three neighbours. The id must name
// an existing route element.
bool rtm_is_carry_re(unsigned int gid)
{
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(dev_device != 0);
    const DYGR_DIE_INFO* die_info = l_current_dygr_die_info(dev_device);
    RTM_ASSERT(die_info);
    const DYGR_ROUTE_INFO* route_info = die_info->get_route_info();
    RTM_ASSERT(route_info);
    const DYGR_ROUTE_ELEMENT* route_element = route_info->get_route_element(gid);
    RTM_ASSERT(route_element);

    const DYGR_ROUTE_INFO_SINGLETON_MANAGER& manager = DYGR_ROUTE_INFO_SINGLETON_MANAGER::get();
    const int index = manager.get_index(route_element);
    if (index != CARRY_ROUTE_INDEX) return false;
    // The kind is read only now; its element type must exist.
    int element_type = 0;
    const bool success = route_info->find_element_type(manager.get_element_enum(route_element), index, element_type);
    RTM_ASSERT(success);
    return true;
}

// ---------------------------------------------------------------------------
// Atom predicates
// ---------------------------------------------------------------------------

namespace {
// Host numbers used by the predicates below.
constexpr int LAB_FF_ELEMENT_KIND = 392;
constexpr int PR_CREATED_ATOM_BIT = 55;
constexpr unsigned short PLL_ATOM_TYPE_A = 248;
constexpr unsigned short PLL_ATOM_TYPE_B = 95;
constexpr int DSP_CHAIN_IN_A = 244;
constexpr int DSP_CHAIN_IN_B = 543;
constexpr int DSP_CHAIN_OUT_A = 223;
constexpr int DSP_CHAIN_OUT_B = 800;

bool l_is_connected(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected(); }

// An input that is connected but has no source after flattening is taken as a constant. Its
// inversion gives the level: not inverted means VCC, inverted means ground. A null or unconnected
// input is neither tied nor driven, so the tests built on this one accept null.
bool l_is_tied_to_constant(const CDB_ATOM_ITERM* iterm)
{
    return l_is_connected(iterm) && iterm->get_source(CDB_TRAVERSE::FLATTEN) == nullptr;
}

bool l_is_tied_to_vcc(const CDB_ATOM_ITERM* iterm) { return l_is_tied_to_constant(iterm) && !iterm->is_inverted(); }

bool l_is_tied_to_gnd(const CDB_ATOM_ITERM* iterm) { return l_is_tied_to_constant(iterm) && iterm->is_inverted(); }

// The counterpart of the constant test: a connected input is either driven or tied, never both.
bool l_is_driven(const CDB_ATOM_ITERM* iterm)
{
    return l_is_connected(iterm) && iterm->get_source(CDB_TRAVERSE::FLATTEN) != nullptr;
}

// Whether the atom's input of the type is tied to VCC.
bool l_is_vcc_iterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return l_is_tied_to_vcc(atom->get_input_term_by_type(type));
}

// Does not create the instance. rtm_create_a2c_inst_if_needed has to have run before any lock or
// P2C query reaches this point.
A2C_INTERFACE* l_a2c()
{
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    RTM_ASSERT(a2c);
    return a2c;
}
}  // namespace

bool rtm_atom_is_lab_ff(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->get_element_kind() == LAB_FF_ELEMENT_KIND;
}

bool rtm_atom_is_lab_or_drix_ff(const CDB_ATOM_NODE* atom)
{
    // Wider than rtm_atom_is_lab_ff: a flip-flop of another element kind is accepted too when it
    // is a marked register.
    return atom != nullptr && atom->is_ff() &&
           (atom->get_element_kind() == LAB_FF_ELEMENT_KIND || CUT_ATOM_UTIL::is_drix_marked_reg(atom));
}

bool rtm_atom_is_retimable(const CDB_ATOM_NODE* atom)
{
    // The first test accepts a null atom but the others dereference it, so the atom must not be
    // null. This looks only at the kind of atom. Whether a given RAM or DSP may be retimed under
    // the current options is for rtm_is_retimeable_ram and rtm_is_retimeable_dsp to say.
    return rtm_atom_is_lab_or_drix_ff(atom) || atom->is_logic_module() || atom->is_lutcell_comb() || atom->is_ram() ||
           atom->is_lutram() || CUT_DRIX_UTIL::is_a_mac(atom);
}

bool rtm_atom_is_pll(const CDB_ATOM_NODE* atom)
{
    const unsigned short type = atom->get_atom_type();
    return type == PLL_ATOM_TYPE_A || type == PLL_ATOM_TYPE_B;
}

bool rtm_is_pr_created_atom(const CDB_ATOM_NODE* atom)
{
    // The bit is read only after the atom has confirmed that it is legal for it, and only on LUT
    // cells.
    return atom->is_lutcell_comb() && atom->bit_is_legal(PR_CREATED_ATOM_BIT) && atom->test_bit(PR_CREATED_ATOM_BIT);
}

bool rtm_is_reg_power_up_dc(const CDB_ATOM_NODE* atom)
{
    return cga_current_interface()->get_bool(atom, CGA_SETTING_POWER_UP_DONT_CARE) != 0;
}

bool rtm_is_carry_iterm(const CDB_ATOM_ITERM* iterm)
{
    const int type = iterm->get_port_type();
    // The port numbers mean a carry input only on a LUT cell, so the node kind is tested together
    // with them. rtm_slot_cat_string uses the same three numbers for its "CARRY" category.
    return iterm->get_my_node()->is_lutcell_comb() && (type == 2 || type == 3 || type == 273);
}

bool rtm_is_carry_chain_drix(const CDB_ATOM_NODE* atom)
{
    if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    // Demanding exactly one fan-out makes it enough to look at the first sink. A register that
    // also feeds something besides the carry input is refused here.
    if (regout == nullptr || !regout->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) return false;
    const CDB_ATOM_ITERM* sink = regout->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    return sink != nullptr && sink->get_port_type() == DB_IPORT_CARRY_IN && sink->get_my_node()->is_lutcell_comb();
}

// The thread-safe form of the synchronous-clear query: these predicates run
// inside parallel loops.
bool rtm_is_reset_iterm(const CDB_ATOM_ITERM* iterm)
{
    // A DB_IPORT_CLR input can work either way and counts as a reset only when it is not used as a
    // synchronous clear. DB_IPORT_ACLR counts without that question.
    const int type = iterm->get_port_type();
    return (type == DB_IPORT_CLR && !CUT_ATOM_UTIL::is_clear_iterm_sclear_thread_safe(iterm, false)) ||
           type == DB_IPORT_ACLR;
}

bool rtm_is_clk_reset_iterm(const CDB_ATOM_ITERM* iterm)
{
    return CUT_ATOM_UTIL::is_iterm_clock(iterm) || rtm_is_reset_iterm(iterm);
}

bool rtm_is_primary_signal_iterm(const CDB_ATOM_ITERM* iterm)
{
    // The list names the inputs that are not primary signals. A port type missing from it counts
    // as primary, so a new control input has to be added here to be left out.
    switch (iterm->get_port_type()) {
        case 1:
        case 6:
        case 7:
        case 8:
        case 30:
        case 31:
        case 33:
        case 35:
        case 36:
        case 39:
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
        case 183:
        case 778:
        case 786:
            return false;
        default:
            return true;
    }
}

bool rtm_is_iterm_truly_connected(const CDB_ATOM_ITERM* iterm)
{
    // Being driven is not enough: the driving atom must itself have a fan-in that is not constant.
    // An input behind a LUT fed only by constants is therefore reported as not truly connected.
    // The source is known to exist after the first test.
    if (!l_is_driven(iterm)) return false;
    return iterm->get_source(CDB_TRAVERSE::FLATTEN)->get_my_node()->has_non_constant_fanin();
}

bool rtm_is_oterm_truly_connected(const CDB_ATOM_OTERM* oterm)
{
    return cdb_is_connected(oterm, CDB_TRAVERSE::FLATTEN);
}

bool rtm_does_atom_have_true_fanout(const CDB_ATOM_NODE* atom)
{
    for (const auto& oterm : atom->oterms())
        if (oterm != nullptr && cdb_is_connected(oterm.get(), CDB_TRAVERSE::FLATTEN)) return true;
    return false;
}

// The upper bound is exclusive, since the enumeration's maximum is not a port. For inputs a
// constant tie still counts as connected; the output overload asks for a real fan-out after
// flattening instead.
bool rtm_is_connected(const CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port_type)
{
    RTM_ASSERT(node && port_type >= 0 && port_type < dsym_get_max_enum<DB_INPUT_PORT_TYPE>());
    return l_is_connected(node->get_input_term_by_type(port_type));
}

bool rtm_is_connected(const CDB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE port_type)
{
    RTM_ASSERT(node && port_type >= 0 && port_type < dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>());
    const CDB_ATOM_OTERM* oterm = node->get_output_term_by_type(port_type);
    return oterm != nullptr && oterm->has_fanout(CDB_TRAVERSE::FLATTEN);
}

std::string rtm_get_atom_type_string(const CDB_ATOM_NODE* atom)
{
    // Generic atoms must have been removed before anyone asks for a type name. A type equal to the
    // enumeration's maximum has no name and becomes "UNKNOWN".
    if (atom->is_generic()) MSG_INTERNAL_ERROR::report("generic atoms are removed", "RTM", __FILE__, __LINE__);
    const short type = atom->get_prim_type();
    if (type == dsym_get_max_cdb_prim_type()) return "UNKNOWN";
    return std::string(WYS_INFO::get_string_name(type, 1));
}

// Can be called repeatedly, because an existing instance is kept.
void rtm_create_a2c_inst_if_needed()
{
    if (A2C_INTERFACE::get_instance() == nullptr) A2C_INTERFACE::create_instance();
}

bool rtm_is_locked_by_a2c(const CDB_ATOM_NODE* atom)
{
    // Both LOCKED and IGNORE_EXCEPTIONS count as a lock, whereas set_rtm_lock_a2c writes only
    // LOCKED.
    const KSYM value = l_a2c()->get_atom_metadata(atom, s_rtm_a2c_symbol_retimer_no_touch);
    return value == s_rtm_a2c_symbol_locked || value == s_rtm_a2c_symbol_ignore_exceptions;
}

void set_rtm_lock_a2c(CDB_ATOM_NODE* atom)
{
    l_a2c()->set_atom_metadata(atom, s_rtm_a2c_symbol_retimer_no_touch, s_rtm_a2c_symbol_locked);
}

bool rtm_is_c2p_p2c(const CDB_ATOM_NODE* atom)
{
    // Any value stored under the key counts, except the one marking the original ERAM register; an
    // atom without the entry has a null value and answers false.
    const KSYM value = l_a2c()->get_atom_metadata(atom, s_rtm_a2c_symbol_p2c_drix);
    return !value.is_null() && value != s_rtm_a2c_symbol_pib_eram_c2p_orig;
}

// Finds the register's timing node by stepping from its clock pin over the pin's only fan-out
// edge. Null comes back when there is no clock input, when the input has no timing node, or when
// that node does not have exactly one fan-out edge. If the edge exists, its far end must be a
// register, and anything else trips the assertion.
TDB_NODE* rtm_get_keeper_for_ff(const CDB_ATOM_NODE* atom, TDB_NETLIST* netlist)
{
    RTM_ASSERT(atom->is_ff());
    const CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_IPORT_CLK);
    if (clock == nullptr) return nullptr;
    const TDB_NODE* clock_node = netlist->get_tdb_node_from_iterm(clock);
    if (clock_node == nullptr || clock_node->fanout_edges_size() != 1) return nullptr;
    const TDB_EDGE* edge = *clock_node->begin_fanout();
    TDB_NODE* keeper = edge == nullptr ? nullptr : edge->get_dst_node(netlist);
    RTM_ASSERT(keeper != nullptr && keeper->is_reg());
    return keeper;
}

bool rtm_has_asynch_clear(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr) return false;
    for (CDB_ATOM_VALID_ITERM_ITER it(atom, true), end(atom, false); it != end; ++it) {
        const CDB_ATOM_ITERM* iterm = *it;
        // Unconnected inputs and those at logical ground can never fire, so they are passed over
        // before the type is looked at. Compared with rtm_is_reset_iterm this also accepts
        // DB_IPORT_ACLR1, and a synchronous use of DB_IPORT_CLR is left out here as well.
        if (!iterm->is_connected() || iterm->is_logical_gnd()) continue;
        const int type = iterm->get_port_type();
        if (type == DB_IPORT_ACLR || type == DB_IPORT_ACLR1) return true;
        if (type == DB_IPORT_CLR && !CUT_ATOM_UTIL::is_clear_iterm_sclear_thread_safe(iterm, false)) return true;
    }
    return false;
}

bool rtm_ff_has_synch_clear(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom->is_ff());
    // A clear tied to VCC always clears, so it counts; the second input is
    // asked only when the first does not count.
    for (DB_INPUT_PORT_TYPE type : {DB_IPORT_SCLR, DB_IPORT_SCLR1}) {
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(type);
        if (l_is_driven(iterm) || l_is_tied_to_vcc(iterm)) return true;
    }
    return false;
}

// An enable tied to ground counts, because it holds the register for good and so affects its
// behaviour. A missing, unconnected or VCC enable gives false.
bool rtm_ff_has_enable(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom->is_ff());
    // An enable tied to VCC is always enabled: no enable.
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_IPORT_ENA);
    return l_is_driven(iterm) || l_is_tied_to_gnd(iterm);
}

// Replaces a hierarchy port's output by the term that really drives the net. Anything that is not
// a port is returned as it is, and a box is not allowed here. The result can be null when the
// flattened source is a constant, so callers have to check it.
const CDB_ATOM_OTERM* rtm_get_equivalent_non_hierarchical_oterm(const CDB_ATOM_OTERM* oterm)
{
    RTM_ASSERT(oterm);
    const CDB_ATOM_NODE* node = oterm->get_my_node();
    if (!node->is_port()) {
        RTM_ASSERT(!node->is_box());
        return oterm;
    }
    if (node->is_input()) {
        // For an input port the driver lies outside, behind the matching input of the enclosing
        // instance. A port without such an input, as at the top level, stands for itself.
        const CDB_ATOM_ITERM* boundary = cdb_hier_get_equivalent_iterm(oterm);
        return boundary == nullptr ? oterm : boundary->get_source(CDB_TRAVERSE::FLATTEN);
    }
    RTM_ASSERT(node->is_output());
    // An output port is followed inwards through its first valid input; one without any input
    // stands for itself.
    CDB_ATOM_VALID_ITERM_ITER first(node, true);
    if (first == CDB_ATOM_VALID_ITERM_ITER(node, false)) return oterm;
    return (*first)->get_source(CDB_TRAVERSE::FLATTEN);
}

const HDB_INSTANCE_NAME* strip_auto_generated(const HDB_INSTANCE_NAME* name)
{
    const HDB_INSTANCE_NAME* root = name->get_root_iname();
    if (name == root) return name;
    // The walk goes up to the root without stopping at the first hit, so the "auto_generated"
    // level nearest the root decides. For top|a|auto_generated|b|auto_generated|c the result is
    // first set to b's level and then to top|a. A name with no such level comes back unchanged.
    const HDB_INSTANCE_NAME* result = name;
    for (const HDB_INSTANCE_NAME* level = name; level != root; level = level->get_parent())
        if (level->get_unit_name_str() == "auto_generated") result = level->get_parent();
    return result;
}

AMM_ATOM_MOD_MANAGER* rtm_initialize_amm(CDB_ATOM_NETLIST* netlist, bool incremental)
{
    AMM_ATOM_MOD_MANAGER* amm = CUT_UTIL::get_atom_mod_manager();
    if (amm == nullptr) {
        AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, netlist);
        amm = AMM_ATOM_MOD_MANAGER::get(false);
        RTM_ASSERT(amm);
    }
    // A running session is reused unless an incremental one is wanted and the running one is not.
    // Only then is it ended and started again. A caller that does not ask for incremental mode may
    // therefore receive a session that is incremental.
    if (amm->is_started() && (!incremental || amm->is_started_incremental())) return amm;
    if (amm->is_started()) amm->end();
    amm->start(incremental);
    return amm;
}

RTM_AMM_RULE_MODE_SCOPE::RTM_AMM_RULE_MODE_SCOPE(AMM_ATOM_MOD_MANAGER* amm) : m_amm(amm)
{
    // Keeps the mode that was in force, so the destructor puts back that mode and not simply
    // "off". That lets these scopes be nested. A null manager makes the whole scope do nothing.
    if (m_amm != nullptr) m_previous = m_amm->set_rule_mode(true);
}

RTM_AMM_RULE_MODE_SCOPE::~RTM_AMM_RULE_MODE_SCOPE()
{
    if (m_amm != nullptr) m_amm->set_rule_mode(m_previous);
}

// A null node gives an empty name, so log code can pass a node without testing it first.
std::string rtm_tdb_node_name(const TDB_NODE* node)
{
    std::string name;
    if (node != nullptr) node->get_string_name(name, 0);
    return name;
}

void rtm_skip_not_built(const char* name) { RTM_DBG::msg("not built yet: %s (skipped)", name); }

// ---------------------------------------------------------------------------
// RAM, DSP and LUT-RAM classification
// ---------------------------------------------------------------------------

namespace {
void l_check_ram(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    RTM_ASSERT(atom->is_lutram() || atom->is_ram());
}

// A block RAM in a dual-port mode whose two ports differ in data width, such as 32 bits on port A
// and 8 on port B. The mode is read from port A. LUT-RAMs are ruled out before the block-RAM
// settings are read.
bool l_ram_in_mixed_width_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram()) return false;
    const bool dual_port = CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_SIMPLE_DUAL_PORT) ||
                           CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_TRUE_DUAL_PORT);
    return dual_port &&
           CUT_RAM_UTIL::get_data_width(atom, CDB_RAM_PORT_A) != CUT_RAM_UTIL::get_data_width(atom, CDB_RAM_PORT_B);
}

bool l_ram_in_ecc_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram()) return false;
    // Either port in ECC mode is enough.
    return CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_ECC) ||
           CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_B, CUT_RAM_MODE_ECC);
}

bool l_ram_in_forwarding_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram()) return false;
    // A coherent-read setting of 0 is what counts as forwarding mode.
    return CUT_RAM_UTIL::get_enable_coherent_read(atom) == 0;
}

// An initialisation file and a write enable tied to VCC: the contents change
// from the first cycle.
bool l_is_active_wren_ram_with_mif(const CDB_ATOM_NODE* atom)
{
    // The file test also checks that the atom is a RAM or LUT-RAM. On a block RAM either of its
    // two write enables is enough, and an absent enable simply fails the VCC test.
    if (!rtm_ram_has_mif(atom)) return false;
    if (atom->is_ram()) return l_is_vcc_iterm(atom, DB_IPORT_WE) || l_is_vcc_iterm(atom, DB_IPORT_WE_B);
    if (atom->is_lutram()) return l_is_vcc_iterm(atom, DB_IPORT_LUTRAM_WE);
    return false;
}

// One used end is enough to be in a chain: a chain input with a real source or a chain output with
// a fan-out. A chain input tied to a constant has no source and does not count.
bool l_dsp_in_chain(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    for (CDB_ATOM_VALID_ITERM_ITER it(atom, true), end(atom, false); it != end; ++it) {
        const int type = (*it)->get_port_type();
        if ((type == DSP_CHAIN_IN_A || type == DSP_CHAIN_IN_B) && (*it)->get_source(CDB_TRAVERSE::FLATTEN) != nullptr)
            return true;
    }
    for (const auto& oterm : atom->oterms()) {
        if (oterm == nullptr) continue;
        const int usage = oterm->get_any_usage_as();
        if ((usage == DSP_CHAIN_OUT_A || usage == DSP_CHAIN_OUT_B) && oterm->has_fanout(CDB_TRAVERSE::FLATTEN))
            return true;
    }
    return false;
}
}  // namespace

bool rtm_ram_has_mif(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    std::string name = CUT_RAM_UTIL::get_mif_filename(atom);
    // Makes the comparison with "none" independent of case, so "NONE" and "None" both mean no file
    // while "init.mif" means there is one. The cast to unsigned char is needed because
    // std::tolower is undefined for negative values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !name.empty() && name != "none";
}

// The class is settled first: LUT-RAMs pass, block RAMs only with a single clock. After that each
// property excludes the RAM while its option is off. The last test has no option, so a RAM with an
// initialisation file and a write enable at VCC is refused even when RAMs with such files are
// allowed.
bool rtm_is_retimeable_ram(const CDB_ATOM_NODE* atom)
{
    if (!atom->is_lutram() && (!atom->is_ram() || CUT_DRIX_UTIL::is_dual_clock_ram(atom))) return false;
    if (!RTM_CFG::RTM_RETIME_RAMS_WITH_MIF.m_value && rtm_ram_has_mif(atom)) return false;
    if (!RTM_CFG::RTM_RETIME_ECC_RAMS.m_value && l_ram_in_ecc_mode(atom)) return false;
    if (!RTM_CFG::RTM_RETIME_MIXED_WIDTH_RAMS.m_value && l_ram_in_mixed_width_mode(atom)) return false;
    if (!RTM_CFG::RTM_RETIME_FORWARDING_RAMS.m_value && l_ram_in_forwarding_mode(atom)) return false;
    return !l_is_active_wren_ram_with_mif(atom);
}

bool rtm_is_retimeable_dsp(const CDB_ATOM_NODE* atom)
{
    if (!CUT_DRIX_UTIL::is_a_mac(atom)) return false;
    // Plain and floating-point DSPs have separate chain options. This option keeps plain chains
    // out, and the last two lines do the same for floating-point chains, so opening one kind does
    // not open the other.
    if (!RTM_CFG::RTM_RETIME_FP_DSPS.m_value && atom->is_fp_mac()) return false;
    if (!RTM_CFG::RTM_RETIME_DSP_CHAINS.m_value && atom->is_mac() && l_dsp_in_chain(atom)) return false;
    if (RTM_CFG::RTM_RETIME_FP_DSP_CHAINS.m_value) return true;
    return atom->is_fp_mac() ? !l_dsp_in_chain(atom) : true;
}

bool rtm_is_lutram_reg(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom != nullptr);
    if (!atom->is_ff()) return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    RTM_ASSERT(regout != nullptr);
    // Without this test a register driving nothing would pass the loop below and be reported as a
    // LUT-RAM register. After it, a single sink outside a LUT-RAM is enough for false.
    if (!regout->has_fanout(CDB_TRAVERSE::FLATTEN)) return false;
    for (const CDB_ATOM_ITERM* iterm : cdb_fanout_flatten(regout)) {
        RTM_ASSERT(iterm != nullptr);
        if (!iterm->get_my_node()->is_lutram()) return false;
    }
    return true;
}

bool rtm_is_lutram_datain_drix_reg(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !CUT_ATOM_UTIL::is_drix_marked_reg(atom)) return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    // The only sink must be the LUT-RAM's data input. This is narrower than rtm_is_lutram_reg,
    // which accepts any number of sinks on any LUT-RAM input.
    if (regout == nullptr || !regout->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) return false;
    const CDB_ATOM_ITERM* sink = regout->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    return sink != nullptr && sink->get_port_type() == DB_IPORT_LUTRAM_DATA && sink->get_my_node()->is_lutram();
}

// ---------------------------------------------------------------------------
// Timing-netlist node predicates and names
// ---------------------------------------------------------------------------

namespace {
// A fan-in walk answers true at the first live edge whose source node's atom
// input term serves as the port type.
bool l_tdb_edges_implement_input_type(TDB_EDGE_ITER begin, TDB_EDGE_ITER end, DB_INPUT_PORT_TYPE type)
{
    for (; begin != end; ++begin) {
        const TDB_EDGE* edge = *begin;
        if (edge == nullptr) continue;
        const TDB_NODE* src = edge->get_src_node();
        const CDB_ATOM_ITERM* iterm = src == nullptr ? nullptr : src->get_iterm();
        if (iterm != nullptr && iterm->is_used_as(type)) return true;
    }
    return false;
}

// The two-hop searches serve the RAM classification as well.
// dst is a fan-out of src, or a fan-out of one of src's fan-outs.
[[maybe_unused]] bool l_is_src_connected_to_dest_by_up_to_two_edges(const TDB_NODE* src, const TDB_NODE* dst)
{
    // Follows fan-outs only, so the direction matters and callers that do not know it ask both
    // ways. With src to a to dst the match is found among the fan-outs of a; with one more node in
    // between the answer is false. Equality of the two nodes is not tested here but in the wrapper
    // below.
    for (TDB_EDGE_ITER it = src->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        const TDB_NODE* d = edge == nullptr ? nullptr : edge->get_dst_node();
        if (d == nullptr) continue;
        if (d == dst || d->fanout_edges().find_edge_with_destination(dst) != nullptr) return true;
    }
    return false;
}

[[maybe_unused]] bool l_is_src_connected_to_dst_in_at_most_two_hops(const TDB_NODE* src, const TDB_NODE* dst)
{
    return src == dst || l_is_src_connected_to_dest_by_up_to_two_edges(src, dst);
}

// Appends the fan-out edges of the ids' live nodes that stay inside the cell.
void l_get_tdb_netlist_cell_edges_helper(const std::vector<int>& ids, const TDB_NETLIST_CELL* cell,
                                         const TDB_NETLIST* tdb_netlist, std::vector<const TDB_EDGE*>& out)
{
    // An edge is found through its source node, so it is added once as long as no node stands in
    // more than one of the id lists. Edges into another cell are left out.
    for (int id : ids) {
        const TDB_NODE* node = tdb_netlist->get_node(id);
        if (node == nullptr) continue;
        for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
            const TDB_EDGE* edge = *it;
            if (edge == nullptr) continue;
            const TDB_NODE* dst = edge->get_dst_node(tdb_netlist);
            if (dst != nullptr && tdb_netlist->get_cell_from_tdb_node(dst) == cell) out.push_back(edge);
        }
    }
}
}  // namespace

// The port type is held by the atom input that drives the node, not by the node itself, so the
// sources of its edges are searched. Both synchronous and clock edges are walked, since a clock
// input is reached only through the latter.
bool rtm_tdb_node_implements_input_type(const TDB_NODE* node, DB_INPUT_PORT_TYPE type)
{
    RTM_ASSERT(node != nullptr);
    return l_tdb_edges_implement_input_type(node->begin_synch_edges(), TDB_NODE::end_edges(), type) ||
           l_tdb_edges_implement_input_type(node->begin_clock_edges(), TDB_NODE::end_edges(), type);
}

// Mirrors the input test: the output term sits on a node that this one drives, so the far ends of
// the fan-out edges are searched.
bool rtm_tdb_node_implements_output_type(const TDB_NODE* node, DB_OUTPUT_PORT_TYPE type)
{
    RTM_ASSERT(node != nullptr);
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        const TDB_NODE* dst = edge == nullptr ? nullptr : edge->get_dst_node();
        const CDB_ATOM_OTERM* oterm = dst == nullptr ? nullptr : dst->get_oterm();
        if (oterm != nullptr && oterm->is_used_as(type)) return true;
    }
    return false;
}

// Accepts the edge as the direct hop or as either half of a two-hop path. With src to m to dst,
// the edge src to m passes because m drives dst, and m to dst passes because src is among the
// synchronous sources of m. An edge touching neither end fails at once, and so does one from m to
// some other node.
bool rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(const TDB_EDGE* edge, const TDB_NODE* src,
                                                           const TDB_NODE* dst)
{
    RTM_ASSERT(edge != nullptr);
    const TDB_NODE* edge_src = edge->get_src_node();
    const TDB_NODE* edge_dst = edge->get_dst_node();
    const bool from_src = edge_src == src;
    const bool to_dst = edge_dst == dst;
    if (from_src && to_dst) return true;
    if (!from_src && !to_dst) return false;
    if (from_src) return edge_dst != nullptr && edge_dst->fanout_edges().find_edge_with_destination(dst) != nullptr;
    if (!(dst == edge_dst)) MSG_INTERNAL_ERROR::report("dst == edge_dst", "RTM", __FILE__, __LINE__);
    return edge_src != nullptr && edge_src->synch_edges_find_edge_with_source(src) != nullptr;
}

void rtm_get_tdb_netlist_cell_edges(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                                    std::vector<const TDB_EDGE*>& out)
{
    if (cell == nullptr) MSG_INTERNAL_ERROR::report("cell", "RTM", __FILE__, __LINE__);
    if (tdb_netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist", "RTM", __FILE__, __LINE__);
    // Appends to `out` without clearing it, in the order inputs, outputs, internal nodes. Only
    // edges with both ends in the cell are added.
    l_get_tdb_netlist_cell_edges_helper(cell->get_input_node_ids(tdb_netlist), cell, tdb_netlist, out);
    l_get_tdb_netlist_cell_edges_helper(cell->get_output_node_ids(tdb_netlist), cell, tdb_netlist, out);
    l_get_tdb_netlist_cell_edges_helper(cell->get_internal_node_ids(tdb_netlist), cell, tdb_netlist, out);
}

namespace {
// Debug lines of the must-register rule, with the node's id and name.
void l_must_register_msg(const char* format, RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr)
{
    // The format must take the id first and the name second, since the arguments are fixed here.
    // The early return also saves building the name while the verbose option is off.
    if (!RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value) return;
    RTM_DBG::msg(format, node.get_debug_id(), node.get_string_name(mgr.rnl_netlist()).c_str());
}

// The type the keeper-type table records for a unified-view id; UNKNOWN
// beyond its end.
RTM_NODE_TYPE l_recorded_type(int id, const RTM_DRIX_SLOT_MGR& mgr)
{
    const std::vector<RTM_NODE_TYPE>& types = mgr.node_types();
    return id >= 0 && static_cast<size_t>(id) < types.size() ? types[static_cast<size_t>(id)] : RTM_NODE_TYPE_UNKNOWN;
}

// The unified-view id of a host node: its mirror's id when there is a
// retiming netlist (-1 when it has none), else its own.
int l_rnl_id_of_tdb_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr)
{
    const RTM_NETLIST* rtm_netlist = mgr.rtm_netlist();
    if (rtm_netlist == nullptr) return node->get_id();
    const RTM_NODE* mirror = rtm_netlist->rtm_node_from_tdb_node(node);
    return mirror == nullptr ? -1 : mirror->get_id();
}

// A node of either kind as a handle of the manager's view; absent when it
// has no counterpart there.
RNL_NODE_P l_rnl_node(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr)
{
    // With a retiming netlist the node is used as it stands. Without one only the host node behind
    // it has a place in the view, so a node with no host node becomes an absent handle.
    if (mgr.rtm_netlist() != nullptr) return RNL_NODE_P(node);
    const TDB_NODE* host = node->is_tdb_backed() ? node->get_tdb_node() : nullptr;
    return host == nullptr ? RNL_NODE_P() : RNL_NODE_P(host);
}

RNL_NODE_P l_rnl_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr)
{
    if (const RTM_NETLIST* rtm_netlist = mgr.rtm_netlist())
        return RNL_NODE_P(static_cast<const RTM_NODE*>(rtm_netlist->rtm_node_from_tdb_node(node)));
    return RNL_NODE_P(node);
}

// Gives handles the same interface as the two pointer kinds, so one template can serve all three.
RNL_NODE_P l_rnl_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR&) { return node; }

bool l_is_present(const RTM_NODE* node) { return node != nullptr; }
bool l_is_present(const TDB_NODE* node) { return node != nullptr; }
bool l_is_present(RNL_NODE_P node) { return node.is_present(); }

[[noreturn]] void l_no_rnl_node() { MSG_INTERNAL_ERROR::report("rnl_node != nullptr", "RTM", __FILE__, __LINE__); }

// Whether a buried RAM or LUT-RAM must keep its register; nullopt when the
// RAM options leave it to the DSP and DDIO rules.
std::optional<bool> l_ram_must_register(RNL_NODE_P node, const CDB_ATOM_NODE* atom, const RTM_DRIX_SLOT_MGR& mgr)
{
    const bool roms = RTM_CFG::RTM_RETIME_ROMS.m_value;
    const bool rams = RTM_CFG::RTM_RETIME_RAMS.m_value;
    const bool all_rams = RTM_CFG::RTM_RETIME_ALL_RAMS.m_value;
    if (!roms && !rams && !all_rams) return std::nullopt;
    const bool rom = (atom->is_ram() && CUT_RAM_UTIL::is_intrinsic_rom(atom)) ||
                     (atom->is_lutram() && CUT_DRIX_UTIL::is_lutram_intrinsic_rom(atom));
    // Two options are conditional and one is not. With only the RAM option on, a LUT-RAM or a
    // single-clock block RAM passes, while a dual-clock block RAM gives a firm false instead of
    // "undecided". With only the ROM option on, just intrinsic ROMs pass.
    const bool retimed =
        (roms && rom) || (rams && (atom->is_lutram() || !CUT_DRIX_UTIL::is_dual_clock_ram(atom))) || all_rams;
    if (!retimed) return false;
    // From here on the exclusions are those of rtm_is_retimeable_ram in the same order, but each
    // one logs its reason.
    if (!RTM_CFG::RTM_RETIME_RAMS_WITH_MIF.m_value && rtm_ram_has_mif(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it has a mif file.", node, mgr);
        return false;
    }
    if (!RTM_CFG::RTM_RETIME_ECC_RAMS.m_value && l_ram_in_ecc_mode(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it is in ECC mode.", node, mgr);
        return false;
    }
    if (!RTM_CFG::RTM_RETIME_MIXED_WIDTH_RAMS.m_value && l_ram_in_mixed_width_mode(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it is in Mixed Width mode.", node, mgr);
        return false;
    }
    if (!RTM_CFG::RTM_RETIME_FORWARDING_RAMS.m_value && l_ram_in_forwarding_mode(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it is in Forwarding mode.", node, mgr);
        return false;
    }
    if (l_is_active_wren_ram_with_mif(atom)) {
        l_must_register_msg("RAM node %d (%s) can't register since it has active wren and a mif.", node, mgr);
        return false;
    }
    l_must_register_msg("node %d (%s) is buried ram/lutram... must register.", node, mgr);
    return true;
}

// The cell's internal nodes that are live.
template <class F>
void l_for_each_internal_node(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist, F&& f)
{
    RTM_ASSERT(cell != nullptr && tdb_netlist != nullptr);
    for (int id : cell->get_internal_node_ids(tdb_netlist))
        if (const TDB_NODE* node = tdb_netlist->get_node(id)) f(node);
}
}  // namespace

void rtm_get_buried_registers(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                              const RTM_DRIX_SLOT_MGR& mgr, std::vector<const TDB_NODE*>& out)
{
    l_for_each_internal_node(cell, tdb_netlist, [&](const TDB_NODE* node) {
        if (!node->is_reg()) return;
        // A register must have a counterpart in the unified view, since otherwise its type cannot
        // be looked up. The keeper variant below skips such nodes instead, and it also accepts
        // buried nodes that are not registers.
        const int id = l_rnl_id_of_tdb_node(node, mgr);
        if (id == -1) l_no_rnl_node();
        if (l_recorded_type(id, mgr) == RTM_NODE_TYPE_BURIED) out.push_back(node);
    });
}

void rtm_get_buried_type_drix_keepers(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* tdb_netlist,
                                      const RTM_DRIX_SLOT_MGR& mgr, std::vector<const TDB_NODE*>& out)
{
    l_for_each_internal_node(cell, tdb_netlist, [&](const TDB_NODE* node) {
        const int id = l_rnl_id_of_tdb_node(node, mgr);
        if (id != -1 && l_recorded_type(id, mgr) == RTM_NODE_TYPE_BURIED) out.push_back(node);
    });
}

// A node without the register flag answers false before any lookup, so only registers need a
// counterpart in the manager's view. An absent node or a register without a counterpart is an
// internal error.
template <class NODE>
bool rtm_get_node_must_register_buried_type(NODE node, const RTM_DRIX_SLOT_MGR& mgr)
{
    if (!l_is_present(node)) l_no_rnl_node();
    if ((node->get_flags() & TDB_NODE_FLAG_REG) == 0) return false;
    const RNL_NODE_P rnl_node = l_rnl_node(node, mgr);
    if (!rnl_node.is_present()) l_no_rnl_node();
    return l_recorded_type(rnl_node.get_debug_id(), mgr) == RTM_NODE_TYPE_BURIED;
}

// The template's body lives in this file, so each node kind used from elsewhere must be
// instantiated here or the program does not link.
template bool rtm_get_node_must_register_buried_type<const RTM_NODE*>(const RTM_NODE*, const RTM_DRIX_SLOT_MGR&);
template bool rtm_get_node_must_register_buried_type<const TDB_NODE*>(const TDB_NODE*, const RTM_DRIX_SLOT_MGR&);
template bool rtm_get_node_must_register_buried_type<RNL_NODE_P>(RNL_NODE_P, const RTM_DRIX_SLOT_MGR&);

bool rtm_get_node_must_register_but_can_move(RNL_NODE_P node, int slot_id, const RTM_DRIX_SLOT_MGR& mgr, bool early)
{
    // An absent node or one that is not a keeper is simply no candidate. This tolerance does not
    // extend to rtm_get_node_min_reg, whose second test needs a present node.
    if (!node.is_present() || !node.is_keeper()) return false;

    // The type comes from the keeper recorded for the slot, not from the node. With an invalid
    // slot id, or one that the map does not know, it stays UNKNOWN, and then only the metadata
    // lock can still lead to true.
    RTM_NODE_TYPE type = RTM_NODE_TYPE_UNKNOWN;
    const RTM_GENERIC_VECTOR_MAP& anchor_to_keeper = mgr.anchor_to_keeper();
    if (slot_id != RTM_DRIX_SLOT::INVALID_SLOT_ID && slot_id >= 0 &&
        anchor_to_keeper.exists(static_cast<unsigned int>(slot_id)))
        type = l_recorded_type(anchor_to_keeper.get(static_cast<unsigned int>(slot_id)), mgr);

    const CDB_ATOM_NODE* atom = mgr.rnl_netlist()->get_atom_from_node(node);
    if (atom == nullptr) return false;

    // For a flip-flop slot during early retiming the early-retime data gives the whole answer;
    // neither the lock nor the buried rules are consulted. That data must already exist.
    if (type == RTM_NODE_TYPE_FF && early) {
        const RTM_EARLY_RETIME* er_data = RTM_EARLY_RETIME::m_singleton;
        if (er_data == nullptr) MSG_INTERNAL_ERROR::report("er_data != nullptr", "RTM", __FILE__, __LINE__);
        return er_data->is_atom_min_reg_for_early_retime(atom);
    }
    // Tested before the type filter below, so a locked register of any recorded type must
    // register.
    if (node.is_reg() && rtm_is_locked_by_a2c(atom)) {
        l_must_register_msg("Marking node %d (%s) as must register due to A2C constraint", node, mgr);
        return true;
    }
    if (type != RTM_NODE_TYPE_BURIED) return false;

    if (atom->is_lutram() || atom->is_ram()) {
        // An engaged answer is final, even when it is false. Only an empty one, with all three RAM
        // options off, goes on to the DDIO rule at the end.
        if (const std::optional<bool> answer = l_ram_must_register(node, atom, mgr)) return *answer;
    } else if (CUT_DRIX_UTIL::is_a_mac(atom) && RTM_CFG::RTM_RETIME_DSPS.m_value) {
        const bool in_chain = l_dsp_in_chain(atom);
        if (!RTM_CFG::RTM_RETIME_FP_DSPS.m_value && atom->is_fp_mac()) {
            l_must_register_msg("node %d (%s) is buried fp dsp... can't register.", node, mgr);
            return false;
        }
        if (!RTM_CFG::RTM_RETIME_DSP_CHAINS.m_value && atom->is_mac() && in_chain) {
            l_must_register_msg("node %d (%s) is buried dsp in chain... can't register.", node, mgr);
            return false;
        }
        if (!RTM_CFG::RTM_RETIME_FP_DSP_CHAINS.m_value && atom->is_fp_mac() && in_chain) {
            l_must_register_msg("node %d (%s) is buried fp dsp in chain... can't register.", node, mgr);
            return false;
        }
        l_must_register_msg("node %d (%s) is buried dsp... must register.", node, mgr);
        return true;
    }

    if ((atom->is_ddio_in() || atom->is_ddio_out()) && RTM_CFG::RTM_RETIME_DDIO.m_value) {
        l_must_register_msg("node %d (%s) is buried ddio... must register.", node, mgr);
        return true;
    }
    return false;
}

int rtm_get_node_min_reg(RNL_NODE_P node, int slot_id, const RTM_DRIX_SLOT_MGR& mgr, bool early)
{
    // The result is 0 or 1. A buried register that the movable rule turns down still needs its
    // register through the second test: a RAM refused for ECC mode gets false from the first line
    // and 1 from the next.
    if (rtm_get_node_must_register_but_can_move(node, slot_id, mgr, early)) return 1;
    return rtm_get_node_must_register_buried_type(node, mgr) ? 1 : 0;
}

const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom)
{
    if (node == nullptr) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
    const TDB_NETLIST* tdb_netlist = mgr.tdb_netlist();
    if (tdb_netlist == nullptr) MSG_INTERNAL_ERROR::report("tdb_netlist", "RTM", __FILE__, __LINE__);
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(tdb_netlist, node);
    // Names are tried from the most to the least specific: the atom for a timing pin or, on
    // request, a buried register; then the node's own name; then its output term; then the driver
    // of its input term; and at last the atom for any node. Each step runs only while no name has
    // been found. The result may still be null.
    const HDB_INSTANCE_NAME* name = nullptr;
    if (atom != nullptr &&
        (node->is_sta_pin() || (buried_by_atom && rtm_get_node_must_register_buried_type(node, mgr))))
        name = atom->get_instance_name();
    // The atom's name is preferred only under the condition above, because one atom can own
    // several nodes that would otherwise all get the same name.
    if (name == nullptr) name = node->get_iname();
    if (name == nullptr && node->get_oterm() != nullptr) name = node->get_oterm()->get_instance_name();
    if (name == nullptr && node->get_iterm() != nullptr) {
        const CDB_ATOM_OTERM* driver = node->get_iterm()->get_source(CDB_TRAVERSE::FLATTEN);
        if (driver != nullptr) name = driver->get_instance_name();
    }
    if (name == nullptr && atom != nullptr) name = atom->get_instance_name();
    return name;
}

const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom)
{
    if (node == nullptr) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
    // A node with a host node behind it gets the host node's name, so both views agree on it.
    // Others have only their atom, and without a retiming netlist even that cannot be found, so
    // the result may be null.
    if (node->is_tdb_backed() && node->get_tdb_node() != nullptr)
        return rtm_get_instance_name_for_node(node->get_tdb_node(), mgr, buried_by_atom);
    const CDB_ATOM_NODE* atom = mgr.rtm_netlist() == nullptr ? nullptr : node->get_atom(mgr.rtm_netlist());
    return atom == nullptr ? nullptr : atom->get_instance_name();
}

const HDB_INSTANCE_NAME* rtm_get_instance_name_for_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr,
                                                        bool buried_by_atom)
{
    if (!node.is_present()) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
    if (node.is_rtm()) return rtm_get_instance_name_for_node(node.get_rtm_node(), mgr, buried_by_atom);
    return rtm_get_instance_name_for_node(node.get_tdb_node(), mgr, buried_by_atom);
}

std::string rtm_get_instance_based_string_for_node(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                   bool buried_by_atom)
{
    if (const HDB_INSTANCE_NAME* name = rtm_get_instance_name_for_node(node, mgr, buried_by_atom))
        return name->get_short_hpath(0);
    // Falls back to the timing netlist's own text when no instance name exists, so a caller gets
    // printable text for such nodes too. The node must not be null, and the name lookup above
    // reports it if it is.
    std::string out;
    node->get_string_name(mgr.tdb_netlist(), out, 0);
    return out;
}

std::string rtm_get_instance_based_string_for_node(const RTM_NODE* node, const RTM_DRIX_SLOT_MGR& mgr,
                                                   bool buried_by_atom)
{
    if (const HDB_INSTANCE_NAME* name = rtm_get_instance_name_for_node(node, mgr, buried_by_atom))
        return name->get_short_hpath(0);
    return node->get_string_name(mgr.rtm_netlist());
}

std::string rtm_get_instance_based_string_for_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr, bool buried_by_atom)
{
    if (!node.is_present()) MSG_INTERNAL_ERROR::report("node", "RTM", __FILE__, __LINE__);
    if (node.is_rtm()) return rtm_get_instance_based_string_for_node(node.get_rtm_node(), mgr, buried_by_atom);
    return rtm_get_instance_based_string_for_node(node.get_tdb_node(), mgr, buried_by_atom);
}

// ---------------------------------------------------------------------------
// RAM edges and register-slot lookups
// ---------------------------------------------------------------------------

namespace {
// The address and clock numbers are input port types, and the two OUT numbers are output port
// types. l_implements_in and l_implements_out cast to different enumerations, so a number must be
// passed to the matching one.
constexpr int RAM_ADDR_A = 109;
constexpr int RAM_ADDR_B = 110;
constexpr int RAM_CLK0 = 35;
constexpr int RAM_CLK1 = 36;
constexpr int RAM_OUT_A = 41;
constexpr int RAM_OUT_B = 42;
constexpr int REG_CLK = 7;
constexpr unsigned int EDGE_CUT = 0x1u;
constexpr unsigned int EDGE_ADDED_TPD = 0x2u;
constexpr unsigned int EDGE_SCC = 0x20000000u;

bool l_implements_in(const TDB_NODE* node, int type)
{
    return rtm_tdb_node_implements_input_type(node, static_cast<DB_INPUT_PORT_TYPE>(type));
}

bool l_implements_out(const TDB_NODE* node, int type)
{
    return rtm_tdb_node_implements_output_type(node, static_cast<DB_OUTPUT_PORT_TYPE>(type));
}

std::vector<const TDB_NODE*> l_buried_registers(const TDB_NETLIST_CELL* cell, const TDB_NETLIST* netlist,
                                                const RTM_DRIX_SLOT_MGR& slots)
{
    // A missing cell gives an empty list, so the callers' tests on the number of registers also
    // cover that case.
    std::vector<const TDB_NODE*> out;
    if (cell != nullptr) rtm_get_buried_registers(cell, netlist, slots, out);
    return out;
}

// The clock driver of a flip-flop: the source of its clock input when that
// input is present and not tied to a constant.
const CDB_ATOM_OTERM* l_ff_clock_driver(const CDB_ATOM_NODE* ff)
{
    const CDB_ATOM_ITERM* clk = ff->get_input_term_by_type(REG_CLK);
    if (clk == nullptr || l_is_tied_to_constant(clk)) return nullptr;
    return clk->get_source(CDB_TRAVERSE::FLATTEN);
}

// The common clock driver of the flip-flops that drive the LUT-RAM's read
// address; none when one of them fails or they disagree.
const CDB_ATOM_OTERM* l_get_read_address_regs_clock_driver(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom->is_lutram());
    const CDB_ATOM_OTERM* common = nullptr;
    for (CDB_ATOM_VALID_ITERM_ITER it(atom, true), end(atom, false); it != end; ++it) {
        const CDB_ATOM_ITERM* iterm = *it;
        RTM_ASSERT(iterm);
        // Inputs other than read-address bits, and bits tied to a constant, say nothing about the
        // clock and are skipped. If the remaining bits come from registers on clocks c and c, the
        // result is c; if one is on d, it is null. With no bit left the result is null as well.
        if (!iterm->is_used_as(RAM_ADDR_B) || l_is_tied_to_constant(iterm)) continue;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* reg = source == nullptr ? nullptr : source->get_my_node();
        if (reg == nullptr || !reg->is_ff() || !reg->implements(REG_CLK)) return nullptr;
        const CDB_ATOM_OTERM* driver = l_ff_clock_driver(reg);
        if (driver == nullptr || (common != nullptr && driver != common)) return nullptr;
        common = driver;
    }
    return common;
}

// The common clock driver of the flip-flops the LUT-RAM's read data feeds.
const CDB_ATOM_OTERM* l_get_read_output_regs_clock_driver(const CDB_ATOM_NODE* atom)
{
    const CDB_ATOM_OTERM* out = atom->get_output_term_by_type(RAM_OUT_B);
    // Without any sink there is no register to take a clock from. Otherwise one sink that is not a
    // clocked flip-flop, or a second clock among them, rules the common clock out.
    if (out == nullptr || out->get_first_fanout(0) == nullptr) return nullptr;
    const CDB_ATOM_OTERM* common = nullptr;
    for (const CDB_ATOM_ITERM* sink : cdb_fanout_flatten(out)) {
        const CDB_ATOM_NODE* reg = sink->get_my_node();
        if (reg == nullptr) continue;
        if (!reg->is_ff() || !reg->implements(REG_CLK)) return nullptr;
        const CDB_ATOM_OTERM* driver = l_ff_clock_driver(reg);
        if (driver == nullptr || (common != nullptr && driver != common)) return nullptr;
        common = driver;
    }
    return common;
}

// One buried (write) register on clock 35 and the write address, and no
// connected read clock.
bool l_does_lutram_have_only_write_clock(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist,
                                         const RTM_DRIX_SLOT_MGR& slots)
{
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    if (cell == nullptr) return false;
    const std::vector<const TDB_NODE*> buried = l_buried_registers(cell, netlist, slots);
    // The one buried register has to be the write one. A second would mean that the read side is
    // registered inside the cell, which is the packed mode tested elsewhere.
    if (buried.size() != 1) return false;
    const TDB_NODE* w = buried.front();
    if (!l_implements_in(w, RAM_CLK0) || !l_implements_in(w, RAM_ADDR_A) || l_implements_in(w, RAM_CLK1) ||
        l_implements_in(w, RAM_ADDR_B))
        return false;
    const CDB_ATOM_ITERM* read_clock = atom->get_input_term_by_type(RAM_CLK1);
    return read_clock == nullptr || !read_clock->is_connected();
}

// Asks in both directions because the order of the buried registers in the list does not tell
// which one drives the other.
bool l_buried_pair_connected(const TDB_NODE* a, const TDB_NODE* b)
{
    return a == b || l_is_src_connected_to_dst_in_at_most_two_hops(a, b) ||
           l_is_src_connected_to_dst_in_at_most_two_hops(b, a);
}

// Called only once a block RAM has been given a supported mode. The code that later tells the two
// registers apart depends on there being exactly two and on their being connected.
void l_sanity_check_buried_ram_node_pair(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist,
                                         const RTM_DRIX_SLOT_MGR& slots)
{
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    const std::vector<const TDB_NODE*> buried = l_buried_registers(cell, netlist, slots);
    const bool got_pair = buried.size() == 2;
    RTM_ASSERT(got_pair);
    const bool buried_nodes_connected_in_at_most_two_hops = l_buried_pair_connected(buried[0], buried[1]);
    RTM_ASSERT(buried_nodes_connected_in_at_most_two_hops);
}

const char* l_ram_mode_name(RTM_RAM_MODE mode)
{
    switch (mode) {
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A";
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM";
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A";
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM";
        case RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG:
            return "RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG";
        case RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A:
            return "RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A";
        case RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A:
            return "RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A";
        case RTM_RAM_MODE_UNSUPPORTED:
            break;
    }
    return "RTM_RAM_MODE_UNSUPPORTED";
}

// The write clock's source when input 35 is implemented, present and not
// tied to a constant; none otherwise.
const CDB_ATOM_OTERM* l_write_clock_source(const CDB_ATOM_NODE* atom)
{
    if (!atom->implements(RAM_CLK0)) return nullptr;
    const CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(RAM_CLK0);
    if (clk == nullptr || l_is_tied_to_constant(clk)) return nullptr;
    return clk->get_source(CDB_TRAVERSE::FLATTEN);
}

// Mode 4: two buried registers, the write one (W) on clock 35 and the write
// address, the read one (R) on clock 36 and the read address.
bool l_is_lutram_packed_oreg(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots)
{
    if (!CUT_DRIX_UTIL::is_dual_clock_ram(atom) || CUT_RAM_UTIL::get_ram_mode(atom) != CUT_RAM_MODE_SIMPLE_DUAL_PORT)
        return false;
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    if (cell == nullptr) return false;
    const std::vector<const TDB_NODE*> buried = l_buried_registers(cell, netlist, slots);
    if (buried.size() != 2) return false;
    const TDB_NODE* a = buried[0];
    const TDB_NODE* b = buried[1];
    const bool buried_nodes_connected_in_at_most_two_hops = l_buried_pair_connected(a, b);
    RTM_ASSERT(buried_nodes_connected_in_at_most_two_hops);
    // The list order does not say which register is the write one, so the write clock decides. If
    // the first register has it, the second must not have it too. In the other branch the first is
    // already known to lack it, so no such test is needed there.
    bool roles;
    if (l_implements_in(a, RAM_CLK0))
        roles = l_implements_in(a, RAM_ADDR_A) && l_implements_in(b, RAM_CLK1) && l_implements_in(b, RAM_ADDR_B) &&
                !l_implements_in(b, RAM_CLK0);
    else
        roles = l_implements_in(b, RAM_CLK0) && l_implements_in(b, RAM_ADDR_A) && l_implements_in(a, RAM_CLK1) &&
                l_implements_in(a, RAM_ADDR_B);
    if (!roles) return false;
    // The ports alone do not settle the mode. The registers in front of the read address must also
    // run on the write clock, which makes the whole input side share one clock.
    const CDB_ATOM_OTERM* w = l_write_clock_source(atom);
    return w != nullptr && l_get_read_address_regs_clock_driver(atom) == w;
}

RTM_RAM_MODE l_classify_ram(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots)
{
    // The enumeration's maximum stands for "no clock" in the port queries below, so a missing
    // clock is compared with this value.
    const DB_INPUT_PORT_TYPE none = dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
    if (atom->is_ram()) {
        if (!CUT_DRIX_UTIL::is_dual_clock_ram(atom)) return RTM_RAM_MODE_UNSUPPORTED;
        const int host_mode = CUT_RAM_UTIL::get_ram_mode(atom);
        const DB_INPUT_PORT_TYPE ca =
            CUT_RAM_UTIL::get_physical_port_clock(atom, static_cast<DB_INPUT_PORT_TYPE>(RAM_ADDR_A));
        const DB_INPUT_PORT_TYPE cb =
            CUT_RAM_UTIL::get_physical_port_clock(atom, static_cast<DB_INPUT_PORT_TYPE>(RAM_ADDR_B));
        const DB_INPUT_PORT_TYPE oa =
            CUT_RAM_UTIL::get_physical_port_clock(atom, static_cast<DB_OUTPUT_PORT_TYPE>(RAM_OUT_A));
        const DB_INPUT_PORT_TYPE ob =
            CUT_RAM_UTIL::get_physical_port_clock(atom, static_cast<DB_OUTPUT_PORT_TYPE>(RAM_OUT_B));
        RTM_RAM_MODE mode = RTM_RAM_MODE_UNSUPPORTED;
        // With address clocks A=35 and B=36 and output B on 36 or without a clock, each side has
        // its own clock and the mode is read/write. With both addresses on 35 and output B on 36,
        // the clocks split between input and output instead. Any other mix stays unsupported.
        if (host_mode == CUT_RAM_MODE_SIMPLE_DUAL_PORT && ca != none && cb != none) {
            if ((ob == cb || ob == none) && ca != cb)
                mode = RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A;
            else if (ca == cb && ob != none && ob != cb)
                mode = RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_Z20A;
        } else if (host_mode == CUT_RAM_MODE_TRUE_DUAL_PORT && ca != none && cb != none) {
            // Both address ports on one clock and both outputs on another give the input/output
            // mode. If each port keeps its own clock for address and output and the two differ, it
            // is the A/B mode. The tests need equal and unequal address clocks respectively, so at
            // most one can match.
            if (oa != none && ob != none && ca == cb && oa == ob && ca != oa)
                mode = RTM_RAM_MODE_TRUE_DUAL_PORT_IO_CLKS_Z20A;
            else if ((oa == ca || oa == none) && (ob == cb || ob == none) && ca != cb)
                mode = RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A;
        }
        if (mode != RTM_RAM_MODE_UNSUPPORTED) l_sanity_check_buried_ram_node_pair(atom, netlist, slots);
        return mode;
    }
    // LUT-RAMs.
    if (l_does_lutram_have_only_write_clock(atom, netlist, slots)) {
        const CDB_ATOM_OTERM* w = l_write_clock_source(atom);
        const CDB_ATOM_OTERM* read_address = l_get_read_address_regs_clock_driver(atom);
        if (w != nullptr && read_address == w) {
            const CDB_ATOM_OTERM* read_output = l_get_read_output_regs_clock_driver(atom);
            if (read_output != nullptr && read_output != w) return RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM;
        }
    }
    if (l_is_lutram_packed_oreg(atom, netlist, slots)) return RTM_RAM_MODE_SIMPLE_DUAL_PORT_IO_CLKS_LUTRAM_PACKED_OREG;
    // Same structure as the first test, but now the read-address registers are on a clock other
    // than the write clock and the output registers share it. The two tests exclude each other
    // through the read-address clock.
    if (l_does_lutram_have_only_write_clock(atom, netlist, slots)) {
        const CDB_ATOM_OTERM* w = l_write_clock_source(atom);
        const CDB_ATOM_OTERM* read_address = l_get_read_address_regs_clock_driver(atom);
        if (w != nullptr && read_address != nullptr && read_address != w &&
            l_get_read_output_regs_clock_driver(atom) == read_address)
            return RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_LUTRAM;
    }
    return RTM_RAM_MODE_UNSUPPORTED;
}

// The end nodes of an edge of each kind and their atoms.
struct RAM_EDGE_ENDS
{
    const CDB_ATOM_NODE* atom = nullptr;  // the common atom of both ends, else null
    const TDB_EDGE* tdb_edge = nullptr;   // the host edge for the hop test
};

RAM_EDGE_ENDS l_ram_edge_ends(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    RAM_EDGE_ENDS out;
    const TDB_NETLIST* netlist = slots.tdb_netlist();
    // The host edge is set even when the ends turn out not to share an atom. Users of this result
    // must look at the atom first, as null there means the edge is not inside one atom.
    out.tdb_edge = edge;
    const TDB_NODE* src = netlist->get_node(edge->get_src_id());
    const TDB_NODE* dst = netlist->get_node(edge->get_dst_id());
    if (src == nullptr || dst == nullptr) return out;
    const CDB_ATOM_NODE* a = tdb_get_atom_from_node(netlist, src);
    out.atom = a != nullptr && a == tdb_get_atom_from_node(netlist, dst) ? a : nullptr;
    return out;
}

// A node with a host node takes its atom from the timing netlist; any other node asks the retiming
// netlist.
const CDB_ATOM_NODE* l_rtm_node_atom(const RTM_NODE* node, const RTM_NETLIST* rtm_netlist)
{
    if (node->is_tdb_backed() && node->get_tdb_node() != nullptr)
        return tdb_get_atom_from_node(rtm_netlist->get_tdb_netlist(), node->get_tdb_node());
    return node->get_atom(rtm_netlist);
}

RAM_EDGE_ENDS l_ram_edge_ends(const RTM_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    RAM_EDGE_ENDS out;
    const RTM_NETLIST* rtm_netlist = slots.rtm_netlist();
    const RTM_NODE* src = edge->get_src_id() == -1 ? nullptr : rtm_netlist->find_node(edge->get_src_id());
    const RTM_NODE* dst = edge->get_dst_id() == -1 ? nullptr : rtm_netlist->find_node(edge->get_dst_id());
    if (src == nullptr || dst == nullptr) return out;
    const CDB_ATOM_NODE* a = l_rtm_node_atom(src, rtm_netlist);
    out.atom = a != nullptr && a == l_rtm_node_atom(dst, rtm_netlist) ? a : nullptr;
    // The host edge is looked up only for an edge inside one atom, and there it must exist. For
    // other edges it stays null, which does no harm because callers stop at the null atom.
    if (out.atom != nullptr) {
        const TDB_EDGE* tdb_edge = edge->get_tdb_edge(slots.tdb_netlist());
        RTM_ASSERT(tdb_edge != nullptr);
        out.tdb_edge = tdb_edge;
    }
    return out;
}

RAM_EDGE_ENDS l_ram_edge_ends(RNL_EDGE_P edge, const RTM_DRIX_SLOT_MGR& slots)
{
    RAM_EDGE_ENDS out;
    const RNL_NETLIST* view = slots.rnl_netlist();
    const RNL_NODE_P src = edge.get_src_node(view);
    const RNL_NODE_P dst = edge.get_dst_node(view);
    if (src == nullptr || dst == nullptr) return out;
    const CDB_ATOM_NODE* a = view->get_atom_from_node(src);
    out.atom = a != nullptr && a == view->get_atom_from_node(dst) ? a : nullptr;
    if (out.atom != nullptr) {
        const TDB_EDGE* tdb_edge = edge.get_tdb_edge(view);
        RTM_ASSERT(tdb_edge != nullptr);
        out.tdb_edge = tdb_edge;
    }
    return out;
}

// The overloads of l_ram_edge_ends hide the edge kind, so one body serves host edges, retiming
// edges and handles. An edge between two atoms or inside another kind of atom is unsupported.
template <class EDGE>
RTM_RAM_MODE l_ram_mode_of_edge(EDGE edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const RAM_EDGE_ENDS ends = l_ram_edge_ends(edge, slots);
    if (ends.atom == nullptr || !(ends.atom->is_ram() || ends.atom->is_lutram())) return RTM_RAM_MODE_UNSUPPORTED;
    return rtm_get_ram_mode(ends.atom, slots.tdb_netlist(), slots);
}

// Accepts only a single-clock RAM in simple dual-port mode with exactly two buried keepers, and
// only an edge lying on a path of at most two hops between them, in either direction. Other edges
// in the same cell, such as those from the inputs, give false.
template <class EDGE>
bool l_is_sc_ram_edge(EDGE edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const RAM_EDGE_ENDS ends = l_ram_edge_ends(edge, slots);
    const CDB_ATOM_NODE* atom = ends.atom;
    if (atom == nullptr) return false;
    if (!atom->is_lutram() && (!atom->is_ram() || CUT_DRIX_UTIL::is_dual_clock_ram(atom))) return false;
    if (CUT_RAM_UTIL::get_ram_mode(atom) != CUT_RAM_MODE_SIMPLE_DUAL_PORT) return false;
    const TDB_NETLIST* netlist = slots.tdb_netlist();
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    RTM_ASSERT(cell != nullptr);
    std::vector<const TDB_NODE*> keepers;
    rtm_get_buried_type_drix_keepers(cell, netlist, slots, keepers);
    if (keepers.size() != 2) return false;
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(ends.tdb_edge, keepers[0], keepers[1]) ||
           rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(ends.tdb_edge, keepers[1], keepers[0]);
}

// The buried registers of the cell of the edge's source node.
std::vector<const TDB_NODE*> l_buried_registers_of_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots,
                                                        const TDB_NETLIST** netlist_out = nullptr,
                                                        const TDB_NETLIST_CELL** cell_out = nullptr)
{
    // The cell is that of the edge's source node, so for an edge leaving a RAM this is the RAM.
    // The edge must have a source node that belongs to a cell.
    const TDB_NODE* src = edge->get_src_node();
    const TDB_NETLIST* netlist = src == nullptr ? nullptr : src->get_netlist();
    const TDB_NETLIST_CELL* src_cell = netlist == nullptr ? nullptr : netlist->get_cell_from_tdb_node(src);
    RTM_ASSERT(src_cell);
    if (netlist_out != nullptr) *netlist_out = netlist;
    if (cell_out != nullptr) *cell_out = src_cell;
    return l_buried_registers(src_cell, netlist, slots);
}

// (read node, write node) of the RAM cell the edge leaves.
std::pair<const TDB_NODE*, const TDB_NODE*> l_identify_read_and_write_nodes_for_ram_edge(const TDB_EDGE* edge,
                                                                                         const RTM_DRIX_SLOT_MGR& slots)
{
    const TDB_NETLIST* netlist = nullptr;
    const TDB_NETLIST_CELL* cell = nullptr;
    const std::vector<const TDB_NODE*> buried_nodes = l_buried_registers_of_edge(edge, slots, &netlist, &cell);
    const TDB_NODE* write_node = nullptr;
    const TDB_NODE* read_node = nullptr;
    // With two buried registers the write one takes the write address, and the read one takes the
    // read address and drives output B. Both orders are tried because the list order carries no
    // meaning. If neither fits, the assertion at the end stops the search.
    if (buried_nodes.size() == 2) {
        const TDB_NODE* b0 = buried_nodes[0];
        const TDB_NODE* b1 = buried_nodes[1];
        if (l_implements_in(b0, RAM_ADDR_A) && l_implements_in(b1, RAM_ADDR_B) && l_implements_out(b1, RAM_OUT_B)) {
            write_node = b0;
            read_node = b1;
        } else if (l_implements_in(b1, RAM_ADDR_A) && l_implements_in(b0, RAM_ADDR_B) &&
                   l_implements_out(b0, RAM_OUT_B)) {
            write_node = b1;
            read_node = b0;
        }
    } else {
        // A LUT-RAM may have only its write register buried. The read side is then represented by
        // the timing node of output B, which must exist.
        RTM_ASSERT(buried_nodes.size() == 1);
        write_node = buried_nodes[0];
        const CDB_ATOM_NODE* src_atom = cell->get_atom();
        RTM_ASSERT(src_atom);
        const CDB_ATOM_OTERM* output_term = src_atom->get_output_term_by_type(RAM_OUT_B);
        RTM_ASSERT(output_term);
        read_node = netlist->get_tdb_node_from_oterm(output_term);
    }
    RTM_ASSERT(write_node && read_node);
    // Read comes first and write second. The two direction tests further down take the pair apart
    // by position, so swapping it would exchange their answers.
    return {read_node, write_node};
}

// (input node, output node) of the RAM cell the edge leaves.
std::pair<const TDB_NODE*, const TDB_NODE*>
l_identify_input_and_output_nodes_for_ram_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const std::vector<const TDB_NODE*> buried_nodes = l_buried_registers_of_edge(edge, slots);
    RTM_ASSERT(buried_nodes.size() == 2);
    const TDB_NODE* b0 = buried_nodes[0];
    const TDB_NODE* b1 = buried_nodes[1];
    const TDB_NODE* in_reg = nullptr;
    const TDB_NODE* out_reg = nullptr;
    // Here one register takes both addresses and the other drives output B, as in the modes whose
    // clocks split between input and output. A RAM with one address per register matches neither
    // order and trips the assertion.
    if (l_implements_in(b0, RAM_ADDR_A) && l_implements_in(b0, RAM_ADDR_B) && l_implements_out(b1, RAM_OUT_B)) {
        in_reg = b0;
        out_reg = b1;
    } else if (l_implements_in(b1, RAM_ADDR_A) && l_implements_in(b1, RAM_ADDR_B) && l_implements_out(b0, RAM_OUT_B)) {
        in_reg = b1;
        out_reg = b0;
    }
    RTM_ASSERT(in_reg && out_reg);
    return {in_reg, out_reg};
}

// The view's edge flags decide which single fan-in is the parent.
bool l_has(RNL_EDGE_P edge, unsigned int flag) { return (edge.get_flags() & flag) != 0; }

template <class NODE, class NETLIST>
NODE l_get_single_parent_node(NODE node, const NETLIST* netlist);

// The one node feeding a node: its only fan-in; among several the last plain
// one, else the last scc one, else the last cut one, else (after the
// developer assertion) the last added_tpd one; without fan-ins of that walk
// the first synchronous input.
template <>
RNL_NODE_P l_get_single_parent_node<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P node, const RNL_NETLIST* netlist)
{
    std::vector<RNL_EDGE_P> fanins;
    for (RNL_EDGE_ITER it = node.begin_fanin(netlist); it != RNL_NODE_P::end_fanin(); ++it) fanins.push_back(*it);
    RNL_EDGE_P edge;
    if (fanins.size() == 1) {
        edge = fanins.front();
    } else if (fanins.size() > 1) {
        RNL_EDGE_P plain, scc, cut, added_tpd;
        for (RNL_EDGE_P e : fanins) {
            if (e == nullptr) continue;
            // The order of the tests decides for edges with several flags: 0x3 counts as added_tpd
            // and not as cut, and 0x20000001 counts as cut and not as scc. Within a class a later
            // edge replaces an earlier one.
            if (l_has(e, EDGE_ADDED_TPD))
                added_tpd = e;
            else if (l_has(e, EDGE_CUT))
                cut = e;
            else if (l_has(e, EDGE_SCC))
                scc = e;
            else
                plain = e;
        }
        // A null handle falls through to the next class. An edge that is only added_tpd is held
        // back for the branch below, since it is a last resort.
        edge = plain != nullptr ? plain : scc != nullptr ? scc : cut;
        if (edge == nullptr) {
            const std::string name = node.get_string_name(netlist);
            RTM_DEV_ASSERT(false, "node (id=%d) %s has no usable fanin", node.get_debug_id(), name.c_str());
            edge = added_tpd;
            if (edge == nullptr)
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "node (id=%d) %s has no fanins",
                                                node.get_debug_id(), name.c_str());
        }
    } else {
        // A register has no ordinary fan-in in this walk, so the step goes through its first
        // synchronous edge. A node with neither kind of edge cannot be followed upwards and is an
        // error.
        const RNL_EDGE_ITER synch = node.begin_synch_edges(netlist);
        if (synch == RNL_NODE_P::end_fanin())
            MSG_INTERNAL_ERROR::report("Expected a synch edge!", "RTM", __FILE__, __LINE__);
        edge = *synch;
    }
    RTM_ASSERT(edge);
    const RNL_NODE_P parent = edge.get_src_node(netlist);
    RTM_ASSERT(parent);
    return parent;
}

// The output term of a latch atom.
const CDB_ATOM_OTERM* l_latch_oterm(const CDB_ATOM_NODE* atom)
{
    // Prefers the registered output and otherwise takes the first output term in the list. The
    // result is null only when neither exists.
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    if (oterm == nullptr && !atom->oterms().empty()) oterm = atom->oterms().front().get();
    return oterm;
}
}  // namespace

// The mode is worked out anew and logged on each call, so a caller that walks many edges of the
// same RAM repeats both.
RTM_RAM_MODE rtm_get_ram_mode(const CDB_ATOM_NODE* atom, const TDB_NETLIST* netlist, const RTM_DRIX_SLOT_MGR& slots)
{
    if (atom == nullptr || !(atom->is_ram() || atom->is_lutram())) return RTM_RAM_MODE_UNSUPPORTED;
    const RTM_RAM_MODE mode = l_classify_ram(atom, netlist, slots);
    RTM_DBG::msg("RTM RAM MODE! The node %s is %s!", atom->get_string_hpath().c_str(), l_ram_mode_name(mode));
    return mode;
}

RTM_RAM_MODE rtm_get_ram_mode(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    return l_ram_mode_of_edge(edge, slots);
}

RTM_RAM_MODE rtm_get_ram_mode(const RTM_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    return l_ram_mode_of_edge(edge, slots);
}

RTM_RAM_MODE rtm_get_ram_mode(RNL_EDGE_P edge, const RTM_DRIX_SLOT_MGR& slots)
{
    return l_ram_mode_of_edge(edge, slots);
}

bool rtm_is_sc_ram_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots) { return l_is_sc_ram_edge(edge, slots); }

bool rtm_is_sc_ram_edge(const RTM_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots) { return l_is_sc_ram_edge(edge, slots); }

bool rtm_is_sc_ram_edge(RNL_EDGE_P edge, const RTM_DRIX_SLOT_MGR& slots) { return l_is_sc_ram_edge(edge, slots); }

// The edge may be the direct hop from the write node to the read node or either half of a two-hop
// path. The pair holds the read node first, hence the swapped order of the arguments.
bool rtm_is_write_to_read_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const auto nodes = l_identify_read_and_write_nodes_for_ram_edge(edge, slots);
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, nodes.second, nodes.first);
}

bool rtm_is_read_to_write_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const auto nodes = l_identify_read_and_write_nodes_for_ram_edge(edge, slots);
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, nodes.first, nodes.second);
}

// The pair is input first, output second, so this passes them in reverse and the next function in
// order. Both need a cell with exactly two buried registers.
bool rtm_is_output_to_input_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const auto nodes = l_identify_input_and_output_nodes_for_ram_edge(edge, slots);
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, nodes.second, nodes.first);
}

bool rtm_is_input_to_output_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const auto nodes = l_identify_input_and_output_nodes_for_ram_edge(edge, slots);
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, nodes.first, nodes.second);
}

// Tells only that the edge joins the two buried registers, whichever way it runs. Unlike the tests
// above it does not identify their roles, so it also works when those cannot be told apart by
// their ports.
bool rtm_is_buried_to_buried_edge(const TDB_EDGE* edge, const RTM_DRIX_SLOT_MGR& slots)
{
    const std::vector<const TDB_NODE*> buried_nodes = l_buried_registers_of_edge(edge, slots);
    RTM_ASSERT(buried_nodes.size() == 2);
    return rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, buried_nodes[0], buried_nodes[1]) ||
           rtm_does_edge_connect_src_and_dst_in_at_most_two_hops(edge, buried_nodes[1], buried_nodes[0]);
}

const TDB_NODE* rtm_get_unconnected_other_reg(const TDB_NODE* node, const RTM_DRIX_SLOT_MGR& slots)
{
    const TDB_NETLIST* netlist = slots.tdb_netlist();
    const TDB_NETLIST_CELL* tdb_cell = netlist == nullptr ? nullptr : netlist->get_cell_from_tdb_node(node);
    RTM_ASSERT(tdb_cell != nullptr);
    std::vector<const TDB_NODE*> keepers;
    // For an unconnected pair with ids 5 and 9, asking for 5 gives 9 and asking for 9 gives null,
    // so a loop over all nodes meets the pair once. Null also means that all other keepers are
    // connected to the node.
    rtm_get_buried_type_drix_keepers(tdb_cell, netlist, slots, keepers);
    // Only the lower id of an unconnected pair finds its partner.
    for (const TDB_NODE* other : keepers)
        if (other != node && other->get_id() >= node->get_id() &&
            !l_is_src_connected_to_dest_by_up_to_two_edges(node, other) &&
            !l_is_src_connected_to_dest_by_up_to_two_edges(other, node))
            return other;
    return nullptr;
}

CDB_ATOM_OTERM* rtm_get_atom_oterm_from_slot(const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& mgr, DYGR_DIE_INFO*)
{
    const RNL_NETLIST* view = mgr.rnl_netlist();
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_FREE_FF:
        case RTM_NODE_TYPE_O_TERMINAL: {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
            if (atom == nullptr) return nullptr;
            const RTM_INVARIANT_OTERM& inv = slot.get_invariant_oterm();
            if (inv.m_type > static_cast<unsigned int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>())) return nullptr;
            return atom->get_output_term_by_type(static_cast<int>(inv.m_type), inv.m_index);
        }
        case RTM_NODE_TYPE_ITERM: {
            const CDB_ATOM_ITERM* iterm = slot.get_iterm_safe(mgr);
            RTM_ASSERT(iterm != 0);
            return iterm->get_source(CDB_TRAVERSE::FLATTEN);
        }
        case RTM_NODE_TYPE_RE: {
            // A register that is already placed has its own atom, so its registered output is the
            // answer and no walk is needed.
            if (slot.is_drix_pre_placed()) {
                const CDB_ATOM_NODE* atom = slot.get_atom_node(mgr);
                return atom == nullptr ? nullptr : atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
            }
            const unsigned int gid = slot.get_re_gid();
            const RNL_NODE_P anchor_node = view->find_node(slot.get_id());
            RTM_ASSERT(anchor_node != nullptr);
            // For this slot type the net is found through the input the register feeds, so the
            // walk goes downstream until a node has an input term, and then takes that input's
            // driver. The result can be null if the input is tied to a constant.
            if (mgr.drix_util().get_lab_drix_type(gid) == 2) {
                // A register at a block input: the driver of the input it feeds.
                RNL_NODE_P node = anchor_node;
                // A path that repeats no node cannot be longer than the number of slots, so
                // exceeding this bound proves a loop and ends in an error instead of running for
                // ever.
                const unsigned long long max_steps = mgr.get_num_slot_ids() + 1;
                for (unsigned long long steps = 0;; ++steps) {
                    if (steps > max_steps)
                        MSG_INTERNAL_ERROR::report_varg(
                            "RTM", __FILE__, __LINE__, "node (id=%d) %s has no input term downstream",
                            anchor_node.get_debug_id(), anchor_node.get_string_name(view).c_str());
                    if (const CDB_ATOM_ITERM* iterm = node.get_iterm()) return iterm->get_source(CDB_TRAVERSE::FLATTEN);
                    RNL_EDGE_P take, last_cut;
                    for (RNL_EDGE_RANGE r = node.fanouts(view); r.first != r.second; ++r.first) {
                        const RNL_EDGE_P e = *r.first;
                        if (e == nullptr) continue;
                        // The first edge that is neither cut nor scc is taken at once. If there is
                        // none, the last cut edge serves, and an edge marked only scc is never
                        // followed.
                        if (!l_has(e, EDGE_CUT) && !l_has(e, EDGE_SCC)) {
                            take = e;
                            break;
                        }
                        if (l_has(e, EDGE_CUT)) last_cut = e;
                    }
                    if (take == nullptr) take = last_cut;
                    if (take == nullptr)
                        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                        "node (id=%d) %s has no usable fanout", node.get_debug_id(),
                                                        node.get_string_name(view).c_str());
                    const RNL_NODE_P child = take.get_dst_node(view);
                    RTM_ASSERT(child);
                    node = child;
                }
            }
            // Otherwise the output term upstream of the slot's keeper. A walk
            // longer than the view has nodes runs in a loop without any.
            RNL_NODE_P node = mgr.get_keeper_site_from_anchor_node(anchor_node);
            if (node == nullptr) node = anchor_node;
            const unsigned long long max_steps = mgr.get_num_slot_ids() + 1;
            for (unsigned long long steps = 0;; ++steps) {
                if (steps > max_steps)
                    MSG_INTERNAL_ERROR::report_varg(
                        "RTM", __FILE__, __LINE__, "node (id=%d) %s has no output term upstream",
                        anchor_node.get_debug_id(), anchor_node.get_string_name(view).c_str());
                // Tested before the node's own output term, because for a latch the term comes
                // from its atom. The walk ends here and does not continue to what drives the
                // latch.
                if (node.is_latch()) {
                    const CDB_ATOM_NODE* atom = view->get_atom_from_node(node);
                    RTM_ASSERT(atom != 0);
                    const CDB_ATOM_OTERM* oterm = l_latch_oterm(atom);
                    RTM_ASSERT(oterm != 0);
                    return const_cast<CDB_ATOM_OTERM*>(oterm);
                }
                if (const CDB_ATOM_OTERM* oterm = node.get_oterm()) return const_cast<CDB_ATOM_OTERM*>(oterm);
                node = l_get_single_parent_node<RNL_NODE_P, RNL_NETLIST>(node, view);
            }
        }
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Doesn't know oterm of slot type = %s",
                                    RTM_DRIX_SLOT::get_node_type_string(slot.get_type()));
}

const char* rtm_slot_cat_string(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& mgr)
{
    // Null means there is no category: the node is not a keeper site or, further down, its input
    // term or atom is missing. Callers have to test for it before printing.
    if (mgr.get_drix_type_if_keeper_site(node) == RTM_NODE_TYPE_UNKNOWN) return nullptr;
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, mgr);
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF:
            return "FF";
        case RTM_NODE_TYPE_ITERM: {
            const CDB_ATOM_ITERM* iterm = slot.get_invariant_iterm().m_iterm;
            const CDB_ATOM_NODE* atom = iterm == nullptr ? nullptr : iterm->get_my_node();
            if (atom == nullptr) return nullptr;
            const int type = iterm->get_port_type();
            if (atom->is_lutcell_comb()) return type == 2 || type == 3 || type == 273 ? "CARRY" : "LEIM";
            if (atom->is_ff()) {
                // The thread-safe form: reports are built in parallel loops too.
                const bool ce_or_sclr = type == 8 || type == 30 || type == 33 ||
                                        (type == 6 && CUT_ATOM_UTIL::is_clear_iterm_sclear_thread_safe(iterm, true));
                return ce_or_sclr ? "CE/SC" : "LEIM";
            }
            return "LEIM";
        }
        case RTM_NODE_TYPE_RE: {
            const unsigned int gid = slot.get_re_gid();
            if (gid == DEV_ILLEGAL_GLOBAL_ID) return "RE??";
            const DEV_ELEMENT_ENUM kind = rtm_get_enum_from_gid(gid);
            if (rtm_is_dim_re(kind)) return "DIM";
            if (rtm_is_lim_re(kind)) return "LIM";
            if (rtm_is_leim_re(kind)) return "LEIM";
            return "RE?";
        }
        case RTM_NODE_TYPE_BURIED:
            return "BURIED";
        case RTM_NODE_TYPE_LATCH:
            return "LATCH";
        case RTM_NODE_TYPE_I_TERMINAL:
            return "ITERM_TERM";
        case RTM_NODE_TYPE_O_TERMINAL:
            return "OTERM_TERM";
        case RTM_NODE_TYPE_B_TERMINAL:
            return "BURIED_TERM";
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "type: %d", static_cast<int>(slot.get_type()));
}

// ---------------------------------------------------------------------------
// Fmax summaries and run utilities
// ---------------------------------------------------------------------------

namespace {

const char* l_text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Formats twice: the first call only measures, the second writes. For "%s %s" with "a" and "b" the
// length is 3. The size passed to the second call is one larger because snprintf also writes the
// terminator, for which a std::string has room. The format must take exactly two strings, and null
// texts become empty.
std::string l_format_marker(const char* format, const char* title, const char* subtitle)
{
    const int n = std::snprintf(nullptr, 0, format, l_text_or_empty(title), l_text_or_empty(subtitle));
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, l_text_or_empty(title), l_text_or_empty(subtitle));
    return out;
}

void l_write_fmax_marker(const char* format, const char* title, const char* subtitle)
{
    const std::string marker = l_format_marker(format, title, subtitle);
    // The finished text goes through "%s", so a percent sign in a title is printed and not read as
    // a format.
    RTM_DBG::msg("%s", marker.c_str());
    rtm_report_fmax_to_file(marker);
}

// What the fmax summary switches for its duration, put back on every way out:
// the timing analyzer's TDC mode (restored to what it was, not forced on),
// and with a flow state the host corner and the run's instruction counter.
class L_FMAX_SUMMARY_STATE
{
public:
    // The old mode is taken in the initialiser list, before the body switches the mode off; read
    // later, it would be lost. The corner is pushed first so that the report runs on the default
    // one, and the destructor restores it.
    explicit L_FMAX_SUMMARY_STATE(RTM_FLOW_STATE* flow_state)
        : m_flow_state(flow_state),
          m_was_in_tdc_mode(sta_is_in_tdc_mode())
    {
        if (m_flow_state != nullptr) {
            m_flow_state->corner_mgr()->push_default_corner();
            m_flow_state->perf()->disable();
        }
        sta_set_in_tdc_mode(false);
    }
    ~L_FMAX_SUMMARY_STATE()
    {
        sta_set_in_tdc_mode(m_was_in_tdc_mode);
        if (m_flow_state != nullptr) {
            m_flow_state->corner_mgr()->restore_corner();
            m_flow_state->perf()->enable();
        }
    }
    // A copy would restore the corner and enable the counter a second time, so copying is ruled
    // out.
    L_FMAX_SUMMARY_STATE(const L_FMAX_SUMMARY_STATE&) = delete;
    L_FMAX_SUMMARY_STATE& operator=(const L_FMAX_SUMMARY_STATE&) = delete;

private:
    RTM_FLOW_STATE* m_flow_state;
    bool m_was_in_tdc_mode;
};

// Asks for the single worst setup path of each clock. Both ends are limited to the same clock, so
// paths between different clocks do not appear.
const char* const s_wc_path_per_clock_script =
    "foreach_in_collection clk [get_clocks] { report_timing -detail full_path -setup -npaths 1 "
    "-from_clock $clk -to_clock $clk }";

}  // namespace

void rtm_report_fmax_summary(const char* title, RTM_FLOW_STATE* flow_state, const char* subtitle)
{
    GEN_SCOPED_PROFILE_BIN bin("rtm_report_fmax_summary", "RTM");
    // Both options are read on the first call and kept, so later changes to the configuration have
    // no effect. The second only matters while the first is on, because the function returns
    // before using it.
    static const bool s_report_fmax_per_phase = ::cfg_is_on("report_fmax_per_phase", false);
    static const bool s_report_wc_per_fmax_summary = ::cfg_is_on("report_wc_per_fmax_summary", false);
    if (!s_report_fmax_per_phase) return;

    // Lives until the function returns, so both markers and the report run under the switched
    // state and the old one comes back on any way out, including an exception.
    const L_FMAX_SUMMARY_STATE state(flow_state);
    l_write_fmax_marker("++++++ Start Fmax Summary: %s %s ++++++\n", title, subtitle);
    sta_report_fmax_summary_to_console_only(false);
    if (s_report_wc_per_fmax_summary) tdc_get_accessories()->evaluate_tcl(s_wc_path_per_clock_script);
    l_write_fmax_marker("++++++ End Fmax Summary: %s %s ++++++\n", title, subtitle);
}

void rtm_report_fmax_to_file(std::string text)
{
    static const std::string s_file_name = ::cfg_get_value("report_fmax_to_file");
    if (s_file_name.empty()) return;
    // Opened for appending and closed again on each call, so the markers of several phases collect
    // in one file and an existing file is extended instead of replaced. A failed open is logged
    // and the run goes on without the report.
    std::FILE* file = std::fopen(s_file_name.c_str(), "a");
    if (file == nullptr) {
        RTM_DBG::msg("open failed: %s", s_file_name.c_str());
        return;
    }
    std::fprintf(file, "%s\n", text.c_str());
    std::fclose(file);
}

// Only text that BIG_TIME accepts is rewritten, in megahertz without decimals. Anything else comes
// back unchanged.
std::string remove_fmax_sig_dig(const std::string& text)
{
    if (BIG_TIME::is_legal(text) != BIG_TIME::LEGAL) return text;
    return BIG_TIME(text, true).to_string(BIG_TIME_UNIT_MHZ, 0, true);
}

namespace {

// Each link of the chain is checked by itself, so an error names the missing one. The facade
// itself is dereferenced without a check and must not be null.
CDB_CHIP_DB_ENTRY* l_chip_db_entry(CMP_FACADE* facade)
{
    CDB_CMP_ENTRY* cmp_action_point_instance = facade->get_cmp_action_point_instance();
    MSG_CHECK_IN(cmp_action_point_instance != NULL, "RTM", __FILE__);
    CDB_DB_ENTRIES* db_entries = cmp_action_point_instance->get_db_entries();
    MSG_CHECK_IN(db_entries != NULL, "RTM", __FILE__);
    CDB_CHIP_DB_ENTRY* chip_db_entry = db_entries->get_chip_db_entry();
    MSG_CHECK_IN(chip_db_entry != NULL, "RTM", __FILE__);
    return chip_db_entry;
}

}  // namespace

CDB_ATOM_NETLIST* rtm_get_atom_netlist(CMP_FACADE* facade) { return l_chip_db_entry(facade)->get_atom_netlist(); }

void rtm_dump_atom_netlist(CMP_FACADE* facade, const char* suffix)
{
    const CDB_CHIP_DB_ENTRY* chip_db_entry = l_chip_db_entry(facade);
    // The suffix is joined without a separator: revision "top" and suffix "_pre" give "top_pre". A
    // null suffix adds nothing.
    const std::string file_name = facade->get_revision_name() + l_text_or_empty(suffix);
    CUT_ATOM_DUMPER(chip_db_entry).dump_current_atom_netlist(file_name, false);
}

void rtm_add_atom_and_all_downstream_to_iterm_expansion(const CDB_ATOM_NODE* atom, std::unordered_set<int>& atom_ids)
{
    RTM_ASSERT(atom != nullptr);
    // Depth first in input-term order, as a recursion would go; each frame
    // remembers the next input term of its atom.
    struct FRAME
    {
        const CDB_ATOM_NODE* atom;
        size_t next_iterm;
    };
    // The starting atom is expanded even when its id is already in the set; for the others, being
    // in the set means they are skipped. The walk goes from input terms to the atoms that drive
    // them, so it gathers everything that feeds the atom.
    atom_ids.insert(atom->get_id());
    std::vector<FRAME> stack{{atom, 0}};
    while (!stack.empty()) {
        FRAME& frame = stack.back();
        const auto& iterms = frame.atom->iterms();
        if (frame.next_iterm == iterms.size()) {
            stack.pop_back();
            continue;
        }
        const CDB_ATOM_ITERM* iterm = iterms[frame.next_iterm++].get();
        if (iterm == nullptr) continue;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_my_node() : nullptr;
        // The insertion doubles as the visited test, which is what ends the walk on a loop. Ids
        // the caller put in beforehand count as visited too, so nothing is explored behind those
        // atoms.
        if (source_atom == nullptr || !atom_ids.insert(source_atom->get_id()).second) continue;
        // Must stay the last step of the round: growing the vector can move its elements and leave
        // `frame` dangling.
        stack.push_back({source_atom, 0});
    }
}

std::string rtm_get_revision_name()
{
    std::string revision_name;
    if (PJC_PROJECT* project = PJC_PROJECT::get_current_project()) {
        if (PJC_REVISION* revision = project->get_current_revision()) {
            // The name is copied into the string before the revision is released, since it may
            // belong to the object. Both objects are released on the way out.
            revision_name = revision->get_name();
            revision->release();
        }
        project->release();
    }
    // There must be a current project with a current revision; without one the name stays empty
    // and the assertion trips.
    RTM_ASSERT(!revision_name.empty());
    return revision_name;
}

void rtm_create_directory(const std::string& path)
{
    // Creates the parents from the outside in, since a directory can only be made inside an
    // existing one. For "a/b/c" the calls are "a", "a/b" and, after the loop, "a/b/c"; for "a/b/"
    // the loop already makes both. The results are not looked at, so a failure shows only when the
    // directory is used.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        FIO_FILE_SYSTEM::mkdir(path.substr(0, slash));
    // The last component too, whatever its length; a path ending in "/" has
    // none.
    if (!path.empty() && path.back() != '/') FIO_FILE_SYSTEM::mkdir(path);
}

std::string rtm_get_stack_trace()
{
    ERR_STACKWALKER walker(false);
    walker.get_stack_trace(30, 0);
    // The text goes into a fixed local buffer whose size is passed along, and the return copies it
    // into the string.
    char text[10000];
    walker.snprint_display_stack_trace(text, sizeof text);
    return text;
}

DTRAIT::DETAIL::DEFINITION rtm_get_auto_pipeline_trait_definition()
{
    const DCL_TRAIT_NAME name("auto_pipeline", "rtm", 1);
    return DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get().find_or_create_definition_impl(
        KTL::CTTI::type_id<CDB_ATOM_NODE>(), name, 0, DTRAIT::TYPE_INT);
}

// ---------------------------------------------------------------------------
// Atom neighbourhood dump
// ---------------------------------------------------------------------------

namespace {

bool l_is_carry_lutcell(const CDB_ATOM_NODE* atom)
{
    return atom->is_lutcell_comb() && CUT_LUTCELL_UTIL::atom_is_lutcell_in_carry_chain(atom);
}

// The first flip-flop on the clock net of a marked register that is not
// marked itself, or null.
const CDB_ATOM_NODE* l_non_drix_ff_on_same_clock(const CDB_ATOM_NODE* drix_ff)
{
    // The marked register must have a connected clock. If that clock has no source after
    // flattening, there is no net to search and the result is null. Which flip-flop counts as
    // first depends on the order of the net's fan-out.
    RTM_ASSERT(drix_ff != nullptr);
    const CDB_ATOM_ITERM* clk_drix_iterm = drix_ff->get_input_term_by_type(DB_IPORT_CLK, 0);
    RTM_ASSERT(clk_drix_iterm != nullptr && clk_drix_iterm->is_connected());
    const CDB_ATOM_OTERM* clock_source = clk_drix_iterm->get_source(CDB_TRAVERSE::FLATTEN);
    if (clock_source == nullptr) return nullptr;
    for (const CDB_ATOM_ITERM* sink : clock_source->fanout(CDB_TRAVERSE::FLATTEN)) {
        const CDB_ATOM_NODE* ff = sink->get_my_node();
        if (ff->is_ff() && !CUT_ATOM_UTIL::is_drix_marked_reg(ff)) return ff;
    }
    return nullptr;
}

// One atom of the neighbourhood walk: where its expansion stands.
struct L_EXPAND_FRAME
{
    // The walk is a recursion written out with a stack. ENTER records the atom, ITERMS goes
    // through its inputs and OTERMS through the sinks of its outputs. The three counters say where
    // to go on after a neighbour has been fully expanded.
    enum PHASE
    {
        ENTER,
        ITERMS,
        OTERMS,
    };
    const CDB_ATOM_NODE* atom;
    PHASE phase;
    bool is_drix;
    size_t iterm;
    size_t oterm;
    size_t sink;
};

}  // namespace

void rtm_expand_atom_list_around_atom(const CDB_ATOM_NODE* atom, std::vector<const CDB_ATOM_NODE*>& list)
{
    // Atoms already in the caller's list count as visited and are not expanded again, so several
    // calls can extend one list. If the starting atom is among them, the call changes nothing.
    std::unordered_set<const CDB_ATOM_NODE*> in_list(list.begin(), list.end());
    std::vector<L_EXPAND_FRAME> stack{{atom, L_EXPAND_FRAME::ENTER, false, 0, 0, 0}};
    auto expand = [&stack](const CDB_ATOM_NODE* next) {
        stack.push_back({next, L_EXPAND_FRAME::ENTER, false, 0, 0, 0});
    };
    while (!stack.empty()) {
        L_EXPAND_FRAME& frame = stack.back();
        const CDB_ATOM_NODE* current = frame.atom;
        switch (frame.phase) {
            case L_EXPAND_FRAME::ENTER: {
                // The visited test happens on entry and not when an atom is pushed, so an atom may
                // wait on the stack more than once but is listed and expanded only once.
                if (!in_list.insert(current).second) {
                    stack.pop_back();
                    break;
                }
                list.push_back(current);
                frame.is_drix = CUT_ATOM_UTIL::is_drix_marked_reg(current);
                // The phase has to be advanced before `expand`, because the push can move the
                // frames and leave this reference dangling. When the frame comes up again it goes
                // on with its inputs.
                frame.phase = L_EXPAND_FRAME::ITERMS;
                if (frame.is_drix) {
                    if (const CDB_ATOM_NODE* ff = l_non_drix_ff_on_same_clock(current)) expand(ff);
                }
                break;
            }
            case L_EXPAND_FRAME::ITERMS: {
                const auto& iterms = current->iterms();
                if (frame.iterm == iterms.size()) {
                    frame.phase = L_EXPAND_FRAME::OTERMS;
                    break;
                }
                // The index moves on before the neighbour is pushed, so the frame resumes at the
                // next input. The same holds for the sink index in the output phase.
                const CDB_ATOM_ITERM* iterm = iterms[frame.iterm++].get();
                if (iterm == nullptr || !iterm->is_connected()) break;
                const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
                if (source == nullptr) break;
                const CDB_ATOM_NODE* source_atom = source->get_my_node();
                // A driver is followed when it is a marked register, when it is a LUT cell in a
                // carry chain, or when it feeds the data input of a marked register. Ordinary
                // logic elsewhere is not followed, which keeps the neighbourhood small.
                if (CUT_ATOM_UTIL::is_drix_marked_reg(source_atom) ||
                    (frame.is_drix && iterm->is_used_as(DB_IPORT_D)) || l_is_carry_lutcell(source_atom))
                    expand(source_atom);
                break;
            }
            case L_EXPAND_FRAME::OTERMS: {
                const auto& oterms = current->oterms();
                if (frame.oterm == oterms.size()) {
                    stack.pop_back();
                    break;
                }
                const CDB_ATOM_OTERM* oterm = oterms[frame.oterm].get();
                const std::vector<CDB_ATOM_ITERM*>* sinks =
                    oterm != nullptr ? &oterm->fanout(CDB_TRAVERSE::FLATTEN) : nullptr;
                // A null output term or the end of its sinks moves on to the next output and
                // starts its sinks from zero. One frame thus visits all the sinks of all outputs
                // in order.
                if (sinks == nullptr || frame.sink == sinks->size()) {
                    ++frame.oterm;
                    frame.sink = 0;
                    break;
                }
                const CDB_ATOM_NODE* sink_atom = (*sinks)[frame.sink++]->get_my_node();
                // Behind a marked register each sink is followed; behind other atoms only marked
                // registers and carry cells are. The region therefore runs along register and
                // carry chains and ends at the first plain atom beyond them.
                if (frame.is_drix || CUT_ATOM_UTIL::is_drix_marked_reg(sink_atom) || l_is_carry_lutcell(sink_atom))
                    expand(sink_atom);
                break;
            }
        }
    }
}

void rtm_expand_atom_list_to_include_a_non_drix_ff_on_same_clock(const CDB_ATOM_NODE* drix_ff,
                                                                 std::vector<const CDB_ATOM_NODE*>& list)
{
    // When the clock net has no unmarked flip-flop the list stays as it is. Otherwise the whole
    // neighbourhood of that flip-flop is added, not only the flip-flop itself.
    if (const CDB_ATOM_NODE* ff = l_non_drix_ff_on_same_clock(drix_ff)) rtm_expand_atom_list_around_atom(ff, list);
}

void rtm_dump_json_file_around_atom_id(CDB_ATOM_NETLIST* netlist, const char* file_name)
{
    // The atom is chosen by the configuration option, and a negative id means that none was
    // chosen, which is an error at this point.
    const int atom_id = RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value;
    if (!(atom_id >= 0))
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID >= 0", "RTM", __FILE__, __LINE__);

    std::vector<const CDB_ATOM_NODE*> atoms_to_capture;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::FLATTEN))
        if (atom->get_id() == atom_id) rtm_expand_atom_list_around_atom(atom, atoms_to_capture);
    // Fails when no atom in the netlist has the configured id.
    RTM_ASSERT(atoms_to_capture.size() >= 1);

    std::unordered_set<int> atom_ids;
    for (const CDB_ATOM_NODE* atom : atoms_to_capture) atom_ids.insert(atom->get_id());
    // Copied before the clock sources are added. The export thus receives two sets: the
    // neighbourhood itself as the focus and the larger set with the clock logic around it.
    const std::unordered_set<int> focus_ids = atom_ids;
    // The clock sources of the neighbourhood, with everything that drives them.
    for (const CDB_ATOM_NODE* atom : atoms_to_capture) {
        for (const auto& iterm : atom->iterms()) {
            if (iterm == nullptr || !iterm->is_connected()) continue;
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
            const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_my_node() : nullptr;
            // Only clock buffers and clock selectors are pulled in, each with all that feeds it. A
            // driver of another kind enters the dump only if the neighbourhood walk has found it.
            if (source_atom != nullptr && (source_atom->is_clkbuf() || source_atom->is_clkselect()))
                rtm_add_atom_and_all_downstream_to_iterm_expansion(source_atom, atom_ids);
        }
    }

    // Opened before the export, so a path that cannot be written ends the function without
    // building the dump. An existing file is replaced.
    std::ofstream file(file_name, std::ios::out | std::ios::trunc);
    if (!file) {
        RTM_DBG::msg("Cannot open %s for writing", file_name);
        return;
    }
    const nlohmann::json dump = CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(
        atom_ids, focus_ids, netlist, CDB_TRAVERSE::LOCAL);
    file << dump.dump(2) << '\n';
    file.flush();
    file.close();
}

// ---------------------------------------------------------------------------
// Delay edits
// ---------------------------------------------------------------------------

void rtm_set_fixed_edge_delay_all_corners(TDB_EDGE* edge, int delay, RTM_CORNER_MGR* corners)
{
    // Sets all four delays of the edge to the same number in each corner, replacing what was
    // there, including missing-delay markers. rtm_remove_edge_delay keeps those markers instead.
    for (TDB_CORNER* corner : corners->get_corners()) edge->set_4_delays(delay, delay, delay, delay, corner);
}

void rtm_zero_edge_delay_all_corners(TDB_EDGE* edge, RTM_CORNER_MGR* corners)
{
    rtm_set_fixed_edge_delay_all_corners(edge, 0, corners);
}

void rtm_remove_edge_delay(TDB_EDGE* edge, RTM_CORNER_MGR* corners)
{
    constexpr unsigned int keep_delays = TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_ADDED_TPD | TDB_EDGE_FLAG_CUT;
    // Edges marked scc, added_tpd or cut keep their delays, and one of these flags is enough. A
    // null edge is accepted and ignored.
    if (edge == nullptr || (edge->get_flags() & keep_delays) != 0) return;
    for (TDB_CORNER* corner : corners->get_corners()) {
        int d[4];
        edge->get_4_delays(d[0], d[1], d[2], d[3], corner);
        // The missing marker is negative and so stays.
        edge->set_4_delays(std::min(d[0], 0), std::min(d[1], 0), std::min(d[2], 0), std::min(d[3], 0), corner);
    }
}

void rtm_set_node_tmin_delay(TDB_NODE* tdb_node, int tmin, bool force, RTM_CORNER_MGR* corners)
{
    // Values below 1 mean there is nothing to set, and they return before the node is checked.
    if (tmin < 1) return;
    RTM_ASSERT(tdb_node != 0);
    RTM_ASSERT(tdb_node->is_reg());
    for (TDB_CORNER* corner : corners->get_corners()) {
        const int current = tdb_node->get_micro_delay(TDB_MICRO_TMIN, corner);
        // Without `force` the value can only grow: for a tmin of 1000, a current 1333 stays and a
        // current 800 becomes 1000. With `force` both become 1000. The choice is made for each
        // corner on its own.
        tdb_node->set_micro_delay(TDB_MICRO_TMIN, force || current <= tmin ? tmin : current, corner);
    }
}

void rtm_remove_delays_and_update_tmin_in_atom(TDB_NETLIST* netlist, RTM_CORNER_MGR* corners, const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    RTM_ASSERT(cell);
    // The outputs of the cell are where the walk has to stop. The set of visited edges is shared
    // by the walks from all inputs, so an edge that can be reached from several inputs is handled
    // once.
    KTL_HASH_SET_LITE<int> stop_nodes;
    for (int id : cell->get_output_node_ids(netlist)) stop_nodes.insert(id);
    KTL_HASH_SET_LITE<int> visited_edges;
    for (int id : cell->get_input_node_ids(netlist)) {
        TDB_NODE* node = netlist->get_node(id);
        RTM_ASSERT(node);
        rtm_remove_delays_and_update_tmin_in_atom_helper(netlist, corners, atom, node, stop_nodes, visited_edges);
    }
}

void rtm_remove_delays_and_update_tmin_in_atom_helper(TDB_NETLIST* netlist, RTM_CORNER_MGR* corners,
                                                      const CDB_ATOM_NODE* atom, TDB_NODE* node,
                                                      const KTL_HASH_SET_LITE<int>& stop_nodes,
                                                      KTL_HASH_SET_LITE<int>& visited_edges)
{
    // The three minimum values are read from the configuration on the first call, in picoseconds
    // as the option names say, and are kept for the rest of the run.
    static const int s_dsp_tmin = ::cfg_get_int_value("pti_drix_rz_dsp_min_tmin_delay_in_ps", 1000);
    static const int s_fp_dsp_tmin = ::cfg_get_int_value("pti_drix_rz_fp_dsp_min_tmin_delay_in_ps", 1333);
    static const int s_ram_tmin = ::cfg_get_int_value("pti_drix_rz_ram_tmin_delay_in_ps", 1000);
    RTM_ASSERT(node);
    RTM_ASSERT(atom);

    // The walk stays inside the atom's cell: an edge that leaves it keeps its
    // delays and its far end is not visited.
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    struct FRAME
    {
        TDB_NODE* node;
        TDB_EDGE_ITER next_edge;
    };
    std::vector<FRAME> stack;
    auto enter = [&](TDB_NODE* n) {
        // A stop node is neither expanded nor given a tmin. The edge leading to it has already
        // lost its delay by then, because the loop below removes the delay before entering the far
        // end.
        if (stop_nodes.exists(n->get_id())) return;
        if (n->is_reg()) {
            // Only the DSP kinds and block RAMs get a minimum. Any other atom, LUT-RAMs included,
            // yields 0 and its registers are left alone. A value configured as 0 has the same
            // effect.
            const int tmin = atom->is_mac()      ? s_dsp_tmin
                             : atom->is_fp_mac() ? s_fp_dsp_tmin
                             : atom->is_ram()    ? s_ram_tmin
                                                 : 0;
            if (tmin != 0) {
                if (!RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value)
                    MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS", "RTM", __FILE__, __LINE__);
                // Forced, so the configured number replaces a larger existing tmin as well. A
                // register reached over several edges gets the same number each time.
                rtm_set_node_tmin_delay(n, tmin, true, corners);
            }
        }
        stack.push_back({n, n->begin_fanout()});
    };
    enter(node);
    while (!stack.empty()) {
        FRAME& frame = stack.back();
        if (frame.next_edge == TDB_NODE::end_edges()) {
            stack.pop_back();
            continue;
        }
        TDB_EDGE* edge = *frame.next_edge;
        // Advanced before the far end is entered, since entering pushes a frame and can leave
        // `frame` dangling.
        ++frame.next_edge;
        RTM_ASSERT(edge);
        if (visited_edges.exists(edge->get_id())) continue;
        TDB_NODE* dst_node = edge->get_dst_node(netlist);
        RTM_ASSERT(dst_node);
        // Tested before the edge is marked as visited, so edges that leave the cell are not
        // recorded.
        if (netlist->get_cell_from_tdb_node(dst_node) != cell) continue;
        // Marking edges and not nodes means that each edge inside the cell loses its delay even
        // when several lead to the same node, and that the walk still ends on a loop.
        visited_edges.insert(edge->get_id());
        rtm_remove_edge_delay(edge, corners);
        enter(dst_node);
    }
}

template <class NODE, class NETLIST>
void rtm_set_th_on_node(NODE* node, int th, NETLIST* netlist, RTM_TDB_NETLIST_MGR* tdb_netlist_mgr)
{
    (void)netlist;
    RTM_ASSERT(node->is_reg());
    const RTM_CORNER_MGR* corners = tdb_netlist_mgr->get_corner_mgr();
    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
        TDB_EDGE* edge = *it;
        if (edge == nullptr) continue;
        MC_MICRO_DELAYS delays;
        // All delays of the edge are loaded first, only the minimum rise and fall are replaced,
        // and then the whole set is stored. Skipping the load would overwrite the other values
        // with whatever a fresh object holds.
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(edge, true, delays, corners, tdb_netlist_mgr->tdb_netlist());
        for (unsigned long c = 0; c < corners->get_num_corners(); ++c) {
            delays[c].min_rise = th;
            delays[c].min_fall = th;
        }
        tdb_netlist_mgr->store_mc_micro_delays(edge, true, delays);
    }
}

// The template is defined in this file, so this is the one node kind that other code can link
// against. Another kind needs its own line here.
template void rtm_set_th_on_node<TDB_NODE, TDB_NETLIST>(TDB_NODE*, int, TDB_NETLIST*, RTM_TDB_NETLIST_MGR*);

bool rtm_force_dat(CMP_FACADE* facade, PTI_DELAY_ANNOTATOR::INVOKE_MODE mode, bool annotator_option, bool,
                   const TDB_TIMING_MODEL* model)
{
    RTM_DBG::msg("Forcing DAT");
    // Declared outside the block that fills it, because `model` may point at it until the
    // annotator has finished. The default is built only when the caller passes no model.
    TDB_TIMING_MODEL default_model;
    if (model == nullptr) {
        default_model = tdb_create_default_timing_model(facade, 0);
        model = &default_model;
    }
    // Requested before the annotator is created, so the database is there when the annotator
    // starts.
    kcu_require_ddb(facade, true);
    bool result = false;
    {
        // The inner scope ends the annotator's lifetime before the function returns, so its
        // destructor has run by the time the caller sees the result.
        PTI_DELAY_ANNOTATOR annotator(facade, true);
        annotator.set_retimer_mode(annotator_option);
        result = annotator.start(mode, false, model, false);
        RTM_DBG::msg("DAT returned bool %s", result ? "True" : "False");
    }
    return result;
}
