// The gid self-check of the clock network: every register-slot location of
// the current device reaches a row-clock tap-off, a row-clock mux above it
// and a spine tap, and the clock block database knows them. One line per
// failed gid and a summary go to the debug log.
#include "rtm/clock/rtm_clock_map_check.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/clk/clk.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/clock/rtm_clock_map_walks.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_dygr.h"

// Walks the clock routing backwards, from the placed sites and routing elements towards a spine
// tap, and tests that the clock block database can describe what the walk meets.
// l_check_all_valid_gids owns the seen sets, the mux maps and the failure count, and hands them to
// l_check_gid for one gid after another. The deeper tests run once for each tap-off and each spine
// tap, so an error line names the first gid that reached the element. After both passes the
// collected muxes are compared with the channel count of the device.
RTM_FILE_INIT();

namespace RTM_CLOCK_MAP_WALKS {

namespace {
constexpr int l_tapoff_search_steps = 10;
// The kinds a tap-off search stops at: one list for every search.
const std::vector<int>& l_tapoff_kinds()
{
    static const std::vector<int> kinds{l_rowclk_tapoff_kind};
    return kinds;
}
constexpr int l_no_node_type = CLK::NODE_TYPE_NONE;
constexpr int l_no_block_type = CLK::BLOCK_TYPE_NONE;
constexpr int l_carry_lab_drix_type = 2;

std::string l_text(unsigned int gid, const DYGR_DIE_INFO* die) { return l_get_gid_string(gid, die); }

// Pushes in fan-in order, so the last fan-in is popped first: the walk goes depth first and
// follows that branch to its end before it tries an earlier one.
void l_push_fanins(unsigned int gid, const DYGR_ROUTE_INFO* route, std::vector<unsigned int>& stack)
{
    for (auto it = route->begin_fanin_gids(gid); it != route->end_fanin_gids(gid); ++it)
        stack.push_back(static_cast<unsigned int>(*it));
}
}  // namespace

bool l_check_gid(unsigned int gid, const DRIX::UTIL& drix_util, const DYGR_DIE_INFO* die, const CLK::BLOCK_DB& block_db,
                 RTM_CLOCK_MAP_GID_SET& seen_tapoffs, RTM_CLOCK_MAP_GID_SET& seen_spine_taps,
                 KTL_HASH_LITE<unsigned int, int>& mux_block,
                 KTL_HASH_LITE<int, std::vector<unsigned int>>& block_muxes)
{
    const int kind = l_get_dev_element_enum(gid, die);
    // Anything that is neither a drix nor a tap-off passes untested, so the caller can feed in
    // every element without sorting them first.
    if (!drix_util.is_drix(gid) && kind != l_rowclk_tapoff_kind) return true;

    unsigned int tapoff = DEV_ILLEGAL_GLOBAL_ID;
    unsigned int mux = DEV_ILLEGAL_GLOBAL_ID;
    unsigned int spine = DEV_ILLEGAL_GLOBAL_ID;
    // A tap-off is its own start, while a drix is first traced to a clock gid by the bounded
    // search. If that finds nothing, the walk is skipped and tapoff, mux and spine stay illegal.
    const unsigned int clock_gid =
        kind == l_rowclk_tapoff_kind
            ? gid
            : drix_util.get_any_clk_re_gid_for_drix(gid, l_tapoff_kinds(), l_tapoff_search_steps);

    if (clock_gid != DEV_ILLEGAL_GLOBAL_ID) {
        const DYGR_ROUTE_INFO* route = die->get_route_info();
        std::vector<unsigned int> stack{clock_gid};
        // A gid popped before is not walked again: a cycle would not end.
        RTM_CLOCK_MAP_GID_SET popped;
        // Ends at the first spine tap or when no branch is left. tapoff and mux hold the last one
        // popped of their kind, so a later branch overwrites what an earlier one found.
        while (!stack.empty()) {
            const unsigned int g = stack.back();
            stack.pop_back();
            if (!popped.insert(g).second) continue;
            const int remapped = l_get_remapped_re_enum(g, route, block_db);
            if (remapped == l_spine_tap_kind) {
                spine = g;
                break;
            }
            if (remapped == l_rowclk_tapoff_kind) {
                tapoff = g;
            } else if (remapped == l_sclk_to_rowclk_buf_kind) {
                mux = g;
            } else if (remapped != l_clock_invert_kind && remapped != l_rowclk_kind && remapped != l_clkmux_pass_kind &&
                       remapped != SCLKMUX_RE_ENUM) {
                // The fan-ins of any other kind are not pushed, which keeps the walk inside the
                // clock network.
                continue;
            }
            l_push_fanins(g, route, stack);
        }
    }

    char desc[4096];
    std::snprintf(desc, sizeof(desc), "%s - %s - %s - %s - %s", l_text(gid, die).c_str(),
                  l_text(clock_gid, die).c_str(), l_text(tapoff, die).c_str(), l_text(mux, die).c_str(),
                  l_text(spine, die).c_str());

    const bool is_routing = rtm_is_routing_gid(gid);
    if (clock_gid == DEV_ILLEGAL_GLOBAL_ID) {
        if (!is_routing) {
            // Lab types 0 and 1 may go without a clock gid; a routing drix or any other lab type
            // may not.
            const int lab_type = drix_util.get_lab_drix_type(gid);
            if (lab_type == 0 || lab_type == 1) return true;
        }
        RTM_DBG::msg("   ERROR: no clock gid for drix %s", l_text(gid, die).c_str());
        return false;
    }
    const char* kind_word = is_routing ? "ROUTING" : "LAB";

    if (tapoff == DEV_ILLEGAL_GLOBAL_ID) {
        RTM_DBG::msg("   ERROR: no row clock tapoff for %s drix %s", kind_word, l_text(gid, die).c_str());
        return false;
    }
    if (seen_tapoffs.exists(tapoff)) return true;
    // Marked before its tests run, so a fault is counted once: if ten gids share a tap-off without
    // a mux, the first fails and the other nine pass.
    seen_tapoffs.insert(tapoff);

    const int block = l_get_block_id_from_rowclk_tapoff(tapoff, block_db, die);
    if (mux == DEV_ILLEGAL_GLOBAL_ID) {
        RTM_DBG::msg("   ERROR: no rowclk_mux for drix %s", desc);
        return false;
    }
    // Collected ahead of the conflict test below, so a mux reached from two blocks is listed under
    // both.
    std::vector<unsigned int>& muxes = block_muxes[block];
    if (std::find(muxes.begin(), muxes.end(), mux) == muxes.end()) muxes.push_back(mux);
    // The first tap-off sets the owner of a mux. If mux 40 is stored with block 3 and a tap-off of
    // block 5 reaches it, the line says 3 != 5 and the entry stays at 3.
    const auto known = mux_block.find(mux);
    if (known != mux_block.end()) {
        if (known->second != block) {
            RTM_DBG::msg("   ERROR: %u != %u for %s", static_cast<unsigned int>(known->second),
                         static_cast<unsigned int>(block), desc);
            return false;
        }
    } else {
        mux_block.insert(mux, block);
    }

    if (spine == DEV_ILLEGAL_GLOBAL_ID) {
        RTM_DBG::msg("   ERROR: no spine_tap for drix %s", desc);
        return false;
    }
    if (seen_spine_taps.exists(spine)) return true;
    seen_spine_taps.insert(spine);

    // The database tests build on each other: the node id must be valid before direction, type and
    // block are asked for, and the block id before its type.
    const int node = block_db.get_node_id(spine);
    if (node == -1) {
        RTM_DBG::msg("   ERROR: no node id for drix %s", desc);
        return false;
    }
    if (block_db.get_node_direction(node) == l_no_node_direction) {
        RTM_DBG::msg("   ERROR: no node direction for drix %s", desc);
        return false;
    }
    if (block_db.get_node_type(node) == l_no_node_type) {
        RTM_DBG::msg("   ERROR: no node type for drix %s", desc);
        return false;
    }
    const int spine_block = block_db.get_block_id(node);
    if (spine_block == -1) {
        if (drix_util.get_lab_drix_type(gid) == l_carry_lab_drix_type) {
            // The carry line is written once per process, but each such gid still returns false,
            // so the summary can count more failures than there are lines.
            static bool s_carry_line_written = false;
            if (!s_carry_line_written) {
                s_carry_line_written = true;
                RTM_DBG::msg("   ERROR: no block id for node %u, carry drix %s", static_cast<unsigned int>(node), desc);
            }
            return false;
        }
        RTM_DBG::msg("   ERROR: no block id for node %u, drix %s", static_cast<unsigned int>(node), desc);
        return false;
    }
    if (block_db.get_block_type(spine_block) == l_no_block_type) {
        RTM_DBG::msg("   ERROR: no block type for drix %s", desc);
        return false;
    }
    return true;
}

void l_check_all_valid_gids()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    const DYGR_DIE_INFO* die = l_get_die_info();
    RTM_ASSERT(die != nullptr);
    const CLK::BLOCK_DB* block_db = CLK::obtain_block_db(device, false);
    RTM_ASSERT(block_db != nullptr);
    const DRIX::UTIL drix_util(device);

