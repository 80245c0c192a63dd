// Stand-ins for the timing hooks of the engine in tests that exercise the
// parts around them.
#pragma once

#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/timing/rtm_timing_analysis.h"

// A clock-transfer view without transfers, slacks or requirements; only its
// domain manager carries data.
class RTM_TEST_NULL_CT_VIEW : public RTM_COMMON_TIMING_ANALYSIS
{
public:
    void get_ct_id_list(const TDB_EDGE*, CT_LIST& ct_list) const override { ct_list.clear(); }
    void get_ct_id_list(const RTM_EDGE*, CT_LIST& ct_list) const override { ct_list.clear(); }
    void set_obtain_ct_data() override {}
    int get_wc_slack(const TDB_EDGE*, bool) const override { return 0; }
    void get_cts_for_node(const TDB_NODE*, CT_LIST&, DIRECTION) const override {}
    void get_cts_for_node(const RTM_NODE*, CT_LIST&, DIRECTION) const override {}
    EDGE_REQS get_edge_reqs(const TDB_EDGE*) const override { return EDGE_REQS(); }
    EDGE_REQS get_edge_reqs(const RTM_EDGE*) const override { return EDGE_REQS(); }
};

// A timing analysis whose analysis passes do nothing and whose edge queries
// find no edge.
class RTM_TEST_NULL_ANALYSIS : public RTM_TIMING_ANALYSIS
{
public:
    using RTM_TIMING_ANALYSIS::RTM_TIMING_ANALYSIS;
    void perform_timing_analysis(const NODE_TO_RDG_NODE_ID*, bool, bool, bool, bool) override {}
    void add_hold_constraints(bool) override {}
    bool get_wc_slack_info(const TDB_NODE*, int, int, bool, WC_SLACK_INFO&) const override { return false; }
    EDGE_SLACK get_worst_edge(const TDB_NODE*, int, bool, unsigned int, int, bool) const override
    {
        return EDGE_SLACK(nullptr, RTM_SLACK::MAX_SLACK);
    }
    EDGE_SLACK_LIST get_all_edges(const TDB_NODE*, int, bool, unsigned int, int, bool) const override
    {
        return EDGE_SLACK_LIST();
    }
};
