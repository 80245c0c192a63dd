// The constraint graph's super-clock-transfer bookkeeping: relevant clock
// transfers, node-to-SCT maps and per-SCT local indexes, dirty SCTs, the
// negative-cycle queries, the skip-edge cache, and the retiming regions with
// their balanced partitions.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/cfg/cfg.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/constraint_graph/rtm_super_ct_iterators.h"

// Keeps the map between dual-graph nodes and super clock transfers (SCTs) and splits SCTs into
// regions that can be handled as separate partitions. Relevant clock transfers are gathered per
// node first; finalize_rdg_node_super_ct_maps turns them into SCT membership, on which the edge
// tests, dirty marks and skip-edge cache rest. Regions are built per SCT in order: disjoint sets
// from dual-graph edges, further joins from dynamic hold edges, component maps, then
// balance_retiming_regions packs regions into partitions. Nodes with several SCTs or regions hold
// a marker in the main table and their full list in a side map. The host node counts as a member
// throughout.
RTM_FILE_INIT();

namespace {
bool l_partition_verbose()
{
    return RTM_CFG::RTM_RDG_PARTITION_EXTRA_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

const std::vector<uint32_t>& l_empty_list()
{
    // A function-local static, so the getters that return this list by reference can hand it out
    // for a missing key without a dangling reference.
    static const std::vector<uint32_t> s_empty;
    return s_empty;
}

// a's slack per unit of relationship is strictly larger than b's
// (relationships floored at 1, 64-bit cross products).
bool l_ratio_greater(const RBF_EDGE& a, const RBF_EDGE& b)
{
    // Cross-multiplying avoids division and rounding. For slack -10 over 4 against -6 over 2 the
    // products are -20 and -24, so the first is greater, matching -2.5 against -3. The floor of 1
    // keeps both multipliers positive, which the direction of the comparison depends on.
    const int64_t rel_a = std::max<int64_t>(a.get_relationship(), 1);
    const int64_t rel_b = std::max<int64_t>(b.get_relationship(), 1);
    return static_cast<int64_t>(a.get_raw_slack()) * rel_b > static_cast<int64_t>(b.get_raw_slack()) * rel_a;
}

bool l_sorted_contains(const std::vector<uint32_t>& v, uint32_t key)
{
    return std::binary_search(v.begin(), v.end(), key);
}

void l_sorted_insert(std::vector<uint32_t>& v, uint32_t key)
{
    // Keeps the vector sorted and free of duplicates, which the binary search in l_sorted_contains
    // needs.
    const auto it = std::lower_bound(v.begin(), v.end(), key);
    if (it == v.end() || *it != key) v.insert(it, key);
}
}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

uint32_t RTM_CONSTRAINT_GRAPH::sct_host_node_id() const
{
    RTM_ASSERT(m_dual_graph != nullptr);
    return m_dual_graph->get_host_node_id();
}

uint32_t RTM_CONSTRAINT_GRAPH::num_rdg_nodes() const
{
    return m_dual_graph != nullptr ? m_dual_graph->get_num_nodes() : get_num_nodes();
}

// ---------------------------------------------------------------------------
// Relevant clock transfers
// ---------------------------------------------------------------------------

KTL_BOOL_VECTOR& RTM_CONSTRAINT_GRAPH::relevant_cts_entry(uint32_t node)
{
    // The first access past the end grows the table to the full node count at once, so filling it
    // node by node does not resize it each time. The growth can move entries, so a reference from
    // an earlier call should not be held across it.
    if (node >= m_relevant_cts.size()) {
        const uint32_t num_nodes = num_rdg_nodes();
        RTM_ASSERT(node < num_nodes);
        m_relevant_cts.resize(num_nodes);
    }
    return m_relevant_cts[node];
}

void RTM_CONSTRAINT_GRAPH::add_relevant_cts(uint32_t id, const KTL_BOOL_VECTOR& relevant_cts)
{
    // The entry is fetched first because this may grow the table, and the assertion below indexes
    // it directly.
    KTL_BOOL_VECTOR& node_cts = relevant_cts_entry(id);
    // Masks for one node may get wider from call to call but not narrower. The stored mask is
    // widened with zeros before the OR so that both have the same length.
    RTM_ASSERT(relevant_cts.size() >= m_relevant_cts[id].size());
    node_cts.resize(relevant_cts.size(), false);
    node_cts |= relevant_cts;
}

// A node past the table's end, or a transfer past the end of its mask, counts as not relevant.
// Unlike is_relevant_ct_mask, this query changes nothing.
bool RTM_CONSTRAINT_GRAPH::is_relevant_ct(uint32_t node, unsigned int ct) const
{
    if (node >= m_relevant_cts.size()) {
        RTM_ASSERT(node < num_rdg_nodes());
        return false;
    }
    const KTL_BOOL_VECTOR& cts = m_relevant_cts[node];
    return ct < cts.size() && cts[ct];
}

// Not a pure query: it can grow the table and widens the node's stored mask to the length of cts
// before the overlap test. The added bits are zero, so the set of relevant transfers stays the
// same.
bool RTM_CONSTRAINT_GRAPH::is_relevant_ct_mask(uint32_t id, const KTL_BOOL_VECTOR& cts)
{
    KTL_BOOL_VECTOR& node_cts = relevant_cts_entry(id);
    RTM_ASSERT(cts.size() >= m_relevant_cts[id].size());
    node_cts.resize(cts.size(), false);
    return node_cts.has_overlap_with(cts);
}

const KTL_BOOL_VECTOR& RTM_CONSTRAINT_GRAPH::get_relevant_cts(uint32_t node) const
{
    static const KTL_BOOL_VECTOR s_none;
    if (node >= m_relevant_cts.size()) {
        RTM_ASSERT(node < num_rdg_nodes());
        return s_none;
    }
    return m_relevant_cts[node];
}

void RTM_CONSTRAINT_GRAPH::dump_relevant_cts() const
{
    for (size_t id = 0; id < m_relevant_cts.size(); ++id)
        RTM_DBG::msg("  relevant_cts[%lu] = %s", static_cast<unsigned long>(id),
                     m_relevant_cts[id].to_string().c_str());
}

void RTM_CONSTRAINT_GRAPH::map_ct_to_super_ct(const RTM_DOMAIN_MGR& domain_mgr, bool do_map)
{
    // The switch to SCT indexes happens once per graph, since a second mapping would treat SCT
    // indexes as clock transfer indexes. With do_map false the edges are left as they are and just
    // the flag is set.
    RTM_ASSERT(!m_using_super_cts);
    note_edit();
    if (do_map) {
        const uint32_t num_edges = get_num_edges();
        for (uint32_t id = 0; id < num_edges; ++id) {
            RBF_EDGE* edge = get_edge_ptr(id);
            if (edge != nullptr) edge->map_ct_to_super_ct(domain_mgr);
        }
    }
    m_using_super_cts = true;
}

// ---------------------------------------------------------------------------
// Node-to-SCT maps
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::finalize_rdg_node_super_ct_maps(const RTM_DOMAIN_MGR& domain_mgr)
{
    const unsigned int num_super_cts = domain_mgr.get_num_superct();
    // Node entries keep 0xFFFE and 0xFFFF as markers.
    RTM_ASSERT(num_super_cts <= static_cast<unsigned int>(SHRT_MAX) + 1);
    // The assertion above limits the count to 32768, so the largest index is 32767 and fits a
    // signed 16-bit entry without turning negative. Readers of the table rely on this: an entry of
    // 0 or more is an SCT index, and a negative one is a marker.
    const uint32_t host = sct_host_node_id();
    const uint32_t num_nodes = num_rdg_nodes();

    note_edit();
    m_num_super_cts = num_super_cts;
    // Everything is rebuilt from scratch. Nodes that the loop below skips, those without a
    // relevant clock transfer, keep the invalid marker and appear in no SCT list.
    m_rdg_node_to_super_ct.assign(num_nodes, static_cast<int16_t>(SUPER_CT_INVALID));
    m_rdg_node_to_multi_super_ct.clear();
    m_rdg_node_to_super_ct_local_index.assign(num_nodes, std::pair<int, int>(SUPER_CT_INVALID, -1));
    m_rdg_node_to_multi_super_ct_local_index.clear();
    m_super_ct_to_rdg_nodes.assign(num_super_cts, std::vector<uint32_t>());

    KTL_BOOL_VECTOR scts;
    // The local index is the node's position in the SCT's list, so it must be taken from the list
    // size before the push. With host 0, two SCTs and node 1 in SCT 1 alone, the host gets index 0
    // in both lists and node 1 gets index 1 in SCT 1.
    const auto join_single = [&](uint32_t n, unsigned int s) {
        std::vector<uint32_t>& list = m_super_ct_to_rdg_nodes[s];
        m_rdg_node_to_super_ct[n] = static_cast<int16_t>(s);
        m_rdg_node_to_super_ct_local_index[n] = {static_cast<int>(s), static_cast<int>(list.size())};
        list.push_back(n);
    };
    // Joins every SCT whose bit is set in scts, in increasing order.
    const auto join_multi = [&](uint32_t n) {
        m_rdg_node_to_super_ct[n] = static_cast<int16_t>(SUPER_CT_MULTI);
        m_rdg_node_to_super_ct_local_index[n] = {SUPER_CT_MULTI, -1};
        KTL_BOOL_VECTOR& multi = m_rdg_node_to_multi_super_ct[n];
        multi.resize(num_super_cts, false);
        std::vector<std::pair<int, int>>& local = m_rdg_node_to_multi_super_ct_local_index[n];
        // The increasing order leaves the pairs sorted by SCT, which the binary search in
        // get_per_sct_local_index_from_rdg_node_id depends on.
        for (KTL_BOOL_VECTOR::set_bit_iterator it(scts, false), end(scts, true); it != end; ++it) {
            std::vector<uint32_t>& list = m_super_ct_to_rdg_nodes[*it];
            local.emplace_back(static_cast<int>(*it), static_cast<int>(list.size()));
            multi.set(*it);
            list.push_back(n);
        }
    };

    for (uint32_t n = 0; n < num_nodes; ++n) {
        // The host joins all SCTs whatever its relevant transfers are. With a single SCT it gets a
        // plain entry, so the multi marker is kept for nodes with two or more.
        if (n == host) {
            if (num_super_cts == 1) {
                join_single(n, 0);
            } else if (num_super_cts > 1) {
                scts.resize(0, false);
                scts.resize(num_super_cts, true);
                join_multi(n);
            }
            continue;
        }
        if (n >= m_relevant_cts.size() || !m_relevant_cts[n].any()) continue;
        const KTL_BOOL_VECTOR& cts = m_relevant_cts[n];
        // Shrinking to zero first drops the bits of the previous node; a resize alone fills just
        // the newly added bits.
        scts.resize(0, false);
        scts.resize(num_super_cts, false);
        unsigned int num_sct_in_cts = 0;
        unsigned int only_sct = 0;
        for (KTL_BOOL_VECTOR::set_bit_iterator it(cts, false), end(cts, true); it != end; ++it) {
            const unsigned int s = domain_mgr.find_super_ct_index(*it);
            RTM_ASSERT(s < num_super_cts);
            // Several clock transfers can map to the same SCT, so each SCT is counted once. If
            // transfers 2 and 5 both map to SCT 1, the count is 1 and the node joins SCT 1 as a
            // single member.
            if (!scts[s]) {
                scts.set(s);
                only_sct = s;
                ++num_sct_in_cts;
            }
        }
        RTM_ASSERT(num_sct_in_cts >= 1);
        if (num_sct_in_cts == 1)
            join_single(n, only_sct);
        else
            join_multi(n);
    }

    // Largest SCT first; equal sizes keep their id order.
    m_super_ct_order.resize(num_super_cts);
    // The order holds SCT indexes, not sizes: list sizes 3, 8 and 3 give the order 1, 0, 2.
    std::iota(m_super_ct_order.begin(), m_super_ct_order.end(), 0u);
    std::stable_sort(m_super_ct_order.begin(), m_super_ct_order.end(), [this](unsigned int a, unsigned int b) {
        return m_super_ct_to_rdg_nodes[a].size() > m_super_ct_to_rdg_nodes[b].size();
    });

    RTM_DBG::msg("Super-ct set size:");
    for (unsigned int s = 0; s < num_super_cts; ++s)
        RTM_DBG::msg("%u: %lu", s, static_cast<unsigned long>(m_super_ct_to_rdg_nodes[s].size()));

    m_partitioned_super_cts.resize(num_super_cts, false);
    m_dirty_super_cts.resize(num_super_cts, false);
    // With new maps no earlier result can be relied on, so all SCTs start out dirty.
    m_dirty_super_cts.set();
}

// Nodes are in increasing id order, because finalize_rdg_node_super_ct_maps visits them that way.
// A node's position here is its local index in this SCT, so reordering the list would break the
// local index maps.
const std::vector<uint32_t>& RTM_CONSTRAINT_GRAPH::get_rdg_nodes_for_super_ct(unsigned int super_ct) const
{
    RTM_ASSERT(super_ct < m_super_ct_to_rdg_nodes.size());
    return m_super_ct_to_rdg_nodes[super_ct];
}

int RTM_CONSTRAINT_GRAPH::get_per_sct_local_index_from_rdg_node_id(int sct, size_t rdg_node_id) const
{
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_super_ct_local_index.size());
    const std::pair<int, int>& sct_local_index_pair = m_rdg_node_to_super_ct_local_index[rdg_node_id];
    // The test for 0 or more keeps a marker passed as sct from matching a marker in the table. A
    // node that is not in the SCT trips one of the assertions below; there is no "not found"
    // result.
    if (sct_local_index_pair.first >= 0 && sct_local_index_pair.first == sct) return sct_local_index_pair.second;
    RTM_ASSERT(sct_local_index_pair.first == SUPER_CT_MULTI);
    const auto it = m_rdg_node_to_multi_super_ct_local_index.find(static_cast<uint32_t>(rdg_node_id));
    RTM_ASSERT(it != m_rdg_node_to_multi_super_ct_local_index.end());
    const std::vector<std::pair<int, int>>& sct_map = (*it).second;
    auto sct_map_it = std::lower_bound(sct_map.begin(), sct_map.end(), sct,
                                       [](const std::pair<int, int>& e, int key) { return e.first < key; });
    // lower_bound stops at the first SCT that is not smaller, which may be a larger one. For pairs
    // with SCTs 1 and 4, asking for 3 lands on 4, which must count as missing.
    if (sct_map_it != sct_map.end() && sct_map_it->first != sct) sct_map_it = sct_map.end();
    RTM_ASSERT(sct_map_it != sct_map.end());
    return sct_map_it->second;
}

