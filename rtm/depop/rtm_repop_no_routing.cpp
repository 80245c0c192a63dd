// Placements without routing: registers fed by a carry chain, registers
// feeding a LUTRAM, marked latches and periphery/core registers.
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm.h"
#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/cut/cut_dev_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/u2b2/u2b2.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/depop/rtm_depop_atom_mod.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/depop/rtm_repop.h"

// Finds spots for marked registers from the device's port connectivity instead of a routed tree.
// Each pass walks the flattened netlist and filters out its candidates. The LUTRAM and latch
// passes share a helper that maps a sink term to a device port, searches that port's fan-in for a
// register spot, acquires the clock there and sets the location. The periphery pass resolves one
// port gid per register and hands the whole map to dedicated_repopulate_atoms. Clocks gather in
// m_lchip_mgr register by register, so a pass commits them once, after its last placement.
RTM_FILE_INIT();

namespace {
using CFG = RTM_CFG;
// Used with term index 0: the register's sink must be exactly this term of the LUTRAM, so a
// register feeding another LUTRAM input is not taken.
constexpr int l_lutram_data_port = 83;
// Either this family trait or the device trait below is enough to run the LUTRAM pass; it is
// skipped when both are absent.
constexpr int l_lutram_family_trait = 204;
constexpr int l_lutram_device_trait = 42;
constexpr int l_a2c_namespace = 4;
}  // namespace

bool RTM_REPOP::repopulate_carry_chain_drix_with_no_routing()
{
    // Being static, the setting is read once, on the first call; a later change in the
    // configuration has no effect here.
    static const bool s_verbose = ::cfg_is_on("repopulate_carry_chain_drix_verbose", false);
    if (s_verbose) rtm_dump_atom_netlist(m_facade, ".pre_carry_chain_repop");
    int count = 0;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        // A register without a driver is logged and passed over, so one malformed atom does not
        // stop the pass or count as placed.
        const CDB_ATOM_OTERM* driver = RTM_DEPOP_UTIL::get_driver_oterm_of_register(atom);
        if (driver == nullptr) {
            RTM_DBG::msg("Found a badly formed DRIX atom %d (%s)", atom->get_id(), atom->get_string_hpath().c_str());
            continue;
        }
        // Registers whose driver fails this test do not belong to this pass and keep whatever
        // location they have.
        if (!driver->is_used_as(0)) continue;
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        RTM_ASSERT(device);
        const bool success = place_carry_chain_drix(atom, device->get_die_info());
        ++count;
        if (s_verbose)
            RTM_DBG::msg("Found a carry chain drix to place %d (%s)", atom->get_id(), atom->get_string_hpath().c_str());
        RTM_ASSERT(success);
    }
    if (count > 0) {
        // One commit covers the clocks of all registers placed in the loop, and it is skipped when
        // nothing was placed.
        m_lchip_mgr.commit_clock_routing();
        RTM_DBG::msg("Repopulation: There were a total of %d repopulated carry chain", count);
    }
    return true;
}

// Derives the register's spot from the sink term alone: logical port, then device port, then the
// nearest register spot in that port's fan-in. The caller therefore has to pass the one sink that
// the register should sit in front of. The clock is acquired here but not committed, which is left
// to the caller once its loop is done.
void RTM_REPOP::place_single_drix_to_LEIM_without_routing(CDB_ATOM_NODE* reg, CDB_ATOM_ITERM* iterm)
{
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    RTM_ASSERT(bundle);
    const U2B2_PORT_MAP_CONTAINER ihc_bcm_port_ids =
        bundle->get_u2b2_port_map_db()->get(U2B2_LOGICAL_PORT_FACTORY::create(iterm), U2B2_PORT_MAP_TOP_LEVEL);
    // The steps below use a single port gid, so a sink that maps to no port, or to several, is
    // reported as an internal error.
    if (!ihc_bcm_port_ids.is_single_elem())
        MSG_INTERNAL_ERROR::report(
            "!ihc_bcm_port_ids.empty() && std::next(ihc_bcm_port_ids.begin()) == ihc_bcm_port_ids.end()", "RTM",
            __FILE__, __LINE__);
    const unsigned int port_gid =
        cut_dev_obtain_dygr_dbcm_util(m_die_info).get_top_level_dygr_port_gid(ihc_bcm_port_ids.get_single_elem());
    const unsigned int drix_gid = find_a_driving_drix_gid_of_top_level_port(port_gid);
    if (drix_gid == DEV_ILLEGAL_GLOBAL_ID)
        MSG_INTERNAL_ERROR::report("drix_gid != DEV_ILLEGAL_GLOBAL_ID", "RTM", __FILE__, __LINE__);
    // The clock is acquired for this register at the chosen gid before the location is written;
    // callers commit the acquired clocks together.
    acquire_clock_for_atom_at_gid(drix_gid, reg, true);
    const DYGR_ROUTE_ELEMENT* re = m_die_info->get_route_info()->get_route_element(drix_gid);
    // A missing route element gives a null descriptor, so the one check below covers both a failed
    // lookup and an invalid element.
    const DEV_ELEMENT_DESC* desc =
        re != nullptr ? m_die_info->get_device()->get_basic_info()->get_element_by_enum(re->get_element_enum())
                      : nullptr;
    if (desc == nullptr || desc->get_element_enum() == DEV_ELEMENT_INVALID)
        MSG_INTERNAL_ERROR::report("desc != NULL && desc->get_element_enum() != DEV_ELEMENT_INVALID", "RTM", __FILE__,
                                   __LINE__);
    // The location index is a signed int, so a large gid may turn negative. Code that asks whether
    // an atom is placed must compare with -1 and not test for a negative value.
    reg->set_location(desc->get_element_enum(), static_cast<int>(drix_gid));
    if (CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value) {
        std::string name;
        m_die_info->get_location_user_string(drix_gid, name);
        RTM_DBG::msg("Repopulation: Placing atom %d DRIX to GID %u (%s)", iterm->get_my_node()->get_id(), drix_gid,
                     name.c_str());
    }
}

