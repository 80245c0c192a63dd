/*
 * Keeps the constraints between dual-graph nodes as RBF_EDGE records and indexes each of them
 * twice, by source node and by destination node. The list links sit inside the records, so one
 * record hangs on both lists at once. An insertion first looks for a record with the same key and
 * then tightens it, merges into it or creates a new one. In batch mode constraints wait in queues,
 * one per thread while the multi-threaded flag is on, and an end_batch call sorts them and replays
 * them through the same insertion methods, so that arrival order does not decide the result.
 * Disabling a constraint unlinks it from both indexes but leaves its record in the store, where
 * walks by id still meet it.
 */
#include "rtm/constraint_graph/rtm_constraint_graph.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/put/put.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/recommendations/rtm_long_path_info.h"

RTM_FILE_INIT();

namespace {

// The lines behind a dump option are written only while the host debug
// channel "RTM" is on at level 2.
bool l_debug_on(bool option) { return option && MSG_D::debug_messages_enabled("RTM", 2); }

// A relationship of zero or less counts as 1. That keeps both factors in l_slack_less positive,
// without which the cross-multiplied comparison could flip its direction.
int64_t l_floored(int64_t relationship) { return relationship < 1 ? 1 : relationship; }

// a.slack / max(1, a.rel) < b.slack / max(1, b.rel), exactly.
bool l_slack_less(int64_t a_slack, int64_t a_rel, int64_t b_slack, int64_t b_rel)
{
    // Slack -20 over relationship 5 is tighter than slack -30 over 10: the test gives -20 * 10 =
    // -200 < -30 * 5 = -150. A 32-bit slack times a 24-bit relationship stays within 2^55, so the
    // 64-bit products cannot overflow.
    return a_slack * l_floored(b_rel) < b_slack * l_floored(a_rel);
}

// The relationship as an edge would store it: unsigned, at most 0xFFFFFF.
int64_t l_stored_relationship(int32_t relationship)
{
    // A negative value turns into a huge unsigned one and is cut to the maximum: -1 becomes
    // 4294967295 and then 0xFFFFFF. A proposed relationship has to pass through here before it is
    // compared with a stored one, or the same constraint offered twice could look different.
    const uint32_t rel = static_cast<uint32_t>(relationship);
    return rel < RBF_EDGE::MAX_RELATIONSHIP ? rel : RBF_EDGE::MAX_RELATIONSHIP;
}

// 0 setup, 1 hold, 2 every other kind.
int l_kind_class(int type) { return RBF_EDGE::is_setup(type) ? 0 : RBF_EDGE::is_hold(type) ? 1 : 2; }

// Clears the process-wide multi-threaded flag on every way out.
struct MULTI_THREADED_SCOPE
{
    explicit MULTI_THREADED_SCOPE(bool on) : m_on(on)
    {
        if (m_on) RTM_FLOW_STATE::set_multi_threaded(true);
    }
    ~MULTI_THREADED_SCOPE() { end(); }
    // May be called early, when the parallel part is over and serial work follows in the same
    // scope. Dropping m_on makes the later call from the destructor do nothing, so a flag set
    // again by someone else in between is not cleared.
    void end()
    {
        if (m_on) RTM_FLOW_STATE::set_multi_threaded(false);
        m_on = false;
    }
    bool m_on;
};

// What a lookup of a missing list returns.
const RBF_EDGE_LIST s_empty_list;

}  // namespace

// Orders atoms by id and not by address, so the order does not change with where the nodes were
// allocated. The ids compare as unsigned: -1 sorts after every non-negative id. Two nodes with one
// id count as the same element, and neither pointer may be null.
bool ATOM_LESS_BY_ID::operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const
{
    return static_cast<uint32_t>(a->get_id()) < static_cast<uint32_t>(b->get_id());
}

// ---------------------------------------------------------------------------
// List iteration
// ---------------------------------------------------------------------------

RBF_EDGE_ITER::RBF_EDGE_ITER(const RTM_CONSTRAINT_GRAPH* graph, uint32_t id, bool follow_src)
    : m_graph(graph),
      m_edge(id == RBF_EDGE::INVALID_ID ? nullptr : graph->get_edge_ptr(id)),
      m_id(id),
      m_follow_src(follow_src)
{}

// Advancing at the end is allowed and changes nothing. The record holds two next links, and
// m_follow_src picks the one that belongs to the index being walked; following the other would
// lead into the list of a different node.
RBF_EDGE_ITER& RBF_EDGE_ITER::operator++()
{
    if (m_id == RBF_EDGE::INVALID_ID) return *this;
    const RBF_EDGE* edge = m_edge;
    RTM_ASSERT(edge != nullptr);
    m_id = edge->get_next(m_follow_src);
    m_edge = m_id == RBF_EDGE::INVALID_ID ? nullptr : m_graph->get_edge_ptr(m_id);
    return *this;
}

void RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR::check_hash() const
{
    // A changed bucket count shows that the hash was rebuilt during the walk, which leaves
    // m_hash_it unusable. Code that walks a hashed node must therefore not add edges to that node
    // until the walk is over.
    if (!((m_hash != nullptr) && (m_bucket_cnt == m_hash->bucket_count())))
        MSG_INTERNAL_ERROR::report("(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())", "RTM", __FILE__,
                                   __LINE__);
}

void RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR::step()
{
    // When the last sub-list runs out, m_hash_it stands at the end of the hash and m_edge_it at
    // its own end. That is the state end_node_edges builds, so a finished walk meets the end
    // iterator.
    ++m_edge_it;
    if (!m_edge_it.at_end() || m_hash == nullptr) return;
    // The sub-list is done: open the next non-empty one.
    for (++m_hash_it; m_hash_it != m_hash->end(); ++m_hash_it) {
        if (!m_hash_it->second.empty()) {
            m_edge_it = RBF_EDGE_ITER(m_graph, m_hash_it->second.m_first, m_follow_src);
            return;
        }
    }
}

void RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR::settle()
{
    // Disabled records may stay on their lists; no reader sees them.
    while (!m_edge_it.at_end()) {
        const RBF_EDGE* edge = *m_edge_it;
        RTM_ASSERT(edge != nullptr);
        if (!edge->is_disabled()) return;
        step();
    }
}

RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR& RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR::operator++()
{
    if (m_hash != nullptr) check_hash();
    step();
    settle();
    return *this;
}

// ---------------------------------------------------------------------------
// Per-node index
// ---------------------------------------------------------------------------

RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES(uint32_t num_nodes, bool is_dst_index,
                                                                       const RTM_CONSTRAINT_GRAPH& graph)
    : m_lists(num_nodes),
      m_is_dst(is_dst_index),
      m_graph(graph)
{}

void RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::resize(uint32_t n) { m_lists.resize(n); }

RBF_EDGE& RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::edge_at(uint32_t id) const
{
    RBF_EDGE* edge = m_graph.get_edge_ptr(id);
    RTM_ASSERT(edge != nullptr);
    return *edge;
}

// An empty list here does not prove that the node has no edges: a node in hashed form keeps them
// in its inner hash and leaves this list empty.
const RBF_EDGE_LIST& RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::get_plain_list(uint32_t node) const
{
    RTM_ASSERT(node < m_lists.size());
    return m_lists[node];
}

const RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::INNER_HASH*
RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::get_inner_hash(uint32_t node) const
{
    const auto it = m_hash_of_hashes.find(node);
    return it == m_hash_of_hashes.end() ? nullptr : &it->second;
}

// For a plain node the list returned holds the edges to every other end, not just to the one asked
// for, so the caller still has to compare the end. For a hashed node it is the sub-list of that
// end. Nothing is created on the way: an unknown end yields the shared empty list.
const RBF_EDGE_LIST& RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::find_edge_list(uint32_t node, uint32_t other) const
{
    RTM_ASSERT(node < m_lists.size());
    const RBF_EDGE_LIST& plain = m_lists[node];
    if (!plain.empty()) return plain;
    const INNER_HASH* inner = get_inner_hash(node);
    if (inner == nullptr) return plain;
    const auto it = inner->find(other);
    return it == inner->end() ? s_empty_list : it->second;
}

// Finds the list that an edge between the two nodes belongs on. A node is in one of two forms:
// plain, with one list for all its edges, or hashed, with one sub-list per other end. With a
// threshold of 4, the fifth edge still goes on the plain list, since 4 <= 4, and the sixth finds a
// count of 5 and triggers the switch. The reference returned is meant for immediate use, as a
// later insertion may move the lists.
RBF_EDGE_LIST& RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::get_edge_list(uint32_t node1, uint32_t node2, bool create)
{
    RTM_ASSERT(node1 < m_lists.size());
    RBF_EDGE_LIST& plain = m_lists[node1];
    const int threshold = RTM_CFG::RTM_EDGE_HASH_TABLE_THRESHOLD.m_value;
    if (plain.empty()) {
        const auto it = m_hash_of_hashes.find(node1);
        if (it != m_hash_of_hashes.end()) return it->second[node2];
        // Without the intent to add, a plain node is never switched.
        if (threshold > 0 || !create) return plain;
        // Reached with a threshold of zero or less: the node takes hashed form with its very first
        // edge and never uses its plain list.
        return m_hash_of_hashes[node1][node2];
    }
    if (static_cast<int64_t>(plain.m_count) <= threshold || !create) return plain;

    // The plain list is crowded: switch the node to hashed form for good.
    RTM_ASSERT(!m_hash_of_hashes.exists(node1));
    // Each edge is taken off the head of the plain list and put at the head of its sub-list,
    // without any allocation for the edge itself. This reverses the order within a sub-list: plain
    // 7, 5, 3 with one common end becomes 3, 5, 7.
    INNER_HASH& inner = m_hash_of_hashes[node1];
    const bool follow_src = !m_is_dst;
    while (!plain.empty()) {
        RBF_EDGE& e = edge_at(plain.m_first);
        // The head has to move on before set_next overwrites the link of this edge; after that the
        // rest of the plain list could not be reached.
        plain.m_first = e.get_next(follow_src);
        RBF_EDGE_LIST& sub = inner[other_end(e)];
        e.set_next(follow_src, sub.m_first);
        sub.m_first = e.get_id();
        ++sub.m_count;
    }
    // Resets the count as well as the head. The lookups take an empty plain list as the sign that
    // the edges may be in the hash, so leftovers here would hide the hashed edges.
    plain = RBF_EDGE_LIST();
    return inner[node2];
}

