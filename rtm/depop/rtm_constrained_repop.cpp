/*
 * Gives every register marked as DRIX a physical slot on the routing that its net already uses.
 * Location assignments are applied first; if they leave all marked registers without a location,
 * each net is solved by walking back from its ordinary sinks towards its driver and handing out
 * slots on the way. The solver collects pairs of register and network node, and locations are
 * written only once every net has been solved. Two shared structures steer this: the stitched
 * network, which supplies the routes, and the clock manager, which records each clock claimed so
 * far, so earlier choices limit later ones. The static functions at the end are independent of
 * this and carry per-register assignments over to flip-flops.
 */
#include "rtm/depop/rtm_constrained_repop.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "rtm/config/rtm_msgs.h"
#include "rtm/depop/rtm_depop_util.h"
#include "host/cga/cga.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_profile_bin.h"

RTM_FILE_INIT();

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM l_bypass{1229};
constexpr ACF_VARIABLE_TYPE_ENUM l_initial_state{1231};
constexpr ACF_VARIABLE_TYPE_ENUM l_pulse_width{1162};
// The plain integers select settings written through the CGA interface, while the enum constants
// around them select assignments read through RTM_KSF.
constexpr int l_setting_bypass = 5;
constexpr int l_setting_pulse_width = 72;
constexpr ACF_VARIABLE_TYPE_ENUM l_location_assignment{1210};
// Tested against the unsigned parent field before that field is cast to an int and used as an
// index.
constexpr unsigned int l_none = CDB_RE_STITCHED_NETWORK_NODE::NONE;

// Asserts that a current device exists. The constructor calls this in its initializer list, so the
// device must be set up before the object is made.
const DEV_DEVICE* l_device()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device);
    return device;
}

// The location assignment (1210) of the register's output term, "" for none.
std::string l_assignment_of(const CDB_ATOM_NODE* reg)
{
    const CDB_ATOM_OTERM* oterm = RTM_DEPOP_UTIL::get_oterm_of_register(reg);
    std::string text;
    if (oterm == nullptr || oterm->get_instance_name() == nullptr) return text;
    // A failed lookup clears the text, so an empty string is the one sign of "no assignment" that
    // callers have to test.
    if (!RTM_KSF::get_node_string_option(oterm->get_instance_name(), l_location_assignment, text)) text.clear();
    return text;
}

// Falls back to the full hierarchical path when the atom has no instance name.
std::string l_short_path(const CDB_ATOM_NODE* atom)
{
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(0) : atom->get_string_hpath();
}

// Log lines prefer the output term's path because location assignments are looked up under that
// term's name.
std::string l_oterm_path(const CDB_ATOM_NODE* reg)
{
    const CDB_ATOM_OTERM* oterm = RTM_DEPOP_UTIL::get_oterm_of_register(reg);
    return oterm != nullptr ? oterm->get_string_hpath() : reg->get_string_hpath();
}

// A register whose location assignment cannot be honoured: 18752.
void l_refuse_assignment(const CDB_ATOM_NODE* reg)
{
    std::unique_ptr<MSG_BASE> message(
        MSG_RTM::E::TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT(reg->get_string_hpath().c_str()));
    if (message != nullptr) message->post();
}

