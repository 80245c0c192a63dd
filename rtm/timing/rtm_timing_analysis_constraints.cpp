// Setup and hold constraints of one endpoint, and the self-check of a
// recorded setup path.
//
// Both constraint steps run on the workers of the constraint passes
// (rtm_timing_analysis_constraints_pass.cpp): they only read the netlists,
// the slot model, the dual graph, the skip rules and the slack calculators,
// and write through the constraint graph, which queues the edges of a batch
// under its own lock while the flow state is multi-threaded.
#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/hold/rtm_dynamic_hold.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_debug.h"

// Turns the worst setup and hold paths of an endpoint into edges between register slots in the
// constraint graph. The endpoint is the near end of a forward or backward search, and both steps
// put the two ends back into signal order before queuing an edge. The setup step then derives
// heuristic edges from the same recorded path, with its slack, delay and atoms, while the hold
// step decides whether a slot has to stay empty. The self-check replays a recorded path step by
// step and compares running delay and register count with the stored entries.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

const char* l_dir_text(int direction) { return direction == 0 ? "forward" : "backward"; }

std::string l_name(const TDB_NODE* node)
{
    if (node == nullptr) return "<null>";
    std::string s;
    node->get_string_name(s);
    return s;
}

// The path records of one endpoint's search, one set per thread and reused:
// endpoints are searched by the hundred thousand on the workers, and fresh
// vectors for each would take their room from a heap the threads may share.
struct L_ENDPOINT_RECORDS
{
    // The path in handle form, which the heuristic steps take whichever netlist was searched.
    RTM_TIMING_ANALYSIS::RNL_HISTORY m_history;
    // The path as the retiming-netlist search records it; it stays empty in a run without that
    // netlist.
    RTM_TIMING_ANALYSIS::RTM_HISTORY m_rtm_history;
    // Starts with the atom of the endpoint and is then filled by the path search. The setup
    // constraint and the heuristic steps all receive this list.
    RTM_TIMING_ANALYSIS::ATOM_LIST m_atoms;
    // True while a lease is alive on this thread.
    bool m_in_use = false;
};

// This thread's records, emptied, for the life of one search.
class L_ENDPOINT_RECORDS_LEASE
{
public:
    L_ENDPOINT_RECORDS_LEASE() : m_records(l_records())
    {
        // A second lease on the same thread would get the same records and empty them under the
        // first, so code called during a search must not take one.
        RTM_ASSERT(!m_records.m_in_use);
        m_records.m_in_use = true;
        // Clearing a vector keeps its capacity, which is what makes the reuse worthwhile.
        m_records.m_history.clear();
        m_records.m_rtm_history.clear();
        m_records.m_atoms.clear();
    }
    // Only the mark is dropped; the contents stay until the next lease clears them. References
    // taken from the records must not be used after this point.
    ~L_ENDPOINT_RECORDS_LEASE() { m_records.m_in_use = false; }
    // A copy would release the records while the first lease still uses them.
    L_ENDPOINT_RECORDS_LEASE(const L_ENDPOINT_RECORDS_LEASE&) = delete;
    L_ENDPOINT_RECORDS_LEASE& operator=(const L_ENDPOINT_RECORDS_LEASE&) = delete;

    L_ENDPOINT_RECORDS& operator*() const { return m_records; }

private:
    static L_ENDPOINT_RECORDS& l_records()
    {
        // Built on the first lease of a thread and destroyed when that thread ends.
        thread_local L_ENDPOINT_RECORDS records;
        return records;
    }
    L_ENDPOINT_RECORDS& m_records;
};

// The netlist handle of a timing node: its retiming node when the run has a
// retiming netlist (a null handle when it has none), else the node itself.
RNL_NODE_P l_rnl_node(const RTM_FLOW_STATE& flow_state, const TDB_NODE* node)
{
    if (node == nullptr) return RNL_NODE_P();
    const RTM_NETLIST* rtm_netlist = flow_state.rtm_netlist();
    if (rtm_netlist == nullptr) return RNL_NODE_P(node);
    const RTM_NODE* rtm_node = rtm_netlist->rtm_node_from_tdb_node(node);
    return rtm_node == nullptr ? RNL_NODE_P() : RNL_NODE_P(rtm_node);
}

// The timing node behind a handle (null for a retiming-only node).
const TDB_NODE* l_tdb_node(const RTM_FLOW_STATE& flow_state, RNL_NODE_P node)
{
    if (!node) return nullptr;
    if (!node.is_rtm()) return node.get_tdb_node();
    return node.get_rtm_node()->get_tdb_node(flow_state.tdb_netlist());
}

bool l_is_keeper_site(const RTM_DRIX_SLOT_MGR& slot_mgr, RNL_NODE_P node)
{
    // The null test comes first, so a null handle counts as no keeper site and is not passed to
    // the slot manager.
    return node && slot_mgr.is_node_keeper_site(node);
}

