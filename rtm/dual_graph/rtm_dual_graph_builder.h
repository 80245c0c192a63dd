// The dual-graph builders: turn the retiming netlist into the dual graph.
//
// A combinational region of the netlist, bounded by register slots, becomes
// one dual-graph node; the slots whose registers drive it (emitters) become
// its incoming edges and the slots it drives (accepters) its outgoing edges.
// One search (the emitter/accepter-set search) finds one region from one
// slot, walking the netlist with an explicit stack. The serial builder runs
// the searches one after another in ascending slot order; the parallel
// builder (rtm_dual_graph_builder_parallel.cpp) runs them on worker threads
// and numbers the regions afterwards. Both create every node and edge on the
// calling thread.
//
// Besides the graph a build writes don't-touch records (regions that cannot
// be retimed, constant regions, regions holding atoms that must not move),
// the don't-touch node set, the node map, the variable-latency flags and
// information, and the run statistics 5, 6 and 7.
//
// Threads: the serial builder is single-threaded. The per-node and per-edge
// build flags are filled before the first search and only read afterwards;
// the edge-parameter computation and the vlat classification only read and
// are called from worker threads by the parallel builder.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_dense_hash.h"
#include "ktl_small_vector.h"
#include "ktl_tiny_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_spin_lock.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class ADD_PIPELINING_MGR;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_KSF;
class RTM_NODE_CAPACITY;
class RTM_PRL_DUAL_GRAPH_BUILDER;
class RTM_SKIP;
class RTM_SYNCHRONIZER;
class RTM_VARIABLE_LATENCY;
class RTM_VLAT_INFO;

// One byte per netlist node id or edge id of the view.
using RTM_BUILD_FLAGS = std::vector<unsigned char>;

// What one build reads: everything the edge parameters and the searches
// need, copied from the builder. The five flag arrays are the builder's own
// (the parallel builder fills them through this record).
struct RTM_DUAL_GRAPH_ENV
{
    const RTM_SYNCHRONIZER& m_synchronizer;
    const RTM_VARIABLE_LATENCY& m_variable_latency;
    RTM_DONT_TOUCH_MGR& m_dont_touch_mgr;
    const RTM_SKIP& m_skip;
    const RTM_KSF& m_ksf;
    const RTM_NODE_CAPACITY& m_node_capacity;
    const RTM_DRIX_SLOT_MGR& m_drix_slot_mgr;
    bool m_is_in_early_rtm;
    bool m_is_for_prediction;
    bool m_is_for_depopulation;
    const ADD_PIPELINING_MGR* m_add_pipelining_mgr;  // may be null
    RTM_BUILD_FLAGS& m_is_useless_node;
    RTM_BUILD_FLAGS& m_is_non_retimable_edge;
    RTM_BUILD_FLAGS& m_is_scc_edge;
    RTM_BUILD_FLAGS& m_should_skip_edge_for_dual_graph;
    RTM_BUILD_FLAGS& m_should_skip_edge_helper;

    const RNL_NETLIST* rnl_netlist() const;
};

// Shared by the serial and the parallel builder.
class RTM_DUAL_GRAPH_COMMON
{
public:
    using PARAMS_FOR_EDGE_CREATION = ::PARAMS_FOR_EDGE_CREATION;

    // FORWARD walks fan-outs (source to destination); BACKWARD walks
    // synchronous fan-ins (destination to source), so clock and asynchronous
    // inputs of registers are never walked. Fixed underlying type: any other
    // value is representable, and checked where a mode is used.
    enum TRAVERSAL_MODE : int
    {
        FORWARD_TRAVERSAL = 0,
        BACKWARD_TRAVERSAL = 1,
    };

    // One node on the search stack with its two cursors. An empty cursor is
    // one whose position equals its end (edge id -1).
    struct BACKTRACK_STACK_ELEMENT
    {
        RNL_EDGE_ITER m_fanout_it;
        RNL_EDGE_ITER m_fanout_end;
        RNL_EDGE_ITER m_synch_it;
        RNL_EDGE_ITER m_synch_end;
        RNL_NODE_P m_node;
        TRAVERSAL_MODE m_mode = FORWARD_TRAVERSAL;

        bool fanout_exhausted() const { return m_fanout_it == m_fanout_end; }
        bool synch_exhausted() const { return m_synch_it == m_synch_end; }
    };

