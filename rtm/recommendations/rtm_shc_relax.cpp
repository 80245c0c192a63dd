// Skyhop: constraint relaxation at a dual-graph edge that received a
// pipeline register, and the relaxation of high-fanout (broadcast) signals.
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_format.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_hold.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

namespace {

bool l_verbose() { return RTM_CFG::RTM_SKYHOP_VERBOSE.m_value; }
bool l_path_verbose() { return RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_VERBOSE.m_value; }
bool l_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

// The line passed on is that of this helper, so the text, usually the failed condition, is what
// tells one check from another. Because the function is noreturn, callers need no fallback after a
// failed check.
[[noreturn]] void l_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

}  // namespace

// Register count of an edge after the cumulative retiming: the stored count plus the lag of the
// source minus the lag of the destination. An edge with 1 register, r(src) = 0 and r(dst) = 1 ends
// up with 0 and then counts as an empty slot in the searches below.
int RTM_SHC::regs_after_retiming(const RDG_EDGE& edge) const
{
    const RTM_RETIMING_SOLUTION* r = m_flow_state.cumulative_solution();
    int count = edge.get_reg_count();
    // A null or empty solution means no node has moved, so the stored count is already the answer.
    // Calling get_r on it is avoided.
    if (r != nullptr && r->get_size() != 0)
        count += r->get_r(edge.get_src_node_id()) - r->get_r(edge.get_dst_node_id());
    return count;
}

// An absent node yields "INVALID", so log statements can pass any node without a check of their
// own.
std::string RTM_SHC::node_name(RNL_NODE_P node) const
{
    return node.is_present() ? node.get_string_name(m_flow_state.rnl_netlist()) : std::string("INVALID");
}

// Checks the id before the edge is fetched, since a constraint may carry an edge id that is not
// valid in the dual graph.
std::string RTM_SHC::keeper_name(unsigned int rdg_edge_id) const
{
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    if (!dual_graph.is_valid_edge_id(rdg_edge_id)) return "INVALID";
    return node_name(dual_graph.get_edge(rdg_edge_id).get_keeper_node(*m_flow_state.drix_slot_mgr()));
}

// The slot id is the id of the anchor node that belongs to the keeper. fixup_broadcast_signal
// compares these ids with get_drix_slot_id() of dual-graph edges, so both must stay in the same
// numbering.
int RTM_SHC::slot_id_of_keeper(RNL_NODE_P keeper) const
{
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    const RNL_NODE_P anchor = mgr.get_anchor_node_from_keeper_site(keeper);
    if (!anchor.is_present()) l_error("anchor");
    if (!mgr.is_node_anchor_site(anchor)) l_error("is_node_anchor_site(anchor)");
    return anchor.get_id();
}

// Lifts the BASIC constraints from the source to the destination of the edge up to the number of
// registers that can now be taken off it, and returns how many were lifted. It returns 0 when the
// edge lies inside one component, and also when the constraints were already loose enough.
int RTM_SHC::relax_basic_constraints_at_edge(RDG_EDGE& edge)
{
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    RTM_CONSTRAINT_GRAPH& graph = *m_flow_state.constraint_graph();
    const RDG_NODE_ID s = edge.get_src_node_id();
    const RDG_NODE_ID d = edge.get_dst_node_id();
    // 1. A register inside a strongly connected component cannot move.
    if (const RTM_SCC* scc = m_flow_state.scc()) {
        // The test for the invalid group must come first: two nodes that belong to no component
        // would otherwise compare equal and look like members of the same one.
        const unsigned int group = scc->node_id_to_group_id(s);
        if (group != RTM_INVALID_SCC_GROUP_ID && group == scc->node_id_to_group_id(d)) {
            const RNL_NODE_P keeper = edge.get_keeper_node(*m_flow_state.drix_slot_mgr());
            if (!keeper.is_present()) l_error("rnl_node");
            lp_warning_msg("Warning: The pipeline register we added to rdg edge %d won't be able to move because it "
                           "is part of a resolution scc.",
                           static_cast<int>(edge.get_id()));
            lp_warning_msg(" Rdg edge name: %s", node_name(keeper).c_str());
            lp_warning_msg(" Rdg src node: %d, dst node: %d, scc: %d", static_cast<int>(s), static_cast<int>(d),
                           static_cast<int>(group));
            // Nothing has been changed at this point, so the constraint graph is not marked as
            // edited.
            return 0;
        }
    }
    // 2. The smallest register count over the parallel edges s -> d.
    const RTM_RETIMING_SOLUTION* r = m_flow_state.cumulative_solution();
    // Parallel edges share both end nodes, so one lag value holds for all of them and is worked
    // out once, before the loop.
    const int lag = (r != nullptr && r->get_size() != 0) ? r->get_r(s) - r->get_r(d) : 0;
    int min_basic_weight = INT_MAX;
    const RDG_NODE& src = dual_graph.get_node(s);
    // The out range of s also holds edges to other nodes, so the loop filters on d. With registers
    // 2 and 1 on two parallel edges, a lag of 0 and a minimum of 0 on both, the result is 1: the
    // tightest edge decides for all, because they gain and lose registers together.
    for (unsigned int k = src.out_begin(); k < src.out_end(); ++k) {
        const RDG_EDGE& parallel = dual_graph.get_edge(dual_graph.get_combined_edge_from_offset(k));
        if (parallel.get_dst_node_id() != d) continue;
        min_basic_weight = std::min(min_basic_weight, parallel.get_reg_count() + lag - parallel.get_reg_min());
    }
    // The edge passed in is itself expected among the out edges of s, so finding none means the
    // dual graph is inconsistent.
    if (min_basic_weight == INT_MAX) l_error("min_basic_weight != INT_MAX");
    // 3.
    int raised = 0;
    for (auto it = graph.begin_src_edges(s); it != graph.end_src_edges(s); ++it) {
        RBF_EDGE* c = *it;
        if (c->get_type() != RBF_EDGE::BASIC || c->get_dst_node_id() != d) continue;
        // Weights only go up here. A constraint that is already at or above the new bound is left
        // as it is and is not counted.
        if (c->get_weight() >= min_basic_weight) continue;
        // The limit is checked only when a weight is about to be stored, so a large minimum does
        // no harm if no constraint needs it.
        if (min_basic_weight > SHRT_MAX) l_error("weight <= SHRT_MAX");
        c->set_weight(min_basic_weight);
        ++raised;
    }
    // The graph is marked as edited once, after all weights are set, and only if at least one
    // changed.
    if (raised != 0) graph.note_edit();
    return raised;
}

