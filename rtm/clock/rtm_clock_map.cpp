/*
 * Estimates which branch of a clock's routing tree would serve a register at a given slot, and
 * traces existing registers back to their clock source. For the regular map, scan seeds one grid
 * per clock source and block kind with the clock leaves of placed registers, then floods every
 * seeded grid so that each cell holds a nearby leaf. Delay and spine-tap queries turn a slot into
 * coordinates and read that cell, so scan has to run before them. The static tracing functions
 * need no grid: they follow fan-in edges back to an output terminal, and seeding uses them too.
 */
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_clock_map_walks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"

RTM_FILE_INIT();

using CFG = RTM_CFG;
using namespace RTM_CLOCK_MAP_WALKS;

// Lookups return a reference, so the answer for no clock needs an object that outlives the call.
const CLOCK_DATA RTM_NEAREST_CLOCK_MAP::s_invalid_clock_data{};

namespace {
// Input port types of clock inputs: register atoms, and a RAM's two clocks.
constexpr int l_clk_port_type = 7;
constexpr int l_ram_clk0_port_type = 35;
constexpr int l_ram_clk1_port_type = 36;
// Input port type of the carry-in term of a logic cell.
constexpr int l_carry_in_port_type = 7;
// Base device whose clock delays come from DSPF data.
constexpr int l_dspf_base_device_enum = 546;
// Search bound for the tap-off above a routing-register site.
constexpr int l_tapoff_search_steps = 10;
// The kinds a tap-off search stops at: one list for every search.
const std::vector<int>& l_tapoff_kinds()
{
    // Local to the function, so the list is built at the first search and not during static
    // initialisation.
    static const std::vector<int> kinds{l_rowclk_tapoff_kind};
    return kinds;
}
// Unateness bits of an edge's flag word.
constexpr unsigned int l_unateness_bits = 0xC000u;
// As a signed number this is -2147483647. get_clock_delay returns it when no clock is known, the
// same value that l_to_ps gives for a missing delay, so callers can test for one value.
constexpr int l_missing_ps = static_cast<int>(0x80000001u);
constexpr int l_dbg_msg_limit = 10;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// The host debug channel of the clock map: message service up, debug
// messages on and sub-system "RTM" at level 2.
bool l_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

// The setting is read at the first call and kept for the life of the process, so changing it later
// has no effect.
bool l_carry_workaround_on()
{
    static const bool s_on = cfg_is_on("rtm_workaround_carry_drix_multiple_clock_fanin", true);
    return s_on;
}

// Decides whether get_clock_edge_from_keeper insists on exactly one clock edge or accepts several
// that share a source. Kept from the first call like the setting above.
bool l_multi_clock_workaround_on()
{
    static const bool s_on = cfg_is_on("workaround_case_339560", true);
    return s_on;
}

// When on, scan runs the gid check before its normal work, and dump_re_clock_trees runs it in
// place of the dump.
bool l_check_all_valid_gids_on()
{
    static const bool s_on = cfg_is_on("rtm_clock_map_check_all_valid_gids", false);
    return s_on;
}

void l_multi_clock_notice_once()
{
    static std::atomic<bool> s_written(false);
    // The atomic exchange lets one caller see false, so the notice is written once even when
    // several threads arrive together.
    if (s_written.exchange(true)) return;
    rtm_hack_warning(__FILE__, __LINE__, 339560u, "Handling tdb node with more than one clock which shouldn't exist");
}

// A missing netlist and a negative edge id both become null, which leaves callers with a single
// case to test.
const TDB_EDGE* l_resolve(const TDB_NETLIST* netlist, int edge_id)
{
    if (netlist == nullptr || edge_id < 0) return nullptr;
    return netlist->get_edge(edge_id);
}

const TDB_EDGE* l_first_fanin(const TDB_NODE* node)
{
    if (node == nullptr || node->fanin_edges_empty()) return nullptr;
    return l_resolve(node->get_netlist(), node->fanin_edges().head());
}

// --- Slots and atoms ---------------------------------------------------------------

RTM_INVARIANT_OTERM l_invariant(const CDB_ATOM_OTERM* oterm)
{
    // This is the key of the grid maps. Seeding and lookup both build it here, and they have to
    // agree or a lookup would miss its grid.
    RTM_INVARIANT_OTERM key;
    key.m_atom_id = static_cast<unsigned int>(oterm->get_my_node()->get_id());
    key.m_type = static_cast<unsigned int>(oterm->get_any_usage_as());
    key.m_index = static_cast<unsigned short>(oterm->get_index());
    return key;
}

// Port numbers are judged together with the atom kind: 7 is a clock on a flip-flop, but a RAM
// needs 35 or 36. The kinds accepted here must be known to get_lab_type as well, because seeding
// calls it for each accepted node and it reports an internal error for other atoms.
bool l_is_clock_input(const CDB_ATOM_ITERM* iterm)
{
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (atom == nullptr) return false;
    const int port = iterm->get_port_type();
    if (CUT_DRIX_UTIL::is_a_mac(atom) || rtm_atom_is_lab_ff(atom) || atom->is_ddio_in() || atom->is_ddio_out())
        return port == l_clk_port_type;
    if (atom->is_ram() || atom->is_lutram()) return port == l_ram_clk0_port_type || port == l_ram_clk1_port_type;
    return false;
}

// Asynchronous or combinational feeds of a clock terminal. The stand-in's
// clock terminal is a pin node in front of its register, fed by exactly one
// interconnect edge from the clock leaf; that edge (the node's first fan-in)
// is the clock's own and does not count. A register or latch node may not
// have another fan-in of the asynchronous kind, any other node none at all.
bool l_has_async_feed(const TDB_NODE* node)
{
    const TDB_NETLIST* netlist = node->get_netlist();
    bool first = true;
    for (TDB_EDGE_ITER it = node->begin_fanin(); it != TDB_NODE::end_edges(); ++it) {
        // The clock's own edge is recognised by its position as the first fan-in, so this test
        // depends on the order of the fan-in list.
        if (first) {
            first = false;
            continue;
        }
        const TDB_EDGE* edge = l_resolve(netlist, it.m_edge_id);
        if (edge == nullptr) continue;
        if (!node->is_reg_or_latch() || edge->get_fanin_type() == TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB) return true;
    }
    return false;
}

// Picoseconds of a hop delay in seconds (the missing value and values
// outside the 32-bit range give 0x80000001).
int l_to_ps(float seconds) { return mc_seconds_to_ps(seconds); }

std::string l_hpath(const CDB_ATOM_NODE* atom)
{
    return atom == nullptr ? std::string("<none>") : atom->get_string_hpath();
}
}  // namespace

// ---------------------------------------------------------------------------
// RTM_LOCATION_MAP
// ---------------------------------------------------------------------------

void RTM_LOCATION_MAP::resize(int min_x, int max_x, int min_y, int max_y)
{
    // A grid that has not been sized has its minimum above its maximum on both axes. The assert
    // therefore allows one sizing per grid.
    RTM_ASSERT(m_min_x > m_max_x && m_min_y > m_max_y);
    RTM_ASSERT(min_x < max_x && min_y < max_y);
    m_min_x = min_x;
    m_max_x = max_x;
    m_min_y = min_y;
    m_max_y = max_y;
    // Both bounds are inclusive, hence the + 1. With x from -1 to 100 and y from -1 to 50 there
    // are 102 * 52 = 5304 cells.
    const size_t count = static_cast<size_t>(max_x - min_x + 1) * static_cast<size_t>(max_y - min_y + 1);
    // The cells get their final storage here. The flood queue holds pointers into this vector, so
    // it must not be resized while seeds are queued.
    m_cells.assign(count, CLOCK_DATA());
}

