// The atom / timing-netlist consistency check.
//
// The retimer moves registers on the dual graph, which comes from the timing
// netlist. Where the host atom netlist and the timing netlist disagree (a
// connection without a timing path, an input pin without fanout, one side of
// a connection without a dual-graph node) a retiming could move a register
// across a connection the dual graph does not see. The check walks every
// input term of every atom, reports each disagreement in the debug log and,
// unless told only to report, repairs it: it ties the dual-graph nodes on
// both sides together (two 0-weight "tied" constraints) or freezes them
// (a constant don't-touch record plus "!touch" constraints to the host node).
// No netlist is edited.
//
// The checker holds references into the run state only and lives for one
// find_and_fix_mismatches() call. Every lookup and predicate below only
// reads and keeps its working sets local, so the per-atom bodies may run on
// several TBB workers at once; they write only through the constraint
// graph's queued insertion and the don't-touch manager's spin lock.
#pragma once

#include <set>

#include "ktl_dense_hash.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class NODE_TO_RDG_NODE_ID;
class RTM_CONSTRAINT_GRAPH;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_DUAL_GRAPH;
class RTM_FLOW_STATE;
class RTM_SKIP;
class TDB_NETLIST;
class TDB_NODE;

class RTM_TDB_ATOM_MISMATCH
{
public:
    // A dual-graph node and one slot edge of it (0xFFFFFFFF: none found).
    // Ordered, and unique in sets, by the node alone: the first pair
    // inserted for a node keeps its edge.
    struct RDG_NODE_EDGE_PAIR
    {
        unsigned int m_rdg_node_id = 0xFFFFFFFFu;
        unsigned int m_rdg_edge_id = 0xFFFFFFFFu;

        bool operator<(const RDG_NODE_EDGE_PAIR& o) const { return m_rdg_node_id < o.m_rdg_node_id; }
    };

    // Binds the run state's structures and the node map; does no work.
    RTM_TDB_ATOM_MISMATCH(RTM_FLOW_STATE& flow_state, const NODE_TO_RDG_NODE_ID& node_to_rdg_node_id);
    RTM_TDB_ATOM_MISMATCH(const RTM_TDB_ATOM_MISMATCH&) = delete;
    RTM_TDB_ATOM_MISMATCH& operator=(const RTM_TDB_ATOM_MISMATCH&) = delete;

    // --- The check -----------------------------------------------------------------
    // Runs the whole check over every atom (in parallel unless the INI key
    // "rtm_parallel_find_and_fix_mismatches" is off). Calling it twice adds
    // the same constraints twice.
    void find_and_fix_mismatches();
    // Every input pin of the atom's cell has fanout (or is excused) and
    // reaches every output pin inside the cell; true without a cell or
    // without input pins.
    bool check_internal_iterm_connectivity(const CDB_ATOM_NODE* atom) const;

    // --- Rule predicates (no side effects) ---------------------------------------------
    // Input terms the check passes over: clock inputs, and a LUT-RAM input
    // of port type 41/42 without synchronous fanin sharing its driver with
    // the other one.
    bool skip_iterm(const TDB_NODE* node, const CDB_ATOM_ITERM* iterm, const CDB_ATOM_NODE* atom) const;
    bool expected_case_no_fanout(const TDB_NODE* node, const CDB_ATOM_ITERM* iterm, const CDB_ATOM_NODE* atom) const;
    bool expected_case_no_path_from_oterm(const TDB_NODE* node, const CDB_ATOM_ITERM* iterm,
                                          const CDB_ATOM_NODE* atom) const;
    bool expected_case_no_rdg_node(const TDB_NODE* node, const CDB_ATOM_ITERM* iterm, const CDB_ATOM_NODE* atom) const;
    bool expected_case_have_iterm_no_oterm_rdg_node(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_OTERM* oterm) const;
    bool expected_case_no_iterm_have_oterm_rdg_node(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_OTERM* oterm) const
    {
        return should_tie_together(iterm, oterm);
    }

