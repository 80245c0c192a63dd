// Negative-cycle analyzer: the netlist searches. The level search behind one
// constraint, the slack queries it orders fanins by, the fill paths between
// consecutive constraint paths and the extension of path ends.
#include <algorithm>
#include <map>
#include <set>
#include <deque>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/hold/rtm_nc_analyzer_internal.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Turns an RBF edge of the constraint graph into a list of netlist nodes and joins such lists into
// a connected walk. find_path_for_edge takes the two keepers of a constraint and has find_path
// search backwards from the second to the first, one register layer per level, trying fanins in
// slack order. create_and_merge_fill_path then bridges the end of one path and the start of
// another with find_fill_path, a breadth-first search over (node, direction) keys that may turn at
// join points. The extend methods lengthen a path's ends to a nearby keeper. Visited records and
// slack caches are local to one search or one constraint, so nothing carries over between calls.
RTM_FILE_INIT();

namespace {

// Equals -2147483647, so in the ascending sort of find_path_helper an edge with no valid slack
// comes ahead of edges with ordinary slacks.
constexpr int l_invalid_slack = static_cast<int>(0x80000001u);
// The largest int: it sorts last among fanins, and it has to be left out of any maximum, which it
// would otherwise win.
constexpr int l_unconstrained_slack = 0x7FFFFFFF;
// Bounds the walk back through the predecessor records in find_fill_path.
constexpr size_t l_max_fill_path_entries = 1000;
// Retiming-edge flag bits the extension search does not cross: cut and scc.
constexpr unsigned int l_cut_or_scc = 0x1u | 0x20000000u;

// Gives -1 for an absent node, so that messages can print a constraint that has no second keeper.
int l_node_id(RNL_NODE_P node) { return node.is_present() ? node.get_id() : -1; }

}  // namespace

// ---------------------------------------------------------------------------
// Netlist predicates and slacks
// ---------------------------------------------------------------------------

bool RTM_NC_ANALYZER::should_skip_edge(RNL_EDGE_P edge) const
{
    // The skip rules decide first. With the single-clock RAM option on, an edge they reject is
    // still crossed if it is such a RAM edge, so the option can only widen a search. The presence
    // test must come before rtm_is_sc_ram_edge in the condition.
    const RTM_SKIP* skip = m_flow_state->skip();
    RTM_ASSERT(skip != nullptr);
    const bool skipped = skip->should_skip_edge_helper(edge, false, true, false, true, nullptr, nullptr);
    if (skipped && RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value && edge.is_present() &&
        rtm_is_sc_ram_edge(edge, l_slot_mgr()))
        return false;
    return skipped;
}

// Tells where a bidirectional fill search may change direction. Every register site qualifies, and
// find_fill_path relies on that: it does not expand a register site reached in mid-phase and can
// go on from there only through a turn.
bool RTM_NC_ANALYZER::is_valid_join_point(RNL_NODE_P node) const
{
    if (l_is_register_site(node)) return true;
    // A keeper backed by a host node is a timing node without asking the
    // clock interface.
    if (node.is_keeper() && node.is_tdb_backed()) return true;
    return rtm_is_timing_node(node, l_view());
}

// Host edges are asked of the timing analysis each time; the cache parameter is there to match the
// other overloads and is not used.
int RTM_NC_ANALYZER::get_wc_slack(const TDB_EDGE* edge, bool setup, SLACK_CACHE&) const
{
    const RTM_TIMING_ANALYSIS_ITERATOR* analysis = m_flow_state->timing_analysis();
    RTM_ASSERT(analysis != nullptr && analysis->m_common_timing_analysis != nullptr);
    return analysis->m_common_timing_analysis->get_wc_slack(edge, setup);
}

int RTM_NC_ANALYZER::get_wc_slack(const RTM_EDGE* edge, bool setup, SLACK_CACHE& slack_cache) const
{
    RTM_ASSERT(edge != nullptr);
    return get_wc_slack(RNL_EDGE_P(edge), setup, slack_cache);
}

