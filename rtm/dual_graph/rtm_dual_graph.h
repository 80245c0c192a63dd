// The retiming dual graph: register slots become edges, the combinational
// regions between slots become nodes, and one edge-less host node stands for
// everything outside the retimed logic. Every solver works on this graph.
//
// Ids are the creation order and never change; nothing is ever removed.
// Nodes and edges are fixed-size records in flat stores; all per-node edge
// lists share one combined id array whose offset 0 holds a sentinel, so no
// real list starts at offset 0. Callers keep ids, not references, across
// creations: a creation may move the stores.
//
// Threads: the graph is created on one thread. A finished graph is read
// without locks by any number of threads; the only later writers (RE-node
// flags, the capacity relaxation) are single-threaded steps.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "ktl_hash_set_lite_sys.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class FIO_PATH;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT;
class RTM_DRIX_SLOT_MGR;
class RTM_RETIMING_SOLUTION;
class RTM_SKIP;
struct RTM_DUAL_GRAPH_ENV;

// Dual-graph node and edge ids: unsigned 32-bit, creation order.
using RDG_NODE_ID = unsigned int;
constexpr RDG_NODE_ID RDG_INVALID_NODE_ID = 0xFFFFFFFFu;
constexpr unsigned int RDG_INVALID_EDGE_ID = 0xFFFFFFFFu;

// Variable-latency kinds; kind i is bit i of a node's flag byte. MAX_VLAT is
// "none".
enum VLAT_TYPE
{
    IN_VLAT = 0,
    OUT_VLAT = 1,
    RAM_READ_VLAT = 2,
    RAM_WRITE_VLAT = 3,
    MAX_VLAT = 4,
};

// The input of RTM_DUAL_GRAPH::create_edge. Whoever fills the record sets
// the validity flag; a default record is not valid.
struct PARAMS_FOR_EDGE_CREATION
{
    int m_drix_slot_id = -1;  // the slot's anchor node id; -1 when none
    int m_count = 0;          // registers on the slot now
    int m_capacity = 0;       // most registers the slot may hold
    int m_min = 0;            // registers that must stay
    bool m_is_valid = false;

    bool is_valid() const { return m_is_valid; }

    // Fills count, capacity and minimum from the slot id already set and the
    // keeper (rtm_dual_graph_builder.cpp); slot id and validity stay.
    void figure_out_non_drix_slot_fields(RNL_NODE_P keeper, const RTM_DUAL_GRAPH_ENV& env);
};

// Netlist node id -> dual-graph node id (RDG_INVALID_NODE_ID for none), with
// the netlist view whose ids index it. Filled by the builders on one thread;
// read concurrently afterwards. Every access is range-checked: an id outside
// the map is an internal error.
class NODE_TO_RDG_NODE_ID
{
public:
    NODE_TO_RDG_NODE_ID() = default;
    // `size` entries, all invalid.
    NODE_TO_RDG_NODE_ID(unsigned int size, const RNL_NETLIST* view) : m_ids(size, RDG_INVALID_NODE_ID), m_view(view) {}

    unsigned int size() const { return static_cast<unsigned int>(m_ids.size()); }
    const RNL_NETLIST* get_rnl_netlist() const { return m_view; }
    // Grows or shrinks; new entries invalid.
    void resize(unsigned int size) { m_ids.resize(size, RDG_INVALID_NODE_ID); }
    // Every entry back to invalid.
    void reset();

    // The entry of a netlist node id (of the handle: its own netlist's id).
    RDG_NODE_ID get_id(int node_id) const;
    RDG_NODE_ID get_id(RNL_NODE_P node) const;
    void set_id(int node_id, RDG_NODE_ID rdg_node_id);
    void set_id(RNL_NODE_P node, RDG_NODE_ID rdg_node_id);

private:
    std::vector<RDG_NODE_ID> m_ids;
    const RNL_NETLIST* m_view = nullptr;
};