// Puts the edge at the head of its list in constant time. The edge must already carry its id,
// because the list stores ids and not pointers. There is no check for duplicates: the insertion
// methods of the graph look for an existing record before they come here.
void RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::add_edge(uint32_t src, uint32_t dst, RBF_EDGE* edge)
{
    RTM_ASSERT(edge != nullptr);
    const uint32_t own = m_is_dst ? dst : src;
    const uint32_t other = m_is_dst ? src : dst;
    RBF_EDGE_LIST& list = get_edge_list(own, other, true);
    edge->set_next(!m_is_dst, list.m_first);
    list.m_first = edge->get_id();
    ++list.m_count;
}

// Works out the list from the node ids stored in the edge, so it must run while those ids are
// still in place. The removed edge keeps its own link, which means nothing once it is off the
// list.
void RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::remove_edge(RBF_EDGE* edge)
{
    RTM_ASSERT(edge != nullptr);
    const uint32_t src = edge->get_src_node_id();
    const uint32_t dst = edge->get_dst_node_id();
    RTM_ASSERT(src != RDG_INVALID_NODE_ID);
    RTM_ASSERT(dst != RDG_INVALID_NODE_ID);
    const uint32_t own = m_is_dst ? dst : src;
    const uint32_t other = m_is_dst ? src : dst;
    RTM_ASSERT(own < m_lists.size());
    // Look the list up without creating it.
    RBF_EDGE_LIST* list = &m_lists[own];
    if (list->empty()) {
        const auto it = m_hash_of_hashes.find(own);
        list = nullptr;
        if (it != m_hash_of_hashes.end()) {
            const auto sub = it->second.find(other);
            if (sub != it->second.end()) list = &sub->second;
        }
    }
    if (list == nullptr || list->empty()) MSG_INTERNAL_ERROR::report("it != edges->end()", "RTM", __FILE__, __LINE__);

    const bool follow_src = !m_is_dst;
    if (list->m_first == edge->get_id()) {
        list->m_first = edge->get_next(follow_src);
    } else {
        // The list is linked one way, so the predecessor has to be found by walking from the head.
        // The cost grows with the length of the list.
        uint32_t id = list->m_first;
        for (;;) {
            if (id == RBF_EDGE::INVALID_ID) MSG_INTERNAL_ERROR::report("it != edges->end()", "RTM", __FILE__, __LINE__);
            RBF_EDGE& e = edge_at(id);
            if (e.get_next(follow_src) == edge->get_id()) {
                e.set_next(follow_src, edge->get_next(follow_src));
                break;
            }
            id = e.get_next(follow_src);
        }
    }
    --list->m_count;
}

RBF_EDGE* RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::find_edge(uint32_t src, uint32_t dst, int type, int weight,
                                                        int super_ct) const
{
    return find_edge_by_pred(
        src, dst, [type](int t) { return t == type; }, weight, super_ct);
}

RBF_EDGE* RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::find_edge_by_type(uint32_t src, uint32_t dst, int type,
                                                                int super_ct) const
{
    return l_find_first_edge(src, dst, super_ct, [type](const RBF_EDGE& e) { return e.get_int_type() == type; });
}

// Starts at the first edge that is not disabled. For a hashed node that means passing over empty
// sub-lists, which remove_edge leaves behind, and if none holds an edge the result is already in
// the end state. The bucket count is noted for check_hash.
RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR
RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::begin_node_edges(uint32_t node) const
{
    RTM_ASSERT(node < m_lists.size());
    EDGE_ITERATOR it;
    it.m_graph = &m_graph;
    it.m_follow_src = !m_is_dst;
    const INNER_HASH* inner = get_inner_hash(node);
    if (inner == nullptr) {
        it.m_edge_it = RBF_EDGE_ITER(&m_graph, m_lists[node].m_first, it.m_follow_src);
    } else {
        it.m_hash = inner;
        it.m_bucket_cnt = inner->bucket_count();
        it.m_hash_it = inner->begin();
        it.m_edge_it = RBF_EDGE_ITER(&m_graph, RBF_EDGE::INVALID_ID, it.m_follow_src);
        for (; it.m_hash_it != inner->end(); ++it.m_hash_it) {
            if (!it.m_hash_it->second.empty()) {
                it.m_edge_it = RBF_EDGE_ITER(&m_graph, it.m_hash_it->second.m_first, it.m_follow_src);
                break;
            }
        }
    }
    it.settle();
    return it;
}

// For a hashed node the end also depends on the hash as it is now, so an end iterator taken before
// edges were added should not be kept for a later walk.
RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::EDGE_ITERATOR
RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::end_node_edges(uint32_t node) const
{
    RTM_ASSERT(node < m_lists.size());
    EDGE_ITERATOR it;
    it.m_graph = &m_graph;
    it.m_follow_src = !m_is_dst;
    it.m_edge_it = RBF_EDGE_ITER(&m_graph, RBF_EDGE::INVALID_ID, it.m_follow_src);
    const INNER_HASH* inner = get_inner_hash(node);
    if (inner != nullptr) {
        it.m_hash = inner;
        it.m_bucket_cnt = inner->bucket_count();
        it.m_hash_it = inner->end();
    }
    return it;
}

namespace {

// Returns the number of significant bits: 0 gives 0, 1 gives 1, 2 and 3 give 2, and 4 to 7 give 3.
unsigned int l_log2_bucket(unsigned long count)
{
    unsigned int b = 0;
    while (count != 0) {
        ++b;
        count >>= 1;
    }
    return b;
}

void l_add_to_histogram(std::vector<unsigned long>& hist, unsigned long count)
{
    const unsigned int b = l_log2_bucket(count);
    if (hist.size() <= b) hist.resize(b + 1, 0);
    ++hist[b];
}

void l_log_histogram(const char* title, const std::vector<unsigned long>& hist)
{
    RTM_DBG::msg("%s", title);
    // Prints the lowest count that falls in each bucket. A list of 5 edges lands in bucket 3 and
    // is reported on the line for 1 << 2 = 4, which stands for 4 to 7.
    for (size_t b = 0; b < hist.size(); ++b) RTM_DBG::msg("    %d: %lu", b == 0 ? 0 : 1 << (b - 1), hist[b]);
}

}  // namespace

// Nodes in hashed form have an empty plain list and so add to the bucket for 0, together with
// nodes that have no edges.
std::vector<unsigned long> RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::vector_histogram() const
{
    std::vector<unsigned long> hist;
    for (const RBF_EDGE_LIST& list : m_lists) l_add_to_histogram(hist, list.m_count);
    return hist;
}

// Measures the number of other ends per hashed node, not the number of edges. Ends whose sub-list
// has become empty through removals still count.
std::vector<unsigned long> RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::hash_histogram() const
{
    std::vector<unsigned long> hist;
    for (const auto& entry : m_hash_of_hashes) l_add_to_histogram(hist, entry.second.size());
    return hist;
}

void RTM_CONSTRAINT_GRAPH_NODE_TO_EDGES::dump_stats() const
{
    l_log_histogram("Vector histogram:", vector_histogram());
    l_log_histogram("Hash histogram:", hash_histogram());
}

// ---------------------------------------------------------------------------
// Heuristic-error histogram
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::HEURISTIC_ERROR_HISTOGRAM::init(int step, int min_value, int max_value)
{
    RTM_ASSERT(min_value <= max_value);
    RTM_ASSERT(step > 0);
    m_step = step;
    m_min = min_value;
    m_max = max_value;
    // The two extra bins take the values below the minimum and from the maximum up. With minimum
    // -10, maximum 10 and step 5 there are 20 / 5 + 2 = 6 bins.
    m_num_bins = (max_value - min_value) / step + 2;
    m_counts.assign(static_cast<size_t>(m_num_bins), 0);
}

unsigned int RTM_CONSTRAINT_GRAPH::HEURISTIC_ERROR_HISTOGRAM::get_bin(int h) const
{
    // With range -10 to 10 and step 5, -11 goes to bin 0, -10 to bin 1, 9 to 19 / 5 + 1 = 4, and
    // 10 to bin 5. If the step does not divide the range, the remainder joins the last bin: for 0
    // to 10 with step 4, the value 9 gives 9 / 4 + 1 = 3, the last of four. The difference is
    // taken in 64 bits so that it cannot overflow.
    if (h < m_min) return 0;
    if (h >= m_max) return static_cast<unsigned int>(m_num_bins - 1);
    const int64_t bin = (static_cast<int64_t>(h) - m_min) / m_step + 1;
    return static_cast<unsigned int>(std::min<int64_t>(bin, m_num_bins - 1));
}

void RTM_CONSTRAINT_GRAPH::HEURISTIC_ERROR_HISTOGRAM::add(int h) { ++m_counts[get_bin(h)]; }

