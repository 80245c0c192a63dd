// The prediction's timing view: host analysis, per-edge clock transfers,
// per-node SCT lists and worst slacks per edge.
#include "rtm/prediction/rtm_racad_timing_analysis.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"

namespace {

using CFG = RTM_CFG;
using TA = RTM_RACAD_TIMING_ANALYSIS;

// Serves two purposes: the slack value the callbacks drop as no result, and the mark in
// m_first_req that no requirement has been seen yet.
constexpr int l_invalid_slack = static_cast<int>(0x80000001u);
// Edges still at this value after a scan are left out of the valid counts in the log.
constexpr int l_unconstrained_slack = 0x7FFFFFFF;
// Edges per parallel task. Twice this number is also the size from which compute_wc_slack_per_edge
// builds its table alongside the slack scan.
constexpr size_t l_grain = 4096;

[[noreturn]] void l_internal_error(const char* text)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);
}

// The prediction's node filter of the common analysis: timing nodes only,
// unless combinational don't-touch nodes are modelled.
bool l_skip_node_for_racad(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    // True means skip. The option is tested first, so with it on even a null node is not skipped.
    if (CFG::RTM_RACAD_MODEL_COMB_DT.m_value) return false;
    if (!node) return true;
    return !rtm_is_timing_node(node, rnl);
}

// Restores the host's engine-callback pointer on every way out.
class L_CALLBACK_SCOPE
{
public:
    // The old pointer is saved in the initializer list, before the body replaces it. A null
    // callback is installed like any other, so the host's own callback is out of action for the
    // life of the scope.
    explicit L_CALLBACK_SCOPE(TDC_ACCESSORIES_CALLBACK_INTERFACE* callback) : m_saved(sta_get_tdc_callback_pointer())
    {
        sta_set_tdc_callback_pointer(callback);
    }
    ~L_CALLBACK_SCOPE() { sta_set_tdc_callback_pointer(m_saved); }
    // Not copyable, because a copy would restore the saved pointer a second time, at a moment of
    // its own.
    L_CALLBACK_SCOPE(const L_CALLBACK_SCOPE&) = delete;
    L_CALLBACK_SCOPE& operator=(const L_CALLBACK_SCOPE&) = delete;

private:
    TDC_ACCESSORIES_CALLBACK_INTERFACE* m_saved;
};

// The room of one worst-slack record, left unset until a worker fills it.
struct L_SLACK_ROOM
{
    // Raw bytes with the record's size and alignment, so allocating an array of them constructs
    // nothing. A worker builds the record in place with placement new.
    alignas(TA::WC_SLACK_DATA) unsigned char bytes[sizeof(TA::WC_SLACK_DATA)];
};
// The rooms are released as plain bytes and no destructor is called for the records in them, which
// is acceptable only while the record type needs none.
static_assert(std::is_trivially_destructible<TA::WC_SLACK_DATA>::value, "rooms are not destroyed");

unsigned int l_buckets_for(size_t n)
{
    // Asks for a quarter more buckets than entries, rounded up: 10 entries give 53 / 4 = 13, which
    // is then raised to a prime. Sizing the table up front spares the inserts that follow from
    // rehashing.
    return ktl_hash_lite_get_next_prime(static_cast<unsigned int>((5 * n + 3) / 4));
}

// An id of -1 marks a slot that is not in use, so a non-null pointer alone is not enough; the edge
// loops below test edges the same way.
bool l_is_valid_node(const TDB_NODE* node) { return node != nullptr && node->get_id() != -1; }

}  // namespace

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

int TA::l_window_of_record(const STA_SLACK_CALCULATOR_HELPER& helper) const
{
    // The requirement of a record is its latch time minus its launch time, read for both values of
    // the edge argument. The two must agree, since one number stands for both: 0 to 1000 and 500
    // to 1500 both give 1000.
    const bool uncertainty = CFG::RTM_RACAD_INCLUDE_UNCERTAINTY_IN_REQUIREMENT.m_value;
    int arrival_rise_launch = 0, arrival_rise_latch = 0, arrival_fall_launch = 0, arrival_fall_latch = 0;
    helper.get_launch_and_latch_times(arrival_rise_launch, arrival_rise_latch, 0, uncertainty, true);
    helper.get_launch_and_latch_times(arrival_fall_launch, arrival_fall_latch, 1, uncertainty, true);
    const int window = arrival_rise_latch - arrival_rise_launch;
    RTM_ASSERT(window == (arrival_fall_latch - arrival_fall_launch));
    // With a host analysis the clamping is left to it. The fallback takes the larger of the two
    // limits as its upper bound, so a maximum configured below the minimum gives way: with minimum
    // 100 and maximum 50, each window becomes 100.
    if (m_rtm_common_timing_analysis != nullptr)
        return m_rtm_common_timing_analysis->calculate_adjusted_sub_domain_requirement(window);
    // Without a host the clamps are those initialize switches on: both.
    return std::min(std::max(window, CFG::RTM_MIN_ALLOWABLE_REQUIREMENT.m_value),
                    std::max(CFG::RTM_MAX_ALLOWABLE_REQUIREMENT.m_value, CFG::RTM_MIN_ALLOWABLE_REQUIREMENT.m_value));
}