// Yields an empty string without die information, so log calls need no check of their own.
std::string l_element_name(const DYGR_DIE_INFO* di, unsigned int gid)
{
    std::string out;
    if (di != nullptr) di->get_location_user_string(gid, out);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The object
// ---------------------------------------------------------------------------

RTM_CONSTRAINED_REPOP::RTM_CONSTRAINED_REPOP(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist)
    : m_atom_netlist(atom_netlist),
      m_facade(facade),
      m_ksf(facade, false),
      m_drix_util(std::make_unique<DRIX::UTIL>(l_device()))
{
    // The order of this body matters: the chip entry must be set before the clock manager is made
    // from it, and both the chip entry and the stitching helper must exist before
    // build_stitched_network() reads them.
    CDB_CMP_ENTRY* cmp_action_point_instance = m_facade->get_cmp_action_point_instance();
    RTM_ASSERT(cmp_action_point_instance != NULL);
    CDB_DB_ENTRIES* db_entries = cmp_action_point_instance->get_db_entries();
    RTM_ASSERT(db_entries);
    CDB_CHIP_DB_ENTRY* chip_entry = db_entries->get_chip_db_entry();
    RTM_ASSERT(chip_entry);
    m_chip = chip_entry;
    m_lchip_mgr = std::make_unique<LCHIP_DRIX_MANAGER>(m_chip);
    m_stitched_util = std::make_unique<KTK_NETLIST_TO_STITCHED_NETWORK_UTIL>();
    build_stitched_network();
    m_die_info = l_device()->get_die_info()->get_dygr_die_info();
    // Read once here, so a later change of the setting does not affect an existing object.
    m_verbose = ::cfg_is_on("rtm_constrained_repop_verbose", false);
}

RTM_CONSTRAINED_REPOP::~RTM_CONSTRAINED_REPOP() = default;

// Replaces m_network and then the maps from netlist terms to its nodes, which get_sink_node()
// depends on. Node positions are indices into m_network, so none may be kept across a call.
void RTM_CONSTRAINED_REPOP::build_stitched_network()
{
    m_network = m_stitched_util->get_stitched_network(m_atom_netlist, m_chip->get_crf_re_network(),
                                                      m_chip->get_blc_re_network(), m_chip->get_fcd_re_network());
    m_stitched_util->build_netlist_to_stitched_network_maps(m_atom_netlist, m_network);
}

// True means that every marked register has a location, which includes a netlist without any.
// False means an assignment could not be honoured, only some registers were placed, or a net had
// too few usable slots. In the last case the solver has written no location, because place_atoms()
// runs after the whole loop.
bool RTM_CONSTRAINED_REPOP::repopulate()
{
    // The routing may have changed since the last call (the router runs
    // after the flow object is made).
    build_stitched_network();
    // Clock claims start afresh before any assignment is applied, since both the assignments and
    // the solver add claims to the same manager.
    m_lchip_mgr->unplace_all();
    m_lchip_mgr->initialize(true, false, false);
    if (!set_drix_location_constraints()) return false;
    // Separates the two ways all_drix_placed() can fail. With no register placed the solver may
    // start; with only some placed it must not, because it hands out slots on the assumption that
    // it places all of them.
    bool mixed = false;
    if (all_drix_placed(&mixed)) return true;
    if (mixed) return false;

    std::vector<CDB_ATOM_OTERM*> drivers;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        CDB_ATOM_NODE* driver_atom = RTM_DEPOP_UTIL::get_driver_atom_of_register(atom);
        CDB_ATOM_OTERM* driver_oterm = RTM_DEPOP_UTIL::get_driver_oterm_of_register(atom);
        RTM_ASSERT(driver_atom && driver_oterm);
        // A register fed by another marked register is reached through the head of its chain. With
        // A driving R1 and R3, and R1 driving R2, only A is collected, and only once.
        if (CUT_ATOM_UTIL::is_drix_marked_reg(driver_atom)) continue;
        // The linear search keeps the drivers in netlist order, which is also the order in which
        // their trees claim clocks.
        if (std::find(drivers.begin(), drivers.end(), driver_oterm) == drivers.end()) drivers.push_back(driver_oterm);
    }
    PLACEMENTS placements;
    for (CDB_ATOM_OTERM* driver : drivers)
        if (!solve_single_tree(driver, placements)) return false;
    place_atoms(placements);
    // Holds only if each marked register lies on a path to at least one unmarked input, since the
    // solver finds registers by walking back from such inputs.
    RTM_ASSERT(all_drix_placed());
    return true;
}

