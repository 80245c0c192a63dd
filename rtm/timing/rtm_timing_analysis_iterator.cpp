/*
 * Runs the host timing engine over the netlist and turns its slacks into retiming constraints. One
 * pass chooses between an incremental and a full host update, refreshes the per-ct data in a
 * shared view object, and then adds setup or hold constraints unless the caller wants analysis
 * only. The first pass, recognised by a non-null node map, also builds the ct grouping that later
 * passes must stay compatible with. Between passes the object collects the ids of nodes touched by
 * incremental updates until they are marked as processed. Small callback classes receive slacks
 * one by one from the host's calculators, for worst-slack queries and for the debug dump.
 */
#include "rtm/timing/rtm_timing_analysis_iterator.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/timing/rtm_timing_analysis_debug.h"

RTM_FILE_INIT();

namespace {

// The node filter of the retimer's clock-transfer view: no node is skipped.
bool l_skip_node_for_retimer(RNL_NODE_P node, const RNL_NETLIST* netlist)
{
    (void)node;
    (void)netlist;
    return false;
}

// Pauses the run's instruction counter for a scope.
class L_PERF_PAUSE
{
public:
    // A null counter is accepted and makes both the constructor and the destructor do nothing.
    explicit L_PERF_PAUSE(RTM_PERF* perf) : m_perf(perf)
    {
        if (m_perf != nullptr) m_perf->disable();
    }
    ~L_PERF_PAUSE()
    {
        if (m_perf != nullptr) m_perf->enable();
    }
    // A copy would call enable() a second time, and possibly while the outer scope still expects
    // the counter to be off.
    L_PERF_PAUSE(const L_PERF_PAUSE&) = delete;
    L_PERF_PAUSE& operator=(const L_PERF_PAUSE&) = delete;

private:
    RTM_PERF* m_perf;
};

// Gives an empty string for a null node, so log calls can pass a node without checking it first.
std::string l_node_name(const TDB_NODE* node)
{
    std::string name;
    if (node != nullptr) node->get_string_name(node->get_netlist(), name);
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

void WC_SLACK_INFO_CALLBACK::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    // Called once for each slack the calculator reports, and folds them into a single answer. For
    // example, slacks 50 and 30 with the same clocks, inversions and window leave 30 with m_unique
    // true; a further slack from another source clock leaves 30 in place but turns m_unique false.
    const int src = helper.get_src_clock_id();
    const int dst = helper.get_dst_clock_id();
    const bool src_inverted = helper.is_src_clock_inverted();
    const bool dst_inverted = helper.is_dst_clock_inverted();
    const int slack = helper.compute_slack(2);
    const int window = RTM_TIMING_ANALYSIS_ITERATOR::get_record_window(helper);

    // An excluded id of -1 means that no clock is excluded on that side. A slack is dropped if
    // either its source or its destination matches, and a dropped slack has no effect on
    // uniqueness.
    if (m_excluded_src_clock != -1 && src == m_excluded_src_clock) return;
    if (m_excluded_dst_clock != -1 && dst == m_excluded_dst_clock) return;

    // The first accepted slack sets the clocks and window that later ones are compared with.
    if (!m_found) {
        m_found = true;
        m_unique = true;
        m_src_clock_id = src;
        m_dst_clock_id = dst;
        m_src_clock_inverted = src_inverted;
        m_dst_clock_inverted = dst_inverted;
        m_slack = slack;
        m_relationship = window;
        return;
    }
    // The window belongs to the key as well, because m_slack and m_relationship are later paired
    // in one RTM_SLACK; a minimum taken across different windows would pair a slack with the wrong
    // window.
    if (src == m_src_clock_id && dst == m_dst_clock_id && src_inverted == m_src_clock_inverted &&
        dst_inverted == m_dst_clock_inverted && window == m_relationship) {
        m_slack = std::min(m_slack, slack);
        return;
    }
    // Final for this callback object: m_found stays true, so the branch that sets m_unique cannot
    // run again.
    m_unique = false;
}

void RTM_TIMING_ANALYSIS_ITERATOR::EDGE_OR_NODE_CALLBACK::callback_on_valid_slack(
    const STA_SLACK_CALCULATOR_HELPER& helper)
{
    const int window = get_record_window(helper);
    // Two 32-bit values of up to 11 characters each, 7 characters of punctuation and the
    // terminator need 30 bytes, so the text is not truncated.
    char text[64];
    std::snprintf(text, sizeof text, "([%d][%d]) ", helper.compute_slack(2), window);
    m_entries.emplace_back(text);
}

// ---------------------------------------------------------------------------
// Object
// ---------------------------------------------------------------------------

RTM_TIMING_ANALYSIS_ITERATOR::RTM_TIMING_ANALYSIS_ITERATOR(RTM_FLOW_STATE& flow_state, RTM_VARIABLE_LATENCY* vlat)
    : RTM_TIMING_ANALYSIS(flow_state, vlat)
{
    GEN_SCOPED_PROFILE_BIN bin("RTM_TIMING_ANALYSIS_ITERATOR", "RTM");
    // The view is held by a unique_ptr while it is being filled in, since this class's destructor
    // does not run if the constructor throws. Ownership passes to the raw member only in the last
    // statement.
    auto view = std::make_unique<RTM_COMMON_TIMING_ANALYSIS_ITERATOR>(flow_state.corner_mgr());
    view->m_skip = flow_state.skip();
    view->m_dont_touch_mgr = flow_state.dont_touch_mgr();
    view->m_drix_slot_mgr = flow_state.drix_slot_mgr();
    view->m_rnl_netlist = flow_state.rnl_netlist();
    view->m_ksf = flow_state.ksf();
    view->m_atom_netlist = flow_state.atom_netlist();
    view->m_skip_node_fn = l_skip_node_for_retimer;
    // Called after the netlists, the skip data and the node filter have been assigned to the view.
    view->get_skip_states_for_atoms();
    view->m_clamp_min_requirement = true;
    view->m_clamp_max_requirement = false;
    m_common_timing_analysis = view.release();
}

RTM_TIMING_ANALYSIS_ITERATOR::~RTM_TIMING_ANALYSIS_ITERATOR()
{
    // This class owns the view. The pointer is reset afterwards so that the base class destructor,
    // which runs next, does not see a dangling value.
    delete m_common_timing_analysis;
    m_common_timing_analysis = nullptr;
}

RTM_COMMON_TIMING_ANALYSIS_ITERATOR* RTM_TIMING_ANALYSIS_ITERATOR::common_timing_analysis() const
{
    RTM_ASSERT(m_common_timing_analysis != nullptr);
    // The cast is unchecked. It holds because the constructor stores exactly this type in the
    // member, so any code that replaces the pointer must keep to that type.
    return static_cast<RTM_COMMON_TIMING_ANALYSIS_ITERATOR*>(m_common_timing_analysis);
}

// ---------------------------------------------------------------------------
// The pass
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS_ITERATOR::perform_timing_analysis(const NODE_TO_RDG_NODE_ID* node_to_rdg_node_id,
                                                           bool analysis_only, bool setup, bool hold, bool incremental)
{
    // Declared first and therefore destroyed last, so the counter stays off until the pass-end
    // cleanup and the profile bin have finished.
    L_PERF_PAUSE perf_pause(m_flow_state.perf());
    GEN_SCOPED_PROFILE_BIN bin("rtm_perform_timing_analysis", "RTM");
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = common_timing_analysis();

    // From here on do_hold, not the hold argument, decides what is analysed. With simultaneous
    // setup/hold enabled, a request for setup only still analyses both.
    bool do_hold = hold;
    if (!do_hold && is_simultaneous_setup_hold_enabled()) {
        do_hold = true;
        RTM_DBG::msg("Hold analysis is not requested, but simultaneous setup/hold enabled, so doing hold");
    }
    RTM_DBG::msg("iterator-based perform_timing_analysis setup %s hold %s", setup ? "Y" : "N", do_hold ? "Y" : "N");

    m_analysis_only = analysis_only;
    m_include_setup_analysis = setup;
    // The presence of the node map is the only sign of a first pass; no counter is consulted. A
    // caller that passes a map again gets the whole first-pass setup again.
    m_first_timing_analysis = node_to_rdg_node_id != nullptr;
    m_include_hold_analysis = do_hold;
    m_node_to_rdg_node_id = node_to_rdg_node_id;
    m_num_timing_constraints = 0;
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();

    // The pass's node map and first-analysis flag last for this call only.
    struct L_PASS_END
    {
        RTM_TIMING_ANALYSIS_ITERATOR& m_ta;
        ~L_PASS_END()
        {
            // The map belongs to the caller, so the pointer is dropped before control returns and
            // cannot be followed after the map is gone.
            m_ta.m_node_to_rdg_node_id = nullptr;
            m_ta.m_first_timing_analysis = false;
        }
    } pass_end{*this};

    bool did_incremental = false;
    if (incremental) {
        if (!RTM_CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value)
            MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_USE_KX2_INCREMENTAL_TDB", "RTM", __FILE__, __LINE__);
        // A false result means the analysis types differ from those of the latest analysis, so
        // there is no matching state to update. did_incremental then stays false and the full
        // analysis below runs instead.
        if (view->initialize_slack_calculator(setup, do_hold)) {
            RTM_ASSERT(engine != nullptr);
            GEN_SCOPED_PROFILE_BIN inc_bin("incremental timing analysis", "RTM");
            RTM_DBG::msg("incremental timing analysis");
            // The engine takes in the netlist changes before it updates slacks, as the slacks have
            // to reflect the changed netlist.
            engine->incremental_update_netlist();
            if (!engine->incremental_update_slacks())
                MSG_INTERNAL_ERROR::report("host timing analysis failed", "RTM", __FILE__, __LINE__);
            did_incremental = true;
        } else {
            RTM_DBG::msg("cannot do incremental timing analysis because the analysis types of the most recent "
                         "timing analysis and this timing analysis are not the same");
        }
    }
    if (!did_incremental) {
        GEN_SCOPED_PROFILE_BIN full_bin("non-incremental timing analysis", "RTM");
        RTM_DBG::msg("non-incremental timing analysis");
        // Constraints built from the previous analysis' slacks would be
        // wrong, so a failed host analysis ends the run.
        if (!perform_vanilla_timing_analysis(nullptr, m_include_setup_analysis, m_include_hold_analysis, nullptr))
            MSG_INTERNAL_ERROR::report("host timing analysis failed", "RTM", __FILE__, __LINE__);
        // Set up again after the full run, because the attempt in the incremental branch may have
        // been skipped or refused.
        view->initialize_slack_calculator(setup, do_hold);
        if (RTM_NETLIST* rtm_netlist = m_flow_state.rtm_netlist()) rtm_netlist->update_rtm_edge_wc_slacks_from_tdb();
    }
    RTM_DBG::msg("timing analysis: performed %s analysis (processed nodes %c)",
                 did_incremental ? "incremental" : "full", m_processed ? 'Y' : 'N');

    // m_processed says that the nodes gathered so far have been consumed, so collection starts
    // over. While it is false, results of successive passes pile up: two incremental passes leave
    // the nodes of both. This must come before m_did_full is set below, or a full analysis done in
    // this very pass would be forgotten.
    if (m_processed) {
        m_incremental_nodes.clear();
        m_did_full = false;
        m_processed = false;
    }
    if (!did_incremental) m_did_full = true;
    update_node_list_after_timing_analysis(did_incremental, engine);

    view->initialize_tdb_netlist(m_flow_state.tdb_netlist());
    // A copy, not a reference: it keeps the grouping as it was before the slack computation below,
    // which works on the view's own manager and can add cts to it.
    RTM_DOMAIN_MGR old_domain_mgr = view->get_domain_mgr();
    const unsigned int old_num_ct = old_domain_mgr.get_num_ct();
    if (setup) view->compute_wc_slack_per_ct_prl();

    RTM_NETLIST* rtm_netlist = m_flow_state.rtm_netlist();
    const unsigned int new_num_ct = view->get_domain_mgr().get_num_ct();
    // Growth is expected on the first pass, when the grouping is still to be built. Later, the
    // constraint graph already holds a mapping from cts to super cts, so new cts must be fitted
    // into the existing grouping.
    if (!m_first_timing_analysis && new_num_ct > old_num_ct) {
        RTM_DBG::msg("number of cts has increased from %d to %d", static_cast<int>(old_num_ct),
                     static_cast<int>(new_num_ct));
        if (rtm_netlist != nullptr) {
            // The first cache is needed only while the second is generated, so it is released
            // straight after.
            view->generate_tdb_clock_data_per_edge_cache();
            view->generate_rtm_clock_data_per_edge_cache();
            view->clear_tdb_clock_data_per_edge_cache();
        }
        RTM_DOMAIN_MGR regrouped = view->get_domain_mgr();
        view->identify_super_cts(regrouped);
        // New cts are accepted only if regrouping leaves the super cts as they were. Say 4 cts in
        // 2 super cts grow to 5: a compatible regrouping with 2 super cts is merged into the old
        // manager, while one with 3 ends in the error below.
        if (regrouped.get_num_superct() == old_domain_mgr.get_num_superct() &&
            old_domain_mgr.is_compatible_with(regrouped)) {
            old_domain_mgr.add_missing_cts(regrouped);
            // The old manager, now extended, replaces the view's, so cts known before keep their
            // place. The relevant cts are derived from the view and must be recomputed after this
            // assignment.
            view->get_domain_mgr() = old_domain_mgr;
            compute_relevant_cts();
            check_relevant_cts_against_super_cts();
            if (rtm_netlist != nullptr) view->clear_rtm_clock_data_per_edge_cache();
        } else {
            MSG_INTERNAL_ERROR::report("cannot handle increase in number of cts when new cts are not compatible "
                                       "with original cts",
                                       "RTM", __FILE__, __LINE__);
        }
    }

    if (RTM_CFG::RTM_DUMP_ALL_SLACKS_PER_ITERATION.m_value && !m_analysis_only)
        print_slacks_on_all_nodes_and_edges(true, false);

    if (m_first_timing_analysis) {
        view->generate_tdb_clock_data_per_edge_cache();
        // Without an RTM netlist the first cache stays alive through the steps below and is
        // cleared at the end of this block instead.
        if (rtm_netlist != nullptr) {
            view->generate_rtm_clock_data_per_edge_cache();
            view->clear_tdb_clock_data_per_edge_cache();
        }
        add_cross_clock_constraints_and_dont_touches();
        view->clock_domain_data_post_processing(false);
        compute_relevant_cts();
        check_relevant_cts_against_super_cts();
        RTM_CONSTRAINT_GRAPH* constraint_graph = m_flow_state.constraint_graph();
        RTM_ASSERT(constraint_graph != nullptr);
        // Done once the cts are grouped and checked, since it hands the view's finished domain
        // manager to the graph.
        constraint_graph->map_ct_to_super_ct(view->get_domain_mgr(), true);
        if (rtm_netlist != nullptr)
            view->clear_rtm_clock_data_per_edge_cache();
        else
            view->clear_tdb_clock_data_per_edge_cache();
        if (RTM_CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value && m_flow_state.clock_map() != nullptr)
            m_flow_state.clock_map()->pre_cache_slot_maps();
    }

    if (!m_analysis_only) {
        // Setup takes precedence: when both kinds are analysed, only setup constraints are added
        // here. Hold constraints are added for a pass without setup, and then only if the
        // setup/hold union is switched off.
        if (setup) {
            add_timing_constraints();
            if (m_first_timing_analysis && RTM_CFG::RTM_STATIC_SETUP_ENABLE.m_value)
                add_static_setup_constraints(static_setup_threshold());
        } else if (!RTM_CFG::RTM_UNION_SETUP_HOLD.m_value) {
            add_hold_constraints(true);
        }
    }

    ++m_num_timing_analyses;
}

RTM_SLACK_VEC RTM_TIMING_ANALYSIS_ITERATOR::static_setup_threshold() const
{
    // A threshold given through set_high_threshold wins over anything computed. Otherwise the
    // worst slacks supply either the vector's length or the input to the heuristic.
    if (m_high_threshold.size() != 0) return m_high_threshold;
    RTM_SLACK_VEC wc;
    common_timing_analysis()->get_adjusted_wc_slack_vec(wc);
    // With the limit switched off, each entry gets the maximum slack; a worst-slack vector of 3
    // entries gives 3 maxima.
    if (!RTM_CFG::RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS.m_value)
        return RTM_SLACK_VEC(wc.size(), RTM_SLACK::MAX_SLACK);
    return RTM_FLOW::adjust_timing_constraint_threshold(m_flow_state.compute_initial_high_slack(wc),
                                                        m_flow_state.abs_slack_target(),
                                                        m_flow_state.use_abs_slack_target());
}

void RTM_TIMING_ANALYSIS_ITERATOR::set_high_threshold(const RTM_SLACK_VEC& high_threshold)
{
    // The first threshold ever set does not count as raised, as there is nothing to compare it
    // with. The test has to run before m_high_threshold is overwritten.
    const bool raised = m_high_threshold.size() != 0 && !(high_threshold <= m_high_threshold);
    if (raised) {
        RTM_DBG::msg("High timing constraint threshold increased: %s => %s", m_high_threshold.get_string().c_str(),
                     high_threshold.get_string().c_str());
    }
    // Describes the latest call only: a later call with an equal or lower threshold sets it back
    // to false.
    m_raised_threshold = raised;
    m_high_threshold = high_threshold;
}

bool RTM_TIMING_ANALYSIS_ITERATOR::get_wc_slack_info(const TDB_NODE* node, int excluded_src_clock,
                                                     int excluded_dst_clock, bool setup, WC_SLACK_INFO& info) const
{
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* view = common_timing_analysis();
    const STA_SLACK_CALCULATOR* calculator = setup ? view->get_setup_slack_calc() : view->get_hold_slack_calc();
    // The calculator for the requested side has to be set up by an earlier timing pass.
    RTM_ASSERT(calculator != nullptr);
    WC_SLACK_INFO_CALLBACK callback(excluded_src_clock, excluded_dst_clock);
    calculator->iterate_over_node_slacks(callback, node, false, true);
    // Slacks from more than one clock pair, inversion or window have no single answer. The caller
    // then gets false and info is left untouched.
    if (!callback.m_unique) return false;
    info.m_src_clock_id = callback.m_src_clock_id;
    info.m_dst_clock_id = callback.m_dst_clock_id;
    info.m_src_clock_inverted = callback.m_src_clock_inverted;
    info.m_dst_clock_inverted = callback.m_dst_clock_inverted;
    info.m_slack = RTM_SLACK(callback.m_slack, callback.m_relationship);
    return true;
}

// ---------------------------------------------------------------------------
// Incremental node tracking
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS_ITERATOR::update_node_list_after_timing_analysis(bool was_incremental,
                                                                          STA_TIMER_ENGINE* engine)
{
    GEN_SCOPED_PROFILE_BIN bin("update_node_list_after_timing_analysis", "RTM");
    // With this tracking switched off, the node set is left exactly as it is, even after a full
    // analysis.
    if (!RTM_CFG::RTM_USE_KX2_INCREMENTAL_NODES_AFFECTED.m_value) {
        RTM_DBG::msg("Using old non-incremental tdb node tracking");
        return;
    }
    if (!was_incremental) {
        RTM_DBG::msg("Using new incremental node tracking, but did full analysis, so clearing");
        // A full analysis is recorded by m_did_full instead, so single node ids from earlier
        // incremental passes are no longer needed.
        m_incremental_nodes.clear();
        return;
    }
    // The engine is needed only from here on; the two returns above work with a null one.
    RTM_ASSERT(engine != nullptr);
    const STA_TIMER_ENGINE::AFFECTED_NODES endpoints = engine->get_endpoints_affected_by_last_incremental_update();
    const STA_TIMER_ENGINE::AFFECTED_NODES startpoints = engine->get_startpoints_affected_by_last_incremental_update();
    RTM_DBG::msg("Using new incremental node update flow: %lu endpoints, %lu startpoints)",
                 static_cast<unsigned long>(endpoints.size()), static_cast<unsigned long>(startpoints.size()));
    const bool dump = rtm_ta_dump_channel();

    if (dump) RTM_DBG::msg("  STARTPOINTS");
    for (const int entry : startpoints) {
        const TDB_NODE* node = startpoints.to_node(entry);
        // A node deleted since the update has nothing left to constrain.
        if (node == nullptr) continue;
        if (dump) RTM_DBG::msg("    %s", l_node_name(node).c_str());
        // A startpoint is expected to be a timing node itself, so unlike an endpoint it is not
        // replaced by its neighbours.
        if (rtm_is_timing_node(node)) {
            m_incremental_nodes.insert(node->get_id());
            continue;
        }
        RTM_DEV_ASSERT(false, "Startpoint %s is not timing node", l_node_name(node).c_str());
    }

    if (dump) RTM_DBG::msg("  ENDPOINTS");
    for (const int entry : endpoints) {
        const TDB_NODE* node = endpoints.to_node(entry);
        if (node == nullptr) continue;
        if (dump) RTM_DBG::msg("    %s", l_node_name(node).c_str());
        if (rtm_is_timing_node(node)) {
            m_incremental_nodes.insert(node->get_id());
            continue;
        }
        bool any = false;
        // An endpoint that is not a timing node is represented by the timing nodes it drives
        // directly. If it fans out to A, a timing node, and B, which is not one, only A's id is
        // added. The search goes one edge deep, and null edges or destinations are skipped.
        for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
            const TDB_EDGE* edge = *it;
            const TDB_NODE* dst = edge == nullptr ? nullptr : edge->get_dst_node();
            if (dst == nullptr || !rtm_is_timing_node(dst)) continue;
            m_incremental_nodes.insert(dst->get_id());
            any = true;
        }
        RTM_DEV_ASSERT(any, "No dest of node %s are timing nodes", l_node_name(node).c_str());
    }
    RTM_DBG::msg("Current incremental node set size: %lu", static_cast<unsigned long>(m_incremental_nodes.size()));
}

