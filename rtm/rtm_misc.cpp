/*
 * Answers small questions for the retimer about the flow stage, routing elements and netlist
 * atoms, and carries out a few run-wide jobs: fmax reports, netlist dumps, delay edits and a
 * forced delay annotation. Most functions are stateless queries on host objects; what they share
 * is a set of interned metadata symbols, fixed at load time, and settings read once into
 * function-local statics. The atom predicates build on null-tolerant helpers that sort an input
 * into unconnected, tied or driven. The longer walks use explicit stacks instead of recursion.
 * Lock and metadata queries need the A2C instance to exist first.
 */
#include "rtm/rtm_misc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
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
#include "rtm/rtm_assert.h"
#include "rtm/rtm_cfg.h"
#include "rtm/rtm_corner_mgr.h"
#include "rtm/rtm_dbg.h"
#include "rtm/rtm_dygr.h"
#include "rtm/rtm_file_init.h"
#include "rtm/rtm_flow_state.h"
#include "rtm/rtm_mc_micro_delays.h"
#include "rtm/rtm_perf.h"
#include "rtm/rtm_tdb_netlist_mgr.h"

RTM_FILE_INIT();

namespace
{

// Load-time values of the shared utilities, set once and never changed.
// The hold reduction applied by input-side delay stores.
[[maybe_unused]] const int s_hold_reduction = ::cfg_get_int_value("tdb_global_hold_reduction", 0);

// Atom-to-cluster metadata symbols (host symbol namespace 4), interned in
// this order.
constexpr int A2C_SYMBOL_NAMESPACE = 4;
// The metadata key under which an atom's retimer lock is kept. The next two symbols are values of
// this key, and rtm_is_locked_by_a2c takes either of them as a lock.
const KSYM s_rtm_a2c_symbol_retimer_no_touch = KSYM::use(A2C_SYMBOL_NAMESPACE, "RETIMER_NO_TOUCH");
const KSYM s_rtm_a2c_symbol_ignore_exceptions = KSYM::use(A2C_SYMBOL_NAMESPACE, "IGNORE_EXCEPTIONS");
const KSYM s_rtm_a2c_symbol_locked = KSYM::use(A2C_SYMBOL_NAMESPACE, "LOCKED");
// A second metadata key. The symbol after it is the one non-null value of this key that
// rtm_is_c2p_p2c does not count.
const KSYM s_rtm_a2c_symbol_p2c_drix = KSYM::use(A2C_SYMBOL_NAMESPACE, "P2C_DRIX");
const KSYM s_rtm_a2c_symbol_pib_eram_c2p_orig = KSYM::use(A2C_SYMBOL_NAMESPACE, "PIB_ERAM_C2P_ORIG");

// The host's target snapshot names; a snapshot's value is its index here.
const char* const s_target_snapshot_names[] = {
    "none",   "source",  "elaborated", "partitioned", "prim",  "synthesized",
    "planned", "early_placed", "placed", "routed",    "retimed", "skyhop",
    "final",  "_all",    "legacy",     "live",        "invalid",
};

// Each value must equal the position of its name in the table above: counting from "none" as 0,
// "routed" is 9 and "final" is 12. A name inserted before them shifts the positions, so these
// numbers have to move with it.
enum
{
    ROUTED_SNAPSHOT = 9,
    RETIMED_SNAPSHOT = 10,
    SKYHOP_SNAPSHOT = 11,
    FINAL_SNAPSHOT = 12,
};

KHD_DESIGN* l_current_design() { return KHD_ROOT::get()->get_design(""); }
}  // namespace

// Turns the design's snapshot name into its position in the name table by an exact, case-sensitive
// comparison, so "retimed" gives 10. The names "none" and "invalid" are ordinary entries and give
// 0 and 16; a name outside the table is an internal error, not a default value.
int get_current_target_snapshot()
{
    KHD_DESIGN* design = l_current_design();
    RTM_ASSERT(design != nullptr);
    const std::string str = design->get_current_target_snapshot_name();
    RTM_ASSERT(!str.empty());
    int value = 0;
    for (const char* name : s_target_snapshot_names)
    {
        if (str == name)
            return value;
        ++value;
    }
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Parse error: invalid enum string '%s'.",
                                    str.c_str());
}

// The snapshot is read once and then compared, so the three tests see the same value. The routed
// snapshot does not count.
bool rtm_is_in_tesso_retimer()
{
    const int snapshot = get_current_target_snapshot();
    return snapshot == RETIMED_SNAPSHOT || snapshot == SKYHOP_SNAPSHOT || snapshot == FINAL_SNAPSHOT;
}

bool rtm_is_kfit_skyhop() { return get_current_target_snapshot() == SKYHOP_SNAPSHOT; }

// Also true for the final snapshot, so this and rtm_is_kfit_finalize can hold together. A caller
// that treats the two stages differently has to test for finalize first.
bool rtm_is_kfit_retime()
{
    const int snapshot = get_current_target_snapshot();
    return snapshot == RETIMED_SNAPSHOT || snapshot == FINAL_SNAPSHOT;
}

bool rtm_is_kfit_finalize() { return get_current_target_snapshot() == FINAL_SNAPSHOT; }

bool rtm_is_kfit_route() { return get_current_target_snapshot() == ROUTED_SNAPSHOT; }

bool rtm_has_a_pr_partition() { return KHD_DESIGN_UTILS::has_pr_partition(l_current_design()); }

// ---------------------------------------------------------------------------
// Routing-element and device-element predicates
// ---------------------------------------------------------------------------

namespace
{
// The route index of a carry element.
constexpr int CARRY_ROUTE_INDEX = 133;

// Null when the device has no die information; the callers assert on the result before they use
// it.
const DYGR_DIE_INFO* l_current_dygr_die_info(const DEV_DEVICE* dev_device)
{
    const DEV_DIE_INFO* die = dev_device->get_die_info();
    return die == nullptr ? nullptr : die->get_dygr_die_info();
}
}  // namespace

// Compares just the low 16 bits, so the upper half of the value has no influence: 65807 (65536 +
// 271) answers the same as 271. The two ranges leave a gap from 279 to 291, and 279 is the kind
// that rtm_is_lim_re tests.
bool rtm_is_dim_re(DEV_ELEMENT_ENUM element)
{
    const unsigned int kind = static_cast<unsigned int>(element) & 0xFFFFu;
    return (kind >= 271 && kind <= 278) || (kind >= 292 && kind <= 300) || kind == 1112 || kind == 1637 ||
           kind == 1638;
}

bool rtm_is_lim_re(DEV_ELEMENT_ENUM element) { return (static_cast<unsigned int>(element) & 0xFFFFu) == 279; }

bool rtm_is_leim_re(DEV_ELEMENT_ENUM element)
{
    return (static_cast<unsigned int>(element) & 0xFFFFu) == DEV_ELEMENT_LEIM;
}

