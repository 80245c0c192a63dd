// The timing-netlist constraint graph: edge records, kinds, weights and the
// edge constructors.
#include "rtm/prediction/rtm_tdb_cg_adapter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_TDB_CG_ADAPTER;
using FACTOR = CG::WEIGHT_PERIOD_ADJ_FACTOR;

// As an int this is -2147483647, one above the smallest value. get_clock_delay() takes it, in
// either the minimum or the maximum, to mean that the node has no delay for that clock.
constexpr int l_no_clock_delay = static_cast<int>(0x80000001u);

// The batch collecting this thread's appends, if any.
thread_local RTM_TDB_CG_ADAPTER::APPEND_BATCH* t_batch = nullptr;

[[noreturn]] void l_internal_error(const char* text)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);
}

// A weight summed in 64 bits, saturated to 32 with a debug line.
int l_saturate(int64_t sum, const char* what)
{
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    // Callers sum in 64 bits so that an overflow is still visible here: 3000000000 becomes
    // 2147483647, and -3000000000 becomes -2147483648.
    if (sum >= lo && sum <= hi) return static_cast<int>(sum);
    RTM_DBG::msg("%s %lld saturated to 32 bits", what, static_cast<long long>(sum));
    return static_cast<int>(sum < lo ? lo : hi);
}

// A null netlist, a null node and a node whose id is -1 all count as "not a keeper", so callers
// need no check of their own.
bool l_is_keeper(const TDB_NETLIST* nl, int id)
{
    const TDB_NODE* n = nl == nullptr ? nullptr : nl->get_node(id);
    return n != nullptr && n->get_id() != -1 && n->is_keeper();
}

// The period factor of an edge between two ends of kind 0 host, 1 keeper,
// 2 combinational.
RTM_TDB_CG_ADAPTER::WEIGHT_PERIOD_ADJ_FACTOR l_factor_table(int src_kind, int dst_kind)
{
    using F = RTM_TDB_CG_ADAPTER::WEIGHT_PERIOD_ADJ_FACTOR;
    // A keeper-to-keeper path is charged one full period however it is cut. Keeper to comb gives
    // HALF, comb to comb ZERO and comb to keeper HALF, which merge_with_edge() adds up to the FULL
    // of a direct edge.
    static const F table[3][3] = {
        {F::ZERO, F::ZERO, F::HALF},  // host -> host, keeper, comb
        {F::ZERO, F::FULL, F::HALF},  // keeper ->
        {F::HALF, F::HALF, F::ZERO},  // comb ->
    };
    return table[src_kind][dst_kind];
}

}  // namespace

const char* const CG::EDGE_TDB_CG::edge_string[11] = {
    "TIMING-LONG",
    "TIMING-SHORT",
    "TIMING-SHORT-SIMPLE_PIPELINE",
    "DONT_TOUCH",
    "DONT_TOUCH_RACAD_EXTRA",
    "DONT_TOUCH_RACAD_ROUTER_EXTRA",
    "BW_ONLY",
    "FW_ONLY",
    "VLAT_ENTER",
    "VLAT_LEAVE",
    "BOUNDED",
};

// Edge records hold only indices into the graph's side arrays and find those arrays through this
// pointer. It must point to the graph that owns the edges before their lists are read or edges are
// compared or merged.
RTM_TDB_CG_ADAPTER* CG::EDGE_TDB_CG::s_tdb_cg = nullptr;

// ---------------------------------------------------------------------------
// Edge records
// ---------------------------------------------------------------------------

const CG::SCT_LIST* CG::EDGE_TDB_CG::get_sct_list() const
{
    // Timing edges carry one super CT and have no list. The other edges store no list either: it
    // is looked up by the end that is not the host, so an edge from host to host is refused.
    if (is_timing_edge()) return nullptr;
    const int host_node_id = s_tdb_cg->get_host_node_id();
    const int node_id = m_src_node_id != host_node_id ? m_src_node_id : m_dst_node_id;
    RTM_ASSERT(node_id != host_node_id);
    return s_tdb_cg->get_sct_list_for_tdb_node(node_id);
}

const CG::COMPRESSED_LIST& CG::EDGE_TDB_CG::get_compressed_edge_list() const
{
    // The largest index value means that the edge has no list. Callers check
    // has_compressed_edge_list() first, as initialize_weight_and_ct() does.
    const COMPRESSED_EDGE_IDX idx = get_secondary().m_compressed_edge_idx;
    RTM_ASSERT(idx < std::numeric_limits<COMPRESSED_EDGE_IDX>::max());
    return s_tdb_cg->m_compressed_edges[idx];
}