std::string RTM_CONSTRAINT_GRAPH::HEURISTIC_ERROR_HISTOGRAM::get_string() const
{
    // The inner lines show the upper bound of their bin, which the bin itself excludes: bin 1 of a
    // histogram from -10 with step 5 prints as "< -5".
    std::string text = "< " + std::to_string(m_min) + ": " + std::to_string(m_counts[0]) + "\n";
    for (int i = 1; i + 1 < m_num_bins; ++i)
        text += "< " + std::to_string(static_cast<int64_t>(m_min) + static_cast<int64_t>(i) * m_step) + ": " +
                std::to_string(m_counts[static_cast<size_t>(i)]) + "\n";
    text += ">= " + std::to_string(m_max) + ": " + std::to_string(m_counts.back()) + "\n";
    return text;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

RTM_CONSTRAINT_GRAPH::RTM_CONSTRAINT_GRAPH() : m_bf_src_edges(0, false, *this), m_bf_dst_edges(0, true, *this) {}

// Builds a graph with no dual graph behind it and with room for zero nodes. set_num_nodes has to
// be called before the first edge goes in, since the indexes assert that a node id is within their
// size.
RTM_CONSTRAINT_GRAPH::RTM_CONSTRAINT_GRAPH(RBF_EDGE_INFO_MGR* edge_info_mgr) : RTM_CONSTRAINT_GRAPH()
{
    m_edge_info_mgr = edge_info_mgr;
}

// Leaves a graph already filled with its structural constraints, since common_setup runs as the
// last step. The two indexes hold a reference to this object, through which they later turn edge
// ids into records.
RTM_CONSTRAINT_GRAPH::RTM_CONSTRAINT_GRAPH(RTM_DUAL_GRAPH* dual_graph, RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                                           RBF_EDGE_INFO_MGR* edge_info_mgr, RTM_SYNCHRONIZER* synchronizer,
                                           const RTM_DRIX_SLOT_MGR& drix_slot_mgr, const RTM_NETLIST* rtm_netlist)
    : m_bf_src_edges(dual_graph->get_num_nodes(), false, *this),
      m_bf_dst_edges(dual_graph->get_num_nodes(), true, *this),
      m_dual_graph(dual_graph),
      m_dont_touch_mgr(dont_touch_mgr),
      m_edge_info_mgr(edge_info_mgr),
      m_synchronizer(synchronizer),
      m_drix_slot_mgr(&drix_slot_mgr),
      m_rtm_netlist(rtm_netlist)
{
    m_relevant_cts.resize(dual_graph->get_num_nodes());
    m_heuristic_error_hist.init(RTM_CFG::RTM_HEURISTIC_ERROR_HIST_SIZE.m_value,
                                RTM_CFG::RTM_HEURISTIC_ERROR_HIST_MIN.m_value,
                                RTM_CFG::RTM_HEURISTIC_ERROR_HIST_MAX.m_value);
    common_setup();
}

RTM_CONSTRAINT_GRAPH::~RTM_CONSTRAINT_GRAPH()
{
    // A destructor must not throw: failing final dumps only leave their log.
    try {
        if (RTM_CFG::RTM_DUMP_INTERNAL_STATS.m_value) dump_stats();
        if (RTM_CFG::RTM_DUMP_GRAPHS.m_value) {
            FIO_PATH path("constraint_graph_final");
            dump(path);
            if (m_edge_trace_stream != nullptr) {
                *m_edge_trace_stream << "}" << std::endl;
                m_edge_trace_stream->close();
            }
        }
        RTM_DBG::msg("Heuristic error histogram:\n%s", m_heuristic_error_hist.get_string().c_str());
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        RTM_DBG::msg("%s", e.what());
    }
    // Drops the records of a batch that was queued but not ended; they are not turned into
    // constraints. It stands outside the try block, so it also runs after a dump has failed.
    clear_queue();
}

// Resizes the per-node tables together, as they are indexed by the same node ids. Nodes that are
// added start with empty lists and a heuristic count of zero, and the counts of existing nodes are
// kept.
void RTM_CONSTRAINT_GRAPH::set_num_nodes(uint32_t n)
{
    note_edit();
    m_bf_src_edges.resize(n);
    m_bf_dst_edges.resize(n);
    m_relevant_cts.resize(n);
    m_rdg_node_to_heuristic_setup_count.resize(n, 0);
}

// The trace stream is opened first so that edges inserted during construction reach it too. The
// heuristic counts get their size only after construct_graph, so the steps of that method must not
// add heuristic setup constraints while the cap is on: the size assertion in
// add_setup_constraint_edge would fail.
void RTM_CONSTRAINT_GRAPH::common_setup()
{
    GEN_SCOPED_PROFILE_BIN bin("common_setup", "RTM");
    if (RTM_CFG::RTM_DUMP_GRAPHS.m_value && RTM_CFG::RTM_DUMP_GRAPHS_IN_DOT_FORMAT.m_value) open_edge_trace_stream();
    m_iteration = 0;
    construct_graph();
    // A count may climb up to the configured maximum, so the counter type must be able to hold it.
    // With a smaller type the count would wrap and the cap would not take hold.
    if (!(std::numeric_limits<HEURISTIC_SETUP_CONSTRAINTS_COUNT_TYPE>::max() >
          RTM_CFG::RTM_MAX_SETUP_HEURISTIC_CONSTRAINTS_PER_NODE.m_value))
        MSG_INTERNAL_ERROR::report("std::numeric_limits<HEURISTIC_SETUP_CONSTRAINTS_COUNT_TYPE>::max() > "
                                   "RTM_CFG::RTM_MAX_SETUP_HEURISTIC_CONSTRAINTS_PER_NODE",
                                   "RTM", __FILE__, __LINE__);
    m_rdg_node_to_heuristic_setup_count.assign(m_dual_graph->get_num_nodes(), 0);
    create_broken_long_path_info();
}

// Fills the graph in a fixed order: basic constraints for the whole dual graph, then architectural
// ones, then the groups that depend on options, and the QFBK constraints last. If two steps
// produce the same non-timing constraint, the earlier one creates the record and keeps its
// dual-graph edges.
void RTM_CONSTRAINT_GRAPH::construct_graph()
{
    const RTM_DUAL_GRAPH& dual = *m_dual_graph;
    const unsigned int num_edges = dual.get_num_edges();
    for (unsigned int i = 0; i < num_edges; ++i) {
        const RDG_EDGE& e = dual.get_edge(i);
        // Self-loops are left out of the basic and architectural passes. add_exception_constraints
        // has no such test and does handle them.
        if (e.get_src_node_id() != e.get_dst_node_id()) add_basic_constraint_for_rdg_edge(e);
    }
    for (unsigned int i = 0; i < num_edges; ++i) {
        const RDG_EDGE& e = dual.get_edge(i);
        if (e.get_src_node_id() != e.get_dst_node_id()) add_architectural_constraint_for_rdg_edge(e);
    }
    add_dont_touch_constraints();
    if (RTM_CFG::RTM_RETIME_BACKWARD_ONLY.m_value) add_backward_only_constraints();
    if (RTM_CFG::RTM_RETIME_FORWARD_ONLY.m_value) add_forward_only_constraints();
    if (RTM_CFG::RTM_ADD_DOMAIN_LATENCY_CONSTRAINTS.m_value) add_domain_host_constraints();
    if (RTM_CFG::RTM_NO_DRIX_IN_SYNCHRONIZER_REGION.m_value) add_synchronizer_constraints();
    add_qfbk_constraints();
}

// Ties the slot of each QFBK anchor to the output slot of the flip-flop behind it with a
// RESTRICT_SLOT_USE constraint. The path goes from the anchor to its keeper site, to the atom, to
// the atom's output terminal and, through the timing node of that terminal, back to a keeper site.
void RTM_CONSTRAINT_GRAPH::add_qfbk_constraints()
{
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const RNL_NETLIST* rnl = mgr.rnl_netlist();
    const KTL_HASH_SET_LITE<int>& qfbk_ids = mgr.qfbk_anchor_ids();
    // The set's iterator checks that the set does not change under the walk.
    for (auto it = qfbk_ids.begin(); it != qfbk_ids.end(); ++it) {
        const int anchor_id = *it;
        const RNL_NODE_P anchor_node = rnl->find_node(anchor_id);
        RTM_ASSERT(anchor_node != nullptr);
        const RNL_NODE_P keeper_site = mgr.get_keeper_site_from_anchor_node(anchor_node);
        RTM_ASSERT(keeper_site != nullptr);
        const RTM_DRIX_SLOT qfbk_slot(RTM_DRIX_NODE_TRAIT_KEEPER, keeper_site, mgr);
        RTM_ASSERT(qfbk_slot.is_ff_qfbk());
        const bool is_qfbk_reg = qfbk_slot.num_registers(mgr) > 0;

        const CDB_ATOM_NODE* atom = qfbk_slot.get_atom_node(mgr);
        RTM_ASSERT(atom != nullptr && rtm_atom_is_lab_ff(atom));
        const CDB_ATOM_OTERM* oterm = RTM_DRIX_SLOT_MGR::get_ff_oterm_from_atom(atom);
        RTM_ASSERT(oterm != nullptr);
        RTM_ASSERT(oterm->get_my_node() && oterm->get_my_node()->is_ff());

        // The flip-flop's own output slot, through its timing node.
        RNL_NODE_P ff_node;
        const TDB_NETLIST* tdb = mgr.tdb_netlist();
        const TDB_NODE* tdb_node = tdb != nullptr ? tdb->get_tdb_node_from_oterm(oterm) : nullptr;
        // The timing node serves directly as netlist node, unless the RNL netlist is based on the
        // RTM netlist; then it has to be translated first, and that can fail. In each failing case
        // ff_node stays null.
        if (tdb_node != nullptr) {
            if (rnl->is_rtm_based()) {
                const RTM_NODE* rtm_node = rnl->get_rtm_netlist()->rtm_node_from_tdb_node(tdb_node);
                if (rtm_node != nullptr) ff_node = RNL_NODE_P(rtm_node);
            } else {
                ff_node = RNL_NODE_P(tdb_node);
            }
        }
        // The term's node is the keeper itself or the anchor in front of it.
        if (ff_node != nullptr && !mgr.is_node_keeper_site(ff_node) && mgr.is_node_anchor_site(ff_node))
            ff_node = mgr.get_keeper_site_from_anchor_node(ff_node);
        // A flip-flop without a timing node or without a keeper site gets no constraint, and the
        // walk goes on with the next anchor.
        if (ff_node == nullptr || !mgr.is_node_keeper_site(ff_node)) continue;
        const RTM_DRIX_SLOT ff_slot(RTM_DRIX_NODE_TRAIT_KEEPER, ff_node, mgr);
        const bool is_ff_reg = ff_slot.num_registers(mgr) > 0;
        // The register may sit in one of the two slots or in neither, but not in both. The value
        // handed to the constraint below relies on this: it is 1 if one slot is occupied and 0 if
        // both are free.
        RTM_ASSERT(!(is_ff_reg && is_qfbk_reg));

        if (l_debug_on(RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value))
            RTM_DBG::msg("Adding QFBK hold constraint between edges %s and %s", ff_slot.get_string(mgr).c_str(),
                         qfbk_slot.get_string(mgr).c_str());
        add_slot_restriction_constraint(ff_slot.get_id(), qfbk_slot.get_id(), RBF_EDGE::RESTRICT_SLOT_USE,
                                        (is_ff_reg || is_qfbk_reg) ? 1 : 0, 1, nullptr);
    }
}

// Gives every dual-graph edge whose anchor is not only in the default domain a pair of opposed
// constraints, one from source to destination and one back. In parallel mode the workers merely
// queue them, and the graph itself changes in the replay at the end, on the calling thread.
void RTM_CONSTRAINT_GRAPH::add_exception_constraints(RTM_KSF*)
{
    GEN_SCOPED_PROFILE_BIN bin("add_exception_constraints", "RTM");
    if (!RTM_CFG::RTM_PIPELINE_FP_IN_SHC.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_PIPELINE_FP_IN_SHC", "RTM", __FILE__, __LINE__);
    // Read once, at the first call; a later change of the setting has no effect within the
    // process.
    static const bool s_parallel = RTM_CFG::cfg_is_on("rtm_parallel_exception_constraints", true);

    PUT_SCOPED_PARALLEL_CLAIM claim(1, 0, true);
    if (s_parallel)
        start_batch_constraint_update();
    else
        claim.start();
    // Must be set before the loop starts, because queue_constraint looks at this flag to choose
    // between a thread's own queue and the shared one. If the loop throws, the destructor takes
    // the flag back.
    MULTI_THREADED_SCOPE multi_threaded(s_parallel);

    const RTM_DUAL_GRAPH& dual = *m_dual_graph;
    const RNL_NETLIST* rnl = m_drix_slot_mgr->rnl_netlist();
    const bool verbose = RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value;
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<unsigned int>(0, dual.get_num_edges(), 1),
        [&](const tbb::blocked_range<unsigned int>& range) {
            for (unsigned int i = range.begin(); i != range.end(); ++i) {
                const RDG_EDGE& e = dual.get_edge(i);
                const RNL_NODE_P anchor = rnl->find_node(e.get_drix_slot_id());
                if (anchor == nullptr || !rnl->not_only_in_default_domain(anchor)) continue;
                const uint32_t src_rdg_node_id = e.get_src_node_id();
                const uint32_t dst_rdg_node_id = e.get_dst_node_id();
                RTM_ASSERT(src_rdg_node_id != RDG_INVALID_NODE_ID);
                RTM_ASSERT(dst_rdg_node_id != RDG_INVALID_NODE_ID);
                if (verbose) {
                    RTM_DBG::msg("added exception constraint %d -> %d", static_cast<int>(src_rdg_node_id),
                                 static_cast<int>(dst_rdg_node_id));
                    RTM_DBG::msg("added exception constraint %d -> %d", static_cast<int>(dst_rdg_node_id),
                                 static_cast<int>(src_rdg_node_id));
                }
                // The two constraints carry different sides of the exception: MIN_SIDE forward and
                // CAPACITY_SIDE backward. On a self-loop both have the same end nodes, and the
                // sort order of the queue then decides which side is recorded last.
                add_exception_constraint(src_rdg_node_id, dst_rdg_node_id, e.get_id(),
                                         RBF_EDGE_INFO_EXCEPTION(RBF_EDGE_INFO_EXCEPTION::MIN_SIDE), nullptr);
                add_exception_constraint(dst_rdg_node_id, src_rdg_node_id, e.get_id(),
                                         RBF_EDGE_INFO_EXCEPTION(RBF_EDGE_INFO_EXCEPTION::CAPACITY_SIDE), nullptr);
            }
        },
        tbb::auto_partitioner(), context);

    if (s_parallel) {
        // parallel_for has returned, so no worker adds to its queue any more and the replay may
        // gather the queues without locks. The number of added constraints is not used here.
        multi_threaded.end();
        unsigned int num_added = 0;
        end_batch_constraint_update_for_non_timing(num_added);
    }
    claim.release();
}

// ---------------------------------------------------------------------------
// Store and lookup
// ---------------------------------------------------------------------------

RBF_EDGE& RTM_CONSTRAINT_GRAPH::get_edge(uint64_t id) const
{
    RBF_EDGE* edge = get_edge_ptr(id);
    RTM_ASSERT(edge != nullptr);
    return *edge;
}

RBF_EDGE& RTM_CONSTRAINT_GRAPH::alloc_edge()
{
    int id = -1;
    return m_edges.alloc(id);
}

// Both indexes hold the edge, so either can answer. When the source is the host node, the search
// goes through the lists of the destination instead of those of the host.
RBF_EDGE* RTM_CONSTRAINT_GRAPH::find_edge(uint32_t src, uint32_t dst, int type, int weight, int super_ct) const
{
    if (m_dual_graph != nullptr && src == m_dual_graph->get_host_node_id())
        return m_bf_dst_edges.find_edge(src, dst, type, weight, super_ct);
    return m_bf_src_edges.find_edge(src, dst, type, weight, super_ct);
}

RBF_EDGE* RTM_CONSTRAINT_GRAPH::find_edge_by_type(uint32_t src, uint32_t dst, int type, int super_ct) const
{
    if (m_dual_graph != nullptr && src == m_dual_graph->get_host_node_id())
        return m_bf_dst_edges.find_edge_by_type(src, dst, type, super_ct);
    return m_bf_src_edges.find_edge_by_type(src, dst, type, super_ct);
}

// An edge has to enter both indexes: disable_constraint removes it from both and reports an error
// if one does not have it. Call this after set_record, and just once for each record, since a
// second insertion would overwrite the links in use.
void RTM_CONSTRAINT_GRAPH::update_edge_data_structures(RBF_EDGE* edge, uint32_t src, uint32_t dst)
{
    note_edit();
    m_bf_src_edges.add_edge(src, dst, edge);
    m_bf_dst_edges.add_edge(src, dst, edge);
    RTM_STATS::INT_STATS[22].store(m_edges.size());
}

// ---------------------------------------------------------------------------
// Insertion
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::count_setup_update_stat(int old_type, int new_type, bool updated)
{
    // Updates use the counters 41 to 44 and rejected proposals 45 to 48. Within a group the old
    // type adds 2 and the new type adds 1 if it is heuristic: an update from heuristic to plain
    // setup counts in 41 + 2 = 43.
    const int base = updated ? 41 : 45;
    const int offset =
        (old_type == RBF_EDGE::HEURISTIC_SETUP ? 2 : 0) + (new_type == RBF_EDGE::HEURISTIC_SETUP ? 1 : 0);
    RTM_STATS::INT_STATS[base + offset].fetch_add(1);
}

// Measures how far a heuristic slack was from the computed one for the same slots, whichever of
// the two came first. A heuristic 120 against a setup slack of 100 adds 20 to the histogram and
// counts in 49, as the heuristic was too optimistic; equal or lower heuristics count in 50. Must
// run before the old slack is overwritten.
void RTM_CONSTRAINT_GRAPH::record_heuristic_error(const RBF_EDGE& old_edge, int new_type, const RTM_SLACK& new_slack)
{
    const bool old_is_heuristic = old_edge.get_int_type() == RBF_EDGE::HEURISTIC_SETUP;
    const int heuristic_slack = old_is_heuristic ? old_edge.get_raw_slack() : new_slack.m_slack;
    const int setup_slack = old_is_heuristic ? new_slack.m_slack : old_edge.get_raw_slack();
    (void)new_type;
    m_heuristic_error_hist.add(static_cast<int>(static_cast<int64_t>(heuristic_slack) - setup_slack));
    RTM_STATS::INT_STATS[setup_slack < heuristic_slack ? 49 : 50].fetch_add(1);
}

// Returns true if the graph changed, by a new record or by an update, and false if the proposal
// was dropped. After a drop, out holds the existing record, or null when the cap stopped the
// insertion, so callers must be ready for null.
bool RTM_CONSTRAINT_GRAPH::add_setup_constraint_edge(uint32_t src, uint32_t dst, int weight, RBF_EDGE::EDGE_TYPE type,
                                                     uint32_t edge1, uint32_t edge2, RBF_EDGE** out,
                                                     const RTM_SLACK& slack, int super_ct, const ATOM_VECTOR& atoms)
{
    RTM_ASSERT(RBF_EDGE::is_setup(type));
    const bool cap = RTM_CFG::RTM_CAP_SETUP_HEURISTIC_CONSTRAINTS_PER_NODE.m_value;
    const int max_count = RTM_CFG::RTM_MAX_SETUP_HEURISTIC_CONSTRAINTS_PER_NODE.m_value;
    // The search accepts any setup type, so a heuristic and a plain setup constraint with equal
    // ends, weight and super_ct share one record instead of standing side by side.
    RBF_EDGE* edge = m_bf_src_edges.find_edge_by_pred(
        src, dst, [](int t) { return RBF_EDGE::is_setup(t); }, weight, super_ct);

    if (edge == nullptr) {
        // The cap limits new heuristic records per source node. Updates of existing records are
        // not held back by it, nor are constraints of the other setup types.
        if (cap && type == RBF_EDGE::HEURISTIC_SETUP) {
            RTM_ASSERT(src < m_rdg_node_to_heuristic_setup_count.size());
            if (static_cast<int>(m_rdg_node_to_heuristic_setup_count[src]) >= max_count) {
                if (l_debug_on(RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value))
                    RTM_DBG::msg("Skip adding heuristic setup constraint for node %d - Count: %d",
                                 static_cast<int>(src), static_cast<int>(m_rdg_node_to_heuristic_setup_count[src]));
                if (out != nullptr) *out = nullptr;
                return false;
            }
        }
        RBF_EDGE& e = alloc_edge();
        e.set_record(src, dst, weight, type, edge1, edge2, super_ct);
        e.set_slack(slack);
        update_edge_data_structures(&e, src, dst);
        mark_edge_dirty(&e);
        if (cap && type == RBF_EDGE::HEURISTIC_SETUP) {
            ++m_rdg_node_to_heuristic_setup_count[src];
            if (l_debug_on(RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value))
                RTM_DBG::msg("Added heuristic setup constraint for node %d - Count: %d", static_cast<int>(src),
                             static_cast<int>(m_rdg_node_to_heuristic_setup_count[src]));
        }
        edge = &e;
    } else {
        const RTM_SLACK old_slack = edge->get_slack();
        const int64_t s_slack = slack.m_slack;
        const int64_t s_rel = l_stored_relationship(slack.m_relationship);
        const int64_t t_slack = old_slack.m_slack;
        const int64_t t_rel = old_slack.m_relationship;
        const int old_type = edge->get_int_type();
        // Slack is judged relative to its relationship. An existing -20 over 10 is not replaced by
        // -30 over 20, because -30 * 10 = -300 is not below -20 * 20 = -400, although the raw
        // slack is lower.
        const bool tighter = l_slack_less(s_slack, s_rel, t_slack, t_rel);
        // A plain setup constraint replaces a heuristic one even with a looser slack. The reverse
        // does not happen: a heuristic proposal can only tighten a heuristic record.
        const bool update = (tighter && (type == old_type || type == RBF_EDGE::SETUP)) ||
                            (old_type == RBF_EDGE::HEURISTIC_SETUP && type == RBF_EDGE::SETUP);
        const bool same_slots = edge->get_edge1() == edge1 && edge->get_edge2() == edge2;
        const bool dump_updates = l_debug_on(RTM_CFG::RTM_DUMP_UPDATED_TIMING_CONSTRAINTS.m_value);
        if (update) {
            if (dump_updates)
                RTM_DBG::msg("Updating constraint for %s slots: %s; new %s/%s", same_slots ? "same" : "different",
                             edge->dump(nullptr).c_str(), slack.get_string().c_str(), RBF_EDGE::get_type_name(type));
            // Turning a heuristic record into a plain one frees a place under the cap. There is no
            // matching increment in this branch, because an update cannot make a plain record
            // heuristic.
            if (cap && old_type == RBF_EDGE::HEURISTIC_SETUP && type != RBF_EDGE::HEURISTIC_SETUP) {
                if (!(src < m_rdg_node_to_heuristic_setup_count.size() &&
                      m_rdg_node_to_heuristic_setup_count[src] != 0))
                    MSG_INTERNAL_ERROR::report("src >= 0 && src < m_rdg_node_to_heuristic_setup_count.size() && "
                                               "m_rdg_node_to_heuristic_setup_count[src] != 0",
                                               "RTM", __FILE__, __LINE__);
                --m_rdg_node_to_heuristic_setup_count[src];
                if (dump_updates)
                    RTM_DBG::msg("Reduced heuristic setup constraint count for node %d to %d", static_cast<int>(src),
                                 static_cast<int>(m_rdg_node_to_heuristic_setup_count[src]));
            }
            // The statistics compare slacks of the same pair of dual-graph edges; for different
            // slots the difference would say nothing about the heuristic. They read the old values
            // from the record, so they come before the setters.
            if (same_slots) {
                count_setup_update_stat(old_type, type, true);
                if (old_type != type) record_heuristic_error(*edge, type, slack);
            }
            // End nodes, weight and super_ct are the lookup key and already match, so the record
            // can stay where it is on both lists.
            edge->set_type(type);
            edge->set_slack(slack);
            edge->set_edge1(edge1);
            edge->set_edge2(edge2);
            mark_edge_dirty(edge);
        } else {
            // The stored relationships, not floored.
            const bool differ = t_slack * s_rel != s_slack * t_rel;
            if (differ && dump_updates)
                RTM_DBG::msg("Not Updating constraint for %s slots: %s; proposed %s/%s",
                             same_slots ? "same" : "different", edge->dump(nullptr).c_str(), slack.get_string().c_str(),
                             RBF_EDGE::get_type_name(type));
            if (same_slots) {
                if (differ) count_setup_update_stat(old_type, type, false);
                if (old_type != type) record_heuristic_error(*edge, type, slack);
            }
            if (out != nullptr) *out = edge;
            return false;
        }
    }

    // Reached after a creation or an update. A dropped proposal has returned earlier, and its
    // atoms are not recorded.
    update_constraints_with_sh_atoms(edge, atoms);
    if (out != nullptr) *out = edge;
    if (m_edge_trace_stream != nullptr) dump_edge(edge);
    return true;
}

// Returns true only for a new record. Tightening an existing one returns false, unlike in
// add_setup_constraint_edge, so a caller that counts the true results counts records and not
// changes.
bool RTM_CONSTRAINT_GRAPH::add_hold_constraint_edge(uint32_t src, uint32_t dst, int weight, RBF_EDGE::EDGE_TYPE type,
                                                    uint32_t edge1, uint32_t edge2, RBF_EDGE** out, int hold_slack,
                                                    int super_ct)
{
    if (!RBF_EDGE::is_hold(type)) MSG_INTERNAL_ERROR::report("RBF_EDGE::is_hold(type)", "RTM", __FILE__, __LINE__);
    // The search asks for the exact type, so a STATIC_HOLD and a DYNAMIC_HOLD constraint between
    // the same nodes are separate records.
    RBF_EDGE* edge = m_bf_src_edges.find_edge(src, dst, type, weight, super_ct);
    if (edge != nullptr) {
        // The tightest slack stands for the constraint; among equal slacks
        // the smallest (edge1, edge2), so that any insertion order (a batch
        // replays in that order) records the same dual-graph edges.
        const bool tighter = hold_slack < edge->get_hold_slack() ||
                             (hold_slack == edge->get_hold_slack() &&
                              std::make_pair(edge1, edge2) < std::make_pair(edge->get_edge1(), edge->get_edge2()));
        if (!tighter) {
            if (out != nullptr) *out = edge;
            return false;
        }
        // The slack and both edge ids change together, so that the record names the dual-graph
        // edges its slack belongs to. With equal slack, a proposal for edges (3, 9) replaces a
        // record for (4, 1).
        edge->set_edge1(edge1);
        edge->set_hold_slack(hold_slack);
        edge->set_edge2(edge2);
        mark_edge_dirty(edge);
        if (out != nullptr) *out = edge;
        if (m_edge_trace_stream != nullptr) dump_edge(edge);
        return false;
    }
    RBF_EDGE& e = alloc_edge();
    e.set_record(src, dst, weight, type, edge1, edge2, super_ct);
    e.set_hold_slack(hold_slack);
    update_edge_data_structures(&e, src, dst);
    mark_edge_dirty(&e);
    if (out != nullptr) *out = &e;
    if (m_edge_trace_stream != nullptr) dump_edge(&e);
    return true;
}

// These constraints have no slack to compare, so the first one with a given source, destination,
// type and weight stands and later ones return false. The record then keeps its first edge1 and
// edge2, even if the new proposal names others.
bool RTM_CONSTRAINT_GRAPH::add_non_timing_constraint_edge(uint32_t src, uint32_t dst, int weight,
                                                          RBF_EDGE::EDGE_TYPE type, uint32_t edge1, uint32_t edge2,
                                                          RBF_EDGE** out, const ATOM_VECTOR& atoms)
{
    if (!(!RBF_EDGE::is_setup(type) && !RBF_EDGE::is_hold(type)))
        MSG_INTERNAL_ERROR::report("! RBF_EDGE::is_setup(type) && ! RBF_EDGE::is_hold(type)", "RTM", __FILE__,
                                   __LINE__);
    RBF_EDGE* edge = m_bf_src_edges.find_edge(src, dst, type, weight, -1);
    if (edge != nullptr) {
        // Even a duplicate adds its atoms to the existing record, so the set ends up as the union
        // over all proposals.
        update_constraints_with_sh_atoms(edge, atoms);
        if (out != nullptr) *out = edge;
        return false;
    }
    RBF_EDGE& e = alloc_edge();
    e.set_record(src, dst, weight, type, edge1, edge2, -1);
    e.set_illegal_slack();
    update_edge_data_structures(&e, src, dst);
    mark_edge_dirty(&e);
    update_constraints_with_sh_atoms(&e, atoms);
    if (out != nullptr) *out = &e;
    if (m_edge_trace_stream != nullptr) dump_edge(&e);
    return true;
}

// Outside batch mode the constraint goes in at once, which changes shared lists and therefore must
// not happen while several threads run. In batch mode true just means that it was queued: a
// duplicate shows up only in the replay, and out is not written, as there is no record in the
// graph yet.
bool RTM_CONSTRAINT_GRAPH::add_non_timing_constraint_wrapper(uint32_t src, uint32_t dst, int weight,
                                                             RBF_EDGE::EDGE_TYPE type, uint32_t edge1, uint32_t edge2,
                                                             RBF_EDGE** out, const ATOM_VECTOR& atoms)
{
    if (!m_batch_mode) {
        RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
        return add_non_timing_constraint_edge(src, dst, weight, type, edge1, edge2, out, atoms);
    }
    if (!(!RBF_EDGE::is_setup(type) && !RBF_EDGE::is_hold(type)))
        MSG_INTERNAL_ERROR::report("! is_setup(type) && ! is_hold(type)", "RTM", __FILE__, __LINE__);
    if (weight > SHRT_MAX) MSG_INTERNAL_ERROR::report("weight <= SHRT_MAX", "RTM", __FILE__, __LINE__);
    RBF_EDGE edge;
    edge.set_record(src, dst, weight, type, edge1, edge2, -1);
    edge.set_illegal_slack();
    queue_constraint(edge, atoms, RBF_EDGE_INFO_EXCEPTION::NONE);
    return true;
}

// ---------------------------------------------------------------------------
// Batch mode
// ---------------------------------------------------------------------------

bool RTM_CONSTRAINT_GRAPH::RBF_QUEUED_EDGE_INFO::operator<(const RBF_QUEUED_EDGE_INFO& o) const
{
    // Groups the records by source and destination and puts the tightest first within a group.
    // Among proposals with the same key and type, the first one inserted then stands and the later
    // ones are dropped without touching it.
    const RBF_EDGE& a = m_edge;
    const RBF_EDGE& b = o.m_edge;
    if (a.get_src_node_id() != b.get_src_node_id()) return a.get_src_node_id() < b.get_src_node_id();
    if (a.get_dst_node_id() != b.get_dst_node_id()) return a.get_dst_node_id() < b.get_dst_node_id();
    // Records of different families never interleave, which keeps the
    // slack key below a strict weak order when a queue mixes kinds.
    const int a_class = l_kind_class(a.get_int_type());
    const int b_class = l_kind_class(b.get_int_type());
    if (a_class != b_class) return a_class < b_class;
    if (a_class == 0) {
        // The ratios are compared as in add_setup_constraint_edge, so -10 over 5 and -20 over 10
        // tie here, both being -2, and the dual-graph edges decide. Relationships floored at 1
        // keep the order consistent.
        const int64_t as = a.get_raw_slack(), ar = a.get_relationship();
        const int64_t bs = b.get_raw_slack(), br = b.get_relationship();
        if (l_slack_less(as, ar, bs, br)) return true;
        if (l_slack_less(bs, br, as, ar)) return false;
    } else if (a_class == 1) {
        if (a.get_raw_slack() != b.get_raw_slack()) return a.get_raw_slack() < b.get_raw_slack();
    }
    if (a.get_edge1() != b.get_edge1()) return a.get_edge1() < b.get_edge1();
    if (a.get_edge2() != b.get_edge2()) return a.get_edge2() < b.get_edge2();
    if (a.get_signed_super_ct() != b.get_signed_super_ct()) return a.get_signed_super_ct() < b.get_signed_super_ct();
    if (a.get_weight() != b.get_weight()) return a.get_weight() < b.get_weight();
    if (a.get_int_type() != b.get_int_type()) return a.get_int_type() < b.get_int_type();
    // Every earlier key ties: the atom lists decide.
    if (m_atoms.size() != o.m_atoms.size()) return m_atoms.size() < o.m_atoms.size();
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        const uint32_t x = static_cast<uint32_t>(m_atoms[i]->get_id());
        const uint32_t y = static_cast<uint32_t>(o.m_atoms[i]->get_id());
        if (x != y) return x < y;
    }
    // Two exception records of one self-loop slot differ only in their side;
    // ordering them keeps the side information that survives independent of
    // arrival order (the later side wins, as in a serial pass).
    return m_exception_type < o.m_exception_type;
}