// One register slot.
class RDG_EDGE
{
public:
    RDG_EDGE(unsigned int drix_slot_id, unsigned int id)
        : m_drix_slot_id(drix_slot_id),
          m_src_id(RDG_INVALID_NODE_ID),
          m_dst_id(RDG_INVALID_NODE_ID),
          m_id(id)
    {}

    // The slot id (its anchor node's id).
    int get_drix_slot_id() const { return static_cast<int>(m_drix_slot_id); }
    RDG_NODE_ID get_src_node_id() const { return m_src_id; }
    RDG_NODE_ID get_dst_node_id() const { return m_dst_id; }
    unsigned int get_id() const { return m_id; }
    int get_reg_count() const { return m_reg_count; }
    int get_reg_capacity() const { return m_reg_capacity; }
    int get_reg_min() const { return m_reg_min; }
    bool is_self_loop() const { return m_src_id == m_dst_id; }

    // The capacity relaxation of the Skyhop loop; at most 127.
    void set_reg_capacity(int capacity);
    // One more register (a pipeline register of the Skyhop loop); a count
    // above 127 is "count <= std::numeric_limits<int8_t>::max()".
    void add_register();

    // The keeper site of the edge's slot; a null handle when the anchor has
    // none. The slot model's own checks apply.
    RNL_NODE_P get_keeper_node(const RTM_DRIX_SLOT_MGR& mgr) const;

private:
    friend class RTM_DUAL_GRAPH;

    // The claim checks of RTM_DUAL_GRAPH::create_node.
    void check_dst_claim(RDG_NODE_ID node_id) const;
    void check_src_claim(RDG_NODE_ID node_id) const;

    unsigned int m_drix_slot_id;
    RDG_NODE_ID m_src_id;
    RDG_NODE_ID m_dst_id;
    unsigned int m_id;
    int8_t m_reg_count = 0;
    int8_t m_reg_capacity = 0;
    int8_t m_reg_min = 0;
};

// One combinational region. Its incoming and outgoing edge ids are the
// ranges [begin, end) of the graph's combined list
// (RTM_DUAL_GRAPH::get_combined_edge_from_offset).
class RDG_NODE
{
public:
    RDG_NODE(unsigned int out_begin, unsigned int out_end, unsigned int in_begin, unsigned int in_end, RDG_NODE_ID id)
        : m_out_begin(out_begin),
          m_out_end(out_end),
          m_in_begin(in_begin),
          m_in_end(in_end),
          m_id(id)
    {}

    RDG_NODE_ID get_id() const { return m_id; }
    unsigned int out_begin() const { return m_out_begin; }
    unsigned int out_end() const { return m_out_end; }
    unsigned int in_begin() const { return m_in_begin; }
    unsigned int in_end() const { return m_in_end; }
    unsigned int num_out_edges() const { return m_out_end - m_out_begin; }
    unsigned int num_in_edges() const { return m_in_end - m_in_begin; }
    bool out_edges_empty() const { return m_out_begin == m_out_end; }
    bool in_edges_empty() const { return m_in_begin == m_in_end; }

    // Variable-latency kinds: bits are only ever added. MAX_VLAT is ignored
    // by the setter and never set.
    bool is_variable_latency_type(VLAT_TYPE type) const
    {
        return type < MAX_VLAT && (m_vlat_flags & (1u << type)) != 0;
    }
    void set_variable_latency_type(VLAT_TYPE type)
    {
        if (type < MAX_VLAT) m_vlat_flags = static_cast<uint8_t>(m_vlat_flags | (1u << type));
    }
    unsigned int get_vlat_flags() const { return m_vlat_flags; }
    bool is_variable_latency() const { return m_vlat_flags != 0; }

