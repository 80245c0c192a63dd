// Static hold constraints: before the first solve of a run, for every keeper
// site that can take a register, the synchronous data paths ending there are
// walked backwards through combinational nodes and single-register sites,
// adding up short-path delays at the hold corner. Where a path from an
// upstream register site is not longer than the destination's hold
// requirement, the constraint graph gets an s_hold constraint that allows at
// most one register on the stretch from the source slot to the destination
// slot.
//
// The same backward walk also runs in two other modes: classification mode
// records failing and passing hold paths and writes them to four log files,
// and find mode lists the hold paths that stand behind one hold constraint.
//
// The walk keeps its own stack (no recursion), so the depth of a path is
// bounded only by memory. The global pass runs serially or as a TBB loop over
// node-id ranges; both place the same constraints (see check_node). The other
// modes run on the calling thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class DBCM_BUNDLE;
class DYGR_DIE_INFO;
class DYGR_ROUTE_INFO;
class RBF_EDGE;
class RTM_CONSTRAINT_GRAPH;
class RTM_CORNER_MGR;
class RTM_DELAY_MODEL;
class RTM_DOMAIN_MGR;
class RTM_DUAL_GRAPH;
class RTM_NC_PATH_ENTRY;
class RTM_NEAREST_CLOCK_MAP;
class RTM_PERF;
class RTM_SKIP;
class TDB_CORNER;
class U2B2_PORT_MAP_DB;

// The larger legal value: a when b is illegal or not larger, b when a is
// illegal or smaller, `dflt` when both are illegal. 0x80000001 and
// 0x7FFFFFFF are illegal.
int rtm_max_if_legal(int a, int b, int dflt);

class RTM_STATIC_HOLD
{
public:
    // The node ids of the unified view (below size()) on the current path.
    // Dense, one bit per id, for the passes over every keeper site; sparse,
    // the ids held, for find mode, whose walk from one destination touches
    // few nodes: a fresh sparse set costs what the walk visits, not the
    // netlist's size.
    class VISITED
    {
    public:
        // Dense over n ids, the new ones set to `value`.
        void resize(unsigned int n, bool value)
        {
            m_sparse = false;
            m_ids.clear();
            m_bits.resize(n, value);
            m_size = n;
        }
        // Empty and sparse over n ids.
        void make_sparse(unsigned int n)
        {
            m_sparse = true;
            m_bits.resize(0, false);
            m_ids.clear();
            m_size = n;
        }
        unsigned int size() const { return m_size; }
        bool operator[](unsigned int id) const { return m_sparse ? m_ids.exists(id) : m_bits[id]; }
        void set(unsigned int id, bool value)
        {
            if (!m_sparse)
                m_bits.set(id, value);
            else if (value)
                m_ids.insert(id);
            else
                m_ids.erase(id);
        }

    private:
        KTL_BOOL_VECTOR m_bits;
        KTL_HASH_SET_LITE<unsigned int> m_ids;
        unsigned int m_size = 0;
        bool m_sparse = false;
    };
    // The current path, destination at the bottom: each node with the delay
    // of the edge through which the walk entered it from upstream.
    using PATH_STACK = std::vector<std::pair<RNL_NODE_P, int>>;
    using NODE_PATH = std::vector<RNL_NODE_P>;
    using NC_PATHS = std::vector<std::vector<RTM_NC_PATH_ENTRY>>;
    // The source dual-graph node of interest of apply and classification mode.
    static constexpr unsigned int NO_NODE_OF_INTEREST = 0xFFFFFFFFu;

    // Port names of atom terms through the device's port maps.
    class U2B2_UTIL
    {
    public:
        // Takes the device bundle and its port-map database.
        U2B2_UTIL();
        // The timing-port or top-level port name of a term; false, and `out`
        // unchanged, when the port map has none.
        bool get_timing_port_string(const CDB_ATOM_ITERM* iterm, std::string& out) const;
        bool get_timing_port_string(const CDB_ATOM_OTERM* oterm, std::string& out) const;
        bool get_top_level_port_string(const CDB_ATOM_ITERM* iterm, std::string& out) const;
        bool get_top_level_port_string(const CDB_ATOM_OTERM* oterm, std::string& out) const;

    private:
        template <class TERM>
        bool l_port_string(const TERM* term, int map_type, std::string& out) const;

        const DBCM_BUNDLE* m_bundle;
        U2B2_PORT_MAP_DB* m_port_map_db;
    };

