// The engine-callback mode of the clock-transfer view: the host timing
// engine fills it while it runs.
//
// The object is handed to the host as its timing-engine callback interface.
// The host analyses one sub-domain (launch clock, latch clock, requirement)
// after another, reports every timing edge it processes with the edge's
// slack there, and closes each sub-domain with a summary call. From these
// calls the object builds the worst slack per clock transfer and, when
// asked, the clock transfers and requirements of every host timing edge.
//
// Per-edge slack records carry the cookie of the sub-domain pass that wrote
// them, so they serve as a scratch area that is never cleared between
// sub-domains.
//
// Threads: the host calls the interface on one thread; the only parallel
// section is the per-edge update of process_tdc_sub_domain, joined before it
// returns.
#pragma once

#include <string>
#include <vector>

#include "host/sta/sta_tdc.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"

class RTM_COMMON_TIMING_ANALYSIS_TDC : public TDC_ACCESSORIES_CALLBACK_INTERFACE, public RTM_COMMON_TIMING_ANALYSIS
{
public:
    // The slack the host reported for an edge in the sub-domain pass m_cookie.
    struct EDGE_SLACK_DATA
    {
        unsigned int m_cookie = 0;
        RTM_SLACK m_slack = RTM_SLACK::ILLEGAL_SLACK;
    };

    // The creator fills the base members (depopulation: m_depop_mode, no
    // clamps, its skip-node predicate).
    RTM_COMMON_TIMING_ANALYSIS_TDC() = default;
    ~RTM_COMMON_TIMING_ANALYSIS_TDC() override;

    // --- Host timing-engine interface --------------------------------------------------------
    void clear_tdb_netlist_cached_data() override;
    // Binds the netlist, starts a new pass and sizes the per-edge vectors.
    void before_tdc_timing_analysis(TDB_NETLIST* tdb_netlist) override;
    // Releases the storage of the sub-domain's edge list.
    void after_tdc_timing_analysis(bool success) override;
    void after_tdc_domain_analysis() override;
    void dump_tdb_netlist_to_file(TDB_NETLIST* tdb_netlist, const char* file_name, bool flag) override;
    // Records one edge of the open sub-domain with its slack; an edge
    // reported twice in one pass is an internal error.
    void after_tdc_edge_processing_during_sub_domain_analysis(int slack, TDB_EDGE* edge, int reserved1,
                                                              int reserved2) override;
    void record_domain_statistics(const std::string& text) override;
    // Closes a sub-domain: processes it when its type is analysed, then
    // starts the next pass unless the caller advances it.
    void after_tdc_sub_domain_analysis(int requirement, int sub_domain_index, e_tdc_accessories_domain_type type,
                                       bool src_inverted, bool dst_inverted, int launch, int latch, int corner_index,
                                       int src_clock, int dst_clock, int analysis_type, int exception) override;
    int get_tdc_open_subdomain_data_idx(int reserved) override;

    // --- Clock-transfer view -------------------------------------------------------------------
    using RTM_COMMON_TIMING_ANALYSIS::get_ct_id_list;
    using RTM_COMMON_TIMING_ANALYSIS::get_cts_for_node;
    using RTM_COMMON_TIMING_ANALYSIS::get_edge_reqs;
    // Collect per-edge clock data in the next analysis; forgets the data
    // collected so far.
    void set_obtain_ct_data() override;
    // Not offered in this mode: an internal error.
    int get_wc_slack(const TDB_EDGE* edge, bool setup) const override;
    // A copy of the edge's list, in the order recorded, duplicates kept.
    void get_ct_id_list(const TDB_EDGE* edge, CT_LIST& ct_list) const override;
    // The retiming edge's host edge, which it must have.
    void get_ct_id_list(const RTM_EDGE* edge, CT_LIST& ct_list) const override;
    EDGE_REQS get_edge_reqs(const TDB_EDGE* edge) const override;
    EDGE_REQS get_edge_reqs(const RTM_EDGE* edge) const override;
    // Sorted and unique; side 1 is the node's synchronous inputs.
    void get_cts_for_node(const TDB_NODE* node, CT_LIST& ct_list, DIRECTION direction) const override;
    // Those of the retiming node's host node, which it must have.
    void get_cts_for_node(const RTM_NODE* node, CT_LIST& ct_list, DIRECTION direction) const override;

    // --- Own operations ------------------------------------------------------------------------
    void set_cookie_is_incr_by_caller_post_subdomain_analysis(bool on) { m_cookie_is_incr_by_caller = on; }
    // The body of a sub-domain's closing call.
    void process_tdc_sub_domain(int requirement, int sub_domain_index, e_tdc_accessories_domain_type type,
                                bool src_inverted, bool dst_inverted, int launch, int latch, int corner_index,
                                int src_clock, int dst_clock);
    // Finishes an analysis: with collected data, the numbering dump, the
    // cross-clock don't-touches (mark_cross_clock) and the super clock
    // transfers; without, only checks that the numbering is complete.
    void clock_domain_data_post_processing(bool mark_cross_clock);
    // The edge's slack in the current pass, MAX_SLACK when not reported.
    RTM_SLACK get_current_edge_wc_slack(int edge_id) const;
    void starting_new_clock(std::string name, bool flag);

    // --- State (read by tests and the depopulation) --------------------------------------------
    bool is_obtain_ct_data() const { return m_obtain_ct_data; }
    unsigned int get_cookie() const { return m_cookie; }
    int get_sub_domain_wc_slack() const { return m_sub_domain_wc_slack; }
    const std::vector<int>& get_sub_domain_edges() const { return m_sub_domain_edges; }
    const RTM_EDGE_CLOCK_DATA_VEC& get_edge_clock_data() const { return m_edge_clock_data; }

private:
    // The record of a host edge id (internal error outside the vector).
    const RTM_EDGE_CLOCK_DATA& l_edge_clock_data(int edge_id) const;
    const TDB_EDGE* l_tdb_edge_of(const RTM_EDGE* edge) const;

    bool m_obtain_ct_data = true;
    RTM_EDGE_CLOCK_DATA_VEC m_edge_clock_data;
    std::vector<EDGE_SLACK_DATA> m_edge_data;
    int m_sub_domain_wc_slack = 0x7FFFFFFF;
    unsigned int m_cookie = 0;
    std::vector<int> m_sub_domain_edges;
    bool m_cookie_is_incr_by_caller = true;
};