size_t RTM_LOCATION_MAP::l_index(COORDS coords) const
{
    // Coordinates outside the grid are reported as an internal error; they are not clamped to the
    // border.
    if (coords.x < m_min_x || coords.x > m_max_x || coords.y < m_min_y || coords.y > m_max_y) {
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "coords=%d, %d, bounds=x:%d to %d, y:%d to %d",
                                        coords.x, coords.y, m_min_x, m_max_x, m_min_y, m_max_y);
    }
    // Cells are stored row by row, with the origin moved to the lowest corner. With x from -1 to
    // 100 and y from -1 to 50, (0, 0) gives 1 * 102 + 1 = 103.
    return static_cast<size_t>(coords.y - m_min_y) * static_cast<size_t>(m_max_x - m_min_x + 1) +
           static_cast<size_t>(coords.x - m_min_x);
}

const CLOCK_DATA& RTM_LOCATION_MAP::get_nearest_clock_data(COORDS coords) const { return m_cells[l_index(coords)]; }

CLOCK_DATA& RTM_LOCATION_MAP::get_nearest_clock_data(COORDS coords) { return m_cells[l_index(coords)]; }

// All queued seeds spread at the same time, one step per round, so an empty cell takes the data of
// a seed with the smallest Manhattan distance. With seeds A at x = 0 and B at x = 5 on one row,
// cells 1 and 2 take A and cells 3 and 4 take B. Between equally near seeds, queue order decides.
void RTM_LOCATION_MAP::multi_source_bfs()
{
    static const int s_dx[4] = {0, 0, -1, 1};
    static const int s_dy[4] = {-1, 1, 0, 0};
    while (!bfs_queue.empty()) {
        const BFS_NODE node = bfs_queue.front();
        RTM_ASSERT(node.m_clock_data->is_valid());
        for (int k = 0; k < 4; ++k) {
            const int x = node.m_coords.x + s_dx[k];
            const int y = node.m_coords.y + s_dy[k];
            if (x < m_min_x || x > m_max_x || y < m_min_y || y > m_max_y) continue;
            CLOCK_DATA& cell = get_nearest_clock_data(COORDS(x, y));
            // A valid cell is a seed or was reached by a front at least as near, so it keeps its
            // data. Because no cell is filled twice, the queue runs dry and the loop ends.
            if (cell.is_valid()) continue;
            cell = *node.m_clock_data;
            bfs_queue.push_back(BFS_NODE{COORDS(x, y), &cell});
        }
        bfs_queue.pop_front();
    }
    // Swapping with an empty deque gives the queue's memory back, which matters with one grid per
    // clock source and block kind.
    std::deque<BFS_NODE>().swap(bfs_queue);
    // One seed is enough to reach every cell of a rectangle, so an invalid cell here means the
    // flood began with an empty queue. The map-level method skips such grids for that reason.
    for (int x = m_min_x; x <= m_max_x; ++x)
        for (int y = m_min_y; y <= m_max_y; ++y) RTM_ASSERT(get_nearest_clock_data(COORDS(x, y)).is_valid());
}

void RTM_LOCATION_MAP::dump() const
{
    RTM_DBG::msg("x: %d to %d, y: %d to %d", m_min_x, m_max_x, m_min_y, m_max_y);
    for (int y = m_min_y; y <= m_max_y; ++y) {
        std::string line;
        for (int x = m_min_x; x <= m_max_x; ++x) {
            // Each number is the hop id held by the cell. Rows come out from the lowest y upward.
            line += std::to_string(static_cast<int>(get_nearest_clock_data(COORDS(x, y)).get()));
            line += '\t';
        }
        RTM_DBG::msg("%s", line.c_str());
    }
}

// ---------------------------------------------------------------------------
// Construction and the clock-id map
// ---------------------------------------------------------------------------

namespace {
// Called inside a comma expression in the constructor's initialiser for m_zero_delays, so a corner
// count of zero is reported before that member is built.
unsigned long l_checked_corners()
{
    if (MC_MICRO_DELAYS::s_num_corners == 0) l_internal_error("num_corners > 0", __LINE__);
    return MC_MICRO_DELAYS::s_num_corners;
}

const DEV_DEVICE* l_current_device()
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(device != nullptr);
    return device;
}
}  // namespace

// The flow state is kept by pointer and read by later calls, so it has to outlive the map. The
// routing utility and the die data belong to the device that is current at construction.
RTM_NEAREST_CLOCK_MAP::RTM_NEAREST_CLOCK_MAP(RTM_FLOW_STATE* flow_state)
    : m_zero_delays((l_checked_corners(), 0)),
      m_flow_state(flow_state),
      m_drix_util(std::make_unique<DRIX::UTIL>(l_current_device())),
      m_die_info(l_get_die_info()),
      m_use_rowclk_tapoff_map(CFG::RTM_CLOCK_MAP_USE_ROWCLK_TAPOFF_MAP.m_value),
      m_use_t10_clock_map(CFG::RTM_ENABLE_T10_CLOCK_MAP.m_value)
{
    const int device_enum = l_current_device()->get_basic_info()->get_device_enum();
    const int base = DEV_PART_MANAGER::get_base_device_of(device_enum);
    // A base of 0 means that the device has no separate base, and its own number is compared
    // instead.
    m_is_dspf_base_device = (base == 0 ? device_enum : base) == l_dspf_base_device_enum;
}

RTM_NEAREST_CLOCK_MAP::~RTM_NEAREST_CLOCK_MAP() = default;

const RTM_NEAREST_CLOCK_MAP::LOCATION_MAPS& RTM_NEAREST_CLOCK_MAP::get_location_maps(LAB_TYPE lab_type) const
{
    RTM_ASSERT(static_cast<int>(lab_type) >= 0 && static_cast<int>(lab_type) < NUM_LAB_TYPES);
    return m_location_maps[lab_type];
}

void RTM_NEAREST_CLOCK_MAP::reset_clock_id_to_oterm_map()
{
    const STA_CLOCK_UTIL* util = tdc_get_clock_util();
    const std::vector<int> ids = util == nullptr ? std::vector<int>() : util->get_all_clock_ids();
    int size = 0;
    // Clock ids index the vector directly, so it needs the highest id plus one: ids 0, 3 and 7
    // give 8 entries, with the gaps left empty. Without a clock utility the size is 0, and adding
    // any id is then an internal error.
    for (int id : ids) size = std::max(size, id + 1);
    // The entries are cleared one by one because resize keeps the contents of those that remain.
    for (auto& entry : m_clock_id_to_oterm_vec) entry.clear();
    m_clock_id_to_oterm_vec.resize(static_cast<size_t>(size));
}

void RTM_NEAREST_CLOCK_MAP::add_clock_id_to_oterm_map(int clock_id, const CDB_ATOM_OTERM* clock_oterm)
{
    // reset_clock_id_to_oterm_map must have sized the vector before this call, since the vector is
    // not grown here.
    if (clock_id < 0 || static_cast<size_t>(clock_id) >= m_clock_id_to_oterm_vec.size())
        l_internal_error("clock_id < m_clock_id_to_oterm_vec.size()", __LINE__);
    std::vector<const CDB_ATOM_OTERM*>& entry = m_clock_id_to_oterm_vec[static_cast<size_t>(clock_id)];
    // Many registers report the same pair, and one clock id may have several sources. The search
    // keeps each source once, in order of first arrival.
    if (std::find(entry.begin(), entry.end(), clock_oterm) == entry.end()) entry.push_back(clock_oterm);
}

