// The slack-calculator mode of the clock-transfer view: reads a host timing
// analysis after it has run.
//
// The object owns two host slack calculators (setup, analysis type 1, and
// hold, type 2) and walks their slack records through callbacks to build
// the worst slack of every clock transfer (original and clamped) and, per
// host timing edge (and on request per retiming-netlist edge), the clock
// transfers through it and its requirements. Per-edge data is either cached
// for all edges in one parallel pass or computed on demand for one edge.
//
// Threads: compute_wc_slack_per_ct_prl and generate_tdb_clock_data_per_edge_cache
// run TBB loops joined before they return; the slack calculators are only
// read there. Everything else runs on the calling thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtm/config/rtm_uniquify.h"
#include "rtm/timing/rtm_common_timing_analysis.h"

class RTM_CORNER_MGR;
class RTM_NETLIST;
class STA_SLACK_CALCULATOR;

// The clock transfers and requirements seen on one edge; a new record holds
// an empty list and no requirement.
struct RTM_EDGE_CLOCK_DATA
{
    RTM_COMMON_TIMING_ANALYSIS::CT_LIST m_ct_list;
    RTM_COMMON_TIMING_ANALYSIS::EDGE_REQS m_edge_reqs;
};
using RTM_EDGE_CLOCK_DATA_VEC = std::vector<RTM_EDGE_CLOCK_DATA>;

class RTM_COMMON_TIMING_ANALYSIS_ITERATOR : public RTM_COMMON_TIMING_ANALYSIS
{
public:
    // --- Slack-calculator callbacks -------------------------------------------------------
    // Per accepted record: adds its clock transfer to the list and its
    // requirement to the requirements, and lowers the host edge's worst-case
    // slack field (when an edge is given) to the record's slack.
    class EDGE_CLOCK_DATA_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        EDGE_CLOCK_DATA_CALLBACK(bool racad_mode, const RTM_DOMAIN_MGR& domain_mgr, TDB_EDGE* edge, CT_LIST& ct_list,
                                 EDGE_REQS& edge_reqs)
            : m_racad_mode(racad_mode),
              m_domain_mgr(domain_mgr),
              m_edge(edge),
              m_ct_list(ct_list),
              m_edge_reqs(edge_reqs)
        {}
        ~EDGE_CLOCK_DATA_CALLBACK() override {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

    private:
        bool m_racad_mode;
        const RTM_DOMAIN_MGR& m_domain_mgr;
        TDB_EDGE* m_edge;
        CT_LIST& m_ct_list;
        EDGE_REQS& m_edge_reqs;
    };

    // Per accepted record: finds (or, unless find-only, creates) its clock
    // transfer and lowers that transfer's worst slacks.
    class WC_SLACK_PER_CT_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        WC_SLACK_PER_CT_CALLBACK(RTM_COMMON_TIMING_ANALYSIS_ITERATOR& owner, RTM_SLACK_VEC* adjusted,
                                 RTM_SLACK_VEC* original, bool record_slack, bool find_only)
            : m_owner(owner),
              m_adjusted_wc_slack_vec_per_ct(adjusted),
              m_original_wc_slack_vec_per_ct(original),
              m_record_slack(record_slack),
              m_find_only(find_only)
        {}
        ~WC_SLACK_PER_CT_CALLBACK() override {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

        void set_record_slack(bool on) { m_record_slack = on; }
        bool is_new_ct_found() const { return m_new_ct_found; }

    private:
        RTM_COMMON_TIMING_ANALYSIS_ITERATOR& m_owner;
        RTM_SLACK_VEC* m_adjusted_wc_slack_vec_per_ct;
        RTM_SLACK_VEC* m_original_wc_slack_vec_per_ct;
        bool m_record_slack;
        bool m_find_only;
        bool m_new_ct_found = false;
    };

    // Per accepted record: adds its requirement.
    class MULTIREQ_EDGE_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        explicit MULTIREQ_EDGE_CALLBACK(bool racad_mode) : m_racad_mode(racad_mode) {}
        ~MULTIREQ_EDGE_CALLBACK() override {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

        EDGE_REQS m_edge_reqs;

    private:
        bool m_racad_mode;
    };

