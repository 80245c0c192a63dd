/*
 * Walks the clock part of the device's routing graph backwards, fan-in by fan-in, and turns the
 * connections it finds into delays. One walk goes from a row-clock tap-off up to its sector-clock
 * buffer, using element kinds remapped through the clock block database. The other two look for
 * the tap-off above a leaf hop or above a location's clock mux and pass the pair (tap-off, gid
 * below it) to the DSPF lookup. That lookup needs the corner list built beforehand, one entry per
 * timing model in model order. An unexpected topology ends in an internal error, while missing
 * delay data comes back through the found flag.
 */
#include "rtm/clock/rtm_clock_map_walks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "host/clk/clk.h"
#include "host/dev/dev_device.h"
#include "host/dev/dev_operating_conditions.h"
#include "host/dmgr/dmgr.h"
#include "host/dspf/dspf.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/netlist/rtm_dygr.h"

namespace RTM_CLOCK_MAP_WALKS {

namespace {
// Fan-in ids read from the route graph are or-ed with this bit before use as gids, because the
// kind lookup tells routing gids from placement gids by it.
constexpr unsigned int l_routing_bit = 0x80000000u;
// Block database node types of clock muxes that stand for a stage.
constexpr int l_mux_type_sclk = 18;
constexpr int l_mux_type_rowclk = 21;
constexpr int l_mux_type_tapoff = 25;
// The pass range 19 to 24 encloses the row-clock type 21, so code that tests the range has to test
// 21 first.
constexpr int l_mux_type_pass_first = 19;
constexpr int l_mux_type_pass_last = 24;
}  // namespace

// Filled by dynamic initialisation, whose order between source files is not fixed by the language;
// a static initialiser elsewhere must not read it.
const int SCLKMUX_RE_ENUM = static_cast<int>(dsym_symbol_to_enum("SCLKMUX_RE"));

// Declared [[noreturn]]: callers carry on after a failed check without a return of their own, so
// the report must not come back here.
void l_clock_map_error(const std::string& text, const char* file, int line)
{
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", file, line);
}

bool l_extra_verbose()
{
    return RTM_CFG::RTM_CLOCK_MAP_EXTRA_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

// Null covers both a missing device and a device without die information. The gid helpers below
// accept a null die and answer with their "unknown" value.
const DYGR_DIE_INFO* l_get_die_info()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_die_info() == nullptr) return nullptr;
    return device->get_die_info()->get_dygr_die_info();
}

// Writes xy on success and leaves it untouched on failure, which is why the overload below presets
// (-1, -1).
bool l_get_gid_x_y(unsigned int gid, const DYGR_DIE_INFO* die, std::pair<int, int>& xy)
{
    // The illegal id is all ones and so has the routing bit set too; it must be turned away before
    // the routing test.
    if (gid == DEV_ILLEGAL_GLOBAL_ID || die == nullptr) return false;
    if (rtm_is_routing_gid(gid)) {
        const DYGR_ROUTE_ELEMENT* re = die->get_route_info()->get_route_element(gid);
        if (re == nullptr) return false;
        xy = {re->x, re->y};
        return true;
    }
    // The placement lookup returns an element by value, so a gid without one shows up as the
    // invalid kind and not as a null pointer.
    const DYGR_PLACE_ELEMENT e = die->get_place_info()->get_place_element(gid);
    if (e.get_element_enum() == DEV_ELEMENT_INVALID) return false;
    xy = {e.m_x, e.m_y};
    return true;
}

std::pair<int, int> l_get_gid_x_y(unsigned int gid, const DYGR_DIE_INFO* die)
{
    std::pair<int, int> xy{-1, -1};
    l_get_gid_x_y(gid, die, xy);
    return xy;
}

std::string l_get_gid_string(unsigned int gid, const DYGR_DIE_INFO* die)
{
    if (gid == DEV_ILLEGAL_GLOBAL_ID || die == nullptr) return "<unknown>";
    std::string out;
    die->get_location_user_string(gid, out);
    return out;
}

