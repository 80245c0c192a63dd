// Endpoint buckets of the live timing analysis: the timing nodes with slack
// records, sorted by (super clock transfer, requirement), and the per-edge
// worst slack within one bucket.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "host/cfg/cfg.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Slack records from a host calculator are turned into buckets of timing nodes, taking either the
// incremental node list or the whole netlist as input. One callback derives a key from each record
// and appends the current node to that bucket of m_sct_req_nodes; the parallel form fills one map
// per thread and merges them afterwards. A second callback finds how bad a single edge is inside
// one bucket. Both take the requirement from get_record_requirement, so a key made by collection
// can be matched exactly by the edge query. Collection adds to the buckets without emptying them
// first.
RTM_FILE_INIT();

namespace {

// TBB does not split a range of this many ids or fewer. A range of 10000 ids may be halved to 5000
// and again to 2500, but no further.
constexpr size_t s_collect_grain = 4096;

// INI switches read once per process.
bool l_verbose()
{
    // C++ initialises a function-local static once even when several threads arrive together,
    // which matters here because the workers of the parallel collection ask for this switch at
    // every node. A change of the setting after the first call has no effect.
    static const bool s_on = cfg_is_on("rtm_collect_sct_req_verbose", false);
    return s_on;
}
bool l_verbose_internal()
{
    static const bool s_on = cfg_is_on("rtm_collect_sct_req_verbose_internal", false);
    return s_on;
}
bool l_verbose_endpoints()
{
    static const bool s_on = cfg_is_on("rtm_collect_sct_req_verbose_endpoints", false);
    return s_on;
}

std::string l_node_name(const TDB_NODE* node)
{
    std::string name;
    if (node != nullptr) node->get_string_name(node->get_netlist(), name);
    return name;
}

// The super clock transfer of a record's clock transfer.
unsigned int l_record_sct(const RTM_DOMAIN_MGR& domain_mgr, const STA_SLACK_CALCULATOR_HELPER& helper, bool log_unknown)
{
    unsigned int ct_index = 0;
    bool ct_found = false;
    // Buckets are keyed by the super transfer and not by the clock pair itself, so two clock pairs
    // that map to the same super transfer share a bucket.
    domain_mgr.find_ct_index(helper.get_src_clock_id(), helper.get_dst_clock_id(), ct_index, ct_found);
    if (!ct_found) {
        if (log_unknown)
            RTM_DBG::msg("unexpected clock to clock path found on node %s", helper.get_sta_dst_node_name().c_str());
        MSG_INTERNAL_ERROR::report("ct_found", "RTM", __FILE__, __LINE__);
    }
    return domain_mgr.find_super_ct_index(ct_index);
}

// A calculator of the analysis type over the host's timing engine.
std::unique_ptr<STA_SLACK_CALCULATOR> l_make_calculator(const RTM_FLOW_STATE& flow_state, bool setup)
{
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    RTM_ASSERT(engine != nullptr);
    std::unique_ptr<STA_SLACK_CALCULATOR> calculator = engine->create_slack_calculator();
    const unsigned int type = setup ? STA_ANALYSIS_SETUP : STA_ANALYSIS_HOLD;
    // With a corner manager the calculator covers its corner list for this analysis type; without
    // one it covers the current timing corner alone.
    if (const RTM_CORNER_MGR* corner_mgr = flow_state.corner_mgr())
        calculator->set_analysis_types(type, corner_mgr->model_list_for_sta(type), true);
    else
        calculator->set_analysis_types(type, std::vector<const TDB_CORNER*>{sta_get_current_tdb_corner()}, true);
    return calculator;
}

// The node of an index, when it exists and is a timing node.
const TDB_NODE* l_timing_node(const TDB_NETLIST* tdb, int id)
{
    // Ids from the incremental list arrive here unchecked, so the range test has to come before
    // get_node. Null stands for an id out of range, an empty slot or a node that is not a timing
    // node, and the collection loops skip all three alike.
    if (id < 0 || id >= tdb->get_node_count()) return nullptr;
    const TDB_NODE* node = tdb->get_node(id);
    return node != nullptr && rtm_is_timing_node(node) ? node : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Record terms
// ---------------------------------------------------------------------------

int RTM_TIMING_ANALYSIS_ITERATOR::get_record_window(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    const bool uncertainty = RTM_CFG::RTM_INCLUDE_UNCERTAINTY_IN_REQUIREMENT.m_value;
    int arrival_rise_launch = 0;
    int arrival_rise_latch = 0;
    int arrival_fall_launch = 0;
    int arrival_fall_latch = 0;
    helper.get_launch_and_latch_times(arrival_rise_launch, arrival_rise_latch, 0, uncertainty, true);
    helper.get_launch_and_latch_times(arrival_fall_launch, arrival_fall_latch, 1, uncertainty, true);
    // Only the distance between the edges counts: launch 0 with latch 1000 and launch 500 with
    // latch 1500 both give 1000. The rise and fall windows are expected to agree because one
    // number has to stand for the whole record; the rise window is the one returned.
    const int window = arrival_rise_latch - arrival_rise_launch;
    if (!(window == (arrival_fall_latch - arrival_fall_launch)))
        MSG_INTERNAL_ERROR::report("window == (arrival_fall_latch - arrival_fall_launch)", "RTM", __FILE__, __LINE__);
    return window;
}

int RTM_TIMING_ANALYSIS_ITERATOR::get_record_requirement(const STA_SLACK_CALCULATOR_HELPER& helper,
                                                         const RTM_COMMON_TIMING_ANALYSIS* view)
{
    // The raw window is not the bucket key. The view adjusts it first, so code that builds or
    // compares a key has to take the requirement from here.
    return view->calculate_adjusted_sub_domain_requirement(get_record_window(helper));
}

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS_ITERATOR::COLLECT_SCT_REQ_NODES_CALLBACK::callback_on_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER& helper)
{
    const unsigned int sct = l_record_sct(*m_domain_mgr, helper, false);
    const int requirement = get_record_requirement(helper, m_view);
    TDB_NODE_LIST& nodes = (*m_sct_req_nodes)[SCT_REQ(sct, requirement)];
    // One node can yield many records for the same bucket. They arrive in one run while m_node
    // stays put, so a look at the last entry is enough to keep duplicates out: records of A, A, B,
    // B leave A, B. The test would fail if two threads interleaved their nodes in one map.
    if (nodes.empty() || nodes.back() != m_node) nodes.push_back(m_node);
    if (l_verbose_internal())
        RTM_DBG::msg("node (%d)%s slack %d", m_node->get_id(), l_node_name(m_node).c_str(), helper.compute_slack(2));
}

void RTM_TIMING_ANALYSIS_ITERATOR::EDGE_WC_SLACK_IN_SCT_REQ_CALLBACK::callback_on_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER& helper)
{
    // Both halves of the key must match exactly. The transfer is tested first, so the requirement
    // is worked out only for records of the right transfer.
    if (l_record_sct(*m_domain_mgr, helper, true) != m_sct) return;
    const int requirement = get_record_requirement(helper, m_view);
    if (requirement != m_requirement) return;
    const int slack = helper.compute_slack(2);
    // The two extreme values are not measured slacks. If the low one got through, it would stay
    // the worst slack of the edge whatever came later.
    if (slack == 0x7FFFFFFF || slack == static_cast<int>(0x80000001u)) {
        RTM_DBG::msg("bad slack %d (can happen with clock-as-data scenarios)", slack);
        return;
    }
    // Slacks are compared relative to their requirement by cross-multiplying, which avoids a
    // division; 64 bits hold the product of two 32-bit values. With a requirement of 1000, a
    // stored -100 and a new -150 give -100000 > -150000, so the new record wins. Raising both
    // factors to at least 1 keeps a zero or negative requirement from cancelling or reversing the
    // comparison. On a tie the earlier record stays.
    const int64_t stored = static_cast<int64_t>(m_wc_slack.m_slack) * std::max(requirement, 1);
    const int64_t candidate = static_cast<int64_t>(std::max(m_wc_slack.m_relationship, 1)) * slack;
    if (stored > candidate) m_wc_slack = RTM_SLACK(slack, requirement);
}

