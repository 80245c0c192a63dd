// The setup and hold constraint passes of the live timing analysis and the
// worst-edge scan they share.
//
// A pass refills the endpoint buckets, then visits them in ascending
// (super clock transfer, requirement) order. Each bucket is one batch of the
// constraint graph: its nodes run in parallel (grain 32) while the flow
// state is multi-threaded, so the graph only queues their edges, and the end
// of the batch sorts and inserts them on the calling thread. Edge ids and
// counts therefore do not depend on the thread count or on scheduling. A
// bucket whose work raises inserts nothing and leaves batch mode.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/hold/rtm_dynamic_hold.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/flow/rtm_parallel_pass_guard.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Turns the slacks of timed edges into constraint graph edges, one bucket of endpoints at a time.
// Each pass fills m_sct_req_nodes, opens m_worst_edges for the current bucket, handles its
// endpoints by direction and then ends the batch, which adds to m_num_constraints_per_sct.
// Worst-edge queries that match the open bucket go through the table, others rescan the node, and
// both end in scan_timed_edges. The two passes share these members and refill or reset them, so
// one pass must finish before the other starts.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
using ITERATOR = RTM_TIMING_ANALYSIS_ITERATOR;

// The bucket keys, ascending by super clock transfer, then requirement.
std::vector<ITERATOR::SCT_REQ> l_sorted_keys(const ITERATOR::SCT_REQ_NODES& buckets)
{
    std::vector<ITERATOR::SCT_REQ> keys;
    keys.reserve(buckets.size());
    for (auto it = buckets.begin(); it != buckets.end(); ++it) keys.push_back(it->first);
    // Pairs compare by transfer first, so (1, 500), (0, 900), (0, 200) become (0, 200), (0, 900),
    // (1, 500). Batches insert edges in this order, so edge ids follow from it.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Runs `body` for every node of one bucket: in parallel while the flow state
// is multi-threaded (a non-timing node is the internal error), or serially in
// bucket order (a non-timing node is skipped when `skip_non_timing`, else the
// same error).
// Endpoints per task: a setup endpoint's walks and heuristics take
// microseconds, and the work is uneven along the node list.
constexpr size_t s_bucket_grain = 32;

// Returns only when every node has been handled, which lets the caller end the batch straight
// afterwards. In the parallel case all tasks share one `body`, so it must tolerate concurrent
// calls. The index it receives is the node's position in the bucket, for callers that keep one
// result slot per node.
template <class BODY>
void l_run_bucket(const ITERATOR::TDB_NODE_LIST& nodes, bool parallel, bool skip_non_timing, BODY body)
{
    if (parallel) {
        RTM_PARALLEL_PASS_GUARD guard;
        guard.start_multi_threaded();
        if (nodes.empty()) return;
        tbb::task_group_context context;
        // A range splits only while it holds more than 32 nodes: 100 nodes can split into 50 and
        // 50, then into four ranges of 25, while a bucket of 32 or fewer stays one range. An
        // exception in a task cancels the remaining ranges and is rethrown here on the calling
        // thread, so the caller's end-of-batch step is not reached.
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, nodes.size(), s_bucket_grain),
            [&](const tbb::blocked_range<size_t>& range) {
                for (size_t i = range.begin(); i != range.end(); ++i) {
                    const TDB_NODE* node = nodes[i];
                    RTM_ASSERT(rtm_is_timing_node(node));
                    body(i, node);
                }
            },
            tbb::auto_partitioner(), context);
        return;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TDB_NODE* node = nodes[i];
        // The index still advances past a skipped node, so `i` always matches the position in
        // `nodes`.
        if (skip_non_timing && !rtm_is_timing_node(node)) continue;
        RTM_ASSERT(rtm_is_timing_node(node));
        body(i, node);
    }
}