// Collects into visited each node reachable from the given one over edges without registers, and
// into terminal_edges the edges with registers where the search stopped. Both sets are added to,
// not cleared, so a caller can run several starts into the same pair and nodes already reached are
// not searched again.
void RTM_SHC::find_rdg_nodes(const RDG_NODE& node, KTL_HASH_SET_LITE<unsigned>& visited,
                             KTL_HASH_SET_LITE<unsigned>& terminal_edges, bool forward, const std::string& indent)
{
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    const bool verbose = l_path_verbose();
    // Depth first over register-free edges with an explicit stack: a
    // register-free stretch of a routed design can hold far more slots than
    // a call stack should nest (every routing hop has one), and it is
    // searched whole, in the order of a recursive walk. A frame keeps its
    // depth; the indent is made only for the log.
    struct FRAME
    {
        // Next offset to look at and the end offset, both into the combined edge numbering; the
        // range is the out edges going forward and the in edges going backward.
        unsigned int next;
        unsigned int end;
        size_t depth;
    };
    std::vector<FRAME> stack;
    auto ind = [&indent](size_t depth) { return indent + std::string(depth, '|'); };
    // Marks a node and pushes a frame for it. A node seen before, or one without edges in the
    // search direction, gets no frame, so the main loop simply carries on with the frame below.
    auto enter = [&](const RDG_NODE& n, size_t depth) {
        if (verbose) RTM_DBG::msg("%slooking at node %d", ind(depth).c_str(), static_cast<int>(n.get_id()));
        if (visited.exists(n.get_id())) {
            if (verbose) RTM_DBG::msg("%snode already visited, bail!", ind(depth).c_str());
            return;
        }
        // Marked before its edges are followed, so a ring of empty edges ends at this node instead
        // of going round forever. A node without further edges is still recorded as reached.
        visited.insert(n.get_id());
        const unsigned int begin = forward ? n.out_begin() : n.in_begin();
        const unsigned int end = forward ? n.out_end() : n.in_end();
        if (begin == end) {
            if (verbose) RTM_DBG::msg("%sdone", ind(depth).c_str());
            return;
        }
        stack.push_back(FRAME{begin, end, depth});
    };
    enter(node, 0);
    while (!stack.empty()) {
        FRAME& top = stack.back();
        if (top.next == top.end) {
            if (verbose) RTM_DBG::msg("%sdone", ind(top.depth).c_str());
            stack.pop_back();
            continue;
        }
        // The offset is advanced before the edge is handled, so when a deeper frame is popped this
        // one resumes with its next edge.
        const RDG_EDGE& edge = dual_graph.get_edge(dual_graph.get_combined_edge_from_offset(top.next++));
        // An edge with registers is recorded but not crossed. The nodes behind it belong to a
        // later level, which find_rdg_nodes_by_level works out from the register count.
        if (regs_after_retiming(edge) != 0) {
            terminal_edges.insert(edge.get_id());
            if (verbose)
                RTM_DBG::msg("%sfound terminal edge! %d %s", ind(top.depth).c_str(), static_cast<int>(edge.get_id()),
                             node_name(edge.get_keeper_node(mgr)).c_str());
            continue;
        }
        const RDG_NODE_ID next = forward ? edge.get_dst_node_id() : edge.get_src_node_id();
        if (next == RDG_INVALID_NODE_ID) l_error("next_id != RDG_INVALID_NODE_ID");
        if (verbose)
            RTM_DBG::msg("%sfound empty slot %s, continue search to node %d", ind(top.depth).c_str(),
                         node_name(edge.get_keeper_node(mgr)).c_str(), static_cast<int>(next));
        const size_t deeper = top.depth + 1;  // `top` dies with the push
        enter(dual_graph.get_node(next), deeper);
    }
}