void RTM_NEAREST_CLOCK_MAP::dump_clock_id_to_oterm_map(const TDB_NETLIST* tdb_netlist) const
{
    RTM_DBG::msg("Clock ID to OTERM map:");
    for (size_t id = 0; id < m_clock_id_to_oterm_vec.size(); ++id) {
        std::string text;
        for (const CDB_ATOM_OTERM* oterm : m_clock_id_to_oterm_vec[id]) {
            const TDB_NODE* node = tdb_netlist == nullptr ? nullptr : tdb_netlist->get_tdb_node_from_oterm(oterm);
            std::string name;
            if (node != nullptr) node->get_string_name(tdb_netlist, name);
            // A terminal without a timing node is listed as -1 with an empty name.
            text += " " + std::to_string(node == nullptr ? -1 : node->get_id()) + ":" + name;
        }
        RTM_DBG::msg("    Clock id %lu:%s", static_cast<unsigned long>(id), text.c_str());
    }
}

// ---------------------------------------------------------------------------
// Grid build
// ---------------------------------------------------------------------------

void RTM_NEAREST_CLOCK_MAP::initialize_maps()
{
    RTM_DBG::msg("Initializing regular clock map");
    const DEV_DEVICE* device = l_current_device();
    // The device's extents; every grid has a border of one cell around them.
    const int max_x = device->get_columns();
    const int max_y = device->get_rows();
    const TDB_NETLIST* netlist = m_flow_state->tdb_netlist();
    RTM_ASSERT(netlist != nullptr);
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    const bool verbose = CFG::RTM_CLOCK_MAP_VERBOSE.m_value;

    // The work takes two passes over the clock pins. The first collects the sources and the usable
    // pins; the grids are then created and sized, which has to happen before the second pass
    // writes leaves into cells.
    KTL_HASH_SET_LITE<RTM_INVARIANT_OTERM, RTM_INVARIANT_OTERM::KTL_OPS> sources[NUM_LAB_TYPES];
    std::vector<int> seeds;
    for (int id = 0; id < netlist->get_node_count(); ++id) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node == nullptr) continue;
        const CDB_ATOM_ITERM* iterm = node->get_iterm();
        if (iterm == nullptr || !l_is_clock_input(iterm)) continue;
        // The stand-in has no JTAG blocks or logic analysers to exclude.
        const CDB_ATOM_OTERM* source = iterm->get_source(1);
        if (source == nullptr || source->get_my_node() == nullptr) continue;
        if (l_has_async_feed(node)) continue;
        // A pin whose clock cannot be traced back to an output terminal is no use as a seed.
        if (get_clock_oterm_from_clk_node(node, *m_drix_util) == nullptr) continue;
        const TDB_EDGE* first = l_first_fanin(node);
        // The second pass reads the leaf hop from this same first fan-in edge and reports an
        // internal error if there is none, so pins without a hop are dropped here.
        if (first == nullptr || netlist->get_re_hop_for_ic_edge(first) == -1) continue;
        if (node->fanout_edges_empty()) continue;

        const LAB_TYPE kind = get_lab_type(iterm->get_my_node());
        seeds.push_back(id);
        const RTM_INVARIANT_OTERM key = l_invariant(source);
        // The set reduces the many registers on one clock to one key for each block kind. A clock
        // that drives both RAMs and flip-flops ends up with a grid under each kind, unless the
        // single-kind option is on.
        sources[kind].insert(key);
        if (verbose && l_channel()) {
            std::string node_name, src_name;
            node->get_string_name(netlist, node_name);
            const TDB_NODE* src_node = netlist->get_tdb_node_from_oterm(source);
            if (src_node != nullptr) src_node->get_string_name(netlist, src_name);
            RTM_DBG::msg("tdb node id %d(%s), atom node %d(%s), clock oterm (%d:%s/%s), lab_type %s", id,
                         node_name.c_str(), iterm->get_my_node()->get_id(),
                         iterm->get_my_node()->get_string_hpath().c_str(),
                         src_node == nullptr ? -1 : src_node->get_id(), src_name.c_str(),
                         slot_mgr == nullptr ? "" : key.get_string(*slot_mgr).c_str(), get_lab_type_name(kind));
        }
    }

    for (int kind = 0; kind < NUM_LAB_TYPES; ++kind) {
        // Earlier grids are dropped so that a scan can be repeated, because resize accepts only
        // grids that have not been sized.
        m_location_maps[kind].clear(false, false);
        for (auto it = sources[kind].begin(); it != sources[kind].end(); ++it)
            m_location_maps[kind][*it].resize(-1, max_x, -1, max_y);
    }
    reset_clock_id_to_oterm_map();

    const TDB_RE_HOP_MANAGER& hops = netlist->get_re_hop_manager();
    const STA_CLOCK_UTIL* clock_util = tdc_get_clock_util();
    for (int id : seeds) {
        const TDB_NODE* node = netlist->get_node(id);
        const CDB_ATOM_ITERM* iterm = node->get_iterm();
        const CDB_ATOM_NODE* atom = iterm->get_my_node();
        const CDB_ATOM_OTERM* source = iterm->get_source(1);
        const LAB_TYPE kind = get_lab_type(atom);
        // An unplaced atom has no cell to seed. That is accepted for a marked routing-fabric
        // register and is an internal error for anything else.
        if (atom->get_location_index() == -1) {
            if (CUT_ATOM_UTIL::is_drix_marked_reg(atom)) continue;
            l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg(atom)", __LINE__);
        }
        const int leaf = clock_tdb_node_to_clock_re_hop_id(netlist, node);
        if (leaf == -1)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "no re hopId for tdb node id %d", id);
        unsigned int location_gid = static_cast<unsigned int>(atom->get_location_index());
        // With this option a leaf is filed under the coordinates of its row-clock tap-off and not
        // those of its register. Lookups pass the same flag to get_slot_location, because seeds
        // and queries have to share one coordinate scheme.
        if (m_use_rowclk_tapoff_map) {
            unsigned int rowclk_tapoff_gid = DEV_ILLEGAL_GLOBAL_ID;
            for (int hop = leaf; hop != -1; hop = hops.get_parent(hop)) {
                const unsigned int gid = hops.get_gid(hop);
                // A hop without a routing element ends the climb. The tap-off then stays unset,
                // which the check after the loop reports.
                if (gid == DEV_ILLEGAL_GLOBAL_ID) break;
                if (l_get_dev_element_enum(gid, m_die_info) == l_rowclk_tapoff_kind) {
                    rowclk_tapoff_gid = gid;
                    break;
                }
            }
            if (rowclk_tapoff_gid == DEV_ILLEGAL_GLOBAL_ID)
                l_internal_error("rowclk_tapoff_gid != DEV_ILLEGAL_GLOBAL_ID", __LINE__);
            location_gid = rowclk_tapoff_gid;
        }
        const std::pair<int, int> xy = l_get_gid_x_y(location_gid, m_die_info);
        RTM_LOCATION_MAP& grid = m_location_maps[kind][l_invariant(source)];
        CLOCK_DATA& cell = grid.get_nearest_clock_data(RTM_LOCATION_MAP::COORDS(xy.first, xy.second));
        // The first leaf at a cell wins. Later registers at the same coordinates neither replace
        // it nor queue the cell a second time.
        if (!cell.is_valid()) {
            cell = CLOCK_DATA(static_cast<unsigned int>(leaf));
            if (!cell.is_valid()) l_internal_error("clock_data.is_valid()", __LINE__);
            grid.push_seed(RTM_LOCATION_MAP::COORDS(xy.first, xy.second), &cell);
        }
        // The timing clock ids are looked up on the node behind the clock pin, so the first
        // fan-out edge is followed. Of several ids the first one is recorded, and this happens
        // even if the cell already had a leaf.
        if (!node->fanout_edges_empty() && clock_util != nullptr) {
            const TDB_EDGE* out = l_resolve(netlist, node->fanout_edges().head());
            const TDB_NODE* dst = out == nullptr ? nullptr : out->get_dst_node(netlist);
            if (dst != nullptr) {
                const std::vector<int> clock_ids = clock_util->get_clock_ids(dst);
                if (!clock_ids.empty()) add_clock_id_to_oterm_map(clock_ids.front(), source);
            }
        }
    }
    if (verbose) dump_clock_id_to_oterm_map(netlist);
}

