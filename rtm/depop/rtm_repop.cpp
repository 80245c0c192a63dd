// The repopulation solver's set-up and pre-placement: router-assignment
// mode, the chip-level manager, unplacing, carry-chain and assigned
// locations, clock acquisition and the bypassed duplicate.
#include "rtm/depop/rtm_repop.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/hdb/hdb.h"
#include "host/khd/khd.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_msgs.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/netlist/rtm_node_capacity.h"

// Prepares registers marked for routing-register locations so that they can be placed again. Old
// locations and their clocks are released first, and then registers are either placed at once in a
// block location or given a list of allowed routing locations in m_location_restrictions. Every
// such restriction passes through one legality check, which combines node capacity with the clock
// rules kept by m_lchip_mgr. The constructor fixes two modes that steer the rest: whether router
// assignments are followed and whether clock legality is tracked. With clock legality off, the
// chip-level manager is neither initialized nor consulted.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

constexpr int l_a2c_namespace = 4;
constexpr int l_a2c_namespace_dedicated = 1;
constexpr ACF_VARIABLE_TYPE_ENUM l_location_assignment{1210};
constexpr int l_atom_bit_dedicated = 42;

const DEV_DEVICE* l_device()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device);
    return device;
}

bool l_verbose() { return CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value; }

// The location assignment (1210) of the register's output term, "" for none.
std::string l_location_assignment_of(const CDB_ATOM_NODE* reg)
{
    const CDB_ATOM_OTERM* oterm = RTM_DEPOP_UTIL::get_oterm_of_register(reg);
    std::string text;
    if (oterm == nullptr || oterm->get_instance_name() == nullptr) return text;
    if (!RTM_KSF::get_node_string_option(oterm->get_instance_name(), l_location_assignment, text)) text.clear();
    return text;
}

void l_post_failed_assignment(const CDB_ATOM_NODE* reg)
{
    // The unique_ptr owns the message, so it is freed here whether or not it was posted.
    std::unique_ptr<MSG_BASE> message(
        MSG_RTM::E::TESSO_RETIMER_FAILED_DRIX_ASSIGNMENT(reg->get_string_hpath().c_str()));
    if (message != nullptr) message->post();
}

}  // namespace

// The metadata tag selects the direction. A tagged atom that cannot be modified still qualifies as
// long as it does not pass the marked-and-placed check, so only a fixed one that is already in
// place is left out.
bool is_p2c_drix_repop_candidate(const CDB_ATOM_NODE* atom, A2C_INTERFACE* a2c)
{
    RTM_ASSERT(a2c);
    static const KSYM s_key = KSYM::use(l_a2c_namespace, "P2C_DRIX");
    static const KSYM s_p2c = KSYM::use(l_a2c_namespace, "P2C");
    if (a2c->get_atom_metadata(atom, s_key) != s_p2c) return false;
    return atom->is_modifiable() || !CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true);
}

bool is_c2p_drix_repop_candidate(const CDB_ATOM_NODE* atom, A2C_INTERFACE* a2c)
{
    RTM_ASSERT(a2c);
    static const KSYM s_key = KSYM::use(l_a2c_namespace, "P2C_DRIX");
    // Both directions share the key P2C_DRIX; the value stored under it, C2P here and P2C above,
    // tells them apart.
    static const KSYM s_c2p = KSYM::use(l_a2c_namespace, "C2P");
    if (a2c->get_atom_metadata(atom, s_key) != s_c2p) return false;
    return atom->is_modifiable() || !CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true);
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