CG::COMPRESSED_LIST& CG::EDGE_TDB_CG::get_compressed_edge_list()
{
    const COMPRESSED_EDGE_IDX idx = get_secondary().m_compressed_edge_idx;
    RTM_ASSERT(idx < std::numeric_limits<COMPRESSED_EDGE_IDX>::max());
    return s_tdb_cg->m_compressed_edges[idx];
}

bool CG::EDGE_TDB_CG::operator<(const EDGE_TDB_CG& o) const
{
    // The comparison reads the side records of the current graph, so both edges must belong to it.
    RTM_ASSERT(s_tdb_cg != nullptr);
    return less(*this, o, s_tdb_cg->m_edges_secondary);
}

bool CG::EDGE_TDB_CG::is_node_keeper(const TDB_NETLIST* nl, int id) const
{
    // Short-path edges use shifted ids: a keeper keeps its id and a comb node gets the node count
    // added. With 100 nodes, keeper 7 stays 7, comb 7 becomes 107 and the host is 200, so an id
    // below 100 is a keeper. Other edge types use plain netlist ids and need the lookup.
    const EDGE_TDB_CG_TYPE type = get_edge_type();
    if (type == EDGE_TDB_CG_TIMING_SHORT_PATH || type == EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE)
        return id < nl->get_node_count();
    return l_is_keeper(nl, id);
}

// Recomputes the weight from the netlist for the edge and the edges merged into it, replacing the
// stored weight, base weight and super CT. Earlier adjustments to the weight are lost, so those
// have to be applied after this call.
void CG::EDGE_TDB_CG::initialize_weight_and_ct(TDB_NETLIST* nl, const RTM_DOMAIN_MGR& dm,
                                               const RTM_RACAD_RETIMING_PREDICTION* racad)
{
    if (racad == nullptr) l_internal_error("rtm_racad != NULL");
    const RTM_RACAD_TIMING_ANALYSIS& ta = racad->get_racad_timing_analysis();
    const short raw_ct = ta.get_edge_ct(m_edge_id);
    const EDGE_TDB_CG_TYPE type = get_edge_type();
    const bool is_short_path = type == EDGE_TDB_CG_TIMING_SHORT_PATH || type == EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE;
    int64_t weight = determine_weight_of_edge(nl->get_edge(m_edge_id), nl, raw_ct, dm, is_short_path);
    if (has_compressed_edge_list()) {
        for (int id : get_compressed_edge_list()) {
            const TDB_EDGE* compressed_edge = nl->get_edge(id);
            RTM_ASSERT(compressed_edge != NULL);
            const short new_ct = ta.get_edge_ct(id);
            // One merged edge has room for one super CT, so all its parts must share the clock
            // transfer of the first. The details are logged before the assertion stops the run.
            if (new_ct != raw_ct) {
                RTM_DBG::msg("bad: tid=%d raw_ct=%d multi=%d -- compressed=%d new_ct=%d, mult=%d", m_edge_id, raw_ct,
                             ta.does_edge_has_multi_reqs_or_cts(m_edge_id) ? 1 : 0, id, new_ct,
                             ta.does_edge_has_multi_reqs_or_cts(id) ? 1 : 0);
                RTM_ASSERT(new_ct == raw_ct);
            }
            weight += determine_weight_of_edge(compressed_edge, nl, raw_ct, dm, is_short_path);
        }
    }
    get_secondary().m_weight = l_saturate(weight, "Merged edge weight");
    // The adjust functions change m_weight alone, so the base weight keeps the value derived from
    // the netlist.
    get_secondary().m_base_weight = get_secondary().m_weight;
    const unsigned int u = dm.find_super_ct_index(static_cast<unsigned int>(raw_ct));
    // The index is stored as a short, so it must fit before the cast below.
    RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
    get_secondary().m_super_ct = static_cast<short>(u);
}

// Raises a negative weight to 0 on short-path edges whose two ends are both keepers, and returns
// true only if it changed something. The host does not count as a keeper here, because its id is
// above the node count.
bool CG::EDGE_TDB_CG::adjust_negative_weight_if_needed(const TDB_NETLIST* nl)
{
    const EDGE_TDB_CG_TYPE type = get_edge_type();
    if (type != EDGE_TDB_CG_TIMING_SHORT_PATH && type != EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE) return false;
    EDGE_SECONDARY& s = get_secondary();
    if (s.m_weight >= 0 || !is_node_keeper(nl, m_src_node_id) || !is_node_keeper(nl, m_dst_node_id)) return false;
    s.m_weight = 0;
    return true;
}

