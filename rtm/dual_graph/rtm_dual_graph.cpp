/*
 * Builds a directed graph in which each edge stands for one netlist slot and carries a register
 * count, minimum and capacity. Edges are created first, without ends; create_node then claims them
 * by id, and finalize_edges checks that a host node exists and that both ends of each edge are
 * set. The nodes' edge lists share one array, in which a node is given two offset ranges, and a
 * slot table leads from netlist nodes back to edges. Once the graph is complete, topologic_sort
 * can fill two mutually inverse order tables, and dump writes the graph as text and, if
 * configured, in dot format.
 */
#include "rtm/dual_graph/rtm_dual_graph.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"

RTM_FILE_INIT();

namespace {

// Node count of the slot manager's view (slot ids are node ids of it).
unsigned int l_netlist_node_count(const RTM_DRIX_SLOT_MGR& mgr)
{
    // With no view, or a view without a netlist of either kind, the count is 0; the slot table is
    // then empty and create_edge refuses every slot.
    const RNL_NETLIST* view = mgr.rnl_netlist();
    if (view == nullptr) return 0;
    int n = 0;
    if (view->is_rtm_based())
        n = view->get_rtm_netlist()->get_num_nodes();
    else if (view->get_tdb_netlist() != nullptr)
        n = view->get_tdb_netlist()->get_node_count();
    // A negative count must not reach the cast, where -1 would ask for 4294967295 table entries.
    return n < 0 ? 0u : static_cast<unsigned int>(n);
}

// An internal error with a given expression text (for checks whose text
// reads with types other than the ones used here).
void l_check(bool ok, const char* expression, int line)
{
    if (!ok) MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// Opens the dump file at path, logging the failure or the start.
bool l_open_dump_file(std::ofstream& os, const FIO_PATH& path)
{
    os.open(path.get_string(), std::ios::out | std::ios::trunc);
    if (!os) {
        RTM_DBG::msg("Open failed: %s", path.fullpath().c_str());
        return false;
    }
    RTM_DBG::msg("Dumping RTM_DUAL_GRAPH to %s", path.fullpath().c_str());
    return true;
}

// One outgoing-edge cursor of the depth-first numbering.
struct L_TOP_SORT_FRAME
{
    // Cursor and end are offsets into the shared edge list, not edge ids; the node is finished
    // when the two are equal.
    RDG_NODE_ID m_node;
    unsigned int m_cursor;
    unsigned int m_end;
};

}  // namespace

// ---------------------------------------------------------------------------
// NODE_TO_RDG_NODE_ID
// ---------------------------------------------------------------------------

void NODE_TO_RDG_NODE_ID::reset() { std::fill(m_ids.begin(), m_ids.end(), RDG_INVALID_NODE_ID); }

// An id not set since the last reset gives RDG_INVALID_NODE_ID, while an id outside the table is
// an internal error. Neither reset nor set_id changes the table's size.
RDG_NODE_ID NODE_TO_RDG_NODE_ID::get_id(int node_id) const
{
    RTM_ASSERT(node_id >= 0 && static_cast<unsigned int>(node_id) < m_ids.size());
    return m_ids[static_cast<unsigned int>(node_id)];
}

RDG_NODE_ID NODE_TO_RDG_NODE_ID::get_id(RNL_NODE_P node) const
{
    RTM_ASSERT(node != nullptr);
    return get_id(node.get_debug_id());
}

void NODE_TO_RDG_NODE_ID::set_id(int node_id, RDG_NODE_ID rdg_node_id)
{
    RTM_ASSERT(node_id >= 0 && static_cast<unsigned int>(node_id) < m_ids.size());
    m_ids[static_cast<unsigned int>(node_id)] = rdg_node_id;
}

void NODE_TO_RDG_NODE_ID::set_id(RNL_NODE_P node, RDG_NODE_ID rdg_node_id)
{
    RTM_ASSERT(node != nullptr);
    set_id(node.get_debug_id(), rdg_node_id);
}

// ---------------------------------------------------------------------------
// RDG_EDGE
// ---------------------------------------------------------------------------

void RDG_EDGE::set_reg_capacity(int capacity)
{
    // The value is kept in eight bits, so the range is 0 to 127; 128 would turn negative in the
    // cast.
    RTM_ASSERT(capacity >= 0 && capacity <= std::numeric_limits<int8_t>::max());
    m_reg_capacity = static_cast<int8_t>(capacity);
}

void RDG_EDGE::add_register()
{
    // Added up as an int, so that 127 + 1 gives 128 and is noticed before the value is narrowed to
    // eight bits.
    const int count = m_reg_count + 1;
    if (count > std::numeric_limits<int8_t>::max())
        MSG_INTERNAL_ERROR::report("count <= std::numeric_limits<int8_t>::max()", "RTM", __FILE__, __LINE__);
    m_reg_count = static_cast<int8_t>(count);
}

RNL_NODE_P RDG_EDGE::get_keeper_node(const RTM_DRIX_SLOT_MGR& mgr) const
{
    const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(get_drix_slot_id());
    return slot.get_keeper_site(mgr);
}

// An edge has one destination: the claim passes when none is set or when it is this same node.
// create_node runs this for its whole incoming list before it writes anything.
void RDG_EDGE::check_dst_claim(RDG_NODE_ID node_id) const
{
    RTM_ASSERT(m_id != RDG_INVALID_EDGE_ID);
    RTM_ASSERT(m_dst_id == RDG_INVALID_NODE_ID || m_dst_id == node_id);
}

// The same rule for the source. The two ends are claimed independently, so an edge may have one
// end set while the node at the other end is still to be created.
void RDG_EDGE::check_src_claim(RDG_NODE_ID node_id) const
{
    RTM_ASSERT(m_id != RDG_INVALID_EDGE_ID);
    RTM_ASSERT(m_src_id == RDG_INVALID_NODE_ID || m_src_id == node_id);
}

// ---------------------------------------------------------------------------
// Construction and creation
// ---------------------------------------------------------------------------

RTM_DUAL_GRAPH::RTM_DUAL_GRAPH(const RTM_DRIX_SLOT_MGR& drix_slot_mgr) : m_drix_slot_mgr(drix_slot_mgr) { clear(); }

void RTM_DUAL_GRAPH::clear()
{
    m_edges.clear();
    m_nodes.clear();
    // Offset 0 holds a placeholder that belongs to no node. Real lists therefore start at offset 1
    // or later, and the range 0 to 0 is free to mean an empty list.
    m_edge_id_list.assign(1, 0xFFFFFFFFu);
    m_top_sort_index_to_rdg_node_id.clear();
    m_rdg_node_id_to_top_sort_index.clear();
    // One entry per netlist node, sized now. Nodes added to the netlist later lie beyond the
    // table, and create_edge refuses their slots until clear runs again.
    m_drix_slot_id_to_rdg_edge.assign(l_netlist_node_count(m_drix_slot_mgr), RTM_DRIX_SLOT::INVALID_SLOT_ID);
    m_host_node_id = RDG_INVALID_NODE_ID;
}

unsigned int RTM_DUAL_GRAPH::create_edge(const PARAMS_FOR_EDGE_CREATION& params)
{
    // Every check runs before the edge is stored, so a refused edge leaves
    // the graph as it was.
    RTM_ASSERT(params.is_valid());
    const int count = params.m_count;
    const int capacity = params.m_capacity;
    const int min = params.m_min;
    RTM_ASSERT(count <= std::numeric_limits<int8_t>::max());
    RTM_ASSERT(count >= 0);
    RTM_ASSERT(capacity <= std::numeric_limits<int8_t>::max());
    RTM_ASSERT(capacity >= 0);
    RTM_ASSERT(min <= std::numeric_limits<int8_t>::max());
    RTM_ASSERT(min >= 0);
    const unsigned int drix_slot_id = static_cast<unsigned int>(params.m_drix_slot_id);
    // A negative slot id has become a huge unsigned number by now and fails here. The next check
    // allows one edge per slot.
    RTM_ASSERT(drix_slot_id < m_drix_slot_id_to_rdg_edge.size());
    RTM_ASSERT(m_drix_slot_id_to_rdg_edge[drix_slot_id] == RTM_DRIX_SLOT::INVALID_SLOT_ID);

    const unsigned int edge_id = static_cast<unsigned int>(m_edges.size());
    // The slot table stores edge ids as int, so ids have to stay below 2147483647.
    RTM_ASSERT(edge_id < static_cast<unsigned int>(std::numeric_limits<int>::max()));
    m_edges.emplace_back(drix_slot_id, edge_id);
    RDG_EDGE& edge = m_edges.back();
    edge.m_reg_count = static_cast<int8_t>(count);
    edge.m_reg_capacity = static_cast<int8_t>(capacity);
    edge.m_reg_min = static_cast<int8_t>(min);
    m_drix_slot_id_to_rdg_edge[drix_slot_id] = static_cast<int>(edge_id);
    return edge_id;
}

// Appends the ids to the shared list and packs the half-open offset range into one number, begin
// in the low 32 bits and end in the high 32. In a fresh graph a list of three ids yields begin 1
// and end 4, and a following list of two yields 4 and 6. An empty list adds nothing and yields 0
// for both.
uint64_t RTM_DUAL_GRAPH::add_edge_id_list(const std::vector<unsigned int>& edge_ids)
{
    if (edge_ids.empty()) return 0;
    const uint64_t begin = m_edge_id_list.size();
    m_edge_id_list.insert(m_edge_id_list.end(), edge_ids.begin(), edge_ids.end());
    const uint64_t end = m_edge_id_list.size();
    RTM_ASSERT(end <= std::numeric_limits<unsigned int>::max());
    return begin | (end << 32);
}

RDG_NODE& RTM_DUAL_GRAPH::create_node(const std::vector<unsigned int>& in_edge_ids,
                                      const std::vector<unsigned int>& out_edge_ids)
{
    const RDG_NODE_ID node_id = static_cast<RDG_NODE_ID>(m_nodes.size());
    RTM_ASSERT(node_id != RDG_INVALID_NODE_ID);
    // Check every claim first: a refused node leaves the graph unchanged.
    for (unsigned int edge_id : in_edge_ids) {
        RTM_ASSERT(is_valid_edge_id(edge_id));
        m_edges[edge_id].check_dst_claim(node_id);
    }
    for (unsigned int edge_id : out_edge_ids) {
        RTM_ASSERT(is_valid_edge_id(edge_id));
        m_edges[edge_id].check_src_claim(node_id);
    }

    const uint64_t in_range = add_edge_id_list(in_edge_ids);
    const uint64_t out_range = add_edge_id_list(out_edge_ids);
    m_nodes.emplace_back(static_cast<unsigned int>(out_range), static_cast<unsigned int>(out_range >> 32),
                         static_cast<unsigned int>(in_range), static_cast<unsigned int>(in_range >> 32), node_id);
    for (unsigned int edge_id : in_edge_ids) m_edges[edge_id].m_dst_id = node_id;
    for (unsigned int edge_id : out_edge_ids) m_edges[edge_id].m_src_id = node_id;
    // The reference points into m_nodes and is no longer valid once that storage moves, as it may
    // in a later create_node or in shrink_to_fit. Keep the node id instead.
    return m_nodes.back();
}

RDG_NODE& RTM_DUAL_GRAPH::create_host_node()
{
    // Empty lists give the host the range 0 to 0 on both sides, so it claims no edge. A further
    // call would make the newer node the host.
    RDG_NODE& host = create_node({}, {});
    m_host_node_id = host.get_id();
    return host;
}

void RTM_DUAL_GRAPH::finalize_edges() const
{
    GEN_SCOPED_PROFILE_BIN bin("finalize_edges", "RTM");
    // Changes nothing in the graph; it belongs after the last create_node, since an edge whose
    // source or destination node is still to come would be reported as an internal error.
    RTM_ASSERT(m_host_node_id != RDG_INVALID_NODE_ID);
    for (const RDG_EDGE& edge : m_edges)
        RTM_ASSERT(edge.get_src_node_id() != RDG_INVALID_NODE_ID && edge.get_dst_node_id() != RDG_INVALID_NODE_ID);
}

void RTM_DUAL_GRAPH::reserve(unsigned int num_nodes, unsigned int num_edges, unsigned int num_list_entries)
{
    m_nodes.reserve(num_nodes);
    m_edges.reserve(num_edges);
    // One more for the placeholder at offset 0.
    m_edge_id_list.reserve(static_cast<size_t>(num_list_entries) + 1);
}

void RTM_DUAL_GRAPH::shrink_to_fit()
{
    m_nodes.shrink_to_fit();
    m_edges.shrink_to_fit();
    m_edge_id_list.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

int RTM_DUAL_GRAPH::find_edge(int drix_slot_id) const
{
    // Unlike create_edge, a lookup takes any number: ids outside the table give -1. A slot inside
    // it without an edge gives the marker that clear stored, INVALID_SLOT_ID.
    if (drix_slot_id < 0 || static_cast<unsigned int>(drix_slot_id) >= m_drix_slot_id_to_rdg_edge.size()) return -1;
    return m_drix_slot_id_to_rdg_edge[static_cast<unsigned int>(drix_slot_id)];
}

int RTM_DUAL_GRAPH::find_edge(const RTM_DRIX_SLOT& slot) const { return find_edge(slot.get_id()); }

int RTM_DUAL_GRAPH::find_edge(RNL_NODE_P rnl_node) const
{
    RTM_ASSERT(rnl_node != nullptr);
    // A node that is no keeper site is an ordinary case answered with -1, so callers may ask about
    // any node that is not null.
    if (m_drix_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_node) == RTM_NODE_TYPE_UNKNOWN) return -1;
    return find_edge(m_drix_slot_mgr.get_id_from_keeper_site(rnl_node));
}

RDG_EDGE* RTM_DUAL_GRAPH::get_edge(RNL_NODE_P rnl_node)
{
    RTM_ASSERT(rnl_node != nullptr);
    if (m_drix_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_node) == RTM_NODE_TYPE_UNKNOWN) return nullptr;
    // Slot ids are the node ids of anchor nodes, so the keeper is first traced to its anchor,
    // whose id then indexes the slot table.
    const RNL_NODE_P anchor = m_drix_slot_mgr.get_anchor_node_from_keeper_site(rnl_node);
    RTM_ASSERT(anchor);
    RTM_ASSERT(m_drix_slot_mgr.is_node_anchor_site(anchor));
    const int edge_id = find_edge(anchor.get_debug_id());
    if (edge_id < 0) return nullptr;
    return &get_edge(static_cast<unsigned int>(edge_id));
}

