/*
 * Builds and fills the tables that lead from a place on the chip or a point in a clock tree to a
 * nearby clock leaf hop and its last-hop delay. The owner, RTM_NEAREST_CLOCK_MAP, holds one
 * RTM_LOCATION_MAP_T10 per clock output, and these share its placement-to-tapoff table by
 * reference. initialize_maps_t10 drives the build: a node pass climbs from register leaves towards
 * the root, an atom pass adds delays, and a root pass then descends to give unmapped hops a leaf.
 * That order matters, because the descent only spreads leaves that the climbs recorded, and the
 * hop-to-leaf table is dropped after it. Delays live in one shared store, and the delay maps hold
 * ids into it.
 */
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_clock_map_walks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/clk/clk.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_race_check.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"

using CFG = RTM_CFG;
using namespace RTM_CLOCK_MAP_WALKS;

namespace {
// Input port type of a register's clock input.
constexpr int l_clk_port_type = 7;
// The logic-block register-slot type whose z the free flip-flop after a LUT
// uses.
constexpr int l_carry_chain_lab_drix_type = 2;

// Fetches the current device anew on each call and asserts that there is one, so callers can use
// the pointer without a check of their own.
const DEV_DEVICE* l_device()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    return device;
}

// The setting is read on the first call and kept in a static, so a later change to the
// configuration has no effect on this process.
bool l_no_default_on()
{
    static const bool s_on = cfg_is_on("rtm_clock_map_no_default", true);
    return s_on;
}

// Read once and kept, like the setting above. It governs both places that complete row clock
// vectors: the root pass and the final sweep over the maps.
bool l_fill_in_vec_on()
{
    static const bool s_on = cfg_is_on("rtm_clock_map_fill_in_vec", true);
    return s_on;
}

// Connect states of clock inputs that are not global clocks.
bool l_is_local_connect_state(int state)
{
    // Only the low five bits take part in the comparison, so higher bits in the value do not
    // matter: 0x21 becomes 1 and counts as local, while 0x22 becomes 2 and does not.
    state &= 0x1F;
    return state == 0 || state == 1 || state == 3 || state == 4;
}

// A deleted hop yields the illegal id instead of being asked for its gid. The callers differ in
// what they make of it: the leaf climb looks up its kind and goes on, while the search for a
// tapoff stops there.
unsigned int l_hop_gid(const TDB_RE_HOP_MANAGER* re_hop_mgr, int re_hop_id)
{
    return re_hop_mgr->is_deleted(re_hop_id) ? DEV_ILLEGAL_GLOBAL_ID : re_hop_mgr->get_gid(re_hop_id);
}

// Relies on the slot type having exactly one z coordinate on this device. None or several is
// reported as an error, since a single z is what the place-element lookup of the atom pass needs.
int l_lab_drix_z(const DRIX::UTIL& drix_util)
{
    const std::vector<int> z_vec = drix_util.get_lab_drix_z_coords({l_carry_chain_lab_drix_type});
    if (z_vec.size() != 1) l_clock_map_error("z_vec.size() == 1", __FILE__, __LINE__);
    return z_vec.front();
}

// A null node gives an empty string, so the result can go straight into a message.
std::string l_node_name(const TDB_NODE* node, const TDB_NETLIST* netlist)
{
    std::string name;
    if (node != nullptr) node->get_string_name(netlist, name);
    return name;
}

std::string l_oterm_path(const CDB_ATOM_OTERM* oterm)
{
    return oterm == nullptr ? std::string("<none>") : oterm->get_string_hpath();
}

// Every empty offset takes the leaf of the nearest filled offset; at equal
// distance the higher offset's leaf wins (its frontier runs first).
void l_complete_rowclk_vec(std::vector<int>& vec)
{
    // Breadth-first fill from all filled offsets at once, one step of distance per round. With A
    // at offset 0 and B at 4, the frontier starts as 4, 0; round one sets 3 to B and 1 to A, and
    // round two reaches 2 from 3 first, giving A A B B B. A vector with no filled offset starts
    // with an empty frontier and stays unchanged.
    std::vector<int> frontier;
    for (int i = static_cast<int>(vec.size()) - 1; i >= 0; --i)
        if (vec[static_cast<size_t>(i)] != KGL::INVALID_ID) frontier.push_back(i);
    // New offsets go into a separate list, so that a leaf spreads by one step per round. Appending
    // to the list being walked would also invalidate its iterators.
    std::vector<int> next;
    while (!frontier.empty()) {
        next.clear();
        for (int i : frontier) {
            for (int j : {i + 1, i - 1}) {
                // Offsets outside the vector are passed over, and so are filled ones. The latter
                // keeps original entries intact and ends the loop, because an offset can join the
                // frontier only once.
                if (j < 0 || j >= static_cast<int>(vec.size()) || vec[static_cast<size_t>(j)] != KGL::INVALID_ID)
                    continue;
                vec[static_cast<size_t>(j)] = vec[static_cast<size_t>(i)];
                next.push_back(j);
            }
        }
        frontier.swap(next);
    }
}
}  // namespace

// Returned by get_spine_tap_mux for a tap that has no usable block or direction. Callers compare
// against it and keep it out of the spine map.
const RTM_LOCATION_MAP_T10::SPINE_TAP_MUX RTM_LOCATION_MAP_T10::INVALID_SPINE_TAP_MUX{-1, l_no_node_direction};

// Mixes atom id, port type and index, with unsigned wraparound on large ids. Id 10, port type 2
// and index 1 give 310 + 14 + 1 = 325. Different outputs can share a value, for instance port type
// 0 with index 7 and port type 1 with index 0 on one atom, so the hash does not stand for
// equality. A null key hashes to 0.
unsigned int RTM_CLOCK_OTERM_KTL_OPS::hash(const CDB_ATOM_OTERM* const& key) noexcept
{
    if (key == nullptr) return 0;
    const CDB_ATOM_NODE* atom = key->get_my_node();
    const unsigned int id = atom == nullptr ? 0u : static_cast<unsigned int>(atom->get_id());
    return id * 31u + static_cast<unsigned int>(key->get_port_type()) * 7u +
           static_cast<unsigned int>(key->get_index());
}

// ---------------------------------------------------------------------------
// One family map
// ---------------------------------------------------------------------------

RTM_LOCATION_MAP_T10::RTM_LOCATION_MAP_T10(const CDB_ATOM_OTERM* clock_oterm,
                                           const X_Y_TO_TAPOFF_MAP& x_y_to_rowclk_tapoff_map)
    : m_clock_oterm(clock_oterm),
      m_x_y_to_rowclk_tapoff_map(x_y_to_rowclk_tapoff_map),
      m_die_info(l_get_die_info()),
      m_block_db(CLK::obtain_block_db(l_device(), false)),
      m_drix_util(l_device())
{
    RTM_ASSERT(m_block_db != nullptr);
    // The slot z is looked up only when the free flip-flop option is on, so m_lab_drix_z has no
    // value from here otherwise.
    if (CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value()) m_lab_drix_z = l_lab_drix_z(m_drix_util);
}