short TA::l_ct_of_record(const STA_SLACK_CALCULATOR_HELPER& helper) const
{
    // The clock pair must already be numbered in the domain manager; this lookup asserts on an
    // unknown pair and does not add it. Numbers are stored as short throughout this class, hence
    // the range check before the cast.
    unsigned int ct = 0;
    bool found = false;
    get_domain_mgr().find_ct_index(helper.get_src_clock_id(), helper.get_dst_clock_id(), ct, found);
    RTM_ASSERT(found);
    const unsigned int u = ct;
    RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
    return static_cast<short>(ct);
}

short TA::l_sct_of_ct(unsigned int ct) const
{
    // Several clock transfers can share one super transfer, so the results for different arguments
    // may be equal. Callers that build lists go through add_ct_to_list to drop the repeats.
    const size_t u = get_domain_mgr().find_super_ct_index(ct);
    RTM_ASSERT(u <= (size_t) std::numeric_limits<short>::max());
    return static_cast<short>(u);
}

// Called for each slack record of an edge; keeps the worst one with its clock transfer. Worst
// means the smallest slack relative to the requirement, not the smallest slack. The results go
// straight into the variables given at construction, which the caller must set to INVALID_CLOCK_CT
// and MAX_SLACK beforehand.
void TA::EDGE_WC_SLACK_CT_CALLBACK::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    const int s = helper.compute_slack(2);
    // The invalid marker would otherwise become the edge's worst slack.
    if (s == l_invalid_slack) return;
    const int r = m_owner.l_window_of_record(helper);
    // Taken as 64-bit copies because the comparisons multiply two 32-bit values.
    const int64_t S = m_wc_slack.m_slack;
    const int64_t R = m_wc_slack.m_relationship;
    const int64_t r_floor = std::max(r, 1);
    const int64_t R_floor = std::max<int64_t>(R, 1);
    // This is s / r < S / R without a division; both divisors are floored at 1 so that the
    // direction holds. Kept -100 / 1000 against new -80 / 400: 400 * -100 = -40000 is greater than
    // 1000 * -80 = -80000, so the new record wins, as -0.2 is worse than -0.1.
    if (r_floor * S > R_floor * s) {
        m_wc_slack = RTM_SLACK(s, r);
        m_wc_ct = m_owner.l_ct_of_record(helper);
    } else if (static_cast<int64_t>(s) * R == S * r) {
        // With equal ratios the smaller slack wins: -200 / 2000 replaces -100 / 1000. If the
        // slacks are equal too, the lower transfer number is kept, so the number does not depend
        // on which record came first.
        if (s < S) {
            m_wc_slack = RTM_SLACK(s, r);
            m_wc_ct = m_owner.l_ct_of_record(helper);
        } else {
            const short ct = m_owner.l_ct_of_record(helper);
            if (ct < m_wc_ct) m_wc_ct = ct;
        }
    }
}

void TA::COLLECT_CTS_INFO_CALLBACK::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    // Once two different requirements have been seen the answer is settled, and the window is no
    // longer worked out for later records.
    if (!m_has_multi_reqs) {
        const int window = m_owner.l_window_of_record(helper);
        if (m_first_req == l_invalid_slack)
            m_first_req = window;
        else if (window != m_first_req)
            m_has_multi_reqs = true;
    }
    const unsigned int ct = static_cast<unsigned int>(m_owner.l_ct_of_record(helper));
    // A cheap filter that compares with the first entry alone, so repeats can remain: transfers 4,
    // 4, 7, 7, 4 leave 4, 7, 7. collect_edge_ct_info sorts the list and removes the rest.
    if (m_ct_list.empty() || m_ct_list[0] != ct) m_ct_list.push_back(ct);
}

void TA::UPDATE_TDB_EDGE_WC_SLACK_CALLBACK::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    const int s = helper.compute_slack(2);
    // The stored slack is lowered but never raised here, so a smaller value already on the edge
    // survives the scan.
    if (s != l_invalid_slack && s < m_edge->get_wc_slack()) m_edge->set_wc_slack(s);
}

// ---------------------------------------------------------------------------
// Object and set-up
// ---------------------------------------------------------------------------

TA::RTM_RACAD_TIMING_ANALYSIS() { l_new_wc_slack_stamp(); }
TA::~RTM_RACAD_TIMING_ANALYSIS() = default;

