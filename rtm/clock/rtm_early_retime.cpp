/*
 * Prepares the tables that early retiming looks things up in: the flip-flops treated as minimum
 * registers, the routing-register gid of each registered slot, and average clock interconnect
 * delays per clock source and corner. Each table is filled by a load step and then read by const
 * queries. The gid cache by location has to be loaded before slots are registered, because slots
 * of ordinary input terminals pick their gid from it by position. Delay averages must be cached
 * before they are asked for. The post-placement option switches the gid cache and the slot lookup,
 * and tightens the choice of minimum registers.
 */
#include "rtm/clock/rtm_early_retime.h"

#include <cstdint>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

RTM_FILE_INIT();

RTM_EARLY_RETIME* RTM_EARLY_RETIME::m_singleton = nullptr;

namespace {

using CFG = RTM_CFG;

// Register-capable routing elements the gid cache keeps.
constexpr int l_wire_kind = DEV_ELEMENT_WIRE;  // 281
constexpr int l_leim_kind = DEV_ELEMENT_LEIM;  // 282
// LUT inputs whose register location lies in the block one row up.
constexpr int l_lut_row_up_ports[] = {2, 3, 273};
// The logic-block register-site type of those locations.
constexpr int l_row_up_lab_drix_type = 2;
// Sub-locations per routing-register gid of a location.
constexpr int l_sub_locations_per_gid = 6;
// Loads averaged per clock and corner.
constexpr unsigned int l_max_loads = 10000;

// Kinds 0, 1, 3 and 4 are refused and any other value passes, so 2 and 5 both count as global.
bool l_is_global_kind(int kind) { return !(kind == 0 || kind == 1 || kind == 3 || kind == 4); }

// Read at the first use in the process.
bool l_ppr_min_reg_non_drix()
{
    // A function-local static is initialised once, even with several threads; changing the setting
    // later has no effect on the result.
    static const bool s_on = ::cfg_is_on("rtm_ppr_min_reg_non_drix", false);
    return s_on;
}

// Each pointer is asserted before the next one is fetched through it, so callers use the result
// without a null test of their own.
const DYGR_DIE_INFO* l_current_dygr_die_info()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    const DEV_DIE_INFO* die = device->get_die_info();
    RTM_ASSERT(die != nullptr);
    const DYGR_DIE_INFO* dygr_die_info = die->get_dygr_die_info();
    RTM_ASSERT(dygr_die_info != nullptr);
    return dygr_die_info;
}

bool l_is_lut_row_up_port(int port_type)
{
    for (const int t : l_lut_row_up_ports)
        if (t == port_type) return true;
    return false;
}

}  // namespace

RTM_EARLY_RETIME::RTM_EARLY_RETIME(const ITERM_SET& dedicated_iterms, const ITERM_SET& shared_iterms)
    : m_dedicated_iterms(dedicated_iterms),
      m_shared_iterms(shared_iterms)
{}

bool RTM_EARLY_RETIME::is_iterm_dedicated(const CDB_ATOM_ITERM* iterm) const
{
    // The empty test spares the lookup when no such terminals were given.
    return !m_dedicated_iterms.empty() && m_dedicated_iterms.exists(iterm);
}

bool RTM_EARLY_RETIME::is_iterm_shared(const CDB_ATOM_ITERM* iterm) const
{
    return !m_shared_iterms.empty() && m_shared_iterms.exists(iterm);
}

bool RTM_EARLY_RETIME::is_atom_min_reg_for_early_retime(const CDB_ATOM_NODE* atom) const
{
    // Answers false for any atom until load_min_reg_ff has filled the set.
    return !m_min_reg_ffs.empty() && m_min_reg_ffs.exists(atom);
}

// ---------------------------------------------------------------------------
// Minimum-register flip-flops
// ---------------------------------------------------------------------------

bool RTM_EARLY_RETIME::should_ff_be_min_reg(const CDB_ATOM_NODE* ff) const
{
    // For a marked register the lock alone decides; placement and the chain option below are not
    // consulted.
    if (CUT_ATOM_UTIL::is_drix_marked_reg(ff)) return rtm_is_locked_by_a2c(ff);
    // A NaN coordinate fails both comparisons: not placed.
    if (ff->get_analytic_x() >= 0.0f && ff->get_analytic_y() >= 0.0f) return true;
    // Catches flip-flops with an assigned location but no usable analytic coordinates. The index
    // is cast because the illegal id is an unsigned all-ones value.
    if (static_cast<unsigned int>(ff->get_location_index()) != DEV_ILLEGAL_GLOBAL_ID) return true;
    // From here on the flip-flop is unplaced, and it can count just when the non-chain option is
    // on.
    if (!CFG::RTM_EARLY_RETIMING_FREEZE_NON_CHAINS.m_value) return false;
    // A flip-flop fed directly by another is part of a register chain.
    const CDB_ATOM_NODE* driver = RTM_DEPOP_UTIL::get_driver_atom_of_register(ff);
    // With logic driving A and A driving B directly, A qualifies and B does not. A flip-flop
    // without a driver qualifies as well.
    return driver == nullptr || !driver->is_ff();
}