void RTM_LOCATION_MAP_T10::fill_in_map_for_node(const TDB_NODE* tdb_node, const TDB_NODE* clk_node,
                                                const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* clk_oterm,
                                                int leaf_re_hop_id, const TDB_NETLIST* tdb_netlist,
                                                const TDB_RE_HOP_MANAGER* re_hop_mgr)
{
    // Called ahead of changes to the maps, here and in the other fill and clear methods.
    // keep_walks follows at the very end of the build for the same reason.
    forget_walks();
    (void)tdb_node;
    (void)atom;
    // The input fed by the leaf hop ties the hop tree to the timing graph. The checks below expect
    // the leaf to have a parent, its input to be the one on clk_node, and that input's source to
    // be clk_oterm.
    const CDB_ATOM_ITERM* clk_iterm = re_hop_mgr->get_sink_iterm_for_leaf_hop(leaf_re_hop_id);
    RTM_DEV_ASSERT(re_hop_mgr->get_parent(leaf_re_hop_id) != KGL::INVALID_ID && clk_iterm != nullptr, "clk_iterm");
    if (clk_iterm != nullptr) {
        RTM_DEV_ASSERT(clk_iterm->get_source(1) == clk_oterm, "clk_iterm->get_source() == clk_oterm");
        RTM_DEV_ASSERT(clk_node->get_iterm() && clk_node->get_iterm() == clk_iterm,
                       "clk_node->get_iterm() && clk_node->get_iterm() == clk_iterm");
    }
    // Climbs the whole tree once more to confirm that the leaf hangs under the root hop of
    // clk_oterm. This costs a full walk per call, hence the switch.
    if (CFG::RTM_SANITY_CHECKS.m_value) {
        int root_re_hop_id = leaf_re_hop_id;
        while (re_hop_mgr->get_parent(root_re_hop_id) != KGL::INVALID_ID)
            root_re_hop_id = re_hop_mgr->get_parent(root_re_hop_id);
        const int oterm_re_hop_id = re_hop_mgr->get_root_hop_for_oterm(clk_oterm);
        RTM_DEV_ASSERT(root_re_hop_id == oterm_re_hop_id, "root_re_hop_id == oterm_re_hop_id");
        RTM_DEV_ASSERT(re_hop_mgr->get_oterm_for_re_hop(root_re_hop_id) == clk_oterm,
                       "re_hop_mgr->get_oterm_for_re_hop(root_re_hop_id) == clk_oterm");
    }
    (void)tdb_netlist;
    if (l_extra_verbose()) {
        RTM_DBG::msg("Filling in map for %s clock %s",
                     l_get_re_hop_id_string(leaf_re_hop_id, re_hop_mgr, m_die_info).c_str(),
                     l_oterm_path(clk_oterm).c_str());
    }
    fill_in_maps_from_leaves(leaf_re_hop_id, re_hop_mgr);
}

// Records the leaf for a hop unless it has one, so the first leaf wins. False tells the climbing
// caller to stop: an earlier climb came through this hop and has already gone on from there.
bool RTM_LOCATION_MAP_T10::l_map_hop(int re_hop_id, int leaf_re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr)
{
    if (m_re_hop_to_leaf_map.exists(re_hop_id)) return false;
    m_re_hop_to_leaf_map.insert(re_hop_id, leaf_re_hop_id);
    if (l_extra_verbose()) {
        RTM_DBG::msg("Add mapping of re_hop %s to leaf re_hop_id %s",
                     l_get_re_hop_id_string(re_hop_id, re_hop_mgr, m_die_info).c_str(),
                     l_get_re_hop_id_string(leaf_re_hop_id, re_hop_mgr, m_die_info).c_str());
    }
    return true;
}

// Climbs from one leaf to the root and records it in three tables: by offset in the row clock
// vector of a block, by block and direction for the first usable spine tap, and by hop from that
// tap upwards. Existing entries are kept, and meeting one ends the climb, so the result depends on
// the order in which leaves arrive.
void RTM_LOCATION_MAP_T10::fill_in_maps_from_leaves(int leaf_re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr)
{
    forget_walks();
    const bool verbose = l_extra_verbose();
    // With defaults allowed, the first valid leaf to arrive becomes the default and later ones
    // leave it alone. An invalid leaf changes nothing, because the field already holds that value.
    if (!l_no_default_on() && m_default_clock_re_hop_id == KGL::INVALID_ID) {
        m_default_clock_re_hop_id = leaf_re_hop_id;
        if (verbose) {
            RTM_DBG::msg("set default clock_re to %s",
                         l_get_re_hop_id_string(leaf_re_hop_id, re_hop_mgr, m_die_info).c_str());
        }
    }
    if (leaf_re_hop_id == KGL::INVALID_ID) return;
    const std::string leaf_name = verbose ? l_get_re_hop_id_string(leaf_re_hop_id, re_hop_mgr, m_die_info) : "";
    // Turns true at the first spine tap with a valid key. Hops below it are left out of the hop
    // map here; the root pass may give them a leaf on its way down.
    bool above_spine = false;
    for (int hop = leaf_re_hop_id; hop != KGL::INVALID_ID; hop = re_hop_mgr->get_parent(hop)) {
        const unsigned int gid = l_hop_gid(re_hop_mgr, hop);
        const int kind = l_get_dev_element_enum(gid, m_die_info);
        if (kind == l_rowclk_tapoff_kind) {
            const int block = l_get_block_id_from_rowclk_tapoff(gid, *m_block_db, m_die_info);
            std::vector<int>& vec = m_rowclk_vec_map[block];
            const unsigned int sclk = l_get_sclk_from_rowclk_tapoff(gid, m_die_info, *m_block_db);
            // The vector index is the horizontal distance between the tapoff and its sclk, without
            // regard to side. A tapoff at x 57 with its sclk at x 50 gets offset 7, and the vector
            // then needs at least 8 elements.
            const int offset = std::abs(l_get_gid_x_y(gid, m_die_info).first - l_get_gid_x_y(sclk, m_die_info).first);
            const std::string tapoff_name = verbose ? l_get_gid_string(gid, m_die_info) : "";
            if (vec.size() < static_cast<size_t>(offset) + 1) {
                if (verbose) {
                    RTM_DBG::msg("new map %s / %s resized from %lu to %d", l_oterm_path(m_clock_oterm).c_str(),
                                 tapoff_name.c_str(), static_cast<unsigned long>(vec.size()), offset + 1);
                }
                // The vector only grows. Entries already there keep their leaf, and the new ones
                // are marked empty until a leaf or l_complete_rowclk_vec fills them.
                vec.resize(static_cast<size_t>(offset) + 1, KGL::INVALID_ID);
            }
            // The first leaf to fill an offset keeps it. The whole climb ends here, not just this
            // step, so the spine tap and the hops above are not touched for this leaf.
            if (vec[static_cast<size_t>(offset)] != KGL::INVALID_ID) {
                if (verbose) {
                    RTM_DBG::msg("%s / %s offset %d already filled in", l_oterm_path(m_clock_oterm).c_str(),
                                 tapoff_name.c_str(), offset);
                }
                return;
            }
            vec[static_cast<size_t>(offset)] = leaf_re_hop_id;
            if (verbose) {
                RTM_DBG::msg("new entry %s / %s added for offset %d => %s", l_oterm_path(m_clock_oterm).c_str(),
                             tapoff_name.c_str(), offset, leaf_name.c_str());
            }
            // Below the spine tap a tapoff goes into the vector only. One met above it is entered
            // in the hop map as well, like any other hop there.
            if (above_spine && !l_map_hop(hop, leaf_re_hop_id, re_hop_mgr)) return;
            continue;
        }
        if (kind == l_spine_tap_kind && !above_spine) {
            const SPINE_TAP_MUX key = get_spine_tap_mux(gid, *m_block_db);
            // A tap without a usable key does not count as the spine tap, so the climb goes on and
            // a tap further up can still take that role.
            if (key == INVALID_SPINE_TAP_MUX) continue;
            // Another leaf already stands for this block and direction, so this one adds nothing
            // above the tap.
            if (m_spine_map.exists(key)) return;
            m_spine_map.insert(key, leaf_re_hop_id);
            if (verbose) {
                RTM_DBG::msg("new spine_tap entry - map %s to %s", l_get_gid_string(gid, m_die_info).c_str(),
                             leaf_name.c_str());
            }
            if (!l_map_hop(hop, leaf_re_hop_id, re_hop_mgr)) return;
            above_spine = true;
            continue;
        }
        // From the spine tap to the root each hop gets this leaf, until the climb joins the path
        // of an earlier one. Leaves that share a trunk therefore walk it only once.
        if (above_spine && !l_map_hop(hop, leaf_re_hop_id, re_hop_mgr)) return;
    }
}