// ---------------------------------------------------------------------------
// Collection
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS_ITERATOR::process_node_for_sct_req(const TDB_NODE* node,
                                                            const STA_SLACK_CALCULATOR& calculator,
                                                            COLLECT_SCT_REQ_NODES_CALLBACK& callback) const
{
    callback.m_node = node;
    calculator.iterate_over_node_slacks(callback, node, false, true);
    // Records of the nodes that feed a keeper's synchronous edges are collected too. The callback
    // still holds the keeper as m_node, so it is the keeper that enters those buckets and not the
    // source node.
    if (node->is_keeper()) {
        for (TDB_EDGE_ITER it = node->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
            const TDB_EDGE* edge = *it;
            const TDB_NODE* src = edge == nullptr ? nullptr : edge->get_src_node();
            if (src != nullptr) calculator.iterate_over_node_slacks(callback, src, false, true);
        }
    }
    if (l_verbose())
        RTM_DBG::msg("node (%d)%s slack %d", node->get_id(), l_node_name(node).c_str(),
                     calculator.get_slack_for_node(node));
}

bool RTM_TIMING_ANALYSIS_ITERATOR::use_incremental_nodes(bool force_full) const
{
    // The incremental list is used only if the option is on, no full pass is recorded, the caller
    // does not force one and the threshold was not raised. Any one of these failing leads to a
    // scan of the whole netlist.
    return RTM_CFG::RTM_USE_KX2_INCREMENTAL_NODES_AFFECTED.m_value && !m_did_full && !force_full && !m_raised_threshold;
}