std::string l_get_re_hop_id_string(int re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr, const DYGR_DIE_INFO* die)
{
    // The range is checked before the deleted flag, so the manager is not asked about an id it
    // does not hold. A live hop without a gid passes this test and gets its "<unknown>" from
    // l_get_gid_string.
    if (re_hop_id < 0 || re_hop_mgr == nullptr || re_hop_id >= re_hop_mgr->num_hops() ||
        re_hop_mgr->is_deleted(re_hop_id))
        return "<unknown>";
    return l_get_gid_string(re_hop_mgr->get_gid(re_hop_id), die);
}

// A null die and a routing gid without an element also give the invalid kind. Walks can therefore
// compare the result with a stage kind directly, as no stage matches it.
int l_get_dev_element_enum(unsigned int gid, const DYGR_DIE_INFO* die)
{
    if (gid == DEV_ILLEGAL_GLOBAL_ID || die == nullptr) return l_invalid_kind;
    if (rtm_is_routing_gid(gid)) {
        const DYGR_ROUTE_ELEMENT* re = die->get_route_info()->get_route_element(gid);
        return re == nullptr ? l_invalid_kind : static_cast<int>(DYGR_ROUTE_ELEMENT_UDM_HIER::get_element_enum(re));
    }
    return static_cast<int>(die->get_place_info()->get_place_element(gid).get_element_enum());
}

int l_get_remapped_re_enum(unsigned int gid, const DYGR_ROUTE_INFO* route_info, const CLK::BLOCK_DB& block_db)
{
    const DYGR_ROUTE_ELEMENT* re = route_info == nullptr ? nullptr : route_info->get_route_element(gid);
    if (re == nullptr) return l_invalid_kind;
    const int kind = static_cast<int>(DYGR_ROUTE_ELEMENT_UDM_HIER::get_element_enum(re));
    // Elements other than clock muxes keep their own kind and need no block database lookup.
    if (kind != SCLKMUX_RE_ENUM) return kind;
    const int node = block_db.get_node_id(gid);
    // A mux without a database node gets type -1, matches none of the tests below and stays a
    // plain SCLKMUX_RE.
    const int type = node == -1 ? -1 : block_db.get_node_type(node);
    if (type == l_mux_type_sclk) return l_sclk_to_rowclk_buf_kind;
    // Has to come before the range test: type 21 lies within 19 to 24 and would otherwise be
    // remapped to the pass kind.
    if (type == l_mux_type_rowclk) return l_rowclk_kind;
    if (type == l_mux_type_tapoff) return l_rowclk_tapoff_kind;
    if (type >= l_mux_type_pass_first && type <= l_mux_type_pass_last) return l_clkmux_pass_kind;
    return kind;
}