    // The explicit depth-first stack. A deque: an element keeps its address
    // while others are pushed above it, so the search may keep working on an
    // element's cursor while it pushes.
    class BACKTRACK_STACK
    {
    public:
        // A boundary element (a slot) gets only the cursor of its own
        // direction; a combinational node gets both. A null node is the
        // internal error "m_node", a mode other than 0 or 1
        // "m_mode == FORWARD_TRAVERSAL || m_mode == BACKWARD_TRAVERSAL".
        void push_node(RNL_NODE_P node, const RNL_NETLIST* netlist, TRAVERSAL_MODE mode, bool boundary);
        bool empty() const { return m_elements.empty(); }
        BACKTRACK_STACK_ELEMENT& top() { return m_elements.back(); }
        void pop() { m_elements.pop_back(); }
        size_t size() const { return m_elements.size(); }

    private:
        std::deque<BACKTRACK_STACK_ELEMENT> m_elements;
    };

    // Fills `set` (emptied first) with the netlist nodes whose atoms must not
    // be retimed: DSPs, LUT-RAMs and, with RTM_NO_RETIME_ACROSS_LOGIC,
    // non-simple flip-flops, as the retiming options say.
    static void initialize_node_sets(KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>* set, const RNL_NETLIST& netlist);

    // The useless-node build flag of one node; the four edge build flags of
    // one edge, written into the arrays of `env` at the edge's id.
    static unsigned char get_useless_node_flag(RNL_NODE_P node, const RTM_SKIP& skip);
    static void set_edge_build_flags(RNL_EDGE_P edge, const RTM_DUAL_GRAPH_ENV& env);

    // The edge of the keeper's slot, created on first sight only.
    static unsigned int create_or_find_edge_in_graph(RNL_NODE_P keeper, RTM_DUAL_GRAPH& rdg,
                                                     const RTM_DUAL_GRAPH_ENV& env);
    // With a record computed in advance. A slot id of -1 goes to create_edge
    // (which rejects it).
    static unsigned int create_or_find_edge_in_graph(RNL_NODE_P keeper, const PARAMS_FOR_EDGE_CREATION& params,
                                                     RTM_DUAL_GRAPH& rdg);
    // (PARAMS_FOR_EDGE_CREATION::figure_out_non_drix_slot_fields fills a
    // record's count, capacity and minimum; it only reads and is called from
    // worker threads, each on its own record.)

    // The don't-touch steps every new region node goes through: constant
    // regions (without a variable-latency flag), and the removal of the
    // useless-node reasons (51, 52) from the slot records of a
    // variable-latency node's edges.
    static void finish_region_dont_touches(RDG_NODE_ID rdg_node_id, bool has_emitters, bool has_accepters,
                                           RTM_DUAL_GRAPH& rdg, RTM_DONT_TOUCH_MGR& dont_touch_mgr,
                                           const RTM_DRIX_SLOT_MGR& drix_slot_mgr);
};

// The kind of a cut edge met while walking in `mode`; MAX_VLAT for none.
// Only reads.
VLAT_TYPE l_get_vlat_type(RNL_EDGE_P edge, RTM_DUAL_GRAPH_COMMON::TRAVERSAL_MODE mode, const RTM_SKIP& skip,
                          const RTM_DRIX_SLOT_MGR& drix_slot_mgr);

// The terminal check of one side of a new node: sets OUT_VLAT (output side,
// examining the accepters of a node with emitters) or IN_VLAT (input side,
// examining the emitters of a node with accepters) for a BURIED DDIO keeper
// or a terminal keeper that is not don't-touch, and records its edges in the
// variable-latency information when there is one. Instantiated for
// std::vector<int> and KTL_SMALL_VECTOR<int> id lists.
template <class IDS>
void l_check_if_variable_latency_terminal(RDG_NODE* rdg_node, RTM_VLAT_INFO* vlat_info, const IDS& emitters,
                                          const IDS& accepters, const RTM_DONT_TOUCH_MGR& dont_touch_mgr,
                                          const RTM_DRIX_SLOT_MGR& drix_slot_mgr, bool input_side);
void l_update_vlat_info_for_terminal(RTM_VLAT_INFO* vlat_info, const RDG_NODE& rdg_node, RNL_EDGE_P edge,
                                     VLAT_TYPE kind);

// Exactly one fan-out and one synchronous fan-in, both single-clock RAM
// edges. Requires RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.
bool is_single_clock_ram_bridge_node(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& drix_slot_mgr);

