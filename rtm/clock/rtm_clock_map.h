// The nearest-clock map: which clock leaf of the device clocks a register
// placed in a given slot.
//
// For every register slot the map names the clock leaf (a routing-element
// hop id of the host timing netlist) that would clock a register of a given
// clock source placed there, and from it the register's clock delay and the
// spine tap above the leaf. Two implementations sit behind one set of
// lookups, chosen once at construction: the grid map (one dense (x, y) grid
// per clock source and block kind, every cell holding the leaf of the
// nearest clocked register of that kind) and the family map (row-clock
// tap-offs and spine taps of the newer device family).
//
// The class also carries the class-level clock-source tracing: walks from a
// register's clock edge back to the atom output that is its logical clock
// source. A node is crossed backwards only when it has exactly one fan-in
// edge; a node whose atom terminal is an output terminal ends every walk.
// The tracing keeps no state and reads host data only, so it may run from
// parallel loops.
//
// Threads: construction, scan and the dumps run on the calling thread. The
// lookups are const and read only; after scan the grid map is never changed,
// so any number of threads may look it up without a lock.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <oneapi/tbb/mutex.h>

#include "host/dygr/dygr.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_dense_hash.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DYGR_DIE_INFO;
class RTM_EDGE;
class RTM_FLOW_STATE;
class RTM_NETLIST;
class RTM_NODE;
class RTM_TDB_NETLIST_MGR;
class RTM_DRIX_SLOT_MGR;
class TDB_CORNER;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;

namespace CLK {
class BLOCK_DB;
}

// One cell value of a clock map: the routing-element hop id of a clock leaf;
// all ones means none.
struct CLOCK_DATA
{
    unsigned int m_value = 0xFFFFFFFFu;

    CLOCK_DATA() = default;
    explicit CLOCK_DATA(unsigned int value) : m_value(value) {}
    bool is_valid() const { return m_value != 0xFFFFFFFFu; }
    unsigned int get() const { return m_value; }
    bool operator==(const CLOCK_DATA& o) const { return m_value == o.m_value; }
    bool operator!=(const CLOCK_DATA& o) const { return m_value != o.m_value; }
};

// One grid of the grid map: a cell per device location (bounds inclusive),
// row by row, each the leaf of the nearest planted seed.
class RTM_LOCATION_MAP
{
public:
    struct COORDS
    {
        int x = 0;
        int y = 0;
        COORDS() = default;
        COORDS(int cx, int cy) : x(cx), y(cy) {}
    };
    struct BFS_NODE
    {
        COORDS m_coords;
        CLOCK_DATA* m_clock_data = nullptr;
    };

    // Sizes an empty map to (max_x - min_x + 1) x (max_y - min_y + 1) cells
    // of none. The map must be empty and the bounds strictly ordered on each
    // axis (internal errors otherwise).
    void resize(int min_x, int max_x, int min_y, int max_y);
    // The cell at a location; outside the bounds is the internal error
    // "coords=%d, %d, bounds=x:%d to %d, y:%d to %d".
    const CLOCK_DATA& get_nearest_clock_data(COORDS coords) const;
    CLOCK_DATA& get_nearest_clock_data(COORDS coords);
    // Spreads the queued seeds over every cell: breadth-first, neighbour
    // offsets (0,-1), (0,+1), (-1,0), (+1,0), each cell written once.
    void multi_source_bfs();
    // "x: .. to .., y: .. to .." then one line of cells per row.
    void dump() const;

    // Queues a planted seed; its cell must be a cell of this map.
    void push_seed(COORDS coords, CLOCK_DATA* cell) { bfs_queue.push_back(BFS_NODE{coords, cell}); }
    bool is_empty() const { return m_min_x > m_max_x && m_min_y > m_max_y; }
    int min_x() const { return m_min_x; }
    int max_x() const { return m_max_x; }
    int min_y() const { return m_min_y; }
    int max_y() const { return m_max_y; }
    size_t num_queued() const { return bfs_queue.size(); }

private:
    size_t l_index(COORDS coords) const;

    int m_min_x = 1;
    int m_max_x = 0;
    int m_min_y = 1;
    int m_max_y = 0;
    std::vector<CLOCK_DATA> m_cells;
    std::deque<BFS_NODE> bfs_queue;
};