// Only retiming edges are cached, under the edge id alone. The value of `setup` is not part of the
// key, so one cache must serve either setup or hold queries, not both; find_path_for_edge keeps to
// this with a new cache for each constraint.
int RTM_NC_ANALYZER::get_wc_slack(RNL_EDGE_P edge, bool setup, SLACK_CACHE& slack_cache) const
{
    if (!edge.is_rtm()) return get_wc_slack(edge.get_tdb_edge(), setup, slack_cache);
    const int id = edge.get_id();
    const auto cached = slack_cache.find(id);
    if (cached != slack_cache.end()) return (*cached).second;
    const RNL_NETLIST* view = l_view();
    // A retiming edge that still has a host edge takes that edge's slack, and the walk over its
    // fanouts is not needed.
    if (const TDB_EDGE* host_edge = edge.get_tdb_edge(view)) {
        const int slack = get_wc_slack(host_edge, setup, slack_cache);
        slack_cache[id] = slack;
        return slack;
    }
    // A retiming-only edge reads the largest valid slack of the edges after
    // it. It is marked in progress first, so that a cycle of retiming-only
    // edges reads the invalid slack instead of recursing without end.
    RTM_ASSERT(edge.get_dst_id() != -1);
    slack_cache[id] = l_invalid_slack;
    const RNL_NODE_P dst = edge.get_dst_node(view);
    int best = l_invalid_slack;
    bool found = false;
    if (dst.is_present()) {
        const RNL_EDGE_RANGE fanouts = dst.fanouts(view);
        for (RNL_EDGE_ITER it = fanouts.first; it != fanouts.second; ++it) {
            const RNL_EDGE_P fanout = *it;
            if (!fanout.is_present()) continue;
            const int s = get_wc_slack(fanout, setup, slack_cache);
            // Neither marker value may enter the maximum. With fanout slacks of -50, 30 and
            // unconstrained, the result is 30.
            if (s == l_invalid_slack || s == l_unconstrained_slack) continue;
            if (!found || s > best) best = s;
            found = true;
        }
    }
    // Replaces the in-progress mark. If no fanout gave a usable slack, the invalid value stays and
    // is cached as the final answer.
    slack_cache[id] = best;
    return best;
}

// ---------------------------------------------------------------------------
// The netlist path of one constraint
// ---------------------------------------------------------------------------

void RTM_NC_ANALYZER::find_path_for_edge(const RBF_EDGE* rbf_edge, RTM_NC_PATH& path, bool stop_at_slots)
{
    // Fills `path` from the keeper of the constraint's first edge to that of its second, then
    // hangs the constraint on the two ends. `path` must be empty on entry for the single-node
    // cases, which assert it; find_path clears it by itself. Whatever the search yields, the path
    // has at least one entry by the time the ends are read.
    RTM_ASSERT(rbf_edge != nullptr);
    const int edge_type = rbf_edge->get_int_type();
    const bool is_short = rtm_nc_is_short_kind(rbf_edge);
    if (!(is_short || rbf_edge->is_setup() || edge_type == RBF_EDGE::RAM_RW_LATENCY_LIMIT))
        MSG_INTERNAL_ERROR::report("rbf_edge->is_short() || rbf_edge->is_setup() || edge_type == "
                                   "RBF_EDGE::RAM_RW_LATENCY_LIMIT",
                                   "RTM", __FILE__, __LINE__);
    const RTM_DUAL_GRAPH* dual_graph = l_dual_graph();
    const RTM_DRIX_SLOT_MGR& slot_mgr = l_slot_mgr();
    const RNL_NODE_P a = dual_graph->get_edge(rbf_edge->get_edge1()).get_keeper_node(slot_mgr);
    const RNL_NODE_P b = rbf_edge->get_edge2() == RDG_INVALID_EDGE_ID
                             ? RNL_NODE_P()
                             : dual_graph->get_edge(rbf_edge->get_edge2()).get_keeper_node(slot_mgr);
    RTM_ASSERT(a.is_present());
    SLACK_CACHE slack_cache;
    // With a single entry, front and back are the same object, so the constraint lands in both its
    // BEGIN and END slots.
    auto single_entry = [&](RNL_NODE_P node) {
        RTM_ASSERT(path.empty());
        path.emplace_back(node);
    };

    bool failed = false;
    const bool d_hold_or_restrict = edge_type == RBF_EDGE::DYNAMIC_HOLD || edge_type == RBF_EDGE::RESTRICT_SLOT_USE;
    // Both ends are one keeper, so the path is that node alone. Passing equal ends to find_path
    // would instead look for a loop through the netlist back to the keeper.
    if (d_hold_or_restrict && b == a) {
        single_entry(b);
    } else if (edge_type == RBF_EDGE::ARCHITECTURAL) {
        single_entry(a);
    } else {
        int level_limit = RTM_CFG::RTM_NC_ANALYZER_LEVEL_LIMIT.m_value;
        if (rbf_edge->is_setup() || edge_type == RBF_EDGE::STATIC_HOLD) {
            // The weight sets how many register layers may be searched. A setup weight of 1 gives
            // 3 levels, and so does a static hold weight of -1; weight 0 gives 2. L levels allow
            // up to L - 1 stopping nodes between the two ends. The assertion rejects a setup
            // weight below -1 or a static hold weight above 1, which would leave no level to
            // search.
            level_limit = rbf_edge->is_setup() ? rbf_edge->get_weight() + 2 : 2 - rbf_edge->get_weight();
            RTM_ASSERT(level_limit >= 1);
        }
        // Chooses which slack orders the fanins: hold slack for static and dynamic hold, setup
        // slack for the rest.
        const bool setup = !(edge_type == RBF_EDGE::STATIC_HOLD || edge_type == RBF_EDGE::DYNAMIC_HOLD);
        if (!b.is_present()) {
            // Without a second keeper there is nothing to search towards:
            // the path is the first keeper alone.
            failed = true;
            path.clear();
            path.emplace_back(a);
        } else {
            failed = !find_path(a, b, path, slack_cache, level_limit, stop_at_slots, setup);
        }
        if (failed) {
            RTM_DBG::msg("Find path failed; RBF edge is (TDB %d (%s) -> TDB %d (%s))", l_node_id(a), l_name(a).c_str(),
                         l_node_id(b), l_name(b).c_str());
            // A failed find_path leaves the path empty. The two keepers stand in for it, so that
            // front() and back() below are valid and the constraint still has two ends to sit on.
            if (path.empty()) {
                path.emplace_back(a);
                path.emplace_back(b);
            }
        }
    }

    // The constraint at the path's ends.
    if (rbf_edge->is_setup() || edge_type == RBF_EDGE::RAM_RW_LATENCY_LIMIT) {
        // The slot tells in which sense the constraint runs along the path: BEGIN at the front for
        // setup and RAM latency, END at the front for short kinds. create_and_merge_fill_path
        // looks for negative setup constraints in the front's BEGIN slot and the back's END slot,
        // so the two must not be swapped.
        path.front().m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT] = rbf_edge;
        path.back().m_constraints[RTM_NC_PATH_ENTRY::END_SLOT] = rbf_edge;
    } else if (is_short) {
        path.front().m_constraints[RTM_NC_PATH_ENTRY::END_SLOT] = rbf_edge;
        path.back().m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT] = rbf_edge;
    } else {
        MSG_INTERNAL_ERROR::report("l_is_short_path(edge_type)", "RTM", __FILE__, __LINE__);
    }

    // `failed` is also set for a constraint without a second keeper, so with this option on that
    // case is reported here too.
    if (failed && RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value) {
        const std::string text = rtm_format(
            "Oops - could not find path for RBF edge with long-path-breaking ON. This is probably due to the fact "
            "that long-path breaker adjusts timing constraints when it adds pipeline registers. It needs to search "
            "for these constraints, but it only looks so far (depth controllable via INI "
            "rtm_max_weight_for_broken_timing_constraint_search - you can try increasing it to see if that fixes "
            "things). If it misses a timing constraint, and that constraint later appears in a negative cycle, the "
            "weight won't properly correspond to the number of registers in the constraint path, and NC analyzer "
            "will fail. We could fix this by making the NC analyzer search further. But this would mask the "
            "underlying problem (which is that skyhop failed to relax a relevant constraint (which may make its "
            "results pessimistic)); further, this mismatch can cause errors elsewhere, so I felt like it was better "
            "to fail early. PS, the RBF edge is %s (TDB %d (%s) -> TDB %d (%s))",
            rbf_edge->dump(nullptr).c_str(), l_node_id(a), l_name(a).c_str(), l_node_id(b), l_name(b).c_str());
        RTM_DEV_ASSERT(false, "%s", text.c_str());
    }
    if (path.empty())
        RTM_DEV_ASSERT(false, "Could not find path for RBF edge (TDB %d (%s) -> TDB %d (%s))", l_node_id(a),
                       l_name(a).c_str(), l_node_id(b), l_name(b).c_str());
}

