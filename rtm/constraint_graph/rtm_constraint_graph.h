// RTM_CONSTRAINT_GRAPH: every restriction on retiming as a difference
// constraint between dual-graph nodes.
//
// An edge u -> v of weight w demands r[v] - r[u] <= w. Edges live in one
// id-addressed store whose records never move (ids chunk * 256 + slot) and
// are never freed: a removed constraint stays under its id as a DISABLED
// record, so edge ids stay stable for negative-cycle lists, caches and side
// maps, and loops over all edges visit ids in increasing order. Two per-node
// indexes (by source and by destination) thread intrusive lists through the
// records; a node with many edges switches to a hash keyed by the other end.
// Every reader of the store and of the lists skips DISABLED records.
//
// Threads: insertions, changes and removals run on one thread. Parallel
// constraint producers use the batch queue: while batch mode is on the adders
// only append a self-contained record (under the queue mutex while
// RTM_FLOW_STATE::is_multi_threaded()), and the end of the batch sorts the
// queue by a total order and replays it on the calling thread, so edge ids
// do not depend on thread timing. Weight re-basing runs in parallel, one
// record per task. Lookups and iteration may run in parallel while nobody
// inserts.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "host/tdb/tdb_chunked_vector.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "ktl_tiny_vector_sys.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/netlist/rtm_slack.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class DISJOINT_SETS;
class FIO_PATH;
class RBF_EDGE_INFO_MGR;
struct RBF_EDGE_INFO_EXCEPTION;
class RDG_EDGE;
class RTM_BROKEN_LONG_PATH_INFO;
class RTM_CONSTRAINT_GRAPH;
class RTM_DOMAIN_MGR;
class RTM_DONT_TOUCH;
class RTM_DONT_TOUCH_MGR;
class RTM_DUAL_GRAPH;
class RTM_FLOW_STATE;
class RTM_KSF;
class RTM_NETLIST;
class RTM_RETIMING_SOLUTION;
class RTM_SYNCHRONIZER;
class TDB_NODE;

// Orders atoms by atom id.
struct ATOM_LESS_BY_ID
{
    bool operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const;
};

// One intrusive list of an index: the first edge id (INVALID_ID when empty)
// and the number of edges on the chain.
struct RBF_EDGE_LIST
{
    uint32_t m_first = RBF_EDGE::INVALID_ID;
    uint32_t m_count = 0;

    bool empty() const { return m_first == RBF_EDGE::INVALID_ID; }
};

// Walks one intrusive list: follows next_src (follow_src) or next_dst. At
// INVALID_ID it is at the end and stays there. The record of the current id
// is looked up once, on arrival.
class RBF_EDGE_ITER
{
public:
    RBF_EDGE_ITER() = default;
    RBF_EDGE_ITER(const RTM_CONSTRAINT_GRAPH* graph, uint32_t id, bool follow_src);

    uint32_t get_id() const { return m_id; }
    bool at_end() const { return m_id == RBF_EDGE::INVALID_ID; }
    // The current record, null at the end or when the id does not resolve.
    RBF_EDGE* operator*() const { return m_edge; }
    // Moves to the current record's link; a chain that reaches an id without
    // a live record is the internal error "edge != nullptr".
    RBF_EDGE_ITER& operator++();

    bool operator==(const RBF_EDGE_ITER& o) const { return m_id == o.m_id; }
    bool operator!=(const RBF_EDGE_ITER& o) const { return m_id != o.m_id; }

private:
    const RTM_CONSTRAINT_GRAPH* m_graph = nullptr;
    RBF_EDGE* m_edge = nullptr;
    uint32_t m_id = RBF_EDGE::INVALID_ID;
    bool m_follow_src = true;
};

// One per-node index of the graph: the edges that leave (source index) or
// enter (destination index) every dual-graph node.
//
// A node is in plain form while it has no entry in m_hash_of_hashes: its
// edges are on one list, newest first. An insertion that finds the plain list
// longer than RTM_EDGE_HASH_TABLE_THRESHOLD switches the node for good: each
// edge moves, from the head on, to the head of the sub-list of its other end,
// and the plain list becomes {INVALID_ID, 0}. A threshold of 0 or less puts
// every node in hashed form from its first edge.
class RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES
{
public:
    using INNER_HASH = KTL_HASH_LITE<uint32_t, RBF_EDGE_LIST>;
    using HASH_OF_HASHES = KTL_HASH_LITE<uint32_t, INNER_HASH>;

    // The live, non-disabled edges of one node in index order: the plain list
    // from its head, or every sub-list of the node's inner hash in the hash's
    // iteration order, each from its head. Advancing after the inner hash
    // grew is the internal error
    // "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())".
    class EDGE_ITERATOR
    {
    public:
        EDGE_ITERATOR() = default;

        RBF_EDGE* operator*() const { return *m_edge_it; }
        EDGE_ITERATOR& operator++();
        bool operator==(const EDGE_ITERATOR& o) const
        {
            return m_edge_it == o.m_edge_it && m_hash == o.m_hash && (m_hash == nullptr || m_hash_it == o.m_hash_it);
        }
        bool operator!=(const EDGE_ITERATOR& o) const { return !(*this == o); }

    private:
        friend class RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES;

        // Moves to the next live, non-disabled record, opening later
        // sub-lists as needed.
        void settle();
        void step();
        void check_hash() const;

        RBF_EDGE_ITER m_edge_it;
        const INNER_HASH* m_hash = nullptr;
        INNER_HASH::const_iterator m_hash_it;
        unsigned int m_bucket_cnt = 0;
        const RTM_CONSTRAINT_GRAPH* m_graph = nullptr;
        bool m_follow_src = true;
    };

    RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES(uint32_t num_nodes, bool is_dst_index, const RTM_CONSTRAINT_GRAPH& graph);
    RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES(const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES&) = delete;
    RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES& operator=(const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES&) = delete;

    // Grows with empty plain lists or cuts to n nodes.
    void resize(uint32_t n);
    uint32_t size() const { return static_cast<uint32_t>(m_lists.size()); }
    bool is_dst_index() const { return m_is_dst; }

    // The list that holds, or would hold, the edges between node and other:
    // always the index's own storage (a hashed node gets an empty sub-list
    // for other when it has none). With create set a crowded plain list is
    // switched to hashed form first; with create clear no node is switched.
    RBF_EDGE_LIST& get_edge_list(uint32_t node, uint32_t other, bool create);
    // The same lookup without inserting anything; a missing list is an
    // empty one.
    const RBF_EDGE_LIST& find_edge_list(uint32_t node, uint32_t other) const;

    // Links edge in at the head of its list (own end src for the source
    // index, dst for the destination index). Null is "edge != nullptr".
    void add_edge(uint32_t src, uint32_t dst, RBF_EDGE* edge);
    // Unlinks edge from its list (its own link is left as it was).
    void remove_edge(RBF_EDGE* edge);