namespace {

void l_log_collection(bool use_incremental, unsigned long size, bool did_full, bool force_full, bool raised)
{
    // This summary is logged for every collection, with the four inputs of the decision so that a
    // full scan can be explained from the log. The switch below guards the endpoint dump alone.
    RTM_DBG::msg("%s new incremental node list (size %lu); (ini %c did_full %c force_full %c raised_thresh %c )",
                 use_incremental ? "DO USE" : "DO NOT USE", size,
                 RTM_CFG::RTM_USE_KX2_INCREMENTAL_NODES_AFFECTED.m_value ? 'Y' : 'N', did_full ? 'Y' : 'N',
                 force_full ? 'Y' : 'N', raised ? 'Y' : 'N');
    if (l_verbose_endpoints()) {
        STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
        if (engine != nullptr) engine->dump_affected_endpoints();
    }
}

}  // namespace

void RTM_TIMING_ANALYSIS_ITERATOR::collect_sct_req_nodes(bool setup, bool force_full)
{
    GEN_SCOPED_PROFILE_BIN bin("collect sct req nodes", "RTM");
    std::unique_ptr<STA_SLACK_CALCULATOR> calculator = l_make_calculator(m_flow_state, setup);
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = common_timing_analysis();
    // The serial form writes straight into the member map, so nodes enter each bucket in the order
    // in which they are visited.
    COLLECT_SCT_REQ_NODES_CALLBACK callback(view, &view->get_domain_mgr(), &m_sct_req_nodes);
    const TDB_NETLIST* tdb = m_flow_state.tdb_netlist();
    RTM_ASSERT(tdb != nullptr);

    const bool use_incremental = use_incremental_nodes(force_full);
    unsigned long size = 0;
    if (use_incremental) {
        for (const int id : m_incremental_nodes)
            if (const TDB_NODE* node = l_timing_node(tdb, id)) process_node_for_sct_req(node, *calculator, callback);
        // The logged size is the full length of the list here, including ids that were skipped,
        // whereas the full scan counts just the timing nodes it processed.
        size = m_incremental_nodes.size();
    } else {
        for (int id = 0; id < tdb->get_node_count(); ++id) {
            const TDB_NODE* node = l_timing_node(tdb, id);
            if (node == nullptr) continue;
            process_node_for_sct_req(node, *calculator, callback);
            ++size;
        }
    }
    l_log_collection(use_incremental, size, m_did_full, force_full, m_raised_threshold);
    m_processed = true;
}

