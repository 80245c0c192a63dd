// The all-paths heuristic: a bounded depth-first search over the
// near-critical paths from one start node on the host timing netlist. Each
// level of the search holds the slack-sorted candidate edges of one node (cut
// by the edge budget); every complete path other than the worst one is handed
// to the plain heuristic walk from the point where it left the previous path.
//
// The search keeps its own explicit stack, so a long chain of nodes costs
// heap, not call stack. Threads: one call per start node on one worker; its
// state is local, and the only shared writes are the constraints the walks
// queue and the counter of the capped chain message.
#include <atomic>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_debug.h"

// Follows edges outward from one timing node while keeping a single record of the current path:
// its nodes, running delay, registers passed and atom count. Going down appends to the record, and
// coming back cuts it to the lengths saved with the level, so totals never have to be subtracted
// again. At a timing node the path either continues through a register whose slot may be left
// empty, or it ends, is verified and goes to the shared heuristic walks. The first path found
// without a detour must be the caller's worst path, so it is compared with base_history instead of
// being handed on.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Lines "Couldn't get rtm re edges between %s and %s" of this search: 100
// per process, counted also while the debug channel is off.
RTM_DBG_CAP s_re_edges_cap(100);

// One level of the search: the candidates leaving one node.
struct EDGE_VEC_ENTRY
{
    // Worst slack first: the search takes candidates in this order, which is why its first
    // undisturbed descent follows the worst path.
    RTM_TIMING_ANALYSIS::EDGE_SLACK_LIST m_vec;
    // The edge by which the search came to this node, null at the start node. The delay through a
    // register depends on the edge that enters it and the edge that leaves it, so the level has to
    // remember the first of the two.
    const TDB_EDGE* m_incoming_edge = nullptr;
    // The next candidate to take. It is advanced before that candidate is processed, so a later
    // `continue` cannot pick the same edge again; when it equals the size of the list, the level
    // is finished.
    size_t m_index = 0;
    // Length of the path record when the level was opened, 0 for the start node. If a level opened
    // at 3 and a candidate grew the record to 7, cutting it back to 3 removes the whole branch.
    size_t m_history_size = 0;
    // The matching mark in the atom list. Both lists are cut together, or the atom counts stored
    // in later entries would include atoms of an abandoned branch.
    size_t m_skyhop_atoms_size = 0;
};

std::string l_indent(size_t levels) { return std::string(4 * levels, ' '); }

std::string l_name(const TDB_NODE* node, const TDB_NETLIST* tdb)
{
    if (node == nullptr) return "<null>";
    std::string name;
    node->get_string_name(tdb, name);
    return name;
}

std::string l_name(const RTM_NODE* node, const RTM_NETLIST* rtm)
{
    return node == nullptr ? std::string("<null>") : node->get_string_name(rtm);
}

std::string l_edge_name(const TDB_EDGE* edge, const TDB_NETLIST* tdb)
{
    return edge_string_name<const TDB_EDGE*, TDB_NETLIST>(edge, tdb);
}

// Writes the capped chain message (and the warning with the hundredth).
void l_re_edges_message(const RTM_NODE* current, const RTM_NODE* next, const RTM_NETLIST* rtm)
{
    if (!rtm_ta_channel()) {
        s_re_edges_cap.skip();
        return;
    }
    RTM_DBG::msg_capped(s_re_edges_cap, __FILE__, __LINE__, "Couldn't get rtm re edges between %s and %s",
                        l_name(current, rtm).c_str(), l_name(next, rtm).c_str());
}

}  // namespace

void RTM_TIMING_ANALYSIS::verify_all_paths_history(const RTM_HISTORY& history, int direction,
                                                   const RTM_NETLIST* rtm_netlist) const
{
    verify_constraint_history_vec(history, direction, rtm_netlist);
}