    // First live edge, newest first, on the list of (own end, other end) with
    // these ends, the kind, the weight and the clock-transfer field (signed
    // compare; -1 is ALL_CLOCK_TRANSFERS). DISABLED records never match.
    RBF_EDGE* find_edge(uint32_t src, uint32_t dst, int type, int weight, int super_ct) const;
    // The same with the kind tested by pred(int kind).
    template <class PRED>
    RBF_EDGE* find_edge_by_pred(uint32_t src, uint32_t dst, PRED pred, int weight, int super_ct) const;
    // The same for any weight.
    RBF_EDGE* find_edge_by_type(uint32_t src, uint32_t dst, int type, int super_ct) const;

    EDGE_ITERATOR begin_node_edges(uint32_t node) const;
    EDGE_ITERATOR end_node_edges(uint32_t node) const;

    // "Vector histogram:" and "Hash histogram:" in the debug log.
    void dump_stats() const;
    // Bucket b counts lists of length c with b = 0 for c = 0, floor(log2 c) + 1
    // otherwise; the plain lists of all nodes, then the number of distinct
    // other ends of every hashed node.
    std::vector<unsigned long> vector_histogram() const;
    std::vector<unsigned long> hash_histogram() const;

    const RBF_EDGE_LIST& get_plain_list(uint32_t node) const;
    bool is_hashed(uint32_t node) const { return m_hash_of_hashes.exists(node); }
    const INNER_HASH* get_inner_hash(uint32_t node) const;

private:
    // First live edge with these ends and clock-transfer field on which
    // match(const RBF_EDGE&) holds.
    template <class MATCH>
    RBF_EDGE* l_find_first_edge(uint32_t src, uint32_t dst, int super_ct, MATCH match) const;
    uint32_t own_end(const RBF_EDGE& e) const { return m_is_dst ? e.get_dst_node_id() : e.get_src_node_id(); }
    uint32_t other_end(const RBF_EDGE& e) const { return m_is_dst ? e.get_src_node_id() : e.get_dst_node_id(); }
    RBF_EDGE& edge_at(uint32_t id) const;

    std::vector<RBF_EDGE_LIST> m_lists;
    HASH_OF_HASHES m_hash_of_hashes;
    bool m_is_dst;
    const RTM_CONSTRAINT_GRAPH& m_graph;
};

class RTM_CONSTRAINT_GRAPH
{
public:
    using EDGE_STORE = TDB_CHUNKED_VECTOR<RBF_EDGE>;
    using ATOM_VECTOR = std::vector<const CDB_ATOM_NODE*>;
    using ATOM_SET = std::set<const CDB_ATOM_NODE*, ATOM_LESS_BY_ID>;
    using HEURISTIC_SETUP_CONSTRAINTS_COUNT_TYPE = uint16_t;
    // A negative cycle as constraint-edge ids, and a list of cycles.
    using NEW_NEG_CYCLE = std::vector<unsigned long>;
    using NEW_NEG_CYCLES = std::vector<NEW_NEG_CYCLE>;
    // Power-up failure key: (dual-graph edge id, dual-graph node id, r value).
    using POWER_UP_KEY = std::tuple<unsigned int, unsigned int, int>;

    // One queued constraint of batch mode.
    struct RBF_QUEUED_EDGE_INFO
    {
        // The edge as it will be inserted (id and links INVALID_ID).
        RBF_EDGE m_edge;
        // The Skyhop-relaxable atoms of the constraint.
        KTL_TINY_VECTOR<const CDB_ATOM_NODE*> m_atoms;
        // The exception side of an exception record, else
        // RBF_EDGE_INFO_EXCEPTION::NONE (2).
        int32_t m_exception_type = 2;

        // The replay order, a strict weak order: src, dst (unsigned); a kind
        // class (setup, hold, other); for two setup records the slack
        // normalised by the relationship floored at 1 (64-bit cross
        // products), for two hold records the hold slack, both ascending;
        // edge1, edge2 (unsigned); clock-transfer field, weight (signed
        // 16-bit); kind (signed 8-bit); then the atom lists, shorter first,
        // then atom id by atom id; last the exception side, so that records
        // equal up to their side also replay in a fixed order. Among
        // duplicates the tightest comes first.
        bool operator<(const RBF_QUEUED_EDGE_INFO& o) const;
    };

    // Queued records in blocks of RECORDS_PER_BLOCK: one allocation a block,
    // all freed together by clear().
    class RBF_QUEUED_EDGE_POOL
    {
    public:
        static constexpr size_t RECORDS_PER_BLOCK = 128;
        // A fresh record, valid until clear().
        RBF_QUEUED_EDGE_INFO* make()
        {
            if (m_used == RECORDS_PER_BLOCK) {
                m_blocks.push_back(std::make_unique<RBF_QUEUED_EDGE_INFO[]>(RECORDS_PER_BLOCK));
                m_used = 0;
            }
            return &m_blocks.back()[m_used++];
        }
        void clear()
        {
            std::vector<std::unique_ptr<RBF_QUEUED_EDGE_INFO[]>>().swap(m_blocks);
            m_used = RECORDS_PER_BLOCK;
        }
        // Hands the blocks over to blocks; the pool is empty after.
        void take_blocks(std::vector<std::unique_ptr<RBF_QUEUED_EDGE_INFO[]>>& blocks)
        {
            for (std::unique_ptr<RBF_QUEUED_EDGE_INFO[]>& block : m_blocks) blocks.push_back(std::move(block));
            clear();
        }

    private:
        std::vector<std::unique_ptr<RBF_QUEUED_EDGE_INFO[]>> m_blocks;
        size_t m_used = RECORDS_PER_BLOCK;
    };

    // The heuristic-error histogram: bin 0 below m_min, the last bin m_max and
    // above, else bin (h - m_min) / m_step + 1.
    struct HEURISTIC_ERROR_HISTOGRAM
    {
        // Step 1, two bins, bounds 0.
        HEURISTIC_ERROR_HISTOGRAM() : m_counts(2, 0) {}
        // max below min is the internal error "min_value <= max_value".
        void init(int step, int min_value, int max_value);
        void add(int h);
        unsigned int get_bin(int h) const;
        // One line per bin: "< low: n", "< label: n" ..., ">= high: n".
        std::string get_string() const;

        int m_step = 1;
        int m_num_bins = 2;
        int m_min = 0;
        int m_max = 0;
        std::vector<uint32_t> m_counts;
    };

    // Iterator over one node's edges in one index, with the graph.
    class NODE_ITERATOR
    {
    public:
        NODE_ITERATOR() = default;
        NODE_ITERATOR(const RTM_CONSTRAINT_GRAPH* graph, const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR& it)
            : m_graph(graph),
              m_it(it)
        {}
        RBF_EDGE* operator*() const { return *m_it; }
        NODE_ITERATOR& operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const NODE_ITERATOR& o) const { return m_it == o.m_it; }
        bool operator!=(const NODE_ITERATOR& o) const { return m_it != o.m_it; }
        const RTM_CONSTRAINT_GRAPH* graph() const { return m_graph; }

