// Relevant clock transfers of the dual-graph nodes: the clock transfers whose
// timing edges enter or leave a region or the register slots around it,
// stored in the constraint graph, extended across the extended cut points of
// variable-latency regions and checked against the super clock transfers.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/put/put_ranges.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_bool_vector_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/hold/rtm_variable_latency.h"

// Gathers, for each dual-graph node, one bit per clock transfer found on the timing edges of the
// netlist nodes that map to it, and keeps the sets in the constraint graph. The whole-netlist
// compute_relevant_cts() runs the per-node overload, on worker threads for large netlists, and
// adds the results to the graph on the calling thread. It may then start the extended-cut walk,
// which reads those stored sets to fill empty ones and so has to follow the collection; the super
// transfer maps are finalized last. The check at the end only reads the graph and reports nodes
// whose transfers have different parents.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// The dual-graph edge of a keeper site's slot as the dual graph's slot
// manager sees it; RDG_INVALID_EDGE_ID when that manager does not see a
// keeper site or the slot has no edge. The anchor checks are those of
// get_id_from_keeper_site ("anchor", "is_node_anchor_site(anchor)").
unsigned int l_slot_edge(const RTM_DUAL_GRAPH& dual_graph, RNL_NODE_P keeper)
{
    const RTM_DRIX_SLOT_MGR& slot_mgr = dual_graph.get_drix_slot_mgr();
    if (!slot_mgr.is_node_keeper_site(keeper)) return RDG_INVALID_EDGE_ID;
    const int slot_id = slot_mgr.get_id_from_keeper_site(keeper);
    const int edge_id = dual_graph.find_edge(slot_id);
    // The signed -1 has to be tested before the cast, so that callers need only compare with
    // RDG_INVALID_EDGE_ID.
    if (edge_id == -1) return RDG_INVALID_EDGE_ID;
    const unsigned int id = static_cast<unsigned int>(edge_id);
    if (!dual_graph.is_valid_edge_id(id))
        MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
    return id;
}

}  // namespace

// Sets a bit for each transfer on the node's fanout and synch edges. Bits are only ever set here,
// so a caller that wants the transfers of this node alone must pass an emptied vector.
void RTM_TIMING_ANALYSIS::compute_relevant_cts(RNL_NODE_P node, KTL_BOOL_VECTOR& cts)
{
    RTM_ASSERT(m_common_timing_analysis != nullptr);
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_SKIP* skip_rules = skip();
    RTM_ASSERT(view != nullptr && skip_rules != nullptr);
    cts.resize(m_common_timing_analysis->get_domain_mgr().get_num_ct(), false);

    RTM_COMMON_TIMING_ANALYSIS::CT_LIST ct_list;
    auto add_edge = [&](RNL_EDGE_P edge) {
        if (skip_rules->should_skip_edge_for_traversal(edge)) return;
        // The list is shared by all edges of the node, so it is emptied before each lookup.
        ct_list.clear();
        m_common_timing_analysis->get_ct_id_list(edge, ct_list);
        for (const unsigned int ct : ct_list) {
            RTM_ASSERT(ct < cts.size());
            cts.set(ct);
        }
    };
    const RNL_EDGE_RANGE fanouts = node.fanouts(view);
    for (RNL_EDGE_ITER it = fanouts.first; it != fanouts.second; ++it) add_edge(*it);
    const RNL_EDGE_RANGE fanins = node.synch_edges(view);
    for (RNL_EDGE_ITER it = fanins.first; it != fanins.second; ++it) add_edge(*it);
}