// Key policy of the tables keyed by a clock source output term: hashes the
// term's atom id, port type and index, so iteration order follows the
// netlist, never the term's address.
struct RTM_CLOCK_OTERM_KTL_OPS
{
    static unsigned int hash(const CDB_ATOM_OTERM* const& key) noexcept;
    static bool equal(const CDB_ATOM_OTERM* const& a, const CDB_ATOM_OTERM* const& b) noexcept { return a == b; }
};

// The family clock map of one clock source: where the clock's leaves sit on
// the clock network (per row-clock tap-off block the leaf of each tap-off
// offset, per spine tap its leaf), the sector clock of each leaf, and the
// per-slot caches that the pre-caching fills.
//
// Terms: the offset of a tap-off is |x(tap-off) - x(its sector-clock
// buffer)|; a tap-off block is the tap-off's clock block database block; a
// spine-tap key is (block id, node direction) of a spine tap, (-1, 4) none.
//
// Threads: the build runs on one thread without lock. Lookups only read,
// except that a lookup that records its answer takes m_mutex, and that a
// slot lookup keeps its walk's answer in a table of atomic words.
class RTM_LOCATION_MAP_T10
{
public:
    // (clock block id, CLK node direction).
    using SPINE_TAP_MUX = std::pair<int, int>;
    static const SPINE_TAP_MUX INVALID_SPINE_TAP_MUX;  // (-1, 4)

    using ROWCLK_VEC_MAP = KTL_HASH_LITE<int, std::vector<int>>;
    using SPINE_MAP = KTL_HASH_LITE<SPINE_TAP_MUX, int>;
    using HOP_MAP = KTL_HASH_LITE<int, int>;
    using SECTOR_MAP = KTL::DENSE_HASH<int, unsigned int>;
    // Placement (x, y) of a register -> gid of the tap-off above its leaf.
    using X_Y_TO_TAPOFF_MAP = KTL_HASH_LITE<std::pair<int, int>, unsigned int>;

    // Empty maps for the current device; the device's logic-block register
    // sites of type 2 must have exactly one z ("z_vec.size() == 1") when the
    // free flip-flop after a LUT is on.
    RTM_LOCATION_MAP_T10(const CDB_ATOM_OTERM* clock_oterm, const X_Y_TO_TAPOFF_MAP& x_y_to_rowclk_tapoff_map);
    RTM_LOCATION_MAP_T10(const RTM_LOCATION_MAP_T10&) = delete;
    RTM_LOCATION_MAP_T10& operator=(const RTM_LOCATION_MAP_T10&) = delete;

    // --- Build --------------------------------------------------------------------
    // Checks one register's clock leaf against its clock terms, then walks
    // the leaf into the map.
    void fill_in_map_for_node(const TDB_NODE* tdb_node, const TDB_NODE* clk_node, const CDB_ATOM_NODE* atom,
                              const CDB_ATOM_OTERM* clk_oterm, int leaf_re_hop_id, const TDB_NETLIST* tdb_netlist,
                              const TDB_RE_HOP_MANAGER* re_hop_mgr);
    // The leaf walk: the leaf claims its first tap-off offset, its first
    // spine-tap key and the hops from that spine tap up, each unless an
    // earlier leaf claimed it (the walk ends there).
    void fill_in_maps_from_leaves(int leaf_re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr);
    // The root pass, from a hop down in child order: inherits claimed hops'
    // leaves to unclaimed hops and spine-tap keys, completes the row-clock
    // vectors of the tap-offs it meets and stops below them.
    void fill_in_re_hop_map_from_root(int re_hop_id, int leaf_re_hop_id, const TDB_NETLIST* tdb_netlist,
                                      const TDB_RE_HOP_MANAGER* re_hop_mgr);
    // Every empty offset of the tap-off block's vector takes the leaf of the
    // nearest filled offset (the higher one at equal distance).
    void fill_in_rowclk_vec(unsigned int rowclk_tapoff_gid);
    // Completes every row-clock vector that holds a filled offset.
    void fill_in_all_rowclk_vecs();
    // Records the sector clock of a leaf (cross-sector check on only).
    void fill_in_leaf_clock_to_sector_map(int leaf_re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr);
    // Empties the build-only hop map.
    void post_init_cleanup();
    // From now on keeps the walk answers of the slot ids below the count;
    // any change of the maps drops them.
    void keep_walks(unsigned long long num_slot_ids);
    // Releases the row-clock vectors, the spine-tap map and the hop map;
    // caches, sector map and default stay.
    void pre_cache_leaf_clock_re_hop_id_from_slot_finalize();