// Gives the object a new stamp, called wherever the worst-slack table is cleared or about to be
// filled. A stamp that differs tells that the table may have changed.
void TA::l_new_wc_slack_stamp()
{
    // One counter serves all objects, so two of them never hold the same stamp; the first one
    // handed out is 1. Relaxed order is enough, as the number has to be unique but does not
    // publish other data.
    static std::atomic<uint64_t> s_last_stamp{0};
    m_wc_slack_stamp = s_last_stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Prepares the object for a host call and may be called again. The analysis object is built on the
// first call and reused later; clock numbering and per-transfer slacks are reset each time. The
// managers are kept as plain pointers, so they must outlive their use here.
void TA::initialize(CMP_FACADE* facade, RTM_KSF* ksf, RTM_SKIP* skip, RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                    const RTM_DRIX_SLOT_MGR* drix_slot_mgr)
{
    RTM_DBG::msg("RACAD_TA::initialize");
    // A reused analysis gets just the pointers that can change between calls. The facade and ksf
    // arguments are read only when the analysis is created.
    if (m_rtm_common_timing_analysis != nullptr) {
        m_rtm_common_timing_analysis->m_skip = skip;
        m_rtm_common_timing_analysis->m_dont_touch_mgr = dont_touch_mgr;
        m_rtm_common_timing_analysis->m_drix_slot_mgr = drix_slot_mgr;
    } else {
        CDB_ATOM_NETLIST* atom_netlist = rtm_get_atom_netlist(facade);
        // No analysis can be configured without the atoms.
        RTM_ASSERT(atom_netlist != nullptr);
        // Built in a local and moved into the member last. If a step in between throws, the member
        // stays null and the next call starts afresh instead of reusing a half-configured
        // analysis.
        auto common = std::make_unique<RTM_COMMON_TIMING_ANALYSIS_ITERATOR>(nullptr);
        common->m_racad_mode = true;
        common->m_skip = skip;
        common->m_dont_touch_mgr = dont_touch_mgr;
        common->m_drix_slot_mgr = drix_slot_mgr;
        common->m_ksf = ksf;
        common->m_atom_netlist = atom_netlist;
        common->m_skip_node_fn = l_skip_node_for_racad;
        common->get_skip_states_for_atoms();
        m_rtm_common_timing_analysis = std::move(common);
    }
    // Without a slot manager the netlist pointer from an earlier call stays in place.
    if (drix_slot_mgr != nullptr) m_rtm_common_timing_analysis->m_rnl_netlist = drix_slot_mgr->rnl_netlist();
    m_rtm_common_timing_analysis->m_clamp_min_requirement = true;
    m_rtm_common_timing_analysis->m_clamp_max_requirement = true;
    // Clock-transfer numbers restart in every host call.
    m_rtm_common_timing_analysis->m_rtm_domain_mgr = RTM_DOMAIN_MGR();
    m_rtm_common_timing_analysis->m_adjusted_wc_slack_vec_per_ct = RTM_SLACK_VEC();
    m_rtm_common_timing_analysis->m_original_wc_slack_vec_per_ct = RTM_SLACK_VEC();
    // The per-edge functions assert on this flag, so a new host call cannot use them before
    // setup_slack_calculator has run again.
    m_setup_slack_calc_is_ready = false;
}

// Unit tests have no host analysis; this manager is what get_domain_mgr falls back to.
void TA::initialize_utest_mode() { m_utest_domain_mgr = std::make_unique<RTM_DOMAIN_MGR>(); }

// Builds the calculator for one kind of analysis, setup or hold, on the netlist fetched afresh
// from the host. It must follow a timing analysis of the same kind to give current slacks.
void TA::setup_slack_calculator(bool setup)
{
    GEN_SCOPED_PROFILE_BIN bin("RACAD_TA::setup_slack_calculator", "RTM");
    RTM_ASSERT(m_rtm_common_timing_analysis != nullptr);
    m_tdb_netlist = sta_get_db_mgr()->get_tdb_netlist();
    RTM_ASSERT(m_tdb_netlist);
    m_rtm_common_timing_analysis->initialize_tdb_netlist(m_tdb_netlist);
    m_rtm_common_timing_analysis->initialize_slack_calculator(setup, !setup);
    // Preparing the hold calculator clears the flag. The setup functions that check it then need
    // another call with true.
    m_setup_slack_calc_is_ready = setup;
}

bool TA::perform_timing_analysis(TDC_ACCESSORIES_CALLBACK_INTERFACE* callback, bool setup)
{
    GEN_SCOPED_PROFILE_BIN bin("RACAD::perform_timing_analysis", "RTM");
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    RTM_ASSERT(tdc);
    // Covers both the engine run and the script after it; the host's pointer comes back on either
    // result and on an exception.
    const L_CALLBACK_SCOPE scope(callback);
    const bool success = sta_kx2_compute_slack_for_tdc(setup, !setup, nullptr, true, false, callback != nullptr, true);
    if (success) {
        RTM_DBG::msg("RACAD::perform_timing_analysis() was successful.");
        // The script runs on success alone, before the result is returned, so whatever it does to
        // the timing data is done before callers read it.
        tdc->run_post_compute_slack_script(RTM_CFG::RTM_RACAD_POST_COMPUTE_SLACK_SCRIPT_NAME);
    } else {
        RTM_DBG::msg("RACAD::perform_timing_analysis() was not successful!!!");
    }
    return success;
}

// Runs the host analysis and derives the worst slack per clock transfer from it. A hold run stops
// after the engine, so its return value reports nothing but the engine's success.
bool TA::perform_racad_timing_analysis(bool build_edge_cache, bool setup)
{
    const bool success = perform_timing_analysis(nullptr, setup);
    // The table is emptied and restamped before the result is looked at, so a failed run does not
    // leave worst slacks from an earlier analysis behind.
    m_edge_id_to_wc_slack_data_hash.clear(false, false);
    l_new_wc_slack_stamp();
    // A failed analysis leaves stale host slacks: nothing is derived from them.
    if (!success || !setup) return success;
    setup_slack_calculator(true);
    // initialize empties the domain manager, so the first run after it finds no clock transfers
    // and takes the serial variant. Later runs find them numbered and take the parallel one.
    if (get_domain_mgr().get_num_ct() == 0)
        m_rtm_common_timing_analysis->compute_wc_slack_per_ct();
    else
        m_rtm_common_timing_analysis->compute_wc_slack_per_ct_prl();
    // clock_domain_data_post_processing drops this per-edge cache at its end.
    if (build_edge_cache) m_rtm_common_timing_analysis->generate_tdb_clock_data_per_edge_cache();
    return true;
}

// ---------------------------------------------------------------------------
// Clock-domain data
// ---------------------------------------------------------------------------

void TA::alloc_and_reset_clock_domain_data()
{
    RTM_ASSERT(m_tdb_netlist);
    // The ids are collected before the table is touched, so that it can be sized once for the
    // final number of nodes.
    std::vector<int> timing_nodes;
    const int num_nodes = m_tdb_netlist->get_node_count();
    for (int id = 0; id < num_nodes; ++id) {
        const TDB_NODE* node = m_tdb_netlist->get_node(id);
        if (l_is_valid_node(node) && rtm_is_timing_node(node)) timing_nodes.push_back(id);
    }
    RTM_DBG::msg("Number of keepers = %lu / %d", static_cast<unsigned long>(timing_nodes.size()), num_nodes);
    m_node_id_to_sct_list_hash.clear(true, false);
    if (m_node_id_to_sct_list_hash.bucket_count() < timing_nodes.size())
        m_node_id_to_sct_list_hash.resize_hash(l_buckets_for(timing_nodes.size()));
    // Indexing creates an empty list for each timing node. Such a node is therefore found in the
    // table even if no transfer reaches it, unlike a node that was never entered.
    for (int id : timing_nodes) m_node_id_to_sct_list_hash[id];
    const size_t num_edges = static_cast<size_t>(m_tdb_netlist->get_edge_count());
    // Edges the later scan skips or finds without a transfer keep INVALID_CLOCK_CT.
    m_edges_single_ct.assign(num_edges, INVALID_CLOCK_CT);
    // Shrinking to 0 first discards the old bits; a resize alone would keep those of edges that
    // existed before.
    m_edges_has_multi_reqs_or_cts.resize(0, false);
    m_edges_has_multi_reqs_or_cts.resize(static_cast<unsigned int>(num_edges), false);
    m_wc_slack_edge_ids.clear();
    // Only a guess at the size; the vector may grow past it.
    m_wc_slack_edge_ids.reserve(3 * timing_nodes.size());
    m_num_additional_nodes = 0;
    m_wc_slack_edge_ids_sorted = false;
}

// Sorts the edges by clock transfer and gathers the SCTs seen at each timing node. It also picks
// the edges that compute_wc_slack_per_edge will work on. It needs the netlist from
// setup_slack_calculator and wipes the results of an earlier run, including nodes added by
// mark_additional_node_for_clock_timing_data.
void TA::clock_domain_data_post_processing()
{
    RTM_ASSERT(m_rtm_common_timing_analysis != nullptr);
    m_rtm_common_timing_analysis->clock_domain_data_post_processing(true);
    alloc_and_reset_clock_domain_data();

    int non_timing = 0;
    int non_single_ct = 0;
    {
        GEN_SCOPED_PROFILE_BIN bin("collect_sct_data_per_edge", "RTM");
        const int num_edges = m_tdb_netlist->get_edge_count();
        for (int id = 0; id < num_edges; ++id) {
            const TDB_EDGE* edge = m_tdb_netlist->get_edge(id);
            if (edge == nullptr || edge->get_id() == -1) continue;
            CT_LIST cts;
            m_rtm_common_timing_analysis->get_ct_id_list(edge, cts);
            // Taken from the host analysis rather than from the list size, because an edge with a
            // single transfer can still have several requirements.
            if (m_rtm_common_timing_analysis->get_tdb_edge_is_multi_req_or_ct(id))
                m_edges_has_multi_reqs_or_cts.set(static_cast<unsigned int>(id), true);
            // Three cases: one transfer is stored directly, none leaves INVALID_CLOCK_CT, and
            // several store NON_SINGLE_CLOCK_CT, which sends get_edge_ct to the worst-slack table
            // for the answer.
            if (cts.size() == 1) {
                m_edges_single_ct[static_cast<size_t>(id)] = static_cast<short>(cts[0]);
            } else if (cts.empty()) {
                ++non_timing;
            } else {
                ++non_single_ct;
                m_edges_single_ct[static_cast<size_t>(id)] = NON_SINGLE_CLOCK_CT;
                RTM_ASSERT(m_edges_has_multi_reqs_or_cts[edge->get_debug_id()]);
            }
            const TDB_NODE* src = edge->get_src_node(m_tdb_netlist);
            const TDB_NODE* dst = edge->get_dst_node(m_tdb_netlist);
            const int s = l_is_valid_node(src) && rtm_is_timing_node(src) ? src->get_id() : -1;
            const int d = l_is_valid_node(dst) && rtm_is_timing_node(dst) ? dst->get_id() : -1;
            // An edge needs a worst slack if it touches a timing node or has several requirements
            // or transfers. The others get no table entry, and get_edge_wc_slack answers MAX_SLACK
            // for them unless a node is added later.
            if (s != -1 || d != -1 || m_edges_has_multi_reqs_or_cts[static_cast<unsigned int>(id)])
                m_wc_slack_edge_ids.push_back(id);
            if (cts.empty()) {
                if (s != -1) m_node_id_to_sct_list_hash[s];
                if (d != -1) m_node_id_to_sct_list_hash[d];
                continue;
            }
            // Node lists hold SCTs, not transfers. If transfers 2 and 5 both belong to SCT 1, each
            // end node of the edge receives a single 1.
            for (unsigned int ct : cts) {
                const short sct = l_sct_of_ct(ct);
                if (s != -1) add_ct_to_list(m_node_id_to_sct_list_hash[s], sct);
                if (d != -1) add_ct_to_list(m_node_id_to_sct_list_hash[d], sct);
            }
        }
    }
    {
        GEN_SCOPED_PROFILE_BIN bin("sort_sct_list_per_selective_node", "RTM");
        // Sorted once at the end, as the loop above appends in the order the edges are met.
        for (auto& entry : m_node_id_to_sct_list_hash) std::sort(entry.second.begin(), entry.second.end());
    }
    m_rtm_common_timing_analysis->clear_tdb_clock_data_per_edge_cache();
    RTM_DBG::msg("Preliminary number nodes with sct_list = %u", m_node_id_to_sct_list_hash.size());
    RTM_DBG::msg("Edges stats: total=%d, non_timing=%d, non_single_ct=%d", m_tdb_netlist->get_edge_count(), non_timing,
                 non_single_ct);
}

// Gives one more node an SCT list and adds its edges to the worst-slack work. Call it after
// clock_domain_data_post_processing, which would erase the additions, and before
// compute_wc_slack_per_edge, which reads them.
void TA::mark_additional_node_for_clock_timing_data(const TDB_NODE* node)
{
    RTM_ASSERT(node != nullptr);
    RTM_ASSERT(m_rtm_common_timing_analysis != nullptr);
    // The ids appended below can repeat ones already listed, so the next computation has to sort
    // and remove duplicates again.
    m_wc_slack_edge_ids_sorted = false;
    ++m_num_additional_nodes;
    CT_LIST cts;
    const auto take = [&](const TDB_EDGE* edge) {
        m_rtm_common_timing_analysis->get_ct_id_list(edge, cts);
        m_wc_slack_edge_ids.push_back(edge->get_id());
    };
    for (TDB_EDGE_ITER it = node->begin_fanout(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        if (edge != nullptr && edge->get_id() != -1) take(edge);
    }
    // A register's clock and asynchronous inputs carry no data transfer.
    const bool reg_or_latch = (node->get_flags() & (TDB_NODE_FLAG_REG | TDB_NODE_FLAG_LATCH)) != 0;
    const TDB_EDGE_ITER first =
        node->fanin_edges().begin(reg_or_latch ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY);
    for (TDB_EDGE_ITER it = first; it != TDB_NODE::end_edges(); ++it) {
        const TDB_EDGE* edge = *it;
        if (edge != nullptr && edge->get_id() != -1) take(edge);
    }
    // The list may already hold SCTs from the edge scan; new ones are merged in without repeats
    // and the order is restored by the sort.
    SCT_LIST& list = m_node_id_to_sct_list_hash[node->get_id()];
    for (unsigned int ct : cts) add_ct_to_list(list, l_sct_of_ct(ct));
    std::sort(list.begin(), list.end());
}

void TA::add_ct_to_list(SCT_LIST& list, short value)
{
    // A linear search, since the list is still unsorted while it is being filled.
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// ---------------------------------------------------------------------------
// Worst slacks
// ---------------------------------------------------------------------------

void TA::release_slack_data(bool mark_not_ready)
{
    // Frees the calculator and the worst slacks. When the flag argument is false the ready mark
    // stays as it was, although the calculator's data has been cleaned up.
    if (m_rtm_common_timing_analysis != nullptr) m_rtm_common_timing_analysis->clean_up_slack_calculator();
    if (mark_not_ready) m_setup_slack_calc_is_ready = false;
    m_edge_id_to_wc_slack_data_hash.clear(false, false);
    // Clearing keeps the bucket array, so it is brought down to a small size separately to give
    // the memory back.
    m_edge_id_to_wc_slack_data_hash.resize_hash(ktl_hash_lite_get_next_prime(60));
    l_new_wc_slack_stamp();
}

void TA::compute_wc_slack_per_edge()
{
    GEN_SCOPED_PROFILE_BIN bin("RACAD_TA::compute_wc_slack_per_edge", "RTM");
    // Both conditions hold after a successful setup run of perform_racad_timing_analysis, which
    // readies the calculator and empties the table. A second call without clearing the table in
    // between asserts if entries were made.
    RTM_ASSERT(m_setup_slack_calc_is_ready);
    RTM_ASSERT(m_edge_id_to_wc_slack_data_hash.empty());
    // Stamped first: the table changes from here on, even on a way out.
    l_new_wc_slack_stamp();
    // An edge can be listed more than once, through both of its end nodes or through added nodes.
    // Duplicates must go: in the parallel path two positions would otherwise share one entry. The
    // flag saves the work when no node was added since.
    if (!m_wc_slack_edge_ids_sorted) {
        std::sort(m_wc_slack_edge_ids.begin(), m_wc_slack_edge_ids.end());
        m_wc_slack_edge_ids.erase(std::unique(m_wc_slack_edge_ids.begin(), m_wc_slack_edge_ids.end()),
                                  m_wc_slack_edge_ids.end());
        m_wc_slack_edge_ids.shrink_to_fit();
        m_wc_slack_edge_ids_sorted = true;
    }
    const size_t n = m_wc_slack_edge_ids.size();
    if (m_edge_id_to_wc_slack_data_hash.bucket_count() < n)
        m_edge_id_to_wc_slack_data_hash.resize_hash(l_buckets_for(n));
    RTM_DBG::msg("Number of additional nodes for timing data: %d", static_cast<int>(m_num_additional_nodes));
    RTM_DBG::msg("Final Number nodes with sct_list = %u", m_node_id_to_sct_list_hash.size());
    RTM_DBG::msg("Compute wc_slack for %ld edges (Total edges = %d)", static_cast<long>(n),
                 m_tdb_netlist->get_edge_count());
    if (n == 0) return;

    const STA_SLACK_CALCULATOR* calc = m_rtm_common_timing_analysis->get_setup_slack_calc();
    RTM_ASSERT(calc != nullptr);
    // Given to each entry before its edge is scanned, so an edge that is not in use or has no
    // valid slack still ends up in the table, with the same values the queries return for a
    // missing one.
    const WC_SLACK_DATA none(INVALID_CLOCK_CT, RTM_SLACK::MAX_SLACK);
    std::atomic<int> num_valid(0);
    // The worst slack of entry i into data; counted when constrained.
    const auto take = [&](size_t i, WC_SLACK_DATA& data, int& valid) {
        data = none;
        const TDB_EDGE* edge = m_tdb_netlist->get_edge(m_wc_slack_edge_ids[i]);
        if (edge == nullptr || edge->get_id() == -1) return;
        EDGE_WC_SLACK_CT_CALLBACK cb(*this, data.first, data.second);
        calc->iterate_over_edge_slacks(cb, edge);
        if (data.second.m_slack != l_unconstrained_slack) ++valid;
    };
    // Runs a body over all positions in parallel. Each range counts in a local variable and adds
    // it once, so the shared counter is touched per range and not per edge.
    const auto each = [&](const auto& body) {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n, l_grain), [&](const tbb::blocked_range<size_t>& range) {
            int valid = 0;
            for (size_t i = range.begin(); i != range.end(); ++i) body(i, valid);
            num_valid.fetch_add(valid, std::memory_order_relaxed);
        });
    };
    // With a grain of 4096, up to 8191 edges take the simple path; from 8192 on, with two threads
    // or more, inserting serially before the scan would hold the workers up.
    if (n < 2 * l_grain || PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX) < 2) {
        // Every entry exists before the loop, which then never inserts or
        // rehashes.
        for (int id : m_wc_slack_edge_ids) m_edge_id_to_wc_slack_data_hash[id] = none;
        // Workers look up entries and write to different ones, which holds because the ids are
        // unique by now.
        each([&](size_t i, int& valid) {
            const auto it = m_edge_id_to_wc_slack_data_hash.find(m_wc_slack_edge_ids[i]);
            RTM_ASSERT(it != m_edge_id_to_wc_slack_data_hash.end());
            take(i, it->second, valid);
        });
    } else {
        // One task inserts the entries in id order while the others take
        // the slacks into rooms; the entries, which never move, then get
        // them. Both arrays are left unset: each element is written before
        // it is read.
        const std::unique_ptr<WC_SLACK_DATA*[]> entries(new WC_SLACK_DATA*[n]);
        const std::unique_ptr<L_SLACK_ROOM[]> found(new L_SLACK_ROOM[n]);
        // Returns when both tasks are done, so the copy below sees every entry pointer and every
        // filled room. Only the first task touches the table; the second writes to the rooms
        // alone.
        tbb::parallel_invoke(
            [&] {
                for (size_t i = 0; i < n; ++i) {
                    WC_SLACK_DATA& data = m_edge_id_to_wc_slack_data_hash[m_wc_slack_edge_ids[i]];
                    data = none;
                    entries[i] = &data;
                }
            },
            [&] { each([&](size_t i, int& valid) { take(i, *::new (found[i].bytes) WC_SLACK_DATA, valid); }); });
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n, l_grain), [&](const tbb::blocked_range<size_t>& range) {
            for (size_t i = range.begin(); i != range.end(); ++i)
                *entries[i] = *std::launder(reinterpret_cast<const WC_SLACK_DATA*>(found[i].bytes));
        });
    }
    RTM_DBG::msg("Collected valid wc_slack for %d out of %ld edges", num_valid.load(), static_cast<long>(n));
}