    // Shared by the placement and the routing pass, so a tap-off recorded in the first is not
    // tested again in the second.
    RTM_CLOCK_MAP_GID_SET seen_tapoffs;
    RTM_CLOCK_MAP_GID_SET seen_spine_taps;
    KTL_HASH_LITE<unsigned int, int> mux_block;
    KTL_HASH_LITE<int, std::vector<unsigned int>> block_muxes;
    unsigned long failures = 0;
    const auto check = [&](unsigned int gid) {
        // An illegal gid means the tables of the device disagree, so it is an internal error and
        // not a counted failure.
        if (gid == DEV_ILLEGAL_GLOBAL_ID)
            MSG_INTERNAL_ERROR::report("gid != DEV_ILLEGAL_GLOBAL_ID", "RTM", __FILE__, __LINE__);
        if (!l_check_gid(gid, drix_util, die, *block_db, seen_tapoffs, seen_spine_taps, mux_block, block_muxes))
            ++failures;
    };

    const DYGR_PLACE_INFO* place = die->get_place_info();
    const int num_blocks = place->get_num_place_blocks();
    RTM_DBG::msg("Checking place block gids: %d", num_blocks);
    for (int block = 0; block < num_blocks; ++block) {
        for (const DYGR_PLACE_SITE& site : place->get_place_block_sites(block)) {
            // Kinds the placement lookup does not name by (x, y, z) (I/O and
            // RAM sites) keep the gid the block lists.
            const unsigned int gid = place->get_place_element_gid(site.m_element, site.m_x, site.m_y, site.m_z);
            check(gid != DEV_ILLEGAL_GLOBAL_ID ? gid : site.m_gid);
        }
    }