bool RTM_EARLY_RETIME::should_ff_be_min_reg_post_placement(const CDB_ATOM_NODE* ff) const
{
    // Marked registers get the same verdict as in should_ff_be_min_reg. This second test therefore
    // changes the outcome for unmarked flip-flops, which need the configuration switch on top of
    // their placement or chain condition.
    if (CUT_ATOM_UTIL::is_drix_marked_reg(ff)) return rtm_is_locked_by_a2c(ff);
    return l_ppr_min_reg_non_drix();
}

// Adds to the set without clearing it, so a repeated call keeps the flip-flops found earlier.
void RTM_EARLY_RETIME::load_min_reg_ff(const CDB_ATOM_NETLIST* atom_netlist)
{
    RTM_ASSERT(atom_netlist != nullptr);
    const bool post_placement = CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value;
    for (const auto& atom : atom_netlist->atom_list()) {
        const CDB_ATOM_NODE* ff = atom.get();
        if (ff == nullptr || !ff->is_ff()) continue;
        if (!should_ff_be_min_reg(ff)) continue;
        // Both tests must pass in post-placement mode. With the switch at its default of off, the
        // locked marked registers are the ones left.
        if (post_placement && !should_ff_be_min_reg_post_placement(ff)) continue;
        m_min_reg_ffs.insert(ff);
    }
}

// ---------------------------------------------------------------------------
// Routing-register locations of slots
// ---------------------------------------------------------------------------

void RTM_EARLY_RETIME::load_drix_gid_cache()
{
    GEN_SCOPED_PROFILE_BIN bin("RTM_EARLY_RETIME::load_drix_gid_cache", "RTM");
    // With the option off the cache stays empty, and get_drix_gid_for_slot then returns the
    // illegal id under the same option.
    if (!CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) return;
    const DYGR_ROUTE_INFO* route_info = l_current_dygr_die_info()->get_route_info();
    RTM_ASSERT(route_info != nullptr);
    // Gids are appended per location in the order of this walk. The position matters:
    // register_tdb_nodes_with_drix_gids uses it as an index.
    for (auto it = route_info->get_begin_itr_drix_hash(); it != route_info->get_end_itr_drix_hash(); ++it) {
        const unsigned int gid = (*it).first;
        const DYGR_ROUTE_ELEMENT* element = route_info->get_route_element(gid);
        RTM_ASSERT(element != nullptr);
        // Index and kind through the active route-graph model.
        const DYGR_ROUTE_INFO_SINGLETON_MANAGER& manager = DYGR_ROUTE_INFO_SINGLETON_MANAGER::get();
        const int x = element->get_x();
        const int y = element->get_y();
        const int index = manager.get_index(element);
        const int kind = static_cast<int>(manager.get_element_enum(element));
        // Keeps wires and LEIMs whose index is a multiple of 8: indices 0, 8 and 16 stay, 9 is
        // dropped.
        if ((kind != l_wire_kind && kind != l_leim_kind) || (index & 7) != 0) continue;
        m_xy_to_drix_gids[XY(x, y)].push_back(gid);
    }
}

void RTM_EARLY_RETIME::l_register(int slot_id, unsigned int gid) { m_slot_id_to_drix_gid.insert(slot_id, gid); }