// The slack that the threshold's relationship leaves at the multiplier times
// the frequency the worst slack reaches now; 0x80000001 when there is none
// (also for a multiplier below 1).
int32_t l_initial_slack_candidate(const RTM_SLACK& wc, const RTM_SLACK& threshold)
{
    const int multiplier = CFG::RTM_HEURISTIC_MULTIPLIER.m_value;
    // As a signed value 0x80000001 is -2147483647, one above the smallest int32_t. A caller that
    // takes the minimum with it therefore ends up with practically the lowest possible limit.
    if (threshold.m_relationship < 1 || multiplier < 1) return static_cast<int32_t>(0x80000001u);
    const uint64_t f = wc.get_frequency_in_hz();
    // The product is formed in 64 bits because it can pass the 32-bit range: 500 MHz times 10 is
    // 5,000,000,000, above 4,294,967,295.
    const uint64_t p = f * static_cast<uint64_t>(multiplier);
    // With the multiplier already known to be at least 1, this catches a worst slack that yields a
    // frequency of 0, for which no target frequency exists.
    if (p == 0) return static_cast<int32_t>(0x80000001u);
    return RTM_SLACK::slack_at_frequency(threshold.m_relationship, p);
}

// Keeps the worst-edge table open for one bucket.
class L_OPEN_TABLE
{
public:
    L_OPEN_TABLE(RTM_WORST_EDGE_TABLE& table, unsigned int sct, int requirement, bool setup,
                 const TDB_NETLIST* tdb_netlist)
        : m_table(table)
    {
        RTM_ASSERT(tdb_netlist);
        // The table is opened with the netlist's node count because its entries are looked up by
        // node id and direction.
        m_table.open(sct, requirement, setup, static_cast<size_t>(tdb_netlist->get_node_count()), tdb_netlist);
    }
    ~L_OPEN_TABLE() { m_table.close(); }
    // A copy would close the same table a second time, and possibly while the first holder still
    // needs it open.
    L_OPEN_TABLE(const L_OPEN_TABLE&) = delete;
    L_OPEN_TABLE& operator=(const L_OPEN_TABLE&) = delete;

private:
    RTM_WORST_EDGE_TABLE& m_table;
};

bool l_hacky_rams_warned_once()
{
    static std::atomic<bool> s_warned{false};
    // The exchange returns the previous value, so exactly one caller sees false and prints the
    // warning, even when several worker threads get here together.
    return s_warned.exchange(true);
}