    // The spine-tap key of a gid; INVALID_SPINE_TAP_MUX without node or
    // block, or with direction 4.
    static SPINE_TAP_MUX get_spine_tap_mux(unsigned int spine_tap_gid, const CLK::BLOCK_DB& block_db);

    // --- Slot lookups ---------------------------------------------------------------
    // The slot's leaf hop: from the per-slot cache with pre-caching on, else
    // by walking (once keep_walks has been called, a slot walked since the
    // maps last changed answers as before while nothing is recorded or
    // logged).
    int get_leaf_clock_re_hop_id_from_slot(const RTM_DRIX_SLOT& slot, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                           const RTM_DRIX_SLOT_MGR& slot_mgr, bool update);
    // The walk from the slot's clock element up to a known tap-off or spine
    // tap; with update and recording on, the answer is recorded.
    int get_leaf_clock_re_hop_id_from_slot_no_cache(const RTM_DRIX_SLOT& slot, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                    const RTM_DRIX_SLOT_MGR& slot_mgr, bool update);
    // The walk from a clock element (start) up to the first tap-off block
    // with leaves or spine tap; with update and recording on, the leafless
    // tap-off blocks and unknown spine taps passed take the answer.
    int get_leaf_clock_re_hop_id_from_clock_gid(unsigned int start_gid, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                bool update);
    // The index of the filled entry nearest to the base offset.
    static int find_nearest_valid_offset(int base_offset, const std::vector<int>& re_hop_vec);
    // The sector-clock gid above the slot's leaf, -1 when none is known.
    int get_sector_clock_re_gid_from_slot(const RTM_DRIX_SLOT& slot, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                          const RTM_DRIX_SLOT_MGR& slot_mgr, bool update);
    // Stores the slot's walked leaf in the per-slot cache (hash, then vector).
    void pre_cache_leaf_clock_re_hop_id_from_slot(const RTM_DRIX_SLOT& slot, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                  const RTM_DRIX_SLOT_MGR& slot_mgr, bool update);

    // --- State ---------------------------------------------------------------------
    const ROWCLK_VEC_MAP& get_rowclk_vec_map() const { return m_rowclk_vec_map; }
    const SPINE_MAP& get_spine_map() const { return m_spine_map; }
    const HOP_MAP& get_re_hop_to_leaf_map() const { return m_re_hop_to_leaf_map; }
    const HOP_MAP& get_leaf_clock_re_hop_id_from_slot_hash_cache() const
    {
        return m_leaf_clock_re_hop_id_from_slot_hash_cache;
    }
    const std::vector<int>& get_leaf_clock_re_hop_id_from_slot_vec_cache() const
    {
        return m_leaf_clock_re_hop_id_from_slot_vec_cache;
    }
    bool uses_hash_cache() const { return m_use_hash_cache; }
    int get_default_clock_re_hop_id() const { return m_default_clock_re_hop_id; }
    const CDB_ATOM_OTERM* get_clock_oterm() const { return m_clock_oterm; }
    const SECTOR_MAP& get_leaf_clock_to_sector_map() const { return m_leaf_clock_to_sector_map; }
    const X_Y_TO_TAPOFF_MAP& get_x_y_to_rowclk_tapoff_map() const { return m_x_y_to_rowclk_tapoff_map; }
    const DYGR_DIE_INFO* die_info() const { return m_die_info; }
    const CLK::BLOCK_DB& block_db() const { return *m_block_db; }
    const DRIX::UTIL& drix_util() const { return m_drix_util; }
    int get_lab_drix_z() const { return m_lab_drix_z; }
    unsigned int get_num_rowclk_vecs() const { return m_rowclk_vec_map.size(); }
    unsigned int get_num_spine_taps() const { return m_spine_map.size(); }
    // Writable views for tests that set up a map by hand.
    ROWCLK_VEC_MAP& mutable_rowclk_vec_map()
    {
        forget_walks();
        return m_rowclk_vec_map;
    }
    SPINE_MAP& mutable_spine_map()
    {
        forget_walks();
        return m_spine_map;
    }
    void set_default_clock_re_hop_id(int re_hop_id)
    {
        forget_walks();
        m_default_clock_re_hop_id = re_hop_id;
    }
    // The number of walk answers kept (see get_leaf_clock_re_hop_id_from_slot).
    size_t get_num_kept_walks() const;

private:
    // The two walks; `clean` is cleared when a walk ends on a developer
    // assertion (its answer is then not kept).
    int walk_from_slot(const RTM_DRIX_SLOT& slot, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                       const RTM_DRIX_SLOT_MGR& slot_mgr, bool update, bool& clean);
    int walk_from_clock_gid(unsigned int start_gid, const TDB_RE_HOP_MANAGER* re_hop_mgr, bool update, bool& clean);
    // Drops the kept walk answers; every change of the maps calls it.
    void forget_walks();
    // Stores a slot's leaf in the vector cache, growing it with empty
    // entries for an id beyond its size.
    static void l_store(std::vector<int>& vec, int slot_id, int hop);
    // Claims a hop for the leaf; false when an earlier leaf has it.
    bool l_map_hop(int re_hop_id, int leaf_re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr);