// Breadth-first search backwards over the fan-in, starting with the port itself, so the spot
// returned is one with the fewest hops. Say port P is fed by X and Y, Y is a register spot and X
// is fed by another spot Z: the queue runs P, X, Y, Z, and Y is returned before Z is looked at.
// DEV_ILLEGAL_GLOBAL_ID means the whole fan-in holds no register spot.
unsigned int RTM_REPOP::find_a_driving_drix_gid_of_top_level_port(unsigned int port_gid) const
{
    const DYGR_ROUTE_INFO* route = m_die_info->get_route_info();
    std::deque<unsigned int> queue{port_gid};
    // Gids are marked when queued, not when popped, so a gid reached over two paths is queued once
    // and loops in the routing graph end.
    std::set<unsigned int> visited{port_gid};
    while (!queue.empty()) {
        const unsigned int gid = queue.front();
        queue.pop_front();
        if (m_drix_util_sys.is_drix(gid)) return gid;
        for (auto it = route->begin_fanin_gids(gid); it != route->end_fanin_gids(gid); ++it)
            if (visited.insert(*it).second) queue.push_back(*it);
    }
    return DEV_ILLEGAL_GLOBAL_ID;
}

bool RTM_REPOP::place_all_lutram_drix_with_no_routing()
{
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    const DEV_BASIC_INFO* info = m_die_info->get_device()->get_basic_info();
    // On a device with neither trait there is nothing to do, and that counts as success.
    if (!DEV_FAMILY_MANAGER::test_trait_of(info->get_family_enum(), l_lutram_family_trait) &&
        !DEV_PART_MANAGER::test_device_trait_of(info->get_device_enum(), l_lutram_device_trait))
        return true;
    const KSYM no_touch = KSYM::use(l_a2c_namespace, "RETIMER_NO_TOUCH");
    const KSYM locked = KSYM::use(l_a2c_namespace, "LOCKED");
    // The registers whose single fanout is a LUTRAM's data input.
    int count = 0;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
        const CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom);
        // The location is worked out from one sink's port, so a register with several fanouts has
        // no single port to sit in front of and is left out.
        if (q == nullptr || !q->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)) continue;
        CDB_ATOM_ITERM* sink = q->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* ram = sink->get_my_node();
        if (ram == nullptr || !ram->is_lutram() || ram->get_input_term_by_type(l_lutram_data_port, 0) != sink) continue;
        place_single_drix_to_LEIM_without_routing(atom, sink);
        // The lock is written only when the atom does not already carry it, which avoids a
        // needless metadata change.
        if (a2c->get_atom_metadata(atom, no_touch) != locked) a2c->set_atom_metadata(atom, no_touch, locked);
        ++count;
    }
    if (count > 0) {
        m_lchip_mgr.commit_clock_routing();
        RTM_DBG::msg("Repopulation: There were a total of %d repopulated LUTRAM DRIX", count);
    }
    return true;
}