// Resolves a routing-element id on the current device. A missing device, missing die information
// or an id without a valid element stops at an assertion, so the predicates built on this do not
// have to handle an invalid element.
DEV_ELEMENT_ENUM rtm_get_enum_from_gid(unsigned int gid)
{
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(dev_device != 0);
    const DYGR_DIE_INFO* die_info = l_current_dygr_die_info(dev_device);
    RTM_ASSERT(die_info != NULL);
    const DEV_ELEMENT_ENUM dev_enum = RTM_DYGR::get_element_enum(gid, die_info, nullptr);
    RTM_ASSERT(dev_enum != DEV_ELEMENT_INVALID);
    return dev_enum;
}

// The argument type picks the meaning: an unsigned int is an id that is looked up on the current
// device, a DEV_ELEMENT_ENUM is tested directly. An element number held in a plain unsigned int
// must be cast first, or it is looked up as an id.
bool rtm_is_dim_re(unsigned int gid) { return rtm_is_dim_re(rtm_get_enum_from_gid(gid)); }

bool rtm_is_lim_re(unsigned int gid) { return rtm_is_lim_re(rtm_get_enum_from_gid(gid)); }

bool rtm_is_leim_re(unsigned int gid) { return rtm_is_leim_re(rtm_get_enum_from_gid(gid)); }

// Decides by the element's route index, not by its element kind as the three predicates above do.
// It therefore needs the route information of the current die, and an id without a route element
// is an assertion, not a "no".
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
    if (index != CARRY_ROUTE_INDEX)
        return false;
    // The kind is read only now; its element type must exist.
    int element_type = 0;
    // The element type that comes back is not used; the lookup serves as a consistency check on an
    // element already known to be a carry.
    const bool success = route_info->find_element_type(manager.get_element_enum(route_element), index, element_type);
    RTM_ASSERT(success);
    return true;
}

// ---------------------------------------------------------------------------
// Atom predicates
// ---------------------------------------------------------------------------

namespace
{
// Host numbers used by the predicates below.
constexpr int LAB_FF_ELEMENT_KIND = 392;
constexpr int PR_CREATED_ATOM_BIT = 55;
constexpr unsigned short PLL_ATOM_TYPE_A = 248;
constexpr unsigned short PLL_ATOM_TYPE_B = 95;
constexpr int DSP_CHAIN_IN_A = 244;
constexpr int DSP_CHAIN_IN_B = 543;
constexpr int DSP_CHAIN_OUT_A = 223;
constexpr int DSP_CHAIN_OUT_B = 800;

// Takes null as "not connected", so the result of a lookup by port type can be passed in directly
// even when the atom has no such input.
bool l_is_connected(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected(); }

// A connected input whose flattened net has no source is what this code treats as a constant. An
// unconnected input is not a constant, so the connection has to be tested as well as the missing
// source.
bool l_is_tied_to_constant(const CDB_ATOM_ITERM* iterm)
{
    return l_is_connected(iterm) && iterm->get_source(CDB_TRAVERSE::FLATTEN) == nullptr;
}

// The inversion flag gives the polarity: a constant input without inversion reads as VCC, one with
// inversion as GND.
bool l_is_tied_to_vcc(const CDB_ATOM_ITERM* iterm) { return l_is_tied_to_constant(iterm) && !iterm->is_inverted(); }

bool l_is_tied_to_gnd(const CDB_ATOM_ITERM* iterm) { return l_is_tied_to_constant(iterm) && iterm->is_inverted(); }

// Together with the two tie tests this splits the inputs without overlap: an input is unconnected,
// tied to VCC, tied to GND or driven, and exactly one of these holds.
bool l_is_driven(const CDB_ATOM_ITERM* iterm)
{
    return l_is_connected(iterm) && iterm->get_source(CDB_TRAVERSE::FLATTEN) != nullptr;
}

// Whether the atom's input of the type is tied to VCC.
bool l_is_vcc_iterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    return l_is_tied_to_vcc(atom->get_input_term_by_type(type));
}

// Asserts that the instance exists and does not create it. rtm_create_a2c_inst_if_needed, or
// another creator, must have run before the lock and metadata functions below are used.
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

// Widens rtm_atom_is_lab_ff by the marked registers, which count whatever their element kind is.
// Null gives false.
bool rtm_atom_is_lab_or_drix_ff(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() &&
           (atom->get_element_kind() == LAB_FF_ELEMENT_KIND || CUT_ATOM_UTIL::is_drix_marked_reg(atom));
}

// The atom must not be null. The first test accepts null, but the ones after it dereference the
// atom.
bool rtm_atom_is_retimable(const CDB_ATOM_NODE* atom)
{
    return rtm_atom_is_lab_or_drix_ff(atom) || atom->is_logic_module() || atom->is_lutcell_comb() ||
           atom->is_ram() || atom->is_lutram() || CUT_DRIX_UTIL::is_a_mac(atom);
}

bool rtm_atom_is_pll(const CDB_ATOM_NODE* atom)
{
    const unsigned short type = atom->get_atom_type();
    return type == PLL_ATOM_TYPE_A || type == PLL_ATOM_TYPE_B;
}

// The legality test has to come before the bit is read; an atom for which the bit is not legal
// answers false.
bool rtm_is_pr_created_atom(const CDB_ATOM_NODE* atom)
{
    return atom->is_lutcell_comb() && atom->bit_is_legal(PR_CREATED_ATOM_BIT) && atom->test_bit(PR_CREATED_ATOM_BIT);
}

bool rtm_is_reg_power_up_dc(const CDB_ATOM_NODE* atom)
{
    return cga_current_interface()->get_bool(atom, CGA_SETTING_POWER_UP_DONT_CARE) != 0;
}

bool rtm_is_carry_iterm(const CDB_ATOM_ITERM* iterm)
{
    const int type = iterm->get_port_type();
    return iterm->get_my_node()->is_lutcell_comb() && (type == 2 || type == 3 || type == 273);
}

// The fan-out must be exactly one, so the first sink is the whole fan-out. A marked register that
// drives a carry input and something else as well does not qualify.
bool rtm_is_carry_chain_drix(const CDB_ATOM_NODE* atom)
{
    if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom))
        return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    if (regout == nullptr || !regout->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN))
        return false;
    const CDB_ATOM_ITERM* sink = regout->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    return sink != nullptr && sink->get_port_type() == DB_IPORT_CARRY_IN && sink->get_my_node()->is_lutcell_comb();
}

// The thread-safe form of the synchronous-clear query: these predicates run
// inside parallel loops.
bool rtm_is_reset_iterm(const CDB_ATOM_ITERM* iterm)
{
    const int type = iterm->get_port_type();
    // A DB_IPORT_CLR input can act as a synchronous clear, and then it is not a reset here;
    // DB_IPORT_ACLR counts without that question. The connection is not looked at, so an
    // unconnected reset input counts too.
    return (type == DB_IPORT_CLR && !CUT_ATOM_UTIL::is_clear_iterm_sclear_thread_safe(iterm, false)) ||
           type == DB_IPORT_ACLR;
}