// The consistency check of an edge with a timed slack: it must lie in the
// dual graph. A strongly connected component outside a slot explains an
// exception; anything else is a developer assertion.
void l_check_edge_with_slack_in_dual_graph(const RTM_FLOW_STATE& flow_state, const TDB_NODE* node, int direction,
                                           const TDB_EDGE* edge)
{
    const RTM_SKIP* skip = flow_state.skip();
    const RTM_NETLIST* rtm_netlist = flow_state.rtm_netlist();
    const RNL_NETLIST* rnl_netlist = flow_state.rnl_netlist();
    const TDB_NETLIST* tdb_netlist = flow_state.tdb_netlist();

    // The edge the dual graph knows: its retiming edge, when the run has a
    // retiming netlist (no check without one), else the timing edge.
    RNL_EDGE_P checked;
    RNL_NODE_P src;
    RNL_NODE_P dst;
    RNL_NODE_P examined;
    RNL_NODE_P other_end;
    if (rtm_netlist != nullptr) {
        const RTM_EDGE* rtm_edge = rtm_netlist->rtm_edge_from_tdb_edge(edge);
        // A timing edge without a retiming counterpart has nothing to look up in the dual graph,
        // so it passes unchecked.
        if (rtm_edge == nullptr) return;
        checked = RNL_EDGE_P(rtm_edge);
        src = RNL_NODE_P(static_cast<const RTM_NODE*>(rtm_edge->get_src_node(rtm_netlist)));
        dst = RNL_NODE_P(static_cast<const RTM_NODE*>(rtm_edge->get_dst_node(rtm_netlist)));
        const RTM_NODE* n = rtm_netlist->rtm_node_from_tdb_node(node);
        // The node may have no retiming counterpart either; `examined` is then null and the slot
        // search below falls back to the other end of the edge.
        examined = n == nullptr ? RNL_NODE_P() : RNL_NODE_P(n);
    } else {
        checked = RNL_EDGE_P(edge);
        src = RNL_NODE_P(static_cast<const TDB_NODE*>(edge->get_src_node(tdb_netlist)));
        dst = RNL_NODE_P(static_cast<const TDB_NODE*>(edge->get_dst_node(tdb_netlist)));
        examined = RNL_NODE_P(node);
    }
    // A false result means the edge is consistent with the dual graph, which ends the check.
    // Everything below handles the exception.
    if (!skip->should_skip_edge_not_in_dual_graph(checked)) return;

    // With this option on, the mismatch is accepted for every edge, and the warning is printed for
    // the first one only.
    if (CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value) {
        if (!l_hacky_rams_warned_once()) {
            msg_local_debug("RTM", MSG_D_LEVEL_2, "****** HACK WARNING ******");
            msg_local_debug("RTM", MSG_D_LEVEL_2, "\tFile: %s, Line: %d, Case: %d", __FILE__, __LINE__, 339561);
            msg_local_debug("RTM", MSG_D_LEVEL_2, "\tDescription: %s.",
                            "important error check is disabled because it interferes with "
                            "VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
            msg_local_debug("RTM", MSG_D_LEVEL_2, "**** END HACK WARNING ****");
        }
        return;
    }

    // The messages come before the loop test, so an edge that is later ignored as an SCC case
    // still leaves its details in the debug output. Null ends print as -1 and <null>.
    const std::string src_name = src ? src.get_string_name(rnl_netlist) : std::string("<null>");
    const std::string dst_name = dst ? dst.get_string_name(rnl_netlist) : std::string("<null>");
    RTM_DBG::msg("problem with edge: %d -> %d", src ? src.get_id() : -1, dst ? dst.get_id() : -1);
    RTM_DBG::msg("    %s -> %s", src ? "NOT-NULL" : "NULL", dst ? "NOT-NULL" : "NULL");
    RTM_DBG::msg("    %s -> %s", src_name.c_str(), dst_name.c_str());
    RTM_DBG::msg("    skip src: %c",
                 src && skip->should_skip_node_not_in_dual_graph(src, RTM_SKIP::DIR_FORWARD) ? 'Y' : 'N');
    RTM_DBG::msg("    skip dst: %c",
                 dst && skip->should_skip_node_not_in_dual_graph(dst, RTM_SKIP::DIR_BACKWARD) ? 'Y' : 'N');

    // A strongly connected component outside a slot (don't-touch reason 45)
    // at an end of the slot's dual-graph edge explains the edge; so does a
    // slot that lies on a loop itself: loop edges are never in the dual
    // graph, so such a slot has no dual-graph edge.
    const RTM_DRIX_SLOT_MGR* slot_mgr = flow_state.drix_slot_mgr();
    const RTM_DUAL_GRAPH* dual_graph = flow_state.dual_graph();
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = flow_state.dont_touch_mgr();
    RTM_ASSERT(slot_mgr);
    // Direction 0 walks the fanout, so the examined node is the source and the far end is the
    // destination; the other direction is the reverse.
    other_end = direction == 0 ? dst : src;
    // The examined node is preferred if it is a keeper site. Otherwise the far end is taken
    // untested, which is why the next condition asks again whether `keeper` is a keeper site.
    const RNL_NODE_P keeper = examined && slot_mgr->is_node_keeper_site(examined) ? examined : other_end;
    bool scc_case = false;
    if (keeper && dual_graph != nullptr && dont_touch_mgr != nullptr && slot_mgr->is_node_keeper_site(keeper)) {
        // The slot's id doubles as the lookup key for its dual-graph edge. A negative result means
        // there is none, and only then is the loop flag on the keeper itself consulted.
        const int rdg_edge_id = dual_graph->find_edge(slot_mgr->get_id_from_keeper_site(keeper));
        if (rdg_edge_id >= 0) {
            const RDG_EDGE& rdg_edge = dual_graph->get_edge(static_cast<unsigned int>(rdg_edge_id));
            for (const RDG_NODE_ID id : {rdg_edge.get_src_node_id(), rdg_edge.get_dst_node_id()}) {
                if (id == RDG_INVALID_NODE_ID) continue;
                // A new record for each end keeps the reasons found for the source from being read
                // as those of the destination.
                RTM_DONT_TOUCH record;
                if (dont_touch_mgr->find_dont_touch(static_cast<unsigned int>(id), record) && record.m_types.test(45))
                    scc_case = true;
            }
        } else if ((keeper.get_flags() & TDB_NODE_FLAG_SCC) != 0) {
            scc_case = true;
        }
    }
    if (scc_case) {
        RTM_DBG::msg("    Ignoring error for SCC case");
        return;
    }
    RTM_DEV_ASSERT(false, "!error");
}

}  // namespace