    // RE-node flag: set at creation; the RE-node marking changes it.
    bool is_re_node() const { return m_is_re_node != 0; }
    void set_re_node(bool on) { m_is_re_node = on ? 1 : 0; }

private:
    unsigned int m_out_begin;
    unsigned int m_out_end;
    unsigned int m_in_begin;
    unsigned int m_in_end;
    RDG_NODE_ID m_id;
    uint8_t m_vlat_flags = 0;
    uint8_t m_is_re_node = 1;
};

class RTM_DUAL_GRAPH
{
public:
    // Empty stores, the sentinel list, one invalid slot entry per netlist
    // node of the slot manager's view, no host node.
    explicit RTM_DUAL_GRAPH(const RTM_DRIX_SLOT_MGR& drix_slot_mgr);
    RTM_DUAL_GRAPH(const RTM_DUAL_GRAPH&) = delete;
    RTM_DUAL_GRAPH& operator=(const RTM_DUAL_GRAPH&) = delete;

    // Back to the constructed state (the slot array re-sized to the slot
    // manager's current node count).
    void clear();

    // --- Creation (builders, one thread) -----------------------------------------
    // One edge per slot: a second edge for a slot is an internal error, so
    // builders look the slot up first. Count, capacity and minimum must lie
    // in [0, 127].
    unsigned int create_edge(const PARAMS_FOR_EDGE_CREATION& params);
    // Appends the ids to the combined list; the result packs the begin
    // offset in the low and the end offset in the high 32 bits. Empty input
    // appends nothing and gives (0, 0).
    uint64_t add_edge_id_list(const std::vector<unsigned int>& edge_ids);
    // Appends the node and claims its edges (incoming: destination,
    // outgoing: source). The reference is valid until the next creation.
    RDG_NODE& create_node(const std::vector<unsigned int>& in_edge_ids, const std::vector<unsigned int>& out_edge_ids);
    RDG_NODE& create_host_node();
    // Closing check of a build: the host node exists and every edge has both
    // ends. Changes nothing.
    void finalize_edges() const;
    // Reserves room in the stores (the parallel builder's assembly).
    void reserve(unsigned int num_nodes, unsigned int num_edges, unsigned int num_list_entries);
    // Releases spare room in the stores.
    void shrink_to_fit();

    // --- Lookups -----------------------------------------------------------------------
    // The edge of a slot as int, -1 for none (also for a slot id outside the
    // slot array: netlist edits add node ids beyond it).
    int find_edge(int drix_slot_id) const;
    int find_edge(const RTM_DRIX_SLOT& slot) const;
    // -1 unless the node is a keeper site whose slot has an edge.
    int find_edge(RNL_NODE_P rnl_node) const;
    // The edge of a keeper site's slot (through its anchor), null for none.
    RDG_EDGE* get_edge(RNL_NODE_P rnl_node);

    bool is_valid_edge_id(unsigned int edge_id) const { return edge_id < m_edges.size(); }
    bool is_valid_node_id(RDG_NODE_ID node_id) const { return node_id < m_nodes.size(); }
    RDG_EDGE& get_edge(unsigned int edge_id);
    const RDG_EDGE& get_edge(unsigned int edge_id) const;
    RDG_NODE& get_node(unsigned int node_id);
    const RDG_NODE& get_node(unsigned int node_id) const;
    // The edge id at an offset of the combined list (range-checked).
    unsigned int get_combined_edge_from_offset(unsigned int offset) const;
    unsigned int get_combined_edge_list_size() const { return static_cast<unsigned int>(m_edge_id_list.size()); }
    RDG_NODE_ID get_host_node_id() const;
    bool has_host_node() const { return m_host_node_id != RDG_INVALID_NODE_ID; }

    unsigned int get_num_nodes() const { return static_cast<unsigned int>(m_nodes.size()); }
    unsigned int get_num_edges() const { return static_cast<unsigned int>(m_edges.size()); }
    unsigned int get_drix_slot_id_to_rdg_edge_size() const
    {
        return static_cast<unsigned int>(m_drix_slot_id_to_rdg_edge.size());
    }
    const RTM_DRIX_SLOT_MGR& get_drix_slot_mgr() const { return m_drix_slot_mgr; }