// Writes the worst slack of each edge into the host netlist itself, not into this object's table.
// For setup the calculator must already be prepared; for hold it is built here, which also ends
// the readiness of the setup one.
void TA::update_tdb_edges_wc_slack(bool setup)
{
    GEN_SCOPED_PROFILE_BIN bin("RACAD_TA::update_tdb_edges_wc_slack", "RTM");
    if (!setup) setup_slack_calculator(false);
    else RTM_ASSERT(m_setup_slack_calc_is_ready);
    const STA_SLACK_CALCULATOR* calc = setup ? m_rtm_common_timing_analysis->get_setup_slack_calc()
                                             : m_rtm_common_timing_analysis->get_hold_slack_calc();
    RTM_ASSERT(calc != nullptr);
    const int num_edges = m_tdb_netlist->get_edge_count();
    std::atomic<int> num_valid(0);
    // Each iteration writes only the edge it owns.
    tbb::parallel_for(tbb::blocked_range<int>(0, num_edges, static_cast<int>(l_grain)),
                      [&](const tbb::blocked_range<int>& range) {
                          int valid = 0;
                          for (int id = range.begin(); id != range.end(); ++id) {
                              TDB_EDGE* edge = m_tdb_netlist->get_edge(id);
                              if (edge == nullptr || edge->get_id() == -1) continue;
                              UPDATE_TDB_EDGE_WC_SLACK_CALLBACK cb(edge);
                              calc->iterate_over_edge_slacks(cb, edge);
                              // Judged by the value now stored on the edge, so one that was
                              // constrained before the scan counts as well.
                              if (edge->get_wc_slack() != l_unconstrained_slack) ++valid;
                          }
                          num_valid.fetch_add(valid, std::memory_order_relaxed);
                      });
    RTM_DBG::msg("Updated %s valid wc_slack for %d out of %d edges", setup ? "SETUP" : "HOLD", num_valid.load(),
                 num_edges);
}