    private:
        const RTM_CONSTRAINT_GRAPH* m_graph = nullptr;
        RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR m_it;
    };

    // --- Construction ----------------------------------------------------------
    // Empty: no nodes, no edges, no base constraints, no broken-long-path
    // record.
    RTM_CONSTRAINT_GRAPH();
    // Empty as well, storing side information in edge_info_mgr.
    explicit RTM_CONSTRAINT_GRAPH(RBF_EDGE_INFO_MGR* edge_info_mgr);
    // Indexes for the dual graph's nodes, the histogram from the options, then
    // common_setup (which builds the base constraints).
    RTM_CONSTRAINT_GRAPH(RTM_DUAL_GRAPH* dual_graph, RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                         RBF_EDGE_INFO_MGR* edge_info_mgr, RTM_SYNCHRONIZER* synchronizer,
                         const RTM_DRIX_SLOT_MGR& drix_slot_mgr, const RTM_NETLIST* rtm_netlist);
    // Statistics and final dumps when their options are on, the histogram
    // text in the debug log, then every member.
    ~RTM_CONSTRAINT_GRAPH();
    RTM_CONSTRAINT_GRAPH(const RTM_CONSTRAINT_GRAPH&) = delete;
    RTM_CONSTRAINT_GRAPH& operator=(const RTM_CONSTRAINT_GRAPH&) = delete;

    // Optional edge-trace dump, iteration 0, base constraints, per-node
    // heuristic counts.
    void common_setup();
    // The base constraints, in pass order: basic, architectural, don't-touch,
    // backward-only, forward-only, domain latency, synchronizer (each behind
    // its option) and QFBK.
    void construct_graph();
    // For every QFBK slot: the flip-flop's output slot and its QFBK slot hold
    // at most one register together (kind RESTRICT_SLOT_USE).
    void add_qfbk_constraints();
    // Two exception edges (kind EXCEPTION, weight 0) per dual-graph edge whose
    // slot is not only in the default timing domain, in parallel through a
    // batch (INI "rtm_parallel_exception_constraints", default on) or
    // serially.
    void add_exception_constraints(RTM_KSF* ksf);
    void preallocate_graph() {}

    // Sizes the indexes and the per-node tables for n dual-graph nodes (new
    // nodes start without edges); for graphs made without a dual graph.
    void set_num_nodes(uint32_t n);

    // --- Store -----------------------------------------------------------------
    // The number of ids handed out; the bound of every loop over all edges.
    uint32_t get_num_edges() const { return static_cast<uint32_t>(m_edges.size()); }
    uint32_t get_num_nodes() const { return m_bf_src_edges.size(); }
    // The live record of id (DISABLED records included), or null.
    RBF_EDGE* get_edge_ptr(uint64_t id) const
    {
        return id < static_cast<uint64_t>(m_edges.size()) ? m_edges.find(static_cast<int>(id)) : nullptr;
    }
    // The live record of id; none is the internal error "edge != nullptr".
    RBF_EDGE& get_edge(uint64_t id) const;
    const EDGE_STORE& edge_store() const { return m_edges; }
    const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES& src_edges() const { return m_bf_src_edges; }
    const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES& dst_edges() const { return m_bf_dst_edges; }

    RTM_DUAL_GRAPH* dual_graph() const { return m_dual_graph; }
    RTM_DONT_TOUCH_MGR* dont_touch_mgr() const { return m_dont_touch_mgr; }
    RBF_EDGE_INFO_MGR* edge_info_mgr() const { return m_edge_info_mgr; }
    RTM_SYNCHRONIZER* synchronizer() const { return m_synchronizer; }
    const RTM_DRIX_SLOT_MGR* drix_slot_mgr() const { return m_drix_slot_mgr; }
    const RTM_NETLIST* rtm_netlist() const { return m_rtm_netlist; }

    unsigned int get_iteration() const { return m_iteration; }
    void set_iteration(unsigned int iteration) { m_iteration = iteration; }
    void increment_iteration() { ++m_iteration; }

    // Edit counter: grows with every new edge, record change (each goes
    // through mark_edge_dirty), disable, re-basing, index resize, clock
    // transfer mapping, SCT map and skip-edge cache change. Code outside the
    // class that changes a record in place calls note_edit(). Caches of the
    // graph's edges compare it to see that they are still current; each
    // graph counts from its own base, so two graphs never share a count.
    uint64_t edit_count() const { return m_edit_count; }
    void note_edit() { ++m_edit_count; }

    // --- Iteration -------------------------------------------------------------
    NODE_ITERATOR begin_src_edges(uint32_t node) const
    {
        return NODE_ITERATOR(this, m_bf_src_edges.begin_node_edges(node));
    }
    NODE_ITERATOR end_src_edges(uint32_t node) const
    {
        return NODE_ITERATOR(this, m_bf_src_edges.end_node_edges(node));
    }
    NODE_ITERATOR begin_dst_edges(uint32_t node) const
    {
        return NODE_ITERATOR(this, m_bf_dst_edges.begin_node_edges(node));
    }
    NODE_ITERATOR end_dst_edges(uint32_t node) const
    {
        return NODE_ITERATOR(this, m_bf_dst_edges.end_node_edges(node));
    }

    // --- Lookup ----------------------------------------------------------------
    // From the host node the destination's list is searched, otherwise the
    // source's.
    RBF_EDGE* find_edge(uint32_t src, uint32_t dst, int type, int weight, int super_ct) const;
    RBF_EDGE* find_edge_by_type(uint32_t src, uint32_t dst, int type, int super_ct) const;

    // --- Insertion -------------------------------------------------------------
    // Each returns whether the graph changed (see the .cpp); out may be null,
    // otherwise it receives the edge that now stands for the constraint (null
    // when the constraint was skipped; unchanged when it was queued).

    // Inserts or tightens a setup (kind 1) or heuristic setup (kind 2) edge.
    bool add_setup_constraint_edge(uint32_t src, uint32_t dst, int weight, RBF_EDGE::EDGE_TYPE type, uint32_t edge1,
                                   uint32_t edge2, RBF_EDGE** out, const RTM_SLACK& slack, int super_ct,
                                   const ATOM_VECTOR& atoms);
    // Inserts or tightens a hold edge (kind 4 or 5); true only for a new edge.
    bool add_hold_constraint_edge(uint32_t src, uint32_t dst, int weight, RBF_EDGE::EDGE_TYPE type, uint32_t edge1,
                                  uint32_t edge2, RBF_EDGE** out, int hold_slack, int super_ct);
    // Inserts an edge of any other kind unless one with the same ends, kind
    // and weight exists; true for a new edge.
    bool add_non_timing_constraint_edge(uint32_t src, uint32_t dst, int weight, RBF_EDGE::EDGE_TYPE type,
                                        uint32_t edge1, uint32_t edge2, RBF_EDGE** out, const ATOM_VECTOR& atoms);
    // The constraint families' entry: queues in batch mode, else inserts
    // directly (then the run must be single-threaded).
    bool add_non_timing_constraint_wrapper(uint32_t src, uint32_t dst, int weight, RBF_EDGE::EDGE_TYPE type,
                                           uint32_t edge1, uint32_t edge2, RBF_EDGE** out, const ATOM_VECTOR& atoms);
    // Links a new edge into both indexes and updates the constraint count.
    void update_edge_data_structures(RBF_EDGE* edge, uint32_t src, uint32_t dst);

    // --- Batch mode ------------------------------------------------------------
    void start_batch_constraint_update() { m_batch_mode = true; }
    bool is_batch_mode() const { return m_batch_mode; }
    size_t num_queued_constraints() const;
    // Appends a record (under the queue mutex while the run is
    // multi-threaded). The caller has checked kind and weight.
    void queue_constraint(const RBF_EDGE& edge, const ATOM_VECTOR& atoms, int32_t exception_type);
    void queue_constraint(const RBF_EDGE& edge, const KTL_TINY_VECTOR<const CDB_ATOM_NODE*>& atoms,
                          int32_t exception_type);
    // Leaves batch mode without inserting anything: the queued records are
    // dropped (a pass that fails part-way adds none of its batch).
    void discard_batch_constraint_update();
    // Clears the batch flag and sorts the queue (serially below 500 records).
    void sort_batch_constraint_update();
    // Replays setup records; num_new_edges has one counter per super clock
    // transfer.
    void end_batch_constraint_update_for_timing(std::vector<unsigned int>& num_new_edges);
    // Replays hold records; num_added counts the new edges.
    void end_batch_constraint_update_for_hold(unsigned int& num_added);
    // Replays non-timing records, storing their exception side information;
    // num_added grows by the number of new edges.
    void end_batch_constraint_update_for_non_timing(unsigned int& num_added);

    // --- Changes and removal ---------------------------------------------------
    // False when equal; otherwise stores the weight and marks dirty.
    bool update_edge_weight(RBF_EDGE* edge, int weight);
    // Out of both indexes and DISABLED (weight 16383, no ends, no slots, every
    // transfer); the record keeps its id.
    void disable_constraint(RBF_EDGE* edge);
    void disable_all_hold_constraints();
    void disable_all_dynamic_hold_constraints();
    void disable_hold_constraints_to_or_from_rdg_edge(const RDG_EDGE& rdg_edge);
    void disable_timing_constraints_to_or_from_rdg_edge(const RDG_EDGE& rdg_edge);

    // --- Weights ---------------------------------------------------------------
    // Re-bases every live, non-disabled edge on a retiming step, in parallel.
    void recalculate_weights(const RTM_RETIMING_SOLUTION& solution);

    // --- Other -----------------------------------------------------------------
    // Union of support into the support set of key.
    void append_support_set(const POWER_UP_KEY& key, const std::set<POWER_UP_KEY>& support);
    // The partner register of a block register (behind
    // RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH).
    const TDB_NODE* find_unconnected_pair_node(const TDB_NODE* node) const;
    // The graph's broken-long-path record; a default-constructed graph has
    // none ("m_broken_long_paths").
    RTM_BROKEN_LONG_PATH_INFO& get_broken_long_path_info() const;
    const std::vector<HEURISTIC_SETUP_CONSTRAINTS_COUNT_TYPE>& heuristic_setup_counts() const
    {
        return m_rdg_node_to_heuristic_setup_count;
    }
    const HEURISTIC_ERROR_HISTOGRAM& heuristic_error_histogram() const { return m_heuristic_error_hist; }

    // --- Skyhop relaxation records ---------------------------------------------
    void add_relaxed_broadcast_signal(CDB_ATOM_OTERM* broadcast_oterm);
    bool broadcast_signal_is_relaxed(CDB_ATOM_OTERM* broadcast_oterm) const;
    const KTL_HASH_SET_LITE<RTM_INVARIANT_OTERM, RTM_INVARIANT_OTERM::KTL_OPS>& get_relaxed_broadcast_signals() const
    {
        return m_relaxed_broadcast_signals;
    }
    void add_relaxed_atom(const CDB_ATOM_NODE* atom);
    bool atom_is_relaxed(const CDB_ATOM_NODE* atom) const;
    const KTL_HASH_SET_LITE<const CDB_ATOM_NODE*>& get_relaxed_atoms() const { return m_relaxed_atoms; }
    void add_relaxed_atom_constraint(RBF_EDGE* edge);
    const std::vector<RBF_EDGE*>& get_relaxed_atom_constraints() const { return m_relaxed_constraints; }
    // Adds the atoms to the edge's relaxable-atom set (an empty list makes no
    // entry).
    void update_constraints_with_sh_atoms(RBF_EDGE* edge, const ATOM_VECTOR& atoms);
    void update_constraints_with_sh_atoms(RBF_EDGE* edge, const KTL_TINY_VECTOR<const CDB_ATOM_NODE*>& atoms);
    // Replaces atoms by the edge's set when it has one.
    void get_skyhopable_atoms_from_constraint(RBF_EDGE* constraint, ATOM_SET& atoms) const;
    // Every edge with relaxable atoms, in the map's bucket order (edges hash
    // by id, so the order does not depend on addresses).
    const KTL_HASH_LITE<RBF_EDGE*, ATOM_SET, RBF_EDGE::POINTER_KTL_OPS>& get_skyhopable_atoms() const
    {
        return m_relaxable_atoms;
    }

    // --- Dumps and statistics --------------------------------------------------
    // <path>.rcgdmp and, with RTM_DUMP_GRAPHS_IN_DOT_FORMAT, <path>.rcgdot;
    // false when a file cannot be opened.
    bool dump(FIO_PATH& path) const;
    // The trace line of an edge on the edge-trace stream.
    void dump_edge(const RBF_EDGE* edge) const;
    void dump_edge(std::ostream& os, const RBF_EDGE* edge) const;
    // The next numbered "negative_cycle_%d.ncdot" (the weights are not used).
    void dump_negative_cycle(const NEW_NEG_CYCLE& cycle, const std::vector<short>* weights) const;
    std::string get_neg_cycle_string(const NEW_NEG_CYCLE& cycle) const;
    void dump_neg_cycle(const NEW_NEG_CYCLE& cycle) const;
    void dump_stats() const;
    bool has_edge_trace_stream() const { return m_edge_trace_stream != nullptr; }
    // The number of negative-cycle files written in this process.
    static int num_negative_cycle_dumps();

    // --- Super clock transfers, skip-edge cache, regions (H6: rtm_constraint_graph_sct.cpp)
    // Node entries of the super-clock-transfer map and first members of the
    // local index pairs, read as signed values.
    static constexpr int SUPER_CT_INVALID = -1;  // no super clock transfer
    static constexpr int SUPER_CT_MULTI = -2;    // several
    // Skip-edge cache entries other than a single super clock transfer.
    static constexpr uint16_t SKIP_EDGE_NO_SCT = 0xFFFF;     // no per-SCT solve uses the edge
    static constexpr uint16_t SKIP_EDGE_MULTI_SCT = 0xFFFE;  // every solve checks the edge
    // Region keys and partition ids are root * PID_SCT_FACTOR + sct. Roots must
    // not exceed PID_MAX_ROOT and real super clock transfers must stay below
    // PID_ALL_SCTS, the sct part of the regions of the all-nodes pass
    // (ALL_SUPER_CTS), so no key reaches the markers CC_MULTI and CC_NONE.
    static constexpr uint32_t PID_SCT_FACTOR = 1000;
    static constexpr uint32_t PID_MAX_ROOT = 4294966;
    static constexpr uint32_t PID_ALL_SCTS = 999;
    static constexpr uint32_t ALL_SUPER_CTS = 0xFFFFFFFF;
    static constexpr uint32_t CC_NONE = 0xFFFFFFFF;   // a node in no region
    static constexpr uint32_t CC_MULTI = 0xFFFFFFFE;  // a node in several regions

    // Relevant clock transfers per node: the transfers whose timing paths
    // reach it. Vectors only grow.
    void add_relevant_cts(uint32_t node, const KTL_BOOL_VECTOR& cts);
    bool is_relevant_ct(uint32_t node, unsigned int ct) const;
    // Grows the node's vector to the size of cts; whether they share a bit.
    bool is_relevant_ct_mask(uint32_t node, const KTL_BOOL_VECTOR& cts);
    const KTL_BOOL_VECTOR& get_relevant_cts(uint32_t node) const;
    void dump_relevant_cts() const;

    // Clock transfers to super clock transfers on every live edge (with
    // do_map), once per run.
    void map_ct_to_super_ct(const RTM_DOMAIN_MGR& domain_mgr, bool do_map);
    bool using_super_cts() const { return m_using_super_cts; }

    // Rebuilds every node-to-SCT map from the relevant clock transfers: the
    // node entries, the multi-SCT sets, the node list of each SCT (increasing
    // node id) and each node's local index in those lists. The host node is
    // in every SCT. Marks every SCT dirty.
    void finalize_rdg_node_super_ct_maps(const RTM_DOMAIN_MGR& domain_mgr);
    unsigned int get_num_super_cts() const { return m_num_super_cts; }
    // SCT ids by decreasing node count.
    const std::vector<unsigned int>& get_super_ct_order() const { return m_super_ct_order; }
    const std::vector<uint32_t>& get_rdg_nodes_for_super_ct(unsigned int sct) const;
    // The node's position in the node list of sct; a node outside sct is an
    // internal error.
    int get_per_sct_local_index_from_rdg_node_id(int sct, size_t node) const;
    // {sct, local index}, {SUPER_CT_MULTI, -1} or {SUPER_CT_INVALID, -1}.
    std::pair<int, int> get_super_ct_local_index_pair(uint32_t node) const;
    // The node's entry: an SCT, SUPER_CT_MULTI or SUPER_CT_INVALID.
    int get_rdg_node_super_ct(uint32_t node) const;
    // The multi-SCT set of a node of several SCTs, else null.
    const KTL_BOOL_VECTOR* get_multi_super_cts(uint32_t node) const;

    // The host's out-edges, disabled ones left out, split by the SCTs their
    // destination is in (every SCT for an edge back to the host), each list
    // in source-index order: the part of the host's edges that a walk over
    // one SCT's nodes meets. One snapshot of the graph, rebuilt on the first
    // call after an edit; a holder keeps its snapshot through later
    // rebuilds. Several threads may call it at once while nobody edits the
    // graph.
    using HOST_SCT_EDGES = std::vector<std::vector<RBF_EDGE*>>;
    std::shared_ptr<const HOST_SCT_EDGES> host_src_edges_by_super_ct() const;

    // Membership; the host node belongs to every SCT.
    bool rdg_node_part_of_super_ct(uint32_t node, int sct) const;
    short rdg_node_single_super_ct(uint32_t node) const;
    bool constraint_edge_part_of_super_ct(const RBF_EDGE& edge, int sct) const;
    bool rdg_edge_part_of_super_ct(const RDG_EDGE& edge, int sct) const;
    KTL_BOOL_VECTOR get_super_cts_for_rdg_node(uint32_t node) const;
    int get_super_cts_for_rdg_node(uint32_t node, const KTL_BOOL_VECTOR*& multi);

    // Dirty SCTs: those whose constraints changed since their last solve.
    void mark_scts_of_edge_dirty(const RBF_EDGE* edge);
    KTL_BOOL_VECTOR& dirty_super_cts() { return m_dirty_super_cts; }
    bool is_super_ct_dirty(unsigned int sct) const { return sct < m_dirty_super_cts.size() && m_dirty_super_cts[sct]; }

    // Skip-edge cache: one entry per edge id, SKIP_EDGE_NO_SCT for an edge no
    // per-SCT solve uses (disabled and free records too), SKIP_EDGE_MULTI_SCT
    // for one spanning several SCTs, else its only SCT. Valid from its build
    // to its release; later constraint changes are not reflected.
    void build_skip_edge_cache();
    void release_skip_edge_cache();
    const std::vector<uint16_t>& skip_edge_cache() const { return m_skip_edge_cache; }
    uint16_t get_skip_edge_cache_entry(uint64_t edge_id) const;

    // Negative cycles (edge ids against the edge direction: the first edge's
    // destination is the last edge's source).
    // The SCTs of the cycle's edges; scts is cleared first and grows as needed.
    void find_super_cts_from_negative_cycle(const NEW_NEG_CYCLE& cycle, KTL_BOOL_VECTOR& scts) const;
    // The largest slack by ratio among the cycle's setup edges of one SCT;
    // ILLEGAL_SLACK (and a cycle dump) when there is none.
    RTM_SLACK get_max_slack_of_negative_cycle(const NEW_NEG_CYCLE& cycle, const RTM_SLACK_VEC& targets,
                                              const std::vector<short>* weights, int* ct) const;

    // Developer checks, called by nothing in the run.
    void sanity_check_constraints_against_super_ct_for_rdg_node() const;
    void sanity_check_solution_against_super_ct_for_rdg_nodes(int sct, const RTM_RETIMING_SOLUTION& solution) const;

    // Retiming regions. The union-find pass over the movable dual-graph edges
    // of every large SCT, deciding which SCTs are split.
    void identify_disjoint_retiming_regions(RTM_KSF* ksf = nullptr);
    // Whether a dual-graph edge (a constraint edge) joins its ends into one
    // region.
    bool merge_src_dst(const RDG_EDGE& edge) const;
    bool merge_src_dst(const RBF_EDGE& edge) const;
    // max(RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MIN_PARTITION_SIZE,
    // num_nodes / num_threads); the member form uses the dual graph and the
    // host's thread count.
    static unsigned int get_min_partition_size(size_t num_nodes, unsigned int num_threads);
    unsigned int get_min_partition_size() const;
    bool is_super_ct_partitioned(unsigned int sct) const
    {
        return sct < m_partitioned_super_cts.size() && m_partitioned_super_cts[sct];
    }
    // The union-find of an SCT kept by the pass, or null.
    const DISJOINT_SETS* get_disjoint_sets(unsigned int sct) const;
    // Region search of one SCT (ALL_SUPER_CTS: every node and edge): the
    // pass's sets joined along d_hold edges, then initialize_component_maps.
    void identify_disjoint_retiming_regions_with_constraints(unsigned int sct);
    // Fills the region maps of sct from a union-find; ids the sets do not hold
    // are singletons.
    void initialize_component_maps(unsigned int sct, const DISJOINT_SETS& sets);
    // Packs the regions of sct into partitions of balanced size.
    void balance_retiming_regions(unsigned int sct, RTM_KSF* ksf = nullptr);
    // Empties the region and partition maps; every node back to CC_NONE.
    void reset_connected_component_maps();
    static unsigned int get_sct_from_pid(uint32_t pid) { return pid % PID_SCT_FACTOR; }
    bool rdg_node_part_of_cc(uint32_t node, uint32_t pid) const;
    bool edge_part_of_cc(uint32_t src, uint32_t dst, uint32_t pid) const;
    // The node list of a partition (the host node last).
    const std::vector<uint32_t>& get_rdg_nodes_for_cc(uint32_t pid) const;
    // The region key of a node: a key, CC_MULTI or CC_NONE.
    uint32_t get_rdg_node_cc(uint32_t node) const;
    // The region keys of a node in several regions, else null.
    const std::vector<uint32_t>* get_rdg_node_multi_cc(uint32_t node) const;
    // Region roots of an SCT (regions of one node excluded), a region's node
    // list (root first), the partition a region joined (CC_NONE for none) and
    // the partitions of an SCT, smallest first.
    const std::vector<uint32_t>& get_region_roots(unsigned int sct) const;
    const std::vector<uint32_t>& get_region_nodes(uint32_t key) const;
    uint32_t get_partition_of_region(uint32_t key) const;
    const std::vector<uint32_t>& get_partitions_for_super_ct(unsigned int sct) const;