bool RTM_NC_ANALYZER::find_path(RNL_NODE_P from, RNL_NODE_P to, RTM_NC_PATH& path, SLACK_CACHE& slack_cache,
                                int level_limit, bool stop_at_slots, bool setup)
{
    // Searches against the signal flow, from `to` over fanins, so that each record's m_next_node
    // points towards `to` and the path can be read off forwards. For from -> g -> to, expanding
    // `to` records g with next `to`, then g leads to `from` with next g, and the path is from, g,
    // to. On failure `path` is left empty.
    FIND_PATH_MAP data;
    RTM_NC_PATH current{RTM_NC_PATH_ENTRY(to)};
    RTM_NC_PATH next;
    data[to].m_visited = true;
    path.clear();
    if (level_limit < 1) return false;
    bool found = false;
    for (int level = 0; level < level_limit && !found;) {
        for (const RTM_NC_PATH_ENTRY& entry : current) {
            // Entries are tried in the order the level before found them, and the first hit ends
            // the search. Later levels are opened only when every entry of this one has failed, so
            // a path with fewer stopping nodes wins over one with better slack.
            if (find_path_helper(data, from, entry.get_rnl_node(), next, slack_cache, stop_at_slots, setup)) {
                found = true;
                break;
            }
        }
        if (found) break;
        current.clear();
        // `current` is cleared before the swap so that `next` starts the following level empty.
        std::swap(current, next);
        if (++level >= level_limit) return false;
    }
    if (!found) return false;

    // Walk the records from `from` towards `to`. Each step follows a record
    // set once, so the walk is bounded by the records.
    RNL_NODE_P node = from;
    for (size_t steps = 0;; ++steps) {
        path.emplace_back(node);
        // The `steps > 0` test lets a search with equal ends return the whole loop; without it the
        // walk would stop at its first entry.
        if (node == to && steps > 0) break;
        RTM_ASSERT(steps <= data.size());
        const auto it = data.find(node);
        node = it == data.end() ? RNL_NODE_P() : (*it).second.m_next_node;
        RTM_ASSERT(node);
    }
    return true;
}