    // --- Dual-graph lookups (read only; -1 / false / nothing for "none") -----------
    // The region of a node: for a keeper site its slot's source region
    // (prefer_source) or destination region, else the node-map entry.
    unsigned int get_rdg_node_from_rnl_node(RNL_NODE_P node, bool prefer_source) const;
    unsigned int get_rdg_node_from_tdb_node(const TDB_NODE* node, bool prefer_source) const;
    // Walks back along first (synchronous) fanins to the first node with a
    // region, stopping at an atom's output pin.
    unsigned int find_input_re_rdg_node_from_rnl_node(RNL_NODE_P node) const;
    unsigned int find_input_re_rdg_node_from_tdb_node(const TDB_NODE* node) const;
    // The first region among the nodes of the atom's timing cell: with
    // `inside` the input pins (clock inputs skipped), buried nodes, output
    // pins; without it the output pins, buried nodes, input pins.
    unsigned int find_one_rdg_node_in_cell(const CDB_ATOM_NODE* atom, bool inside) const;
    // Depth-first backwards over atoms from `start` (at most 100 pushes
    // beyond start's own drivers); adds the first region found to `out`.
    void find_rdg_nodes_for_fanin_cone(const CDB_ATOM_NODE* start, bool inside, std::set<unsigned int>& out) const;
    // A slot edge touching `rdg_node` on the requested side, searched through
    // the timing nodes of the node's own atom.
    unsigned int find_rdg_edge_for_tdb_node(const TDB_NODE* node, unsigned int rdg_node, bool forward,
                                            std::set<int>& visited) const;
    // The slot edge to record for `rdg_node` in a tie (start may be null).
    unsigned int find_rdg_edge_for_rdg_node(const TDB_NODE* start, unsigned int rdg_node, TDB_NODE_TYPE type) const;
    // First outgoing (when preferred and present), else first incoming, else
    // first outgoing edge; -1 for a node without edges.
    unsigned int get_representative_rdg_edge_for_rdg_node(unsigned int rdg_node, bool prefer_outgoing) const;
    bool find_tdb_path_from_iterm_to_oterm(const TDB_NODE* input_node, const TDB_NODE* output_node) const;
    bool find_rnl_path_from_iterm_to_oterm(RNL_NODE_P from, RNL_NODE_P target,
                                           KTL::DENSE_HASH_SET<int, KTL_OPS<int, void>>& visited) const;
    bool find_internal_tdb_path_from_iterm_to_oterm(const TDB_NODE* from, const TDB_NODE* to) const;
    bool is_buried_truly_connected(const TDB_NODE* node, bool forward) const;
    bool is_buried_truly_connected(const TDB_NODE* node) const;

    // --- Repairs -----------------------------------------------------------------------
    // Whether the mismatched connection from `oterm` to `iterm` is tied
    // (true) or frozen (false).
    bool should_tie_together(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_OTERM* oterm) const;
    bool skip_tie_atom_together(const CDB_ATOM_NODE* atom) const;
    // Ties an input term's region to its driver's, taking the slot edges
    // from the timing nodes where they have them (either node may be null).
    void tie_iterm_oterm_together(const TDB_NODE* input_node, unsigned int input_rdg_node, const TDB_NODE* output_node,
                                  unsigned int output_rdg_node);
    // Freezes the slots of a multi-clock atom, then ties every region of the
    // atom's cell together (or freezes them when some could not be found).
    void tie_atom_together(const CDB_ATOM_NODE* atom);
    bool get_all_rdg_node_and_clocks_in_cell(const CDB_ATOM_NODE* atom, std::set<RDG_NODE_EDGE_PAIR>& input_pairs,
                                             std::set<RDG_NODE_EDGE_PAIR>& buried_pairs,
                                             std::set<RDG_NODE_EDGE_PAIR>& output_pairs,
                                             std::set<CDB_ATOM_OTERM*>& clock_sources) const;
    bool add_rdg_node_from_tdb_node_to_set(const TDB_NODE* node, TDB_NODE_TYPE type,
                                           std::set<RDG_NODE_EDGE_PAIR>& pairs,
                                           std::set<unsigned int>& seen_edges) const;

private:
    // Per-atom body and its steps.
    void check_atom(const CDB_ATOM_NODE* atom);
    void check_iterm(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm);
    void check_clock_polarity(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm, const TDB_NODE* node) const;
    // A logic cell that drives through output 8 or 0 while none of its
    // inspected inputs is truly connected.
    bool is_idle_driver_cell(const CDB_ATOM_NODE* atom) const;
    bool is_dangling_carry_chain(const TDB_NODE* node) const;
    void freeze(unsigned int rdg_node);
    void tie(unsigned int u, unsigned int v, unsigned int edge_u, unsigned int edge_v);
    void nearest_source_repair(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm, const TDB_NODE* input_node,
                               unsigned int input_rdg, const CDB_ATOM_OTERM* oterm, const TDB_NODE* output_node,
                               unsigned int output_rdg, unsigned int source_rdg);
    void fanin_cone_repair(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm, const CDB_ATOM_OTERM* oterm,
                           unsigned int input_rdg);

    // The view handle standing for a timing node (absent when none).
    RNL_NODE_P handle_of(const TDB_NODE* node) const;
    // The dual-graph edge of a keeper site's slot, -1 when the slot is not
    // in the dual graph.
    unsigned int slot_edge_of_keeper(RNL_NODE_P keeper) const;
    std::string keeper_name_of_edge(unsigned int rdg_edge) const;

    const CDB_ATOM_NETLIST& m_atom_netlist;
    TDB_NETLIST& m_tdb_netlist;
    RTM_DONT_TOUCH_MGR& m_dont_touch_mgr;
    RTM_CONSTRAINT_GRAPH& m_constraint_graph;
    RTM_DUAL_GRAPH& m_dual_graph;
    RTM_SKIP& m_skip;
    RTM_DRIX_SLOT_MGR& m_drix_slot_mgr;
    const NODE_TO_RDG_NODE_ID& m_node_to_rdg_node_id;
};