// A failed assignment does not end the loop: each one gets its own message, and the combined
// result is returned at the end.
bool RTM_CONSTRAINED_REPOP::set_drix_location_constraints()
{
    bool any = false;
    // The flag is tested first, so no more assignments are looked up once one has been found.
    // Without any, the translation helper below is never built.
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN))
        any = any || (CUT_ATOM_UTIL::is_drix_marked_reg(atom) && !l_assignment_of(atom).empty());
    if (!any) return true;
    const CUT_DEV_DRIX_CONSTRAINT_UTIL util(std::to_string(l_device()->get_basic_info()->get_part_enum()), true);
    bool result = true;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        const std::string value = l_assignment_of(atom);
        if (value.empty()) continue;
        // This value is no coordinate. It is resolved from the placement of the register's driver
        // and so must be caught before the translation.
        if (value == "CARRY_CHAIN_AUTO") {
            if (!place_carry_chain_drix(atom)) result = false;
            continue;
        }
        // The result packs two numbers: the low 32 bits are the global id and the next 16 bits the
        // element kind. For example, 0x0000000700001234 gives gid 0x1234 (4660) and kind 7.
        const uint64_t r = util.translate_location_string_to_gid(value);
        const unsigned int gid = static_cast<unsigned int>(r & 0xFFFFFFFFu);
        const int kind = static_cast<int>((r >> 32) & 0xFFFFu);
        // A setting that cannot be honoured fails the request.
        if (gid == DEV_ILLEGAL_GLOBAL_ID) {
            RTM_DBG::msg("Invalid drix location assignment string found: %s", value.c_str());
            l_refuse_assignment(atom);
            result = false;
            continue;
        }
        RTM_DBG::msg("Constrained Repopulation: Found an assignment %s on atom %s", value.c_str(),
                     l_oterm_path(atom).c_str());
        // A string can translate to a valid id that is still not a DRIX slot, so this needs its
        // own test.
        if (!m_drix_util->is_drix(gid)) {
            RTM_DBG::msg("Location assignment for Drix FF oterm %s to non Drix location: %s",
                         l_oterm_path(atom).c_str(), value.c_str());
            l_refuse_assignment(atom);
            result = false;
            continue;
        }
        atom->set_location(kind, static_cast<int>(gid));
        if (is_gid_legal_drix_spot_for_atom(gid, atom)) {
            // The clock is claimed at once, so that the next assigned register is checked against
            // it.
            acquire_clock_for_atom_at_gid(gid, atom);
        } else {
            RTM_DBG::msg("Constrained Repopulation: Failed clock legality check");
            l_refuse_assignment(atom);
            result = false;
        }
    }
    return result;
}

// Derives the slot from the placed combinational cell that feeds the register: same X and Y, with
// the fixed position 100. A driver at X12 Y7 leads to FF_X12_Y7_N100. The driver must therefore
// have its location before this runs.
bool RTM_CONSTRAINED_REPOP::place_carry_chain_drix(CDB_ATOM_NODE* reg)
{
    // Logs the reason, posts the user message and returns false, so each failed precondition below
    // is a single return.
    auto refuse = [&](const std::string& line) {
        RTM_DBG::msg("%s", line.c_str());
        l_refuse_assignment(reg);
        return false;
    };
    const CDB_ATOM_ITERM* data_in = reg->get_input_term_by_type(DB_IPORT_D, 0);
    const CDB_ATOM_OTERM* source = data_in != nullptr ? data_in->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    if (source == nullptr)
        return refuse("Drix atom " + l_short_path(reg) + " marked as CARRY_CHAIN_AUTO has a disconnected data_in");
    const CDB_ATOM_NODE* driver = source->get_my_node();
    if (!driver->is_lutcell_comb())
        return refuse("Source " + l_short_path(driver) + " of Drix atom " + l_short_path(reg) +
                      " marked as CARRY_CHAIN_AUTO is not an lutcell_comb");
    if (driver->get_location_index() == -1)
        return refuse("Source " + l_short_path(driver) + " of Drix atom " + l_short_path(reg) +
                      " marked as CARRY_CHAIN_AUTO was not placed");
    DEV_PLACE_INFO pi;
    l_device()->get_place_info(static_cast<unsigned int>(driver->get_location_index()), pi);
    const unsigned int gid = m_die_info->get_place_info()->get_place_element_gid(DEV_ELEMENT_LAB_DRIX, pi.x, pi.y, 100);
    if (gid == DEV_ILLEGAL_GLOBAL_ID)
        return refuse("A carry chain Drix slot did not exist at (" + std::to_string(pi.x) + ", " +
                      std::to_string(pi.y) + ", 100)");
    RTM_DBG::msg("Constraining %s to gid %u, FF_X%d_Y%d_N%d", l_short_path(reg).c_str(), gid, pi.x, pi.y, 100);
    reg->set_location(DEV_ELEMENT_LAB_DRIX, static_cast<int>(gid));
    return true;
}