    // Keeps the pointers (all borrowed; the clock map may be null, then clock
    // skew finds no clock), the slot manager's netlist view and the corner
    // manager's hold corner index, and takes the current device's die info
    // and route info: none is the internal error "dev_device", "m_die_info"
    // or "m_route_info".
    RTM_STATIC_HOLD(RTM_DUAL_GRAPH* dual_graph, RTM_CONSTRAINT_GRAPH* constraint_graph, RTM_SKIP* skip,
                    RTM_NEAREST_CLOCK_MAP* nearest_clock_map, const RTM_DOMAIN_MGR* domain_mgr,
                    RTM_DELAY_MODEL* delay_model, const RTM_DRIX_SLOT_MGR& drix_slot_mgr, RTM_CORNER_MGR* corner_mgr);
    ~RTM_STATIC_HOLD();
    RTM_STATIC_HOLD(const RTM_STATIC_HOLD&) = delete;
    RTM_STATIC_HOLD& operator=(const RTM_STATIC_HOLD&) = delete;

    // --- Apply mode ----------------------------------------------------------------
    // The global pass over every keeper site (serial, or parallel with
    // RTM_PARALLELIZE_ADD_HOLD_TIMING_CONSTRAINTS). The parallel pass stops
    // `perf` (may be null) while it runs; on any way out the constraint
    // graph's batch is closed or dropped, the multi-threaded flag cleared and
    // the counter running again. Logs "Added %u HOLD constraints".
    void apply_global_hold_constraints(RTM_PERF* perf);
    // Disables the recorded constraints over placeholder slots and forgets
    // them; false, and nothing logged, when there are none.
    bool clear_drix_reg_constraints();

    // Destination set-up and first step of the walk from keeper site `dst`.
    // Apply and classification mode pass NO_NODE_OF_INTEREST and null.
    void apply_or_find_hold_constraints_to_node(RNL_NODE_P dst, VISITED& visited, PATH_STACK& stack,
                                                unsigned int src_node_of_interest, NC_PATHS* paths);
    // One step of the walk at `node`, entered through `edge` towards `dst`;
    // true when a constraint was placed for a failing path at or upstream of
    // `node`. A step is placed when the graph accepts the constraint or
    // already holds it; only the graph's refusals (a self loop, both ends at
    // the host) make it false, in the serial and the parallel pass alike.
    bool check_node(RNL_NODE_P dst, const CDB_ATOM_OTERM* dst_clock, int dst_clock_delay, RNL_NODE_P node,
                    RNL_EDGE_P edge, int th, int delay, int num_reg, bool over_placeholder, VISITED& visited,
                    PATH_STACK& stack, unsigned int src_node_of_interest, NC_PATHS* paths, uint64_t depth);

    // --- Delays --------------------------------------------------------------------
    // The clock source of a keeper site's clock for clock skew; null (with a
    // debug line) when there is none.
    const CDB_ATOM_OTERM* get_clock_oterm(RNL_NODE_P keeper) const;
    // Clock arrival at the keeper site's slot: the mean of the minimum and
    // maximum at the hold corner, or 0x80000001 (with a debug line).
    int get_clock_delay(RNL_NODE_P keeper, const CDB_ATOM_OTERM* clock) const;
    // Clock-to-output delay of a path source leaving through `edge`.
    int get_tco(RNL_NODE_P node, RNL_EDGE_P edge) const;
    // Hold delay of one edge at the hold corner (illegal delays count 0).
    int get_edge_delay(RNL_EDGE_P edge) const;

    // --- Classification mode ---------------------------------------------------------
    // Walks every keeper site as the global pass does without adding
    // constraints, then writes the four path files (dump_all_classes).
    void classify_hold_paths();
    // "hold_violating_paths.log", "hold_satisfying_paths.log" (distinct lines,
    // sorted) and their "_verbose" twins (one line per path, in order), in
    // the working directory. A file that cannot be opened is logged as
    // "Open failed: %s".
    void dump_all_classes();
    void dump_class(std::set<std::string>& lines, std::vector<std::string>& all,
                    const std::vector<NODE_PATH>& paths) const;
    // Appends the element descriptions of `path`, offsets taken from
    // `reference`.
    void dump_path(std::string& line, const std::string& reference, const NODE_PATH& path) const;
    // Wire type ("TYPE" of the element text "TYPE:rest") and location text
    // "X%d_Y%d_foobar" of a routing element.
    void get_wire_info(unsigned int gid, std::string& wire_type, std::string& location) const;