// Returns 0 if the edge is no short path and stays untouched, 1 if the weight was scaled and
// shifted, and 2 if the relaxation was added too. With weight 101, ratio 0.5, delta 10 and relax 5
// the result is 50 + 10 = 60, or 65 with the relaxation. Simple-pipeline edges take their ratio
// from the configuration and ignore the argument.
int CG::EDGE_TDB_CG::adjust_short_path_weight(float ratio, int delta, int relax, int n,
                                              const RTM_RACAD_RETIMING_PREDICTION* racad)
{
    const EDGE_TDB_CG_TYPE type = get_edge_type();
    float factor = 0.0f;
    if (type == EDGE_TDB_CG_TIMING_SHORT_PATH)
        factor = ratio;
    else if (type == EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE)
        factor = CFG::RTM_RACAD_PIPELINE_SHORT_PATH_ADJ_RATIO.m_value;
    else
        return 0;
    EDGE_SECONDARY& s = get_secondary();
    const double scaled = std::trunc(static_cast<double>(s.m_weight) * factor);
    // The clamp keeps the cast to 64 bits defined and leaves enough room for delta and relax to be
    // added without overflow.
    int64_t weight = static_cast<int64_t>(std::max<double>(std::min<double>(scaled, 4e18), -4e18)) + delta;
    int result = 1;
    // Ids from n upwards are shifted comb nodes or the host, not netlist ids, so they must not
    // reach the lookup. One matching end is enough, and relax is added once even if both match.
    if (relax != 0 && ((m_src_node_id < n && racad->is_tdb_node_simple_depop_drix_reg(m_src_node_id)) ||
                       (m_dst_node_id < n && racad->is_tdb_node_simple_depop_drix_reg(m_dst_node_id)))) {
        weight += relax;
        result = 2;
    }
    s.m_weight = l_saturate(weight, "Short-path weight");
    return result;
}

// Extends this edge over the one that follows it: the source and edge id stay, the destination
// becomes that of next, and both weights add up. next itself is left unchanged, so the caller has
// to drop it or stop using it.
void CG::EDGE_TDB_CG::merge_with_edge(const EDGE_TDB_CG& next, bool allow_period_factor)
{
    EDGE_SECONDARY& s = get_secondary();
    const EDGE_SECONDARY& t = next.get_secondary();
    m_dst_node_id = next.m_dst_node_id;
    s.m_weight = l_saturate(static_cast<int64_t>(s.m_weight) + t.m_weight, "Merged edge weight");
    s.m_base_weight = l_saturate(static_cast<int64_t>(s.m_base_weight) + t.m_base_weight, "Merged edge weight");
    // An edge gets its list on its first merge; the index stays valid as the outer vector grows,
    // while references into it do not.
    if (s.m_compressed_edge_idx == NO_COMPRESSED_LIST) {
        RTM_ASSERT(s_tdb_cg->m_compressed_edges.size() < NO_COMPRESSED_LIST);
        s.m_compressed_edge_idx = static_cast<COMPRESSED_EDGE_IDX>(s_tdb_cg->m_compressed_edges.size());
        s_tdb_cg->m_compressed_edges.emplace_back();
    }
    // Copied first: the append below may move the lists.
    COMPRESSED_LIST tail;
    if (t.m_compressed_edge_idx != NO_COMPRESSED_LIST) tail = s_tdb_cg->m_compressed_edges[t.m_compressed_edge_idx];
    // Taken only after the emplace_back above, which may move the lists. The order is the id of
    // next, then the ids already merged into next, so the list follows the path.
    COMPRESSED_LIST& list = s_tdb_cg->m_compressed_edges[s.m_compressed_edge_idx];
    list.push_back(next.m_edge_id);
    for (int id : tail) list.push_back(id);

    // In this mode neither edge may carry a share of the clock period, so there is nothing to add.
    if (!allow_period_factor) {
        RTM_ASSERT(get_adjustment_weight_period_factor() == WEIGHT_PERIOD_ADJ_FACTOR::ZERO);
        const EDGE_TDB_CG& dst_edge = next;
        RTM_ASSERT(dst_edge.get_adjustment_weight_period_factor() == WEIGHT_PERIOD_ADJ_FACTOR::ZERO);
        return;
    }
    // The factor counts half periods. Two HALF edges give 1 + 1 = 2, a full period; HALF plus FULL
    // gives 3, more than one period, and is refused.
    const int sum = static_cast<int>(s.m_period_factor) + static_cast<int>(t.m_period_factor);
    if (sum > 2)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                        "Merging of these two edges (%d - wt=%d, %d - wt=%d) is illegal", m_edge_id,
                                        static_cast<int>(s.m_period_factor), next.m_edge_id,
                                        static_cast<int>(t.m_period_factor));
    s.m_period_factor = static_cast<WEIGHT_PERIOD_ADJ_FACTOR>(sum);
}

