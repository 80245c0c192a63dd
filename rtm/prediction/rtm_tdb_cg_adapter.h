// The constraint graph over timing-netlist nodes used by the retiming-aware
// timing prediction. For a host timing netlist of N nodes the graph has
// 2N + 1 nodes: ids below N are the timing-netlist nodes as long paths (and,
// for keepers, short paths) see them, N to 2N - 1 the combinational nodes
// as short paths see them, and 2N is the host node. Each constraint
// w + r(u) - r(v) >= 0 is one EDGE_TDB_CG record, identified by its position
// in the graph's edge array, with its kind, weight, super clock transfer and
// period factor in a side record that sorting never moves.
//
// Threads: edges are appended from the graph builder's parallel node loop
// under the graph's mutex; the order is fixed by the sort that follows.
// The sort, the side-record renumbering and the builder's keeper flags
// split their loops over workers; everything else runs on the calling
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <mutex>
#include <tuple>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "ktl_small_vector.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/netlist/rtm_slack.h"

class FIO_PATH;
class RTM_DOMAIN_MGR;
class RTM_RACAD_RETIMING_PREDICTION;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;

class RTM_TDB_CG_ADAPTER
{
public:
    // The super clock transfer of an edge that belongs to a list of them
    // (RBF_EDGE::ALL_CLOCK_TRANSFERS read as signed).
    static constexpr short ALL_CLOCK_TRANSFERS = -1;

    enum EDGE_TDB_CG_TYPE : uint8_t
    {
        EDGE_TDB_CG_TIMING_LONG_PATH = 0,
        EDGE_TDB_CG_TIMING_SHORT_PATH = 1,
        EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE = 2,
        EDGE_TDB_CG_DONT_TOUCH = 3,
        EDGE_TDB_CG_DONT_TOUCH_RACAD_EXTRA = 4,
        EDGE_TDB_CG_DONT_TOUCH_RACAD_ROUTER_EXTRA = 5,
        EDGE_TDB_CG_BW_ONLY = 6,
        EDGE_TDB_CG_FW_ONLY = 7,
        EDGE_TDB_CG_VLAT_ENTER = 8,
        EDGE_TDB_CG_VLAT_LEAVE = 9,
        EDGE_TDB_CG_BOUNDED = 10,
        EDGE_TDB_CG_NO_TYPE = 11,
    };

    // How many half requirements the solve adds to an edge's weight.
    enum class WEIGHT_PERIOD_ADJ_FACTOR : int8_t
    {
        ZERO = 0,
        HALF = 1,
        FULL = 2,
    };

    using COMPRESSED_EDGE_IDX = uint32_t;
    static constexpr COMPRESSED_EDGE_IDX NO_COMPRESSED_LIST = std::numeric_limits<COMPRESSED_EDGE_IDX>::max();
    using SCT_LIST = KTL_SMALL_VECTOR<short>;
    using COMPRESSED_LIST = KTL_SMALL_VECTOR<int>;

    // The side record of one edge.
    struct EDGE_SECONDARY
    {
        EDGE_SECONDARY() = default;
        EDGE_SECONDARY(short super_ct, int weight, EDGE_TDB_CG_TYPE type, WEIGHT_PERIOD_ADJ_FACTOR factor)
            : m_weight(weight),
              m_base_weight(weight),
              m_super_ct(super_ct),
              m_edge_type(type),
              m_period_factor(factor)
        {}

        COMPRESSED_EDGE_IDX m_compressed_edge_idx = NO_COMPRESSED_LIST;
        int32_t m_weight = 0;
        // The weight before the short-path passes: they derive m_weight from
        // it, so an edge whose timing edge is gone is not adjusted twice.
        int32_t m_base_weight = 0;
        int16_t m_super_ct = -1;
        EDGE_TDB_CG_TYPE m_edge_type = EDGE_TDB_CG_NO_TYPE;
        WEIGHT_PERIOD_ADJ_FACTOR m_period_factor = WEIGHT_PERIOD_ADJ_FACTOR::ZERO;
    };

    // One constraint: four 32-bit fields, copied by value and sorted. Its
    // side record is reached through s_tdb_cg, the one live graph.
    class EDGE_TDB_CG
    {
    public:
        using SECONDARY_IDX = uint32_t;