// Gives keeper-site slots their gid in one of three ways: a routing-element slot brings its own, a
// LUT input on a listed port takes one from the block above, and another input terminal takes one
// from the cache at its location. This last way needs load_drix_gid_cache to have run with the
// post-placement option on, or the size assertion below fails.
void RTM_EARLY_RETIME::register_tdb_nodes_with_drix_gids(TDB_NETLIST* /*tdb_netlist*/,
                                                         const RTM_NODE_CAPACITY& /*capacity*/,
                                                         const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    const RNL_NETLIST* view = slot_mgr.rnl_netlist();
    RTM_ASSERT(view != nullptr);
    // The view stands on either of two netlists, and the id bound must come from the one in use.
    // Ids can have gaps, hence the null test on each node.
    const int num_ids =
        view->is_rtm_based() ? view->get_rtm_netlist()->get_num_nodes() : view->get_tdb_netlist()->get_node_count();
    const DYGR_DIE_INFO* die_info = slot_mgr.dygr_die_info();
    RTM_ASSERT(die_info != nullptr);
    const DYGR_PLACE_INFO* place_info = die_info->get_place_info();

    for (int id = 0; id < num_ids; ++id) {
        const RNL_NODE_P node = view->find_node(id);
        if (node == nullptr || !slot_mgr.is_node_keeper_site(node)) continue;
        const RNL_NODE_P anchor_node = slot_mgr.get_anchor_node_from_keeper_site(node);
        RTM_ASSERT(anchor_node != nullptr);
        RTM_DRIX_SLOT slot;
        // The slot is set up from the anchor node, while the terminal used further down is read
        // from the keeper node itself.
        slot.init_drix_slot_from_anchor_node(anchor_node, nullptr, nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID, slot_mgr);

        if (slot.get_type() == RTM_NODE_TYPE_RE) {
            if (!slot.is_dev_global_id()) MSG_INTERNAL_ERROR::report("is_dev_global_id()", "RTM", __FILE__, __LINE__);
            l_register(slot.get_id(), slot.get_re_gid());
            continue;
        }
        // Slots of other types get no entry, so a later lookup for them returns the illegal id.
        if (slot.get_type() != RTM_NODE_TYPE_ITERM) continue;

        const CDB_ATOM_ITERM* iterm = node.get_iterm();
        RTM_ASSERT(iterm != nullptr);
        const CDB_ATOM_NODE* atom = iterm->get_my_node();
        const unsigned int location = static_cast<unsigned int>(atom->get_location_index());
        const DYGR_PLACE_ELEMENT place = place_info->get_place_element(location);
        const int x = place.m_x;
        const int y = place.m_y;

        if (atom->is_lutcell_comb() && l_is_lut_row_up_port(iterm->get_port_type())) {
            bool found_gid = false;
            // The first gid of the wanted site type at (x, y + 1) wins. There is no fallback to
            // the cache: finding none is an assertion failure.
            for (const unsigned int g : place_info->get_gids_at(x, y + 1)) {
                if (slot_mgr.drix_util().get_lab_drix_type(g) != l_row_up_lab_drix_type) continue;
                l_register(slot.get_id(), g);
                found_gid = true;
                break;
            }
            RTM_ASSERT(found_gid);
            continue;
        }

        const int s = place_info->get_sub_location(location);
        const auto found = m_xy_to_drix_gids.find(XY(x, y));
        // A static empty vector lets the reference below bind to an existing object in both cases,
        // so the cached list is not copied.
        static const std::vector<unsigned int> s_no_gids;
        const std::vector<unsigned int>& vec_of_gid = found != m_xy_to_drix_gids.end() ? found->second : s_no_gids;
        // Ten gids cover sub-locations 0 to 59; sub-location 60 would need an eleventh and is
        // caught by the bounds check below when there is none.
        RTM_ASSERT(vec_of_gid.size() >= 10);
        // Six neighbouring sub-locations share a gid: 0 to 5 give element 0 and 13 gives 2.
        // Negative values are singled out because -1 / 6 truncates to 0 and would silently pick
        // the first gid.
        const long long element = s < 0 ? -1 : s / l_sub_locations_per_gid;
        // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
        if (element < 0 || static_cast<size_t>(element) >= vec_of_gid.size())
            MSG_INTERNAL_ERROR::report_varg(
                "RTM", __FILE__, __LINE__,
                "Sub-location %d of slot %s needs routing-register gid %lld of the %zu at %d/%d", s,
                slot.get_string(slot_mgr).c_str(), element, vec_of_gid.size(), x, y);
        l_register(slot.get_id(), vec_of_gid[static_cast<size_t>(element)]);
    }
}

unsigned int RTM_EARLY_RETIME::get_drix_gid_for_slot(const RTM_DRIX_SLOT& slot) const
{
    // The option is checked before the table, so entries already registered stay hidden while it
    // is off.
    if (!CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) return DEV_ILLEGAL_GLOBAL_ID;
    const auto found = m_slot_id_to_drix_gid.find(slot.get_id());
    return found == m_slot_id_to_drix_gid.end() ? DEV_ILLEGAL_GLOBAL_ID : found->second;
}

// Returns a copy in cache order, which the caller may change freely; a location without cached
// gids gives an empty vector.
std::vector<unsigned int> RTM_EARLY_RETIME::get_cached_drix_gids(int x, int y) const
{
    const auto found = m_xy_to_drix_gids.find(XY(x, y));
    return found == m_xy_to_drix_gids.end() ? std::vector<unsigned int>() : found->second;
}

// ---------------------------------------------------------------------------
// Average clock interconnect delays
// ---------------------------------------------------------------------------