// Returns the weight with the period change applied and leaves the stored weight alone, so it can
// be called for different ratios. With requirement 1000, ratio 0.25 and a factor of 1, the
// adjustment is 250 * 1 / 2 = 125.
int CG::EDGE_TDB_CG::compute_recalculated_weight_pre_solve(float ratio, int requirement) const
{
    const EDGE_SECONDARY& s = get_secondary();
    const float product = static_cast<float>(requirement) * ratio;
    // The limit applies to the whole period adjustment before the factor, so an edge with factor 1
    // moves by at most 15000.
    const double clamped = std::max(-30000.0, std::min(30000.0, std::trunc(static_cast<double>(product))));
    const int64_t adjustment = static_cast<int64_t>(clamped) * static_cast<int>(s.m_period_factor) / 2;
    return l_saturate(static_cast<int64_t>(s.m_weight) + adjustment, "Solve-time weight");
}

// ---------------------------------------------------------------------------
// Weights of timing-netlist edges
// ---------------------------------------------------------------------------

int CG::get_clock_delay(const TDB_EDGE* edge, bool is_source_end, const TDB_NETLIST* nl, bool is_short_path,
                        short raw_ct, const RTM_DOMAIN_MGR& dm)
{
    // Long and short paths have separate switches. An end that is not a keeper adds no clock delay
    // either.
    const bool on = is_short_path ? CFG::RTM_RACAD_ADD_SP_CLK_DELAY_TO_TDB_CG.m_value
                                  : CFG::RTM_RACAD_ADD_LP_CLK_DELAY_TO_TDB_CG.m_value;
    if (!on) return 0;
    const TDB_NODE* node = is_source_end ? edge->get_src_node(nl) : edge->get_dst_node(nl);
    if (node == nullptr || !node->is_keeper()) return 0;
    const std::pair<int, int> domains = dm.get_domain_pair(static_cast<unsigned int>(raw_ct));
    // The clock transfer names a pair of clocks: the source end uses the first and the destination
    // end the second.
    const int clock = is_source_end ? domains.first : domains.second;
    const STA_CLOCK_UTIL* clock_util = tdc_get_clock_util();
    RTM_ASSERT(clock_util);
    int min = 0, max = 0;
    clock_util->get_min_max_clock_delay(node, clock, min, max);
    // For a keeper that is no register a missing delay counts as 0. For a register it is an
    // internal error, and the clocks known for the node are logged first.
    if (min == l_no_clock_delay || max == l_no_clock_delay) {
        if (!node->is_reg()) return 0;
        RTM_DBG::msg("EDGE id:%d  keeper:%s - %d(%s)", edge->get_id(), is_source_end ? "src" : "dst", node->get_id(),
                     node->get_name().c_str());
        RTM_DBG::msg("raw_ct=%d: clk_id=%d, min=%d, max=%d", raw_ct, clock, min, max);
        RTM_DBG::msg("list of clk:");
        for (int id : clock_util->get_clock_ids(node)) RTM_DBG::msg("\t%d", id);
        l_internal_error("Cannot find valid clk delay");
    }
    // A nonzero constant replaces both bounds, so the averaging below then leaves it unchanged.
    if (CFG::RTM_RACAD_TDB_CG_CONST_CLK_DELAY.m_value != 0) min = max = CFG::RTM_RACAD_TDB_CG_CONST_CLK_DELAY.m_value;
    if (CFG::RTM_RACAD_TDB_CG_CLK_DELAY_USE_AVG.m_value) min = max = (min + max) / 2;
    // Takes the pessimistic bound at each end. Long path with delay 900, source clock 200 to 250
    // and destination clock 180 to 230: -900 - 250 + 180 = -970. Short path with minimum delay 300
    // and the same clocks: 300 + 200 - 230 = 270.
    if (!is_short_path) return is_source_end ? -max : min;
    return is_source_end ? min : -max;
}

