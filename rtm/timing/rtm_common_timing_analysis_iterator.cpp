// The slack-calculator mode of the clock-transfer view.
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_set>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/partitioner.h>

#include "host/cdb/cdb_atom.h"
#include "host/gen/gen_profile_bins.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"

// Derives transfers, requirements and worst slacks by running callbacks over the records of host
// slack calculators. initialize_slack_calculator must come first; the worst-slack pass then
// numbers the clock transfers, and the edge caches and queries look those numbers up. Host-edge
// queries read the host cache when it exists and otherwise ask the calculators. Retiming edges
// without a host edge take their data from the host inputs of the mapped nodes downstream: the
// cache builders push it backward, the uncached queries walk forward to find it. Post-processing
// freezes sites before it groups transfers.
RTM_FILE_INIT();

using CFG = RTM_CFG;
using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;
using EDGE_REQS = RTM_COMMON_TIMING_ANALYSIS::EDGE_REQS;

namespace {

constexpr unsigned int l_rtm_edge_cut_flag = 0x1u;
constexpr unsigned int l_rtm_edge_added_tpd_flag = 0x2u;
constexpr unsigned int l_rtm_edge_scc_flag = 0x20000000u;
// Grain size of the parallel loops, in nodes or edges: a range of this length or less is not split
// further.
constexpr int l_grain = 4096;

[[noreturn]] void l_internal_error(const std::string& text)
{
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

// Lowers entry t to candidate when the candidate is strictly smaller.
void l_lower(RTM_SLACK_VEC& v, size_t t, const RTM_SLACK& candidate)
{
    // The strict comparison keeps the earlier entry on a tie. The parallel pass relies on this to
    // match the serial one.
    if (candidate < v[t]) v[t] = candidate;
}

// The first minimum of a sequence: combines a left part with the part to
// its right; ties keep the left entry. Sizes may differ (a find-only pass
// grows a vector past the exemplar when the numbering knows more transfers).
void l_combine_left_right(RTM_SLACK_VEC& left, const RTM_SLACK_VEC& right)
{
    // The left vector is grown first so that each index of the right one exists. A longer left
    // vector keeps its extra entries as they are.
    left.grow(right.size());
    for (size_t i = 0; i < right.size(); ++i) l_lower(left, i, right[i]);
}

// Cut and SCC edges carry no clock data here: the cache builders do not start from them and the
// edge queries return without adding anything.
bool l_is_excluded_rtm_edge(const RTM_EDGE* edge)
{
    return (edge->get_flags() & (l_rtm_edge_cut_flag | l_rtm_edge_scc_flag)) != 0;
}

// The synchronous fanin edges of a retiming node (the type-1 run of a
// register or latch, else every fanin), pushed onto the stack.
void l_push_synch_fanins(const RTM_NETLIST* rtm_netlist, const RTM_NODE* node, std::vector<const RTM_EDGE*>& stack)
{
    for (auto r = node->synch_edges(rtm_netlist); r.first != r.second; ++r.first) {
        // The fanin range may hold null entries, so they are filtered here and the walks can
        // dereference whatever they pop.
        const RTM_EDGE* e = *r.first;
        if (e != nullptr) stack.push_back(e);
    }
}

// Number of a host node's synchronous fanins, as the warnings print it.
unsigned long l_num_synchs(const TDB_NODE* node)
{
    const TDB_EDGE_FANIN_TYPE type = node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
    return static_cast<unsigned long>(node->fanin_edges().size(type));
}

// Field by field: both or neither without a value.
bool l_edge_reqs_agree(const EDGE_REQS& a, const EDGE_REQS& b)
{
    // Only the presence of values is compared, not the values. One record with the single
    // requirement 5 agrees with another with the single requirement 9, but not with one that has
    // two requirements.
    const auto none = [](int v) { return v == EDGE_REQS::NO_REQ; };
    return none(a.m_req1) == none(b.m_req1) && none(a.m_req2) == none(b.m_req2) && (a.m_count == 0) == (b.m_count == 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Free helpers
// ---------------------------------------------------------------------------

std::string ct_id_list_to_string(const CT_LIST& ct_list)
{
    std::string text;
    for (size_t i = 0; i < ct_list.size(); ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(static_cast<int>(ct_list[i]));
    }
    return text;
}

const TDB_EDGE* rtm_get_single_input_edge(const TDB_NETLIST* tdb_netlist, const TDB_NODE* node, bool flag,
                                          bool& multiple)
{
    (void)tdb_netlist;
    // Set before the null test, so the caller finds a defined value on each return path.
    multiple = false;
    if (node == nullptr) return nullptr;
    // The flag selects which kind of edge is passed over, and only that kind: added-TPD edges when
    // true, SCC edges when false. The callers in this code pass false.
    const unsigned int skip_flag = flag ? TDB_EDGE_FLAG_ADDED_TPD : TDB_EDGE_FLAG_SCC;
    const TDB_EDGE* first = nullptr;
    for (TDB_EDGE_ITER it = node->begin_synch_edges(); it.m_edge_id != -1; ++it) {
        const TDB_EDGE* e = *it;
        if (e == nullptr || (e->get_flags() & skip_flag) != 0) continue;
        if (first == nullptr) {
            first = e;
        } else {
            // The scan stops at the second usable edge. The caller still gets the first one and
            // decides how serious the ambiguity is.
            multiple = true;
            break;
        }
    }
    return first;
}

// ---------------------------------------------------------------------------
// Record terms and callbacks
// ---------------------------------------------------------------------------

using ITERATOR = RTM_COMMON_TIMING_ANALYSIS_ITERATOR;

// Lookup only: the pair of clocks must already have a number. The serial worst-slack pass creates
// missing numbers, so outside prediction mode it has to run before the caches or the queries.
unsigned int ITERATOR::ct_of_record(const RTM_DOMAIN_MGR& domain_mgr, const STA_SLACK_CALCULATOR_HELPER& helper)
{
    unsigned int ct = 0;
    bool found = false;
    domain_mgr.find_ct_index(helper.get_src_clock_id(), helper.get_dst_clock_id(), ct, found);
    RTM_ASSERT(found);
    return ct;
}

// The requirement is the distance from launch to latch: a launch at 1000 and a latch at 5000 give
// 4000. Prediction mode has its own setting for including uncertainty.
int ITERATOR::requirement_of_record(bool racad_mode, const STA_SLACK_CALCULATOR_HELPER& helper)
{
    const bool uncertainty = racad_mode ? CFG::RTM_RACAD_INCLUDE_UNCERTAINTY_IN_REQUIREMENT.m_value
                                        : CFG::RTM_INCLUDE_UNCERTAINTY_IN_REQUIREMENT.m_value;
    int arrival_rise_launch = 0, arrival_rise_latch = 0, arrival_fall_launch = 0, arrival_fall_latch = 0;
    helper.get_launch_and_latch_times(arrival_rise_launch, arrival_rise_latch, 0, uncertainty, true);
    helper.get_launch_and_latch_times(arrival_fall_launch, arrival_fall_latch, 1, uncertainty, true);
    const int window = arrival_rise_latch - arrival_rise_launch;
    // Both queries have to yield the same window, because one number stands for the whole record.
    RTM_ASSERT(window == (arrival_fall_latch - arrival_fall_launch));
    return window;
}

// A cheap filter for the common run of records with one transfer. It looks at the first entry
// only, so 3, 5, 3, 5 gives 3, 5, 5; users that need a clean list uniquify it afterwards.
void ITERATOR::add_ct_to_list(CT_LIST& ct_list, unsigned int ct)
{
    if (!ct_list.empty() && ct_list[0] == ct) return;
    ct_list.push_back(ct);
}

// Gathers an edge's transfers, requirements and worst slack in one sweep of its setup records. The
// list and requirement record belong to the cache entry, so results land there directly.
void ITERATOR::EDGE_CLOCK_DATA_CALLBACK::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    add_ct_to_list(m_ct_list, ct_of_record(m_domain_mgr, helper));
    m_edge_reqs.add_req(requirement_of_record(m_racad_mode, helper));
    // The host edge is optional. When given, its stored slack is only ever lowered, so the order
    // of the records does not matter.
    if (m_edge != nullptr) {
        const int slack = helper.compute_slack(2);
        if (slack < m_edge->get_wc_slack()) m_edge->set_wc_slack(slack);
    }
}

// Files a record under its clock transfer. Numbering comes before slack: even a record whose slack
// is not wanted makes its transfer known and gives it a vector entry.
void ITERATOR::WC_SLACK_PER_CT_CALLBACK::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    const int src = helper.get_src_clock_id();
    const int dst = helper.get_dst_clock_id();
    unsigned int t = 0;
    bool found = false;
    // The find-only form never changes the domain manager, which the parallel pass shares between
    // threads. The other form adds a missing transfer and must run on one thread.
    if (m_find_only)
        m_owner.m_rtm_domain_mgr.find_ct_index(src, dst, t, found);
    else
        t = m_owner.m_rtm_domain_mgr.find_or_create_ct_index(src, dst, found);
    if (!found) {
        m_new_ct_found = true;
        // Without a number there is no entry to lower. The flag raised above makes the parallel
        // pass throw its result away and start over serially.
        if (m_find_only) return;
    }
    if (m_original_wc_slack_vec_per_ct == nullptr) return;
    RTM_ASSERT(m_adjusted_wc_slack_vec_per_ct);
    RTM_SLACK_VEC& adjusted_vec = *m_adjusted_wc_slack_vec_per_ct;
    RTM_SLACK_VEC& original_vec = *m_original_wc_slack_vec_per_ct;
    // Both vectors grow together to hold index t, which preserves the equal length that the passes
    // assert.
    if (t >= adjusted_vec.size()) {
        adjusted_vec.grow(static_cast<size_t>(t) + 1);
        original_vec.grow(static_cast<size_t>(t) + 1);
    }
    // A skipped atom stops here, after the vectors have been sized but before its slack can count.
    if (!m_record_slack) return;
    const int slack = helper.compute_slack(2);
    const int requirement = requirement_of_record(m_owner.is_racad_mode(), helper);
    const int adjusted = m_owner.calculate_adjusted_sub_domain_requirement(requirement);
    // The same slack is stored with the clamped and with the unclamped requirement. The entries
    // are compared as whole RTM_SLACK values, so the two vectors may end up keeping different
    // records for one transfer.
    l_lower(adjusted_vec, t, RTM_SLACK(slack, adjusted));
    l_lower(original_vec, t, RTM_SLACK(slack, requirement));
}

void ITERATOR::MULTIREQ_EDGE_CALLBACK::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    m_edge_reqs.add_req(requirement_of_record(m_racad_mode, helper));
}

void ITERATOR::CTS_OF_NODE_OR_EDGE_CALLBACK::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    add_ct_to_list(m_ct_list, ct_of_record(m_domain_mgr, helper));
}