// Fills the graph in three ordered steps: collection over all view nodes, the optional extension
// over extended cut nodes, and finalizing. Several view nodes can map to one dual-graph node,
// whose set is then built up over repeated add_relevant_cts calls.
void RTM_TIMING_ANALYSIS::compute_relevant_cts()
{
    GEN_SCOPED_PROFILE_BIN bin("compute_relevant_cts", "RTM");
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = drix_slot_mgr();
    RTM_DUAL_GRAPH* rdg = dual_graph();
    RTM_CONSTRAINT_GRAPH* graph = constraint_graph();
    RTM_ASSERT(view != nullptr && slot_mgr != nullptr && rdg != nullptr && graph != nullptr);
    RTM_ASSERT(m_common_timing_analysis != nullptr);

    const int num_nodes = view_node_count(view);
    const unsigned int num_ct = m_common_timing_analysis->get_domain_mgr().get_num_ct();
    // The dual-graph nodes a view node gives its transfers to: the node's own
    // region, or both ends of its slot's edge (none when it has no edge).
    auto targets_of = [&](int id, RNL_NODE_P node, RDG_NODE_ID(&to)[2]) -> int {
        if (!slot_mgr->is_node_keeper_site(node)) {
            // The prebuilt map is preferred; without it the region is looked up in the dual graph
            // for each node.
            to[0] = m_node_to_rdg_node_id != nullptr ? m_node_to_rdg_node_id->get_id(id)
                                                     : rdg->get_rdg_node_id_from_node(node, skip(), nullptr);
            return to[0] != RDG_INVALID_NODE_ID ? 1 : 0;
        }
        const unsigned int edge_id = l_slot_edge(*rdg, node);
        if (edge_id == RDG_INVALID_EDGE_ID) return 0;
        const RDG_EDGE& edge = rdg->get_edge(edge_id);
        // A slot borders two regions, so both ends get its transfers: a slot on the edge from 3 to
        // 5 with transfer 2 adds 2 to node 3 and to node 5.
        to[0] = edge.get_src_node_id();
        to[1] = edge.get_dst_node_id();
        return 2;
    };

    // emit(targets, count, transfers) for each view node of [lo, hi) with
    // targets; one bit vector for every node, emptied (all bits cleared) per
    // node.
    auto collect = [&](int lo, int hi, KTL_BOOL_VECTOR& node_cts, auto&& emit) {
        for (int id = lo; id < hi; ++id) {
            const RNL_NODE_P node = view->find_node(id);
            // Ids in the range may have no node behind them.
            if (!node.is_present()) continue;
            RDG_NODE_ID to[2];
            const int count = targets_of(id, node, to);
            if (count == 0) continue;
            // Shrinking to zero drops the previous node's bits; the overload then grows the vector
            // again with false. Without this, transfers would leak from one node to the next.
            node_cts.resize(0, false);
            compute_relevant_cts(node, node_cts);
            emit(to, count, node_cts);
        }
    };
    // Scratch vector of the serial path, and the replay vector of the parallel one.
    KTL_BOOL_VECTOR cts;
    const int workers = PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX);
    // The serial path also covers a missing node map, because targets_of then looks regions up
    // through the non-const dual graph, and that stays on this thread.
    if (workers <= 1 || static_cast<size_t>(num_nodes) <= RTM_PRL_PART_WALKED || m_node_to_rdg_node_id == nullptr) {
        collect(0, num_nodes, cts, [&](const RDG_NODE_ID* to, int count, const KTL_BOOL_VECTOR& node_cts) {
            for (int k = 0; k < count; ++k) graph->add_relevant_cts(to[k], node_cts);
        });
    } else {
        // The nodes' targets and transfers in parts on the workers, given to
        // the graph in node order on this thread.
        struct PART
        {
            // A region node 7 with transfers 0 and 4, followed by a slot between 3 and 5 with
            // transfer 2, gives m_targets 1,7,2,3,5, m_ct_ends 2,3 and m_cts 0,4,2.
            std::vector<RDG_NODE_ID> m_targets;   // per entry: count, then the targets
            std::vector<unsigned int> m_ct_ends;  // per entry: end of its transfers in m_cts
            std::vector<unsigned int> m_cts;
        };
        // Rounds up so that a remainder gets its own part: with a part size of 100, 250 nodes
        // would make 3 parts, the last holding ids 200 to 249.
        const size_t num_parts = (static_cast<size_t>(num_nodes) + RTM_PRL_PART_WALKED - 1) / RTM_PRL_PART_WALKED;
        std::vector<PART> parts(num_parts);
        // The parts vector is sized beforehand and each part index is handled by one worker, so
        // workers write to separate elements without a lock. The graph is not changed in here.
        put_for_ranges(num_parts, size_t{1}, [&](size_t first, size_t last) {
            KTL_BOOL_VECTOR node_cts;
            for (size_t p = first; p < last; ++p) {
                PART& part = parts[p];
                const int lo = static_cast<int>(p * RTM_PRL_PART_WALKED);
                const int hi = std::min(num_nodes, lo + static_cast<int>(RTM_PRL_PART_WALKED));
                collect(lo, hi, node_cts, [&](const RDG_NODE_ID* to, int count, const KTL_BOOL_VECTOR& found) {
                    part.m_targets.push_back(static_cast<RDG_NODE_ID>(count));
                    part.m_targets.insert(part.m_targets.end(), to, to + count);
                    for (KTL_BOOL_VECTOR::set_bit_iterator it(found, false), end(found, true); it != end; ++it)
                        part.m_cts.push_back(*it);
                    // Recorded even when the node has no transfers, where it repeats the previous
                    // end. This keeps the ends in step with the entries in m_targets.
                    part.m_ct_ends.push_back(static_cast<unsigned int>(part.m_cts.size()));
                });
            }
        });
        cts.resize(num_ct, false);
        for (const PART& part : parts) {
            // Both cursors restart for each part, since the stored ends count from the start of
            // that part's own m_cts.
            size_t t = 0;
            unsigned int begin = 0;
            for (const unsigned int end : part.m_ct_ends) {
                for (unsigned int k = begin; k < end; ++k) cts.set(part.m_cts[k]);
                const size_t count = part.m_targets[t++];
                for (size_t k = 0; k < count; ++k) graph->add_relevant_cts(part.m_targets[t++], cts);
                // Clears just the bits set for this entry, leaving cts all false for the next one
                // without a pass over its full width.
                for (unsigned int k = begin; k < end; ++k) cts.set(part.m_cts[k], false);
                begin = end;
            }
        }
    }

    // Has to sit between the collection, whose sets the walk reads, and the finalizing, which
    // should see the transfers the walk adds.
    if (CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value && m_first_timing_analysis)
        set_relevant_cts_for_extended_cut_nodes();

    graph->finalize_rdg_node_super_ct_maps(m_common_timing_analysis->get_domain_mgr());
}