// Without marked registers the result is true. The output flag is only ever set to true, so the
// caller must initialise it to false. With 0 placed and 3 unplaced the result is false and the
// flag stays untouched; with 2 placed and 1 unplaced the result is false and the flag is set.
bool RTM_CONSTRAINED_REPOP::all_drix_placed(bool* mixed) const
{
    bool placed = false, unplaced = false;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        (atom->get_location_index() != -1 ? placed : unplaced) = true;
    }
    if (placed && unplaced) {
        RTM_DBG::msg("Error: Repopulation called with netlist that contains a mix of placed and unplaced DRIX atoms. "
                     "This is unsupported and scary.");
        if (mixed != nullptr) *mixed = true;
        return false;
    }
    return !unplaced;
}

// Depth-first walk with an explicit stack, where each entry holds an output term and the index of
// its next fanout. Marked registers are passed through and everything else is recorded as a sink.
// Results are appended to the caller's list without duplicates.
void RTM_CONSTRAINED_REPOP::append_non_drix_iterms_downstream(CDB_ATOM_OTERM* oterm,
                                                              std::vector<CDB_ATOM_ITERM*>& iterms) const
{
    std::vector<const CDB_ATOM_NODE*> passed;
    std::vector<std::pair<const CDB_ATOM_OTERM*, size_t>> stack{{oterm, 0}};
    while (!stack.empty()) {
        auto& [term, at] = stack.back();
        const auto& fanout = term->fanout(CDB_TRAVERSE::FLATTEN);
        if (at == fanout.size()) {
            stack.pop_back();
            continue;
        }
        // The index must advance before anything is pushed: emplace_back can reallocate the stack
        // and leave these references dangling. The next turn binds them again.
        CDB_ATOM_ITERM* iterm = fanout[at++];
        const CDB_ATOM_NODE* atom = iterm->get_my_node();
        if (atom == nullptr) continue;
        if (CUT_ATOM_UTIL::is_drix_marked_reg(atom)) {
            // Each register is entered once, which also ends the walk on a loop of registers.
            if (std::find(passed.begin(), passed.end(), atom) != passed.end()) continue;
            passed.push_back(atom);
            if (const CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom)) stack.emplace_back(q, 0);
            continue;
        }
        if (std::find(iterms.begin(), iterms.end(), iterm) == iterms.end()) iterms.push_back(iterm);
    }
}

// Pairs each sink with the marked registers in front of it, nearest to the sink first. For driver,
// R1, R2, sink the chain is {R2, R1}, which is the order the backward walk over the routing needs.
void RTM_CONSTRAINED_REPOP::setup_single_tree_solve_solution(CDB_ATOM_OTERM* driver_oterm, std::vector<SINK>& sinks)
{
    std::vector<CDB_ATOM_ITERM*> iterms;
    append_non_drix_iterms_downstream(driver_oterm, iterms);
    for (CDB_ATOM_ITERM* iterm : iterms) {
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::FLATTEN);
        CDB_ATOM_NODE* a = source != nullptr ? source->get_my_node() : nullptr;
        std::vector<CDB_ATOM_NODE*> chain;
        // The search of the chain stops the walk if registers feed each other in a ring.
        while (a != nullptr && CUT_ATOM_UTIL::is_drix_marked_reg(a) &&
               std::find(chain.begin(), chain.end(), a) == chain.end()) {
            chain.push_back(a);
            a = RTM_DEPOP_UTIL::get_driver_atom_of_register(a);
        }
        // A sink fed directly by the driver has an empty chain and needs no slot, so it is
        // dropped.
        if (!chain.empty()) sinks.push_back({iterm, std::move(chain)});
    }
}