std::pair<int, int> RTM_CONSTRAINT_GRAPH::get_super_ct_local_index_pair(uint32_t rdg_node_id) const
{
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_super_ct_local_index.size());
    return m_rdg_node_to_super_ct_local_index[rdg_node_id];
}

// Returns the raw entry, so callers have to handle the invalid and multi markers as well as real
// indexes.
int RTM_CONSTRAINT_GRAPH::get_rdg_node_super_ct(uint32_t rdg_node_id) const
{
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_super_ct.size());
    return m_rdg_node_to_super_ct[rdg_node_id];
}

const KTL_BOOL_VECTOR* RTM_CONSTRAINT_GRAPH::get_multi_super_cts(uint32_t node) const
{
    const auto it = m_rdg_node_to_multi_super_ct.find(node);
    return it == m_rdg_node_to_multi_super_ct.end() ? nullptr : &(*it).second;
}

// ---------------------------------------------------------------------------
// Membership
// ---------------------------------------------------------------------------

bool RTM_CONSTRAINT_GRAPH::rdg_node_part_of_super_ct(uint32_t rdg_node_id, int sct) const
{
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_super_ct.size());
    const int entry = m_rdg_node_to_super_ct[rdg_node_id];
    // Single members are settled first, without a map lookup. The host is accepted for whatever
    // sct is passed, even a negative one, while other nodes need a matching entry or a set bit in
    // their multi mask.
    if (entry >= 0 && entry == sct) return true;
    if (rdg_node_id == sct_host_node_id()) return true;
    if (entry != SUPER_CT_MULTI || sct < 0) return false;
    const KTL_BOOL_VECTOR* multi = get_multi_super_cts(rdg_node_id);
    return multi != nullptr && static_cast<unsigned int>(sct) < multi->size() && (*multi)[sct];
}