// ---------------------------------------------------------------------------
// Setup pass
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS_ITERATOR::add_timing_constraints()
{
    RTM_PROFILE_BIN bin("add timing constraints", 0x7FFFFFFF);
    // Both variants fill m_sct_req_nodes, which the loop below reads; the first argument selects
    // setup here and hold in the other pass.
    if (CFG::RTM_PARALLELIZE_KX2_COLLECT_SCT_REQ_NODES.m_value)
        collect_sct_req_nodes_prl(true, false);
    else
        collect_sct_req_nodes(true, false);

    RTM_ASSERT(m_common_timing_analysis);
    const unsigned int num_scts = m_common_timing_analysis->get_domain_mgr().get_num_superct();
    // The counters restart at zero with one entry per super clock transfer, because ending each
    // batch adds to them and several buckets can share a transfer through different requirements.
    m_num_constraints_per_sct.assign(num_scts, 0);

    // Thresholds: the high threshold once the flow driver has set it, else
    // the first-time limit or no limit.
    RTM_SLACK_VEC wc;
    m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
    // An empty m_high_threshold marks the first run. Once it is filled, it supplies both limits
    // and the two first-time options no longer matter.
    const bool first_time = m_high_threshold.size() == 0;
    RTM_SLACK_VEC first_time_threshold;
    // The two options are independent: if only the heuristic one is set, setup constraints still
    // use no_limit while heuristic constraints use the computed threshold.
    if (first_time &&
        (CFG::RTM_LIMIT_FIRST_TIME_CONSTRAINTS.m_value || CFG::RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS.m_value))
        first_time_threshold = RTM_FLOW::adjust_timing_constraint_threshold(m_flow_state.compute_initial_high_slack(wc),
                                                                            m_flow_state.abs_slack_target(),
                                                                            m_flow_state.use_abs_slack_target());
    const RTM_SLACK_VEC no_limit(wc.size(), RTM_SLACK::MAX_SLACK);
    const RTM_SLACK_VEC setup_threshold = !first_time                                     ? m_high_threshold
                                          : CFG::RTM_LIMIT_FIRST_TIME_CONSTRAINTS.m_value ? first_time_threshold
                                                                                          : no_limit;
    // This is a modifiable copy, since the initial-slack step may lower it. The setup limit and
    // m_high_threshold keep their values.
    RTM_SLACK_VEC heuristic_threshold = !first_time                                               ? m_high_threshold
                                        : CFG::RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS.m_value ? first_time_threshold
                                                                                                  : no_limit;

    // The initial-slack limit of the heuristic thresholds.
    const bool initial_slack_limit =
        CFG::RTM_INITIAL_SLACK_BASED_LIMIT_ALWAYS_HEURISTIC_CONSTRAINTS.m_value ||
        (CFG::RTM_INITIAL_SLACK_BASED_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS.m_value && first_time);
    if (initial_slack_limit) limit_heuristic_thresholds_by_initial_slack(heuristic_threshold, wc);

    {
        RTM_PROFILE_BIN inner("do add timing constraints", 0x7FFFFFFF);
        RTM_CONSTRAINT_GRAPH* constraint_graph = m_flow_state.constraint_graph();
        RTM_ASSERT(constraint_graph);
        const bool parallel = CFG::RTM_PARALLELIZE_KX2_ADD_TIMING_CONSTRAINTS.m_value;
        for (const SCT_REQ& key : l_sorted_keys(m_sct_req_nodes)) {
            const unsigned int sct = key.first;
            const int requirement = key.second;
            // The thresholds are indexed by transfer, and a bucket key beyond either vector would
            // read past its end.
            RTM_ASSERT(sct < setup_threshold.size() && sct < heuristic_threshold.size());
            const RTM_SLACK setup_limit = setup_threshold[sct];
            const RTM_SLACK heuristic_limit = heuristic_threshold[sct];
            RTM_PARALLEL_PASS_GUARD batch(constraint_graph);
            // The batch has to start before any endpoint runs, since only in batch mode does the
            // graph queue edges instead of inserting them from worker threads.
            batch.start_batch();
            const L_OPEN_TABLE table(m_worst_edges, sct, requirement, true, m_flow_state.tdb_netlist());
            // Each endpoint is handled for direction 0 and then direction 1 within one task, with
            // the same limits for both. The limits are copied per bucket and only read by the
            // tasks.
            l_run_bucket(m_sct_req_nodes.at(key), parallel, true, [&](size_t, const TDB_NODE* node) {
                add_timing_constraint_from_and_to(node, 0, static_cast<int>(sct), requirement, setup_limit,
                                                  heuristic_limit);
                add_timing_constraint_from_and_to(node, 1, static_cast<int>(sct), requirement, setup_limit,
                                                  heuristic_limit);
            });
            // Reached only after all endpoints succeeded. The whole counter vector is passed here,
            // whereas the hold pass hands over just the counter of the bucket's transfer.
            constraint_graph->end_batch_constraint_update_for_timing(m_num_constraints_per_sct);
        }
        // The hold pass groups its endpoints in the same member, so the setup buckets are dropped
        // once the last one is done.
        m_sct_req_nodes.clear(false, false);

        m_num_timing_constraints = 0;
        for (size_t i = 0; i < m_num_constraints_per_sct.size(); ++i) {
            RTM_DBG::msg("added/updated %d timing constraint edges in super clock transfer %d",
                         static_cast<int>(m_num_constraints_per_sct[i]), static_cast<int>(i));
            m_num_timing_constraints += m_num_constraints_per_sct[i];
        }
    }
}