// Has to follow initialize_maps, which fills the queues. Each grid is flooded from its own queue,
// so the order of the grids does not matter.
void RTM_NEAREST_CLOCK_MAP::multi_source_bfs()
{
    for (int kind = 0; kind < NUM_LAB_TYPES; ++kind) {
        for (auto it = m_location_maps[kind].begin(); it != m_location_maps[kind].end(); ++it) {
            RTM_LOCATION_MAP& grid = it->second;
            // A grid whose every seed was dropped (unplaced routing-fabric
            // registers) has nothing to spread: it stays all none, so the
            // map answers none for that source.
            if (grid.num_queued() == 0) {
                RTM_DBG::msg("INFO: clock map for clock with atom %s has no placed register",
                             m_flow_state->drix_slot_mgr() == nullptr
                                 ? ""
                                 : it->first.get_string(*m_flow_state->drix_slot_mgr()).c_str());
                continue;
            }
            grid.multi_source_bfs();
        }
    }
}

void RTM_NEAREST_CLOCK_MAP::dump() const
{
    for (int kind = 0; kind < NUM_LAB_TYPES; ++kind) {
        RTM_DBG::msg("labtype: %s", get_lab_type_name(static_cast<LAB_TYPE>(kind)));
        for (auto it = m_location_maps[kind].begin(); it != m_location_maps[kind].end(); ++it) {
            RTM_DBG::msg("clock map for clock with atom %s",
                         m_flow_state->drix_slot_mgr() == nullptr
                             ? ""
                             : it->first.get_string(*m_flow_state->drix_slot_mgr()).c_str());
            it->second.dump();
        }
    }
}

namespace {
// A label of the dot file with its double quotes and backslashes escaped.
std::string l_dot_escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The Graphviz drawing of the clock routing trees, in the hop forest's child
// order. Remembers a failed write.
class l_RE_FOREST_WRITER
{
public:
    // There is one visited flag per hop, shared by all trees of the drawing, so parts that several
    // registers have in common are walked once.
    l_RE_FOREST_WRITER(std::FILE* file, const TDB_RE_HOP_MANAGER& hops, const DYGR_DIE_INFO* die)
        : m_file(file),
          m_hops(hops),
          m_die(die),
          m_visited(static_cast<size_t>(hops.num_hops()), false)
    {}

    // Climbs until a hop has a negative parent id. The hop must itself be a valid id, as the
    // caller makes sure by testing for -1.
    int root_of(int hop) const
    {
        while (m_hops.get_parent(hop) >= 0) hop = m_hops.get_parent(hop);
        return hop;
    }

    // A failure is remembered and not returned, so the recursive walk needs no check after each
    // line. The caller asks failed() at the end.
    void write(const char* text)
    {
        if (std::fputs(text, m_file) < 0) m_failed = true;
    }

    void write_link(int hop)
    {
        if (!has_gid(hop)) return;
        const int parent = m_hops.get_parent(hop);
        // A root has a negative parent and therefore gets no link. The same test leaves out
        // parents that are deleted or have no routing element.
        if (!has_gid(parent)) return;
        const std::string line =
            "\"" + label(m_hops.get_gid(parent)) + "\" -> \"" + label(m_hops.get_gid(hop)) + "\"\n";
        write(line.c_str());
    }

    void write_subtrees(int hop)
    {
        for (int h = hop; h != -1; h = m_hops.get_next_sibling(h)) {
            // For a second register on the same tree the root is already marked, so the call
            // returns at once and the tree is not drawn again.
            if (m_visited[static_cast<size_t>(h)]) return;
            m_visited[static_cast<size_t>(h)] = true;
            write_link(h);
            const unsigned int gid = m_hops.get_gid(h);
            if (gid != DEV_ILLEGAL_GLOBAL_ID && (rtm_is_dim_re(gid) || rtm_is_lim_re(gid) || rtm_is_leim_re(gid)))
                return;
            write_subtrees(m_hops.get_first_child(h));
        }
    }

    // The stream's own error flag is consulted too, since buffered output can fail after the call
    // that wrote it.
    bool failed() const { return m_failed || std::ferror(m_file) != 0; }

private:
    // A live hop with a routing element.
    bool has_gid(int hop) const
    {
        // The sign is tested first because the parent of a root is passed in here, and the hop
        // queries expect a real id.
        return hop >= 0 && !m_hops.is_deleted(hop) && m_hops.get_gid(hop) != DEV_ILLEGAL_GLOBAL_ID;
    }

    std::string label(unsigned int gid) const
    {
        // Graphviz identifies a node by this text. A hop must get the same label as a parent and
        // as a child, or its links would fall apart into separate nodes.
        std::string text = l_get_gid_string(gid, m_die);
        if (rtm_is_dim_re(gid)) {
            const std::pair<int, int> xy = l_get_gid_x_y(gid, m_die);
            text += "[X" + std::to_string(xy.first) + ",Y" + std::to_string(xy.second) + "]";
        }
        return l_dot_escape(text);
    }

    std::FILE* m_file;
    const TDB_RE_HOP_MANAGER& m_hops;
    const DYGR_DIE_INFO* m_die;
    std::vector<bool> m_visited;
    bool m_failed = false;
};

std::string l_cwd_path(const char* name)
{
    char cwd[4096];
    // The directory is used in error texts. If it cannot be read, the path is shown relative to
    // the current one.
    return std::string(::getcwd(cwd, sizeof(cwd)) == nullptr ? "." : cwd) + "/" + name;
}

// Takes a file this dump could not complete away again.
void l_remove_partial(const char* name)
{
    std::error_code ec;
    // std::filesystem::remove would also delete an empty directory, so a directory with this name
    // is left alone. The error code overloads keep a failed clean-up from throwing.
    if (!std::filesystem::is_directory(name, ec)) std::filesystem::remove(name, ec);
}

// Returns false so that a caller can log, fill in the error text and fail in one return statement.
// The error pointer may be null.
bool l_dump_failed(std::string* error, const std::string& text)
{
    RTM_DBG::msg("%s", text.c_str());
    if (error != nullptr) *error = text;
    return false;
}
}  // namespace