bool rtm_is_clk_reset_iterm(const CDB_ATOM_ITERM* iterm)
{
    return CUT_ATOM_UTIL::is_iterm_clock(iterm) || rtm_is_reset_iterm(iterm);
}

// Works by exclusion: the listed port types are not primary signals and whatever is not listed is.
// A port type added to the host later is therefore primary until it is put on the list.
bool rtm_is_primary_signal_iterm(const CDB_ATOM_ITERM* iterm)
{
    switch (iterm->get_port_type())
    {
    case 1: case 6: case 7: case 8: case 30: case 31: case 33: case 35: case 36: case 39: case 40:
    case 41: case 42: case 43: case 44: case 183: case 778: case 786:
        return false;
    default:
        return true;
    }
}

// Looks one step past the net: the input must be driven, and the driving atom must itself have a
// non-constant fan-in. An input fed by an atom whose own inputs are all constants does not count,
// although it has a source.
bool rtm_is_iterm_truly_connected(const CDB_ATOM_ITERM* iterm)
{
    if (!l_is_driven(iterm))
        return false;
    return iterm->get_source(CDB_TRAVERSE::FLATTEN)->get_my_node()->has_non_constant_fanin();
}

bool rtm_is_oterm_truly_connected(const CDB_ATOM_OTERM* oterm) { return cdb_is_connected(oterm, CDB_TRAVERSE::FLATTEN); }

bool rtm_does_atom_have_true_fanout(const CDB_ATOM_NODE* atom)
{
    // Entries in the output-term list can be null and are skipped. One connected output is enough
    // to answer.
    for (const auto& oterm : atom->oterms())
        if (oterm != nullptr && cdb_is_connected(oterm.get(), CDB_TRAVERSE::FLATTEN))
            return true;
    return false;
}

// For an input, a connection is enough, so one tied to a constant also counts. The overload for
// outputs asks for fan-out instead.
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
    if (atom->is_generic())
        MSG_INTERNAL_ERROR::report("generic atoms are removed", "RTM", __FILE__, __LINE__);
    const short type = atom->get_prim_type();
    // This type value is answered here, so the name lookup below is not asked for it.
    if (type == dsym_get_max_cdb_prim_type())
        return "UNKNOWN";
    return std::string(WYS_INFO::get_string_name(type, 1));
}

// Repeated calls are harmless: an existing instance is kept and not replaced.
void rtm_create_a2c_inst_if_needed()
{
    if (A2C_INTERFACE::get_instance() == nullptr)
        A2C_INTERFACE::create_instance();
}

// Two values of the same key count as locked. An atom without the metadata, or with another value
// under the key, is not locked.
bool rtm_is_locked_by_a2c(const CDB_ATOM_NODE* atom)
{
    const KSYM value = l_a2c()->get_atom_metadata(atom, s_rtm_a2c_symbol_retimer_no_touch);
    return value == s_rtm_a2c_symbol_locked || value == s_rtm_a2c_symbol_ignore_exceptions;
}

// Writes under the key that rtm_is_locked_by_a2c reads, so that query answers true for the atom
// afterwards.
void set_rtm_lock_a2c(CDB_ATOM_NODE* atom)
{
    l_a2c()->set_atom_metadata(atom, s_rtm_a2c_symbol_retimer_no_touch, s_rtm_a2c_symbol_locked);
}

// Any value stored under the key counts except the one marked as the original. An atom without the
// metadata gives a null symbol and answers false.
bool rtm_is_c2p_p2c(const CDB_ATOM_NODE* atom)
{
    const KSYM value = l_a2c()->get_atom_metadata(atom, s_rtm_a2c_symbol_p2c_drix);
    return !value.is_null() && value != s_rtm_a2c_symbol_pib_eram_c2p_orig;
}

// Finds the register's timing node through its clock input: the timing node of the clock term must
// have exactly one fan-out edge, and that edge ends at the register. Null means that the clock
// term, its timing node or the single edge is not there; callers must expect it.
TDB_NODE* rtm_get_keeper_for_ff(const CDB_ATOM_NODE* atom, TDB_NETLIST* netlist)
{
    RTM_ASSERT(atom->is_ff());
    const CDB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_IPORT_CLK);
    if (clock == nullptr)
        return nullptr;
    const TDB_NODE* clock_node = netlist->get_tdb_node_from_iterm(clock);
    if (clock_node == nullptr || clock_node->fanout_edges_size() != 1)
        return nullptr;
    const TDB_EDGE* edge = *clock_node->begin_fanout();
    TDB_NODE* keeper = edge == nullptr ? nullptr : edge->get_dst_node(netlist);
    // Once a single edge has been found, a destination that is not a register means the timing
    // netlist does not have the shape this lookup relies on, so it asserts instead of returning
    // null.
    RTM_ASSERT(keeper != nullptr && keeper->is_reg());
    return keeper;
}

bool rtm_has_asynch_clear(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr)
        return false;
    for (CDB_ATOM_VALID_ITERM_ITER it(atom, true), end(atom, false); it != end; ++it)
    {
        const CDB_ATOM_ITERM* iterm = *it;
        // A clear that is unconnected or held at ground can never fire, so it does not make the
        // register asynchronously cleared.
        if (!iterm->is_connected() || iterm->is_logical_gnd())
            continue;
        const int type = iterm->get_port_type();
        if (type == DB_IPORT_ACLR || type == DB_IPORT_ACLR1)
            return true;
        // A DB_IPORT_CLR input counts unless the host reports it as a synchronous clear. A
        // synchronous one does not end the search, since a later input may still be asynchronous.
        if (type == DB_IPORT_CLR && !CUT_ATOM_UTIL::is_clear_iterm_sclear_thread_safe(iterm, false))
            return true;
    }
    return false;
}

// A clear that is unconnected or tied to GND never acts and does not count. This is the mirror
// image of rtm_ff_has_enable, where the GND tie counts and the VCC tie does not.
bool rtm_ff_has_synch_clear(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom->is_ff());
    // A clear tied to VCC always clears, so it counts; the second input is
    // asked only when the first does not count.
    for (DB_INPUT_PORT_TYPE type : {DB_IPORT_SCLR, DB_IPORT_SCLR1})
    {
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(type);
        if (l_is_driven(iterm) || l_is_tied_to_vcc(iterm))
            return true;
    }
    return false;
}

bool rtm_ff_has_enable(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom->is_ff());
    // An enable tied to VCC is always enabled: no enable.
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_IPORT_ENA);
    // An enable tied to GND counts, because such a register never loads; reporting "no enable"
    // would make it look like one that loads on each clock.
    return l_is_driven(iterm) || l_is_tied_to_gnd(iterm);
}