// The start of both constraint steps: the node must be a keeper site. A
// timing node that is none (likely a clock) is logged; anything else is a
// developer assertion.
bool l_check_keeper_site(const RTM_DRIX_SLOT_MGR& slot_mgr, const TDB_NODE* node, RNL_NODE_P rnl_node)
{
    if (l_is_keeper_site(slot_mgr, rnl_node)) return true;
    const std::string name = l_name(node);
    if (rtm_is_timing_node(node)) {
        RTM_DBG::msg("WARNING: node %s is not a keeper site but is a timing node (likely a clock) so we can't "
                     "create constraints for it",
                     name.c_str());
    } else {
        RTM_DEV_ASSERT(false, "Node %s is not a keeper site: num fanout %lu", name.c_str(),
                       static_cast<unsigned long>(node->fanout_edges_size()));
    }
    return false;
}

// "%d" of a clock delay, "N/A" for an end that is not a register or latch.
std::string l_clock_delay_text(const RTM_TIMING_ANALYSIS& analysis, const TDB_NODE* node, TDB_MAXMIN maxmin)
{
    // A null node also prints as "N/A", so the caller may pass an end that exists only in the
    // retiming netlist.
    if (node == nullptr || !node->is_reg_or_latch()) return "N/A";
    return std::to_string(analysis.get_clock_delay(node, maxmin, nullptr));
}

// The dual-graph edge id of a slot, -1 when none (or no dual graph).
int l_rdg_edge_id(const RTM_FLOW_STATE& flow_state, const RTM_DRIX_SLOT& slot)
{
    const RTM_DUAL_GRAPH* dual_graph = flow_state.dual_graph();
    return dual_graph == nullptr ? -1 : dual_graph->find_edge(slot);
}

// Hold verbose output: the option and the host debug channel at level 2.

}  // namespace