// ---------------------------------------------------------------------------
// Slack dump
// ---------------------------------------------------------------------------

void RTM_TIMING_ANALYSIS_ITERATOR::print_slacks_on_all_nodes_and_edges(bool setup, bool hold) const
{
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    const TDB_NETLIST* tdb = m_flow_state.tdb_netlist();
    RTM_ASSERT(engine != nullptr && tdb != nullptr);
    // Pass 0 handles setup and pass 1 hold; a kind that was not requested is skipped before
    // anything is logged.
    for (int pass = 0; pass < 2; ++pass) {
        const bool is_setup = pass == 0;
        if (is_setup ? !setup : !hold) continue;
        RTM_DBG::msg("%s slacks", is_setup ? "SETUP" : "HOLD");
        const unsigned int type = is_setup ? STA_ANALYSIS_SETUP : STA_ANALYSIS_HOLD;
        // The dump uses a calculator of its own for each kind, so the analysis types set here do
        // not disturb those the view works with.
        std::unique_ptr<STA_SLACK_CALCULATOR> calculator = engine->create_slack_calculator();
        // Without a corner manager, the dump covers just the current corner.
        if (const RTM_CORNER_MGR* corner_mgr = m_flow_state.corner_mgr())
            calculator->set_analysis_types(type, corner_mgr->model_list_for_sta(type), true);
        else
            calculator->set_analysis_types(type, std::vector<const TDB_CORNER*>{sta_get_current_tdb_corner()}, true);
        if (calculator->get_available_analyses().empty()) continue;

        auto log_entries = [](const std::string& prefix, EDGE_OR_NODE_CALLBACK& callback) {
            if (callback.m_entries.empty()) return;
            // Sorting makes the line independent of the order in which the calculator reports
            // slacks, so dumps can be compared. The order is that of text, not of numbers:
            // "([100]" comes before "([20]".
            std::sort(callback.m_entries.begin(), callback.m_entries.end());
            std::string joined = " ";
            for (const std::string& e : callback.m_entries) joined += e;
            RTM_DBG::msg("%s%s", prefix.c_str(), joined.c_str());
        };
        for (int id = 0; id < tdb->get_node_count(); ++id) {
            const TDB_NODE* node = tdb->get_node(id);
            // Ids run over the whole range up to the node count, and a null entry is passed over.
            if (node == nullptr || !rtm_is_timing_node(node)) continue;
            EDGE_OR_NODE_CALLBACK callback;
            calculator->iterate_over_node_slacks(callback, node, false, true);
            log_entries("node " + l_node_name(node) + ": ", callback);
        }
        for (int id = 0; id < tdb->get_edge_count(); ++id) {
            const TDB_EDGE* edge = tdb->get_edge(id);
            if (edge == nullptr) continue;
            EDGE_OR_NODE_CALLBACK callback;
            calculator->iterate_over_edge_slacks(callback, edge);
            // Edges have no name here, so the id identifies them. Edge 12 with slack -35 and
            // window 1000 is logged as "edge 12:  ([-35][1000]) "; an edge without valid slacks
            // prints nothing.
            log_entries("edge " + std::to_string(id) + ": ", callback);
        }
    }
}
