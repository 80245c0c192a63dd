// The engine-callback mode of the clock-transfer view.
#include "rtm/timing/rtm_common_timing_analysis_tdc.h"

#include <algorithm>
#include <string>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/gen/gen_profile_bins.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

using TDC = RTM_COMMON_TIMING_ANALYSIS_TDC;
using CT_LIST = RTM_COMMON_TIMING_ANALYSIS::CT_LIST;
using EDGE_REQS = RTM_COMMON_TIMING_ANALYSIS::EDGE_REQS;

namespace {

// A range of at most this many edges is not split further, so a small sub-domain runs as one piece
// of work. A list of 3000 edges can become two ranges of 1500 and then four of 750, which stay
// whole.
constexpr int l_grain = 1024;

// Replaces the entry unless the candidate is strictly larger: on equal
// ratios the candidate is taken.
void l_lower_or_equal(RTM_SLACK_VEC& v, size_t t, const RTM_SLACK& candidate)
{
    // Reads v[t] before writing it, so the vector must already hold slot t; process_tdc_sub_domain
    // grows both vectors first.
    if (!(candidate > v[t])) v[t] = candidate;
}

}  // namespace

TDC::~RTM_COMMON_TIMING_ANALYSIS_TDC()
{
    m_sub_domain_edges.clear();
    m_edge_data.clear();
    m_edge_clock_data.clear();
}

// ---------------------------------------------------------------------------
// Host timing-engine interface
// ---------------------------------------------------------------------------

// This mode keeps no timing-netlist caches of its own.
void TDC::clear_tdb_netlist_cached_data() {}

void TDC::before_tdc_timing_analysis(TDB_NETLIST* tdb_netlist)
{
    // Static because the destructor of the local struct below uses it, and a local class cannot
    // use an automatic variable of the enclosing function.
    static const char* const s_bin = "RTM_COMMON_TIMING_ANALYSIS_TDC::before_tdc_timing_analysis";
    GEN_PROFILE_BINS::open_with_tag(s_bin, "RTM", 0x7FFFFFFF, "KX2 Timer - RACAD TDC processing");
    struct CLOSE_BIN
    {
        // The bin is opened by hand, so this destructor closes it on leaving the function, by an
        // exception as well.
        ~CLOSE_BIN() { GEN_PROFILE_BINS::close(s_bin); }
    } close_bin;

    m_tdb_netlist = tdb_netlist;
    // Makes the records left in m_edge_data stale without touching them. The first pass gets
    // cookie 1, so new records, whose cookie is 0, count as not reported.
    ++m_cookie;
    // A null netlist or a negative count gives empty per-edge vectors; any edge reported after
    // that fails the range check.
    const int count = tdb_netlist != nullptr ? tdb_netlist->get_edge_count() : 0;
    const size_t num_edges = static_cast<size_t>(count < 0 ? 0 : count);
    m_sub_domain_edges.clear();
    // An edge may enter the list only once per pass, so the list never needs to reallocate while
    // edges are being reported.
    m_sub_domain_edges.reserve(num_edges);
    // The largest int is the neutral start for the std::min that collects the worst slack.
    m_sub_domain_wc_slack = 0x7FFFFFFF;
    {
        GEN_SCOPED_PROFILE_BIN bin("Setup m_edge_data", "RTM");
        // Records that already exist survive the resize; their old cookie is what marks them as
        // out of date.
        m_edge_data.resize(num_edges);
    }
    {
        GEN_SCOPED_PROFILE_BIN bin("Setup m_original_wc_slack_vec_per_ct", "RTM");
        // Both per-transfer vectors start empty and are grown by process_tdc_sub_domain when an
        // index first falls outside them.
        m_original_wc_slack_vec_per_ct = RTM_SLACK_VEC();
    }
    {
        GEN_SCOPED_PROFILE_BIN bin("Setup m_adjusted_wc_slack_vec_per_ct", "RTM");
        m_adjusted_wc_slack_vec_per_ct = RTM_SLACK_VEC();
    }
    if (m_obtain_ct_data) {
        GEN_SCOPED_PROFILE_BIN bin("Setup m_edge_clock_data", "RTM");
        // Existing records keep their lists here, so clock data adds up over several analyses
        // until set_obtain_ct_data drops it.
        m_edge_clock_data.resize(num_edges);
    }
}