// The node has exactly one incoming edge and its slot is a RAM, LUT-RAM or
// DSP buried register, or a routing register feeding only LUT-RAM inputs.
bool l_fed_by_ram_or_dsp_buried_slot(const RDG_NODE& rdg_node, const RTM_DUAL_GRAPH& rdg,
                                     const RTM_DRIX_SLOT_MGR& drix_slot_mgr);

// A register FF or RE slot with no fan-in or no fan-out, or whose edges in
// one direction are all dead ends, or that has a variable-latency skipped
// edge. Only reads.
bool l_is_reg_with_vlat_or_constant_edge(RNL_NODE_P reg, int slot_id, const RNL_NETLIST* netlist,
                                         const RTM_BUILD_FLAGS& dual_graph_skip_flags,
                                         const RTM_BUILD_FLAGS& skip_helper_flags, const RTM_SKIP* skip,
                                         const RTM_DRIX_SLOT_MGR& drix_slot_mgr);
bool l_is_reg_with_vlat_or_constant_edge_one_dir(RNL_NODE_P reg, const RNL_NETLIST* netlist,
                                                 const RTM_BUILD_FLAGS& dual_graph_skip_flags,
                                                 const RTM_BUILD_FLAGS& skip_helper_flags, const RTM_SKIP* skip,
                                                 bool forward);

class RTM_DUAL_GRAPH_BUILDER : public RTM_DUAL_GRAPH_COMMON
{
public:
    // Status of a netlist node in the serial search's visited map.
    enum VISITED_STATUS
    {
        VISITED_IN_REGION = 0,
        VISITED_AS_ACCEPTER = 1,
        VISITED_AS_EMITTER = 2,
        VISITED_AS_BOTH = 3,
    };
    using VISITED_MAP = KTL_HASH_LITE<int, VISITED_STATUS, KTL_OPS<int, void>>;
    using SC_RAM_MAP = KTL_HASH_LITE<int, unsigned int, KTL_OPS<int, void>>;

    // References are kept, not owned. The build flags are sized to the node
    // and edge counts of the slot manager's view, all 0. `rdg` must not be
    // null; `vlat_info`, `node_map` and `add_pipelining_mgr` may be.
    RTM_DUAL_GRAPH_BUILDER(RTM_DUAL_GRAPH* rdg, RTM_SKIP& skip, RTM_DONT_TOUCH_MGR& dont_touch_mgr, const RTM_KSF& ksf,
                           const RTM_NODE_CAPACITY& node_capacity, const RTM_DRIX_SLOT_MGR& drix_slot_mgr,
                           bool is_for_prediction, bool is_for_depopulation, RTM_VLAT_INFO* vlat_info,
                           const RTM_VARIABLE_LATENCY& variable_latency, const RTM_SYNCHRONIZER& synchronizer,
                           NODE_TO_RDG_NODE_ID* node_map, const ADD_PIPELINING_MGR* add_pipelining_mgr,
                           bool is_in_early_rtm);
    ~RTM_DUAL_GRAPH_BUILDER();
    RTM_DUAL_GRAPH_BUILDER(const RTM_DUAL_GRAPH_BUILDER&) = delete;
    RTM_DUAL_GRAPH_BUILDER& operator=(const RTM_DUAL_GRAPH_BUILDER&) = delete;

    // Builds the graph (once per builder; the graph must be empty for the
    // serial flow). The first argument is not read. `dt_node_set` receives
    // the don't-touch node set and may be null for the serial flow only.
    void build_dual_graph(bool, KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>* dt_node_set, bool use_parallel);
    // The don't-touch node set alone, without building.
    void initialize_node_sets(KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& dt_node_set) const;

    // The serial search: one region from `start`. True when it can be
    // retimed. `emitters`, `accepters` and `visited` must be empty and
    // `hit_scc` false; `vlat_kinds` is cleared here. Slots may repeat in the
    // lists. The ids entered in `visited` are also kept, in entry order, for
    // the serial flow's region finishing.
    bool find_one_emitter_accepter_set(RNL_NODE_P start, std::vector<int>& emitters, std::vector<int>& accepters,
                                       TRAVERSAL_MODE start_mode, VISITED_MAP& visited,
                                       std::array<bool, 4ul>& vlat_kinds, bool& hit_scc);

