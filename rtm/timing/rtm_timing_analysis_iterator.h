// The retimer's live timing analysis.
//
// RTM_TIMING_ANALYSIS_ITERATOR is the one implementation of
// RTM_TIMING_ANALYSIS that a retiming run uses. Each pass
// (perform_timing_analysis) brings the host's static timing analysis up to
// date for the current timing netlist, fully or incrementally, refreshes the
// clock-transfer view (an RTM_COMMON_TIMING_ANALYSIS_ITERATOR in
// m_common_timing_analysis), records which timing nodes the incremental
// updates touched, and starts the setup or hold constraint generation.
//
// Before a constraint pass the timing nodes carrying slack records are sorted
// into endpoint buckets keyed by (super clock transfer, requirement in ps)
// (rtm_timing_analysis_endpoints.cpp). A collection visits every timing node,
// or only the nodes touched since the last collection when the incremental
// analysis allows it.
//
// Threads: every operation runs on the calling thread, except the parallel
// endpoint collection, whose workers fill thread-local bucket maps that the
// calling thread merges, and the per-node queries (get_wc_slack_info,
// get_edge_wc_slack_in_sct_req), which only read and may be called from the
// constraint passes' workers.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/sta/sta.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_worst_edge_table.h"

class RTM_COMMON_TIMING_ANALYSIS_ITERATOR;
class RTM_DOMAIN_MGR;
class STA_TIMER_ENGINE;
class TDB_EDGE;
class TDB_NODE;

// Worst slack of one node over its records (get_wc_slack_info): the first
// kept record fixes the clocks, inversions and window; later records with the
// same ones lower the slack; any other kept record makes the answer ambiguous.
class WC_SLACK_INFO_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
{
public:
    WC_SLACK_INFO_CALLBACK(int excluded_src_clock, int excluded_dst_clock)
        : m_excluded_src_clock(excluded_src_clock),
          m_excluded_dst_clock(excluded_dst_clock)
    {}
    ~WC_SLACK_INFO_CALLBACK() override = default;
    void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

    bool m_found = false;
    bool m_unique = false;
    int m_excluded_src_clock = -1;  // -1: none
    int m_excluded_dst_clock = -1;  // -1: none
    int m_src_clock_id = -1;
    int m_dst_clock_id = -1;
    bool m_src_clock_inverted = false;
    bool m_dst_clock_inverted = false;
    int m_slack = static_cast<int>(0x80000001u);
    int m_relationship = static_cast<int>(0x80000001u);
};

class RTM_TIMING_ANALYSIS_ITERATOR : public RTM_TIMING_ANALYSIS
{
public:
    // (super clock transfer, requirement in ps).
    using SCT_REQ = std::pair<unsigned int, int>;
    using TDB_NODE_LIST = std::vector<const TDB_NODE*>;
    using SCT_REQ_NODES = KTL_HASH_LITE<SCT_REQ, TDB_NODE_LIST, KTL_OPS<SCT_REQ, void>>;

    // Files the current node under the bucket of every accepted record.
    class COLLECT_SCT_REQ_NODES_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        COLLECT_SCT_REQ_NODES_CALLBACK(const RTM_COMMON_TIMING_ANALYSIS* view, const RTM_DOMAIN_MGR* domain_mgr,
                                       SCT_REQ_NODES* sct_req_nodes)
            : m_view(view),
              m_domain_mgr(domain_mgr),
              m_sct_req_nodes(sct_req_nodes)
        {}
        ~COLLECT_SCT_REQ_NODES_CALLBACK() override = default;
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