int CG::determine_weight_of_edge(const TDB_EDGE* edge, const TDB_NETLIST* nl, short raw_ct, const RTM_DOMAIN_MGR& dm,
                                 bool is_short_path)
{
    RTM_ASSERT(edge);
    return l_weight_of_edge(edge, nl, raw_ct, dm, is_short_path, l_is_keeper(nl, edge->get_src_id()),
                            l_is_keeper(nl, edge->get_dst_id()));
}

int CG::l_weight_of_edge(const TDB_EDGE* edge, const TDB_NETLIST* nl, short raw_ct, const RTM_DOMAIN_MGR& dm,
                         bool is_short_path, bool src_keeper, bool dst_keeper)
{
    // The edge delay always counts between two keepers or two comb nodes. From keeper to comb it
    // depends on the UTCO switch, and from comb to keeper on the UTH switch for short paths or the
    // UTSU switch for long ones. Clock delays are added in either case.
    bool with_delay = false;
    if (src_keeper && dst_keeper)
        with_delay = true;
    else if (!dst_keeper)
        with_delay = !src_keeper || CFG::RTM_RACAD_ADD_UTCO_TO_TDB_CG.m_value;
    else
        with_delay = is_short_path ? CFG::RTM_RACAD_ADD_UTH_TO_TDB_CG.m_value : CFG::RTM_RACAD_ADD_UTSU_TO_TDB_CG.m_value;
    int64_t weight = 0;
    if (with_delay) {
        const TDB_CORNER* corner = nl->get_current_internal_corner();
        // Long paths use the negated maximum delay and short paths the minimum. The cast comes
        // before the minus because the smallest int cannot be negated in 32 bits.
        weight = is_short_path ? edge->get_delay(TDB_MIN, TDB_DELAY_EDGE_BOTH, corner)
                               : -static_cast<int64_t>(edge->get_delay(TDB_MAX, TDB_DELAY_EDGE_BOTH, corner));
    }
    weight += get_clock_delay(edge, true, nl, is_short_path, raw_ct, dm);
    weight += get_clock_delay(edge, false, nl, is_short_path, raw_ct, dm);
    return l_saturate(weight, "Edge weight");
}

// ---------------------------------------------------------------------------
// The graph and its edge constructors
// ---------------------------------------------------------------------------

CG::RTM_TDB_CG_ADAPTER(const RTM_RACAD_RETIMING_PREDICTION* racad) : m_rtm_racad(racad)
{
    m_tdb_netlist = m_rtm_racad->m_tdb_netlist;
    // Only unit-test mode may run without a netlist; node counts then come from the loaded JSON
    // section.
    if (m_tdb_netlist == nullptr && !m_rtm_racad->m_unit_test_mode)
        l_internal_error("m_tdb_netlist != NULL || m_rtm_racad->is_unit_test_mode()");
}

// Room for each netlist node twice, plain and shifted by the node count, plus the host as the last
// id. With 100 nodes there are 201 ids, and the host is 200.
int CG::get_node_count() const
{
    return m_tdb_netlist != nullptr ? 2 * m_tdb_netlist->get_node_count() + 1 : get_json_node_count();
}

int CG::get_host_node_id() const
{
    return m_tdb_netlist != nullptr ? 2 * m_tdb_netlist->get_node_count() : get_json_host_node_id();
}

int CG::get_json_node_count() const { return get_json_host_node_id() + 1; }

int CG::get_json_host_node_id() const
{
    if (!m_rtm_racad->m_unit_test_mode) l_internal_error("m_rtm_racad->is_unit_test_mode()");
    const RTM_RACAD_TIMING_ANALYSIS::JSON_TDB_INFO* info = m_rtm_racad->get_racad_timing_analysis().get_json_tdb_info();
    if (info == nullptr) l_internal_error("m_json_tdb_info != nullptr");
    return 2 * info->m_num_tdb_nodes;
}

const CG::SCT_LIST* CG::get_sct_list_for_tdb_node(int tid) const
{
    RTM_ASSERT(m_rtm_racad->m_racad_timing_analysis != nullptr);
    const SCT_LIST* list = m_rtm_racad->get_racad_timing_analysis().get_node_sct_list(tid);
    // A node without a list is an internal error here, since callers use the result without a null
    // check.
    if (list == nullptr)
        MSG_INTERNAL_ERROR::report("m_rtm_racad->get_sct_list_for_tdb_nodes().exists(tid)", "RTM", __FILE__, __LINE__);
    return list;
}

bool CG::l_is_keeper_node(int id) const
{
    // Once filled, m_gen_keepers takes the place of the netlist lookup; ids outside it count as
    // comb.
    if (m_gen_keepers.empty()) return l_is_keeper(m_tdb_netlist, id);
    return id >= 0 && static_cast<size_t>(id) < m_gen_keepers.size() && m_gen_keepers[static_cast<size_t>(id)] != 0;
}