// ---------------------------------------------------------------------------
// Setup constraints of one endpoint
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS::add_timing_constraint_from_and_to(const TDB_NODE* node, int direction, int sct,
                                                            int requirement, RTM_SLACK setup_threshold,
                                                            RTM_SLACK heuristic_threshold)
{
    RTM_ASSERT(node);
    const bool forward = direction == 0;

    // 1. Original flip-flops of skipped atoms get no setup constraints.
    if (m_common_timing_analysis != nullptr && m_common_timing_analysis->is_ini_for_atom_skip_on() &&
        node->get_atom_id() >= 0 && m_common_timing_analysis->is_node_original_ff(node) &&
        m_common_timing_analysis->is_atom_skipped(node->get_atom_id()))
        return;

    // 2. The node must be a keeper site.
    const RTM_DRIX_SLOT_MGR* slot_mgr_p = m_flow_state.drix_slot_mgr();
    RTM_ASSERT(slot_mgr_p);
    const RTM_DRIX_SLOT_MGR& drix_slot_mgr = *slot_mgr_p;
    const RNL_NODE_P rnl_node = l_rnl_node(m_flow_state, node);
    // Ends the step before the self constraints are made, so a node without a slot gets no setup
    // constraint of any kind.
    if (!l_check_keeper_site(drix_slot_mgr, node, rnl_node)) return;

    // 3. and 4.
    add_self_timing_constraints(node, direction, static_cast<unsigned int>(sct), requirement);
    // Taken after the self constraints and given back by the destructor on each return below. The
    // references into the records are valid only for the rest of this method.
    const L_ENDPOINT_RECORDS_LEASE records;
    ATOM_LIST& atoms = (*records).m_atoms;
    // The path search is handed this list afterwards, so the endpoint's own atom has to be entered
    // before it starts.
    add_skyhopable_atom_from_node(node, m_flow_state.tdb_netlist(), atoms);

    // 5. The worst edge; without one, or meeting the threshold, nothing more.
    const EDGE_SLACK worst = get_worst_edge(node, direction, false, static_cast<unsigned int>(sct), requirement, true);
    if (worst.first == nullptr) return;
    const RTM_SLACK slack = worst.second;
    // The extended heuristics lift the threshold. An endpoint that meets it then still goes
    // through the path search and gets a setup edge.
    if (!(slack < setup_threshold) && !m_extended_heuristics) return;

    // 6. The worst path to the register at the other end.
    const RTM_NETLIST* rtm_netlist = m_flow_state.rtm_netlist();
    const TDB_NETLIST* tdb_netlist = m_flow_state.tdb_netlist();
    const RNL_NETLIST* rnl_netlist = m_flow_state.rnl_netlist();
    RNL_HISTORY& history = (*records).m_history;
    RTM_HISTORY& rtm_history = (*records).m_rtm_history;
    const TDB_NODE* other_node = nullptr;
    const RTM_EDGE* last_rtm_edge = nullptr;
    const TDB_EDGE* last_tdb_edge = nullptr;
    if (rtm_netlist != nullptr) {
        // Returns the edge that reaches the register at the other end, or null when the search
        // found no end. The path itself comes back in rtm_history.
        last_rtm_edge = get_worst_setup_path_with_rtm_netlist(node, direction, sct, requirement, worst.first,
                                                              rtm_history, 0, atoms);
        const bool compare = CFG::RTM_NETLIST_TEST_COMPARE.m_value && CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value;
        if (last_rtm_edge != nullptr) {
            const RTM_NODE* far_node =
                forward ? last_rtm_edge->get_dst_node(rtm_netlist) : last_rtm_edge->get_src_node(rtm_netlist);
            other_node = far_node == nullptr ? nullptr : far_node->get_tdb_node(tdb_netlist);
            // The later steps need the far end as a timing node, so a register known only to the
            // retiming netlist is not accepted here.
            RTM_ASSERT(other_node);
            copy_history(history, rtm_history);
        }
        // 7. Compare mode: the timing-netlist search must find the same path.
        if (compare) {
            // The second search fills lists of its own. Using the leased ones would add its atoms
            // to those passed to the constraint graph.
            TDB_HISTORY tdb_history;
            ATOM_LIST tdb_atoms;
            add_skyhopable_atom_from_node(node, tdb_netlist, tdb_atoms);
            const TDB_EDGE* tdb_edge = get_worst_setup_path_with_tdb_netlist(node, direction, sct, requirement,
                                                                             worst.first, tdb_history, 0, tdb_atoms);
            if (rtm_ta_extra_verbose()) dump_constraint_history_vec(tdb_history, tdb_netlist, "Original history:");
            if (tdb_edge == nullptr) {
                // Either both searches reach an end or neither does.
                RTM_ASSERT(last_rtm_edge == nullptr);
            } else {
                RTM_ASSERT(last_rtm_edge != nullptr);
                const RTM_NODE* rtm_src = last_rtm_edge->get_src_node(rtm_netlist);
                const RTM_NODE* rtm_dst = last_rtm_edge->get_dst_node(rtm_netlist);
                const TDB_NODE* rtm_src_tdb = rtm_src == nullptr ? nullptr : rtm_src->get_tdb_node(tdb_netlist);
                const TDB_NODE* rtm_dst_tdb = rtm_dst == nullptr ? nullptr : rtm_dst->get_tdb_node(tdb_netlist);
                // The two edges belong to different netlists, so they are compared through the
                // timing nodes at their ends. A retiming-only end maps to null and shows up as a
                // difference.
                if (rtm_src_tdb != tdb_edge->get_src_node(tdb_netlist) ||
                    rtm_dst_tdb != tdb_edge->get_dst_node(tdb_netlist)) {
                    std::string rtm_text;
                    std::string tdb_text;
                    edge_string_name<RNL_EDGE_P, RNL_NETLIST>(RNL_EDGE_P(last_rtm_edge), rnl_netlist, rtm_text);
                    edge_string_name<RNL_EDGE_P, RNL_NETLIST>(RNL_EDGE_P(tdb_edge), rnl_netlist, tdb_text);
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "rtm edge %s != tdb edge %s",
                                                    rtm_text.c_str(), tdb_text.c_str());
                }
                const TDB_NODE* tdb_other =
                    forward ? tdb_edge->get_dst_node(tdb_netlist) : tdb_edge->get_src_node(tdb_netlist);
                if (tdb_other != other_node) {
                    const RTM_NODE* far_node = forward ? rtm_dst : rtm_src;
                    const std::string far_name =
                        far_node == nullptr ? "<null>" : far_node->get_string_name(rtm_netlist);
                    const std::string far_tdb = other_node == nullptr ? "<null>" : l_name(other_node);
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                    "other_rtm_node %s => %s != other_node %s", far_name.c_str(),
                                                    far_tdb.c_str(), l_name(tdb_other).c_str());
                }
            }
            // Only when both searches ran to an end are there two paths to compare.
            if (tdb_edge != nullptr)
                RTM_ASSERT(
                    compare_constraint_history_vec(tdb_history, rtm_history, tdb_netlist, rtm_netlist, rnl_netlist));
        }
        // Comes after the comparison on purpose: a path found by the timing-netlist search alone
        // would otherwise go unnoticed.
        if (last_rtm_edge == nullptr) return;
    } else {
        TDB_HISTORY tdb_history;
        last_tdb_edge = get_worst_setup_path_with_tdb_netlist(node, direction, sct, requirement, worst.first,
                                                              tdb_history, 0, atoms);
        if (last_tdb_edge == nullptr) return;
        other_node = forward ? last_tdb_edge->get_dst_node(tdb_netlist) : last_tdb_edge->get_src_node(tdb_netlist);
        RTM_ASSERT(other_node);
        // From here on both branches have filled the same things: other_node, the handle-form
        // history and one of the two last edges.
        copy_history(history, tdb_history);
    }

    // 8. The two ends.
    const RNL_NODE_P rnl_other_node = l_rnl_node(m_flow_state, other_node);
    RTM_ASSERT(rnl_other_node);
    // Signal order instead of search order. For a backward search from R1 that ends at R0, the
    // source is R0 and the destination R1.
    const TDB_NODE* src_node = forward ? node : other_node;
    const TDB_NODE* dst_node = forward ? other_node : node;
    RNL_NODE_P rnl_src_node = l_rnl_node(m_flow_state, src_node);
    const RNL_NODE_P rnl_dst_node = l_rnl_node(m_flow_state, dst_node);
    RTM_ASSERT(rnl_src_node);
    RTM_ASSERT(rnl_dst_node);
    if (!forward && !drix_slot_mgr.is_node_keeper_site(rnl_other_node) &&
        drix_slot_mgr.is_node_anchor_site(rnl_other_node)) {
        RTM_ASSERT(src_node == other_node);
        RTM_ASSERT(rnl_src_node == rnl_other_node);
        // Only the source is moved to the keeper site; rnl_other_node stays the anchor. The keeper
        // test before the heuristic steps therefore stops such a path, which gets its setup edge
        // but no heuristic edges.
        rnl_src_node = drix_slot_mgr.get_keeper_site_from_anchor_node(rnl_other_node);
        src_node = l_tdb_node(m_flow_state, rnl_src_node);
    }

    // 9. Both ends are keeper sites. A far end that is a timing node without
    // a slot (a RAM or DSP port, a clock) bounds no register: no setup edge.
    const RNL_NODE_P rnl_far_node = forward ? rnl_dst_node : rnl_src_node;
    if (!drix_slot_mgr.is_node_keeper_site(rnl_far_node) && rtm_is_timing_node(forward ? dst_node : src_node)) {
        // Called for its log line alone; the answer is already known to be false.
        l_check_keeper_site(drix_slot_mgr, forward ? dst_node : src_node, rnl_far_node);
        return;
    }
    // A far end that is neither a keeper site nor a timing node was not caught above and fails
    // here.
    RTM_ASSERT(drix_slot_mgr.is_node_keeper_site(rnl_src_node));
    RTM_ASSERT(drix_slot_mgr.is_node_keeper_site(rnl_dst_node));
    const RTM_DRIX_SLOT src_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_src_node, drix_slot_mgr);
    const RTM_DRIX_SLOT dst_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_dst_node, drix_slot_mgr);

    // 10.
    if (rtm_ta_dump()) {
        // Affects the logged clock delays only, not the constraint.
        const TDB_MAXMIN maxmin = forward ? TDB_MIN : TDB_MAX;
        RTM_DBG::msg("%s search resulted in timing arc (%s) from node %d (%s) to node %d (%s) cs %s %s; rdg_edge %d "
                     "to %d",
                     l_dir_text(direction), slack.get_string().c_str(), rnl_src_node.get_id(),
                     rnl_src_node.get_string_name(rnl_netlist).c_str(), rnl_dst_node.get_id(),
                     rnl_dst_node.get_string_name(rnl_netlist).c_str(),
                     l_clock_delay_text(*this, src_node, maxmin).c_str(),
                     l_clock_delay_text(*this, dst_node, maxmin).c_str(), l_rdg_edge_id(m_flow_state, src_slot),
                     l_rdg_edge_id(m_flow_state, dst_slot));
    }

    // 11. At least one register between the two slots after retiming.
    RTM_CONSTRAINT_GRAPH* constraint_graph = m_flow_state.constraint_graph();
    RTM_ASSERT(constraint_graph);
    // The edge runs from source to destination slot whatever the search direction was, and carries
    // the slack of the worst edge. It is queued before the heuristic steps, so the returns below
    // leave it in place.
    constraint_graph->add_setup_constraint(src_slot.get_id(), dst_slot.get_id(), false, RBF_EDGE::SETUP, slack, sct,
                                           atoms);
    increment_num_timing_constraints();

    // 12. Heuristic edges along the path.
    if (!CFG::RTM_HEURISTIC_CONSTRAINTS.m_value || m_flow_state.is_in_early_rtm()) return;
    if (!drix_slot_mgr.is_node_keeper_site(rnl_other_node)) return;
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = m_flow_state.dont_touch_mgr();
    RTM_ASSERT(dont_touch_mgr);
    // This looks at the slot at the far end; the start node's slot is not tested here.
    if (dont_touch_mgr->is_dont_touch(drix_slot_mgr.get_id_from_keeper_site(rnl_other_node))) return;
    if (rnl_other_node.is_pin()) return;
    const CDB_ATOM_OTERM* clock_oterm = nullptr;
    // The clock of the far register is preferred, with the start node's as the fallback. If
    // neither end is a register or latch, or no clock output is found, the heuristic steps are
    // left out.
    if (other_node->is_reg_or_latch())
        clock_oterm = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(other_node, drix_slot_mgr.drix_util());
    else if (node->is_reg_or_latch())
        clock_oterm = RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(node, drix_slot_mgr.drix_util());
    if (clock_oterm == nullptr) return;
    // The last entry holds the running delay of the whole path. The history is empty when no node
    // was recorded between the two ends, and then the delay is 0.
    const int delay = history.empty() ? 0 : history.back().m_delay;
    if (m_extended_heuristics) {
        // Exactly one of the two edges is set, depending on which netlist was searched.
        const RNL_EDGE_P last_edge = last_rtm_edge != nullptr ? RNL_EDGE_P(last_rtm_edge) : RNL_EDGE_P(last_tdb_edge);
        add_extended_heuristic_timing_constraint_from_and_to(rnl_node, rnl_other_node, last_edge, clock_oterm, history,
                                                             direction, sct, requirement, atoms);
    }
    // This search asserts a retiming node for each node it reaches, so the option needs a run with
    // a retiming netlist. It gets the worst path as the base that its own first path is compared
    // with.
    if (CFG::RTM_ALL_PATHS_HEURISTIC_CONSTRAINTS.m_value)
        add_all_paths_heuristic(node, other_node, clock_oterm, history, slack, delay, direction, sct, requirement,
                                setup_threshold, heuristic_threshold);
    // The lower bound of 0 hands over the whole worst path. The all-paths search does not add that
    // path itself when it meets it first, so this call is what covers it.
    add_heuristic_timing_constraint_from_and_to(rnl_node, rnl_other_node, clock_oterm, "simple", history, 0, slack,
                                                delay, direction, sct, requirement, setup_threshold,
                                                heuristic_threshold, atoms, false, true);
    if (CFG::RTM_INTERNAL_HEURISTIC_CONSTRAINTS.m_value)
        add_internal_heuristic_timing_constraint_from_and_to(rnl_node, rnl_other_node, clock_oterm, slack, delay,
                                                             history, 0, direction, sct, requirement, setup_threshold,
                                                             heuristic_threshold, atoms, true);
}