// Starts a walk at each extended cut node whose own side of the slot still has no transfers:
// forward from the input nodes, backward from the output nodes. The backward walks run second and
// so read a graph that already holds what the forward ones added.
void RTM_TIMING_ANALYSIS::set_relevant_cts_for_extended_cut_nodes()
{
    RTM_ASSERT(m_first_timing_analysis);
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_DUAL_GRAPH* rdg = dual_graph();
    const RTM_CONSTRAINT_GRAPH* graph = constraint_graph();
    RTM_ASSERT(view != nullptr && rdg != nullptr && graph != nullptr);
    // Without a variable-latency analysis there are no extended cut nodes.
    if (m_vlat == nullptr) return;

    // Shared by all walks to avoid an allocation per start; each walk must hand it back all false.
    KTL_BOOL_VECTOR visited;
    visited.resize(static_cast<unsigned int>(view_node_count(view)), false);
    KTL_BOOL_VECTOR cts;
    cts.resize(m_common_timing_analysis->get_domain_mgr().get_num_ct(), false);

    auto walk_set = [&](const KTL_HASH_SET_LITE<int>& ids, DIRECTION dir) {
        for (const int id : ids) {
            const RNL_NODE_P rnl_node = view->find_node(id);
            RTM_ASSERT(rnl_node != nullptr);
            const unsigned int edge_id = l_slot_edge(*rdg, rnl_node);
            if (edge_id != RDG_INVALID_EDGE_ID) {
                const RDG_EDGE& edge = rdg->get_edge(edge_id);
                // This is the end the walk would fill, the one behind the start as seen in the
                // walk direction. If it already has transfers, there is nothing to extend. A start
                // without a slot edge is still walked, since slots further along may get
                // transfers.
                const RDG_NODE_ID side = dir == DIRECTION_FORWARD ? edge.get_src_node_id() : edge.get_dst_node_id();
                if (graph->get_relevant_cts(side).any()) continue;
            }
            // Down to zero and up again clears all bits, so each start collects from nothing.
            cts.resize(0, false);
            cts.resize(m_common_timing_analysis->get_domain_mgr().get_num_ct(), false);
            bool found_dont_touch = false;
            set_relevant_cts_for_extended_cut_nodes_walk(rnl_node, dir, cts, found_dont_touch, visited);
        }
    };
    walk_set(m_vlat->m_input_extended_cut_nodes, DIRECTION_FORWARD);
    walk_set(m_vlat->m_output_extended_cut_nodes, DIRECTION_BACKWARD);
}