RTM_REPOP::RTM_REPOP(CDB_ATOM_NETLIST* atom_netlist, CDB_CHIP_DB_ENTRY* chip, CMP_FACADE* facade,
                     bool initial_placement)
    : m_lchip_mgr(chip),
      m_atom_netlist(atom_netlist),
      m_chip(chip),
      m_facade(facade),
      m_ksf(facade, false),
      m_drix_util_sys(l_device())
{
    RTM_ASSERT(m_chip);
    m_routing = m_chip->get_routing();
    m_die_info = const_cast<DYGR_DIE_INFO*>(l_device()->get_die_info()->get_dygr_die_info());
    m_node_capacity = RTM_NODE_CAPACITY::create(false, nullptr, nullptr, nullptr);

    // Router assignments by the design snapshot.
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    RTM_ASSERT(design != nullptr);
    // "final" turns router assignments on unconditionally. "routed" asks fmorl_router_repop, whose
    // default is on for a DRIX family and off otherwise or without a facade. Any other snapshot
    // leaves the member at its initial value.
    const std::string snapshot = design->get_current_target_snapshot_name();
    get_current_target_snapshot();  // "!str.empty()" and unknown names
    if (snapshot == "final") {
        m_use_router_assignments = true;
    } else if (snapshot == "routed") {
        const bool drix_family = m_facade != nullptr && DRIX::is_drix_family(m_facade->get_base_family_enum());
        m_use_router_assignments = ::cfg_is_on("fmorl_router_repop", drix_family);
    }
    if (m_use_router_assignments) RTM_DBG::msg("Repopulation is using router assignments");

    m_clock_legality = CFG::RTM_REPOP_CLOCK_LEGALITY.m_value;
    if (m_clock_legality) {
        // Following router assignments, the early placement needs
        // rtm_prematurely_place_drix_in_finalize to be on; without them it depends on
        // initial_placement alone. That argument can veto in both modes.
        const bool first =
            m_use_router_assignments ? ::cfg_is_on("rtm_prematurely_place_drix_in_finalize", false) : true;
        m_lchip_mgr.initialize(first && initial_placement, false, false);
    }
}

RTM_REPOP::~RTM_REPOP() { m_node_capacity.reset(); }

bool RTM_REPOP::is_atom_place_drix_atom(const CDB_ATOM_NODE* atom) const
{
    return atom != nullptr && m_place_drix_atoms.exists(atom);
}

// Walks upstream through registers already placed in block locations and returns the first atom
// that is not one. If A drives B, B drives C, and B and C are in the set, C yields A. It relies on
// each chain of such registers ending at a driver outside the set; an atom outside it comes back
// unchanged, as does null.
CDB_ATOM_NODE* RTM_REPOP::trace_thru_internal_block_drix(CDB_ATOM_NODE* atom) const
{
    while (atom != nullptr && is_atom_place_drix_atom(atom)) {
        CDB_ATOM_NODE* new_atom = RTM_DEPOP_UTIL::get_driver_atom_of_register(atom);
        RTM_ASSERT(new_atom);
        atom = new_atom;
    }
    return atom;
}