// ---------------------------------------------------------------------------
// Creation and slack calculators
// ---------------------------------------------------------------------------

ITERATOR::RTM_COMMON_TIMING_ANALYSIS_ITERATOR(const RTM_CORNER_MGR* corner_mgr) : m_corner_mgr(corner_mgr) {}

ITERATOR::~RTM_COMMON_TIMING_ANALYSIS_ITERATOR()
{
    m_rtm_cached_edge_clock_data.reset();
    m_tdb_cached_edge_clock_data.reset();
    m_hold_slack_calc.reset();
    m_setup_slack_calc.reset();
}

// The slot manager's netlist takes precedence over the view's. The result may be null, which
// callers that need a retiming netlist assert against.
const RTM_NETLIST* ITERATOR::l_rtm_netlist() const
{
    if (m_drix_slot_mgr != nullptr) return m_drix_slot_mgr->rtm_netlist();
    return m_rnl_netlist != nullptr ? m_rnl_netlist->get_rtm_netlist() : nullptr;
}

// Prediction mode never unites setup and hold, whatever the setting says.
bool ITERATOR::l_union_setup_hold() const { return !is_racad_mode() && CFG::RTM_UNION_SETUP_HOLD.m_value; }

std::unique_ptr<STA_SLACK_CALCULATOR> ITERATOR::l_make_slack_calculator(unsigned int type, bool* available) const
{
    const STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    // Without a timing engine a calculator is still built, on a null engine, so callers always
    // receive an object.
    std::unique_ptr<STA_SLACK_CALCULATOR> calc =
        engine != nullptr ? engine->create_slack_calculator() : std::make_unique<STA_SLACK_CALCULATOR>(nullptr);
    if (m_corner_mgr != nullptr) {
        calc->set_analysis_types(type, m_corner_mgr->model_list_for_sta(type), true);
    } else {
        // Without a corner manager the analysis covers just the host's current corner.
        const std::vector<const TDB_CORNER*> corners = {sta_get_current_tdb_corner()};
        calc->set_analysis_types(type, corners, true);
    }
    // An error text ends in the internal error, which does not return. Having no available
    // analysis is milder: it is only reported through the flag.
    if (!calc->get_error_text().empty()) l_internal_error(calc->get_error_text());
    if (available != nullptr) *available = !calc->get_available_analyses().empty();
    return calc;
}