// Pass muxes are skipped, not looked through: their own fan-ins are not visited. A fan-in without
// a route element has the invalid kind and is returned like any other, so callers must check the
// kind of the result.
unsigned int l_get_first_fanin(unsigned int gid, const DYGR_ROUTE_INFO* route_info, const CLK::BLOCK_DB& block_db)
{
    if (route_info == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
    for (auto it = route_info->begin_fanin_gids(gid); it != route_info->end_fanin_gids(gid); ++it) {
        const unsigned int fanin = static_cast<unsigned int>(*it) | l_routing_bit;
        if (l_get_remapped_re_enum(fanin, route_info, block_db) != l_clkmux_pass_kind) return fanin;
    }
    return DEV_ILLEGAL_GLOBAL_ID;
}

// Takes at most three steps up. For tap-off <- plain mux <- row clock <- buffer, gid becomes the
// mux, then the row clock, then the buffer, which is returned. Each step checks that a fan-in
// exists and which kind it has.
unsigned int l_get_sclk_from_rowclk_tapoff(unsigned int rowclk_tapoff_gid, const DYGR_DIE_INFO* die,
                                           const CLK::BLOCK_DB& block_db)
{
    const DYGR_ROUTE_INFO* route_info = die == nullptr ? nullptr : die->get_route_info();
    unsigned int gid = l_get_first_fanin(rowclk_tapoff_gid, route_info, block_db);
    // A null die ends here as well, since without route information l_get_first_fanin finds
    // nothing.
    if (gid == DEV_ILLEGAL_GLOBAL_ID) l_clock_map_error("sclk_gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);
    int dev_enum = l_get_remapped_re_enum(gid, route_info, block_db);
    // The shortest chain. It includes a clock mux of node type 18, which the remapping already
    // reports as the buffer.
    if (dev_enum == l_sclk_to_rowclk_buf_kind) return gid;
    // Steps over one plain mux at most; a second one in a row fails the kind test below.
    if (dev_enum == SCLKMUX_RE_ENUM) {
        gid = l_get_first_fanin(gid, route_info, block_db);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) l_clock_map_error("sclk_gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);
        dev_enum = l_get_remapped_re_enum(gid, route_info, block_db);
    }
    // A buffer directly behind the plain mux is refused too: after the mux step, a row clock or
    // inverter must come before the buffer.
    if (dev_enum != l_clock_invert_kind && dev_enum != l_rowclk_kind)
        l_clock_map_error("dev_enum == DEV_ELEMENT_CLOCK_INVERT || dev_enum == DEV_ELEMENT_ROWCLK", __FILE__, __LINE__);
    gid = l_get_first_fanin(gid, route_info, block_db);
    if (gid == DEV_ILLEGAL_GLOBAL_ID) l_clock_map_error("sclk_gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);
    if (l_get_remapped_re_enum(gid, route_info, block_db) != l_sclk_to_rowclk_buf_kind)
        l_clock_map_error("dev_enum == DEV_ELEMENT_SCLK_TO_ROWCLK_BUF", __FILE__, __LINE__);
    return gid;
}

// The block is looked up through the node id, so the node check has to come first. Both messages
// carry the raw gid and its printable name.
int l_get_block_id_from_rowclk_tapoff(unsigned int rowclk_tapoff_gid, const CLK::BLOCK_DB& block_db,
                                      const DYGR_DIE_INFO* die)
{
    const int node = block_db.get_node_id(rowclk_tapoff_gid);
    if (node == -1) {
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "No node id for rowclk_tapoff %u %s",
                                        rowclk_tapoff_gid, l_get_gid_string(rowclk_tapoff_gid, die).c_str());
    }
    const int block = block_db.get_block_id(node);
    if (block == -1) {
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "No block id for rowclk_tapoff %u %s",
                                        rowclk_tapoff_gid, l_get_gid_string(rowclk_tapoff_gid, die).c_str());
    }
    return block;
}

// --- DSPF delays ------------------------------------------------------------------

DSPF_CORNERS l_get_dspf_delay_corners(const RTM_CORNER_MGR& corner_mgr)
{
    DSPF_CORNERS corners;
    const DSPF_DELAY_CORNER_MANAGER* dspf = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
    for (const TDB_TIMING_MODEL& model : corner_mgr.get_models()) {
        int voltage = 0;
        int temperature = 0;
        DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(model.get_corner(), voltage, temperature);
        const int grade_revision = DMGR_UTILITY::get_grade_revision_enum_for_model(model);
        const int speed_grade = model.get_speed_grade();
        // Consumers address corners by position, so the model about to be appended must have the
        // index equal to the current size. A model list in another order would pair delays with
        // the wrong corner.
        if (corners.size() != corner_mgr.get_model_index(model))
            l_clock_map_error("dspf_delay_corners.size() == rtm_corner_mgr->get_model_index(model)", __FILE__,
                              __LINE__);
        if (dspf == nullptr || !dspf->check_corner(speed_grade, voltage, temperature, grade_revision)) {
            RTM_DBG::msg("WARNING: No DSPF data for model %s", model.get_debug_string().c_str());
            // All or nothing: corners gathered for earlier models are dropped, since a shorter
            // list would no longer line up with the delay corners. Callers must test for the empty
            // result before asking for delays, because the connection lookup requires matching
            // sizes.
            corners.clear();
            return corners;
        }
        corners.push_back(dspf->get_corner(speed_grade, voltage, temperature, grade_revision));
    }
    return corners;
}

// Leaves ps unchanged on failure. For example 2.5 gives 3 and -2.5 gives -3, while 2147483648 is
// refused.
bool l_round_dspf_ps(float value, int& ps)
{
    if (!std::isfinite(value)) return false;
    // Widened to double because a float cannot hold 2147483647 exactly; the limits below are then
    // compared without rounding.
    const double rounded = std::round(static_cast<double>(value));
    // Both ends of the 32-bit range are the delay markers.
    if (!(rounded > -2147483647.0 && rounded < 2147483647.0)) return false;
    // The conversion must follow the range test, as converting an out-of-range floating value to
    // int is undefined.
    ps = static_cast<int>(rounded);
    return true;
}

// One unusable value in one corner discards the whole connection: the corners already filled are
// dropped and zero delays returned. Callers have to look at found, since zeros alone do not tell a
// failure from a real zero delay.
MC_MICRO_DELAYS l_get_dspf_connection_delay(unsigned int from_gid, unsigned int to_gid, const DSPF_CORNERS& corners,
                                            bool is_dspf_base_device, const DYGR_DIE_INFO* die, bool& found)
{
    found = false;
    if (MC_MICRO_DELAYS::get_num_corners() != corners.size())
        l_clock_map_error("MC_MICRO_DELAYS::get_num_corners() == dspf_corners.size()", __FILE__, __LINE__);
    MC_MICRO_DELAYS delays(0);
    const bool verbose = l_extra_verbose();
    for (unsigned long i = 0; i < corners.size(); ++i) {
        const DSPF_DELAY d =
            corners[i]->get_routing_delay_by_gid(from_gid, to_gid, is_dspf_base_device, DSPF_DATA_MODE_ROUTING);
        const float values[4] = {d.get_min_rise(), d.get_min_fall(), d.get_max_rise(), d.get_max_fall()};
        int ps[4] = {0, 0, 0, 0};
        bool valid = true;
        for (int k = 0; k < 4 && valid; ++k) {
            // The markers are compared before rounding, so that one with an ordinary finite value
            // is not taken for a delay.
            valid =
                values[k] != DSPF_ILLEGAL_DELAY && values[k] != DSPF_INVALID_DELAY && l_round_dspf_ps(values[k], ps[k]);
        }
        if (!valid) {
            // Bad data raises the assertion just for the base device; otherwise the caller learns
            // of it through found alone.
            if (is_dspf_base_device) {
                RTM_DEV_ASSERT(false, "Illegal/Invalid dspf delays for %s -> %s: %f %f %f %f",
                               l_get_gid_string(from_gid, die).c_str(), l_get_gid_string(to_gid, die).c_str(),
                               static_cast<double>(values[0]), static_cast<double>(values[1]),
                               static_cast<double>(values[2]), static_cast<double>(values[3]));
            }
            return MC_MICRO_DELAYS(0);
        }
        // Same order as the values array: min rise, min fall, max rise, max fall.
        delays[i] = MICRO_DELAYS{ps[0], ps[1], ps[2], ps[3]};
        if (verbose) RTM_DBG::msg("    [%lu]: %4d %4d %4d %4d", i, ps[0], ps[1], ps[2], ps[3]);
    }
    found = true;
    return delays;
}

// Climbs the hop parents with "below" trailing one hop behind. For leaf L with parent M and
// tap-off T above it, below is L, then M, and the walk stops at T with the connection T -> M. A
// leaf id of -1 skips the loop and takes the not-found path.
MC_MICRO_DELAYS l_get_clock_leaf_re_hop_id_last_hop_clock_delay(int leaf_re_hop_id,
                                                                const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                                const DYGR_DIE_INFO* die, const DSPF_CORNERS& corners,
                                                                bool is_dspf_base_device, bool& found)
{
    found = false;
    // A deleted hop counts as having no gid, so it cannot match the tap-off kind and the climb
    // goes on to its parent.
    auto hop_gid = [&](int hop) {
        return re_hop_mgr->is_deleted(hop) ? DEV_ILLEGAL_GLOBAL_ID : re_hop_mgr->get_gid(hop);
    };
    unsigned int tapoff = DEV_ILLEGAL_GLOBAL_ID;
    unsigned int below = leaf_re_hop_id == -1 ? DEV_ILLEGAL_GLOBAL_ID : hop_gid(leaf_re_hop_id);
    for (int hop = leaf_re_hop_id; hop != -1; hop = re_hop_mgr->get_parent(hop)) {
        const unsigned int gid = hop_gid(hop);
        if (l_get_dev_element_enum(gid, die) == l_rowclk_tapoff_kind) {
            tapoff = gid;
            break;
        }
        below = gid;
    }
    if (tapoff == DEV_ILLEGAL_GLOBAL_ID) {
        RTM_DEV_ASSERT(false, "Didn't find ROWCLK_TAPOFF for %s",
                       l_get_re_hop_id_string(leaf_re_hop_id, re_hop_mgr, die).c_str());
        return MC_MICRO_DELAYS(0);
    }
    return l_get_dspf_connection_delay(tapoff, below, corners, is_dspf_base_device, die, found);
}

// The start gid itself is not tested, just the fan-ins of popped gids. from and to are written
// when a tap-off is found and keep their values otherwise.
bool l_find_tapoff_above(unsigned int clk_mux_gid, const DYGR_DIE_INFO* die, unsigned int& from, unsigned int& to)
{
    const bool verbose = l_extra_verbose();
    const DYGR_ROUTE_INFO* route_info = die == nullptr ? nullptr : die->get_route_info();
    if (route_info == nullptr) return false;
    std::vector<unsigned int> stack{clk_mux_gid};
    // Each gid is explored once: a cycle would not end, and reconvergent
    // fan-in would repeat whole cones. A gid's first exploration covers its
    // whole cone before anything older on the stack, so the guard does not
    // change which tap-off is found.
    // The walks are short (a few clock-tree stages): the gids are kept in a
    // list, and in a hash set only once the list grows long.
    std::vector<unsigned int> popped;
    std::unordered_set<unsigned int> popped_many;
    auto first_pop = [&](unsigned int g) {
        // An empty set means the list is still in use. The 65th distinct gid moves the 64 listed
        // ones into the set, and from then on the list is no longer read.
        if (popped_many.empty()) {
            if (std::find(popped.begin(), popped.end(), g) != popped.end()) return false;
            if (popped.size() < 64) {
                popped.push_back(g);
                return true;
            }
            popped_many.insert(popped.begin(), popped.end());
        }
        return popped_many.insert(g).second;
    };
    while (!stack.empty()) {
        const unsigned int g = stack.back();
        stack.pop_back();
        if (!first_pop(g)) continue;
        if (verbose) RTM_DBG::msg("    Checking %s", l_get_gid_string(g, die).c_str());
        // A tap-off ends the search as soon as it is seen among the fan-ins, ahead of deeper gids
        // already stacked. With none, the last fan-in pushed is explored first.
        for (auto it = route_info->begin_fanin_gids(g); it != route_info->end_fanin_gids(g); ++it) {
            const unsigned int f = static_cast<unsigned int>(*it) | l_routing_bit;
            const int kind = l_get_dev_element_enum(f, die);
            if (kind == l_rowclk_tapoff_kind) {
                from = f;
                to = g;
                if (verbose) {
                    RTM_DBG::msg("        Getting delays for %s [%u] -> %s [%u]", l_get_gid_string(f, die).c_str(), f,
                                 l_get_gid_string(g, die).c_str(), g);
                }
                return true;
            }
            if (kind != l_wire_kind) stack.push_back(f);
        }
    }
    return false;
}

MC_MICRO_DELAYS l_get_gid_last_hop_clock_delay(unsigned int gid, const DRIX::UTIL& drix_util, const DYGR_DIE_INFO* die,
                                               const DSPF_CORNERS& corners, bool is_dspf_base_device, bool& found)
{
    found = false;
    if (l_extra_verbose()) RTM_DBG::msg("Get clock delay for %s", l_get_gid_string(gid, die).c_str());
    // The first of the location's clock muxes.
    const unsigned int mux = drix_util.get_drix_clk_mux(gid);
    // A location without a clock mux is a quiet "not found", unlike a mux with no tap-off above
    // it, which raises the assertion below.
    if (mux == DEV_ILLEGAL_GLOBAL_ID) return MC_MICRO_DELAYS(0);
    unsigned int from = DEV_ILLEGAL_GLOBAL_ID;
    unsigned int to = DEV_ILLEGAL_GLOBAL_ID;
    if (!l_find_tapoff_above(mux, die, from, to)) {
        RTM_DEV_ASSERT(false, "Didn't find ROWCLK_TAPOFF for %s", l_get_gid_string(gid, die).c_str());
        return MC_MICRO_DELAYS(0);
    }
    return l_get_dspf_connection_delay(from, to, corners, is_dspf_base_device, die, found);
}

}  // namespace RTM_CLOCK_MAP_WALKS