// Descends the tree, parent before children, and hands a leaf down to hops that the climbs did not
// map. If the root holds leaf 12, child A holds 30 and child B holds none, B and its unmapped
// descendants get 12, while those under A get 30. Recursion is as deep as the tree.
void RTM_LOCATION_MAP_T10::fill_in_re_hop_map_from_root(int re_hop_id, int leaf_re_hop_id,
                                                        const TDB_NETLIST* tdb_netlist,
                                                        const TDB_RE_HOP_MANAGER* re_hop_mgr)
{
    if (re_hop_id == KGL::INVALID_ID) return;
    const unsigned int gid = l_hop_gid(re_hop_mgr, re_hop_id);
    const int kind = l_get_dev_element_enum(gid, m_die_info);
    // A tapoff ends the descent. Its block's vector is completed if that option is on, and neither
    // the tapoff nor the hops below it enter the hop map here.
    if (kind == l_rowclk_tapoff_kind) {
        if (l_fill_in_vec_on()) fill_in_rowclk_vec(gid);
        return;
    }
    const auto it = m_re_hop_to_leaf_map.find(re_hop_id);
    if (it != m_re_hop_to_leaf_map.end()) {
        // The hop's own leaf replaces the one handed down, and from here on it is what the
        // children inherit.
        leaf_re_hop_id = it->second;
    } else {
        // With no leaf of its own and none inherited, the hop has nothing to pass on, and its
        // subtree is not visited. As the build starts at the root with an invalid leaf, a root
        // that no climb reached ends the descent at once.
        if (leaf_re_hop_id == KGL::INVALID_ID) return;
        m_re_hop_to_leaf_map.insert(re_hop_id, leaf_re_hop_id);
    }
    if (kind == l_spine_tap_kind) {
        const SPINE_TAP_MUX key = get_spine_tap_mux(gid, *m_block_db);
        // Gives a leaf to spine taps that no climb registered. An entry made from below stays as
        // it is.
        if (key != INVALID_SPINE_TAP_MUX && !m_spine_map.exists(key)) {
            m_spine_map.insert(key, leaf_re_hop_id);
            if (l_extra_verbose()) {
                RTM_DBG::msg("2- new spine_tap entry - map %s to %s", l_get_gid_string(gid, m_die_info).c_str(),
                             l_get_re_hop_id_string(leaf_re_hop_id, re_hop_mgr, m_die_info).c_str());
            }
        }
    }
    for (int child = re_hop_mgr->get_first_child(re_hop_id); child != KGL::INVALID_ID;
         child = re_hop_mgr->get_next_sibling(child))
        fill_in_re_hop_map_from_root(child, leaf_re_hop_id, tdb_netlist, re_hop_mgr);
}

// Completes the vector of the block that this tapoff belongs to. A block that no climb reached has
// no vector and is left without one. Several tapoffs of a block may lead here; once the vector is
// full, a further call changes no entry.
void RTM_LOCATION_MAP_T10::fill_in_rowclk_vec(unsigned int rowclk_tapoff_gid)
{
    forget_walks();
    const int block = l_get_block_id_from_rowclk_tapoff(rowclk_tapoff_gid, *m_block_db, m_die_info);
    const auto itr = m_rowclk_vec_map.find(block);
    if (itr == m_rowclk_vec_map.end()) return;
    if (itr->second.empty()) l_clock_map_error("!itr->second.empty()", __FILE__, __LINE__);
    // A vector of size 1 has only offset 0, which the climb filled right after creating it, so
    // there is nothing to spread.
    if (itr->second.size() == 1) return;
    l_complete_rowclk_vec(itr->second);
}

// Completes the vectors of all blocks, whether or not the root pass came by their tapoffs. Those
// already full are walked once without change.
void RTM_LOCATION_MAP_T10::fill_in_all_rowclk_vecs()
{
    forget_walks();
    for (auto& entry : m_rowclk_vec_map) {
        if (entry.second.empty()) l_clock_map_error("!itr->second.empty()", __FILE__, __LINE__);
        l_complete_rowclk_vec(entry.second);
    }
}