// Only ever lowers a threshold. If the limit is 300 and the candidate is -50, the limit becomes
// -50; if the candidate is 450, it stays 300. The relationship stored in the threshold is used to
// compute the candidate and is left unchanged.
void RTM_TIMING_ANALYSIS_ITERATOR::limit_heuristic_thresholds_by_initial_slack(RTM_SLACK_VEC& heuristic_threshold,
                                                                               const RTM_SLACK_VEC& wc)
{
    RTM_ASSERT(heuristic_threshold.size() >= wc.size());
    for (size_t i = 0; i < wc.size(); ++i) {
        // MAX_SLACK stands for no timed slack, so there is no current frequency to scale and the
        // transfer keeps its threshold.
        if (wc[i].m_slack == RTM_SLACK::MAX_SLACK.m_slack) continue;
        RTM_SLACK& t = heuristic_threshold[i];
        t.m_slack = std::min(t.m_slack, l_initial_slack_candidate(wc[i], t));
    }
}

// ---------------------------------------------------------------------------
// Hold pass
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS_ITERATOR::add_hold_constraints(bool full)
{
    RTM_PROFILE_BIN bin("add hold constraints", 0x7FFFFFFF);
    RTM_ASSERT(m_include_hold_analysis);
    RTM_DYNAMIC_HOLD* dynamic_hold = m_flow_state.dynamic_hold();
    RTM_ASSERT(dynamic_hold);
    // Failures from the previous analysis must go before this pass records its own, or the dump at
    // the end would mix the two.
    dynamic_hold->clear_for_new_timing_analysis();

    if (CFG::RTM_PARALLELIZE_KX2_COLLECT_SCT_REQ_NODES.m_value)
        collect_sct_req_nodes_prl(false, full);
    else
        collect_sct_req_nodes(false, full);

    RTM_ASSERT(m_common_timing_analysis);
    const unsigned int num_scts = m_common_timing_analysis->get_domain_mgr().get_num_superct();
    m_num_constraints_per_sct.assign(num_scts, 0);
    m_num_timing_constraints = 0;

    {
        RTM_PROFILE_BIN inner("do add hold constraints", 0x7FFFFEFF);
        RTM_CONSTRAINT_GRAPH* constraint_graph = m_flow_state.constraint_graph();
        RTM_ASSERT(constraint_graph);
        const bool parallel = CFG::RTM_PARALLELIZE_KX2_ADD_HOLD_CONSTRAINTS.m_value;
        // Direction 1 always runs; the option only drops direction 0.
        const bool both_directions = !CFG::RTM_DYNAMIC_HOLD_ONLY_TO.m_value;
        for (const SCT_REQ& key : l_sorted_keys(m_sct_req_nodes)) {
            const unsigned int sct = key.first;
            const int requirement = key.second;
            RTM_ASSERT(sct < m_num_constraints_per_sct.size());
            RTM_PARALLEL_PASS_GUARD batch(constraint_graph);
            batch.start_batch();
            const L_OPEN_TABLE table(m_worst_edges, sct, requirement, false, m_flow_state.tdb_netlist());
            // The failures of each endpoint, noted in its own slot and handed
            // to the record in bucket order on this thread.
            const TDB_NODE_LIST& nodes = m_sct_req_nodes.at(key);
            // The outer vector gets its full size before the tasks start, so `&failures[i]` stays
            // valid and each task writes only to the slots of its own nodes. No lock is needed,
            // and a passing endpoint leaves an empty list.
            std::vector<std::vector<RTM_HOLD_FAILURE_NODE>> failures(nodes.size());
            l_run_bucket(nodes, parallel, false, [&](size_t i, const TDB_NODE* node) {
                if (both_directions) add_hold_constraints_from_or_to(node, 0, sct, requirement, &failures[i]);
                add_hold_constraints_from_or_to(node, 1, sct, requirement, &failures[i]);
            });
            // This comes before the failures are handed over, so a bucket whose work raises adds
            // neither edges nor failure records.
            constraint_graph->end_batch_constraint_update_for_hold(m_num_constraints_per_sct[sct]);
            for (const std::vector<RTM_HOLD_FAILURE_NODE>& noted : failures)
                for (const RTM_HOLD_FAILURE_NODE& f : noted)
                    dynamic_hold->add_hold_failure(f.m_slack, f.m_src_node, f.m_dst_node);
        }
        m_sct_req_nodes.clear(false, false);
        // Runs after the last bucket, when the record holds the failures of all transfers.
        dynamic_hold->dump_hold_failures();

        for (size_t i = 0; i < m_num_constraints_per_sct.size(); ++i) {
            RTM_DBG::msg("added/updated %d hold constraint edges in super clock transfer %d",
                         static_cast<int>(m_num_constraints_per_sct[i]), static_cast<int>(i));
            m_num_timing_constraints += m_num_constraints_per_sct[i];
        }
    }
}