bool RTM_NEAREST_CLOCK_MAP::dump_re_clock_trees(std::string* error)
{
    if (l_check_all_valid_gids_on()) {
        l_check_all_valid_gids();
        return true;
    }
    const TDB_NETLIST* netlist = sta_get_db_mgr()->get_tdb_netlist();
    RTM_ASSERT(netlist != nullptr);
    const TDB_RE_HOP_MANAGER& hops = netlist->get_re_hop_manager();
    const DRIX::UTIL util(l_current_device());
    static const char* const s_dot_name = "re_forest.dot";
    static const char* const s_hop_name = "re_hop.dump";
    std::FILE* file = std::fopen(s_dot_name, "w");
    if (file == nullptr) return l_dump_failed(error, "dump_re_clock_trees: open failed: " + l_cwd_path(s_dot_name));
    l_RE_FOREST_WRITER writer(file, hops, l_get_die_info());
    writer.write("digraph drc {\nsize=\"7.5,10\"\nfontsize=30\ncenter=true\n");
    for (int id = 0; id < netlist->get_node_count(); ++id) {
        const TDB_NODE* node = netlist->get_node(id);
        // Registers without a clock edge must be dropped before the hop lookup, which treats a
        // missing clock edge as an internal error.
        if (node == nullptr || !node->is_reg() || node->deprecated_clock_edges_size() == 0) continue;
        if (!rtm_atom_is_retimable(tdb_get_atom_from_node(netlist, node))) continue;
        const int leaf = keeper_tdb_node_to_clock_re_hop_id(netlist, node, util);
        if (leaf == -1) continue;
        writer.write_link(leaf);
        writer.write_subtrees(writer.root_of(leaf));
    }
    writer.write("}\n");
    // The stream has to be asked before fclose, because it may not be used afterwards.
    const bool write_failed = writer.failed();
    // fclose comes first in the condition so that the file is closed even when an earlier write
    // failed. Its own result counts because it flushes the remaining output.
    if (std::fclose(file) != 0 || write_failed) {
        l_remove_partial(s_dot_name);
        return l_dump_failed(error, "dump_re_clock_trees: write failed: " + l_cwd_path(s_dot_name));
    }
    // The two files belong together, so a failed hop dump also removes the finished drawing.
    if (!hops.dump_all_re_hops(s_hop_name)) {
        l_remove_partial(s_hop_name);
        l_remove_partial(s_dot_name);
        return l_dump_failed(error, "dump_re_clock_trees: write failed: " + l_cwd_path(s_hop_name));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Scan and lookups
// ---------------------------------------------------------------------------

void RTM_NEAREST_CLOCK_MAP::scan()
{
    if (l_check_all_valid_gids_on()) l_check_all_valid_gids();
    // With the map disabled no grid is built, and lookups in the regular map then find no key and
    // give the invalid entry.
    if (!CFG::RTM_ENABLE_CLOCK_MAP.m_value) return;
    GEN_SCOPED_PROFILE_BIN bin("clock map computation", "RTM");
    if (CFG::RTM_CLOCK_MAP_VERBOSE.m_value) RTM_DBG::msg("Building clock map");
    // The two maps are alternatives. get_nearest_clock_data tests the same flag, so a query reads
    // the map that was built here.
    if (m_use_t10_clock_map) {
        initialize_maps_t10();
        return;
    }
    initialize_maps();
    multi_source_bfs();
}

CLOCK_DATA RTM_NEAREST_CLOCK_MAP::get_nearest_clock_data(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot,
                                                         bool verbose) const
{
    // The grid keys come from the sources found during seeding, so a hierarchical terminal has to
    // be reduced to its physical one before the lookup.
    if (clock_oterm != nullptr) clock_oterm = rtm_get_equivalent_non_hierarchical_oterm(clock_oterm);
    if (m_use_t10_clock_map) return get_nearest_clock_data_t10(clock_oterm, slot, verbose);
    return get_nearest_clock_data_manhatan(clock_oterm, slot, verbose);
}

// The result refers either to a grid cell or to the shared invalid entry. A reference to a cell
// lasts until the grids are cleared by another scan.
const CLOCK_DATA& RTM_NEAREST_CLOCK_MAP::get_nearest_clock_data_manhatan(const CDB_ATOM_OTERM* clock_oterm,
                                                                         const RTM_DRIX_SLOT& slot, bool verbose) const
{
    if (clock_oterm == nullptr || clock_oterm->get_my_node() == nullptr) return s_invalid_clock_data;
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    const RTM_INVARIANT_OTERM key = l_invariant(clock_oterm);
    LAB_TYPE kind = get_lab_type_of_slot(slot, *slot_mgr);
    if (kind == UNKNOWN_LAB) {
        if (verbose && l_channel())
            RTM_DBG::msg("INFO: lab_type of slot %s is UNKNOWN", slot.get_string(*slot_mgr).c_str());
        return s_invalid_clock_data;
    }
    if (!m_location_maps[kind].exists(key)) {
        if (CFG::RTM_CLOCK_MAP_VERBOSE.m_value && verbose && l_channel()) {
            RTM_DBG::msg("INFO: clock oterm %s not found in the clock map for lab type %s",
                         key.get_string(*slot_mgr).c_str(), get_lab_type_name(kind));
        }
        // If the clock has no grid for the slot's own kind, the first kind that has one is used. A
        // clock seeded just by RAM pins, for example, answers a flip-flop slot from its RAM grid.
        bool found = false;
        for (int k = 0; k < NUM_LAB_TYPES && !found; ++k) {
            if (m_location_maps[k].exists(key)) {
                kind = static_cast<LAB_TYPE>(k);
                found = true;
            }
        }
        if (!found) {
            if (verbose && l_channel()) {
                RTM_DBG::msg("INFO: clock oterm %s not found in the clock map for any lab type for slot %s",
                             key.get_string(*slot_mgr).c_str(), slot.get_detailed_string(*slot_mgr).c_str());
            }
            return s_invalid_clock_data;
        }
    }
    std::pair<int, int> xy;
    // A slot that has no coordinates yet gets the invalid entry, so callers cannot tell it from a
    // clock without a grid except by the debug line.
    if (!get_slot_location(slot, xy, *slot_mgr, m_use_rowclk_tapoff_map, m_flow_state->tdb_netlist_mgr())) {
        if (verbose && l_channel()) {
            RTM_DBG::msg("INFO: slot %s/%s has no location yet", slot.get_string(*slot_mgr).c_str(),
                         get_lab_type_name(kind));
        }
        return s_invalid_clock_data;
    }
    // kind may have been replaced by the fallback above. The key is known to exist under it by
    // now, so the iterator needs no test.
    const auto it = m_location_maps[kind].find(key);
    return it->second.get_nearest_clock_data(RTM_LOCATION_MAP::COORDS(xy.first, xy.second));
}

int RTM_NEAREST_CLOCK_MAP::get_nearest_clock_re_hop_id(const CDB_ATOM_OTERM* clock_oterm,
                                                       const RTM_DRIX_SLOT& slot) const
{
    return static_cast<int>(get_nearest_clock_data(clock_oterm, slot, true).get());
}

int RTM_NEAREST_CLOCK_MAP::get_clock_delay(const TDB_NETLIST* tdb_netlist, const CDB_ATOM_OTERM* clock_oterm,
                                           const RTM_DRIX_SLOT& slot, TDB_MAXMIN maxmin, const TDB_CORNER* corner) const
{
    const CLOCK_DATA hop = get_nearest_clock_data(clock_oterm, slot, false);
    // A missing clock is an ordinary answer here, while a valid hop that the corner's delay table
    // does not hold is an internal error.
    if (!hop.is_valid()) return l_missing_ps;
    RTM_ASSERT(tdb_netlist != nullptr && corner != nullptr);
    const int id = static_cast<int>(hop.get());
    const TDB_RE_HOP_DELAYS& table = tdb_netlist->get_re_hop_delays(corner);
    if (!table.has_re_hop(id)) l_internal_error("has_re_hop(id)", __LINE__);
    const std::array<float, 4>& d = table.get_re_hop(id);
    // The first two delays serve the maximum and the last two the minimum. For 1.2, 1.5, 1.0 and
    // 0.9 ns the answers are about 1500 ps and 900 ps. A missing delay converts to a very low
    // number, so the maximum passes over it if the other value is present, while the minimum
    // returns it.
    if (maxmin == TDB_MAX) return std::max(l_to_ps(d[0]), l_to_ps(d[1]));
    return std::min(l_to_ps(d[2]), l_to_ps(d[3]));
}

const std::vector<const CDB_ATOM_OTERM*>& RTM_NEAREST_CLOCK_MAP::get_clock_oterms(int clock_id) const
{
    // An id inside the range that has no source gives an empty list; an id outside it is an
    // internal error.
    if (!(clock_id >= 0 && static_cast<size_t>(clock_id) < m_clock_id_to_oterm_vec.size()))
        l_internal_error("clock_id < m_clock_id_to_oterm_vec.size()", __LINE__);
    return m_clock_id_to_oterm_vec[static_cast<size_t>(clock_id)];
}

int RTM_NEAREST_CLOCK_MAP::get_spine_tap_re(const TDB_NETLIST* tdb_netlist, const CDB_ATOM_OTERM* clock_oterm,
                                            const RTM_DRIX_SLOT& slot) const
{
    const CLOCK_DATA leaf = get_nearest_clock_data(clock_oterm, slot, true);
    if (!leaf.is_valid()) return -1;
    RTM_ASSERT(tdb_netlist != nullptr);
    return get_spine_tap_re_from_leaf(tdb_netlist->get_re_hop_manager(), static_cast<int>(leaf.get()));
}

// Climbs from the leaf towards the root and returns the last element of the first unbroken run of
// spine taps, or -1 if there is none. For a leaf followed by taps g1 and g2 and then another kind,
// the result is g2, the one nearer the root.
int RTM_NEAREST_CLOCK_MAP::get_spine_tap_re_from_leaf(const TDB_RE_HOP_MANAGER& hops, int leaf_hop_id)
{
    const DYGR_DIE_INFO* die = l_get_die_info();
    int result = -1;
    bool in_run = false;
    for (int hop = leaf_hop_id; hop != -1; hop = hops.get_parent(hop)) {
        const unsigned int gid = hops.get_gid(hop);
        // A hop without a routing element is passed over before the run starts but ends a run that
        // has started.
        if (gid == DEV_ILLEGAL_GLOBAL_ID) {
            if (in_run) break;
            continue;
        }
        const int kind = l_get_dev_element_enum(gid, die);
        // A wire ends the search whether or not a run has begun, so taps above the first wire are
        // not considered.
        if (kind == l_wire_kind) break;
        if (kind == l_spine_tap_kind) {
            in_run = true;
            result = static_cast<int>(gid);
        } else if (in_run) {
            break;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Slot locations and block kinds
// ---------------------------------------------------------------------------

bool RTM_NEAREST_CLOCK_MAP::get_slot_location(const RTM_DRIX_SLOT& slot, std::pair<int, int>& xy,
                                              const RTM_DRIX_SLOT_MGR& drix_slot_mgr, bool use_rowclk_tapoff_map,
                                              const RTM_TDB_NETLIST_MGR* rtm_tdb_netlist_mgr)
{
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_ITERM:
        case RTM_NODE_TYPE_BURIED:
        case RTM_NODE_TYPE_LATCH:
        case RTM_NODE_TYPE_FREE_FF: {
            // This branch is the one that needs the netlist manager, so callers that do not use
            // tap-off coordinates may pass null for it.
            if (use_rowclk_tapoff_map) {
                RTM_ASSERT(rtm_tdb_netlist_mgr);
                return get_tapoff_location_from_slot(slot, xy, rtm_tdb_netlist_mgr, drix_slot_mgr);
            }
            const CDB_ATOM_NODE* atom = slot.get_atom_node(drix_slot_mgr);
            const bool found = atom != nullptr && atom->get_location_index() != -1;
            if (!found) {
                // A flip-flop slot whose atom is a marked routing-fabric register may be unplaced,
                // and the answer is then false. For the other slot kinds a missing location trips
                // the assert.
                RTM_ASSERT(found || (slot.get_type() == RTM_NODE_TYPE_FF &&
                                     CUT_ATOM_UTIL::is_drix_marked_reg(slot.get_atom_node(drix_slot_mgr))));
                return false;
            }
            // The coordinates go into a local first, so xy stays untouched when the conversion
            // fails.
            std::pair<int, int> out;
            if (!l_get_gid_x_y(static_cast<unsigned int>(atom->get_location_index()), l_get_die_info(), out))
                return false;
            xy = out;
            return true;
        }
        case RTM_NODE_TYPE_RE:
            // A routing-element slot carries its gid itself, so no atom is needed to find its
            // place.
            return get_re_location(slot.get_re_gid(), xy, drix_slot_mgr.drix_util(), use_rowclk_tapoff_map);
        default:
            l_internal_error("unsupported slot type", __LINE__);
    }
}

bool RTM_NEAREST_CLOCK_MAP::get_re_location(unsigned int gid, std::pair<int, int>& xy, const DRIX::UTIL& drix_util,
                                            bool use_rowclk_tapoff_map)
{
    if (gid == DEV_ILLEGAL_GLOBAL_ID) return false;
    const DYGR_DIE_INFO* die = l_get_die_info();
    std::pair<int, int> out{-1, -1};
    // Without the tap-off option, or for an element that is not part of the routing, the element's
    // own coordinates are the answer.
    if (!use_rowclk_tapoff_map || !rtm_is_routing_gid(gid)) {
        l_get_gid_x_y(gid, die, out);
        xy = out;
        return true;
    }
    const unsigned int tapoff = drix_util.get_any_clk_re_gid_for_drix(gid, l_tapoff_kinds(), l_tapoff_search_steps);
    if (tapoff != DEV_ILLEGAL_GLOBAL_ID) {
        l_get_gid_x_y(tapoff, die, out);
        xy = out;
        return true;
    }
    // Where this assert lets the run continue, the element's own coordinates stand in for those of
    // the tap-off and the call still succeeds.
    RTM_DEV_ASSERT(false, "Couldn't find tapoff for gid %s", l_get_gid_string(gid, die).c_str());
    l_get_gid_x_y(gid, die, out);
    xy = out;
    return true;
}

bool RTM_NEAREST_CLOCK_MAP::get_atom_location(const CDB_ATOM_NODE* atom, std::pair<int, int>& xy)
{
    // A false result leaves xy as the caller set it.
    if (atom == nullptr || atom->get_location_index() == -1) return false;
    std::pair<int, int> out{-1, -1};
    l_get_gid_x_y(static_cast<unsigned int>(atom->get_location_index()), l_get_die_info(), out);
    xy = out;
    return true;
}

RTM_NEAREST_CLOCK_MAP::LAB_TYPE RTM_NEAREST_CLOCK_MAP::get_lab_type(const CDB_ATOM_NODE* atom)
{
    LAB_TYPE kind = UNKNOWN_LAB;
    if (rtm_atom_is_lab_ff(atom))
        kind = FF_LAB;
    else if (atom != nullptr && atom->is_ram())
        kind = RAM_LAB;
    else if (atom != nullptr && atom->is_lutram())
        kind = LUTRAM_LAB;
    else if (atom != nullptr && CUT_DRIX_UTIL::is_a_mac(atom))
        kind = DSP_LAB;
    else if (atom != nullptr && (atom->is_ddio_in() || atom->is_ddio_out()))
        kind = DDIO_LAB;
    else
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "unsupported atom type for atom %d(%s)",
                                        atom == nullptr ? -1 : atom->get_id(), l_hpath(atom).c_str());
    // The single-kind option puts all atoms into the FF_LAB grids. The kind is still worked out
    // first, so an unsupported atom is reported in that mode as well.
    return CFG::RTM_CLOCK_MAP_SINGLE_LAB_TYPE.m_value ? FF_LAB : kind;
}

RTM_NEAREST_CLOCK_MAP::LAB_TYPE RTM_NEAREST_CLOCK_MAP::get_lab_type_of_slot(const RTM_DRIX_SLOT& slot,
                                                                            const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    LAB_TYPE kind = FF_LAB;
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF:
        case RTM_NODE_TYPE_RE:
        case RTM_NODE_TYPE_FREE_FF:
            // A register in a routing element or a free flip-flop has no block kind of its own
            // here and shares the grids seeded by flip-flops.
            kind = FF_LAB;
            break;
        case RTM_NODE_TYPE_ITERM: {
            const CDB_ATOM_NODE* atom = slot.get_atom_node(drix_slot_mgr);
            // get_lab_type reports an internal error for atoms it does not know, so it is asked
            // just for these kinds. Terminals of other atoms keep the FF_LAB default.
            if (atom != nullptr && (atom->is_ram() || atom->is_lutram() || CUT_DRIX_UTIL::is_a_mac(atom) ||
                                    atom->is_ddio_in() || atom->is_ddio_out()))
                kind = get_lab_type(atom);
            break;
        }
        case RTM_NODE_TYPE_BURIED:
            kind = get_lab_type(slot.get_atom_node(drix_slot_mgr));
            break;
        default:
            // This return comes before the single-kind override, so a latch slot, for instance,
            // stays UNKNOWN_LAB in that mode too and its lookup ends without a clock.
            RTM_DBG::msg("INFO: got a request for lab type of slot %s", slot.get_string(drix_slot_mgr).c_str());
            return UNKNOWN_LAB;
    }
    return CFG::RTM_CLOCK_MAP_SINGLE_LAB_TYPE.m_value ? FF_LAB : kind;
}

const char* RTM_NEAREST_CLOCK_MAP::get_lab_type_name(LAB_TYPE lab_type)
{
    // Switching on the integer value lets a number outside the enumeration reach the default case.
    switch (static_cast<int>(lab_type)) {
        case FF_LAB:
            return "FF_LAB";
        case RAM_LAB:
            return "RAM_LAB";
        case DSP_LAB:
            return "DSP_LAB";
        case LUTRAM_LAB:
            return "LUTRAM_LAB";
        case DDIO_LAB:
            return "DDIO_LAB";
        case UNKNOWN_LAB:
            return "UNKNOWN_LAB";
        default:
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unknown lab type: %d",
                                            static_cast<int>(lab_type));
    }
    return "";
}

// ---------------------------------------------------------------------------
// Clock-source tracing
// ---------------------------------------------------------------------------

const TDB_EDGE* RTM_NEAREST_CLOCK_MAP::get_first_fanin_edge_if_has_exactly_one_fanin(const TDB_NODE* node,
                                                                                     const DRIX::UTIL& util)
{
    RTM_ASSERT(node != nullptr);
    const TDB_FANIN_EDGE_GROUP& fanins = node->fanin_edges();
    if (fanins.empty()) return nullptr;
    const TDB_NETLIST* netlist = node->get_netlist();
    if (fanins.size() == 1) return l_resolve(netlist, fanins.head());
    // Several fan-ins are ambiguous and normally give null, which stops a trace. With the
    // workaround on, the carry-in terminal of a cell whose lab has drix type 2 is exempt, and its
    // first edge is followed.
    if (!l_carry_workaround_on()) return nullptr;
    const CDB_ATOM_ITERM* iterm = node->get_iterm();
    if (iterm == nullptr || iterm->get_port_type() != l_carry_in_port_type) return nullptr;
    const CDB_ATOM_NODE* atom = iterm->get_my_node();
    if (atom == nullptr) return nullptr;
    if (util.get_lab_drix_type(static_cast<unsigned int>(atom->get_location_index())) != 2) return nullptr;
    return l_resolve(netlist, fanins.head());
}

const CDB_ATOM_OTERM* RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_clk_node(const TDB_NODE* node, const DRIX::UTIL& util)
{
    const TDB_NODE* clk_node = node;
    RTM_ASSERT(clk_node);
    // Walks back one edge at a time until a node has an output terminal. If the way is blocked by
    // no fan-in or by several, the loop stops at a node without a terminal and the result is null.
    while (clk_node->get_oterm() == nullptr) {
        const TDB_EDGE* edge = get_first_fanin_edge_if_has_exactly_one_fanin(clk_node, util);
        if (edge == nullptr) break;
        clk_node = edge->get_src_node(clk_node->get_netlist());
        RTM_ASSERT(clk_node);
    }
    return clk_node->get_oterm();
}

const TDB_EDGE* RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(const TDB_NODE* keeper,
                                                                  const TDB_NETLIST* tdb_netlist,
                                                                  const DRIX::UTIL& util)
{
    if (keeper == nullptr) l_internal_error("keeper != NULL", __LINE__);
    const TDB_EDGE* clk_edge = nullptr;
    if (!l_multi_clock_workaround_on()) {
        // With the workaround off, exactly one clock edge is required; zero and two are both
        // internal errors.
        if (keeper->deprecated_clock_edges_size() != 1)
            l_internal_error("keeper->deprecated_clock_edges_size(tdb_netlist) == 1", __LINE__);
        clk_edge = *keeper->begin_clock_edges();
    } else {
        if (keeper->deprecated_clock_edges_size() == 0)
            l_internal_error("keeper->deprecated_clock_edges_size(tdb_netlist) != 0", __LINE__);
        if (keeper->deprecated_clock_edges_size() >= 2) {
            l_multi_clock_notice_once();
            const CDB_ATOM_OTERM* first = nullptr;
            // A separate flag is needed because first may hold null for a clock that could not be
            // traced. The sequence null, A must count as two different clocks, which a null test
            // on first would miss.
            bool have_first = false;
            for (TDB_EDGE_ITER it = keeper->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
                const TDB_EDGE* edge = *it;
                RTM_ASSERT(edge != nullptr);
                const TDB_NODE* clk_node = edge->get_src_node(tdb_netlist);
                RTM_ASSERT(clk_node != nullptr);
                const CDB_ATOM_OTERM* oterm = get_clock_oterm_from_clk_node(clk_node, util);
                if (!have_first) {
                    first = oterm;
                    have_first = true;
                } else if (oterm != first) {
                    std::string name;
                    keeper->get_string_name(tdb_netlist, name);
                    const auto path = [](const CDB_ATOM_OTERM* t) {
                        return l_hpath(t == nullptr ? nullptr : t->get_my_node());
                    };
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                    "Found two different clocks driving %s: %s and %s", name.c_str(),
                                                    path(first).c_str(), path(oterm).c_str());
                }
            }
        }
        // All edges are known to share one source by now, so the first can speak for the rest.
        clk_edge = *keeper->begin_clock_edges();
    }
    if (clk_edge == nullptr) l_internal_error("clk_edge != NULL", __LINE__);
    return clk_edge;
}

