// The host timing engine's callback mode: a full analysis that reports its
// results, one sub-domain after another, to the timing-engine callback
// interface the engine installed.
//
// Calling thread only.
#pragma once

#include <string>

class TDB_NETLIST;
class TDB_EDGE;
class STA_TDC_FILTER;

// Kinds of sub-domain the timing engine reports. The stand-in reports every
// sub-domain it analyses as TDC_ACCESSORIES_DOMAIN_TYPE_NORMAL; the other
// host kinds appear only when a test asks for them (sta_tdc_set_domain_type).
enum e_tdc_accessories_domain_type : int
{
    TDC_ACCESSORIES_DOMAIN_TYPE_NORMAL = 0,
    TDC_ACCESSORIES_DOMAIN_TYPE_4 = 4,
    TDC_ACCESSORIES_DOMAIN_TYPE_6 = 6,
};

// What the timing engine calls during sta_kx2_compute_slack_for_tdc. The
// engine implements it; the slot order after the destructor is fixed.
class TDC_ACCESSORIES_CALLBACK_INTERFACE
{
public:
    virtual ~TDC_ACCESSORIES_CALLBACK_INTERFACE() = default;
    virtual void clear_tdb_netlist_cached_data() = 0;
    virtual void before_tdc_timing_analysis(TDB_NETLIST* netlist) = 0;
    virtual void after_tdc_timing_analysis(bool success) = 0;
    virtual void after_tdc_domain_analysis() = 0;
    virtual void dump_tdb_netlist_to_file(TDB_NETLIST* netlist, const char* file_name, bool reserved) = 0;
    // One edge of the open sub-domain with its slack there. The stand-in
    // passes 0 for the last two arguments.
    virtual void after_tdc_edge_processing_during_sub_domain_analysis(int slack, TDB_EDGE* edge, int reserved1,
                                                                      int reserved2) = 0;
    virtual void record_domain_statistics(const std::string& text) = 0;
    // Closes a sub-domain. The stand-in passes, in order: the requirement,
    // the sub-domain's index in its analysis, the type, the launch and latch
    // clock inversions, the launch and latch edge times, the corner index,
    // the launch and latch clock ids, the analysis type (1 setup, 2 hold)
    // and the exception index (-1 none).
    virtual void after_tdc_sub_domain_analysis(int requirement, int sub_domain_index,
                                               e_tdc_accessories_domain_type type, bool src_inverted, bool dst_inverted,
                                               int launch, int latch, int corner_index, int src_clock, int dst_clock,
                                               int analysis_type, int exception) = 0;
    virtual int get_tdc_open_subdomain_data_idx(int reserved) = 0;
};

// The callback of the next analyses (null: none).
TDC_ACCESSORIES_CALLBACK_INTERFACE* sta_get_tdc_callback_pointer();
void sta_set_tdc_callback_pointer(TDC_ACCESSORIES_CALLBACK_INTERFACE* callback);

// Full analysis of the current engine (sta_get_db_mgr) for setup and/or hold
// in every corner of its netlist; true on success. With a callback
// installed: before_tdc_timing_analysis(netlist); then, analysis by analysis
// (corner order, setup before hold) and sub-domain by sub-domain (false
// paths and clock pairs without paths left out),
// after_tdc_edge_processing_during_sub_domain_analysis once per edge with a
// slack in the sub-domain (ascending edge id) and then
// after_tdc_sub_domain_analysis; finally after_tdc_timing_analysis(true).
// A failing analysis (STA_TIMER_ENGINE::set_fail_next) gives
// before_tdc_timing_analysis and after_tdc_timing_analysis(false) only.
// Without an engine the result is false and nothing is called. The filter
// and the four flags are the host's and are recorded only.
bool sta_kx2_compute_slack_for_tdc(bool setup, bool hold, STA_TDC_FILTER* filter, bool flag1, bool flag2, bool flag3,
                                   bool flag4);

// Host side (tests).
struct STA_TDC_RUN_RECORD
{
    int runs = 0;  // calls of sta_kx2_compute_slack_for_tdc
    bool setup = false, hold = false;
    const STA_TDC_FILTER* filter = nullptr;
    bool flags[4] = {false, false, false, false};
};
const STA_TDC_RUN_RECORD& sta_tdc_last_run();
// Every later run reports the edge a second time, right after its first
// report in each sub-domain (-1: no edge), so that the engine's check of
// duplicate reports can be exercised.
void sta_tdc_report_edge_twice(int edge_id);
// The type every later run gives its sub-domains.
void sta_tdc_set_domain_type(e_tdc_accessories_domain_type type);