private:
    // The node's relevant-transfer vector, the per-node vector sized first.
    KTL_BOOL_VECTOR& relevant_cts_entry(uint32_t node);
    uint32_t sct_host_node_id() const;
    // The dual graph's node count (the index size without a dual graph).
    uint32_t num_rdg_nodes() const;
    uint16_t skip_edge_cache_entry_of(uint32_t id, uint32_t host) const;

    bool m_using_super_cts = false;
    unsigned int m_num_super_cts = 0;
    std::vector<unsigned int> m_super_ct_order;
    std::vector<KTL_BOOL_VECTOR> m_relevant_cts;
    std::vector<int16_t> m_rdg_node_to_super_ct;
    KTL_HASH_LITE<uint32_t, KTL_BOOL_VECTOR> m_rdg_node_to_multi_super_ct;
    std::vector<std::vector<uint32_t>> m_super_ct_to_rdg_nodes;
    std::vector<std::pair<int, int>> m_rdg_node_to_super_ct_local_index;
    // Per multi node: (sct, local index) sorted by sct.
    KTL_HASH_LITE<uint32_t, std::vector<std::pair<int, int>>> m_rdg_node_to_multi_super_ct_local_index;
    KTL_BOOL_VECTOR m_dirty_super_cts;
    std::vector<uint16_t> m_skip_edge_cache;
    // Regions: union-find per SCT, the SCTs worth splitting, region roots per
    // SCT, region key -> nodes (root first), node -> key, node -> sorted keys
    // of a node in several regions, region key -> pid, pid -> nodes (host
    // last), SCT -> pids by size.
    std::map<unsigned int, std::shared_ptr<DISJOINT_SETS>> m_sct_to_disjoint_sets;
    KTL_BOOL_VECTOR m_partitioned_super_cts;
    std::map<unsigned int, std::vector<uint32_t>> m_sct_to_region_roots;
    std::map<uint32_t, std::vector<uint32_t>> m_region_to_rdg_nodes;
    std::vector<uint32_t> m_rdg_node_to_cc;
    std::map<uint32_t, std::vector<uint32_t>> m_rdg_node_to_multi_cc;
    std::map<uint32_t, uint32_t> m_region_to_partition;
    std::map<uint32_t, std::vector<uint32_t>> m_pid_to_rdg_nodes;
    std::map<unsigned int, std::vector<uint32_t>> m_sct_to_partitions;