    // --- Find mode -------------------------------------------------------------------
    // Appends the failing paths behind a hold constraint from dual-graph
    // node `dst` (after its destination slot) to `src` (before its source
    // slot).
    void enumerate_hold_paths(unsigned int dst, unsigned int src, NC_PATHS* paths);
    void find_hold_constraints_to_node(RNL_NODE_P keeper, unsigned int src, NC_PATHS* paths);

    // --- State -------------------------------------------------------------------------
    unsigned int get_num_added() const { return m_num_added; }
    // In edge-id order, each edge once.
    const std::vector<RBF_EDGE*>& drix_reg_constraints() const { return m_drix_reg_constraints; }
    const std::vector<NODE_PATH>& violating_paths() const { return m_violating_paths; }
    const std::vector<NODE_PATH>& satisfying_paths() const { return m_satisfying_paths; }
    unsigned int get_num_view_nodes() const;

private:
    struct WALKER;
    struct DEST;
    struct FRAME;
    // A constraint over a placeholder slot queued in batch mode, resolved to
    // its edge after the batch.
    struct PENDING_DRIX_REG
    {
        int m_src_slot;
        int m_dst_slot;
        int m_num_reg;
    };

    // The walk from one destination, on `walker`'s scratch.
    void l_walk_destination(RNL_NODE_P dst, WALKER& walker, unsigned int src_node_of_interest, NC_PATHS* paths);
    bool l_walk(const DEST& dest, WALKER& walker, RNL_NODE_P node, RNL_EDGE_P edge, int delay, int num_reg,
                bool over_placeholder, uint64_t depth);
    // Steps 1 to 8 of one step; true when the node was expanded (a frame
    // pushed), else `result` holds the step's result.
    bool l_enter(const DEST& dest, WALKER& walker, FRAME frame, bool& result);
    bool l_attribute_failure(const DEST& dest, WALKER& walker, const FRAME& frame);
    bool l_skip_edge(RNL_EDGE_P edge) const;
    bool l_is_candidate(RNL_NODE_P node) const;
    bool l_is_placeholder(RNL_NODE_P node) const;
    int l_capacity(RNL_NODE_P keeper) const;
    const TDB_CORNER* l_hold_corner() const;
    NODE_PATH l_stack_path(const PATH_STACK& stack, RNL_NODE_P top) const;
    void l_resolve_pending(std::vector<PENDING_DRIX_REG>& pending);
    // Find mode: the path from `src` to the destination when the source
    // slot's dual-graph edge starts at `node_of_interest`.
    void l_add_path_of_interest(unsigned int node_of_interest, RNL_NODE_P src, uint64_t depth,
                                const RTM_DRIX_SLOT& src_slot, PATH_STACK& stack, NC_PATHS& paths);
    void l_sort_drix_reg_constraints();
    // Classification lines: the coordinates of a location text ("X<n>_" and
    // "Y<n>_", else the node's atom placement, else (0, 0) with a debug
    // line) and one element description.
    void l_get_x_y(const std::string& location, RNL_NODE_P node, int& x, int& y) const;
    void l_add_node_to_line(std::string& line, const std::string& label, const std::string& detail,
                            const std::string& reference, RNL_NODE_P reference_node, const std::string& location,
                            RNL_NODE_P node) const;

    unsigned int m_num_added = 0;
    RTM_DUAL_GRAPH* m_dual_graph;
    RTM_CONSTRAINT_GRAPH* m_constraint_graph;
    RTM_SKIP* m_skip;
    RTM_NEAREST_CLOCK_MAP* m_nearest_clock_map;
    const RTM_DOMAIN_MGR* m_rtm_domain_mgr;
    RTM_DELAY_MODEL* m_delay_model;
    const RTM_DRIX_SLOT_MGR* m_drix_slot_mgr;
    RNL_NETLIST* m_rnl_netlist;
    uint64_t m_hold_corner_index;
    RTM_CORNER_MGR* m_rtm_corner_mgr;
    const DYGR_DIE_INFO* m_die_info = nullptr;
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    U2B2_UTIL m_u2b2_util;
    bool m_classify = false;
    std::vector<NODE_PATH> m_violating_paths;
    std::vector<NODE_PATH> m_satisfying_paths;
    std::vector<RBF_EDGE*> m_drix_reg_constraints;
    // The pending records of walks started through the public entry points
    // while the graph is in batch mode (calling thread only).
    std::vector<PENDING_DRIX_REG> m_pending;
};