// Finds the last spine tap in the first unbroken run of them above the leaf and stores its gid.
// With hops leaf, tapoff, tap 1, tap 2, other, the result is tap 2. The answer is kept per leaf,
// so later registers on the same leaf return early. Without the cross-sector option the map stays
// untouched.
void RTM_LOCATION_MAP_T10::fill_in_leaf_clock_to_sector_map(int leaf_re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr)
{
    if (!CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK.m_value) return;
    if (m_leaf_clock_to_sector_map.exists(leaf_re_hop_id)) return;
    unsigned int sector = DEV_ILLEGAL_GLOBAL_ID;
    bool in_run = false;
    for (int hop = leaf_re_hop_id; hop != KGL::INVALID_ID; hop = re_hop_mgr->get_parent(hop)) {
        const unsigned int gid = l_hop_gid(re_hop_mgr, hop);
        const int kind = l_get_dev_element_enum(gid, m_die_info);
        // A wire ends the search even if no tap has been seen yet. The illegal id is then what
        // gets stored.
        if (kind == l_wire_kind) break;
        if (kind == l_spine_tap_kind) {
            in_run = true;
            // Overwritten at each tap of the run, so the tap nearest the root remains when the run
            // ends.
            sector = gid;
        } else if (in_run) {
            break;
        }
    }
    // Stored even when no tap was found, so the leaf counts as done and is not climbed again.
    m_leaf_clock_to_sector_map[leaf_re_hop_id] = sector;
}

// The hop-to-leaf table serves the climbs and the descent from the root. It must outlive both, so
// this may run only after the root pass; the row clock and spine maps stay.
void RTM_LOCATION_MAP_T10::post_init_cleanup() { m_re_hop_to_leaf_map.clear(); }

// Drops the row clock vectors, the spine entries and the hop map. The leaf-to-sector map is not
// among them and keeps its contents.
void RTM_LOCATION_MAP_T10::pre_cache_leaf_clock_re_hop_id_from_slot_finalize()
{
    forget_walks();
    m_rowclk_vec_map.clear(false, false);
    m_spine_map.clear(false, false);
    m_re_hop_to_leaf_map.clear(false, false);
}

// The key is block plus direction, not the tap itself, so taps that agree in both share one spine
// map entry. The node is checked first because block and direction are looked up through it.
RTM_LOCATION_MAP_T10::SPINE_TAP_MUX RTM_LOCATION_MAP_T10::get_spine_tap_mux(unsigned int spine_tap_gid,
                                                                            const CLK::BLOCK_DB& block_db)
{
    const int node = block_db.get_node_id(spine_tap_gid);
    if (node == -1) return INVALID_SPINE_TAP_MUX;
    const int block = block_db.get_block_id(node);
    const int direction = static_cast<int>(block_db.get_node_direction(node));
    if (block == -1 || direction == l_no_node_direction) return INVALID_SPINE_TAP_MUX;
    return SPINE_TAP_MUX(block, direction);
}

// ---------------------------------------------------------------------------
// The owner's family operations
// ---------------------------------------------------------------------------

RTM_LOCATION_MAP_T10* RTM_NEAREST_CLOCK_MAP::find_t10_clock_map(const CDB_ATOM_OTERM* clock_oterm) const
{
    const auto it = m_t10_clock_map.find(clock_oterm);
    return it == m_t10_clock_map.end() ? nullptr : it->second.get();
}