const RTM_EDGE* RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(const RTM_NODE* keeper,
                                                                  const RTM_NETLIST* rtm_netlist,
                                                                  const DRIX::UTIL& util)
{
    RTM_ASSERT(rtm_netlist != nullptr);
    // A null keeper and a retiming register without a host node both become a null host node,
    // which the host overload reports as an internal error.
    const TDB_NODE* tdb_keeper = keeper == nullptr ? nullptr : keeper->get_tdb_node();
    const TDB_EDGE* edge = get_clock_edge_from_keeper(tdb_keeper, rtm_netlist->get_tdb_netlist(), util);
    return rtm_netlist->rtm_edge_from_tdb_edge(edge);
}

RNL_EDGE_P RTM_NEAREST_CLOCK_MAP::get_clock_edge_from_keeper(RNL_NODE_P keeper, const RNL_NETLIST* rnl_netlist,
                                                             const DRIX::UTIL& util)
{
    RTM_ASSERT(rnl_netlist != nullptr);
    if (keeper.is_rtm()) {
        const RTM_EDGE* edge = get_clock_edge_from_keeper(keeper.get_rtm_node(), rnl_netlist->get_rtm_netlist(), util);
        // The cast keeps the handle in its retiming form, so a missing edge matches the kind of
        // netlist that was asked.
        if (edge == nullptr) return RNL_EDGE_P(static_cast<const RTM_EDGE*>(nullptr));
        return RNL_EDGE_P(edge);
    }
    return RNL_EDGE_P(get_clock_edge_from_keeper(keeper.get_tdb_node(), rnl_netlist->get_tdb_netlist(), util));
}