// Null means the register has no restriction at all, which callers treat differently from a list
// that lacks a given location. The pointer refers to the map's own entry, not to a copy.
const std::vector<unsigned int>* RTM_REPOP::get_location_restrictions(const CDB_ATOM_NODE* reg) const
{
    const auto it = m_location_restrictions.find(reg);
    return it == m_location_restrictions.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Pre-placement
// ---------------------------------------------------------------------------

void RTM_REPOP::unplace_any_preplaced_drix()
{
    static const bool s_verbose = ::cfg_is_on("fmorl_dedicated_repopulation_verbose_debug", false);
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    RTM_ASSERT(a2c);
    static const KSYM s_key = KSYM::use(l_a2c_namespace, "P2C_DRIX");
    static const KSYM s_pib = KSYM::use(l_a2c_namespace, "PIB_ERAM_C2P");
    // Interface-bus core registers return to their old locations, in
    // netlist order.
    std::vector<std::pair<CDB_ATOM_NODE*, unsigned int>> keep;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        // Marked registers that cannot be modified keep both their location and their clock.
        if (!atom->is_modifiable() || !CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        // Read before the location is cleared below, since both the clock release and the
        // restriction need the old value.
        const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
        // These registers must have a valid routing-register location already; other registers
        // without a location have nothing to release and are skipped.
        if (a2c->get_atom_metadata(atom, s_key) == s_pib) {
            RTM_ASSERT(gid != DEV_ILLEGAL_GLOBAL_ID);
            RTM_ASSERT(m_drix_util_sys.is_drix(gid));
            keep.emplace_back(atom, gid);
        } else if (gid == DEV_ILLEGAL_GLOBAL_ID) {
            continue;
        }
        // The clock is held by location, not by register, so it has to be given up along with the
        // location or it would still block that spot.
        if (m_clock_legality) m_lchip_mgr.unplace(gid);
        atom->set_location(0, -1);
    }
    // Runs after the first loop because adding a restriction checks clock legality. Done earlier,
    // the check would still see clocks of registers that were about to be unplaced.
    for (const auto& [atom, gid] : keep) {
        const bool is_location_legal = add_location_restriction_for_atom(atom, gid, false);
        RTM_ASSERT(is_location_legal);
        if (s_verbose && MSG_D::debug_messages_enabled("RTM", 2))
            RTM_DBG::msg("final stage dedicated repopulate pib/eram c2p core ff %d to location %u", atom->get_id(),
                         gid);
    }
}

// Makes two passes so that carry-chain registers are placed before user assignments are read. A
// carry-chain register that also has an assignment is handled by the first branch alone, and its
// assignment is not applied.
void RTM_REPOP::preprocess_acf_and_place_block_drix()
{
    int num_carry = 0;
    bool any_assignment = false;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        const CDB_ATOM_OTERM* driver = RTM_DEPOP_UTIL::get_driver_oterm_of_register(atom);
        if (driver != nullptr && driver->is_used_as(0)) {
            const bool success = place_carry_chain_drix(atom, l_device()->get_die_info());
            RTM_ASSERT(success);
            ++num_carry;
            // Membership keeps the second pass from handling this register again and lets
            // trace_thru_internal_block_drix step through it.
            m_place_drix_atoms.insert(atom);
        } else if (!l_location_assignment_of(atom).empty()) {
            any_assignment = true;
        }
    }
    RTM_DBG::msg("Repopulation: Found %d carry chain DRIX to repop", num_carry);
    // Spares the construction of the constraint utility and a second walk of the netlist when no
    // assignment was seen.
    if (!any_assignment) return;
    const CUT_DEV_DRIX_CONSTRAINT_UTIL util(std::to_string(l_device()->get_basic_info()->get_part_enum()), true);
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom) || is_atom_place_drix_atom(atom)) continue;
        const std::string text = l_location_assignment_of(atom);
        if (text.empty()) continue;
        const uint64_t r = util.translate_location_string_to_gid(text);
        // The translation packs two values: the low 32 bits are the location and the next 16 the
        // element kind. A result of 0x700000123 gives location 0x123 and kind 7.
        const unsigned int gid = static_cast<unsigned int>(r & 0xFFFFFFFFu);
        const int kind = static_cast<int>((r >> 32) & 0xFFFFu);
        const std::string path = RTM_DEPOP_UTIL::get_oterm_of_register(atom)->get_string_hpath();
        if (gid == DEV_ILLEGAL_GLOBAL_ID) {
            RTM_DBG::msg("Repopulation: Ignoring the DRIX assignment %s on atom %s: it names no location", text.c_str(),
                         path.c_str());
            continue;
        }
        // A routing location becomes a restriction to be honoured later, whereas a block location
        // is final and is set on the atom right away.
        if (kind != DEV_ELEMENT_LAB_DRIX) {
            RTM_DBG::msg("Repopulation: Found an route DRIX assignment %s on atom %s", text.c_str(), path.c_str());
            // The third argument leaves out the QUICKMEND_OP test, so an explicit assignment is
            // held only to capacity and clock legality.
            if (!add_location_restriction_for_atom(atom, gid, true)) {
                l_post_failed_assignment(atom);
                // A refusal does not stop the pass: the message is posted, the fact is kept in
                // this flag, and the register gets no restriction from the assignment.
                m_refused_assignment = true;
            }
        } else {
            RTM_DBG::msg("Repopulation: Found an place DRIX assignment %s on atom %s", text.c_str(), path.c_str());
            atom->set_location(DEV_ELEMENT_LAB_DRIX, static_cast<int>(gid));
            m_place_drix_atoms.insert(atom);
        }
    }
}