    // Tap-off block -> leaf hop per tap-off offset, -1 for none yet.
    ROWCLK_VEC_MAP m_rowclk_vec_map;
    // Spine-tap key -> leaf hop.
    SPINE_MAP m_spine_map;
    // Hop -> leaf hop; only during a build.
    HOP_MAP m_re_hop_to_leaf_map;
    // Slot id -> leaf hop, while the per-slot cache is a hash.
    HOP_MAP m_leaf_clock_re_hop_id_from_slot_hash_cache;
    // Leaf hop by slot id, once the per-slot cache is a vector.
    std::vector<int> m_leaf_clock_re_hop_id_from_slot_vec_cache;
    bool m_use_hash_cache = true;
    // The answer when nothing is found.
    int m_default_clock_re_hop_id = -1;
    const CDB_ATOM_OTERM* m_clock_oterm;
    // Guards the lookups that record their answers.
    tbb::mutex m_mutex;
    // Walk answers by slot id, each the word (location gid << 32 | leaf hop),
    // all ones for none, in chunks allocated by the first lookup that keeps
    // an answer in them. Lookups fill them concurrently; only the calling
    // thread drops them.
    struct WALK_TABLE
    {
        static constexpr unsigned int CHUNK = 1024;
        std::vector<std::atomic<std::atomic<unsigned long long>*>> m_chunks;
        unsigned long long m_num_ids = 0;
        WALK_TABLE() = default;
        WALK_TABLE(const WALK_TABLE&) = delete;
        WALK_TABLE& operator=(const WALK_TABLE&) = delete;
        ~WALK_TABLE() { clear(); }
        void clear();
        std::atomic<unsigned long long>* entry(unsigned long long id, bool create);
    };
    WALK_TABLE m_walked;
    // The owner's placement -> tap-off map.
    const X_Y_TO_TAPOFF_MAP& m_x_y_to_rowclk_tapoff_map;
    // Leaf hop -> sector-clock gid (-1 none).
    SECTOR_MAP m_leaf_clock_to_sector_map;
    const DYGR_DIE_INFO* m_die_info;
    const CLK::BLOCK_DB* m_block_db;
    DRIX::UTIL m_drix_util;
    // z of the logic-block register site of type 2 with the free flip-flop
    // after a LUT on, else -1.
    int m_lab_drix_z = -1;
};

class RTM_NEAREST_CLOCK_MAP
{
public:
    // The kind of logic block whose clocking a slot follows; the grid map
    // keeps one set of grids per kind 0 to 4.
    enum LAB_TYPE
    {
        FF_LAB = 0,
        RAM_LAB = 1,
        DSP_LAB = 2,
        LUTRAM_LAB = 3,
        DDIO_LAB = 4,
        UNKNOWN_LAB = 6,
    };
    static constexpr int NUM_LAB_TYPES = 5;

