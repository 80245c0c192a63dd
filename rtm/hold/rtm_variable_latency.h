// Variable-latency cut analysis of one netlist view.
//
// A variable-latency region is logic through which no timing requirement
// runs (its edges have no timing constraint), so registers may be added or
// removed there freely. The analysis records where such regions are cut: the
// nodes whose input or output side is an extended cut, the nodes a cut
// search passed over, and the dead-end edges. The skip rules consult these
// sets once the object is attached to them (RTM_SKIP::initialize_with_netlist).
//
// The passes that find the cut points are not part of the engine yet: the
// constructor stores its arguments and every set stays empty, which is the
// state of a design without variable-latency regions.
//
// Immutable after construction; the queries are const reads of the sets and
// safe from any number of threads.
#pragma once

#include "ktl_hash_set_lite_sys.h"

class RNL_EDGE_P;
class RNL_NETLIST;
class RNL_NODE_P;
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