CG::WEIGHT_PERIOD_ADJ_FACTOR CG::l_factor_of(int src, int dst, short super_ct) const
{
    // An edge that stands for a whole SCT list has no single period to be scaled with, so it gets
    // no factor.
    if (super_ct == ALL_CLOCK_TRANSFERS) return FACTOR::ZERO;
    return determine_adjustment_weight_period_factor(get_host_node_id(), m_tdb_netlist, src, dst, false, super_ct);
}

// Same result from keeper flags the caller already has, which spares two node lookups per edge.
CG::WEIGHT_PERIOD_ADJ_FACTOR CG::l_factor_of(int src, int dst, short super_ct, bool src_keeper, bool dst_keeper) const
{
    if (super_ct == ALL_CLOCK_TRANSFERS) return FACTOR::ZERO;
    const int host = get_host_node_id();
    return l_factor_table(src == host ? 0 : src_keeper ? 1 : 2, dst == host ? 0 : dst_keeper ? 1 : 2);
}

CG::WEIGHT_PERIOD_ADJ_FACTOR CG::determine_adjustment_weight_period_factor(int host, const TDB_NETLIST* nl, int src,
                                                                           int dst, bool is_short_path,
                                                                           short super_ct) const
{
    if (is_short_path || super_ct == ALL_CLOCK_TRANSFERS) return FACTOR::ZERO;
    const auto kind = [&](int id) { return id == host ? 0 : l_is_keeper(nl, id) ? 1 : 2; };
    return l_factor_table(kind(src), kind(dst));
}