// Acquires clocks for unplaced latches as if each sat in front of its sink, then takes the
// locations away again. A latch with several sinks is first split until each copy has one. The
// return value holds just the newly made duplicates, not the latches they came from.
std::vector<CDB_ATOM_NODE*> RTM_REPOP::place_all_drix_latches_on_leims_with_no_routing()
{
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    AMM_ATOM_MOD_MANAGER* amm = rtm_initialize_amm(m_atom_netlist, false);
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu(amm != nullptr ? amm->get_atom_mod_utility(AMM_UTILITY_KIND_RETIMER)
                                                             : nullptr);
    if (amu == nullptr) MSG_INTERNAL_ERROR::report("amu", "RTM", __FILE__, __LINE__);
    TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
    // Candidates are collected before any change, because duplicating atoms while walking the
    // netlist would alter what is being walked.
    std::vector<CDB_ATOM_NODE*> latches;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN))
        if (CUT_ATOM_UTIL::is_latch_marked_reg(atom) && atom->get_location_index() == -1 && atom->is_modifiable() &&
            !rtm_is_locked_by_a2c(atom))
            latches.push_back(atom);
    std::vector<CDB_ATOM_NODE*> duplicates;
    int count = 0;
    for (CDB_ATOM_NODE* latch : latches) {
        std::vector<CDB_ATOM_NODE*> placed{latch};
        CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(latch);
        // Runs until at most one fanout is left, so it relies on each duplication taking a sink
        // away from q. A latch with 3 sinks gives 2 duplicates, so placed holds 3 registers and
        // count grows by 3.
        while (q != nullptr && q->has_fanout_greater_than(1, CDB_TRAVERSE::FLATTEN)) {
            CDB_ATOM_NODE* dup = RTM_DEPOP_ATOM_MOD::duplicate_for_one_of_the_multifanouts_of_oterm(q, amu.get());
            duplicates.push_back(dup);
            placed.push_back(dup);
            // The timing side is told of each new atom by its id; the manager may be absent, in
            // which case there is nothing to tell.
            if (taint != nullptr) taint->indicate_that_atom_netlist_is_modified(dup->get_id());
        }
        for (CDB_ATOM_NODE* reg : placed) {
            CDB_ATOM_OTERM* out = RTM_DEPOP_UTIL::get_oterm_of_register(reg);
            // The sink's port decides the spot, so every register in the list must have a fanout
            // by now.
            RTM_ASSERT(out && out->get_first_fanout(CDB_TRAVERSE::FLATTEN));
            place_single_drix_to_LEIM_without_routing(reg, out->get_first_fanout(CDB_TRAVERSE::FLATTEN));
            ++count;
        }
    }
    if (count > 0) {
        m_lchip_mgr.commit_clock_routing();
        // The clocks stay acquired; the latches themselves float.
        for (CDB_ATOM_NODE* dup : duplicates) dup->set_location(0, -1);
        // Index -1 is what the filter above reads as unplaced, so the latches leave the pass in
        // the state in which they were collected.
        for (CDB_ATOM_NODE* latch : latches) latch->set_location(0, -1);
        RTM_DBG::msg("Repopulation: There were a total of %d repopulated floating LEIM DRIXs", count);
        RTM_DBG::msg("Repopulation: There were a total of %u DRIXs duplicated",
                     static_cast<unsigned int>(duplicates.size()));
    }
    return duplicates;
}