// Depth-first walk that goes on through nodes and edges without transfers and ends a branch where
// it finds some. The set cts grows over the whole walk, not per branch, so edge order matters: if
// a start with target 1 leads first to a slot with target 2 that finds transfer 4, then to one
// with target 3 that finds 6, node 2 gets 4, while nodes 3 and 1 get 4 and 6.
void RTM_TIMING_ANALYSIS::set_relevant_cts_for_extended_cut_nodes_walk(RNL_NODE_P start, DIRECTION dir,
                                                                       KTL_BOOL_VECTOR& cts, bool& found_dont_touch,
                                                                       KTL_BOOL_VECTOR& visited)
{
    const RNL_NETLIST* view = rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = drix_slot_mgr();
    const RTM_DUAL_GRAPH* rdg = dual_graph();
    RTM_CONSTRAINT_GRAPH* graph = constraint_graph();
    RTM_DONT_TOUCH_MGR* dt_mgr = dont_touch_mgr();
    const RTM_SKIP* skip_rules = skip();
    RTM_ASSERT(dt_mgr != nullptr);
    const bool forward = dir == DIRECTION_FORWARD;

    // Takes a dual-graph node's transfers into the walk.
    auto collect = [&](RDG_NODE_ID rdg_node) {
        cts |= graph->get_relevant_cts(rdg_node);
        // Once set, the flag stays set for the rest of this walk, so later nodes are not tested.
        if (!found_dont_touch) found_dont_touch = dt_mgr->is_dont_touch_unremoveable_extended(rdg, rdg_node);
    };
    // Gives a target everything collected so far, on the way back.
    auto finish = [&](RDG_NODE_ID target) {
        if (target == RDG_INVALID_NODE_ID) return;
        graph->add_relevant_cts(target, cts);
        // A don't-touch node met earlier in the walk passes its state to the target, which is also
        // made unmovable. Targets that already have the state are left alone.
        if (found_dont_touch && !dt_mgr->is_dont_touch_unremoveable_extended(rdg, target)) {
            dt_mgr->add_internal(target);
            graph->make_node_unmovable(target);
        }
    };

    // One open node of the walk: the edges still to follow, and the dual-graph node to fill once
    // they are done. The target is RDG_INVALID_NODE_ID for a region node or a slot without an
    // edge, and finish ignores it.
    struct FRAME
    {
        RDG_NODE_ID target;
        RNL_EDGE_ITER it;
        RNL_EDGE_ITER end;
    };
    // An explicit stack, so that a long path uses heap memory and not call depth.
    std::vector<FRAME> frames;
    std::vector<unsigned int> touched;

    // Enters a node: either ends its branch at once or pushes a frame over
    // its edges.
    auto enter = [&](RNL_NODE_P node) {
        if (!node.is_present()) return;
        const unsigned int node_id = static_cast<unsigned int>(node.get_id());
        RTM_ASSERT(node_id < visited.size());
        // Stops loops and reconverging paths. What a finished node led to is already in cts, so
        // entering it again would add nothing.
        if (visited[node_id]) return;
        if (skip_rules->should_skip_node_not_in_dual_graph(node, RTM_SKIP::DIR_NONE)) return;
        visited.set(node_id);
        touched.push_back(node_id);

        RDG_NODE_ID target = RDG_INVALID_NODE_ID;
        if (!slot_mgr->is_node_keeper_site(node)) {
            RTM_ASSERT(m_node_to_rdg_node_id != nullptr);
            const RDG_NODE_ID rdg_node = m_node_to_rdg_node_id->get_id(static_cast<int>(node_id));
            // A region with transfers ends the branch and supplies them; one without is walked
            // through to its edges.
            if (rdg_node != RDG_INVALID_NODE_ID && graph->get_relevant_cts(rdg_node).any()) {
                collect(rdg_node);
                return;
            }
        } else {
            const unsigned int edge_id = l_slot_edge(*rdg, node);
            if (edge_id != RDG_INVALID_EDGE_ID) {
                const RDG_EDGE& edge = rdg->get_edge(edge_id);
                // For an edge from 3 to 5, a forward walk reads node 5 and fills node 3; a
                // backward walk reads 3 and fills 5.
                const RDG_NODE_ID near_node = forward ? edge.get_dst_node_id() : edge.get_src_node_id();
                target = forward ? edge.get_src_node_id() : edge.get_dst_node_id();
                if (graph->get_relevant_cts(near_node).any()) {
                    collect(near_node);
                    // No frame is pushed on this path, so the target has to be filled here.
                    finish(target);
                    return;
                }
            }
        }
        const RNL_EDGE_RANGE edges = forward ? node.fanouts(view) : node.synch_edges(view);
        frames.push_back(FRAME{target, edges.first, edges.second});
    };

    RTM_COMMON_TIMING_ANALYSIS::CT_LIST ct_list;
    enter(start);
    while (!frames.empty()) {
        FRAME& frame = frames.back();
        if (frame.it == frame.end) {
            // Copied out first, because pop_back destroys the frame the reference points to.
            const RDG_NODE_ID target = frame.target;
            frames.pop_back();
            finish(target);
            continue;
        }
        const RNL_EDGE_P edge = *frame.it;
        // Advanced before the edge is handled, so that each continue below moves on and the
        // iterator is not touched after enter may have moved the frames.
        ++frame.it;
        if (skip_rules->should_skip_edge_helper(edge, false, true, true, false, nullptr, nullptr)) continue;
        ct_list.clear();
        m_common_timing_analysis->get_ct_id_list(edge, ct_list);
        // An edge with transfers of its own ends the branch: they are taken and the node beyond is
        // not entered.
        if (!ct_list.empty()) {
            for (const unsigned int ct : ct_list) {
                RTM_ASSERT(ct < cts.size());
                cts.set(ct);
            }
            continue;
        }
        // May grow `frames`: `frame` is not used past this point.
        enter(forward ? edge.get_dst_node(view) : edge.get_src_node(view));
    }
    // Resets only the nodes this walk marked. Later walks may need to pass through them again, as
    // they collect into an emptied cts.
    for (const unsigned int id : touched) visited.set(id, false);
}