        // Display names of the kinds.
        static const char* const edge_string[11];
        // The graph whose side records the edges read; set by the prediction
        // before it builds or updates its graph.
        static RTM_TDB_CG_ADAPTER* s_tdb_cg;

        EDGE_TDB_CG(int32_t src_node_id, int32_t dst_node_id, int32_t edge_id, SECONDARY_IDX secondary_idx)
            : m_secondary_idx(secondary_idx),
              m_edge_id(edge_id),
              m_src_node_id(src_node_id),
              m_dst_node_id(dst_node_id)
        {}

        int32_t get_src_node_id() const { return m_src_node_id; }
        int32_t get_dst_node_id() const { return m_dst_node_id; }
        // The timing-netlist edge the constraint comes from; -1 for none.
        int32_t get_edge_id() const { return m_edge_id; }
        // The index of the edge's side record in the graph.
        SECONDARY_IDX get_secondary_idx() const { return m_secondary_idx; }
        EDGE_SECONDARY& get_secondary() const;
        EDGE_TDB_CG_TYPE get_edge_type() const { return get_secondary().m_edge_type; }
        WEIGHT_PERIOD_ADJ_FACTOR get_adjustment_weight_period_factor() const { return get_secondary().m_period_factor; }
        int get_weight() const { return get_secondary().m_weight; }
        short get_super_ct() const { return get_secondary().m_super_ct; }
        bool is_timing_edge() const { return get_edge_type() < EDGE_TDB_CG_DONT_TOUCH; }
        // Null for the timing kinds; else the list of the non-host end.
        const SCT_LIST* get_sct_list() const;
        // The timing-netlist edge ids merged into this one; an edge without
        // a list is an internal error.
        const COMPRESSED_LIST& get_compressed_edge_list() const;
        COMPRESSED_LIST& get_compressed_edge_list();
        bool has_compressed_edge_list() const { return get_secondary().m_compressed_edge_idx != NO_COMPRESSED_LIST; }

        // The weight and SCT of a timing edge: its own weight for raw_ct
        // plus that of every merged edge, which must carry the same
        // transfer.
        void initialize_weight_and_ct(TDB_NETLIST* nl, const RTM_DOMAIN_MGR& dm,
                                      const RTM_RACAD_RETIMING_PREDICTION* racad);
        // For the short-path kinds: a negative weight between two keepers
        // becomes 0; true when it did.
        bool adjust_negative_weight_if_needed(const TDB_NETLIST* nl);
        // Scales and shifts a short-path weight; 0 for other kinds, 2 when
        // the relaxation of a simple depopulated register applied, else 1.
        int adjust_short_path_weight(float ratio, int delta, int relax, int n,
                                     const RTM_RACAD_RETIMING_PREDICTION* racad);
        // This edge u->v followed by next v->w becomes u->w.
        void merge_with_edge(const EDGE_TDB_CG& next, bool allow_period_factor);
        bool is_node_keeper(const TDB_NETLIST* nl, int id) const;
        // The weight with `factor` half requirements of the target ratio
        // added; summed in 64 bits and saturated to 32.
        int compute_recalculated_weight_pre_solve(float ratio, int requirement) const;

        // One edge without a newline: kind, ends (unflipped), timing edge,
        // SCT, weight, factor, compressed and SCT lists.
        void dump(std::ostream& os, const TDB_NETLIST* nl, bool flipped) const;

        // Source, timing edge, destination, SCT; ties broken on kind, weight
        // and period factor so that the order does not depend on the order
        // of the parallel appends.
        bool operator<(const EDGE_TDB_CG& o) const;
        // The same order with the side records given: the ends and the
        // timing edge first, the records read only on a tie there.
        static bool less(const EDGE_TDB_CG& x, const EDGE_TDB_CG& y, const std::vector<EDGE_SECONDARY>& side)
        {
            if (x.m_src_node_id != y.m_src_node_id) return x.m_src_node_id < y.m_src_node_id;
            if (x.m_edge_id != y.m_edge_id) return x.m_edge_id < y.m_edge_id;
            if (x.m_dst_node_id != y.m_dst_node_id) return x.m_dst_node_id < y.m_dst_node_id;
            const EDGE_SECONDARY& a = side[x.m_secondary_idx];
            const EDGE_SECONDARY& b = side[y.m_secondary_idx];
            return std::make_tuple(a.m_super_ct, static_cast<int>(a.m_edge_type), a.m_weight,
                                   static_cast<int>(a.m_period_factor)) <
                   std::make_tuple(b.m_super_ct, static_cast<int>(b.m_edge_type), b.m_weight,
                                   static_cast<int>(b.m_period_factor));
        }

