// Atom predicates of rtm_misc: the shared questions about atoms and their
// terms, the atom-to-cluster metadata, the atom-modification manager set-up
// and the hierarchy-name helpers.
#include "rtm/config/rtm_misc.h"

#include <string>

#include "host/a2c/a2c.h"
#include "host/amm/amm.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_prim.h"
#include "host/cga/cga.h"
#include "host/cut/cut_atom_util.h"
#include "host/hdb/hdb.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc_internal.h"

// Answers yes-or-no questions about atoms and their terms for the rest of the retimer, and holds a
// few helpers for cluster metadata, hierarchy and the atom-modification manager. The predicates
// read port types, flattened connectivity and host settings without changing the atom, and the
// larger ones are built from the smaller. Lock state lives in the host's atom-to-cluster instance,
// which has to exist before the metadata functions are called. The manager set-up reuses a running
// session where its mode allows, and a scope object switches the manager's rule mode for a limited
// time.
RTM_FILE_INIT();

using rtm_misc_detail::l_is_connected;
using rtm_misc_detail::l_is_driven;
using rtm_misc_detail::l_is_tied_to_gnd;
using rtm_misc_detail::l_is_tied_to_vcc;

namespace {

// Atom-to-cluster metadata symbols (host symbol namespace 4), interned in
// this order.
constexpr int A2C_SYMBOL_NAMESPACE = 4;
// This symbol and the P2C_DRIX one are metadata keys; the other three are values compared with
// what is stored under those keys.
const KSYM s_rtm_a2c_symbol_retimer_no_touch = KSYM::use(A2C_SYMBOL_NAMESPACE, "RETIMER_NO_TOUCH");
const KSYM s_rtm_a2c_symbol_ignore_exceptions = KSYM::use(A2C_SYMBOL_NAMESPACE, "IGNORE_EXCEPTIONS");
const KSYM s_rtm_a2c_symbol_locked = KSYM::use(A2C_SYMBOL_NAMESPACE, "LOCKED");
const KSYM s_rtm_a2c_symbol_p2c_drix = KSYM::use(A2C_SYMBOL_NAMESPACE, "P2C_DRIX");
const KSYM s_rtm_a2c_symbol_pib_eram_c2p_orig = KSYM::use(A2C_SYMBOL_NAMESPACE, "PIB_ERAM_C2P_ORIG");

// Host numbers used by the predicates below.
constexpr int LAB_FF_ELEMENT_KIND = 392;
constexpr int PR_CREATED_ATOM_BIT = 55;
constexpr unsigned short PLL_ATOM_TYPE_A = 248;
constexpr unsigned short PLL_ATOM_TYPE_B = 95;

// Asserts that the instance exists and does not create it, so rtm_create_a2c_inst_if_needed has to
// run before the lock and P2C queries.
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
    // A marked register passes whatever its element kind is; an unmarked one needs the LAB kind.
    // Null gives false.
    return atom != nullptr && atom->is_ff() &&
           (atom->get_element_kind() == LAB_FF_ELEMENT_KIND || CUT_ATOM_UTIL::is_drix_marked_reg(atom));
}

bool rtm_atom_is_retimable(const CDB_ATOM_NODE* atom)
{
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
    // The legality test comes first so that the bit is read only on atoms for which it is defined.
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

// True only when the register's one and only flattened sink is the carry input of a LUT cell. A
// register that feeds a carry input and one more pin has two sinks and gives false.
bool rtm_is_carry_chain_drix(const CDB_ATOM_NODE* atom)
{
    if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) return false;
    const CDB_ATOM_OTERM* regout = atom->get_output_term_by_type(DB_OPORT_REG_OUT);
    if (regout == nullptr || !regout->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) return false;
    const CDB_ATOM_ITERM* sink = regout->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    return sink != nullptr && sink->get_port_type() == DB_IPORT_CARRY_IN && sink->get_my_node()->is_lutcell_comb();
}

// The thread-safe form of the synchronous-clear query: these predicates run
// inside parallel loops.
bool rtm_is_reset_iterm(const CDB_ATOM_ITERM* iterm)
{
    const int type = iterm->get_port_type();
    // A CLR pin can act as a synchronous clear, so its type alone does not decide; it is a reset
    // only when the host query says it is not synchronous. ACLR needs no such query.
    return (type == DB_IPORT_CLR && !CUT_ATOM_UTIL::is_clear_iterm_sclear_thread_safe(iterm, false)) ||
           type == DB_IPORT_ACLR;
}

bool rtm_is_clk_reset_iterm(const CDB_ATOM_ITERM* iterm)
{
    return CUT_ATOM_UTIL::is_iterm_clock(iterm) || rtm_is_reset_iterm(iterm);
}