// Fills one node set per register distance: level i holds the nodes reachable from the start over
// some path with i registers after retiming. A node can be in several levels when paths with
// different counts lead to it. For example, an edge with 2 registers leaving a level 0 node makes
// its far end a start of level 2, and level 1 gains nothing from it.
void RTM_SHC::find_rdg_nodes_by_level(const RDG_NODE& start, std::vector<KTL_HASH_SET_LITE<unsigned>>& nodes_by_level,
                                      bool forward, int max_level)
{
    // At least one level is needed, because the start node is placed in starts[0] right away.
    RTM_ASSERT(max_level >= 1);
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    const bool verbose = l_path_verbose();
    std::vector<std::vector<unsigned>> starts(static_cast<size_t>(max_level));
    starts[0].push_back(start.get_id());
    for (int i = 0; i < max_level; ++i) {
        if (verbose && l_channel()) RTM_DBG::msg("Exploring level %d (max %d)", i, max_level);
        // Both sets are fresh for each level. Sharing visited between levels would hide a node
        // that is reachable with different register counts.
        KTL_HASH_SET_LITE<unsigned> visited;
        KTL_HASH_SET_LITE<unsigned> terminal_edges;
        for (const unsigned id : starts[static_cast<size_t>(i)]) {
            if (verbose && l_channel()) RTM_DBG::msg("Looking at starting node %d", static_cast<int>(id));
            find_rdg_nodes(dual_graph.get_node(id), visited, terminal_edges, forward, "");
        }
        // The caller must pass an empty vector. One set is pushed per level, even when it is
        // empty, so that index and level stay equal.
        if (nodes_by_level.size() != static_cast<size_t>(i)) l_error("nodes_by_level.size() == i");
        nodes_by_level.push_back(visited);
        if (verbose) {
            RTM_DBG::msg("Just pushed back a level, it looks like this: ");
            for (const unsigned id : visited) RTM_DBG::msg("    %d", static_cast<int>(id));
        }
        for (const unsigned edge_id : terminal_edges) {
            const RDG_EDGE& edge = dual_graph.get_edge(edge_id);
            const int k = regs_after_retiming(edge);
            // A count above zero guarantees that the next start goes to a later level. It also
            // keeps the list of the current level from growing after it has been searched.
            if (k <= 0) l_error("reg_count > 0");
            const RDG_NODE_ID next = forward ? edge.get_dst_node_id() : edge.get_src_node_id();
            const int level = i + k;
            if (verbose)
                RTM_DBG::msg("Continue on node %d (level %d) because of terminal edge %s", static_cast<int>(next),
                             level, node_name(edge.get_keeper_node(mgr)).c_str());
            // Starts at or beyond max_level are dropped, which bounds the search even when the
            // graph has loops through registers.
            if (level < max_level) starts[static_cast<size_t>(level)].push_back(next);
        }
    }
}

// Adds one to the weight of the setup constraints of this superct whose paths can run through the
// edge, and returns how many were changed. Such a path starts at a fan-in node i registers before
// the edge and ends at a fan-out node j registers after it, so its weight before the new register
// is original_reg_count - 1 + i + j.
int RTM_SHC::relax_timing_constraints_at_edge(const RDG_EDGE& edge, int superct, int original_reg_count,
                                              int slack_delta)
{
    const int max_weight = RTM_CFG::RTM_MAX_WEIGHT_FOR_BROKEN_TIMING_CONSTRAINT_SEARCH.m_value;
    // The highest level still of use is the one where the other side is at level 0 and the weight
    // equals max_weight. With max_weight 3 and original_reg_count 1, i + j may run from 0 to 3,
    // which makes 3 - 1 + 2 = 4 levels.
    const int levels = max_weight - original_reg_count + 2;
    // No level can give a weight within the limit, and find_rdg_nodes_by_level requires at least
    // one.
    if (levels < 1) return 0;
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    RTM_CONSTRAINT_GRAPH& graph = *m_flow_state.constraint_graph();
    const bool verbose = l_path_verbose();
    std::vector<KTL_HASH_SET_LITE<unsigned>> fanin;
    std::vector<KTL_HASH_SET_LITE<unsigned>> fanout;
    // Fan-in is searched backward from the source and fan-out forward from the destination, so
    // registers on the edge itself are counted in neither level; original_reg_count stands for
    // them.
    find_rdg_nodes_by_level(dual_graph.get_node(edge.get_src_node_id()), fanin, false, levels);
    find_rdg_nodes_by_level(dual_graph.get_node(edge.get_dst_node_id()), fanout, true, levels);
    if (verbose) {
        for (const auto* side : {&fanin, &fanout}) {
            RTM_DBG::msg(side == &fanin ? "The fanin nodes look like this:" : "The fanout nodes look like this:");
            for (size_t l = 0; l < side->size(); ++l) {
                RTM_DBG::msg("  Level %lu", static_cast<unsigned long>(l));
                for (const unsigned id : (*side)[l]) RTM_DBG::msg("    %d", static_cast<int>(id));
            }
        }
    }
    // Each constraint is relaxed at most once: one added register is one
    // more register on every path through the edge, whatever the levels.
    KTL_HASH_SET_LITE<unsigned> relaxed;
    int count = 0;
    for (int i = 0; i < levels; ++i) {
        if (verbose && l_channel())
            for (int j = 0; j < levels && original_reg_count - 1 + i + j <= max_weight; ++j)
                RTM_DBG::msg("Looking for a timing constraint from i=%zu to j=%zu with weight=%d "
                             "(original_reg_count=%d)",
                             static_cast<size_t>(i), static_cast<size_t>(j), original_reg_count - 1 + i + j,
                             original_reg_count);
        // One scan of the level's constraints: a weight names its one
        // fan-out level j (weight = original_reg_count - 1 + i + j).
        for (const unsigned u : fanin[static_cast<size_t>(i)]) {
            // The end is looked up once: weights change, the lists do not.
            const auto end = graph.end_src_edges(u);
            for (auto it = graph.begin_src_edges(u); it != end; ++it) {
                RBF_EDGE* c = *it;
                // Only setup constraints with the same signed superct are touched; others between
                // the same nodes keep their weight.
                if (!c->is_setup() || c->get_signed_super_ct() != superct) continue;
                const int w = c->get_weight();
                // Solves the weight formula for j. With original_reg_count 1, i = 1 and a weight
                // of 3, j is 3 - 0 - 1 = 2, so the destination must be in fan-out level 2.
                const int j = w - (original_reg_count - 1) - i;
                // This must precede the lookup below, because j indexes fanout. A negative j means
                // the weight is too small for a path that already has i registers before the edge.
                if (j < 0 || j >= levels || w > max_weight) continue;
                // A source can be in several fan-in levels, and a weight that has just been raised
                // could match again at a later one. The set of relaxed ids stops that second
                // increase.
                if (!fanout[static_cast<size_t>(j)].exists(c->get_dst_node_id()) || relaxed.exists(c->get_id()))
                    continue;
                if (verbose) {
                    RTM_DBG::msg("Found constraint from %d (level %lu) to %d (level %lu), with weight %d. Path:",
                                 static_cast<int>(c->get_src_node_id()), static_cast<unsigned long>(i),
                                 static_cast<int>(c->get_dst_node_id()), static_cast<unsigned long>(j), w);
                    RTM_NC_PATH path;
                    m_flow_state.nc_analyzer()->find_path_for_edge(c, path, false);
                    for (const RTM_NC_PATH_ENTRY& entry : path)
                        RTM_DBG::msg("  %s", node_name(entry.get_rnl_node()).c_str());
                }
                if (RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS.m_value) {
                    if (!c->is_setup()) l_error("is_setup()");
                    const RTM_SLACK old_slack = c->get_slack();
                    // Summed in 64 bits and capped at 2147483646, so adding a positive delta to a
                    // slack near the top of the int range cannot wrap. A slack of -200 with a
                    // delta of 500 becomes 300.
                    const int64_t sum = static_cast<int64_t>(old_slack.m_slack) + slack_delta;
                    const int new_slack = static_cast<int>(std::min<int64_t>(sum, 2147483646));
                    RTM_DBG::msg("changed slack from %d to %d for %s", old_slack.m_slack, new_slack,
                                 c->dump().c_str());
                    // Only the slack value changes; the relationship is carried over from the old
                    // slack.
                    c->set_slack(RTM_SLACK(new_slack, old_slack.m_relationship));
                }
                if (w + 1 > SHRT_MAX) l_error("weight <= SHRT_MAX");
                c->set_weight(w + 1);
                // The constraint id is remembered rather than its end nodes, since several
                // constraints can join the same pair of nodes.
                relaxed.insert(c->get_id());
                ++count;
            }
        }
    }
    if (count != 0) graph.note_edit();
    return count;
}