        const TDB_NODE* m_node = nullptr;
        const RTM_COMMON_TIMING_ANALYSIS* m_view;
        const RTM_DOMAIN_MGR* m_domain_mgr;
        SCT_REQ_NODES* m_sct_req_nodes;
    };

    // The worst slack (slack/requirement order) of an edge's records within
    // one bucket.
    class EDGE_WC_SLACK_IN_SCT_REQ_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        EDGE_WC_SLACK_IN_SCT_REQ_CALLBACK(const RTM_COMMON_TIMING_ANALYSIS* view, const RTM_DOMAIN_MGR* domain_mgr,
                                          unsigned int sct, int requirement)
            : m_view(view),
              m_domain_mgr(domain_mgr),
              m_sct(sct),
              m_requirement(requirement)
        {}
        ~EDGE_WC_SLACK_IN_SCT_REQ_CALLBACK() override = default;
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

        const RTM_COMMON_TIMING_ANALYSIS* m_view;
        const RTM_DOMAIN_MGR* m_domain_mgr;
        unsigned int m_sct;
        int m_requirement;
        RTM_SLACK m_wc_slack = RTM_SLACK::MAX_SLACK;
    };

    // One text entry "([slack][window]) " per accepted record (slack dump).
    class EDGE_OR_NODE_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        ~EDGE_OR_NODE_CALLBACK() override = default;
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

        std::vector<std::string> m_entries;
    };

    // Builds the clock-transfer view in slack-calculator mode from the run
    // state (skip rules, don't-touch manager, slot manager, netlist view,
    // project settings, atom netlist, corner manager), marks the atoms to
    // skip and switches on the view's lower requirement bound only.
    RTM_TIMING_ANALYSIS_ITERATOR(RTM_FLOW_STATE& flow_state, RTM_VARIABLE_LATENCY* vlat);
    ~RTM_TIMING_ANALYSIS_ITERATOR() override;

    // --- Virtual interface -----------------------------------------------------------------
    // One pass: host analysis (incremental when asked and possible), view
    // refresh, incremental node tracking, first-analysis set-up and, unless
    // `analysis_only`, the setup (or, without setup and without simultaneous
    // setup/hold, the hold) constraints. The constraint count is reset first.
    void perform_timing_analysis(const NODE_TO_RDG_NODE_ID* node_to_rdg_node_id, bool analysis_only, bool setup,
                                 bool hold, bool incremental) override;
    // Replaces the high threshold; the raised-threshold flag tells whether a
    // non-empty stored threshold was not >= the new one.
    void set_high_threshold(const RTM_SLACK_VEC& high_threshold) override;
    bool get_wc_slack_info(const TDB_NODE* node, int excluded_src_clock, int excluded_dst_clock, bool setup,
                           WC_SLACK_INFO& info) const override;

    // --- Setup and hold constraint passes (rtm_timing_analysis_constraints.cpp) -------------
    // Setup constraint pass
    // One setup constraint pass over the setup endpoint buckets; empties the
    // buckets.
    void add_timing_constraints();
    // Hold constraint pass
    // One hold constraint pass over the hold endpoint buckets; `full` is the
    // collection's force-full argument. Empties the buckets.
    void add_hold_constraints(bool full) override;
    // Worst-edge scan. In the bucket a pass is visiting, unskipped answers
    // come from m_worst_edges; a skipped query's scan also fills the table.
    EDGE_SLACK get_worst_edge(const TDB_NODE* node, int direction, bool skipped, unsigned int sct, int requirement,
                              bool setup) const override;
    EDGE_SLACK_LIST get_all_edges(const TDB_NODE* node, int direction, bool skipped, unsigned int sct, int requirement,
                                  bool setup) const override;
    // Both scans: the node's fanout edges (direction 0) or synchronous fanin
    // edges, in the host's list order, each with its worst slack in the
    // bucket; edges without a timed record there are ignored, the others
    // qualify when their skip state equals `skipped`. Returns the worst
    // (ties to the lower edge id); `all`, when given, receives every
    // qualifying edge, sorted by slack, then edge id.
    EDGE_SLACK get_worst_edge_helper(const TDB_NODE* node, int direction, bool skipped, unsigned int sct,
                                     int requirement, bool setup, EDGE_SLACK_LIST* all) const;
    // The worst unskipped and the worst skipped edge of the same scan.
    using WORST_EDGES = std::pair<EDGE_SLACK, EDGE_SLACK>;
    WORST_EDGES get_worst_edges(const TDB_NODE* node, int direction, unsigned int sct, int requirement,
                                bool setup) const;
    // The initial-slack limit of the heuristic thresholds: for every super
    // clock transfer with a timed worst slack, the threshold's slack is
    // lowered to what its relationship leaves at RTM_HEURISTIC_MULTIPLIER
    // times the frequency that worst slack reaches (0x80000001 when there is
    // no such frequency or the threshold's relationship is below 1).
    static void limit_heuristic_thresholds_by_initial_slack(RTM_SLACK_VEC& heuristic_threshold,
                                                            const RTM_SLACK_VEC& wc);
    // (further members of the setup and hold passes are inserted here)

    // --- Diagnostics and incremental node tracking ------------------------------------------
    // Logs every timing node's and every valid edge's slack records, for the
    // requested analysis types (setup first), with fresh calculators.
    void print_slacks_on_all_nodes_and_edges(bool setup, bool hold) const;
    // After a pass: a full pass empties the incremental node set; an
    // incremental one adds the engine's affected startpoints and endpoints
    // (an endpoint that is no timing node adds its timing-node fanouts).
    void update_node_list_after_timing_analysis(bool was_incremental, STA_TIMER_ENGINE* engine);

    // --- Endpoint buckets (rtm_timing_analysis_endpoints.cpp) -------------------------------
    // Adds the timing nodes to the buckets of their setup (true) or hold
    // records; every timing node is visited unless the incremental node set
    // can be used (option on, no full pass since it was last consumed, not
    // `force_full`, threshold not raised). Neither form empties the buckets.
    void collect_sct_req_nodes(bool setup, bool force_full);
    // The same with two parallel loops (grain 4096) into thread-local maps
    // merged on the calling thread: equal keys and list members.
    void collect_sct_req_nodes_prl(bool setup, bool force_full);
    // Sorts one node's records, and for a keeper those of its synchronous
    // fanins' sources, into the callback's map under the node.
    void process_node_for_sct_req(const TDB_NODE* node, const STA_SLACK_CALCULATOR& calculator,
                                  COLLECT_SCT_REQ_NODES_CALLBACK& callback) const;
    // The edge's worst slack among its records of the bucket;
    // RTM_SLACK::MAX_SLACK when it has none there.
    RTM_SLACK get_edge_wc_slack_in_sct_req(const TDB_EDGE* edge, unsigned int sct, int requirement, bool setup) const;
    // A record's window: latch minus launch time, uncertainty included with
    // RTM_INCLUDE_UNCERTAINTY_IN_REQUIREMENT; rise and fall must agree.
    static int get_record_window(const STA_SLACK_CALCULATOR_HELPER& helper);
    // The requirement a record is filed under: its window passed through the
    // view's requirement adjustment (for this analysis only raised to the
    // lower bound).
    static int get_record_requirement(const STA_SLACK_CALCULATOR_HELPER& helper,
                                      const RTM_COMMON_TIMING_ANALYSIS* view);

    // --- Accessors ---------------------------------------------------------------------------
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* common_timing_analysis() const;
    SCT_REQ_NODES& sct_req_nodes() { return m_sct_req_nodes; }
    const SCT_REQ_NODES& sct_req_nodes() const { return m_sct_req_nodes; }
    const std::set<int>& incremental_nodes() const { return m_incremental_nodes; }
    bool did_full() const { return m_did_full; }
    bool processed() const { return m_processed; }
    bool raised_threshold() const { return m_raised_threshold; }

    // --- Members added to the base, in declaration order -----------------------------------
    // (super clock transfer, requirement) -> timing nodes, each at most once.
    SCT_REQ_NODES m_sct_req_nodes;
    // A full analysis ran since the incremental node set was last consumed.
    bool m_did_full = true;
    // An endpoint collection consumed the incremental node set.
    bool m_processed = false;
    // The latest set_high_threshold raised the threshold.
    bool m_raised_threshold = false;
    // Timing-node ids touched by the incremental analyses since the set was
    // last consumed.
    std::set<int> m_incremental_nodes;
    // The worst unskipped edges of the bucket a constraint pass is visiting.
    RTM_WORST_EDGE_TABLE m_worst_edges;

private:
    // Calls visit(edge, slack, skipped) for every edge of the scans above
    // that has a timed record in the bucket, in the host's list order.
    template <class VISIT>
    void scan_timed_edges(const TDB_NODE* node, int direction, unsigned int sct, int requirement, bool setup,
                          VISIT visit) const;
    // Whether the collection visits the incremental node set rather than
    // every timing node.
    bool use_incremental_nodes(bool force_full) const;
    // The threshold of the first analysis' static setup constraints: the
    // high threshold when set; else, with
    // RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS, the adjusted initial high
    // slack of the worst slacks; else unbounded entries.
    RTM_SLACK_VEC static_setup_threshold() const;
};