short RTM_CONSTRAINT_GRAPH::rdg_node_single_super_ct(uint32_t rdg_node_id) const
{
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_super_ct.size());
    const int entry = m_rdg_node_to_super_ct[rdg_node_id];
    // Both markers collapse to -1, so the result does not tell a node with several SCTs from one
    // with none.
    return static_cast<short>(entry >= 0 ? entry : -1);
}

std::shared_ptr<const RTM_CONSTRAINT_GRAPH::HOST_SCT_EDGES> RTM_CONSTRAINT_GRAPH::host_src_edges_by_super_ct() const
{
    // The lock covers both the check and the rebuild, so concurrent callers cannot build the lists
    // twice for the same edit count or see a half-stored result.
    std::lock_guard<std::mutex> lock(m_host_sct_edges_mutex);
    // The lists are reused as long as the edit count has not moved, so a change that affects them
    // has to go through note_edit.
    if (m_host_sct_edges != nullptr && m_host_sct_edges_edit == m_edit_count) return m_host_sct_edges;
    // A rebuild fills a new object instead of changing the old one. A caller that still holds the
    // earlier pointer keeps a complete, unchanged set of lists.
    auto lists = std::make_shared<HOST_SCT_EDGES>(m_num_super_cts);
    const uint32_t host = sct_host_node_id();
    for (NODE_ITERATOR it = begin_src_edges(host), end = end_src_edges(host); it != end; ++it) {
        RBF_EDGE* edge = *it;
        const uint32_t dst = edge->get_dst_node_id();
        RTM_ASSERT(dst < m_rdg_node_to_super_ct.size());
        const int entry = m_rdg_node_to_super_ct[dst];
        // An edge from the host to itself belongs to all SCTs. Edges to a node with the invalid
        // marker go into no list.
        if (dst == host) {
            for (std::vector<RBF_EDGE*>& list : *lists) list.push_back(edge);
        } else if (entry >= 0) {
            RTM_ASSERT(static_cast<unsigned int>(entry) < m_num_super_cts);
            (*lists)[static_cast<size_t>(entry)].push_back(edge);
        } else if (entry == SUPER_CT_MULTI) {
            const KTL_BOOL_VECTOR* multi = get_multi_super_cts(dst);
            if (multi == nullptr) continue;
            for (KTL_BOOL_VECTOR::set_bit_iterator it(*multi, false), end(*multi, true);
                 it != end && *it < m_num_super_cts; ++it)
                (*lists)[*it].push_back(edge);
        }
    }
    m_host_sct_edges = std::move(lists);
    m_host_sct_edges_edit = m_edit_count;
    return m_host_sct_edges;
}

// Both ends must be members. As the host always is, an edge to or from the host is decided by its
// other end.
bool RTM_CONSTRAINT_GRAPH::constraint_edge_part_of_super_ct(const RBF_EDGE& edge, int sct) const
{
    return rdg_node_part_of_super_ct(edge.get_src_node_id(), sct) &&
           rdg_node_part_of_super_ct(edge.get_dst_node_id(), sct);
}

bool RTM_CONSTRAINT_GRAPH::rdg_edge_part_of_super_ct(const RDG_EDGE& edge, int sct) const
{
    return rdg_node_part_of_super_ct(edge.get_src_node_id(), sct) &&
           rdg_node_part_of_super_ct(edge.get_dst_node_id(), sct);
}

// The result is always as wide as the number of SCTs, so callers can index it without a size
// check. An invalid node id or a node without an SCT gives all zeros.
KTL_BOOL_VECTOR RTM_CONSTRAINT_GRAPH::get_super_cts_for_rdg_node(uint32_t rdg_node_id) const
{
    KTL_BOOL_VECTOR result;
    result.resize(m_num_super_cts, false);
    if (rdg_node_id == RDG_INVALID_NODE_ID) return result;
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_super_ct.size());
    const int entry = m_rdg_node_to_super_ct[rdg_node_id];
    if (entry >= 0) {
        RTM_ASSERT(static_cast<unsigned int>(entry) < m_num_super_cts);
        result.set(static_cast<unsigned int>(entry));
    } else if (entry == SUPER_CT_MULTI) {
        const KTL_BOOL_VECTOR* multi = get_multi_super_cts(rdg_node_id);
        if (multi != nullptr) {
            result = *multi;
            result.resize(m_num_super_cts, false);
        }
    }
    return result;
}