void RTM_EARLY_RETIME::cache_avg_clock_delays(const RTM_CORNER_MGR* rtm_corner_mgr,
                                              const CDB_ATOM_NETLIST* atom_netlist, const TDB_NETLIST* tdb_netlist)
{
    RTM_ASSERT(rtm_corner_mgr != nullptr && atom_netlist != nullptr && tdb_netlist != nullptr);
    RTM_ASSERT(rtm_corner_mgr->get_num_corners() >= 1);
    // Sources in the order their first flip-flop comes in the atom list.
    KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*> seen;
    // The set removes duplicates and the vector keeps the order, so the result does not depend on
    // how pointers hash.
    std::vector<const CDB_ATOM_OTERM*> sources;
    for (const auto& atom : atom_netlist->atom_list()) {
        if (atom == nullptr || !atom->is_ff()) continue;
        const CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_IPORT_CLK, 0);
        // Flip-flops without a clock terminal, or with one of a kind not counted as global,
        // contribute no source.
        if (clk == nullptr || !l_is_global_kind(clk->get_global_kind())) continue;
        const CDB_ATOM_OTERM* source = clk->get_source(CDB_TRAVERSE::FLATTEN);
        if (source != nullptr && seen.insert(source).second) sources.push_back(source);
    }
    for (const CDB_ATOM_OTERM* source : sources) cache_avg_delay_for_clock(source, rtm_corner_mgr, tdb_netlist);
}

// Averages the four delays over the loads of one source, separately in each corner, and stores one
// entry per corner. Rise delays of 100, 101 and 101 sum to 302 and average to 100.
void RTM_EARLY_RETIME::cache_avg_delay_for_clock(const CDB_ATOM_OTERM* clk_oterm, const RTM_CORNER_MGR* rtm_corner_mgr,
                                                 const TDB_NETLIST* tdb_netlist)
{
    RTM_ASSERT(clk_oterm != nullptr && rtm_corner_mgr != nullptr && tdb_netlist != nullptr);
    for (unsigned long i = 0; i < rtm_corner_mgr->get_num_corners(); ++i) {
        const TDB_CORNER* corner = rtm_corner_mgr->get_corner(i);
        // 64 bits: 10000 long delays overflow an int.
        std::int64_t max_rise = 0, min_rise = 0, max_fall = 0, min_fall = 0;
        unsigned int n = 0;
        for (const CDB_ATOM_ITERM* load : cdb_fanout_flatten(clk_oterm)) {
            // The limit counts loads that were averaged, not loads visited: n does not advance for
            // those skipped below.
            if (n >= l_max_loads) break;
            const TDB_EDGE* edge = tdb_netlist->get_ic_edge_to_iterm(load);
            // Loads without an interconnect edge or with no positive maximum delay would pull the
            // average down. This test passes no corner, unlike the four reads that follow.
            if (edge == nullptr || edge->get_delay(TDB_MAX) <= 0) continue;
            max_rise += edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE, corner);
            min_rise += edge->get_delay(TDB_MIN, TDB_DELAY_EDGE_RISE, corner);
            max_fall += edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_FALL, corner);
            min_fall += edge->get_delay(TDB_MIN, TDB_DELAY_EDGE_FALL, corner);
            ++n;
        }
        CLOCK_DELAY average;
        // Guards the division. Without usable loads the entry keeps the initial values of
        // CLOCK_DELAY and is still stored, so get_avg_clk_ic_delay finds it.
        if (n != 0) {
            // Truncation toward zero, as signed integer division gives.
            average.m_max_rise = static_cast<int>(max_rise / static_cast<std::int64_t>(n));
            average.m_min_rise = static_cast<int>(min_rise / static_cast<std::int64_t>(n));
            average.m_max_fall = static_cast<int>(max_fall / static_cast<std::int64_t>(n));
            average.m_min_fall = static_cast<int>(min_fall / static_cast<std::int64_t>(n));
        }
        m_clk_oterm_to_ic_delay_hash.insert(CLOCK_KEY(clk_oterm, corner), average);
    }
}

// The source and corner must have been cached by cache_avg_clock_delays; a missing pair is an
// assertion failure and not a zero delay. The key holds the corner pointer, so pass one obtained
// from the same corner manager.
void RTM_EARLY_RETIME::get_avg_clk_ic_delay(const CDB_ATOM_OTERM* clk_oterm, CLOCK_DELAY& out,
                                            const TDB_CORNER* corner) const
{
    const auto find_it = m_clk_oterm_to_ic_delay_hash.find(CLOCK_KEY(clk_oterm, corner));
    RTM_ASSERT(find_it != m_clk_oterm_to_ic_delay_hash.end());
    out = find_it->second;
}