namespace {

// A fresh record from the pool, with the edge as it will be inserted (id and
// links INVALID_ID), the atoms [first, last) and the exception side.
RTM_CONSTRAINT_GRAPH::RBF_QUEUED_EDGE_INFO* l_make_record(RTM_CONSTRAINT_GRAPH::RBF_QUEUED_EDGE_POOL& pool,
                                                          const RBF_EDGE& edge, const CDB_ATOM_NODE* const* first,
                                                          const CDB_ATOM_NODE* const* last, int32_t exception_type)
{
    // The atom pointers are copied into the record, so the caller's list may go away before the
    // replay. The atoms themselves are not copied and have to live until then.
    RTM_CONSTRAINT_GRAPH::RBF_QUEUED_EDGE_INFO* record = pool.make();
    record->m_edge = edge;
    record->m_edge.set_debug_id(-1);
    record->m_edge.set_next(true, RBF_EDGE::INVALID_ID);
    record->m_edge.set_next(false, RBF_EDGE::INVALID_ID);
    record->m_atoms.insert(record->m_atoms.end(), first, last);
    record->m_exception_type = exception_type;
    return record;
}

}  // namespace

// Reads the queues of all threads without a lock, so it must not be called while workers are still
// adding.
size_t RTM_CONSTRAINT_GRAPH::num_queued_constraints() const
{
    size_t n = m_queued_edges.size();
    for (const RBF_THREAD_QUEUE& queue : m_thread_queues) n += queue.m_records.size();
    return n;
}