// Avoids the copy that the other overload makes. multi is set just when the multi marker is
// returned and points into the node map, so it must not be kept across a rebuild of the maps.
int RTM_CONSTRAINT_GRAPH::get_super_cts_for_rdg_node(uint32_t rdg_node_id, const KTL_BOOL_VECTOR*& multi)
{
    multi = nullptr;
    if (rdg_node_id == RDG_INVALID_NODE_ID) return -1;
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_super_ct.size());
    const int entry = m_rdg_node_to_super_ct[rdg_node_id];
    if (entry == SUPER_CT_MULTI) multi = &m_rdg_node_to_multi_super_ct[rdg_node_id];
    return entry;
}

// ---------------------------------------------------------------------------
// Dirty SCTs
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::mark_scts_of_edge_dirty(const RBF_EDGE* edge)
{
    // Before the SCT maps are built there is nothing to mark, and finalize_rdg_node_super_ct_maps
    // later marks all SCTs dirty anyway.
    if (m_num_super_cts == 0 || edge == nullptr) return;
    // The SCTs of both ends are marked, even those the two ends do not share. With more than one
    // SCT an edge touching the host therefore marks all of them.
    const uint32_t ends[2] = {edge->get_src_node_id(), edge->get_dst_node_id()};
    for (const uint32_t rdg_node_id : ends) {
        if (rdg_node_id == RDG_INVALID_NODE_ID) continue;
        RTM_ASSERT(rdg_node_id < m_rdg_node_to_super_ct.size());
        const int sct = m_rdg_node_to_super_ct[rdg_node_id];
        if (sct >= 0) {
            RTM_ASSERT(static_cast<unsigned int>(sct) < m_dirty_super_cts.size());
            m_dirty_super_cts.set(static_cast<unsigned int>(sct));
        } else if (sct == SUPER_CT_MULTI) {
            const KTL_BOOL_VECTOR* super_ct_vec = get_multi_super_cts(rdg_node_id);
            RTM_ASSERT(super_ct_vec != nullptr);
            for (KTL_BOOL_VECTOR::set_bit_iterator it(*super_ct_vec, false), end(*super_ct_vec, true); it != end;
                 ++it) {
                RTM_ASSERT(*it < m_dirty_super_cts.size());
                m_dirty_super_cts.set(*it);
            }
        } else {
            RTM_ASSERT(sct == SUPER_CT_INVALID);
        }
    }
}

// ---------------------------------------------------------------------------
// Skip-edge cache
// ---------------------------------------------------------------------------

uint16_t RTM_CONSTRAINT_GRAPH::skip_edge_cache_entry_of(uint32_t id, uint32_t host) const
{
    const RBF_EDGE* edge = get_edge_ptr(id);
    // Free and disabled records belong to no solve.
    if (edge == nullptr || edge->is_disabled()) return SKIP_EDGE_NO_SCT;
    const uint32_t src = edge->get_src_node_id();
    const uint32_t dst = edge->get_dst_node_id();
    if (!edge->is_all_clock_transfers()) {
        // An edge tied to one SCT is cached under it only if both ends belong to that SCT;
        // otherwise it gets the same marker as a free record.
        const int f = edge->get_super_ct();
        return rdg_node_part_of_super_ct(src, f) && rdg_node_part_of_super_ct(dst, f) ? static_cast<uint16_t>(f)
                                                                                      : SKIP_EDGE_NO_SCT;
    }
    const int s = get_rdg_node_super_ct(src);
    const int d = get_rdg_node_super_ct(dst);
    // From here the edge applies to all clock transfers, so its ends decide. Two ends with the
    // same single SCT give that SCT.
    if (s >= 0 && d >= 0 && s == d) return static_cast<uint16_t>(s);
    // The host is in all SCTs, so the other end alone settles the case: host to a node in SCT 3
    // gives 3. The host's own entry is usually the multi marker, which is why the test above does
    // not catch this.
    if (src == host && d >= 0) return static_cast<uint16_t>(d);
    if (dst == host && s >= 0) return static_cast<uint16_t>(s);
    return SKIP_EDGE_MULTI_SCT;
}

void RTM_CONSTRAINT_GRAPH::build_skip_edge_cache()
{
    note_edit();
    const uint32_t num_edges = get_num_edges();
    // The vector gets its full size before the tasks start, since they write to it by index and it
    // must not move under them.
    m_skip_edge_cache.assign(num_edges, 0);
    // An empty graph returns before the host lookup, which asserts that a dual graph is attached.
    if (num_edges == 0) return;
    const uint32_t host = sct_host_node_id();
    // Each task writes only the entries of its own ids.
    tbb::parallel_for(
        tbb::blocked_range<uint32_t>(0, num_edges, 1),
        [this, host](const tbb::blocked_range<uint32_t>& r) {
            for (uint32_t id = r.begin(); id != r.end(); ++id)
                m_skip_edge_cache[id] = skip_edge_cache_entry_of(id, host);
        },
        tbb::auto_partitioner());
}

void RTM_CONSTRAINT_GRAPH::release_skip_edge_cache()
{
    note_edit();
    // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
    // Afterwards get_skip_edge_cache_entry asserts for any id until the cache is built again.
    std::vector<uint16_t>().swap(m_skip_edge_cache);
}

uint16_t RTM_CONSTRAINT_GRAPH::get_skip_edge_cache_entry(uint64_t edge_id) const
{
    RTM_ASSERT(edge_id < m_skip_edge_cache.size());
    return m_skip_edge_cache[edge_id];
}

// ---------------------------------------------------------------------------
// Negative cycles
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::find_super_cts_from_negative_cycle(const NEW_NEG_CYCLE& negative_cycle,
                                                              KTL_BOOL_VECTOR& scts) const
{
    // scts is purely an output: old bits are cleared first. Its length can grow to fit the largest
    // SCT found but does not shrink.
    if (!scts.empty()) scts.assign(0, scts.size() - 1, false);
    RTM_ASSERT(negative_cycle.size() > 0);
    // The cycle is stored against the edge direction, so the first edge ends where the last one
    // starts. The edges 7->3, 5->7, 3->5 form such a cycle, closed at node 3.
    RTM_ASSERT(get_edge(negative_cycle[0]).get_dst_node_id() == get_edge(negative_cycle.back()).get_src_node_id());
    for (const unsigned long id : negative_cycle) {
        const RBF_EDGE& edge = get_edge(id);
        // An edge that applies to all clock transfers names no particular SCT and adds nothing to
        // the result.
        if (edge.is_all_clock_transfers()) continue;
        const unsigned int sct = edge.get_super_ct();
        if (sct >= scts.size()) scts.resize(sct + 1, false);
        scts.set(sct);
    }
}