    // The "none" cell value (all ones); the grid lookup answers a reference
    // to it when it has no answer.
    static const CLOCK_DATA s_invalid_clock_data;

    using LOCATION_MAPS = KTL_HASH_LITE<RTM_INVARIANT_OTERM, RTM_LOCATION_MAP, RTM_INVARIANT_OTERM::KTL_OPS>;

    // Builds empty tables for the current device (DMGR_UTILITY) and copies
    // the two implementation options; later changes of the options do not
    // affect the map. A corner count of 0 is the internal error
    // "num_corners > 0".
    explicit RTM_NEAREST_CLOCK_MAP(RTM_FLOW_STATE* flow_state);
    ~RTM_NEAREST_CLOCK_MAP();
    RTM_NEAREST_CLOCK_MAP(const RTM_NEAREST_CLOCK_MAP&) = delete;
    RTM_NEAREST_CLOCK_MAP& operator=(const RTM_NEAREST_CLOCK_MAP&) = delete;

    // --- Clock-id map ------------------------------------------------------------
    // One entry per host clock id (largest id + 1), every entry emptied.
    void reset_clock_id_to_oterm_map();
    // Appends the terminal to the clock's entry unless it holds it already;
    // an id beyond the map is "clock_id < m_clock_id_to_oterm_vec.size()".
    void add_clock_id_to_oterm_map(int clock_id, const CDB_ATOM_OTERM* clock_oterm);
    void dump_clock_id_to_oterm_map(const TDB_NETLIST* tdb_netlist) const;
    const std::vector<std::vector<const CDB_ATOM_OTERM*>>& get_clock_id_to_oterm_vec() const
    {
        return m_clock_id_to_oterm_vec;
    }
    // The clock's output terms; an id beyond the map is
    // "clock_id < m_clock_id_to_oterm_vec.size()".
    const std::vector<const CDB_ATOM_OTERM*>& get_clock_oterms(int clock_id) const;

    // --- Build and lookups -------------------------------------------------------
    // Builds the map chosen at construction (nothing with RTM_ENABLE_CLOCK_MAP
    // off). The INI key "rtm_clock_map_check_all_valid_gids" runs the gid
    // self-check first.
    void scan();
    // The clock leaf for a register of the clock in the slot, -1 when none.
    CLOCK_DATA get_nearest_clock_data(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot, bool verbose) const;
    // The grid map's answer: a grid cell or s_invalid_clock_data.
    const CLOCK_DATA& get_nearest_clock_data_manhatan(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot,
                                                      bool verbose) const;
    // get_nearest_clock_data with the verbose flag on, as an int.
    int get_nearest_clock_re_hop_id(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot) const;
    // The leaf's delay in ps for the maximum (TDB_MAX) or minimum (TDB_MIN)
    // of a corner; 0x80000001 when there is no leaf.
    int get_clock_delay(const TDB_NETLIST* tdb_netlist, const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot,
                        TDB_MAXMIN maxmin, const TDB_CORNER* corner) const;
    // The gid of the sector clock element serving the slot: -1 unless
    // RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK is on and the family form
    // was chosen (whose answer is not built yet).
    int get_sector_clock_re_gid_from_slot(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot) const;
    // The gid of the spine tap above the slot's leaf, -1 when none.
    int get_spine_tap_re(const TDB_NETLIST* tdb_netlist, const CDB_ATOM_OTERM* clock_oterm,
                         const RTM_DRIX_SLOT& slot) const;

    // The walk of get_spine_tap_re from a clock leaf toward its root: the
    // gid of the last spine tap (kind 318) of the first run of them; a wire
    // (kind 281) before that run, or the root, gives -1.
    static int get_spine_tap_re_from_leaf(const TDB_RE_HOP_MANAGER& hops, int leaf_hop_id);

    // The grid build, in this order, from scan.
    void initialize_maps();
    void multi_source_bfs();

