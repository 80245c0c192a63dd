// Skip rules: which netlist edges the retimer ignores, the node tests built
// on them (non-registered components, useless nodes, nodes outside the dual
// graph) and the skip dump. The printed form of an edge used in its lines,
// edge_string_name, belongs to the netlist view (rtm_rnl_netlist.h).
//
// An ignored (skipped) edge is never crossed by a retiming traversal. Every
// part of the engine that walks the netlist for retiming asks the same
// object, so the rules here are the single definition of retimable
// connectivity. One object exists per netlist view and purpose: the retiming
// run and the hold-path classification (both mode flags off), the
// retiming-aware prediction (`racad_mode`) and depopulation (`depop_mode`).
//
// Life of an object: constructed (nothing attached), initialised with the
// variable-latency analysis (components classified, caches sized), dual
// graph attached (not-in-dual-graph answers cached per node and direction),
// refreshed after netlist edits (caches forgotten and re-sized), and
// invalidated (components and variable-latency analysis dropped).
//
// Threads: the edge tests and node tests only read shared state and are
// called from parallel loops on one object. The not-in-dual-graph cache is
// written from those queries without a lock: every byte is a relaxed atomic
// and two threads asking the same question store the same whole byte.
// Initialisation, refresh and invalidation run on the calling thread while
// no query is in flight.
#pragma once

#include <string>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_relaxed_atomic.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class RNL_EDGE_P;
class RNL_NETLIST;
class RNL_NODE_P;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_EDGE;
class RTM_KSF;
class RTM_NETLIST;
class RTM_VARIABLE_LATENCY;
class TDB_EDGE;
class TDB_NETLIST;

class RTM_SKIP
{
public:
    enum DIRECTION
    {
        DIR_FORWARD = 0,   // the region a keeper's slot feeds
        DIR_BACKWARD = 1,  // the region that feeds a keeper's slot
        DIR_NONE = 2,      // the slot alone
    };
    static constexpr int SKIP_EDGE_INVALID_GROUP_ID = -1;

    // One not-in-dual-graph cache per direction: a byte per node id of the
    // view. A byte with the valid bit clear is undecided; with it set the
    // value bit is the answer. A stored byte is exactly valid bit plus value
    // bit.
    struct NOT_IN_DUAL_GRAPH_CACHE
    {
        unsigned int m_value_bit = 0;
        unsigned int m_valid_bit = 1;
        std::vector<KTL_RELAXED_ATOMIC_BASE<unsigned char>> m_bytes;
    };

    // Stores the arguments; nothing is attached and no netlist is read.
    RTM_SKIP(RTM_KSF* ksf, const RTM_DRIX_SLOT_MGR& slot_mgr, bool racad_mode, bool depop_mode);
    ~RTM_SKIP();
    RTM_SKIP(const RTM_SKIP&) = delete;
    RTM_SKIP& operator=(const RTM_SKIP&) = delete;

    // --- Edge rules ------------------------------------------------------------------
    // The core predicate, rule by rule (true = skip): no edge; cut or scc;
    // variable-latency extended-cut edge (reports is_deadend); outside the
    // dual graph; no timing, except a register's edge into a timing node
    // (reports is_variable_latency); clock used as data in a non-flip-flop
    // atom; variable-latency in/out extended cut on an edge without timing
    // (reports is_variable_latency); non-retimable. Both outputs may be null;
    // given ones are cleared first.
    template <class EDGE, class NETLIST>
    bool should_skip_edge_helper_helper(EDGE edge, const NETLIST* netlist, bool wc_slack_check,
                                        bool check_non_retimable, bool extended_cut_check, bool not_in_dual_graph_check,
                                        bool* is_variable_latency, bool* is_deadend) const;

    // The core predicate on the edge's own netlist; with RTM_NETLIST_TEST_COMPARE
    // and a retiming netlist in the view, cross-checked against the edge's
    // twin in the other netlist ("skip mismatch" on a difference, except on
    // an added_tpd edge, where the mismatch is only logged). A null retiming
    // edge also reports is_variable_latency.
    bool should_skip_edge_helper(const TDB_EDGE* edge, bool wc_slack_check, bool check_non_retimable,
                                 bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency,
                                 bool* is_deadend) const;
    bool should_skip_edge_helper(const RTM_EDGE* edge, bool wc_slack_check, bool check_non_retimable,
                                 bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency,
                                 bool* is_deadend) const;
    // Dispatches a view handle by its kind.
    bool should_skip_edge_helper(RNL_EDGE_P edge, bool wc_slack_check, bool check_non_retimable,
                                 bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency,
                                 bool* is_deadend) const;