// Records which row clock tapoff serves the place of a register, keyed by the x and y of its atom.
// The first register at a place sets the entry, and later ones are only checked against it.
void RTM_NEAREST_CLOCK_MAP::fill_in_x_y_to_rowclk_tapoff_map(const TDB_NODE* tdb_node, const TDB_NODE* clk_node,
                                                             const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* clk_oterm,
                                                             int leaf_re_hop_id, const TDB_NETLIST* tdb_netlist,
                                                             const TDB_RE_HOP_MANAGER* re_hop_mgr)
{
    (void)clk_node;
    (void)clk_oterm;
    if (!tdb_node->is_reg()) l_clock_map_error("tdb_node->is_reg()", __FILE__, __LINE__);
    const RTM_NETLIST* rtm_netlist = m_flow_state == nullptr ? nullptr : m_flow_state->rtm_netlist();
    // The register must also be known to the RTM netlist. The check is left out when there is no
    // such netlist, as in a build that runs on the timing netlist alone.
    if (rtm_netlist != nullptr && rtm_netlist->rtm_node_from_tdb_node(tdb_node) == nullptr) {
        l_clock_map_error("m_flow_state->rnl_netlist()->get_non_re_node<const RTM_NODE*>(tdb_node) != nullptr",
                          __FILE__, __LINE__);
    }
    const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
    if (gid == DEV_ILLEGAL_GLOBAL_ID) l_clock_map_error("gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);
    // Refused before the coordinates are taken, as the table is keyed by the place of a register
    // atom, not by a routing element.
    if (dygr_is_router_id(static_cast<int>(gid))) l_clock_map_error("!dygr_is_router_id(gid)", __FILE__, __LINE__);
    const std::pair<int, int> xy = l_get_gid_x_y(gid, m_die_info);

    unsigned int tapoff_gid = DEV_ILLEGAL_GLOBAL_ID;
    // Takes the first tapoff on the way up. A deleted hop, seen here as the illegal id, ends the
    // search, and ending without a tapoff is reported as an error below.
    for (int hop = leaf_re_hop_id; hop != KGL::INVALID_ID; hop = re_hop_mgr->get_parent(hop)) {
        const unsigned int hop_gid = l_hop_gid(re_hop_mgr, hop);
        if (hop_gid == DEV_ILLEGAL_GLOBAL_ID) break;
        if (l_get_dev_element_enum(hop_gid, m_die_info) == l_rowclk_tapoff_kind) {
            tapoff_gid = hop_gid;
            break;
        }
    }
    if (tapoff_gid == DEV_ILLEGAL_GLOBAL_ID)
        l_clock_map_error("tapoff_gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);

    const auto it = m_x_y_to_rowclk_tapoff_map.find(xy);
    if (it == m_x_y_to_rowclk_tapoff_map.end()) {
        m_x_y_to_rowclk_tapoff_map.insert(xy, tapoff_gid);
        if (l_extra_verbose()) {
            RTM_DBG::msg("Adding mapping from %d/%d to %s for %s", xy.first, xy.second,
                         l_get_gid_string(tapoff_gid, m_die_info).c_str(), l_node_name(tdb_node, tdb_netlist).c_str());
        }
        return;
    }
    // Compares the coordinates of the two tapoffs, not their gids, so registers at one place may
    // use different tapoffs as long as these sit at the same x and y.
    const std::pair<int, int> prev = l_get_gid_x_y(it->second, m_die_info);
    const std::pair<int, int> next = l_get_gid_x_y(tapoff_gid, m_die_info);
    RTM_DEV_ASSERT(prev == next, "x_y tapoff: (prev) %d/%d != %d/%d (new) for %s @%d/%d tapoff %s", prev.first,
                   prev.second, next.first, next.second, l_node_name(tdb_node, tdb_netlist).c_str(), xy.first,
                   xy.second, l_get_gid_string(tapoff_gid, m_die_info).c_str());
}

void RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot_finalize_t10()
{
    for (auto& entry : m_t10_clock_map) entry.second->pre_cache_leaf_clock_re_hop_id_from_slot_finalize();
}

// Does nothing when the T10 maps are not in use.
void RTM_NEAREST_CLOCK_MAP::pre_cache_leaf_clock_re_hop_id_from_slot_finalize()
{
    if (m_use_t10_clock_map) pre_cache_leaf_clock_re_hop_id_from_slot_finalize_t10();
}

// Returns the stored last-hop delay of a leaf by value. The flag tells a real result from the
// placeholder: with the option off or the leaf unknown, it stays false and the returned object is
// built with a count of 0. An unknown leaf is only logged.
MC_MICRO_DELAYS RTM_NEAREST_CLOCK_MAP::get_leaf_clock_re_delay_from_tdb_re_hop_id(int leaf_re_hop_id,
                                                                                  const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                                                  bool& found) const
{
    found = false;
    if (!CFG::RTM_ENABLE_CLOCK_MAP_DELAYS.m_value) return MC_MICRO_DELAYS(0);
    const auto it = m_tdb_re_hop_id_clock_leaf_re_delays.find(leaf_re_hop_id);
    if (it == m_tdb_re_hop_id_clock_leaf_re_delays.end()) {
        RTM_DBG::msg("Couldn't find delay for clock leaf %s",
                     l_get_re_hop_id_string(leaf_re_hop_id, re_hop_mgr, m_die_info).c_str());
        return MC_MICRO_DELAYS(0);
    }
    found = true;
    // The map holds an id, and the delays themselves come from the shared store.
    const MC_MICRO_DELAYS delays = m_clock_leaf_re_delays_vec.get(it->second);
    if (l_extra_verbose()) {
        RTM_DBG::msg("Clock delays for %s:", l_get_re_hop_id_string(leaf_re_hop_id, re_hop_mgr, m_die_info).c_str());
        for (unsigned long c = 0; c < delays.size(); ++c) {
            RTM_DBG::msg("    [%lu]: %4d %4d %4d %4d", c, delays[c].min_rise, delays[c].min_fall, delays[c].max_rise,
                         delays[c].max_fall);
        }
    }
    return delays;
}

// ---------------------------------------------------------------------------
// The family build
// ---------------------------------------------------------------------------

namespace {
// A delay id of its own for one map entry.
template <class MAP, class KEY>
void l_store_delay(MAP& map, const KEY& key, MC_MICRO_DELAYS_VEC_16& store, const MC_MICRO_DELAYS& delays)
{
    // A fresh id is taken on each call, even when equal delays are already stored, so entries
    // never share one. The callers check first that the key is absent; otherwise the new id would
    // have been allocated for an entry that exists.
    const MC_MICRO_DELAYS_VEC_16::DELAY_ID id = store.allocate();
    store.set(id, delays);
    map.insert(key, id);
}
}  // namespace

// Rebuilds all tables from scratch, so it can run again on a changed netlist. Three passes follow
// the reset: nodes, atoms, then roots. Where several sources compete for one place or hop, the
// earlier one keeps the entry, so the order of the passes decides the result.
void RTM_NEAREST_CLOCK_MAP::initialize_maps_t10()
{
    GEN_PROFILE_BINS::open_with_tag("initialize_maps_t10", "RTM", 0x7FFFFFFF);
    RTM_DBG::msg("Initializing T10 clock map");
    const bool verbose = l_extra_verbose();
    if (CFG::RTM_CLOCK_MAP_EXTRA_VERBOSE.m_value) dump_re_clock_trees();

    // Reset. The family maps go first: they refer to the placement map.
    m_t10_clock_map.clear(false, false);
    m_x_y_to_rowclk_tapoff_map.clear(false, false);
    m_tdb_re_hop_id_clock_leaf_re_delays.clear(false, false);
    m_gid_clock_leaf_re_delays_map.clear(false, false);
    m_x_y_clock_leaf_re_delays.clear(false, false);
    // Replaced together with the three delay maps cleared above. Their ids index this store, so a
    // map that kept its entries would point at unrelated delays.
    m_clock_leaf_re_delays_vec = MC_MICRO_DELAYS_VEC_16(MC_MICRO_DELAYS::s_num_corners);
    m_pre_cache_released = false;
    reset_clock_id_to_oterm_map();

    DSPF_CORNERS corners;
    if (CFG::RTM_ENABLE_CLOCK_MAP_DELAYS.m_value) {
        RTM_ASSERT(m_flow_state != nullptr && m_flow_state->corner_mgr() != nullptr);
        corners = l_get_dspf_delay_corners(*m_flow_state->corner_mgr());
    }
    // Corners are fetched only when delays are enabled, so this also clears the flag whenever that
    // option is off.
    if (corners.empty()) m_is_dspf_base_device = false;
    const bool delays_on = CFG::RTM_ENABLE_CLOCK_MAP_DELAYS.m_value && !corners.empty();

    const TDB_NETLIST* tdb_netlist = m_flow_state->tdb_netlist();
    RTM_ASSERT(tdb_netlist != nullptr);
    const TDB_RE_HOP_MANAGER* re_hop_mgr = &tdb_netlist->get_re_hop_manager();
    const RTM_NETLIST* rtm_netlist = m_flow_state->rtm_netlist();
    const STA_CLOCK_UTIL* clock_util = tdc_get_clock_util();

    // The last-hop delay of a register-slot location gid; `pre` is one
    // worked out already (empty when there is none), or null. A location
    // with a delay worked out passed the checks below there.
    auto store_found_gid_delay = [&](unsigned int gid, const MC_MICRO_DELAYS& delays) {
        // The node pass expects each register-slot location to turn up once, so a second delay for
        // the same gid is an error and not an update.
        if (m_gid_clock_leaf_re_delays_map.exists(gid))
            l_clock_map_error("!m_gid_clock_leaf_re_delays_map.exists(gid)", __FILE__, __LINE__);
        l_store_delay(m_gid_clock_leaf_re_delays_map, gid, m_clock_leaf_re_delays_vec, delays);
    };
    auto store_gid_delay = [&](unsigned int gid, const std::string& node_name,
                               const std::optional<MC_MICRO_DELAYS>* pre) {
        // There are three cases. A null pointer means that the work is still to be done here; a
        // pointer to an empty value means that it was done and there is no delay; a pointer to a
        // value is stored as it is.
        if (pre != nullptr) {
            if (pre->has_value()) store_found_gid_delay(gid, **pre);
            return;
        }
        if (!delays_on || gid == DEV_ILLEGAL_GLOBAL_ID || !m_drix_util->is_drix(gid)) return;
        if (m_drix_util->get_drix_clk_mux(gid) == DEV_ILLEGAL_GLOBAL_ID)
            l_clock_map_error("!m_drix_util.get_drix_clk_muxes(gid).empty()", __FILE__, __LINE__);
        if (verbose)
            RTM_DBG::msg("Getting gid delays for %s / %s", node_name.c_str(),
                         l_get_gid_string(gid, m_die_info).c_str());
        bool found = false;
        const MC_MICRO_DELAYS delays =
            l_get_gid_last_hop_clock_delay(gid, *m_drix_util, m_die_info, corners, m_is_dspf_base_device, found);
        if (found) store_found_gid_delay(gid, delays);
    };
    // The last-hop delay of a clock leaf, and a copy for the atom's placement.
    auto store_leaf_delay = [&](int leaf, const CDB_ATOM_NODE* atom, const char* what, const std::string& name) {
        if (verbose) {
            RTM_DBG::msg("Getting re_hop delays for %s %s / %s", what,
                         l_get_re_hop_id_string(leaf, re_hop_mgr, m_die_info).c_str(), name.c_str());
        }
        bool found = false;
        const MC_MICRO_DELAYS delays = l_get_clock_leaf_re_hop_id_last_hop_clock_delay(
            leaf, re_hop_mgr, m_die_info, corners, m_is_dspf_base_device, found);
        // Nothing is recorded for a leaf without a delay, so the next register on that leaf tries
        // again.
        if (!found) return;
        l_store_delay(m_tdb_re_hop_id_clock_leaf_re_delays, leaf, m_clock_leaf_re_delays_vec, delays);
        const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
        if (gid == DEV_ILLEGAL_GLOBAL_ID) l_clock_map_error("gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);
        // The delay of the leaf is already stored at this point. Only the copy for the atom's
        // place is skipped when its location is a router id.
        if (dygr_is_router_id(static_cast<int>(gid))) return;
        const std::pair<int, int> xy = l_get_gid_x_y(gid, m_die_info);
        // The first leaf delay at a place stays, even if other registers there use another leaf.
        if (m_x_y_clock_leaf_re_delays.exists(xy)) return;
        l_store_delay(m_x_y_clock_leaf_re_delays, xy, m_clock_leaf_re_delays_vec, delays);
        if (verbose) {
            RTM_DBG::msg("Setting x/y delays for %s %s / %s [%d,%d]", what,
                         l_get_re_hop_id_string(leaf, re_hop_mgr, m_die_info).c_str(), name.c_str(), xy.first,
                         xy.second);
        }
    };

    // Node pass, in node id order. A location's last-hop delay depends on
    // its gid alone: without the per-gid debug lines it is worked out for a
    // block of nodes on several threads first, and stored in node order; the
    // workers work out the next block while this thread stores one. The
    // first block is short, so that storing starts soon; each next one is
    // twice as long, up to a cap, so that the workers are woken few times.
    const int num_nodes = rtm_netlist != nullptr ? rtm_netlist->get_num_nodes() : tdb_netlist->get_node_count();
    // Must give the same gid as the main loop finds for the same id, since results worked out
    // ahead are matched to nodes by id alone. A missing node gives the illegal id, which the
    // workers treat as having no delay.
    const auto node_gid = [&](int id) -> unsigned int {
        if (rtm_netlist != nullptr) {
            const RTM_NODE* node = rtm_netlist->find_node(id);
            return node == nullptr ? DEV_ILLEGAL_GLOBAL_ID : rtm_netlist->get_re_gid_for_node(node);
        }
        const TDB_NODE* node = tdb_netlist->get_node(id);
        return node == nullptr ? DEV_ILLEGAL_GLOBAL_ID : tdb_netlist->get_re_gid_for_node(node);
    };
    const bool early_delays = delays_on && !verbose && PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX) > 1;
    // Block lengths run 8192, 16384, 32768, 65536 and then stay at 65536, so the second block
    // covers ids 8192 to 24575 if there are that many nodes.
    constexpr int l_first_block = 8192;
    constexpr int l_max_block = 65536;
    struct BLOCK
    {
        // Node id of element 0 in both vectors below; an id is turned into an index by subtracting
        // it.
        int first = 0;
        std::vector<std::optional<MC_MICRO_DELAYS>> pre;
        // Separates "worked out, no delay" from "not worked out", which an empty value alone
        // cannot do. The elements are char because threads write neighbouring ones at the same
        // time, and the packed bits of a vector<bool> would share memory.
        std::vector<char> done;
    };
    // Used in turn: one is read by this thread while the workers fill the other.
    BLOCK blocks[2];
    // Works out the delays for ids from first up to, but not including, last. Both vectors get
    // their full size before the threads start, and each id is written by one thread only, so no
    // lock is needed. It returns when the whole range is finished.
    const auto fill_block = [&](int first, int last, BLOCK& block) {
        block.first = first;
        block.pre.assign(static_cast<size_t>(last - first), std::nullopt);
        block.done.assign(static_cast<size_t>(last - first), 0);
        RTM_RACE_CHECK_ORDER order;
        order.fork();
        tbb::parallel_for(tbb::blocked_range<int>(first, last, 256), [&](const tbb::blocked_range<int>& r) {
            order.enter();
            for (int id = r.begin(); id != r.end(); ++id) {
                const unsigned int gid = node_gid(id);
                // A location without a register slot has no delay; one
                // without a clock mux is left to the calling thread's check.
                if (gid == DEV_ILLEGAL_GLOBAL_ID || !m_drix_util->is_drix(gid)) {
                    block.done[static_cast<size_t>(id - first)] = 1;
                    continue;
                }
                // Leaves the done mark at 0. pre_of then returns null for this id, and
                // store_gid_delay runs its own check and reports the error from the calling
                // thread, in node order.
                if (m_drix_util->get_drix_clk_mux(gid) == DEV_ILLEGAL_GLOBAL_ID) continue;
                bool found = false;
                MC_MICRO_DELAYS d =
                    l_get_gid_last_hop_clock_delay(gid, *m_drix_util, m_die_info, corners, m_is_dspf_base_device, found);
                if (found) block.pre[static_cast<size_t>(id - first)] = std::move(d);
                block.done[static_cast<size_t>(id - first)] = 1;
            }
            order.leave();
        });
        order.join();
    };
    // The node pass's current block (its count from 0, its end) and the end
    // of the block ahead.
    size_t current = 0;
    // Starts at 0 so that the very first id already counts as a block boundary and triggers the
    // first fill.
    int current_last = 0;
    int ahead_last = 0;
    int block_size = l_first_block;
    // Valid only for ids inside the current block. With a block starting at 8192, id 8200 reads
    // element 8. Null means that the caller has to work out the delay itself, be it because
    // nothing runs ahead or because the worker left the id open.
    const auto pre_of = [&](int id) -> const std::optional<MC_MICRO_DELAYS>* {
        if (!early_delays) return nullptr;
        const BLOCK& block = blocks[current % 2];
        const size_t k = static_cast<size_t>(id - block.first);
        return block.done[k] != 0 ? &block.pre[k] : nullptr;
    };
    // Goes after the blocks: an unwinding pass waits for the block ahead
    // before the blocks go.
    tbb::task_group ahead;
    RTM_RACE_CHECK_ORDER ahead_order;
    for (int id = 0; id < num_nodes; ++id) {
        // Runs at each block boundary, before any of the continue statements below, so a missing
        // node at a boundary cannot skip the switch. With 20000 nodes the first block ends at 8192
        // and the second at 20000, and no third is started.
        if (early_delays && id == current_last) {
            if (id == 0) {
                current_last = std::min(num_nodes, block_size);
                fill_block(0, current_last, blocks[0]);
            } else {
                // The block ahead must be complete before it becomes the current one. Only after
                // this wait may its results be read and the old block's slot be handed to the
                // workers again.
                ahead.wait();
                ahead_order.join();
                ++current;
                current_last = ahead_last;
            }
            if (current_last < num_nodes) {
                // Sets the length of the block ahead, cut off at the last node. When the current
                // block already reaches the end, no task is started.
                block_size = std::min(l_max_block, 2 * block_size);
                ahead_last = std::min(num_nodes, current_last + block_size);
                const int next = current_last;
                const int next_last = ahead_last;
                // The slot that this thread is not reading. Just after the switch it is the one
                // whose results have all been stored.
                BLOCK* slot = &blocks[(current + 1) % 2];
                ahead_order.fork();
                // The range and the slot are captured by value, because current, current_last and
                // ahead_last are changed by this thread later on. What is captured by reference
                // outlives the task group's work.
                ahead.run([&, next, next_last, slot] {
                    ahead_order.enter();
                    fill_block(next, next_last, *slot);
                    ahead_order.leave();
                });
            }
        }
        const TDB_NODE* tdb_node = nullptr;
        if (rtm_netlist != nullptr) {
            const RTM_NODE* node = rtm_netlist->find_node(id);
            if (node == nullptr) continue;
            // Delays are stored for nodes of any type that sit on a register slot; the register
            // filter comes after. The name is built only for debug output.
            store_gid_delay(rtm_netlist->get_re_gid_for_node(node), verbose ? node->get_string_name(rtm_netlist) : "",
                            pre_of(id));
            if (!node->is_reg()) continue;
            tdb_node = rtm_netlist->tdb_node_from_rtm_node(node);
            if (tdb_node == nullptr) l_clock_map_error("tdb_node != nullptr", __FILE__, __LINE__);
        } else {
            tdb_node = tdb_netlist->get_node(id);
            if (tdb_node == nullptr) continue;
            store_gid_delay(tdb_netlist->get_re_gid_for_node(tdb_node),
                            verbose ? l_node_name(tdb_node, tdb_netlist) : "", pre_of(id));
            if (!tdb_node->is_reg()) continue;
        }
        for (TDB_EDGE_ITER it = tdb_node->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
            const TDB_EDGE* clk_edge = *it;
            if (clk_edge == nullptr) {
                RTM_DEV_ASSERT(false, "clk_edge != nullptr");
                continue;
            }
            const TDB_NODE* clk_node = clk_edge->get_src_node(tdb_netlist);
            if (clk_node == nullptr) {
                RTM_DEV_ASSERT(false, "clk_node != nullptr");
                continue;
            }
            const CDB_ATOM_ITERM* clk_iterm = clk_node->get_iterm();
            // A clock input with no fanin or with a local connection is passed over, as these maps
            // deal with global clock trees only.
            if (clk_node->fanin_edges_empty() || clk_iterm == nullptr ||
                l_is_local_connect_state(clk_iterm->get_global_kind()))
                continue;
            const CDB_ATOM_OTERM* clk_oterm = clk_iterm->get_source(1);
            if (clk_oterm == nullptr) {
                RTM_DEV_ASSERT(false, "no oterm for clk node %s of %s", l_node_name(clk_node, tdb_netlist).c_str(),
                               l_node_name(tdb_node, tdb_netlist).c_str());
                continue;
            }
            const int leaf = clock_tdb_node_to_clock_re_hop_id(tdb_netlist, clk_node);
            if (leaf == KGL::INVALID_ID) continue;
            const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(tdb_netlist, tdb_node);
            if (atom == nullptr) {
                RTM_DEV_ASSERT(false, "atom != nullptr");
                continue;
            }
            // Indexing creates an empty entry for a clock seen for the first time, and the next
            // line fills it. A clock gets one map however many registers it drives.
            std::unique_ptr<RTM_LOCATION_MAP_T10>& map = m_t10_clock_map[clk_oterm];
            if (!map) map = std::make_unique<RTM_LOCATION_MAP_T10>(clk_oterm, m_x_y_to_rowclk_tapoff_map);
            // Comes before the filters below, so a leaf gets its sector even when its register is
            // then left out of the location maps.
            map->fill_in_leaf_clock_to_sector_map(leaf, re_hop_mgr);

            const bool retimable = rtm_atom_is_retimable(atom);
            // Worked out once per leaf, on the first retimable register that yields a delay.
            if (delays_on && retimable && !m_tdb_re_hop_id_clock_leaf_re_delays.exists(leaf))
                store_leaf_delay(leaf, atom, "tdb_node", verbose ? l_node_name(tdb_node, tdb_netlist) : "");

            if (CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
            const bool lutram = atom->is_lutram();
            if (!lutram && !retimable && CFG::RTM_CLOCK_MAP_IGNORE_NON_RETIMABLE.m_value) continue;
            // Two conditions must hold: the register is LUT RAM, a logic-block flip-flop, or other
            // types are allowed; and LUT RAM is not to be ignored. A LUT RAM thus passes the
            // retimable filter above in any case and is dropped here only by its own option.
            const bool attributed = (lutram || rtm_atom_is_lab_ff(atom) || !CFG::RTM_CLOCK_MAP_IGNORE_NON_FF.m_value) &&
                                    (!lutram || !CFG::RTM_CLOCK_MAP_IGNORE_LUTRAM.m_value);
            if (!attributed) continue;
            map->fill_in_map_for_node(tdb_node, clk_node, atom, clk_oterm, leaf, tdb_netlist, re_hop_mgr);
            fill_in_x_y_to_rowclk_tapoff_map(tdb_node, clk_node, atom, clk_oterm, leaf, tdb_netlist, re_hop_mgr);
            if (clock_util != nullptr) {
                // Only registers that passed all filters tie their clock ids to the clock output.
                for (int clock_id : clock_util->get_clock_ids(tdb_node)) add_clock_id_to_oterm_map(clock_id, clk_oterm);
            }
        }
    }

    // Looked up in each build, even with the free flip-flop option off, so the rule of a single z
    // per slot type is checked either way.
    const int lab_drix_z = l_lab_drix_z(*m_drix_util);

    // Atom pass.
    const CDB_ATOM_NETLIST* atom_netlist = m_flow_state->atom_netlist();
    if (delays_on && atom_netlist != nullptr) {
        const bool free_ff_after_lut = CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value();
        for (const CDB_ATOM_NODE* atom : atom_netlist->nodes()) {
            if (free_ff_after_lut && atom->is_lutcell_comb()) {
                std::pair<int, int> xy;
                const unsigned int gid = static_cast<unsigned int>(atom->get_location_index());
                if (!l_get_gid_x_y(gid, m_die_info, xy) || m_x_y_clock_leaf_re_delays.exists(xy)) continue;
                // The delay is taken from the register slot at the same x and y as the LUT, not
                // from the LUT's own gid.
                const unsigned int carry_drix_gid = m_die_info->get_place_info()->get_place_element_gid(
                    DEV_ELEMENT_LAB_DRIX, xy.first, xy.second, lab_drix_z);
                if (carry_drix_gid == DEV_ILLEGAL_GLOBAL_ID)
                    l_clock_map_error("carry_drix_gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);
                bool found = false;
                const MC_MICRO_DELAYS delays = l_get_gid_last_hop_clock_delay(carry_drix_gid, *m_drix_util, m_die_info,
                                                                              corners, m_is_dspf_base_device, found);
                if (!found) continue;
                l_store_delay(m_x_y_clock_leaf_re_delays, xy, m_clock_leaf_re_delays_vec, delays);
                if (verbose) {
                    RTM_DBG::msg("Setting x/y delays for lutcell atom %s / %s [%d,%d]",
                                 atom->get_string_hpath().c_str(), l_get_gid_string(carry_drix_gid, m_die_info).c_str(),
                                 xy.first, xy.second);
                }
                continue;
            }
            // Bypassed flip-flops get their leaf through the atom's clock input here, without a
            // timing node. Other flip-flops are left to the node pass.
            if (!rtm_atom_is_lab_ff(atom) || !CUT_DRIX_UTIL::is_ff_bypassed(atom)) continue;
            const CDB_ATOM_ITERM* clk_iterm = atom->get_input_term_by_type(l_clk_port_type);
            if (clk_iterm == nullptr || l_is_local_connect_state(clk_iterm->get_global_kind())) continue;
            const int leaf = re_hop_mgr->get_leaf_hop_for_iterm(clk_iterm);
            if (leaf == KGL::INVALID_ID) {
                if (verbose) RTM_DBG::msg("No re_hop  %s", atom->get_string_hpath().c_str());
                RTM_DEV_ASSERT(false, "No re_hop %s", atom->get_string_hpath().c_str());
                continue;
            }
            // Leaves that the node pass gave a delay are not worked out again.
            if (m_tdb_re_hop_id_clock_leaf_re_delays.exists(leaf)) continue;
            store_leaf_delay(leaf, atom, "atom", atom->get_string_hpath());
        }
    }

    // Root pass, then the build-only data goes.
    for (auto& entry : m_t10_clock_map) {
        const int root = re_hop_mgr->get_root_hop_for_oterm(entry.first);
        if (root == KGL::INVALID_ID) continue;
        if (verbose) {
            RTM_DBG::msg("Filling in from root %s clock %s",
                         l_get_re_hop_id_string(root, re_hop_mgr, m_die_info).c_str(),
                         l_oterm_path(entry.first).c_str());
        }
        // Starts without a leaf to hand down, so the descent lives off the leaves that the climbs
        // recorded. It therefore has to follow the whole node pass.
        entry.second->fill_in_re_hop_map_from_root(root, KGL::INVALID_ID, tdb_netlist, re_hop_mgr);
    }
    const RTM_DRIX_SLOT_MGR* slots = m_flow_state->drix_slot_mgr();
    for (auto& entry : m_t10_clock_map) {
        // Vectors the root pass did not reach are completed as well, so no
        // lookup meets an empty offset.
        if (l_fill_in_vec_on()) entry.second->fill_in_all_rowclk_vecs();
        // Safe to drop the hop map now, as each root has been walked in the loop above. keep_walks
        // comes last because completing the vectors calls forget_walks.
        entry.second->post_init_cleanup();
        if (slots != nullptr) entry.second->keep_walks(slots->get_num_slot_ids());
    }

    // Done once all delays are stored, as no pass after this allocates an id.
    m_clock_leaf_re_delays_vec.shrink_to_fit();
    if (CFG::RTM_CLOCK_MAP_VERBOSE.m_value) dump_clock_id_to_oterm_map(tdb_netlist);
    GEN_PROFILE_BINS::close("initialize_maps_t10");
}

// ---------------------------------------------------------------------------
// Delay dump
// ---------------------------------------------------------------------------

void RTM_NEAREST_CLOCK_MAP::dump_delays() const
{
    // Tolerates a missing flow state or netlist at this point. Hops can then not be turned into
    // gids, so any entry in the first table is reported as an error.
    const TDB_NETLIST* tdb_netlist = m_flow_state == nullptr ? nullptr : m_flow_state->tdb_netlist();
    const TDB_RE_HOP_MANAGER* re_hop_mgr = tdb_netlist == nullptr ? nullptr : &tdb_netlist->get_re_hop_manager();
    RTM_DBG::msg("m_tdb_re_hop_id_clock_leaf_re_delays:");
    for (const auto& entry : m_tdb_re_hop_id_clock_leaf_re_delays) {
        // The range of the hop id is checked before the manager is asked about it. An id out of
        // range and a deleted hop both end up as the illegal id.
        const unsigned int gid = re_hop_mgr == nullptr || entry.first < 0 || entry.first >= re_hop_mgr->num_hops()
                                     ? DEV_ILLEGAL_GLOBAL_ID
                                     : l_hop_gid(re_hop_mgr, entry.first);
        if (gid == DEV_ILLEGAL_GLOBAL_ID) l_clock_map_error("gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);
        RTM_DBG::msg("  %s [%s]", l_get_gid_string(gid, m_die_info).c_str(),
                     m_clock_leaf_re_delays_vec.get(entry.second).get_string(5).c_str());
    }
    RTM_DBG::msg("m_gid_clock_leaf_re_delays:");
    for (const auto& entry : m_gid_clock_leaf_re_delays_map) {
        if (entry.first == DEV_ILLEGAL_GLOBAL_ID) l_clock_map_error("gid != DEV_ILLEGAL_GLOBAL_ID", __FILE__, __LINE__);
        RTM_DBG::msg("  %s [%s]", l_get_gid_string(entry.first, m_die_info).c_str(),
                     m_clock_leaf_re_delays_vec.get(entry.second).get_string(5).c_str());
    }
    RTM_DBG::msg("m_x_y_clock_leaf_re_delays:");
    for (const auto& entry : m_x_y_clock_leaf_re_delays) {
        RTM_DBG::msg("  %s [%3u/%3u]", m_clock_leaf_re_delays_vec.get(entry.second).get_string(5).c_str(),
                     static_cast<unsigned int>(entry.first.first), static_cast<unsigned int>(entry.first.second));
    }
}