const CDB_ATOM_OTERM* RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(const TDB_NODE* keeper,
                                                                              const DRIX::UTIL& util)
{
    if (keeper == nullptr) l_internal_error("keeper != NULL", __LINE__);
    const TDB_NETLIST* netlist = keeper->get_netlist();
    const TDB_EDGE* clk_edge = get_clock_edge_from_keeper(keeper, netlist, util);
    const TDB_NODE* clk_node = clk_edge->get_src_node(netlist);
    if (clk_node == nullptr) l_internal_error("clk_node != NULL", __LINE__);
    // The keeper must have a clock edge, but the trace from it may still stop early, so a null
    // result is possible.
    return get_clock_oterm_from_clk_node(clk_node, util);
}

int RTM_NEAREST_CLOCK_MAP::clock_tdb_node_to_clock_re_hop_id(const TDB_NETLIST* tdb_netlist, const TDB_NODE* node)
{
    RTM_ASSERT(tdb_netlist != nullptr && node != nullptr);
    if (node->fanin_edges_empty()) return -1;
    // The hop is attached to the interconnect edge in front of the clock node and not to the node,
    // so the first fan-in edge is the one to ask.
    return tdb_netlist->get_re_hop_for_ic_edge(l_resolve(tdb_netlist, node->fanin_edges().head()));
}