// Picks the setup edge with the largest slack per unit of relationship, that is, the least
// negative one when all are negative. The slack vector argument is not read; slacks come from the
// edges themselves.
RTM_SLACK RTM_CONSTRAINT_GRAPH::get_max_slack_of_negative_cycle(const NEW_NEG_CYCLE& cycle, const RTM_SLACK_VEC&,
                                                                const std::vector<short>* weights, int* ct) const
{
    const RBF_EDGE* best = nullptr;
    for (const unsigned long id : cycle) {
        const RBF_EDGE& edge = get_edge(id);
        if (!edge.is_setup() || edge.is_all_clock_transfers()) continue;
        // The first edge wins ties.
        if (best == nullptr || l_ratio_greater(edge, *best)) best = &edge;
    }
    // A cycle may consist entirely of edges without a setup slack of their own. It is then dumped,
    // the illegal marker is returned and *ct is left untouched, so callers must test the result
    // before using ct.
    if (best == nullptr) {
        dump_negative_cycle(cycle, weights);
        RTM_DBG::msg("negative cycle doesn't have any timing edges");
        return RTM_SLACK::ILLEGAL_SLACK;
    }
    if (ct != nullptr) *ct = best->get_signed_super_ct();
    return best->get_slack();
}

// ---------------------------------------------------------------------------
// Developer checks
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::sanity_check_constraints_against_super_ct_for_rdg_node() const
{
    const uint32_t num_edges = get_num_edges();
    for (uint32_t id = 0; id < num_edges; ++id) {
        const RBF_EDGE* edge = get_edge_ptr(id);
        if (edge == nullptr || edge->is_disabled() || edge->is_all_clock_transfers()) continue;
        const int edge_super_ct = edge->get_super_ct();
        // Both ends of an enabled edge that is tied to one SCT must belong to that SCT. Edges for
        // all clock transfers are exempt because they name no SCT to check against.
        RTM_ASSERT(rdg_node_part_of_super_ct(edge->get_dst_node_id(), edge_super_ct));
        RTM_ASSERT(rdg_node_part_of_super_ct(edge->get_src_node_id(), edge_super_ct));
    }
}

// Compares each node that belongs to sct alone with its neighbours over incoming and outgoing
// edges. A mismatch is only logged, so the run goes on and all mismatches are shown.
void RTM_CONSTRAINT_GRAPH::sanity_check_solution_against_super_ct_for_rdg_nodes(
    int sct, const RTM_RETIMING_SOLUTION& solution) const
{
    const uint32_t num_nodes = static_cast<uint32_t>(m_rdg_node_to_super_ct.size());
    for (uint32_t node = 0; node < num_nodes; ++node) {
        // Nodes with the multi marker, normally including the host, are not checked themselves,
        // but as neighbours they count as outside the SCT.
        if (m_rdg_node_to_super_ct[node] != sct) continue;
        const int r = solution.get_r(node);
        // A neighbour outside the SCT must have the node's r.
        const auto check = [&](uint32_t other, const char* end_name) {
            if (get_rdg_node_super_ct(other) != sct && solution.get_r(other) != r)
                RTM_DBG::msg("bad val: %d (%s of %lu) = %d != %d", static_cast<int>(other), end_name,
                             static_cast<unsigned long>(node), solution.get_r(other), r);
        };
        for (NODE_ITERATOR it = begin_dst_edges(node), end = end_dst_edges(node); it != end; ++it)
            check((*it)->get_src_node_id(), "src");
        for (NODE_ITERATOR it = begin_src_edges(node), end = end_src_edges(node); it != end; ++it)
            check((*it)->get_dst_node_id(), "dst");
    }
}

// ---------------------------------------------------------------------------
// Retiming regions
// ---------------------------------------------------------------------------

unsigned int RTM_CONSTRAINT_GRAPH::get_min_partition_size(size_t num_nodes, unsigned int num_threads)
{
    const int option = RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MIN_PARTITION_SIZE.m_value;
    const unsigned int min_size = option < 0 ? 0u : static_cast<unsigned int>(option);
    const unsigned int quotient = static_cast<unsigned int>(num_threads == 0 ? num_nodes : num_nodes / num_threads);
    return std::max(min_size, quotient);
}

unsigned int RTM_CONSTRAINT_GRAPH::get_min_partition_size() const
{
    RTM_ASSERT(m_dual_graph != nullptr);
    const int threads = PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX);
    return get_min_partition_size(m_dual_graph->get_num_nodes(), static_cast<unsigned int>(threads));
}

// Tells whether the edge may join its two ends into one region. Don't-touch edges may not, nor may
// edges at the host, which would otherwise pull unrelated regions together through that one node.
bool RTM_CONSTRAINT_GRAPH::merge_src_dst(const RDG_EDGE& edge) const
{
    if (m_dont_touch_mgr != nullptr && m_dont_touch_mgr->is_dont_touch(edge.get_drix_slot_id())) {
        if (l_partition_verbose())
            RTM_DBG::msg("    Skipping-1 %d --> %d", static_cast<int>(edge.get_src_node_id()),
                         static_cast<int>(edge.get_dst_node_id()));
        return false;
    }
    // Node 0 is the host node, created first by every builder.
    if (edge.get_src_node_id() == 0 || edge.get_dst_node_id() == 0) {
        if (l_partition_verbose())
            RTM_DBG::msg("    Skipping-2 %d --> %d", static_cast<int>(edge.get_src_node_id()),
                         static_cast<int>(edge.get_dst_node_id()));
        return false;
    }
    return true;
}

bool RTM_CONSTRAINT_GRAPH::merge_src_dst(const RBF_EDGE& edge) const
{
    if (m_dual_graph == nullptr || m_dont_touch_mgr == nullptr) return true;
    // An id beyond the dual graph's edges counts as not don't-touch, so it cannot block a merge.
    const auto dont_touch_edge = [this](uint32_t id) -> const RDG_EDGE* {
        if (id >= m_dual_graph->get_num_edges()) return nullptr;
        const RDG_EDGE& rdg_edge = m_dual_graph->get_edge(id);
        return m_dont_touch_mgr->is_dont_touch(rdg_edge.get_drix_slot_id()) ? &rdg_edge : nullptr;
    };
    const RDG_EDGE* first = dont_touch_edge(edge.get_edge1());
    // The merge is refused only if both dual-graph edges behind the constraint are don't-touch;
    // one of them alone still lets the ends join.
    if (first == nullptr || dont_touch_edge(edge.get_edge2()) == nullptr) return true;
    if (l_partition_verbose())
        RTM_DBG::msg("    Skipping-1 rbf %d --> %d", static_cast<int>(first->get_src_node_id()),
                     static_cast<int>(first->get_dst_node_id()));
    return false;
}

// Null means that no sets were stored for this SCT. Sets being present does not mean the SCT is
// split: they are stored before the size check, so the partitioned bit has to be asked as well.
const DISJOINT_SETS* RTM_CONSTRAINT_GRAPH::get_disjoint_sets(unsigned int sct) const
{
    const auto it = m_sct_to_disjoint_sets.find(sct);
    return it == m_sct_to_disjoint_sets.end() ? nullptr : it->second.get();
}