// The replay sorts the records: the order they are gathered in does not count.
void RTM_CONSTRAINT_GRAPH::gather_thread_queues()
{
    // Moves just the pointers. The records stay in the pool of the thread that made them, so the
    // pools must not be cleared before the replay or the drop of the shared queue. Swapping with
    // an empty vector also gives back the memory of the queue.
    for (RBF_THREAD_QUEUE& queue : m_thread_queues) {
        m_queued_edges.insert(m_queued_edges.end(), queue.m_records.begin(), queue.m_records.end());
        std::vector<RBF_QUEUED_EDGE_INFO*>().swap(queue.m_records);
    }
}

void RTM_CONSTRAINT_GRAPH::queue_constraint(const RBF_EDGE& edge, const ATOM_VECTOR& atoms, int32_t exception_type)
{
    queue_constraint(edge, atoms.data(), atoms.data() + atoms.size(), exception_type);
}

void RTM_CONSTRAINT_GRAPH::queue_constraint(const RBF_EDGE& edge, const KTL_TINY_VECTOR<const CDB_ATOM_NODE*>& atoms,
                                            int32_t exception_type)
{
    queue_constraint(edge, atoms.begin(), atoms.end(), exception_type);
}

// With the multi-threaded flag on, each thread uses its own queue and its own pool, so no lock is
// needed. With the flag off everything goes to the shared queue, which only one thread at a time
// may then use.
void RTM_CONSTRAINT_GRAPH::queue_constraint(const RBF_EDGE& edge, const CDB_ATOM_NODE* const* first,
                                            const CDB_ATOM_NODE* const* last, int32_t exception_type)
{
    if (RTM_FLOW_STATE::is_multi_threaded()) {
        RBF_THREAD_QUEUE& queue = m_thread_queues.local();
        queue.m_records.push_back(l_make_record(queue.m_pool, edge, first, last, exception_type));
    } else {
        m_queued_edges.push_back(l_make_record(m_record_pool, edge, first, last, exception_type));
    }
}