RDG_EDGE& RTM_DUAL_GRAPH::get_edge(unsigned int edge_id)
{
    RTM_ASSERT(is_valid_edge_id(edge_id));
    return m_edges[edge_id];
}

const RDG_EDGE& RTM_DUAL_GRAPH::get_edge(unsigned int edge_id) const
{
    RTM_ASSERT(is_valid_edge_id(edge_id));
    return m_edges[edge_id];
}

RDG_NODE& RTM_DUAL_GRAPH::get_node(unsigned int node_id)
{
    RTM_ASSERT(node_id < static_cast<RDG_NODE_ID>(m_nodes.size()));
    return m_nodes[node_id];
}

const RDG_NODE& RTM_DUAL_GRAPH::get_node(unsigned int node_id) const
{
    RTM_ASSERT(node_id < static_cast<RDG_NODE_ID>(m_nodes.size()));
    return m_nodes[node_id];
}

unsigned int RTM_DUAL_GRAPH::get_combined_edge_from_offset(unsigned int offset) const
{
    // Offset 0 passes this test but yields the placeholder 0xFFFFFFFF, which is above any id
    // create_edge hands out. Offsets are meant to come from a node's ranges.
    RTM_ASSERT(offset < m_edge_id_list.size());
    return m_edge_id_list[offset];
}