// ---------------------------------------------------------------------------
// Worst-edge scan
// ---------------------------------------------------------------------------

RTM_TIMING_ANALYSIS::EDGE_SLACK RTM_TIMING_ANALYSIS_ITERATOR::get_worst_edge(const TDB_NODE* node, int direction,
                                                                             bool skipped, unsigned int sct,
                                                                             int requirement, bool setup) const
{
    RTM_ASSERT(node);
    // The table holds one combination of transfer, requirement and setup or hold at a time. A
    // query for any other combination, or with no bucket open, scans the node's edges directly.
    if (!m_worst_edges.covers(sct, requirement, setup))
        return get_worst_edge_helper(node, direction, skipped, sct, requirement, setup, nullptr);
    // The table keeps unskipped results only. The lambda runs when this node and direction have no
    // entry yet, and later queries reuse its answer.
    if (!skipped)
        return m_worst_edges.find_or_scan(node->get_id(), direction, [&] {
            return get_worst_edge_helper(node, direction, false, sct, requirement, setup, nullptr);
        });
    // A skipped query comes once per endpoint, just before the unskipped
    // one: one scan answers both.
    bool scanned = false;
    EDGE_SLACK worst_skipped;
    // The returned unskipped edge is ignored here; the call is made to store it. The skipped edge
    // leaves the lambda through the captured `worst_skipped`.
    m_worst_edges.find_or_scan(node->get_id(), direction, [&] {
        scanned = true;
        const WORST_EDGES both = get_worst_edges(node, direction, sct, requirement, setup);
        worst_skipped = both.second;
        return both.first;
    });
    // If the entry already existed, the lambda did not run and `worst_skipped` was never filled,
    // so the skipped edges need a scan of their own.
    if (!scanned) worst_skipped = get_worst_edge_helper(node, direction, true, sct, requirement, setup, nullptr);
    return worst_skipped;
}