// Depth-first on an explicit stack: each frame holds a node's fanins in the
// order they are tried, so the order and the result are those of the plain
// recursion.
bool RTM_NC_ANALYZER::find_path_helper(FIND_PATH_MAP& data, RNL_NODE_P target, RNL_NODE_P current,
                                       RTM_NC_PATH& next_level, SLACK_CACHE& slack_cache, bool stop_at_slots,
                                       bool setup)
{
    // One node on the current search branch. The fanins are sorted once, when the frame is made,
    // and m_next is the position at which the scan resumes after a deeper frame is popped.
    struct FRAME
    {
        RNL_NODE_P m_node;
        std::vector<std::pair<int, RNL_EDGE_P>> m_fanins;  // (slack, edge), in trial order
        size_t m_next = 0;
    };
    const RNL_NETLIST* view = l_view();
    auto make_frame = [&](RNL_NODE_P node) {
        FRAME f;
        f.m_node = node;
        const RNL_EDGE_RANGE fanins = node.synch_edges(view);
        for (RNL_EDGE_ITER it = fanins.first; it != fanins.second; ++it) {
            const RNL_EDGE_P e = *it;
            if (!e.is_present()) continue;
            f.m_fanins.emplace_back(get_wc_slack(e, setup, slack_cache), e);
        }
        // Smallest slack first, so the tightest fanin is followed before the others. The edge id
        // breaks ties and keeps the result repeatable: (5, id 3), (-20, id 7), (-20, id 4) are
        // tried as id 4, 7, 3.
        std::sort(f.m_fanins.begin(), f.m_fanins.end(), [](const auto& x, const auto& y) {
            if (x.first != y.first) return x.first < y.first;
            return x.second.get_id() < y.second.get_id();
        });
        return f;
    };
    std::vector<FRAME> stack;
    stack.push_back(make_frame(current));
    while (!stack.empty()) {
        FRAME& top = stack.back();
        if (top.m_next == top.m_fanins.size()) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = top.m_fanins[top.m_next++].second;
        if (should_skip_edge(edge)) continue;
        const RNL_NODE_P src_node = edge.get_src_node(view);
        RTM_ASSERT(src_node);
        // The target is tested before the visited mark and before the keeper test. The first order
        // makes a loop back to `to` possible, because `to` is marked visited from the start; the
        // second lets a target keeper end the search instead of being queued for the next level.
        if (src_node == target) {
            data[target].m_next_node = top.m_node;
            return true;
        }
        FIND_PATH_DATA& record = data[src_node];
        // Records are shared by all levels of one find_path call, so a node gets its next node
        // once, from the first branch that reaches it. Overwriting it later could close a circle
        // in the walk from `from` to `to`.
        if (record.m_visited) continue;
        record.m_visited = true;
        record.m_next_node = top.m_node;
        // A keeper, or with stop_at_slots also a register site, ends the branch and waits in
        // next_level. This is what makes a level stand for one register layer and lets a
        // constraint's weight bound the search.
        if (src_node.is_keeper() || (stop_at_slots && l_is_register_site(src_node))) {
            next_level.emplace_back(src_node);
            continue;
        }
        // The push may move the stack's storage and leave `top` dangling, so `top` must not be
        // used after this point; the loop fetches it again.
        stack.push_back(make_frame(src_node));
    }
    return false;
}

// ---------------------------------------------------------------------------
// Fill paths
// ---------------------------------------------------------------------------