RDG_NODE_ID RTM_DUAL_GRAPH::get_host_node_id() const
{
    RTM_ASSERT(m_host_node_id != RDG_INVALID_NODE_ID);
    return m_host_node_id;
}

// ---------------------------------------------------------------------------
// Topological order
// ---------------------------------------------------------------------------

void RTM_DUAL_GRAPH::topologic_sort()
{
    if (!RTM_CFG::RTM_DO_TOP_SORT.m_value) {
        RTM_DBG::msg("Skipping topologic sort");
        return;
    }
    GEN_SCOPED_PROFILE_BIN bin("RTM_DUAL_GRAPH::topologic_sort", "RTM");
    RTM_DBG::msg("Doing topologic sort");

    const unsigned int n = static_cast<unsigned int>(m_nodes.size());
    m_top_sort_index_to_rdg_node_id.assign(n, 0);
    m_rdg_node_id_to_top_sort_index.assign(n, 0);
    if (n == 0) return;

    // top_sort_index is the index handed out last; the next one is one
    // above (upwards) or below (downwards) it.
    const bool upwards = RTM_CFG::RTM_REVERSE_TOP_SORT.m_value;
    // Nodes are numbered as their searches finish, successors first. Take host 0, nodes 1 and 2
    // and an edge from 1 to 2. Downwards the host gets 2, node 2 gets 1 and node 1 gets 0, so the
    // edge runs from a lower to a higher index. Upwards they get 0, 1 and 2, and the edge runs
    // from higher to lower.
    long long top_sort_index = upwards ? 0 : static_cast<long long>(n) - 1;
    const long long size = static_cast<long long>(m_top_sort_index_to_rdg_node_id.size());
    // Both tables are written together, which keeps them inverse to each other for the two lookup
    // methods below.
    auto number = [&](RDG_NODE_ID node_id, unsigned int index) {
        m_top_sort_index_to_rdg_node_id[index] = node_id;
        m_rdg_node_id_to_top_sort_index[node_id] = index;
    };

    // The host takes the first index; it has no edges, so no search passes
    // through it.
    std::vector<bool> visited(n, false);
    // A graph with nodes but no host is an internal error here, so create_host_node must have run
    // before sorting.
    const RDG_NODE_ID host = get_host_node_id();
    RTM_ASSERT(host < static_cast<RDG_NODE_ID>(m_nodes.size()));
    visited[host] = true;
    number(host, static_cast<unsigned int>(top_sort_index));

    std::vector<L_TOP_SORT_FRAME> stack;
    for (RDG_NODE_ID start = 0; start < n; ++start) {
        if (visited[start]) continue;
        visited[start] = true;
        stack.push_back({start, m_nodes[start].out_begin(), m_nodes[start].out_end()});
        while (!stack.empty()) {
            L_TOP_SORT_FRAME& frame = stack.back();
            if (frame.m_cursor == frame.m_end) {
                // Finished: everything reachable through unvisited nodes is
                // numbered already.
                l_check((upwards && top_sort_index >= 0 && top_sort_index < size - 1) || (top_sort_index > 0),
                        "(RTM_CFG::RTM_REVERSE_TOP_SORT && top_sort_index >= 0 && top_sort_index < "
                        "m_top_sort_index_to_rdg_node_id.size()-1) || (top_sort_index > 0)",
                        __LINE__);
                top_sort_index += upwards ? 1 : -1;
                number(frame.m_node, static_cast<unsigned int>(top_sort_index));
                stack.pop_back();
                continue;
            }
            // The cursor moves on before a new frame is pushed, so the search resumes at the
            // following edge when it returns to this node.
            const unsigned int edge_id = get_combined_edge_from_offset(frame.m_cursor++);
            RTM_ASSERT(is_valid_edge_id(edge_id));
            const RDG_NODE_ID node_id = m_edges[edge_id].get_dst_node_id();
            RTM_ASSERT(node_id < static_cast<RDG_NODE_ID>(m_nodes.size()));
            if (visited[node_id]) continue;
            // Marked when pushed, not when finished, so a node is on the stack at most once and
            // gets one index. This also ends the search in a cycle: an edge back to a node still
            // on the stack is skipped, and that edge then runs against the order.
            visited[node_id] = true;
            // May move the frame referenced above; it is not used again.
            stack.push_back({node_id, m_nodes[node_id].out_begin(), m_nodes[node_id].out_end()});
        }
    }
    // One step for each node other than the host takes the index from n-1 down to 0, or from 0 up
    // to n-1, so that every index is used once.
    l_check((upwards && top_sort_index == size - 1) || (top_sort_index == 0),
            "(RTM_CFG::RTM_REVERSE_TOP_SORT && top_sort_index == m_top_sort_index_to_rdg_node_id.size()-1) || "
            "(top_sort_index == 0)",
            __LINE__);
}