    // --- Family map: build ---------------------------------------------------------
    using T10_CLOCK_MAP =
        KTL_HASH_LITE<const CDB_ATOM_OTERM*, std::unique_ptr<RTM_LOCATION_MAP_T10>, RTM_CLOCK_OTERM_KTL_OPS>;
    using X_Y_TO_TAPOFF_MAP = RTM_LOCATION_MAP_T10::X_Y_TO_TAPOFF_MAP;
    using DELAY_ID = MC_MICRO_DELAYS_VEC_16::DELAY_ID;
    using HOP_DELAY_MAP = KTL_HASH_LITE<int, DELAY_ID>;
    using GID_DELAY_MAP = KTL_HASH_LITE<unsigned int, DELAY_ID>;
    using X_Y_DELAY_MAP = KTL_HASH_LITE<std::pair<int, int>, DELAY_ID>;

    // Builds the family map from scratch from the run's netlist (from scan).
    void initialize_maps_t10();
    // Records a register's placement -> the tap-off above its clock leaf.
    void fill_in_x_y_to_rowclk_tapoff_map(const TDB_NODE* tdb_node, const TDB_NODE* clk_node, const CDB_ATOM_NODE* atom,
                                          const CDB_ATOM_OTERM* clk_oterm, int leaf_re_hop_id,
                                          const TDB_NETLIST* tdb_netlist, const TDB_RE_HOP_MANAGER* re_hop_mgr);
    // The family finalize on every family map; the plain form runs it only
    // with the family map chosen.
    void pre_cache_leaf_clock_re_hop_id_from_slot_finalize_t10();
    void pre_cache_leaf_clock_re_hop_id_from_slot_finalize();
    // The stored last-hop delay of a clock leaf; zero and found false with
    // the clock-map delays off or when the leaf has none.
    MC_MICRO_DELAYS get_leaf_clock_re_delay_from_tdb_re_hop_id(int leaf_re_hop_id, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                               bool& found) const;

    // --- Family map: slot lookups ----------------------------------------------------
    // The family answer behind the public lookups (the flag has no effect).
    CLOCK_DATA get_nearest_clock_data_t10(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot,
                                          bool verbose) const;
    int get_sector_clock_re_gid_from_slot_t10(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot) const;
    // The leaf hop that feeds the slot's register in the present timing
    // netlist, -1 when none.
    static int get_pre_existing_leaf_clk_re_hop_from_slot(const RTM_DRIX_SLOT& slot,
                                                          const RTM_TDB_NETLIST_MGR* rtm_tdb_netlist_mgr,
                                                          const RTM_DRIX_SLOT_MGR& drix_slot_mgr);
    // The (x, y) of the row-clock tap-off above that leaf; false when none.
    static bool get_tapoff_location_from_slot(const RTM_DRIX_SLOT& slot, std::pair<int, int>& xy,
                                              const RTM_TDB_NETLIST_MGR* rtm_tdb_netlist_mgr,
                                              const RTM_DRIX_SLOT_MGR& drix_slot_mgr);

    // --- Family map: pre-caching and slot delays ---------------------------------------
    // Caches every dual-graph slot's leaf per relevant clock and its delay
    // id, then releases the walk maps and the gid- and placement-keyed delay
    // maps.
    void pre_cache_slot_maps();
    void pre_cache_leaf_clock_re_hop_id_from_slot(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot);
    void pre_cache_leaf_clock_re_hop_id_from_slot_t10(const CDB_ATOM_OTERM* clock_oterm, const RTM_DRIX_SLOT& slot);
    // The delay id of a slot's last-hop clock delay, -1 when none.
    DELAY_ID get_leaf_clock_re_delay_id_from_slot(const RTM_DRIX_SLOT& slot) const;
    // The slot's last-hop clock delay; zero and found false when none.
    MC_MICRO_DELAYS get_leaf_clock_re_delay_from_slot(const RTM_DRIX_SLOT& slot, const TDB_RE_HOP_MANAGER* re_hop_mgr,
                                                      bool& found) const;

    // --- Dumps ---------------------------------------------------------------------
    // Every grid map, kind by kind.
    void dump() const;
    // The family map's leaf-delay tables.
    void dump_delays() const;
    // Every keeper slot's leaf per family map, with the public answer.
    void dump_t10_mappings();
    // "re_forest.dot" (the clock routing trees feeding retimable registers)
    // and "re_hop.dump" in the current directory; with the INI key
    // "rtm_clock_map_check_all_valid_gids" on, the gid self-check instead.
    // False when a file cannot be opened or written: the line
    // "dump_re_clock_trees: open failed: PATH" (or "write failed") goes to
    // the debug log and into `error`, and no partial file stays behind.
    static bool dump_re_clock_trees(std::string* error = nullptr);