bool rtm_is_primary_signal_iterm(const CDB_ATOM_ITERM* iterm)
{
    // Works by exclusion: a port type that is not listed counts as a primary signal, so a new
    // control-type port has to be added here to be left out.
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
    // This test has to come first, because the next line uses the source without a null check. A
    // driven pin still gives false when the atom driving it has no non-constant fanin.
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

bool rtm_is_connected(const CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port_type)
{
    // The port type must lie from 0 up to, but not including, the enum's maximum, and the node
    // must not be null. A missing output term in the overload below simply gives false.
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
    if (atom->is_generic()) MSG_INTERNAL_ERROR::report("generic atoms are removed", "RTM", __FILE__, __LINE__);
    const short type = atom->get_prim_type();
    // The maximum value stands for no known type, so it is answered here and not passed to the
    // name lookup.
    if (type == dsym_get_max_cdb_prim_type()) return "UNKNOWN";
    return std::string(WYS_INFO::get_string_name(type, 1));
}

void rtm_create_a2c_inst_if_needed()
{
    if (A2C_INTERFACE::get_instance() == nullptr) A2C_INTERFACE::create_instance();
}

bool rtm_is_locked_by_a2c(const CDB_ATOM_NODE* atom)
{
    // Two values under the no-touch key count as locked, LOCKED and IGNORE_EXCEPTIONS. The setter
    // below writes LOCKED, so an atom it has marked reads back as locked here.
    const KSYM value = l_a2c()->get_atom_metadata(atom, s_rtm_a2c_symbol_retimer_no_touch);
    return value == s_rtm_a2c_symbol_locked || value == s_rtm_a2c_symbol_ignore_exceptions;
}

void set_rtm_lock_a2c(CDB_ATOM_NODE* atom)
{
    l_a2c()->set_atom_metadata(atom, s_rtm_a2c_symbol_retimer_no_touch, s_rtm_a2c_symbol_locked);
}

bool rtm_is_c2p_p2c(const CDB_ATOM_NODE* atom)
{
    const KSYM value = l_a2c()->get_atom_metadata(atom, s_rtm_a2c_symbol_p2c_drix);
    // Three outcomes: no metadata gives false, PIB_ERAM_C2P_ORIG gives false, and any other stored
    // value gives true.
    return !value.is_null() && value != s_rtm_a2c_symbol_pib_eram_c2p_orig;
}

// Finds the register node through the clock pin's timing node, which must have exactly one fanout
// edge. A missing clock pin, a missing timing node or another edge count returns null; once there
// is one edge, a missing or non-register destination fails the assertion.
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
        // A clear tied to ground can never fire, so it does not count, and neither does an
        // unconnected one.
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
        // With the first clear tied to ground and the second driven, the first pass does not
        // return and the second gives true. With both tied to ground the answer is false.
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(type);
        if (l_is_driven(iterm) || l_is_tied_to_vcc(iterm)) return true;
    }
    return false;
}

bool rtm_ff_has_enable(const CDB_ATOM_NODE* atom)
{
    RTM_ASSERT(atom->is_ff());
    // An enable tied to VCC is always enabled: no enable.
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_IPORT_ENA);
    // An enable tied to ground counts, because it holds the register and so still affects its
    // behaviour.
    return l_is_driven(iterm) || l_is_tied_to_gnd(iterm);
}

// Maps a hierarchy port's output to the flattened source behind it; an output of an ordinary atom
// comes back unchanged. The sources found are returned unchecked, so a caller has to allow for
// null.
const CDB_ATOM_OTERM* rtm_get_equivalent_non_hierarchical_oterm(const CDB_ATOM_OTERM* oterm)
{
    RTM_ASSERT(oterm);
    const CDB_ATOM_NODE* node = oterm->get_my_node();
    if (!node->is_port()) {
        RTM_ASSERT(!node->is_box());
        return oterm;
    }
    if (node->is_input()) {
        // An input port is crossed from the inside to the matching pin on the boundary. Without
        // such a pin there is nothing to cross, and the port's own output is the answer.
        const CDB_ATOM_ITERM* boundary = cdb_hier_get_equivalent_iterm(oterm);
        return boundary == nullptr ? oterm : boundary->get_source(CDB_TRAVERSE::FLATTEN);
    }
    RTM_ASSERT(node->is_output());
    // An output port is followed through its first valid input. If it has none, the given output
    // is returned.
    CDB_ATOM_VALID_ITERM_ITER first(node, true);
    if (first == CDB_ATOM_VALID_ITERM_ITER(node, false)) return oterm;
    return (*first)->get_source(CDB_TRAVERSE::FLATTEN);
}

const HDB_INSTANCE_NAME* strip_auto_generated(const HDB_INSTANCE_NAME* name)
{
    const HDB_INSTANCE_NAME* root = name->get_root_iname();
    if (name == root) return name;
    const HDB_INSTANCE_NAME* result = name;
    // The walk goes on up to the root after a match, so the match nearest the root wins. For
    // a|b|auto_generated|c|auto_generated|d the result is first a|b|auto_generated|c, then a|b.
    // The root itself is not tested, and a name without a match is returned as it is.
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
    // A running session is kept unless an incremental one is wanted and the running one is not
    // incremental. A non-incremental request therefore accepts either kind. In the remaining case
    // the old session is ended before the new start.
    if (amm->is_started() && (!incremental || amm->is_started_incremental())) return amm;
    if (amm->is_started()) amm->end();
    amm->start(incremental);
    return amm;
}

RTM_AMM_RULE_MODE_SCOPE::RTM_AMM_RULE_MODE_SCOPE(AMM_ATOM_MOD_MANAGER* amm) : m_amm(amm)
{
    // The setter hands back the earlier mode, which the destructor restores, so nested scopes
    // unwind correctly. A null manager makes both ends do nothing; otherwise the manager must
    // outlive the scope.
    if (m_amm != nullptr) m_previous = m_amm->set_rule_mode(true);
}

RTM_AMM_RULE_MODE_SCOPE::~RTM_AMM_RULE_MODE_SCOPE()
{
    if (m_amm != nullptr) m_amm->set_rule_mode(m_previous);
}