void TDC::after_tdc_timing_analysis(bool success)
{
    (void)success;
    // Swapping with a temporary gives the memory back, which clear() would not do. The slack
    // records and the cookie stay, so get_current_edge_wc_slack still answers for the last pass.
    std::vector<int>().swap(m_sub_domain_edges);
}

// This mode has nothing to finish after the domain analysis.
void TDC::after_tdc_domain_analysis() {}

void TDC::dump_tdb_netlist_to_file(TDB_NETLIST* tdb_netlist, const char* file_name, bool flag)
{
    (void)tdb_netlist;
    (void)file_name;
    (void)flag;
}

void TDC::after_tdc_edge_processing_during_sub_domain_analysis(int slack, TDB_EDGE* edge, int reserved1, int reserved2)
{
    (void)reserved1;
    (void)reserved2;
    RTM_ASSERT(edge != nullptr);
    const TDB_NODE* src = edge->get_src_node(m_tdb_netlist);
    // Only an edge with a timing node as source and an existing destination counts towards the
    // worst slack. Other edges are still recorded below and get their clock data.
    if (src != nullptr && rtm_is_timing_node(src) && edge->get_dst_node(m_tdb_netlist) != nullptr)
        m_sub_domain_wc_slack = std::min(m_sub_domain_wc_slack, slack);
    const int iedge = edge->get_id();
    RTM_ASSERT(iedge >= 0 && static_cast<size_t>(iedge) < m_edge_data.size());
    // Besides catching a double report, this keeps the ids in the list distinct, which the
    // parallel update in process_tdc_sub_domain relies on.
    RTM_ASSERT(m_edge_data[iedge].m_cookie != m_cookie);
    m_edge_data[iedge].m_cookie = m_cookie;
    // Only the slack half is known now; the relationship stays old until process_tdc_sub_domain
    // fills it in when the sub-domain closes.
    m_edge_data[iedge].m_slack.m_slack = slack;
    m_sub_domain_edges.push_back(iedge);
}

void TDC::record_domain_statistics(const std::string& text) { (void)text; }

void TDC::after_tdc_sub_domain_analysis(int requirement, int sub_domain_index, e_tdc_accessories_domain_type type,
                                        bool src_inverted, bool dst_inverted, int launch, int latch, int corner_index,
                                        int src_clock, int dst_clock, int analysis_type, int exception)
{
    (void)analysis_type;
    (void)exception;
    GEN_SCOPED_PROFILE_BIN bin("RTM_COMMON_TIMING_ANALYSIS_TDC::after_tdc_sub_domain_analysis", "RTM");
    if (should_analyze_domain_type(type))
        process_tdc_sub_domain(requirement, sub_domain_index, type, src_inverted, dst_inverted, launch, latch,
                               corner_index, src_clock, dst_clock);
    // Reset even when the type is not analysed, or the slack of a skipped sub-domain would leak
    // into the next one.
    m_sub_domain_wc_slack = 0x7FFFFFFF;
    // When the caller advances the pass, the cookie and the edge list stay as they are, so the
    // slacks of the closed sub-domain can still be read. A new pass must then begin before the
    // same edge is reported again, or the duplicate check fires.
    if (!m_cookie_is_incr_by_caller) {
        ++m_cookie;
        m_sub_domain_edges.clear();
    }
}

int TDC::get_tdc_open_subdomain_data_idx(int reserved)
{
    (void)reserved;
    return 0;
}

// ---------------------------------------------------------------------------
// Sub-domains
// ---------------------------------------------------------------------------