void CG::l_append(int src, int dst, int edge_id, const EDGE_SECONDARY& secondary, bool connect)
{
    // An edge with a period factor needs a real netlist edge and a single super CT. Both are
    // checked before the edge goes either to the batch or to the graph.
    if (secondary.m_period_factor != FACTOR::ZERO) {
        RTM_ASSERT(edge_id >= 0);
        const short super_ct = secondary.m_super_ct;
        RTM_ASSERT(super_ct >= 0 && super_ct != ALL_CLOCK_TRANSFERS);
    }
    // A batch takes only appends for its own graph, needs no lock, and numbers side records from 0
    // within itself; flush() turns these into graph indices.
    if (t_batch != nullptr && &t_batch->m_cg == this) {
        t_batch->m_edges.emplace_back(src, dst, edge_id,
                                      static_cast<EDGE_TDB_CG::SECONDARY_IDX>(t_batch->m_secondaries.size()));
        t_batch->m_secondaries.push_back(secondary);
        if (connect) {
            t_batch->m_connected.push_back(src);
            t_batch->m_connected.push_back(dst);
        }
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    invalidate_pre_solve_wc_slacks();
    RTM_ASSERT(m_edges_secondary.size() < std::numeric_limits<EDGE_TDB_CG::SECONDARY_IDX>::max());
    const auto index = static_cast<EDGE_TDB_CG::SECONDARY_IDX>(m_edges_secondary.size());
    // The side record and the edge are added under one lock, so the index taken above is still
    // right when the edge stores it.
    m_edges_secondary.push_back(secondary);
    m_edge_vec.emplace_back(src, dst, edge_id, index);
    if (!connect || m_tdb_netlist == nullptr) return;
    const int n = m_tdb_netlist->get_node_count();
    if (m_is_node_connected.size() < static_cast<unsigned int>(n)) m_is_node_connected.resize(static_cast<unsigned int>(n), false);
    // Only plain netlist ids are marked. Shifted short-path ids and the host lie at or above n and
    // are skipped.
    if (src < n) m_is_node_connected.set(static_cast<unsigned int>(src), true);
    if (dst < n) m_is_node_connected.set(static_cast<unsigned int>(dst), true);
}

// Batches nest per thread: the new one receives the appends until it is destroyed, then the outer
// one takes over again. They must be destroyed on the same thread, in reverse order of creation.
CG::APPEND_BATCH::APPEND_BATCH(RTM_TDB_CG_ADAPTER& cg) : m_cg(cg), m_outer(t_batch) { t_batch = this; }

// Nothing is written to the graph here, so flush() has to be called before the batch goes out of
// scope.
CG::APPEND_BATCH::~APPEND_BATCH() { t_batch = m_outer; }

void CG::APPEND_BATCH::flush()
{
    const std::lock_guard<std::mutex> lock(m_cg.m_mutex);
    m_cg.invalidate_pre_solve_wc_slacks();
    const size_t base = m_cg.m_edges_secondary.size();
    RTM_ASSERT(base + m_secondaries.size() < std::numeric_limits<EDGE_TDB_CG::SECONDARY_IDX>::max());
    m_cg.m_edges_secondary.insert(m_cg.m_edges_secondary.end(), m_secondaries.begin(), m_secondaries.end());
    // Local indices are moved behind the records already in the graph: with 100 records there,
    // local index 3 becomes 103. The lock is held throughout, so one batch stays contiguous.
    for (const EDGE_TDB_CG& e : m_edges)
        m_cg.m_edge_vec.emplace_back(e.get_src_node_id(), e.get_dst_node_id(), e.get_edge_id(),
                                     static_cast<EDGE_TDB_CG::SECONDARY_IDX>(base + e.get_secondary_idx()));
    if (!m_connected.empty() && m_cg.m_tdb_netlist != nullptr) {
        const int n = m_cg.m_tdb_netlist->get_node_count();
        if (m_cg.m_is_node_connected.size() < static_cast<unsigned int>(n))
            m_cg.m_is_node_connected.resize(static_cast<unsigned int>(n), false);
        for (int id : m_connected)
            if (id < n) m_cg.m_is_node_connected.set(static_cast<unsigned int>(id), true);
    }
    // Emptied so that the batch can be filled and flushed again without adding its edges twice.
    m_secondaries.clear();
    m_edges.clear();
    m_connected.clear();
}

// Returns a cached slack for each side record, indexed by get_secondary_idx() rather than by
// position in the edge vector. The reference is to the shared cache, which is refilled in place
// when it is out of date.
const std::vector<RTM_SLACK>& CG::get_pre_solve_wc_slacks() const
{
    const RTM_RACAD_TIMING_ANALYSIS& ta = m_rtm_racad->get_racad_timing_analysis();
    const uint64_t stamp = ta.get_wc_slack_stamp();
    const auto current = [&](std::memory_order order) {
        // The stamp catches changed slacks, and the size catches records added since the last
        // fill.
        return m_pre_solve_wc_slack_stamp.load(order) == stamp &&
               m_pre_solve_wc_slacks.size() == m_edges_secondary.size();
    };
    if (current(std::memory_order_acquire)) return m_pre_solve_wc_slacks;
    const std::lock_guard<std::mutex> lock(m_pre_solve_wc_slack_mutex);
    // Checked again because another thread may have filled the cache while this one waited for the
    // lock.
    if (current(std::memory_order_relaxed)) return m_pre_solve_wc_slacks;
    // Edges with a negative id have no netlist slack and keep this value.
    m_pre_solve_wc_slacks.assign(m_edges_secondary.size(), RTM_SLACK::MAX_SLACK);
    // Each edge owns its side record. Isolated: a thread waiting here must
    // not pick up a task that asks for the copy again under the lock.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, m_edge_vec.size(), 4096),
                          [&](const tbb::blocked_range<size_t>& r) {
                              for (size_t i = r.begin(); i != r.end(); ++i) {
                                  const EDGE_TDB_CG& e = m_edge_vec[i];
                                  if (e.get_edge_id() < 0) continue;
                                  m_pre_solve_wc_slacks[e.get_secondary_idx()] = ta.get_edge_wc_slack(e.get_edge_id());
                              }
                          });
    });
    // Stored last, with release order, so that a thread that sees the new stamp without the lock
    // also sees the filled vector.
    m_pre_solve_wc_slack_stamp.store(stamp, std::memory_order_release);
    return m_pre_solve_wc_slacks;
}

