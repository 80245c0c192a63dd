// The timing view of the retiming-aware timing prediction.
//
// Runs the host's static timing analysis on the host timing netlist and
// turns its slack records into what the prediction's passes, its constraint
// graph and its solvers ask for: per timing edge its single clock transfer
// (or a marker), per timing node that matters its sorted list of super clock
// transfers, per listed edge its worst slack with the transfer that gave it,
// and on request the worst setup or hold slack of every edge written into
// the host edge. The clock-transfer numbering, the per-edge clock-data cache
// and the slack calculators belong to the common timing analysis in
// slack-calculator mode, which this object owns.
//
// In unit-test mode there is no host: the object is filled from a snapshot's
// "tdb_info" section and answers its queries from that, with a domain
// manager of its own.
//
// Threads: compute_wc_slack_per_edge and update_tdb_edges_wc_slack run TBB
// loops (grain 4096) joined before they return; the queries are read-only
// and may be called from the prediction's parallel loops once the data is
// built. Everything else runs on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ktl_bool_vector_sys.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "ktl_small_vector.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/timing/rtm_common_timing_analysis.h"

class CMP_FACADE;
class RTM_COMMON_TIMING_ANALYSIS_ITERATOR;
class RTM_DONT_TOUCH_MGR;
class RTM_DRIX_SLOT_MGR;
class RTM_KSF;
class RTM_SKIP;
class TDB_EDGE;
class TDB_NETLIST;
class TDB_NODE;
class TDC_ACCESSORIES_CALLBACK_INTERFACE;

class RTM_RACAD_TIMING_ANALYSIS
{
public:
    static constexpr short INVALID_CLOCK_CT = -1;      // the edge has no clock transfer
    static constexpr short NON_SINGLE_CLOCK_CT = -2;  // the edge has several

    using SCT_LIST = KTL_SMALL_VECTOR<short>;
    using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;
    // {clock transfer of the worst slack, worst slack}
    using WC_SLACK_DATA = std::pair<short, RTM_SLACK>;

    // What was loaded from a "tdb_info" section.
    struct JSON_TDB_INFO
    {
        int32_t m_num_tdb_edges = 0;
        int32_t m_num_tdb_nodes = 0;
        KTL_HASH_SET_LITE<int> m_keeper_node_ids;
    };

    // --- Slack callbacks ---------------------------------------------------------------------
    // Keeps the worst slack of an edge's records and its clock transfer:
    // worse by 64-bit cross products (relationships floored at 1); on equal
    // raw ratio the smaller slack, else the smaller transfer index. Records
    // with the invalid slack 0x80000001 are passed over.
    class EDGE_WC_SLACK_CT_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        EDGE_WC_SLACK_CT_CALLBACK(const RTM_RACAD_TIMING_ANALYSIS& owner, short& wc_ct, RTM_SLACK& wc_slack)
            : m_owner(owner),
              m_wc_ct(wc_ct),
              m_wc_slack(wc_slack)
        {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
        ~EDGE_WC_SLACK_CT_CALLBACK() override = default;

    private:
        const RTM_RACAD_TIMING_ANALYSIS& m_owner;
        short& m_wc_ct;
        RTM_SLACK& m_wc_slack;
    };

    // Collects an edge's clock-transfer indexes and notes a second distinct
    // requirement.
    class COLLECT_CTS_INFO_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        COLLECT_CTS_INFO_CALLBACK(const RTM_RACAD_TIMING_ANALYSIS& owner, CT_LIST& ct_list)
            : m_owner(owner),
              m_ct_list(ct_list)
        {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
        ~COLLECT_CTS_INFO_CALLBACK() override = default;

        bool has_multi_reqs() const { return m_has_multi_reqs; }

    private:
        const RTM_RACAD_TIMING_ANALYSIS& m_owner;
        CT_LIST& m_ct_list;
        int m_first_req = static_cast<int>(0x80000001u);
        bool m_has_multi_reqs = false;
    };