    // Per accepted record: adds its clock transfer to the list.
    class CTS_OF_NODE_OR_EDGE_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        CTS_OF_NODE_OR_EDGE_CALLBACK(CT_LIST& ct_list, const RTM_DOMAIN_MGR& domain_mgr)
            : m_ct_list(ct_list),
              m_domain_mgr(domain_mgr)
        {}
        ~CTS_OF_NODE_OR_EDGE_CALLBACK() override {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

    private:
        CT_LIST& m_ct_list;
        const RTM_DOMAIN_MGR& m_domain_mgr;
    };

    // --- Record terms shared by the callbacks ----------------------------------------------
    // The record's clock transfer, which must exist (internal error "found").
    static unsigned int ct_of_record(const RTM_DOMAIN_MGR& domain_mgr, const STA_SLACK_CALCULATOR_HELPER& helper);
    // latch - launch of the record; clock uncertainty included by
    // RTM_RACAD_INCLUDE_UNCERTAINTY_IN_REQUIREMENT in prediction mode, else by
    // RTM_INCLUDE_UNCERTAINTY_IN_REQUIREMENT. Rise and fall must agree.
    static int requirement_of_record(bool racad_mode, const STA_SLACK_CALCULATOR_HELPER& helper);
    // Appends ct unless the list is non-empty and starts with it.
    static void add_ct_to_list(CT_LIST& ct_list, unsigned int ct);

    // --- Creation --------------------------------------------------------------------------
    // The creator fills the base members; the corner manager (may be null)
    // gives the timing models of the analyses.
    explicit RTM_COMMON_TIMING_ANALYSIS_ITERATOR(const RTM_CORNER_MGR* corner_mgr = nullptr);
    // Frees both caches, then the hold and the setup calculator.
    ~RTM_COMMON_TIMING_ANALYSIS_ITERATOR() override;

    // --- Virtual interface -------------------------------------------------------------------
    using RTM_COMMON_TIMING_ANALYSIS::get_ct_id_list;
    using RTM_COMMON_TIMING_ANALYSIS::get_cts_for_node;
    using RTM_COMMON_TIMING_ANALYSIS::get_edge_reqs;
    // Adds the edge's clock transfers to ct_list (not emptied first; no
    // sorting).
    void get_ct_id_list(const TDB_EDGE* edge, CT_LIST& ct_list) const override;
    void get_ct_id_list(const RTM_EDGE* edge, CT_LIST& ct_list) const override;
    // Does nothing in this mode.
    void set_obtain_ct_data() override;
    // Through a temporary calculator of the analysis type; the owned ones are
    // not used.
    int get_wc_slack(const TDB_EDGE* edge, bool setup) const override;
    void get_cts_for_node(const TDB_NODE* node, CT_LIST& ct_list, DIRECTION direction) const override;
    void get_cts_for_node(const RTM_NODE* node, CT_LIST& ct_list, DIRECTION direction) const override;
    EDGE_REQS get_edge_reqs(const TDB_EDGE* edge) const override;
    EDGE_REQS get_edge_reqs(const RTM_EDGE* edge) const override;

    // --- Set-up and teardown -----------------------------------------------------------------
    void initialize_tdb_netlist(TDB_NETLIST* tdb_netlist) { m_tdb_netlist = tdb_netlist; }
    // (Re)creates the requested calculators over the host's timing engine and
    // destroys the others; false when a requested one finds no analysis of
    // the host's last run covering its analysis types.
    bool initialize_slack_calculator(bool setup, bool hold);
    void clean_up_slack_calculator();
    const STA_SLACK_CALCULATOR* get_setup_slack_calc() const { return m_setup_slack_calc.get(); }
    const STA_SLACK_CALCULATOR* get_hold_slack_calc() const { return m_hold_slack_calc.get(); }
    const RTM_CORNER_MGR* get_corner_mgr() const { return m_corner_mgr; }

