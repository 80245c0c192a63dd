// The constraint families of RTM_CONSTRAINT_GRAPH: structural edges of the
// dual graph, setup and hold edges, add-pipelining latency edges, power-up
// bounds, don't-touch, block, synchronizer and exception edges, and the
// variable-latency and RAM read/write latency limits.
//
// Convention: an edge u -> v of weight w holds when w + r(u) - r(v) >= 0.
#include <climits>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_constraint_graph_dont_touch.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "rtm/hold/rtm_vlat_info.h"

// Builds and maintains the edges that limit how far registers may move during retiming. Retiming
// leaves a dual-graph edge with count + r(src) - r(dst) registers, and the add methods turn a
// limit on that number, or on one node's r measured against the host node, into a weighted edge.
// Setup, hold and exception edges are queued in batch mode and otherwise inserted at once. The
// update, relax and remove methods find the edges again by type or by saved pointer, rewrite them
// in place and mark them dirty, so the matching add step has to run first. Latency groups,
// power-up keys with their support sets, and the latency limit records carry state from the add
// step to the update step.
RTM_FILE_INIT();

namespace {
using CFG = RTM_CFG;

// Means "no id" in the node and edge fields of a constraint. Code that reads an edge id back must
// compare with it before indexing the dual graph, as update_latency_constraints_wrapper does.
constexpr uint32_t l_none = 0xFFFFFFFFu;
// An edge with this weight stays in the graph but has so much room that it no longer binds. It can
// be tightened again later by writing a small weight back.
constexpr int l_relaxed_weight = RBF_EDGE::RELAX_OFFSET;
// Reason types of the block rule (the host's numbering).
constexpr int l_dt_dual_clock_ram = 19;
// Given to one half of a block pair when the other half has no dual-graph edge.
constexpr int l_dt_terminal = 23;
// The answer of find_dont_care_depth when no register with a required power-up value was met. It
// is the largest int, so it cannot be confused with a real depth, and callers add no bound for it.
constexpr int l_no_care_register = 0x7FFFFFFF;

// Callers pass the list by reference, so the empty one is a function-local static: it is built on
// first use and stays valid after the call returns.
const RTM_CONSTRAINT_GRAPH::ATOM_VECTOR& l_no_atoms()
{
    static const RTM_CONSTRAINT_GRAPH::ATOM_VECTOR s_empty;
    return s_empty;
}

bool l_level2() { return MSG_D::debug_messages_enabled("RTM", 2); }

bool l_power_up_verbose() { return CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE.m_value && l_level2(); }

// The general dump option covers both hold kinds, while the static and dynamic options each cover
// their own kind alone.
bool l_hold_verbose(int hold_type)
{
    return CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value ||
           (hold_type == RBF_EDGE::STATIC_HOLD && CFG::RTM_STATIC_HOLD_VERBOSE.m_value) ||
           (hold_type == RBF_EDGE::DYNAMIC_HOLD && CFG::RTM_DYNAMIC_HOLD_VERBOSE.m_value);
}

bool l_block_verbose()
{
    return CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH_VERBOSE.m_value ||
           CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value;
}

// Ids are unsigned but the messages print them with %d. The cast also makes l_none show up as -1.
int l_i(uint32_t id) { return static_cast<int>(id); }

// The in- or outgoing dual-graph edge ids of a node, in list order.
std::vector<unsigned int> l_node_edges(const RTM_DUAL_GRAPH& dual, const RDG_NODE& node, bool incoming)
{
    std::vector<unsigned int> out;
    // The node stores a range of offsets rather than edge ids, so each offset is translated
    // through the dual graph. An empty range gives an empty vector.
    const unsigned int begin = incoming ? node.in_begin() : node.out_begin();
    const unsigned int end = incoming ? node.in_end() : node.out_end();
    for (unsigned int o = begin; o < end; ++o) out.push_back(dual.get_combined_edge_from_offset(o));
    return out;
}

// The power-up record of an original register; none is an internal error.
RTM_POWER_UP& l_power_up_record(RTM_CONSTRAINT_GRAPH::POWER_UP_MAP* map, int slot_id)
{
    // A missing map is treated like a missing record. The record is returned by reference because
    // relax_power_up_constraints changes its m_dont_care flag in place.
    if (map == nullptr || !map->exists(slot_id))
        MSG_INTERNAL_ERROR::report("Failed to find reg powers_up state for slot!", "RTM", __FILE__, __LINE__);
    return (*map)[slot_id];
}

// The keeper node id and name of a slot, for the verbose lines.
std::pair<int, std::string> l_keeper_text(const RTM_DRIX_SLOT_MGR& mgr, const RTM_DRIX_SLOT& slot)
{
    // A slot without a keeper gives id -1 and an empty name, so the verbose lines can print it
    // without a special case.
    const RNL_NODE_P keeper = slot.get_keeper_site(mgr);
    if (keeper == nullptr) return {-1, std::string()};
    return {keeper.get_id(), keeper.get_string_name(mgr.rnl_netlist())};
}

// Checks the upper end alone; negative weights, such as the -1 of a setup edge, pass.
void l_check_weight(int weight)
{
    if (!(weight <= SHRT_MAX)) MSG_INTERNAL_ERROR::report("weight <= SHRT_MAX", "RTM", __FILE__, __LINE__);
}

void l_check_single_clock_ram_option()
{
    if (!CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS", "RTM", __FILE__, __LINE__);
}

// As with weights, only the upper end is checked, so the -1 that add_exception_constraint passes
// for super_ct would be accepted.
void l_check_super_ct(int super_ct)
{
    if (!(super_ct <= SHRT_MAX)) MSG_INTERNAL_ERROR::report("super_ct <= SHRT_MAX", "RTM", __FILE__, __LINE__);
}

// Calls f on every dual-graph edge between two different nodes, in id order.
template <class F>
void l_for_each_non_loop_edge(const RTM_DUAL_GRAPH& dual_graph, F f)
{
    // Self loops are left out because r(src) and r(dst) are the same value there and cancel:
    // retiming cannot change the register count of such an edge, so a limit on it would say
    // nothing about r.
    for (unsigned int i = 0; i < dual_graph.get_num_edges(); ++i) {
        const RDG_EDGE& e = dual_graph.get_edge(i);
        if (e.get_src_node_id() != e.get_dst_node_id()) f(e);
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

uint32_t RTM_CONSTRAINT_GRAPH::families_host_node_id() const
{
    // Taking r(host) as 0, an edge host -> n of weight w reads r(n) <= w, and an edge n -> host of
    // weight w reads r(n) >= -w. The bounds on single nodes are built from these two forms.
    RTM_ASSERT(m_dual_graph != nullptr);
    return m_dual_graph->get_host_node_id();
}

// For callers that cannot go on without the slot: a slot with no dual-graph edge is an internal
// error here, and "which" names its role in the message. Methods that may meet an absent slot call
// find_edge themselves and return or skip on a negative id.
const RDG_EDGE& RTM_CONSTRAINT_GRAPH::families_slot_edge(int slot_id, const char* which) const
{
    const int edge_id = m_dual_graph->find_edge(slot_id);
    if (edge_id < 0) {
        const std::string text = m_drix_slot_mgr->get_slot_from_slot_id(slot_id).get_string(*m_drix_slot_mgr);
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Could not find %s slot %s in dual graph", which,
                                        text.c_str());
    }
    return m_dual_graph->get_edge(static_cast<unsigned int>(edge_id));
}

bool RTM_CONSTRAINT_GRAPH::families_dump_on() { return CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value; }

// The edge runs against the dual-graph edge, from dst to src, because it is an upper limit. With
// weight = capacity - count the rule becomes count + r(src) - r(dst) <= capacity. For example,
// capacity 2 and count 1 give weight 1, so one more register may be added.
void RTM_CONSTRAINT_GRAPH::families_add_arch_constraint(const RDG_EDGE& rdg_edge, int weight)
{
    const uint32_t src = rdg_edge.get_src_node_id();
    const uint32_t dst = rdg_edge.get_dst_node_id();
    if (families_dump_on()) RTM_DBG::msg("added arch constraint %d -> %d weight %d", l_i(dst), l_i(src), weight);
    add_non_timing_constraint_edge(dst, src, weight, RBF_EDGE::ARCHITECTURAL, rdg_edge.get_id(), l_none, nullptr,
                                   l_no_atoms());
}

// ---------------------------------------------------------------------------
// Structural families
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::add_basic_constraint_for_rdg_edge(const RDG_EDGE& rdg_edge)
{
    // The edge follows the dual-graph edge and sets a lower limit: count + r(src) - r(dst) must
    // stay at or above the minimum. With count 3 and minimum 1 the weight is 2, so at most two
    // registers can leave.
    const uint32_t host = families_host_node_id();
    const uint32_t src = rdg_edge.get_src_node_id();
    const uint32_t dst = rdg_edge.get_dst_node_id();
    // An edge that touches the host gets no room at all: whatever its count and minimum are, it
    // may gain registers but not lose one.
    const int weight = (src == host || dst == host) ? 0 : rdg_edge.get_reg_count() - rdg_edge.get_reg_min();
    if (families_dump_on()) RTM_DBG::msg("added basic constraint %d -> %d max_removed %d", l_i(src), l_i(dst), weight);
    add_non_timing_constraint_edge(src, dst, weight, RBF_EDGE::BASIC, rdg_edge.get_id(), l_none, nullptr, l_no_atoms());
}

void RTM_CONSTRAINT_GRAPH::add_basic_constraints()
{
    l_for_each_non_loop_edge(*m_dual_graph, [this](const RDG_EDGE& e) { add_basic_constraint_for_rdg_edge(e); });
}

void RTM_CONSTRAINT_GRAPH::add_architectural_constraint_for_rdg_edge(const RDG_EDGE& rdg_edge)
{
    families_add_arch_constraint(rdg_edge, rdg_edge.get_reg_capacity() - rdg_edge.get_reg_count());
}

void RTM_CONSTRAINT_GRAPH::add_architectural_constraints()
{
    l_for_each_non_loop_edge(*m_dual_graph,
                             [this](const RDG_EDGE& e) { add_architectural_constraint_for_rdg_edge(e); });
}

// Takes the solution from the flow state, which must already hold a cumulative one.
void RTM_CONSTRAINT_GRAPH::add_architectural_constraint_for_rdg_edge_during_retiming(const RDG_EDGE& rdg_edge,
                                                                                     RTM_FLOW_STATE& flow_state)
{
    const RTM_RETIMING_SOLUTION* cumulative = flow_state.cumulative_solution();
    RTM_ASSERT(cumulative != nullptr);
    add_architectural_constraint_for_rdg_edge_during_retiming(rdg_edge, *cumulative);
}

// Used when retiming has already moved registers. The room left is measured from the count after
// the cumulative solution, not from the count stored in the dual graph.
void RTM_CONSTRAINT_GRAPH::add_architectural_constraint_for_rdg_edge_during_retiming(
    const RDG_EDGE& rdg_edge, const RTM_RETIMING_SOLUTION& cumulative)
{
    const uint32_t src = rdg_edge.get_src_node_id();
    const uint32_t dst = rdg_edge.get_dst_node_id();
    // With a stored count of 1, r(src) = 0 and r(dst) = 1, the edge now holds 0 registers. At
    // capacity 2 the weight is then 2 rather than 1.
    const int count = rdg_edge.get_reg_count() + cumulative.get_r(src) - cumulative.get_r(dst);
    families_add_arch_constraint(rdg_edge, rdg_edge.get_reg_capacity() - count);
}

// Replaces the per-edge capacity inside existing weights by one common value. Subtracting the dual
// graph's capacity and adding the new one keeps the rest of the weight, such as the register
// count. A weight of 1 built with capacity 2 becomes 4 for a new capacity of 5. The weights must
// still contain the dual graph's capacity when this is called, since that is what gets subtracted.
void RTM_CONSTRAINT_GRAPH::update_arch_hold_capacity(int capacity)
{
    for (uint32_t id = 0; id < get_num_edges(); ++id) {
        RBF_EDGE* edge = get_edge_ptr(id);
        if (edge == nullptr) continue;
        int new_weight;
        if (edge->is_hold()) {
            // A hold edge spans two slots and records the source slot's edge first and the
            // destination's second; its capacity is taken from the destination.
            const uint32_t dest_edge_id = edge->get_edge2();
            RTM_ASSERT(dest_edge_id != RDG_INVALID_EDGE_ID);
            new_weight = edge->get_weight() - m_dual_graph->get_edge(dest_edge_id).get_reg_capacity() + capacity;
        } else if (edge->get_int_type() == RBF_EDGE::ARCHITECTURAL) {
            const uint32_t edge_id = edge->get_edge1();
            RTM_ASSERT(edge_id != RDG_INVALID_EDGE_ID);
            new_weight = edge->get_weight() - m_dual_graph->get_edge(edge_id).get_reg_capacity() + capacity;
        } else {
            continue;
        }
        // A negative result would mean that the new capacity is below what the edge already holds.
        RTM_ASSERT(new_weight >= 0);
        l_check_weight(new_weight);
        edge->set_weight(new_weight);
        mark_edge_dirty(edge);
    }
}

// Takes both limits off one dual-graph edge. The basic edge is looked up from src to dst and the
// architectural one from dst to src, matching the directions in which they were added. Either may
// be absent.
void RTM_CONSTRAINT_GRAPH::disable_basic_and_arch_constraints_for_rdg_edge(const RDG_EDGE& rdg_edge)
{
    const uint32_t src = rdg_edge.get_src_node_id();
    const uint32_t dst = rdg_edge.get_dst_node_id();
    RBF_EDGE* found[2] = {find_edge_by_type(src, dst, RBF_EDGE::BASIC, -1),
                          find_edge_by_type(dst, src, RBF_EDGE::ARCHITECTURAL, -1)};
    for (RBF_EDGE* edge : found) {
        if (edge == nullptr) continue;
        // Marked while the edge still names its end nodes, which are cleared just below.
        mark_edge_dirty(edge);
        edge->set_type(RBF_EDGE::DISABLED);
        edge->set_super_ct(-1);
        edge->set_src_node_id(l_none);
        edge->set_dst_node_id(l_none);
        edge->set_edge1(l_none);
        edge->set_edge2(l_none);
        // The edge object stays in place as a disabled entry instead of being erased, so its
        // weight is also set to one that cannot bind.
        edge->set_weight(l_relaxed_weight);
    }
}

// Gives r(n) <= 0 for each node. Since a positive r takes registers from a node's inputs and adds
// them to its outputs, this leaves backward moves alone possible. The host's edge to itself has
// weight 0 and holds trivially.
void RTM_CONSTRAINT_GRAPH::add_backward_only_constraints()
{
    const uint32_t host = families_host_node_id();
    for (uint32_t n = 0; n < m_dual_graph->get_num_nodes(); ++n)
        add_non_timing_constraint_edge(host, n, 0, RBF_EDGE::BACKWARD_ONLY, l_none, l_none, nullptr, l_no_atoms());
}

// The mirror of add_backward_only_constraints: the edges run towards the host and give r(n) >= 0.
void RTM_CONSTRAINT_GRAPH::add_forward_only_constraints()
{
    const uint32_t host = families_host_node_id();
    for (uint32_t n = 0; n < m_dual_graph->get_num_nodes(); ++n)
        add_non_timing_constraint_edge(n, host, 0, RBF_EDGE::FORWARD_ONLY, l_none, l_none, nullptr, l_no_atoms());
}

// Adds the same bound as the forward-only or backward-only families, but for one node, and hands
// the edge back through "edges" so that the caller can reach it later.
void RTM_CONSTRAINT_GRAPH::add_greedy_constraint(uint32_t rdg_node_id, bool forward, std::vector<RBF_EDGE*>& edges)
{
    const uint32_t host = families_host_node_id();
    RBF_EDGE* edge = nullptr;
    if (forward)
        add_non_timing_constraint_edge(rdg_node_id, host, 0, RBF_EDGE::FORWARD_ONLY, l_none, l_none, &edge,
                                       l_no_atoms());
    else
        add_non_timing_constraint_edge(host, rdg_node_id, 0, RBF_EDGE::BACKWARD_ONLY, l_none, l_none, &edge,
                                       l_no_atoms());
    edges.push_back(edge);
}

// Makes all input variable-latency nodes share one r, and likewise all output ones. The first node
// found of each type becomes the anchor, and every later node of that type is tied to it, which
// takes two edges per node instead of two per pair.
void RTM_CONSTRAINT_GRAPH::add_domain_host_constraints()
{
    uint32_t anchors[2] = {l_none, l_none};
    const VLAT_TYPE types[2] = {IN_VLAT, OUT_VLAT};
    for (uint32_t n = 0; n < m_dual_graph->get_num_nodes(); ++n) {
        const RDG_NODE& node = m_dual_graph->get_node(n);
        for (int k = 0; k < 2; ++k) {
            // A node can be of both types. It then takes part in both groups and so links their r
            // values.
            if (!node.is_variable_latency_type(types[k])) continue;
            if (anchors[k] == l_none) {
                anchors[k] = n;
                continue;
            }
            // Two edges of weight 0 in opposite directions leave r(anchor) = r(n) as the only
            // possibility.
            add_non_timing_constraint_edge(anchors[k], n, 0, RBF_EDGE::LATENCY, l_none, l_none, nullptr, l_no_atoms());
            add_non_timing_constraint_edge(n, anchors[k], 0, RBF_EDGE::LATENCY, l_none, l_none, nullptr, l_no_atoms());
        }
    }
}

// Forces r(a) = r(b) with a 0-weight edge each way. The two dual-graph edge ids are swapped for
// the reverse direction so that the first id belongs to the node the constraint starts from.
void RTM_CONSTRAINT_GRAPH::tie_nodes_together(uint32_t a, uint32_t b, uint32_t edge_a, uint32_t edge_b)
{
    // A node equals itself already, which happens when two tied edges share an end.
    if (a == b) return;
    if (families_dump_on()) {
        RTM_DBG::msg("added 0-weight constraint %d -> %d (edges %d and %d)", l_i(a), l_i(b), l_i(edge_a), l_i(edge_b));
        RTM_DBG::msg("added 0-weight constraint %d -> %d (edges %d and %d)", l_i(b), l_i(a), l_i(edge_b), l_i(edge_a));
    }
    add_non_timing_constraint_wrapper(a, b, 0, RBF_EDGE::TIED, edge_a, edge_b, nullptr, l_no_atoms());
    add_non_timing_constraint_wrapper(b, a, 0, RBF_EDGE::TIED, edge_b, edge_a, nullptr, l_no_atoms());
}

// Tying both source nodes and both destination nodes means the two edges gain or lose the same
// number of registers. Their counts need not be equal: 1 and 2 registers can become 0 and 1.
void RTM_CONSTRAINT_GRAPH::tie_edges_together(const RDG_EDGE* e1, const RDG_EDGE* e2)
{
    RTM_ASSERT(e1 != nullptr && e2 != nullptr);
    if (families_dump_on()) RTM_DBG::msg("tying edges %d and %d together", l_i(e1->get_id()), l_i(e2->get_id()));
    tie_nodes_together(e1->get_src_node_id(), e2->get_src_node_id(), e1->get_id(), e2->get_id());
    tie_nodes_together(e1->get_dst_node_id(), e2->get_dst_node_id(), e1->get_id(), e2->get_id());
}

// Pins r to 0 at both ends, so no register can move across either end node. This is stronger than
// make_slot_a_bridge, which lets both ends shift together.
void RTM_CONSTRAINT_GRAPH::make_edge_unmovable(const RDG_EDGE* rdg_edge)
{
    RTM_ASSERT(rdg_edge != nullptr);
    const uint32_t host = families_host_node_id();
    const uint32_t id = rdg_edge->get_id();
    const uint32_t ends[2] = {rdg_edge->get_src_node_id(), rdg_edge->get_dst_node_id()};
    const char* const names[2] = {"src", "dst"};
    for (int k = 0; k < 2; ++k) {
        const uint32_t n = ends[k];
        // The host is the reference itself, so pinning it would only add self loops.
        if (n == host) continue;
        if (families_dump_on()) {
            RTM_DBG::msg("added edge_unmovable constraint %d -> %d (%s of %d)", l_i(n), l_i(host), names[k], l_i(id));
            RTM_DBG::msg("added edge_unmovable constraint %d -> %d (%s of %d)", l_i(host), l_i(n), names[k], l_i(id));
        }
        add_non_timing_constraint_wrapper(n, host, 0, RBF_EDGE::DONT_TOUCH, id, l_none, nullptr, l_no_atoms());
        add_non_timing_constraint_wrapper(host, n, 0, RBF_EDGE::DONT_TOUCH, id, l_none, nullptr, l_no_atoms());
    }
}

// A slot without a dual-graph edge is ignored, unlike in the methods that go through
// families_slot_edge: there is nothing in the graph that could move it.
void RTM_CONSTRAINT_GRAPH::make_reg_unmovable(int slot_id)
{
    const int edge_id = m_dual_graph->find_edge(slot_id);
    if (edge_id < 0) return;
    make_edge_unmovable(&m_dual_graph->get_edge(static_cast<unsigned int>(edge_id)));
}

// Pins one node's r to 0 with an edge to the host and one back. The host itself is not accepted,
// as that would be a self loop.
void RTM_CONSTRAINT_GRAPH::make_node_unmovable(uint32_t rdg_node_id)
{
    RTM_ASSERT(rdg_node_id != RDG_INVALID_EDGE_ID);
    const uint32_t host_node_id = families_host_node_id();
    RTM_ASSERT(rdg_node_id != host_node_id);
    if (families_dump_on()) {
        RTM_DBG::msg("added node_unmovable constraint %d -> %d", l_i(rdg_node_id), l_i(host_node_id));
        RTM_DBG::msg("added node_unmovable constraint %d -> %d", l_i(host_node_id), l_i(rdg_node_id));
    }
    add_non_timing_constraint_wrapper(rdg_node_id, host_node_id, 0, RBF_EDGE::DONT_TOUCH, l_none, l_none, nullptr,
                                      l_no_atoms());
    add_non_timing_constraint_wrapper(host_node_id, rdg_node_id, 0, RBF_EDGE::DONT_TOUCH, l_none, l_none, nullptr,
                                      l_no_atoms());
}

// Bounds r of one node by v: "upper" gives r(n) <= v, otherwise r(n) >= v. The return value is
// that of the edge insertion.
bool RTM_CONSTRAINT_GRAPH::add_reg_compatibility_constraint(uint32_t rdg_node_id, bool upper, int v, uint32_t edge1,
                                                            uint32_t edge2)
{
    const uint32_t host = families_host_node_id();
    if (upper)
        return add_non_timing_constraint_edge(host, rdg_node_id, v, RBF_EDGE::BOUNDED, edge1, edge2, nullptr,
                                              l_no_atoms());
    // The sign flips for the lower bound. With v = -2 the edge n -> host gets weight 2, which
    // reads 2 + r(n) >= 0, or r(n) >= -2.
    return add_non_timing_constraint_edge(rdg_node_id, host, -v, RBF_EDGE::BOUNDED, edge1, edge2, nullptr,
                                          l_no_atoms());
}

// The same bound without any dual-graph edges recorded as its origin.
bool RTM_CONSTRAINT_GRAPH::add_buried_bounded_constraint(uint32_t rdg_node_id, bool upper, int v)
{
    return add_reg_compatibility_constraint(rdg_node_id, upper, v, l_none, l_none);
}

// Freezes the register count of the slot's edge while still letting registers pass through it.
// Weight 0 both ways means r(src) = r(dst), so whatever enters at one end leaves at the other.
void RTM_CONSTRAINT_GRAPH::make_slot_a_bridge(int slot_id)
{
    const RDG_EDGE& e = families_slot_edge(slot_id, "source");
    const uint32_t src = e.get_src_node_id();
    const uint32_t dst = e.get_dst_node_id();
    if (families_dump_on()) {
        RTM_DBG::msg("added make_slot_a_bridge constraint %d -> %d (src to dst of rdg edge id %d)", l_i(src), l_i(dst),
                     l_i(e.get_id()));
        RTM_DBG::msg("added make_slot_a_bridge constraint %d -> %d (dst to src of rdg edge id %d)", l_i(dst), l_i(src),
                     l_i(e.get_id()));
    }
    // No dual-graph edge id is stored in either constraint. Code that works back from get_edge1,
    // such as update_arch_hold_capacity on architectural edges, therefore must not expect one
    // here.
    add_non_timing_constraint_edge(src, dst, 0, RBF_EDGE::BASIC, l_none, l_none, nullptr, l_no_atoms());
    add_non_timing_constraint_edge(dst, src, 0, RBF_EDGE::RESTRICT_SLOT_USE, l_none, l_none, nullptr, l_no_atoms());
}

// Limits the registers on a path from the source end of first_slot to the destination end of
// last_slot. The edge goes from the path's end back to its start with weight max_reg - num_reg,
// which keeps num_reg + r(a) - r(b) <= max_reg.
bool RTM_CONSTRAINT_GRAPH::add_slot_restriction_constraint(int first_slot, int last_slot, RBF_EDGE::EDGE_TYPE type,
                                                           int num_reg, int max_reg, RBF_EDGE** out)
{
    const RBF_EDGE::EDGE_TYPE edge_type = type;
    RTM_ASSERT((edge_type == RBF_EDGE::ARCHITECTURAL) || (edge_type == RBF_EDGE::RESTRICT_SLOT_USE));
    // Cleared before the early return, so a skipped constraint cannot leave a stale pointer with
    // the caller.
    if (out != nullptr) *out = nullptr;
    const RDG_EDGE& e1 = families_slot_edge(first_slot, "source");
    const RDG_EDGE& e2 = families_slot_edge(last_slot, "dest");
    const uint32_t a = e1.get_src_node_id();
    const uint32_t b = e2.get_dst_node_id();
    const uint32_t host = families_host_node_id();
    // With the host at both ends r(a) and r(b) are the same value, so retiming cannot change the
    // path's register count and the constraint is pointless.
    if (a == host && b == host) {
        if (families_dump_on())
            RTM_DBG::msg("Skipping slot-restriction constraint %d -> %d (src of %d to dst of %d) num_reg %d", l_i(a),
                         l_i(b), l_i(e1.get_id()), l_i(e2.get_id()), num_reg);
        return false;
    }
    if (families_dump_on())
        RTM_DBG::msg("added slot-restriction constraint %d -> %d (src of %d to dst of %d) num_reg %d max_reg %d",
                     l_i(a), l_i(b), l_i(e1.get_id()), l_i(e2.get_id()), num_reg, max_reg);
    return add_non_timing_constraint_wrapper(b, a, max_reg - num_reg, edge_type, e1.get_id(), e2.get_id(), out,
                                             l_no_atoms());
}

// Asks for a slot that holds one register to be emptied: num_reg 1 and max_reg 0 give weight -1,
// hence r(dst) - r(src) >= 1. The edge is violated while nothing has moved and is met once the
// register has left.
bool RTM_CONSTRAINT_GRAPH::restrict_used_slot_use(int slot, RBF_EDGE::EDGE_TYPE type)
{
    return add_slot_restriction_constraint(slot, slot, type, 1, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Setup and hold families
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::add_setup_constraint(int src_slot, int dst_slot, bool zero_weight, RBF_EDGE::EDGE_TYPE type,
                                                RTM_SLACK slack, int super_ct, const ATOM_VECTOR& atoms)
{
    // Asks for more registers between two slots. The path lies between the destination end of the
    // source slot and the source end of the destination slot, and it gains r(u) - r(v) registers.
    const RDG_EDGE& e1 = families_slot_edge(src_slot, "source");
    const RDG_EDGE& e2 = families_slot_edge(dst_slot, "dest");
    const uint32_t u = e1.get_dst_node_id();
    const uint32_t v = e2.get_src_node_id();
    // Weight -1 needs r(u) - r(v) >= 1, so at least one register has to move into the path. Weight
    // 0 merely forbids the path to lose any.
    const int weight = zero_weight ? 0 : -1;
    // Outside batch mode the edge goes straight into the graph, which is not guarded for threads;
    // the assertion keeps this branch to single-threaded use. In batch mode a filled record is
    // queued instead.
    if (!m_batch_mode) {
        RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
        const bool changed =
            add_setup_constraint_edge(u, v, weight, type, e1.get_id(), e2.get_id(), nullptr, slack, super_ct, atoms);
        if (changed && families_dump_on())
            RTM_DBG::msg("added %s constraint %d -> %d (dst of %d to src of %d) cost %d, slack %d, ct %d",
                         RBF_EDGE::get_type_name(type), l_i(u), l_i(v), l_i(e1.get_id()), l_i(e2.get_id()), weight,
                         slack.m_slack, super_ct);
        return;
    }
    // The queued record bypasses the normal insertion call, so the range check is made here before
    // super_ct is stored.
    l_check_super_ct(super_ct);
    RBF_EDGE edge;
    edge.set_record(u, v, weight, type, e1.get_id(), e2.get_id(), super_ct);
    edge.set_raw_slack(slack.m_slack, slack.m_relationship);
    queue_constraint(edge, atoms, RBF_EDGE_INFO_EXCEPTION::NONE);
}

// A setup constraint from a node to itself. Both r terms cancel and -1 >= 0 remains, so no
// retiming can meet it while its weight stays negative; it marks a loop that lacks a register.
void RTM_CONSTRAINT_GRAPH::add_self_setup_constraint(int slot, uint32_t rdg_node_id, RTM_SLACK slack, int super_ct)
{
    const int found = m_dual_graph->find_edge(slot);
    // The slot may be missing from the dual graph; the edge id is then recorded as l_none and the
    // constraint is added all the same.
    const uint32_t e = found < 0 ? l_none : static_cast<uint32_t>(found);
    if (!m_batch_mode) {
        RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
        const bool changed = add_setup_constraint_edge(rdg_node_id, rdg_node_id, -1, RBF_EDGE::SETUP, e, l_none,
                                                       nullptr, slack, super_ct, l_no_atoms());
        if (changed && families_dump_on())
            RTM_DBG::msg("added self-timing constraint %d -> %d (%d) cost %d, slack %d, ct %d", l_i(rdg_node_id),
                         l_i(rdg_node_id), l_i(e), -1, slack.m_slack, super_ct);
        return;
    }
    l_check_super_ct(super_ct);
    RBF_EDGE edge;
    edge.set_record(rdg_node_id, rdg_node_id, -1, RBF_EDGE::SETUP, e, l_none, super_ct);
    edge.set_raw_slack(slack.m_slack, slack.m_relationship);
    queue_constraint(edge, l_no_atoms(), RBF_EDGE_INFO_EXCEPTION::NONE);
}

// Caps the registers between the source end of src_slot and the destination end of dst_slot. The
// edge runs backwards, from b to a, so that num_reg + r(a) - r(b) <= max_reg. It returns false
// when the constraint is skipped and also in batch mode, where nothing has been inserted yet and
// "out" stays null.
bool RTM_CONSTRAINT_GRAPH::add_hold_constraint(int src_slot, int dst_slot, RBF_EDGE::EDGE_TYPE hold_type, int num_reg,
                                               int max_reg, int hold_slack, int super_ct, RBF_EDGE** out)
{
    RTM_ASSERT(RBF_EDGE::is_hold(hold_type));
    if (out != nullptr) *out = nullptr;
    const RDG_EDGE& e1 = families_slot_edge(src_slot, "source");
    const RDG_EDGE& e2 = families_slot_edge(dst_slot, "dest");
    const uint32_t a = e1.get_src_node_id();
    const uint32_t b = e2.get_dst_node_id();
    const uint32_t host = families_host_node_id();
    const bool verbose = l_hold_verbose(hold_type);
    // This test and the next one are repeated in refuses_hold_constraint, so a change to either
    // has to be made in both places.
    if (a == host && b == host) {
        if (verbose)
            RTM_DBG::msg("Skipping hold constraint from/to host %d -> %d (src of %d to dst of %d) num_reg %d", l_i(a),
                         l_i(b), l_i(e1.get_id()), l_i(e2.get_id()), num_reg);
        return false;
    }
    // Start and end on the same node cancel r, so no move could change the number of registers in
    // between.
    if (a == b) {
        if (verbose)
            RTM_DBG::msg("Skipping hold constraint that is a self loop %d -> %d (src of %d to dst of %d) num_reg %d",
                         l_i(a), l_i(b), l_i(e1.get_id()), l_i(e2.get_id()), num_reg);
        return false;
    }
    // With max_reg 3 and num_reg 1 the weight is 2: two more registers may enter the path. If
    // num_reg already exceeds max_reg the weight is negative and registers have to leave.
    int weight = max_reg - num_reg;
    // Relaxing adds to the weight rather than replacing it, so the original difference remains
    // part of the value.
    if (CFG::RTM_RELAX_HOLD_CONSTRAINTS.m_value) weight += RBF_EDGE::RELAX_OFFSET;
    if (m_batch_mode) {
        // Queued records get their range checks here, after a possible relaxation has raised the
        // weight.
        l_check_weight(weight);
        l_check_super_ct(super_ct);
        RBF_EDGE edge;
        edge.set_record(b, a, weight, hold_type, e1.get_id(), e2.get_id(), super_ct);
        edge.set_hold_slack(hold_slack);
        queue_constraint(edge, l_no_atoms(), RBF_EDGE_INFO_EXCEPTION::NONE);
        return false;
    }
    RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
    if (verbose)
        RTM_DBG::msg("added hold constraint %d -> %d (src of %d to dst of %d) num_reg %d max_reg %d", l_i(a), l_i(b),
                     l_i(e1.get_id()), l_i(e2.get_id()), num_reg, max_reg);
    return add_hold_constraint_edge(b, a, weight, hold_type, e1.get_id(), e2.get_id(), out, hold_slack, super_ct);
}

// Tells beforehand whether add_hold_constraint would skip a pair of slots: host at both ends, or
// one node at both ends. Both slots must be in the dual graph.
bool RTM_CONSTRAINT_GRAPH::refuses_hold_constraint(int src_slot, int dst_slot) const
{
    const uint32_t a = families_slot_edge(src_slot, "source").get_src_node_id();
    const uint32_t b = families_slot_edge(dst_slot, "dest").get_dst_node_id();
    const uint32_t host = families_host_node_id();
    return (a == host && b == host) || a == b;
}

// Looks up the edge that add_hold_constraint would have made from the same arguments. It rebuilds
// the reversed direction and the weight in the same way, so a change to the weight formula there
// has to be copied here. An edge whose weight has been updated since is looked for under its old
// value.
RBF_EDGE* RTM_CONSTRAINT_GRAPH::find_hold_constraint(int src_slot, int dst_slot, RBF_EDGE::EDGE_TYPE hold_type,
                                                     int num_reg, int max_reg, int super_ct) const
{
    RTM_ASSERT(RBF_EDGE::is_hold(hold_type));
    if (refuses_hold_constraint(src_slot, dst_slot)) return nullptr;
    const uint32_t a = families_slot_edge(src_slot, "source").get_src_node_id();
    const uint32_t b = families_slot_edge(dst_slot, "dest").get_dst_node_id();
    int weight = max_reg - num_reg;
    // The relax option must have the same setting as when the edge was added, or the weights will
    // not match.
    if (CFG::RTM_RELAX_HOLD_CONSTRAINTS.m_value) weight += RBF_EDGE::RELAX_OFFSET;
    return find_edge(b, a, hold_type, weight, super_ct);
}

// Adds a basic edge for the slot and relaxes it straight away, so it is present in the graph
// without binding. A slot that is not in the dual graph is ignored.
void RTM_CONSTRAINT_GRAPH::add_relaxed_ff_constraint(int slot, int v)
{
    const int found = m_dual_graph->find_edge(slot);
    if (found < 0) return;
    const RDG_EDGE& e = m_dual_graph->get_edge(static_cast<unsigned int>(found));
    RBF_EDGE* edge = nullptr;
    add_non_timing_constraint_edge(e.get_src_node_id(), e.get_dst_node_id(), v - 1, RBF_EDGE::BASIC, e.get_id(), l_none,
                                   &edge, l_no_atoms());
    RTM_ASSERT(edge != nullptr);
    // The weight is changed after the insertion, so the edge has to be marked dirty again here.
    edge->relax_weight();
    mark_edge_dirty(edge);
}

// ---------------------------------------------------------------------------
// Add-pipelining latency families
// ---------------------------------------------------------------------------

bool RTM_CONSTRAINT_GRAPH::get_add_pipelining_group_name(const RDG_EDGE& rdg_edge, std::string& group_name) const
{
    // Cleared first so that a false return leaves no name from an earlier call; the callers reuse
    // one string over their whole loop.
    group_name.clear();
    // The cheap tests come before the slot, atom and option lookups. An edge without registers
    // cannot belong to a group.
    if (rdg_edge.get_reg_count() <= 0 || !CFG::RTM_SUPPORT_ADD_PIPELINING.m_value) return false;
    const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(rdg_edge.get_drix_slot_id());
    const CDB_ATOM_NODE* atom = slot.get_atom_node(*m_drix_slot_mgr);
    if (atom == nullptr || !atom->is_modifiable()) return false;
    const HDB_INSTANCE_NAME* instance = atom->get_instance_name();
    int count = 0;
    // An absent option and a count of zero or less are treated alike: the register is in no group.
    if (!RTM_KSF::get_node_int_option(instance, ACF_ADD_PIPELINING, count) || count <= 0) return false;
    group_name = ADD_PIPELINING_MGR::get_group_name(instance);
    return true;
}

// Makes the registers of an add-pipelining group move alike. Each edge is tied to the previous one
// of its group, at the source and at the destination node, so equality spreads along the chain.
// With edges A, B and C, A is tied to B and B to C, which also makes A and C equal.
void RTM_CONSTRAINT_GRAPH::add_tied_latency_constraints(RTM_FLOW_STATE&)
{
    GEN_SCOPED_PROFILE_BIN bin("add_tied_latency_constraints", "RTM");
    std::map<std::string, uint32_t> previous;
    std::string group;
    for (unsigned int i = 0; i < m_dual_graph->get_num_edges(); ++i) {
        const RDG_EDGE& e = m_dual_graph->get_edge(i);
        if (!get_add_pipelining_group_name(e, group)) continue;
        auto found = previous.find(group);
        // The first edge of a group has no partner yet and is merely remembered.
        if (found == previous.end()) {
            previous.emplace(group, e.get_id());
            continue;
        }
        const RDG_EDGE* prev_edge = &m_dual_graph->get_edge(found->second);
        RTM_ASSERT(prev_edge != nullptr);
        const CDB_ATOM_NODE* atom =
            m_drix_slot_mgr->get_slot_from_slot_id(e.get_drix_slot_id()).get_atom_node(*m_drix_slot_mgr);
        const CDB_ATOM_NODE* prev_atom =
            m_drix_slot_mgr->get_slot_from_slot_id(prev_edge->get_drix_slot_id()).get_atom_node(*m_drix_slot_mgr);
        RTM_DBG::msg("Tying registers in group %s for %s and %s", group.c_str(),
                     atom != nullptr ? atom->get_string_hpath().c_str() : "",
                     prev_atom != nullptr ? prev_atom->get_string_hpath().c_str() : "");
        const uint32_t p = prev_edge->get_id();
        const uint32_t c = e.get_id();
        // Four 0-weight edges: a pair for the source nodes and a pair for the destination nodes.
        // The edge ids are given in the direction of the constraint.
        add_non_timing_constraint_edge(prev_edge->get_src_node_id(), e.get_src_node_id(), 0, RBF_EDGE::LATENCY, p, c,
                                       nullptr, l_no_atoms());
        add_non_timing_constraint_edge(e.get_src_node_id(), prev_edge->get_src_node_id(), 0, RBF_EDGE::LATENCY, c, p,
                                       nullptr, l_no_atoms());
        add_non_timing_constraint_edge(prev_edge->get_dst_node_id(), e.get_dst_node_id(), 0, RBF_EDGE::LATENCY, p, c,
                                       nullptr, l_no_atoms());
        add_non_timing_constraint_edge(e.get_dst_node_id(), prev_edge->get_dst_node_id(), 0, RBF_EDGE::LATENCY, c, p,
                                       nullptr, l_no_atoms());
        // Moves the chain on, so that the next member is tied to this edge and not to the first
        // one.
        found->second = c;
    }
}

// Sets a common register shift for every add-pipelining group, taken from the current solution,
// and fixes all the group's edges to it. The solution may be null as long as no edge belongs to a
// group. The edges are remembered in m_latency_constraints_map for later updates and removal.
void RTM_CONSTRAINT_GRAPH::add_latency_constraints(RTM_FLOW_STATE&, RTM_RETIMING_SOLUTION* current_solution)
{
    GEN_SCOPED_PROFILE_BIN bin("add_latency_constraints", "RTM");
    std::map<std::string, std::pair<int, std::vector<uint32_t>>> groups;
    std::string group;
    for (unsigned int i = 0; i < m_dual_graph->get_num_edges(); ++i) {
        const RDG_EDGE& e = m_dual_graph->get_edge(i);
        if (!get_add_pipelining_group_name(e, group)) continue;
        RTM_ASSERT(current_solution != nullptr);
        // The number of registers that the solution takes out of this edge, as the count
        // afterwards is count + r(src) - r(dst).
        const int d = current_solution->get_r(e.get_dst_node_id()) - current_solution->get_r(e.get_src_node_id());
        auto found = groups.find(group);
        if (found == groups.end()) {
            groups.emplace(group, std::make_pair(d, std::vector<uint32_t>{e.get_id()}));
        } else {
            // The group follows its largest member: edges with shifts 1 and 3 give the group the
            // value 3, which the first edge must then reach as well.
            found->second.first = std::max(found->second.first, d);
            found->second.second.push_back(e.get_id());
        }
    }
    for (const auto& entry : groups) {
        const std::string& name = entry.first;
        const int n = entry.second.first;
        // The flow driver removes the previous group edges before it adds
        // new ones; a group that still has edges here would keep stale ones.
        RTM_ASSERT(m_latency_constraints_map.find(name) == m_latency_constraints_map.end());
        RTM_DBG::msg("Setting number of additional registers to %d for group %s", n, name.c_str());
        std::vector<RBF_EDGE*> edges;
        for (uint32_t id : entry.second.second) {
            const RDG_EDGE& e = m_dual_graph->get_edge(id);
            RBF_EDGE* forward = nullptr;
            RBF_EDGE* backward = nullptr;
            // The forward edge says r(dst) - r(src) <= n and the backward one, with weight -n,
            // says r(dst) - r(src) >= n. Together they fix the difference at exactly n.
            add_non_timing_constraint_edge(e.get_src_node_id(), e.get_dst_node_id(), n, RBF_EDGE::LATENCY, id, l_none,
                                           &forward, l_no_atoms());
            add_non_timing_constraint_edge(e.get_dst_node_id(), e.get_src_node_id(), -n, RBF_EDGE::LATENCY, id, l_none,
                                           &backward, l_no_atoms());
            edges.push_back(forward);
            edges.push_back(backward);
        }
        // update_latency_constraints works through these pointers, so the edges must stay alive
        // until remove_latency_constraints clears the map.
        m_latency_constraints_map.emplace(name, std::make_pair(n, std::move(edges)));
    }
}

// Looks for a group to loosen when the solver reports negative cycles, that is, constraints that
// cannot hold together. It acts on the first group edge found and stops there, so one call lowers
// one group by one step. True means that something changed and solving again is worthwhile.
bool RTM_CONSTRAINT_GRAPH::update_latency_constraints_wrapper(RTM_FLOW_STATE&, NEW_NEG_CYCLES& neg_cycles)
{
    std::string group;
    for (const NEW_NEG_CYCLE& cycle : neg_cycles) {
        KTL_BOOL_VECTOR scts;
        find_super_cts_from_negative_cycle(cycle, scts);
        // A cycle that involves a super_ct is passed over; its conflict is not put down to the
        // latency groups.
        if (scts.any()) continue;
        for (unsigned long id : cycle) {
            const RBF_EDGE& edge = get_edge(id);
            if (edge.get_int_type() != RBF_EDGE::LATENCY || edge.get_edge1() == l_none) continue;
            // Tied edges and the domain-latency edges have no group entry.
            if (!get_add_pipelining_group_name(m_dual_graph->get_edge(edge.get_edge1()), group) ||
                m_latency_constraints_map.find(group) == m_latency_constraints_map.end())
                continue;
            RTM_DBG::msg("Found add_pipelining group: %s that causes illegal solver. Decrement delta_r by 1",
                         group.c_str());
            // The result is returned even when it is false: if this group is already at zero, the
            // remaining cycles are not searched for another one.
            return update_latency_constraints(group);
        }
    }
    return false;
}

// Lowers a group's shift by one on all its edges. The group must be in the map.
bool RTM_CONSTRAINT_GRAPH::update_latency_constraints(std::string group_name)
{
    const auto find_ret = m_latency_constraints_map.find(group_name);
    RTM_ASSERT(find_ret != m_latency_constraints_map.end());
    int& n = find_ret->second.first;
    // Shifts of zero or below are not lowered further, which is what ends a sequence of repeated
    // updates.
    if (n <= 0) {
        RTM_DBG::msg("add_pipelining group: %s is causing illegal solver but doesn't have a positive "
                     "original_num_additional_reg (%d). update_latency_constraints failed.",
                     group_name.c_str(), n);
        return false;
    }
    RTM_DBG::msg("Updating latency_constraints from %d to %d in group %s", n, n - 1, group_name.c_str());
    --n;
    for (RBF_EDGE* edge : find_ret->second.second) {
        const int w = edge->get_weight();
        // Both directions move towards zero: for n = 3 the weights 3 and -3 become 2 and -2, which
        // fixes the difference at 2.
        edge->set_weight(w > 0 ? w - 1 : w + 1);
        mark_edge_dirty(edge);
    }
    return true;
}

// Disables the edges instead of deleting them and then empties the map. add_latency_constraints
// asserts that a group has no entry yet, so this has to run before groups are added again.
void RTM_CONSTRAINT_GRAPH::remove_latency_constraints()
{
    for (auto& entry : m_latency_constraints_map) {
        RTM_DBG::msg("Removing all latency_constraints from group %s", entry.first.c_str());
        for (RBF_EDGE* edge : entry.second.second) {
            mark_edge_dirty(edge);
            edge->set_type(RBF_EDGE::DISABLED);
        }
    }
    m_latency_constraints_map.clear();
}

// ---------------------------------------------------------------------------
// Power-up families
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::add_power_up_care_constraints(RTM_FLOW_STATE& flow_state)
{
    add_power_up_care_constraints(flow_state.power_up_map());
}

// Keeps registers with a required power-up value from being moved through a node. Each node is
// looked at twice: its incoming edges may lead to r(n) <= 0 and its outgoing ones to r(n) >= 0.
void RTM_CONSTRAINT_GRAPH::add_power_up_care_constraints(POWER_UP_MAP* power_up_map)
{
    GEN_SCOPED_PROFILE_BIN bin("add_power_up_care_constraints", "RTM");
    // An edge is visited once from each end node. Its class is kept here after the first visit, so
    // the don't-touch, slot and power-up lookups are not repeated.
    std::vector<uint8_t> edge_kinds(m_dual_graph->get_num_edges(), 0);
    for (uint32_t n = 0; n < m_dual_graph->get_num_nodes(); ++n) {
        // Starts afresh for each node but is shared by the two calls below, so a don't-touch edge
        // among the inputs also skips the output pass.
        bool abort = false;
        const RDG_NODE& node = m_dual_graph->get_node(n);
        add_power_up_care_constraint_helper(node, power_up_map, true, abort, &edge_kinds);
        add_power_up_care_constraint_helper(node, power_up_map, false, abort, &edge_kinds);
    }
}

void RTM_CONSTRAINT_GRAPH::add_power_up_care_constraint_helper(const RDG_NODE& node, RTM_FLOW_STATE& flow_state,
                                                               bool incoming, bool& abort)
{
    add_power_up_care_constraint_helper(node, flow_state.power_up_map(), incoming, abort);
}

void RTM_CONSTRAINT_GRAPH::add_power_up_care_constraint_helper(const RDG_NODE& node, POWER_UP_MAP* power_up_map,
                                                               bool incoming, bool& abort,
                                                               std::vector<uint8_t>* edge_kinds)
{
    // Classes the node's edges on one side and adds a single bound if at least one carries a
    // register whose power-up value matters. All such edges are collected as the support of the
    // bound, which relax_power_up_constraints later uses to find the registers to release.
    if (abort) return;
    enum : uint8_t
    {
        UNCLASSED = 0,
        DONT_TOUCH,
        NOT_CARE,
        CARE
    };
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const bool verbose = l_power_up_verbose();
    uint32_t first_care_edge = l_none;
    std::set<POWER_UP_KEY> support;
    for (unsigned int edge_id : l_node_edges(*m_dual_graph, node, incoming)) {
        const RDG_EDGE& e = m_dual_graph->get_edge(edge_id);
        const int slot_id = e.get_drix_slot_id();
        // Without the shared table every edge starts unclassed and is examined on each call.
        uint8_t kind = edge_kinds != nullptr ? (*edge_kinds)[edge_id] : UNCLASSED;
        // Verbose mode classes the edge again even when the answer is known, because the messages
        // are printed along the way.
        if (kind == UNCLASSED || verbose) {
            if (m_dont_touch_mgr != nullptr && m_dont_touch_mgr->is_dont_touch(slot_id)) {
                kind = DONT_TOUCH;
            } else {
                const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(slot_id);
                if (verbose) {
                    const auto keeper = l_keeper_text(mgr, slot);
                    RTM_DBG::msg("Visiting outgoing slot (%d)%s", keeper.first, keeper.second.c_str());
                }
                // Slots that are not original registers need no power-up record; the test comes
                // first because the record lookup reports an internal error when there is none.
                kind = slot.is_original_ff_register() && !l_power_up_record(power_up_map, slot_id).m_dont_care
                           ? CARE
                           : NOT_CARE;
            }
            if (edge_kinds != nullptr) (*edge_kinds)[edge_id] = kind;
        }
        // Gives up on this node without a bound of its own. add_dont_touch_constraints is what
        // pins the end nodes of such an edge.
        if (kind == DONT_TOUCH) {
            abort = true;
            return;
        }
        if (kind == NOT_CARE) continue;
        if (first_care_edge == l_none) first_care_edge = e.get_id();
        // The key names a dual-graph edge and no node. It gets no support entry of its own, which
        // makes it a leaf when get_support_edge_set walks the map.
        support.insert(POWER_UP_KEY(e.get_id(), l_none, 0));
    }
    if (first_care_edge == l_none || abort) return;
    // The last field is the first r value that the bound forbids: 1 for r(n) <= 0 and -1 for r(n)
    // >= 0.
    const POWER_UP_KEY key(first_care_edge, node.get_id(), incoming ? 1 : -1);
    // When no new edge was created, no support is recorded for it either.
    if (!add_power_up_failure_constraint(node.get_id(), incoming, 0, key)) return;
    if (l_power_up_verbose())
        RTM_DBG::msg("Restricted by power-up CARE, added a constraint r(%d) %s 0, key: (rdg_edge_id %u, rd_node_id %u, "
                     "r_val %d)",
                     l_i(node.get_id()), incoming ? "<=" : ">=", std::get<0>(key), std::get<1>(key), std::get<2>(key));
    append_support_set(key, support);
}

// Adds a power-up bound on one node and remembers why. "upper" gives r(n) <= v, otherwise r(n) >=
// v with the weight negated. The key links the edge to its support set and is stored only for a
// newly created edge, so an edge that was already there keeps the key it had.
bool RTM_CONSTRAINT_GRAPH::add_power_up_failure_constraint(uint32_t rdg_node_id, bool upper, int v,
                                                           const POWER_UP_KEY& key)
{
    const uint32_t host = families_host_node_id();
    RBF_EDGE* edge = nullptr;
    const bool created = upper ? add_non_timing_constraint_edge(host, rdg_node_id, v, RBF_EDGE::POWER_UP, l_none,
                                                                l_none, &edge, l_no_atoms())
                               : add_non_timing_constraint_edge(rdg_node_id, host, -v, RBF_EDGE::POWER_UP, l_none,
                                                                l_none, &edge, l_no_atoms());
    if (created) m_power_up_key_map[edge] = key;
    return created;
}

// Collects the original registers behind a power-up key. Support sets can refer to further keys,
// so the map is walked with an explicit stack: a key with an entry is expanded, and a key without
// one is a leaf that stands for its dual-graph edge. Results are added to support_edges, which is
// not cleared.
void RTM_CONSTRAINT_GRAPH::get_support_edge_set(const POWER_UP_KEY& key, std::set<unsigned int>& support_edges) const
{
    std::vector<POWER_UP_KEY> stack{key};
    std::set<POWER_UP_KEY> visited;
    while (!stack.empty()) {
        const POWER_UP_KEY cur = stack.back();
        stack.pop_back();
        // Keys can be reached along several paths or in a circle; without this test the walk might
        // not end.
        if (!visited.insert(cur).second) continue;
        const auto found = m_power_up_support_map.find(cur);
        if (found != m_power_up_support_map.end()) {
            for (const POWER_UP_KEY& k : found->second) stack.push_back(k);
            continue;
        }
        const unsigned int edge_id = std::get<0>(cur);
        // A leaf may carry an id that is not a dual-graph edge; it is dropped, as are leaves whose
        // slot is no original register.
        if (!m_dual_graph->is_valid_edge_id(edge_id)) continue;
        const int slot_id = m_dual_graph->get_edge(edge_id).get_drix_slot_id();
        if (m_drix_slot_mgr->get_slot_from_slot_id(slot_id).is_original_ff_register()) support_edges.insert(edge_id);
    }
}

// Starts from a constraint edge, which must still have the type POWER_UP. An edge without a key or
// without support leaves the set unchanged.
void RTM_CONSTRAINT_GRAPH::get_support_edge_set(const RBF_EDGE* rbf_edge, std::set<unsigned int>& support_edges) const
{
    RTM_ASSERT(rbf_edge != nullptr);
    RTM_ASSERT(rbf_edge->get_type() == RBF_EDGE::POWER_UP);
    const auto key = m_power_up_key_map.find(rbf_edge);
    if (key == m_power_up_key_map.end()) return;
    const auto support = m_power_up_support_map.find(key->second);
    // Without this return, the key itself would count as a leaf in the walk and the dual-graph
    // edge named in it would be reported as support.
    if (support == m_power_up_support_map.end() || support->second.empty()) return;
    get_support_edge_set(key->second, support_edges);
}

// True when the bound can be traced back to at least one original register, which
// relax_power_up_constraints needs before it drops a bound.
bool RTM_CONSTRAINT_GRAPH::is_power_up_skyhopable_edge(RBF_EDGE* rbf_edge) const
{
    std::set<unsigned int> support;
    get_support_edge_set(rbf_edge, support);
    return !support.empty();
}

void RTM_CONSTRAINT_GRAPH::relax_power_up_constraints(RTM_FLOW_STATE& flow_state)
{
    relax_power_up_constraints(flow_state.power_up_map());
}

// Drops power-up bounds by declaring the registers behind them don't-care. It disables each bound
// that has support and sets the flag on the supporting registers, so a later search or classing
// through the same map sees them as free.
void RTM_CONSTRAINT_GRAPH::relax_power_up_constraints(POWER_UP_MAP* power_up_map)
{
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    for (uint32_t id = 0; id < get_num_edges(); ++id) {
        RBF_EDGE* edge = get_edge_ptr(id);
        if (edge == nullptr || edge->get_int_type() != RBF_EDGE::POWER_UP) continue;
        const uint32_t host = families_host_node_id();
        // Edges that start at the host are the upper bounds, which stop forward moves. They are
        // relaxed only when hybrid retiming is enabled.
        if (edge->get_src_node_id() == host && !CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING.m_value) continue;
        std::set<unsigned int> support;
        // Has to come before the type changes to DISABLED, because the lookup asserts that the
        // edge is still a power-up edge.
        get_support_edge_set(edge, support);
        if (support.empty()) continue;
        edge->set_type(RBF_EDGE::DISABLED);
        mark_edge_dirty(edge);
        for (unsigned int s : support) {
            // One register can support several bounds; it is released once and skipped afterwards,
            // also in later calls.
            if (m_relaxed_power_up_regs.count(s) != 0) continue;
            const int slot_id = m_dual_graph->get_edge(s).get_drix_slot_id();
            const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(slot_id);
            if (!slot.is_original_ff_register())
                MSG_INTERNAL_ERROR::report("m_drix_slot_mgr->get_slot_from_slot_id(slot_id).is_original_ff_register()",
                                           "RTM", __FILE__, __LINE__);
            l_power_up_record(power_up_map, slot_id).m_dont_care = true;
            if (l_power_up_verbose())
                RTM_DBG::msg("\t\tSetting %d (%s) to power_up dont_care", l_i(s),
                             l_keeper_text(mgr, slot).second.c_str());
            m_relaxed_power_up_regs.insert(s);
        }
    }
    // Emptied after the loop, since the support of every edge is looked up through these two maps.
    m_power_up_key_map.clear();
    m_power_up_support_map.clear();
}

int RTM_CONSTRAINT_GRAPH::find_dont_care_depth(uint32_t start_node, bool forward, RTM_FLOW_STATE& flow_state,
                                               RDG_NODE_ID_SET& dead_end)
{
    return find_dont_care_depth(start_node, forward, flow_state.power_up_map(), dead_end);
}

// Searches outward from a node and counts how many don't-care registers are crossed before one
// with a required power-up value is met. "forward" follows outgoing edges, otherwise incoming
// ones. If the first register is don't-care and the next one is not, the result is 1. When no such
// register is found within the depth limit, the result is l_no_care_register.
int RTM_CONSTRAINT_GRAPH::find_dont_care_depth(uint32_t start_node, bool forward, POWER_UP_MAP* power_up_map,
                                               RDG_NODE_ID_SET& dead_end)
{
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const bool cache = CFG::RTM_RAM_DSP_CACHE_DONT_CARE_NODES.m_value;
    const int max_depth = CFG::RTM_RAM_DSP_BOUNDED_SEARCH_DEPTH.m_value;
    KTL_HASH_LITE<unsigned int, int> visited;
    std::deque<uint32_t> queue;
    std::vector<uint32_t> depth_zero_nodes;
    // Depths count crossed original registers and not edges. A node keeps the first depth it
    // receives.
    visited[start_node] = 0;
    queue.push_back(start_node);
    while (!queue.empty()) {
        const uint32_t cur_node_id = queue.front();
        queue.pop_front();
        RTM_ASSERT(visited.exists(cur_node_id));
        const int d = visited[cur_node_id];
        // Nodes at the depth limit are not expanded: with a limit of 3, edges are examined from
        // depths 0, 1 and 2. Nodes known to lead nowhere are skipped as well.
        if (d >= max_depth || dead_end.exists(cur_node_id)) continue;
        // Nodes at depth 0 alone qualify for the cache, since they were searched to the full
        // limit. A node at depth 1 has been explored one level less and could still reach a
        // register that matters.
        if (cache && d == 0) depth_zero_nodes.push_back(cur_node_id);
        const RDG_NODE& node = m_dual_graph->get_node(cur_node_id);
        for (unsigned int edge_id : l_node_edges(*m_dual_graph, node, !forward)) {
            const RDG_EDGE& e = m_dual_graph->get_edge(edge_id);
            const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(e.get_drix_slot_id());
            if (l_power_up_verbose()) {
                const auto keeper = l_keeper_text(mgr, slot);
                RTM_DBG::msg(forward ? "Visiting (fwd) slot (%d)%s" : "Visiting (bwd) slot (%d)%s", keeper.first,
                             keeper.second.c_str());
            }
            const uint32_t far_end = forward ? e.get_dst_node_id() : e.get_src_node_id();
            const RTM_NODE_TYPE type = slot.get_type();
            if (type == RTM_NODE_TYPE_ITERM || type == RTM_NODE_TYPE_RE) {
                // Crossed without counting a level; a node is queued only
                // when it first receives a depth.
                if (visited.exists(far_end)) continue;
                visited[far_end] = d;
                if (forward)
                    queue.push_front(far_end);
                else
                    queue.push_back(far_end);
            } else if (slot.is_original_ff_register()) {
                // Ends the search at once, so the nodes collected so far do not become dead ends:
                // a register that matters is reachable from here.
                if (!l_power_up_record(power_up_map, e.get_drix_slot_id()).m_dont_care) return d;
                if (visited.exists(far_end)) continue;
                // Passing a don't-care register costs one level. Slots that match neither branch
                // are not crossed, so the search ends at them.
                visited[far_end] = d + 1;
                queue.push_back(far_end);
            }
        }
    }
    // Reached only after the whole search came up empty. The caller must keep separate sets for
    // the two directions, as a dead end going forward says nothing about going backward.
    if (cache)
        for (uint32_t n : depth_zero_nodes) dead_end.insert(n);
    return l_no_care_register;
}

void RTM_CONSTRAINT_GRAPH::add_ram_dsp_bounded_constraints(RTM_FLOW_STATE& flow_state)
{
    add_ram_dsp_bounded_constraints(flow_state.power_up_map());
}

// Limits how many registers can be drawn into buried slots to the number of don't-care registers
// around them. Each node is searched once, and one dead-end set per direction is kept across all
// edges.
void RTM_CONSTRAINT_GRAPH::add_ram_dsp_bounded_constraints(POWER_UP_MAP* power_up_map)
{
    GEN_SCOPED_PROFILE_BIN bin("add_ram_dsp_bounded_constraints", "RTM");
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    RDG_NODE_ID_SET done;
    RDG_NODE_ID_SET forward_dead_ends;
    RDG_NODE_ID_SET backward_dead_ends;
    for (unsigned int i = 0; i < m_dual_graph->get_num_edges(); ++i) {
        const RDG_EDGE& e = m_dual_graph->get_edge(i);
        const int slot_id = e.get_drix_slot_id();
        if (m_dont_touch_mgr != nullptr && m_dont_touch_mgr->is_dont_touch(slot_id)) continue;
        const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(slot_id);
        if (slot.get_type() != RTM_NODE_TYPE_BURIED) continue;
        const uint32_t d = e.get_dst_node_id();
        // Stays -1 when the node was handled before; the value then appears only in the verbose
        // line.
        int f = -1;
        if (!done.exists(d)) {
            f = find_dont_care_depth(d, true, power_up_map, forward_dead_ends);
            done.insert(d);
            // Two don't-care registers ahead give f = 2 and r(d) >= -2, so at most two registers
            // can be pulled back through the destination node. No bound is added when the search
            // met no register that matters.
            if ((f & l_no_care_register) != l_no_care_register)
                add_reg_compatibility_constraint(d, false, -f, l_none, l_none);
        }
        const uint32_t s = e.get_src_node_id();
        int b = -1;
        if (!done.exists(s)) {
            b = find_dont_care_depth(s, false, power_up_map, backward_dead_ends);
            done.insert(s);
            // The same for the source side: b registers behind it give r(s) <= b, which limits
            // forward moves.
            if ((b & l_no_care_register) != l_no_care_register)
                add_reg_compatibility_constraint(s, true, b, l_none, l_none);
        }
        if (l_power_up_verbose()) {
            const auto keeper = l_keeper_text(mgr, slot);
            RTM_DBG::msg("Dont Care depth for slot (%d)%s is forward %d, backward %d", keeper.first,
                         keeper.second.c_str(), f, b);
        }
    }
}

// ---------------------------------------------------------------------------
// Don't-touch, block, synchronizer and exception families
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::add_dont_touch_constraints()
{
    // Without a don't-touch manager nothing is don't-touch.
    if (m_dont_touch_mgr == nullptr) return;
    // Two sources are handled in turn: slots marked don't-touch, whose edge gets both end nodes
    // pinned, and then nodes that are marked themselves.
    for (unsigned int i = 0; i < m_dual_graph->get_num_edges(); ++i) {
        const RDG_EDGE& e = m_dual_graph->get_edge(i);
        if (m_dont_touch_mgr->is_dont_touch(e.get_drix_slot_id())) make_edge_unmovable(&e);
    }
    const uint32_t host = families_host_node_id();
    for (uint32_t n = 0; n < m_dual_graph->get_num_nodes(); ++n) {
        if (!m_dont_touch_mgr->is_dont_touch(static_cast<unsigned int>(n))) continue;
        if (families_dump_on()) {
            RTM_DBG::msg("added bellman dont_touch constraint %d -> %d", l_i(n), l_i(host));
            RTM_DBG::msg("added bellman dont_touch constraint %d -> %d", l_i(host), l_i(n));
        }
        // Weight 0 to the host and back fixes r(n) at 0. update_rdg_dt_weight relies on the two
        // edges existing as a pair.
        add_non_timing_constraint_edge(n, host, 0, RBF_EDGE::DONT_TOUCH, l_none, l_none, nullptr, l_no_atoms());
        add_non_timing_constraint_edge(host, n, 0, RBF_EDGE::DONT_TOUCH, l_none, l_none, nullptr, l_no_atoms());
    }
}

// Changes the weight of a node's pair of don't-touch edges from old_weight to new_weight and
// returns the number of edges changed, 2 or 0. Passing a relaxed old_weight selects a relaxed
// pair, whatever its exact weight is.
unsigned int RTM_CONSTRAINT_GRAPH::update_rdg_dt_weight(uint32_t rdg_node_id, int old_weight, int new_weight)
{
    const uint32_t host = families_host_node_id();
    RBF_EDGE* rbf_edge1 = nullptr;
    RBF_EDGE* rbf_edge2 = nullptr;
    if (old_weight > RBF_EDGE::RELAXED_THRESHOLD) {
        // Re-based weights of relaxed edges drift from 16383: any relaxed
        // pair stands for the relaxed don't-touch.
        rbf_edge1 = find_edge_by_type(rdg_node_id, host, RBF_EDGE::DONT_TOUCH, -1);
        rbf_edge2 = find_edge_by_type(host, rdg_node_id, RBF_EDGE::DONT_TOUCH, -1);
        if (rbf_edge1 != nullptr && !rbf_edge1->has_relaxed_weight()) rbf_edge1 = nullptr;
        if (rbf_edge2 != nullptr && !rbf_edge2->has_relaxed_weight()) rbf_edge2 = nullptr;
    } else {
        rbf_edge1 = find_edge(rdg_node_id, host, RBF_EDGE::DONT_TOUCH, old_weight, -1);
        rbf_edge2 = find_edge(host, rdg_node_id, RBF_EDGE::DONT_TOUCH, old_weight, -1);
    }
    // The two directions are added and changed together, so finding one without the other means
    // the pair has come apart.
    RTM_ASSERT((rbf_edge1 != nullptr && rbf_edge2 != nullptr) || (rbf_edge1 == nullptr && rbf_edge2 == nullptr));
    // No matching pair is normal: the node may not be pinned, or its edges may already have been
    // restored through another slot.
    if (rbf_edge1 == nullptr) return 0;
    l_check_weight(new_weight);
    rbf_edge1->set_weight(new_weight);
    rbf_edge2->set_weight(new_weight);
    mark_edge_dirty(rbf_edge1);
    mark_edge_dirty(rbf_edge2);
    return 2;
}

// First half of a don't-touch update: takes the force out of all don't-touch edges so that those
// still wanted can be put back by restore_slot_dont_touch_edges. It returns the number of edges
// relaxed.
int RTM_CONSTRAINT_GRAPH::relax_dont_touch_edges()
{
    int before = 0;
    auto relax = [&](RBF_EDGE* edge) {
        // Edges that are already relaxed have a nonzero weight and are left alone, so an edge met
        // twice is counted once.
        if (edge == nullptr || edge->get_int_type() != RBF_EDGE::DONT_TOUCH || edge->get_weight() != 0) return;
        edge->set_weight(l_relaxed_weight);
        mark_edge_dirty(edge);
        ++before;
    };
    // Every !touch edge joins a node and the host: the host's own edges are
    // all there is to relax, not every edge of the graph (timing edges can
    // outnumber the nodes by far).
    const uint32_t host = m_dual_graph != nullptr ? m_dual_graph->get_host_node_id() : RDG_INVALID_NODE_ID;
    if (host != RDG_INVALID_NODE_ID && host < get_num_nodes()) {
        for (auto it = begin_src_edges(host); it != end_src_edges(host); ++it) relax(*it);
        for (auto it = begin_dst_edges(host); it != end_dst_edges(host); ++it) relax(*it);
    } else {
        // Without a usable host node there is no short list to go through, so every edge of the
        // graph is tested.
        for (uint32_t id = 0; id < get_num_edges(); ++id) relax(get_edge_ptr(id));
    }
    return before;
}

// Second half of a don't-touch update: makes the pinning of both end nodes of one slot strict
// again. A slot outside the dual graph changes nothing. The result is the number of edges
// restored, up to 4.
unsigned int RTM_CONSTRAINT_GRAPH::restore_slot_dont_touch_edges(const RTM_DONT_TOUCH& dt)
{
    const int edge_id = m_dual_graph->find_edge(dt.get_drix_slot_id());
    if (edge_id < 0) return 0;
    const RDG_EDGE& e = m_dual_graph->get_edge(static_cast<unsigned int>(edge_id));
    const uint32_t src_rdg_node_id = e.get_src_node_id();
    const uint32_t dst_rdg_node_id = e.get_dst_node_id();
    RTM_ASSERT(src_rdg_node_id != RDG_INVALID_NODE_ID);
    RTM_ASSERT(dst_rdg_node_id != RDG_INVALID_NODE_ID);
    // When two slots share this node, the second call finds its edges at weight 0, no longer
    // relaxed, and adds nothing to the count.
    const unsigned int src_count = update_rdg_dt_weight(src_rdg_node_id, l_relaxed_weight, 0);
    return src_count + update_rdg_dt_weight(dst_rdg_node_id, l_relaxed_weight, 0);
}

void RTM_CONSTRAINT_GRAPH::report_dont_touch_update(int before, unsigned int after)
{
    RTM_DBG::msg("update dt: %d DT before update; put back %d after", before, static_cast<int>(after));
}

void RTM_CONSTRAINT_GRAPH::update_dont_touch_constraints()
{
    // Passes hooks that do nothing to the general version of the update.
    const auto keep = [](auto, RTM_DONT_TOUCH&) {};
    update_dont_touch_constraints(keep, keep);
}

void RTM_CONSTRAINT_GRAPH::add_block_constraints()
{
    // Keeps the two halves of a block pair moving together. For a node whose partner is found by
    // find_unconnected_pair_node there are three outcomes: both halves are in the dual graph and
    // get tied, one is there and gets pinned, or neither is and the pair is ignored. Tied halves
    // on different clocks are pinned as well.
    GEN_SCOPED_PROFILE_BIN bin("add_block_constraints", "RTM");
    if (!CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH.m_value) return;
    // This family requires the single-clock RAM option to be off, while the RAM read/write latency
    // family requires it to be on, so the two cannot be used under the same settings.
    if (CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        MSG_INTERNAL_ERROR::report("!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS", "RTM", __FILE__,
                                   __LINE__);
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const TDB_NETLIST* tdb = mgr.tdb_netlist();
    RTM_ASSERT(tdb != nullptr);
    const RNL_NETLIST* rnl = mgr.rnl_netlist();
    const RTM_NETLIST* rtm = rnl != nullptr ? rnl->get_rtm_netlist() : nullptr;
    const bool verbose = l_block_verbose();
    // The view node of a host node.
    const auto view_node = [&](const TDB_NODE* node) -> RNL_NODE_P {
        // The slot manager may view the design through an RTM netlist. The host node then has to
        // be mapped to its RTM counterpart before the dual graph can be asked for it.
        if (rtm == nullptr) return RNL_NODE_P(node);
        const RTM_NODE* rtm_node = rtm->rtm_node_from_tdb_node(node);
        return rtm_node != nullptr ? RNL_NODE_P(rtm_node) : RNL_NODE_P();
    };
    const int num_nodes = tdb->get_node_count();
    for (int id = 0; id < num_nodes; ++id) {
        const TDB_NODE* n = tdb->get_node(id);
        if (n == nullptr) continue;
        const TDB_NODE* p = find_unconnected_pair_node(n);
        if (p == nullptr) continue;
        const RNL_NODE_P rnl_node = view_node(n);
        RTM_ASSERT(rnl_node);
        const RNL_NODE_P rnl_pair_node = view_node(p);
        RTM_ASSERT(rnl_pair_node);
        std::string n_name;
        std::string p_name;
        if (verbose) {
            n->get_string_name(tdb, n_name);
            p->get_string_name(tdb, p_name);
        }
        const int e1 = m_dual_graph->find_edge(rnl_node);
        const int e2 = m_dual_graph->find_edge(rnl_pair_node);
        if (e1 < 0 && e2 < 0) {
            if (verbose)
                RTM_DBG::msg("neither pair %s / %s is in dual graph; ignoring", n_name.c_str(), p_name.c_str());
            continue;
        }
        // With one half missing from the graph there is nothing to tie the other to, so the half
        // that is present must stay where it is.
        if (e2 < 0 || e1 < 0) {
            if (verbose)
                RTM_DBG::msg(e2 < 0 ? "secondary of pair %s / %s is not in dual graph; mark primary as DT"
                                    : "primary of pair %s / %s is not in dual graph; mark secondary as DT",
                             n_name.c_str(), p_name.c_str());
            const int slot_id = m_dual_graph->get_edge(static_cast<unsigned int>(e1 >= 0 ? e1 : e2)).get_drix_slot_id();
            RTM_DONT_TOUCH dt(l_dt_terminal, slot_id);
            // Both steps are needed: the manager's record lets later don't-touch queries see the
            // slot, and make_reg_unmovable adds the edges that pin it in this graph.
            m_dont_touch_mgr->add_dont_touch(dt);
            make_reg_unmovable(slot_id);
            continue;
        }
        if (verbose) RTM_DBG::msg("adding connectivity constraint between %s -> %s)", n_name.c_str(), p_name.c_str());
        // Tying both ends keeps the register counts of the two halves changing in step.
        tie_edges_together(&m_dual_graph->get_edge(static_cast<unsigned int>(e1)),
                           &m_dual_graph->get_edge(static_cast<unsigned int>(e2)));
        const CDB_ATOM_OTERM* clk1 = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(n, mgr.drix_util());
        const CDB_ATOM_OTERM* clk2 = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(p, mgr.drix_util());
        // Pinning needs two known and different clocks. If either is unknown, the pair stays tied
        // but movable.
        if (clk1 == nullptr || clk2 == nullptr || clk1 == clk2) continue;
        if (verbose) RTM_DBG::msg("Marking dual-clock block as DT due to %s -> %s)", n_name.c_str(), p_name.c_str());
        RTM_DONT_TOUCH dt(l_dt_dual_clock_ram, mgr.get_id_from_keeper_site(rnl_node));
        m_dont_touch_mgr->add_dont_touch(dt);
        make_reg_unmovable(dt.get_drix_slot_id());
        // The same record is reused for the partner with just the slot replaced, so both halves
        // carry the same reason.
        dt.m_drix_slot_id = mgr.get_id_from_keeper_site(rnl_pair_node);
        m_dont_touch_mgr->add_dont_touch(dt);
        make_reg_unmovable(dt.get_drix_slot_id());
    }
}

void RTM_CONSTRAINT_GRAPH::add_synchronizer_constraints()
{
    // Allows the node after a synchronizer slot to move registers forward but not backward: weight
    // 0 towards the host gives r(dst) >= 0. Slots that are not in the dual graph are skipped.
    const uint32_t host = families_host_node_id();
    if (m_synchronizer == nullptr) return;
    const RTM_SYNCHRONIZER::SLOT_SET& slots = m_synchronizer->get_synchronizer_slots();
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        const int slot_id = *it;
        const int edge_id = m_dual_graph->find_edge(slot_id);
        if (edge_id < 0) continue;
        const RDG_EDGE& e = m_dual_graph->get_edge(static_cast<unsigned int>(edge_id));
        RBF_EDGE* edge = nullptr;
        add_non_timing_constraint_edge(e.get_dst_node_id(), host, 0, RBF_EDGE::SYNCHRONIZER_FW_ONLY, e.get_id(), l_none,
                                       &edge, l_no_atoms());
        if (families_dump_on())
            RTM_DBG::msg("added synchronizer constraint %d (rdg edge id %d, slot %s)", l_i(e.get_dst_node_id()),
                         l_i(e.get_id()),
                         m_drix_slot_mgr->get_slot_from_slot_id(slot_id).get_string(*m_drix_slot_mgr).c_str());
        // The side information is filed under the edge's debug id, so it can be stored only when
        // an edge came back.
        if (m_edge_info_mgr != nullptr && edge != nullptr) m_edge_info_mgr->set_synchronizer(edge->get_debug_id());
    }
}

// Lifts the forward-only rule of add_synchronizer_constraints by relaxing its edges in place.
// Without a synchronizer object it changes nothing and reports zero.
void RTM_CONSTRAINT_GRAPH::update_synchronizer_fw_only_constraints()
{
    const uint32_t host = families_host_node_id();
    unsigned int count = 0;
    if (m_synchronizer != nullptr) {
        for (unsigned int i = 0; i < m_dual_graph->get_num_edges(); ++i) {
            const RDG_EDGE& e = m_dual_graph->get_edge(i);
            if (!m_synchronizer->is_synchronizer_slot(e.get_drix_slot_id())) continue;
            RBF_EDGE* edge = find_edge_by_type(e.get_dst_node_id(), host, RBF_EDGE::SYNCHRONIZER_FW_ONLY, -1);
            // Two synchronizer slots can end at the same node and so lead to the same edge. It is
            // relaxed and counted once, and a second call counts none.
            if (edge == nullptr || edge->has_relaxed_weight()) continue;
            edge->relax_weight();
            mark_edge_dirty(edge);
            ++count;
        }
    }
    RTM_DBG::msg("Updated %u forward-only synchronizer constraints", count);
}

// Adds a 0-weight exception edge, which reads r(src) >= r(dst). In batch mode true means that the
// edge was queued; otherwise the result tells whether the insertion created it.
bool RTM_CONSTRAINT_GRAPH::add_exception_constraint(uint32_t src, uint32_t dst, uint32_t rdg_edge_id,
                                                    const RBF_EDGE_INFO_EXCEPTION& info, RBF_EDGE** out)
{
    if (m_batch_mode) {
        RBF_EDGE edge;
        edge.set_record(src, dst, 0, RBF_EDGE::EXCEPTION, rdg_edge_id, l_none, -1);
        // An exception edge comes from no timing path, so its slack is marked as not valid.
        edge.set_illegal_slack();
        // The exception type travels with the queued record because there is no edge yet to attach
        // the side information to.
        queue_constraint(edge, l_no_atoms(), static_cast<int32_t>(info.m_edge_type));
        return true;
    }
    RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
    // The side information is recorded whether or not the caller asked for
    // the edge, as the end of a batch does.
    RBF_EDGE* edge = nullptr;
    const bool created =
        add_non_timing_constraint_edge(src, dst, 0, RBF_EDGE::EXCEPTION, rdg_edge_id, l_none, &edge, l_no_atoms());
    if (out != nullptr) *out = edge;
    if (edge != nullptr && info.m_edge_type != RBF_EDGE_INFO_EXCEPTION::NONE && m_edge_info_mgr != nullptr)
        m_edge_info_mgr->set_exception(edge->get_debug_id(), info);
    return created;
}

// ---------------------------------------------------------------------------
// Variable-latency and RAM read/write latency limits
// ---------------------------------------------------------------------------

void RTM_CONSTRAINT_GRAPH::add_vlat_constraints(int max_enter, int max_leave, const RTM_VLAT_INFO* vlat_info, RTM_KSF*)
{
    // Bounds how far r of a variable-latency node may move in each direction. Limits are found per
    // latency type and direction, and the tightest one becomes the weight of an edge to or from
    // the host. A negative limit means no limit.
    GEN_SCOPED_PROFILE_BIN bin("add_vlat_constraints", "RTM");
    const uint32_t host = families_host_node_id();
    const bool verbose = families_dump_on() && l_level2();
    for (uint32_t n = 0; n < m_dual_graph->get_num_nodes(); ++n) {
        const RDG_NODE& node = m_dual_graph->get_node(n);
        if (!node.is_variable_latency()) continue;
        // Index 0 is forward and index 1 backward, the same numbering that m_limit and m_limit_max
        // use.
        int bound[2] = {-1, -1};
        for (int t = IN_VLAT; t < MAX_VLAT; ++t) {
            const VLAT_TYPE type = static_cast<VLAT_TYPE>(t);
            if (!node.is_variable_latency_type(type)) continue;
            for (int k = 0; k < 2; ++k) {
                const VLAT_DIRECTION dir = k == 0 ? VLAT_FORWARD : VLAT_BACKWARD;
                int limit = RTM_VLAT_INFO::get_default_vlat_limit(type, dir, max_enter, max_leave);
                int maximum = RTM_VLAT_INFO::get_default_vlat_limit_max(type, dir, max_enter, max_leave);
                if (vlat_info != nullptr) {
                    limit = vlat_info->get_configured_vlat_limit(n, limit, type, dir);
                    maximum = vlat_info->get_configured_vlat_limit_max(n, maximum, type, dir);
                    // The maximum caps the limit and also stands in for a missing one: limit 5 or
                    // -1 with maximum 3 both become 3. A limit therefore never stays open where a
                    // maximum exists, and update_vlat_constraints counts on that.
                    if (maximum >= 0 && (limit < 0 || limit > maximum)) limit = maximum;
                    // The final values are stored per type because the edge keeps only the
                    // tightest of them; update_vlat_constraints reads and raises them later.
                    RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& info = vlat_info->get_rtm_vlat_info_node(n)->get_info(type);
                    info.m_limit[k] = limit;
                    info.m_limit_max[k] = maximum;
                }
                // A node of both types takes the smaller limit: 4 for one and 2 for the other give
                // 2. Negative values are passed over, so an open type does not loosen the other
                // one.
                if (limit >= 0 && (bound[k] < 0 || limit < bound[k])) bound[k] = limit;
            }
        }
        if (bound[0] >= 0) {
            if (verbose) RTM_DBG::msg("added vlat constraint %d -> %d weight %d", l_i(host), l_i(n), bound[0]);
            // Gives r(n) <= bound[0].
            add_non_timing_constraint_edge(host, n, bound[0], RBF_EDGE::VLAT_LIMIT, l_none, l_none, nullptr,
                                           l_no_atoms());
        }
        if (bound[1] >= 0) {
            if (verbose) RTM_DBG::msg("added vlat constraint %d -> %d weight %d", l_i(n), l_i(host), bound[1]);
            // Gives r(n) >= -bound[1]; the limit is a distance, so the weight is positive here
            // too.
            add_non_timing_constraint_edge(n, host, bound[1], RBF_EDGE::VLAT_LIMIT, l_none, l_none, nullptr,
                                           l_no_atoms());
        }
    }
}

// Raises the latency limits of one type in one direction, driven by one node that needs delta
// more. The other nodes of the type are raised too, but not beyond the new limit of that node or
// their own maximum. Limits are never lowered. add_vlat_constraints must have run with the same
// vlat_info, as it fills the records used here. MAX_VLAT is accepted and changes nothing.
void RTM_CONSTRAINT_GRAPH::update_vlat_constraints(uint32_t rdg_node_id, int vlat_type, int direction, int delta,
                                                   const RTM_VLAT_INFO& vlat_info)
{
    if (vlat_type < IN_VLAT || vlat_type > MAX_VLAT)
        MSG_INTERNAL_ERROR::report("Invalid vlat type", "RTM", __FILE__, __LINE__);
    const uint32_t host = families_host_node_id();
    const VLAT_TYPE type = static_cast<VLAT_TYPE>(vlat_type);
    const int k = direction == VLAT_FORWARD ? 0 : 1;
    const VLAT_DIRECTION dir = k == 0 ? VLAT_FORWARD : VLAT_BACKWARD;
    const bool verbose = CFG::RTM_SKYHOP_VERBOSE.m_value && l_level2();
    unsigned int count = 0;
    if (type != MAX_VLAT) {
        // Read before the loop, which also updates this node's own record. With a limit of 2 and
        // delta 3 the group value is 5.
        const int group = delta + vlat_info.get_rtm_vlat_info_node(rdg_node_id)->get_info(type).m_limit[k];
        for (uint32_t m = 0; m < m_dual_graph->get_num_nodes(); ++m) {
            if (!m_dual_graph->get_node(m).is_variable_latency_type(type)) continue;
            RBF_EDGE* edge = k == 0 ? find_edge_by_type(host, m, RBF_EDGE::VLAT_LIMIT, -1)
                                    : find_edge_by_type(m, host, RBF_EDGE::VLAT_LIMIT, -1);
            // A node that got no bound in this direction has no edge and needs no update.
            if (edge == nullptr) continue;
            RTM_VLAT_INFO_NODE* record = vlat_info.get_rtm_vlat_info_node(m);
            RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& info = record->get_info(type);
            const int old_node_vlat_limit = info.m_limit[k];
            const int max_limit = info.m_limit_max[k];
            int candidate;
            if (old_node_vlat_limit < 0) {
                candidate = max_limit >= 0 ? max_limit : old_node_vlat_limit;
            } else {
                // With delta 3 and a group value of 5, an old limit of 1 becomes 4. An old limit
                // of 4 would become 7 and is cut to 5 below; with a maximum of 4 it would stay at
                // 4 and the node would be skipped.
                candidate = std::max(old_node_vlat_limit + delta, 0);
                if (max_limit >= 0 && max_limit < candidate) candidate = max_limit;
            }
            if (candidate > 0 && candidate > group) candidate = group;
            // Skips nodes that would not gain, including open ones without a maximum, where the
            // candidate equals the old negative value.
            if (candidate <= old_node_vlat_limit) {
                if (old_node_vlat_limit >= 0 && verbose)
                    RTM_DBG::msg("Skyhop: NOT updating edge %d -> %d weight %d, vlat_limit %d, because of max limit: "
                                 "node %d group %d",
                                 l_i(edge->get_src_node_id()), l_i(edge->get_dst_node_id()), edge->get_weight(),
                                 old_node_vlat_limit, record->get_node_limit_max(dir), group);
                continue;
            }
            // An open limit cannot get this far, since add_vlat_constraints replaces it by the
            // maximum where there is one.
            RTM_ASSERT(old_node_vlat_limit >= 0);
            const int overall_before = record->get_node_limit(dir);
            info.m_limit[k] = candidate;
            const int overall_after = record->get_node_limit(dir);
            // The edge carries the tightest limit over the node's types, so raising one type may
            // change it by less or not at all. Applying just the difference in the overall limit
            // keeps whatever else has been worked into the weight since it was added.
            const int new_weight = edge->get_weight() + (overall_after - overall_before);
            if (verbose)
                RTM_DBG::msg("Skyhop: updating edge %d -> %d weight from %d to %d, vlat_limit from %d to %d, overall "
                             "vlat limit from %d to %d",
                             l_i(edge->get_src_node_id()), l_i(edge->get_dst_node_id()), edge->get_weight(), new_weight,
                             old_node_vlat_limit, candidate, overall_before, overall_after);
            l_check_weight(new_weight);
            edge->set_weight(new_weight);
            mark_edge_dirty(edge);
            ++count;
        }
    }
    RTM_DBG::msg("Updated %u vlat constraints of type %s and direction %s by %u", count,
                 RTM_VLAT_INFO::get_vlat_type_name(vlat_type), k == 0 ? "VLAT_FORWARD" : "VLAT_BACKWARD",
                 static_cast<unsigned int>(delta));
}

// Adds one edge per entry of the latency table. The entry's key gives the two nodes and its limit
// w the weight, so r(b) - r(a) <= w. The bridge node serves to find the registers on both sides,
// whose dual-graph edges are recorded with the constraint.
void RTM_CONSTRAINT_GRAPH::add_ram_rw_latency_constraints(RTM_RAM_RW_LATENCY_INFO* ram_rw_latency_info)
{
    RTM_ASSERT(ram_rw_latency_info);
    l_check_single_clock_ram_option();
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const RNL_NETLIST* rnl_netlist = mgr.rnl_netlist();
    const bool verbose = families_dump_on() && l_level2();
    for (const auto& entry : ram_rw_latency_info->m_latency_info) {
        const uint32_t a = entry.first.first;
        const uint32_t b = entry.first.second;
        const int w = entry.second.m_latency_limit;
        const RNL_NODE_P connect_node = rnl_netlist->find_node(entry.second.m_bridge_node_id);
        RTM_ASSERT(connect_node);
        // The bridge must have exactly one fanout and one synch edge; otherwise taking the first
        // of each below would pick one of several registers.
        RTM_ASSERT(connect_node->fanout_edges_size(rnl_netlist) == 1);
        RTM_ASSERT(connect_node->deprecated_synch_edges_size(rnl_netlist) == 1);
        const RNL_NODE_P src_node = (*connect_node.begin_synch_edges(rnl_netlist)).get_src_node(rnl_netlist);
        RTM_ASSERT(src_node);
        const RNL_NODE_P dst_node = (*connect_node.fanouts(rnl_netlist).first).get_dst_node(rnl_netlist);
        RTM_ASSERT(dst_node);
        const int first = m_dual_graph->find_edge(src_node);
        // Either side may be missing from the dual graph. The constraint is added all the same,
        // with l_none as that side's edge id.
        int second = -1;
        if (mgr.is_node_keeper_site(dst_node)) second = m_dual_graph->find_edge(mgr.get_id_from_keeper_site(dst_node));
        if (verbose)
            RTM_DBG::msg("added ram latency constraint %d -> %d weight %d (regs %s -> %s)", l_i(a), l_i(b), w,
                         src_node.get_string_name(rnl_netlist).c_str(), dst_node.get_string_name(rnl_netlist).c_str());
        add_non_timing_constraint_edge(a, b, w, RBF_EDGE::RAM_RW_LATENCY_LIMIT,
                                       first < 0 ? l_none : static_cast<uint32_t>(first),
                                       second < 0 ? l_none : static_cast<uint32_t>(second), nullptr, l_no_atoms());
    }
}

// Changes every read/write latency limit by delta, in the table and on the matching edge, so that
// the two stay in step. The table must be the one add_ram_rw_latency_constraints was given, as
// each entry needs its edge. The result is always 0.
int RTM_CONSTRAINT_GRAPH::update_ram_rw_latency_constraints(int delta, RTM_RAM_RW_LATENCY_INFO* ram_wr_latency_info)
{
    RTM_ASSERT(ram_wr_latency_info);
    l_check_single_clock_ram_option();
    const bool verbose = families_dump_on() && l_level2();
    for (auto& entry : ram_wr_latency_info->m_latency_info) {
        const uint32_t a = entry.first.first;
        const uint32_t b = entry.first.second;
        entry.second.m_latency_limit += delta;
        if (verbose) RTM_DBG::msg("about to add capacity to edge %d -> %d", l_i(a), l_i(b));
        RBF_EDGE* edge = find_edge_by_type(a, b, RBF_EDGE::RAM_RW_LATENCY_LIMIT, -1);
        RTM_ASSERT(edge);
        // Delta is added to the present weight instead of writing the new limit, so earlier
        // adjustments to the weight are kept.
        const int new_weight = edge->get_weight() + delta;
        l_check_weight(new_weight);
        edge->set_weight(new_weight);
        mark_edge_dirty(edge);
    }
    return 0;
}