// Rebuilds both calculators to match the request. One that is not asked for is left null, and the
// edge queries read a null hold calculator as setup only. A false result means some requested type
// had no analyses; the calculators are kept even then.
bool ITERATOR::initialize_slack_calculator(bool setup, bool hold)
{
    bool result = true;
    bool available = true;
    m_setup_slack_calc.reset();
    if (setup) {
        m_setup_slack_calc = l_make_slack_calculator(STA_ANALYSIS_SETUP, &available);
        if (!available) result = false;
    }
    m_hold_slack_calc.reset();
    if (hold) {
        m_hold_slack_calc = l_make_slack_calculator(STA_ANALYSIS_HOLD, &available);
        if (!available) result = false;
    }
    return result;
}

void ITERATOR::clean_up_slack_calculator()
{
    m_hold_slack_calc.reset();
    m_setup_slack_calc.reset();
}

// Builds a calculator for this one call, so it works without initialize_slack_calculator. A loop
// over many edges pays for the creation each time.
int ITERATOR::get_wc_slack(const TDB_EDGE* edge, bool setup) const
{
    const std::unique_ptr<STA_SLACK_CALCULATOR> calc =
        l_make_slack_calculator(setup ? STA_ANALYSIS_SETUP : STA_ANALYSIS_HOLD, nullptr);
    return calc->get_slack_for_edge(edge, true);
}

// This mode reads its clock data from the edge caches; nothing to collect.
void ITERATOR::set_obtain_ct_data() {}

// ---------------------------------------------------------------------------
// Worst slack per clock transfer
// ---------------------------------------------------------------------------

void ITERATOR::l_wc_slack_of_node(const TDB_NODE* node, WC_SLACK_PER_CT_CALLBACK& setup_cb,
                                  WC_SLACK_PER_CT_CALLBACK& hold_cb) const
{
    if (is_ini_for_atom_skip_on()) {
        // Set again for each node, so a skipped node does not silence the ones after it. A node
        // without an atom is recorded.
        bool record = true;
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(m_tdb_netlist, node);
        // A slack is left out only when the node was a register before retiming and its atom has
        // the skip bit. The bits must therefore be up to date before this pass.
        if (atom != nullptr && is_node_original_ff(node) && is_atom_skipped(atom->get_id())) record = false;
        setup_cb.set_record_slack(record);
    }
    m_setup_slack_calc->iterate_over_node_slacks(setup_cb, node, false, true);
    // Hold records are visited only when setup and hold are united, even if a hold calculator
    // exists. The skip decision above is applied to the setup callback alone.
    if (l_union_setup_hold()) m_hold_slack_calc->iterate_over_node_slacks(hold_cb, node, false, true);
}

// The serial pass, which may number new transfers as it meets them. The vectors keep their old
// length but restart at the maximum slack, so earlier results do not leak into the new minimum.
void ITERATOR::compute_wc_slack_per_ct()
{
    GEN_SCOPED_PROFILE_BIN bin("compute_wc_slack_per_ct", "RTM");
    RTM_ASSERT(m_original_wc_slack_vec_per_ct.size() == m_adjusted_wc_slack_vec_per_ct.size());
    RTM_ASSERT(m_tdb_netlist);
    RTM_ASSERT(m_setup_slack_calc);
    // The old length is kept because transfers numbered earlier need an entry even if no record
    // reaches them in this pass.
    const size_t n = m_adjusted_wc_slack_vec_per_ct.size();
    m_adjusted_wc_slack_vec_per_ct = RTM_SLACK_VEC(n, RTM_SLACK::MAX_SLACK, true);
    m_original_wc_slack_vec_per_ct = RTM_SLACK_VEC(n, RTM_SLACK::MAX_SLACK, true);

    WC_SLACK_PER_CT_CALLBACK setup_cb(*this, &m_adjusted_wc_slack_vec_per_ct, &m_original_wc_slack_vec_per_ct, true,
                                      false);
    WC_SLACK_PER_CT_CALLBACK hold_cb(*this, &m_adjusted_wc_slack_vec_per_ct, &m_original_wc_slack_vec_per_ct, false,
                                     false);
    if (l_union_setup_hold()) RTM_ASSERT(m_hold_slack_calc && m_setup_slack_calc);

    // Nodes are visited in ascending id. On equal slacks the lowest node id therefore wins, which
    // is the rule the parallel pass reproduces.
    const int num_nodes = m_tdb_netlist->get_node_count();
    for (int id = 0; id < num_nodes; ++id) {
        const TDB_NODE* node = m_tdb_netlist->get_node(id);
        if (node == nullptr || !rtm_is_timing_node(node)) continue;
        l_wc_slack_of_node(node, setup_cb, hold_cb);
    }

    // Read after the loop, because the callbacks may have added transfers. The vectors may be
    // longer than the count but never shorter.
    const unsigned int c = m_rtm_domain_mgr.get_num_ct();
    RTM_ASSERT(m_original_wc_slack_vec_per_ct.size() >= m_rtm_domain_mgr.get_num_ct());
    if (m_original_wc_slack_vec_per_ct.size() > c) {
        RTM_DBG::msg("Reducing wc_slack_vec size %lu to %u",
                     static_cast<unsigned long>(m_original_wc_slack_vec_per_ct.size()), c);
        // Trimming drops trailing entries that belong to no transfer. Slacks and enabled flags are
        // cut to the same length in both vectors.
        for (RTM_SLACK_VEC* v : {&m_original_wc_slack_vec_per_ct, &m_adjusted_wc_slack_vec_per_ct}) {
            v->m_slacks.resize(c);
            v->m_ct_enabled.resize(c, false);
        }
    }
}

namespace {

// One part of the parallel worst-slack pass: the first minimum over its
// nodes, in node order. Joins combine a part with the part to its right, so
// the result equals the serial pass whatever the split.
struct WC_SLACK_REDUCER
{
    RTM_COMMON_TIMING_ANALYSIS_ITERATOR* m_owner;
    const std::function<void(const TDB_NODE*, ITERATOR::WC_SLACK_PER_CT_CALLBACK&,
                             ITERATOR::WC_SLACK_PER_CT_CALLBACK&)>* m_per_node;
    // Shared by all parts of the pass, so a new transfer seen by one of them lets the others give
    // up early.
    std::atomic<bool>* m_new_ct_found;
    RTM_SLACK_VEC m_adjusted;
    RTM_SLACK_VEC m_original;