// Replaces the output term of a hierarchy port by the term that really drives it; terms of other
// atoms come back unchanged. Where a port leads nowhere, the given term is returned. The result
// can still be null, because a flattened source is null for a net without a driver, so callers
// must test it.
const CDB_ATOM_OTERM* rtm_get_equivalent_non_hierarchical_oterm(const CDB_ATOM_OTERM* oterm)
{
    RTM_ASSERT(oterm);
    const CDB_ATOM_NODE* node = oterm->get_my_node();
    if (!node->is_port())
    {
        RTM_ASSERT(!node->is_box());
        return oterm;
    }
    // For an input port the driver lies on the other side of the boundary, so the matching input
    // term there is found first and its source taken. Without such a term the port itself is the
    // origin.
    if (node->is_input())
    {
        const CDB_ATOM_ITERM* boundary = cdb_hier_get_equivalent_iterm(oterm);
        return boundary == nullptr ? oterm : boundary->get_source(CDB_TRAVERSE::FLATTEN);
    }
    RTM_ASSERT(node->is_output());
    // An output port is driven through its own input term, and the first valid one is used. Equal
    // begin and end iterators mean that it has none.
    CDB_ATOM_VALID_ITERM_ITER first(node, true);
    if (first == CDB_ATOM_VALID_ITERM_ITER(node, false))
        return oterm;
    return (*first)->get_source(CDB_TRAVERSE::FLATTEN);
}

// Cuts the name above its outermost "auto_generated" level. The walk goes from the leaf to the
// root and the last match wins: for levels a, auto_generated, b, auto_generated, c the result is
// first a/auto_generated/b and then a. A name without such a level is returned as it is.
const HDB_INSTANCE_NAME* strip_auto_generated(const HDB_INSTANCE_NAME* name)
{
    const HDB_INSTANCE_NAME* root = name->get_root_iname();
    if (name == root)
        return name;
    const HDB_INSTANCE_NAME* result = name;
    for (const HDB_INSTANCE_NAME* level = name; level != root; level = level->get_parent())
        if (level->get_unit_name_str() == "auto_generated")
            result = level->get_parent();
    return result;
}

// Makes sure a modification manager exists and is started. A running one is kept, unless an
// incremental session is asked for and the running one is not incremental; that one is ended and
// started again. Asking for a non-incremental session does not change a running incremental one.
AMM_ATOM_MOD_MANAGER* rtm_initialize_amm(CDB_ATOM_NETLIST* netlist, bool incremental)
{
    AMM_ATOM_MOD_MANAGER* amm = CUT_UTIL::get_atom_mod_manager();
    if (amm == nullptr)
    {
        AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, netlist);
        amm = AMM_ATOM_MOD_MANAGER::get(false);
        RTM_ASSERT(amm);
    }
    if (amm->is_started() && (!incremental || amm->is_started_incremental()))
        return amm;
    // Reached with a running manager just in the case of a full session that has to become
    // incremental; it must be ended before the new start.
    if (amm->is_started())
        amm->end();
    amm->start(incremental);
    return amm;
}

// ---------------------------------------------------------------------------
// RAM, DSP and LUT-RAM classification
// ---------------------------------------------------------------------------

namespace
{
// The precondition of the RAM helpers: the atom is a block RAM or a LUT RAM. Callers have to
// filter other atoms out before they ask.
void l_check_ram(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    RTM_ASSERT(atom->is_lutram() || atom->is_ram());
}

// Compares the two port widths just in the dual-port modes, where both ports carry data: widths 8
// and 32 are mixed, 32 and 32 are not. The mode is read from port A. A LUT RAM answers false
// before its ports are queried.
bool l_ram_in_mixed_width_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram())
        return false;
    const bool dual_port = CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_SIMPLE_DUAL_PORT) ||
                           CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_TRUE_DUAL_PORT);
    return dual_port &&
           CUT_RAM_UTIL::get_data_width(atom, CDB_RAM_PORT_A) != CUT_RAM_UTIL::get_data_width(atom, CDB_RAM_PORT_B);
}

bool l_ram_in_ecc_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram())
        return false;
    // One port in ECC mode is enough, so both are asked.
    return CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_A, CUT_RAM_MODE_ECC) ||
           CUT_RAM_UTIL::ram_mode_is(atom, CDB_RAM_PORT_B, CUT_RAM_MODE_ECC);
}

bool l_ram_in_forwarding_mode(const CDB_ATOM_NODE* atom)
{
    l_check_ram(atom);
    if (atom->is_lutram())
        return false;
    // The sense is reversed: the RAM counts as forwarding when coherent read is switched off.
    return CUT_RAM_UTIL::get_enable_coherent_read(atom) == 0;
}

// An initialisation file and a write enable tied to VCC: the contents change
// from the first cycle.
bool l_is_active_wren_ram_with_mif(const CDB_ATOM_NODE* atom)
{
    if (!rtm_ram_has_mif(atom))
        return false;
    // Either write enable is enough. An unconnected one does not count as tied to VCC, because the
    // tie test asks for a connection first.
    if (atom->is_ram())
        return l_is_vcc_iterm(atom, DB_IPORT_WE) || l_is_vcc_iterm(atom, DB_IPORT_WE_B);
    if (atom->is_lutram())
        return l_is_vcc_iterm(atom, DB_IPORT_LUTRAM_WE);
    return false;
}