    // The dual-graph builders' test: a clock used as data inside a
    // non-flip-flop atom (with RTM_SKIP_CLK_AS_DATA_IN_NON_FF_IN_SKIP_DUAL_GRAPH),
    // then the per-netlist test without the non-retimable rule.
    template <class EDGE>
    bool should_skip_edge_for_dual_graph_building(EDGE edge, bool* is_variable_latency = nullptr,
                                                  bool* is_deadend = nullptr) const;
    // The traversal test: non-retimable and not-in-dual-graph rules on, the
    // extended-cut rules off.
    bool should_skip_edge_for_traversal(RNL_EDGE_P edge) const;
    template <class EDGE>
    bool should_skip_edge_for_traversal(EDGE edge) const;

    // Into a register or latch with a fanin type other than synchronous data;
    // otherwise the edge's scc flag.
    template <class EDGE, class NETLIST>
    static bool is_non_retimable_edge(EDGE edge, const NETLIST* netlist);
    // A synchronous edge from a clock input of a non-flip-flop atom into a
    // register of the same atom: a clock used as data inside the atom. False
    // unless one of the clock-as-data options is on.
    template <class EDGE, class NETLIST>
    static bool is_non_ff_clk_as_data_edge(EDGE edge, const NETLIST* netlist);

    // --- Components and useless nodes --------------------------------------------------
    // Attaches the variable-latency analysis, classifies components, marks
    // the netlist valid and sizes the not-in-dual-graph caches.
    void initialize_with_netlist(RTM_VARIABLE_LATENCY* vlat);
    // The weakly connected components over kept edges; a component is
    // registered when it holds a clocked register, a latch or a pin.
    void find_non_registered_components(const RNL_NETLIST* netlist);
    // The same groups, the edge tests in parts of nodes on the workers.
    void find_non_registered_components_on_workers(const RNL_NETLIST* netlist);
    // `stack` is the caller's, empty on entry and on return.
    void find_non_registered_components_traverse(RNL_NODE_P start, int group_id, std::vector<int>& group,
                                                 KTL_BOOL_VECTOR& group_has_reg, bool wc_slack_check,
                                                 std::vector<RNL_NODE_P>& stack);
    // The root of a group, with path compression and register-bit
    // propagation towards the root.
    int resolve_node_group(int group_id, bool has_reg, std::vector<int>& group, KTL_BOOL_VECTOR& group_has_reg);
    // A keeper whose host node is a register with a clock edge, a latch or a
    // pin.
    bool is_clocked_register_or_latch_or_pin(RNL_NODE_P node) const;
    // Useless: outside every registered component, or without a retimable
    // edge. Only between initialize_with_netlist and set_netlist_invalid.
    bool is_useless_node(RNL_NODE_P node) const;
    // Every synchronous fanin and every fanout skipped (or none at all).
    template <class NODE, class NETLIST>
    bool should_skip_node_no_retimable_edges(NODE node, const NETLIST* netlist) const;
    // Every keeper site's component mark agrees with a register search.
    void sanity_check_non_registered_components(const RNL_NETLIST* netlist);

    // --- Not in the dual graph -------------------------------------------------------
    // A keeper site whose slot has no dual-graph edge, or (forward) whose
    // slot feeds a region without outgoing slot, or (backward) is fed by a
    // region without incoming slot. Always false with
    // RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS off.
    bool should_skip_node_not_in_dual_graph(RNL_NODE_P node, DIRECTION dir = DIR_NONE) const;
    // Source forward or destination backward outside the dual graph; true for
    // a missing edge or end.
    template <class EDGE>
    bool should_skip_edge_not_in_dual_graph(EDGE edge) const;
    void set_rtm_dual_graph(RTM_DUAL_GRAPH* dual_graph) { m_dual_graph = dual_graph; }
    // Forgets every cached answer and re-sizes the caches to the view.
    void netlist_was_updated();
    // Drops the components and the variable-latency analysis.
    void set_netlist_invalid();
    // Every placeholder flip-flop slot keeps its dual-graph edge.
    void sanity_check_depopulation_constraints(const RNL_NETLIST* netlist);

    // --- Skip dump ---------------------------------------------------------------------
    // Per node its name and (with a dual graph) five decisions, then per
    // non-retimable or skipped edge its ends and two decisions.
    void dump_skips_to_file(std::string file_name, const RNL_NETLIST* netlist) const;
    // The dump of a dual-graph build: "rtm_retime_skip_data_during_dual_graph_build_N.echo"
    // for the slot manager's view, N counting the dumps of the process from 0.
    void dump_skips_for_dual_graph_build() const;