void TDC::process_tdc_sub_domain(int requirement, int sub_domain_index, e_tdc_accessories_domain_type type,
                                 bool src_inverted, bool dst_inverted, int launch, int latch, int corner_index,
                                 int src_clock, int dst_clock)
{
    (void)sub_domain_index;
    (void)type;
    (void)src_inverted;
    (void)dst_inverted;
    (void)launch;
    (void)latch;
    (void)corner_index;
    GEN_SCOPED_PROFILE_BIN bin("RTM_COMMON_TIMING_ANALYSIS_TDC::process_tdc_sub_domain", "RTM");
    bool found = false;
    const unsigned int t = m_rtm_domain_mgr.find_or_create_ct_index(src_clock, dst_clock, found);
    // The index can be new or lie beyond the vectors, which start empty in each analysis. Index 5,
    // for instance, asks for 6 entries.
    if (t >= m_adjusted_wc_slack_vec_per_ct.size() || t >= m_original_wc_slack_vec_per_ct.size()) {
        m_adjusted_wc_slack_vec_per_ct.grow(static_cast<size_t>(t) + 1);
        m_original_wc_slack_vec_per_ct.grow(static_cast<size_t>(t) + 1);
    }
    // The adjusted value goes into the edge slacks and the adjusted vector; the edge requirements
    // and the original vector keep the host's value.
    const int adjusted = calculate_adjusted_sub_domain_requirement(requirement);

    if (!m_sub_domain_edges.empty()) {
        const bool obtain = m_obtain_ct_data;
        // The clock records are sized only in before_tdc_timing_analysis, so turning collection on
        // in the middle of an analysis is caught here, before the tasks index the vector.
        if (obtain) RTM_ASSERT(m_edge_clock_data.size() >= m_edge_data.size());
        // Needs no lock: the ids in the list are distinct, so each task writes to its own records,
        // and t, adjusted and requirement are only read.
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, m_sub_domain_edges.size(), l_grain),
            [&](const tbb::blocked_range<size_t>& range) {
                for (size_t i = range.begin(); i != range.end(); ++i) {
                    const int iedge = m_sub_domain_edges[i];
                    RTM_ASSERT(m_edge_data[iedge].m_cookie == m_cookie);
                    m_edge_data[iedge].m_slack.m_relationship = adjusted;
                    if (obtain) {
                        RTM_EDGE_CLOCK_DATA& record = m_edge_clock_data[static_cast<size_t>(iedge)];
                        // Nothing is merged here: two sub-domains of the same clock pair that both
                        // contain the edge add the same index twice, as in 3, 3.
                        record.m_ct_list.push_back(t);
                        record.m_edge_reqs.add_req(requirement);
                    }
                }
            },
            tbb::auto_partitioner());
    }

    // Keeps the lower entry over the sub-domains of this transfer. With no edge recorded the slack
    // is still 0x7FFFFFFF, and that candidate is offered as well.
    l_lower_or_equal(m_adjusted_wc_slack_vec_per_ct, t, RTM_SLACK(m_sub_domain_wc_slack, adjusted));
    l_lower_or_equal(m_original_wc_slack_vec_per_ct, t, RTM_SLACK(m_sub_domain_wc_slack, requirement));
}

void TDC::clock_domain_data_post_processing(bool mark_cross_clock)
{
    GEN_SCOPED_PROFILE_BIN bin("clock_domain_data_post_processing", "RTM");
    // Collection is one-shot: the flag is cleared at the end of this branch, so later analyses
    // leave the clock records alone while the getters go on serving them.
    if (m_obtain_ct_data) {
        m_rtm_domain_mgr.dump_ct_index_list();
        if (mark_cross_clock) {
            RTM_ASSERT(m_edge_clock_data.size() == static_cast<size_t>(m_tdb_netlist->get_edge_count()));
            identify_cross_clock_dont_touch_tdb_nodes();
        }
        identify_super_cts(m_rtm_domain_mgr);
        m_obtain_ct_data = false;
        return;
    }
    // Without collection the super clock transfers must come from an earlier run, unless there are
    // no clock transfers at all.
    RTM_ASSERT(m_rtm_domain_mgr.get_num_superct() > 0 || m_rtm_domain_mgr.get_num_ct() == 0);
}

RTM_SLACK TDC::get_current_edge_wc_slack(int edge_id) const
{
    // An id outside the vector is answered like an edge not reported in this pass. With cookie 7,
    // a record last written in pass 6 also gives MAX_SLACK.
    if (edge_id < 0 || static_cast<size_t>(edge_id) >= m_edge_data.size()) return RTM_SLACK::MAX_SLACK;
    const EDGE_SLACK_DATA& data = m_edge_data[static_cast<size_t>(edge_id)];
    return data.m_cookie == m_cookie ? data.m_slack : RTM_SLACK::MAX_SLACK;
}