void RTM_TIMING_ANALYSIS_ITERATOR::collect_sct_req_nodes_prl(bool setup, bool force_full)
{
    GEN_SCOPED_PROFILE_BIN bin("collect sct req nodes", "RTM");
    std::unique_ptr<STA_SLACK_CALCULATOR> calculator = l_make_calculator(m_flow_state, setup);
    // All workers read this one calculator through a const reference; what they write goes to
    // their own callback and map.
    const STA_SLACK_CALCULATOR& shared_calculator = *calculator;
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = common_timing_analysis();
    const RTM_DOMAIN_MGR* domain_mgr = &view->get_domain_mgr();
    const TDB_NETLIST* tdb = m_flow_state.tdb_netlist();
    RTM_ASSERT(tdb != nullptr);

    // Each thread fills a private map, so appending needs no lock and the last-entry test for
    // duplicates still sees one node's records in one run.
    tbb::combinable<SCT_REQ_NODES> local_maps;
    const bool use_incremental = use_incremental_nodes(force_full);
    unsigned long size = 0;
    if (use_incremental) {
        // The loop body addresses ids by position, which the index range needs, so the list is
        // copied into a vector first.
        const std::vector<int> ids(m_incremental_nodes.begin(), m_incremental_nodes.end());
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, ids.size(), s_collect_grain),
            [&](const tbb::blocked_range<size_t>& range) {
                // The callback carries the current node as state, so it must not be shared between
                // workers; each range builds its own.
                COLLECT_SCT_REQ_NODES_CALLBACK callback(view, domain_mgr, &local_maps.local());
                for (size_t i = range.begin(); i != range.end(); ++i)
                    if (const TDB_NODE* node = l_timing_node(tdb, ids[i]))
                        process_node_for_sct_req(node, shared_calculator, callback);
            },
            context);
        size = ids.size();
    } else {
        tbb::combinable<unsigned long> local_counts([] { return 0ul; });
        const size_t num_nodes = static_cast<size_t>(tdb->get_node_count());
        tbb::parallel_for(tbb::blocked_range<size_t>(0, num_nodes, s_collect_grain),
                          [&](const tbb::blocked_range<size_t>& range) {
                              COLLECT_SCT_REQ_NODES_CALLBACK callback(view, domain_mgr, &local_maps.local());
                              unsigned long& count = local_counts.local();
                              for (size_t i = range.begin(); i != range.end(); ++i) {
                                  const TDB_NODE* node = l_timing_node(tdb, static_cast<int>(i));
                                  if (node == nullptr) continue;
                                  process_node_for_sct_req(node, shared_calculator, callback);
                                  ++count;
                              }
                          });
        // This runs on the calling thread after the loop has finished, so adding to the plain size
        // variable needs no synchronisation.
        local_counts.combine_each([&](unsigned long count) { size += count; });
    }

    // Lists are joined without a search for duplicates, since a full scan hands each id to a
    // single range. The order of nodes within a bucket depends on how ranges fell to threads and
    // can differ between runs, so nothing should rely on it.
    local_maps.combine_each([&](const SCT_REQ_NODES& local) {
        for (auto it = local.begin(); it != local.end(); ++it) {
            TDB_NODE_LIST& merged = m_sct_req_nodes[it->first];
            merged.insert(merged.end(), it->second.begin(), it->second.end());
        }
    });
    l_log_collection(use_incremental, size, m_did_full, force_full, m_raised_threshold);
    m_processed = true;
}

// ---------------------------------------------------------------------------
// Per-edge worst slack in a bucket
// ---------------------------------------------------------------------------

RTM_SLACK RTM_TIMING_ANALYSIS_ITERATOR::get_edge_wc_slack_in_sct_req(const TDB_EDGE* edge, unsigned int sct,
                                                                     int requirement, bool setup) const
{
    if (setup && !m_include_setup_analysis)
        MSG_INTERNAL_ERROR::report("m_include_setup_analysis", "RTM", __FILE__, __LINE__);
    if (!setup && !m_include_hold_analysis)
        MSG_INTERNAL_ERROR::report("m_include_hold_analysis", "RTM", __FILE__, __LINE__);
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = common_timing_analysis();
    // The query uses the calculators kept by the view, unlike the collection, which creates a
    // fresh one for each call.
    const STA_SLACK_CALCULATOR* calculator = setup ? view->get_setup_slack_calc() : view->get_hold_slack_calc();
    RTM_ASSERT(calculator != nullptr);
    EDGE_WC_SLACK_IN_SCT_REQ_CALLBACK callback(view, &view->get_domain_mgr(), sct, requirement);
    calculator->iterate_over_edge_slacks(callback, edge);
    // If no record of the edge falls in the bucket, the result is the callback's initial value, so
    // a caller has to be ready for that.
    return callback.m_wc_slack;
}