    RTM_DBG::msg("Checking routing gids");
    const DYGR_ROUTE_INFO* route = die->get_route_info();
    const int num_elements = route->get_num_route_elements();
    for (int i = 0; i < num_elements; ++i) {
        // Indexes without an element are skipped before their gid is asked for, ahead of the
        // illegal-gid error in check.
        if (route->get_dygr_route_element(i) == nullptr) continue;
        check(route->get_gid_of_index(i));
    }

    // The channels of a tap-off block: one row-clock mux each.
    const unsigned long channels = static_cast<unsigned long>(device->get_clock_channels());
    // A difference is listed but not added to failures: with 32 channels, a block with 31 muxes is
    // printed and the summary can still say SUCCESS.
    for (auto it = block_muxes.begin(); it != block_muxes.end(); ++it) {
        if (it->second.size() == channels) continue;
        RTM_DBG::msg("-- %u = %lu", static_cast<unsigned int>(it->first),
                     static_cast<unsigned long>(it->second.size()));
        for (const unsigned int mux : it->second) RTM_DBG::msg("    %s", l_text(mux, die).c_str());
    }
    if (failures == 0)
        RTM_DBG::msg("SUCCESS");
    else
        RTM_DBG::msg("%lu FAILURES", failures);
}

}  // namespace RTM_CLOCK_MAP_WALKS