void TDC::starting_new_clock(std::string name, bool flag)
{
    (void)flag;
    RTM_DBG::msg("Analyzing clock: %s", name.c_str());
}

// ---------------------------------------------------------------------------
// Clock-transfer view
// ---------------------------------------------------------------------------

void TDC::set_obtain_ct_data()
{
    m_obtain_ct_data = true;
    // Frees the storage as well. Until the next before_tdc_timing_analysis sizes the vector again,
    // every edge id fails the check in l_edge_clock_data.
    RTM_EDGE_CLOCK_DATA_VEC().swap(m_edge_clock_data);
}

int TDC::get_wc_slack(const TDB_EDGE* edge, bool setup) const
{
    (void)edge;
    (void)setup;
    MSG_INTERNAL_ERROR::report("This function is not supported and should not be used", "RTM", __FILE__, __LINE__);
}

const RTM_EDGE_CLOCK_DATA& TDC::l_edge_clock_data(int edge_id) const
{
    RTM_ASSERT(edge_id >= 0 && static_cast<size_t>(edge_id) < m_edge_clock_data.size());
    return m_edge_clock_data[static_cast<size_t>(edge_id)];
}

const TDB_EDGE* TDC::l_tdb_edge_of(const RTM_EDGE* edge) const
{
    RTM_ASSERT(edge != nullptr);
    const TDB_EDGE* tdb_edge = edge->get_tdb_edge(m_tdb_netlist);
    RTM_ASSERT(tdb_edge != nullptr);
    return tdb_edge;
}

void TDC::get_ct_id_list(const TDB_EDGE* edge, CT_LIST& ct_list) const
{
    const CT_LIST& recorded = l_edge_clock_data(edge->get_id()).m_ct_list;
    // The caller may pass in the recorded list itself; there is nothing to copy then.
    if (&recorded == &ct_list) return;
    ct_list = recorded;
}

void TDC::get_ct_id_list(const RTM_EDGE* edge, CT_LIST& ct_list) const { get_ct_id_list(l_tdb_edge_of(edge), ct_list); }

EDGE_REQS TDC::get_edge_reqs(const TDB_EDGE* edge) const { return l_edge_clock_data(edge->get_id()).m_edge_reqs; }

EDGE_REQS TDC::get_edge_reqs(const RTM_EDGE* edge) const { return get_edge_reqs(l_tdb_edge_of(edge)); }

void TDC::get_cts_for_node(const TDB_NODE* tdb_node, CT_LIST& ct_list, DIRECTION direction) const
{
    RTM_ASSERT(tdb_node);
    ct_list.clear();
    const auto add_edge = [&](const TDB_EDGE* edge) {
        if (edge == nullptr) return;
        const CT_LIST& recorded = l_edge_clock_data(edge->get_id()).m_ct_list;
        ct_list.append_from_range(recorded.begin(), recorded.end());
    };
    if (direction == DIRECTION_FANOUT || direction == DIRECTION_BOTH) {
        // The iterator has no end object to compare with; an edge id of -1 marks the end.
        for (TDB_EDGE_ITER it = tdb_node->begin_fanout(); it.m_edge_id != -1; ++it) add_edge(*it);
    }
    if (direction == DIRECTION_FANIN || direction == DIRECTION_BOTH) {
        for (TDB_EDGE_ITER it = tdb_node->begin_synch_edges(); it.m_edge_id != -1; ++it) add_edge(*it);
    }
    // The same transfer can come from several edges or repeat within one: lists 2, 5 and 5, 1 end
    // as 1, 2, 5.
    rtm_uniquify(ct_list);
}

void TDC::get_cts_for_node(const RTM_NODE* node, CT_LIST& ct_list, DIRECTION direction) const
{
    RTM_ASSERT(m_drix_slot_mgr != nullptr);
    RTM_ASSERT(m_drix_slot_mgr->rtm_netlist() != nullptr);
    RTM_ASSERT(node != nullptr);
    const TDB_NODE* tdb_node = node->get_tdb_node();
    RTM_ASSERT(tdb_node != nullptr);
    get_cts_for_node(tdb_node, ct_list, direction);
}