public:
    // --- end of super clock transfers block

    // --- Constraint families (H7: rtm_constraint_families.cpp)
    // An edge u -> v of weight w says r[v] - r[u] <= w; the host node's lag
    // is 0. The adders marked "wrapper" go through
    // add_non_timing_constraint_wrapper (queued in batch mode, their edges
    // appear when the batch ends); the others insert directly and are
    // single-threaded only.
    using POWER_UP_MAP = KTL_HASH_LITE<int, struct RTM_POWER_UP>;
    using RDG_NODE_ID_SET = KTL_HASH_SET_LITE<unsigned int, KTL_OPS<unsigned int, void>>;
    // Group name -> {additional registers n, the group's latency edges},
    // visited in name order.
    using LATENCY_CONSTRAINTS_MAP = std::map<std::string, std::pair<int, std::vector<RBF_EDGE*>>>;

    // Structure of the dual graph. Basic: e.src -> e.dst, weight count - min
    // (0 when an end is the host). Architectural: e.dst -> e.src, weight
    // capacity - count (the during-retiming form measures the count on the
    // run's cumulative solution). The plural forms visit every edge whose
    // ends differ.
    void add_basic_constraint_for_rdg_edge(const RDG_EDGE& rdg_edge);
    void add_basic_constraints();
    void add_architectural_constraint_for_rdg_edge(const RDG_EDGE& rdg_edge);
    void add_architectural_constraints();
    void add_architectural_constraint_for_rdg_edge_during_retiming(const RDG_EDGE& rdg_edge,
                                                                   RTM_FLOW_STATE& flow_state);
    void add_architectural_constraint_for_rdg_edge_during_retiming(const RDG_EDGE& rdg_edge,
                                                                   const RTM_RETIMING_SOLUTION& cumulative);
    // Rewrites the capacity term of every architectural and hold edge.
    void update_arch_hold_capacity(int capacity);
    // Disables the slot's basic and architectural edges in place (they stay
    // in the indexes as DISABLED records).
    void disable_basic_and_arch_constraints_for_rdg_edge(const RDG_EDGE& rdg_edge);

    // Direction: one edge per node, host included (host -> n: r <= 0;
    // n -> host: r >= 0). The greedy form appends the inserted or reused edge.
    void add_backward_only_constraints();
    void add_forward_only_constraints();
    void add_greedy_constraint(uint32_t rdg_node_id, bool forward, std::vector<RBF_EDGE*>& edges);
    // Ties every IN_VLAT node to the first one and every OUT_VLAT node to
    // the first one (kind LATENCY).
    void add_domain_host_constraints();

    // Ties and frozen slots (wrapper).
    void tie_nodes_together(uint32_t a, uint32_t b, uint32_t edge_a, uint32_t edge_b);
    void tie_edges_together(const RDG_EDGE* e1, const RDG_EDGE* e2);
    void make_edge_unmovable(const RDG_EDGE* rdg_edge);
    // Nothing when the slot has no dual-graph edge.
    void make_reg_unmovable(int slot_id);
    // The host node, or none, is an internal error.
    void make_node_unmovable(uint32_t rdg_node_id);

    // Bounds on one node (kind BOUNDED): upper: host -> n of weight v
    // (r <= v); else n -> host of weight -v (r >= v). True for a new edge.
    bool add_reg_compatibility_constraint(uint32_t rdg_node_id, bool upper, int v, uint32_t edge1, uint32_t edge2);
    bool add_buried_bounded_constraint(uint32_t rdg_node_id, bool upper, int v);

    // Slot operations. A bridge fixes the slot's register count. The
    // restriction keeps num_reg + r(E1.src) - r(E2.dst) <= max_reg (wrapper;
    // false, and nothing added, for a stretch from the host to the host).
    void make_slot_a_bridge(int slot_id);
    bool add_slot_restriction_constraint(int first_slot, int last_slot, RBF_EDGE::EDGE_TYPE type, int num_reg,
                                         int max_reg, RBF_EDGE** out);
    bool restrict_used_slot_use(int slot, RBF_EDGE::EDGE_TYPE type);

    // Setup and hold. Each queues in batch mode (the queue's own lock while
    // multi-threaded) and otherwise inserts through the timing insertion.
    // The setup edge runs from the source slot's destination node to the
    // destination slot's source node, weight -1 (0 with zero_weight).
    void add_setup_constraint(int src_slot, int dst_slot, bool zero_weight, RBF_EDGE::EDGE_TYPE type, RTM_SLACK slack,
                              int super_ct, const ATOM_VECTOR& atoms);
    void add_self_setup_constraint(int slot, uint32_t rdg_node_id, RTM_SLACK slack, int super_ct);
    // b -> a of weight max_reg - num_reg (+16383 under
    // RTM_RELAX_HOLD_CONSTRAINTS), a = E1.src, b = E2.dst. False when
    // skipped (host to host, self loop), when queued, or when an existing
    // edge stands for it.
    bool add_hold_constraint(int src_slot, int dst_slot, RBF_EDGE::EDGE_TYPE hold_type, int num_reg, int max_reg,
                             int hold_slack, int super_ct, RBF_EDGE** out);
    // Whether add_hold_constraint skips the pair (both ends at the host, or a
    // self loop) rather than queuing or inserting it; the slots' dual-graph
    // edges must exist, as there.
    bool refuses_hold_constraint(int src_slot, int dst_slot) const;
    // The edge that add_hold_constraint made or tightened for these
    // arguments; null when there is none (nothing inserted yet, or refused).
    RBF_EDGE* find_hold_constraint(int src_slot, int dst_slot, RBF_EDGE::EDGE_TYPE hold_type, int num_reg, int max_reg,
                                   int super_ct) const;
    // A relaxed basic edge of weight v - 1 on the slot's dual-graph edge.
    void add_relaxed_ff_constraint(int slot, int v);

    // Add-pipelining latency edges (kind LATENCY).
    void add_tied_latency_constraints(RTM_FLOW_STATE& flow_state);
    // Fixes the register change of every group to the largest change the
    // solution gives a slot of the group. A group that still has edges is
    // an internal error (the driver removes them first).
    void add_latency_constraints(RTM_FLOW_STATE& flow_state, RTM_RETIMING_SOLUTION* current_solution);
    // Lowers the group of the first cycle made of non-timing edges only.
    bool update_latency_constraints_wrapper(RTM_FLOW_STATE& flow_state, NEW_NEG_CYCLES& neg_cycles);
    bool update_latency_constraints(std::string group_name);
    void remove_latency_constraints();
    const LATENCY_CONSTRAINTS_MAP& latency_constraints_map() const { return m_latency_constraints_map; }
    // The add-pipelining group of a dual-graph edge; false when it has none.
    bool get_add_pipelining_group_name(const RDG_EDGE& rdg_edge, std::string& group_name) const;

    // Power-up restrictions (kind POWER_UP). The forms taking a map read the
    // power-up record of every original register from it; the run-state
    // forms use the run state's map.
    void add_power_up_care_constraints(RTM_FLOW_STATE& flow_state);
    void add_power_up_care_constraints(POWER_UP_MAP* power_up_map);
    void add_power_up_care_constraint_helper(const class RDG_NODE& node, RTM_FLOW_STATE& flow_state, bool incoming,
                                             bool& abort);
    // edge_kinds, when given, keeps each dual-graph edge's class (indexed by
    // edge id, 0 = not yet classed) so an edge seen from both its nodes is
    // classed once.
    void add_power_up_care_constraint_helper(const class RDG_NODE& node, POWER_UP_MAP* power_up_map, bool incoming,
                                             bool& abort, std::vector<uint8_t>* edge_kinds = nullptr);
    bool add_power_up_failure_constraint(uint32_t rdg_node_id, bool upper, int v, const POWER_UP_KEY& key);
    void get_support_edge_set(const POWER_UP_KEY& key, std::set<unsigned int>& support_edges) const;
    void get_support_edge_set(const RBF_EDGE* rbf_edge, std::set<unsigned int>& support_edges) const;
    bool is_power_up_skyhopable_edge(RBF_EDGE* rbf_edge) const;
    void relax_power_up_constraints(RTM_FLOW_STATE& flow_state);
    void relax_power_up_constraints(POWER_UP_MAP* power_up_map);
    // Don't-care register levels between a node and the nearest care
    // register in one direction; 0x7FFFFFFF when none lies within
    // RTM_RAM_DSP_BOUNDED_SEARCH_DEPTH levels.
    int find_dont_care_depth(uint32_t start_node, bool forward, RTM_FLOW_STATE& flow_state, RDG_NODE_ID_SET& dead_end);
    int find_dont_care_depth(uint32_t start_node, bool forward, POWER_UP_MAP* power_up_map, RDG_NODE_ID_SET& dead_end);
    void add_ram_dsp_bounded_constraints(RTM_FLOW_STATE& flow_state);
    void add_ram_dsp_bounded_constraints(POWER_UP_MAP* power_up_map);
    const KTL_HASH_LITE<const RBF_EDGE*, POWER_UP_KEY>& power_up_key_map() const { return m_power_up_key_map; }
    const KTL_HASH_LITE<POWER_UP_KEY, std::set<POWER_UP_KEY>>& power_up_support_map() const
    {
        return m_power_up_support_map;
    }
    const std::set<unsigned int>& relaxed_power_up_regs() const { return m_relaxed_power_up_regs; }

    // Don't-touch, blocks, synchronizers, exceptions.
    void add_dont_touch_constraints();
    // Re-weights the don't-touch pair between a node and the host from
    // old_weight to new_weight: 2 when both were found, 0 when none. A
    // relaxed old weight matches any relaxed pair.
    unsigned int update_rdg_dt_weight(uint32_t rdg_node_id, int old_weight, int new_weight);
    void update_dont_touch_constraints();
    // The same, calling lift_slot(slot id, record) and lift_node(node id,
    // record) on every stored record right before the record is read, so
    // that changing the records and re-deriving the edges take one walk over
    // the store. Defined in rtm_constraint_graph_dont_touch.h.
    template <class LIFT_SLOT, class LIFT_NODE>
    void update_dont_touch_constraints(LIFT_SLOT&& lift_slot, LIFT_NODE&& lift_node);
    void add_block_constraints();
    void add_synchronizer_constraints();
    void update_synchronizer_fw_only_constraints();
    // Kind EXCEPTION, weight 0, with its side information; queued in batch
    // mode (true). Outside a batch the side information is recorded for the
    // inserted or reused edge whether or not out is given.
    bool add_exception_constraint(uint32_t src, uint32_t dst, uint32_t rdg_edge_id, const RBF_EDGE_INFO_EXCEPTION& info,
                                  RBF_EDGE** out);

    // Variable-latency limits (kind VLAT_LIMIT) and RAM read/write latency
    // pairs (kind RAM_RW_LATENCY_LIMIT). The latency type is a VLAT_TYPE
    // (above 4 is "Invalid vlat type"), the direction a VLAT_DIRECTION.
    void add_vlat_constraints(int max_enter, int max_leave, const class RTM_VLAT_INFO* vlat_info, RTM_KSF* ksf);
    void update_vlat_constraints(uint32_t rdg_node_id, int vlat_type, int direction, int delta,
                                 const class RTM_VLAT_INFO& vlat_info);
    void add_ram_rw_latency_constraints(class RTM_RAM_RW_LATENCY_INFO* ram_rw_latency_info);
    int update_ram_rw_latency_constraints(int delta, class RTM_RAM_RW_LATENCY_INFO* ram_rw_latency_info);