void RTM_CONSTRAINT_GRAPH::identify_disjoint_retiming_regions(RTM_KSF*)
{
    GEN_SCOPED_PROFILE_BIN bin("identify_disjoint_retiming_regions", "RTM");
    RTM_DBG::msg("Identifying disjoint retiming regions");
    RTM_ASSERT(m_dual_graph != nullptr);
    const RTM_DUAL_GRAPH& dual_graph = *m_dual_graph;
    const unsigned int min_size = get_min_partition_size();
    const bool verbose = l_partition_verbose();
    const float threshold =
        RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT_MAX_PARTITION_SIZE_THRESHOLD.m_value;
    if (m_partitioned_super_cts.size() < m_num_super_cts) m_partitioned_super_cts.resize(m_num_super_cts, false);

    for (unsigned int s = 0; s < m_num_super_cts; ++s) {
        // Only this pass decides; an earlier decision does not carry over.
        m_partitioned_super_cts.set(s, false);
        const std::vector<uint32_t>& nodes = get_rdg_nodes_for_super_ct(s);
        // An SCT smaller than one minimum partition is not worth splitting; it stays unpartitioned
        // and no new sets are built for it.
        if (nodes.size() < min_size) {
            if (verbose) RTM_DBG::msg("Node count (%lu) too small", static_cast<unsigned long>(nodes.size()));
            continue;
        }
        // Region keys root * 1000 + s must stay distinct and below the markers.
        const uint32_t max_node = nodes.empty() ? 0 : *std::max_element(nodes.begin(), nodes.end());
        if (s >= PID_ALL_SCTS || max_node > PID_MAX_ROOT) {
            RTM_DBG::msg("Super clock transfer %u is not split: its region keys would overflow", s);
            continue;
        }

        auto sets = std::make_shared<DISJOINT_SETS>(nodes);
        m_sct_to_disjoint_sets[s] = sets;
        // Set sizes by root (a root missing here holds one node).
        std::unordered_map<uint32_t, uint32_t> set_size;
        const auto size_of = [&set_size](uint32_t root) {
            const auto it = set_size.find(root);
            return it == set_size.end() ? 1u : it->second;
        };
        uint32_t largest = nodes.empty() ? 0 : 1;
        for (const uint32_t node : nodes) {
            const RDG_NODE& rdg_node = dual_graph.get_node(node);
            // Outgoing edges are enough: an edge inside the SCT has its source in the node list
            // too, so it is met there once.
            for (uint32_t off = rdg_node.out_begin(); off < rdg_node.out_end(); ++off) {
                const RDG_EDGE& edge = dual_graph.get_edge(dual_graph.get_combined_edge_from_offset(off));
                if (!rdg_edge_part_of_super_ct(edge, static_cast<int>(s)) || !merge_src_dst(edge)) continue;
                const uint32_t src = edge.get_src_node_id();
                const uint32_t dst = edge.get_dst_node_id();
                if (verbose) RTM_DBG::msg("    Merging %d -- %d", static_cast<int>(src), static_cast<int>(dst));
                const uint32_t root_a = sets->find(src);
                const uint32_t root_b = sets->find(dst);
                // Ends that already share a set must be skipped, or the set's size would be added
                // to itself.
                if (root_a == root_b) continue;
                // Sizes are stored by root, so they are summed under the two old roots before the
                // union picks the surviving one. The entry of the losing root goes stale but is
                // not read again, as find no longer returns it.
                const uint32_t merged = size_of(root_a) + size_of(root_b);
                const uint32_t root = sets->make_union(src, dst);
                set_size[root] = merged;
                largest = std::max(largest, merged);
            }
        }

        // The product is cut to a whole number: 10 nodes at a threshold of 0.75 give 7, so a
        // largest region of 7 is accepted and one of 8 is not. One dominant region would leave
        // little to run in parallel.
        const unsigned int limit = static_cast<unsigned int>(static_cast<float>(nodes.size()) * threshold);
        if (largest > limit) {
            if (verbose) RTM_DBG::msg("Partition of size %u too large", largest);
            continue;
        }
        m_partitioned_super_cts.set(s);
        if (cfg_is_on("rtm_rdg_detail_dump", false)) {
            sets->dump();
            sets->dump_hist();
        }
    }

    RTM_DBG::msg("Done identifying disjoint retiming regions()");
    RTM_DBG::msg("Partition summary");
    for (unsigned int s = 0; s < m_num_super_cts; ++s)
        RTM_DBG::msg("  %d: %s", static_cast<int>(s), m_partitioned_super_cts[s] ? "Y" : "N");
}

void RTM_CONSTRAINT_GRAPH::identify_disjoint_retiming_regions_with_constraints(unsigned int sct)
{
    GEN_SCOPED_PROFILE_BIN bin("identify_disjoint_retiming_regions_with_constraints", "RTM");
    RTM_DBG::msg("identify_disjoint_retiming_regions_with_constraints for sct %d", static_cast<int>(sct));
    std::shared_ptr<DISJOINT_SETS>& entry = m_sct_to_disjoint_sets[sct];
    if (entry == nullptr) entry = std::make_shared<DISJOINT_SETS>(0u);
    // The dynamic hold joins work on a copy, so the stored sets keep the result of the dual-graph
    // pass and a later call starts from there again.
    DISJOINT_SETS sets(*entry);

    // Only d_hold edges join regions, and never through node 0 (the host).
    const auto join = [&sets](const RBF_EDGE& edge) {
        if (edge.get_int_type() != RBF_EDGE::DYNAMIC_HOLD) return;
        const uint32_t src = edge.get_src_node_id();
        const uint32_t dst = edge.get_dst_node_id();
        // Joining through the host would link regions that have nothing else in common.
        if (src == 0 || dst == 0) return;
        // Either end may be absent from the sets, notably when the entry was just created empty,
        // so it is entered before the union.
        for (const uint32_t id : {src, dst})
            if (!sets.contains(id)) sets.reset(std::vector<unsigned>{id});
        sets.make_union(src, dst);
    };
    if (sct == ALL_SUPER_CTS) {
        // The pass over all SCTs walks the edge ids directly and therefore filters free and
        // disabled edges itself.
        const uint32_t num_edges = get_num_edges();
        for (uint32_t id = 0; id < num_edges; ++id) {
            const RBF_EDGE* edge = get_edge_ptr(id);
            if (edge != nullptr && !edge->is_disabled()) join(*edge);
        }
    } else {
        const std::vector<uint32_t>& nodes = get_rdg_nodes_for_super_ct(sct);
        const int i = static_cast<int>(sct);
        for (SUPER_CT_CONSTRAINT_EDGE_ITERATOR it(i, nodes, false, *this), end(i, nodes, true, *this); it != end; ++it)
            join(**it);
    }

    if (cfg_is_on("rtm_rdg_detail_dump", false)) sets.dump_hist();
    RTM_DBG::msg("Done identifying disjoint retiming regions with constraints for sct %d", static_cast<int>(sct));
    initialize_component_maps(sct, sets);
}