    // Lowers the host edge's worst-slack field to each record's slack; the
    // invalid slack 0x80000001 is passed over.
    class UPDATE_TDB_EDGE_WC_SLACK_CALLBACK : public RTM_SLACK_CALCULATOR_CALLBACK_BASE
    {
    public:
        explicit UPDATE_TDB_EDGE_WC_SLACK_CALLBACK(TDB_EDGE* edge) : m_edge(edge) {}
        void callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;
        ~UPDATE_TDB_EDGE_WC_SLACK_CALLBACK() override = default;

    private:
        TDB_EDGE* m_edge;
    };

    RTM_RACAD_TIMING_ANALYSIS();
    ~RTM_RACAD_TIMING_ANALYSIS();
    RTM_RACAD_TIMING_ANALYSIS(const RTM_RACAD_TIMING_ANALYSIS&) = delete;
    RTM_RACAD_TIMING_ANALYSIS& operator=(const RTM_RACAD_TIMING_ANALYSIS&) = delete;

    // --- Set-up and analysis -----------------------------------------------------------------
    // Creates the common analysis (the first time the facade gives an atom
    // netlist) or hands it the new skip rules, don't-touch manager and slot
    // manager; switches both requirement clamps on, empties the numbering
    // and marks the slack calculators not ready.
    void initialize(CMP_FACADE* facade, RTM_KSF* ksf, RTM_SKIP* skip, RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                    const RTM_DRIX_SLOT_MGR* drix_slot_mgr);
    // A new empty domain manager of its own.
    void initialize_utest_mode();
    void setup_slack_calculator(bool setup);
    // One host analysis for setup or hold with `callback` installed (null
    // allowed), then the post-compute-slack hook on success. Returns the
    // host's result.
    static bool perform_timing_analysis(TDC_ACCESSORIES_CALLBACK_INTERFACE* callback, bool setup);
    // The analysis step of a prediction: host analysis, empty worst-slack
    // table, and for setup the slack calculators, the worst slack per clock
    // transfer and (with `build_edge_cache`) the per-edge clock-data cache.
    // Returns the host analysis' result; on failure nothing further is done.
    bool perform_racad_timing_analysis(bool build_edge_cache, bool setup);
    // Per-edge clock transfers, multi bits and per-node SCT lists from the
    // analysis.
    void clock_domain_data_post_processing();
    // A node that is no timing node but needs timing data: its edges join
    // the worst-slack list and its clock transfers its SCT list.
    void mark_additional_node_for_clock_timing_data(const TDB_NODE* node);
    void compute_wc_slack_per_edge();
    // Frees the slack calculator of the common analysis and empties the
    // per-edge worst-slack table to its initial size; `mark_not_ready` also
    // marks the setup slack calculator not ready.
    void release_slack_data(bool mark_not_ready);
    void update_tdb_edges_wc_slack(bool setup);
    // The stored worst slack of the edge, else computed on the spot (not
    // stored).
    void compute_edge_wc_slack(const TDB_EDGE* edge, WC_SLACK_DATA& out) const;
    void collect_edge_wc_slack_data(const TDB_EDGE* edge, WC_SLACK_DATA& out) const;
    // The edge's clock-transfer indexes, ascending and unique; true when it
    // has several requirements or more than one transfer.
    bool collect_edge_ct_info(const TDB_EDGE* edge, CT_LIST& ct_list) const;
    // Appends `value` unless the list holds it.
    static void add_ct_to_list(SCT_LIST& list, short value);