// The node map lives for one tree only. The caller's list is extended after the whole tree has
// been solved, so a failed tree adds nothing to it.
bool RTM_CONSTRAINED_REPOP::solve_single_tree(CDB_ATOM_OTERM* driver_oterm, PLACEMENTS& placements)
{
    std::vector<SINK> sinks;
    setup_single_tree_solve_solution(driver_oterm, sinks);
    NODE_MAP nodes;
    if (!backwards_traversal_assignments(sinks, nodes)) {
        RTM_DBG::msg(
            "Constrained Repopulation failed (not enough DRIX slots) initial assignment for oterm %s on atom %d",
            driver_oterm->get_string_hpath().c_str(), driver_oterm->get_my_node()->get_id());
        return false;
    }
    for (const auto& [node, v] : nodes) {
        if (v.empty()) continue;
        // The traversal gives a node to one register and makes later ones move on, so a second
        // entry here would break that rule.
        RTM_ASSERT(v.size() == 1);
        placements.emplace_back(v.front(), node);
        if (m_verbose) {
            const unsigned int gid = (*m_network)[node].gid;
            RTM_DBG::msg("Solved for atom [%u] %s when solving for oterm %s[%d] on atom [%u] %s to re [%d] gid:%u %s",
                         static_cast<unsigned int>(v.front()->get_id()),
                         v.front()->get_instance_name() != nullptr ? l_short_path(v.front()).c_str() : "<invalid>",
                         driver_oterm->get_string_hpath().c_str(), driver_oterm->get_index(),
                         static_cast<unsigned int>(driver_oterm->get_my_node()->get_id()),
                         driver_oterm->get_string_hpath().c_str(), node, gid, l_element_name(m_die_info, gid).c_str());
        }
    }
    return true;
}

bool RTM_CONSTRAINED_REPOP::backwards_traversal_assignments(const std::vector<SINK>& sinks, NODE_MAP& nodes)
{
    for (const SINK& sink : sinks) {
        // The walk starts afresh at each sink's own node. A sink without a node in the network
        // cannot be traced and fails the tree.
        int position = m_stitched_util->get_sink_node(sink.iterm);
        if (m_verbose)
            RTM_DBG::msg("Traversing backwards from iterm %s[%d] on atom [%u] %s", sink.iterm->get_port_name().c_str(),
                         sink.iterm->get_index(), static_cast<unsigned int>(sink.iterm->get_my_node()->get_id()),
                         l_short_path(sink.iterm->get_my_node()).c_str());
        if (position == -1) return false;
        // The position carries over from one register to the next, so the slots follow the order
        // of the chain. Take a route 40, 31, 22, 10 going upstream from sink node 40, where 31 is
        // no usable slot: R2 gets 22, and R1 continues from there and gets 10 if that is legal.
        for (CDB_ATOM_NODE* reg : sink.chain) {
            if (m_verbose)
                RTM_DBG::msg("\tAtom [%u] %s", static_cast<unsigned int>(reg->get_id()), l_short_path(reg).c_str());
            if (!backwards_traversal_assignment_recurse(position, reg, nodes)) return false;
        }
    }
    return true;
}