private:
    // The steps of update_dont_touch_constraints: every !touch edge of weight
    // 0 relaxed (their count); the pairs of an effective slot record put back
    // (their count); the debug line.
    int relax_dont_touch_edges();
    unsigned int restore_slot_dont_touch_edges(const RTM_DONT_TOUCH& dt);
    static void report_dont_touch_update(int before, unsigned int after);
    // The host node id (the dual graph's check when it has none).
    uint32_t families_host_node_id() const;
    // The dual-graph edge of a slot; none is the internal error formatted
    // with the slot's text ("Could not find %s slot %s in dual graph").
    const RDG_EDGE& families_slot_edge(int slot_id, const char* which) const;
    // Whether a verbose line of the families may be written.
    static bool families_dump_on();
    // The architectural constraint of a dual-graph edge with this weight.
    void families_add_arch_constraint(const RDG_EDGE& rdg_edge, int weight);

    LATENCY_CONSTRAINTS_MAP m_latency_constraints_map;
    KTL_HASH_LITE<const RBF_EDGE*, POWER_UP_KEY> m_power_up_key_map;
    std::set<unsigned int> m_relaxed_power_up_regs;

public:
    // --- end of constraint families block

private:
    // Sorts the queue, then hands each record to add in order; every record
    // is freed however the replay ends.
    template <class ADD>
    void replay_queued_edges(ADD&& add);
    // Frees every queued record and releases the queue's memory.
    void clear_queue();
    // Frees the records of every pool.
    void clear_record_pools();
    // Queues a record with the atoms [first, last) in this thread's queue.
    void queue_constraint(const RBF_EDGE& edge, const CDB_ATOM_NODE* const* first, const CDB_ATOM_NODE* const* last,
                          int32_t exception_type);
    void gather_thread_queues();
    RBF_EDGE& alloc_edge();
    void count_setup_update_stat(int old_type, int new_type, bool updated);
    void record_heuristic_error(const RBF_EDGE& old_edge, int new_type, const RTM_SLACK& new_slack);
    void open_edge_trace_stream();
    void create_broken_long_path_info();
    // Counts the edit and marks the super clock transfers of the edge dirty;
    // every change of a stored record goes through here.
    void mark_edge_dirty(RBF_EDGE* edge)
    {
        note_edit();
        mark_scts_of_edge_dirty(edge);
    }
    // The first edit count of a new graph: 2^40 apart from any other's.
    static uint64_t first_edit_count()
    {
        static std::atomic<uint64_t> s_graphs{0};
        return (s_graphs.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
    }

    RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES m_bf_src_edges;
    RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES m_bf_dst_edges;
    KTL_HASH_SET_LITE<RTM_INVARIANT_OTERM, RTM_INVARIANT_OTERM::KTL_OPS> m_relaxed_broadcast_signals;
    KTL_HASH_SET_LITE<const CDB_ATOM_NODE*> m_relaxed_atoms;
    EDGE_STORE m_edges;
    RTM_DUAL_GRAPH* m_dual_graph = nullptr;
    RTM_DONT_TOUCH_MGR* m_dont_touch_mgr = nullptr;
    RBF_EDGE_INFO_MGR* m_edge_info_mgr = nullptr;
    RTM_SYNCHRONIZER* m_synchronizer = nullptr;
    const RTM_DRIX_SLOT_MGR* m_drix_slot_mgr = nullptr;
    const RTM_NETLIST* m_rtm_netlist = nullptr;
    unsigned int m_iteration = 0;
    uint64_t m_edit_count = first_edit_count();
    std::unique_ptr<std::ofstream> m_edge_trace_stream;
    // Records queued by worker threads, each thread's own, made in its own
    // pool (workers then take no room from a heap they may share); gathered
    // into m_queued_edges before the queue is sorted or dropped, the pools
    // kept until the records are freed.
    struct RBF_THREAD_QUEUE
    {
        std::vector<RBF_QUEUED_EDGE_INFO*> m_records;
        RBF_QUEUED_EDGE_POOL m_pool;
    };
    tbb::enumerable_thread_specific<RBF_THREAD_QUEUE> m_thread_queues;
    // The pool of the records queued on the calling thread.
    RBF_QUEUED_EDGE_POOL m_record_pool;
    mutable std::mutex m_host_sct_edges_mutex;
    mutable std::shared_ptr<const HOST_SCT_EDGES> m_host_sct_edges;
    mutable uint64_t m_host_sct_edges_edit = 0;
    bool m_batch_mode = false;
    std::vector<RBF_QUEUED_EDGE_INFO*> m_queued_edges;
    std::vector<RBF_EDGE*> m_relaxed_constraints;
    HEURISTIC_ERROR_HISTOGRAM m_heuristic_error_hist;
    KTL_HASH_LITE<RBF_EDGE*, ATOM_SET, RBF_EDGE::POINTER_KTL_OPS> m_relaxable_atoms;
    // Created empty by common set-up; a default-constructed graph has none.
    std::unique_ptr<RTM_BROKEN_LONG_PATH_INFO> m_broken_long_paths;
    KTL_HASH_LITE<POWER_UP_KEY, std::set<POWER_UP_KEY>> m_power_up_support_map;
    std::vector<HEURISTIC_SETUP_CONSTRAINTS_COUNT_TYPE> m_rdg_node_to_heuristic_setup_count;
};

template <class MATCH>
RBF_EDGE* RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::l_find_first_edge(uint32_t src, uint32_t dst, int super_ct,
                                                                MATCH match) const
{
    const uint32_t own = m_is_dst ? dst : src;
    const uint32_t other = m_is_dst ? src : dst;
    if (own >= m_lists.size()) return nullptr;
    for (RBF_EDGE_ITER it(&m_graph, find_edge_list(own, other).m_first, !m_is_dst); !it.at_end(); ++it) {
        RBF_EDGE* e = *it;
        if (e == nullptr || e->is_disabled()) continue;
        if (e->get_src_node_id() == src && e->get_dst_node_id() == dst && match(*e) &&
            e->get_signed_super_ct() == static_cast<int16_t>(super_ct))
            return e;
    }
    return nullptr;
}

template <class PRED>
RBF_EDGE* RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::find_edge_by_pred(uint32_t src, uint32_t dst, PRED pred, int weight,
                                                                int super_ct) const
{
    return l_find_first_edge(src, dst, super_ct, [&pred, weight](const RBF_EDGE& e) {
        return pred(e.get_int_type()) && e.get_weight() == weight;
    });
}