    // --- Topological order ---------------------------------------------------------
    // Depth-first finishing order of the nodes (with RTM_DO_TOP_SORT on);
    // RTM_REVERSE_TOP_SORT on hands the indices out upwards from 0 (reverse
    // topological order), off downwards from N-1 (topological order).
    void topologic_sort();
    // With the numbering off, both are the identity. With it on, an argument
    // outside the arrays is an internal error.
    RDG_NODE_ID top_sort_index_to_rdg_node_id(unsigned int index) const;
    unsigned int rdg_node_id_to_top_sort_index(unsigned int node_id) const;

    // --- Dump files ------------------------------------------------------------------
    // Writes `path`.rdgdmp and, with RTM_DUMP_GRAPHS_IN_DOT_FORMAT, .rdgdot.
    // Both pointers may be null. The path keeps the last extension set. A
    // file that cannot be opened gives "Open failed: %s" and false.
    bool dump(FIO_PATH& path, RTM_RETIMING_SOLUTION* solution, RTM_DONT_TOUCH_MGR* dont_touch_mgr) const;
    void dump_node(std::ostream& os, const RDG_NODE& node, RTM_RETIMING_SOLUTION* solution,
                   RTM_DONT_TOUCH_MGR* dont_touch_mgr) const;
    void dump_edge_human_readable(std::ostream& os, const RDG_EDGE& edge, RTM_DONT_TOUCH_MGR* dont_touch_mgr) const;
    void dump_node_dot_file(std::ostream& os, const RDG_NODE& node) const;
    void dump_edge_dot_file(std::ostream& os, const RDG_EDGE& edge) const;

    // --- Netlist-to-graph mapping (rtm_dual_graph_mapping.cpp) -------------------
    // Every search honours the skip rules (a skipped netlist edge is never
    // crossed); `skip` must not be null.
    // The first slot edge met depth-first from the node, downstream or
    // upstream; null when none.
    const RDG_EDGE* find_rdg_edge_from_node(RNL_NODE_P node, bool forward, RTM_SKIP* skip) const;
    const RDG_EDGE* find_rdg_edge_from_node_recurse(RNL_NODE_P node, bool forward, KTL_HASH_SET_LITE<int>& visited,
                                                    RTM_SKIP* skip) const;
    // The region holding a node that is not a keeper site: the source of the
    // first slot found downstream, else the destination of the first found
    // upstream, else RDG_INVALID_NODE_ID. `found_edge` may be null.
    RDG_NODE_ID get_rdg_node_id_from_node(RNL_NODE_P node, RTM_SKIP* skip, const RDG_EDGE** found_edge = nullptr) const;
    // The region holding a netlist edge.
    RDG_NODE_ID get_rdg_node_id_from_edge(RNL_EDGE_P edge, RTM_SKIP* skip) const;
    // Appends the netlist nodes of one region to `nodes`.
    void get_nodes_from_rdg_node_id(unsigned int rdg_node_id, std::vector<RNL_NODE_P>& nodes, RTM_SKIP* skip) const;

private:
    // The keeper id the dumps print for an edge (-1 for an UNKNOWN slot or
    // a slot without keeper), and the slot text when asked.
    int l_keeper_id(const RDG_EDGE& edge, std::string* slot_text) const;

    std::vector<RDG_EDGE> m_edges;
    std::vector<RDG_NODE> m_nodes;
    std::vector<unsigned int> m_edge_id_list;
    std::vector<RDG_NODE_ID> m_top_sort_index_to_rdg_node_id;
    std::vector<unsigned int> m_rdg_node_id_to_top_sort_index;
    std::vector<int> m_drix_slot_id_to_rdg_edge;
    RDG_NODE_ID m_host_node_id = RDG_INVALID_NODE_ID;
    const RTM_DRIX_SLOT_MGR& m_drix_slot_mgr;
};