// --- Broadcast signals ------------------------------------------------------------------------

CDB_ATOM_OTERM* RTM_SHC::get_broadcast_oterm_from_sp_constraint(RBF_EDGE* edge)
{
    RTM_ASSERT(edge != nullptr);
    const int type = edge->get_int_type();
    // Only these two constraint types are traced to a signal; the others give null. An
    // architectural constraint has just the slot trace to go by, while a static hold constraint
    // can also fall back on its hold paths.
    if (type != RBF_EDGE::ARCHITECTURAL && type != RBF_EDGE::STATIC_HOLD) return nullptr;
    RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    const RNL_NETLIST* rnl = m_flow_state.rnl_netlist();
    // 1. An empty slot inside the signal's routing tree traces back to it.
    if (!dual_graph.is_valid_edge_id(edge->get_edge1())) l_error("is_valid_edge_id(edge_id)");
    const RDG_EDGE& first = dual_graph.get_edge(edge->get_edge1());
    const RNL_NODE_P keeper1 = first.get_keeper_node(mgr);
    // A slot holding a register is not traced. This uses the count stored on the edge, without the
    // lags of the retiming solution.
    if (first.get_reg_count() <= 0) {
        const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(first.get_drix_slot_id());
        // Only routing and input-term slots lie on a routing tree; a register
        // output or buried slot is where a signal starts.
        if (!slot.is_original_ff_register() && slot.get_type() != RTM_NODE_TYPE_BURIED) {
            CDB_ATOM_OTERM* oterm = trace_slot_back_to_driving_oterm(slot);
            // If the trace ends at nothing, or at an output term with too little fanout, control
            // falls through to the hold paths instead of giving up.
            if (oterm != nullptr && is_high_fanout_oterm(oterm)) return oterm;
        }
    }
    // 2.
    if (type != RBF_EDGE::STATIC_HOLD) return nullptr;
    // 3. The hold paths behind the constraint.
    RNL_NODE_P keeper2;
    // The second edge may be invalid; keeper2 then stays absent, and it is that absent node the
    // path end is compared with.
    if (dual_graph.is_valid_edge_id(edge->get_edge2()))
        keeper2 = dual_graph.get_edge(edge->get_edge2()).get_keeper_node(mgr);
    RTM_STATIC_HOLD hold(&dual_graph, m_flow_state.constraint_graph(), m_flow_state.skip(), m_flow_state.clock_map(),
                         &m_flow_state.timing_analysis()->m_common_timing_analysis->get_domain_mgr(),
                         const_cast<RTM_DELAY_MODEL*>(m_flow_state.delay_model()), mgr, m_flow_state.corner_mgr());
    // The chosen path below is a pointer into this container, so it must stay alive and unchanged
    // until the last loop is done.
    RTM_STATIC_HOLD::NC_PATHS paths;
    hold.enumerate_hold_paths(edge->get_src_node_id(), edge->get_dst_node_id(), &paths);
    // 4. and 5. The last path from keeper 1 to keeper 2.
    const RTM_NC_PATH* chosen = nullptr;
    for (const RTM_NC_PATH& path : paths)
        if (!path.empty() && path.front().get_rnl_node() == keeper1 && path.back().get_rnl_node() == keeper2)
            chosen = &path;
    if (chosen == nullptr) {
        RTM_DBG::msg("WARNING: get_broadcast_oterm_from_sp_constraint found a hold constraint with no valid path!");
        return nullptr;
    }
    // 6. The first high-fanout output term on it.
    for (const RTM_NC_PATH_ENTRY& entry : *chosen) {
        const RNL_NODE_P node = entry.get_rnl_node();
        if (!node.is_present()) continue;
        // Nodes that exist only in the RTM netlist, with no TDB node behind them, are passed over
        // before an output term is asked for.
        if (node.is_rtm() && !node.is_tdb_backed()) continue;
        const CDB_ATOM_OTERM* oterm = node.get_oterm();
        if (oterm != nullptr && is_high_fanout_oterm(oterm)) return const_cast<CDB_ATOM_OTERM*>(oterm);
    }
    (void)rnl;
    return nullptr;
}