// Bypasses the table, which keeps just one edge per entry. The list is ordered by the same rule
// that picks the worst edge, so its first element, if there is one, is that edge.
RTM_TIMING_ANALYSIS::EDGE_SLACK_LIST RTM_TIMING_ANALYSIS_ITERATOR::get_all_edges(const TDB_NODE* node, int direction,
                                                                                 bool skipped, unsigned int sct,
                                                                                 int requirement, bool setup) const
{
    EDGE_SLACK_LIST all;
    get_worst_edge_helper(node, direction, skipped, sct, requirement, setup, &all);
    return all;
}

namespace {

// Whether (edge, slack) replaces `worst`: a smaller slack, equal slacks to
// the lower edge id.
bool l_is_worse(const RTM_TIMING_ANALYSIS::EDGE_SLACK& worst, const TDB_EDGE* edge, const RTM_SLACK& slack)
{
    // The tie rule makes the result independent of the order of visits. With edge 7 at slack -120
    // as the worst so far, edge 5 at -120 replaces it, while edge 1 at -80 does not.
    return worst.first == nullptr || slack < worst.second ||
           (!(worst.second < slack) && edge->get_id() < worst.first->get_id());
}

}  // namespace

// Calls `visit` for each edge that has a slack in this transfer and requirement, with a flag
// telling whether the edge counts as skipped. Callers filter on that flag themselves, which is
// what lets one walk serve both kinds.
template <class VISIT>
void RTM_TIMING_ANALYSIS_ITERATOR::scan_timed_edges(const TDB_NODE* node, int direction, unsigned int sct,
                                                    int requirement, bool setup, VISIT visit) const
{
    RTM_ASSERT(node);
    if (setup)
        RTM_ASSERT(m_include_setup_analysis);
    else
        RTM_ASSERT(m_include_hold_analysis);

    const RTM_SKIP* skip = m_flow_state.skip();
    RTM_ASSERT(skip);
    const RTM_NETLIST* rtm_netlist = m_flow_state.rtm_netlist();
    // The dual-graph part of the skip test is requested when there is no retiming netlist, or when
    // the expansion option is on.
    const bool not_in_dual_graph_check = rtm_netlist == nullptr || CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value;

    const TDB_EDGE_ITER end = TDB_NODE::end_edges();
    // Direction 0 visits the fanout and any other value visits the synch edges; both walks stop at
    // the same end iterator.
    for (TDB_EDGE_ITER it = direction == 0 ? node->begin_fanout() : node->begin_synch_edges(); it != end; ++it) {
        const TDB_EDGE* edge = *it;
        if (edge == nullptr) continue;
        const RTM_SLACK slack = get_edge_wc_slack_in_sct_req(edge, sct, requirement, setup);
        // The check runs before any skip decision, so skipped edges are covered too. An edge
        // without a slack here is not checked.
        if (CFG::RTM_CHECK_EDGE_WITH_SLACK_IN_DUAL_GRAPH.m_value && slack < RTM_SLACK::MAX_SLACK)
            l_check_edge_with_slack_in_dual_graph(m_flow_state, node, direction, edge);
        // Edges untimed for this key never reach `visit`, so a worst edge that is still null after
        // the scan means that no edge qualified.
        if (slack == RTM_SLACK::MAX_SLACK) continue;
        visit(edge, slack,
              skip->should_skip_edge_helper(edge, false, true, false, not_in_dual_graph_check, nullptr, nullptr));
    }
}