// ---------------------------------------------------------------------------
// Self-check of a recorded path
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS::verify_constraint_history_vec(const RTM_HISTORY& history, int direction,
                                                        const RTM_NETLIST* rtm_netlist) const
{
    // The check works on steps between neighbouring entries, so an empty or one-entry history has
    // nothing to compare.
    if (history.size() < 2) return;
    RTM_ASSERT(rtm_netlist);
    const TDB_NETLIST* tdb_netlist = rtm_netlist->get_tdb_netlist();
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state.drix_slot_mgr();
    const RTM_CORNER_MGR* corner_mgr = m_flow_state.corner_mgr();
    RTM_ASSERT(slot_mgr);
    RTM_ASSERT(corner_mgr);

    // Dumps the whole history before the error, so that the reported names and numbers can be
    // placed on the path.
    auto fail = [&](const char* format, auto... args) {
        dump_constraint_history_vec(history, rtm_netlist, "verify history:");
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, format, args...);
    };

    // The first entry's delay is taken as given, since the edge leading to it starts at a node
    // that is not in the history. Only the increments after it are checked.
    int delay = history.front().m_delay;
    int num_reg = 0;
    // The step edge before the current one, as retiming and timing edge.
    const TDB_EDGE* prev_tdb_edge = nullptr;
    // Needed beside the pointer, because a previous step may exist and still have no timing edge.
    bool have_prev = false;
    for (size_t i = 0; i + 1 < history.size(); ++i) {
        const RTM_NODE* a = history[i].m_node;
        const RTM_NODE* b = history[i + 1].m_node;
        // The history is in search order while edges are looked up in signal order, so a backward
        // path swaps the two nodes of each step.
        const RTM_NODE* src = direction == 0 ? a : b;
        const RTM_NODE* dst = direction == 0 ? b : a;
        RTM_ASSERT(src);
        RTM_ASSERT(dst);

        // The step's edge: a retiming fanout edge, else the host fanin edge
        // between the two timing nodes.
        const RTM_EDGE* rtm_edge = src->fanout_edges_find_edge_with_destination(rtm_netlist, dst);
        const TDB_EDGE* tdb_edge = nullptr;
        if (rtm_edge != nullptr) {
            // The register case below tests this for null; without a timing edge the step can
            // still take its delay from the retiming edge.
            tdb_edge = rtm_edge->get_tdb_edge(tdb_netlist);
        } else {
            const TDB_NODE* src_tdb_node = src->get_tdb_node(tdb_netlist);
            const TDB_NODE* dst_tdb_node = dst->get_tdb_node(tdb_netlist);
            RTM_ASSERT(src_tdb_node);
            RTM_ASSERT(dst_tdb_node);
            if (!dst_tdb_node->is_reg_or_latch()) {
                tdb_edge = dst_tdb_node->fanin_edges().find_edge_with_source(src_tdb_node, TDB_EDGE_FANIN_TYPE_ANY);
            } else {
                // For a register or latch the fanin kinds are tried one by one, and the first one
                // with an edge from this source wins. If one source feeds it both as clock and as
                // synchronous input, the clock edge is the one used.
                for (TDB_EDGE_FANIN_TYPE t :
                     {TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, TDB_EDGE_FANIN_TYPE_CLOCK, TDB_EDGE_FANIN_TYPE_SYNCH}) {
                    tdb_edge = dst_tdb_node->fanin_edges().find_edge_with_source(src_tdb_node, t);
                    if (tdb_edge != nullptr) break;
                }
            }
            if (tdb_edge == nullptr) {
                const std::string s = src->get_string_name(rtm_netlist);
                const std::string d = dst->get_string_name(rtm_netlist);
                fail("Could not find edge from %s to %s", s.c_str(), d.c_str());
            }
        }

        // The step's delay.
        int step = 0;
        const bool a_is_reg = (a->get_flags() & TDB_NODE_FLAG_REG) != 0;
        const bool a_keeper = (a->get_flags() & TDB_NODE_KEEPER_MASK) != 0;
        const bool b_keeper = (b->get_flags() & TDB_NODE_KEEPER_MASK) != 0;
        // A register is charged on the step that leaves it. With 120 at c1 and a passage of 35,
        // the step from c1 into R adds 0 and R stays at 120; the step from R to c2 adds 35 and c2
        // must hold 155. The first step has no entering edge and so never takes this branch.
        if (a_is_reg && have_prev && prev_tdb_edge != nullptr && tdb_edge != nullptr) {
            const RNL_NODE_P rnl_a(a);
            bool no_tdq = false;
            if (slot_mgr->is_node_keeper_site(rnl_a)) {
                // The same three kinds of slot are free of a passage delay in
                // add_all_paths_heuristic; if the two lists differ, correct paths are reported as
                // mismatches.
                const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_a, *slot_mgr);
                no_tdq = slot.get_type() == RTM_NODE_TYPE_ITERM || slot.get_type() == RTM_NODE_TYPE_RE ||
                         (slot.get_type() == RTM_NODE_TYPE_FF && slot.is_drix_placeholder());
            }
            // The edge that enters the register first, the one that leaves it
            // second: forward the previous step enters it, backward this one.
            if (!no_tdq) step = get_tdq_delay(prev_tdb_edge, tdb_edge, direction);
        } else if (a_keeper || b_keeper) {
            // A step that touches a keeper costs nothing unless it was charged as a passage above,
            // matching the search, which takes back the delay of the edge into a register.
            step = 0;
        } else if (rtm_edge != nullptr) {
            // Retiming edges look up their delay by corner index, timing edges by the corner
            // itself. Both use the maximum delay at the current corner, as a setup path requires.
            const unsigned long corner = corner_mgr->get_corner_index(corner_mgr->get_current_corner());
            step = rtm_edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner, rtm_netlist);
        } else {
            step = tdb_edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner_mgr->get_current_corner());
        }
        // Updated only after the step's delay is known, because the register case needs the edge
        // before this one.
        prev_tdb_edge = tdb_edge;
        have_prev = true;

        delay += step;
        // The sum is compared at the far node of the step, so a mismatch points at the edge just
        // added, provided the earlier steps agreed.
        if (delay != history[i + 1].m_delay) {
            const std::string s = src->get_string_name(rtm_netlist);
            const std::string d = dst->get_string_name(rtm_netlist);
            fail("delay mismatch: %d != %d, for edge %s to %s, delay %d", delay, history[i + 1].m_delay, s.c_str(),
                 d.c_str(), step);
        }
        if (num_reg != history[i + 1].m_num_reg) {
            const std::string s = src->get_string_name(rtm_netlist);
            const std::string d = dst->get_string_name(rtm_netlist);
            fail("num_reg mismatch: %d != %d, for edge %s to %s", num_reg, history[i + 1].m_num_reg, s.c_str(),
                 d.c_str());
        }
        // Counted after the comparison, so a keeper shows up in the entries behind it and not in
        // its own. For c1, R, c2 the expected counts are 0, 0 and 1.
        if (b_keeper) ++num_reg;
    }
}