int RTM_NC_ANALYZER::find_fill_path_visit_helper(RNL_NODE_P node, bool from_forward, bool forward, BIDIR_MAP& records,
                                                 std::vector<BIDIR_KEY>& next_level)
{
    // Expands one (node, direction) key by a single step: along fanouts when `forward` is true,
    // along fanins otherwise. Far nodes reached for the first time in this direction go to
    // next_level, and each marked record remembers the key it came from.
    const RNL_NETLIST* view = l_view();
    const RNL_EDGE_RANGE edges = forward ? node.fanouts(view) : node.synch_edges(view);
    int marked = 0;
    for (RNL_EDGE_ITER it = edges.first; it != edges.second; ++it) {
        const RNL_EDGE_P edge = *it;
        if (!edge.is_present()) continue;
        const RNL_NODE_P other = forward ? edge.get_dst_node(view) : edge.get_src_node(view);
        if (!other.is_present()) continue;
        // Both keys of the far end already reached: the edge changes nothing,
        // whatever the skip rules say of it.
        BIDIR_DATA& on = records[BIDIR_KEY(other, forward)];
        // Looked up with find, since the index operator would create a record for a turn that may
        // not be allowed.
        const auto turned_it = records.find(BIDIR_KEY(other, !forward));
        const bool turned_visited = turned_it != records.end() && (*turned_it).second.m_visited;
        if (on.m_visited && turned_visited) continue;
        if (should_skip_edge(edge)) continue;
        // m_forward keeps the direction of the edge that was crossed, also on a turned key, where
        // it differs from the direction in the key itself.
        auto mark = [&](BIDIR_DATA& r) {
            r.m_visited = true;
            r.m_prev_node = node;
            r.m_prev_forward = from_forward;
            r.m_forward = forward;
            ++marked;
        };
        if (!on.m_visited) {
            mark(on);
            next_level.emplace_back(other, forward);
        }
        // A turn at a join point finds its way back through the other key.
        if (turned_visited) continue;
        // A negative value means the node has not been asked yet; 0 or 1 is then kept, so the join
        // test runs once per key.
        if (on.m_is_join_point < 0) on.m_is_join_point = is_valid_join_point(other) ? 1 : 0;
        // The turned key gets the same predecessor as the direct one. For src -> J <- X, X comes
        // from (J, backward), whose predecessor is src, so the path reads src, J, X with J listed
        // once. The turned key is not queued here: find_fill_path decides through `joins` whether
        // the turn is taken.
        if (on.m_is_join_point == 1) mark(records[BIDIR_KEY(other, !forward)]);
    }
    return marked;
}

// Works in phases, each running in one direction level by level, with `joins` collecting the
// turned keys that start the next phase. Paths with fewer phases are therefore found first.
// `backward` sets the direction of the first phase only. Without `bidirectional`, `joins` stays
// empty and there is a single phase.
bool RTM_NC_ANALYZER::find_fill_path(RNL_NODE_P src, bool backward, RNL_NODE_P dst, RTM_NC_PATH& path,
                                     bool bidirectional)
{
    path.clear();
    // Both directions of `src` are marked visited below, so the search could not arrive at it
    // again; equal ends are answered here.
    if (dst == src) {
        path.emplace_back(dst);
        return true;
    }
    BIDIR_MAP records;
    // Marking both keys keeps any step from giving `src` a predecessor, so every chain of records
    // ends there.
    records[BIDIR_KEY(src, backward)].m_visited = true;
    records[BIDIR_KEY(src, !backward)].m_visited = true;
    // Each phase starts, turned around, from the join points of the one
    // before, so the same keys come back phase after phase. A key taken
    // again has already been tested against `dst` and queued its turn;
    // expanding it again marks nothing. Such keys are passed over, which
    // keeps the order and the records of every step that changes anything,
    // and lets a search end once a phase brings nothing new: then `dst`
    // cannot be reached.
    std::vector<BIDIR_KEY> current{BIDIR_KEY(src, !backward)};
    std::vector<BIDIR_KEY> next;
    std::vector<BIDIR_KEY> joins;
    bool found = false;
    bool found_forward = false;
    while (!current.empty() && !found) {
        joins.clear();
        bool first_level = true;
        while (!current.empty() && !found) {
            next.clear();
            for (const BIDIR_KEY& key : current) {
                const RNL_NODE_P this_node = key.first;
                RTM_ASSERT(this_node);
                // This reference is used again after the helper has inserted new records, so
                // BIDIR_MAP must be a container that keeps references valid when it grows.
                BIDIR_DATA& record = records[key];
                const bool seen = record.m_listed;
                if (!seen) {
                    record.m_listed = true;
                    if (this_node == dst) {
                        found = true;
                        found_forward = key.second;
                        break;
                    }
                }
                // A register site is expanded only at the start of a phase, which is why
                // m_expanded is kept apart from m_listed. Say a forward phase reaches register R:
                // (R, forward) is listed but not expanded. The next phase starts at (R, backward)
                // and queues (R, forward) again; the third finds it listed, yet expands it and so
                // gets past R. Skipping all listed keys would make every register a dead end in
                // its direction of arrival.
                if (!record.m_expanded && !(first_level == false && l_is_register_site(this_node))) {
                    record.m_expanded = true;
                    find_fill_path_visit_helper(this_node, key.second, key.second, records, next);
                }
                if (!seen && bidirectional) {
                    if (record.m_is_join_point < 0) record.m_is_join_point = is_valid_join_point(this_node) ? 1 : 0;
                    // Each key queues its turn once, on first listing, so the phases run out after
                    // a finite number of keys.
                    if (record.m_is_join_point == 1) joins.emplace_back(this_node, !key.second);
                }
            }
            std::swap(current, next);
            first_level = false;
        }
        if (found) break;
        std::swap(current, joins);
    }
    if (!found) return false;

    // The walk back starts from the key under which `dst` was taken, because the record of the
    // opposite direction may be unset or belong to another route.
    BIDIR_KEY key(dst, found_forward);
    for (;;) {
        const auto it = records.find(key);
        RTM_ASSERT(it != records.end());
        const BIDIR_DATA& record = (*it).second;
        RTM_NC_PATH_ENTRY entry(key.first);
        entry.m_is_bwd = record.m_forward;
        path.push_back(entry);
        // `dst` and `src` differ here, so the first entry cannot end the walk; it stops on
        // reaching `src` under either direction.
        if (key.first == src && path.size() > 1) break;
        if (path.size() >= l_max_fill_path_entries)
            MSG_INTERNAL_ERROR::report("Too many recursions.", "RTM", __FILE__, __LINE__);
        const BIDIR_KEY curr_key(record.m_prev_node, record.m_prev_forward);
        RTM_ASSERT(curr_key.first);
        key = curr_key;
    }
    // Entries were gathered from `dst` back to `src`; callers need `src` first.
    l_reverse_path(path);
    return true;
}