// Returns the worst unskipped edge first and the worst skipped edge second. Each must equal what
// get_worst_edge_helper finds for that flag, since get_worst_edge uses the two interchangeably.
RTM_TIMING_ANALYSIS_ITERATOR::WORST_EDGES RTM_TIMING_ANALYSIS_ITERATOR::get_worst_edges(const TDB_NODE* node,
                                                                                        int direction, unsigned int sct,
                                                                                        int requirement,
                                                                                        bool setup) const
{
    WORST_EDGES worst(EDGE_SLACK(nullptr, RTM_SLACK::MAX_SLACK), EDGE_SLACK(nullptr, RTM_SLACK::MAX_SLACK));
    scan_timed_edges(node, direction, sct, requirement, setup,
                     [&](const TDB_EDGE* edge, const RTM_SLACK& slack, bool is_skipped) {
                         EDGE_SLACK& w = is_skipped ? worst.second : worst.first;
                         if (l_is_worse(w, edge, slack)) w = EDGE_SLACK(edge, slack);
                     });
    return worst;
}

RTM_TIMING_ANALYSIS::EDGE_SLACK RTM_TIMING_ANALYSIS_ITERATOR::get_worst_edge_helper(const TDB_NODE* node, int direction,
                                                                                    bool skipped, unsigned int sct,
                                                                                    int requirement, bool setup,
                                                                                    EDGE_SLACK_LIST* all) const
{
    EDGE_SLACK worst(nullptr, RTM_SLACK::MAX_SLACK);
    scan_timed_edges(node, direction, sct, requirement, setup,
                     [&](const TDB_EDGE* edge, const RTM_SLACK& slack, bool is_skipped) {
                         // Filtering comes first, so edges of the other kind affect neither the
                         // worst edge nor the list.
                         if (is_skipped != skipped) return;
                         if (l_is_worse(worst, edge, slack)) worst = EDGE_SLACK(edge, slack);
                         if (all != nullptr) all->emplace_back(edge, slack);
                     });
    if (all != nullptr && !all->empty()) {
        // Ordering by slack and then by edge id leaves no ties between different edges, so the
        // list does not depend on the walk order even though std::sort is not stable.
        std::sort(all->begin(), all->end(), [](const EDGE_SLACK& a, const EDGE_SLACK& b) {
            if (a.second < b.second) return true;
            if (b.second < a.second) return false;
            return a.first->get_id() < b.first->get_id();
        });
    }
    return worst;
}