    // --- State ---------------------------------------------------------------------
    bool uses_t10_clock_map() const { return m_use_t10_clock_map; }
    bool uses_rowclk_tapoff_map() const { return m_use_rowclk_tapoff_map; }
    bool is_dspf_base_device() const { return m_is_dspf_base_device; }
    const LOCATION_MAPS& get_location_maps(LAB_TYPE lab_type) const;
    const DRIX::UTIL& drix_util() const { return *m_drix_util; }
    const DYGR_DIE_INFO* die_info() const { return m_die_info; }
    RTM_FLOW_STATE* flow_state() const { return m_flow_state; }
    const X_Y_TO_TAPOFF_MAP& get_x_y_to_rowclk_tapoff_map() const { return m_x_y_to_rowclk_tapoff_map; }
    const T10_CLOCK_MAP& get_t10_clock_map() const { return m_t10_clock_map; }
    // The family map of a clock term, null when it has none.
    RTM_LOCATION_MAP_T10* find_t10_clock_map(const CDB_ATOM_OTERM* clock_oterm) const;
    unsigned int get_num_t10_clock_maps() const { return m_t10_clock_map.size(); }
    const HOP_DELAY_MAP& get_tdb_re_hop_id_clock_leaf_re_delays() const { return m_tdb_re_hop_id_clock_leaf_re_delays; }
    const GID_DELAY_MAP& get_gid_clock_leaf_re_delays_map() const { return m_gid_clock_leaf_re_delays_map; }
    const X_Y_DELAY_MAP& get_x_y_clock_leaf_re_delays() const { return m_x_y_clock_leaf_re_delays; }
    const MC_MICRO_DELAYS_VEC_16& get_clock_leaf_re_delays_vec() const { return m_clock_leaf_re_delays_vec; }
    const std::vector<DELAY_ID>& get_slot_leaf_clock_re_delay_id_vec() const
    {
        return m_slot_leaf_clock_re_delay_id_vec;
    }
    // Whether a pre-caching pass has released the walk maps of this build.
    bool is_pre_cache_released() const { return m_pre_cache_released; }

    // --- Slot locations and block kinds (class-level) ----------------------------
    // The device (x, y) that decides a slot's clock; false when the slot has
    // no location yet. With the tap-off flag the location is that of the
    // row-clock tap-off above the slot.
    static bool get_slot_location(const RTM_DRIX_SLOT& slot, std::pair<int, int>& xy,
                                  const RTM_DRIX_SLOT_MGR& drix_slot_mgr, bool use_rowclk_tapoff_map,
                                  const RTM_TDB_NETLIST_MGR* rtm_tdb_netlist_mgr);
    // The (x, y) of a gid; false for gid -1.
    static bool get_re_location(unsigned int gid, std::pair<int, int>& xy, const DRIX::UTIL& drix_util,
                                bool use_rowclk_tapoff_map);
    // The (x, y) of a placed atom; false when it is unplaced.
    static bool get_atom_location(const CDB_ATOM_NODE* atom, std::pair<int, int>& xy);
    static LAB_TYPE get_lab_type(const CDB_ATOM_NODE* atom);
    static LAB_TYPE get_lab_type_of_slot(const RTM_DRIX_SLOT& slot, const RTM_DRIX_SLOT_MGR& drix_slot_mgr);
    // "FF_LAB" ... "UNKNOWN_LAB"; 5 or above 6 is "Unknown lab type: %d".
    static const char* get_lab_type_name(LAB_TYPE lab_type);