// Answers from the table if the edge has an entry there and scans its slack records otherwise. The
// fresh result is not stored, so asking again for such an edge repeats the scan.
void TA::compute_edge_wc_slack(const TDB_EDGE* edge, WC_SLACK_DATA& out) const
{
    GEN_SCOPED_PROFILE_BIN bin("RACAD_TA::compute_edge_wc_slack - non cached version", "RTM");
    RTM_ASSERT(m_setup_slack_calc_is_ready);
    const auto it = m_edge_id_to_wc_slack_data_hash.find(edge->get_id());
    if (it != m_edge_id_to_wc_slack_data_hash.end()) {
        out = it->second;
        return;
    }
    collect_edge_wc_slack_data(edge, out);
}

void TA::collect_edge_wc_slack_data(const TDB_EDGE* edge, WC_SLACK_DATA& out) const
{
    // The output is reset first because the callback compares against it and leaves it alone when
    // no valid record comes; the reset values then mean no constraint.
    out = WC_SLACK_DATA(INVALID_CLOCK_CT, RTM_SLACK::MAX_SLACK);
    EDGE_WC_SLACK_CT_CALLBACK cb(*this, out.first, out.second);
    m_rtm_common_timing_analysis->get_setup_slack_calc()->iterate_over_edge_slacks(cb, edge);
}