// Turns the sets into region keys per node and node lists per region. The maps only gain entries
// here, so reset_connected_component_maps has to run before an SCT is mapped afresh; otherwise
// members would be listed twice.
void RTM_CONSTRAINT_GRAPH::initialize_component_maps(unsigned int sct, const DISJOINT_SETS& sets)
{
    GEN_SCOPED_PROFILE_BIN bin("initialize_component_maps", "RTM");
    RTM_DBG::msg("Initializing component maps for sct %d", static_cast<int>(sct));
    // Keys of the all-nodes pass use PID_ALL_SCTS as their sct part.
    RTM_ASSERT(sct < PID_ALL_SCTS || sct == ALL_SUPER_CTS);
    const uint32_t pid_sct = sct == ALL_SUPER_CTS ? PID_ALL_SCTS : sct;

    std::vector<uint32_t> all_nodes;
    const std::vector<uint32_t>* nodes = nullptr;
    if (sct == ALL_SUPER_CTS) {
        all_nodes.resize(num_rdg_nodes());
        std::iota(all_nodes.begin(), all_nodes.end(), 0u);
        nodes = &all_nodes;
    } else {
        nodes = &get_rdg_nodes_for_super_ct(sct);
    }
    // The table is shared by all SCTs, so it is only enlarged here and keys written for other SCTs
    // stay in place.
    if (m_rdg_node_to_cc.size() < num_rdg_nodes()) m_rdg_node_to_cc.resize(num_rdg_nodes(), CC_NONE);

    // Set sizes over the listed nodes; ids the sets do not hold are
    // singletons.
    std::unordered_map<uint32_t, uint32_t> set_size;
    for (const uint32_t v : *nodes)
        if (sets.contains(v)) ++set_size[sets.find(v)];

    for (const uint32_t v : *nodes) {
        if (!sets.contains(v)) continue;
        const uint32_t root = sets.find(v);
        // Single nodes form no region. They keep whatever entry they had, CC_NONE if no other SCT
        // put them in a region, and are not packed into any partition of this SCT.
        if (set_size[root] < 2) continue;
        RTM_ASSERT(root <= PID_MAX_ROOT);
        const uint32_t pid = root * PID_SCT_FACTOR + pid_sct;
        RTM_ASSERT(v < m_rdg_node_to_cc.size());
        uint32_t& cc = m_rdg_node_to_cc[v];
        // An entry goes from none to one key to the multi marker. A node in region 5 of SCT 1 and
        // region 9 of SCT 2 first holds 5001; the second pass stores 5001 and 9002 in the side map
        // and CC_MULTI here. The side list stays sorted because edge_part_of_cc searches it by
        // bisection.
        if (cc == CC_NONE) {
            cc = pid;
        } else if (cc == CC_MULTI) {
            l_sorted_insert(m_rdg_node_to_multi_cc[v], pid);
        } else if (cc != pid) {
            m_rdg_node_to_multi_cc[v] = {std::min(cc, pid), std::max(cc, pid)};
            cc = CC_MULTI;
        }
        // The list is created with the root at its front when the first other member turns up. The
        // root is skipped when its own turn comes, so it is not listed twice.
        if (v != root) {
            auto it = m_region_to_rdg_nodes.find(pid);
            if (it == m_region_to_rdg_nodes.end()) {
                m_sct_to_region_roots[sct].push_back(root);
                it = m_region_to_rdg_nodes.emplace(pid, std::vector<uint32_t>{root}).first;
            }
            it->second.push_back(v);
        }
    }
    RTM_DBG::msg("Done initializing component maps for sct %d", static_cast<int>(sct));
}

// Packs the regions of one SCT, smallest first, into partitions of roughly even size. Needs the
// component maps of this SCT; without any region the partition list is simply left empty.
void RTM_CONSTRAINT_GRAPH::balance_retiming_regions(unsigned int sct, RTM_KSF*)
{
    GEN_SCOPED_PROFILE_BIN bin("balance_retiming_regions", "RTM");
    RTM_DBG::msg("Balancing retiming regions for sct %d", static_cast<int>(sct));
    // A repeated packing replaces the partitions of the earlier one.
    std::vector<uint32_t>& partitions = m_sct_to_partitions[sct];
    for (const uint32_t pid : partitions) m_pid_to_rdg_nodes.erase(pid);
    partitions.clear();

    const auto roots_it = m_sct_to_region_roots.find(sct);
    if (roots_it == m_sct_to_region_roots.end() || roots_it->second.empty()) return;
    std::vector<uint32_t>& roots = roots_it->second;
    const uint32_t pid_sct = sct == ALL_SUPER_CTS ? PID_ALL_SCTS : sct;
    const auto key_of = [pid_sct](uint32_t root) { return root * PID_SCT_FACTOR + pid_sct; };
    const auto region_of = [this, &key_of](uint32_t root) -> const std::vector<uint32_t>& {
        const auto it = m_region_to_rdg_nodes.find(key_of(root));
        RTM_ASSERT(it != m_region_to_rdg_nodes.end());
        return it->second;
    };

    // Smallest region first; equal sizes keep their discovery order.
    std::stable_sort(roots.begin(), roots.end(),
                     [&region_of](uint32_t a, uint32_t b) { return region_of(a).size() < region_of(b).size(); });
    // After the sort the last region is the largest. It sets the target size, as no partition plan
    // can do better than its biggest region.
    const size_t limit = region_of(roots.back()).size();
    const size_t min_size = get_min_partition_size();

    bool have_current = false;
    uint32_t current = 0;
    size_t accumulated = 0;
    for (const uint32_t root : roots) {
        const uint32_t key = key_of(root);
        const std::vector<uint32_t>& region = region_of(root);
        // With region sizes 2, 3, 4, 10 and a minimum of 5 the limit is 10: the first three sum to
        // 9 and share a partition, while adding the fourth gives 19 and starts a new one. The
        // minimum takes precedence over the limit: with sizes 3, 3, 3 and a minimum of 8, the
        // second region still joins at 6 although the limit is 3.
        if (have_current) {
            accumulated += region.size();
            if (accumulated <= limit || accumulated < min_size) {
                std::vector<uint32_t>& list = m_pid_to_rdg_nodes[current];
                list.insert(list.end(), region.begin(), region.end());
                m_region_to_partition[key] = current;
                continue;
            }
        }
        // A partition is named by the key of its first region, so a region mapped to its own key
        // marks the start of a partition. The loop below finds the partitions that way.
        have_current = true;
        current = key;
        std::vector<uint32_t>& list = m_pid_to_rdg_nodes[key];
        list.insert(list.end(), region.begin(), region.end());
        m_region_to_partition[key] = key;
        accumulated = list.size();
    }

    const uint32_t host = sct_host_node_id();
    const bool verbose = l_partition_verbose();
    for (const uint32_t root : roots) {
        const uint32_t key = key_of(root);
        if (m_region_to_partition[key] != key) continue;
        std::vector<uint32_t>& list = m_pid_to_rdg_nodes[key];
        // The host is in no region, because no join goes through it, so it is added once to each
        // finished partition. Doing this after the packing keeps it out of the size sums.
        list.push_back(host);
        partitions.push_back(key);
        if (verbose) RTM_DBG::msg("pid: %d size %lu", static_cast<int>(key), static_cast<unsigned long>(list.size()));
    }
    // Smallest partition first. The added host makes each list one longer and so does not affect
    // the order.
    std::stable_sort(partitions.begin(), partitions.end(), [this](uint32_t a, uint32_t b) {
        return m_pid_to_rdg_nodes[a].size() < m_pid_to_rdg_nodes[b].size();
    });
    RTM_DBG::msg("Done balancing disjoint regions for sct %d", static_cast<int>(sct));
}