RDG_NODE_ID RTM_DUAL_GRAPH::top_sort_index_to_rdg_node_id(unsigned int index) const
{
    // With sorting switched off the order is the node id itself, returned without a range check.
    // Switched on, the table is empty until topologic_sort has run, and any index is then an
    // internal error.
    if (!RTM_CFG::RTM_DO_TOP_SORT.m_value) return index;
    RTM_ASSERT(index < m_top_sort_index_to_rdg_node_id.size());
    return m_top_sort_index_to_rdg_node_id[index];
}

unsigned int RTM_DUAL_GRAPH::rdg_node_id_to_top_sort_index(unsigned int node_id) const
{
    if (!RTM_CFG::RTM_DO_TOP_SORT.m_value) return node_id;
    RTM_ASSERT(node_id < m_rdg_node_id_to_top_sort_index.size());
    return m_rdg_node_id_to_top_sort_index[node_id];
}

// ---------------------------------------------------------------------------
// Dump files
// ---------------------------------------------------------------------------

int RTM_DUAL_GRAPH::l_keeper_id(const RDG_EDGE& edge, std::string* slot_text) const
{
    const int slot_id = edge.get_drix_slot_id();
    const RNL_NETLIST* view = m_drix_slot_mgr.rnl_netlist();
    RNL_NODE_P anchor;
    if (view != nullptr && slot_id >= 0) anchor = view->find_node(slot_id);
    // A slot id whose node is not in the view, or is not an anchor, is answered with -1 and the
    // text of a default-constructed slot, so that a dump can go on past such an edge.
    if (!anchor || m_drix_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, anchor) == RTM_NODE_TYPE_UNKNOWN) {
        if (slot_text != nullptr) *slot_text = RTM_DRIX_SLOT().get_detailed_string(m_drix_slot_mgr);
        return -1;
    }
    const RTM_DRIX_SLOT slot = m_drix_slot_mgr.get_slot_from_slot_id(slot_id);
    if (slot_text != nullptr) *slot_text = slot.get_detailed_string(m_drix_slot_mgr);
    const RNL_NODE_P keeper = slot.get_keeper_site(m_drix_slot_mgr);
    return keeper ? keeper.get_debug_id() : -1;
}