// Looks at both ends, since the first atom of a chain has no chain input source and the last has
// no chain output fan-out. A chain input tied to a constant has no source and does not put the
// atom in a chain.
bool l_dsp_in_chain(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    for (CDB_ATOM_VALID_ITERM_ITER it(atom, true), end(atom, false); it != end; ++it)
    {
        const int type = (*it)->get_port_type();
        if ((type == DSP_CHAIN_IN_A || type == DSP_CHAIN_IN_B) && (*it)->get_source(CDB_TRAVERSE::FLATTEN) != nullptr)
            return true;
    }
    for (const auto& oterm : atom->oterms())
    {
        if (oterm == nullptr)
            continue;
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
    // Lower-cased so that "None" and "NONE" also mean that there is no file. The cast to unsigned
    // char is needed because tolower is undefined for negative char values, which non-ASCII file
    // names can hold.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !name.empty() && name != "none";
}

// The first test also upholds the precondition of the helpers: an atom that is neither a LUT RAM
// nor a block RAM leaves here instead of running into their assertion. Each switch then admits one
// class of RAM, and a RAM that belongs to several classes needs the switch of each.
bool rtm_is_retimeable_ram(const CDB_ATOM_NODE* atom)
{
    if (!atom->is_lutram() && (!atom->is_ram() || CUT_DRIX_UTIL::is_dual_clock_ram(atom)))
        return false;
    if (!RTM_CFG::RTM_RETIME_RAMS_WITH_MIF.m_value && rtm_ram_has_mif(atom))
        return false;
    if (!RTM_CFG::RTM_RETIME_ECC_RAMS.m_value && l_ram_in_ecc_mode(atom))
        return false;
    if (!RTM_CFG::RTM_RETIME_MIXED_WIDTH_RAMS.m_value && l_ram_in_mixed_width_mode(atom))
        return false;
    if (!RTM_CFG::RTM_RETIME_FORWARDING_RAMS.m_value && l_ram_in_forwarding_mode(atom))
        return false;
    // This refusal has no switch: a RAM with an initialisation file and a write enable tied to VCC
    // is turned down even when RTM_RETIME_RAMS_WITH_MIF is on.
    return !l_is_active_wren_ram_with_mif(atom);
}

// Floating-point atoms need RTM_RETIME_FP_DSPS, and inside a chain RTM_RETIME_FP_DSP_CHAINS as
// well. With the first on and the second off, a standalone one is accepted and a chained one
// refused.
bool rtm_is_retimeable_dsp(const CDB_ATOM_NODE* atom)
{
    if (!CUT_DRIX_UTIL::is_a_mac(atom))
        return false;
    if (!RTM_CFG::RTM_RETIME_FP_DSPS.m_value && atom->is_fp_mac())
        return false;
    if (!RTM_CFG::RTM_RETIME_DSP_CHAINS.m_value && atom->is_mac() && l_dsp_in_chain(atom))
        return false;
    if (RTM_CFG::RTM_RETIME_FP_DSP_CHAINS.m_value)
        return true;
    // The last switch matters just for floating-point atoms; for others both its settings lead to
    // true.
    return atom->is_fp_mac() ? !l_dsp_in_chain(atom) : true;
}

bool rtm_is_lutram_reg(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom != nullptr);
    if (!atom->is_ff())
        return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    RTM_ASSERT(regout != nullptr);
    // Without this test a register with no fan-out would pass the loop below untouched and be
    // reported as feeding LUT RAMs.
    if (!regout->has_fanout(CDB_TRAVERSE::FLATTEN))
        return false;
    for (const CDB_ATOM_ITERM* iterm : cdb_fanout_flatten(regout))
    {
        RTM_ASSERT(iterm != nullptr);
        if (!iterm->get_my_node()->is_lutram())
            return false;
    }
    return true;
}

// Narrower than rtm_is_lutram_reg: the register must be marked, and its one sink must be the data
// input of a LUT RAM, not an address or control input. Null, or an atom without the register
// output, gives false.
bool rtm_is_lutram_datain_drix_reg(const CDB_ATOM_NODE* atom)
{
    if (atom == nullptr || !CUT_ATOM_UTIL::is_drix_marked_reg(atom))
        return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    if (regout == nullptr || !regout->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN))
        return false;
    const CDB_ATOM_ITERM* sink = regout->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    return sink != nullptr && sink->get_port_type() == DB_IPORT_LUTRAM_DATA && sink->get_my_node()->is_lutram();
}

// ---------------------------------------------------------------------------
// Fmax summaries and run utilities
// ---------------------------------------------------------------------------

namespace
{

// Formatting a null pointer with %s is undefined, and callers may pass null for a title, subtitle
// or suffix.
const char* l_text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Formats twice: the first call measures, the second writes. The format must take exactly two
// strings. A negative count, which reports a formatting error, leaves the text empty.
std::string l_format_marker(const char* format, const char* title, const char* subtitle)
{
    const int n = std::snprintf(nullptr, 0, format, l_text_or_empty(title), l_text_or_empty(subtitle));
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    // The size passed includes the terminator: for 40 measured characters the string holds 40 and
    // the call may write 41. With plain size() the last character, the newline of the markers,
    // would be cut off. The terminator lands on the one that std::string keeps behind its text.
    std::snprintf(out.data(), out.size() + 1, format, l_text_or_empty(title), l_text_or_empty(subtitle));
    return out;
}

// Sends the marker to the debug log and to the report file. The log gets it as an argument of
// "%s", so a percent sign in a title is not read as a format. The file writer adds a newline of
// its own, so a blank line follows each marker there.
void l_write_fmax_marker(const char* format, const char* title, const char* subtitle)
{
    const std::string marker = l_format_marker(format, title, subtitle);
    RTM_DBG::msg("%s", marker.c_str());
    rtm_report_fmax_to_file(marker);
}

// What the fmax summary switches for its duration, put back on every way out:
// the timing analyzer's TDC mode (restored to what it was, not forced on),
// and with a flow state the host corner and the run's instruction counter.
class L_FMAX_SUMMARY_STATE
{
public:
    // The analyzer's mode is read in the initialiser list, before the body switches it off; read
    // later, the destructor would have nothing but "off" to restore.
    explicit L_FMAX_SUMMARY_STATE(RTM_FLOW_STATE* flow_state)
        : m_flow_state(flow_state), m_was_in_tdc_mode(sta_is_in_tdc_mode())
    {
        if (m_flow_state != nullptr) {
            m_flow_state->corner_mgr()->push_default_corner();
            m_flow_state->perf()->disable();
        }
        sta_set_in_tdc_mode(false);
    }
    // Undoes each step of the constructor once. The flow state must outlive this object, because
    // its corner manager and counter are used here again.
    ~L_FMAX_SUMMARY_STATE()
    {
        sta_set_in_tdc_mode(m_was_in_tdc_mode);
        if (m_flow_state != nullptr) {
            m_flow_state->corner_mgr()->restore_corner();
            m_flow_state->perf()->enable();
        }
    }
    // Not copyable: a copy would restore the corner and enable the counter a second time when it
    // is destroyed.
    L_FMAX_SUMMARY_STATE(const L_FMAX_SUMMARY_STATE&) = delete;
    L_FMAX_SUMMARY_STATE& operator=(const L_FMAX_SUMMARY_STATE&) = delete;

private:
    // Borrowed, and null when the caller has no flow state; then just the analyzer mode is
    // switched.
    RTM_FLOW_STATE* m_flow_state;
    bool m_was_in_tdc_mode;
};

// Reports one setup path for each clock, launched and captured by that same clock, so paths
// between different clocks do not appear.
const char* const s_wc_path_per_clock_script =
    "foreach_in_collection clk [get_clocks] { report_timing -detail full_path -setup -npaths 1 "
    "-from_clock $clk -to_clock $clk }";

}  // namespace

// Prints the host's fmax summary between a start and an end marker, if the setting asks for it.
// Both settings are read on the first call and kept, so a later change in the configuration has no
// effect in the same process.
void rtm_report_fmax_summary(const char* title, RTM_FLOW_STATE* flow_state, const char* subtitle)
{
    GEN_SCOPED_PROFILE_BIN bin("rtm_report_fmax_summary", "RTM");
    static const bool s_report_fmax_per_phase = ::cfg_is_on("report_fmax_per_phase", false);
    static const bool s_report_wc_per_fmax_summary = ::cfg_is_on("report_wc_per_fmax_summary", false);
    if (!s_report_fmax_per_phase)
        return;

    // This must be a named object. A temporary would be destroyed at the end of the statement and
    // put the corner and mode back before the report is written.
    const L_FMAX_SUMMARY_STATE state(flow_state);
    l_write_fmax_marker("++++++ Start Fmax Summary: %s %s ++++++\n", title, subtitle);
    sta_report_fmax_summary_to_console_only(false);
    if (s_report_wc_per_fmax_summary)
        tdc_get_accessories()->evaluate_tcl(s_wc_path_per_clock_script);
    l_write_fmax_marker("++++++ End Fmax Summary: %s %s ++++++\n", title, subtitle);
}