// Ends the life of every queued record. No pointer to one may be in use afterwards, which is why
// clear_queue empties the queues first.
void RTM_CONSTRAINT_GRAPH::clear_record_pools()
{
    m_record_pool.clear();
    for (RBF_THREAD_QUEUE& queue : m_thread_queues) queue.m_pool.clear();
}

void RTM_CONSTRAINT_GRAPH::clear_queue()
{
    gather_thread_queues();
    std::vector<RBF_QUEUED_EDGE_INFO*>().swap(m_queued_edges);
    clear_record_pools();
}

// Leaves batch mode without a replay: what was queued is lost and the graph stays as it was.
// Constraints added afterwards go in directly.
void RTM_CONSTRAINT_GRAPH::discard_batch_constraint_update()
{
    m_batch_mode = false;
    clear_queue();
}

namespace {
#if defined(__SANITIZE_THREAD__)
constexpr bool l_under_thread_sanitizer = true;
#else
constexpr bool l_under_thread_sanitizer = false;
#endif
constexpr size_t l_min_parallel_sort = 4096;
}  // namespace

void RTM_CONSTRAINT_GRAPH::sort_batch_constraint_update()
{
    GEN_SCOPED_PROFILE_BIN bin("sort_queued_constraints", "RTM");
    gather_thread_queues();
    RTM_DBG::msg("number of queued constraints %lu", static_cast<unsigned long>(m_queued_edges.size()));
    // Batch mode ends before the replay starts, so a constraint added from here on through the
    // wrapper is inserted at once and not queued again.
    m_batch_mode = false;
    // Compares the records and not their addresses, which would vary from run to run. Neither sort
    // is stable, so what should not depend on arrival has to be decided by operator< itself.
    const auto less = [](const RBF_QUEUED_EDGE_INFO* a, const RBF_QUEUED_EDGE_INFO* b) { return *a < *b; };
    // ThreadSanitizer cannot see oneTBB's (uninstrumented) task hand-over, so
    // under it the queue is sorted serially: the order is the same. So is a
    // short queue, whose sort takes less than waking the workers.
    if (m_queued_edges.size() < l_min_parallel_sort || l_under_thread_sanitizer)
        std::sort(m_queued_edges.begin(), m_queued_edges.end(), less);
    else
        tbb::parallel_sort(m_queued_edges.begin(), m_queued_edges.end(), less);
}

// Hands the queued records to add one by one in sorted order and releases their memory along the
// way. A record is gone as soon as the last one of its block has been added, so add must copy what
// it wants to keep.
template <class ADD>
void RTM_CONSTRAINT_GRAPH::replay_queued_edges(ADD&& add)
{
    sort_batch_constraint_update();
    GEN_SCOPED_PROFILE_BIN bin("add_queued_constraints", "RTM");
    std::vector<RBF_QUEUED_EDGE_INFO*> queue;
    // Empties the member before the first call of add. The queue and the blocks are now local, so
    // they are released even if add throws.
    queue.swap(m_queued_edges);
    // The replay owns the records' blocks, by address; each goes right after
    // its last record is added, so that the additions can reuse its room.
    std::vector<std::unique_ptr<RBF_QUEUED_EDGE_INFO[]>> blocks;
    m_record_pool.take_blocks(blocks);
    for (RBF_THREAD_QUEUE& thread_queue : m_thread_queues) thread_queue.m_pool.take_blocks(blocks);
    const auto by_address = [](const std::unique_ptr<RBF_QUEUED_EDGE_INFO[]>& a,
                               const std::unique_ptr<RBF_QUEUED_EDGE_INFO[]>& b) {
        // Uses std::less because a plain < between pointers into different arrays has no specified
        // result.
        return std::less<const RBF_QUEUED_EDGE_INFO*>()(a.get(), b.get());
    };
    std::sort(blocks.begin(), blocks.end(), by_address);
    // (position of the block's last record, block)
    std::vector<std::pair<size_t, size_t>> last(blocks.size(), {0, 0});
    for (size_t j = 0; j < blocks.size(); ++j) last[j].second = j;
    for (size_t i = 0; i < queue.size(); ++i) {
        // Finds the first block that starts beyond the record; the one before it contains the
        // record. With blocks at 1000, 5000 and 9000, a record at 6200 leads to the block at 9000,
        // index 2, and so belongs to index 1.
        const auto it =
            std::upper_bound(blocks.begin(), blocks.end(), queue[i],
                             [](const RBF_QUEUED_EDGE_INFO* r, const std::unique_ptr<RBF_QUEUED_EDGE_INFO[]>& b) {
                                 return std::less<const RBF_QUEUED_EDGE_INFO*>()(r, b.get());
                             });
        RTM_ASSERT(it != blocks.begin());
        // The position i rises, so each later record overwrites the entry and the last one
        // remains. A block without any queued record keeps position 0 and is released after the
        // first addition.
        last[static_cast<size_t>(it - blocks.begin()) - 1].first = i;
    }
    // Sorted by position, the list can be followed with one moving index. With entries (2, 1) and
    // (5, 0), block 1 goes after record 2 and block 0 after record 5.
    std::sort(last.begin(), last.end());
    size_t next = 0;
    for (size_t i = 0; i < queue.size(); ++i) {
        add(*queue[i]);
        for (; next < last.size() && last[next].first == i; ++next) blocks[last[next].second].reset();
    }
}