// Compares the parent of each transfer of a node with the parent of its first one. With transfers
// 2, 5 and 7 whose parents are 0, 0 and 1, the message names the node, 2 and 7. Needs the sets
// that compute_relevant_cts() stores, and changes nothing in the graph.
void RTM_TIMING_ANALYSIS::check_relevant_cts_against_super_cts()
{
    GEN_SCOPED_PROFILE_BIN bin("check_relevant_cts_against_super_cts", "RTM");
    const RTM_DUAL_GRAPH* rdg = dual_graph();
    const RTM_CONSTRAINT_GRAPH* graph = constraint_graph();
    const RTM_DONT_TOUCH_MGR* dt_mgr = dont_touch_mgr();
    RTM_ASSERT(rdg != nullptr && graph != nullptr && dt_mgr != nullptr && m_common_timing_analysis != nullptr);
    const RTM_DOMAIN_MGR& domain_mgr = m_common_timing_analysis->get_domain_mgr();

    // With one parent for every transfer no node can mix two.
    const unsigned int num_ct = domain_mgr.get_num_ct();
    // Stays true with no transfer or just one, so the check then returns without visiting the
    // nodes.
    bool one_parent = true;
    for (unsigned int c = 1; c < num_ct && one_parent; ++c)
        one_parent = domain_mgr.find_parent_ct_index(c) == domain_mgr.find_parent_ct_index(0);
    if (one_parent) return;

    bool sanity_check_failed = false;
    for (unsigned int n = 0; n < rdg->get_num_nodes(); ++n) {
        const KTL_BOOL_VECTOR& cts = graph->get_relevant_cts(n);
        // Also guards the search for the first set bit below, which has no bound of its own.
        if (!cts.any()) continue;
        unsigned int first = 0;
        while (!cts[first]) ++first;
        const unsigned int first_parent = domain_mgr.find_parent_ct_index(first);
        // Ends at the first transfer with another parent, or at cts.size() when all share one.
        unsigned int mixed = first + 1;
        while (mixed < cts.size() && (!cts[mixed] || domain_mgr.find_parent_ct_index(mixed) == first_parent)) ++mixed;
        // The don't-touch test only for a node that mixes parents.
        if (mixed == cts.size() || dt_mgr->is_dont_touch_unremoveable_extended(rdg, n)) continue;
        const RDG_NODE& node = rdg->get_node(n);
        // Can start at mixed, as the set bits before it share the first parent. Each further
        // transfer with a different parent gets its own message.
        for (unsigned int c = mixed; c < cts.size(); ++c) {
            if (!cts[c] || domain_mgr.find_parent_ct_index(c) == first_parent) continue;
            const bool vlat = node.is_variable_latency();
            RTM_DBG::msg("relevant_vs_super_cts violation: %d %d %d %s %s %s", static_cast<int>(n),
                         static_cast<int>(first), static_cast<int>(c), vlat ? "Y" : "N",
                         vlat && !node.in_edges_empty() ? "has_input" : "",
                         vlat && !node.out_edges_empty() ? "has_output" : "");
            sanity_check_failed = true;
        }
    }
    // Raised once after the loop, so the messages for all nodes are out before the internal error.
    // With that error disabled, the messages still appear.
    if (sanity_check_failed && !CFG::is_dev_ie_disabled())
        MSG_INTERNAL_ERROR::report("!sanity_check_failed", "RTM", __FILE__, __LINE__);
}