    // One edge id per distinct slot, in first-occurrence order, creating
    // edges as needed. An id outside the view's node ids is the internal
    // error "id < bits.size()".
    std::vector<unsigned int> get_edge_id_vec_from_node_index_vec(const std::vector<int>& node_ids);
    static void add_to_set(KTL_BOOL_VECTOR& bits, const std::vector<int>& ids);
    // The edge of the keeper's slot, created on first sight only.
    unsigned int create_or_find_edge_in_graph(RNL_NODE_P keeper);

    // Classifies a cut edge and records it in the variable-latency
    // information (when the builder has one) for the node that will get id
    // `rdg_node_id`.
    VLAT_TYPE update_vlat_info_for_cut_edge(unsigned int rdg_node_id, RNL_EDGE_P edge, TRAVERSAL_MODE mode);
    // The flags of a new node: the kinds met at cut edges, then the terminal
    // checks of the output side and the input side.
    void set_variable_latency_node(RDG_NODE& rdg_node, const std::array<bool, 4>& vlat_kinds,
                                   const std::vector<int>& emitters, const std::vector<int>& accepters);
    // Pairs the write-side and read-side regions of every single-clock RAM
    // bridge reached in both directions. Requires
    // RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.
    void build_ram_rw_latency_info(RTM_RAM_RW_LATENCY_INFO* ram_rw_latency_info) const;
    bool fed_by_ram_or_dsp_buried_slot(RDG_NODE& rdg_node) const;

    // The context record of this build.
    RTM_DUAL_GRAPH_ENV get_env();

    const SC_RAM_MAP& forward_sc_ram_map() const { return m_forward_sc_ram_map; }
    const SC_RAM_MAP& backward_sc_ram_map() const { return m_backward_sc_ram_map; }
    const RTM_BUILD_FLAGS& useless_node_flags() const { return m_is_useless_node; }
    const RTM_BUILD_FLAGS& non_retimable_edge_flags() const { return m_is_non_retimable_edge; }
    const RTM_BUILD_FLAGS& scc_edge_flags() const { return m_is_scc_edge; }
    const RTM_BUILD_FLAGS& dual_graph_skip_flags() const { return m_should_skip_edge_for_dual_graph; }
    const RTM_BUILD_FLAGS& skip_helper_flags() const { return m_should_skip_edge_helper; }

    // Parallel builder (rtm_dual_graph_builder_parallel.cpp)
    void new_flow(KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>* dt_node_set);
    friend class RTM_PRL_DUAL_GRAPH_BUILDER;

private:
    void old_flow(KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>* dt_node_set);
    // The build flags of the whole view (serial flow).
    void fill_build_flags();
    // The serial flow's visited map: walks and empties it at the cost of its
    // entries, not of its bucket array (which keeps the largest region's size).
    class REGION_MAP;
    // Region finishing of the serial flow.
    void finish_region(RDG_NODE_ID rdg_node_id, const std::vector<int>& emitters, const std::vector<int>& accepters,
                       const REGION_MAP& visited, const KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& local_dt_node_set);
    const RNL_NETLIST* rnl_netlist() const;

    SC_RAM_MAP m_forward_sc_ram_map;
    SC_RAM_MAP m_backward_sc_ram_map;
    // The ids the last search entered in its visited map, in entry order.
    std::vector<int> m_visited_ids;
    // Scratch of finish_region: don't-touch node ids, then their buckets.
    std::vector<int> m_region_dt_ids;
    std::vector<unsigned int> m_region_buckets;
    // Scratch of get_edge_id_vec_from_node_index_vec: one bit per node id
    // (clear between calls) and the first occurrences.
    KTL_BOOL_VECTOR m_seen_ids;
    std::vector<int> m_kept_ids;
    RTM_BUILD_FLAGS m_is_useless_node;
    RTM_BUILD_FLAGS m_is_non_retimable_edge;
    RTM_BUILD_FLAGS m_is_scc_edge;
    RTM_BUILD_FLAGS m_should_skip_edge_for_dual_graph;
    RTM_BUILD_FLAGS m_should_skip_edge_helper;
    RTM_DUAL_GRAPH* m_rdg;
    RTM_SKIP& m_skip;
    RTM_DONT_TOUCH_MGR& m_dont_touch_mgr;
    const RTM_KSF& m_ksf;
    const RTM_NODE_CAPACITY& m_node_capacity;
    const RTM_DRIX_SLOT_MGR& m_drix_slot_mgr;
    bool m_is_for_prediction;
    bool m_is_for_depopulation;
    RTM_VLAT_INFO* m_vlat_info;
    const RTM_VARIABLE_LATENCY& m_variable_latency;
    const RTM_SYNCHRONIZER& m_synchronizer;
    NODE_TO_RDG_NODE_ID* m_node_map;
    const ADD_PIPELINING_MGR* m_add_pipelining_mgr;
    bool m_is_in_early_rtm;
};