bool RTM_NC_ANALYZER::find_bidir_path(RNL_NODE_P src, bool backward, RNL_NODE_P dst, RTM_NC_PATH& path)
{
    return find_fill_path(src, backward, dst, path, true);
}

// A single sweep in one direction that does not pass a register site other than `src`, though
// `dst` may be one itself.
bool RTM_NC_ANALYZER::find_unidir_path(RNL_NODE_P src, bool backward, RNL_NODE_P dst, RTM_NC_PATH& path)
{
    return find_fill_path(src, backward, dst, path, false);
}

// Lengthens or trims `path`, which ends at Z, until it meets `tmp_path`, which begins at A.
// `tmp_path` may lose entries at its front but is not appended here. `path` and `tmp_path` may be
// the same object, when a path is closed on itself. A non-empty `path` needs a `tmp_path` with a
// node at its front, or the assertion on A fires.
void RTM_NC_ANALYZER::create_and_merge_fill_path(const RTM_NC_CYCLE& cycle, RTM_NC_PATH& path, RTM_NC_PATH& tmp_path,
                                                 bool backward, int i)
{
    if (path.empty() || !path.back().get_rnl_node().is_present()) return;
    const size_t n = cycle.size();
    RTM_ASSERT(n > 0 && i >= 0);
    const RBF_EDGE* e = l_edge(cycle[static_cast<size_t>(i) % n]);
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    // Indices wrap around the cycle: with 3 edges and i = 2, `e` is edge 2 and `e_next` is edge 0.
    // Below, `e` governs the A/B side and `e_next` the Y/Z side.
    const RBF_EDGE* e_next = graph->get_edge_ptr(cycle[(static_cast<size_t>(i) + 1) % n]);

    // The four nodes of the join: ... Y (register site) ... Z | A ... B (register site) ...
    const RNL_NODE_P z = path.back().get_rnl_node();
    const RNL_NODE_P a = tmp_path.empty() ? RNL_NODE_P() : tmp_path.front().get_rnl_node();
    int y_index = -1;
    if (backward) {
        // Starts one before the end, so Y is never Z itself. The signed index matters: for a path
        // of one entry it begins at -1 and the loop does not run, where an unsigned one would
        // wrap.
        for (int k = static_cast<int>(path.size()) - 2; k >= 0; --k) {
            const RNL_NODE_P node = path[static_cast<size_t>(k)].get_rnl_node();
            if (!node.is_present()) break;
            if (l_is_register_site(node)) {
                y_index = k;
                break;
            }
        }
    }
    int b_index = -1;
    if (rtm_nc_is_kind(e, {RBF_EDGE::SETUP, RBF_EDGE::HEURISTIC_SETUP, RBF_EDGE::RAM_RW_LATENCY_LIMIT})) {
        // Starts at 1 so that B differs from A. An absent node ends the scan, since nodes beyond
        // the gap are not connected to A.
        for (size_t k = 1; k < tmp_path.size(); ++k) {
            const RNL_NODE_P node = tmp_path[k].get_rnl_node();
            if (!node.is_present()) break;
            if (l_is_register_site(node)) {
                b_index = static_cast<int>(k);
                break;
            }
        }
    }
    RTM_ASSERT(a);
    RTM_ASSERT(z);
    const RNL_NODE_P y = y_index >= 0 ? path[static_cast<size_t>(y_index)].get_rnl_node() : RNL_NODE_P();
    const RNL_NODE_P b = b_index >= 0 ? tmp_path[static_cast<size_t>(b_index)].get_rnl_node() : RNL_NODE_P();
    // The number of entries to keep so that `path` ends with Y. It is used only where Y was found.
    const size_t path_cut = static_cast<size_t>(y_index + 1);

    RTM_NC_PATH fill;
    // The bidirectional fill is required even if the strict path is used in the end, as it is the
    // fallback in each branch that cannot use the strict one.
    const bool success = find_fill_path(z, backward, a, fill, true);
    if (!success) {
        RTM_DBG::msg("could not find path from %d to %d (from %s to %s), starting %s", z.get_id(), a.get_id(),
                     l_name(z).c_str(), l_name(a).c_str(), backward ? "BACKWARD" : "FORWARD");
        RTM_ASSERT(success);
    }
    if (rtm_nc_verbose()) {
        if (y) RTM_DBG::msg("     Y = %s (TDB %d)", l_name(y).c_str(), y.get_id());
        RTM_DBG::msg("     Z = %s (TDB %d)", l_name(z).c_str(), z.get_id());
        RTM_DBG::msg("     A = %s (TDB %d)", l_name(a).c_str(), a.get_id());
        if (b) RTM_DBG::msg("     B = %s (TDB %d)", l_name(b).c_str(), b.get_id());
    }

    // The strict ends: the register sites next to the join unless a
    // negative-weight setup constraint ends or begins there.
    const bool s_is_y = y_index >= 0 && !rtm_nc_is_negative_setup(e_next);
    const bool d_is_b = b_index >= 0 && !rtm_nc_is_negative_setup(e);
    const RNL_NODE_P s = s_is_y ? y : z;
    const RNL_NODE_P d = d_is_b ? b : a;
    RTM_NC_PATH strict;
    bool strict_found = false;
    if (s_is_y || d_is_b) {
        // Forward only and without turns, so it succeeds just when `s` reaches `d` with no other
        // register site between them.
        strict_found = find_fill_path(s, false, d, strict, false);
        if (!strict_found)
            RTM_DBG::msg("could not find simple path from %d to %d (from %s to %s), starting %s", s.get_id(),
                         d.get_id(), l_name(s).c_str(), l_name(d).c_str(), "FORWARD");
    }

    // Closing a path on itself when it already ends where it begins: the
    // crossing rule below would cut the loop down to its first entry.
    if (&path == &tmp_path && z == a) return;
    if (y_index >= 0 && b_index >= 0 && y == a && z == b) {
        // The two paths cross: each ends at the other's register site.
        RTM_ASSERT(b_index < static_cast<int>(tmp_path.size()));
        // Both paths hold the stretch from Y to Z, and one copy has to go. Take path P, Y, Z and
        // tmp_path Y, Z, Q. With a negative setup constraint at the front, path becomes P, Y and
        // tmp_path stays whole; otherwise path stays whole and tmp_path becomes Z, Q. Either way
        // path ends on the node where tmp_path begins.
        if (rtm_nc_is_negative_setup(path.front().m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT])) {
            // Merging has to come before the erase, which drops the entry at Z together with the
            // constraints in its slots.
            l_merge_entry(tmp_path[static_cast<size_t>(b_index)], path.back());
            RTM_ASSERT(path_cut <= path.size());
            path.erase(path.begin() + static_cast<std::ptrdiff_t>(path_cut), path.end());
        } else {
            l_merge_entry(path[static_cast<size_t>(y_index)], tmp_path.front());
            l_merge_entry(path.back(), tmp_path[static_cast<size_t>(b_index)]);
            RTM_ASSERT(static_cast<size_t>(b_index) <= tmp_path.size());
            tmp_path.erase(tmp_path.begin(), tmp_path.begin() + b_index);
        }
        return;
    }
    if (z == a) return;
    // Covers both a strict search that failed and one not tried because neither Y nor B was
    // eligible.
    if (!strict_found) {
        if (rtm_nc_verbose()) {
            RTM_DBG::msg("     Falling back to using strict fill path from Z to A:");
            print_path(fill);
        }
        simple_merge_paths(path, fill);
        return;
    }
    // The strict path joins only when both of its ends are where the two
    // paths then end and begin: cut `path` at Y when it starts at Y, cut
    // `tmp_path` before B when it ends at B. Where a negative-weight setup
    // constraint keeps either path whole, the strict path would not join;
    // then neither is cut and the bidirectional fill, which always joins, is
    // used.
    const bool cut_path = s_is_y && !rtm_nc_is_negative_setup(path.back().m_constraints[RTM_NC_PATH_ENTRY::END_SLOT]);
    const bool cut_tmp =
        d_is_b && !rtm_nc_is_negative_setup(tmp_path.front().m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT]);
    if ((s_is_y && !cut_path) || (d_is_b && !cut_tmp)) {
        simple_merge_paths(path, fill);
        return;
    }
    if (cut_path) {
        RTM_ASSERT(path_cut <= path.size());
        path.erase(path.begin() + static_cast<std::ptrdiff_t>(path_cut), path.end());
    }
    if (cut_tmp) {
        RTM_ASSERT(static_cast<size_t>(b_index) <= tmp_path.size());
        tmp_path.erase(tmp_path.begin(), tmp_path.begin() + b_index);
    }
    // Example: path P, Y, g, Z has been cut to P, Y and tmp_path A, h, B, Q to B, Q; the strict
    // path from Y to B now links them. With only one side cut, it runs from Y to A or from Z to B.
    simple_merge_paths(path, strict);
}