void RTM_CONSTRAINT_GRAPH::end_batch_constraint_update_for_timing(std::vector<unsigned int>& num_new_edges)
{
    const bool verbose = RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value;
    // Counts updates as well as new records, since add_setup_constraint_edge returns true for
    // both. The caller has to size num_new_edges so that every queued super_ct is a valid index;
    // the counts are added to what it already holds.
    replay_queued_edges([&](const RBF_QUEUED_EDGE_INFO& record) {
        const RBF_EDGE& edge = record.m_edge;
        RTM_ASSERT(edge.is_setup());
        RBF_EDGE* out = nullptr;
        const ATOM_VECTOR atoms(record.m_atoms.begin(), record.m_atoms.end());
        if (!add_setup_constraint_edge(edge.get_src_node_id(), edge.get_dst_node_id(), edge.get_weight(),
                                       edge.get_type(), edge.get_edge1(), edge.get_edge2(), &out, edge.get_slack(),
                                       edge.get_signed_super_ct(), atoms))
            return;
        RTM_ASSERT(edge.get_super_ct() < num_new_edges.size());
        ++num_new_edges[edge.get_super_ct()];
        if (verbose)
            RTM_DBG::msg("added %s constraint [%d] %d -> %d (dst of %d to src of %d) cost %d, slack %d, ct %d",
                         RBF_EDGE::get_type_name(edge.get_int_type()),
                         out != nullptr ? static_cast<int>(out->get_id()) : 0, static_cast<int>(edge.get_src_node_id()),
                         static_cast<int>(edge.get_dst_node_id()), static_cast<int>(edge.get_edge1()),
                         static_cast<int>(edge.get_edge2()), edge.get_weight(), edge.get_raw_slack(),
                         edge.get_signed_super_ct());
    });
}

// Adds to num_added without resetting it, so the caller sets the start value. Records that merely
// tightened an existing constraint are not counted.
void RTM_CONSTRAINT_GRAPH::end_batch_constraint_update_for_hold(unsigned int& num_added)
{
    replay_queued_edges([&](const RBF_QUEUED_EDGE_INFO& record) {
        const RBF_EDGE& edge = record.m_edge;
        RTM_ASSERT(edge.is_hold());
        if (!add_hold_constraint_edge(edge.get_src_node_id(), edge.get_dst_node_id(), edge.get_weight(),
                                      edge.get_type(), edge.get_edge1(), edge.get_edge2(), nullptr,
                                      edge.get_hold_slack(), edge.get_signed_super_ct()))
            return;
        ++num_added;
        if (RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value ||
            (RTM_CFG::RTM_STATIC_HOLD_VERBOSE.m_value && edge.get_int_type() == RBF_EDGE::STATIC_HOLD) ||
            (RTM_CFG::RTM_DYNAMIC_HOLD_VERBOSE.m_value && edge.get_int_type() == RBF_EDGE::DYNAMIC_HOLD))
            RTM_DBG::msg("added hold constraint %d -> %d (src of %d to dst of %d) weight %d",
                         static_cast<int>(edge.get_src_node_id()), static_cast<int>(edge.get_dst_node_id()),
                         static_cast<int>(edge.get_edge1()), static_cast<int>(edge.get_edge2()), edge.get_weight());
    });
}

void RTM_CONSTRAINT_GRAPH::end_batch_constraint_update_for_non_timing(unsigned int& num_added)
{
    const bool verbose = RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value;
    replay_queued_edges([&](const RBF_QUEUED_EDGE_INFO& record) {
        const RBF_EDGE& edge = record.m_edge;
        if (!(!edge.is_setup() && !edge.is_hold()))
            MSG_INTERNAL_ERROR::report("!edge.is_setup() && !edge.is_hold()", "RTM", __FILE__, __LINE__);
        RBF_EDGE* out = nullptr;
        const ATOM_VECTOR atoms(record.m_atoms.begin(), record.m_atoms.end());
        const bool added =
            add_non_timing_constraint_edge(edge.get_src_node_id(), edge.get_dst_node_id(), edge.get_weight(),
                                           edge.get_type(), edge.get_edge1(), edge.get_edge2(), &out, atoms);
        // Stands before the test of added on purpose of the order: an exception side also has to
        // reach a record that existed already. If two queued records meet in one edge, the side
        // set last remains.
        if (out != nullptr && record.m_exception_type != static_cast<int32_t>(RBF_EDGE_INFO_EXCEPTION::NONE)) {
            RTM_ASSERT(m_edge_info_mgr != nullptr);
            m_edge_info_mgr->set_exception(static_cast<int>(out->get_id()),
                                           RBF_EDGE_INFO_EXCEPTION(static_cast<uint32_t>(record.m_exception_type)));
        }
        if (!added) return;
        ++num_added;
        if (verbose)
            RTM_DBG::msg("added non-timing constraint %s %d -> %d (src of %d to dst of %d) weight %d",
                         RBF_EDGE::get_type_name(edge.get_int_type()), static_cast<int>(edge.get_src_node_id()),
                         static_cast<int>(edge.get_dst_node_id()), static_cast<int>(edge.get_edge1()),
                         static_cast<int>(edge.get_edge2()), edge.get_weight());
    });
}

// ---------------------------------------------------------------------------
// Changes and removal
// ---------------------------------------------------------------------------

bool RTM_CONSTRAINT_GRAPH::update_edge_weight(RBF_EDGE* edge, int weight)
{
    RTM_ASSERT(edge != nullptr);
    // An unchanged weight returns early and does not mark the edge dirty. After a change the edge
    // stays on its lists, which depend on the end nodes, but lookups find it only under the new
    // weight.
    if (edge->get_weight() == weight) return false;
    edge->set_weight(weight);
    mark_edge_dirty(edge);
    return true;
}

// Takes the edge out of both indexes first, because remove_edge reads the end nodes that are wiped
// below. The edge must be on both lists, so this may be called only once per edge. The record
// itself is not freed: pointers to it stay valid and show a DISABLED edge.
void RTM_CONSTRAINT_GRAPH::disable_constraint(RBF_EDGE* edge)
{
    RTM_ASSERT(edge != nullptr);
    mark_edge_dirty(edge);
    m_bf_src_edges.remove_edge(edge);
    m_bf_dst_edges.remove_edge(edge);
    edge->set_type(RBF_EDGE::DISABLED);
    edge->set_weight(RBF_EDGE::RELAX_OFFSET);
    edge->set_super_ct(-1);
    edge->set_src_node_id(RDG_INVALID_NODE_ID);
    edge->set_dst_node_id(RDG_INVALID_NODE_ID);
    edge->set_edge1(RBF_EDGE::INVALID_ID);
    edge->set_edge2(RBF_EDGE::INVALID_ID);
}

void RTM_CONSTRAINT_GRAPH::disable_all_hold_constraints()
{
    RTM_DBG::msg("Orphaning all hold constraint edges.");
    // Goes through the store by id and not through the lists, so unlinking edges does not disturb
    // the walk. The number of ids does not shrink, as disabled records keep their place.
    for (uint32_t id = 0; id < get_num_edges(); ++id) {
        RBF_EDGE* edge = get_edge_ptr(id);
        if (edge != nullptr && edge->is_hold()) disable_constraint(edge);
    }
}

void RTM_CONSTRAINT_GRAPH::disable_all_dynamic_hold_constraints()
{
    RTM_DBG::msg("Orphaning all dynamic hold constraint edges.");
    for (uint32_t id = 0; id < get_num_edges(); ++id) {
        RBF_EDGE* edge = get_edge_ptr(id);
        if (edge != nullptr && edge->get_int_type() == RBF_EDGE::DYNAMIC_HOLD) disable_constraint(edge);
    }
}

namespace {

// Disables the constraints of one kind that name the dual-graph edge: as
// their second edge on the first walk, as their first edge on the second.
// Collected first: removal must not disturb the walks.
template <class IS_KIND>
void l_disable_constraints_naming(RTM_CONSTRAINT_GRAPH& graph, uint32_t rdg_edge_id, IS_KIND is_kind,
                                  RTM_CONSTRAINT_GRAPH::NODE_ITERATOR first,
                                  RTM_CONSTRAINT_GRAPH::NODE_ITERATOR first_end,
                                  RTM_CONSTRAINT_GRAPH::NODE_ITERATOR second,
                                  RTM_CONSTRAINT_GRAPH::NODE_ITERATOR second_end)
{
    std::vector<RBF_EDGE*> victims;
    for (; first != first_end; ++first)
        if (is_kind(**first) && (*first)->get_edge2() == rdg_edge_id) victims.push_back(*first);
    for (; second != second_end; ++second)
        if (is_kind(**second) && (*second)->get_edge1() == rdg_edge_id) victims.push_back(*second);
    // A constraint that names the dual-graph edge on both sides can be collected by both walks.
    // The test lets the second hit pass, where another removal would no longer find the edge on
    // its lists.
    for (RBF_EDGE* edge : victims)
        if (!edge->is_disabled()) graph.disable_constraint(edge);
}

}  // namespace

// For a dual-graph edge 7 from node 2 to node 5, the hold constraints that leave node 5 with 7 as
// second edge go, and so do those that arrive at node 2 with 7 as first edge. Constraints between
// the same nodes that name other edges stay.
void RTM_CONSTRAINT_GRAPH::disable_hold_constraints_to_or_from_rdg_edge(const RDG_EDGE& rdg_edge)
{
    const RDG_NODE_ID src = rdg_edge.get_src_node_id();
    const RDG_NODE_ID dst = rdg_edge.get_dst_node_id();
    l_disable_constraints_naming(
        *this, rdg_edge.get_id(), [](const RBF_EDGE& e) { return e.is_hold(); }, begin_src_edges(dst),
        end_src_edges(dst), begin_dst_edges(src), end_dst_edges(src));
}

// Mirrors the hold case with the roles of the two edges exchanged. For edge 7 from node 2 to node
// 5 it disables setup constraints that arrive at node 2 with 7 as second edge and those that leave
// node 5 with 7 as first edge.
void RTM_CONSTRAINT_GRAPH::disable_timing_constraints_to_or_from_rdg_edge(const RDG_EDGE& rdg_edge)
{
    const RDG_NODE_ID src = rdg_edge.get_src_node_id();
    const RDG_NODE_ID dst = rdg_edge.get_dst_node_id();
    l_disable_constraints_naming(
        *this, rdg_edge.get_id(), [](const RBF_EDGE& e) { return e.is_setup(); }, begin_dst_edges(src),
        end_dst_edges(src), begin_src_edges(dst), end_src_edges(dst));
}