    WC_SLACK_REDUCER(RTM_COMMON_TIMING_ANALYSIS_ITERATOR* owner,
                     const std::function<void(const TDB_NODE*, ITERATOR::WC_SLACK_PER_CT_CALLBACK&,
                                              ITERATOR::WC_SLACK_PER_CT_CALLBACK&)>* per_node,
                     std::atomic<bool>* new_ct_found, const RTM_SLACK_VEC& exemplar)
        : m_owner(owner),
          m_per_node(per_node),
          m_new_ct_found(new_ct_found),
          m_adjusted(exemplar),
          m_original(exemplar)
    {}
    // A split part starts from the maximum slack, the neutral value of a minimum, and not from a
    // copy of the other part's results.
    WC_SLACK_REDUCER(WC_SLACK_REDUCER& other, tbb::split)
        : m_owner(other.m_owner),
          m_per_node(other.m_per_node),
          m_new_ct_found(other.m_new_ct_found),
          m_adjusted(RTM_SLACK_VEC(other.m_adjusted.size(), RTM_SLACK::MAX_SLACK, true)),
          m_original(m_adjusted)
    {}

    void operator()(const tbb::blocked_range<int>& range)
    {
        // Once a new transfer has turned up the whole parallel result is discarded, so further
        // ranges are not worth computing.
        if (m_new_ct_found->load()) return;
        // The callbacks are built per range but write to this part's vectors. One part may process
        // several ranges in turn and keeps its minimum across them.
        ITERATOR::WC_SLACK_PER_CT_CALLBACK setup_cb(*m_owner, &m_adjusted, &m_original, true, true);
        ITERATOR::WC_SLACK_PER_CT_CALLBACK hold_cb(*m_owner, &m_adjusted, &m_original, false, true);
        const TDB_NETLIST* netlist = m_owner->m_tdb_netlist;
        for (int id = range.begin(); id != range.end(); ++id) {
            const TDB_NODE* node = netlist->get_node(id);
            if (node == nullptr || !rtm_is_timing_node(node)) continue;
            (*m_per_node)(node, setup_cb, hold_cb);
        }
        if (setup_cb.is_new_ct_found() || hold_cb.is_new_ct_found()) {
            // In prediction mode the transfers have to be complete beforehand, so meeting an
            // unknown one there is an error and not a reason to start over.
            RTM_ASSERT(!m_owner->is_racad_mode());
            m_new_ct_found->store(true);
        }
    }
    // The argument covers the nodes to the right. Keeping the left entry on a tie means the lower
    // node id wins, just as in the serial loop.
    void join(WC_SLACK_REDUCER& right)
    {
        l_combine_left_right(m_adjusted, right.m_adjusted);
        l_combine_left_right(m_original, right.m_original);
    }
};

}  // namespace

// Computes the worst slacks in parallel without numbering anything, and falls back to the serial
// pass when that turns out to be needed.
void ITERATOR::compute_wc_slack_per_ct_prl()
{
    // With no transfers known, the first valid record would abort the parallel attempt, so the
    // serial pass runs at once and does the numbering.
    if (m_rtm_domain_mgr.get_num_ct() == 0) {
        RTM_ASSERT(!is_racad_mode());
        compute_wc_slack_per_ct();
        return;
    }
    bool new_ct = false;
    {
        GEN_SCOPED_PROFILE_BIN bin("compute_wc_slack_per_ct_prl", "RTM");
        RTM_ASSERT(m_original_wc_slack_vec_per_ct.size() == m_adjusted_wc_slack_vec_per_ct.size());
        RTM_ASSERT(m_tdb_netlist);
        RTM_ASSERT(m_setup_slack_calc);
        if (l_union_setup_hold()) RTM_ASSERT(m_hold_slack_calc && m_setup_slack_calc);
        const size_t n = m_adjusted_wc_slack_vec_per_ct.size();
        const RTM_SLACK_VEC exemplar(n, RTM_SLACK::MAX_SLACK, true);
        std::atomic<bool> new_ct_found(false);
        // Wraps the member function so that the reducer, which is not a member of the class, can
        // use it. It is captured by reference to this object, which outlives the loop.
        const std::function<void(const TDB_NODE*, WC_SLACK_PER_CT_CALLBACK&, WC_SLACK_PER_CT_CALLBACK&)> per_node =
            [this](const TDB_NODE* node, WC_SLACK_PER_CT_CALLBACK& setup_cb, WC_SLACK_PER_CT_CALLBACK& hold_cb) {
                l_wc_slack_of_node(node, setup_cb, hold_cb);
            };
        WC_SLACK_REDUCER reducer(this, &per_node, &new_ct_found, exemplar);
        tbb::parallel_reduce(tbb::blocked_range<int>(0, m_tdb_netlist->get_node_count(), l_grain), reducer,
                             tbb::auto_partitioner());
        new_ct = new_ct_found.load();
        // The members are replaced only by a complete result. After an abort they keep their old
        // length, from which the serial pass takes its starting size.
        if (!new_ct) {
            m_adjusted_wc_slack_vec_per_ct = reducer.m_adjusted;
            m_original_wc_slack_vec_per_ct = reducer.m_original;
        }
    }
    // The serial pass recomputes everything and numbers the missing transfers. It runs outside the
    // block above, so its time is not counted in the parallel bin.
    if (new_ct) {
        RTM_DBG::msg("Found new CT_IDs while doing parallel compute_wc_slack_per_ct");
        compute_wc_slack_per_ct();
    }
}

// ---------------------------------------------------------------------------
// Per-edge caches
// ---------------------------------------------------------------------------