// Appends the text and a newline to the configured file; an empty setting turns this off. The file
// name is read on the first call and kept for the life of the process.
void rtm_report_fmax_to_file(std::string text)
{
    static const std::string s_file_name = ::cfg_get_value("report_fmax_to_file");
    if (s_file_name.empty())
        return;
    // Append mode keeps the earlier summaries, and opening and closing the file for each text
    // hands it over before the next one. A failed open is logged and the text dropped, so
    // reporting does not stop the run.
    std::FILE* file = std::fopen(s_file_name.c_str(), "a");
    if (file == nullptr) {
        RTM_DBG::msg("open failed: %s", s_file_name.c_str());
        return;
    }
    std::fprintf(file, "%s\n", text.c_str());
    std::fclose(file);
}

// Text that BIG_TIME does not accept comes back unchanged, so the function can also be applied to
// table cells that hold no frequency. The test must come before the conversion.
std::string remove_fmax_sig_dig(const std::string& text)
{
    if (BIG_TIME::is_legal(text) != BIG_TIME::LEGAL)
        return text;
    return BIG_TIME(text, true).to_string(BIG_TIME_UNIT_MHZ, 0, true);
}

namespace
{

// The shared path from the facade to the chip database entry. Each link is checked before the next
// one is followed, so the callers use the result without a test of their own.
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
    // The suffix is appended without a separator: revision "top" and suffix "_pre" give "top_pre".
    // A null suffix leaves the plain revision name.
    const std::string file_name = facade->get_revision_name() + l_text_or_empty(suffix);
    CUT_ATOM_DUMPER(chip_db_entry).dump_current_atom_netlist(file_name, false);
}

// Goes from each input term to the atom that drives it, so what it adds is the fan-in cone of the
// atom. The id set is also the visited mark, which ends loops in the netlist. Ids already in it on
// entry are not expanded: with B in the set, and A driven by B and B by C, starting at A adds A
// but not C.
void rtm_add_atom_and_all_downstream_to_iterm_expansion(const CDB_ATOM_NODE* atom,
                                                        std::unordered_set<int>& atom_ids)
{
    RTM_ASSERT(atom != nullptr);
    // Depth first in input-term order, as a recursion would go; each frame
    // remembers the next input term of its atom.
    struct FRAME
    {
        const CDB_ATOM_NODE* atom;
        size_t next_iterm;
    };
    // The result of this insert is ignored, so the start atom is expanded even if its id was
    // already in the set.
    atom_ids.insert(atom->get_id());
    std::vector<FRAME> stack{{atom, 0}};
    while (!stack.empty()) {
        FRAME& frame = stack.back();
        const auto& iterms = frame.atom->iterms();
        if (frame.next_iterm == iterms.size()) {
            stack.pop_back();
            continue;
        }
        // The index must advance before the push below: push_back can move the stack's storage and
        // leave `frame` dangling.
        const CDB_ATOM_ITERM* iterm = iterms[frame.next_iterm++].get();
        if (iterm == nullptr)
            continue;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_my_node() : nullptr;
        if (source_atom == nullptr || !atom_ids.insert(source_atom->get_id()).second)
            continue;
        stack.push_back({source_atom, 0});
    }
}

// Project and revision are handed out with a reference that has to be given back, so each is
// released once it is no longer needed. The name is copied into a string before the release.
// Without a project, a revision or a name the assertion fails.
std::string rtm_get_revision_name()
{
    std::string revision_name;
    if (PJC_PROJECT* project = PJC_PROJECT::get_current_project()) {
        if (PJC_REVISION* revision = project->get_current_revision()) {
            revision_name = revision->get_name();
            revision->release();
        }
        project->release();
    }
    RTM_ASSERT(!revision_name.empty());
    return revision_name;
}

// Creates the path level by level, because a directory can be made just inside an existing one:
// "a/b/c" makes a, then a/b, then a/b/c. Nothing is returned, so a caller learns of a failure when
// it uses the directory.
void rtm_create_directory(const std::string& path)
{
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        FIO_FILE_SYSTEM::mkdir(path.substr(0, slash));
    // The last component too, whatever its length; a path ending in "/" has
    // none.
    if (!path.empty() && path.back() != '/')
        FIO_FILE_SYSTEM::mkdir(path);
}

std::string rtm_get_stack_trace()
{
    ERR_STACKWALKER walker(false);
    walker.get_stack_trace(30, 0);
    char text[10000];
    walker.snprint_display_stack_trace(text, sizeof text);
    // Returning the array builds a string from it, so the caller gets a copy and no pointer into
    // this stack frame.
    return text;
}

// Finds the integer trait on atoms or registers it on first use, so repeated calls lead to one
// definition under the same name.
DTRAIT::DETAIL::DEFINITION rtm_get_auto_pipeline_trait_definition()
{
    const DCL_TRAIT_NAME name("auto_pipeline", "rtm", 1);
    return DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get().find_or_create_definition_impl(
        KTL::CTTI::type_id<CDB_ATOM_NODE>(), name, 0, DTRAIT::TYPE_INT);
}

// ---------------------------------------------------------------------------
// Atom neighbourhood dump
// ---------------------------------------------------------------------------

namespace
{

bool l_is_carry_lutcell(const CDB_ATOM_NODE* atom)
{
    return atom->is_lutcell_comb() && CUT_LUTCELL_UTIL::atom_is_lutcell_in_carry_chain(atom);
}

// The first flip-flop on the clock net of a marked register that is not
// marked itself, or null.
const CDB_ATOM_NODE* l_non_drix_ff_on_same_clock(const CDB_ATOM_NODE* drix_ff)
{
    RTM_ASSERT(drix_ff != nullptr);
    const CDB_ATOM_ITERM* clk_drix_iterm = drix_ff->get_input_term_by_type(DB_IPORT_CLK, 0);
    RTM_ASSERT(clk_drix_iterm != nullptr && clk_drix_iterm->is_connected());
    // The given register must have a connected clock, but the clock net may have no source. Then
    // there is no fan-out to search and the answer is null.
    const CDB_ATOM_OTERM* clock_source = clk_drix_iterm->get_source(CDB_TRAVERSE::FLATTEN);
    if (clock_source == nullptr)
        return nullptr;
    // The first match in fan-out order is taken, so the choice among several candidates depends on
    // that order. A marked register that is passed in skips itself here.
    for (const CDB_ATOM_ITERM* sink : clock_source->fanout(CDB_TRAVERSE::FLATTEN)) {
        const CDB_ATOM_NODE* ff = sink->get_my_node();
        if (ff->is_ff() && !CUT_ATOM_UTIL::is_drix_marked_reg(ff))
            return ff;
    }
    return nullptr;
}

// One atom of the neighbourhood walk: where its expansion stands.
struct L_EXPAND_FRAME
{
    // An atom passes through the phases in this order and leaves the stack after its last output
    // term.
    enum PHASE
    {
        ENTER,
        ITERMS,
        OTERMS,
    };
    const CDB_ATOM_NODE* atom;
    PHASE phase;
    // Set in the ENTER phase and kept, since both later phases base their choice on it.
    bool is_drix;
    // This and the next two fields are the positions to resume at. The sink index belongs to the
    // current output term and starts again from 0 for the next one.
    size_t iterm;
    size_t oterm;
    size_t sink;
};

}  // namespace