// ---------------------------------------------------------------------------
// Weights
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::recalculate_weights(const RTM_RETIMING_SOLUTION& solution)
{
    GEN_SCOPED_PROFILE_BIN bin("recalculate_weights", "RTM");
    // Noted once for the whole pass, before the workers start; the edges are not marked dirty one
    // by one. Each id is handled by one task, so no two tasks recalculate the same record.
    note_edit();
    const uint32_t num_ids = get_num_edges();
    if (num_ids == 0) return;
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<uint32_t>(0, num_ids, 1),
        [&](const tbb::blocked_range<uint32_t>& range) {
            for (uint32_t id = range.begin(); id != range.end(); ++id) {
                RBF_EDGE* edge = get_edge_ptr(id);
                if (edge != nullptr && !edge->is_disabled()) edge->recalculate_weight(solution);
            }
        },
        tbb::auto_partitioner(), context);
}

// ---------------------------------------------------------------------------
// Other
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::append_support_set(const POWER_UP_KEY& key, const std::set<POWER_UP_KEY>& support)
{
    // Adds to the support already stored for the key; it does not replace it. Entries that are
    // present already have no effect, and an unknown key gets a new entry, even for an empty
    // support set.
    m_power_up_support_map[key].insert(support.begin(), support.end());
}

// ---------------------------------------------------------------------------
// Skyhop relaxation records
// ---------------------------------------------------------------------------

namespace {

// Identifies a signal by atom id, usage and index instead of by pointer, so two terminal objects
// that agree in these three count as the same signal. The terminal must have a node, as its id is
// read without a test.
RTM_INVARIANT_OTERM l_broadcast_key(const CDB_ATOM_OTERM* oterm)
{
    RTM_INVARIANT_OTERM key;
    key.m_atom_id = static_cast<unsigned int>(oterm->get_my_node()->get_id());
    key.m_type = static_cast<unsigned int>(oterm->get_any_usage_as());
    key.m_index = static_cast<unsigned short>(oterm->get_index());
    return key;
}

}  // namespace

void RTM_CONSTRAINT_GRAPH::add_relaxed_broadcast_signal(CDB_ATOM_OTERM* broadcast_oterm)
{
    RTM_ASSERT(broadcast_oterm);
    m_relaxed_broadcast_signals.insert(l_broadcast_key(broadcast_oterm));
}

bool RTM_CONSTRAINT_GRAPH::broadcast_signal_is_relaxed(CDB_ATOM_OTERM* broadcast_oterm) const
{
    RTM_ASSERT(broadcast_oterm);
    return m_relaxed_broadcast_signals.exists(l_broadcast_key(broadcast_oterm));
}

// Unlike broadcast signals, atoms are remembered by pointer, so a later query has to use the same
// node object.
void RTM_CONSTRAINT_GRAPH::add_relaxed_atom(const CDB_ATOM_NODE* atom) { m_relaxed_atoms.insert(atom); }

bool RTM_CONSTRAINT_GRAPH::atom_is_relaxed(const CDB_ATOM_NODE* atom) const { return m_relaxed_atoms.exists(atom); }

// Appends without a search: an edge that is passed twice is stored twice.
void RTM_CONSTRAINT_GRAPH::add_relaxed_atom_constraint(RBF_EDGE* edge)
{
    RTM_ASSERT(edge);
    m_relaxed_constraints.push_back(edge);
}

// The return for an empty list comes before the map access, which would otherwise create an empty
// entry for the edge. Atoms from repeated calls add up. The key is the address of the record, so
// the records must not move in the store.
void RTM_CONSTRAINT_GRAPH::update_constraints_with_sh_atoms(RBF_EDGE* edge, const ATOM_VECTOR& atoms)
{
    if (atoms.empty()) return;
    ATOM_SET& set = m_relaxable_atoms[edge];
    set.insert(atoms.begin(), atoms.end());
}

void RTM_CONSTRAINT_GRAPH::update_constraints_with_sh_atoms(RBF_EDGE* edge,
                                                            const KTL_TINY_VECTOR<const CDB_ATOM_NODE*>& atoms)
{
    if (atoms.empty()) return;
    ATOM_SET& set = m_relaxable_atoms[edge];
    set.insert(atoms.begin(), atoms.end());
}

// A found entry replaces the contents of atoms. Without an entry the argument is left as it was
// and is not cleared, so a caller that reuses a set should empty it first.
void RTM_CONSTRAINT_GRAPH::get_skyhopable_atoms_from_constraint(RBF_EDGE* constraint, ATOM_SET& atoms) const
{
    RTM_ASSERT(constraint);
    const auto it = m_relaxable_atoms.find(constraint);
    if (it != m_relaxable_atoms.end()) atoms = it->second;
}

// ---------------------------------------------------------------------------
// Block connectivity partner
// ---------------------------------------------------------------------------

namespace {

void l_log_pair(const TDB_NETLIST* netlist, const TDB_NODE* node, const TDB_NODE* partner)
{
    if (!RTM_CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH_VERBOSE.m_value) return;
    std::string name;
    node->get_string_name(netlist, name);
    if (partner != nullptr) {
        std::string partner_name;
        partner->get_string_name(netlist, partner_name);
        RTM_DBG::msg("Found node pair %s %s", name.c_str(), partner_name.c_str());
    } else {
        RTM_DBG::msg("No matching unconnected pair found for node %s", name.c_str());
    }
}

// True if the path ends at d or at one single node behind it. Two fanouts of d, or a further
// fanout of that next node, make it false.
bool l_has_no_fanout_beyond_one(const TDB_NETLIST* netlist, const TDB_NODE* d)
{
    if (d->fanout_edges_empty()) return true;
    if (d->fanout_edges_size() != 1) return false;
    const TDB_NODE* next = (*d->begin_fanout())->get_dst_node(netlist);
    return next != nullptr && next->fanout_edges_empty();
}

}  // namespace

// Looks for the register that forms a pair with the given node and returns null if there is none,
// which is a normal result. Memory and MAC atoms are answered by rtm_get_unconnected_other_reg. A
// LAB flip-flop qualifies only if it feeds a LUTRAM data input through a single short path, and
// its partner is then sought in the node's own timing cell.
const TDB_NODE* RTM_CONSTRAINT_GRAPH::find_unconnected_pair_node(const TDB_NODE* node) const
{
    if (!RTM_CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH", "RTM", __FILE__,
                                   __LINE__);
    RTM_ASSERT(m_drix_slot_mgr != nullptr && node != nullptr);
    const TDB_NETLIST* netlist = m_drix_slot_mgr->tdb_netlist();
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist, node);
    if ((node->get_flags() & 0x8000u) == 0) return nullptr;
    if (atom == nullptr) return nullptr;
    if (atom->is_lutram() || atom->is_ram() || CUT_DRIX_UTIL::is_a_mac(atom)) {
        const TDB_NODE* partner = rtm_get_unconnected_other_reg(node, *m_drix_slot_mgr);
        l_log_pair(netlist, node, partner);
        return partner;
    }
    // These tests, with those on d below, select a flip-flop with exactly one fanout. They must
    // come before the terminal lookups, which assert that an output terminal and a fanout exist.
    if (!RTM_CFG::RTM_FIX_LUTRAM_DATAIN_CONNECTIVITY_IN_CONSTRAINT_GRAPH.m_value || !rtm_atom_is_lab_ff(atom) ||
        node->fanout_edges_size() != 1)
        return nullptr;
    const TDB_NODE* d = (*node->begin_fanout())->get_dst_node(netlist);
    if (d == nullptr || !l_has_no_fanout_beyond_one(netlist, d) || !rtm_is_lutram_datain_drix_reg(atom)) return nullptr;

    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(10);
    RTM_ASSERT(oterm);
    const CDB_ATOM_ITERM* iterm = oterm->get_first_fanout();
    RTM_ASSERT(iterm);
    const CDB_ATOM_NODE* lutram = iterm->get_my_node();
    const CDB_ATOM_ITERM* wren = lutram != nullptr ? lutram->get_input_term_by_type(DB_IPORT_LUTRAM_WE) : nullptr;
    const TDB_NODE* wren_node = wren != nullptr ? netlist->get_tdb_node_from_iterm(wren) : nullptr;
    const TDB_NETLIST_CELL* cell = netlist->get_cell_from_tdb_node(node);
    if (wren_node != nullptr) {
        // First choice is a register that the write enable of the LUTRAM drives and that lies in
        // the same cell as the node. The first match wins. A missing cell matches nothing here and
        // is caught by the assertion further down.
        for (TDB_EDGE_ITER it = wren_node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
            const TDB_NODE* dst = (*it)->get_dst_node(netlist);
            if (dst != nullptr && dst->is_reg() && cell != nullptr && netlist->get_cell_from_tdb_node(dst) == cell) {
                l_log_pair(netlist, node, dst);
                return dst;
            }
        }
    }
    const std::string lutram_name = lutram != nullptr ? lutram->get_string_hpath() : std::string();
    if (RTM_CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH_VERBOSE.m_value)
        RTM_DBG::msg("wren (ena) on lutram %s not connected to buried register; looking for any buried register",
                     lutram_name.c_str());
    RTM_ASSERT(cell != nullptr);
    // Second choice is any other register inside the cell, whether or not the write enable reaches
    // it. The first one in the order of the internal node ids is taken, and the node itself is
    // passed over.
    for (int id : cell->get_internal_node_ids(netlist)) {
        const TDB_NODE* candidate = netlist->get_node(id);
        if (candidate != nullptr && candidate != node && candidate->is_reg()) {
            l_log_pair(netlist, node, candidate);
            return candidate;
        }
    }
    if (RTM_CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH_VERBOSE.m_value)
        RTM_DBG::msg("wren (ena) and clocks on lutram %s doesn't exist or not connected", lutram_name.c_str());
    return nullptr;
}

// ---------------------------------------------------------------------------
// Broken-long-path record
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::create_broken_long_path_info()
{
    // Starts an empty record and destroys the previous one, so references obtained from
    // get_broken_long_path_info before this call must not be used any more.
    m_broken_long_paths = std::make_unique<RTM_BROKEN_LONG_PATH_INFO>();
}

// Asserts that the record exists. The constructor that takes a dual graph creates it through
// common_setup; graphs built by the other constructors need create_broken_long_path_info first.
// The reference is writable although the method is const.
RTM_BROKEN_LONG_PATH_INFO& RTM_CONSTRAINT_GRAPH::get_broken_long_path_info() const
{
    RTM_ASSERT(m_broken_long_paths);
    return *m_broken_long_paths;
}