void ITERATOR::generate_tdb_clock_data_per_edge_cache()
{
    GEN_SCOPED_PROFILE_BIN bin("generate_tdb_clock_data_per_edge_cache", "RTM");
    RTM_ASSERT(m_tdb_netlist);
    RTM_ASSERT(m_setup_slack_calc);
    if (l_union_setup_hold()) RTM_ASSERT(m_setup_slack_calc && m_hold_slack_calc);

    const int num_edges = m_tdb_netlist->get_edge_count();
    // The cache is sized in full before the loop, so an edge's record never moves while threads
    // write. From here on the host-edge queries would read this cache, which is why the loop asks
    // the calculators directly.
    m_tdb_cached_edge_clock_data =
        std::make_unique<RTM_EDGE_CLOCK_DATA_VEC>(static_cast<size_t>(num_edges < 0 ? 0 : num_edges));
    RTM_EDGE_CLOCK_DATA_VEC& cache = *m_tdb_cached_edge_clock_data;
    std::atomic<int> num_valid(0);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, num_edges, l_grain),
        [&](const tbb::blocked_range<int>& range) {
            for (int id = range.begin(); id != range.end(); ++id) {
                TDB_EDGE* edge = m_tdb_netlist->get_edge(id);
                if (edge == nullptr) continue;
                // An edge id belongs to exactly one range, so each record has a single writer and
                // needs no lock.
                RTM_EDGE_CLOCK_DATA& record = cache[static_cast<size_t>(id)];
                EDGE_CLOCK_DATA_CALLBACK setup_cb(is_racad_mode(), m_rtm_domain_mgr, edge, record.m_ct_list,
                                                  record.m_edge_reqs);
                m_setup_slack_calc->iterate_over_edge_slacks(setup_cb, edge);
                // Hold records contribute transfers only. Requirements and the edge's worst slack
                // come from setup.
                if (m_hold_slack_calc) {
                    CTS_OF_NODE_OR_EDGE_CALLBACK hold_cb(record.m_ct_list, m_rtm_domain_mgr);
                    m_hold_slack_calc->iterate_over_edge_slacks(hold_cb, edge);
                }
                // The callbacks may leave repeats, and the setup and hold sweeps share one list.
                // Cleaning it here matters because get_tdb_edge_is_multi_req_or_ct takes a size
                // above one to mean several transfers.
                rtm_uniquify(record.m_ct_list);
                // The largest int counts as no slack: the callback can only lower the value, so an
                // edge still holding it was not reached.
                if (edge->get_wc_slack() != 0x7FFFFFFF) num_valid.fetch_add(1);
            }
        },
        tbb::auto_partitioner());
    RTM_DBG::msg("generate_clock_data_per_edge_cache - updated valid wc_slack for %d out of %d edges", num_valid.load(),
                 num_edges);
}

void ITERATOR::clear_tdb_clock_data_per_edge_cache() { m_tdb_cached_edge_clock_data.reset(); }

void ITERATOR::generate_rtm_clock_data_per_edge_cache()
{
    GEN_SCOPED_PROFILE_BIN bin("generate_rtm_clock_data_per_edge_cache", "RTM");
    // An existing cache has to be cleared first. It is not rebuilt in place, since both builders
    // merge into records they expect to start empty.
    RTM_ASSERT(m_rtm_cached_edge_clock_data == nullptr);
    const RTM_NETLIST* rtm_netlist = l_rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    m_rtm_cached_edge_clock_data =
        std::make_unique<RTM_EDGE_CLOCK_DATA_VEC>(static_cast<size_t>(rtm_netlist->get_num_edges()));
    build_rtm_ct_id_list_cache();
    build_rtm_edge_reqs_cache();
}

void ITERATOR::clear_rtm_clock_data_per_edge_cache() { m_rtm_cached_edge_clock_data.reset(); }

// Requires the host cache; unlike the edge queries it has no fallback to the calculators.
bool ITERATOR::get_tdb_edge_is_multi_req_or_ct(int edge_id) const
{
    RTM_ASSERT(m_tdb_cached_edge_clock_data != nullptr);
    const RTM_EDGE_CLOCK_DATA& record = m_tdb_cached_edge_clock_data->at(static_cast<size_t>(edge_id));
    return record.m_edge_reqs.is_multi_req() || record.m_ct_list.size() > 1;
}

namespace {

// The single host input edge of a retiming edge's destination when that
// destination is backed by a host node, else null.
const TDB_EDGE* l_dst_host_input(const TDB_NETLIST* tdb_netlist, const RTM_NETLIST* rtm_netlist, const RTM_EDGE* edge)
{
    const RTM_NODE* dst = edge->get_dst_node(rtm_netlist);
    const TDB_NODE* dst_tdb = dst != nullptr ? dst->get_tdb_node() : nullptr;
    if (dst_tdb == nullptr) return nullptr;
    bool multiple = false;
    // SCC inputs are passed over. A destination whose usable synchronous inputs are all gone
    // yields null and contributes nothing to the caches.
    const TDB_EDGE* input = rtm_get_single_input_edge(tdb_netlist, dst_tdb, false, multiple);
    if (input == nullptr) return nullptr;
    if (multiple)
        RTM_DEV_ASSERT(false, "tdb dest node %s has %lu synchs", rtm_tdb_node_name(dst_tdb).c_str(),
                       l_num_synchs(dst_tdb));
    return input;
}

}  // namespace

// Copies the transfers of edges that have a host edge. For an edge that enters a mapped node
// without one, the transfers of the node's host input are pushed backward. If A feeds x, x feeds B
// and x has no host node, B's transfers reach x to B first and then A to x.
void ITERATOR::build_rtm_ct_id_list_cache()
{
    GEN_SCOPED_PROFILE_BIN bin("build_rtm_ct_id_list_cache", "RTM");
    const RTM_NETLIST* rtm_netlist = l_rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    RTM_ASSERT(m_rtm_cached_edge_clock_data != nullptr);
    RTM_EDGE_CLOCK_DATA_VEC& cache = *m_rtm_cached_edge_clock_data;
    CT_LIST dst_cts;
    std::vector<const RTM_EDGE*> stack;
    const int num_edges = rtm_netlist->get_num_edges();
    for (int id = 0; id < num_edges; ++id) {
        const RTM_EDGE* edge = rtm_netlist->find_edge(id);
        if (edge == nullptr || l_is_excluded_rtm_edge(edge)) continue;
        const TDB_EDGE* tdb_edge = edge->get_tdb_edge(m_tdb_netlist);
        if (tdb_edge != nullptr) {
            get_ct_id_list(tdb_edge, cache.at(static_cast<size_t>(id)).m_ct_list);
            continue;
        }
        const TDB_EDGE* input = l_dst_host_input(m_tdb_netlist, rtm_netlist, edge);
        if (input == nullptr) continue;
        dst_cts.clear();
        get_ct_id_list(input, dst_cts);
        // An empty set would not change any list, so the walk is not started.
        if (dst_cts.empty()) continue;

        stack.assign(1, edge);
        while (!stack.empty()) {
            const RTM_EDGE* p = stack.back();
            stack.pop_back();
            CT_LIST& list = cache.at(static_cast<size_t>(p->get_id())).m_ct_list;
            const size_t before = list.size();
            merge_ct_id_list(list, dst_cts);
            // An edge that gains nothing ends its branch. Lists only grow and draw on a finite set
            // of transfers, so the walk also ends on a cycle of nodes without host nodes.
            if (list.size() == before) continue;
            const RTM_NODE* src = p->get_src_node(rtm_netlist);
            // A source with a host node is the boundary: its own inputs get their data from that
            // node and not from further downstream.
            if (src == nullptr || src->get_tdb_node() != nullptr) continue;
            l_push_synch_fanins(rtm_netlist, src, stack);
        }
    }
}