    // --- Clock-transfer data -----------------------------------------------------------------
    // Worst slack per clock transfer into m_adjusted_wc_slack_vec_per_ct and
    // m_original_wc_slack_vec_per_ct; the serial pass creates transfers, the
    // parallel one only finds them (and falls back to the serial pass when a
    // new one shows up).
    void compute_wc_slack_per_ct();
    void compute_wc_slack_per_ct_prl();
    // The host-edge cache (one record per host edge id).
    void generate_tdb_clock_data_per_edge_cache();
    void clear_tdb_clock_data_per_edge_cache();
    bool has_tdb_clock_data_per_edge_cache() const { return m_tdb_cached_edge_clock_data != nullptr; }
    // The retiming-edge cache, derived from the host-edge queries.
    void generate_rtm_clock_data_per_edge_cache();
    void clear_rtm_clock_data_per_edge_cache();
    bool has_rtm_clock_data_per_edge_cache() const { return m_rtm_cached_edge_clock_data != nullptr; }
    // From the host-edge cache: several requirements or clock transfers.
    bool get_tdb_edge_is_multi_req_or_ct(int edge_id) const;
    // Dumps the numbering, optionally records the cross-clock don't-touches,
    // then groups super clock transfers.
    void clock_domain_data_post_processing(bool mark_cross_clock);

    // --- Helpers -------------------------------------------------------------------------------
    // Empty dst: a copy of src; both shorter than 6: src's missing entries
    // appended in order; otherwise the sorted union.
    static void merge_ct_id_list(CT_LIST& dst, const CT_LIST& src);
    // Equal as sets.
    static bool compare_ct_id_list(CT_LIST a, CT_LIST b);
    static void merge_edge_reqs(EDGE_REQS& dst, const EDGE_REQS& src);
    // The uncached retiming-edge queries.
    void get_ct_id_list_rtm_helper(const RTM_EDGE* edge, CT_LIST& ct_list) const;
    EDGE_REQS get_edge_reqs_rtm_helper(const RTM_EDGE* edge) const;
    void build_rtm_ct_id_list_cache();
    void build_rtm_edge_reqs_cache();

private:
    // The retiming netlist of the slot manager (null without one).
    const RTM_NETLIST* l_rtm_netlist() const;
    // A new calculator of the analysis type (1 setup, 2 hold) over the host's
    // timing engine, its analysis types set; *available tells whether the
    // last host run covers them.
    std::unique_ptr<STA_SLACK_CALCULATOR> l_make_slack_calculator(unsigned int type, bool* available) const;
    // Whether the hold calculator takes part in clock-transfer discovery.
    bool l_union_setup_hold() const;
    // The per-node steps of the worst-slack passes.
    void l_wc_slack_of_node(const TDB_NODE* node, WC_SLACK_PER_CT_CALLBACK& setup_cb,
                            WC_SLACK_PER_CT_CALLBACK& hold_cb) const;
    // The retiming-edge test comparisons (RTM_NETLIST_TEST_COMPARE).
    void l_compare_ct_id_list(const RTM_EDGE* edge, const CT_LIST& on_entry, const CT_LIST& result) const;
    void l_compare_edge_reqs(const RTM_EDGE* edge, const EDGE_REQS& result) const;
    const TDB_EDGE* l_compare_host_edge(const RTM_EDGE* edge) const;

    std::unique_ptr<STA_SLACK_CALCULATOR> m_setup_slack_calc;
    std::unique_ptr<STA_SLACK_CALCULATOR> m_hold_slack_calc;
    std::unique_ptr<RTM_EDGE_CLOCK_DATA_VEC> m_tdb_cached_edge_clock_data;
    std::unique_ptr<RTM_EDGE_CLOCK_DATA_VEC> m_rtm_cached_edge_clock_data;
    const RTM_CORNER_MGR* m_corner_mgr = nullptr;
};

// The ids as signed decimal numbers separated by one blank.
std::string ct_id_list_to_string(const RTM_COMMON_TIMING_ANALYSIS::CT_LIST& ct_list);
// The node's first synchronous input edge (for a register or latch its run
// of type-1 fanins, else every fanin) that is not strongly connected (flag
// false) or not added-delay (flag true); *multiple tells whether a second
// candidate exists. Null when none.
const TDB_EDGE* rtm_get_single_input_edge(const TDB_NETLIST* tdb_netlist, const TDB_NODE* node, bool flag,
                                          bool& multiple);