// Fills the list with the edge's transfers, sorted and without repeats, and tells whether more
// than one requirement or transfer applies. One transfer seen with windows 1000 and 500 returns
// true although the list has a single entry.
bool TA::collect_edge_ct_info(const TDB_EDGE* edge, CT_LIST& ct_list) const
{
    COLLECT_CTS_INFO_CALLBACK cb(*this, ct_list);
    m_rtm_common_timing_analysis->get_setup_slack_calc()->iterate_over_edge_slacks(cb, edge);
    std::sort(ct_list.begin(), ct_list.end());
    CT_LIST unique;
    // In sorted order equal numbers are neighbours, so comparing with the last one kept removes
    // all repeats.
    for (unsigned int ct : ct_list)
        if (unique.empty() || unique[unique.size() - 1] != ct) unique.push_back(ct);
    ct_list = unique;
    return cb.has_multi_reqs() || ct_list.size() > 1;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

RTM_DOMAIN_MGR& TA::get_domain_mgr() const
{
    // The host analysis takes precedence over the unit-test manager. A const method still hands
    // out a modifiable manager, which the snapshot loader uses to fill it.
    if (m_rtm_common_timing_analysis != nullptr) return m_rtm_common_timing_analysis->get_domain_mgr();
    RTM_ASSERT(m_utest_domain_mgr != nullptr);
    return *m_utest_domain_mgr;
}

short TA::get_node_single_sct(int node_id) const
{
    const unsigned int u = get_domain_mgr().get_num_superct();
    RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
    const auto it = m_node_id_to_sct_list_hash.find(node_id);
    if (it != m_node_id_to_sct_list_hash.end() && it->second.size() == 1) return it->second[0];
    // The number of SCTs, one past the last valid index, stands for no single SCT. With 4 SCTs, a
    // node with 1 and 3, a node with an empty list and an unknown node all return 4. Callers must
    // compare before using the result as an index.
    return static_cast<short>(u);
}

const TA::SCT_LIST* TA::get_node_sct_list(int node_id) const
{
    const auto it = m_node_id_to_sct_list_hash.find(node_id);
    // Null means the node was never entered; an empty list means it is known but no transfer was
    // found. The pointer refers into the table and must not be kept across a reset of the
    // clock-domain data.
    return it == m_node_id_to_sct_list_hash.end() ? nullptr : &it->second;
}

const RTM_SLACK& TA::get_edge_wc_slack(int edge_id) const
{
    const auto it = m_edge_id_to_wc_slack_data_hash.find(edge_id);
    // MAX_SLACK covers both an edge without a table entry and one scanned without a valid slack.
    // The reference may point into the table, so it ends when the table is cleared.
    return it == m_edge_id_to_wc_slack_data_hash.end() ? RTM_SLACK::MAX_SLACK : it->second.second;
}

short TA::get_edge_wc_ct(int edge_id) const
{
    const auto it = m_edge_id_to_wc_slack_data_hash.find(edge_id);
    return it == m_edge_id_to_wc_slack_data_hash.end() ? INVALID_CLOCK_CT : it->second.first;
}

short TA::get_edge_ct(int edge_id) const
{
    // at() throws on an edge id beyond the array. INVALID_CLOCK_CT is returned like a normal
    // value, so callers have to be ready for it.
    const short ct = m_edges_single_ct.at(static_cast<size_t>(edge_id));
    if (ct != NON_SINGLE_CLOCK_CT) return ct;
    // For an edge with several transfers the answer is the transfer of its worst slack. It is
    // available only between compute_wc_slack_per_edge and the next clearing of the table; outside
    // that span the call ends in the internal error below.
    const auto it = m_edge_id_to_wc_slack_data_hash.find(edge_id);
    if (it != m_edge_id_to_wc_slack_data_hash.end()) return it->second.first;
    char text[160];
    std::snprintf(text, sizeof text,
                  "TDB_EDGE %d should always found ct from m_edges_single_ct or m_edge_id_to_wc_slack_data_hash",
                  edge_id);
    l_internal_error(text);
}

bool TA::does_edge_has_multi_reqs_or_cts(int edge_id) const
{
    // The sign is tested before the unsigned cast, which would turn a negative id into a huge
    // index.
    if (!(edge_id >= 0 && edge_id < static_cast<int>(m_edges_has_multi_reqs_or_cts.size())))
        l_internal_error("edge_id >= 0 && edge_id < static_cast<TDB_EDGE_ID>(m_edges_has_multi_reqs_or_cts.size())");
    return m_edges_has_multi_reqs_or_cts[static_cast<unsigned int>(edge_id)];
}

bool TA::is_json_tdb_node_keeper(int node_id) const
{
    // Valid only after snapshot data has been loaded; a run on the host netlist does not fill this
    // in here.
    RTM_ASSERT(m_json_tdb_info != nullptr);
    return m_json_tdb_info->m_keeper_node_ids.exists(node_id);
}