// The same backward walk as for the transfers, with requirement records in place of lists. The two
// builders fill different fields and do not read each other's results.
void ITERATOR::build_rtm_edge_reqs_cache()
{
    GEN_SCOPED_PROFILE_BIN bin("build_rtm_edge_reqs_cache", "RTM");
    RTM_DBG::msg("build_rtm_edge_reqs_cache");
    const RTM_NETLIST* rtm_netlist = l_rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    RTM_ASSERT(m_rtm_cached_edge_clock_data != nullptr);
    RTM_EDGE_CLOCK_DATA_VEC& cache = *m_rtm_cached_edge_clock_data;
    std::vector<const RTM_EDGE*> stack;
    const int num_edges = rtm_netlist->get_num_edges();
    for (int id = 0; id < num_edges; ++id) {
        const RTM_EDGE* edge = rtm_netlist->find_edge(id);
        if (edge == nullptr || l_is_excluded_rtm_edge(edge)) continue;
        const TDB_EDGE* tdb_edge = edge->get_tdb_edge(m_tdb_netlist);
        if (tdb_edge != nullptr) {
            cache.at(static_cast<size_t>(id)).m_edge_reqs = get_edge_reqs(tdb_edge);
            continue;
        }
        const TDB_EDGE* input = l_dst_host_input(m_tdb_netlist, rtm_netlist, edge);
        if (input == nullptr) continue;
        const EDGE_REQS dst_reqs = get_edge_reqs(input);
        if (dst_reqs.is_no_req()) continue;

        stack.assign(1, edge);
        while (!stack.empty()) {
            const RTM_EDGE* p = stack.back();
            stack.pop_back();
            EDGE_REQS& reqs = cache.at(static_cast<size_t>(p->get_id())).m_edge_reqs;
            if (reqs.is_multi_req()) {
                stack.clear();
                break;
            }
            // Remembers the state before the merge, because progress is judged by a change of
            // state. Going from none to 5 continues upstream, meeting 5 again stops, and 5 meeting
            // 8 becomes several and continues.
            const bool had_req = !reqs.is_no_req();
            merge_edge_reqs(reqs, dst_reqs);
            if (!reqs.is_multi_req() && had_req == !reqs.is_no_req()) continue;
            const RTM_NODE* src = p->get_src_node(rtm_netlist);
            if (src == nullptr || src->get_tdb_node() != nullptr) continue;
            l_push_synch_fanins(rtm_netlist, src, stack);
        }
    }
}

// ---------------------------------------------------------------------------
// Merging
// ---------------------------------------------------------------------------

void ITERATOR::merge_ct_id_list(CT_LIST& dst, const CT_LIST& src)
{
    // Guards against merging a list into itself, where the short path would iterate over the list
    // it appends to.
    if (&dst == &src) return;
    // The first merge is a plain copy, so repeats in src survive it. A user that needs distinct
    // entries uniquifies afterwards.
    if (dst.empty()) {
        dst = src;
        return;
    }
    // Short lists are merged by linear search and keep dst's order: 4, 1 merged with 1, 7, 7 gives
    // 4, 1, 7. The two searches together cover the old entries and those appended so far, which is
    // what catches the second 7.
    if (dst.size() < 6 && src.size() < 6) {
        const size_t n = dst.size();
        for (unsigned int ct : src) {
            if (std::find(dst.begin(), dst.begin() + n, ct) == dst.begin() + n &&
                std::find(dst.begin() + n, dst.end(), ct) == dst.end())
                dst.push_back(ct);
        }
        return;
    }
    std::vector<unsigned int> a(dst.begin(), dst.end());
    std::vector<unsigned int> b(src.begin(), src.end());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<unsigned int> u;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(u));
    // set_union keeps repeats that occur within one input: 2, 2 united with 2 gives 2, 2. On this
    // path the result is sorted, so callers cannot rely on dst's order surviving a merge.
    u.erase(std::unique(u.begin(), u.end()), u.end());
    dst.assign(u.begin(), u.end());
}

