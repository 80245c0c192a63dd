// Variable-latency cut analysis of one netlist view.
//
// A variable-latency region is logic through which no timing requirement
// runs (its edges have no timing constraint), so registers may be added or
// removed there freely. The analysis records where such regions are cut, once
// per netlist, inside the constructor, in one of two modes:
// - plain (RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS off): the slot ids of
//   the keepers whose fanouts, or whose synchronous inputs, are all skipped;
// - extended (the default): for every node where a region meets the timed
//   netlist, the cut moves to register slots a short way inside the region;
//   the nodes whose input or output side is then a cut, the nodes a
//   successful search passed over and the dead-end edges (regions that reach
//   no timing node) are recorded.
// The skip rules consult the sets once the object is attached to them
// (RTM_SKIP::initialize_with_netlist).
//
// Immutable after construction; the queries are const reads of the sets and
// safe from any number of threads.
#pragma once

#include <unordered_set>
#include <utility>
#include <vector>

#include "host/sta/sta.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class RTM_CORNER_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_NODE;
class RTM_SKIP;
class TDB_NODE;

class RTM_VARIABLE_LATENCY
{
public:
    enum DIRECTION
    {
        DIR_FORWARD = 0,   // along fanouts
        DIR_BACKWARD = 1,  // along synchronous inputs
    };

    // Source keepers of a false-path test: host node id and the source clock
    // ids of its slack records.
    using SRC_VEC = std::vector<std::pair<int, std::unordered_set<int>>>;
    // Host edges into destination keepers.
    using DST_VEC = std::vector<const TDB_EDGE*>;

    // Collects the source clock ids of a node's slack records.
    class LATENCY_INSENSITIVE_FALSE_PATH_NODE_CALLBACK : public STA_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        explicit LATENCY_INSENSITIVE_FALSE_PATH_NODE_CALLBACK(std::unordered_set<int>* clocks) : m_clocks(clocks) {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
        bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) const override;