int RTM_NEAREST_CLOCK_MAP::keeper_tdb_node_to_clock_re_hop_id(const TDB_NETLIST* tdb_netlist, const TDB_NODE* keeper,
                                                              const DRIX::UTIL& util)
{
    const TDB_EDGE* clk_edge = get_clock_edge_from_keeper(keeper, tdb_netlist, util);
    const TDB_NODE* clk_node = clk_edge->get_src_node(tdb_netlist);
    if (clk_node == nullptr) l_internal_error("clk_node != NULL", __LINE__);
    // Callers have to allow for -1, which comes back when the clock node has no fan-in.
    return clock_tdb_node_to_clock_re_hop_id(tdb_netlist, clk_node);
}

int RTM_NEAREST_CLOCK_MAP::get_delay_to_logical_clock_source(const TDB_EDGE* edge, TDB_MAXMIN maxmin,
                                                             const TDB_CORNER* corner, const DRIX::UTIL& util)
{
    RTM_ASSERT(edge != nullptr);
    int sum = 0;
    for (;;) {
        // The delay is added before the source test, so the edge that leaves the source counts
        // too: edges of 40, 80 and 120 give 240.
        sum += edge->get_delay(maxmin, static_cast<TDB_DELAY_EDGE>(2), corner);
        const TDB_NODE* node = edge->get_src_node();
        RTM_ASSERT(node);
        if (node->get_oterm() != nullptr) return sum;
        const TDB_EDGE* next = get_first_fanin_edge_if_has_exactly_one_fanin(node, util);
        // A blocked trace is an internal error here, because a partial sum would look like a real
        // delay. The unateness walk returns a special value in the same situation.
        if (next == nullptr) {
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "tdb node %d has %ld fanins", node->get_id(),
                                            static_cast<long>(node->fanin_edges_size()));
        }
        edge = next;
    }
}

namespace {
// The unateness walk's error lines: behind the debug channel and, while
// RTM_DBG_MSG_LIMIT_ENFORCED is on, at most l_dbg_msg_limit of them.
void l_unateness_error(const std::string& text)
{
    // Static, so the limit counts messages over all calls and not for each trace.
    static RTM_DBG_CAP s_cap(l_dbg_msg_limit);
    if (l_channel()) RTM_DBG::msg_capped(s_cap, __FILE__, __LINE__, "ERROR: %s", text.c_str());
}
}  // namespace

int RTM_NEAREST_CLOCK_MAP::get_unateness_to_logical_clock_source(const TDB_EDGE* edge, const TDB_NETLIST* tdb_netlist,
                                                                 const DRIX::UTIL& util, bool fail_hard)
{
    RTM_ASSERT(edge != nullptr && tdb_netlist != nullptr);
    // Kept for the error text, which names the node where the trace began as well as the one where
    // it stopped.
    const TDB_EDGE* start = edge;
    int parity = 0;
    for (;;) {
        // Either bit marks the edge as inverting and flips the parity, so two inversions cancel to
        // 0 and three give 1.
        if ((edge->get_flags() & l_unateness_bits) != 0) parity ^= 1;
        const TDB_NODE* node = edge->get_src_node(tdb_netlist);
        RTM_ASSERT(node);
        if (node->get_oterm() != nullptr) {
            // The last edge is not an inversion, so there is nothing to take back and the parity
            // stands.
            if ((edge->get_flags() & l_unateness_bits) == 0) return parity;
            // An inversion inside the source's own cell (a flip-flop or a
            // logic cell driving its output node) is not a clock inversion.
            const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(tdb_netlist, node);
            const TDB_NODE* dst = edge->get_dst_node(tdb_netlist);
            // The exemption needs both ends of the edge in one atom and a destination without a
            // routing element. An inversion on a routed connection therefore still counts.
            if (atom != nullptr && (atom->is_ff() || atom->is_lutcell_comb()) && dst != nullptr &&
                dst->get_atom_id() == node->get_atom_id() &&
                tdb_netlist->get_re_gid_for_node(dst) == DEV_ILLEGAL_GLOBAL_ID) {
                const TDB_NETLIST_CELL* cell = tdb_netlist->get_cell_from_tdb_node(dst);
                if (cell != nullptr) {
                    const std::vector<int>& ids = cell->get_node_ids();
                    // The edge was already counted at the top of the loop, and this second flip
                    // cancels it. With one inversion before it, the parity goes from 1 to 0 there
                    // and back to 1 here.
                    if (std::find(ids.begin(), ids.end(), dst->get_id()) != ids.end()) parity ^= 1;
                }
            }
            return parity;
        }
        const TDB_EDGE* next = get_first_fanin_edge_if_has_exactly_one_fanin(node, util);
        if (next == nullptr) {
            std::string name, start_name;
            node->get_string_name(tdb_netlist, name);
            const TDB_NODE* start_node = start->get_dst_node(tdb_netlist);
            if (start_node != nullptr) start_node->get_string_name(tdb_netlist, start_name);
            char buf[4096];
            // snprintf cuts off names that are too long and still ends the text, so the fixed
            // buffer cannot overflow.
            std::snprintf(buf, sizeof(buf), "tdb node %d (%s)has %ld fanins start_node %d (%s)", node->get_id(),
                          name.c_str(), static_cast<long>(node->fanin_edges_size()),
                          start_node == nullptr ? -1 : start_node->get_id(), start_name.c_str());
            // The flag chooses between a development assert and a capped debug line.
            if (fail_hard)
                RTM_DEV_ASSERT(false, "%s", buf);
            else
                l_unateness_error(buf);
            // 2 cannot be mistaken for either parity. A caller that tests for nonzero treats it
            // like an inversion, so one that cares about the difference has to compare with 2.
            return 2;
        }
        edge = next;
    }
}