// Walks backward from the slot's keeper while there is exactly one usable fan-in edge, and returns
// the output term it arrives at. It returns null when the walk meets a merge, a node with no
// usable driver or a loop. Slots of type FF and BURIED must not be passed in.
CDB_ATOM_OTERM* RTM_SHC::trace_slot_back_to_driving_oterm(const RTM_DRIX_SLOT& slot)
{
    if (slot.get_type() == RTM_NODE_TYPE_FF || slot.get_type() == RTM_NODE_TYPE_BURIED)
        l_error("slot.get_type() != RTM_NODE_TYPE_FF && slot.get_type() != RTM_NODE_TYPE_BURIED");
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    const RNL_NETLIST* rnl = m_flow_state.rnl_netlist();
    const RTM_SKIP* skip = m_flow_state.skip();
    RNL_NODE_P node = slot.get_keeper_site(mgr);
    if (!node.is_present()) l_error("rnl_node");
    const bool verbose = l_verbose();
    if (verbose) RTM_DBG::msg("trace to oterm: start @ %s", node_name(node).c_str());
    // The ids already walked; a loop without an output term would otherwise keep the walk going
    // forever.
    KTL_HASH_SET_LITE<int> seen;
    while (node.get_oterm() == nullptr && !seen.exists(node.get_id())) {
        seen.insert(node.get_id());
        RNL_EDGE_P only;
        int kept = 0;
        // For a register or latch only the synchronous edges are considered, for other nodes the
        // whole fan-in. The begin and end iterators must be chosen by the same test, or they would
        // not belong to the same range.
        const RNL_EDGE_ITER begin = node.is_reg_or_latch() ? node.synch_edges(rnl).first : node.begin_fanin(rnl);
        const RNL_EDGE_ITER end = node.is_reg_or_latch() ? node.synch_edges(rnl).second : RNL_NODE_P::end_fanin();
        for (RNL_EDGE_ITER it = begin; it != end; ++it) {
            const RNL_EDGE_P e = *it;
            if (skip->should_skip_edge_helper(e, false, true, false, true, nullptr, nullptr)) continue;
            // The first usable edge is kept, but counting goes on, so that a second one shows up
            // as a merge and ends the walk below.
            if (++kept == 1) only = e;
        }
        if (kept != 1) break;
        if (!only.is_present()) l_error("first_synch_edge");
        node = only.get_src_node(rnl);
        if (!node.is_present()) l_error("rnl_node");
        if (verbose) RTM_DBG::msg("    back to %s", node_name(node).c_str());
    }
    // After an early end the current node has no output term, so this one read gives the right
    // answer for each way out of the loop.
    const CDB_ATOM_OTERM* oterm = node.get_oterm();
    if (verbose) RTM_DBG::msg("    %s an oterm", oterm != nullptr ? "found" : "did not find");
    return const_cast<CDB_ATOM_OTERM*>(oterm);
}

// Appends to slots the ids of the slots reached from the output term, and to leaf_slots those of
// them with a branch that reaches no further slot. The start node comes from the RTM netlist when
// there is one and from the TDB netlist otherwise.
void RTM_SHC::get_slots_fed_by_oterm(CDB_ATOM_OTERM* oterm, std::vector<int>& slots, std::vector<int>& leaf_slots)
{
    RNL_NODE_P start;
    if (const RTM_NETLIST* rtm = m_flow_state.rtm_netlist())
        start = RNL_NODE_P(rtm->get_rtm_node_from_oterm(oterm));
    else
        start = RNL_NODE_P(m_flow_state.tdb_netlist()->get_tdb_node_from_oterm(oterm));
    if (!start.is_present()) l_error("oterm_rnl");
    KTL_HASH_SET_LITE<int> visited;
    get_slots_fed_by_oterm_helper(start, visited, slots, leaf_slots, "|");
}