// Moves upstream until the register has a slot, taking the first usable one, which is the nearest
// to the sink. Reaching the end of the routing elements first means failure.
bool RTM_CONSTRAINED_REPOP::backwards_traversal_assignment_recurse(int& position, CDB_ATOM_NODE* reg, NODE_MAP& nodes)
{
    const bool drix_family = DRIX::is_drix_family(m_facade->get_base_family_enum());
    for (;;) {
        const unsigned int parent = (*m_network)[position].parent;
        if (parent == l_none) {
            if (m_verbose) RTM_DBG::msg("The parent is an invlid CDB_RE ID.");
            return false;
        }
        const CDB_RE_STITCHED_NETWORK_NODE& p = (*m_network)[static_cast<int>(parent)];
        if (!p.is_routing_element()) {
            if (m_verbose)
                RTM_DBG::msg(
                    "The parent CDB_RE node is not a route element. Either:\n    1) we've exhausted all CDB_RE nodes "
                    "on "
                    "this path and found no valid Drix slots on this route. This might be a drix-aware routing "
                    "problem.\n    2) or if this is the first CDB_RE node we've explored, then there is no route to "
                    "begin with. This can either be a routing problem or a portmapping problem. Check that the source "
                    "atom and the destination atom were both placed and portmapped correctly.");
            return false;
        }
        // The step is taken before any test, so the sink's own node is never used, a rejected node
        // is not tried again, and two registers in a row cannot land on the same node.
        position = static_cast<int>(parent);
        // Outside the DRIX family this filter is off and any routing element is accepted.
        if (drix_family && !is_gid_legal_drix_spot_for_atom(p.gid, reg)) {
            if (m_verbose)
                RTM_DBG::msg("   Skipping %u %s because it is an illegal Drix GID", p.gid,
                             l_element_name(m_die_info, p.gid).c_str());
            continue;
        }
        // Three cases follow. A free node goes to this register and its clock is claimed; a node
        // that already holds this register counts as success, as when two sinks share the route
        // below it; a node held by another register sends the loop further upstream.
        auto entry = nodes.find(position);
        if (entry == nodes.end()) {
            nodes.insert(position, std::vector<CDB_ATOM_NODE*>{reg});
            acquire_clock_for_atom_at_gid(p.gid, reg);
            return true;
        }
        // A register shared by the paths to several sinks, found again.
        if (std::find(entry->second.begin(), entry->second.end(), reg) != entry->second.end()) return true;
        // Another register of the tree holds the node: it is taken.
    }
}

// Only asks and claims nothing: the answer reflects the clocks claimed up to now and can change
// after the next claim.
bool RTM_CONSTRAINED_REPOP::is_gid_legal_drix_spot_for_atom(unsigned int gid, CDB_ATOM_NODE* reg)
{
    if (!m_drix_util->is_drix(gid)) return false;
    const CDB_ATOM_ITERM* clk = RTM_DEPOP_UTIL::get_iterm_clk_of_register(reg);
    const CDB_ATOM_OTERM* clock = clk != nullptr ? clk->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    // A register without a clock source cannot cause a clock conflict, so being a DRIX slot is
    // enough.
    if (clock == nullptr) return true;
    LCHIP_DRIX_CONFLICT::TYPE type = LCHIP_DRIX_CONFLICT::TYPE_NONE;
    if (m_lchip_mgr->can_place(gid, clock, clk->is_inverted(), true, &type)) return true;
    RTM_DBG::msg("Constrained Repopulation: %u is illegal for Drix atom %d-%s due to %s", gid, reg->get_id(),
                 reg->get_string_hpath().c_str(), LCHIP_DRIX_MANAGER::describe_conflict_type(type));
    return false;
}

// Makes the claim that the legality check only asks about, with the same clock and inversion. The
// claim is asserted to succeed, so the slot must still accept this clock. Without a clock source
// nothing is claimed, in line with that check.
void RTM_CONSTRAINED_REPOP::acquire_clock_for_atom_at_gid(unsigned int gid, CDB_ATOM_NODE* reg)
{
    const CDB_ATOM_ITERM* clk = RTM_DEPOP_UTIL::get_iterm_clk_of_register(reg);
    const CDB_ATOM_OTERM* clock = clk != nullptr ? clk->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    if (clock == nullptr) return;
    const bool place_ok = m_lchip_mgr->place(gid, clock, clk->is_inverted(), true);
    RTM_ASSERT(place_ok);
}