    // --- State ---------------------------------------------------------------------------
    RTM_KSF* get_ksf() const { return m_ksf; }
    const RTM_DRIX_SLOT_MGR& get_drix_slot_mgr() const { return m_drix_slot_mgr; }
    RTM_DUAL_GRAPH* get_rtm_dual_graph() const { return m_dual_graph; }
    RTM_VARIABLE_LATENCY* get_vlat() const { return m_vlat; }
    bool is_netlist_valid() const { return m_netlist_valid; }
    bool is_racad_mode() const { return m_racad_mode; }
    bool is_depop_mode() const { return m_depop_mode; }
    const KTL_BOOL_VECTOR& get_node_in_group_with_reg() const { return m_node_in_group_with_reg; }
    const NOT_IN_DUAL_GRAPH_CACHE& get_not_in_dual_graph_cache(DIRECTION dir) const
    {
        return m_not_in_dual_graph_cache[dir];
    }

private:
    // Flag A (dual-graph and node tests) and flag B (traversal tests) of the
    // edge-without-timing check.
    bool l_wc_slack_check_for_dual_graph() const;
    bool l_wc_slack_check_for_traversal() const;
    // Whether the variable-latency extended-cut rules apply at all.
    bool l_extended_cut_rules_apply() const;
    // The cache of every direction emptied and re-sized to the view.
    void l_reset_caches();
    bool l_decide_not_in_dual_graph(RNL_NODE_P node, DIRECTION dir) const;
    bool l_ends_not_in_dual_graph(RNL_NODE_P src, RNL_NODE_P dst) const;
    // The view handle the variable-latency analysis is asked about for an
    // edge: a host edge maps to its retiming twin on a retiming view.
    RNL_EDGE_P l_vlat_edge_handle(const TDB_EDGE* edge) const;
    RNL_EDGE_P l_vlat_edge_handle(const RTM_EDGE* edge) const;
    const TDB_NETLIST* l_tdb_netlist() const;
    const RTM_NETLIST* l_rtm_netlist() const;

    // Written by const queries: logically a cache, not state.
    mutable NOT_IN_DUAL_GRAPH_CACHE m_not_in_dual_graph_cache[3];
    KTL_BOOL_VECTOR m_node_in_group_with_reg;
    RTM_KSF* m_ksf;
    RTM_DUAL_GRAPH* m_dual_graph = nullptr;
    RTM_VARIABLE_LATENCY* m_vlat = nullptr;
    const RTM_DRIX_SLOT_MGR& m_drix_slot_mgr;
    bool m_netlist_valid = false;
    bool m_racad_mode;
    bool m_depop_mode;
};

// Defined for host and retiming edges in rtm_skip.cpp.
extern template bool RTM_SKIP::should_skip_edge_helper_helper<const TDB_EDGE*, TDB_NETLIST>(
    const TDB_EDGE* edge, const TDB_NETLIST* netlist, bool wc_slack_check, bool check_non_retimable,
    bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency, bool* is_deadend) const;
extern template bool RTM_SKIP::should_skip_edge_helper_helper<const RTM_EDGE*, RTM_NETLIST>(
    const RTM_EDGE* edge, const RTM_NETLIST* netlist, bool wc_slack_check, bool check_non_retimable,
    bool extended_cut_check, bool not_in_dual_graph_check, bool* is_variable_latency, bool* is_deadend) const;

template <>
bool RTM_SKIP::should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(RNL_EDGE_P edge, bool* is_variable_latency,
                                                                    bool* is_deadend) const;
template <>
bool RTM_SKIP::should_skip_edge_for_traversal<RNL_EDGE_P>(RNL_EDGE_P edge) const;
template <>
bool RTM_SKIP::should_skip_edge_for_traversal<TDB_EDGE*>(TDB_EDGE* edge) const;
template <>
bool RTM_SKIP::should_skip_edge_for_traversal<const TDB_EDGE*>(const TDB_EDGE* edge) const;

template <>
bool RTM_SKIP::is_non_retimable_edge<const RTM_EDGE*, RTM_NETLIST>(const RTM_EDGE* edge, const RTM_NETLIST* netlist);
template <>
bool RTM_SKIP::is_non_retimable_edge<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge, const TDB_NETLIST* netlist);
template <>
bool RTM_SKIP::is_non_ff_clk_as_data_edge<const TDB_EDGE*, TDB_NETLIST>(const TDB_EDGE* edge,
                                                                        const TDB_NETLIST* netlist);
template <>
bool RTM_SKIP::is_non_ff_clk_as_data_edge<const RTM_EDGE*, RTM_NETLIST>(const RTM_EDGE* edge,
                                                                        const RTM_NETLIST* netlist);

template <>
bool RTM_SKIP::should_skip_node_no_retimable_edges<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P node,
                                                                            const RNL_NETLIST* netlist) const;

template <>
bool RTM_SKIP::should_skip_edge_not_in_dual_graph<RNL_EDGE_P>(RNL_EDGE_P edge) const;
template <>
bool RTM_SKIP::should_skip_edge_not_in_dual_graph<const RTM_EDGE*>(const RTM_EDGE* edge) const;
template <>
bool RTM_SKIP::should_skip_edge_not_in_dual_graph<const TDB_EDGE*>(const TDB_EDGE* edge) const;