// ---------------------------------------------------------------------------
// Extension to the nearest register
// ---------------------------------------------------------------------------

void RTM_NC_ANALYZER::extend_helper(const RTM_NC_PATH&, RTM_NC_PATH& ext, RNL_NODE_P start, bool forward) const
{
    // Breadth-first search from `start` for the nearest keeper that can end a path. On success
    // `ext` holds the chain from `start` to that keeper, both included. It stays empty if `start`
    // is absent or already such a keeper, if the iteration limit is hit, or if nothing is reached;
    // callers take empty as no extension.
    if (!start.is_present()) return;
    const RNL_NETLIST* view = l_view();
    const RTM_DRIX_SLOT_MGR& slot_mgr = l_slot_mgr();
    const int limit = RTM_CFG::RTM_NC_ANALYZER_PATH_EXT_ITER_LIMIT.m_value;
    std::deque<RNL_NODE_P> queue{start};
    std::set<RNL_NODE_P> visited;
    std::map<RNL_NODE_P, RNL_NODE_P> parent;
    int steps = 0;
    while (!queue.empty()) {
        const RNL_NODE_P node = queue.front();
        queue.pop_front();
        // A node can be queued by several neighbours; the duplicates are dropped here and do not
        // count towards the limit. With a limit of 100, the 101st distinct node, `start` included,
        // gives up.
        if (!visited.insert(node).second) continue;
        if (++steps > limit) {
            RTM_DBG::msg("Hit iteration limit in extend_helper for %s [%s]: iterations %d limit %d",
                         l_name(start).c_str(), forward ? "forward" : "backward", steps, limit);
            ext.clear();
            return;
        }
        if (node.is_keeper()) {
            bool ends = true;
            // Keepers of other types end the search at once. For an FF the invariant output
            // terminal decides: if it is of pseudo type, the search goes on through the keeper.
            if (slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_FF) {
                const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, slot_mgr);
                if (!slot.is_rtm_invariant_oterm())
                    MSG_INTERNAL_ERROR::report("is_rtm_invariant_oterm()", "RTM", __FILE__, __LINE__);
                ends = !slot.get_invariant_oterm().is_pseudo_type();
            }
            if (ends) {
                if (node == start) return;
                std::vector<RNL_NODE_P> chain{node};
                // Follows parents back to `start`, so the chain is built in reverse and copied out
                // from its far end.
                for (RNL_NODE_P at = node; at != start;) {
                    at = parent.at(at);
                    chain.push_back(at);
                }
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) ext.emplace_back(*it);
                return;
            }
        }
        const RNL_EDGE_RANGE edges = forward ? node.fanouts(view) : node.synch_edges(view);
        for (RNL_EDGE_ITER it = edges.first; it != edges.second; ++it) {
            const RNL_EDGE_P edge = *it;
            if (!edge.is_present() || (edge.get_flags() & l_cut_or_scc) != 0) continue;
            const RNL_NODE_P far = forward ? edge.get_dst_node(view) : edge.get_src_node(view);
            if (!far.is_present()) continue;
            // emplace keeps the first parent and ignores later ones. In breadth-first order that
            // gives a chain with the fewest edges, and parents that were visited earlier, so the
            // walk back cannot circle.
            parent.emplace(far, node);
            queue.push_back(far);
        }
    }
}