// Sorts registers next to the periphery into two groups, by whether the periphery atom drives them
// or is driven by them, and finds for each the device port on the periphery side. With the default
// settings it stops after committing clocks, since the registers are then taken as already placed
// in plan.
bool RTM_REPOP::place_all_p2c_c2p_drix_with_no_routing()
{
    RTM_DBG::msg("P2C/C2P Repopulation first-stage");
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    RTM_ASSERT(a2c);
    std::vector<CDB_ATOM_NODE*> p2c, c2p;
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (!CUT_ATOM_UTIL::is_drix_marked_reg(atom) || is_atom_place_drix_atom(atom)) continue;
        // The test order matters: an atom that meets both conditions goes into the p2c group and
        // is not placed a second time as c2p.
        if (is_p2c_drix_repop_candidate(atom, a2c))
            p2c.push_back(atom);
        else if (is_c2p_drix_repop_candidate(atom, a2c))
            c2p.push_back(atom);
    }
    static const bool s_already_placed_in_plan = ::cfg_is_on("rtm_do_p2c_repopulation_in_post_plan", true);
    static const bool s_commit_if_already_placed =
        ::cfg_is_on("rtm_commit_drix_clock_routing_if_p2c2p_drix_already_placed_in_plan", true);
    if (p2c.empty() && c2p.empty()) return true;
    if (s_already_placed_in_plan) {
        // The registers already have their places here, so what can remain is to commit their
        // clocks, unless the setting turns that off.
        if (s_commit_if_already_placed) m_lchip_mgr.commit_clock_routing();
        return true;
    }

    bool success = true;
    std::unordered_map<CDB_ATOM_NODE*, unsigned int> p2c_ports;
    for (CDB_ATOM_NODE* atom : p2c) {
        CDB_ATOM_ITERM* core_ff_iterm = atom->get_input_term_by_type(DB_IPORT_D, 0);
        // For p2c the periphery side is the source of the D input; a missing or constant source
        // has no port to start from and is an internal error.
        CDB_ATOM_OTERM* src = core_ff_iterm != nullptr ? core_ff_iterm->get_source(CDB_TRAVERSE::FLATTEN) : nullptr;
        if (src == nullptr || core_ff_iterm->is_vcc_or_gnd())
            MSG_INTERNAL_ERROR::report("core_ff_iterm && !core_ff_iterm->is_vcc_or_gnd()", "RTM", __FILE__, __LINE__);
        CDB_ATOM_NODE* src_node = src->get_my_node();
        if (!CUT_ATOM_UTIL::must_be_in_periphery(src_node) && !CUT_ATOM_UTIL::is_periphery_ff(src_node))
            MSG_INTERNAL_ERROR::report(
                "CUT_ATOM_UTIL::must_be_in_periphery(src_node) || CUT_ATOM_UTIL::is_periphery_ff(src_node)", "RTM",
                __FILE__, __LINE__);
        const unsigned int top_level_port_gid = get_top_level_port_gid(src_node, src);
        if (top_level_port_gid == DEV_ILLEGAL_GLOBAL_ID)
            MSG_INTERNAL_ERROR::report("top_level_port_gid != DEV_ILLEGAL_GLOBAL_ID", "RTM", __FILE__, __LINE__);
        p2c_ports.emplace(atom, top_level_port_gid);
    }
    if (!p2c.empty()) {
        RTM_DBG::msg("dedicated p2c depopulation first-stage");
        success = dedicated_repopulate_atoms(p2c, p2c_ports, true);
    }

    std::unordered_map<CDB_ATOM_NODE*, unsigned int> c2p_ports;
    for (CDB_ATOM_NODE* atom : c2p) {
        CDB_ATOM_OTERM* core_ff_oterm = atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
        CDB_ATOM_ITERM* periphery_side_iterm = nullptr;
        // The setting may sit on the register itself or on the atom it feeds. On the register it
        // does not say which sink is meant, so exactly one fanout is required. Otherwise the first
        // sink whose atom carries the setting is taken, and further sinks are not looked at.
        if (has_c2p_depopulation_acf_on(atom)) {
            if (core_ff_oterm == nullptr || !core_ff_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN))
                MSG_INTERNAL_ERROR::report("core_ff_oterm->has_fanout_exactly(1, CDB_TRAVERSE::FLATTEN)", "RTM",
                                           __FILE__, __LINE__);
            periphery_side_iterm = core_ff_oterm->get_first_fanout(CDB_TRAVERSE::FLATTEN);
        } else if (core_ff_oterm != nullptr) {
            for (CDB_ATOM_ITERM* sink : core_ff_oterm->fanout(CDB_TRAVERSE::FLATTEN))
                if (has_c2p_depopulation_acf_on(sink->get_my_node())) {
                    periphery_side_iterm = sink;
                    break;
                }
        }
        if (periphery_side_iterm == nullptr)
            MSG_INTERNAL_ERROR::report("periphery_side_iterm", "RTM", __FILE__, __LINE__);
        CDB_ATOM_NODE* dst_node = periphery_side_iterm->get_my_node();
        if (dst_node == nullptr) MSG_INTERNAL_ERROR::report("dst_node", "RTM", __FILE__, __LINE__);
        if (!CUT_ATOM_UTIL::must_be_in_periphery(dst_node) && !CUT_ATOM_UTIL::is_periphery_ff(dst_node))
            MSG_INTERNAL_ERROR::report(
                "CUT_ATOM_UTIL::must_be_in_periphery(dst_node) || CUT_ATOM_UTIL::is_periphery_ff(dst_node)", "RTM",
                __FILE__, __LINE__);
        const unsigned int top_level_port_gid = get_top_level_port_gid(dst_node, periphery_side_iterm);
        if (top_level_port_gid == DEV_ILLEGAL_GLOBAL_ID)
            MSG_INTERNAL_ERROR::report("top_level_port_gid != DEV_ILLEGAL_GLOBAL_ID", "RTM", __FILE__, __LINE__);
        c2p_ports.emplace(atom, top_level_port_gid);
    }
    if (!c2p.empty()) {
        RTM_DBG::msg("dedicated c2p depopulation first-stage");
        // The c2p ports are resolved and checked even after a p2c failure, but the placement
        // itself is then skipped and the failure is returned.
        if (success) success = dedicated_repopulate_atoms(c2p, c2p_ports, false);
    }
    // Reached after success and failure alike, so clocks acquired before a failed step are
    // committed too.
    m_lchip_mgr.commit_clock_routing();
    return success;
}