// Takes its lists by value because uniquifying changes them. Order and repeats do not count: 3, 1,
// 3 equals 1, 3.
bool ITERATOR::compare_ct_id_list(CT_LIST a, CT_LIST b)
{
    rtm_uniquify(a);
    rtm_uniquify(b);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Several requirements in dst are final and an empty src adds nothing. Two single records that
// differ combine: 5 with 8 gives first 5, second 8 and count 2, while 5 with 5 stays as it is.
void ITERATOR::merge_edge_reqs(EDGE_REQS& dst, const EDGE_REQS& src)
{
    if (dst.is_multi_req() || src.is_no_req()) return;
    if (!src.is_multi_req() && !dst.is_no_req()) {
        if (src.m_req1 != dst.m_req1) dst.set_second_req(src.m_req1);
        return;
    }
    // Reached when dst has no requirement yet or src already has several; src is then taken over
    // whole.
    dst = src;
}

// ---------------------------------------------------------------------------
// Host-edge queries
// ---------------------------------------------------------------------------

void ITERATOR::get_ct_id_list(const TDB_EDGE* edge, CT_LIST& ct_list) const
{
    // Adds to what the caller's list already holds. The fanin and fanout loops of get_cts_for_node
    // depend on this to collect over many edges.
    if (m_tdb_cached_edge_clock_data != nullptr) {
        merge_ct_id_list(ct_list, m_tdb_cached_edge_clock_data->at(static_cast<size_t>(edge->get_id())).m_ct_list);
        return;
    }
    if (l_union_setup_hold()) RTM_ASSERT(m_setup_slack_calc && m_hold_slack_calc);
    RTM_ASSERT(m_setup_slack_calc);
    CTS_OF_NODE_OR_EDGE_CALLBACK cb(ct_list, m_rtm_domain_mgr);
    m_setup_slack_calc->iterate_over_edge_slacks(cb, edge);
    // One callback serves both sweeps, so hold transfers land in the same list. Repeats may
    // remain, as the callback filters only against the first entry.
    if (m_hold_slack_calc) m_hold_slack_calc->iterate_over_edge_slacks(cb, edge);
}

EDGE_REQS ITERATOR::get_edge_reqs(const TDB_EDGE* edge) const
{
    if (m_tdb_cached_edge_clock_data != nullptr)
        return m_tdb_cached_edge_clock_data->at(static_cast<size_t>(edge->get_id())).m_edge_reqs;
    RTM_ASSERT(m_setup_slack_calc);
    // Only setup records define requirements, on this path as in the cache, so both give an edge
    // the same kind of answer.
    MULTIREQ_EDGE_CALLBACK cb(is_racad_mode());
    m_setup_slack_calc->iterate_over_edge_slacks(cb, edge);
    return cb.m_edge_reqs;
}

// ---------------------------------------------------------------------------
// Retiming-edge queries
// ---------------------------------------------------------------------------

namespace {

// Walks forward from a retiming edge through the nodes without a host node
// and calls `visit` with the single host input edge of each host-backed node
// reached. Each node is entered once, so reconvergent fanout costs nothing
// extra and a cycle of nodes without host nodes ends.
template <class VISIT>
void l_for_each_mapped_input(const TDB_NETLIST* tdb_netlist, const RTM_NETLIST* rtm_netlist, const RTM_EDGE* edge,
                             const VISIT& visit)
{
    std::vector<const RTM_NODE*> stack;
    std::unordered_set<int> visited;
    const RTM_NODE* dst = edge->get_dst_node(rtm_netlist);
    if (dst != nullptr) stack.push_back(dst);
    while (!stack.empty()) {
        const RTM_NODE* node = stack.back();
        stack.pop_back();
        // The test is made when a node is popped, so a node may sit on the stack several times but
        // is expanded once.
        if (!visited.insert(node->get_id()).second) continue;
        const TDB_NODE* tdb_node = node->get_tdb_node();
        if (tdb_node != nullptr) {
            bool multiple = false;
            const TDB_EDGE* input = rtm_get_single_input_edge(tdb_netlist, tdb_node, false, multiple);
            if (input == nullptr) continue;
            // Several synchronous inputs raise a developer assertion, after which the first one is
            // used.
            if (multiple)
                RTM_DEV_ASSERT(false, "mapped tdb node %s has %lu synchs", rtm_tdb_node_name(tdb_node).c_str(),
                               l_num_synchs(tdb_node));
            visit(input);
            // The walk does not go past a mapped node: its host input already stands for what lies
            // on this path.
            continue;
        }
        for (RTM_EDGE_ITER it = node->fanout_edges().begin(rtm_netlist); it != RTM_EDGE_ITER(); ++it) {
            const RTM_EDGE* e = *it;
            if (e == nullptr) continue;
            const RTM_NODE* next = e->get_dst_node(rtm_netlist);
            if (next != nullptr) stack.push_back(next);
        }
    }
}

}  // namespace

// The uncached counterpart of build_rtm_ct_id_list_cache: it searches forward from the edge where
// the builder pushes backward from the mapped nodes.
void ITERATOR::get_ct_id_list_rtm_helper(const RTM_EDGE* edge, CT_LIST& ct_list) const
{
    const RTM_NETLIST* rtm_netlist = l_rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    const TDB_EDGE* tdb_edge = edge->get_tdb_edge(m_tdb_netlist);
    if (tdb_edge != nullptr) {
        get_ct_id_list(tdb_edge, ct_list);
        return;
    }
    l_for_each_mapped_input(m_tdb_netlist, rtm_netlist, edge,
                            [&](const TDB_EDGE* input) { get_ct_id_list(input, ct_list); });
}

EDGE_REQS ITERATOR::get_edge_reqs_rtm_helper(const RTM_EDGE* edge) const
{
    const RTM_NETLIST* rtm_netlist = l_rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    const TDB_EDGE* tdb_edge = edge->get_tdb_edge(m_tdb_netlist);
    if (tdb_edge != nullptr) return get_edge_reqs(tdb_edge);
    EDGE_REQS result;
    l_for_each_mapped_input(m_tdb_netlist, rtm_netlist, edge,
                            [&](const TDB_EDGE* input) { merge_edge_reqs(result, get_edge_reqs(input)); });
    // Stays without a requirement when no mapped node is reached or none of their inputs has one.
    return result;
}

void ITERATOR::get_ct_id_list(const RTM_EDGE* edge, CT_LIST& ct_list) const
{
    if (edge == nullptr || l_is_excluded_rtm_edge(edge)) return;
    const bool compare = CFG::RTM_NETLIST_TEST_COMPARE.m_value && l_rtm_netlist() != nullptr;
    CT_LIST on_entry;
    // The query extends the caller's list, so the test needs the entry contents to tell them apart
    // from what the edge added. The copy is made only when testing is on.
    if (compare) on_entry = ct_list;
    if (m_rtm_cached_edge_clock_data != nullptr)
        merge_ct_id_list(ct_list, m_rtm_cached_edge_clock_data->at(static_cast<size_t>(edge->get_id())).m_ct_list);
    else
        get_ct_id_list_rtm_helper(edge, ct_list);
    if (compare) l_compare_ct_id_list(edge, on_entry, ct_list);
}

EDGE_REQS ITERATOR::get_edge_reqs(const RTM_EDGE* edge) const
{
    const RTM_NETLIST* rtm_netlist = l_rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    EDGE_REQS result;
    if (edge == nullptr || l_is_excluded_rtm_edge(edge)) return result;
    const bool compare = CFG::RTM_NETLIST_TEST_COMPARE.m_value;
    if (m_rtm_cached_edge_clock_data != nullptr) {
        result = m_rtm_cached_edge_clock_data->at(static_cast<size_t>(edge->get_id())).m_edge_reqs;
        // The cached record is checked against a fresh walk for edges with a host edge, and for
        // the others only when the host netlist was expanded for the test.
        if (compare && (edge->get_tdb_edge(m_tdb_netlist) != nullptr || CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value)) {
            const EDGE_REQS uncached = get_edge_reqs_rtm_helper(edge);
            if (!l_edge_reqs_agree(result, uncached)) {
                std::string name;
                edge_string_name<const RTM_EDGE*, RTM_NETLIST>(edge, rtm_netlist, name);
                RTM_DBG::msg("ERROR: mismatch of cached/non-cached edge_reqs for edge %s", name.c_str());
                RTM_DBG::msg("     Cache: req1=%d req2=%d count=%d", result.m_req1, result.m_req2, result.m_count);
                RTM_DBG::msg("  Uncached: req1=%d req2=%d count=%d", uncached.m_req1, uncached.m_req2,
                             uncached.m_count);
                l_internal_error("cache/non-cache edge_reqs mismatch");
            }
        }
    } else {
        result = get_edge_reqs_rtm_helper(edge);
    }
    if (compare) l_compare_edge_reqs(edge, result);
    return result;
}

// ---------------------------------------------------------------------------
// Test comparisons against the host edges
// ---------------------------------------------------------------------------

const TDB_EDGE* ITERATOR::l_compare_host_edge(const RTM_EDGE* edge) const
{
    // An edge without a host edge can be checked only in the expanded test set-up, where one must
    // exist between the two test nodes. Otherwise null tells the callers to skip the comparison.
    const TDB_EDGE* tdb_edge = edge->get_tdb_edge(m_tdb_netlist);
    if (tdb_edge != nullptr || !CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) return tdb_edge;
    const RTM_NETLIST* rtm_netlist = l_rtm_netlist();
    const TDB_NODE* src = rtm_netlist->get_any_node_for_test<TDB_NODE, RTM_NODE>(edge->get_src_node(rtm_netlist));
    const TDB_NODE* dst = rtm_netlist->get_any_node_for_test<TDB_NODE, RTM_NODE>(edge->get_dst_node(rtm_netlist));
    const TDB_EDGE_FANIN_TYPE type = dst->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
    tdb_edge = dst->fanin_edges().find_edge_with_source(m_tdb_netlist, src, type);
    RTM_ASSERT(tdb_edge != nullptr);
    return tdb_edge;
}

void ITERATOR::l_compare_ct_id_list(const RTM_EDGE* edge, const CT_LIST& on_entry, const CT_LIST& result) const
{
    const TDB_EDGE* tdb_edge = l_compare_host_edge(edge);
    if (tdb_edge == nullptr) return;
    // Starts from the same entry contents as the real query: with 1 on entry and 4 on the edge,
    // both sides should come to 1, 4.
    CT_LIST expected = on_entry;
    get_ct_id_list(tdb_edge, expected);
    CT_LIST returned = result;
    rtm_uniquify(expected);
    rtm_uniquify(returned);
    if (compare_ct_id_list(returned, expected)) return;
    const bool added_tpd = (edge->get_flags() & l_rtm_edge_added_tpd_flag) != 0;
    std::string name;
    edge_string_name<const TDB_EDGE*, TDB_NETLIST>(tdb_edge, m_tdb_netlist, name);
    RTM_DBG::msg("ct_id_list mismatch on %s%s: [%s] != [%s]", name.c_str(), added_tpd ? " [ADDED_TPD]" : "",
                 ct_id_list_to_string(returned).c_str(), ct_id_list_to_string(expected).c_str());
    // Edges with the added-TPD flag may differ from the host; they are logged but do not stop the
    // run.
    if (!added_tpd) l_internal_error("ct_id_list mismatch");
}

void ITERATOR::l_compare_edge_reqs(const RTM_EDGE* edge, const EDGE_REQS& result) const
{
    const TDB_EDGE* tdb_edge = l_compare_host_edge(edge);
    if (tdb_edge == nullptr) return;
    const EDGE_REQS host = get_edge_reqs(tdb_edge);
    // Agreement means the same presence of first and second requirement, so differing numbers
    // alone are not reported.
    if (l_edge_reqs_agree(host, result)) return;
    const bool added_tpd = (edge->get_flags() & l_rtm_edge_added_tpd_flag) != 0;
    std::string name;
    edge_string_name<const RTM_EDGE*, RTM_NETLIST>(edge, l_rtm_netlist(), name);
    RTM_DBG::msg("ERROR: mismatch of edge_reqs for edge %s%s", name.c_str(), added_tpd ? " [ADDED_TPD]" : "");
    RTM_DBG::msg("     TDB: req1=%d req2=%d count=%d", host.m_req1, host.m_req2, host.m_count);
    RTM_DBG::msg("     RTM: req1=%d req2=%d count=%d", result.m_req1, result.m_req2, result.m_count);
    if (!added_tpd) l_internal_error("edge_reqs mismatch");
}

// ---------------------------------------------------------------------------
// Clock transfers of a node
// ---------------------------------------------------------------------------

void ITERATOR::get_cts_for_node(const TDB_NODE* node, CT_LIST& ct_list, DIRECTION direction) const
{
    RTM_ASSERT(node);
    if (l_union_setup_hold()) RTM_ASSERT(m_setup_slack_calc && m_hold_slack_calc);
    // Node queries replace the list, whereas edge queries extend it. Clearing here keeps transfers
    // of an earlier node out of the result.
    ct_list.clear();
    if (direction == DIRECTION_FANOUT || direction == DIRECTION_BOTH) {
        for (TDB_EDGE_ITER it = node->begin_fanout(); it.m_edge_id != -1; ++it)
            if (*it != nullptr) get_ct_id_list(static_cast<const TDB_EDGE*>(*it), ct_list);
    }
    if (direction == DIRECTION_FANIN || direction == DIRECTION_BOTH) {
        // Only synchronous inputs are followed, so a register's clock and other control inputs do
        // not add transfers on the fanin side.
        for (TDB_EDGE_ITER it = node->begin_synch_edges(); it.m_edge_id != -1; ++it)
            if (*it != nullptr) get_ct_id_list(static_cast<const TDB_EDGE*>(*it), ct_list);
    }
    // Sorting and removing repeats makes the size the true number of transfers, on which
    // is_node_super_ct_site relies.
    rtm_uniquify(ct_list);
}

void ITERATOR::get_cts_for_node(const RTM_NODE* node, CT_LIST& ct_list, DIRECTION direction) const
{
    RTM_ASSERT(node);
    if (l_union_setup_hold()) RTM_ASSERT(m_setup_slack_calc && m_hold_slack_calc);
    const RTM_NETLIST* rtm_netlist = l_rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    ct_list.clear();
    if (direction == DIRECTION_FANOUT || direction == DIRECTION_BOTH) {
        for (RTM_EDGE_ITER it = node->fanout_edges().begin(rtm_netlist); it != RTM_EDGE_ITER(); ++it)
            if (*it != nullptr) get_ct_id_list(static_cast<const RTM_EDGE*>(*it), ct_list);
    }
    if (direction == DIRECTION_FANIN || direction == DIRECTION_BOTH) {
        // Uses the same synchronous fanin range as the cache builders' walk, so both treat a
        // register's inputs alike.
        for (auto r = node->synch_edges(rtm_netlist); r.first != r.second; ++r.first)
            if (*r.first != nullptr) get_ct_id_list(static_cast<const RTM_EDGE*>(*r.first), ct_list);
    }
    rtm_uniquify(ct_list);
}

// ---------------------------------------------------------------------------
// Post-processing
// ---------------------------------------------------------------------------

void ITERATOR::clock_domain_data_post_processing(bool mark_cross_clock)
{
    GEN_SCOPED_PROFILE_BIN bin("clock_domain_data_post_processing", "RTM");
    m_rtm_domain_mgr.dump_ct_index_list();
    // Must come before the grouping, because identify_super_cts passes over sites with an
    // unremovable don't-touch. In the other order, transfers that meet only at a site about to be
    // frozen would still be united.
    if (mark_cross_clock) identify_cross_clock_dont_touch_tdb_nodes();
    identify_super_cts(m_rtm_domain_mgr);
}