// Parallel builder (rtm_dual_graph_builder_parallel.cpp)
//
// Finds the EA sets on worker threads. Many threads may find one region at
// the same time from different slots: the commit pool accepts each region
// once (keyed by its smallest slot id: the thread that takes the key's byte
// first), each thread keeps the sets it committed in a buffer of its own,
// and the committed sets are ordered by key before any id is given out, so
// the graph does not depend on the thread count or timing. Nodes and edges
// are created afterwards on the calling thread.
class RTM_PRL_DUAL_GRAPH_BUILDER
{
public:
    using TRAVERSAL_MODE = RTM_DUAL_GRAPH_COMMON::TRAVERSAL_MODE;
    // A set of node ids that lists them in insertion order as well: the
    // walks and copies of a search's sets go over the ids, not over the
    // table's slots, which a set kept for reuse may hold by the thousand.
    class NODE_ID_SET
    {
    public:
        // False when the id is in already.
        bool insert(int id)
        {
            if (!m_set.insert(id).second) return false;
            m_ids.push_back(id);
            return true;
        }
        bool exists(int id) const { return m_set.exists(id); }
        bool empty() const { return m_ids.empty(); }
        size_t size() const { return m_ids.size(); }
        std::vector<int>::const_iterator begin() const { return m_ids.begin(); }
        std::vector<int>::const_iterator end() const { return m_ids.end(); }
        // Empty; the table keeps its arrays up to max_capacity slots.
        void clear_keeping(unsigned int max_capacity)
        {
            m_set.clear_keeping(max_capacity);
            m_ids.clear();
        }

    private:
        KTL::DENSE_HASH_SET<int, KTL_OPS<int, void>> m_set;
        std::vector<int> m_ids;
    };
    using NODE_ID_SET_LITE = KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>;
    // (netlist edge id, kind) of a variable-latency cut edge.
    using CUT_EDGE = std::pair<int, VLAT_TYPE>;
    using CUT_EDGE_VEC = KTL_TINY_VECTOR<CUT_EDGE, std::allocator<CUT_EDGE>>;
    using ID_VEC = KTL_SMALL_VECTOR<int, std::allocator<int>>;

    // The work record of one search.
    struct EA_SET
    {
        NODE_ID_SET m_emitters;
        NODE_ID_SET m_accepters;
        NODE_ID_SET m_nodes;  // combinational netlist nodes of the region
        std::array<bool, 4ul> m_vlat_kinds{};
        CUT_EDGE_VEC m_cut_edges;
        bool m_failed = false;  // a non-retimable edge was met
        bool m_scc = false;     // an edge flagged scc was met
    };

    // The committed, compact form: sorted lists. Empty emitters and
    // accepters mean nothing is committed.
    struct EA_COMMIT_SET
    {
        EA_COMMIT_SET() = default;
        // Copies the sets into sorted lists; the cut edges are ordered by
        // (edge id, kind), so they do not depend on where the search began.
        EA_COMMIT_SET& operator=(const EA_SET& set);
        bool empty() const { return m_emitters.empty() && m_accepters.empty(); }

        ID_VEC m_emitters;
        ID_VEC m_accepters;
        ID_VEC m_nodes;
        CUT_EDGE_VEC m_cut_edges;
        std::array<bool, 4ul> m_vlat_kinds{};
        bool m_failed = false;
        bool m_scc = false;
    };

    class EA_SET_COMMIT_POOL
    {
    public:
        EA_SET_COMMIT_POOL();
        ~EA_SET_COMMIT_POOL();
        EA_SET_COMMIT_POOL(const EA_SET_COMMIT_POOL&) = delete;
        EA_SET_COMMIT_POOL& operator=(const EA_SET_COMMIT_POOL&) = delete;