// Takes the first carry-chain location at the same x and y as the cell that drives the register.
// That cell must be placed before this call. False means the cell's place information is
// unavailable or its position offers no such location; the caller asserts on it.
bool RTM_REPOP::place_carry_chain_drix(CDB_ATOM_NODE* reg, DEV_DIE_INFO* die)
{
    CDB_ATOM_OTERM* driver = RTM_DEPOP_UTIL::get_driver_oterm_of_register(reg);
    RTM_ASSERT(driver);
    CDB_ATOM_NODE* carry_out_atom = driver->get_my_node();
    RTM_ASSERT(carry_out_atom->is_lutcell_comb());
    const unsigned int cout_gid = static_cast<unsigned int>(carry_out_atom->get_location_index());
    RTM_ASSERT(cout_gid != DEV_ILLEGAL_GLOBAL_ID);
    const DYGR_DIE_INFO* di = die != nullptr ? die->get_dygr_die_info() : nullptr;
    RTM_ASSERT(di);
    DEV_PLACE_INFO pi;
    if (!di->get_device()->get_place_info(cout_gid, pi)) return false;
    for (unsigned int gid : di->get_place_info()->get_gids_at(pi.x, pi.y)) {
        // The position holds elements of several kinds, so everything but carry-chain locations is
        // passed over.
        if (m_drix_util_sys.get_lab_drix_type(gid) != DRIX::LAB_DRIX_TYPE::CARRY_CHAIN) continue;
        reg->set_location(DEV_ELEMENT_LAB_DRIX, static_cast<int>(gid));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Clocks
// ---------------------------------------------------------------------------

void RTM_REPOP::acquire_clock_for_atom_at_gid(unsigned int gid, CDB_ATOM_NODE* reg, bool check_region)
{
    if (!m_clock_legality) return;
    // A register already at this location is taken to hold its clock there. The clock therefore
    // has to be acquired before the register's location is changed, or this test skips the
    // acquisition.
    if (static_cast<unsigned int>(reg->get_location_index()) == gid) return;
    const CDB_ATOM_ITERM* clk = RTM_DEPOP_UTIL::get_iterm_clk_of_register(reg);
    const CDB_ATOM_OTERM* clock = clk != nullptr ? clk->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    // Without a clock source there is nothing to reserve, and the spot is left unrecorded in the
    // manager.
    if (clock == nullptr) return;
    const bool place_ok = m_lchip_mgr.place(gid, clock, clk->is_inverted(), check_region);
    // Legality must have been established beforehand, for instance with
    // is_gid_legal_drix_spot_for_atom; a conflict at this stage is an assertion, not a return
    // value.
    RTM_ASSERT(place_ok);
}

void RTM_REPOP::unacquire_clock_at_gid(unsigned int gid)
{
    // Needs only the location, because the manager keeps its clock records by location.
    if (m_clock_legality) m_lchip_mgr.unplace(gid);
}

// ---------------------------------------------------------------------------
// The bypassed duplicate
// ---------------------------------------------------------------------------

CDB_ATOM_NODE* RTM_REPOP::duplicate_ff_and_mark_original_ff_bypassed(CDB_ATOM_NODE* orig_atom,
                                                                     AMM_ATOM_MOD_UTILITY* amu)
{
    // Splits one register into two in series. Before, the source drives the original, which drives
    // the sink; afterwards the original drives the duplicate and the duplicate drives the sink.
    // The original is then disabled, so the returned duplicate is the one that registers the data.
    RTM_ASSERT(CUT_DRIX_UTIL::is_ff_atom_a_simple_ff(orig_atom));
    CDB_ATOM_NODE* dup = nullptr;
    amu->duplicate_atom(orig_atom, dup, false);
    RTM_ASSERT(dup);
    CDB_ATOM_ITERM* dup_d = dup->get_input_term_by_type(DB_IPORT_D, 0);
    CDB_ATOM_OTERM* dup_q = dup->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
    CDB_ATOM_OTERM* orig_ff_oterm = orig_atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
    // Only one sink is moved below, so a second one would stay behind on the bypassed original.
    RTM_ASSERT(orig_ff_oterm && orig_ff_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN));
    CDB_ATOM_ITERM* sink = orig_ff_oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
    // The sink must move before the duplicate's D input joins the original's output. In the other
    // order that output would have two sinks, and the first one found might be the duplicate's own
    // input.
    amu->move_iterm_to_oterm(sink, dup_q, 0);
    // A D input without a source is tied to a constant. There is no net to move, so it is
    // disconnected and attached to the original atom instead.
    if (dup_d != nullptr && dup_d->get_source(CDB_TRAVERSE::FLATTEN) != nullptr) {
        amu->move_iterm_to_oterm(dup_d, orig_ff_oterm, 0);
    } else {
        RTM_DBG::msg("reconnecting vcc/gnd for %d", orig_atom->get_id());
        if (dup_d != nullptr) {
            amu->disconnect_iterm(dup_d);
            amu->reconnect_iterm_to_atom(dup_d, orig_atom);
        }
    }
    CUT_DRIX_UTIL::disable_ff(orig_atom);
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    RTM_ASSERT(a2c);
    // The metadata and the bit set below record the bypass on the original atom itself, in
    // addition to disabling it.
    a2c->set_atom_metadata(orig_atom, KSYM::use(l_a2c_namespace_dedicated, "DEDICATED_DATA_IN"),
                           KSYM::use(l_a2c_namespace_dedicated, "DEDICATED_DISABLE"));
    orig_atom->set_bit(l_atom_bit_dedicated, true);
    return dup;
}

// ---------------------------------------------------------------------------
// Location legality
// ---------------------------------------------------------------------------

bool RTM_REPOP::is_gid_legal_drix_spot_check_basic(unsigned int gid, CDB_ATOM_NODE* reg, bool check_region)
{
    // Capacity is tested first, so a location that cannot hold a register is refused without
    // asking the clock manager or counting a clock failure.
    if (m_node_capacity->get_re_register_capacity(gid) < 1) return false;
    if (!m_clock_legality) return true;
    const CDB_ATOM_ITERM* clk = RTM_DEPOP_UTIL::get_iterm_clk_of_register(reg);
    const CDB_ATOM_OTERM* clock = clk != nullptr ? clk->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
    // A register without a clock source cannot conflict on clocks, so capacity alone is enough.
    if (clock == nullptr) return true;
    const bool inverted = clk->is_inverted();
    // Filled in by can_place on refusal; it feeds the log text and decides whether the closer look
    // below is worthwhile.
    LCHIP_DRIX_CONFLICT::TYPE type = LCHIP_DRIX_CONFLICT::TYPE_NONE;
    if (m_lchip_mgr.can_place(gid, clock, inverted, check_region, &type)) return true;
    ++m_num_lchip_failures;
    RTM_DBG::msg(" %s %u is illegal for drix atom %d-%s due to %s",
                 check_region ? "check_region_constraints is true" : "check_region_constraints is false", gid,
                 reg->get_id(), reg->get_string_hpath().c_str(), LCHIP_DRIX_MANAGER::describe_conflict_type(type));
    // These two conflicts depend on which other clocks are placed at the moment, so naming the
    // groups in the way is useful. For any other type the function returns without that search.
    const bool dynamic = type == LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE ||
                         type == LCHIP_DRIX_CONFLICT::TYPE_CLOCK_MUX_TAKEN;
    // The rest only writes diagnostics and costs a trial placement, so it runs just when router
    // assignments are followed or verbose debugging is on. The answer is false in every case from
    // here.
    if (!dynamic || (!m_use_router_assignments && !l_verbose())) return false;

    // Which clock groups would have to give way: place tentatively, read
    // the conflicts, release.
    m_lchip_mgr.place(gid, clock, inverted, check_region);
    const std::vector<LCHIP_DRIX_CONFLICT> conflicts = m_lchip_mgr.get_illegal_drix_re_gids();
    // Points into the conflicts vector, which has to stay alive and unchanged until the log output
    // is done.
    const LCHIP_DRIX_CONFLICT* found = nullptr;
    for (const LCHIP_DRIX_CONFLICT& c : conflicts) {
        // Picks the first conflict with a clock group that drives this location; once found is
        // set, later matches leave it alone.
        for (const LCHIP_DRIX_CONFLICT::CLOCK& group : c.get_clocks())
            for (unsigned int g : std::get<2>(group)) found = found != nullptr ? found : (g == gid ? &c : nullptr);
        if (found != nullptr) break;
    }
    if (found == nullptr) {
        RTM_DBG::msg(" Could not find source of dynamic conflict");
    } else {
        RTM_DBG::msg("  Must remove %u group(s) from the following:", found->get_num_clocks_to_remove());
        for (const LCHIP_DRIX_CONFLICT::CLOCK& group : found->get_clocks()) {
            RTM_DBG::msg("   Clock oterm %s (%s)", std::get<0>(group)->get_string_hpath().c_str(),
                         std::get<1>(group) ? "inverted" : "non-inverted");
            std::string line = "    Driving Drix gid(s):";
            for (unsigned int g : std::get<2>(group)) {
                DEV_ROUTE_INFO ri;
                m_die_info->get_device()->get_route_info(g, ri);
                // Each entry reads as location, then x, y and route index, for example
                // 812(10,4,3).
                line += " " + std::to_string(g) + "(" + std::to_string(ri.x) + "," + std::to_string(ri.y) + "," +
                        std::to_string(ri.route_index) + ")";
            }
            RTM_DBG::msg("%s", line.c_str());
        }
    }
    // Restores the manager to its state before the trial, so that a mere legality question leaves
    // no clock reserved.
    m_lchip_mgr.unplace(gid);
    return false;
}

bool RTM_REPOP::is_gid_legal_drix_spot_for_atom(unsigned int gid, CDB_ATOM_NODE* reg, bool check_region)
{
    // A restriction list is exhaustive: a location outside it is refused however legal it may be.
    // The QUICKMEND_OP test is not repeated for listed locations, so assignments that were
    // accepted without it remain usable.
    if (const std::vector<unsigned int>* allowed = get_location_restrictions(reg)) {
        for (unsigned int g : *allowed)
            if (g == gid) return is_gid_legal_drix_spot_check_basic(gid, reg, check_region);
        return false;
    }
    if (m_use_router_assignments && !QUICKMEND_OP::is_routing_resource_allowing_drixs(gid)) return false;
    return is_gid_legal_drix_spot_check_basic(gid, reg, check_region);
}

bool RTM_REPOP::is_gid_legal_drix_spot_check_scheduling(unsigned int gid) const
{
    // The routing resource matters only while router assignments are followed; without them every
    // location passes.
    return QUICKMEND_OP::is_routing_resource_allowing_drixs(gid) || !m_use_router_assignments;
}

// Adds one more permitted location to the register's list, so repeated calls widen the choice.
// Adding 5, 9 and 5 again leaves the list 5, 9, and the repeat still returns true. False means the
// location was refused and the list is unchanged.
bool RTM_REPOP::add_location_restriction_for_atom(CDB_ATOM_NODE* reg, unsigned int gid, bool skip_quickmend)
{
    const bool quickmend_refuses =
        !skip_quickmend && m_use_router_assignments && !QUICKMEND_OP::is_routing_resource_allowing_drixs(gid);
    // The region constraints are always checked here, whatever later legality questions ask for.
    if (quickmend_refuses || !is_gid_legal_drix_spot_check_basic(gid, reg, true)) {
        RTM_DBG::msg("Repopulation: Found atom: (%s) with illegal location requirement %u",
                     reg->get_string_hpath().c_str(), gid);
        return false;
    }
    auto it = m_location_restrictions.find(reg);
    if (it == m_location_restrictions.end()) {
        m_location_restrictions.insert(reg, std::vector<unsigned int>{gid});
        return true;
    }
    for (unsigned int g : it->second)
        if (g == gid) return true;
    it->second.push_back(gid);
    return true;
}

// ---------------------------------------------------------------------------
// Periphery and core registers
// ---------------------------------------------------------------------------

bool RTM_REPOP::dedicated_repopulate_atoms(const std::vector<CDB_ATOM_NODE*>& candidates, bool p2c)
{
    // Nothing to do counts as success.
    if (candidates.empty()) return true;
    static const bool s_verbose = ::cfg_is_on("fmorl_dedicated_repopulation_verbose_debug", false);
    const bool verbose = s_verbose && MSG_D::debug_messages_enabled("RTM", 2);
    constexpr CDB_RE_ROUTING_DRIX_SKIP skip{};
    for (CDB_ATOM_NODE* candidate : candidates) {
        // Candidates must already be marked as routing registers; this function only ties them to
        // locations and neither marks nor moves them.
        RTM_ASSERT(CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(candidate, false));
        if (p2c) {
            // Every branch below the periphery output gives its first
            // routing-register location.
            const CDB_ATOM_ITERM* core_ff_iterm = candidate->get_input_term_by_type(DB_IPORT_D, 0);
            const CDB_ATOM_OTERM* source =
                core_ff_iterm != nullptr ? core_ff_iterm->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
            if (source == nullptr)
                MSG_INTERNAL_ERROR::report("core_ff_iterm && !core_ff_iterm->is_vcc_or_gnd()", "RTM", __FILE__,
                                           __LINE__);
            if (verbose)
                RTM_DBG::msg("dedicated repopulation on atom %d, corresponding periphery atom is %d",
                             candidate->get_id(), source->get_my_node()->get_id());
            // Turns the periphery output into its node in the routing tree, from which the search
            // goes down towards the loads.
            const int current_id = m_routing->get_oterm_mapping(source, CDB_ATOM_LOGICAL_PORT(source), skip);
            // The output has to leave through a single routing node, which then serves as the root
            // of the search.
            if (m_routing->get_num_children(current_id, skip) != 1)
                MSG_INTERNAL_ERROR::report("m_routing->get_num_children(current_id) == 1", "RTM", __FILE__, __LINE__);
            std::vector<int> queue{m_routing->get_first_child(current_id, skip)};
            int drix_dup_count = 0;
            // Breadth-first walk over a vector that grows while it is read. The index stays valid
            // when push_back reallocates, which an iterator would not.
            for (size_t at = 0; at < queue.size(); ++at) {
                const int node = queue[at];
                if (verbose) RTM_DBG::msg("   on %d", node);
                // Reaching a missing or non-routing element ends this branch only; the others stay
                // in the queue.
                if (node == -1 || !is_routing_gid(m_routing->get_element(node))) continue;
                const unsigned int gid = m_routing->get_gid(node);
                if (m_drix_util_sys.is_drix(gid)) {
                    const bool is_location_legal = add_location_restriction_for_atom(candidate, gid, false);
                    RTM_ASSERT(is_location_legal);
                    ++drix_dup_count;
                    if (verbose)
                        RTM_DBG::msg("dedicated repopulate core ff %d to location %u", candidate->get_id(), gid);
                    // The children are not queued, so deeper locations on this branch are not
                    // taken. If node 1 branches to location 2, followed by location 4, and to wire
                    // 3, followed by location 5, the register is restricted to 2 and 5 and the
                    // count is 2.
                    continue;
                }
                for (int c = m_routing->get_first_child(node, skip); c != -1; c = m_routing->get_next_sibling(c, skip))
                    queue.push_back(c);
            }
            if (verbose) RTM_DBG::msg(" need %d drix ff", drix_dup_count);
            // A periphery output whose routing passes no routing-register location breaks the
            // assumption that this register can be placed on it.
            RTM_ASSERT(drix_dup_count > 0);
            continue;
        }
        // Core to periphery: the first routing-register location above the
        // periphery input.
        const CDB_ATOM_OTERM* core_ff_oterm = candidate->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
        // With a single sink there is one path to climb, so the location found covers the
        // register's whole fanout.
        RTM_ASSERT(core_ff_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN));
        const CDB_ATOM_ITERM* periphery = core_ff_oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        if (verbose)
            RTM_DBG::msg("dedicated repopulation on atom %d, corresponding periphery atom is %d", candidate->get_id(),
                         periphery->get_my_node()->get_id());
        bool found = false;
        // Starts at the node mapped to the periphery input; the loop tests its parent first, so
        // the starting node itself is never taken.
        int node =
            m_routing->get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(periphery, CDB_ATOM_LOGICAL_PORT(periphery));
        // Climbs towards the source and stops at the root or at the first element that is not
        // routing.
        for (node = m_routing->get_parent(node, skip); node != -1 && is_routing_gid(m_routing->get_element(node));
             node = m_routing->get_parent(node, skip)) {
            if (verbose) RTM_DBG::msg("   on %d", node);
            const unsigned int gid = m_routing->get_gid(node);
            if (!m_drix_util_sys.is_drix(gid)) continue;
            const bool is_location_legal = add_location_restriction_for_atom(candidate, gid, false);
            RTM_ASSERT(is_location_legal);
            if (verbose) RTM_DBG::msg("dedicated repopulate core ff %d to location %u", candidate->get_id(), gid);
            found = true;
            // One location is enough in this direction, the one nearest the periphery input,
            // whereas the other direction may collect one for each branch.
            break;
        }
        // Fails when the climb ended without meeting a routing-register location.
        RTM_ASSERT(found);
    }
    return true;
}