void RTM_DUAL_GRAPH::dump_edge_human_readable(std::ostream& os, const RDG_EDGE& edge,
                                              RTM_DONT_TOUCH_MGR* dont_touch_mgr) const
{
    std::string slot_text;
    const int keeper_id = l_keeper_id(edge, &slot_text);
    os << "      " << edge.get_src_node_id() << " --> " << edge.get_dst_node_id() << " id(" << edge.get_id() << ")";
    if (dont_touch_mgr != nullptr && dont_touch_mgr->is_dont_touch(edge.get_drix_slot_id())) os << " DT";
    os << " count/min/cap(" << edge.get_reg_count() << ", " << edge.get_reg_min() << ", " << edge.get_reg_capacity()
       << ") tdb_node("
       << "id:" << keeper_id << ", "
       << "name:\"" << slot_text << "\")" << std::endl;
}

void RTM_DUAL_GRAPH::dump_node(std::ostream& os, const RDG_NODE& node, RTM_RETIMING_SOLUTION* solution,
                               RTM_DONT_TOUCH_MGR* dont_touch_mgr) const
{
    os << "Node: "
       << "id(" << node.get_id() << ")";
    if (dont_touch_mgr != nullptr && dont_touch_mgr->is_dont_touch(static_cast<unsigned int>(node.get_id())))
        os << " DT";
    if (node.is_variable_latency_type(IN_VLAT)) os << " IN_VLAT";
    if (node.is_variable_latency_type(OUT_VLAT)) os << " OUT_VLAT";
    if (node.is_variable_latency_type(RAM_READ_VLAT)) os << " RAM_READ_VLAT";
    if (node.is_variable_latency_type(RAM_WRITE_VLAT)) os << " RAM_WRITE_VLAT";
    if (node.is_re_node()) os << " RE_NODE";
    if (solution != nullptr) os << " r(" << solution->get_r(node.get_id()) << ")";
    os << std::endl;
    os << "   incoming edges:" << std::endl;
    // The text dump shows an edge twice, here under its destination and below under its source.
    for (unsigned int offset = node.in_begin(); offset < node.in_end(); ++offset)
        dump_edge_human_readable(os, get_edge(get_combined_edge_from_offset(offset)), dont_touch_mgr);
    os << "   outgoing edges:" << std::endl;
    for (unsigned int offset = node.out_begin(); offset < node.out_end(); ++offset)
        dump_edge_human_readable(os, get_edge(get_combined_edge_from_offset(offset)), dont_touch_mgr);
}