// Grows the list along marked registers and carry cells. In A -> R -> B -> F with only R marked,
// starting at R adds A through its D input and B as its sink; F is not followed from B, because
// neither of them is marked or a carry cell. Atoms already in the list are not expanded, and that
// includes the start atom.
void rtm_expand_atom_list_around_atom(const CDB_ATOM_NODE* atom, std::vector<const CDB_ATOM_NODE*>& list)
{
    // Mirrors the list for quick membership tests; the list itself keeps the order of discovery.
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
            if (!in_list.insert(current).second) {
                stack.pop_back();
                break;
            }
            list.push_back(current);
            // The frame has to be completed before expand is called: the push can move the stack's
            // storage, after which `frame` must not be touched.
            frame.is_drix = CUT_ATOM_UTIL::is_drix_marked_reg(current);
            frame.phase = L_EXPAND_FRAME::ITERMS;
            if (frame.is_drix) {
                // A marked register also brings in one ordinary flip-flop of its clock. It goes on
                // top of the stack, so its surroundings are walked before the inputs of this
                // register.
                if (const CDB_ATOM_NODE* ff = l_non_drix_ff_on_same_clock(current))
                    expand(ff);
            }
            break;
        }
        case L_EXPAND_FRAME::ITERMS: {
            const auto& iterms = current->iterms();
            if (frame.iterm == iterms.size()) {
                frame.phase = L_EXPAND_FRAME::OTERMS;
                break;
            }
            const CDB_ATOM_ITERM* iterm = iterms[frame.iterm++].get();
            if (iterm == nullptr || !iterm->is_connected())
                break;
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
            if (source == nullptr)
                break;
            const CDB_ATOM_NODE* source_atom = source->get_my_node();
            // Three reasons to follow a driver: it is marked, it feeds the data input of a marked
            // register, or it is a carry cell. Ordinary drivers of a marked register's clock or
            // control inputs are left out, so the list does not spread into those nets.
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
            // A null output term is handled like one without sinks: move to the next term and
            // start at its first sink.
            if (sinks == nullptr || frame.sink == sinks->size()) {
                ++frame.oterm;
                frame.sink = 0;
                break;
            }
            const CDB_ATOM_NODE* sink_atom = (*sinks)[frame.sink++]->get_my_node();
            // From a marked register each sink is followed; from another atom just the marked and
            // carry sinks, which keeps the walk close to the registers of interest.
            if (frame.is_drix || CUT_ATOM_UTIL::is_drix_marked_reg(sink_atom) || l_is_carry_lutcell(sink_atom))
                expand(sink_atom);
            break;
        }
        }
    }
}

// Leaves the list alone when the clock net has no unmarked flip-flop. Otherwise the one found is
// added with its whole neighbourhood, not by itself.
void rtm_expand_atom_list_to_include_a_non_drix_ff_on_same_clock(const CDB_ATOM_NODE* drix_ff,
                                                                 std::vector<const CDB_ATOM_NODE*>& list)
{
    if (const CDB_ATOM_NODE* ff = l_non_drix_ff_on_same_clock(drix_ff))
        rtm_expand_atom_list_around_atom(ff, list);
}

// Writes the neighbourhood of one configured atom as JSON, together with the clock logic that
// drives it. The configured id must not be negative and must exist in the netlist; an unknown id
// leaves the list empty and fails the assertion after the search.
void rtm_dump_json_file_around_atom_id(CDB_ATOM_NETLIST* netlist, const char* file_name)
{
    const int atom_id = RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID.m_value;
    if (!(atom_id >= 0))
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DUMP_JSON_BY_ATOM_ID >= 0", "RTM", __FILE__, __LINE__);

    std::vector<const CDB_ATOM_NODE*> atoms_to_capture;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::FLATTEN))
        if (atom->get_id() == atom_id)
            rtm_expand_atom_list_around_atom(atom, atoms_to_capture);
    RTM_ASSERT(atoms_to_capture.size() >= 1);

    std::unordered_set<int> atom_ids;
    for (const CDB_ATOM_NODE* atom : atoms_to_capture)
        atom_ids.insert(atom->get_id());
    // Copied before the clock logic is added, so the focus stays on the neighbourhood while
    // atom_ids grows to the full set to export.
    const std::unordered_set<int> focus_ids = atom_ids;
    // The clock sources of the neighbourhood, with everything that drives them.
    for (const CDB_ATOM_NODE* atom : atoms_to_capture) {
        for (const auto& iterm : atom->iterms()) {
            if (iterm == nullptr || !iterm->is_connected())
                continue;
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
            const CDB_ATOM_NODE* source_atom = source != nullptr ? source->get_my_node() : nullptr;
            // For clock buffers and clock selectors the whole fan-in cone is added, so the dump
            // shows where the clocks come from. Atoms of the neighbourhood are already in the set
            // and are not expanded again as part of such a cone.
            if (source_atom != nullptr && (source_atom->is_clkbuf() || source_atom->is_clkselect()))
                rtm_add_atom_and_all_downstream_to_iterm_expansion(source_atom, atom_ids);
        }
    }

    // Opened before the export, so a path that cannot be written is logged without the work of
    // building the subgraph.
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
    // Overwrites whatever the edge held, including a negative missing marker, which
    // rtm_remove_edge_delay would keep.
    for (TDB_CORNER* corner : corners->get_corners())
        edge->set_4_delays(delay, delay, delay, delay, corner);
}

void rtm_zero_edge_delay_all_corners(TDB_EDGE* edge, RTM_CORNER_MGR* corners)
{
    rtm_set_fixed_edge_delay_all_corners(edge, 0, corners);
}

// Takes positive delays to zero and leaves negative values alone: 120, 80, 0, -5 becomes 0, 0, 0,
// -5. A null edge, or one that carries any of the three flags below, is not changed.
void rtm_remove_edge_delay(TDB_EDGE* edge, RTM_CORNER_MGR* corners)
{
    constexpr unsigned int keep_delays = TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_ADDED_TPD | TDB_EDGE_FLAG_CUT;
    if (edge == nullptr || (edge->get_flags() & keep_delays) != 0)
        return;
    for (TDB_CORNER* corner : corners->get_corners()) {
        int d[4];
        edge->get_4_delays(d[0], d[1], d[2], d[3], corner);
        // The missing marker is negative and so stays.
        edge->set_4_delays(std::min(d[0], 0), std::min(d[1], 0), std::min(d[2], 0), std::min(d[3], 0), corner);
    }
}