// Adds one timing edge with its weight taken from the netlist and marks its ends as connected.
// raw_ct selects the clocks for the weight, while super_ct is what the edge stores.
void CG::create_tdb_cg_edge(const TDB_EDGE* edge, short super_ct, bool is_short_path, short raw_ct)
{
    RTM_ASSERT(raw_ct >= 0);
    RTM_ASSERT(edge);
    int src = edge->get_src_id();
    int dst = edge->get_dst_id();
    // Each end's node is looked up once for the weight, the numbering and
    // the factor.
    const bool src_keeper = l_is_keeper_node(src), dst_keeper = l_is_keeper_node(dst);
    const int weight = l_weight_of_edge(edge, m_tdb_netlist, raw_ct,
                                        m_rtm_racad->get_racad_timing_analysis().get_domain_mgr(), is_short_path,
                                        src_keeper, dst_keeper);
    const int n = m_tdb_netlist->get_node_count();
    EDGE_TDB_CG_TYPE type = EDGE_TDB_CG_TIMING_LONG_PATH;
    FACTOR factor = FACTOR::ZERO;
    if (is_short_path) {
        type = EDGE_TDB_CG_TIMING_SHORT_PATH;
        // Short-path edges run backwards, with comb ends shifted by n. After the swap src is the
        // old destination, which is why it is tested with dst_keeper. With n = 100, keeper 3 to
        // comb 7 becomes 107 to 3.
        std::swap(src, dst);
        if (!dst_keeper) src += n;
        if (!src_keeper) dst += n;
    } else {
        factor = l_factor_of(src, dst, super_ct, src_keeper, dst_keeper);
    }
    l_append(src, dst, edge->get_id(), EDGE_SECONDARY(super_ct, weight, type, factor), true);
}

void CG::create_tdb_cg_edge(int src, int dst, short super_ct, int weight, int edge_id, EDGE_TDB_CG_TYPE type)
{
    RTM_ASSERT(super_ct >= 0);
    create_tdb_cg_edge_internal(src, dst, super_ct, weight, edge_id, type);
}

void CG::create_tdb_cg_edge(int src, int dst, const SCT_LIST& sct_list, int weight, int edge_id, EDGE_TDB_CG_TYPE type)
{
    // The list is read back from the non-host end when needed.
    if (sct_list.empty()) return;
    // Only the marker for "all clock transfers" is stored, not the list passed in, so the list
    // must be the one held for the non-host end.
    create_tdb_cg_edge_internal(src, dst, ALL_CLOCK_TRANSFERS, weight, edge_id, type);
}

void CG::create_tdb_cg_edge_internal(int src, int dst, short super_ct, int weight, int edge_id, EDGE_TDB_CG_TYPE type)
{
    // The factor follows from the two ends. l_append() refuses a nonzero one with a negative edge
    // id, so host to comb with a single super CT needs a real edge id, while host to keeper does
    // not.
    l_append(src, dst, edge_id, EDGE_SECONDARY(super_ct, weight, type, l_factor_of(src, dst, super_ct)), false);
}

void CG::create_bounded_constraint(int tdb_node, int weight)
{
    const SCT_LIST* list = get_sct_list_for_tdb_node(tdb_node);
    const int host = get_host_node_id();
    // Two opposite edges with the same weight limit the node against the host in both directions.
    // An empty SCT list adds neither.
    create_tdb_cg_edge(tdb_node, host, *list, weight, -1, EDGE_TDB_CG_BOUNDED);
    create_tdb_cg_edge(host, tdb_node, *list, weight, -1, EDGE_TDB_CG_BOUNDED);
}

CG::EDGE_TDB_CG_TYPE CG::convert_to_dt_edge_type(int racad_dont_touch_type)
{
    // The named values are tested before the general range 0 to 11, so that none of them is taken
    // for a plain extra. Values outside both are an internal error.
    if (racad_dont_touch_type == DETERMINED_BY_DONT_TOUCH_MGR || racad_dont_touch_type == DETERMINED_BY_DUAL_GRAPH)
        return EDGE_TDB_CG_DONT_TOUCH;
    if (racad_dont_touch_type == RACAD_ROUTER_EXTRA_DONT_TOUCH) return EDGE_TDB_CG_DONT_TOUCH_RACAD_ROUTER_EXTRA;
    if (racad_dont_touch_type >= 0 && racad_dont_touch_type < 12) return EDGE_TDB_CG_DONT_TOUCH_RACAD_EXTRA;
    l_internal_error("Bad RACAD_DONT_TOUCH_TYPES");
}

// With shifted set, gives the reversed and shifted ends that create_tdb_cg_edge() uses for short
// paths, so the result can be matched with such an edge. n must be the netlist's node count.
std::tuple<int, int, int> get_src_dst_edge_id_from_tdb_edge(const TDB_EDGE* edge, bool shifted, int n)
{
    RTM_ASSERT(edge);
    if (!shifted) return std::make_tuple(edge->get_src_id(), edge->get_dst_id(), edge->get_id());
    // An end without a node is treated as comb and shifted.
    const auto end = [n](const TDB_NODE* node, int id) { return node != nullptr && node->is_keeper() ? id : id + n; };
    return std::make_tuple(end(edge->get_dst_node(), edge->get_dst_id()), end(edge->get_src_node(), edge->get_src_id()),
                           edge->get_id());
}