    private:
        SECONDARY_IDX m_secondary_idx;
        int32_t m_edge_id;
        int32_t m_src_node_id;
        int32_t m_dst_node_id;
    };

    using NEW_NEG_CYCLE = std::vector<unsigned long>;
    using NEW_NEG_CYCLES = std::vector<NEW_NEG_CYCLE>;

    // Per enabled SCT of a slack-target vector: the edges a solve of that
    // SCT relaxes and a dense local numbering of their ends (host
    // included); and the same for one solve of all SCTs together. Local ids
    // follow node ids.
    class SKIP_EDGE_MGR
    {
    public:
        bool load(const RTM_TDB_CG_ADAPTER& cg, const RTM_SLACK_VEC& targets);
        void all_sct_load(const RTM_TDB_CG_ADAPTER& cg, const RTM_SLACK_VEC& targets);
        void build_per_sct_node_id_lookup();
        // Drops the per-SCT data (the all-SCT data stays).
        void reset();

        std::vector<KTL_BOOL_VECTOR> m_sct_edge_enabled;
        std::vector<KTL_BOOL_VECTOR> m_sct_node_enabled;
        std::vector<std::vector<int32_t>> m_sct_global_to_local;
        std::vector<std::vector<int32_t>> m_sct_local_to_global;
        KTL_BOOL_VECTOR m_all_sct_edge_skipped;
        std::vector<int32_t> m_all_sct_global_to_local;
        std::vector<int32_t> m_all_sct_local_to_global;
    };

    // The weight D + C(source) + C(destination) of a timing-netlist edge for
    // the clock transfer raw_ct, summed in 64 bits and saturated to 32.
    static int determine_weight_of_edge(const TDB_EDGE* edge, const TDB_NETLIST* nl, short raw_ct,
                                        const RTM_DOMAIN_MGR& dm, bool is_short_path);
    // The clock-delay term of one end.
    static int get_clock_delay(const TDB_EDGE* edge, bool is_source_end, const TDB_NETLIST* nl, bool is_short_path,
                               short raw_ct, const RTM_DOMAIN_MGR& dm);

    // The prediction must have a timing netlist unless it is in unit-test
    // mode.
    explicit RTM_TDB_CG_ADAPTER(const RTM_RACAD_RETIMING_PREDICTION* racad);
    RTM_TDB_CG_ADAPTER(const RTM_TDB_CG_ADAPTER&) = delete;
    RTM_TDB_CG_ADAPTER& operator=(const RTM_TDB_CG_ADAPTER&) = delete;

    int get_node_count() const;
    int get_host_node_id() const;
    const EDGE_TDB_CG& get_edge(size_t i) const { return m_edge_vec[i]; }
    size_t get_num_edges() const { return m_edge_vec.size(); }

    // While one lives on a thread, that thread's appends to the graph are
    // collected and go in together, under the mutex, on flush(): the
    // parallel node loop takes the mutex once per range, not per edge.
    class APPEND_BATCH
    {
    public:
        explicit APPEND_BATCH(RTM_TDB_CG_ADAPTER& cg);
        ~APPEND_BATCH();
        APPEND_BATCH(const APPEND_BATCH&) = delete;
        APPEND_BATCH& operator=(const APPEND_BATCH&) = delete;
        void flush();

    private:
        friend class RTM_TDB_CG_ADAPTER;
        RTM_TDB_CG_ADAPTER& m_cg;
        APPEND_BATCH* m_outer;
        std::vector<EDGE_SECONDARY> m_secondaries;
        std::vector<EDGE_TDB_CG> m_edges;  // secondary index local to the batch
        std::vector<int32_t> m_connected;
    };