void RTM_DUAL_GRAPH::dump_node_dot_file(std::ostream& os, const RDG_NODE& node) const
{
    os << "    \"" << node.get_id() << "\"" << std::endl;
}

void RTM_DUAL_GRAPH::dump_edge_dot_file(std::ostream& os, const RDG_EDGE& edge) const
{
    // Edge 7 with keeper node 120, one register and capacity 4 gets the label 7,120 (1/4); without
    // a keeper the second number is -1.
    os << "    \"" << edge.get_src_node_id() << "\" -> \"" << edge.get_dst_node_id() << "\" [label=\"" << edge.get_id()
       << "," << l_keeper_id(edge, nullptr) << " (" << edge.get_reg_count() << "/" << edge.get_reg_capacity() << ")\"]"
       << std::endl;
}

bool RTM_DUAL_GRAPH::dump(FIO_PATH& path, RTM_RETIMING_SOLUTION* solution, RTM_DONT_TOUCH_MGR* dont_touch_mgr) const
{
    path.extension("rdgdmp", "");
    {
        // The block closes the text file before the dot file is begun. A dot file that cannot be
        // opened makes the result false although the text file has been written.
        std::ofstream os;
        if (!l_open_dump_file(os, path)) return false;
        for (const RDG_NODE& node : m_nodes) dump_node(os, node, solution, dont_touch_mgr);
    }
    if (!RTM_CFG::RTM_DUMP_GRAPHS_IN_DOT_FORMAT.m_value) return true;

    path.extension("rdgdot", "");
    std::ofstream os;
    if (!l_open_dump_file(os, path)) return false;
    os << "digraph drc {" << std::endl;
    os << "    size=\"7.5,10\"" << std::endl;
    os << "    fontsize=30" << std::endl;
    os << "    center=true" << std::endl;
    os << "    comment [shape=box,label=\"edge label: edge_id, tdb_node_id, (reg count/reg capacity)\"]" << std::endl;
    os << std::endl;
    for (const RDG_NODE& node : m_nodes) {
        dump_node_dot_file(os, node);
        // Only outgoing lists are followed, so each edge is drawn once, by its source node; the
        // host appears as a node without edges.
        for (unsigned int offset = node.out_begin(); offset < node.out_end(); ++offset)
            dump_edge_dot_file(os, get_edge(get_combined_edge_from_offset(offset)));
    }
    os << "}" << std::endl;
    return true;
}