    // --- Queries -----------------------------------------------------------------------------
    RTM_DOMAIN_MGR& get_domain_mgr() const;
    // False before the first initialize outside unit-test mode.
    bool has_domain_mgr() const { return m_rtm_common_timing_analysis != nullptr || m_utest_domain_mgr != nullptr; }
    // The node's only SCT, else the SCT count (no single SCT).
    short get_node_single_sct(int node_id) const;
    // The node's SCT list; null when it has no entry.
    const SCT_LIST* get_node_sct_list(int node_id) const;
    const RTM_SLACK& get_edge_wc_slack(int edge_id) const;
    // Changes whenever the per-edge worst-slack table may have: copies of
    // its slacks taken at one stamp hold while it stays. Stamps are unique
    // across objects, never 0.
    uint64_t get_wc_slack_stamp() const { return m_wc_slack_stamp; }
    short get_edge_wc_ct(int edge_id) const;
    short get_edge_ct(int edge_id) const;
    bool does_edge_has_multi_reqs_or_cts(int edge_id) const;
    bool is_json_tdb_node_keeper(int node_id) const;
    // What was loaded from "tdb_info"; null outside unit-test mode.
    const JSON_TDB_INFO* get_json_tdb_info() const { return m_json_tdb_info.get(); }
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* get_common_timing_analysis() const { return m_rtm_common_timing_analysis.get(); }
    bool is_setup_slack_calc_ready() const { return m_setup_slack_calc_is_ready; }
    TDB_NETLIST* get_tdb_netlist() const { return m_tdb_netlist; }

    // --- The "tdb_info" snapshot section (rtm_racad_timing_analysis_json.cpp) ------------------
    json::Object to_json() const;
    // Checks the whole section first (members, types, ids against the
    // loaded counts, SCTs against the domain manager); a bad section throws
    // json::Exception and leaves the object unchanged.
    void load_data_from_json(const json::Object& obj);

    // --- Test access -----------------------------------------------------------------------------
    // Unit tests fill the per-edge and per-node data directly.
    std::vector<short>& edges_single_ct() { return m_edges_single_ct; }
    const std::vector<short>& edges_single_ct() const { return m_edges_single_ct; }
    KTL_BOOL_VECTOR& edges_has_multi_reqs_or_cts() { return m_edges_has_multi_reqs_or_cts; }
    KTL_HASH_LITE<int, SCT_LIST>& node_id_to_sct_list_hash() { return m_node_id_to_sct_list_hash; }
    // Takes a new stamp: writes through the reference belong to this call.
    KTL_HASH_LITE<int, WC_SLACK_DATA>& edge_id_to_wc_slack_data_hash()
    {
        l_new_wc_slack_stamp();
        return m_edge_id_to_wc_slack_data_hash;
    }
    const std::vector<int32_t>& wc_slack_edge_ids() const { return m_wc_slack_edge_ids; }

private:
    // The record's clock-transfer index (internal errors "found" and the
    // 16-bit range).
    short l_ct_of_record(const STA_SLACK_CALCULATOR_HELPER& helper) const;
    // The record's clamped requirement window (rise and fall must agree).
    int l_window_of_record(const STA_SLACK_CALCULATOR_HELPER& helper) const;
    // The SCT of a clock transfer (internal errors on the range).
    short l_sct_of_ct(unsigned int ct) const;
    void alloc_and_reset_clock_domain_data();
    void l_new_wc_slack_stamp();

    TDB_NETLIST* m_tdb_netlist = nullptr;
    std::unique_ptr<RTM_COMMON_TIMING_ANALYSIS_ITERATOR> m_rtm_common_timing_analysis;
    bool m_setup_slack_calc_is_ready = false;
    bool m_wc_slack_edge_ids_sorted = false;
    uint32_t m_num_additional_nodes = 0;
    std::vector<short> m_edges_single_ct;
    KTL_BOOL_VECTOR m_edges_has_multi_reqs_or_cts;
    KTL_HASH_LITE<int, SCT_LIST> m_node_id_to_sct_list_hash;
    KTL_HASH_LITE<int, WC_SLACK_DATA> m_edge_id_to_wc_slack_data_hash;
    uint64_t m_wc_slack_stamp = 0;
    std::vector<int32_t> m_wc_slack_edge_ids;
    std::unique_ptr<JSON_TDB_INFO> m_json_tdb_info;
    std::unique_ptr<RTM_DOMAIN_MGR> m_utest_domain_mgr;
};