    private:
        std::unordered_set<int>* m_clocks;
    };

    // Whether at least one slack of an edge is a latency-insensitive false
    // path: any such record in simple mode, else one whose exception covers
    // the source node (by node or by one of the clocks).
    class LATENCY_INSENSITIVE_FALSE_PATH_EDGE_CALLBACK : public STA_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        LATENCY_INSENSITIVE_FALSE_PATH_EDGE_CALLBACK(int src_node_id, const std::unordered_set<int>* clocks,
                                                     bool simple)
            : m_src_node_id(src_node_id),
              m_clocks(clocks),
              m_simple(simple)
        {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
        bool is_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) const override;
        bool result() const { return m_result; }

    private:
        int m_src_node_id;
        const std::unordered_set<int>* m_clocks;
        bool m_simple;
        bool m_result = false;
    };

    // Runs one mode inside the profile bin "rtm_variable_latency_constructor".
    // The netlist, slot manager, skip rules and corner manager (may be null)
    // must outlive the object; the skip rules must be detached first.
    RTM_VARIABLE_LATENCY(const RTM_SKIP& skip, const RTM_DRIX_SLOT_MGR& slot_mgr, const RTM_CORNER_MGR* corner_mgr);
    RTM_VARIABLE_LATENCY(const RTM_VARIABLE_LATENCY&) = delete;
    RTM_VARIABLE_LATENCY& operator=(const RTM_VARIABLE_LATENCY&) = delete;

    // Whether the node's id is an input-side (output-side) extended cut;
    // false for an absent handle.
    bool is_input_vlat_extended_cut(RNL_NODE_P node) const;
    bool is_output_vlat_extended_cut(RNL_NODE_P node) const;
    // The same for a host or retiming node. A host node on a view built on
    // the retiming netlist is first mapped to its retiming node under
    // RTM_NETLIST_TEST_COMPARE and otherwise stops the run with the view's
    // type check; a retiming node on a host view stops it as well. Null
    // answers false.
    template <class NODE>
    bool is_input_vlat_extended_cut(const NODE* node) const;
    template <class NODE>
    bool is_output_vlat_extended_cut(const NODE* node) const;
    // Whether the edge's id is a dead-end variable-latency edge; false for an
    // absent handle.
    bool is_vlat_extended_cut_edge(RNL_EDGE_P edge) const;

    // --- Node classification and searches --------------------------------------------
    // Over the synchronous inputs: whether one is kept (non_skip_in) and
    // whether one is a variable-latency edge (vlat_in); the same over the
    // fanouts. Every edge is tested.
    void is_node_vlat(RNL_NODE_P node, bool& non_skip_in, bool& non_skip_out, bool& vlat_in, bool& vlat_out) const;
    // The node itself when it is a register or latch, else the first one a
    // depth-first walk over kept edges in the direction reaches; absent when
    // none. Each node is entered once.
    RNL_NODE_P find_register_to_copy(RNL_NODE_P node, DIRECTION dir);
    // The node itself when it is a clock source, absent when it is a
    // register or latch, else the first clock source behind its
    // variable-latency synchronous inputs. Each node is entered once.
    RNL_NODE_P find_if_driven_by_clock(RNL_NODE_P node) const;

    // --- Dead ends and latency-insensitive false paths ---------------------------------
    // Adds the side's variable-latency edges that reach no timing node that
    // counts to `deadend_edges`; `all_deadends` says whether every one of
    // them was added. `non_retimable` is raised when a search met a
    // non-retimable atom. `slack_calc` may be null.
    void find_deadend_edges(RNL_NODE_P node, DIRECTION dir, KTL_HASH_SET_LITE<int>& deadend_edges, bool& all_deadends,
                            bool& non_retimable, const STA_SLACK_CALCULATOR* slack_calc) const;
    // Whether the region behind the edge reaches a timing node that counts
    // (every edge followed except cut or scc ones).
    bool check_if_connected_to_keeper(RNL_EDGE_P edge, DIRECTION dir, bool& non_retimable,
                                      KTL_HASH_SET_LITE<int>& visited, bool false_path_check, SRC_VEC& src_vec,
                                      DST_VEC& dst_vec, const STA_SLACK_CALCULATOR* slack_calc) const;
    // Always false; an internal error with RTM_PIPELINE_FP_IN_SHC off.
    bool treat_exception_edge_as_leading_to_const_node(RNL_EDGE_P edge) const;
    void populate_src_or_dst_vec_for_lifp_check(RNL_NODE_P node, RNL_EDGE_P edge, DIRECTION dir, SRC_VEC& src_vec,
                                                DST_VEC& dst_vec, const STA_SLACK_CALCULATOR* slack_calc) const;
    // Walks from the edge to the keepers behind it (DIR_BACKWARD: sources,
    // DIR_FORWARD: destinations) and records them.
    void find_all_src_or_dst_keepers(RNL_EDGE_P edge, DIRECTION dir, SRC_VEC& src_vec, DST_VEC& dst_vec,
                                     KTL_HASH_SET_LITE<int>& visited, const STA_SLACK_CALCULATOR* slack_calc) const;
    void get_src_node_info(const TDB_NODE* tdb_node, SRC_VEC& src_vec, const STA_SLACK_CALCULATOR* slack_calc) const;
    // Whether every destination edge is a latency-insensitive false path for
    // every source keeper.
    bool check_latency_insensitive_false_path(const SRC_VEC& src_vec, const DST_VEC& dst_vec,
                                              const STA_SLACK_CALCULATOR* slack_calc) const;

    // --- Extended cuts ---------------------------------------------------------------
    // Appends one slot per usable variable-latency edge of the side; false
    // (and possibly a partial list) as soon as one edge gives none, and when
    // the list stays empty.
    bool find_extended_cut_slots(RNL_NODE_P node, DIRECTION dir, std::vector<RNL_NODE_P>& slots,
                                 std::vector<unsigned int>& num_slots, std::vector<RNL_NODE_P>& traversed,
                                 const KTL_HASH_SET_LITE<int>& deadend_edges) const;
    // The farthest slot of the chain of single-fanout, single-input nodes
    // from `node`, with at most `num_slots_wanted` slots and within the
    // delay budget; `num_slots_found` counts the slots up to the one
    // returned.
    RNL_NODE_P find_slot(RNL_NODE_P node, DIRECTION dir, unsigned int num_slots_wanted, unsigned int& num_slots_found,
                         int delay_spent, std::vector<RNL_NODE_P>& traversed) const;

    void dump_vlat_extended_cut_slots() const;
    void dump_vlat_extended_cut_edges() const;
    void dump_vlat_extended_cut_traversed_nodes() const;

    const RTM_SKIP& get_skip() const { return *m_skip; }
    const RTM_DRIX_SLOT_MGR& get_slot_mgr() const { return *m_slot_mgr; }
    const RTM_CORNER_MGR* get_corner_mgr() const { return m_corner_mgr; }

    // Slot ids of the cut keepers of the plain mode.
    KTL_HASH_SET_LITE<int> m_cut_nodes;
    // Node ids whose input (output) side is an extended cut.
    KTL_HASH_SET_LITE<int> m_input_extended_cut_nodes;
    KTL_HASH_SET_LITE<int> m_output_extended_cut_nodes;
    // Node ids passed over by a successful extended-cut search.
    KTL_HASH_SET_LITE<int> m_traversed_nodes;
    // Edge ids of the dead-end variable-latency edges.
    KTL_HASH_SET_LITE<int> m_extended_cut_edges;

private:
    // The plain mode.
    void initialize_cut_transfer();
    // The extended mode: two parallel passes over the node ids, then the
    // sets filled in id order.
    void initialize_extended_cut_transfer();

    const RNL_NETLIST* l_view() const;
    // Kept: the skip test says not to skip; variable latency: skipped with
    // the variable-latency flag.
    void l_classify_edge(RNL_EDGE_P edge, bool& kept, bool& vlat) const;
    // The view handle that stands for a host or retiming node.
    RNL_NODE_P l_view_node(const TDB_NODE* node) const;
    RNL_NODE_P l_view_node(const RTM_NODE* node) const;

    const RTM_SKIP* m_skip;
    const RTM_DRIX_SLOT_MGR* m_slot_mgr;
    const RTM_CORNER_MGR* m_corner_mgr;
};

// Defined for host and retiming nodes in rtm_variable_latency.cpp.
extern template bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut<TDB_NODE>(const TDB_NODE* node) const;
extern template bool RTM_VARIABLE_LATENCY::is_input_vlat_extended_cut<RTM_NODE>(const RTM_NODE* node) const;
extern template bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut<TDB_NODE>(const TDB_NODE* node) const;
extern template bool RTM_VARIABLE_LATENCY::is_output_vlat_extended_cut<RTM_NODE>(const RTM_NODE* node) const;