// base_history, base_slack and starting_delay describe the worst path already found between the
// two nodes. The slack and delay are passed on unchanged with each further path, whose own delay
// stands in its record. The search needs a retiming netlist, because a reached node without a
// retiming node fails an assertion.
void RTM_TIMING_ANALYSIS::add_all_paths_heuristic(const TDB_NODE* tdb_original_node, const TDB_NODE* tdb_other_node,
                                                  const CDB_ATOM_OTERM* clock_source, const RNL_HISTORY& base_history,
                                                  const RTM_SLACK& base_slack, int starting_delay, int direction,
                                                  int super_ct_id, int requirement, const RTM_SLACK& setup_threshold,
                                                  const RTM_SLACK& heuristic_threshold)
{
    if (CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)
        MSG_INTERNAL_ERROR::report("!RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES", "RTM", __FILE__, __LINE__);
    TDB_CORNER* const setup = setup_corner();
    const unsigned long setup_corner_idx = setup_corner_index();
    const RNL_NETLIST* rnl = rnl_netlist();
    RTM_ASSERT(rnl != nullptr);
    const RTM_DONT_TOUCH_MGR* const dont_touch = dont_touch_mgr();
    const RTM_DUAL_GRAPH* const dual = dual_graph();
    RTM_ASSERT(this->drix_slot_mgr() != nullptr);
    const RTM_DRIX_SLOT_MGR& drix_slot_mgr = *this->drix_slot_mgr();
    const TDB_NETLIST* tdb = tdb_netlist();
    const RTM_NETLIST* rtm_netlist = rnl->get_rtm_netlist();
    const bool forward = direction == 0;
    const unsigned int sct = static_cast<unsigned int>(super_ct_id);

    RTM_DBG::msg_if(rtm_ta_extra_verbose_channel(),
                    "get_all_paths: searching %s from %s (base slack %s; base delay %d)",
                    forward ? "forward" : "backward", l_name(tdb_original_node, tdb).c_str(),
                    base_slack.get_string().c_str(), starting_delay);
    if (rtm_ta_extra_verbose()) dump_constraint_history_vec(base_history, rnl, "Base history:");

    // The two ends of the worst path as view handles.
    const auto view_node = [&](const TDB_NODE* node) {
        // Without a retiming netlist the handle wraps the timing node itself; with one, a node it
        // does not know gives a null handle and not the timing node.
        if (rtm_netlist == nullptr) return RNL_NODE_P(node);
        const RTM_NODE* r = rtm_netlist->rtm_node_from_tdb_node(node);
        return r != nullptr ? RNL_NODE_P(r) : RNL_NODE_P();
    };
    const RNL_NODE_P rnl_original_node = view_node(tdb_original_node);
    const RNL_NODE_P rnl_other_node = view_node(tdb_other_node);

    std::vector<EDGE_VEC_ENTRY> stack;
    RTM_HISTORY history;
    ATOM_LIST skyhop_atoms;
    // Holds the ids of nodes reached through an edge. The start node is not entered up front, so a
    // path that loops back to it can still be found.
    KTL_HASH_SET_LITE<int> visited;
    // Record length at the most recent step back. Entries below it were already there before the
    // search turned to another edge.
    size_t prev_processed = 0;
    bool first = true;
    // Set when a branch is dropped before any path is complete. It is tested only together with
    // `first`, so it has no effect once a path has been found.
    bool deviated = false;
    // How many registers a path may run through before it must end: one with the extended
    // heuristics, otherwise none.
    const int pass_limit = m_extended_heuristics ? 1 : 0;

    EDGE_SLACK_LIST root = get_all_edges(tdb_original_node, direction, false, sct, requirement, true);
    if (root.empty()) return;
    // The last argument is the depth of the level. It is 0 here and the stack size before the push
    // further down, so the nodes next to the start get 1.
    limit_all_paths_edges(root, tdb, 0);
    stack.push_back(EDGE_VEC_ENTRY{std::move(root), nullptr, 0, 0, 0});

    while (!stack.empty()) {
        EDGE_VEC_ENTRY& entry = stack.back();
        const std::string indent = l_indent(stack.size());
        if (rtm_ta_extra_verbose_channel()) {
            const bool left = entry.m_index < entry.m_vec.size();
            RTM_DBG::msg("%sEntry: idx=%lu (size %lu) edge=%s/%d history=%lu sh_atoms=%lu", indent.c_str(),
                         static_cast<unsigned long>(entry.m_index), static_cast<unsigned long>(entry.m_vec.size()),
                         left ? l_edge_name(entry.m_vec[entry.m_index].first, tdb).c_str() : "<end>",
                         left ? entry.m_vec[entry.m_index].second.m_slack : 2147483647,
                         static_cast<unsigned long>(entry.m_history_size),
                         static_cast<unsigned long>(entry.m_skyhop_atoms_size));
        }
        if (entry.m_index > entry.m_vec.size())
            MSG_INTERNAL_ERROR::report("entry.m_index < entry.m_vec.size()", "RTM", __FILE__, __LINE__);
        // Dropping a finished level needs no clean-up of the record: the parent has an index above
        // 0 by now and cuts both lists to its own marks on the next turn.
        if (entry.m_index == entry.m_vec.size()) {
            stack.pop_back();
            continue;
        }

        // Back to this level's node.
        if (entry.m_index == 0) {
            // Nothing can have touched the record between opening a level and taking its first
            // candidate, so a difference here means the marks were saved wrongly.
            RTM_ASSERT(history.size() == entry.m_history_size);
        } else {
            RTM_ASSERT(entry.m_history_size <= history.size());
            history.resize(entry.m_history_size);
            RTM_ASSERT(entry.m_skyhop_atoms_size <= skyhop_atoms.size());
            skyhop_atoms.resize(entry.m_skyhop_atoms_size);
            prev_processed = entry.m_history_size;
        }
        // Each entry carries running totals, so the last one left after the cut gives the delay
        // and register count at this level's node. An empty record means the start node, with both
        // at 0.
        int delay = history.empty() ? 0 : history.back().m_delay;
        int num_reg = history.empty() ? 0 : history.back().m_num_reg;

        const TDB_EDGE* e = entry.m_vec[entry.m_index].first;
        const TDB_EDGE* incoming_edge = entry.m_incoming_edge;
        RTM_DBG::msg_if(rtm_ta_extra_verbose_channel(), "%sProcessing edge %s", indent.c_str(),
                        l_edge_name(e, tdb).c_str());
        ++entry.m_index;
        const TDB_NODE* next = forward ? e->get_dst_node(tdb) : e->get_src_node(tdb);
        const TDB_NODE* cur = forward ? e->get_src_node(tdb) : e->get_dst_node(tdb);
        RTM_ASSERT(next != nullptr && cur != nullptr);

        // Every timing node is reached once per search.
        if (visited.exists(next->get_id())) {
            RTM_DBG::msg_if(rtm_ta_extra_verbose_channel(), "%s    Visited", indent.c_str());
            // A dropped edge means the first complete path may no longer be the worst one, so it
            // must not be compared with base_history.
            deviated = true;
            continue;
        }
        // Marking nodes for the whole search, not just for the current path, keeps the work
        // bounded by nodes instead of paths. With edges A-b, b-d, d-E, A-c and c-d, the path over
        // b reaches E first; the branch over c then stops at d and yields no path of its own.
        visited.insert(next->get_id());

        // A register counts only once the path leaves it, and the start node never counts at depth
        // 1. For A, c1, R, c2, B the recorded counts are 0 at c1, 0 at R, 1 at c2 and 1 at B.
        if (rtm_is_timing_node(cur) && stack.size() > 1) ++num_reg;
        const RTM_NODE* next_rtm_node = rtm_netlist != nullptr ? rtm_netlist->rtm_node_from_tdb_node(next) : nullptr;
        // The lookup above gives null when there is no retiming netlist, so this also covers the
        // uses of rtm_netlist below.
        RTM_ASSERT(next_rtm_node != nullptr);

        // The edge's delay, through its routing-element chain when the
        // retiming netlist holds it expanded.
        int edge_delay = 0;
        bool own_delay = rtm_netlist->rtm_edge_from_tdb_edge(e) != nullptr || (e->get_flags() & 0x2u) != 0;
        if (!own_delay) {
            const RTM_NODE* cur_rtm_node = rtm_netlist->rtm_node_from_tdb_node(cur);
            RTM_ASSERT(cur_rtm_node != nullptr);
            const std::vector<const RTM_EDGE*> chain =
                get_rtm_re_edges(cur_rtm_node, next_rtm_node, direction, rtm_netlist);
            if (chain.empty()) {
                l_re_edges_message(cur_rtm_node, next_rtm_node, rtm_netlist);
                if (!CFG::RTM_HANDLE_SCC_EDGES_AS_NO_RE.m_value) {
                    deviated = true;
                    continue;
                }
                // With the option on, an edge without a chain is charged its timing-netlist delay
                // as if it had no routing elements, and the search goes on.
                own_delay = true;
            } else {
                for (size_t c = 0; c < chain.size(); ++c) {
                    const RTM_EDGE* chain_edge = chain[c];
                    const int d = chain_edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, setup_corner_idx, rtm_netlist);
                    // With 100 so far and chain delays of 30, 40 and 50, the inner nodes are
                    // recorded at 130 and 170 and the end at 220. The loop records only the inner
                    // nodes; the end node is appended after the register corrections.
                    delay += d;
                    const RTM_NODE* far =
                        rtm_netlist->find_node(forward ? chain_edge->get_dst_id() : chain_edge->get_src_id());
                    RTM_ASSERT(far != nullptr);
                    if (c + 1 < chain.size()) {
                        add_skyhopable_atom_from_node<const RTM_NODE*, RTM_NETLIST>(far, rtm_netlist, skyhop_atoms);
                        history.push_back(
                            RTM_HISTORY_INFO{far, delay, num_reg, static_cast<unsigned int>(skyhop_atoms.size())});
                        continue;
                    }
                    // Only the last chain edge is remembered, since that is the part taken back
                    // when the chain runs into a register.
                    edge_delay = d;
                    const TDB_NODE* far_tdb = far->get_tdb_node();
                    if (far_tdb == nullptr)
                        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "last rtm node %s has no tdb map",
                                                        l_name(far, rtm_netlist).c_str());
                    if (far_tdb != next)
                        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "expected %s but ended with %s",
                                                        l_name(next, tdb).c_str(), l_name(far_tdb, tdb).c_str());
                }
            }
        }
        if (own_delay) {
            edge_delay = e->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, setup);
            delay += edge_delay;
        }
        add_skyhopable_atom_from_node<const TDB_NODE*, TDB_NETLIST>(next, tdb, skyhop_atoms);

        // Through a register the edges around it give way to its passage.
        const auto passage = [&]() {
            // The delay from the edge entering the register to the edge leaving it, in signal
            // order. Searching forward, the incoming edge enters and e leaves; searching backward,
            // it is the other way round. ITERM and RE slots, and FF slots that are placeholders,
            // cost nothing here.
            const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, view_node(cur), drix_slot_mgr);
            const RTM_NODE_TYPE type = slot.get_type();
            if (type == RTM_NODE_TYPE_ITERM || type == RTM_NODE_TYPE_RE ||
                (type == RTM_NODE_TYPE_FF && slot.is_drix_placeholder()))
                return 0;
            return forward ? get_tdq_delay(incoming_edge, e) : get_tdq_delay(e, incoming_edge);
        };
        if (next->is_reg()) {
            // The edge into a register is not charged. In the chain example the register is
            // recorded at 170, not 220; verify_constraint_history_vec likewise counts a step that
            // ends at a keeper as 0, so the two must change together.
            delay -= edge_delay;
            if (cur->is_reg()) delay += passage();
        } else if (num_reg > 0 && cur->is_reg()) {
            // The count is above 0 only after a register has been passed, so the first edge out of
            // the start register to a plain node keeps its own delay.
            delay -= edge_delay;
            delay += passage();
        }

        RTM_DBG::msg_if(rtm_ta_extra_verbose_channel(), "%sUpdating history for tdb node: %s %d %d %lu", indent.c_str(),
                        l_name(next, tdb).c_str(), delay, num_reg, static_cast<unsigned long>(skyhop_atoms.size()));
        history.push_back(
            RTM_HISTORY_INFO{next_rtm_node, delay, num_reg, static_cast<unsigned int>(skyhop_atoms.size())});

        // Does the path end at next?
        bool go_on = true;
        if (rtm_is_timing_node(next)) {
            go_on = false;
            // Once the limit is used up the path ends here whatever the slot looks like. With a
            // limit of 1, the first register may be passed and the second always ends the path.
            if (num_reg < pass_limit) {
                const RNL_NODE_P rnl_next = RNL_NODE_P(next_rtm_node);
                const bool keeper = drix_slot_mgr.is_node_keeper_site(rnl_next);
                const RTM_DRIX_SLOT slot =
                    keeper ? RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, rnl_next, drix_slot_mgr) : RTM_DRIX_SLOT();
                RTM_ASSERT(dont_touch != nullptr);
                const bool dt = keeper && dont_touch->is_dont_touch(slot);
                const bool movable = keeper && rtm_is_extensible_slot_type(slot.get_type());
                const bool is_virtual = slot.get_type() == RTM_NODE_TYPE_FF && slot.is_ff_virtual();
                const int rdg_edge = keeper && dual != nullptr ? dual->find_edge(slot) : -1;
                // -1 stands for a slot without a dual-graph edge. The test below wants exactly 0,
                // so such a slot ends the path just like one that must keep a register.
                const int min_reg =
                    rdg_edge >= 0 ? dual->get_edge(static_cast<unsigned int>(rdg_edge)).get_reg_min() : -1;
                go_on = !dt && movable && !is_virtual && min_reg == 0;
                if (!go_on)
                    RTM_DBG::msg_if(rtm_ta_extra_verbose_channel(),
                                    "Not extending node past node %s: %c movable %c virtual %c min_reg %d",
                                    l_name(next, tdb).c_str(), dt ? 'Y' : 'N', movable ? 'Y' : 'N',
                                    is_virtual ? 'Y' : 'N', min_reg);
            }
        }

        if (go_on) {
            EDGE_SLACK_LIST candidates = get_all_edges(next, direction, false, sct, requirement, true);
            if (candidates.empty()) {
                // A dead end: the node stays on the record until the next turn cuts it off.
                if (first) deviated = true;
                continue;
            }
            if (rtm_ta_extra_verbose()) {
                const std::string list_indent = l_indent(stack.size() + 1);
                RTM_DBG::msg("%sEdge list for %s:", indent.c_str(), l_name(next, tdb).c_str());
                for (const EDGE_SLACK& c : candidates)
                    RTM_DBG::msg("%s[%5d] %s", list_indent.c_str(), c.second.m_slack,
                                 l_edge_name(c.first, tdb).c_str());
            }
            limit_all_paths_edges(candidates, tdb, static_cast<int>(stack.size()));
            // The marks are taken after next was appended, so the new level keeps its own node
            // when it cuts back. The push may move the levels in memory, which makes `entry`
            // unusable from here on; the loop fetches it anew.
            stack.push_back(EDGE_VEC_ENTRY{std::move(candidates), e, 0, history.size(), skyhop_atoms.size()});
            continue;
        }

        // A complete path.
        if (rtm_ta_extra_verbose()) {
            RTM_DBG::msg("%s%sFound an end of path %s", indent.c_str(), first ? "==> " : "", l_name(next, tdb).c_str());
            RTM_DBG::msg("%sPreviously processed history of size %lu", indent.c_str(),
                         static_cast<unsigned long>(prev_processed));
            dump_constraint_history_vec(history, rtm_netlist, "all_paths history:");
        }
        verify_all_paths_history(history, direction, rtm_netlist);
        if (first && !deviated) {
            // The worst path itself: it adds nothing.
            RTM_HISTORY rtm_base_history;
            rtm_base_history.reserve(base_history.size());
            for (const RNL_HISTORY_INFO& b : base_history) {
                RTM_HISTORY_INFO r;
                // A handle that does not hold a retiming node becomes null in the copy.
                r.m_node = b.m_node.is_rtm() ? b.m_node.get_rtm_node() : nullptr;
                r.m_delay = b.m_delay;
                r.m_num_reg = b.m_num_reg;
                r.m_num_skyhopable_atoms = b.m_num_skyhopable_atoms;
                rtm_base_history.push_back(r);
            }
            RTM_HISTORY new_history;
            for (const RTM_HISTORY_INFO& n : history) {
                const TDB_NODE* t = n.m_node->get_tdb_node();
                // The search also records timing nodes, such as the one that ends the path, and
                // these are left out before the comparison. Nodes without a timing node, such as
                // inner chain nodes, stay in.
                if (t == nullptr || !rtm_is_timing_node(t)) new_history.push_back(n);
            }
            RTM_ASSERT(compare_constraint_history_vec(rtm_base_history, new_history, rtm_netlist));
            first = false;
            deviated = false;
            continue;
        }
        first = false;
        RNL_HISTORY walk_history;
        size_t lower_bound = 0;
        if (CFG::RTM_ALL_PATHS_HEURISTIC_CONSTRAINTS_REG_ONLY.m_value) {
            // The walk gets a record with the end node alone, so its lower bound has to be index
            // 0.
            RNL_HISTORY_INFO last;
            last.m_node = RNL_NODE_P(history.back().m_node);
            last.m_delay = history.back().m_delay;
            last.m_num_reg = history.back().m_num_reg;
            last.m_num_skyhopable_atoms = history.back().m_num_skyhopable_atoms;
            walk_history.push_back(last);
        } else {
            copy_history(walk_history, history);
            // If the last path was a, b, c, d and the search stepped back to b, the record was cut
            // to 2 entries. The new path a, b, e, f is then passed with a lower bound of 2, which
            // marks e and f as the new part.
            lower_bound = prev_processed;
        }
        add_heuristic_timing_constraint_from_and_to(rnl_original_node, rnl_other_node, clock_source, "all_paths",
                                                    walk_history, lower_bound, base_slack, starting_delay, direction,
                                                    super_ct_id, requirement, setup_threshold, heuristic_threshold,
                                                    skyhop_atoms, true, false);
        if (CFG::RTM_INTERNAL_HEURISTIC_CONSTRAINTS.m_value)
            add_internal_heuristic_timing_constraint_from_and_to(
                rnl_original_node, rnl_other_node, clock_source, base_slack, starting_delay, walk_history, lower_bound,
                direction, super_ct_id, requirement, setup_threshold, heuristic_threshold, skyhop_atoms, false);
    }
}