// Raises the value to at least tmin in each corner, or sets it outright with `force`: with tmin
// 1000, a current 800 becomes 1000, while 1200 stays without force and drops to 1000 with it. A
// tmin below 1 does nothing and returns before the node is even checked.
void rtm_set_node_tmin_delay(TDB_NODE* tdb_node, int tmin, bool force, RTM_CORNER_MGR* corners)
{
    if (tmin < 1)
        return;
    RTM_ASSERT(tdb_node != 0);
    RTM_ASSERT(tdb_node->is_reg());
    for (TDB_CORNER* corner : corners->get_corners()) {
        const int current = tdb_node->get_micro_delay(TDB_MICRO_TMIN, corner);
        tdb_node->set_micro_delay(TDB_MICRO_TMIN, force || current <= tmin ? tmin : current, corner);
    }
}

// Clears the delays inside one atom's timing cell by walking from each input node towards the
// output nodes. The atom must have a cell in the timing netlist.
void rtm_remove_delays_and_update_tmin_in_atom(TDB_NETLIST* netlist, RTM_CORNER_MGR* corners,
                                               const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom);
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_atom_id(atom->get_id());
    RTM_ASSERT(cell);
    KTL_HASH_SET_LITE<int> stop_nodes;
    for (int id : cell->get_output_node_ids(netlist))
        stop_nodes.insert(id);
    // Shared by the walks from the different inputs, so an edge that several of them reach is
    // handled once.
    KTL_HASH_SET_LITE<int> visited_edges;
    for (int id : cell->get_input_node_ids(netlist)) {
        TDB_NODE* node = netlist->get_node(id);
        RTM_ASSERT(node);
        rtm_remove_delays_and_update_tmin_in_atom_helper(netlist, corners, atom, node, stop_nodes, visited_edges);
    }
}

// Walks the fan-out depth first from the node, removes the delay of each edge inside the cell and
// sets the minimum delay of the registers it meets. A node can be entered more than once, but an
// edge is processed just once, which ends the walk even when the cell contains a loop.
void rtm_remove_delays_and_update_tmin_in_atom_helper(TDB_NETLIST* netlist, RTM_CORNER_MGR* corners,
                                                      const CDB_ATOM_NODE* atom, TDB_NODE* node,
                                                      const KTL_HASH_SET_LITE<int>& stop_nodes,
                                                      KTL_HASH_SET_LITE<int>& visited_edges)
{
    // The three minimum delays are in picoseconds and are read on the first call, so later
    // configuration changes do not reach them.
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
        // An output node is not entered, so its own fan-out is not walked. The edge that leads to
        // it has already been cleared by then.
        if (stop_nodes.exists(n->get_id()))
            return;
        if (n->is_reg()) {
            // The atom kind picks the value. For other kinds, LUT RAMs without the block RAM kind
            // included, the 0 means that the register's minimum delay is left as it is.
            const int tmin = atom->is_mac()      ? s_dsp_tmin
                             : atom->is_fp_mac() ? s_fp_dsp_tmin
                             : atom->is_ram()    ? s_ram_tmin
                                                 : 0;
            if (tmin != 0) {
                if (!RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS.m_value)
                    MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_SH_TESSOOPTIMIZATIONS", "RTM", __FILE__,
                                               __LINE__);
                // Forced, so the configured value also replaces a larger one that was there
                // before.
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
        // Advanced before enter is called, because its push can move the stack's storage and make
        // `frame` invalid.
        ++frame.next_edge;
        RTM_ASSERT(edge);
        if (visited_edges.exists(edge->get_id()))
            continue;
        TDB_NODE* dst_node = edge->get_dst_node(netlist);
        RTM_ASSERT(dst_node);
        if (netlist->get_cell_from_tdb_node(dst_node) != cell)
            continue;
        visited_edges.insert(edge->get_id());
        // Must come before enter, which returns at once for an output node; the last edge on the
        // way to an output is cleared like the others.
        rtm_remove_edge_delay(edge, corners);
        enter(dst_node);
    }
}

template <class NODE, class NETLIST>
void rtm_set_th_on_node(NODE* node, int th, NETLIST* netlist, RTM_TDB_NETLIST_MGR* tdb_netlist_mgr)
{
    (void)netlist;
    // Writes the value into the minimum rise and fall delays of each synchronous edge of the
    // register, in all corners of the netlist manager.
    RTM_ASSERT(node->is_reg());
    const RTM_CORNER_MGR* corners = tdb_netlist_mgr->get_corner_mgr();
    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
        TDB_EDGE* edge = *it;
        if (edge == nullptr)
            continue;
        MC_MICRO_DELAYS delays;
        // Loaded first because the store below takes the whole set: the fields that are not
        // assigned here keep their present values.
        RTM_TDB_NETLIST_MGR::load_mc_micro_delays(edge, true, delays, corners, tdb_netlist_mgr->tdb_netlist());
        for (unsigned long c = 0; c < corners->get_num_corners(); ++c) {
            delays[c].min_rise = th;
            delays[c].min_fall = th;
        }
        tdb_netlist_mgr->store_mc_micro_delays(edge, true, delays);
    }
}

// The template's body lives in this source file, so a use elsewhere links against this instance.
// Another pair of node and netlist types needs a line of its own here.
template void rtm_set_th_on_node<TDB_NODE, TDB_NETLIST>(TDB_NODE*, int, TDB_NETLIST*, RTM_TDB_NETLIST_MGR*);

// Runs the delay annotator and returns its result. Without a model from the caller a default one
// is created; the unnamed flag has no effect.
bool rtm_force_dat(CMP_FACADE* facade, PTI_DELAY_ANNOTATOR::INVOKE_MODE mode, bool annotator_option, bool,
                   const TDB_TIMING_MODEL* model)
{
    RTM_DBG::msg("Forcing DAT");
    // Declared at function level, because `model` may point to it and must stay valid until the
    // annotator has finished.
    TDB_TIMING_MODEL default_model;
    if (model == nullptr) {
        default_model = tdb_create_default_timing_model(facade, 0);
        model = &default_model;
    }
    kcu_require_ddb(facade, true);
    // Declared outside the block so that the result outlives the annotator, which is destroyed at
    // the closing brace before the function returns.
    bool result = false;
    {
        PTI_DELAY_ANNOTATOR annotator(facade, true);
        annotator.set_retimer_mode(annotator_option);
        result = annotator.start(mode, false, model, false);
        RTM_DBG::msg("DAT returned bool %s", result ? "True" : "False");
    }
    return result;
}