    void create_tdb_cg_edge(const TDB_EDGE* edge, short super_ct, bool is_short_path, short raw_ct);
    void create_tdb_cg_edge(int src, int dst, short super_ct, int weight, int edge_id, EDGE_TDB_CG_TYPE type);
    void create_tdb_cg_edge(int src, int dst, const SCT_LIST& sct_list, int weight, int edge_id, EDGE_TDB_CG_TYPE type);
    void create_tdb_cg_edge_internal(int src, int dst, short super_ct, int weight, int edge_id, EDGE_TDB_CG_TYPE type);
    void create_bounded_constraint(int tdb_node, int weight);
    static EDGE_TDB_CG_TYPE convert_to_dt_edge_type(int racad_dont_touch_type);
    WEIGHT_PERIOD_ADJ_FACTOR determine_adjustment_weight_period_factor(int host, const TDB_NETLIST* nl, int src, int dst,
                                                                       bool is_short_path, short super_ct) const;
    const SCT_LIST* get_sct_list_for_tdb_node(int tdb_node_id) const;
    int get_json_node_count() const;
    int get_json_host_node_id() const;

    // --- Target-list skips of generation (rtm_tdb_cg_skip_edge_mgr.cpp) ------------------------
    bool should_skip_edge_for_target_sct_list(int tdb_edge_id, const SCT_LIST* target_scts,
                                              bool& has_single_sct) const;
    bool should_skip_keeper_node_for_target_sct_list(int tdb_node_id, const SCT_LIST* target_scts,
                                                     bool skip_if_in_generated_sct) const;

    // --- Generation (rtm_tdb_cg_generate.cpp) ----------------------------------------------------
    // Full build with no list, else the edges of the listed SCTs, which
    // must be marked skipped.
    void generate_graph(SCT_LIST* target_scts);
    // The timing and restriction edges of one node; counts its edge sets
    // (long, short) of exactly one edge.
    int create_long_and_short_path_edges(const TDB_NODE* node, SCT_LIST* target_scts);
    int incrementally_build_graph_for_previously_skipped_scts_if_needed();
    void update_delays_and_ct();
    void identify_short_path_simple_pipeline_edges();
    void adjust_negative_weight_on_short_path_timing_edges();
    void adjust_short_path_weight(float ratio, int delta, int relax);
    bool is_sct_skipped(short sct) const { return m_is_sct_skipped[static_cast<unsigned int>(sct)]; }

    // --- Adjacency, condensation and edits (rtm_tdb_cg_edit.cpp) ---------------------------------
    void rebuild_adj_list();
    void sort_and_rebuild_adj_list();
    // The edges of one SCT, or of all with ALL_CLOCK_TRANSFERS; leaves the
    // graph unindexed.
    void condense_adj_list(int sct);
    void flip();
    size_t add_router_extra_dont_touch_edges(const KTL_HASH_SET_LITE<int>& dont_touch_list);
    size_t remove_router_extra_dont_touch_edges();
    // Takes off the skew-cap edges of an earlier call, with the flip cache;
    // nothing changes when there are none. Returns how many went.
    size_t remove_bounded_constraints();

    // --- Pre-solve weights (rtm_tdb_cg_pre_solve.h) ---------------------------------------------
    // One solver weight per edge for the targets; ct -1 for all SCTs.
    template <class POLICY>
    void build_recalculated_edge_weight_vector_pre_solve(std::vector<int>& weights,
                                                         const RTM_SLACK_VEC& slack_target_vec, short ct) const;
    // Per side record, the worst slack of its edge's timing edge (MAX_SLACK
    // without one), copied from the timing analysis so that the weight
    // loops read it in edge order; taken again when the analysis' table or
    // the side records changed. Safe from several threads at once.
    const std::vector<RTM_SLACK>& get_pre_solve_wc_slacks() const;
    // Drops that copy; called wherever side records are added, replaced or
    // moved.
    void invalidate_pre_solve_wc_slacks() { m_pre_solve_wc_slack_stamp.store(0, std::memory_order_release); }