    // --- Clock-source tracing (class-level) --------------------------------------
    // The single fan-in edge of a node, null when it has none or several or
    // when the edge no longer resolves. While the INI key
    // "rtm_workaround_carry_drix_multiple_clock_fanin" (default on) is set,
    // a carry-chain register site (input term of port type 7 whose atom's
    // location has logic-block register type 2) answers its first fan-in.
    static const TDB_EDGE* get_first_fanin_edge_if_has_exactly_one_fanin(const TDB_NODE* node, const DRIX::UTIL& util);
    // Walks back from a clock node to the first node with an output term
    // and answers that term; null when the walk stops before one.
    static const CDB_ATOM_OTERM* get_clock_oterm_from_clk_node(const TDB_NODE* node, const DRIX::UTIL& util);
    // The clock edge of a keeper. With the INI key "workaround_case_339560"
    // (default on) several clock edges are accepted when they all trace to
    // one clock source; otherwise exactly one is required.
    static const TDB_EDGE* get_clock_edge_from_keeper(const TDB_NODE* keeper, const TDB_NETLIST* netlist,
                                                      const DRIX::UTIL& util);
    // The same for a retiming node (through the timing node behind it); null
    // when the clock edge has no live retiming edge.
    static const RTM_EDGE* get_clock_edge_from_keeper(const RTM_NODE* keeper, const RTM_NETLIST* rtm_netlist,
                                                      const DRIX::UTIL& util);
    // Either form, by the handle's kind; a retiming handle without edge
    // gives the empty retiming handle.
    static RNL_EDGE_P get_clock_edge_from_keeper(RNL_NODE_P keeper, const RNL_NETLIST* rnl_netlist,
                                                 const DRIX::UTIL& util);
    // The clock source output term of a keeper (through its clock edge), in
    // the keeper's own netlist; null when the walk finds none.
    static const CDB_ATOM_OTERM* get_clock_oterm_from_keeper_node(const TDB_NODE* keeper, const DRIX::UTIL& util);
    // The hop of a clock node's first fan-in edge, -1 when none.
    static int clock_tdb_node_to_clock_re_hop_id(const TDB_NETLIST* tdb_netlist, const TDB_NODE* node);
    // The clock leaf feeding a keeper's clock pin, -1 when none.
    static int keeper_tdb_node_to_clock_re_hop_id(const TDB_NETLIST* tdb_netlist, const TDB_NODE* keeper,
                                                  const DRIX::UTIL& util);
    // The summed delay (ps) from the edge back to the logical clock source.
    static int get_delay_to_logical_clock_source(const TDB_EDGE* edge, TDB_MAXMIN maxmin, const TDB_CORNER* corner,
                                                 const DRIX::UTIL& util);
    // 0 not inverted, 1 inverted, 2 unknown (the walk got stuck).
    static int get_unateness_to_logical_clock_source(const TDB_EDGE* edge, const TDB_NETLIST* tdb_netlist,
                                                     const DRIX::UTIL& util, bool fail_hard);

private:
    // One chained table per LAB_TYPE 0 to 4, keyed by the clock source.
    LOCATION_MAPS m_location_maps[NUM_LAB_TYPES];
    // Clock sources per host clock id, without duplicates, in insertion order.
    std::vector<std::vector<const CDB_ATOM_OTERM*>> m_clock_id_to_oterm_vec;
    // Family clock map
    // Placement (x, y) of a register -> the tap-off above its clock leaf.
    X_Y_TO_TAPOFF_MAP m_x_y_to_rowclk_tapoff_map;
    // One family map per clock source.
    T10_CLOCK_MAP m_t10_clock_map;
    // Clock leaf hop -> delay id of its last-hop delay.
    HOP_DELAY_MAP m_tdb_re_hop_id_clock_leaf_re_delays;
    // Register-slot location gid -> delay id.
    GID_DELAY_MAP m_gid_clock_leaf_re_delays_map;
    // Placement (x, y) -> delay id.
    X_Y_DELAY_MAP m_x_y_clock_leaf_re_delays;
    // The store the three delay maps point into; one id per map entry.
    MC_MICRO_DELAYS_VEC_16 m_clock_leaf_re_delays_vec;
    // Delay id per register-slot id (pre-caching).
    std::vector<DELAY_ID> m_slot_leaf_clock_re_delay_id_vec;
    // Set by a pre-caching pass, cleared by the next build.
    bool m_pre_cache_released = false;
    // End family clock map
    // Every delay 0.
    MC_MICRO_DELAYS m_zero_delays;
    RTM_FLOW_STATE* m_flow_state;
    std::unique_ptr<DRIX::UTIL> m_drix_util;
    const DYGR_DIE_INFO* m_die_info = nullptr;
    bool m_is_dspf_base_device = false;
    bool m_use_rowclk_tapoff_map;
    bool m_use_t10_clock_map;
};