// Returns whether the node is a slot or each of its followed branches leads to one. Take slot A
// driving slots B and C, which each drive an input term: B and C are leaves and A is not. If A
// also drove an input term directly, it would be a leaf too.
bool RTM_SHC::get_slots_fed_by_oterm_helper(RNL_NODE_P node, KTL_HASH_SET_LITE<int>& visited, std::vector<int>& slots,
                                            std::vector<int>& leaf_slots, std::string indent)
{
    const RTM_DRIX_SLOT_MGR& mgr = *m_flow_state.drix_slot_mgr();
    const RNL_NETLIST* rnl = m_flow_state.rnl_netlist();
    const RTM_SKIP* skip = m_flow_state.skip();
    const bool verbose = l_verbose();
    // An explicit stack: a node's result is made once its last fan-out is
    // done (post order), so deep routing trees cannot overflow the stack.
    // A frame keeps its depth; the indent is made only for the log.
    struct FRAME
    {
        RNL_NODE_P node;
        size_t depth;
        RNL_EDGE_ITER next;
        RNL_EDGE_ITER end;
        // Results gathered for the node: whether it is a slot, whether at least one fan-out was
        // followed, and whether all followed fan-outs returned true.
        bool keeper = false;
        bool explored = false;
        bool all_true = true;
    };
    std::vector<FRAME> stack;
    bool result = false;
    // The nodes entered, as bits by id; they go into `visited` at the end
    // (a negative id, which no store hands out, at once).
    std::vector<uint64_t> seen;
    size_t num_seen = 0;
    // Looked up once, so that the usual call with an empty set skips the hash lookup for each
    // node.
    const bool had_visited = visited.size() != 0;
    auto first_visit = [&](int id) {
        if (id < 0) return visited.insert(id).second;
        if (had_visited && visited.exists(id)) return false;
        // Sixty-four ids share one word: id 130 is bit 2 of word 2. The vector grows on demand, so
        // its size follows the highest id entered.
        const size_t word = static_cast<size_t>(id) >> 6;
        const uint64_t bit = uint64_t{1} << (id & 63);
        if (word >= seen.size()) seen.resize(word + 1, 0);
        if ((seen[word] & bit) != 0) return false;
        seen[word] |= bit;
        ++num_seen;
        return true;
    };
    // A routing tree's records are mostly numbered in walk order, but each
    // subtree starts in pages of its own. Once a node is entered, ask for
    // the records read when its subtree is done: the parent's next fan-out
    // edge, and the node at the end of the grandparent's next fan-out (that
    // edge was asked for one level up).
    const RTM_NETLIST* rtm = rnl->get_rtm_netlist();
    // These are only hints to the processor and do not affect the result. The iterator in a parent
    // frame has already moved past the child being entered, so it points at the next sibling.
    auto prefetch_next_subtrees = [&]() {
        const size_t size = stack.size();
        if (rtm == nullptr || size < 2) return;
        const RNL_EDGE_ITER& sibling = stack[size - 2].next;
        const auto& edges = rtm->edge_store().pages();
        // The page is checked first, because indexing the store needs a page that exists, even
        // just to form the address.
        if (sibling.m_is_rtm != 0 && edges.page_exists_at_index(sibling.m_edge_id))
            __builtin_prefetch(&edges[sibling.m_edge_id]);
        if (size < 3) return;
        const RNL_EDGE_ITER& uncle = stack[size - 3].next;
        if (uncle.m_is_rtm == 0 || uncle.m_edge_id < 0 || uncle.m_edge_id >= rtm->get_num_edges()) return;
        const RTM_EDGE* edge = rtm->find_edge(uncle.m_edge_id);
        const auto& nodes = rtm->node_store().pages();
        if (edge != nullptr && nodes.page_exists_at_index(edge->get_dst_id()))
            __builtin_prefetch(&nodes[edge->get_dst_id()]);
    };
    auto ind = [&indent](size_t depth) { return indent + std::string(depth, '|'); };
    auto enter = [&](RNL_NODE_P n, size_t depth) {
        if (!n.is_present()) l_error("node");
        // Each node may be entered once only. Meeting one again, by a loop or by two branches that
        // join, breaks the assumption that the fan-out is a tree and is an internal error.
        if (!first_visit(n.get_id())) l_error("!visited.exists(id)");
        const bool keeper = mgr.is_node_keeper_site(n);
        if (verbose)
            RTM_DBG::msg("%sexploring%s: %s", ind(depth).c_str(), keeper ? " (it's a slot!)" : "",
                         node_name(n).c_str());
        FRAME frame{n, depth, RNL_EDGE_ITER(), RNL_EDGE_ITER(), keeper};
        // An input term ends its branch. Its frame keeps two default iterators that compare equal,
        // so it is finished in the next round with nothing explored, which counts as reaching no
        // slot.
        if (n.get_iterm() != nullptr) {
            if (verbose) RTM_DBG::msg("%siterm, so stop traversing", ind(depth).c_str());
        } else {
            const RNL_EDGE_RANGE out = n.fanouts(rnl);
            frame.next = out.first;
            frame.end = out.second;
        }
        stack.push_back(std::move(frame));
        prefetch_next_subtrees();
    };
    auto finish = [&](const FRAME& frame) {
        // Without the explored test, a node with no usable fan-out would count as reaching slots,
        // because all_true starts as true.
        const bool reaches_slots = frame.explored && frame.all_true;
        if (!frame.keeper) return reaches_slots;
        slots.push_back(slot_id_of_keeper(frame.node));
        if (!reaches_slots) {
            leaf_slots.push_back(slots.back());
            if (verbose)
                RTM_DBG::msg("%salso a leaf slot! (%s)", ind(frame.depth).c_str(), node_name(frame.node).c_str());
        }
        // A slot reports true to its parent even when it is a leaf; the parent only asks whether
        // its branches run into slots.
        return true;
    };
    enter(node, 0);
    while (!stack.empty()) {
        FRAME& top = stack.back();
        bool descended = false;
        while (top.next != top.end) {
            const RNL_EDGE_P e = *top.next;
            ++top.next;
            const RNL_NODE_P dst = e.get_dst_node(rnl);
            if (!dst.is_present()) continue;
            // Skipped edges and absent destinations do not set explored, so a node with nothing
            // but such edges is treated as a dead end.
            if (skip->should_skip_edge_helper(e, false, true, false, true, nullptr, nullptr)) continue;
            top.explored = true;
            // The push inside may move the stack's storage, so top must not be used after this
            // call; the loop is left at once.
            enter(dst, top.depth + 1);
            descended = true;
            break;
        }
        if (descended) continue;
        // The frame is read by finish and must therefore be popped afterwards. The root is
        // finished last, so result ends up holding the root's answer.
        result = finish(stack.back());
        stack.pop_back();
        if (!stack.empty() && !result) stack.back().all_true = false;
    }
    visited.reserve(static_cast<unsigned int>(visited.size() + num_seen));
    // Takes the set bits of each word from the lowest up: the trailing zero count gives the
    // position, and bits & (bits - 1) clears it. Bit 2 of word 2 turns back into id 130.
    for (size_t word = 0; word < seen.size(); ++word)
        for (uint64_t bits = seen[word]; bits != 0; bits &= bits - 1)
            visited.insert(static_cast<int>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    return result;
}

// Finds the high-fanout signal behind one constraint and disables the architectural and static
// hold constraints tied to its slots across the whole graph. The option must be on, the constraint
// must lead to such a signal, and each signal may be handled once only; anything else is an
// internal error.
void RTM_SHC::fixup_broadcast_signal(RBF_EDGE* edge)
{
    if (!RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.m_value) l_error("RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS");
    RTM_CONSTRAINT_GRAPH& graph = *m_flow_state.constraint_graph();
    const bool verbose = l_verbose();
    if (verbose) {
        RTM_DBG::msg("fixing a constraint caused by broadcast!");
        RTM_DBG::msg("    %s", edge->dump().c_str());
        RTM_DBG::msg("    constraint src: %s", keeper_name(edge->get_edge1()).c_str());
        RTM_DBG::msg("    constraint dst: %s", keeper_name(edge->get_edge2()).c_str());
    }
    CDB_ATOM_OTERM* broadcast_oterm = get_broadcast_oterm_from_sp_constraint(edge);
    if (broadcast_oterm == nullptr) l_error("broadcast_oterm");
    // A signal that is already listed should have had its constraints disabled, so a further one
    // leading to it means the earlier pass did not cover it.
    if (graph.broadcast_signal_is_relaxed(broadcast_oterm))
        l_error("!m_flow_state.constraint_graph()->broadcast_signal_is_relaxed(broadcast_oterm)");
    graph.add_relaxed_broadcast_signal(broadcast_oterm);
    std::vector<int> slots;
    std::vector<int> leaf_slots;
    get_slots_fed_by_oterm(broadcast_oterm, slots, leaf_slots);
    if (verbose) {
        const TDB_NODE* oterm_tdb = m_flow_state.tdb_netlist()->get_tdb_node_from_oterm(broadcast_oterm);
        if (oterm_tdb == nullptr) l_error("oterm_tdb");
        std::string name;
        oterm_tdb->get_string_name(m_flow_state.tdb_netlist(), name, 0);
        RTM_DBG::msg("fixing broadcast oterm: %s", name.c_str());
        RTM_DBG::msg("broadcast fanout summary: found %lu slots fed by broadcast (%lu leaf)",
                     static_cast<unsigned long>(slots.size()), static_cast<unsigned long>(leaf_slots.size()));
    }
    // The sets the relaxers look in, made when a record first needs one.
    std::optional<KTL_HASH_SET_LITE<int>> slot_set;
    std::optional<KTL_HASH_SET_LITE<int>> leaf_set;
    // Builds the hash set on first use and returns the same one afterwards. Since only ASK records
    // need it, a graph with no negative slot ids never pays for it.
    auto set_of = [](std::optional<KTL_HASH_SET_LITE<int>>& set, const std::vector<int>& ids) -> const auto& {
        if (!set) set.emplace(ids.begin(), ids.end());
        return *set;
    };
    // The slot lists as bits by slot id, so that the walk tests each arch and
    // s_hold record without a hash lookup. A slot id below 0 has no bit: such
    // a record goes to the relaxer, which tests the sets.
    auto bits_of = [](const std::vector<int>& ids) {
        std::vector<uint64_t> bits;
        for (const int id : ids) {
            if (id < 0) continue;
            const size_t word = static_cast<size_t>(id) >> 6;
            if (word >= bits.size()) bits.resize(word + 1, 0);
            bits[word] |= uint64_t{1} << (id & 63);
        }
        return bits;
    };
    // Hold constraints are tested against all slots of the signal, architectural ones only against
    // its leaf slots.
    const std::vector<uint64_t> slot_bits = bits_of(slots);
    const std::vector<uint64_t> leaf_bits = bits_of(leaf_slots);
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    // Whether a dual-graph edge's slot is in the bits; ASK when its id has
    // no bit.
    enum MATCH
    {
        NO,
        YES,
        ASK
    };
    auto match = [&dual_graph](const std::vector<uint64_t>& bits, uint32_t rdg_edge) {
        // An invalid edge id gives NO and not ASK, which agrees with the relaxers: they also treat
        // it as not in the set.
        if (!dual_graph.is_valid_edge_id(rdg_edge)) return NO;
        const int slot = dual_graph.get_edge(rdg_edge).get_drix_slot_id();
        if (slot < 0) return ASK;
        const size_t word = static_cast<size_t>(slot) >> 6;
        // Slot 70 is bit 6 of word 1. A word past the end of the vector means that no listed slot
        // has an id that high, and the size test must come before the access.
        return word < bits.size() && ((bits[word] >> (slot & 63)) & 1) != 0 ? YES : NO;
    };
    // Every record in id order, page by page of the store.
    const uint32_t num_edges = graph.get_num_edges();
    const std::vector<RBF_EDGE*>& pages = graph.edge_store().pages().page_table();
    constexpr uint32_t page_size = RTM_CONSTRAINT_GRAPH::EDGE_STORE::CHUNK_SIZE;
    for (uint32_t first = 0; first < num_edges; first += page_size) {
        const size_t page_index = first / page_size;
        if (page_index >= pages.size()) break;
        RBF_EDGE* const page = pages[page_index];
        if (page == nullptr) continue;
        // The last page may be only partly in use. With 2500 records and a page size of 1024, the
        // counts are 1024, 1024 and 452.
        const uint32_t count = std::min(page_size, num_edges - first);
        for (uint32_t k = 0; k < count; ++k) {
            RBF_EDGE& c = page[k];
            // Free records stay in the pages and are passed over before their type is read.
            if (!c.is_allocated()) continue;
            const RBF_EDGE::EDGE_TYPE type = c.get_type();
            if (type == RBF_EDGE::ARCHITECTURAL) {
                const MATCH m = match(leaf_bits, c.get_edge1());
                if (m == YES)
                    disable_broadcast_arch_constraint(c);
                else if (m == ASK)
                    try_relax_broadcast_arch_constraint(c, set_of(leaf_set, leaf_slots));
            } else if (type == RBF_EDGE::STATIC_HOLD) {
                const MATCH m1 = match(slot_bits, c.get_edge1());
                // One matching end is enough. Moving on here keeps the record from being disabled
                // a second time through its other end.
                if (m1 == YES) {
                    disable_broadcast_hold_constraint(c);
                    continue;
                }
                // The second end is tested even when the first gave ASK, since a YES here settles
                // the record without the hash set.
                const MATCH m2 = match(slot_bits, c.get_edge2());
                if (m2 == YES)
                    disable_broadcast_hold_constraint(c);
                else if (m1 == ASK || m2 == ASK)
                    try_relax_broadcast_hold_constraint(c, set_of(slot_set, slots));
            }
        }
    }
    graph.note_edit();
}

// Disables one hold constraint if either of its edges lies in a listed slot, and returns whether
// it did. Passing a constraint of another type is an internal error, not a false result.
bool RTM_SHC::try_relax_broadcast_hold_constraint(RBF_EDGE& edge, const KTL_HASH_SET_LITE<int>& slots)
{
    if (edge.get_type() != RBF_EDGE::STATIC_HOLD) l_error("rbf_edge.get_type() == RBF_EDGE::STATIC_HOLD");
    if (slots.size() == 0) return false;
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    auto in_set = [&](uint32_t rdg_edge) {
        return dual_graph.is_valid_edge_id(rdg_edge) && slots.exists(dual_graph.get_edge(rdg_edge).get_drix_slot_id());
    };
    if (!in_set(edge.get_edge1()) && !in_set(edge.get_edge2())) return false;
    disable_broadcast_hold_constraint(edge);
    return true;
}

// The record stays in the store with its type set to DISABLED, so ids and pages do not shift while
// fixup_broadcast_signal walks them. Marking the graph as edited is left to the caller.
void RTM_SHC::disable_broadcast_hold_constraint(RBF_EDGE& edge)
{
    if (l_verbose())
        RTM_DBG::msg("Removing hold constraint between nodes: %s and %s", keeper_name(edge.get_edge1()).c_str(),
                     keeper_name(edge.get_edge2()).c_str());
    edge.set_type(RBF_EDGE::DISABLED);
}

// Looks at the first edge only, unlike the hold variant, and returns false without any change when
// that edge is invalid or its slot is not a listed leaf.
bool RTM_SHC::try_relax_broadcast_arch_constraint(RBF_EDGE& edge, const KTL_HASH_SET_LITE<int>& leaf_slots)
{
    if (edge.get_type() != RBF_EDGE::ARCHITECTURAL) l_error("rbf_edge.get_type() == RBF_EDGE::ARCHITECTURAL");
    const RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    if (leaf_slots.size() == 0 || !dual_graph.is_valid_edge_id(edge.get_edge1())) return false;
    if (!leaf_slots.exists(dual_graph.get_edge(edge.get_edge1()).get_drix_slot_id())) return false;
    disable_broadcast_arch_constraint(edge);
    return true;
}

// Disables the constraint and also raises the register capacity of the dual-graph edges it stood
// for. The first edge id must be valid, as it is used here without a check; both callers have
// tested it.
void RTM_SHC::disable_broadcast_arch_constraint(RBF_EDGE& edge)
{
    RTM_DUAL_GRAPH& dual_graph = *m_flow_state.dual_graph();
    const RDG_EDGE& first = dual_graph.get_edge(edge.get_edge1());
    if (l_verbose()) RTM_DBG::msg("Removing arch constraint on leaf node: %s", keeper_name(first.get_id()).c_str());
    edge.set_type(RBF_EDGE::DISABLED);
    const RDG_NODE& src = dual_graph.get_node(first.get_src_node_id());
    // Parallel edges between the same two nodes gain registers together when the nodes are
    // retimed, so a lower capacity left on one of them would still hold back the rest. All of
    // them, the first edge included, are set to 127.
    for (unsigned int k = src.out_begin(); k < src.out_end(); ++k) {
        RDG_EDGE& parallel = dual_graph.get_edge(dual_graph.get_combined_edge_from_offset(k));
        if (parallel.get_dst_node_id() == first.get_dst_node_id()) parallel.set_reg_capacity(127);
    }
}