    // --- Negative cycles and dumps (rtm_tdb_cg_negative_cycle.cpp) ------------------------------
    void find_super_cts_from_negative_cycle(const NEW_NEG_CYCLE& negative_cycle, KTL_BOOL_VECTOR& super_cts) const;
    RTM_SLACK get_max_slack_of_negative_cycle(const NEW_NEG_CYCLE& negative_cycle, const RTM_SLACK_VEC& slack_targets,
                                              const std::vector<int>* edge_weights, int* out_ct) const;
    void dump_negative_cycle(const NEW_NEG_CYCLE& negative_cycle, const std::vector<int>* edge_weights) const;
    void dump(FIO_PATH& path) const;
    void dump_graph_if_needed(const char* name, int level) const;

    // --- The "racad_cg" snapshot section (rtm_tdb_cg_json.cpp) ----------------------------------
    json::Object to_json() const;
    // Checks the whole section first; a bad one throws json::Exception
    // naming the key and leaves the graph unchanged.
    void load_data_from_json(const json::Object& obj);

    // --- State, in declared order --------------------------------------------------------------
    std::mutex m_mutex;
    SKIP_EDGE_MGR m_skip_edge_mgr;
    std::vector<EDGE_TDB_CG> m_edge_vec;
    std::vector<EDGE_TDB_CG> m_edge_vec_cache;
    std::vector<EDGE_SECONDARY> m_edges_secondary;
    std::vector<COMPRESSED_LIST> m_compressed_edges;
    std::vector<uint32_t> m_adj_list;
    KTL_BOOL_VECTOR m_is_node_connected;
    KTL_BOOL_VECTOR m_is_sct_skipped;
    TDB_NETLIST* m_tdb_netlist = nullptr;
    const RTM_RACAD_RETIMING_PREDICTION* m_rtm_racad;
    bool m_is_flipped = false;
    // Side records left behind by removed router-only edges (shown in the
    // dump's header).
    size_t m_num_orphan_secondaries = 0;

private:
    // Appends a side record and its edge under the mutex; sets the
    // connectivity bits of the ends below N when asked.
    void l_append(int src, int dst, int edge_id, const EDGE_SECONDARY& secondary, bool connect);
    WEIGHT_PERIOD_ADJ_FACTOR l_factor_of(int src, int dst, short super_ct) const;
    // The same with the ends' keeper flags known.
    WEIGHT_PERIOD_ADJ_FACTOR l_factor_of(int src, int dst, short super_ct, bool src_keeper, bool dst_keeper) const;
    // determine_weight_of_edge with the ends' keeper flags known.
    static int l_weight_of_edge(const TDB_EDGE* edge, const TDB_NETLIST* nl, short raw_ct, const RTM_DOMAIN_MGR& dm,
                                bool is_short_path, bool src_keeper, bool dst_keeper);
    // Timing-netlist node count: the netlist's, or the snapshot's in
    // unit-test mode.
    int l_tdb_node_count() const;
    bool l_is_tdb_keeper(int id) const;
    // Whether timing-netlist node id is a live keeper: read from
    // m_gen_keepers while a generation holds it.
    bool l_is_keeper_node(int id) const;
    void l_non_timing_edges(SCT_LIST* target_scts);
    void l_post_process_and_shrink(int num_one_dst);

    // Per timing-netlist node, 1 for a live keeper; filled by
    // generate_graph for its own run and emptied when it returns.
    std::vector<uint8_t> m_gen_keepers;
    // The copy of get_pre_solve_wc_slacks and the analysis stamp it was
    // taken at (0: none).
    mutable std::vector<RTM_SLACK> m_pre_solve_wc_slacks;
    mutable std::atomic<uint64_t> m_pre_solve_wc_slack_stamp{0};
    mutable std::mutex m_pre_solve_wc_slack_mutex;
};

// The (source, destination, edge id) of a timing edge in the graph's
// numbering: as a short-path edge when `shifted` (ends exchanged, each
// combinational end + n), else the raw ids.
std::tuple<int, int, int> get_src_dst_edge_id_from_tdb_edge(const TDB_EDGE* edge, bool shifted, int n);

static_assert(sizeof(RTM_TDB_CG_ADAPTER::EDGE_TDB_CG) == 16, "EDGE_TDB_CG is four 32-bit fields");

inline RTM_TDB_CG_ADAPTER::EDGE_SECONDARY& RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::get_secondary() const
{
    RTM_ASSERT(s_tdb_cg != nullptr);
    return s_tdb_cg->m_edges_secondary[m_secondary_idx];
}