        // Empties the buffers and sizes the keys and claimed bits to the
        // node count, all clear.
        void reset(int node_count);
        // Accepts a region once: false when a set with the same key is
        // committed already. An empty set is the internal error "Illegal
        // operation: Trying to commit empty emitter-accepter set"; a slot or
        // node claimed under another key is "!committed_ref". Region nodes
        // are claimed always and kept only with `keep_nodes`.
        bool try_commit_thread_safe(EA_SET&& set, bool keep_nodes);
        // Moves the committed sets into `out`: emitter-keyed by ascending
        // key, then accepter-keyed by ascending key. Empties the buffers.
        // Not while commits run.
        void indexify_ea_sets(std::vector<EA_COMMIT_SET>& out);

        // Claimed bits: set by the commit that took the region's key, read
        // by searches.
        // An id outside the bits is the internal error "Out-of-range in
        // KTL_BOOL_VECTOR".
        bool is_emitter_claimed(int id) const { return l_test(m_emitter_claimed, id); }
        bool is_accepter_claimed(int id) const { return l_test(m_accepter_claimed, id); }
        bool is_node_claimed(int id) const { return l_test(m_node_claimed, id); }
        unsigned int num_bits() const { return m_emitter_claimed.size(); }
        unsigned long long get_committed_count() const { return m_committed_count.load(); }
        // The committed sets keyed by an emitter, and by an accepter. Not
        // while commits run.
        size_t emitter_keyed_count() const;
        size_t accepter_keyed_count() const;

    private:
        struct BUFFERS;
        static bool l_test(const KTL_CONCURRENT_BOOL_VECTOR& bits, int id);
        // The key's byte taken: the claims and the store in this thread's
        // buffer.
        void commit_claimed(bool emitter_keyed, int key, EA_COMMIT_SET&& commit, const NODE_ID_SET& nodes);

        // Per slot id: the key of a committed set (emitter-keyed, then
        // accepter-keyed), taken by one exchange.
        std::unique_ptr<std::atomic<unsigned char>[]> m_emitter_key_taken;
        std::unique_ptr<std::atomic<unsigned char>[]> m_accepter_key_taken;
        unsigned int m_key_count = 0;
        KTL_CONCURRENT_BOOL_VECTOR m_emitter_claimed;
        KTL_CONCURRENT_BOOL_VECTOR m_accepter_claimed;
        KTL_CONCURRENT_BOOL_VECTOR m_node_claimed;
        std::unique_ptr<BUFFERS> m_buffers;
        std::atomic<unsigned long long> m_committed_count{0};
    };

    // From the serial builder's members; `dt_node_set` is the build's
    // don't-touch node set.
    RTM_PRL_DUAL_GRAPH_BUILDER(RTM_DUAL_GRAPH_BUILDER& builder, const NODE_ID_SET_LITE& dt_node_set);
    RTM_PRL_DUAL_GRAPH_BUILDER(const RTM_PRL_DUAL_GRAPH_BUILDER&) = delete;
    RTM_PRL_DUAL_GRAPH_BUILDER& operator=(const RTM_PRL_DUAL_GRAPH_BUILDER&) = delete;

    // The search and the assembly.
    void start_prl_dual_graph_construction();
    // The three parallel loops: node flags, edge flags, the searches.
    void prl_find_all_accepter_emitter_accepter_sets();
    // The edge parameters of every claimed slot, by netlist node id, and
    // the number of valid records.
    std::vector<PARAMS_FOR_EDGE_CREATION> figure_out_edge_creation_params(unsigned long long& num_valid) const;
    // Numbering and assembly, on the calling thread.
    void build_dual_graph_from_ea_sets();

    // One region from `start`; false when given up because a slot or node
    // met is claimed by a committed set (`out` is then to be discarded).
    // Touches nothing shared except by reading.
    bool thread_safe_find_single_ea_set(EA_SET* out, RNL_NODE_P start, TRAVERSAL_MODE start_mode) const;

    EA_SET_COMMIT_POOL& pool() { return m_pool; }
    const std::vector<EA_COMMIT_SET>& committed_sets() const { return m_committed_sets; }

private:
    RTM_DUAL_GRAPH_ENV m_env;
    const RTM_SKIP& m_skip;
    const RTM_DRIX_SLOT_MGR& m_drix_slot_mgr;
    RTM_DUAL_GRAPH* m_rdg;
    RTM_VLAT_INFO* m_vlat_info;
    NODE_TO_RDG_NODE_ID* m_node_map;
    const NODE_ID_SET_LITE& m_dt_node_set;
    EA_SET_COMMIT_POOL m_pool;
    std::vector<EA_COMMIT_SET> m_committed_sets;
};