// The node numbers must come from the current m_network, so the network may not be rebuilt between
// solving and this call.
void RTM_CONSTRAINED_REPOP::place_atoms(const PLACEMENTS& placements)
{
    const DEV_DEVICE* device = l_device();
    for (const auto& [reg, node] : placements) {
        const unsigned int gid = (*m_network)[node].gid;
        RTM_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
        DEV_ROUTE_INFO ri;
        // set_location() needs an element kind besides the id, and it is looked up from the route
        // information. If that query fails, the null descriptor is caught by the assertion below.
        const DEV_ELEMENT_DESC* desc =
            device->get_route_info(gid, ri) ? device->get_basic_info()->get_element_by_enum(ri.element) : nullptr;
        RTM_ASSERT(desc != NULL);
        const int element_enum = desc->get_element_enum();
        RTM_ASSERT(element_enum != DEV_ELEMENT_INVALID);
        // repopulate() gets here only when no marked register had a location, so one found now was
        // written by an earlier pair of this same list.
        if (reg->get_location_index() != -1) {
            const unsigned int old = static_cast<unsigned int>(reg->get_location_index());
            MSG_INTERNAL_ERROR::report_varg(
                "RTM", __FILE__, __LINE__,
                "Error: Drix atom [%u] %s already had a location [%u] %s. Repop wanted to place it at [%u] %s",
                static_cast<unsigned int>(reg->get_id()), l_oterm_path(reg).c_str(), old,
                l_element_name(m_die_info, old).c_str(), gid, l_element_name(m_die_info, gid).c_str());
        }
        reg->set_location(element_enum, static_cast<int>(gid));
        RTM_DBG::msg("Constrained Repopulation: Placed atom [%u] %s at [%u] %s",
                     static_cast<unsigned int>(reg->get_id()), l_oterm_path(reg).c_str(), gid,
                     l_element_name(m_die_info, gid).c_str());
    }
}

// ---------------------------------------------------------------------------
// Per-register assignments
// ---------------------------------------------------------------------------

void RTM_CONSTRAINED_REPOP::set_bypass_registers(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_PROFILE_BIN bin("RTM Applying ACF Register Bypass Constraints");
    const CGA_INTERFACE* cga_interface = cga_current_interface();
    RTM_ASSERT(cga_interface);
    const RTM_KSF ksf(facade, false);
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_ff()) continue;
        bool value = false;
        // A missing assignment leaves the flip-flop's setting alone, whereas an explicit "off" is
        // written like an "on".
        if (!ksf.get_node_bool_option(atom->get_instance_name(), l_bypass, value)) continue;
        cga_interface->set_bool(atom, l_setting_bypass, value);
    }
}

void RTM_CONSTRAINED_REPOP::set_initial_state(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_PROFILE_BIN bin("RTM Applying ACF Register Initial State Constraints");
    const RTM_KSF ksf(facade, false);
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_ff()) continue;
        bool value = false;
        if (!ksf.get_node_bool_option(atom->get_instance_name(), l_initial_state, value)) continue;
        // Unlike the bypass and pulse width, this value is stored on the atom itself, so no CGA
        // interface is needed here.
        atom->set_powers_up(value);
    }
}

void RTM_CONSTRAINED_REPOP::set_pulse_width(CMP_FACADE* facade, CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_PROFILE_BIN bin("RTM Applying ACF Register Pulse Width Constraints");
    const CGA_INTERFACE* cga_interface = cga_current_interface();
    RTM_ASSERT(cga_interface);
    const RTM_KSF ksf(facade, false);
    for (CDB_ATOM_NODE* atom : atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!atom->is_ff()) continue;
        ACF_ENUM_VALUE_ENUM value{};
        if (!ksf.get_node_enum_option(atom->get_instance_name(), l_pulse_width, value)) continue;
        int setting = -1;
        // The assignment's values are not contiguous: 410, 411, 412 and 414 become 0, 1, 2 and 3,
        // while 413 goes to the default branch.
        switch (static_cast<int>(value)) {
            case 410:
                setting = 0;
                break;
            case 411:
                setting = 1;
                break;
            case 412:
                setting = 2;
                break;
            case 414:
                setting = 3;
                break;
            default:
                // Unsupported: this flip-flop keeps its setting.
                RTM_DBG::msg("Illegal pulse width constraint found: %d", static_cast<int>(value));
                // Continues the loop over the atoms, not just the switch, so the initial -1 never
                // reaches set_int().
                continue;
        }
        cga_interface->set_int(atom, l_setting_pulse_width, setting);
    }
}