// ---------------------------------------------------------------------------
// Hold constraint of one endpoint
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS::add_hold_constraints_from_or_to(const TDB_NODE* node, int direction, unsigned int sct,
                                                          int requirement, std::vector<RTM_HOLD_FAILURE_NODE>* failures)
{
    RTM_ASSERT(node);
    const bool forward = direction == 0;
    const RTM_DRIX_SLOT_MGR* slot_mgr_p = m_flow_state.drix_slot_mgr();
    RTM_ASSERT(slot_mgr_p);
    const RTM_DRIX_SLOT_MGR& drix_slot_mgr = *slot_mgr_p;
    const RNL_NETLIST* rnl_netlist = m_flow_state.rnl_netlist();

    // 1. The start must be a keeper site.
    const RNL_NODE_P rnl_start_node = l_rnl_node(m_flow_state, node);
    RTM_ASSERT(rnl_start_node);
    // As in the setup step, a start without a slot is reported and left alone.
    if (!l_check_keeper_site(drix_slot_mgr, node, rnl_start_node)) return;

    // 2. The worst hold edge, below the hold threshold.
    const EDGE_SLACK worst = get_worst_edge(node, direction, false, sct, requirement, false);
    // The last argument of get_worst_edge is false here and true in the setup step; it selects
    // which of the two analyses supplies the slack.
    if (worst.first == nullptr) return;
    const int slack = worst.second.m_slack;
    // The comparison is strict. With a threshold of 0, a slack of -5 goes on and a slack of 0 is
    // left alone.
    if (!(slack < CFG::RTM_HOLD_SLACK_THRESHOLD.m_value)) return;

    // 3. The short path to the register at the other end.
    const TDB_NODE* bypassed_ff = nullptr;
    // These four are filled in by the path search and tell what the short path ran through. They
    // decide about killing a slot and about the relaxed cost further down.
    const TDB_NODE* bypassed_free_ff = nullptr;
    const TDB_NODE* multi_reg_node = nullptr;
    bool more_ffs = false;
    const TDB_NODE* other_node = get_worst_hold_path(node, direction, static_cast<int>(sct), requirement, worst.first,
                                                     slack, bypassed_ff, bypassed_free_ff, multi_reg_node, more_ffs);
    // A path without a register at its end gives no second slot to constrain, so the endpoint is
    // logged and dropped.
    if (other_node == nullptr) {
        RTM_DBG::msg("WARNING: hit dead end looking for hold path from %d:%s with slack %d", node->get_id(),
                     l_name(node).c_str(), slack);
        return;
    }

    // 4. The far end; backward, a slot anchor stands for its keeper site.
    RNL_NODE_P rnl_other_node = l_rnl_node(m_flow_state, other_node);
    RTM_ASSERT(rnl_other_node);
    if (!forward && !drix_slot_mgr.is_node_keeper_site(rnl_other_node) &&
        drix_slot_mgr.is_node_anchor_site(rnl_other_node)) {
        rnl_other_node = drix_slot_mgr.get_keeper_site_from_anchor_node(rnl_other_node);
        RTM_ASSERT(rnl_other_node);
        // Unlike the setup step, this one replaces both the handle and the timing node, so all
        // later steps see the keeper site as the far end.
        other_node = l_tdb_node(m_flow_state, rnl_other_node);
    }
    RTM_ASSERT(drix_slot_mgr.is_node_keeper_site(rnl_start_node));
    // A far end that is a timing node without a slot bounds no register.
    if (!drix_slot_mgr.is_node_keeper_site(rnl_other_node) && rtm_is_timing_node(other_node)) {
        // Used for the log line; the condition above has already settled the result.
        l_check_keeper_site(drix_slot_mgr, other_node, rnl_other_node);
        return;
    }
    RTM_ASSERT(drix_slot_mgr.is_node_keeper_site(rnl_other_node));

    // 5.
    const char* dir = l_dir_text(direction);
    if (rtm_ta_hold_extra_verbose_channel())
        RTM_DBG::msg("Found hold path (dir %s slack %d) %d:%s => %d:%s", dir, slack, rnl_start_node.get_id(),
                     rnl_start_node.get_string_name(rnl_netlist).c_str(), rnl_other_node.get_id(),
                     rnl_other_node.get_string_name(rnl_netlist).c_str());

    // 6. The ends and their slots.
    const TDB_NODE* src_node = forward ? node : other_node;
    const TDB_NODE* dst_node = forward ? other_node : node;
    const RNL_NODE_P rnl_src_node = forward ? rnl_start_node : rnl_other_node;
    const RNL_NODE_P rnl_dst_node = forward ? rnl_other_node : rnl_start_node;
    RTM_ASSERT(rnl_src_node);
    RTM_ASSERT(rnl_dst_node);
    // Both ends passed the keeper-site assertions above, which is what building a slot from a node
    // with the keeper trait relies on.
    RTM_DRIX_SLOT src_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_src_node, drix_slot_mgr);
    RTM_DRIX_SLOT dst_slot(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_dst_node, drix_slot_mgr);
    const bool verbose = rtm_ta_hold_verbose_channel();
    // Names are built only for verbose output, since a string for each end of each path would be
    // costly; otherwise they stay empty.
    const std::string src_name = verbose ? rnl_src_node.get_string_name(rnl_netlist) : std::string();
    const std::string dst_name = verbose ? rnl_dst_node.get_string_name(rnl_netlist) : std::string();

    // 7. A path where no slot can be killed cannot be fixed by retiming.
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = m_flow_state.dont_touch_mgr();
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state.dual_graph();
    // One end that can be killed is enough to go on; the path is dropped only when neither can be
    // and the option is on.
    if (CFG::RTM_HOLD_DISALLOW_POSSIBLY_UNFIXABLE_CONSTRAINTS.m_value &&
        !src_slot.is_candidate_for_killing(dont_touch_mgr, dual_graph) &&
        !dst_slot.is_candidate_for_killing(dont_touch_mgr, dual_graph)) {
        if (verbose)
            RTM_DBG::msg("Found hold path (dir %s slack %d) for non-DRIX nodes %d:%s => %d:%s; ignoring", dir, slack,
                         rnl_src_node.get_id(), src_name.c_str(), rnl_dst_node.get_id(), dst_name.c_str());
        return;
    }

    // 8. A node back to itself through its own virtual flip-flop slot.
    if (src_node == dst_node && src_slot.get_type() == RTM_NODE_TYPE_FF && src_slot.is_ff_virtual()) {
        if (verbose)
            RTM_DBG::msg("Found hold path (dir %s slack %d) for virtual nodes %d:%s => %d:%s; ignoring", dir, slack,
                         rnl_src_node.get_id(), src_name.c_str(), rnl_dst_node.get_id(), dst_name.c_str());
        // No constraint is queued and no failure is recorded, as with the other ignored paths.
        return;
    }

    // 9. What the path runs through.
    auto is_tesso = [](const RTM_DRIX_SLOT& slot) {
        return slot.get_type() == RTM_NODE_TYPE_ITERM || slot.get_type() == RTM_NODE_TYPE_RE;
    };
    if (bypassed_ff != nullptr) {
        // A bypassed flip-flop between two ITERM or RE slots leaves the flag as the path search
        // set it. If either end is of another type, that end counts as a further flip-flop and the
        // flag is forced on.
        if (!(is_tesso(src_slot) && is_tesso(dst_slot))) more_ffs = true;
        if (verbose)
            RTM_DBG::msg("Found bypassed%s FF %d:%s on hold path (dir %s slack %d) %d:%s => %d:%s",
                         more_ffs ? " (and other FFs)" : "", bypassed_ff->get_id(), l_name(bypassed_ff).c_str(), dir,
                         slack, rnl_src_node.get_id(), src_name.c_str(), rnl_dst_node.get_id(), dst_name.c_str());
    }
    if (bypassed_free_ff != nullptr && verbose)
        RTM_DBG::msg("Found bypassed FREE_FF %d:%s on hold path (dir %s slack %d) %d:%s => %d:%s",
                     bypassed_free_ff->get_id(), l_name(bypassed_free_ff).c_str(), dir, slack, rnl_src_node.get_id(),
                     src_name.c_str(), rnl_dst_node.get_id(), dst_name.c_str());
    if (multi_reg_node != nullptr && verbose)
        RTM_DBG::msg("Found multi-reg %d:%s on hold path (dir %s slack %d) %d:%s => %d:%s", multi_reg_node->get_id(),
                     l_name(multi_reg_node).c_str(), dir, slack, rnl_src_node.get_id(), src_name.c_str(),
                     rnl_dst_node.get_id(), dst_name.c_str());

    // 10. Kill a victim slot instead of constraining the stretch?
    const bool found = bypassed_ff != nullptr || bypassed_free_ff != nullptr || multi_reg_node != nullptr;
    // check_kill_slot runs only if the path passed one of the three kinds of node; a plain path
    // always gets the ordinary hold bound.
    const bool kill = found && check_kill_slot(src_node, src_slot, dst_node, dst_slot, more_ffs);

    // 11. Paths into slots that the hold-path classification disabled.
    if (CFG::RTM_ENABLE_DYNAMIC_HOLD_PATH_CLASSIFICATION.m_value) {
        const RTM_DYNAMIC_HOLD* dynamic_hold = m_flow_state.dynamic_hold();
        RTM_ASSERT(dynamic_hold);
        // Only the destination slot is looked up; a disabled source slot does not stop the
        // constraint.
        if (!dynamic_hold->disabled_slots().empty() && dynamic_hold->disabled_slots().exists(dst_slot.get_id())) {
            RTM_DBG::msg("Found hold path (dir %s slack %d) for disabled node %d:%s => %d:%s; ignoring", dir, slack,
                         rnl_src_node.get_id(), src_name.c_str(), rnl_dst_node.get_id(), dst_name.c_str());
            return;
        }
    }

    // 12. At most one register on the stretch, or none in the victim slot.
    RTM_CONSTRAINT_GRAPH* constraint_graph = m_flow_state.constraint_graph();
    RTM_ASSERT(constraint_graph);
    // The first number is one above the second in both cases: 2 and 1 for an ordinary stretch, 1
    // and 0 when a slot is killed. They have to change together. A hold edge carries no atom list,
    // hence the null at the end.
    constraint_graph->add_hold_constraint(src_slot.get_id(), dst_slot.get_id(), RBF_EDGE::DYNAMIC_HOLD, kill ? 1 : 2,
                                          kill ? 0 : 1, slack, static_cast<int>(sct), nullptr);
    // Reached only after a constraint was queued, so paths ignored above never appear in the list.
    // A caller that does not need the list passes null.
    if (failures != nullptr) failures->push_back(RTM_HOLD_FAILURE_NODE{slack, rnl_src_node, rnl_dst_node});

    // 13. Relax the cost of the bypassed flip-flop's slot.
    if (CFG::RTM_HOLD_RELAX_BYPASS_BLE_COST.m_value && !kill) {
        // A bypassed flip-flop takes precedence over a free one, so at most one slot is relaxed
        // for each path. A path with only a multi-register node relaxes nothing, and neither does
        // one whose slot is killed.
        const TDB_NODE* ff = bypassed_ff != nullptr ? bypassed_ff : bypassed_free_ff;
        if (ff != nullptr) {
            const RNL_NODE_P rnl_node = l_rnl_node(m_flow_state, ff);
            RTM_ASSERT(rnl_node);
            constraint_graph->add_relaxed_ff_constraint(drix_slot_mgr.get_id_from_keeper_site(rnl_node), 0);
        }
    }
}