void RTM_NC_ANALYZER::extend_path_forward(RTM_NC_PATH& path) const
{
    if (path.empty()) return;
    RTM_NC_PATH ext;
    // `ext` begins with the node that already ends `path`, which is what lets the two be merged.
    extend_helper(path, ext, path.back().get_rnl_node(), true);
    if (ext.empty()) return;
    for (RTM_NC_PATH_ENTRY& e : ext) {
        e.m_is_extension = true;
        e.m_is_on_bwd_path = path.back().m_is_on_bwd_path;
    }
    // The constraint in the node slot belongs to the end of the path, so it moves to the new last
    // entry. It is cleared first so that it does not stay behind on what becomes an inner entry.
    const RBF_EDGE* kept = path.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT];
    path.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = nullptr;
    simple_merge_paths(path, ext);
    path.back().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = kept;
}

void RTM_NC_ANALYZER::extend_path_backward(RTM_NC_PATH& path) const
{
    if (path.empty()) return;
    RTM_NC_PATH ext;
    extend_helper(path, ext, path.front().get_rnl_node(), false);
    if (ext.empty()) return;
    for (RTM_NC_PATH_ENTRY& e : ext) {
        e.m_is_extension = true;
        e.m_is_on_bwd_path = path.back().m_is_on_bwd_path;
    }
    const RBF_EDGE* kept = path.front().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT];
    path.front().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = nullptr;
    // Merging works at the back of a path, while `ext` runs outwards from the front. For path A, B
    // and ext A, g, R, the path is turned to B, A, ext is merged at A, and the second reversal
    // puts R at the front with the original order restored.
    std::reverse(path.begin(), path.end());
    simple_merge_paths(path, ext);
    std::reverse(path.begin(), path.end());
    path.front().m_constraints[RTM_NC_PATH_ENTRY::NODE_SLOT] = kept;
}