// Clears regions and partitions of all SCTs together. The disjoint sets and the partitioned bits
// are kept, so the component maps can be rebuilt without repeating the dual-graph pass.
void RTM_CONSTRAINT_GRAPH::reset_connected_component_maps()
{
    m_sct_to_partitions.clear();
    m_region_to_rdg_nodes.clear();
    m_pid_to_rdg_nodes.clear();
    m_region_to_partition.clear();
    m_sct_to_region_roots.clear();
    m_rdg_node_to_multi_cc.clear();
    m_rdg_node_to_cc.assign(num_rdg_nodes(), CC_NONE);
}

// Gives CC_NONE for a region that has not been packed yet, so before balance_retiming_regions has
// run no region matches a real partition key.
uint32_t RTM_CONSTRAINT_GRAPH::get_partition_of_region(uint32_t key) const
{
    const auto it = m_region_to_partition.find(key);
    return it == m_region_to_partition.end() ? CC_NONE : it->second;
}

bool RTM_CONSTRAINT_GRAPH::rdg_node_part_of_cc(uint32_t rdg_node_id, uint32_t pid) const
{
    // The table must already cover the node, even for the host, so the component maps have to be
    // set up or reset before this is asked.
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_cc.size());
    if (rdg_node_id == sct_host_node_id()) return true;
    const uint32_t key = m_rdg_node_to_cc[rdg_node_id];
    if (key == CC_NONE) return false;
    // The node stores region keys, not partition keys, so each key is translated before it is
    // compared with pid.
    if (key != CC_MULTI) return get_partition_of_region(key) == pid;
    RTM_ASSERT(m_rdg_node_to_multi_cc.find(rdg_node_id) != m_rdg_node_to_multi_cc.end());
    for (const uint32_t k : m_rdg_node_to_multi_cc.find(rdg_node_id)->second)
        if (get_partition_of_region(k) == pid) return true;
    return false;
}

bool RTM_CONSTRAINT_GRAPH::edge_part_of_cc(uint32_t src, uint32_t dst, uint32_t pid) const
{
    RTM_ASSERT(src < m_rdg_node_to_cc.size());
    RTM_ASSERT(dst < m_rdg_node_to_cc.size());
    if (!rdg_node_part_of_cc(src, pid) || !rdg_node_part_of_cc(dst, pid)) return false;
    const uint32_t host = sct_host_node_id();
    // The host shares no region key with any node, so the region test below would reject its
    // edges. The other end's membership, checked above, is enough.
    if (src == host || dst == host) return true;
    // Both ends must share a region of this partition.
    const auto keys_of = [this](uint32_t node, uint32_t& single) -> const std::vector<uint32_t>* {
        single = m_rdg_node_to_cc[node];
        return single == CC_MULTI ? &m_rdg_node_to_multi_cc.find(node)->second : nullptr;
    };
    uint32_t a = 0;
    uint32_t b = 0;
    const std::vector<uint32_t>* multi_a = keys_of(src, a);
    const std::vector<uint32_t>* multi_b = keys_of(dst, b);
    // Equal keys suffice here, since both ends are already known to lie in pid. Regions 5001 and
    // 9001 may be packed into one partition, yet an edge between them is refused because the ends
    // share no region.
    if (multi_a == nullptr && multi_b == nullptr) return a == b;
    if (multi_a == nullptr) return l_sorted_contains(*multi_b, a) && get_partition_of_region(a) == pid;
    if (multi_b == nullptr) return l_sorted_contains(*multi_a, b) && get_partition_of_region(b) == pid;
    // A shared region is not enough by itself: the two nodes may share one that belongs to another
    // SCT or partition, so the partition is checked for each common key.
    for (const uint32_t k : *multi_a)
        if (l_sorted_contains(*multi_b, k) && get_partition_of_region(k) == pid) return true;
    return false;
}

// pid must be a partition key. A region that was packed into another region's partition has no
// list under its own key and trips the assertion. After balancing, the host is the last entry.
const std::vector<uint32_t>& RTM_CONSTRAINT_GRAPH::get_rdg_nodes_for_cc(uint32_t pid) const
{
    const auto res = m_pid_to_rdg_nodes.find(pid);
    RTM_ASSERT(res != m_pid_to_rdg_nodes.end());
    return res->second;
}

// Returns the raw entry: CC_NONE, a region key or CC_MULTI. In the last case get_rdg_node_multi_cc
// has the keys.
uint32_t RTM_CONSTRAINT_GRAPH::get_rdg_node_cc(uint32_t rdg_node_id) const
{
    RTM_ASSERT(rdg_node_id < m_rdg_node_to_cc.size());
    return m_rdg_node_to_cc[rdg_node_id];
}

const std::vector<uint32_t>* RTM_CONSTRAINT_GRAPH::get_rdg_node_multi_cc(uint32_t node) const
{
    const auto it = m_rdg_node_to_multi_cc.find(node);
    return it == m_rdg_node_to_multi_cc.end() ? nullptr : &it->second;
}

// Roots are in discovery order until balance_retiming_regions sorts them by region size.
const std::vector<uint32_t>& RTM_CONSTRAINT_GRAPH::get_region_roots(unsigned int sct) const
{
    const auto it = m_sct_to_region_roots.find(sct);
    return it == m_sct_to_region_roots.end() ? l_empty_list() : it->second;
}

// Takes a region key, not a partition key, and lists that region's nodes alone, root first and
// without the host. Unknown keys give an empty list.
const std::vector<uint32_t>& RTM_CONSTRAINT_GRAPH::get_region_nodes(uint32_t key) const
{
    const auto it = m_region_to_rdg_nodes.find(key);
    return it == m_region_to_rdg_nodes.end() ? l_empty_list() : it->second;
}

// Empty until the SCT has been balanced, then ordered from the smallest partition to the largest.
// Balancing the same SCT again refills the same vector, so a reference held across that call sees
// the new keys.
const std::vector<uint32_t>& RTM_CONSTRAINT_GRAPH::get_partitions_for_super_ct(unsigned int sct) const
{
    const auto it = m_sct_to_partitions.find(sct);
    return it == m_sct_to_partitions.end() ? l_empty_list() : it->second;
}
